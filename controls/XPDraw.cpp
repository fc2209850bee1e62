/*
 * Small GDI helpers that leave the context's selected objects as they found them.
 */
#include "controls/XPDraw.h"

void DrawLines(HDC hdc, COLORREF cr, std::initializer_list<POINT> aPoints)
{
    HPEN hPen = CreatePen(PS_SOLID, 1, cr);
    HPEN hOld = SelectObject(hdc, hPen);
    Polyline(hdc, aPoints.begin(), static_cast<int>(aPoints.size()));
    // The old pen goes back first, because a pen must not be deleted while it is selected into a
    // context.
    SelectObject(hdc, hOld);
    DeleteObject(hPen);
}

void FillSolid(HDC hdc, const RECT& rc, COLORREF cr)
{
    HBRUSH hBrush = CreateSolidBrush(cr);
    FillRect(hdc, &rc, hBrush);
    DeleteObject(hBrush);
}

void SetPixels(HDC hdc, COLORREF cr, int x, int y, std::span<const POINT> aOffsets)
{
    for (const POINT& pt : aOffsets)
        SetPixelV(hdc, x + pt.x, y + pt.y, cr);
}
