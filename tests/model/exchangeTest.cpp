/*
 * Checks how an exchange keeps combined contracts by code. Adding under a code already in use
 * leaves the stored entry alone, and looking up an absent code raises error 10 instead of creating
 * an entry or returning an empty one. The fixture loads two scenarios before each test builds its
 * objects.
 */
#include "model/exchange.h"

#include <gtest/gtest.h>

#include "tests/model/modelTestSupport.h"

namespace Tolvarin::Calc {
namespace {

class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override { Testing::LoadScenarios(2); }
};

TEST_F(ExchangeTest, AddCombinedContractKeepsTheFirstWithAllItsContents)
{
    Exchange exchange("X1", "Exchange 1", "F1");
    CombinedContract first("CC1", "First", "G1", "MG1", "USD", 2.0, 0.35, 50, 10, 10, 10, "");
    first.AddContract({"F1", "F"}, Contract("F1", "F", "Fut", "USD", 1, 1, 1, 1, 0, 1, 1, 0, "", ""));
    exchange.AddCombinedContract("CC1", first);
    // Same code, but another description and currency and no contracts, so a replacement would
    // show below as "Second", "EUR" and size 0.
    exchange.AddCombinedContract("CC1", CombinedContract("CC1", "Second", "G2", "MG2", "EUR", 1.0, 0.5, 1, 1, 1, 1, ""));

    const CombinedContract& kept = exchange.GetCombinedContract("CC1");
    EXPECT_EQ(kept.Description, "First");
    EXPECT_EQ(kept.MarginCurrency, "USD");
    EXPECT_EQ(kept.Contracts.size(), 1u);
    EXPECT_EQ(exchange.CombinedContracts.size(), 1u);
}

TEST_F(ExchangeTest, MissingCombinedContractRaisesError10)
{
    Exchange exchange("X1", "Exchange 1", "F1");
    const Exchange& readOnly = exchange;
    Testing::ExpectError([&] { exchange.GetCombinedContract("CC9"); }, 10,
                         "Internal Error: {Combined Contract not present in exchange: CC9}");
    Testing::ExpectError([&] { readOnly.GetCombinedContract("CC9"); }, 10,
                         "Internal Error: {Combined Contract not present in exchange: CC9}");
}

} // namespace
} // namespace Tolvarin::Calc
