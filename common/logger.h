#ifndef TOLVARIN_COMMON_LOGGER_H
#define TOLVARIN_COMMON_LOGGER_H

#include <cstdint>
#include <memory>
#include <string>

#include "common/message.h"

class ZEQ_LogCallbackBase;

namespace Tolvarin::Common {

// Writes one entry: to the log callback when one is registered and its mask selects the type,
// otherwise to the log file (when open) and the console echo (until a callback is registered).
// type is "INF", "WRN" or "ERR". Raises error 22 when the log callback asks to abort.
void Log(uint32_t code, const std::string& type, const std::string& text, bool emphasis);

// Counts one warning; raises error 14 once the count passes the threshold, restarting it from 0.
void CountWarning();

// Where the entries and warning counts of a thread go while it holds them back (HoldLog), to be
// logged and counted later in the same order.
class LogSink {
public:
    virtual ~LogSink();
    virtual void Log(uint32_t code, const std::string& type, const std::string& text, bool emphasis) = 0;
    virtual void CountWarning() = 0;
};

// Makes Log and CountWarning on the calling thread hand their work to the sink instead (null: do it
// again); returns the sink that held them before.
LogSink* HoldLog(LogSink* sink);

// A warning: logged as "WRN" with emphasis, then counted.
void LogWarning(const Message& message);

// A note: logged as "INF" without emphasis, with the message id as code.
void LogNote(const Message& message);

// A plain note that is not in the message table: code 0.
void LogNote(const std::string& text);

// Log file and host access (the log exports).
int32_t OpenLog(const std::string& name);
uint32_t CloseLog();
void SetWarningThreshold(int32_t limit);
void ResetWarningCount();
int32_t WarningCount();
// The number of entries logged and warnings counted since the library was loaded: a work that
// leaves it unchanged has logged and counted nothing.
uint64_t LogEvents();
const char* GetLastLogMessage();
uint32_t GetLastLogCode();
// The log callback (null for none) and the mask of the severities it takes: the host's own
// callback, which the host keeps alive while it is registered, or a wrapper the library made for
// the host's function, which the logger owns until another callback replaces it (a wrapper
// replaced from inside its own call is freed once that call has returned).
void RegisterLogCallback(ZEQ_LogCallbackBase* callback, uint32_t mask);
void RegisterOwnedLogCallback(std::unique_ptr<ZEQ_LogCallbackBase> callback, uint32_t mask);

// The position set being worked on by the calling thread, passed to the log callback.
uint32_t CurrentThreadId();
void SetThreadPositionSet(uint32_t setId);
void ClearThreadPositionSet();

// Library unload, first step: from now on no host callback is called (entries go to the file only).
void StopHostCallbacks();

// Library unload, last step: closes the log file well formed and deletes a log callback wrapper the
// library owns, without calling it.
void ShutdownLogger();

// Puts the logger back as a process that never used it finds it: ShutdownLogger's steps, then no
// callback, the console echo on, no last entry, the warning count at 0 and its threshold at 200.
void ResetLogger();

} // namespace Tolvarin::Common

#endif
