#include "model/tiers.h"

#include <utility>

namespace Tolvarin::Calc {

IntercontractTier::IntercontractTier(uint64_t tier, uint64_t startMonthTier, uint64_t endMonthTier,
                                     std::string startExpiry, std::string endExpiry)
    : Tier(tier),
      StartMonthTier(startMonthTier),
      EndMonthTier(endMonthTier),
      StartExpiry(std::move(startExpiry)),
      EndExpiry(std::move(endExpiry))
{
}

} // namespace Tolvarin::Calc
