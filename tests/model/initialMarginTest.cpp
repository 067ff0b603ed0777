// The margin formula of a combined contract: base margin floored by the short option charge, then
// the clearing house and customer ratios, and the totals it feeds.
#include "model/initialMargin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/model/marginFixtures.h"

namespace Tolvarin::Calc {
namespace {

using Testing::ExpectError;

// GoogleTest builds a new fixture object for each test, so the three member totals start without
// records every time.
class InitialMarginTest : public ::testing::Test {
protected:
    void SetUp() override { Testing::LoadFixtureReferenceData(); }

    // A combined contract whose steps have left these figures.
    static CombinedContract WithFigures(double scanningRisk, double charges, double credit, int32_t shortOptionMinimum,
                                        double shortOptions)
    {
        CombinedContract cc("CC", "Combined", "G", "MG", "USD", 2.0, 0.35, shortOptionMinimum, 10, 10, 10, "");
        cc.LossValues.m_largestLoss = scanningRisk;
        // The index is zero-based and -1 means no loss. The record reports index plus one, so 2
        // becomes scenario 3 and -1 becomes 0.
        cc.LossValues.m_largestLossIndex = scanningRisk > 0.0 ? 2 : -1;
        // One figure fills three separate charges, so the gross sum rises by three times the
        // argument.
        cc.StrategySpreadCharge = charges;
        cc.IntermonthSpreadCharge = charges;
        cc.PromptDateCharge = charges;
        cc.IntercontractCredit = credit;
        cc.NumberOfShortOptions = shortOptions;
        return cc;
    }

    Results m_exchange;
    Results m_marginGroup;
    Results m_account;
};

TEST_F(InitialMarginTest, BaseMarginIsTheGrossSumUnlessTheShortOptionChargeIsLarger)
{
    struct Case {
        const char* name;
        double scanningRisk;
        double charges;
        double credit;
        double shortOptions;
        double shortOptionCharge;
        double baseInitialMargin;
    };
    // Gross is scanning risk plus the three charges less the credit, and the short option charge
    // is the minimum of 50 times the number of short options. First row: 1000 + 3 * 10 - 30 = 1000
    // against 1 * 50. Third row: 70 + 30 = 100 meets 2 * 50 exactly. With credit 150 on a risk of
    // 100 the gross is -50, so the charge takes over, be it 0 or 25, and the base margin never
    // goes negative.
    const Case cases[] = {
        {"gross above", 1000, 10, 30, 1, 50, 1000},
        {"short options above", 40, 0, 0, 2, 100, 100},
        {"equal", 70, 10, 0, 2, 100, 100},
        {"credit above the risk", 100, 0, 150, 0, 0, 0},
        {"credit above the risk with short options", 100, 0, 150, 0.5, 25, 25},
        {"no loss", 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CombinedContract cc = WithFigures(c.scanningRisk, c.charges, c.credit, 50, c.shortOptions);
        // Fresh totals for each row, hiding no state from the row before.
        Results exchange, marginGroup, account;
        const ResultRecord record = ApplyInitialMargin(cc, "", "", exchange, marginGroup, account);
        EXPECT_DOUBLE_EQ(record.ShortOptionCharge, c.shortOptionCharge);
        EXPECT_DOUBLE_EQ(record.BaseInitialMargin, c.baseInitialMargin);
        EXPECT_EQ(record.Scenario, c.scanningRisk > 0.0 ? 3 : 0);
        EXPECT_EQ(cc.BaseInitialMargin, record.BaseInitialMargin);
        EXPECT_EQ(cc.ShortOptionCharge, record.ShortOptionCharge);
        // No record "37" and no regime: both ratios 1.
        EXPECT_EQ(record.ClearingHouseRatio, 1.0);
        EXPECT_EQ(record.CustomerRatio, 1.0);
        EXPECT_EQ(record.InitialMargin, record.BaseInitialMargin);
    }
}

TEST_F(InitialMarginTest, RatiosScaleTheBaseMarginWithoutRounding)
{
    // 1.125 * 1000.01 is 1125.01125, which has more than two decimals, so rounding to cents at
    // either step would break the exact comparisons below.
    CombinedContract cc = WithFigures(1000.01, 0, 0, 0, 0);
    cc.HasClearingHouseRatio = true;
    cc.ClearingHouseRatio = 1.125;
    // "H" selects 0.875 from the four ratios. The other three differ from it, so a wrong pick
    // changes the margin.
    cc.AddCustomerMarginRatios(CustMarginRatiosRecordData{"REG", 1.0, 0.875, 1.5, 1.0});
    const ResultRecord record = ApplyInitialMargin(cc, "REG", "H", m_exchange, m_marginGroup, m_account);

    EXPECT_EQ(record.ClearingHouseMargin, 1.125 * 1000.01);
    // The customer ratio multiplies the clearing house margin, not the base margin. The brackets
    // repeat that order because floating-point products can differ in the last bit when regrouped.
    EXPECT_EQ(record.InitialMargin, (1.125 * 1000.01) * 0.875);
    EXPECT_EQ(cc.ClearingHouseMargin, record.ClearingHouseMargin);
    EXPECT_EQ(cc.InitialMargin, record.InitialMargin);
}

TEST_F(InitialMarginTest, ZeroClearingHouseRatioGivesZeroMargins)
{
    CombinedContract cc = WithFigures(500, 0, 0, 50, 2);
    // With the flag set, a ratio of 0 is taken as given; treating it as absent would mean a ratio
    // of 1 and a margin of 500.
    cc.HasClearingHouseRatio = true;
    cc.ClearingHouseRatio = 0.0;
    const ResultRecord record = ApplyInitialMargin(cc, "", "", m_exchange, m_marginGroup, m_account);
    EXPECT_EQ(record.BaseInitialMargin, 500.0);
    EXPECT_EQ(record.ClearingHouseMargin, 0.0);
    EXPECT_EQ(record.InitialMargin, 0.0);
}

TEST_F(InitialMarginTest, MissingCustomerRatioWarnsAndCountsAsOne)
{
    CombinedContract cc = WithFigures(500, 0, 0, 0, 0);
    // Must exist before the call, so that the warning is raised while the log is recording.
    Testing::RecordedLog log;
    const ResultRecord record = ApplyInitialMargin(cc, "EU", "S", m_exchange, m_marginGroup, m_account);
    EXPECT_EQ(record.CustomerRatio, 1.0);
    EXPECT_EQ(record.InitialMargin, 500.0);
    ASSERT_EQ(log.Warnings().size(), 1u);
    EXPECT_EQ(log.Warnings()[0], "Missing Customer Ratio for {EU} {S} - assuming 1");
}

TEST_F(InitialMarginTest, RecordGoesToTheCombinedContractAndIntoEveryTotal)
{
    CombinedContract first = WithFigures(100, 1, 0, 0, 0);
    first.HasClearingHouseRatio = true;
    first.ClearingHouseRatio = 1.5;
    CombinedContract second = WithFigures(200, 2, 0, 0, 0);
    second.HasClearingHouseRatio = true;
    second.ClearingHouseRatio = 2.0;
    // Index 0 would report scenario 1, and the ratio is 2.0 instead of 1.5, so the totals below
    // show whose values they kept.
    second.LossValues.m_largestLossIndex = 0;
    ApplyInitialMargin(first, "", "", m_exchange, m_marginGroup, m_account);
    ApplyInitialMargin(second, "", "", m_exchange, m_marginGroup, m_account);

    // 100 + 3 * 1 = 103, and for the second 200 + 3 * 2 = 206.
    EXPECT_EQ(first.Results.Records.at("USD").BaseInitialMargin, 103.0);
    EXPECT_EQ(second.Results.Records.at("USD").BaseInitialMargin, 206.0);
    for (const Results* total : {&m_exchange, &m_marginGroup, &m_account}) {
        const ResultRecord& sum = total->Records.at("USD");
        EXPECT_EQ(sum.ScanningRisk, 300.0);
        EXPECT_EQ(sum.BaseInitialMargin, 309.0);
        // Margins are added after scaling: 154.5 + 412 = 566.5. Applying the total's own ratio of
        // 1.5 to its base of 309 would give 463.5, so a total's margin cannot be derived from its
        // ratio.
        EXPECT_EQ(sum.ClearingHouseMargin, 103.0 * 1.5 + 206.0 * 2.0);
        // The scenario and the ratios stay those of the first combined contract.
        EXPECT_EQ(sum.Scenario, 3);
        EXPECT_EQ(sum.ClearingHouseRatio, 1.5);
    }
    // The totals accepted a second USD record above, so the refusal comes from the combined
    // contract's own results: a combined contract can be put through this step only once per
    // currency.
    ExpectError([&] { ApplyInitialMargin(first, "", "", m_exchange, m_marginGroup, m_account); }, 10,
                "Internal Error: {Unexpected Currency Entry in Results: USD}");
}

} // namespace
} // namespace Tolvarin::Calc
