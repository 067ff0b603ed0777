/*
 * Holds the column tables from which the record definitions of both encodings are built; there is
 * no logic here, only constant data. A layout is a record name, a two-character code and segments
 * of fields, and the order of the fields is as binding as their widths, since a fixed-width field
 * starts where the previous one ends. Where versions differ, separate tables share one name and
 * code, and registration under a version decides which applies. The included header declares the
 * tables extern, which gives these constants external linkage.
 */
#include "params/riskParameterLayouts.h"

namespace Tolvarin::Params::Layouts {

// Each table lists the fields after "Key" in line order with their fixed-width columns; a segment
// with a repeat above 1 is a repeating group whose members carry the group number.

const RecordLayout Header{"HeaderRecord", "10", {
    {1, {{"FileType", 1}, {"FormatVersion", 2}, {"BusinessDate", 8}, {"FileIdentifier", 2},
         {"FileCreationDate", 8}, {"FileCreationTime", 6}, {"NumberOfScenarios", 3}}},
}};

const RecordLayout ContractTypes{"ContractTypes", "11", {
    {1, {{"ContractType", 2}, {"GenericType", 1}, {"Description", 20}}},
}};

const RecordLayout Currency{"Currency", "12", {
    {1, {{"CurrencyCode", 3}, {"Description", 20}, {"Exponent", 2}}},
}};

const RecordLayout CurrencyConversion{"FXRates", "13", {
    {1, {{"ContractCurrency", 3}, {"MarginCurrency", 3}, {"FxRate", 10}, {"ShiftUp", 6}, {"ShiftDown", 6}}},
}};

// The part before the legs takes 23 columns and each of the four legs 9, so the record has 59
// columns after its code.
const RecordLayout ICSpreadsV3{"ICSpreads", "14", {
    {1, {{"ContractGroup", 3}, {"SpreadPriority", 3}, {"SpreadMethod", 2}, {"CreditRate", 6},
         {"OffsetRate", 7}, {"NumberOfLegs", 2}}},
    {4, {{"ExchangeCode", 3}, {"CombinedContract", 3}, {"SpreadSide", 1}, {"DeltaSpreadRatio", 2}}},
}};

// TierNumber sits in the middle of each leg, which widens it from 9 to 11 columns. SpreadSide of
// the first leg moves by two columns and the second leg starts two later, the third four and the
// fourth six.
const RecordLayout ICSpreadsV4{"ICSpreads", "14", {
    {1, {{"ContractGroup", 3}, {"SpreadPriority", 3}, {"SpreadMethod", 2}, {"CreditRate", 6},
         {"OffsetRate", 7}, {"NumberOfLegs", 2}}},
    {4, {{"ExchangeCode", 3}, {"CombinedContract", 3}, {"TierNumber", 2}, {"SpreadSide", 1},
         {"DeltaSpreadRatio", 2}}},
}};

// Only SpreadPriority differs from version 4, with 6 columns instead of 3, so every field after it
// starts three columns later.
const RecordLayout ICSpreadsV5{"ICSpreads", "14", {
    {1, {{"ContractGroup", 3}, {"SpreadPriority", 6}, {"SpreadMethod", 2}, {"CreditRate", 6},
         {"OffsetRate", 7}, {"NumberOfLegs", 2}}},
    {4, {{"ExchangeCode", 3}, {"CombinedContract", 3}, {"TierNumber", 2}, {"SpreadSide", 1},
         {"DeltaSpreadRatio", 2}}},
}};

const RecordLayout Scenario{"Scenario", "15", {
    {1, {{"ScenarioNumber", 3}, {"Description", 15}, {"PairedScenario", 3}}},
}};

const RecordLayout MarginGroup{"MarginGroup", "16", {
    {1, {{"MarginGroup", 3}, {"Description", 25}}},
}};

const RecordLayout Exchange{"Exchange", "20", {
    {1, {{"ExchangeCode", 3}, {"Description", 8}, {"FileIdentifier", 2}}},
}};

// ContractType is one column wide here but two in RiskArray. The record names no exchange for
// either side, although SeriesMapping has a field for both.
const RecordLayout PositionMapping{"PositionMapping", "21", {
    {1, {{"ContractCode", 3}, {"ContractType", 1}, {"ExpiryDate", 8}, {"StrikePrice", 8},
         {"MappedContractCode", 3}, {"MappedContractType", 1}, {"MappedExpiryDate", 8},
         {"MappedStrikePrice", 8}, {"CompositeDelta", 9}}},
}};

const RecordLayout CombinedContractV3{"CombinedContract", "30", {
    {1, {{"CombinedCode", 3}, {"Description", 20}, {"ContractGroup", 3}, {"InitialMarginGroup", 3},
         {"MarginCurrency", 3}, {"ExtremePriceShift", 4}, {"LossCovered", 6}, {"ShortOptionMinimum", 10},
         {"IntermonthSpreadMethod", 2}, {"PromptDateMethod", 2}, {"EndOfRiskPeriod", 8}}},
}};

// StrategySpreadMethod comes before IntermonthSpreadMethod, so that field and the two after it
// start two columns later than in version 3.
const RecordLayout CombinedContractV4{"CombinedContract", "30", {
    {1, {{"CombinedCode", 3}, {"Description", 20}, {"ContractGroup", 3}, {"InitialMarginGroup", 3},
         {"MarginCurrency", 3}, {"ExtremePriceShift", 4}, {"LossCovered", 6}, {"ShortOptionMinimum", 10},
         {"StrategySpreadMethod", 2}, {"IntermonthSpreadMethod", 2}, {"PromptDateMethod", 2},
         {"EndOfRiskPeriod", 8}}},
}};

// All eight groups are part of the definition whatever NumberOfTiers says, so a reader has to use
// that count to know how many are filled. The full record has 2 + 8 * 18 = 146 columns after its
// code.
const RecordLayout MonthTiers{"MonthTiers", "31", {
    {1, {{"NumberOfTiers", 2}}},
    {8, {{"Tier", 2}, {"StartExpiry", 8}, {"EndExpiry", 8}}},
}};

const RecordLayout TierSpreads{"TierSpreads", "32", {
    {1, {{"Priority", 3}, {"ChargeRate", 10}, {"NumberOfLegs", 2}}},
    {4, {{"Tier", 2}, {"DeltaRatio", 2}, {"MarketSide", 1}}},
}};

const RecordLayout PromptDates{"PromptDates", "33", {
    {1, {{"NumberOfExpiryGroups", 2}}},
    {4, {{"ExpiryGroup", 8}, {"SpreadCharge", 10}, {"OutrightCharge", 10}, {"DeltaSign", 1}}},
}};

const RecordLayout ICTiers{"ICTiers", "34", {
    {1, {{"NumberOfTiers", 2}}},
    {8, {{"ICTier", 2}, {"StartMonthTier", 2}, {"EndMonthTier", 2}}},
}};

const RecordLayout StrategyDetailsV4{"StrategyDetails", "35", {
    {1, {{"Priority", 3}, {"ChargeRate", 10}, {"NumberOfLegs", 2}}},
    {8, {{"ExpiryGroup", 8}, {"DeltaRatio", 2}, {"MarketSide", 1}}},
}};

// The wider Priority moves ChargeRate and everything after it by three columns compared with
// version 4.
const RecordLayout StrategyDetailsV5{"StrategyDetails", "35", {
    {1, {{"Priority", 6}, {"ChargeRate", 10}, {"NumberOfLegs", 2}}},
    {8, {{"ExpiryGroup", 8}, {"DeltaRatio", 2}, {"MarketSide", 1}}},
}};

const RecordLayout CustMarginRatios{"CustMarginRatios", "36", {
    {1, {{"RegulatoryRegime", 3}, {"MemberMarginRatio", 5}, {"HedgerMarginRatio", 5},
         {"SpeculatorMarginRatio", 5}, {"OtherMarginRatio", 5}}},
}};

const RecordLayout ClearingHouseMarginRatios{"ClearingHouseMarginRatios", "37", {
    {1, {{"Description", 32}, {"Ratio", 5}}},
}};

const RecordLayout ContractV3{"Contract", "40", {
    {1, {{"ContractCode", 3}, {"GenericType", 1}, {"Description", 20}, {"ContractCurrency", 3},
         {"TickDenominator", 4}, {"TickNumerator", 4}, {"TickValue", 14}, {"DeltaDivisor", 8},
         {"DecimalLocator", 4}, {"StrikeDenominator", 4}, {"InitialMarginRate", 7}, {"SettlementStyle", 1}}},
}};

// The two tick fields, DecimalLocator and StrikeDenominator grow from 4 to 6 columns each, which
// makes the record 81 columns after its code instead of 73. Names and order are the same as in
// version 3.
const RecordLayout ContractV4{"Contract", "40", {
    {1, {{"ContractCode", 3}, {"GenericType", 1}, {"Description", 20}, {"ContractCurrency", 3},
         {"TickDenominator", 6}, {"TickNumerator", 6}, {"TickValue", 14}, {"DeltaDivisor", 8},
         {"DecimalLocator", 6}, {"StrikeDenominator", 6}, {"InitialMarginRate", 7}, {"SettlementStyle", 1}}},
}};

// Up to 32 expiry groups fit in one record: 31 columns before them and 32 * 8 = 256 for the
// groups.
const RecordLayout ContractExpiry{"ContractExpiry", "50", {
    {1, {{"ExpiryDate", 8}, {"DiscountFactor", 8}, {"VolShiftUp", 6}, {"VolShiftDown", 6}, {"NumberOfGroups", 3}}},
    {32, {{"ExpiryGroup", 8}}},
}};

// The loss values have to stay the last segment, because PostParse appends further ones at the
// end. The fields before them take 32 columns and the 16 values 112, so LossValue17 starts 144
// columns after the code.
const RecordLayout RiskArray{"RiskArray", "60", {
    {1, {{"StrikePrice", 8}, {"ContractType", 2}, {"LotSize", 5}, {"SettlementPrice", 8}, {"CompositeDelta", 9}}},
    {DefinedLossValues, {{"LossValue", LossValueWidth}}},
}};

} // namespace Tolvarin::Params::Layouts
