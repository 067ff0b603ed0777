// The detail XML of a combined contract once its margin steps and the intercontract spreads have
// run: how its margin came about, and below it (in the elements that the margin engine opens per
// contract code, generic type and expiry) the losses and deltas of its contracts, expiries and
// series. The writers only read the model: a lookup that finds nothing leaves its output out or
// writes the zeros it stands for, and never adds an entry.
#include <string>
#include <vector>

#include "model/combinedContract.h"
#include "model/contract.h"
#include "model/detailXmlElements.h"
#include "model/expiry.h"
#include "model/results.h"

namespace Tolvarin::Calc {

using Common::XmlClose;
using Common::XmlElement;

namespace {

// Short deltas are held as positive numbers and shown as negative ones.
double Negated(double delta)
{
    return delta * -1.0;
}

// The figures that strategy and tier spreads share, before their legs.
template <typename SpreadT>
void WriteSpreadFigures(int64_t priority, const SpreadT& spread)
{
    DetailXml::Count("SpreadPriority", priority);
    DetailXml::Count("NumberOfLegs", static_cast<int64_t>(spread.Legs.size()));
    DetailXml::Figure("NumberOfSpreads", spread.NumberOfSpreads);
    XmlElement rate = Common::XmlOpen("ChargeRate", Common::FormatDouble13(spread.ChargeRate), false);
    XmlClose(rate);
    DetailXml::Figure("SpreadCharge", spread.SpreadCharge);
}

// The deltas of an expiry group before any spread.
void WritePreSpreadDeltas(double longDelta, double shortDelta)
{
    DetailXml::Figure("LongDelta", longDelta);
    DetailXml::Figure("ShortDelta", Negated(shortDelta));
}

const ExpiryGroupDelta* FindGroup(const ModelMap<std::string, ExpiryGroupDelta>& groups, const std::string& name)
{
    const auto found = groups.find(name);
    return found == groups.end() ? nullptr : &found->second;
}

void WriteExpiryDeltas(const ModelMap<std::string, ExpiryGroupDelta>& groups)
{
    XmlElement list = DetailXml::Open("ExpiryDeltas");
    for (const auto& [name, group] : groups) {
        XmlElement delta = DetailXml::Open("ExpiryDelta");
        XmlElement tier = DetailXml::OpenWithId("Tier", group.Tier);
        XmlClose(tier);
        DetailXml::Text("ExpiryDate", group.ExpiryGroup);
        WritePreSpreadDeltas(group.PreSpreadLongDelta, group.PreSpreadShortDelta);
        XmlClose(delta);
    }
    XmlClose(list);
}

// Spreads of which none were formed are left out; a leg whose expiry group took no delta is too,
// and its number stays unused.
void WriteStrategySpreads(const ModelMap<uint64_t, StrategySpread>& spreads,
                          const ModelMap<std::string, ExpiryGroupDelta>& groups)
{
    XmlElement list = DetailXml::Open("StrategySpreads");
    for (const auto& [priority, spread] : spreads) {
        if (spread.NumberOfSpreads == 0.0) {
            continue;
        }
        XmlElement strategy = DetailXml::Open("Strategy");
        // A priority read from a negative record value is held above every other and shown as read.
        WriteSpreadFigures(static_cast<int64_t>(priority), spread);
        for (size_t i = 0; i < spread.Legs.size(); ++i) {
            const StrategySpreadLeg& leg = spread.Legs[i];
            const ExpiryGroupDelta* group = FindGroup(groups, leg.ExpiryGroup);
            if (group == nullptr) {
                continue;
            }
            XmlElement element = DetailXml::OpenWithId("Leg", i + 1);
            DetailXml::Text("ExpiryGroup", leg.ExpiryGroup);
            DetailXml::Count("DeltaRatio", leg.DeltaRatio);
            DetailXml::Text("MarketSide", leg.MarketSide);
            WritePreSpreadDeltas(group->PreSpreadLongDelta, group->PreSpreadShortDelta);
            XmlClose(element);
        }
        XmlClose(strategy);
    }
    XmlClose(list);
}

// A month or intercontract tier: its number and the expiries it spans; the caller closes it.
XmlElement OpenTier(uint64_t number, const std::string& startExpiry, const std::string& endExpiry)
{
    XmlElement element = DetailXml::OpenWithId("Tier", number);
    DetailXml::Text("StartExpiry", startExpiry);
    DetailXml::Text("EndExpiry", endExpiry);
    return element;
}

void WriteIntermonthTiers(const ModelMap<uint64_t, MonthTier>& tiers)
{
    XmlElement list = DetailXml::Open("IntermonthTiers");
    for (const auto& [number, tier] : tiers) {
        XmlElement element = OpenTier(tier.Tier, tier.StartExpiry, tier.EndExpiry);
        WritePreSpreadDeltas(tier.PreSpreadLongDelta, tier.PreSpreadShortDelta);
        XmlClose(element);
    }
    XmlClose(list);
}

void WriteIntermonthSpreads(const ModelMap<int32_t, TierSpread>& spreads)
{
    XmlElement list = DetailXml::Open("IntermonthSpreads");
    for (const auto& [priority, spread] : spreads) {
        if (spread.NumberOfSpreads == 0.0) {
            continue;
        }
        XmlElement element = DetailXml::Open("Spread");
        WriteSpreadFigures(priority, spread);
        for (size_t i = 0; i < spread.Legs.size(); ++i) {
            const TierSpreadLeg& leg = spread.Legs[i];
            XmlElement legElement = DetailXml::OpenWithId("Leg", i + 1);
            DetailXml::Count("TierNumber", static_cast<int64_t>(leg.Tier));
            DetailXml::Count("DeltaRatio", leg.DeltaRatio);
            DetailXml::Text("MarketSide", leg.MarketSide);
            XmlClose(legElement);
        }
        XmlClose(element);
    }
    XmlClose(list);
}

// Only the prompt dates of expiry groups that took delta.
void WritePromptDates(const ModelMap<std::string, PromptDate>& promptDates,
                      const ModelMap<std::string, ExpiryGroupDelta>& groups)
{
    XmlElement list = DetailXml::Open("PromptDates");
    for (const auto& [name, promptDate] : promptDates) {
        const ExpiryGroupDelta* group = FindGroup(groups, promptDate.ExpiryGroup);
        if (group == nullptr) {
            continue;
        }
        XmlElement element = DetailXml::Open("PromptDate");
        DetailXml::Text("ExpiryGroup", promptDate.ExpiryGroup);
        DetailXml::Text("DeltaSign", promptDate.DeltaSign);
        DetailXml::Figure("NumberOfSpreads", group->UsedDelta);
        DetailXml::Count("SpreadRate", promptDate.SpreadRate);
        DetailXml::Figure("SpreadCharge", promptDate.SpreadCharge);
        DetailXml::Figure("NumberOfOutrights", group->NetDelta);
        DetailXml::Count("OutrightRate", promptDate.OutrightRate);
        DetailXml::Figure("OutrightCharge", promptDate.OutrightCharge);
        DetailXml::Figure("Charge", promptDate.OutrightCharge + promptDate.SpreadCharge);
        XmlClose(element);
    }
    XmlClose(list);
}

void WriteIntercontractTiers(const ModelMap<uint64_t, IntercontractTier>& tiers)
{
    XmlElement list = DetailXml::Open("IntercontractTiers");
    for (const auto& [number, tier] : tiers) {
        XmlElement element = OpenTier(tier.Tier, tier.StartExpiry, tier.EndExpiry);
        DetailXml::Figure("NetDelta", tier.NetDelta);
        DetailXml::Figure("PreNettedVega", tier.PreNettedVega);
        DetailXml::Figure("TierVega", tier.TierVega);
        XmlClose(element);
    }
    XmlClose(list);
}

// A kept list of losses wrapped in an element of its own; a key never collected shows no losses.
void WriteShiftedLossValues(const ReferenceData& reference, const std::string& name, const LossValues::Row* row,
                            const std::string& currency)
{
    XmlElement element = DetailXml::Open(name);
    WriteLossValuesXml(reference, row == nullptr ? LossValues::Row() : *row, currency);
    XmlClose(element);
}

} // namespace

void CombinedContract::WriteXml(const ReferenceData& reference) const
{
    Results.WriteSummaryXml(reference, HasExpiryGroups, true);
    WriteLossValuesXml(reference, LossValues.m_lossValues, MarginCurrency);
    // 1-based; an index of -1 (no scenario shows a loss) gives 0.
    DetailXml::Count("LargestLossScenario", static_cast<int64_t>(LossValues.m_largestLossIndex) + 1);
    DetailXml::Count("StrategySpreadMethod", StrategySpreadMethod);
    DetailXml::Count("IntermonthSpreadMethod", IntermonthSpreadMethod);
    DetailXml::Count("PromptDateMethod", PromptDateMethod);
    DetailXml::Figure("NumberOfShortOptions", NumberOfShortOptions);
    DetailXml::Count("ShortOptionChargeRate", ShortOptionMinimum);
    DetailXml::Figure("CombinedContractVega", CombinedContractVega);
    DetailXml::Figure("MaxWFPR", MaxWFPR);
    WriteExpiryDeltas(ExpiryDeltas);
    WriteStrategySpreads(StrategySpreads, ExpiryDeltas);
    WriteIntermonthTiers(IntermonthTiers);
    WriteIntermonthSpreads(IntermonthSpreads);
    WritePromptDates(PromptDates, ExpiryDeltas);
    WriteIntercontractTiers(IntercontractTiers);
}

// The combined contract keeps one conversion mark for all its lists; a contract in the margin
// currency itself had nothing converted, so only a contract in another currency shows its lists
// before and after the shifts.
void Contract::WriteCurrencyLossValuesXml(const ReferenceData& reference, const std::string& marginCurrency,
                                          const Calc::LossValues& lossValues) const
{
    const Calc::LossValues::Key key(ContractCode, ContractCurrency);
    const auto found = lossValues.m_beforeShift.find(key);
    // A key the combined contract never collected stands for no losses in any scenario.
    const Calc::LossValues::Row zeros(found == lossValues.m_beforeShift.end() ? lossValues.m_lossValues.size() : 0,
                                      0.0);
    const Calc::LossValues::Row& beforeShift = found == lossValues.m_beforeShift.end() ? zeros : found->second;
    if (!lossValues.m_converted || ContractCurrency == marginCurrency) {
        WriteLossValuesXml(reference, beforeShift, ContractCurrency);
        return;
    }
    XmlElement element = DetailXml::Open("CurrencyLossValues");
    XmlElement before = DetailXml::Open("BeforeShift");
    WriteLossValuesXml(reference, beforeShift, ContractCurrency);
    XmlClose(before);
    WriteShiftedLossValues(reference, "ShiftedUp", lossValues.ShiftedUp(key), marginCurrency);
    WriteShiftedLossValues(reference, "ShiftedDown", lossValues.ShiftedDown(key), marginCurrency);
    WriteShiftedLossValues(reference, "Chosen", lossValues.Chosen(key), marginCurrency);
    XmlClose(element);
}

void Contract::WriteXml(const ReferenceData& reference) const
{
    if (HasExpiryGroups) {
        DetailXml::Flag("HasExpiryGroups");
    }
    WriteLossValuesXml(reference, LossValues.m_lossValues, ContractCurrency);
}

void Expiry::WriteXml(const ReferenceData& reference, const std::string& currency) const
{
    DetailXml::Figure("NetPosition", NetPosition);
    DetailXml::Figure("NetDelta", NetDelta);
    WriteLossValuesXml(reference, Losses, currency);
    // An expiry in one group has nothing to show of its split.
    if (ExpiryGroups.size() < 2) {
        return;
    }
    XmlElement list = DetailXml::Open("ExpiryGroups");
    for (size_t i = 0; i < ExpiryGroups.size(); ++i) {
        XmlElement group = DetailXml::OpenWithId("ExpiryGroup", i + 1);
        DetailXml::Text("Date", ExpiryGroups[i].first);
        DetailXml::Figure("Delta", ExpiryGroups[i].second);
        XmlClose(group);
    }
    XmlClose(list);
}

void Series::WriteXml(const ReferenceData& reference, const std::string& currency) const
{
    XmlElement element = DetailXml::Open("Series");
    DetailXml::Text("ContractType", ContractType);
    DetailXml::Count("StrikePrice", StrikePrice);
    DetailXml::Figure("NetPosition", NetPosition);
    DetailXml::Figure("NetDelta", NetDelta);
    WriteLossValuesXml(reference, Losses, currency);
    XmlClose(element);
}

} // namespace Tolvarin::Calc
