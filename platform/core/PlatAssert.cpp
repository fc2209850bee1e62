/*
 * Prints a failed assertion to standard error, flushes it, then aborts the process.
 */
#include "platform/core/PlatAssert.h"

#include <cstdio>
#include <cstdlib>

void PlatAssertFail(const char* szExpr, const char* szFile, int iLine)
{
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", szExpr, szFile, iLine);
    std::fflush(stderr);
    std::abort();
}
