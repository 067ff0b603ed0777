#include "model/tiers.h"

#include <utility>

namespace Tolvarin::Calc {

namespace {

// An expiry group without a name is matched against tier expiries as the earliest date.
const std::string kUnnamedGroup = "00000000";

bool WithinExpiries(const std::string& expiryGroup, const std::string& startExpiry, const std::string& endExpiry)
{
    const std::string& name = expiryGroup.empty() ? kUnnamedGroup : expiryGroup;
    return startExpiry <= name && name <= endExpiry;
}

} // namespace

bool MonthTier::Covers(const std::string& expiryGroup) const
{
    return WithinExpiries(expiryGroup, StartExpiry, EndExpiry);
}

void MonthTier::RestoreFigures(const MonthTier& kept)
{
    LongDelta = kept.LongDelta;
    ShortDelta = kept.ShortDelta;
    PreSpreadLongDelta = kept.PreSpreadLongDelta;
    PreSpreadShortDelta = kept.PreSpreadShortDelta;
}

IntercontractTier::IntercontractTier(uint64_t tier, uint64_t startMonthTier, uint64_t endMonthTier,
                                     std::string startExpiry, std::string endExpiry)
    : Tier(tier),
      StartMonthTier(startMonthTier),
      EndMonthTier(endMonthTier),
      StartExpiry(std::move(startExpiry)),
      EndExpiry(std::move(endExpiry))
{
}

bool IntercontractTier::Covers(const std::string& expiryGroup) const
{
    return WithinExpiries(expiryGroup, StartExpiry, EndExpiry);
}

void IntercontractTier::RestoreFigures(const IntercontractTier& kept)
{
    LossValues = kept.LossValues;
    WfprDelta = kept.WfprDelta;
    LongDelta = kept.LongDelta;
    ShortDelta = kept.ShortDelta;
    NetDelta = kept.NetDelta;
    TimeRisk = kept.TimeRisk;
    PairedLine = kept.PairedLine;
    VolatilityRisk = kept.VolatilityRisk;
    FuturesPriceRisk = kept.FuturesPriceRisk;
    PreNettedVega = kept.PreNettedVega;
    TierVega = kept.TierVega;
    TierRemainingVega = kept.TierRemainingVega;
    WeightedFuturesPriceRisk = kept.WeightedFuturesPriceRisk;
    UnroundedWeightedFuturesPriceRisk = kept.UnroundedWeightedFuturesPriceRisk;
    UncappedWFPR = kept.UncappedWFPR;
    UncappedUnroundedWFPR = kept.UncappedUnroundedWFPR;
    IntercontractCredit = kept.IntercontractCredit;
    TotalScanningRisk = kept.TotalScanningRisk;
    PortfolioRisk = kept.PortfolioRisk;
    Apportionment = kept.Apportionment;
}

} // namespace Tolvarin::Calc
