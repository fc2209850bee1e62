// The indicator painter: variables by style (lines, sticks, dots, price bars, the volume
// profile), the drawing items, selection marks and the chained overlays.
#include "mqindex/MqIndexPaintGeometry.h"

#include "dio/UtilData.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kMarkSpacing = 70;

// Selection marks of one variable: a 5 x 5 XOR square at most every 70 px.
struct MARKS {
    HDC hdc;
    HPEN hWhite;
    bool bOn;
    bool bAny = false;
    int nLast = 0;

    // True when a mark was drawn (the pen and mix mode are put back).
    bool Mark(int x, int y)
    {
        if (!bOn || (bAny && x - nLast < kMarkSpacing))
            return false;
        bAny = true;
        nLast = x;
        HPEN hOld = SelectObject(hdc, hWhite);
        const int nOldRop = SetROP2(hdc, R2_XORPEN);
        for (int r = -2; r <= 2; r++) {
            MoveToEx(hdc, x - 2, y + r, nullptr);
            LineTo(hdc, x + 3, y + r);
        }
        SetROP2(hdc, nOldRop);
        SelectObject(hdc, hOld);
        return true;
    }
};

void Line(HDC hdc, int x0, int y0, int x1, int y1)
{
    MoveToEx(hdc, x0, y0, nullptr);
    LineTo(hdc, x1, y1);
}

// The pens and brushes of one variable, made for it and deleted after it.
struct VARIABLE_TOOLS {
    HDC hdc;
    COLORREF crRise, crFall, crOwn;
    HPEN hRise, hFall, hWhite, hOwn;
    HBRUSH hbrRise, hbrFall;
    HPEN hOldPen;

    VARIABLE_TOOLS(HDC h, const CMqIndexVariable* pVar)
        : hdc(h)
    {
        crOwn = pVar->GetColor();
        crRise = pVar->HasOwnColor() ? crOwn : ColorScheme[CLR_RISING];
        crFall = pVar->HasOwnColor() ? crOwn : ColorScheme[CLR_FALLING];
        hRise = CreatePen(PS_SOLID, 1, crRise);
        hFall = CreatePen(PS_SOLID, 1, crFall);
        hWhite = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
        hOwn = CreatePen(PS_SOLID, static_cast<int>(std::clamp<UINT>(pVar->m_uLineThick, 1, 64)), crOwn);
        hbrRise = CreateSolidBrush(crRise);
        hbrFall = CreateSolidBrush(crFall);
        hOldPen = SelectObject(hdc, hRise);
    }
    ~VARIABLE_TOOLS()
    {
        SelectObject(hdc, hOldPen);
        DeleteObject(hRise);
        DeleteObject(hFall);
        DeleteObject(hWhite);
        DeleteObject(hOwn);
        DeleteObject(hbrRise);
        DeleteObject(hbrFall);
    }
    VARIABLE_TOOLS(const VARIABLE_TOOLS&) = delete;
    VARIABLE_TOOLS& operator=(const VARIABLE_TOOLS&) = delete;
};

// What one pass over a variable needs.
struct PASS {
    EDibBitmap* pDib;
    HDC hdc;
    const PANE_GEOMETRY& geo;
    const PackedDateTime* ptTimes;
    UINT uEnd;
    const BarRecord* pBars;
    UINT uSeriesCount;
    UINT uComputed;
    double dDivisor;
    double dMax;
    int nDecimals;
    // The series bar of each shown bar uFirstBar .. uEnd - 1, found once for all variables.
    const int* pShownMatches = nullptr;

    int Match(UINT i) const
    {
        if (pShownMatches && i >= geo.uFirstBar && i < uEnd)
            return pShownMatches[i - geo.uFirstBar];
        return MatchBar(pBars, uSeriesCount, uComputed, ptTimes[i]);
    }
};

// A filled or, for rising bodies in hollow mode, framed box.
void Box(HDC hdc, const RECT& rc, HBRUSH hBrush, bool bHollow)
{
    if (bHollow)
        FrameRectNormalized(hdc, &rc, hBrush);
    else
        FillRectNormalized(hdc, &rc, hBrush);
}

// The extremes of the first shown candle or bar variable over the window.
struct EXTREMES {
    bool bFound = false;
    DWORD uHigh = 0;
    DWORD uLow = 0;
};

EXTREMES FindExtremes(const CMqIndexVariable* pFirst, const PASS& pass)
{
    EXTREMES ext;
    const CMqIndexVariable* pVar = pFirst;
    while (pVar &&
        !(pVar->IsVisible() && !pVar->IsBackgroundColored() &&
            (pVar->m_byStyle == VS_KSTICK || pVar->m_byStyle == VS_BARSTICK)))
        pVar = pVar->m_pNext;
    if (!pVar || !pVar->m_pResults)
        return ext;
    for (UINT i = pass.geo.uFirstBar; i < pass.uEnd; i++) {
        const int j = pass.Match(i);
        if (j < 0 || static_cast<UINT>(j) >= pVar->m_uResultCapacity)
            continue;
        const BarRecord& bar = pVar->GetBarResults()[j];
        if (!ext.bFound || bar.m_uHigh > ext.uHigh)
            ext.uHigh = bar.m_uHigh;
        if (!ext.bFound || bar.m_uLow < ext.uLow)
            ext.uLow = bar.m_uLow;
        ext.bFound = true;
    }
    return ext;
}

// The arrow and price beside the highest high or the lowest low.
void DrawExtremeMarker(const PASS& pass, int c, int y, DWORD uPrice, bool bHigh)
{
    char szText[48];
    std::snprintf(szText, sizeof szText, "%.*f", std::clamp(pass.nDecimals, 0, 9), uPrice / pass.dDivisor);
    const int n = static_cast<int>(std::strlen(szText));
    SIZE size{};
    GetTextExtentPoint32(pass.hdc, szText, n, &size);
    const COLORREF cr = ColorScheme[CLR_TITLE_TEXT];
    const RECT* prc = pass.geo.prc;
    int x;
    if (c - size.cx - 15 > prc->left) {
        SetDibPixel(pass.pDib, c - 1, y, cr);
        for (int r = -1; r <= 1; r++)
            SetDibPixel(pass.pDib, c - 2, y + r, cr);
        for (int r = -2; r <= 2; r++)
            SetDibPixel(pass.pDib, c - 3, y + r, cr);
        for (int xx = c - 11; xx <= c - 4; xx++)
            SetDibPixel(pass.pDib, xx, y, cr);
        x = c - size.cx - 13;
    } else {
        SetDibPixel(pass.pDib, c + 1, y, cr);
        for (int r = -1; r <= 1; r++)
            SetDibPixel(pass.pDib, c + 2, y + r, cr);
        for (int r = -2; r <= 2; r++)
            SetDibPixel(pass.pDib, c + 3, y + r, cr);
        for (int xx = c + 4; xx <= c + 11; xx++)
            SetDibPixel(pass.pDib, xx, y, cr);
        x = c + 13;
    }
    int nTop = y - size.cy / 2;
    if (bHigh)
        nTop = std::max<int>(nTop, prc->top + g_nBarShift);
    else
        nTop = std::min<int>(nTop, prc->bottom - size.cy + 4);
    TextOut(pass.hdc, x, nTop, szText, n);
}

void DrawPriceBars(const PASS& pass, const CMqIndexVariable* pVar, const EXTREMES& ext, MARKS& marks)
{
    const PANE_GEOMETRY& geo = pass.geo;
    HDC hdc = pass.hdc;
    VARIABLE_TOOLS tools(hdc, pVar);
    const COLORREF crOldText = SetTextColor(hdc, ColorScheme[CLR_MARKER_TEXT]);
    const bool bMarkers = !pVar->HasOwnColor() && ext.bFound;
    bool bHighDone = false, bLowDone = false;
    const bool bCandle = pVar->m_byStyle == VS_KSTICK;
    for (UINT i = geo.uFirstBar; i < pass.uEnd; i++) {
        const int nj = pass.Match(i);
        if (nj < 0 || static_cast<UINT>(nj) >= pVar->m_uResultCapacity)
            continue;
        const BarRecord& bar = pVar->GetBarResults()[nj];
        const int left = geo.Left(i), right = geo.Right(i), c = (left + right) / 2;
        const int rowO = geo.Row(bar.m_uOpen / pass.dDivisor);
        const int rowH = geo.Row(bar.m_uHigh / pass.dDivisor);
        const int rowL = geo.Row(bar.m_uLow / pass.dDivisor);
        const int rowC = geo.Row(bar.m_uClose / pass.dDivisor);
        const bool bFalling = bar.m_uClose < bar.m_uOpen;
        const COLORREF cr = bFalling ? tools.crFall : tools.crRise;
        SelectObject(hdc, bFalling ? tools.hFall : tools.hRise);
        HBRUSH hBrush = bFalling ? tools.hbrFall : tools.hbrRise;
        const bool bHollow = !bFalling && g_nKLineMode != 0;
        if (bCandle && !geo.bReversed) {
            const int top = std::min(rowO, rowC), bottom = std::max(rowO, rowC);
            if (top == bottom) {
                if (left == right)
                    SetDibPixel(pass.pDib, left, top, cr);
                else
                    Line(hdc, left, top, right, top);
            } else if (left == right) {
                Line(hdc, left, top, left, bottom + 1);
            } else {
                Box(hdc, RECT{left, top, right, bottom + 1}, hBrush, bHollow);
            }
            if (rowH != top)
                Line(hdc, c, rowH, c, top + 1);
            if (rowL != bottom)
                Line(hdc, c, rowL, c, bottom);
        } else if (bCandle) {
            const int r1 = std::min(rowO, rowC), r2 = std::max(rowO, rowC);
            if (r1 == r2) {
                if (left == right)
                    SetDibPixel(pass.pDib, left, r2, cr);
                else
                    Line(hdc, left, r2, right, r2);
            } else if (left == right) {
                Line(hdc, left, r2, left, r1 - 1);
            } else {
                Box(hdc, RECT{left, r1 - 1, right, r2}, hBrush, bHollow);
            }
            if (rowH != r2)
                Line(hdc, c, rowH, c, r2 - 1);
            if (rowL != r1)
                Line(hdc, c, rowL, c, r1);
        } else {
            const int nPast = geo.bReversed ? -1 : 1;
            if (rowH == rowL) {
                if (left == right)
                    SetDibPixel(pass.pDib, left, rowH, cr);
                else
                    Line(hdc, left, rowH, right, rowH);
            } else if (left == right) {
                Line(hdc, left, rowH, left, rowL + nPast);
            } else {
                Line(hdc, c, rowH, c, rowL + nPast);
                const int t = (c - left) * 3 / 5;
                Line(hdc, c - t, rowO, c + 1, rowO);
                Line(hdc, c, rowC, right, rowC);
            }
        }
        if (bMarkers && !bHighDone && bar.m_uHigh == ext.uHigh) {
            bHighDone = true;
            DrawExtremeMarker(pass, c, rowH, bar.m_uHigh, true);
        }
        if (bMarkers && !bLowDone && bar.m_uLow == ext.uLow) {
            bLowDone = true;
            DrawExtremeMarker(pass, c, rowL, bar.m_uLow, false);
        }
        marks.Mark(c, rowC);
    }
    SetTextColor(hdc, crOldText);
}

// One box of a tower bar from a price pair; the falling box reaches one row further.
void TowerBox(const PASS& pass, const VARIABLE_TOOLS& tools, int left, int right, UINT uP, UINT uQ, bool bFalling)
{
    const PANE_GEOMETRY& geo = pass.geo;
    HDC hdc = pass.hdc;
    const int a = geo.Row(std::max(uP, uQ) / pass.dDivisor);
    int b = geo.Row(std::min(uP, uQ) / pass.dDivisor);
    SelectObject(hdc, bFalling ? tools.hFall : tools.hRise);
    if (a == b) {
        if (left == right)
            SetDibPixel(pass.pDib, left, a, bFalling ? tools.crFall : tools.crRise);
        else
            Line(hdc, left, a, right, a);
        return;
    }
    if (bFalling)
        b += geo.bReversed ? -1 : 1;
    if (left == right)
        Line(hdc, left, a, left, b);
    else
        Box(hdc, RECT{left, a, right, b}, bFalling ? tools.hbrFall : tools.hbrRise, !bFalling && g_nKLineMode != 0);
}

void DrawTowers(const PASS& pass, const CMqIndexVariable* pVar, MARKS& marks)
{
    const PANE_GEOMETRY& geo = pass.geo;
    VARIABLE_TOOLS tools(pass.hdc, pVar);
    for (UINT i = geo.uFirstBar; i < pass.uEnd; i++) {
        const int nj = pass.Match(i);
        if (nj < 0 || static_cast<UINT>(nj) >= pVar->m_uResultCapacity)
            continue;
        const TOWER_RECORD& rec = pVar->GetTowerResults()[nj];
        const DWORD f = rec.dwTowerFlag;
        const int left = geo.Left(i), right = geo.Right(i), c = (left + right) / 2;
        if (f < 4 || f == 6)
            TowerBox(pass, tools, left, right, rec.uA, rec.uB, false);
        if (f > 2)
            TowerBox(pass, tools, left, right, rec.uC, rec.uD, true);
        const UINT uMark = (f <= 2 || f == 6) ? rec.uA : rec.uC;
        marks.Mark(c, geo.Row(uMark / pass.dDivisor));
    }
}

double StickBase(double dMin, double dMax)
{
    return dMin > 0 ? dMin : (dMax < 0 ? dMax : 0.0);
}

void DrawSticks(const PASS& pass, const CMqIndexVariable* pVar, MARKS& marks)
{
    const PANE_GEOMETRY& geo = pass.geo;
    HDC hdc = pass.hdc;
    VARIABLE_TOOLS tools(hdc, pVar);
    const bool bOwn = pVar->m_byStyle == VS_STICK || pVar->HasOwnColor();
    const COLORREF crUp = bOwn ? tools.crOwn : ColorScheme[CLR_RISING];
    const COLORREF crDown = bOwn ? tools.crOwn : ColorScheme[CLR_FALLING];
    HPEN hUp = CreatePen(PS_SOLID, 1, crUp), hDown = CreatePen(PS_SOLID, 1, crDown);
    const int nBase = geo.Row(StickBase(geo.dMin, pass.dMax));
    for (UINT i = geo.uFirstBar; i < pass.uEnd; i++) {
        const int nj = pass.Match(i);
        const double v = nj < 0 ? NAN : VariableValue(pVar, static_cast<UINT>(nj));
        if (!IsFinite(v))
            continue;
        const int c = geo.Centre(i), nRow = geo.Row(v);
        if (nRow == nBase) {
            SetDibPixel(pass.pDib, c, nRow, v >= 0 ? crUp : crDown);
        } else {
            SelectObject(hdc, v >= 0 ? hUp : hDown);
            Line(hdc, c, nBase, c, nRow);
        }
        marks.Mark(c, nRow);
    }
    SelectObject(hdc, tools.hRise);
    DeleteObject(hUp);
    DeleteObject(hDown);
}

void DrawVolumeSticks(const PASS& pass, const CMqIndexVariable* pVar, MARKS& marks)
{
    const PANE_GEOMETRY& geo = pass.geo;
    HDC hdc = pass.hdc;
    VARIABLE_TOOLS tools(hdc, pVar);
    const int nBase = geo.Row(StickBase(geo.dMin, pass.dMax));
    const int nAreaTop = geo.prc->top + g_nBarShift;
    for (UINT i = geo.uFirstBar; i < pass.uEnd; i++) {
        const int nj = pass.Match(i);
        const double v = nj < 0 ? NAN : VariableValue(pVar, static_cast<UINT>(nj));
        if (!IsFinite(v))
            continue;
        const BarRecord& bar = pass.pBars[nj];
        const bool bFalling = bar.m_uClose < bar.m_uOpen;
        const int left = geo.Left(i), right = geo.Right(i), c = geo.Centre(i);
        const int nRow = geo.Row(v);
        const int top = std::max(std::min(nBase, nRow), nAreaTop);
        const int bottom = std::min<int>(std::max(nBase, nRow), geo.prc->bottom + 1);
        SelectObject(hdc, bFalling ? tools.hFall : tools.hRise);
        if (top + 1 < bottom) {
            if (left == right)
                Line(hdc, left, top, left, bottom);
            else
                Box(hdc, RECT{left, top, right, bottom}, bFalling ? tools.hbrFall : tools.hbrRise,
                    !bFalling && g_nKLineMode != 0);
        } else {
            const int nLine = std::max(bottom - 1, nAreaTop);
            if (left == right)
                SetDibPixel(pass.pDib, left, nLine, bFalling ? tools.crFall : tools.crRise);
            else
                Line(hdc, left, nLine, right, nLine);
        }
        marks.Mark(c, pass.dMax > 0 ? top : bottom);
    }
}

void DrawDots(const PASS& pass, const CMqIndexVariable* pVar, MARKS& marks)
{
    const PANE_GEOMETRY& geo = pass.geo;
    HDC hdc = pass.hdc;
    VARIABLE_TOOLS tools(hdc, pVar);
    HPEN hPen = CreatePen(PS_SOLID, 1, tools.crOwn);
    SelectObject(hdc, hPen);
    for (UINT i = geo.uFirstBar; i < pass.uEnd; i++) {
        const int nj = pass.Match(i);
        const double v = nj < 0 ? NAN : VariableValue(pVar, static_cast<UINT>(nj));
        if (!IsFinite(v))
            continue;
        const int x = geo.Centre(i), y = geo.Row(v);
        DrawDotShape(hdc, pVar->m_byStyle, x, y, pVar->m_uLineThick);
        marks.Mark(x, y);
    }
    SelectObject(hdc, tools.hRise);
    DeleteObject(hPen);
}

// The volume-by-value profile behind an SSL_MIRQINTERNAL line.
void DrawVolumeProfile(const PASS& pass, const CMqIndexVariable* pVar)
{
    const PANE_GEOMETRY& geo = pass.geo;
    const RECT* prc = geo.prc;
    const int nArea = prc->bottom - prc->top - g_nBarShift;
    const int p = std::clamp(nArea / 15, 1, 128);
    const double dBand = (pass.dMax - geo.dMin) / p;
    float afSums[128] = {};
    float fLargest = 0.0f;
    for (UINT i = geo.uFirstBar; i < pass.uEnd; i++) {
        const int nj = pass.Match(i);
        const double v = nj < 0 ? NAN : VariableValue(pVar, static_cast<UINT>(nj));
        if (!IsFinite(v) || v < geo.dMin)
            continue;
        const double u = std::floor((v - geo.dMin) / dBand);
        if (!(u < p))
            continue;
        const float fVolume = pass.pBars[nj].m_fVolume;
        if (!std::isfinite(fVolume))
            continue;
        afSums[static_cast<int>(u)] += fVolume;
    }
    for (int u = 0; u < p; u++)
        fLargest = std::max(fLargest, afSums[u]);
    if (!(fLargest > 0.01f))
        return;
    const int nWidth = prc->right - prc->left - 1;
    const int nHeight = std::max(nArea / p + 2, 10);
    if (nWidth < 1)
        return;
    HDC hdcMem = CreateCompatibleDC(pass.hdc);
    HBITMAP hBitmap = CreateCompatibleBitmap(pass.hdc, nWidth, nHeight);
    HBITMAP hOld = SelectObject(hdcMem, hBitmap);
    HBRUSH hBrush = CreateSolidBrush(ColorScheme[CLR_HISTOGRAM]);
    const RECT rcFill{0, 0, nWidth, nHeight};
    FillRect(hdcMem, &rcFill, hBrush);
    DeleteObject(hBrush);
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 72, 0};
    for (int u = 0; u < p; u++) {
        const int x = Px(prc->right - 1 - static_cast<double>(prc->right - prc->left - 2) / fLargest * afSums[u]);
        const int cx = std::min(prc->right - 1 - x, nWidth);
        const int y = geo.bReversed ? prc->bottom + (u - p) * 15 - 1 : prc->top + g_nBarShift + (p - u - 1) * 15 + 6;
        if (cx >= 1)
            AlphaBlend(pass.hdc, x, y, cx, 10, hdcMem, 0, 0, cx, 10, blend);
    }
    SelectObject(hdcMem, hOld);
    DeleteObject(hBitmap);
    DeleteDC(hdcMem);
}

void DrawLineRuns(const PASS& pass, const CMqIndexVariable* pVar, MARKS& marks, bool bSmooth)
{
    const PANE_GEOMETRY& geo = pass.geo;
    HDC hdc = pass.hdc;
    VARIABLE_TOOLS tools(hdc, pVar);
    SelectObject(hdc, tools.hOwn);
    bool bRun = false;
    int px = 0, py = 0;
    for (UINT i = geo.uFirstBar; i < pass.uEnd; i++) {
        const int nj = pass.Match(i);
        const double v = nj < 0 ? NAN : VariableValue(pVar, static_cast<UINT>(nj));
        if (!IsFinite(v)) {
            bRun = false;
            continue;
        }
        const int x = geo.Centre(i), y = geo.Row(v);
        if (!bRun) {
            SetDibPixel(pass.pDib, x, y, tools.crOwn);
            if (!bSmooth)
                MoveToEx(hdc, x, y, nullptr);
            bRun = true;
        } else if (x != px || y != py) {
            if (bSmooth)
                DrawSmoothLine(pass.pDib, px, py, x, y, tools.crOwn);
            else
                LineTo(hdc, x, y);
        } else {
            continue;
        }
        px = x;
        py = y;
        if (marks.Mark(x, y) && !bSmooth)
            MoveToEx(hdc, x, y, nullptr);
    }
}

} // namespace

void DrawDotShape(HDC hdc, BYTE byStyle, int x, int y, UINT uThick)
{
    switch (byStyle) {
    case VS_CIRCLEDOT:
        Line(hdc, x - 1, y - 2, x + 2, y - 2);
        Line(hdc, x - 1, y + 2, x + 2, y + 2);
        Line(hdc, x - 2, y - 1, x - 2, y + 2);
        Line(hdc, x + 2, y - 1, x + 2, y + 2);
        break;
    case VS_CROSSDOT:
        Line(hdc, x - 2, y - 2, x + 3, y + 3);
        Line(hdc, x - 2, y + 2, x + 3, y - 3);
        break;
    case VS_POINTDOT: {
        const int t = static_cast<int>(std::min<UINT>(uThick, 64));
        for (int r = 0; r < t; r++)
            Line(hdc, x - t / 2, y - t / 2 + r, x - t / 2 + t, y - t / 2 + r);
        break;
    }
    default:
        break;
    }
}

void CMqIndex::DrawIndexCurves(EDibBitmap* pDib, const RECT* prcPane, UINT uFirstBar, UINT uVisibleCount,
    const PackedDateTime* ptTimes, UINT uTimeCount, const BarRecord* pBars, UINT uSeriesCount, double dWidth,
    double dGap, double dMin, double dMax, bool bReversed, bool bChain, bool bSmoothAllowed, double dLineValue)
{
    const double dPaneMin = dMin, dPaneMax = dMax;
    if (IsRelative(this)) {
        if (!GetValueRange(prcPane, uFirstBar, uVisibleCount, ptTimes, uTimeCount, pBars, uSeriesCount, &dMin, &dMax,
                bReversed, false))
            return;
    }
    E_ASSERT(pDib && pDib->m_hDC, "mqindex/mqindex");
    E_ASSERT(prcPane && uFirstBar != UINT_MAX && uVisibleCount != 0, "mqindex/mqindex");
    E_ASSERT(dWidth > 0 && dGap >= 0, "mqindex/mqindex");
    E_ASSERT(dMax >= dMin + 0.00009999, "mqindex/mqindex");
    if (!OverlapsWindow(uFirstBar, uVisibleCount, ptTimes, uTimeCount, pBars, uSeriesCount))
        return;
    const int nArea = prcPane->bottom - prcPane->top - g_nBarShift;
    if (nArea < 1)
        return;
    HDC hdc = pDib->m_hDC;
    const PANE_GEOMETRY geo{prcPane, dWidth, dGap, dMin, ValueScale(prcPane, dMin, dMax), bReversed, uFirstBar};
    const UINT uEnd = VisibleEnd(uFirstBar, uVisibleCount, uTimeCount);
    std::vector<int> aShownMatches;
    MatchShownBars(pBars, uSeriesCount, m_uLastCount, ptTimes, uFirstBar, uEnd, &aShownMatches);
    const PASS pass{pDib, hdc, geo, ptTimes, uEnd, pBars, uSeriesCount, m_uLastCount, PriceDivisor(), dMax,
        m_pNameRow ? m_pNameRow->m_byDecimals : 2, aShownMatches.data()};
    const EXTREMES ext = FindExtremes(m_pFirstVariable, pass);

    HFONT hFont = CreateLabelFont();
    HFONT hOldFont = SelectObject(hdc, hFont);
    const COLORREF crOldText = SetTextColor(hdc, ColorScheme[CLR_TITLE_TEXT]);
    const int nOldBkMode = SetBkMode(hdc, TRANSPARENT);

    if (!std::isnan(dLineValue) && dMin <= dLineValue && dLineValue <= dMax) {
        HPEN hPen = CreatePen(PS_SOLID, 1, ColorScheme[CLR_FLASH_ABOVE]);
        HPEN hOld = SelectObject(hdc, hPen);
        const int nRow = geo.Row(dLineValue);
        Line(hdc, prcPane->left + 1, nRow, prcPane->right - 1, nRow);
        SelectObject(hdc, hOld);
        DeleteObject(hPen);
    }

    auto Match = [&](UINT i) { return pass.Match(i); };
    for (CMqIndexDraw* pDraw = m_pFirstDraw; pDraw; pDraw = pDraw->m_pNext) {
        if (pDraw->m_dwKind != DK_DRAWBMP)
            continue;
        pDraw->ResetLastPosition();
        for (UINT i = uFirstBar; i < uEnd; i++) {
            const int j = Match(i);
            if (j >= 0 && pDraw->IsConditionSet(static_cast<UINT>(j)))
                pDraw->Draw(pDib, dGap, dWidth, i, -1, uFirstBar, static_cast<UINT>(j), -1, geo.dScale, dMin,
                    prcPane, bReversed);
        }
    }

    HPEN hWhite = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    for (const CMqIndexVariable* pVar = m_pFirstVariable; pVar; pVar = pVar->m_pNext) {
        if (!pVar->IsVisible() || pVar->IsBackgroundColored() || !pVar->m_pResults)
            continue;
        MARKS marks{hdc, hWhite, IsSelected()};
        switch (pVar->m_byStyle) {
        case VS_KSTICK:
        case VS_BARSTICK:
            DrawPriceBars(pass, pVar, ext, marks);
            break;
        case VS_TOWERSTICK:
            DrawTowers(pass, pVar, marks);
            break;
        case VS_COLORSTICK:
        case VS_STICK:
            DrawSticks(pass, pVar, marks);
            break;
        case VS_VOLSTICK:
            DrawVolumeSticks(pass, pVar, marks);
            break;
        case VS_CIRCLEDOT:
        case VS_POINTDOT:
        case VS_CROSSDOT:
            DrawDots(pass, pVar, marks);
            break;
        case VS_SSL_MIRQINTERNAL:
            DrawVolumeProfile(pass, pVar);
            [[fallthrough]];
        case VS_LINE:
            if (pVar->m_uLineThick != 0)
                DrawLineRuns(pass, pVar, marks, g_bAntiAlias && bSmoothAllowed && pVar->m_uLineThick == 1);
            break;
        default:
            break;
        }
    }
    DeleteObject(hWhite);

    for (CMqIndexDraw* pDraw = m_pFirstDraw; pDraw; pDraw = pDraw->m_pNext) {
        const DWORD dwKind = pDraw->m_dwKind;
        if (dwKind == DK_DRAWBMP || dwKind == DK_DRAWBKBMP || dwKind == DK_DRAWGBK)
            continue;
        if (dwKind != DK_DRAWKLINE && !pDraw->m_pConditionBits)
            continue;
        pDraw->ResetLastPosition();
        auto Draw = [&](UINT i, int nPrev, UINT j, int nPrevSeries) {
            pDraw->Draw(pDib, dGap, dWidth, i, nPrev, uFirstBar, j, nPrevSeries, geo.dScale, dMin, prcPane, bReversed);
        };
        switch (dwKind) {
        case DK_DRAWTEXT:
        case DK_DRAWICON:
        case DK_DRAWNUMBER:
        case DK_STICKLINE:
            for (UINT i = uFirstBar; i < uEnd; i++) {
                const int j = Match(i);
                if (j >= 0 && pDraw->IsConditionSet(static_cast<UINT>(j)))
                    Draw(i, static_cast<int>(i) - 1, static_cast<UINT>(j), -1);
            }
            break;
        case DK_FILLRGN:
        case DK_PARTLINE:
            for (UINT i = uFirstBar + 1; i < uEnd; i++) {
                const int j = Match(i);
                if (j >= 0 && pDraw->IsConditionSet(static_cast<UINT>(j)))
                    Draw(i, static_cast<int>(i) - 1, static_cast<UINT>(j), Match(i - 1));
            }
            break;
        case DK_POLYLINE: {
            UINT uStart = uFirstBar;
            for (UINT i = uFirstBar + 1; i-- > 0;) {
                const int j = Match(i);
                if (j >= 0 && pDraw->IsConditionSet(static_cast<UINT>(j))) {
                    uStart = i;
                    break;
                }
            }
            for (UINT i = uStart; i < uEnd; i++) {
                const int j = Match(i);
                if (j >= 0 && pDraw->IsConditionSet(static_cast<UINT>(j)))
                    Draw(i, -1, static_cast<UINT>(j), -1);
            }
            break;
        }
        case DK_DRAWKLINE:
            for (UINT i = uFirstBar; i < uEnd; i++) {
                const int j = Match(i);
                if (j >= 0)
                    Draw(i, -1, static_cast<UINT>(j), -1);
            }
            break;
        default:
            break;
        }
    }

    SetBkMode(hdc, nOldBkMode);
    SetTextColor(hdc, crOldText);
    SelectObject(hdc, hOldFont);
    DeleteObject(hFont);

    if (bChain && m_pNextIndex)
        m_pNextIndex->DrawIndexCurves(pDib, prcPane, uFirstBar, uVisibleCount, ptTimes, uTimeCount, pBars,
            uSeriesCount, dWidth, dGap, dPaneMin, dPaneMax, bReversed, bChain, bSmoothAllowed, NAN);
}
