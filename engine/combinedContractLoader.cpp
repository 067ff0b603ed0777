// The loader of a combined contract: its record "30" and the records "31" to "37" that the index
// listed for it (month tiers, tier spreads, prompt dates, intercontract tiers, strategy spreads,
// customer and clearing-house margin ratios), one template over the file classes of the two
// encodings. Each record is read from the file that its reference names, in that file's encoding.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/field.h"
#include "common/record.h"
#include "engine/marginRun.h"
#include "engine/parameterFileAccess.h"
#include "engine/recordGroups.h"
#include "model/tierRecordData.h"
#include "params/riskParameterDatafile.h"

namespace Tolvarin::Calc {

using FileHandling::DelimitedField;
using FileHandling::FixedField;
using Params::RecordRef;
using Params::RiskParameterDatafile;

namespace {

// The repeated groups each record has room for; a larger count reads only these.
constexpr uint64_t MonthTierGroups = 8;
constexpr uint64_t TierSpreadLegs = 4;
constexpr uint64_t PromptDateGroups = 4;
constexpr uint64_t IntercontractTierGroups = 8;
constexpr uint64_t StrategySpreadLegs = 8;

template <typename RecordT>
CombinedContract ReadCombinedContract(const RecordT& record)
{
    std::string combinedCode = record["CombinedCode"].Value(true);
    std::string description = record["Description"].Value(true);
    std::string contractGroup = record["ContractGroup"].Value(true);
    std::string initialMarginGroup = record["InitialMarginGroup"].Value(true);
    std::string marginCurrency = record["MarginCurrency"].Value(true);
    const double extremePriceShift = record["ExtremePriceShift"].AsDouble(true);
    const double lossCovered = record["LossCovered"].AsDouble(true);
    const int32_t shortOptionMinimum = record["ShortOptionMinimum"].AsLong(true);
    // A version 3 record has no strategy spread method: method 1 forms no strategy spreads.
    const int32_t strategySpreadMethod =
        Params::HasField(record, "StrategySpreadMethod") ? record["StrategySpreadMethod"].AsLong(true) : 1;
    const int32_t intermonthSpreadMethod = record["IntermonthSpreadMethod"].AsLong(true);
    const int32_t promptDateMethod = record["PromptDateMethod"].AsLong(true);
    std::string endOfRiskPeriod = record["EndOfRiskPeriod"].Value(true);
    return CombinedContract(std::move(combinedCode), std::move(description), std::move(contractGroup),
                            std::move(initialMarginGroup), std::move(marginCurrency), extremePriceShift, lossCovered,
                            shortOptionMinimum, strategySpreadMethod, intermonthSpreadMethod, promptDateMethod,
                            std::move(endOfRiskPeriod));
}

// Record "31"; the volatility shifts are the generator's.
template <typename RecordT>
MonthTiersRecordData ReadMonthTiers(const RecordT& record)
{
    MonthTiersRecordData data;
    data.NumberOfTiers = GroupCount(record, "NumberOfTiers", MonthTierGroups);
    for (uint64_t tier = 1; tier <= data.NumberOfTiers; ++tier) {
        data.Tier.push_back(record[GroupField("Tier", tier)].AsUInt64(true));
        data.StartExpiry.push_back(record[GroupField("StartExpiry", tier)].Value(true));
        data.EndExpiry.push_back(record[GroupField("EndExpiry", tier)].Value(true));
    }
    return data;
}

// Record "32".
template <typename RecordT>
TierSpreadsRecordData ReadTierSpreads(const RecordT& record)
{
    TierSpreadsRecordData data;
    data.Priority = record["Priority"].AsLong(true);
    data.ChargeRate = record["ChargeRate"].AsDouble(true);
    data.NumberOfLegs = GroupCount(record, "NumberOfLegs", TierSpreadLegs);
    for (uint64_t leg = 1; leg <= data.NumberOfLegs; ++leg) {
        data.Tier.push_back(record[GroupField("Tier", leg)].AsUInt64(true));
        data.DeltaRatio.push_back(LegDeltaRatio(record, "DeltaRatio", leg, 32));
        data.MarketSide.push_back(record[GroupField("MarketSide", leg)].Value(true));
    }
    return data;
}

// Record "33".
template <typename RecordT>
PromptDatesRecordData ReadPromptDates(const RecordT& record)
{
    PromptDatesRecordData data;
    data.NumberOfExpiryGroups = GroupCount(record, "NumberOfExpiryGroups", PromptDateGroups);
    for (uint64_t group = 1; group <= data.NumberOfExpiryGroups; ++group) {
        data.ExpiryGroup.push_back(record[GroupField("ExpiryGroup", group)].Value(true));
        data.SpreadCharge.push_back(record[GroupField("SpreadCharge", group)].AsLong(true));
        data.OutrightCharge.push_back(record[GroupField("OutrightCharge", group)].AsLong(true));
        data.DeltaSign.push_back(record[GroupField("DeltaSign", group)].Value(true));
    }
    return data;
}

// Record "34".
template <typename RecordT>
ICTiersRecordData ReadIntercontractTiers(const RecordT& record)
{
    ICTiersRecordData data;
    data.NumberOfTiers = GroupCount(record, "NumberOfTiers", IntercontractTierGroups);
    for (uint64_t tier = 1; tier <= data.NumberOfTiers; ++tier) {
        data.ICTier.push_back(record[GroupField("ICTier", tier)].AsUInt64(true));
        data.StartMonthTier.push_back(record[GroupField("StartMonthTier", tier)].AsUInt64(true));
        data.EndMonthTier.push_back(record[GroupField("EndMonthTier", tier)].AsUInt64(true));
    }
    return data;
}

// Record "35"; its charge rate is a whole number.
template <typename RecordT>
StrategyDetailsRecordData ReadStrategyDetails(const RecordT& record)
{
    StrategyDetailsRecordData data;
    // A negative priority keeps its sign in the wider type, so it sorts after every positive one.
    data.Priority = static_cast<uint64_t>(static_cast<int64_t>(record["Priority"].AsLong(true)));
    data.ChargeRate = record["ChargeRate"].AsLong(true);
    data.NumberOfLegs = GroupCount(record, "NumberOfLegs", StrategySpreadLegs);
    for (uint64_t leg = 1; leg <= data.NumberOfLegs; ++leg) {
        data.ExpiryGroup.push_back(record[GroupField("ExpiryGroup", leg)].Value(true));
        data.DeltaRatio.push_back(LegDeltaRatio(record, "DeltaRatio", leg, 35));
        data.MarketSide.push_back(record[GroupField("MarketSide", leg)].Value(true));
    }
    return data;
}

// Record "36".
template <typename RecordT>
CustMarginRatiosRecordData ReadCustomerMarginRatios(const RecordT& record)
{
    CustMarginRatiosRecordData data;
    data.RegulatoryRegime = record["RegulatoryRegime"].Value(true);
    data.MemberMarginRatio = record["MemberMarginRatio"].AsDouble(true);
    data.HedgerMarginRatio = record["HedgerMarginRatio"].AsDouble(true);
    data.SpeculatorMarginRatio = record["SpeculatorMarginRatio"].AsDouble(true);
    data.OtherMarginRatio = record["OtherMarginRatio"].AsDouble(true);
    return data;
}

// Calls read with the record of a reference: from the file given when the reference names it, else
// from the loaded file it names, in that file's encoding.
template <typename FileT, typename ReadT>
void ReadReferenced(const MarginRun& run, FileT& file, const RecordRef& ref, ReadT&& read)
{
    VisitReferencedFile(run, file, ref, [&](auto& holder) { read(*holder[ref.m_line]()); });
}

// Calls read with the record of every reference, in list order.
template <typename FileT, typename ReadT>
void ReadEachReferenced(const MarginRun& run, FileT& file, const std::vector<RecordRef>& refs, ReadT&& read)
{
    for (const RecordRef& ref : refs) {
        ReadReferenced(run, file, ref, read);
    }
}

// Gives every month tier the first intercontract tier (ascending number) whose expiries enclose its
// own, compared as text; a month tier that no intercontract tier encloses keeps its link.
void LinkMonthTiers(CombinedContract& combinedContract)
{
    for (auto& [number, monthTier] : combinedContract.IntermonthTiers) {
        for (const auto& [icNumber, icTier] : combinedContract.IntercontractTiers) {
            if (icTier.StartExpiry <= monthTier.StartExpiry && icTier.EndExpiry >= monthTier.EndExpiry) {
                monthTier.IntercontractTier = icNumber;
                break;
            }
        }
    }
}

} // namespace

template <typename FileT>
void MarginRun::LoadCombinedContract(Exchange& exchange, const std::string& code, const Params::ContractEntry& entry,
                                     FileT& file)
{
    const Params::IndexEntry& records = entry.m_combinedContract;
    // Built apart and added last, so that a reading error leaves the exchange without it.
    CombinedContract combinedContract = ReadCombinedContract(*file[records.m_combinedContractRef.m_line]());
    combinedContract.CurrencyExponent = Loaded().Reference().CurrencyExponent(combinedContract.MarginCurrency);

    ReadEachReferenced(*this, file, records.m_monthTiers,
                       [&](const auto& record) { combinedContract.SetMonthTiers(ReadMonthTiers(record)); });
    ReadEachReferenced(*this, file, records.m_tierSpreads,
                       [&](const auto& record) { combinedContract.AddTierSpread(ReadTierSpreads(record)); });
    ReadEachReferenced(*this, file, records.m_promptDates,
                       [&](const auto& record) { combinedContract.SetPromptDates(ReadPromptDates(record)); });
    if (records.m_icTiers.empty()) {
        combinedContract.AddDefaultIntercontractTier();
    }
    ReadEachReferenced(*this, file, records.m_icTiers, [&](const auto& record) {
        combinedContract.SetIntercontractTiers(ReadIntercontractTiers(record));
    });
    LinkMonthTiers(combinedContract);
    ReadEachReferenced(*this, file, records.m_strategyDetails,
                       [&](const auto& record) { combinedContract.AddStrategySpread(ReadStrategyDetails(record)); });
    ReadEachReferenced(*this, file, records.m_custMarginRatios, [&](const auto& record) {
        combinedContract.AddCustomerMarginRatios(ReadCustomerMarginRatios(record));
    });
    // Only the first clearing-house ratio counts; without one the run takes 1.0.
    if (!records.m_clearingHouseMarginRatios.empty()) {
        ReadReferenced(*this, file, records.m_clearingHouseMarginRatios.front(), [&](const auto& record) {
            combinedContract.ClearingHouseRatioDescription = record["Description"].Value(true);
            combinedContract.ClearingHouseRatio = record["Ratio"].AsDouble(true);
            combinedContract.HasClearingHouseRatio = true;
        });
    }
    exchange.AddCombinedContract(code, std::move(combinedContract));
}

template void MarginRun::LoadCombinedContract(Exchange&, const std::string&, const Params::ContractEntry&,
                                              RiskParameterDatafile<FixedField>&);
template void MarginRun::LoadCombinedContract(Exchange&, const std::string&, const Params::ContractEntry&,
                                              RiskParameterDatafile<DelimitedField>&);

} // namespace Tolvarin::Calc
