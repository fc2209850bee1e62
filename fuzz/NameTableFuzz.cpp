// The name-table reader on arbitrary files: the first byte splits the input into the name
// table and the trade codes of market 3; every loaded row is then looked up every way.
#include "StoreFuzz.h"

#include <algorithm>

#include "dio/StockRef.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::CInTree inTree;
    if (size == 0)
        return 0;
    // The first byte is a fraction of the remaining bytes: with 256 bytes of input, 0 gives the
    // name table nothing, 51 gives it 51 bytes and 255 all 255. The trade codes get what is left.
    size_t nNames = (size - 1) * data[0] / 255;
    fuzz::PutFile("data/SH/nametbl.SH", data + 1, nNames);
    fuzz::PutFile("data/SH/nametble.SH", data + 1 + nNames, size - 1 - nNames);
    // One market serves every input, so each load must replace the row count the last one left.
    static TMarketData* s_pMarket = new TMarketData(3, fuzz::StockInfo(40));
    g_apMarkets[3] = s_pMarket;
    g_nMarketCount = 4;
    s_pMarket->LoadNameTable();

    // A row takes 32 bytes in the file and a cut last row is dropped: 100 bytes give 3 rows, 1300
    // give 40 at most.
    fuzz::Check(s_pMarket->m_uStockCount <= 40 && s_pMarket->m_uStockCount == std::min<size_t>(nNames / 32, 40));
    for (DWORD i = 0; i < s_pMarket->m_uStockCount; i++) {
        const NameTableRow& row = s_pMarket->m_pNameTable[i];
        fuzz::Check(row.m_wRow == i && row.m_byMarket == 3 && row.m_byClass < 2);
        fuzz::Check(strnlen(row.m_szCode, sizeof(row.m_szCode)) < sizeof(row.m_szCode));
        fuzz::Check(strnlen(row.m_szName, sizeof(row.m_szName)) < sizeof(row.m_szName));
        // The class starts as 0 and must match the row's once both lookups have run.
        STKPTR stock(3, 0, static_cast<WORD>(i));
        fuzz::Check(GetNameRow(stock) == &row && GetTradeCodeRow(stock) != nullptr);
        fuzz::Check(stock.m_byClass == row.m_byClass);
        fuzz::Check(s_pMarket->NextStock(stock).m_wRow < s_pMarket->m_uStockCount);
        fuzz::Check(s_pMarket->PrevStock(stock).m_wRow < s_pMarket->m_uStockCount);
        int iFound = s_pMarket->FindCode(row.m_szCode);
        // Codes may repeat, so the search may stop at an earlier row, but never at a later one.
        fuzz::Check(iFound >= 0 && iFound <= static_cast<int>(i));
        WORD wMarket = 0;
        STKPTR found;
        if (row.m_szCode[0])
            fuzz::Check(FindStockByCode(row.m_szCode, &wMarket, &found, true) && wMarket == 3);
    }
    // The row number equal to the count is the first one past the end.
    fuzz::Check(GetNameRow(STKPTR(3, 0, static_cast<WORD>(s_pMarket->m_uStockCount))) == nullptr);
    return 0;
}
