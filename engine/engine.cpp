#include "engine/engine.h"

#include <memory>
#include <optional>

#include "common/datafile.h"
#include "common/entryOperation.h"
#include "common/errorException.h"
#include "common/helpers.h"
#include "common/logger.h"
#include "common/message.h"
#include "common/scenarios.h"
#include "common/single.h"
#include "engine/progress.h"
#include "engine/resultFiles.h"

namespace Tolvarin::Calc {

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

} // namespace

using Common::ErrorException;
using Common::Message;
using Common::OutcomeReport;
using Common::RunEntryOperation;
using Common::Scenarios;
using Common::Single;

Engine::Engine()
    : m_loader(m_loaded, m_progressCallback, m_nextProgress),
      m_positions([this] { return CreateResultsDocument(m_loaded.BusinessDate()); })
{
}

Engine::~Engine()
{
    // At library unload, once position files were loaded, both unloads run as whole operations
    // with their notes; nothing they report can be returned any more. The members then free what
    // is left either way.
    if (m_positions.OwnSetId() != 0) {
        UnloadParameters();
        UnloadPositions();
    }
}

bool Engine::AnyParametersLoaded() const
{
    return !m_loaded.Files().empty();
}

void Engine::ForgetRiskArrays()
{
    m_runCaches.Clear();
}

FileHandling::DatafileBase* Engine::FindParameterFile(const std::string& displayName) const
{
    const ParameterFile* file = m_loaded.FindFile(displayName);
    return file == nullptr ? nullptr : &file->Base();
}

bool Engine::AddIntercontractSpread(const ICSpreadsRecordData& record, const std::string& exchangeCode)
{
    return FileIntercontractSpread(m_loaded.IntercontractSpreads(), record, exchangeCode);
}

uint32_t Engine::LoadParameters(const std::string& path, bool lazyLoad)
{
    if (const uint32_t refused = RefuseDuringMarginRun()) {
        return refused;
    }
    // The flag stays also when the load fails; position files read with it.
    m_loaded.SetLazyLoad(lazyLoad);
    return RunEntryOperation<uint32_t>(
        OutcomeReport::Closing,
        [&]() -> uint32_t {
            Common::LogNote(std::string(lazyLoad ? "" : "Fully ") + "Loading Risk Parameter File: " + path);
            // The risk arrays read so far hold for the files as they were.
            ForgetRiskArrays();
            const std::string name = Common::FileNameOnly(path);
            if (m_loaded.Files().count(name) != 0) {
                ZEQ_THROW(Message(18).Arg(path));
            }
            Scenarios& scenarios = Single<Scenarios>::Instance();
            const uint64_t previousCount = scenarios.Count(false);
            scenarios.Clear();

            // Only the file name decides the encoding, never the folders.
            const bool delimited = Common::ToLower(name).find(".csv") != std::string::npos;
            m_nextProgress = FirstProgressStep;
            ParameterFile file = m_loader.ReadFile(name, path, delimited);
            // Kept from here on, so that a failure below unloads it with the others.
            m_loaded.Files().emplace(name, std::move(file));

            const uint64_t count = scenarios.Count(true);
            if (m_loaded.NumberOfScenarios() != count) {
                ZEQ_THROW(Message(26).Arg(m_loaded.NumberOfScenarios()).Arg(count));
            }
            if (previousCount != 0 && previousCount != count) {
                ZEQ_THROW(Message(25));
            }
            return 0;
        },
        // A failed load leaves nothing loaded, the files loaded before included.
        [&] { UnloadParameters(); });
}

uint32_t Engine::UnloadParameters()
{
    if (const uint32_t refused = RefuseDuringMarginRun()) {
        return refused;
    }
    return RunEntryOperation<uint32_t>(OutcomeReport::Closing, [&]() -> uint32_t {
        // A log callback that aborts on one of the notes does not stop the unload: every file is
        // still deleted and every table emptied, and the abort is reported afterwards.
        ForgetRiskArrays();
        std::optional<ErrorException> interrupted;
        for (auto file = m_loaded.Files().begin(); file != m_loaded.Files().end();
             file = m_loaded.Files().erase(file)) {
            try {
                Common::LogNote("Unloading Risk Parameter File: " + file->first);
            } catch (const ErrorException& error) {
                if (!interrupted) {
                    interrupted = error;
                }
            }
        }
        m_loaded.Clear();
        Single<Scenarios>::Instance().Clear();
        if (interrupted) {
            throw *interrupted;
        }
        return 0;
    });
}

uint32_t Engine::RefuseDuringMarginRun()
{
    if (m_marginRunDepth == 0) {
        return 0;
    }
    return RunEntryOperation<uint32_t>(OutcomeReport::None, []() -> uint32_t {
        ZEQ_THROW(Message(10).Arg("Call not allowed while a margin run is in progress"));
    });
}

std::unique_ptr<MarginRun> Engine::NewRun(Positions::PositionSet& set, MarginRun::Options options)
{
    return std::make_unique<MarginRun>(m_loaded, m_runCaches, m_progressCallback, set, options);
}

uint32_t Engine::CalculateMargins(Positions::PositionSet* set, bool allowNearestStrike, bool capWfpr, int32_t xml,
                                  const std::string& outputBase, const std::string& dumpPath)
{
    // A run started from a callback of a running one is refused before it touches anything.
    if (const uint32_t refused = RefuseDuringMarginRun()) {
        return refused;
    }
    const MarginRunScope running(m_marginRunDepth);
    // Made once the run can start; what it holds lasts until the run has ended on every way out.
    std::optional<MarginRun> run;
    return RunEntryOperation<uint32_t>(
        OutcomeReport::Closing,
        [&]() -> uint32_t {
            if (!AnyParametersLoaded()) {
                ZEQ_THROW(Message(20));
            }
            if (set == nullptr || set->Positions().empty()) {
                ZEQ_THROW(Message(21));
            }
            run.emplace(m_loaded, m_runCaches, m_progressCallback, *set,
                        MarginRun::Options{allowNearestStrike, capWfpr});
            run->Calculate(outputBase, static_cast<uint32_t>(xml), dumpPath);
            return 0;
        },
        [&] {
            if (run) {
                run->CloseOutputFiles();
            }
        });
}

uint32_t Engine::CalculateMarginsOfOwnSet(const std::string& outputBase, int32_t xml, bool allowNearestStrike,
                                          const std::string& dumpPath, bool capWfpr)
{
    // The internal set that position files fill; none before the first position file.
    return CalculateMargins(m_positions.OwnSet(), allowNearestStrike, capWfpr, xml, outputBase, dumpPath);
}

} // namespace Tolvarin::Calc
