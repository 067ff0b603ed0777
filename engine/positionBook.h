#ifndef TOLVARIN_ENGINE_POSITIONBOOK_H
#define TOLVARIN_ENGINE_POSITIONBOOK_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "api/zeq.h"
#include "engine/position.h"
#include "engine/positionSet.h"
#include "engine/positionSetSlots.h"
#include "params/seriesId.h"

namespace Tolvarin::Calc {

// The position mappings of the loaded risk parameter files: the split positions of a series.
using PositionMappings = std::map<Params::SeriesId, std::vector<Params::SeriesMapping>>;

// What reading a position file takes from the loaded risk parameter files and the running
// operation.
struct PositionFileReading {
    const PositionMappings& mappings;
    // Business date of the header read last; empty while none was read.
    const std::string& businessDate;
    bool lazyLoad;
    ZEQ_ProgressFunction progress;
    // The progress step the running operation awaits.
    uint32_t& nextProgress;
};

// The engine's position sets: every set opened, in the slot of its id, and the internal set that
// position files fill. It opens, fills and closes them; the guarded entry operations around these
// steps are the engine's.
class PositionBook {
public:
    // Every set opened makes its results documents through createDocument.
    explicit PositionBook(Positions::PositionSet::DocumentFactory createDocument);
    PositionBook(const PositionBook&) = delete;
    PositionBook& operator=(const PositionBook&) = delete;

    // A set id as its messages and notes write it: a signed 32-bit decimal, so the first id reads -1.
    static std::string IdText(uint32_t setId);

    // The id the next set opened gets.
    uint32_t NextId() const { return m_positionSets.NextId(); }
    // The slot of a set id; error 28 for an id that no set ever had, 29 for a closed set.
    size_t SlotOf(uint32_t setId) const;
    // The open set of an id (errors 28 and 29).
    Positions::PositionSet& Find(uint32_t setId) const;
    // The open set of an id, or null for an id that no set has or whose set is closed.
    const Positions::PositionSet* OpenSet(uint32_t setId) const;
    // Opens a set under the next id and returns the id; errors pass to the caller, and then no slot
    // is taken.
    uint32_t Create(Positions::SetCallbacks callbacks, bool quietMissing, bool mapPositions);
    // Closes and frees a set (errors 28 and 29); closing the internal set leaves none.
    void Close(uint32_t setId);
    // Adds one position, its texts trimmed, to a set under the empty output key; a series with
    // position mappings gives its split positions instead when the set maps positions.
    void Add(uint32_t setId, const std::string& accountCode, const std::string& exchangeCode,
             const std::string& contractCode, const std::string& contractType, const std::string& expiryDate,
             int32_t strikePrice, double netOpenLots, const std::string& regime, const std::string& customerType,
             const PositionMappings& mappings);

    // The internal set that position files fill, or null while there is none.
    Positions::PositionSet* OwnSet() const { return m_ownSet; }
    // Id of the internal set; 0 while there is none.
    uint32_t OwnSetId() const { return m_ownSetId; }
    // Reads a position file, delimited when its path holds ".csv" (any case), else fixed-width, into
    // the internal set's staged positions; the first file opens the set with quietMissing and
    // mapPositions. A file not read to its end leaves nothing staged.
    void ReadFile(const std::string& path, bool quietMissing, bool mapPositions, const PositionFileReading& reading);
    // Empties, closes and frees the internal set, when there is one.
    void UnloadOwn();

private:
    // Reads one position file of one encoding; defined with ReadFile.
    template <typename FieldT>
    class FileReader;

    Positions::PositionSet::DocumentFactory m_createDocument;
    // The field places of the position record layouts of the position file being read.
    std::vector<Positions::Position::FieldPlaces> m_positionFieldPlaces;
    // Id of the internal position set that position files fill; 0 while there is none.
    uint32_t m_ownSetId = 0;
    // The internal position set (in its slot of m_positionSets), or null.
    Positions::PositionSet* m_ownSet = nullptr;
    // Every set opened, in the slot of its id; sets left open are freed silently at unload.
    Positions::PositionSetSlots m_positionSets;
};

} // namespace Tolvarin::Calc

#endif
