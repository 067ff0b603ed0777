/*
 * Tests whether an expiry group falls into a month or intercontract tier, both through one shared
 * range check.
 */
#include "model/tiers.h"

#include <utility>

namespace Tolvarin::Calc {

namespace {

// An expiry group without a name is matched against tier expiries as the earliest date.
const std::string kUnnamedGroup = "00000000";

// Text order equals date order only for full YYYYMMDD names; both ends count. For 20250301 to
// 20250331, "20250331" is inside, but "202503" sorts before the start.
bool WithinExpiries(const std::string& expiryGroup, const std::string& startExpiry, const std::string& endExpiry)
{
    // An empty name would sort below even a tier starting at "00000000".
    const std::string& name = expiryGroup.empty() ? kUnnamedGroup : expiryGroup;
    return startExpiry <= name && name <= endExpiry;
}

} // namespace

bool MonthTier::Covers(const std::string& expiryGroup) const
{
    return WithinExpiries(expiryGroup, StartExpiry, EndExpiry);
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

} // namespace Tolvarin::Calc
