// Lines, shapes and pixels of the drawing context.
#include "platform/gdi/GdiDc.h"

#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Pixel patterns of the styled pens by style: the lengths of the dashes and gaps, dash first.
struct DASHES {
    int n;
    int a[4];
};
const DASHES kCosmeticDashes[] = {{0, {}}, {2, {18, 6}}, {2, {3, 3}}, {4, {9, 6, 3, 6}}};
const DASHES kGeometricDashes[] = {{0, {}}, {2, {3, 1}}, {2, {1, 1}}, {4, {3, 1, 1, 1}}};

// Paints the pixels of one-pixel pen lines: dashes in the pen's colour, gaps in the
// background colour in OPAQUE mode, both by the mix mode. Pixels are counted along the
// lines so that a pattern runs on from one line to the next.
class CPenWriter {
public:
    explicit CPenWriter(HDC hdc)
        : m_hdc(hdc)
        , m_image(hdc->m_pSurface->Image())
        , m_rcLimit(DrawableRect(hdc))
        , m_crPen(hdc->m_hPen->m_crColor)
        , m_crGap(hdc->m_crBk)
        , m_bGaps(hdc->m_iBkMode == OPAQUE)
        , m_iRop2(hdc->m_iRop2)
        , m_dashes((hdc->m_hPen->m_bGeometric ? kGeometricDashes : kCosmeticDashes)[hdc->m_hPen->m_iStyle])
    {
        for (int i = 0; i < m_dashes.n; i++)
            m_iPeriod += m_dashes.a[i];
        // 32-bit images and 24-bit ones (DIB sections) are written pixel by pixel in place;
        // other formats and clip regions go run by run through PaintBox.
        const QImage::Format eFormat = m_image.format();
        if ((eFormat == QImage::Format_RGB32 || eFormat == QImage::Format_BGR888) && !m_rcLimit.isEmpty() &&
            hdc->m_rgnClip.isEmpty()) {
            m_nPixelBytes = eFormat == QImage::Format_RGB32 ? 4 : 3;
            m_pBits = m_image.bits();
            m_nBytesPerLine = m_image.bytesPerLine();
            int iPhase = 0;
            for (int i = 0; i < m_dashes.n; i++)
                for (int k = 0; k < m_dashes.a[i]; k++)
                    m_aGapAt[iPhase++] = i % 2 != 0;
        }
    }

    const QRect& Limit() const { return m_rcLimit; }
    bool Direct() const { return m_pBits != nullptr; }

    // The pixels iIndex .. iIndex + n - 1 of the current line: from a along the major
    // axis in steps of iStep, at minor.
    void Run(int64_t iIndex, int a, int iStep, int n, int minor, bool bXMajor)
    {
        if (m_iPeriod == 0) {
            Paint(a, iStep, n, minor, bXMajor, m_crPen);
            return;
        }
        int iPhase = static_cast<int>((m_iDrawn + iIndex) % m_iPeriod);
        int iDash = 0;
        while (iPhase >= m_dashes.a[iDash])
            iPhase -= m_dashes.a[iDash++];
        while (n > 0) {
            const int k = std::min(n, m_dashes.a[iDash] - iPhase);
            if (iDash % 2 == 0)
                Paint(a, iStep, k, minor, bXMajor, m_crPen);
            else if (m_bGaps)
                Paint(a, iStep, k, minor, bXMajor, m_crGap);
            a += k * iStep;
            n -= k;
            iPhase = 0;
            iDash = (iDash + 1) % m_dashes.n;
        }
    }

    // Direct writing: the steps iFirst .. iLast of the current line, step i at major
    // coordinate iMajor1 + i * iStep and minor coordinate iMinor1 + floor((2 i dMinor + n) / 2n).
    void Steps(int64_t iFirst, int64_t iLast, int64_t iMajor1, int iStep, int64_t iMinor1, int64_t dMinor, int64_t n,
               bool bXMajor)
    {
        const STEPS steps {iFirst, iLast, iMajor1, iStep, iMinor1, dMinor, n, bXMajor};
        if (m_nPixelBytes == 4)
            StepsIn<4>(steps);
        else
            StepsIn<3>(steps);
    }

    // A line of n pixels is done; the next one continues the pattern.
    void EndLine(int64_t n) { m_iDrawn += n; }

private:
    struct STEPS {
        int64_t iFirst, iLast, iMajor1;
        int iStep;
        int64_t iMinor1, dMinor, n;
        bool bXMajor;
    };

    // Colour rgb (0xRRGGBB) mixed into the pixel at p, as PaintBox mixes it.
    template <int kBytes, int kRop2>
    static void Mix(uchar* p, uint32_t rgb)
    {
        if constexpr (kBytes == 4) {
            uint32_t* q = reinterpret_cast<uint32_t*>(p);
            if constexpr (kRop2 == R2_XORPEN)
                *q ^= rgb;
            else if constexpr (kRop2 == R2_NOTXORPEN)
                *q = 0xFF000000u | (~(*q ^ rgb) & 0xFFFFFF);
            else
                *q = 0xFF000000u | rgb;
        } else {
            // Blue, green, red.
            const uchar aColor[3] = {uchar(rgb), uchar(rgb >> 8), uchar(rgb >> 16)};
            for (int k = 0; k < 3; k++) {
                if constexpr (kRop2 == R2_XORPEN)
                    p[k] = uchar(p[k] ^ aColor[k]);
                else if constexpr (kRop2 == R2_NOTXORPEN)
                    p[k] = uchar(~(p[k] ^ aColor[k]));
                else
                    p[k] = aColor[k];
            }
        }
    }

    template <int kBytes>
    void StepsIn(const STEPS& steps)
    {
        switch (m_iRop2) {
        case R2_XORPEN:
            Walk<kBytes, R2_XORPEN>(steps);
            break;
        case R2_NOTXORPEN:
            Walk<kBytes, R2_NOTXORPEN>(steps);
            break;
        default:
            Walk<kBytes, R2_COPYPEN>(steps);
            break;
        }
    }

    static uint32_t Rgb(COLORREF cr)
    {
        return (uint32_t(GetRValue(cr)) << 16) | (uint32_t(GetGValue(cr)) << 8) | GetBValue(cr);
    }

    template <int kBytes, int kRop2>
    void Walk(const STEPS& s)
    {
        if (s.iFirst > s.iLast)
            return;
        // The minor coordinate kept as a quotient and a remainder in [0, 2n), stepped by 2 dMinor.
        const int64_t iTwoN = 2 * s.n;
        const int64_t iTwoD = 2 * s.dMinor;
        const __int128 iNum = 2 * __int128(s.iFirst) * s.dMinor + s.n;
        __int128 iQuot = iNum / iTwoN;
        if (iNum % iTwoN < 0)
            --iQuot;
        int64_t iRem = static_cast<int64_t>(iNum - iQuot * iTwoN);
        int64_t iMinor = s.iMinor1 + static_cast<int64_t>(iQuot);
        const int64_t iMinorLow = s.bXMajor ? m_rcLimit.top() : m_rcLimit.left();
        const int64_t iMinorHigh = s.bXMajor ? m_rcLimit.bottom() : m_rcLimit.right();
        // Byte offsets: of the current step's major coordinate, and per step along each axis.
        const qsizetype nMajorStep = s.bXMajor ? kBytes * s.iStep : m_nBytesPerLine * s.iStep;
        const qsizetype nMinorStep = s.bXMajor ? m_nBytesPerLine : kBytes;
        qsizetype nMajor = (s.iMajor1 + s.iFirst * s.iStep) * (s.bXMajor ? kBytes : m_nBytesPerLine);
        uchar* const pBits = m_pBits;
        const uint32_t rgbPen = Rgb(m_crPen);
        const uint32_t rgbGap = Rgb(m_crGap);
        const int iPeriod = m_iPeriod;
        const bool bGaps = m_bGaps;
        const bool* const aGapAt = m_aGapAt;
        int iPhase = iPeriod != 0 ? static_cast<int>((m_iDrawn + s.iFirst) % iPeriod) : 0;
        // Down a column every pixel is on another cache line: ask for the ones a few rows
        // ahead while this one is written.
        const qsizetype nAhead = s.bXMajor ? 0 : 32 * nMajorStep;
        const qsizetype nImageBytes = m_nBytesPerLine * m_image.height();
        for (int64_t i = s.iFirst; i <= s.iLast; i++) {
            if (iMinor >= iMinorLow && iMinor <= iMinorHigh) {
                const qsizetype nAt = nMajor + nMinorStep * iMinor;
                if (nAhead != 0 && nAt + nAhead >= 0 && nAt + nAhead < nImageBytes)
                    __builtin_prefetch(pBits + nAt + nAhead, 1);
                if (iPeriod == 0 || !aGapAt[iPhase])
                    Mix<kBytes, kRop2>(pBits + nAt, rgbPen);
                else if (bGaps)
                    Mix<kBytes, kRop2>(pBits + nAt, rgbGap);
            }
            nMajor += nMajorStep;
            if (iPeriod != 0 && ++iPhase == iPeriod)
                iPhase = 0;
            iRem += iTwoD;
            if (iRem >= iTwoN) {
                iRem -= iTwoN;
                iMinor++;
            } else if (iRem < 0) {
                iRem += iTwoN;
                iMinor--;
            }
        }
    }

    void Paint(int a, int iStep, int n, int minor, bool bXMajor, COLORREF cr)
    {
        const int lo = iStep > 0 ? a : a - (n - 1);
        if (bXMajor)
            PaintBox(m_hdc, m_rcLimit, lo, minor, n, 1, cr, m_iRop2);
        else
            PaintBox(m_hdc, m_rcLimit, minor, lo, 1, n, cr, m_iRop2);
    }

    HDC m_hdc;
    QImage& m_image;
    QRect m_rcLimit;
    COLORREF m_crPen;
    COLORREF m_crGap;
    bool m_bGaps;
    int m_iRop2;
    DASHES m_dashes;
    int m_iPeriod = 0;
    int64_t m_iDrawn = 0;
    uchar* m_pBits = nullptr; // with direct writing
    qsizetype m_nBytesPerLine = 0;
    int m_nPixelBytes = 0;
    bool m_aGapAt[24] = {}; // by phase of the pattern
};

__int128 FloorDiv(__int128 a, __int128 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// One-pixel line from (x1,y1) to (x2,y2), start included and end excluded. Each step along
// the major axis takes the ideal point rounded half up, so a line and its reverse cover the
// same pixels apart from the end left out. Steps outside the drawable part are skipped;
// pixels of one row or column go to the writer as one run.
void StepLine(CPenWriter& writer, int x1, int y1, int x2, int y2)
{
    const int64_t dx = int64_t(x2) - x1;
    const int64_t dy = int64_t(y2) - y1;
    const bool bXMajor = std::llabs(dx) >= std::llabs(dy);
    const int64_t n = bXMajor ? std::llabs(dx) : std::llabs(dy);
    if (n == 0)
        return;
    const int64_t iMajor1 = bXMajor ? x1 : y1;
    const int iStep = (bXMajor ? dx : dy) > 0 ? 1 : -1;
    const int64_t iMinor1 = bXMajor ? y1 : x1;
    const int64_t dMinor = bXMajor ? dy : dx;
    const QRect& rc = writer.Limit();
    const int64_t iLow = bXMajor ? rc.left() : rc.top();
    const int64_t iHigh = bXMajor ? rc.right() : rc.bottom();
    // The steps whose major coordinate lies inside.
    const int64_t iFirst = std::max<int64_t>(0, iStep > 0 ? iLow - iMajor1 : iMajor1 - iHigh);
    const int64_t iLast = std::min<int64_t>(n - 1, iStep > 0 ? iHigh - iMajor1 : iMajor1 - iLow);
    if (writer.Direct()) {
        writer.Steps(iFirst, iLast, iMajor1, iStep, iMinor1, dMinor, n, bXMajor);
        writer.EndLine(n);
        return;
    }
    auto MinorAt = [&](int64_t i) {
        return static_cast<int64_t>(FloorDiv(2 * (__int128(iMinor1) * n + __int128(i) * dMinor) + n, 2 * __int128(n)));
    };
    const int64_t iMinorLow = bXMajor ? rc.top() : rc.left();
    const int64_t iMinorHigh = bXMajor ? rc.bottom() : rc.right();
    int64_t iRunStart = iFirst;
    int64_t iRunMinor = MinorAt(iFirst);
    for (int64_t i = iFirst + 1; i <= iLast + 1; i++) {
        const int64_t iMinor = i <= iLast ? MinorAt(i) : iRunMinor + 1;
        if (iMinor == iRunMinor)
            continue;
        if (iRunMinor >= iMinorLow && iRunMinor <= iMinorHigh)
            writer.Run(iRunStart, static_cast<int>(iMajor1 + iRunStart * iStep), iStep, static_cast<int>(i - iRunStart),
                       static_cast<int>(iRunMinor), bXMajor);
        iRunStart = i;
        iRunMinor = iMinor;
    }
    writer.EndLine(n);
}

QPainter::CompositionMode ModeOfRop2(int iRop2)
{
    switch (iRop2) {
    case R2_XORPEN:
        return QPainter::RasterOp_SourceXorDestination;
    case R2_NOTXORPEN:
        return QPainter::RasterOp_NotSourceXorDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

bool IsWide(HPEN hPen)
{
    return hPen->m_iWidth > 1;
}

// How far a pen's pixels may reach beyond the points it joins.
int PenMargin(HPEN hPen)
{
    return IsWide(hPen) ? hPen->m_iWidth / 2 + 1 : 0;
}

// A rectangle (l,t,r,b) as the pixels it covers.
QRect BoxOf(const RECT& rc)
{
    return QRect(QPoint(rc.left, rc.top), QPoint(rc.right - 1, rc.bottom - 1));
}

// The painter for pens wider than one pixel and for polygon fills, mixing by the mix mode.
QPainter* ShapePainter(HDC hdc)
{
    QPainter* p = PainterFor(hdc);
    p->setCompositionMode(ModeOfRop2(hdc->m_iRop2));
    p->setPen(Qt::NoPen);
    p->setBrush(Qt::NoBrush);
    return p;
}

// A wide pen: round ends and joins unless flat, geometric styles in multiples of the width.
QPen WidePen(HPEN hPen)
{
    QPen pen(ColorFromRef(hPen->m_crColor), hPen->m_iWidth, Qt::SolidLine,
             hPen->m_bFlatCap ? Qt::FlatCap : Qt::RoundCap, Qt::RoundJoin);
    if (hPen->m_bGeometric && hPen->m_iStyle != PS_SOLID) {
        const DASHES& dashes = kGeometricDashes[hPen->m_iStyle];
        pen.setDashPattern(QList<qreal>(dashes.a, dashes.a + dashes.n));
    }
    return pen;
}

// The corners of a closed outline through the points, back to the first.
void StepClosed(CPenWriter& writer, const POINT* ppt, int nCount)
{
    for (int i = 0; i < nCount; i++) {
        const POINT& a = ppt[i];
        const POINT& b = ppt[(i + 1) % nCount];
        StepLine(writer, a.x, a.y, b.x, b.y);
    }
}

QPolygon PolygonOf(const POINT* ppt, int nCount)
{
    QPolygon polygon(nCount);
    for (int i = 0; i < nCount; i++)
        polygon.setPoint(i, ppt[i].x, ppt[i].y);
    return polygon;
}

// Orders the corners of a shape's box; false when the box is empty.
bool Normalize(int* pLeft, int* pTop, int* pRight, int* pBottom)
{
    if (*pRight < *pLeft)
        std::swap(*pLeft, *pRight);
    if (*pBottom < *pTop)
        std::swap(*pTop, *pBottom);
    return *pRight != *pLeft && *pBottom != *pTop;
}

} // namespace

int FillRect(HDC hdc, const RECT* prc, HBRUSH hBrush)
{
    if (!SurfaceOf(hdc) || !prc || !IsLiveObject(hBrush))
        return 0;
    if (!hBrush->m_bNull) {
        PaintBox(hdc, DrawableRect(hdc), prc->left, prc->top, prc->right - prc->left,
                 prc->bottom - prc->top, hBrush->m_crColor, R2_COPYPEN);
        MarkDrawn(hdc, BoxOf(*prc));
    }
    return 1;
}

int FrameRect(HDC hdc, const RECT* prc, HBRUSH hBrush)
{
    if (!SurfaceOf(hdc) || !prc || !IsLiveObject(hBrush))
        return 0;
    const int l = prc->left, t = prc->top, r = prc->right, b = prc->bottom;
    if (r <= l || b <= t || hBrush->m_bNull)
        return 1;
    const QRect rc = DrawableRect(hdc);
    const COLORREF cr = hBrush->m_crColor;
    PaintBox(hdc, rc, l, t, r - l, 1, cr, R2_COPYPEN);
    PaintBox(hdc, rc, l, b - 1, r - l, 1, cr, R2_COPYPEN);
    PaintBox(hdc, rc, l, t, 1, b - t, cr, R2_COPYPEN);
    PaintBox(hdc, rc, r - 1, t, 1, b - t, cr, R2_COPYPEN);
    MarkDrawn(hdc, BoxOf(*prc));
    return 1;
}

BOOL DrawFocusRect(HDC hdc, const RECT* prc)
{
    if (!SurfaceOf(hdc) || !prc)
        return FALSE;
    const int l = prc->left, t = prc->top, r = prc->right, b = prc->bottom;
    if (r <= l || b <= t)
        return TRUE;
    const QRect rc = DrawableRect(hdc);
    auto Invert = [&](int x, int y) {
        if ((x + y) % 2 == 0)
            PaintBox(hdc, rc, x, y, 1, 1, 0xFFFFFF, R2_XORPEN);
    };
    for (int x = l; x < r; x++) {
        Invert(x, t);
        if (b - 1 > t)
            Invert(x, b - 1);
    }
    for (int y = t + 1; y < b - 1; y++) {
        Invert(l, y);
        if (r - 1 > l)
            Invert(r - 1, y);
    }
    MarkDrawn(hdc, BoxOf(*prc));
    return TRUE;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* pptOld)
{
    if (!IsLiveDC(hdc))
        return FALSE;
    if (pptOld)
        *pptOld = hdc->m_ptCurrent;
    hdc->m_ptCurrent = POINT{x, y};
    return TRUE;
}

namespace {

// Polyline on a live context with a surface.
void DrawPolyline(HDC hdc, const POINT* ppt, int nCount)
{
    const HPEN hPen = hdc->m_hPen;
    MarkDrawn(hdc, BoxOfPoints(ppt, nCount, PenMargin(hPen)));
    if (IsWide(hPen)) {
        QPainter* p = ShapePainter(hdc);
        p->setPen(WidePen(hPen));
        p->drawPolyline(PolygonOf(ppt, nCount));
        return;
    }
    CPenWriter writer(hdc);
    for (int i = 0; i + 1 < nCount; i++)
        StepLine(writer, ppt[i].x, ppt[i].y, ppt[i + 1].x, ppt[i + 1].y);
}

} // namespace

BOOL LineTo(HDC hdc, int x, int y)
{
    if (!IsLiveDC(hdc))
        return FALSE;
    const POINT ptFrom = hdc->m_ptCurrent;
    hdc->m_ptCurrent = POINT{x, y};
    const POINT apt[2] = {ptFrom, POINT{x, y}};
    if (hdc->m_pSurface)
        DrawPolyline(hdc, apt, 2);
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* ppt, int nCount)
{
    if (!SurfaceOf(hdc) || !ppt || nCount < 2)
        return FALSE;
    DrawPolyline(hdc, ppt, nCount);
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* ppt, int nCount)
{
    if (!SurfaceOf(hdc) || !ppt || nCount < 2)
        return FALSE;
    const HPEN hPen = hdc->m_hPen;
    const HBRUSH hBrush = hdc->m_hBrush;
    const QPolygon polygon = PolygonOf(ppt, nCount);
    MarkDrawn(hdc, BoxOfPoints(ppt, nCount, PenMargin(hPen)));
    if (!hBrush->m_bNull) {
        // Qt fills the pixels whose centres (x + 0.5, y + 0.5) lie inside; the outline
        // steps through (x, y).
        QPainter* p = ShapePainter(hdc);
        p->setBrush(ColorFromRef(hBrush->m_crColor));
        p->drawPolygon(QPolygonF(polygon).translated(0.5, 0.5), Qt::OddEvenFill);
    }
    if (IsWide(hPen)) {
        QPainter* p = ShapePainter(hdc);
        p->setPen(WidePen(hPen));
        p->drawPolygon(polygon);
        return TRUE;
    }
    CPenWriter writer(hdc);
    StepClosed(writer, ppt, nCount);
    return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom)
{
    if (!SurfaceOf(hdc))
        return FALSE;
    if (!Normalize(&left, &top, &right, &bottom))
        return TRUE; // nothing to draw
    const HPEN hPen = hdc->m_hPen;
    const HBRUSH hBrush = hdc->m_hBrush;
    MarkDrawn(hdc, QRect(left, top, right - left, bottom - top).adjusted(-PenMargin(hPen), -PenMargin(hPen),
                                                                         PenMargin(hPen), PenMargin(hPen)));
    if (!hBrush->m_bNull)
        PaintBox(hdc, DrawableRect(hdc), left + 1, top + 1, right - left - 2, bottom - top - 2, hBrush->m_crColor,
                 hdc->m_iRop2);
    if (IsWide(hPen)) {
        QPainter* p = ShapePainter(hdc);
        QPen pen = WidePen(hPen);
        pen.setCapStyle(Qt::SquareCap);
        pen.setJoinStyle(Qt::MiterJoin);
        p->setPen(pen);
        p->drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
    } else if (right - left == 1 || bottom - top == 1) {
        PaintBox(hdc, DrawableRect(hdc), left, top, right - left, bottom - top, hPen->m_crColor, hdc->m_iRop2);
    } else {
        const POINT apt[4] = {{left, top}, {right - 1, top}, {right - 1, bottom - 1}, {left, bottom - 1}};
        CPenWriter writer(hdc);
        StepClosed(writer, apt, 4);
    }
    return TRUE;
}

BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int nWidth, int nHeight)
{
    if (!SurfaceOf(hdc))
        return FALSE;
    if (!Normalize(&left, &top, &right, &bottom))
        return TRUE; // nothing to draw
    const HPEN hPen = hdc->m_hPen;
    const HBRUSH hBrush = hdc->m_hBrush;
    MarkDrawn(hdc, QRect(left, top, right - left, bottom - top).adjusted(-PenMargin(hPen), -PenMargin(hPen),
                                                                         PenMargin(hPen), PenMargin(hPen)));
    if (IsWide(hPen)) {
        QPainter* p = ShapePainter(hdc);
        p->setPen(WidePen(hPen));
        if (!hBrush->m_bNull)
            p->setBrush(ColorFromRef(hBrush->m_crColor));
        p->drawRoundedRect(QRect(left, top, right - left - 1, bottom - top - 1), std::abs(nWidth) / 2.0,
                           std::abs(nHeight) / 2.0);
        return TRUE;
    }
    // The corner ellipse runs through pixel centres, like the outline, with semi-axes a and
    // b from the centre of the corner's inner pixel. Its pixels are those nearest to it,
    // sampled row by row and column by column (so the curve is the same both ways and has
    // no gaps); each row of the shape starts at the curve. Row i covers columns
    // aLeft[i] .. aRight[i].
    const int w = right - left, h = bottom - top;
    const double a = (std::min(std::abs(nWidth), w) - 1) / 2.0;
    const double b = (std::min(std::abs(nHeight), h) - 1) / 2.0;
    std::vector<int> aInset(h, 0);
    if (a > 0 && b > 0) {
        auto Round = [](double v) { return static_cast<int>(std::floor(v + 0.5)); };
        const int nBand = static_cast<int>(b) + 1;
        std::vector<int> aCurve(nBand);
        for (int j = 0; j < nBand; j++)
            aCurve[j] = Round(a - a * std::sqrt(std::max(0.0, 1 - ((b - j) / b) * ((b - j) / b))));
        for (int i = 0; i <= static_cast<int>(a); i++) {
            const int j = Round(b - b * std::sqrt(std::max(0.0, 1 - ((a - i) / a) * ((a - i) / a))));
            if (j < nBand)
                aCurve[j] = std::min(aCurve[j], i);
        }
        for (int j = 0; j < nBand; j++)
            aInset[j] = aInset[h - 1 - j] = aCurve[j];
    }
    std::vector<int> aLeft(h), aRight(h);
    for (int i = 0; i < h; i++) {
        aLeft[i] = left + aInset[i];
        aRight[i] = right - 1 - aInset[i];
    }
    // The outline is every pixel of the shape with a side neighbour outside it.
    const QRect rc = DrawableRect(hdc);
    for (int i = 0; i < h; i++) {
        const int y = top + i;
        const int iInLeft = i == 0 || i == h - 1 ? aRight[i] + 1 : std::max({aLeft[i] + 1, aLeft[i - 1], aLeft[i + 1]});
        const int iInRight = i == 0 || i == h - 1 ? aRight[i] : std::min({aRight[i] - 1, aRight[i - 1], aRight[i + 1]});
        if (iInLeft > iInRight) {
            PaintBox(hdc, rc, aLeft[i], y, aRight[i] - aLeft[i] + 1, 1, hPen->m_crColor, hdc->m_iRop2);
            continue;
        }
        PaintBox(hdc, rc, aLeft[i], y, iInLeft - aLeft[i], 1, hPen->m_crColor, hdc->m_iRop2);
        if (!hBrush->m_bNull)
            PaintBox(hdc, rc, iInLeft, y, iInRight - iInLeft + 1, 1, hBrush->m_crColor, hdc->m_iRop2);
        PaintBox(hdc, rc, iInRight + 1, y, aRight[i] - iInRight, 1, hPen->m_crColor, hdc->m_iRop2);
    }
    return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF crColor)
{
    if (!SurfaceOf(hdc) || !IsDrawable(hdc, x, y))
        return CLR_INVALID;
    WritePixel(hdc->m_pSurface->Image(), x, y, crColor);
    MarkDrawn(hdc, QRect(x, y, 1, 1));
    return crColor & 0xFFFFFF;
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF crColor)
{
    return SetPixel(hdc, x, y, crColor) != CLR_INVALID;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    if (!SurfaceOf(hdc) || !IsDrawable(hdc, x, y))
        return CLR_INVALID;
    return ReadPixel(hdc->m_pSurface->Image(), x, y);
}
