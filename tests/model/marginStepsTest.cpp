// Edge cases of the seven margin steps, each on the smallest combined contract that shows it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "tests/model/marginFixtures.h"

namespace Tolvarin::Calc {
namespace {

using Row = std::vector<double>;
using Testing::AddSeries;
using Testing::MakeContract;
using Testing::MakeExpiry;

// Most tests build the smallest CombinedContract for one rule, set by hand the fields that earlier
// steps would have filled, and run only the step in question. The order of the setup lines
// therefore stands in for the order of the margin steps.
class MarginStepsTest : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture object for each test, so the reference data is loaded again
    // before every one. Tests that add a currency or rate write to the single engine instance
    // afterwards, on top of this data.
    void SetUp() override { Testing::LoadFixtureReferenceData(); }

    // A combined contract in USD with every method 10 and no tiers yet.
    static CombinedContract Empty()
    {
        // Method 10 is the value under which these tests expect charges.
        // OtherMethodsFormNoChargesButStillFillTheTiers replaces it with 1, 0 and 11 and expects
        // none.
        CombinedContract cc("CC", "Combined", "G", "MG", "USD", 2.0, 0.35, 10, 10, 10, 10, "");
        // The exponent is a power of ten, so -2 keeps two decimals. In the same way -3 keeps three
        // in the KWD case below, and 0 rounds to whole units.
        cc.CurrencyExponent = -2;
        return cc;
    }

    // A combined contract with one contract and one expiry holding one series.
    static CombinedContract OneSeries(const std::string& genericType, const std::string& currency, double tickValue,
                                      const Row& ticks, double compositeDelta, double lots,
                                      const std::vector<std::string>& groups)
    {
        CombinedContract cc = Empty();
        Contract contract = MakeContract("C1", genericType, currency, tickValue, 1.0, 10.0);
        // Filled from the inside out: the series goes in before the expiry is handed over, and the
        // expiry before the contract, so nothing depends on a later change to a local reaching the
        // outer object. The date is fixed; tests that need another tier vary the group name
        // instead.
        Expiry expiry = MakeExpiry("20250620", groups);
        AddSeries(expiry, 0, "S", 1.0, compositeDelta, ticks, lots);
        contract.AddExpiry("20250620", expiry, false);
        cc.AddContract({"C1", genericType}, contract);
        return cc;
    }

    // An expiry group holding a net delta, as position aggregation leaves it.
    static void SetGroup(CombinedContract& cc, const std::string& name, double netDelta)
    {
        // The sign picks the side and the side's delta is held as a positive amount: 10 is later
        // read as LongDelta 10, and -3 as ShortDelta 3.
        cc.AddExpiryGroupDelta(name, netDelta);
    }
};

// No loss in any of the six scenarios, for tests that look only at deltas or option counts.
const Row kFlat{0, 0, 0, 0, 0, 0};

TEST_F(MarginStepsTest, ExpiryDeltaIsSharedOverItsGroupsWithTheRemainderInTheLast)
{
    struct Case {
        double delta;
        std::vector<std::string> groups;
        Row shares;
    };
    // A third of 1.0 is rounded to 0.3333 and given out twice, and the last group gets 1 - 0.6666
    // = 0.3334, so the shares still add up to the expiry's delta. A negative delta keeps its sign.
    const Case cases[] = {
        {1.0, {"G1", "G2", "G3"}, {0.3333, 0.3333, 0.3334}},
        // The rounded share is 0; the last group takes the whole delta.
        {0.000000005, {"G1", "G2"}, {0.0, 0.000000005}},
        {-2.5, {"G1"}, {-2.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delta);
        // With one lot, the composite delta of the series is also the net delta of the expiry.
        CombinedContract cc = OneSeries("F", "USD", 1.0, kFlat, c.delta, 1.0, c.groups);
        cc.AggregatePositions(Testing::Reference());
        const Expiry& expiry = cc.GetContract({"C1", "F"}).GetExpiry("20250620");
        // An assertion that stops the test, because the loop below indexes ExpiryGroups by the
        // expected count and would run past the end of a shorter list.
        ASSERT_EQ(expiry.ExpiryGroups.size(), c.shares.size());
        for (size_t k = 0; k < c.shares.size(); ++k) {
            EXPECT_EQ(expiry.ExpiryGroups[k].first, c.groups[k]);
            EXPECT_DOUBLE_EQ(expiry.ExpiryGroups[k].second, c.shares[k]);
            // Each group is fed by this one expiry, so its net delta in the combined contract must
            // equal the share kept on the expiry.
            EXPECT_DOUBLE_EQ(cc.ExpiryDeltas.at(c.groups[k]).NetDelta, c.shares[k]);
        }
        // A single group does not set the flag; it takes two or more.
        EXPECT_EQ(cc.HasExpiryGroups, c.groups.size() > 1);
    }
}

// An expiry without expiry groups has no group to give its delta to; it still adds its losses, and
// its unnamed first group is matched as "00000000".
TEST_F(MarginStepsTest, ExpiryWithoutGroupsGivesItsDeltaToNoGroup)
{
    // Two lots at a composite delta of 0.5 give the net delta of 1.0, and double each loss from
    // 1..6 to 2..12.
    CombinedContract cc = OneSeries("F", "USD", 1.0, {1, 2, 3, 4, 5, 6}, 0.5, 2.0, {});
    // The tier has to exist before positions are aggregated, since aggregation is what fills the
    // tier's loss rows and its WfprDelta.
    cc.AddDefaultIntercontractTier();
    cc.AggregatePositions(Testing::Reference());

    const Expiry& expiry = cc.GetContract({"C1", "F"}).GetExpiry("20250620");
    EXPECT_DOUBLE_EQ(expiry.NetDelta, 1.0);
    EXPECT_TRUE(expiry.ExpiryGroups.empty());
    EXPECT_TRUE(cc.ExpiryDeltas.empty());
    EXPECT_FALSE(cc.HasExpiryGroups);
    EXPECT_EQ(cc.LossValues.m_beforeShift.at({"C1", "USD"}), (Row{2, 4, 6, 8, 10, 12}));
    // The default tier without month tiers runs from "00000000" to "99999999".
    EXPECT_EQ(cc.IntercontractTiers.at(1).LossValues.m_beforeShift.at({"C1", "USD"}), (Row{2, 4, 6, 8, 10, 12}));
    // The tier receives the delta even though no expiry group did, so WfprDelta does not come from
    // the group deltas.
    EXPECT_DOUBLE_EQ(cc.IntercontractTiers.at(1).WfprDelta, 1.0);
}

TEST_F(MarginStepsTest, OnlyShortOptionLotsCountAsShortOptions)
{
    struct Case {
        const char* genericType;
        double lots;
        double shortOptions;
    };
    // Types "O" and "A" count, and only when the lots are negative. The count is positive and
    // keeps fractions, so -1.5 lots give 1.5. The match is case-sensitive: "o" counts nothing.
    const Case cases[] = {{"O", -3.0, 3.0}, {"A", -1.5, 1.5}, {"F", -3.0, 0.0}, {"O", 2.0, 0.0}, {"o", -1.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.genericType) + " " + std::to_string(c.lots));
        CombinedContract cc = OneSeries(c.genericType, "USD", 1.0, kFlat, 0.5, c.lots, {"G1"});
        cc.AggregatePositions(Testing::Reference());
        EXPECT_DOUBLE_EQ(cc.NumberOfShortOptions, c.shortOptions);
    }
}

TEST_F(MarginStepsTest, SeriesLossIsRoundedToTheContractCurrencyHalfAwayFromZero)
{
    // Exponent 0 makes yen losses whole numbers. It must be in the table before
    // AggregatePositions, which does the rounding.
    Testing::SetCurrency("JPY", 0);
    struct Case {
        const char* currency;
        double ticks;
        double tickValue;
        double lots;
        double loss;
    };
    // The loss is ticks x tick value x lots, then rounded: 12 x 10 x -2.5 = -300, and 0.123 x 2.5
    // = 0.3075 becomes 0.31. The two yen cases land on 2.5 and -2.5 and must give 3 and -3;
    // rounding half to even would give 2 and -2, and rounding half up would give -2 for the
    // second.
    const Case cases[] = {
        {"USD", 12.0, 10.0, -2.5, -300.0},
        {"JPY", 0.5, 5.0, 1.0, 3.0},
        {"JPY", 0.5, 5.0, -1.0, -3.0},
        {"USD", 0.123, 2.5, 1.0, 0.31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.currency) + " " + std::to_string(c.lots));
        CombinedContract cc = OneSeries("F", c.currency, c.tickValue, {c.ticks, 0, 0, 0, 0, 0}, 1.0, c.lots, {"G1"});
        cc.AggregatePositions(Testing::Reference());
        const Contract& contract = cc.GetContract({"C1", "F"});
        // The same rounded amount is expected on the series, the expiry and the combined contract,
        // so the levels above add amounts that are already rounded.
        EXPECT_DOUBLE_EQ(contract.GetExpiry("20250620").GetSeries({0, "S"}).Losses[0], c.loss);
        EXPECT_DOUBLE_EQ(contract.GetExpiry("20250620").Losses[0], c.loss);
        // Before conversion the row is keyed by the contract's code and its own currency, not by
        // the margin currency.
        EXPECT_DOUBLE_EQ(cc.LossValues.m_beforeShift.at({"C1", c.currency})[0], c.loss);
    }
}

TEST_F(MarginStepsTest, ExpiryOutsideEveryIntercontractTierAddsToTheCombinedContractOnly)
{
    // The expiry's date, 20250620, lies inside the month tier set below, but its group name,
    // 20260320, lies after it. The expiry counts as outside, so the tier is matched by the name of
    // the first group and not by the date.
    CombinedContract cc = OneSeries("F", "USD", 1.0, {1, 2, 3, 4, 5, 6}, 1.0, 1.0, {"20260320"});
    cc.SetMonthTiers(Testing::MonthTiers({1}, {"20250101"}, {"20251231"}));
    cc.AddDefaultIntercontractTier();
    cc.AggregatePositions(Testing::Reference());

    EXPECT_EQ(cc.LossValues.m_beforeShift.at({"C1", "USD"}), (Row{1, 2, 3, 4, 5, 6}));
    // The tier gets no row at all, rather than a row of zeros.
    EXPECT_TRUE(cc.IntercontractTiers.at(1).LossValues.m_beforeShift.empty());
    EXPECT_DOUBLE_EQ(cc.IntercontractTiers.at(1).WfprDelta, 0.0);
}

// Every series of a contract adds into its key's row of the combined contract and of the tier of
// its expiry: expiries in one tier, in none, in another, and two contracts of the same code and
// currency sharing their key's rows.
TEST_F(MarginStepsTest, SeriesAddIntoTheRowsOfTheirKeyAndOfTheirExpirysTier)
{
    CombinedContract cc = Empty();
    // The two month tiers leave a gap from April to June. March falls in tier 1, September and
    // December in tier 2, and June in neither.
    cc.SetMonthTiers(Testing::MonthTiers({1, 2}, {"20250101", "20250701"}, {"20250331", "20251231"}));
    Testing::SetTwoIntercontractTiers(cc);

    // Losses of one lot by expiry, each series with its own scenario so that any sum shows its parts.
    Contract future = MakeContract("F1", "F", "USD", 1.0, 1.0, 10.0);
    const std::pair<const char*, Row> futures[] = {{"20250321", {1, 0, 0, 0, 0, 0}},
                                                    {"20250620", {0, 10, 0, 0, 0, 0}},
                                                    {"20250919", {0, 0, 100, 0, 0, 0}},
                                                    {"20251219", {0, 0, 0, 1000, 0, 0}}};
    for (const auto& [date, ticks] : futures) {
        Expiry expiry = MakeExpiry(date, {date});
        AddSeries(expiry, 0, "FU", 1.0, 1.0, ticks, 1.0);
        future.AddExpiry(date, expiry, false);
    }
    cc.AddContract({"F1", "F"}, future);
    // The option contract is stored apart from the future because its generic type differs, but
    // both have code F1 and currency USD, so their losses share one row.
    Contract option = MakeContract("F1", "O", "USD", 1.0, 1.0, 10.0);
    Expiry march = MakeExpiry("20250321", {"20250321"});
    AddSeries(march, 100, "CA", 1.0, 0.5, {0, 0, 0, 0, 3, 0}, 1.0);
    // Two lots of 7 put 14 in scenario 6. Strike 200 makes this a different series from the one at
    // strike 100 in the same expiry.
    AddSeries(march, 200, "CA", 1.0, 0.5, {0, 0, 0, 0, 0, 7}, 2.0);
    option.AddExpiry("20250321", march, false);
    cc.AddContract({"F1", "O"}, option);
    Contract other = MakeContract("G1", "F", "USD", 1.0, 1.0, 10.0);
    Expiry september = MakeExpiry("20250919", {"20250919"});
    // The September expiry shares its tier with the F1 one but has another code. A loss of 5 in
    // every scenario would show at once if it leaked into the F1 row.
    AddSeries(september, 0, "FU", 1.0, 1.0, {5, 5, 5, 5, 5, 5}, 1.0);
    other.AddExpiry("20250919", september, false);
    cc.AddContract({"G1", "F"}, other);

    cc.AggregatePositions(Testing::Reference());

    const LossValues& tier1 = cc.IntercontractTiers.at(1).LossValues;
    const LossValues& tier2 = cc.IntercontractTiers.at(2).LossValues;
    EXPECT_EQ(cc.LossValues.m_beforeShift.size(), 2u);
    // The 10 of the June expiry appears here and in neither tier, so the combined row is not
    // merely the sum of the tier rows.
    EXPECT_EQ(cc.LossValues.m_beforeShift.at({"F1", "USD"}), (Row{1, 10, 100, 1000, 3, 14}));
    EXPECT_EQ(cc.LossValues.m_beforeShift.at({"G1", "USD"}), (Row{5, 5, 5, 5, 5, 5}));
    // Tier 1 holds no G1 row, because a row is made only when a series in that tier adds to it.
    EXPECT_EQ(tier1.m_beforeShift.size(), 1u);
    EXPECT_EQ(tier1.m_beforeShift.at({"F1", "USD"}), (Row{1, 0, 0, 0, 3, 14}));
    EXPECT_EQ(tier2.m_beforeShift.size(), 2u);
    EXPECT_EQ(tier2.m_beforeShift.at({"F1", "USD"}), (Row{0, 0, 100, 1000, 0, 0}));
    EXPECT_EQ(tier2.m_beforeShift.at({"G1", "USD"}), (Row{5, 5, 5, 5, 5, 5}));
}

// A currency missing from the currency table is asked again at every use, and every lookup warns.
TEST_F(MarginStepsTest, MissingCurrencyExponentWarnsAtEveryLookup)
{
    CombinedContract cc = OneSeries("F", "XTS", 1.0, {1.4, 2.6, 0, 0, 0, 0}, 1.0, 1.0, {"20250620"});
    // With the margin currency equal to the contract's, no exchange rate is needed, and the
    // consolidation has to look up the same missing exponent.
    cc.MarginCurrency = "XTS";
    cc.AddDefaultIntercontractTier();
    // The recorder is created before the steps run, so that the warnings they raise are captured.
    Testing::RecordedLog log;
    cc.AggregatePositions(Testing::Reference());
    cc.CalculateScanningRisk(Testing::Reference(), true);

    // One lookup per scenario of the series, then one per loss row consolidated (combined contract
    // and its tier).
    const std::vector<std::string> warnings = log.Warnings();
    // Six scenarios plus two consolidated rows make 8. Four of the six ticks are zero and are
    // still looked up, so a zero loss does not skip the lookup.
    ASSERT_EQ(warnings.size(), 8u);
    for (const std::string& text : warnings) {
        EXPECT_EQ(text, "Potential Data Problem at line: {0}; Reason: {Can't find currency exponent for XTS assuming zero}");
    }
    // Exponent 0: losses rounded to whole units.
    EXPECT_EQ(cc.LossValues.m_lossValues, (Row{1, 3, 0, 0, 0, 0}));
}

// Losses converted from the contract currency are rounded to the margin currency's decimals, in
// the combined contract's row and in its tier's alike.
TEST_F(MarginStepsTest, ConvertedLossesAreRoundedToTheMarginCurrencyInTheCombinedContractAndItsTier)
{
    struct Case {
        const char* margin;
        int32_t exponent;
        double loss;
    };
    // The converted loss is 1.01 x 1.5 = 1.515, which gives 2 with no decimals, 1.515 with three
    // and 1.5 with one.
    const Case cases[] = {{"JPY", 0, 2.0}, {"KWD", -3, 1.515}, {"XA1", -1, 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.margin);
        Testing::SetCurrency(c.margin, c.exponent);
        // The rate must be in the table before CalculateScanningRisk converts the rows. Both
        // shifts are zero, so shifting the rate cannot change the loss.
        Testing::SetFxRate("USD", c.margin, 1.5, 0.0, 0.0);
        // 1.01 USD a lot, converted at 1.5.
        CombinedContract cc = OneSeries("F", "USD", 1.0, {1.01, 0, 0, 0, 0, 0}, 1.0, 1.0, {"20250620"});
        // CurrencyExponent still holds the -2 set by Empty when the steps start, yet the expected
        // values follow the decimals of the new margin currency in the table.
        cc.MarginCurrency = c.margin;
        cc.AddDefaultIntercontractTier();
        cc.AggregatePositions(Testing::Reference());
        cc.CalculateScanningRisk(Testing::Reference(), true);
        EXPECT_DOUBLE_EQ(cc.LossValues.m_lossValues[0], c.loss);
        ASSERT_EQ(cc.IntercontractTiers.size(), 1u);
        EXPECT_DOUBLE_EQ(cc.IntercontractTiers.begin()->second.LossValues.m_lossValues[0], c.loss);
    }
}

TEST_F(MarginStepsTest, MaxWfprIsTheSmallestNonZeroScanningRange)
{
    struct Case {
        Row rates;
        double maxWfpr;
    };
    // A zero product sets no cap, wherever it stands in the key order.
    const Case cases[] = {{{500, 300, 400}, 300}, {{0, 500, 300}, 300}, {{500, 0}, 500}, {{500, 300, 0}, 300}, {{0}, 0}};
    for (const Case& c : cases) {
        CombinedContract cc = Empty();
        for (size_t n = 0; n < c.rates.size(); ++n) {
            const std::string code = "C" + std::to_string(n + 1);
            // 2.0 x 0.5 = 1, so the scanning range product equals the rate and the expected values
            // can be read straight from the case.
            cc.AddContract({code, "F"}, MakeContract(code, "F", "USD", 2.0, 0.5, c.rates[n]));
        }
        cc.CalculateScanningRisk(Testing::Reference(), true);
        EXPECT_DOUBLE_EQ(cc.MaxWFPR, c.maxWfpr) << testing::PrintToString(c.rates);
    }
}

// Tier losses set directly, as a method 2 spread sets them on its synthetic combined contract.
TEST_F(MarginStepsTest, WeightedFuturesPriceRiskIsCappedOnlyWhenAskedAndNotOnSyntheticContracts)
{
    struct Case {
        bool capWfpr;
        bool synthetic;
        double wfpr;
        double uncappedWfpr;
        double unrounded;
        double uncappedUnrounded;
    };
    // The uncapped risk is 1000 / 2 = 500. The cap of 400.4 is kept in full in the unrounded
    // field, while the weighted risk is rounded to the whole number 400, not to cents. The
    // uncapped fields are filled only when capping applies; otherwise they stay 0. A synthetic
    // contract is not capped even when asked.
    const Case cases[] = {
        {true, false, 400, 500, 400.4, 500},
        {false, false, 500, 0, 500, 0},
        {true, true, 500, 0, 500, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.capWfpr) + std::to_string(c.synthetic));
        CombinedContract cc = Empty();
        cc.Synthetic = c.synthetic;
        cc.AddContract({"C1", "F"}, MakeContract("C1", "F", "USD", 1.0, 1.0, 400.4));
        cc.AddDefaultIntercontractTier();
        IntercontractTier& tier = cc.IntercontractTiers.at(1);
        // Largest loss 1000 in scenario 3, paired with 1000 in scenario 4: futures price risk 1000.
        tier.LossValues.m_lossValues = {0, 0, 1000, 1000, 0, 0};
        // The risk is divided by the size of the delta, so a short delta of -2 still gives a
        // positive 500.
        tier.WfprDelta = -2.0;
        cc.CalculateScanningRisk(Testing::Reference(), c.capWfpr);
        EXPECT_DOUBLE_EQ(tier.FuturesPriceRisk, 1000.0);
        EXPECT_DOUBLE_EQ(tier.WeightedFuturesPriceRisk, c.wfpr);
        EXPECT_DOUBLE_EQ(tier.UncappedWFPR, c.uncappedWfpr);
        EXPECT_DOUBLE_EQ(tier.UnroundedWeightedFuturesPriceRisk, c.unrounded);
        EXPECT_DOUBLE_EQ(tier.UncappedUnroundedWFPR, c.uncappedUnrounded);
    }
}

TEST_F(MarginStepsTest, NegligibleTierDeltaGivesNoWeightedFuturesPriceRisk)
{
    CombinedContract cc = Empty();
    cc.AddDefaultIntercontractTier();
    IntercontractTier& tier = cc.IntercontractTiers.at(1);
    tier.LossValues.m_lossValues = {0, 0, 1000, 1000, 0, 0};
    // Dividing by this delta would give 1000 / 0.000000004 = 250000000000. The step treats it as
    // flat instead and writes back exactly 0, which is why the checks below compare without
    // tolerance.
    tier.WfprDelta = 0.000000004;
    cc.CalculateScanningRisk(Testing::Reference(), true);
    EXPECT_EQ(tier.WfprDelta, 0.0);
    EXPECT_EQ(tier.WeightedFuturesPriceRisk, 0.0);
    EXPECT_EQ(tier.UnroundedWeightedFuturesPriceRisk, 0.0);
}

TEST_F(MarginStepsTest, CombinedContractVegaIsSharedAmongTiersOfItsSign)
{
    CombinedContract cc = Empty();
    // All three tiers cover the same month tier. That is enough here, because their losses are set
    // by hand and no position has to find its tier.
    ICTiersRecordData icTiers;
    icTiers.NumberOfTiers = 3;
    icTiers.ICTier = {1, 2, 3};
    icTiers.StartMonthTier = {1, 1, 1};
    icTiers.EndMonthTier = {1, 1, 1};
    cc.SetMonthTiers(Testing::MonthTiers({1}, {"20250101"}, {"20251231"}));
    cc.SetIntercontractTiers(icTiers);
    // Largest loss in scenario 2 (index 1), paired with index 0 (even): (40 - 0) x 0.5 = 20.
    cc.LossValues.m_lossValues = {0, 40, 0, 0, 0, 0};
    cc.IntercontractTiers.at(1).LossValues.m_lossValues = {0, 60, 0, 0, 0, 0};
    cc.IntercontractTiers.at(2).LossValues.m_lossValues = {20, 0, 0, 0, 0, 0};
    cc.IntercontractTiers.at(3).LossValues.m_lossValues = {0, 20, 0, 0, 0, 0};
    cc.CalculateScanningRisk(Testing::Reference(), true);

    EXPECT_DOUBLE_EQ(cc.CombinedContractVega, 20.0);
    // Half of the even scenario's loss minus the odd one's: (60 - 0) / 2 = 30, (0 - 20) / 2 = -10
    // and (20 - 0) / 2 = 10. The sign therefore tells which scenario of the pair is the worse one.
    const Row preNetted{30, -10, 10};
    // The combined vega of 20 is split in proportion over the tiers that are positive like it, 30
    // + 10 = 40: 20 x 30 / 40 = 15 and 20 x 10 / 40 = 5. The negative tier gets 0.
    const Row shared{15, 0, 5};
    for (uint64_t n = 1; n <= 3; ++n) {
        const IntercontractTier& tier = cc.IntercontractTiers.at(n);
        EXPECT_DOUBLE_EQ(tier.PreNettedVega, preNetted[n - 1]) << n;
        EXPECT_DOUBLE_EQ(tier.TierVega, shared[n - 1]) << n;
        EXPECT_DOUBLE_EQ(tier.TierRemainingVega, shared[n - 1]) << n;
    }
}

TEST_F(MarginStepsTest, WithoutAnyLossThereIsNoVega)
{
    CombinedContract cc = Empty();
    cc.AddDefaultIntercontractTier();
    // The greatest value is the 0 of scenario 3. A loss has to be above zero to count, so the
    // index is -1 and not 2.
    cc.LossValues.m_lossValues = {-5, -10, 0, -1, -2, -3};
    cc.IntercontractTiers.at(1).LossValues.m_lossValues = {-5, -10, 0, -1, -2, -3};
    cc.CalculateScanningRisk(Testing::Reference(), true);

    EXPECT_EQ(cc.ScanningRiskIndex(), -1);
    EXPECT_EQ(cc.CombinedContractVega, 0.0);
    const IntercontractTier& tier = cc.IntercontractTiers.at(1);
    EXPECT_EQ(tier.PreNettedVega, 0.0);
    EXPECT_EQ(tier.TierVega, 0.0);
    EXPECT_EQ(tier.TierRemainingVega, 0.0);
    // No largest loss: the paired line is scenario 1's loss.
    EXPECT_DOUBLE_EQ(tier.PairedLine, -5.0);
    // Scenarios 1 and 2 average (-5 - 10) / 2 = -7.5, which is rounded half away from zero to -8.
    EXPECT_DOUBLE_EQ(tier.TimeRisk, -8.0);
}

TEST_F(MarginStepsTest, StrategySpreadTakesTheSmallestQuotientOfItsLegs)
{
    CombinedContract cc = Empty();
    // One spread takes 2 deltas of G1 on one side and 1 of G2 on the opposite side, and costs 25.
    // The step tries side "A" as long and then as short.
    cc.AddStrategySpread(Testing::StrategyData(1, 25, {"G1", "G2"}, {2, 1}, {"A", "B"}));
    SetGroup(cc, "G1", 10.0);
    SetGroup(cc, "G2", -3.0);
    cc.CalculateStrategySpreads();

    // Side "A": 10 / 2 and 3 / 1 give 3 spreads; side "B" finds G1 without short delta.
    EXPECT_DOUBLE_EQ(cc.StrategySpreads.at(1).NumberOfSpreads, 3.0);
    EXPECT_DOUBLE_EQ(cc.StrategySpreads.at(1).SpreadCharge, 75.0);
    EXPECT_DOUBLE_EQ(cc.StrategySpreadCharge, 75.0);
    const ExpiryGroupDelta& g1 = cc.ExpiryDeltas.at("G1");
    const ExpiryGroupDelta& g2 = cc.ExpiryDeltas.at("G2");
    // Three spreads use 3 x 2 = 6 of G1's 10. Strategy spreads lower both the side's delta and the
    // net delta, whereas tier spreads move only the net and used deltas of a group.
    EXPECT_DOUBLE_EQ(g1.LongDelta, 4.0);
    EXPECT_DOUBLE_EQ(g1.NetDelta, 4.0);
    EXPECT_DOUBLE_EQ(g1.UsedDelta, 6.0);
    EXPECT_DOUBLE_EQ(g2.ShortDelta, 0.0);
    EXPECT_DOUBLE_EQ(g2.NetDelta, 0.0);
    EXPECT_DOUBLE_EQ(g2.UsedDelta, 3.0);
    // The side stays "S" although the group's delta is used up.
    EXPECT_EQ(g2.Side, "S");
}

TEST_F(MarginStepsTest, StrategySpreadsMayBeFractional)
{
    CombinedContract cc = Empty();
    cc.AddStrategySpread(Testing::StrategyData(1, 10, {"G1", "G2"}, {1, 1}, {"A", "B"}));
    SetGroup(cc, "G1", 1.5);
    SetGroup(cc, "G2", -1.0);
    cc.CalculateStrategySpreads();
    // The smaller of 1.5 / 1 and 1 / 1 is 1, and G1 keeps the remaining 0.5.
    EXPECT_DOUBLE_EQ(cc.StrategySpreads.at(1).NumberOfSpreads, 1.0);
    EXPECT_DOUBLE_EQ(cc.ExpiryDeltas.at("G1").LongDelta, 0.5);
}

TEST_F(MarginStepsTest, StrategyLegWithoutItsGroupFormsNothing)
{
    CombinedContract cc = Empty();
    cc.AddStrategySpread(Testing::StrategyData(1, 10, {"G1", "G9"}, {1, 1}, {"A", "B"}));
    SetGroup(cc, "G1", 2.0);
    cc.CalculateStrategySpreads();
    EXPECT_EQ(cc.StrategySpreads.at(1).NumberOfSpreads, 0.0);
    EXPECT_EQ(cc.StrategySpreadCharge, 0.0);
    EXPECT_DOUBLE_EQ(cc.ExpiryDeltas.at("G1").LongDelta, 2.0);
    EXPECT_EQ(cc.ExpiryDeltas.at("G1").UsedDelta, 0.0);
    // Looking for a missing group must not insert an empty one into the map, where later steps
    // would find it.
    EXPECT_EQ(cc.ExpiryDeltas.count("G9"), 0u);
}

// A negative delta ratio makes a negative quotient: it forms no spread and charges nothing,
// rather than a negative charge that would lower the margin.
TEST_F(MarginStepsTest, NegativeSmallestQuotientFormsNoSpread)
{
    CombinedContract cc = Empty();
    // The quotients are 2 / -1 = -2 and 2 / 1 = 2. The smaller one, -2, decides, and the tier
    // spread below meets the same case with the ratios swapped.
    cc.AddStrategySpread(Testing::StrategyData(1, 10, {"G1", "G2"}, {-1, 1}, {"A", "B"}));
    // Tier bounds are compared with group names as text, so a tier running from "G1" to "G1" holds
    // exactly that group.
    cc.SetMonthTiers(Testing::MonthTiers({1, 2}, {"G1", "G2"}, {"G1", "G2"}));
    cc.AddTierSpread(Testing::TierSpreadData(1, 10.0, {1, 2}, {1, -1}, {"A", "B"}));
    SetGroup(cc, "G1", 2.0);
    SetGroup(cc, "G2", -2.0);

    cc.CalculateStrategySpreads();
    // This fills the month tiers' long and short deltas from what the strategy spreads left in the
    // groups, so it has to run between the two spread steps.
    cc.AssignExpiryGroupsToTiers();
    cc.CalculateIntermonthSpreads();

    EXPECT_EQ(cc.StrategySpreads.at(1).NumberOfSpreads, 0.0);
    EXPECT_EQ(cc.StrategySpreadCharge, 0.0);
    EXPECT_EQ(cc.IntermonthSpreads.at(1).NumberOfSpreads, 0.0);
    EXPECT_EQ(cc.IntermonthSpreadCharge, 0.0);
    EXPECT_DOUBLE_EQ(cc.IntermonthTiers.at(1).LongDelta, 2.0);
    EXPECT_DOUBLE_EQ(cc.IntermonthTiers.at(2).ShortDelta, 2.0);
    EXPECT_EQ(cc.ExpiryDeltas.at("G1").UsedDelta, 0.0);
    EXPECT_EQ(cc.ExpiryDeltas.at("G2").UsedDelta, 0.0);
}

TEST_F(MarginStepsTest, OtherMethodsFormNoChargesButStillFillTheTiers)
{
    CombinedContract cc = Testing::BuildCc1AccountA1();
    // Each of the three charges is switched off by a value other than 10.
    cc.StrategySpreadMethod = 1;
    cc.IntermonthSpreadMethod = 0;
    cc.PromptDateMethod = 11;
    Testing::RunMarginSteps(cc, true);

    EXPECT_EQ(cc.StrategySpreadCharge, 0.0);
    EXPECT_EQ(cc.IntermonthSpreadCharge, 0.0);
    EXPECT_EQ(cc.PromptDateCharge, 0.0);
    EXPECT_EQ(cc.IntermonthSpreads.at(1).NumberOfSpreads, 0.0);
    // The tiers are filled from the groups whatever the method, because the netting into
    // intercontract tiers needs them.
    EXPECT_DOUBLE_EQ(cc.IntermonthTiers.at(1).PreSpreadLongDelta, 2.0);
    // Month tier 2: long 1 (September) and short 1.5 (June) net to short 0.5.
    EXPECT_DOUBLE_EQ(cc.IntercontractTiers.at(1).LongDelta, 2.0);
    EXPECT_DOUBLE_EQ(cc.IntercontractTiers.at(1).ShortDelta, 0.5);
}

TEST_F(MarginStepsTest, TierSpreadHandsTheConsumedDeltaToTheTiersGroupsInNameOrder)
{
    CombinedContract cc = Empty();
    cc.SetMonthTiers(Testing::MonthTiers({1, 2}, {"20250101", "20250701"}, {"20250630", "20251231"}));
    cc.AddTierSpread(Testing::TierSpreadData(1, 12.5, {1, 2}, {1, 1}, {"A", "B"}));
    SetGroup(cc, "20250320", 2.0);
    SetGroup(cc, "20250620", 4.0);
    SetGroup(cc, "20250919", -1.0);
    SetGroup(cc, "20251219", -4.0);
    // Set by hand in place of AssignExpiryGroupsToTiers, and deliberately different from the group
    // totals of 6 and 5. The spread count follows the tier figures: the smaller of 5 / 1 and 3 / 1
    // is 3, charged 3 x 12.5 = 37.5.
    cc.IntermonthTiers.at(1).LongDelta = 5.0;
    cc.IntermonthTiers.at(2).ShortDelta = 3.0;
    cc.CalculateIntermonthSpreads();

    EXPECT_DOUBLE_EQ(cc.IntermonthSpreads.at(1).NumberOfSpreads, 3.0);
    EXPECT_DOUBLE_EQ(cc.IntermonthSpreadCharge, 37.5);
    EXPECT_DOUBLE_EQ(cc.IntermonthTiers.at(1).LongDelta, 2.0);
    EXPECT_DOUBLE_EQ(cc.IntermonthTiers.at(2).ShortDelta, 0.0);
    struct Expected {
        const char* group;
        double net;
        double used;
    };
    // Tier 1 hands out 3: March gives all its 2 and June the remaining 1, keeping 3. Tier 2 does
    // the same on the short side: September gives 1 and December 2, keeping -2. Used deltas are
    // positive on both sides.
    const Expected expected[] = {
        {"20250320", 0, 2}, {"20250620", 3, 1}, {"20250919", 0, 1}, {"20251219", -2, 2}};
    for (const Expected& e : expected) {
        EXPECT_DOUBLE_EQ(cc.ExpiryDeltas.at(e.group).NetDelta, e.net) << e.group;
        EXPECT_DOUBLE_EQ(cc.ExpiryDeltas.at(e.group).UsedDelta, e.used) << e.group;
        // Spreads move only the net and used deltas of a group.
        EXPECT_DOUBLE_EQ(cc.ExpiryDeltas.at(e.group).PreSpreadLongDelta, cc.ExpiryDeltas.at(e.group).LongDelta);
    }
}

TEST_F(MarginStepsTest, PromptDateChargesOnlyTheSideItNames)
{
    struct Case {
        const char* deltaSign;
        double spreadCharge;
        double outrightCharge;
    };
    // Used 1.234 x 7 = 8.638 and net 2.5 x 3 = 7.5, each rounded to the cent.
    const Case cases[] = {{"S", 0, 0}, {"L", 8.64, 7.5}, {"B", 8.64, 7.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deltaSign);
        CombinedContract cc = Empty();
        // G9 has a prompt date but no expiry group, so it must be passed over without a charge.
        cc.SetPromptDates(Testing::PromptData({"G1", "G9"}, {7, 7}, {3, 3}, {c.deltaSign, "B"}));
        SetGroup(cc, "G1", 2.5);
        // The spread charge takes the size of the used delta, so a negative one does not turn into
        // a credit.
        cc.ExpiryDeltas.at("G1").UsedDelta = -1.234;
        cc.CalculatePromptDateCharges();
        EXPECT_DOUBLE_EQ(cc.PromptDates.at("G1").SpreadCharge, c.spreadCharge);
        EXPECT_DOUBLE_EQ(cc.PromptDates.at("G1").OutrightCharge, c.outrightCharge);
        // The total adds the rounded amounts, 8.64 + 7.5 = 16.14, and does not round again from
        // 8.638.
        EXPECT_DOUBLE_EQ(cc.PromptDateCharge, c.spreadCharge + c.outrightCharge);
        EXPECT_EQ(cc.PromptDates.at("G9").SpreadCharge, 0.0);
    }
}

TEST_F(MarginStepsTest, MonthTiersAreNettedIntoTheirIntercontractTier)
{
    CombinedContract cc = Empty();
    cc.SetMonthTiers(Testing::MonthTiers({1, 2, 3, 4}, {"A", "B", "C", "D"}, {"A", "B", "C", "D"}));
    cc.AddDefaultIntercontractTier();
    for (auto& [number, tier] : cc.IntermonthTiers) {
        // Number 0 means that the month tier belongs to no intercontract tier.
        tier.IntercontractTier = number == 4 ? 0 : 1;
    }
    // Each pair is long, then short. Netting stays inside a month tier: 7 - 3 leaves long 4 and 2
    // - 6 leaves short 4. These two are added to separate sides and do not cancel, although the
    // tier's net delta is 0.
    const double deltas[4][2] = {{7, 3}, {2, 6}, {3, 3}, {9, 0}};
    for (uint64_t n = 1; n <= 4; ++n) {
        cc.IntermonthTiers.at(n).LongDelta = deltas[n - 1][0];
        cc.IntermonthTiers.at(n).ShortDelta = deltas[n - 1][1];
    }
    cc.NetTiersIntoIntercontractTiers();

    const IntercontractTier& tier = cc.IntercontractTiers.at(1);
    EXPECT_DOUBLE_EQ(tier.LongDelta, 4.0);
    EXPECT_DOUBLE_EQ(tier.ShortDelta, 4.0);
    EXPECT_DOUBLE_EQ(tier.NetDelta, 0.0);
    // An exactly flat tier nets to nothing, as a nearly flat one does.
    EXPECT_EQ(cc.IntermonthTiers.at(3).LongDelta, 0.0);
    EXPECT_EQ(cc.IntermonthTiers.at(3).ShortDelta, 0.0);
    // A tier without an intercontract tier is left as it is.
    EXPECT_EQ(cc.IntermonthTiers.at(4).LongDelta, 9.0);
}

TEST_F(MarginStepsTest, CustomerRatioByRegimeAndCustomerType)
{
    CombinedContract cc = Empty();
    cc.AddCustomerMarginRatios(CustMarginRatiosRecordData{"REG", 1.1, 1.2, 1.3, 1.4});
    struct Case {
        const char* regime;
        const char* customerType;
        double ratio;
        const char* warning;
    };
    // An empty regime gives 1 without a warning, even for an unknown customer type. A named regime
    // that is missing, or one without the type, also gives 1 but must warn.
    const Case cases[] = {
        {"", "X", 1.0, nullptr},
        {"REG", "M", 1.1, nullptr},
        {"REG", "H", 1.2, nullptr},
        {"REG", "S", 1.3, nullptr},
        {"REG", "O", 1.4, nullptr},
        {"REG", "X", 1.0, "Missing Customer Ratio for {REG} {X} - assuming 1"},
        {"EU", "M", 1.0, "Missing Customer Ratio for {EU} {M} - assuming 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.regime) + "/" + c.customerType);
        // A new recorder for each case, so that a warning is counted only for the lookup that
        // raised it.
        Testing::RecordedLog log;
        EXPECT_EQ(cc.GetCustomerRatio(c.regime, c.customerType), c.ratio);
        if (c.warning == nullptr) {
            EXPECT_TRUE(log.Warnings().empty());
        } else {
            // Stops the test if there is not exactly one entry, since entries[0] is read next.
            ASSERT_EQ(log.entries.size(), 1u);
            EXPECT_EQ(log.entries[0].code, 7u);
            EXPECT_EQ(log.entries[0].text, c.warning);
        }
    }
}

} // namespace
} // namespace Tolvarin::Calc
