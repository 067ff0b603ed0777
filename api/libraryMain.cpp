// Library unload: a static guard object whose destructor tears down the process-wide objects the
// library created on demand, so the engine's files and streams are closed, an open log file is
// left well formed and a host that loads and unloads the library loses no memory. It runs at
// dlclose and at process exit. Its constructor first creates the state the teardown uses, so that
// state is destroyed only after the guard.

#include "common/config.h"
#include "common/logger.h"
#include "common/resourceHandler.h"
#include "common/scenarios.h"
#include "common/single.h"
#include "common/xmlOutput.h"
#include "engine/engine.h"
#include "params/index.h"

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

    ~UnloadGuard()
    {
        using Tolvarin::Common::Single;
        try {
            // From here on no host callback is called: the host may be tearing itself down.
            Tolvarin::Common::StopHostCallbacks();
            if (Single<Tolvarin::Calc::Engine>::Created()) {
                Single<Tolvarin::Calc::Engine>::Destroy();
            }
            if (Single<Tolvarin::Common::Scenarios>::Created()) {
                Single<Tolvarin::Common::Scenarios>::Destroy();
            }
        } catch (...) {
        }
        Tolvarin::Params::RecordFileName::ReleaseNames();
        Tolvarin::Common::ShutdownLogger();
        // Freed last, as plain pointers: the teardown above may still write XML or read settings.
        Tolvarin::Common::ReleaseXmlBuffer();
        Tolvarin::Common::Config::Destroy();
    }
};

UnloadGuard g_unloadGuard;

} // namespace
