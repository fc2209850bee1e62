/*
 * Each call is passed on to a global lookup or to CDataAgent; the leading :: keeps the name-table
 * methods from calling themselves. An agent is opened and closed with the same DA_USER_WINDOW
 * kind.
 */
#include "mqindex/MqIndexAgentLink.h"

const NameTableRow* CMqIndexAgentLink::FindRowByCodeFrom(const char* pszCode, int* pnMarket)
{
    return ::FindRowByCodeFrom(pszCode, pnMarket);
}

const NameTableRow* CMqIndexAgentLink::FindRowByCodeAt(const char* pszCode, int nMarket)
{
    return ::FindRowByCodeAt(pszCode, nMarket);
}

const NameTableRow* CMqIndexAgentLink::FindNameRowByCode(const char* pszCode, int nMarket, bool bOthers)
{
    // Checked as an int, because the cast to WORD would turn -1 into 65535.
    if (nMarket < 0 || nMarket >= MAX_MARKETS)
        return nullptr;
    WORD wMarket = static_cast<WORD>(nMarket);
    return ::FindNameRowByCode(pszCode, &wMarket, bOthers);
}

int CMqIndexAgentLink::OpenAgent(STKPTR stk, BYTE byType, int nParam, HWND hWnd)
{
    return CDataAgent::Open(stk, byType, static_cast<UINT>(nParam), hWnd, DA_USER_WINDOW);
}

void CMqIndexAgentLink::CloseAgent(int nAgent, HWND hWnd)
{
    CDataAgent::Close(nAgent, hWnd, DA_USER_WINDOW);
}

void CMqIndexAgentLink::GetItems(int nAgent, const BarRecord** ppBars, UINT* puCount)
{
    CDataAgent::FromIndex(nAgent)->GetItems(ppBars, puCount);
}
