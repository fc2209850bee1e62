// What the flat controls share: the colours of the flat look, the one-pixel flat frame of
// the edit-like controls, leave tracking, and the window procedure of the owner-drawn
// buttons (push button, check box, radio button, push radio button) with their hover and
// press tracking. GUI thread only.
#pragma once

#include "platform/forms/Controls.h"
#include "platform/forms/StdCtrls.h"

// Colours of the flat look (0xBBGGRR).
enum : COLORREF {
    XPCLR_FLAT_FRAME = 0xB99D7F,    // frame of every flat control; combo button and up-down outlines
    XPCLR_BUTTON_FACE = 0xFBCFB7,   // combo drop button and up-down face, normal
    XPCLR_HOT_FACE = 0xFDEFDD,      // the same under the mouse
    XPCLR_PRESSED_FACE = 0xF4A58A,  // the same while the left button is down
    XPCLR_GLYPH = 0x85614D,         // arrows of the combo box and the up-down
    XPCLR_DISABLED_TEXT = 0x92A1A1, // captions of disabled controls
    XPCLR_BOX_BORDER = 0x80511C,    // check box frame and radio button circle
    XPCLR_BUTTON_BORDER = 0x743C00, // frame of push buttons
};

// The flat frame: a one-pixel static edge instead of the sunken one...
void SetFlatFrameStyles(TCreateParams& Params);
// ...covered by a one-pixel frame in XPCLR_FLAT_FRAME, drawn after the inherited WM_NCPAINT.
void DrawFlatFrame(TControl* pControl);

// A stock control with the flat frame.
template <class TBase>
class TFlatFrame : public TBase {
public:
    using TBase::TBase;

    void WndProc(TMessage& Message) override
    {
        TBase::WndProc(Message);
        if (Message.Msg == WM_NCPAINT)
            DrawFlatFrame(this);
    }

protected:
    void CreateParams(TCreateParams& Params) override
    {
        TBase::CreateParams(Params);
        SetFlatFrameStyles(Params);
    }
};

// Arms one WM_MOUSELEAVE for the window.
void TrackMouseLeave(HWND hWnd);
// The pointer moved over the window: the first move after it came in sets rbMouseIn and
// arms leave tracking. True on that first move.
bool NoteMouseIn(HWND hWnd, bool& rbMouseIn);
// (x, y) lies in the control's client area.
bool InsideControl(TControl* pControl, int x, int y);
// Sets the look a paint shows (of a part that follows the mouse); a change repaints at once.
void ShowLook(HWND hWnd, int& rnLook, int nLook);
// The pointer left the window: clears rbMouseIn and repaints at once in the look nNormal.
// Nothing when the pointer was not in.
void NoteMouseLeft(HWND hWnd, bool& rbMouseIn, int& rnLook, int nNormal);
// Invalidates the whole client area without erasing and paints it at once.
void RepaintNow(HWND hWnd);

// For a control that draws its whole client area: WM_PAINT calls fnPaint with the paint
// context and WM_ERASEBKGND erases nothing. False for any other message.
template <class FPaint>
bool OwnPaintMessage(HWND hWnd, TMessage& Message, FPaint&& fnPaint)
{
    switch (Message.Msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hWnd, &ps);
        if (hdc)
            fnPaint(hdc);
        EndPaint(hWnd, &ps);
        Message.Result = 0;
        return true;
    }
    case WM_ERASEBKGND:
        Message.Result = 1;
        return true;
    default:
        return false;
    }
}

// Fills (0, 0, W, H) of an owner-drawn button with the brush its parent answers to
// WM_CTLCOLORBTN (the parent's colour); the brush stays the parent's.
void FillParentBackground(HDC hdc, TControl* pControl);

// The device context set up for a caption of the button family: the control's font
// (WM_GETFONT), transparent background, the font colour or, when the control is disabled,
// XPCLR_DISABLED_TEXT. The context's previous font, text colour and mode come back after.
class CCaptionDC {
public:
    CCaptionDC(HDC hdc, TControl* pControl);
    ~CCaptionDC();
    CCaptionDC(const CCaptionDC&) = delete;
    CCaptionDC& operator=(const CCaptionDC&) = delete;

private:
    HDC m_hdc;
    HFONT m_hOldFont;
    COLORREF m_crOldText;
    int m_iOldMode;
};

// How the window procedure of an owner-drawn button differs between the family's members.
typedef unsigned TOwnerDrawFlags;
enum : TOwnerDrawFlags {
    ODB_DBLCLK_PRESSES = 0x1,    // a double click is a second press
    ODB_REPAINT_CHANGED = 0x2,   // CM_CHANGED repaints (the check state shows)
    ODB_REPAINT_TABSTOP = 0x4,   // CM_TABSTOPCHANGED repaints
};

// A stock button control drawn wholly by OnPaint: the stock painting never runs, erasing
// does nothing, and the mouse keeps two flags the looks are chosen from.
template <class TBase>
class TOwnerDrawButton : public TBase {
public:
    void WndProc(TMessage& Message) override;

protected:
    TOwnerDrawButton(TComponent* AOwner, TOwnerDrawFlags uFlags);

    // Draws the whole client area into the paint context.
    virtual void OnPaint(HDC hdc) = 0;

    void OnMouseMove(WPARAM wKeys, int x, int y);
    void OnLButtonDown();
    void OnLButtonUp();
    void OnMouseLeave();

    // The button is held or has the focus.
    bool FocusLookWanted();
    // Records whether this paint shows the focus look, raising OnEnter when it appears and
    // OnExit when it goes.
    void NoteFocusLook(bool& rbShown, bool bShow);

    bool m_bMouseIn = false; // the pointer is over the control; leave tracking is armed
    bool m_bPressed = false; // the left button went down here and the pointer is inside

private:
    void Repaint();

    TOwnerDrawFlags m_uFlags;
};

extern template class TOwnerDrawButton<TButton>;
extern template class TOwnerDrawButton<TCheckBox>;
extern template class TOwnerDrawButton<TRadioButton>;
