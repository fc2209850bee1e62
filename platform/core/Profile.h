// Profile (.ini) files as Windows reads and writes them.
//
// Sections ("[Name]") and keys ("Key=Value") match without regard to case (GBK-aware);
// values are GBK bytes, returned as stored with the blanks around them removed, and with
// one pair of matching quotes ('...' or "...") removed by GetPrivateProfileString. A line
// ending is "\n" or "\r\n"; lines starting with ';' are comments. Of repeated sections or
// keys the first counts. File names go through the case-insensitive path lookup.
//
// A write changes only the line concerned (or adds one) and keeps every other byte of the
// file; it replaces the file whole through a temporary file, so a failed write leaves the
// old file as it was. A file that cannot be read is not written.
#pragma once

#include "platform/core/PlatTypes.h"

#include <string>
#include <string_view>
#include <vector>

// The value of a key, cut to nSize - 1 bytes and terminated; the default (NULL: "", its
// trailing blanks removed) when the section, the key or the file is missing, or when the
// key's line has no '='. Returns the bytes copied. With a null key, the names of the
// section's keys, and with a null section, the section names, as for the two list
// functions below.
DWORD GetPrivateProfileString(const char* szSection, const char* szKey, const char* szDefault,
                              char* szReturned, DWORD nSize, const char* szFile);
// The value read as a number: leading blanks, a sign, then decimal digits, or after "0x",
// "0o" or "0b" digits of that base, up to the first other character (wrapping at 32
// bits). The default when the value is missing or empty.
int GetPrivateProfileInt(const char* szSection, const char* szKey, int iDefault, const char* szFile);

// Lists: each item NUL-terminated, the list ended by one more NUL. When the buffer is too
// small the last item is cut, two NULs end the buffer, and the result is nSize - 2;
// otherwise the result counts the bytes before the final NUL.
// The lines of a section: "key=value" (value unquoted and as stored) or a line without
// '=' as it stands; comments and blank lines are left out.
DWORD GetPrivateProfileSection(const char* szSection, char* szReturned, DWORD nSize, const char* szFile);
DWORD GetPrivateProfileSectionNames(char* szReturned, DWORD nSize, const char* szFile);

// Sets a key: its line is rewritten, or the key is added after the last key of the
// section, or the section is added at the end of the file (created when missing). A value
// with a line break is written up to the break. A null value deletes the key; a null key
// deletes the section with all its lines. FALSE when the file could not be written.
[[nodiscard]] BOOL WritePrivateProfileString(const char* szSection, const char* szKey, const char* szValue,
                               const char* szFile);
// Replaces the lines of a section (created when missing) by szLines, a list of
// "key=value" strings ended by an empty one; "" leaves the section empty, null deletes it.
[[nodiscard]] BOOL WritePrivateProfileSection(const char* szSection, const char* szLines, const char* szFile);

// Gathers every write to one file until Commit (or the end of the object), then replaces
// the file once: for writers of many entries. Reads of the file see the gathered state.
// Batches of one file nest; the outermost one writes.
class CProfileBatch {
public:
    explicit CProfileBatch(const char* szFile);
    ~CProfileBatch();
    CProfileBatch(const CProfileBatch&) = delete;
    CProfileBatch& operator=(const CProfileBatch&) = delete;

    // Starts from an empty file, as if it had been deleted first.
    void Clear();
    // True when the file holds the gathered state (also when nothing changed).
    [[nodiscard]] bool Commit();

private:
    std::string m_sKey;
    bool m_bOpen = false;
    bool m_bResult = true;
};

// How a name the user types fares as a section or key name of a profile file. The file
// matches names without the blanks around them and without regard to case, and drops an
// empty one when it reads.
enum PROFILE_NAME_CHECK : int {
    PROFILE_NAME_OK = 0,
    PROFILE_NAME_BLANK,    // empty or blanks only
    PROFILE_NAME_BREAKING, // holds '=', '[', ']' or a line break, which split its line
    PROFILE_NAME_COMMENT,  // begins with ';': as a key the file reads its line as a comment
    PROFILE_NAME_RESERVED, // one of the names the file keeps for itself
    PROFILE_NAME_TAKEN,    // the name of another entry of the file, as the file reads both
};
// The name as the file keeps it: without the blanks around it.
std::string_view ProfileName(std::string_view name);
// Both names mean one section (or one key of a section).
bool SameProfileName(std::string_view a, std::string_view b);
PROFILE_NAME_CHECK CheckProfileName(std::string_view name, const std::vector<std::string_view>& aReserved,
                                    const std::vector<std::string>& aTaken);
