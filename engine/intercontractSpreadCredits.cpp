// Intercontract spreads of an account: spreads formed between the intercontract tiers of its legs
// and the credits they give (methods 10 and 11 from the weighted futures price risk, method 2
// through a synthetic combined contract that merges the legs' losses, with the apportionment of a
// synthetic combined contract's own credit back onto the method 2 legs).

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/errorException.h"
#include "common/helpers.h"
#include "common/logger.h"
#include "common/message.h"
#include "common/scenarios.h"
#include "common/single.h"
#include "engine/marginRun.h"

namespace Tolvarin::Calc {

using Common::Message;

namespace {

// The method 2 spread's synthetic combined contract is named by its priority, padded to three
// digits: priority 5 gives "005".
constexpr int32_t HighestMethod2Priority = 999;
constexpr size_t SyntheticCodeLength = 3;

// The tier of the synthetic combined contract into which the legs' losses are merged.
constexpr uint64_t SyntheticTier = 1;

// Decimals of the saving and apportionment rates.
constexpr double RateDecimals = 4.0;

// A spread rate whose magnitude is below this is no saving.
constexpr double NegligibleSaving = 1e-8;

std::string SyntheticCode(int32_t priority)
{
    std::string code = Common::FormatInteger(priority);
    if (code.size() < SyntheticCodeLength) {
        code.insert(0, SyntheticCodeLength - code.size(), '0');
    }
    return code;
}

bool OnSide(const IntercontractSpreadLeg& leg, const std::string& side)
{
    return leg.SpreadSide == side;
}

// A leg's credit counts in its intercontract tier and in its combined contract alike.
void AddCredit(IntercontractTier& tier, CombinedContract& combinedContract, double credit)
{
    tier.IntercontractCredit += credit;
    combinedContract.IntercontractCredit += credit;
}

} // namespace

// ---- Lookups over the account's margin groups ----

namespace {

// The exchange of the code in the first margin group (code order) that holds it, or null.
template <typename MarginGroupsT>
auto LookupExchange(MarginGroupsT& marginGroups, const std::string& exchangeCode)
    -> decltype(&marginGroups.begin()->second.Exchanges.begin()->second)
{
    for (auto& [code, marginGroup] : marginGroups) {
        const auto exchange = marginGroup.Exchanges.find(exchangeCode);
        if (exchange != marginGroup.Exchanges.end()) {
            return &exchange->second;
        }
    }
    return nullptr;
}

// The combined contract of the codes, from the first margin group (code order) whose exchange of
// that code holds it, or null.
template <typename MarginGroupsT>
auto LookupCombined(MarginGroupsT& marginGroups, const std::string& exchangeCode, const std::string& combinedCode)
    -> decltype(&marginGroups.begin()->second.Exchanges.begin()->second.CombinedContracts.begin()->second)
{
    for (auto& [code, marginGroup] : marginGroups) {
        const auto exchange = marginGroup.Exchanges.find(exchangeCode);
        if (exchange == marginGroup.Exchanges.end()) {
            continue;
        }
        const auto combined = exchange->second.CombinedContracts.find(combinedCode);
        if (combined != exchange->second.CombinedContracts.end()) {
            return &combined->second;
        }
    }
    return nullptr;
}

} // namespace

CombinedContract* MarginRun::LookupCombinedContract(const std::string& exchangeCode, const std::string& combinedCode)
{
    return LookupCombined(m_marginGroups, exchangeCode, combinedCode);
}

Exchange& MarginRun::FindExchange(const std::string& exchangeCode)
{
    Exchange* found = LookupExchange(m_marginGroups, exchangeCode);
    if (found == nullptr) {
        ZEQ_THROW(Message(10).Arg("Missing exhange: " + exchangeCode));
    }
    return *found;
}

bool MarginRun::HasExchange(const std::string& exchangeCode) const
{
    return LookupExchange(m_marginGroups, exchangeCode) != nullptr;
}

CombinedContract& MarginRun::FindCombinedContract(const std::string& exchangeCode, const std::string& combinedCode)
{
    CombinedContract* found = LookupCombinedContract(exchangeCode, combinedCode);
    if (found == nullptr) {
        ZEQ_THROW(Message(10).Arg("Missing combined contract: " + combinedCode + " for exchange: " + exchangeCode));
    }
    return *found;
}

bool MarginRun::HasCombinedContract(const std::string& exchangeCode, const std::string& combinedCode) const
{
    return LookupCombined(m_marginGroups, exchangeCode, combinedCode) != nullptr;
}

IntercontractTier* MarginRun::PresentTier(const IntercontractSpreadLeg& leg, CombinedContract** combinedContract)
{
    CombinedContract* found = LookupCombinedContract(leg.ExchangeCode, leg.CombinedContract);
    if (found == nullptr) {
        return nullptr;
    }
    const auto tier = found->IntercontractTiers.find(leg.TierNumber);
    if (tier == found->IntercontractTiers.end()) {
        return nullptr;
    }
    if (combinedContract != nullptr) {
        *combinedContract = found;
    }
    return &tier->second;
}

double MarginRun::RoundToCurrency(double amount, const CombinedContract& combinedContract) const
{
    const ReferenceTables& reference = Loaded().Reference();
    Common::RoundTo(amount, -static_cast<double>(reference.CurrencyExponent(combinedContract.MarginCurrency)));
    return amount;
}

IntercontractSpreadMap& MarginRun::WorkingSpreads()
{
    // The loaded spreads stay as loading left them: every figure of an account goes to the copy.
    if (!m_intercontractSpreads) {
        m_intercontractSpreads = std::make_unique<IntercontractSpreadMap>(Loaded().IntercontractSpreads());
    }
    return *m_intercontractSpreads;
}

const IntercontractSpreadMap& MarginRun::IntercontractSpreads()
{
    return WorkingSpreads();
}

// ---- Forming spreads ----

namespace {

// Forms spreads on one side: every leg must be present (its tier found by tierOf) and offer a
// quantity (offer returns false when it has none); the number of spreads is the smallest offer,
// and only a positive number is formed, consume taking it from every leg's tier.
template <typename TierOf, typename Offer, typename Consume>
double FormSpreads(std::vector<IntercontractSpreadLeg>& legs, TierOf tierOf, Offer offer, Consume consume)
{
    // A spread without legs offsets nothing.
    if (legs.empty()) {
        return 0.0;
    }
    std::vector<IntercontractTier*> tiers;
    tiers.reserve(legs.size());
    double spreads = 0.0;
    for (size_t i = 0; i < legs.size(); ++i) {
        IntercontractTier* tier = tierOf(legs[i]);
        double offered = 0.0;
        if (tier == nullptr || !offer(legs[i], *tier, offered)) {
            return 0.0;
        }
        if (i == 0 || offered < spreads) {
            spreads = offered;
        }
        tiers.push_back(tier);
    }
    // A negative smallest quotient (a negative ratio) forms no spread.
    if (!(spreads > 0.0)) {
        return 0.0;
    }
    for (size_t i = 0; i < legs.size(); ++i) {
        consume(legs[i], *tiers[i], spreads);
    }
    return spreads;
}

} // namespace

double MarginRun::FormDeltaSpreads(std::vector<IntercontractSpreadLeg>& legs, const std::string& side)
{
    // A leg on this side gives its long delta, any other leg its short delta, per DeltaSpreadRatio.
    return FormSpreads(
        legs, [this](const IntercontractSpreadLeg& leg) { return PresentTier(leg, nullptr); },
        [&side](const IntercontractSpreadLeg& leg, const IntercontractTier& tier, double& offered) {
            if (leg.DeltaSpreadRatio == 0) {
                return false;
            }
            const double delta = OnSide(leg, side) ? tier.LongDelta : tier.ShortDelta;
            offered = delta / static_cast<double>(leg.DeltaSpreadRatio);
            return offered != 0.0;
        },
        [&side](const IntercontractSpreadLeg& leg, IntercontractTier& tier, double spreads) {
            double& delta = OnSide(leg, side) ? tier.LongDelta : tier.ShortDelta;
            delta -= static_cast<double>(leg.DeltaSpreadRatio) * spreads;
            if (delta < 0.0) {
                delta = 0.0;
            }
        });
}

double MarginRun::FormVegaSpreads(std::vector<IntercontractSpreadLeg>& legs, const std::string& side)
{
    // A leg on this side gives long vega, any other leg short vega; no ratio, no floor.
    return FormSpreads(
        legs, [this](const IntercontractSpreadLeg& leg) { return PresentTier(leg, nullptr); },
        [&side](const IntercontractSpreadLeg& leg, const IntercontractTier& tier, double& offered) {
            offered = OnSide(leg, side) ? tier.TierRemainingVega : -tier.TierRemainingVega;
            return offered > 0.0;
        },
        [&side](const IntercontractSpreadLeg& leg, IntercontractTier& tier, double spreads) {
            tier.TierRemainingVega += OnSide(leg, side) ? -spreads : spreads;
        });
}

// ---- The methods ----

void MarginRun::ApplyIntercontractSpreads()
{
    for (auto& [group, byPriority] : WorkingSpreads()) {
        for (auto& [priority, spread] : byPriority) {
            spread.OffsetCharge = 0.0;
            spread.Spreads = 0.0;
            spread.VegaSpreads = 0.0;
            spread.PercentageSaving = 0.0;
            spread.ApportionmentSaving = 0.0;
            for (IntercontractSpreadLeg& leg : spread.Legs) {
                leg.RemainingDelta = 0.0;
                leg.LegRemainingVega = 0.0;
                leg.Credit = 0.0;
                leg.FuturesRiskCredit = 0.0;
                leg.LegVegaCredit = 0.0;
            }
            // The "A" side consumes its deltas before the "B" side is formed, whatever the method.
            spread.Spreads = FormDeltaSpreads(spread.Legs, "A");
            spread.Spreads += FormDeltaSpreads(spread.Legs, "B");
            if (spread.Method == 10 && spread.OffsetRate != 0.0) {
                spread.VegaSpreads = FormVegaSpreads(spread.Legs, "A");
                spread.VegaSpreads += FormVegaSpreads(spread.Legs, "B");
            }
            switch (spread.Method) {
            case 2:
                ApplyMethod2Spread(spread, spread.Legs, spread.Spreads);
                break;
            case 10:
                if (spread.Spreads != 0.0 || spread.VegaSpreads != 0.0) {
                    ApplyMethod10Spread(spread, spread.Legs, spread.Spreads, spread.VegaSpreads);
                }
                break;
            case 11:
                if (spread.Spreads != 0.0) {
                    ApplyMethod11Spread(spread, spread.Legs, spread.Spreads);
                }
                break;
            default:
                Common::LogWarning(Message(3).Arg(0).Arg("Invalid intercontract spread method"));
                break;
            }
        }
    }
}

void MarginRun::ApplyMethod10Spread(IntercontractSpread& spread, std::vector<IntercontractSpreadLeg>& legs,
                                    double spreads, double vegaSpreads)
{
    for (IntercontractSpreadLeg& leg : legs) {
        CombinedContract* combined = nullptr;
        IntercontractTier* tier = PresentTier(leg, &combined);
        if (tier == nullptr) {
            continue;
        }
        const double futuresCredit = RoundToCurrency(
            ((spreads * spread.CreditRate) * static_cast<double>(leg.DeltaSpreadRatio)) *
                tier->WeightedFuturesPriceRisk,
            *combined);
        // Every leg gets the same vega credit, not scaled by its ratio.
        const double vegaCredit =
            spread.OffsetRate != 0.0 ? RoundToCurrency(spread.OffsetRate * vegaSpreads, *combined) : 0.0;
        const double credit = vegaCredit + futuresCredit;
        AddCredit(*tier, *combined, credit);
        leg.LegRemainingVega = tier->TierRemainingVega;
        leg.RemainingDelta = tier->LongDelta - tier->ShortDelta;
        leg.Credit = credit;
        leg.FuturesRiskCredit = futuresCredit;
        leg.LegVegaCredit = vegaCredit;
        if (combined->Synthetic) {
            ApportionSyntheticCredit(*combined);
        }
    }
}

void MarginRun::ApportionSyntheticCredit(const CombinedContract& synthetic)
{
    // The method 2 spread behind the synthetic combined contract: the one of its contract group
    // whose synthetic code is the combined contract's code. Matching the codes rather than reading
    // the code back as a number also finds the spread of a negative priority.
    IntercontractSpreadMap& spreads = WorkingSpreads();
    const auto group = spreads.find(synthetic.ContractGroup);
    if (group == spreads.end()) {
        return;
    }
    IntercontractSpread* method2 = nullptr;
    for (auto& [priority, spread] : group->second) {
        if (spread.Method == 2 && SyntheticCode(priority) == synthetic.CombinedCode) {
            method2 = &spread;
            break;
        }
    }
    if (method2 == nullptr) {
        return;
    }
    method2->ApportionmentSaving = 0.0;
    const auto tier1 = synthetic.IntercontractTiers.find(SyntheticTier);
    if (tier1 != synthetic.IntercontractTiers.end() && tier1->second.TotalScanningRisk != 0.0) {
        double saving = tier1->second.IntercontractCredit / tier1->second.TotalScanningRisk;
        Common::RoundTo(saving, RateDecimals);
        method2->ApportionmentSaving = saving;
    }
    for (const IntercontractSpreadLeg& leg : method2->Legs) {
        CombinedContract* combined = nullptr;
        IntercontractTier* tier = PresentTier(leg, &combined);
        if (tier == nullptr) {
            continue;
        }
        // Replaces the share given before, so repeated apportionment never adds up.
        const double share = RoundToCurrency(tier->ScanningRisk() * method2->ApportionmentSaving, *combined);
        const double change = share - tier->Apportionment;
        AddCredit(*tier, *combined, change);
        tier->Apportionment = share;
    }
}

void MarginRun::ApplyMethod11Spread(IntercontractSpread& spread, std::vector<IntercontractSpreadLeg>& legs,
                                    double spreads)
{
    for (IntercontractSpreadLeg& leg : legs) {
        CombinedContract* combined = nullptr;
        IntercontractTier* tier = PresentTier(leg, &combined);
        if (tier == nullptr) {
            continue;
        }
        const double credit = RoundToCurrency(
            ((spreads * spread.CreditRate) * static_cast<double>(leg.DeltaSpreadRatio)) *
                tier->UnroundedWeightedFuturesPriceRisk,
            *combined);
        AddCredit(*tier, *combined, credit);
        leg.Credit = credit;
        leg.RemainingDelta = tier->LongDelta - tier->ShortDelta;
    }
}

std::string MarginRun::BuildMethod2CombinedContract(const IntercontractSpread& spread,
                                                    const std::vector<IntercontractSpreadLeg>& legs)
{
    if (legs.empty()) {
        return std::string();
    }
    const IntercontractSpreadLeg& first = legs[0];
    // A spread of one leg has no second leg held.
    CombinedContract* second = legs.size() > 1 ? LookupCombinedContract(legs[1].ExchangeCode, legs[1].CombinedContract)
                                               : nullptr;
    const bool firstHeld = HasCombinedContract(first.ExchangeCode, first.CombinedContract);
    if (!HasExchange(first.ExchangeCode)) {
        if (second == nullptr) {
            return std::string();
        }
        const std::string marginGroupCode = second->InitialMarginGroup;
        auto marginGroup = m_marginGroups.find(marginGroupCode);
        if (marginGroup == m_marginGroups.end()) {
            marginGroup = m_marginGroups.emplace(marginGroupCode, MarginGroup(marginGroupCode, std::string())).first;
        }
        if (marginGroup->second.Exchanges.count(first.ExchangeCode) == 0) {
            marginGroup->second.Exchanges.emplace(first.ExchangeCode,
                                                  Exchange(first.ExchangeCode, std::string(), std::string()));
        }
    } else if (!firstHeld && second == nullptr) {
        return std::string();
    }
    Exchange& exchange = FindExchange(first.ExchangeCode);
    const std::string currency =
        firstHeld ? FindCombinedContract(first.ExchangeCode, first.CombinedContract).MarginCurrency : "USD";
    if (spread.Priority > HighestMethod2Priority) {
        ZEQ_THROW(Message(27).Arg(spread.Priority));
    }
    const std::string code = SyntheticCode(spread.Priority);
    const auto existing = exchange.CombinedContracts.find(code);
    if (existing == exchange.CombinedContracts.end()) {
        exchange.AddCombinedContract(code, CombinedContract(code, spread.ContractGroup, currency));
    } else if (!existing->second.Synthetic) {
        // Merging losses into a combined contract that holds positions of its own would count its
        // scanning risk twice: the spread gives no credit instead.
        Common::LogWarning(Message(3).Arg(0).Arg("Method 2 spread " + Common::FormatInteger(spread.Priority) +
                                                 " of contract group " + spread.ContractGroup +
                                                 ": exchange " + first.ExchangeCode +
                                                 " has a combined contract " + code));
        return std::string();
    }
    return code;
}

void MarginRun::ApplyMethod2Spread(IntercontractSpread& spread, std::vector<IntercontractSpreadLeg>& legs,
                                   double spreads)
{
    const std::string code = BuildMethod2CombinedContract(spread, legs);
    if (code.empty()) {
        return;
    }
    CombinedContract& synthetic = FindCombinedContract(legs[0].ExchangeCode, code);
    const auto found = synthetic.IntercontractTiers.find(SyntheticTier);
    if (found == synthetic.IntercontractTiers.end()) {
        return;
    }
    IntercontractTier& merged = found->second;
    const uint64_t scenarios = Common::Single<Common::Scenarios>::Instance().Count(true);

    double total = 0.0;
    for (const IntercontractSpreadLeg& leg : legs) {
        const IntercontractTier* tier = PresentTier(leg, nullptr);
        if (tier == nullptr) {
            continue;
        }
        for (uint64_t i = 0; i < scenarios; ++i) {
            merged.LossValues.m_lossValues.at(i) += tier->LossValues.Get(i);
        }
        // The merged delta divides the merged futures price risk.
        merged.WfprDelta += tier->NetDelta;
        total += tier->ScanningRisk();
    }
    merged.NetDelta = merged.WfprDelta;
    merged.TotalScanningRisk = total;
    // One side only, so a synthetic combined contract shared by two spreads keeps no stale side.
    if (!(merged.NetDelta > 0.0)) {
        merged.LongDelta = 0.0;
        merged.ShortDelta = -merged.NetDelta;
    } else {
        merged.LongDelta = merged.NetDelta;
        merged.ShortDelta = 0.0;
    }
    synthetic.CalculateScanningRisk(Loaded().Reference(), m_capWfpr);

    spread.OffsetCharge = spreads * spread.OffsetRate;
    const double portfolioRisk = merged.ScanningRisk() + spread.OffsetCharge;
    double saving = 0.0;
    if (total != 0.0) {
        const double rate = (total - portfolioRisk) / total;
        if (rate >= 0.0 && std::fabs(rate) >= NegligibleSaving) {
            saving = rate;
            Common::RoundTo(saving, RateDecimals);
        }
    }
    spread.PercentageSaving = saving;

    for (IntercontractSpreadLeg& leg : legs) {
        CombinedContract* combined = nullptr;
        IntercontractTier* tier = PresentTier(leg, &combined);
        if (tier == nullptr) {
            continue;
        }
        tier->PortfolioRisk = portfolioRisk;
        const double credit = RoundToCurrency(saving * tier->ScanningRisk(), *combined);
        AddCredit(*tier, *combined, credit);
        leg.Credit = credit;
        leg.RemainingDelta = tier->LongDelta - tier->ShortDelta;
    }
}

} // namespace Tolvarin::Calc
