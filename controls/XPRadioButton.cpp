/*
 * Draws a radio button from an antialiased ring, a table of face pixels and a small dot. The
 * public line and circle routines blend with what the context already holds, so the background has
 * to be painted before them. DrawLook and DrawDisabled keep that order: background, ring, face if
 * there is one, dot if checked, caption. Positions derive from the control's height, which keeps
 * the parts centred on each other.
 */
#include "controls/XPRadioButton.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// Pixels an image leaves as they are.
#define ____ CLR_INVALID

// The first index is the row and the second the column. Skipped entries around the rim let the
// ring drawn earlier show through.
const COLORREF kNormalImage[13][13] = {
    {____, ____, ____, ____, ____, ____, ____, ____, ____, ____, ____, ____, ____},
    {____, ____, ____, ____, ____, 0xC1B7A7, 0xDADCDA, 0xC6BAAB, ____, ____, ____, ____, ____},
    {____, ____, ____, 0xBFB5A6, 0xDBE0E0, 0xDEE2E2, 0xE2E5E5, 0xE5E8E8, 0xE9ECEC, 0xCDC1B2, ____, ____, ____},
    {____, ____, 0xBFB5A6, 0xDBE0E0, 0xDEE2E2, 0xE2E5E5, 0xE5E8E8, 0xE9ECEC, 0xECEFEF, 0xEFF1F1, 0xD0C4B5, ____, ____},
    {____, ____, 0xDBE0E0, 0xDEE2E2, 0xE2E5E5, 0xE5E8E8, 0xE9ECEC, 0xECEFEF, 0xEFF1F1, 0xF1F3F3, 0xF4F5F5, ____, ____},
    {____, 0xC1B7A7, 0xDEE2E2, 0xE2E5E5, 0xE5E8E8, 0xE9ECEC, 0xECEFEF, 0xEFF1F1, 0xF1F3F3, 0xF4F5F5, 0xF6F7F7, 0xD5C8B9, ____},
    {____, 0xDADCDA, 0xE2E5E5, 0xE5E8E8, 0xE9ECEC, 0xECEFEF, 0xEFF1F1, 0xF1F3F3, 0xF4F5F5, 0xF6F7F7, 0xF8F9F9, 0xF5F4F2, ____},
    {____, 0xC6BAAB, 0xE5E8E8, 0xE9ECEC, 0xECEFEF, 0xEFF1F1, 0xF1F3F3, 0xF4F5F5, 0xF6F7F7, 0xF8F9F9, 0xFAFBFB, 0xD8CBBC, ____},
    {____, ____, 0xE9ECEC, 0xECEFEF, 0xEFF1F1, 0xF1F3F3, 0xF4F5F5, 0xF6F7F7, 0xF8F9F9, 0xFAFBFB, 0xFCFDFD, ____, ____},
    {____, ____, 0xCDC1B2, 0xEFF1F1, 0xF1F3F3, 0xF4F5F5, 0xF6F7F7, 0xF8F9F9, 0xFAFBFB, 0xFCFDFD, 0xD9CCBC, ____, ____},
    {____, ____, ____, 0xD0C4B5, 0xF4F5F5, 0xF6F7F7, 0xF8F9F9, 0xFAFBFB, 0xFCFDFD, 0xD9CCBC, ____, ____, ____},
    {____, ____, ____, ____, ____, 0xD5C8B9, 0xF5F4F2, 0xD8CBBC, ____, ____, ____, ____, ____},
    {____, ____, ____, ____, ____, ____, ____, ____, ____, ____, ____, ____, ____},
};
const COLORREF kHotImage[13][13] = {
    {____, ____, ____, ____, ____, ____, ____, ____, ____, ____, ____, ____, ____},
    {____, ____, ____, ____, ____, 0x94B6BC, 0x8CD4F4, 0x83AFBC, ____, ____, ____, ____, ____},
    {____, ____, ____, 0x9FB9BC, 0x9CDFFE, 0x8CD9FD, 0x84D6FD, 0x7CD3FC, 0x74D0FC, 0x71A8BA, ____, ____, ____},
    {____, ____, 0x9FB9BC, 0x9CDFFE, 0x98DCFB, 0xB3E3F7, 0xD7EDF2, 0xACE0F6, 0x7BD1FA, 0x63C8FB, 0x65A3BA, ____, ____},
    {____, ____, 0x9CDFFE, 0x98DCFB, 0xDAEEF2, 0xDFEFF1, 0xDFEFF1, 0xDFEFF1, 0xD8EDF2, 0x6DCBF9, 0x54C2FA, ____, ____},
    {____, 0x94B6BC, 0x8CD9FD, 0xB3E3F7, 0xDFEFF1, 0xDFEFF1, 0xDFEFF1, 0xDFEFF1, 0xDFEFF1, 0x9CD9F5, 0x4EC0FA, 0x589EB9, ____},
    {____, 0x8CD4F4, 0x84D6FD, 0xD7EDF2, 0xDFEFF1, 0xDFEFF1, 0xDFEFF1, 0xDFEFF1, 0xDFEFF1, 0xD4EBF2, 0x48BDF9, 0x45B7F0, ____},
    {____, 0x83AFBC, 0x7CD3FC, 0xACE0F6, 0xDFEFF1, 0xDFEFF1, 0xDFEFF1, 0xDFEFF1, 0xDFEFF1, 0x97D7F5, 0x43BBF9, 0x519BB9, ____},
    {____, ____, 0x74D0FC, 0x7BD1FA, 0xD8EDF2, 0xDFEFF1, 0xDFEFF1, 0xDFEFF1, 0xD7ECF1, 0x59C2F8, 0x3EB9F9, ____, ____},
    {____, ____, 0x71A8BA, 0x63C8FB, 0x6DCBF9, 0x9CD9F5, 0xD4EBF2, 0x97D7F5, 0x59C2F8, 0x3EB9F9, 0x4E99B9, ____, ____},
    {____, ____, ____, 0x65A3BA, 0x54C2FA, 0x4EC0FA, 0x48BDF9, 0x43BBF9, 0x3EB9F9, 0x4E99B9, ____, ____, ____},
    {____, ____, ____, ____, ____, 0x589EB9, 0x45B7F0, 0x519BB9, ____, ____, ____, ____, ____},
    {____, ____, ____, ____, ____, ____, ____, ____, ____, ____, ____, ____, ____},
};
const COLORREF kPressedImage[13][13] = {
    {____, ____, ____, ____, ____, ____, ____, ____, ____, ____, ____, ____, ____},
    {____, ____, ____, ____, ____, 0xA0998A, 0xAFB7B6, 0xA6A091, ____, ____, ____, ____, ____},
    {____, ____, ____, 0x9E9787, 0xADB7B7, 0xB1BBBC, 0xB6C1C1, 0xBBC6C7, 0xC0CCCD, 0xB1AC9D, ____, ____, ____},
    {____, ____, 0x9E9787, 0xADB7B7, 0xB1BBBC, 0xB6C1C1, 0xBBC6C7, 0xC0CCCD, 0xC5D1D2, 0xC8D5D7, 0xB6B2A4, ____, ____},
    {____, ____, 0xADB7B7, 0xB1BBBC, 0xB6C1C1, 0xBBC6C7, 0xC0CCCD, 0xC5D1D2, 0xC8D5D7, 0xCCDADB, 0xCFDDDF, ____, ____},
    {____, 0xA0998A, 0xB1BBBC, 0xB6C1C1, 0xBBC6C7, 0xC0CCCD, 0xC5D1D2, 0xC8D5D7, 0xCCDADB, 0xCFDDDF, 0xD3E1E3, 0xBDBAAB, ____},
    {____, 0xAFB7B6, 0xB6C1C1, 0xBBC6C7, 0xC0CCCD, 0xC5D1D2, 0xC8D5D7, 0xCCDADB, 0xCFDDDF, 0xD3E1E3, 0xD6E5E6, 0xD6E2E2, ____},
    {____, 0xA6A091, 0xBBC6C7, 0xC0CCCD, 0xC5D1D2, 0xC8D5D7, 0xCCDADB, 0xCFDDDF, 0xD3E1E3, 0xD6E5E6, 0xD9E8EA, 0xC1BEB0, ____},
    {____, ____, 0xC0CCCD, 0xC5D1D2, 0xC8D5D7, 0xCCDADB, 0xCFDDDF, 0xD3E1E3, 0xD6E5E6, 0xD9E8EA, 0xDBEBED, ____, ____},
    {____, ____, 0xB1AC9D, 0xC8D5D7, 0xCCDADB, 0xCFDDDF, 0xD3E1E3, 0xD6E5E6, 0xD9E8EA, 0xDBEBED, 0xC2C0B2, ____, ____},
    {____, ____, ____, 0xB6B2A4, 0xCFDDDF, 0xD3E1E3, 0xD6E5E6, 0xD9E8EA, 0xDBEBED, 0xC2C0B2, ____, ____, ____},
    {____, ____, ____, ____, ____, 0xBDBAAB, 0xD6E2E2, 0xC1BEB0, ____, ____, ____, ____, ____},
    {____, ____, ____, ____, ____, ____, ____, ____, ____, ____, ____, ____, ____},
};
// The dot's skipped corners keep the face colours beneath, which rounds the 5 x 5 square.
const COLORREF kDot[5][5] = {
    {____, 0xA6DCA9, 0x4ABF4D, 0x9ED2A0, ____},
    {0xA6DCA9, 0x51D555, 0x3FC342, 0x27A82A, 0x98CC9A},
    {0x4ABF4D, 0x3FC343, 0x35B938, 0x20A222, 0x249624},
    {0x9ED2A0, 0x26A829, 0x21A121, 0x109213, 0x97C998},
    {____, 0x98CC9A, 0x239626, 0x97C898, ____},
};
const COLORREF kDisabledDot[5][5] = {
    {____, 0xC1CED0, 0xB7C1C2, 0xC1CED0, ____},
    {0xC1CED0, 0xB5BFC0, 0xB5BFC0, 0xB5BFC0, 0xC1CED0},
    {0xB7C1C2, 0xB5BFC0, 0xB5BFC0, 0xB5BFC0, 0xB7C1C2},
    {0xC1CED0, 0xB5BFC0, 0xB5BFC0, 0xB5BFC0, 0xC1CED0},
    {____, 0xC1CED0, 0xB7C1C2, 0xC1CED0, ____},
};

#undef ____

const COLORREF kDisabledCircle = 0xBBC8CA;

// Centres the 13 pixel circle vertically: height 20 gives 7 >> 1 = 3. A control lower than 13
// gives a negative top, and the circle is cut off at both ends.
int CircleTop(int H)
{
    return (H - 13) >> 1;
}

// Sets the image's pixels with its top-left corner at (x, y), column by column.
template <int N>
void SetImage(HDC hdc, int x, int y, const COLORREF (&aImage)[N][N])
{
    // N comes from the array type, so the same code serves the 13 x 13 faces and the 5 x 5 dots.
    // The table is read as [row][column], hence [j][i].
    for (int i = 0; i < N; i++)
        for (int j = 0; j < N; j++)
            if (aImage[j][i] != CLR_INVALID)
                SetPixelV(hdc, x + i, y + j, aImage[j][i]);
}

// The weights add up to 1000 and the sum is not divided back, so white gives 255000. That is
// enough here because the values are merely compared with each other.
int Luminance(COLORREF cr)
{
    return 299 * GetRValue(cr) + 587 * GetGValue(cr) + 114 * GetBValue(cr);
}

// Each component goes from the smaller of the pixel's and the line's toward the larger by
// k / 255 of their difference.
void Blend(HDC hdc, int x, int y, COLORREF c, int k)
{
    // The result depends on the pixel already there, so drawing the same line twice gives a
    // stronger line.
    const COLORREF p = GetPixel(hdc, x, y);
    if (p == CLR_INVALID)
        return; // outside the picture
    // k = 0 gives the smaller component and k = 255 the larger: 100 and 200 with k = 64 give 100 +
    // 25.09, cut to 125.
    auto Mix = [k](int a, int b) {
        return static_cast<int>(std::min(a, b) + k / 255.0 * std::abs(a - b));
    };
    SetPixel(hdc, x, y,
             RGB(Mix(GetRValue(p), GetRValue(c)), Mix(GetGValue(p), GetGValue(c)), Mix(GetBValue(p), GetBValue(c))));
}

} // namespace

// Draws both end points in the full colour and, on a slanted line, shares each step between the
// two pixels nearest to the ideal line. The fraction is kept in a 16-bit accumulator whose
// overflow marks the move to the next column or row.
void DrawAntialiasedLine(HDC hdc, int x0, int y0, int x1, int y1, COLORREF c)
{
    // After the swap y never decreases, so the loops need a sign for x alone.
    if (y1 < y0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    SetPixel(hdc, x0, y0, c);
    const int s = x1 >= x0 ? 1 : -1;
    const int ax = std::abs(x1 - x0);
    const int dy = y1 - y0;
    int x = x0;
    int y = y0;
    // Horizontal, vertical and exactly diagonal lines hit pixel centres and need no blending. The
    // loop includes the end point; when both points are equal it runs zero times and the single
    // pixel set above remains.
    if (dy == 0 || ax == 0 || ax == dy) {
        for (int i = 0; i < std::max(ax, dy); i++) {
            if (ax)
                x += s;
            if (dy)
                y++;
            SetPixel(hdc, x, y, c);
        }
        return;
    }
    // The weight passed to Plot is the share the old pixel keeps: 0 gives the line's colour and
    // 255 leaves the pixel. Blend counts from the smaller component, so the weight is turned round
    // when the pixel is not lighter than the line.
    const int Lc = Luminance(c);
    // Weight w toward the pixel when it is the lighter one, else toward the line.
    auto Plot = [&](int px, int py, int w) { Blend(hdc, px, py, c, Luminance(GetPixel(hdc, px, py)) > Lc ? w : 255 - w); };
    uint16_t acc = 0;
    if (dy > ax) {
        // The sideways move for one row, in 65536ths of a pixel. As ax is less than dy here, it
        // fits 16 bits. For ax = 2 and dy = 4 it is 32768, half a pixel per row.
        const uint16_t inc = static_cast<uint16_t>((int64_t(ax) * 65536) / dy);
        // One step fewer than dy, because the end point is set on its own after the loop.
        for (int i = 0; i < dy - 1; i++) {
            const uint16_t old = acc;
            acc = static_cast<uint16_t>(acc + inc);
            // A sum that is not larger than before has wrapped, so a whole column was passed. With
            // inc = 32768 the first row gives 32768 and no move; the second wraps to 0 and moves x
            // by s.
            if (acc <= old)
                x += s;
            y++;
            // The top eight bits are the distance from column x towards x + s. In the example the
            // first row has w = 128, nearly an even split; the second has w = 0, so x takes the
            // full colour and its neighbour is unchanged.
            const int w = acc >> 8;
            Plot(x, y, w);
            Plot(x + s, y, 255 - w);
        }
    } else {
        // The same method with the axes exchanged for flat lines: x moves at every step, y when
        // the sum wraps. The second pixel is at y + 1 because y grows downwards after the swap.
        const uint16_t inc = static_cast<uint16_t>((int64_t(dy) * 65536) / ax);
        for (int i = 0; i < ax - 1; i++) {
            const uint16_t old = acc;
            acc = static_cast<uint16_t>(acc + inc);
            if (acc <= old)
                y++;
            x += s;
            const int w = acc >> 8;
            Plot(x, y, w);
            Plot(x, y + 1, 255 - w);
        }
    }
    SetPixel(hdc, x1, y1, c);
}

// Approximates the circle by a closed polygon of twelve points, symmetrical about both axes.
void DrawAntialiasedCircle(HDC hdc, int cx, int cy, int r, COLORREF c)
{
    // Rounded to the nearest pixel: r = 6 gives e = floor(5.0) = 5 and g = floor(3.098) = 3, so
    // one quarter runs through (6, 0), (5, -3), (3, -5) and (0, -6) around the centre.
    const int e = static_cast<int>(std::floor(r * 0.75 + 0.5));
    const int g = static_cast<int>(std::floor(r * 0.433 + 0.5));
    const POINT apt[] = {
        {cx + r, cy}, {cx + e, cy - g}, {cx + g, cy - e}, {cx, cy - r}, {cx - g, cy - e}, {cx - e, cy - g},
        {cx - r, cy}, {cx - e, cy + g}, {cx - g, cy + e}, {cx, cy + r}, {cx + g, cy + e}, {cx + e, cy + g},
    };
    const int n = static_cast<int>(std::size(apt));
    for (int i = 0; i < n; i++) {
        const POINT& a = apt[i];
        // The remainder joins the last point back to the first and closes the ring.
        const POINT& b = apt[(i + 1) % n];
        DrawAntialiasedLine(hdc, a.x, a.y, b.x, b.y, c);
    }
}

TXPRadioButton::TXPRadioButton(TComponent* AOwner)
    : TXPBoxButton<TRadioButton>(AOwner, ODB_REPAINT_CHANGED | ODB_REPAINT_TABSTOP)
{
}

void TXPRadioButton::DrawNormal(HDC hdc)
{
    DrawLook(hdc, kNormalImage);
}

void TXPRadioButton::DrawHot(HDC hdc)
{
    DrawLook(hdc, kHotImage);
}

void TXPRadioButton::DrawPressed(HDC hdc)
{
    DrawLook(hdc, kPressedImage);
}

void TXPRadioButton::DrawLook(HDC hdc, const COLORREF (&aImage)[13][13])
{
    // Must come first, since the ring's edge pixels are mixed with the colours found in the
    // context.
    FillParentBackground(hdc, this);
    const int top = CircleTop(Height());
    // Centre 7 and radius 6 cover columns 1 to 13, the same square the face image fills from (1,
    // top). The image goes on afterwards and replaces the ring's soft pixels on the inside.
    DrawAntialiasedCircle(hdc, 7, top + 6, 6, XPCLR_BOX_BORDER);
    SetImage(hdc, 1, top, aImage);
    if (Checked())
        DrawCheckMarker(hdc);
    DrawCaption(hdc);
}

// Sets no face image, so the parent's background shows inside the grey ring.
void TXPRadioButton::DrawDisabled(HDC hdc)
{
    FillParentBackground(hdc, this);
    DrawAntialiasedCircle(hdc, 7, CircleTop(Height()) + 6, 6, kDisabledCircle);
    if (Checked())
        DrawCheckMarker(hdc);
    DrawCaption(hdc);
}

void TXPRadioButton::DrawCheckMarker(HDC hdc)
{
    // Columns 5 to 9 are centred on the ring's column 7. Vertically (H - 5) >> 1 equals
    // CircleTop(H) + 4 for any height, so the dot cannot drift by a pixel: height 20 gives 7 for
    // the dot and 3 for the ring's top.
    SetImage(hdc, 5, (Height() - 5) >> 1, Enabled() ? kDot : kDisabledDot);
}

void TXPRadioButton::DrawCaption(HDC hdc)
{
    // The focus look goes with the caption alone; the ring and face do not change with it.
    DrawBoxCaption(hdc, this, FocusLookWanted());
}
