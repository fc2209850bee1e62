#include "client/shell/Views.h"

#include "client/shell/StockList.h"
#include "client/shell/ViewHelpers.h"
#include "dio/BlockGroup.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace {
std::map<int, TViewMaker>& ViewMakers()
{
    static std::map<int, TViewMaker> s_Makers;
    return s_Makers;
}
} // namespace

void SetViewMaker(int iType, TViewMaker pMaker)
{
    if (pMaker)
        ViewMakers()[iType] = pMaker;
    else
        ViewMakers().erase(iType);
}

TMultiViewChild* CreateView(TMultiViewMain* pPage, int iType, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                            EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
{
    if (auto it = ViewMakers().find(iType); it != ViewMakers().end())
        return it->second(pPage, pAttr, pViewData, pHistory, pNode);
    switch (iType) {
    case VIEW_REND: return new TRendForm(pPage, pAttr, pViewData, pHistory, pNode);
    case VIEW_TECH: return new TTechForm(pPage, pAttr, pViewData, pHistory, pNode);
    case VIEW_INTESORT: return new TInteSort(pPage, pAttr, pViewData, pHistory, pNode);
    case VIEW_REPORT: return new TLeastBoard(pPage, pAttr, pViewData, pHistory, pNode);
    case VIEW_MSG: return new TMsgForm(pPage, pAttr, pViewData, pHistory, pNode);
    case VIEW_TEXT: return new TTextForm(pPage, pAttr, pViewData, pHistory, pNode);
    case VIEW_ZQNOTE: return new TZQNote(pPage, pAttr, pViewData, pHistory, pNode);
    default: return new TMultiViewChild(pPage, pViewData, pHistory, pNode);
    }
}

TLeastView::TLeastView(int16_t nType, const char* szKind, TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr,
                       MVCDATA_12* pViewData, EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
    : TChildView(pPage, pAttr, pViewData, pHistory, pNode)
    , m_szKind(szKind)
{
    if (pAttr)
        m_Attr = *pAttr;
    else
        InitDefaultViewAttr(nType, &m_Attr);
    m_Attr.m_nType = nType;
    ApplyColors();
    UpdateHotkeyCaptions();
}

TLeastView::~TLeastView()
{
    if (CarriesList())
        ReleaseStockList(m_Attr.m_List.m_uListHandle);
}

bool TLeastView::CarriesList() const
{
    const int t = m_Attr.m_nType;
    return (t == VIEW_REND || t == VIEW_TECH || t == VIEW_TEXT) && m_Attr.m_List.m_uListHandle != 0;
}

int TLeastView::Notify(int iCode, STKPTR stock, int iParam, void* pData)
{
    if (iCode != VN_SHOW)
        return 0;
    m_nShows++;
    m_Attr.m_Stock.Set(stock);
    m_Attr.m_uBlockId = uint32_t(iParam);
    const int t = m_Attr.m_nType;
    const auto* pAttr = static_cast<const VIEW_ATTR_12*>(pData);
    auto keepsList = [](int iType) { return iType == VIEW_REND || iType == VIEW_TECH || iType == VIEW_TEXT; };
    // Only a record of a list-keeping kind carries a list at offset 216.
    if (pAttr && keepsList(t) && keepsList(pAttr->m_nType)) {
        // The caller took a reference for us.
        if (CarriesList())
            ReleaseStockList(m_Attr.m_List.m_uListHandle);
        m_Attr.m_List.m_uListHandle = pAttr->m_List.m_uListHandle;
        m_Attr.m_List.m_nListPos = pAttr->m_List.m_nListPos;
    }
    Invalidate();
    return 0;
}

void TLeastView::CollectStocks(EArray<STKMS>* pList)
{
    const STKPTR s = Stock();
    if (!GetNameRow(s) || pList->GetSize() >= 256)
        return;
    for (int i = 0; i < pList->GetSize(); i++)
        if (pList->GetAt(i).m_byMarket == s.m_byMarket && pList->GetAt(i).m_wRow == s.m_wRow)
            return;
    pList->Add(STKMS {s.m_byMarket, s.m_wRow});
}

void TLeastView::Paint()
{
    TChildView::Paint();
    HDC hdc = Canvas()->Handle();
    RECT rc = ClientRect();
    HBRUSH hBack = CreateSolidBrush(ColorScheme[0]);
    FillRect(hdc, &rc, hBack);
    DeleteObject(hBack);
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, ColorScheme[0] ^ 0xFFFFFF);
    std::string s = GBK(m_szKind);
    if (const NameTableRow* pRow = GetNameRow(Stock())) {
        char sz[64];
        std::snprintf(sz, sizeof sz, "  %.7s %.9s", pRow->m_szCode, pRow->m_szName);
        s += sz;
    }
    if (IsTickMode() && m_Attr.m_nType == VIEW_REND)
        s += GBK(" 闪电图");
    TextOut(hdc, 8, 8, s.c_str(), int(s.size()));
}

int TDrawView::Notify(int iCode, STKPTR stock, int iParam, void* pData)
{
    TLeastView::Notify(iCode, stock, iParam, pData);
    return 1;
}

TLeastBoard::TLeastBoard(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                 EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
    : TLeastView(VIEW_REPORT, "报价", pPage, pAttr, pViewData, pHistory, pNode)
{
    if (m_Attr.m_uTabs > VA_MAX_TABS)
        m_Attr.m_uTabs = VA_MAX_TABS;
}

int TLeastBoard::VisibleRows() const
{
    const RECT rc = ClientRect();
    return std::max(0, int(rc.bottom - rc.top) / BOARD_ROW_HEIGHT - 1);
}

void TLeastBoard::CollectStocks(EArray<STKMS>* pList)
{
    const BlockRecord* pBlock = m_Attr.m_uTabs ? FindBlockById(m_Attr.m_auTabIds[0]) : nullptr;
    if (!pBlock || !pBlock->m_pItems)
        return;
    const int nRows = std::min<int>(pBlock->m_uCount, VisibleRows());
    for (int i = 0; i < nRows && pList->GetSize() < 256; i++) {
        const BlockItem& it = pBlock->m_pItems[i];
        bool bHeld = false;
        for (int j = 0; j < pList->GetSize() && !bHeld; j++)
            bHeld = pList->GetAt(j).m_byMarket == it.m_uMarket && pList->GetAt(j).m_wRow == it.m_uRow;
        if (!bHeld)
            pList->Add(STKMS {it.m_uMarket, it.m_uRow});
    }
}

void TLeastBoard::CollectSnapshotStocks(EArray<STKMS>* pList)
{
    if (m_pPage && m_pPage->HasZoomedPane() && !m_bZoomed)
        return;
    EArray<STKMS> mine(64);
    CollectStocks(&mine);
    for (int i = 0; i < mine.GetSize() && pList->GetSize() < 256; i++) {
        const STKMS& s = mine.GetAt(i);
        TMarketData* pMarket = s.m_byMarket < MAX_MARKETS ? g_apMarkets[s.m_byMarket] : nullptr;
        if (!pMarket || !pMarket->m_pSnapshots || s.m_wRow >= pMarket->m_uStockCount ||
            pMarket->m_pSnapshots[s.m_wRow].m_bFilled)
            continue;
        bool bHeld = false;
        for (int j = 0; j < pList->GetSize() && !bHeld; j++)
            bHeld = pList->GetAt(j).m_byMarket == s.m_byMarket && pList->GetAt(j).m_wRow == s.m_wRow;
        if (!bHeld)
            pList->Add(s);
    }
}

void TLeastBoard::RemoveBlockTab(WORD uBlockId)
{
    uint32_t n = std::min<uint32_t>(m_Attr.m_uTabs, VA_MAX_TABS);
    for (uint32_t i = 0; i < n; i++)
        if (m_Attr.m_auTabIds[i] == uBlockId) {
            std::memmove(&m_Attr.m_auTabIds[i], &m_Attr.m_auTabIds[i + 1], (n - i - 1) * sizeof(uint16_t));
            m_Attr.m_uTabs = --n;
            Invalidate();
            return;
        }
}

TRendForm::TRendForm(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                     EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
    : TDrawView(VIEW_REND, "分时", pPage, pAttr, pViewData, pHistory, pNode)
{
}

void TRendForm::N16Click(TObject*)
{
    m_Attr.m_uFlags ^= VAF_TICK_MODE;
    Invalidate();
}

void TRendForm::FormKeyDown(TObject*, WORD wKey, TShiftState Shift)
{
    m_aKeys.push_back({wKey, Shift});
}

TTechForm::TTechForm(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                     EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
    : TDrawView(VIEW_TECH, "K线", pPage, pAttr, pViewData, pHistory, pNode)
{
}

void TTechForm::SetPeriod(int iCycle)
{
    if (iCycle >= 1 && iCycle <= 14) {
        m_Attr.m_byPeriod = BYTE(iCycle);
        Invalidate();
    }
}

void TTechForm::SetIndex(const char* szName, int)
{
    std::snprintf(m_Attr.m_aszAreaNames[0], VA_NAME_LEN, "%s", szName);
    Invalidate();
}

void TTechForm::FormKeyDown(TObject*, WORD wKey, TShiftState Shift)
{
    m_aKeys.push_back({wKey, Shift});
}

TInteSort::TInteSort(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                     EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
    : TLeastView(VIEW_INTESORT, "综合排名", pPage, pAttr, pViewData, pHistory, pNode)
{
}

TMsgForm::TMsgForm(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                   EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
    : TLeastView(VIEW_MSG, "新闻", pPage, pAttr, pViewData, pHistory, pNode)
{
    NewsList = new TListBox(this);
    NewsList->SetParent(this);
    NewsList->SetAlign(alClient);
}

TTextForm::TTextForm(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                     EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
    : TLeastView(VIEW_TEXT, "背景资料", pPage, pAttr, pViewData, pHistory, pNode)
{
}

TZQNote::TZQNote(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                 EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
    : TLeastView(VIEW_ZQNOTE, "券商公告", pPage, pAttr, pViewData, pHistory, pNode)
{
}
