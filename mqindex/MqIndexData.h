// What the formula engine reads of the market data core: the instrument row and reference,
// and the instrument lookups and period series that cross-instrument references go through
// (the colour scheme and the user folder come with the settings store).
//
// The records stand here until the market store provides them; the lookups and series
// are reached through CMqIndexDataLink, which the data agents implement (tests give
// in-memory series).
#pragma once

#include "dio/UtilData.h"
#include "include/BarRecord.h"
#include "platform/PlatTypes.h"

// Instrument reference: market, class, row of the market's name table.
struct STKPTR {
    BYTE m_byMarket;
    BYTE m_byClass;
    WORD m_wRow; // 0xFFFF: none

    bool operator==(const STKPTR& other) const { return m_byMarket == other.m_byMarket && m_wRow == other.m_wRow; }
};

#pragma pack(push, 1)
// 32-byte row of a market's name table.
struct NameTableRow {
    BYTE m_byMarket;
    BYTE m_byClass;
    char m_szCode[7];
    char m_szName[9];
    DWORD m_uPriceDivisor; // a stored price divided by it is the price; never 0
    DWORD m_uVolumeUnit;
    BYTE m_byDecimals;
    BYTE m_byReserved1;
    WORD m_wRow;
    BYTE m_abReserved2[2];
};
#pragma pack(pop)
static_assert(sizeof(NameTableRow) == 32, "NameTableRow is a 32-byte row");

// Data-agent kinds and users that references open (period agents only).
enum : BYTE {
    DA_MINUTE = 6,
    DA_DAY = 7,
};
enum : int {
    DA_USER_WINDOW = 0,
};

// The instrument lookups and period series of the data core, as cross-instrument
// references use them. One link serves the process; without one, references stay
// unbound and read 0, and the editing-mode existence check fails.
class CMqIndexDataLink {
public:
    virtual ~CMqIndexDataLink() = default;
    // Markets from *pnMarket upward; sets *pnMarket to the market of the row found.
    virtual const NameTableRow* FindRowByCodeFrom(const char* pszCode, int* pnMarket) = 0;
    // The code in one market only.
    virtual const NameTableRow* FindRowByCodeAt(const char* pszCode, int nMarket) = 0;
    // The editor's existence check: market nMarket first, then, with bOthers, every other one.
    virtual const NameTableRow* FindNameRowByCode(const char* pszCode, int nMarket, bool bOthers) = 0;
    // A period agent of the instrument opened for a window; -1 when it cannot be opened.
    virtual int OpenAgent(STKPTR stk, BYTE byType, int nParam, HWND hWnd) = 0;
    virtual void CloseAgent(int nAgent, HWND hWnd) = 0;
    // The agent's bars in time order; count 0 while it has no data.
    virtual void GetItems(int nAgent, const BarRecord** ppBars, UINT* puCount) = 0;
};

extern CMqIndexDataLink* g_pMqIndexDataLink;
