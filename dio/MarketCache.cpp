/*
 * Turns a name-table row into a cache-file path and reads, trims or rebuilds the file found there.
 * The day files under "tick" share ReadDayFile, which first drops an outdated file and then counts
 * or copies its records. The multi-day trend file is a 4-byte point count followed by dated blocks
 * of equal size: MergeTrendDayFile puts a day in its place by date, and ReadTrendDay relies on
 * that order for its search. The stale check needs the market's today and class days to be
 * current.
 */
#include "dio/MarketCache.h"

#include "dio/CachePath.h"
#include "dio/DayStep.h"
#include "dio/MarketData.h"
#include "platform/core/PlatFile.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

PackedDateTime RecordTime(const void* pRecords, size_t nStride, int i)
{
    PackedDateTime t;
    std::memcpy(&t, static_cast<const unsigned char*>(pRecords) + nStride * static_cast<size_t>(i), sizeof(t));
    return t;
}

// The points from iFirst on repeat the price of the point before them with no volume; the
// amount is 0 where it is money and the last open interest otherwise.
void FillPoint(TrendDayPoint* pPoints, int i, int iKind)
{
    const TrendDayPoint& prev = pPoints[i - 1];
    pPoints[i].m_uPrice = prev.m_uPrice;
    pPoints[i].m_fVolume = 0;
    pPoints[i].m_fAmount = IsAmountKind(iKind) ? 0 : prev.m_fAmount;
}

// Position of block i of a multi-day trend file.
int64_t BlockOffset(int64_t i, int64_t iStride)
{
    // The 4 skipped bytes are the file's point count. With 241 points a stride is 12 * 241 + 4 =
    // 2896, so block 2 starts at 4 + 5792 = 5796.
    return 4 + i * iStride;
}

} // namespace

bool IsValidDateTime(PackedDateTime t)
{
    unsigned uMonth = DateTimeMonth(t);
    unsigned uDay = DateTimeDay(t);
    if (uMonth < 1 || uMonth > 12 || uDay < 1 || DateTimeHour(t) > 23 || DateTimeMinute(t) > 59)
        return false;
    return uDay <= MonthLength(DateTimeYear(t), uMonth);
}

int FindTimeIndex(const void* pRecords, int iCount, size_t nStride, PackedDateTime tKey)
{
    if (iCount <= 0 || RecordTime(pRecords, nStride, 0) >= tKey)
        return 0;
    if (RecordTime(pRecords, nStride, iCount - 1) < tKey)
        return iCount;
    int iLow = 0;
    int iHigh = iCount - 1; // record iLow is before the key, record iHigh is not
    // For times 10, 20, 20, 30 and key 20 the pair goes from (0, 3) to (0, 1) and the answer is 1,
    // the first of the equal records. The times must ascend, or the halving can miss a match.
    while (iHigh - iLow > 1) {
        int iMid = iLow + (iHigh - iLow) / 2;
        if (RecordTime(pRecords, nStride, iMid) < tKey)
            iLow = iMid;
        else
            iHigh = iMid;
    }
    return iHigh;
}

namespace {

// The record whose time equals tKey, or -1.
int FindEqualTime(const void* pRecords, int iCount, size_t nStride, PackedDateTime tKey)
{
    int i = FindTimeIndex(pRecords, iCount, nStride, tKey);
    return i < iCount && RecordTime(pRecords, nStride, i) == tKey ? i : -1;
}

} // namespace

int FindBarByTime(const BarRecord* pBars, int iCount, PackedDateTime tKey)
{
    return FindEqualTime(pBars, iCount, sizeof(BarRecord), tKey);
}

int FindTimeInList(const PackedDateTime* pTimes, int iCount, PackedDateTime tKey)
{
    return FindEqualTime(pTimes, iCount, sizeof(PackedDateTime), tKey);
}

void FillLeadingOpenInterest(const TMarketData* pMarket, TrendDayPoint* pPoints, int iCount)
{
    if (pMarket->m_sInfo.m_byKind != 2)
        return;
    for (int i = 0; i < iCount; i++) {
        // The threshold treats a float volume of nearly zero as no trade. When no point passes it,
        // the amounts stay as they were.
        if (pPoints[i].m_fVolume > 0.00001f) {
            for (int j = 0; j < i; j++)
                pPoints[j].m_fAmount = pPoints[i].m_fAmount;
            return;
        }
    }
}

bool TMarketData::StockPath(char* szPath, const char* szFolder, int iRow, const char* szSuffix) const
{
    if (iRow < 0 || static_cast<DWORD>(iRow) >= m_uStockCount)
        return false;
    return StockFilePath(szPath, m_sInfo, szFolder, m_pNameTable[iRow].m_szCode, szSuffix);
}

void TMarketData::PurgeStaleFile(int iRow, const char* szSuffix)
{
    char szPath[MAX_PATH_LEN];
    int64_t iSeconds;
    if (!StockPath(szPath, "tick", iRow, szSuffix) || !GetFileWriteTime(szPath, &iSeconds))
        return;
    time_t tSeconds = static_cast<time_t>(iSeconds);
    struct tm utc;
    if (!gmtime_r(&tSeconds, &utc))
        return;
    // The write time is broken down as UTC and then moved by the market's hour offset, because
    // m_sToday is in market time; unshifted, the dates could differ near midnight.
    PackedDateTime tWritten = PackDateTime(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min);
    ShiftHours(&tWritten, m_sInfo.m_sHourOffset);

    int iClass = m_pNameTable[iRow].m_byClass;
    const MarketClassInfo* pClass = GetClassInfo(iClass);
    bool bStale = DateTimeDate(tWritten) != DateTimeDate(m_sToday);
    int iWeekDay = GetWeekDay(m_sToday);
    // A file with today's date can still hold the previous session if it was written before the
    // class's day start. With m_wDayStart 540, one written at 08:30 (510) goes and one written at
    // 09:05 (545) stays. This applies once the class day has moved to today; until then the
    // earlier session is still the current one. pClass is tested ahead of m_asClassDate, which the
    // same class indexes.
    if (!bStale && pClass && iWeekDay != 0 && iWeekDay != 6
        && DateTimeDate(m_asClassDate[iClass]) == DateTimeDate(m_sToday)
        && DateTimeHour(tWritten) * 60 + DateTimeMinute(tWritten) < pClass->m_wDayStart)
        bStale = true;
    if (bStale)
        DeleteFile(szPath);
}

void TMarketData::PurgeStaleTickFile(int iRow)
{
    PurgeStaleFile(iRow, ".tik");
}

void TMarketData::PurgeStalePartTickFile(int iRow)
{
    PurgeStaleFile(iRow, ".nnt");
}

void TMarketData::PurgeStaleTrendFile(int iRow)
{
    PurgeStaleFile(iRow, ".TRD");
}

const TMarketData::DayFile TMarketData::kTickFile = {".tik", 0, sizeof(TickRecord), DWORD(DAY_TICK_LIMIT)};
const TMarketData::DayFile TMarketData::kPartTickFile = {".nnt", 0, sizeof(TickRecord), DWORD(DAY_TICK_LIMIT)};
const TMarketData::DayFile TMarketData::kTrendFile = {".TRD", sizeof(TrendFileHeader), sizeof(TrendRecord),
                                                      DWORD(DAY_TREND_LIMIT)};

// Returns the record count, or -1 with *pCount untouched when there is no path or the file does
// not open. With pCount null the count comes from the file's length; otherwise *pCount goes in as
// the room in pBuffer and comes back as the whole records read. Room for 500 against a file of 800
// gives 500.
int TMarketData::ReadDayFile(const DayFile& file, int iRow, void* pHeader, void* pBuffer, int* pCount)
{
    // Purging comes before the open, so even a mere count can delete an outdated file and then
    // report it missing.
    PurgeStaleFile(iRow, file.szSuffix);
    char szPath[MAX_PATH_LEN];
    if (!StockPath(szPath, "tick", iRow, file.szSuffix))
        return -1;
    int hFile = FileOpen(szPath, "rb");
    if (hFile == -1)
        return -1;
    const size_t nHeader = file.nHeader, nRecord = file.nRecord;
    DWORD uSize = FileLength(hFile);
    DWORD uRecords = uSize < nHeader ? 0 : static_cast<DWORD>((uSize - nHeader) / nRecord);
    // A file grown past a day (by a server that flooded it) gives a day's records only.
    if (uRecords > file.uLimit)
        uRecords = file.uLimit;
    if (pHeader) {
        std::memset(pHeader, 0, nHeader);
        if (uSize >= nHeader)
            FileRead(hFile, pHeader, 1, static_cast<DWORD>(nHeader));
    }
    if (pCount) {
        DWORD uWanted = pBuffer && *pCount > 0 ? static_cast<DWORD>(*pCount) : 0;
        if (uWanted > uRecords)
            uWanted = uRecords;
        // The header is read just when pHeader was given, so without this seek a caller that skips
        // it would get header bytes as records.
        FileSeek(hFile, static_cast<LONG>(nHeader), FILE_BEGIN);
        uRecords = FileRead(hFile, pBuffer, static_cast<DWORD>(nRecord), uWanted) / static_cast<DWORD>(nRecord);
        *pCount = static_cast<int>(uRecords);
    }
    FileClose(hFile);
    return static_cast<int>(uRecords);
}

int TMarketData::TickFileCount(int iRow)
{
    int n = ReadDayFile(kTickFile, iRow, nullptr, nullptr, nullptr);
    return n < 0 ? 0 : n;
}

int TMarketData::PartTickFileCount(int iRow)
{
    int n = ReadDayFile(kPartTickFile, iRow, nullptr, nullptr, nullptr);
    return n < 0 ? 0 : n;
}

int TMarketData::TodayTrendCount(int iRow)
{
    int n = ReadDayFile(kTrendFile, iRow, nullptr, nullptr, nullptr);
    return n < 0 ? 0 : n;
}

bool TMarketData::ReadTickFile(TickRecord* pBuffer, int iRow, int* pCount)
{
    int n = ReadDayFile(kTickFile, iRow, nullptr, pBuffer, pCount);
    if (n < 0)
        *pCount = 0;
    return n >= 0;
}

bool TMarketData::ReadPartTickFile(TickRecord* pBuffer, int iRow, int* pCount)
{
    int n = ReadDayFile(kPartTickFile, iRow, nullptr, pBuffer, pCount);
    if (n < 0)
        *pCount = 0;
    return n >= 0;
}

bool TMarketData::ReadTodayTrendFile(TrendRecord* pBuffer, int iRow, int* pCount, TrendFileHeader* pHeader)
{
    TrendFileHeader header;
    int n = ReadDayFile(kTrendFile, iRow, &header, pBuffer, pCount);
    if (n < 0) {
        *pCount = 0;
        return false;
    }
    if (pHeader)
        *pHeader = header;
    return true;
}

// pBuffer must have room for TradingMinutes + 1 points, since *pCount is not looked at on entry;
// it is set on success alone. A failed read may leave part of a block in pBuffer.
bool TMarketData::ReadTrendDay(int iRow, PackedDateTime tDate, TrendDayPoint* pBuffer, int* pCount)
{
    char szPath[MAX_PATH_LEN];
    if (!pBuffer || !StockPath(szPath, "trend", iRow, ".trn"))
        return false;
    int fd = PlatOpen(szPath, PF_READ | PF_WRITE);
    if (fd < 0)
        return false;
    int64_t iSize = PlatLength(fd);
    DWORD uPoints = 0;
    // A day has one point more than its trading minutes. A file written for another count has
    // another stride, so its blocks could not be located and the whole file is emptied.
    DWORD uWanted = TradingMinutes(m_pNameTable[iRow].m_byClass) + 1u;
    // A cache that cannot be cut stays unreadable and is cut again at the next read.
    if (iSize < 4 || PlatSeek(fd, 0, PF_SEEK_SET) != 0 || PlatRead(fd, &uPoints, 4) != 4 || uPoints != uWanted) {
        (void)PlatTruncate(fd, 0);
        PlatClose(fd);
        return false;
    }
    int64_t iStride = 12 * static_cast<int64_t>(uPoints) + 4;
    int64_t iBlocks = (iSize - 4) / iStride;
    tDate = DateTimeDate(tDate);

    // Reads block i: its date into *pDate (false and the file cut there when the date is
    // unreadable or invalid), and, when it is the date asked for, its points.
    bool bFound = false;
    bool bBroken = false;
    auto probe = [&](int64_t i, PackedDateTime* pDate) {
        int64_t iAt = BlockOffset(i, iStride);
        // Cutting at block i drops the later blocks with it, because a gap would break the fixed
        // stride. bBroken then ends the search, as iBlocks no longer matches the file.
        if (PlatSeek(fd, iAt, PF_SEEK_SET) != iAt || PlatRead(fd, pDate, 4) != 4 || !IsValidDateTime(*pDate)) {
            (void)PlatTruncate(fd, iAt);
            bBroken = true;
            return;
        }
        if (*pDate != tDate)
            return;
        size_t nBytes = 12 * static_cast<size_t>(uPoints);
        if (PlatRead(fd, pBuffer, nBytes) != static_cast<int64_t>(nBytes)) {
            (void)PlatTruncate(fd, iAt);
            bBroken = true;
            return;
        }
        bFound = true;
    };

    PackedDateTime tFirst = 0;
    PackedDateTime tLast = 0;
    if (iBlocks > 0)
        probe(0, &tFirst);
    if (!bBroken && !bFound && iBlocks > 1 && tFirst < tDate)
        probe(iBlocks - 1, &tLast);
    if (!bBroken && !bFound && iBlocks > 2 && tFirst < tDate && tLast > tDate) {
        int64_t iLow = 0; // block iLow is before the date, block iHigh after it
        int64_t iHigh = iBlocks - 1;
        // With block dates 1 to 5 and a search for 4, the pair (0, 4) probes block 2, becomes (2,
        // 4) and finds the date in block 3.
        while (!bBroken && !bFound && iHigh - iLow > 1) {
            int64_t iMid = iLow + (iHigh - iLow) / 2;
            PackedDateTime tBlock = 0;
            probe(iMid, &tBlock);
            if (tBlock < tDate)
                iLow = iMid;
            else
                iHigh = iMid;
        }
    }
    PlatClose(fd);
    if (!bFound)
        return false;
    *pCount = static_cast<int>(uPoints);
    FillLeadingOpenInterest(this, pBuffer, *pCount);
    return true;
}

bool TMarketData::MergeTrendDayFile(int iRow, PackedDateTime tDate)
{
    char szDayPath[MAX_PATH_LEN];
    char szPath[MAX_PATH_LEN];
    char szSuffix[16];
    std::snprintf(szSuffix, sizeof(szSuffix), "%u.trn", tDate);
    if (!StockPath(szDayPath, "trend", iRow, szSuffix) || !StockPath(szPath, "trend", iRow, ".trn"))
        return false;

    size_t nPoints = TradingMinutes(m_pNameTable[iRow].m_byClass) + 1u;
    size_t nDaySize = 12 * nPoints;
    std::string day(4 + nDaySize, '\0');
    int fd = PlatOpen(szDayPath, PF_READ);
    if (fd < 0)
        return false;
    int64_t iRead = PlatRead(fd, &day[4], nDaySize);
    PlatClose(fd);
    // A day file that could not be read leaves the multi-day file as it was.
    if (iRead < 12)
        return false;

    tDate = DateTimeDate(tDate);
    std::memcpy(&day[0], &tDate, 4);
    TrendDayPoint* pPoints = reinterpret_cast<TrendDayPoint*>(&day[4]);
    size_t nCopied = static_cast<size_t>(iRead) / 12;
    int iKind = m_sInfo.m_byKind;
    // Starts at 1 because point 0 has none before it. A read of 30 bytes gives nCopied 2, so point
    // 2, of which 6 bytes arrived, is overwritten like the missing ones. Going upwards carries a
    // price across a longer gap.
    for (size_t i = 1; i < nPoints; i++) {
        if (i >= nCopied || pPoints[i].m_uPrice == 0)
            FillPoint(pPoints, static_cast<int>(i), iKind);
    }

    // The old blocks are kept when they were written for the same points per day.
    CFileMapping old;
    size_t nStride = nDaySize + 4;
    size_t nBlocks = 0;
    DWORD uOldPoints = 0;
    if (old.MapForRead(szPath) && old.Size() >= 4) {
        std::memcpy(&uOldPoints, old.Data(), 4);
        if (uOldPoints == nPoints)
            nBlocks = (old.Size() - 4) / nStride;
    }
    const unsigned char* pBlocks = nBlocks ? old.Data() + 4 : nullptr;
    size_t i = nBlocks ? static_cast<size_t>(FindTimeIndex(pBlocks, static_cast<int>(nBlocks), nStride, tDate)) : 0;
    // Blocks before i and from iNext on are kept. With dates 1, 3, 5, merging 3 gives i 1 and
    // iNext 2, which replaces the middle block; merging 4 gives 2 and 2, which inserts between 3
    // and 5.
    size_t iNext = i < nBlocks && RecordTime(pBlocks, nStride, static_cast<int>(i)) == tDate ? i + 1 : i;

    DWORD uHeader = static_cast<DWORD>(nPoints);
    CFileReplacer file(szPath);
    // The order of the writes is the file's layout. The first write that fails ends the chain, and
    // Commit is then not called.
    const bool bWritten = file.Write(&uHeader, 4) && (i == 0 || file.Write(pBlocks, i * nStride))
        && file.Write(day.data(), day.size())
        && (iNext >= nBlocks || file.Write(pBlocks + iNext * nStride, (nBlocks - iNext) * nStride));
    return bWritten && file.Commit();
}

// Gives the bar stamped tDate in pPair[1] and the one before it in pPair[0]. The whole stamp must
// match, since tDate is not reduced to its date here.
bool TMarketData::ReadDayBarAt(const char* szCode, PackedDateTime tDate, BarRecord* pPair)
{
    char szPath[MAX_PATH_LEN];
    if (!szCode || !StockFilePath(szPath, m_sInfo, "day", szCode, ".day"))
        return false;
    CFileMapping map;
    if (!map.MapForRead(szPath))
        return false;
    int iCount = static_cast<int>(map.Size() / sizeof(BarRecord));
    if (iCount < 1)
        return false;
    // The mapping is page-aligned, so the bars are aligned too.
    const BarRecord* pBars = reinterpret_cast<const BarRecord*>(map.Data());
    int i = FindBarByTime(pBars, iCount, tDate);
    if (i < 0)
        return false;
    pPair[1] = pBars[i];
    // The first bar has no predecessor, so its own open stands in for the previous close; the
    // other fields of pPair[0] are not set.
    if (i > 0)
        pPair[0] = pBars[i - 1];
    else
        pPair[0].m_uClose = pBars[i].m_uOpen;
    return true;
}
