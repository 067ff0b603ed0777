// The first two margin steps of a combined contract: position aggregation and scanning risk.
//
// The order and grouping of every product and sum below is that of the margin algorithm: margins
// are reconciled to the cent, so (a x b) x c is never written as a x (b x c).
#include <cmath>
#include <string>

#include "common/errorException.h"
#include "common/helpers.h"
#include "common/message.h"
#include "common/scenarios.h"
#include "common/single.h"
#include "model/combinedContract.h"
#include "model/currencyScale.h"
#include "model/referenceData.h"

namespace Tolvarin::Calc {

using Common::Message;
using Common::RoundTo;
using Common::Single;

namespace {

int Sign(double value)
{
    return value > 0.0 ? 1 : (value < 0.0 ? -1 : 0);
}

// The group of an expiry that names none; the tiers match it as the earliest date.
const std::string kNoGroup;

// The first intercontract tier (ascending number) whose expiries enclose the group, or null.
IntercontractTier* FindIntercontractTier(ModelMap<uint64_t, IntercontractTier>& tiers, const std::string& group)
{
    for (auto& entry : tiers) {
        if (entry.second.Covers(group)) {
            return &entry.second;
        }
    }
    return nullptr;
}

// The exponent of a contract currency for every scenario of a series loss. The table cannot change
// during a step, so a known currency is looked up once; an unknown one is asked again for every
// scenario, each lookup logging its own counted warning.
class ContractExponent {
public:
    ContractExponent(const ReferenceData& reference, const std::string& currency)
        : m_reference(reference), m_currency(currency),
          m_known(reference.FindCurrencyExponent(currency, m_exponent)), m_scale(CurrencyScale(m_exponent))
    {
    }

    double Decimals()
    {
        return -static_cast<double>(m_known ? m_exponent : m_reference.CurrencyExponent(m_currency));
    }

    // Rounds a loss to the currency's decimals, as RoundTo(value, Decimals()) does.
    void Round(double& value)
    {
        if (m_known) {
            Common::RoundToScale(value, m_scale);
        } else {
            RoundTo(value, Decimals());
        }
    }

private:
    const ReferenceData& m_reference;
    const std::string& m_currency;
    // Declared before m_known, whose look-up sets it; 0 for an unknown currency.
    int32_t m_exponent = 0;
    bool m_known;
    double m_scale;
};

// A loss row whose length is not the scenario count is a fault of whoever built the model.
void CheckLossRow(size_t length, size_t expected, const std::string& what)
{
    if (length != expected) {
        ZEQ_THROW(Message(10).Arg("Loss values of " + what + " do not match the number of scenarios: " +
                                  Common::ToString(length) + " / " + Common::ToString(expected)));
    }
}

// The vega of a scenario pair: half the loss of the even-indexed scenario less that of the odd one.
double PairVega(const LossValues& losses, uint64_t largest, uint64_t paired)
{
    if (paired % 2 == 0) {
        return (losses.Get(largest) - losses.Get(paired)) * 0.5;
    }
    return (losses.Get(paired) - losses.Get(largest)) * 0.5;
}

// The expiry's delta split evenly over its groups, rounded to 4 decimals; the last group takes the
// remainder. An expiry without groups gives its delta to none.
void ShareExpiryDelta(CombinedContract& combinedContract, Expiry& expiry)
{
    const uint64_t groups = expiry.NumberOfGroups;
    if (groups > expiry.GroupNames.size()) {
        ZEQ_THROW(Message(10).Arg("Expiry groups missing in expiry: " + expiry.ExpiryDate));
    }
    if (groups == 0) {
        return;
    }
    static const double shareScale = Common::RoundingScale(4);
    double share = expiry.NetDelta / static_cast<double>(groups);
    Common::RoundToScale(share, shareScale);
    double sum = 0.0;
    for (uint64_t k = 1; k <= groups; ++k) {
        sum += share;
        if (k == groups && sum != expiry.NetDelta) {
            share += expiry.NetDelta - sum;
        }
        const std::string& name = expiry.GroupNames[k - 1];
        combinedContract.AddExpiryGroupDelta(name, share);
        expiry.ExpiryGroups.emplace_back(name, share);
    }
}

} // namespace

void CombinedContract::AggregatePositions(const ReferenceData& reference)
{
    for (auto& contractEntry : Contracts) {
        Contract& contract = contractEntry.second;
        const LossValues::Key key{contract.ContractCode, contract.ContractCurrency};
        const bool option = Contract::IsOptionType(contract.GenericType);
        ContractExponent exponent(reference, contract.ContractCurrency);
        std::vector<double>& contractLosses = contract.LossValues.m_lossValues;
        // The key's rows in the combined contract's and in the last tier's loss values.
        LossValues::Row* combinedRow = nullptr;
        IntercontractTier* rowTier = nullptr;
        LossValues::Row* tierRow = nullptr;

        for (auto& expiryEntry : contract.Expiries) {
            Expiry& expiry = expiryEntry.second;
            IntercontractTier* tier = FindIntercontractTier(
                IntercontractTiers, expiry.GroupNames.empty() ? kNoGroup : expiry.GroupNames.front());

            for (auto& seriesEntry : expiry.SeriesMap) {
                Series& series = seriesEntry.second;
                if (option && series.NetPosition < 0.0) {
                    NumberOfShortOptions -= series.NetPosition;
                }
                std::vector<double>& losses = series.Losses;
                if (losses.size() != expiry.Losses.size() || losses.size() != contractLosses.size()) {
                    CheckLossRow(losses.size(), contractLosses.size(),
                                 "series " + Common::ToString(series.StrikePrice) + " / " + series.ContractType);
                    CheckLossRow(expiry.Losses.size(), contractLosses.size(), "expiry " + expiry.ExpiryDate);
                }
                const double lotValue = contract.TickValue * series.NetPosition;
                for (size_t i = 0; i < losses.size(); ++i) {
                    double loss = lotValue * losses[i];
                    exponent.Round(loss);
                    losses[i] = loss;
                    expiry.Losses[i] += loss;
                    contractLosses[i] += loss;
                }
                // Adding the whole row per key equals adding scenario by scenario.
                if (tier != nullptr) {
                    if (tier != rowTier) {
                        rowTier = tier;
                        tierRow = nullptr;
                    }
                    tierRow = &tier->LossValues.Add(key, losses, tierRow);
                }
                combinedRow = &LossValues.Add(key, losses, combinedRow);

                series.NetDelta = ((series.CompositeDelta * series.LotSize) * series.NetPosition) / contract.DeltaDivisor;
                expiry.NetPosition += series.NetPosition;
                expiry.NetDelta += series.NetDelta;
                if (tier != nullptr) {
                    tier->WfprDelta += series.NetDelta;
                    tier->NetDelta = tier->WfprDelta;
                }
            }

            ShareExpiryDelta(*this, expiry);
            if (expiry.NumberOfGroups > 1) {
                contract.HasExpiryGroups = true;
                HasExpiryGroups = true;
            }
        }
    }
}

void CombinedContract::AddExpiryGroupDelta(const std::string& expiryGroup, double share)
{
    // One look-up: a new group goes in where it was looked for.
    auto found = ExpiryDeltas.lower_bound(expiryGroup);
    if (found == ExpiryDeltas.end() || found->first != expiryGroup) {
        ExpiryGroupDelta& group = ExpiryDeltas.emplace_hint(found, expiryGroup, ExpiryGroupDelta())->second;
        group.ExpiryGroup = expiryGroup;
        group.NetDelta = share;
        group.LongDelta = share > 0.0 ? share : 0.0;
        group.ShortDelta = share > 0.0 ? 0.0 : -share;
        group.PreSpreadLongDelta = group.LongDelta;
        group.PreSpreadShortDelta = group.ShortDelta;
        group.Side = share > 0.0 ? "L" : "S";
        return;
    }
    ExpiryGroupDelta& group = found->second;
    group.NetDelta += share;
    group.LongDelta = group.NetDelta > 0.0 ? group.NetDelta : 0.0;
    group.ShortDelta = group.NetDelta <= 0.0 ? -group.NetDelta : 0.0;
    group.Side = group.NetDelta > 0.0 ? "L" : "S";
    group.PreSpreadLongDelta = group.LongDelta;
    group.PreSpreadShortDelta = group.ShortDelta;
}

void CombinedContract::CalculateScanningRisk(const ReferenceData& reference, bool capWfpr)
{
    // The cap of the weighted futures price risk: the smallest scanning range of the contracts in
    // money. A contract whose product is zero sets no cap, whatever its place in the key order.
    MaxWFPR = 0.0;
    for (const auto& contractEntry : Contracts) {
        const Contract& contract = contractEntry.second;
        const double range = (contract.InitialMarginRate * contract.DeltaDivisor) * contract.TickValue;
        if (range != 0.0 && (MaxWFPR == 0.0 || range < MaxWFPR)) {
            MaxWFPR = range;
        }
    }

    // The margin currency, when known, is looked up once for the combined contract and its tiers.
    int32_t marginExponent = 0;
    const int32_t* const knownExponent =
        reference.FindCurrencyExponent(MarginCurrency, marginExponent) ? &marginExponent : nullptr;
    LossValues.Consolidate(reference, MarginCurrency, knownExponent);

    // The vega of the scenario pair of the largest loss.
    const Common::Scenarios& scenarios = Single<Common::Scenarios>::Instance();
    const int32_t largest = LossValues.m_largestLossIndex;
    uint64_t paired = 0;
    CombinedContractVega = 0.0;
    if (largest >= 0) {
        paired = scenarios.PairedIndex(largest);
        CombinedContractVega = PairVega(LossValues, static_cast<uint64_t>(largest), paired);
    }

    double vegaSum = 0.0;
    for (auto& tierEntry : IntercontractTiers) {
        IntercontractTier& tier = tierEntry.second;
        tier.LossValues.Consolidate(reference, MarginCurrency, knownExponent);
        const double scanningRisk = tier.LossValues.m_largestLoss;

        double timeRisk = (tier.LossValues.Get(1) + tier.LossValues.Get(0)) * 0.5;
        RoundTo(timeRisk, 0);
        tier.TimeRisk = timeRisk;
        tier.PairedLine = tier.LossValues.Get(scenarios.PairedIndex(tier.LossValues.m_largestLossIndex));
        tier.FuturesPriceRisk = (tier.PairedLine + scanningRisk) * 0.5 - tier.TimeRisk;
        if (tier.FuturesPriceRisk < 0.0) {
            tier.FuturesPriceRisk = 0.0;
        }
        tier.VolatilityRisk = (scanningRisk - tier.FuturesPriceRisk) - tier.TimeRisk;

        tier.PreNettedVega = 0.0;
        tier.TierVega = 0.0;
        tier.TierRemainingVega = 0.0;
        if (largest >= 0) {
            tier.PreNettedVega = PairVega(tier.LossValues, static_cast<uint64_t>(largest), paired);
            if (Sign(tier.PreNettedVega) == Sign(CombinedContractVega)) {
                vegaSum += tier.PreNettedVega;
            }
        }

        tier.WeightedFuturesPriceRisk = 0.0;
        tier.UnroundedWeightedFuturesPriceRisk = 0.0;
        if (tier.WfprDelta > -1e-8 && tier.WfprDelta < 1e-8) {
            tier.WfprDelta = 0.0;
        }
        tier.UncappedWFPR = 0.0;
        tier.UncappedUnroundedWFPR = 0.0;
        if (tier.WfprDelta != 0.0) {
            const double weighted = tier.FuturesPriceRisk / std::fabs(tier.WfprDelta);
            tier.UnroundedWeightedFuturesPriceRisk = weighted;
            double rounded = weighted;
            RoundTo(rounded, 0);
            tier.WeightedFuturesPriceRisk = rounded;
            if (capWfpr && !Synthetic) {
                double cap = MaxWFPR;
                RoundTo(cap, 0);
                if (tier.WeightedFuturesPriceRisk > cap) {
                    tier.UncappedWFPR = tier.WeightedFuturesPriceRisk;
                    tier.WeightedFuturesPriceRisk = cap;
                }
                if (tier.UnroundedWeightedFuturesPriceRisk > MaxWFPR) {
                    tier.UncappedUnroundedWFPR = tier.UnroundedWeightedFuturesPriceRisk;
                    tier.UnroundedWeightedFuturesPriceRisk = MaxWFPR;
                }
            }
        }
    }

    // The combined contract's vega is shared among the tiers whose own vega has its sign; every
    // such term has that sign, so their sum is not 0.
    if (CombinedContractVega != 0.0) {
        for (auto& tierEntry : IntercontractTiers) {
            IntercontractTier& tier = tierEntry.second;
            if (Sign(tier.PreNettedVega) == Sign(CombinedContractVega)) {
                double vega = (tier.PreNettedVega * CombinedContractVega) / vegaSum;
                RoundTo(vega, 0);
                tier.TierVega = vega;
                tier.TierRemainingVega = vega;
            } else {
                tier.TierVega = 0.0;
                tier.TierRemainingVega = 0.0;
            }
        }
    }
}

} // namespace Tolvarin::Calc
