// The formula engine's data link over the market set and the data agents: references find
// instruments in the name tables and read the bars of a shared period agent opened for the
// chart's window. The application makes one and sets g_pMqIndexDataLink to it.
#pragma once

#include "mqindex/MqIndexData.h"

class CMqIndexAgentLink : public CMqIndexDataLink {
public:
    const NameTableRow* FindRowByCodeFrom(const char* pszCode, int* pnMarket) override;
    const NameTableRow* FindRowByCodeAt(const char* pszCode, int nMarket) override;
    const NameTableRow* FindNameRowByCode(const char* pszCode, int nMarket, bool bOthers) override;
    int OpenAgent(STKPTR stk, BYTE byType, int nParam, HWND hWnd) override;
    void CloseAgent(int nAgent, HWND hWnd) override;
    void GetItems(int nAgent, const BarRecord** ppBars, UINT* puCount) override;
};
