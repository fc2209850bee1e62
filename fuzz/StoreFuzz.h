// Shared set-up of the market-store fuzz targets: an installation tree in the scratch folder
// (its "bin" the current directory while an input runs), a stock market "SH" with two classes of 240 trading
// minutes whose day starts at midnight, and the files a target puts there.
#pragma once

#include "fuzz/support/Scratch.h"

#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/UtilData.h"
#include "platform/core/PlatFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz {

// POSIX path of the tree, ending with '/'.
inline const std::string& Tree()
{
    static const std::string s_sTree = [] {
        std::string tree = ScratchFolder("telvaro-store-fuzz");
        for (const char* szSub : { "bin", "cfg", "user", "data", "data/SH", "data/SH/tick", "data/SH/trend", "data/SH/day",
                                   "data/SH/min1", "data/SH/min", "data/SH/hour" })
            CreateDirectory(ProgramPath(tree + szSub).c_str());
        std::snprintf(g_szUserPath, sizeof(g_szUserPath), "%s\\", ProgramPath(tree + "user").c_str());
        // The market's clock: the files written now are of its day.
        TUtilData::UpdateCurrentTime();
        return tree;
    }();
    return s_sTree;
}

// The tree's program folder is the current directory for the length of one input; the
// fuzzer's own relative paths (corpus, artifacts) work again after it.
class CInTree {
public:
    CInTree()
        : m_sSaved(GetCurrentDirectory())
    {
        SetCurrentDirectory(ProgramPath(Tree() + "bin").c_str());
    }
    ~CInTree() { SetCurrentDirectory(m_sSaved.c_str()); }
    CInTree(const CInTree&) = delete;
    CInTree& operator=(const CInTree&) = delete;

private:
    std::string m_sSaved;
};

// What globals save as the process ends (the news index) lands in the tree: its program
// folder is made the current directory again at exit.
inline void EndInTree()
{
    Tree();
    std::atexit([] { SetCurrentDirectory(ProgramPath(Tree() + "bin").c_str()); });
}

inline void PutFile(const std::string& relative, const void* pData, size_t nSize)
{
    WriteWholeFile(Tree() + relative, pData, nSize);
}

// The bytes of a file of the tree; empty when it cannot be read.
inline std::string GetFile(const std::string& relative)
{
    std::string s;
    if (FILE* f = std::fopen((Tree() + relative).c_str(), "rb")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

inline MarketInfo StockInfo(WORD wCapacity)
{
    MarketInfo info;
    std::memset(&info, 0, sizeof(info));
    info.m_byKind = 1;
    std::strcpy(info.m_szCode, "SH");
    std::strcpy(info.m_szExt, "SH");
    info.m_wCapacity = wCapacity;
    info.m_wClassCount = 2;
    for (int i = 0; i < 2; i++) {
        MarketClassInfo& cls = info.m_aClasses[i];
        cls.m_byPeriodCount = 2;
        cls.m_awOpen[0] = 570;
        cls.m_awClose[0] = 690;
        cls.m_awOpen[1] = 780;
        cls.m_awClose[1] = 900;
        cls.m_wDayStart = 0;
    }
    return info;
}

// A market at index iMarket of the market table whose name table holds nRows rows "600000",
// "600001", ... (class 1), replacing what was there.
inline TMarketData* PutMarket(int iMarket, const MarketInfo& info, int nRows)
{
    CInTree inTree;
    NameTableRow rows[16];
    std::memset(rows, 0, sizeof(rows));
    for (int i = 0; i < nRows && i < 16; i++) {
        std::snprintf(rows[i].m_szCode, sizeof(rows[i].m_szCode), "6000%02d", i);
        rows[i].m_byClass = 1;
        rows[i].m_uPriceDivisor = 100;
    }
    PutFile(std::string("data/SH/nametbl.") + info.m_szExt, rows, sizeof(NameTableRow) * static_cast<size_t>(nRows));
    delete g_apMarkets[iMarket];
    g_apMarkets[iMarket] = new TMarketData(iMarket, info);
    g_apMarkets[iMarket]->LoadNameTable();
    if (g_nMarketCount <= iMarket)
        g_nMarketCount = iMarket + 1;
    return g_apMarkets[iMarket];
}

// Keeps the market's day that of the clock, so that the day's files written now are never
// stale, even across midnight.
inline void FollowClock(TMarketData* pMarket)
{
    TUtilData::UpdateCurrentTime();
    pMarket->m_sToday = TUtilData::m_sCurrentTime;
    for (PackedDateTime& tDate : pMarket->m_asClassDate)
        tDate = pMarket->m_sToday;
}

} // namespace fuzz
