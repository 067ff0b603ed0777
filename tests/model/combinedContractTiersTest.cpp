/*
 * Feeds month tier, intercontract tier, spread, prompt date and customer ratio records into a
 * CombinedContract and checks the maps it builds from them. Month tiers have to be set before
 * intercontract tiers, because the latter take their expiry dates from the month tiers already
 * stored. A record that repeats a key replaces the stored entry as a whole, so some tests change
 * calculated fields in between and expect them to be reset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/logger.h"
#include "model/combinedContract.h"
#include "tests/model/modelTestSupport.h"

namespace Tolvarin::Calc {
namespace {

// Month tier record data: tier numbers with their (start, end) expiries.
MonthTiersRecordData MonthTiers(const std::vector<uint64_t>& tiers,
                                const std::vector<std::pair<std::string, std::string>>& expiries)
{
    // Tiers and expiries pair up by position. The volatility shift lists stay empty, so a test
    // adds shifts only where it needs them.
    MonthTiersRecordData data;
    data.NumberOfTiers = tiers.size();
    data.Tier = tiers;
    for (const auto& [start, end] : expiries) {
        data.StartExpiry.push_back(start);
        data.EndExpiry.push_back(end);
    }
    return data;
}

class CombinedContractTiersTest : public ::testing::Test {
protected:
    // Month tiers 1 to 4, one quarter of 2025 each.
    void SetFourQuarters()
    {
        m_cc.SetMonthTiers(MonthTiers({1, 2, 3, 4}, {{"20250101", "20250331"},
                                                     {"20250401", "20250630"},
                                                     {"20250701", "20250930"},
                                                     {"20251001", "20251231"}}));
    }

    // Declared before m_cc, so it is constructed first and destroyed last. The 2 comes back as the
    // length of a tier's loss values.
    Testing::LoadedScenarios m_scenarios{2};
    CombinedContract m_cc{"CC1", "Combined 1", "G1", "MG1", "USD", 2.0, 0.35, 50, 10, 10, 10, ""};
};

TEST_F(CombinedContractTiersTest, SetMonthTiersKeepsEveryCarrierAndReplacesRepeatedTiersWhole)
{
    // An empty record adds no tier but is still kept as a record.
    m_cc.SetMonthTiers(MonthTiersRecordData{});
    EXPECT_EQ(m_cc.MonthTiersRecords.size(), 1u);
    EXPECT_TRUE(m_cc.IntermonthTiers.empty());

    MonthTiersRecordData first = MonthTiers({1, 2}, {{"20250101", "20250331"}, {"20250401", "20250630"}});
    // One shift for two tiers: tier 1 takes 0.25, while tier 2, past the end of the list, takes
    // 0.0. The empty down list gives 0.0 in the same way.
    first.VolShiftUp = {0.25};
    m_cc.SetMonthTiers(first);
    const MonthTier& tier1 = m_cc.IntermonthTiers.at(1);
    EXPECT_EQ(tier1.StartExpiry, "20250101");
    EXPECT_EQ(tier1.EndExpiry, "20250331");
    EXPECT_EQ(tier1.VolShiftUp, 0.25);
    EXPECT_EQ(tier1.VolShiftDown, 0.0);
    EXPECT_EQ(m_cc.IntermonthTiers.at(2).VolShiftUp, 0.0);

    // Neither value comes from a month tier record. Both must be gone once tier 2 is repeated, or
    // old deltas and links would mix with the new expiries.
    m_cc.IntermonthTiers.at(2).IntercontractTier = 5;
    m_cc.IntermonthTiers.at(2).LongDelta = 3.0;
    m_cc.SetMonthTiers(MonthTiers({2}, {{"20250401", "20250930"}}));
    const MonthTier& tier2 = m_cc.IntermonthTiers.at(2);
    EXPECT_EQ(tier2.EndExpiry, "20250930");
    EXPECT_EQ(tier2.IntercontractTier, 0u);
    EXPECT_EQ(tier2.LongDelta, 0.0);
    // The empty record, the first one and the repeat make three: replacing a tier does not drop
    // the record it came from.
    EXPECT_EQ(m_cc.MonthTiersRecords.size(), 3u);
    EXPECT_EQ(m_cc.MonthTiersRecords[1].VolShiftUp, std::vector<double>{0.25});
}

TEST_F(CombinedContractTiersTest, VolatilityShiftComesFromTheFirstContainingTierWithAShift)
{
    // The tiers overlap from 20250201 to 20250331, so a date in that span shows which tier is
    // asked first.
    MonthTiersRecordData data = MonthTiers({1, 2}, {{"20250101", "20250331"}, {"20250201", "20250430"}});
    data.VolShiftUp = {0.0, 0.15};
    data.VolShiftDown = {0.05, 0.1};
    m_cc.SetMonthTiers(data);
    m_cc.DefaultVolatilityShiftUp = 0.3;
    m_cc.DefaultVolatilityShiftDown = 0.2;

    // 20250315 lies in both tiers. Upwards tier 1 has 0.0, which counts as no shift, so tier 2
    // answers with 0.15; downwards tier 1 has 0.05 and the 0.1 of tier 2 is not reached.
    EXPECT_EQ(m_cc.GetTierVolShiftUp("20250315"), 0.15);
    EXPECT_EQ(m_cc.GetTierVolShiftDown("20250315"), 0.05);
    // The end expiry belongs to the tier: 20250430 still gets the 0.15 of tier 2.
    EXPECT_EQ(m_cc.GetTierVolShiftUp("20250430"), 0.15);
    EXPECT_EQ(m_cc.GetTierVolShiftUp("20250601"), 0.3);
    EXPECT_EQ(m_cc.GetTierVolShiftDown("20250601"), 0.2);
}

TEST_F(CombinedContractTiersTest, IntercontractTiersTakeTheirMonthTiersExpiriesAndWarnWhenOneIsMissing)
{
    SetFourQuarters();
    ICTiersRecordData data;
    data.NumberOfTiers = 2;
    data.ICTier = {1, 2};
    // Tier 1 spans month tiers 1 to 2, which both exist. Tier 2 spans 3 to 9, and there is no
    // month tier 9.
    data.StartMonthTier = {1, 3};
    data.EndMonthTier = {2, 9};
    m_cc.SetIntercontractTiers(data);

    EXPECT_EQ(Common::WarningCount(), 1);
    EXPECT_STREQ(Common::GetLastLogMessage(),
                 "Potential Data Problem at line: {0}; Reason: {Combined Contract CC1, Intercontract Tier 2 is invalid}");
    const IntercontractTier& valid = m_cc.IntercontractTiers.at(1);
    EXPECT_EQ(valid.StartMonthTier, 1u);
    EXPECT_EQ(valid.EndMonthTier, 2u);
    EXPECT_EQ(valid.StartExpiry, "20250101");
    EXPECT_EQ(valid.EndExpiry, "20250630");
    // The side that is found is still filled in: month tier 3 gives the start 20250701, while the
    // missing 9 leaves the end empty and is stored as given.
    const IntercontractTier& halfValid = m_cc.IntercontractTiers.at(2);
    EXPECT_EQ(halfValid.StartExpiry, "20250701");
    EXPECT_EQ(halfValid.EndExpiry, "");
    EXPECT_EQ(halfValid.EndMonthTier, 9u);

    // Both month tiers missing: still one warning for the entry, and the tier is stored.
    data.NumberOfTiers = 1;
    data.ICTier = {3};
    data.StartMonthTier = {7};
    data.EndMonthTier = {8};
    m_cc.SetIntercontractTiers(data);
    EXPECT_EQ(Common::WarningCount(), 2);
    EXPECT_STREQ(Common::GetLastLogMessage(),
                 "Potential Data Problem at line: {0}; Reason: {Combined Contract CC1, Intercontract Tier 3 is invalid}");
    EXPECT_EQ(m_cc.IntercontractTiers.at(3).StartExpiry, "");
    EXPECT_EQ(m_cc.IntercontractTiers.at(3).EndExpiry, "");
    EXPECT_EQ(m_cc.IntercontractTiers.size(), 3u);
    // The missing month tiers are not made up.
    EXPECT_EQ(m_cc.IntermonthTiers.size(), 4u);
}

TEST_F(CombinedContractTiersTest, ARepeatedIntercontractTierIsReplacedWithFreshLossValues)
{
    SetFourQuarters();
    ICTiersRecordData data;
    data.NumberOfTiers = 1;
    data.ICTier = {1};
    data.StartMonthTier = {1};
    data.EndMonthTier = {2};
    m_cc.SetIntercontractTiers(data);
    // Set by hand as if a calculation had run, so that values carried over to the replacement
    // would show.
    m_cc.IntercontractTiers.at(1).LossValues.m_lossValues[0] = 5.0;
    m_cc.IntercontractTiers.at(1).WfprDelta = 2.0;

    data.EndMonthTier = {4};
    m_cc.SetIntercontractTiers(data);
    const IntercontractTier& tier = m_cc.IntercontractTiers.at(1);
    EXPECT_EQ(tier.EndExpiry, "20251231");
    // Loss values go back to one zero per scenario, not to an empty list.
    EXPECT_EQ(tier.LossValues.m_lossValues, std::vector<double>(2, 0.0));
    EXPECT_EQ(tier.WfprDelta, 0.0);
    EXPECT_EQ(Common::WarningCount(), 0);
}

TEST_F(CombinedContractTiersTest, DefaultIntercontractTierUsesTheNumberOfMonthTiers)
{
    struct Case {
        std::vector<uint64_t> monthTiers;
        uint64_t endMonthTier;
        const char* startExpiry;
        const char* endExpiry;
        std::vector<uint64_t> linked;
    };
    // The end month tier is the count of month tiers, not the highest number. Tiers 1, 2 and 5
    // give 3, which does not exist, so the end falls back to 99999999; tiers 2 and 3 give 2, while
    // the missing tier 1 makes the start 00000000. Only the month tiers at the two ends are
    // linked: with 1, 2 and 5 that is tier 1 alone, and tier 2 stays unlinked.
    const Case cases[] = {
        {{}, 0, "00000000", "99999999", {}},
        {{1, 2, 5}, 3, "20250101", "99999999", {1}},
        {{1, 2}, 2, "20250101", "20250630", {1, 2}},
        {{2, 3}, 2, "00000000", "20250331", {2}},
    };
    const std::vector<std::pair<std::string, std::string>> quarters = {
        {"20250101", "20250331"}, {"20250401", "20250630"}, {"20250701", "20250930"}};
    for (const Case& c : cases) {
        CombinedContract cc("CC1", "", "", "", "USD", 0, 0, 0, 0, 0, 0, "");
        // Quarters are handed out by position, not by tier number, so in the last case tier 2 gets
        // the first quarter. A case with more than three tiers would run past the end of the list.
        std::vector<std::pair<std::string, std::string>> expiries(quarters.begin(),
                                                                  quarters.begin() + c.monthTiers.size());
        cc.SetMonthTiers(MonthTiers(c.monthTiers, expiries));
        cc.AddDefaultIntercontractTier();

        SCOPED_TRACE(::testing::PrintToString(c.monthTiers));
        ASSERT_EQ(cc.IntercontractTiers.size(), 1u);
        const IntercontractTier& tier = cc.IntercontractTiers.at(1);
        EXPECT_EQ(tier.StartMonthTier, 1u);
        EXPECT_EQ(tier.EndMonthTier, c.endMonthTier);
        EXPECT_EQ(tier.StartExpiry, c.startExpiry);
        EXPECT_EQ(tier.EndExpiry, c.endExpiry);
        std::vector<uint64_t> linked;
        for (const auto& [number, monthTier] : cc.IntermonthTiers) {
            // The default tier is stored under number 1, so a month tier linked to it carries a 1
            // here.
            if (monthTier.IntercontractTier == 1) {
                linked.push_back(number);
            }
        }
        EXPECT_EQ(linked, c.linked);
    }
}

TEST_F(CombinedContractTiersTest, TierSpreadsReplaceAnEqualPriorityAndSortSigned)
{
    TierSpreadsRecordData first;
    first.Priority = 1;
    first.ChargeRate = 40.5;
    first.NumberOfLegs = 2;
    first.Tier = {1, 2};
    first.DeltaRatio = {1, 3};
    first.MarketSide = {"A", "B"};
    m_cc.AddTierSpread(first);

    // Same priority but fewer legs, so legs appended to the old ones or left over from them would
    // show in the size.
    TierSpreadsRecordData second;
    second.Priority = 1;
    second.ChargeRate = 10.0;
    second.NumberOfLegs = 1;
    second.Tier = {4};
    second.DeltaRatio = {2};
    second.MarketSide = {"B"};
    m_cc.AddTierSpread(second);

    TierSpreadsRecordData negative = first;
    negative.Priority = -1;
    m_cc.AddTierSpread(negative);

    ASSERT_EQ(m_cc.IntermonthSpreads.size(), 2u);
    // Priorities are ordered as signed numbers, so -1 comes ahead of 1.
    EXPECT_EQ(m_cc.IntermonthSpreads.begin()->first, -1);
    const TierSpread& kept = m_cc.IntermonthSpreads.at(1);
    EXPECT_EQ(kept.ChargeRate, 10.0);
    ASSERT_EQ(kept.Legs.size(), 1u);
    EXPECT_EQ(kept.Legs[0].Tier, 4u);
    EXPECT_EQ(kept.Legs[0].DeltaRatio, 2);
    EXPECT_EQ(kept.Legs[0].MarketSide, "B");
    const TierSpread& other = m_cc.IntermonthSpreads.at(-1);
    ASSERT_EQ(other.Legs.size(), 2u);
    EXPECT_EQ(other.Legs[1].Tier, 2u);
    EXPECT_EQ(other.Legs[1].DeltaRatio, 3);
    EXPECT_EQ(other.Legs[1].MarketSide, "B");
    EXPECT_EQ(other.NumberOfSpreads, 0.0);
    EXPECT_EQ(other.SpreadCharge, 0.0);
}

TEST_F(CombinedContractTiersTest, StrategySpreadsReplaceAnEqualPriorityAndSortUnsigned)
{
    StrategyDetailsRecordData first;
    first.Priority = 5;
    first.ChargeRate = 30;
    first.NumberOfLegs = 2;
    first.ExpiryGroup = {"20250919", "20250620"};
    first.DeltaRatio = {1, 2};
    first.MarketSide = {"A", "B"};
    m_cc.AddStrategySpread(first);

    StrategyDetailsRecordData second = first;
    second.ChargeRate = 45;
    second.NumberOfLegs = 1;
    second.ExpiryGroup = {"20251219"};
    second.DeltaRatio = {4};
    second.MarketSide = {"A"};
    m_cc.AddStrategySpread(second);

    StrategyDetailsRecordData negative = first;
    // As an unsigned 64-bit number -1 becomes 18446744073709551615, which is 2 to the power 64
    // less 1. It therefore sorts after 5, whereas a tier spread with -1 sorts first.
    negative.Priority = static_cast<uint64_t>(static_cast<int64_t>(-1));
    m_cc.AddStrategySpread(negative);

    ASSERT_EQ(m_cc.StrategySpreads.size(), 2u);
    EXPECT_EQ(m_cc.StrategySpreads.begin()->first, 5u);
    EXPECT_EQ(m_cc.StrategySpreads.rbegin()->first, 18446744073709551615u);
    const StrategySpread& kept = m_cc.StrategySpreads.at(5);
    EXPECT_EQ(kept.ChargeRate, 45.0);
    ASSERT_EQ(kept.Legs.size(), 1u);
    EXPECT_EQ(kept.Legs[0].ExpiryGroup, "20251219");
    EXPECT_EQ(kept.Legs[0].DeltaRatio, 4);
    EXPECT_EQ(kept.Legs[0].MarketSide, "A");
    // Legs keep the order of the record and are not sorted by expiry: 20250919 comes first and
    // 20250620 second.
    EXPECT_EQ(m_cc.StrategySpreads.rbegin()->second.Legs[1].ExpiryGroup, "20250620");
}

TEST_F(CombinedContractTiersTest, PromptDatesReplaceTheirExpiryGroup)
{
    PromptDatesRecordData data;
    data.NumberOfExpiryGroups = 2;
    data.ExpiryGroup = {"20250321", "20250620"};
    data.SpreadCharge = {10, 8};
    data.OutrightCharge = {5, 3};
    data.DeltaSign = {"B", "L"};
    m_cc.SetPromptDates(data);

    PromptDatesRecordData later;
    later.NumberOfExpiryGroups = 1;
    later.ExpiryGroup = {"20250620"};
    later.SpreadCharge = {12};
    later.OutrightCharge = {6};
    later.DeltaSign = {"S"};
    m_cc.SetPromptDates(later);

    ASSERT_EQ(m_cc.PromptDates.size(), 2u);
    const PromptDate& march = m_cc.PromptDates.at("20250321");
    EXPECT_EQ(march.ExpiryGroup, "20250321");
    // The charges of the record are stored as rates. SpreadCharge and OutrightCharge of the prompt
    // date itself are results and start at zero.
    EXPECT_EQ(march.SpreadRate, 10);
    EXPECT_EQ(march.OutrightRate, 5);
    EXPECT_EQ(march.DeltaSign, "B");
    EXPECT_EQ(march.SpreadCharge, 0.0);
    EXPECT_EQ(march.OutrightCharge, 0.0);
    const PromptDate& june = m_cc.PromptDates.at("20250620");
    EXPECT_EQ(june.SpreadRate, 12);
    EXPECT_EQ(june.OutrightRate, 6);
    EXPECT_EQ(june.DeltaSign, "S");
}

TEST_F(CombinedContractTiersTest, CustomerRatiosReplaceTheirRegime)
{
    m_cc.AddCustomerMarginRatios(CustMarginRatiosRecordData{"REG", 1.0, 1.1, 1.5, 1.2});
    m_cc.AddCustomerMarginRatios(CustMarginRatiosRecordData{"OTHER", 2.0, 2.0, 2.0, 2.0});
    // Replaces the earlier REG values as a whole and leaves OTHER in place. The numbers stand for
    // member, hedger, speculator and other, in that order.
    m_cc.AddCustomerMarginRatios(CustMarginRatiosRecordData{"REG", 0.9, 1.0, 1.4, 1.3});

    ASSERT_EQ(m_cc.CustomerRatios.size(), 2u);
    const CustomerMarginRatios& ratios = m_cc.CustomerRatios.at("REG");
    EXPECT_EQ(ratios.MemberMarginRatio, 0.9);
    EXPECT_EQ(ratios.HedgerMarginRatio, 1.0);
    EXPECT_EQ(ratios.SpeculatorMarginRatio, 1.4);
    EXPECT_EQ(ratios.OtherMarginRatio, 1.3);
}

TEST_F(CombinedContractTiersTest, ACountLongerThanItsListsRaisesError10)
{
    PromptDatesRecordData data;
    // The count claims two groups while each list holds one entry, so setting the record has to
    // end in an error instead of a read past the end. The message names the list that is too
    // short.
    data.NumberOfExpiryGroups = 2;
    data.ExpiryGroup = {"20250321"};
    data.SpreadCharge = {10};
    data.OutrightCharge = {5};
    data.DeltaSign = {"B"};
    Testing::ExpectError([&] { m_cc.SetPromptDates(data); }, 10, "Internal Error: {Index Out of Bounds: ExpiryGroup[2 / 1]}");
}

} // namespace
} // namespace Tolvarin::Calc
