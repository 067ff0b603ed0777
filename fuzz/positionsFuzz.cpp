// A position file of one layout (ZEQ_FUZZ_EXTENSION, ".csv" or ".dat") loaded over the risk
// parameter files of the sample and the placement fixture (on demand), followed by two margin runs
// with result files, XML results and a position dump. Besides the checks of every call: a failed
// load adds no position, and the two runs write the same files.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "api/zeq.h"
#include "fuzz/fuzzSupport.h"
#include "fuzz/marginRuns.h"

using namespace ZeqFuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string positions = Path(std::string("positions") + ZEQ_FUZZ_EXTENSION);
    WriteFile(positions, data, size);

    Begin();
    size_t mark = LoadFixtureParameters();
    const uint32_t result = ZEQ_LoadPositions(positions.c_str(), false, true, false);
    mark = CheckResult(result, "ZEQ_LoadPositions", mark).size();
    const uint64_t count = ZEQ_LoadedPositionCount();
    mark = CheckResult(0, "ZEQ_LoadedPositionCount", mark).size();
    if (result > 1) {
        ZEQ_FUZZ_CHECK(count == 0, "a failed load added " + std::to_string(count) + " positions");
        return 0;
    }
    std::map<std::string, std::string> files;
    TwoMarginRuns(files, mark);
    return 0;
}
