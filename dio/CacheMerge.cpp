#include "dio/CacheMerge.h"

#include "dio/UtilData.h"
#include "include/QuoteFrame.h"
#include "platform/core/PlatFile.h"

#include <algorithm>
#include <cstring>
#include <ctime>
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
    int64_t iAt = iFirst * int64_t(nSize);
    int64_t nBytes = n * int64_t(nSize);
    return PlatSeek(fd, iAt, PF_SEEK_SET) == iAt && PlatRead(fd, pOut, size_t(nBytes)) == nBytes;
}

// Writes at the end of the file's whole records. A partial record at the end is overwritten:
// what is written is at least one record, so nothing of it stays.
bool AppendRecords(int fd, int64_t nHeld, size_t nSize, const void* pData, int64_t n)
{
    int64_t iAt = nHeld * int64_t(nSize);
    int64_t nBytes = n * int64_t(nSize);
    return PlatSeek(fd, iAt, PF_SEEK_SET) == iAt && PlatWrite(fd, pData, size_t(nBytes)) == nBytes;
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

int64_t CurrentTimeSeconds()
{
    PackedDateTime t = TUtilData::m_sCurrentTime;
    std::tm utc {};
    utc.tm_year = int(DateTimeYear(t)) - 1900;
    utc.tm_mon = int(DateTimeMonth(t)) - 1;
    utc.tm_mday = int(DateTimeDay(t));
    utc.tm_hour = int(DateTimeHour(t));
    utc.tm_min = int(DateTimeMinute(t));
    return int64_t(timegm(&utc));
}

bool StampCacheFile(const char* szPath)
{
    return SetFileWriteTime(szPath, CurrentTimeSeconds());
}

bool MergeBarFile(const char* szPath, const BarRecord* pBars, int iBarKind, int nBars)
{
    CBarMerge merge;
    return merge.Merge(szPath, pBars, iBarKind, nBars) && merge.Flush();
}

bool CBarMerge::Merge(const char* szPath, const BarRecord* pBars, int iBarKind, int nBars)
{
    if (nBars <= 0)
        return false;
    std::vector<BarRecord> answer(pBars, pBars + nBars);
    for (int i = 0; i < nBars; i++) {
        if (IsDayBased(iBarKind))
            answer[size_t(i)].m_tTime = DateTimeDate(answer[size_t(i)].m_tTime);
        PackedDateTime t = answer[size_t(i)].m_tTime;
        if (DateTimeYear(t) == 0 || (i > 0 && t <= answer[size_t(i) - 1].m_tTime))
            return false;
    }
    if (m_bHeld && m_sPath != szPath)
        Flush();

    // Bars that follow the last go behind it, unless old bars must drop out.
    std::vector<BarRecord> old;
    if (m_bHeld) {
        size_t nKept = std::min(m_aBars.size(), size_t(TUtilData::TechRecords));
        if (nKept == m_aBars.size() && m_aBars.back().m_tTime < answer.front().m_tTime) {
            m_aBars.insert(m_aBars.end(), answer.begin(), answer.end());
            return true;
        }
        if (nKept == m_aBars.size())
            old.swap(m_aBars);
        else
            old.assign(m_aBars.end() - ptrdiff_t(nKept), m_aBars.end());
    } else {
        int64_t iWritten = 0;
        GetFileWriteTime(szPath, &iWritten);
        int fd = PlatOpen(szPath, PF_READ | PF_WRITE | PF_CREATE);
        if (fd < 0)
            return false;
        int64_t nHeld = PlatLength(fd) / int64_t(sizeof(BarRecord));
        if (nHeld <= 0) {
            bool bWritten = AppendRecords(fd, 0, sizeof(BarRecord), answer.data(), nBars);
            PlatClose(fd);
            return Finish(szPath, bWritten, iWritten);
        }
        int64_t nKept = std::min<int64_t>(nHeld, TUtilData::TechRecords);
        BarRecord last;
        if (!ReadRecords(fd, nHeld - 1, sizeof(BarRecord), &last, 1)) {
            PlatClose(fd);
            return false;
        }
        if (nKept == nHeld && last.m_tTime < answer.front().m_tTime) {
            bool bWritten = AppendRecords(fd, nHeld, sizeof(BarRecord), answer.data(), nBars);
            PlatClose(fd);
            return Finish(szPath, bWritten, iWritten);
        }
        old.resize(static_cast<size_t>(nKept));
        bool bRead = ReadRecords(fd, nHeld - nKept, sizeof(BarRecord), old.data(), nKept);
        PlatClose(fd);
        if (!bRead)
            return false;
        m_sPath = szPath;
        m_iWritten = iWritten;
    }

    std::vector<BarRecord> merged;
    merged.reserve(old.size() + answer.size());
    if (answer.back().m_tTime < old.front().m_tTime) {
        merged = answer;
        merged.insert(merged.end(), old.begin(), old.end());
    } else if (old.back().m_tTime < answer.front().m_tTime) {
        merged = old;
        merged.insert(merged.end(), answer.begin(), answer.end());
    } else {
        size_t i = 0, j = 0;
        while (i < old.size() || j < answer.size()) {
            if (j == answer.size() || (i < old.size() && old[i].m_tTime < answer[j].m_tTime)) {
                merged.push_back(old[i++]);
            } else {
                if (i < old.size() && old[i].m_tTime == answer[j].m_tTime)
                    i++; // the answer's bar replaces it
                merged.push_back(answer[j++]);
            }
        }
    }
    m_aBars.swap(merged);
    m_bHeld = true;
    return true;
}

bool CBarMerge::Flush()
{
    if (!m_bHeld)
        return true;
    m_bHeld = false;
    bool bWritten = Finish(m_sPath.c_str(), Replace(m_sPath.c_str(), m_aBars.data(), m_aBars.size() * sizeof(BarRecord)),
                           m_iWritten);
    std::vector<BarRecord>().swap(m_aBars);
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
