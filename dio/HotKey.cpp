/*
 * Keeps the command key bindings in one global table and converts each between its text form and
 * flag bits plus typed characters. Loading parses the user's ini text, or the built-in text where
 * the ini has none, into the table; saving formats the table back into the same ini keys. The
 * matcher turns a key press into a command number by searching that table, so nothing matches
 * before a load has filled it. The two formatters differ mainly in how they show Enter.
 */
#include "dio/HotKey.h"

#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

HotKeyEntry HotKeyTable[HOTKEY_SLOTS];

namespace {

// The command number is not stored: it is the array index plus one. Reordering the table would
// renumber the commands and attach saved bindings to other ones.
struct BUILTIN_COMMAND {
    const char* szName; // UTF-8
    const char* szKey;
    // Independent of the command number: the last command, 82, has row 1 and so is matched ahead
    // of command 2 with row 2.
    uint16_t uRow;
};

// Commands 1-82 in code order: name, built-in key, dialog row.
const BUILTIN_COMMAND kCommands[HOTKEY_COMMANDS] = {
    {"闪电图", "0+ENTER", 0},        {"1分钟线", "1+ENTER", 2},       {"3分钟线", "", 3},
    {"5分钟线", "2+ENTER", 4},       {"15分钟线", "3+ENTER", 5},      {"30分钟线", "4+ENTER", 6},
    {"60分钟线", "5+ENTER", 7},      {"120分钟线", "", 8},            {"240分钟线", "", 9},
    {"日线", "6+ENTER", 10},         {"周线", "7+ENTER", 11},         {"月线", "8+ENTER", 12},
    {"季线", "9+ENTER", 13},         {"任意分钟", "M+ENTER", 14},     {"任意天", "D+ENTER", 15},
    {"上证Ａ股", "1+ENTER", 16},     {"上证Ｂ股", "2+ENTER", 17},     {"上证债券", "5+ENTER", 18},
    {"深证Ａ股", "3+ENTER", 19},     {"深证Ｂ股", "4+ENTER", 20},     {"深证债券", "6+ENTER", 21},
    {"上证Ａ股涨幅", "61+ENTER", 22}, {"上证Ｂ股涨幅", "62+ENTER", 23}, {"上证债券涨幅", "65+ENTER", 24},
    {"深证Ａ股涨幅", "63+ENTER", 25}, {"深证Ｂ股涨幅", "64+ENTER", 26}, {"深证债券涨幅", "66+ENTER", 27},
    {"成交明细", "F1", 28},          {"成交明细", "01+ENTER", 29},    {"价量分布", "F2", 30},
    {"价量分布", "02+ENTER", 31},    {"上证领先指标", "F3", 32},      {"上证领先指标", "03+ENTER", 33},
    {"深证领先指标", "F4", 34},      {"深证领先指标", "04+ENTER", 35}, {"图形切换", "F5", 36},
    {"图形切换", "05+ENTER", 37},    {"自选品种", "F6", 38},          {"自选品种", "06+ENTER", 39},
    {"窗口缩放", "F7", 40},          {"窗口缩放", "07+ENTER", 41},    {"周期循环", "F8", 42},
    {"周期循环", "08+ENTER", 43},    {"新闻资讯", "F9", 45},          {"新闻资讯", "09+ENTER", 46},
    {"基本面资料", "F10", 47},       {"基本面资料", "10+ENTER", 48},  {"网上交易", "F12", 49},
    {"信息地雷", "16+ENTER", 50},    {"上交所公告", "71+ENTER", 51},  {"深交所公告", "72+ENTER", 52},
    {"沪Ａ综合排名", "81+ENTER", 53}, {"沪Ｂ综合排名", "82+ENTER", 54}, {"沪债券综合排名", "85+ENTER", 55},
    {"深Ａ综合排名", "83+ENTER", 56}, {"深Ｂ综合排名", "84+ENTER", 57}, {"深债券综合排名", "86+ENTER", 58},
    {"循环报价", "-", 59},           {"全屏", "CTRL+P", 60},          {"关闭窗口", "CTRL+F4", 61},
    {"页面循环", "CTRL+S", 62},      {"数据刷新", "", 64},            {"添加板块", "CTRL+M", 65},
    {"关闭板块", "CTRL+C", 66},      {"加入自选", "CTRL+Z", 67},      {"信息窗口", "CTRL+L", 68},
    {"商品叠加", "CTRL+O", 69},      {"套利分析", "CTRL+A", 70},      {"画线工具", "ALT+F12", 71},
    {"前复权", "CTRL+V", 72},        {"后复权", "CTRL+B", 73},        {"指标管理", "CTRL+F", 74},
    {"坐标反转", "CTRL+R", 75},      {"反向周期循环", "SHIFT+F8", 44}, {"反向页面循环", "SHIFT+CTRL+S", 63},
    {"退出", "ALT+F4", 81},          {"指标上翻", "/", 76},           {"指标上翻", "HOME", 77},
    {"指标下翻", "*", 78},           {"指标下翻", "END", 79},         {"预警设置", "", 80},
    {"分时图", "", 1},
};

// One list serves both directions: the parser looks up the text, the formatter the bit.
struct KEYWORD {
    const char* szText;
    uint32_t uBit;
};

// Key words in the order the parser tests them: the longer F-keys before F1.
const KEYWORD kParseWords[] = {
    {"TAB", HK_TAB},        {"BACKSPACE", HK_BACKSPACE}, {"INSERT", HK_INSERT},
    {"DELETE", HK_DELETE},  {"HOME", HK_HOME},           {"END", HK_END},
    {"PAGEUP", HK_PAGEUP},  {"PAGEDOWN", HK_PAGEDOWN},   {"UP", HK_UP},
    {"LEFT", HK_LEFT},      {"DOWN", HK_DOWN},           {"RIGHT", HK_RIGHT},
    {"SPACE", HK_SPACE},    {"F12", HK_F12},        {"F11", HK_F1 << 10},
    {"F10", HK_F1 << 9},    {"F1", HK_F1},               {"F2", HK_F1 << 1},
    {"F3", HK_F1 << 2},     {"F4", HK_F1 << 3},          {"F5", HK_F1 << 4},
    {"F6", HK_F1 << 5},     {"F7", HK_F1 << 6},          {"F8", HK_F1 << 7},
    {"F9", HK_F1 << 8},     {"ESC", HK_ESC},
};

// The key word of each bit 4..29, for formatting.
const char* KeywordText(uint32_t uBit)
{
    // An exact bit is compared, so the list's order does not matter here. A combination of bits
    // finds nothing and gives "".
    for (const KEYWORD& w : kParseWords)
        if (w.uBit == uBit)
            return w.szText;
    return "";
}

// The comparison stops at the text's terminator, so a text shorter than the prefix is simply no
// match.
bool StartsWith(const char* szText, const char* szPrefix)
{
    return std::strncmp(szText, szPrefix, std::strlen(szPrefix)) == 0;
}

// Expects a character already in upper case; a lower-case letter is refused. A space is refused
// too, so "CTRL + P" is read as "CTRL+P".
bool IsKeptChar(unsigned char c)
{
    // strchr also finds the terminator of its string, so without the test of c a zero byte would
    // count as a key character.
    return std::isupper(c) || std::isdigit(c) || (c && std::strchr("`-=\\[];',./*+", c));
}

// Virtual keys of the key press matcher. Keypad digits are 0x60-0x69.
enum : unsigned {
    VKEY_NUMPAD0 = 0x60,
    VKEY_NUMPAD5 = 0x65,
    VKEY_NUMPAD9 = 0x69,
};

// In each row exactly one of uKeyword and cTyped is set. Keypad and main keys with the same
// character share a binding: 0x6D and 0xBD both give '-'.
struct KEY_MEANING {
    unsigned uVirtualKey;
    uint32_t uKeyword; // or 0
    char cTyped;       // or 0
};

const KEY_MEANING kKeys[] = {
    {0x08, HK_BACKSPACE, 0}, {0x09, HK_TAB, 0},       {0x0D, HK_ENTER, 0},    {0x1B, HK_ESC, 0},
    {0x20, HK_SPACE, 0},     {0x21, HK_PAGEUP, 0},    {0x22, HK_PAGEDOWN, 0}, {0x23, HK_END, 0},
    {0x24, HK_HOME, 0},      {0x25, HK_LEFT, 0},      {0x26, HK_UP, 0},       {0x27, HK_RIGHT, 0},
    {0x28, HK_DOWN, 0},      {0x2D, HK_INSERT, 0},    {0x2E, HK_DELETE, 0},
    // keypad * + - . /
    {0x6A, 0, '*'}, {0x6B, 0, '+'}, {0x6D, 0, '-'}, {0x6E, 0, '.'}, {0x6F, 0, '/'},
    // main keyboard ; = , - . / ` [ \ ] '
    {0xBA, 0, ';'}, {0xBB, 0, '='}, {0xBC, 0, ','}, {0xBD, 0, '-'}, {0xBE, 0, '.'}, {0xBF, 0, '/'},
    {0xC0, 0, '`'}, {0xDB, 0, '['}, {0xDC, 0, '\\'}, {0xDD, 0, ']'}, {0xDE, 0, '\''},
};

// Keypad digits 0-9 with NumLock off: INSERT, END, DOWN, PAGEDOWN, LEFT, (5: none), RIGHT,
// HOME, UP, PAGEUP.
const unsigned kKeypadNavigation[10] = {0x2D, 0x23, 0x28, 0x22, 0x25, 0, 0x27, 0x24, 0x26, 0x21};

} // namespace

// No separator is added, so g_szUserPath has to end with one.
std::string TUtilData::HotKeyFile()
{
    return std::string(g_szUserPath) + "HotKey.ini";
}

// Modifiers come out in the fixed order CTRL, ALT, SHIFT, whatever the order of the parsed text:
// "SHIFT+CTRL+S" is written as "CTRL+SHIFT+S".
void FormatHotkeyText(const HotKeyEntry* pEntry, char* szText, size_t nSize)
{
    // With a size of 0 there is no room even for the terminator, and nSize - 1 below would wrap.
    if (nSize == 0)
        return;
    uint32_t k = pEntry->m_uKeys;
    // True when all the given bits are set, whatever others are. The combinations with more
    // modifiers therefore have to be tested first, or CTRL+ENTER would swallow CTRL+ALT+ENTER.
    auto all = [k](uint32_t uBits) { return (k & uBits) == uBits; };
    std::string s;
    if (all(HK_CTRL | HK_ALT | HK_SHIFT | HK_ENTER))
        s = "CTRL+ALT+SHIFT+ENTER";
    else if (all(HK_CTRL | HK_ALT | HK_ENTER))
        s = "CTRL+ALT+ENTER";
    else if (all(HK_CTRL | HK_SHIFT | HK_ENTER))
        s = "CTRL+SHIFT+ENTER";
    else if (all(HK_ALT | HK_SHIFT | HK_ENTER))
        s = "ALT+SHIFT+ENTER";
    else if (all(HK_CTRL | HK_ENTER))
        s = "CTRL+ENTER";
    else {
        if (k & HK_CTRL)
            s += "CTRL+";
        if (all(HK_ALT | HK_ENTER))
            s += "ALT+ENTER";
        else if (all(HK_SHIFT | HK_ENTER))
            s += "SHIFT+ENTER";
        else {
            if (k & HK_ALT)
                s += "ALT+";
            if (k & HK_SHIFT)
                s += "SHIFT+";
            // x & (~x + 1) isolates the lowest set bit: HK_TAB with HK_F1 is 0x20010 and leaves
            // 0x10, so TAB is written.
            uint32_t uWords = k & HK_KEYWORDS;
            if (uWords)
                s += KeywordText(uWords & (~uWords + 1));
            else {
                size_t nChars = strnlen(pEntry->m_szChars, sizeof pEntry->m_szChars - 1);
                s.append(pEntry->m_szChars, nChars);
                // Enter together with a modifier was handled above, so s holds only typed
                // characters here: "06" becomes "06+ENTER".
                if (k & HK_ENTER)
                    s += s.empty() ? "ENTER" : "+ENTER";
            }
        }
    }
    size_t n = std::min(s.size(), nSize - 1);
    std::memcpy(szText, s.data(), n);
    szText[n] = '\0';
}

void FormatHotkeyCaption(const HotKeyEntry* pEntry, char* szText, size_t nSize)
{
    if (nSize == 0)
        return;
    const uint32_t k = pEntry->m_uKeys;
    const size_t nChars = strnlen(pEntry->m_szChars, sizeof pEntry->m_szChars - 1);
    auto all = [k](uint32_t uBits) { return (k & uBits) == uBits; };
    std::string s;
    if (all(HK_CTRL | HK_ALT | HK_SHIFT | HK_ENTER))
        s = "CTRL+ALT+SHIFT";
    else if (all(HK_CTRL | HK_ALT | HK_ENTER))
        s = "CTRL+ALT";
    else if (all(HK_CTRL | HK_SHIFT | HK_ENTER))
        s = "CTRL+SHIFT";
    else if (all(HK_ALT | HK_SHIFT | HK_ENTER))
        s = "ALT+SHIFT";
    else if (all(HK_CTRL | HK_ENTER))
        s = "CTRL";
    else if (k != 0 || nChars != 0) {
        // Reached only when some flag or character is set. Without that condition an unbound entry
        // would fall through to the last branch and be shown as ENTER.
        if (k & HK_CTRL)
            s += "CTRL+";
        if (k & HK_ALT)
            s += "ALT+";
        if (k & HK_SHIFT)
            s += "SHIFT+";
        const uint32_t uWords = k & HK_KEYWORDS;
        if (uWords)
            s += KeywordText(uWords & (~uWords + 1));
        else if (nChars)
            s.append(pEntry->m_szChars, nChars);
        else
            s += "ENTER";
    }
    const size_t n = std::min(s.size(), nSize - 1);
    std::memcpy(szText, s.data(), n);
    szText[n] = '\0';
}

void ParseHotkeyText(HotKeyEntry* pEntry, char* szText)
{
    pEntry->m_uKeys = 0;
    std::memset(pEntry->m_szChars, 0, sizeof pEntry->m_szChars);

    // Clean in place: upper case; keep letters, digits and the key characters; drop every
    // other byte, a double-byte character as a whole.
    size_t nOut = 0;
    // Compacts within the same buffer; nOut never passes i, so no unread byte is overwritten.
    for (size_t i = 0; szText[i];) {
        unsigned char c = static_cast<unsigned char>(szText[i]);
        // The second byte of a double-byte character can equal an ASCII letter and would be taken
        // for a key. A lead byte just before the terminator is not skipped as a pair, which would
        // step over the end.
        if (IsGbkLead(c) && szText[i + 1]) {
            i += 2;
            continue;
        }
        c = static_cast<unsigned char>(std::toupper(c));
        if (IsKeptChar(c))
            szText[nOut++] = char(c);
        i++;
    }
    szText[nOut] = '\0';

    uint32_t uKeys = 0;
    size_t nChars = 0;
    for (const char* p = szText; *p;) {
        // Tested before "CTRL+", which would consume the prefix and leave "ENTER" to be read as
        // five typed characters. SHIFT and ALT follow the same order.
        if (StartsWith(p, "CTRL+ENTER")) {
            uKeys |= HK_CTRL | HK_ENTER;
            break;
        }
        if (StartsWith(p, "CTRL+")) {
            uKeys |= HK_CTRL;
            p += 5;
            continue;
        }
        if (StartsWith(p, "SHIFT+ENTER")) {
            uKeys |= HK_SHIFT | HK_ENTER;
            break;
        }
        if (StartsWith(p, "SHIFT+")) {
            uKeys |= HK_SHIFT;
            p += 6;
            continue;
        }
        if (StartsWith(p, "ALT+ENTER")) {
            uKeys |= HK_ALT | HK_ENTER;
            break;
        }
        if (StartsWith(p, "ALT+")) {
            uKeys |= HK_ALT;
            p += 4;
            continue;
        }
        // Enter only completes something that came before it; a text that starts with "+ENTER"
        // sets no flag.
        if (StartsWith(p, "+ENTER")) {
            if (uKeys || nChars)
                uKeys |= HK_ENTER;
            break;
        }
        // A key word is recognised wherever the scan stands and ends it: "AF1" gives F1, and the A
        // is dropped below.
        const KEYWORD* pWord = std::find_if(std::begin(kParseWords), std::end(kParseWords),
                                            [p](const KEYWORD& w) { return StartsWith(p, w.szText); });
        if (pWord != std::end(kParseWords)) {
            uKeys |= pWord->uBit;
            break;
        }
        // Characters past the fifteenth are ignored, but the scan goes on so that a closing
        // "+ENTER" is still seen.
        if (nChars < sizeof pEntry->m_szChars - 1)
            pEntry->m_szChars[nChars++] = *p;
        p++;
    }

    if (uKeys & HK_KEYWORDS) {
        uKeys &= ~HK_ENTER;
        nChars = 0;
    }
    // A modifier with a character is a single key press, not a typed sequence, so Enter goes:
    // "CTRL+6+ENTER" becomes CTRL+6.
    if (nChars && (uKeys & HK_MODIFIERS) && (uKeys & HK_ENTER))
        uKeys &= ~HK_ENTER;
    // Has to follow the step above: "CTRL+06+ENTER" first loses Enter and is then cut to CTRL+0.
    // Several characters survive only with Enter.
    if (nChars > 1 && !(uKeys & HK_ENTER))
        nChars = 1;
    // Modifiers and Enter alone bind nothing, so an entry with neither key word nor character is
    // cleared whole.
    if (!(uKeys & HK_KEYWORDS) && nChars == 0)
        uKeys = 0;
    // Clears characters that were stored and then dropped; the matcher and the formatters take the
    // length from the first zero byte.
    std::memset(pEntry->m_szChars + nChars, 0, sizeof pEntry->m_szChars - nChars);
    pEntry->m_uKeys = uKeys;
}

const char* DefaultHotkeyText(int iCommand)
{
    if (iCommand < 1 || iCommand > HOTKEY_COMMANDS)
        return "";
    return kCommands[iCommand - 1].szKey;
}

// The slots past the last command stay zero from the memset, and that zero command number is what
// ends the loop in SaveHotKeys.
void TUtilData::LoadHotKeys()
{
    std::memset(HotKeyTable, 0, sizeof HotKeyTable);
    std::string sFile = HotKeyFile();
    for (int i = 0; i < HOTKEY_COMMANDS; i++) {
        const BUILTIN_COMMAND& c = kCommands[i];
        HotKeyEntry& e = HotKeyTable[i];
        char szKey[16], szText[256];
        std::snprintf(szKey, sizeof szKey, "h%u", unsigned(i + 1));
        // The built-in text is the default for a missing entry: without "h38" in the file, command
        // 38 gets "F6".
        GetPrivateProfileString("HotKey", szKey, c.szKey, szText, sizeof szText, sFile.c_str());
        e.m_uRow = c.uRow;
        e.m_uCommand = uint16_t(i + 1);
        ParseHotkeyText(&e, szText);
        const char* szName = GBK(c.szName);
        // At most 15 bytes are copied; the cleared table supplies the terminator.
        std::strncpy(e.m_szName, szName, sizeof e.m_szName - 1);
    }
}

bool TUtilData::SaveHotKeys()
{
    std::string sFile = HotKeyFile();
    CProfileBatch batch(sFile.c_str());
    bool bOk = true;
    for (int i = 0; i < HOTKEY_SLOTS && HotKeyTable[i].m_uCommand != 0; i++) {
        // 64 bytes are ample: the longest text is three modifiers and 15 characters, 30 bytes.
        char szKey[16], szText[64];
        std::snprintf(szKey, sizeof szKey, "h%u", unsigned(HotKeyTable[i].m_uCommand));
        FormatHotkeyText(&HotKeyTable[i], szText, sizeof szText);
        // The write stands before bOk in the condition, so one failure does not keep the later
        // entries from being written. Commit is likewise called whatever bOk holds.
        bOk = WritePrivateProfileString("HotKey", szKey, szText, sFile.c_str()) && bOk;
    }
    return batch.Commit() && bOk;
}

// Returns the command of the first matching entry, or 0 when the key is unknown or unbound.
// uModifiers uses the HK_ modifier bits; other bits are masked out.
WORD TUtilData::MatchHotKey(UINT uVirtualKey, UINT uModifiers, bool bNumLock)
{
    // Keypad digits are first turned into the key they stand for: 0x67 becomes '7' with NumLock
    // and 0x24, HOME, without it.
    if (uVirtualKey >= VKEY_NUMPAD0 && uVirtualKey <= VKEY_NUMPAD9) {
        if (bNumLock)
            uVirtualKey = '0' + (uVirtualKey - VKEY_NUMPAD0);
        else if (uVirtualKey == VKEY_NUMPAD5)
            return 0;
        else
            uVirtualKey = kKeypadNavigation[uVirtualKey - VKEY_NUMPAD0];
    }
    uint32_t uKeyword = 0;
    char cTyped = 0;
    if ((uVirtualKey >= '0' && uVirtualKey <= '9') || (uVirtualKey >= 'A' && uVirtualKey <= 'Z')) {
        cTyped = char(uVirtualKey);
    } else if (uVirtualKey >= 0x70 && uVirtualKey <= 0x7B) { // F1-F12
        // The F-key bits are consecutive: 0x73 shifts HK_F1 by 3, the bit of F4.
        uKeyword = HK_F1 << (uVirtualKey - 0x70);
    } else {
        const KEY_MEANING* pKey = std::find_if(std::begin(kKeys), std::end(kKeys),
                                               [uVirtualKey](const KEY_MEANING& m) { return m.uVirtualKey == uVirtualKey; });
        if (pKey == std::end(kKeys))
            return 0;
        uKeyword = pKey->uKeyword;
        cTyped = pKey->cTyped;
    }

    // Dialog-row order: among entries bound to the same key the upper row wins.
    int aOrder[HOTKEY_SLOTS];
    int nEntries = 0;
    for (int i = 0; i < HOTKEY_SLOTS; i++)
        if (HotKeyTable[i].m_uCommand != 0)
            aOrder[nEntries++] = i;
    // Only slot numbers are sorted, so the table keeps its command order; equal rows stay in slot
    // order.
    std::stable_sort(aOrder, aOrder + nEntries,
                     [](int a, int b) { return HotKeyTable[a].m_uRow < HotKeyTable[b].m_uRow; });

    for (int n = 0; n < nEntries; n++) {
        const HotKeyEntry& e = HotKeyTable[aOrder[n]];
        size_t nChars = strnlen(e.m_szChars, sizeof e.m_szChars);
        if (nChars >= 2 || (nChars == 1 && (e.m_uKeys & HK_ENTER)))
            continue; // typed sequences belong to the keyboard wizard
        // An unbound entry has neither flags nor characters and fails both forms of the test.
        bool bKey = uKeyword ? (e.m_uKeys & uKeyword) != 0 : (nChars == 1 && e.m_szChars[0] == cTyped);
        // The modifiers must be equal, not merely included: SHIFT+F8 does not trigger an entry for
        // plain F8.
        if (bKey && (e.m_uKeys & HK_MODIFIERS) == (uModifiers & HK_MODIFIERS))
            return e.m_uCommand;
    }
    return 0;
}
