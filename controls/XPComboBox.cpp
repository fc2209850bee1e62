/*
 * Lets the stock combo box do its own work and paints the flat look over the result. WndProc first
 * updates the button state from the mouse messages, then runs the stock procedure, and after a
 * WM_PAINT or WM_NCPAINT adds the drop button or the frame. The state in m_nButtonState joins the
 * two halves: the mouse handlers write it and OnPaint picks the face colour by it.
 */
#include "controls/XPComboBox.h"

#include "controls/FlatControl.h"
#include "controls/XPDraw.h"

namespace {

// The system version that gets the flat look (5.1: major * 10000 + minor); every system
// this program runs on counts as one.
const int kFlatVersion = 50001;

// Known from the first combo box created on; before that no message is intercepted.
int g_iWinVersion = 0;

// These values index kFaces in OnPaint, so the order of the colours there has to match them.
enum : int {
    BUTTON_NORMAL = 0,
    BUTTON_PRESSED = 1,
    BUTTON_HOT = 2,
};

// The chevron's pixels around (cx, cy).
const POINT kChevron[] = {
    {-3, -2}, {3, -2},
    {-4, -1}, {-3, -1}, {-2, -1}, {2, -1}, {3, -1}, {4, -1},
    {-3, 0}, {-2, 0}, {-1, 0}, {1, 0}, {2, 0}, {3, 0},
    {-2, 1}, {-1, 1}, {0, 1}, {1, 1}, {2, 1},
    {-1, 2}, {0, 2}, {1, 2},
    {0, 3},
};

} // namespace

void TXPComboBox::CreateParams(TCreateParams& Params)
{
    TComboBox::CreateParams(Params);
    if (g_iWinVersion == 0)
        g_iWinVersion = kFlatVersion;
    if (g_iWinVersion >= kFlatVersion)
        SetFlatFrameStyles(Params);
}

void TXPComboBox::WndProc(TMessage& Message)
{
    if (g_iWinVersion < kFlatVersion) {
        TComboBox::WndProc(Message);
        return;
    }
    // The second press of a double click comes as its own message. Rewriting it in place makes
    // both the state below and the stock procedure treat it as a plain press.
    if (Message.Msg == WM_LBUTTONDBLCLK)
        Message.Msg = WM_LBUTTONDOWN;
    switch (Message.Msg) {
    case WM_MOUSEMOVE:
        OnMouseMove(Message.WParam);
        break;
    case WM_LBUTTONDOWN:
        m_nButtonState = BUTTON_PRESSED;
        break;
    case WM_LBUTTONUP:
        OnLButtonUp(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
        break;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        Message.Result = 0;
        return;
    default:
        break;
    }
    TComboBox::WndProc(Message);
    if (Message.Msg == WM_PAINT) {
        // The stock procedure has already finished its paint cycle, so a new context is taken. It
        // is not limited to the update region, and the whole button can be redrawn whatever part
        // was invalid.
        HDC hdc = GetDC(Handle());
        if (hdc)
            OnPaint(hdc);
        ReleaseDC(Handle(), hdc);
    } else if (Message.Msg == WM_NCPAINT) {
        DrawFlatFrame(this);
    }
}

void TXPComboBox::OnMouseMove(WPARAM wKeys)
{
    NoteMouseIn(Handle(), m_bMouseIn);
    // The held button decides, not the place where it went down: entering the control with the
    // left button already down shows the pressed look.
    const int nState = (wKeys & MK_LBUTTON) ? BUTTON_PRESSED : BUTTON_HOT;
    ShowLook(Handle(), m_nButtonState, nState);
}

// Changes the state without asking for a repaint itself; the new face shows with the next
// WM_PAINT.
void TXPComboBox::OnLButtonUp(int x, int y)
{
    m_nButtonState = InsideControl(this, x, y) ? BUTTON_HOT : BUTTON_NORMAL;
}

void TXPComboBox::OnMouseLeave()
{
    NoteMouseLeft(Handle(), m_bMouseIn, m_nButtonState, BUTTON_NORMAL);
}

// Drawn over the stock painting: the drop button, and the left edge without its sunken lines.
void TXPComboBox::OnPaint(HDC hdc)
{
    COMBOBOXINFO cbi{};
    // The size has to be filled in before the call. If the message fails, the stock painting stays
    // as it is.
    cbi.cbSize = sizeof(cbi);
    if (!SendMessage(Handle(), CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&cbi)))
        return;
    RECT rc = cbi.rcButton;
    rc.top -= 2;
    static const COLORREF kFaces[] = {XPCLR_BUTTON_FACE, XPCLR_PRESSED_FACE, XPCLR_HOT_FACE};
    FillSolid(hdc, rc, kFaces[m_nButtonState]);
    const int L = rc.left;
    const int H = Height();
    DrawLines(hdc, XPCLR_FLAT_FRAME, {{L, rc.top}, {L, rc.bottom}});
    const COLORREF crBack = ColorToRGB(Color());
    // Two nested corners, at offsets 0 and 1, cover the top edge as far as the button and the
    // whole left edge.
    DrawLines(hdc, crBack, {{L - 1, 0}, {0, 0}, {0, H}});
    DrawLines(hdc, crBack, {{L - 1, 1}, {1, 1}, {1, H}});
    // With L = 80 and rc.right = 97 this gives 80 + (16 >> 1) = 88, so the chevron covers columns
    // 84 to 92.
    const int cx = L + ((rc.right - L - 1) >> 1);
    const int cy = rc.top + ((rc.bottom - rc.top) >> 1);
    SetPixels(hdc, XPCLR_GLYPH, cx, cy, kChevron);
}
