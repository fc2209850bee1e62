// Hot-key text on arbitrary bytes: one key text parsed, formatted and parsed again, and the
// same bytes as the user's "HotKey.ini" loaded, saved and loaded again. A parsed key holds one
// key word at most, typed characters only as the text's own, terminated, and never both; the
// text it formats to parses back to the same key (unless its typed letters spell a key word);
// a table survives its own file.
#include "StoreFuzz.h"

#include "dio/HotKey.h"
#include "dio/UtilData.h"

#include <cctype>
#include <string>

namespace {

void CheckEntry(const HotKeyEntry& e)
{
    fuzz::Check(std::memchr(e.m_szChars, 0, sizeof e.m_szChars) != nullptr);
    uint32_t uWords = e.m_uKeys & HK_KEYWORDS;
    fuzz::Check((e.m_uKeys & ~(HK_MODIFIERS | HK_ENTER | HK_KEYWORDS)) == 0);
    fuzz::Check((uWords & (uWords - 1)) == 0);
    fuzz::Check(!uWords || !e.m_szChars[0]);
    fuzz::Check(e.m_uKeys == 0 || uWords || e.m_szChars[0]);
    for (const char* p = e.m_szChars; *p; p++)
        fuzz::Check(!(static_cast<unsigned char>(*p) & 0x80) && !std::islower(static_cast<unsigned char>(*p)));
}

// Typed characters with two letters in a row may spell a key word ("CTRL", "F1", "END"):
// written out they read back as that word, an ambiguity of the text form itself.
bool SpellsWords(const HotKeyEntry& e)
{
    for (size_t i = 0; i + 1 < sizeof e.m_szChars && e.m_szChars[i + 1]; i++)
        if (std::isalpha(static_cast<unsigned char>(e.m_szChars[i]))
            && std::isalpha(static_cast<unsigned char>(e.m_szChars[i + 1])))
            return true;
    return false;
}

bool SameKey(const HotKeyEntry& a, const HotKeyEntry& b)
{
    return a.m_uKeys == b.m_uKeys && std::memcmp(a.m_szChars, b.m_szChars, sizeof a.m_szChars) == 0;
}

HotKeyEntry Reparsed(const HotKeyEntry& e)
{
    char szText[64];
    FormatHotkeyText(&e, szText, sizeof szText);
    HotKeyEntry again {};
    ParseHotkeyText(&again, szText);
    CheckEntry(again);
    return again;
}

// The entry's text parses back to the entry; one that spells words does once it has been
// through its text.
void CheckRoundTrip(const HotKeyEntry& e)
{
    HotKeyEntry again = Reparsed(e);
    if (!SpellsWords(e))
        fuzz::Check(SameKey(again, e));
    HotKeyEntry third = Reparsed(again);
    if (!SpellsWords(again))
        fuzz::Check(SameKey(third, again));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CInTree inTree;
    std::string text(reinterpret_cast<const char*>(data), size);
    HotKeyEntry e;
    std::memset(&e, 0x7F, sizeof e);
    ParseHotkeyText(&e, text.data());
    // Cleaned in place: never longer than it was.
    fuzz::Check(std::strlen(text.c_str()) <= strnlen(reinterpret_cast<const char*>(data), size));
    CheckEntry(e);
    CheckRoundTrip(e);

    // Saving syncs the file to disk, which is slow: bytes without the section's name load as
    // no file does, and only the key text is tried with them.
    if (!strcasestr(text.assign(reinterpret_cast<const char*>(data), size).c_str(), "[hotkey]"))
        return 0;
    fuzz::PutFile("user/HotKey.ini", data, size);
    TUtilData::LoadHotKeys();
    HotKeyEntry loaded[HOTKEY_SLOTS];
    std::memcpy(loaded, HotKeyTable, sizeof loaded);
    for (int i = 0; i < HOTKEY_SLOTS; i++) {
        fuzz::Check(HotKeyTable[i].m_uCommand == (i < HOTKEY_COMMANDS ? i + 1 : 0));
        CheckEntry(HotKeyTable[i]);
        fuzz::Check(std::memchr(HotKeyTable[i].m_szName, 0, sizeof HotKeyTable[i].m_szName) != nullptr);
    }
    fuzz::Check(TUtilData::SaveHotKeys());
    TUtilData::LoadHotKeys();
    for (int i = 0; i < HOTKEY_SLOTS; i++)
        fuzz::Check(SpellsWords(loaded[i]) || SameKey(HotKeyTable[i], loaded[i]));
    return 0;
}
