/*
 * Gives a radio button the drawing routines of TXPButton, choosing the look from the enabled,
 * pressed, checked and pointer states.
 */
#include "controls/XPPushRadioButton.h"

TXPPushRadioButton::TXPPushRadioButton(TComponent* AOwner)
    : TOwnerDrawButton<TRadioButton>(AOwner, ODB_REPAINT_CHANGED | ODB_REPAINT_TABSTOP)
{
}

// The push button's looks; no default look and no focus rectangle.
void TXPPushRadioButton::OnPaint(HDC hdcPaint)
{
    TXPButton::PaintBuffered(hdcPaint, Width(), Height(), [this](HDC hdc) {
        // The looks take the caption as a callback, so they decide when the text is drawn.
        const TXPButton::TCaptionDrawer fnCaption = [this](HDC h) { DrawCaption(h); };
        // The order sets the priority: disabled hides the checked state, and a checked button
        // keeps the pressed look under the pointer.
        if (!Enabled())
            TXPButton::DrawDisabled(hdc, this, fnCaption);
        else if (m_bPressed || Checked())
            TXPButton::DrawPressed(hdc, this, fnCaption);
        else if (m_bMouseIn)
            TXPButton::DrawHot(hdc, this, fnCaption);
        else
            TXPButton::DrawNormal(hdc, this, fnCaption);
    });
}

void TXPPushRadioButton::DrawCaption(HDC hdc)
{
    TXPButton::DrawButtonCaption(hdc, this, OnDrawCaption);
}
