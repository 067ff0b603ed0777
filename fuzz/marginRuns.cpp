/*
 * Loads the fixtures, runs margin calculations on them and checks the state and files these calls
 * leave. The log position returned by the load can serve as the start for the margin runs, so that
 * entries already checked are not examined again. The emptiness check looks into the engine's
 * containers directly, then confirms the finding through a margin run.
 */
#include "fuzz/marginRuns.h"

#include "api/zeq.h"
#include "common/scenarios.h"
#include "common/single.h"
#include "engine/engine.h"
#include "fuzz/fuzzSupport.h"

namespace ZeqFuzz {

size_t LoadFixtureParameters()
{
    size_t mark = 0;
    for (const char* file : {"/examples/data/riskParameters.csv", "/tests/data/placement/placement.csv"}) {
        const uint32_t result = ZEQ_LoadParameters((std::string(ZEQ_SOURCE_DIR) + file).c_str(), true);
        // The entry count becomes the start of the next check: if the first load logs 3 entries,
        // the second is checked from index 3.
        mark = CheckResult(result, "ZEQ_LoadParameters", mark).size();
        ZEQ_FUZZ_CHECK(result <= 1, std::string("the fixture does not load: ") + file);
    }
    return mark;
}

void CheckNothingLoaded(const char* after)
{
    using Tolvarin::Calc::Engine;
    using Tolvarin::Common::Scenarios;
    using Tolvarin::Common::Single;
    const Engine& engine = Single<Engine>::Instance();
    const std::string what = std::string("something is loaded after ") + after;
    ZEQ_FUZZ_CHECK(engine.Exchanges().empty(), what);
    ZEQ_FUZZ_CHECK(engine.Reference().ContractTypes.empty(), what);
    ZEQ_FUZZ_CHECK(engine.Reference().Currencies.empty(), what);
    ZEQ_FUZZ_CHECK(engine.Reference().FxRates.empty(), what);
    ZEQ_FUZZ_CHECK(engine.MarginGroups().empty(), what);
    ZEQ_FUZZ_CHECK(engine.PositionMappings().empty(), what);
    ZEQ_FUZZ_CHECK(engine.IntercontractSpreads().empty(), what);
    // Created() is asked first, so Instance() is not reached while no Scenarios object exists.
    ZEQ_FUZZ_CHECK(!Single<Scenarios>::Created() || Single<Scenarios>::Instance().Count(false) == 0, what);
    // A margin run finds no file.
    const uint32_t result = ZEQ_CalculateMargins("", 0, false, "", false);
    CheckResult(result, "ZEQ_CalculateMargins with nothing loaded");
    // Success is a failure here too: a result of 0 or 1 would mean the run found something to
    // calculate with.
    ZEQ_FUZZ_CHECK(result == 20 || result == 21, what + ": the margin run gave " + std::to_string(result));
}

uint32_t TwoMarginRuns(std::map<std::string, std::string>& files, size_t mark)
{
    uint32_t results[2] = {0, 0};
    std::map<std::string, std::string> written[2];
    for (int run = 0; run < 2; ++run) {
        // Separate folders keep both outputs; ReadFolder's relative names make them comparable.
        const std::string folder = Path("run" + std::to_string(run));
        FreshFolder(folder);
        // Each run counts its own warnings, so that both can return the same.
        ZEQ_ResetWarningCount();
        results[run] = ZEQ_CalculateMargins((folder + "/results").c_str(), 1, true, (folder + "/dump.txt").c_str(),
                                            false);
        mark = CheckResult(results[run], "ZEQ_CalculateMargins", mark).size();
        written[run] = ReadFolder(folder);
        // The first run's files are enough, as the second's are compared with them below.
        if (results[run] <= 1 && run == 0) {
            CheckXmlFiles(written[run]);
            CheckFiniteCsv(written[run]);
        }
    }
    ZEQ_FUZZ_CHECK(results[0] == results[1],
                   "identical runs gave " + std::to_string(results[0]) + " and " + std::to_string(results[1]));
    // The results are equal by now, so the first one speaks for both runs.
    if (results[0] <= 1) {
        CheckSameFiles(written[0], written[1]);
    }
    // Filled after a failed run too, with whatever that run wrote.
    files = written[0];
    return results[0];
}

} // namespace ZeqFuzz
