#ifndef TOLVARIN_ENGINE_MARGINRUN_H
#define TOLVARIN_ENGINE_MARGINRUN_H

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "api/zeq.h"
#include "engine/loadedParameters.h"
#include "engine/position.h"
#include "engine/positionSet.h"
#include "engine/resultFiles.h"
#include "model/exchange.h"
#include "model/intercontractSpread.h"
#include "model/marginGroup.h"
#include "params/index.h"

namespace Tolvarin::Params {
class RiskArrayTable;
}

namespace Tolvarin::Calc {

// How far into an object placement asks for its memory ahead of its use (modelTemplates.h).
enum class PrefetchDepth;

// One margin calculation: the initial margin of every account of one position set, group by group
// (output key, then account), on the loaded parameters, which it only reads. It holds the account
// model (the margin groups with what placement builds into them), the run's working copy of the
// intercontract spreads, the result files, the progress of the run, the series look-ups and the
// run options. The caches that outlive a run (risk array tables, kept model objects) are lent to it.
class MarginRun {
    // What the risk-array scans of the loaded files found (riskArrayScans.h).
    class RiskArrayScans;
    // The model objects built from the records of the loaded files, copied by later accounts
    // (modelTemplates.h).
    class ModelTemplates;
    // The objects of earlier accounts' models, reused by later accounts (modelTemplates.h).
    class ModelSpares;
    // The look-ups of the series that the run's positions name (seriesLookups.h).
    struct SeriesLookup;
    class SeriesLookups;

public:
    // The options a host gives each margin run.
    struct Options {
        // A position whose strike has no risk array takes the nearest strike's.
        bool allowNearestStrike = false;
        // The weighted futures price risk is capped at the scanning risk.
        bool capWfpr = false;
    };

    // What margin runs keep from one run to the next while the loaded files stay as they are:
    // the risk array tables of the expiries touched and the model objects kept as templates,
    // each made at its first use. Clear forgets both when the loaded files change.
    class Caches {
    public:
        Caches();
        ~Caches();
        Caches(const Caches&) = delete;
        Caches& operator=(const Caches&) = delete;

        void Clear();

    private:
        friend class MarginRun;
        std::shared_ptr<RiskArrayScans> m_riskArrayScans;
        std::shared_ptr<ModelTemplates> m_modelTemplates;
    };

    // A run on the loaded parameters and the set, with the caches lent to it and the progress
    // function as the engine holds it (a function registered during the run takes effect at
    // once). The account model starts as a copy of the loaded margin groups.
    MarginRun(const LoadedParameters& loaded, Caches& caches, const ZEQ_ProgressFunction& progress,
              Positions::PositionSet& set, Options options);
    ~MarginRun();
    MarginRun(const MarginRun&) = delete;
    MarginRun& operator=(const MarginRun&) = delete;

    // The whole run: result files under outputBase (none when it is empty), with a non-zero xml
    // also the XML result files, and the position dump at dumpPath (none when empty); every
    // account of the set calculated, written and delivered in turn. Errors end the run; the
    // caller closes the result files then (CloseOutputFiles).
    void Calculate(const std::string& outputBase, uint32_t xml, const std::string& dumpPath);

    // What the loaded files hold, as the run reads it.
    const LoadedParameters& Loaded() const { return m_loaded; }

    // Places the positions of one (output key, account) group of the set into the risk model:
    // first empties every margin group, then builds from the loaded files' records whatever a
    // position needs (exchange, combined contract, contract, expiry, series with its risk array)
    // and adds the position's lots to its series. A position that cannot be placed is reported
    // with message 4 and left out. Counts each position in placed and reports progress against
    // total. Errors of the loaders and of the progress function end the margin run.
    void PlacePositions(Positions::PositionSet& set, const std::vector<Positions::Position>& positions,
                        uint64_t& placed, uint64_t total);

    // Forms the intercontract spreads of the account just calculated, contract group by contract
    // group (text order) and each group's spreads in ascending priority, and adds their credits to
    // the legs' intercontract tiers and combined contracts. The spreads' figures go to the run's
    // working copy of the spreads. Error 27 for a method 2 spread whose priority is above 999.
    void ApplyIntercontractSpreads();

    // The account model: the margin groups by code, with the exchanges placement put in them.
    std::map<std::string, MarginGroup>& MarginGroups() { return m_marginGroups; }
    const std::map<std::string, MarginGroup>& MarginGroups() const { return m_marginGroups; }
    // The intercontract spreads with the figures of the account calculated last: the loaded
    // spreads, copied when the first account applies them.
    const IntercontractSpreadMap& IntercontractSpreads();

    // Lookups over the margin groups of the account being calculated, in margin group code order.
    // The Find forms raise error 10 for what no margin group holds.
    Exchange& FindExchange(const std::string& exchangeCode);
    bool HasExchange(const std::string& exchangeCode) const;
    CombinedContract& FindCombinedContract(const std::string& exchangeCode, const std::string& combinedCode);
    bool HasCombinedContract(const std::string& exchangeCode, const std::string& combinedCode) const;

    // The CSV and XML result streams of an output key (error 10 when there is none).
    std::ostream& GetCsvStream(const std::string& outputKey);
    std::ofstream& GetXmlStream(const std::string& outputKey);

    // Closes every result file of the run: the XML files end with the closing tag of their root.
    void CloseOutputFiles() noexcept;

private:
    // One progress point of the run: done items out of total.
    void ReportProgress(uint64_t done, uint64_t total);

    // The per-account calculation: places the group's positions, runs the seven steps on every
    // combined contract and applies the intercontract spreads.
    void CalculateAccount(Positions::PositionSet& set, const std::vector<Positions::Position>& positions,
                          uint64_t& placed, uint64_t total);
    // The margins of every combined contract of the account that is not synthetic, summed into
    // the exchanges, margin groups and the account total; error 31 naming the account and the
    // combined contract when a figure or a sum is not a finite number.
    void ApplyMarginFormulas(const std::string& account, const std::string& regime, const std::string& customerType,
                             Results& accountTotal);

    // ---- Placement and on-demand model building ----

    // Places one position into the model with the look-up of its contract and expiry, or reports
    // why it cannot be placed.
    void PlacePosition(const Positions::PositionSet& set, const Positions::Position& position, SeriesLookup& lookup);
    // Asks for the memory of the kept objects and spares that placing a position of the look-up,
    // ahead positions from now, would copy, at the depth asked (modelTemplates.h).
    void PrefetchKept(const SeriesLookup& lookup, size_t ahead, PrefetchDepth depth) const;
    // Fills the look-ups of the contract and expiry of a position.
    void LookUpSeries(const Positions::Position& position, SeriesLookup& lookup);

    // The loaders of the model objects, one template over the file classes of the two encodings;
    // each reads its records from the file that holds them.

    // Builds the combined contract of an entry from its records "30" to "37" and adds it to the
    // exchange under the code; file holds its record "30".
    template <typename FileT>
    void LoadCombinedContract(Exchange& exchange, const std::string& code, const Params::ContractEntry& entry,
                              FileT& file);
    // Builds a contract from the record "40" at the line and adds it under the key.
    template <typename FileT>
    void LoadContract(CombinedContract& combinedContract, const CombinedContract::ContractKey& key, uint32_t line,
                      FileT& file);
    // Builds an expiry from the record "50" at the line and stores it under the date unless present.
    template <typename FileT>
    void LoadExpiry(Contract& contract, const std::string& expiryDate, uint32_t line, FileT& file);
    // Finds the risk array of the wanted series among the records "60" after the expiry's record
    // "50" (the nearest strike when allowed, with notes 23 and 24) and adds the series under the
    // wanted key; true when the expiry now holds it. The expiry's risk array table is kept in
    // table, and taken from there when it is not null.
    template <typename FileT>
    bool FindRiskArray(const Positions::Position& position, bool allowNearestStrike, Expiry& expiry,
                       const Params::RecordRef& expiryRef, const SeriesKey& key, Params::RiskArrayTable*& table,
                       FileT& file);
    // Builds a series from the record "60" at the line, read once into the expiry's risk array
    // table, and stores it under the key unless present.
    template <typename FileT>
    void LoadRiskArray(Expiry& expiry, const SeriesKey& key, Params::RiskArrayTable& table, uint32_t line,
                       FileT& file);

    // ---- Result files ----

    // Opens the CSV result file (and with xml the XML result file) of an output key, once per key
    // and run; error 15 for a file that cannot be created.
    void OpenOutputFiles(const std::string& outputBase, const std::string& outputKey, uint32_t xml);
    // Writes the account's elements through the current XML target and, for a set without detail
    // callback, its CSV rows.
    void WriteAccountResults(const Positions::GroupKey& key, const std::string& regime,
                             const std::string& customerType, Results accountTotal, bool hasExpiryGroups,
                             uint32_t xml, bool hasDetailCallback);
    // One results callback call per currency of every combined contract of the account that is not
    // synthetic; error 22 when the callback asks to stop.
    void DeliverResults(const Positions::PositionSet& set, const Positions::GroupKey& key);

    // ---- Intercontract spreads ----

    // The run's working copy of the intercontract spreads, made at its first use.
    IntercontractSpreadMap& WorkingSpreads();
    // The intercontract tier of a leg with its combined contract, when some margin group holds the
    // leg's combined contract and that has the leg's tier; null otherwise.
    IntercontractTier* PresentTier(const IntercontractSpreadLeg& leg, CombinedContract** combinedContract);
    CombinedContract* LookupCombinedContract(const std::string& exchangeCode, const std::string& combinedCode);
    // Number of delta (vega) spreads formed on one side, consuming the tiers' deltas (vega).
    double FormDeltaSpreads(std::vector<IntercontractSpreadLeg>& legs, const std::string& side);
    double FormVegaSpreads(std::vector<IntercontractSpreadLeg>& legs, const std::string& side);
    void ApplyMethod2Spread(IntercontractSpread& spread, std::vector<IntercontractSpreadLeg>& legs, double spreads);
    // The code of the synthetic combined contract of a method 2 spread, built when missing; empty
    // when none can be built.
    std::string BuildMethod2CombinedContract(const IntercontractSpread& spread,
                                             const std::vector<IntercontractSpreadLeg>& legs);
    void ApplyMethod10Spread(IntercontractSpread& spread, std::vector<IntercontractSpreadLeg>& legs, double spreads,
                             double vegaSpreads);
    void ApplyMethod11Spread(IntercontractSpread& spread, std::vector<IntercontractSpreadLeg>& legs, double spreads);
    // Shares the credit that a synthetic combined contract received out again over the legs of
    // its method 2 spread.
    void ApportionSyntheticCredit(const CombinedContract& synthetic);
    // A credit rounded to the decimals of the combined contract's margin currency.
    double RoundToCurrency(double amount, const CombinedContract& combinedContract) const;

    // ---- State ----

    const LoadedParameters& m_loaded;
    Positions::PositionSet& m_set;
    const bool m_allowNearestStrike;
    const bool m_capWfpr;
    // The engine's progress function, and the progress step the run awaits.
    const ZEQ_ProgressFunction& m_progressCallback;
    uint32_t m_nextProgress;
    // The caches lent by the engine, each made at its first use.
    std::shared_ptr<RiskArrayScans>& m_riskArrayScans;
    std::shared_ptr<ModelTemplates>& m_modelTemplates;
    std::unique_ptr<SeriesLookups> m_seriesLookups;
    // The look-ups of the positions of the account being placed, in position order.
    std::vector<SeriesLookup*> m_accountLookups;
    std::unique_ptr<ModelSpares> m_modelSpares;
    std::map<std::string, MarginGroup> m_marginGroups;
    std::unique_ptr<IntercontractSpreadMap> m_intercontractSpreads;
    ResultFiles m_resultFiles;
};

} // namespace Tolvarin::Calc

#endif
