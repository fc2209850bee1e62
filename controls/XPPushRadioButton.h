// A stock radio button drawn as a push button with the looks of the XP push button; the
// checked state shows as the pressed look.
#pragma once

#include "controls/XPButton.h"

class TXPPushRadioButton : public TOwnerDrawButton<TRadioButton> {
public:
    explicit TXPPushRadioButton(TComponent* AOwner);

    // Replaces the drawing of the caption text.
    TDrawCaptionEvent OnDrawCaption;

protected:
    void OnPaint(HDC hdc) override;
    void DrawCaption(HDC hdc);
};
