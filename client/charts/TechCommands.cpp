// The chart as the page, the main window and other views reach it: the view interface, its
// window messages, the shell's K-line commands and the table of drawn lines.
#include "client/charts/TechForm.h"

#include "client/charts/ChartAgent.h"
#include "client/charts/LineTool.h"
#include "client/shell/InputTextDlg.h"
#include "client/shell/MultiView.h"
#include "client/shell/Registry.h"
#include "client/shell/Terminal.h"
#include "client/shell/ViewServices.h"
#include "dio/DataIO.h"
#include "dio/FileKeep.h"
#include "dio/HotKey.h"
#include "dio/MarketData.h"
#include "dio/UtilData.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Grids.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/win/MsgBox.h"
#include "platform/win/VirtualKey.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Every code returns 0. Only VN_QUOTE goes on to the base class; the other codes, unknown ones
// included, end here. The data notices that name an instrument are dropped unless it is the one
// shown.
int TTechForm::Notify(int iCode, STKPTR stock, int iParam, void* pData)
{
    switch (iCode) {
    case VN_QUOTE:
        TDrawView::Notify(iCode, stock, iParam, pData);
        break;
    case VN_SHOW: {
        // The sender took a reference to the record's list for us: it is kept or let go here.
        const auto* pFrom = static_cast<const VIEW_ATTR_12*>(pData);
        // A record for the instrument already shown reloads nothing, so nobody takes its list and
        // the reference is given back; otherwise ShowInstrument takes the reference over.
        if (!(stock == Stock()))
            ShowInstrument(stock, iParam, pFrom);
        else if (RecordCarriesList(pFrom))
            ReleaseStockList(pFrom->m_List.m_uListHandle);
        break;
    }
    case VN_TIMER:
        if (iParam == 0) {
            // Both halves of the keystroke are posted, so paging takes the keyboard's own path
            // once this notice has returned.
            PostMessage(Handle(), WM_KEYDOWN, VK_NEXT, 0);
            PostMessage(Handle(), WM_KEYUP, VK_NEXT, 0);
        } else if (iParam == 3) {
            ChartTick();
        }
        break;
    case VN_INFO_DATA:
        if (stock == Stock()) {
            LoadInfoMarks(false);
            ChartChanged();
        }
        break;
    case VN_ZOOM:
        // An iParam of 1 means up; any other value means down.
        PostMessage(Handle(), WM_KEYDOWN, iParam == 1 ? VK_UP : VK_DOWN, 0);
        PostMessage(Handle(), WM_KEYUP, iParam == 1 ? VK_UP : VK_DOWN, 0);
        break;
    case VN_ADVICE_DATA:
        if (stock == Stock()) {
            ChartChanged();
        }
        break;
    case VN_SNAPSHOT:
        // Works once per instrument: ShowInstrument clears the flag, and the first snapshot whose
        // leading byte is not zero sets it. Until then each notice tries again, and afterwards it
        // costs one test.
        if (!m_bSnapshotKnown) {
            const STKPTR shown = Stock();
            // The market number is checked before it indexes g_apMarkets, and GetNameRow must find
            // the instrument before its row number indexes the snapshots.
            const TMarketData* pMarket = shown.m_byMarket < MAX_MARKETS ? g_apMarkets[shown.m_byMarket] : nullptr;
            if (pMarket && pMarket->m_pSnapshots && GetNameRow(shown)
                && reinterpret_cast<const BYTE*>(&pMarket->m_pSnapshots[shown.m_wRow])[0] != 0) {
                m_bSnapshotKnown = true;
                if (Panel1 && Panel1->Visible()) {
                    PaintInfoWindow();
                    if (StringGrid1)
                        StringGrid1->Invalidate();
                }
            }
        }
        break;
    case VN_WEIGHT_DATA:
        if (stock == Stock()) {
            // The weights come first because PrepareBars adjusts the bar copy with them, and the
            // indicators are then computed over the adjusted bars. The arguments keep the drawn
            // lines and the scroll position, and mode 2 asks for no older history.
            LoadWeights();
            PrepareBars(false, false, 2);
            RecalcIndicators(nullptr, false);
            ChartChanged();
            UpdateNumbersPanel();
        }
        break;
    case VN_INFO_MINE:
        ShowInfoItems(-1);
        break;
    case VN_NAMES_MOVED:
        if (pData)
            FollowNameTableMove(*static_cast<const CNameTableMove*>(pData));
        break;
    default:
        break;
    }
    return 0;
}

void TTechForm::ShowInstrument(STKPTR stock, int iBlock, const VIEW_ATTR_12* pFrom)
{
    // The shared instrument list goes; the sender's, when it carries one, comes instead with
    // the reference the sender took for us.
    ReleaseSharedStocks();
    if (RecordCarriesList(pFrom)) {
        m_uSharedStocks = pFrom->m_List.m_uListHandle;
        m_nSharedPos = pFrom->m_List.m_nListPos;
        m_Attr.m_List.m_uListHandle = m_uSharedStocks;
        m_Attr.m_List.m_nListPos = m_nSharedPos;
    }
    // The instrument, its block and the snapshot flag are all set before ReloadInstrument, which
    // takes the instrument from Stock() and not from an argument.
    SetViewStock(stock);
    m_Attr.m_uBlockId = static_cast<uint32_t>(iBlock);
    m_bSnapshotKnown = false;
    ReloadInstrument();
}

// The chart over the instrument in m_Attr: bars, marks, indicators, the detail list, the
// linked panes and the subscription.
void TTechForm::ReloadInstrument()
{
    // Cleared before anything else, so that a UM_TECH_STEP_RELOAD still in the queue finds nothing
    // pending and does not load the chart a second time.
    m_bStepPending = 0;
    LoadWeights();
    // Mode 0 opens agents for the new instrument and closes the old ones. PrepareBars copies from
    // m_hAgent, so it has to come after this call.
    OpenAgents(0, true);
    // Lines are reloaded and the scroll is reset. Mode 0 asks an overlay for older history only
    // when the main series starts before the overlay's first bar.
    PrepareBars(true, true, 0);
    LoadInfoMarks(true);
    RecalcIndicators(nullptr, false);
    ChartChanged();
    ScrollDetailToNewest();
    MsgPagePaint(nullptr);
    UpdateNumbersPanel();
    if (m_Terminal.Main()) {
        // Sent and not posted, so the main window has handled the link before PostResubscribe
        // runs. The pointer is converted to TMultiViewChild* before it becomes a number; the
        // receiver must cast it back to that same type, since a base's address can differ from the
        // object's.
        SendMessage(m_Terminal.Main()->Window(), UM_LINK_INSTRUMENT, 0, reinterpret_cast<LPARAM>(static_cast<TMultiViewChild*>(this)));
        PostResubscribe(m_Terminal);
    }
}

void TTechForm::InitAfterShow()
{
    TDrawView::InitAfterShow();
    OnPaint = [this](TObject* Sender) { FormPaint(Sender); };
    // The paint handler is already set, so this can draw the window at once: FormPaint may run
    // before the bars below are prepared.
    Update();
    LoadWeights();
    OpenAgents(0, true);
    PrepareBars(true, true, 0);
    LoadInfoMarks(true);
    RecalcIndicators(nullptr, false);
    // Set only after the bars and indicators exist, so an earlier resize does not reach
    // FormResize. ApplyColors tests OnResize for the same reason. The direct call that follows
    // does the first layout.
    OnResize = [this](TObject* Sender) { FormResize(Sender); };
    FormResize(this);
    MsgPagePaint(nullptr);
    SetKeyPreview(true);
    OnKeyDown = [this](TObject* Sender, WORD& Key, TShiftState Shift) { FormKeyDown(Sender, Key, Shift); };
    OnKeyUp = [this](TObject* Sender, WORD& Key, TShiftState Shift) { FormKeyUp(Sender, Key, Shift); };
    OnMouseDown = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
        FormMouseDown(Sender, Button, Shift, X, Y);
    };
    OnMouseMove = [this](TObject* Sender, TShiftState Shift, int X, int Y) { FormMouseMove(Sender, Shift, X, Y); };
    OnMouseUp = [this](TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y) {
        FormMouseUp(Sender, Button, Shift, X, Y);
    };
}

void TTechForm::ApplyColors()
{
    ReadChartSwitches(false);
    TDrawView::ApplyColors();
    if (Panel2) {
        Panel2->SetColor(ColorScheme[CLR_BACKGROUND]);
        Panel2->Font()->SetColor(ColorScheme[30]);
        const COLORREF crBack = ColorScheme[CLR_BACKGROUND];
        // The value labels take the complement of the background: a background of (16, 32, 48)
        // gives them (239, 223, 207).
        const COLORREF crValue = RGB(255 - GetRValue(crBack), 255 - GetGValue(crBack), 255 - GetBValue(crBack));
        for (TLabel* p : m_apValueLabels)
            if (p)
                p->Font()->SetColor(crValue);
    }
    if (DrawGrid1) {
        DrawGrid1->SetColor(ColorScheme[CLR_BACKGROUND]);
        DrawGrid1->SetFixedColor(ColorScheme[33]);
    }
    for (int i = 0; i < kMaxPanes; i++)
        if (!(i == 0 && SpreadMode()))
            AssignPaneColors(i);
    if (!SpreadMode())
        AssignOverlayColors();
    if (OnResize)
        FormResize(this);
    FiguresChanged();
}

void TTechForm::UpdateHotkeyCaptions()
{
    struct Row {
        TMenuItem* pItem;
        int iCommand;
        const char* szFormat;
    };
    const Row rows[] = {
        {N29, 67, "商品叠加      %s"}, {N20, 68, "套利分析      %s"}, {NLine, 69, "画线工具      %s"},
        {N37, 73, "启用          %s"}, {N30, 72, "指标管理      %s"}, {N12, 10, "日线      %s"},
        {N13, 11, "周线      %s"},     {N14, 12, "月线      %s"},     {N17, 13, "季线      %s"},
        {N21, 15, "任意天    %s"},     {N16, 2, "1分钟     %s"},     {N31, 3, "3分钟     %s"},
        {N51, 4, "5分钟     %s"},      {N151, 5, "15分钟    %s"},    {N301, 6, "30分钟    %s"},
        {N601, 7, "60分钟    %s"},     {N1201, 8, "120分钟   %s"},  {N2401, 9, "240分钟   %s"},
        {N22, 14, "任意分    %s"},     {N27, 70, "前复权      %s"},  {N28, 71, "后复权      %s"},
    };
    for (const Row& r : rows) {
        if (!r.pItem)
            continue;
        char szKey[64];
        // Command numbers count from 1 and the table from 0, so command 67 reads HotKeyTable[66].
        FormatHotkeyCaption(&HotKeyTable[r.iCommand - 1], szKey, sizeof szKey);
        // The caption is converted to GBK before the key text goes in, so szKey is inserted as it
        // stands. The %s is found and replaced by hand; a caption without one would be set
        // unchanged.
        std::string sFormat = GBK(r.szFormat);
        const size_t n = sFormat.find("%s");
        if (n != std::string::npos)
            sFormat.replace(n, 2, szKey);
        r.pItem->SetCaption(sFormat);
    }
    TDrawView::UpdateHotkeyCaptions();
}

void TTechForm::PopupAt(int x, int y)
{
    bool bSelected = false;
    // Any selected curve brings up the selection's menu. While overlays exist, only the first
    // index of pane 0 is looked at and the rest of its chain is skipped; the overlays' own indexes
    // are checked by the next loop.
    for (int i = 0; i < kMaxPanes && !bSelected; i++)
        for (CMqIndex* p = m_apPanes[i]; p && !bSelected; p = (i == 0 && m_pOverlays) ? nullptr : p->m_pNextIndex)
            bSelected = p->m_bSelected != 0;
    for (COverlappedStock* p = m_pOverlays; p && !bSelected; p = p->next)
        bSelected = p->index && p->index->m_bSelected;
    if (bSelected && PopupMenu2)
        PopupMenu2->Popup(x, y);
    else if (PopupMenu1)
        PopupMenu1->Popup(x, y);
}

// Mode 1 makes the open agents load again in place, where ReloadInstrument closes and reopens
// them. The drawn lines are read again and the view returns to its starting scroll position.
void TTechForm::ReloadData()
{
    OpenAgents(1, true);
    PrepareBars(true, true, 0);
    RecalcIndicators(nullptr, false);
    ChartChanged();
    MsgPagePaint(nullptr);
    UpdateNumbersPanel();
}

void TTechForm::RunChartCommand(int iCode)
{
    switch (iCode) {
    case 28:
    case 29: ShowDataList(); break;
    case 77:
    case 78: PrevSubIndex(); break;
    case 79:
    case 80: NextSubIndex(); break;
    default: TDrawView::RunChartCommand(iCode); break;
    }
}

// Differs from ReloadData in what it leaves alone: the drawn lines are not read again, no older
// history is asked for and the message page is not repainted. The scroll is still reset.
void TTechForm::RebuildChart()
{
    OpenAgents(1, true);
    PrepareBars(false, true, 2);
    RecalcIndicators(nullptr, false);
    ChartChanged();
    UpdateNumbersPanel();
}

void TTechForm::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_SETCURSOR:
        // WParam names the window under the pointer. Only the chart's own surface gets the chart
        // cursor; over a child control the message goes on to the base. A TRUE result stops
        // further cursor handling.
        if (reinterpret_cast<HWND>(Message.WParam) == Handle()) {
            ::SetCursor(m_hCursors[std::clamp(m_nCursor, 0, 7)]);
            Message.Result = TRUE;
            return;
        }
        break;
    case WM_MOUSEHOVER:
        // The halves are read as signed 16-bit numbers, because client coordinates can be
        // negative: 0xFFF6 must come out as -10 and not as 65526.
        OnMouseHover(POINT {static_cast<int16_t>(LOWORD(Message.LParam)), static_cast<int16_t>(HIWORD(Message.LParam))});
        Message.Result = 0;
        return;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        Message.Result = 0;
        return;
    case WM_LBUTTONDBLCLK:
        DoubleClickAt(POINT {static_cast<int16_t>(LOWORD(Message.LParam)), static_cast<int16_t>(HIWORD(Message.LParam))});
        Message.Result = 0;
        return;
    case WM_KILLFOCUS:
        EndDrags();
        // The key-up of a step may go to the window the focus went to: the chart must not
        // go on naming one instrument over another's bars and figures.
        if (m_bStepPending)
            PostMessage(Handle(), UM_TECH_STEP_RELOAD, 0, 0);
        break;
    case UM_TECH_STEP_RELOAD:
        // Tested again on arrival, because a ReloadInstrument run since the post has already
        // cleared the flag and done the work.
        if (m_bStepPending)
            ReloadInstrument();
        Message.Result = 0;
        return;
    case UM_AGENT_DATA:
        // WParam is either an append or reload notice or, for any other value, a load percentage;
        // OnAgentData tells them apart. LParam is the agent's handle.
        OnAgentData(Message.WParam, static_cast<int32_t>(Message.LParam));
        Message.Result = 0;
        return;
    case UM_INDEX_SELECT:
        // The message carries only a pointer, so the sender's string must live until this call has
        // run.
        OnIndexSelect(reinterpret_cast<const char*>(Message.WParam));
        return;
    case UM_INDEX_CHANGED:
        OnIndexChanged(reinterpret_cast<TTechForm*>(Message.WParam), static_cast<int>(Message.LParam));
        return;
    default:
        break;
    }
    TDrawView::WndProc(Message);
}

void TTechForm::SetZoomLevel(int iLevel)
{
    // A level outside 0 to kZoomLevels - 1 is ignored and not clamped, and the present level
    // causes no redraw.
    if (iLevel < 0 || iLevel >= kZoomLevels || iLevel == m_nZoomLevel)
        return;
    m_nZoomLevel = iLevel;
    ChartChanged();
}

void TTechForm::N30Click(TObject* /*Sender*/)
{
    OpenIndexManager(this, m_Terminal);
}

void TTechForm::N36Click(TObject* /*Sender*/)
{
    // The check mark is taken afresh from g_bReverseSub, because the N39Click of another chart may
    // have flipped it since.
    if (N39)
        N39->SetChecked(g_bReverseSub != 0);
}

void TTechForm::N37Click(TObject* /*Sender*/)
{
    m_bAxisReversed = !m_bAxisReversed;
    N37->SetChecked(AxisReversed());
    ChartChanged();
}

void TTechForm::N39Click(TObject* /*Sender*/)
{
    g_bReverseSub = !g_bReverseSub;
    N39->SetChecked(g_bReverseSub != 0);
    // The switch has already been flipped: a failed write is reported, but the new setting stays
    // in force for this run.
    if (!WritePrivateProfileString("PARAMETER", "ReverseSub", g_bReverseSub ? "1" : "0", SettingsPath().c_str()))
        TellSaveFailed(Handle(), "设置", SettingsPath().c_str());
    // The switch is every chart's: each reversed chart of the page turns its sub-panes.
    if (m_pPage) {
        // The cast yields null for an empty slot or another kind of view, so only charts with a
        // reversed axis are redrawn.
        for (TMultiViewChild* pPane : m_pPage->m_Panes)
            if (auto* pChart = dynamic_cast<TTechForm*>(pPane); pChart && pChart->AxisReversed())
                pChart->ChartChanged();
    } else if (AxisReversed()) {
        ChartChanged();
    }
    // Turning the sub-panes has no effect while this chart's own axis is not reversed, so the user
    // is offered that too; N37Click then flips the axis and redraws.
    if (!AxisReversed() && g_bReverseSub
        && MessageBox(Handle(), GBK("坐标反转尚未启用。是否现在启用？  "), GBK("提示"),
                      MB_ICONQUESTION | MB_YESNO | MB_TOPMOST)
               == IDYES)
        N37Click(N37);
}

bool TTechForm::AxisReversed() const
{
    return m_bAxisReversed != 0;
}

bool TTechForm::SubPanesReversed() const
{
    return g_bReverseSub != 0;
}

// Commands run the menu's own click handlers. The item passed as sender matters: it is all that
// tells N25Click, R1Click or V1Click which choice was made.
void TTechForm::RunTechCommand(TECH_COMMAND eCommand)
{
    switch (eCommand) {
    case TC_INDEX_MANAGER: N30Click(N30); break;
    case TC_REVERSE_AXIS: N37Click(N37); break;
    case TC_ADJUST_NONE: N25Click(N25); break;
    case TC_ADJUST_FORWARD: N25Click(N27); break;
    case TC_ADJUST_BACKWARD: N25Click(N28); break;
    case TC_OVERLAY:
    case TC_SPREAD:
    case TC_LINE_TOOLS:
        // The pickers and the drawing-tool palette answer these items.
        if (TMenuItem* p = eCommand == TC_OVERLAY ? N29 : eCommand == TC_SPREAD ? N20 : NLine)
            p->Click();
        break;
    case TC_AXIS_RELATIVE: R1Click(R1); break;
    case TC_AXIS_ABSOLUTE: R1Click(R2); break;
    case TC_AXIS_VALUES: V1Click(V1); break;
    case TC_AXIS_PERCENT: V1Click(P1); break;
    case TC_AXIS_LOG: V1Click(L1); break;
    case TC_REVERSE_SUB: N39Click(N39); break;
    case TC_INDEX_PARAMS: N3Click(N3); break;
    case TC_REF_LINES: R3Click(R3); break;
    }
}

void TTechForm::SetCalendarLine(bool bOn)
{
    m_bAstroDates = bOn ? 1 : 0;
    Invalidate(); // a layer of the presentation only
}

void TTechForm::SetLineToolChecked(bool bOn)
{
    if (NLine)
        NLine->SetChecked(bOn);
}

void TTechForm::DeleteAllLines()
{
    FreeLines();
    // Every stored figure of the instrument and period goes, on any indicator.
    SaveDrawnLines(true);
    FiguresChanged();
}

void TTechForm::DeleteLinesOfPane(int iPane)
{
    // The figure in progress is remembered by pointer because closing the gaps changes its index.
    // It is null when nothing is being drawn or the index is out of range.
    const TLine* pCurrent = m_nLineState != 0 && m_nCurLine >= 0 && static_cast<uint32_t>(m_nCurLine) < m_nLines
                                ? m_apLines[m_nCurLine]
                                : nullptr;
    int32_t nCurrent = -1;
    uint32_t uKept = 0;
    for (uint32_t i = 0; i < m_nLines && i < kMaxDrawnLines; i++) {
        TLine* p = m_apLines[i];
        // The slot is emptied before a kept figure is written back, so no old pointer stays behind
        // the new count. uKept never passes i, so an unread slot is not overwritten. With figures
        // on panes 0, 1 and 2 and the last in progress, deleting pane 1 leaves two figures and
        // sets nCurrent to 1.
        m_apLines[i] = nullptr;
        if (p && p->m_Context.m_nPane == iPane) {
            delete p;
        } else if (p) {
            if (p == pCurrent)
                nCurrent = static_cast<int32_t>(uKept);
            m_apLines[uKept++] = p;
        }
    }
    m_nLines = uKept;
    m_uLineGeneration++;
    // A figure still in progress on another pane goes on; one on this pane went.
    if (nCurrent < 0)
        m_nLineState = 0;
    // With no figure in progress the current index is the count, one past the last figure.
    m_nCurLine = nCurrent >= 0 ? nCurrent : static_cast<int32_t>(m_nLines);
    // The stored figures the table had no room for: those of this pane's indicator go too.
    std::erase_if(m_aLineOverflow, [this, iPane](const LKEEPER& rec) { return PaneShowing(rec.m_szIndex) == iPane; });
}

void TTechForm::SetLineContext(TLine* p) const
{
    const TechLayout& L = m_Layout;
    // The pane number is forced into range before it indexes the layout, and the context is given
    // the corrected number.
    const int iPane = std::clamp(p->m_Context.m_nPane, 0, kMaxPanes - 1);
    const TechPaneLayout& pane = L.aPanes[iPane];
    // The plot below the title strip, down to the row of the pane's minimum.
    RECT rc = pane.rcPlot;
    rc.top += g_nBarShift;
    // The context describes the axis, bars and layout of this moment, so it has to be set again
    // when they change; RefreshLineContexts does so for the whole table.
    p->m_Context.Set(iPane, Stock(), m_pTimes, static_cast<int32_t>(m_nTimes), m_aBars, static_cast<int32_t>(m_nBars),
                     static_cast<int32_t>(L.uFirst), static_cast<int32_t>(L.uVisible), rc, pane.dMin, pane.dMax,
                     L.dWidth, L.dGap, pane.bReversed);
    // A placed figure's points follow the pane; one in hand keeps its tracking points.
    if (p->m_nState == LINE_PLACED)
        p->Recalc();
}

// Tells whether an index remembered earlier is still on this chart. The pointer p is only
// compared, not followed, as the index may be gone; the name is checked too, because a new index
// can be given the same address.
bool TTechForm::StillShows(TMultiViewMain* pPage, LPARAM lSelf, const CMqIndex* p, const std::string& sName) const
{
    // When there is a page, it is asked before any member of this chart is read.
    if (pPage && pPage->LivePane(lSelf) != this)
        return false;
    for (int i = 0; i < PaneCount() && i < kMaxPanes; i++)
        for (const CMqIndex* q = m_apPanes[i]; q; q = q->m_pNextIndex)
            if (q == p)
                return FieldText(q->m_szName, sizeof q->m_szName) == sName;
    return false;
}

void TTechForm::RefreshLineContexts()
{
    // The count is capped at the table's size, and empty slots are passed over.
    for (uint32_t i = 0; i < m_nLines && i < kMaxDrawnLines; i++)
        if (m_apLines[i])
            SetLineContext(m_apLines[i]);
}
