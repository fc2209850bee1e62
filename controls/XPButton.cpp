/*
 * Paints a push button line by line and pixel by pixel with GDI. OnPaint picks a look from the
 * button's state and runs it inside PaintBuffered. The four enabled looks share DrawEnabled, which
 * lays down background, shadow and light edges, border, interior, caption and corner pixels in
 * that order, later steps overwriting earlier ones; the disabled look has its own shorter
 * sequence. The caption comes in as a callback, so the static look functions do not depend on how
 * it is drawn.
 */
#include "controls/XPButton.h"

#include <algorithm>
#include <string>

namespace {

// The values index CORNERPIXEL::acr, so their order has to match its four columns.
enum TLook { LOOK_NORMAL, LOOK_DEFAULT, LOOK_HOT, LOOK_PRESSED };

// CLR_INVALID is no RGB colour, so it can mark a look in which the pixel keeps what the interior
// drew there.
const COLORREF NONE = CLR_INVALID;

// A corner pixel of the enabled looks; a negative x counts from W, a negative y from H.
struct CORNERPIXEL {
    int x;
    int y;
    COLORREF acr[4]; // normal, default, hot, pressed
};

// Set in this order, after the caption.
const CORNERPIXEL kCorners[] = {
    {1, 2, {0xA79579, 0xA79579, 0xA79579, 0xA79579}},
    {2, 1, {0xA79579, 0xA79579, 0xA79579, 0xA79579}},
    {2, 2, {0xA27D55, 0x854D27, 0xA19E8D, 0x8E6D46}},
    {3, 2, {0xDDCFC0, NONE, NONE, 0xACA89D}},
    {2, 3, {0xDCCEBF, NONE, NONE, 0xB1ABA0}},
    {-2, 2, {0xA8957A, 0xA8957A, 0xA8957A, 0xA8957A}},
    {-3, 1, {0x9F8766, 0x9F8766, 0x9F8766, 0x9F8766}},
    {-3, 2, {0xA27D55, 0x854D27, 0xA19E8D, 0x927049}},
    {-4, 2, {0xE8DFD5, NONE, NONE, 0xB7B7B1}},
    {-3, 3, {0xDBCEBF, NONE, NONE, 0xBDB5A9}},
    {-2, -3, {0xA28B6A, 0xA28B6A, 0xA28B6A, 0xA28B6A}},
    {-3, -3, {0x906E48, 0x854D27, 0x6F8483, 0x9B774F}},
    {-3, -2, {0xA38C6C, 0xA38C6C, 0xA38C6C, 0xA38C6C}},
    {-3, -4, {0xBDBDB6, NONE, NONE, 0xD2CEC4}},
    {-4, -3, {0xB6B7B1, NONE, NONE, 0xDAD3CA}},
    {1, -3, {0x9F8665, 0x9F8665, 0x9F8665, 0x9F8665}},
    {2, -3, {0x93714A, 0x854D27, 0x718684, 0x98754D}},
    {2, -2, {0xAA987D, 0xAA987D, 0xAA987D, 0xAA987D}},
    {2, -4, {0xCAC7BF, NONE, NONE, 0xC7C5BC}},
    {3, -3, {0xB4AEA3, NONE, NONE, 0xCBC1B2}},
};

// The disabled look's corners: for each corner its two outermost pixels, the diagonal
// pixel and the diagonal's two inner neighbours.
struct DISABLEDCORNER {
    POINT aptOuter[2];
    POINT ptDiagonal;
    POINT aptInner[2];
};
const DISABLEDCORNER kDisabledCorners[] = {
    {{{1, 2}, {2, 1}}, {2, 2}, {{3, 2}, {2, 3}}},
    {{{-2, 2}, {-3, 1}}, {-3, 2}, {{-4, 2}, {-3, 3}}},
    {{{-2, -3}, {-3, -2}}, {-3, -3}, {{-4, -3}, {-3, -4}}},
    {{{1, -3}, {2, -2}}, {2, -3}, {{3, -3}, {2, -4}}},
};

int At(int i, int iExtent)
{
    return i < 0 ? iExtent + i : i;
}

// LineTo leaves out the end point: a line from (3, 1) to (W - 3, 1) covers x = 3 to W - 4. The old
// pen goes back before the delete, since a selected pen must not be deleted.
void Line(HDC hdc, int x1, int y1, int x2, int y2, COLORREF cr)
{
    HPEN hPen = CreatePen(PS_SOLID, 1, cr);
    HPEN hOld = SelectObject(hdc, hPen);
    MoveToEx(hdc, x1, y1, nullptr);
    LineTo(hdc, x2, y2);
    SelectObject(hdc, hOld);
    DeleteObject(hPen);
}

// One step of a gradient: iStart - iSpan * i / iDiv. The divisor is the button's height
// less 7 to 10; a button that low has one row of the gradient (i = 0), so a divisor below
// 1 is taken as 1.
int Ramp(int iStart, int iSpan, int i, int iDiv)
{
    // Integer division truncates: with H = 21 the normal face's red, Ramp(255, 15, j, 13), is 255
    // at j = 0, 249 at j = 6 and 240 at j = 13.
    return iStart - iSpan * i / std::max(iDiv, 1);
}

// The four border lines of the push button frame.
void BorderLines(HDC hdc, int W, int H, COLORREF cr)
{
    // The lines stop short of the corners: (1, 2), (2, 1) and their counterparts at the other
    // corners are left to the corner tables.
    Line(hdc, 3, 1, W - 3, 1, cr);
    Line(hdc, 3, H - 2, W - 3, H - 2, cr);
    Line(hdc, 1, 3, 1, H - 3, cr);
    Line(hdc, W - 2, 3, W - 2, H - 3, cr);
}

void NormalInterior(HDC hdc, int W, int H)
{
    Line(hdc, 4, H - 3, W - 4, H - 3, 0xC5D0D6);
    Line(hdc, 3, H - 4, W - 3, H - 4, 0xD6DFE2);
    Line(hdc, 2, H - 5, W - 4, H - 5, 0xE6EBEC);
    // These rows end at x = W - 5, since the two loops below shade columns W - 4 and W - 3 with
    // ramps of their own.
    for (int y = 2; y <= H - 6; y++) {
        const int j = y - 2;
        // Rows 2 and 3 start further right, leaving (2, 2), (3, 2) and (2, 3) to kCorners.
        const int x0 = y == 2 ? 4 : y == 3 ? 3 : 2;
        Line(hdc, x0, y, W - 4, y, RGB(Ramp(255, 15, j, H - 8), Ramp(255, 15, j, H - 8), Ramp(255, 21, j, H - 8)));
    }
    for (int y = 3; y <= H - 5; y++) {
        const int i = y - 3;
        SetPixelV(hdc, W - 4, y, RGB(Ramp(254, 21, i, H - 8), Ramp(254, 23, i, H - 8), Ramp(253, 29, i, H - 8)));
    }
    for (int y = 4; y <= H - 5; y++) {
        const int j = y - 4;
        SetPixelV(hdc, W - 3, y, RGB(Ramp(246, 19, j, H - 9), Ramp(244, 18, j, H - 9), Ramp(242, 26, j, H - 9)));
    }
}

// The default and the hot look share one interior with two colour sets.
void LitInterior(HDC hdc, int W, int H, bool bHot)
{
    Line(hdc, 3, 2, W - 3, 2, bHot ? 0xCFF0FF : 0xFFE7CE);
    Line(hdc, 3, H - 3, W - 3, H - 3, bHot ? 0x0097E5 : 0xEE8269);
    // Drawn before the side bands, which then cover its ends; the inner gradient stops at row H -
    // 6, so the middle of this row stays as drawn here.
    Line(hdc, 3, H - 5, W - 3, H - 5, 0xE6EBEC);
    for (int y = 3; y <= H - 4; y++) {
        const int r = y - 3;
        const COLORREF cr = bHot ? RGB(Ramp(253, 5, r, H - 7), Ramp(216, 38, r, H - 7), Ramp(137, 89, r, H - 7))
                                 : RGB(Ramp(188, 51, r, H - 7), Ramp(212, 39, r, H - 7), Ramp(246, 18, r, H - 7));
        // The first and last rows of the band run across the button; between them it is two pixels
        // wide on either side and frames the inner gradient.
        if (y == 3 || y == H - 4) {
            Line(hdc, 2, y, W - 2, y, cr);
        } else {
            Line(hdc, 2, y, 4, y, cr);
            Line(hdc, W - 4, y, W - 2, y, cr);
        }
    }
    for (int y = 4; y <= H - 6; y++) {
        const int i = y - 4;
        Line(hdc, 4, y, W - 4, y, RGB(Ramp(252, 12, i, H - 10), Ramp(252, 12, i, H - 10), Ramp(251, 17, i, H - 10)));
    }
}

void PressedInterior(HDC hdc, int W, int H)
{
    Line(hdc, 3, H - 3, W - 3, H - 3, 0xEEF1F2);
    Line(hdc, 3, H - 4, W - 3, H - 4, 0xE3E9EA);
    Line(hdc, 4, 2, W - 4, 2, 0xC1CCD1);
    for (int y = 3; y <= H - 5; y++) {
        // The ramp starts at row 4; row 3 would give k = -1, so it takes a fixed colour.
        const int k = y - 4;
        const COLORREF cr =
            y == 3 ? 0xCFD8DC : RGB(Ramp(229, 5, k, H - 9), Ramp(228, 4, k, H - 9), Ramp(221, 6, k, H - 9));
        Line(hdc, 3, y, W - 3, y, cr);
    }
    for (int y = 4; y <= H - 5; y++) {
        const int i = y - 4;
        SetPixelV(hdc, 2, y, RGB(Ramp(218, 4, i, H - 9), Ramp(216, 4, i, H - 9), Ramp(207, 6, i, H - 9)));
        SetPixelV(hdc, W - 3, y, RGB(Ramp(230, 4, i, H - 9), Ramp(230, 4, i, H - 9), Ramp(225, 7, i, H - 9)));
    }
}

void DrawEnabled(HDC hdc, TControl* pControl, TLook eLook, const TXPButton::TCaptionDrawer& fnCaption)
{
    const int W = pControl->Width();
    const int H = pControl->Height();
    // Has to come first: GetPixel below reads the parent's colour back from (0, 0) of this
    // context.
    FillParentBackground(hdc, pControl);
    // Shadow and light follow the parent's background.
    const COLORREF crBack = GetPixel(hdc, 0, 0);
    // Channels are shifted by fixed amounts and clamped so they cannot wrap: a background of
    // RGB(236, 233, 216) gives shadow (224, 219, 201) and light (250, 249, 245), and white gives
    // light (254, 254, 254).
    const int R = GetRValue(crBack);
    const int G = GetGValue(crBack);
    const int B = GetBValue(crBack);
    const COLORREF crShadow = RGB(R > 12 ? R - 12 : 0, G > 14 ? G - 14 : 0, B > 15 ? B - 15 : 0);
    const COLORREF crLight = RGB(std::min(R + 14, 254), std::min(G + 16, 254), std::min(B + 29, 254));
    Line(hdc, 1, 0, W - 2, 0, crShadow);
    Line(hdc, 0, 1, 0, H - 2, crShadow);
    Line(hdc, 2, H - 1, W - 1, H - 1, crLight);
    Line(hdc, W - 1, 2, W - 1, H - 1, crLight);
    BorderLines(hdc, W, H, XPCLR_BUTTON_BORDER);
    switch (eLook) {
    case LOOK_NORMAL:
        NormalInterior(hdc, W, H);
        break;
    case LOOK_DEFAULT:
    case LOOK_HOT:
        LitInterior(hdc, W, H, eLook == LOOK_HOT);
        break;
    case LOOK_PRESSED:
        PressedInterior(hdc, W, H);
        break;
    }
    // Called without a test, so fnCaption must not be empty. The corner pixels follow it, so a
    // drawer that strays into a corner cannot spoil them.
    fnCaption(hdc);
    for (const CORNERPIXEL& p : kCorners)
        if (p.acr[eLook] != NONE)
            SetPixelV(hdc, At(p.x, W), At(p.y, H), p.acr[eLook]);
    SetPixelV(hdc, 1, 1, crShadow);
    SetPixelV(hdc, W - 2, H - 2, crLight);
}

} // namespace

TXPButton::TXPButton(TComponent* AOwner)
    : TOwnerDrawButton<TButton>(AOwner, ODB_DBLCLK_PRESSES)
{
}

void TXPButton::OnPaint(HDC hdcPaint)
{
    PaintBuffered(hdcPaint, Width(), Height(), [this](HDC hdc) {
        const TCaptionDrawer fnCaption = [this](HDC h) { DrawCaption(h); };
        // The order decides which state wins: a default button under the mouse looks hot, and a
        // disabled one looks disabled whatever else is set.
        if (!Enabled())
            DrawDisabled(hdc, this, fnCaption);
        else if (m_bPressed)
            DrawPressed(hdc, this, fnCaption);
        else if (m_bMouseIn)
            DrawHot(hdc, this, fnCaption);
        else if (Default())
            DrawDefault(hdc, this, fnCaption);
        else
            DrawNormal(hdc, this, fnCaption);
        const bool bFocus = FocusLookWanted();
        NoteFocusLook(m_bFocusShown, bFocus);
        if (bFocus) {
            // DrawFocusRect inverts pixels, so it relies on the look having just been redrawn
            // beneath it; a second call on the same rectangle would erase it.
            const RECT rc{3, 3, Width() - 3, Height() - 3};
            DrawFocusRect(hdc, &rc);
        }
    });
}

void TXPButton::PaintBuffered(HDC hdcPaint, int W, int H, const std::function<void(HDC hdc)>& fnDraw)
{
    HDC hdcMem = CreateCompatibleDC(hdcPaint);
    // Made from hdcPaint because a new memory DC holds a monochrome bitmap, and one compatible
    // with that would lose the colours.
    HBITMAP hBitmap = hdcMem ? CreateCompatibleBitmap(hdcPaint, W, H) : nullptr;
    if (!hBitmap) {
        if (hdcMem)
            DeleteDC(hdcMem);
        fnDraw(hdcPaint);
        return;
    }
    HBITMAP hOld = SelectObject(hdcMem, hBitmap);
    // A new bitmap's contents are undefined, so fnDraw has to cover the whole W x H area before
    // the copy.
    fnDraw(hdcMem);
    BitBlt(hdcPaint, 0, 0, W, H, hdcMem, 0, 0, SRCCOPY);
    SelectObject(hdcMem, hOld);
    DeleteObject(hBitmap);
    DeleteDC(hdcMem);
}

void TXPButton::DrawNormal(HDC hdc, TControl* pControl, const TCaptionDrawer& fnCaption)
{
    DrawEnabled(hdc, pControl, LOOK_NORMAL, fnCaption);
}

void TXPButton::DrawDefault(HDC hdc, TControl* pControl, const TCaptionDrawer& fnCaption)
{
    DrawEnabled(hdc, pControl, LOOK_DEFAULT, fnCaption);
}

void TXPButton::DrawHot(HDC hdc, TControl* pControl, const TCaptionDrawer& fnCaption)
{
    DrawEnabled(hdc, pControl, LOOK_HOT, fnCaption);
}

void TXPButton::DrawPressed(HDC hdc, TControl* pControl, const TCaptionDrawer& fnCaption)
{
    DrawEnabled(hdc, pControl, LOOK_PRESSED, fnCaption);
}

void TXPButton::DrawDisabled(HDC hdc, TControl* pControl, const TCaptionDrawer& fnCaption)
{
    const int W = pControl->Width();
    const int H = pControl->Height();
    FillParentBackground(hdc, pControl);
    // FillRect leaves out the right and bottom edges, so the fill ends at column W - 2 and row H -
    // 2, where the border lines are then drawn over it.
    const RECT rcFace{2, 2, W - 1, H - 1};
    HBRUSH hFace = CreateSolidBrush(0xEAF4F5);
    FillRect(hdc, &rcFace, hFace);
    DeleteObject(hFace);
    BorderLines(hdc, W, H, 0xBAC7C9);
    fnCaption(hdc);
    auto Set = [&](POINT pt, COLORREF cr) { SetPixelV(hdc, At(pt.x, W), At(pt.y, H), cr); };
    for (const DISABLEDCORNER& c : kDisabledCorners) {
        for (POINT pt : c.aptOuter)
            Set(pt, 0xC7D5D8);
        Set(c.ptDiagonal, 0xCAD6D8);
        for (POINT pt : c.aptInner)
            Set(pt, 0xDEE9EA);
    }
}

void TXPButton::DrawCaption(HDC hdc)
{
    DrawButtonCaption(hdc, this, OnDrawCaption);
}

void TXPButton::DrawButtonCaption(HDC hdc, TControl* pControl, const TDrawCaptionEvent& fnEvent)
{
    const int W = pControl->Width();
    const int H = pControl->Height();
    // At 8 pixels the rectangle below would be empty (left 4, right 4), so neither the event nor
    // the text drawing runs.
    if (W <= 8 || H <= 8)
        return;
    RECT rc{4, 4, W - 4, H - 4};
    if (fnEvent) {
        fnEvent(pControl, hdc, rc);
        return;
    }
    const CCaptionDC caption(hdc, pControl);
    const std::string sCaption = pControl->Caption();
    DrawText(hdc, sCaption.data(), static_cast<int>(sCaption.size()), &rc,
             DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}
