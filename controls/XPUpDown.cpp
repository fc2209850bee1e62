#include "controls/XPUpDown.h"

#include "controls/FlatControl.h"
#include "controls/XPDraw.h"

namespace {

enum : int {
    ARROW_NONE = 0,
    ARROW_UP_PRESSED = 1,
    ARROW_DOWN_PRESSED = 2,
    ARROW_UP_HOT = 3,
    ARROW_DOWN_HOT = 4,
};

enum : COLORREF {
    CLR_HOT_OUTLINE = 0xE4B198,
    CLR_PRESSED_OUTLINE = 0xD99285,
};

// The chevrons around (x, y), y the up tip's row less one, and (x, h), h the down tip's row.
const POINT kUpArrow[] = {
    {0, -1},
    {-1, 0}, {0, 0}, {1, 0},
    {-2, 1}, {-1, 1}, {0, 1}, {1, 1}, {2, 1},
    {-3, 2}, {-2, 2}, {-1, 2}, {1, 2}, {2, 2}, {3, 2},
};
const POINT kDownArrow[] = {
    {0, 0},
    {-1, -1}, {0, -1}, {1, -1},
    {-2, -2}, {-1, -2}, {0, -2}, {1, -2}, {2, -2},
    {-3, -3}, {-2, -3}, {-1, -3}, {1, -3}, {2, -3}, {3, -3},
};

} // namespace

void TXPUpDown::WndProc(TMessage& Message)
{
    if (Message.Msg == WM_LBUTTONDBLCLK)
        Message.Msg = WM_LBUTTONDOWN;
    if (OwnPaintMessage(Handle(), Message, [this](HDC hdc) { OnPaint(hdc); }))
        return;
    const int x = GET_X_LPARAM(Message.LParam);
    const int y = GET_Y_LPARAM(Message.LParam);
    switch (Message.Msg) {
    case WM_MOUSEMOVE:
        OnMouseMove(Message.WParam, x, y);
        break;
    case WM_LBUTTONDOWN:
        OnLButtonDown(x, y);
        break;
    case WM_LBUTTONUP:
        OnLButtonUp(x, y);
        break;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        Message.Result = 0;
        return;
    default:
        break;
    }
    TUpDown::WndProc(Message);
}

int TXPUpDown::HalfAt(int x, int y) const
{
    const bool bVert = Orientation() == udVertical;
    const int iPos = bVert ? y : x;
    const int iSize = bVert ? Height() : Width();
    if (iPos < (iSize >> 1))
        return 1;
    if (iPos >= iSize - (iSize >> 1))
        return 2;
    return 0;
}

void TXPUpDown::OnLButtonDown(int x, int y)
{
    // The stock press repaints.
    m_nArrowState = HalfAt(x, y);
}

void TXPUpDown::OnLButtonUp(int x, int y)
{
    const int iHalf = InsideControl(this, x, y) ? HalfAt(x, y) : 0;
    m_nArrowState = iHalf ? iHalf + 2 : ARROW_NONE;
}

void TXPUpDown::OnMouseMove(WPARAM wKeys, int x, int y)
{
    NoteMouseIn(Handle(), m_bMouseIn);
    const int iHalf = HalfAt(x, y);
    const int nState = iHalf == 0 ? ARROW_NONE : (wKeys & MK_LBUTTON) ? iHalf : iHalf + 2;
    ShowLook(Handle(), m_nArrowState, nState);
}

void TXPUpDown::OnMouseLeave()
{
    NoteMouseLeft(Handle(), m_bMouseIn, m_nArrowState, ARROW_NONE);
}

void TXPUpDown::OnPaint(HDC hdc)
{
    const int W = Width();
    const int H = Height();
    if (Orientation() != udVertical) {
        // Nothing of its own: what the parent painted behind it shows.
        if (HWND hParent = GetParent(Handle())) {
            HDC hdcParent = GetDC(hParent);
            BitBlt(hdc, 0, 0, W, H, hdcParent, Left(), Top(), SRCCOPY);
            ReleaseDC(hParent, hdcParent);
        }
        return;
    }
    FillSolid(hdc, RECT{0, 0, W, H}, XPCLR_BUTTON_FACE);
    DrawLines(hdc, XPCLR_FLAT_FRAME, {{0, 0}, {W - 1, 0}, {W - 1, H - 1}, {-1, H - 1}});
    if (m_nArrowState != ARROW_NONE) {
        const bool bHot = m_nArrowState >= ARROW_UP_HOT;
        const bool bUpper = m_nArrowState == ARROW_UP_PRESSED || m_nArrowState == ARROW_UP_HOT;
        HPEN hPen = CreatePen(PS_SOLID, 1, bHot ? CLR_HOT_OUTLINE : CLR_PRESSED_OUTLINE);
        HBRUSH hBrush = CreateSolidBrush(bHot ? XPCLR_HOT_FACE : XPCLR_PRESSED_FACE);
        HPEN hOldPen = SelectObject(hdc, hPen);
        HBRUSH hOldBrush = SelectObject(hdc, hBrush);
        const int cyHalf = (H + 1) >> 1;
        if (bUpper)
            Rectangle(hdc, 0, 1, W - 1, cyHalf);
        else
            Rectangle(hdc, 0, H - cyHalf, W - 1, H - 1);
        SelectObject(hdc, hOldPen);
        SelectObject(hdc, hOldBrush);
        DeleteObject(hPen);
        DeleteObject(hBrush);
    }
    const int x = (W - 1) >> 1;
    const int y = H >> 2;
    SetPixels(hdc, XPCLR_GLYPH, x, y, kUpArrow);
    SetPixels(hdc, XPCLR_GLYPH, x, H - y, kDownArrow);
}
