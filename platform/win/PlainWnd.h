// Plain windows: window classes, creation and destruction with the messages around them,
// placement, painting into a per-window back buffer, focus and mouse-leave tracking.
// A plain window is a widget that turns its Qt events into window messages; a window with
// no parent and neither WS_VISIBLE nor WS_POPUP is windowless (a handle and a procedure,
// no widget). The calls that only place, show, invalidate or focus also take the handle
// of any other widget registered with the message core. GUI thread only.
#pragma once

#include "platform/gdi/Gdi.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/Cursor.h"
#include "platform/win/WndWidget.h"

#include <QImage>
#include <QRegion>

#include <string>

typedef WORD ATOM;

// Class styles.
enum : UINT {
    CS_DBLCLKS = 0x0008,
};

// ShowWindow commands.
enum : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWNOACTIVATE = 4,
    SW_SHOW = 5,
    SW_SHOWNA = 8,
    SW_RESTORE = 9,
};

// System commands: wParam of WM_SYSCOMMAND (the low four bits are the system's own).
enum : WPARAM {
    SC_SIZE = 0xF000,
    SC_MOVE = 0xF010,
    SC_MINIMIZE = 0xF020,
    SC_MAXIMIZE = 0xF030,
    SC_CLOSE = 0xF060,
    SC_RESTORE = 0xF120,
    SC_SCREENSAVE = 0xF140,
};

// Window words of GetWindowLong and SetWindowLong.
enum : int {
    GWL_EXSTYLE = -20,
    GWL_STYLE = -16,
};

// lParam of WM_STYLECHANGING and WM_STYLECHANGED (wParam GWL_STYLE or GWL_EXSTYLE).
struct STYLESTRUCT {
    DWORD styleOld;
    DWORD styleNew;
};

// SetWindowPos flags and insert-after handles.
enum : UINT {
    SWP_NOSIZE = 0x0001,
    SWP_NOMOVE = 0x0002,
    SWP_NOZORDER = 0x0004,
    SWP_NOREDRAW = 0x0008,
    SWP_NOACTIVATE = 0x0010,
    SWP_SHOWWINDOW = 0x0040,
    SWP_HIDEWINDOW = 0x0080,
    SWP_NOOWNERZORDER = 0x0200,
};
#define HWND_TOP ((HWND)0)
#define HWND_TOPMOST ((HWND)-1)

// RedrawWindow flags.
enum : UINT {
    RDW_INVALIDATE = 0x0001,
    RDW_ERASE = 0x0004,
    RDW_UPDATENOW = 0x0100,
    RDW_FRAME = 0x0400,
};

// WM_SIZE kinds.
enum : WPARAM {
    SIZE_RESTORED = 0,
};

enum : DWORD {
    TME_HOVER = 0x00000001,
    TME_LEAVE = 0x00000002,
    TME_CANCEL = 0x80000000,
    HOVER_DEFAULT = 0xFFFFFFFF,
};

struct TRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};

// lParam of WM_NCCREATE and WM_CREATE.
struct CREATESTRUCT {
    void* lpCreateParams;
    void* hInstance;
    void* hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    const char* lpszName;
    const char* lpszClass;
    DWORD dwExStyle;
};

// lParam of WM_GETMINMAXINFO.
struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};

// 0 when the name is already registered.
ATOM RegisterWindowClass(const char* szName, WNDPROC pfnProc, UINT uClassStyle);

// Creates a window of a registered class at (x, y) (the parent's client coordinates, or the
// screen's for a window without parent) and sends it, in order: WM_GETMINMAXINFO (not for
// child windows), WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE; then shows it
// when WS_VISIBLE is given. Null when the class or the parent is unknown, when
// WM_NCCREATE answers FALSE or when WM_CREATE answers -1 (the window is then destroyed).
HWND CreateWindowEx(DWORD dwExStyle, ATOM atomClass, DWORD dwStyle, int x, int y, int nWidth, int nHeight,
                    HWND hParent);

// WM_DESTROY to the window and then to its children, then WM_NCDESTROY to the children and
// last to the window; each handle is freed after its WM_NCDESTROY.
BOOL DestroyWindow(HWND hWnd);

LRESULT DefWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// A window's text (WM_GETTEXTLENGTH, then WM_GETTEXT); empty when it answers neither.
std::string GetWindowText(HWND hWnd);

// The style words of a window (GWL_STYLE, GWL_EXSTYLE; 0 for other indices). Setting one
// sends WM_STYLECHANGING, then stores it and sends WM_STYLECHANGED, with a STYLESTRUCT;
// the window applies what it understands (a form: WS_THICKFRAME). Returns the old word.
// Windows of other kinds keep their words here: SetWindowStyleWord stores without a message.
LONG GetWindowLong(HWND hWnd, int nIndex);
LONG SetWindowLong(HWND hWnd, int nIndex, LONG lNewLong);
void SetWindowStyleWord(HWND hWnd, int nIndex, DWORD dwValue);

// Windows of other kinds that keep their own bounds and visibility (the form library's
// controls) lend a placer: SetWindowPos, MoveWindow, ShowWindow and GetWindowRect hand it
// their handles first, and a handle it answers false for goes on as a plain widget.
class CWindowPlacer {
public:
    // SetWindowPos with its flags (SWP_NOSIZE, SWP_NOMOVE, z-order, show or hide).
    virtual bool Place(HWND hWnd, HWND hInsertAfter, int x, int y, int cx, int cy, UINT uFlags) = 0;
    virtual bool Show(HWND hWnd, int nCmdShow, BOOL* pbWasVisible) = 0;
    // The window's rectangle with its frame, in screen coordinates.
    virtual bool WindowRect(HWND hWnd, RECT* prc) = 0;

protected:
    ~CWindowPlacer() = default;
};
void SetWindowPlacer(CWindowPlacer* pPlacer);

BOOL ShowWindow(HWND hWnd, int nCmdShow); // TRUE when the window was visible before
// The window's rectangle with its frame, in screen coordinates.
BOOL GetWindowRect(HWND hWnd, RECT* prc);
BOOL IsWindowVisible(HWND hWnd);
// Changing the size sends WM_SIZE, then changing the position sends WM_MOVE.
BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL bRepaint);
BOOL SetWindowPos(HWND hWnd, HWND hInsertAfter, int x, int y, int cx, int cy, UINT uFlags);
BOOL GetClientRect(HWND hWnd, RECT* prc);
HWND SetParent(HWND hWnd, HWND hNewParent); // returns the old parent
HWND GetParent(HWND hWnd);

// Painting. Invalid parts collect until UpdateWindow (or the widget's next paint) sends
// WM_PAINT to a visible window; BeginPaint hands out the window's back-buffer context and
// validates, EndPaint shows the painted part.
BOOL InvalidateRect(HWND hWnd, const RECT* prc, BOOL bErase);
BOOL UpdateWindow(HWND hWnd);
// RDW_INVALIDATE invalidates (RDW_ERASE: to be erased first), with RDW_FRAME the frame too;
// RDW_UPDATENOW paints what is invalid now: WM_PAINT, then WM_NCPAINT (wParam 1) when the
// frame is invalid. A plain window's invalid frame is painted by UpdateWindow and by its
// widget's next paint too; a window of another kind paints its frame after every WM_PAINT,
// so RDW_FRAME with RDW_INVALIDATE invalidates its whole client area.
BOOL RedrawWindow(HWND hWnd, const RECT* prcUpdate, void* hrgnUpdate, UINT uFlags);
HDC BeginPaint(HWND hWnd, PAINTSTRUCT* pPaint);
BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* pPaint);
// A context over the window's back buffer; GetDC(0) and a windowless window's context
// only measure text. ReleaseDC shows the parts the context drew on (nothing else).
HDC GetDC(HWND hWnd);
int ReleaseDC(HWND hWnd, HDC hdc);

// A copy of a plain window's back buffer (null image for a windowless one).
QImage GetWindowBuffer(HWND hWnd);
// The window's client area as it is shown, its visible children drawn over it (they paint
// what is invalid first), in client coordinates: prc's part of it, or the whole client area
// for null. A null image for a windowless or hidden window or an empty part.
QImage GetWindowPicture(HWND hWnd, const RECT* prc = nullptr);

// Windows of other kinds that paint into a back buffer of their own (the form library's
// controls) lend it to the painting calls above, which then serve them as plain windows.
class CWindowBuffer {
public:
    virtual CSurface* Surface() = 0;
    // InvalidateRect: the part to paint again (client coordinates, clipped to the client
    // area) and whether it is erased first.
    virtual void Invalidate(const QRect& rc, bool bErase) = 0;
    // UpdateWindow: WM_PAINT now when a part is invalid.
    virtual void Update() = 0;
    // BeginPaint: the invalid part, which becomes valid, and whether it is to be erased.
    virtual QRegion Validate(bool* pbErase) = 0;
    // EndPaint and ReleaseDC: what was drawn into the buffer is to be shown (empty: all of it).
    virtual void Present(const QRegion& rgn) = 0;

protected:
    ~CWindowBuffer() = default;
};
void SetWindowBuffer(HWND hWnd, CWindowBuffer* pBuffer); // null takes it away

// Focus moves with WM_KILLFOCUS to the old and WM_SETFOCUS to the new window (wParam the
// other one). SetFocus returns the window that had the focus.
HWND SetFocus(HWND hWnd);
HWND GetFocus();

// Activation of top-level windows: SetActiveWindow activates the top-level window that
// holds hWnd and returns the one that was active (0 when none of ours was). The window
// system answers the request: the window is active once the pending events are handled.
HWND SetActiveWindow(HWND hWnd);
HWND GetActiveWindow();

// Mouse capture. The capture window gets the mouse input of its top-level window, wherever
// the pointer is and whether a button is held or not, until the capture ends; the positions
// stay in its client coordinates. Any window with a widget (plain windows, form controls)
// can hold it. The window that loses it gets WM_CAPTURECHANGED with lParam the new capture
// window (0 when none): when another window takes it, on ReleaseCapture, when the window is
// hidden or destroyed, and when the program stops being the active one. SetCapture returns
// the previous capture window; a handle that is not a window takes nothing.
HWND SetCapture(HWND hWnd);
BOOL ReleaseCapture();
HWND GetCapture();

// Hands the move of the top-level window that holds hWnd to the window system, which moves
// it with the pointer while the left button stays down (the way a title bar drag does). TRUE
// when the window system took it; then the capture ends. FALSE where the window system
// does not move windows for a program: the caller moves the window itself.
BOOL StartSystemMove(HWND hWnd);

// TME_LEAVE arms one WM_MOUSELEAVE for the window; TME_HOVER arms one WM_MOUSEHOVER (lParam
// the point in client coordinates), posted once the pointer has rested within 4 px for
// dwHoverTime milliseconds (HOVER_DEFAULT: 400). TME_CANCEL disarms the kinds given with it.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* pTrack);
// The pointer left a window's widget: fires the armed WM_MOUSELEAVE as an input message.
// It also frees a confined pointer (ClipCursor).
void MouseLeft(HWND hWnd);
// The pointer's position on the screen; the point SetCursorPos recorded while it stands.
BOOL GetCursorPos(POINT* pPoint);
