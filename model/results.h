#ifndef TOLVARIN_MODEL_RESULTS_H
#define TOLVARIN_MODEL_RESULTS_H

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/nodePool.h"

class ZEQ_ResultsCallbackBase;

namespace Tolvarin::Calc {

class ReferenceData;

// The initial-margin figures of one model object in one currency. Amounts are positive
// requirements (a credit is positive too); a record made without values holds twelve zeros. The
// field order is that of the CSV columns and of the results callback's figures.
struct ResultRecord {
    // 1-based scenario of the combined contract's largest loss; 0 when no scenario shows a loss.
    int64_t Scenario = 0;
    double ScanningRisk = 0.0;
    double StrategySpreadCharge = 0.0;
    double IntermonthSpreadCharge = 0.0;
    double PromptDateCharge = 0.0;
    double IntercontractCredit = 0.0;
    double ShortOptionCharge = 0.0;
    // Scanning risk plus the three charges less the credit, or the short option charge when larger.
    double BaseInitialMargin = 0.0;
    double ClearingHouseRatio = 0.0;
    double ClearingHouseMargin = 0.0;
    double CustomerRatio = 0.0;
    double InitialMargin = 0.0;
};

// Whether the scenario's figures are all finite numbers.
bool IsFinite(const ResultRecord& record);

// The result records of a combined contract (one, in its margin currency), an exchange, a margin
// group or an account total (one per margin currency below it), visited in ascending currency code.
class Results {
public:
    // The key under which the margin engine groups positions: (output key, account code).
    using GroupKey = std::pair<std::string, std::string>;

    // Stores the record of a currency; error 10 when the currency already has one, which stays.
    void Add(const std::string& currency, int64_t scenario, double scanningRisk, double strategySpreadCharge,
             double intermonthSpreadCharge, double promptDateCharge, double intercontractCredit,
             double shortOptionCharge, double baseInitialMargin, double clearingHouseRatio,
             double clearingHouseMargin, double customerRatio, double initialMargin);
    void Add(const std::string& currency, const ResultRecord& record);

    // Adds a record into the currency's total: the first record of a currency is copied whole;
    // later ones add their nine amounts, while the scenario and the two ratios stay the first's.
    void Accumulate(const std::string& currency, const ResultRecord& record);

    // Whether every figure of every record is a finite number.
    bool IsFinite() const;

    // Output (bodies in resultsOutput.cpp).

    // The header line of a CSV result file.
    static void WriteCsvHeader(std::ostream& stream);
    // Writes the CSV row of one currency's record to a stream: the account of the key, the combined
    // contract, the currency, the scenario and the figures (requirements negated), the exchange.
    static void WriteCsvRow(std::ostream& stream, const GroupKey& key, const std::string& currency,
                            const ResultRecord& record, const std::string& combinedContract,
                            const std::string& exchange);
    // One CSV row per currency to the stream (the CSV result file of the key's output key).
    void WriteCsvRows(std::ostream& stream, const GroupKey& key, const std::string& combinedContract,
                      const std::string& exchange) const;
    // One call of the results callback per currency in ascending code, with the set's id; does
    // nothing without a callback; error 22 at the first call that does not answer 0.
    void Report(uint32_t setId, ZEQ_ResultsCallbackBase* callback, const GroupKey& key,
                const std::string& combinedContract, const std::string& exchange) const;
    // One "Summary" element; the ratios only for a combined contract. The "units" of each currency
    // come from the reference data.
    void WriteSummaryXml(const ReferenceData& reference, bool hasExpiryGroups, bool withRatios) const;

    // The records by currency code, ordered byte-wise.
    ModelMap<std::string, ResultRecord> Records;
};

// One "LossValues" element for a list of losses (one per scenario) in a currency (body in
// resultsOutput.cpp).
void WriteLossValuesXml(const ReferenceData& reference, const std::vector<double>& lossValues,
                        const std::string& currency);

} // namespace Tolvarin::Calc

#endif
