// Screen capture: a borderless full-screen form over a frozen picture of the screen. The
// user drags a rectangle with the left button, moves its sides, and double-clicks to save
// what lies inside the outline as PNG, JPG or BMP; Esc or the right button cancels. The
// outline is drawn with an inverting pen, so that drawing it again removes it.
#pragma once

#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

#include <QImage>

class TCaptureDlg : public TForm {
public:
    explicit TCaptureDlg(TComponent* AOwner);

    void FormCreate();
    void FormPaint();
    void FormKeyDown(WORD& Key);
    void FormMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
    void FormMouseMove(TShiftState Shift, int X, int Y);
    void FormMouseUp(TMouseButton Button, int X, int Y);
    void FormDblClick();

    void TakeScreenshot();
    // The first drag's band: from the anchor (left, top of m_rcSel) to m_ptDrag.
    void DrawBand();
    void NormaliseRect();
    void HitTestEdge(int X, int Y);

    TPanel* statPanel;
    TLabel* pX;
    TLabel* pY;
    TButton* btnOK;
    TButton* btnCancel;

    QImage m_Screen;
    bool m_bHasRect = false;
    bool m_bPanelMoved = false;
    RECT m_rcSel {0, 0, 0, 0};
    POINT m_ptDrag {0, 0};
    BYTE m_nEdge = 0; // 0 top, 1 bottom, 2 left, 3 right
    bool m_bGrabbed = false; // the left button went down on a side of the rectangle

private:
    enum : unsigned { SIDE_TOP = 1, SIDE_BOTTOM = 2, SIDE_LEFT = 4, SIDE_RIGHT = 8, SIDE_ALL = 15 };
    // Inverts the pixels that lie on the sides in uSides and on none of the others, each
    // once (the outline covers columns left to right and rows top to bottom, both included).
    void InvertSides(const RECT& rc, unsigned uSides);
    void InvertRow(int y, int x0, int x1);
    void InvertColumn(int x, int y0, int y1);
    // The sides that move with the grabbed one: itself and the two that touch it.
    unsigned MovingSides() const;
    // Asks for a file and writes the picture there; false when the user cancelled the
    // save dialog (the capture goes on).
    bool SaveSelection(const QImage& picture);
};

// "屏幕截图": after iSettleMs of handling messages (the menu closes) the owner is painted
// again, then the capture form runs modally. The modal result: mrOk when a picture was
// saved or a save failed with its message, mrCancel when the user cancelled.
int ShowCaptureDlg(TComponent* pOwner, int iSettleMs = 500);
