// A panel whose owner draws all of it in one event and sees a few raw messages first: no
// background erase, no bevel, no caption of its own.
#pragma once

#include "platform/forms/ExtCtrls.h"

#include <functional>

typedef std::function<void(TObject* Sender, HDC hDC, RECT& pRect)> TPanelDrawEvent;
// x and y as the message carries them (unsigned 16-bit halves).
typedef std::function<void(TObject* Sender, int x, int y)> TPanelMouseEvent;
typedef std::function<void(TObject* Sender, int iHitTest, bool& bHandled)> TPanelSetCursorEvent;
typedef std::function<void(TObject* Sender, int x, int y, int& piResult)> TPanelNcHitTestEvent;
typedef std::function<void(TObject* Sender, MINMAXINFO& pmmi)> TPanelMinMaxInfoEvent;

class TOwnerDrawPanel : public TPanel {
public:
    explicit TOwnerDrawPanel(TComponent* AOwner);
    void WndProc(TMessage& Message) override;

    TPanelDrawEvent OnDraw;
    TPanelMouseEvent OnLButtonDown;
    TPanelMouseEvent OnLButtonUp;
    TPanelSetCursorEvent OnSetCursor;
    TPanelNcHitTestEvent OnNcHittest;
    TPanelMinMaxInfoEvent OnGetMinMaxInfo;

protected:
    // OnDraw on (0, 0, W, H), or a plain fill of Color when it is unassigned.
    void OnPaint(HDC hdc);
};
