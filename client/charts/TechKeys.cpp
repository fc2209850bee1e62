// The K-line chart's keys: the keyboard cross-hair, paging and scrolling, zoom, stepping
// through instruments (reloaded on key up), leaving the data list, the overlays or the view,
// a day's trend, and deleting a line, an overlay, an indicator or a sub-pane.
#include "client/charts/TechForm.h"
#include "client/charts/TechGeometry.h"

#include "client/charts/ChartAgent.h"
#include "client/charts/ChartStock.h"
#include "client/charts/LineTool.h"
#include "client/shell/MultiView.h"
#include "client/shell/PaneMessages.h"
#include "client/shell/Terminal.h"
#include "client/shell/ViewServices.h"
#include "dio/FileKeep.h"
#include "dio/MarketCache.h"
#include "dio/MarketData.h"
#include "dio/UtilData.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Grids.h"
#include "platform/forms/Menus.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/MsgBox.h"
#include "platform/win/PlainWnd.h"
#include "platform/win/VirtualKey.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Turns key presses on the chart into cursor moves, scrolling, zoom steps and deletions.
// FormKeyDown hands each press to a helper and then sets Key to 0, except while the data list is
// up, when the grid keeps its keys. The cross-hair helpers choose a slot on the time axis, scroll
// by setting m_nFirstBar, where -1 stands for the automatic first bar of AutoFirstBar, and end in
// MoveCrossToSlot, which replays a mouse move. Idle holds back cursor and scroll keys during a
// divider or axis drag and while there are no bars.
bool TTechForm::Idle() const { return m_nDragDivider == 0 && !m_bAxisDrag && m_nTimes > 0; }

void TTechForm::FormKeyDown(TObject* /*Sender*/, WORD& Key, TShiftState Shift)
{
    if (DataListShown()) {
        // The grid keeps its keys; Esc closes it.
        if (Key != VK_ESCAPE)
            return;
        // The grid is hidden before its rows are cut to two, because BuildLayout grows a visible
        // grid back to one row per bar.
        DrawGrid1->Hide();
        m_Attr.m_uFlags &= ~0x2u;
        DrawGrid1->SetRowCount(2);
        SetFocus();
        ChartChanged();
        if (m_pCmdBox)
            ShowWindow(m_pCmdBox->m_hWnd, SW_SHOW);
        Key = 0;
        return;
    }
    const bool bMod = (Shift & (ssShift | ssCtrl)) != 0;
    switch (Key) {
    case VK_RETURN: EnterKey(); break;
    case VK_ESCAPE: EscapeKey(); break;
    case VK_PRIOR:
    case VK_NEXT: StepInstrument(Key == VK_NEXT); break;
    case VK_END:
    case VK_HOME:
        // Home and End need the cross-hair even for the scrolling variant with Shift or Ctrl;
        // without it the key is swallowed with no effect.
        if (!m_bCross || !Idle())
            break;
        if (bMod) {
            // Home pins the view to bar 0, while End stores -1 and so returns to the automatic
            // first bar instead of a fixed position.
            m_nFirstBar = Key == VK_HOME ? 0 : -1;
            ChartChanged();
        } else {
            const uint32_t uFirst = FirstVisibleBar();
            const double p = ZoomPitch(m_nZoomLevel);
            // Counts the whole slots that fit the plot. A plot width of zero or less gives 0,
            // since converting a negative quotient to unsigned would be undefined.
            const uint32_t uV = PlotWidth() > 0 ? static_cast<uint32_t>(PlotWidth() / p) : 0;
            // End takes the last visible slot, or the last bar if the view reaches past it: with
            // first bar 100, 80 slots and 150 bars, min(180, 150) - 1 = 149. The sum is done in 64
            // bits so that it cannot wrap, and the result is -1 when no slot fits at bar 0.
            const int iSlot = Key == VK_HOME ? static_cast<int>(uFirst)
                                             : static_cast<int>(std::min<uint64_t>(uint64_t(uFirst) + uV, m_nTimes)) - 1;
            if (iSlot >= 0)
                MoveCrossToSlot(iSlot, Shift);
        }
        break;
    case VK_LEFT:
    case VK_RIGHT:
        if (!Idle())
            break;
        // Shift or Ctrl pages the view and leaves the cursor alone; the plain arrow moves the
        // cross-hair one step.
        if (bMod)
            PageKey(Key == VK_RIGHT, (Shift & ssCtrl) != 0);
        else
            CrossKey(Key == VK_RIGHT, Shift);
        break;
    case VK_UP:
    case VK_DOWN:
        // While browsing with the detail panel open, Up and Down walk through its rows and the
        // zoom stays as it is.
        if (m_bBrowsing && Panel1 && Panel1->Visible()) {
            StepDetailRow(Key);
        } else if (Key == VK_UP) {
            if (m_nTimes > 0)
                SetZoomLevel(m_nZoomLevel + 1);
        } else if (m_nZoomLevel > 0 && m_nTimes > 0) {
            // The level is lowered first, so the pitch and the automatic first bar below are those
            // of the new zoom.
            m_nZoomLevel--;
            const double p = ZoomPitch(m_nZoomLevel);
            // A chart narrower than its value axis has a plot width below zero.
            if (static_cast<double>(m_nTimes) < std::trunc(PlotWidth() * 0.93 / p)) {
                // The bars no longer fill 93 percent of the plot, so more are asked for and the
                // indicators recomputed. With a width of 1000 and a pitch of 5 the limit is 186
                // bars.
                PrepareBars(false, true, 1);
                RecalcIndicators(nullptr, false);
            } else if (m_nFirstBar != -1 && m_nFirstBar >= static_cast<int32_t>(AutoFirstBar())) {
                // Zooming out shows more bars, so a pinned first bar may now lie at or past the
                // automatic one; the view then goes back to following it.
                m_nFirstBar = -1;
            }
            ChartChanged();
        }
        break;
    case VK_DELETE: DeleteKey(); break;
    default: break;
    }
    Key = 0;
}

void TTechForm::FormKeyUp(TObject* /*Sender*/, WORD& Key, TShiftState /*Shift*/)
{
    // Loading waits for the key to be released, so holding Page Down runs through many instruments
    // by name without loading the bars of each.
    if (!DataListShown() && (Key == VK_PRIOR || Key == VK_NEXT))
        ReloadInstrument();
    Key = 0;
}

// ---- the cross-hair by keys

POINT TTechForm::CrossTarget(int iSlot) const
{
    // Starts from the slot's centre and the pointer's present height. That height is kept when the
    // slot is off the axis, has no bar or value, or the pane has no usable range.
    POINT pt {SlotCentreX(iSlot), m_ptHover.y};
    if (iSlot < 0 || static_cast<uint32_t>(iSlot) >= m_nTimes)
        return pt;
    const PackedDateTime t = m_pTimes[iSlot];
    double dValue = NAN;
    if (SpreadMode()) {
        const BarRecord* pLeg = nullptr;
        const UINT n = AgentItems<BarRecord>(m_pOverlays->agent, &pLeg);
        // In spread mode the main indicator is computed over the leg's bars, so the value index
        // must come from the leg's bars and not from m_aBars.
        const int j = FindBarByTime(pLeg, static_cast<int>(std::min<UINT>(n, 0x7FFFFFFF)), t);
        const CMqIndex* pMain = m_apPanes[0];
        const CMqIndexVariable* pVar = pMain ? pMain->GetFirstVariable() : nullptr;
        // The leg may hold more bars than the indicator has values for, hence the check against
        // GetLastCount before reading.
        if (j >= 0 && pVar && static_cast<UINT>(j) < pMain->GetLastCount())
            dValue = pVar->GetValue(static_cast<UINT>(j));
    } else {
        const int j = FindBarByTime(m_aBars, static_cast<int>(m_aBars ? m_nBars : 0), t);
        const NameTableRow* pRow = MainNameRow();
        if (j >= 0) {
            // Stored prices are integers scaled by the instrument's divisor: a close of 12345 with
            // divisor 100 is 123.45. A missing row or a zero divisor counts as 1.
            const double dDiv = pRow && pRow->m_uPriceDivisor ? pRow->m_uPriceDivisor : 1.0;
            dValue = m_aBars[j].m_uClose / dDiv;
        }
    }
    const TechPaneLayout& pane = m_Layout.aPanes[0];
    // dValue is still NAN if nothing was found, and a range without height cannot place a value on
    // a row.
    if (std::isfinite(dValue) && pane.dMax > pane.dMin)
        pt.y = pane.Row(dValue);
    return pt;
}

void TTechForm::MoveCrossToSlot(int iSlot, TShiftState Shift)
{
    // The target is worked out first, because CrossTarget falls back on m_ptHover, which belongs
    // to the pointer position before this move.
    const POINT pt = CrossTarget(iSlot);
    m_nCursorBar = -1;
    const POINT ptScreen = ClientToScreen(pt);
    SetCursorPos(ptScreen.x, ptScreen.y);
    // The real pointer has been moved, but the handler is also called directly, so the cross-hair
    // is updated within this call and not when the system's mouse message arrives.
    FormMouseMove(nullptr, Shift, pt.x, pt.y);
}

void TTechForm::CrossKey(bool bRight, TShiftState Shift)
{
    const int N = static_cast<int>(m_nTimes);
    int c = m_nCursorBar;
    if (!bRight && c == 0)
        return;
    bool bScrolled = false;
    // On the last bar, Right can only bring a pinned view back to the automatic position; if the
    // view is there already, nothing is left to do.
    if (bRight && c == N - 1) {
        if (m_nFirstBar == -1)
            return;
        m_nFirstBar = -1;
        ChartChanged();
        bScrolled = true;
    }
    const double p = ZoomPitch(m_nZoomLevel);
    const int V = PlotWidth() > 0 ? static_cast<int>(PlotWidth() / p) : 0;
    const int F = static_cast<int>(FirstVisibleBar());
    const int L = F + V;
    if (!bScrolled) {
        // A cursor outside the view, including -1 for none, enters at the last visible bar. With
        // first bar 100, 50 slots and 120 bars, slot 149 is past the end, so c becomes 119.
        if (c < F || c > L - 1) {
            c = L - 1 >= N ? N - 1 : L - 1;
        } else {
            c += bRight ? 1 : -1;
            if (c < F) {
                // Stepping off the left edge makes the new bar the first visible one, a scroll by
                // a single bar.
                m_nFirstBar = c;
                ChartChanged();
                bScrolled = true;
            } else if (c > L - 1) {
                // Stepping off the right edge puts the new bar in the last whole slot: bar 150
                // with 50 slots gives first bar 101, showing 101 to 150.
                m_nFirstBar = c - V + 1;
                ChartChanged();
                bScrolled = true;
            }
        }
    }
    POINT pt = CrossTarget(c);
    // After a scroll the same x already shows another bar, so the extra step is for unscrolled
    // views, where several bars can share one pixel.
    if (!bScrolled && pt.x == m_ptHover.x) {
        // Below a pixel per bar: one pixel on at least, and one bar on at least.
        const int x = pt.x + (bRight ? 1 : -1);
        int s = std::min(SlotUnderX(x), N - 1);
        if (s == c)
            s = bRight ? std::min(c + 1, N - 1) : std::max(c - 1, 0);
        c = s;
        pt = CrossTarget(c);
    }
    m_nCursorBar = c;
    // With the cross-hair off, the first arrow press switches it on by way of the double-click
    // handler, at the bar just chosen.
    if (!m_bCross)
        DoubleClickAt(pt);
    MoveCrossToSlot(c, Shift);
}

void TTechForm::PageKey(bool bRight, bool bCtrl)
{
    const double p = ZoomPitch(m_nZoomLevel);
    const int V = PlotWidth() > 0 ? static_cast<int>(PlotWidth() / p) : 0;
    const int32_t nAuto = static_cast<int32_t>(AutoFirstBar());
    // The marker -1 is replaced by the real bar number, since the sums below need a position to
    // count from.
    if (m_nFirstBar == -1)
        m_nFirstBar = nAuto;
    // Ctrl moves nearly a screen and keeps five bars in common, Shift alone moves half a screen:
    // 80 slots give 75 or 40. Very narrow plots still move by one bar.
    const int k = bCtrl ? (V <= 6 ? 1 : V - 5) : (V <= 2 ? 1 : V / 2);
    if (!bRight) {
        // The page would pass the first loaded bar, so older bars are requested before the move
        // and the indicators recomputed over the result.
        if (k > m_nFirstBar) {
            PrepareBars(false, false, 1);
            RecalcIndicators(nullptr, false);
        }
        if (m_nFirstBar >= static_cast<int32_t>(m_nTimes))
            m_nFirstBar = -1;
        else
            m_nFirstBar = k < m_nFirstBar ? m_nFirstBar - k : 0;
    } else {
        m_nFirstBar += k;
        // Reaching the automatic first bar ends the pinned view, so the page to the right cannot
        // run past it.
        if (m_nFirstBar >= nAuto)
            m_nFirstBar = -1;
    }
    ChartChanged();
}

// ---- instruments

void TTechForm::StepInstrument(bool bNext)
{
    const STKPTR cur = Stock();
    STKPTR next = cur;
    const std::vector<STKPTR>* pList = SharedStocks();
    if (pList && !pList->empty()) {
        const int n = static_cast<int>(pList->size());
        // The stored position may not fit the present list, so it is clamped before use.
        const int iPos = std::clamp(m_nSharedPos, 0, n - 1);
        // The shared list is a ring: with 5 entries, stepping back from 0 gives (0 + 4) % 5 = 4.
        // Adding n - 1 avoids a negative remainder.
        m_nSharedPos = bNext ? (iPos + 1) % n : (iPos + n - 1) % n;
        m_Attr.m_List.m_nListPos = m_nSharedPos;
        next = (*pList)[static_cast<size_t>(m_nSharedPos)];
    } else {
        next = bNext ? NextStockInBlock(static_cast<WORD>(m_Attr.m_uBlockId), cur)
                     : PrevStockInBlock(static_cast<WORD>(m_Attr.m_uBlockId), cur);
        // Getting the same instrument back means the block offers no neighbour, so the step falls
        // back to the order of the whole market.
        if (next.m_byMarket == cur.m_byMarket && next.m_wRow == cur.m_wRow)
            if (const TMarketData* pMarket = ChartMarket(&m_Attr))
                next = bNext ? pMarket->NextStock(cur) : pMarket->PrevStock(cur);
    }
    SetViewStock(next);
    m_bSnapshotKnown = false;
    m_bStepPending = 1;
    PaintInfoWindow();
    SetFocus();
}

// ---- Enter and Esc

void TTechForm::EnterKey()
{
    // The pointer's position is read afresh, because Enter can come without a mouse move before
    // it.
    POINT ptScreen {};
    GetCursorPos(&ptScreen);
    const POINT pt = ScreenToClient(ptScreen);
    // Opening a day's trend needs a slot that stands for a day or longer, so intraday periods fall
    // through to the plain Enter action.
    if (m_bCross && Idle() && DayBased(Cycle())) {
        const int iSlot = SlotUnderX(pt.x);
        if (iSlot >= 0 && static_cast<uint32_t>(iSlot) < m_nTimes) {
            if (HWND hPage = PageWindow())
                PostMessage(hPage, UM_PANE_SHOW_TREND, m_pTimes[iSlot], PaneParam());
            return;
        }
    }
    if (m_Attr.m_uProperty & VP_ENTER_CURSOR) {
        if (Idle())
            DoubleClickAt(pt);
    } else if (Repfm) {
        Repfm->Click();
    }
}

void TTechForm::RebuildAxisKeepingLeft()
{
    // Slot numbers change when the axis is rebuilt, so the left edge is remembered as a time and
    // looked up again afterwards. The cursor's old slot number is dropped for the same reason.
    const PackedDateTime tFirst = LeftEdgeTime();
    BuildTimeAxis();
    m_nCursorBar = -1;
    ScrollToLeftEdge(tFirst);
}

void TTechForm::EscapeKey()
{
    // Each press undoes one layer: first the data panel with the cross-hair, then the overlays,
    // and with neither present the page is asked to go back.
    if (Panel2 && Panel2->Visible()) {
        CrossOff();
        Panel2->Hide();
        SetFocus();
        return;
    }
    if (m_pOverlays) {
        if (SpreadMode()) {
            RemoveOverlays();
        } else {
            CloseOverlayAgents(m_pOverlays);
            delete m_pOverlays;
            // The pointer is cleared before the axis and the main chain are rebuilt, so that both
            // see a chart without overlays.
            m_pOverlays = nullptr;
            RebuildAxisKeepingLeft();
            ComputeMainChain();
        }
        ChartChanged();
        PostResubscribe(m_Terminal);
        return;
    }
    if (HWND hPage = PageWindow())
        PostMessage(hPage, UM_PANE_BACK, 0, PaneParam());
}

// ---- Delete

void TTechForm::DeleteKey()
{
    // One press deletes one thing, tried in the order line under the pointer, overlay, spread,
    // chained indicator, sub-pane; the first match ends the search.
    if ((m_nCursor == 6 || m_nCursor == 3) && DeleteLineAtHover())
        return;
    CMqIndex* pHead = m_apPanes[0];
    if (m_pOverlays && !SpreadMode()) {
        // Walks by the address of each link, so that DeleteOverlay can take the entry out whether
        // it is the first or a later one. The loop must end there, as the list has changed.
        for (COverlappedStock** pp = &m_pOverlays; *pp; pp = &(*pp)->next) {
            const COverlappedStock* p = *pp;
            if (!p->index || !p->index->m_bSelected)
                continue;
            DeleteOverlay(pp);
            PostResubscribe(m_Terminal);
            ChartChanged();
            return;
        }
    }
    // In spread mode the main indicator draws the spread itself, so selecting it and pressing
    // Delete ends the spread.
    if (SpreadMode() && pHead && pHead->m_bSelected) {
        RemoveOverlays();
        PostResubscribe(m_Terminal);
        ChartChanged();
        return;
    }
    // The head of the main pane is not deleted by this key; the search covers the indicators
    // chained behind it.
    if (pHead && !pHead->m_bSelected) {
        for (CMqIndex* pPrev = pHead; pPrev->m_pNextIndex; pPrev = pPrev->m_pNextIndex) {
            CMqIndex* p = pPrev->m_pNextIndex;
            if (!p->m_bSelected)
                continue;
            pPrev->m_pNextIndex = p->m_pNextIndex;
            // The indicator is cut off from its successors before it is deleted, as these now
            // belong to the previous link.
            p->m_pNextIndex = nullptr;
            // Removing MA from the K chart also switches the saved preference off. A failed write
            // is reported, but the indicator is still removed.
            if (GbkStrICmp(p->m_szName, "MA") == 0 && GbkStrICmp(pHead->m_szName, "K") == 0) {
                g_bMaOnK = 0;
                if (!WritePrivateProfileString("PARAMETER", "MaOnK", "0", SettingsPath().c_str()))
                    TellSaveFailed(Handle(), "设置", SettingsPath().c_str());
            }
            delete p;
            AssignPaneColors(0);
            ChartChanged();
            return;
        }
    }
    const int n = PaneCount();
    for (int i = 1; i < n; i++) {
        if (m_apPanes[i] && m_apPanes[i]->m_bSelected) {
            DeleteSubPane(i);
            return;
        }
    }
}

// Asks for confirmation and then removes sub-pane i, closing the gap in the rectangles, indicators
// and names, which run in parallel by pane number. Returns true if the pane was removed.
bool TTechForm::DeleteSubPane(int i)
{
    // The box runs a nested loop: keys, timers and the page may act meanwhile.
    TMultiViewMain* pPage = m_pPage;
    // The pane may be destroyed while the box is open, so afterwards only locals are used until
    // LivePane confirms that this identifier still means this object.
    const LPARAM lSelf = PaneParam();
    // Kept for comparing addresses later; it is not followed until the pane is known to hold the
    // same pointer.
    const CMqIndex* pHead = m_apPanes[i];
    // The instrument by its codes: new name tables may move its row meanwhile.
    std::string sMarket, sCode;
    const bool bKeyed = FigureKey(&sMarket, &sCode);
    int iAnswer;
    {
        CModalFlag modal(1);
        iAnswer = MessageBox(Handle(), GBK("删除副图？  "), GBK("确认"), MB_YESNO | MB_ICONQUESTION | MB_TOPMOST);
    }
    if (iAnswer != IDYES || (pPage && pPage->LivePane(lSelf) != this))
        return false;
    // The pane asked about must still be there, selected, over the same instrument.
    const int n = PaneCount();
    std::string sMarketNow, sCodeNow;
    if (i >= n || !pHead || m_apPanes[i] != pHead || !pHead->m_bSelected
        || FigureKey(&sMarketNow, &sCodeNow) != bKeyed || sMarketNow != sMarket || sCodeNow != sCode)
        return false;
    // Its figures stay stored under its indicator, as when the pane is switched to another.
    LeavePaneIndex(i);
    DeleteChain(m_apPanes[i]);
    m_apPanes[i] = nullptr;
    // The main pane takes over the freed height and the panes between it and the deleted one slide
    // down. With heights 300, 100, 100, deleting pane 2 leaves 0 to 400 and 400 to 500.
    const int h = m_rcPanes[i].bottom - m_rcPanes[i].top;
    m_rcPanes[0].bottom += h;
    for (int k = 1; k < i; k++) {
        m_rcPanes[k].top += h;
        m_rcPanes[k].bottom += h;
    }
    for (int k = i; k < n - 1; k++) {
        // Panes below the deleted one keep their place on screen and just take the next lower
        // number.
        m_rcPanes[k] = m_rcPanes[k + 1];
        m_apPanes[k] = m_apPanes[k + 1];
        std::memcpy(m_Attr.m_aszAreaNames[k], m_Attr.m_aszAreaNames[k + 1], sizeof m_Attr.m_aszAreaNames[k]);
    }
    // The drawn lines of the panes below move up with them.
    for (uint32_t k = 0; k < m_nLines; k++)
        if (m_apLines[k] && m_apLines[k]->m_Context.m_nPane > i)
            m_apLines[k]->m_Context.m_nPane--;
    m_rcPanes[n - 1] = RECT {};
    // After the shift the last entry repeats its neighbour's pointer; it is cleared so that one
    // chain is not owned by two panes.
    m_apPanes[n - 1] = nullptr;
    std::memset(m_Attr.m_aszAreaNames[n - 1], 0, sizeof m_Attr.m_aszAreaNames[n - 1]);
    m_Attr.m_uAreas = static_cast<uint32_t>(n - 1);
    // Keeps the selection within the remaining panes: of three panes with number 2 selected,
    // number 1 is selected afterwards.
    if (m_nSelPane >= n - 1)
        m_nSelPane = n - 2;
    RatiosFromPaneHeights();
    TMenuItem* const apLayout[kMaxPanes] = {N7, N8, N9, N10, N18, N19};
    // Entry k of the table stands for k + 1 panes, so the n - 1 panes left are at index n - 2.
    if (apLayout[n - 2])
        apLayout[n - 2]->SetChecked(true);
    ChartChanged();
    return true;
}
