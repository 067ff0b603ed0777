/*
 * Example host: loads the shared library at run time and runs margins on the bundled sample. It
 * opens a log file, loads the sample risk parameter file (on demand) and position file, runs
 * ZEQ_CalculateMargins with a CSV and an XML result file and a position dump, and prints the
 * result rows; then it margins the same positions again as a host's own position set, receiving
 * each row through its results callback and the warnings through its log callback.
 *
 * Usage: zeq_example [library path] [output name] [sample data directory]
 * The output name is the prefix of what the run writes: the log (name_log.xml), the result files
 * (name.csv, name.xml) and the position dump (name_dump.csv); default "zeq_example". The sample data
 * directory holds riskParameters.csv and positions.csv (default: the repository's examples/data).
 */
#include <zeq/zeq.h>

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef ZEQ_LIBRARY_PATH
#define ZEQ_LIBRARY_PATH "libzeq.so.4"
#endif

#define RESOLVE(handle, name) ((__typeof__(&name))dlsym(handle, #name))

/* The repository's examples/data, found from where this file was compiled. */
static void DefaultDataDirectory(char* out, size_t size)
{
    const char* source = __FILE__;
    const char* slash = strrchr(source, '/');
    if (slash == NULL) {
        snprintf(out, size, "data");
    } else {
        snprintf(out, size, "%.*s/data", (int)(slash - source), source);
    }
}

static int PrintFile(const char* path)
{
    FILE* file = fopen(path, "rb");
    if (file == NULL) {
        fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) {
        fwrite(buffer, 1, n, stdout);
    }
    fclose(file);
    return 0;
}

/* The host's results callback: one call per account, combined contract and currency. Amounts are
   requirements shown as negative numbers; the credit and the two ratios keep their sign. */
static int32_t PrintResult(uint32_t setId, const char* account, const char* exchange, const char* combinedContract,
                           const char* currency, uint32_t scenario, double scanningRisk, double strategySpreadCharge,
                           double intermonthSpreadCharge, double promptDateCharge, double intercontractCredit,
                           double shortOptionCharge, double baseInitialMargin, double clearingHouseRatio,
                           double clearingHouseMargin, double customerRatio, double initialMargin)
{
    (void)setId;
    (void)scenario;
    (void)strategySpreadCharge;
    (void)intermonthSpreadCharge;
    (void)promptDateCharge;
    (void)shortOptionCharge;
    (void)clearingHouseRatio;
    (void)clearingHouseMargin;
    (void)customerRatio;
    printf("  %-5s %-4s %-4s %s  scanning risk %12.2f  credit %9.2f  base %12.2f  initial margin %12.2f\n", account,
           exchange, combinedContract, currency, -scanningRisk, intercontractCredit, -baseInitialMargin,
           -initialMargin);
    return 0;
}

/* Only the warnings reach the host here (mask 2). */
static int32_t PrintWarning(uint32_t setId, uint32_t severity, uint32_t code, const char* message)
{
    (void)setId;
    (void)severity;
    printf("  warning %03u: %s\n", code, message);
    return 0;
}

int main(int argc, char** argv)
{
    const char* libraryPath = argc > 1 ? argv[1] : ZEQ_LIBRARY_PATH;
    const char* outputName = argc > 2 ? argv[2] : "zeq_example";
    char dataDirectory[4096];
    if (argc > 3) {
        snprintf(dataDirectory, sizeof dataDirectory, "%s", argv[3]);
    } else {
        DefaultDataDirectory(dataDirectory, sizeof dataDirectory);
    }

    void* library = dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "cannot load %s: %s\n", libraryPath, dlerror());
        return 1;
    }
    __typeof__(&ZEQ_GetVersionString) getVersion = RESOLVE(library, ZEQ_GetVersionString);
    __typeof__(&ZEQ_OpenLogFile) openLog = RESOLVE(library, ZEQ_OpenLogFile);
    __typeof__(&ZEQ_CloseLogFile) closeLog = RESOLVE(library, ZEQ_CloseLogFile);
    __typeof__(&ZEQ_LoadParameters) loadParameters = RESOLVE(library, ZEQ_LoadParameters);
    __typeof__(&ZEQ_UnloadParameters) unloadParameters = RESOLVE(library, ZEQ_UnloadParameters);
    __typeof__(&ZEQ_LoadPositions) loadPositions = RESOLVE(library, ZEQ_LoadPositions);
    __typeof__(&ZEQ_LoadedPositionCount) loadedPositionCount = RESOLVE(library, ZEQ_LoadedPositionCount);
    __typeof__(&ZEQ_CalculateMargins) calculateMargins = RESOLVE(library, ZEQ_CalculateMargins);
    __typeof__(&ZEQ_OpenPositionSetPtr) openPositionSet = RESOLVE(library, ZEQ_OpenPositionSetPtr);
    __typeof__(&ZEQ_AddPositionToSet) addPosition = RESOLVE(library, ZEQ_AddPositionToSet);
    __typeof__(&ZEQ_CalculateMarginsForSet) calculateMarginsForSet = RESOLVE(library, ZEQ_CalculateMarginsForSet);
    __typeof__(&ZEQ_ClosePositionSet) closePositionSet = RESOLVE(library, ZEQ_ClosePositionSet);
    __typeof__(&ZEQ_ResetWarningCount) resetWarningCount = RESOLVE(library, ZEQ_ResetWarningCount);
    __typeof__(&ZEQ_RegisterLogCallbackPtr) registerLogCallback = RESOLVE(library, ZEQ_RegisterLogCallbackPtr);
    __typeof__(&ZEQ_GetLastLogMessage) lastMessage = RESOLVE(library, ZEQ_GetLastLogMessage);
    if (!getVersion || !openLog || !closeLog || !loadParameters || !unloadParameters || !loadPositions ||
        !loadedPositionCount || !calculateMargins || !openPositionSet || !addPosition || !calculateMarginsForSet ||
        !closePositionSet || !resetWarningCount || !registerLogCallback || !lastMessage) {
        fprintf(stderr, "missing export in %s\n", libraryPath);
        return 1;
    }

    printf("Library version: %s\n", getVersion());
    char logName[4096], resultBase[4096], dumpPath[4096], parameters[8192], positions[8192], path[8192];
    snprintf(logName, sizeof logName, "%s_log", outputName);
    snprintf(resultBase, sizeof resultBase, "%s", outputName);
    snprintf(dumpPath, sizeof dumpPath, "%s_dump.csv", outputName);
    snprintf(parameters, sizeof parameters, "%s/riskParameters.csv", dataDirectory);
    snprintf(positions, sizeof positions, "%s/positions.csv", dataDirectory);
    if (openLog(logName) != 0) {
        fprintf(stderr, "cannot open the log file %s.xml\n", logName);
        return 1;
    }

    /* Results 0 and 1 are success (1: with warnings, here positions the sample cannot place). */
    int failed = 0;
    uint32_t result = loadParameters(parameters, true);
    printf("ZEQ_LoadParameters %s: %u\n", parameters, result);
    failed |= result > 1;
    result = loadPositions(positions, false, true, false);
    printf("ZEQ_LoadPositions %s: %u (%llu positions)\n", positions, result,
           (unsigned long long)loadedPositionCount());
    failed |= result > 1;
    if (failed) {
        printf("  %s\n", lastMessage());
        return 1;
    }

    result = calculateMargins(resultBase, 1, false, dumpPath, true);
    printf("ZEQ_CalculateMargins: %u (%s)\n", result, result == 0 ? "no warnings" : lastMessage());
    failed |= result > 1;
    snprintf(path, sizeof path, "%s.csv", resultBase);
    printf("Result rows (%s; also %s.xml and the position dump %s):\n", path, resultBase, dumpPath);
    failed |= PrintFile(path);

    /* The same positions as the host's own set: its results come through the callback. */
    resetWarningCount();
    registerLogCallback(PrintWarning, 2);
    const uint32_t set = openPositionSet(PrintResult, NULL, false, true);
    FILE* file = fopen(positions, "rb");
    char line[1024];
    while (file != NULL && fgets(line, sizeof line, file) != NULL) {
        char account[64], exchange[64], contract[64], type[64], expiry[64], regime[64] = "", customerType[64] = "";
        int strike = 0;
        double lots = 0;
        if (sscanf(line, "P,%63[^,],%63[^,],%63[^,],%63[^,],%63[^,],%d,%lf,%63[^,\n],%63[^,\n]", account, exchange,
                   contract, type, expiry, &strike, &lots, regime, customerType) >= 7) {
            failed |= addPosition(set, account, exchange, contract, type, expiry, strike, lots, regime, customerType) != 0;
        }
    }
    if (file != NULL) {
        fclose(file);
    }
    printf("ZEQ_CalculateMarginsForSet, results through the callback:\n");
    result = calculateMarginsForSet(set, false, true);
    printf("ZEQ_CalculateMarginsForSet: %u\n", result);
    failed |= result > 1;
    failed |= closePositionSet(set) != 0;
    registerLogCallback(NULL, 0);
    failed |= unloadParameters() > 1;
    closeLog();
    dlclose(library);
    return failed ? 1 : 0;
}
