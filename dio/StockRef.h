// Instrument references and the lookups over the name tables of the market set.
#pragma once

#include "include/DataStruct.h"

class TMarketData;

// Four-byte reference to a row of a market's name table. The class byte is never taken from
// the source: every constructor recomputes it from the name table (255 for row 0xFFFF or a
// market that is not loaded), so stored references hold only market and row.
struct STKPTR {
    BYTE m_byMarket;
    BYTE m_byClass;
    WORD m_wRow; // 0xFFFF: none

    STKPTR() {} // leaves the bytes as they are
    // From four stored bytes: market at byte 0, row at bytes 2-3.
    explicit STKPTR(const BYTE* pStored);
    // The class argument is ignored.
    STKPTR(BYTE byMarket, BYTE byClass, WORD wRow);
    STKPTR(const STKPTR& other);
    STKPTR& operator=(const STKPTR& other) = default;
    ~STKPTR() {}

    // Equal when market and row are; the class byte is not compared.
    bool operator==(const STKPTR& other) const
    {
        return m_byMarket == other.m_byMarket && m_wRow == other.m_wRow;
    }
};
static_assert(sizeof(STKPTR) == 4);

constexpr WORD STK_NO_ROW = 0xFFFF;
constexpr BYTE STK_NO_CLASS = 255;

// The reference as a message parameter carries it: byte 0 market, 1 class, 2-3 row.
DWORD PackStkPtr(const STKPTR& stock);

// The name row, or null unless the market is loaded and the row below its instrument count.
const NameTableRow* GetNameRow(STKPTR stock);
// As GetNameRow; null also when the market has no trade-code table.
const TradeCodeRow* GetTradeCodeRow(STKPTR stock);

// Code lookups compare whole texts without regard to ASCII case; the first row wins.
const NameTableRow* FindRowByCode(const char* szCode, const TMarketData* pMarket);
const NameTableRow* FindRowByCodeAt(const char* szCode, int iMarket);
// Searches the markets from *pMarket upward and writes the matching market back.
const NameTableRow* FindRowByCodeFrom(const char* szCode, int* pMarket);
// Searches market *pMarket, then, with bOtherMarkets, every other market in index order
// (writing the matching market back).
bool FindStockByCode(const char* szCode, WORD* pMarket, STKPTR* pStock, bool bOtherMarkets);
const NameTableRow* FindNameRowByCode(const char* szCode, WORD* pMarket, bool bOtherMarkets);
// The market whose configuration code is szCode.
TMarketData* FindMarket(const char* szCode);
