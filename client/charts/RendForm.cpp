/*
 * Runs the chart view of one instrument, which shows a minute trend, a tick chart, a list of
 * trades or a price distribution according to the mode bits of m_Attr.m_uFlags. SubscribeViewData
 * opens data agents for the instrument; their messages reach OnAgentData, which refreshes the tick
 * model at once and posts one message for RenderNotices to redraw the back buffer and the window.
 * Notify brings in changes of instrument, quotes and recalled days, while menu and command
 * handlers switch modes. An agent handle of -1 means not open. InitAfterShow has to run before the
 * view takes data or input.
 */
#include "client/charts/RendForm.h"

#include "client/charts/ChartAgent.h"
#include "client/charts/ChartStock.h"
#include "client/charts/DetailReport.h"
#include "client/charts/DistributeGrid.h"
#include "client/shell/MVCmdBox.h"
#include "client/shell/Terminal.h"
#include "client/shell/ViewServices.h"
#include "dio/DayStep.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/StdCtrls.h"
#include "platform/win/Cursor.h"
#include "platform/win/PlainWnd.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

void ShowStrip(TMVCmdBox* pBox, bool bShow)
{
    // SW_SHOWNA shows the strip without activating it, so the focus stays where it was.
    if (pBox && pBox->m_hWnd)
        ShowWindow(pBox->m_hWnd, bShow ? SW_SHOWNA : SW_HIDE);
}

const char* const s_aszPanelCaptions[7] = { "时间", "价位", "涨跌", "幅度", "成交", "均价", "额/仓" };

} // namespace

TRendForm::TRendForm(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                     EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
    : TDrawView(pPage, pAttr, pViewData, pHistory, pNode)
{
    // Comes first: the distribution model takes DrawGrid2, and the code below ticks menu items and
    // shows panels set up in there.
    BuildComponents();
    m_pDistribute = new CDistributePrice(DrawGrid2);
    m_iCursorIndex = 0;
    SetKeyPreview(true);

    // The area count of the page's view data; 0 means two.
    uint32_t uAreas = m_pViewData ? m_pViewData->m_uTrendAreas : m_Attr.m_uAreas;
    if (uAreas == 0)
        uAreas = 2;
    if (uAreas == 1) {
        m_Trend.SetPriceRatio(1.0f);
        m_Tick.m_fPriceRatio = 1.0f;
        N7->SetChecked(true);
    } else if (uAreas == 2) {
        m_Trend.SetPriceRatio(0.7f);
        m_Tick.m_fPriceRatio = 0.7f;
        N8->SetChecked(true);
        N7->SetChecked(false);
    } else if (uAreas == 3 || uAreas == 4) {
        (uAreas == 3 ? N9 : N10)->SetChecked(true);
    } else {
        uAreas = 1;
        N7->SetChecked(true);
    }
    m_nAreas = int(uAreas);
    m_Attr.m_uAreas = uAreas;

    // An index has neither tick chart nor grids here; N16Click and RunChartCommand turn it away as
    // well.
    if (IndexClass())
        m_Attr.m_uFlags = 0;
    // The tick chart has to wait until the view is shown, so the request is parked in another
    // flag, which InitAfterShow turns into a posted message.
    if (m_Attr.m_uFlags & RF_TICK)
        m_Attr.m_uFlags = (m_Attr.m_uFlags & ~RF_TICK) | RF_TICK_AFTER_SHOW;
    if (m_Attr.m_uFlags & RF_DETAIL) {
        Panel2->SetVisible(true);
        DrawGrid1->SetFocus();
    }
    m_Tick.m_bAverage = (m_Attr.m_uProperty & VP_NO_TICK_AVERAGE) ? 0 : 1;
    ApplyColors();
    UpdateHotkeyCaptions();
}

TRendForm::~TRendForm()
{
    // Agents the close left open (a view deleted without closing) go with the view.
    for (int32_t* p : { &m_nTrendAgent, &m_nPartTickAgent, &m_nTickAgent }) {
        // Handles that name no agent are skipped; -1 then marks them as not open.
        if (IsAgentHandle(*p))
            CDataAgent::Close(*p, Handle(), DA_USER_WINDOW);
        *p = -1;
    }
    FreeBackBuffer();
    if (m_hValueTag)
        DeleteObject(m_hValueTag);
    if (m_hTimeTag)
        DeleteObject(m_hTimeTag);
    if (m_hTagFont)
        DeleteObject(m_hTagFont);
    delete m_pDistribute;
}

TMultiViewChild* MakeRendForm(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                              EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
{
    return new TRendForm(pPage, pAttr, pViewData, pHistory, pNode);
}

void TRendForm::BuildComponents()
{
    if (!WatchPage) {
        WatchPage = new TPanel(this);
        WatchPage->SetParent(this);
    }
    WatchPage->SetVisible(false);
    WatchPage->SetBounds(1, 19, 56, 220);
    static const int s_aTops[17] = { 2, 16, 29, 45, 58, 74, 87, 103, 116, 132, 145, 161, 174, 190, 203, 216, 229 };
    // Label 0 stands alone at the top. The captions take labels 1, 3 and so on to 13, which leaves
    // 2 to 14 for the values below them; 15 and 16 are created but hidden.
    for (int i = 0; i < 17; i++) {
        m_apLabels[i] = new TLabel(WatchPage);
        m_apLabels[i]->SetParent(WatchPage);
        m_apLabels[i]->SetBounds(2, s_aTops[i], 52, 13);
        m_apLabels[i]->SetVisible(i < 15);
    }
    // Captions at 0, 2, .. over their values; the date row first.
    for (int i = 0; i < 7; i++)
        m_apLabels[1 + 2 * i]->SetCaption(GBK(s_aszPanelCaptions[i]));
    WatchPage->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { MakeActive(); };

    Panel2 = new TPanel(this);
    Panel2->SetParent(this);
    Panel2->SetAlign(alClient);
    Panel2->SetVisible(false);
    Panel5 = new TPanel(Panel2);
    Panel5->SetParent(Panel2);
    Panel5->SetAlign(alTop);
    Panel5->SetHeight(24);
    Panel5->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { MakeActive(); };
    DrawGrid1 = new TDrawGrid(Panel2);
    DrawGrid1->SetParent(Panel2);
    DrawGrid1->SetAlign(alClient);
    DrawGrid1->SetFixedCols(0);
    DrawGrid1->SetColCount(10);
    DrawGrid1->SetDefaultColWidth(60);
    DrawGrid1->SetRowCount(2);
    DrawGrid1->SetFixedRows(1);
    DrawGrid1->SetLeftCol(0);
    DrawGrid1->OnDrawCell = [this](TObject*, int c, int r, const RECT& rc, TGridDrawState s) {
        // The agent handle is read at draw time through this, so an agent that SubscribeViewData
        // has opened again is picked up without binding the handler anew.
        const DetailCell cell = FormatDetailCellFromAgent(&m_Attr, m_nTickAgent, c, r, (s & gdSelected) != 0);
        PaintDetailCell(DrawGrid1->Canvas()->Handle(), rc, cell);
    };
    DrawGrid1->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        DrawGrid1MouseDown(s, b, sh, x, y);
    };
    DrawGrid1->OnContextPopup = [this](TObject*, POINT pt, bool& bHandled) {
        GridContextPopup(DrawGrid1, pt, bHandled);
    };

    Panel3 = new TPanel(this);
    Panel3->SetParent(this);
    Panel3->SetAlign(alClient);
    Panel3->SetVisible(false);
    Panel4 = new TPanel(Panel3);
    Panel4->SetParent(Panel3);
    Panel4->SetAlign(alTop);
    Panel4->SetHeight(18);
    DrawGrid2 = new TDrawGrid(Panel3);
    DrawGrid2->SetParent(Panel3);
    DrawGrid2->SetAlign(alClient);
    DrawGrid2->SetFixedCols(0);
    DrawGrid2->SetColCount(2);
    DrawGrid2->SetDefaultColWidth(80);
    DrawGrid2->SetLeftCol(0);
    DrawGrid2->OnDrawCell = [this](TObject*, int c, int r, const RECT& rc, TGridDrawState) {
        const int iKind = ChartMarketKind(&m_Attr);
        DrawDistributionRow(DrawGrid2->Canvas()->Handle(), rc, *m_pDistribute, c, r, iKind == 2,
                            DistributionInHundreds(&m_Attr));
    };
    DrawGrid2->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
        DrawGrid2MouseDown(s, b, sh, x, y);
    };
    DrawGrid2->OnContextPopup = [this](TObject*, POINT pt, bool& bHandled) {
        GridContextPopup(DrawGrid2, pt, bHandled);
    };

    // The base's menu: the history submenu added, its view items bound to this chart.
    auto add = [this](TMenuItem* pParent, const char* szCaption, int iTag, std::function<void(TObject*)> fn) {
        auto* p = new TMenuItem(this);
        p->SetCaption(GBK(szCaption));
        p->Tag = iTag;
        p->OnClick = std::move(fn);
        pParent->Add(p);
        return p;
    };
    TMenuItem* pRoot = PopupMenu1->Items();
    H1 = add(pRoot, "历史回忆(&H)", 0, nullptr);
    static const char* const s_aszDays[11] = { "当日走势(&1)", "最近2日(&2)", "最近3日(&3)", "最近4日(&4)",
                                               "最近5日(&5)",  "最近6日(&6)", "最近7日(&7)", "最近8日(&8)",
                                               "最近9日(&9)",  "最近10日(&0)", "选择日期(&D)" };
    // The tag is the item's place in the menu, 0 for today up to 10 for the date choice;
    // HistoryRecall gets the item as its sender.
    for (int i = 0; i < 11; i++)
        m_apHistoryItems[i] = add(H1, s_aszDays[i], i, [this](TObject* s) { HistoryRecall(s); });
    const int aiTags[4] = {1, 2, 3, 4};
    TMenuItem* apViews[4] = {N7, N8, N9, N10};
    for (int i = 0; i < 4; i++)
        apViews[i]->Tag = aiTags[i];
    N7->OnClick = [this](TObject* s) { N7Click(s); };
    N8->OnClick = [this](TObject* s) { N7Click(s); };
    N9->SetVisible(false);
    N10->SetVisible(false);
    // N16Click reads the tag as a truth value: 0 asks for ticks, anything else for the trend, so a
    // third mode would not fit.
    Tickfm->Tag = 0;
    Minfm->Tag = 1;
    Tickfm->OnClick = [this](TObject* s) { N16Click(s); };
    Minfm->OnClick = [this](TObject* s) { N16Click(s); };
    NProperty->OnClick = [this](TObject* s) { NPropertyClick(s); };
    PopupMenu1->OnPopup = [this](TObject* s) { PopupMenu1Popup(s); };
}

void TRendForm::DrawGrid1MouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y)
{
    GridMouseDown(DrawGrid1, Button, X, Y);
}

void TRendForm::DrawGrid2MouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y)
{
    GridMouseDown(DrawGrid2, Button, X, Y);
}

bool TRendForm::IndexClass() const
{
    return IsIndexClass(&m_Attr);
}

int TRendForm::InfoWidth() const
{
    return Panel1 && Panel1->Visible() ? Panel1->Width() : 0;
}

bool TRendForm::InfoLeft() const
{
    return Panel1 && Panel1->Align() == alLeft;
}

void TRendForm::ApplyColors()
{
    TDrawView::ApplyColors();
    if (WatchPage) {
        WatchPage->SetColor(ColorScheme[CLR_BACKGROUND]);
        WatchPage->Font()->SetColor(ColorScheme[CLR_PANEL_CAPTION]);
    }
    for (TDrawGrid* g : { DrawGrid1, DrawGrid2 })
        if (g) {
            g->SetColor(ColorScheme[CLR_BACKGROUND]);
            g->SetFixedColor(ColorScheme[CLR_GRID_HEADER]);
        }
    if (Panel2)
        Panel2->SetColor(ColorScheme[CLR_BACKGROUND]);
    if (Panel5)
        Panel5->SetColor(ColorScheme[CLR_GRID_HEADER]);
    // This class binds OnResize in InitAfterShow; while it is unset, a change of colours sets the
    // controls without laying out or rendering the chart.
    if (OnResize)
        FormResize(this);
}

void TRendForm::CollectStocks(EArray<STKMS>* pList)
{
    // Once the list holds 256 entries the view adds nothing. The duplicate check below keeps two
    // views of one instrument from listing it twice.
    if (pList->GetSize() >= 256)
        return;
    const STKPTR s = Stock();
    const int iClass = ChartClass(&m_Attr);
    if (iClass < 0 || !m_Terminal.HasMarketRight(s.m_byMarket, iClass))
        return;
    for (int i = pList->GetSize() - 1; i >= 0; i--)
        if (pList->GetAt(i).m_byMarket == s.m_byMarket && pList->GetAt(i).m_wRow == s.m_wRow)
            return;
    pList->Add(STKMS { s.m_byMarket, s.m_wRow });
}

void TRendForm::InitAfterShow()
{
    TDrawView::InitAfterShow();
    OnPaint = [this](TObject* s) { FormPaint(s); };
    UpdateWindow(Handle());
    SubscribeViewData(0);
    OnResize = [this](TObject* s) { FormResize(s); };
    // Makes the back buffer before the render below. The input handlers are bound after that, when
    // the agents and the first picture are there.
    FormResize(this);
    RenderIntradayChart(true);
    PaintInfoWindow();
    OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
    OnKeyUp = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyUp(s, k, sh); };
    OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { FormMouseDown(s, b, sh, x, y); };
    OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { FormMouseMove(s, sh, x, y); };
    OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { FormMouseUp(s, b, sh, x, y); };
    OnDblClick = [this](TObject* s) { FormDblClick(s); };
    if (m_Attr.m_uFlags & RF_TICK_AFTER_SHOW) {
        // Cleared before the post, so the request is made once.
        m_Attr.m_uFlags &= ~RF_TICK_AFTER_SHOW;
        PostMessage(PageWindow(), UM_PANE_SHOW_TICK, 0, reinterpret_cast<LPARAM>(this));
    }
}

// ---- Data ------------------------------------------------------------------------------

void TRendForm::OpenTickAgent()
{
    // An agent already open is kept, so mode changes can call this without reopening it.
    if (m_nTickAgent != -1)
        return;
    m_nTickAgent = CDataAgent::Open(Stock(), DA_TICK, 0, Handle(), DA_USER_WINDOW);
    PointTickModel();
    FillDetailList();
}

void TRendForm::PointTickModel()
{
    // Has to be repeated after the agent is opened or closed and after its items may have moved,
    // because the model is given a pointer to them.
    const TickRecord* pTicks = nullptr;
    const int n = int(AgentItems(m_nTickAgent, &pTicks));
    m_Tick.SetTicks(pTicks, n, &m_Attr);
}

void TRendForm::SubscribeViewData(int iMode)
{
    // Mode 0 opens the agents again for the view's current instrument, so SetViewStock must come
    // before it; other modes make the open agents reload.
    if (iMode == 0) {
        HWND hWnd = Handle();
        if (m_nTrendAgent != -1)
            CDataAgent::Close(m_nTrendAgent, hWnd, DA_USER_WINDOW);
        m_nTrendAgent = CDataAgent::Open(Stock(), DA_TREND, 0, hWnd, DA_USER_WINDOW);
        if (m_nPartTickAgent != -1)
            CDataAgent::Close(m_nPartTickAgent, hWnd, DA_USER_WINDOW);
        m_nPartTickAgent = CDataAgent::Open(Stock(), DA_PARTTICK, 0, hWnd, DA_USER_WINDOW);
        if (m_nTickAgent != -1)
            CDataAgent::Close(m_nTickAgent, hWnd, DA_USER_WINDOW);
        // When nothing below asks for the whole day's trades the handle stays -1, and the
        // part-tick agent's notices then refresh the list.
        m_nTickAgent = -1;
        // The big-order filter and the browsed list show the whole day's trades.
        if ((m_Attr.m_uFlags & (RF_DETAIL | RF_DISTRIBUTION | RF_TICK)) || m_nBigOrder >= 1 || m_bBrowsing)
            m_nTickAgent = CDataAgent::Open(Stock(), DA_TICK, 0, hWnd, DA_USER_WINDOW);
        // Runs with the handle at -1 too, so that the model does not keep a pointer into the
        // closed agent's items.
        PointTickModel();
        // The window's first tick was an index into the old agent's trades.
        m_Tick.m_iWindowFirst = -1;
        FillDetailList(true);
        DrawGrid1->SetColCount(ChartMarketKind(&m_Attr) == 2 ? 7 : 4);
        DrawGrid1->SetLeftCol(0);
        DrawGrid1->SetRowCount(2);
        DrawGrid1->SetRow(1);
    } else {
        for (int h : { m_nTrendAgent, m_nPartTickAgent, m_nTickAgent })
            if (CDataAgent* p = AgentOf(h))
                p->Reload();
    }
    RequestBrokerQueue();
}

void TRendForm::SetProgress(unsigned uPercent)
{
    if (uPercent == m_uProgress)
        return;
    m_uProgress = uPercent;
    // Below 100 the 18-pixel band at the top is repainted; at 100 nothing is invalidated here.
    if (uPercent < 100) {
        m_bProgressDue = true;
        const RECT rc { m_rcChart.left, m_rcChart.top, m_rcChart.right, m_rcChart.top + 18 };
        InvalidateRect(Handle(), &rc, FALSE);
    }
    std::string sTitle;
    if ((m_Attr.m_uFlags & RF_DETAIL) && Panel2->Visible() && FormatDetailTitle(&m_Attr, uPercent, &sTitle))
        Panel5->SetCaption(sTitle);
    if ((m_Attr.m_uFlags & RF_DISTRIBUTION) && Panel3->Visible() &&
        FormatDistributionTitle(&m_Attr, uPercent, &sTitle))
        Panel4->SetCaption(sTitle);
}

void TRendForm::OnAgentData(WPARAM wParam, LPARAM lParam)
{
    // A handle that names no agent of the array (stale or foreign) is ignored.
    const int iAgent = static_cast<int>(lParam);
    if (!IsAgentHandle(iAgent))
        return;
    // wParam holds either one of two notice codes or a load percentage, which is capped at 100.
    if (wParam != DA_NOTIFY_APPEND && wParam != DA_NOTIFY_RELOAD) {
        SetProgress(unsigned(std::min<WPARAM>(wParam, 100)));
        return;
    }
    m_uProgress = 100;
    // The list follows the tick agent, or the part-tick agent while the tick agent is not open;
    // with both open, part-tick notices do not refill it.
    if (iAgent == m_nTickAgent || (m_nTickAgent == -1 && iAgent == m_nPartTickAgent)) {
        if (StringGrid1)
            StringGrid1->Invalidate();
        FillDetailList(wParam == DA_NOTIFY_RELOAD);
    }
    // An append or a reload may have moved the items, and input may use the model before
    // the posted render: it reads them as they are now.
    if (iAgent == m_nTickAgent) {
        m_uTickNotices++;
        PointTickModel();
    }
    // A reload may bring a different set of ticks, so the old first index no longer holds.
    if (wParam == DA_NOTIFY_RELOAD)
        m_Tick.m_iWindowFirst = -1;
    // The info window is redrawn for the trend agent's notices and not for those of the tick
    // agents.
    if (iAgent == m_nTrendAgent)
        m_bInfoPending = true;
    // One quote notifies the trend and the tick agents one after the other: the chart is
    // rendered once, after them all.
    if (!m_bNoticesPending) {
        m_bNoticesPending = true;
        PostMessage(Handle(), UM_REND_NOTICES, 0, 0);
    }
}

void TRendForm::RenderNotices()
{
    // The back buffer follows the data even while the window is hidden; the window shows it
    // when it paints.
    if (m_bNoticesPending) {
        RenderIntradayChart(true);
        PaintPicture();
    }
    if (m_bInfoPending && Panel1 && Panel1->Visible())
        PaintInfoWindow();
    m_bInfoPending = false;
}

void TRendForm::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case UM_AGENT_DATA:
        OnAgentData(Message.WParam, Message.LParam);
        Message.Result = 0;
        return;
    case UM_REND_NOTICES:
        RenderNotices();
        Message.Result = 0;
        return;
    case WM_SETCURSOR:
        // A child's WM_SETCURSOR comes up to its parent too, so the handle is compared. TRUE tells
        // Windows that the shape is set.
        if (reinterpret_cast<HWND>(Message.WParam) == Handle()) {
            static const char* const s_apCursors[3] = { IDC_ARROW, IDC_SIZENS, IDC_SIZEWE };
            ::SetCursor(LoadCursor(nullptr, s_apCursors[std::clamp(m_iCursorIndex, 0, 2)]));
            Message.Result = TRUE;
            return;
        }
        break;
    case WM_KILLFOCUS:
        // The key-up of a step may go to the window the focus went to: the step ends here.
        if (m_bStepPending)
            EndInstrumentStep();
        break;
    case WM_MOUSELEAVE:
        // Windows reports a leave once per request, so tracking is marked off and has to be asked
        // for again.
        if (m_bTracking) {
            m_bTracking = 0;
            if (m_bCursorMode) {
                EraseCursorCross();
                WatchPage->SetVisible(false);
            }
        }
        Message.Result = 0;
        return;
    default:
        break;
    }
    TDrawView::WndProc(Message);
}

// ---- Notifications ---------------------------------------------------------------------

int TRendForm::Notify(int iCode, STKPTR stock, int iParam, void* pData)
{
    const STKPTR shown = Stock();
    const bool bSame = stock.m_byMarket == shown.m_byMarket && stock.m_wRow == shown.m_wRow;
    switch (iCode) {
    case VN_QUOTE:
        if (bSame)
            TDrawView::Notify(iCode, stock, iParam, pData);
        return 0;
    case VN_SHOW: {
        // The sender took a reference to the record's list for us: it is kept or let go here.
        const auto* pFrom = static_cast<const VIEW_ATTR_12*>(pData);
        // Nothing changes for the instrument already shown, but the reference taken for us must
        // still be released or it would leak.
        if (bSame) {
            if (RecordCarriesList(pFrom))
                ReleaseStockList(pFrom->m_List.m_uListHandle);
            return 0;
        }
        // A copy with the new instrument tells whether that is an index while m_Attr still holds
        // the old one.
        VIEW_ATTR_12 probe = m_Attr;
        probe.m_Stock.Set(stock);
        if (IsIndexClass(&probe))
            m_Attr.m_uFlags = 0;
        // m_bKeepShared spares the current list for one change of instrument and is then cleared.
        if (!m_bKeepShared)
            ReleaseSharedStocks();
        m_bKeepShared = false;
        if (RecordCarriesList(pFrom))
            TakeSharedStocks(pFrom->m_List.m_uListHandle, pFrom->m_List.m_nListPos);
        // Comes before SubscribeViewData, which opens its agents for the view's instrument.
        SetViewStock(stock);
        m_Attr.m_uBlockId = uint32_t(iParam);
        if (!(m_Attr.m_uFlags & (RF_DETAIL | RF_DISTRIBUTION))) {
            // An index leaves a grid for the trend: the strip the grid hid comes back.
            ShowGrids(false, false);
            ShowStrip(m_pChartCmdBox, true);
        }
        SubscribeViewData(0);
        RunDayChain();
        m_Tick.m_iWindowFirst = -1;
        RenderIntradayChart(true);
        ScrollDetailToNewest();
        PaintInfoWindow();
        if (TMainWindow* pMain = m_Terminal.Main()) {
            SendMessage(pMain->Window(), UM_LINK_INSTRUMENT, 0, reinterpret_cast<LPARAM>(this));
            // While a scroll is dragged the resubscription is held back, since each instrument
            // passed on the way would post one.
            if (!g_bScrollDragging)
                PostMessage(pMain->Window(), UM_RESUBSCRIBE, 0, 0);
        }
        return 0;
    }
    case VN_TIMER:
        if (iParam == 0) {
            // Acts as a pressed and released Page Down. The key-up is posted as well because it
            // ends an instrument step.
            PostMessage(Handle(), WM_KEYDOWN, VK_NEXT, 0);
            PostMessage(Handle(), WM_KEYUP, VK_NEXT, 0);
        }
        return 0;
    case VN_ZOOM:
        if (iParam == 1 || iParam == -1)
            PostMessage(Handle(), WM_KEYDOWN, iParam == 1 ? VK_UP : VK_DOWN, 0);
        return 0;
    case VN_SNAPSHOT:
        // The first filled snapshot repaints what depends on it; later ones are ignored while the
        // flag stands.
        if (!m_bSnapshotKnown) {
            const SnapshotRow* pSnap = ChartSnapshot(&m_Attr);
            m_bSnapshotKnown = pSnap && pSnap->m_bFilled;
            if (m_bSnapshotKnown) {
                if (Panel1 && Panel1->Visible())
                    PaintInfoWindow();
                if (StringGrid1)
                    StringGrid1->Invalidate();
                if (GridShown())
                    RenderIntradayChart(false);
            }
        }
        return 0;
    case VN_TREND_DAY:
        // Every chart hears of every arrived day: a day of another instrument with the date
        // of a waiting day is not that day.
        if (bSame)
            OnTrendDay(PackedDateTime(uint32_t(iParam)));
        return 0;
    default:
        return 0;
    }
}

// ---- Modes -----------------------------------------------------------------------------

void TRendForm::N16Click(TObject* Sender)
{
    if (IndexClass())
        return;
    // Recalled days go first, since both modes start from a single day.
    m_Trend.KeepLastDay();
    bool bToTrend;
    // Without a sender it toggles: from ticks to the trend, and otherwise to ticks.
    if (Sender)
        bToTrend = static_cast<TComponent*>(Sender)->Tag != 0;
    else
        bToTrend = (m_Attr.m_uFlags & RF_TICK) != 0;
    if (bToTrend) {
        m_Attr.m_uFlags &= ~0xFu;
        // The remaining day may be a recalled one, which LoadToday would leave untouched, so it is
        // turned into today's before the render.
        if (_TickData* pDay = m_Trend.GetDay(0)) {
            pDay->m_tDate = TradingToday();
            pDay->m_byHistory = 0;
        }
        ShowGrids(false, false);
    } else {
        OpenTickAgent();
        m_Attr.m_uFlags = (m_Attr.m_uFlags & ~0xFu) | RF_TICK;
        m_Tick.m_iWindowFirst = -1;
        ShowGrids(false, false);
    }
    ShowStrip(m_pChartCmdBox, true);
    HideCursor();
    RenderIntradayChart(true);
}

void TRendForm::ShowGrids(bool bDetail, bool bDistribution)
{
    Panel2->SetVisible(bDetail);
    Panel3->SetVisible(bDistribution);
}

void TRendForm::RunChartCommand(int iCode)
{
    if (IndexClass())
        return;
    const bool bDetail = iCode == 28 || iCode == 29;
    const bool bDistribution = iCode == 30 || iCode == 31;
    if (!bDetail && !bDistribution)
        return;
    OpenTickAgent();
    // RF_TICK stays set under the grid, which is how CloseGrid knows the chart to go back to.
    if (bDetail)
        m_Attr.m_uFlags = (m_Attr.m_uFlags | RF_DETAIL) & ~RF_DISTRIBUTION;
    else
        m_Attr.m_uFlags = (m_Attr.m_uFlags | RF_DISTRIBUTION) & ~RF_DETAIL;
    (bDetail ? Panel3 : Panel2)->SetVisible(false);
    WatchPage->SetVisible(false);
    m_bCursorMode = 0;
    EraseCursorCross();
    RenderIntradayChart(false);
    (bDetail ? DrawGrid1 : DrawGrid2)->SetFocus();
    ShowStrip(m_pChartCmdBox, false);
}

void TRendForm::CloseGrid()
{
    if (m_Attr.m_uFlags & RF_TICK) {
        // Clears the four mode bits, the grid's included, and puts RF_TICK back; higher bits
        // survive.
        m_Attr.m_uFlags = RF_TICK | (m_Attr.m_uFlags & ~0xFu);
        m_Tick.m_iWindowFirst = -1;
    } else {
        m_Attr.m_uFlags &= ~0xFu;
    }
    ShowGrids(false, false);
    RenderIntradayChart(true);
    ShowStrip(m_pChartCmdBox, true);
    // The grid that took the focus is now hidden, so the keys go back to the chart.
    SetFocus();
}

void TRendForm::N7Click(TObject* Sender)
{
    auto* pItem = static_cast<TMenuItem*>(Sender);
    for (TMenuItem* p : { N7, N8, N9, N10 })
        p->SetChecked(p == pItem);
    if (m_nAreas == 1) {
        m_nAreas = 2;
        m_Trend.SetPriceRatio(0.7f);
        m_Tick.m_fPriceRatio = 0.7f;
    } else {
        m_nAreas = 1;
        m_Trend.SetPriceRatio(1.0f);
        m_Tick.m_fPriceRatio = 1.0f;
    }
    // Kept in the view's record and in the page's data, which the constructor reads for a later
    // view.
    m_Attr.m_uAreas = uint32_t(m_nAreas);
    if (m_pViewData)
        m_pViewData->m_uTrendAreas = uint32_t(m_nAreas);
    RenderIntradayChart(false);
}

void TRendForm::PopupMenu1Popup(TObject* Sender)
{
    TDrawView::PopupMenu1Popup(Sender);
    // Recall is offered in the plain trend, with no flag set; a grid offers both charts as ways
    // out.
    H1->SetVisible(m_Attr.m_uFlags == 0);
    if (GridShown()) {
        Minfm->SetVisible(true);
        Tickfm->SetVisible(true);
    } else {
        const bool bTick = (m_Attr.m_uFlags & RF_TICK) != 0;
        Tickfm->SetVisible(!bTick);
        Minfm->SetVisible(bTick);
    }
}

void TRendForm::N5Click(TObject* Sender)
{
    // The width is compared because the chart gains what the panel gives up; the rectangle and
    // then the back buffer must be rebuilt before the render.
    const int iBefore = InfoWidth();
    TDrawView::N5Click(Sender);
    if (InfoWidth() != iBefore) {
        LayoutChartRect();
        RecreateBackBuffer();
        WatchPage->SetLeft(m_rcChart.left + 1);
        RenderIntradayChart(false);
    }
}

// ---- Layout ----------------------------------------------------------------------------

void TRendForm::LayoutChartRect()
{
    const RECT rc = ClientRect();
    const int iInfo = InfoWidth();
    const int iLeft = iInfo && InfoLeft() ? iInfo : 0;
    // A client area 800 wide with a 200 wide panel gives 200 to 800 when the panel is on the left
    // and 0 to 600 when it is on the right.
    m_rcChart = { iLeft, 0, rc.right + iLeft - iInfo, rc.bottom };
    m_rcDraw = m_rcChart;
}

void TRendForm::FreeBackBuffer()
{
    if (m_hBackDC) {
        // A bitmap should not be deleted while selected into a DC, so the DC's original bitmap
        // goes back in first.
        SelectObject(m_hBackDC, m_hOldBitmap);
        DeleteDC(m_hBackDC);
        m_hBackDC = nullptr;
    }
    if (m_hBackBuffer) {
        DeleteObject(m_hBackBuffer);
        m_hBackBuffer = nullptr;
    }
}

void TRendForm::RecreateBackBuffer()
{
    FreeBackBuffer();
    // An empty chart rectangle gets no buffer, so m_hBackDC may be null after this call.
    if (m_rcChart.right < 1 || m_rcChart.bottom < 1)
        return;
    HDC hdc = GetDC(Handle());
    // Sized to the right and bottom edges rather than the chart's width, so chart coordinates are
    // valid in the bitmap even with the panel on the left. The window's DC gives the colour
    // format; a fresh memory DC would give monochrome.
    m_hBackBuffer = CreateCompatibleBitmap(hdc, m_rcChart.right, m_rcChart.bottom);
    if (m_hBackBuffer) {
        m_hBackDC = CreateCompatibleDC(hdc);
        m_hOldBitmap = SelectObject(m_hBackDC, m_hBackBuffer);
    }
    ReleaseDC(Handle(), hdc);
    // The new bitmap has no cross, tag or drag line, so the record of what is drawn is reset;
    // otherwise a later erase would act on marks that are not there.
    m_iCrossDrawn = 0;
    m_bTagShown = false;
    m_bCrossPainted = false;
    m_iDragLinePainted = 0;
}

void TRendForm::FormResize(TObject* Sender)
{
    TDrawView::FormResize(Sender);
    if (GridShown())
        ShowStrip(m_pChartCmdBox, false);
    const RECT rc = ClientRect();
    const int iWidth = rc.right - InfoWidth();
    // The buffer is rebuilt when the size changed or there is none; the render at the end runs
    // either way.
    if (iWidth != m_rcChart.right - m_rcChart.left || rc.bottom != m_rcChart.bottom - m_rcChart.top ||
        !m_hBackBuffer) {
        LayoutChartRect();
        RecreateBackBuffer();
        WatchPage->SetLeft(m_rcChart.left + 1);
    }
    // A chart in follow mode gives up its first tick, so that it is chosen again for the new size.
    if (m_Tick.m_bFollow)
        m_Tick.m_iWindowFirst = -1;
    RenderIntradayChart(false);
}

void TRendForm::ReloadData()
{
    m_Tick.m_iWindowFirst = -1;
    SubscribeViewData(1);
    // What remains after the drop may be a recalled day; clearing m_byHistory below lets LoadToday
    // fill it again.
    m_Trend.KeepLastDay();
    if (_TickData* pDay = m_Trend.GetDay(0)) {
        pDay->m_byHistory = 0;
        pDay->m_tDate = TradingToday();
    }
    FeedToday(nullptr);
    RenderIntradayChart(true);
    PaintInfoWindow();
}
