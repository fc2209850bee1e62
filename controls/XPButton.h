// The push button of the dialogs: a stock button drawn in five looks (normal, default, hot,
// pressed, disabled) as a rounded, gradient-filled button with its caption centred.
#pragma once

#include "controls/FlatControl.h"

#include <functional>

// Draws a button's caption into the context, inside the rectangle given.
typedef std::function<void(TObject* Sender, HDC hDC, RECT& pRect)> TDrawCaptionEvent;

class TXPButton : public TOwnerDrawButton<TButton> {
public:
    explicit TXPButton(TComponent* AOwner);

    // Replaces the drawing of the caption text.
    TDrawCaptionEvent OnDrawCaption;

    // The looks on (0, 0, W, H), shared with the push radio button: background, frame and
    // interior, then the caption by fnCaption, then the corner pixels.
    typedef std::function<void(HDC hdc)> TCaptionDrawer;
    static void DrawNormal(HDC hdc, TControl* pControl, const TCaptionDrawer& fnCaption);
    static void DrawDefault(HDC hdc, TControl* pControl, const TCaptionDrawer& fnCaption);
    static void DrawHot(HDC hdc, TControl* pControl, const TCaptionDrawer& fnCaption);
    static void DrawPressed(HDC hdc, TControl* pControl, const TCaptionDrawer& fnCaption);
    static void DrawDisabled(HDC hdc, TControl* pControl, const TCaptionDrawer& fnCaption);
    // Paints through a memory bitmap of W x H copied in one block (straight into hdcPaint
    // when no bitmap can be made).
    static void PaintBuffered(HDC hdcPaint, int W, int H, const std::function<void(HDC hdc)>& fnDraw);
    // The caption of pControl in (4, 4, W - 4, H - 4): by the event when assigned, else the
    // text centred on one line, ending in an ellipsis when too long.
    static void DrawButtonCaption(HDC hdc, TControl* pControl, const TDrawCaptionEvent& fnEvent);

protected:
    void OnPaint(HDC hdc) override;
    virtual void DrawCaption(HDC hdc);

private:
    bool m_bFocusShown = false; // the last paint showed the focus rectangle
};
