/*
 * Keeps the global table of markets and offers free functions that read an instrument's ticks,
 * trends and day bars from it. Building reads the configuration records, checks each one, then
 * creates and loads a market object in the slot with the same index. Readers turn a market number
 * and row into a market object, take what it has on disk and, when given a non-zero cookie, may
 * also ask the history client for the data. Markets must be built before a reader can find
 * anything, and an empty slot makes the readers fail quietly.
 */
#include "dio/DataIO.h"

#include "dio/CachePath.h"
#include "dio/HistoryRequests.h"
#include "dio/TimeZone.h"
#include "include/EMEMOP.h"
#include "platform/core/GbkCodec.h"
#include "platform/win/MsgBox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

TMarketData* g_apMarkets[MAX_MARKETS];
int g_nMarketCount;
int g_nDataError;
int g_bDataInit;
MarketInfo g_aMarketInfo[MAX_MARKETS];
CHistoryRequests* g_pHistoryClient;

namespace {

void Report(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Without a window the build runs silently; with one, SendMessage returns only after the
    // window has handled the message.
    if (hWnd)
        SendMessage(hWnd, uMsg, wParam, lParam);
}

// Session times are minutes of the day: each must open before it closes, end by 1440 and not start
// before the previous one closed. Sessions of 570-690 and 780-900 pass, as does one opening
// exactly at 690; a session running past midnight does not.
bool IsUsableClass(const MarketClassInfo& cls)
{
    if (cls.m_byPeriodCount < 1 || cls.m_byPeriodCount > MAX_PERIODS)
        return false;
    for (int s = 0; s < cls.m_byPeriodCount; s++) {
        if (cls.m_awOpen[s] >= cls.m_awClose[s] || cls.m_awClose[s] > 24 * 60)
            return false;
        if (s > 0 && cls.m_awOpen[s] < cls.m_awClose[s - 1])
            return false;
    }
    return true;
}

// Gives null for a market number out of range, an empty slot or a row beyond the market's stock
// count, so callers need only one test.
TMarketData* StockMarket(const STKPTR& stock)
{
    if (stock.m_byMarket >= g_nMarketCount || stock.m_byMarket >= MAX_MARKETS)
        return nullptr;
    TMarketData* pMarket = g_apMarkets[stock.m_byMarket];
    return pMarket && stock.m_wRow < pMarket->m_uStockCount ? pMarket : nullptr;
}

// Reads one of the day's files of an instrument into a guarded-heap buffer that grows to
// the file's record count; then, with a cookie, asks the history client for the file.
template <class T, class Count, class Read, class Request>
bool ReadIntoBuffer(T** ppBuffer, const STKPTR& stock, int* pCount, DWORD uCookie, Count count, Read read,
                    Request request)
{
    TMarketData* pMarket = StockMarket(stock);
    if (!ppBuffer || !pMarket) {
        if (pCount)
            *pCount = 0;
        return false;
    }
    bool bResult = true;
    *pCount = (pMarket->*count)(stock.m_wRow);
    if (*pCount > 0) {
        // The caller's buffer is reused between calls and must be null or come from EMemAlloc,
        // since its size is queried here. A buffer for 80 records is replaced when 100 are needed,
        // but kept when 50 are.
        if (*ppBuffer && EMemSize(*ppBuffer) < sizeof(T) * static_cast<size_t>(*pCount)) {
            EMemFree(*ppBuffer);
            *ppBuffer = nullptr;
        }
        if (!*ppBuffer)
            *ppBuffer = static_cast<T*>(EMemAlloc(sizeof(T) * static_cast<size_t>(*pCount)));
        if (!*ppBuffer) {
            *pCount = 0;
            return false;
        }
        bResult = read(pMarket, *ppBuffer);
    }
    // The request goes out even when the local read failed or the file held no records, and it
    // does not alter the result. A zero cookie means local data only.
    if (uCookie != 0 && g_pHistoryClient)
        request();
    return bResult;
}

} // namespace

void DeleteMarkets()
{
    for (TMarketData*& pMarket : g_apMarkets) {
        delete pMarket;
        // Clearing the slot makes a second call harmless and lets StockMarket see the market as
        // gone.
        pMarket = nullptr;
    }
}

TDataIO::TDataIO(HWND hWnd)
{
    g_nDataError = 0;
    g_nMarketCount = 0;
    g_bDataInit = 1;
    // The pointers are cleared without deleting, so the table must not own any markets at this
    // point.
    std::fill(std::begin(g_apMarkets), std::end(g_apMarkets), nullptr);
    if (!BuildMarkets(false, hWnd))
        g_nDataError = -1;
}

TDataIO::~TDataIO()
{
    DeleteMarkets();
}

// Accepts a record only if its code and extension can serve as file names, its class count fits
// the array, its hour offset lies within 23 either way and every class has valid sessions.
bool IsUsableMarketInfo(const MarketInfo& info)
{
    if (!IsSafeFileName(info.m_szCode, sizeof(info.m_szCode)) || !IsSafeFileName(info.m_szExt, sizeof(info.m_szExt)))
        return false;
    if (info.m_wClassCount < 1 || info.m_wClassCount > MAX_CLASSES)
        return false;
    if (info.m_sHourOffset < -23 || info.m_sHourOffset > 23)
        return false;
    for (int i = 0; i < info.m_wClassCount; i++) {
        if (!IsUsableClass(info.m_aClasses[i]))
            return false;
    }
    return true;
}

bool ReadMarketConfig()
{
    char szPath[MAX_PATH_LEN];
    std::snprintf(szPath, sizeof(szPath), "%scfg\\mkinfo.cfg", g_szRoot);
    int hFile = FileOpen(szPath, "rb");
    if (hFile == -1)
        return false;
    std::memset(g_aMarketInfo, 0, sizeof(g_aMarketInfo));
    // Whole records only: the division drops a partial one at the end of the file.
    DWORD uCount = FileLength(hFile) / sizeof(MarketInfo);
    if (uCount > MAX_MARKETS)
        uCount = MAX_MARKETS;
    // The count comes from the bytes actually read, so a short read lowers it.
    g_nMarketCount = static_cast<int>(FileRead(hFile, g_aMarketInfo, sizeof(MarketInfo), uCount) / sizeof(MarketInfo));
    FileClose(hFile);
    for (MarketInfo& info : g_aMarketInfo) {
        // Text from the file may lack a terminator, so one is forced before the names are used as
        // strings.
        info.m_szName[sizeof(info.m_szName) - 1] = 0;
        for (MarketClassInfo& cls : info.m_aClasses)
            cls.m_szName[sizeof(cls.m_szName) - 1] = 0;
    }
    return true;
}

bool BuildMarkets(bool bRebuild, HWND hWnd)
{
    if (bRebuild)
        DeleteMarkets();
    g_TimeZoneTable.Load();
    if (!ReadMarketConfig())
        return false;
    for (int i = 0; i < g_nMarketCount; i++) {
        // A market whose configuration cannot be used is left out; the others load.
        if (!IsUsableMarketInfo(g_aMarketInfo[i])) {
            // A skipped market still reports its index, so progress keeps advancing; its slot is
            // not filled.
            Report(hWnd, UM_LOGIN_SYNC_MARKET, g_nMarketCount, i);
            continue;
        }
        TMarketData* pMarket = new (std::nothrow) TMarketData(i, g_aMarketInfo[i]);
        if (pMarket && pMarket->m_uError != 0) {
            delete pMarket;
            pMarket = nullptr;
        }
        // Stored before loading, so that if Load fails the table still owns the object and
        // DeleteMarkets frees it.
        g_apMarkets[i] = pMarket;
        if (!pMarket) {
            Report(hWnd, UM_LOGIN_ERROR, 0, 0);
            MessageBox(nullptr, GBK("内存不足，初始化失败。"), GBK("错误"), MB_OK | MB_ICONERROR | MB_TOPMOST);
            return false;
        }
        Report(hWnd, UM_LOGIN_SYNC_MARKET, g_nMarketCount, i);
        if (!pMarket->Load(1)) {
            Report(hWnd, UM_LOGIN_ERROR, 0, 0);
            return false;
        }
    }
    Report(hWnd, UM_LOGIN_DONE, 0, 0);
    // Reached only when no market failed to be created or loaded; an early return leaves the flag
    // as it was.
    g_bDataInit = 0;
    return true;
}

void* MallocNonZero(size_t uSize)
{
    // malloc(0) may return null, so asking for at least one byte makes null mean failure alone.
    return std::malloc(uSize ? uSize : 1);
}

int CountTicks(STKPTR stock)
{
    TMarketData* pMarket = StockMarket(stock);
    return pMarket ? pMarket->TickFileCount(stock.m_wRow) : 0;
}

bool ReadTicks(TickRecord** ppBuffer, STKPTR stock, int* pCount, DWORD uCookie)
{
    return ReadIntoBuffer(
        ppBuffer, stock, pCount, uCookie, &TMarketData::TickFileCount,
        [&](TMarketData* pMarket, TickRecord* pBuffer) { return pMarket->ReadTickFile(pBuffer, stock.m_wRow, pCount); },
        [&] { g_pHistoryClient->RequestTicks(stock.m_byMarket, stock.m_wRow, uCookie); });
}

bool ReadPartTicks(TickRecord** ppBuffer, STKPTR stock, int* pCount, DWORD uCookie)
{
    return ReadIntoBuffer(
        ppBuffer, stock, pCount, uCookie, &TMarketData::PartTickFileCount,
        [&](TMarketData* pMarket, TickRecord* pBuffer) {
            return pMarket->ReadPartTickFile(pBuffer, stock.m_wRow, pCount);
        },
        [&] { g_pHistoryClient->RequestMinuteTicks(stock.m_byMarket, stock.m_wRow, PART_TICKS_ASKED, uCookie); });
}

bool ReadTodayTrend(TrendRecord** ppBuffer, STKPTR stock, int* pCount, TrendFileHeader* pHeader, DWORD uCookie)
{
    // Cleared up front because the read that receives the header is skipped when there are no
    // records.
    if (pHeader)
        std::memset(pHeader, 0, sizeof(*pHeader));
    return ReadIntoBuffer(
        ppBuffer, stock, pCount, uCookie, &TMarketData::TodayTrendCount,
        [&](TMarketData* pMarket, TrendRecord* pBuffer) {
            return pMarket->ReadTodayTrendFile(pBuffer, stock.m_wRow, pCount, pHeader);
        },
        [&] { g_pHistoryClient->RequestTodayTrend(stock.m_byMarket, stock.m_wRow, uCookie); });
}

bool LoadTrend(STKPTR stock, PackedDateTime tDate, TrendDayPoint* pBuffer, int* pCount, DWORD uCookie)
{
    TMarketData* pMarket = StockMarket(stock);
    if (!pMarket)
        return false;
    bool bResult = pMarket->ReadTrendDay(stock.m_wRow, tDate, pBuffer, pCount);
    // Unlike the buffer readers, this asks the history client only when the day could not be read
    // locally.
    if (!bResult && uCookie != 0 && g_pHistoryClient)
        g_pHistoryClient->RequestTrendDay(stock.m_byMarket, stock.m_wRow, tDate, uCookie);
    return bResult;
}

bool MergeTrendDay(STKPTR stock, PackedDateTime tDate)
{
    TMarketData* pMarket = StockMarket(stock);
    return pMarket && pMarket->MergeTrendDayFile(stock.m_wRow, tDate);
}

bool ReadDayBar(WORD wMarket, const char* szCode, PackedDateTime tDate, BarRecord* pPair)
{
    // The lookup is by code, not row, so the market number is checked here instead of through
    // StockMarket.
    if (wMarket >= g_nMarketCount || wMarket >= MAX_MARKETS || !szCode || !*szCode || !pPair || !g_apMarkets[wMarket])
        return false;
    return g_apMarkets[wMarket]->ReadDayBarAt(szCode, tDate, pPair);
}
