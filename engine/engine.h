#ifndef TOLVARIN_ENGINE_ENGINE_H
#define TOLVARIN_ENGINE_ENGINE_H

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "api/zeq.h"
#include "engine/position.h"
#include "engine/loadedParameters.h"
#include "engine/marginRun.h"
#include "engine/parameterLoader.h"
#include "engine/positionBook.h"
#include "engine/referenceTables.h"
#include "model/exchange.h"
#include "model/intercontractSpread.h"
#include "model/marginGroup.h"
#include "params/index.h"
#include "params/seriesId.h"

namespace Tolvarin::FileHandling {
class DatafileBase;
} // namespace Tolvarin::FileHandling

namespace Tolvarin::Calc {

// The margin engine: the one process-wide object behind the margin exports. It owns what the
// loaded risk parameter files hold (LoadedParameters) and the position sets (PositionBook); each
// margin calculation is a MarginRun of its own, which reads the loaded parameters and borrows the
// caches that outlive it. Every entry operation runs as a guarded section and returns 0, 1 or an
// error id; nothing it raises leaves it.
class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // ---- Risk parameter files ----

    // Loads one risk parameter file, delimited when its file name holds ".csv" (any case), else
    // fixed-width; on demand (records read again from disk when needed) or in full. A failed load
    // unloads every file. 0, 1 while warnings are counted, or an error id.
    uint32_t LoadParameters(const std::string& path, bool lazyLoad);
    // Unloads every risk parameter file and empties everything built from them.
    uint32_t UnloadParameters();

    // The progress function, called as (1, percent, 100); null for none.
    void SetProgressCallback(ZEQ_ProgressFunction progress) { m_progressCallback = progress; }

    // The loaded file of a display name (the file name without its folders), or null.
    FileHandling::DatafileBase* FindParameterFile(const std::string& displayName) const;

    // ---- Position sets and position files ----

    // Reads a position file, delimited when its path holds ".csv" (any case), else fixed-width, into
    // the internal position set, which the first load opens with quietMissing and mapPositions.
    // Only a file read to its end adds its positions: with perFileKey under its output key (its
    // name up to the first dot), else under the empty key. 0, 1 while warnings are counted, or an
    // error id.
    uint32_t LoadPositions(const std::string& path, bool quietMissing, bool mapPositions, bool perFileKey);
    // The number of positions of the internal set (0 while there is none), also logged as a note.
    uint64_t LoadedPositionCount();
    // Empties and closes the internal set; the next position file opens a new one.
    uint32_t UnloadPositions();
    // Opens a host's position set with its callbacks and returns its id, or an error id. Callbacks
    // the set owns are freed when it closes, and at once when the open fails.
    uint32_t OpenPositionSet(Positions::SetCallbacks callbacks, bool quietMissing, bool mapPositions);
    // Closes and frees a set (error 28 for an id no set had, 29 for a closed set).
    uint32_t ClosePositionSet(uint32_t setId);
    // Adds one position, its texts trimmed, to a host's set under the empty output key; a series
    // with position mappings gives its split positions instead when the set maps positions.
    uint32_t AddPositionToSet(uint32_t setId, const std::string& accountCode, const std::string& exchangeCode,
                              const std::string& contractCode, const std::string& contractType,
                              const std::string& expiryDate, int32_t strikePrice, double netOpenLots,
                              const std::string& regime, const std::string& customerType);

    // The internal position set that position files fill, or null while there is none.
    const Positions::PositionSet* OwnPositionSet() const { return m_positions.OwnSet(); }
    // The open set of an id, or null for an id that no set has or whose set is closed.
    const Positions::PositionSet* OpenSet(uint32_t setId) const { return m_positions.OpenSet(setId); }

    // ---- Margin runs ----

    // The margin run of a host's set: its results go only to the set's callbacks.
    uint32_t CalculateMarginsForSet(uint32_t setId, bool allowNearestStrike, bool capWfpr);
    // The margin run of the internal set: result files under outputBase (none when it is empty), with
    // a non-zero xml also the XML result files, and the position dump at dumpPath (none when empty).
    uint32_t CalculateMarginsOfOwnSet(const std::string& outputBase, int32_t xml, bool allowNearestStrike,
                                      const std::string& dumpPath, bool capWfpr);

    // The first step of every entry operation that changes the loaded parameters, the positions
    // or the position sets: 0 when no margin run is in progress; during a run (a host callback
    // calling back into the library) the operation is refused with error 10, logged as its error
    // entry, and that id is returned for the operation to return. Read-only calls stay allowed.
    uint32_t RefuseDuringMarginRun();

    // A margin run of the set on the loaded parameters, with the engine's caches and progress
    // function, for a caller that drives the steps of a run itself. It must end before the loaded
    // files change.
    std::unique_ptr<MarginRun> NewRun(Positions::PositionSet& set, MarginRun::Options options);

    // ---- Services to the risk model ----

    // The contract types, currencies and exchange rates of the loaded files, which the risk model
    // reads.
    const ReferenceTables& Reference() const { return m_loaded.Reference(); }
    ReferenceTables& Reference() { return m_loaded.Reference(); }

    // Builds the intercontract spread of a record "14" loaded at the exchange record of exchangeCode
    // and files it under its contract group and priority; true when that place was taken and
    // nothing was stored.
    bool AddIntercontractSpread(const ICSpreadsRecordData& record, const std::string& exchangeCode);

    // ---- What the loaded files hold ----

    // What the loaded risk parameter files hold.
    const LoadedParameters& Loaded() const { return m_loaded; }
    const std::map<std::string, MarginGroup>& MarginGroups() const { return m_loaded.MarginGroups(); }
    const std::map<std::string, Exchange>& Exchanges() const { return m_loaded.Exchanges(); }
    const LoadedParameters::PositionMappingTable& PositionMappings() const { return m_loaded.PositionMappings(); }
    const IntercontractSpreadMap& IntercontractSpreads() const { return m_loaded.IntercontractSpreads(); }
    const Params::Index& RecordIndex() const { return m_loaded.RecordIndex(); }
    const std::string& BusinessDate() const { return m_loaded.BusinessDate(); }
    bool LazyLoad() const { return m_loaded.LazyLoad(); }

private:
    // Whether any risk parameter file is loaded.
    bool AnyParametersLoaded() const;
    // Forgets the risk arrays and model objects read for margin runs, when the loaded files change.
    void ForgetRiskArrays();

    // ---- The margin run ----

    // The margin run of a set (or of no set): error 20 while no risk parameter file is loaded, 21
    // while the set holds no positions. The margin run itself completes it.
    uint32_t CalculateMargins(Positions::PositionSet* set, bool allowNearestStrike, bool capWfpr, int32_t xml,
                              const std::string& outputBase, const std::string& dumpPath);

    // ---- State ----

    // What the loaded risk parameter files hold.
    LoadedParameters m_loaded;

    // Progress reports of the running operation.
    ZEQ_ProgressFunction m_progressCallback = nullptr;
    // The progress step the running operation awaits.
    uint32_t m_nextProgress = 10;

    // Reads the risk parameter files into m_loaded.
    ParameterLoader m_loader;

    // The position sets opened and the internal set that position files fill.
    PositionBook m_positions;

    // What margin runs keep from one run to the next while the loaded files stay as they are, lent
    // to each run; and the runs in progress (0 or 1).
    MarginRun::Caches m_runCaches;
    uint32_t m_marginRunDepth = 0;
};

} // namespace Tolvarin::Calc

#endif
