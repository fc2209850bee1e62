// Columns, rows and bar matching shared by the indicator painter, its drawing items and its
// hit test. Internal to mqindex.
#pragma once

#include "dio/MarketCache.h"
#include "mqindex/mqindex.h"
#include "mqindex/mqindexpaint.h"

#include <cmath>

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
    int Centre(UINT i) const { return static_cast<int>((dWidth + dGap) * Slot(i) + dGap + dWidth / 2) + prc->left; }
    int Row(double dValue) const { return ValueOffsetToY(bReversed, prc, ValueOffset(dValue, dMin, dScale)); }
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
