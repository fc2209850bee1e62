// The drawing-function items of a formula: texts, numbers, icons and pictures placed at a
// bar, sticks, candles, bands and lines, and the two background items.
#include "mqindex/MqIndexPaintGeometry.h"
#include "mqindex/mqindexhelper.h"

#include "dio/UtilData.h"
#include "platform/core/PlatAssert.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr COLORREF kIconTransparent = RGB(255, 0, 255);
constexpr int kIconCount = 14;

void Line(HDC hdc, int x0, int y0, int x1, int y1)
{
    MoveToEx(hdc, x0, y0, nullptr);
    LineTo(hdc, x1, y1);
}

RECT Intersect(const RECT& a, const RECT& b)
{
    RECT rc{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (rc.left >= rc.right || rc.top >= rc.bottom)
        rc = RECT{0, 0, 0, 0};
    return rc;
}

bool IsEmpty(const RECT& rc)
{
    return rc.left >= rc.right || rc.top >= rc.bottom;
}

// A picture name from formula text names a file in the pictures folder only.
bool IsPlainFileName(const char* pszName)
{
    return pszName[0] != '\0' && !std::strchr(pszName, '\\') && !std::strchr(pszName, '/') &&
        !std::strstr(pszName, "..") && !std::strchr(pszName, ':');
}

bool EndsWithBmp(const char* pszName)
{
    const size_t n = std::strlen(pszName);
    if (n < 4)
        return false;
    const char* p = pszName + n - 4;
    return p[0] == '.' && (p[1] | 0x20) == 'b' && (p[2] | 0x20) == 'm' && (p[3] | 0x20) == 'p';
}

// The picture of a DRAWBMP or DRAWBKBMP item, loaded once; null when it cannot be.
HBITMAP LoadItemPicture(CMqIndexDraw* pDraw)
{
    if (pDraw->m_hBitmap)
        return pDraw->m_hBitmap;
    char szName[sizeof pDraw->m_szText];
    std::memcpy(szName, pDraw->m_szText, sizeof szName);
    szName[sizeof szName - 1] = '\0';
    if (!IsPlainFileName(szName))
        return nullptr;
    char szPath[320];
    std::snprintf(szPath, sizeof szPath, EndsWithBmp(szName) ? "..\\cfg\\Bmp\\%s" : "..\\cfg\\Bmp\\%s.bmp", szName);
    pDraw->m_hBitmap = LoadImage(nullptr, szPath, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    return pDraw->m_hBitmap;
}

HBITMAP LoadItemIcon(CMqIndexDraw* pDraw)
{
    if (pDraw->m_hBitmap)
        return pDraw->m_hBitmap;
    UINT uIcon = 0;
    std::memcpy(&uIcon, pDraw->m_szText, sizeof uIcon);
    uIcon = std::clamp<UINT>(uIcon, 1, kIconCount);
    char szPath[64];
    std::snprintf(szPath, sizeof szPath, "..\\cfg\\Icon\\Icon%u.bmp", uIcon);
    pDraw->m_hBitmap = LoadImage(nullptr, szPath, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    return pDraw->m_hBitmap;
}

SIZE BitmapSize(HBITMAP hBitmap)
{
    BITMAP bm{};
    GetObject(hBitmap, sizeof bm, &bm);
    return SIZE{bm.bmWidth, bm.bmHeight};
}

// The font selected in hdc.
HFONT CurrentFont(HDC hdc)
{
    return static_cast<HFONT>(GetCurrentObject(hdc, OBJ_FONT));
}

// Writes the text over a copy of the box's part of the buffer and copies it back, so that
// nothing leaves the box.
void TextInBox(HDC hdc, const RECT& rcBox, const RECT& rcClip, const char* pszText, int n, COLORREF cr)
{
    const int cx = rcClip.right - rcClip.left, cy = rcClip.bottom - rcClip.top;
    HDC hdcMem = CreateCompatibleDC(hdc);
    HBITMAP hBitmap = CreateCompatibleBitmap(hdc, cx, cy);
    HBITMAP hOldBitmap = SelectObject(hdcMem, hBitmap);
    BitBlt(hdcMem, 0, 0, cx, cy, hdc, rcClip.left, rcClip.top, SRCCOPY);
    HFONT hOldFont = SelectObject(hdcMem, CurrentFont(hdc));
    SetBkMode(hdcMem, TRANSPARENT);
    SetTextColor(hdcMem, cr);
    TextOut(hdcMem, rcBox.left - rcClip.left, rcBox.top - rcClip.top, pszText, n);
    BitBlt(hdc, rcClip.left, rcClip.top, cx, cy, hdcMem, 0, 0, SRCCOPY);
    SelectObject(hdcMem, hOldFont);
    SelectObject(hdcMem, hOldBitmap);
    DeleteObject(hBitmap);
    DeleteDC(hdcMem);
}

// Rows touched by a Bresenham line, lowest and highest per column from x0 on.
void TouchRows(int xa, int ya, int xb, int yb, int x0, std::vector<int>& lo, std::vector<int>& hi)
{
    const int dx = std::abs(xb - xa), dy = -std::abs(yb - ya);
    const int sx = xa < xb ? 1 : -1, sy = ya < yb ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        const int k = xa - x0;
        if (k >= 0 && static_cast<size_t>(k) < lo.size()) {
            lo[k] = std::min(lo[k], ya);
            hi[k] = std::max(hi[k], ya);
        }
        if (xa == xb && ya == yb)
            break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            xa += sx;
        }
        if (e2 <= dx) {
            err += dx;
            ya += sy;
        }
    }
}

} // namespace

COLORREF CMqIndexDraw::DrawColor() const
{
    return m_crColor == 0xFFFFFFFF ? (ColorScheme[CLR_BACKGROUND] ^ 0xFFFFFF) : m_crColor;
}

void CMqIndexDraw::Draw(EDibBitmap* pDib, double dGap, double dWidth, UINT i, int nPrevBar, UINT uFirstBar, UINT j,
    int nPrevSeriesBar, double dScale, double dMin, const RECT* prcPane, bool bReversed)
{
    if (!pDib || !pDib->m_hDC || !prcPane)
        return;
    const PANE_GEOMETRY geo{prcPane, dWidth, dGap, dMin, dScale, bReversed, uFirstBar};
    HDC hdc = pDib->m_hDC;
    const bool bBits = m_pConditionBits != nullptr;
    auto Has = [&](int n) {
        for (int k = 0; k < n; k++)
            if (!m_apdValues[k])
                return false;
        return true;
    };
    const COLORREF cr = DrawColor();
    // Rows far outside the pane are held near it so that rasterising stays short.
    const int nNear = 4096;
    auto NearRow = [&](int y) { return std::clamp<int>(y, prcPane->top - nNear, prcPane->bottom + nNear); };

    switch (m_dwKind) {
    case DK_DRAWTEXT:
    case DK_DRAWNUMBER:
    case DK_DRAWICON:
    case DK_DRAWBMP: {
        if (!bBits || !Has(m_dwKind == DK_DRAWNUMBER ? 3 : 1))
            return;
        const double dAnchor = ItemValue(this, 0, j);
        if (!IsFinite(dAnchor))
            return;
        SIZE size{};
        HBITMAP hPicture = nullptr;
        const bool bText = m_dwKind == DK_DRAWTEXT || m_dwKind == DK_DRAWNUMBER;
        if (m_dwKind == DK_DRAWNUMBER) {
            const double dNumber = ItemValue(this, 1, j), dDecimals = ItemValue(this, 2, j);
            if (!IsFinite(dNumber) || !IsFinite(dDecimals))
                return;
            const int nDecimals = static_cast<int>(std::clamp(dDecimals, 0.0, 9.0));
            std::snprintf(m_szText, sizeof m_szText, "%.*f", nDecimals, dNumber);
        }
        if (bText) {
            m_szText[sizeof m_szText - 1] = '\0';
            GetTextExtentPoint32(hdc, m_szText, static_cast<int>(std::strlen(m_szText)), &size);
        } else {
            hPicture = m_dwKind == DK_DRAWICON ? LoadItemIcon(this) : LoadItemPicture(this);
            if (!hPicture)
                return;
            size = BitmapSize(hPicture);
        }
        const int ax = geo.Centre(i), ay = geo.Row(dAnchor);
        const int nBefore = bText ? 2 : 0, nAfter = bText ? 3 : 0;
        const UINT uH = m_dwAlign & 0xFFFF, uV = m_dwAlign >> 16;
        const int left = uH == 1 ? ax - size.cx / 2 : (uH == 2 ? ax - size.cx - nBefore : ax + nAfter);
        const int top = uV == 1 ? ay - size.cy / 2 : (uV == 2 ? ay - size.cy - nBefore : ay + nAfter);
        const RECT rcBox{left, top, left + size.cx, top + size.cy};
        const RECT rcClip = Intersect(rcBox, *prcPane);
        if (IsEmpty(rcClip))
            return;
        if (bText) {
            TextInBox(hdc, rcBox, rcClip, m_szText, static_cast<int>(std::strlen(m_szText)), cr);
            if (m_dwKind == DK_DRAWTEXT) {
                const RECT rcAnchor = Intersect(RECT{ax - 1, ay - 1, ax + 2, ay + 2}, *prcPane);
                if (!IsEmpty(rcAnchor)) {
                    HBRUSH hBrush = CreateSolidBrush(cr);
                    FillRect(hdc, &rcAnchor, hBrush);
                    DeleteObject(hBrush);
                }
            }
            return;
        }
        HDC hdcMem = CreateCompatibleDC(hdc);
        HBITMAP hOld = SelectObject(hdcMem, hPicture);
        const int cx = rcClip.right - rcClip.left, cy = rcClip.bottom - rcClip.top;
        if (m_dwKind == DK_DRAWICON)
            TransparentBlt(hdc, rcClip.left, rcClip.top, cx, cy, hdcMem, rcClip.left - left, rcClip.top - top, cx, cy,
                kIconTransparent);
        else
            BitBlt(hdc, rcClip.left, rcClip.top, cx, cy, hdcMem, rcClip.left - left, rcClip.top - top, SRCCOPY);
        SelectObject(hdcMem, hOld);
        DeleteDC(hdcMem);
        return;
    }
    case DK_STICKLINE: {
        if (!bBits || !Has(4))
            return;
        const double p1 = ItemValue(this, 0, j), p2 = ItemValue(this, 1, j), w = ItemValue(this, 2, j);
        const double e = ItemValue(this, 3, j);
        if (!IsFinite(p1) || !IsFinite(p2) || !IsFinite(w))
            return;
        const int left = Px(dGap + (dWidth + dGap) * geo.Slot(i) + dWidth * (1 - w / 4) / 2) + prcPane->left;
        const int right = left + Px(dWidth * w / 4);
        const int r1 = NearRow(geo.Row(p1)), r2 = NearRow(geo.Row(p2));
        const int top = std::min(r1, r2), bottom = std::max(r1, r2) + 1;
        HPEN hPen = CreatePen(PS_SOLID, 1, cr);
        HPEN hOldPen = SelectObject(hdc, hPen);
        if (r1 == r2) {
            if (left == right)
                SetDibPixel(pDib, left, r1, cr);
            else
                Line(hdc, left, r1, right, r1);
        } else if (left == right) {
            Line(hdc, left, top, left, bottom);
        } else {
            HBRUSH hBrush = CreateSolidBrush(cr);
            const RECT rc{left, top, right, bottom};
            if (e != 0)
                FrameRectNormalized(hdc, &rc, hBrush);
            else
                FillRectNormalized(hdc, &rc, hBrush);
            DeleteObject(hBrush);
        }
        SelectObject(hdc, hOldPen);
        DeleteObject(hPen);
        return;
    }
    case DK_DRAWKLINE: {
        if (!Has(4))
            return;
        const double dHigh = ItemValue(this, 0, j), dOpen = ItemValue(this, 1, j);
        const double dLow = ItemValue(this, 2, j), dClose = ItemValue(this, 3, j);
        if (!IsFinite(dHigh) || !IsFinite(dOpen) || !IsFinite(dLow) || !IsFinite(dClose))
            return;
        const bool bFalling = dOpen > dClose;
        const COLORREF crBar = m_crColor != 0xFFFFFFFF ? m_crColor : ColorScheme[bFalling ? CLR_FALLING : CLR_RISING];
        const int rowO = NearRow(geo.Row(dOpen)), rowH = NearRow(geo.Row(dHigh));
        const int rowL = NearRow(geo.Row(dLow)), rowC = NearRow(geo.Row(dClose));
        const int left = geo.Left(i), right = geo.Right(i), c = (left + right) / 2;
        const int top = std::min(rowO, rowC), bottom = std::max(rowO, rowC);
        HPEN hPen = CreatePen(PS_SOLID, 1, crBar);
        HPEN hOldPen = SelectObject(hdc, hPen);
        if (top == bottom) {
            if (left == right)
                SetDibPixel(pDib, left, top, crBar);
            else
                Line(hdc, left, top, right, top);
        } else if (left == right) {
            Line(hdc, left, top, left, bottom + 1);
        } else {
            HBRUSH hBrush = CreateSolidBrush(crBar);
            const RECT rc{left, top, right, bottom + 1};
            if (!bFalling && g_nKLineMode != 0)
                FrameRectNormalized(hdc, &rc, hBrush);
            else
                FillRectNormalized(hdc, &rc, hBrush);
            DeleteObject(hBrush);
        }
        if (rowH != top)
            Line(hdc, c, rowH, c, top + 1);
        if (rowL != bottom)
            Line(hdc, c, bottom, c, rowL + 1);
        SelectObject(hdc, hOldPen);
        DeleteObject(hPen);
        return;
    }
    case DK_FILLRGN: {
        if (!bBits || !Has(2) || nPrevBar < 0 || nPrevSeriesBar < 0)
            return;
        const UINT jp = static_cast<UINT>(nPrevSeriesBar), ip = static_cast<UINT>(nPrevBar);
        const double a0 = ItemValue(this, 0, jp), a1 = ItemValue(this, 0, j);
        const double b0 = ItemValue(this, 1, jp), b1 = ItemValue(this, 1, j);
        if (!IsFinite(a0) || !IsFinite(a1) || !IsFinite(b0) || !IsFinite(b1))
            return;
        const int x0 = geo.Centre(ip), x1 = geo.Centre(i);
        if (x1 < x0 || x1 - x0 > 4096)
            return;
        std::vector<int> lo(static_cast<size_t>(x1 - x0 + 1), INT_MAX), hi(lo.size(), INT_MIN);
        TouchRows(x0, NearRow(geo.Row(a0)), x1, NearRow(geo.Row(a1)), x0, lo, hi);
        TouchRows(x0, NearRow(geo.Row(b0)), x1, NearRow(geo.Row(b1)), x0, lo, hi);
        HPEN hPen = CreatePen(PS_SOLID, 1, cr);
        HPEN hOldPen = SelectObject(hdc, hPen);
        for (size_t k = 0; k < lo.size(); k++)
            if (lo[k] <= hi[k])
                Line(hdc, x0 + static_cast<int>(k), lo[k], x0 + static_cast<int>(k), hi[k] + 1);
        SelectObject(hdc, hOldPen);
        DeleteObject(hPen);
        return;
    }
    case DK_PARTLINE: {
        if (!bBits || !Has(1))
            return;
        const double v = ItemValue(this, 0, j);
        if (!IsFinite(v))
            return;
        const int x = geo.Centre(i), y = geo.Row(v);
        if (m_byStyle == VS_CIRCLEDOT || m_byStyle == VS_POINTDOT || m_byStyle == VS_CROSSDOT) {
            HPEN hPen = CreatePen(PS_SOLID, 1, cr);
            HPEN hOldPen = SelectObject(hdc, hPen);
            DrawDotShape(hdc, m_byStyle, x, y, m_uLineThick);
            SelectObject(hdc, hOldPen);
            DeleteObject(hPen);
            return;
        }
        if (nPrevBar < 0 || nPrevSeriesBar < 0)
            return;
        const double vp = ItemValue(this, 0, static_cast<UINT>(nPrevSeriesBar));
        if (!IsFinite(vp))
            return;
        HPEN hPen = CreatePen(PS_SOLID, static_cast<int>(std::clamp<UINT>(m_uLineThick, 1, 64)), cr);
        HPEN hOldPen = SelectObject(hdc, hPen);
        Line(hdc, geo.Centre(static_cast<UINT>(nPrevBar)), geo.Row(vp), x, y);
        SelectObject(hdc, hOldPen);
        DeleteObject(hPen);
        return;
    }
    case DK_POLYLINE: {
        if (!bBits || !Has(1))
            return;
        const double v = ItemValue(this, 0, j);
        if (!IsFinite(v))
            return;
        const int x = geo.Centre(i), y = geo.Row(v);
        const RECT& rc = *prcPane;
        if (m_nLastX != INT_MAX && x >= rc.left && x <= rc.right && y >= rc.top && y <= rc.bottom) {
            int lx = m_nLastX, ly = m_nLastY;
            if (lx < rc.left) {
                const double dSlope = static_cast<double>(y - static_cast<double>(ly)) / (x - static_cast<double>(lx));
                lx = rc.left;
                ly = Px(y - (x - rc.left) * dSlope);
                if (ly < rc.top || ly > rc.bottom) {
                    ly = ly < rc.top ? rc.top : rc.bottom;
                    lx = Px(x - (y - ly) / dSlope);
                }
            }
            HPEN hPen = CreatePen(m_byStyle == VS_CIRCLEDOT ? PS_DOT : PS_SOLID,
                static_cast<int>(std::clamp<UINT>(m_uLineThick, 1, 64)), cr);
            HPEN hOldPen = SelectObject(hdc, hPen);
            Line(hdc, lx, NearRow(ly), x, y);
            SelectObject(hdc, hOldPen);
            DeleteObject(hPen);
        }
        m_nLastX = x;
        m_nLastY = y;
        return;
    }
    default:
        return;
    }
}

void CMqIndexDraw::DrawBackground(HDC hdc, const RECT* prcPane, CMqIndex* pIndex, UINT uFirstBar,
    UINT uVisibleCount, const PackedDateTime* ptTimes, UINT uTimeCount, const BarRecord* pBars, UINT uSeriesCount,
    UINT uPriceRate)
{
    if (m_dwKind != DK_DRAWBKBMP && m_dwKind != DK_DRAWGBK)
        return;
    if (!hdc || !prcPane || !pBars || uSeriesCount == 0 || !ptTimes || uFirstBar >= uTimeCount || !m_pCondition)
        return;
    const PackedDateTime tEnd = ptTimes[VisibleEnd(uFirstBar, uVisibleCount, uTimeCount) - 1];
    if (DateTimeNotBefore(pBars[0].m_tTime, tEnd) || DateTimeBefore(pBars[uSeriesCount - 1].m_tTime, ptTimes[uFirstBar]))
        return;
    // The last series bar at or before the window's last time.
    UINT s = uSeriesCount - 1;
    if (DateTimeAfter(pBars[s].m_tTime, tEnd)) {
        UINT uLeft = 0, uRight = s; // pBars[uLeft] before tEnd, pBars[uRight] after it
        while (uRight - uLeft > 1) {
            const UINT uMid = uLeft + (uRight - uLeft) / 2;
            E_ASSERT(uMid != 0U, "mqindex/mqindex");
            if (DateTimeAfter(pBars[uMid].m_tTime, tEnd))
                uRight = uMid;
            else
                uLeft = uMid;
        }
        E_ASSERT(uLeft < uSeriesCount, "mqindex/mqindex");
        s = uLeft;
    }
    CMqIndexHelper ctx{};
    ctx.pData = pBars;
    ctx.uDataCount = uSeriesCount;
    ctx.uPosition = s;
    ctx.uPriceRate = PriceRateOf(uPriceRate);
    ctx.pIndex = pIndex;
    ctx.uSerial = NextCalcSerial();
    const double dCondition = m_pCondition->EvaluatePostfix(&ctx);
    if (dCondition == 0 || std::isnan(dCondition))
        return;

    const int nLeft = prcPane->left + 1, nTop = prcPane->top + g_nBarShift;
    if (m_dwKind == DK_DRAWBKBMP) {
        HBITMAP hPicture = LoadItemPicture(this);
        if (!hPicture)
            return;
        const SIZE size = BitmapSize(hPicture);
        const RECT rcClip = Intersect(RECT{nLeft, nTop, nLeft + size.cx, nTop + size.cy}, *prcPane);
        if (IsEmpty(rcClip) || rcClip.right - rcClip.left - 1 < 1)
            return;
        HDC hdcMem = CreateCompatibleDC(hdc);
        HBITMAP hOld = SelectObject(hdcMem, hPicture);
        BitBlt(hdc, rcClip.left, rcClip.top, rcClip.right - rcClip.left - 1, rcClip.bottom - rcClip.top, hdcMem,
            rcClip.left - nLeft, rcClip.top - nTop, SRCCOPY);
        SelectObject(hdcMem, hOld);
        DeleteDC(hdcMem);
        return;
    }

    if (!m_apArgs[0] || !m_apArgs[1] || !m_apArgs[2])
        return;
    double adArgs[3];
    for (int k = 0; k < 3; k++) {
        ctx.uPosition = s;
        adArgs[k] = m_apArgs[k]->EvaluatePostfix(&ctx);
        if (!IsFinite(adArgs[k]))
            return;
    }
    auto ColorOf = [](double d) { return static_cast<COLORREF>(std::clamp(std::trunc(d + 0.5), 0.0, 16777215.0)); };
    const COLORREF c1 = ColorOf(adArgs[0]), c2 = ColorOf(adArgs[1]);
    const double dDirection = std::trunc(adArgs[2] + 0.5);
    const int nRight = prcPane->right, nBottom = prcPane->bottom;
    auto Mix = [&](double t) {
        auto Channel = [&](int nShift) {
            const double a = (c1 >> nShift) & 0xFF, b = (c2 >> nShift) & 0xFF;
            return static_cast<COLORREF>(static_cast<int>(a + (b - a) * t)) << nShift;
        };
        return Channel(0) | Channel(8) | Channel(16);
    };
    auto Stroke = [&](COLORREF cr, int x0, int y0, int x1, int y1) {
        HPEN hPen = CreatePen(PS_SOLID, 1, cr);
        HPEN hOld = SelectObject(hdc, hPen);
        Line(hdc, x0, y0, x1, y1);
        SelectObject(hdc, hOld);
        DeleteObject(hPen);
    };
    if (dDirection == 0) {
        for (int x = nLeft; x < nRight - 1; x++)
            Stroke(Mix(static_cast<double>(x - nLeft) / (nRight - nLeft)), x, nTop, x, nBottom);
    } else if (dDirection == 1) {
        for (int y = nTop; y < nBottom; y++)
            Stroke(Mix(static_cast<double>(y - nTop) / (nBottom - nTop)), nLeft, y, nRight - 1, y);
    }
}

void CMqIndex::DrawBackground(HDC hdc, const RECT* prcPane, UINT uFirstBar, UINT uVisibleCount,
    const PackedDateTime* ptTimes, UINT uTimeCount, const BarRecord* pBars, UINT uSeriesCount, bool bChain)
{
    E_ASSERT(hdc && prcPane && uFirstBar != UINT_MAX && uVisibleCount != 0, "mqindex/mqindex");
    if (!OverlapsWindow(uFirstBar, uVisibleCount, ptTimes, uTimeCount, pBars, uSeriesCount))
        return;
    const UINT uRate = PriceRateOf(m_pNameRow ? m_pNameRow->m_uPriceDivisor : 0);
    for (CMqIndexDraw* pDraw = m_pFirstDraw; pDraw; pDraw = pDraw->m_pNext)
        pDraw->DrawBackground(hdc, prcPane, this, uFirstBar, uVisibleCount, ptTimes, uTimeCount, pBars, uSeriesCount,
            uRate);
    if (bChain && m_pNextIndex)
        m_pNextIndex->DrawBackground(hdc, prcPane, uFirstBar, uVisibleCount, ptTimes, uTimeCount, pBars, uSeriesCount,
            bChain);
}
