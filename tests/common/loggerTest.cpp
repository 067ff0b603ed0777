/*
 * Drives the process-wide logger through its free functions and checks the places an entry can go:
 * the console echo, the XML log file or a registered callback. The file tests share a fixture with
 * a fresh directory; they open a log, write entries, read the file back and match it against entry
 * patterns. A recording callback stores what it receives, so that masks, position sets, aborts and
 * ownership can be checked from outside. Callbacks that live on a test's stack are unregistered,
 * or the logger shut down, before they go out of scope.
 */
#include "common/logger.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/zeq.h"
#include "common/errorException.h"

// Every test runs in a process of its own: the logger's state (echo, abort, count) lives for the
// whole process.

namespace Tolvarin::Common {
namespace {

// Date and clock are matched by shape only, since the time of logging differs on each run.
const char kStamp[] = R"(\d{4}-\d\d-\d\d)";
const char kClock[] = R"(\d\d:\d\d:\d\d)";

// The entry element as the log file holds it, date and time as patterns.
std::string EntryPattern(const std::string& type, const std::string& emph, const std::string& code,
                         const std::string& cdata)
{
    // The three text arguments go into the pattern as regex source, so a caller escapes
    // metacharacters such as braces, or passes ".*" to accept any message. The trailing newline
    // belongs to the entry, which lets patterns be joined directly, with the closing tag straight
    // after the last one.
    return "<Entry type=\"" + type + "\" emph=\"" + emph + "\"><Date>" + kStamp + "</Date><Time>" + kClock +
           "</Time><Code>" + code + "</Code><Message><!\\[CDATA\\[" + cdata + "\\]\\]></Message></Entry>\n";
}

// A fresh directory for the log files of one test.
class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so they must end the string, and
        // pattern holds the real directory name only after the call.
        std::string pattern = ::testing::TempDir() + "zeqLogXXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }

    void TearDown() override
    {
        // The log is closed before its directory is removed, also when a failed assertion left the
        // test early with the log still open.
        CloseLog();
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }

    // OpenLog takes the path without an extension; the file it writes is this path plus ".xml".
    std::string Base(const std::string& name = "log") const { return m_dir + "/" + name; }

    // Opens the file anew on each call. Tests mostly call this while the log is still open, so
    // their checks also require that an entry has reached the file by the time the logging call
    // returns.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

    static void Write(const std::string& path, const std::string& content)
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the test hands it to OpenLog.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    }

    std::string m_dir;
};

// Records every call it receives; answers with a preset result.
class RecordingCallback : public ZEQ_LogCallbackBase {
public:
    struct Call {
        uint32_t setId;
        uint32_t severity;
        uint32_t code;
        std::string message;
    };

    // A result other than 0 makes the logger abort. The counter behind destroyed belongs to the
    // test and must outlive the callback, as the destructor increments it.
    explicit RecordingCallback(int32_t result = 0, int* destroyed = nullptr)
        : m_result(result), m_destroyed(destroyed)
    {
    }
    ~RecordingCallback() override
    {
        if (m_destroyed != nullptr) {
            ++*m_destroyed;
        }
    }

    int32_t Invoke(uint32_t setId, uint32_t severity, uint32_t code, const char* message) override
    {
        // The text is copied into a std::string, so a recorded call stays readable after the
        // logger's message buffer has changed or gone.
        m_calls.push_back({setId, severity, code, message});
        return m_result;
    }

    std::vector<Call> m_calls;

private:
    int32_t m_result;
    int* m_destroyed;
};

TEST(LoggerEchoTest, EachEntryIsOneConsoleLineWithThreeDigitCode)
{
    // Codes are padded with zeros to at least three digits and never cut: 22 prints as 022, while
    // 1234 keeps its four digits.
    const struct {
        uint32_t code;
        const char* type;
        const char* codeText;
    } cases[] = {{0, "INF", "000"}, {1, "WRN", "001"}, {22, "ERR", "022"}, {414, "WRN", "414"}, {1234, "INF", "1234"}};
    for (const auto& entry : cases) {
        ::testing::internal::CaptureStdout();
        // The message holds both the console's own separator and the CDATA end, to show that the
        // echo passes them through unescaped.
        Log(entry.code, entry.type, "a|b ]]> c", true);
        const std::string line = ::testing::internal::GetCapturedStdout();
        // regex_match has to cover the whole captured text, so a second line or any extra output
        // fails the check too.
        const std::regex expected(std::string("^") + kStamp + "\\|" + kClock + "\\|" + entry.type + "\\|" +
                                  entry.codeText + "\\|a\\|b \\]\\]> c\n$");
        EXPECT_TRUE(std::regex_match(line, expected)) << line;
    }
}

TEST(LoggerEchoTest, EchoStopsForGoodAtTheFirstRegistrationEvenOfNoCallback)
{
    // Registering no callback still counts as a registration. It silences the echo for the rest of
    // the process, which is why the entries below print nothing although no callback takes them.
    RegisterOwnedLogCallback(nullptr, 7);
    ::testing::internal::CaptureStdout();
    Log(5, "WRN", "quiet", true);
    RegisterLogCallback(nullptr, 7);
    Log(0, "INF", "still quiet", false);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(LogFileTest, NewFileHoldsTheEntriesBeforeTheClosingTag)
{
    ASSERT_EQ(OpenLog(Base()), 0);
    EXPECT_EQ(Read(Base() + ".xml"), "<Log></Log>");
    Log(0, "INF", "hello", false);
    LogWarning(Message(5).Arg("20240102").Arg("20240103"));
    EXPECT_TRUE(std::regex_match(
        Read(Base() + ".xml"),
        std::regex("<Log>" + EntryPattern("INF", "N", "000", "hello") +
                   EntryPattern("WRN", "Y", "005",
                                "The Business Date value given \\{20240102\\} does not match value held "
                                "\\{20240103\\}") +
                   "</Log>")))
        << Read(Base() + ".xml");
    EXPECT_EQ(CloseLog(), 0u);

    // Opening it again later extends it before its closing tag.
    ASSERT_EQ(OpenLog(Base()), 0);
    Log(12, "ERR", "again", true);
    EXPECT_TRUE(std::regex_match(Read(Base() + ".xml"),
                                 std::regex("<Log>" + EntryPattern("INF", "N", "000", "hello") +
                                            EntryPattern("WRN", "Y", "005", ".*") +
                                            EntryPattern("ERR", "Y", "012", "again") + "</Log>")))
        << Read(Base() + ".xml");
}

// A second process appends to the file while the first still holds it open: each entry lands
// before the closing tag as the file stands at that moment, and nothing is overwritten.
TEST_F(LogFileTest, SecondProcessExtendsTheSameFile)
{
    // The log is opened before the fork, so the child inherits an open log and has to close its
    // copy before it can open the file for itself.
    ASSERT_EQ(OpenLog(Base()), 0);
    LogNote("first");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CloseLog();
        const bool ok = OpenLog(Base()) == 0;
        LogNote("second");
        CloseLog();
        // _exit skips the exit handlers and the fixture's TearDown, which would otherwise delete
        // the directory while the parent still uses it. The exit status carries the result, since
        // a gtest failure recorded in the child would not reach the parent.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The parent's handle dates from before the child's entry. A remembered write position would
    // put this entry over "second", so the closing tag has to be located again for each write.
    LogNote("third");
    EXPECT_TRUE(std::regex_match(Read(Base() + ".xml"),
                                 std::regex("<Log>" + EntryPattern("INF", "N", "000", "first") +
                                            EntryPattern("INF", "N", "000", "second") +
                                            EntryPattern("INF", "N", "000", "third") + "</Log>")))
        << Read(Base() + ".xml");
}

TEST_F(LogFileTest, ExistingFilesWithoutClosingTagLoseNothing)
{
    // An empty file gets the whole root element. Other content without a closing tag is kept as it
    // is, the entry goes after it and a closing tag is added; no opening tag is supplied, so "abc"
    // stays at the front.
    const struct {
        const char* before;
        std::string after;
    } cases[] = {
        {"", "<Log>" + EntryPattern("INF", "N", "000", "x") + "</Log>"},
        {"abc", "abc" + EntryPattern("INF", "N", "000", "x") + "</Log>"},
        {"<Log>broken", "<Log>broken" + EntryPattern("INF", "N", "000", "x") + "</Log>"},
    };
    for (const auto& entry : cases) {
        Write(Base() + ".xml", entry.before);
        ASSERT_EQ(OpenLog(Base()), 0);
        LogNote("x");
        EXPECT_TRUE(std::regex_match(Read(Base() + ".xml"), std::regex(entry.after))) << Read(Base() + ".xml");
        // Closing here lets the next case rewrite the same path and open it afresh; with the log
        // still open, OpenLog would just keep the current one.
        EXPECT_EQ(CloseLog(), 0u);
    }
}

TEST_F(LogFileTest, MessageHoldingCdataEndStaysWellFormed)
{
    ASSERT_EQ(OpenLog(Base()), 0);
    // A CDATA section ends at the first "]]>", so each one in the message is split between "]]"
    // and ">" over two sections. Here "a]]" closes the first section, ">b]]]" fills the second and
    // ">" the third. The last message keeps the unsplit text.
    Log(3, "WRN", "a]]>b]]]>", true);
    const std::string content = Read(Base() + ".xml");
    EXPECT_NE(content.find("<Message><![CDATA[a]]]]><![CDATA[>b]]]]]><![CDATA[>]]></Message>"), std::string::npos)
        << content;
    EXPECT_STREQ(GetLastLogMessage(), "a]]>b]]]>");
}

TEST_F(LogFileTest, OpenAndCloseResults)
{
    // Closing with no log open gives 0 as well, so the result does not tell whether a log was
    // open.
    EXPECT_EQ(CloseLog(), 0u);
    // 15 is the code of the "Failed to open file" message. The failed attempt leaves no log open,
    // so the next OpenLog can succeed.
    EXPECT_EQ(OpenLog(m_dir + "/missing/dir/log"), 15);

    // A second open while a log is open keeps the first.
    ASSERT_EQ(OpenLog(Base("first")), 0);
    EXPECT_EQ(OpenLog(Base("second")), 0);
    // This path cannot be opened, yet the result is 0: while a log is open the new path is not
    // even tried. For the same reason the "second" file is never created.
    EXPECT_EQ(OpenLog(m_dir + "/missing/dir/log"), 0);
    LogNote("kept");
    EXPECT_NE(Read(Base("first") + ".xml").find("kept"), std::string::npos);
    EXPECT_FALSE(std::ifstream(Base("second") + ".xml").is_open());
    EXPECT_EQ(CloseLog(), 0u);
    EXPECT_EQ(CloseLog(), 0u);

    // After the close, entries no longer reach the file.
    LogNote("after");
    EXPECT_EQ(Read(Base("first") + ".xml").find("after"), std::string::npos);
}

TEST(LoggerTest, LastMessageAndCode)
{
    EXPECT_STREQ(GetLastLogMessage(), "");
    EXPECT_EQ(GetLastLogCode(), 0u);
    Log(5, "WRN", "warned", true);
    EXPECT_STREQ(GetLastLogMessage(), "warned");
    EXPECT_EQ(GetLastLogCode(), 5u);
    // An INF entry sets the last code to 0, whatever its own code of 23, and leaves the last
    // message alone. After it the message is still "warned" while the code no longer belongs to
    // it.
    Log(23, "INF", "noted", false);
    EXPECT_STREQ(GetLastLogMessage(), "warned");
    EXPECT_EQ(GetLastLogCode(), 0u);
    Log(12, "ERR", "failed", true);
    EXPECT_STREQ(GetLastLogMessage(), "failed");
    EXPECT_EQ(GetLastLogCode(), 12u);
}

TEST(LoggerTest, MaskSelectsWhatTheCallbackReceivesAndDropsTheRest)
{
    // Bit n of the mask selects severity n, with 0 for INF, 1 for WRN and 2 for ERR. Mask 3 is 1 +
    // 2 and so lets through severities 0 and 1; mask 8 sets a bit that no severity uses and lets
    // nothing through.
    const struct {
        uint32_t mask;
        std::vector<uint32_t> severities;
    } cases[] = {{0, {}}, {1, {0}}, {2, {1}}, {4, {2}}, {3, {0, 1}}, {7, {0, 1, 2}}, {8, {}}};
    for (const auto& entry : cases) {
        RecordingCallback callback;
        RegisterLogCallback(&callback, entry.mask);
        Log(0, "INF", "note", false);
        Log(5, "WRN", "warning", true);
        Log(12, "ERR", "error", true);
        std::vector<uint32_t> severities;
        for (const RecordingCallback::Call& call : callback.m_calls) {
            severities.push_back(call.severity);
            EXPECT_EQ(call.setId, 0u);
            EXPECT_EQ(call.code, call.severity == 0 ? 0u : call.severity == 1 ? 5u : 12u);
        }
        EXPECT_EQ(severities, entry.severities) << "mask " << entry.mask;
        // The callback lives on the stack of this iteration, so the logger must drop its pointer
        // before the object goes.
        RegisterLogCallback(nullptr, 0);
    }
}

TEST_F(LogFileTest, EntriesForTheCallbackNeverReachTheFile)
{
    ASSERT_EQ(OpenLog(Base()), 0);
    RecordingCallback callback;
    // Mask 2 takes warnings only. The note and the error are dropped rather than diverted to the
    // open file, which stays empty.
    RegisterLogCallback(&callback, 2);
    LogNote("dropped note");
    Log(5, "WRN", "to callback", true);
    Log(12, "ERR", "dropped error", true);
    ASSERT_EQ(callback.m_calls.size(), 1u);
    EXPECT_EQ(callback.m_calls[0].message, "to callback");
    EXPECT_EQ(Read(Base() + ".xml"), "<Log></Log>");
    RegisterLogCallback(nullptr, 0);
}

// A non-zero callback result aborts: error 22 to the code that logged, the aborting warning is not
// counted, and no callback is called again for the rest of the process, whatever is registered.
TEST_F(LogFileTest, NonZeroCallbackResultAbortsForGood)
{
    ASSERT_EQ(OpenLog(Base()), 0);
    RecordingCallback aborting(1);
    RegisterLogCallback(&aborting, 7);
    try {
        LogWarning(Message(5).Arg("a").Arg("b"));
        FAIL() << "no abort";
    } catch (const ErrorException& error) {
        EXPECT_EQ(error.Code(), 22);
        EXPECT_STREQ(error.what(), "Processing aborted by user");
        // Logs the abort as a caller would. Mask 7 covers errors, but the callback is no longer
        // called, so the entry goes to the file and becomes the last message.
        Log(static_cast<uint32_t>(error.Code()), "ERR", error.Message(), true);
    }
    EXPECT_EQ(aborting.m_calls.size(), 1u);
    EXPECT_EQ(WarningCount(), 0);
    EXPECT_EQ(GetLastLogCode(), 22u);
    EXPECT_STREQ(GetLastLogMessage(), "Processing aborted by user");

    RecordingCallback later;
    RegisterLogCallback(&later, 7);
    LogNote("to the file");
    EXPECT_EQ(aborting.m_calls.size(), 1u);
    EXPECT_TRUE(later.m_calls.empty());
    EXPECT_TRUE(std::regex_match(Read(Base() + ".xml"),
                                 std::regex("<Log>" + EntryPattern("ERR", "Y", "022", "Processing aborted by user") +
                                            EntryPattern("INF", "N", "000", "to the file") + "</Log>")))
        << Read(Base() + ".xml");
    RegisterLogCallback(nullptr, 0);
}

TEST(LoggerTest, WarningLimitRaisesOnceTheCountPassesTheThreshold)
{
    // passing is how many warnings are counted before one raises. The error comes when the count
    // exceeds the threshold, so with 3 the fourth warning raises, and with 0 or -1 the very first
    // does.
    const struct {
        int32_t threshold;
        int32_t passing;
        const char* text;
    } cases[] = {
        {200, 200, "The warning limit of {200} has been exceeded"},
        {0, 0, "The warning limit of {0} has been exceeded"},
        {-1, 0, "The warning limit of {-1} has been exceeded"},
        {3, 3, "The warning limit of {3} has been exceeded"},
    };
    for (const auto& entry : cases) {
        SetWarningThreshold(entry.threshold);
        // The count is shared by the whole process, so each case starts it from 0.
        ResetWarningCount();
        for (int32_t i = 0; i < entry.passing; ++i) {
            ASSERT_NO_THROW(CountWarning()) << entry.threshold;
        }
        EXPECT_EQ(WarningCount(), entry.passing);
        try {
            CountWarning();
            ADD_FAILURE() << "threshold " << entry.threshold << " not exceeded";
        } catch (const ErrorException& error) {
            EXPECT_EQ(error.Code(), 14);
            EXPECT_EQ(error.Message(), entry.text);
        }
        // Raising also resets the count, so the warning that went over the limit is not left in
        // it.
        EXPECT_EQ(WarningCount(), 0);
        // With a threshold of 0 or below the next warning would raise again, so only positive
        // thresholds can show the restart.
        if (entry.threshold > 0) {
            // The count starts again: the next warning is the first.
            ASSERT_NO_THROW(CountWarning());
            EXPECT_EQ(WarningCount(), 1);
        }
    }
}

TEST(LoggerTest, LoggingAloneNeverCounts)
{
    // With a threshold of 0 a single counted warning raises. Log with type WRN therefore must not
    // count, while LogWarning does and throws.
    SetWarningThreshold(0);
    Log(5, "WRN", "uncounted", true);
    EXPECT_EQ(WarningCount(), 0);
    EXPECT_THROW(LogWarning(Message(3).Arg(1).Arg("x")), ErrorException);
}

TEST(LoggerTest, OwnedWrappersAreDeletedWhenReplacedHostObjectsNever)
{
    int destroyed = 0;
    auto* first = new RecordingCallback(0, &destroyed);
    auto* second = new RecordingCallback(0, &destroyed);
    RecordingCallback host(0, &destroyed);
    RegisterOwnedLogCallback(std::unique_ptr<ZEQ_LogCallbackBase>(first), 7);
    RegisterOwnedLogCallback(std::unique_ptr<ZEQ_LogCallbackBase>(second), 7);
    // Replacing first deletes it. Registering the host object then deletes second, and shutdown
    // leaves the counter at 2 because the host object is not the library's to delete.
    EXPECT_EQ(destroyed, 1);
    RegisterLogCallback(&host, 7);
    EXPECT_EQ(destroyed, 2);
    LogNote("to host");
    EXPECT_EQ(host.m_calls.size(), 1u);
    ShutdownLogger();
    EXPECT_EQ(destroyed, 2);
}

// What a callback that replaces itself while it runs saw, kept outside it since it is freed.
struct ReplacementTrace {
    std::vector<std::string> messages;  // the replaced callback's calls
    int destroyed = 0;                  // the replaced callback's destruction
    // Starts at -1 so that a call that never got this far differs from one that saw no
    // destruction.
    int destroyedDuringCall = -1;       // the same, read at the end of its call
    // Owned by the library once registered, so it may be read only until ShutdownLogger.
    RecordingCallback* replacement = nullptr;
    int replacementDestroyed = 0;
};

// A callback that replaces itself while it runs is freed only once its call has returned.
class ReplacingCallback : public ZEQ_LogCallbackBase {
public:
    explicit ReplacingCallback(ReplacementTrace& trace) : m_trace(trace) {}
    ~ReplacingCallback() override { ++m_trace.destroyed; }
    int32_t Invoke(uint32_t, uint32_t, uint32_t, const char* message) override
    {
        m_trace.messages.push_back(message);
        m_trace.replacement = new RecordingCallback(0, &m_trace.replacementDestroyed);
        RegisterOwnedLogCallback(std::unique_ptr<ZEQ_LogCallbackBase>(m_trace.replacement), 7);
        // Reads the member m_trace after this object has lost its registration, which works only
        // because its deletion waits until the call has returned.
        m_trace.destroyedDuringCall = m_trace.destroyed;
        return 0;
    }

private:
    ReplacementTrace& m_trace;
};

TEST(LoggerTest, CallbackMayReplaceItselfWhileRunning)
{
    ReplacementTrace trace;
    RegisterOwnedLogCallback(std::unique_ptr<ZEQ_LogCallbackBase>(new ReplacingCallback(trace)), 7);
    EXPECT_NO_THROW(LogNote("replace"));
    // The replaced callback had this one call, and was freed once it had returned, not during it.
    EXPECT_EQ(trace.messages, std::vector<std::string>{"replace"});
    EXPECT_EQ(trace.destroyedDuringCall, 0);
    EXPECT_EQ(trace.destroyed, 1);
    ASSERT_NE(trace.replacement, nullptr);
    EXPECT_TRUE(trace.replacement->m_calls.empty());

    // From here on the replacement takes every entry.
    EXPECT_NO_THROW(LogNote("goes to the replacement"));
    ASSERT_EQ(trace.replacement->m_calls.size(), 1u);
    EXPECT_EQ(trace.replacement->m_calls[0].message, "goes to the replacement");
    EXPECT_EQ(trace.replacement->m_calls[0].severity, 0u);
    EXPECT_EQ(trace.messages.size(), 1u);
    // The library owns the replacement too and frees it at shutdown.
    ShutdownLogger();
    EXPECT_EQ(trace.replacementDestroyed, 1);
}

TEST(LoggerTest, CallbackReceivesThePositionSetOfTheCallingThread)
{
    EXPECT_EQ(CurrentThreadId(), static_cast<uint32_t>(gettid()));
    RecordingCallback callback;
    RegisterLogCallback(&callback, 1);
    // The largest 32-bit value shows that the id reaches the callback unchanged, without a sign or
    // a reserved value getting in the way.
    SetThreadPositionSet(4294967295u);
    LogNote("in set");
    uint32_t otherThread = 0;
    // The set belongs to the thread that set it, so this thread reports 0. Joining at once keeps
    // the calls in order and avoids two threads touching m_calls or otherThread together.
    std::thread([&otherThread] {
        otherThread = CurrentThreadId();
        LogNote("other thread");
    }).join();
    ClearThreadPositionSet();
    LogNote("after set");
    EXPECT_NE(otherThread, CurrentThreadId());
    ASSERT_EQ(callback.m_calls.size(), 3u);
    EXPECT_EQ(callback.m_calls[0].setId, 4294967295u);
    EXPECT_EQ(callback.m_calls[1].setId, 0u);
    EXPECT_EQ(callback.m_calls[2].setId, 0u);
    RegisterLogCallback(nullptr, 0);
}

// Library unload: nothing reaches a host callback any more, the log file is complete and an owned
// wrapper is deleted without being called.
TEST_F(LogFileTest, ShutdownClosesTheFileWithoutCallingTheHost)
{
    ASSERT_EQ(OpenLog(Base()), 0);
    int destroyed = 0;
    auto* wrapper = new RecordingCallback(0, &destroyed);
    RegisterOwnedLogCallback(std::unique_ptr<ZEQ_LogCallbackBase>(wrapper), 7);
    // From here entries no longer go to the wrapper despite its mask of 7, and the open file takes
    // them instead.
    StopHostCallbacks();
    LogNote("while unloading");
    // Checked before the shutdown, which deletes the wrapper and leaves this pointer dangling.
    EXPECT_TRUE(wrapper->m_calls.empty());
    ShutdownLogger();
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(std::regex_match(Read(Base() + ".xml"),
                                 std::regex("<Log>" + EntryPattern("INF", "N", "000", "while unloading") + "</Log>")))
        << Read(Base() + ".xml");
    LogNote("after unload");
    EXPECT_EQ(Read(Base() + ".xml").find("after unload"), std::string::npos);
}

} // namespace
} // namespace Tolvarin::Common
