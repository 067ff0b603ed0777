// A host built against an installed zeq: it includes <zeq/zeq.h>, links the shared library and
// margins one position of the bundled sample through its own callback objects.
//
// Usage: consumer DATA_DIR (the folder of riskParameters.csv)
#include <zeq/zeq.h>

#include <cstdio>
#include <string>

namespace {

// Keeps a count of the rows received, by which main tells that the library really called back.
class PrintResults : public ZEQ_ResultsCallbackBase {
public:
    int32_t Invoke(uint32_t, const char* account, const char* exchange, const char* combinedContract,
                   const char* currency, uint32_t, double, double, double, double, double, double, double, double,
                   double, double, double initialMargin) override
    {
        std::printf("%s %s %s %s initial margin %.2f\n", account, exchange, combinedContract, currency,
                    -initialMargin);
        ++rows;
        return 0;
    }
    int rows = 0;
};

class PrintLog : public ZEQ_LogCallbackBase {
public:
    int32_t Invoke(uint32_t, uint32_t severity, uint32_t code, const char* message) override
    {
        std::fprintf(stderr, "%s %03u: %s\n", severity == 2 ? "error" : "warning", code, message);
        return 0;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: consumer DATA_DIR\n");
        return 2;
    }
    std::printf("zeq %s\n", ZEQ_GetVersionString());
    PrintLog log;
    // The mask 6 is 2, which selects warnings, plus 4; PrintLog words severity 2 as an error.
    ZEQ_RegisterLogCallback(&log, 6);
    const std::string parameters = std::string(argv[1]) + "/riskParameters.csv";
    // A result of 1 still counts as success, with warnings; anything higher ends the run.
    if (ZEQ_LoadParameters(parameters.c_str(), true) > 1) {
        return 1;
    }
    PrintResults results;
    const uint32_t set = ZEQ_OpenPositionSet(&results, nullptr, false, true);
    // Evaluated left to right: a position that is refused skips the calculation, and the row count
    // is read only after the calculation has returned. One position must give exactly one row, so
    // a run without any callback fails too.
    const bool ok = ZEQ_AddPositionToSet(set, "ACC2", "XEU", "DAX", "F", "20240621", 0, 1, "", "") == 0 &&
                    ZEQ_CalculateMarginsForSet(set, false, true) <= 1 && results.rows == 1;
    // Closed while results, which the set was opened with, is still alive on this stack.
    ZEQ_ClosePositionSet(set);
    ZEQ_UnloadParameters();
    ZEQ_RegisterLogCallback(nullptr, 0);
    return ok ? 0 : 1;
}
