// The answer dispatcher: its frame, and the answers that carry market data into the cache
// and the market tables.
#include "dio/NormalClnt.h"

#include "dio/AnswerStock.h"
#include "dio/CacheMerge.h"
#include "dio/CachePath.h"
#include "dio/DataAgent.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/NameTableMove.h"
#include "dio/RequestQueue.h"
#include "platform/msg/MsgCore.h"
#include "platform/core/PlatFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Least body lengths of the answers that read fixed offsets.
enum : DWORD {
    NAME_TABLE_HEAD = 1,
    BARS_HEAD = 14,
    TICKS_HEAD = 14,
    TREND_HEAD = 14,
    TREND_FIRST_HEAD = 30, // the echo and the file's 16-byte header
    MINUTE_TICKS_HEAD = 13,
    TREND_DAY_HEAD = 14,
    TREND_DAY_LEAST_DATA = 12,
    WEIGHTS_HEAD = 13,
    ADVICE_HEAD = 9,
    BROKER_ANSWER_LEN = 253,
    SNAPSHOT_RECORD = 28,
    BAR_CARRY_MAX = 1444, // a day of 1-minute bars and a few more
};

constexpr int64_t DAY_RECORDS_LOST = -1; // TNormalClnt::RECORDS_LOST

// Where the records of a day's ticks or trend answer go in the file: behind those its owner
// said the file held (the trend at the last of them, which the answer brings anew), as the
// request recorded them: the echo in the answer is the server's and may say anything.
// DAY_RECORDS_LOST when the file holds fewer than the owner said (deleted since): the answer
// goes on from records that are gone.
int64_t DayAnswerStart(const char* szPath, size_t nHeader, size_t nRecord, DWORD uLimit, bool bLastAgain)
{
    const RequestRecord* pOwner = AnswerOwner();
    const int64_t iLength = GetFileSize(szPath);
    const int64_t nHeld = iLength < int64_t(nHeader) ? 0 : (iLength - int64_t(nHeader)) / int64_t(nRecord);
    const int64_t nStart = pOwner ? int64_t(pOwner->m_uValueA) : nHeld;
    if (nHeld < nStart)
        return DAY_RECORDS_LOST;
    int64_t nFrom = std::min<int64_t>(nStart, uLimit);
    if (bLastAgain && nFrom > 0)
        nFrom--;
    return int64_t(nHeader) + nFrom * int64_t(nRecord);
}

} // namespace

TMarketData* AnswerMarket(BYTE byMarket)
{
    return byMarket < g_nMarketCount && byMarket < MAX_MARKETS ? g_apMarkets[byMarket] : nullptr;
}

bool TakeStock(const BYTE* pBody, size_t nMarketAt, size_t nCodeAt, ANSWERSTOCK* pStock)
{
    TMarketData* pMarket = AnswerMarket(pBody[nMarketAt]);
    char szCode[9] = {};
    memcpy(szCode, pBody + nCodeAt, 8);
    if (!pMarket || strnlen(szCode, 8) == 8)
        return false;
    const NameTableRow* pRow = FindRowByCode(szCode, pMarket);
    if (!pRow)
        return false;
    pStock->pMarket = pMarket;
    pStock->iRow = int(pRow - pMarket->m_pNameTable);
    pStock->stock = STKPTR(pMarket->m_byMarket, 0, WORD(pStock->iRow));
    return true;
}

namespace {

// Makes the market's folder of that kind when it is missing; true when it was missing.
bool MakeStockFolder(const ANSWERSTOCK& s, const char* szFolder)
{
    char szDir[MAX_PATH_LEN];
    std::snprintf(szDir, sizeof szDir, "%sdata\\%s\\%s", g_szRoot, s.pMarket->m_sInfo.m_szCode, szFolder);
    if (FolderExists(szDir))
        return false;
    CreateFolderPath(szDir);
    return true;
}

} // namespace

bool StockPath(const ANSWERSTOCK& s, const char* szFolder, const char* szSuffix, char* szPath)
{
    if (!StockFilePath(szPath, s.pMarket->m_sInfo, szFolder, s.pMarket->m_pNameTable[s.iRow].m_szCode, szSuffix))
        return false;
    MakeStockFolder(s, szFolder);
    return true;
}

void PostInfo(BYTE byType, WORD wDetail, LPARAM lParam)
{
    PostMessage(g_hNoticeWindow, UM_INFO_ARRIVED, WPARAM(byType) << 16 | wDetail, lParam);
}

TNormalClnt::ANSWERHANDLER TNormalClnt::FindAnswerHandler(BYTE byType)
{
    struct ANSWERTYPE {
        BYTE byType;
        ANSWERHANDLER pfnHandler;
    };
    static const ANSWERTYPE s_aTypes[] = {
        {ANSWER_ERROR, &TNormalClnt::OnErrorText},
        {6, &TNormalClnt::OnNameTable},
        {9, &TNormalClnt::OnSnapshots},
        {10, &TNormalClnt::OnTodayTrend},
        {11, &TNormalClnt::OnMinuteTicks},
        {12, &TNormalClnt::OnBars},
        {15, &TNormalClnt::OnNews},
        {16, &TNormalClnt::OnNotes},
        {18, &TNormalClnt::OnWeights},
        {20, &TNormalClnt::OnTicks},
        {21, &TNormalClnt::OnF10Text},
        {ANSWER_PASSWORD_CHANGED, &TNormalClnt::OnPasswordChanged},
        {31, &TNormalClnt::OnTrendDay},
        {33, &TNormalClnt::OnAdvice},
        {40, &TNormalClnt::OnF10Index},
        {41, &TNormalClnt::OnF10Section},
        {101, &TNormalClnt::OnRanking},
        {102, &TNormalClnt::OnBrokerQueue},
        {203, &TNormalClnt::OnServerMessages},
        {204, &TNormalClnt::OnServerMessages},
    };
    for (const ANSWERTYPE& t : s_aTypes) {
        if (t.byType == byType)
            return t.pfnHandler;
    }
    return nullptr;
}

void TNormalClnt::BarFileName(int iBarKind, const char** pszFolder, const char** pszSuffix)
{
    switch (iBarKind) {
    case 1: *pszFolder = "min1"; *pszSuffix = ".m1"; break;
    case 4: *pszFolder = "min"; *pszSuffix = ".min"; break;
    case 7: *pszFolder = "hour"; *pszSuffix = ".hr"; break;
    case 8: *pszFolder = "day"; *pszSuffix = ".day"; break;
    default:
        *pszFolder = iBarKind < 4 ? "min1" : "min";
        *pszSuffix = iBarKind < 4 ? ".m1" : ".min";
        break;
    }
}

int TNormalClnt::DispatchInfo(const BYTE* pBody, int nLen)
{
    if (nLen <= 0)
        return 0;
    ANSWERHANDLER pfnHandler = FindAnswerHandler(m_Head.m_byType);
    if (!pfnHandler)
        return -1;
    if (IsFirstPart()) {
        // A bar answer held unfinished broke off: what came of it goes in first. A bar cache
        // that cannot be written is gone and asked for again.
        (void)m_BarMerge.Flush();
        // An answer stored where or under the name its request says (a day's ticks or trend,
        // F10 index rows, a news or note text, a ranking), which no request in flight or
        // unresolved can own, is nobody's: nothing of it is stored. The others name what they
        // carry.
        const RequestRecord* pOwner = PlaceAnswer(m_Head.m_byType, pBody, DWORD(nLen));
        const BYTE t = m_Head.m_byType;
        const bool bNamedByRequest = t == 20 || t == 10 || t == 40 || t == 101 || (t == 15 && pBody[0] == 2)
            || (t == 16 && pBody[0] == 1);
        m_bUnplaced = !pOwner && bNamedByRequest ? 1 : 0;
        m_bAnswerCut = 0;
        m_bDayAnswerDropped = 0;
    }
    if (!m_bUnplaced) {
        KeepAnswerOwnerAlive(m_Head.m_byType);
        (this->*pfnHandler)(pBody, DWORD(nLen));
    }
    if (IsLastPart()) {
        (void)m_BarMerge.Flush(); // as above
        AfterAnswer();
    }
    return 0;
}

// The last part finished the answer: its owner is completed (an answer without one completes
// nothing), a day answer that could not be written is asked again, a bar file asked for its newer bars is stamped as asked today, and the news
// headlines page on while a page brings something new.
void TNormalClnt::AfterAnswer()
{
    NoteAnswerArrived();
    m_bUnplaced = 0;
    uint32_t uNewestBefore = m_uNewsNewest;
    RequestRecord done;
    int iNextPage = CompleteRequest(m_Head, &done);
    TMarketData* pMarket = AnswerMarket(BYTE(done.m_wTarget));
    const bool bDayKind = done.m_byKind == REQ_TICKS || done.m_byKind == REQ_TODAY_TREND || done.m_byKind == REQ_F10_INDEX;
    if (m_bDayAnswerDropped && pMarket && bDayKind) {
        const int iRow = pMarket->FindCode(done.m_szCode);
        ForgetRecentAnswers();
        if (iRow >= 0 && done.m_byKind == REQ_TICKS)
            RequestTicks(pMarket->m_byMarket, iRow, done.m_uCookie);
        else if (iRow >= 0 && done.m_byKind == REQ_TODAY_TREND)
            RequestTodayTrend(pMarket->m_byMarket, iRow, done.m_uCookie);
        else if (iRow >= 0)
            (void)RequestF10Index(pMarket->m_byMarket, iRow, int(done.m_uValueA), done.m_uCookie);
    }
    m_bDayAnswerDropped = 0;
    if ((done.m_byKind == REQ_BARS_INTRADAY || done.m_byKind == REQ_BARS_DAY) && done.m_uValueB == 0 && pMarket) {
        const char *szFolder, *szSuffix;
        BarFileName(int(done.m_uSub), &szFolder, &szSuffix);
        char szPath[MAX_PATH_LEN];
        if (StockFilePath(szPath, pMarket->m_sInfo, szFolder, done.m_szCode, szSuffix) && FileExists(szPath))
            StampCacheFile(szPath);
    }
    if (!iNextPage)
        return;
    uint32_t uNewest = g_NewsIndex.GetEdgeId(false, 0);
    bool bAdded = uNewest != TNewsIndex::NEWS_NO_ID && (uNewestBefore == TNewsIndex::NEWS_NO_ID || uNewest > uNewestBefore);
    if (bAdded) {
        RequestNewsList(0, 0, done.m_uCookie);
    } else if (g_NewsIndex.m_bListPending) {
        // A page that adds nothing ends the paging as the server's closing answer does.
        g_NewsIndex.m_bListPending = 0;
        PostMessage(g_hNoticeWindow, UM_INFO_ARRIVED, 0xF0000, 0);
    }
}

void TNormalClnt::KeepLastRecord(const ANSWERSTOCK& s, const BYTE* pRecords, DWORD nRecords, size_t nRecord,
                                 size_t nPriceAt, size_t nVolumeAt)
{
    if (IsFirstPart() || m_byLastRecordType != m_Head.m_byType)
        m_bHaveLastRecord = 0;
    m_byLastRecordType = m_Head.m_byType;
    if (nRecords > 0) {
        const BYTE* pLast = pRecords + (nRecords - 1) * nRecord;
        m_byLastMarket = s.pMarket->m_byMarket;
        m_wLastRow = WORD(s.iRow);
        m_uLastPrice = GetWireU32(pLast + nPriceAt);
        memcpy(&m_fLastVolume, pLast + nVolumeAt, 4);
        m_bHaveLastRecord = 1;
    }
    if (!IsLastPart() || !m_bHaveLastRecord)
        return;
    m_bHaveLastRecord = 0;
    // The live snapshot takes the price and cumulative volume when they are ahead of it.
    TMarketData* pMarket = AnswerMarket(m_byLastMarket);
    if (!pMarket || m_wLastRow >= pMarket->m_uStockCount)
        return;
    RealDataRecord& real = pMarket->m_pRealData[m_wLastRow];
    if (m_fLastVolume > real.m_fVolume) {
        real.m_uLast = m_uLastPrice;
        real.m_fVolume = m_fLastVolume;
    }
}

DWORD TNormalClnt::KeepWithinDay(DWORD nRecords, int64_t nHeld, DWORD uLimit, const char* szWhere)
{
    const DWORD nRoom = nHeld >= int64_t(uLimit) ? 0 : uLimit - DWORD(std::max<int64_t>(nHeld, 0));
    if (nRecords <= nRoom)
        return nRecords;
    if (!m_bAnswerCut) {
        m_bAnswerCut = 1;
        char szText[96];
        std::snprintf(szText, sizeof szText, "应答超出一日的容量，其余部分已舍弃 (%s)", szWhere);
        NetLog(szText);
    }
    return nRoom;
}

void TNormalClnt::BeginPartFile(const char* szPath)
{
    m_pPartFile = std::make_unique<CFileReplacer>(szPath);
    m_byPartType = m_Head.m_byType;
    std::snprintf(m_szPartPath, sizeof m_szPartPath, "%s", szPath);
}

void TNormalClnt::WritePartFile(const void* pData, size_t n)
{
    if (m_pPartFile && m_byPartType == m_Head.m_byType && n > 0)
        (void)m_pPartFile->Write(pData, n); // a failed write fails the commit
}

bool TNormalClnt::CommitPartFile()
{
    bool bDone = m_pPartFile && m_byPartType == m_Head.m_byType && m_pPartFile->Commit();
    m_pPartFile.reset();
    if (bDone)
        StampCacheFile(m_szPartPath);
    return bDone;
}

void TNormalClnt::ResetAnswerState()
{
    m_pPartFile.reset();
    (void)m_BarMerge.Flush(); // a bar cache that cannot be written is gone and asked for again
    m_bUnplaced = 0;
    m_bDayAnswerDropped = 0;
    m_iNewsTextId = -1;
    m_szNoteName[0] = 0;
    m_iRecordsAt = RECORDS_BROKEN;
    m_iNameMarket = -1;
    m_aNameRows.clear();
    m_bHaveLastRecord = 0;
    m_aBarCarry.clear();
}

// Answer 6: the rows fill a table of their own, which replaces the market's on the last part.
void TNormalClnt::OnNameTable(const BYTE* pBody, DWORD nLen)
{
    if (IsFirstPart()) {
        m_aNameRows.clear();
        m_iNameMarket = AnswerMarket(pBody[0]) ? pBody[0] : -1;
    }
    TMarketData* pMarket = AnswerMarket(pBody[0]);
    if (!pMarket || pBody[0] != m_iNameMarket || nLen < NAME_TABLE_HEAD)
        return;
    DWORD uRows = (nLen - NAME_TABLE_HEAD) / sizeof(NameTableRow);
    for (DWORD i = 0; i < uRows && m_aNameRows.size() < pMarket->m_uCapacity; i++) {
        NameTableRow row;
        memcpy(&row, pBody + NAME_TABLE_HEAD + i * sizeof row, sizeof row);
        m_aNameRows.push_back(row);
    }
    if (!IsLastPart())
        return;
    // An answer without rows is no table: the market keeps its own and its cache file.
    if (m_aNameRows.empty()) {
        m_iNameMarket = -1;
        return;
    }
    // What holds rows of the market follows its instruments: the per-instrument tables and the
    // agents at once, the rest while the notice is handled.
    auto pMove = std::make_unique<CNameTableMove>(*pMarket);
    InstallNameTable(pMarket, m_aNameRows);
    m_aNameRows.clear();
    m_iNameMarket = -1;
    pMove->Complete(*pMarket);
    pMove->MoveRowTables(*pMarket);
    CDataAgent::FollowNameTableMove(*pMove);
    KeepNameTableMove(std::move(pMove));
    SendMessage(g_hNoticeWindow, UM_INFO_ARRIVED, WPARAM(6) << 16, LPARAM(pMarket->m_byMarket));
}

// Answer 9: reference values of instruments, each record {market, u16 row, side, 24 bytes}.
void TNormalClnt::OnSnapshots(const BYTE* pBody, DWORD nLen)
{
    for (DWORD i = 0; i + SNAPSHOT_RECORD <= nLen; i += SNAPSHOT_RECORD) {
        const BYTE* p = pBody + i;
        TMarketData* pMarket = AnswerMarket(p[0]);
        WORD wRow = GetWireU16(p + 1);
        if (!pMarket || wRow >= pMarket->m_uStockCount)
            continue;
        SnapshotRow& row = pMarket->m_pSnapshots[wRow];
        float fBase;
        memcpy(&fBase, p + 24, 4);
        if (row.m_bFilled && row.m_fVolumeBase == fBase)
            continue;
        row.m_bFilled = 1;
        row.m_bySide = p[3];
        memcpy(reinterpret_cast<BYTE*>(&row) + 2, p + 4, 24);
        CDataAgent::ReloadStock(STKPTR(pMarket->m_byMarket, 0, wRow));
    }
    if (IsLastPart())
        PostInfo(9, 0, 0);
}

// Answer 12: bars merged part by part into the bar file of their kind (a file that the answer
// goes in among is replaced once, when the answer ends or breaks off). Intraday bars of the
// last date of a part wait for the next part: an answer broken off then leaves only whole
// days in the file, and the next request asks from the day after them.
void TNormalClnt::OnBars(const BYTE* pBody, DWORD nLen)
{
    if (IsFirstPart())
        m_aBarCarry.clear();
    ANSWERSTOCK s;
    if (nLen < BARS_HEAD || !TakeStock(pBody, 1, 2, &s))
        return;
    int iKind = pBody[0];
    DWORD nBars = (nLen - BARS_HEAD) / sizeof(BarRecord);
    const char *szFolder, *szSuffix;
    BarFileName(iKind, &szFolder, &szSuffix);
    char szPath[MAX_PATH_LEN];
    if (StockFilePath(szPath, s.pMarket->m_sInfo, szFolder, s.pMarket->m_pNameTable[s.iRow].m_szCode, szSuffix)) {
        // Bars held back for another file are not this answer's.
        if (!m_aBarCarry.empty() && strcmp(szPath, m_szBarCarryPath) != 0)
            m_aBarCarry.clear();
        // The bars held back, then the part's, where they are (not copied together).
        const std::vector<BarRecord>& carry = m_aBarCarry;
        const BarRecord* pPart = reinterpret_cast<const BarRecord*>(pBody + BARS_HEAD);
        const size_t nCarry = carry.size(), nAll = nCarry + nBars;
        auto Bar = [&](size_t i) -> const BarRecord& { return i < nCarry ? carry[i] : pPart[i - nCarry]; };
        size_t nMerge = nAll;
        bool bDayBased = iKind >= 8 && iKind <= 12;
        // The bars held back for the next part, in room kept from part to part.
        std::vector<BarRecord>& next = m_aBarWork;
        next.clear();
        if (!IsLastPart() && !bDayBased && nMerge > 0) {
            PackedDateTime tLastDay = DateTimeDate(Bar(nAll - 1).m_tTime);
            while (nMerge > 0 && DateTimeDate(Bar(nMerge - 1).m_tTime) == tLastDay)
                nMerge--;
            if (nAll - nMerge <= BAR_CARRY_MAX) {
                if (nMerge < nCarry)
                    next.assign(carry.begin() + ptrdiff_t(nMerge), carry.end());
                next.insert(next.end(), pPart + (std::max(nMerge, nCarry) - nCarry), pPart + nBars);
                std::snprintf(m_szBarCarryPath, sizeof m_szBarCarryPath, "%s", szPath);
            } else {
                nMerge = nAll; // more than a day holds: no day of its own
            }
        }
        const int nHead = int(std::min(nMerge, nCarry)), nTail = int(nMerge) - nHead;
        // The folder is made only when the file could not be opened in it.
        if (nMerge > 0 && !m_BarMerge.Merge(szPath, carry.data(), nHead, pPart, iKind, nTail)
            && !m_BarMerge.Holds(szPath) && MakeStockFolder(s, szFolder))
            (void)m_BarMerge.Merge(szPath, carry.data(), nHead, pPart, iKind, nTail); // the cache goes without them
        m_aBarCarry.swap(next);
    }
    PostInfo(12, WORD(Percent() << 8 | iKind), StockParam(s));
}

// After a part of a day's ticks or trend: a part that found the file short drops the rest of
// the answer, which then keeps nothing; the next part writes nowhere.
DWORD TNormalClnt::SettleDayPart(DWORD nKept)
{
    if (m_iRecordsAt == DAY_RECORDS_LOST)
        m_bDayAnswerDropped = 1;
    if (m_iRecordsAt < 0)
        m_iRecordsAt = m_bDayAnswerDropped ? DAY_RECORDS_LOST : RECORDS_BROKEN;
    return m_bDayAnswerDropped ? 0 : nKept;
}

// Answer 20: the day's ticks, written behind those its request found in the tick file.
void TNormalClnt::OnTicks(const BYTE* pBody, DWORD nLen)
{
    ANSWERSTOCK s;
    if (nLen < TICKS_HEAD || !TakeStock(pBody, 1, 2, &s))
        return;
    DWORD nTicks = (nLen - TICKS_HEAD) / sizeof(TickRecord);
    DWORD nKept = nTicks; // fewer when the file is full
    auto keep = [&](DWORD n, int64_t nHeld) { return nKept = KeepWithinDay(n, nHeld, DAY_TICK_LIMIT, "OnTicks"); };
    char szPath[MAX_PATH_LEN];
    const bool bPath = StockPath(s, "tick", ".tik", szPath);
    if (IsFirstPart())
        m_iRecordsAt = bPath ? DayAnswerStart(szPath, 0, sizeof(TickRecord), DAY_TICK_LIMIT, false) : RECORDS_BROKEN;
    if (nTicks > 0 && bPath && m_iRecordsAt >= 0) {
        m_iRecordsAt = WriteRecordsAt(szPath, m_iRecordsAt, 0, sizeof(TickRecord), pBody + TICKS_HEAD,
                                      nTicks * sizeof(TickRecord), keep);
    }
    nKept = SettleDayPart(nKept);
    KeepLastRecord(s, pBody + TICKS_HEAD, nKept, sizeof(TickRecord), 4, 8);
    if (nKept > 0 || IsLastPart())
        PostInfo(20, Percent(), StockParam(s));
}

// Answer 10: today's trend. The first part brings the file's header and starts at the last row
// the request found in the file, which the server sends again; later parts go on behind it.
void TNormalClnt::OnTodayTrend(const BYTE* pBody, DWORD nLen)
{
    ANSWERSTOCK s;
    if (nLen < TREND_HEAD || !TakeStock(pBody, 1, 2, &s))
        return;
    DWORD nHead = IsFirstPart() ? TREND_FIRST_HEAD : TREND_HEAD;
    DWORD nRows = nLen < nHead ? 0 : (nLen - nHead) / sizeof(TrendRecord);
    DWORD nKept = nRows; // fewer when the file is full
    char szPath[MAX_PATH_LEN];
    const bool bPath = StockPath(s, "tick", ".trd", szPath);
    const size_t nHeader = sizeof(TrendFileHeader);
    if (IsFirstPart())
        m_iRecordsAt = bPath ? DayAnswerStart(szPath, nHeader, sizeof(TrendRecord), DAY_TREND_LIMIT, true) : RECORDS_BROKEN;
    if (nRows > 0 && m_iRecordsAt >= 0 && bPath) {
        auto whole = [](DWORD n, int64_t) { return n; };
        if (IsFirstPart() && WriteRecordsAt(szPath, 0, 0, nHeader, pBody + TREND_HEAD, nHeader, whole) < 0)
            m_iRecordsAt = RECORDS_BROKEN;
        if (m_iRecordsAt >= 0) {
            auto keep = [&](DWORD n, int64_t nBefore) {
                return nKept = KeepWithinDay(n, nBefore, DAY_TREND_LIMIT, "OnTodayTrend");
            };
            m_iRecordsAt = WriteRecordsAt(szPath, m_iRecordsAt, nHeader, sizeof(TrendRecord), pBody + nHead,
                                          nRows * sizeof(TrendRecord), keep);
        }
    }
    nKept = SettleDayPart(nKept);
    KeepLastRecord(s, pBody + nHead, nKept, sizeof(TrendRecord), 0, 4);
    if (nKept > 0 || IsLastPart())
        PostInfo(10, Percent(), StockParam(s));
}

// Answer 11: the most recent ticks, which replace the file whole.
void TNormalClnt::OnMinuteTicks(const BYTE* pBody, DWORD nLen)
{
    ANSWERSTOCK s;
    if (nLen < MINUTE_TICKS_HEAD || !TakeStock(pBody, 0, 1, &s))
        return;
    char szPath[MAX_PATH_LEN];
    if (IsFirstPart()) {
        m_uPartRecords = 0;
        if (StockPath(s, "tick", ".nnt", szPath))
            BeginPartFile(szPath);
    }
    DWORD nTicks = (nLen - MINUTE_TICKS_HEAD) / sizeof(TickRecord);
    DWORD nKept = KeepWithinDay(nTicks, m_uPartRecords, DAY_TICK_LIMIT, "OnMinuteTicks");
    m_uPartRecords += nKept;
    WritePartFile(pBody + MINUTE_TICKS_HEAD, nKept * sizeof(TickRecord));
    if (IsLastPart())
        (void)CommitPartFile(); // the views read what the cache holds
    KeepLastRecord(s, pBody + MINUTE_TICKS_HEAD, nKept, sizeof(TickRecord), 4, 8);
    if (nKept > 0 || IsLastPart())
        PostInfo(11, Percent(), StockParam(s));
}

// Answer 31: one past day's trend, downloaded into a day file that is merged into the
// instrument's multi-day trend file when complete.
void TNormalClnt::OnTrendDay(const BYTE* pBody, DWORD nLen)
{
    ANSWERSTOCK s;
    if (nLen < TREND_DAY_HEAD || !TakeStock(pBody, 1, 2, &s))
        return;
    PackedDateTime tDay = DateTimeDate(GetWireU32(pBody + 10));
    char szSuffix[16];
    std::snprintf(szSuffix, sizeof szSuffix, "%u.trn", tDay);
    char szPath[MAX_PATH_LEN];
    if (!StockPath(s, "trend", szSuffix, szPath))
        return;
    if (IsFirstPart())
        BeginPartFile(szPath);
    if (nLen - TREND_DAY_HEAD >= TREND_DAY_LEAST_DATA)
        WritePartFile(pBody + TREND_DAY_HEAD, nLen - TREND_DAY_HEAD);
    if (!IsLastPart())
        return;
    if (CommitPartFile() && GetFileSize(szPath) >= int64_t(TREND_DAY_LEAST_DATA))
        MergeTrendDay(s.stock, tDay);
    DeleteFile(szPath);
    TRENDDAYNOTICE notice {s.stock, tDay};
    SendMessage(g_hNoticeWindow, UM_INFO_ARRIVED, WPARAM(31) << 16, LPARAM(&notice));
}

// Answer 18: ex-rights weights, which replace the file whole.
void TNormalClnt::OnWeights(const BYTE* pBody, DWORD nLen)
{
    ANSWERSTOCK s;
    if (nLen < WEIGHTS_HEAD || !TakeStock(pBody, 0, 5, &s))
        return;
    char szPath[MAX_PATH_LEN];
    if (IsFirstPart() && StockPath(s, "weight", ".wgt", szPath))
        BeginPartFile(szPath);
    WritePartFile(pBody + WEIGHTS_HEAD, nLen - WEIGHTS_HEAD);
    if (IsLastPart()) {
        (void)CommitPartFile(); // the views read what the cache holds
        PostInfo(18, 0, StockParam(s));
    }
}

// Answer 33: advice records (the server's own push), merged into the advice file.
void TNormalClnt::OnAdvice(const BYTE* pBody, DWORD nLen)
{
    ANSWERSTOCK s;
    if (nLen < ADVICE_HEAD || !TakeStock(pBody, 0, 1, &s))
        return;
    DWORD nRecords = (nLen - ADVICE_HEAD) / ADVICE_RECORD_SIZE;
    char szPath[MAX_PATH_LEN];
    if (nRecords > 0 && StockPath(s, "advice", ".adv", szPath))
        (void)MergeAdviceFile(szPath, pBody + ADVICE_HEAD, int(nRecords)); // the views read what the cache holds
    if (IsLastPart())
        PostInfo(33, 0, StockParam(s));
}

// Answer 102: the broker queues of an instrument, {market, code, u16, u16, 240 bytes}.
void TNormalClnt::OnBrokerQueue(const BYTE* pBody, DWORD nLen)
{
    ANSWERSTOCK s;
    if (nLen < BROKER_ANSWER_LEN || !TakeStock(pBody, 0, 1, &s))
        return;
    memcpy(&s.pMarket->m_pBrokerQueues[s.iRow], pBody + 9, sizeof(BrokerQueueRow));
    if (IsLastPart())
        PostInfo(102, 0, StockParam(s));
}
