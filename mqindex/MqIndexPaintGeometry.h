// Columns, rows and bar matching shared by the indicator painter, its drawing items and its
// hit test. Internal to mqindex.
#pragma once

#include "dio/MarketCache.h"
#include "mqindex/mqindex.h"
#include "mqindex/mqindexpaint.h"

#include <cmath>
#include <vector>

// The pane's zoom and scale as one painter pass uses them.
struct PANE_GEOMETRY {
    const RECT* prc;
    double dWidth;
    double dGap;
    double dMin;
    double dScale;
    bool bReversed;
    UINT uFirstBar;

    int Left(UINT i) const { return static_cast<int>((dWidth + dGap) * Slot(i) + dGap) + prc->left; }
    int Right(UINT i) const { return Left(i) + static_cast<int>(dWidth); }
    int Centre(UINT i) const { return SlotCentre(dWidth, dGap, Slot(i)) + prc->left; }
    int Row(double dValue) const { return ValueRow(bReversed, prc, dValue, dMin, dScale); }
    double Slot(UINT i) const { return static_cast<double>(i) - static_cast<double>(uFirstBar); }
};

// The end of the visible window (exclusive) within the chart's times.
inline UINT VisibleEnd(UINT uFirstBar, UINT uVisibleCount, UINT uTimeCount)
{
    const uint64_t uEnd = static_cast<uint64_t>(uFirstBar) + uVisibleCount;
    return static_cast<UINT>(uEnd < uTimeCount ? uEnd : uTimeCount);
}

// The series bar of chart time t that has results (below uComputed), or -1.
inline int MatchBar(const BarRecord* pBars, UINT uSeriesCount, UINT uComputed, PackedDateTime t)
{
    const UINT uLimit = uSeriesCount < uComputed ? uSeriesCount : uComputed;
    if (uLimit == 0)
        return -1;
    const int j = FindBarByTime(pBars, static_cast<int>(uSeriesCount > 0x7FFFFFFF ? 0x7FFFFFFF : uSeriesCount), t);
    return j >= 0 && static_cast<UINT>(j) < uLimit ? j : -1;
}

// MatchBar for each chart time uFirstBar .. uEnd - 1, in one forward walk through the series
// (the chart's times and the series' bars both ascend; a time out of order is searched afresh).
inline void MatchShownBars(const BarRecord* pBars, UINT uSeriesCount, UINT uComputed, const PackedDateTime* ptTimes,
    UINT uFirstBar, UINT uEnd, std::vector<int>* pMatches)
{
    pMatches->assign(uEnd > uFirstBar ? uEnd - uFirstBar : 0, -1);
    const UINT uLimit = uSeriesCount < uComputed ? uSeriesCount : uComputed;
    if (uLimit == 0 || uEnd <= uFirstBar)
        return;
    const int iCount = static_cast<int>(uSeriesCount > 0x7FFFFFFF ? 0x7FFFFFFF : uSeriesCount);
    const int kWalk = 8; // farther ahead a search is cheaper than the walk
    int j = FindTimeIndex(pBars, iCount, sizeof(BarRecord), ptTimes[uFirstBar]);
    for (UINT i = uFirstBar; i < uEnd; i++) {
        const PackedDateTime t = ptTimes[i];
        if (i > uFirstBar && t < ptTimes[i - 1])
            j = FindTimeIndex(pBars, iCount, sizeof(BarRecord), t);
        else if (iCount - j > kWalk && pBars[j + kWalk].m_tTime < t)
            j += kWalk + FindTimeIndex(pBars + j + kWalk, iCount - j - kWalk, sizeof(BarRecord), t);
        while (j < iCount && pBars[j].m_tTime < t)
            j++;
        if (j < iCount && pBars[j].m_tTime == t && static_cast<UINT>(j) < uLimit)
            (*pMatches)[i - uFirstBar] = j;
    }
}

inline bool IsFinite(double d)
{
    return std::isfinite(d);
}

// The value of a one-value variable at series bar j, or NaN when it has none there.
inline double VariableValue(const CMqIndexVariable* pVar, UINT j)
{
    if (!pVar->m_pdResults || j >= pVar->m_uResultCapacity)
        return NAN;
    return pVar->m_pdResults[j];
}

// The value array n (0-3) of a drawing item at series bar j, or NaN.
inline double ItemValue(const CMqIndexDraw* pDraw, int n, UINT j)
{
    if (!pDraw->m_apdValues[n] || j >= pDraw->m_uCapacity)
        return NAN;
    return pDraw->m_apdValues[n][j];
}

// The label font of the painter (font scheme entry 5).
HFONT CreateLabelFont();
// Prints dValue with nDecimals decimals, in 万 or 亿 for whole numbers of at least four or
// eight trailing zeros; GBK text.
void FormatAxisValue(char* pszText, size_t nSize, double dValue, int nDecimals);

// A relative overlay ranges its values on its own; every other indicator shares the pane's.
inline bool IsRelative(const CMqIndex* pIndex)
{
    return pIndex->GetIndexMode() == 1 && (pIndex->GetFlags() & MIF_RELATIVE) != 0;
}

// A CIRCLEDOT ring, CROSSDOT X or POINTDOT square (side uThick) at (x, y) in the selected pen.
void DrawDotShape(HDC hdc, BYTE byStyle, int x, int y, UINT uThick);
