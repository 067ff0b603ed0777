// The engine's position sets and position files: opening, filling, closing and calculating the
// host's sets, and reading position files into the internal set.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/callback.h"
#include "common/datafile.h"
#include "common/entryOperation.h"
#include "common/errorException.h"
#include "common/helpers.h"
#include "common/logger.h"
#include "common/message.h"
#include "engine/engine.h"
#include "engine/position.h"
#include "engine/positionFile.h"
#include "engine/positionSet.h"
#include "engine/progress.h"
#include "engine/threadPositionSet.h"

namespace Tolvarin::Calc {

using Common::Message;
using Common::OutcomeReport;
using Common::RunEntryOperation;
using FileHandling::DelimitedField;
using FileHandling::FixedField;
using Positions::Position;
using Positions::PositionSet;

namespace {

// A set id as its messages and notes write it: a signed 32-bit decimal, so the first id reads -1.
std::string SetIdText(uint32_t setId)
{
    return Common::FormatInteger(static_cast<int32_t>(setId));
}

// The output key of a position file: its name after the last backslash or slash, up to its first
// dot ("C:\data\pos.20100104.csv" gives "pos").
std::string OutputKeyOf(const std::string& path)
{
    const size_t separator = path.find_last_of("\\/");
    const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    return name.substr(0, name.find('.'));
}

} // namespace

size_t Engine::PositionSetIndex(uint32_t setId) const
{
    // Computed in unsigned arithmetic: id 0 and every id not yet given lie past the last slot.
    const uint32_t slot = Positions::PositionSetSlots::FirstId - setId;
    if (slot >= m_positionSets.Size()) {
        ZEQ_THROW(Message(28).Arg(SetIdText(setId)));
    }
    if (m_positionSets.At(slot) == nullptr) {
        ZEQ_THROW(Message(29).Arg(SetIdText(setId)));
    }
    return slot;
}

PositionSet& Engine::FindPositionSet(uint32_t setId) const
{
    return *m_positionSets.At(PositionSetIndex(setId));
}

const PositionSet* Engine::OpenSet(uint32_t setId) const
{
    const uint32_t slot = Positions::PositionSetSlots::FirstId - setId;
    return slot < m_positionSets.Size() ? m_positionSets.At(slot) : nullptr;
}

uint32_t Engine::CreatePositionSet(Positions::SetCallbacks callbacks, bool quietMissing, bool mapPositions)
{
    const uint32_t id = m_positionSets.NextId();
    Common::LogNote("Opening Position Set: " + SetIdText(id));
    m_positionSets.Reserve();
    auto set = std::make_unique<PositionSet>(id, std::move(callbacks), [this] { return CreateResultsDocument(); });
    set->quietMissing = quietMissing;
    set->mapPositions = mapPositions;
    m_positionSets.Append(std::move(set));
    return id;
}

uint32_t Engine::OpenPositionSet(Positions::SetCallbacks callbacks, bool quietMissing, bool mapPositions)
{
    // Callbacks the set was to own are freed when the open fails.
    const ThreadPositionSet thread(m_positionSets.NextId());
    if (const uint32_t refused = RefuseDuringMarginRun()) {
        return refused;
    }
    return RunEntryOperation<uint32_t>(OutcomeReport::None, [&]() -> uint32_t {
        return CreatePositionSet(std::move(callbacks), quietMissing, mapPositions);
    });
}

uint32_t Engine::ClosePositionSet(uint32_t setId)
{
    const ThreadPositionSet thread(setId);
    if (const uint32_t refused = RefuseDuringMarginRun()) {
        return refused;
    }
    return RunEntryOperation<uint32_t>(OutcomeReport::None, [&]() -> uint32_t {
        std::unique_ptr<PositionSet> set = m_positionSets.Take(PositionSetIndex(setId));
        set.reset();
        if (setId == m_ownSetId) {
            m_ownSet = nullptr;
            m_ownSetId = 0;
        }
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
        Common::LogNote("Adding Position to Set: " + SetIdText(setId));
        PositionSet& set = FindPositionSet(setId);
        const uint32_t line = set.NextLine();
        Positions::CodePool& codes = set.Codes();
        Position position;
        position.AccountCode = codes.Make(Common::Trim(accountCode));
        position.ExchangeCode = codes.Make(Common::Trim(exchangeCode));
        position.ContractCode = codes.Make(Common::Trim(contractCode));
        position.ContractType = codes.Make(Common::Trim(contractType));
        position.ExpiryDate = codes.Make(Common::Trim(expiryDate));
        position.StrikePrice = strikePrice;
        position.NetOpenLots = netOpenLots;
        position.Regime = codes.Make(Common::Trim(regime));
        position.CustomerType = codes.Make(Common::Trim(customerType));
        position.Line = line;
        // The staged list is a working list, empty between calls also after a failed one.
        std::vector<Position>& staged = set.StagedPositions();
        staged.clear();
        MapPosition(std::move(position), set.mapPositions, codes,
                    [&](Position&& made) { staged.push_back(std::move(made)); });
        for (const Position& made : staged) {
            StorePosition(made, set, std::string());
        }
        staged.clear();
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
        Common::LogNote("Calculating Margin for Position Set: " + SetIdText(setId));
        set = &FindPositionSet(setId);
        return 0;
    });
    if (set == nullptr) {
        return found;
    }
    // The run is an entry operation of its own, with its own errors and outcome report.
    return CalculateMargins(set, allowNearestStrike, capWfpr, 0, std::string(), std::string());
}

namespace {

// Whether a record code is that of a header ("10" fixed-width, "H" delimited).
bool IsHeaderKey(const std::string& key)
{
    return key.size() == 1 ? key[0] == 'H' : key.size() == 2 && key[0] == '1' && key[1] == '0';
}

// A position whose lots are not a finite number within range is refused: error 30 naming its line
// and values, before it reaches a set.
void CheckLots(const Position& position)
{
    if (!Positions::LotsInRange(position.NetOpenLots)) {
        ZEQ_THROW(Message(30).Arg(position.Line).Arg(position.ToString()));
    }
}

} // namespace

template <typename TakeT>
void Engine::MapPosition(Position position, bool mapPositions, Positions::CodePool& codes, TakeT&& take) const
{
    CheckLots(position);
    if (!mapPositions || m_positionMappings.empty()) {
        take(std::move(position));
        return;
    }
    Params::SeriesId series;
    series.ExchangeCode = position.ExchangeCode;
    series.ContractCode = position.ContractCode;
    series.ContractType = position.ContractType;
    series.ExpiryDate = position.ExpiryDate;
    series.StrikePrice = position.StrikePrice;
    series.AllStrikes = false;
    const auto mappings = m_positionMappings.find(series);
    if (mappings == m_positionMappings.end()) {
        take(std::move(position));
        return;
    }
    // The mapped position itself is not kept, and its splits are not mapped again.
    for (const Params::SeriesMapping& mapping : mappings->second) {
        Position split = position;
        split.ContractCode = codes.Make(mapping.MappedContractCode);
        split.ContractType = codes.Make(mapping.MappedContractType);
        split.ExpiryDate = codes.Make(mapping.MappedExpiryDate);
        split.StrikePrice = mapping.MappedStrikePrice;
        double lots = mapping.CompositeDelta * position.NetOpenLots;
        Common::RoundTo(lots, 4);
        split.NetOpenLots = lots + 0.0;
        split.Split = true;
        CheckLots(split);
        take(std::move(split));
    }
}

void Engine::StorePosition(const Position& position, PositionSet& set, const std::string& outputKey)
{
    set.Store(position, outputKey);
}

template <typename FieldT>
int32_t Engine::OnPositionRecord(RecordContainer<FieldT>& record)
{
    const auto& file = record.File();
    const std::string& key = record.Key();
    if (IsHeaderKey(key)) {
        // A fixed-width header may leave its date blank; a delimited one must give it.
        const std::string date = (*record())["BusinessDate"].Value(key == "10");
        if (!m_businessDate.empty() && date != m_businessDate) {
            Common::LogWarning(Message(5).Arg(date).Arg(m_businessDate));
        }
        return file.Context();
    }
    // The lines are counted (a pass over a file read on demand) only for a progress callback.
    if (m_progressCallback != nullptr) {
        ReportProgress(record.Line(), file.LineCount());
    }
    const auto& parsed = *record();
    // The fields of each layout are found once per file.
    const Position::FieldPlaces* places = nullptr;
    for (const Position::FieldPlaces& known : m_positionFieldPlaces) {
        places = known.layout == parsed.LayoutId() ? &known : places;
    }
    if (places == nullptr) {
        m_positionFieldPlaces.emplace_back(parsed);
        places = &m_positionFieldPlaces.back();
    }
    Positions::CodePool& codes = m_ownSet->Codes();
    Position position;
    position.LoadFromRecord(parsed, record.Line(), *places, codes);
    MapPosition(std::move(position), m_ownSet->mapPositions, codes,
                [&](Position&& made) { m_ownSet->Stage(std::move(made)); });
    return file.Context();
}

template <typename FileT, typename FieldT>
void Engine::ReadPositionFile(const std::string& path)
{
    Common::Callback<int32_t, Engine, RecordContainer<FieldT>> callback(&Engine::OnPositionRecord<FieldT>, this);
    // The file is read whole by its constructor and not needed afterwards.
    const FileT file("positionFile", path, m_lazyLoad, &callback);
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
        if (m_ownSetId == 0) {
            // Only a set that was made becomes the internal set: a failed open fails the load.
            uint32_t id = 0;
            {
                const ThreadPositionSet thread(m_positionSets.NextId());
                id = CreatePositionSet(Positions::SetCallbacks(), quietMissing, mapPositions);
            }
            m_ownSet = &FindPositionSet(id);
            m_ownSetId = id;
        }
        m_ownSet->DropStaged();
        m_positionFieldPlaces.clear();
        m_nextProgress = FirstProgressStep;
        try {
            if (Common::ToLower(path).find(".csv") != std::string::npos) {
                ReadPositionFile<Positions::CSVPositionFile, DelimitedField>(path);
            } else {
                ReadPositionFile<Positions::FWPositionFile, FixedField>(path);
            }
        } catch (...) {
            // Only a file read to its end files its positions.
            m_ownSet->DropStaged();
            throw;
        }
        // What the set held before filing is kept, so a load that still fails takes its positions back.
        before = std::make_unique<PositionSet::Filed>(m_ownSet->FiledSoFar());
        m_ownSet->FileStaged(perFileKey ? OutputKeyOf(path) : std::string());
        return 0;
    }, [&] {
        if (before != nullptr && m_ownSet != nullptr) {
            m_ownSet->TakeBack(*before);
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
        if (m_ownSet != nullptr) {
            m_ownSet->ClearPositions();
            const size_t slot = PositionSetIndex(m_ownSetId);
            m_ownSet = nullptr;
            m_ownSetId = 0;
            m_positionSets.Take(slot).reset();
        }
        return 0;
    });
}

uint64_t Engine::LoadedPositionCount()
{
    return RunEntryOperation<uint64_t>(OutcomeReport::None, [&]() -> uint64_t {
        const uint64_t count = m_ownSet != nullptr ? m_ownSet->PositionCount() : 0;
        Common::LogNote("Current position count: " + Common::FormatUnsigned(count));
        return count;
    });
}

} // namespace Tolvarin::Calc
