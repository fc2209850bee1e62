// File, text and calendar helpers of the base library: a thin file layer with C-style mode
// strings, folder paths, trimming and copying of GBK text, the packed date-time type and
// its calendar, a tick-interval test and the average trade price.
#pragma once

#include "platform/core/PlatTypes.h"

#include <cstdint>
#include <string_view>

// Minute bits 0-5, hour 6-10, day 11-15, month 16-19, year 20-31. The unsigned order of
// the values is the chronological order; the date is the value without its low 11 bits.
typedef uint32_t PackedDateTime;

inline PackedDateTime PackDateTime(unsigned uYear, unsigned uMonth, unsigned uDay, unsigned uHour = 0,
                                   unsigned uMinute = 0)
{
    return uYear << 20 | (uMonth & 0xF) << 16 | (uDay & 0x1F) << 11 | (uHour & 0x1F) << 6 | (uMinute & 0x3F);
}
inline unsigned DateTimeYear(PackedDateTime t) { return t >> 20; }
inline unsigned DateTimeMonth(PackedDateTime t) { return (t >> 16) & 0xF; }
inline unsigned DateTimeDay(PackedDateTime t) { return (t >> 11) & 0x1F; }
inline unsigned DateTimeHour(PackedDateTime t) { return (t >> 6) & 0x1F; }
inline unsigned DateTimeMinute(PackedDateTime t) { return t & 0x3F; }
inline PackedDateTime DateTimeDate(PackedDateTime t) { return t & ~PackedDateTime(0x7FF); }

inline bool DateTimeAfter(PackedDateTime a, PackedDateTime b) { return a > b; }
inline bool DateTimeEqual(PackedDateTime a, PackedDateTime b) { return a == b; }
inline bool DateTimeBefore(PackedDateTime a, PackedDateTime b) { return a < b; }
inline bool DateTimeNotBefore(PackedDateTime a, PackedDateTime b) { return a >= b; }
inline bool DateTimeNotAfter(PackedDateTime a, PackedDateTime b) { return a <= b; }

// File layer. A file is a descriptor; -1 is the failure value and FileClose also ignores 0.
// Other opens, in this process or another, may read and write the same file meanwhile.
enum : unsigned {
    FILE_MODE_READ = 0x01,
    FILE_MODE_WRITE = 0x02,
    FILE_MODE_TEXT = 0x10, // set unless 'b'; it changes nothing here
    FILE_MODE_APPEND = 0x20,
};
enum : int {
    FILE_BEGIN = 0,
    FILE_CURRENT = 1,
    FILE_END = 2,
};
const DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;

// The flags of a mode string ("rb", "r+b", "wb", "w+", "a"...); also stored in *puFlags
// when it is not null.
unsigned ParseFileMode(const char* szMode, unsigned* puFlags);
// Upper-cases szPath in place (GBK-aware), then opens it: "r" modes need an existing file,
// "w", "a" and "+" modes create a missing one. No mode truncates: a writer that replaces
// a file writes from the start and then calls FileTruncate. "a" moves to the end.
int FileOpen(char* szPath, const char* szMode);
void FileClose(int hFile);
// The new position, or INVALID_SET_FILE_POINTER.
DWORD FileSeek(int hFile, LONG iDistance, int iOrigin);
// Bytes read or written (item size x count asked); 0 when the call failed.
DWORD FileRead(int hFile, void* pBuf, DWORD uItemSize, DWORD uCount);
[[nodiscard]] DWORD FileWrite(int hFile, const void* pBuf, DWORD uItemSize, DWORD uCount);
// Low 32 bits of the size.
DWORD FileLength(int hFile);
// Moves to uPosition and ends the file there: the position, or INVALID_SET_FILE_POINTER when
// either failed.
[[nodiscard]] DWORD FileTruncate(int hFile, DWORD uPosition);
// Creates every missing folder of the path. False when the path is longer than 1019
// characters or a folder could not be created.
bool CreateFolderPath(const char* szPath);

// Text. Strings are GBK bytes.
// Copies the text cut to iSize - 1 bytes and terminated; 0 and nothing written when iSize
// is 0 or less.
int CopyAnsiString(std::string_view sText, char* szBuf, int iSize);
// The text in a 512-byte buffer of the calling thread (cut to 511 bytes), valid until the
// thread's next call.
char* AnsiStringToTemp(std::string_view sText);
// Remove bytes 1-32 and 127 at the end, at the start (moving the rest), or both. Bytes of
// 128 and above are never removed.
void TrimRight(char* szText);
void TrimLeft(char* szText);
void TrimString(char* szText);

// Calendar.
int GetWeekDay(PackedDateTime t); // 0 Sunday ... 6 Saturday
// The same time on the next calendar day. A value whose month is not 1-12 or whose day is
// not in its month comes back unchanged.
PackedDateTime NextDay(PackedDateTime t);
// The Saturday ending the week (Sunday to Saturday); an invalid date comes back unchanged.
PackedDateTime GetWeekEnd(PackedDateTime t);
bool IsSameDay(PackedDateTime a, PackedDateTime b);
bool IsSameWeek(PackedDateTime a, PackedDateTime b);
bool IsSameMonth(PackedDateTime a, PackedDateTime b);
bool IsSameQuarter(PackedDateTime a, PackedDateTime b);
int CompareDateTime(PackedDateTime a, PackedDateTime b); // -1, 0, 1
int CompareDate(PackedDateTime a, PackedDateTime b);     // by date only

// True when at least uInterval milliseconds of the tick counter passed from uStart to uNow,
// across the counter's wrap.
bool IsTimeElapsed(DWORD uStart, DWORD uNow, DWORD uInterval);
// Amount / volume scaled by powers of ten to lie within 0.5 to 5 times the price; the price
// when the inputs are too small, not finite, or no scale fits.
double CalcAveragePrice(float fVolume, float fAmount, float fPrice);
