/*
 * Checks how an index of parameter file records is filled in file order and searched by exchange,
 * contract and generic type. Adding a contract gives it the combined contract as it stands at that
 * moment, and expiries join the contract added last, so the order of the Add calls decides every
 * expected value. The records are stood for by file name and line number alone, which lets the
 * tests name the source of each entry. The last test covers the comparison of the file names held
 * in those references.
 */
#include "params/index.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "tests/params/recordingLog.h"

using Tolvarin::Params::ContractEntry;
using Tolvarin::Params::Index;
using Tolvarin::Params::RecordRef;

namespace {

// Reduces references to their line numbers, so that one comparison checks both the content and the
// order of a list.
std::vector<uint32_t> Lines(const std::vector<RecordRef>& refs)
{
    std::vector<uint32_t> lines;
    for (const RecordRef& ref : refs) {
        lines.push_back(ref.m_line);
    }
    return lines;
}

// Feeds the index the references of one exchange section the way the engine's callback does.
struct Section {
    Index& index;
    std::string file;
    uint32_t line = 0;

    RecordRef Next() { return RecordRef(file, ++line); }
};

} // namespace

TEST(Index, CombinedContractRecordsAfterAContractReachOnlyLaterContracts)
{
    Index index;
    // Contracts are filed under the exchange code held at the time they are added, so it has to be
    // set first.
    index.m_exchangeCode = "XEX";
    Section s{index, "a.csv"};
    index.AddCombinedContract("AAA", "MG1", s.Next());
    index.AddMonthTiers(s.Next());
    index.AddStrategyDetails(s.Next());
    index.AddContract("AAA", "F", s.Next());
    index.AddStrategyDetails(s.Next());
    index.AddContract("AAO", "O", s.Next());

    const ContractEntry a = index.FindContract("XEX", "AAA", "F");
    const ContractEntry b = index.FindContract("XEX", "AAO", "O");
    EXPECT_EQ(a.m_contractRef.m_line, 4u);
    EXPECT_EQ(Lines(a.m_combinedContract.m_strategyDetails), (std::vector<uint32_t>{3}));
    EXPECT_EQ(Lines(b.m_combinedContract.m_strategyDetails), (std::vector<uint32_t>{3, 5}));
    EXPECT_EQ(Lines(b.m_combinedContract.m_monthTiers), (std::vector<uint32_t>{2}));
    EXPECT_EQ(b.m_combinedContract.m_combinedCode, "AAA");
    EXPECT_EQ(b.m_combinedContract.m_initialMarginGroup, "MG1");
    EXPECT_EQ(b.m_combinedContract.m_combinedContractRef.m_line, 1u);
    EXPECT_EQ(b.m_exchangeCode, "XEX");
}

TEST(Index, EveryCombinedContractListKeepsItsOwnRecordsInFileOrder)
{
    Index index;
    index.m_exchangeCode = "XEX";
    Section s{index, "a.csv"};
    index.AddCombinedContract("AAA", "MG1", s.Next());
    using Adder = void (Index::*)(RecordRef);
    // The order here must match that of the lists below, as the expected lines are worked out from
    // the position in both arrays.
    const Adder adders[] = {&Index::AddMonthTiers,  &Index::AddTierSpreads,     &Index::AddPromptDates,
                            &Index::AddICTiers,     &Index::AddStrategyDetails, &Index::AddCustMarginRatios,
                            &Index::AddClearingHouseMarginRatios};
    for (int round = 0; round < 2; ++round) {
        for (Adder adder : adders) {
            (index.*adder)(s.Next());
        }
    }
    // Added after the two rounds, because a contract sees only the combined contract records that
    // came before it.
    index.AddContract("AAA", "F", s.Next());
    const auto& entry = index.FindContract("XEX", "AAA", "F").m_combinedContract;
    const std::vector<RecordRef>* lists[] = {&entry.m_monthTiers,      &entry.m_tierSpreads,
                                             &entry.m_promptDates,     &entry.m_icTiers,
                                             &entry.m_strategyDetails, &entry.m_custMarginRatios,
                                             &entry.m_clearingHouseMarginRatios};
    for (uint32_t kind = 0; kind < 7; ++kind) {
        EXPECT_EQ(Lines(*lists[kind]), (std::vector<uint32_t>{2 + kind, 9 + kind})) << kind;
    }
}

TEST(Index, TheFirstContractOfAKeyWinsAndLaterExpiriesJoinIt)
{
    Index index;
    index.m_exchangeCode = "XEX";
    index.AddCombinedContract("AAA", "MG1", RecordRef("a.csv", 1));
    index.AddContract("AAA", "F", RecordRef("a.csv", 2));
    index.AddContractExpiry("D1", RecordRef("a.csv", 3));
    index.AddContractExpiry("D2", RecordRef("a.csv", 4));
    index.AddContract("AAA", "F", RecordRef("a.csv", 5));
    index.AddContractExpiry("D2", RecordRef("a.csv", 6));
    index.AddContractExpiry("D3", RecordRef("a.csv", 7));

    const ContractEntry entry = index.FindContract("XEX", "AAA", "F");
    EXPECT_EQ(entry.m_contractRef.m_line, 2u);
    ASSERT_EQ(entry.m_expiries.size(), 3u);
    EXPECT_EQ(entry.m_expiries.at("D1").m_line, 3u);
    EXPECT_EQ(entry.m_expiries.at("D2").m_line, 6u);
    EXPECT_EQ(entry.m_expiries.at("D3").m_line, 7u);
    EXPECT_EQ(entry.m_expiries.at("D3").m_file, "a.csv");
}

TEST(Index, FindContractMatchesTheWholeKeyExactly)
{
    Index index;
    index.m_exchangeCode = "XEX";
    index.AddCombinedContract("AAA", "MG1", RecordRef("a.csv", 1));
    index.AddContract("AAA", "F", RecordRef("a.csv", 2));
    // The new code holds for later contracts only: AAA stays under XEX and BBB goes under YEX.
    index.m_exchangeCode = "YEX";
    index.AddContract("BBB", "F", RecordRef("a.csv", 3));

    struct Case {
        const char* exchange;
        const char* contract;
        const char* genericType;
        uint32_t line;
    };
    const Case cases[] = {
        {"XEX", "AAA", "F", 2}, {"YEX", "BBB", "F", 3}, {"YEX", "AAA", "F", 0},
        {"XEX", "AAA", "O", 0}, {"XEX", "aaa", "F", 0}, {"XEX", "AAA ", "F", 0},
    };
    for (const Case& c : cases) {
        const ContractEntry entry = index.FindContract(c.exchange, c.contract, c.genericType);
        EXPECT_EQ(entry.m_contractRef.m_line, c.line) << c.exchange << c.contract << c.genericType;
        // A search without a match gives an empty entry and raises no error, so a caller has to
        // test the reference.
        if (c.line == 0) {
            EXPECT_TRUE(entry.m_contractRef.IsEmpty());
            EXPECT_TRUE(entry.m_expiries.empty());
            EXPECT_EQ(entry.m_exchangeCode, "");
            EXPECT_EQ(entry.m_combinedContract.m_combinedCode, "");
        }
    }
}

TEST(Index, PendingSpreadsKeepTheFileTheyCameFrom)
{
    Index index;
    // The spreads need neither an exchange code nor a contract before them, and those of several
    // files share one list in order of adding.
    index.AddICSpreads(RecordRef("first.csv", 8));
    index.AddICSpreads(RecordRef("second.csv", 3));
    ASSERT_EQ(index.m_pendingICSpreads.size(), 2u);
    EXPECT_EQ(index.m_pendingICSpreads[0].m_file, "first.csv");
    EXPECT_EQ(index.m_pendingICSpreads[0].m_line, 8u);
    EXPECT_EQ(index.m_pendingICSpreads[1].m_file, "second.csv");
}

TEST(Index, AnExpiryWithoutAContractIsIgnoredWithWarning3)
{
    ParamsTest::RecordingLog log;
    Index index;
    index.m_exchangeCode = "XEX";
    index.AddContractExpiry("D1", RecordRef("a.csv", 7));

    index.AddContract("AAA", "F", RecordRef("a.csv", 8));
    // Clear must also forget which contract the next expiry would join, or the D2 record would be
    // taken without a warning.
    index.Clear();
    index.AddContractExpiry("D2", RecordRef("a.csv", 9));

    const auto warnings = log.WithCode(3);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].severity, 1u);
    EXPECT_EQ(warnings[0].text,
              "Potential Data Problem at line: {7}; Reason: {Expiry record 50 without contract record 40}");
    EXPECT_EQ(warnings[1].text,
              "Potential Data Problem at line: {9}; Reason: {Expiry record 50 without contract record 40}");
    EXPECT_TRUE(index.m_contracts.empty());
}

TEST(Index, ClearEmptiesPendingSpreadsAndContractsButKeepsTheCurrentEntry)
{
    Index index;
    index.m_exchangeCode = "XEX";
    index.AddICSpreads(RecordRef("a.csv", 1));
    index.AddCombinedContract("AAA", "MG1", RecordRef("a.csv", 2));
    index.AddContract("AAA", "F", RecordRef("a.csv", 3));
    index.Clear();

    EXPECT_TRUE(index.m_pendingICSpreads.empty());
    EXPECT_TRUE(index.FindContract("XEX", "AAA", "F").m_contractRef.IsEmpty());
    EXPECT_EQ(index.m_exchangeCode, "XEX");
    // No combined contract is added after Clear, so this contract can get the code AAA only from
    // the entry that was kept.
    index.AddContract("AAB", "F", RecordRef("b.csv", 1));
    EXPECT_EQ(index.FindContract("XEX", "AAB", "F").m_combinedContract.m_combinedCode, "AAA");
}

TEST(RecordFileName, NamesOfOneTextAreEqualWhereverTheyComeFrom)
{
    using Tolvarin::Params::RecordFileName;
    // Built at run time, so its characters lie elsewhere than those of the literal, and equality
    // has to come from the text and not from an address.
    const std::string built = std::string("risk") + ".csv";
    struct Case {
        RecordFileName a;
        RecordFileName b;
        bool equal;
    };
    const Case cases[] = {
        {RecordFileName(), RecordFileName(""), true},
        {RecordFileName(std::string()), RecordFileName(), true},
        {RecordFileName("risk.csv"), RecordFileName(built), true},
        {RecordFileName("risk.csv"), RecordFileName("risk.cs"), false},
        {RecordFileName("risk.csv"), RecordFileName("Risk.csv"), false},
        {RecordFileName("risk.csv"), RecordFileName(), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(c.a == c.b, c.equal) << i;
        EXPECT_EQ(c.a != c.b, !c.equal) << i;
        EXPECT_EQ(c.a == c.b.Text(), c.equal) << i;
        EXPECT_EQ(c.a.Text() == c.b.Text(), c.equal) << i;
    }
    // A name made again after others reads as the first one.
    EXPECT_EQ(RecordRef(built, 4).m_file, RecordRef("risk.csv", 9).m_file);
    EXPECT_TRUE(RecordRef(std::string(), 0).IsEmpty());
    EXPECT_FALSE(RecordRef("", 1).IsEmpty());
}
