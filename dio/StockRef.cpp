#include "dio/StockRef.h"

#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "platform/core/GbkCodec.h"

#include <cstring>

namespace {

TMarketData* MarketAt(int iMarket)
{
    if (iMarket < 0 || iMarket >= g_nMarketCount || iMarket >= MAX_MARKETS)
        return nullptr;
    return g_apMarkets[iMarket];
}

BYTE ClassOf(BYTE byMarket, WORD wRow)
{
    if (wRow == STK_NO_ROW)
        return STK_NO_CLASS;
    const TMarketData* pMarket = MarketAt(byMarket);
    return pMarket ? static_cast<BYTE>(pMarket->GetClass(wRow)) : STK_NO_CLASS;
}

} // namespace

STKPTR::STKPTR(const BYTE* pStored)
    : m_byMarket(pStored[0])
    , m_wRow(static_cast<WORD>(pStored[2] | pStored[3] << 8))
{
    m_byClass = ClassOf(m_byMarket, m_wRow);
}

STKPTR::STKPTR(BYTE byMarket, BYTE, WORD wRow)
    : m_byMarket(byMarket)
    , m_byClass(ClassOf(byMarket, wRow))
    , m_wRow(wRow)
{
}

STKPTR::STKPTR(const STKPTR& other)
    : m_byMarket(other.m_byMarket)
    , m_byClass(ClassOf(other.m_byMarket, other.m_wRow))
    , m_wRow(other.m_wRow)
{
}

DWORD PackStkPtr(const STKPTR& stock)
{
    return static_cast<DWORD>(stock.m_byMarket) | static_cast<DWORD>(stock.m_byClass) << 8
        | static_cast<DWORD>(stock.m_wRow) << 16;
}

int TMarketData::GetClass(int iRow) const
{
    if (!m_pNameTable || iRow < 0 || static_cast<DWORD>(iRow) >= m_uStockCount)
        return m_sInfo.m_wClassCount - 1;
    return m_pNameTable[iRow].m_byClass;
}

int TMarketData::FindCode(const char* szCode) const
{
    if (!szCode || !m_pNameTable)
        return -1;
    for (DWORD i = 0; i < m_uStockCount; i++) {
        if (GbkStrICmp(m_pNameTable[i].m_szCode, szCode) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

STKPTR TMarketData::NextStock(STKPTR stock) const
{
    if (stock.m_byMarket != m_byMarket || m_uStockCount == 0)
        return stock;
    DWORD uNext = static_cast<DWORD>(stock.m_wRow) + 1;
    return STKPTR(m_byMarket, 0, static_cast<WORD>(uNext >= m_uStockCount ? 0 : uNext));
}

STKPTR TMarketData::PrevStock(STKPTR stock) const
{
    if (stock.m_byMarket != m_byMarket || m_uStockCount == 0)
        return stock;
    DWORD uRow = stock.m_wRow;
    return STKPTR(m_byMarket, 0, static_cast<WORD>(uRow == 0 || uRow > m_uStockCount ? m_uStockCount - 1 : uRow - 1));
}

const NameTableRow* GetNameRow(STKPTR stock)
{
    const TMarketData* pMarket = MarketAt(stock.m_byMarket);
    if (!pMarket || stock.m_wRow >= pMarket->m_uStockCount)
        return nullptr;
    return &pMarket->m_pNameTable[stock.m_wRow];
}

const TradeCodeRow* GetTradeCodeRow(STKPTR stock)
{
    const TMarketData* pMarket = MarketAt(stock.m_byMarket);
    if (!pMarket || !pMarket->m_pTradeCodes || stock.m_wRow >= pMarket->m_uStockCount)
        return nullptr;
    return &pMarket->m_pTradeCodes[stock.m_wRow];
}

const NameTableRow* FindRowByCode(const char* szCode, const TMarketData* pMarket)
{
    if (!szCode || !*szCode || !pMarket)
        return nullptr;
    int iRow = pMarket->FindCode(szCode);
    return iRow < 0 ? nullptr : &pMarket->m_pNameTable[iRow];
}

const NameTableRow* FindRowByCodeAt(const char* szCode, int iMarket)
{
    return FindRowByCode(szCode, MarketAt(iMarket));
}

const NameTableRow* FindRowByCodeFrom(const char* szCode, int* pMarket)
{
    for (int i = *pMarket < 0 ? 0 : *pMarket; i < g_nMarketCount && i < MAX_MARKETS; i++) {
        const NameTableRow* pRow = FindRowByCode(szCode, g_apMarkets[i]);
        if (pRow) {
            *pMarket = i;
            return pRow;
        }
    }
    return nullptr;
}

bool FindStockByCode(const char* szCode, WORD* pMarket, STKPTR* pStock, bool bOtherMarkets)
{
    if (!szCode || *pMarket >= g_nMarketCount)
        return false;
    const NameTableRow* pRow = FindRowByCodeAt(szCode, *pMarket);
    for (int i = 0; !pRow && bOtherMarkets && i < g_nMarketCount && i < MAX_MARKETS; i++) {
        if (i == *pMarket)
            continue;
        pRow = FindRowByCodeAt(szCode, i);
        if (pRow)
            *pMarket = static_cast<WORD>(i);
    }
    if (!pRow)
        return false;
    *pStock = STKPTR(pRow->m_byMarket, pRow->m_byClass, pRow->m_wRow);
    return true;
}

const NameTableRow* FindNameRowByCode(const char* szCode, WORD* pMarket, bool bOtherMarkets)
{
    STKPTR stock;
    if (!FindStockByCode(szCode, pMarket, &stock, bOtherMarkets))
        return nullptr;
    return GetNameRow(stock);
}

TMarketData* FindMarket(const char* szCode)
{
    if (!szCode || !*szCode)
        return nullptr;
    for (int i = 0; i < g_nMarketCount && i < MAX_MARKETS; i++) {
        TMarketData* pMarket = g_apMarkets[i];
        if (pMarket && GbkStrNICmp(pMarket->m_sInfo.m_szCode, szCode, sizeof(pMarket->m_sInfo.m_szCode)) == 0
            && std::strlen(szCode) < sizeof(pMarket->m_sInfo.m_szCode))
            return pMarket;
    }
    return nullptr;
}
