// The message core: window handles, the process-wide posted-message FIFO, sent calls and
// the pre-dispatch filter. Everything here runs on the one GUI thread (the thread that
// created the QApplication) unless a function says otherwise.
#pragma once

#include "platform/PlatTypes.h"

#include <functional>

typedef LRESULT (*WNDPROC)(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Handles. A handle is an id in the handle table; it names a window procedure and the
// object behind it (a plain window, a form, or nothing for a windowless handle).
HWND AllocWindowHandle(WNDPROC pfnProc, void* pObject);
void FreeWindowHandle(HWND hWnd);
BOOL IsWindow(HWND hWnd);
void* GetWindowObject(HWND hWnd);
WNDPROC GetWindowProc(HWND hWnd);
WNDPROC SetWindowProc(HWND hWnd, WNDPROC pfnProc); // returns the old procedure

// Posted messages go through one FIFO drained from Qt's event loop, so nested loops
// (modal dialogs, message boxes) keep draining it. Any thread may post.
BOOL PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// On the GUI thread a direct call of the window procedure; from another thread it waits
// until the GUI thread has handled it. 0 for a handle that is not a window.
LRESULT SendMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// The application filter: sees every posted message and every input message (keys and
// mouse of the program's windows) before it is dispatched, never sent ones. Returning
// true swallows the message. One filter at a time; an empty function removes it.
typedef std::function<bool(MSG& msg)> MessageFilter;
void SetMessageFilter(MessageFilter fnFilter);

// Input messages from widgets enter here: filter first, then the window procedure.
// Returns false when the filter swallowed the message.
bool DispatchInputMessage(MSG& msg, LRESULT* pResult = nullptr);

// Handles every pending Qt event and posted message once, without waiting.
void ProcessMessages();

// Runs a nested loop until *pbDone becomes true (modal dialogs, blocking exchanges).
void RunModalLoop(const bool* pbDone);

bool IsGuiThread();
DWORD GetTickCount();
void Sleep(DWORD dwMilliseconds);
