// Whether a click in a chart pane lies on one of the indicator's drawn variables, by the
// painter's own geometry.
#include "mqindex/MqIndexPaintGeometry.h"
#include "mqindex/mqindexaxis.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// The point lies in the columns x0..x1 and between rows r0 and r1 (either order), all
// widened by one pixel vertically.
bool InBox(POINT pt, int x0, int x1, int r0, int r1)
{
    // Sorting the rows here lets callers pass high and low, or base and value, without regard to a
    // reversed axis. The extra pixel keeps a flat bar clickable: with r0 and r1 both 50, rows 49
    // to 51 count.
    const int top = std::min(r0, r1) - 1, bottom = std::max(r0, r1) + 1;
    return pt.x >= x0 && pt.x <= x1 && pt.y >= top && pt.y <= bottom;
}

} // namespace

// Goes through the variables in list order and returns true at the first one hit, without telling
// which. The pane's bars come from ptTimes and the indicator's own bars from pBars; the two are
// paired by time, not by index.
bool CMqIndex::HitTest(POINT pt, const RECT* prcPane, UINT uFirstBar, UINT uVisibleCount,
    const PackedDateTime* ptTimes, UINT uTimeCount, const BarRecord* pBars, UINT uSeriesCount, double dWidth,
    double dGap, double dMin, double dMax, bool bReversed)
{
    E_ASSERT(prcPane && uFirstBar != UINT_MAX && uVisibleCount != 0, "mqindex/mqindex");
    E_ASSERT(dWidth > 0 && dGap >= 0, "mqindex/mqindex");
    // A relative indicator is measured by its own value range, which replaces the one passed in.
    // This must come before the assertion and the geometry below, as both use the final limits.
    // The parameters are copies, so the caller's range stays unchanged.
    if (IsRelative(this) &&
        !GetValueRange(prcPane, uFirstBar, uVisibleCount, ptTimes, uTimeCount, pBars, uSeriesCount, &dMin, &dMax,
            bReversed, false))
        return false;
    // The limit is slightly under 0.0001, so a range of that width still passes when rounding
    // leaves it a hair short.
    E_ASSERT(dMax >= dMin + 0.00009999, "mqindex/mqindex");
    if (!OverlapsWindow(uFirstBar, uVisibleCount, ptTimes, uTimeCount, pBars, uSeriesCount))
        return false;
    const int nArea = prcPane->bottom - prcPane->top - g_nBarShift;
    if (nArea <= 0)
        return false;
    const PANE_GEOMETRY geo{prcPane, dWidth, dGap, dMin, ValueScale(prcPane, dMin, dMax), bReversed, uFirstBar};
    const UINT uEnd = VisibleEnd(uFirstBar, uVisibleCount, uTimeCount);
    const double dDivisor = PriceDivisor();
    // Sticks grow from zero, or from the range limit nearest to zero when zero is outside: 5 to 10
    // gives 5, -10 to -5 gives -5, and -3 to 8 gives 0.
    const double dBase = dMin > 0 ? dMin : (dMax < 0 ? dMax : 0.0);

    for (const CMqIndexVariable* pVar = m_pFirstVariable; pVar; pVar = pVar->m_pNext) {
        if (!pVar->IsVisible() || pVar->IsBackgroundColored() || !pVar->m_pResults)
            continue;
        const BYTE byStyle = pVar->m_byStyle;
        if (byStyle == VS_POINTFIGURE)
            continue;
        const bool bLine = byStyle == VS_LINE || byStyle == VS_SSL_MIRQINTERNAL;
        // Only the two line styles look at the thickness here; sticks and dots are tested whatever
        // it is.
        if (bLine && pVar->m_uLineThick == 0)
            continue;
        // True while ptPrev holds the preceding point of an unbroken line. It starts afresh for
        // each variable, so no segment joins two variables.
        bool bRun = false;
        POINT ptPrev{0, 0};
        for (UINT i = uFirstBar; i < uEnd; i++) {
            const int nj = MatchBar(pBars, uSeriesCount, m_uLastCount, ptTimes[i]);
            // A negative index means no matching bar, and an index beyond the capacity has no
            // result to read.
            if (nj < 0 || static_cast<UINT>(nj) >= pVar->m_uResultCapacity) {
                // The gap ends the line, so the next value starts a new run and no segment is
                // tested across the missing bar.
                bRun = false;
                continue;
            }
            const UINT j = static_cast<UINT>(nj);
            const int left = geo.Left(i), right = geo.Right(i);
            switch (byStyle) {
            case VS_KSTICK:
            case VS_BARSTICK: {
                const BarRecord& bar = pVar->GetBarResults()[j];
                // The box covers the full bar width from high to low; open and close play no part.
                if (InBox(pt, left - 1, right + 1, geo.Row(bar.m_uHigh / dDivisor), geo.Row(bar.m_uLow / dDivisor)))
                    return true;
                break;
            }
            case VS_TOWERSTICK: {
                const TOWER_RECORD& rec = pVar->GetTowerResults()[j];
                const DWORD f = rec.dwTowerFlag;
                // Flags 0, 1, 2, 3 and 6 test the span uA to uB, and flags 3 to 6 test uC to uD.
                // So 3 and 6 have two boxes to hit, and a flag above 6 has none.
                if ((f < 4 || f == 6) &&
                    InBox(pt, left - 1, right + 1, geo.Row(rec.uA / dDivisor), geo.Row(rec.uB / dDivisor)))
                    return true;
                if (f > 2 && f <= 6 &&
                    InBox(pt, left - 1, right + 1, geo.Row(rec.uC / dDivisor), geo.Row(rec.uD / dDivisor)))
                    return true;
                break;
            }
            case VS_COLORSTICK:
            case VS_STICK:
            case VS_VOLSTICK: {
                const double v = VariableValue(pVar, j);
                if (!IsFinite(v))
                    break;
                const int c = geo.Centre(i);
                // A volume stick is as wide as its bar; the other two are hit within one pixel of
                // the centre column.
                const int x0 = byStyle == VS_VOLSTICK ? left - 1 : c - 1;
                const int x1 = byStyle == VS_VOLSTICK ? right + 1 : c + 1;
                if (InBox(pt, x0, x1, geo.Row(dBase), geo.Row(v)))
                    return true;
                break;
            }
            case VS_CIRCLEDOT:
            case VS_POINTDOT:
            case VS_CROSSDOT: {
                const double v = VariableValue(pVar, j);
                // A dot is hit anywhere in the square of seven by seven pixels around its centre.
                if (IsFinite(v) && std::abs(pt.x - geo.Centre(i)) <= 3 && std::abs(pt.y - geo.Row(v)) <= 3)
                    return true;
                break;
            }
            case VS_LINE:
            case VS_SSL_MIRQINTERNAL: {
                const double v = VariableValue(pVar, j);
                if (!IsFinite(v)) {
                    bRun = false;
                    break;
                }
                const POINT ptHere{geo.Centre(i), geo.Row(v)};
                if (!bRun) {
                    // The first point of a run has no segment yet, so it is tested like a dot.
                    // This keeps a lone value between two gaps clickable.
                    if (std::abs(pt.x - ptHere.x) <= 3 && std::abs(pt.y - ptHere.y) <= 3)
                        return true;
                    bRun = true;
                    ptPrev = ptHere;
                } else if (ptHere.x != ptPrev.x || ptHere.y != ptPrev.y) {
                    // Reached only when the point has moved; a repeated pixel was already tested
                    // as a start or an end.
                    if (IsPointNearSegment(pt, ptPrev, ptHere))
                        return true;
                    ptPrev = ptHere;
                }
                break;
            }
            default:
                break;
            }
        }
    }
    return false;
}
