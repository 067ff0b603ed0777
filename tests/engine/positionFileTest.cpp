// Position files into the internal position set: both layouts, the business-date check, output
// keys, the internal set's lifecycle, progress and failures part-way through a file.

#include <chrono>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/zeq.h"
#include "positionTestSupport.h"

using EngineTest::LogEntry;
using EngineTest::LogRecorder;
using EngineTest::ScratchDirectory;
using PositionTest::Fixture;
using PositionTest::OwnPositions;
using PositionTest::Parameters;
using PositionTest::TheEngine;

namespace {

constexpr uint32_t FirstId = 4294967295u;

uint32_t Load(const std::string& path, bool mapPositions = true, bool perFileKey = false)
{
    return ZEQ_LoadPositions(path.c_str(), false, mapPositions, perFileKey);
}

// A fixed-width position record "20" (90 characters).
std::string FixedPosition(const char* account, const char* contract, const char* type, const char* expiry,
                          const char* strike, const char* lots)
{
    char line[128];
    std::snprintf(line, sizeof line, "%-2s%-1s%-15s%-3s%-3s%-2s%-8s%8s%16s%16s%16s\n", "20", "P", account, "EXA",
                  contract, type, expiry, strike, "0", "0", lots);
    return line;
}

std::vector<std::vector<int32_t>> g_progressCalls;
int32_t g_abortProgressAt = 0;

int32_t RecordProgress(int32_t one, int32_t percent, int32_t hundred)
{
    g_progressCalls.push_back({one, percent, hundred});
    return static_cast<int32_t>(g_progressCalls.size()) == g_abortProgressAt ? 1 : 0;
}

} // namespace

TEST(PositionFile, BothLayoutsReadTheirRecordsAndSkipUnknownOnes)
{
    const struct {
        const char* fixture;
        const char* unknown;
        std::vector<std::string> positions;
    } cases[] = {
        // CRLF lines; "Pos" is read as "P"; "P" lots are cut toward zero, never to "-0"; an "S"
        // record keeps its fractional lots but not its regime.
        {"positions.csv",
         "Unknown Record at line: {4}; Data: {X,not a record\r}",
         {"|ACC1|2|-|ACC1,EXA,FUT,F,20100601,0,2,REG,H", "|ACC1|5|-|ACC1,EXA,FUT,F,20100901,0,2.7,,",
          "|ACC2|3|-|ACC2,EXA,FUT,F,20100601,0,-2,,", "|ACC3|6|-|ACC3,EXA,OPT,C,20100301,105,0,,"}},
        // Whole lots and no regime; a blank strike reads 0; a CRLF line reads like the others.
        {"positions.dat",
         "Unknown Record at line: {5}; Data: {99 not a record}",
         {"|ACC1|2|-|ACC1,EXA,FUT,F,20100601,0,2,,", "|ACC2|3|-|ACC2,EXA,FUT,F,20100601,0,-2,,",
          "|ACC3|4|-|ACC3,EXA,OPT,C,20100301,105,0,,"}},
    };
    ASSERT_EQ(ZEQ_LoadParameters(Parameters().c_str(), true), 0u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        ZEQ_ResetWarningCount();
        ASSERT_EQ(ZEQ_UnloadPositions(), 0u);
        LogRecorder log;
        // The unknown record is counted, so the load returns 1.
        EXPECT_EQ(Load(Fixture(c.fixture)), 1u);
        const std::vector<LogEntry> unknown = log.With(1, 2);
        ASSERT_EQ(unknown.size(), 1u);
        EXPECT_EQ(unknown[0].text, c.unknown);
        EXPECT_TRUE(log.With(1, 5).empty());
        EXPECT_EQ(OwnPositions(), c.positions);
        EXPECT_EQ(ZEQ_LoadedPositionCount(), c.positions.size());
    }
}

TEST(PositionFile, CutOffFixedWidthLineFailsWith12AndFilesNothing)
{
    LogRecorder log;
    EXPECT_EQ(Load(Fixture("cutOff.dat")), 12u);
    ASSERT_EQ(log.With(2, 12).size(), 1u);
    EXPECT_EQ(log.With(2, 12)[0].text, "Badly formed/empty field: {NetOpenLots}");
    EXPECT_EQ(ZEQ_LoadedPositionCount(), 0u);
}

TEST(PositionFile, FileFailingPartWayFilesNoneOfItsPositionsWhileEarlierFilesStay)
{
    ScratchDirectory scratch;
    LogRecorder log;
    ASSERT_EQ(Load(Fixture("positions.dat")), 1u);
    // Enough lines that their positions are filed while the file is read.
    std::string many;
    for (int i = 0; i < 100000; ++i) {
        many += "P,ACC" + std::to_string(i % 300) + ",EXA,FUT,F,20100601,0,1,,\n";
    }
    const struct {
        const char* name;
        std::string text;
        uint32_t result;
        const char* error;
    } cases[] = {
        {"emptyAccount.csv", "P,ACC9,EXA,FUT,F,20100601,0,1,,\nP,ACC9,EXA,FUT,F,20100601,0,1,,\nP,,EXA,FUT,F,,0,1,,\n",
         12, "Badly formed/empty field: {AccountCode}"},
        {"emptyLots.csv", "P,ACC9,EXA,FUT,F,20100601,0,1,,\nS,ACC9,EXA,FUT,F,20100601,0,,,\n", 12,
         "Badly formed/empty field: {NetOpenLots}"},
        {"openQuote.csv", "P,ACC9,EXA,FUT,F,20100601,0,1,,\nP,\"ACC9,EXA,FUT,F,20100601,0,1,,\n", 12,
         "Badly formed/empty field: {P,\"ACC9,EXA,FUT,F,20100601,0,1,,}"},
        {"largeEmptyAccount.csv", many + "P,,EXA,FUT,F,,0,1,,\n", 12, "Badly formed/empty field: {AccountCode}"},
        {"missing.csv", "", 15, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.entries.clear();
        const std::string path = c.error != nullptr ? scratch.Write(c.name, c.text) : scratch.Path() + "/none.csv";
        EXPECT_EQ(Load(path), c.result);
        ASSERT_EQ(log.With(2, c.result).size(), 1u);
        EXPECT_EQ(log.With(2, c.result)[0].text,
                  c.error != nullptr ? std::string(c.error) : "Failed to open file: {" + path + "}");
        EXPECT_EQ(ZEQ_LoadedPositionCount(), 3u);
    }
    // The large file whole, after its failed load: every position filed once.
    // (It succeeds; its outcome report still counts the warnings of the loads before it.)
    EXPECT_EQ(Load(scratch.Write("large.csv", many)), 1u);
    EXPECT_EQ(ZEQ_LoadedPositionCount(), 100003u);
}

TEST(PositionFile, LoadFailingInItsOutcomeReportTakesBackItsPositions)
{
    ScratchDirectory scratch;
    ZEQ_ResetWarningCount();
    ASSERT_EQ(Load(scratch.Write("first.csv", "P,ACC1,EXA,FUT,F,20100601,0,1,REG,H\n")), 0u);
    const std::vector<std::string> first = OwnPositions();
    const std::string second = scratch.Write(
        "second.csv", "P,ACC1,EXA,FUT,F,20100601,0,2,OTH,S\nP,ACC2,EXA,FUT,F,20100601,0,3,REG,H\nX,not a record\n");
    ZEQ_SetWarningThreshold(1);
    LogRecorder log;
    // The unknown record is the one warning the limit allows; the outcome report's own warning
    // passes it once the file is read to its end.
    EXPECT_EQ(Load(second), 14u);
    EXPECT_EQ(log.With(2, 14).size(), 1u);
    EXPECT_EQ(OwnPositions(), first);
    EXPECT_EQ(TheEngine().OwnPositionSet()->AccountTypes().count("ACC2"), 0u);
    // Loaded again within the limit, the file files its positions once.
    ZEQ_SetWarningThreshold(200);
    EXPECT_EQ(Load(second), 1u);
    EXPECT_EQ(OwnPositions().size(), first.size() + 2);
    EXPECT_EQ(TheEngine().OwnPositionSet()->AccountTypes().count("ACC2"), 1u);
    ZEQ_ResetWarningCount();
}

TEST(PositionFile, HeaderBusinessDateIsComparedWithTheLoadedParameters)
{
    ScratchDirectory scratch;
    const std::string position = "P,ACC1,EXA,FUT,F,20100601,0,1,,\n";
    const std::string blankFixedHeader = "10P01" + std::string(8, ' ') + "01" + "20100104" + "120000" + "0000000001\n";
    const struct {
        const char* name;
        std::string text;
        bool parametersLoaded;
        uint32_t result;
        const char* warning;
    } cases[] = {
        {"later.csv", "H,20100105\n" + position, true, 1,
         "The Business Date value given {20100105} does not match value held {20100104}"},
        {"same.csv", "H,20100104\n" + position, true, 0, nullptr},
        {"blank.dat", blankFixedHeader + FixedPosition("ACC1", "FUT", "F", "20100601", "0", "1"), true, 1,
         "The Business Date value given {} does not match value held {20100104}"},
        {"blank.csv", "H,\n" + position, true, 12, nullptr},
        {"unchecked.csv", "H,20100105\n" + position, false, 0, nullptr},
        {"unchecked.dat", blankFixedHeader + FixedPosition("ACC1", "FUT", "F", "20100601", "0", "1"), false, 0,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQ_ResetWarningCount();
        ASSERT_EQ(ZEQ_UnloadParameters(), 0u);
        if (c.parametersLoaded) {
            ASSERT_EQ(ZEQ_LoadParameters(Parameters().c_str(), true), 0u);
        }
        LogRecorder log;
        const uint64_t before = ZEQ_LoadedPositionCount();
        EXPECT_EQ(Load(scratch.Write(c.name, c.text)), c.result);
        const std::vector<LogEntry> warnings = log.With(1, 5);
        ASSERT_EQ(warnings.size(), c.warning != nullptr ? 1u : 0u);
        if (c.warning != nullptr) {
            EXPECT_EQ(warnings[0].text, c.warning);
        }
        if (c.result == 12) {
            EXPECT_EQ(log.With(2, 12)[0].text, "Badly formed/empty field: {BusinessDate}");
        }
        // A mismatch is only warned about: the positions are read all the same.
        EXPECT_EQ(ZEQ_LoadedPositionCount(), before + (c.result == 12 ? 0 : 1));
    }
}

TEST(PositionFile, EncodingIsChosenByCsvAnywhereInTheLowerCasedPath)
{
    ScratchDirectory scratch;
    const std::string delimited = "P,ACC1,EXA,FUT,F,20100601,0,1,,\n";
    const std::string fixed = FixedPosition("ACC1", "FUT", "F", "20100601", "0", "1");
    scratch.Directory("in.csv");
    const struct {
        const char* name;
        const std::string& text;
    } cases[] = {
        {"POS.CSV", delimited}, {"pos.csv.txt", delimited}, {"in.csv/pos.txt", delimited},
        {"pos.txt", fixed},     {"pos", fixed},
    };
    uint64_t expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Load(scratch.Write(c.name, c.text)), 0u);
        EXPECT_EQ(ZEQ_LoadedPositionCount(), ++expected);
    }
}

TEST(PositionFile, PerFileKeysComeFromTheFileNameUpToItsFirstDot)
{
    ScratchDirectory scratch;
    const std::string first = scratch.Write("pos.20100104.csv", "P,ACC1,EXA,FUT,F,20100601,0,1,REG,H\n");
    const std::string second = scratch.Write("book.csv", "P,ACC1,EXA,FUT,F,20100601,0,2,OTH,S\nP,ACC2,EXA,FUT,F,,0,3,REG,\n");
    const std::string bare = scratch.Write("bare", FixedPosition("ACC1", "FUT", "F", "20100601", "0", "4"));
    ASSERT_EQ(Load(first, true, true), 0u);
    ASSERT_EQ(Load(second, true, true), 0u);
    ASSERT_EQ(Load(bare, true, true), 0u);
    // Without per-file keys, the same file twice doubles its positions under the empty key.
    ASSERT_EQ(Load(first), 0u);
    ASSERT_EQ(Load(first), 0u);
    EXPECT_EQ(OwnPositions(), (std::vector<std::string>{
                                  "|ACC1|1|-|ACC1,EXA,FUT,F,20100601,0,1,REG,H",
                                  "|ACC1|1|-|ACC1,EXA,FUT,F,20100601,0,1,REG,H",
                                  "bare|ACC1|1|-|ACC1,EXA,FUT,F,20100601,0,4,,",
                                  "book|ACC1|1|-|ACC1,EXA,FUT,F,20100601,0,2,OTH,S",
                                  "book|ACC2|2|-|ACC2,EXA,FUT,F,,0,3,REG,",
                                  "pos|ACC1|1|-|ACC1,EXA,FUT,F,20100601,0,1,REG,H",
                              }));
    // The account's first complete pair holds across output keys; a half pair sets none.
    const auto& types = TheEngine().OwnPositionSet()->AccountTypes();
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types.at("ACC1"), std::make_pair(std::string("REG"), std::string("H")));
}

TEST(PositionFile, InternalSetKeepsItsFirstFlagsUntilUnloadedAndThenTakesANewId)
{
    ScratchDirectory scratch;
    ASSERT_EQ(ZEQ_LoadParameters(Parameters().c_str(), true), 0u);
    const std::string mapped = scratch.Write("mapped.csv", "P,ACC1,EXA,FUT,F,20100301,0,4,,\n");
    EXPECT_EQ(ZEQ_LoadedPositionCount(), 0u);
    ASSERT_EQ(Load(mapped, true), 0u);
    EXPECT_EQ(ZEQ_LoadedPositionCount(), 2u);
    // Later flags are not applied: the file is still mapped.
    ASSERT_EQ(Load(mapped, false), 0u);
    EXPECT_EQ(OwnPositions(), (std::vector<std::string>{
                                  "|ACC1|1|S|ACC1,EXA,FUT,F,20100601,0,2,,",
                                  "|ACC1|1|S|ACC1,EXA,FUT,F,20100901,0,1,,",
                                  "|ACC1|1|S|ACC1,EXA,FUT,F,20100601,0,2,,",
                                  "|ACC1|1|S|ACC1,EXA,FUT,F,20100901,0,1,,",
                              }));
    ASSERT_EQ(TheEngine().OwnPositionSet()->Id(), FirstId);

    LogRecorder log;
    EXPECT_EQ(ZEQ_UnloadPositions(), 0u);
    EXPECT_TRUE(log.HasText("Unloading Positions"));
    EXPECT_EQ(ZEQ_LoadedPositionCount(), 0u);
    EXPECT_EQ(ZEQ_ClosePositionSet(FirstId), 29u);
    ASSERT_EQ(Load(mapped, false), 0u);
    EXPECT_EQ(TheEngine().OwnPositionSet()->Id(), FirstId - 1);
    EXPECT_EQ(ZEQ_LoadedPositionCount(), 1u);
    // Closing the internal set by its id unloads it too.
    EXPECT_EQ(ZEQ_ClosePositionSet(FirstId - 1), 0u);
    EXPECT_EQ(TheEngine().OwnPositionSet(), nullptr);
    EXPECT_EQ(ZEQ_LoadedPositionCount(), 0u);
}

TEST(PositionFile, LoadTagsOnlyTheOpeningOfTheInternalSet)
{
    LogRecorder log;
    ASSERT_EQ(Load(Fixture("positions.csv")), 1u);
    ASSERT_GE(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].text, "Loading Position File: " + Fixture("positions.csv"));
    EXPECT_EQ(log.entries[0].setId, 0u);
    EXPECT_EQ(log.entries[1].text, "Opening Position Set: -1");
    EXPECT_EQ(log.entries[1].setId, FirstId);
    for (size_t i = 2; i < log.entries.size(); ++i) {
        EXPECT_EQ(log.entries[i].setId, 0u) << log.entries[i].text;
    }
}

TEST(PositionFile, FailedOpeningOfTheInternalSetFailsTheLoadAndLeavesTheEngineUsable)
{
    {
        // The log callback aborts at the note that opens the internal set.
        PositionTest::AbortingRecorder log(2);
        EXPECT_EQ(Load(Fixture("positions.dat")), 22u);
        EXPECT_EQ(log.entries[1].text, "Opening Position Set: -1");
    }
    EXPECT_EQ(TheEngine().OwnPositionSet(), nullptr);
    EXPECT_EQ(ZEQ_LoadedPositionCount(), 0u);
    EXPECT_EQ(ZEQ_ClosePositionSet(22), 28u);
    // The failed open took no slot: the internal set opened now gets the first id.
    EXPECT_EQ(Load(Fixture("positions.dat")), 1u);
    ASSERT_NE(TheEngine().OwnPositionSet(), nullptr);
    EXPECT_EQ(TheEngine().OwnPositionSet()->Id(), FirstId);
    EXPECT_EQ(ZEQ_LoadedPositionCount(), 3u);
}

TEST(PositionFile, ProgressIsReportedOverTheLinesOfAFileReadOnDemand)
{
    ScratchDirectory scratch;
    std::string tenLines;
    for (int i = 0; i < 10; ++i) {
        tenLines += "P,ACC1,EXA,FUT,F,20100601,0,1,,";
        tenLines += i < 9 ? "\n" : "";
    }
    const std::string path = scratch.Write("ten.csv", tenLines);
    const std::string withHeader = scratch.Write("header.csv", "H,20100104\n" + tenLines);
    ZEQ_RegisterProgressCallback(RecordProgress);

    // On demand (the flag of the last parameter load, on before any): one call per tenth.
    ASSERT_EQ(Load(path), 0u);
    ASSERT_EQ(g_progressCalls.size(), 10u);
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(g_progressCalls[i], (std::vector<int32_t>{1, 10 * (i + 1), 100}));
    }
    // Eleven lines: 10 per cent is never met exactly, so nothing is reported.
    g_progressCalls.clear();
    ASSERT_EQ(Load(withHeader), 0u);
    EXPECT_TRUE(g_progressCalls.empty());

    // A progress function that asks to stop fails the load with 22; nothing of the file is filed.
    g_abortProgressAt = 3;
    EXPECT_EQ(Load(path), 22u);
    EXPECT_EQ(g_progressCalls.size(), 3u);
    EXPECT_EQ(ZEQ_LoadedPositionCount(), 20u);

    // Read in full (after a full parameter load): no progress.
    g_abortProgressAt = 0;
    g_progressCalls.clear();
    ASSERT_EQ(ZEQ_LoadParameters(Parameters().c_str(), false), 0u);
    ASSERT_EQ(Load(path), 0u);
    EXPECT_TRUE(g_progressCalls.empty());
}

TEST(PositionFile, MillionLineFileStreams)
{
    ScratchDirectory scratch;
    const std::string path = scratch.Path() + "/large.csv";
    {
        std::ofstream out(path, std::ios::binary);
        out << "H,20100104\n";
        char line[64];
        for (int i = 0; i < 1000000; ++i) {
            std::snprintf(line, sizeof line, "P,ACC%04d,EXA,FUT,F,20100601,%d,%d,,\n", i % 1000, i % 50, i % 7 - 3);
            out << line;
        }
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Load(path), 0u);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(ZEQ_LoadedPositionCount(), 1000000u);
    EXPECT_EQ(TheEngine().OwnPositionSet()->Positions().size(), 1000u);
    // The file again: each account's group holds its positions of both loads, each load's in file
    // order after the earlier ones (the staged positions of many accounts are filed on two threads).
    EXPECT_EQ(Load(path), 0u);
    EXPECT_EQ(ZEQ_LoadedPositionCount(), 2000000u);
    for (const auto& [key, positions] : TheEngine().OwnPositionSet()->Positions()) {
        ASSERT_EQ(positions.size(), 2000u) << key.second;
        const int account = std::stoi(key.second.substr(3));
        for (size_t at = 0; at < positions.size(); ++at) {
            const int i = account + 1000 * static_cast<int>(at % 1000);
            ASSERT_EQ(positions[at].Line, static_cast<uint32_t>(i + 2)) << key.second << " " << at;
            ASSERT_EQ(positions[at].StrikePrice, i % 50) << key.second << " " << at;
            ASSERT_EQ(positions[at].NetOpenLots, i % 7 - 3) << key.second << " " << at;
        }
    }
    std::remove(path.c_str());
    RecordProperty("loadSeconds", std::to_string(seconds));
}

// Lots above the range of the margin arithmetic, also a number above the double range (which the
// number readers would take as 0), end the load with error 30 naming the line; the file files
// none of its positions. A number below the double range still reads 0 lots.
TEST(PositionFile, LotsOutOfRangeEndTheLoadWith30NamingTheLine)
{
    ScratchDirectory scratch;
    const std::string first = "P,ACC9,EXA,FUT,F,20100601,0,1,,\n";
    const struct {
        const char* name;
        std::string text;
        const char* error;
    } cases[] = {
        {"huge.csv", first + "P,A,KAA,DYK,F,20220900,0,1e308\n",
         "Invalid Net Open Lots at line: {2}; Data: {A,KAA,DYK,F,20220900,0,1e+308,,}"},
        {"aboveDouble.csv", first + "S,A,KAA,DYK,F,20220900,0,-1.5e400\n",
         "Invalid Net Open Lots at line: {2}; Data: {A,KAA,DYK,F,20220900,0,-inf,,}"},
        {"manyDigits.csv", first + "P,A,KAA,DYK,F,20220900,0," + std::string(400, '9') + "\n",
         "Invalid Net Open Lots at line: {2}; Data: {A,KAA,DYK,F,20220900,0,inf,,}"},
        {"huge.dat", FixedPosition("ACC1", "FUT", "F", "20100601", "0", "1") +
                         FixedPosition("ACC1", "FUT", "F", "20100601", "0", "-2e15"),
         "Invalid Net Open Lots at line: {2}; Data: {ACC1,EXA,FUT,F,20100601,0,-2e+15,,}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogRecorder log;
        EXPECT_EQ(Load(scratch.Write(c.name, c.text)), 30u);
        ASSERT_EQ(log.With(2, 30).size(), 1u);
        EXPECT_EQ(log.With(2, 30)[0].text, c.error);
        EXPECT_EQ(ZEQ_LoadedPositionCount(), 0u);
    }
    EXPECT_EQ(Load(scratch.Write("tiny.csv", "P,A,KAA,DYK,F,20220900,0,1e-400\nS,A,KAA,DYK,F,20220900,0,-1e-400\n")),
              0u);
    EXPECT_EQ(OwnPositions(), (std::vector<std::string>{"|A|1|-|A,KAA,DYK,F,20220900,0,0,,",
                                                        "|A|2|-|A,KAA,DYK,F,20220900,0,0,,"}));
}

// Strikes and lots are read as the number readers read them, also where the text is a plain
// whole number that is read without them.
TEST(PositionFile, StrikesAndLotsReadAsTheNumberReadersReadThem)
{
    ScratchDirectory scratch;
    const struct {
        const char* record;
        const char* strike;
        const char* lots;
        int32_t wantStrike;
        double wantLots;
    } cases[] = {
        {"P", "7", "3", 7, 3},
        {"P", "007", "007", 7, 7},
        {"P", "-0", "-0", 0, 0},
        {"P", "-15", "-4", -15, -4},
        {"P", "999999999", "999999999999999", 999999999, 999999999999999.0},
        {"P", "2147483647", "123456789012345", 2147483647, 123456789012345.0},
        {"P", "-2147483648", "-999999999999999", -2147483647 - 1, -999999999999999.0},
        {"P", "2147483648", "0", 0, 0},
        {"P", "+5", "+4", 5, 4},
        {"P", "12x", "12x", 12, 12},
        {"P", "1.5e2", "1e3", 1, 1000},
        {"P", "", "2.7", 0, 2},
        {"P", "x", "-2.7", 0, -2},
        {"P", "0x10", "0.0", 0, 0},
        {"S", "1", "2.7", 1, 2.7},
        {"S", "1", "-5", 1, -5},
        {"S", "1", "-0", 1, 0},
    };
    std::string text;
    for (const auto& c : cases) {
        text += std::string(c.record) + ",ACC1,EXA,FUT,F,20100601," + c.strike + "," + c.lots + ",,\n";
    }
    ASSERT_EQ(Load(scratch.Write("numbers.csv", text), false), 0u);
    const auto& groups = TheEngine().OwnPositionSet()->Positions();
    ASSERT_EQ(groups.size(), 1u);
    const auto& positions = groups.begin()->second;
    ASSERT_EQ(positions.size(), std::size(cases));
    for (size_t i = 0; i < positions.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].record) + " " + cases[i].strike + " " + cases[i].lots);
        EXPECT_EQ(positions[i].StrikePrice, cases[i].wantStrike);
        EXPECT_EQ(positions[i].NetOpenLots, cases[i].wantLots);
        // Whole lots are never a negative zero; "S" lots are kept as written.
        if (cases[i].record[0] == 'P' && cases[i].wantLots == 0) {
            EXPECT_FALSE(std::signbit(positions[i].NetOpenLots));
        }
    }
}

// The codes of a set are kept once for all its accounts, files and added positions, whatever
// field names them; a set unloaded and loaded again reads the same.
TEST(PositionFile, CodesAreSharedAcrossAccountsFilesAndAddedPositions)
{
    ScratchDirectory scratch;
    const std::string longAccount = "ACCOUNT-NUMBER-LONG-000";
    const std::string first = scratch.Write("first.csv", "P,EXA,EXA,FUT,F,20100601,0,1,REG,H\n"
                                                         "P,ACC2,EXA,FUT,F,20100601,0,2,,\n");
    const std::string second = scratch.Write("second.csv", "P,ACC2,EXA,OPT,C,20100301,105,3,,\n"
                                                           "P," + longAccount + "1,EXA,FUT,F,20100601,0,4,,\n"
                                                           "P," + longAccount + "2,EXA,FUT,F,20100601,0,5,,\n"
                                                           "P,ACC2,EXA,FUT,F,20100601,0,6,OTH,S\n");
    const std::vector<std::string> secondPositions = {
        "second|ACC2|1|-|ACC2,EXA,OPT,C,20100301,105,3,,",
        "second|ACC2|4|-|ACC2,EXA,FUT,F,20100601,0,6,OTH,S",
        "second|" + longAccount + "1|2|-|" + longAccount + "1,EXA,FUT,F,20100601,0,4,,",
        "second|" + longAccount + "2|3|-|" + longAccount + "2,EXA,FUT,F,20100601,0,5,,",
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(ZEQ_UnloadPositions(), 0u);
        ASSERT_EQ(Load(first, false, true), 0u);
        ASSERT_EQ(Load(second, false, true), 0u);
        const uint32_t setId = TheEngine().OwnPositionSet()->Id();
        ASSERT_EQ(ZEQ_AddPositionToSet(setId, "ACC2", "EXA", "FUT", "F", "20100601", 0, 7, "", ""), 0u);
        std::vector<std::string> want = {
            "|ACC2|1|-|ACC2,EXA,FUT,F,20100601,0,7,,",
            "first|ACC2|2|-|ACC2,EXA,FUT,F,20100601,0,2,,",
            "first|EXA|1|-|EXA,EXA,FUT,F,20100601,0,1,REG,H",
        };
        want.insert(want.end(), secondPositions.begin(), secondPositions.end());
        EXPECT_EQ(OwnPositions(), want);
        const auto& types = TheEngine().OwnPositionSet()->AccountTypes();
        EXPECT_EQ(types.size(), 2u);
        EXPECT_EQ(types.at("ACC2"), std::make_pair(std::string("OTH"), std::string("S")));
        // One text, one entry: the exchange of every position and the account named like it.
        const Tolvarin::Positions::CodeEntry* exchange = nullptr;
        for (const auto& [key, positions] : TheEngine().OwnPositionSet()->Positions()) {
            for (const auto& position : positions) {
                exchange = exchange == nullptr ? &position.ExchangeCode.Entry() : exchange;
                EXPECT_EQ(&position.ExchangeCode.Entry(), exchange);
                if (key.second == "EXA") {
                    EXPECT_EQ(&position.AccountCode.Entry(), exchange);
                }
            }
        }
    }
    // A set loaded again after the unload holds only the file loaded since.
    ASSERT_EQ(ZEQ_UnloadPositions(), 0u);
    ASSERT_EQ(Load(second, false, true), 0u);
    EXPECT_EQ(OwnPositions(), secondPositions);
}
