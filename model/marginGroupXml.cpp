// The detail XML of a margin group once the intercontract spreads of the account have been applied:
// its summary, then every intercontract spread with legs in the margin group, with what each such
// leg's intercontract tier contributed and received, and for a method 10 leg on the synthetic
// combined contract of a method 2 spread how that credit went back to the method 2 legs. The writer
// only reads the model and the spreads: a leg, spread or tier that is not found leaves its output
// out, without a message.
#include <new>
#include <optional>
#include <string>

#include "common/errorException.h"
#include "common/message.h"
#include "model/detailXmlElements.h"
#include "model/marginGroup.h"

namespace Tolvarin::Calc {

using Common::XmlClose;
using Common::XmlElement;

namespace {

// A leg's place in the margin group: its combined contract and intercontract tier.
struct LegPlace {
    const CombinedContract* combinedContract = nullptr;
    const IntercontractTier* tier = nullptr;
};

// Where the leg lies in the margin group; both null when its exchange, combined contract or tier is
// not there.
LegPlace FindLeg(const MarginGroup& marginGroup, const IntercontractSpreadLeg& leg)
{
    LegPlace place;
    const auto exchange = marginGroup.Exchanges.find(leg.ExchangeCode);
    if (exchange == marginGroup.Exchanges.end()) {
        return place;
    }
    const auto combinedContract = exchange->second.CombinedContracts.find(leg.CombinedContract);
    if (combinedContract == exchange->second.CombinedContracts.end()) {
        return place;
    }
    const auto tier = combinedContract->second.IntercontractTiers.find(leg.TierNumber);
    if (tier == combinedContract->second.IntercontractTiers.end()) {
        return place;
    }
    place.combinedContract = &combinedContract->second;
    place.tier = &tier->second;
    return place;
}

bool IsWritten(const IntercontractSpread& spread)
{
    return spread.Method == 2 || spread.Spreads != 0.0 || spread.VegaSpreads != 0.0;
}

XmlElement OpenSpread()
{
    try {
        return DetailXml::Open("IntercontractSpread");
    } catch (const std::bad_alloc&) {
        ZEQ_THROW(Common::Message(11).Arg("Instantiating IntercontractSpread Tag"));
    }
}

void WriteSpreadHeader(const IntercontractSpread& spread)
{
    DetailXml::Text("ContractGroup", spread.ContractGroup);
    DetailXml::Count("Priority", spread.Priority);
    DetailXml::Count("Method", spread.Method);
    DetailXml::Figure("CreditRate", spread.CreditRate);
    DetailXml::Figure("OffsetRate", spread.OffsetRate);
    DetailXml::Figure("OffsetCharge", spread.OffsetCharge);
    DetailXml::Figure("PercentageSaving", spread.PercentageSaving);
    DetailXml::Figure("Spreads", spread.Spreads);
    DetailXml::Figure("VegaSpreads", spread.VegaSpreads);
}

void WriteLegFigures(const IntercontractSpread& spread, const IntercontractSpreadLeg& leg,
                     const IntercontractTier& tier)
{
    DetailXml::Text("ExchangeCode", leg.ExchangeCode);
    DetailXml::Text("CombinedContract", leg.CombinedContract);
    DetailXml::Count("TierNumber", static_cast<int64_t>(leg.TierNumber));
    DetailXml::Text("SpreadSide", leg.SpreadSide);
    DetailXml::Count("DeltaRatio", leg.DeltaSpreadRatio);
    DetailXml::Figure("RemainingDelta", leg.RemainingDelta);
    DetailXml::Figure("PortfolioRisk", tier.PortfolioRisk);
    DetailXml::Figure("Credit", leg.Credit);
    DetailXml::Figure("FuturesRiskCredit", leg.FuturesRiskCredit);
    DetailXml::Figure("ScanningRisk", tier.ScanningRisk());
    DetailXml::Figure("PairedLine", tier.PairedLine);
    DetailXml::Figure("TimeRisk", tier.TimeRisk);
    DetailXml::Figure("VolatilityRisk", tier.VolatilityRisk);
    DetailXml::Figure("FuturesPriceRisk", tier.FuturesPriceRisk);
    DetailXml::Figure("UncappedWFPR", tier.UncappedWFPR);
    DetailXml::Figure("UncappedUnroundedWFPR", tier.UncappedUnroundedWFPR);
    DetailXml::Figure("WfprDelta", tier.WfprDelta);
    // Method 11 spreads work with the weighted futures price risk before its rounding.
    DetailXml::Figure("WeightedFuturesPriceRisk",
                      spread.Method == 11 ? tier.UnroundedWeightedFuturesPriceRisk : tier.WeightedFuturesPriceRisk);
    DetailXml::Figure("PreNettedVega", tier.PreNettedVega);
    DetailXml::Figure("TierVega", tier.TierVega);
    DetailXml::Figure("TierRemainingVega", tier.TierRemainingVega);
    DetailXml::Figure("LegRemainingVega", leg.LegRemainingVega);
    DetailXml::Figure("LegVegaCredit", leg.LegVegaCredit);
}

// The method 2 spread behind a synthetic combined contract: the spread of its contract group whose
// priority its code gives ("007" is priority 7); null when there is none.
const IntercontractSpread* FindMethod2Spread(const IntercontractSpreadMap& spreads, const CombinedContract& synthetic)
{
    const auto group = spreads.find(synthetic.ContractGroup);
    if (group == spreads.end()) {
        return nullptr;
    }
    const auto spread = group->second.find(Common::FromString<int32_t>(synthetic.CombinedCode));
    return spread == group->second.end() ? nullptr : &spread->second;
}

// How the credit that a synthetic combined contract received went back to the legs of its method 2
// spread that lie in the margin group; empty when the spread or the synthetic tier 1 is missing.
void WriteApportionment(const MarginGroup& marginGroup, const IntercontractSpreadMap& spreads,
                        const CombinedContract& synthetic)
{
    XmlElement element = DetailXml::Open("Apportionment");
    const IntercontractSpread* method2 = FindMethod2Spread(spreads, synthetic);
    const auto tier1 = synthetic.IntercontractTiers.find(1);
    if (method2 != nullptr && tier1 != synthetic.IntercontractTiers.end()) {
        DetailXml::Figure("ApportionmentSaving", method2->ApportionmentSaving);
        DetailXml::Figure("TotalScanningRisk", tier1->second.TotalScanningRisk);
        DetailXml::Figure("IntercontractCredit", tier1->second.IntercontractCredit);
        for (const IntercontractSpreadLeg& leg : method2->Legs) {
            const LegPlace place = FindLeg(marginGroup, leg);
            if (place.tier == nullptr) {
                continue;
            }
            XmlElement legElement = DetailXml::Open("ApportionmentLeg");
            DetailXml::Text("ExchangeCode", leg.ExchangeCode);
            DetailXml::Text("CombinedContract", leg.CombinedContract);
            DetailXml::Count("Tier", static_cast<int64_t>(leg.TierNumber));
            DetailXml::Figure("ScanningRisk", place.tier->ScanningRisk());
            DetailXml::Figure("Apportionment", place.tier->Apportionment);
            DetailXml::Figure("AdjustedCredit", place.combinedContract->IntercontractCredit);
            XmlClose(legElement);
        }
    }
    XmlClose(element);
}

} // namespace

void MarginGroup::WriteXml(const ReferenceData& reference, const IntercontractSpreadMap& spreads) const
{
    Results.WriteSummaryXml(reference, HasExpiryGroups, false);
    // Every contract group: a spread of any group may have legs here.
    for (const auto& [contractGroup, byPriority] : spreads) {
        for (const auto& [priority, spread] : byPriority) {
            if (!IsWritten(spread)) {
                continue;
            }
            // Opened at the first leg that lies in the margin group, so a spread without one writes nothing.
            std::optional<XmlElement> spreadElement;
            for (const IntercontractSpreadLeg& leg : spread.Legs) {
                const LegPlace place = FindLeg(*this, leg);
                if (place.tier == nullptr) {
                    continue;
                }
                if (!spreadElement) {
                    spreadElement.emplace(OpenSpread());
                    WriteSpreadHeader(spread);
                }
                XmlElement legElement = DetailXml::Open("Leg");
                WriteLegFigures(spread, leg, *place.tier);
                if (spread.Method == 10 && place.combinedContract->Synthetic) {
                    WriteApportionment(*this, spreads, *place.combinedContract);
                }
                XmlClose(legElement);
            }
            if (spreadElement) {
                XmlClose(*spreadElement);
            }
        }
    }
}

} // namespace Tolvarin::Calc
