/*
 * Builds expiries in two forms and finds their series by key. Both constructors take the length of
 * the loss row from the shared scenario set, so the scenarios must be loaded before either runs.
 * The look-ups never insert: a key without a series ends in an error that names it.
 */
#include "model/expiry.h"

#include "common/errorException.h"
#include "common/helpers.h"
#include "common/message.h"
#include "common/scenarios.h"
#include "common/single.h"

namespace Tolvarin::Calc {

namespace {

std::vector<double> ZeroLossPerScenario()
{
    return std::vector<double>(Common::Single<Common::Scenarios>::Instance().Count(true), 0.0);
}

} // namespace

Expiry::Expiry(std::string expiryDate, double discountFactor, double volShiftUp, double volShiftDown,
               uint64_t numberOfGroups, std::vector<std::string> groupNames)
    : ExpiryDate(std::move(expiryDate)),
      DiscountFactor(discountFactor),
      VolShiftUp(volShiftUp),
      VolShiftDown(volShiftDown),
      NumberOfGroups(numberOfGroups),
      GroupNames(std::move(groupNames)),
      Losses(ZeroLossPerScenario())
{
}

Expiry::Expiry(std::string expiryDate, double discountFactor, std::string futuresContractCode,
               std::string futuresExpiry, std::string actualExpiryDate)
    : ExpiryDate(std::move(expiryDate)),
      DiscountFactor(discountFactor),
      NumberOfGroups(1),
      Losses(ZeroLossPerScenario()),
      FuturesContractCode(std::move(futuresContractCode)),
      FuturesExpiry(std::move(futuresExpiry)),
      ActualExpiryDate(std::move(actualExpiryDate))
{
    // Tests the member, not the parameter, whose text the initialiser list has already moved out.
    // The list of names therefore gets exactly one entry, matching the NumberOfGroups of 1 set
    // above.
    GroupNames.push_back(FuturesExpiry.empty() ? ExpiryDate : FuturesExpiry);
}

const Series& Expiry::GetSeries(const SeriesKey& key) const
{
    auto found = SeriesMap.find(key);
    if (found == SeriesMap.end()) {
        // For strike 4500 and contract type C the message ends in "4500 / C".
        ZEQ_THROW(Common::Message(10).Arg("Series not present in expiry: " + Common::ToString(key.StrikePrice) +
                                          " / " + key.ContractType));
    }
    return found->second;
}

Series& Expiry::GetSeries(const SeriesKey& key)
{
    return const_cast<Series&>(std::as_const(*this).GetSeries(key));
}

} // namespace Tolvarin::Calc
