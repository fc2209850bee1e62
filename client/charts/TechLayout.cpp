// Geometry of the K-line chart: slot positions, the pane plot and axis rectangles, the value
// ranges with their margins and the change of the pane count.
#include "client/charts/TechForm.h"
#include "client/charts/TechGeometry.h"

#include "client/charts/ChartAgent.h"
#include "client/shell/ViewServices.h"
#include "dio/MarketCache.h"
#include "dio/TimeZone.h"
#include "mqindex/mqindex.h"
#include "mqindex/mqindexaxis.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Menus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

namespace {

// Works out where everything on the chart lies and stores it in m_Layout for later use by hit
// tests and the cross-hair. LayoutChart splits the client area between the info panel and the
// panes; BuildLayout then fills in slots, value ranges, time labels and title texts. That order
// matters: ranges depend on the visible slots, and titles on the cursor's bar. Texts are measured
// on a temporary device context and kept as positioned runs, not drawn here. N7Click changes the
// number of panes and goes through the same layout step.
const char* const kPriceFields[4] = {"开盘价", "最高价", "最低价", "收盘价"};
// "name(p1,p2)" of an indicator, or the plain name without parameters.
std::string NameWithParams(const CMqIndex* p)
{
    std::string s = p->m_szName;
    if (p->m_uParamCount == 0)
        return s;
    // Each parameter is written with a comma after it and the last comma is then turned into the
    // bracket: "MA(5,10," becomes "MA(5,10)". This needs at least one parameter, which the early
    // return ensures.
    s += "(";
    char sz[40];
    for (UINT i = 0; i < p->m_uParamCount && i < MQ_MAX_PARAMS; i++) {
        std::snprintf(sz, sizeof sz, "%.0f,", p->m_aParams[i].m_dValue);
        s += sz;
    }
    s.back() = ')';
    return s;
}

// Tests ranges of the style constants, so it depends on their numeric order. Styles outside both
// ranges get no value in the titles.
bool LineLike(BYTE byStyle) { return byStyle <= VS_CIRCLEDOT || (byStyle >= VS_STICK && byStyle <= VS_SSL_MIRQINTERNAL); }

// The parameter a variable named word_PARAM_... is named after, or -1.
int ParamOfVariable(const CMqIndex* p, const char* szName)
{
    const char* a = std::strchr(szName, '_');
    if (!a)
        return -1;
    const char* b = std::strchr(a + 1, '_');
    // The word runs from the first underscore to the second, or to the end of the name: both
    // "MA_P1" and "MA_P1_X" give "P1".
    const size_t n = b ? static_cast<size_t>(b - a - 1) : std::strlen(a + 1);
    for (UINT i = 0; i < p->m_uParamCount && i < MQ_MAX_PARAMS; i++) {
        const char* q = p->m_aParams[i].m_szName;
        // Lengths are compared as well, so that "P1" does not match a parameter called "P10"; case
        // is ignored.
        if (std::strlen(q) == n && strncasecmp(q, a + 1, n) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Compares the address and not the colour, so another scheme entry that happens to have the same
// colour does not count. LayChainTitle leaves such variables out.
bool SchemeEntryZero(const CMqIndexVariable* v) { return v->IsSchemeColor() && v->m_pcrSchemeColor == &ColorScheme[0]; }

// A text at column x of a title strip's top row, measured in hdc's font: its extent.
SIZE PutTitle(HDC hdc, TechTitleStrip* pStrip, int x, const char* sz, COLORREF cr)
{
    // The text is recorded and not drawn; the caller uses the returned extent to move its x on.
    pStrip->aRuns.push_back(TechTitleRun {x, pStrip->rc.top, cr, sz});
    return TextExtent(hdc, sz);
}

// Runs f with a memory context that has scheme font iFont selected, for measuring texts.
template <class F>
void WithMeasureFont(int iFont, F&& f)
{
    HDC hdc = CreateCompatibleDC(nullptr);
    // Without a device context f is not run, so ticks and titles laid out earlier stay as they
    // are.
    if (!hdc)
        return;
    HFONT hFont = CreateSchemeFont(iFont);
    HFONT hOld = SelectObject(hdc, hFont);
    f(hdc);
    // The old font goes back in before the delete, since GDI must not be asked to delete a font
    // that is still selected.
    SelectObject(hdc, hOld);
    DeleteObject(hFont);
    DeleteDC(hdc);
}

} // namespace

void ChartMargins(int h, bool bReversed, double* pdTop, double* pdBottom)
{
    // The margins are fractions of the pane height, 2 and 3 percent, exchanged when the axis is
    // reversed along with their minimum pixel sizes below.
    double t = bReversed ? 0.03 : 0.02;
    double b = bReversed ? 0.02 : 0.03;
    const double mt = bReversed ? 14 : 7;
    const double mb = bReversed ? 7 : 14;
    if (h > 0) {
        // Low panes get the pixel minimum instead: at a height of 200, 2 percent is 4 px, less
        // than 7, so t becomes 7 / 200 = 0.035.
        if (h * t < mt)
            t = mt / h;
        if (h * b < mb)
            b = mb / h;
    }
    // WidenRange divides by 1 - t - b, so the sum must stay below 1. At a height of 20 the
    // minimums give 0.35 + 0.7, and both margins are dropped.
    if (t + b >= 1)
        t = b = 0;
    *pdTop = t;
    *pdBottom = b;
}

void WidenRange(double dTop, double dBottom, double* pdMin, double* pdMax)
{
    // r is the widened span, of which the data fill what the margins leave. For 10 to 19 with
    // margins 0.04 and 0.06, r = 9 / 0.9 = 10 and the range becomes 9.4 to 19.4. dTop is added on
    // the maximum's side.
    const double r = (*pdMax - *pdMin) / (1 - dTop - dBottom);
    const double dMax = *pdMax + dTop * r, dMin = *pdMin - dBottom * r;
    // Near the limits of a double the margins would take the range past them: none then.
    if (!std::isfinite(dMax) || !std::isfinite(dMin) || !std::isfinite(dMax - dMin))
        return;
    *pdMax = dMax;
    *pdMin = dMin;
}

double PaneValueAtY(int y, int T, int B, double dMin, double dMax, bool bReversed)
{
    // Only the vertical extent matters for turning a row into a value, so the rectangle has no
    // width.
    const RECT rcPane {0, T, 0, B};
    return RowValue(bReversed, &rcPane, y, dMin, dMax);
}

// The axis stands on one side of the chart, so one of AxisLeft and AxisRight is 0 and the other
// the full axis width. Code that subtracts both works for either side.
int TTechForm::AxisLeft() const { return (m_Attr.m_uProperty & VP_AXIS_RIGHT) ? 0 : AxisWidth(); }

int TTechForm::AxisRight() const { return (m_Attr.m_uProperty & VP_AXIS_RIGHT) ? AxisWidth() : 0; }

int TTechForm::SlotCentreX(int iSlot) const { return m_Layout.CentreX(iSlot); }

int TTechForm::SlotAtX(int x) const { return m_Layout.SlotAtX(x); }

int TTechForm::SlotAtPoint(POINT pt) const
{
    // The bottom edge is exclusive. The test spans all panes together, so a point anywhere between
    // the title row and the time axis finds its slot.
    if (pt.y < m_Layout.nTop || pt.y >= m_Layout.nBottom)
        return -1;
    return m_Layout.SlotAtX(pt.x);
}

RECT TTechForm::PanePlotRect(int iPane) const
{
    // The pane number is clamped, so one out of range gives the rectangle of the nearest pane and
    // does not read outside the array.
    RECT rc = m_rcPanes[std::clamp(iPane, 0, kMaxPanes - 1)];
    rc.left += AxisLeft();
    rc.right -= AxisRight();
    rc.bottom -= kPlotBottomGap;
    return rc;
}

RECT TTechForm::PaneBackRect(int iPane) const
{
    RECT rc = PanePlotRect(iPane);
    // Gives back the strip that PanePlotRect leaves free at the bottom, so the background reaches
    // down to the pane's edge.
    rc.bottom += kPlotBottomGap;
    return rc;
}

RECT TTechForm::PaneAxisRect(int iPane) const
{
    RECT rc = m_rcPanes[std::clamp(iPane, 0, kMaxPanes - 1)];
    // With the axis hidden, the result is an empty rectangle at the pane's top left corner.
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
    // Sub-panes turn over with the main pane only if g_bReverseSub is set; the setting has no
    // effect while the axis is upright.
    return AxisReversed() && (iPane == 0 || g_bReverseSub);
}

void TTechForm::MainPaneRange(const BarRecord* pBars, uint32_t uBars)
{
    TechPaneLayout& range = m_Layout.aPanes[0];
    CMqIndex* pMain = m_apPanes[0];
    const uint32_t uFirst = FirstVisibleBar(), uVisible = VisibleBarCount();
    // Without an indicator or visible bars the pane keeps the 0 to 0.0001 range that BuildLayout
    // gave it.
    if (!pMain || uVisible == 0)
        return;
    const RECT rcPlot = PanePlotRect(0);
    const bool bReversed = PaneReversed(0);
    double t = 0, b = 0;
    ChartMargins(rcPlot.bottom - m_rcPanes[0].top, bReversed, &t, &b);
    double dMin = 0, dMax = 0;
    if (SpreadMode()) {
        // A spread is one series computed over the leg's bars, which the caller passes as pBars,
        // so no overlay needs to be merged in.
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
    // Mode 0 puts the overlays on the main pane's own scale; in other modes each overlay is
    // stretched over the pane by a range of its own.
    const bool bAbsolute = m_pOverlays && m_pOverlays->mode == 0;
    for (COverlappedStock* p = m_pOverlays; p; p = p->next) {
        if (!p->index)
            continue;
        const BarRecord* pOverlayBars = nullptr;
        const uint32_t n = AgentItems<BarRecord>(p->agent, &pOverlayBars);
        double dOMin = 0, dOMax = 0;
        // An overlay without computed values is not asked for a range, so it cannot distort the
        // shared one.
        const bool bOwn = p->index->GetLastCount() > 0 &&
                          p->index->GetValueRange(&rcPlot, uFirst, uVisible, m_pTimes, m_nTimes, pOverlayBars, n,
                                                  &dOMin, &dOMax, bReversed, false);
        if (!bAbsolute) {
            if (bOwn)
                WidenRange(t, b, &dOMin, &dOMax);
            else
                dOMin = 0, dOMax = 0.0001;
            // The range is stored on the overlay itself; without data it is 0 to 0.0001, which
            // still has some height.
            p->dMin = dOMin;
            p->dMax = dOMax;
        } else if (bOwn) {
            // If the main indicator gave no range, the first overlay with one starts it, so the
            // initial zeros do not enter the minimum or maximum.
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
        // Margins are added once, after the merge; widening each part separately would give the
        // shared range uneven margins.
        WidenRange(t, b, &dMin, &dMax);
        range.dMin = dMin;
        // A range taken from chained overlays alone may be flat: the pane keeps some height.
        range.dMax = std::max(dMax, dMin + 0.0001);
    }
    // Needs a second pass, because the common range is not final until every overlay has been
    // merged.
    if (bAbsolute)
        for (COverlappedStock* p = m_pOverlays; p; p = p->next) {
            p->dMin = range.dMin;
            p->dMax = range.dMax;
        }
}

double TTechForm::PercentBase(const BarRecord* pBars, uint32_t uBars) const
{
    const uint32_t uFirst = FirstVisibleBar();
    // The end is cut at the last bar, as the view can have more slots than there are bars left.
    const uint32_t uEnd = std::min(m_nTimes, uFirst + VisibleBarCount());
    for (uint32_t i = uFirst; i < uEnd; i++) {
        const int j = FindBarByTime(pBars, static_cast<int>(std::min<uint32_t>(uBars, 0x7FFFFFFF)), m_pTimes[i]);
        // The axis may hold times for which these bars have no entry; the search goes on to the
        // next visible slot.
        if (j < 0)
            continue;
        if (!SpreadMode()) {
            const NameTableRow* pRow = MainNameRow();
            const double dDiv = pRow && pRow->m_uPriceDivisor ? pRow->m_uPriceDivisor : 1.0;
            // Percentages count from the open of the first visible bar found, so the base moves as
            // the chart is scrolled.
            return pBars[j].m_uOpen / dDiv;
        }
        const CMqIndex* pMain = m_apPanes[0];
        const CMqIndexVariable* pVar = pMain ? pMain->GetFirstVariable() : nullptr;
        if (!pVar || static_cast<UINT>(j) >= pMain->GetLastCount())
            break;
        return pVar->GetValue(static_cast<UINT>(j));
    }
    // With no bar or value to start from, the bottom of the main range serves as base.
    return m_Layout.aPanes[0].dMin;
}

void TTechForm::N7Click(TObject* Sender)
{
    auto* pItem = dynamic_cast<TMenuItem*>(Sender);
    // The menu item's Tag is the number of panes wanted; anything outside 1 to kMaxPanes is
    // ignored.
    if (!pItem || pItem->Tag < 1 || pItem->Tag > kMaxPanes)
        return;
    const int n = pItem->Tag;
    const int nOld = PaneCount();
    if (n < nOld) {
        // A removed pane's figures stay stored under its indicator, as when it is switched.
        for (int k = n; k < nOld; k++) {
            // The figures must be stored before the chain is deleted, as they are filed under the
            // pane's indicator.
            LeavePaneIndex(k);
            DeleteChain(m_apPanes[k]);
            m_apPanes[k] = nullptr;
        }
    } else {
        for (int k = nOld; k < n; k++) {
            std::strncpy(m_Attr.m_aszAreaNames[k], DefaultPaneName(k), sizeof m_Attr.m_aszAreaNames[k]);
            auto* p = new (std::nothrow) CMqIndex;
            m_apPanes[k] = p;
            // If memory runs out the pane stays empty; if the indicator cannot be set up, it stays
            // in place uncomputed. The pane count is raised in both cases.
            if (p && g_IndexManager.InitIndex(m_Attr.m_aszAreaNames[k], p)) {
                p->LoadParamValues(Cycle());
                ComputeMain(p, CALC_SUB, true, false);
                AssignPaneColors(k);
            }
        }
    }
    m_Attr.m_uAreas = static_cast<uint32_t>(n);
    // Moves the selection to the last pane if it was on the main pane or on a removed one; a
    // selected sub-pane that remains keeps it.
    if ((m_nSelPane == 0 && n > 1) || m_nSelPane >= n)
        m_nSelPane = n - 1;
    // The heights are shared out anew for n panes, so sizes set by dragging are not kept, even
    // when the same count is chosen again.
    LayoutRatios(n, nullptr, m_dRatios);
    LayoutChart();
    // Runs after the layout, when the new panes have their rectangles. When panes were removed,
    // the loop has nothing to do.
    for (int k = nOld; k < n; k++)
        EnterPaneIndex(k);
    ChartChanged();
}

void TTechForm::LayoutChart()
{
    const bool bInfo = Panel1 && Panel1->Visible();
    const int w = bInfo ? Panel1->Width() : 0;
    // The chart gets what the info panel leaves: in a client 1000 wide with a panel of 200, it
    // spans 200 to 1000 with the panel on the left, or 0 to 800 with it on the right.
    const int left = (bInfo && (m_Attr.m_uProperty & VP_INFO_LEFT)) ? w : 0;
    m_rcChart = RECT {left, 0, ClientWidth() - w + left, ClientHeight()};
    LayoutPanes();
    // Sized by the right and bottom edges and not by the chart's width, so client coordinates can
    // be used in the bitmap without an offset.
    m_Dib.Resize(nullptr, m_rcChart.right, m_rcChart.bottom);
    if (m_Scratch.cx != m_rcChart.right || m_Scratch.cy != m_rcChart.bottom)
        m_Scratch.Free(); // the next presentation makes one of the new size
    if (Panel2) {
        // The data panel starts one pixel inside the chart's left edge or, with the axis on the
        // right, at the start of the axis column.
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
    // Without a time array the count is taken as 0, which skips the ranges, the ticks and the
    // cursor below.
    L.uTimes = m_pTimes ? m_nTimes : 0;
    L.uFirst = FirstVisibleBar();
    L.uVisible = VisibleBarCount();
    L.dWidth = ZoomBarWidth(m_nZoomLevel);
    L.dGap = ZoomBarGap(m_nZoomLevel);
    L.nPanes = PaneCount();
    // Each pane, used or not, starts with a small range that is not flat, so values can be placed
    // even where no range is found later.
    for (int i = 0; i < kMaxPanes; i++)
        L.aPanes[i] = TechPaneLayout {PanePlotRect(i), 0, 0.0001, PaneReversed(i), false};
    if (L.uTimes > 0 && L.uVisible > 0 && MainNameRow()) {
        if (m_apPanes[0]) {
            uint32_t uBars = 0;
            // These are the leg's bars in spread mode, the ones the main indicator was computed
            // over.
            const BarRecord* pBars = PaneBars(0, &uBars);
            MainPaneRange(pBars, uBars);
            L.aPanes[0].bRanged = true;
        }
        for (int i = 1; i < L.nPanes; i++) {
            CMqIndex* p = m_apPanes[i];
            TechPaneLayout& pane = L.aPanes[i];
            double dMin = 0, dMax = 0;
            // A pane without values or range is skipped: it keeps the default range and bRanged
            // stays false.
            if (!p || p->GetLastCount() == 0 ||
                !p->GetValueRange(&pane.rcPlot, L.uFirst, L.uVisible, m_pTimes, m_nTimes, m_aBars, m_nBars, &dMin,
                                  &dMax, pane.bReversed, true))
                continue;
            pane.dMin = dMin;
            // A series that is constant over the view would give a flat range, so the maximum is
            // held at least 0.0001 above the minimum.
            pane.dMax = std::max(dMax, dMin + 0.0001);
            pane.bRanged = true;
        }
    }
    // Comes after the ranges, since the drawn lines take their context from the layout just built.
    RefreshLineContexts();
    // The cross-hair's bar is the slot under its lines in the new slots (its point is the
    // pointer's but during a drag); the data list grows with the bars.
    m_nCursorBar = m_bCross && L.uTimes > 0 && InCrossPlot(m_ptCross) ? SlotAtPoint(m_ptCross) : -1;
    WithMeasureFont(6, [this](HDC hdc) { LayTimeTicks(hdc); });
    // Must follow the update of m_nCursorBar, because the titles show the values of that bar.
    LayTitles();
    // The grid has a heading row on top of one row per bar. It grows here and is not shrunk, and
    // after growing the newest bar's row is selected.
    if (DrawGrid1 && DrawGrid1->Visible() && DrawGrid1->RowCount() < static_cast<int>(m_nBars) + 1) {
        DrawGrid1->SetRowCount(static_cast<int>(m_nBars) + 1);
        DrawGrid1->SetRow(static_cast<int>(m_nBars));
    }
}

void TTechForm::LayTimeTicks(HDC hdc)
{
    TechLayout& L = m_Layout;
    L.aTicks.clear();
    if (L.uTimes == 0)
        return;
    const uint32_t uFirst = L.uFirst;
    const uint32_t uEnd = std::min<uint64_t>(L.uTimes, uint64_t(uFirst) + L.uVisible);
    const NameTableRow* pRow = MainNameRow();
    const bool bDays = DayBased(Cycle());
    // Times are turned into the market's local time before comparing, because the day on which a
    // label falls depends on the zone.
    auto Local = [pRow](PackedDateTime t) {
        if (pRow)
            g_TimeZoneTable.ConvertTime(pRow->m_byMarket, pRow->m_byClass, &t);
        return t;
    };
    // A label where the month (day periods) or the day (intraday) changes, centred on its
    // slot more than 70 px and more than the last label's width + 10 px right of the last
    // label's left edge, and wholly inside the plot columns.
    auto Key = [bDays](PackedDateTime x) {
        // Packs two fields into one number that changes with the label: March 2024 gives 202403,
        // and 15 March in an intraday chart gives 315.
        return bDays ? DateTimeYear(x) * 100 + DateTimeMonth(x) : DateTimeMonth(x) * 100 + DateTimeDay(x);
    };
    // The far-off start value lets the first label pass the distance test.
    int nLastLeft = -65535, nLastWidth = 0;
    unsigned uLastMajor = 0;
    // The first visible slot supplies the key to compare with and gets no label itself, as it need
    // not be the start of a month or day.
    unsigned uPrevKey = uFirst + 1 < uEnd ? Key(Local(m_pTimes[uFirst])) : 0;
    for (uint32_t i = uFirst + 1; i < uEnd; i++) {
        const PackedDateTime t = Local(m_pTimes[i]);
        const unsigned uKey = Key(t);
        if (uKey == uPrevKey)
            continue;
        // Updated even if the label is then dropped for lack of room, so a crowded-out month is
        // skipped and not written at one of its later bars.
        uPrevKey = uKey;
        const int x = L.CentreX(static_cast<int>(i));
        if (x - nLastLeft <= std::max(nLastWidth + 10, 70))
            continue;
        const unsigned uMajor = bDays ? DateTimeYear(t) : DateTimeMonth(t);
        // The first label and the first one after a new year, or a new month intraday, are written
        // in full: "202401", then "02", "03".
        const bool bMajor = L.aTicks.empty() || uMajor != uLastMajor;
        char sz[16];
        if (bMajor) {
            if (bDays)
                std::snprintf(sz, sizeof sz, "%u%02u", DateTimeYear(t), DateTimeMonth(t));
            else
                std::snprintf(sz, sizeof sz, "%02u%02u", DateTimeMonth(t), DateTimeDay(t));
        } else {
            std::snprintf(sz, sizeof sz, "%02u", bDays ? DateTimeMonth(t) : DateTimeDay(t));
        }
        const SIZE size = TextExtent(hdc, sz);
        // A label near the left edge is pushed inside the plot and is then no longer centred on
        // its slot.
        const int left = std::max(x - (static_cast<int>(size.cx) >> 1), L.nLeft + 2);
        if (left + size.cx >= L.nRight)
            continue;
        L.aTicks.push_back(TechTimeTick {left, static_cast<int>(i), bMajor, sz});
        // Set only for labels that were placed: if January's label finds no room, February is
        // still written in full as "202402".
        uLastMajor = uMajor;
        nLastLeft = left;
        nLastWidth = size.cx;
    }
}

void TTechForm::LayTitles()
{
    // Without a cursor the titles show the latest bar.
    const uint32_t uSlot = m_nCursorBar >= 0 && static_cast<uint32_t>(m_nCursorBar) < m_nTimes
                               ? static_cast<uint32_t>(m_nCursorBar)
                               : (m_nTimes ? m_nTimes - 1 : 0);
    int iBar = -1;
    if (m_nTimes && m_pTimes)
        iBar = FindBarByTime(m_aBars, static_cast<int>(m_aBars ? m_nBars : 0), m_pTimes[uSlot]);
    const int aLeft = AxisLeft(), aRight = AxisRight();
    WithMeasureFont(9, [&](HDC hdc) {
        // Runs over all possible panes, so strips of panes no longer in use are emptied too.
        for (int i = 0; i < kMaxPanes; i++) {
            TechTitleStrip& strip = m_Layout.aTitles[i];
            strip.aRuns.clear();
            if (i >= m_Layout.nPanes) {
                strip.rc = RECT {};
                continue;
            }
            const RECT& p = m_rcPanes[i];
            strip.rc = RECT {p.left + aLeft + 2, p.top + 3, p.right - aRight - 1, p.top + g_nBarShift};
            if (i == 0 && SpreadMode())
                LaySpreadTitle(hdc, &strip);
            else if (i == 0 && m_pOverlays)
                LayOverlayTitle(hdc, &strip);
            else
                LayChainTitle(hdc, &strip, m_apPanes[i], iBar);
        }
    });
}

void TTechForm::LayChainTitle(HDC hdc, TechTitleStrip* pStrip, CMqIndex* pHead, int iBar)
{
    const RECT& rcStrip = pStrip->rc;
    int x = rcStrip.left;
    const int top = rcStrip.top;
    auto Put = [&](const char* sz, COLORREF cr) { return PutTitle(hdc, pStrip, x, sz, cr); };
    for (CMqIndex* p = pHead; p; p = p->m_pNextIndex) {
        if (x >= rcStrip.right) {
            // Indicators that no longer fit get an empty rectangle, so no title area from an
            // earlier layout is left behind.
            p->m_rcTitle = RECT {};
            continue;
        }
        bool bNamedLines = false;
        // If a line is named after a parameter, its label already carries the figure, as in
        // "MA10", and the heading with all parameters is left out.
        for (const CMqIndexVariable* v = p->GetFirstVariable(); v && !bNamedLines; v = v->m_pNext)
            bNamedLines = LineLike(v->m_byStyle) && ParamOfVariable(p, v->m_szName) >= 0;
        if (bNamedLines) {
            // Starts as an empty rectangle at x, which the values below then extend.
            p->m_rcTitle = RECT {x, top, x, top};
        } else {
            const SIZE size = Put(NameWithParams(p).c_str(), ColorScheme[CLR_TITLE_TEXT]);
            p->m_rcTitle = RECT {x, top, x + size.cx, top + size.cy};
            x += size.cx + 5;
        }
        for (const CMqIndexVariable* v = p->GetFirstVariable(); v; v = v->m_pNext) {
            if (x >= rcStrip.right)
                break;
            if (!v->IsVisible() || !LineLike(v->m_byStyle) || SchemeEntryZero(v))
                continue;
            // Shows 0 where the bar is missing or the indicator has no value for it yet.
            const double dValue =
                iBar >= 0 && static_cast<UINT>(iBar) < p->GetLastCount() ? v->GetValue(static_cast<UINT>(iBar)) : 0;
            std::string sLabel = v->m_szName;
            const int iParam = ParamOfVariable(p, v->m_szName);
            if (iParam >= 0) {
                char szParam[32];
                // The added 0.1 makes halves round up: 2.5 becomes 2.6 and prints as 3, where
                // plain formatting would give the even 2.
                std::snprintf(szParam, sizeof szParam, "%.0f", p->m_aParams[iParam].m_dValue + 0.1);
                // Puts the parameter's value in place of its name: "MA_P1" with P1 at 10 becomes
                // "MA10".
                sLabel = sLabel.substr(0, sLabel.find('_')) + szParam;
            }
            char szFormat[24], sz[96];
            if (!sLabel.empty()) {
                // The format is itself built by formatting, to set the number of decimals:
                // precision 2 gives "%s:%.2f ".
                std::snprintf(szFormat, sizeof szFormat, "%%s:%%.%if ", static_cast<int>(v->m_uPrecision));
                std::snprintf(sz, sizeof sz, szFormat, sLabel.c_str(), dValue);
            } else {
                std::snprintf(szFormat, sizeof szFormat, "%%.%if ", static_cast<int>(v->m_uPrecision));
                std::snprintf(sz, sizeof sz, szFormat, dValue);
            }
            const BYTE s = v->m_byStyle;
            // These three styles show the value in the line's colour; the others use the title
            // colour.
            const bool bOwn = s == VS_LINE || s == VS_CIRCLEDOT || s == VS_SSL_MIRQINTERNAL;
            const SIZE size = Put(sz, bOwn ? v->GetColor() : ColorScheme[CLR_TITLE_TEXT]);
            x += size.cx;
            // The title area grows with each value, so it covers the values as well as the name.
            p->m_rcTitle.right = x;
            p->m_rcTitle.bottom = std::max<int>(p->m_rcTitle.bottom, top + size.cy);
        }
        x += 4;
    }
}

void TTechForm::LayOverlayTitle(HDC hdc, TechTitleStrip* pStrip)
{
    const RECT& rcStrip = pStrip->rc;
    int x = rcStrip.left;
    const int top = rcStrip.top;
    if (CMqIndex* pMain = m_apPanes[0]) {
        const std::string s = NameWithParams(pMain) + GBK("  叠加 ");
        x += PutTitle(hdc, pStrip, x, s.c_str(), ColorScheme[CLR_TITLE_TEXT]).cx;
    }
    for (COverlappedStock* p = m_pOverlays; p; p = p->next) {
        // Cleared before the width test, and the loop goes on past the edge, so that overlays
        // without room lose their old legend area.
        std::memset(p->legend, 0, sizeof p->legend);
        if (x >= rcStrip.right)
            continue;
        const NameTableRow* pRow = GetNameRow(p->stock);
        char szName[10] = {};
        if (pRow)
            std::memcpy(szName, pRow->m_szName, sizeof pRow->m_szName);
        const CMqIndexVariable* v = p->index ? p->index->GetFirstVariable() : nullptr;
        // The name takes the colour of the overlay's first variable, which ties it to its curve.
        const SIZE size = PutTitle(hdc, pStrip, x, szName, v ? v->GetColor() : ColorScheme[CLR_TITLE_TEXT]);
        p->legend[0] = x;
        p->legend[1] = top;
        p->legend[2] = x + size.cx;
        p->legend[3] = top + size.cy;
        x += size.cx + 7;
    }
}

void TTechForm::LaySpreadTitle(HDC hdc, TechTitleStrip* pStrip)
{
    // Called in spread mode, which implies an overlay; the list's first entry is the second leg.
    COverlappedStock* pLeg = m_pOverlays;
    CMqIndex* pMain = m_apPanes[0];
    // Done before the early return, so that no old legend area remains when there is no main
    // indicator.
    std::memset(pLeg->legend, 0, sizeof pLeg->legend);
    if (!pMain)
        return;
    const NameTableRow* pMainRow = MainNameRow();
    const NameTableRow* pLegRow = GetNameRow(pLeg->stock);
    char szMain[10] = {}, szLeg[10] = {};
    if (pMainRow)
        std::memcpy(szMain, pMainRow->m_szName, sizeof pMainRow->m_szName);
    if (pLegRow)
        std::memcpy(szLeg, pLegRow->m_szName, sizeof pLegRow->m_szName);
    const RECT& rcStrip = pStrip->rc;
    int x = rcStrip.left;
    const int top = rcStrip.top;
    auto Put = [&](const char* sz, COLORREF cr) { return PutTitle(hdc, pStrip, x, sz, cr); };
    char sz[128];
    std::snprintf(sz, sizeof sz, "%s(%s) %s%s%s", pMain->m_szName,
                  GBK(kPriceFields[std::clamp(pLeg->priceField, 0, 3)]), szMain, pLeg->mode != 0 ? "-" : "/", szLeg);
    const SIZE size = Put(sz, ColorScheme[CLR_TITLE_TEXT]);
    pLeg->legend[0] = x;
    pLeg->legend[1] = top;
    pLeg->legend[2] = x + size.cx;
    pLeg->legend[3] = top + size.cy;
    x += size.cx + 10;

    // The values at the shown slot, found in the leg's bars the series was computed over.
    uint32_t uLegBars = 0;
    const BarRecord* pLegBars = PaneBars(0, &uLegBars);
    const uint32_t uSlot = m_nCursorBar >= 0 && static_cast<uint32_t>(m_nCursorBar) < m_nTimes
                               ? static_cast<uint32_t>(m_nCursorBar)
                               : (m_nTimes ? m_nTimes - 1 : 0);
    const int iBar = m_nTimes ? FindBarByTime(pLegBars, static_cast<int>(uLegBars), m_pTimes[uSlot]) : -1;
    auto Value = [&](const CMqIndexVariable* v) {
        return v && iBar >= 0 && static_cast<UINT>(iBar) < pMain->GetLastCount() ? v->GetValue(static_cast<UINT>(iBar))
                                                                                : 0.0;
    };
    auto Colour = [](const CMqIndexVariable* v) {
        if (!v)
            return ColorScheme[CLR_TITLE_TEXT];
        const BYTE s = v->m_byStyle;
        return s == VS_LINE || s == VS_CIRCLEDOT || s == VS_SSL_MIRQINTERNAL ? v->GetColor()
                                                                              : ColorScheme[CLR_TITLE_TEXT];
    };
    const CMqIndexVariable* v1 = pMain->GetFirstVariable();
    const double d1 = Value(v1);
    int nDecimals = std::clamp(CountDisplayDecimals(d1), 0, 4);
    // A difference cannot be finer than its prices, so the decimals are capped by the coarser leg:
    // 4 found with legs of 2 and 3 gives 2.
    if (pLeg->mode != 0 && pMainRow && pLegRow)
        nDecimals = std::min<int>(nDecimals, std::min(pMainRow->m_byDecimals, pLegRow->m_byDecimals));
    char szFormat[16];
    std::snprintf(szFormat, sizeof szFormat, "%%.%if", nDecimals);
    std::snprintf(sz, sizeof sz, szFormat, d1);
    if (x < rcStrip.right)
        x += Put(sz, Colour(v1)).cx + 10;
    // Mode 2 carries a second series, the ratio of the two instruments; the other modes end here.
    if (pLeg->mode != 2 || x >= rcStrip.right)
        return;
    std::snprintf(sz, sizeof sz, "%s/%s", szMain, szLeg);
    x += Put(sz, ColorScheme[CLR_TITLE_TEXT]).cx + 10;
    const CMqIndexVariable* v2 = v1 ? v1->m_pNext : nullptr;
    const double dSpan = m_dSpreadMax - m_dSpreadMin;
    // The second variable is held on the spread's scale and is mapped back to a ratio here: with
    // spread 0 to 10 and ratio 1 to 3, a value of 5 gives 1 + 0.5 * 2 = 2. A flat spread would
    // divide by zero, so the lowest ratio is shown.
    const double dRatio =
        dSpan != 0 ? m_dRatioMin + (Value(v2) - m_dSpreadMin) / dSpan * (m_dRatioMax - m_dRatioMin) : m_dRatioMin;
    std::snprintf(szFormat, sizeof szFormat, "%%.%if", std::clamp(CountDisplayDecimals(dRatio), 0, 4));
    std::snprintf(sz, sizeof sz, szFormat, dRatio);
    // The space left is tested again, because the heading just written has moved x on.
    if (x < rcStrip.right)
        Put(sz, Colour(v2));
}
