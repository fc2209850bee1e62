// The base library's plain window: one platform window with a virtual window procedure.
// The handle-to-object link lives in one process-wide map; the object being created is
// handed to the shared window procedure through m_spWndCreating. GUI thread only.
#pragma once

#include "platform/win/PlainWnd.h"

class EWnd {
public:
    EWnd();
    virtual ~EWnd();
    EWnd(const EWnd&) = delete;
    EWnd& operator=(const EWnd&) = delete;

    // Messages of the bound window; the base answers with DefWindowProc.
    virtual LRESULT WndProc(UINT uMsg, WPARAM wParam, LPARAM lParam);

    // TRUE when the window exists and is bound to this object.
    BOOL Create(DWORD dwExStyle, DWORD dwStyle, int x, int y, int nWidth, int nHeight, HWND hParent);
    static EWnd* FromHandle(HWND hWnd);

    LRESULT DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam);
    HDC GetDC();
    void ReleaseDC(HDC hdc);
    // Without a context the window's own is taken and released; a font is selected for the
    // measurement and the old one restored.
    SIZE GetTextExtent(const char* szText, HDC hdc = nullptr, HFONT hFont = nullptr);
    // Invalidate, erase and update the whole window at once; both names do the same.
    void Redraw();
    void Refresh();
    void DestroyWindow();

    HWND m_hWnd;        // 0 until WM_CREATE binds the object, 0 again after WM_NCDESTROY
    BOOL m_bAutoDelete; // delete the object after WM_NCDESTROY
    int m_iWidth;       // client size from the last WM_SIZE
    int m_iHeight;

    static EWnd* m_spWndCreating; // the object whose window is being created
};
