// The seven margin steps and the margin formula on hand-checked combined contracts (built in
// tests/model/marginFixtures.h): every intermediate figure and the final CSV row.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/initialMargin.h"
#include "tests/model/marginFixtures.h"

namespace Tolvarin::Calc {
namespace {

using Row = std::vector<double>;

// The length is asserted so that the loop cannot read past a shorter actual row. The assertion
// leaves this helper only, and the calling test goes on.
void ExpectRow(const Row& actual, const Row& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(actual[i], expected[i]) << "scenario index " << i;
    }
}

// Filled by position, so the order of the fields matters. The net delta carries a sign, while the
// long and short deltas are sizes: a net of -1.5 goes with a short delta of 1.5. The used delta is
// what spreads have consumed so far.
struct GroupFigures {
    double netDelta;
    double longDelta;
    double shortDelta;
    double usedDelta;
    const char* side;
};

void ExpectGroup(const CombinedContract& cc, const std::string& name, const GroupFigures& expected)
{
    SCOPED_TRACE("expiry group " + name);
    const ExpiryGroupDelta& group = cc.ExpiryDeltas.at(name);
    EXPECT_DOUBLE_EQ(group.NetDelta, expected.netDelta);
    EXPECT_DOUBLE_EQ(group.LongDelta, expected.longDelta);
    EXPECT_DOUBLE_EQ(group.ShortDelta, expected.shortDelta);
    EXPECT_DOUBLE_EQ(group.UsedDelta, expected.usedDelta);
    EXPECT_EQ(group.Side, expected.side);
}

void ExpectMonthTier(const CombinedContract& cc, uint64_t number, double longDelta, double shortDelta)
{
    SCOPED_TRACE("month tier " + std::to_string(number));
    EXPECT_DOUBLE_EQ(cc.IntermonthTiers.at(number).LongDelta, longDelta);
    EXPECT_DOUBLE_EQ(cc.IntermonthTiers.at(number).ShortDelta, shortDelta);
}

// With the scanning risk S and the loss P of its paired scenario, the futures price risk is (S +
// P) / 2 and the volatility risk is S less that mean: 1700 and 1650 give 1675 and 25. The weighted
// figure divides the mean by the size of the tier's WfprDelta. The two uncapped fields stay zero
// unless the cap has lowered the figure.
struct TierSplit {
    double scanningRisk;
    double timeRisk;
    double pairedLine;
    double futuresPriceRisk;
    double volatilityRisk;
    double preNettedVega;
    double weightedFuturesPriceRisk;
    double uncappedWfpr;
    double unroundedWfpr;
    double uncappedUnroundedWfpr;
};

void ExpectTierSplit(const IntercontractTier& tier, const TierSplit& expected)
{
    SCOPED_TRACE("intercontract tier " + std::to_string(tier.Tier));
    EXPECT_DOUBLE_EQ(tier.ScanningRisk(), expected.scanningRisk);
    EXPECT_DOUBLE_EQ(tier.TimeRisk, expected.timeRisk);
    EXPECT_DOUBLE_EQ(tier.PairedLine, expected.pairedLine);
    EXPECT_DOUBLE_EQ(tier.FuturesPriceRisk, expected.futuresPriceRisk);
    // Differences of nearly equal losses, never rounded: they keep the noise of the decimal cents.
    EXPECT_NEAR(tier.VolatilityRisk, expected.volatilityRisk, 1e-9);
    EXPECT_NEAR(tier.PreNettedVega, expected.preNettedVega, 1e-9);
    EXPECT_DOUBLE_EQ(tier.WeightedFuturesPriceRisk, expected.weightedFuturesPriceRisk);
    EXPECT_DOUBLE_EQ(tier.UncappedWFPR, expected.uncappedWfpr);
    EXPECT_DOUBLE_EQ(tier.UnroundedWeightedFuturesPriceRisk, expected.unroundedWfpr);
    EXPECT_DOUBLE_EQ(tier.UncappedUnroundedWFPR, expected.uncappedUnroundedWfpr);
}

// The three results that ApplyInitialMargin takes next to the combined contract. The tests only
// look at the returned record and the contract's own row.
struct Totals {
    Results exchange;
    Results marginGroup;
    Results account;
};

// The CSV row of a combined contract's result, as the result file shows it.
std::string CsvRow(const CombinedContract& cc, const std::string& account, const std::string& exchange)
{
    std::ostringstream stream;
    // Needs at least one record, so ApplyInitialMargin must have run on this contract before. Only
    // the first currency is written.
    const auto& [currency, record] = *cc.Results.Records.begin();
    Results::WriteCsvRow(stream, {"", account}, currency, record, cc.CombinedCode, exchange);
    return stream.str();
}

class MarginFixturesTest : public ::testing::Test {
protected:
    void SetUp() override { Testing::LoadFixtureReferenceData(); }
};

// Account A1 of CC1, each step checked as it runs.
TEST_F(MarginFixturesTest, AccountA1SpreadsEveryKindInOneCurrency)
{
    CombinedContract cc = Testing::BuildCc1AccountA1();

    cc.AggregatePositions(Testing::Reference());
    const Contract& future = cc.GetContract({"F1", "F"});
    const Contract& option = cc.GetContract({"F1", "O"});
    // Series losses: (tick value x lots) x ticks, in dollars.
    ExpectRow(future.GetExpiry("20250321").GetSeries({0, "FU"}).Losses, {0, 0, -2000, -2000, 2000, 2000});
    ExpectRow(future.GetExpiry("20250620").GetSeries({0, "FU"}).Losses, {0, 0, 1000, 1000, -1000, -1000});
    ExpectRow(future.GetExpiry("20250919").Losses, {0, 0, -1000, -1000, 1000, 1000});
    ExpectRow(option.GetExpiry("20250620").GetSeries({1000, "CA"}).Losses, {200, -200, 700, 500, -300, -350});
    // Long 2, short 1 and long 1 leave 2 lots: 2 x 10 x -100 = -2000 in the price up scenarios.
    ExpectRow(future.LossValues.m_lossValues, {0, 0, -2000, -2000, 2000, 2000});
    ExpectRow(option.LossValues.m_lossValues, {200, -200, 700, 500, -300, -350});
    // Future and option share the key of code and currency, so their losses net in one row: -2000
    // + 700 = -1300.
    ExpectRow(cc.LossValues.m_beforeShift.at({"F1", "USD"}), {200, -200, -1300, -1500, 1700, 1650});
    ExpectRow(cc.IntercontractTiers.at(1).LossValues.m_beforeShift.at({"F1", "USD"}),
              {200, -200, -1300, -1500, 1700, 1650});
    EXPECT_DOUBLE_EQ(option.GetExpiry("20250620").GetSeries({1000, "CA"}).NetDelta, -0.5);
    EXPECT_DOUBLE_EQ(future.GetExpiry("20250321").NetDelta, 2.0);
    EXPECT_DOUBLE_EQ(future.GetExpiry("20250321").NetPosition, 2.0);
    // Only the short call counts; the short June future does not.
    EXPECT_DOUBLE_EQ(cc.NumberOfShortOptions, 1.0);
    EXPECT_FALSE(cc.HasExpiryGroups);
    ExpectGroup(cc, "20250321", {2, 2, 0, 0, "L"});
    // June joins the future's -1 and the option's -0.5 in one group.
    ExpectGroup(cc, "20250620", {-1.5, 0, 1.5, 0, "S"});
    ExpectGroup(cc, "20250919", {1, 1, 0, 0, "L"});
    EXPECT_DOUBLE_EQ(cc.IntercontractTiers.at(1).WfprDelta, 1.5);
    EXPECT_DOUBLE_EQ(cc.IntercontractTiers.at(1).NetDelta, 1.5);

    cc.CalculateScanningRisk(Testing::Reference(), true);
    // Tick value 10 times the initial margin rate of 100.
    EXPECT_DOUBLE_EQ(cc.MaxWFPR, 1000.0);
    ExpectRow(cc.LossValues.m_lossValues, {200, -200, -1300, -1500, 1700, 1650});
    EXPECT_DOUBLE_EQ(cc.ScanningRisk(), 1700.0);
    // The index counts from zero, while the record and the CSV row below give the same scenario as
    // 5.
    EXPECT_EQ(cc.ScanningRiskIndex(), 4);
    // Scenario 5 pairs with 6 (index 5, odd): (1650 - 1700) x 0.5.
    EXPECT_DOUBLE_EQ(cc.CombinedContractVega, -25.0);
    // A reference, so the checks after the later steps see the tier as those steps leave it.
    const IntercontractTier& tier = cc.IntercontractTiers.at(1);
    // 1675 / 1.5 = 1116.67, rounded 1117, capped at 1000.
    ExpectTierSplit(tier, {1700, 0, 1650, 1675, 25, -25, 1000, 1117, 1000, 1675.0 / 1.5});
    EXPECT_DOUBLE_EQ(tier.TierVega, -25.0);
    EXPECT_DOUBLE_EQ(tier.TierRemainingVega, -25.0);

    cc.CalculateStrategySpreads();
    // September long 1 against June short 1.5: one spread at 30.
    EXPECT_DOUBLE_EQ(cc.StrategySpreads.at(1).NumberOfSpreads, 1.0);
    EXPECT_DOUBLE_EQ(cc.StrategySpreads.at(1).SpreadCharge, 30.0);
    EXPECT_DOUBLE_EQ(cc.StrategySpreadCharge, 30.0);
    // A strategy spread lowers the net delta and also the long or short delta, and moves the
    // amount into the used delta. The side stays "L" although nothing is left.
    ExpectGroup(cc, "20250919", {0, 0, 0, 1, "L"});
    ExpectGroup(cc, "20250620", {-0.5, 0, 0.5, 1, "S"});

    // Has to follow the strategy spreads, because the month tiers take only the delta these left
    // over: June's 0.5 and not its 1.5.
    cc.AssignExpiryGroupsToTiers();
    ExpectMonthTier(cc, 1, 2, 0);
    ExpectMonthTier(cc, 2, 0, 0.5);
    // Remembers the short delta as it was before the tier spreads, which take the tier's own
    // figure down to zero in the next step.
    EXPECT_DOUBLE_EQ(cc.IntermonthTiers.at(2).PreSpreadShortDelta, 0.5);
    EXPECT_EQ(cc.ExpiryDeltas.at("20250321").Tier, 1u);
    EXPECT_EQ(cc.ExpiryDeltas.at("20250919").Tier, 2u);

    cc.CalculateIntermonthSpreads();
    // Tier 1 long 2 against tier 2 short 0.5: half a spread at 40.
    EXPECT_DOUBLE_EQ(cc.IntermonthSpreads.at(1).NumberOfSpreads, 0.5);
    EXPECT_DOUBLE_EQ(cc.IntermonthSpreadCharge, 20.0);
    ExpectMonthTier(cc, 1, 1.5, 0);
    ExpectMonthTier(cc, 2, 0, 0);
    // Unlike a strategy spread, a tier spread lowers only the group's net delta. The long delta of
    // 2 stays, and the used delta grows by 0.5.
    ExpectGroup(cc, "20250321", {1.5, 2, 0, 0.5, "L"});
    // The used delta adds up over both kinds of spread: 1 from the strategy and 0.5 from the
    // tiers.
    ExpectGroup(cc, "20250620", {0, 0, 0.5, 1.5, "S"});

    cc.CalculatePromptDateCharges();
    // March ("B"): used 0.5 x 10 and net 1.5 x 5; June ("L") is short and pays nothing.
    EXPECT_DOUBLE_EQ(cc.PromptDates.at("20250321").SpreadCharge, 5.0);
    EXPECT_DOUBLE_EQ(cc.PromptDates.at("20250321").OutrightCharge, 7.5);
    EXPECT_DOUBLE_EQ(cc.PromptDates.at("20250620").SpreadCharge, 0.0);
    EXPECT_DOUBLE_EQ(cc.PromptDates.at("20250620").OutrightCharge, 0.0);
    EXPECT_DOUBLE_EQ(cc.PromptDateCharge, 12.5);

    cc.NetTiersIntoIntercontractTiers();
    // The one default intercontract tier gathers what both month tiers have left, 1.5 + 0.
    EXPECT_DOUBLE_EQ(tier.LongDelta, 1.5);
    EXPECT_DOUBLE_EQ(tier.ShortDelta, 0.0);
    EXPECT_DOUBLE_EQ(tier.NetDelta, 1.5);

    Totals totals;
    const ResultRecord record = ApplyInitialMargin(cc, "REG", "S", totals.exchange, totals.marginGroup, totals.account);
    EXPECT_EQ(record.Scenario, 5);
    EXPECT_DOUBLE_EQ(record.ShortOptionCharge, 50.0);
    // 1700 + 30 + 20 + 12.5 = 1762.5. The short option charge of 50 is not added: it is a floor,
    // and counts only when it exceeds that sum.
    EXPECT_DOUBLE_EQ(record.BaseInitialMargin, 1762.5);
    EXPECT_DOUBLE_EQ(record.ClearingHouseMargin, 2203.125);
    // The ratios apply in turn: 1762.5 x 1.25 for the clearing house, then x 1.5 for customer type
    // "S". The results are not rounded to the cent.
    EXPECT_DOUBLE_EQ(record.InitialMargin, 3304.6875);
    EXPECT_EQ(CsvRow(cc, "A1", "X1"),
              "A1,CC1,USD,5,-1700.000000,-30.000000,-20.000000,-12.500000,0.000000,-50.000000,-1762.500000,"
              "1.250000,-2203.125000,1.500000,-3304.687500,X1\n");
}

// Account A2 of CC1: two short calls whose short option charge outweighs their scanning risk.
TEST_F(MarginFixturesTest, AccountA2ShortOptionChargeWinsOverTheScanningRisk)
{
    CombinedContract cc = Testing::BuildCc1AccountA2();
    // Created before the steps run, so that a warning from any of them is recorded.
    Testing::RecordedLog log;
    Testing::RunMarginSteps(cc, true);

    // Minus 2 lots x 10 x the ticks of the call, so the ticks -1, 1, -2, -1 turn into 20, -20, 40,
    // 20.
    ExpectRow(cc.LossValues.m_lossValues, {20, -20, 40, 20, 0, 0});
    EXPECT_EQ(cc.ScanningRiskIndex(), 2);
    EXPECT_DOUBLE_EQ(cc.CombinedContractVega, -10.0);
    EXPECT_DOUBLE_EQ(cc.NumberOfShortOptions, 2.0);
    const IntercontractTier& tier = cc.IntercontractTiers.at(1);
    EXPECT_DOUBLE_EQ(tier.WfprDelta, -0.1);
    // 30 / 0.1 = 300 is under the cap of 1000, so both uncapped fields stay zero. The division
    // uses the size of the delta, which is negative here.
    ExpectTierSplit(tier, {40, 0, 20, 30, 10, -10, 300, 0, 300, 0});
    // No strategy spread (September holds nothing) and no tier spread (tier 1 holds nothing).
    EXPECT_DOUBLE_EQ(cc.StrategySpreads.at(1).NumberOfSpreads, 0.0);
    EXPECT_DOUBLE_EQ(cc.IntermonthSpreads.at(1).NumberOfSpreads, 0.0);
    EXPECT_DOUBLE_EQ(cc.PromptDateCharge, 0.0);
    EXPECT_DOUBLE_EQ(tier.ShortDelta, 0.1);
    EXPECT_DOUBLE_EQ(tier.NetDelta, -0.1);

    Totals totals;
    ApplyInitialMargin(cc, "", "", totals.exchange, totals.marginGroup, totals.account);
    EXPECT_TRUE(log.Warnings().empty());
    // The floor of 2 x 50 = 100 beats the scanning risk of 40, and x 1.25 gives 125. Charges are
    // written with their sign turned, which shows a zero charge as -0.000000.
    EXPECT_EQ(CsvRow(cc, "A2", "X1"),
              "A2,CC1,USD,3,-40.000000,-0.000000,-0.000000,-0.000000,0.000000,-100.000000,-100.000000,"
              "1.250000,-125.000000,1.000000,-125.000000,X1\n");
}

// Account B1 of CC2: dollar contracts margined in euros next to a euro contract.
TEST_F(MarginFixturesTest, AccountB1ConvertsDollarLossesIntoTheEuroMargin)
{
    CombinedContract cc = Testing::BuildCc2AccountB1();

    cc.AggregatePositions(Testing::Reference());
    const Contract& option = cc.GetContract({"G1", "O"});
    const Expiry& juneOptions = option.GetExpiry("20250620");
    // Minus 3 lots x 12.5 = -37.5 per tick; -2.4 ticks give 90.
    ExpectRow(juneOptions.GetSeries({4500, "C"}).Losses, {90, -105, 547.5, 420, -502.5, -630});
    ExpectRow(juneOptions.GetSeries({4400, "P"}).Losses, {-15, 20, 110, 145, -130, -95});
    // 20 x 30.12345 = 602.469 is rounded to the cent in the contract currency.
    ExpectRow(cc.GetContract({"H1", "F"}).LossValues.m_lossValues, {-10, 5, 602.47, 613.58, -602.47, -619.75});
    ExpectRow(option.LossValues.m_lossValues, {75, -85, 657.5, 565, -632.5, -725});
    // The dollar futures give -2500 for June and 1575 for September in scenario 3; with the
    // options' 657.5 that makes -267.5.
    ExpectRow(cc.LossValues.m_beforeShift.at({"G1", "USD"}), {75, -85, -267.5, -360, 292.5, 200});
    // The options' expiry lies in intercontract tier 1 by its first group, June.
    ExpectRow(cc.IntercontractTiers.at(1).LossValues.m_beforeShift.at({"G1", "USD"}),
              {75, -85, -1842.5, -1935, 1867.5, 1775});
    // Only the September future falls here, -3 x 12.5 x -42 = 1575. Before conversion the two
    // tiers add up to the combined contract: -1842.5 + 1575 = -267.5.
    ExpectRow(cc.IntercontractTiers.at(2).LossValues.m_beforeShift.at({"G1", "USD"}),
              {0, 0, 1575, 1575, -1575, -1575});
    EXPECT_DOUBLE_EQ(juneOptions.GetSeries({4500, "C"}).NetDelta, -1.37034);
    EXPECT_DOUBLE_EQ(juneOptions.NetDelta, -1.72034);
    // -1.72034 / 2 = -0.86017 rounds to -0.8602; the last group takes the remainder.
    ASSERT_EQ(juneOptions.ExpiryGroups.size(), 2u);
    EXPECT_EQ(juneOptions.ExpiryGroups[0].first, "20250620");
    EXPECT_DOUBLE_EQ(juneOptions.ExpiryGroups[0].second, -0.8602);
    EXPECT_EQ(juneOptions.ExpiryGroups[1].first, "20250919");
    // Giving the remainder to the last group keeps the sum exact: -0.8602 - 0.86014 = -1.72034.
    EXPECT_DOUBLE_EQ(juneOptions.ExpiryGroups[1].second, -0.86014);
    EXPECT_TRUE(option.HasExpiryGroups);
    EXPECT_FALSE(cc.GetContract({"G1", "F"}).HasExpiryGroups);
    // One contract with an expiry spread over several groups is enough to set this for the
    // combined contract.
    EXPECT_TRUE(cc.HasExpiryGroups);
    EXPECT_DOUBLE_EQ(cc.NumberOfShortOptions, 3.0);
    // 5 from the future less the 0.8602 that the options place in June.
    ExpectGroup(cc, "20250620", {4.1398, 4.1398, 0, 0, "L"});
    ExpectGroup(cc, "20250919", {-3.86014, 0, 3.86014, 0, "S"});
    ExpectGroup(cc, "20251219", {-2, 0, 2, 0, "S"});
    // The options count here with their whole delta, 5 - 1.72034, because their expiry belongs to
    // this tier. The group deltas above take it in two halves instead.
    EXPECT_DOUBLE_EQ(cc.IntercontractTiers.at(1).WfprDelta, 3.27966);
    EXPECT_DOUBLE_EQ(cc.IntercontractTiers.at(2).WfprDelta, -5.0);

    cc.CalculateScanningRisk(Testing::Reference(), true);
    // Equals H1's 45 ticks at a tick value of 10.
    EXPECT_DOUBLE_EQ(cc.MaxWFPR, 450.0);
    // Dollars at 0.9137 x 1.06 = 0.968522 up and 0.9137 x 0.96 = 0.877152 down, the larger kept.
    ExpectRow(*cc.LossValues.ShiftedUp({"G1", "USD"}), {72.64, -82.32, -259.08, -348.67, 283.29, 193.70});
    ExpectRow(*cc.LossValues.ShiftedDown({"G1", "USD"}), {65.79, -74.56, -234.64, -315.77, 256.57, 175.43});
    // The gains take the smaller conversion, -74.56 and not -82.32, since that is the higher
    // value.
    ExpectRow(*cc.LossValues.Chosen({"G1", "USD"}), {72.64, -74.56, -234.64, -315.77, 283.29, 193.70});
    // The euro row of H1 is added after conversion: -234.64 + 602.47 = 367.83.
    ExpectRow(cc.LossValues.m_lossValues, {62.64, -69.56, 367.83, 297.81, -319.18, -426.05});
    EXPECT_DOUBLE_EQ(cc.ScanningRisk(), 367.83);
    EXPECT_EQ(cc.ScanningRiskIndex(), 2);
    EXPECT_DOUBLE_EQ(cc.CombinedContractVega, -35.01);
    const IntercontractTier& tier1 = cc.IntercontractTiers.at(1);
    const IntercontractTier& tier2 = cc.IntercontractTiers.at(2);
    // Each tier converts its own dollar row and picks its own rate direction, so the converted
    // tiers no longer add up to the combined contract. In scenario 3 they give -1616.15 + 2127.89
    // = 511.74 against 367.83.
    ExpectRow(tier1.LossValues.m_lossValues, {72.64, -74.56, -1616.15, -1697.29, 1808.71, 1719.13});
    ExpectRow(tier2.LossValues.m_lossValues, {-10, 5, 2127.89, 2139.00, -1983.98, -2001.26});
    // Tier 1: 1764.92 / 3.27966 = 538.14, capped at 450. Tier 2: 2136.445 / 5 = 427.289, under it.
    ExpectTierSplit(tier1, {1808.71, -1, 1719.13, 1764.92, 44.79, -40.57, 450, 538, 450, 1764.92 / 3.27966});
    // The time risk is the mean of the first two scenarios in whole units: (-10 + 5) / 2 = -2.5
    // becomes -3. The pre-netted vega takes the scenario pair of the combined contract, not that
    // of the tier's own largest loss: (2139 - 2127.89) / 2 = 5.555, and for tier 1 (-1697.29 +
    // 1616.15) / 2 = -40.57.
    ExpectTierSplit(tier2, {2139, -3, 2127.89, 2136.445, 5.555, 5.555, 427, 0, 427.289, 0});
    // Only tier 1's vega has the sign of the combined contract's.
    EXPECT_DOUBLE_EQ(tier1.TierVega, -35.0);
    EXPECT_DOUBLE_EQ(tier1.TierRemainingVega, -35.0);
    EXPECT_DOUBLE_EQ(tier2.TierVega, 0.0);

    cc.CalculateStrategySpreads();
    // June long 4.1398 against September short 3.86014; 15 x 3.86014 = 57.9021.
    EXPECT_DOUBLE_EQ(cc.StrategySpreads.at(1).NumberOfSpreads, 3.86014);
    EXPECT_DOUBLE_EQ(cc.StrategySpreadCharge, 57.90);
    // 4.1398 - 3.86014 leaves 0.27966 of June for the tier spread.
    ExpectGroup(cc, "20250620", {0.27966, 0.27966, 0, 3.86014, "L"});
    ExpectGroup(cc, "20250919", {0, 0, 0, 3.86014, "S"});

    cc.AssignExpiryGroupsToTiers();
    ExpectMonthTier(cc, 1, 0.27966, 0);
    // September is used up by the strategy spread, so only December's short 2 remains in this
    // tier.
    ExpectMonthTier(cc, 2, 0, 2);

    cc.CalculateIntermonthSpreads();
    // 0.27966 spreads at 25.5 = 7.13133.
    EXPECT_DOUBLE_EQ(cc.IntermonthSpreads.at(1).NumberOfSpreads, 0.27966);
    EXPECT_DOUBLE_EQ(cc.IntermonthSpreadCharge, 7.13);
    ExpectMonthTier(cc, 1, 0, 0);
    ExpectMonthTier(cc, 2, 0, 1.72034);
    ExpectGroup(cc, "20250620", {0, 0.27966, 0, 4.1398, "L"});
    ExpectGroup(cc, "20250919", {0, 0, 0, 3.86014, "S"});
    // December alone meets June's remainder: 2 - 0.27966 = 1.72034 stays open, and the short delta
    // keeps its 2.
    ExpectGroup(cc, "20251219", {-1.72034, 0, 2, 0.27966, "S"});

    cc.CalculatePromptDateCharges();
    // The used delta from both kinds of spread is charged: 4.1398 x 4 = 16.5592, rounded to the
    // cent.
    EXPECT_DOUBLE_EQ(cc.PromptDates.at("20250620").SpreadCharge, 16.56);
    EXPECT_DOUBLE_EQ(cc.PromptDates.at("20250620").OutrightCharge, 0.0);
    // The sign "S" charges short groups, and September is short: 3.86014 x 3 = 11.58042. Its net
    // delta is zero, so no outright charge arises.
    EXPECT_DOUBLE_EQ(cc.PromptDates.at("20250919").SpreadCharge, 11.58);
    EXPECT_DOUBLE_EQ(cc.PromptDates.at("20251219").SpreadCharge, 1.40);
    // The open 1.72034 x 2 = 3.44068.
    EXPECT_DOUBLE_EQ(cc.PromptDates.at("20251219").OutrightCharge, 3.44);
    EXPECT_DOUBLE_EQ(cc.PromptDateCharge, 32.98);

    cc.NetTiersIntoIntercontractTiers();
    EXPECT_DOUBLE_EQ(tier1.LongDelta, 0.0);
    EXPECT_DOUBLE_EQ(tier1.ShortDelta, 0.0);
    EXPECT_DOUBLE_EQ(tier1.NetDelta, 0.0);
    EXPECT_DOUBLE_EQ(tier2.ShortDelta, 1.72034);
    EXPECT_DOUBLE_EQ(tier2.NetDelta, -1.72034);

    Totals totals;
    const ResultRecord record = ApplyInitialMargin(cc, "REG", "H", totals.exchange, totals.marginGroup, totals.account);
    // 367.83 + 57.90 + 7.13 + 32.98 = 465.84, well above the short option floor of 3 x 20 = 60.
    EXPECT_DOUBLE_EQ(record.BaseInitialMargin, 465.84);
    EXPECT_DOUBLE_EQ(record.ClearingHouseMargin, 512.424);
    // Customer type "H" takes the ratio 0.9, which puts the customer's margin below the clearing
    // house margin.
    EXPECT_DOUBLE_EQ(record.InitialMargin, 461.1816);
    EXPECT_EQ(CsvRow(cc, "B1", "X2"),
              "B1,CC2,EUR,3,-367.830000,-57.900000,-7.130000,-32.980000,0.000000,-60.000000,-465.840000,"
              "1.100000,-512.424000,0.900000,-461.181600,X2\n");
}

TEST_F(MarginFixturesTest, WithoutTheCapTheWeightedFuturesPriceRiskStaysAsRounded)
{
    CombinedContract a1 = Testing::BuildCc1AccountA1();
    Testing::RunMarginSteps(a1, false);
    // The same account as before, now with 1117 kept where the cap gave 1000. The uncapped fields
    // are zero because no cap was applied, not because there was no risk.
    ExpectTierSplit(a1.IntercontractTiers.at(1), {1700, 0, 1650, 1675, 25, -25, 1117, 0, 1675.0 / 1.5, 0});

    CombinedContract b1 = Testing::BuildCc2AccountB1();
    Testing::RunMarginSteps(b1, false);
    EXPECT_DOUBLE_EQ(b1.IntercontractTiers.at(1).WeightedFuturesPriceRisk, 538.0);
    EXPECT_DOUBLE_EQ(b1.IntercontractTiers.at(1).UncappedWFPR, 0.0);
}

// Without strategy spreads June's whole short delta meets March in the tier spread.
TEST_F(MarginFixturesTest, AccountA1WithoutStrategySpreadsSpreadsMoreBetweenTiers)
{
    CombinedContract cc = Testing::BuildCc1AccountA1();
    // Must be set before the steps run, since CalculateStrategySpreads is one of them.
    cc.StrategySpreadMethod = 1;
    Testing::RunMarginSteps(cc, true);

    EXPECT_DOUBLE_EQ(cc.StrategySpreads.at(1).NumberOfSpreads, 0.0);
    EXPECT_DOUBLE_EQ(cc.StrategySpreadCharge, 0.0);
    // Tier 1 is long 2 and tier 2 short 1.5, so 1.5 spreads form at 40 each. With the strategy
    // spread only 0.5 was left.
    EXPECT_DOUBLE_EQ(cc.IntermonthSpreads.at(1).NumberOfSpreads, 1.5);
    EXPECT_DOUBLE_EQ(cc.IntermonthSpreadCharge, 60.0);
    // March now has 1.5 used at 10 and 0.5 open at 5.
    EXPECT_DOUBLE_EQ(cc.PromptDates.at("20250321").SpreadCharge, 15.0);
    EXPECT_DOUBLE_EQ(cc.PromptDates.at("20250321").OutrightCharge, 2.5);
    // March's remaining 0.5 plus September's 1, which no spread has touched here.
    EXPECT_DOUBLE_EQ(cc.IntercontractTiers.at(1).LongDelta, 1.5);

    Totals totals;
    const ResultRecord record = ApplyInitialMargin(cc, "REG", "S", totals.exchange, totals.marginGroup, totals.account);
    // 1700 + 60 + 15 + 2.5, which is 15 more than with the strategy spread.
    EXPECT_DOUBLE_EQ(record.BaseInitialMargin, 1777.5);
    EXPECT_DOUBLE_EQ(record.InitialMargin, 3332.8125);
}

} // namespace
} // namespace Tolvarin::Calc
