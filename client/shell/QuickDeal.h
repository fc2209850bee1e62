// The quick-order strip inside the main window's Panel4: six order buttons (buy or sell, to
// open, to close today's position or to close), each with a lots box and a spin box, and the
// ticked mark "委托需确认". A press on an order button posts the notice message (wParam the
// slot 0-5, lParam the lots) to the main window, the parent of the strip's parent.
#pragma once

#include "include/EWnd.h"

class TImageList;

class EQuickDeal : public EWnd {
public:
    // pImages holds one picture per slot (may be null: the buttons are drawn bare).
    EQuickDeal(UINT uNotifyMsg, const TImageList* pImages, int nImageWidth, int nImageHeight);
    ~EQuickDeal() override;

    LRESULT WndProc(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

    // 3 x slot on an order button, 3 x slot + 1 or + 2 on the upper or lower half of its spin
    // box, -1 elsewhere.
    int HitTest(int x, int y) const;
    void Layout(int iHeight);
    // The lots typed into a slot's box: 0 when empty, -1 when it is no number within 0..10000.
    int Lots(int iSlot) const;

    enum : int {
        MAX_LOTS = 10000,
    };

    UINT m_uNotifyMsg;
    const TImageList* m_pImages;
    int m_nImageWidth;
    int m_nImageHeight;
    HFONT m_hFont;
    COLORREF m_crCtrlBorder;
    COLORREF m_crHotBackground;
    COLORREF m_crBackground;
    COLORREF m_crBorder;
    COLORREF m_crButtonFace;
    int m_bTracking;
    int m_nHotItem;
    HWND m_hEdits[6];
    RECT m_rcButtons[6];
    RECT m_rcLots[6];
    RECT m_rcSpins[6];
    int m_nPressed = -1; // the item the left button went down on

private:
    void OnCreate();
    void OnDestroy();
    void OnPaint(HDC hdc);
    void OnMouseMove(int x, int y);
    void OnMouseLeave();
    void OnLButtonDown(int x, int y, bool bDouble);
    void OnLButtonUp(int x, int y);
    void InvalidateItem(int iItem);
};

// Six pictures of 38 x 13 for the order buttons: 买开, 卖开, 买平今, 卖平今, 买平, 卖平.
class TComponent;
TImageList* MakeQuickDealPictures(TComponent* pOwner);
