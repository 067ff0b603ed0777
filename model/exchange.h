#ifndef TOLVARIN_MODEL_EXCHANGE_H
#define TOLVARIN_MODEL_EXCHANGE_H

#include <iosfwd>
#include <map>
#include <string>

#include "model/combinedContract.h"
#include "model/nodePool.h"
#include "model/results.h"

namespace Tolvarin::Calc {

// An exchange (record "20") with its combined contracts by code. A plain value: copying copies the
// whole subtree.
class Exchange {
public:
    Exchange() = default;
    Exchange(std::string code, std::string description, std::string fileIdentifier);

    // Stores the combined contract under the code unless the code is present (the first one stays).
    void AddCombinedContract(const std::string& code, const CombinedContract& combinedContract);
    void AddCombinedContract(const std::string& code, CombinedContract&& combinedContract);

    // The combined contract of a code; error 10 when the exchange has none.
    CombinedContract& GetCombinedContract(const std::string& code);
    const CombinedContract& GetCombinedContract(const std::string& code) const;

    // Output (body in recordWriters.cpp).

    // Writes record "20" of the exchange as one delimited line.
    void WriteRecord(std::ostream& stream) const;

    std::string Code;
    std::string Description;
    std::string FileIdentifier;
    ModelMap<std::string, CombinedContract> CombinedContracts;
    // Totals per currency over its combined contracts.
    Calc::Results Results;
    // Set when a combined contract below has an expiry split over more than one expiry group.
    bool HasExpiryGroups = false;
};

} // namespace Tolvarin::Calc

#endif
