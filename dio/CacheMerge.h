// Merging answers into the cache files that grow by time: bar files and advice files. A merge
// that only adds at the end extends the file in place; one that reorders or drops records
// writes the new file beside the old one and renames it over it. And the time stamp that the
// cache checks read.
#pragma once

#include "include/DataStruct.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr int ADVICE_RECORD_SIZE = 108; // starts with a u32 time
constexpr int ADVICE_KEPT = 1024; // records a reordering merge keeps

// A packed time (UTC) in seconds since 1970; the settings store's current time (seconds 0).
int64_t DateTimeSeconds(PackedDateTime t);
int64_t CurrentTimeSeconds();
// Sets a cache file's last-write time to that time.
bool StampCacheFile(const char* szPath);
// The first server time after the computer's clock, iShift seconds from it: the files that
// clock stamped, and nothing wrote since, move by the shift to the server's clock, so that a
// computer's clock a day ahead does not leave them counted as fetched on a day to come, nor one
// stamped days before counted as fetched today.
void RestampComputerClockFiles(int64_t iShift);
// Whether a last-write time (seconds since 1970, nanoseconds within the second) is such a
// stamp: a whole minute. A bar file that a kill left between a write and the setting of its
// time carries the write's own time, which falls on a whole minute only where the file system
// keeps whole seconds, and then seldom: its answer did not complete.
bool IsCompletionStamp(int64_t iSeconds, int32_t iNanoseconds);

// Merges n bars of a bar kind (1, 4, 7, 8; 8 to 12 are day-based and lose their time bits)
// into a bar file, keeping at most TUtilData::TechRecords of its old bars; an answer bar
// replaces an old bar of the same time. Bars out of order or of year 0 drop the whole answer
// and leave the file alone. The file keeps its last-write time (a new one gets 1970): the
// completion of the request stamps it. A failed write deletes it. True when it was written.
[[nodiscard]] bool MergeBarFile(const char* szPath, const BarRecord* pBars, int iBarKind, int nBars);

// The parts of a bar answer merged one after the other, each as MergeBarFile merges it. Bars
// that follow the file's extend it at once, the file kept open for the next part; once a part
// goes in among the file's bars, the file's new contents are held here, the later parts merge
// into them, and Flush replaces the file whole once. Until then the file on disk is the one
// before.
class CBarMerge {
public:
    CBarMerge() = default;
    // An owner that wants to know whether the held bars reached the file flushes first.
    ~CBarMerge() { (void)Flush(); }
    CBarMerge(const CBarMerge&) = delete;
    CBarMerge& operator=(const CBarMerge&) = delete;

    // True when the bars were taken: written, or held. Bars of another file flush first.
    [[nodiscard]] bool Merge(const char* szPath, const BarRecord* pBars, int iBarKind, int nBars)
    {
        return Merge(szPath, nullptr, 0, pBars, iBarKind, nBars);
    }
    // The same for the nHead bars at pHead followed by the nBars at pBars.
    [[nodiscard]] bool Merge(const char* szPath, const BarRecord* pHead, int nHead, const BarRecord* pBars, int iBarKind, int nBars);
    // Writes what is held and closes the file; false when that write failed (the file is then
    // deleted).
    [[nodiscard]] bool Flush();
    // Whether the contents of this file are held, or the file is open for the next part.
    bool Holds(const char* szPath) const { return (m_bHeld || m_fd >= 0) && m_sPath == szPath; }

private:
    std::string m_sPath;
    std::vector<BarRecord> m_aBars;
    int64_t m_iWritten = 0; // the file's last-write time before the answer
    bool m_bHeld = false;
    // The file extended in place: its descriptor, its whole bars and the time of its last.
    int m_fd = -1;
    int64_t m_nRecords = -1;
    PackedDateTime m_tLast = 0;
};

// Merges n advice records (non-decreasing times, else nothing happens) into an advice file;
// when the answer goes in among the file's records, the newest ADVICE_KEPT records of both
// remain (of equal times the file's record first). True when the file was written.
[[nodiscard]] bool MergeAdviceFile(const char* szPath, const BYTE* pRecords, int nRecords);
