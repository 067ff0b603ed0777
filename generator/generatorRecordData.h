#ifndef TOLVARIN_GENERATOR_GENERATORRECORDDATA_H
#define TOLVARIN_GENERATOR_GENERATORRECORDDATA_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/tierRecordData.h"

namespace Tolvarin::Calc {

// The values of the reference records that the risk array generator writes itself, and the
// entries from which it builds the data of the combined contract records "31" to "35".

// Record "10".
struct HeaderRecordData {
    int32_t FormatVersion = 0;
    std::string BusinessDate;
    uint64_t NumberOfScenarios = 0;
};

// Record "11", and an entry of the generator's contract types.
struct ContractTypeRecordData {
    std::string ContractType;
    std::string GenericType;
    std::string Description;
};

// Record "12", and an entry of the generator's currencies.
struct CurrencyRecordData {
    std::string CurrencyCode;
    std::string Description;
    int32_t Exponent = 0;
};

// Record "37": the clearing-house margin ratio of a combined contract.
struct ClearingHouseMarginRatiosRecordData {
    std::string Description;
    double Ratio = 0.0;
};

// One month tier of a combined contract as the generator derives it.
struct MonthTierEntry {
    uint64_t Tier = 0;
    std::string StartExpiry;
    std::string EndExpiry;
    double VolShiftUp = 0.0;
    double VolShiftDown = 0.0;
};

// One leg of an intermonth tier spread: month tier, delta ratio and market side.
struct TierSpreadLegEntry {
    uint64_t Tier = 0;
    int32_t DeltaRatio = 0;
    std::string MarketSide;
};

// One leg of a strategy: expiry group (month form of an expiry), delta ratio and market side.
struct StrategyLeg {
    StrategyLeg(std::string expiryGroup, int32_t deltaRatio, std::string marketSide)
        : ExpiryGroup(std::move(expiryGroup)), DeltaRatio(deltaRatio), MarketSide(std::move(marketSide))
    {
    }

    std::string ExpiryGroup;
    int32_t DeltaRatio = 0;
    std::string MarketSide;
};

// A strategy spread before it becomes record "35".
struct StrategyEntry {
    uint64_t Priority = 0;
    double ChargeRate = 0.0;
    std::vector<StrategyLeg> Legs;
};

// One prompt date charge: expiry group, spread charge, outright charge and delta sign.
struct PromptDateEntry {
    std::string ExpiryGroup;
    int32_t SpreadCharge = 0;
    int32_t OutrightCharge = 0;
    std::string DeltaSign;
};

// One intercontract tier: its number and its first and last month tier.
struct ICTierEntry {
    uint64_t Tier = 0;
    uint64_t StartMonthTier = 0;
    uint64_t EndMonthTier = 0;
};

// The record data of the month tiers (at most 8, one record "31").
MonthTiersRecordData MakeMonthTiersRecordData(const std::vector<MonthTierEntry>& tiers);

// The record data of a tier spread: with the charge representation "P" the charge rate is
// multiplied by the price factor; unless the setting "dnrimc" is "1" it is then rounded to a whole
// number. A leg's delta ratio of 0 becomes 1 with warning 6.
TierSpreadsRecordData MakeTierSpreadsRecordData(int32_t priority, double chargeRate,
                                                const std::vector<TierSpreadLegEntry>& legs,
                                                const std::string& chargeRepresentation, double priceFactor);

// The record data of a strategy: its charge rate truncated toward zero to a whole number.
StrategyDetailsRecordData MakeStrategyDetailsRecordData(const StrategyEntry& strategy);

// The record data of prompt dates and of intercontract tiers, entries unchanged and in order.
PromptDatesRecordData MakePromptDatesRecordData(const std::vector<PromptDateEntry>& entries);
ICTiersRecordData MakeICTiersRecordData(const std::vector<ICTierEntry>& entries);

} // namespace Tolvarin::Calc

#endif
