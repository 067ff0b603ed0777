#ifndef TOLVARIN_MODEL_EXPIRY_H
#define TOLVARIN_MODEL_EXPIRY_H

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Tolvarin::Calc {

class ReferenceData;

// The key of an expiry's series: the integer strike, ordered as a signed number, then the
// contract type, byte-wise.
struct SeriesKey {
    int32_t StrikePrice = 0;
    std::string ContractType;

    bool operator<(const SeriesKey& other) const
    {
        if (StrikePrice != other.StrikePrice) {
            return StrikePrice < other.StrikePrice;
        }
        return ContractType < other.ContractType;
    }
};

// One series of an expiry with its risk array: filled member by member by its builder.
struct Series {
    // Integer strike (strike x StrikeDenominator); differs from the key's strike when the margin
    // engine took the risk array of the nearest strike.
    int32_t StrikePrice = 0;
    std::string ContractType;
    double LotSize = 0.0;
    // Integer settlement price (price x TickDenominator).
    int64_t SettlementPrice = 0;
    // The delta of a position is CompositeDelta x LotSize x lots / DeltaDivisor.
    double CompositeDelta = 0.0;
    // One loss per scenario: as loaded, the loss of one lot in ticks; after position aggregation,
    // the loss of the whole position in money of the contract currency.
    std::vector<double> Losses;
    // Generator only: the volatility of its contracts-and-settlements row.
    double Volatility = 0.0;
    // Lots of the account's positions in the series.
    double NetPosition = 0.0;
    double NetDelta = 0.0;

    // Writes one "Series" element: type, strike, position, delta and losses in the currency.
    void WriteXml(const ReferenceData& reference, const std::string& currency) const;
};

// One expiry of a contract with its series, keyed by (strike, contract type).
class Expiry {
public:
    // Empty, without losses; needs no scenario set.
    Expiry() = default;

    // The margin engine's form, from the values of a record "50"; one zero loss per scenario
    // (error 10 when no scenarios are loaded).
    Expiry(std::string expiryDate, double discountFactor, double volShiftUp, double volShiftDown,
           uint64_t numberOfGroups, std::vector<std::string> groupNames);

    // The generator's form: one expiry group, named by the futures expiry when there is one, else
    // by the expiry date; no volatility shifts; one zero loss per scenario.
    Expiry(std::string expiryDate, double discountFactor, std::string futuresContractCode,
           std::string futuresExpiry, std::string actualExpiryDate);

    // The series of a key; error 10 when the expiry has none.
    Series& GetSeries(const SeriesKey& key);
    const Series& GetSeries(const SeriesKey& key) const;

    // Output (bodies in recordWriters.cpp and combinedContractXml.cpp).

    // Writes record "50" as one delimited line.
    void WriteRecord(std::ostream& stream) const;
    // Writes the expiry's position, delta, losses in the currency and, when split, its group shares.
    void WriteXml(const ReferenceData& reference, const std::string& currency) const;

    // The values of record "50".
    std::string ExpiryDate;
    double DiscountFactor = 0.0;
    double VolShiftUp = 0.0;
    double VolShiftDown = 0.0;
    // The expiry groups over which the expiry's delta is split, NumberOfGroups names in record order.
    uint64_t NumberOfGroups = 0;
    std::vector<std::string> GroupNames;

    std::map<SeriesKey, Series> SeriesMap;

    // Figures of the current account's margin run.
    double NetPosition = 0.0;
    double NetDelta = 0.0;
    // One loss per scenario, the sum of its series' position losses.
    std::vector<double> Losses;
    // The expiry group names with the delta share each received, in the order of GroupNames.
    std::vector<std::pair<std::string, double>> ExpiryGroups;

    // Generator only: the contracts-and-settlements row that made the expiry.
    std::string FuturesContractCode;
    std::string FuturesExpiry;
    std::string ActualExpiryDate;
    double ScalingFactor = 0.0;
    // Set once the generator has given the expiry its month tiers' shifts.
    bool VolShiftsSet = false;
};

} // namespace Tolvarin::Calc

#endif
