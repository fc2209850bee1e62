#include "BoardFixture.h"

#include "platform/core/GbkCodec.h"

// Texts and colours of cells of instrument (0, 7): prices in hundredths, two decimals.
TEST_F(BoardTest, CellsShowTheirFormatsAndColours)
{
    const STKPTR s(0, 1, 7);
    RealDataRecord& r = Real(0, 7);
    r = RealDataRecord {};
    r.m_uPrevClose = 1000;
    r.m_uLast = 1230;
    r.m_uOpen = 0;
    r.m_fAmount = 123456789.0f;
    r.m_aBid[0] = {1230, 5};
    r.m_aAsk[0] = {0, 0};
    struct CASE {
        int iId;
        const char* szText;
        int iColor;
    };
    const CASE cases[] = {
        {6, "12.30", CLR_ABOVE},     // last above the previous close
        {10, "2.30", CLR_ABOVE},
        {11, "23.00", CLR_ABOVE},
        {3, "---", CLR_EQUAL},       // an open of 0 shows no value
        {8, "1.23亿", CLR_AMOUNT_TEXT},
        {22, "---", CLR_EQUAL},
        {23, "---", CLR_EQUAL},
        {2, "10.00", CLR_EQUAL},
        {0, "5", CLR_TIME_TEXT},
    };
    for (const CASE& c : cases) {
        BOARDCELL cell;
        FormatBoardCell(s, c.iId, 5, &cell);
        EXPECT_EQ(GbkToUtf8(cell.sText), c.szText) << c.iId;
        EXPECT_EQ(cell.iColor, c.iColor) << c.iId;
    }
    // The bid/ask pair with no ask.
    BOARDCELL pair;
    FormatBoardCell(s, 32, 1, &pair);
    EXPECT_TRUE(pair.bPair);
    EXPECT_EQ(pair.sText + " / " + pair.sTextB, "12.30 / -");
    EXPECT_EQ(pair.iColor, CLR_ABOVE);

    // No trade yet: the last price is the previous close, change and change % have none; a
    // change of exactly 0 still shows.
    r.m_uLast = 0;
    BOARDCELL cell;
    FormatBoardCell(s, 6, 1, &cell);
    EXPECT_EQ(cell.sText, "10.00");
    FormatBoardCell(s, 10, 1, &cell);
    EXPECT_EQ(cell.sText, "---");
    FormatBoardCell(s, 11, 1, &cell);
    EXPECT_EQ(cell.sText, "---");
    r.m_uLast = 1000;
    FormatBoardCell(s, 10, 1, &cell);
    EXPECT_EQ(cell.sText, "0.00");

    // The signed ratios: colour by the value rounded toward zero in hundredths of a percent.
    for (auto [f, szText, iColor] : {std::tuple {-0.004f, "-0.00", CLR_BELOW}, std::tuple {0.004f, "+0.00", CLR_EQUAL},
                                     std::tuple {0.5f, "+0.50", CLR_ABOVE}}) {
        r.m_fQuickChange = f;
        FormatBoardCell(s, 21, 1, &cell);
        EXPECT_EQ(cell.sText, szText);
        EXPECT_EQ(cell.iColor, iColor) << f;
    }
}

// A row whose price divisor is 0 (a damaged name table) shows its prices as whole units: no
// cell of it shows an infinity or a non-number.
TEST_F(BoardTest, ARowWithoutAPriceDivisorShowsItsPricesInWholeUnits)
{
    const STKPTR s(0, 1, 7);
    g_apMarkets[0]->m_pNameTable[7].m_uPriceDivisor = 0;
    RealDataRecord& r = Real(0, 7);
    r = RealDataRecord {};
    r.m_uPrevClose = 1000;
    r.m_uLast = 1230;
    r.m_uOpen = 1100;
    r.m_uHigh = 1300;
    r.m_uLow = 990;
    r.m_aBid[0] = {1229, 5};
    r.m_aAsk[0] = {1231, 7};
    const std::pair<int, const char*> cases[] = {
        {2, "1000.00"}, {3, "1100.00"}, {4, "1300.00"}, {5, "990.00"},
        {6, "1230.00"}, {10, "230.00"}, {25, "1229.00"}, {26, "1231.00"},
    };
    for (const auto& [iId, szText] : cases) {
        BOARDCELL cell;
        FormatBoardCell(s, iId, 5, &cell);
        EXPECT_EQ(cell.sText, szText) << iId;
    }
    for (int iId = 0; iId <= 38; iId++) {
        BOARDCELL cell;
        FormatBoardCell(s, iId, 5, &cell);
        for (const std::string& sText : {cell.sText, cell.sTextB})
            for (const char* szBad : {"inf", "nan"})
                EXPECT_EQ(sText.find(szBad), std::string::npos) << iId << ": " << sText;
    }
}

// 快速涨跌% shows nothing for a record cleared and not refreshed since, and the value once a
// refresh filled it, 0 included; the cleared value is no number to anyone who asks for it.
TEST_F(BoardTest, AFastChangeShowsNothingUntilFilledAfterItsRecordIsCleared)
{
    const STKPTR s(0, 1, 7);
    double v = 1;
    auto text = [&s] {
        BOARDCELL cell;
        FormatBoardCell(s, 21, 5, &cell);
        return cell.sText;
    };
    Real(0, 7).m_fQuickChange = 1.5f;
    EXPECT_EQ(text(), "+1.50");
    TMarketData* pMarket = g_apMarkets[0];
    pMarket->ClearRealData(pMarket->m_pNameTable[7].m_byClass);
    EXPECT_EQ(text(), "");
    EXPECT_FALSE(GetQuoteFieldValue(PackStkPtr(s), 21, &v));
    Real(0, 7).m_fQuickChange = 0.0f;
    EXPECT_EQ(text(), "+0.00");
    EXPECT_TRUE(GetQuoteFieldValue(PackStkPtr(s), 21, &v));
    EXPECT_EQ(v, 0.0);
    // A record another class's clearing leaves alone keeps its value.
    const int iOther = pMarket->m_pNameTable[7].m_byClass == 0 ? 1 : 0;
    pMarket->ClearRealData(iOther);
    EXPECT_EQ(text(), "+0.00");
}

TEST(BoardFormats, AmountsScaleAndPricesKeepTheirDecimalsWithinSix)
{
    EXPECT_EQ(GbkToUtf8(FormatAmount(123456789)), "1.23亿");
    EXPECT_EQ(GbkToUtf8(FormatAmount(12000)), "1.20万");
    EXPECT_EQ(GbkToUtf8(FormatAmount(1234)), "1234.00");
    EXPECT_EQ(GbkToUtf8(FormatAmount(2.5e12)), "2.50万亿");
    EXPECT_EQ(FormatPrice(12.3, 2), "12.30");
    EXPECT_EQ(FormatPrice(12.3, 200), "12.300000");
    EXPECT_EQ(FormatPrice(12.3, -4), "12");
}

TEST_F(BoardTest, FuturesShowOpenInterestWholeAndRetitleTheirColumns)
{
    const STKPTR s(2, 0, 3);
    Real(2, 3).m_fAmount = 12345.0f;
    BOARDCELL cell;
    FormatBoardCell(s, 8, 1, &cell);
    EXPECT_EQ(cell.sText, "12345");
    const BlockRecord* pFutures = FindBlockById(2);
    ASSERT_NE(pFutures, nullptr);
    EXPECT_EQ(GbkToUtf8(ColumnTitle(2, pFutures)), "昨结算");
    EXPECT_EQ(GbkToUtf8(ColumnTitle(8, pFutures)), "持仓量");
    BlockRecord* pUser = UserBlock("mine", {{0, 1}});
    EXPECT_EQ(GbkToUtf8(ColumnTitle(2, pUser)), "昨收/昨结");
    EXPECT_EQ(GbkToUtf8(ColumnTitle(8, pUser)), "额/仓");
    EXPECT_EQ(GbkToUtf8(ColumnTitle(8, FindBlockById(0))), "成交金额");
    EXPECT_EQ(ColumnTitle(200, pUser), "");
}

TEST(BoardFlash, CellsFlashSixteenTicksAcrossTheWrap)
{
    struct CASE {
        int iTick;
        int iStamp;
        bool bOn;
    };
    for (CASE c : {CASE {5, 64990, true}, CASE {6, 64990, false}, CASE {15, 0, true}, CASE {16, 0, false},
                   CASE {100, 100, true}, CASE {99, 100, false}})
        EXPECT_EQ(FlashStillOn(WORD(c.iTick), WORD(c.iStamp)), c.bOn) << c.iTick << " " << c.iStamp;
}

TEST(BoardFlash, FillOrBrighterTextByColumnAndSetting)
{
    struct CASE {
        int iId;
        DWORD uFlags;
        bool bInvert;
        int iColorIn;
        bool bFill;
        int iColorOut;
    };
    const CASE cases[] = {
        {6, BCF_LAST, false, CLR_ABOVE, true, CLR_FLASH_TEXT},
        {24, BCF_LAST_VOLUME, false, CLR_LAST_VOLUME, true, CLR_FLASH_TEXT},
        {25, BCF_BID, false, CLR_ABOVE, false, CLR_FLASH_ABOVE},
        {26, BCF_ASK, false, CLR_BELOW, false, CLR_FLASH_BELOW},
        {26, BCF_ASK, false, CLR_EQUAL, false, CLR_FLASH_EQUAL},
        {7, BCF_VOLUME, false, CLR_VOLUME_TEXT, false, CLR_FLASH_VOLUME},
        {25, BCF_BID, true, CLR_ABOVE, true, CLR_FLASH_TEXT},
        {28, BCF_BID_VOLUME, true, CLR_VOLUME_TEXT, true, CLR_FLASH_TEXT},
        {25, BCF_ASK, false, CLR_ABOVE, false, CLR_ABOVE}, // another field changed
        {11, 0xFF, true, CLR_ABOVE, false, CLR_ABOVE},     // never flashes
    };
    for (const CASE& c : cases) {
        BOARDCELL cell;
        cell.iColor = c.iColorIn;
        FlashBoardCell(c.iId, c.uFlags, c.bInvert, &cell);
        EXPECT_EQ(cell.bFill, c.bFill) << c.iId;
        EXPECT_EQ(cell.iColor, c.iColorOut) << c.iId;
    }
    // The pairs flash side by side, in text only.
    BOARDCELL pair;
    pair.iColor = CLR_ABOVE;
    pair.iColorB = CLR_BELOW;
    FlashBoardCell(32, BCF_ASK, true, &pair);
    EXPECT_FALSE(pair.bFill);
    EXPECT_EQ(pair.iColor, CLR_ABOVE);
    EXPECT_EQ(pair.iColorB, CLR_FLASH_BELOW);
}

TEST(BoardLayout, OneThirdRuleKeepsTheRowInTheUpperThird)
{
    struct CASE {
        int r, v, n, top;
    };
    for (CASE c : {CASE {5, 20, 10, 1}, CASE {50, 30, 100, 40}, CASE {3, 30, 100, 1}, CASE {99, 30, 100, 71},
                   CASE {20, 20, 20, 1}})
        EXPECT_EQ(OneThirdTopRow(c.r, c.v, c.n), c.top) << c.r << " " << c.v << " " << c.n;
}
