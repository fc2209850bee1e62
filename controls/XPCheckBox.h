// The check box of the dialogs: a stock check box drawn as a 13 x 13 box with a gradient
// face, a hot and a pressed look, a green check mark and the caption to its right.
#pragma once

#include "controls/FlatControl.h"

class TXPCheckBox : public TOwnerDrawButton<TCheckBox> {
public:
    explicit TXPCheckBox(TComponent* AOwner);

protected:
    void OnPaint(HDC hdc) override;
    void DrawNormal(HDC hdc);
    void DrawHot(HDC hdc);
    void DrawPressed(HDC hdc);
    void DrawDisabled(HDC hdc);
    void DrawCheckMarker(HDC hdc);
    void DrawCaption(HDC hdc);

private:
    // Background, one look's box image, the mark when checked, the caption.
    void DrawLook(HDC hdc, const COLORREF* pFace, bool bHotCentre);

    bool m_bFocusShown = false; // the last paint showed the focus rectangle
};

// The caption right of a box or circle: (19, 0, W, H), one line, left-aligned, vertically
// centred; nothing when W <= 17. With bFocus a focus rectangle hugs the text. Returns false
// when nothing was drawn.
bool DrawBoxCaption(HDC hdc, TControl* pControl, bool bFocus);
