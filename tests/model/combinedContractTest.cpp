/*
 * Checks how a combined contract is built, filled and searched, mostly through its public fields.
 * The fixture loads four scenarios before each of its tests, since every construction sizes its
 * loss values by that number. Small helpers build contracts and a combined contract with known
 * values, and the tests then add contracts or losses and read back the result. The last test stays
 * outside the fixture, as it needs the number of scenarios to be unset.
 */
#include "model/combinedContract.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/model/modelTestSupport.h"

namespace Tolvarin::Calc {
namespace {

using Testing::ExpectError;

// Only the code and generic type vary. The description comes out empty, which lets a later test
// tell a kept contract from its replacement.
Contract MakeContract(const std::string& code, const std::string& genericType)
{
    return Contract(code, genericType, "", "USD", 100.0, 1, 10.0, 1.0, 2, 1.0, 100.0, 0, "", "");
}

// Works on its own copy of the contract and hands that back, so a call can be nested in
// AddContract. The date serves both as the key and inside the expiry.
Contract WithExpiry(Contract contract, const std::string& date)
{
    contract.AddExpiry(date, Expiry(date, 1.0, 0.0, 0.0, 1, {date}), false);
    return contract;
}

// The numbers and texts all differ from each other, so two swapped constructor arguments would
// show in the record test.
CombinedContract MakeCombinedContract()
{
    return CombinedContract("CC1", "Combined 1", "G1", "MG1", "USD", 2.0, 0.35, 50, 10, 11, 12, "20251231");
}

class CombinedContractTest : public ::testing::Test {
protected:
    // Every loss row written in these tests must therefore have four values.
    void SetUp() override { Testing::LoadScenarios(4); }
};

TEST_F(CombinedContractTest, RecordFormTakesTheTwelveValuesAndZeroesTheRest)
{
    const CombinedContract cc = MakeCombinedContract();
    EXPECT_EQ(cc.CombinedCode, "CC1");
    EXPECT_EQ(cc.Description, "Combined 1");
    EXPECT_EQ(cc.ContractGroup, "G1");
    EXPECT_EQ(cc.InitialMarginGroup, "MG1");
    EXPECT_EQ(cc.MarginCurrency, "USD");
    EXPECT_EQ(cc.ExtremePriceShift, 2.0);
    EXPECT_EQ(cc.LossCovered, 0.35);
    EXPECT_EQ(cc.ShortOptionMinimum, 50);
    EXPECT_EQ(cc.StrategySpreadMethod, 10);
    EXPECT_EQ(cc.IntermonthSpreadMethod, 11);
    EXPECT_EQ(cc.PromptDateMethod, 12);
    EXPECT_EQ(cc.EndOfRiskPeriod, "20251231");
    EXPECT_EQ(cc.LossValues.m_lossValues, std::vector<double>(4, 0.0));
    EXPECT_TRUE(cc.IntercontractTiers.empty());
    EXPECT_TRUE(cc.Results.Records.empty());
    EXPECT_FALSE(cc.Synthetic);
    EXPECT_FALSE(cc.HasClearingHouseRatio);
    EXPECT_EQ(cc.CurrencyExponent, 0);
    EXPECT_EQ(cc.ScanningRisk(), 0.0);
    // With no losses there is no active scenario: -1 keeps this apart from index 0, the first
    // scenario.
    EXPECT_EQ(cc.ScanningRiskIndex(), -1);
}

TEST_F(CombinedContractTest, SyntheticFormHasOnlyTheDefaultIntercontractTier)
{
    const CombinedContract cc("007", "G1", "EUR");
    EXPECT_TRUE(cc.Synthetic);
    EXPECT_EQ(cc.CombinedCode, "007");
    EXPECT_EQ(cc.ContractGroup, "G1");
    EXPECT_EQ(cc.MarginCurrency, "EUR");
    EXPECT_EQ(cc.Description, "");
    EXPECT_EQ(cc.InitialMarginGroup, "");
    EXPECT_EQ(cc.ShortOptionMinimum, 0);
    EXPECT_EQ(cc.StrategySpreadMethod, 0);
    ASSERT_EQ(cc.IntercontractTiers.size(), 1u);
    // Tiers are keyed by number from 1, not by position, so at(1) finds the single entry.
    const IntercontractTier& tier = cc.IntercontractTiers.at(1);
    // As text, these bounds enclose every eight-digit date.
    EXPECT_EQ(tier.StartExpiry, "00000000");
    EXPECT_EQ(tier.EndExpiry, "99999999");
    EXPECT_EQ(tier.LossValues.m_lossValues, std::vector<double>(4, 0.0));
    EXPECT_TRUE(cc.IntermonthTiers.empty());
}

TEST_F(CombinedContractTest, ScanningRiskIsTheLargestConsolidatedLoss)
{
    Testing::SetCurrency("USD", -2);
    CombinedContract cc = MakeCombinedContract();
    // The largest loss, 40, stands at indexes 1 and 3, and the first one wins, so the index is 1.
    // The row is already in the margin currency, so the amount stays 40.
    cc.LossValues.Add({"F1", "USD"}, LossValues::Row{5.0, 40.0, -3.0, 40.0});
    cc.LossValues.Consolidate(Testing::Reference(), cc.MarginCurrency);
    EXPECT_EQ(cc.ScanningRisk(), 40.0);
    EXPECT_EQ(cc.ScanningRiskIndex(), 1);
}

TEST_F(CombinedContractTest, AddContractKeepsTheFirstAndFillsTheIntermonthFieldsFromTheFirstKey)
{
    CombinedContract cc = MakeCombinedContract();
    // XYZ goes in before ABC although it sorts after it, which shows that the fields follow the
    // order of adding and not that of the keys.
    cc.AddContract({"XYZ", "O"}, MakeContract("XYZ", "O"));
    cc.AddContract({"ABC", "F"}, MakeContract("ABC", "F"));
    Contract replacement = MakeContract("XYZ", "O");
    replacement.Description = "replacement";
    // A key already present is left alone: the description stays empty and the count stays at two.
    cc.AddContract({"XYZ", "O"}, replacement);

    EXPECT_EQ(cc.IntermonthExchangeCode, "Q");
    EXPECT_EQ(cc.IntermonthPhysicalCommodity, "XYZ");
    EXPECT_EQ(cc.IntermonthContractType, "O");
    EXPECT_EQ(cc.GetContract({"XYZ", "O"}).Description, "");
    EXPECT_EQ(cc.Contracts.size(), 2u);
}

TEST_F(CombinedContractTest, AddContractOnAPresentKeyStillFillsAnEmptyExchangeCode)
{
    CombinedContract cc = MakeCombinedContract();
    cc.AddContract({"ABC", "F"}, MakeContract("ABC", "F"));
    // Filling depends on the field being empty, not on a contract being inserted, so adding the
    // same key again restores the code.
    cc.IntermonthExchangeCode.clear();
    cc.AddContract({"ABC", "F"}, MakeContract("ABC", "F"));
    EXPECT_EQ(cc.IntermonthExchangeCode, "Q");
}

TEST_F(CombinedContractTest, MissingContractRaisesError10)
{
    CombinedContract cc = MakeCombinedContract();
    cc.AddContract({"ABC", "O"}, MakeContract("ABC", "O"));
    // The lookup through a const reference must fail with the same error. The code alone matches
    // here, so the generic type has to count as part of the key.
    const CombinedContract& readOnly = cc;
    ExpectError([&] { cc.GetContract({"ABC", "F"}); }, 10,
                "Internal Error: {Contract not present in combined contract: ABC / F}");
    ExpectError([&] { readOnly.GetContract({"ABC", "F"}); }, 10,
                "Internal Error: {Contract not present in combined contract: ABC / F}");
}

TEST_F(CombinedContractTest, FindGenericTypeSkipsOptionTypesAndOtherCodes)
{
    CombinedContract cc = MakeCombinedContract();
    cc.AddContract({"ABC", "A"}, WithExpiry(MakeContract("ABC", "A"), "20250321"));
    cc.AddContract({"ABC", "O"}, WithExpiry(MakeContract("ABC", "O"), "20250620"));
    cc.AddContract({"ABC", "F"}, WithExpiry(MakeContract("ABC", "F"), "20250620"));
    cc.AddContract({"XYZ", "F"}, WithExpiry(MakeContract("XYZ", "F"), "20250919"));

    // Both O and F of ABC have this expiry, and only F may be answered.
    EXPECT_EQ(cc.FindGenericType("ABC", "20250620"), "F");
    // Only the A contract has this date, so nothing is found, and the next date belongs to XYZ
    // alone. Both give an empty string, not an error.
    EXPECT_EQ(cc.FindGenericType("ABC", "20250321"), "");
    EXPECT_EQ(cc.FindGenericType("ABC", "20250919"), "");
    EXPECT_EQ(cc.FindGenericType("XYZ", "20250919"), "F");
}

TEST(CombinedContractWithoutScenarios, EveryConstructionRaisesError10)
{
    const std::string text = "Internal Error: {Uninitialised number of scenarios}";
    ExpectError([] { CombinedContract cc; }, 10, text);
    ExpectError([] { MakeCombinedContract(); }, 10, text);
    ExpectError([] { CombinedContract cc("001", "G1", "USD"); }, 10, text);
    // A tier holds loss values of its own, so it fails even without a combined contract around it.
    ExpectError([] { IntercontractTier tier(1, 1, 1, "", ""); }, 10, text);
}

} // namespace
} // namespace Tolvarin::Calc
