#include "dio/LiveQuote.h"

#include "dio/CacheMerge.h"
#include "dio/CachePath.h"
#include "dio/DataIO.h"
#include "dio/DayStep.h"
#include "dio/MarketData.h"
#include "dio/NewsIndex.h"
#include "dio/NormalClnt.h"
#include "dio/RealDataClnt.h"
#include "dio/UserRights.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/msg/MsgCore.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

_mqapp_pkg_ g_aQuoteNotices[QUOTE_RING_SIZE];
int g_nPkgIndex = 0;
DWORD g_dwServerTimeTick = 0;
int g_bLateEvening = 0;

namespace {

constexpr int MINUTES_PER_DAY = 24 * 60;
constexpr int LATE_EVENING_MINUTE = 23 * 60;
constexpr DWORD CHANGE_TIME_BITS = 0x1FFFF; // second 0-5, minute 6-11, hour 12-16

// Volumes are compared as whole numbers; a value no integer holds compares as its bound.
int64_t Whole(float f)
{
    if (std::isnan(f))
        return 0;
    if (f >= 9.0e18f)
        return INT64_MAX;
    if (f <= -9.0e18f)
        return INT64_MIN;
    return int64_t(f);
}

// A volume flag: the whole values differ and the old one is not 0. Quote data changes at
// random, so the flags are computed without branches on it.
DWORD VolumeChanged(float fOld, float fNew)
{
    const int64_t iOld = Whole(fOld);
    return DWORD(iOld != 0) & DWORD(iOld != Whole(fNew));
}

#if defined(__SSE2__)
// The whole value of four volumes as floats: NaN 0, cut toward 0, held within the bounds of
// Whole (a float of 2^23 or more has no fraction to cut).
__m128 WholeLanes(__m128 v)
{
    const __m128 vAbs = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
    const __m128 vSmall = _mm_cmplt_ps(vAbs, _mm_set1_ps(8388608.0f));
    const __m128 vCut = _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
    __m128 vWhole = _mm_or_ps(_mm_and_ps(vSmall, vCut), _mm_andnot_ps(vSmall, v));
    vWhole = _mm_min_ps(_mm_max_ps(vWhole, _mm_set1_ps(-9.0e18f)), _mm_set1_ps(9.0e18f));
    return _mm_and_ps(vWhole, _mm_cmpord_ps(v, v));
}

// Two levels (price, volume, price, volume): bit 2k the price of level k changed, bit 2k+1
// its volume by VolumeChanged's rule.
[[gnu::always_inline]] inline int LevelPairChanges(__m128i vOld, __m128i vNew)
{
    const __m128 vOldVolumes = _mm_castsi128_ps(vOld);
    const __m128 vPriceChanged = _mm_castsi128_ps(_mm_cmpeq_epi32(vOld, vNew)); // inverted below
    const __m128 vWholeOld = WholeLanes(vOldVolumes);
    const __m128 vVolumeChanged = _mm_and_ps(_mm_cmpneq_ps(vWholeOld, WholeLanes(_mm_castsi128_ps(vNew))),
                                             _mm_cmpneq_ps(vWholeOld, _mm_setzero_ps()));
    const int iPrices = ~_mm_movemask_ps(vPriceChanged) & 0b0101;
    return iPrices | (_mm_movemask_ps(vVolumeChanged) & 0b1010);
}
#endif

// The five levels of a side: bit 2k the price of level k changed, bit 2k+1 its volume.
int LevelChanges(const PriceLevel* pOld, const PriceLevel* pNew)
{
#if defined(__SSE2__)
    static_assert(sizeof(PriceLevel) == 8);
    auto load = [](const PriceLevel* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    auto loadOne = [](const PriceLevel* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
    return LevelPairChanges(load(pOld), load(pNew)) | LevelPairChanges(load(pOld + 2), load(pNew + 2)) << 4
        | (LevelPairChanges(loadOne(pOld + 4), loadOne(pNew + 4)) & 0b11) << 8;
#else
    int iChanges = 0;
    for (int i = 0; i < 5; i++)
        iChanges |= int(pOld[i].m_uPrice != pNew[i].m_uPrice) << 2 * i
            | int(VolumeChanged(pOld[i].m_fVolume, pNew[i].m_fVolume)) << (2 * i + 1);
    return iChanges;
#endif
}

inline DWORD LevelFlags(const PriceLevel* pOld, const PriceLevel* pNew, DWORD uFirstPrice, DWORD uFirstVolume,
                        DWORD uOtherPrices, DWORD uOtherVolumes)
{
    const int iChanges = LevelChanges(pOld, pNew);
    constexpr int OTHER_PRICES = 0b0101010100, OTHER_VOLUMES = 0b1010101000;
    return DWORD(iChanges & 1) * uFirstPrice | DWORD(iChanges >> 1 & 1) * uFirstVolume
        | DWORD((iChanges & OTHER_PRICES) != 0) * uOtherPrices | DWORD((iChanges & OTHER_VOLUMES) != 0) * uOtherVolumes;
}

// The change time: the market's clock.
DWORD ChangeTime(const TMarketData* pMarket, DWORD uOld)
{
    unsigned uSecond = 0;
    const PackedDateTime t = MarketClock(pMarket, &uSecond);
    return (uOld & ~CHANGE_TIME_BITS) | DateTimeHour(t) << 12 | DateTimeMinute(t) << 6 | uSecond;
}

bool HasOrderBook(const TMarketData* pMarket, int iClass)
{
    const MarketClassInfo* pClass = pMarket->GetClassInfo(iClass);
    return !pClass || pClass->m_bNoOrderBook == 0;
}

// A trade happened: the volume grew, or, in the kinds whose prices move without volume,
// the price changed.
bool IsTrade(const RealDataRecord& o, const RealDataRecord& n, int iKind, bool bOrderBook)
{
    if (n.m_fVolume > o.m_fVolume)
        return true;
    if (n.m_uLast == o.m_uLast)
        return false;
    return iKind == 3 || iKind == 4 || iKind == 7 || (iKind == 6 && !bOrderBook);
}

void ShiftIn(DWORD* pList, DWORD uValue)
{
    memmove(pList + 1, pList, 4 * sizeof(DWORD));
    pList[0] = uValue;
}

// The code's bytes up to and including its terminator equal the row's: the same text. False
// also for a code that fills all eight bytes, which the full comparison below handles.
bool SameCodeBytes(const char* pItemCode, const NameTableRow& row)
{
    static_assert(offsetof(NameTableRow, m_szName) == offsetof(NameTableRow, m_szCode) + 7);
    uint64_t uItem, uRow;
    memcpy(&uItem, pItemCode, 8);
    memcpy(&uRow, row.m_szCode, 8); // the code and the name's first byte
    const uint64_t uZero = (uItem - 0x0101010101010101u) & ~uItem & 0x8080808080808080u;
    if (uZero == 0)
        return false;
    const int iEnd = std::countr_zero(uZero) + 1; // the terminator's top bit, counted
    const uint64_t uMask = iEnd == 64 ? ~uint64_t(0) : (uint64_t(1) << iEnd) - 1;
    return ((uItem ^ uRow) & uMask) == 0;
}

// The instrument of a quote is the one its code names. The server's row is the row of the
// table it sent, so the row that carries the code is mostly there and saves the scan.
const NameTableRow* FindQuoteRow(const RealDataItem& item, const TMarketData* pMarket)
{
    if (item.m_szCode[0] && item.m_wRow < pMarket->m_uStockCount
        && SameCodeBytes(item.m_szCode, pMarket->m_pNameTable[item.m_wRow]))
        return &pMarket->m_pNameTable[item.m_wRow];
    char szCode[sizeof item.m_szCode + 1] = {};
    memcpy(szCode, item.m_szCode, sizeof item.m_szCode);
    if (!szCode[0])
        return nullptr;
    if (item.m_wRow < pMarket->m_uStockCount) {
        const char* szRowCode = pMarket->m_pNameTable[item.m_wRow].m_szCode;
        if (std::strcmp(szRowCode, szCode) == 0 || GbkStrICmp(szRowCode, szCode) == 0)
            return &pMarket->m_pNameTable[item.m_wRow];
    }
    return FindRowByCode(szCode, pMarket);
}

void ApplyQuote(const RealDataItem& item, TMarketData* pMarket)
{
    const NameTableRow* pRow = FindQuoteRow(item, pMarket);
    if (!pRow)
        return;
    const int iRow = int(pRow - pMarket->m_pNameTable);
    const int iClass = pRow->m_byClass;
    const bool bOrderBook = HasOrderBook(pMarket, iClass);

    // The old record is read in place until the new one, built beside it, replaces it.
    RealDataRecord& o = pMarket->m_pRealData[iRow];
    RealDataRecord n;
    BYTE* pNew = reinterpret_cast<BYTE*>(&n);
    const BYTE* pOld = reinterpret_cast<const BYTE*>(&o);
    memcpy(pNew, item.m_abHead, sizeof item.m_abHead);
    memcpy(pNew + 32, pOld + 32, 8);
    memcpy(pNew + 40, item.m_abLevels, sizeof item.m_abLevels);
    n.m_uSettle = item.m_uSettle;
    if (memcmp(pNew, pOld, 32) != 0 || memcmp(pNew + 40, pOld + 40, 80) != 0)
        n.m_uChangeTime = ChangeTime(pMarket, o.m_uChangeTime);

    DWORD uFlags = DWORD(n.m_uLast != o.m_uLast) * QC_LAST | VolumeChanged(o.m_fLastVolume, n.m_fLastVolume) * QC_CURVOL
        | VolumeChanged(o.m_fVolume, n.m_fVolume) * QC_VOLUME | DWORD(n.m_uPrevClose != o.m_uPrevClose) * QC_PRECLOSE;
    if (bOrderBook) {
        uFlags |= LevelFlags(o.m_aBid, n.m_aBid, QC_BID1, QC_BIDVOL1, QC_BIDS, QC_BIDVOLS);
        uFlags |= LevelFlags(o.m_aAsk, n.m_aAsk, QC_ASK1, QC_ASKVOL1, QC_ASKS, QC_ASKVOLS);
    }

    if (IsTrade(o, n, pMarket->m_sInfo.m_byKind, bOrderBook)) {
        const DWORD uOldBid = o.m_aBid[0].m_uPrice;
        const DWORD uOldAsk = o.m_aAsk[0].m_uPrice;
        RecentPricesRow& recent = pMarket->m_pRecentPrices[iRow];
        ShiftIn(recent.m_auPrice, o.m_uLast);
        ShiftIn(recent.m_auBid, uOldBid ? uOldBid : o.m_uLast);
        ShiftIn(recent.m_auAsk, uOldAsk ? uOldAsk : o.m_uLast);
        const DWORD uAtAsk = DWORD(uOldAsk != 0) & DWORD(uOldAsk <= n.m_uLast);
        const DWORD uAtBid = DWORD(uOldBid != 0) & DWORD(uOldBid >= n.m_uLast) & (uAtAsk ^ 1);
        uFlags |= QC_TRADE | uAtAsk * QC_AT_ASK | uAtBid * QC_AT_BID;
    }
    memcpy(&o, &n, sizeof n);

    _mqapp_pkg_& slot = g_aQuoteNotices[g_nPkgIndex];
    slot.m_wReserved1 = 0;
    slot.m_wReserved2 = 0;
    // The row's class is known: no lookup of it again.
    slot.m_stock.m_byMarket = pMarket->m_byMarket;
    slot.m_stock.m_byClass = BYTE(iClass);
    slot.m_stock.m_wRow = WORD(iRow);
    slot.m_uFlags = uFlags;
    g_nPkgIndex = (g_nPkgIndex + 1) % QUOTE_RING_SIZE;
    SendMessage(g_hNoticeWindow, UM_FRAME_NOTIFY, NOTIFY_QUOTE_CHANGED, reinterpret_cast<LPARAM>(&slot));
}

// The rows a quote updates lie scattered over the tables: they are asked for a few items
// ahead of the one applied, so their loads overlap with the work instead of stalling it.
constexpr int PREFETCH_AHEAD = 6;

// Inlined: a call to it would count as one without effects and be dropped.
[[gnu::always_inline]] inline void PrefetchQuoteRows(const BYTE* pItem)
{
    WORD wMarket, wRow;
    memcpy(&wMarket, pItem + offsetof(RealDataItem, m_wMarket), sizeof wMarket);
    memcpy(&wRow, pItem + offsetof(RealDataItem, m_wRow), sizeof wRow);
    const TMarketData* pMarket = wMarket < g_nMarketCount && wMarket < MAX_MARKETS ? g_apMarkets[wMarket] : nullptr;
    if (!pMarket || wRow >= pMarket->m_uStockCount)
        return;
    const auto* pReal = reinterpret_cast<const char*>(&pMarket->m_pRealData[wRow]);
    const auto* pRecent = reinterpret_cast<const char*>(&pMarket->m_pRecentPrices[wRow]);
    __builtin_prefetch(&pMarket->m_pNameTable[wRow]);
    __builtin_prefetch(pReal, 1);
    __builtin_prefetch(pReal + 64, 1);
    __builtin_prefetch(pReal + sizeof(RealDataRecord) - 1, 1);
    __builtin_prefetch(pRecent, 1);
    __builtin_prefetch(pRecent + sizeof(RecentPricesRow) - 1, 1);
}

// The title cut to the record's field on a character boundary.
void CopyTitle(char* szTitle, size_t nField, const BYTE* pText, size_t nText)
{
    size_t nLen = strnlen(reinterpret_cast<const char*>(pText), nText);
    size_t n = 0;
    while (n < nLen) {
        size_t nChar = IsGbkLead(pText[n]) && n + 1 < nLen ? 2 : 1;
        if (n + nChar > nField - 1)
            break;
        n += nChar;
    }
    memcpy(szTitle, pText, n);
    szTitle[n] = 0;
}

void ApplyNewsFlash(const BYTE* pItem, const UserRights* pRights)
{
    if (g_NewsIndex.m_bListPending)
        return;
    NewsIndexRecord record;
    memset(&record, 0, sizeof record);
    DWORD uType = pItem[1];
    record.m_uFlags = uType << 1;
    record.m_sTime = GetWireU32(pItem + 6);
    record.m_uId = GetWireU32(pItem + 2);
    CopyTitle(record.m_szTitle, sizeof record.m_szTitle, pItem + RT_NEWS_TITLE_AT, RT_ITEM_LEN - RT_NEWS_TITLE_AT);
    g_NewsIndex.Add(record, true);
    if (pRights && pRights->HasFeatureRight(uType))
        SendMessage(g_hNoticeWindow, UM_NEWS_FLASH, 0, reinterpret_cast<LPARAM>(&record));
}

void ApplyAdvice(const RealDataItem& item, const BYTE* pItem)
{
    STKPTR stock(pItem[0], 0, WORD(item.m_wRow - RT_ADVICE_ROW));
    const NameTableRow* pRow = GetNameRow(stock);
    if (!pRow)
        return;
    const MarketInfo& info = g_apMarkets[stock.m_byMarket]->m_sInfo;
    char szFolder[MAX_PATH_LEN];
    char szPath[MAX_PATH_LEN];
    if (!StockFilePath(szPath, info, "advice", pRow->m_szCode, ".adv"))
        return;
    std::snprintf(szFolder, sizeof szFolder, "%sdata\\%s\\advice", g_szRoot, info.m_szCode);
    CreateFolderPath(szFolder);
    // A cache of the server's advice: the views show what the file holds.
    (void)MergeAdviceFile(szPath, pItem + RT_ADVICE_AT, 1);
    PostMessage(g_hNoticeWindow, UM_INFO_ARRIVED, INFO_ADVICE, LPARAM(PackStkPtr(stock)));
}

// Whether a day file stamped at tStamp (in the market's hours) is judged otherwise against
// today than against tStamp's own day: another date, or the other side of a class's day start.
bool JudgedOtherwise(const TMarketData* pMarket, PackedDateTime tStamp)
{
    if (DateTimeDate(tStamp) != DateTimeDate(pMarket->m_sToday))
        return true;
    const int iStamp = int(DateTimeHour(tStamp) * 60 + DateTimeMinute(tStamp));
    const int iClasses = std::min<int>(pMarket->m_sInfo.m_wClassCount, MAX_CLASSES);
    for (int i = 0; i < iClasses; i++) {
        if (pMarket->IsDayStartedAt(i, iStamp) != pMarket->IsDayStarted(i))
            return true;
    }
    return false;
}

} // namespace

// The server's clock (UTC minute of the day) moves the current time and every market's
// "today". A minute outside the day is no time at all. The first one after the computer's
// clock dates the classes' days by the server's clock (the quotes since the login are of
// them), and when what was stamped by the computer's clock is judged otherwise now, or a
// class's day moved, it is told as a clock set.
void ApplyServerTime(int iMinute)
{
    if (iMinute < 0 || iMinute >= MINUTES_PER_DAY)
        return;
    PackedDateTime& tNow = TUtilData::m_sCurrentTime;
    const bool bComputerClock = TUtilData::m_bComputerClock;
    TUtilData::m_bComputerClock = false;
    const PackedDateTime tBefore = tNow;
    // An evening seen before the computer's clock was taken is not this clock's.
    if (bComputerClock)
        g_bLateEvening = int(DateTimeHour(tBefore) * 60 + DateTimeMinute(tBefore)) > LATE_EVENING_MINUTE;
    if (g_dwServerTimeTick != 0 && int(DateTimeHour(tNow) * 60 + DateTimeMinute(tNow)) == iMinute) {
        if (bComputerClock)
            RestampComputerClockFiles(0); // the same minute: its stamps stand, the list goes
        return;
    }
    DWORD dwNow = GetTickCount();
    g_dwServerTimeTick = dwNow ? dwNow : 1;
    if (iMinute > LATE_EVENING_MINUTE)
        g_bLateEvening = 1;
    if (g_bLateEvening && iMinute < 60) {
        tNow = NextDay(tNow);
        g_bLateEvening = 0;
    }
    tNow = PackDateTime(DateTimeYear(tNow), DateTimeMonth(tNow), DateTimeDay(tNow), unsigned(iMinute / 60),
                        unsigned(iMinute % 60));
    if (bComputerClock) {
        const int64_t iShift = CurrentTimeSeconds() - DateTimeSeconds(tBefore);
        RestampComputerClockFiles(iShift);
        if (g_pNormalClnt)
            g_pNormalClnt->ShiftLoginStamp(iShift);
    }
    bool bClockSet = false;
    for (int i = 0; i < g_nMarketCount && i < MAX_MARKETS; i++) {
        TMarketData* pMarket = g_apMarkets[i];
        if (!pMarket)
            continue;
        PackedDateTime tToday = tNow;
        ShiftHours(&tToday, pMarket->m_sInfo.m_sHourOffset);
        pMarket->m_sToday = tToday;
        pMarket->m_wCurrentMinute = WORD(DateTimeHour(tToday) * 60 + DateTimeMinute(tToday));
        UpdateClassMinutes(pMarket);
        if (bComputerClock) {
            PackedDateTime tStamp = tBefore;
            ShiftHours(&tStamp, pMarket->m_sInfo.m_sHourOffset);
            bClockSet |= JudgedOtherwise(pMarket, tStamp);
            bClockSet |= pMarket->SetClassDaysFromToday();
        }
    }
    PostMessage(g_hNoticeWindow, UM_FRAME_NOTIFY, NOTIFY_SERVER_TIME, iMinute);
    if (bClockSet)
        PostMessage(g_hNoticeWindow, UM_FRAME_NOTIFY, NOTIFY_CLOCK_SET, 0);
}

PackedDateTime MarketClock(const TMarketData* pMarket, unsigned* pSecond)
{
    PackedDateTime t = pMarket->m_sToday;
    *pSecond = 0;
    if (g_dwServerTimeTick == 0)
        return t;
    const DWORD uElapsed = (GetTickCount() - g_dwServerTimeTick) / 1000;
    *pSecond = uElapsed % 60;
    if (uElapsed >= 60) {
        unsigned uMinute = DateTimeHour(t) * 60 + DateTimeMinute(t) + 1;
        if (uMinute == MINUTES_PER_DAY) {
            t = NextDay(t);
            uMinute = 0;
        }
        t = PackDateTime(DateTimeYear(t), DateTimeMonth(t), DateTimeDay(t), uMinute / 60, uMinute % 60);
    }
    return t;
}

void UpdateClassMinutes(TMarketData* pMarket)
{
    int iClasses = pMarket->m_sInfo.m_wClassCount < MAX_CLASSES ? pMarket->m_sInfo.m_wClassCount : MAX_CLASSES;
    for (int i = 0; i < iClasses; i++)
        pMarket->m_sInfo.m_aClasses[i].m_wMinuteIndex = pMarket->MinuteIndex(pMarket->m_wCurrentMinute, i);
}

int TRealDataClnt::ApplyRealtimeRecords(const BYTE* pBody, int nLen)
{
    if (m_Head.m_byType != RT_FRAME_QUOTES || nLen < 1)
        return 0;
    const int nItems = nLen / RT_ITEM_LEN;
    for (int i = 0; i < nItems && i < PREFETCH_AHEAD; i++)
        PrefetchQuoteRows(pBody + i * RT_ITEM_LEN);
    for (int i = 0; i < nItems; i++) {
        const BYTE* p = pBody + i * RT_ITEM_LEN;
        if (i + PREFETCH_AHEAD < nItems)
            PrefetchQuoteRows(p + PREFETCH_AHEAD * RT_ITEM_LEN);
        RealDataItem item;
        memcpy(&item, p, sizeof item);
        const int nMarkets = g_nMarketCount;
        if (item.m_wMarket == 0 && item.m_szCode[0] == 0) {
            ApplyServerTime(item.m_wRow);
        } else if (item.m_wMarket >= nMarkets) {
            if (p[0] == nMarkets + 2) {
                if (g_pNormalClnt)
                    g_pNormalClnt->RequestRtMsg(DWORD(-1));
            } else if (p[0] == nMarkets + 1) {
                ApplyNewsFlash(p, m_pRights);
            }
        } else if (item.m_wRow >= RT_ADVICE_ROW) {
            ApplyAdvice(item, p);
        } else if (item.m_wMarket < MAX_MARKETS && g_apMarkets[item.m_wMarket]) {
            ApplyQuote(item, g_apMarkets[item.m_wMarket]);
        }
    }
    return nLen;
}
