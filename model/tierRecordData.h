#ifndef TOLVARIN_MODEL_TIERRECORDDATA_H
#define TOLVARIN_MODEL_TIERRECORDDATA_H

#include <cstdint>
#include <string>
#include <vector>

namespace Tolvarin::Calc {

// The values of the combined contract records "31" to "36" as their loaders hand them to a
// combined contract. Each carrier holds a count and parallel lists: entry n of a record (from 1) is
// element n - 1 of every list.

// Raises error 10 for entry n of a list that has no such entry.
[[noreturn]] void ThrowMissingRecordEntry(const char* listName, uint64_t n, uint64_t length);

// Entry n (from 1) of a list of a record-data carrier; error 10 when the list has no entry n.
template <typename T>
const T& RecordEntry(const std::vector<T>& list, uint64_t n, const char* listName)
{
    if (n == 0 || n > list.size()) {
        ThrowMissingRecordEntry(listName, n, list.size());
    }
    return list[n - 1];
}

// Month tiers (record "31").
struct MonthTiersRecordData {
    uint64_t NumberOfTiers = 0;
    std::vector<uint64_t> Tier;
    // First and last expiry of each tier, YYYYMMDD.
    std::vector<std::string> StartExpiry;
    std::vector<std::string> EndExpiry;
    // Volatility shifts of each tier; may be shorter than the count (empty from the margin engine).
    std::vector<double> VolShiftUp;
    std::vector<double> VolShiftDown;

    const std::string& GetStartExpiry(uint64_t n) const { return RecordEntry(StartExpiry, n, "StartExpiry"); }
    const std::string& GetEndExpiry(uint64_t n) const { return RecordEntry(EndExpiry, n, "EndExpiry"); }
};

// One tier spread (record "32").
struct TierSpreadsRecordData {
    int32_t Priority = 0;
    double ChargeRate = 0.0;
    uint64_t NumberOfLegs = 0;
    // Month tier number, delta ratio and market side ("A" or "B") of each leg.
    std::vector<uint64_t> Tier;
    std::vector<int32_t> DeltaRatio;
    std::vector<std::string> MarketSide;
    // Set and read by the risk array generator only.
    std::string ChargeRepresentation;

    const std::string& GetMarketSide(uint64_t n) const { return RecordEntry(MarketSide, n, "MarketSide"); }
};

// Prompt dates (record "33").
struct PromptDatesRecordData {
    uint64_t NumberOfExpiryGroups = 0;
    std::vector<std::string> ExpiryGroup;
    // Charge per unit of spread delta and of outright delta.
    std::vector<int32_t> SpreadCharge;
    std::vector<int32_t> OutrightCharge;
    // "B" charges the group whatever its side; "L" or "S" only on that side.
    std::vector<std::string> DeltaSign;

    const std::string& GetExpiryGroup(uint64_t n) const { return RecordEntry(ExpiryGroup, n, "ExpiryGroup"); }
    const std::string& GetDeltaSign(uint64_t n) const { return RecordEntry(DeltaSign, n, "DeltaSign"); }
};

// Intercontract tiers (record "34").
struct ICTiersRecordData {
    uint64_t NumberOfTiers = 0;
    std::vector<uint64_t> ICTier;
    // Numbers of the first and last month tier of each intercontract tier.
    std::vector<uint64_t> StartMonthTier;
    std::vector<uint64_t> EndMonthTier;
};

// One strategy spread (record "35").
struct StrategyDetailsRecordData {
    // The loader's 32-bit priority, sign-extended.
    uint64_t Priority = 0;
    // Charge per spread, a whole number.
    int32_t ChargeRate = 0;
    uint64_t NumberOfLegs = 0;
    std::vector<std::string> ExpiryGroup;
    std::vector<int32_t> DeltaRatio;
    std::vector<std::string> MarketSide;

    const std::string& GetExpiryGroup(uint64_t n) const { return RecordEntry(ExpiryGroup, n, "ExpiryGroup"); }
    const std::string& GetMarketSide(uint64_t n) const { return RecordEntry(MarketSide, n, "MarketSide"); }
};

// Customer margin ratios of one regulatory regime (record "36").
struct CustMarginRatiosRecordData {
    std::string RegulatoryRegime;
    double MemberMarginRatio = 0.0;
    double HedgerMarginRatio = 0.0;
    double SpeculatorMarginRatio = 0.0;
    double OtherMarginRatio = 0.0;
};

} // namespace Tolvarin::Calc

#endif
