// Library unload: a static guard object whose destructor tears down the process-wide objects the
// library created on demand, so the engine's files and streams are closed, an open log file is
// left well formed and a host that loads and unloads the library loses no memory. It runs at
// dlclose and at process exit. Its constructor first creates the state the teardown uses, so that
// state is destroyed only after the guard.

#include "api/processState.h"
#include "common/logger.h"
#include "common/resourceHandler.h"

namespace {

class UnloadGuard {
public:
    UnloadGuard()
    {
        try {
            Tolvarin::Common::GetLastLogMessage();
            Tolvarin::Common::ResourceHandler::GetMessage(1);
        } catch (...) {
        }
    }

    ~UnloadGuard() { Tolvarin::Api::ReleaseProcessState(); }
};

UnloadGuard g_unloadGuard;

} // namespace
