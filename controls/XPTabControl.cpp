#include "controls/XPTabControl.h"

void TXPTabControl::WndProc(TMessage& Message)
{
    if (Message.Msg == WM_LBUTTONDOWN) {
        const int x = GET_X_LPARAM(Message.LParam);
        const int y = GET_Y_LPARAM(Message.LParam);
        for (int i = 0; i < TabCount(); i++) {
            const RECT rc = TabRect(i);
            if (x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom) {
                m_nTabClicking = i + 1;
                break;
            }
        }
    }
    TXPTabs<TTabControl>::WndProc(Message);
}
