#ifndef TOLVARIN_TESTS_PARAMS_RECORDINGLOG_H
#define TOLVARIN_TESTS_PARAMS_RECORDINGLOG_H

#include <cstdint>
#include <string>
#include <vector>

#include "api/zeq.h"
#include "common/logger.h"

namespace ParamsTest {

// One log entry as the log callback received it.
struct LogEntry {
    uint32_t severity;
    uint32_t code;
    std::string text;
};

// Collects every log entry while it is registered (from construction to destruction).
class RecordingLog : public ZEQ_LogCallbackBase {
public:
    RecordingLog() { Tolvarin::Common::RegisterLogCallback(this, 7, false); }
    ~RecordingLog() override { Tolvarin::Common::RegisterLogCallback(nullptr, 0, false); }

    int32_t Invoke(uint32_t, uint32_t severity, uint32_t code, const char* message) override
    {
        entries.push_back({severity, code, message});
        return 0;
    }

    // The entries of one code, in order.
    std::vector<LogEntry> WithCode(uint32_t code) const
    {
        std::vector<LogEntry> found;
        for (const LogEntry& entry : entries) {
            if (entry.code == code) {
                found.push_back(entry);
            }
        }
        return found;
    }

    std::vector<LogEntry> entries;
};

} // namespace ParamsTest

#endif
