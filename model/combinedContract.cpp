/*
 * Fills a combined contract ahead of its margin steps: contracts are stored by key, and record
 * data is turned into tiers, spreads, prompt dates and ratios held in ordered maps. Later data for
 * the same key replaces the earlier entry, except for contracts, where the first one stays. Month
 * tiers have to be set before intercontract tiers, which copy their expiries out of them. The
 * spread steps walk these maps in key order and use up deltas as they go, so a spread's priority
 * decides which one is served first.
 */
#include "model/combinedContract.h"

#include <utility>

#include "common/errorException.h"
#include "common/helpers.h"
#include "common/logger.h"
#include "common/message.h"

namespace Tolvarin::Calc {

using Common::Message;

CombinedContract::CombinedContract() = default;

CombinedContract::CombinedContract(std::string combinedCode, std::string description, std::string contractGroup,
                                   std::string initialMarginGroup, std::string marginCurrency,
                                   double extremePriceShift, double lossCovered, int32_t shortOptionMinimum,
                                   int32_t strategySpreadMethod, int32_t intermonthSpreadMethod,
                                   int32_t promptDateMethod, std::string endOfRiskPeriod)
    : CombinedCode(std::move(combinedCode)),
      Description(std::move(description)),
      ContractGroup(std::move(contractGroup)),
      InitialMarginGroup(std::move(initialMarginGroup)),
      MarginCurrency(std::move(marginCurrency)),
      ExtremePriceShift(extremePriceShift),
      LossCovered(lossCovered),
      ShortOptionMinimum(shortOptionMinimum),
      StrategySpreadMethod(strategySpreadMethod),
      IntermonthSpreadMethod(intermonthSpreadMethod),
      PromptDateMethod(promptDateMethod),
      EndOfRiskPeriod(std::move(endOfRiskPeriod))
{
}

CombinedContract::CombinedContract(std::string combinedCode, std::string contractGroup, std::string marginCurrency)
    : CombinedCode(std::move(combinedCode)),
      ContractGroup(std::move(contractGroup)),
      MarginCurrency(std::move(marginCurrency)),
      Synthetic(true)
{
    // No month tier exists yet, so the count is 0 and tier 1 is stored as running from month tier
    // 1 to 0, with "00000000" and "99999999" as its expiries.
    AddDefaultIntercontractTier();
}

void CombinedContract::AddContract(const ContractKey& key, const Contract& contract)
{
    StoreContract(key, contract);
}

void CombinedContract::AddContract(const ContractKey& key, Contract&& contract)
{
    StoreContract(key, std::move(contract));
}

// The node must hold an element, because its key is read before anything else.
CombinedContract::ContractNode CombinedContract::AddContract(ContractNode node)
{
    const ContractKey& key = node.key();
    // Done ahead of the insert, while the node still owns the key, and whether or not the insert
    // then succeeds.
    NameIntermonthReference(key);
    auto stored = Contracts.insert(std::move(node));
    // After a successful insert this node is empty; after a refused one it still owns the
    // contract. A node handle cannot be copied, hence the move.
    return std::move(stored.node);
}

template <typename ContractT>
void CombinedContract::StoreContract(const ContractKey& key, ContractT&& contract)
{
    // When the key is present, try_emplace leaves its argument untouched, so a contract passed as
    // an rvalue is not moved from.
    Contracts.try_emplace(key, std::forward<ContractT>(contract));
    NameIntermonthReference(key);
}

// Each field is filled on its own, so a product that set only the commodity keeps it and takes "Q"
// and the key's generic type for the rest. A field once filled is not changed by later contracts.
void CombinedContract::NameIntermonthReference(const ContractKey& key)
{
    // The first contract added names the intermonth reference that the product left empty.
    if (IntermonthExchangeCode.empty()) {
        IntermonthExchangeCode = "Q";
    }
    if (IntermonthPhysicalCommodity.empty()) {
        IntermonthPhysicalCommodity = key.first;
    }
    if (IntermonthContractType.empty()) {
        IntermonthContractType = key.second;
    }
}

const Contract& CombinedContract::GetContract(const ContractKey& key) const
{
    auto found = Contracts.find(key);
    if (found == Contracts.end()) {
        ZEQ_THROW(Message(10).Arg("Contract not present in combined contract: " + key.first + " / " + key.second));
    }
    return found->second;
}

Contract& CombinedContract::GetContract(const ContractKey& key)
{
    // The as_const selects the const overload; without it this method would call itself without
    // end. Casting const away is allowed because this object is not const here.
    return const_cast<Contract&>(std::as_const(*this).GetContract(key));
}

std::string CombinedContract::FindGenericType(const std::string& contractCode, const std::string& expiryDate) const
{
    for (const auto& [key, contract] : Contracts) {
        // The code is compared with the contract's own ContractCode rather than the key's first
        // part, so the whole map is walked instead of a key range.
        if (Contract::IsOptionType(key.second) || contract.ContractCode != contractCode) {
            continue;
        }
        if (contract.HasExpiry(expiryDate)) {
            return key.second;
        }
    }
    return std::string();
}

void CombinedContract::SetMonthTiers(const MonthTiersRecordData& data)
{
    // Appended on every call, even when the tiers below replace earlier ones of the same number.
    MonthTiersRecords.push_back(data);
    for (uint64_t n = 1; n <= data.NumberOfTiers; ++n) {
        MonthTier tier;
        tier.Tier = RecordEntry(data.Tier, n, "Tier");
        tier.StartExpiry = data.GetStartExpiry(n);
        tier.EndExpiry = data.GetEndExpiry(n);
        // The shift lists may be shorter than the count.
        tier.VolShiftUp = data.VolShiftUp.size() >= n ? data.VolShiftUp[n - 1] : 0.0;
        // With two shifts for three tiers, n = 3 gets 0.0, which TierVolShift treats as no shift.
        tier.VolShiftDown = data.VolShiftDown.size() >= n ? data.VolShiftDown[n - 1] : 0.0;
        // A replaced tier also loses the link that AddDefaultIntercontractTier gave it.
        IntermonthTiers.insert_or_assign(tier.Tier, std::move(tier));
    }
}

namespace {

// The shift of the first month tier containing the expiry whose shift is not 0: a containing tier
// without a shift is passed over, so that a later containing tier can answer.
double TierVolShift(const ModelMap<uint64_t, MonthTier>& tiers, const std::string& expiry,
                    double MonthTier::*shift, double fallback)
{
    // Expiries are compared as text with both bounds included, so they need one common format. If
    // tier 1 runs from "202501" to "202503" with shift 0 and tier 2 from "202503" to "202506" with
    // 0.05, expiry "202503" gives 0.05.
    for (const auto& [number, tier] : tiers) {
        if (tier.StartExpiry <= expiry && expiry <= tier.EndExpiry && tier.*shift != 0.0) {
            return tier.*shift;
        }
    }
    return fallback;
}

} // namespace

double CombinedContract::GetTierVolShiftUp(const std::string& expiry) const
{
    // The member pointer picks the field, so the up and down shifts share one search and differ
    // only in field and default.
    return TierVolShift(IntermonthTiers, expiry, &MonthTier::VolShiftUp, DefaultVolatilityShiftUp);
}

double CombinedContract::GetTierVolShiftDown(const std::string& expiry) const
{
    return TierVolShift(IntermonthTiers, expiry, &MonthTier::VolShiftDown, DefaultVolatilityShiftDown);
}

void CombinedContract::AddTierSpread(const TierSpreadsRecordData& data)
{
    TierSpread spread;
    spread.ChargeRate = data.ChargeRate;
    for (uint64_t n = 1; n <= data.NumberOfLegs; ++n) {
        spread.Legs.push_back(
            TierSpreadLeg{RecordEntry(data.Tier, n, "Tier"), RecordEntry(data.DeltaRatio, n, "DeltaRatio"),
                          data.GetMarketSide(n)});
    }
    // A spread without legs is stored too, but SmallestQuotient then finds 0 and no spread is
    // formed.
    IntermonthSpreads.insert_or_assign(data.Priority, std::move(spread));
}

void CombinedContract::SetPromptDates(const PromptDatesRecordData& data)
{
    for (uint64_t n = 1; n <= data.NumberOfExpiryGroups; ++n) {
        PromptDate date;
        date.ExpiryGroup = data.GetExpiryGroup(n);
        date.SpreadRate = RecordEntry(data.SpreadCharge, n, "SpreadCharge");
        date.OutrightRate = RecordEntry(data.OutrightCharge, n, "OutrightCharge");
        date.DeltaSign = data.GetDeltaSign(n);
        // A group named twice keeps its last entry; groups absent from the data keep what they
        // had.
        PromptDates.insert_or_assign(date.ExpiryGroup, std::move(date));
    }
}

// The expiries are copied, so month tiers changed afterwards do not reach the intercontract tiers.
// The month tiers' own IntercontractTier link is not touched here, and netting skips month tiers
// whose link is 0.
void CombinedContract::SetIntercontractTiers(const ICTiersRecordData& data)
{
    for (uint64_t n = 1; n <= data.NumberOfTiers; ++n) {
        const uint64_t number = RecordEntry(data.ICTier, n, "ICTier");
        const uint64_t startTier = RecordEntry(data.StartMonthTier, n, "StartMonthTier");
        const uint64_t endTier = RecordEntry(data.EndMonthTier, n, "EndMonthTier");
        // Looked up without inserting: a missing month tier must not appear among the month tiers.
        const auto start = IntermonthTiers.find(startTier);
        const auto end = IntermonthTiers.find(endTier);
        if (start == IntermonthTiers.end() || end == IntermonthTiers.end()) {
            Common::LogWarning(Message(3).Arg(0).Arg("Combined Contract " + CombinedCode + ", Intercontract Tier " +
                                                     Common::ToString(number) + " is invalid"));
        }
        // An intercontract tier over month tiers 1 to 3 starts with tier 1's StartExpiry and ends
        // with tier 3's EndExpiry. If just one of them is missing, the other expiry is still
        // filled.
        IntercontractTier tier(number, startTier, endTier,
                               start != IntermonthTiers.end() ? start->second.StartExpiry : std::string(),
                               end != IntermonthTiers.end() ? end->second.EndExpiry : std::string());
        IntercontractTiers.insert_or_assign(number, std::move(tier));
    }
}

void CombinedContract::AddDefaultIntercontractTier()
{
    // The number of month tiers serves as the number of the last one.
    const uint64_t last = IntermonthTiers.size();
    const auto first = IntermonthTiers.find(1);
    const auto end = IntermonthTiers.find(last);
    // As text, the two fallbacks enclose every eight-digit date. With a single month tier, both
    // lookups find the same entry, which gives both expiries.
    IntercontractTier tier(1, 1, last, first != IntermonthTiers.end() ? first->second.StartExpiry : "00000000",
                           end != IntermonthTiers.end() ? end->second.EndExpiry : "99999999");
    IntercontractTiers.insert_or_assign(1, std::move(tier));
    if (first != IntermonthTiers.end()) {
        first->second.IntercontractTier = 1;
    }
    if (end != IntermonthTiers.end()) {
        end->second.IntercontractTier = 1;
    }
}

void CombinedContract::AddStrategySpread(const StrategyDetailsRecordData& data)
{
    StrategySpread spread;
    spread.ChargeRate = static_cast<double>(data.ChargeRate);
    for (uint64_t n = 1; n <= data.NumberOfLegs; ++n) {
        spread.Legs.push_back(StrategySpreadLeg{data.GetExpiryGroup(n), RecordEntry(data.DeltaRatio, n, "DeltaRatio"),
                                                data.GetMarketSide(n)});
    }
    // The key is unsigned, so priority -1 becomes 18446744073709551615 and its spread is formed
    // after those with ordinary priorities.
    StrategySpreads.insert_or_assign(data.Priority, std::move(spread));
}

void CombinedContract::AddCustomerMarginRatios(const CustMarginRatiosRecordData& data)
{
    // The ratios are matched by position, so their order must follow the members of
    // CustomerMarginRatios; GetCustomerRatio later picks one by customer type "M", "H", "S" or
    // "O".
    CustomerRatios.insert_or_assign(data.RegulatoryRegime,
                                    CustomerMarginRatios{data.MemberMarginRatio, data.HedgerMarginRatio,
                                                         data.SpeculatorMarginRatio, data.OtherMarginRatio});
}

} // namespace Tolvarin::Calc
