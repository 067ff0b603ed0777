#ifndef TOLVARIN_MODEL_MARGINGROUP_H
#define TOLVARIN_MODEL_MARGINGROUP_H

#include <iosfwd>
#include <map>
#include <string>

#include "model/exchange.h"
#include "model/intercontractSpread.h"
#include "model/nodePool.h"
#include "model/results.h"

namespace Tolvarin::Calc {

// A margin group (record "16") with its exchanges by code: the top of the risk model of an account.
// A plain value: copying copies the whole subtree.
class MarginGroup {
public:
    MarginGroup() = default;
    MarginGroup(std::string code, std::string description);

    // The exchange of a code; error 10 when the margin group has none.
    Exchange& GetExchange(const std::string& code);
    const Exchange& GetExchange(const std::string& code) const;

    // Output (bodies in recordWriters.cpp and marginGroupXml.cpp).

    // Writes record "16" of the margin group as one delimited line.
    void WriteRecord(std::ostream& stream) const;
    // Writes the margin group's summary and, for every intercontract spread with legs in it, the
    // spread's figures and those of each of its legs here; reads the model and spreads only.
    void WriteXml(const ReferenceData& reference, const IntercontractSpreadMap& spreads) const;

    std::string Code;
    std::string Description;
    ModelMap<std::string, Exchange> Exchanges;
    // Totals per currency over the combined contracts below.
    Calc::Results Results;
    // Set when a combined contract below has an expiry split over more than one expiry group.
    bool HasExpiryGroups = false;
};

} // namespace Tolvarin::Calc

#endif
