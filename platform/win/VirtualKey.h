// Virtual-key codes of key messages, and the code of a Qt key press.
#pragma once

#include "platform/core/PlatTypes.h"

#include <qnamespace.h>

class QKeyEvent;

enum : UINT {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_SNAPSHOT = 0x2C,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    // '0'..'9' and 'A'..'Z' are their ASCII codes.
    VK_NUMPAD0 = 0x60,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_F12 = 0x7B,
    VK_F24 = 0x87,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,
    VK_OEM_1 = 0xBA, // ;:
    VK_OEM_PLUS = 0xBB,
    VK_OEM_COMMA = 0xBC,
    VK_OEM_MINUS = 0xBD,
    VK_OEM_PERIOD = 0xBE,
    VK_OEM_2 = 0xBF, // /?
    VK_OEM_3 = 0xC0, // `~
    VK_OEM_4 = 0xDB, // [{
    VK_OEM_5 = 0xDC, // \|
    VK_OEM_6 = 0xDD, // ]}
    VK_OEM_7 = 0xDE, // '"
};

// The virtual key of a press or release (US layout for the symbol keys); 0 for a key
// that has none.
UINT VirtualKeyOf(const QKeyEvent* pEvent);

// The Qt key of a virtual key (the unshifted one for the symbol keys); 0 for none.
int QtKeyOf(UINT uVk);

// The message of a press or release (WM_KEYDOWN, WM_KEYUP, or their WM_SYS variants with Alt
// held; 0 for a key without a virtual key) and its lParam: repeat count 1, scan code,
// context bit for Alt, previous-state and transition bits.
struct KEYMSG {
    UINT uMsg;
    UINT uVk;
    LPARAM lParam;
};
KEYMSG KeyMessageOf(const QKeyEvent* pEvent, bool bDown);

// The key-state word of mouse messages (MK_LBUTTON, MK_SHIFT, ...).
WPARAM MouseKeysOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);

// The down, up and double-click messages of a mouse button (the middle button has no
// double click: a second down).
struct BUTTONMSGS {
    Qt::MouseButton button;
    UINT uDown;
    UINT uUp;
    UINT uDouble;
};
// Those of the left, right or middle button; nullptr for another.
const BUTTONMSGS* ButtonMessagesOf(Qt::MouseButton button);
// Those of the button a mouse message is of; nullptr for a message of none.
const BUTTONMSGS* ButtonMessagesOf(UINT uMsg);

// Whether a modifier key (VK_SHIFT, VK_CONTROL, VK_MENU) is held as the window system or the
// latest key message tells (forgotten when the program or its focus window loses the keyboard):
// negative while it is down, 0 otherwise and for other keys.
int GetKeyState(int nVirtKey);
