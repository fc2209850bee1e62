// Assertions of the program's invariants: a failure names the condition and the source
// unit, then ends the process. They stay on in every build.
#pragma once

[[noreturn]] void PlatAssertFail(const char* szExpr, const char* szFile, int iLine);

#define E_ASSERT(expr, unit) ((expr) ? (void)0 : PlatAssertFail(#expr, unit, __LINE__))
