// The look a flat push button (or push radio button) shows, for tests.
#pragma once

#include "support/WindowPixels.h"

// Named by the colour of the button's pixel (2, 2), painted anew: "normal", "default",
// "hot", "pressed" or "disabled"; "?" for any other colour.
inline const char* PushButtonLook(TControl* pButton)
{
    struct LOOK {
        COLORREF cr;
        const char* szName;
    };
    static const LOOK kLooks[] = {
        {0xA27D55, "normal"}, {0x854D27, "default"}, {0xA19E8D, "hot"}, {0x8E6D46, "pressed"}, {0xCAD6D8, "disabled"},
    };
    const COLORREF cr = ColorAt(PaintedImage(pButton), 2, 2);
    for (const LOOK& look : kLooks)
        if (look.cr == cr)
            return look.szName;
    return "?";
}
