/*
 * Example host: loads the shared library at run time, prints its version, opens a log file, makes
 * a margin call and prints the log entries it wrote.
 *
 * Usage: zeq_example [library path] [log name]
 */
#include "api/zeq.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

#ifndef ZEQ_LIBRARY_PATH
#define ZEQ_LIBRARY_PATH "libzeq.so.4"
#endif

#define RESOLVE(handle, name) ((__typeof__(&name))dlsym(handle, #name))

int main(int argc, char** argv)
{
    const char* libraryPath = argc > 1 ? argv[1] : ZEQ_LIBRARY_PATH;
    const char* logName = argc > 2 ? argv[2] : "zeq_example_log";

    void* library = dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "cannot load %s: %s\n", libraryPath, dlerror());
        return 1;
    }
    __typeof__(&ZEQ_GetVersionString) getVersion = RESOLVE(library, ZEQ_GetVersionString);
    __typeof__(&ZEQ_OpenLogFile) openLog = RESOLVE(library, ZEQ_OpenLogFile);
    __typeof__(&ZEQ_CloseLogFile) closeLog = RESOLVE(library, ZEQ_CloseLogFile);
    __typeof__(&ZEQ_CalculateMargins) calculateMargins = RESOLVE(library, ZEQ_CalculateMargins);
    __typeof__(&ZEQ_GetLastLogMessage) lastMessage = RESOLVE(library, ZEQ_GetLastLogMessage);
    if (!getVersion || !openLog || !closeLog || !calculateMargins || !lastMessage) {
        fprintf(stderr, "missing export in %s\n", libraryPath);
        return 1;
    }

    printf("Library version: %s\n", getVersion());
    if (openLog(logName) != 0) {
        fprintf(stderr, "cannot open the log file %s.xml\n", logName);
        return 1;
    }
    uint32_t result = calculateMargins("", 0, false, "", false);
    printf("ZEQ_CalculateMargins with nothing loaded: %u (%s)\n", result, lastMessage());
    closeLog();

    char path[4096];
    snprintf(path, sizeof path, "%s.xml", logName);
    FILE* log = fopen(path, "rb");
    if (log == NULL) {
        fprintf(stderr, "cannot read %s\n", path);
        return 1;
    }
    printf("Log file %s:\n", path);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, log)) > 0) {
        fwrite(buffer, 1, n, stdout);
    }
    fclose(log);
    printf("\n");
    dlclose(library);
    return result == 20 ? 0 : 1;
}
