// A risk parameter file of one encoding (ZEQ_FUZZ_EXTENSION, ".csv" or ".dat") loaded on demand and
// in full, each followed by two margin runs over the positions of fuzz/data/positions.csv with
// result files, XML results and a position dump. Besides the checks of every call: a failed load
// leaves nothing loaded, the two runs of a load write the same files, and a file that loads and
// margins without error in both ways gives the same results in both.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "api/zeq.h"
#include "common/scenarios.h"
#include "common/single.h"
#include "engine/engine.h"
#include "fuzz/fuzzSupport.h"
#include "fuzz/marginRuns.h"

using namespace ZeqFuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string parameters = Path(std::string("parameters") + ZEQ_FUZZ_EXTENSION);
    const std::string positions = std::string(ZEQ_SOURCE_DIR) + "/fuzz/data/positions.csv";
    WriteFile(parameters, data, size);

    std::map<std::string, std::string> results[2];
    uint32_t outcome[2] = {10, 10};
    for (int lazy = 0; lazy < 2; ++lazy) {
        Begin();
        uint32_t result = ZEQ_LoadParameters(parameters.c_str(), lazy != 0);
        size_t mark = CheckResult(result, lazy ? "ZEQ_LoadParameters on demand" : "ZEQ_LoadParameters in full").size();
        if (result > 1) {
            CheckNothingLoaded("a failed load");
            continue;
        }
        result = ZEQ_LoadPositions(positions.c_str(), true, true, false);
        mark = CheckResult(result, "ZEQ_LoadPositions", mark).size();
        if (result > 1) {
            continue;
        }
        outcome[lazy] = TwoMarginRuns(results[lazy], mark);
        // The warnings of the runs would count against the unload's outcome report (error 14 once
        // they pass the threshold).
        ZEQ_ResetWarningCount();
        result = ZEQ_UnloadParameters();
        CheckResult(result, "ZEQ_UnloadParameters");
        ZEQ_FUZZ_CHECK(result <= 1, "the unload failed");
        CheckNothingLoaded("an unload");
    }
    if (outcome[0] <= 1 && outcome[1] <= 1) {
        CheckSameFiles(results[0], results[1]);
    }
    return 0;
}
