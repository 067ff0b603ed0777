#ifndef ZEQ_CLI_CONSOLE_H
#define ZEQ_CLI_CONSOLE_H

#include <cstdint>
#include <string>

namespace ZeqTool {

// Severities of the library's log entries.
constexpr uint32_t SeverityNote = 0;
constexpr uint32_t SeverityWarning = 1;
constexpr uint32_t SeverityError = 2;

// The tool's standard error: one line per log entry ("warning 004: text") and, while long work runs
// and standard error is a terminal, a progress bar that the lines are written around.
class Console {
public:
    // quiet drops notes and the progress bar.
    explicit Console(bool quiet);

    // The library's entry as one line; notes are dropped when quiet.
    void Entry(uint32_t severity, uint32_t code, const std::string& text);

    // A line of the tool's own, prefixed "zeq: ".
    void Say(const std::string& text);

    // Whether progress bars are drawn: standard error is a terminal and the tool is not quiet.
    bool ShowsProgress() const { return m_showProgress; }

    // A bar for the work named by the label; Progress redraws it, EndProgress removes it.
    void BeginProgress(const std::string& label);
    void Progress(int32_t percent);
    void EndProgress();

private:
    void ClearBar();
    void DrawBar();

    bool m_quiet;
    bool m_showProgress;
    std::string m_label;
    int32_t m_percent = -1;  // -1: no bar on the screen
};

} // namespace ZeqTool

#endif
