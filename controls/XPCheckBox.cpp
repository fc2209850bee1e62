/*
 * Draws a check box as a 13 x 13 pixel box at the left, centred vertically, with a caption to its
 * right. The enabled looks go through DrawLook and differ in face table and hot centre; the
 * disabled look draws a plain outline. Both add the check mark when checked and finish with
 * DrawCaption, which notes the focus state only if DrawBoxCaption reports that it drew.
 */
#include "controls/XPCheckBox.h"

#include <algorithm>
#include <string>

namespace {

// The face colours along the box's diagonal, d = x + y - 2 for the inner pixels (1..11).
const COLORREF kNormalFace[21] = {
    0xD7DCDC, 0xD7DCDC, 0xD7DCDC, 0xD9DEDE, 0xDBE0E0, 0xDEE2E2, 0xE2E5E5, 0xE5E8E8, 0xE9ECEC, 0xECEFEF, 0xEFF1F1,
    0xF1F3F3, 0xF4F5F5, 0xF6F7F7, 0xF8F9F9, 0xFAFBFB, 0xFCFDFD, 0xFEFEFE, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
};
const COLORREF kHotFace[21] = {
    0xCFF0FF, 0xC6EDFF, 0xBAE9FF, 0xACE4FE, 0x9CDFFE, 0x8CD9FD, 0x84D6FD, 0x7CD3FC, 0x74D0FC, 0x6BCCFB, 0x63C8FB,
    0x5AC5FA, 0x54C2FA, 0x4EC0FA, 0x48BDF9, 0x43BBF9, 0x3EB9F9, 0x3AB7F9, 0x36B6F8, 0x33B4F8, 0x30B3F8,
};
const COLORREF kPressedFace[21] = {
    0xA7B0B0, 0xA7B0B0, 0xA7B0B0, 0xAAB3B3, 0xADB7B7, 0xB1BBBC, 0xB6C1C1, 0xBBC6C7, 0xC0CCCD, 0xC5D1D2, 0xC8D5D7,
    0xCCDADB, 0xCFDDDF, 0xD3E1E3, 0xD6E5E6, 0xD9E8EA, 0xDBEBED, 0xDDEDEF, 0xDFEFF1, 0xDFEFF1, 0xDFEFF1,
};
const COLORREF kHotCentre = 0xE3E7E7;
const COLORREF kDisabledBox = 0xBBC8CA;
const COLORREF kCheckMark = 0x21A121;

// The check mark: x in control coordinates, y below the box's top.
const POINT kMark[] = {
    {10, 3}, {9, 4}, {10, 4}, {4, 5}, {8, 5}, {9, 5}, {10, 5}, {4, 6}, {5, 6}, {7, 6}, {8, 6},
    {9, 6},  {4, 7}, {5, 7},  {6, 7}, {7, 7}, {8, 7}, {5, 8},  {6, 8}, {7, 8}, {6, 9},
};

int BoxTop(int H)
{
    // With H = 17 the box starts at row 2; below a height of 13 the result is negative and the top
    // of the box is cut off.
    return (H - 13) >> 1;
}

} // namespace

TXPCheckBox::TXPCheckBox(TComponent* AOwner)
    : TXPBoxButton<TCheckBox>(AOwner, ODB_REPAINT_CHANGED)
{
}

void TXPCheckBox::DrawNormal(HDC hdc)
{
    DrawLook(hdc, kNormalFace, false);
}

void TXPCheckBox::DrawHot(HDC hdc)
{
    DrawLook(hdc, kHotFace, true);
}

void TXPCheckBox::DrawPressed(HDC hdc)
{
    DrawLook(hdc, kPressedFace, false);
}

void TXPCheckBox::DrawLook(HDC hdc, const COLORREF* pFace, bool bHotCentre)
{
    FillParentBackground(hdc, this);
    const int top = BoxTop(Height());
    for (int x = 0; x < 13; x++) {
        for (int y = 0; y < 13; y++) {
            COLORREF cr;
            // Inner x and y run from 1 to 11, so x + y - 2 stays within the table's 21 entries:
            // (1, 1) gives 0 and (11, 11) gives 20. The hot centre takes 3 to 9, leaving the table
            // a ring two pixels wide.
            if (x == 0 || y == 0 || x == 12 || y == 12)
                cr = XPCLR_BOX_BORDER;
            else if (bHotCentre && x >= 3 && x <= 9 && y >= 3 && y <= 9)
                cr = kHotCentre;
            else
                cr = pFace[x + y - 2];
            SetPixelV(hdc, 1 + x, top + y, cr);
        }
    }
    if (Checked())
        DrawCheckMarker(hdc);
    DrawCaption(hdc);
}

void TXPCheckBox::DrawDisabled(HDC hdc)
{
    FillParentBackground(hdc, this);
    const int top = BoxTop(Height());
    const RECT rc{1, top, 14, top + 13};
    HBRUSH hBrush = CreateSolidBrush(kDisabledBox);
    // FrameRect draws the outline alone, so the parent's background shows inside the box.
    FrameRect(hdc, &rc, hBrush);
    DeleteObject(hBrush);
    if (Checked())
        DrawCheckMarker(hdc);
    DrawCaption(hdc);
}

void TXPCheckBox::DrawCheckMarker(HDC hdc)
{
    const COLORREF cr = Enabled() ? kCheckMark : kDisabledBox;
    const int top = BoxTop(Height());
    for (POINT pt : kMark)
        SetPixelV(hdc, pt.x, top + pt.y, cr);
}

void TXPCheckBox::DrawCaption(HDC hdc)
{
    const bool bFocus = FocusLookWanted();
    if (DrawBoxCaption(hdc, this, bFocus))
        NoteFocusLook(m_bFocusShown, bFocus);
}

bool DrawBoxCaption(HDC hdc, TControl* pControl, bool bFocus)
{
    const int W = pControl->Width();
    const int H = pControl->Height();
    if (W <= 17 || H <= 0)
        return false;
    const std::string sCaption = pControl->Caption();
    SIZE size{0, 0};
    {
        // The text is measured and drawn while this object is alive, so both use the same state of
        // hdc and the focus rectangle fits the text.
        const CCaptionDC caption(hdc, pControl);
        GetTextExtentPoint32(hdc, sCaption.data(), static_cast<int>(sCaption.size()), &size);
        RECT rc{19, 0, W, H};
        DrawText(hdc, sCaption.data(), static_cast<int>(sCaption.size()), &rc, DT_SINGLELINE | DT_VCENTER);
    }
    if (bFocus) {
        // Starts two pixels left of the text and is kept inside the control: with W = 100, H = 17
        // and a 60 x 13 text it is (17, 2, 79, 15).
        const RECT rc{17, std::max((H - size.cy) >> 1, 0), std::min(17 + size.cx + 2, W),
                      std::min((H + size.cy) >> 1, H)};
        DrawFocusRect(hdc, &rc);
    }
    return true;
}
