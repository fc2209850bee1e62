// What the formula engine reads of the market data core: the instrument lookups and period
// series that cross-instrument references go through. The records are the market store's
// (STKPTR, NameTableRow, BarRecord); the lookups and series are reached through
// CMqIndexDataLink, which the data agents implement (tests give in-memory series).
#pragma once

#include "dio/DataAgent.h"
#include "dio/StockRef.h"
#include "include/DataStruct.h"
#include "platform/core/PlatTypes.h"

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
