// The code pool of position sets: each text kept once, told apart from every other text whatever
// the bytes they share, and where it was after the pool has grown.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/position.h"
#include "engine/positionCodes.h"

using Tolvarin::Positions::Code;
using Tolvarin::Positions::CodeEntry;
using Tolvarin::Positions::CodePool;

namespace {

// Texts that share everything the pool's table holds of them but one thing: the size, a byte of
// the first eight, of the next eight, or only bytes past the sixteenth.
const std::vector<std::string> NearTexts = {
    "A",
    "AB",
    "ABC",
    "ABCD",
    "ABCE",
    "ABCDEFG",
    "ABCDEFGH",
    "ABCDEFGHI",
    "ABCDEFGX",
    "ABCDEFGHIJKLMNOP",
    "ABCDEFGHIJKLMNOQ",
    "XBCDEFGHIJKLMNOP",
    "ABCDEFGHIJKLMNOPQ",
    "ABCDEFGHIJKLMNOPR",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ-0001",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ-0002",
    " A",
    "A ",
    std::string("A\0B", 3),
    std::string("A\0C", 3),
};

} // namespace

TEST(PositionCodes, EachTextIsKeptOnceAndToldApartFromTextsSharingItsFirstBytes)
{
    CodePool pool;
    std::vector<const CodeEntry*> first;
    for (const std::string& text : NearTexts) {
        first.push_back(&pool.Intern(text));
    }
    EXPECT_EQ(pool.Size(), NearTexts.size());
    // Enough other texts to make the table grow several times over.
    std::vector<const CodeEntry*> others;
    for (int i = 0; i < 5000; ++i) {
        others.push_back(&pool.Intern("ACC" + std::to_string(i)));
    }
    for (size_t i = 0; i < NearTexts.size(); ++i) {
        SCOPED_TRACE(i);
        const CodeEntry& entry = pool.Intern(NearTexts[i]);
        EXPECT_EQ(&entry, first[i]);
        EXPECT_EQ(entry.text, NearTexts[i]);
        EXPECT_EQ(entry.pool, &pool);
        EXPECT_EQ(entry.id, i);
    }
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(&pool.Intern("ACC" + std::to_string(i)), others[static_cast<size_t>(i)]);
        ASSERT_EQ(others[static_cast<size_t>(i)]->text, "ACC" + std::to_string(i));
    }
    EXPECT_EQ(pool.Size(), NearTexts.size() + 5000);
}

// Texts met one after the other at one place, through the memory of the texts met last there:
// the near texts in turn, each again at once, two of them alternating, and the empty text. Each
// gives the code the pool gives its text, made in the order first met, however near the text met
// before it.
TEST(PositionCodes, TextsMetAgainAtAPlaceGiveThePoolsCodes)
{
    std::vector<std::string> sequence;
    for (size_t i = 0; i < NearTexts.size(); ++i) {
        const std::string& next = NearTexts[(i + 1) % NearTexts.size()];
        for (const std::string& text : {NearTexts[i], NearTexts[i], next, NearTexts[i], next, std::string()}) {
            sequence.push_back(text);
        }
    }
    // Texts whose words are the same, told apart by their sizes alone.
    for (const std::string& text : {std::string("A"), std::string("A\0", 2), std::string("A"), std::string("A\0", 2)}) {
        sequence.push_back(text);
    }
    CodePool pool;
    CodePool::Recent recent;
    for (const std::string& text : sequence) {
        SCOPED_TRACE(::testing::PrintToString(text));
        const Code code = pool.MakeRecent(pool.PrepareRecent(text, recent), recent);
        EXPECT_EQ(code.Text(), text);
        EXPECT_EQ(code.Handle(), pool.Make(text).Handle());
    }
    EXPECT_EQ(pool.Size(), NearTexts.size() + 1);
    for (size_t i = 0; i < NearTexts.size(); ++i) {
        EXPECT_EQ(pool.Intern(NearTexts[i]).id, i);
    }
}

TEST(PositionCodes, EmptyTextIsTheOneEmptyCodeOfNoPool)
{
    CodePool pool;
    const Code empty = pool.Make("");
    EXPECT_EQ(&empty.Entry(), &Code::EmptyEntry());
    EXPECT_EQ(&Code().Entry(), &Code::EmptyEntry());
    EXPECT_EQ(Code::EmptyEntry().pool, nullptr);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(pool.Size(), 0u);
}

TEST(PositionCodes, CodesOfOtherPoolsAreAdoptedAsTheSameText)
{
    CodePool one;
    CodePool two;
    const Code own = two.Make("EXA");
    const Code loose = std::string("EXA");
    for (const Code& code : {one.Make("EXA"), loose, own, Code()}) {
        const Code adopted = two.Adopt(code);
        EXPECT_EQ(adopted.Text(), code.Text());
        EXPECT_TRUE(adopted.empty() ? &adopted.Entry() == &Code::EmptyEntry() : &adopted.Entry() == &own.Entry());
    }
    EXPECT_EQ(two.Size(), 1u);
}

TEST(PositionCodes, PositionCodesReadAsTheirTexts)
{
    CodePool pool;
    Tolvarin::Positions::Position position;
    position.AccountCode = pool.Make("ACC1");
    position.ExchangeCode = std::string("EXA");
    position.ContractCode = "FUT";
    position.ContractType = pool.Make("F");
    position.ExpiryDate = pool.Make("20100601");
    position.NetOpenLots = -2;
    position.Regime = pool.Make("REG");
    EXPECT_EQ(position.ToString(), "ACC1,EXA,FUT,F,20100601,0,-2,REG,");
    const std::string& account = position.AccountCode;
    EXPECT_EQ(account, "ACC1");
    EXPECT_EQ("No Generic Type found for Contract Type " + position.ContractType,
              "No Generic Type found for Contract Type F");
    EXPECT_TRUE(position.ExchangeCode == "EXA");
    EXPECT_TRUE(position.ExchangeCode == pool.Make("EXA"));
    EXPECT_TRUE(position.CustomerType.empty());
}

TEST(PositionCodes, HandlesOfAPoolThatIsGoneAreGivenAgainAndReadTheNewTexts)
{
    std::vector<uint32_t> gone;
    {
        CodePool pool;
        for (int i = 0; i < 300; ++i) {
            gone.push_back(pool.Make("OLD" + std::to_string(i)).Handle());
        }
    }
    CodePool pool;
    std::vector<Code> codes;
    for (int i = 0; i < 300; ++i) {
        codes.push_back(pool.Make("NEW" + std::to_string(i)));
    }
    size_t reused = 0;
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(codes[static_cast<size_t>(i)].Text(), "NEW" + std::to_string(i));
        EXPECT_EQ(&codes[static_cast<size_t>(i)].Entry().text, &pool.Intern("NEW" + std::to_string(i)).text);
        reused += std::count(gone.begin(), gone.end(), codes[static_cast<size_t>(i)].Handle()) > 0 ? 1 : 0;
    }
    EXPECT_EQ(reused, 300u);
    EXPECT_EQ(Code().Handle(), 0u);
}
