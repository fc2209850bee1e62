/*
 * Checks the trade list of a chart cell by cell: text, colour, alignment and background for a
 * column and row, then the painted result and the strip titles. Most tests feed hand-made ticks to
 * FormatDetailCell; the agent test goes through a handle to generated ones instead. Row 0 is the
 * header, so row n shows tick n - 1. Prices are judged against the previous close and formatted
 * with the divisor and decimals of the instrument's name row.
 */
#include "ChartFixture.h"

#include "client/charts/ChartAgent.h"
#include "client/charts/DetailReport.h"
#include "dio/AgentFixture.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "support/GdiProbe.h"

namespace {

class DetailReportTest : public ChartTree {
protected:
    void SetUp() override
    {
        ChartTree::SetUp();
        // Prices are integers scaled by the divisor: 1002 is 10.02 for the share. The last price
        // must be non-zero too, or rows turn into the no-trade placeholder.
        Real(0, ROW_SHARE).m_uPrevClose = 1002;
        Real(0, ROW_SHARE).m_uLast = 1005;
        Real(1, 0).m_uPrevClose = 5000;
        Real(1, 0).m_uLast = 5001;
    }

    static TickRecord Tick(int iHour, int iMinute, DWORD uPrice, float fVolume, BYTE bySide, float fCumulative = 0)
    {
        TickRecord t {};
        t.m_tTime = PackDateTime(2024, 3, 6, iHour, iMinute);
        t.m_uPrice = uPrice;
        t.m_fVolume = fVolume;
        t.m_bySide = bySide;
        // For futures this field carries the running open interest, and the difference between
        // neighbouring ticks gives the change a trade made.
        t.m_fAmount = fCumulative;
        return t;
    }

    std::string Text(const VIEW_ATTR_12& attr, const std::vector<TickRecord>& ticks, int iColumn, int iRow)
    {
        DetailCell cell = FormatDetailCell(&attr, ticks.data(), static_cast<int>(ticks.size()), iColumn, iRow, false);
        return GbkToUtf8(cell.sText);
    }

    VIEW_ATTR_12 m_share = Attr(0, ROW_SHARE);
    VIEW_ATTR_12 m_futures = Attr(1, 0);
};

TEST_F(DetailReportTest, ColumnsAndRowBackgrounds)
{
    EXPECT_EQ(DetailColumnCount(&m_share), 4);
    EXPECT_EQ(DetailColumnCount(&m_futures), 7);
    std::vector<TickRecord> ticks = { Tick(9, 31, 1005, 300, 0) };
    EXPECT_EQ(Text(m_share, ticks, 0, 0), "时间");
    // Column 6 lies beyond the share's four columns, yet its header text is still returned: the
    // header lookup doesn't depend on the instrument's column count.
    EXPECT_EQ(Text(m_share, ticks, 6, 0), "买卖性质");
    // The header needs no ticks, so a null array with a count of 0 is accepted.
    EXPECT_EQ(FormatDetailCell(&m_share, nullptr, 0, 2, 0, false).iColor, CLR_HEADER_TEXT);
    struct Case {
        int iRow;
        bool bCurrent;
        int iBackground;
    };
    // Odd rows use 16 and even rows 62, giving stripes; the current row's 63 replaces either
    // stripe.
    for (Case c : { Case { 0, false, 33 }, Case { 1, false, 16 }, Case { 2, false, 62 }, Case { 3, false, 16 },
                    Case { 1, true, 63 }, Case { 2, true, 63 } }) {
        EXPECT_EQ(FormatDetailCell(&m_share, ticks.data(), 1, 1, c.iRow, c.bCurrent).iBackground, c.iBackground)
            << c.iRow << (c.bCurrent ? " current" : "");
    }
}

TEST_F(DetailReportTest, StockRowsShowTimePriceChangeAndVolume)
{
    // Against a previous close of 1002, the price 998 gives a change of -4, shown as -0.04. The
    // volume 1250 is 12.5 lots and shows as 12.
    std::vector<TickRecord> ticks = { Tick(9, 31, 1005, 300, 0), Tick(13, 2, 998, 1250, 1), Tick(14, 59, 1002, 100, 2) };
    struct Case {
        int iColumn, iRow;
        const char* szText;
        int iColor;
    };
    const Case cases[] = {
        { 0, 1, "09:31", CLR_PANEL_CAPTION }, { 0, 2, "13:02", CLR_PANEL_CAPTION },
        { 1, 1, "   10.05", CLR_ABOVE },      { 1, 2, "    9.98", CLR_BELOW },
        { 1, 3, "   10.02", CLR_EQUAL },      { 2, 1, "    0.03", CLR_ABOVE },
        { 2, 2, "   -0.04", CLR_BELOW },      { 3, 1, "       3", CLR_ABOVE }, // lots of 100 shares
        { 3, 2, "      12", CLR_BELOW },      { 3, 3, "       1", CLR_EQUAL },
    };
    for (const Case& c : cases) {
        DetailCell cell = FormatDetailCell(&m_share, ticks.data(), 3, c.iColumn, c.iRow, false);
        EXPECT_EQ(GbkToUtf8(cell.sText), c.szText) << "column " << c.iColumn << " row " << c.iRow;
        EXPECT_EQ(cell.iColor, c.iColor) << "column " << c.iColumn << " row " << c.iRow;
        EXPECT_EQ(cell.iAlign, c.iColumn == 0 ? 0 : 2);
    }
}

TEST_F(DetailReportTest, BlankAndPlaceholderRows)
{
    std::vector<TickRecord> ticks = { Tick(9, 31, 1005, 300, 0) };
    EXPECT_EQ(Text(m_share, ticks, 1, 2), "") << "past the agent's ticks";
    EXPECT_EQ(Text(m_share, {}, 1, 1), "");
    VIEW_ATTR_12 index = Attr(0, ROW_INDEX);
    // A non-zero last price rules out the no-trade placeholder, so the blank cell must come from
    // the index class.
    Real(0, ROW_INDEX).m_uLast = 3000;
    EXPECT_EQ(Text(index, ticks, 1, 1), "") << "index classes list nothing";
    Real(0, ROW_SHARE).m_uLast = 0;
    for (int iColumn = 0; iColumn < 4; iColumn++)
        EXPECT_EQ(Text(m_share, ticks, iColumn, 1), "  ---") << "no trade today";
    // Neither handle names an open agent; the cell comes back blank instead of reading ticks.
    EXPECT_EQ(GbkToUtf8(FormatDetailCellFromAgent(&m_share, -1, 1, 1, false).sText), "");
    EXPECT_EQ(GbkToUtf8(FormatDetailCellFromAgent(&m_share, 1 << 20, 1, 1, false).sText), "");
}

TEST_F(DetailReportTest, FuturesOpenCloseAndNature)
{
    SnapshotRow& snap = m_pFutures->m_pSnapshots[0];
    snap.m_bFilled = 1;
    // The reference for the first tick: 1010 - 1000 makes a change of +10.
    snap.m_fVolumeBase = 1000;
    std::vector<TickRecord> ticks = {
        Tick(9, 1, 5001, 10, 0, 1010), // opens 10: both sides open
        Tick(9, 2, 5002, 10, 0, 1010), // no change: long turnover
        Tick(9, 3, 5000, 10, 1, 1000), // closes 10
        Tick(9, 4, 5000, 10, 0, 1004), // opens 4
        Tick(9, 5, 5000, 10, 1, 1008),
        Tick(9, 6, 5000, 10, 0, 1002), // closes 6
        Tick(9, 7, 5000, 10, 1, 999),
    };
    struct Case {
        int iRow;
        const char* szNature;
        int iNatureColor;
        const char* szOpen;
        const char* szClose;
        int iChangeColor;
    };
    // Opened is (volume + change) / 2 and closed is (volume - change) / 2. Row 4 trades 10 with
    // open interest up 4, giving 7 and 3. Row 7 drops by 3, giving 3.5 and 6.5, which print as 4
    // and 6, as rounding halves to even does. The nature's colour follows the side of the trade,
    // while the colour of the opened figure follows the sign of the change.
    const Case cases[] = {
        { 1, "双开仓", CLR_ABOVE, "10", "0", CLR_ABOVE },   { 2, "多头换", CLR_ABOVE, "5", "5", CLR_EQUAL },
        { 3, "双平仓", CLR_BELOW, "0", "10", CLR_BELOW },   { 4, "多头开", CLR_ABOVE, "7", "3", CLR_ABOVE },
        { 5, "空头开", CLR_BELOW, "7", "3", CLR_ABOVE },    { 6, "空头平", CLR_ABOVE, "2", "8", CLR_BELOW },
        { 7, "多头平", CLR_BELOW, "4", "6", CLR_BELOW },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iRow);
        DetailCell nature = FormatDetailCell(&m_futures, ticks.data(), 7, 6, c.iRow, false);
        EXPECT_EQ(GbkToUtf8(nature.sText), c.szNature);
        EXPECT_EQ(nature.iColor, c.iNatureColor);
        DetailCell open = FormatDetailCell(&m_futures, ticks.data(), 7, 4, c.iRow, false);
        EXPECT_EQ(open.sText, c.szOpen) << "halved outside class 3";
        EXPECT_EQ(open.iColor, c.iChangeColor);
        EXPECT_EQ(Text(m_futures, ticks, 5, c.iRow), c.szClose);
    }

    // Class 3 counts whole contracts.
    m_pFutures->m_pNameTable[0].m_byClass = 3;
    // Volume 10 plus change 10 is shown without halving.
    EXPECT_EQ(Text(m_futures, ticks, 4, 1), "20");
    m_pFutures->m_pNameTable[0].m_byClass = 0;

    // An unfilled snapshot row: the first trade is turnover.
    snap.m_bFilled = 0;
    // With no usable reference the change counts as 0 instead of 1010, and side 0 with no change
    // is long turnover.
    EXPECT_EQ(Text(m_futures, ticks, 6, 1), "多头换");
}

TEST_F(DetailReportTest, PaintFillsTheRowColourAndDrawsTheText)
{
    std::vector<TickRecord> ticks = { Tick(9, 31, 1005, 300, 0) };
    CANVAS canvas(120, 24);
    // The right edge 90 is exclusive for a plain fill, so pixel 90 would normally stay unpainted;
    // 91 is the first pixel that must be left alone.
    RECT rc { 10, 2, 90, 22 };
    PaintDetailCell(canvas.hdc, rc, FormatDetailCell(&m_share, ticks.data(), 1, 1, 1, true));
    QImage image = canvas.Image();
    const QRgb background = ColorFromRef(ColorScheme[CLR_GRID_CURRENT_ROW]).rgb();
    EXPECT_EQ(image.pixel(10, 2), background);
    EXPECT_EQ(image.pixel(90, 21), background) << "widened a pixel to the right";
    EXPECT_NE(image.pixel(91, 10), background);
    EXPECT_FALSE(PixelsOf(image, ColorFromRef(ColorScheme[CLR_ABOVE]).rgb()).empty()) << "the price in its colour";
    SaveTestPicture(image, "detail_report_cell.png");
}

class DetailReportAgentTest : public AgentTree {};

TEST_F(DetailReportAgentTest, CellsReadTheTickAgentInPlace)
{
    Generate(PackDateTime(2024, 3, 6, 14, 0));
    HWND hWnd = NewWindow();
    VIEW_ATTR_12 attr { ZeroRecord {} };
    attr.m_Stock.Set(Stock(0, 1));
    int iTick = CDataAgent::Open(Stock(0, 1), DA_TICK, 0, hWnd, DA_USER_WINDOW);
    ASSERT_TRUE(IsAgentHandle(iTick));
    const TickRecord* pTicks = nullptr;
    UINT uCount = AgentItems(iTick, &pTicks);
    ASSERT_GT(uCount, 1u);
    const NameTableRow* pRow = GetNameRow(Stock(0, 1));
    ASSERT_NE(pRow, nullptr);
    // Set by hand because a last price of 0 would show the placeholder in every column instead of
    // the tick.
    g_apMarkets[0]->m_pRealData[1].m_uLast = pTicks[uCount - 1].m_uPrice;

    char szWant[32];
    // The star takes the decimals of the name row as precision, so the expected text follows
    // whatever format the generated instrument has.
    std::snprintf(szWant, sizeof szWant, "%8.*f", pRow->m_byDecimals,
                  pTicks[uCount - 1].m_uPrice / static_cast<double>(pRow->m_uPriceDivisor));
    // Row uCount is the last tick because rows count from 1; one further must be blank, not a read
    // past the agent's array.
    EXPECT_EQ(FormatDetailCellFromAgent(&attr, iTick, 1, static_cast<int>(uCount), false).sText, szWant);
    EXPECT_EQ(FormatDetailCellFromAgent(&attr, iTick, 1, static_cast<int>(uCount) + 1, false).sText, "");
    CDataAgent::Close(iTick, hWnd, DA_USER_WINDOW);
}

} // namespace

namespace {

class StripTitleTest : public ChartTree {};

TEST_F(StripTitleTest, TitlesNameTheInstrumentOrTheProgress)
{
    VIEW_ATTR_12 share = Attr(0, ROW_SHARE);
    // A marker value: a successful call must replace it, and the failing call below must leave it
    // untouched.
    std::string s = "kept";
    ASSERT_TRUE(FormatDetailTitle(&share, 100, &s));
    EXPECT_EQ(GbkToUtf8(s), " 成交明细－岚湾银行(600000)");
    ASSERT_TRUE(FormatDetailTitle(&share, 42, &s));
    EXPECT_EQ(GbkToUtf8(s), " 正在读取数据: 42%");
    ASSERT_TRUE(FormatStripTitle(&share, 100, "价量分布", &s));
    EXPECT_EQ(GbkToUtf8(s), " 价量分布－岚湾银行(600000)");
    // The stock market has three rows, so row 99 has no name to show.
    VIEW_ATTR_12 missing = Attr(0, 99);
    s = "kept";
    EXPECT_FALSE(FormatDetailTitle(&missing, 100, &s));
    EXPECT_EQ(s, "kept");
}

} // namespace
