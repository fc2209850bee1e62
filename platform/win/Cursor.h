// Mouse cursors. As the pointer moves over a window (or presses a button there), the window
// gets WM_SETCURSOR before the mouse message: wParam the window under the pointer, lParam the
// hit-test code (HTCLIENT) and the mouse message. It answers by SetCursor and TRUE; otherwise
// the default handling asks the parent first and then shows the window's own cursor. GUI thread.
#pragma once

#include "platform/core/PlatTypes.h"

#include <Qt>

class QWidget;

struct HCURSOR__;
typedef HCURSOR__* HCURSOR;

// Hit-test codes (WM_NCHITTEST answers, the low word of WM_SETCURSOR's lParam).
enum : int {
    HTERROR = -2,
    HTNOWHERE = 0,
    HTCLIENT = 1,
};

// The system cursors.
#define IDC_ARROW (reinterpret_cast<const char*>(32512))
#define IDC_IBEAM (reinterpret_cast<const char*>(32513))
#define IDC_WAIT (reinterpret_cast<const char*>(32514))
#define IDC_SIZENWSE (reinterpret_cast<const char*>(32642))
#define IDC_SIZENESW (reinterpret_cast<const char*>(32643))
#define IDC_SIZEWE (reinterpret_cast<const char*>(32644))
#define IDC_SIZENS (reinterpret_cast<const char*>(32645))
#define IDC_SIZEALL (reinterpret_cast<const char*>(32646))
#define IDC_NO (reinterpret_cast<const char*>(32648))
#define IDC_APPSTARTING (reinterpret_cast<const char*>(32650))

// A system cursor (hInstance null and an IDC_ value); null for anything else.
HCURSOR LoadCursor(void* hInstance, const char* szCursorName);
// The system cursor of a Qt shape (the same handle for the same shape).
HCURSOR CursorOfShape(Qt::CursorShape eShape);
// A cursor drawn from rows of text, all of one width: '#' black, 'o' white, any other
// character clear; the hot spot at (nHotX, nHotY). Null without rows. Kept for the process.
HCURSOR CreatePictureCursor(const char* const* ppRows, int nRows, int nHotX, int nHotY);
// The cursor a window's widget shows by itself (an edit's text cursor, the arrow).
HCURSOR ClassCursor();

// Shows the cursor over the window under the pointer (the one WM_SETCURSOR went to last);
// null hides it. Returns the cursor set before.
HCURSOR SetCursor(HCURSOR hCursor);
HCURSOR GetCursor();

// For the widgets that turn Qt's mouse events into messages: the pointer is over pUnder (the
// widget of a window's client area), where SetCursor shows from now on; CursorWidget is it.
void PointerOver(QWidget* pUnder);
QWidget* CursorWidget();
// PointerOver, then WM_SETCURSOR to hWnd for the mouse message uMouseMsg; returns the answer.
LRESULT SendSetCursor(HWND hWnd, QWidget* pUnder, UINT uMouseMsg);
