// The check box of the dialogs: a stock check box drawn as a 13 x 13 box with a gradient
// face, a hot and a pressed look, a green check mark and the caption to its right.
#pragma once

#include "controls/FlatControl.h"

// The check box and the radio button: a paint draws one of four looks whole.
template <class TBase>
class TXPBoxButton : public TOwnerDrawButton<TBase> {
protected:
    using TOwnerDrawButton<TBase>::TOwnerDrawButton;

    void OnPaint(HDC hdc) override
    {
        if (!this->Enabled())
            DrawDisabled(hdc);
        else if (this->m_bPressed)
            DrawPressed(hdc);
        else if (this->m_bMouseIn)
            DrawHot(hdc);
        else
            DrawNormal(hdc);
    }
    virtual void DrawNormal(HDC hdc) = 0;
    virtual void DrawHot(HDC hdc) = 0;
    virtual void DrawPressed(HDC hdc) = 0;
    virtual void DrawDisabled(HDC hdc) = 0;
};

class TXPCheckBox : public TXPBoxButton<TCheckBox> {
public:
    explicit TXPCheckBox(TComponent* AOwner);

protected:
    void DrawNormal(HDC hdc) override;
    void DrawHot(HDC hdc) override;
    void DrawPressed(HDC hdc) override;
    void DrawDisabled(HDC hdc) override;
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
