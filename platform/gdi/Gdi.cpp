/*
 * Provides GDI-style contexts, pens, brushes and bitmaps on top of QImage and QPainter. Handles
 * are pointers recorded in two tables under one mutex, and calls such as SelectObject look them up
 * through a small cache per thread before using them. A context draws on the surface attached to
 * it, and the surface keeps one painter open until its last context detaches. An object deleted
 * while selected lives on until its last context lets go of it. The clip kept in the context
 * bounds the drawing, and the touched areas are collected until TakeDrawnRects hands them over.
 */
#include "platform/gdi/GdiDc.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace {

// Live objects and contexts; a handle not in here is refused.
std::mutex g_mxObjects;
std::unordered_set<HGDIOBJ> g_setObjects;
std::unordered_set<HDC> g_setDCs;
// Every drawing call checks its handles; most calls in a row name the same context and a
// few objects. A thread remembers the handles it found live, and every removal from the
// tables (which may free them) makes all threads look again.
std::atomic<uint64_t> g_uRemovals {0};
// Holds the last context and up to four objects found live. iNext is the slot to overwrite, so a
// fifth object replaces the first.
struct LIVECACHE {
    uint64_t uRemovals = ~uint64_t(0);
    HDC hdc = nullptr;
    static const int kObjects = 4;
    HGDIOBJ aObjects[kObjects] = {};
    int iNext = 0;
};
thread_local LIVECACHE t_Live;

// The thread's cache, emptied when anything was removed since it was filled.
LIVECACHE& LiveCache()
{
    LIVECACHE& cache = t_Live;
    const uint64_t uRemovals = g_uRemovals.load(std::memory_order_acquire);
    if (cache.uRemovals != uRemovals) {
        cache = LIVECACHE {};
        // The stamp is the count read before any table lookup, so a removal in the meantime leaves
        // it behind and the next call starts with an empty cache.
        cache.uRemovals = uRemovals;
    }
    return cache;
}

void Destroy(HGDIOBJ hObject)
{
    {
        std::lock_guard<std::mutex> lock(g_mxObjects);
        // The handle leaves the table and the count goes up before the memory is freed; otherwise
        // a thread could go on taking the freed handle for a live one from its cache.
        g_setObjects.erase(hObject);
        g_uRemovals.fetch_add(1, std::memory_order_release);
    }
    switch (hObject->m_eKind) {
    case HGDIOBJ__::GDI_PEN:
        delete static_cast<HPEN>(hObject);
        break;
    case HGDIOBJ__::GDI_BRUSH:
        delete static_cast<HBRUSH>(hObject);
        break;
    case HGDIOBJ__::GDI_FONT:
        delete static_cast<HFONT>(hObject);
        break;
    case HGDIOBJ__::GDI_BITMAP:
        RecycleBitmap(static_cast<HBITMAP>(hObject));
        delete static_cast<HBITMAP>(hObject);
        break;
    }
}

void Deselect(HGDIOBJ hObject)
{
    if (!hObject)
        return;
    // The last context to let go carries out a delete that DeleteObject had to put off. Without a
    // pending delete the object stays alive at 0 and can be selected again.
    hObject->m_nSelected--;
    if (hObject->m_nSelected == 0 && hObject->m_bDeletePending)
        Destroy(hObject);
}

template <class T>
T* Stock(T* pObject)
{
    return static_cast<T*>(RegisterStock(pObject));
}

HPEN StockPen()
{
    static HPEN s_hPen = Stock(new HPEN__);
    return s_hPen;
}

HBRUSH StockBrush()
{
    static HBRUSH s_hBrush = [] {
        HBRUSH hBrush = new HBRUSH__;
        hBrush->m_crColor = 0xFFFFFF;
        return Stock(hBrush);
    }();
    return s_hBrush;
}

HBRUSH StockNullBrush()
{
    static HBRUSH s_hBrush = [] {
        HBRUSH hBrush = new HBRUSH__;
        hBrush->m_bNull = true;
        return Stock(hBrush);
    }();
    return s_hBrush;
}

// The 1 x 1 bitmap of a fresh memory context.
HBITMAP StockBitmap()
{
    // Memory contexts all start on this one surface, which is why SelectObject lets a stock bitmap
    // be in several contexts at once.
    static HBITMAP s_hBitmap = [] {
        HBITMAP hBitmap = new HBITMAP__;
        hBitmap->m_pSurface = std::make_unique<CSurface>(1, 1);
        return Stock(hBitmap);
    }();
    return s_hBitmap;
}

void Detach(HDC hdc)
{
    if (CSurface* pSurface = hdc->m_pSurface) {
        // The painter ends with the last context, so that nothing is left painting on the image. A
        // context whose surface was destroyed has a null pointer here and skips this.
        std::erase(pSurface->m_aDCs, hdc);
        if (pSurface->m_aDCs.empty())
            pSurface->EndPainting();
    }
    hdc->m_pSurface = nullptr;
}

void Attach(HDC hdc, CSurface* pSurface)
{
    // Leaving the old surface first keeps a context in the list of one surface at a time. A null
    // pSurface just leaves it detached.
    Detach(hdc);
    hdc->m_pSurface = pSurface;
    if (pSurface)
        pSurface->m_aDCs.push_back(hdc);
}

HDC NewDC(CSurface* pSurface)
{
    HDC hdc = new HDC__;
    hdc->m_hPen = StockPen();
    hdc->m_hBrush = StockBrush();
    hdc->m_hFont = StockFont();
    Attach(hdc, pSurface);
    // Locked only now because the stock getters above may register their objects on first use,
    // which takes the same mutex and would deadlock. The context enters the table once it is
    // complete.
    std::lock_guard<std::mutex> lock(g_mxObjects);
    g_setDCs.insert(hdc);
    return hdc;
}

// A colour as an opaque Format_RGB32 pixel.
inline uint32_t Rgb32Of(COLORREF cr)
{
    // COLORREF has red in the lowest byte and Format_RGB32 has blue there, so pure red 0x0000FF
    // becomes 0xFFFF0000.
    return 0xFF000000u | (uint32_t(GetRValue(cr)) << 16) | (uint32_t(GetGValue(cr)) << 8) | GetBValue(cr);
}

} // namespace

bool IsLiveObject(HGDIOBJ hObject)
{
    if (!hObject)
        return false;
    LIVECACHE& cache = LiveCache();
    // A hit needs no lock, since the cache was emptied above if anything had been removed. Only
    // live handles are remembered; a refused one is looked up again each time.
    for (HGDIOBJ h : cache.aObjects)
        if (h == hObject)
            return true;
    {
        // An object deleted while selected stays in the table for its contexts, but the
        // caller's handle is gone.
        std::lock_guard<std::mutex> lock(g_mxObjects);
        if (!g_setObjects.count(hObject) || hObject->m_bDeletePending)
            return false;
    }
    cache.aObjects[cache.iNext] = hObject;
    cache.iNext = (cache.iNext + 1) % LIVECACHE::kObjects;
    return true;
}

bool IsLiveDC(HDC hdc)
{
    if (!hdc)
        return false;
    LIVECACHE& cache = LiveCache();
    if (cache.hdc == hdc)
        return true;
    {
        std::lock_guard<std::mutex> lock(g_mxObjects);
        if (!g_setDCs.count(hdc))
            return false;
    }
    cache.hdc = hdc;
    return true;
}

HGDIOBJ RegisterObject(HGDIOBJ hObject)
{
    std::lock_guard<std::mutex> lock(g_mxObjects);
    g_setObjects.insert(hObject);
    return hObject;
}

HGDIOBJ RegisterStock(HGDIOBJ hObject)
{
    // The flag makes DeleteObject refuse the object.
    hObject->m_bStock = true;
    hObject->m_nSelected = 1; // never reaches 0, so never deleted
    return RegisterObject(hObject);
}

CSurface* SurfaceOf(HDC hdc)
{
    // Null means either a dead handle or a live context whose surface is gone, so callers need one
    // test for both.
    return IsLiveDC(hdc) ? hdc->m_pSurface : nullptr;
}

QRect DrawableRect(HDC hdc)
{
    // The context must have a surface; callers find that out first, as ClipRegionOf does with
    // SurfaceOf.
    const QRect rcImage = hdc->m_pSurface->Image().rect();
    return hdc->m_bClip ? rcImage.intersected(hdc->m_rcClip) : rcImage;
}

bool IsDrawable(HDC hdc, int x, int y)
{
    // m_rgnClip is filled only for a clip of several rectangles. When it is empty, the rectangle
    // test is the whole answer.
    return DrawableRect(hdc).contains(x, y) && (hdc->m_rgnClip.isEmpty() || hdc->m_rgnClip.contains(QPoint(x, y)));
}

void MarkDrawn(HDC hdc, const QRect& rc)
{
    // Only what can really have changed is recorded, so drawing outside the clip or the image
    // leaves no trace.
    const QRect rcDrawn = rc.intersected(DrawableRect(hdc));
    if (rcDrawn.isEmpty())
        return;
    QRect* aDrawn = hdc->m_aDrawn;
    for (int i = 0; i < hdc->m_nDrawn; i++)
        if (aDrawn[i].contains(rcDrawn))
            return;
    if (hdc->m_nDrawn < HDC__::kDrawnSlots) {
        aDrawn[hdc->m_nDrawn++] = rcDrawn;
        return;
    }
    // All slots taken: grow the one that grows least.
    int iBest = 0;
    int64_t iBestGrowth = INT64_MAX;
    for (int i = 0; i < hdc->m_nDrawn; i++) {
        const QRect rcUnion = aDrawn[i].united(rcDrawn);
        // The growth is the area added by the union: a 10 x 10 slot joined with a 10 x 10 box
        // right beside it becomes 20 x 10 and grows by 100. The products are 64-bit because large
        // boxes would overflow int.
        const int64_t iGrowth = int64_t(rcUnion.width()) * rcUnion.height() - int64_t(aDrawn[i].width()) * aDrawn[i].height();
        if (iGrowth < iBestGrowth) {
            iBestGrowth = iGrowth;
            iBest = i;
        }
    }
    aDrawn[iBest] = aDrawn[iBest].united(rcDrawn);
}

QRect BoxOfPoints(const POINT* ppt, int nCount, int iMargin)
{
    if (nCount < 1)
        return QRect();
    // The corners are inclusive, as in the QRect made from two points: (2,3) and (5,3) with a
    // margin of 1 give a box 6 wide and 3 high. The sums are 64-bit so that the margin cannot
    // overflow at the ends of the int range.
    int64_t left = ppt[0].x, top = ppt[0].y, right = ppt[0].x, bottom = ppt[0].y;
    for (int i = 1; i < nCount; i++) {
        left = std::min<int64_t>(left, ppt[i].x);
        top = std::min<int64_t>(top, ppt[i].y);
        right = std::max<int64_t>(right, ppt[i].x);
        bottom = std::max<int64_t>(bottom, ppt[i].y);
    }
    // Kept within int so that far-off points still make a valid box to cut.
    auto Clamp = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN / 2, INT_MAX / 2)); };
    return QRect(QPoint(Clamp(left - iMargin), Clamp(top - iMargin)), QPoint(Clamp(right + iMargin), Clamp(bottom + iMargin)));
}

QPainter* PainterFor(HDC hdc, const QRect& rcLimit)
{
    // The painter belongs to the surface and may last have served another context, so clip and
    // composition mode are set again on each call.
    QPainter* p = hdc->m_pSurface->Painter();
    if (hdc->m_rgnClip.isEmpty())
        p->setClipRect(rcLimit);
    else
        p->setClipRegion(hdc->m_rgnClip.intersected(rcLimit));
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return p;
}

QPainter* PainterFor(HDC hdc)
{
    return PainterFor(hdc, DrawableRect(hdc));
}

namespace {

void PaintBoxIn(QImage& image, const QRect& rcLimit, int x, int y, int cx, int cy, COLORREF cr, int iRop2)
{
    // The box is cut to rcLimit as half-open ranges, hence the + 1 on Qt's inclusive right and
    // bottom. With a limit of 0 to 9, x = 8 and cx = 5 give left 8 and right 10, two pixels. The
    // ends are added in 64 bits, and a zero or negative size paints nothing.
    const int left = static_cast<int>(std::max<int64_t>(x, rcLimit.left()));
    const int top = static_cast<int>(std::max<int64_t>(y, rcLimit.top()));
    const int right = static_cast<int>(std::min<int64_t>(int64_t(x) + cx, int64_t(rcLimit.right()) + 1));
    const int bottom = static_cast<int>(std::min<int64_t>(int64_t(y) + cy, int64_t(rcLimit.bottom()) + 1));
    if (left >= right || top >= bottom)
        return;
    const int n = right - left;
    // bits() first gives an image that shares its pixels a copy of its own, so the pointer must be
    // taken before writing and not kept beyond this call.
    uchar* pBits = image.bits();
    const qsizetype nBytesPerLine = image.bytesPerLine();
    switch (image.format()) {
    case QImage::Format_RGB32: {
        const uint32_t rgb = Rgb32Of(cr);
        for (int row = top; row < bottom; row++) {
            uint32_t* p = reinterpret_cast<uint32_t*>(pBits + row * nBytesPerLine) + left;
            // The masks keep the top byte at 0xFF while the mode works on the 24 colour bits.
            // Drawing the same box twice with R2_XORPEN restores the pixels. The last branch is
            // R2_NOTXORPEN, the inverse, where white leaves a pixel unchanged.
            if (iRop2 == R2_COPYPEN)
                std::fill_n(p, n, rgb);
            else if (iRop2 == R2_XORPEN)
                for (int i = 0; i < n; i++)
                    p[i] ^= rgb & 0xFFFFFF;
            else
                for (int i = 0; i < n; i++)
                    p[i] = 0xFF000000u | (~(p[i] ^ rgb) & 0xFFFFFF);
        }
        break;
    }
    case QImage::Format_BGR888: {
        const uchar b = GetBValue(cr), g = GetGValue(cr), r = GetRValue(cr);
        uchar* pFirst = pBits + top * nBytesPerLine + 3 * left;
        if (iRop2 == R2_COPYPEN) {
            // The first row pixel by pixel, the others copied from it.
            for (int i = 0; i < n; i++) {
                pFirst[3 * i] = b;
                pFirst[3 * i + 1] = g;
                pFirst[3 * i + 2] = r;
            }
            for (int row = top + 1; row < bottom; row++)
                std::memcpy(pBits + row * nBytesPerLine + 3 * left, pFirst, size_t(n) * 3);
            break;
        }
        // Xor with 0xFF inverts a byte, so one loop serves both modes: old 0x12 with colour 0x10
        // gives 0x02 for R2_XORPEN and 0xFD for R2_NOTXORPEN.
        const uchar uFlip = iRop2 == R2_XORPEN ? 0 : 0xFF;
        for (int row = top; row < bottom; row++) {
            uchar* p = pBits + row * nBytesPerLine + 3 * left;
            for (int i = 0; i < n; i++) {
                p[3 * i] = uchar((p[3 * i] ^ b) ^ uFlip);
                p[3 * i + 1] = uchar((p[3 * i + 1] ^ g) ^ uFlip);
                p[3 * i + 2] = uchar((p[3 * i + 2] ^ r) ^ uFlip);
            }
        }
        break;
    }
    default: // an image handed in by a caller: slower, pixel by pixel
        for (int row = top; row < bottom; row++)
            for (int col = left; col < right; col++) {
                const COLORREF crOld = ReadPixel(image, col, row);
                const COLORREF crNew = iRop2 == R2_COPYPEN ? cr : iRop2 == R2_XORPEN ? (crOld ^ cr) : ~(crOld ^ cr);
                // The inversion also sets the bits above the colour, but Rgb32Of picks out only
                // the three colour bytes.
                image.setPixel(col, row, Rgb32Of(crNew));
            }
        break;
    }
}

} // namespace

void PaintBox(HDC hdc, const QRect& rcLimit, int x, int y, int cx, int cy, COLORREF cr, int iRop2)
{
    QImage& image = hdc->m_pSurface->Image();
    // The parts must not overlap: in the xor modes a pixel covered twice would be turned back.
    ForEachClipPart(hdc, rcLimit, [&](const QRect& rcPart) { PaintBoxIn(image, rcPart, x, y, cx, cy, cr, iRop2); });
}

COLORREF ReadPixel(const QImage& image, int x, int y)
{
    // x and y must lie inside the image, since the two direct formats index the row without a
    // check.
    switch (image.format()) {
    case QImage::Format_RGB32: {
        const uint32_t rgb = reinterpret_cast<const uint32_t*>(image.constScanLine(y))[x];
        return RGB(rgb >> 16, rgb >> 8, rgb);
    }
    case QImage::Format_BGR888: {
        const uchar* p = image.constScanLine(y) + 3 * x;
        return RGB(p[2], p[1], p[0]);
    }
    default: {
        const QRgb rgb = image.pixel(x, y);
        return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb));
    }
    }
}

void WritePixel(QImage& image, int x, int y, COLORREF cr)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
        reinterpret_cast<uint32_t*>(image.scanLine(y))[x] = Rgb32Of(cr);
        break;
    case QImage::Format_BGR888: {
        uchar* p = image.scanLine(y) + 3 * x;
        p[0] = GetBValue(cr);
        p[1] = GetGValue(cr);
        p[2] = GetRValue(cr);
        break;
    }
    default:
        image.setPixel(x, y, Rgb32Of(cr));
        break;
    }
}

CSurface::CSurface(int iWidth, int iHeight)
    : m_Image(std::max(iWidth, 1), std::max(iHeight, 1), QImage::Format_RGB32)
{
    m_Image.fill(Qt::white);
}

// Keeps the format of the given image, which is why the pixel routines switch on it. The pixels
// are shared until one side writes.
CSurface::CSurface(const QImage& image)
    : m_Image(image)
{
}

CSurface::~CSurface()
{
    // The painter has to end while its image still exists. The contexts outlive the surface with a
    // null pointer; whoever made them still has to delete them.
    EndPainting();
    for (HDC hdc : m_aDCs)
        hdc->m_pSurface = nullptr;
}

QPainter* CSurface::Painter()
{
    // Begun at the first drawing and then left open, which saves a begin and end for each call.
    // The hints are set here because begin resets the painter's state.
    if (!m_Painter.isActive()) {
        m_Painter.begin(&m_Image);
        m_Painter.setRenderHint(QPainter::Antialiasing, false);
        m_Painter.setRenderHint(QPainter::TextAntialiasing, false);
    }
    return &m_Painter;
}

void CSurface::EndPainting()
{
    if (m_Painter.isActive())
        m_Painter.end();
}

void CSurface::Resize(int iWidth, int iHeight)
{
    iWidth = std::max(iWidth, 1);
    iHeight = std::max(iHeight, 1);
    if (iWidth == m_Image.width() && iHeight == m_Image.height())
        return;
    // The painter must let go of the image before it is replaced. If it was active it is begun
    // again on the new one, with its clip and other settings back at their defaults.
    const bool bPainting = m_Painter.isActive();
    EndPainting();
    QImage image(iWidth, iHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The old picture stays at the top left: growing adds white at the right and bottom,
        // shrinking cuts there. The inner block ends this painter before the image is assigned.
        QPainter p(&image);
        p.drawImage(0, 0, m_Image);
    }
    m_Image = image;
    if (bPainting)
        Painter();
}

HDC CreateSurfaceDC(CSurface* pSurface)
{
    return NewDC(pSurface);
}

BOOL DeleteDC(HDC hdc)
{
    {
        std::lock_guard<std::mutex> lock(g_mxObjects);
        // Erasing doubles as the check, so a handle deleted twice gets FALSE the second time
        // without its memory being touched.
        if (!g_setDCs.erase(hdc))
            return FALSE;
        g_uRemovals.fetch_add(1, std::memory_order_release);
    }
    // The lock is released by now because Deselect may call Destroy, which takes it again.
    // Detaching comes before the bitmap is let go, since that may destroy the surface.
    Detach(hdc);
    Deselect(hdc->m_hPen);
    Deselect(hdc->m_hBrush);
    Deselect(hdc->m_hFont);
    Deselect(hdc->m_hBitmap);
    delete hdc;
    return TRUE;
}

void DeleteSurfaceDC(HDC hdc)
{
    DeleteDC(hdc);
}

HDC CreateCompatibleDC(HDC)
{
    const HBITMAP hBitmap = StockBitmap();
    HDC hdc = NewDC(hBitmap->m_pSurface.get());
    // Marks the context as one that accepts bitmaps in SelectObject.
    hdc->m_bMemory = true;
    hdc->m_hBitmap = hBitmap;
    return hdc;
}

HPEN CreatePen(int iStyle, int iWidth, COLORREF crColor)
{
    if (iStyle < int(PS_SOLID) || iStyle > int(PS_DASHDOT))
        return nullptr;
    HPEN hPen = new HPEN__;
    hPen->m_iStyle = iStyle;
    // Width 0 or less becomes 1.
    hPen->m_iWidth = std::max(iWidth, 1);
    hPen->m_crColor = crColor;
    return static_cast<HPEN>(RegisterObject(hPen));
}

HPEN ExtCreatePen(DWORD dwPenStyle, DWORD dwWidth, const LOGBRUSH* pBrush, DWORD dwStyleCount, const DWORD*)
{
    const DWORD dwStyle = dwPenStyle & PS_STYLE_MASK;
    const DWORD dwCap = dwPenStyle & PS_ENDCAP_MASK;
    const DWORD dwType = dwPenStyle & PS_TYPE_MASK;
    // Only solid colours, the built-in dash styles up to PS_DASHDOT and round or flat caps are
    // taken; anything else gives null, not a similar pen.
    if (!pBrush || pBrush->lbStyle != BS_SOLID || dwStyleCount != 0 || dwStyle > PS_DASHDOT ||
        (dwCap != PS_ENDCAP_ROUND && dwCap != PS_ENDCAP_FLAT) || (dwType != PS_COSMETIC && dwType != PS_GEOMETRIC))
        return nullptr;
    HPEN hPen = new HPEN__;
    hPen->m_iStyle = static_cast<int>(dwStyle);
    hPen->m_bGeometric = dwType == PS_GEOMETRIC;
    // A cosmetic pen is one pixel wide whatever was asked for. A geometric one is kept within 1 to
    // 4096, so 5000 becomes 4096.
    hPen->m_iWidth = hPen->m_bGeometric ? static_cast<int>(std::clamp<DWORD>(dwWidth, 1, 4096)) : 1;
    hPen->m_bFlatCap = dwCap == PS_ENDCAP_FLAT;
    hPen->m_crColor = pBrush->lbColor;
    return static_cast<HPEN>(RegisterObject(hPen));
}

HBRUSH CreateSolidBrush(COLORREF crColor)
{
    HBRUSH hBrush = new HBRUSH__;
    hBrush->m_crColor = crColor;
    return static_cast<HBRUSH>(RegisterObject(hBrush));
}

HGDIOBJ GetStockObject(int iObject)
{
    return iObject == NULL_BRUSH ? StockNullBrush() : nullptr;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT uType)
{
    if (!IsLiveDC(hdc))
        return nullptr;
    switch (uType) {
    case OBJ_PEN:
        return hdc->m_hPen;
    case OBJ_BRUSH:
        return hdc->m_hBrush;
    case OBJ_FONT:
        return hdc->m_hFont;
    case OBJ_BITMAP:
        return hdc->m_hBitmap;
    default:
        return nullptr;
    }
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ hObject)
{
    if (!IsLiveDC(hdc) || !IsLiveObject(hObject))
        return nullptr;
    // The slot is written through an HGDIOBJ pointer, so the handle types must keep HGDIOBJ__ as a
    // base at the very start of the object.
    HGDIOBJ* pSlot = nullptr;
    switch (hObject->m_eKind) {
    case HGDIOBJ__::GDI_PEN:
        pSlot = reinterpret_cast<HGDIOBJ*>(&hdc->m_hPen);
        break;
    case HGDIOBJ__::GDI_BRUSH:
        pSlot = reinterpret_cast<HGDIOBJ*>(&hdc->m_hBrush);
        break;
    case HGDIOBJ__::GDI_FONT:
        pSlot = reinterpret_cast<HGDIOBJ*>(&hdc->m_hFont);
        break;
    case HGDIOBJ__::GDI_BITMAP:
        if (!hdc->m_bMemory)
            return nullptr;
        pSlot = reinterpret_cast<HGDIOBJ*>(&hdc->m_hBitmap);
        break;
    }
    HGDIOBJ hOld = *pSlot;
    // Selecting the current object again must not raise its count, as no other deselect would
    // match it.
    if (hOld == hObject)
        return hOld;
    if (hObject->m_eKind == HGDIOBJ__::GDI_BITMAP) {
        if (!hObject->m_bStock && hObject->m_nSelected > 0)
            return nullptr; // in another context
        // The context moves to the new surface before the old bitmap is let go below, which may
        // destroy that bitmap and its surface.
        Attach(hdc, static_cast<HBITMAP>(hObject)->m_pSurface.get());
    }
    hObject->m_nSelected++;
    *pSlot = hObject;
    // If a delete of the old object was pending, this frees it, and the handle returned is then
    // refused by IsLiveObject.
    Deselect(hOld);
    return hOld;
}

BOOL DeleteObject(HGDIOBJ hObject)
{
    // An object with a pending delete no longer counts as live, so a second call returns FALSE.
    if (!IsLiveObject(hObject) || hObject->m_bStock)
        return FALSE;
    if (hObject->m_nSelected > 0) {
        // Gone for the caller now, and for what any thread remembers as live.
        std::lock_guard<std::mutex> lock(g_mxObjects);
        hObject->m_bDeletePending = true;
        g_uRemovals.fetch_add(1, std::memory_order_release);
    } else {
        Destroy(hObject);
    }
    return TRUE;
}

int SetBkMode(HDC hdc, int iMode)
{
    if (!IsLiveDC(hdc) || (iMode != TRANSPARENT && iMode != OPAQUE))
        return 0;
    // Returns the former mode so that the caller can restore it; 0 means that nothing was changed.
    return std::exchange(hdc->m_iBkMode, iMode);
}

COLORREF SetTextColor(HDC hdc, COLORREF crColor)
{
    return IsLiveDC(hdc) ? std::exchange(hdc->m_crText, crColor) : CLR_INVALID;
}

COLORREF SetBkColor(HDC hdc, COLORREF crColor)
{
    return IsLiveDC(hdc) ? std::exchange(hdc->m_crBk, crColor) : CLR_INVALID;
}

int SetROP2(HDC hdc, int iMode)
{
    // The pixel fills treat any mode other than copy and xor as R2_NOTXORPEN, so a new mode must
    // be added there before it is let in here.
    if (!IsLiveDC(hdc) || (iMode != R2_COPYPEN && iMode != R2_XORPEN && iMode != R2_NOTXORPEN))
        return 0;
    return std::exchange(hdc->m_iRop2, iMode);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    if (!IsLiveDC(hdc))
        return 0;
    // Right and bottom are exclusive: 10 to 20 covers pixels 10 to 19. Reversed or equal edges
    // give an empty rectangle, which together with m_bClip shuts out all drawing.
    const QRect rc = right > left && bottom > top ? QRect(left, top, right - left, bottom - top) : QRect();
    // A complex clip goes through SelectClipRegion, which turns it back into a plain rectangle
    // when the cut leaves only one.
    if (!hdc->m_rgnClip.isEmpty()) {
        SelectClipRegion(hdc, hdc->m_rgnClip.intersected(rc));
    } else {
        hdc->m_rcClip = hdc->m_bClip ? hdc->m_rcClip.intersected(rc) : rc;
        hdc->m_bClip = true;
    }
    return hdc->m_rcClip.isEmpty() ? NULLREGION : hdc->m_rgnClip.isEmpty() ? SIMPLEREGION : COMPLEXREGION;
}

void SelectClipRegion(HDC hdc, const QRegion& rgn)
{
    if (!IsLiveDC(hdc))
        return;
    hdc->m_bClip = true;
    hdc->m_rcClip = rgn.boundingRect();
    // m_rcClip is always the bounding box, and the region is kept only if it has more than one
    // rectangle. An empty region leaves an empty box with m_bClip set, so nothing can be drawn, as
    // opposed to no clip at all.
    hdc->m_rgnClip = rgn.rectCount() > 1 ? rgn : QRegion();
}

QRegion ClipRegionOf(HDC hdc)
{
    if (!SurfaceOf(hdc))
        return QRegion();
    const QRect rc = DrawableRect(hdc);
    return hdc->m_rgnClip.isEmpty() ? QRegion(rc) : hdc->m_rgnClip.intersected(rc);
}

std::vector<QRect> TakeDrawnRects(HDC hdc)
{
    if (!IsLiveDC(hdc))
        return {};
    std::vector<QRect> aRects(hdc->m_aDrawn, hdc->m_aDrawn + hdc->m_nDrawn);
    // Only the count is reset, so the next call returns just what was drawn since this one.
    hdc->m_nDrawn = 0;
    return aRects;
}

QImage DcImage(HDC hdc)
{
    CSurface* pSurface = SurfaceOf(hdc);
    if (!pSurface)
        return QImage();
    const QImage& image = pSurface->Image();
    // Both ways return pixels of their own, so later drawing on the context does not change the
    // picture handed out.
    return image.format() == QImage::Format_RGB32 ? image.copy() : image.convertToFormat(QImage::Format_RGB32);
}
