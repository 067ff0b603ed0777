// The engine's entry operations on position sets and position files: opening, filling, closing and
// calculating the host's sets, and reading position files into the internal set.

#include <memory>
#include <string>
#include <utility>

#include "common/entryOperation.h"
#include "common/helpers.h"
#include "common/logger.h"
#include "engine/engine.h"
#include "engine/positionSet.h"
#include "engine/threadPositionSet.h"

namespace Tolvarin::Calc {

using Common::OutcomeReport;
using Common::RunEntryOperation;
using Positions::PositionSet;

namespace {

// The output key of a position file: its name after the last backslash or slash, up to its first
// dot ("C:\data\pos.20100104.csv" gives "pos").
std::string OutputKeyOf(const std::string& path)
{
    const size_t separator = path.find_last_of("\\/");
    const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    return name.substr(0, name.find('.'));
}

} // namespace

uint32_t Engine::OpenPositionSet(Positions::SetCallbacks callbacks, bool quietMissing, bool mapPositions)
{
    // Callbacks the set was to own are freed when the open fails.
    const ThreadPositionSet thread(m_positions.NextId());
    if (const uint32_t refused = RefuseDuringMarginRun()) {
        return refused;
    }
    return RunEntryOperation<uint32_t>(OutcomeReport::None, [&]() -> uint32_t {
        return m_positions.Create(std::move(callbacks), quietMissing, mapPositions);
    });
}

uint32_t Engine::ClosePositionSet(uint32_t setId)
{
    const ThreadPositionSet thread(setId);
    if (const uint32_t refused = RefuseDuringMarginRun()) {
        return refused;
    }
    return RunEntryOperation<uint32_t>(OutcomeReport::None, [&]() -> uint32_t {
        m_positions.Close(setId);
        return 0;
    });
}

uint32_t Engine::AddPositionToSet(uint32_t setId, const std::string& accountCode, const std::string& exchangeCode,
                                  const std::string& contractCode, const std::string& contractType,
                                  const std::string& expiryDate, int32_t strikePrice, double netOpenLots,
                                  const std::string& regime, const std::string& customerType)
{
    const ThreadPositionSet thread(setId);
    if (const uint32_t refused = RefuseDuringMarginRun()) {
        return refused;
    }
    return RunEntryOperation<uint32_t>(OutcomeReport::None, [&]() -> uint32_t {
        Common::LogNote("Adding Position to Set: " + PositionBook::IdText(setId));
        m_positions.Add(setId, accountCode, exchangeCode, contractCode, contractType, expiryDate, strikePrice,
                        netOpenLots, regime, customerType, m_loaded.PositionMappings());
        return 0;
    });
}

uint32_t Engine::CalculateMarginsForSet(uint32_t setId, bool allowNearestStrike, bool capWfpr)
{
    const ThreadPositionSet thread(setId);
    if (const uint32_t refused = RefuseDuringMarginRun()) {
        return refused;
    }
    PositionSet* set = nullptr;
    const uint32_t found = RunEntryOperation<uint32_t>(OutcomeReport::None, [&]() -> uint32_t {
        Common::LogNote("Calculating Margin for Position Set: " + PositionBook::IdText(setId));
        set = &m_positions.Find(setId);
        return 0;
    });
    if (set == nullptr) {
        return found;
    }
    // The run is an entry operation of its own, with its own errors and outcome report.
    return CalculateMargins(set, allowNearestStrike, capWfpr, 0, std::string(), std::string());
}

uint32_t Engine::LoadPositions(const std::string& path, bool quietMissing, bool mapPositions, bool perFileKey)
{
    if (const uint32_t refused = RefuseDuringMarginRun()) {
        return refused;
    }
    // What the internal set held before this file, for a load that fails after filing: the outcome
    // report that follows may still raise error 14 (or 22), and a failed load adds nothing.
    std::unique_ptr<PositionSet::Filed> before;
    return RunEntryOperation<uint32_t>(OutcomeReport::Closing, [&]() -> uint32_t {
        Common::LogNote("Loading Position File: " + path);
        const LoadedParameters& loaded = m_loaded;
        m_positions.ReadFile(path, quietMissing, mapPositions,
                             PositionFileReading{loaded.PositionMappings(), loaded.BusinessDate(), loaded.LazyLoad(),
                                                 m_progressCallback, m_nextProgress});
        PositionSet* const ownSet = m_positions.OwnSet();
        // What the set held before filing is kept, so a load that still fails takes its positions back.
        before = std::make_unique<PositionSet::Filed>(ownSet->FiledSoFar());
        ownSet->FileStaged(perFileKey ? OutputKeyOf(path) : std::string());
        return 0;
    }, [&] {
        if (before != nullptr && m_positions.OwnSet() != nullptr) {
            m_positions.OwnSet()->TakeBack(*before);
        }
    });
}

uint32_t Engine::UnloadPositions()
{
    if (const uint32_t refused = RefuseDuringMarginRun()) {
        return refused;
    }
    return RunEntryOperation<uint32_t>(OutcomeReport::Closing, [&]() -> uint32_t {
        Common::LogNote("Unloading Positions");
        m_positions.UnloadOwn();
        return 0;
    });
}

uint64_t Engine::LoadedPositionCount()
{
    return RunEntryOperation<uint64_t>(OutcomeReport::None, [&]() -> uint64_t {
        const PositionSet* const ownSet = m_positions.OwnSet();
        const uint64_t count = ownSet != nullptr ? ownSet->PositionCount() : 0;
        Common::LogNote("Current position count: " + Common::FormatUnsigned(count));
        return count;
    });
}

} // namespace Tolvarin::Calc
