// What the answer handlers share: the instrument an answer names, the path of its cache file,
// and the notice to the notice window.
#pragma once

#include "dio/MarketData.h"
#include "dio/StockRef.h"

#include <cstddef>

struct ANSWERSTOCK {
    TMarketData* pMarket;
    int iRow;
    STKPTR stock;
};

// The market of an answer's market byte; null unless it is below the market count and loaded.
TMarketData* AnswerMarket(BYTE byMarket);
// The instrument an answer names by its market byte and 8-byte code. False when the market is
// not loaded, or the code is not terminated within its field or not in the market's name
// table: such an answer has nothing to store and nobody to tell.
bool TakeStock(const BYTE* pBody, size_t nMarketAt, size_t nCodeAt, ANSWERSTOCK* pStock);
// The path of the instrument's file in a folder of its market, the folder created.
bool StockPath(const ANSWERSTOCK& s, const char* szFolder, const char* szSuffix, char* szPath);
// UM_INFO_ARRIVED, posted: wParam type << 16 | detail.
void PostInfo(BYTE byType, WORD wDetail, LPARAM lParam);
inline LPARAM StockParam(const ANSWERSTOCK& s)
{
    return LPARAM(PackStkPtr(s.stock));
}
