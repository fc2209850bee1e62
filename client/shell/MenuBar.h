// The skinned caption and menu bar of the borderless main window: a background blended
// between two skin bitmaps, the main menu's top-level items as hot-tracked text buttons
// whose sub-menus pop up when clicked, an optional caption text, and the minimise,
// maximise/restore and close buttons. Dragging the empty bar moves the main window.
#pragma once

#include "include/EArray.h"
#include "include/EWnd.h"

class TMainMenu;
class TMenuItem;

class EMenuBar : public EWnd {
public:
    explicit EMenuBar(TMainMenu* pMenu);
    ~EMenuBar() override;

    LRESULT WndProc(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

    // At most 63 bytes, never half a double-byte character.
    void SetCaption(const char* szText);
    // Items were shown or hidden: their rectangles again.
    void Relayout();
    void OnSize(int cx, int cy);
    // The shown item under a client point, -1 when none.
    int HitItem(int x, int y) const;
    // The top-level menu item under a client point, null when none.
    TMenuItem* HitMenuItem(int x, int y) const;
    // Left edge of the caption buttons: the items and the caption lie left of it.
    int ButtonsLeft() const;

    // The bitmaps and skin values of ".\skin\default\".
    HBITMAP m_hLeftTop = nullptr;
    HBITMAP m_hRightTop = nullptr;
    HBITMAP m_hMin = nullptr;
    HBITMAP m_hMax = nullptr;
    HBITMAP m_hRestore = nullptr;
    HBITMAP m_hClose = nullptr;
    COLORREF m_crMenuText;
    COLORREF m_crHotBackground;
    COLORREF m_crCtrlBorder;
    COLORREF m_crCaptionText;
    char m_szCaption[64] = {};
    char m_szFontName[32] = {};
    int m_nFontSize;
    char m_szCaptionFontName[32] = {};
    int m_nCaptionFontSize;
    int m_nCaptionFontStyle; // bit 0 bold, bit 1 italic
    int m_bTracking = 0;
    int m_nDragX = -1;
    int m_nDragY = -1;
    int m_nHotItem = -1;
    int m_nShownItems = 0;
    TMainMenu* m_pMenu;
    EArray<RECT> m_aItemRects;
    // The top-level menu items that have rectangles, in their order.
    std::vector<TMenuItem*> m_aItems;

    // A drag handed to the window system, or moved here when it declined.
    bool m_bSystemMove = false;
    // Popping up a sub-menu and running the chosen item; tests answer in place of the user.
    static TMenuItem* (*s_pfnTrackPopup)(TMenuItem* pItem, int x, int y);

private:
    HWND TopWindow() const;
    bool TopMaximised() const;
    int BitmapWidth(HBITMAP hBitmap) const;
    void Paint(HDC hdc);
    void PaintBackground(HDC hdc);
    void InvalidateItem(int iItem);
    void OnMouseMove(WPARAM wKeys, int x, int y);
    void OnLButtonDown(int x, int y);
    void OnLButtonDblClk(int x, int y);
};
