// The message core: window handles, the process-wide posted-message FIFO, sent calls and
// the pre-dispatch filter. Everything here runs on the one GUI thread (the thread that
// created the QApplication) unless a function says otherwise.
#pragma once

#include "platform/core/PlatTypes.h"

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

typedef LRESULT (*WNDPROC)(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Handles. A handle is an id in the handle table; it names a window procedure and the
// object behind it (a plain window, a form, or nothing for a windowless handle). Handle
// values are never reused within a process and are multiples of 16. The table is locked:
// any thread may ask about a handle.
HWND AllocWindowHandle(WNDPROC pfnProc, void* pObject);
void FreeWindowHandle(HWND hWnd);
BOOL IsWindow(HWND hWnd);
void* GetWindowObject(HWND hWnd);
WNDPROC GetWindowProc(HWND hWnd);
WNDPROC SetWindowProc(HWND hWnd, WNDPROC pfnProc); // returns the old procedure

// Posted messages go through one FIFO drained from Qt's event loop, one Qt event per
// message, so nested loops (modal dialogs, message boxes) keep draining it in order.
// Any thread may post. FALSE for a handle that is not a window; a message whose window is
// destroyed before it is dispatched is dropped.
BOOL PostMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// On the GUI thread a direct call of the window procedure; from another thread it waits
// until the GUI thread has handled it (inside whatever loop the GUI thread is running).
// 0 for a handle that is not a window.
LRESULT SendMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Runs fn on the GUI thread: at once when called there, else queued behind the messages
// posted so far and waited for. Any thread.
void RunOnGuiThread(const std::function<void()>& fn);

// The application filter: sees every posted message and every input message (keys and
// mouse of the program's windows) before it is dispatched, never sent ones. Returning
// true swallows the message. One filter at a time; an empty function removes it.
typedef std::function<bool(MSG& msg)> MessageFilter;
void SetMessageFilter(MessageFilter fnFilter);

// Input messages from widgets enter here: filter first, then the window procedure.
// Returns false when the filter swallowed the message. The key message of a key press
// carries sTyped, the GBK text the press types after it (as WM_CHAR or WM_SYSCHAR).
bool DispatchInputMessage(MSG& msg, LRESULT* pResult = nullptr, std::string_view sTyped = {});

// For the filter: the text the key press of this key message types when the message passes;
// empty for a key that types nothing and for any message but the one being filtered.
std::string_view TypedText(const MSG& msg);

// The pointer's screen position as the last mouse message brought it (msg.pt of posted and key
// messages): the window system is not asked per message. Before any mouse message, asked once.
POINT LastPointerPos();

// Pointer confinement, kept in software: while a rectangle (screen coordinates, right and
// bottom exclusive) is set, the position of every mouse message but the wheel's is clamped
// into it before the filter and the window see it. A null rectangle ends it, and so do the
// release of a mouse button, focus loss and the pointer leaving a window (MouseLeft).
BOOL ClipCursor(const RECT* prc);
// The rectangle in force; FALSE when the pointer is free.
BOOL GetClipCursor(RECT* prc);
void EndCursorClip();
// Moves the pointer where the window system allows and records the point, which stands for
// the pointer's position until a mouse message arrives elsewhere or the system pointer moves.
BOOL SetCursorPos(int x, int y);
// The recorded point while it still stands; false when it does not.
bool RecordedCursorPos(POINT* pPoint);

// Handles every pending Qt event and posted message once, without waiting.
void ProcessMessages();
// The same but for the user's keyboard and mouse input, which waits: for a wait inside a
// handler that must not run the user's next command under it.
void ProcessMessagesWithoutInput();

// Runs a nested loop until *pbDone becomes true. The flag is set by something that runs
// on the GUI thread inside the loop (a message, a widget event, a timer).
void RunModalLoop(const bool* pbDone);

// Waits on the GUI thread for a worker: dispatches Qt events, posted messages and messages
// the worker sends until bDone is true (set by any thread) or, when pThread is given, that
// thread has ended; an ended thread is joined (pThread is then no longer joinable). A flag
// set while the GUI thread is idle wakes it within a few milliseconds. When it returns on
// the flag the thread may still run: wait for it again with this call, never with a plain
// join, while it may still send.
void WaitWhileDispatching(const std::atomic<bool>& bDone, std::thread* pThread = nullptr);

bool IsGuiThread();
// Milliseconds since an arbitrary start, wrapping at 32 bits. Any thread.
DWORD GetTickCount();
// Tests: the stepped timers' clock, which GetTickCount runs ahead by.
void SetTickCountLead(uint64_t uMilliseconds);
void Sleep(DWORD dwMilliseconds);
