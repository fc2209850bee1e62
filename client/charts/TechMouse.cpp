// The K-line chart's mouse: activating the pane, selecting a sub-pane or an indicator, the
// divider drag, the time-axis drag, the rubber-band zoom, the cursor mode under the pointer,
// the cross-hair that follows it and the double-click.
#include "client/charts/TechForm.h"

#include "client/charts/ChartAgent.h"
#include "client/charts/ChartCursor.h"
#include "client/charts/LineTool.h"
#include "client/shell/Terminal.h"
#include "dio/MarketCache.h"
#include "include/EToolTip.h"
#include "mqindex/mqindex.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Grids.h"
#include "platform/forms/Menus.h"
#include "platform/win/PlainWnd.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

bool Contains(const RECT& rc, int x, int y) { return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom; }

bool Contains(const int32_t* r, int x, int y) { return x >= r[0] && x < r[2] && y >= r[1] && y < r[3]; }

} // namespace

uint32_t TTechForm::AutoFirstBar() const
{
    return FirstVisibleSlot(-1, m_nTimes, PlotWidth(), ZoomPitch(m_nZoomLevel));
}

bool TTechForm::DataListShown() const { return DrawGrid1 && DrawGrid1->Visible(); }

bool TTechForm::InTimeAxisStrip(int X, int Y) const
{
    return Y >= m_rcChart.bottom - g_nTimeAxisHeight && Y < m_rcChart.bottom && X >= m_rcChart.left + AxisLeft()
           && X < m_rcChart.right - AxisRight();
}

int TTechForm::PaneAt(int X, int Y) const
{
    const int n = PaneCount();
    for (int i = 0; i < n; i++)
        if (Contains(m_rcPanes[i], X, Y))
            return i;
    return -1;
}

bool TTechForm::RightOfAxis(int iPane, int X) const
{
    const RECT& rc = m_rcPanes[iPane];
    return (m_Attr.m_uProperty & VP_AXIS_RIGHT) ? X <= rc.right - AxisWidth() : X >= rc.left + AxisWidth();
}

int TTechForm::DividerAt(int iPane, int X, int Y) const
{
    if (iPane < 0 || !RightOfAxis(iPane, X))
        return 0;
    if (iPane > 0 && Y < m_rcPanes[iPane].top + 2)
        return iPane;
    if (iPane < PaneCount() - 1 && Y >= m_rcPanes[iPane].bottom - 1)
        return iPane + 1;
    return 0;
}

int TTechForm::SlotUnderX(int X) const
{
    const double dRel = X - m_Layout.nLeft;
    return static_cast<int>(m_Layout.uFirst + (dRel < 0 ? 0 : static_cast<int64_t>(dRel / m_Layout.Pitch())));
}

void TTechForm::CrossOff()
{
    if (!m_bCross)
        return;
    InvalidateCross();
    m_nCursorBar = -1;
    m_bCross = 0;
    InvalidateCross();
    UpdatePaneTitles();
}

void TTechForm::RatiosFromPaneHeights()
{
    const int n = PaneCount();
    double dSum = 0;
    for (int i = 0; i < n; i++)
        dSum += m_rcPanes[i].bottom - m_rcPanes[i].top;
    if (dSum <= 0)
        return;
    for (int i = 0; i < n; i++)
        m_dRatios[i] = (m_rcPanes[i].bottom - m_rcPanes[i].top) / dSum;
}

bool TTechForm::ClearSelections()
{
    bool bAny = false;
    auto clear = [&bAny](CMqIndex* p) {
        bAny = bAny || p->m_bSelected;
        p->m_bSelected = 0;
    };
    if (!SpreadMode())
        for (COverlappedStock* p = m_pOverlays; p; p = p->next)
            if (p->index)
                clear(p->index);
    for (CMqIndex* pHead : m_apPanes)
        for (CMqIndex* p = pHead; p; p = p->m_pNextIndex)
            clear(p);
    return bAny;
}

bool TTechForm::SelectByTitle(int f, int X, int Y)
{
    CMqIndex* pHead = m_apPanes[f];
    if (f == 0 && SpreadMode()) {
        if (pHead && Contains(m_pOverlays->legend, X, Y)) {
            pHead->m_bSelected = 1;
            return true;
        }
        return false;
    }
    if (f == 0 && m_pOverlays) {
        for (COverlappedStock* p = m_pOverlays; p; p = p->next)
            if (p->index && Contains(p->legend, X, Y)) {
                p->index->m_bSelected = 1;
                return true;
            }
    }
    for (CMqIndex* p = pHead; p; p = (f == 0 && m_pOverlays) ? nullptr : p->m_pNextIndex)
        if (Contains(p->m_rcTitle, X, Y)) {
            p->m_bSelected = 1;
            return true;
        }
    return false;
}

bool TTechForm::SelectByCurve(int f, int X, int Y)
{
    const TechLayout& L = m_Layout;
    const TechPaneLayout& pane = L.aPanes[std::clamp(f, 0, kMaxPanes - 1)];
    const RECT rcPlot = pane.rcPlot;
    const int nPlot = L.nRight - L.nLeft;
    const UINT uVisible = nPlot > 0 ? static_cast<UINT>(nPlot / L.Pitch()) : 0;
    const POINT pt {X, Y};
    if (f == 0 && m_pOverlays && !SpreadMode()) {
        for (COverlappedStock* o = m_pOverlays; o; o = o->next) {
            if (!o->index)
                continue;
            const BarRecord* pBars = nullptr;
            const UINT n = AgentItems<BarRecord>(o->agent, &pBars);
            if (o->index->HitTest(pt, &rcPlot, L.uFirst, uVisible, m_pTimes, m_nTimes, pBars, n, L.dWidth, L.dGap,
                                  o->dMin, o->dMax, pane.bReversed)) {
                o->index->m_bSelected = 1;
                return true;
            }
        }
    }
    uint32_t uBars = 0;
    const BarRecord* pBars = PaneBars(f, &uBars);
    for (CMqIndex* q = m_apPanes[f]; q; q = (f == 0 && m_pOverlays) ? nullptr : q->m_pNextIndex)
        if (q->HitTest(pt, &rcPlot, L.uFirst, uVisible, m_pTimes, m_nTimes, pBars, uBars, L.dWidth, L.dGap,
                       pane.dMin, pane.dMax, pane.bReversed)) {
            q->m_bSelected = 1;
            return true;
        }
    return false;
}

void TTechForm::FormMouseDown(TObject* /*Sender*/, TMouseButton Button, TShiftState /*Shift*/, int X, int Y)
{
    if (DataListShown())
        return;
    MakeActive();
    if (Button != mbLeft)
        return;
    if (m_nTimes > 0 && InTimeAxisStrip(X, Y)) {
        m_ptCross = {X, Y};
        m_bAxisDrag = 1;
        // The cross-hair's point leaves the plot with its labels and cursor bar; the curves
        // are drawn without smoothing while dragged.
        InvalidateCross();
        ChartChanged();
        return;
    }
    const int f = PaneAt(X, Y);
    if (f < 0)
        return;
    if (const int l = DividerAt(f, X, Y)) {
        CrossOff();
        m_nDragDivider = l;
        LimitDividerDrag();
        m_ptCross = {X, ClampToDrag(X, Y).y};
        InvalidateDividerLine();
        InvalidateCross(); // the pointer's labels stand at the drag point
        return;
    }
    if (LinePress(f, POINT {X, Y})) {
        m_bLinePressed = m_nLineState != 0 ? 1 : 0;
        m_ptLinePress = {X, Y};
        return;
    }
    if (f > 0 && f != m_nSelPane) {
        m_nSelPane = f;
        Invalidate(); // the frame is drawn over the back buffer
        const bool bOnAxis = (m_Attr.m_uProperty & VP_AXIS_RIGHT) ? X > m_rcPanes[f].right - AxisWidth()
                                                          : X < m_rcPanes[f].left + AxisWidth();
        if (bOnAxis)
            return;
    }
    bool bChanged = ClearSelections();
    if (RightOfAxis(f, X) && Y < m_rcPanes[f].top + g_nBarShift)
        bChanged = SelectByTitle(f, X, Y) || bChanged;
    if (RightOfAxis(f, X) && Y >= m_rcPanes[f].top + g_nBarShift) {
        if (m_nTimes > 0)
            bChanged = SelectByCurve(f, X, Y) || bChanged;
        const RECT rcPlot = PanePlotRect(f);
        m_rcDragClip = RECT {rcPlot.left, rcPlot.top + g_nBarShift, rcPlot.right, rcPlot.bottom};
        ClipCursorToRect(this, &m_rcDragClip);
        m_rcRubber[0] = m_rcRubber[2] = X;
        m_rcRubber[1] = m_rcRubber[3] = Y;
        m_bRubber = 1;
    }
    if (bChanged)
        CurvesChanged();
}

void TTechForm::HideTip()
{
    m_ptTip = {-1, -1};
    m_Terminal.HideTip();
}

POINT TTechForm::ClampToDrag(int X, int Y) const
{
    // The window system may not confine the pointer: the drag keeps to its rectangle itself.
    const RECT& r = m_rcDragClip;
    if (r.right <= r.left || r.bottom <= r.top)
        return POINT {X, Y};
    return POINT {std::clamp<int>(X, r.left, r.right - 1), std::clamp<int>(Y, r.top, r.bottom - 1)};
}

void TTechForm::FormMouseMove(TObject* /*Sender*/, TShiftState /*Shift*/, int X, int Y)
{
    if (!m_bTracking) {
        m_bTracking = 1;
        m_bHoverArmed = 1;
        TRACKMOUSEEVENT track {sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_HOVER, Handle(), HOVER_DEFAULT};
        TrackMouseEvent(&track);
    } else if (!m_bHoverArmed) {
        m_bHoverArmed = 1;
        TRACKMOUSEEVENT track {sizeof(TRACKMOUSEEVENT), TME_HOVER, Handle(), HOVER_DEFAULT};
        TrackMouseEvent(&track);
    }
    if (DataListShown()) {
        if (m_ptTip.x != -1)
            HideTip();
        return;
    }
    if (m_ptTip.x != -1 && (std::abs(X - m_ptTip.x) > 3 || std::abs(Y - m_ptTip.y) > 3))
        HideTip();
    m_ptHover = {X, Y};

    // The drags below move the pointer's labels too: the value label stands at m_ptCross, the
    // time label reads the slot under m_ptHover.
    if (m_nDragDivider != 0) {
        InvalidateDividerLine();
        m_ptCross = ClampToDrag(X, Y);
        InvalidateDividerLine();
        InvalidateCross();
        return;
    }
    if (m_bAxisDrag) {
        if (m_nTimes > 0)
            AxisDragTo(X);
        return;
    }
    if (m_bRubber) {
        InvalidateRubberBand();
        const POINT pt = ClampToDrag(X, Y);
        m_rcRubber[2] = pt.x;
        m_rcRubber[3] = pt.y;
        InvalidateRubberBand();
        InvalidateCross();
        return;
    }
    if (m_nLineState != 0) {
        m_ptCross = {X, Y}; // where the labels come back once the figure is down
        LineMove(POINT {X, Y});
        return;
    }

    const int nOldCursor = m_nCursor;
    m_nCursor = 0;
    if (InTimeAxisStrip(X, Y))
        m_nCursor = 7;
    else if (DividerAt(PaneAt(X, Y), X, Y) != 0)
        m_nCursor = 4;
    else
        m_nCursor = LineHoverMode(POINT {X, Y});
    // WM_SETCURSOR came before this move: the new shape now, not on the next move.
    if (m_nCursor != nOldCursor)
        ::SetCursor(m_hCursors[std::clamp(m_nCursor, 0, 7)]);

    int iSlot = m_nCursorBar;
    if (m_nTimes > 0 && m_bCross) {
        iSlot = SlotUnderX(X);
        if (iSlot >= static_cast<int>(m_nTimes))
            iSlot = -1;
    }
    const bool bNewSlot = iSlot != m_nCursorBar;
    if (!bNewSlot && X == m_ptCross.x && Y == m_ptCross.y)
        return;
    // The cursor's strips where they were and where they go; one paint draws them.
    InvalidateCross();
    m_nCursorBar = iSlot;
    m_ptCross = {X, Y};
    InvalidateCross();
    if (bNewSlot) {
        UpdatePaneTitles();
        UpdateNumbersPanel();
    }
}

void TTechForm::AxisDragTo(int X)
{
    const double p = ZoomPitch(m_nZoomLevel);
    const int dx = X - m_ptCross.x;
    if (std::abs(dx) < p)
        return;
    const int k = static_cast<int>(dx / p); // positive: towards older bars
    const int32_t nAuto = static_cast<int32_t>(AutoFirstBar());
    if (m_nFirstBar == -1) {
        if (k > 0 && nAuto > 0) {
            m_nFirstBar = nAuto;
            if (nAuto <= k) {
                PrepareBars(false, false, 1);
                RecalcIndicators(nullptr, false);
            }
            if (m_nFirstBar >= static_cast<int32_t>(m_nTimes))
                m_nFirstBar = -1;
            ChartChanged();
        }
    } else if (k > 0) {
        if (m_nFirstBar != 0) {
            m_nFirstBar = std::max(0, m_nFirstBar - k);
            ChartChanged();
        }
    } else {
        m_nFirstBar -= k;
        if (m_nFirstBar >= static_cast<int32_t>(AutoFirstBar()))
            m_nFirstBar = -1;
        ChartChanged();
    }
    const int nMoved = static_cast<int>(k * p);
    m_ptCross.x = nMoved != 0 ? m_ptCross.x + nMoved : X;
}

void TTechForm::FormMouseUp(TObject* /*Sender*/, TMouseButton Button, TShiftState /*Shift*/, int X, int Y)
{
    if (Button == mbLeft && m_bLinePressed) {
        // A drag from the press that began a figure or picked one up: the release sets the
        // next anchor or puts the figure down where the drag ended. A click leaves the figure
        // on the pointer until the next press.
        m_bLinePressed = 0;
        const bool bDragged = std::abs(X - m_ptLinePress.x) > 3 || std::abs(Y - m_ptLinePress.y) > 3;
        if (bDragged && m_nLineState != 0 && !DataListShown() && m_nCurLine >= 0
            && static_cast<uint32_t>(m_nCurLine) < m_nLines && m_apLines[m_nCurLine])
            LinePress(m_apLines[m_nCurLine]->m_Context.m_nPane, POINT {X, Y});
    }
    if (m_bLineClip && Button == mbLeft) {
        ClipCursorToRect(this, nullptr);
        m_bLineClip = 0;
    }
    if (DataListShown() || Button != mbLeft)
        return;
    if (m_nDragDivider != 0) {
        const POINT pt = ClampToDrag(X, Y);
        EndDividerDrag(pt.y);
        return;
    }
    if (m_bAxisDrag) {
        m_bAxisDrag = 0;
        m_ptCross = {-1, -1};
        CurvesChanged();
        return;
    }
    if (m_bRubber) {
        ClipCursorToRect(this, nullptr);
        const POINT pt = ClampToDrag(X, Y);
        m_rcDragClip = RECT {};
        const double p = ZoomPitch(m_nZoomLevel);
        const double s = std::abs(m_rcRubber[0] - pt.x) / p;
        if (s > kRubberMinBars) {
            m_bRubber = 0;
            const int x0 = std::min<int>(m_rcRubber[0], pt.x);
            const int64_t e = static_cast<int64_t>((x0 - m_Layout.nLeft) / p) + m_Layout.uFirst;
            const double t = PlotWidth() / s;
            int z = kZoomLevels - 1;
            while (z > 0 && ZoomPitch(z) > t)
                z--;
            m_nFirstBar = -1;
            m_nZoomLevel = z;
            if (e >= 0 && e < FirstVisibleBar())
                m_nFirstBar = static_cast<int32_t>(e);
            ChartChanged();
        } else {
            InvalidateRubberBand();
            m_bRubber = 0;
        }
    }
}

void TTechForm::LimitDividerDrag()
{
    const int l = m_nDragDivider;
    const int u = l - 1;
    const int top = m_rcPanes[u].top + kMinPaneHeight;
    // Both limits are reachable: the clamp's right and bottom edges are exclusive.
    const int bottom = std::max<int>(m_rcPanes[l].bottom - kMinPaneHeight, top) + 1;
    m_rcDragClip = RECT {m_rcPanes[u].left + AxisLeft(), top, m_rcPanes[u].right - AxisRight(), bottom};
    ClipCursorToRect(this, &m_rcDragClip);
}

void TTechForm::FollowDividerDrag()
{
    if (m_nDragDivider == 0)
        return;
    // A divider the panes no longer have ends where it is without moving a pane.
    if (m_nDragDivider >= PaneCount()) {
        EndDividerDrag(m_ptCross.y);
        return;
    }
    LimitDividerDrag();
    m_ptCross = ClampToDrag(m_ptCross.x, m_ptCross.y);
}

void TTechForm::EndDividerDrag(int Y)
{
    ClipCursorToRect(this, nullptr);
    const int l = m_nDragDivider;
    m_nDragDivider = 0;
    m_rcDragClip = RECT {};
    if (l > 0 && l < PaneCount()) {
        m_rcPanes[l - 1].bottom = Y;
        m_rcPanes[l].top = Y;
        RatiosFromPaneHeights();
    }
    m_ptCross = {-1, -1};
    if (Panel2 && Panel2->Visible())
        m_bCross = 1;
    ChartChanged();
}

void TTechForm::EndDrags()
{
    // The release never came (focus went elsewhere): each drag ends where it stands.
    if (m_nDragDivider == 0 && !m_bAxisDrag && !m_bRubber && m_nLineState == 0 && !m_bLineClip)
        return;
    ClipCursorToRect(this, nullptr);
    m_bLineClip = 0;
    m_bLinePressed = 0;
    if (m_nDragDivider != 0) {
        EndDividerDrag(m_ptCross.y);
    } else if (m_bAxisDrag) {
        m_bAxisDrag = 0;
        m_ptCross = {-1, -1};
        CurvesChanged();
    } else if (m_bRubber) {
        InvalidateRubberBand();
        m_bRubber = 0;
    }
    m_rcDragClip = RECT {};
}

void TTechForm::DoubleClickAt(POINT pt)
{
    if (DataListShown() || m_nTimes == 0)
        return;
    const int c = SlotUnderX(pt.x);
    const int top = m_rcPanes[0].top + g_nBarShift;
    if (c >= 0 && c < static_cast<int>(m_nTimes) && pt.y >= top - 2 && pt.y < top + 6) {
        const double p = ZoomPitch(m_nZoomLevel);
        const int w = static_cast<int>(3 / p);
        const uint32_t m = c <= w ? 0u : static_cast<uint32_t>(c - w);
        const uint32_t uLast = std::min(m_nTimes, std::max<uint32_t>(m_nBars, 1)) - 1;
        const uint32_t l = std::min<uint32_t>(static_cast<uint32_t>(c + w), uLast);
        if (m <= l) {
            PackedDateTime tFrom = 0, tTo = 0;
            SlotSpan(m, l, &tFrom, &tTo);
            auto decimal = [](PackedDateTime t) {
                return DateTimeYear(t) * 10000 + DateTimeMonth(t) * 100 + DateTimeDay(t);
            };
            const int iMark = FindInfoMark(decimal(tFrom), decimal(tTo));
            if (iMark >= 0) {
                ShowInfoItems(iMark);
                return;
            }
        }
    }
    InvalidateCross();
    m_bCross = !m_bCross;
    if (Panel2)
        Panel2->SetVisible(m_bCross != 0);
    if (m_bCross) {
        m_nCursorBar = c >= static_cast<int>(m_nTimes) ? -1 : c;
        m_ptCross = m_ptHover;
    } else {
        m_nCursorBar = -1;
    }
    InvalidateCross();
    if (m_bCross)
        UpdateNumbersPanel();
    UpdatePaneTitles();
}
