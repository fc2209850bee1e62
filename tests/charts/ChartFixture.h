// Markets for the chart model tests: a stock market (index class 0, share class 1, sessions
// 09:30-11:30 and 13:00-15:00) at index 0 and a futures market (09:00-11:30, 13:30-15:00) at
// index 1, in a temporary program folder, with attribute records that point at their rows.
#pragma once

#include "dio/StoreFixture.h"

#include "client/shell/ViewAttr.h"

#include <vector>

class ChartTree : public StoreTree {
protected:
    enum : WORD { ROW_INDEX = 0, ROW_SHARE = 1, ROW_FINE = 2 };

    void SetUp() override
    {
        StoreTree::SetUp();
        m_pStocks = AddMarketWithRows(0, StockMarketInfo(),
                                      { MakeNameRow(0, 0, "000001", "指数", 100, 2),
                                        MakeNameRow(0, 1, "600000", "岚湾银行", 100, 2, 100),
                                        MakeNameRow(0, 1, "600001", "细价", 1000, 2, 100) });
        m_pFutures = AddMarketWithRows(
            1, MakeMarketInfo(2, "期货", "FU", "FU", 8, 50, { MakeClassInfo("金属", { { 540, 690 }, { 810, 900 } }, 480) }),
            { MakeNameRow(1, 0, "CU01", "铜", 1, 0, 1) });
    }

    static VIEW_ATTR_12 Attr(int iMarket, WORD wRow, uint32_t uProperty = 0)
    {
        VIEW_ATTR_12 attr { ZeroRecord {} };
        attr.m_Stock.Set(STKPTR(static_cast<BYTE>(iMarket), 0, wRow));
        attr.m_uProperty = uProperty;
        return attr;
    }

    RealDataRecord& Real(int iMarket, WORD wRow) { return g_apMarkets[iMarket]->m_pRealData[wRow]; }

    // Per-minute records of a day: one price per minute and a volume per minute.
    static std::vector<TrendRecord> Minutes(const std::vector<DWORD>& prices, float fVolume = 10.0f)
    {
        std::vector<TrendRecord> records(prices.size());
        for (size_t i = 0; i < prices.size(); i++) {
            records[i] = {};
            records[i].m_uPrice = prices[i];
            records[i].m_fVolume = fVolume;
        }
        return records;
    }

    TMarketData* m_pStocks = nullptr;
    TMarketData* m_pFutures = nullptr;
};
