// The exported functions as a host calls them.
#include "api/zeq.h"

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/testFolder.h"

// The generation results are ignored, as only the version string counts here. The call with a
// version key comes last because the text it sets is still reported after the call returns.
TEST(Exports, VersionStringBeforeAndAfterGenerationsWithoutVersionKey)
{
    EXPECT_STREQ(ZEQ_GetVersionString(), ZEQ_VERSION_NUMBER " (64-bit)");
    ZEQ_GenerateRiskArrayFile("businessDate;20100104;");
    EXPECT_STREQ(ZEQ_GetVersionString(), ZEQ_VERSION_NUMBER " (64-bit)");
    ZEQ_GenerateRiskArrayFile("version;x;");
    EXPECT_STREQ(ZEQ_GetVersionString(), "x");
}

TEST(Exports, MarginRunWithNothingLoadedAnswersTwenty)
{
    // The code is checked twice, as the call's result and as the last logged code, so the error
    // must be both returned and logged.
    EXPECT_EQ(ZEQ_CalculateMargins("out", 1, false, "", false), 20u);
    EXPECT_EQ(ZEQ_GetLastLogCode(), 20u);
    EXPECT_STREQ(ZEQ_GetLastLogMessage(), "No Risk Parameter Files have been loaded");
    EXPECT_EQ(ZEQ_LoadedPositionCount(), 0u);
}

TEST(Exports, NullTextsReadAsEmptyTexts)
{
    // The log file named "" is ".xml" in the working folder: a scratch folder of its own.
    std::string pattern = TestSupport::TestFile("exportsXXXXXX");
    // mkdtemp replaces the six X's in place, so from here on pattern holds the real folder name. A
    // failure ends the test before the working folder changes.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string previous = std::filesystem::current_path().string();
    std::filesystem::current_path(pattern);

    // Each call behaves as with "" and none crashes: the same result and the same error.
    EXPECT_EQ(ZEQ_CalculateMargins(nullptr, 0, false, nullptr, false), 20u);
    EXPECT_EQ(ZEQ_CalculateMargins("", 0, false, "", false), 20u);
    EXPECT_EQ(ZEQ_OpenLogFile(nullptr), 0u);
    EXPECT_TRUE(std::filesystem::is_regular_file(".xml"));
    EXPECT_EQ(ZEQ_CloseLogFile(), 0u);
    // Lambdas without captures convert to plain function pointers, so calls with different
    // parameters share one field. The braces in the messages are compared literally: "{}" is an
    // empty path in braces.
    const struct {
        const char* name;
        uint32_t (*call)();
        uint32_t error;
        const char* message;
    } cases[] = {
        {"LoadParameters", [] { return ZEQ_LoadParameters(nullptr, true); }, 15, "Failed to open file: {}"},
        {"LoadPositions", [] { return ZEQ_LoadPositions(nullptr, false, false, false); }, 15,
         "Failed to open file: {}"},
        {"GenerateRiskArrayFile", [] { return ZEQ_GenerateRiskArrayFile(nullptr); }, 10,
         "Internal Error: {Config has no entry for key: paramOverridesFile}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), c.error) << c.name;
        EXPECT_EQ(ZEQ_GetLastLogCode(), c.error) << c.name;
        EXPECT_STREQ(ZEQ_GetLastLogMessage(), c.message) << c.name;
    }
    // Null callbacks only have to be accepted; mask 7 is 1 + 2 + 4: notes, warnings and errors.
    ZEQ_RegisterProgressCallback(nullptr);
    ZEQ_RegisterLogCallback(nullptr, 7);
    ZEQ_RegisterLogCallbackPtr(nullptr, 7);

    // The working folder belongs to the whole process, so it is restored before the scratch folder
    // is deleted.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(pattern);
}
