/* A C host that includes only the public header and links the shared library. */
#include "api/zeq.h"

#include <stdio.h>
#include <string.h>

int main(void)
{
    const char* version = ZEQ_GetVersionString();
    if (version == NULL || strcmp(version, "4.5.0.1 (64-bit)") != 0) {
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
