#ifndef TOLVARIN_ENGINE_ENGINE_H
#define TOLVARIN_ENGINE_ENGINE_H

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <utility>

#include "api/zeq.h"
#include "engine/referenceTables.h"

namespace Tolvarin::Calc {

// The margin engine: the one process-wide object behind the margin exports. It owns the loaded
// risk parameter files and everything built from them, the position sets and the result files of
// a run. Every entry operation runs as a guarded section and returns 0, 1 or an error id.
class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Entry operations behind the margin exports.
    uint32_t LoadParameters(const std::string& path, bool lazyLoad);
    uint32_t UnloadParameters();
    uint32_t LoadPositions(const std::string& path, bool quietMissing, bool mapPositions, bool perFileKey);
    uint64_t LoadedPositionCount();
    uint32_t UnloadPositions();
    uint32_t OpenPositionSet(ZEQ_ResultsCallbackBase* results, ZEQ_ResultsDetailCallbackBase* detail,
                             bool quietMissing, bool mapPositions, bool ownsCallbacks);
    uint32_t ClosePositionSet(uint32_t setId);
    uint32_t AddPositionToSet(uint32_t setId, const std::string& accountCode, const std::string& exchangeCode,
                              const std::string& contractCode, const std::string& contractType,
                              const std::string& expiryDate, int32_t strikePrice, double netOpenLots,
                              const std::string& regime, const std::string& customerType);
    uint32_t CalculateMarginsForSet(uint32_t setId, bool allowNearestStrike, bool capWfpr);
    uint32_t CalculateMarginsOfOwnSet(const std::string& outputBase, int32_t xml, bool allowNearestStrike,
                                      const std::string& dumpPath, bool capWfpr);

    // The progress function, called as (1, percent, 100); null for none.
    void SetProgressCallback(ZEQ_ProgressFunction progress) { m_progressCallback = progress; }

    // Services to the risk model and the engine's loaders.
    std::string GetGenericType(const std::string& contractType) const;
    // The decimals of a currency; a missing currency warns (every time) and gives 0.
    int32_t GetCurrencyExponent(const std::string& currencyCode) const;
    // The conversion of a contract currency into a margin currency; a missing pair warns and gives
    // rate 1 with no shifts.
    FxRateEntry GetFxRate(const std::string& contractCurrency, const std::string& marginCurrency) const;
    // The CSV result stream of an output key during a margin run (error 10 when there is none).
    std::ostream& GetCsvStream(const std::string& outputKey);

    // Reference tables of the loaded files (records "11", "12" and "13").
    std::map<std::string, ContractTypeEntry>& ContractTypes() { return m_contractTypes; }
    std::map<std::string, CurrencyEntry>& Currencies() { return m_currencies; }
    std::map<std::pair<std::string, std::string>, FxRateEntry>& FxRates() { return m_fxRates; }

private:
    bool AnyParametersLoaded() const;

    ZEQ_ProgressFunction m_progressCallback = nullptr;
    bool m_lazyLoad = true;
    std::map<std::string, ContractTypeEntry> m_contractTypes;
    std::map<std::string, CurrencyEntry> m_currencies;
    std::map<std::pair<std::string, std::string>, FxRateEntry> m_fxRates;
    std::map<std::string, std::ostream*> m_csvFiles;
};

} // namespace Tolvarin::Calc

#endif
