/*
 * Resolves a view's attribute record in steps that build on one another: the market, then the name
 * row, then the live records and class found through them. A missing link shows up as null or a
 * neutral value at the next step, so a null record can be passed to any function here.
 */
#include "client/charts/ChartStock.h"

#include "dio/DataIO.h"
#include "dio/StockRef.h"

TMarketData* ChartMarket(const VIEW_ATTR_12* pAttr)
{
    if (!pAttr || pAttr->m_Stock.m_byMarket >= MAX_MARKETS)
        return nullptr;
    return g_apMarkets[pAttr->m_Stock.m_byMarket];
}

const NameTableRow* ChartNameRow(const VIEW_ATTR_12* pAttr)
{
    if (!ChartMarket(pAttr))
        return nullptr;
    return GetNameRow(pAttr->m_Stock.Get());
}

const RealDataRecord* ChartRealData(const VIEW_ATTR_12* pAttr)
{
    TMarketData* pMarket = ChartMarket(pAttr);
    // The row index is not compared with a table length here; finding the name row is what admits
    // it as an index.
    if (!pMarket || !pMarket->m_pRealData || !ChartNameRow(pAttr))
        return nullptr;
    return &pMarket->m_pRealData[pAttr->m_Stock.m_wRow];
}

const SnapshotRow* ChartSnapshot(const VIEW_ATTR_12* pAttr)
{
    TMarketData* pMarket = ChartMarket(pAttr);
    if (!pMarket || !pMarket->m_pSnapshots || !ChartNameRow(pAttr))
        return nullptr;
    return &pMarket->m_pSnapshots[pAttr->m_Stock.m_wRow];
}

int ChartClass(const VIEW_ATTR_12* pAttr)
{
    const NameTableRow* pRow = ChartNameRow(pAttr);
    return pRow ? pRow->m_byClass : -1;
}

const MarketClassInfo* ChartClassInfo(const VIEW_ATTR_12* pAttr)
{
    TMarketData* pMarket = ChartMarket(pAttr);
    int iClass = ChartClass(pAttr);
    return pMarket && iClass >= 0 ? pMarket->GetClassInfo(iClass) : nullptr;
}

int ChartMarketKind(const VIEW_ATTR_12* pAttr)
{
    TMarketData* pMarket = ChartMarket(pAttr);
    return pMarket ? pMarket->m_sInfo.m_byKind : 0;
}

bool IsIndexClass(const VIEW_ATTR_12* pAttr)
{
    const MarketClassInfo* pClass = ChartClassInfo(pAttr);
    return pClass && pClass->m_bNoOrderBook;
}

unsigned ChartPointSlots(const VIEW_ATTR_12* pAttr)
{
    TMarketData* pMarket = ChartMarket(pAttr);
    int iClass = ChartClass(pAttr);
    if (!pMarket || !pMarket->GetClassInfo(iClass))
        return 0;
    return pMarket->TradingMinutes(iClass) + 1u;
}

unsigned CalcPriceUnit(const VIEW_ATTR_12* pAttr)
{
    const NameTableRow* pRow = ChartNameRow(pAttr);
    if (!pRow)
        return 1;
    int iDigits = 0;
    // Counts decimal digits: 10000 has five, so two decimals leave an exponent of 2 and a unit of
    // 100. A zero divisor has no digits, and the unit stays 1.
    for (DWORD u = pRow->m_uPriceDivisor; u != 0; u /= 10)
        iDigits++;
    int iExponent = iDigits - pRow->m_byDecimals - 1;
    unsigned uUnit = 1;
    // Stops at 1000000000, the largest power of ten a 32-bit unsigned holds.
    for (int i = 0; i < iExponent && uUnit < 1000000000u; i++)
        uUnit *= 10;
    return uUnit;
}
