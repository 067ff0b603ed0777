#ifndef TOLVARIN_ENGINE_PARAMETERLOADER_H
#define TOLVARIN_ENGINE_PARAMETERLOADER_H

#include <cstdint>
#include <memory>
#include <string>

#include "api/zeq.h"
#include "engine/loadedParameters.h"
#include "engine/parameterFile.h"
#include "model/intercontractSpread.h"

namespace Tolvarin::FileHandling {
template <typename FieldT>
class Record;
template <typename RecordT>
class RecordTContainer;
} // namespace Tolvarin::FileHandling

namespace Tolvarin::Calc {

// Reads risk parameter files into the loaded parameters, which it alone writes while a file is
// read: the record callback of the file, its dispatch by record code and the loaders of the
// records that loading keeps (header, reference tables, scenarios, margin groups, exchanges,
// intercontract spreads, position mappings and the index of what margin runs read later). Each is
// one template over the two field kinds, instantiated for the delimited and the fixed-width
// encoding.
class ParameterLoader {
public:
    // A loader writing loaded, reporting progress through the progress function as its owner holds
    // it, with nextProgress the step the running load awaits.
    ParameterLoader(LoadedParameters& loaded, const ZEQ_ProgressFunction& progress, uint32_t& nextProgress);
    ~ParameterLoader();
    ParameterLoader(const ParameterLoader&) = delete;
    ParameterLoader& operator=(const ParameterLoader&) = delete;

    // Reads the file of a display name at the path, delimited or fixed-width, through the record
    // callback and returns it. The caller files it with the loaded files.
    ParameterFile ReadFile(const std::string& name, const std::string& path, bool delimited);

    // What the loaded files hold so far.
    const LoadedParameters& Loaded() const { return m_loaded; }

private:
    template <typename FieldT>
    using RecordContainer = FileHandling::RecordTContainer<FileHandling::Record<FieldT>>;

    // The look-ups of the fields that loading reads, per encoding and record code
    // (parameterFieldLookups.h).
    class ParameterFieldLookups;

    // One progress point of the running load: done lines out of total.
    void ReportProgress(uint64_t done, uint64_t total);

    // Constructs the file object of one encoding (VCSVDatafile or V5Datafile), which reads the
    // whole file through OnRiskParameterRecord.
    template <typename FileT, typename FieldT>
    ParameterFile ReadParameterFile(const std::string& name, const std::string& path, const char* allocationText);

    // The record callback of a risk parameter file: reports progress, parses the record when the
    // file is loaded in full, dispatches it by its record code and returns the format version under
    // which the next lines are read (negative to drop a position mapping record once kept).
    template <typename FieldT>
    int32_t OnRiskParameterRecord(RecordContainer<FieldT>& record);
    // What every record gets before its dispatch: a progress report when a progress function is
    // set, and its parse when the file is loaded in full.
    template <typename FieldT>
    void PrepareParameterRecord(RecordContainer<FieldT>& record);
    // The dispatch of a record whose code loading reads (every record but the risk arrays, which
    // make most of a file and stay with it); the result as OnRiskParameterRecord's.
    template <typename FieldT>
    int32_t LoadParameterRecord(RecordContainer<FieldT>& record, int32_t code);

    template <typename FieldT>
    int32_t LoadHeaderRecord(RecordContainer<FieldT>& record);
    template <typename FieldT>
    void LoadContractTypeRecord(RecordContainer<FieldT>& record);
    template <typename FieldT>
    void LoadCurrencyRecord(RecordContainer<FieldT>& record);
    template <typename FieldT>
    void LoadCurrencyConversionRecord(RecordContainer<FieldT>& record);
    template <typename FieldT>
    void LoadScenarioRecord(RecordContainer<FieldT>& record);
    template <typename FieldT>
    void LoadMarginGroupRecord(RecordContainer<FieldT>& record);

    // Record "20": the exchange template, then the intercontract spread records waiting for it;
    // the exchange then becomes the index's current exchange.
    template <typename FieldT>
    void LoadExchangeRecord(RecordContainer<FieldT>& record);
    // Record "21": one more position mapping of the index's current exchange.
    template <typename FieldT>
    void LoadPositionMappingRecord(RecordContainer<FieldT>& record);
    // Files every pending record "14" for the exchange, reading each from the file it names (the
    // file being read, or one loaded before).
    template <typename FieldT>
    void LoadPendingICSpreads(RecordContainer<FieldT>& exchangeRecord, const std::string& exchangeCode);
    // Reads and files one record "14".
    template <typename FieldT>
    void LoadICSpreadsRecord(RecordContainer<FieldT>& spreadRecord, const std::string& exchangeCode);

    LoadedParameters& m_loaded;
    const ZEQ_ProgressFunction& m_progressCallback;
    uint32_t& m_nextProgress;
    // Made with the loader; kept over unloads (each look-up finds its fields again for the records
    // of a new file).
    std::unique_ptr<ParameterFieldLookups> m_fieldLookups;
};

} // namespace Tolvarin::Calc

#endif
