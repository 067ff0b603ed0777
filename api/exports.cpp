// The exported C functions: each turns its C arguments into values, reaches the object that does
// the work and returns its result unchanged.

#include "api/zeq.h"

#include <memory>
#include <new>
#include <type_traits>

#include "api/exportGuard.h"
#include "common/config.h"
#include "common/logger.h"
#include "common/single.h"
#include "engine/engine.h"
#include "generator/generator.h"

using Tolvarin::Api::Guarded;
using Tolvarin::Api::Text;
using Tolvarin::Calc::Engine;
using Tolvarin::Calc::Generator;
using Tolvarin::Common::Single;

namespace {

// The first use may create the engine, and that can throw, so call this only inside a Guarded
// body, where the failure becomes an error id.
Engine& TheEngine()
{
    return Single<Engine>::Instance();
}

} // namespace

extern "C" {

uint32_t ZEQ_LoadParameters(const char* path, bool lazyLoad)
{
    // Text runs inside the lambda so that a failed allocation while copying the path is caught as
    // well. Capturing by reference is enough, because Guarded runs the body before it returns.
    return Guarded<uint32_t>([&] { return TheEngine().LoadParameters(Text(path), lazyLoad); });
}

uint32_t ZEQ_UnloadParameters(void)
{
    return Guarded<uint32_t>([&] { return TheEngine().UnloadParameters(); });
}

uint32_t ZEQ_LoadPositions(const char* path, bool quietMissing, bool mapPositions, bool perFileKey)
{
    return Guarded<uint32_t>(
        [&] { return TheEngine().LoadPositions(Text(path), quietMissing, mapPositions, perFileKey); });
}

uint64_t ZEQ_LoadedPositionCount(void)
{
    // An error id shares the 64-bit result with the count. Guarded converts it through uint32_t
    // first, so a code of -1 would widen to 4294967295 and not to 18446744073709551615.
    return Guarded<uint64_t>([&] { return TheEngine().LoadedPositionCount(); });
}

uint32_t ZEQ_UnloadPositions(void)
{
    return Guarded<uint32_t>([&] { return TheEngine().UnloadPositions(); });
}

uint32_t ZEQ_OpenPositionSet(ZEQ_ResultsCallbackBase* results, ZEQ_ResultsDetailCallbackBase* detail,
                             bool quietMissing, bool mapPositions)
{
    // Raw pointers go in here, so both objects remain the host's and must live as long as the set.
    return Guarded<uint32_t>(
        [&] { return TheEngine().OpenPositionSet({results, detail}, quietMissing, mapPositions); });
}

uint32_t ZEQ_OpenPositionSetPtr(ZEQ_ResultsFunction results, ZEQ_ResultsDetailFunction detail, bool quietMissing,
                                bool mapPositions)
{
    return Guarded<uint32_t>([&] {
        Engine& engine = TheEngine();
        // The set owns these wrappers; they are freed with it, or at once when the open fails.
        std::unique_ptr<ZEQ_ResultsCallbackBase> resultsWrapper;
        // A null function leaves the wrapper empty, which means no callback; wrapping it would
        // make Invoke call through a null pointer.
        if (results != nullptr) {
            resultsWrapper = std::make_unique<ZEQ_ResultsCallback>(results);
        }
        std::unique_ptr<ZEQ_ResultsDetailCallbackBase> detailWrapper;
        // Tested separately from the results function, so a host may give either one alone. If
        // this allocation throws, resultsWrapper frees the first wrapper on the way out.
        if (detail != nullptr) {
            detailWrapper = std::make_unique<ZEQ_ResultsDetailCallback>(detail);
        }
        // The moves give up ownership to the engine's argument, and both local pointers are empty
        // afterwards.
        return engine.OpenPositionSet({std::move(resultsWrapper), std::move(detailWrapper)}, quietMissing,
                                      mapPositions);
    });
}

uint32_t ZEQ_AddPositionToSet(uint32_t setId, const char* AccountCode, const char* ExchangeCode,
                              const char* ContractCode, const char* ContractType, const char* ExpiryDate,
                              int32_t StrikePrice, double NetOpenLots, const char* Regime, const char* CustomerType)
{
    return Guarded<uint32_t>([&] {
        // The seven temporary strings live until the call returns. Strike and lots are handed on
        // untested; the limit on lots is applied behind this call, not here.
        return TheEngine().AddPositionToSet(setId, Text(AccountCode), Text(ExchangeCode), Text(ContractCode),
                                            Text(ContractType), Text(ExpiryDate), StrikePrice, NetOpenLots,
                                            Text(Regime), Text(CustomerType));
    });
}

uint32_t ZEQ_ClosePositionSet(uint32_t setId)
{
    return Guarded<uint32_t>([&] { return TheEngine().ClosePositionSet(setId); });
}

uint32_t ZEQ_CalculateMarginsForSet(uint32_t setId, bool allowNearestStrike, bool capWfpr)
{
    return Guarded<uint32_t>([&] { return TheEngine().CalculateMarginsForSet(setId, allowNearestStrike, capWfpr); });
}

uint32_t ZEQ_CalculateMargins(const char* outputBase, int32_t xml, bool allowNearestStrike, const char* dumpPath,
                              bool capWfpr)
{
    return Guarded<uint32_t>([&] {
        // Works on the set that ZEQ_LoadPositions fills, hence no set id. A null outputBase
        // becomes the empty text and so writes no result file.
        return TheEngine().CalculateMarginsOfOwnSet(Text(outputBase), xml, allowNearestStrike, Text(dumpPath),
                                                    capWfpr);
    });
}

void ZEQ_RegisterProgressCallback(ZEQ_ProgressFunction progress)
{
    // The function pointer goes on as it is, without a wrapper object. With a void result, a
    // failure shows only in the log.
    Guarded<void>([&] { TheEngine().SetProgressCallback(progress); });
}

const char* ZEQ_GetVersionString(void)
{
    // Guarded cannot wrap this function: it would have to cast an integer error id to const char*,
    // which does not compile.
    try {
        return Tolvarin::Common::Config::Instance().Get("version").c_str();
    } catch (...) {
        // The bare throw raises the exception now being handled again, so that Guarded catches and
        // logs it. This works only inside the catch block; with no exception active, it would end
        // the process.
        Guarded<void>([] { throw; });
        // A literal outlives the call, so the host gets a valid pointer even after a failure.
        return "";
    }
}

uint32_t ZEQ_GenerateRiskArrayFile(const char* settings)
{
    return Guarded<uint32_t>(
        [&] { return Single<Generator>::Instance().GenerateRiskArrayFile(Text(settings)); });
}

uint32_t ZEQ_OpenLogFile(const char* name)
{
    return Guarded<uint32_t>([&] { return static_cast<uint32_t>(Tolvarin::Common::OpenLog(Text(name))); });
}

uint32_t ZEQ_CloseLogFile(void)
{
    return Guarded<uint32_t>([&] { return Tolvarin::Common::CloseLog(); });
}

void ZEQ_SetWarningThreshold(int32_t limit)
{
    Guarded<void>([&] { Tolvarin::Common::SetWarningThreshold(limit); });
}

void ZEQ_ResetWarningCount(void)
{
    Guarded<void>([&] { Tolvarin::Common::ResetWarningCount(); });
}

const char* ZEQ_GetLastLogMessage(void)
{
    return Tolvarin::Common::GetLastLogMessage();
}

uint32_t ZEQ_GetLastLogCode(void)
{
    return Tolvarin::Common::GetLastLogCode();
}

void ZEQ_RegisterLogCallback(ZEQ_LogCallbackBase* callback, uint32_t mask)
{
    // The callback stays the host's and must outlive its registration. The mask adds up the wanted
    // kinds: 6 is 2 + 4, warnings and errors without notes.
    Guarded<void>([&] { Tolvarin::Common::RegisterLogCallback(callback, mask); });
}

void ZEQ_RegisterLogCallbackPtr(ZEQ_LogFunction function, uint32_t mask)
{
    Guarded<void>([&] {
        std::unique_ptr<ZEQ_LogCallbackBase> wrapper;
        if (function != nullptr) {
            wrapper = std::make_unique<ZEQ_LogCallback>(function);
        }
        // Unlike ZEQ_RegisterLogCallback, this hands over ownership, since the host never sees the
        // wrapper and could not free it. An empty wrapper stands for no callback.
        Tolvarin::Common::RegisterOwnedLogCallback(std::move(wrapper), mask);
    });
}

} // extern "C"
