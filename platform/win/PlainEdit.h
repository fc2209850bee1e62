// The "Edit" class of plain windows: one line of text that paints itself. Typed characters
// go at the end of the text and backspace takes the last one away; with ES_NUMBER only
// digits are taken. It answers WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH, WM_SETFONT,
// WM_GETFONT, EM_SETMARGINS, EM_GETMARGINS, EM_LIMITTEXT and EM_GETLINECOUNT (always one
// line: what tells an edit control from other windows); a click gives it the focus.
// GUI thread only.
#pragma once

#include "platform/win/PlainWnd.h"

enum : DWORD {
    ES_NUMBER = 0x2000,
};

enum : UINT {
    EM_GETLINECOUNT = 0x00BA,
    EM_LIMITTEXT = 0x00C5,
    EM_SETMARGINS = 0x00D3,
    EM_GETMARGINS = 0x00D4,
};

// wParam of EM_SETMARGINS; the margins in lParam (left low word, right high word).
enum : WPARAM {
    EC_LEFTMARGIN = 0x0001,
    EC_RIGHTMARGIN = 0x0002,
};

// The class, registered on first use.
ATOM EditClass();
