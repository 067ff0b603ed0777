/*
 * Builds Contract objects and checks what they store, how they settle their volatility shift
 * direction and position allocation, and how they keep expiries. A contract can only be
 * constructed once the number of scenarios is known, so the fixture loads four scenarios before
 * each test, and the last test goes without the fixture to get the error. Two things reach beyond
 * a single contract: the global flag for position allocation, and the configuration entry that
 * answers when a contract has no volatility shift expiry of its own.
 */
#include "model/contract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/config.h"
#include "tests/model/modelTestSupport.h"

namespace Tolvarin::Calc {
namespace {

using Testing::ExpectError;

Contract MakeContract(const std::string& volShiftExpiry = "", const std::string& positionAllocation = "")
{
    return Contract("ABC", "F", "Contract ABC", "USD", 100.0, 1, 10.0, 1.0, 2, 1.0, 100.0, 0, volShiftExpiry,
                    positionAllocation);
}

Expiry MakeExpiry(const std::string& date, double discountFactor = 1.0)
{
    return Expiry(date, discountFactor, 0.0, 0.0, 1, {date});
}

class ContractTest : public ::testing::Test {
protected:
    void SetUp() override { Testing::LoadScenarios(4); }
};

TEST_F(ContractTest, StoresTheRecordValuesAndOneZeroLossPerScenario)
{
    // The numeric arguments differ from one another, so two of them stored in each other's place
    // would show.
    const Contract contract("ABC", "O", "Options", "EUR", 100.0, 5, 12.5, 2.0, 3, 10.0, 250.0, 1, "", "");
    EXPECT_EQ(contract.ContractCode, "ABC");
    EXPECT_EQ(contract.GenericType, "O");
    EXPECT_EQ(contract.Description, "Options");
    EXPECT_EQ(contract.ContractCurrency, "EUR");
    EXPECT_EQ(contract.TickDenominator, 100.0);
    EXPECT_EQ(contract.TickNumerator, 5);
    EXPECT_EQ(contract.TickValue, 12.5);
    EXPECT_EQ(contract.DeltaDivisor, 2.0);
    EXPECT_EQ(contract.DecimalLocator, 3);
    EXPECT_EQ(contract.StrikeDenominator, 10.0);
    EXPECT_EQ(contract.InitialMarginRate, 250.0);
    EXPECT_EQ(contract.SettlementStyle, 1);
    EXPECT_EQ(contract.PositionAllocation, 0);
    EXPECT_EQ(contract.LossValues.m_lossValues, std::vector<double>(4, 0.0));
    EXPECT_TRUE(contract.Expiries.empty());
}

TEST_F(ContractTest, PositionAllocationModeAndTheProcessWideFlag)
{
    struct Case {
        const char* text;
        int32_t mode;
        bool flagAfter;
    };
    // In this order: the flag stays clear until an allocating contract is built, then stays set.
    const Case cases[] = {{"X", 0, false}, {"", 0, false}, {"f", 1, true}, {"", 0, true}, {"g", 2, true}, {"G", 2, true}};
    EXPECT_FALSE(g_positionAllocationUsed);
    // A contract without an allocation does not clear the flag: the fourth case has mode 0 and
    // still finds it set. Small and capital G both give 2.
    for (const Case& c : cases) {
        EXPECT_EQ(MakeContract("", c.text).PositionAllocation, c.mode) << c.text;
        EXPECT_EQ(g_positionAllocationUsed, c.flagAfter) << c.text;
    }
}

TEST_F(ContractTest, OwnVolShiftExpiryIsLowerCasedAndAnswersWithoutTheSettings)
{
    const Contract contract = MakeContract("U");
    EXPECT_EQ(contract.VolShiftExpiry, "u");
    EXPECT_TRUE(contract.IsVolShiftExpiryUp());
    EXPECT_FALSE(MakeContract("D").IsVolShiftExpiryUp());
}

TEST_F(ContractTest, EmptyVolShiftExpiryReadsTheSettingWithoutLowerCasing)
{
    const Contract contract = MakeContract();
    // The contract was built before the setting existed and still follows each newly parsed value,
    // so the setting is read at the time of the call. It has to be a small u: a U from the
    // settings counts as not up, although a contract's own U counts as up.
    ExpectError([&] { contract.IsVolShiftExpiryUp(); }, 10, "Internal Error: {Config has no entry for key: volShiftExpiry}");
    Common::Config::Instance().Parse("volShiftExpiry;U;");
    EXPECT_FALSE(contract.IsVolShiftExpiryUp());
    Common::Config::Instance().Parse("volShiftExpiry;u;");
    EXPECT_TRUE(contract.IsVolShiftExpiryUp());
}

TEST_F(ContractTest, AddExpiryKeepsTheFirstExpiryAndTheDatesAscending)
{
    Contract contract = MakeContract();
    // June is added before March, and again with 0.5, to show that the dates get sorted and that
    // the first discount factor, 0.9, stays. The false for December keeps it out of ExpiryDates,
    // while HasExpiry still finds it.
    contract.AddExpiry("20250620", MakeExpiry("20250620", 0.9), true);
    contract.AddExpiry("20250321", MakeExpiry("20250321"), true);
    contract.AddExpiry("20250919", MakeExpiry("20250919"), true);
    contract.AddExpiry("20250620", MakeExpiry("20250620", 0.5), true);
    contract.AddExpiry("20251219", MakeExpiry("20251219"), false);

    EXPECT_EQ(contract.ExpiryDates, (std::vector<std::string>{"20250321", "20250620", "20250919"}));
    EXPECT_EQ(contract.GetExpiry("20250620").DiscountFactor, 0.9);
    EXPECT_TRUE(contract.HasExpiry("20251219"));
    EXPECT_FALSE(contract.HasExpiry("20260320"));
    // Indexes count from 0 over the sorted dates, so 1 is June.
    EXPECT_EQ(contract.GetExpiryByIndex(1).ExpiryDate, "20250620");
}

TEST_F(ContractTest, MissingExpiriesRaiseTheirErrors)
{
    Contract contract = MakeContract();
    for (const char* date : {"20250321", "20250620", "20250919"}) {
        contract.AddExpiry(date, MakeExpiry(date), true);
    }
    // Calls through this reference pick the const overloads, which must raise the same errors.
    const Contract& readOnly = contract;
    ExpectError([&] { contract.GetExpiry("20250101"); }, 10, "Internal Error: {Expiry not present in contract: 20250101}");
    ExpectError([&] { readOnly.GetExpiry("20250101"); }, 10, "Internal Error: {Expiry not present in contract: 20250101}");
    // Three dates give the indexes 0 to 2, so 3 is the first one out of range.
    ExpectError([&] { contract.GetExpiryByIndex(3); }, 410,
                "Expiry Index {3} not present in set of Expiry Dates for contract {ABC}");
    ExpectError([&] { readOnly.GetExpiryByIndex(3); }, 410,
                "Expiry Index {3} not present in set of Expiry Dates for contract {ABC}");
}

TEST(ContractWithoutScenarios, EveryConstructionRaisesError10)
{
    ExpectError([] { Contract contract; }, 10, "Internal Error: {Uninitialised number of scenarios}");
    ExpectError([] { MakeContract(); }, 10, "Internal Error: {Uninitialised number of scenarios}");
    EXPECT_FALSE(g_positionAllocationUsed);
}

} // namespace
} // namespace Tolvarin::Calc
