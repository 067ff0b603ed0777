/*
 * Runs callables through RunEntryOperation and checks how each outcome becomes a number: 0 for
 * success, 1 for success with warnings, otherwise an error id. The log callback and the warning
 * count are reached through free functions and outlive a single call, so each test registers its
 * own recorder before anything is logged. The returned value is then compared with the recorded
 * entries and, where warnings matter, with WarningCount().
 */
#include "common/entryOperation.h"

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/zeq.h"
#include "common/errorException.h"
#include "common/logger.h"
#include "common/message.h"
#include "tests/support/logRecorder.h"

using namespace Tolvarin::Common;

namespace {

// Asks the library to abort at its abortOnCall-th entry (counted from 1), when set.
class RecordingCallback : public TestSupport::LogRecorder {
public:
    int32_t Invoke(uint32_t setId, uint32_t severity, uint32_t code, const char* message) override
    {
        // Recording comes first, so entries.size() already includes the current entry: with
        // abortOnCall at 1, the very first entry returns 1.
        LogRecorder::Invoke(setId, severity, code, message);
        return abortOnCall != 0 && static_cast<int>(entries.size()) == abortOnCall ? 1 : 0;
    }
    int abortOnCall = 0;
};

uint32_t Succeed()
{
    return 0;
}

} // namespace

TEST(EntryOperation, SuccessWithoutWarningsReturnsZeroAndLogsNothing)
{
    RecordingCallback log;
    RegisterLogCallback(&log, 7);
    EXPECT_EQ(RunEntryOperation<uint32_t>(OutcomeReport::Closing, Succeed), 0u);
    EXPECT_TRUE(log.entries.empty());
}

TEST(EntryOperation, CountedWarningsGiveTheClosingWarningAndResultOne)
{
    RecordingCallback log;
    RegisterLogCallback(&log, 7);
    for (int i = 0; i < 3; ++i) {
        LogWarning(Message(3).Arg(i).Arg("test"));
    }
    // The closing warning is itself logged and counted, so three warnings become four.
    EXPECT_EQ(RunEntryOperation<uint32_t>(OutcomeReport::Closing, Succeed), 1u);
    EXPECT_EQ(WarningCount(), 4);
    ASSERT_EQ(log.entries.size(), 4u);
    EXPECT_EQ(log.entries.back().code, 1u);
    EXPECT_EQ(log.entries.back().severity, 1u);
    EXPECT_EQ(log.entries.back().text, "Operation successful, but warnings were generated");

    // Operations without an outcome report return their own result whatever the count.
    EXPECT_EQ(RunEntryOperation<uint32_t>(OutcomeReport::None, Succeed), 0u);
    EXPECT_EQ(WarningCount(), 4);
}

TEST(EntryOperation, ErrorIsLoggedOnceAndReturnedWithoutOutcomeReport)
{
    RecordingCallback log;
    RegisterLogCallback(&log, 7);
    LogWarning(Message(3).Arg(0).Arg("before"));
    bool failureHookRan = false;
    // The lambda only throws, so without its explicit return type it would deduce void.
    const uint32_t result = RunEntryOperation<uint32_t>(
        OutcomeReport::Closing, []() -> uint32_t { ZEQ_THROW(Message(26).Arg(16).Arg(15)); },
        [&] { failureHookRan = true; });
    EXPECT_EQ(result, 26u);
    EXPECT_TRUE(failureHookRan);
    // The error does not count as a warning and a failed operation gets no closing warning, so the
    // count stays at 1.
    EXPECT_EQ(WarningCount(), 1);
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[1].severity, 2u);
    EXPECT_EQ(log.entries[1].code, 26u);
    EXPECT_EQ(log.entries[1].text, "The number of scenarios defined in the header record {16} is not the same as "
                                   "the number of scenario records {15}");
}

TEST(EntryOperation, WarningLimitPassedByTheOutcomeReportFailsTheOperation)
{
    RecordingCallback log;
    RegisterLogCallback(&log, 7);
    SetWarningThreshold(1);
    LogWarning(Message(3).Arg(0).Arg("one"));
    bool failureHookRan = false;
    // Succeed returns 0, but the closing warning would be the second against a limit of 1. The
    // operation therefore ends as a failure: the hook runs, 14 is returned and the count reads 0
    // afterwards.
    EXPECT_EQ(RunEntryOperation<uint32_t>(OutcomeReport::Closing, Succeed, [&] { failureHookRan = true; }), 14u);
    EXPECT_TRUE(failureHookRan);
    EXPECT_EQ(WarningCount(), 0);
    ASSERT_FALSE(log.entries.empty());
    EXPECT_EQ(log.entries.back().code, 14u);
    EXPECT_EQ(log.entries.back().text, "The warning limit of {1} has been exceeded");
}

TEST(EntryOperation, AbortWhileLoggingTheErrorReturnsTwentyTwo)
{
    RecordingCallback log;
    log.abortOnCall = 1;
    RegisterLogCallback(&log, 7);
    const uint32_t result =
        RunEntryOperation<uint32_t>(OutcomeReport::Closing, []() -> uint32_t { ZEQ_THROW(Message(20)); });
    // The abort request replaces the thrown id 20 with 22 and adds no entry of its own.
    EXPECT_EQ(result, 22u);
    EXPECT_EQ(log.entries.size(), 1u);
}

TEST(EntryOperation, ForeignExceptionsBecomeErrorIds)
{
    RecordingCallback log;
    RegisterLogCallback(&log, 7);
    EXPECT_EQ(RunEntryOperation<uint32_t>(OutcomeReport::Closing, []() -> uint32_t { throw std::bad_alloc(); }),
              11u);
    EXPECT_EQ(RunEntryOperation<uint32_t>(OutcomeReport::Closing,
                                          []() -> uint32_t { throw std::out_of_range("map::at"); }),
              10u);
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[1].text, "Internal Error: {map::at}");
}
