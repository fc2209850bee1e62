/*
 * Checks the volume-by-price grid, from cell text and bar lengths to painted pixels. Ticks go into
 * a CDistributePrice, whose Build groups them by price, and the formatter turns a column and row
 * into a cell. Row 0 is the header, the prices follow from the highest down, and futures add an
 * empty row and then the trade classes. Bars are scaled to the pixel room passed in.
 */
#include "ChartFixture.h"

#include "client/charts/DistributeGrid.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "support/GdiProbe.h"

namespace {

class DistributeGridTest : public ChartTree {
protected:
    void SetUp() override
    {
        ChartTree::SetUp();
        Real(0, ROW_SHARE).m_uPrevClose = 1002;
        Real(1, 0).m_uPrevClose = 5000;
        m_pFutures->m_pSnapshots[0].m_fVolumeBase = 1000;
        // Gives the entries distinct colours so that a pixel can be traced to one of them: 37 is
        // odd, so the blue byte repeats only after 256 entries.
        for (int i = 0; i < CLR_COUNT; i++)
            ColorScheme[i] = RGB(i * 4, 255 - i * 4, (i * 37) & 0xFF);
    }

    static TickRecord Tick(DWORD uPrice, float fVolume, BYTE bySide, float fCumulative = 0)
    {
        TickRecord t {};
        t.m_uPrice = uPrice;
        t.m_fVolume = fVolume;
        t.m_bySide = bySide;
        t.m_fAmount = fCumulative;
        return t;
    }

    void Build(CDistributePrice& dist, const std::vector<TickRecord>& ticks, const VIEW_ATTR_12& attr)
    {
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(dist.SetTicks(ticks.data(), static_cast<int>(ticks.size())));
        dist.Build(&attr);
    }

    VIEW_ATTR_12 m_share = Attr(0, ROW_SHARE);
    VIEW_ATTR_12 m_futures = Attr(1, 0);
};

TEST_F(DistributeGridTest, CellsOfPriceRows)
{
    CDistributePrice dist;
    // Totals are 1200 at 10.05, 300 at 10.02 and 2500 at 10.00, 4000 in all. The buy rate at 10.05
    // is 500 / 1200 = 41.67%, and its share of the day is 1200 / 4000 = 30%.
    Build(dist, { Tick(1005, 500, 0), Tick(1005, 700, 1), Tick(1002, 300, 0), Tick(1000, 2500, 1) }, m_share);
    EXPECT_TRUE(DistributionInHundreds(&m_share));
    EXPECT_FALSE(DistributionInHundreds(&m_futures));
    struct Case {
        int iColumn, iRow;
        const char* szText;
        int iColor;
    };
    const Case cases[] = {
        { 0, 0, "成交价", CLR_HEADER_TEXT },     { 1, 0, "成交量--占比", CLR_HEADER_TEXT },
        { 2, 0, "竞买率", CLR_HEADER_TEXT },     { 0, 1, " 10.05", CLR_ABOVE },
        { 0, 2, " 10.02", CLR_EQUAL },           { 0, 3, " 10.00", CLR_BELOW },
        { 1, 1, "12", CLR_VOLUME_TEXT },         { 1, 3, "25", CLR_FLASH_ABOVE }, // the busiest price
        { 2, 1, "41.67%", CLR_PANEL_CAPTION },   { 2, 3, "0.00%", CLR_PANEL_CAPTION },
    };
    for (const Case& c : cases) {
        DistributionCell cell = FormatDistributionCell(dist, c.iColumn, c.iRow, false, true, 200);
        EXPECT_EQ(GbkToUtf8(cell.sText), c.szText) << c.iColumn << "/" << c.iRow;
        EXPECT_EQ(cell.iColor, c.iColor) << c.iColumn << "/" << c.iRow;
    }
    DistributionCell busy = FormatDistributionCell(dist, 1, 1, false, false, 200);
    EXPECT_EQ(busy.sText, "1200") << "futures-style volumes as they are";
    // Bars are measured against the busiest price, not the day's total: 700 of 2500 in a room of
    // 200 is 56 pixels, and the buyers' 500 make 40.
    EXPECT_EQ(busy.iBarA, 700 * 200 / 2500);
    EXPECT_EQ(busy.iBarB, 500 * 200 / 2500);
    EXPECT_EQ(busy.sShare, "30.00%");
    EXPECT_TRUE(FormatDistributionCell(dist, 1, 5, false, true, 200).sText.empty()) << "no rows past the prices";

    // A distribution that was never built has no prices, and asking for a row must still give an
    // empty cell.
    CDistributePrice none;
    EXPECT_EQ(FormatDistributionCell(none, 1, 1, false, true, 200).sText, "");
}

TEST_F(DistributeGridTest, FuturesClassificationRows)
{
    CDistributePrice dist;
    // Open interest goes from 1000 to 1006 to 1010. The first trade's change equals its volume of
    // 6, and the second opens 4 out of 10.
    Build(dist, { Tick(5000, 6, 0, 1006), Tick(5001, 10, 0, 1010) }, m_futures); // double open, long open 4
    ASSERT_EQ(dist.GetRows().size(), 2u);
    const int R = 2;
    EXPECT_EQ(FormatDistributionCell(dist, 0, R + 1, true, false, 160).sText, "") << "an empty row first";
    DistributionCell doubleOpen = FormatDistributionCell(dist, 0, R + 4, true, false, 160);
    EXPECT_EQ(GbkToUtf8(doubleOpen.sText), "双开");
    EXPECT_TRUE(doubleOpen.bCentred);
    DistributionCell total = FormatDistributionCell(dist, 1, R + 4, true, false, 160);
    EXPECT_EQ(total.sText, "6");
    // Class bars use the total volume of 16 as full length, unlike price bars: 6 * 160 / 16 is 60
    // pixels.
    EXPECT_EQ(total.iBarA, 6 * 160 / 16);
    EXPECT_EQ(total.iColorA, CLR_ABOVE);
    EXPECT_EQ(total.sShare, "37.50%");
    DistributionCell longOpen = FormatDistributionCell(dist, 1, R + 6, true, false, 160);
    EXPECT_EQ(longOpen.sText, "10");
    // The counter-part is volume less change, 10 - 4 = 6, drawn on the same scale as the bar.
    EXPECT_EQ(longOpen.iCounter, 6 * 160 / 16) << "the counter-part of 10 traded, 4 opened";
    EXPECT_EQ(FormatDistributionCell(dist, 1, R + 7, true, false, 160).iColorA, CLR_BELOW);
    EXPECT_EQ(FormatDistributionCell(dist, 1, R + 4, false, false, 160).sText, "") << "only futures classify";
}

TEST_F(DistributeGridTest, PaintedRowShowsBothBars)
{
    CDistributePrice dist;
    // With a single price this row is also the busiest, so its two bars together fill the whole
    // room: 140 + 100 = 240 pixels.
    Build(dist, { Tick(1005, 500, 0), Tick(1005, 700, 1) }, m_share);
    CANVAS canvas(360, 24);
    RECT rc { 0, 0, 360, 24 };
    DrawDistributionRow(canvas.hdc, rc, dist, 1, 1, false, true);
    QImage image = canvas.Image();
    SaveTestPicture(image, "distribution_row.png");
    const PIXELS other = PixelsOf(image, ColorFromRef(ColorScheme[CLR_BELOW]).rgb());
    const PIXELS buy = PixelsOf(image, ColorFromRef(ColorScheme[CLR_ABOVE]).rgb());
    // Room 240 px: 700 / 1200 and 500 / 1200 of it, rows 5 to 18.
    EXPECT_EQ(other.size(), 140u * 14);
    EXPECT_EQ(buy.size(), 100u * 14);
    // The size checks above don't stop the test, and taking the first or last element of an empty
    // set is undefined.
    ASSERT_FALSE(other.empty());
    ASSERT_FALSE(buy.empty());
    EXPECT_LT(other.rbegin()->first, buy.begin()->first) << "other volume first, then the buyers'";
    EXPECT_EQ(image.pixel(1, 1), ColorFromRef(ColorScheme[CLR_BACKGROUND]).rgb());
    EXPECT_FALSE(PixelsOf(image, ColorFromRef(ColorScheme[CLR_FLASH_ABOVE]).rgb()).empty()) << "the busiest row's volume";
}

} // namespace
