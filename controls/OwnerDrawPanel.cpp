/*
 * Handles painting first, then routes a few messages to the owner's events. OwnPaintMessage gets
 * the first look and ends the call when it takes the message; the switch then serves the assigned
 * events, and whatever they do not claim reaches TPanel::WndProc.
 */
#include "controls/OwnerDrawPanel.h"

#include "controls/FlatControl.h"

TOwnerDrawPanel::TOwnerDrawPanel(TComponent* AOwner)
    : TPanel(AOwner)
{
}

void TOwnerDrawPanel::WndProc(TMessage& Message)
{
    if (OwnPaintMessage(Handle(), Message, [this](HDC hdc) { OnPaint(hdc); }))
        return;
    switch (Message.Msg) {
    case WM_SETCURSOR:
        if (const TPanelSetCursorEvent fnEvent = OnSetCursor) {
            bool bHandled = false;
            fnEvent(this, LOWORD(Message.LParam), bHandled);
            // A result of 1 (TRUE) tells Windows to stop processing the cursor message; with the
            // flag still false the panel's own handling runs.
            if (bHandled) {
                Message.Result = 1;
                return;
            }
        }
        break;
    case WM_GETMINMAXINFO:
        if (const TPanelMinMaxInfoEvent fnEvent = OnGetMinMaxInfo; fnEvent && Message.LParam) {
            fnEvent(this, *reinterpret_cast<MINMAXINFO*>(Message.LParam));
            Message.Result = 0;
            return;
        }
        break;
    case WM_NCHITTEST:
        if (const TPanelNcHitTestEvent fnEvent = OnNcHittest) {
            // TPanel has not seen the message yet, so the handler starts from the result the
            // message came in with.
            int iResult = static_cast<int>(Message.Result);
            fnEvent(this, LOWORD(Message.LParam), HIWORD(Message.LParam), iResult);
            Message.Result = iResult;
            return;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        if (const TPanelMouseEvent fnEvent = Message.Msg == WM_LBUTTONDOWN ? OnLButtonDown : OnLButtonUp) {
            fnEvent(this, LOWORD(Message.LParam), HIWORD(Message.LParam));
            Message.Result = 0;
            return;
        }
        break;
    default:
        break;
    }
    TPanel::WndProc(Message);
}

void TOwnerDrawPanel::OnPaint(HDC hdc)
{
    RECT rc{0, 0, Width(), Height()};
    if (OnDraw) {
        OnDraw(this, hdc, rc);
        return;
    }
    HBRUSH hBrush = CreateSolidBrush(ColorToRGB(Color()));
    FillRect(hdc, &rc, hBrush);
    DeleteObject(hBrush);
}
