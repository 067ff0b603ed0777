#ifndef ZEQ_CLI_LIBRARYRUN_H
#define ZEQ_CLI_LIBRARYRUN_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <zeq/zeq.h>

#include "console.h"
#include "logFileEntries.h"

namespace ZeqTool {

// Exit statuses of the tool.
constexpr int ExitSuccess = 0;
constexpr int ExitWarnings = 1;
constexpr int ExitUsage = 2;
constexpr int ExitLibraryError = 3;

// How the library reports to the tool.
struct LogOptions {
    std::string logName;                 // empty: no XML log file
    std::optional<int32_t> warningLimit;  // the library's own limit when not given
};

// The library calls of one command: their log entries reach the console as lines (through a log
// callback, or read back from the XML log file when one is written), their progress the console's
// bar, and their results the exit status. Created once per process.
class LibraryRun {
public:
    using EntryObserver = std::function<void(uint32_t severity, uint32_t code, const std::string& text)>;

    LibraryRun(Console& console, LogOptions options);
    ~LibraryRun();
    LibraryRun(const LibraryRun&) = delete;
    LibraryRun& operator=(const LibraryRun&) = delete;

    // Opens the log file when one is named and sets the warning limit; false (the error reported)
    // when the log file cannot be opened.
    bool Start();

    // Runs one library call that answers 0, 1 (warnings) or an error id, with a progress bar
    // labelled as given; false when it failed (the error is on the console).
    bool Call(const std::string& label, const std::function<uint32_t()>& call);

    // Also sees every entry, notes included whatever the console shows.
    void Observe(EntryObserver observer) { m_observer = std::move(observer); }

    // 0, 1 once a call answered with warnings, 3 once one failed.
    int ExitStatus() const { return m_status; }

    // Reports an error of the tool's own (not the library's) and sets the failed status.
    void Fail(const std::string& text);

    // Where a log entry arrives, from either source.
    void OnEntry(uint32_t severity, uint32_t code, const std::string& text);

private:
    class Callback;

    Console& m_console;
    LogOptions m_options;
    std::unique_ptr<Callback> m_callback;
    std::unique_ptr<LogFileEntries> m_logFile;
    EntryObserver m_observer;
    int m_status = ExitSuccess;
    uint32_t m_errorShown = 0;  // the last error code shown during the running call
};

} // namespace ZeqTool

#endif
