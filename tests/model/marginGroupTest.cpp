/*
 * Builds a small two-group margin model by hand and checks the model's containers: key order,
 * copying, lookup of a missing exchange and plain construction. The copy test makes a copy,
 * changes the copy at each level from group down to series, then reads the source again to see
 * that its built values still stand. ChangeEverything and ExpectUnchanged therefore work as a pair
 * and depend on the codes, dates and losses that BuildModel puts in. Tests on the fixture load the
 * scenarios before they build anything, while the last test constructs a group without that step.
 */
#include "model/marginGroup.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/model/modelTestSupport.h"

namespace Tolvarin::Calc {
namespace {

using Testing::ExpectError;

Contract MakeContract(const std::string& code, const std::string& genericType, const std::string& currency)
{
    return Contract(code, genericType, code + " " + genericType, currency, 100.0, 1, 10.0, 1.0, 2, 1.0, 100.0, 0,
                    "", "");
}

// A contract with one expiry holding one series of the given strike and type.
Contract WithSeries(Contract contract, const std::string& date, int32_t strike, const std::string& type)
{
    Expiry expiry(date, 1.0, 0.0, 0.0, 1, {date});
    Series series;
    series.StrikePrice = strike;
    series.ContractType = type;
    series.LotSize = 1.0;
    // Four losses, matching the count that the fixture passes to LoadScenarios. ExpectUnchanged
    // looks for the first, 10.0, so the two must change together.
    series.Losses = {10.0, -10.0, 20.0, -20.0};
    // The key repeats the strike and type stored in the series, which is how SeriesKey{0, "FU"}
    // later finds the futures series.
    expiry.SeriesMap.emplace(SeriesKey{strike, type}, series);
    contract.AddExpiry(date, std::move(expiry), true);
    return contract;
}

// Two margin groups: MG1 with exchange X1 holding CC1, a USD combined contract over a USD futures
// contract, a EUR futures contract and a USD option contract; MG2 with exchange X2 holding CC2 in EUR.
std::map<std::string, MarginGroup> BuildModel()
{
    CombinedContract cc1("CC1", "Combined 1", "G1", "MG1", "USD", 2.0, 0.35, 50, 10, 10, 10, "");
    cc1.AddContract({"F1", "F"}, WithSeries(MakeContract("F1", "F", "USD"), "20250321", 0, "FU"));
    cc1.AddContract({"F2", "F"}, WithSeries(MakeContract("F2", "F", "EUR"), "20250321", 0, "FU"));
    // Added after F2/F on purpose for the order test, which expects F1/O to come out before F2/F.
    cc1.AddContract({"F1", "O"}, WithSeries(MakeContract("F1", "O", "USD"), "20250321", 1000, "C"));
    Exchange x1("X1", "Exchange 1", "F1");
    x1.AddCombinedContract("CC1", std::move(cc1));

    CombinedContract cc2("CC2", "Combined 2", "G2", "MG2", "EUR", 2.0, 0.35, 0, 1, 1, 1, "");
    cc2.AddContract({"E1", "F"}, WithSeries(MakeContract("E1", "F", "EUR"), "20250620", 0, "FU"));
    Exchange x2("X2", "Exchange 2", "F2");
    x2.AddCombinedContract("CC2", std::move(cc2));

    std::map<std::string, MarginGroup> groups;
    // The emplace result leads to the group already stored in the map, so the exchange is added to
    // that stored group and not to a temporary.
    groups.emplace("MG1", MarginGroup("MG1", "Group 1")).first->second.Exchanges.emplace("X1", x1);
    groups.emplace("MG2", MarginGroup("MG2", "Group 2")).first->second.Exchanges.emplace("X2", x2);
    return groups;
}

// Changes something at every level below a margin group.
void ChangeEverything(MarginGroup& group)
{
    group.Description = "changed";
    group.HasExpiryGroups = true;
    group.Results.Accumulate("USD", ResultRecord{1, 5.0});
    Exchange& exchange = group.GetExchange("X1");
    exchange.Results.Accumulate("USD", ResultRecord{1, 5.0});
    CombinedContract& cc = exchange.GetCombinedContract("CC1");
    cc.LossValues.Add({"F1", "USD"}, 0, 99.0);
    cc.IntercontractTiers.emplace(1, IntercontractTier(1, 1, 1, "", ""));
    Contract& contract = cc.GetContract({"F1", "F"});
    contract.LossValues.m_lossValues[0] = 7.0;
    Expiry& expiry = contract.GetExpiry("20250321");
    expiry.NetPosition = 3.0;
    expiry.GetSeries(SeriesKey{0, "FU"}).Losses[0] = -1.0;
    // Has to stay last: cc, contract and expiry refer into the erased combined contract and dangle
    // from here on.
    exchange.CombinedContracts.erase("CC1");
}

// Must cover each change in ChangeEverything with the value from before it. The lookups are checks
// too: had the erase of CC1 reached this group, GetCombinedContract could not return it.
void ExpectUnchanged(const MarginGroup& group)
{
    EXPECT_EQ(group.Description, "Group 1");
    EXPECT_FALSE(group.HasExpiryGroups);
    EXPECT_TRUE(group.Results.Records.empty());
    const Exchange& exchange = group.GetExchange("X1");
    EXPECT_TRUE(exchange.Results.Records.empty());
    const CombinedContract& cc = exchange.GetCombinedContract("CC1");
    EXPECT_TRUE(cc.LossValues.m_beforeShift.empty());
    EXPECT_TRUE(cc.IntercontractTiers.empty());
    const Contract& contract = cc.GetContract({"F1", "F"});
    EXPECT_EQ(contract.LossValues.m_lossValues[0], 0.0);
    const Expiry& expiry = contract.GetExpiry("20250321");
    EXPECT_EQ(expiry.NetPosition, 0.0);
    EXPECT_EQ(expiry.GetSeries(SeriesKey{0, "FU"}).Losses[0], 10.0);
}

class MarginGroupTest : public ::testing::Test {
protected:
    void SetUp() override { Testing::LoadScenarios(4); }
};

TEST_F(MarginGroupTest, ModelHoldsEveryLevelInKeyOrder)
{
    const auto groups = BuildModel();
    const CombinedContract& cc = groups.at("MG1").GetExchange("X1").GetCombinedContract("CC1");
    std::string keys;
    for (const auto& [key, contract] : cc.Contracts) {
        keys += key.first + "/" + key.second + "(" + contract.ContractCurrency + ") ";
    }
    // Each key is followed by a space, hence the one at the end.
    EXPECT_EQ(keys, "F1/F(USD) F1/O(USD) F2/F(EUR) ");
    EXPECT_EQ(groups.at("MG2").GetExchange("X2").GetCombinedContract("CC2").MarginCurrency, "EUR");
}

TEST_F(MarginGroupTest, CopiesAreDeepAndIndependent)
{
    const auto groups = BuildModel();
    const MarginGroup& original = groups.at("MG1");

    MarginGroup copied(original);
    ChangeEverything(copied);
    ExpectUnchanged(original);

    // The target starts out holding X2 of MG2, so the assignment has to replace existing content;
    // ChangeEverything then needs X1 to be there.
    MarginGroup assigned = groups.at("MG2");
    assigned = original;
    ChangeEverything(assigned);
    ExpectUnchanged(original);

    auto copiedModel = groups;
    ChangeEverything(copiedModel.at("MG1"));
    ExpectUnchanged(groups.at("MG1"));
}

TEST_F(MarginGroupTest, MissingExchangeRaisesError10)
{
    const auto groups = BuildModel();
    const MarginGroup& group = groups.at("MG1");
    // X2 does exist in the model, but under MG2; the lookup covers only the group's own exchanges.
    ExpectError([&] { group.GetExchange("X2"); }, 10, "Internal Error: {Exchange not present in margin group: X2}");
    MarginGroup empty;
    ExpectError([&] { empty.GetExchange(""); }, 10, "Internal Error: {Exchange not present in margin group: }");
}

// TEST instead of TEST_F, so the fixture's SetUp does not run for it.
TEST(MarginGroupWithoutScenarios, IsBuiltEmpty)
{
    const MarginGroup group("MG1", "Group 1");
    EXPECT_EQ(group.Code, "MG1");
    EXPECT_EQ(group.Description, "Group 1");
    EXPECT_TRUE(group.Exchanges.empty());
    EXPECT_TRUE(group.Results.Records.empty());
    EXPECT_FALSE(group.HasExpiryGroups);
}

} // namespace
} // namespace Tolvarin::Calc
