// Which Qt widget shows a window handle. GUI thread.
#pragma once

#include "platform/core/PlatTypes.h"

class QWidget;

// The widget that shows a handle (null for a windowless one or a handle that is gone), and the
// handle of a widget or of its nearest ancestor that has a live one (0 when none has).
void SetWindowWidget(HWND hWnd, QWidget* pWidget);
QWidget* GetWindowWidget(HWND hWnd);
HWND FindWindowHandle(const QWidget* pWidget);
