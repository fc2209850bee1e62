// Plain painting of the chart: the back buffer, each pane's background, value range, axis
// labels and curves through the indicator painter, presented whole. The full painting
// (title strips, time labels, marks, cross-hair, quote line, numbers panel) replaces this.
#include "client/charts/TechForm.h"

#include "client/charts/ChartAgent.h"
#include "dio/UtilData.h"
#include "mqindex/mqindex.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/Menus.h"
#include "platform/win/PlainWnd.h"

#include <algorithm>
#include <cmath>

// Renders the chart into an off-screen bitmap and copies the finished picture to the window.
// PaintChart fills the memory DC in m_Dib pane by pane, splitting each pane into a plot area and
// an axis strip, and finds a pane's value range before drawing the labels and curves scaled by it.
// Present and FormPaint draw nothing themselves: they copy the m_rcChart part of that bitmap, so
// PaintChart has to run first for new data to show.
RECT TTechForm::PanePlotRect(int iPane) const
{
    // An index outside the array is clamped to the nearest slot, so -1 reads pane 0.
    RECT rc = m_rcPanes[std::clamp(iPane, 0, kMaxPanes - 1)];
    const int a = AxisWidth();
    if (m_Attr.m_uProperty & 0x40)
        rc.right -= a;
    else
        rc.left += a;
    return rc;
}

// Must test the same property bit as PanePlotRect so that the two rectangles tile the pane. With a
// pane spanning 0 to 800, an axis width of 60 and the bit set, the plot is 0 to 740 and the axis
// 740 to 800.
RECT TTechForm::PaneAxisRect(int iPane) const
{
    RECT rc = m_rcPanes[std::clamp(iPane, 0, kMaxPanes - 1)];
    const int a = AxisWidth();
    if (m_Attr.m_uProperty & 0x40)
        rc.left = rc.right - a;
    else
        rc.right = rc.left + a;
    return rc;
}

void TTechForm::PaintChart()
{
    m_Counters.uPaints++;
    if (!m_Dib.m_hBitmap || m_rcChart.right <= m_rcChart.left)
        return;
    // The DC is created on the first paint and then kept. The bitmap must be selected before any
    // drawing, because a new memory DC holds only a 1x1 monochrome bitmap.
    if (!m_Dib.m_hDC) {
        m_Dib.m_hDC = CreateCompatibleDC(nullptr);
        SelectObject(m_Dib.m_hDC, m_Dib.m_hBitmap);
    }
    const RECT rcAll {0, 0, m_Dib.m_nWidth, m_Dib.m_nHeight};
    HBRUSH hBack = CreateSolidBrush(ColorScheme[0]);
    FillRect(m_Dib.m_hDC, &rcAll, hBack);
    DeleteObject(hBack);

    const uint32_t uFirst = FirstVisibleBar();
    const uint32_t uVisible = VisibleBarCount();
    // Returning after the fill leaves a blank buffer, not the curves of the previous data.
    if (uVisible == 0 || uFirst >= m_nTimes || !m_pTimes)
        return;
    const bool bReversed = N37 && N37->Checked();
    const double dWidth = ZoomBarWidth(m_nZoomLevel), dGap = ZoomBarGap(m_nZoomLevel);
    const bool bRight = (m_Attr.m_uProperty & 0x40) != 0;
    const int nPanes = PaneCount();
    for (int i = 0; i < nPanes; i++) {
        CMqIndex* pHead = m_apPanes[i];
        if (!pHead)
            continue;
        RECT rcPlot = PanePlotRect(i);
        const RECT rcAxis = PaneAxisRect(i);
        const bool bPaneReversed = bReversed && (i == 0 || g_bReverseSub);
        const BarRecord* pBars = m_aBars;
        uint32_t uBars = m_nBars;
        // In spread mode the main pane takes its bars from the first overlay's agent, while lower
        // panes keep m_aBars.
        if (i == 0 && SpreadMode())
            uBars = AgentItems<BarRecord>(m_pOverlays->agent, &pBars);
        pHead->DrawBackground(m_Dib.m_hDC, &rcPlot, uFirst, uVisible, m_pTimes, m_nTimes, pBars, uBars, true);
        double dMin = 0, dMax = 0;
        if (!pHead->GetValueRange(&rcPlot, uFirst, uVisible, m_pTimes, m_nTimes, pBars, uBars, &dMin, &dMax,
                                  bPaneReversed, true)) {
            // Without a usable range the pane still gets a non-zero span to scale by.
            dMin = 0;
            dMax = 0.0001;
        }
        m_Ranges[i] = {dMin, dMax};
        if (AxisWidth() > 0)
            pHead->DrawAxisLabels(&m_Dib, &rcPlot, &rcAxis, dMin, dMax, 0, 0, !bRight, bPaneReversed);
        if (i == 0)
            for (COverlappedStock* p = m_pOverlays; p; p = p->next) {
                if (!p->index)
                    continue;
                const BarRecord* pOverlayBars = nullptr;
                const uint32_t n = AgentItems<BarRecord>(p->agent, &pOverlayBars);
                // An overlay with mode 0 shares the main pane's range. Otherwise it is scaled to
                // its own, and is skipped with its stored dMin and dMax unchanged if none is
                // found.
                double dOMin = dMin, dOMax = dMax;
                if (p->mode && !p->index->GetValueRange(&rcPlot, uFirst, uVisible, m_pTimes, m_nTimes, pOverlayBars,
                                                         n, &dOMin, &dOMax, bPaneReversed, false))
                    continue;
                p->dMin = dOMin;
                p->dMax = dOMax;
                p->index->DrawIndexCurves(&m_Dib, &rcPlot, uFirst, uVisible, m_pTimes, m_nTimes, pOverlayBars, n,
                                          dWidth, dGap, dOMin, dOMax, bPaneReversed, false, g_bAntiAlias != 0, NAN);
            }
        // Drawn after the overlays, so the pane's own curves lie on top where they cross.
        pHead->DrawIndexCurves(&m_Dib, &rcPlot, uFirst, uVisible, m_pTimes, m_nTimes, pBars, uBars, dWidth, dGap, dMin,
                               dMax, bPaneReversed, true, g_bAntiAlias != 0, NAN);
    }
}

void TTechForm::Present(bool bRepaint)
{
    m_Counters.uPresents++;
    if (DrawGrid1 && DrawGrid1->Visible()) {
        DrawGrid1->Invalidate();
        return;
    }
    // A direct copy needs a buffer DC and a window handle; otherwise the window is invalidated and
    // the copy is left to FormPaint.
    if (!bRepaint || !m_Dib.m_hDC || !Handle()) {
        Invalidate();
        return;
    }
    HDC hdc = GetDC(Handle());
    if (!hdc)
        return;
    BitBlt(hdc, m_rcChart.left, m_rcChart.top, m_rcChart.right - m_rcChart.left, m_rcChart.bottom - m_rcChart.top,
           m_Dib.m_hDC, m_rcChart.left, m_rcChart.top, SRCCOPY);
    ReleaseDC(Handle(), hdc);
}

void TTechForm::FormPaint(TObject* /*Sender*/)
{
    if (!m_Dib.m_hDC)
        return;
    BitBlt(Canvas()->Handle(), m_rcChart.left, m_rcChart.top, m_rcChart.right - m_rcChart.left,
           m_rcChart.bottom - m_rcChart.top, m_Dib.m_hDC, m_rcChart.left, m_rcChart.top, SRCCOPY);
}

void TTechForm::SetLoadPercent(int iPercent)
{
    if (iPercent == m_nLoadPercent)
        return;
    m_nLoadPercent = iPercent;
}

void TTechForm::DrawQuoteLine(HDC /*hdc*/) {}

void TTechForm::UpdateNumbersPanel() {}
