/* A C host that includes only the public header, by its installed name, and links the shared library. */
#include <zeq/zeq.h>

#include <stdio.h>
#include <string.h>

int main(void)
{
    const char* version = ZEQ_GetVersionString();
    if (version == NULL || strcmp(version, ZEQ_VERSION_NUMBER " (64-bit)") != 0) {
        fprintf(stderr, "unexpected version: %s\n", version ? version : "(null)");
        return 1;
    }
    if (ZEQ_CloseLogFile() != 0 || ZEQ_GetLastLogCode() != 0) {
        fprintf(stderr, "unexpected log state\n");
        return 1;
    }
    printf("%s\n", version);
    return 0;
}
