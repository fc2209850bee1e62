// The order a terminal starts the demo trading program with: one argument,
// "|id|source|code||direction|offset|0|price|lots|no-confirm|window|set|clear|", thirteen
// fields between bars, the source in GBK.
#pragma once

#include <string>

struct TRADER_ORDER {
    std::string sId;
    std::string sSource; // UTF-8
    std::string sCode;
    int iDirection = -1; // 0 buy, 1 sell
    int iOffset = -1; // 0 open, 1 close, 2 close today
    std::string sPrice; // as written
    long lLots = 0;
    bool bNoConfirm = false;
    std::string sWindow; // the terminal's window and its two message numbers
    std::string sSetMessage;
    std::string sClearMessage;
};

// Reads an order line; false with the reason (UTF-8) when it is not one.
bool ParseOrderLine(const std::string& sLine, TRADER_ORDER* pOrder, std::string* pWhy);

