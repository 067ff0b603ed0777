// Loading and unloading risk parameter files through the exports: encodings, format versions,
// failures that unload everything, the outcome report, progress and the warning limit.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/zeq.h"
#include "common/datafile.h"
#include "common/helpers.h"
#include "common/logger.h"
#include "common/message.h"
#include "common/scenarios.h"
#include "common/single.h"
#include "engine/engine.h"
#include "engineTestSupport.h"

using namespace EngineTest;
using Tolvarin::Calc::Engine;
using Tolvarin::Common::Scenarios;
using Tolvarin::Common::Single;

namespace {

// Opened in binary mode so that no byte is translated and control bytes can be compared exactly. A
// file that cannot be opened gives an empty string, so a search for expected text in it then
// fails.
std::string ReadTestFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The scenarios are reached through their own singleton and not through the engine, so an engine
// that looks empty does not prove that they are gone.
uint64_t ScenarioCount()
{
    return Single<Scenarios>::Instance().Count(false);
}

// Nothing is loaded: no file, no table, no scenario, and a margin run answers 20.
void ExpectNothingLoaded()
{
    Engine& engine = TheEngine();
    EXPECT_TRUE(engine.Exchanges().empty());
    EXPECT_TRUE(engine.MarginGroups().empty());
    EXPECT_TRUE(engine.Reference().ContractTypes.empty());
    EXPECT_TRUE(engine.Reference().Currencies.empty());
    EXPECT_TRUE(engine.Reference().FxRates.empty());
    EXPECT_TRUE(engine.IntercontractSpreads().empty());
    EXPECT_TRUE(engine.PositionMappings().empty());
    EXPECT_TRUE(engine.RecordIndex().m_contracts.empty());
    EXPECT_TRUE(engine.BusinessDate().empty());
    EXPECT_EQ(ScenarioCount(), 0u);
    // This run logs an error of its own, "No Risk Parameter Files have been loaded", which also
    // lands in a recorder that is still listening. Tests that inspect recorded entries therefore
    // do so before they call this helper.
    EXPECT_EQ(ZEQ_CalculateMargins("", 0, false, "", false), 20u);
}

// The progress callback is a plain function without a context argument, so its results go through
// these two globals. Clear the vector before each load to be measured, because its size also
// serves as the call counter.
std::vector<int32_t> g_progressCalls;
// The number of the call that asks for an abort, counted from 1. With 0 no call aborts, since the
// vector already holds at least one entry when the two are compared.
int32_t g_abortAtCall = 0;

// Stores the percentage first and compares the size afterwards. With g_abortAtCall at 2, the first
// call sees size 1 and returns 0 to go on, and the second sees size 2 and returns 1 to abort.
int32_t RecordProgress(int32_t one, int32_t percent, int32_t hundred)
{
    EXPECT_EQ(one, 1);
    EXPECT_EQ(hundred, 100);
    g_progressCalls.push_back(percent);
    return static_cast<int32_t>(g_progressCalls.size()) == g_abortAtCall ? 1 : 0;
}

// A valid file of exactly lines non-empty lines: a header, 16 scenarios, a margin group, an
// exchange and risk arrays to fill up.
std::string FileOfLines(int lines, bool trailingLineFeed, const std::string& exchangeCode = "XEX")
{
    std::string text = MinimalFile(exchangeCode);
    // The minimal file has 19 lines (1 header, 16 scenarios, 1 margin group, 1 exchange), so the
    // first added line is number 20. For 1000 lines the loop adds 981 records. A value of lines
    // below 20 adds nothing and still gives 19 lines.
    for (int line = 20; line <= lines; ++line) {
        // The line number in the second field makes each record different. The sixteen values at
        // the end match the 16 scenarios of the minimal file.
        text += "60," + std::to_string(line) + ",\"F\",1,100,1.0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16\n";
    }
    if (!trailingLineFeed) {
        // Takes off only the final line feed; the last record stays whole. The progress test
        // depends on this one character, because it changes the number of lines counted.
        text.pop_back();
    }
    return text;
}

} // namespace

TEST(LoadParameters, BothEncodingsAndEveryFormatVersionLoad)
{
    // Warnings are counted across calls, and a count left over from earlier would make a
    // successful load return 1 instead of 0.
    ZEQ_ResetWarningCount();
    ScratchDirectory scratch;
    // The fixtures of versions 3 and 4 also hold records those versions do not define (unknown
    // records, each a warning): position mappings, and in the fixed-width encoding strategy
    // spreads (version 3) and customer ratios. They are left out here.
    const struct {
        const char* file;
        // Record codes to strip from the fixture before loading. An empty list loads the fixture
        // unchanged.
        std::vector<const char*> undefined;
    } cases[] = {
        {"riskParameters.csv", {}},           {"riskParameters.dat", {}},
        {"riskParametersV4.csv", {"21"}},     {"riskParametersV4.dat", {"21", "36"}},
        {"riskParametersV3.csv", {"21"}},     {"riskParametersV3.dat", {"21", "35", "36"}},
    };
    for (const auto& c : cases) {
        for (const bool lazyLoad : {true, false}) {
            SCOPED_TRACE(std::string(c.file) + (lazyLoad ? " on demand" : " in full"));
            std::string text = ReadTestData(c.file);
            for (const char* code : c.undefined) {
                // A record left in would raise a warning, and the load would then return 1 and
                // fail the assertion on 0.
                text = WithoutRecords(text, code);
            }
            const std::string path = scratch.Write(c.file, text);
            // A new recorder for each pass, so that a message from the previous load cannot
            // satisfy the checks of this one.
            LogRecorder log;
            ASSERT_EQ(ZEQ_LoadParameters(path.c_str(), lazyLoad), 0u);
            // The prefix tells the two modes apart: a full load logs "Fully Loading Risk Parameter
            // File: ...", an on-demand load the same text without "Fully ".
            EXPECT_TRUE(log.HasText(std::string(lazyLoad ? "" : "Fully ") + "Loading Risk Parameter File: " + path));
            EXPECT_EQ(Tolvarin::Common::WarningCount(), 0);

            Engine& engine = TheEngine();
            // Files are looked up by bare name, not by the path given to the load. The assertion
            // stops the test before the next line would dereference a null pointer.
            ASSERT_NE(engine.FindParameterFile(c.file), nullptr);
            // The type names the encoding and not the format version: the fixed-width fixtures of
            // versions 3 and 4 report "V5" as well.
            EXPECT_EQ(engine.FindParameterFile(c.file)->Type(), std::string(c.file).find(".csv") != std::string::npos ? "CSV" : "V5");
            EXPECT_EQ(engine.BusinessDate(), "20240115");
            EXPECT_EQ(ScenarioCount(), 16u);
            EXPECT_EQ(engine.Reference().ContractTypes.size(), 3u);
            EXPECT_EQ(engine.Reference().GenericType("C"), "O");
            EXPECT_EQ(engine.Reference().CurrencyExponent("EUR"), -2);
            EXPECT_DOUBLE_EQ(engine.Reference().FxRate("EUR", "USD").FxRate, 1.1);
            EXPECT_DOUBLE_EQ(engine.Reference().FxRate("EUR", "USD").ShiftDown, 0.04);
            ASSERT_EQ(engine.MarginGroups().count("MG2"), 1u);
            EXPECT_EQ(engine.MarginGroups().at("MG2").Description, "Second margin group");
            ASSERT_EQ(engine.Exchanges().count("YEX"), 1u);
            EXPECT_EQ(engine.Exchanges().at("YEX").Description, "Exch Y");
            EXPECT_EQ(engine.Exchanges().at("YEX").FileIdentifier, "F");

            // Contract, combined contract and expiry records are indexed under their exchange.
            const auto contract = engine.RecordIndex().FindContract("XEX", "AAA", "O");
            EXPECT_EQ(contract.m_contractRef.m_file, c.file);
            EXPECT_EQ(contract.m_combinedContract.m_combinedCode, "AAA");
            EXPECT_EQ(contract.m_combinedContract.m_initialMarginGroup, "MG1");
            EXPECT_EQ(contract.m_combinedContract.m_monthTiers.size(), 1u);
            EXPECT_EQ(contract.m_expiries.count("20240315"), 1u);
            EXPECT_EQ(engine.RecordIndex().FindContract("YEX", "BBB", "F").m_expiries.size(), 2u);

            // The spread waiting before the first exchange is filed with it.
            ASSERT_EQ(engine.IntercontractSpreads().count("MG1"), 1u);
            const auto& spread = engine.IntercontractSpreads().at("MG1").at(1);
            EXPECT_EQ(spread.Method, 10);
            EXPECT_DOUBLE_EQ(spread.CreditRate, 0.5);
            EXPECT_DOUBLE_EQ(spread.OffsetRate, 0.25);
            // Must be an assertion, since the checks below index the second leg directly.
            ASSERT_EQ(spread.Legs.size(), 2u);
            EXPECT_EQ(spread.Legs[1].ExchangeCode, "YEX");
            EXPECT_EQ(spread.Legs[1].CombinedContract, "BBB");
            EXPECT_EQ(spread.Legs[1].TierNumber, 1u);
            EXPECT_EQ(spread.Legs[1].SpreadSide, "B");
            EXPECT_EQ(spread.Legs[1].DeltaSpreadRatio, 2);

            // Each pass has to unload, because the next one may load a file of the same name,
            // which would be refused as a duplicate with code 18.
            ASSERT_EQ(ZEQ_UnloadParameters(), 0u);
            EXPECT_TRUE(log.HasText(std::string("Unloading Risk Parameter File: ") + c.file));
            ExpectNothingLoaded();
        }
    }
}

// The name selects the encoding when it contains ".csv" in either case and at any position, as in
// "risk.csv.bak" or "a.csvx". A directory called "d.csv" has no influence, so "d.csv/risk.txt" is
// read as fixed-width.
TEST(LoadParameters, EncodingFollowsTheFileNameOnly)
{
    ScratchDirectory scratch;
    scratch.Directory("d.csv");
    // Each fixture is stored in the encoding that its new name should select, so a wrong choice
    // would also meet content it cannot read as intended.
    const struct {
        const char* name;
        const char* fixture;
        const char* type;
    } cases[] = {
        {"RISK.CSV", "riskParameters.csv", "CSV"},
        {"risk.csv.bak", "riskParameters.csv", "CSV"},
        {"a.csvx", "riskParameters.csv", "CSV"},
        {"d.csv/risk.txt", "riskParameters.dat", "V5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.Write(c.name, ReadTestData(c.fixture));
        ASSERT_EQ(ZEQ_LoadParameters(path.c_str(), true), 0u);
        const std::string name = Tolvarin::Common::FileNameOnly(path);
        ASSERT_NE(TheEngine().FindParameterFile(name), nullptr);
        EXPECT_EQ(TheEngine().FindParameterFile(name)->Type(), c.type);
        // Finding both exchanges shows that the records were really read in the reported encoding,
        // not merely that the type was set.
        EXPECT_EQ(TheEngine().Exchanges().size(), 2u);
        ASSERT_EQ(ZEQ_UnloadParameters(), 0u);
    }
}

TEST(LoadParameters, UnknownRecordIsCountedAndTheLoadReturnsOne)
{
    ZEQ_ResetWarningCount();
    ScratchDirectory scratch;
    const std::string path = scratch.Write("unknown.csv", MinimalFile("XEX") + "99,\"what\"\n");
    LogRecorder log;
    EXPECT_EQ(ZEQ_LoadParameters(path.c_str(), true), 1u);

    // The first argument selects the severity, 1 for warnings and 2 for errors, and the second the
    // message code.
    const auto unknown = log.With(1, 2);
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0].text, "Unknown Record at line: {20}; Data: {99,\"what\"}");
    const auto closing = log.With(1, 1);
    ASSERT_EQ(closing.size(), 1u);
    EXPECT_EQ(closing[0].text, "Operation successful, but warnings were generated");
    // The closing report comes after everything else the load logs.
    EXPECT_EQ(log.entries.back().code, 1u);
    // The closing report is itself a counted warning: one for the unknown record plus one for the
    // report gives 2.
    EXPECT_EQ(Tolvarin::Common::WarningCount(), 2);
    // The file stays loaded.
    EXPECT_EQ(TheEngine().Exchanges().count("XEX"), 1u);

    // Every later such operation returns 1 until the count is reset.
    EXPECT_EQ(ZEQ_UnloadParameters(), 1u);
    // The unload succeeds, but finds 2 warnings counted and adds its own report as the third.
    EXPECT_EQ(Tolvarin::Common::WarningCount(), 3);
    ZEQ_ResetWarningCount();
    // Nothing is loaded any more at this point, and unloading again is still a success.
    EXPECT_EQ(ZEQ_UnloadParameters(), 0u);
}

// A control byte in an unknown record's line reaches the log file as "?", so the file stays well
// formed XML, while the console line shows the line as it is.
TEST(LoadParameters, ControlBytesOfAnUnknownLineAreReplacedInTheLogFileOnly)
{
    ScratchDirectory scratch;
    // A hexadecimal escape takes in every hexadecimal digit that follows it. Here "\x01" ends at
    // the letter x and "\x1f" at the next backslash, so the line holds the bytes 0x01 and 0x1f and
    // a tab. Changing the neighbouring letters, for example to a or b, could change the bytes.
    const std::string path = scratch.Write("control.csv", MinimalFile("XEX") + "99,\x01x\x1f\ty\n");
    // The path is given without an extension; the log file appears under this name with ".xml"
    // added.
    const std::string log = scratch.Path() + "/log";
    ASSERT_EQ(ZEQ_OpenLogFile(log.c_str()), 0u);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ZEQ_LoadParameters(path.c_str(), true), 1u);
    const std::string console = ::testing::internal::GetCapturedStdout();
    // The log is closed before it is read, so that buffered output and the end of the document are
    // in the file.
    ASSERT_EQ(ZEQ_CloseLogFile(), 0u);
    EXPECT_NE(console.find("|WRN|002|Unknown Record at line: {20}; Data: {99,\x01x\x1f\ty}\n"), std::string::npos)
        << console;
    const std::string file = ReadTestFile(log + ".xml");
    // Each of the two control bytes becomes one "?", while the tab is kept because XML allows it.
    EXPECT_NE(file.find("<![CDATA[Unknown Record at line: {20}; Data: {99,?x?\ty}]]>"), std::string::npos) << file;
    for (const char c : file) {
        // Below 0x20, XML 1.0 allows only tab, line feed and carriage return. The cast matters
        // where char is signed: a byte from 0x80 upwards would be negative there and would wrongly
        // count as a control byte.
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') << int(c);
    }
    std::remove((log + ".xml").c_str());
}

TEST(LoadParameters, FailuresLeaveNothingLoaded)
{
    ScratchDirectory scratch;
    scratch.Directory("a");
    scratch.Directory("b");
    const std::string first = scratch.Write("a/risk.csv", MinimalFile("XEX"));
    // Same file name in another directory, but with a different exchange, so only the name can
    // cause the refusal.
    const std::string sameName = scratch.Write("b/risk.csv", MinimalFile("YEX"));
    const std::string twenty = TestDataPath("riskParameters20Scenarios.csv");
    // Uses an exchange code of its own, so that the scenario count of 16 against the 20 loaded
    // before is what the load stops at.
    const std::string sixteenOtherExchange = scratch.Write("other.csv", MinimalFile("ZEX"));
    const std::string headerCount = scratch.Write("count.csv", HeaderRecord("R", 5, 16) + ScenarioRecords(15));
    // Wrong in two ways, file type X and version 7, to show that both problems are reported
    // together in one message.
    const std::string badHeader = scratch.Write("header.csv", HeaderRecord("X", 7, 16) + ScenarioRecords(16));
    // The header announces 16 scenarios, but a margin group follows with no scenario record at
    // all.
    const std::string noScenarios = scratch.Write("none.csv", HeaderRecord("R", 5, 16) + "16,\"MG1\",\"Main\"\n");
    const std::string twoExchanges = scratch.Write("twice.csv", MinimalFile("XEX") + "20,\"XEX\",\"Again\",\"F\"\n");
    const std::string sameExchange = scratch.Write("second.csv", MinimalFile("XEX"));
    const std::string missing = scratch.Path() + "/missing.csv";

    // Each case loads the files of loadedBefore successfully and then path, which must fail with
    // code. The same code is expected as the return value and on the one logged error, whose full
    // text is compared.
    const struct {
        const char* what;
        std::vector<std::string> loadedBefore;
        std::string path;
        uint32_t code;
        std::string text;
    } cases[] = {
        {"same file name", {first}, sameName, 18, "Duplicate Risk Parameter File: {" + sameName + "}"},
        {"other scenario count", {twenty}, sixteenOtherExchange, 25,
         "All Risk Parameter Files must have the same number of scenarios"},
        {"header count", {first}, headerCount, 26,
         "The number of scenarios defined in the header record {16} is not the same as the number of scenario "
         "records {15}"},
        {"bad header", {first}, badHeader, 17,
         "Invalid Risk Parameter File: {FileType must be 'R'. FormatVersion not supported: 7}"},
        {"missing file", {first}, missing, 15, "Failed to open file: {" + missing + "}"},
        {"no scenarios", {first}, noScenarios, 10, "Internal Error: {Uninitialised number of scenarios}"},
        {"exchange twice", {}, twoExchanges, 19, "Exchange {XEX} has already been loaded"},
        {"exchange of an earlier file", {first}, sameExchange, 19, "Exchange {XEX} has already been loaded"},
    };
    for (const auto& c : cases) {
        for (const bool lazyLoad : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (lazyLoad ? " on demand" : " in full"));
            // The preparing loads must return 0, which they do only while no warning is counted.
            ZEQ_ResetWarningCount();
            for (const std::string& before : c.loadedBefore) {
                ASSERT_EQ(ZEQ_LoadParameters(before.c_str(), lazyLoad), 0u);
            }
            // Created after the preparing loads, so it records only what the failing load does.
            LogRecorder log;
            EXPECT_EQ(ZEQ_LoadParameters(c.path.c_str(), lazyLoad), c.code);
            const auto errors = log.With(2, c.code);
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].text, c.text);
            for (const std::string& before : c.loadedBefore) {
                // A failure also removes files that had loaded correctly earlier, and each of them
                // gets its own unload note.
                EXPECT_TRUE(log.HasText("Unloading Risk Parameter File: " + Tolvarin::Common::FileNameOnly(before)));
                EXPECT_EQ(TheEngine().FindParameterFile(Tolvarin::Common::FileNameOnly(before)), nullptr);
            }
            EXPECT_EQ(TheEngine().FindParameterFile(Tolvarin::Common::FileNameOnly(c.path)), nullptr);
            ExpectNothingLoaded();
            // The unloading does not reset the mode: the engine still holds the one passed to the
            // failed load.
            EXPECT_EQ(TheEngine().LazyLoad(), lazyLoad);
        }
    }
}

TEST(LoadParameters, OutcomeReportFollowsTheWarningCount)
{
    ScratchDirectory scratch;
    const std::string good = scratch.Write("good.csv", MinimalFile("XEX"));
    const std::string headerCount = scratch.Write("count.csv", HeaderRecord("R", 5, 16) + ScenarioRecords(15));
    // Sets the counter to exactly count by resetting it and logging real warnings. It is called
    // before a recorder exists, and it uses message 3, so these warnings cannot be mistaken for
    // the outcome report, which is message 1.
    auto countWarnings = [](int count) {
        ZEQ_ResetWarningCount();
        for (int i = 0; i < count; ++i) {
            Tolvarin::Common::LogWarning(Tolvarin::Common::Message(3).Arg(0).Arg("earlier"));
        }
    };

    {
        SCOPED_TRACE("success while 3 warnings are counted");
        countWarnings(3);
        LogRecorder log;
        EXPECT_EQ(ZEQ_LoadParameters(good.c_str(), true), 1u);
        EXPECT_EQ(log.With(1, 1).size(), 1u);
        // The 3 earlier warnings plus the outcome report of the load.
        EXPECT_EQ(Tolvarin::Common::WarningCount(), 4);
        ZEQ_ResetWarningCount();
        ASSERT_EQ(ZEQ_UnloadParameters(), 0u);
    }
    {
        SCOPED_TRACE("failure while 3 warnings are counted: only the unload reports");
        countWarnings(3);
        LogRecorder log;
        // The failure code takes precedence over the warning result. The load adds no report of
        // its own, but the unload it triggers does, which makes 3 + 1 = 4.
        EXPECT_EQ(ZEQ_LoadParameters(headerCount.c_str(), true), 26u);
        EXPECT_EQ(log.With(1, 1).size(), 1u);
        EXPECT_EQ(Tolvarin::Common::WarningCount(), 4);
    }
    {
        SCOPED_TRACE("the outcome report passes the warning limit");
        countWarnings(1);
        // The limit is passed only when the count is greater than it. One warning is counted
        // already, which is still within a limit of 1; the outcome report becomes the second, so a
        // load that had read its file without trouble ends with 14 and is undone.
        ZEQ_SetWarningThreshold(1);
        LogRecorder log;
        EXPECT_EQ(ZEQ_LoadParameters(good.c_str(), true), 14u);
        const auto errors = log.With(2, 14);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text, "The warning limit of {1} has been exceeded");
        EXPECT_TRUE(log.HasText("Unloading Risk Parameter File: good.csv"));
        // Passing the limit also clears the count, whereas the failed load in the block before
        // left it at 4.
        EXPECT_EQ(Tolvarin::Common::WarningCount(), 0);
        ExpectNothingLoaded();
    }
    {
        SCOPED_TRACE("nothing to unload and no warnings");
        ZEQ_ResetWarningCount();
        LogRecorder log;
        EXPECT_EQ(ZEQ_UnloadParameters(), 0u);
        // With nothing loaded and no warnings counted, the unload logs neither a note nor a
        // report.
        EXPECT_TRUE(log.entries.empty());
    }
}

TEST(LoadParameters, WarningLimitPassedWhileReadingFailsTheLoad)
{
    ScratchDirectory scratch;
    // Two unknown records against a limit of 1: the first brings the count to 1, which is
    // accepted, and the second brings it to 2 and ends the load.
    const std::string path = scratch.Write("unknown.csv", MinimalFile("XEX") + "99,\"a\"\n98,\"b\"\n");
    ZEQ_ResetWarningCount();
    ZEQ_SetWarningThreshold(1);
    LogRecorder log;
    EXPECT_EQ(ZEQ_LoadParameters(path.c_str(), true), 14u);
    // The warning that passes the limit is still logged before the load fails, so both records
    // show up.
    EXPECT_EQ(log.With(1, 2).size(), 2u);
    EXPECT_EQ(log.With(2, 14).size(), 1u);
    ExpectNothingLoaded();
}

TEST(LoadParameters, ProgressOfAnOnDemandLoad)
{
    ScratchDirectory scratch;
    const std::vector<int32_t> allSteps = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
    const std::vector<int32_t> stepsBelowHundred = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    // The calls field holds the exact percentages expected, in order. An empty list means that the
    // load must finish without calling the progress function.
    const struct {
        const char* what;
        std::string text;
        bool lazyLoad;
        std::vector<int32_t> calls;
    } cases[] = {
        // 1000 lines counted: every tenth line meets its step.
        {"no trailing line feed", FileOfLines(1000, false), true, allSteps},
        // The line feed after the last line counts as a line: 1001 lines, 100 is never met.
        {"trailing line feed", FileOfLines(1000, true), true, stepsBelowHundred},
        // A full load counts no lines.
        {"in full", FileOfLines(1000, false), false, {}},
        // Five lines give 20, 40, 60, 80 and 100: the first step, 10, is passed over.
        {"five lines", HeaderRecord("R", 5, 4) + ScenarioRecords(4), true, {}},
    };
    int file = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = scratch.Write("progress" + std::to_string(++file) + ".csv", c.text);
        // Both globals are reset for each case: percentages of the previous case would otherwise
        // stay in the list, and an abort number left from another test could stop the load.
        g_progressCalls.clear();
        g_abortAtCall = 0;
        ZEQ_RegisterProgressCallback(&RecordProgress);
        ZEQ_ResetWarningCount();
        ASSERT_EQ(ZEQ_LoadParameters(path.c_str(), c.lazyLoad), 0u);
        EXPECT_EQ(g_progressCalls, c.calls);
        ASSERT_EQ(ZEQ_UnloadParameters(), 0u);
    }

    // No progress function, no call.
    g_progressCalls.clear();
    ZEQ_RegisterProgressCallback(nullptr);
    // The same content gives ten calls when a function is registered, so an empty list here is due
    // to the null callback and not to the file.
    const std::string path = scratch.Write("quiet.csv", FileOfLines(1000, false));
    ASSERT_EQ(ZEQ_LoadParameters(path.c_str(), true), 0u);
    EXPECT_TRUE(g_progressCalls.empty());
}

TEST(LoadParameters, ProgressFunctionThatAbortsStopsTheLoad)
{
    ScratchDirectory scratch;
    const std::string first = scratch.Write("first.csv", MinimalFile("XEX"));
    // Uses exchange YEX, because XEX is already loaded from the first file and would end this load
    // with 19 before the abort could be seen.
    const std::string path = scratch.Write("big.csv", FileOfLines(1000, false, "YEX"));
    ASSERT_EQ(ZEQ_LoadParameters(first.c_str(), true), 0u);
    // The abort number is compared with the size of this list, so it must be empty for 2 to mean
    // the second call of this load.
    g_progressCalls.clear();
    g_abortAtCall = 2;
    ZEQ_RegisterProgressCallback(&RecordProgress);
    LogRecorder log;
    EXPECT_EQ(ZEQ_LoadParameters(path.c_str(), true), 22u);
    // The list ends at 20: after the function has asked for an abort it is not called again.
    EXPECT_EQ(g_progressCalls, (std::vector<int32_t>{10, 20}));
    const auto errors = log.With(2, 22);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, "Processing aborted by user");
    // An abort by the user counts as a failure like the others, so the file loaded earlier goes
    // too.
    EXPECT_TRUE(log.HasText("Unloading Risk Parameter File: first.csv"));
    ExpectNothingLoaded();
}

// The parameters are checked before the positions: with neither loaded the run answers 20, and
// only once parameters are present does it answer 21.
TEST(LoadParameters, MarginRunWithoutParametersOrPositions)
{
    LogRecorder log;
    EXPECT_EQ(ZEQ_CalculateMargins("", 0, false, "", false), 20u);
    EXPECT_TRUE(log.HasText("No Risk Parameter Files have been loaded"));
    const std::string path = TestDataPath("riskParameters.csv");
    ASSERT_EQ(ZEQ_LoadParameters(path.c_str(), true), 0u);
    EXPECT_EQ(ZEQ_CalculateMargins("", 0, false, "", false), 21u);
    EXPECT_TRUE(log.HasText("No Positions have been loaded"));
}

TEST(UnloadParameters, LogCallbackThatAbortsOnANoteStillUnloadsEverything)
{
    ScratchDirectory scratch;
    const std::string first = scratch.Write("first.csv", MinimalFile("XEX"));
    const std::string second = scratch.Write("second.csv", MinimalFile("YEX"));
    ASSERT_EQ(ZEQ_LoadParameters(first.c_str(), true), 0u);
    // Loaded in full while the first file is on demand, so the unload has to deal with both modes.
    ASSERT_EQ(ZEQ_LoadParameters(second.c_str(), false), 0u);

    // Asks for an abort on each unload note by returning 1 and lets every other message pass with
    // 0. It keeps the messages it was given, so the test can see when the calls stop.
    class AbortOnUnload : public ZEQ_LogCallbackBase {
    public:
        int32_t Invoke(uint32_t, uint32_t, uint32_t, const char* message) override
        {
            // Stored as a std::string, so the text is copied and does not depend on the pointer
            // after the call.
            texts.push_back(message);
            // Searching backwards from position 0 can match only at the very start, which makes
            // this a prefix test.
            return std::string(message).rfind("Unloading", 0) == 0 ? 1 : 0;
        }
        std::vector<std::string> texts;
    } log;
    ZEQ_RegisterLogCallback(&log, 7);
    // The abort changes the return value to 22, but does not interrupt the unloading itself.
    EXPECT_EQ(ZEQ_UnloadParameters(), 22u);
    // The callback object is a local of this test, so it must be unregistered before it goes out
    // of scope. Doing it here also keeps the messages of the margin run in ExpectNothingLoaded
    // away from it.
    ZEQ_RegisterLogCallback(nullptr, 7);
    // The callback saw the first note only: it is not called again once it has aborted.
    EXPECT_EQ(log.texts, (std::vector<std::string>{"Unloading Risk Parameter File: first.csv"}));
    EXPECT_EQ(TheEngine().FindParameterFile("first.csv"), nullptr);
    // The second file is gone although its note never reached the callback.
    EXPECT_EQ(TheEngine().FindParameterFile("second.csv"), nullptr);
    ExpectNothingLoaded();
    // Both files can be loaded again.
    EXPECT_EQ(ZEQ_LoadParameters(first.c_str(), true), 0u);
    // A leftover file name would give 18 here and a leftover exchange 19, so two clean loads show
    // that the aborted unload kept neither.
    EXPECT_EQ(ZEQ_LoadParameters(second.c_str(), true), 0u);
}
