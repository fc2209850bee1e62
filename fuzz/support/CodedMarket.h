// A small market of the fuzz targets: kind 1, two classes open 9:30 to 15:00, its name table
// holding the given codes (classes alternating 0, 1).
#pragma once

#include "dio/MarketData.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline TMarketData* MakeCodedMarket(int iMarket, const char* szCode, const char* const* pszCodes, int nCodes)
{
    MarketInfo info {};
    info.m_byKind = 1;
    std::snprintf(info.m_szName, sizeof info.m_szName, "%s", szCode);
    std::snprintf(info.m_szCode, sizeof info.m_szCode, "%s", szCode);
    std::snprintf(info.m_szExt, sizeof info.m_szExt, "%s", szCode);
    info.m_wCapacity = 16;
    info.m_wClassCount = 2;
    for (MarketClassInfo& c : info.m_aClasses) {
        std::snprintf(c.m_szName, sizeof c.m_szName, "C");
        c.m_byPeriodCount = 1;
        c.m_awOpen[0] = 570;
        c.m_awClose[0] = 900;
    }
    TMarketData* pMarket = new TMarketData(iMarket, info);
    if (pMarket->m_uError)
        abort();
    for (int i = 0; i < nCodes; i++) {
        NameTableRow& row = pMarket->m_pNameTable[i];
        row.m_byMarket = BYTE(iMarket);
        row.m_byClass = BYTE(i % 2);
        std::snprintf(row.m_szCode, sizeof row.m_szCode, "%s", pszCodes[i]);
        row.m_wRow = WORD(i);
    }
    pMarket->m_uStockCount = DWORD(nCodes);
    return pMarket;
}

} // namespace fuzz
