// The state of a device context and the helpers the drawing units share. Internal to the
// drawing context (Gdi*.cpp); callers use Gdi.h.
#pragma once

#include "platform/gdi/Gdi.h"

#include <QRect>
#include <QRegion>

struct HDC__ {
    CSurface* m_pSurface = nullptr;
    bool m_bMemory = false;     // made by CreateCompatibleDC: takes bitmaps
    HBITMAP m_hBitmap = nullptr; // the bitmap selected into a memory context
    HPEN m_hPen = nullptr;
    HBRUSH m_hBrush = nullptr;
    HFONT m_hFont = nullptr;
    COLORREF m_crText = 0x000000;
    COLORREF m_crBk = 0xFFFFFF;
    int m_iBkMode = OPAQUE;
    int m_iRop2 = R2_COPYPEN;
    bool m_bClip = false;
    QRect m_rcClip;    // with m_bClip
    QRegion m_rgnClip; // with m_bClip, a clip of several rectangles (m_rcClip its bounds)
    POINT m_ptCurrent{0, 0};
    // What was drawn since the context was made or last asked (TakeDrawnRects).
    static const int kDrawnSlots = 8;
    QRect m_aDrawn[kDrawnSlots];
    int m_nDrawn = 0;
};

bool IsLiveObject(HGDIOBJ hObject);
bool IsLiveDC(HDC hdc);
// Enters a new object into the table of live objects; a stock object is never deleted.
HGDIOBJ RegisterObject(HGDIOBJ hObject);
HGDIOBJ RegisterStock(HGDIOBJ hObject);
// Keeps the picture of a compatible bitmap about to be deleted for a later one of its size;
// any other bitmap's picture goes with it.
void RecycleBitmap(HBITMAP hBitmap);
// The pictures kept for new compatible bitmaps (at most two): how many, and letting them go.
size_t SpareBitmapCount();
void FreeSpareBitmaps();
// The system font of a fresh context.
HFONT StockFont();

// The context's surface when it is live and has one.
CSurface* SurfaceOf(HDC hdc);
// The part of the surface the context may draw on: its clipping within the image.
QRect DrawableRect(HDC hdc);
// fn(part) for each part of rcLimit (inside DrawableRect) that the clip region leaves.
template <class FN>
void ForEachClipPart(HDC hdc, const QRect& rcLimit, FN fn)
{
    if (hdc->m_rgnClip.isEmpty()) {
        if (!rcLimit.isEmpty())
            fn(rcLimit);
        return;
    }
    for (const QRect& rc : hdc->m_rgnClip)
        if (const QRect rcPart = rc.intersected(rcLimit); !rcPart.isEmpty())
            fn(rcPart);
}
// Whether the context may draw the pixel (x, y).
bool IsDrawable(HDC hdc, int x, int y);
// Records that the context drew inside rc (cut to its drawable part).
void MarkDrawn(HDC hdc, const QRect& rc);
// The box of points, grown by iMargin on every side.
QRect BoxOfPoints(const POINT* ppt, int nCount, int iMargin);
// The surface's painter, clipped like the context (or to rcLimit), composing SourceOver.
QPainter* PainterFor(HDC hdc);
QPainter* PainterFor(HDC hdc, const QRect& rcLimit);

// Writes colour cr over the box (x, y, cx, cy) within rcLimit and the context's clip, combined
// by the mix mode.
void PaintBox(HDC hdc, const QRect& rcLimit, int x, int y, int cx, int cy, COLORREF cr, int iRop2);
// A pixel inside the image, read or written.
COLORREF ReadPixel(const QImage& image, int x, int y);
void WritePixel(QImage& image, int x, int y, COLORREF cr);
