/*
 * Collects helpers that stand mostly on their own: file access over the platform layer, bounded
 * copying and trimming of strings, arithmetic on packed dates, and the scaling of average prices.
 * File functions report failure through their return value, as -1, 0 or INVALID_SET_FILE_POINTER.
 * Packed dates hold the larger units in the higher bits, so they compare as plain numbers.
 */
#include "include/systoolh.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

const size_t MAX_FOLDER_PATH = 1019;

// Byte 0 is not in the set, which stops TrimLeft at the end of an all-blank text. Neither byte of
// a GBK double-byte character falls in these ranges, so trimming byte by byte cannot cut one in
// half.
bool IsTrimmed(unsigned char c)
{
    return (c >= 1 && c <= 32) || c == 127;
}

bool IsLeapYear(unsigned uYear)
{
    return uYear % 400 == 0 || (uYear % 4 == 0 && uYear % 100 != 0);
}

// 0 for a month outside 1-12.
unsigned DaysInMonth(unsigned uYear, unsigned uMonth)
{
    static const unsigned s_auDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (uMonth < 1 || uMonth > 12)
        return 0;
    return uMonth == 2 && IsLeapYear(uYear) ? 29 : s_auDays[uMonth - 1];
}

bool IsValidDate(PackedDateTime t)
{
    unsigned uDay = DateTimeDay(t);
    // A month outside 1-12 has 0 days, so no day passes for it.
    return uDay >= 1 && uDay <= DaysInMonth(DateTimeYear(t), DateTimeMonth(t));
}

} // namespace

unsigned ParseFileMode(const char* szMode, unsigned* puFlags)
{
    unsigned uFlags = FILE_MODE_READ | FILE_MODE_TEXT;
    if (szMode && szMode[0]) {
        switch (szMode[0]) {
        case 'w':
        case 'W':
            uFlags = FILE_MODE_WRITE | FILE_MODE_TEXT;
            break;
        case 'a':
        case 'A':
            uFlags = FILE_MODE_WRITE | FILE_MODE_TEXT | FILE_MODE_APPEND;
            break;
        default: // 'r', 'R' and anything else read
            break;
        }
        // Two characters after the first are looked at, and '+' counts only directly after the
        // letter: "r+b" reads and writes in binary, "rb+" is binary and reads only.
        for (int i = 1; i < 3 && szMode[i]; i++) {
            if (szMode[i] == 'b' || szMode[i] == 'B')
                uFlags &= ~FILE_MODE_TEXT;
            else if (i == 1 && szMode[i] == '+')
                uFlags |= FILE_MODE_READ | FILE_MODE_WRITE;
        }
    }
    if (puFlags)
        *puFlags = uFlags;
    return uFlags;
}

int FileOpen(char* szPath, const char* szMode)
{
    if (!szPath || !*szPath || !szMode)
        return -1;
    // Changes the caller's buffer, so szPath must be writable.
    GbkUpper(szPath);
    unsigned uMode = ParseFileMode(szMode, nullptr);
    unsigned uFlags = PF_READ;
    if (uMode & FILE_MODE_WRITE)
        uFlags = (uMode & FILE_MODE_READ ? unsigned(PF_READ) : 0u) | PF_WRITE | PF_CREATE;
    int fd = PlatOpen(szPath, uFlags);
    // One seek at opening, not a lasting append mode: after a FileSeek, writes go to the new
    // position.
    if (fd >= 0 && (uMode & FILE_MODE_APPEND))
        PlatSeek(fd, 0, PF_SEEK_END);
    return fd;
}

void FileClose(int hFile)
{
    if (hFile > 0)
        PlatClose(hFile);
}

DWORD FileSeek(int hFile, LONG iDistance, int iOrigin)
{
    // Indexed by FILE_BEGIN, FILE_CURRENT and FILE_END, which are 0, 1 and 2.
    static const int s_aiOrigins[] = {PF_SEEK_SET, PF_SEEK_CUR, PF_SEEK_END};
    if (iOrigin < FILE_BEGIN || iOrigin > FILE_END)
        return INVALID_SET_FILE_POINTER;
    int64_t iPosition = PlatSeek(hFile, iDistance, s_aiOrigins[iOrigin]);
    return iPosition < 0 ? INVALID_SET_FILE_POINTER : DWORD(iPosition);
}

DWORD FileRead(int hFile, void* pBuf, DWORD uItemSize, DWORD uCount)
{
    // Multiplied in 64 bits, since 0x10000 items of 0x10000 bytes would wrap to 0 in 32. The
    // result counts bytes, not items, and 0 can mean an error as well as the end of the file.
    uint64_t uBytes = uint64_t(uItemSize) * uCount;
    if (uBytes > 0x7FFFFFFF)
        return 0;
    int64_t iRead = PlatRead(hFile, pBuf, size_t(uBytes));
    return iRead < 0 ? 0 : DWORD(iRead);
}

DWORD FileWrite(int hFile, const void* pBuf, DWORD uItemSize, DWORD uCount)
{
    uint64_t uBytes = uint64_t(uItemSize) * uCount;
    if (uBytes > 0x7FFFFFFF)
        return 0;
    int64_t iWritten = PlatWrite(hFile, pBuf, size_t(uBytes));
    return iWritten < 0 ? 0 : DWORD(iWritten);
}

DWORD FileLength(int hFile)
{
    int64_t iLength = PlatLength(hFile);
    return iLength < 0 ? 0 : DWORD(iLength);
}

DWORD FileTruncate(int hFile, DWORD uPosition)
{
    int64_t iPosition = PlatSeek(hFile, uPosition, PF_SEEK_SET);
    if (iPosition < 0)
        return INVALID_SET_FILE_POINTER;
    return PlatTruncate(hFile, iPosition) ? DWORD(iPosition) : INVALID_SET_FILE_POINTER;
}

bool CreateFolderPath(const char* szPath)
{
    if (!szPath || !*szPath)
        return false;
    if (FolderExists(szPath))
        return true;
    std::string path = szPath;
    if (path.size() > MAX_FOLDER_PATH)
        return false;
    // The closing separator lets the loop treat the last folder like those before it: "C:\A\B" is
    // checked as "C:", "C:\A" and "C:\A\B".
    if (path.back() != '\\' && path.back() != '/')
        path += '\\';
    for (size_t i = 0; i < path.size(); i++) {
        if (path[i] != '\\' && path[i] != '/')
            continue;
        std::string prefix = path.substr(0, i);
        // A leading separator gives an empty prefix and a doubled one a prefix ending in a
        // separator; neither names a folder to make.
        if (prefix.empty() || prefix.back() == '\\' || prefix.back() == '/' || FolderExists(prefix.c_str()))
            continue;
        // Another process may make the folder at the same moment: what counts is that it is there.
        if (!CreateDirectory(prefix.c_str()) && !FolderExists(prefix.c_str()))
            return false;
    }
    return true;
}

int CopyAnsiString(std::string_view sText, char* szBuf, int iSize)
{
    if (!szBuf || iSize <= 0)
        return 0;
    // One byte is kept for the terminator: "abcdef" with iSize 4 becomes "abc" and returns 3.
    size_t n = std::min(sText.size(), size_t(iSize - 1));
    memcpy(szBuf, sText.data(), n);
    szBuf[n] = '\0';
    return int(n);
}

char* AnsiStringToTemp(std::string_view sText)
{
    // One buffer per thread, so a result lasts until that thread's next call; text beyond 511
    // bytes is cut.
    thread_local char s_szTemp[512];
    CopyAnsiString(sText, s_szTemp, sizeof s_szTemp);
    return s_szTemp;
}

void TrimRight(char* szText)
{
    if (!szText)
        return;
    size_t n = strlen(szText);
    while (n > 0 && IsTrimmed(static_cast<unsigned char>(szText[n - 1])))
        n--;
    szText[n] = '\0';
}

void TrimLeft(char* szText)
{
    if (!szText)
        return;
    size_t uSkip = 0;
    while (IsTrimmed(static_cast<unsigned char>(szText[uSkip])))
        uSkip++;
    if (uSkip)
        memmove(szText, szText + uSkip, strlen(szText + uSkip) + 1);
}

void TrimString(char* szText)
{
    TrimRight(szText);
    TrimLeft(szText);
}

// Gives 0 for Sunday to 6 for Saturday. January and February count as months 11 and 12 of the year
// before, which puts the leap day last. For 1 January 2024: month 11 of 2023, w = 28 + 1 + 23 + 5
// + 5 - 40 = 22, and 22 % 7 = 1, a Monday.
int GetWeekDay(PackedDateTime t)
{
    int iYear = int(DateTimeYear(t));
    int iMonth = int(DateTimeMonth(t)) - 2; // March counts as month 1
    int iDay = int(DateTimeDay(t));
    if (iMonth <= 0) {
        iMonth += 12;
        iYear--;
    }
    int c = iYear / 100, y = iYear % 100;
    int w = (13 * iMonth - 1) / 5 + iDay + y + y / 4 + c / 4 - 2 * c;
    // w can be negative, and so can its remainder: 1 March 1900 gives -31, then -3, then 4, a
    // Thursday.
    return ((w % 7) + 7) % 7;
}

PackedDateTime NextDay(PackedDateTime t)
{
    if (!IsValidDate(t))
        return t;
    unsigned uYear = DateTimeYear(t), uMonth = DateTimeMonth(t), uDay = DateTimeDay(t) + 1;
    if (uDay > DaysInMonth(uYear, uMonth)) {
        uDay = 1;
        if (++uMonth > 12) {
            uMonth = 1;
            uYear++;
        }
    }
    return PackDateTime(uYear, uMonth, uDay, DateTimeHour(t), DateTimeMinute(t));
}

// Steps to the Saturday of a week that begins on Sunday, keeping the time of day. A Wednesday (3)
// takes three steps; an invalid date comes back unchanged.
PackedDateTime GetWeekEnd(PackedDateTime t)
{
    if (!IsValidDate(t))
        return t;
    for (int i = GetWeekDay(t); i < 6; i++)
        t = NextDay(t);
    return t;
}

bool IsSameDay(PackedDateTime a, PackedDateTime b)
{
    return DateTimeDate(a) == DateTimeDate(b);
}

bool IsSameWeek(PackedDateTime a, PackedDateTime b)
{
    // Comparing the closing Saturdays works across a year's end: 30 December 2024 and 2 January
    // 2025 both lead to 4 January 2025.
    return IsSameDay(GetWeekEnd(a), GetWeekEnd(b));
}

bool IsSameMonth(PackedDateTime a, PackedDateTime b)
{
    return (a >> 16) == (b >> 16);
}

bool IsSameQuarter(PackedDateTime a, PackedDateTime b)
{
    // Months 1-3 give 1, 4-6 give 2, and so on to 4.
    return DateTimeYear(a) == DateTimeYear(b) && (DateTimeMonth(a) + 2) / 3 == (DateTimeMonth(b) + 2) / 3;
}

int CompareDateTime(PackedDateTime a, PackedDateTime b)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

int CompareDate(PackedDateTime a, PackedDateTime b)
{
    return CompareDateTime(DateTimeDate(a), DateTimeDate(b));
}

bool IsTimeElapsed(DWORD uStart, DWORD uNow, DWORD uInterval)
{
    // The unsigned difference stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 is 32.
    return DWORD(uNow - uStart) >= uInterval;
}

double CalcAveragePrice(float fVolume, float fAmount, float fPrice)
{
    // Written so that NaN fails every test and gives the price.
    if (!(fVolume >= 0.1f && fAmount >= 0.1f && fPrice >= 0.0001f && fAmount <= 1e15f) || std::isinf(fVolume)
        || std::isinf(fPrice))
        return fPrice;
    double dPrice = fPrice;
    double dAverage = double(fAmount) / fVolume;
    // Finite floats lie within 10^-46 .. 10^39 of each other; a ratio that rounding keeps
    // stepping over the window must not spin forever either.
    for (int i = 0; i < 100; i++) {
        // Shifts the average by powers of ten until it is 0.5 to 5 times the price, which evens
        // out differing units. Amount 100000, volume 100 and price 10 start at 1000, a ratio of
        // 100; two steps of 0.1 bring it to about 10. The window spans a factor of ten, so a step
        // does not normally jump over it.
        double r = dAverage / dPrice;
        if (r >= 0.5 && r <= 5)
            return dAverage;
        dAverage *= r < 0.5 ? 10 : 0.1;
    }
    return dPrice;
}
