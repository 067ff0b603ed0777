// Combined contracts built from their records "30" to "37" when a position first needs them: the
// values of each record, the counts cut to the groups a record has, missing delta ratios, the link
// of month tiers to intercontract tiers, the first clearing-house ratio, and format version 3.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/zeq.h"
#include "common/logger.h"
#include "engineTestSupport.h"
#include "placementTestSupport.h"

using namespace PlacementTest;

namespace {

// The combined contract that placing one position builds, as it stands once the run is over.
CombinedContract PlaceOn(const std::string& contract, const std::string& code, const std::string& file = "placement.csv")
{
    Load(file, true);
    TestSet set;
    Place(set, {MakePosition("ACC1", "XEX", contract, "F", "20240315", 0, 1)});
    CombinedContract* combined = FindCombinedContract(set, "MG1", "XEX", code);
    EXPECT_NE(combined, nullptr);
    return combined != nullptr ? *combined : CombinedContract();
}

TEST(CombinedContractLoading, RecordValues)
{
    const CombinedContract& combined = PlaceOn("FUT", "AAA");
    EXPECT_EQ(WarningCount(), 0);
    EXPECT_EQ(combined.CombinedCode, "AAA");
    EXPECT_EQ(combined.Description, "Combined A");
    EXPECT_EQ(combined.ContractGroup, "CG1");
    EXPECT_EQ(combined.InitialMarginGroup, "MG1");
    EXPECT_EQ(combined.MarginCurrency, "USD");
    EXPECT_EQ(combined.ExtremePriceShift, 2.0);
    EXPECT_EQ(combined.LossCovered, 0.35);
    EXPECT_EQ(combined.ShortOptionMinimum, 100);
    EXPECT_EQ(combined.StrategySpreadMethod, 10);
    EXPECT_EQ(combined.IntermonthSpreadMethod, 10);
    EXPECT_EQ(combined.PromptDateMethod, 10);
    EXPECT_EQ(combined.EndOfRiskPeriod, "20241231");
    EXPECT_EQ(combined.CurrencyExponent, -2);

    // Two records "31": the tiers of both.
    ASSERT_EQ(combined.IntermonthTiers.size(), 3u);
    EXPECT_EQ(combined.IntermonthTiers.at(1).EndExpiry, "20240331");
    EXPECT_EQ(combined.IntermonthTiers.at(3).StartExpiry, "20240701");
    ASSERT_EQ(combined.MonthTiersRecords.size(), 2u);

    // Intercontract tier 1 covers month tiers 2 and 3, tier 2 all three: each month tier links to
    // the first that encloses it.
    ASSERT_EQ(combined.IntercontractTiers.size(), 2u);
    EXPECT_EQ(combined.IntercontractTiers.at(1).StartExpiry, "20240401");
    EXPECT_EQ(combined.IntercontractTiers.at(2).StartExpiry, "20240301");
    EXPECT_EQ(combined.IntermonthTiers.at(1).IntercontractTier, 2u);
    EXPECT_EQ(combined.IntermonthTiers.at(2).IntercontractTier, 1u);
    EXPECT_EQ(combined.IntermonthTiers.at(3).IntercontractTier, 1u);

    ASSERT_EQ(combined.IntermonthSpreads.count(1), 1u);
    const auto& tierSpread = combined.IntermonthSpreads.at(1);
    EXPECT_EQ(tierSpread.ChargeRate, 12.5);
    ASSERT_EQ(tierSpread.Legs.size(), 2u);
    EXPECT_EQ(tierSpread.Legs[1].Tier, 2u);
    EXPECT_EQ(tierSpread.Legs[1].DeltaRatio, 2);
    EXPECT_EQ(tierSpread.Legs[1].MarketSide, "B");

    ASSERT_EQ(combined.PromptDates.size(), 2u);
    EXPECT_EQ(combined.PromptDates.at("20240615").SpreadRate, 15);
    EXPECT_EQ(combined.PromptDates.at("20240615").OutrightRate, 25);
    EXPECT_EQ(combined.PromptDates.at("20240615").DeltaSign, "L");

    ASSERT_EQ(combined.StrategySpreads.size(), 1u);
    const auto& strategy = combined.StrategySpreads.begin()->second;
    EXPECT_EQ(strategy.ChargeRate, 25.0);
    ASSERT_EQ(strategy.Legs.size(), 2u);
    EXPECT_EQ(strategy.Legs[0].ExpiryGroup, "20240315");
    EXPECT_EQ(strategy.Legs[1].DeltaRatio, 2);

    ASSERT_EQ(combined.CustomerRatios.count("REG"), 1u);
    EXPECT_EQ(combined.CustomerRatios.at("REG").HedgerMarginRatio, 1.1);
    EXPECT_EQ(combined.CustomerRatios.at("REG").OtherMarginRatio, 1.2);

    // Of two records "37", the first.
    EXPECT_TRUE(combined.HasClearingHouseRatio);
    EXPECT_EQ(combined.ClearingHouseRatioDescription, "House ratio");
    EXPECT_EQ(combined.ClearingHouseRatio, 1.1);
}

// Counts above the record's groups read the groups there are; delta ratios of 0 and empty become 1
// with one warning 6 each; without records "34" one intercontract tier spans the month tiers; an
// unknown margin currency warns and gives exponent 0; without a record "37" there is no ratio.
TEST(CombinedContractLoading, CountsCutAndMissingValues)
{
    LogRecorder log;
    const CombinedContract& combined = PlaceOn("BFU", "BBB");
    ASSERT_EQ(combined.IntermonthTiers.size(), 8u);
    EXPECT_EQ(combined.IntermonthTiers.at(8).EndExpiry, "20240831");
    ASSERT_EQ(combined.IntermonthSpreads.count(2), 1u);
    const auto& legs = combined.IntermonthSpreads.at(2).Legs;
    ASSERT_EQ(legs.size(), 4u);
    for (const auto& leg : legs) {
        EXPECT_EQ(leg.DeltaRatio, 1);
    }
    EXPECT_EQ(legs[3].Tier, 4u);
    ASSERT_EQ(combined.StrategySpreads.size(), 1u);
    EXPECT_EQ(combined.StrategySpreads.begin()->second.Legs.at(0).DeltaRatio, 1);
    EXPECT_EQ(combined.StrategySpreads.begin()->second.Legs.at(1).DeltaRatio, 3);

    ASSERT_EQ(combined.IntercontractTiers.size(), 1u);
    EXPECT_EQ(combined.IntercontractTiers.at(1).StartExpiry, "20240101");
    EXPECT_EQ(combined.IntercontractTiers.at(1).EndExpiry, "20240831");
    for (const auto& [number, tier] : combined.IntermonthTiers) {
        EXPECT_EQ(tier.IntercontractTier, 1u) << number;
    }
    EXPECT_EQ(combined.CurrencyExponent, 0);
    EXPECT_FALSE(combined.HasClearingHouseRatio);
    EXPECT_TRUE(combined.PromptDates.empty());

    EXPECT_EQ(Texts(log, Warning, 6), (std::vector<std::string>{"Missing Delta Spread Ratio on Record: {32} (assuming 1)",
                                                           "Missing Delta Spread Ratio on Record: {32} (assuming 1)",
                                                           "Missing Delta Spread Ratio on Record: {35} (assuming 1)"}));
    EXPECT_EQ(Texts(log, Warning, 3).front(),
              "Potential Data Problem at line: {0}; Reason: {Can't find currency exponent for GBP assuming zero}");
    EXPECT_EQ(WarningCount(), 5);
}

// A version 3 combined contract has strategy spread method 1; its strategy records still load.
TEST(CombinedContractLoading, VersionThreeHasStrategyMethodOne)
{
    const CombinedContract& combined = PlaceOn("FUT", "AAA", "placementV3.csv");
    EXPECT_EQ(combined.StrategySpreadMethod, 1);
    EXPECT_EQ(combined.IntermonthSpreadMethod, 10);
    EXPECT_EQ(combined.EndOfRiskPeriod, "20241231");
    EXPECT_EQ(combined.StrategySpreads.size(), 1u);
}

// An error while a combined contract is built (here the warning limit) ends the run and leaves the
// exchange without it.
TEST(CombinedContractLoading, ErrorLeavesTheCombinedContractOut)
{
    Load("placement.csv", true);
    LogRecorder log;
    ZEQ_SetWarningThreshold(2);
    TestSet set;
    EXPECT_EQ(PlaceError(set, {MakePosition("ACC1", "XEX", "BFU", "F", "20240315", 0, 1)}),
              "14 The warning limit of {2} has been exceeded");
    const auto& exchanges = set.MarginGroups().at("MG1").Exchanges;
    ASSERT_EQ(exchanges.count("XEX"), 1u);
    EXPECT_TRUE(exchanges.at("XEX").CombinedContracts.empty());
}

} // namespace
