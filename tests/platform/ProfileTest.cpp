/*
 * Checks the Windows private-profile calls on INI files made in a temporary folder. Reading tests
 * put known bytes in a file and compare the returned values, lists and lengths; writing tests
 * compare the whole file afterwards, so a change to an unrelated line shows up. Further tests
 * cover a write that runs out of space, a CProfileBatch that gathers writes until Commit, and
 * CheckProfileName, whose answers are set against what the calls do with the same names. Files are
 * often created under one spelling of the path and opened under another, which exercises the path
 * lookup as well.
 */
#include "platform/core/Profile.h"

#include "platform/core/GbkCodec.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <functional>

namespace {

// GBK bytes throughout: a section and a key in Chinese, mixed case, odd blanks, comments.
const std::string SAMPLE = std::string(";top comment\r\n"
                                       "[Parameter]\r\n"
                                       "  ThemeVer = 1 \r\n"
                                       "LastTheme=\t2\r\n"
                                       "Name=\"  quoted  \"\r\n"
                                       "Single='x'\r\n"
                                       "Half=\"abc\r\n"
                                       "Empty=\r\n"
                                       "NoEquals\r\n"
                                       "Hex=0x1F\r\n"
                                       "Neg= -12abc\r\n"
                                       "Big=4294967297\r\n"
                                       "\r\n"
                                       "[ ")
    + GBK("板块") + " ]\r\n" + GBK("颜色") + "=" + GBK("红色") + "Red\r\n"
    + "[\x81\x61]\r\nk=lower-trail\r\n"
    + "[PARAMETER]\r\nThemeVer=2\r\nOnlyHere=3\r\n";

// Reads a single value and checks the returned length on the way. It does not suit list queries,
// whose results contain NULs that strlen would stop at.
std::string Read(const std::string& file, const char* szSection, const char* szKey, const char* szDefault = "def")
{
    char buf[256];
    // The filler makes a missing terminator show: strlen would run past the value and disagree
    // with n.
    memset(buf, 'X', sizeof buf);
    DWORD n = GetPrivateProfileString(szSection, szKey, szDefault, buf, sizeof buf, file.c_str());
    EXPECT_EQ(n, strlen(buf));
    return buf;
}

// A list result as "a|b|c|", checking the final NUL.
std::string ListText(const char* buf, DWORD n)
{
    std::string out;
    // The count n includes the NUL after each item but not the extra one that ends the list.
    // "S\0T\0" with n = 4 becomes "S|T|", and the closing NUL is then expected at buf[n].
    for (DWORD i = 0; i < n; i++)
        out += buf[i] ? buf[i] : '|';
    EXPECT_EQ(buf[n], '\0');
    return out;
}

TEST(ProfileTest, ReadsValuesAsWindowsDoes)
{
    CTempFolder tmp;
    PutFile(tmp.Native("cfg/setting.ini"), SAMPLE);
    // Differs from the created path in case and separators, and must still lead to the same file.
    const std::string file = tmp.Program("CFG\\Setting.INI");
    struct {
        std::string section;
        std::string key;
        std::string value;
    } cases[] = {
        {"parameter", "THEMEVER", "1"},      // sections and keys without regard to case
        {"Parameter", " LastTheme ", "2"},   // blanks around the value and the asked names
        {"Parameter", "Name", "  quoted  "}, // one pair of quotes removed
        {"Parameter", "Single", "x"},
        {"Parameter", "Half", "\"abc"},      // unmatched quote kept
        {"Parameter", "Empty", ""},
        {"Parameter", "NoEquals", "def"},    // a line without '=' has no value
        {"Parameter", "Missing", "def"},
        {"Parameter", "OnlyHere", "def"},    // a repeated section does not count
        {"Nowhere", "ThemeVer", "def"},
        {GBK("板块"), GBK("颜色"), std::string(GBK("红色")) + "Red"},
        {"\x81\x41", "k", "def"},           // trail bytes are not letters
        {"\x81\x61", "K", "lower-trail"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Read(file, c.section.c_str(), c.key.c_str()), c.value) << c.section << "/" << c.key;
    // The default loses its trailing blanks as well, and a null default counts as an empty one.
    EXPECT_EQ(Read(file, "Parameter", "Missing", "spaces  "), "spaces");
    EXPECT_EQ(Read(file, "Parameter", "Missing", nullptr), "");
    EXPECT_EQ(Read(tmp.Program("none.ini"), "Parameter", "ThemeVer"), "def");

    // Hexadecimal is understood, so 0x1F is 31, and text after the digits is ignored, so "-12abc"
    // is -12. A value without digits gives 0, while an empty or missing one gives the default 77.
    // The number wraps at 32 bits: 4294967297 is 2^32 + 1 and gives 1.
    struct {
        const char* szKey;
        int iValue;
    } ints[] = {
        {"ThemeVer", 1}, {"Hex", 31}, {"Neg", -12}, {"Name", 0}, {"Empty", 77}, {"Missing", 77}, {"Big", 1},
    };
    for (const auto& c : ints)
        EXPECT_EQ(GetPrivateProfileInt("PARAMETER", c.szKey, 77, file.c_str()), c.iValue) << c.szKey;
}

TEST(ProfileTest, ResultsAreCutToTheBuffer)
{
    CTempFolder tmp;
    PutFile(tmp.Native("a.ini"), "[S]\nk=abcdef\nlong=\"quoted text\"\n[T]\n[Third]\n");
    const std::string file = tmp.Program("A.INI");
    char buf[32];
    memset(buf, 'X', sizeof buf);
    // A size of 4 holds three characters and the NUL; the result counts the characters only.
    EXPECT_EQ(GetPrivateProfileString("S", "k", "", buf, 4, file.c_str()), 3u);
    EXPECT_STREQ(buf, "abc");
    // The quotes are removed before the cut, so all five places go to the text itself.
    EXPECT_EQ(GetPrivateProfileString("S", "long", "", buf, 6, file.c_str()), 5u);
    EXPECT_STREQ(buf, "quote");
    // A size of 1 has room for the NUL alone.
    EXPECT_EQ(GetPrivateProfileString("S", "k", "", buf, 1, file.c_str()), 0u);
    EXPECT_STREQ(buf, "");
    // With size 0 not even a NUL may be written, so this marker has to survive.
    buf[0] = 'X';
    EXPECT_EQ(GetPrivateProfileString("S", "k", "", buf, 0, file.c_str()), 0u);
    EXPECT_EQ(buf[0], 'X');

    // Lists: whole, then cut with two NULs and nSize - 2.
    DWORD n = GetPrivateProfileSectionNames(buf, sizeof buf, file.c_str());
    EXPECT_EQ(ListText(buf, n), "S|T|Third|");
    memset(buf, 'X', sizeof buf);
    // Of the full list, 6 - 2 = 4 characters fit, which are "S\0T\0"; two NULs follow and are not
    // counted.
    n = GetPrivateProfileSectionNames(buf, 6, file.c_str());
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(buf, 6), std::string("S\0T\0\0\0", 6));
    memset(buf, 'X', sizeof buf);
    // Here 5 - 2 = 3 characters fit, so the cut falls right after the T and the two closing NULs
    // end both the item and the list.
    n = GetPrivateProfileSectionNames(buf, 5, file.c_str()); // no room left for the third
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::string(buf, 5), std::string("S\0T\0\0", 5));
    // A null section name asks for the list of sections, and a null key for the keys of one
    // section.
    n = GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, file.c_str());
    EXPECT_EQ(ListText(buf, n), "S|T|Third|");
    n = GetPrivateProfileString("s", nullptr, "", buf, sizeof buf, file.c_str());
    EXPECT_EQ(ListText(buf, n), "k|long|");
    // Whole lines are listed here, so the quotes stay, unlike in a value read by its key.
    n = GetPrivateProfileSection("S", buf, sizeof buf, file.c_str());
    EXPECT_EQ(ListText(buf, n), "k=abcdef|long=\"quoted text\"|");
    n = GetPrivateProfileSection("T", buf, sizeof buf, file.c_str());
    // An empty section still gets both closing NULs, so a caller walking the list stops at once.
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(std::string(buf, 2), std::string("\0\0", 2));
    // Room for 12 - 2 = 10 characters: the eight of "k=abcdef", its NUL, and the first letter of
    // the next line.
    n = GetPrivateProfileSection("S", buf, 12, file.c_str());
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(std::string(buf, 12), std::string("k=abcdef\0l\0\0", 12));
}

TEST(ProfileTest, SectionListsLinesWithoutEquals)
{
    CTempFolder tmp;
    // An old-form block file: one instrument a line, with comments and blank lines between.
    PutFile(tmp.Native("blocks.ini"), "[Mine]\r\nSH 600000\r\n; note\r\n\r\nSZ 000001\r\n[Other]\r\nx=1\r\n");
    char buf[64];
    // Lines without '=' are returned as they stand, although a read by key finds no value in them;
    // the comment and the blank line are left out.
    DWORD n = GetPrivateProfileSection("mine", buf, sizeof buf, tmp.Program("BLOCKS.INI").c_str());
    EXPECT_EQ(ListText(buf, n), "SH 600000|SZ 000001|");
}

TEST(ProfileTest, WritesChangeOnlyTheirLine)
{
    const std::string base = "; settings\r\n"
                             "[Parameter]\r\n"
                             "  ThemeVer = 1 \r\n"
                             "Flag\r\n"
                             "\r\n"
                             "; trailing comment\r\n"
                             "[Color0]\r\n"
                             "COLOR01=255\r\n";
    // A changed value keeps the line's indent, the key's spelling and the blanks around '=', but
    // loses trailing blanks. A line without '=' is rewritten whole, so Flag becomes FLAG=1 in the
    // caller's spelling. A new key goes after the last entry of its section, ahead of the blank
    // line and comment that follow. A value ends at its first line break, so it cannot add lines
    // to the file.
    struct {
        const char* szWhat;
        std::function<BOOL(const char*)> fnWrite;
        // Deleting a section takes its trailing blank line and comment along, whereas replacing
        // its contents leaves them in place. A new section is set off by a blank line. Deleting a
        // missing key, or storing the value already there, leaves the bytes as they were.
        std::string expected;
    } cases[] = {
        {"set existing", [](const char* f) { return WritePrivateProfileString("PARAMETER", "themever", "22", f); },
         "; settings\r\n[Parameter]\r\n  ThemeVer = 22\r\nFlag\r\n\r\n; trailing comment\r\n[Color0]\r\nCOLOR01=255\r\n"},
        {"set a line without '='", [](const char* f) { return WritePrivateProfileString("Parameter", "FLAG", "1", f); },
         "; settings\r\n[Parameter]\r\n  ThemeVer = 1 \r\nFLAG=1\r\n\r\n; trailing comment\r\n[Color0]\r\nCOLOR01=255\r\n"},
        {"add key", [](const char* f) { return WritePrivateProfileString("parameter", "LastTheme", "3", f); },
         "; settings\r\n[Parameter]\r\n  ThemeVer = 1 \r\nFlag\r\nLastTheme=3\r\n\r\n; trailing comment\r\n[Color0]\r\nCOLOR01=255\r\n"},
        {"add key to last section", [](const char* f) { return WritePrivateProfileString("COLOR0", "COLOR02", "0", f); },
         base + "COLOR02=0\r\n"},
        {"add section", [](const char* f) { return WritePrivateProfileString("Font0", "Font01", "0,19,x", f); },
         base + "\r\n[Font0]\r\nFont01=0,19,x\r\n"},
        {"value cut at a line break", [](const char* f) { return WritePrivateProfileString("Color0", "COLOR01", "7\r\n[Evil]", f); },
         "; settings\r\n[Parameter]\r\n  ThemeVer = 1 \r\nFlag\r\n\r\n; trailing comment\r\n[Color0]\r\nCOLOR01=7\r\n"},
        {"delete key", [](const char* f) { return WritePrivateProfileString("Parameter", "ThemeVer", nullptr, f); },
         "; settings\r\n[Parameter]\r\nFlag\r\n\r\n; trailing comment\r\n[Color0]\r\nCOLOR01=255\r\n"},
        {"delete section", [](const char* f) { return WritePrivateProfileString("parameter", nullptr, nullptr, f); },
         "; settings\r\n[Color0]\r\nCOLOR01=255\r\n"},
        {"delete missing key", [](const char* f) { return WritePrivateProfileString("Parameter", "None", nullptr, f); }, base},
        {"same value", [](const char* f) { return WritePrivateProfileString("Color0", "color01", "255", f); }, base},
        {"replace section", [](const char* f) { return WritePrivateProfileSection("Parameter", "a=1\0b=2\0", f); },
         "; settings\r\n[Parameter]\r\na=1\r\nb=2\r\n\r\n; trailing comment\r\n[Color0]\r\nCOLOR01=255\r\n"},
        {"empty section", [](const char* f) { return WritePrivateProfileSection("Color0", "", f); },
         "; settings\r\n[Parameter]\r\n  ThemeVer = 1 \r\nFlag\r\n\r\n; trailing comment\r\n[Color0]\r\n"},
        {"new empty section", [](const char* f) { return WritePrivateProfileSection("New", "", f); },
         base + "\r\n[New]\r\n"},
    };
    for (const auto& c : cases) {
        CTempFolder tmp;
        PutFile(tmp.Native("cfg/setting.ini"), base);
        // The path passes through ".." and mixes case; it must resolve to the existing file and
        // not create a second one.
        EXPECT_TRUE(c.fnWrite(tmp.Program("CFG\\..\\cfg\\SETTING.INI").c_str())) << c.szWhat;
        EXPECT_EQ(TakeFile(tmp.Native("cfg/setting.ini")), c.expected) << c.szWhat;
        // A single entry in the folder also shows that no working file was left behind.
        EXPECT_EQ(ListFolder(tmp.Native("cfg")), "setting.ini") << c.szWhat;
    }
}

TEST(ProfileTest, LineEndingsAndEndOfFileAreKept)
{
    // Added lines take the ending the file already uses, and "\r\n" where it has none yet. A last
    // line without an ending gets one first: "[S]\na=1" grows to "[S]\na=1\n" before "b=2\n" is
    // added.
    struct {
        std::string before;
        std::string expected;
    } cases[] = {
        {"[S]\na=1\n", "[S]\na=1\nb=2\n"},
        {"[S]\na=1", "[S]\na=1\nb=2\n"},
        {"[S]", "[S]\r\nb=2\r\n"},
        {"x=1\r\n", "x=1\r\n\r\n[S]\r\nb=2\r\n"}, // a line before any section is left alone
        {"", "[S]\r\nb=2\r\n"},
    };
    for (const auto& c : cases) {
        CTempFolder tmp;
        PutFile(tmp.Native("a.ini"), c.before);
        EXPECT_TRUE(WritePrivateProfileString("S", "b", "2", tmp.Program("a.ini").c_str()));
        EXPECT_EQ(TakeFile(tmp.Native("a.ini")), c.expected) << c.before;
    }
}

TEST(ProfileTest, GbkValueRoundTripsAndMissingFileIsCreated)
{
    CTempFolder tmp;
    const std::string file = tmp.Program("User\\SETTING.INI");
    // This placeholder makes the folder exist. A write creates a missing file but not a missing
    // folder, as the end of FailedWriteLeavesOldFile shows.
    PutFile(tmp.Native("user/.keep"), "");
    EXPECT_EQ(Read(file, "Font0", "Font01"), "def");
    EXPECT_TRUE(WritePrivateProfileString("Font0", "Font01", nullptr, file.c_str()));
    EXPECT_FALSE(IsFile(tmp.Native("user/SETTING.INI"))); // deleting creates nothing

    // The last two bytes are one GBK character whose trail byte equals ASCII 'a'; the value has to
    // come back byte for byte.
    const std::string value = std::string("0,19,") + GBK("黑体") + "\x81\x61";
    EXPECT_TRUE(WritePrivateProfileString("Font0", "Font01", value.c_str(), file.c_str()));
    // The new file takes its name in the spelling given, while the folder is matched without
    // regard to case.
    EXPECT_EQ(TakeFile(tmp.Native("user/SETTING.INI")), "[Font0]\r\nFont01=" + value + "\r\n");
    EXPECT_EQ(Read(file, "font0", "FONT01"), value);
}

// Lets a test make writes beyond a file size fail as a full disk would.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t uBytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_Saved);
        // By default SIGXFSZ ends the process. Ignoring it makes a write past the limit fail with
        // an error instead, so this has to come before the limit is lowered.
        m_pfnSaved = signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = m_Saved;
        // Only the soft limit is lowered; the hard one stays, which lets the destructor raise the
        // soft limit again without privileges.
        limit.rlim_cur = uBytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~CFileSizeLimit()
    {
        // The limit is lifted before the signal handler returns, so at no moment could an
        // oversized write end the process.
        setrlimit(RLIMIT_FSIZE, &m_Saved);
        signal(SIGXFSZ, m_pfnSaved);
    }

private:
    struct rlimit m_Saved;
    void (*m_pfnSaved)(int);
};

TEST(ProfileTest, FailedWriteLeavesOldFile)
{
    CTempFolder tmp;
    // 111 bytes in all: 5 for the section line, 4 for "key=", 100 for the value and 2 for the line
    // ending.
    const std::string old = "[S]\r\nkey=" + std::string(100, 'v') + "\r\n";
    PutFile(tmp.Native("a.ini"), old);
    const std::string file = tmp.Program("A.INI");
    {
        // The first write would need 120 bytes and passes the limit of 64; the second shrinks the
        // file to 16 and fits. The limit applies to the whole process, hence the narrow scope.
        CFileSizeLimit limit(64);
        EXPECT_FALSE(WritePrivateProfileString("S", "other", "1", file.c_str())); // runs out midway
        EXPECT_EQ(TakeFile(tmp.Native("a.ini")), old);
        // The partly written output must not stay behind in the folder.
        EXPECT_EQ(ListFolder(tmp.Native()), "a.ini");
        EXPECT_TRUE(WritePrivateProfileString("S", "key", "short", file.c_str())); // fits
    }
    EXPECT_EQ(TakeFile(tmp.Native("a.ini")), "[S]\r\nkey=short\r\n");

    // The folder None does not exist, so the write fails, and the listing shows that it was not
    // created either.
    EXPECT_FALSE(WritePrivateProfileString("S", "key", "x", tmp.Program("None\\a.ini").c_str()));
    EXPECT_EQ(ListFolder(tmp.Native()), "a.ini");
}

TEST(ProfileTest, BatchWritesOnce)
{
    CTempFolder tmp;
    PutFile(tmp.Native("blocks.ini"), "[Old]\r\nI1=SH 600000\r\n");
    const std::string file = tmp.Program("BLOCKS.INI");
    {
        CProfileBatch batch(file.c_str());
        // Empties the gathered state and not the file: [Old] is gone for reads at once but stays
        // on disk until Commit.
        batch.Clear();
        EXPECT_TRUE(WritePrivateProfileString("FileInfo", "Version", "1", file.c_str()));
        {
            // Names the same file in another case and so joins the outer batch. Its end at the
            // closing brace writes nothing, as the unchanged file below shows.
            CProfileBatch inner(tmp.Program("blocks.INI").c_str());
            EXPECT_TRUE(WritePrivateProfileSection("Mine", "", file.c_str()));
            for (int i = 1; i <= 3; i++)
                EXPECT_TRUE(WritePrivateProfileString("Mine", ("I" + std::to_string(i)).c_str(), "SZ 000001", file.c_str()));
        }
        // Not written yet, but reads see the gathered state.
        EXPECT_EQ(TakeFile(tmp.Native("blocks.ini")), "[Old]\r\nI1=SH 600000\r\n");
        EXPECT_EQ(Read(file, "Old", "I1"), "def");
        EXPECT_EQ(Read(file, "mine", "i3"), "SZ 000001");
        EXPECT_TRUE(batch.Commit());
        EXPECT_TRUE(WritePrivateProfileString("Mine", "I4", "x", file.c_str())); // after the batch: direct
    }
    EXPECT_EQ(TakeFile(tmp.Native("blocks.ini")),
              "[FileInfo]\r\nVersion=1\r\n\r\n[Mine]\r\nI1=SZ 000001\r\nI2=SZ 000001\r\nI3=SZ 000001\r\nI4=x\r\n");

    // A batch without writes on a missing file creates nothing.
    {
        // This batch only sees a read, so its end has nothing to write.
        CProfileBatch batch(tmp.Program("none.ini").c_str());
        EXPECT_EQ(Read(tmp.Program("none.ini"), "S", "k"), "def");
    }
    EXPECT_EQ(ListFolder(tmp.Native()), "blocks.ini");
}

// The name check agrees with the file: a name it calls taken lands in the other entry's
// section, one it lets pass gets a section of its own, a blank one is never listed.
TEST(ProfileTest, NameCheckAgreesWithTheFile)
{
    // The check is made on sSecond, with sFirst as the name already in use.
    struct Case {
        std::string sFirst, sSecond;
        PROFILE_NAME_CHECK eCheck;
    } aCases[] = {
        {"Mine", "mine", PROFILE_NAME_TAKEN},
        {"Mine", " MINE\t", PROFILE_NAME_TAKEN},
        {GBK("板块A"), GBK("板块a"), PROFILE_NAME_TAKEN},
        {"Mine", "Mine2", PROFILE_NAME_OK},
        {"\x81\x61", "\x81\x41", PROFILE_NAME_OK}, // a trail byte is never folded
        {"Old", "\x81]", PROFILE_NAME_OK},           // nor taken for a bracket
        {"Old", "a]", PROFILE_NAME_BREAKING},
        {"Old", "=x", PROFILE_NAME_BREAKING},
        {"Old", "  ", PROFILE_NAME_BLANK},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.sSecond);
        // The second argument lists reserved names and the third those in use; a match gives
        // PROFILE_NAME_RESERVED or PROFILE_NAME_TAKEN.
        EXPECT_EQ(CheckProfileName(c.sSecond, {}, {c.sFirst}), c.eCheck);
        // A name with this result is not tried on a file; the check alone is tested.
        if (c.eCheck == PROFILE_NAME_BREAKING)
            continue;
        CTempFolder tmp;
        const std::string file = tmp.Program("a.ini");
        ASSERT_TRUE(WritePrivateProfileString(c.sFirst.c_str(), "k", "1", file.c_str()));
        // Both writes use the key k. If the names mean the same section, this one overwrites the
        // first value and reading through sFirst gives "2"; otherwise the "1" stays.
        ASSERT_TRUE(WritePrivateProfileString(c.sSecond.c_str(), "k", "2", file.c_str()));
        char buf[256];
        const DWORD n = GetPrivateProfileSectionNames(buf, sizeof buf, file.c_str());
        // ProfileName gives a name in the form in which the section list shows it.
        const std::string sFirst(ProfileName(c.sFirst)), sSecond(ProfileName(c.sSecond));
        EXPECT_EQ(ListText(buf, n), c.eCheck == PROFILE_NAME_OK ? sFirst + "|" + sSecond + "|" : sFirst + "|");
        EXPECT_EQ(Read(file, c.sFirst.c_str(), "k"), c.eCheck == PROFILE_NAME_TAKEN ? "2" : "1");
    }
    EXPECT_EQ(CheckProfileName(" fileinfo", {"FileInfo"}, {}), PROFILE_NAME_RESERVED);
    // A key that begins with ';' is read back as a comment: its value is gone.
    EXPECT_EQ(CheckProfileName(" ;x", {}, {}), PROFILE_NAME_COMMENT);
    // A semicolon matters only at the start of the name, after any blanks.
    EXPECT_EQ(CheckProfileName("x;", {}, {}), PROFILE_NAME_OK);
    CTempFolder tmp;
    const std::string file = tmp.Program("keys.ini");
    // Both writes succeed, so the difference between the two keys appears only on reading back.
    for (const char* szKey : {";x", "x;"})
        ASSERT_TRUE(WritePrivateProfileString("s", szKey, "1", file.c_str()));
    EXPECT_EQ(Read(file, "s", ";x"), "def");
    EXPECT_EQ(Read(file, "s", "x;"), "1");
}

} // namespace
