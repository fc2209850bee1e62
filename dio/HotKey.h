// The hot-key table: one entry per command 1-82 with its key or typed sequence, and the
// text form of a key ("CTRL+P", "ALT+F12", "SHIFT+CTRL+S", "06+ENTER", "-").
// TUtilData (UtilData.h) loads, saves and matches it.
#pragma once

#include <cstddef>
#include <cstdint>

// Bits of HotKeyEntry::m_uKeys. Bits 4-29 are key words; the lowest one set counts.
enum : uint32_t {
    HK_CTRL = 0x1,
    HK_SHIFT = 0x2,
    HK_ALT = 0x4,
    HK_ENTER = 0x8, // after typed characters: the sequence ends with Enter
    HK_TAB = 0x10,
    HK_BACKSPACE = 0x20,
    HK_INSERT = 0x40,
    HK_DELETE = 0x80,
    HK_HOME = 0x100,
    HK_END = 0x200,
    HK_PAGEUP = 0x400,
    HK_PAGEDOWN = 0x800,
    HK_UP = 0x1000,
    HK_LEFT = 0x2000,
    HK_DOWN = 0x4000,
    HK_RIGHT = 0x8000,
    HK_SPACE = 0x10000,
    HK_F1 = 0x20000, // F1 ... F12 are HK_F1 << 0 ... 11
    HK_F12 = 0x10000000,
    HK_ESC = 0x20000000,
    HK_MODIFIERS = HK_CTRL | HK_SHIFT | HK_ALT,
    HK_KEYWORDS = 0x3FFFFFF0,
};

enum : int {
    HOTKEY_SLOTS = 128,
    HOTKEY_COMMANDS = 82,
};

struct HotKeyEntry {
    uint16_t m_uRow;     // row of the command in the hot-key dialog (the matching order)
    uint16_t m_uCommand; // 1-82; 0 ends the table
    uint32_t m_uKeys;
    char m_szChars[16];  // typed characters, upper case, at most 15
    char m_szName[16];   // the command's name (GBK)
};

// Slot i holds command i + 1; slots past the commands are zero.
extern HotKeyEntry HotKeyTable[HOTKEY_SLOTS];

// The entry's key as text, cut to nSize - 1 bytes; "" for a command without a key.
void FormatHotkeyText(const HotKeyEntry* pEntry, char* szText, size_t nSize);
// The entry's key as menu captions and hints show it: like FormatHotkeyText but without
// "+ENTER" ("6" for "6+ENTER", "CTRL" for "CTRL+ENTER", "ENTER" for Enter alone); "" for a
// command without a key. Cut to nSize - 1 bytes.
void FormatHotkeyCaption(const HotKeyEntry* pEntry, char* szText, size_t nSize);
// Sets the entry's key flags and typed characters from a text; the text is upper-cased and
// cleaned in place. A text that gives no key leaves the entry unbound.
void ParseHotkeyText(HotKeyEntry* pEntry, char* szText);
// The built-in key text of a command (1-82), "" for one without a key or out of range.
const char* DefaultHotkeyText(int iCommand);
