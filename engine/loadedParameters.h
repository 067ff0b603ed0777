#ifndef TOLVARIN_ENGINE_LOADEDPARAMETERS_H
#define TOLVARIN_ENGINE_LOADEDPARAMETERS_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/parameterFile.h"
#include "engine/referenceTables.h"
#include "model/exchange.h"
#include "model/intercontractSpread.h"
#include "model/marginGroup.h"
#include "params/index.h"
#include "params/seriesId.h"

namespace Tolvarin::Calc {

// What the loaded risk parameter files hold: the files themselves, their record index, the
// reference tables (contract types, currencies, exchange rates), the margin group and exchange
// templates, the intercontract spreads and the position mappings. Loading writes it; a margin run
// only reads it, through the const forms.
class LoadedParameters {
public:
    using ParameterFiles = std::map<std::string, ParameterFile>;
    using PositionMappingTable = std::map<Params::SeriesId, std::vector<Params::SeriesMapping>>;

    LoadedParameters();
    ~LoadedParameters();
    LoadedParameters(const LoadedParameters&) = delete;
    LoadedParameters& operator=(const LoadedParameters&) = delete;

    // Empties what an unload empties once the files are gone: the index, the reference tables,
    // the margin group and exchange templates, the intercontract spreads, the position mappings and the business
    // date. The number of scenarios and the load flag stay.
    void Clear();

    // Every loaded risk parameter file by its file name, which is also its display name and the
    // file of every record reference taken from it.
    ParameterFiles& Files() { return m_parameterFiles; }
    const ParameterFiles& Files() const { return m_parameterFiles; }
    Params::Index& RecordIndex() { return m_index; }
    const Params::Index& RecordIndex() const { return m_index; }
    // The display name of the file being read, as the index's record references hold it.
    Params::RecordFileName& ReadingFileName() { return m_recordFileName; }
    // The loaded file of a display name, or null.
    const ParameterFile* FindFile(const std::string& displayName) const;
    ReferenceTables& Reference() { return m_referenceTables; }
    const ReferenceTables& Reference() const { return m_referenceTables; }
    // Margin group templates (records "16"), copied into every margin run as its account model.
    std::map<std::string, MarginGroup>& MarginGroups() { return m_marginGroups; }
    const std::map<std::string, MarginGroup>& MarginGroups() const { return m_marginGroups; }
    // Exchange templates, copied into a margin group when a position needs one.
    std::map<std::string, Exchange>& Exchanges() { return m_exchanges; }
    const std::map<std::string, Exchange>& Exchanges() const { return m_exchanges; }
    PositionMappingTable& PositionMappings() { return m_positionMappings; }
    const PositionMappingTable& PositionMappings() const { return m_positionMappings; }
    IntercontractSpreadMap& IntercontractSpreads() { return m_intercontractSpreads; }
    const IntercontractSpreadMap& IntercontractSpreads() const { return m_intercontractSpreads; }
    // Business date of the header read last.
    std::string& BusinessDate() { return m_businessDate; }
    const std::string& BusinessDate() const { return m_businessDate; }
    // NumberOfScenarios of the header read last; kept by an unload.
    uint32_t NumberOfScenarios() const { return m_numberOfScenarios; }
    void SetNumberOfScenarios(uint32_t count) { m_numberOfScenarios = count; }
    // Whether the files are loaded on demand (records read again from disk when needed); position
    // files read with it too.
    bool LazyLoad() const { return m_lazyLoad; }
    void SetLazyLoad(bool lazyLoad) { m_lazyLoad = lazyLoad; }

private:
    bool m_lazyLoad = true;
    ParameterFiles m_parameterFiles;
    std::string m_businessDate;
    uint32_t m_numberOfScenarios = 0;
    Params::Index m_index;
    Params::RecordFileName m_recordFileName;
    ReferenceTables m_referenceTables;
    std::map<std::string, MarginGroup> m_marginGroups;
    std::map<std::string, Exchange> m_exchanges;
    PositionMappingTable m_positionMappings;
    IntercontractSpreadMap m_intercontractSpreads;
};

} // namespace Tolvarin::Calc

#endif
