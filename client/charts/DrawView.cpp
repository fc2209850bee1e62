#include "client/charts/DrawView.h"

#include "dio/DataIO.h"
#include "dio/MarketData.h"

#include <cstring>

// Copies price, volume, amount (or open interest) and cumulative turnover of count records,
// zeroing the rest, then turns the cumulative volume (and, in markets whose amount is money,
// the amount) into per-minute differences. Returns the count; 0 when count < 1 (nothing
// written).
int TDrawView::ConvertTrendRecords(BYTE byMarket, const TrendRecord* pSource, int iCount, TrendRecord* pDest)
{
    if (iCount < 1 || !pSource || !pDest)
        return 0;
    std::memset(pDest, 0, sizeof(TrendRecord) * static_cast<size_t>(iCount));
    for (int i = 0; i < iCount; i++) {
        pDest[i].m_uPrice = pSource[i].m_uPrice;
        pDest[i].m_fVolume = pSource[i].m_fVolume;
        pDest[i].m_fAmount = pSource[i].m_fAmount;
        pDest[i].m_fPriceVolume = pSource[i].m_fPriceVolume;
    }
    const TMarketData* pMarket = byMarket < MAX_MARKETS ? g_apMarkets[byMarket] : nullptr;
    const bool bAmount = pMarket && IsAmountKind(pMarket->m_sInfo.m_byKind);
    for (int i = iCount - 1; i >= 1; i--) {
        pDest[i].m_fVolume -= pDest[i - 1].m_fVolume;
        if (bAmount)
            pDest[i].m_fAmount -= pDest[i - 1].m_fAmount;
    }
    return iCount;
}
