// The request operations: a look at the cache file the answer would refresh, then a request
// record into the queue.
#include "dio/NormalClnt.h"

#include "dio/BlockGroup.h"
#include "dio/CacheMerge.h"
#include "dio/CachePath.h"
#include "dio/DataIO.h"
#include "dio/DayStep.h"
#include "dio/MarketData.h"
#include "dio/RequestQueue.h"
#include "dio/UserRights.h"
#include "dio/UtilData.h"
#include "include/EArray.h"
#include "platform/core/PlatFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr int F10_ROW_SIZE = 256;
constexpr int TRIM_READ_BARS = 1444; // a day of 1-minute bars and a few more
constexpr int TRIM_DAY_SPAN = 1440;
constexpr int TRIM_DAY_BARS = 5;

// The files of the bar kinds a history request asks for.
struct BARFILE {
    BYTE byRequestKind;
    BYTE byBarKind;
    const char* szFolder;
    const char* szSuffix;
};
const BARFILE g_aBarFiles[] = {
    {REQ_BARS_INTRADAY, 1, "min1", ".m1"},
    {REQ_BARS_INTRADAY, 4, "min", ".min"},
    {REQ_BARS_INTRADAY, 7, "hour", ".hr"},
    {REQ_BARS_DAY, 8, "day", ".day"},
};

const BARFILE& BarFileOfCycle(int iCycle, int iN)
{
    if (iCycle == CYC_NMIN)
        iCycle = iN % 60 == 0 ? CYC_60MIN : iN % 5 == 0 ? CYC_5MIN : CYC_1MIN;
    else if (iCycle == CYC_NDAY)
        iCycle = CYC_DAY;
    if (iCycle >= CYC_DAY && iCycle <= CYC_NDAY)
        return g_aBarFiles[3];
    if (iCycle == CYC_60MIN || iCycle == CYC_120MIN || iCycle == CYC_240MIN)
        return g_aBarFiles[2];
    return iCycle < CYC_5MIN ? g_aBarFiles[0] : g_aBarFiles[1];
}

bool IsWeekend(PackedDateTime t)
{
    int iDay = GetWeekDay(t);
    return iDay == 0 || iDay == 6;
}

// One day back, then on over Saturdays and Sundays.
void StepBackToWeekday(PackedDateTime* pT)
{
    DecDay(pT);
    for (int i = 0; i < 7 && IsWeekend(*pT); i++)
        DecDay(pT);
}

PackedDateTime SecondsToPacked(int64_t iSeconds)
{
    std::time_t t = std::time_t(iSeconds);
    std::tm utc {};
    gmtime_r(&t, &utc);
    return PackDateTime(unsigned(utc.tm_year + 1900), unsigned(utc.tm_mon + 1), unsigned(utc.tm_mday),
                        unsigned(utc.tm_hour), unsigned(utc.tm_min));
}

// A file's last-write time in the market's local time; false when the file is missing.
bool FileMarketTime(const char* szPath, const TMarketData* pMarket, PackedDateTime* pTime)
{
    int64_t iSeconds;
    if (!GetFileWriteTime(szPath, &iSeconds))
        return false;
    *pTime = SecondsToPacked(iSeconds);
    ShiftHours(pTime, pMarket->m_sInfo.m_sHourOffset);
    return true;
}

int MinuteOfDay(PackedDateTime t)
{
    return int(DateTimeHour(t) * 60 + DateTimeMinute(t));
}

// The time just before a bar: the previous day for day-based bars, else a minute earlier.
PackedDateTime TimeBefore(PackedDateTime t, bool bDayBased)
{
    unsigned uMonth = DateTimeMonth(t), uDay = DateTimeDay(t), uHour = DateTimeHour(t), uMinute = DateTimeMinute(t);
    if (uMonth < 1 || uMonth > 12 || uDay < 1 || uDay > 31 || uHour > 23 || uMinute > 59)
        return t;
    if (bDayBased) {
        PackedDateTime d = DateTimeDate(t);
        DecDay(&d);
        return d;
    }
    if (uMinute > 0)
        return t - 1;
    if (uHour > 0)
        return PackDateTime(DateTimeYear(t), uMonth, uDay, uHour - 1, 59);
    PackedDateTime d = DateTimeDate(t);
    DecDay(&d);
    return d | PackDateTime(0, 0, 0, 23, 59);
}

// The last second before the market's trading day began, in UTC. A bar file cut for its
// stale day takes it as its last-write time: still a time before the day, so that the newer
// bars are asked for until an answer completes (and stamps the file), and the mark that the
// cut is done, so that a request whose answer never comes costs no further bars today.
int64_t StaleCutMark(const TMarketData* pMarket)
{
    PackedDateTime tToday = pMarket->m_sToday;
    std::tm day {};
    day.tm_year = int(DateTimeYear(tToday)) - 1900;
    day.tm_mon = int(DateTimeMonth(tToday)) - 1;
    day.tm_mday = int(DateTimeDay(tToday));
    return int64_t(timegm(&day)) - int64_t(pMarket->m_sInfo.m_sHourOffset) * 3600 - 1;
}

// Cuts the end of a bar file last written before today, once that day: the last days may
// have been fetched while they were still trading.
void TrimStaleBars(const char* szPath, bool bDayBars, int64_t iMark)
{
    int64_t iWritten;
    if (!GetFileWriteTime(szPath, &iWritten) || iWritten == iMark)
        return;
    int fd = PlatOpen(szPath, PF_READ | PF_WRITE);
    if (fd < 0)
        return;
    int64_t nBars = PlatLength(fd) / int64_t(sizeof(BarRecord));
    int64_t nKeep = 0;
    if (bDayBars) {
        nKeep = nBars > TRIM_DAY_BARS ? nBars - TRIM_DAY_BARS : 0;
    } else if (nBars >= 2) {
        int64_t nRead = std::min<int64_t>(nBars, TRIM_READ_BARS);
        std::vector<BarRecord> bars(static_cast<size_t>(nRead));
        int64_t iAt = (nBars - nRead) * int64_t(sizeof(BarRecord));
        int64_t nBytes = nRead * int64_t(sizeof(BarRecord));
        if (PlatSeek(fd, iAt, PF_SEEK_SET) != iAt || PlatRead(fd, bars.data(), size_t(nBytes)) != nBytes) {
            PlatClose(fd);
            return;
        }
        PackedDateTime tLast = DateTimeDate(bars.back().m_tTime);
        if (nRead > TRIM_DAY_SPAN && DateTimeDate(bars[size_t(nRead - 1 - TRIM_DAY_SPAN)].m_tTime) == tLast) {
            nKeep = 0;
        } else {
            int64_t i = nRead - 1;
            while (i > 0 && DateTimeDate(bars[size_t(i - 1)].m_tTime) == tLast)
                i--;
            nKeep = nBars - nRead + i;
        }
    }
    bool bCut = PlatTruncate(fd, nKeep * int64_t(sizeof(BarRecord)));
    PlatClose(fd);
    if (bCut)
        SetFileWriteTime(szPath, iMark);
}

RequestRecord MakeRecord(BYTE byKind)
{
    RequestRecord r {};
    r.m_byKind = byKind;
    return r;
}

RequestRecord MakeStockRecord(BYTE byKind, int iMarket, const NameTableRow& row, DWORD uCookie)
{
    RequestRecord r = MakeRecord(byKind);
    r.m_wTarget = WORD(iMarket);
    std::snprintf(r.m_szCode, sizeof r.m_szCode, "%.*s", int(sizeof row.m_szCode), row.m_szCode);
    r.m_uCookie = uCookie;
    return r;
}

TMarketData* MarketAt(int iMarket)
{
    if (iMarket < 0 || iMarket >= g_nMarketCount || iMarket >= MAX_MARKETS)
        return nullptr;
    return g_apMarkets[iMarket];
}

const NameTableRow* InstrumentRow(int iMarket, int iRow)
{
    const TMarketData* pMarket = MarketAt(iMarket);
    if (!pMarket || iRow < 0 || DWORD(iRow) >= pMarket->m_uStockCount)
        return nullptr;
    return &pMarket->m_pNameTable[iRow];
}

int64_t FileLengthOf(const char* szPath)
{
    int fd = PlatOpen(szPath, PF_READ | PF_WRITE);
    if (fd < 0)
        return -1;
    int64_t iLength = PlatLength(fd);
    PlatClose(fd);
    return iLength;
}

// Copies the newest record's price and cumulative volume into the live snapshot when it
// is ahead of it.
void BringRealDataUp(TMarketData* pMarket, int iRow, const char* szPath, size_t nHeader, size_t nRecord,
                     size_t nPriceAt, size_t nVolumeAt)
{
    int fd = PlatOpen(szPath, PF_READ);
    if (fd < 0)
        return;
    int64_t iLength = PlatLength(fd);
    BYTE abRecord[32];
    int64_t nRecords = iLength < int64_t(nHeader) ? 0 : (iLength - int64_t(nHeader)) / int64_t(nRecord);
    int64_t iAt = int64_t(nHeader) + (nRecords - 1) * int64_t(nRecord);
    bool bRead = nRecords > 0 && PlatSeek(fd, iAt, PF_SEEK_SET) == iAt && PlatRead(fd, abRecord, nRecord) == int64_t(nRecord);
    PlatClose(fd);
    if (!bRead)
        return;
    float fVolume;
    memcpy(&fVolume, abRecord + nVolumeAt, 4);
    RealDataRecord& real = pMarket->m_pRealData[iRow];
    if (fVolume > real.m_fVolume) {
        real.m_uLast = GetWireU32(abRecord + nPriceAt);
        real.m_fVolume = fVolume;
    }
}

// The layout of a day file that a request extends.
struct DAYFILE {
    const char* szSuffix;
    size_t nHeader;
    size_t nRecord;
    size_t nPriceAt; // in the newest record, what the live snapshot may take
    size_t nVolumeAt;
};
const DAYFILE g_TickFile = {".tik", 0, sizeof(TickRecord), 4, 8};
const DAYFILE g_TrendFile = {".trd", sizeof(TrendFileHeader), sizeof(TrendRecord), 0, 4};

// Ticks and today's trend: a file of today is extended from the records it holds (*puHeld);
// one of another day, or written before the class's day began, is deleted and fetched whole.
// False when nothing is to be asked (a weekend, or a class not trading today).
bool CheckDayFile(TMarketData* pMarket, int iRow, const DAYFILE& file, DWORD* puHeld)
{
    const NameTableRow& row = pMarket->m_pNameTable[iRow];
    char szPath[MAX_PATH_LEN];
    if (!StockFilePath(szPath, pMarket->m_sInfo, "tick", row.m_szCode, file.szSuffix))
        return false;
    *puHeld = 0;
    int64_t iLength = FileLengthOf(szPath);
    PackedDateTime tWritten;
    if (iLength < 0 || !FileMarketTime(szPath, pMarket, &tWritten))
        return true;
    PackedDateTime tToday = DateTimeDate(pMarket->m_sToday);
    bool bTrading = pMarket->IsTradingToday(row.m_byClass);
    if (DateTimeDate(tWritten) != tToday || (bTrading && !pMarket->IsDayStartedAt(row.m_byClass, MinuteOfDay(tWritten)))) {
        DeleteFile(szPath);
        return true;
    }
    BringRealDataUp(pMarket, iRow, szPath, file.nHeader, file.nRecord, file.nPriceAt, file.nVolumeAt);
    *puHeld = iLength < int64_t(file.nHeader) ? 0 : DWORD((iLength - int64_t(file.nHeader)) / int64_t(file.nRecord));
    return bTrading;
}

// The daily rule: a file written during the trading day that is in force now is current.
bool IsFileCurrent(int iMarket, int iClass, PackedDateTime tWritten)
{
    const TMarketData* pMarket = MarketAt(iMarket);
    if (!pMarket)
        return false;
    PackedDateTime d = tWritten;
    if (!pMarket->IsDayStartedAt(iClass, MinuteOfDay(d)))
        StepBackToWeekday(&d);
    PackedDateTime t = pMarket->m_sToday;
    if (!pMarket->IsDayStarted(iClass))
        StepBackToWeekday(&t);
    return DateTimeDate(d) == DateTimeDate(t);
}

} // namespace

const NameTableRow* TNormalClnt::RequestRow(int iMarket, int iRow) const
{
    const NameTableRow* pRow = InstrumentRow(iMarket, iRow);
    if (!pRow || !m_pRights || !m_pRights->HasMarketRight(DWORD(iMarket), pRow->m_byClass))
        return nullptr;
    return pRow;
}

bool TNormalClnt::CheckCache(BYTE byKind, int iMarket, const NameTableRow& row, const char* szPath, DWORD* puA,
                             DWORD* puB, int iOlder, int iDetail)
{
    *puA = 0;
    *puB = 0;
    // The login stamp is of the machine's clock, the answers are stamped by the server's
    // clock since: when the server's runs behind, the stamp moves back to it, or every
    // answer would count as older than the login.
    if (byKind == REQ_F10_INDEX && CurrentTimeSeconds() < LoginSeconds())
        StampLogin();
    const TMarketData* pMarket = MarketAt(iMarket);
    int64_t iLength = FileLengthOf(szPath);
    PackedDateTime tWritten = 0;
    if (!pMarket || iLength < 0 || !FileMarketTime(szPath, pMarket, &tWritten))
        return true; // no file: everything
    PackedDateTime tToday = DateTimeDate(pMarket->m_sToday);

    switch (byKind) {
    case REQ_BARS_INTRADAY:
    case REQ_BARS_DAY: {
        int64_t nBars = iLength / int64_t(sizeof(BarRecord));
        if (nBars < 1)
            return true;
        bool bLast = !iOlder;
        if (!bLast && nBars >= TUtilData::TechRecords)
            return false;
        BarRecord bar {};
        int fd = PlatOpen(szPath, PF_READ);
        int64_t iAt = bLast ? (nBars - 1) * int64_t(sizeof bar) : 0;
        bool bRead = fd >= 0 && PlatSeek(fd, iAt, PF_SEEK_SET) == iAt && PlatRead(fd, &bar, sizeof bar) == int64_t(sizeof bar);
        if (fd >= 0)
            PlatClose(fd);
        if (!bRead)
            return true;
        if (!bLast) {
            *puB = TimeBefore(bar.m_tTime, iDetail >= 8 && iDetail <= 12);
            return true;
        }
        // The file is stamped when the answer completes, so an answer that never comes is
        // asked for again; so is one whose file was written today but never stamped.
        PackedDateTime tNext = DateTimeDate(bar.m_tTime);
        IncDay(&tNext);
        int64_t iSeconds = 0;
        int32_t iNanoseconds = 0;
        bool bAnswered = DateTimeDate(tWritten) >= tToday && GetFileWriteTime(szPath, &iSeconds, &iNanoseconds)
            && IsCompletionStamp(iSeconds, iNanoseconds);
        if (tNext >= tToday || bAnswered)
            return false;
        *puA = tNext;
        return true;
    }
    case REQ_F10_INDEX: {
        int64_t iSeconds = 0;
        bool bCurrent = GetFileWriteTime(szPath, &iSeconds) && iSeconds >= LoginSeconds()
            && IsFileCurrent(iMarket, row.m_byClass, tWritten);
        if (bCurrent) {
            if (iDetail == 1 || iDetail == 2)
                return false;
            *puA = DWORD(iLength / F10_ROW_SIZE);
            return true;
        }
        // The texts of an outdated index go with it.
        char szText[MAX_PATH_LEN];
        std::snprintf(szText, sizeof szText, "%.*s.txt", int(strlen(szPath) - 4), szPath);
        DeleteFile(szText);
        DeleteFile(szPath);
        return true;
    }
    default: // the daily rule
        if (IsFileCurrent(iMarket, row.m_byClass, tWritten))
            return false;
        DeleteFile(szPath);
        return true;
    }
}

void TNormalClnt::RequestHistory(int iMarket, int iRow, int iCycle, int iN, int iOlder, DWORD uCookie)
{
    const NameTableRow* pRow = RequestRow(iMarket, iRow);
    if (!pRow)
        return;
    const BARFILE& file = BarFileOfCycle(iCycle, iN);
    if (IsHistoryRequestPending(pRow->m_szCode, WORD(iMarket), file.byBarKind))
        return;
    char szPath[MAX_PATH_LEN];
    const TMarketData* pMarket = MarketAt(iMarket);
    if (!StockFilePath(szPath, pMarket->m_sInfo, file.szFolder, pRow->m_szCode, file.szSuffix))
        return;
    // The file as its answer so far left it.
    if (m_BarMerge.Holds(szPath))
        (void)m_BarMerge.Flush(); // one that cannot be written is gone and asked for whole
    PackedDateTime tWritten;
    if (FileMarketTime(szPath, pMarket, &tWritten) && DateTimeDate(tWritten) < DateTimeDate(pMarket->m_sToday))
        TrimStaleBars(szPath, file.byBarKind == 8, StaleCutMark(pMarket));
    RequestRecord r = MakeStockRecord(file.byRequestKind, iMarket, *pRow, uCookie);
    r.m_uSub = file.byBarKind;
    if (!CheckCache(file.byRequestKind, iMarket, *pRow, szPath, &r.m_uValueA, &r.m_uValueB, iOlder, file.byBarKind))
        return;
    EnqueueRequest(r);
}

void TNormalClnt::RequestTicks(int iMarket, int iRow, DWORD uCookie)
{
    const NameTableRow* pRow = RequestRow(iMarket, iRow);
    if (!pRow || IsTickRequestPending(pRow->m_szCode, WORD(iMarket)))
        return;
    RequestRecord r = MakeStockRecord(REQ_TICKS, iMarket, *pRow, uCookie);
    r.m_wReserved = 6;
    if (CheckDayFile(MarketAt(iMarket), iRow, g_TickFile, &r.m_uValueA))
        EnqueueRequest(r);
}

void TNormalClnt::RequestTodayTrend(int iMarket, int iRow, DWORD uCookie)
{
    const NameTableRow* pRow = RequestRow(iMarket, iRow);
    if (!pRow || IsTodayTrendRequestPending(pRow->m_szCode, WORD(iMarket)))
        return;
    RequestRecord r = MakeStockRecord(REQ_TODAY_TREND, iMarket, *pRow, uCookie);
    r.m_uSub = 1;
    if (CheckDayFile(MarketAt(iMarket), iRow, g_TrendFile, &r.m_uValueA))
        EnqueueRequest(r);
}

void TNormalClnt::RequestMinuteTicks(int iMarket, int iRow, int iStart, DWORD uCookie)
{
    const NameTableRow* pRow = RequestRow(iMarket, iRow);
    if (!pRow || IsMinuteTickRequestPending(pRow->m_szCode, WORD(iMarket)))
        return;
    RequestRecord r = MakeStockRecord(REQ_MINUTE_TICKS, iMarket, *pRow, uCookie);
    r.m_uValueA = DWORD(iStart);
    EnqueueRequest(r);
}

void TNormalClnt::RequestTrendDay(int iMarket, int iRow, PackedDateTime tDay, DWORD uCookie)
{
    const NameTableRow* pRow = RequestRow(iMarket, iRow);
    if (!pRow)
        return;
    RequestRecord r = MakeStockRecord(REQ_TREND_DAY, iMarket, *pRow, uCookie);
    r.m_uValueA = DateTimeDate(tDay);
    EnqueueRequest(r);
}

void TNormalClnt::RequestNoteList(int iList)
{
    RequestRecord r = MakeRecord(REQ_NOTES_LIST);
    r.m_wTarget = WORD(iList);
    char szPath[MAX_PATH_LEN];
    std::snprintf(szPath, sizeof szPath, "%sdata\\notes\\notes%d.ls2", g_szRoot, iList);
    // A notes list goes with the trading day of its market's first class.
    NameTableRow anyRow {};
    DWORD uA, uB;
    if (!CheckCache(REQ_NOTES_LIST, iList / 2, anyRow, szPath, &uA, &uB, 0, 0))
        return;
    EnqueueRequest(r);
}

void TNormalClnt::RequestNoteText(int iList, const char* szFileName, int iNote)
{
    RequestRecord r = MakeRecord(REQ_NOTE_TEXT);
    r.m_wTarget = WORD(iList);
    r.m_uSub = DWORD(iNote);
    memcpy(r.m_szExtra, szFileName, strnlen(szFileName, 15));
    EnqueueRequest(r);
}

void TNormalClnt::RequestNewsList(int iOlder, int iType, DWORD uCookie)
{
    RequestRecord r = MakeRecord(REQ_NEWS);
    r.m_wTarget = WORD(iType);
    r.m_uCookie = uCookie;
    if (iOlder) {
        uint32_t uOldest = g_NewsIndex.GetEdgeId(true, uint32_t(iType));
        if (uOldest == 0)
            return; // nothing older exists
        if (uOldest != TNewsIndex::NEWS_NO_ID) {
            r.m_uValueA = uOldest - 1;
            r.m_uValueB = 1;
            EnqueueRequest(r);
            return;
        }
    }
    uint32_t uNewest = g_NewsIndex.GetEdgeId(false, uint32_t(iType));
    r.m_uValueA = uNewest == TNewsIndex::NEWS_NO_ID ? 0 : uNewest + 1;
    EnqueueRequest(r);
}

void TNormalClnt::RequestNewsText(NewsIndexRecord record)
{
    RequestRecord r = MakeRecord(REQ_NEWS);
    r.m_uSub = 2;
    r.m_wTarget = WORD(NewsType(record));
    r.m_uValueA = record.m_uId;
    EnqueueRequest(r);
}

bool TNormalClnt::RequestF10Index(int iMarket, int iRow, int iIndex, DWORD uCookie)
{
    const NameTableRow* pRow = RequestRow(iMarket, iRow);
    if (!pRow)
        return false;
    char szSuffix[16];
    std::snprintf(szSuffix, sizeof szSuffix, "%u.idx", unsigned(BYTE(iIndex)));
    char szPath[MAX_PATH_LEN];
    if (!StockFilePath(szPath, MarketAt(iMarket)->m_sInfo, "base", pRow->m_szCode, szSuffix))
        return false;
    DWORD uRows, uUnused;
    if (!CheckCache(REQ_F10_INDEX, iMarket, *pRow, szPath, &uRows, &uUnused, 0, BYTE(iIndex)))
        return false;
    RequestRecord r = MakeStockRecord(REQ_F10_INDEX, iMarket, *pRow, uCookie);
    r.m_uValueA = BYTE(iIndex);
    r.m_uValueB = BYTE(iIndex) == 3 ? uRows : 0;
    EnqueueRequest(r);
    return true;
}

void TNormalClnt::RequestF10Text(int iMarket, int iRow, int iIndex, const char* szSection, DWORD uA, DWORD uB,
                                 DWORD uCookie)
{
    const NameTableRow* pRow = InstrumentRow(iMarket, iRow);
    if (!pRow)
        return;
    RequestRecord r = MakeStockRecord(REQ_F10_TEXT, iMarket, *pRow, uCookie);
    r.m_uSub = BYTE(iIndex);
    std::snprintf(r.m_szExtra, sizeof r.m_szExtra, "%s", szSection ? szSection : "");
    r.m_uValueA = uA;
    r.m_uValueB = uB;
    EnqueueRequest(r);
}

void TNormalClnt::RequestWeights(int iMarket, int iRow, DWORD uCookie)
{
    const NameTableRow* pRow = RequestRow(iMarket, iRow);
    if (!pRow)
        return;
    char szPath[MAX_PATH_LEN];
    if (!StockFilePath(szPath, MarketAt(iMarket)->m_sInfo, "weight", pRow->m_szCode, ".wgt"))
        return;
    RequestRecord r = MakeStockRecord(REQ_WEIGHTS, iMarket, *pRow, uCookie);
    DWORD uA, uB;
    if (CheckCache(REQ_WEIGHTS, iMarket, *pRow, szPath, &uA, &uB, 0, 0))
        EnqueueRequest(r);
}

void TNormalClnt::RequestBrokerQueue(int iMarket, int iRow)
{
    const NameTableRow* pRow = InstrumentRow(iMarket, iRow);
    if (pRow)
        EnqueueRequest(MakeStockRecord(REQ_BROKER_QUEUE, iMarket, *pRow, 0));
}

void TNormalClnt::RequestSortData(DWORD uSerial, DWORD uColumn, DWORD uCount, STKMS* pList, DWORD uCookie,
                                  int bFastChange)
{
    RequestRecord r = MakeRecord(REQ_RANKING);
    r.m_uSub = uColumn;
    r.m_wTarget = WORD(bFastChange ? 1 : 0);
    r.m_uValueA = uCount;
    r.m_pList = pList;
    r.m_uValueC = uSerial;
    r.m_uCookie = uCookie;
    // The answer names it in its first record: it tells this ranking from another in flight.
    const BlockRecord* pBlock = pList ? nullptr : FindBlockById(WORD(uCount));
    if (pList && uCount > 0) {
        r.m_FirstStock = pList[0];
        r.m_bFirstKnown = 1;
        DWORD uSum = 2166136261u;
        for (DWORD i = 0; i < uCount && i < DWORD(REQUEST_MAX_LIST); i++)
            uSum = (uSum ^ (DWORD(pList[i].m_byMarket) << 16 | pList[i].m_wRow)) * 16777619u;
        r.m_uListSum = uSum;
    } else if (pBlock && pBlock->m_pItems && pBlock->m_uCount > 0) {
        r.m_FirstStock = STKMS {pBlock->m_pItems[0].m_uMarket, pBlock->m_pItems[0].m_uRow};
        r.m_bFirstKnown = 1;
    }
    EnqueueRequest(r);
}

void TNormalClnt::RequestSysMsg()
{
    EnqueueRequest(MakeRecord(REQ_SYS_MSG));
}

void TNormalClnt::RequestRtMsg(DWORD uKind)
{
    RequestRecord r = MakeRecord(REQ_RT_MSG);
    r.m_uValueA = uKind;
    EnqueueRequest(r);
}

void TNormalClnt::RequestSnapshot(EArray<STKMS>* pList)
{
    RequestRecord r = MakeRecord(REQ_SNAPSHOTS);
    r.m_pList = pList;
    EnqueueRequest(r);
}

void TNormalClnt::RequestChangePassword(const char* szNewPassword)
{
    RequestRecord r = MakeRecord(REQ_PASSWORD);
    memcpy(r.m_szCode, szNewPassword, strnlen(szNewPassword, 11));
    EnqueueRequest(r);
}

void TNormalClnt::RequestNameTable(int iMarket)
{
    RequestRecord r = MakeRecord(REQ_NAME_TABLE);
    r.m_wTarget = WORD(iMarket);
    EnqueueRequest(r);
}
