#include "model/intercontractSpread.h"

#include <algorithm>

namespace Tolvarin::Calc {

namespace {

// The contract group under which the spreads of the exchange "Q" without a group of their own are
// kept.
const char* const DefaultQContractGroup = "ZEQ";

} // namespace

bool FileIntercontractSpread(IntercontractSpreadMap& spreads, const ICSpreadsRecordData& record,
                             const std::string& exchangeCode)
{
    IntercontractSpread spread;
    // A record whose lists are shorter than its count gives only the legs it describes in full.
    const size_t legs = static_cast<size_t>(std::min<uint64_t>(
        record.NumberOfLegs,
        std::min({record.ExchangeCode.size(), record.CombinedContract.size(), record.TierNumber.size(),
                  record.SpreadSide.size(), record.DeltaSpreadRatio.size()})));
    spread.Legs.reserve(legs);
    for (size_t i = 0; i < legs; ++i) {
        IntercontractSpreadLeg leg;
        leg.ExchangeCode = record.ExchangeCode[i];
        leg.CombinedContract = record.CombinedContract[i];
        leg.TierNumber = record.TierNumber[i];
        leg.SpreadSide = record.SpreadSide[i];
        leg.DeltaSpreadRatio = record.DeltaSpreadRatio[i];
        spread.Legs.push_back(leg);
    }
    spread.ContractGroup = record.ContractGroup;
    if (spread.ContractGroup.empty() && exchangeCode == "Q") {
        spread.ContractGroup = DefaultQContractGroup;
    }
    spread.Priority = record.Priority;
    spread.Method = record.Method;
    spread.CreditRate = record.CreditRate;
    spread.OffsetRate = record.OffsetRate;

    const int32_t priority = spread.Priority;
    std::map<int32_t, IntercontractSpread>& group = spreads[spread.ContractGroup];
    return !group.emplace(priority, std::move(spread)).second;
}

} // namespace Tolvarin::Calc
