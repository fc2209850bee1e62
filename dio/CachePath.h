// Paths of the market-data cache. The root is the parent of the program folder; every
// market has a folder named after its code under "data". Names that come from the
// configuration or the name tables become path components only when they are safe.
#pragma once

#include "include/DataStruct.h"

#include <cstddef>

enum : size_t { MAX_PATH_LEN = 260 };

extern const char g_szRoot[]; // "..\"

// A file or folder name of at most nMax bytes: not empty, terminated within nMax bytes, no
// '\', '/' or ':', no control character, and not "." or "..".
bool IsSafeFileName(const char* szName, size_t nMax);

// "..\data\<market>\<name>.<market extension>"; false when a part is unsafe or the path is
// too long.
bool MarketFilePath(char* szPath, const MarketInfo& info, const char* szName);
// "..\data\<market>\<folder>\<code><suffix>".
bool StockFilePath(char* szPath, const MarketInfo& info, const char* szFolder, const char* szCode,
                   const char* szSuffix);
