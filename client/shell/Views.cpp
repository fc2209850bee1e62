/*
 * Makes the view of a pane from its type code and holds the plain views used where no maker is
 * registered. CreateView asks the registry first, and each constructor here settles the view's
 * record through InitViewAttr. VN_SHOW reaches the trend, K-line, report and text views through
 * Notify, and TakeShownRecord then swaps the instrument, the block and the shared list reference
 * the view owns. The board keeps no rows of its own: it looks up its block by id on each call,
 * while the hidden grid holds the row count and the current row. Ids, captions and the selected
 * index of its tabs belong together, so the order of steps matters when tabs are added or closed.
 */
#include "client/shell/Views.h"

#include "client/shell/EdtBlk.h"
#include "client/shell/MFrame.h"
#include "client/shell/Registry.h"
#include "client/shell/ViewServices.h"
#include "dio/BlockGroup.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/Grids.h"
#include "platform/forms/Menus.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

TMultiViewChild* CreateView(TMultiViewMain* pPage, int iType, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                            EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
{
    const std::map<int, TViewMaker>& makers = Parts().m_ViewMakers;
    // A registered but empty maker counts as none and falls through to the switch instead of being
    // called.
    if (auto it = makers.find(iType); it != makers.end() && it->second)
        return it->second(pPage, pAttr, pViewData, pHistory, pNode);
    switch (iType) {
    case VIEW_REND: return new TLeastTrend(pPage, pAttr, pViewData, pHistory, pNode);
    case VIEW_TECH: return new TLeastTech(pPage, pAttr, pViewData, pHistory, pNode);
    case VIEW_INTESORT: return new TInteSort(pPage, pAttr, pViewData, pHistory, pNode);
    case VIEW_REPORT: return new TLeastBoard(pPage, pAttr, pViewData, pHistory, pNode);
    case VIEW_MSG: return new TMsgForm(pPage, pAttr, pViewData, pHistory, pNode);
    case VIEW_TEXT: return new TTextForm(pPage, pAttr, pViewData, pHistory, pNode);
    case VIEW_ZQNOTE: return new TZQNote(pPage, pAttr, pViewData, pHistory, pNode);
    default: return new TMultiViewChild(pPage, pViewData, pHistory, pNode);
    }
}

void InitViewAttr(TMultiViewChild* pView, int16_t nType, const VIEW_ATTR_12* pAttr)
{
    // The copy takes over a list handle without adding a reference: the giver has already added
    // one for this view, and the destructors of the list-keeping views give it back.
    if (pAttr)
        pView->m_Attr = *pAttr;
    else
        InitDefaultViewAttr(nType, &pView->m_Attr);
    // Set after the copy, because the given record may come from a view of another kind. The list
    // handling below decides by this type.
    pView->m_Attr.m_nType = nType;
    pView->ApplyColors();
    pView->UpdateHotkeyCaptions();
}

namespace {

// The kinds for which the list fields of a record are read or written here; for all others
// TakeShownRecord leaves them alone.
bool KeepsList(int iType)
{
    return iType == VIEW_REND || iType == VIEW_TECH || iType == VIEW_TEXT;
}

} // namespace

// The handle stays in the record after the release, so a caller must overwrite it or be destroying
// the view. A second call with the same handle would give back a reference the view no longer
// owns.
void ReleaseViewList(TMultiViewChild* pView)
{
    if (RecordCarriesList(&pView->m_Attr))
        ReleaseStockList(pView->m_Attr.m_List.m_uListHandle);
}

void TakeShownRecord(TMultiViewChild* pView, STKPTR stock, int iParam, const VIEW_ATTR_12* pFrom)
{
    VIEW_ATTR_12& a = pView->m_Attr;
    a.m_Stock.Set(stock);
    a.m_uBlockId = uint32_t(iParam);
    // The list stepped through so far goes with every show; only a record of a list-keeping
    // kind brings one (at offset 216).
    if (KeepsList(a.m_nType)) {
        // The old handle is read from the record, so this must come before the new one is written.
        // When the new record names the same list, the reference added for this show keeps it
        // alive: a count of 2 falls to 1, not from 1 to 0.
        ReleaseViewList(pView);
        // No record, or one of a kind without a list, clears the handle to 0, so the release in
        // the destructor does nothing.
        const bool bBrings = pFrom && KeepsList(pFrom->m_nType);
        a.m_List.m_uListHandle = bBrings ? pFrom->m_List.m_uListHandle : 0;
        a.m_List.m_nListPos = bBrings ? pFrom->m_List.m_nListPos : 0;
    }
    pView->Invalidate();
}

// szKind is kept as a pointer, not copied, so it must outlive the view; the constructors here pass
// literals.
TLeastView::TLeastView(int16_t nType, const char* szKind, TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr,
                       MVCDATA_12* pViewData, EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
    : TChildView(pPage, pAttr, pViewData, pHistory, pNode)
    , m_szKind(szKind)
{
    InitViewAttr(this, nType, pAttr);
}

TLeastView::~TLeastView()
{
    ReleaseViewList(this);
}

int TLeastView::Notify(int iCode, STKPTR stock, int iParam, void* pData)
{
    // pData is taken for a VIEW_ATTR_12 only under VN_SHOW, so other codes must leave before the
    // cast.
    if (iCode != VN_SHOW)
        return 0;
    m_nShows++;
    TakeShownRecord(this, stock, iParam, static_cast<const VIEW_ATTR_12*>(pData));
    return 0;
}

void TLeastView::CollectStocks(EArray<STKMS>* pList)
{
    const STKPTR s = Stock();
    if (!GetNameRow(s) || pList->GetSize() >= 256)
        return;
    // The list is shared by several views, so the instrument may be there already. Market and row
    // decide; STKMS carries no class.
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
    // The complement of the background colour: black 0x000000 gives white text 0xFFFFFF, and the
    // reverse.
    SetTextColor(hdc, ColorScheme[0] ^ 0xFFFFFF);
    std::string s = GBK(m_szKind);
    if (const NameTableRow* pRow = GetNameRow(Stock())) {
        char sz[64];
        // The precisions stop the reads after 7 and 9 bytes even when a field holds no NUL. The
        // longest result is 2 + 7 + 1 + 9 = 19 bytes, well inside the buffer.
        std::snprintf(sz, sizeof sz, "  %.7s %.9s", pRow->m_szCode, pRow->m_szName);
        s += sz;
    }
    if (IsTickMode() && m_Attr.m_nType == VIEW_REND)
        s += GBK(" 闪电图");
    TextOut(hdc, 8, 8, s.c_str(), int(s.size()));
}

int TLeastChart::Notify(int iCode, STKPTR stock, int iParam, void* pData)
{
    TLeastView::Notify(iCode, stock, iParam, pData);
    return 1;
}

void TLeastChart::RunChartCommand(int iCode)
{
    // Both codes of a pair act alike here. The flags are toggled, so running a command twice
    // restores the picture; an unknown code returns without a repaint.
    switch (iCode) {
    case 28:
    case 29:
        m_Attr.m_uFlags ^= VAF_DETAIL_SHOWN;
        break;
    case 30:
    case 31:
        m_Attr.m_uFlags ^= VAF_DISTRIBUTION_SHOWN;
        break;
    case 77:
    case 78:
        m_nIndexPage--;
        break;
    case 79:
    case 80:
        m_nIndexPage++;
        break;
    default:
        return;
    }
    Invalidate();
}

bool AddStockToBlock(HWND hOwner, WORD uBlockId, STKPTR stock)
{
    // Nothing is saved or announced unless the append succeeded, so a duplicate or an instrument
    // without a name row causes no file write and no repaint.
    if (!GetNameRow(stock) || !AppendStockToBlock(FindBlockById(uBlockId), stock))
        return false;
    // The block in memory has already changed, so the outcome of the save affects neither the
    // notice to the views nor the result.
    SaveUserBlocksOrTell(hOwner);
    if (MFrame)
        MFrame->BroadcastToViews(VN_BLOCK, stock, uBlockId, nullptr);
    return true;
}

namespace {

// A tab's caption: the block's name without a trailing "市场".
std::string TabCaptionOf(const BlockRecord* pBlock)
{
    // The name may fill its field without a NUL, so the length is bounded by the field size.
    std::string s(pBlock->m_szName, strnlen(pBlock->m_szName, sizeof pBlock->m_szName));
    const std::string sMarket = GBK("市场");
    // Compared as GBK bytes, four for the two characters: the eight bytes of "上海市场" become the
    // four of "上海". A name that is nothing but the suffix gives an empty caption.
    if (s.size() >= sMarket.size() && s.compare(s.size() - sMarket.size(), sMarket.size(), sMarket) == 0)
        s.resize(s.size() - sMarket.size());
    return s;
}

} // namespace

TLeastBoard::TLeastBoard(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                 EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
    : TLeastView(VIEW_REPORT, "报价", pPage, pAttr, pViewData, pHistory, pNode)
{
    // The record may come from outside, and the loop below indexes the id array by this count.
    if (m_Attr.m_uTabs > VA_MAX_TABS)
        m_Attr.m_uTabs = VA_MAX_TABS;
    for (uint32_t i = 0; i < m_Attr.m_uTabs; i++) {
        const BlockRecord* pBlock = FindBlockById(m_Attr.m_auTabIds[i]);
        // An id that names no block still gets an empty caption, so that captions and ids keep the
        // same index.
        m_asTabCaptions.push_back(pBlock ? TabCaptionOf(pBlock) : std::string());
        // When no tab matches the picked block the index stays 0; when an id occurs twice the
        // later tab wins.
        if (m_Attr.m_auTabIds[i] == m_Attr.m_uBlockId)
            m_nTabIndex = int(i);
    }
    // The rows live in the grid; the least board paints only its kind, so the grid stays hidden.
    DrawGrid1 = new TDrawGrid(this);
    DrawGrid1->SetParent(this);
    DrawGrid1->SetVisible(false);
    DrawGrid1->SetColCount(1);
    DrawGrid1->SetFixedCols(0);
    N1 = new TMenuItem(this);
    N1->SetCaption(GBK("添加板块"));
    N3 = new TMenuItem(this);
    N3->SetCaption(GBK("关闭板块"));
    LoadRows();
}

void TLeastBoard::LoadRows()
{
    const int n = RowCount();
    // One header row plus the rows, but at least 2 so that row 1 exists for SetRow: an empty block
    // gives 2, one instrument gives 2, thirty give 31.
    DrawGrid1->SetRowCount(n + 1 > 2 ? n + 1 : 2);
    DrawGrid1->SetFixedRows(1);
    DrawGrid1->SetRow(1);
}

void TLeastBoard::StepList(std::vector<STKPTR>* pStocks, int* pPos) const
{
    for (int i = 0; i < RowCount(); i++)
        pStocks->push_back(RowStock(i));
    *pPos = DrawGrid1->Row() - 1;
}

HWND TLeastBoard::WheelWindow() const
{
    return DrawGrid1->Handle();
}

// A missing or unused block, or one without items, counts as empty. The count is read afresh each
// time, whereas the grid's own row count follows only when LoadRows runs.
int TLeastBoard::RowCount() const
{
    const BlockRecord* pBlock = FindBlockById(WORD(m_Attr.m_uBlockId));
    return pBlock && pBlock->m_bUsed && pBlock->m_pItems ? int(pBlock->m_uCount) : 0;
}

STKPTR TLeastBoard::RowStock(int iRow) const
{
    const BlockRecord* pBlock = FindBlockById(WORD(m_Attr.m_uBlockId));
    // Checked against the block's present count, not the grid's, so a row left over after the
    // block shrank gives the zero value instead of a read past the items.
    if (!pBlock || !pBlock->m_pItems || iRow < 0 || iRow >= int(pBlock->m_uCount))
        return STKPTR(0, 0, 0);
    const BlockItem& it = pBlock->m_pItems[iRow];
    return STKPTR(it.m_uMarket, it.m_uClass, it.m_uRow);
}

void TLeastBoard::SetTabIndex(int iTab)
{
    if (iTab < 0 || iTab >= TabCount())
        return;
    m_nTabIndex = iTab;
    // Must precede LoadRows, which finds the rows through the picked block id.
    m_Attr.m_uBlockId = m_Attr.m_auTabIds[iTab];
    LoadRows();
    Invalidate();
}

bool TLeastBoard::ShowBlockTab(WORD uBlockId)
{
    const BlockRecord* pBlock = FindBlockById(uBlockId);
    if (!pBlock || !pBlock->m_bUsed)
        return false;
    for (int i = 0; i < TabCount(); i++)
        if (m_Attr.m_auTabIds[i] == uBlockId) {
            SetTabIndex(i);
            return true;
        }
    // With 64 tabs the last one is dropped, leaving 63, and tab 0 is selected so that the index
    // never points at the dropped one. The new id then goes into slot 63 and the count returns to
    // 64.
    if (TabCount() >= VA_MAX_TABS) {
        m_Attr.m_uTabs--;
        m_asTabCaptions.resize(m_Attr.m_uTabs);
        SetTabIndex(0);
    }
    m_Attr.m_auTabIds[m_Attr.m_uTabs] = uBlockId;
    // Brings the captions to the tab count first, so the new caption lands at the same index as
    // its id.
    m_asTabCaptions.resize(m_Attr.m_uTabs);
    m_asTabCaptions.push_back(TabCaptionOf(pBlock));
    // Raised before the selection, since SetTabIndex ignores an index at or beyond the count.
    m_Attr.m_uTabs++;
    SetTabIndex(TabCount() - 1);
    return true;
}

void TLeastBoard::N1Click(TObject*)
{
    TEdtBlk dialog(this, BLOCK_MARKET, BLOCK_USER, 0);
    dialog.SetCaption(GBK("添加板块"));
    {
        // The inner scope ends the flag together with the dialog, before the chosen tab is shown.
        CModalFlag modal(1);
        dialog.ShowModal();
    }
    if (dialog.m_bConfirmed)
        ShowBlockTab(dialog.m_uChosen);
}

void TLeastBoard::N3Click(TObject*)
{
    const int n = TabCount();
    if (n <= 1 || m_nTabIndex < 0 || m_nTabIndex >= n)
        return;
    const int i = m_nTabIndex;
    // Closes the gap: with 5 tabs, closing index 1 moves 3 ids down, and closing the last moves
    // none.
    std::memmove(&m_Attr.m_auTabIds[i], &m_Attr.m_auTabIds[i + 1], size_t(n - i - 1) * sizeof(uint16_t));
    m_Attr.m_uTabs = uint32_t(n - 1);
    m_asTabCaptions.erase(m_asTabCaptions.begin() + i);
    // n is still the old count, so n - 2 is the new last index. Closing index 1 of 5 selects the
    // tab that moved into 1; closing index 4 selects 3. The call also loads the rows of that tab's
    // block.
    SetTabIndex(std::min(i, n - 2));
}

void TLeastBoard::N10Click(TObject*)
{
    // The column editor comes with the board.
    m_nColumnEdits++;
}

void TLeastBoard::AddSelectedToBlock(WORD uBlockId)
{
    const int iRow = DrawGrid1->Row() - 1;
    // The header row gives -1, and the blank row of an empty block gives 0 with a row count of 0;
    // both are refused.
    if (iRow >= 0 && iRow < RowCount())
        AddStockToBlock(Handle(), uBlockId, RowStock(iRow));
}

void TLeastBoard::WndProc(TMessage& Message)
{
    if (Message.Msg == UM_BOARD_SORT) {
        m_Attr.m_nSortColumn = int32_t(Message.WParam);
        // Counted before the request, as in RenewSort, because RequestSort leaves counting the
        // pending answer to its caller.
        m_nPendingSorts++;
        RequestSort(1);
        Invalidate();
        return;
    }
    TLeastView::WndProc(Message);
}

int TLeastBoard::VisibleRows() const
{
    const RECT rc = ClientRect();
    // A partly visible row does not count: 410 pixels hold 20 rows, less the header 19. A pane
    // lower than one row would give -1, hence the floor of 0.
    return std::max(0, int(rc.bottom - rc.top) / BOARD_ROW_HEIGHT - 1);
}

void TLeastBoard::CollectStocks(EArray<STKMS>* pList)
{
    const BlockRecord* pBlock = m_Attr.m_uTabs ? FindBlockById(m_Attr.m_auTabIds[0]) : nullptr;
    if (!pBlock || !pBlock->m_pItems)
        return;
    const int nRows = std::min<int>(pBlock->m_uCount, VisibleRows());
    // The list may already hold other views' instruments, so the limit of 256 and the duplicate
    // test apply to the whole list, not just to this board's share.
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
    // While some pane is zoomed, only that pane asks for snapshots.
    if (m_pPage && m_pPage->HasZoomedPane() && !m_bZoomed)
        return;
    // Gathered apart first, because CollectStocks adds instruments whether or not their snapshot
    // has arrived; only those still lacking one are passed on and use up room in the caller's
    // list.
    EArray<STKMS> mine(64);
    CollectStocks(&mine);
    for (int i = 0; i < mine.GetSize() && pList->GetSize() < 256; i++) {
        const STKMS& s = mine.GetAt(i);
        TMarketData* pMarket = s.m_byMarket < MAX_MARKETS ? g_apMarkets[s.m_byMarket] : nullptr;
        // The market index, the snapshot table and the row range are tested in this order before
        // the entry itself is read.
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

void TLeastChart::FormKeyDown(TObject*, WORD& Key, TShiftState Shift)
{
    // Keys are recorded in order of arrival, and Key is handed back unchanged.
    m_aKeys.push_back({Key, Shift});
}

TLeastTrend::TLeastTrend(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                         EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
    : TLeastChart(VIEW_REND, "分时", pPage, pAttr, pViewData, pHistory, pNode)
{
}

void TLeastTrend::N16Click(TObject*)
{
    m_Attr.m_uFlags ^= VAF_TICK_MODE;
    Invalidate();
}

TLeastTech::TLeastTech(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                       EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
    : TLeastChart(VIEW_TECH, "K线", pPage, pAttr, pViewData, pHistory, pNode)
{
    auto item = [this](const char* szCaption) {
        auto* p = new TMenuItem(this);
        p->SetCaption(GBK(szCaption));
        return p;
    };
    N25 = item("不除权");
    N27 = item("前复权");
    N28 = item("后复权");
    N29 = item("商品叠加");
    N20 = item("套利分析");
    NLine = item("画线工具");
    N30 = item("指标管理");
    N37 = item("坐标反转");
    // Matches the initial m_nAdjust of ADJUST_NONE; RunTechCommand keeps the two in step from then
    // on.
    N25->SetChecked(true);
}

void TLeastTech::RunTechCommand(TECH_COMMAND eCommand)
{
    // Indexed by the command's value, so the order here must follow TECH_COMMAND up to
    // TC_ADJUST_BACKWARD; a command inserted in the enum needs its item at the same place.
    TMenuItem* const apItems[] = {N29, N20, NLine, N30, N37, N25, N27, N28};
    if (eCommand < 0 || eCommand > TC_ADJUST_BACKWARD)
        return; // the axis items have no stand-in
    TMenuItem* pItem = apItems[eCommand];
    m_aForwarded.push_back(pItem);
    if (eCommand == TC_REVERSE_AXIS) {
        m_bAxisReversed = !m_bAxisReversed;
        N37->SetChecked(m_bAxisReversed);
    } else if (eCommand >= TC_ADJUST_NONE) {
        // The three adjustment items exclude one another: the chosen one is checked and the other
        // two are cleared.
        for (TMenuItem* p : {N25, N27, N28})
            p->SetChecked(p == pItem);
        // The mode is the distance from TC_ADJUST_NONE, which itself gives 0, so the adjustment
        // modes must run in the same order as the commands.
        m_nAdjust = eCommand - TC_ADJUST_NONE;
    }
    Invalidate();
}


void TLeastTech::SetPeriod(int iCycle)
{
    // Tested before the narrowing to a byte, where 257 would pass as 1. A value outside 1 to 14
    // leaves period and picture as they were.
    if (iCycle >= 1 && iCycle <= 14) {
        m_Attr.m_byPeriod = BYTE(iCycle);
        Invalidate();
    }
}

void TLeastTech::SetIndex(const char* szName, int)
{
    // A name longer than VA_NAME_LEN - 1 bytes is cut and still terminated. Only area 0 changes,
    // and the mode argument has no effect here.
    std::snprintf(m_Attr.m_aszAreaNames[0], VA_NAME_LEN, "%s", szName);
    Invalidate();
}

TInteSort::TInteSort(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                     EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
    : TChildView(pPage, pAttr, pViewData, pHistory, pNode)
{
    InitViewAttr(this, VIEW_INTESORT, pAttr);
}

bool TInteSort::SelectedStock(STKPTR* pStock) const
{
    // Covers both the initial -1 and a selection left beyond the end of a shorter list; *pStock is
    // then untouched.
    if (m_nSelected < 0 || m_nSelected >= int(m_aItems.size()))
        return false;
    *pStock = m_aItems[size_t(m_nSelected)];
    return true;
}

void TMsgForm::N8Click(TObject*)
{
    m_bArticleOpen = 0;
    // Shown before the focus test, since a hidden control cannot take the focus.
    NewsList->SetVisible(true);
    if (NewsList->CanFocus())
        NewsList->SetFocus();
    Invalidate();
}

TMsgForm::TMsgForm(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                   EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
    : TChildView(pPage, pAttr, pViewData, pHistory, pNode)
{
    InitViewAttr(this, VIEW_MSG, pAttr);
    NewsList = new TListBox(this);
    NewsList->SetParent(this);
    NewsList->SetAlign(alClient);
}

TTextForm::TTextForm(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                     EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
    : TChildView(pPage, pAttr, pViewData, pHistory, pNode)
{
    InitViewAttr(this, VIEW_TEXT, pAttr);
}

// This view does not derive from TLeastView, so it needs its own release here and its own VN_SHOW
// handling below.
TTextForm::~TTextForm()
{
    ReleaseViewList(this);
}

int TTextForm::Notify(int iCode, STKPTR stock, int iParam, void* pData)
{
    if (iCode == VN_SHOW)
        TakeShownRecord(this, stock, iParam, static_cast<const VIEW_ATTR_12*>(pData));
    return 0;
}

TZQNote::TZQNote(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                 EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
    : TChildView(pPage, pAttr, pViewData, pHistory, pNode)
{
    // Notes are not a list-keeping kind, so this view holds no list reference and needs no release
    // at its end.
    InitViewAttr(this, VIEW_ZQNOTE, pAttr);
}
