// The exported functions as a host calls them.
#include "api/zeq.h"

#include <string>

#include <gtest/gtest.h>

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
    EXPECT_EQ(ZEQ_CalculateMargins("out", 1, false, "", false), 20u);
    EXPECT_EQ(ZEQ_GetLastLogCode(), 20u);
    EXPECT_STREQ(ZEQ_GetLastLogMessage(), "No Risk Parameter Files have been loaded");
    EXPECT_EQ(ZEQ_LoadedPositionCount(), 0u);
}

TEST(Exports, NullTextsReadAsEmptyTexts)
{
    // Each call behaves as with "" and none crashes.
    EXPECT_EQ(ZEQ_CalculateMargins(nullptr, 0, false, nullptr, false), ZEQ_CalculateMargins("", 0, false, "", false));
    EXPECT_EQ(ZEQ_OpenLogFile(nullptr), ZEQ_OpenLogFile(""));
    ZEQ_CloseLogFile();
    EXPECT_NE(ZEQ_LoadParameters(nullptr, true), 0u);
    EXPECT_NE(ZEQ_LoadPositions(nullptr, false, false, false), 0u);
    ZEQ_RegisterProgressCallback(nullptr);
    ZEQ_RegisterLogCallback(nullptr, 7);
    ZEQ_RegisterLogCallbackPtr(nullptr, 7);
    EXPECT_NE(ZEQ_GenerateRiskArrayFile(nullptr), 0u);
}
