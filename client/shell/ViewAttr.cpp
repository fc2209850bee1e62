/*
 * Builds the default records for views and new panes from two ini files. InitDefaultViewAttr
 * clears the record, takes the instrument from the first listed block with members, loads the
 * detail items and then fills what the view kind needs. NewPaneViewData runs it for the board and
 * the K-line chart and merges both results. Indicator names count only when g_IndexManager knows
 * them in the mode the slot asks for: 2 for the main chart, 0 for sub-charts, 1 for overlays.
 */
#include "client/shell/ViewAttr.h"

#include "dio/BlockGroup.h"
#include "dio/UtilData.h"
#include "include/systoolh.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string DefUiPath()
{
    return std::string(g_szUserPath) + "defui.ini";
}

// The walk over [PARAMETER] "SysBlocks": candidates of 3 to 15 bytes are looked up as block
// names. With bAll false it stops at the first block with members; with bAll true it hands
// every block found to the callback. The callback returns false to stop.
template <typename F>
void WalkSysBlocks(bool bAll, F onBlock)
{
    char szBlocks[512];
    GetPrivateProfileString("PARAMETER", "SysBlocks", GBK("上海期货 大连商品 郑州商品 美汇 上海黄金 LME"), szBlocks,
                            sizeof szBlocks, "..\\CFG\\SETTING.INI");
    const size_t n = std::strlen(szBlocks);
    size_t s = 0;
    // Runs to n inclusive, so the terminating zero closes the last name as a space would.
    for (size_t e = 0; e <= n; ++e) {
        if (e < n && szBlocks[e] != ' ')
            continue;
        const size_t len = e - s;
        if (len < 3 || len > 15) {
            s = e + 1;
            continue;
        }
        char szName[16];
        std::memcpy(szName, szBlocks + s, len);
        szName[len] = 0;
        BlockRecord* pBlock = FindBlockByName(szName);
        // s stays put for an unknown name, so names with spaces can match: for "ABC DEF" the
        // lookup of ABC fails, and at the end the whole 7 bytes are tried. Text that grows past 15
        // bytes unmatched is dropped, which also keeps szName within its 16.
        if (pBlock == nullptr)
            continue; // the name joins the next one
        if (bAll || pBlock->m_uCount > 0) {
            if (!onBlock(pBlock))
                return;
        }
        s = e + 1;
    }
}

// Text before the first comma of an indicator list item, cut to 15 bytes and trimmed.
void CutName(const char* pBegin, size_t len, char* szOut)
{
    // szOut needs room for 16 bytes. Trimming comes after the cut, so leading blanks count towards
    // the 15.
    if (len > 15)
        len = 15;
    std::memcpy(szOut, pBegin, len);
    szOut[len] = 0;
    TrimString(szOut);
}

bool IsIndexOfMode(const char* szName, UINT uMode)
{
    if (szName[0] == 0)
        return false;
    const CMqIndex* pIndex = g_IndexManager.FindIndex(szName);
    return pIndex != nullptr && pIndex->GetIndexMode() == uMode;
}

} // namespace

void LoadDefaultDetailItems(BYTE* pDetailItems, uint32_t* pProperty)
{
    const std::string ini = DefUiPath();
    *pProperty = static_cast<uint32_t>(GetPrivateProfileInt("UI", "Property", 0, ini.c_str()));
    char szItems[256];
    GetPrivateProfileString("UI", "DetailItem", "31,30,29,28,27,17,18,19,20,21,1,2,3,4,5,6,7,8,9,10,11,12,13,14",
                            szItems, sizeof szItems, ini.c_str());
    // sscanf stops at the first item it cannot read and leaves the rest 0. The default text has 24
    // numbers, so slots 24 and 25 are 0 then. %i also takes octal and hexadecimal: 010 gives 8.
    int aItems[VA_DETAIL_USED] = {};
    std::sscanf(szItems, "%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i,%i",
                &aItems[0], &aItems[1], &aItems[2], &aItems[3], &aItems[4], &aItems[5], &aItems[6], &aItems[7],
                &aItems[8], &aItems[9], &aItems[10], &aItems[11], &aItems[12], &aItems[13], &aItems[14],
                &aItems[15], &aItems[16], &aItems[17], &aItems[18], &aItems[19], &aItems[20], &aItems[21],
                &aItems[22], &aItems[23], &aItems[24], &aItems[25]);
    for (int i = 0; i < VA_DETAIL_USED; ++i)
        pDetailItems[i] = static_cast<BYTE>(aItems[i]);
}

VIEW_ATTR_12::VIEW_ATTR_12(ZeroRecord)
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

VIEW_ATTR_12::VIEW_ATTR_12()
    : VIEW_ATTR_12(ZeroRecord{})
{
    // Needs the zeroed record, because the loader leaves detail items 26 to 31 as they are.
    LoadDefaultDetailItems(m_abDetailItems, &m_uProperty);
}

MVCDATA_12::MVCDATA_12(ZeroRecord)
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
}

MVCDATA_12::MVCDATA_12()
    : MVCDATA_12(ZeroRecord{})
{
    SetEmptyMarks();
    LoadDefaultDetailItems(m_abDetailItems, &m_uProperty);
}

void MVCDATA_12::SetEmptyMarks()
{
    // A zero entry does not read as the end of a list, so the marks are bytes of 0xFF, and one in
    // the first entry is enough. As a double, eight such bytes are a NaN, which no == comparison
    // finds: test the bytes.
    m_aOverlayStocks[0].SetEnd();
    for (int i = 0; i < VA_MAX_AREAS; ++i) {
        std::memset(&m_aRefLines[i][0].m_dValue, 0xFF, sizeof(double));
        std::memset(&m_adAreaParams[i][0], 0xFF, sizeof(double));
    }
    for (int i = 0; i < VD_MAX_OVERLAYS; ++i)
        std::memset(&m_adOverlayParams[i][0], 0xFF, sizeof(double));
}

int InitDefaultViewAttr(int16_t nType, VIEW_ATTR_12* pAttr)
{
    std::memset(static_cast<void*>(pAttr), 0, sizeof *pAttr);
    pAttr->m_nType = nType;

    // With false the walk passes on just blocks with members, so m_pItems[0] exists. Without such
    // a block the instrument and block id stay zero.
    WalkSysBlocks(false, [pAttr](BlockRecord* pBlock) {
        const BlockItem& first = pBlock->m_pItems[0];
        pAttr->m_Stock.Set(STKPTR(first.m_uMarket, 0, first.m_uRow));
        pAttr->m_uBlockId = pBlock->m_uId;
        return false;
    });
    LoadDefaultDetailItems(pAttr->m_abDetailItems, &pAttr->m_uProperty);

    const std::string ini = DefUiPath();
    switch (nType) {
    case VIEW_TECH: {
        char szText[256];
        GetPrivateProfileString("UI", "MainGraph", "K", szText, sizeof szText, ini.c_str());
        const char* pComma = std::strchr(szText, ',');
        char szName[16];
        CutName(szText, pComma ? static_cast<size_t>(pComma - szText) : std::strlen(szText), szName);
        // A name that is empty, unknown or of another mode gives way to K, so area 0 does not stay
        // unnamed.
        if (!IsIndexOfMode(szName, 2))
            std::strcpy(szName, "K");
        std::memcpy(pAttr->m_aszAreaNames[0], szName, sizeof szName);
        uint32_t uAreas = 1;
        GetPrivateProfileString("UI", "SubGraph", "VOL,MACD", szText, sizeof szText, ini.c_str());
        const char* p = szText;
        // Area 0 is taken, so sub-charts fill 1 to 5 and a rejected name uses no slot. With
        // VOL,MACD both known as mode 0, they land in areas 1 and 2 and m_uAreas becomes 3.
        while (uAreas < VA_MAX_AREAS) {
            const char* pEnd = std::strchr(p, ',');
            const size_t len = pEnd ? static_cast<size_t>(pEnd - p) : std::strlen(p);
            CutName(p, len, szName);
            if (IsIndexOfMode(szName, 0))
                std::memcpy(pAttr->m_aszAreaNames[uAreas++], szName, sizeof szName);
            if (pEnd == nullptr)
                break;
            p = pEnd + 1;
        }
        pAttr->m_uAreas = uAreas;
        pAttr->m_byPeriod = static_cast<BYTE>(GetPrivateProfileInt("UI", "DefCycle", 8, ini.c_str()));
        pAttr->m_nTopRow = 1;
        return 1;
    }
    case VIEW_REND:
    case VIEW_MSG:
    case VIEW_TEXT:
    case VIEW_ZQNOTE:
        return 1;
    case VIEW_INTESORT:
        pAttr->m_uTabs = 1;
        pAttr->m_auTabIds[0] = 11;
        return 1;
    case VIEW_REPORT: {
        pAttr->m_nFontStep = 1;
        pAttr->m_nTopRow = -1;
        uint32_t uTabs = 0;
        WalkSysBlocks(true, [pAttr, &uTabs](BlockRecord* pBlock) {
            pAttr->m_auTabIds[uTabs++] = pBlock->m_uId;
            // False at 64 tabs ends the walk before the next id would fall outside m_auTabIds.
            return uTabs < VA_MAX_TABS;
        });
        if (uTabs == 0) {
            pAttr->m_auTabIds[0] = 0;
            uTabs = 1;
        }
        pAttr->m_uTabs = uTabs;
        pAttr->m_nSortColumn = 0;
        pAttr->m_uSortDir = 0;
        static const BYTE kColumns[16] = {0, 1, 6, 24, 25, 26, 28, 29, 7, 10, 8, 30, 3, 4, 5, 11};
        std::memcpy(pAttr->m_abColumns, kColumns, sizeof kColumns);
        pAttr->m_uColumns = 16;
        return 1;
    }
    default:
        return 0;
    }
}

MVCDATA_12 NewPaneViewData()
{
    MVCDATA_12 data;
    // The zero constructor avoids reading defui.ini for values that InitDefaultViewAttr clears and
    // loads itself.
    VIEW_ATTR_12 board(ZeroRecord {});
    InitDefaultViewAttr(VIEW_REPORT, &board);
    data.m_uTabs = std::min<uint32_t>(board.m_uTabs, VA_MAX_TABS);
    std::memcpy(data.m_auTabIds, board.m_auTabIds, sizeof data.m_auTabIds);
    data.m_uBlockId = 0; // current tab
    data.m_uColumns = std::min<uint32_t>(board.m_uColumns, VA_MAX_COLUMNS);
    std::memcpy(data.m_abColumns, board.m_abColumns, sizeof data.m_abColumns);
    data.m_uSortColumn = uint32_t(board.m_nSortColumn);
    data.m_uSortDir = 0;
    data.m_uTrendAreas = 2;

    VIEW_ATTR_12 kline(ZeroRecord {});
    InitDefaultViewAttr(VIEW_TECH, &kline);
    data.m_uKAreas = std::min<uint32_t>(kline.m_uAreas, VA_MAX_AREAS);
    std::memcpy(data.m_aszAreaNames, kline.m_aszAreaNames, sizeof data.m_aszAreaNames);
    std::memcpy(data.m_abDetailItems, kline.m_abDetailItems, sizeof data.m_abDetailItems);
    data.m_uProperty = kline.m_uProperty;

    const std::string ini = DefUiPath();
    data.m_byLinked = 0;
    data.m_byInfoWindow = GetPrivateProfileInt("UI", "InfoVisible", 1, ini.c_str()) ? 1 : 0;

    // The overlays: the main chart's list after its first item.
    char szText[256];
    // The default differs from the K used for the main chart: with no MainGraph key, MA becomes an
    // overlay if it is known as mode 1.
    GetPrivateProfileString("UI", "MainGraph", "K,MA", szText, sizeof szText, ini.c_str());
    const char* pItem = std::strchr(szText, ',');
    int nTaken = 0;
    // Items of another mode take no slot, so the names stay packed and, with fewer than 8, the
    // zeroed entry after them ends the list. pItem steps over the comma it stands on and becomes
    // null after the last item.
    while (pItem && nTaken < VD_MAX_OVERLAYS) {
        pItem++;
        const char* pEnd = std::strchr(pItem, ',');
        char szName[16];
        CutName(pItem, pEnd ? size_t(pEnd - pItem) : std::strlen(pItem), szName);
        if (IsIndexOfMode(szName, 1))
            std::memcpy(data.m_aszOverlayNames[nTaken++], szName, sizeof szName);
        pItem = pEnd;
    }
    return data;
}
