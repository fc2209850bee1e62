// Drawing steps the flat controls share: each makes its pen or brush, draws and deletes it,
// so no drawing object outlives the call.
#pragma once

#include "platform/gdi/Gdi.h"

#include <initializer_list>
#include <span>

// A one-pixel solid line through the points (the last point left out).
void DrawLines(HDC hdc, COLORREF cr, std::initializer_list<POINT> aPoints);
// Fills (l,t,r,b) with a solid colour.
void FillSolid(HDC hdc, const RECT& rc, COLORREF cr);
// The pixels at (x, y) plus each offset.
void SetPixels(HDC hdc, COLORREF cr, int x, int y, std::span<const POINT> aOffsets);
