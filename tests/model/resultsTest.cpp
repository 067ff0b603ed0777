/*
 * Checks a set of result records keyed by currency: Add stores one record for a currency and
 * refuses a second, while Accumulate adds the amounts of a later record to the one held. Numbered
 * builds records whose fields all differ and ExpectRecord compares them field by field, so a value
 * that lands in a neighbouring field is noticed. Each test fills its own Results and reads its
 * Records directly, so no test depends on another.
 */
#include "model/results.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/model/modelTestSupport.h"

namespace Tolvarin::Calc {
namespace {

// A record whose twelve values are base, base + 1, ... so that every field is told apart.
ResultRecord Numbered(double base)
{
    // The first value is an integer and brace initialisation refuses a double there, hence the
    // cast, which would drop a fraction of base. Numbered(1.0) runs from 1 up to an InitialMargin
    // of 12.
    return ResultRecord{static_cast<int64_t>(base), base + 1, base + 2, base + 3, base + 4,  base + 5,
                        base + 6,                   base + 7, base + 8, base + 9, base + 10, base + 11};
}

void ExpectRecord(const ResultRecord& actual, const ResultRecord& expected)
{
    EXPECT_EQ(actual.Scenario, expected.Scenario);
    const double actualValues[] = {actual.ScanningRisk,       actual.StrategySpreadCharge, actual.IntermonthSpreadCharge,
                                   actual.PromptDateCharge,   actual.IntercontractCredit,  actual.ShortOptionCharge,
                                   actual.BaseInitialMargin,  actual.ClearingHouseRatio,   actual.ClearingHouseMargin,
                                   actual.CustomerRatio,      actual.InitialMargin};
    const double expectedValues[] = {expected.ScanningRisk,      expected.StrategySpreadCharge,
                                     expected.IntermonthSpreadCharge, expected.PromptDateCharge,
                                     expected.IntercontractCredit, expected.ShortOptionCharge,
                                     expected.BaseInitialMargin, expected.ClearingHouseRatio,
                                     expected.ClearingHouseMargin, expected.CustomerRatio,
                                     expected.InitialMargin};
    for (size_t i = 0; i < 11; ++i) {
        // The scenario counts as figure 1, so index 0 is reported as figure 2 and index 10 as
        // figure 12.
        EXPECT_EQ(actualValues[i], expectedValues[i]) << "figure " << i + 2;
    }
}

TEST(ResultsTest, AddStoresTheTwelveValuesInFieldOrder)
{
    Results results;
    results.Add("USD", 3, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0);
    results.Add("EUR", Numbered(100.0));

    ASSERT_EQ(results.Records.size(), 2u);
    // Records runs in currency order and not in the order of adding, so EUR comes first.
    EXPECT_EQ(results.Records.begin()->first, "EUR");
    ExpectRecord(results.Records.at("USD"), ResultRecord{3, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0});
    ExpectRecord(results.Records.at("EUR"), Numbered(100.0));
}

TEST(ResultsTest, SecondAddForACurrencyRaisesError10AndKeepsTheFirst)
{
    Results results;
    results.Add("USD", Numbered(1.0));
    Testing::ExpectError([&] { results.Add("USD", Numbered(50.0)); }, 10,
                         "Internal Error: {Unexpected Currency Entry in Results: USD}");
    // The overload with separate values must refuse the currency in the same way. Both refused
    // records differ from Numbered(1.0), so the last check would show an overwrite.
    Testing::ExpectError([&] { results.Add("USD", 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }, 10,
                         "Internal Error: {Unexpected Currency Entry in Results: USD}");
    ExpectRecord(results.Records.at("USD"), Numbered(1.0));
}

TEST(ResultsTest, AccumulateSumsTheAmountsAndKeepsTheFirstScenarioAndRatios)
{
    ResultRecord first = Numbered(1.0);
    first.ClearingHouseRatio = 1.5;
    ResultRecord second = Numbered(100.0);
    second.ClearingHouseRatio = 2.0;

    Results total;
    total.Accumulate("USD", first);
    // The first record of a currency goes in unchanged, with nothing to add it to.
    ExpectRecord(total.Records.at("USD"), first);
    total.Accumulate("USD", second);

    // Scenario, ClearingHouseRatio and CustomerRatio are not assigned below, so they are expected
    // to stay those of the first record.
    ResultRecord expected = first;
    expected.ScanningRisk = first.ScanningRisk + second.ScanningRisk;
    expected.StrategySpreadCharge = first.StrategySpreadCharge + second.StrategySpreadCharge;
    expected.IntermonthSpreadCharge = first.IntermonthSpreadCharge + second.IntermonthSpreadCharge;
    expected.PromptDateCharge = first.PromptDateCharge + second.PromptDateCharge;
    expected.IntercontractCredit = first.IntercontractCredit + second.IntercontractCredit;
    expected.ShortOptionCharge = first.ShortOptionCharge + second.ShortOptionCharge;
    expected.BaseInitialMargin = first.BaseInitialMargin + second.BaseInitialMargin;
    expected.ClearingHouseMargin = first.ClearingHouseMargin + second.ClearingHouseMargin;
    expected.InitialMargin = first.InitialMargin + second.InitialMargin;
    ExpectRecord(total.Records.at("USD"), expected);
    EXPECT_EQ(total.Records.at("USD").ClearingHouseRatio, 1.5);
}

TEST(ResultsTest, AccumulateKeepsOneEntryPerCurrencyInCodeOrder)
{
    Results exchange;
    exchange.Accumulate("USD", Numbered(1.0));
    exchange.Accumulate("EUR", Numbered(2.0));
    exchange.Accumulate("USD", Numbered(3.0));

    std::vector<std::string> currencies;
    for (const auto& [currency, record] : exchange.Records) {
        currencies.push_back(currency);
    }
    EXPECT_EQ(currencies, (std::vector<std::string>{"EUR", "USD"}));
    // InitialMargin is base + 11, so the bases 1 and 3 give 12 and 14.
    EXPECT_EQ(exchange.Records.at("USD").InitialMargin, 12.0 + 14.0);
    EXPECT_EQ(exchange.Records.at("EUR").InitialMargin, 13.0);
}

} // namespace
} // namespace Tolvarin::Calc
