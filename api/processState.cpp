#include "api/processState.h"

#include "common/config.h"
#include "common/logger.h"
#include "common/scenarios.h"
#include "common/single.h"
#include "common/xmlOutput.h"
#include "engine/engine.h"
#include "generator/generator.h"
#include "model/contract.h"
#include "params/index.h"
#include "pricing/priceModelFactory.h"

namespace Tolvarin::Api {

namespace {

template <typename T>
void DestroySingle()
{
    if (Common::Single<T>::Created()) {
        Common::Single<T>::Destroy();
    }
}

} // namespace

void ReleaseProcessState() noexcept
{
    try {
        // From here on no host callback is called: the host may be tearing itself down.
        Common::StopHostCallbacks();
        DestroySingle<Calc::Engine>();
        DestroySingle<Calc::Generator>();
        DestroySingle<Common::Scenarios>();
        Calc::PriceModelFactory::Destroy();
    } catch (...) {
    }
    Common::ClearXmlTarget();
    Params::RecordFileName::ReleaseNames();
    Common::ShutdownLogger();
    // Freed last, as plain pointers: the teardown above may still write XML or read settings.
    Common::ReleaseXmlBuffer();
    Common::Config::Destroy();
}

void ResetProcessState() noexcept
{
    ReleaseProcessState();
    Common::ResetLogger();
    Common::HoldLog(nullptr);
    Calc::g_positionAllocationUsed = false;
}

} // namespace Tolvarin::Api
