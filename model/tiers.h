#ifndef TOLVARIN_MODEL_TIERS_H
#define TOLVARIN_MODEL_TIERS_H

#include <cstdint>
#include <string>
#include <vector>

#include "model/lossValues.h"

namespace Tolvarin::Calc {

// The tier, spread and prompt date structures that a combined contract holds, with the figures of
// the margin run of the current account.

// An intermonth (month) tier: a range of expiries whose deltas are spread against other tiers.
struct MonthTier {
    uint64_t Tier = 0;
    // First and last expiry of the tier, YYYYMMDD.
    std::string StartExpiry;
    std::string EndExpiry;
    // Deltas not yet spread; the short delta is held as a positive number.
    double LongDelta = 0.0;
    double ShortDelta = 0.0;
    // Deltas before intermonth spreads.
    double PreSpreadLongDelta = 0.0;
    double PreSpreadShortDelta = 0.0;
    // The intercontract tier the tier belongs to; 0 for none.
    uint64_t IntercontractTier = 0;
    // Volatility shifts of the tier (generator data; 0 from the margin engine).
    double VolShiftUp = 0.0;
    double VolShiftDown = 0.0;

    // Whether the expiry group's name lies within the tier's expiries; a group without a name
    // counts as the earliest date.
    bool Covers(const std::string& expiryGroup) const;
};

// The deltas of one expiry group in the current margin run.
struct ExpiryGroupDelta {
    std::string ExpiryGroup;
    // The month tier the group was assigned to; 0 until then or when no month tier contains it.
    uint64_t Tier = 0;
    // Deltas after all expiry shares, before any spread (the short one positive).
    double PreSpreadLongDelta = 0.0;
    double PreSpreadShortDelta = 0.0;
    // Deltas still open to strategy spreads and to the month tier (the short one positive).
    double LongDelta = 0.0;
    double ShortDelta = 0.0;
    // Signed net delta not yet spread (positive = long).
    double NetDelta = 0.0;
    // Delta consumed by strategy and intermonth spreads.
    double UsedDelta = 0.0;
    // "L" when NetDelta was above 0 when last set, else "S".
    std::string Side;
};

// An intercontract tier: a range of month tiers whose netted deltas the margin engine's
// intercontract spreads take up, with its own loss values and scanning risk split.
class IntercontractTier {
public:
    // A tier with every figure 0 and one zero loss per scenario (error 10 when no scenarios are loaded).
    IntercontractTier(uint64_t tier, uint64_t startMonthTier, uint64_t endMonthTier, std::string startExpiry,
                      std::string endExpiry);

    // The tier's scanning risk: the largest loss of its loss values (0 when none is positive).
    double ScanningRisk() const { return LossValues.m_largestLoss; }

    // Whether the expiry group's name lies within the tier's expiries, as for a month tier.
    bool Covers(const std::string& expiryGroup) const;

    uint64_t Tier = 0;
    uint64_t StartMonthTier = 0;
    uint64_t EndMonthTier = 0;
    // Losses of the series whose expiry's first expiry group falls into the tier.
    Calc::LossValues LossValues;
    std::string StartExpiry;
    std::string EndExpiry;
    // Sum of the deltas of the tier's series; the divisor of the weighted futures price risk.
    double WfprDelta = 0.0;
    // Netted deltas of the linked month tiers, open to intercontract spreads (the short one positive).
    double LongDelta = 0.0;
    double ShortDelta = 0.0;
    // LongDelta - ShortDelta once the month tiers are netted in; WfprDelta before that.
    double NetDelta = 0.0;
    // The scanning risk split.
    double TimeRisk = 0.0;
    double PairedLine = 0.0;
    double VolatilityRisk = 0.0;
    double FuturesPriceRisk = 0.0;
    double PreNettedVega = 0.0;
    double TierVega = 0.0;
    // Consumed by the margin engine's vega spreads.
    double TierRemainingVega = 0.0;
    // Rounded and, when asked, capped; unrounded, capped when asked; both before the cap (0 when
    // no cap applied).
    double WeightedFuturesPriceRisk = 0.0;
    double UnroundedWeightedFuturesPriceRisk = 0.0;
    double UncappedWFPR = 0.0;
    double UncappedUnroundedWFPR = 0.0;
    // Filled by the margin engine's intercontract spreads.
    double IntercontractCredit = 0.0;
    double TotalScanningRisk = 0.0;
    double PortfolioRisk = 0.0;
    double Apportionment = 0.0;
};

// One leg of a strategy spread: an expiry group with its delta ratio and market side ("A" or "B").
struct StrategySpreadLeg {
    std::string ExpiryGroup;
    int32_t DeltaRatio = 0;
    std::string MarketSide;
};

// A strategy spread between expiry groups, with the spreads formed in the run (may be fractional).
struct StrategySpread {
    double ChargeRate = 0.0;
    double NumberOfSpreads = 0.0;
    double SpreadCharge = 0.0;
    std::vector<StrategySpreadLeg> Legs;
};

// One leg of a tier spread: a month tier number with its delta ratio and market side.
struct TierSpreadLeg {
    uint64_t Tier = 0;
    int32_t DeltaRatio = 0;
    std::string MarketSide;
};

// An intermonth spread between month tiers, with the spreads formed in the run.
struct TierSpread {
    double ChargeRate = 0.0;
    double NumberOfSpreads = 0.0;
    double SpreadCharge = 0.0;
    std::vector<TierSpreadLeg> Legs;
};

// The prompt date charge rates of an expiry group and the charges of the run.
struct PromptDate {
    std::string ExpiryGroup;
    // The record's SpreadCharge and OutrightCharge: charges per unit of used and of net delta.
    int32_t SpreadRate = 0;
    int32_t OutrightRate = 0;
    // "B", "L" or "S".
    std::string DeltaSign;
    double SpreadCharge = 0.0;
    double OutrightCharge = 0.0;
};

// The customer margin ratios of one regulatory regime, by customer type.
struct CustomerMarginRatios {
    double MemberMarginRatio = 0.0;
    double HedgerMarginRatio = 0.0;
    double SpeculatorMarginRatio = 0.0;
    double OtherMarginRatio = 0.0;
};

} // namespace Tolvarin::Calc

#endif
