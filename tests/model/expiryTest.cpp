/*
 * Checks how an expiry is built and how it keeps its series. Both constructors with arguments size
 * the losses from the scenario count loaded beforehand, so scenarios must be loaded first; the
 * default constructor does not need them. Series sit in an ordered map under strike and contract
 * type, and a lookup with an absent key raises error 10.
 */
#include "model/expiry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/model/modelTestSupport.h"

namespace Tolvarin::Calc {
namespace {

using Testing::ExpectError;

class ExpiryTest : public ::testing::Test {
protected:
    void SetUp() override { Testing::LoadScenarios(3); }
};

TEST_F(ExpiryTest, RecordFormKeepsTheGroupsAsGiven)
{
    const Expiry expiry("20250321", 0.98, 0.1, -0.05, 2, {"20250321", "20250620"});
    EXPECT_EQ(expiry.ExpiryDate, "20250321");
    EXPECT_EQ(expiry.DiscountFactor, 0.98);
    EXPECT_EQ(expiry.VolShiftUp, 0.1);
    EXPECT_EQ(expiry.VolShiftDown, -0.05);
    EXPECT_EQ(expiry.NumberOfGroups, 2u);
    EXPECT_EQ(expiry.GroupNames, (std::vector<std::string>{"20250321", "20250620"}));
    // One zero per scenario: SetUp loaded 3, so the vector has three entries.
    EXPECT_EQ(expiry.Losses, std::vector<double>(3, 0.0));
    EXPECT_TRUE(expiry.SeriesMap.empty());
}

TEST_F(ExpiryTest, GeneratorFormNamesItsOneGroupByTheFuturesExpiryOrItsOwnDate)
{
    // The futures expiry 20250321 differs from the option's own date 20250314, which shows that
    // the group name comes from the futures when there is one.
    const Expiry withFutures("20250314", 0.99, "FUT", "20250321", "20250314");
    EXPECT_EQ(withFutures.NumberOfGroups, 1u);
    EXPECT_EQ(withFutures.GroupNames, std::vector<std::string>{"20250321"});
    EXPECT_EQ(withFutures.FuturesContractCode, "FUT");
    EXPECT_EQ(withFutures.ActualExpiryDate, "20250314");
    EXPECT_EQ(withFutures.VolShiftUp, 0.0);
    EXPECT_EQ(withFutures.Losses, std::vector<double>(3, 0.0));

    const Expiry withoutFutures("20250314", 0.99, "", "", "20250314");
    EXPECT_EQ(withoutFutures.GroupNames, std::vector<std::string>{"20250314"});
}

TEST_F(ExpiryTest, SeriesAreOrderedBySignedStrikeThenContractType)
{
    Expiry expiry;
    // Inserted out of order on purpose. Strikes compare as signed numbers, so -100 comes before 0,
    // and the two keys at strike 0 fall back on the type, C before P.
    for (const SeriesKey& key : {SeriesKey{0, "P"}, SeriesKey{-100, "C"}, SeriesKey{5, "A"}, SeriesKey{0, "C"}}) {
        Series series;
        series.StrikePrice = key.StrikePrice;
        series.ContractType = key.ContractType;
        expiry.SeriesMap.emplace(key, series);
    }
    std::vector<std::string> order;
    for (const auto& [key, series] : expiry.SeriesMap) {
        order.push_back(std::to_string(key.StrikePrice) + key.ContractType);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"-100C", "0C", "0P", "5A"}));
    EXPECT_EQ(expiry.GetSeries(SeriesKey{0, "P"}).ContractType, "P");
}

TEST_F(ExpiryTest, MissingSeriesRaisesError10)
{
    Expiry expiry;
    const Expiry& readOnly = expiry;
    ExpectError([&] { expiry.GetSeries(SeriesKey{-50, "C"}); }, 10, "Internal Error: {Series not present in expiry: -50 / C}");
    ExpectError([&] { readOnly.GetSeries(SeriesKey{-50, "C"}); }, 10, "Internal Error: {Series not present in expiry: -50 / C}");
}

// A plain TEST does not run the fixture's SetUp, so nothing here loads scenarios before the
// constructors are called.
TEST(ExpiryWithoutScenarios, OnlyTheEmptyExpiryCanBeBuilt)
{
    const Expiry empty;
    EXPECT_TRUE(empty.Losses.empty());
    ExpectError([] { Expiry expiry("20250321", 1.0, 0.0, 0.0, 1, {"20250321"}); }, 10,
                "Internal Error: {Uninitialised number of scenarios}");
    ExpectError([] { Expiry expiry("20250321", 1.0, "", "", ""); }, 10,
                "Internal Error: {Uninitialised number of scenarios}");
}

} // namespace
} // namespace Tolvarin::Calc
