// The indicator's value range over the visible bars, its value axis and the pixel helpers
// of the painter.
#include "mqindex/MqIndexPaintGeometry.h"
#include "mqindex/mqindexaxis.h"
#include "mqindex/mqindexhelper.h"

#include "dio/UtilData.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

int g_nKLineMode = 0;
int g_bAntiAlias = 1;

namespace {

const char* const kUnitTenThousand = "\xCD\xF2";    // 万
const char* const kUnitHundredMillion = "\xD2\xDA"; // 亿

// Offsets beyond this many pixels are drawn as this many: far outside any pane, and far
// from overflowing when a pane edge is added.
constexpr double kOffsetLimit = 1.0e9;

// The span of a range whose values lie too far apart for a double to hold their difference;
// half the largest double, which leaves room for the margins a chart adds.
constexpr double kWidestSpan = std::numeric_limits<double>::max() / 2;

// Keeps a range finite: an end past the doubles comes back to the largest one, and a range
// whose span overflows is narrowed to kWidestSpan about dMid.
void KeepRangeFinite(double* pdLo, double* pdHi, double dMid)
{
    const double dLargest = std::numeric_limits<double>::max();
    const double dLo = std::max(*pdLo, -dLargest), dHi = std::min(*pdHi, dLargest);
    if (std::isfinite(dHi - dLo)) {
        *pdLo = dLo;
        *pdHi = dHi;
        return;
    }
    const double dLimit = dLargest - kWidestSpan / 2;
    dMid = std::isfinite(dMid) ? std::clamp(dMid, -dLimit, dLimit) : 0.0;
    *pdLo = dMid - kWidestSpan / 2;
    *pdHi = dMid + kWidestSpan / 2;
}

} // namespace

int Px(double d)
{
    return ValueOffset(d, 0.0, 1.0);
}

int ValueOffset(double dValue, double dMin, double dScale)
{
    const double d = (dValue - dMin) * dScale;
    if (!(d > -kOffsetLimit)) // also NaN
        return d != d ? 0 : -static_cast<int>(kOffsetLimit);
    if (d > kOffsetLimit)
        return static_cast<int>(kOffsetLimit);
    return static_cast<int>(d);
}

float RowPrice(bool bReversed, const RECT* prcPane, double y, double dMin, double dMax)
{
    const double dValue = RowValue(bReversed, prcPane, y, dMin, dMax);
    float f = static_cast<float>(dValue);
    const double dScale = ValueScale(prcPane, dMin, dMax);
    if (!std::isfinite(f) || !std::isfinite(dScale) || !(dScale > 0))
        return f;
    // y's row: where the value lies at full precision.
    const int nRow = ValueOffsetToY(bReversed, prcPane, Px((dValue - dMin) * dScale + kRowSlack));
    // A step or two at most: the float of the value lies within half a step of it. When a
    // step spans rows, some rows have no float of their own and the nearest one stays.
    for (int i = 0; i < 8; i++) {
        const int nAt = ValueRow(bReversed, prcPane, f, dMin, dScale);
        if (nAt == nRow)
            return f;
        const bool bHigher = bReversed ? nAt < nRow : nAt > nRow; // f lies below the row's values
        f = std::nextafter(f, bHigher ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());
    }
    return static_cast<float>(dValue);
}

void SetDibPixel(EDibBitmap* pDib, int x, int y, COLORREF crColor)
{
    if (!pDib)
        return;
    if (unsigned char* p = pDib->PixelBits(x, y)) {
        p[0] = GetBValue(crColor);
        p[1] = GetGValue(crColor);
        p[2] = GetRValue(crColor);
    }
}

COLORREF GetDibPixel(const EDibBitmap* pDib, int x, int y)
{
    const unsigned char* p = pDib ? pDib->PixelBits(x, y) : nullptr;
    return p ? RGB(p[2], p[1], p[0]) : 0;
}

void DrawDottedRow(EDibBitmap* pDib, int x1, int x2, int y, COLORREF crColor)
{
    if (!pDib)
        return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, pDib->m_nWidth);
    for (int x = x1 | 1; x < x2; x += 2)
        SetDibPixel(pDib, x, y, crColor);
}

namespace {

RECT Normalized(const RECT* prc)
{
    RECT rc = *prc;
    if (rc.left > rc.right)
        std::swap(rc.left, rc.right);
    if (rc.bottom < rc.top) {
        const LONG nTop = rc.top;
        rc.top = rc.bottom + 1;
        rc.bottom = nTop + 1;
    }
    return rc;
}

} // namespace

void FillRectNormalized(HDC hdc, const RECT* prc, HBRUSH hBrush)
{
    const RECT rc = Normalized(prc);
    FillRect(hdc, &rc, hBrush);
}

void FrameRectNormalized(HDC hdc, const RECT* prc, HBRUSH hBrush)
{
    const RECT rc = Normalized(prc);
    FrameRect(hdc, &rc, hBrush);
}

HFONT CreateLabelFont()
{
    const FontSpec& spec = FontScheme[5];
    char szFace[sizeof spec.m_szFace + 1] = {};
    std::memcpy(szFace, spec.m_szFace, sizeof spec.m_szFace);
    return CreateFont(spec.m_nSize, 0, 0, 0, spec.m_bBold == 1 ? 700 : 400, 0, 0, 0, 1, 0, 0, 0, 0, szFace);
}

void FormatAxisValue(char* pszText, size_t nSize, double dValue, int nDecimals)
{
    nDecimals = std::clamp(nDecimals, 0, 9);
    const int nShown = CountDisplayDecimals(dValue);
    const char* pszUnit = "";
    if (nShown < -7) {
        dValue /= 100000000.0;
        pszUnit = kUnitHundredMillion;
    } else if (nShown < -3) {
        dValue /= 10000.0;
        pszUnit = kUnitTenThousand;
    }
    std::snprintf(pszText, nSize, "%.*f%s", nDecimals, dValue, pszUnit);
}

bool CMqIndexVariable::IsBackgroundColored() const
{
    return HasOwnColor() && GetColor() == ColorScheme[CLR_BACKGROUND];
}

bool CMqIndex::IsRelativeOverlay() const
{
    E_ASSERT(GetIndexMode() == 1, "mqindex/mqindex");
    return (m_uFlags & MIF_RELATIVE) != 0;
}

double CMqIndex::PriceDivisor() const
{
    return PriceRateOf(m_pNameRow ? m_pNameRow->m_uPriceDivisor : 0);
}

bool CMqIndex::OverlapsWindow(UINT uFirstBar, UINT uVisibleCount, const PackedDateTime* ptTimes, UINT uTimeCount,
    const BarRecord* pBars, UINT uSeriesCount) const
{
    if (m_uLastCount == 0 || uSeriesCount == 0 || uTimeCount == 0 || !ptTimes || !pBars || uFirstBar >= uTimeCount)
        return false;
    const UINT uLast = std::min(m_uLastCount, uSeriesCount) - 1;
    if (DateTimeBefore(pBars[uLast].m_tTime, ptTimes[uFirstBar]))
        return false;
    const UINT uEnd = VisibleEnd(uFirstBar, uVisibleCount, uTimeCount);
    return !DateTimeAfter(pBars[0].m_tTime, ptTimes[uEnd - 1]);
}

bool CMqIndex::GetValueRange(const RECT* prcPane, UINT uFirstBar, UINT uVisibleCount,
    const PackedDateTime* ptTimes, UINT uTimeCount, const BarRecord* pBars, UINT uSeriesCount, double* pdMin,
    double* pdMax, bool bReversed, bool bChain)
{
    E_ASSERT(prcPane && uFirstBar != UINT_MAX && uVisibleCount != 0 && pdMin && pdMax, "mqindex/mqindex");
    *pdMin = *pdMax = 0.0;
    bool bChainFound = false;
    if (bChain && !IsRelative(this)) {
        CMqIndex* pNext = m_pNextIndex;
        while (pNext && IsRelative(pNext))
            pNext = pNext->m_pNextIndex;
        if (pNext)
            bChainFound = pNext->GetValueRange(prcPane, uFirstBar, uVisibleCount, ptTimes, uTimeCount, pBars,
                uSeriesCount, pdMin, pdMax, bReversed, true);
    }

    bool bFound = false;
    double dLo = 0.0, dHi = 0.0;
    auto Add = [&](double v) {
        if (!IsFinite(v))
            return;
        if (!bFound) {
            dLo = dHi = v;
            bFound = true;
            return;
        }
        if (v < dLo)
            dLo = v;
        if (v > dHi)
            dHi = v;
    };
    auto AddLow = [&](double v) {
        if (!IsFinite(v))
            return;
        if (!bFound) {
            dLo = dHi = v;
            bFound = true;
        } else if (v < dLo) {
            dLo = v;
        }
    };
    auto AddHigh = [&](double v) {
        if (!IsFinite(v))
            return;
        if (!bFound) {
            dLo = dHi = v;
            bFound = true;
        } else if (v > dHi) {
            dHi = v;
        }
    };

    if (OverlapsWindow(uFirstBar, uVisibleCount, ptTimes, uTimeCount, pBars, uSeriesCount)) {
        const UINT uEnd = VisibleEnd(uFirstBar, uVisibleCount, uTimeCount);
        const double dDivisor = PriceDivisor();
        // The series bar of each shown bar, found once for every variable and item.
        std::vector<int> aMatches;
        MatchShownBars(pBars, uSeriesCount, m_uLastCount, ptTimes, uFirstBar, uEnd, &aMatches);
        for (const CMqIndexVariable* pVar = m_pFirstVariable; pVar; pVar = pVar->m_pNext) {
            if (!pVar->IsVisible() || !pVar->m_pResults)
                continue;
            const BYTE byStyle = pVar->m_byStyle;
            if (byStyle == VS_POINTFIGURE)
                continue;
            bool bTower = false;
            UINT uTop = 0, uBottom = UINT_MAX;
            bool bFirstStick = true;
            for (UINT i = uFirstBar; i < uEnd; i++) {
                const int j = aMatches[i - uFirstBar];
                if (j < 0 || static_cast<UINT>(j) >= pVar->m_uResultCapacity)
                    continue;
                switch (byStyle) {
                case VS_KSTICK:
                case VS_BARSTICK: {
                    const BarRecord& bar = pVar->GetBarResults()[j];
                    Add(bar.m_uLow / dDivisor);
                    Add(bar.m_uHigh / dDivisor);
                    break;
                }
                case VS_TOWERSTICK: {
                    const TOWER_RECORD& rec = pVar->GetTowerResults()[j];
                    const DWORD f = rec.dwTowerFlag;
                    const UINT uUpper = (f <= 3 || f == 6) ? std::max(rec.uA, rec.uB) : std::max(rec.uC, rec.uD);
                    const UINT uLower = f <= 2 ? std::min(rec.uA, rec.uB) : std::min(rec.uC, rec.uD);
                    uTop = bTower ? std::max(uTop, uUpper) : uUpper;
                    uBottom = bTower ? std::min(uBottom, uLower) : uLower;
                    bTower = true;
                    break;
                }
                case VS_COLORSTICK:
                case VS_VOLSTICK:
                case VS_STICK: {
                    const double v = pVar->m_pdResults[j];
                    if (!IsFinite(v))
                        break;
                    Add(v);
                    if (bFirstStick)
                        Add(0.0);
                    bFirstStick = false;
                    break;
                }
                default:
                    Add(pVar->m_pdResults[j]);
                    break;
                }
            }
            if (bTower) {
                Add(uTop / dDivisor);
                Add(uBottom / dDivisor);
            }
        }
        for (const CMqIndexDraw* pDraw = m_pFirstDraw; pDraw; pDraw = pDraw->m_pNext) {
            const DWORD dwKind = pDraw->m_dwKind;
            if (dwKind == DK_DRAWBKBMP || dwKind == DK_DRAWGBK)
                continue;
            if (dwKind != DK_DRAWKLINE && !pDraw->m_pConditionBits)
                continue;
            for (UINT i = uFirstBar; i < uEnd; i++) {
                const int nj = aMatches[i - uFirstBar];
                if (nj < 0)
                    continue;
                const UINT j = static_cast<UINT>(nj);
                switch (dwKind) {
                case DK_DRAWTEXT:
                case DK_DRAWICON:
                case DK_DRAWBMP:
                case DK_DRAWNUMBER:
                case DK_POLYLINE:
                    if (pDraw->IsConditionSet(j))
                        Add(ItemValue(pDraw, 0, j));
                    break;
                case DK_PARTLINE:
                    Add(ItemValue(pDraw, 0, j));
                    break;
                case DK_FILLRGN:
                case DK_STICKLINE:
                    if (!pDraw->m_apdValues[0] || !pDraw->m_apdValues[1])
                        break;
                    if (dwKind == DK_STICKLINE && !pDraw->IsConditionSet(j))
                        break;
                    Add(ItemValue(pDraw, 0, j));
                    Add(ItemValue(pDraw, 1, j));
                    break;
                case DK_DRAWKLINE:
                    AddLow(ItemValue(pDraw, 2, j));
                    AddHigh(ItemValue(pDraw, 0, j));
                    break;
                default:
                    break;
                }
            }
        }
    }

    if (!bFound)
        return bChainFound; // the chain's range, when it found one, stays as it is

    // Values too far apart for their span to be a double are ranged about their middle.
    const double dMid = dLo / 2 + dHi / 2;
    if (IsRelative(this)) {
        const double h = static_cast<double>(prcPane->bottom - prcPane->top);
        double a = bReversed ? 0.03 : 0.02;
        double b = bReversed ? 0.02 : 0.03;
        const double dTopPixels = bReversed ? 14.0 : 7.0;
        const double dBottomPixels = bReversed ? 7.0 : 14.0;
        if (h > 0 && h * a < dTopPixels)
            a = dTopPixels / h;
        if (h > 0 && h * b < dBottomPixels)
            b = dBottomPixels / h;
        if (a + b >= 1.0)
            a = b = 0.0;
        const double d = (dHi - dLo) / (1.0 - a - b);
        dHi += a * d;
        dLo -= b * d;
    }
    for (UINT n = 0; n < m_uRefLineCount && n < MQ_MAX_REFLINES; n++) {
        const double v = m_aRefLines[n].m_dValue;
        if (!IsFinite(v))
            continue;
        if (v > dHi)
            dHi = v;
        else if (v < dLo)
            dLo = v;
    }
    KeepRangeFinite(&dLo, &dHi, dMid);

    if (!(GetIndexMode() == 1 && !IsRelative(this)) && dHi < dLo + 0.0001) {
        double u = 1.0;
        const int z = CountDisplayDecimals(dLo);
        for (int n = z; n < 0; n++)
            u *= 10.0;
        dHi = dLo + u;
        // Far from zero the unit may vanish in the sum; widen by the value's own precision.
        if (dHi < dLo + 0.0001)
            dHi = dLo + std::max(u, std::fabs(dLo) * 1.0e-9);
    }

    if (!bChainFound) {
        *pdMin = dLo;
        *pdMax = dHi;
    } else {
        if (dLo < *pdMin)
            *pdMin = dLo;
        if (dHi > *pdMax)
            *pdMax = dHi;
        KeepRangeFinite(pdMin, pdMax, *pdMin / 2 + *pdMax / 2);
    }
    return true;
}

namespace {

// Places and writes one label beside its row.
void DrawLabel(HDC hdc, const RECT* prcLabels, bool bRightAligned, int nRow, const char* pszText)
{
    const int n = static_cast<int>(std::strlen(pszText));
    SIZE size{};
    GetTextExtentPoint32(hdc, pszText, n, &size);
    int nTop = nRow - size.cy / 2;
    if (nTop + size.cy >= prcLabels->bottom)
        nTop = prcLabels->bottom - size.cy - 1;
    const int x = bRightAligned ? prcLabels->right - 4 - size.cx : prcLabels->left + 4;
    TextOut(hdc, x, nTop, pszText, n);
}

} // namespace

void CMqIndex::DrawAxisLabels(EDibBitmap* pDib, const RECT* prcPane, const RECT* prcLabels, double dMin,
    double dMax, double dBase, int nAxisMode, bool bRightAligned, bool bReversed)
{
    E_ASSERT(!IsRelative(this), "mqindex/mqindex");
    E_ASSERT(pDib && pDib->m_hDC, "mqindex/mqindex");
    E_ASSERT(prcPane && prcLabels, "mqindex/mqindex");
    if (!(dMax >= dMin + 0.00009999) || !IsFinite(dMax - dMin) || (nAxisMode != 0 && nAxisMode != 1))
        return;
    // Percentages need a positive base; without one the plain value axis is drawn.
    if (nAxisMode == 1 && !(dBase > 0.0 && IsFinite(dBase)))
        nAxisMode = 0;
    const int nArea = prcPane->bottom - prcPane->top - g_nBarShift;
    if (nArea < 1)
        return;
    const double dScale = ValueScale(prcPane, dMin, dMax);
    HDC hdc = pDib->m_hDC;
    HFONT hFont = CreateLabelFont();
    HFONT hOldFont = SelectObject(hdc, hFont);
    const COLORREF crOldText = SetTextColor(hdc, ColorScheme[CLR_TITLE_TEXT]);
    const int nOldBkMode = SetBkMode(hdc, TRANSPARENT);

    auto RowOf = [&](double v) { return ValueRow(bReversed, prcPane, v, dMin, dScale); };
    // The edge rule of grid rows: a loop toward the maximum keeps 20 px from the pane edge
    // it climbs to, a loop toward the minimum from the edge it descends to.
    auto ClimbKeeps = [&](int nRow) { return bReversed ? nRow + 20 < prcPane->bottom : nRow - 20 > prcPane->top; };
    auto DescendKeeps = [&](int nRow) { return bReversed ? nRow - 20 > prcPane->top : nRow + 20 < prcPane->bottom; };
    auto Row = [&](int nRow, COLORREF cr) { DrawDottedRow(pDib, prcPane->left + 1, prcPane->right, nRow, cr); };
    char szText[64];
    // No axis has more rows than the pane has pixels; this also ends a loop whose step is
    // lost in the values' precision.
    int nGuard = 2 * nArea + 4;

    if (nAxisMode == 0 && m_uRefLineCount > 0) {
        SetTextColor(hdc, ColorScheme[CLR_REFERENCE_LINE]);
        for (UINT n = 0; n < m_uRefLineCount && n < MQ_MAX_REFLINES; n++) {
            const CMqIndexRefLine& line = m_aRefLines[n];
            if (!IsFinite(line.m_dValue))
                continue;
            const int nRow = RowOf(line.m_dValue);
            Row(nRow, ColorScheme[CLR_REFERENCE_LINE]);
            FormatAxisValue(szText, sizeof szText, line.m_dValue, line.m_nDecimals);
            DrawLabel(hdc, prcLabels, bRightAligned, nRow, szText);
        }
    } else if (nAxisMode == 0 && (dMax <= 0.0 || dMin >= 0.0)) {
        double dStep = 1.0;
        int nDecimals = 0;
        ComputeGridStep(dMax - dMin, &dStep, &nDecimals);
        const double dBaseStep = dStep;
        while (Px(dScale * dStep) < 40 && Px(dScale * (dStep + dBaseStep)) < nArea)
            dStep += dBaseStep;
        if (dMin >= 0.0) {
            for (double v = dStep * std::trunc(dMax / dStep); v >= dMin && nGuard-- > 0; v -= dStep) {
                const int nRow = RowOf(v);
                if (!DescendKeeps(nRow))
                    continue;
                Row(nRow, ColorScheme[CLR_AXIS]);
                FormatAxisValue(szText, sizeof szText, v, nDecimals);
                DrawLabel(hdc, prcLabels, bRightAligned, nRow, szText);
            }
        } else {
            for (double v = dStep * std::trunc(dMin / dStep); v <= dMax && nGuard-- > 0; v += dStep) {
                const int nRow = RowOf(v);
                if (!ClimbKeeps(nRow))
                    continue;
                Row(nRow, ColorScheme[CLR_AXIS]);
                FormatAxisValue(szText, sizeof szText, v, nDecimals);
                DrawLabel(hdc, prcLabels, bRightAligned, nRow, szText);
            }
        }
    } else if (nAxisMode == 0) {
        const int nZero = RowOf(0.0);
        Row(nZero, ColorScheme[CLR_REFERENCE_LINE]);
        DrawLabel(hdc, prcLabels, bRightAligned, nZero, "0");
        double dStepA = 1.0, dStepB = 1.0;
        int nDecA = 0, nDecB = 0;
        ComputeGridStep(std::max(0.0001, -dMin), &dStepA, &nDecA);
        ComputeGridStep(std::max(0.0001, dMax), &dStepB, &nDecB);
        double dStep = dStepA > dStepB ? dStepA : dStepB;
        const int nDecimals = dStepA > dStepB ? nDecA : nDecB;
        if (dMax / dStep + (-dMin) / dStep >= 10 && dMax / (2 * dStep) + (-dMin) / (2 * dStep) >= 5)
            dStep *= 2;
        while (Px(dScale * dStep) < 40 && dStep < 1.0e300)
            dStep *= 2;
        for (double v = dStep; v <= dMax && nGuard-- > 0; v += dStep) {
            const int nRow = RowOf(v);
            if (!ClimbKeeps(nRow))
                continue;
            Row(nRow, ColorScheme[CLR_AXIS]);
            FormatAxisValue(szText, sizeof szText, v, nDecimals);
            DrawLabel(hdc, prcLabels, bRightAligned, nRow, szText);
        }
        for (double v = -dStep; v >= dMin && nGuard-- > 0; v -= dStep) {
            const int nRow = RowOf(v);
            if (!DescendKeeps(nRow))
                continue;
            Row(nRow, ColorScheme[CLR_AXIS]);
            FormatAxisValue(szText, sizeof szText, v, nDecimals);
            DrawLabel(hdc, prcLabels, bRightAligned, nRow, szText);
        }
    } else {
        const int nBase = RowOf(dBase);
        Row(nBase, ColorScheme[CLR_REFERENCE_LINE]);
        DrawLabel(hdc, prcLabels, bRightAligned, nBase, "0%");
        const double dUp = std::max(0.0001, (dMax - dBase) / dBase);
        const double dDown = std::max(0.0001, (dBase - dMin) / dBase);
        double dStep = 1.0, dStepDown = 1.0;
        int nDecimals = 0, nDecDown = 0;
        ComputeGridStep(dUp, &dStep, &nDecimals);
        ComputeGridStep(dDown, &dStepDown, &nDecDown);
        if (dStepDown > dStep) {
            dStep = dStepDown;
            nDecimals = nDecDown;
        }
        if (dUp / dStep + dDown / dStep >= 10 && dUp / (2 * dStep) + dDown / (2 * dStep) >= 5)
            dStep *= 2;
        while (Px(dScale * dStep * dBase) < 40 && dStep < 1.0e300)
            dStep *= 2;
        const double k = dStep * dBase;
        const int nShown = nDecimals < 3 ? 0 : nDecimals - 2;
        double dLabel = dStep * 100;
        for (double v = dBase + k; v <= dMax && nGuard-- > 0; v += k, dLabel += dStep * 100) {
            const int nRow = RowOf(v);
            if (!ClimbKeeps(nRow))
                continue;
            Row(nRow, ColorScheme[CLR_AXIS]);
            std::snprintf(szText, sizeof szText, "%.*f%%", nShown, dLabel);
            DrawLabel(hdc, prcLabels, bRightAligned, nRow, szText);
        }
        dLabel = -dStep * 100;
        for (double v = dBase - k; v >= dMin && nGuard-- > 0; v -= k, dLabel -= dStep * 100) {
            const int nRow = RowOf(v);
            if (!DescendKeeps(nRow))
                continue;
            Row(nRow, ColorScheme[CLR_AXIS]);
            std::snprintf(szText, sizeof szText, "%.*f%%", nShown, dLabel);
            DrawLabel(hdc, prcLabels, bRightAligned, nRow, szText);
        }
    }

    SetBkMode(hdc, nOldBkMode);
    SetTextColor(hdc, crOldText);
    SelectObject(hdc, hOldFont);
    DeleteObject(hFont);
}
