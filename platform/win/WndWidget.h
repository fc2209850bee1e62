// Which Qt widget shows a window handle. GUI thread.
#pragma once

#include "platform/core/PlatTypes.h"

class QWidget;

// The widget that shows a handle (null for a windowless one or a handle that is gone), and the
// handle of a widget or of its nearest ancestor that has a live one (0 when none has).
void SetWindowWidget(HWND hWnd, QWidget* pWidget);
QWidget* GetWindowWidget(HWND hWnd);
HWND FindWindowHandle(const QWidget* pWidget);

// Qt gives a key to the window that has the focus when it reads the key, and drops a key for a
// window that a modal one blocks: keys typed while a modal window comes up would be lost where
// Windows hands them to the window that took the focus. A modal window just shown calls this:
// until it has the focus (a quarter of a second at most) everything but user input is handled,
// the input waiting its turn. The window may end its loop or go meanwhile (pbEnded, pbAlive).
void AwaitFocus(QWidget* pWindow, const bool* pbEnded = nullptr, const bool* pbAlive = nullptr);

// A modal window blocks the windows that were showing when it began; a window shown while it
// runs (the list that pops up when a condition triggers during an order dialog) takes input
// beside it, as on Windows, until the modal window ends. Modal windows call EnterModal before
// they show and LeaveModal once hidden; top-level windows call ShownDuringModal when shown.
void EnterModal(QWidget* pModal);
void LeaveModal(QWidget* pModal);
void ShownDuringModal(QWidget* pWindow);
