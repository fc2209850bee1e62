// The market-configuration reader on arbitrary files: every record the market set would
// use builds a market whose trading-minute arithmetic stays within its day.
#include "StoreFuzz.h"

#include <algorithm>

#include "dio/StockRef.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CInTree inTree;
    fuzz::PutFile("cfg/mkinfo.cfg", data, size);
    fuzz::Check(ReadMarketConfig());
    fuzz::Check(g_nMarketCount == static_cast<int>(std::min<size_t>(size / sizeof(MarketInfo), MAX_MARKETS)));
    for (int i = 0; i < g_nMarketCount; i++) {
        MarketInfo info = g_aMarketInfo[i];
        if (!IsUsableMarketInfo(info))
            continue;
        WORD wCapacity = info.m_wCapacity;
        info.m_wCapacity = std::min<WORD>(wCapacity, 64); // the tables are not the point here
        TMarketData market(i, info);
        fuzz::Check(market.m_uError == 0 && market.m_wLongestDay <= 24 * 60);
        for (int c = 0; c < info.m_wClassCount; c++) {
            int iMinutes = market.TradingMinutes(c);
            fuzz::Check(iMinutes > 0 && iMinutes <= market.m_wLongestDay);
            for (int m = 0; m < 24 * 60; m += 7) {
                int iIndex = market.MinuteIndex(m, c);
                fuzz::Check(iIndex >= 0 && iIndex < iMinutes);
                int iMinute = market.MinuteOfDay(iIndex, c);
                fuzz::Check(iMinute >= 0 && iMinute < 24 * 60);
                fuzz::Check(market.MinuteIndex(iMinute, c) == iIndex);
            }
            fuzz::Check(DateTimeHour(market.m_asClassDate[c]) < 24);
        }
        // Its code names it.
        g_apMarkets[0] = &market;
        int iSaved = g_nMarketCount;
        g_nMarketCount = 1;
        fuzz::Check(FindMarket(info.m_szCode) == &market);
        g_nMarketCount = iSaved;
        g_apMarkets[0] = nullptr;
    }
    return 0;
}
