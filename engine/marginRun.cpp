// The margin run: the initial margin of every account of a position set, group by group (output
// key, then account), with the result files, the position dump, the detail XML and the results
// callback. Placement, model loading, the intercontract credits and the result writing of the run
// have files of their own.

#include <cmath>
#include <fstream>
#include <ios>
#include <memory>
#include <string>
#include <vector>

#include "common/errorException.h"
#include "common/helpers.h"
#include "common/logger.h"
#include "common/message.h"
#include "common/outputFile.h"
#include "common/xmlOutput.h"
#include "engine/marginRun.h"
#include "engine/modelTemplates.h"
#include "engine/positionSet.h"
#include "engine/progress.h"
#include "engine/resultFiles.h"
#include "engine/riskArrayScans.h"
#include "engine/seriesLookups.h"
#include "model/initialMargin.h"

namespace Tolvarin::Calc {

using Common::Message;
using Positions::Position;
using Positions::PositionSet;

namespace {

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

MarginRun::Caches::Caches() = default;
MarginRun::Caches::~Caches() = default;

void MarginRun::Caches::Clear()
{
    if (m_riskArrayScans) {
        m_riskArrayScans->Clear();
    }
    if (m_modelTemplates) {
        m_modelTemplates->Clear();
    }
}

MarginRun::MarginRun(const LoadedParameters& loaded, Caches& caches, const ZEQ_ProgressFunction& progress,
                     PositionSet& set, Options options)
    : m_loaded(loaded),
      m_set(set),
      m_allowNearestStrike(options.allowNearestStrike),
      m_capWfpr(options.capWfpr),
      m_progressCallback(progress),
      m_nextProgress(FirstProgressStep),
      m_riskArrayScans(caches.m_riskArrayScans),
      m_modelTemplates(caches.m_modelTemplates),
      m_seriesLookups(std::make_unique<SeriesLookups>()),
      m_modelSpares(std::make_unique<ModelSpares>()),
      m_marginGroups(loaded.MarginGroups())
{
}

MarginRun::~MarginRun() = default;

void MarginRun::ReportProgress(uint64_t done, uint64_t total)
{
    Calc::ReportProgress(m_progressCallback, done, total, m_nextProgress);
}

void MarginRun::Calculate(const std::string& outputBase, uint32_t xml, const std::string& dumpPath)
{
    PositionSet& set = m_set;
    uint64_t placed = 0;
    uint64_t total = 0;
    const bool resultFiles = !outputBase.empty();
    if (resultFiles) {
        for (const auto& [key, positions] : set.Positions()) {
            OpenOutputFiles(outputBase, key.first, xml);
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

    ZEQ_ResultsDetailCallbackBase* const detail = set.DetailCallback();
    for (const auto& [key, positions] : set.Positions()) {
        if (dump.is_open()) {
            for (const Position& position : positions) {
                WriteDumpLine(dump, position);
            }
            if (!dump) {
                FailIncompleteDump(dump, dumpPath);
            }
        }
        // Each group writes to its output key's XML file (when there is one) and to the set's
        // detail callback (when it has one), nothing else.
        const Common::XmlTargetScope target({resultFiles ? m_resultFiles.Xml(key.first) : nullptr, detail, set.Id()});
        const std::string& account = key.second;
        Common::LogNote("Calculating Margins for " + account + "(" + Common::FormatUnsigned(positions.size()) + ")");

        CalculateAccount(set, positions, placed, total);

        const auto accountType = set.AccountTypes().find(account);
        const std::string regime = accountType == set.AccountTypes().end() ? "" : accountType->second.first;
        const std::string customerType = accountType == set.AccountTypes().end() ? "" : accountType->second.second;
        bool hasExpiryGroups = false;
        for (const auto& [code, marginGroup] : m_marginGroups) {
            hasExpiryGroups = hasExpiryGroups || marginGroup.HasExpiryGroups;
        }
        Results accountTotal;
        ApplyMarginFormulas(account, regime, customerType, accountTotal);
        if (resultFiles || detail != nullptr) {
            WriteAccountResults(key, regime, customerType, accountTotal, hasExpiryGroups, xml, detail != nullptr);
        }
        if (set.ResultsCallback() != nullptr) {
            DeliverResults(set, key);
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
}

void MarginRun::CalculateAccount(PositionSet& set, const std::vector<Position>& positions, uint64_t& placed,
                                 uint64_t total)
{
    PlacePositions(set, positions, placed, total);
    for (auto& [marginGroupCode, marginGroup] : m_marginGroups) {
        for (auto& [exchangeCode, exchange] : marginGroup.Exchanges) {
            for (auto& [combinedCode, combined] : exchange.CombinedContracts) {
                combined.AggregatePositions(Loaded().Reference());
                combined.CalculateScanningRisk(Loaded().Reference(), m_capWfpr);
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
    ApplyIntercontractSpreads();
}

void MarginRun::ApplyMarginFormulas(const std::string& account, const std::string& regime,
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
