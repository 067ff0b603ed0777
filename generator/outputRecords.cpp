/*
 * Turns record data into lines of the delimited risk parameter file, and builds that data for the
 * records with repeated groups of tiers, legs and prompt dates. A Write function fills one
 * RecordLine with the record code and the fields in file order, then sends it to the stream. A
 * Make function spreads its entries over parallel lists, in which one index across the lists is
 * one entry, and GroupCount tells the writer how many indexes it may read. Records 31 to 37 must
 * come after a record 30, or CheckRiskParameterFile refuses the file.
 */
#include "generator/outputRecords.h"

#include <cmath>

#include "common/config.h"
#include "common/helpers.h"
#include "common/logger.h"
#include "common/message.h"
#include "common/recordLine.h"

namespace Tolvarin::Calc {

using Common::RecordLine;

namespace {

// Writes the count of a repeated group and returns the number of entries that its lists can
// supply (a count longer than the lists writes only the entries that exist). The comma after the
// count is written also when no entry follows.
template <typename... Lists>
uint64_t GroupCount(RecordLine& line, uint64_t count, const Lists&... lists)
{
    line.Unsigned(count);
    // The fold lowers the number to the shortest list, so that the caller's loop cannot index past
    // the end of one: a count of 3 with lists of 3, 2 and 3 entries returns 2. A list that the
    // caller loops over but does not pass here would not be covered.
    uint64_t entries = count;
    ((entries = entries < lists.size() ? entries : lists.size()), ...);
    if (entries == 0) {
        line.Separator();
    }
    return entries;
}

} // namespace

bool KeepTierSpreadRatesUnrounded()
{
    // The setting is looked up on each call. MakeTierSpreadsRecordData and WriteTierSpreadsRecord
    // both ask, so it must not change between them: a rate already rounded would then be written
    // with 13 decimals.
    return Common::FromString<bool>(Common::Config::Instance().Get("dnrimc"));
}

void WriteHeaderRecord(const HeaderRecordData& data, std::ostream& stream)
{
    // CheckRiskParameterFile reads the number of scenarios from field 7, counting the record code
    // as field 0, so a field added before it would break that check. The number must equal the
    // count of distinct scenario numbers in the records 15.
    RecordLine("10")
        .Quoted("R")
        .Integer(data.FormatVersion)
        .Plain(data.BusinessDate)
        .Quoted("F")
        .Raw(Common::FormatNow("%Y%m%d"))
        .Raw(Common::FormatNow("%H%M%S"))
        .Unsigned(data.NumberOfScenarios)
        .WriteTo(stream);
}

void WriteContractTypesRecord(const ContractTypeRecordData& data, std::ostream& stream)
{
    // The quotes keep a comma in a description inside its field, since CheckRiskParameterFile
    // splits a line at the commas outside double quotes.
    RecordLine("11").Quoted(data.ContractType).Quoted(data.GenericType).Quoted(data.Description).WriteTo(stream);
}

void WriteCurrencyRecord(const CurrencyRecordData& data, std::ostream& stream)
{
    RecordLine("12").Quoted(data.CurrencyCode).Quoted(data.Description).Integer(data.Exponent).WriteTo(stream);
}

void WriteICSpreadsRecord(const ICSpreadsRecordData& data, std::ostream& stream, int32_t nolvVersion)
{
    RecordLine line("14");
    line.Quoted(data.ContractGroup).Integer(data.Priority).Integer(data.Method).Fixed(data.CreditRate, 4);
    // A rate of zero is written as a bare 0 for every method and version, without the decimals
    // that Fixed is asked for below.
    if (data.OffsetRate == 0.0) {
        line.Raw("0");
    } else {
        // Method 2 takes no decimals unless the version is 5. A rate of 150 under method 2 is thus
        // written whole for version 4 and with 4 decimals for version 5, while method 1 has 4
        // decimals in both.
        line.Fixed(data.OffsetRate, (nolvVersion != 5 && data.Method == 2) ? 0 : 4);
    }
    // Each list read in the loop is named here, so that a short one limits the legs.
    const uint64_t legs = GroupCount(line, data.NumberOfLegs, data.ExchangeCode, data.CombinedContract,
                                     data.TierNumber, data.SpreadSide, data.DeltaSpreadRatio);
    for (uint64_t i = 0; i < legs; ++i) {
        line.Quoted(data.ExchangeCode[i])
            .Quoted(data.CombinedContract[i])
            .Unsigned(data.TierNumber[i])
            .Quoted(data.SpreadSide[i])
            .Integer(data.DeltaSpreadRatio[i]);
    }
    line.WriteTo(stream);
}

void WritePositionMappingRecord(const Params::SeriesMapping& mapping, std::ostream& stream)
{
    RecordLine("21")
        .Quoted(mapping.ContractCode)
        .Quoted(mapping.ContractType)
        .Quoted(mapping.ExpiryDate)
        .Integer(mapping.StrikePrice)
        .Quoted(mapping.MappedContractCode)
        .Quoted(mapping.MappedContractType)
        .Quoted(mapping.MappedExpiryDate)
        .Integer(mapping.MappedStrikePrice)
        .Fixed(mapping.CompositeDelta, 4)
        .WriteTo(stream);
}

void WriteMonthTiersRecord(const MonthTiersRecordData& data, std::ostream& stream)
{
    RecordLine line("31");
    // The volatility shifts that the data also carries are not part of this record.
    const uint64_t tiers = GroupCount(line, data.NumberOfTiers, data.Tier, data.StartExpiry, data.EndExpiry);
    for (uint64_t i = 0; i < tiers; ++i) {
        line.Unsigned(data.Tier[i]).Plain(data.StartExpiry[i]).Plain(data.EndExpiry[i]);
    }
    line.WriteTo(stream);
}

void WriteTierSpreadsRecord(const TierSpreadsRecordData& data, std::ostream& stream)
{
    RecordLine line("32");
    line.Integer(data.Priority).Fixed(data.ChargeRate, KeepTierSpreadRatesUnrounded() ? 13 : 0);
    const uint64_t legs = GroupCount(line, data.NumberOfLegs, data.Tier, data.DeltaRatio, data.MarketSide);
    for (uint64_t i = 0; i < legs; ++i) {
        line.Unsigned(data.Tier[i]).Integer(data.DeltaRatio[i]).Quoted(data.MarketSide[i]);
    }
    line.WriteTo(stream);
}

void WritePromptDatesRecord(const PromptDatesRecordData& data, std::ostream& stream)
{
    RecordLine line("33");
    const uint64_t groups = GroupCount(line, data.NumberOfExpiryGroups, data.ExpiryGroup, data.SpreadCharge,
                                       data.OutrightCharge, data.DeltaSign);
    for (uint64_t i = 0; i < groups; ++i) {
        line.Plain(data.ExpiryGroup[i])
            .Integer(data.SpreadCharge[i])
            .Integer(data.OutrightCharge[i])
            .Quoted(data.DeltaSign[i]);
    }
    line.WriteTo(stream);
}

void WriteICTiersRecord(const ICTiersRecordData& data, std::ostream& stream)
{
    RecordLine line("34");
    const uint64_t tiers =
        GroupCount(line, data.NumberOfTiers, data.ICTier, data.StartMonthTier, data.EndMonthTier);
    for (uint64_t i = 0; i < tiers; ++i) {
        line.Unsigned(data.ICTier[i]).Unsigned(data.StartMonthTier[i]).Unsigned(data.EndMonthTier[i]);
    }
    line.WriteTo(stream);
}

void WriteStrategyDetailsRecord(const StrategyDetailsRecordData& data, std::ostream& stream)
{
    RecordLine line("35");
    line.Unsigned(data.Priority).Integer(data.ChargeRate);
    const uint64_t legs = GroupCount(line, data.NumberOfLegs, data.ExpiryGroup, data.DeltaRatio, data.MarketSide);
    for (uint64_t i = 0; i < legs; ++i) {
        line.Plain(data.ExpiryGroup[i]).Integer(data.DeltaRatio[i]).Quoted(data.MarketSide[i]);
    }
    line.WriteTo(stream);
}

void WriteCustMarginRatiosRecord(const CustMarginRatiosRecordData& data, std::ostream& stream)
{
    // The line holds no field names, so the order member, hedger, speculator, other is all that
    // tells the four ratios apart.
    RecordLine("36")
        .Quoted(data.RegulatoryRegime)
        .Fixed(data.MemberMarginRatio, 3)
        .Fixed(data.HedgerMarginRatio, 3)
        .Fixed(data.SpeculatorMarginRatio, 3)
        .Fixed(data.OtherMarginRatio, 3)
        .WriteTo(stream);
}

void WriteClearingHouseMarginRatiosRecord(const ClearingHouseMarginRatiosRecordData& data, std::ostream& stream)
{
    RecordLine("37").Quoted(data.Description).Fixed(data.Ratio, 3).WriteTo(stream);
}

// ---- Record data of the combined contract records ----

MonthTiersRecordData MakeMonthTiersRecordData(const std::vector<MonthTierEntry>& tiers)
{
    MonthTiersRecordData data;
    // The count and the lists come from the same vector, so GroupCount finds every list as long as
    // the count and drops no tier.
    data.NumberOfTiers = tiers.size();
    for (const MonthTierEntry& tier : tiers) {
        data.Tier.push_back(tier.Tier);
        data.StartExpiry.push_back(tier.StartExpiry);
        data.EndExpiry.push_back(tier.EndExpiry);
        data.VolShiftUp.push_back(tier.VolShiftUp);
        data.VolShiftDown.push_back(tier.VolShiftDown);
    }
    return data;
}

TierSpreadsRecordData MakeTierSpreadsRecordData(int32_t priority, double chargeRate,
                                                const std::vector<TierSpreadLegEntry>& legs,
                                                const std::string& chargeRepresentation, double priceFactor)
{
    TierSpreadsRecordData data;
    data.Priority = priority;
    data.ChargeRate = chargeRate;
    data.ChargeRepresentation = chargeRepresentation;
    // A charge represented as "P" is scaled by the price factor; other charges are taken as given,
    // and the factor is ignored. A rate of 2.5 with a factor of 10 becomes 25.
    if (chargeRepresentation == "P") {
        data.ChargeRate = priceFactor * data.ChargeRate;
    }
    // Rounding has to follow the scaling: 0.256 with a factor of 100 gives 25.6 and then 26,
    // whereas rounding first would leave 0.
    if (!KeepTierSpreadRatesUnrounded()) {
        Common::RoundTo(data.ChargeRate, 0);
    }
    data.NumberOfLegs = legs.size();
    for (const TierSpreadLegEntry& leg : legs) {
        int32_t ratio = leg.DeltaRatio;
        // A leg with delta ratio 0 is kept, with a ratio of 1 in its place, and a warning is
        // logged for each such leg. The caller's entry is not changed.
        if (ratio == 0) {
            Common::LogWarning(Common::Message(6).Arg("ISL"));
            ratio = 1;
        }
        data.Tier.push_back(leg.Tier);
        data.DeltaRatio.push_back(ratio);
        data.MarketSide.push_back(leg.MarketSide);
    }
    return data;
}

StrategyDetailsRecordData MakeStrategyDetailsRecordData(const StrategyEntry& strategy)
{
    StrategyDetailsRecordData data;
    data.Priority = strategy.Priority;
    // Truncated toward zero; a rate beyond the 32-bit range is held at its bound.
    const double rate = std::trunc(strategy.ChargeRate);
    // The range is tested before the cast, because converting a double outside the range of
    // int32_t is undefined behaviour. The negated comparison also catches NaN, which fails every
    // ordering test and so ends as 0, while -3e9 becomes INT32_MIN.
    if (!(rate > -2147483648.0)) {
        data.ChargeRate = rate < 0.0 ? INT32_MIN : 0;
    } else if (rate > 2147483647.0) {
        data.ChargeRate = INT32_MAX;
    } else {
        // The fraction is already gone here: 12.9 is stored as 12 and -12.9 as -12.
        data.ChargeRate = static_cast<int32_t>(rate);
    }
    data.NumberOfLegs = strategy.Legs.size();
    for (const StrategyLeg& leg : strategy.Legs) {
        data.ExpiryGroup.push_back(leg.ExpiryGroup);
        data.DeltaRatio.push_back(leg.DeltaRatio);
        data.MarketSide.push_back(leg.MarketSide);
    }
    return data;
}

PromptDatesRecordData MakePromptDatesRecordData(const std::vector<PromptDateEntry>& entries)
{
    PromptDatesRecordData data;
    data.NumberOfExpiryGroups = entries.size();
    for (const PromptDateEntry& entry : entries) {
        data.ExpiryGroup.push_back(entry.ExpiryGroup);
        data.SpreadCharge.push_back(entry.SpreadCharge);
        data.OutrightCharge.push_back(entry.OutrightCharge);
        data.DeltaSign.push_back(entry.DeltaSign);
    }
    return data;
}

ICTiersRecordData MakeICTiersRecordData(const std::vector<ICTierEntry>& entries)
{
    ICTiersRecordData data;
    data.NumberOfTiers = entries.size();
    for (const ICTierEntry& entry : entries) {
        // The entry's Tier is the number of the inter-commodity tier itself; the two month tiers
        // after it are the bounds of its range.
        data.ICTier.push_back(entry.Tier);
        data.StartMonthTier.push_back(entry.StartMonthTier);
        data.EndMonthTier.push_back(entry.EndMonthTier);
    }
    return data;
}

} // namespace Tolvarin::Calc
