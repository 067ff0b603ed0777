#ifndef TOLVARIN_API_PROCESSSTATE_H
#define TOLVARIN_API_PROCESSSTATE_H

namespace Tolvarin::Api {

// Frees everything the library keeps for the life of the process: the engine with its loaded
// files, position sets and result files, the generator, the scenario set, the price model
// assignments, the record file names, the log file and an owned log callback wrapper, the XML
// buffer and the settings. No host callback is called from the first step on. The library unload
// runs it; nothing may call into the library afterwards but ResetProcessState.
void ReleaseProcessState() noexcept;

// ReleaseProcessState, then the logger as a new process finds it (console echo on, no callback,
// warning count and threshold at their start values, no log sink held by this thread) and the
// flag of contracts that allocate positions cleared: the library behaves from here on as if just
// loaded. For tests and fuzz targets that run many cases in one process; not exported. Left as
// they are, as no result, file or log entry depends on them: the field-name registry (the record
// layouts made at start-up hold its ids), the price models' per-thread caches (keyed by every
// input of a valuation), the cached record file name of each thread (checked against the names'
// generation, which ReleaseProcessState advances), the logger's count of events (only compared
// before and after a step) and the count in temporary file names.
void ResetProcessState() noexcept;

} // namespace Tolvarin::Api

#endif
