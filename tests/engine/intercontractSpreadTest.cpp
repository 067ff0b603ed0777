// Intercontract spreads on models built in memory for one account, every figure worked out by
// hand from the tiers' deltas, vega, weighted futures price risks and losses.
//
// Four scenarios paired 1-2 and 3-4; USD with two decimals. A tier's scanning risk is the largest
// of its losses, set here as the scanning risk step leaves it.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/errorException.h"
#include "common/single.h"
#include "engine/engine.h"
#include "engine/marginRun.h"
#include "engine/positionSet.h"
#include "tests/model/marginFixtures.h"
#include "tests/model/modelTestSupport.h"

namespace Tolvarin::Calc {
namespace {

using Common::Single;
using Testing::LoadScenarios;
using Testing::RecordedLog;
using Testing::SetCurrency;

// A leg of a record "14": exchange, combined contract, tier, side, ratio.
struct LegData {
    std::string exchange;
    std::string combined;
    uint64_t tier;
    std::string side;
    int32_t ratio;
};

// The figures of a tier that the spreads read.
struct TierData {
    double longDelta = 0.0;
    double shortDelta = 0.0;
    double netDelta = 0.0;
    double remainingVega = 0.0;
    double wfpr = 0.0;
    double unroundedWfpr = 0.0;
    std::vector<double> losses{0.0, 0.0, 0.0, 0.0};
};

class IntercontractSpreadTest : public ::testing::Test {
protected:
    IntercontractSpreadTest() { Reset(); }

    // No spreads, a new run with two empty margin groups, the scenarios and the currency.
    void Reset()
    {
        run.reset();
        engine.UnloadParameters();
        LoadScenarios(4);
        SetCurrency("USD", -2);
        run = engine.NewRun(set, MarginRun::Options());
        run->MarginGroups()["MG1"] = MarginGroup("MG1", "Main");
        run->MarginGroups()["MG2"] = MarginGroup("MG2", "Second");
    }

    // A combined contract with tier 1 holding the figures, under the exchange of a margin group.
    IntercontractTier& AddTier(const std::string& marginGroup, const std::string& exchange,
                               const std::string& combined, const TierData& data)
    {
        MarginGroup& group = run->MarginGroups()[marginGroup];
        if (group.Exchanges.count(exchange) == 0) {
            group.Exchanges.emplace(exchange, Exchange(exchange, "Exchange " + exchange, "F"));
        }
        Exchange& held = group.Exchanges[exchange];
        held.AddCombinedContract(combined, CombinedContract(combined, combined + " description", "CG", marginGroup,
                                                            "USD", 0.0, 0.0, 0, 10, 10, 10, "20241231"));
        CombinedContract& cc = held.GetCombinedContract(combined);
        cc.IntercontractTiers.emplace(1, IntercontractTier(1, 1, 1, "20240101", "20241231"));
        IntercontractTier& tier = cc.IntercontractTiers.at(1);
        tier.LongDelta = data.longDelta;
        tier.ShortDelta = data.shortDelta;
        tier.NetDelta = data.netDelta;
        tier.WfprDelta = data.netDelta;
        tier.TierRemainingVega = data.remainingVega;
        tier.WeightedFuturesPriceRisk = data.wfpr;
        tier.UnroundedWeightedFuturesPriceRisk = data.unroundedWfpr;
        tier.LossValues.m_lossValues = data.losses;
        for (size_t i = 0; i < data.losses.size(); ++i) {
            if (data.losses[i] > tier.LossValues.m_largestLoss) {
                tier.LossValues.m_largestLoss = data.losses[i];
                tier.LossValues.m_largestLossIndex = static_cast<int32_t>(i);
            }
        }
        return tier;
    }

    void AddSpread(const std::string& group, int32_t priority, int32_t method, double creditRate, double offsetRate,
                   const std::vector<LegData>& legs)
    {
        ICSpreadsRecordData record;
        record.ContractGroup = group;
        record.Priority = priority;
        record.Method = method;
        record.CreditRate = creditRate;
        record.OffsetRate = offsetRate;
        record.NumberOfLegs = legs.size();
        for (const LegData& leg : legs) {
            record.ExchangeCode.push_back(leg.exchange);
            record.CombinedContract.push_back(leg.combined);
            record.TierNumber.push_back(leg.tier);
            record.SpreadSide.push_back(leg.side);
            record.DeltaSpreadRatio.push_back(leg.ratio);
        }
        engine.AddIntercontractSpread(record, "XA");
    }

    // The spread with the figures of the account the run calculated last.
    const IntercontractSpread& Spread(const std::string& group, int32_t priority)
    {
        return run->IntercontractSpreads().at(group).at(priority);
    }

    CombinedContract& Combined(const std::string& exchange, const std::string& combined)
    {
        return run->FindCombinedContract(exchange, combined);
    }

    IntercontractTier& Tier(const std::string& exchange, const std::string& combined)
    {
        return Combined(exchange, combined).IntercontractTiers.at(1);
    }

    Engine& engine = Single<Engine>::Instance();
    // The set the runs are made for; the tests put the account's model in place by hand.
    Positions::PositionSet set{4294967295u, Positions::SetCallbacks(), Positions::PositionSet::DocumentFactory()};
    std::unique_ptr<MarginRun> run;
};

// The delta pass of one side consumes before the other side is formed: side "A" forms
// min(10 / 1, 4 / 2) = 2 spreads, leaving long 8 and short 0, so side "B" forms none. Credits are
// Spreads x CreditRate x ratio x rounded WFPR, rounded to cents; the vega pass forms
// min(5, 3) = 3 vega spreads worth OffsetRate x 3 = 30 to every leg (none without an offset rate,
// the tiers keeping their vega 5 and -3).
TEST_F(IntercontractSpreadTest, Method10ConsumesDeltaSideBySideAndCreditsFuturesAndVega)
{
    struct Case {
        double offsetRate;
        double spreads, vegaSpreads;
        double creditA, creditB, futuresB, vegaCredit;
        double vegaLeftA, vegaLeftB;
    };
    const Case cases[] = {
        {0.0, 2.0, 0.0, 300.00, 300.67, 300.67, 0.0, 5.0, -3.0},
        {10.0, 2.0, 3.0, 330.00, 330.67, 300.67, 30.0, 2.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offsetRate);
        Reset();
        TierData a;
        a.longDelta = 10.0;
        a.remainingVega = 5.0;
        a.wfpr = 300.0;
        TierData b;
        b.shortDelta = 4.0;
        b.remainingVega = -3.0;
        b.wfpr = 150.337;
        AddTier("MG1", "XA", "AAA", a);
        // The second leg lies in another margin group: legs are found in every margin group.
        AddTier("MG2", "XB", "BBB", b);
        AddSpread("G", 1, 10, 0.5, c.offsetRate,
                  {{"XA", "AAA", 1, "A", 1}, {"XB", "BBB", 1, "B", 2}});
        run->ApplyIntercontractSpreads();

        const IntercontractSpread& spread = Spread("G", 1);
        EXPECT_DOUBLE_EQ(spread.Spreads, c.spreads);
        EXPECT_DOUBLE_EQ(spread.VegaSpreads, c.vegaSpreads);
        EXPECT_DOUBLE_EQ(Tier("XA", "AAA").LongDelta, 8.0);
        EXPECT_DOUBLE_EQ(Tier("XB", "BBB").ShortDelta, 0.0);
        EXPECT_DOUBLE_EQ(spread.Legs[0].Credit, c.creditA);
        EXPECT_DOUBLE_EQ(spread.Legs[0].FuturesRiskCredit, 300.0);
        EXPECT_DOUBLE_EQ(spread.Legs[0].LegVegaCredit, c.vegaCredit);
        EXPECT_DOUBLE_EQ(spread.Legs[0].RemainingDelta, 8.0);
        EXPECT_DOUBLE_EQ(spread.Legs[0].LegRemainingVega, c.vegaLeftA);
        EXPECT_DOUBLE_EQ(spread.Legs[1].Credit, c.creditB);
        EXPECT_DOUBLE_EQ(spread.Legs[1].FuturesRiskCredit, c.futuresB);
        EXPECT_DOUBLE_EQ(spread.Legs[1].RemainingDelta, 0.0);
        EXPECT_DOUBLE_EQ(spread.Legs[1].LegRemainingVega, c.vegaLeftB);
        EXPECT_DOUBLE_EQ(Combined("XA", "AAA").IntercontractCredit, c.creditA);
        EXPECT_DOUBLE_EQ(Tier("XB", "BBB").IntercontractCredit, c.creditB);
        EXPECT_DOUBLE_EQ(Combined("XB", "BBB").IntercontractCredit, c.creditB);
    }
}

// Method 11 credits from the unrounded WFPR: 2 x 0.25 x 1 x 123.456 = 61.728 -> 61.73 and
// 2 x 0.25 x 2 x 50.0049 = 50.0049 -> 50.00; there are no vega spreads even with an offset rate.
TEST_F(IntercontractSpreadTest, Method11CreditsFromTheUnroundedWeightedFuturesPriceRisk)
{
    TierData a;
    a.longDelta = 2.0;
    a.remainingVega = 5.0;
    a.wfpr = 999.0;
    a.unroundedWfpr = 123.456;
    TierData b;
    b.shortDelta = 4.0;
    b.remainingVega = -5.0;
    b.wfpr = 999.0;
    b.unroundedWfpr = 50.0049;
    AddTier("MG1", "XA", "AAA", a);
    AddTier("MG1", "XA", "BBB", b);
    AddSpread("G", 1, 11, 0.25, 10.0, {{"XA", "AAA", 1, "A", 1}, {"XA", "BBB", 1, "B", 2}});
    run->ApplyIntercontractSpreads();

    const IntercontractSpread& spread = Spread("G", 1);
    EXPECT_DOUBLE_EQ(spread.Spreads, 2.0);
    EXPECT_DOUBLE_EQ(spread.VegaSpreads, 0.0);
    EXPECT_DOUBLE_EQ(spread.Legs[0].Credit, 61.73);
    EXPECT_DOUBLE_EQ(spread.Legs[1].Credit, 50.00);
    EXPECT_DOUBLE_EQ(spread.Legs[0].RemainingDelta, 0.0);
    EXPECT_DOUBLE_EQ(Combined("XA", "AAA").IntercontractCredit, 61.73);
    EXPECT_DOUBLE_EQ(Combined("XA", "BBB").IntercontractCredit, 50.00);
    EXPECT_DOUBLE_EQ(Tier("XA", "AAA").TierRemainingVega, 5.0);
}

// Leg losses (1000, 400, -500, 200) and (200, 800, 100, -300): scanning risks 1000 and 800, total
// 1800; merged (1200, 1200, -400, -100), scanning risk 1200. The portfolio risk adds Spreads x
// OffsetRate: with no delta spreads the saving is (1800 - 1200) / 1800 = 0.3333, with 3 spreads at
// 10 it is (1800 - 1230) / 1800 = 0.3167, at 300 the portfolio exceeds the total and there is none.
TEST_F(IntercontractSpreadTest, Method2MergesTheLegsIntoASyntheticCombinedContractAndCreditsTheSaving)
{
    struct Case {
        const char* group;
        double longA, shortB, offsetRate;
        double spreads, offsetCharge, saving, creditA, creditB;
    };
    const Case cases[] = {
        {"NODELTA", 0.0, 0.0, 10.0, 0.0, 0.0, 0.3333, 333.30, 266.64},
        {"OFFSET", 5.0, 3.0, 10.0, 3.0, 30.0, 0.3167, 316.70, 253.36},
        {"NOSAVING", 5.0, 3.0, 300.0, 3.0, 900.0, 0.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        Reset();
        TierData a;
        a.longDelta = c.longA;
        a.netDelta = 5.0;
        a.losses = {1000.0, 400.0, -500.0, 200.0};
        TierData b;
        b.shortDelta = c.shortB;
        b.netDelta = -3.0;
        b.losses = {200.0, 800.0, 100.0, -300.0};
        AddTier("MG1", "XA", "AAA", a);
        AddTier("MG1", "XB", "BBB", b);
        AddSpread(c.group, 5, 2, 0.0, c.offsetRate, {{"XA", "AAA", 1, "A", 1}, {"XB", "BBB", 1, "B", 1}});
        run->ApplyIntercontractSpreads();

        const IntercontractSpread& spread = Spread(c.group, 5);
        EXPECT_DOUBLE_EQ(spread.Spreads, c.spreads);
        EXPECT_DOUBLE_EQ(spread.OffsetCharge, c.offsetCharge);
        EXPECT_DOUBLE_EQ(spread.PercentageSaving, c.saving);
        EXPECT_DOUBLE_EQ(spread.Legs[0].Credit, c.creditA);
        EXPECT_DOUBLE_EQ(spread.Legs[1].Credit, c.creditB);
        EXPECT_DOUBLE_EQ(Combined("XA", "AAA").IntercontractCredit, c.creditA);
        EXPECT_DOUBLE_EQ(Combined("XB", "BBB").IntercontractCredit, c.creditB);
        EXPECT_DOUBLE_EQ(Tier("XA", "AAA").PortfolioRisk, 1200.0 + c.offsetCharge);

        // The synthetic combined contract lies in the first leg's exchange under "005".
        const CombinedContract& synthetic = Combined("XA", "005");
        EXPECT_TRUE(synthetic.Synthetic);
        EXPECT_EQ(synthetic.ContractGroup, c.group);
        EXPECT_EQ(synthetic.MarginCurrency, "USD");
        const IntercontractTier& merged = synthetic.IntercontractTiers.at(1);
        EXPECT_EQ(merged.LossValues.m_lossValues, (std::vector<double>{1200.0, 1200.0, -400.0, -100.0}));
        EXPECT_DOUBLE_EQ(merged.ScanningRisk(), 1200.0);
        EXPECT_DOUBLE_EQ(merged.TotalScanningRisk, 1800.0);
        // The legs' summed deltas go into both the WFPR divisor and the net delta.
        EXPECT_DOUBLE_EQ(merged.WfprDelta, 2.0);
        EXPECT_DOUBLE_EQ(merged.NetDelta, 2.0);
        EXPECT_DOUBLE_EQ(merged.LongDelta, 2.0);
        EXPECT_DOUBLE_EQ(merged.ShortDelta, 0.0);
    }
}

// Method 2 legs (50, 60, 700, 500) and (50, 40, 400, 600): scanning risks 700 and 600, total 1300;
// merged (100, 100, 1100, 1100): scanning risk 1100, time risk 100, futures price risk 1000, over
// the merged delta 5 - 1 = 4 a WFPR of 250. Saving (1300 - 1100) / 1300 = 0.1538: credits 107.66
// and 92.28. The synthetic tier is long 4.
//
// Method 10 at priority 6 against CCC (short 1, WFPR 100): 1 spread, 125.00 to the synthetic tier,
// 50.00 to CCC; apportionment 125 / 1300 = 0.0962 gives 67.34 and 57.72. Method 10 at priority 7
// against DDD (short 4, ratio 2, WFPR 80): 2 spreads, 250.00 more (375 in all), 160.00 to DDD;
// apportionment 375 / 1300 = 0.2885 replaces the earlier shares with 201.95 and 173.10.
// Method 10 at priority 4, before the synthetic combined contract exists, forms nothing.
TEST_F(IntercontractSpreadTest, Method10OnTheSyntheticCombinedContractIsApportionedToTheMethod2Legs)
{
    TierData a;
    a.netDelta = 5.0;
    a.losses = {50.0, 60.0, 700.0, 500.0};
    TierData b;
    b.netDelta = -1.0;
    b.losses = {50.0, 40.0, 400.0, 600.0};
    TierData c;
    c.shortDelta = 1.0;
    c.wfpr = 100.0;
    TierData d;
    d.shortDelta = 4.0;
    d.wfpr = 80.0;
    AddTier("MG1", "XA", "AAA", a);
    AddTier("MG1", "XA", "BBB", b);
    AddTier("MG2", "XB", "CCC", c);
    AddTier("MG2", "XB", "DDD", d);
    AddSpread("G", 4, 10, 0.5, 0.0, {{"XA", "005", 1, "A", 1}, {"XB", "DDD", 1, "B", 1}});
    AddSpread("G", 5, 2, 0.0, 0.0, {{"XA", "AAA", 1, "A", 1}, {"XA", "BBB", 1, "B", 1}});
    AddSpread("G", 6, 10, 0.5, 0.0, {{"XA", "005", 1, "A", 1}, {"XB", "CCC", 1, "B", 1}});
    AddSpread("G", 7, 10, 0.5, 0.0, {{"XA", "005", 1, "A", 1}, {"XB", "DDD", 1, "B", 2}});
    run->ApplyIntercontractSpreads();

    EXPECT_DOUBLE_EQ(Spread("G", 4).Spreads, 0.0);
    EXPECT_DOUBLE_EQ(Spread("G", 4).Legs[1].Credit, 0.0);

    const IntercontractSpread& method2 = Spread("G", 5);
    EXPECT_DOUBLE_EQ(method2.PercentageSaving, 0.1538);
    EXPECT_DOUBLE_EQ(method2.Legs[0].Credit, 107.66);
    EXPECT_DOUBLE_EQ(method2.Legs[1].Credit, 92.28);
    EXPECT_DOUBLE_EQ(method2.ApportionmentSaving, 0.2885);

    const IntercontractTier& merged = Tier("XA", "005");
    EXPECT_DOUBLE_EQ(merged.FuturesPriceRisk, 1000.0);
    EXPECT_DOUBLE_EQ(merged.WeightedFuturesPriceRisk, 250.0);
    EXPECT_DOUBLE_EQ(merged.IntercontractCredit, 375.0);
    EXPECT_DOUBLE_EQ(merged.LongDelta, 1.0);
    EXPECT_DOUBLE_EQ(Combined("XA", "005").IntercontractCredit, 375.0);

    EXPECT_DOUBLE_EQ(Spread("G", 6).Spreads, 1.0);
    EXPECT_DOUBLE_EQ(Spread("G", 6).Legs[0].Credit, 125.0);
    EXPECT_DOUBLE_EQ(Spread("G", 6).Legs[1].Credit, 50.0);
    EXPECT_DOUBLE_EQ(Spread("G", 7).Spreads, 2.0);
    EXPECT_DOUBLE_EQ(Spread("G", 7).Legs[0].Credit, 250.0);
    EXPECT_DOUBLE_EQ(Spread("G", 7).Legs[1].Credit, 160.0);

    EXPECT_DOUBLE_EQ(Tier("XA", "AAA").Apportionment, 201.95);
    EXPECT_DOUBLE_EQ(Tier("XA", "BBB").Apportionment, 173.10);
    EXPECT_NEAR(Combined("XA", "AAA").IntercontractCredit, 107.66 + 201.95, 1e-9);
    EXPECT_NEAR(Combined("XA", "BBB").IntercontractCredit, 92.28 + 173.10, 1e-9);
    EXPECT_NEAR(Tier("XA", "AAA").IntercontractCredit, 107.66 + 201.95, 1e-9);
    EXPECT_DOUBLE_EQ(Combined("XB", "CCC").IntercontractCredit, 50.0);
    EXPECT_DOUBLE_EQ(Combined("XB", "DDD").IntercontractCredit, 160.0);
}

// Where the synthetic combined contract goes and what it is called, and when there is none.
TEST_F(IntercontractSpreadTest, Method2SyntheticCodeAndPlace)
{
    TierData a;
    a.losses = {100.0, 0.0, 0.0, 0.0};
    AddTier("MG2", "XB", "BBB", a);
    // First leg on an exchange that no margin group holds: the exchange is added, empty, to the
    // margin group of the second leg's combined contract, and the currency is USD.
    AddSpread("G", 42, 2, 0.0, 0.0, {{"XQ", "QQQ", 1, "A", 1}, {"XB", "BBB", 1, "B", 1}});
    AddSpread("G", 999, 2, 0.0, 0.0, {{"XB", "BBB", 1, "A", 1}});
    // Neither leg held, one leg not held, no legs: no synthetic combined contract.
    AddSpread("H", 1, 2, 0.0, 0.0, {{"XQ", "QQQ", 1, "A", 1}, {"XB", "ZZZ", 1, "B", 1}});
    AddSpread("H", 2, 2, 0.0, 0.0, {{"XR", "RRR", 1, "A", 1}});
    AddSpread("H", 3, 2, 0.0, 0.0, {});
    run->ApplyIntercontractSpreads();

    const Exchange& added = run->MarginGroups()["MG2"].GetExchange("XQ");
    EXPECT_EQ(added.Description, "");
    EXPECT_TRUE(added.CombinedContracts.at("042").Synthetic);
    EXPECT_EQ(added.CombinedContracts.at("042").MarginCurrency, "USD");
    // A method 2 spread of one leg treats the second as not held.
    EXPECT_TRUE(Combined("XB", "999").Synthetic);
    EXPECT_DOUBLE_EQ(Spread("G", 999).PercentageSaving, 0.0);
    EXPECT_EQ(run->MarginGroups()["MG2"].Exchanges.size(), 2u);
    EXPECT_EQ(added.CombinedContracts.size(), 1u);
    EXPECT_FALSE(run->HasExchange("XR"));
    EXPECT_DOUBLE_EQ(Spread("H", 3).Spreads, 0.0);
}

TEST_F(IntercontractSpreadTest, Method2PriorityAbove999StopsTheRunWithError27)
{
    TierData a;
    AddTier("MG1", "XA", "AAA", a);
    AddSpread("G", 1000, 2, 0.0, 0.0, {{"XA", "AAA", 1, "A", 1}, {"XA", "AAA", 1, "B", 1}});
    Testing::ExpectError([&] { run->ApplyIntercontractSpreads(); }, 27,
                         "Method 2 Spreads must have a priority of 999 or less {1000}");
}

// Spreads that give nothing: an unknown method (warning 3), a negative ratio (a negative smallest
// quotient), a leg whose tier the combined contract lacks, and a method 2 code that an ordinary
// combined contract of the exchange already has (its positions must not be merged into).
TEST_F(IntercontractSpreadTest, SpreadsThatFormOrCreditNothing)
{
    RecordedLog log;
    TierData a;
    a.longDelta = 4.0;
    a.shortDelta = 4.0;
    a.wfpr = 100.0;
    a.losses = {100.0, 0.0, 0.0, 0.0};
    AddTier("MG1", "XA", "AAA", a);
    AddTier("MG1", "XA", "BBB", a);
    AddTier("MG1", "XA", "007", a);
    AddSpread("A", 1, 10, 0.5, 0.0, {{"XA", "AAA", 1, "A", -1}, {"XA", "BBB", 1, "B", 1}});
    AddSpread("B", 1, 7, 0.5, 0.0, {{"XA", "AAA", 1, "A", 1}, {"XA", "BBB", 1, "B", 1}});
    AddSpread("C", 1, 10, 0.5, 0.0, {{"XA", "AAA", 2, "A", 1}, {"XA", "BBB", 1, "B", 1}});
    AddSpread("D", 7, 2, 0.0, 0.0, {{"XA", "AAA", 1, "A", 1}, {"XA", "BBB", 1, "B", 1}});
    run->ApplyIntercontractSpreads();

    // The negative ratio consumes nothing; the unknown method still consumes deltas before it is
    // reported.
    EXPECT_DOUBLE_EQ(Spread("A", 1).Spreads, 0.0);
    EXPECT_DOUBLE_EQ(Spread("B", 1).Spreads, 8.0);
    EXPECT_DOUBLE_EQ(Spread("B", 1).Legs[0].Credit, 0.0);
    EXPECT_DOUBLE_EQ(Spread("C", 1).Spreads, 0.0);
    EXPECT_DOUBLE_EQ(Spread("D", 7).Legs[0].Credit, 0.0);
    EXPECT_DOUBLE_EQ(Combined("XA", "AAA").IntercontractCredit, 0.0);
    EXPECT_FALSE(Combined("XA", "007").Synthetic);
    EXPECT_EQ(Tier("XA", "007").LossValues.m_lossValues, a.losses);
    const std::vector<std::string> warnings = log.Warnings();
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "Potential Data Problem at line: {0}; Reason: {Invalid intercontract spread method}");
    EXPECT_EQ(warnings[1], "Potential Data Problem at line: {0}; Reason: {Method 2 spread 7 of contract group D: "
                           "exchange XA has a combined contract 007}");
}

// The results of a spread belong to the last account: they are set to 0 at the spread's turn.
TEST_F(IntercontractSpreadTest, ResultsAreResetForEachAccount)
{
    TierData a;
    a.longDelta = 3.0;
    a.wfpr = 100.0;
    TierData b;
    b.shortDelta = 3.0;
    b.wfpr = 100.0;
    AddTier("MG1", "XA", "AAA", a);
    AddTier("MG1", "XA", "BBB", b);
    AddSpread("G", 1, 10, 0.5, 0.0, {{"XA", "AAA", 1, "A", 1}, {"XA", "BBB", 1, "B", 1}});
    run->ApplyIntercontractSpreads();
    EXPECT_DOUBLE_EQ(Spread("G", 1).Legs[0].Credit, 150.0);

    // The next account holds nothing of the spread.
    run->MarginGroups()["MG1"].Exchanges.clear();
    run->ApplyIntercontractSpreads();
    EXPECT_DOUBLE_EQ(Spread("G", 1).Spreads, 0.0);
    EXPECT_DOUBLE_EQ(Spread("G", 1).Legs[0].Credit, 0.0);
    EXPECT_DOUBLE_EQ(Spread("G", 1).Legs[0].FuturesRiskCredit, 0.0);
}

} // namespace
} // namespace Tolvarin::Calc
