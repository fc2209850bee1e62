/*
 * Puts a child edit inside the framed control and passes keys and focus on to it. The edit is made
 * during WM_CREATE, and its window procedure is then replaced by EditProcNew, which filters typed
 * characters before the saved procedure sees them.
 */
#include "controls/XPDateTimePicker.h"

namespace {

// The window procedure the child edits were made with.
WNDPROC g_pfnEditProc = nullptr;

// Returning 0 swallows a character: "/" arrives as "-", while a letter, or a control character
// other than backspace, never reaches the edit.
LRESULT EditProcNew(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_CHAR) {
        switch (wParam) {
        case ',':
        case '-':
        case '.':
        case '/':
        case '\\':
            wParam = '-';
            break;
        default:
            if (wParam != '\b' && !(wParam >= '0' && wParam <= '9'))
                return 0;
            break;
        }
    }
    // One saved pointer serves the edits of all pickers, which relies on them sharing the same
    // original procedure.
    return g_pfnEditProc(hWnd, uMsg, wParam, lParam);
}

} // namespace

TXPDateTimePicker::TXPDateTimePicker(TComponent* AOwner)
    : TFlatFrame<TCustomControl>(AOwner)
{
    // The window is always a tab stop.
    SetTabStop(true);
}

void TXPDateTimePicker::WndProc(TMessage& Message)
{
    // Keys sent to the outer window go to the edit and skip the base class; before the edit exists
    // they are answered with 0.
    if (Message.Msg == WM_KEYDOWN || Message.Msg == WM_KEYUP) {
        Message.Result = m_pEdit ? SendMessage(m_pEdit->Handle(), Message.Msg, Message.WParam, Message.LParam) : 0;
        return;
    }
    TFlatFrame<TCustomControl>::WndProc(Message);
    switch (Message.Msg) {
    case WM_CREATE:
        // The edit takes the control's font as its parent's.
        m_pEdit = new TEdit(this);
        m_pEdit->SetBorderStyle(bsNone);
        m_pEdit->SetBounds(2, 2, Width() - 12, Height() - 4);
        g_pfnEditProc = SetWindowProc(m_pEdit->Handle(), EditProcNew);
        break;
    case WM_SETFOCUS:
        if (m_pEdit) {
            SendMessage(m_pEdit->Handle(), EM_SETSEL, 0, -1);
            m_pEdit->SetFocus();
        }
        break;
    default:
        break;
    }
}
