// Outside programs and shared objects over POSIX.
//
// Programs start without a shell: the arguments reach the program byte for byte (GBK text
// stays GBK), argv[0] is the program's own path. Paths are program paths ('\' or '/').
#pragma once

#include "platform/core/PlatTypes.h"

#include <string>
#include <vector>

// Starts szProgram with the given arguments in szFolder (the current directory when null or
// empty). The child's id, or -1 with *pError set (errno values: a missing or non-executable
// program, a missing folder, a failed exec all fail here). With bDetached the child is
// reaped in the background and its id is only for information. The child has this
// process's environment with the "NAME=value" entries of aEnvironment set over it.
long SpawnProgram(const char* szProgram, const std::vector<std::string>& aArgs, const char* szFolder,
                  bool bDetached, int* pError, const std::vector<std::string>& aEnvironment = {});
// Waits for a child that was not detached; its exit code, or -1 when it was ended by a
// signal or cannot be waited for.
int WaitProgram(long iPid);
// Ends a child that was not detached (SIGTERM); the caller still waits for it.
void EndProgram(long iPid);

// Shared objects. A module is loaded from an absolute path, resolving every symbol at once
// and keeping them to itself; null when it cannot be loaded (LoadLibraryError tells why).
typedef void* HMODULE;
HMODULE LoadLibrary(const char* szPath);
void* GetProcAddress(HMODULE hModule, const char* szName);
BOOL FreeLibrary(HMODULE hModule);
std::string LoadLibraryError();
