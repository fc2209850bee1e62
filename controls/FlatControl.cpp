/*
 * Supplies the painting and mouse tracking that the flat controls have in common. TOwnerDrawButton
 * answers paint and erase messages itself, passes the rest to the stock control, and then updates
 * its hover and press flags from the mouse messages. Each change of those flags repaints at once,
 * so OnPaint can choose its look from them. The free functions do the same job for controls that
 * keep their own look number.
 */
#include "controls/FlatControl.h"

void SetFlatFrameStyles(TCreateParams& Params)
{
    Params.Style &= ~DWORD(WS_BORDER);
    Params.ExStyle &= ~DWORD(WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME);
    Params.ExStyle |= WS_EX_STATICEDGE;
}

void DrawFlatFrame(TControl* pControl)
{
    const HWND hWnd = pControl->Handle();
    HDC hdc = GetDC(hWnd);
    if (!hdc)
        return;
    const RECT rc{0, 0, pControl->Width(), pControl->Height()};
    HBRUSH hBrush = CreateSolidBrush(XPCLR_FLAT_FRAME);
    FrameRect(hdc, &rc, hBrush);
    // The brush is created for this call and was never selected into the context, so it can be
    // deleted here; keeping it would leak one GDI object per frame drawn.
    DeleteObject(hBrush);
    ReleaseDC(hWnd, hdc);
}

// Windows cancels the request once WM_MOUSELEAVE has been sent, so tracking must be armed again on
// the next entry. NoteMouseIn does that when the flag has been cleared.
void TrackMouseLeave(HWND hWnd)
{
    TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hWnd, 0};
    TrackMouseEvent(&tme);
}

bool NoteMouseIn(HWND hWnd, bool& rbMouseIn)
{
    if (rbMouseIn)
        return false;
    rbMouseIn = true;
    TrackMouseLeave(hWnd);
    return true;
}

bool InsideControl(TControl* pControl, int x, int y)
{
    return x >= 0 && y >= 0 && x < pControl->Width() && y < pControl->Height();
}

void RepaintNow(HWND hWnd)
{
    InvalidateRect(hWnd, nullptr, FALSE);
    UpdateWindow(hWnd);
}

// The comparison keeps a stream of mouse moves over the same part from repainting each time.
void ShowLook(HWND hWnd, int& rnLook, int nLook)
{
    if (nLook == rnLook)
        return;
    rnLook = nLook;
    RepaintNow(hWnd);
}

void NoteMouseLeft(HWND hWnd, bool& rbMouseIn, int& rnLook, int nNormal)
{
    if (!rbMouseIn)
        return;
    rbMouseIn = false;
    rnLook = nNormal;
    RepaintNow(hWnd);
}

void FillParentBackground(HDC hdc, TControl* pControl)
{
    const HWND hWnd = pControl->Handle();
    HBRUSH hBrush = reinterpret_cast<HBRUSH>(
        SendMessage(GetParent(hWnd), WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hWnd)));
    if (!hBrush)
        return; // no parent to ask
    const RECT rc{0, 0, pControl->Width(), pControl->Height()};
    FillRect(hdc, &rc, hBrush);
}

// WM_GETFONT answers null for a control on the system font; the context then keeps its font, and
// the destructor has none to put back.
CCaptionDC::CCaptionDC(HDC hdc, TControl* pControl)
    : m_hdc(hdc)
{
    HFONT hFont = reinterpret_cast<HFONT>(SendMessage(pControl->Handle(), WM_GETFONT, 0, 0));
    m_hOldFont = hFont ? SelectObject(hdc, hFont) : nullptr;
    m_iOldMode = SetBkMode(hdc, TRANSPARENT);
    m_crOldText = SetTextColor(hdc, pControl->Enabled() ? ColorToRGB(pControl->Font()->Color())
                                                        : COLORREF(XPCLR_DISABLED_TEXT));
}

CCaptionDC::~CCaptionDC()
{
    SetTextColor(m_hdc, m_crOldText);
    SetBkMode(m_hdc, m_iOldMode);
    if (m_hOldFont)
        SelectObject(m_hdc, m_hOldFont);
}

template <class TBase>
TOwnerDrawButton<TBase>::TOwnerDrawButton(TComponent* AOwner, TOwnerDrawFlags uFlags)
    : TBase(AOwner)
    , m_uFlags(uFlags)
{
}

// The owner-draw button style of the stock control maps onto handling WM_PAINT here: the
// stock painting is never reached, whatever style changes the stock control goes through.
template <class TBase>
void TOwnerDrawButton<TBase>::WndProc(TMessage& Message)
{
    // Rewritten before anything else sees it, so the inherited procedure and OnLButtonDown both
    // treat the second click as a press.
    if (Message.Msg == WM_LBUTTONDBLCLK && (m_uFlags & ODB_DBLCLK_PRESSES))
        Message.Msg = WM_LBUTTONDOWN;
    if (OwnPaintMessage(this->Handle(), Message, [this](HDC hdc) { OnPaint(hdc); }))
        return;
    // InvalidateRect only marks the area, so asking before the inherited call still lets the later
    // paint see the state that call sets.
    switch (Message.Msg) {
    case CM_ENABLEDCHANGED:
    case CN_DRAWITEM:
        InvalidateRect(this->Handle(), nullptr, FALSE);
        break;
    case CM_CHANGED:
        if (m_uFlags & ODB_REPAINT_CHANGED)
            InvalidateRect(this->Handle(), nullptr, FALSE);
        break;
    case CM_TABSTOPCHANGED:
        if (m_uFlags & ODB_REPAINT_TABSTOP)
            InvalidateRect(this->Handle(), nullptr, FALSE);
        break;
    default:
        break;
    }
    // The stock control handles the message first; the hover and press flags follow.
    TBase::WndProc(Message);
    switch (Message.Msg) {
    case WM_MOUSEMOVE:
        OnMouseMove(Message.WParam, GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
        break;
    case WM_LBUTTONDOWN:
        OnLButtonDown();
        break;
    case WM_LBUTTONUP:
        OnLButtonUp();
        break;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        break;
    default:
        break;
    }
}

template <class TBase>
void TOwnerDrawButton<TBase>::Repaint()
{
    RepaintNow(this->Handle());
}

// Entering with the left button held shows the pressed look at once. After that the look follows
// the pointer while the button is down: on a control 75 wide, a move to x = 80 releases it and a
// move back to x = 70 presses it again.
template <class TBase>
void TOwnerDrawButton<TBase>::OnMouseMove(WPARAM wKeys, int x, int y)
{
    const bool bLeft = (wKeys & MK_LBUTTON) != 0;
    if (NoteMouseIn(this->Handle(), m_bMouseIn)) {
        m_bPressed = bLeft;
        Repaint();
        return;
    }
    const bool bInside = InsideControl(this, x, y);
    if (m_bPressed) {
        if (!bInside) {
            m_bPressed = false;
            Repaint();
        }
    } else if (bLeft && bInside) {
        m_bPressed = true;
        Repaint();
    }
}

template <class TBase>
void TOwnerDrawButton<TBase>::OnLButtonDown()
{
    m_bPressed = true;
    Repaint();
}

template <class TBase>
void TOwnerDrawButton<TBase>::OnLButtonUp()
{
    m_bPressed = false;
    Repaint();
}

template <class TBase>
void TOwnerDrawButton<TBase>::OnMouseLeave()
{
    if (!m_bMouseIn)
        return;
    m_bMouseIn = false;
    m_bPressed = false;
    Repaint();
}

template <class TBase>
bool TOwnerDrawButton<TBase>::FocusLookWanted()
{
    return m_bPressed || (SendMessage(this->Handle(), BM_GETSTATE, 0, 0) & BST_FOCUS);
}

// The flag is stored before the event is raised, so a handler that causes another paint does not
// raise it twice.
template <class TBase>
void TOwnerDrawButton<TBase>::NoteFocusLook(bool& rbShown, bool bShow)
{
    if (bShow == rbShown)
        return;
    rbShown = bShow;
    const TNotifyEvent fnEvent = bShow ? this->OnEnter : this->OnExit;
    if (fnEvent)
        fnEvent(this);
}

// The member templates are defined only in this file, so a further base class needs an
// instantiation here and its extern declaration in the header.
template class TOwnerDrawButton<TButton>;
template class TOwnerDrawButton<TCheckBox>;
template class TOwnerDrawButton<TRadioButton>;
