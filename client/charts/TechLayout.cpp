// Geometry of the K-line chart: slot positions, the pane plot and axis rectangles, the value
// ranges with their margins and the change of the pane count.
#include "client/charts/TechForm.h"
#include "client/charts/TechGeometry.h"

#include "client/charts/ChartAgent.h"
#include "dio/MarketCache.h"
#include "mqindex/mqindex.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Menus.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

void ChartMargins(int h, bool bReversed, double* pdTop, double* pdBottom)
{
    double t = bReversed ? 0.03 : 0.02;
    double b = bReversed ? 0.02 : 0.03;
    const double mt = bReversed ? 14 : 7;
    const double mb = bReversed ? 7 : 14;
    if (h > 0) {
        if (h * t < mt)
            t = mt / h;
        if (h * b < mb)
            b = mb / h;
    }
    if (t + b >= 1)
        t = b = 0;
    *pdTop = t;
    *pdBottom = b;
}

void WidenRange(double dTop, double dBottom, double* pdMin, double* pdMax)
{
    const double r = (*pdMax - *pdMin) / (1 - dTop - dBottom);
    *pdMax += dTop * r;
    *pdMin -= dBottom * r;
}

double PaneValueAtY(int y, int T, int B, double dMin, double dMax, bool bReversed)
{
    const RECT rcPane {0, T, 0, B};
    return RowValue(bReversed, &rcPane, y, dMin, dMax);
}

int TTechForm::AxisLeft() const { return (m_Attr.m_uProperty & VP_AXIS_RIGHT) ? 0 : AxisWidth(); }

int TTechForm::AxisRight() const { return (m_Attr.m_uProperty & VP_AXIS_RIGHT) ? AxisWidth() : 0; }

int TTechForm::SlotCentreX(int iSlot) const { return m_Layout.CentreX(iSlot); }

int TTechForm::SlotAtX(int x) const { return m_Layout.SlotAtX(x); }

int TTechForm::SlotAtPoint(POINT pt) const
{
    if (pt.y < m_Layout.nTop || pt.y >= m_Layout.nBottom)
        return -1;
    return m_Layout.SlotAtX(pt.x);
}

RECT TTechForm::PanePlotRect(int iPane) const
{
    RECT rc = m_rcPanes[std::clamp(iPane, 0, kMaxPanes - 1)];
    rc.left += AxisLeft();
    rc.right -= AxisRight();
    rc.bottom -= kPlotBottomGap;
    return rc;
}

RECT TTechForm::PaneBackRect(int iPane) const
{
    RECT rc = PanePlotRect(iPane);
    rc.bottom += kPlotBottomGap;
    return rc;
}

RECT TTechForm::PaneAxisRect(int iPane) const
{
    RECT rc = m_rcPanes[std::clamp(iPane, 0, kMaxPanes - 1)];
    if (AxisWidth() == 0)
        return RECT {rc.left, rc.top, rc.left, rc.top};
    if (AxisRight() > 0)
        rc.left = rc.right - AxisRight();
    else
        rc.right = rc.left + AxisLeft();
    rc.bottom -= kPlotBottomGap;
    return rc;
}

bool TTechForm::PaneReversed(int iPane) const
{
    return AxisReversed() && (iPane == 0 || g_bReverseSub);
}

void TTechForm::MainPaneRange(const BarRecord* pBars, uint32_t uBars)
{
    TechPaneLayout& range = m_Layout.aPanes[0];
    CMqIndex* pMain = m_apPanes[0];
    const uint32_t uFirst = FirstVisibleBar(), uVisible = VisibleBarCount();
    if (!pMain || uVisible == 0)
        return;
    const RECT rcPlot = PanePlotRect(0);
    const bool bReversed = PaneReversed(0);
    double t = 0, b = 0;
    ChartMargins(rcPlot.bottom - m_rcPanes[0].top, bReversed, &t, &b);
    double dMin = 0, dMax = 0;
    if (SpreadMode()) {
        if (pMain->GetValueRange(&rcPlot, uFirst, uVisible, m_pTimes, m_nTimes, pBars, uBars, &dMin, &dMax, bReversed,
                                 false)) {
            WidenRange(t, b, &dMin, &dMax);
            range.dMin = dMin;
            range.dMax = dMax;
        }
        return;
    }
    bool bFound = pMain->GetValueRange(&rcPlot, uFirst, uVisible, m_pTimes, m_nTimes, pBars, uBars, &dMin, &dMax,
                                       bReversed, m_pOverlays == nullptr);
    const bool bAbsolute = m_pOverlays && m_pOverlays->mode == 0;
    for (COverlappedStock* p = m_pOverlays; p; p = p->next) {
        if (!p->index)
            continue;
        const BarRecord* pOverlayBars = nullptr;
        const uint32_t n = AgentItems<BarRecord>(p->agent, &pOverlayBars);
        double dOMin = 0, dOMax = 0;
        const bool bOwn = p->index->GetLastCount() > 0 &&
                          p->index->GetValueRange(&rcPlot, uFirst, uVisible, m_pTimes, m_nTimes, pOverlayBars, n,
                                                  &dOMin, &dOMax, bReversed, false);
        if (!bAbsolute) {
            if (bOwn)
                WidenRange(t, b, &dOMin, &dOMax);
            else
                dOMin = 0, dOMax = 0.0001;
            p->dMin = dOMin;
            p->dMax = dOMax;
        } else if (bOwn) {
            if (!bFound) {
                dMin = dOMin;
                dMax = dOMax;
                bFound = true;
            } else {
                dMin = std::min(dMin, dOMin);
                dMax = std::max(dMax, dOMax);
            }
        }
    }
    if (bFound) {
        WidenRange(t, b, &dMin, &dMax);
        range.dMin = dMin;
        range.dMax = dMax;
    }
    if (bAbsolute)
        for (COverlappedStock* p = m_pOverlays; p; p = p->next) {
            p->dMin = range.dMin;
            p->dMax = range.dMax;
        }
}

double TTechForm::PercentBase(const BarRecord* pBars, uint32_t uBars) const
{
    const uint32_t uFirst = FirstVisibleBar();
    const uint32_t uEnd = std::min(m_nTimes, uFirst + VisibleBarCount());
    for (uint32_t i = uFirst; i < uEnd; i++) {
        const int j = FindBarByTime(pBars, static_cast<int>(std::min<uint32_t>(uBars, 0x7FFFFFFF)), m_pTimes[i]);
        if (j < 0)
            continue;
        if (!SpreadMode()) {
            const NameTableRow* pRow = MainNameRow();
            const double dDiv = pRow && pRow->m_uPriceDivisor ? pRow->m_uPriceDivisor : 1.0;
            return pBars[j].m_uOpen / dDiv;
        }
        const CMqIndex* pMain = m_apPanes[0];
        const CMqIndexVariable* pVar = pMain ? pMain->GetFirstVariable() : nullptr;
        if (!pVar || static_cast<UINT>(j) >= pMain->GetLastCount())
            break;
        return pVar->GetValue(static_cast<UINT>(j));
    }
    return m_Layout.aPanes[0].dMin;
}

void TTechForm::N7Click(TObject* Sender)
{
    auto* pItem = dynamic_cast<TMenuItem*>(Sender);
    if (!pItem || pItem->Tag < 1 || pItem->Tag > kMaxPanes)
        return;
    const int n = pItem->Tag;
    const int nOld = PaneCount();
    if (n < nOld) {
        // A removed pane's figures stay stored under its indicator, as when it is switched.
        for (int k = n; k < nOld; k++) {
            LeavePaneIndex(k);
            DeleteChain(m_apPanes[k]);
            m_apPanes[k] = nullptr;
        }
    } else {
        for (int k = nOld; k < n; k++) {
            std::strncpy(m_Attr.m_aszAreaNames[k], DefaultPaneName(k), sizeof m_Attr.m_aszAreaNames[k]);
            auto* p = new (std::nothrow) CMqIndex;
            m_apPanes[k] = p;
            if (p && g_IndexManager.InitIndex(m_Attr.m_aszAreaNames[k], p)) {
                p->LoadParamValues(Cycle());
                ComputeMain(p, CALC_SUB, true, false);
                AssignPaneColors(k);
            }
        }
    }
    m_Attr.m_uAreas = static_cast<uint32_t>(n);
    if ((m_nSelPane == 0 && n > 1) || m_nSelPane >= n)
        m_nSelPane = n - 1;
    LayoutRatios(n, nullptr, m_dRatios);
    LayoutChart();
    for (int k = nOld; k < n; k++)
        EnterPaneIndex(k);
    Repaint();
}

void TTechForm::LayoutChart()
{
    const bool bInfo = Panel1 && Panel1->Visible();
    const int w = bInfo ? Panel1->Width() : 0;
    const int left = (bInfo && (m_Attr.m_uProperty & VP_INFO_LEFT)) ? w : 0;
    m_rcChart = RECT {left, 0, ClientWidth() - w + left, ClientHeight()};
    LayoutPanes();
    m_Dib.Resize(nullptr, m_rcChart.right, m_rcChart.bottom);
    if (m_Scratch.cx != m_rcChart.right || m_Scratch.cy != m_rcChart.bottom)
        m_Scratch.Free(); // the next presentation makes one of the new size
    if (Panel2) {
        const int x = (m_Attr.m_uProperty & VP_AXIS_RIGHT) ? m_rcChart.right - m_nAxisWidth + 1 : m_rcChart.left + 1;
        Panel2->SetBounds(x, m_rcChart.top + g_nTitleHeight + g_nBarShift, Panel2->Width(), Panel2->Height());
    }
}

void TTechForm::BuildLayout()
{
    TechLayout& L = m_Layout;
    L.nLeft = m_rcChart.left + AxisLeft();
    L.nRight = m_rcChart.right - AxisRight();
    L.nTop = m_rcChart.top + g_nTitleHeight;
    L.nBottom = m_rcChart.bottom - g_nTimeAxisHeight;
    L.uTimes = m_pTimes ? m_nTimes : 0;
    L.uFirst = FirstVisibleBar();
    L.uVisible = VisibleBarCount();
    L.dWidth = ZoomBarWidth(m_nZoomLevel);
    L.dGap = ZoomBarGap(m_nZoomLevel);
    L.nPanes = PaneCount();
    for (int i = 0; i < kMaxPanes; i++)
        L.aPanes[i] = TechPaneLayout {PanePlotRect(i), 0, 0.0001, PaneReversed(i), false};
    if (L.uTimes > 0 && L.uVisible > 0 && MainNameRow()) {
        if (m_apPanes[0]) {
            uint32_t uBars = 0;
            const BarRecord* pBars = PaneBars(0, &uBars);
            MainPaneRange(pBars, uBars);
            L.aPanes[0].bRanged = true;
        }
        for (int i = 1; i < L.nPanes; i++) {
            CMqIndex* p = m_apPanes[i];
            TechPaneLayout& pane = L.aPanes[i];
            double dMin = 0, dMax = 0;
            if (!p || p->GetLastCount() == 0 ||
                !p->GetValueRange(&pane.rcPlot, L.uFirst, L.uVisible, m_pTimes, m_nTimes, m_aBars, m_nBars, &dMin,
                                  &dMax, pane.bReversed, true))
                continue;
            pane.dMin = dMin;
            pane.dMax = std::max(dMax, dMin + 0.0001);
            pane.bRanged = true;
        }
    }
    RefreshLineContexts();
    // The cross-hair's bar follows the new slots; the data list grows with the bars.
    m_nCursorBar = m_bCross && L.uTimes > 0 && InCrossPlot(m_ptHover) ? SlotAtPoint(m_ptHover) : -1;
    if (DrawGrid1 && DrawGrid1->Visible() && DrawGrid1->RowCount() < static_cast<int>(m_nBars) + 1) {
        DrawGrid1->SetRowCount(static_cast<int>(m_nBars) + 1);
        DrawGrid1->SetRow(static_cast<int>(m_nBars));
    }
}
