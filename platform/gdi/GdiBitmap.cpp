// Bitmaps and block copies of the drawing context.
#include "platform/gdi/GdiDc.h"
#include "platform/core/PlatFile.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Pictures of deleted compatible bitmaps, kept for the next bitmap of the same size: views
// make a window-sized scratch bitmap for every presentation, and fresh memory of that size
// costs more in page faults than the copy into it.
std::mutex g_mxSpare;
// Oldest first: RecycleBitmap appends at the back and drops the front one when the list is full.
// Every access holds g_mxSpare.
std::vector<QImage> g_aSpare;
const size_t kSpareImages = 2;
// The limit for one picture, not for the list together. 64 << 20 is 67,108,864 bytes, so a 4096 x
// 4096 picture at four bytes per pixel just fits.
const qsizetype kSpareBytes = 64 << 20;

// Hands the picture over by moving it out and erasing its entry, so the caller gets the only
// handle to those pixels. They still show the old drawing, so the caller has to fill them. A null
// image means that no spare has exactly this size.
QImage TakeSpareImage(int nWidth, int nHeight)
{
    std::lock_guard<std::mutex> lock(g_mxSpare);
    for (auto it = g_aSpare.begin(); it != g_aSpare.end(); ++it)
        if (it->width() == nWidth && it->height() == nHeight) {
            QImage image = std::move(*it);
            g_aSpare.erase(it);
            return image;
        }
    return QImage();
}

// n pixels of blue, green, red bytes to Format_RGB32 words; four at a time from three words.
void Widen24To32(uint32_t* pd, const uchar* ps, int n)
{
    static_assert(std::endian::native == std::endian::little, "the words are read little-endian");
    int i = 0;
    // Twelve bytes hold four pixels: B0 G0 R0 B1, G1 R1 B2 G2, R2 B3 G3 R3. Pixel 1, for example,
    // takes its blue from the top byte of w[0] and its green and red from the low half of w[1],
    // moved up by 8 bits.
    for (; i + 4 <= n; i += 4, ps += 12) {
        uint32_t w[3];
        // Copied rather than read through a cast pointer, because a row read from pixel x on
        // starts at byte 3 * x, which need not be a multiple of four.
        std::memcpy(w, ps, sizeof w);
        pd[i] = 0xFF000000u | (w[0] & 0xFFFFFFu);
        pd[i + 1] = 0xFF000000u | (w[0] >> 24) | ((w[1] & 0xFFFFu) << 8);
        pd[i + 2] = 0xFF000000u | (w[1] >> 16) | ((w[2] & 0xFFu) << 16);
        pd[i + 3] = 0xFF000000u | (w[2] >> 8);
    }
    // The last n % 4 pixels go byte by byte, so nothing is read past the n pixels: n = 7 is one
    // block of four and three single ones.
    for (; i < n; i++, ps += 3)
        pd[i] = 0xFF000000u | (uint32_t(ps[2]) << 16) | (uint32_t(ps[1]) << 8) | ps[0];
}

// A block copy between pictures of the same size, pixel for pixel, when both are 32-bit or
// 24-bit: rows converted straight, without the painter's general path. rcDest lies inside the
// destination and rcSrc (of the same size) inside the source; they are different pictures.
bool CopyPixels(QImage& dest, const QRect& rcDest, const QImage& source, const QRect& rcSrc)
{
    const QImage::Format eDest = dest.format(), eSrc = source.format();
    const bool bDest32 = eDest == QImage::Format_RGB32, bSrc32 = eSrc == QImage::Format_RGB32;
    if ((!bDest32 && eDest != QImage::Format_BGR888) || (!bSrc32 && eSrc != QImage::Format_BGR888))
        return false;
    const int n = rcDest.width();
    // bits() would detach an image whose pixels are shared, which is why a surface's image must
    // have no other handle by now. constBits() never detaches, so the source is read in place.
    uchar* pDestBits = dest.bits();
    const uchar* pSrcBits = source.constBits();
    const qsizetype nDestLine = dest.bytesPerLine(), nSrcLine = source.bytesPerLine();
    for (int row = 0; row < rcDest.height(); row++) {
        uchar* d = pDestBits + (rcDest.top() + row) * nDestLine;
        const uchar* s = pSrcBits + (rcSrc.top() + row) * nSrcLine;
        if (bDest32 && bSrc32) {
            uint32_t* pd = reinterpret_cast<uint32_t*>(d) + rcDest.left();
            const uint32_t* ps = reinterpret_cast<const uint32_t*>(s) + rcSrc.left();
            for (int i = 0; i < n; i++)
                pd[i] = ps[i] | 0xFF000000u;
        } else if (bDest32) {
            Widen24To32(reinterpret_cast<uint32_t*>(d) + rcDest.left(), s + 3 * rcSrc.left(), n);
        } else if (bSrc32) {
            uchar* pd = d + 3 * rcDest.left();
            const uint32_t* ps = reinterpret_cast<const uint32_t*>(s) + rcSrc.left();
            for (int i = 0; i < n; i++) {
                // The low byte of the word is blue: 0xFF112233 is stored as the bytes 33, 22, 11
                // (hexadecimal).
                pd[3 * i] = static_cast<uchar>(ps[i]);
                pd[3 * i + 1] = static_cast<uchar>(ps[i] >> 8);
                pd[3 * i + 2] = static_cast<uchar>(ps[i] >> 16);
            }
        } else {
            std::memcpy(d + 3 * rcDest.left(), s + 3 * rcSrc.left(), size_t(n) * 3);
        }
    }
    return true;
}

HBITMAP NewBitmap(std::unique_ptr<CSurface> pSurface)
{
    HBITMAP hBitmap = new HBITMAP__;
    hBitmap->m_pSurface = std::move(pSurface);
    return static_cast<HBITMAP>(RegisterObject(hBitmap));
}

// The source rectangle cut to the source picture, the destination cut in proportion
// (exactly for equal sizes). False when nothing is left.
bool CutToSource(const QRect& rcImage, QRect* prcSrc, QRect* prcDest)
{
    // Example: source (-10, 0) sized 20 x 20, destination (100, 0) sized 40 x 40, picture 100 x
    // 100. The cut source is (0, 0) sized 10 x 20. Its left edge lies 10 columns in, which scales
    // to 20, and its right edge 20 columns in, which scales to 40, so the destination becomes
    // (120, 0) sized 20 x 40.
    const QRect rcCut = prcSrc->intersected(rcImage);
    if (rcCut.isEmpty())
        return false;
    // The product is taken in 64 bits because two large int sizes would overflow. The division
    // needs source sizes of at least 1, which the callers check first.
    auto Scale = [](int v, int iDest, int iSrc) { return static_cast<int>(int64_t(v) * iDest / iSrc); };
    const int left = Scale(rcCut.left() - prcSrc->left(), prcDest->width(), prcSrc->width());
    const int top = Scale(rcCut.top() - prcSrc->top(), prcDest->height(), prcSrc->height());
    // QRect::right() and bottom() name the last column and row inside, so 1 is added to scale the
    // edge behind them.
    const int right = Scale(rcCut.right() + 1 - prcSrc->left(), prcDest->width(), prcSrc->width());
    const int bottom = Scale(rcCut.bottom() + 1 - prcSrc->top(), prcDest->height(), prcSrc->height());
    *prcDest = QRect(prcDest->left() + left, prcDest->top() + top, right - left, bottom - top);
    *prcSrc = rcCut;
    // Shrinking can round the rest away: 5 remaining columns of a source 100 wide, drawn 10 wide,
    // give 5 * 10 / 100 = 0 columns.
    return !prcDest->isEmpty();
}

// For each destination pixel inside the destination context's drawable part, the nearest
// source pixel: fn(destination image, x, y, source colour).
template <class FN>
void MapPixels(HDC hdcDest, const QRect& rcDest, const QImage& source, const QRect& rcSrc, FN fn)
{
    QImage& image = hdcDest->m_pSurface->Image();
    const QRect rcShown = rcDest.intersected(DrawableRect(hdcDest));
    MarkDrawn(hdcDest, rcShown);
    ForEachClipPart(hdcDest, rcShown, [&](const QRect& rc) {
        for (int y = rc.top(); y <= rc.bottom(); y++) {
            // Measured from the top of rcDest, not of the clipped part, so that clipping doesn't
            // change which source row a pixel shows. Two source rows over five destination rows
            // give 0, 0, 0, 1, 1; the quotient stays below the source height.
            const int sy = rcSrc.top() + static_cast<int>(int64_t(y - rcDest.top()) * rcSrc.height() / rcDest.height());
            for (int x = rc.left(); x <= rc.right(); x++) {
                const int sx = rcSrc.left() + static_cast<int>(int64_t(x - rcDest.left()) * rcSrc.width() / rcDest.width());
                fn(image, x, y, ReadPixel(source, sx, sy));
            }
        }
    });
}

// The source picture of a copy: the part rcSrc, copied first when source and destination
// are the same picture (rcSrc then starts at 0, 0).
QImage SourceOf(HDC hdcDest, HDC hdcSrc, QRect* prcSrc)
{
    const QImage& source = hdcSrc->m_pSurface->Image();
    if (hdcSrc->m_pSurface != hdcDest->m_pSurface) {
        // A copy of an image with an active painter is a deep one: the source's painter ends
        // (it begins again with the next drawing there) so that the blit shares its pixels.
        hdcSrc->m_pSurface->EndPainting();
        // This handle shares the source surface's pixels. The callers keep it in a local that ends
        // with the call, before anything draws on the source again.
        return source;
    }
    // Within one picture the destination may overlap the source, and pixels already written would
    // be read again as source without this copy.
    QImage part = source.copy(*prcSrc);
    prcSrc->moveTo(0, 0);
    return part;
}

} // namespace

HBITMAP CreateCompatibleBitmap(HDC, int nWidth, int nHeight)
{
    if (nWidth < 1 || nHeight < 1)
        return nullptr;
    QImage image = TakeSpareImage(nWidth, nHeight);
    if (image.isNull())
        image = QImage(nWidth, nHeight, QImage::Format_RGB32);
    if (image.isNull())
        return nullptr;
    // Needed on both ways here: a spare still shows its old picture and a new QImage has undefined
    // pixels.
    image.fill(Qt::black);
    HBITMAP hBitmap = NewBitmap(std::make_unique<CSurface>(image));
    // Lets RecycleBitmap keep the picture later on.
    if (hBitmap)
        hBitmap->m_bPooled = true;
    return hBitmap;
}

// Moves the picture out of the bitmap's surface when it qualifies, so the bitmap must not be drawn
// on or read afterwards.
void RecycleBitmap(HBITMAP hBitmap)
{
    // Only pictures of compatible bitmaps: a loaded picture or a DIB section's never serves
    // another bitmap.
    CSurface* pSurface = hBitmap->m_pSurface.get();
    if (!hBitmap->m_bPooled || !pSurface || hBitmap->m_pDibBits || hBitmap->m_bStock)
        return;
    // The painter has to end before its image is moved away from under it.
    pSurface->EndPainting();
    QImage& image = pSurface->Image();
    // A picture that something else still shares is left out: filling it for the next bitmap would
    // have to make a deep copy first.
    if (image.format() != QImage::Format_RGB32 || !image.isDetached() || image.sizeInBytes() > kSpareBytes)
        return;
    std::lock_guard<std::mutex> lock(g_mxSpare);
    if (g_aSpare.size() >= kSpareImages)
        g_aSpare.erase(g_aSpare.begin());
    g_aSpare.push_back(std::move(image));
}

size_t SpareBitmapCount()
{
    std::lock_guard<std::mutex> lock(g_mxSpare);
    return g_aSpare.size();
}

void FreeSpareBitmaps()
{
    // Declared outside the locked block, so the pictures are freed after the mutex is released and
    // other threads don't wait for that.
    std::vector<QImage> aGone;
    {
        std::lock_guard<std::mutex> lock(g_mxSpare);
        aGone.swap(g_aSpare);
    }
}

// With width 5 and height 3 a row takes 16 bytes, *ppBits is the start of the block + 32 and
// *pnStride is -16. Row y = 0 is then at + 32 + 2 * -16 = 0, the first row in memory.
HBITMAP CreateDibSection(int nWidth, int nHeight, unsigned char** ppBits, int* pnStride)
{
    // The width limit keeps nWidth * 24 below within an int: 44,739,242 * 24 = 1,073,741,808.
    if (nWidth < 1 || nHeight < 1 || !ppBits || !pnStride || nWidth > 0x7FFFFFF / 3)
        return nullptr;
    // Rows are rounded up to whole 32-bit words: 5 pixels are 120 bits, so 4 words or 16 bytes,
    // the last byte being padding.
    const int nBytesPerRow = ((nWidth * 24 + 31) / 32) * 4;
    if (int64_t(nBytesPerRow) * nHeight > 0x7FFFFFFF)
        return nullptr;
    auto pBits = std::make_unique<unsigned char[]>(size_t(nBytesPerRow) * nHeight); // zero: black
    // The image only refers to the bytes and doesn't own them.
    QImage image(pBits.get(), nWidth, nHeight, nBytesPerRow, QImage::Format_BGR888);
    if (image.isNull())
        return nullptr;
    *ppBits = pBits.get() + size_t(nBytesPerRow) * (nHeight - 1);
    *pnStride = -nBytesPerRow;
    HBITMAP hBitmap = NewBitmap(std::make_unique<CSurface>(image));
    // Moving the pointer leaves the array where it is, so *ppBits and the image stay valid. In
    // HBITMAP__ the bits are declared before the surface and so are destroyed after it.
    hBitmap->m_pDibBits = std::move(pBits);
    return hBitmap;
}

// The instance and the wanted size are ignored: the bitmap gets the size of the picture in the
// file.
HBITMAP LoadImage(void*, const char* szName, UINT uType, int, int, UINT fuLoad)
{
    if (!szName || uType != IMAGE_BITMAP || !(fuLoad & LR_LOADFROMFILE))
        return nullptr;
    std::string bytes;
    if (!ReadWholeFile(szName, &bytes))
        return nullptr;
    // Naming the format keeps Qt from accepting another kind of picture under a .bmp name.
    const QImage image = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()),
                                          static_cast<int>(std::min<size_t>(bytes.size(), 0x7FFFFFFF)), "BMP");
    if (image.isNull())
        return nullptr;
    return NewBitmap(std::make_unique<CSurface>(image.convertToFormat(QImage::Format_RGB32)));
}

// The picture is encoded in memory first and the target is touched only once that has worked, so a
// failed read or encoding leaves an existing target alone.
BOOL ConvertImageFile(const char* szSource, const char* szTarget)
{
    if (!szSource || !szTarget)
        return FALSE;
    std::string bytes;
    if (!ReadWholeFile(szSource, &bytes) || bytes.size() > 0x7FFFFFFF)
        return FALSE;
    // No format is named, so Qt finds it out from the contents, not from the source's extension.
    const QImage image = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
    if (image.isNull())
        return FALSE;
    const std::string sTarget(szTarget);
    const size_t nDot = sTarget.find_last_of('.');
    const size_t nSlash = sTarget.find_last_of("\\/");
    // A dot before the last slash belongs to a directory: "out.d/pic" has no extension and is
    // refused.
    if (nDot == std::string::npos || (nSlash != std::string::npos && nDot < nSlash))
        return FALSE;
    // Lower case, as Qt lists its formats, so "PIC.JPG" works. A name ending in a dot gives an
    // empty format, which the check below refuses.
    const QByteArray format = QByteArray::fromStdString(sTarget.substr(nDot + 1)).toLower();
    if (!QImageWriter::supportedImageFormats().contains(format))
        return FALSE;
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        return FALSE;
    return WriteFileReplacing(szTarget, encoded.constData(), static_cast<size_t>(encoded.size())) ? TRUE : FALSE;
}

int GetObject(HBITMAP hBitmap, int cbBuffer, BITMAP* pBitmap)
{
    // The live check comes first, since reading m_eKind through a stale handle would touch freed
    // memory.
    if (!IsLiveObject(hBitmap) || hBitmap->m_eKind != HGDIOBJ__::GDI_BITMAP || !pBitmap ||
        cbBuffer < int(sizeof(BITMAP)))
        return 0;
    const QImage& image = hBitmap->m_pSurface->Image();
    const bool bDib = hBitmap->m_pDibBits != nullptr;
    *pBitmap = BITMAP{};
    pBitmap->bmWidth = image.width();
    pBitmap->bmHeight = image.height();
    pBitmap->bmWidthBytes = static_cast<LONG>(image.bytesPerLine());
    pBitmap->bmPlanes = 1;
    pBitmap->bmBitsPixel = bDib ? 24 : 32;
    // The same address CreateDibSection gave out, the last row in memory. bmWidthBytes is
    // positive, though, so a reader going up from y = height - 1 to smaller y has to subtract it.
    pBitmap->bmBits = bDib ? hBitmap->m_pDibBits.get() + image.bytesPerLine() * (image.height() - 1) : nullptr;
    return sizeof(BITMAP);
}

BOOL BitBlt(HDC hdcDest, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD dwRop)
{
    // With equal sizes CutToSource scales exactly, so they stay equal and StretchBlt can take its
    // direct way.
    return StretchBlt(hdcDest, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, dwRop);
}

BOOL StretchBlt(HDC hdcDest, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, int cx1, int cy1,
                DWORD dwRop)
{
    if (!SurfaceOf(hdcDest) || !SurfaceOf(hdcSrc) || dwRop != SRCCOPY || cx < 1 || cy < 1 || cx1 < 1 || cy1 < 1)
        return FALSE;
    QRect rcSrc(x1, y1, cx1, cy1), rcDest(x, y, cx, cy);
    // Having nothing to copy counts as success; FALSE is kept for bad arguments.
    if (!CutToSource(hdcSrc->m_pSurface->Image().rect(), &rcSrc, &rcDest))
        return TRUE;
    if (rcSrc.size() == rcDest.size() && hdcSrc->m_pSurface != hdcDest->m_pSurface) {
        // Pixel for pixel: the part inside the destination's drawable part, copied directly.
        const QRect rcShown = rcDest.intersected(DrawableRect(hdcDest));
        if (rcShown.isEmpty())
            return TRUE;
        // CopyPixels refuses by format alone, so either every part is copied or none is, and the
        // painter below then does the whole block.
        bool bCopied = true;
        ForEachClipPart(hdcDest, rcShown, [&](const QRect& rc) {
            // The shift turns destination into source coordinates: with the destination at (50,
            // 40) and the source at (10, 10), a part starting at (60, 40) is read from (20, 10).
            bCopied = bCopied && CopyPixels(hdcDest->m_pSurface->Image(), rc, hdcSrc->m_pSurface->Image(),
                                            rc.translated(rcSrc.topLeft() - rcDest.topLeft()));
        });
        if (bCopied) {
            MarkDrawn(hdcDest, rcShown);
            return TRUE;
        }
    }
    const QImage source = SourceOf(hdcDest, hdcSrc, &rcSrc);
    QPainter* p = PainterFor(hdcDest);
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->drawImage(rcDest, source, rcSrc);
    MarkDrawn(hdcDest, rcDest);
    return TRUE;
}

BOOL AlphaBlend(HDC hdcDest, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, int cx1, int cy1,
                BLENDFUNCTION blend)
{
    if (!SurfaceOf(hdcDest) || !SurfaceOf(hdcSrc) || blend.BlendOp != AC_SRC_OVER || blend.AlphaFormat != 0 ||
        cx < 1 || cy < 1 || cx1 < 1 || cy1 < 1)
        return FALSE;
    QRect rcSrc(x1, y1, cx1, cy1);
    // Unlike StretchBlt, a source rectangle reaching outside the picture is refused, not cut.
    if (!hdcSrc->m_pSurface->Image().rect().contains(rcSrc))
        return FALSE;
    const QImage source = SourceOf(hdcDest, hdcSrc, &rcSrc);
    const int a = blend.SourceConstantAlpha;
    // Adding 127 rounds to the nearest value: s = 200, d = 100, a = 128 gives 38427 / 255 = 150.
    // Alpha 0 leaves d and alpha 255 gives s exactly.
    auto Mix = [a](int s, int d) { return (s * a + d * (255 - a) + 127) / 255; };
    MapPixels(hdcDest, QRect(x, y, cx, cy), source, rcSrc, [&](QImage& image, int px, int py, COLORREF cr) {
        const COLORREF crOld = ReadPixel(image, px, py);
        WritePixel(image, px, py,
                   RGB(Mix(GetRValue(cr), GetRValue(crOld)), Mix(GetGValue(cr), GetGValue(crOld)),
                       Mix(GetBValue(cr), GetBValue(crOld))));
    });
    return TRUE;
}

BOOL TransparentBlt(HDC hdcDest, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, int cx1, int cy1,
                    UINT crTransparent)
{
    if (!SurfaceOf(hdcDest) || !SurfaceOf(hdcSrc) || cx < 1 || cy < 1 || cx1 < 1 || cy1 < 1)
        return FALSE;
    QRect rcSrc(x1, y1, cx1, cy1), rcDest(x, y, cx, cy);
    if (!CutToSource(hdcSrc->m_pSurface->Image().rect(), &rcSrc, &rcDest))
        return TRUE;
    const QImage source = SourceOf(hdcDest, hdcSrc, &rcSrc);
    // Only the three colour bytes count, since the pixels are compared as 0xBBGGRR.
    const COLORREF crKey = crTransparent & 0xFFFFFF;
    // The nearest source pixel is tested unblended, so the key colour still matches exactly when
    // the picture is stretched.
    MapPixels(hdcDest, rcDest, source, rcSrc, [crKey](QImage& image, int px, int py, COLORREF cr) {
        if (cr != crKey)
            WritePixel(image, px, py, cr);
    });
    return TRUE;
}

BOOL DrawImage(HDC hdc, int x, int y, const QImage& image)
{
    if (!SurfaceOf(hdc) || image.isNull())
        return FALSE;
    PainterFor(hdc)->drawImage(QPoint(x, y), image);
    // Marks the image's whole rectangle, including places where it is transparent.
    MarkDrawn(hdc, QRect(QPoint(x, y), image.size()));
    return TRUE;
}
