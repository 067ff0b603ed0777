// Margin steps 3 to 7 of a combined contract: strategy spreads between expiry groups, the groups'
// remaining deltas into month tiers, intermonth spreads between month tiers, prompt date charges,
// and the netted month tiers into the intercontract tiers; and the customer margin ratio.
//
// Charges are rounded to the margin currency's decimals as they are formed; spread counts are not
// rounded and may be fractional.
#include <cmath>
#include <string>

#include "common/helpers.h"
#include "common/logger.h"
#include "common/message.h"
#include "model/combinedContract.h"
#include "model/currencyScale.h"

namespace Tolvarin::Calc {

using Common::Message;

namespace {

// Rounds charges to the margin currency's decimals, as RoundTo does.
class ChargeRounding {
public:
    explicit ChargeRounding(int32_t currencyExponent) : m_scale(CurrencyScale(currencyExponent)) {}

    double operator()(double charge) const
    {
        Common::RoundToScale(charge, m_scale);
        return charge;
    }

private:
    double m_scale;
};

// The number of spreads that legs can form on a side: the smallest quotient of what each leg can
// give (the long delta of a leg on the side, the short delta of any other) by its delta ratio.
// None when a leg has nothing to give or no holder. A negative smallest quotient (from a negative
// delta ratio) forms no spread either: it would charge a negative amount and lower the margin.
template <typename Legs, typename FindHolder>
double SmallestQuotient(const Legs& legs, const std::string& side, FindHolder findHolder)
{
    double spreads = 0.0;
    for (const auto& leg : legs) {
        const auto* holder = findHolder(leg);
        if (holder == nullptr) {
            return 0.0;
        }
        const double available = leg.MarketSide == side ? holder->LongDelta : holder->ShortDelta;
        const double quotient = available / leg.DeltaRatio;
        if (quotient == 0.0) {
            return 0.0;
        }
        if (spreads == 0.0 || quotient < spreads) {
            spreads = quotient;
        }
    }
    return spreads > 0.0 ? spreads : 0.0;
}

} // namespace

void CombinedContract::CalculateStrategySpreads()
{
    if (StrategySpreadMethod != 10) {
        return;
    }
    const ChargeRounding roundCharge(CurrencyExponent);
    for (auto& entry : StrategySpreads) {
        StrategySpread& spread = entry.second;
        spread.NumberOfSpreads += FormStrategySpread(spread.Legs, "A");
        spread.NumberOfSpreads += FormStrategySpread(spread.Legs, "B");
        spread.SpreadCharge = roundCharge(spread.ChargeRate * spread.NumberOfSpreads);
        StrategySpreadCharge += spread.SpreadCharge;
    }
}

double CombinedContract::FormStrategySpread(const std::vector<StrategySpreadLeg>& legs, const std::string& side)
{
    const double spreads = SmallestQuotient(legs, side, [this](const StrategySpreadLeg& leg) -> const ExpiryGroupDelta* {
        const auto found = ExpiryDeltas.find(leg.ExpiryGroup);
        return found == ExpiryDeltas.end() ? nullptr : &found->second;
    });
    if (spreads == 0.0) {
        return 0.0;
    }
    for (const StrategySpreadLeg& leg : legs) {
        ExpiryGroupDelta& group = ExpiryDeltas.find(leg.ExpiryGroup)->second;
        const double taken = leg.DeltaRatio * spreads;
        if (leg.MarketSide == side) {
            group.LongDelta -= taken;
            group.NetDelta -= taken;
        } else {
            group.ShortDelta -= taken;
            group.NetDelta += taken;
        }
        group.UsedDelta += taken;
    }
    return spreads;
}

void CombinedContract::AssignExpiryGroupsToTiers()
{
    for (auto& groupEntry : ExpiryDeltas) {
        ExpiryGroupDelta& group = groupEntry.second;
        for (auto& tierEntry : IntermonthTiers) {
            MonthTier& tier = tierEntry.second;
            if (!tier.Covers(group.ExpiryGroup)) {
                continue;
            }
            group.Tier = tier.Tier;
            tier.LongDelta += group.LongDelta;
            tier.ShortDelta += group.ShortDelta;
            tier.PreSpreadLongDelta = tier.LongDelta;
            tier.PreSpreadShortDelta = tier.ShortDelta;
            break;
        }
    }
}

void CombinedContract::CalculateIntermonthSpreads()
{
    if (IntermonthSpreadMethod != 10) {
        return;
    }
    const ChargeRounding roundCharge(CurrencyExponent);
    for (auto& entry : IntermonthSpreads) {
        TierSpread& spread = entry.second;
        spread.NumberOfSpreads += FormTierSpread(spread.Legs, "A");
        spread.NumberOfSpreads += FormTierSpread(spread.Legs, "B");
        spread.SpreadCharge = roundCharge(spread.NumberOfSpreads * spread.ChargeRate);
        IntermonthSpreadCharge += spread.SpreadCharge;
    }
}

double CombinedContract::FormTierSpread(const std::vector<TierSpreadLeg>& legs, const std::string& side)
{
    const double spreads = SmallestQuotient(legs, side, [this](const TierSpreadLeg& leg) -> const MonthTier* {
        const auto found = IntermonthTiers.find(leg.Tier);
        return found == IntermonthTiers.end() ? nullptr : &found->second;
    });
    if (spreads == 0.0) {
        return 0.0;
    }
    for (const TierSpreadLeg& leg : legs) {
        MonthTier& tier = IntermonthTiers.find(leg.Tier)->second;
        const double taken = leg.DeltaRatio * spreads;
        if (leg.MarketSide == side) {
            tier.LongDelta -= taken;
            ApplyTierSpreadToGroups(tier, taken, +1);
        } else {
            tier.ShortDelta -= taken;
            ApplyTierSpreadToGroups(tier, taken, -1);
        }
    }
    return spreads;
}

void CombinedContract::ApplyTierSpreadToGroups(const MonthTier& tier, double amount, int32_t direction)
{
    // The groups are matched by name against the tier's expiries, not by their assigned tier; what
    // no group can take is dropped.
    for (auto& entry : ExpiryDeltas) {
        if (amount == 0.0) {
            break;
        }
        ExpiryGroupDelta& group = entry.second;
        if (!tier.Covers(group.ExpiryGroup)) {
            continue;
        }
        const double directed = direction * amount;
        if (!((group.NetDelta > 0.0 && directed > 0.0) || (group.NetDelta < 0.0 && directed < 0.0))) {
            continue;
        }
        const double net = std::fabs(group.NetDelta);
        const double taken = net < amount ? net : amount;
        amount -= taken;
        group.UsedDelta += taken;
        if (group.NetDelta > 0.0) {
            group.NetDelta -= taken;
        } else {
            group.NetDelta += taken;
        }
    }
}

void CombinedContract::CalculatePromptDateCharges()
{
    if (PromptDateMethod != 10) {
        return;
    }
    const ChargeRounding roundCharge(CurrencyExponent);
    for (auto& entry : PromptDates) {
        PromptDate& prompt = entry.second;
        const auto found = ExpiryDeltas.find(prompt.ExpiryGroup);
        if (found == ExpiryDeltas.end()) {
            continue;
        }
        const ExpiryGroupDelta& group = found->second;
        if (prompt.DeltaSign != "B" && prompt.DeltaSign != group.Side) {
            continue;
        }
        prompt.SpreadCharge = roundCharge(std::fabs(group.UsedDelta) * prompt.SpreadRate);
        prompt.OutrightCharge = roundCharge(std::fabs(group.NetDelta) * prompt.OutrightRate);
        PromptDateCharge += (prompt.SpreadCharge + prompt.OutrightCharge);
    }
}

void CombinedContract::NetTiersIntoIntercontractTiers()
{
    for (auto& entry : IntermonthTiers) {
        MonthTier& tier = entry.second;
        if (tier.IntercontractTier == 0) {
            continue;
        }
        // A flat tier, exactly as a nearly flat one, leaves nothing for intercontract spreads.
        const double net = tier.LongDelta - tier.ShortDelta;
        tier.LongDelta = net > 0.0 ? net : 0.0;
        tier.ShortDelta = net < 0.0 ? -net : 0.0;

        const auto found = IntercontractTiers.find(tier.IntercontractTier);
        if (found == IntercontractTiers.end()) {
            continue;
        }
        IntercontractTier& target = found->second;
        target.LongDelta += tier.LongDelta;
        target.ShortDelta += tier.ShortDelta;
        target.NetDelta = target.LongDelta - target.ShortDelta;
    }
}

double CombinedContract::GetCustomerRatio(const std::string& regime, const std::string& customerType) const
{
    if (regime.empty()) {
        return 1.0;
    }
    const auto found = CustomerRatios.find(regime);
    if (found != CustomerRatios.end()) {
        const CustomerMarginRatios& ratios = found->second;
        if (customerType == "M") {
            return ratios.MemberMarginRatio;
        }
        if (customerType == "H") {
            return ratios.HedgerMarginRatio;
        }
        if (customerType == "S") {
            return ratios.SpeculatorMarginRatio;
        }
        if (customerType == "O") {
            return ratios.OtherMarginRatio;
        }
    }
    Common::LogWarning(Message(7).Arg(regime).Arg(customerType));
    return 1.0;
}

} // namespace Tolvarin::Calc
