// The reset of the process-wide state that tests and fuzz targets run between cases.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "api/processState.h"
#include "api/zeq.h"
#include "common/config.h"
#include "common/errorException.h"
#include "common/logger.h"
#include "common/single.h"
#include "generator/generator.h"
#include "model/contract.h"
#include "pricing/priceModelFactory.h"
#include "tests/support/logRecorder.h"
#include "tests/support/testFolder.h"

namespace {

// Built from ZEQ_SOURCE_DIR and not from the working directory, because each case runs in an empty
// folder where a relative path would find no sample data.
std::string Sample(const std::string& name)
{
    return std::string(ZEQ_SOURCE_DIR) + "/examples/data/" + name;
}

// Counts the entries that reach a registered callback object. The object lives on the stack of the
// case, so the reset has to drop the registration before the case returns.
class CountingLog : public ZEQ_LogCallbackBase {
public:
    int32_t Invoke(uint32_t, uint32_t, uint32_t, const char*) override
    {
        ++calls;
        return 0;
    }
    int calls = 0;
};

// The count is a global because a plain function pointer carries no state of its own.
int g_plainCalls = 0;
int32_t PlainLog(uint32_t, uint32_t, uint32_t, const char*)
{
    ++g_plainCalls;
    return 0;
}

} // namespace

TEST(ProcessState, ResetLeavesTheLibraryAsJustLoaded)
{
    using Tolvarin::Common::Config;
    CountingLog log;
    ZEQ_RegisterLogCallback(&log, 7);
    // With a threshold of 0 the warnings of the sample positions can end the load in error 14, so
    // the load below accepts any status up to 14. What the case needs is that some positions are
    // loaded, which the count after it checks.
    ZEQ_SetWarningThreshold(0);
    ASSERT_EQ(ZEQ_LoadParameters(Sample("riskParameters.csv").c_str(), true), 0u);
    ASSERT_LE(ZEQ_LoadPositions(Sample("positions.csv").c_str(), true, true, false), 14u);
    ASSERT_GT(ZEQ_LoadedPositionCount(), 0u);
    // Adds the key dnrimc and replaces the value of version. After the reset the first must be
    // unknown again and the second back at its default.
    Config::Instance().Parse("dnrimc;1;version;other;");
    Tolvarin::Calc::PriceModelFactory::Instance().SetPriceModel("ABC", "TRINDA");
    // The settings are too few, so the generation fails with 10, yet it leaves the generator
    // created. The assertion after it makes sure that the reset has something to delete.
    EXPECT_EQ(ZEQ_GenerateRiskArrayFile("businessDate;20240115;"), 10u);
    ASSERT_TRUE(Tolvarin::Common::Single<Tolvarin::Calc::Generator>::Created());
    // Registered last, with nothing logged between here and the reset, so a plain count other than
    // 0 at the end means that the callback outlived the reset.
    ZEQ_RegisterLogCallbackPtr(&PlainLog, 7);
    const int callsBefore = log.calls;

    Tolvarin::Api::ResetProcessState();

    EXPECT_FALSE(Tolvarin::Common::Single<Tolvarin::Calc::Generator>::Created());
    // The last message and code are read before the failing calculation below, which would set
    // them anew.
    EXPECT_STREQ(ZEQ_GetLastLogMessage(), "");
    EXPECT_EQ(ZEQ_GetLastLogCode(), 0u);
    EXPECT_EQ(Tolvarin::Common::WarningCount(), 0);
    // ABC was given TRINDA above; B76ZR is what a product without a setting of its own gets.
    EXPECT_EQ(Tolvarin::Calc::PriceModelFactory::Instance().GetPriceModelCode("ABC"), "B76ZR");
    EXPECT_EQ(Config::Instance().Get("version"), "4.5.0.1 (64-bit)");
    EXPECT_THROW(Config::Instance().Get("dnrimc"), Tolvarin::Common::ErrorException);
    // Nothing is loaded, and no callback is called (the console echo takes the entries again).
    ZEQ_RegisterLogCallback(nullptr, 0);
    EXPECT_EQ(ZEQ_LoadedPositionCount(), 0u);
    EXPECT_EQ(ZEQ_CalculateMargins("", 0, false, "", false), 20u);
    EXPECT_EQ(log.calls, callsBefore);
    EXPECT_EQ(g_plainCalls, 0);
    // The warning threshold is back at 200: 200 warnings pass, the next one raises error 14.
    for (int i = 0; i < 200; ++i) {
        Tolvarin::Common::CountWarning();
    }
    EXPECT_THROW(Tolvarin::Common::CountWarning(), Tolvarin::Common::ErrorException);
    // Clears the warnings counted above, so that they do not stay behind in the process.
    Tolvarin::Api::ResetProcessState();
}

TEST(ProcessState, ResetClosesTheLogFileWellFormedAndALaterOpenStartsAnother)
{
    // The process id keeps test processes that run at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / ("zeqProcessState" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // The name is given without an extension; the library adds .xml, as the names read at the end
    // show.
    ASSERT_EQ(ZEQ_OpenLogFile((folder / "first").c_str()), 0u);
    ZEQ_RegisterLogCallback(nullptr, 0);
    EXPECT_EQ(ZEQ_CalculateMargins("", 0, false, "", false), 20u);

    Tolvarin::Api::ResetProcessState();
    ZEQ_RegisterLogCallback(nullptr, 0);
    ASSERT_EQ(ZEQ_OpenLogFile((folder / "second").c_str()), 0u);
    EXPECT_EQ(ZEQ_CalculateMargins("", 0, false, "", false), 20u);
    // Closes the second log before it is read; an open one need not be complete on disk.
    Tolvarin::Api::ResetProcessState();

    for (const char* name : {"first.xml", "second.xml"}) {
        std::ifstream in(folder / name, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.rfind("<Log>", 0), 0u) << name;
        // The closing tag has to be the very end: in a text of 100 characters it starts at 94, and
        // 100 - 94 = 6. A line break after it would make this 7.
        EXPECT_EQ(text.size() - text.rfind("</Log>"), 6u) << name;
        EXPECT_NE(text.find("No Risk Parameter Files have been loaded"), std::string::npos) << name;
    }
    std::filesystem::remove_all(folder);
}

namespace {

// Takes the entries a thread holds back.
class CountingSink : public Tolvarin::Common::LogSink {
public:
    // Only counts and passes nothing on, so an entry that lands here is missing from the recorder.
    void Log(uint32_t, const std::string&, const std::string&, bool) override { ++entries; }
    void CountWarning() override { ++warnings; }
    int entries = 0;
    int warnings = 0;
};

} // namespace

TEST(ProcessState, ResetLetsGoOfTheHeldLogAndTheAllocationFlag)
{
    CountingSink sink;
    // The sink is a local object, so a hold that outlived the case would leave a dangling pointer.
    Tolvarin::Common::HoldLog(&sink);
    Tolvarin::Calc::g_positionAllocationUsed = true;

    Tolvarin::Api::ResetProcessState();

    EXPECT_FALSE(Tolvarin::Calc::g_positionAllocationUsed);
    // Set up after the reset, to show that entries now take the normal way again and bypass the
    // sink.
    TestSupport::LogRecorder log;
    Tolvarin::Common::LogNote("after the reset");
    Tolvarin::Common::CountWarning();
    EXPECT_EQ(sink.entries, 0);
    EXPECT_EQ(sink.warnings, 0);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].text, "after the reset");
    EXPECT_EQ(Tolvarin::Common::WarningCount(), 1);
    // The null result tells that no sink was held any more when this call was made.
    EXPECT_EQ(Tolvarin::Common::HoldLog(nullptr), nullptr);
}

// The tests' main gives each case an empty folder of its own as the working directory and the
// temporary folder; run whole, a case finds neither the files nor the loaded state of the one
// before.
namespace {
// Stays empty when the second case is run without the first, which then skips the comparison of
// folders.
std::string g_folderOfTheCaseBefore;
} // namespace

TEST(TestCase, RunsInAnEmptyFolderOfItsOwn)
{
    const std::string folder = TestSupport::TestFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(folder));
    EXPECT_EQ(::testing::TempDir(), folder + "/");
    EXPECT_EQ(std::filesystem::temp_directory_path(), std::filesystem::path(folder));
    EXPECT_EQ(TestSupport::TestFile("a.csv"), folder + "/a.csv");
    // The file and the loaded parameters are left behind on purpose, for the next case to look
    // for.
    std::ofstream("left.csv") << "left behind\n";
    ASSERT_EQ(ZEQ_LoadParameters(Sample("riskParameters.csv").c_str(), true), 0u);
    g_folderOfTheCaseBefore = folder;
}

TEST(TestCase, FindsNothingOfTheCaseBefore)
{
    if (!g_folderOfTheCaseBefore.empty()) {
        EXPECT_FALSE(std::filesystem::exists(g_folderOfTheCaseBefore));
        EXPECT_NE(TestSupport::TestFolder(), g_folderOfTheCaseBefore);
    }
    EXPECT_TRUE(std::filesystem::is_empty(TestSupport::TestFolder()));
    // Status 20 means that no parameters are loaded, so those of the case before are gone.
    EXPECT_EQ(ZEQ_CalculateMargins("", 0, false, "", false), 20u);
}
