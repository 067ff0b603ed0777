#include "common/logger.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <locale>
#include <memory>
#include <vector>

#include "api/zeq.h"
#include "common/errorException.h"
#include "common/helpers.h"
#include "common/xmlOutput.h"

namespace Tolvarin::Common {

namespace {

const char kLogOpen[] = "<Log>";
const char kLogClose[] = "</Log>";
const std::streamoff kLogCloseLength = 6;

// Mask bits of the log callback and the severities passed to it.
const uint32_t kMaskNote = 1;
const uint32_t kMaskWarning = 2;
const uint32_t kMaskError = 4;
const uint32_t kSeverityNote = 0;
const uint32_t kSeverityWarning = 1;
const uint32_t kSeverityError = 2;

// Everything the logger keeps for the life of the process.
struct LoggerState {
    LoggerState() { file.imbue(std::locale::classic()); }

    LoggerState(const LoggerState&) = delete;
    LoggerState& operator=(const LoggerState&) = delete;

    std::fstream file;
    // Entries logged and warnings counted so far.
    uint64_t events = 0;
    // The opened file did not end with "</Log>": the next entry goes after its last character.
    bool appendAtEnd = false;
    bool echo = true;
    // The callback in force: the host's own, or ownedCallback, a wrapper the library made for the
    // host's function (freed with the state also when the library is used without the unload
    // guard, as the unit tests link the core directly; it is never called then).
    ZEQ_LogCallbackBase* callback = nullptr;
    std::unique_ptr<ZEQ_LogCallbackBase> ownedCallback;
    uint32_t mask = 0;
    // Set by the first non-zero callback result, never cleared.
    bool aborted = false;
    // Set at library unload: the host may already be tearing itself down.
    bool hostCallbacksStopped = false;
    // Nesting depth of running callback calls, and owned wrappers replaced meanwhile: a callback
    // that registers a new one from inside its own call is deleted only once that call returned.
    int invoking = 0;
    std::vector<std::unique_ptr<ZEQ_LogCallbackBase>> retired;
    uint32_t lastCode = 0;
    std::string lastMessage;
    int32_t warningCount = 0;
    int32_t warningThreshold = 200;
    // Raised by ResetLogger, which so clears the position set of every thread.
    std::atomic<uint64_t> threadSetsGeneration{1};
    // Scratch text of the entry being written, kept to spare an allocation per entry.
    std::string line;
};

LoggerState& State()
{
    static LoggerState state;
    return state;
}

// Frees the owned wrapper now, or once the callback call that is running has returned.
void RetireOwnedCallback(LoggerState& state)
{
    if (state.invoking > 0 && state.ownedCallback) {
        state.retired.push_back(std::move(state.ownedCallback));
    }
    state.ownedCallback.reset();
}

class InvokeScope {
public:
    explicit InvokeScope(LoggerState& state) : m_state(state) { ++m_state.invoking; }
    ~InvokeScope()
    {
        if (--m_state.invoking == 0) {
            m_state.retired.clear();
        }
    }
    InvokeScope(const InvokeScope&) = delete;
    InvokeScope& operator=(const InvokeScope&) = delete;

private:
    LoggerState& m_state;
};

// Whether the mask selects the entry type for the callback, and with which severity.
bool Select(const std::string& type, uint32_t mask, uint32_t& severity)
{
    if (type == "INF" && (mask & kMaskNote) != 0) {
        severity = kSeverityNote;
        return true;
    }
    if (type == "WRN" && (mask & kMaskWarning) != 0) {
        severity = kSeverityWarning;
        return true;
    }
    if (type == "ERR" && (mask & kMaskError) != 0) {
        severity = kSeverityError;
        return true;
    }
    return false;
}

// The code in decimal, padded on the left with "0" to three characters.
void AppendCode(std::string& out, uint32_t code)
{
    const std::string digits = ToString(code);
    if (digits.size() < 3) {
        out.append(3 - digits.size(), '0');
    }
    out += digits;
}

void WriteToFile(LoggerState& state, const std::string& type, bool emphasis, const char* date,
                 const char* time, uint32_t code, const std::string& text)
{
    std::string& line = state.line;
    line.clear();
    line += "<Entry type=\"";
    line += type;
    line += "\" emph=\"";
    line += emphasis ? 'Y' : 'N';
    line += "\"><Date>";
    line += date;
    line += "</Date><Time>";
    line += time;
    line += "</Time><Code>";
    AppendCode(line, code);
    line += "</Code><Message>";
    // The console line and the callback get the text as it is; the file gets it well formed.
    AppendXmlCdata(line, text);
    line += "</Message></Entry>\n";
    line += kLogClose;

    // Seeking from the end each time places the entry before the closing tag also when another
    // process has extended the same file meanwhile.
    state.file.clear();
    if (state.appendAtEnd) {
        state.file.seekp(0, std::ios::end);
    } else {
        state.file.seekp(-kLogCloseLength, std::ios::end);
    }
    state.file.write(line.data(), static_cast<std::streamsize>(line.size()));
    state.file.flush();
    if (state.file) {
        state.appendAtEnd = false;
    }
}

void WriteEcho(LoggerState& state, const std::string& type, const char* date, const char* time,
               uint32_t code, const std::string& text)
{
    std::string& line = state.line;
    line.clear();
    line += date;
    line += '|';
    line += time;
    line += '|';
    line += type;
    line += '|';
    AppendCode(line, code);
    line += '|';
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// The entry to the log file when one is open and to the console while the echo is on.
void WriteEntry(LoggerState& state, uint32_t code, const std::string& type, const std::string& text,
                bool emphasis)
{
    const bool toFile = state.file.is_open();
    if (!toFile && !state.echo) {
        return;
    }
    // One clock reading for both texts, so an entry written at midnight has a consistent stamp.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[100];
    char time[100];
    if (std::strftime(date, sizeof date, "%Y-%m-%d", &local) == 0) {
        date[0] = '\0';
    }
    if (std::strftime(time, sizeof time, "%H:%M:%S", &local) == 0) {
        time[0] = '\0';
    }
    if (toFile) {
        WriteToFile(state, type, emphasis, date, time, code, text);
    }
    if (state.echo) {
        WriteEcho(state, type, date, time, code, text);
    }
}

} // namespace

namespace {

thread_local LogSink* t_heldBy = nullptr;

// The position set of the calling thread, kept by the thread itself: a set operation records it
// for every position it adds, so it costs no system call and no map entry. It holds while its
// generation is the logger's.
struct ThreadSet {
    uint64_t generation = 0;
    uint32_t setId = 0;
};
thread_local ThreadSet t_positionSet;

} // namespace

LogSink::~LogSink() = default;

LogSink* HoldLog(LogSink* sink)
{
    LogSink* const previous = t_heldBy;
    t_heldBy = sink;
    return previous;
}

void Log(uint32_t code, const std::string& type, const std::string& text, bool emphasis)
{
    if (t_heldBy != nullptr) {
        t_heldBy->Log(code, type, text, emphasis);
        return;
    }
    LoggerState& state = State();
    ++state.events;
    state.lastCode = 0;
    if (type != "INF") {
        state.lastCode = code;
        state.lastMessage = text;
    }
    uint32_t severity = 0;
    const bool selected = Select(type, state.mask, severity);

    ZEQ_LogCallbackBase* const callback = state.callback;
    if (callback != nullptr && !state.aborted && !state.hostCallbacksStopped) {
        // The callback takes the entries its mask selects and nothing reaches the file or console.
        if (!selected) {
            return;
        }
        const uint32_t setId =
            t_positionSet.generation == state.threadSetsGeneration.load(std::memory_order_relaxed) ? t_positionSet.setId
                                                                                                 : 0;
        int32_t result = 0;
        {
            InvokeScope scope(state);
            result = callback->Invoke(setId, severity, code, text.c_str());
        }
        if (result == 0) {
            return;
        }
        state.aborted = true;
        ZEQ_THROW(Message(22));
    }
    WriteEntry(state, code, type, text, emphasis);
}

void CountWarning()
{
    if (t_heldBy != nullptr) {
        t_heldBy->CountWarning();
        return;
    }
    LoggerState& state = State();
    ++state.events;
    if (state.warningCount < INT32_MAX) {
        ++state.warningCount;
    }
    if (state.warningCount > state.warningThreshold) {
        state.warningCount = 0;
        ZEQ_THROW(Message(14).Arg(state.warningThreshold));
    }
}

void LogWarning(const Message& message)
{
    Log(static_cast<uint32_t>(message.Code()), "WRN", message.Text(), true);
    CountWarning();
}

void LogNote(const Message& message)
{
    Log(static_cast<uint32_t>(message.Code()), "INF", message.Text(), false);
}

void LogNote(const std::string& text)
{
    Log(0, "INF", text, false);
}

int32_t OpenLog(const std::string& name)
{
    LoggerState& state = State();
    if (state.file.is_open()) {
        return 0;
    }
    const std::string path = name + ".xml";

    // An existing log is extended before its closing tag.
    state.file.open(path, std::ios::in | std::ios::out | std::ios::binary);
    if (state.file.is_open()) {
        state.file.seekg(0, std::ios::end);
        const std::streamoff size = state.file.tellg();
        if (size == 0) {
            // An empty file is started as a new log.
            state.file.write(kLogOpen, sizeof kLogOpen - 1);
            state.file.write(kLogClose, sizeof kLogClose - 1);
            state.file.flush();
            state.appendAtEnd = false;
        } else {
            // A file that does not end with the closing tag keeps every character it has: entries go
            // after its end, each followed by the closing tag.
            char tail[kLogCloseLength] = {};
            state.appendAtEnd = true;
            if (size >= kLogCloseLength && state.file.seekg(size - kLogCloseLength) &&
                state.file.read(tail, kLogCloseLength)) {
                state.appendAtEnd = std::string(tail, kLogCloseLength) != kLogClose;
            }
        }
        state.file.clear();
        return 0;
    }

    state.file.clear();
    state.file.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!state.file.is_open()) {
        state.file.clear();
        return 15;
    }
    state.file.write(kLogOpen, sizeof kLogOpen - 1);
    state.file.write(kLogClose, sizeof kLogClose - 1);
    state.file.flush();
    state.file.clear();
    state.appendAtEnd = false;
    return 0;
}

uint32_t CloseLog()
{
    LoggerState& state = State();
    if (!state.file.is_open()) {
        return 0;
    }
    state.file.clear();
    state.file.close();
    // A close that fails (the system could not complete the file) is reported, not hidden.
    const bool failed = state.file.fail();
    state.file.clear();
    return state.file.is_open() || failed ? 16 : 0;
}

void SetWarningThreshold(int32_t limit)
{
    State().warningThreshold = limit;
}

void ResetWarningCount()
{
    State().warningCount = 0;
}

uint64_t LogEvents()
{
    return State().events;
}

int32_t WarningCount()
{
    return State().warningCount;
}

const char* GetLastLogMessage()
{
    return State().lastMessage.c_str();
}

uint32_t GetLastLogCode()
{
    return State().lastCode;
}

void RegisterLogCallback(ZEQ_LogCallbackBase* callback, uint32_t mask)
{
    LoggerState& state = State();
    if (state.ownedCallback.get() != callback) {
        RetireOwnedCallback(state);
    }
    state.callback = callback;
    state.mask = mask;
    state.echo = false;
}

void RegisterOwnedLogCallback(std::unique_ptr<ZEQ_LogCallbackBase> callback, uint32_t mask)
{
    LoggerState& state = State();
    ZEQ_LogCallbackBase* const current = callback.get();
    RetireOwnedCallback(state);
    state.ownedCallback = std::move(callback);
    RegisterLogCallback(current, mask);
}

uint32_t CurrentThreadId()
{
    return static_cast<uint32_t>(gettid());
}

void SetThreadPositionSet(uint32_t setId)
{
    t_positionSet = ThreadSet{State().threadSetsGeneration.load(std::memory_order_relaxed), setId};
}

void ClearThreadPositionSet()
{
    t_positionSet = ThreadSet{};
}

void StopHostCallbacks()
{
    State().hostCallbacksStopped = true;
}

void ShutdownLogger()
{
    LoggerState& state = State();
    state.hostCallbacksStopped = true;
    if (state.file.is_open()) {
        // Every entry was written with the closing tag after it and flushed, so the file is complete.
        state.file.clear();
        state.file.close();
        state.file.clear();
    }
    state.callback = nullptr;
    state.ownedCallback.reset();
    state.retired.clear();
}

void ResetLogger()
{
    ShutdownLogger();
    LoggerState& state = State();
    state.appendAtEnd = false;
    state.echo = true;
    state.mask = 0;
    state.aborted = false;
    state.hostCallbacksStopped = false;
    state.lastCode = 0;
    state.lastMessage.clear();
    state.warningCount = 0;
    state.warningThreshold = 200;
    state.threadSetsGeneration.fetch_add(1, std::memory_order_relaxed);
}

} // namespace Tolvarin::Common
