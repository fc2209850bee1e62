#include "dio/CachePath.h"

#include <cstdio>
#include <cstring>

const char g_szRoot[] = "..\\";

bool IsSafeFileName(const char* szName, size_t nMax)
{
    size_t n = strnlen(szName, nMax);
    if (n == 0 || n == nMax)
        return false;
    if (std::strcmp(szName, ".") == 0 || std::strcmp(szName, "..") == 0)
        return false;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = static_cast<unsigned char>(szName[i]);
        if (c < 32 || c == 127 || c == '\\' || c == '/' || c == ':')
            return false;
    }
    return true;
}

bool MarketFilePath(char* szPath, const MarketInfo& info, const char* szName)
{
    if (!IsSafeFileName(info.m_szCode, sizeof(info.m_szCode)) || !IsSafeFileName(info.m_szExt, sizeof(info.m_szExt)))
        return false;
    int n = std::snprintf(szPath, MAX_PATH_LEN, "%sdata\\%s\\%s.%s", g_szRoot, info.m_szCode, szName, info.m_szExt);
    return n > 0 && static_cast<size_t>(n) < MAX_PATH_LEN;
}

bool StockFilePath(char* szPath, const MarketInfo& info, const char* szFolder, const char* szCode,
                   const char* szSuffix)
{
    if (!IsSafeFileName(info.m_szCode, sizeof(info.m_szCode)) || !IsSafeFileName(szCode, sizeof(NameTableRow::m_szCode)))
        return false;
    int n = std::snprintf(szPath, MAX_PATH_LEN, "%sdata\\%s\\%s\\%s%s", g_szRoot, info.m_szCode, szFolder, szCode,
                          szSuffix);
    return n > 0 && static_cast<size_t>(n) < MAX_PATH_LEN;
}
