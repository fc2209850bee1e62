// Antialiased lines into the back buffer, antialiased text and picture conversion.
#include "mqindex/mqindexpaint.h"

#include "platform/core/PlatAssert.h"
#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace {

// One channel between the line's value and the pixel's: t = 0 gives the line's value when
// the line is the darker of the two, t = 255 when it is the lighter.
BYTE BlendChannel(BYTE byLine, BYTE byPixel, UINT uWeight, bool bMain)
{
    const bool bLineBelow = byLine < byPixel;
    // The main pixel takes w toward the lighter value when the line is darker; the
    // neighbour the reverse.
    const UINT t = (bLineBelow == bMain) ? uWeight : (uWeight ^ 255);
    const UINT lo = bLineBelow ? byLine : byPixel;
    const UINT hi = bLineBelow ? byPixel : byLine;
    return static_cast<BYTE>(lo + (hi - lo) * t / 255);
}

void BlendPixel(EDibBitmap* pDib, int x, int y, COLORREF crLine, UINT uWeight, bool bMain)
{
    E_ASSERT(uWeight < 256, "mqindex/mqindexantialias");
    unsigned char* p = pDib->PixelBits(x, y);
    if (!p)
        return;
    p[0] = BlendChannel(GetBValue(crLine), p[0], uWeight, bMain);
    p[1] = BlendChannel(GetGValue(crLine), p[1], uWeight, bMain);
    p[2] = BlendChannel(GetRValue(crLine), p[2], uWeight, bMain);
}

// Cuts a segment to the buffer grown by two pixels each way (Liang-Barsky); false when it
// misses the buffer.
bool ClipToBuffer(const EDibBitmap* pDib, int* px0, int* py0, int* px1, int* py1)
{
    const double x0 = *px0, y0 = *py0, dx = static_cast<double>(*px1) - x0, dy = static_cast<double>(*py1) - y0;
    const double xMin = -2, yMin = -2, xMax = pDib->m_nWidth + 1, yMax = pDib->m_nHeight + 1;
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - xMin, xMax - x0, y0 - yMin, yMax - y0};
    for (int k = 0; k < 4; k++) {
        if (p[k] == 0) {
            if (q[k] < 0)
                return false;
            continue;
        }
        const double r = q[k] / p[k];
        if (p[k] < 0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
    }
    if (t0 > t1)
        return false;
    *px0 = static_cast<int>(std::lround(x0 + t0 * dx));
    *py0 = static_cast<int>(std::lround(y0 + t0 * dy));
    *px1 = static_cast<int>(std::lround(x0 + t1 * dx));
    *py1 = static_cast<int>(std::lround(y0 + t1 * dy));
    return true;
}

} // namespace

void DrawSmoothLine(EDibBitmap* pDib, int x0, int y0, int x1, int y1, COLORREF crColor)
{
    if (!pDib || !pDib->m_pBits)
        return;
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    SetDibPixel(pDib, x0, y0, crColor);
    // Ends far outside any buffer are not walked pixel by pixel.
    const long long llDx = std::llabs(static_cast<long long>(x1) - x0);
    const long long llDy = static_cast<long long>(y1) - y0;
    if (llDx > 0x7FFF || llDy > 0x7FFF) {
        int ax = x0, ay = y0, bx = x1, by = y1;
        if (ClipToBuffer(pDib, &ax, &ay, &bx, &by))
            DrawSmoothLine(pDib, ax, ay, bx, by, crColor);
        return;
    }
    const int dx = static_cast<int>(llDx);
    const int dy = static_cast<int>(llDy);
    const int xdir = x1 >= x0 ? 1 : -1;
    if (dy == 0) {
        for (int n = 0; n < dx; n++) {
            x0 += xdir;
            SetDibPixel(pDib, x0, y0, crColor);
        }
        return;
    }
    if (dx == 0) {
        for (int n = 0; n < dy; n++)
            SetDibPixel(pDib, x0, ++y0, crColor);
        return;
    }
    if (dx == dy) {
        for (int n = 0; n < dy; n++) {
            x0 += xdir;
            SetDibPixel(pDib, x0, ++y0, crColor);
        }
        return;
    }
    uint16_t uAcc = 0;
    if (dy > dx) {
        const uint16_t uAdj = static_cast<uint16_t>((static_cast<uint32_t>(dx) << 16) / static_cast<uint32_t>(dy));
        for (int n = 0; n < dy - 1; n++) {
            const uint16_t uOld = uAcc;
            uAcc = static_cast<uint16_t>(uAcc + uAdj);
            if (uAcc <= uOld)
                x0 += xdir;
            y0++;
            const UINT w = uAcc >> 8;
            BlendPixel(pDib, x0, y0, crColor, w, true);
            BlendPixel(pDib, x0 + xdir, y0, crColor, w, false);
        }
    } else {
        const uint16_t uAdj = static_cast<uint16_t>((static_cast<uint32_t>(dy) << 16) / static_cast<uint32_t>(dx));
        for (int n = 0; n < dx - 1; n++) {
            const uint16_t uOld = uAcc;
            uAcc = static_cast<uint16_t>(uAcc + uAdj);
            const UINT w = uAcc >> 8;
            x0 += xdir;
            if (uAcc <= uOld)
                y0++;
            BlendPixel(pDib, x0, y0, crColor, w, true);
            BlendPixel(pDib, x0, y0 + 1, crColor, w, false);
        }
    }
    SetDibPixel(pDib, x1, y1, crColor);
}

void LoadAntialiasingLibrary()
{
}

bool IsAntialiasingReady()
{
    return true;
}

BOOL SmoothTextOut(HDC hdc, int x, int y, const char* lpString, int nCount)
{
    LoadAntialiasingLibrary();
    return TextOutSmooth(hdc, x, y, lpString, nCount);
}

bool SmoothConvertBitmap(const char* szSource, const char* szTarget)
{
    LoadAntialiasingLibrary();
    return ConvertImageFile(szSource, szTarget) != FALSE;
}
