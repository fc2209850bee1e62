// Confining the mouse pointer to part of a chart while the user drags there. Rectangles are
// in the control's client coordinates; a null rectangle frees the pointer. The confinement
// ends by itself on the button's release, focus loss and leave (ClipCursor).
#pragma once

#include "platform/forms/Controls.h"

void ClipCursorToClient(const TControl* pControl, int iLeft, int iTop, int iRight, int iBottom);
void ClipCursorToRect(const TControl* pControl, const RECT* prc);
