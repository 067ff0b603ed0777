#ifndef TOLVARIN_TESTS_PARAMS_RECORDINGLOG_H
#define TOLVARIN_TESTS_PARAMS_RECORDINGLOG_H

#include "tests/support/logRecorder.h"

namespace ParamsTest {

using TestSupport::LogEntry;
// Collects every log entry while it is registered (from construction to destruction).
using RecordingLog = TestSupport::LogRecorder;

} // namespace ParamsTest

#endif
