/*
 * Writes to standard error and keeps a progress bar below the printed lines. Entry and Say erase
 * the bar, write their line and draw the bar again. They share m_percent with the progress calls:
 * it is -1 until Progress stores a value and again after EndProgress, and ClearBar and DrawBar do
 * nothing while it is negative.
 */
#include "console.h"

#include <unistd.h>

#include <cstdio>

namespace ZeqTool {

namespace {

constexpr int kBarWidth = 30;

const char* SeverityName(uint32_t severity)
{
    switch (severity) {
    case SeverityNote:
        return "note";
    case SeverityWarning:
        return "warning";
    default:
        return "error";
    }
}

void WriteErr(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

} // namespace

Console::Console(bool quiet) : m_quiet(quiet), m_showProgress(!quiet && isatty(STDERR_FILENO) == 1) {}

void Console::Entry(uint32_t severity, uint32_t code, const std::string& text)
{
    if (m_quiet && severity == SeverityNote) {
        return;
    }
    // The longest prefix, "warning 4294967295: ", has 20 characters and fits.
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%s %03u: ", SeverityName(severity), code);
    std::string line = prefix;
    // One line per entry, whatever the text holds.
    for (const char c : text) {
        line += (c == '\n' || c == '\r') ? ' ' : c;
    }
    line += '\n';
    ClearBar();
    WriteErr(line);
    DrawBar();
}

void Console::Say(const std::string& text)
{
    ClearBar();
    WriteErr("zeq: " + text + "\n");
    DrawBar();
}

void Console::BeginProgress(const std::string& label)
{
    // Leaves m_percent at -1, so the new label first appears with the next Progress call.
    EndProgress();
    m_label = label;
}

void Console::Progress(int32_t percent)
{
    if (!m_showProgress) {
        return;
    }
    m_percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    DrawBar();
}

void Console::EndProgress()
{
    ClearBar();
    m_percent = -1;
}

void Console::ClearBar()
{
    if (m_percent >= 0) {
        WriteErr("\r\033[K");
    }
}

void Console::DrawBar()
{
    if (m_percent < 0) {
        return;
    }
    // Rounds down: 50 fills 15 of 30 cells, 99 fills 29, and only 100 fills the bar.
    const int filled = m_percent * kBarWidth / 100;
    char tail[16];
    std::snprintf(tail, sizeof tail, "] %3d%%", static_cast<int>(m_percent));
    WriteErr("\r" + m_label + " [" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') + tail);
}

} // namespace ZeqTool
