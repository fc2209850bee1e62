/*
 * Converts a client rectangle to screen coordinates corner by corner, since ClipCursor works on
 * the screen.
 */
#include "client/charts/ChartCursor.h"

#include "platform/msg/MsgCore.h"

void ClipCursorToClient(const TControl* pControl, int iLeft, int iTop, int iRight, int iBottom)
{
    RECT rc { iLeft, iTop, iRight, iBottom };
    ClipCursorToRect(pControl, &rc);
}

void ClipCursorToRect(const TControl* pControl, const RECT* prc)
{
    // Without a control the corners cannot be converted, so a null control frees the pointer just
    // as a null rectangle does.
    if (!prc || !pControl) {
        ClipCursor(nullptr);
        return;
    }
    const POINT ptTopLeft = pControl->ClientToScreen(POINT { prc->left, prc->top });
    const POINT ptBottomRight = pControl->ClientToScreen(POINT { prc->right, prc->bottom });
    RECT rcScreen { ptTopLeft.x, ptTopLeft.y, ptBottomRight.x, ptBottomRight.y };
    ClipCursor(&rcScreen);
}
