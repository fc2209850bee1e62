/*
 * Checks hot key text such as "CTRL+P" in both directions, parsed into a HotKeyEntry of flag bits
 * plus typed characters and formatted back, and then the table that turns a pressed key into a
 * command number. The text tests work on local entries and touch no shared state. The table tests
 * share the global HotKeyTable: LoadHotKeys fills it from the built-in keys and the user's
 * HotKey.ini, MatchHotKey looks a key up in it and SaveHotKeys writes it back. The user folder
 * must be set and the ini file written before the load, and the load must come before a lookup or
 * a save.
 */
#include "dio/HotKey.h"

#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// Virtual keys as the key messages carry them.
enum : UINT {
    KEY_ENTER = 0x0D,
    KEY_HOME = 0x24,
    KEY_END = 0x23,
    KEY_NUMPAD0 = 0x60,
    KEY_MULTIPLY = 0x6A,
    KEY_SUBTRACT = 0x6D,
    KEY_DIVIDE = 0x6F,
    // Function keys have consecutive codes, so the cases count from here: KEY_F1 + 3 is 0x73,
    // which is F4.
    KEY_F1 = 0x70,
    // Minus and slash have other codes on the main keyboard than on the keypad; the cases expect
    // the same command from both.
    KEY_OEM_MINUS = 0xBD,
    KEY_OEM_SLASH = 0xBF,
};

// Parses the text and formats the result, so a case shows the normal form of its input. Typed
// characters or flags that the parser drops are missing from the output.
std::string RoundTrip(const std::string& text)
{
    HotKeyEntry e {};
    // The parser rewrites the buffer it is given, so it works on a copy and the case's input stays
    // intact for the failure message.
    std::string buf = text;
    ParseHotkeyText(&e, buf.data());
    char out[64];
    FormatHotkeyText(&e, out, sizeof out);
    return out;
}

class HotKeyTest : public ::testing::Test {
protected:
    // Runs before each test body, so LoadHotKeys looks for HotKey.ini in this test's own folder
    // and not in one left by an earlier test.
    void SetUp() override
    {
        std::string sFolder = m_tmp.Program();
        std::strcpy(g_szUserPath, sFolder.c_str());
    }
    // The body holds lines of the form "h<command>=<key text>", each ended by the caller with
    // "\r\n"; the section header is added here.
    void WriteKeys(const std::string& body) { PutFile(m_tmp.Native("HotKey.ini"), "[HotKey]\r\n" + body); }

    CTempFolder m_tmp;
};

} // namespace

// The formatter has a fixed modifier order, so "SHIFT+CTRL+S" comes back as "CTRL+SHIFT+S". An
// empty result means that nothing usable was left of the input.
TEST(HotKeyText, ParseThenFormat)
{
    struct {
        std::string sIn, sOut;
    } cases[] = {
        {"81+ENTER", "81+ENTER"},
        {"81", "8"},                   // one typed key only without Enter
        {"+ENTER", ""},
        {"CTRL+", ""},
        {"", ""},
        {"CTRL+81+ENTER", "CTRL+8"},   // a modifier cancels the Enter sequence
        {"F1", "F1"},
        {"F10", "F10"},
        {"F12", "F12"},
        {"SHIFT+CTRL+S", "CTRL+SHIFT+S"},
        {"ctrl + p", "CTRL+P"},
        {" Alt+F12 ", "ALT+F12"},
        {"HOME+ENTER", "HOME"},        // a key word drops Enter and typed keys
        {"AB+PAGEDOWN", "PAGEDOWN"},
        {"-", "-"},
        {"*", "*"},
        {"1+ENTER", "1+ENTER"},
        {"0123456789ABCDEFGH+ENTER", "0123456789ABCDE+ENTER"}, // 15 typed keys at most
        {"ESC", "ESC"},
        {"CTRL+ENTER", ""},            // no key word and nothing typed
        {"SHIFT+SPACE", "SHIFT+SPACE"},
        {"BACKSPACE", "BACKSPACE"},
        {std::string(GBK("中")) + "CTRL+P", "CTRL+P"},
        // A double-byte character goes as a whole, also when its second byte is a letter.
        {"\x81\x41+ENTER", ""},
        {"\x81\x41X", "X"},
        {"?!@#", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundTrip(c.sIn), c.sOut) << "input " << c.sIn;
}

// Cleaning makes letters upper case and drops blanks and brackets but keeps the plus signs. The F4
// is still recognised with "CLOSE" stuck to it, and those letters do not end up as typed
// characters.
TEST(HotKeyText, ParseCleansTheTextInPlace)
{
    HotKeyEntry e {};
    char text[] = "ctrl + f4 (close)";
    ParseHotkeyText(&e, text);
    EXPECT_STREQ(text, "CTRL+F4CLOSE");
    // The function keys are consecutive flag bits starting at HK_F1, so a shift by 3 gives F4.
    EXPECT_EQ(e.m_uKeys, HK_CTRL | (HK_F1 << 3));
    EXPECT_STREQ(e.m_szChars, "");
}

// The flags are set directly because the parser does not yield all of these: "CTRL+ENTER" parses
// to nothing, while the flags for it still format as "CTRL+ENTER".
TEST(HotKeyText, FormatOfFlagCombinations)
{
    struct {
        uint32_t uKeys;
        const char* szChars;
        const char* szText;
    } cases[] = {
        {HK_CTRL | HK_ALT | HK_SHIFT | HK_ENTER, "", "CTRL+ALT+SHIFT+ENTER"},
        {HK_CTRL | HK_ALT | HK_ENTER, "", "CTRL+ALT+ENTER"},
        {HK_CTRL | HK_SHIFT | HK_ENTER, "", "CTRL+SHIFT+ENTER"},
        {HK_ALT | HK_SHIFT | HK_ENTER, "", "ALT+SHIFT+ENTER"},
        {HK_CTRL | HK_ENTER, "", "CTRL+ENTER"},
        {HK_ALT | HK_ENTER, "", "ALT+ENTER"},
        {HK_SHIFT | HK_ENTER, "", "SHIFT+ENTER"},
        {HK_ENTER, "", "ENTER"},
        {HK_ENTER, "06", "06+ENTER"},
        {HK_CTRL | HK_ALT | HK_SHIFT, "Q", "CTRL+ALT+SHIFT+Q"},
        {HK_SHIFT | (HK_F1 << 7), "", "SHIFT+F8"},
        {HK_HOME | HK_END, "", "HOME"},     // the lowest key word counts
        {HK_ESC, "", "ESC"},
        {HK_F12, "", "F12"},
        {0, "", ""},
    };
    for (const auto& c : cases) {
        HotKeyEntry e {};
        e.m_uKeys = c.uKeys;
        std::strcpy(e.m_szChars, c.szChars);
        char out[64];
        FormatHotkeyText(&e, out, sizeof out);
        EXPECT_STREQ(out, c.szText);
    }
    HotKeyEntry e {};
    e.m_uKeys = HK_CTRL | HK_ALT | HK_SHIFT | HK_ENTER;
    // Room for four characters and the terminator: the full "CTRL+ALT+SHIFT+ENTER" is cut to
    // "CTRL" and stays terminated.
    char small[5];
    FormatHotkeyText(&e, small, sizeof small);
    EXPECT_STREQ(small, "CTRL");
}

TEST_F(HotKeyTest, BuiltInKeysWithoutAFile)
{
    TUtilData::LoadHotKeys();
    EXPECT_EQ(HotKeyTable[0].m_uCommand, 1);
    EXPECT_EQ(std::string(HotKeyTable[0].m_szName), GBK("闪电图"));
    EXPECT_EQ(std::string(HotKeyTable[53].m_szName), GBK("沪债券综合排名"));
    EXPECT_EQ(HotKeyTable[81].m_uCommand, 82);
    // The row is separate from the place in the table: command 82 is stored at index 81 but has
    // row 1. Rows decide which entry wins when two have the same key.
    EXPECT_EQ(HotKeyTable[81].m_uRow, 1);
    // Command n is stored at index n - 1, so 82 commands end at index 81 and the slots checked
    // behind them are empty.
    EXPECT_EQ(HotKeyTable[82].m_uCommand, 0);
    EXPECT_EQ(HotKeyTable[127].m_uKeys, 0u);

    struct {
        UINT uKey, uModifiers;
        bool bNumLock;
        // 0 means that no command matches. Modifiers must match exactly: CTRL+P gives 59, but P
        // alone or with CTRL+ALT gives 0.
        WORD uCommand;
    } cases[] = {
        {'P', HK_CTRL, true, 59},
        {'P', 0, true, 0},
        {'P', HK_CTRL | HK_ALT, true, 0},
        {KEY_F1 + 3, HK_ALT, true, 76},             // ALT+F4
        {KEY_F1 + 3, HK_CTRL, true, 60},            // CTRL+F4
        {KEY_F1 + 9, 0, true, 46},                  // F10
        {KEY_F1 + 11, HK_ALT, true, 69},            // ALT+F12
        {KEY_F1 + 11, 0, true, 48},
        {KEY_OEM_MINUS, 0, true, 58},
        {KEY_SUBTRACT, 0, true, 58},
        {'1', 0, true, 0},                          // "1+ENTER" belongs to the keyboard wizard
        {KEY_ENTER, 0, true, 0},
        {'S', HK_CTRL, true, 61},
        {'S', HK_CTRL | HK_SHIFT, true, 75},
        {KEY_F1 + 7, 0, true, 42},
        {KEY_F1 + 7, HK_SHIFT, true, 74},
        {KEY_HOME, 0, true, 78},
        {KEY_END, 0, true, 80},
        {KEY_NUMPAD0 + 7, 0, false, 78},            // keypad 7 without NumLock: HOME
        {KEY_NUMPAD0 + 1, 0, false, 80},            // keypad 1: END
        {KEY_NUMPAD0 + 5, 0, false, 0},
        {KEY_NUMPAD0 + 7, 0, true, 0},              // the digit 7
        {KEY_OEM_SLASH, 0, true, 77},
        {KEY_DIVIDE, 0, true, 77},
        {KEY_MULTIPLY, 0, true, 79},
        {'8', HK_SHIFT, true, 0},                   // "*" only from the keypad
        {0xFF, 0, true, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TUtilData::MatchHotKey(c.uKey, c.uModifiers, c.bNumLock), c.uCommand)
            << "key " << c.uKey << " modifiers " << c.uModifiers << " numlock " << c.bNumLock;
}

// A line in the file replaces the built-in key of its command, and an empty or unusable value
// leaves the command without a key. Commands not named in the file keep theirs.
TEST_F(HotKeyTest, UserKeysEmptyEntriesAndDuplicates)
{
    WriteKeys("h59=\r\n"              // unbound by the user
              "h40=CTRL+Q\r\n"        // row 40
              "h61=ctrl+q\r\n"        // row 62: the upper row wins
              "h74=F7\r\n"            // F7 left command 40 above
              "h28=" + std::string(GBK("中文")) + "\r\n" // nothing usable: unbound
              "h82=SHIFT+F1\r\n");    // row 1, ahead of everything
    TUtilData::LoadHotKeys();
    struct {
        UINT uKey, uModifiers;
        WORD uCommand;
    } cases[] = {
        {'P', HK_CTRL, 0},
        {'Q', HK_CTRL, 40},
        {KEY_F1 + 6, 0, 74},
        {KEY_F1, 0, 0},
        {KEY_F1, HK_SHIFT, 82},
        {'M', HK_CTRL, 63}, // untouched entries keep their built-in keys
    };
    for (const auto& c : cases)
        EXPECT_EQ(TUtilData::MatchHotKey(c.uKey, c.uModifiers, true), c.uCommand) << "key " << c.uKey;
}

TEST_F(HotKeyTest, SaveWritesOneKeyPerCommand)
{
    WriteKeys("h59=\r\nh2=CTRL+SHIFT+1\r\nh3=F11\r\n");
    TUtilData::LoadHotKeys();
    ASSERT_TRUE(TUtilData::SaveHotKeys());
    std::string sFile = m_tmp.Program("HotKey.ini");
    char szNames[4096];
    // With a null key name the call returns the names of the whole section, each ended by a null.
    // The 82 names take 9 * 3 + 73 * 4 = 319 bytes, well within the buffer.
    DWORD n = GetPrivateProfileString("HotKey", nullptr, "", szNames, sizeof szNames, sFile.c_str());
    std::set<std::string> names, expected;
    // The insert fails on a name already seen, so a command written twice is reported here; the
    // set comparison below would not notice it.
    for (const char* p = szNames; p < szNames + n && *p; p += std::strlen(p) + 1)
        EXPECT_TRUE(names.insert(p).second) << p;
    for (int i = 1; i <= 82; i++)
        expected.insert("h" + std::to_string(i));
    EXPECT_EQ(names, expected);
    auto value = [&](const char* szKey) {
        char sz[64];
        // The default "?" tells a missing entry from an empty one. An unbound command has to be
        // saved as an empty entry, since leaving it out would bring its built-in key back on the
        // next load.
        GetPrivateProfileString("HotKey", szKey, "?", sz, sizeof sz, sFile.c_str());
        return std::string(sz);
    };
    EXPECT_EQ(value("h59"), "");
    EXPECT_EQ(value("h2"), "CTRL+SHIFT+1");
    EXPECT_EQ(value("h3"), "F11");
    // Not set in the file written above, yet it gets an entry of its own with an empty value.
    EXPECT_EQ(value("h8"), "");
    EXPECT_EQ(value("h75"), "CTRL+SHIFT+S");
    EXPECT_EQ(value("h22"), "61+ENTER");

    // Loading what was saved gives the same table.
    HotKeyEntry saved[HOTKEY_SLOTS];
    // The copy must be taken before the reload overwrites the table. The comparison is bytewise,
    // so what lies behind the end of each string counts too.
    std::memcpy(saved, HotKeyTable, sizeof saved);
    TUtilData::LoadHotKeys();
    EXPECT_EQ(std::memcmp(saved, HotKeyTable, sizeof saved), 0);
}

// Captions drop "+ENTER": a typed sequence shows its characters, Enter with modifiers only
// the modifiers, Enter alone "ENTER"; key words and modifiers as in the key text.
TEST(HotKeyText, CaptionFormDropsEnter)
{
    struct {
        uint32_t uKeys;
        const char* szChars;
        // Alt with Enter is the exception among the modifiers: it keeps "ALT+ENTER", while Ctrl
        // with Enter becomes just "CTRL".
        const char* szCaption;
    } cases[] = {
        {HK_ENTER, "06", "06"},
        {HK_ENTER, "", "ENTER"},
        {HK_CTRL | HK_ALT | HK_SHIFT | HK_ENTER, "", "CTRL+ALT+SHIFT"},
        {HK_CTRL | HK_ALT | HK_ENTER, "", "CTRL+ALT"},
        {HK_CTRL | HK_SHIFT | HK_ENTER, "", "CTRL+SHIFT"},
        {HK_ALT | HK_SHIFT | HK_ENTER, "", "ALT+SHIFT"},
        {HK_CTRL | HK_ENTER, "", "CTRL"},
        {HK_ALT | HK_ENTER, "", "ALT+ENTER"},
        {HK_CTRL, "P", "CTRL+P"},
        {HK_ALT | HK_F1 << 3, "", "ALT+F4"},
        {HK_SHIFT | HK_CTRL, "S", "CTRL+SHIFT+S"},
        {HK_F1 << 8, "", "F9"},
        {HK_ESC, "", "ESC"},
        {0, "-", "-"},
        {0, "", ""},
    };
    for (const auto& c : cases) {
        HotKeyEntry e {};
        e.m_uKeys = c.uKeys;
        std::strcpy(e.m_szChars, c.szChars);
        char out[64];
        FormatHotkeyCaption(&e, out, sizeof out);
        EXPECT_STREQ(out, c.szCaption) << c.uKeys << " " << c.szChars;
    }
    HotKeyEntry e {};
    e.m_uKeys = HK_CTRL | HK_SHIFT;
    std::strcpy(e.m_szChars, "S");
    // Five characters fit, so "CTRL+SHIFT+S" is cut right behind the first plus sign, which stays.
    char small[6];
    FormatHotkeyCaption(&e, small, sizeof small);
    EXPECT_STREQ(small, "CTRL+");
}
