// A log callback that keeps every entry the library logs while it is registered.
#ifndef TOLVARIN_TESTS_SUPPORT_LOGRECORDER_H
#define TOLVARIN_TESTS_SUPPORT_LOGRECORDER_H

#include <cstdint>
#include <string>
#include <vector>

#include "api/zeq.h"
#include "common/logger.h"

namespace TestSupport {

// One log entry as the host's log callback receives it.
struct LogEntry {
    uint32_t setId;
    uint32_t severity;  // 0 note, 1 warning, 2 error
    uint32_t code;
    std::string text;
};

// Registered for every severity (mask 7) from construction to destruction; answers 0, so that the
// library goes on, unless a subclass answers otherwise.
class LogRecorder : public ZEQ_LogCallbackBase {
public:
    LogRecorder() { Tolvarin::Common::RegisterLogCallback(this, 7); }
    ~LogRecorder() override { Tolvarin::Common::RegisterLogCallback(nullptr, 0); }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    int32_t Invoke(uint32_t setId, uint32_t severity, uint32_t code, const char* message) override
    {
        entries.push_back({setId, severity, code, message});
        return 0;
    }

    // The entries of a severity and code, in order.
    std::vector<LogEntry> With(uint32_t severity, uint32_t code) const
    {
        return Select([&](const LogEntry& entry) { return entry.severity == severity && entry.code == code; });
    }
    // The entries of a code, of any severity.
    std::vector<LogEntry> WithCode(uint32_t code) const
    {
        return Select([&](const LogEntry& entry) { return entry.code == code; });
    }
    // The texts of the entries of a severity and code.
    std::vector<std::string> Texts(uint32_t severity, uint32_t code) const { return TextsOf(With(severity, code)); }
    // The texts of the warnings.
    std::vector<std::string> Warnings() const
    {
        return TextsOf(Select([](const LogEntry& entry) { return entry.severity == 1; }));
    }

    bool Has(uint32_t severity, uint32_t code, const std::string& text) const
    {
        for (const LogEntry& entry : With(severity, code)) {
            if (entry.text == text) {
                return true;
            }
        }
        return false;
    }
    bool HasText(const std::string& text) const { return IndexOf(text) >= 0; }
    // The place of the first entry of the text, or -1.
    int IndexOf(const std::string& text) const
    {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].text == text) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    std::vector<LogEntry> entries;

private:
    template <typename Predicate>
    std::vector<LogEntry> Select(Predicate wanted) const
    {
        std::vector<LogEntry> found;
        for (const LogEntry& entry : entries) {
            if (wanted(entry)) {
                found.push_back(entry);
            }
        }
        return found;
    }
    static std::vector<std::string> TextsOf(const std::vector<LogEntry>& found)
    {
        std::vector<std::string> texts;
        for (const LogEntry& entry : found) {
            texts.push_back(entry.text);
        }
        return texts;
    }
};

} // namespace TestSupport

#endif
