#include "engine/engine.h"

#include "common/entryOperation.h"
#include "common/errorException.h"
#include "common/logger.h"
#include "common/message.h"

namespace Tolvarin::Calc {

using Common::ErrorException;
using Common::Message;
using Common::OutcomeReport;
using Common::RunEntryOperation;

Engine::Engine() = default;

Engine::~Engine() = default;

bool Engine::AnyParametersLoaded() const
{
    return false;
}

uint32_t Engine::LoadParameters(const std::string& path, bool lazyLoad)
{
    m_lazyLoad = lazyLoad;
    return RunEntryOperation<uint32_t>(OutcomeReport::Closing, [&]() -> uint32_t {
        Common::LogNote(std::string(lazyLoad ? "" : "Fully ") + "Loading Risk Parameter File: " + path);
        ZEQ_THROW(Message(17).Arg("Risk parameter files cannot be read yet"));
    });
}

uint32_t Engine::UnloadParameters()
{
    return RunEntryOperation<uint32_t>(OutcomeReport::Closing, [&]() -> uint32_t { return 0; });
}

uint32_t Engine::LoadPositions(const std::string& path, bool, bool, bool)
{
    return RunEntryOperation<uint32_t>(OutcomeReport::Closing, [&]() -> uint32_t {
        ZEQ_THROW(Message(15).Arg(path));
    });
}

uint64_t Engine::LoadedPositionCount()
{
    return RunEntryOperation<uint64_t>(OutcomeReport::None, [&]() -> uint64_t {
        Common::LogNote("Current position count: 0");
        return 0;
    });
}

uint32_t Engine::UnloadPositions()
{
    return RunEntryOperation<uint32_t>(OutcomeReport::Closing, [&]() -> uint32_t { return 0; });
}

uint32_t Engine::OpenPositionSet(ZEQ_ResultsCallbackBase* results, ZEQ_ResultsDetailCallbackBase* detail, bool,
                                 bool, bool ownsCallbacks)
{
    if (ownsCallbacks) {
        delete results;
        delete detail;
    }
    return RunEntryOperation<uint32_t>(OutcomeReport::None, [&]() -> uint32_t {
        ZEQ_THROW(Message(10).Arg("Position sets are not available yet"));
    });
}

uint32_t Engine::ClosePositionSet(uint32_t setId)
{
    return RunEntryOperation<uint32_t>(OutcomeReport::None, [&]() -> uint32_t {
        ZEQ_THROW(Message(28).Arg(static_cast<int32_t>(setId)));
    });
}

uint32_t Engine::AddPositionToSet(uint32_t setId, const std::string&, const std::string&, const std::string&,
                                  const std::string&, const std::string&, int32_t, double, const std::string&,
                                  const std::string&)
{
    return RunEntryOperation<uint32_t>(OutcomeReport::None, [&]() -> uint32_t {
        ZEQ_THROW(Message(28).Arg(static_cast<int32_t>(setId)));
    });
}

uint32_t Engine::CalculateMarginsForSet(uint32_t setId, bool, bool)
{
    return RunEntryOperation<uint32_t>(OutcomeReport::Closing, [&]() -> uint32_t {
        if (!AnyParametersLoaded()) {
            ZEQ_THROW(Message(20));
        }
        ZEQ_THROW(Message(28).Arg(static_cast<int32_t>(setId)));
    });
}

uint32_t Engine::CalculateMarginsOfOwnSet(const std::string&, int32_t, bool, const std::string&, bool)
{
    return RunEntryOperation<uint32_t>(OutcomeReport::Closing, [&]() -> uint32_t {
        if (!AnyParametersLoaded()) {
            ZEQ_THROW(Message(20));
        }
        ZEQ_THROW(Message(21));
    });
}

std::string Engine::GetGenericType(const std::string& contractType) const
{
    const auto found = m_contractTypes.find(contractType);
    return found == m_contractTypes.end() ? std::string() : found->second.GenericType;
}

int32_t Engine::GetCurrencyExponent(const std::string& currencyCode) const
{
    const auto found = m_currencies.find(currencyCode);
    if (found != m_currencies.end()) {
        return found->second.Exponent;
    }
    Common::LogWarning(Message(3).Arg(0).Arg("Can't find currency exponent for " + currencyCode + " assuming zero"));
    return 0;
}

FxRateEntry Engine::GetFxRate(const std::string& contractCurrency, const std::string& marginCurrency) const
{
    const auto found = m_fxRates.find({contractCurrency, marginCurrency});
    if (found != m_fxRates.end()) {
        return found->second;
    }
    Common::LogWarning(
        Message(3).Arg(0).Arg("Can't find fx rate for " + contractCurrency + "/" + marginCurrency + " assuming 1"));
    return FxRateEntry{contractCurrency, marginCurrency, 1.0, 0.0, 0.0};
}

std::ostream& Engine::GetCsvStream(const std::string& outputKey)
{
    const auto found = m_csvFiles.find(outputKey);
    if (found == m_csvFiles.end() || found->second == nullptr) {
        ZEQ_THROW(Message(10).Arg("Unknown Positions File: " + outputKey));
    }
    return *found->second;
}

} // namespace Tolvarin::Calc
