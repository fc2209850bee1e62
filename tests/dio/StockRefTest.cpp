/*
 * Checks how an instrument reference (market, class, row) is tied to the loaded name tables, and
 * how rows and markets are found by code. A reference carries a class, but the market's table
 * decides it, so the tests pass wrong classes on purpose. Market 0 is loaded before each test;
 * some tests add more markets, which the lookups then reach through the global market array and
 * its count. Expected row numbers follow the order in which the rows are given.
 */
#include "dio/StockRef.h"

#include "StoreFixture.h"

#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "platform/core/GbkCodec.h"

#include <gtest/gtest.h>

namespace {

class StockRefTest : public StoreTree {
protected:
    void SetUp() override
    {
        // The base set-up has to run before a market is added, and overriding SetUp would
        // otherwise leave it out.
        StoreTree::SetUp();
        // Codes stored with trailing blanks and in either case.
        m_pMarket = AddMarketWithRows(0, StockMarketInfo(),
                                      { MakeNameRow(0, 0, "000001", "上证指数", 100, 2),
                                        MakeNameRow(0, 1, "600000  ", "岚湾银行", 100, 2),
                                        MakeNameRow(0, 1, "abc", "小写  ", 100, 2),
                                        MakeNameRow(0, 1, "600519", "黔岭酒业", 100, 2) });
    }

    // Market 0, also reachable as g_apMarkets[0]. Row 0 has class 0 and rows 1 to 3 have class 1;
    // the tests rely on this split and on the count of 4.
    TMarketData* m_pMarket = nullptr;
};

} // namespace

TEST_F(StockRefTest, ClassIsAlwaysRecomputedFromTheNameTable)
{
    // The class passed in, 200, is ignored: row 1 belongs to class 1.
    EXPECT_EQ(STKPTR(0, 200, 1).m_byClass, 1);
    EXPECT_EQ(STKPTR(0, 1, 0).m_byClass, 0);
    EXPECT_EQ(STKPTR(0, 0, STK_NO_ROW).m_byClass, STK_NO_CLASS);
    // Past the instrument count: the market's last class.
    EXPECT_EQ(STKPTR(0, 0, 4).m_byClass, 1);
    // A market that is not loaded has no classes.
    EXPECT_EQ(STKPTR(7, 3, 0).m_byClass, STK_NO_CLASS);

    // Byte order is market, class, then the row with its low byte first: 3, 0 is row 3. The 99 is
    // discarded like a class passed to the constructor.
    const BYTE stored[4] = { 0, 99, 3, 0 };
    STKPTR fromBytes(stored);
    EXPECT_EQ(fromBytes.m_byMarket, 0);
    EXPECT_EQ(fromBytes.m_byClass, 1);
    EXPECT_EQ(fromBytes.m_wRow, 3);

    // A class assigned directly stays until the reference is copied. The two then differ in class,
    // 1 against 77, yet compare equal, so equality rests on market and row.
    STKPTR stale(0, 0, 1);
    stale.m_byClass = 77;
    STKPTR copy(stale);
    EXPECT_EQ(copy.m_byClass, 1);
    EXPECT_TRUE(copy == stale);
    EXPECT_FALSE(STKPTR(0, 0, 1) == STKPTR(0, 0, 2));
    EXPECT_FALSE(STKPTR(0, 0, 1) == STKPTR(1, 0, 1));
    // The market is the lowest byte, the class the next, and the row the upper half. Row 0x0203 is
    // past the count, so the class is the last one, 1.
    EXPECT_EQ(PackStkPtr(STKPTR(0, 0, 0x0203)), 0x02030100U);
}

TEST_F(StockRefTest, NameTableLoadsWithoutTrailingBlanksAndFindsCodesInAnyCase)
{
    EXPECT_EQ(m_pMarket->m_uStockCount, 4U);
    EXPECT_STREQ(m_pMarket->m_pNameTable[1].m_szCode, "600000");
    EXPECT_EQ(GbkToUtf8(m_pMarket->m_pNameTable[2].m_szName), "小写");
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(m_pMarket->m_pNameTable[i].m_wRow, i);

    EXPECT_EQ(m_pMarket->FindCode("600000"), 1);
    EXPECT_EQ(m_pMarket->FindCode("ABC"), 2);
    EXPECT_EQ(m_pMarket->FindCode("60000"), -1); // no prefix match
    EXPECT_EQ(m_pMarket->FindCode("6000001"), -1);
    // Returns a pointer into the table itself, where FindCode returns the row index.
    EXPECT_EQ(FindRowByCode("Abc", m_pMarket), &m_pMarket->m_pNameTable[2]);
    EXPECT_EQ(FindRowByCode("", m_pMarket), nullptr);
    EXPECT_EQ(FindRowByCode(nullptr, m_pMarket), nullptr);
    EXPECT_EQ(FindRowByCodeAt("600519", 0), &m_pMarket->m_pNameTable[3]);
    EXPECT_EQ(FindRowByCodeAt("600519", 1), nullptr);
}

TEST_F(StockRefTest, NameRowsNeedALoadedMarketAndARowBelowTheCount)
{
    EXPECT_EQ(GetNameRow(STKPTR(0, 0, 3)), &m_pMarket->m_pNameTable[3]);
    EXPECT_EQ(GetNameRow(STKPTR(0, 0, 4)), nullptr);
    EXPECT_EQ(GetNameRow(STKPTR(0, 0, STK_NO_ROW)), nullptr);
    EXPECT_EQ(GetNameRow(STKPTR(1, 0, 0)), nullptr);
    // Index 2 is now below the count, so a range check alone would let it through to an empty
    // slot.
    g_nMarketCount = 3; // entries 1 and 2 stay empty
    EXPECT_EQ(GetNameRow(STKPTR(2, 0, 0)), nullptr);
    EXPECT_EQ(GetTradeCodeRow(STKPTR(0, 0, 0)), nullptr); // only market 3 has trade codes
}

TEST_F(StockRefTest, NextAndPrevWrapWithinTheMarket)
{
    EXPECT_EQ(m_pMarket->NextStock(STKPTR(0, 0, 3)).m_wRow, 0);
    EXPECT_EQ(m_pMarket->NextStock(STKPTR(0, 0, 1)).m_wRow, 2);
    EXPECT_EQ(m_pMarket->PrevStock(STKPTR(0, 0, 0)).m_wRow, 3);
    EXPECT_EQ(m_pMarket->PrevStock(STKPTR(0, 0, 2)).m_wRow, 1);
    // Stepping from row 0 to row 1 crosses into class 1, so the result must not keep the class of
    // the reference it started from.
    EXPECT_EQ(m_pMarket->NextStock(STKPTR(0, 0, 0)).m_byClass, 1);
    // A reference without a row stands outside the list: next enters at the first row, previous at
    // the last.
    EXPECT_EQ(m_pMarket->NextStock(STKPTR(0, 0, STK_NO_ROW)).m_wRow, 0);
    EXPECT_EQ(m_pMarket->PrevStock(STKPTR(0, 0, STK_NO_ROW)).m_wRow, 3);

    // Another market's reference, or an empty market, comes back unchanged.
    STKPTR other(1, 0, 5);
    EXPECT_EQ(m_pMarket->NextStock(other).m_byMarket, 1);
    EXPECT_EQ(m_pMarket->NextStock(other).m_wRow, 5);
    TMarketData* pEmpty = AddMarket(1, StockMarketInfo());
    EXPECT_EQ(pEmpty->NextStock(STKPTR(1, 0, 5)).m_wRow, 5);
    EXPECT_EQ(pEmpty->PrevStock(STKPTR(1, 0, 0)).m_wRow, 0);
}

TEST_F(StockRefTest, SearchesAcrossMarkets)
{
    // Both added markets share this description, code included, and "abc" is in markets 0 and 5.
    // The searches below depend on these duplicates.
    MarketInfo futures = MakeMarketInfo(2, "期货", "QH", "QH", 8, 10, { MakeClassInfo("金属", { { 540, 900 } }, 510) });
    AddMarketWithRows(5, futures, { MakeNameRow(5, 0, "cu2608", "沪铜2608", 1, 0), MakeNameRow(5, 0, "abc", "重名", 1, 0) });
    AddMarket(2, futures); // an empty market between them

    WORD wMarket = 2;
    STKPTR stock;
    // With false only the given market, here the empty 2, is searched. With true the others
    // follow, and wMarket is changed to the one that matched.
    EXPECT_FALSE(FindStockByCode("CU2608", &wMarket, &stock, false));
    EXPECT_TRUE(FindStockByCode("CU2608", &wMarket, &stock, true));
    EXPECT_EQ(wMarket, 5);
    EXPECT_EQ(stock.m_byMarket, 5);
    EXPECT_EQ(stock.m_wRow, 0);
    // Succeeds without searching further because the call above left wMarket at 5.
    EXPECT_EQ(FindNameRowByCode("cu2608", &wMarket, false), &g_apMarkets[5]->m_pNameTable[0]);

    // The given market first, then the others in index order.
    wMarket = 5;
    EXPECT_TRUE(FindStockByCode("abc", &wMarket, &stock, true));
    EXPECT_EQ(wMarket, 5);
    wMarket = 2;
    EXPECT_TRUE(FindStockByCode("abc", &wMarket, &stock, true));
    EXPECT_EQ(wMarket, 0);
    EXPECT_EQ(stock.m_wRow, 2);

    // A starting index past the last market fails at once, although the code exists in two markets
    // and searching the others is allowed.
    wMarket = 6;
    EXPECT_FALSE(FindStockByCode("abc", &wMarket, &stock, true));
    wMarket = 0;
    EXPECT_FALSE(FindStockByCode(nullptr, &wMarket, &stock, true));
    EXPECT_EQ(FindNameRowByCode("nothing", &wMarket, true), nullptr);

    // Starting at 1, the match in market 5 comes before the one in market 0. The index is updated
    // to where the row was found.
    int iMarket = 1;
    EXPECT_EQ(FindRowByCodeFrom("ABC", &iMarket), &g_apMarkets[5]->m_pNameTable[1]);
    EXPECT_EQ(iMarket, 5);
    iMarket = 0;
    EXPECT_EQ(FindRowByCodeFrom("ABC", &iMarket), &g_apMarkets[0]->m_pNameTable[2]);
    EXPECT_EQ(iMarket, 0);

    // Markets 2 and 5 both have the code QH; the lower index wins. Case is ignored, but "S" does
    // not match SH.
    EXPECT_EQ(FindMarket("qh"), g_apMarkets[2]);
    EXPECT_EQ(FindMarket("sh"), g_apMarkets[0]);
    EXPECT_EQ(FindMarket("S"), nullptr);
    EXPECT_EQ(FindMarket(""), nullptr);
}

TEST_F(StockRefTest, NameTableFileIsCheckedAsItLoads)
{
    // Room for 3 instruments, while the file gets 5 rows that name market 9. Loading keeps the
    // first 3 and gives them the index they are loaded under, 4.
    MarketInfo info = StockMarketInfo(1, 3);
    std::vector<NameTableRow> rows;
    for (int i = 0; i < 5; i++)
        rows.push_back(MakeNameRow(9, 1, ("60000" + std::to_string(i)).c_str(), "股", 100, 2));
    rows[1].m_byClass = 40; // beyond the class count
    std::memset(rows[2].m_szCode, 'X', sizeof(rows[2].m_szCode)); // no terminator in the field
    std::memset(rows[2].m_szName, ' ', sizeof(rows[2].m_szName));
    TMarketData* pMarket = AddMarketWithRows(4, info, rows);

    EXPECT_EQ(pMarket->m_uStockCount, 3U); // the capacity
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(pMarket->m_pNameTable[i].m_byMarket, 4);
    EXPECT_EQ(pMarket->m_pNameTable[1].m_byClass, 1);
    // The code field was filled to its last byte, so loading has to put in the terminator itself.
    EXPECT_STREQ(pMarket->m_pNameTable[2].m_szCode, "XXXXXX");
    EXPECT_STREQ(pMarket->m_pNameTable[2].m_szName, "");

    // A missing file keeps the table.
    DeleteFile("..\\data\\SH\\nametbl.SH");
    pMarket->LoadNameTable();
    EXPECT_EQ(pMarket->m_uStockCount, 3U);
}

TEST_F(StockRefTest, MarketThreeReadsTradeCodesBesideItsNameTable)
{
    MarketInfo info = MakeMarketInfo(1, "深圳", "SZ", "SZ", 8, 10, { MakeClassInfo("A股", { { 570, 690 } }, 540) });
    // Must come before the market is added, because the trade codes are read as it loads. One
    // record is written for two instruments.
    ASSERT_TRUE(WriteTradeCodes(info, { TradeCodeRow { "T00001" } }));
    TMarketData* pMarket = AddMarketWithRows(3, info,
                                             { MakeNameRow(3, 0, "000001", "禾岫银行", 100, 2),
                                               MakeNameRow(3, 0, "000002", "沐科Ａ", 100, 2) });
    ASSERT_NE(pMarket->m_pTradeCodes, nullptr);
    const TradeCodeRow* pFirst = GetTradeCodeRow(STKPTR(3, 0, 0));
    ASSERT_NE(pFirst, nullptr);
    EXPECT_STREQ(pFirst->m_szCode, "T00001");
    // The short file leaves the second row as it was.
    const TradeCodeRow* pSecond = GetTradeCodeRow(STKPTR(3, 0, 1));
    ASSERT_NE(pSecond, nullptr);
    // An instrument without a trade code still gets a row, with an empty code. A null pointer
    // means that the reference has no row at all, as for row 2 below.
    EXPECT_EQ(pSecond->m_szCode[0], 0);
    EXPECT_EQ(GetTradeCodeRow(STKPTR(3, 0, 2)), nullptr);
}
