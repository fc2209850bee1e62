/*
 * Checks a set of free helpers for files, folders, text, packed dates, timers and average prices,
 * mostly with tables of inputs and expected results. The file tests work in a temporary folder:
 * they prepare and inspect files by native path, and call the helpers with backslash paths whose
 * letter case may differ from the disk. The remaining helpers keep no state between calls, apart
 * from the shared buffer behind AnsiStringToTemp. Many rows hold limits and invalid input, where
 * the helper has to return a defined value.
 */
#include "include/systoolh.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// FileOpen changes the path it is given, so every call gets its own copy.
int Open(const std::string& path, const char* szMode)
{
    std::string copy = path;
    return FileOpen(copy.data(), szMode);
}

TEST(systoolhTest, ParseFileModeReadsThreeCharacters)
{
    // A mode is text unless the second or third character is 'b', and '+' adds the other direction
    // just in second place. So "r+b" reads and writes in binary, while "r++b" stays text because
    // its 'b' comes fourth. An empty mode reads text.
    struct {
        const char* szMode;
        unsigned uFlags;
    } cases[] = {
        {"rb", FILE_MODE_READ},
        {"r+b", FILE_MODE_READ | FILE_MODE_WRITE},
        {"wb", FILE_MODE_WRITE},
        {"w+", FILE_MODE_READ | FILE_MODE_WRITE | FILE_MODE_TEXT},
        {"W", FILE_MODE_WRITE | FILE_MODE_TEXT},
        {"ab", FILE_MODE_WRITE | FILE_MODE_APPEND},
        {"wb+", FILE_MODE_WRITE},        // '+' counts only second
        {"rtbb", FILE_MODE_READ},        // the third character clears text
        {"r++b", FILE_MODE_READ | FILE_MODE_WRITE | FILE_MODE_TEXT}, // the fourth is not read
        {"", FILE_MODE_READ | FILE_MODE_TEXT},
    };
    for (const auto& c : cases) {
        unsigned uOut = 0;
        // The flags come back twice, as the result and through the pointer, and both must agree.
        EXPECT_EQ(ParseFileMode(c.szMode, &uOut), c.uFlags) << c.szMode;
        EXPECT_EQ(uOut, c.uFlags) << c.szMode;
    }
}

TEST(systoolhTest, OpenCreatesButNeverTruncates)
{
    CTempFolder tmp;
    PutFile(tmp.Native("data/old.dat"), std::string(100, 'o'));

    // "wb" keeps the old length until the writer cuts the file.
    for (bool bTruncate : {false, true}) {
        // Both rounds start from 100 old bytes; otherwise the second would begin with what the
        // first left.
        PutFile(tmp.Native("data/old.dat"), std::string(100, 'o'));
        // The name differs in case from the file on disk, yet must open that file and not create
        // another.
        int h = Open(tmp.Program("Data\\Old.Dat"), "wb");
        ASSERT_GT(h, 0);
        EXPECT_EQ(FileWrite(h, "0123456789", 1, 10), 10u);
        if (bTruncate) {
            EXPECT_EQ(FileTruncate(h, 10), 10u);
        }
        EXPECT_EQ(FileLength(h), bTruncate ? 10u : 100u);
        FileClose(h);
        // Ten new bytes over 100 old ones leave an 'o' as the eleventh. After the cut there is no
        // eleventh byte, so substr returns ten.
        EXPECT_EQ(TakeFile(tmp.Native("data/old.dat")).substr(0, 11), bTruncate ? "0123456789" : "0123456789o");
    }

    EXPECT_EQ(Open(tmp.Program("DATA\\MISSING.DAT"), "rb"), -1);
    EXPECT_FALSE(IsFile(tmp.Native("data/MISSING.DAT")));
    // Unlike fopen, where "r+" needs an existing file, this mode creates a missing one.
    int h = Open(tmp.Program("data\\new.dat"), "r+b");
    ASSERT_GT(h, 0);
    EXPECT_EQ(FileLength(h), 0u);
    FileClose(h);
    EXPECT_EQ(ListFolder(tmp.Native("data")), "NEW.DAT old.dat"); // created upper-cased

    // The caller's buffer is upper-cased in place, lead and trail bytes left alone.
    std::string path = tmp.Program("data\\old.dat") + "\x81\x61";
    std::string expected = path;
    // Stops before the last two bytes, the pair 0x81 0x61. The second of them equals an ASCII 'a',
    // and upper-casing it would turn the pair into a different character.
    for (size_t i = 0; i + 2 < expected.size(); i++)
        expected[i] = char(toupper(static_cast<unsigned char>(expected[i])));
    // No file has this name, so the open fails and FileClose receives -1. The path is still
    // changed in place.
    FileClose(FileOpen(path.data(), "rb"));
    EXPECT_EQ(path, expected);

    std::string empty;
    EXPECT_EQ(FileOpen(empty.data(), "rb"), -1);
    EXPECT_EQ(FileOpen(nullptr, "rb"), -1);
    EXPECT_EQ(Open(tmp.Program("data\\old.dat"), nullptr), -1);
    FileClose(-1);
    // fcntl fails on a closed descriptor. The state is noted before the call, so the test also
    // works when it is started without standard input.
    bool bStdinOpen = fcntl(0, F_GETFD) != -1;
    FileClose(0); // ignored: standard input stays as it was
    EXPECT_EQ(fcntl(0, F_GETFD) != -1, bStdinOpen);
}

TEST(systoolhTest, SeekReadAppendAndShare)
{
    CTempFolder tmp;
    PutFile(tmp.Native("f.dat"), "abcdef");
    // Both handles are open on the same file together, so neither open may lock the other out.
    int hAppend = Open(tmp.Program("F.DAT"), "ab");
    int hRead = Open(tmp.Program("F.DAT"), "rb");
    ASSERT_GT(hAppend, 0);
    ASSERT_GT(hRead, 0);
    // A handle opened for append starts at the end, which is offset 6 after "abcdef".
    EXPECT_EQ(FileSeek(hAppend, 0, FILE_CURRENT), 6u);
    // The result counts bytes, not items: one item of size 2 gives 2.
    EXPECT_EQ(FileWrite(hAppend, "gh", 2, 1), 2u);

    char buf[16] = {};
    EXPECT_EQ(FileRead(hRead, buf, 4, 4), 8u); // asks 16, the file holds 8
    EXPECT_STREQ(buf, "abcdefgh");
    // Three bytes back from the end of 8 gives offset 5, where "fgh" begins.
    EXPECT_EQ(FileSeek(hRead, -3, FILE_END), 5u);
    EXPECT_EQ(FileRead(hRead, buf, 1, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "fgh");
    // A position before the start and an unknown origin both fail with the same value.
    EXPECT_EQ(FileSeek(hRead, -1, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(FileSeek(hRead, 0, 7), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(FileRead(hAppend, buf, 1, 1), 0u);  // opened for writing only
    EXPECT_EQ(FileWrite(hRead, "x", 1, 1), 0u);   // opened for reading only
    // The product is 2 to the power of 32, which wraps to 0 in 32 bits. The call must read nothing
    // and leave the null buffer alone.
    EXPECT_EQ(FileRead(hRead, nullptr, 0x10000, 0x10000), 0u);
    FileClose(hAppend);
    FileClose(hRead);
}

TEST(systoolhTest, CreateFolderPathReportsFailures)
{
    CTempFolder tmp;
    EXPECT_TRUE(CreateFolderPath(tmp.Program("Data\\SH\\day").c_str()));
    EXPECT_EQ(ListFolder(tmp.Native("Data/SH")), "day");
    EXPECT_TRUE(CreateFolderPath(tmp.Program("DATA\\sh\\MIN\\").c_str())); // into the existing folders
    EXPECT_EQ(ListFolder(tmp.Native("Data/SH")), "MIN day");
    // A folder that already exists counts as success.
    EXPECT_TRUE(CreateFolderPath(tmp.Program("data").c_str()));

    PutFile(tmp.Native("file"), "x");
    // A plain file blocks the path, both as the last part and, in the next call, as a folder on
    // the way.
    EXPECT_FALSE(CreateFolderPath(tmp.Program("file").c_str()));
    EXPECT_FALSE(CreateFolderPath(tmp.Program("file\\sub").c_str()));
    EXPECT_FALSE(CreateFolderPath((tmp.Program() + std::string(1020, 'a')).c_str()));
    EXPECT_FALSE(CreateFolderPath(""));
}

TEST(systoolhTest, TextHelpers)
{
    char buf[8];
    // Without a terminator in the buffer beforehand, a correct string below proves that the copy
    // wrote one.
    memset(buf, 'X', sizeof buf);
    // A size of 8 holds 7 characters and the terminator, and the result does not count the
    // terminator.
    EXPECT_EQ(CopyAnsiString("abcdefghijklmnopqrst", buf, 8), 7);
    EXPECT_STREQ(buf, "abcdefg");
    buf[0] = 'X';
    // With a size of zero or less not even a terminator is written, so the 'X' stays.
    EXPECT_EQ(CopyAnsiString("abc", buf, 0), 0);
    EXPECT_EQ(CopyAnsiString("abc", buf, -1), 0);
    EXPECT_EQ(buf[0], 'X');
    EXPECT_EQ(CopyAnsiString("", buf, 8), 0);
    EXPECT_STREQ(buf, "");

    std::string longText(600, 'z');
    char* pTemp = AnsiStringToTemp(longText);
    EXPECT_EQ(strlen(pTemp), 511u);
    // Both calls return the same buffer, so a result has to be used or copied before the next call
    // overwrites it. It holds up to 511 characters.
    EXPECT_EQ(AnsiStringToTemp("short"), pTemp);
    EXPECT_STREQ(pTemp, "short");

    // Blanks and control characters go at both ends, but 0x7F goes just on the left. Bytes from
    // 0x80 up must stay: they are negative as signed char, so a signed comparison with a blank
    // would strip them and damage GBK text.
    struct {
        std::string in;
        std::string right;
        std::string left;
        std::string both;
    } cases[] = {
        {"", "", "", ""},
        {"   \t ", "", "", ""},
        {" \x7F" "ab c\r\n", " \x7F" "ab c", "ab c\r\n", "ab c"},
        {"\xA1\xA1x\xA1\xA1", "\xA1\xA1x\xA1\xA1", "\xA1\xA1x\xA1\xA1", "\xA1\xA1x\xA1\xA1"}, // GBK blank stays
        {" \x80 ", " \x80", "\x80 ", "\x80"},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        // The helpers shorten the text in place by moving the terminator, while the std::string
        // keeps its old length. Going through c_str() cuts it at the new end.
        TrimRight(s.data());
        EXPECT_EQ(std::string(s.c_str()), c.right) << c.in;
        s = c.in;
        TrimLeft(s.data());
        EXPECT_EQ(std::string(s.c_str()), c.left) << c.in;
        s = c.in;
        TrimString(s.data());
        EXPECT_EQ(std::string(s.c_str()), c.both) << c.in;
    }
}

TEST(systoolhTest, PackedDateTimeFields)
{
    PackedDateTime t = PackDateTime(2009, 1, 12, 14, 59);
    // Minutes take bits 0 to 5, hours 6 to 10, days 11 to 15, months 16 to 19, and the year starts
    // at bit 20. Larger units sit higher, which is why comparing the plain numbers gives the order
    // in time.
    EXPECT_EQ(t, (2009u << 20) | (1u << 16) | (12u << 11) | (14u << 6) | 59u);
    EXPECT_EQ(DateTimeYear(t), 2009u);
    EXPECT_EQ(DateTimeMonth(t), 1u);
    EXPECT_EQ(DateTimeDay(t), 12u);
    EXPECT_EQ(DateTimeHour(t), 14u);
    EXPECT_EQ(DateTimeMinute(t), 59u);
    EXPECT_EQ(DateTimeDate(t), PackDateTime(2009, 1, 12));
    // Chronological order is the unsigned order.
    EXPECT_TRUE(DateTimeBefore(PackDateTime(2008, 12, 31, 23, 59), PackDateTime(2009, 1, 1)));
    // Minute 59 plus 1 is 60, which still fits in six bits. It is no real time, but it compares as
    // later.
    EXPECT_EQ(CompareDateTime(t, t + 1), -1);
    EXPECT_EQ(CompareDateTime(t, t), 0);
    // The time of day is left out: 23:00 and 1:00 on one day are equal as dates.
    EXPECT_EQ(CompareDate(PackDateTime(2009, 1, 12, 23, 0), PackDateTime(2009, 1, 12, 1, 0)), 0);
    EXPECT_EQ(CompareDate(PackDateTime(2009, 1, 13), PackDateTime(2009, 1, 12, 23, 59)), 1);
    EXPECT_EQ(CompareDate(PackDateTime(2008, 12, 31), PackDateTime(2009, 1, 1)), -1);
}

TEST(systoolhTest, Calendar)
{
    // The time of day is carried over to the next day. The century rows cover the leap year rule:
    // 1900 has no 29 February, 2000 has one.
    struct {
        PackedDateTime in;
        PackedDateTime next;
    } days[] = {
        {PackDateTime(2008, 2, 28, 9, 30), PackDateTime(2008, 2, 29, 9, 30)},
        {PackDateTime(1900, 2, 28), PackDateTime(1900, 3, 1)},
        {PackDateTime(2000, 2, 28), PackDateTime(2000, 2, 29)},
        {PackDateTime(2009, 12, 31, 15, 0), PackDateTime(2010, 1, 1, 15, 0)},
        {PackDateTime(2009, 4, 30), PackDateTime(2009, 5, 1)},
        // Invalid dates come back unchanged instead of reading past the month table.
        {PackDateTime(2009, 13, 1), PackDateTime(2009, 13, 1)},
        {PackDateTime(2009, 0, 5), PackDateTime(2009, 0, 5)},
        {PackDateTime(2009, 2, 30), PackDateTime(2009, 2, 30)},
        {PackDateTime(2009, 1, 0), PackDateTime(2009, 1, 0)},
    };
    for (const auto& c : days)
        EXPECT_EQ(NextDay(c.in), c.next) << std::hex << c.in;

    // Weekdays count from 0 for Sunday to 6 for Saturday, and the week ends on its Saturday.
    // Monday 28 December 2009 has weekday 1, so 6 - 1 = 5 days are added, which gives 2 January
    // 2010.
    struct {
        PackedDateTime day;
        int iWeekDay;
        PackedDateTime weekEnd;
    } weeks[] = {
        {PackDateTime(2009, 1, 12, 10, 5), 1, PackDateTime(2009, 1, 17, 10, 5)},
        {PackDateTime(2009, 1, 17), 6, PackDateTime(2009, 1, 17)},
        {PackDateTime(2009, 1, 11), 0, PackDateTime(2009, 1, 17)},
        {PackDateTime(2009, 12, 28), 1, PackDateTime(2010, 1, 2)},
        {PackDateTime(2000, 2, 29), 2, PackDateTime(2000, 3, 4)},
        {PackDateTime(2009, 14, 3), -1, PackDateTime(2009, 14, 3)},
    };
    for (const auto& c : weeks) {
        // The -1 marks the invalid date; its weekday is not asked for, just that GetWeekEnd hands
        // it back unchanged.
        if (c.iWeekDay >= 0) {
            EXPECT_EQ(GetWeekDay(c.day), c.iWeekDay) << std::hex << c.day;
        }
        EXPECT_EQ(GetWeekEnd(c.day), c.weekEnd) << std::hex << c.day;
    }
    // A week runs from Sunday to Saturday, even across the turn of the year.
    EXPECT_TRUE(IsSameWeek(PackDateTime(2009, 12, 27), PackDateTime(2010, 1, 2, 23, 59)));
    EXPECT_FALSE(IsSameWeek(PackDateTime(2009, 1, 17), PackDateTime(2009, 1, 18)));
    EXPECT_TRUE(IsSameDay(PackDateTime(2009, 1, 17, 0, 0), PackDateTime(2009, 1, 17, 23, 59)));
    EXPECT_FALSE(IsSameDay(PackDateTime(2009, 1, 17), PackDateTime(2010, 1, 17)));
    EXPECT_TRUE(IsSameMonth(PackDateTime(2009, 5, 1), PackDateTime(2009, 5, 31, 23, 0)));
    EXPECT_FALSE(IsSameMonth(PackDateTime(2009, 5, 1), PackDateTime(2008, 5, 1)));

    // Tries the 144 pairs of months. Subtracting 1 before dividing puts March (2 / 3 = 0) and
    // April (3 / 3 = 1) into different quarters, and the different days show that the day has no
    // influence.
    for (unsigned uMonth = 1; uMonth <= 12; uMonth++)
        for (unsigned uOther = 1; uOther <= 12; uOther++)
            EXPECT_EQ(IsSameQuarter(PackDateTime(2009, uMonth, 1), PackDateTime(2009, uOther, 28)),
                      (uMonth - 1) / 3 == (uOther - 1) / 3)
                << uMonth << " " << uOther;
    // The same quarter number in another year is not the same quarter.
    EXPECT_FALSE(IsSameQuarter(PackDateTime(2009, 1, 1), PackDateTime(2010, 1, 1)));
}

TEST(systoolhTest, TimeElapsedAcrossTheWrap)
{
    // The unsigned difference now minus start stays right across the wrap: 0x100 - 0xFFFFFF00 is
    // 0x200, or 512. In the fifth row it is 0xF0, or 240, so 512 has not elapsed, although now is
    // larger than the wrapped end 0x100.
    struct {
        DWORD uStart, uNow, uInterval;
        bool bElapsed;
    } cases[] = {
        {0xFFFFFF00, 0x100, 512, true},
        {0xFFFFFF00, 0x100, 513, false},
        {1000, 1500, 500, true},
        {1000, 1499, 500, false},
        {0xFFFFFF00, 0xFFFFFFF0, 512, false}, // the end wrapped, now did not
        {0, 0, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsTimeElapsed(c.uStart, c.uNow, c.uInterval), c.bElapsed) << std::hex << c.uStart << " " << c.uNow;
}

TEST(systoolhTest, AveragePriceEndsOnEveryInput)
{
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const float fInf = std::numeric_limits<float>::infinity();
    // The average is amount divided by volume, moved by factors of ten towards the price: 300000 /
    // 10 = 30000 becomes 3000, while 10 / 4 = 2.5 is already close to 2 and stays. Where the
    // inputs allow no such division or scaling, the price itself is the result.
    struct {
        float fVolume, fAmount, fPrice;
        double dResult;
    } cases[] = {
        {10, 300000, 3000, 3000},        // 30000 scaled down once
        {100, 300000, 3000, 3000},
        {10, 3000, 3000, 3000},          // 300 scaled up once
        {4, 10, 2, 2.5},
        {0.05f, 300000, 3000, 3000},     // volume too small: the price
        {10, 0.05f, 3000, 3000},
        {10, 2e15f, 3000, 3000},
        {10, 300000, 0, 0},              // zero price
        {fNaN, 300000, 3000, 3000},
        {10, fNaN, 3000, 3000},
        {fInf, 300000, 3000, 3000},
        {10, fInf, 3000, 3000},
        {10, 300000, fInf, fInf},
        {1e-45f, 1e15f, 1e-4f, double(1e-4f)},    // below the volume limit
    };
    for (const auto& c : cases) {
        double d = CalcAveragePrice(c.fVolume, c.fAmount, c.fPrice);
        EXPECT_DOUBLE_EQ(d, c.dResult) << c.fVolume << " " << c.fAmount << " " << c.fPrice;
    }
    // Checked apart from the table because NaN is not equal to itself, so an equality check would
    // fail even on the right result.
    EXPECT_TRUE(std::isnan(CalcAveragePrice(10, 300000, fNaN)));
    // The widest gap finite inputs allow: scaled up 79 times into the window.
    double d = CalcAveragePrice(3.4e38f, 0.1f, 3.4e38f);
    // Steps of ten seldom hit the price exactly, so a range is checked. It runs from half to five
    // times the price, a factor of ten wide, which leaves room for a step to land in it.
    EXPECT_GE(d / 3.4e38f, 0.5);
    EXPECT_LE(d / 3.4e38f, 5.0);
}

} // namespace
