/*
 * Holds the layouts of the quote boards' columns and works out the header titles. ReadColumnTables
 * fills one process-wide block from the settings file, falling back to a seed board or built-in
 * defaults, and publishes it in g_pColumnTables; SaveColumnTables writes that block back and
 * FreeColumnTables releases it, so a save has to come before the release. ColumnTableOf picks the
 * layout for a block from its kind and its market's kind. The same facts pick the wording of ids 2
 * and 8, the two titles that depend on the market.
 */
#include "client/boards/BoardColumns.h"

#include "client/shell/ViewAttr.h"
#include "dio/BlockGroup.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

BoardColumnTables* g_pColumnTables = nullptr;

namespace {

const char* const kTitles[BOARD_COLUMN_IDS] = {
    "序", "名称", "昨收", "开盘", "最高", "最低", "最新", "成交量", "成交金额", "代码",
    "涨跌", "幅度%", "振幅%", "量比", "强弱度", "多空平衡", "多头获利", "多头停损", "空头回补", "空头停损",
    "委比", "快速涨跌%", "换手率%", "市盈率", "现手", "买价", "卖价", "结算价", "买量", "卖量",
    "仓差", "时间", "买价/卖价", "买量/卖量", "前成一", "前成二", "前成三", "前成四", "前成五",
};

// Both lists must hold kDefaultCount entries: the count is written separately and is not derived
// from them.
const char* const kDefaultIds = "0,9,1,3,6,10,11,7,24,8,4,5,12,13,21,2";
const char* const kDefaultWidths = "8,8,8,8,8,8,8,8,8,8,8,8,8,8,8,8";
constexpr int kDefaultCount = 16;

// Up to 64 numbers separated by ","; an entry not in the text keeps its value.
void ParseList(const char* szText, int32_t* pOut)
{
    const char* p = szText;
    for (int i = 0; i < BOARD_MAX_COLUMNS && *p; i++) {
        // No digits at p leaves pEnd at p and ends the list. From "0,9,,3" only 0 and 9 are
        // stored: the third entry is empty, so the 3 is not reached.
        char* pEnd = nullptr;
        long v = std::strtol(p, &pEnd, 10);
        if (pEnd == p)
            break;
        // Where long has 64 bits, a plain cast would wrap a huge number instead of keeping it at
        // the limit.
        pOut[i] = int32_t(std::clamp<long>(v, INT32_MIN, INT32_MAX));
        p = pEnd;
        if (*p != ',')
            break;
        p++;
    }
}

std::string JoinList(const int32_t* pValues, int n)
{
    std::string s;
    for (int i = 0; i < n; i++) {
        if (i)
            s += ',';
        s += std::to_string(pValues[i]);
    }
    return s;
}

} // namespace

std::string ColumnSettingFile()
{
    return std::string(g_szUserPath) + "SETTING.INI";
}

std::string ColumnTableSection(int t)
{
    char sz[24];
    std::snprintf(sz, sizeof sz, "TableDef%d", t + 1);
    return sz;
}

void ReadColumnTables(const MVCDATA_12* pSeed)
{
    if (g_pColumnTables)
        return;
    auto* t = static_cast<BoardColumnTables*>(std::malloc(sizeof(BoardColumnTables)));
    if (!t)
        return;
    // Bytes of 0xFF make each int32_t -1, so an id that a short list leaves out stays -1.
    std::memset(t, 0xFF, sizeof *t);
    const std::string f = ColumnSettingFile();
    for (int k = 0; k < BOARD_TABLES; k++) {
        const std::string sSection = ColumnTableSection(k);
        const char* szSection = sSection.c_str();
        // A missing key gives 16, so a user without saved tables gets the default lists. The seed
        // is used only when the file itself holds a Count of 0 or less.
        int nCount = GetPrivateProfileInt(szSection, "Count", kDefaultCount, f.c_str());
        t->m_anSortColumn[k] = 0;
        if (nCount <= 0) {
            // Seeded from the first board's pane, kept within 1..64 columns.
            int32_t aIds[BOARD_MAX_COLUMNS];
            int n = 0, nFixed = 0;
            if (pSeed) {
                n = int(std::min<uint32_t>(pSeed->m_uColumns, BOARD_MAX_COLUMNS));
                for (int i = 0; i < n; i++)
                    aIds[i] = pSeed->m_abColumns[i];
                // The number of fixed columns is taken from the seed's m_uSortDir; without a seed
                // it stays 0.
                nFixed = int(std::min<uint32_t>(pSeed->m_uSortDir, BOARD_MAX_COLUMNS));
            }
            if (n <= 0) {
                n = kDefaultCount;
                std::fill(aIds, aIds + BOARD_MAX_COLUMNS, -1);
                ParseList(kDefaultIds, aIds);
            }
            t->m_anCount[k] = n;
            for (int i = 0; i < n; i++) {
                t->m_anIds[k][i] = aIds[i];
                t->m_anWidths[k][i] = 8;
            }
            // At least one column stays outside the fixed part: with 16 columns a stored 20
            // becomes 15.
            t->m_anFixed[k] = std::clamp(nFixed, 0, n - 1);
            continue;
        }
        nCount = std::min(nCount, BOARD_MAX_COLUMNS);
        t->m_anCount[k] = nCount;
        t->m_anFixed[k] = std::clamp(GetPrivateProfileInt(szSection, "FixedCol", 0, f.c_str()), 0, nCount - 1);
        // 64 numbers of up to 11 characters and their commas fit with room to spare.
        char szList[1024];
        GetPrivateProfileString(szSection, "Id", kDefaultIds, szList, sizeof szList, f.c_str());
        ParseList(szList, t->m_anIds[k]);
        GetPrivateProfileString(szSection, "ColWidth", kDefaultWidths, szList, sizeof szList, f.c_str());
        ParseList(szList, t->m_anWidths[k]);
        // Widths in characters; a wild number from the file must not overflow the pixel widths.
        for (int& w : t->m_anWidths[k])
            w = std::clamp(w, 0, 255);
    }
    // Set last, so a failed allocation leaves the pointer null and a later call tries again.
    g_pColumnTables = t;
}

bool SaveColumnTables()
{
    const BoardColumnTables* t = g_pColumnTables;
    if (!t)
        return true;
    const std::string f = ColumnSettingFile();
    bool bOk = true;
    for (int k = 0; k < BOARD_TABLES; k++) {
        const std::string sSection = ColumnTableSection(k);
        const char* szSection = sSection.c_str();
        // Keeps JoinList within the 64 entries of a row whatever the count holds.
        const int n = std::clamp(t->m_anCount[k], 1, BOARD_MAX_COLUMNS);
        // The write stands left of && so that it still runs after an earlier one failed; bOk only
        // remembers the failure.
        bOk = WritePrivateProfileString(szSection, "Count", std::to_string(t->m_anCount[k]).c_str(), f.c_str()) && bOk;
        bOk = WritePrivateProfileString(szSection, "FixedCol", std::to_string(t->m_anFixed[k]).c_str(), f.c_str()) && bOk;
        bOk = WritePrivateProfileString(szSection, "Id", JoinList(t->m_anIds[k], n).c_str(), f.c_str()) && bOk;
        bOk = WritePrivateProfileString(szSection, "ColWidth", JoinList(t->m_anWidths[k], n).c_str(), f.c_str()) && bOk;
    }
    return bOk;
}

void FreeColumnTables()
{
    std::free(g_pColumnTables);
    g_pColumnTables = nullptr;
}

int BlockMarketKind(const BlockRecord* pBlock)
{
    if (!pBlock || pBlock->m_uMarket >= MAX_MARKETS || !g_apMarkets[pBlock->m_uMarket])
        return -1;
    return g_apMarkets[pBlock->m_uMarket]->m_sInfo.m_byKind;
}

// Preset and user blocks take table 6 whatever their market. Otherwise the market kind decides:
// kind 6 gives table 4, stored as [TableDef5], while -1 and unlisted kinds end in table 6 too.
int ColumnTableOf(const BlockRecord* pBlock)
{
    if (!pBlock || pBlock->m_uKind == BLOCK_PRESET || pBlock->m_uKind == BLOCK_USER)
        return 6;
    switch (BlockMarketKind(pBlock)) {
    case 6: return 4;
    case 1: return 1;
    case 2: return 0;
    case 3: return 2;
    case 4: return 3;
    case 7: return 5;
    default: return 6;
    }
}

// The market kind is tested before the block kind, so a user block on a market of kind 2 shows
// "昨结算" for id 2, not the combined "昨收/昨结".
std::string ColumnTitle(int iId, const BlockRecord* pBlock)
{
    if (iId < 0 || iId >= BOARD_COLUMN_IDS)
        return std::string();
    if (iId == 2 || iId == 8) {
        const int iKind = BlockMarketKind(pBlock);
        if (iKind == 2)
            return GBK(iId == 2 ? "昨结算" : "持仓量");
        if (iKind == 7)
            return GBK(iId == 2 ? "昨收" : "持仓量");
        if (pBlock && (pBlock->m_uKind == BLOCK_PRESET || pBlock->m_uKind == BLOCK_USER))
            return GBK(iId == 2 ? "昨收/昨结" : "额/仓");
    }
    return GBK(kTitles[iId]);
}

// Goes by the table, not the market: a user block gets the combined titles even on a market of
// kind 2, where ColumnTitle gives the single one. Without a block it also gives the combined
// titles, where ColumnTitle falls back to kTitles.
std::string MeasuredColumnTitle(int iId, const BlockRecord* pBlock)
{
    if (iId != 2 && iId != 8)
        return ColumnTitle(iId, pBlock);
    switch (ColumnTableOf(pBlock)) {
    case 0: return GBK(iId == 2 ? "昨结算" : "持仓量");
    case 5: return GBK(iId == 2 ? "昨收" : "持仓量");
    case 1:
    case 2:
    case 3:
    case 4: return GBK(iId == 2 ? "昨收" : "成交金额");
    default: return GBK(iId == 2 ? "昨收/昨结" : "额/仓");
    }
}
