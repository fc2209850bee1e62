/*
 * Offers a message to the events before the grid sees it. WndProc looks it up in two tables that
 * pair a message number with an event member and calls the matching event if one is assigned. A
 * message without an assigned event, or one whose event clears the flag, goes on to TDrawGrid.
 */
#include "controls/MsgDrawGrid.h"

namespace {

struct MOUSEROUTE {
    UINT uMsg;
    TGridMouseMsgEvent TMsgDrawGrid::*pEvent;
};
const MOUSEROUTE kMouseRoutes[] = {
    {WM_LBUTTONDOWN, &TMsgDrawGrid::OnLButtonDown},
    {WM_LBUTTONUP, &TMsgDrawGrid::OnLButtonUp},
    {WM_RBUTTONDOWN, &TMsgDrawGrid::OnRButtonDown},
    {WM_RBUTTONUP, &TMsgDrawGrid::OnRButtonUp},
};

struct KEYROUTE {
    UINT uMsg;
    TGridKeyMsgEvent TMsgDrawGrid::*pEvent;
};
const KEYROUTE kKeyRoutes[] = {
    {WM_KEYDOWN, &TMsgDrawGrid::OnKeyDown2},
    {WM_KEYUP, &TMsgDrawGrid::OnKeyUp2},
};

} // namespace

TMsgDrawGrid::TMsgDrawGrid(TComponent* AOwner)
    : TDrawGrid(AOwner)
{
}

void TMsgDrawGrid::WndProc(TMessage& Message)
{
    bool bHandled = false;
    for (const MOUSEROUTE& route : kMouseRoutes) {
        const TGridMouseMsgEvent fnEvent = this->*route.pEvent; // the handler may reassign it
        if (route.uMsg == Message.Msg && fnEvent) {
            bHandled = true;
            // The halves are zero-extended: a client x of -5, possible while the mouse is
            // captured, arrives as 65531.
            fnEvent(this, LOWORD(Message.LParam), HIWORD(Message.LParam), bHandled);
        }
    }
    for (const KEYROUTE& route : kKeyRoutes) {
        const TGridKeyMsgEvent fnEvent = this->*route.pEvent;
        if (route.uMsg == Message.Msg && fnEvent) {
            bHandled = true;
            fnEvent(this, static_cast<DWORD>(Message.WParam), bHandled);
        }
    }
    if (bHandled) {
        Message.Result = 0;
        return;
    }
    TDrawGrid::WndProc(Message);
}
