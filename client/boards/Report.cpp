/*
 * Shows the instruments of one block at a time as a grid, with a tab per block, columns from
 * shared tables and a flash on changed cells. TabsChange copies the block's items into m_aRows;
 * RequestSort then reorders them in place or asks g_pNormalClnt, whose answer returns as a message
 * naming a temp file that LoadSortAnswer turns into sort keys. m_nSortSerial ties an answer to the
 * newest request. Tab ids are held both in m_aTabBlocks and in m_Attr and have to change together.
 * Grid row r shows m_aRows[r - 1], row 0 being the header.
 */
#include "client/boards/Report.h"

#include "client/shell/Terminal.h"
#include "client/shell/ViewAttr.h"
#include "client/shell/ViewServices.h"
#include "dio/BlockGroup.h"
#include "dio/DataIO.h"
#include "dio/LiveQuote.h"
#include "dio/MarketData.h"
#include "dio/NameTableMove.h"
#include "dio/NormalClnt.h"
#include "dio/UtilData.h"
#include "include/EMEMOP.h"
#include "include/EMap.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/MsgBox.h"
#include "platform/win/PlainWnd.h"
#include "platform/win/VirtualKey.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Vertical scroll bar -> the window procedure it had before the hook.
EMap<HWND, WNDPROC>& ScrollBarProcs()
{
    // A function-local static, built on first use and shared by the boards, because the hook
    // procedure is a plain function that has just the window handle to find its predecessor by.
    static EMap<HWND, WNDPROC> s_Procs(10);
    return s_Procs;
}

constexpr int kHeaderColumnsOff = 30; // header double-clicks never sort by ids 30 and above

// RequestSort orders these ids in place, so no answer follows whose loading would repaint the
// grid. Id 0 goes by SortRowsByOrder, ids 1 and 9 by SortRowsByName.
bool IsLocalSort(int iId)
{
    return iId == 0 || iId == 1 || iId == 9;
}

// For these ids RequestSort sends nothing and the rows keep the order they have. Ids 22 and 23
// need the test here because the header double-click stops just those from 30 up.
bool IsUnsortable(int iId)
{
    return iId == 22 || iId == 23 || (iId >= 30 && iId <= 33);
}

// Relies on the order of the kind numbers: those up to and including BLOCK_PRESET count as system
// kinds. A null block is not one. DropHiddenRows uses this to leave other blocks untouched.
bool IsSystemBlock(const BlockRecord* pBlock)
{
    return pBlock && pBlock->m_uKind <= BLOCK_PRESET;
}

std::string TabCaption(const BlockRecord* pBlock)
{
    if (!pBlock)
        return std::string();
    // The name may fill its array with no terminating zero, hence the bounded length.
    std::string s(pBlock->m_szName, strnlen(pBlock->m_szName, sizeof pBlock->m_szName));
    const std::string suffix = GBK("市场");
    // The strict size test keeps a block whose whole name is the suffix from getting an empty
    // caption. In GBK the suffix is 4 bytes, so an 8-byte name ending in it is cut to its first 4.
    if (s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0)
        s.resize(s.size() - suffix.size());
    return s;
}

// An instrument with no row in the name table gives an empty string, which callers then compare
// like an ordinary code.
std::string RowCode(const BOARD_ROW& r)
{
    const NameTableRow* p = GetNameRow(STKPTR(r.m_byMarket, 0, r.m_wRow));
    return p ? std::string(p->m_szCode, strnlen(p->m_szCode, sizeof p->m_szCode)) : std::string();
}

STKPTR RowStock(const BOARD_ROW& r)
{
    return STKPTR(r.m_byMarket, r.m_byClass, r.m_wRow);
}

// Appends to a list that may already hold entries, so duplicates are looked for by market and row;
// the class plays no part. The linear search stays cheap because CollectRows stops at 256 entries.
void AddUnique(EArray<STKMS>* pList, const BOARD_ROW& r)
{
    for (int i = pList->GetSize() - 1; i >= 0; i--)
        if (pList->GetAt(i).m_byMarket == r.m_byMarket && pList->GetAt(i).m_wRow == r.m_wRow)
            return;
    pList->Add(STKMS {r.m_byMarket, r.m_wRow});
}

float ReadF32(const BYTE* p)
{
    float f;
    // The floats of a sort record start at odd offsets such as 3, so the bytes are copied instead
    // of reading through a cast pointer, which would be misaligned.
    std::memcpy(&f, p, 4);
    return f;
}

} // namespace

LRESULT ScrollBarHookProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // While g_bScrollDragging is set, DrawGrid1TopLeftChanged posts no resubscribe, so a drag over
    // many rows ends in one request and not in one per step.
    if (uMsg == WM_LBUTTONDOWN)
        g_bScrollDragging = 1;
    else if (uMsg == WM_CAPTURECHANGED && HWND(lParam) != hWnd) {
        // For WM_CAPTURECHANGED lParam is the window that gains the capture. If that is the bar
        // itself the drag goes on; otherwise it is over and the rows now in view are subscribed.
        g_bScrollDragging = 0;
        if (g_hMainFrame)
            PostMessage(g_hMainFrame, UM_RESUBSCRIBE, 0, 0);
    }
    WNDPROC pfnOld = nullptr;
    // A bar with no entry in the map gets 0 and no further handling, so the entry has to exist for
    // as long as the hook is installed.
    if (!ScrollBarProcs().Lookup(hWnd, pfnOld) || !pfnOld)
        return 0;
    return pfnOld(hWnd, uMsg, wParam, lParam);
}

// Goes up by one when a board hooks its bar and down again when ~TReport removes the entry.
int HookedScrollBars()
{
    return ScrollBarProcs().GetCount();
}

// Settings are laid down in layers: pAttr or the defaults, then what the stored record holds, then
// clamping to the array sizes. The controls follow, since ApplyColors works on the grid and the
// bars. No rows are loaded here; InitAfterShow does that through TabsChange.
TReport::TReport(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                 EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
    : TChildView(pPage, pAttr, pViewData, pHistory, pNode)
{
    m_bResetPos = 0;
    if (pAttr)
        m_Attr = *pAttr;
    else
        InitDefaultViewAttr(VIEW_REPORT, &m_Attr);
    m_Attr.m_nType = VIEW_REPORT;
    // A board record carries tabs where list-keeping views keep their list.
    if (MVCDATA_12* d = m_pViewData) {
        // The stored counts bound the copies below, so they are cut to the array sizes first. A
        // count of 0 leaves the tabs or columns that came with pAttr.
        const uint32_t nTabs = std::min<uint32_t>(d->m_uTabs, VA_MAX_TABS);
        if (nTabs > 0) {
            m_Attr.m_uTabs = nTabs;
            std::memcpy(m_Attr.m_auTabIds, d->m_auTabIds, nTabs * sizeof(uint16_t));
        }
        bool bCurrentIsTab = false;
        for (uint32_t i = 0; i < nTabs; i++)
            bCurrentIsTab |= d->m_auTabIds[i] == d->m_uBlockId;
        // A current block that is not among the tabs gives way to the first one: tabs 5, 7, 9 with
        // current block 8 open on 5.
        if (nTabs > 0)
            m_Attr.m_uBlockId = bCurrentIsTab ? d->m_uBlockId : d->m_auTabIds[0];
        const uint32_t nColumns = std::min<uint32_t>(d->m_uColumns, VA_MAX_COLUMNS);
        if (nColumns > 0) {
            m_Attr.m_uColumns = nColumns;
            std::memcpy(m_Attr.m_abColumns, d->m_abColumns, nColumns);
        }
        m_Attr.m_nSortColumn = int32_t(d->m_uSortColumn);
        m_Attr.m_uSortDir = d->m_uSortDir; // the fixed columns
    }
    // Clamped once more because pAttr may have supplied these values without passing through the
    // limits above. The font step has the same range, 0 to 10, that VN_ZOOM keeps.
    m_Attr.m_uTabs = std::min<uint32_t>(m_Attr.m_uTabs, VA_MAX_TABS);
    m_Attr.m_uColumns = std::min<uint32_t>(m_Attr.m_uColumns, VA_MAX_COLUMNS);
    m_Attr.m_nFontStep = std::clamp(m_Attr.m_nFontStep, 0, 10);

    // A tab that holds the instrument: the current block first, then the others in order.
    const STKPTR stock = Stock();
    // Compares market and row and ignores the class. A block that is absent, unused or without
    // items holds nothing.
    auto holds = [&stock](WORD uId) {
        const BlockRecord* p = FindBlockById(uId);
        if (!p || !p->m_bUsed || !p->m_pItems)
            return false;
        for (int i = 0; i < p->m_uCount; i++)
            if (p->m_pItems[i].m_uMarket == stock.m_byMarket && p->m_pItems[i].m_uRow == stock.m_wRow)
                return true;
        return false;
    };
    // Runs just for an instrument the name table knows; otherwise the block chosen so far stands,
    // whatever it contains.
    if (GetNameRow(stock) && !holds(WORD(m_Attr.m_uBlockId))) {
        bool bFound = false;
        for (uint32_t i = 0; i < m_Attr.m_uTabs && !bFound; i++)
            if (holds(m_Attr.m_auTabIds[i])) {
                m_Attr.m_uBlockId = m_Attr.m_auTabIds[i];
                bFound = true;
            }
        if (!bFound) {
            // The market's own block becomes a new last tab (or the 64th).
            const uint32_t i = std::min<uint32_t>(m_Attr.m_uTabs, VA_MAX_TABS - 1);
            // The market number serves as the block id here. With 3 tabs it goes into slot 3 and
            // the count becomes 4; with a full row the last slot is overwritten and the count
            // stays.
            m_Attr.m_auTabIds[i] = stock.m_byMarket;
            m_Attr.m_uTabs = i + 1;
            m_Attr.m_uBlockId = stock.m_byMarket;
        }
    }

    // Comes ahead of ApplyColors, whose SetupColumns leaves at once while g_pColumnTables is null.
    ReadColumnTables(m_pViewData);

    // Both arrays are allocated once at full size and zeroed, and m_aKeys[i] belongs to
    // m_aRows[i]. CopyBlockRows cuts the block to this size, so reloading a tab allocates nothing
    // here.
    m_aRows.reset(new BOARD_ROW[BOARD_MAX_ROWS]());
    m_aKeys.reset(new double[BOARD_MAX_ROWS]());
    m_bGridLines = m_Terminal.Settings.bGridLines ? 1 : 0;
    m_bInvertFlash = uint32_t(GetPrivateProfileInt("Parameter", "InvertDisplay", 0, "..\\CFG\\SETTING.INI"));

    SetBorderStyle(bsNone);
    ToolPanel = new TPanel(this);
    ToolPanel->SetParent(this);
    ToolPanel->SetAlign(alBottom);
    ToolPanel->SetHeight(19);
    ToolPanel->SetBevelOuter(bvNone);
    // Holds the horizontal bar inside the bottom strip. With it hidden, its 60 pixels go to the
    // tabs, which fill what is left.
    Panel1 = new TPanel(this);
    Panel1->SetParent(ToolPanel);
    Panel1->SetAlign(alRight);
    Panel1->SetWidth(60);
    Panel1->SetBevelOuter(bvNone);
    Panel1->SetBevelInner(bvLowered);
    ScrollBar1 = new TScrollBar(this);
    ScrollBar1->SetParent(Panel1);
    ScrollBar1->SetAlign(alClient);
    ScrollBar1->SetKind(sbHorizontal);
    ScrollBar1->OnScroll = [this](TObject* s, TScrollCode c, int& p) { ScrollBar1Scroll(s, c, p); };
    Tabs = new TTabSet(this);
    Tabs->SetParent(ToolPanel);
    Tabs->SetAlign(alClient);
    Tabs->Font()->SetName("Verdana");
    Tabs->Font()->SetHeight(-12);
    // Index changes made under m_bQuietTabs load nothing. Methods that set the flag call
    // TabsChange themselves when the rows have to change, so a block is loaded once and at a known
    // point.
    Tabs->OnChange = [this](TObject* s, int t, bool& bAllow) {
        if (!m_bQuietTabs)
            TabsChange(s, t, bAllow);
    };
    Tabs->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { MakeActive(); };
    Panel2 = new TPanel(this);
    Panel2->SetParent(this);
    Panel2->SetAlign(alRight);
    Panel2->SetWidth(18);
    Panel2->SetBevelOuter(bvLowered);
    Panel3 = new TPanel(this);
    Panel3->SetParent(Panel2);
    Panel3->SetAlign(alTop);
    Panel3->SetHeight(15);
    Panel3->SetBevelOuter(bvNone);
    ScrollBar2 = new TScrollBar(this);
    ScrollBar2->SetParent(Panel2);
    ScrollBar2->SetAlign(alClient);
    ScrollBar2->SetKind(sbVertical);
    ScrollBar2->OnScroll = [this](TObject* s, TScrollCode c, int& p) { ScrollBar2Scroll(s, c, p); };

    DrawGrid1 = new TMsgDrawGrid(this);
    DrawGrid1->SetParent(this);
    DrawGrid1->SetAlign(alClient);
    DrawGrid1->SetBorderStyle(bsNone);
    DrawGrid1->SetColor(clBlack);
    DrawGrid1->SetColCount(9);
    DrawGrid1->SetDefaultColWidth(80);
    DrawGrid1->SetDefaultRowHeight(20);
    // DrawGrid1DrawCell paints the whole cell, background included.
    DrawGrid1->SetDefaultDrawing(false);
    DrawGrid1->SetFixedCols(0);
    DrawGrid1->SetFixedRows(1);
    // The header is a fixed row and the grid needs a row beyond it, so an empty board still has 2
    // rows, the second drawn blank.
    DrawGrid1->SetRowCount(2);
    // Lines are drawn inside the cells by DrawGrid1DrawCell, so turning them on or off takes a
    // repaint and no new sizes.
    DrawGrid1->SetGridLineWidth(0);
    DrawGrid1->SetOptions(goColSizing | goColMoving | goThumbTracking);
    // The board has its own two bars in panels, kept in step by UpdateVScrollBar and
    // UpdateHScrollBar.
    DrawGrid1->SetScrollBars(ssNone);
    DrawGrid1->Font()->SetName(GBK("黑体"));
    DrawGrid1->Font()->SetHeight(-15);
    DrawGrid1->OnDrawCell = [this](TObject* s, int c, int r, const RECT& rc, TGridDrawState st) {
        DrawGrid1DrawCell(s, c, r, rc, st);
    };
    DrawGrid1->OnColumnMoved = [this](TObject* s, int f, int t) { DrawGrid1ColumnMoved(s, f, t); };
    DrawGrid1->OnDblClick = [this](TObject* s) { DrawGrid1DblClick(s); };
    DrawGrid1->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { DrawGrid1KeyDown(s, k, sh); };
    DrawGrid1->OnKeyDown2 = [this](TObject* s, DWORD k, bool& h) { DrawGrid1KeyDown2(s, k, h); };
    DrawGrid1->OnKeyUp2 = [this](TObject* s, DWORD k, bool& h) { DrawGrid1KeyUp2(s, k, h); };
    DrawGrid1->OnLButtonDown = [this](TObject* s, int x, int y, bool& h) { DrawGrid1LButtonDown(s, x, y, h); };
    DrawGrid1->OnLButtonUp = [this](TObject* s, int x, int y, bool& h) { DrawGrid1LButtonUp(s, x, y, h); };
    DrawGrid1->OnRButtonDown = [this](TObject* s, int x, int y, bool& h) { DrawGrid1RButtonDown(s, x, y, h); };
    DrawGrid1->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { DrawGrid1MouseMove(s, sh, x, y); };
    DrawGrid1->OnTopLeftChanged = [this](TObject* s) { DrawGrid1TopLeftChanged(s); };

    // The flash timer runs while a flash is on.
    Timer1 = new TTimer(this);
    Timer1->SetEnabled(false);
    // One tick is a tenth of a second, and m_uFlashTick counts these ticks while the timer runs.
    Timer1->SetInterval(100);
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };

    // The vertical bar's own procedure goes through the hook, which brackets its drags.
    if (HWND hBar = ScrollBar2->Handle()) {
        WNDPROC pfnOld = SetWindowProc(hBar, ScrollBarHookProc);
        // If the map can't take the entry, the old procedure is put back, because an unlisted bar
        // would have its messages swallowed. The hook is not stored as its own predecessor, which
        // would make it call itself without end.
        if (pfnOld && pfnOld != ScrollBarHookProc && !ScrollBarProcs().SetAt(hBar, pfnOld))
            SetWindowProc(hBar, pfnOld);
    }

    // SetupColumns, called by ApplyColors, replaces the sort column with the table's. The wanted
    // one is kept here and put back if it is still among the columns; if not, the table's choice
    // stands.
    const int iSort = m_Attr.m_nSortColumn;
    ApplyColors();
    for (uint32_t i = 0; i < m_Attr.m_uColumns; i++)
        if (m_Attr.m_abColumns[i] == iSort)
            m_Attr.m_nSortColumn = iSort;
    m_bDescending = 1;
    m_nSortSerial = 0;
    BuildPopupMenu();
    UpdateHotkeyCaptions();
}

TReport::~TReport()
{
    // The timer's handler reads the grid and the rows, so it is stopped before anything is taken
    // apart.
    Timer1->SetEnabled(false);
    if (m_bDropTarget)
        RevokeInstrumentDropTarget(DrawGrid1);
    if (HWND hBar = ScrollBar2->Handle()) {
        WNDPROC pfnOld = nullptr;
        if (ScrollBarProcs().Lookup(hBar, pfnOld)) {
            // The old procedure goes back before the entry is removed. In the other order a
            // message arriving in between would find no predecessor and be dropped.
            SetWindowProc(hBar, pfnOld);
            ScrollBarProcs().RemoveKey(hBar);
        }
    }
    for (HFONT h : {m_hNameFont, m_hCellFont, m_hHeaderFont})
        if (h)
            DeleteObject(h);
}

void TReport::BuildFonts()
{
    HFONT* apFonts[3] = {&m_hNameFont, &m_hCellFont, &m_hHeaderFont};
    for (int i = 0; i < 3; i++) {
        // Runs again on a zoom or a colour change, so the previous font handle is released first;
        // the fields own their fonts until the destructor.
        if (*apFonts[i])
            DeleteObject(*apFonts[i]);
        *apFonts[i] = CreateSchemeFont(11 + i, 0, m_Attr.m_nFontStep - 1);
    }
}

// The order counts: SetupColumns measures text with the new fonts, and the horizontal bar is
// worked out from the column widths that result.
void TReport::ApplyColors()
{
    BuildFonts();
    SetupColumns();
    UpdateHScrollBar();
    DrawGrid1->SetFixedColor(TColor(ColorScheme[CLR_GRID_HEADER]));
    DrawGrid1->SetColor(TColor(ColorScheme[CLR_GRID_ODD_ROW]));
    DrawGrid1->Invalidate();
    ColorCmdBox();
}

COLORREF TReport::CmdBoxBackColor() const
{
    return ColorScheme[CLR_GRID_ODD_ROW];
}

// ---------------------------------------------------------------------------------------
// Tabs and blocks

void TReport::InitAfterShow()
{
    // The flag keeps a second call from registering the target twice and tells the destructor
    // whether there is one to revoke.
    if (!m_bDropTarget)
        m_bDropTarget = RegisterInstrumentDropTarget(DrawGrid1, Handle());
    m_Attr.m_uTabs = std::min<uint32_t>(m_Attr.m_uTabs, VA_MAX_TABS);
    m_bQuietTabs = true;
    Tabs->Tabs()->Clear();
    m_nTabs = 0;
    for (uint32_t i = 0; i < m_Attr.m_uTabs; i++) {
        const BlockRecord* p = FindBlockById(m_Attr.m_auTabIds[i]);
        // Ids whose block is gone are passed over, so later tabs move up: ids 4, 9, 12 with 9
        // unused give tab 0 for block 4 and tab 1 for block 12.
        if (!p || !p->m_bUsed)
            continue;
        m_aTabBlocks[m_nTabs++] = m_Attr.m_auTabIds[i];
        Tabs->Tabs()->Add(TabCaption(p));
    }
    // The record keeps the tabs shown: later changes index both alike.
    std::copy_n(m_aTabBlocks, m_nTabs, m_Attr.m_auTabIds);
    m_Attr.m_uTabs = uint32_t(m_nTabs);
    m_bQuietTabs = false;
    // TabsChange and SetupColumns below both reset the sort column from the table, so it is saved
    // here and restored after them.
    const int iSort = m_Attr.m_nSortColumn;
    int iTab = -1;
    for (int i = 0; i < m_nTabs && iTab < 0; i++)
        if (m_aTabBlocks[i] == m_Attr.m_uBlockId)
            iTab = i;
    if (iTab < 0 && m_nTabs > 0)
        iTab = 0;
    if (iTab >= 0) {
        m_bQuietTabs = true;
        // The index is set quietly and the load called by hand, so the block is loaded exactly
        // once whether or not the index really changes.
        Tabs->SetTabIndex(iTab);
        m_bQuietTabs = false;
        bool bAllow = true;
        TabsChange(Tabs, iTab, bAllow);
    }
    SetupColumns();
    for (uint32_t i = 0; i < m_Attr.m_uColumns; i++)
        if (m_Attr.m_abColumns[i] == iSort)
            m_Attr.m_nSortColumn = iSort;
    PlaceOnInstrument(true, false);
    TakeSelectedInstrument();
    // Raising the serial makes OnSortAnswer discard the answer to a request TabsChange may just
    // have sent with the table's sort column.
    m_nSortSerial++;
    RequestSort();
    DrawGrid1->Invalidate();
    PostResubscribe();
}

// Brings m_aRows back to the block's own item order and clears the flash marks. LoadSortAnswer
// depends on that order to pair rows with records.
void TReport::CopyBlockRows()
{
    m_nRows = 0;
    if (!m_pCurBlock || !m_pCurBlock->m_pItems)
        return;
    // Items beyond BOARD_MAX_ROWS are left out, as the row array ends there.
    const int n = std::min<int>(m_pCurBlock->m_uCount, BOARD_MAX_ROWS);
    for (int i = 0; i < n; i++) {
        const BlockItem& it = m_pCurBlock->m_pItems[i];
        BOARD_ROW& r = m_aRows[size_t(i)];
        r.m_byMarket = it.m_uMarket;
        r.m_byClass = it.m_uClass;
        r.m_wRow = it.m_uRow;
        r.m_wOrder = it.m_uOrder;
        SetRowFlash(r, 0, 0);
    }
    m_nRows = n;
    // Has to follow a change of the rows or their order, because RowIndexOf answers from a cached
    // map until it is told that the map is stale.
    RowsChanged();
}

// Takes out rows whose code is on the hidden list of a system block. Pass bWithKeys after a sort
// by key, so that key i still belongs to row i.
void TReport::DropHiddenRows(bool bWithKeys)
{
    if (!IsSystemBlock(m_pCurBlock))
        return;
    // One byte longer than the name and zeroed, so a name that fills its array still ends in a
    // zero.
    char szName[sizeof m_pCurBlock->m_szName + 1] = {};
    std::memcpy(szName, m_pCurBlock->m_szName, sizeof m_pCurBlock->m_szName);
    const std::vector<std::string> hidden = ReadHiddenCodes(szName);
    if (hidden.empty())
        return;
    // Goes from the end so that a removal shifts just rows already checked. With 10 rows and i at
    // 7, the 2 rows behind it move down by one.
    for (int i = m_nRows - 1; i >= 0; i--) {
        const std::string code = RowCode(m_aRows[size_t(i)]);
        if (std::find(hidden.begin(), hidden.end(), code) == hidden.end())
            continue;
        std::memmove(&m_aRows[size_t(i)], &m_aRows[size_t(i) + 1], size_t(m_nRows - i - 1) * sizeof(BOARD_ROW));
        if (bWithKeys)
            std::memmove(&m_aKeys[size_t(i)], &m_aKeys[size_t(i) + 1], size_t(m_nRows - i - 1) * sizeof(double));
        m_nRows--;
    }
    RowsChanged();
}

// Gives the zero-based index or -1. The map is built on the first lookup after a change, so a run
// of quote notices costs one pass over the rows and not one each.
int TReport::RowIndexOf(BYTE byMarket, WORD wRow)
{
    if (m_bRowIndexStale) {
        m_RowIndex.clear();
        m_RowIndex.reserve(size_t(m_nRows));
        // Market and row share one key: market 2, row 5 gives 0x20005. If an instrument stands
        // twice, emplace keeps its first row.
        for (int i = 0; i < m_nRows; i++)
            m_RowIndex.emplace(uint32_t(m_aRows[size_t(i)].m_byMarket) << 16 | m_aRows[size_t(i)].m_wRow, i);
        m_bRowIndexStale = false;
    }
    auto it = m_RowIndex.find(uint32_t(byMarket) << 16 | wRow);
    return it == m_RowIndex.end() ? -1 : it->second;
}

// Turns the index into a grid row, so -1 for an unknown instrument becomes 0, the header row,
// which callers read as not found.
int TReport::FindRowOf(STKPTR stock)
{
    return RowIndexOf(stock.m_byMarket, stock.m_wRow) + 1;
}

void TReport::TakeSelectedInstrument()
{
    const int r = DrawGrid1->Row();
    // On an empty board the grid still selects its blank row 1; the test then leaves the
    // remembered instrument as it was.
    if (r >= 1 && r <= m_nRows)
        m_Attr.m_Stock.Set(RowStock(m_aRows[size_t(r - 1)]));
}

void TReport::PlaceOnInstrument(bool bKeepStoredTop, bool bResetPos)
{
    const int v = std::max(1, VisibleRows());
    // 0 stands both for a wanted reset and for an instrument not on this board; either way the
    // board goes to its first row.
    const int r = bResetPos ? 0 : FindRowOf(Stock());
    const auto onTop = [this] {
        DrawGrid1->SetRow(1);
        DrawGrid1->SetTopRow(1);
    };
    if (r <= 0) {
        onTop();
        return;
    }
    int top = OneThirdTopRow(r, v, m_nRows);
    const int stored = m_Attr.m_nTopRow;
    if (bKeepStoredTop && stored >= std::max(1, r - v) && stored >= top)
        top = stored;
    DrawGrid1->SetTopRow(top);
    DrawGrid1->SetRow(r);
    // Selecting a row can scroll the grid to bring it into view, so the top row is set again after
    // it.
    DrawGrid1->SetTopRow(top);
}

// The one place that loads a block into the grid. The block is set first because the column table
// depends on it; then come rows, hidden codes, row count and position, each step using the one
// before. An index outside the tabs is allowed but loads nothing.
void TReport::TabsChange(TObject*, int iNewTab, bool& bAllowChange)
{
    bAllowChange = true;
    if (iNewTab < 0 || iNewTab >= m_nTabs)
        return;
    Tabs->SetSelectedColor(clBtnFace);
    m_nBrowseTab = -1;
    // An answer still on its way was asked for the previous block; with the serial raised,
    // OnSortAnswer drops it.
    m_nSortSerial++;
    m_nCurTab = iNewTab;
    m_Attr.m_uBlockId = m_aTabBlocks[iNewTab];
    m_pCurBlock = FindBlockById(m_aTabBlocks[iNewTab]);
    if (m_pCurBlock && !m_pCurBlock->m_bUsed)
        m_pCurBlock = nullptr;
    if (!m_pCurBlock || !m_pCurBlock->m_pItems)
        return;
    SetupColumns();
    CopyBlockRows();
    DropHiddenRows(false);
    // One row for the header plus the data, but at least 2: 30 instruments give 31 rows, none
    // gives 2.
    DrawGrid1->SetRowCount(std::max(m_nRows + 1, 2));
    DrawGrid1->SetCol(DrawGrid1->FixedCols() < DrawGrid1->ColCount() ? DrawGrid1->FixedCols() : 0);
    PlaceOnInstrument(false, false);
    TakeSelectedInstrument();
    UpdateVScrollBar();
    UpdateHScrollBar();
    // Before the view is shown no request leaves from here; InitAfterShow sends its own at its
    // end.
    if (m_bShown) {
        RequestSort();
        PostResubscribe();
    }
    DrawGrid1->Invalidate();
    if (DrawGrid1->CanFocus())
        DrawGrid1->SetFocus();
}

void TReport::ReloadCurrentTab()
{
    bool bAllow = true;
    TabsChange(Tabs, m_nCurTab, bAllow);
}

// Returns true when the block ends up on a tab. A block that already has one is selected and
// loaded again, not added twice.
bool TReport::AddBlockTab(WORD uBlockId)
{
    for (int i = 0; i < m_nTabs; i++)
        if (m_aTabBlocks[i] == uBlockId) {
            m_bQuietTabs = true;
            Tabs->SetTabIndex(i);
            m_bQuietTabs = false;
            bool bAllow = true;
            TabsChange(Tabs, i, bAllow);
            return true;
        }
    if (m_nTabs >= BOARD_MAX_TABS) {
        // No hot key may replace the board while the box is up.
        const CModalFlag modal(1);
        MessageBox(Handle(), GBK("最多只能同时显示 64 个板块。要添加板块，请先移除一些不使用的板块。  "), GBK("提示"),
                   MB_OK | MB_ICONINFORMATION);
        return false;
    }
    // The id goes into both arrays and the count before TabsChange runs, since that looks the
    // block up by tab index.
    m_aTabBlocks[m_nTabs] = uBlockId;
    m_Attr.m_auTabIds[m_nTabs] = uBlockId;
    m_Attr.m_uTabs = uint32_t(m_nTabs + 1);
    m_bQuietTabs = true;
    Tabs->Tabs()->Add(TabCaption(FindBlockById(uBlockId)));
    m_nTabs++;
    Tabs->SetTabIndex(m_nTabs - 1);
    m_bQuietTabs = false;
    bool bAllow = true;
    TabsChange(Tabs, m_nTabs - 1, bAllow);
    return true;
}

bool TReport::ShowBlockTab(WORD uBlockId)
{
    const BlockRecord* pBlock = FindBlockById(uBlockId);
    if (!pBlock || !pBlock->m_bUsed)
        return false;
    // Checked first, so that no tab is given up for a block the row already holds.
    bool bHeld = false;
    for (int i = 0; i < m_nTabs; i++)
        bHeld |= m_aTabBlocks[i] == uBlockId;
    // A 65th block takes the last tab's place.
    if (!bHeld && m_nTabs >= BOARD_MAX_TABS) {
        m_nTabs--;
        m_Attr.m_uTabs = uint32_t(m_nTabs);
        m_bQuietTabs = true;
        // Tab 0 is selected before the last one is deleted, so the deleted tab is not the selected
        // one. AddBlockTab then finds room and shows no message box.
        Tabs->SetTabIndex(0);
        Tabs->Tabs()->Delete(m_nTabs);
        m_bQuietTabs = false;
    }
    return AddBlockTab(uBlockId);
}

void TReport::StepList(std::vector<STKPTR>* pStocks, int* pPos) const
{
    // The list follows the order on screen, so stepping from another view goes by the current
    // sort. The position is zero-based, hence the 1 taken off the grid row.
    for (int i = 0; i < m_nRows; i++) {
        const BOARD_ROW& r = m_aRows[size_t(i)];
        pStocks->push_back(STKPTR(r.m_byMarket, r.m_byClass, r.m_wRow));
    }
    *pPos = DrawGrid1->Row() - 1;
}

HWND TReport::WheelWindow() const
{
    return DrawGrid1->Handle();
}

void TReport::N3Click(TObject*)
{
    // The last remaining tab is not closed here, so the board keeps a block to show.
    if (m_nTabs < 2)
        return;
    int k = -1;
    for (int i = 0; i < m_nTabs && k < 0; i++)
        if (m_aTabBlocks[i] == m_Attr.m_uBlockId)
            k = i;
    if (k < 0)
        return;
    // Closes the gap in both id arrays. With 4 tabs and k at 1, the 2 ids behind it move down by
    // one.
    std::memmove(&m_aTabBlocks[k], &m_aTabBlocks[k + 1], size_t(m_nTabs - k - 1) * sizeof(uint16_t));
    std::memmove(&m_Attr.m_auTabIds[k], &m_Attr.m_auTabIds[k + 1], size_t(m_nTabs - k - 1) * sizeof(uint16_t));
    m_nTabs--;
    m_Attr.m_uTabs = uint32_t(m_nTabs);
    m_bQuietTabs = true;
    Tabs->Tabs()->Delete(k);
    // The left neighbour becomes current, or the new first tab if the first was closed.
    const int t = k > 0 ? k - 1 : 0;
    // Passing through -1 makes the next call a real change of index, whatever index the deletion
    // left.
    Tabs->SetTabIndex(-1);
    Tabs->SetTabIndex(t);
    m_bQuietTabs = false;
    bool bAllow = true;
    TabsChange(Tabs, t, bAllow);
}

// Three cases: the current block with other tabs beside it goes through N3Click, a sole current
// block is replaced by a default one, and a tab in the background is taken out without reloading
// the grid.
void TReport::RemoveBlockTab(WORD uBlockId)
{
    if (uBlockId == m_Attr.m_uBlockId && m_nTabs > 1) {
        N3Click(nullptr);
        return;
    }
    if (uBlockId == m_Attr.m_uBlockId) {
        char szList[512] = {};
        GetPrivateProfileString("PARAMETER", "SysBlocks", GBK("上海期货 大连商品 郑州商品 美汇 上海黄金 LME"), szList,
                                sizeof szList, "..\\CFG\\SETTING.INI");
        std::string first(szList);
        // Takes the text up to the first blank. If there is none, find gives npos and the whole
        // string is the name.
        first = first.substr(0, first.find(' '));
        const BlockRecord* p = first.empty() ? nullptr : FindBlockByName(first.c_str());
        // A name with no matching block gives id 0, and the board then has a single tab for that
        // id.
        const WORD uId = p ? p->m_uId : 0;
        m_aTabBlocks[0] = uId;
        m_Attr.m_auTabIds[0] = uId;
        m_Attr.m_uTabs = 1;
        m_nTabs = 1;
        m_bQuietTabs = true;
        Tabs->Tabs()->Clear();
        Tabs->Tabs()->Add(TabCaption(FindBlockById(uId)));
        Tabs->SetTabIndex(0);
        m_bQuietTabs = false;
        bool bAllow = true;
        TabsChange(Tabs, 0, bAllow);
        return;
    }
    for (int i = 0; i < m_nTabs; i++)
        if (m_aTabBlocks[i] == uBlockId) {
            std::memmove(&m_aTabBlocks[i], &m_aTabBlocks[i + 1], size_t(m_nTabs - i - 1) * sizeof(uint16_t));
            std::memmove(&m_Attr.m_auTabIds[i], &m_Attr.m_auTabIds[i + 1], size_t(m_nTabs - i - 1) * sizeof(uint16_t));
            m_nTabs--;
            m_Attr.m_uTabs = uint32_t(m_nTabs);
            // Tabs behind the removed one move left: with tab 3 current and tab 1 removed, the
            // current one becomes 2. The block shown is the same, so nothing is loaded.
            if (m_nCurTab > i)
                m_nCurTab--;
            m_bQuietTabs = true;
            Tabs->Tabs()->Delete(i);
            Tabs->SetTabIndex(m_nCurTab);
            m_bQuietTabs = false;
            return;
        }
}

// ---------------------------------------------------------------------------------------
// Notifications

bool TReport::IsVisibleBoard() const
{
    // A zoomed pane covers the others on its page, so a board counts as visible if nothing is
    // zoomed or it is the zoomed one. Without a page it counts as visible.
    return !m_pPage || !m_pPage->HasZoomedPane() || m_bZoomed;
}

int TReport::Notify(int iCode, STKPTR stock, int iParam, void* pData)
{
    switch (iCode) {
    case VN_QUOTE: {
        // For this notice pData is no pointer but carries the bits of the changed fields in its
        // value.
        const DWORD uFlags = DWORD(uintptr_t(pData));
        const int i = RowIndexOf(stock.m_byMarket, stock.m_wRow);
        if (i >= 0) {
            if (uFlags) {
                // The row gets the current tick as its stamp, and m_uLastFlash remembers the
                // newest one so that Timer1Timer can tell when to stop. The timer is started just
                // when it is at rest.
                SetRowFlash(m_aRows[size_t(i)], m_uFlashTick, uFlags);
                m_uLastFlash = m_uFlashTick;
                if (!Timer1->Enabled())
                    Timer1->SetEnabled(true);
            }
            RedrawRow(i + 1, true);
        }
        return 1;
    }
    case VN_SHOW:
        if (AddBlockTab(WORD(iParam & 0xFFFF))) {
            // Set after AddBlockTab, since loading the tab puts the table's sort column in. The
            // raised serial then voids the request that the load may have sent. pData carries the
            // column id by value.
            m_Attr.m_nSortColumn = int(intptr_t(pData));
            m_nSortSerial++;
            RequestSort();
            if (IsLocalSort(m_Attr.m_nSortColumn))
                DrawGrid1->Invalidate();
        }
        return 1;
    case VN_TIMER:
        // Parameter 0 turns the page, 1 asks again for the current sort and 2 fetches column 21
        // for the rows in view.
        if (iParam == 0) {
            if (DrawGrid1->Row() < DrawGrid1->RowCount() - 1) {
                // Posted as a key press and release, so the paging, the hold on subscriptions and
                // the final resubscribe work as they do for a real key.
                PostMessage(DrawGrid1->Handle(), WM_KEYDOWN, VK_NEXT, 0);
                PostMessage(DrawGrid1->Handle(), WM_KEYUP, VK_NEXT, 0);
            } else {
                SelectRowQuietly(1, true);
                PostResubscribe();
            }
        } else if (iParam == 1) {
            if (IsVisibleBoard() && !IsLocalSort(m_Attr.m_nSortColumn) && g_pNormalClnt) {
                m_nSortSerial++;
                RequestSort();
            }
        } else if (iParam == 2) {
            // When the board is sorted by column 21, KeyOf stores those values as the sort answers
            // arrive, so a separate request would be wasted.
            if (Tabs->TabIndex() < 0 || !g_pNormalClnt || ColumnIndexOf(21) < 0 || m_Attr.m_nSortColumn == 21 ||
                !IsVisibleBoard())
                return 1;
            const int top = DrawGrid1->TopRow();
            const int v = VisibleRows();
            std::vector<STKMS> list;
            for (int r = top; r < top + v && r <= m_nRows && list.size() < 256; r++) {
                const BOARD_ROW& row = m_aRows[size_t(r - 1)];
                if (HasRight(row))
                    list.push_back(STKMS {row.m_byMarket, row.m_wRow});
            }
            if (list.empty())
                return 1;
            auto* pList = static_cast<STKMS*>(EMemAlloc(list.size() * sizeof(STKMS)));
            if (!pList)
                return 1;
            // The list is copied into memory from EMemAlloc, which goes along with the request and
            // is not touched here again.
            std::memcpy(pList, list.data(), list.size() * sizeof(STKMS));
            g_pNormalClnt->RequestSortData(0, 21, DWORD(list.size()), pList, GetRequestTag(), 1);
        }
        return 1;
    case VN_BLOCK: {
        const WORD uId = WORD(iParam & 0xFFFF);
        const BlockRecord* p = FindBlockById(uId);
        if (!p || !p->m_bUsed) {
            // The blocks were rebuilt without it: its cleared slot is no block of ours.
            if (uId == m_Attr.m_uBlockId)
                m_pCurBlock = nullptr;
            return 1;
        }
        for (int i = 0; i < m_nTabs; i++)
            if (m_aTabBlocks[i] == uId) {
                Tabs->Tabs()->Put(i, TabCaption(p));
                break;
            }
        // A change to a block in the background just renews its caption; its rows are read when
        // its tab is chosen.
        if (uId == m_Attr.m_uBlockId && m_nTabs > 0)
            ReloadCurrentTab();
        return 1;
    }
    case VN_NAMES_MOVED:
        // The selected instrument moves with its row; the block's reload that follows finds
        // it there.
        if (pData)
            m_Attr.m_Stock.Set(static_cast<const CNameTableMove*>(pData)->Followed(Stock()));
        return 1;
    case VN_ZOOM: {
        const int before = m_Attr.m_nFontStep;
        if (iParam > 0 && m_Attr.m_nFontStep < 10)
            m_Attr.m_nFontStep++;
        else if (iParam < 0 && m_Attr.m_nFontStep > 0)
            m_Attr.m_nFontStep--;
        // At either end of the range the step stays the same and the costly rebuild is skipped.
        // Otherwise the fonts come first, as columns and bars are measured from them.
        if (m_Attr.m_nFontStep != before) {
            BuildFonts();
            SetupColumns();
            UpdateVScrollBar();
            UpdateHScrollBar();
            DrawGrid1->Invalidate();
        }
        return 1;
    }
    default: return 1;
    }
}

void TReport::PostResubscribe()
{
    if (g_hMainFrame)
        PostMessage(g_hMainFrame, UM_RESUBSCRIBE, 0, 0);
}

// The class is taken from the name table and not from the row. An instrument without a name row
// counts as not allowed.
bool TReport::HasRight(const BOARD_ROW& r) const
{
    const NameTableRow* p = GetNameRow(STKPTR(r.m_byMarket, 0, r.m_wRow));
    if (!p)
        return false;
    return m_Terminal.HasMarketRight(r.m_byMarket, p->m_byClass);
}

void TReport::CollectRows(EArray<STKMS>* pList, bool bSnapshots)
{
    // A board hidden behind a zoomed pane adds nothing.
    if (m_pPage && m_pPage->HasZoomedPane() && !m_bZoomed)
        return;
    const int top = DrawGrid1->TopRow();
    // The end is inclusive, which takes in the row that may be cut off at the bottom: top 1 with
    // 20 full rows covers rows 1 to 21. The 256 limit counts entries already in the list as well.
    const int last = top + VisibleRows();
    for (int r = top; r <= last && r <= m_nRows && pList->GetSize() < 256; r++) {
        const BOARD_ROW& row = m_aRows[size_t(r - 1)];
        if (!HasRight(row))
            continue;
        if (bSnapshots) {
            // For snapshots, just instruments whose record is still unfilled are wanted; a market
            // without a snapshot array has no place for them and is passed over.
            const TMarketData* pMarket = g_apMarkets[row.m_byMarket];
            if (!pMarket->m_pSnapshots || pMarket->m_pSnapshots[row.m_wRow].m_bFilled)
                continue;
        }
        AddUnique(pList, row);
    }
}

void TReport::CollectStocks(EArray<STKMS>* pList)
{
    CollectRows(pList, false);
}

void TReport::CollectSnapshotStocks(EArray<STKMS>* pList)
{
    CollectRows(pList, true);
}

void TReport::RepaintGrid()
{
    DrawGrid1->Invalidate();
}

void TReport::SetGridLines(bool bOn)
{
    m_bGridLines = bOn ? 1 : 0;
    RepaintGrid();
}

void TReport::RenewSort()
{
    m_nSortSerial++;
    RequestSort();
}

void TReport::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case UM_SORT_ANSWER:
        OnSortAnswer(Message.WParam, Message.LParam);
        Message.Result = 0;
        return;
    case UM_BOARD_SORT:
        // A new sort asked for from outside starts at the first row and in descending order
        // instead of following the selected instrument.
        m_bResetPos = 1;
        m_bDescending = 1;
        m_Attr.m_nSortColumn = int(Message.WParam);
        m_nSortSerial++;
        RequestSort();
        // With a client the repaint comes when the answer is loaded. A local sort, or no client,
        // brings no answer, so the grid is repainted now.
        if (IsLocalSort(m_Attr.m_nSortColumn) || !g_pNormalClnt)
            DrawGrid1->Invalidate();
        Message.Result = 0;
        return;
    case UM_DROP_INSTRUMENT:
        MakeActive();
        OnDropInstrument(Message);
        return;
    default: TChildView::WndProc(Message);
    }
}

void TReport::OnDropInstrument(TMessage& Message)
{
    const POINT pt = DropPointOf(Message.LParam);
    Message.Result = DropStockOnBoard(UINT(Message.WParam), int(pt.x), int(pt.y));
}

// ---------------------------------------------------------------------------------------
// Columns

int TReport::ColumnIndexOf(int iId) const
{
    for (uint32_t i = 0; i < m_Attr.m_uColumns; i++)
        if (m_Attr.m_abColumns[i] == iId)
            return int(i);
    return -1;
}

// Sets columns, widths, fixed columns and row height from the table for the current block. It also
// overwrites m_nSortColumn, so callers that need to keep the sort column save it first.
void TReport::SetupColumns()
{
    if (!g_pColumnTables)
        return;
    HDC hdc = CreateCompatibleDC(nullptr);
    auto measure = [hdc](HFONT hFont, const char* szText) {
        HFONT hOld = SelectObject(hdc, hFont);
        SIZE sz {};
        GetTextExtentPoint32(hdc, szText, int(std::strlen(szText)), &sz);
        SelectObject(hdc, hOld);
        return sz;
    };
    const SIZE hanzi = measure(m_hHeaderFont, GBK("字"));
    const SIZE eight = measure(m_hCellFont, "8");
    const SIZE nameHanzi = measure(m_hNameFont, GBK("字"));
    const int t = ColumnTableOf(m_pCurBlock);
    const BoardColumnTables& tab = *g_pColumnTables;
    const int n = std::clamp(tab.m_anCount[t], 1, BOARD_MAX_COLUMNS);
    DrawGrid1->SetColCount(n);
    m_Attr.m_uColumns = uint32_t(n);
    for (int k = 0; k < n; k++) {
        // Cut to a byte because m_abColumns stores ids as bytes.
        const int iId = tab.m_anIds[t][k] & 0xFF;
        m_Attr.m_abColumns[k] = BYTE(iId);
        const int w = tab.m_anWidths[t][k];
        // For id 1 the width counts half-width characters and is rounded up to whole hanzi: 9
        // gives 5 of them. Other columns are as wide as that many digits 8.
        const int data = iId == 1 ? (w + 1) / 2 * nameHanzi.cx : w * eight.cx;
        const std::string title = MeasuredColumnTitle(iId, m_pCurBlock);
        // Leaves room for the sort arrow: a 4-byte title gives 7 / 2 = 3 hanzi, two for the text
        // and one for the arrow.
        const int head = int(title.size() + 3) / 2 * hanzi.cx;
        DrawGrid1->SetColWidths(k, std::max(data, head) + 6);
    }
    m_Attr.m_nSortColumn = tab.m_anSortColumn[t] < 0 ? 0 : tab.m_anSortColumn[t];
    // At most n - 1 columns are fixed, so at least one can scroll.
    const int nFixed = std::clamp(tab.m_anFixed[t], 0, n - 1);
    // m_uSortDir carries the number of fixed columns here; the sort direction is in m_bDescending.
    m_Attr.m_uSortDir = uint32_t(nFixed);
    DrawGrid1->SetFixedCols(nFixed);
    DrawGrid1->SetDefaultRowHeight(std::max({hanzi.cy, eight.cy, nameHanzi.cy}) + 6);
    DeleteDC(hdc);
}

void TReport::DrawGrid1ColumnMoved(TObject*, int iFrom, int iTo)
{
    if (!g_pColumnTables)
        return;
    const int t = ColumnTableOf(m_pCurBlock);
    BoardColumnTables& tab = *g_pColumnTables;
    const int n = std::clamp(tab.m_anCount[t], 1, BOARD_MAX_COLUMNS);
    if (iFrom < 0 || iTo < 0 || iFrom >= n || iTo >= n || iFrom == iTo)
        return;
    // Moves one entry and shifts those between: 1 to 3 turns A B C D into A C D B. It is generic
    // because the arrays differ in element size, and the sizes come from the value itself.
    auto move = [iFrom, iTo](auto* p) {
        auto v = p[iFrom];
        if (iFrom < iTo)
            std::memmove(p + iFrom, p + iFrom + 1, size_t(iTo - iFrom) * sizeof v);
        else
            std::memmove(p + iTo + 1, p + iTo, size_t(iFrom - iTo) * sizeof v);
        p[iTo] = v;
    };
    if (uint32_t(std::max(iFrom, iTo)) < m_Attr.m_uColumns)
        move(m_Attr.m_abColumns);
    // Ids and widths move alike in the shared table, so a board using the same table gets the new
    // order the next time it runs SetupColumns.
    move(tab.m_anIds[t]);
    move(tab.m_anWidths[t]);
    DrawGrid1->Invalidate();
    UpdateHScrollBar();
}

// ---------------------------------------------------------------------------------------
// Drawing

bool TReport::IsFlashing(int iRow)
{
    if (iRow < 1 || iRow > m_nRows)
        return false;
    BOARD_ROW& r = m_aRows[size_t(iRow - 1)];
    if (FlashStillOn(m_uFlashTick, RowFlashStamp(r)))
        return true;
    // An ended flash loses its change bits but keeps its stamp. Without this, the old stamp could
    // look recent again to IsChangedCell once the tick counter has wrapped.
    SetRowFlash(r, RowFlashStamp(r), 0);
    return false;
}

// A column with no flash bit never counts as changed. The row's bits are tested before IsFlashing,
// which may clear them.
bool TReport::IsChangedCell(int iId, int iRow)
{
    const DWORD uBit = FlashBitOfColumn(iId);
    if (!uBit || iRow < 1 || iRow > m_nRows)
        return false;
    return (RowChangeFlags(m_aRows[size_t(iRow - 1)]) & uBit) && IsFlashing(iRow);
}

void TReport::DrawHeaderCell(HDC hdc, const RECT& rc, int iCol)
{
    // 255 stands for no column, for a cell beyond the columns in the record.
    const int iId = uint32_t(iCol) < m_Attr.m_uColumns ? m_Attr.m_abColumns[iCol] : 255;
    std::string title = ColumnTitle(iId, m_pCurBlock);
    const bool bSort = iId == m_Attr.m_nSortColumn;
    if (bSort)
        title += GBK(m_bDescending ? "↓" : "↑");
    HFONT hOld = SelectObject(hdc, m_hHeaderFont);
    SetTextColor(hdc, ColorScheme[bSort ? CLR_SORT_HEADER_TEXT : CLR_HEADER_TEXT]);
    DrawCellText(hdc, rc, title.c_str(), 2, 0);
    SelectObject(hdc, hOld);
}

void TReport::DrawGrid1DrawCell(TObject*, int iCol, int iRow, const RECT& rc, TGridDrawState)
{
    HDC hdc = DrawGrid1->Canvas()->Handle();
    int iBack = CLR_GRID_ODD_ROW;
    // The current row's colour comes first but spares the fixed columns, which keep their
    // striping.
    if (iRow == DrawGrid1->Row() && iCol >= DrawGrid1->FixedCols() && iRow > 0)
        iBack = CLR_GRID_CURRENT_ROW;
    else if (iRow == 0)
        iBack = CLR_GRID_HEADER;
    else if (iRow % 2 == 0)
        iBack = CLR_GRID_EVEN_ROW;
    RECT rcFill = rc;
    rcFill.right++;
    auto fill = [hdc, &rcFill](int iColor) {
        HBRUSH hBrush = CreateSolidBrush(ColorScheme[iColor]);
        FillRect(hdc, &rcFill, hBrush);
        DeleteObject(hBrush);
        SetBkColor(hdc, ColorScheme[iColor]);
    };
    fill(iBack);
    SetBkMode(hdc, TRANSPARENT);
    // Called last, because the fills, including the second one for a flash, would cover lines
    // drawn earlier.
    auto lines = [this, hdc, &rc] {
        if (!m_bGridLines)
            return;
        HPEN hPen = CreatePen(PS_SOLID, 1, ColorScheme[CLR_GRID_LINES]);
        HPEN hOld = SelectObject(hdc, hPen);
        MoveToEx(hdc, rc.left, rc.bottom - 1, nullptr);
        LineTo(hdc, rc.right - 1, rc.bottom - 1);
        LineTo(hdc, rc.right - 1, rc.top - 1);
        SelectObject(hdc, hOld);
        DeleteObject(hPen);
    };
    if (iRow == 0) {
        DrawHeaderCell(hdc, rc, iCol);
        lines();
        return;
    }
    // Reached for the blank row of an empty board and for grid rows beyond the data, for which
    // m_aRows holds nothing to show.
    if (m_nRows <= 0 || iRow > m_nRows) {
        TextOut(hdc, rc.left + 1, rc.top + 1, "   ", 3);
        return;
    }
    const BOARD_ROW& row = m_aRows[size_t(iRow - 1)];
    const int iId = uint32_t(iCol) < m_Attr.m_uColumns ? m_Attr.m_abColumns[iCol] : 255;
    BOARDCELL cell;
    FormatBoardCell(RowStock(row), iId, iRow, &cell);
    // These two ids get the row's full set of change bits whenever the row flashes, instead of
    // waiting for a bit of their own, and are not inverted.
    if (iId == 32 || iId == 33) {
        if (IsFlashing(iRow))
            FlashBoardCell(iId, RowChangeFlags(row), false, &cell);
    } else if (IsChangedCell(iId, iRow)) {
        FlashBoardCell(iId, RowChangeFlags(row), m_bInvertFlash != 0, &cell);
    }
    if (cell.bFill)
        fill(CLR_FLASH_FILL);
    HFONT hOld = SelectObject(hdc, iId == 1 ? m_hNameFont : m_hCellFont);
    if (cell.bPair) {
        DrawCellPair(hdc, rc, ColorScheme[cell.iColor], ColorScheme[cell.iColorB], cell.sText.c_str(),
                     cell.sTextB.c_str(), 2, 0);
    } else {
        SetTextColor(hdc, ColorScheme[cell.iColor]);
        DrawCellText(hdc, rc, cell.sText.c_str(), 2, 0);
    }
    SelectObject(hdc, hOld);
    lines();
}

void TReport::RedrawRow(int iRow, bool bOnlyVisible)
{
    const int top = DrawGrid1->TopRow();
    // The upper bound is inclusive so that a row partly visible at the bottom is repainted too.
    if (bOnlyVisible && (iRow < top || iRow > top + VisibleRows()))
        return;
    DrawGrid1->InvalidateRow(iRow);
}

void TReport::RepaintFastChangeColumn()
{
    const int c = ColumnIndexOf(21);
    if (c >= 0)
        DrawGrid1->InvalidateCol(c);
}

void TReport::Timer1Timer(TObject*)
{
    // The counter runs from 0 to BOARD_TICK_WRAP - 1 and starts again, so stamps are compared
    // through FlashStillOn and not by plain subtraction.
    m_uFlashTick = WORD(m_uFlashTick >= BOARD_TICK_WRAP - 1 ? 0 : m_uFlashTick + 1);
    const int top = DrawGrid1->TopRow();
    const int last = top + VisibleRows();
    for (int r = top; r <= last && r <= m_nRows; r++) {
        // IsFlashing clears the bits when it finds the flash over, so a row is repainted once at
        // its end and then passed over.
        if (RowChangeFlags(m_aRows[size_t(r - 1)]) != 0 && !IsFlashing(r))
            RedrawRow(r, false);
    }
    // Every flash began at or before the newest one: with it over, the timer rests.
    if (!FlashStillOn(m_uFlashTick, m_uLastFlash))
        Timer1->SetEnabled(false);
}

int TReport::VisibleRows() const
{
    // 0 when there is nothing but the header. Callers that page by this number raise it to 1 so
    // that they still move.
    return DrawGrid1->RowCount() > 1 ? DrawGrid1->VisibleRowCount() : 0;
}

// ---------------------------------------------------------------------------------------
// Sorting

void TReport::RequestSort()
{
    const int s = m_Attr.m_nSortColumn;
    // Local sorts finish within this call: rows are ordered, the selection is placed and no serial
    // is needed.
    if (s == 0 || s == 1 || s == 9) {
        const int n = DrawGrid1->RowCount() - 1;
        // The grid's row count can be behind or ahead of m_nRows, as with the blank row of an
        // empty board, so the smaller of the two is sorted.
        const int nRows = std::min(n, m_nRows);
        if (s == 0)
            SortRowsByOrder(m_aRows.get(), nRows, m_bDescending != 0);
        else
            SortRowsByName(m_aRows.get(), nRows, m_bDescending != 0);
        RowsChanged();
        if (m_bResetPos) {
            DrawGrid1->SetRow(1);
            DrawGrid1->SetTopRow(1);
            if (s == 0 || Tabs->TabIndex() >= 0)
                m_bResetPos = 0;
        } else {
            PlaceOnInstrument(s == 0, false);
        }
        TakeSelectedInstrument();
        return;
    }
    if (IsUnsortable(s))
        return;
    if (!g_pNormalClnt || !m_pCurBlock || !m_pCurBlock->m_pItems || m_pCurBlock->m_uCount == 0)
        return;
    // For these kinds the block id alone goes out, with no list. Other kinds send a count and the
    // instruments themselves.
    if (m_pCurBlock->m_uKind == BLOCK_MARKET || m_pCurBlock->m_uKind == BLOCK_CLASS) {
        g_pNormalClnt->RequestSortData(DWORD(m_nSortSerial), DWORD(s), m_pCurBlock->m_uId, nullptr, GetRequestTag(), 0);
        return;
    }
    // Items past the first 256 are not asked about; without a record they get the fallback key in
    // KeyOf.
    const int n = std::min<int>(m_pCurBlock->m_uCount, 256);
    auto* pList = static_cast<STKMS*>(EMemAlloc(size_t(n) * sizeof(STKMS)));
    if (!pList)
        return;
    // Sent in item order, because the records coming back are paired with the rows by position,
    // not looked up.
    for (int i = 0; i < n; i++)
        pList[i] = STKMS {m_pCurBlock->m_pItems[i].m_uMarket, m_pCurBlock->m_pItems[i].m_uRow};
    g_pNormalClnt->RequestSortData(DWORD(m_nSortSerial), DWORD(s), DWORD(n), pList, GetRequestTag(), 0);
}

void TReport::OnSortAnswer(WPARAM wParam, LPARAM lParam)
{
    // The low 16 bits of wParam number the file, so at most 5 digits and ".tmp" follow the path
    // and the 16 extra bytes suffice.
    char szPath[sizeof g_szTempPath + 16];
    std::snprintf(szPath, sizeof szPath, "%s%d.tmp", g_szTempPath, int(wParam & 0xFFFF));
    if (!FileExists(szPath))
        return;
    // An answer to an older request is not loaded, yet its file is still deleted below so that
    // none pile up.
    if (int32_t(lParam) == m_nSortSerial)
        LoadSortAnswer(szPath);
    DeleteFile(szPath);
}

double TReport::KeyOf(int iId, int i, const BYTE* p, int nRecordSize, double dFirstChange, bool bFirstOk) const
{
    // A row without a value goes last when ascending, as 1e15 exceeds real values. When descending
    // it counts as 0, behind positive values and ahead of negative ones.
    const double missing = m_bDescending ? 0.0 : 1e15;
    double fail = missing;
    switch (iId) {
    // Some columns have a neutral value instead: 0 for these ids and 1 for the ratio in 13.
    case 12: case 20: case 21: fail = 0.0; break;
    case 13: fail = 1.0; break;
    default: break;
    }
    if (!p)
        return fail;
    // The record's own instrument must be one of ours before anything is read for it.
    const BYTE byMarket = p[0];
    // The row number is stored low byte first: bytes 34 12 in hex give 0x1234.
    const WORD wRow = WORD(p[1] | p[2] << 8);
    const NameTableRow* pOwn = GetNameRow(STKPTR(byMarket, 0, wRow));
    if (!pOwn)
        return fail;
    const NameTableRow* pName = GetNameRow(RowStock(m_aRows[size_t(i)]));
    const double div = pName ? double(pName->m_uPriceDivisor) : 0.0;
    // After one market byte and two row bytes the floats lie at 3, 7 and 11, so an 11-byte record
    // has two and a 15-byte one three. Those a record lacks stay 0.
    const double a = ReadF32(p + 3);
    const double b = nRecordSize >= 11 ? ReadF32(p + 7) : 0.0;
    const double c = nRecordSize >= 15 ? ReadF32(p + 11) : 0.0;
    // A divisor whose whole part is 0, such as 0.7, is refused like a true zero, and so is one
    // that is not finite. The key then stays at its fallback.
    auto truncZero = [](double d) { return !std::isfinite(d) || std::trunc(d) == 0.0; };
    double key = fail;
    switch (iId) {
    case 10:
        // A difference in price units: a 10500, b 10450 and divisor 100 give 0.5.
        if (div != 0.0)
            key = (a - b) / div;
        break;
    case 11:
        if (!truncZero(b))
            key = (a - b) * 100 / b;
        break;
    case 12:
        // The spread of a and b in percent of c: 10600, 10200 and 10000 give 4.
        if (!truncZero(c))
            key = (a - b) * 100 / c;
        break;
    case 13: {
        const TMarketData* pMarket = g_apMarkets[m_aRows[size_t(i)].m_byMarket];
        if (pName && pMarket->GetClassInfo(pName->m_byClass))
            key = pMarket->VolumeRatio(pName->m_byClass, a, b);
        break;
    }
    case 14:
        // The row's change less that of the first instrument: a 10500 and b 10000 are 5 percent,
        // and with a first change of 2 the key is 3.
        if (bFirstOk && !truncZero(b))
            key = (a - b) * 100 / b - dFirstChange;
        break;
    case 20:
        // The excess of a over b in percent of their sum: 300 and 100 give 50.
        if (a + b > 0)
            key = (a - b) * 100 / (a + b);
        break;
    case 21:
        if (!truncZero(b))
            key = (a - b) * 100 / b;
        if (!std::isfinite(key))
            key = fail;
        // Also stores the value in the market's shared data although the method is const. It is
        // made finite first, so no NaN gets in.
        g_apMarkets[byMarket]->m_pRealData[wRow].m_fQuickChange = float(key);
        break;
    default:
        if (div != 0.0)
            key = a / div;
        break;
    }
    return std::isfinite(key) ? key : fail;
}

void TReport::LoadSortAnswer(const char* szPath)
{
    if (!m_pCurBlock || !m_pCurBlock->m_pItems || m_pCurBlock->m_uCount == 0)
        return;
    int fd = PlatOpen(szPath, PF_READ);
    if (fd < 0) {
        if (DrawGrid1->CanFocus())
            DrawGrid1->SetFocus();
        return;
    }
    // The records follow the block's item order, so an earlier sort of the rows has to be undone
    // before they are paired.
    CopyBlockRows();
    const int s = m_Attr.m_nSortColumn;
    if (IsLocalSort(s) || IsUnsortable(s)) {
        PlatClose(fd);
        return;
    }
    // The record size depends on the column: three floats for 12, two for the ids listed, and 8
    // bytes with one float read for the rest.
    const int nRecord = s == 12 ? 15 : (s == 10 || s == 11 || s == 13 || s == 14 || s == 20 || s == 21) ? 11 : 8;
    // For column 14 the answer begins with one extra record, so row 0 takes record 1.
    const int nLead = s == 14 ? 1 : 0;
    // No more than the rows take is read, whatever the file's length.
    const size_t nWant = size_t(m_nRows + nLead) * size_t(nRecord);
    std::string bytes(nWant, '\0');
    const int64_t nRead = PlatRead(fd, bytes.data(), nWant);
    PlatClose(fd);
    const size_t nHave = nRead > 0 ? size_t(nRead) : 0;
    // Just whole records count: 100 bytes of 11-byte records are 9, and the odd byte is ignored.
    const size_t nRecords = nHave / size_t(nRecord);
    double dFirstChange = 0;
    bool bFirstOk = false;
    if (s == 14 && m_nRows > 0) {
        const TMarketData* pMarket = g_apMarkets[m_aRows[0].m_byMarket];
        if (pMarket && pMarket->m_pRealData && pMarket->m_uStockCount > 0) {
            // Uses entry 0 of the first row's market. Last 3060 against a previous close of 3000
            // gives 2 percent; a last price of 0 counts as no change.
            const RealDataRecord& r0 = pMarket->m_pRealData[0];
            if (r0.m_uPrevClose) {
                bFirstOk = true;
                dFirstChange = r0.m_uLast ? (double(r0.m_uLast) - double(r0.m_uPrevClose)) * 100 / double(r0.m_uPrevClose)
                                          : 0.0;
            }
        }
    }
    for (int i = 0; i < m_nRows; i++) {
        const size_t k = size_t(i + nLead);
        // Rows beyond the records present get a null pointer, which KeyOf turns into the fallback
        // key.
        const BYTE* p = k < nRecords ? reinterpret_cast<const BYTE*>(bytes.data()) + k * size_t(nRecord) : nullptr;
        m_aKeys[size_t(i)] = KeyOf(s, i, p, nRecord, dFirstChange, bFirstOk);
    }
    ShellSortRowsByKey(m_aRows.get(), m_aKeys.get(), m_nRows, m_bDescending != 0);
    RowsChanged();
    // Hidden rows go out after the sort, for dropping them earlier would shift the rows against
    // their records.
    DropHiddenRows(true);
    DrawGrid1->SetRowCount(std::max(m_nRows + 1, 2));
    if (m_bResetPos) {
        DrawGrid1->SetRow(1);
        DrawGrid1->SetTopRow(1);
        m_bResetPos = 0;
    } else {
        PlaceOnInstrument(false, false);
    }
    TakeSelectedInstrument();
    UpdateVScrollBar();
    DrawGrid1->Invalidate();
    // The new order puts other instruments in view, so the subscriptions have to follow.
    PostResubscribe();
    if (DrawGrid1->CanFocus())
        DrawGrid1->SetFocus();
}

void TReport::DrawGrid1DblClick(TObject*)
{
    // Where the double-click was, not where the pointer has gone since.
    POINT pt = DrawGrid1->ScreenToClient(LastPointerPos());
    int c = -1, r = -1;
    DrawGrid1->MouseToCell(pt.x, pt.y, c, r);
    if (r == 0 && c >= 0 && Tabs->TabIndex() >= 0) {
        const int iId = uint32_t(c) < m_Attr.m_uColumns ? m_Attr.m_abColumns[c] : 255;
        if (iId >= kHeaderColumnsOff)
            return;
        m_bResetPos = 1;
        // The current sort column turns its direction round; a new column keeps the direction in
        // force.
        if (iId == m_Attr.m_nSortColumn)
            m_bDescending = !m_bDescending;
        else
            m_Attr.m_nSortColumn = iId;
        m_nSortSerial++;
        RequestSort();
        if (IsLocalSort(iId) || !g_pNormalClnt)
            DrawGrid1->Invalidate();
        return;
    }
    if (r >= 1 && m_nRows > 0) {
        // Opens the row through the same key handling as Enter. The messages are posted, so they
        // run after this handler has returned.
        PostMessage(DrawGrid1->Handle(), WM_KEYDOWN, VK_CONTROL, 0);
        PostMessage(DrawGrid1->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    }
}

// ---------------------------------------------------------------------------------------
// Keys, mouse and scrolling

void TReport::SelectRowQuietly(int iRow, bool bKeys)
{
    iRow = std::clamp(iRow, 1, std::max(1, DrawGrid1->RowCount() - 1));
    const int before = DrawGrid1->Row();
    const int top = DrawGrid1->TopRow();
    const int left = DrawGrid1->LeftCol();
    auto onDraw = DrawGrid1->OnDrawCell;
    auto onTopLeft = DrawGrid1->OnTopLeftChanged;
    // The handler is off while the row changes, so scroll bars and subscriptions are not updated
    // halfway. When the top row has moved, the handler is called by hand below.
    DrawGrid1->OnTopLeftChanged = nullptr;
    DrawGrid1->SetRow(iRow);
    // Selecting a row may scroll the grid sideways, so the left column is put back.
    DrawGrid1->SetLeftCol(left);
    DrawGrid1->OnDrawCell = onDraw;
    DrawGrid1->OnTopLeftChanged = onTopLeft;
    TakeSelectedInstrument();
    if (DrawGrid1->TopRow() == top) {
        RedrawRow(before, true);
        RedrawRow(iRow, true);
    } else if (bKeys) {
        DrawGrid1->Invalidate();
        DrawGrid1TopLeftChanged(DrawGrid1);
    } else {
        RedrawRow(before, true);
        RedrawRow(iRow, true);
        DrawGrid1TopLeftChanged(DrawGrid1);
    }
}

// Pages while the selection keeps its distance from the top row, and wraps at both ends. With 50
// data rows and 20 in view, paging down takes the top row from 1 to 21, then 31, then back to 1;
// paging up from 1 goes to 31.
void TReport::PageKeepOffset(bool bDown)
{
    const int fixed = DrawGrid1->FixedRows();
    const int v = std::max(1, VisibleRows());
    const int count = DrawGrid1->RowCount();
    const int top = DrawGrid1->TopRow();
    const int offset = std::max(0, DrawGrid1->Row() - top);
    int newTop = top;
    if (!bDown) {
        newTop = top > fixed ? std::max(fixed, top - v) : std::max(fixed, count - v);
    } else if (top + v < count) {
        newTop = std::min(top + v, std::max(fixed, count - v));
    } else {
        newTop = fixed;
    }
    auto onTopLeft = DrawGrid1->OnTopLeftChanged;
    DrawGrid1->OnTopLeftChanged = nullptr;
    DrawGrid1->SetTopRow(newTop);
    DrawGrid1->OnTopLeftChanged = onTopLeft;
    SelectRowQuietly(std::min(DrawGrid1->TopRow() + offset, count - 1), true);
    // The top row was set with its handler off, and SelectRowQuietly sees no further change if the
    // selection fits, so the comparison with the original top is made here.
    if (DrawGrid1->TopRow() != top) {
        DrawGrid1->Invalidate();
        DrawGrid1TopLeftChanged(DrawGrid1);
    }
}

// Steps to the neighbouring run of rows whose codes share their first 4 characters and selects the
// one with the largest amount plus volume. The caller makes sure that there are rows and that the
// selection is on a grid row from 1 up.
void TReport::PageByProduct(bool bDown)
{
    const int n = m_nRows;
    const int sel = DrawGrid1->Row() - 1;
    auto product = [this](int i) { return RowCode(m_aRows[size_t(i)]).substr(0, 4); };
    auto weight = [this](int i) {
        const BOARD_ROW& row = m_aRows[size_t(i)];
        const std::string code = RowCode(row);
        // A code whose fifth character is '2' weighs 0, so it is picked just when nothing in the
        // run weighs more.
        if (code.size() >= 5 && code[4] == '2')
            return 0.0;
        const RealDataRecord& r = g_apMarkets[row.m_byMarket]->m_pRealData[row.m_wRow];
        return double(r.m_fAmount) + double(r.m_fVolume);
    };
    const std::string here = product(sel);
    int start = sel;
    for (int k = 0; k < n; k++) {
        // Wraps round the ends: going up from 0 among 30 rows leads to 29. The loop makes at most
        // n steps, so a board with a single product ends where it began.
        start = bDown ? (start + 1) % n : (start - 1 + n) % n;
        if (product(start) != here)
            break;
    }
    const std::string target = product(start);
    int best = start, first = start, last = start;
    double bestWeight = weight(start);
    // Walks on to the far end of the run without wrapping. On equal weight the row met first stays
    // chosen.
    for (int i = start, k = 0; k < n; k++) {
        const int next = bDown ? i + 1 : i - 1;
        if (next < 0 || next >= n || product(next) != target)
            break;
        i = next;
        (bDown ? last : first) = i;
        if (weight(i) > bestWeight) {
            bestWeight = weight(i);
            best = i;
        }
    }
    const int top = DrawGrid1->TopRow();
    const int v = std::max(1, VisibleRows());
    const int picked = best + 1;
    if (first + 1 < top || last + 1 >= top + v) {
        auto onTopLeft = DrawGrid1->OnTopLeftChanged;
        DrawGrid1->OnTopLeftChanged = nullptr;
        // If the run does not fit in view, the picked row goes near the middle: row 40 with 20 in
        // view gives 1 + 30 = 31 as the top.
        DrawGrid1->SetTopRow(DrawGrid1->FixedRows() + std::max(0, picked - v / 2));
        DrawGrid1->OnTopLeftChanged = onTopLeft;
    }
    SelectRowQuietly(picked, true);
    if (DrawGrid1->TopRow() != top) {
        DrawGrid1->Invalidate();
        DrawGrid1TopLeftChanged(DrawGrid1);
    }
}

void TReport::DrawGrid1KeyDown2(TObject*, DWORD dwKey, bool& bHandled)
{
    const int count = DrawGrid1->RowCount();
    switch (dwKey) {
    case VK_PRIOR:
    case VK_NEXT:
        // Holding a key scrolls many times; resubscribing waits until DrawGrid1KeyUp2 clears the
        // flag.
        g_bScrollDragging = 1;
        // Paging by product needs rows in order or name sort, as instruments of one product stand
        // together there; by a value column they may be scattered.
        if ((m_Attr.m_uProperty & VP_WHEEL_STOCK) && BlockMarketKind(m_pCurBlock) == 2 && m_nRows > 0 &&
            DrawGrid1->Row() >= 1 && IsLocalSort(m_Attr.m_nSortColumn))
            PageByProduct(dwKey == VK_NEXT);
        else
            PageKeepOffset(dwKey == VK_NEXT);
        break;
    case VK_UP:
    case VK_DOWN: {
        g_bScrollDragging = 1;
        int r = DrawGrid1->Row() + (dwKey == VK_DOWN ? 1 : -1);
        if (r < 1)
            r = count - 1;
        else if (r > count - 1)
            r = 1;
        SelectRowQuietly(r, true);
        break;
    }
    default: bHandled = false; return;
    }
    UpdateVScrollBar();
    bHandled = true;
}

void TReport::DrawGrid1KeyUp2(TObject*, DWORD dwKey, bool& bHandled)
{
    if (dwKey == VK_PRIOR || dwKey == VK_NEXT || dwKey == VK_UP || dwKey == VK_DOWN) {
        g_bScrollDragging = 0;
        PostResubscribe();
        bHandled = true;
        return;
    }
    bHandled = false;
}

// Moves the tab highlight without loading the block, so a user can pass over tabs with the arrow
// keys; Enter then loads the marked one. Coming back to the loaded tab ends browsing, which -1
// stands for.
void TReport::SetBrowseTab(int iTab)
{
    m_nBrowseTab = iTab == m_nCurTab ? -1 : iTab;
    m_bQuietTabs = true;
    Tabs->SetTabIndex(iTab);
    m_bQuietTabs = false;
    Tabs->SetSelectedColor(m_nBrowseTab < 0 ? clBtnFace : TColor(BOARD_BROWSE_TAB));
}

void TReport::EnterRow()
{
    const int r = DrawGrid1->Row();
    if (m_nRows <= 0 || r < 1 || r > m_nRows)
        return;
    m_Attr.m_Stock.Set(RowStock(m_aRows[size_t(r - 1)]));
    const bool bTrend = m_Terminal.Settings.bTrendFirst;
    // The record goes with the post; the main window frees it and takes the list reference.
    auto* pAttr = new VIEW_ATTR_12(ZeroRecord {});
    InitDefaultViewAttr(bTrend ? VIEW_REND : VIEW_TECH, pAttr);
    pAttr->m_Stock.Set(Stock());
    pAttr->m_uBlockId = m_Attr.m_uBlockId;
    std::vector<STKPTR> items;
    items.reserve(size_t(m_nRows));
    for (int i = 0; i < m_nRows; i++)
        items.push_back(RowStock(m_aRows[size_t(i)]));
    // The new view gets the rows in their present order, with the position counted from 0, so it
    // can step through them as the board shows them.
    pAttr->m_List.m_uListHandle = NewStockList(items);
    pAttr->m_List.m_nListPos = r - 1;
    if (!g_hMainFrame || !PostMessage(g_hMainFrame, UM_FRAME_NOTIFY, NOTIFY_OPEN_VIEW, reinterpret_cast<LPARAM>(pAttr))) {
        // A failed post leaves no receiver, so the list reference and the record are given up
        // here.
        ReleaseStockList(pAttr->m_List.m_uListHandle);
        delete pAttr;
    }
}

void TReport::DrawGrid1KeyDown(TObject*, WORD& wKey, TShiftState Shift)
{
    // Keys other than Enter and the two arrows end browsing first and put the highlight back on
    // the loaded tab.
    if (wKey != VK_RETURN && wKey != VK_LEFT && wKey != VK_RIGHT && m_nBrowseTab >= 0)
        SetBrowseTab(m_nCurTab);
    switch (wKey) {
    case VK_RETURN:
        if (m_nBrowseTab >= 0) {
            const int t = m_nBrowseTab;
            m_nBrowseTab = -1;
            bool bAllow = true;
            TabsChange(Tabs, t, bAllow);
        } else {
            EnterRow();
        }
        break;
    case 'Z':
        // Without Alt the key is left as it is and passes on to the grid.
        if (!(Shift & ssAlt) || m_nRows <= 0)
            return;
        if (DrawGrid1->Row() >= 1 && DrawGrid1->Row() <= m_nRows)
            AddStockToUserBlock(this, m_Terminal, RowStock(m_aRows[size_t(DrawGrid1->Row() - 1)]));
        break;
    case VK_ESCAPE:
        // Posted, so the page acts after this handler has returned.
        if (m_pPage)
            PostMessage(m_pPage->Handle(), UM_PANE_BACK, 0, reinterpret_cast<LPARAM>(this));
        break;
    case VK_LEFT:
    case VK_RIGHT: {
        const int from = m_nBrowseTab >= 0 ? m_nBrowseTab : m_nCurTab;
        // Stops at the first and last tab and does not wrap.
        const int to = std::clamp(from + (wKey == VK_RIGHT ? 1 : -1), 0, std::max(0, m_nTabs - 1));
        if (m_nTabs > 0)
            SetBrowseTab(to);
        break;
    }
    case VK_PRIOR:
    case VK_NEXT:
    case VK_UP:
    case VK_DOWN: break;
    case VK_DELETE: N9Click(nullptr); break;
    default: return;
    }
    // Setting the key to 0 tells the grid that it has been dealt with; cases that return earlier
    // leave it for the grid.
    wKey = 0;
    DrawGrid1->Invalidate();
}

void TReport::DrawGrid1LButtonDown(TObject*, int x, int y, bool& bHandled)
{
    if (DrawGrid1->CanFocus())
        DrawGrid1->SetFocus();
    int c = -1, r = -1;
    // Mouse positions are signed 16-bit values, so one left of or above the grid has to become
    // negative again: 65535 means -1.
    DrawGrid1->MouseToCell(int(int16_t(x)), int(int16_t(y)), c, r);
    if (c < 0 || r < 0) {
        m_iGridTag = -1;
        bHandled = true;
        return;
    }
    if (r == 0) {
        m_iGridTag = 0;
        bHandled = false; // the grid sizes and moves columns
        return;
    }
    // m_iGridTag remembers where the press began: -1 outside the cells, 0 in the header, 1 on a
    // row. Mouse move and button release act on it.
    m_iGridTag = 1;
    if (r != DrawGrid1->Row() && r <= m_nRows)
        SelectRowQuietly(r, false);
    MakeActive();
    bHandled = true;
}

void TReport::DrawGrid1LButtonUp(TObject*, int, int, bool& bHandled)
{
    const int tag = m_iGridTag;
    m_iGridTag = 0;
    // A press in the header may have changed a column's width, so the horizontal bar is worked out
    // again after the release.
    if (tag == 0) {
        bHandled = false;
        UpdateHScrollBar();
        DrawGrid1->Invalidate();
        return;
    }
    bHandled = true;
}

void TReport::DrawGrid1RButtonDown(TObject*, int x, int y, bool& bHandled)
{
    int c = -1, r = -1;
    DrawGrid1->MouseToCell(int(int16_t(x)), int(int16_t(y)), c, r);
    if (r >= 1 && r <= m_nRows) {
        SelectRowQuietly(r, false);
        MakeActive();
    }
    // Left unhandled after selecting the row, so the grid's normal right-click handling goes on
    // with the new selection.
    bHandled = false;
}

void TReport::DrawGrid1MouseMove(TObject*, TShiftState Shift, int, int)
{
    if (!(Shift & ssLeft) || m_iGridTag != 1)
        return;
    // Cleared before the drag begins, so one press starts one drag.
    m_iGridTag = 0;
    DragInstrument(DrawGrid1, Stock());
}

void TReport::DrawGrid1TopLeftChanged(TObject*)
{
    // The page stores the pane's top row from the record.
    m_Attr.m_nTopRow = DrawGrid1->TopRow();
    // Called without pulling back, which could set the top row or left column again and re-enter
    // this handler.
    UpdateVScrollBar(false);
    UpdateHScrollBar(false);
    if (!g_bScrollDragging)
        PostResubscribe();
}

void TReport::ShowBarPanel(TPanel* pPanel, bool bShow)
{
    if (pPanel->Visible() == bShow)
        return;
    pPanel->SetVisible(bShow);
    // The grid gives the panel its room, or takes it back.
    Realign();
    ToolPanel->Realign();
}

void TReport::Resize()
{
    TChildView::Resize();
    UpdateVScrollBar();
    UpdateHScrollBar();
}

void TReport::UpdateVScrollBar(bool bPullBack)
{
    const int h = DrawGrid1->DefaultRowHeight();
    const int fixed = DrawGrid1->FixedRows();
    if (bPullBack && h > 0 && DrawGrid1->TopRow() > fixed) {
        // Counts the room left under the last row, as after the window grows: height 400, rows of
        // 20, 15 shown and a header leave 80, so the top row goes up by 4.
        const int empty = DrawGrid1->Height() - (DrawGrid1->VisibleRowCount() + fixed) * h;
        if (empty >= h)
            DrawGrid1->SetTopRow(std::max(fixed, DrawGrid1->TopRow() - empty / h));
    }
    const int a = DrawGrid1->Height() - fixed * h;
    const int nData = DrawGrid1->RowCount() - fixed;
    if (a <= 0 || h <= 0 || nData * h <= a) {
        ShowBarPanel(Panel2, false);
        return;
    }
    const int b = nData * h;
    const int c = a / h * h;
    // The rest of the height that no whole row fills. With a 390, h 20 and 50 rows, d is 10 and
    // the range ends at 1009. With page 390 the farthest position is 620, or 31 rows, so the last
    // 19 rows fit exactly.
    const int d = c > 0 ? a - c : a - h;
    ShowBarPanel(Panel2, true);
    // The page is set to 0 before the range changes, so that a page larger than the new range
    // can't get in the way.
    ScrollBar2->SetPageSize(0);
    ScrollBar2->SetParams((DrawGrid1->TopRow() - fixed) * h, 0, std::max(0, d + b - 1));
    ScrollBar2->SetPageSize(a);
    ScrollBar2->SetLargeChange(a);
}

void TReport::UpdateHScrollBar(bool bPullBack)
{
    const int fixed = DrawGrid1->FixedCols();
    int fixedWidth = 0;
    for (int i = 0; i < fixed; i++)
        fixedWidth += DrawGrid1->ColWidths(i);
    const int a = DrawGrid1->Width() - fixedWidth;
    if (bPullBack && DrawGrid1->LeftCol() > fixed) {
        int left = DrawGrid1->LeftCol();
        int shown = 0;
        for (int i = left; i < DrawGrid1->ColCount(); i++)
            shown += DrawGrid1->ColWidths(i);
        // Draws in columns from the left while they still fit whole: with 300 free, 180 shown and
        // 80 wide columns, one more makes 260 and the next would be too much.
        while (left > fixed && shown + DrawGrid1->ColWidths(left - 1) <= a)
            shown += DrawGrid1->ColWidths(--left);
        if (left != DrawGrid1->LeftCol())
            DrawGrid1->SetLeftCol(left);
    }
    int total = 0, out = 0;
    for (int i = fixed; i < DrawGrid1->ColCount(); i++) {
        total += DrawGrid1->ColWidths(i);
        if (i < DrawGrid1->LeftCol())
            out += DrawGrid1->ColWidths(i);
    }
    if (a <= 0 || total <= a) {
        ShowBarPanel(Panel1, false);
        return;
    }
    // Room after the last column so that it can come fully into view.
    int tail = 0;
    for (int i = DrawGrid1->ColCount() - 1; i >= fixed && tail + DrawGrid1->ColWidths(i) <= a; i--)
        tail += DrawGrid1->ColWidths(i);
    // With 10 columns of 80 in 300 pixels, 3 fit whole and 60 are left over. The range then ends
    // at 859 and the farthest position is 560, exactly 7 columns.
    const int extra = tail > 0 ? a - tail : a - DrawGrid1->ColWidths(DrawGrid1->ColCount() - 1);
    ShowBarPanel(Panel1, true);
    ScrollBar1->SetPageSize(0);
    ScrollBar1->SetParams(out, 0, std::max(0, total + extra - 1));
    ScrollBar1->SetPageSize(a);
}

void TReport::ScrollBar1Scroll(TObject*, TScrollCode Code, int& iPos)
{
    // Codes after scTrack, such as the end of scrolling, bring no movement of their own.
    if (Code > scTrack)
        return;
    const int fixed = DrawGrid1->FixedCols();
    const int n = DrawGrid1->ColCount();
    switch (Code) {
    case scLineDown:
    case scPageDown:
        if (DrawGrid1->LeftCol() + DrawGrid1->VisibleColCount() < n)
            DrawGrid1->SetLeftCol(DrawGrid1->LeftCol() + 1);
        break;
    case scLineUp:
    case scPageUp:
        if (DrawGrid1->LeftCol() > fixed)
            DrawGrid1->SetLeftCol(DrawGrid1->LeftCol() - 1);
        break;
    default: {
        // Finds the column nearest to the thumb by its middle: with widths of 80, position 100
        // gives the second scrolling column and 130 the third. The loop stops at the last column.
        int x = 0, k = fixed;
        for (; k < n - 1; k++) {
            if (x + DrawGrid1->ColWidths(k) / 2 >= iPos)
                break;
            x += DrawGrid1->ColWidths(k);
        }
        DrawGrid1->SetLeftCol(k);
        break;
    }
    }
    // During tracking the thumb stays under the pointer. Otherwise the position is set to the edge
    // of the column that is now first.
    if (Code != scTrack) {
        int out = 0;
        for (int i = fixed; i < DrawGrid1->LeftCol(); i++)
            out += DrawGrid1->ColWidths(i);
        iPos = out;
        if (DrawGrid1->CanFocus())
            DrawGrid1->SetFocus();
        MakeActive();
    }
}

void TReport::ScrollBar2Scroll(TObject*, TScrollCode Code, int& iPos)
{
    if (Code > scTrack)
        return;
    const int fixed = DrawGrid1->FixedRows();
    const int v = std::max(1, VisibleRows());
    const int count = DrawGrid1->RowCount();
    const int h = std::max(1, DrawGrid1->DefaultRowHeight());
    int top = DrawGrid1->TopRow();
    switch (Code) {
    case scLineUp: top = std::max(fixed, top - 1); break;
    // The lowest top row still fills the view: 51 grid rows with 20 in view stop at 31.
    case scLineDown: top = std::min(std::max(fixed, count - v), top + 1); break;
    case scPageUp: top = std::max(fixed, top - v); break;
    case scPageDown: top = std::min(std::max(fixed, count - v), top + v); break;
    // Rounds to the nearest row: position 50 with rows of 20 gives 60 / 20 = 3, plus the header
    // row 4.
    default: top = std::min(count - 1, (iPos + h / 2) / h + fixed); break;
    }
    DrawGrid1->SetTopRow(top);
    if (Code != scTrack) {
        // Read back from the grid, which may have settled on another top row than the one asked
        // for.
        iPos = (DrawGrid1->TopRow() - fixed) * h;
        if (DrawGrid1->CanFocus())
            DrawGrid1->SetFocus();
        MakeActive();
    }
}

// ---------------------------------------------------------------------------------------

TMultiViewChild* MakeBoard(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                           EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
{
    // Hands the new board out as its base type and keeps no pointer to it here.
    return new TReport(pPage, pAttr, pViewData, pHistory, pNode);
}
