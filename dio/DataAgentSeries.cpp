// The series of the data agents: the day's ticks with their side volumes, the minute
// trend kept from live quotes, and bars that join the cached history with today's bars
// built from the trend or from the live snapshot.
#include "dio/DataAgent.h"

#include "dio/CachePath.h"
#include "dio/DataIO.h"
#include "dio/DayStep.h"
#include "dio/HistoryRequests.h"
#include "dio/MarketData.h"
#include "dio/PeriodBars.h"
#include "dio/UtilData.h"
#include "include/EMEMOP.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Change flags of a live quote notice.
enum : DWORD {
    QUOTE_TRADE = 0x100,
    QUOTE_AT_ASK = 0x200,
    QUOTE_AT_BID = 0x400,
};

enum : int {
    TICK_ROOM = 516, // free ticks past the file's
    TICK_CAPACITY = 12800,
    PART_TICK_CAPACITY = 546,
    RELOAD_MARGIN = 64,
};

// Prices are unsigned but no real price reaches the top bit; such a value is damage.
DWORD CleanPrice(DWORD uPrice)
{
    return uPrice <= 0x7FFFFFFFu ? uPrice : 0;
}

bool IsCleanQuantity(float f)
{
    return std::isfinite(f) && f >= 0;
}

float CleanQuantity(float f)
{
    return IsCleanQuantity(f) ? f : 0;
}

struct StockContext {
    TMarketData* pMarket;
    const NameTableRow* pRow;
    int iClass;
    const MarketClassInfo* pClass;
    RealDataRecord* pReal;
    int iKind;
};

// The market, name row and class of an instrument; false when any is missing.
bool GetContext(const STKPTR& stock, StockContext* pContext)
{
    pContext->pRow = GetNameRow(stock);
    if (!pContext->pRow)
        return false;
    pContext->pMarket = g_apMarkets[stock.m_byMarket];
    pContext->iClass = pContext->pRow->m_byClass;
    pContext->pClass = pContext->pMarket->GetClassInfo(pContext->iClass);
    pContext->pReal = pContext->pMarket->m_pRealData + stock.m_wRow;
    pContext->iKind = pContext->pMarket->m_sInfo.m_byKind;
    return pContext->pClass != nullptr;
}

bool IsWeekend(PackedDateTime t)
{
    int iDay = GetWeekDay(t);
    return iDay == 0 || iDay == 6;
}

// The date of the class's trading day: today once it has started, else the weekday before.
PackedDateTime TradingDate(const TMarketData* pMarket, int iClass)
{
    PackedDateTime t = DateTimeDate(pMarket->m_sToday);
    if (pMarket->IsTradingToday(iClass))
        return t;
    do
        DecDay(&t);
    while (IsWeekend(t));
    return t;
}

// Kinds where a price change counts as a trade even when the volume did not grow.
bool PriceMovesTrade(const StockContext& context)
{
    return context.iKind == 3 || context.iKind == 4 || context.iKind == 7
        || (context.iKind == 6 && context.pClass->m_bNoOrderBook);
}

// The index of the trend point of the current minute: the last point on a day that has not
// started or is over, 0 before the opening.
int CurrentPointIndex(const TMarketData* pMarket, int iClass, const MarketClassInfo* pClass)
{
    int iMinutes = pClass->m_wTradingMinutes;
    if (!pMarket->IsTradingToday(iClass) || pClass->m_byPeriodCount == 0)
        return iMinutes;
    int m = pMarket->m_wCurrentMinute;
    int iLast = std::min<int>(pClass->m_byPeriodCount, MAX_PERIODS) - 1;
    if (m < pClass->m_awOpen[0])
        return 0;
    if (m < pClass->m_awClose[iLast])
        return pMarket->MinuteIndex(m, iClass) + 1;
    return iMinutes;
}

// The minute after t; an hour of 24 is left for the caller.
PackedDateTime AddMinute(PackedDateTime t)
{
    unsigned uMinute = DateTimeMinute(t) + 1;
    unsigned uHour = DateTimeHour(t);
    if (uMinute == 60) {
        uMinute = 0;
        uHour++;
    }
    return DateTimeDate(t) | uHour << 6 | uMinute;
}

void AddToSide(BYTE bySide, float fVolume, float* pfAsk, float* pfBid, float* pfNeutral)
{
    if (bySide == 0)
        *pfAsk += fVolume;
    else if (bySide == 1)
        *pfBid += fVolume;
    else
        *pfNeutral += fVolume;
}

BYTE SideOf(DWORD uFlags)
{
    return uFlags & QUOTE_AT_ASK ? 0 : uFlags & QUOTE_AT_BID ? 1 : 2;
}

// The bar cycle and its N of a period agent; false for the types that build nothing.
bool BarCycle(UINT uType, DWORD uParam, int* piCycle, int* piN)
{
    static const struct {
        DWORD uN;
        int iCycle;
    } s_aMinutes[] = { { 240, CYC_240MIN }, { 120, CYC_120MIN }, { 60, CYC_60MIN }, { 30, CYC_30MIN },
                       { 15, CYC_15MIN },   { 5, CYC_5MIN },     { 3, CYC_3MIN },   { 1, CYC_1MIN } };
    *piN = 1;
    switch (uType) {
    case DA_MINUTE:
        for (const auto& entry : s_aMinutes) {
            if (entry.uN == uParam) {
                *piCycle = entry.iCycle;
                return true;
            }
        }
        *piCycle = CYC_NMIN;
        *piN = static_cast<int>(uParam);
        return true;
    case DA_DAY:
        *piCycle = uParam == 1 ? CYC_DAY : CYC_NDAY;
        *piN = uParam == 1 ? 1 : static_cast<int>(uParam);
        return true;
    case DA_WEEK:
        *piCycle = CYC_WEEK;
        return true;
    case DA_MONTH:
        *piCycle = CYC_MONTH;
        return true;
    case DA_QUARTER:
        *piCycle = CYC_QUARTER;
        return true;
    default:
        return false;
    }
}

bool IsMinuteCycle(int iCycle)
{
    return iCycle < CYC_DAY || iCycle == CYC_120MIN || iCycle == CYC_240MIN;
}

// "TodayMinOnly" of the user's view defaults: minute charts below an hour show today only.
bool TodayMinutesOnly()
{
    return GetPrivateProfileInt("UI", "TodayMinOnly", 0, (std::string(g_szUserPath) + "defui.ini").c_str()) != 0;
}

// Writes every point's volume and price-volume sum to "trenddata.txt" when a point's
// average price departs from the first traded point's by more than half.
void CheckTrendAverages(const TrendRecord* pPoints, int iCount)
{
    double r = 0;
    for (int i = 0; i < iCount && pPoints[i].m_fVolume > 0.001f; i++) {
        double fVolume = pPoints[i].m_fVolume;
        double fSum = pPoints[i].m_fPriceVolume;
        if (i == 0) {
            r = fVolume < 0.01 ? fSum : fSum / fVolume;
            continue;
        }
        if (r < 0.0001 || std::fabs(fSum / fVolume - r) <= r / 2)
            continue;
        CFileReplacer file("trenddata.txt");
        for (int k = 0; k < iCount; k++) {
            char szLine[128];
            int n = std::snprintf(szLine, sizeof(szLine), GBK("量: %.0f, 总价: %.0f\r\n"),
                                  static_cast<double>(pPoints[k].m_fVolume), static_cast<double>(pPoints[k].m_fPriceVolume));
            if (!file.Write(szLine, static_cast<size_t>(std::min<int>(n, sizeof(szLine) - 1))))
                break;
        }
        // A diagnostic copy that nothing reads back: a failure has no one to tell.
        (void)file.Commit();
        return;
    }
}

// Removes every bar whose time is not after the last bar kept before it, from iStart on
// (the bars before it are in order already); keeps the history bookkeeping of a period
// agent in step. Returns the new count.
int RemoveUnorderedBars(BarRecord* pBars, int iCount, int iStart, DWORD* puHistory, DWORD* puLastComplete,
                        float* pfLastVolume, float* pfLastAmount)
{
    int iHistory = static_cast<int>(*puHistory);
    int iOut = std::max(iStart, 1);
    int iRunStart = -1;
    int iRemovedHistory = 0;
    for (int i = iOut; i <= iCount; i++) {
        bool bKeep = i < iCount && pBars[i].m_tTime > pBars[iOut - 1].m_tTime;
        if (i < iCount && !bKeep) {
            if (iRunStart < 0)
                iRunStart = i;
            if (i < iHistory)
                iRemovedHistory++;
            continue;
        }
        // A run that took the last history bar leaves the bar before it as the last one.
        if (iRunStart >= 0 && iRunStart < iHistory && i >= iHistory) {
            *puLastComplete = 1;
            *pfLastVolume = pBars[iOut - 1].m_fVolume;
            *pfLastAmount = pBars[iOut - 1].m_fAmount;
        }
        iRunStart = -1;
        if (i < iCount)
            pBars[iOut++] = pBars[i];
    }
    *puHistory = static_cast<DWORD>(iHistory - iRemovedHistory);
    return std::min(iOut, iCount);
}

} // namespace

int TrendToMinuteBars(const TMarketData* pMarket, int iClass, const TrendRecord* pPoints, int iCount, BarRecord* pBars)
{
    const MarketClassInfo* pClass = pMarket->GetClassInfo(iClass);
    if (!pClass || iCount <= 0)
        return 0;
    const int s = pMarket->TrendPointsSoFar(iClass);
    if (s <= 0)
        return 0;
    int c = std::min(iCount, s + 1);

    auto fromPoint = [](const TrendRecord& point, BarRecord* pBar) {
        pBar->m_uOpen = point.m_uOpen;
        pBar->m_uClose = point.m_uPrice;
        pBar->m_uHigh = point.m_uHigh;
        pBar->m_uLow = point.m_uLow;
        pBar->m_fVolume = point.m_fVolume;
        pBar->m_fAmount = point.m_fAmount;
        pBar->m_uSettle = 0;
    };
    fromPoint(pPoints[0], &pBars[0]);
    if (c > 1) {
        const TrendRecord& point = pPoints[1];
        pBars[0].m_uClose = point.m_uPrice;
        if (point.m_uHigh > pBars[0].m_uHigh)
            pBars[0].m_uHigh = point.m_uHigh;
        if (point.m_uLow < pBars[0].m_uLow)
            pBars[0].m_uLow = point.m_uLow;
        pBars[0].m_fVolume = point.m_fVolume;
        pBars[0].m_fAmount = point.m_fAmount;
    }
    for (int i = 2; i < c; i++)
        fromPoint(pPoints[i], &pBars[i - 1]);
    for (int k = std::max(1, c - 1); k < s; k++) {
        BarRecord& bar = pBars[k];
        const BarRecord& prev = pBars[k - 1];
        bar.m_uOpen = bar.m_uClose = bar.m_uHigh = bar.m_uLow = prev.m_uClose;
        bar.m_fVolume = prev.m_fVolume;
        bar.m_fAmount = prev.m_fAmount;
        bar.m_uSettle = 0;
    }

    PackedDateTime tDate = TradingDate(pMarket, iClass);
    for (int k = 0; k < s; k++) {
        unsigned uMinute = pMarket->MinuteOfDay(k, iClass);
        pBars[k].m_tTime = AddMinute(tDate | PackDateTime(0, 0, 0, uMinute / 60, uMinute % 60));
    }
    bool bMoney = IsAmountKind(pMarket->m_sInfo.m_byKind);
    for (int k = s - 1; k >= 1; k--) {
        pBars[k].m_fVolume -= pBars[k - 1].m_fVolume;
        if (bMoney)
            pBars[k].m_fAmount -= pBars[k - 1].m_fAmount;
    }
    return s;
}

void CDataAgent::LoadTicks(bool bAllTicks, DWORD uCookie)
{
    // The ticks appended live since the last load go back in when the file lacks them.
    TickRecord* pKept = nullptr;
    DWORD uKept = std::min(m_uParam, m_pItems ? m_uCount : 0);
    if (uKept > 0) {
        pKept = static_cast<TickRecord*>(EMemAlloc(sizeof(TickRecord) * uKept));
        if (pKept)
            std::memcpy(pKept, static_cast<TickRecord*>(m_pItems) + (m_uCount - uKept), sizeof(TickRecord) * uKept);
        else
            uKept = 0;
    }
    m_uCount = 0;
    m_uParam = 0;
    m_fAskVolume = m_fBidVolume = m_fPriceVolume = m_fVolumeSum = 0;
    m_fDayVolume = 0;

    StockContext context {};
    bool bContext = GetContext(m_stock, &context);
    int iFile = !bContext ? 0 : bAllTicks ? CountTicks(m_stock) : context.pMarket->PartTickFileCount(m_stock.m_wRow);
    DWORD uCapacity = std::max<DWORD>(static_cast<DWORD>(iFile) + uKept + TICK_ROOM, bAllTicks ? TICK_CAPACITY : PART_TICK_CAPACITY);
    // A new buffer is filled by the file's read: only the room past the ticks read is zeroed.
    const bool bNew = Capacity() < uCapacity;
    if (bNew) {
        if (m_pItems)
            EMemFree(m_pItems);
        m_pItems = EMemAllocUnfilled(sizeof(TickRecord) * uCapacity);
    }
    if (bNew && m_pItems && !bContext)
        std::memset(m_pItems, 0, sizeof(TickRecord) * uCapacity);
    if (!m_pItems || !bContext) {
        if (pKept)
            EMemFree(pKept);
        return;
    }
    TickRecord* pTicks = static_cast<TickRecord*>(m_pItems);
    int iRead = 0;
    if (bAllTicks)
        ReadTicks(&pTicks, m_stock, &iRead, uCookie);
    else
        ReadPartTicks(&pTicks, m_stock, &iRead, uCookie);
    m_pItems = pTicks;
    if (!m_pItems) {
        if (pKept)
            EMemFree(pKept);
        return;
    }
    uCapacity = Capacity();
    DWORD n = std::min(static_cast<DWORD>(std::max(iRead, 0)), uCapacity);
    // Fewer recent ticks than asked for are the whole day: the first is the day's first trade.
    m_bFirstIsTrade = bAllTicks || n < static_cast<DWORD>(PART_TICKS_ASKED);
    if (bNew)
        std::memset(pTicks + n, 0, sizeof(TickRecord) * (uCapacity - n));

    RealDataRecord& real = *context.pReal;
    const bool bMoney = IsAmountKind(context.iKind);
    for (DWORD i = 0; i < n; i++) {
        TickRecord& tick = pTicks[i];
        DWORD uPrice = CleanPrice(tick.m_uPrice);
        if (uPrice != 0) {
            if (real.m_uHigh != 0 && uPrice > real.m_uHigh)
                real.m_uHigh = uPrice;
            if (real.m_uLow != 0 && uPrice < real.m_uLow)
                real.m_uLow = uPrice;
        } else if (i > 0) {
            uPrice = pTicks[i - 1].m_uPrice;
        } else {
            uPrice = CleanPrice(real.m_uPrevClose) ? real.m_uPrevClose : CleanPrice(context.pRow->m_uPriceDivisor);
        }
        tick.m_uPrice = uPrice;
        float fVolume = CleanQuantity(tick.m_fVolume);
        float fAmount = tick.m_fAmount;
        if (!IsCleanQuantity(fAmount))
            fAmount = i > 0 ? pTicks[i - 1].m_fAmount : 0;
        if (i > 0) {
            fVolume = std::max(fVolume, static_cast<float>(pTicks[i - 1].m_fVolume));
            if (bMoney)
                fAmount = std::max(fAmount, static_cast<float>(pTicks[i - 1].m_fAmount));
        }
        tick.m_fVolume = fVolume;
        tick.m_fAmount = fAmount;
    }

    float fLast = n > 0 ? static_cast<float>(pTicks[n - 1].m_fVolume) : 0;
    float fV = CleanQuantity(real.m_fVolume);
    if (CleanPrice(real.m_uLast) != 0 && fLast < fV && uKept > 0) {
        float fSum = fLast;
        int j = static_cast<int>(uKept) - 1;
        while (j >= 0 && fSum + pKept[j].m_fVolume <= fV) {
            fSum += pKept[j].m_fVolume;
            j--;
        }
        for (DWORD k = static_cast<DWORD>(j + 1); k < uKept && n < uCapacity; k++) {
            TickRecord tick = pKept[k];
            tick.m_fVolume = (n > 0 ? static_cast<float>(pTicks[n - 1].m_fVolume) : 0) + pKept[k].m_fVolume;
            pTicks[n++] = tick;
            m_uParam++;
        }
    }
    if (pKept)
        EMemFree(pKept);
    m_fDayVolume = n > 0 ? static_cast<float>(pTicks[n - 1].m_fVolume) : 0;

    // The day's cumulative volumes become each trade's own.
    float fNeutral = 0;
    for (DWORD i = n > 0 ? n - 1 : 0; i >= 1; i--) {
        float fVolume = pTicks[i].m_fVolume - pTicks[i - 1].m_fVolume;
        if (fVolume < 0)
            fVolume = 0;
        pTicks[i].m_fVolume = fVolume;
        if (bAllTicks)
            AddToSide(pTicks[i].m_bySide, fVolume, &m_fAskVolume, &m_fBidVolume, &fNeutral);
    }
    if (bAllTicks) {
        if (!bMoney && fV > 0) {
            for (DWORD i = 0; i < n; i++) {
                m_fPriceVolume += static_cast<float>(pTicks[i].m_uPrice) * pTicks[i].m_fVolume;
                m_fVolumeSum += pTicks[i].m_fVolume;
            }
        }
        if (n > 0)
            AddToSide(pTicks[0].m_bySide, pTicks[0].m_fVolume, &m_fAskVolume, &m_fBidVolume, &fNeutral);
        m_fAskVolume += fNeutral / 2;
        m_fBidVolume += fNeutral / 2;
    }
    m_uCount = n;
}

void CDataAgent::AppendTick(const RealDataRecord& real, DWORD uFlags, bool bAllTicks)
{
    StockContext context {};
    DWORD uCapacity = Capacity();
    if (!(uFlags & QUOTE_TRADE) || m_uCount >= uCapacity || !GetContext(m_stock, &context))
        return;
    float fV = real.m_fVolume;
    DWORD uPrice = CleanPrice(real.m_uLast);
    if (!IsCleanQuantity(fV) || uPrice == 0)
        return;
    if (m_uCount > 0 && m_fDayVolume >= fV && !PriceMovesTrade(context))
        return;

    TickRecord* pTicks = static_cast<TickRecord*>(m_pItems);
    const TickRecord* pPrev = m_uCount > 0 ? &pTicks[m_uCount - 1] : nullptr;
    TickRecord tick;
    std::memset(&tick, 0, sizeof(tick));
    tick.m_tTime = context.pMarket->m_sToday;
    tick.m_uPrice = uPrice;
    tick.m_fVolume = CleanQuantity(real.m_fLastVolume);
    tick.m_fAmount = IsCleanQuantity(real.m_fAmount) ? real.m_fAmount : pPrev ? static_cast<float>(pPrev->m_fAmount) : 0;
    tick.m_bySide = SideOf(uFlags);
    if (context.iKind == 2 && pPrev) {
        // A change of open interest larger than the trade means trades were missed.
        float fChange = std::fabs(tick.m_fAmount - pPrev->m_fAmount);
        if (fChange > tick.m_fVolume) {
            tick.m_fVolume = fChange;
            if (g_pHistoryClient && m_uCookie) {
                if (bAllTicks)
                    g_pHistoryClient->RequestTicks(m_stock.m_byMarket, m_stock.m_wRow, m_uCookie);
                else
                    g_pHistoryClient->RequestMinuteTicks(m_stock.m_byMarket, m_stock.m_wRow, PART_TICKS_ASKED,
                                                         m_uCookie);
            }
        }
    }
    if (bAllTicks && pPrev && tick.m_fVolume > 0) {
        if (!IsAmountKind(context.iKind)) {
            m_fPriceVolume += static_cast<float>(uPrice) * tick.m_fVolume;
            m_fVolumeSum += tick.m_fVolume;
        }
        if (tick.m_bySide == 0)
            m_fAskVolume += tick.m_fVolume;
        else if (tick.m_bySide == 1)
            m_fBidVolume += tick.m_fVolume;
        else {
            m_fAskVolume += tick.m_fVolume / 2;
            m_fBidVolume += tick.m_fVolume / 2;
        }
    }
    if (m_uCount == 0)
        m_bFirstIsTrade = true;
    pTicks[m_uCount++] = tick;
    m_uParam++;
    m_fDayVolume = fV;
    if (m_uCount >= uCapacity - RELOAD_MARGIN)
        LoadTicks(bAllTicks, m_uCookie);
}

void CDataAgent::LoadTrendPoints(DWORD uCookie)
{
    m_uCount = 0;
    m_fAskVolume = m_fBidVolume = m_fPriceVolume = m_fVolumeSum = 0;
    if (Capacity() < DA_TREND_POINTS) {
        if (m_pItems)
            EMemFree(m_pItems);
        m_pItems = EMemAlloc(sizeof(TrendRecord) * DA_TREND_POINTS);
        if (!m_pItems)
            return;
    }
    StockContext context {};
    if (!GetContext(m_stock, &context))
        return;
    TrendRecord* pPoints = static_cast<TrendRecord*>(m_pItems);
    int iRead = 0;
    TrendFileHeader header;
    ReadTodayTrend(&pPoints, m_stock, &iRead, &header, uCookie);
    m_pItems = pPoints;
    if (!m_pItems)
        return;
    m_fAskVolume = CleanQuantity(header.m_fAskVolume);
    m_fBidVolume = CleanQuantity(header.m_fBidVolume);
    const DWORD uPrevClose = CleanPrice(header.m_uPrevClose);
    const float fPrevAmount = CleanQuantity(header.m_fPrevAmount);
    int n = std::min({ iRead, CurrentPointIndex(context.pMarket, context.iClass, context.pClass) + 1,
                       static_cast<int>(Capacity()) });
    n = std::max(n, 0);

    RealDataRecord& real = *context.pReal;
    const bool bMoney = IsAmountKind(context.iKind);
    // The price of point 0 when its own is missing.
    const DWORD uOpening = CleanPrice(real.m_uOpen) && (n == 1 || (n > 1 && pPoints[1].m_fVolume > 0)) ? real.m_uOpen : uPrevClose;
    for (int i = 0; i < n; i++) {
        TrendRecord& point = pPoints[i];
        const TrendRecord* pPrev = i > 0 ? &pPoints[i - 1] : nullptr;
        DWORD uPrice = CleanPrice(point.m_uPrice);
        DWORD uOpen = CleanPrice(point.m_uOpen);
        DWORD uHigh = CleanPrice(point.m_uHigh);
        DWORD uLow = CleanPrice(point.m_uLow);
        float fVolume = CleanQuantity(point.m_fVolume);
        float fAmount = point.m_fAmount;
        if (!IsCleanQuantity(fAmount))
            fAmount = pPrev ? static_cast<float>(pPrev->m_fAmount) : fPrevAmount;
        float fSum = point.m_fPriceVolume;
        if (!IsCleanQuantity(fSum))
            fSum = pPrev ? static_cast<float>(pPrev->m_fPriceVolume) : 0;
        if (uHigh != 0 && real.m_uHigh != 0 && uHigh > real.m_uHigh)
            real.m_uHigh = uHigh;
        if (uLow != 0 && real.m_uLow != 0 && uLow < real.m_uLow)
            real.m_uLow = uLow;
        if (uPrice == 0) {
            uPrice = pPrev ? static_cast<DWORD>(pPrev->m_uPrice) : uOpening;
            uOpen = uHigh = uLow = uPrice;
            fVolume = pPrev ? static_cast<float>(pPrev->m_fVolume) : 0;
            fAmount = bMoney ? 0 : pPrev ? static_cast<float>(pPrev->m_fAmount) : fPrevAmount;
            fSum = pPrev ? static_cast<float>(pPrev->m_fPriceVolume) : 0;
        }
        if (uOpen == 0)
            uOpen = pPrev ? static_cast<DWORD>(pPrev->m_uPrice) : uOpening;
        if (uLow == 0)
            uLow = std::min(uOpen, uPrice);
        if (uHigh == 0)
            uHigh = std::max(uOpen, uPrice);
        if (pPrev) {
            fVolume = std::max(fVolume, static_cast<float>(pPrev->m_fVolume));
            if (bMoney)
                fAmount = std::max(fAmount, static_cast<float>(pPrev->m_fAmount));
            fSum = std::max(fSum, static_cast<float>(pPrev->m_fPriceVolume));
        }
        point.m_uPrice = uPrice;
        point.m_uOpen = uOpen;
        point.m_uHigh = uHigh;
        point.m_uLow = uLow;
        point.m_fVolume = fVolume;
        point.m_fAmount = fAmount;
        point.m_fPriceVolume = fSum;
    }
    if (!bMoney && n > 0 && CleanQuantity(real.m_fVolume) > 0) {
        m_fPriceVolume = pPoints[n - 1].m_fPriceVolume;
        m_fVolumeSum = pPoints[n - 1].m_fVolume;
    }
    m_uCount = static_cast<DWORD>(n);
}

void CDataAgent::UpdateTrend(const RealDataRecord& real, DWORD uFlags)
{
    StockContext context {};
    if (!(uFlags & QUOTE_TRADE) || !m_pItems || !GetContext(m_stock, &context))
        return;
    const float fV = real.m_fVolume;
    const DWORD p = CleanPrice(real.m_uLast);
    if (!IsCleanQuantity(fV) || p == 0)
        return;
    TrendRecord* pPoints = static_cast<TrendRecord*>(m_pItems);
    int n = static_cast<int>(m_uCount);
    if (n > 0 && pPoints[n - 1].m_fVolume >= fV && !PriceMovesTrade(context))
        return;
    const int H = CurrentPointIndex(context.pMarket, context.iClass, context.pClass);
    const DWORD uCapacity = Capacity();
    if (H >= static_cast<int>(uCapacity))
        return;
    if (n > H + 1) {
        // The agent holds points past the current minute (the clock went back): no point
        // changes, but the averages are checked and a full agent reloads as after any quote.
        FinishTrendUpdate(pPoints, uCapacity);
        return;
    }
    const bool bMoney = IsAmountKind(context.iKind);
    const float v = CleanQuantity(real.m_fLastVolume);
    const float fPrice = static_cast<float>(p);

    float d;
    TrendRecord& point = pPoints[H];
    if (n == H + 1) {
        float fAmount = IsCleanQuantity(real.m_fAmount) ? real.m_fAmount : static_cast<float>(point.m_fAmount);
        d = fAmount - point.m_fAmount;
        point.m_uPrice = p;
        point.m_fAmount = fAmount;
        if (H > 0 && point.m_fPriceVolume <= 0.000001f)
            point.m_fPriceVolume = pPoints[H - 1].m_fPriceVolume;
    } else {
        // Minutes without a trade repeat the point before them.
        for (int i = n; i < H; i++) {
            TrendRecord& fill = pPoints[i];
            if (i == 0) {
                DWORD uPrice = H == 1 && CleanPrice(real.m_uOpen) ? real.m_uOpen
                    : CleanPrice(real.m_uPrevClose)              ? real.m_uPrevClose
                                                                 : CleanPrice(context.pRow->m_uPriceDivisor);
                const SnapshotRow& snapshot = context.pMarket->m_pSnapshots[m_stock.m_wRow];
                fill.m_uPrice = uPrice;
                fill.m_fVolume = 0;
                fill.m_fPriceVolume = 0;
                fill.m_fAmount = bMoney || !snapshot.m_bFilled ? 0 : CleanQuantity(snapshot.m_fVolumeBase);
            } else {
                const TrendRecord& prev = pPoints[i - 1];
                fill.m_uPrice = prev.m_uPrice;
                fill.m_fVolume = prev.m_fVolume;
                fill.m_fPriceVolume = prev.m_fPriceVolume;
                // The amount is cumulative: a quiet minute keeps it, money or open interest.
                fill.m_fAmount = prev.m_fAmount;
            }
            fill.m_uOpen = fill.m_uHigh = fill.m_uLow = fill.m_uPrice;
        }
        float fPrevAmount = H > 0 ? static_cast<float>(pPoints[H - 1].m_fAmount) : 0;
        float fAmount = IsCleanQuantity(real.m_fAmount) ? real.m_fAmount : fPrevAmount;
        d = H > 0 ? fAmount - fPrevAmount : 0;
        point.m_uPrice = p;
        point.m_fAmount = fAmount;
        point.m_fVolume = H > 0 ? static_cast<float>(pPoints[H - 1].m_fVolume) : 0;
        point.m_fPriceVolume = H > 0 ? static_cast<float>(pPoints[H - 1].m_fPriceVolume) : 0;
        point.m_uOpen = point.m_uHigh = point.m_uLow = p;
        m_uCount = static_cast<DWORD>(H + 1);
    }

    // The volume step: a volume below the minute before moves that minute back.
    if (H == 0 || fV >= pPoints[H - 1].m_fVolume) {
        point.m_fPriceVolume += (fV - point.m_fVolume) * fPrice;
        point.m_fVolume = fV;
    } else if (H > 1 && pPoints[H - 2].m_fVolume <= fV) {
        TrendRecord& before = pPoints[H - 1];
        before.m_fVolume = pPoints[H - 2].m_fVolume;
        before.m_fPriceVolume = pPoints[H - 2].m_fPriceVolume;
        point.m_fVolume = before.m_fVolume;
        point.m_fPriceVolume = (fV - point.m_fVolume) * fPrice + before.m_fPriceVolume;
        point.m_fVolume = fV;
    } else if (H == 1) {
        point.m_fVolume = pPoints[0].m_fVolume;
        point.m_fPriceVolume = pPoints[0].m_fPriceVolume;
    }
    // An absurd volume from the feed must not make the sum infinite.
    if (!IsCleanQuantity(point.m_fPriceVolume))
        point.m_fPriceVolume = H > 0 ? static_cast<float>(pPoints[H - 1].m_fPriceVolume) : 0;
    if (n == H + 1) {
        if (p > point.m_uHigh)
            point.m_uHigh = p;
        if (p < point.m_uLow)
            point.m_uLow = p;
    }

    if (context.iKind == 2 && H > 0 && std::fabs(d) > v && g_pHistoryClient && m_uCookie)
        g_pHistoryClient->RequestTodayTrend(m_stock.m_byMarket, m_stock.m_wRow, m_uCookie);
    if (v > 0) {
        if (!bMoney) {
            m_fPriceVolume += fPrice * v;
            m_fVolumeSum += v;
        }
        if (uFlags & QUOTE_AT_ASK)
            m_fAskVolume += v;
        else if (uFlags & QUOTE_AT_BID)
            m_fBidVolume += v;
        else {
            m_fAskVolume += v / 2;
            m_fBidVolume += v / 2;
        }
    }

    FinishTrendUpdate(pPoints, uCapacity);
}

void CDataAgent::FinishTrendUpdate(const TrendRecord* pPoints, DWORD uCapacity)
{
    CheckTrendAverages(pPoints, static_cast<int>(m_uCount));
    if (m_uCount >= uCapacity - RELOAD_MARGIN)
        LoadTrendPoints(m_uCookie);
}

void CDataAgent::BuildBars(bool bReadFiles, int iOlder)
{
    int iCycle;
    int iN;
    if (!BarCycle(m_uType, m_uParam, &iCycle, &iN))
        return;
    if (!m_pItems)
        m_pItems = EMemAlloc(sizeof(BarRecord) * static_cast<size_t>(TUtilData::TechRecords));
    if (!m_pMinuteBars)
        m_pMinuteBars = static_cast<BarRecord*>(EMemAlloc(sizeof(BarRecord) * DA_MINUTE_BARS));
    StockContext context {};
    if (!m_pItems || !m_pMinuteBars || !GetContext(m_stock, &context)) {
        if (m_pItems)
            EMemFree(m_pItems);
        if (m_pMinuteBars)
            EMemFree(m_pMinuteBars);
        m_pItems = nullptr;
        m_pMinuteBars = nullptr;
        m_uCount = m_uHistoryCount = 0;
        return;
    }
    const bool bMinute = IsMinuteCycle(iCycle);
    const bool bStarted = context.pMarket->IsTradingToday(context.iClass);
    const float fUnit = context.pRow->m_uVolumeUnit ? static_cast<float>(context.pRow->m_uVolumeUnit) : 1.0f;
    const bool bUnitAmount = context.iKind == 2 || context.iKind == 7;

    if (bReadFiles) {
        bool bBelowHour = iCycle == CYC_1MIN || iCycle == CYC_3MIN || iCycle == CYC_5MIN || iCycle == CYC_15MIN
            || iCycle == CYC_30MIN || (iCycle == CYC_NMIN && iN < 60);
        if (bBelowHour && bStarted && TodayMinutesOnly()) {
            m_uHistoryCount = 0;
            m_uLastComplete = 1;
            m_fLastHistoryVolume = m_fLastHistoryAmount = 0;
        } else {
            BarRecord* pBars = static_cast<BarRecord*>(m_pItems);
            int iCount = 0;
            int iComplete = 1;
            ReadHistory(&pBars, m_stock.m_byMarket, context.pRow->m_szCode, &iCount, iCycle, iN, TUtilData::TechRecords,
                        iOlder, m_uCookie, &iComplete);
            m_pItems = pBars;
            if (!m_pItems) {
                EMemFree(m_pMinuteBars);
                m_pMinuteBars = nullptr;
                m_uCount = m_uHistoryCount = 0;
                return;
            }
            m_uLastComplete = static_cast<DWORD>(iComplete);
            m_uHistoryCount = std::min(static_cast<DWORD>(std::max(iCount, 0)), Capacity());
            m_fLastHistoryVolume = m_fLastHistoryAmount = 0;
            for (DWORD i = 0; i < m_uHistoryCount; i++) {
                BarRecord& bar = pBars[i];
                bar.m_uOpen = CleanPrice(bar.m_uOpen);
                bar.m_uHigh = CleanPrice(bar.m_uHigh);
                bar.m_uLow = CleanPrice(bar.m_uLow);
                bar.m_uClose = CleanPrice(bar.m_uClose);
                bar.m_uSettle = CleanPrice(bar.m_uSettle);
                bar.m_fVolume = CleanQuantity(bar.m_fVolume);
                bar.m_fAmount = CleanQuantity(bar.m_fAmount);
                if (fUnit != 1.0f) {
                    bar.m_fVolume = bar.m_fVolume / fUnit;
                    if (bUnitAmount)
                        bar.m_fAmount = bar.m_fAmount / fUnit;
                }
            }
            if (m_uHistoryCount > 0) {
                m_fLastHistoryVolume = pBars[m_uHistoryCount - 1].m_fVolume;
                m_fLastHistoryAmount = pBars[m_uHistoryCount - 1].m_fAmount;
            }
        }
    }

    BarRecord* pBars = static_cast<BarRecord*>(m_pItems);
    const int iCapacity = static_cast<int>(Capacity());
    int iHistory = static_cast<int>(std::min(m_uHistoryCount, static_cast<DWORD>(iCapacity)));
    int iToday = 0;
    const PackedDateTime u = TradingDate(context.pMarket, context.iClass);
    const CDataAgent* pTrend = m_uTrendAgent != DA_NO_AGENT ? FromIndex(static_cast<int>(m_uTrendAgent)) : nullptr;
    const bool bNoLaterHistory = iHistory == 0 || pBars[iHistory - 1].m_tTime <= u;
    if (pTrend && pTrend->m_uCount > 0 && pTrend->m_pItems && bStarted && bNoLaterHistory) {
        const RealDataRecord& real = *context.pReal;
        if (bMinute) {
            int iMinutes = context.pClass->m_wTradingMinutes;
            if (iMinutes < TUtilData::TechRecords && iMinutes <= DA_MINUTE_BARS - 1 && iMinutes <= iCapacity) {
                if (iHistory + iMinutes > iCapacity) {
                    int iDrop = iHistory + iMinutes - iCapacity;
                    std::memmove(pBars, pBars + iDrop, sizeof(BarRecord) * static_cast<size_t>(iHistory - iDrop));
                    iHistory -= iDrop;
                }
                int s = TrendToMinuteBars(context.pMarket, context.iClass, static_cast<const TrendRecord*>(pTrend->m_pItems),
                                          static_cast<int>(pTrend->m_uCount), m_pMinuteBars);
                // The trend holds base units like the bar files: today's bars take the
                // history's unit.
                if (fUnit != 1.0f) {
                    for (int i = 0; i < s; i++) {
                        m_pMinuteBars[i].m_fVolume = m_pMinuteBars[i].m_fVolume / fUnit;
                        if (bUnitAmount)
                            m_pMinuteBars[i].m_fAmount = m_pMinuteBars[i].m_fAmount / fUnit;
                    }
                }
                AggregateMinuteBars(iCycle, iN, m_pMinuteBars, s, pBars + iHistory, &iToday, context.iKind);
            }
        } else if (CleanPrice(real.m_uLast) != 0 && IsCleanQuantity(real.m_fVolume)) {
            const DWORD uLast = real.m_uLast;
            const DWORD uOpen = CleanPrice(real.m_uOpen) ? real.m_uOpen : uLast;
            const DWORD uHigh = CleanPrice(real.m_uHigh) ? real.m_uHigh : uLast;
            const DWORD uLow = CleanPrice(real.m_uLow) ? real.m_uLow : uLast;
            const float fVolume = real.m_fVolume;
            const float fAmount = CleanQuantity(real.m_fAmount);
            bool bUpdate = false;
            if (iHistory > 0) {
                PackedDateTime tLast = pBars[iHistory - 1].m_tTime;
                bUpdate = (iCycle == CYC_WEEK && IsSameWeek(u, tLast)) || (iCycle == CYC_MONTH && IsSameMonth(u, tLast))
                    || (iCycle == CYC_QUARTER && IsSameQuarter(u, tLast)) || (iCycle == CYC_NDAY && m_uLastComplete == 0);
            }
            if (bUpdate) {
                BarRecord& bar = pBars[iHistory - 1];
                bar.m_tTime = u;
                if (uHigh > bar.m_uHigh)
                    bar.m_uHigh = uHigh;
                if (uLow < bar.m_uLow)
                    bar.m_uLow = uLow;
                bar.m_uClose = uLast;
                bar.m_fVolume = fVolume / fUnit + m_fLastHistoryVolume;
                bar.m_fAmount = bUnitAmount ? fAmount / fUnit : fAmount + m_fLastHistoryAmount;
            } else {
                if (iHistory >= iCapacity) {
                    std::memmove(pBars, pBars + 1, sizeof(BarRecord) * static_cast<size_t>(iHistory - 1));
                    iHistory--;
                }
                BarRecord& bar = pBars[iHistory];
                bar.m_tTime = u;
                bar.m_uOpen = uOpen;
                bar.m_uHigh = uHigh;
                bar.m_uLow = uLow;
                bar.m_uClose = uLast;
                bar.m_fVolume = fVolume / fUnit;
                bar.m_fAmount = bUnitAmount ? fAmount / fUnit : fAmount;
                bar.m_uSettle = 0;
                iToday = 1;
            }
        }
    }
    m_uHistoryCount = static_cast<DWORD>(iHistory);
    int iCount = iHistory + iToday;
    // Sums of huge but finite volumes may overflow; today's bars and the bar updated in place.
    for (int i = std::max(iHistory - 1, 0); i < iCount; i++) {
        pBars[i].m_fVolume = CleanQuantity(pBars[i].m_fVolume);
        pBars[i].m_fAmount = CleanQuantity(pBars[i].m_fAmount);
    }

    // Times in order: the end of a day's last minute is 0:00 of the next day, day-based bars
    // carry their date only. The bars before the last history bar are in order already.
    int iStart = bReadFiles ? 0 : std::max(iHistory - 1, 0);
    for (int i = iStart; i < iCount; i++) {
        PackedDateTime t = pBars[i].m_tTime;
        if (!bMinute) {
            t = DateTimeDate(t);
        } else if (DateTimeHour(t) == 24) {
            t = DateTimeDate(t) | DateTimeMinute(t);
            IncDay(&t);
        }
        pBars[i].m_tTime = t;
    }
    m_uCount = static_cast<DWORD>(RemoveUnorderedBars(pBars, iCount, iStart, &m_uHistoryCount, &m_uLastComplete,
                                                      &m_fLastHistoryVolume, &m_fLastHistoryAmount));
}
