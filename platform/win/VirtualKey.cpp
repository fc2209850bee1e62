/*
 * Translates Qt key and mouse input into the codes, messages and flag words of Windows.
 * KeyMessageOf stores the event's modifiers in g_KeyModifiers, gets the code from VirtualKeyOf and
 * packs the message. GetKeyState later reads those stored modifiers, joined with a live query
 * where the platform has a keyboard to ask. The stored modifiers are plain shared state without a
 * lock, so all of this belongs on one thread.
 */
#include "platform/win/VirtualKey.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWindow>

namespace {

struct KEYMAP {
    int iQtKey;
    UINT uVk;
};

// Order matters where two Qt keys share a code: QtKeyOf takes the first match. VK_OEM_1 thus gives
// Qt::Key_Semicolon because it stands before Qt::Key_Colon; a new shifted symbol must go after its
// unshifted one.
const KEYMAP kKeys[] = {
    {Qt::Key_Backspace, VK_BACK},    {Qt::Key_Tab, VK_TAB},          {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN},     {Qt::Key_Enter, VK_RETURN},     {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL},   {Qt::Key_Alt, VK_MENU},         {Qt::Key_Pause, VK_PAUSE},
    {Qt::Key_CapsLock, VK_CAPITAL},  {Qt::Key_Escape, VK_ESCAPE},    {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},      {Qt::Key_PageDown, VK_NEXT},    {Qt::Key_End, VK_END},
    {Qt::Key_Home, VK_HOME},         {Qt::Key_Left, VK_LEFT},        {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},       {Qt::Key_Down, VK_DOWN},        {Qt::Key_Print, VK_SNAPSHOT},
    {Qt::Key_Insert, VK_INSERT},     {Qt::Key_Delete, VK_DELETE},    {Qt::Key_NumLock, VK_NUMLOCK},
    {Qt::Key_ScrollLock, VK_SCROLL}, {Qt::Key_Semicolon, VK_OEM_1},  {Qt::Key_Colon, VK_OEM_1},
    {Qt::Key_Equal, VK_OEM_PLUS},    {Qt::Key_Plus, VK_OEM_PLUS},    {Qt::Key_Comma, VK_OEM_COMMA},
    {Qt::Key_Less, VK_OEM_COMMA},    {Qt::Key_Minus, VK_OEM_MINUS},  {Qt::Key_Underscore, VK_OEM_MINUS},
    {Qt::Key_Period, VK_OEM_PERIOD}, {Qt::Key_Greater, VK_OEM_PERIOD}, {Qt::Key_Slash, VK_OEM_2},
    {Qt::Key_Question, VK_OEM_2},    {Qt::Key_QuoteLeft, VK_OEM_3},  {Qt::Key_AsciiTilde, VK_OEM_3},
    {Qt::Key_BracketLeft, VK_OEM_4}, {Qt::Key_BraceLeft, VK_OEM_4},  {Qt::Key_Backslash, VK_OEM_5},
    {Qt::Key_Bar, VK_OEM_5},         {Qt::Key_BracketRight, VK_OEM_6}, {Qt::Key_BraceRight, VK_OEM_6},
    {Qt::Key_Apostrophe, VK_OEM_7},  {Qt::Key_QuoteDbl, VK_OEM_7},
    // Shifted digits on a US keyboard.
    {Qt::Key_Exclam, '1'},           {Qt::Key_At, '2'},              {Qt::Key_NumberSign, '3'},
    {Qt::Key_Dollar, '4'},           {Qt::Key_Percent, '5'},         {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},        {Qt::Key_Asterisk, '8'},        {Qt::Key_ParenLeft, '9'},
    {Qt::Key_ParenRight, '0'},
};

// Keys of the numeric keypad that have codes of their own.
const KEYMAP kKeypad[] = {
    {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_ADD},     {Qt::Key_Minus, VK_SUBTRACT},
    {Qt::Key_Period, VK_DECIMAL},    {Qt::Key_Slash, VK_DIVIDE}, {Qt::Key_Enter, VK_RETURN},
};

// No entry has code 0, so 0 can stand for "not found".
UINT Lookup(const KEYMAP* pTable, size_t n, int iKey)
{
    for (size_t i = 0; i < n; i++)
        if (pTable[i].iQtKey == iKey)
            return pTable[i].uVk;
    return 0;
}

} // namespace

// The keypad is tried first because Qt gives its keys the same key values as the main block: 5
// becomes 0x65 with the keypad flag and 0x35 without. A keypad key missing from kKeypad, such as
// Home, falls through to the general rules and gets its ordinary code.
UINT VirtualKeyOf(const QKeyEvent* pEvent)
{
    const int iKey = pEvent->key();
    const bool bKeypad = pEvent->modifiers() & Qt::KeypadModifier;
    if (bKeypad) {
        if (iKey >= Qt::Key_0 && iKey <= Qt::Key_9)
            return VK_NUMPAD0 + static_cast<UINT>(iKey - Qt::Key_0);
        if (UINT uVk = Lookup(kKeypad, std::size(kKeypad), iKey))
            return uVk;
    }
    if ((iKey >= Qt::Key_0 && iKey <= Qt::Key_9) || (iKey >= Qt::Key_A && iKey <= Qt::Key_Z))
        return static_cast<UINT>(iKey); // Qt's codes are the ASCII ones
    // Both ranges are contiguous, so the offset carries over: F5 is 0x70 + 4 = 0x74.
    if (iKey >= Qt::Key_F1 && iKey <= Qt::Key_F24)
        return VK_F1 + static_cast<UINT>(iKey - Qt::Key_F1);
    return Lookup(kKeys, std::size(kKeys), iKey);
}

// The result carries no keypad mark: 0x65 and '5' both give Qt::Key_5, so converting there and
// back does not keep the keypad apart from the main block.
int QtKeyOf(UINT uVk)
{
    if ((uVk >= '0' && uVk <= '9') || (uVk >= 'A' && uVk <= 'Z'))
        return static_cast<int>(uVk);
    if (uVk >= VK_NUMPAD0 && uVk <= VK_NUMPAD0 + 9)
        return Qt::Key_0 + static_cast<int>(uVk - VK_NUMPAD0);
    if (uVk >= VK_F1 && uVk <= VK_F24)
        return Qt::Key_F1 + static_cast<int>(uVk - VK_F1);
    for (const KEYMAP& map : kKeypad)
        if (map.uVk == uVk)
            return map.iQtKey;
    for (const KEYMAP& map : kKeys)
        if (map.uVk == uVk)
            return map.iQtKey;
    return 0;
}

namespace {

Qt::KeyboardModifiers g_KeyModifiers; // as the latest key message had them

// A key released while another program has the keyboard sends this one no message: what the
// latest message said is dropped when the program or its focus window loses the keyboard.
void ForgetKeyModifiersOnFocusLoss()
{
    // The pointer clears itself when the application is destroyed, so a later application object
    // gets its own connections, while repeated calls for the same one add none.
    static QPointer<QGuiApplication> s_pWatched;
    auto* pApp = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!pApp || s_pWatched == pApp)
        return;
    s_pWatched = pApp;
    QObject::connect(pApp, &QGuiApplication::applicationStateChanged, pApp, [](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            g_KeyModifiers = {};
    });
    QObject::connect(pApp, &QGuiApplication::focusWindowChanged, pApp, [](QWindow*) { g_KeyModifiers = {}; });
}

} // namespace

// The modifiers are stored even when the key has no virtual code and uMsg stays 0, so GetKeyState
// still follows such events.
KEYMSG KeyMessageOf(const QKeyEvent* pEvent, bool bDown)
{
    ForgetKeyModifiersOnFocusLoss();
    // A modifier's own release may still carry its flag: the key is up all the same.
    g_KeyModifiers = pEvent->modifiers();
    if (!bDown) {
        switch (pEvent->key()) {
        case Qt::Key_Shift: g_KeyModifiers &= ~Qt::ShiftModifier; break;
        case Qt::Key_Control: g_KeyModifiers &= ~Qt::ControlModifier; break;
        case Qt::Key_Alt: g_KeyModifiers &= ~Qt::AltModifier; break;
        default: break;
        }
    }
    const UINT uVk = VirtualKeyOf(pEvent);
    // Taken from the event, not from the corrected g_KeyModifiers: an Alt release that still
    // carries its flag becomes WM_SYSKEYUP, although GetKeyState already reports Alt as up.
    const bool bAlt = pEvent->modifiers() & Qt::AltModifier;
    // Bits 0 to 15 hold the repeat count and bits 16 to 23 the low byte of the scan code. Scan
    // code 0x1E gives 0x001E0001, and Alt adds 0x20000000.
    LPARAM lParam = 1 | static_cast<LPARAM>((pEvent->nativeScanCode() & 0xFF) << 16);
    if (bAlt)
        lParam |= 1 << 29;
    // A release sets bits 30 and 31 together, since the key was down before it; a press sets bit
    // 30 only when it is an auto-repeat.
    if (!bDown)
        lParam |= static_cast<LPARAM>(0xC0000000u);
    else if (pEvent->isAutoRepeat())
        lParam |= 1 << 30;
    UINT uMsg = 0;
    if (uVk)
        uMsg = bDown ? (bAlt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (bAlt ? WM_SYSKEYUP : WM_KEYUP);
    return KEYMSG{uMsg, uVk, lParam};
}

// Each held button or modifier adds its own bit, so left button with Shift gives MK_LBUTTON |
// MK_SHIFT. Alt has no bit here and is ignored.
WPARAM MouseKeysOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    WPARAM wKeys = 0;
    if (buttons & Qt::LeftButton)
        wKeys |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        wKeys |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        wKeys |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        wKeys |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        wKeys |= MK_CONTROL;
    return wKeys;
}

namespace {

const BUTTONMSGS kButtons[] = {
    {Qt::LeftButton, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK},
    {Qt::RightButton, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK},
    {Qt::MiddleButton, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDOWN},
};

} // namespace

// The result points into the constant table: it stays valid while the program runs, and the caller
// must not free it.
const BUTTONMSGS* ButtonMessagesOf(Qt::MouseButton button)
{
    for (const BUTTONMSGS& b : kButtons)
        if (b.button == button)
            return &b;
    return nullptr;
}

const BUTTONMSGS* ButtonMessagesOf(UINT uMsg)
{
    for (const BUTTONMSGS& b : kButtons)
        if (uMsg == b.uDown || uMsg == b.uUp || uMsg == b.uDouble)
            return &b;
    return nullptr;
}

namespace {

// Whether Qt's query asks a keyboard: the headless platforms only echo the latest key press
// that passed their shortcut handling, and never forget it.
bool KeyboardToAsk()
{
    const QString sPlatform = QGuiApplication::platformName();
    return sPlatform != QLatin1String("offscreen") && sPlatform != QLatin1String("minimal");
}

} // namespace

int GetKeyState(int nVirtKey)
{
    // Key messages made from events the window system did not see (sent ones) count too.
    Qt::KeyboardModifiers mods = g_KeyModifiers;
    // The two sources are joined, so a modifier counts as held when either reports it.
    if (KeyboardToAsk())
        mods |= QGuiApplication::queryKeyboardModifiers();
    Qt::KeyboardModifier mod;
    switch (nVirtKey) {
    case VK_SHIFT: mod = Qt::ShiftModifier; break;
    case VK_CONTROL: mod = Qt::ControlModifier; break;
    case VK_MENU: mod = Qt::AltModifier; break;
    default: return 0;
    }
    // As an int, -128 is 0xFFFFFF80, so a test for a negative value and a test of bit 0x8000 both
    // succeed, while the low bit, which Windows uses for toggled keys, stays clear.
    return mods.testFlag(mod) ? -128 : 0;
}
