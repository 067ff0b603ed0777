#ifndef TOLVARIN_MODEL_CONTRACT_H
#define TOLVARIN_MODEL_CONTRACT_H

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "model/expiry.h"
#include "model/lossValues.h"
#include "model/nodePool.h"

namespace Tolvarin::Calc {

// Set by every construction of a contract that allocates positions (mode 1 or 2) and never cleared;
// the generator reads it to decide whether a preprocessing pass is needed.
extern bool g_positionAllocationUsed;

// One contract of a combined contract (the values of a record "40") with its expiries by date.
class Contract {
public:
    // All values empty or zero, one zero loss per scenario (error 10 when no scenarios are loaded).
    Contract();

    // From the record values. volShiftExpiry is stored lower-cased; positionAllocation upper-cased
    // "F" gives mode 1 and "G" mode 2 (either sets g_positionAllocationUsed), anything else mode 0.
    Contract(std::string contractCode, std::string genericType, std::string description,
             std::string contractCurrency, double tickDenominator, int32_t tickNumerator, double tickValue,
             double deltaDivisor, int32_t decimalLocator, double strikeDenominator, double initialMarginRate,
             int32_t settlementStyle, const std::string& volShiftExpiry, const std::string& positionAllocation);

    // Whether a generic type is that of an option ("O" or "A").
    static bool IsOptionType(const std::string& genericType);

    bool HasExpiry(const std::string& date) const;

    // Stores the expiry under the date unless the date is present (then nothing changes, the date
    // list included). With insertDate the date also goes into ExpiryDates, kept ascending.
    void AddExpiry(const std::string& date, const Expiry& expiry, bool insertDate);
    void AddExpiry(const std::string& date, Expiry&& expiry, bool insertDate);

    // The expiry of a date; error 10 when the contract has none.
    Expiry& GetExpiry(const std::string& date);
    const Expiry& GetExpiry(const std::string& date) const;

    // The expiry at a 0-based position of ExpiryDates; error 410 past its end.
    Expiry& GetExpiryByIndex(uint64_t index);
    const Expiry& GetExpiryByIndex(uint64_t index) const;

    // Whether options take the volatility shifts of their underlying's expiry: the contract's own
    // VolShiftExpiry when it has one, else the setting "volShiftExpiry" (error 10 when missing).
    bool IsVolShiftExpiryUp() const;

    // Output (bodies in recordWriters.cpp and combinedContractXml.cpp).

    // Writes record "40" as one delimited line; version is the format version of the generator's
    // exchange parameter file and only selects the decimals of TickValue (13 for 5 and from 7, else 5).
    void WriteRecord(std::ostream& stream, uint64_t version) const;
    // Writes the losses of the contract's code as the combined contract collected them: before and
    // after the currency shifts when they were converted into the margin currency, else as added.
    void WriteCurrencyLossValuesXml(const ReferenceData& reference, const std::string& marginCurrency,
                                    const Calc::LossValues& lossValues) const;
    // Writes the contract's expiry-group flag and its own loss values.
    void WriteXml(const ReferenceData& reference) const;

    // The values of record "40".
    std::string ContractCode;
    // "O" and "A" are option types (IsOptionType).
    std::string GenericType;
    std::string Description;
    std::string ContractCurrency;
    double TickDenominator = 0.0;
    int32_t TickNumerator = 0;
    double TickValue = 0.0;
    double DeltaDivisor = 0.0;
    int32_t DecimalLocator = 0;
    double StrikeDenominator = 0.0;
    // Margin engine: the scanning range in ticks; generator: as a money amount.
    double InitialMarginRate = 0.0;
    int32_t SettlementStyle = 0;
    // Lower-cased; "u" means options take the volatility shifts of their underlying's expiry.
    std::string VolShiftExpiry;
    // 0 none, 1 for "F", 2 for "G".
    int32_t PositionAllocation = 0;

    // The expiries by date text (YYYYMMDD), so in date order.
    ModelMap<std::string, Expiry> Expiries;
    // The contract's loss per scenario in its own currency.
    Calc::LossValues LossValues;
    // Set when one of its expiries is split over more than one expiry group.
    bool HasExpiryGroups = false;

    // Generator only.

    // The dates added with insertDate, ascending.
    std::vector<std::string> ExpiryDates;
    // The underlying futures contract and expiry of its latest row.
    std::string FuturesContractCode;
    std::string FuturesExpiry;
    // Set once the scanning range was scaled by the settlement value.
    bool ScanRangeConverted = false;

private:
    template <typename ExpiryT>
    void StoreExpiry(const std::string& date, ExpiryT&& expiry, bool insertDate);
};

} // namespace Tolvarin::Calc

#endif
