#ifndef TOLVARIN_GENERATOR_GENERATOR_H
#define TOLVARIN_GENERATOR_GENERATOR_H

#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/outputFile.h"
#include "common/xmlOutput.h"
#include "common/record.h"
#include "common/field.h"
#include "generator/generatorRecordData.h"
#include "generator/nolvRows.h"
#include "generator/paramOverride.h"
#include "generator/seriesSettings.h"
#include "model/combinedContract.h"
#include "params/seriesId.h"
#include "pricing/rateSource.h"

namespace Tolvarin::FileHandling {
template <typename RecordT>
class RecordTContainer;
}

namespace Tolvarin::Params {
class NolvDatafile;
}

namespace Tolvarin::Common {
class Calendar;
class Message;
}

namespace Tolvarin::Calc {

class SeriesGenerator;
class SeriesPool;
class SettlementRowBlock;
class SettlementRowPipeline;

// The risk array generator behind ZEQ_GenerateRiskArrayFile: turns a settings string and its input
// files into a delimited risk parameter file. It reads the inputs in a fixed order, builds combined
// contracts, contracts, expiries and series, values every series under every scenario and writes
// the records as it goes, with the optional settlement price file and option dump. It also serves
// its interest rate curves and dividends to the trinomial price models.
//
// Each generation starts from an empty model and empty tables, so that a second generation in the
// same process writes the same file as a first one would.
class Generator : public RateSource {
public:
    using Row = FileHandling::Record<FileHandling::DelimitedField>;
    using RowContainer = FileHandling::RecordTContainer<Row>;
    using ContractKey = CombinedContract::ContractKey;
    // (exchange, (physical commodity, contract type)).
    using DividendKey = std::pair<std::string, std::pair<std::string, std::string>>;
    using Points = RateSource::Points;

    Generator();
    ~Generator() override;
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;

    // Stores the settings string in the settings map and runs the whole generation; 0, 1 (success
    // while warnings are counted) or the id of the error that stopped it.
    uint32_t GenerateRiskArrayFile(const std::string& settings);

    // The rate for an option's valuations: the latched "defaultInterestRate" setting, else the
    // average of the currency's step curve from the business date to the date (YYYYMMDD), else
    // 0.04. Error 411 when curves are in use and the currency has none.
    double GetInterestRate(const std::string& currency, const std::string& date);

    // RateSource: the tables of the running (or last) generation.
    const Points* InterestRateCurve(const std::string& currency) const override;
    const Points* Dividends(bool spoValuation, const std::string& exchange, const std::string& commodity,
                            const std::string& contractType) const override;

    // The field places of the contracts and settlements rows of one layout, found once for it;
    // not complete when the layout lacks a field, whose rows are then read by name.
    static constexpr size_t SettlementFieldCount = 11;
    // A series in a map node of its own, to be moved into an expiry's series.
    using SeriesNode = std::map<SeriesKey, Series>::node_type;
    struct SettlementPlaces {
        const void* layout = nullptr;
        bool complete = false;
        std::array<size_t, SettlementFieldCount> at{};
    };

private:
    friend class SeriesGenerator;
    friend class SettlementRowBlock;

    // ---- The generation run (generator.cpp) ----
    void ResetForGeneration();
    void RunGeneration();
    // The business date (error 300 unless a valid YYYYMMDD date), the month after it and the
    // switches, from the settings.
    void ReadGenerationSettings();
    // The products, the contracts and settlements and the position allocation files, in that order.
    void LoadProductFiles();
    // Closes the files of a generation that ran to its end and checks them: error 16 naming a file
    // that could not be written completely, errors 17 and 26 for a risk parameter file the margin
    // engine would refuse; then gives each file its name.
    void PublishOutputs();
    // Runs on every exit: closes what is open and removes the files not published.
    void FinishGeneration() noexcept;
    void OpenOutputFile();
    void LoadMarketDataFiles(const std::string& interestRatesPath, const std::string& dividendsPath,
                             const std::string& priceModelsPath);
    void OpenOptionDump(const std::string& nolvPath, const std::string& interestRatesPath,
                        const std::string& priceModelsPath);
    void OpenSpoFile();
    int32_t NolvVersion() const;
    // The NOLV row of a row number indexed while the file was read.
    Row& NolvRow(uint32_t row);

    // ---- Reference data (referenceData.cpp) ----
    void LoadParamOverrides();
    void LoadScenarios();
    void LoadReferenceFiles();
    void WriteICSpreadsRecords();
    void WriteExchangeRecord();
    int32_t OnParamOverrideRecord(RowContainer& container);
    int32_t OnScenarioRecord(RowContainer& container);
    int32_t OnContractTypeRecord(RowContainer& container);
    int32_t OnCurrencyRecord(RowContainer& container);
    int32_t OnMarginGroupRecord(RowContainer& container);
    int32_t OnCustMarginRatioRecord(RowContainer& container);
    int32_t OnClearingHouseMarginRatioRecord(RowContainer& container);

    // ---- NOLV rows and market data (marketData.cpp) ----
    int32_t OnNolvParameterRecord(RowContainer& container);
    int32_t OnInterestRateRecord(RowContainer& container);
    int32_t OnDividendRecord(RowContainer& container);
    int32_t OnPriceModelRecord(RowContainer& container);

    // ---- Products (products.cpp) ----
    int32_t OnProductRecord(RowContainer& container);
    CombinedContract BuildCombinedContract(const std::string& code, Row& log);
    void SetChargeRepresentation(CombinedContract& combinedContract, const std::string& text);

    // ---- Contracts and settlements (settlementRows.cpp) ----
    // Reads the file's rows into the expiries and series of the contracts, in file order.
    void ReadContractsAndSettlements(const std::string& path);
    int32_t OnContractAndSettlementRecord(RowContainer& container);
    void FindSettlementPlaces(const Row& row);
    // Files the series of a row, read through fields.Text and fields.Number (and taken from
    // fields.TakeSeries when it was made already).
    template <typename Fields>
    void AddSettlementRow(const Fields& fields);
    // The steps of a row, each remembering what it found in m_lastSettlement for the rows after it:
    // the generic type of the row's contract type (error 403 for an unknown type); its contract,
    // or null once warning 402 was logged for an unknown one; its expiry, added when new.
    const std::string& SelectRowType(std::string_view contractType);
    Contract* SelectRowContract(std::string_view contractCode, const std::string& genericType);
    template <typename Fields>
    Expiry& SelectRowExpiry(Contract& contract, const Fields& fields);
    // The series of a row of the contract.
    template <typename Fields>
    static Series MakeSeries(const Contract& contract, const std::string& contractType, const Fields& fields);
    // The same on a thread splitting rows, in a node made in scratch; empty when the row is not
    // filed or its figures do not fit, for the calling thread to find out in turn.
    template <typename Fields>
    SeriesNode MakeSeriesNode(const Fields& fields, std::map<SeriesKey, Series>& scratch) const;

    // ---- Position allocation (positionAllocation.cpp) ----
    int32_t OnPositionAllocationRecord(RowContainer& container);
    void AddPositionMapping(const Params::SeriesId& key, const Params::SeriesMapping& mapping);
    void DenormalisePositionAllocations();
    void WritePositionMappings();
    // The contract of (code, lookup type of a contract type: "O" for "C" and "P"), or null.
    Contract* FindContractOfType(const std::string& contractCode, const std::string& contractType) const;

    // ---- Combined contract walk (combinedContractWalk.cpp) ----
    void GenerateCombinedContracts(bool preprocess);
    void WalkCombinedContracts(bool preprocess);
    void WriteCombinedContract(CombinedContract& combinedContract, bool preprocess);
    void ConvertPercentageScanRange(CombinedContract& combinedContract, Contract& contract);
    uint64_t LiveIndex(const Contract& reference) const;
    bool IsLive(const Expiry& expiry) const;
    void BuildMonthTiers(CombinedContract& combinedContract, const Contract& reference, uint64_t liveIndex);
    std::string ResolveRelativeTierDate(const std::string& text, const Contract& reference, uint64_t liveIndex,
                                        const std::string& notAfter);
    void SetScalingFactors(CombinedContract& combinedContract, const Contract& reference, uint64_t liveIndex);
    void SetExpiryScaling(Expiry& expiry, const std::string& contractCode, uint64_t& ordinal,
                          const std::vector<std::pair<std::pair<uint64_t, uint64_t>, double>>& tiers) const;
    uint64_t LiveExpiryOrdinal(uint64_t date, const Contract& contract) const;
    double FirstLiveSettlement(const Contract& contract) const;

    // ---- Records 32 to 37 (combinedContractRecords.cpp) ----
    void WriteTierSpreadRecords(const CombinedContract& combinedContract, const Contract& reference);
    void WritePromptDateRecords(const CombinedContract& combinedContract, const Contract& reference);
    void WriteICTierRecords(const CombinedContract& combinedContract);
    void WriteStrategyRecords(const CombinedContract& combinedContract, const Contract& reference,
                              uint64_t liveIndex);
    void WriteRatioRecords(const CombinedContract& combinedContract);
    void AddCalendarStrategy(const std::vector<int32_t>& pattern, const Contract& reference, uint32_t months,
                             const std::string& firstExpiry, double chargeRate, uint64_t& priority);
    void AddPositionalStrategy(const std::vector<int32_t>& pattern, const Contract& reference, uint32_t months,
                               uint64_t firstPosition, double chargeRate, uint64_t& priority);

    // ---- Series loss values (seriesGenerator.cpp) ----
    // What the option series of an expiry share: the underlying futures series and the figures of
    // the expiry.
    struct OptionUnderlying {
        const Contract* contract = nullptr;
        Expiry* expiry = nullptr;
        const Series* series = nullptr;
        int32_t daysToExpiry = 0;
        uint32_t daysInYear = 0;
        double interestRate = 0.0;
    };
    void GenerateExpiryRiskArrays(Expiry& expiry, Contract& contract, CombinedContract& combinedContract,
                                  bool preprocess);
    // The record of a futures expiry (not in preprocessing) and its series' losses and records.
    void GenerateFuturesExpiry(Expiry& expiry, Contract& contract, CombinedContract& combinedContract,
                               bool preprocess);
    // The underlying futures contract, expiry and series of an option expiry into underlying; when
    // one is missing, the error that reports it (405, 406 or 407) and, for a missing expiry, the
    // note logged before it.
    static std::unique_ptr<Common::Message> FindUnderlying(const Expiry& expiry, const Contract& contract,
                                                           CombinedContract& combinedContract,
                                                           OptionUnderlying& underlying, std::string& note);
    // The days to expiry by the "dayBasis" setting, the "daysInYear" setting (error 10 for 0) and
    // the interest rate of an option expiry into underlying.
    void SetExpiryFigures(const Expiry& expiry, const Contract& contract, OptionUnderlying& underlying);

    // ---- Series valued on the generation's threads (seriesTasks.cpp) ----
    // The threads that value the series: the optional setting "threads", or the cores available
    // when it is absent, empty or 0.
    static uint32_t SeriesThreads();
    // The pool of a pass; null for one thread, where every series is valued as it comes.
    std::unique_ptr<SeriesPool> MakeSeriesPool();
    // Runs the action at once when no series is waiting to be finished, else hands it on to run on
    // this thread in its turn (what a pass writes or logs between series).
    void InOrder(std::function<void()> action);
    // WriteCombinedContract while series before it are still to be finished: computed at once,
    // written and logged in its turn.
    void WriteCombinedContractInTurn(CombinedContract& combinedContract, bool preprocess);
    // Hands the option series of an expiry on to the pool in batches: planned here, valued on a
    // thread, finished in turn; a series selected for the option dump is valued here in its turn.
    void SubmitOptionSeries(CombinedContract& combinedContract, Contract& contract, Expiry& expiry, bool preprocess,
                            const OptionUnderlying& underlying);

    // ---- Members ----
    // The settings "imu", "padt" and "ts", read at the start of the generation in that order.
    struct GenerationSwitches {
        // "imu": an option expiry whose underlying futures series is missing is noted and passed
        // over instead of stopping the generation with error 405, 406 or 407.
        bool imu = false;
        // "padt": the most passes of the position allocation denormalisation; 0 skips it.
        uint64_t padt = 0;
        // "ts": the steps of the trinomial trees. Only read here, so that a generation without the
        // setting fails before it reads its inputs; the models read it at every valuation.
        uint64_t ts = 0;
    };

    std::map<std::string, CombinedContract> m_combinedContracts;
    // The rows of m_nolvFile by kind, read again by row number while the generation runs.
    NolvRows m_nolvRows;
    // Into the combined contracts of m_combinedContracts (map nodes never move).
    std::map<ContractKey, Contract*> m_contracts;
    std::unique_ptr<Params::NolvDatafile> m_nolvFile;
    std::ofstream m_outputStream;
    std::ofstream m_spoStream;
    // The generation's files exist under their names only once it has succeeded.
    Common::StagedOutput m_outputFile;
    Common::StagedOutput m_spoFile;
    Common::StagedOutput m_optionDumpFile;
    std::string m_lastActualExpiryDate;
    std::string m_monthAfterBusinessDate;
    std::unique_ptr<Common::Calendar> m_calendar;
    std::map<std::string, Points> m_interestRateCurves;
    std::map<DividendKey, Points> m_scenarioDividends;
    std::map<DividendKey, Points> m_spoDividends;
    std::vector<CustMarginRatiosRecordData> m_custMarginRatios;
    std::map<std::string, ClearingHouseMarginRatiosRecordData> m_chMarginRatios;
    ParamOverride m_paramOverride;
    std::string m_businessDate;
    std::string m_exchangeCode;
    std::string m_exchangeShortName;
    std::map<Params::SeriesId, std::vector<Params::SeriesMapping>> m_positionMappings;
    GenerationSwitches m_switches;
    std::map<std::string, ContractTypeRecordData> m_contractTypes;
    std::map<std::string, CurrencyRecordData> m_currencies;
    std::vector<std::pair<std::string, std::string>> m_marginGroups;

    // The interest rate choice of the generation: the first non-empty "defaultInterestRate" read,
    // or the switch to the curves, decides every later lookup of the generation.
    std::string m_defaultRateText;
    bool m_useRateCurves = false;
    double m_lastRate = 0.04;
    // Contract keys of the contracts and settlements file already reported as unknown.
    std::set<std::string> m_reportedContractKeys;
    SettlementPlaces m_settlementPlaces;
    // The blocks of rows split on threads while the file is read with several threads; else null.
    SettlementRowPipeline* m_settlementRows = nullptr;
    // What the contracts and settlements row read last found, which the rows after it mostly share:
    // its contract type, its contract (with the code and generic type that found it) and its expiry.
    struct LastSettlement {
        // The contract type and the one before it (calls and puts alternate): types[current] and
        // the other one.
        std::array<std::string, 2> types;
        std::array<const ContractTypeRecordData*, 2> typeData{};
        size_t current = 0;
        std::string contractCode;
        std::string genericType;
        Contract* contract = nullptr;
        std::string expiryDate;
        Expiry* expiry = nullptr;
    };
    LastSettlement m_lastSettlement;
    // The option dump "od.xml", the XML target while it is written and its open "OptionsDump"
    // element.
    std::ofstream m_optionDumpStream;
    std::optional<Common::XmlTargetScope> m_optionDumpTarget;
    std::unique_ptr<Common::XmlElement> m_optionDumpElement;
    // The pool of the running pass (null with one thread) and the count of its series whose
    // finishing may still add position mappings.
    SeriesPool* m_seriesPool = nullptr;
    uint64_t m_pendingMappingCopies = 0;
    // The settings every series reads.
    SeriesSettings m_seriesSettings;
};

} // namespace Tolvarin::Calc

#endif
