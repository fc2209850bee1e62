// The flat list box: the flat frame, owner-drawn items handed to OnDrawItem2 with the
// drawing context itself, and the scroll requests of its bars as events.
#pragma once

#include "controls/FlatControl.h"
#include "platform/forms/StdCtrls.h"

typedef std::function<void(TObject* Sender, HDC hDC, int Index, RECT Rect, TOwnerDrawState State)> TDrawItem2Event;
typedef std::function<void(TObject* Sender, unsigned uSBCode, unsigned uPos)> TScrollNotifyEvent;

class TXPListBox : public TFlatFrame<TListBox> {
public:
    using TFlatFrame<TListBox>::TFlatFrame;
    void WndProc(TMessage& Message) override;

    // An owner-drawn item (Style not lbStandard) is painted; assigned, it replaces OnDrawItem.
    TDrawItem2Event OnDrawItem2;
    // The user scrolled: the request (a TScrollCode) and the thumb position.
    TScrollNotifyEvent OnHScroll;
    TScrollNotifyEvent OnVScroll;
};
