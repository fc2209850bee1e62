// The quote board's grid: a draw grid that offers the raw mouse-button and key messages to
// events before its own handling. An event that leaves its handled flag set (the preset)
// keeps the message from the grid altogether.
#pragma once

#include "platform/forms/Grids.h"

#include <functional>

// x and y as the message carries them (unsigned 16-bit halves).
typedef std::function<void(TObject* Sender, int x, int y, bool& pHandled)> TGridMouseMsgEvent;
// dwKey is the virtual-key code.
typedef std::function<void(TObject* Sender, DWORD dwKey, bool& pHandled)> TGridKeyMsgEvent;

class TMsgDrawGrid : public TDrawGrid {
public:
    explicit TMsgDrawGrid(TComponent* AOwner);
    void WndProc(TMessage& Message) override;

    TGridMouseMsgEvent OnLButtonDown;
    TGridMouseMsgEvent OnLButtonUp;
    TGridMouseMsgEvent OnRButtonDown;
    TGridMouseMsgEvent OnRButtonUp;
    TGridKeyMsgEvent OnKeyDown2;
    TGridKeyMsgEvent OnKeyUp2;
};
