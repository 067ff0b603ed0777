// The margin run: the initial margin of every account of a position set, group by group (output
// key, then account), with the result files, the position dump, the detail XML and the results
// callback.

#include <cmath>
#include <fstream>
#include <ios>
#include <memory>
#include <string>
#include <vector>

#include "common/entryOperation.h"
#include "common/errorException.h"
#include "common/helpers.h"
#include "common/logger.h"
#include "common/message.h"
#include "common/outputFile.h"
#include "common/xmlOutput.h"
#include "engine/engine.h"
#include "engine/positionSet.h"
#include "engine/progress.h"
#include "engine/resultFiles.h"
#include "engine/seriesLookups.h"
#include "model/initialMargin.h"

namespace Tolvarin::Calc {

using Common::Message;
using Positions::GroupKey;
using Positions::Position;
using Positions::PositionSet;

namespace {

// Marks a margin run in progress for as long as it lives.
class MarginRunScope {
public:
    explicit MarginRunScope(uint32_t& depth) noexcept : m_depth(depth) { ++m_depth; }
    ~MarginRunScope() { --m_depth; }
    MarginRunScope(const MarginRunScope&) = delete;
    MarginRunScope& operator=(const MarginRunScope&) = delete;

private:
    uint32_t& m_depth;
};

bool AllFinite(const std::vector<double>& values)
{
    for (const double value : values) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    return true;
}

// A dump that cannot be written completely (a full disk) is removed and fails the run with error
// 16 naming it.
[[noreturn]] void FailIncompleteDump(std::ofstream& dump, const std::string& path)
{
    dump.close();
    Common::RemoveIncompleteOutput(path);
    ZEQ_THROW(Message(16).Arg(path));
}

} // namespace

uint32_t Engine::RefuseDuringMarginRun()
{
    if (m_marginRunDepth == 0) {
        return 0;
    }
    return Common::RunEntryOperation<uint32_t>(Common::OutcomeReport::None, []() -> uint32_t {
        ZEQ_THROW(Message(10).Arg("Call not allowed while a margin run is in progress"));
    });
}

uint32_t Engine::CalculateMargins(PositionSet* set, bool allowNearestStrike, bool capWfpr, int32_t xml,
                                  const std::string& outputBase, const std::string& dumpPath)
{
    // A run started from a callback of a running one is refused before it touches anything.
    if (const uint32_t refused = RefuseDuringMarginRun()) {
        return refused;
    }
    const MarginRunScope running(m_marginRunDepth);
    // The run's series look-ups last as long as the run, on every way out of it.
    struct SeriesLookupScope {
        std::shared_ptr<SeriesLookups>& m_lookups;
        explicit SeriesLookupScope(std::shared_ptr<SeriesLookups>& lookups) : m_lookups(lookups)
        {
            m_lookups = std::make_shared<SeriesLookups>();
        }
        ~SeriesLookupScope() { m_lookups.reset(); }
        SeriesLookupScope(const SeriesLookupScope&) = delete;
        SeriesLookupScope& operator=(const SeriesLookupScope&) = delete;
    };
    const SeriesLookupScope lookups(m_seriesLookups);
    const uint32_t xmlFlag = static_cast<uint32_t>(xml);
    return Common::RunEntryOperation<uint32_t>(
        Common::OutcomeReport::Closing,
        [&]() -> uint32_t {
            if (!AnyParametersLoaded()) {
                ZEQ_THROW(Message(20));
            }
            if (set == nullptr || set->Positions().empty()) {
                ZEQ_THROW(Message(21));
            }
            set->allowNearestStrike = allowNearestStrike;
            set->capWfpr = capWfpr;

            uint64_t placed = 0;
            uint64_t total = 0;
            m_nextProgress = FirstProgressStep;
            const bool resultFiles = !outputBase.empty();
            if (resultFiles) {
                for (const auto& [key, positions] : set->Positions()) {
                    OpenOutputFiles(outputBase, key.first, xmlFlag);
                    total += positions.size();
                }
            }
            std::ofstream dump;
            if (!dumpPath.empty()) {
                dump.open(dumpPath, std::ios::out | std::ios::trunc);
                if (!dump.is_open()) {
                    ZEQ_THROW(Message(15).Arg(dumpPath));
                }
            }

            ZEQ_ResultsDetailCallbackBase* const detail = set->DetailCallback();
            for (const auto& [key, positions] : set->Positions()) {
                if (dump.is_open()) {
                    for (const Position& position : positions) {
                        WriteDumpLine(dump, position);
                    }
                    if (!dump) {
                        FailIncompleteDump(dump, dumpPath);
                    }
                }
                // Each group writes to its output key's XML file (when there is one) and to the
                // set's detail callback (when it has one), nothing else.
                const Common::XmlTargetScope target(
                    {resultFiles ? m_resultFiles.Xml(key.first) : nullptr, detail, set->Id()});
                const std::string& account = key.second;
                Common::LogNote("Calculating Margins for " + account + "(" +
                                Common::FormatUnsigned(positions.size()) + ")");

                CalculateAccount(*set, positions, placed, total);

                const auto accountType = set->AccountTypes().find(account);
                const std::string regime = accountType == set->AccountTypes().end() ? "" : accountType->second.first;
                const std::string customerType =
                    accountType == set->AccountTypes().end() ? "" : accountType->second.second;
                bool hasExpiryGroups = false;
                for (const auto& [code, marginGroup] : m_marginGroups) {
                    hasExpiryGroups = hasExpiryGroups || marginGroup.HasExpiryGroups;
                }
                Results accountTotal;
                ApplyMarginFormulas(account, regime, customerType, accountTotal);
                if (resultFiles || detail != nullptr) {
                    WriteAccountResults(key, regime, customerType, accountTotal, hasExpiryGroups, xmlFlag,
                                        detail != nullptr);
                }
                if (set->ResultsCallback() != nullptr) {
                    DeliverResults(*set, key);
                }
                if (resultFiles) {
                    m_resultFiles.CheckWritten(key.first);
                }
            }
            if (dump.is_open() && !Common::CloseOutput(dump)) {
                FailIncompleteDump(dump, dumpPath);
            }
            CloseOutputFiles();
            const std::string incomplete = m_resultFiles.TakeFailure();
            if (!incomplete.empty()) {
                ZEQ_THROW(Message(16).Arg(incomplete));
            }
            return 0;
        },
        [&] { CloseOutputFiles(); });
}

void Engine::CalculateAccount(PositionSet& set, const std::vector<Position>& positions, uint64_t& placed,
                              uint64_t total)
{
    PlacePositions(set, positions, placed, total);
    for (auto& [marginGroupCode, marginGroup] : m_marginGroups) {
        for (auto& [exchangeCode, exchange] : marginGroup.Exchanges) {
            for (auto& [combinedCode, combined] : exchange.CombinedContracts) {
                combined.AggregatePositions(Loaded().Reference());
                combined.CalculateScanningRisk(Loaded().Reference(), set.capWfpr);
                combined.CalculateStrategySpreads();
                combined.AssignExpiryGroupsToTiers();
                combined.CalculateIntermonthSpreads();
                combined.CalculatePromptDateCharges();
                combined.NetTiersIntoIntercontractTiers();
                if (combined.HasExpiryGroups) {
                    exchange.HasExpiryGroups = true;
                }
            }
            if (exchange.HasExpiryGroups) {
                marginGroup.HasExpiryGroups = true;
            }
        }
    }
    // Synthetic combined contracts of method 2 spreads appear only from here on.
    ApplyIntercontractSpreads(set.capWfpr);
}

void Engine::ApplyMarginFormulas(const std::string& account, const std::string& regime,
                                 const std::string& customerType, Results& accountTotal)
{
    for (auto& [marginGroupCode, marginGroup] : m_marginGroups) {
        for (auto& [exchangeCode, exchange] : marginGroup.Exchanges) {
            for (auto& [combinedCode, combined] : exchange.CombinedContracts) {
                if (combined.Synthetic) {
                    continue;
                }
                ApplyInitialMargin(combined, regime, customerType, exchange.Results, marginGroup.Results,
                                   accountTotal);
                // A figure that is not a finite number (out-of-range parameters or positions) stops
                // the run before any result of the account is written or delivered; a total that
                // overflows names the combined contract that made it overflow. Every loss of a
                // series reaches the combined contract's losses, so they stand for the detail.
                if (!combined.Results.IsFinite() || !AllFinite(combined.LossValues.m_lossValues) ||
                    !exchange.Results.IsFinite() || !marginGroup.Results.IsFinite() || !accountTotal.IsFinite()) {
                    ZEQ_THROW(Message(31).Arg(account).Arg(combinedCode));
                }
            }
        }
    }
}

} // namespace Tolvarin::Calc
