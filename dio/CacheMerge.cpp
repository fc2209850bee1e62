#include "dio/CacheMerge.h"

#include "dio/UtilData.h"
#include "include/QuoteFrame.h"
#include "platform/core/PlatFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

namespace {

bool IsDayBased(int iBarKind)
{
    return iBarKind >= 8 && iBarKind <= 12;
}

DWORD AdviceTime(const BYTE* pRecord)
{
    return GetWireU32(pRecord);
}

// Reads n records of nSize bytes at a record index; false on a short read.
bool ReadRecords(int fd, int64_t iFirst, size_t nSize, void* pOut, int64_t n)
{
    int64_t nBytes = n * int64_t(nSize);
    return PlatReadAt(fd, pOut, size_t(nBytes), iFirst * int64_t(nSize)) == nBytes;
}

// Writes at the end of the file's whole records. A partial record at the end is overwritten:
// what is written is at least one record, so nothing of it stays.
bool AppendRecords(int fd, int64_t nHeld, size_t nSize, const void* pData, int64_t n)
{
    int64_t nBytes = n * int64_t(nSize);
    return PlatWriteAt(fd, pData, size_t(nBytes), nHeld * int64_t(nSize)) == nBytes;
}

// The end of a bar merge. A written file keeps the last-write time it had (a new file gets
// none of today): the time says whether the newer bars were asked for today, which only the
// request's completion may say. A failed write deletes the file so that the next request
// fetches it whole.
bool Finish(const char* szPath, bool bWritten, int64_t iWritten)
{
    if (bWritten)
        SetFileWriteTime(szPath, iWritten);
    else
        DeleteFile(szPath);
    return bWritten;
}

bool Replace(const char* szPath, const void* pData, size_t n)
{
    CFileReplacer file(szPath);
    return file.Write(pData, n) && file.Commit();
}

} // namespace

int64_t DateTimeSeconds(PackedDateTime t)
{
    std::tm utc {};
    utc.tm_year = int(DateTimeYear(t)) - 1900;
    utc.tm_mon = int(DateTimeMonth(t)) - 1;
    utc.tm_mday = int(DateTimeDay(t));
    utc.tm_hour = int(DateTimeHour(t));
    utc.tm_min = int(DateTimeMinute(t));
    return int64_t(timegm(&utc));
}

int64_t CurrentTimeSeconds()
{
    return DateTimeSeconds(TUtilData::m_sCurrentTime);
}

namespace {

// Files stamped while the computer's clock stands in for the server's, with their stamps.
std::vector<std::pair<std::string, int64_t>> s_aComputerStamps;
constexpr size_t COMPUTER_STAMPS_KEPT = 4096;

} // namespace

bool StampCacheFile(const char* szPath)
{
    const int64_t iStamp = CurrentTimeSeconds();
    if (!SetFileWriteTime(szPath, iStamp))
        return false;
    if (TUtilData::m_bComputerClock && s_aComputerStamps.size() < COMPUTER_STAMPS_KEPT)
        s_aComputerStamps.emplace_back(szPath, iStamp);
    return true;
}

void RestampComputerClockFiles(int64_t iShift)
{
    for (const auto& [sPath, iStamp] : s_aComputerStamps) {
        int64_t iSeconds = 0;
        if (iShift != 0 && GetFileWriteTime(sPath.c_str(), &iSeconds) && iSeconds == iStamp)
            SetFileWriteTime(sPath.c_str(), iStamp + iShift);
    }
    s_aComputerStamps.clear();
}

bool IsCompletionStamp(int64_t iSeconds, int32_t iNanoseconds)
{
    return iSeconds % 60 == 0 && iNanoseconds == 0;
}

bool MergeBarFile(const char* szPath, const BarRecord* pBars, int iBarKind, int nBars)
{
    CBarMerge merge;
    return merge.Merge(szPath, pBars, iBarKind, nBars) && merge.Flush();
}

bool CBarMerge::Merge(const char* szPath, const BarRecord* pHead, int nHead, const BarRecord* pBars, int iBarKind,
                      int nBars)
{
    nHead = std::max(nHead, 0);
    nBars = std::max(nBars, 0);
    if (nHead + nBars <= 0)
        return false;
    // Day-based bars lose their time bits in a copy; others are checked where they are.
    std::vector<BarRecord> joined;
    auto Join = [&] {
        joined.reserve(size_t(nHead) + size_t(nBars));
        joined.assign(pHead, pHead + nHead);
        joined.insert(joined.end(), pBars, pBars + nBars);
        pHead = nullptr;
        nBars += nHead;
        nHead = 0;
        pBars = joined.data();
    };
    if (IsDayBased(iBarKind)) {
        Join();
        for (BarRecord& bar : joined)
            bar.m_tTime = DateTimeDate(bar.m_tTime);
    }
    PackedDateTime tBefore = 0;
    for (const auto& [pFrom, n] : {std::pair(pHead, nHead), std::pair(pBars, nBars)}) {
        for (int i = 0; i < n; i++) {
            PackedDateTime t = pFrom[i].m_tTime;
            if (DateTimeYear(t) == 0 || t <= tBefore)
                return false;
            tBefore = t;
        }
    }
    const BarRecord first = nHead > 0 ? pHead[0] : pBars[0];
    const BarRecord last = nBars > 0 ? pBars[nBars - 1] : pHead[nHead - 1];
    // Another file's bars that cannot be written leave no file, which is asked for again.
    if (m_sPath != szPath)
        (void)Flush();

    if (m_bHeld) {
        // Only the newest old bars stay.
        if (m_aBars.size() > size_t(TUtilData::TechRecords))
            m_aBars.erase(m_aBars.begin(), m_aBars.end() - TUtilData::TechRecords);
    } else {
        int64_t iLength = -1;
        if (m_fd < 0) {
            // A file opened new keeps no time of its own; an existing one tells its length
            // and time once.
            m_iWritten = 0;
            m_fd = PlatOpen(szPath, PF_READ | PF_WRITE | PF_CREATE | PF_NEW);
            if (m_fd >= 0) {
                iLength = 0;
            } else if (errno == EEXIST) {
                m_fd = PlatOpen(szPath, PF_READ | PF_WRITE);
                if (m_fd >= 0 && !PlatLengthAndWriteTime(m_fd, &iLength, &m_iWritten)) {
                    PlatClose(m_fd);
                    m_fd = -1;
                }
            }
            if (m_fd < 0)
                return false;
            m_sPath = szPath;
            m_nRecords = -1;
        } else {
            iLength = PlatLength(m_fd);
        }
        if (iLength < 0) {
            (void)Flush(); // closes the file; false is the answer either way
            return false;
        }
        // The last bar is read again when the file's length is not what the last part left.
        int64_t nHeld = iLength / int64_t(sizeof(BarRecord));
        if (nHeld > 0 && nHeld != m_nRecords) {
            BarRecord lastHeld;
            if (!ReadRecords(m_fd, nHeld - 1, sizeof(BarRecord), &lastHeld, 1)) {
                (void)Flush(); // closes the file; false is the answer either way
                return false;
            }
            m_tLast = lastHeld.m_tTime;
        }
        // Bars that follow the last go behind it, unless old bars must drop out.
        if (nHeld <= 0 || (nHeld <= TUtilData::TechRecords && m_tLast < first.m_tTime)) {
            const int64_t iAt = nHeld * int64_t(sizeof(BarRecord));
            const size_t nHeadBytes = size_t(nHead) * sizeof(BarRecord), nBytes = size_t(nBars) * sizeof(BarRecord);
            bool bWritten = PlatWriteTwoAt(m_fd, pHead, nHeadBytes, pBars, nBytes, iAt) == int64_t(nHeadBytes + nBytes);
            m_nRecords = nHeld + nHead + nBars;
            m_tLast = last.m_tTime;
            if (!bWritten) {
                (void)Flush(); // closes the file; Finish tells the failure
                return Finish(szPath, false, m_iWritten);
            }
            // The time set back through the open file, as Finish would by its path.
            PlatSetWriteTime(m_fd, m_iWritten);
            return true;
        }
        int64_t nKept = std::min<int64_t>(nHeld, TUtilData::TechRecords);
        m_aBars.resize(static_cast<size_t>(nKept));
        bool bRead = ReadRecords(m_fd, nHeld - nKept, sizeof(BarRecord), m_aBars.data(), nKept);
        PlatClose(m_fd);
        m_fd = -1;
        if (!bRead) {
            m_aBars.clear();
            return false;
        }
        m_bHeld = true;
    }

    if (nHead > 0)
        Join();
    // Only the held bars within the answer's span are merged with it; the answer's bar replaces
    // one of the same time. The bars before and after the span stay where they are.
    auto byTime = [](const BarRecord& a, const BarRecord& b) { return a.m_tTime < b.m_tTime; };
    auto itLo = std::lower_bound(m_aBars.begin(), m_aBars.end(), first, byTime);
    auto itHi = std::upper_bound(itLo, m_aBars.end(), last, byTime);
    std::vector<BarRecord> span;
    span.reserve(size_t(itHi - itLo) + size_t(nBars));
    auto itOld = itLo;
    for (const BarRecord* pBar = pBars; pBar != pBars + nBars; pBar++) {
        while (itOld != itHi && itOld->m_tTime < pBar->m_tTime)
            span.push_back(*itOld++);
        if (itOld != itHi && itOld->m_tTime == pBar->m_tTime)
            ++itOld;
        span.push_back(*pBar);
    }
    span.insert(span.end(), itOld, itHi);
    // The merged span takes the place of the held bars in it, the bars behind it moved once.
    size_t nOld = size_t(itHi - itLo);
    if (span.size() >= nOld) {
        std::copy(span.begin(), span.begin() + ptrdiff_t(nOld), itLo);
        m_aBars.insert(itHi, span.begin() + ptrdiff_t(nOld), span.end());
    } else {
        std::copy(span.begin(), span.end(), itLo);
        m_aBars.erase(itLo + ptrdiff_t(span.size()), itHi);
    }
    return true;
}

bool CBarMerge::Flush()
{
    if (m_fd >= 0)
        PlatClose(m_fd);
    m_fd = -1;
    if (!m_bHeld)
        return true;
    m_bHeld = false;
    bool bWritten = Finish(m_sPath.c_str(), Replace(m_sPath.c_str(), m_aBars.data(), m_aBars.size() * sizeof(BarRecord)),
                           m_iWritten);
    // The room stays for the next answer: fresh memory costs a page fault a page.
    m_aBars.clear();
    return bWritten;
}

bool MergeAdviceFile(const char* szPath, const BYTE* pRecords, int nRecords)
{
    if (nRecords <= 0)
        return false;
    const size_t nSize = ADVICE_RECORD_SIZE;
    for (int i = 1; i < nRecords; i++) {
        if (AdviceTime(pRecords + size_t(i) * nSize) < AdviceTime(pRecords + size_t(i - 1) * nSize))
            return false;
    }
    int fd = PlatOpen(szPath, PF_READ | PF_WRITE | PF_CREATE);
    if (fd < 0)
        return false;
    int64_t nHeld = PlatLength(fd) / int64_t(nSize);
    BYTE abLast[ADVICE_RECORD_SIZE];
    if (nHeld <= 0
        || (ReadRecords(fd, nHeld - 1, nSize, abLast, 1) && AdviceTime(abLast) <= AdviceTime(pRecords))) {
        bool bWritten = AppendRecords(fd, nHeld > 0 ? nHeld : 0, nSize, pRecords, nRecords);
        PlatClose(fd);
        return bWritten;
    }
    int64_t nKept = std::min<int64_t>(nHeld, ADVICE_KEPT);
    std::vector<BYTE> old(static_cast<size_t>(nKept) * nSize);
    bool bRead = ReadRecords(fd, nHeld - nKept, nSize, old.data(), nKept);
    PlatClose(fd);
    if (!bRead)
        return false;

    // From the newest end backwards; of equal times the answer's record is the later one.
    std::vector<BYTE> merged(ADVICE_KEPT * nSize);
    int64_t i = nKept - 1, j = nRecords - 1;
    int nOut = ADVICE_KEPT;
    while (nOut > 0 && (i >= 0 || j >= 0)) {
        const BYTE* pOld = i >= 0 ? old.data() + size_t(i) * nSize : nullptr;
        const BYTE* pNew = j >= 0 ? pRecords + size_t(j) * nSize : nullptr;
        bool bTakeNew = pNew && (!pOld || AdviceTime(pNew) >= AdviceTime(pOld));
        memcpy(merged.data() + size_t(--nOut) * nSize, bTakeNew ? pNew : pOld, nSize);
        (bTakeNew ? j : i)--;
    }
    size_t nBytes = size_t(ADVICE_KEPT - nOut) * nSize;
    return Replace(szPath, merged.data() + size_t(nOut) * nSize, nBytes);
}
