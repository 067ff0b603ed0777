#include "engine/positionBook.h"

#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/callback.h"
#include "common/datafile.h"
#include "common/errorException.h"
#include "common/helpers.h"
#include "common/logger.h"
#include "common/message.h"
#include "common/record.h"
#include "engine/positionFile.h"
#include "engine/progress.h"
#include "engine/threadPositionSet.h"

namespace Tolvarin::Calc {

using Common::Message;
using FileHandling::DelimitedField;
using FileHandling::FixedField;
using Positions::Position;
using Positions::PositionSet;

namespace {

// The fewest bytes a line of a position takes in either encoding ("P,A,X,C,F,,,1" and its line
// feed), for room to stage a file's positions in.
constexpr size_t ShortestPositionLine = 14;

// Whether a record code is that of a header ("10" fixed-width, "H" delimited).
bool IsHeaderKey(const std::string& key)
{
    return key.size() == 1 ? key[0] == 'H' : key.size() == 2 && key[0] == '1' && key[1] == '0';
}

[[noreturn]] void RefuseLots(const Position& position)
{
    ZEQ_THROW(Message(30).Arg(position.Line).Arg(position.ToString()));
}

// A position whose lots are not a finite number within range is refused: error 30 naming its line
// and values, before it reaches a set.
inline void CheckLots(const Position& position)
{
    if (!Positions::LotsInRange(position.NetOpenLots)) {
        RefuseLots(position);
    }
}

// Hands the position to take (by rvalue), or with mapPositions, when its series has position
// mappings, one split position per mapping in its place, its codes kept by codes.
template <typename TakeT>
void MapPosition(Position position, bool mapPositions, const PositionMappings& positionMappings,
                 Positions::CodePool& codes, TakeT&& take)
{
    CheckLots(position);
    if (!mapPositions || positionMappings.empty()) {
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
    const auto mappings = positionMappings.find(series);
    if (mappings == positionMappings.end()) {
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

} // namespace

PositionBook::PositionBook(PositionSet::DocumentFactory createDocument) : m_createDocument(std::move(createDocument))
{
}

std::string PositionBook::IdText(uint32_t setId)
{
    return Common::FormatInteger(static_cast<int32_t>(setId));
}

size_t PositionBook::SlotOf(uint32_t setId) const
{
    // Computed in unsigned arithmetic: id 0 and every id not yet given lie past the last slot.
    const uint32_t slot = Positions::PositionSetSlots::FirstId - setId;
    if (slot >= m_positionSets.Size()) {
        ZEQ_THROW(Message(28).Arg(IdText(setId)));
    }
    if (m_positionSets.At(slot) == nullptr) {
        ZEQ_THROW(Message(29).Arg(IdText(setId)));
    }
    return slot;
}

PositionSet& PositionBook::Find(uint32_t setId) const
{
    return *m_positionSets.At(SlotOf(setId));
}

const PositionSet* PositionBook::OpenSet(uint32_t setId) const
{
    const uint32_t slot = Positions::PositionSetSlots::FirstId - setId;
    return slot < m_positionSets.Size() ? m_positionSets.At(slot) : nullptr;
}

uint32_t PositionBook::Create(Positions::SetCallbacks callbacks, bool quietMissing, bool mapPositions)
{
    const uint32_t id = m_positionSets.NextId();
    Common::LogNote("Opening Position Set: " + IdText(id));
    m_positionSets.Reserve();
    auto set = std::make_unique<PositionSet>(id, std::move(callbacks), m_createDocument);
    set->quietMissing = quietMissing;
    set->mapPositions = mapPositions;
    m_positionSets.Append(std::move(set));
    return id;
}

void PositionBook::Close(uint32_t setId)
{
    std::unique_ptr<PositionSet> set = m_positionSets.Take(SlotOf(setId));
    set.reset();
    if (setId == m_ownSetId) {
        m_ownSet = nullptr;
        m_ownSetId = 0;
    }
}

void PositionBook::Add(uint32_t setId, const std::string& accountCode, const std::string& exchangeCode,
                       const std::string& contractCode, const std::string& contractType,
                       const std::string& expiryDate, int32_t strikePrice, double netOpenLots,
                       const std::string& regime, const std::string& customerType,
                       const PositionMappings& mappings)
{
    PositionSet& set = Find(setId);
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
    MapPosition(std::move(position), set.mapPositions, mappings, codes,
                [&](Position&& made) { staged.push_back(std::move(made)); });
    for (const Position& made : staged) {
        set.Store(made, std::string());
    }
    staged.clear();
}

// The record callback of one position file: checks a header's business date, reports progress
// and stages every other record as a position of the internal set, through position mapping.
template <typename FieldT>
class PositionBook::FileReader {
public:
    FileReader(PositionBook& book, const PositionFileReading& reading) : m_book(book), m_reading(reading) {}

    using RecordContainer = FileHandling::RecordTContainer<FileHandling::Record<FieldT>>;

    int32_t OnRecord(RecordContainer& record)
    {
        const auto& file = record.File();
        const std::string& key = record.Key();
        if (IsHeaderKey(key)) {
            // A fixed-width header may leave its date blank; a delimited one must give it.
            const std::string date = (*record())["BusinessDate"].Value(key == "10");
            if (!m_reading.businessDate.empty() && date != m_reading.businessDate) {
                Common::LogWarning(Message(5).Arg(date).Arg(m_reading.businessDate));
            }
            return file.Context();
        }
        // The lines are counted (a pass over a file read on demand) only for a progress callback.
        if (m_reading.progress != nullptr) {
            ReportProgress(m_reading.progress, record.Line(), file.LineCount(), m_reading.nextProgress);
        }
        // The fields of each layout are found once per file, in the definition that records of the
        // line's layout are parsed with.
        const auto& definition = record.Definition();
        std::vector<Position::FieldPlaces>& fieldPlaces = m_book.m_positionFieldPlaces;
        const Position::FieldPlaces* places = nullptr;
        for (const Position::FieldPlaces& known : fieldPlaces) {
            places = known.layout == definition.LayoutId() ? &known : places;
        }
        if (places == nullptr) {
            fieldPlaces.emplace_back(definition);
            places = &fieldPlaces.back();
        }
        PositionSet* const ownSet = m_book.m_ownSet;
        Positions::CodePool& codes = ownSet->Codes();
        Position position;
        // A plain line's values are read straight from it; its record is parsed only if a value needs
        // its field (to read it, or for its error). Other lines are parsed first, as every line was.
        alignas(std::string_view) unsigned char room[sizeof(std::string_view) * Position::FieldPlaces::MaxPlaces];
        std::string_view* const values = reinterpret_cast<std::string_view*>(room);
        if (places->complete && definition.PlainValues(file.CurrentLineView(), values, places->last + 1)) {
            position.LoadFromValues(values, [&]() -> const auto& { return *record(); }, record.Line(), *places,
                                    codes, m_recent);
        } else {
            position.LoadFromRecord(*record(), record.Line(), *places, codes);
        }
        MapPosition(std::move(position), ownSet->mapPositions, m_reading.mappings, codes,
                    [&](Position&& made) { ownSet->Stage(std::move(made)); });
        return file.Context();
    }

    // Reads the file of one encoding whole: its constructor reads it, and it is not needed afterwards.
    template <typename FileT>
    void Read(const std::string& path)
    {
        Common::Callback<int32_t, FileReader, RecordContainer> callback(&FileReader::OnRecord, this);
        const FileT file("positionFile", path, m_reading.lazyLoad, &callback);
    }

private:
    PositionBook& m_book;
    const PositionFileReading& m_reading;
    // The codes met last in the file, all of the internal set's pool.
    Position::RecentCodes m_recent;
};

void PositionBook::ReadFile(const std::string& path, bool quietMissing, bool mapPositions,
                            const PositionFileReading& reading)
{
    if (m_ownSetId == 0) {
        // Only a set that was made becomes the internal set: a failed open fails the load.
        uint32_t id = 0;
        {
            const ThreadPositionSet thread(m_positionSets.NextId());
            id = Create(Positions::SetCallbacks(), quietMissing, mapPositions);
        }
        m_ownSet = &Find(id);
        m_ownSetId = id;
    }
    m_ownSet->DropStaged();
    // Room for as many positions as the file can hold lines of a position (more go on
    // growing), of which only the pages written are taken.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        m_ownSet->ExpectStaged(static_cast<size_t>(status.st_size) / ShortestPositionLine);
    }
    m_positionFieldPlaces.clear();
    reading.nextProgress = FirstProgressStep;
    try {
        if (Common::ToLower(path).find(".csv") != std::string::npos) {
            FileReader<DelimitedField>(*this, reading).template Read<Positions::CSVPositionFile>(path);
        } else {
            FileReader<FixedField>(*this, reading).template Read<Positions::FWPositionFile>(path);
        }
    } catch (...) {
        // Only a file read to its end files its positions.
        m_ownSet->DropStaged();
        throw;
    }
}

void PositionBook::UnloadOwn()
{
    if (m_ownSet != nullptr) {
        m_ownSet->ClearPositions();
        const size_t slot = SlotOf(m_ownSetId);
        m_ownSet = nullptr;
        m_ownSetId = 0;
        m_positionSets.Take(slot).reset();
    }
}

} // namespace Tolvarin::Calc
