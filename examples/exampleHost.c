/*
 * Example host: loads the shared library at run time, prints its version, opens a log file, loads
 * the bundled sample risk parameter file in both encodings (the delimited file on demand, the
 * fixed-width file in full), asks for a margin run without positions, unloads, and prints what was
 * loaded and the log entries the library wrote.
 *
 * Usage: zeq_example [library path] [log name] [sample data directory]
 * The sample data directory holds riskParameters.csv and riskParameters.dat (default: the
 * repository's tests/data).
 */
#include "api/zeq.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef ZEQ_LIBRARY_PATH
#define ZEQ_LIBRARY_PATH "libzeq.so.4"
#endif

#define RESOLVE(handle, name) ((__typeof__(&name))dlsym(handle, #name))

/* The repository's tests/data, found from where this file was compiled. */
static void DefaultDataDirectory(char* out, size_t size)
{
    const char* source = __FILE__;
    const char* slash = strrchr(source, '/');
    if (slash == NULL) {
        snprintf(out, size, "../tests/data");
    } else {
        snprintf(out, size, "%.*s/../tests/data", (int)(slash - source), source);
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
    printf("\n");
    return 0;
}

int main(int argc, char** argv)
{
    const char* libraryPath = argc > 1 ? argv[1] : ZEQ_LIBRARY_PATH;
    const char* logName = argc > 2 ? argv[2] : "zeq_example_log";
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
    __typeof__(&ZEQ_CalculateMargins) calculateMargins = RESOLVE(library, ZEQ_CalculateMargins);
    __typeof__(&ZEQ_GetLastLogMessage) lastMessage = RESOLVE(library, ZEQ_GetLastLogMessage);
    if (!getVersion || !openLog || !closeLog || !loadParameters || !unloadParameters || !calculateMargins ||
        !lastMessage) {
        fprintf(stderr, "missing export in %s\n", libraryPath);
        return 1;
    }

    printf("Library version: %s\n", getVersion());
    if (openLog(logName) != 0) {
        fprintf(stderr, "cannot open the log file %s.xml\n", logName);
        return 1;
    }

    int failed = 0;
    uint32_t result = calculateMargins("", 0, false, "", false);
    printf("ZEQ_CalculateMargins with nothing loaded: %u (%s)\n", result, lastMessage());
    failed |= result != 20;

    /* The same risk parameters in both encodings: the file name decides which (".csv" is delimited). */
    static const struct {
        const char* file;
        bool lazyLoad;
    } samples[] = {{"riskParameters.csv", true}, {"riskParameters.dat", false}};
    for (size_t i = 0; i < sizeof samples / sizeof samples[0]; ++i) {
        char path[8192];
        snprintf(path, sizeof path, "%s/%s", dataDirectory, samples[i].file);
        result = loadParameters(path, samples[i].lazyLoad);
        printf("ZEQ_LoadParameters %s (%s): %u\n", path, samples[i].lazyLoad ? "on demand" : "in full", result);
        if (result != 0) {
            printf("  %s\n", lastMessage());
            failed = 1;
            continue;
        }
        result = calculateMargins("", 0, false, "", false);
        printf("ZEQ_CalculateMargins with parameters and no positions: %u (%s)\n", result, lastMessage());
        failed |= result != 21;
        result = unloadParameters();
        printf("ZEQ_UnloadParameters: %u\n", result);
        failed |= result != 0;
    }
    closeLog();

    char logPath[4096];
    snprintf(logPath, sizeof logPath, "%s.xml", logName);
    printf("Log file %s (what was loaded and unloaded):\n", logPath);
    failed |= PrintFile(logPath);
    dlclose(library);
    return failed ? 1 : 0;
}
