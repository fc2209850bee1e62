/*
 * Checks how _TickData and the chart helpers turn the minute records of a trading day into points,
 * price and volume lines, time labels and averages. A day is loaded first, then given its scale,
 * margins and rectangle, then laid out, and only after that are the getters read. Layout takes the
 * scale from members the tests set by hand, so the drawn range does not follow from the records.
 * Fixed pixel values belong to a chart 801 wide and 418 high. The closing test needs no day: it
 * holds the quick price row searches against the plain scan.
 */
#include "ChartFixture.h"

#include "client/charts/DrawView.h"
#include "client/charts/TrendDay.h"
#include "include/EMEMOP.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Loading and layout share one stock attribute. A futures day cannot go through LayOut, which
// passes m_attr and sets no open interest range, so such a test lays its day out itself.
class TrendDayTest : public ChartTree {
protected:
    // A day of the share with a full 241-point day around 1000, laid out in a chart of the
    // given height.
    void LayOut(_TickData& day, int iHeight, float fRatio = 0.7f, int k = 0, int iWidth = 801)
    {
        // The range reaches 20 to each side of the reference. With four steps each way the lines
        // are 5 apart, and the outer ones stand at plus and minus 2 percent. Layout reads these
        // members, so they are set before it runs.
        day.m_uHigh = 1020;
        day.m_uLow = 980;
        day.m_uReference = 1000;
        day.m_fMaxVolume = 40;
        // Side margins of 60 leave 801 - 120 = 681 px for the plot, from x 60 to x 741. The 18
        // comes back as the y where the first time line starts, the 16 as the foot of the volume
        // plot at 418 - 16 = 402.
        day.SetMargins(60, 60, 18, 30, 16);
        day.SetRect({ 0, 0, iWidth, iHeight });
        day.Layout(&m_attr, fRatio, k);
    }

    void LoadDay(_TickData& day, const std::vector<TrendRecord>& records)
    {
        // A fatal assertion in a helper ends only the helper, so after a failed load the calling
        // test still runs on.
        ASSERT_TRUE(day.LoadHistoryRecords(records.data(), static_cast<int>(records.size()), &m_attr));
    }

    VIEW_ATTR_12 m_attr = Attr(0, ROW_SHARE);
};

TEST_F(TrendDayTest, ConvertTrendRecordsTurnsCumulativeFieldsIntoMinutes)
{
    // Volume and amount add up over the day: volumes of 100, 150 and 190 give minutes of 100, 150
    // - 100 = 50 and 190 - 150 = 40. The first record has no predecessor and keeps its own value.
    TrendRecord source[3] = {
        { 1000, 100, 5000, 100000, 7, 8, 9 },
        { 1010, 150, 7000, 150500, 7, 8, 9 },
        { 1005, 190, 9000, 190700, 7, 8, 9 },
    };
    TrendRecord dest[3];
    // The 0xAB fill marks entries nobody wrote, so a write beyond the requested count shows as a
    // price other than 0xABABABAB.
    std::memset(dest, 0xAB, sizeof dest);
    EXPECT_EQ(TDrawView::ConvertTrendRecords(0, source, 0, dest), 0);
    EXPECT_EQ(dest[0].m_uPrice, 0xABABABABu) << "count 0 writes nothing";

    ASSERT_EQ(TDrawView::ConvertTrendRecords(0, source, 1, dest), 1);
    EXPECT_EQ(dest[0].m_uPrice, 1000u);
    EXPECT_EQ(dest[0].m_fVolume, 100.0f);
    EXPECT_EQ(dest[0].m_fAmount, 5000.0f);
    EXPECT_EQ(dest[0].m_fPriceVolume, 100000.0f);
    EXPECT_EQ(dest[0].m_uOpen, 0u) << "the fields the charts do not read are zeroed";
    EXPECT_EQ(dest[1].m_uPrice, 0xABABABABu);

    // Stock market: volume and amount per minute; futures: open interest kept as it is.
    ASSERT_EQ(TDrawView::ConvertTrendRecords(0, source, 3, dest), 3);
    EXPECT_EQ(dest[1].m_fVolume, 50.0f);
    EXPECT_EQ(dest[2].m_fVolume, 40.0f);
    EXPECT_EQ(dest[2].m_fAmount, 2000.0f);
    EXPECT_EQ(dest[2].m_fPriceVolume, 190700.0f) << "the turnover stays cumulative";
    // With 1 as the first argument the volume is still differenced to 40, but the amount stays
    // 9000 instead of becoming 9000 - 7000 = 2000. Open interest is a level, not a running total,
    // so a difference would lose it.
    ASSERT_EQ(TDrawView::ConvertTrendRecords(1, source, 3, dest), 3);
    EXPECT_EQ(dest[2].m_fVolume, 40.0f);
    EXPECT_EQ(dest[2].m_fAmount, 9000.0f);
}

TEST_F(TrendDayTest, PriceUnitFollowsDivisorAndDecimals)
{
    struct Case {
        DWORD uDivisor;
        int iDecimals;
        unsigned uUnit;
    };
    // The unit is the divisor over ten to the power of the decimals: 1000 with 2 decimals gives
    // 1000 / 100 = 10, and 10000 with 3 gives 10000 / 1000 = 10. It is the smallest displayed
    // step, counted in stored integer prices.
    for (Case c : { Case { 1000, 2, 10 }, Case { 100, 2, 1 }, Case { 1000, 0, 1000 }, Case { 1, 0, 1 },
                    Case { 10000, 3, 10 }, Case { 100000, 2, 1000 } }) {
        m_pStocks->m_pNameTable[ROW_FINE].m_uPriceDivisor = c.uDivisor;
        m_pStocks->m_pNameTable[ROW_FINE].m_byDecimals = static_cast<BYTE>(c.iDecimals);
        VIEW_ATTR_12 attr = Attr(0, ROW_FINE);
        EXPECT_EQ(CalcPriceUnit(&attr), c.uUnit) << c.uDivisor << " with " << c.iDecimals << " decimals";
    }
    // A row that is not found gets a unit of 1, which a caller can still divide by.
    VIEW_ATTR_12 missing = Attr(0, 77);
    EXPECT_EQ(CalcPriceUnit(&missing), 1u);
}

TEST_F(TrendDayTest, MinuteStampsShareTheBreakSlotAndEndOnTheClose)
{
    _TickData day;
    LoadDay(day, Minutes(std::vector<DWORD>(241, 1000)));
    LayOut(day, 418);
    const TrendPoint* p = day.GetPricePoints();
    ASSERT_NE(p, nullptr);
    struct Stamp {
        int iSlot, iHour, iMinute;
    };
    // Slots count trading minutes, not clock minutes. Slot 120 is 9:30 plus 120 minutes, 11:30,
    // and slot 121 is already 13:01, so 13:00 has no slot of its own.
    for (Stamp s : { Stamp { 0, 9, 30 }, Stamp { 1, 9, 31 }, Stamp { 119, 11, 29 }, Stamp { 120, 11, 30 },
                     Stamp { 121, 13, 1 }, Stamp { 239, 14, 59 }, Stamp { 240, 15, 0 } }) {
        EXPECT_EQ(p[s.iSlot].iHour, s.iHour) << "slot " << s.iSlot;
        EXPECT_EQ(p[s.iSlot].iMinute, s.iMinute) << "slot " << s.iSlot;
    }
    // Points run from the plot's left edge to its right edge, one slot per minute.
    EXPECT_EQ(p[0].x, 60);
    EXPECT_EQ(p[240].x, 740) << "at most a pixel inside the right labels";
    // Integer arithmetic drops the half pixel: 120 * 681 / 240 is 340, which puts the point at x
    // 400.
    EXPECT_EQ(p[120].x, 60 + 120 * 681 / 240);
}

TEST_F(TrendDayTest, TimeLinesFallOnHalfHoursAndLabelsAreThinned)
{
    _TickData day;
    LoadDay(day, Minutes(std::vector<DWORD>(241, 1000)));
    LayOut(day, 418);
    std::vector<std::string> texts;
    for (int i = 0; i < day.GetTimeLabelCount(); i++)
        texts.push_back(day.GetTimeLabels()[i].szText);
    // 13:00 is absent because it falls on the slot of 11:30. The nine labels belong to the nine
    // time lines by index, which the loop over narrow charts relies on.
    EXPECT_EQ(texts, (std::vector<std::string> { "09:30", "10:00", "10:30", "11:00", "11:30", "13:30", "14:00",
                                                 "14:30", "15:00" }));
    ASSERT_EQ(day.GetTimeLineCount(), 9);
    const TrendTimeLine* lines = day.GetTimeLines();
    EXPECT_EQ(lines[0].x1, 59) << "the first line moves a pixel left";
    EXPECT_EQ(lines[4].x1, 60 + 120 * 681 / 240) << "11:30 on the slot after the break";
    EXPECT_EQ(lines[8].x1, 741) << "the last line on the plot edge, where the points stop a pixel short";
    // The code is the hour times 100 plus the minute, so 10:00 becomes 1000.
    EXPECT_EQ(lines[1].iTimeCode, 1000);
    EXPECT_EQ(lines[6].iTimeCode, 1400);
    EXPECT_EQ(lines[0].y1, 18) << "the only day's first line starts under the title";
    EXPECT_EQ(lines[8].y1, 18);
    EXPECT_EQ(lines[3].y1, 36);

    // Narrow: shown labels stay a label width + 5 apart.
    for (int iWidth : { 801, 400, 260, 180 }) {
        _TickData narrow;
        LoadDay(narrow, Minutes(std::vector<DWORD>(241, 1000)));
        LayOut(narrow, 418, 0.7f, 0, iWidth);
        // Starts far to the left so that the first shown label passes the distance check.
        int iLast = -1000;
        int iShown = 0;
        for (int i = 0; i < narrow.GetTimeLabelCount(); i++) {
            if (!narrow.GetTimeLabels()[i].bShown)
                continue;
            int x = narrow.GetTimeLines()[i].x1;
            // At 801 px half hours lie about 30 * 681 / 240 = 85 px apart and nothing has to be
            // dropped. At 260 px the plot is only 140 px wide and half hours are about 17 px
            // apart, so labels must be skipped to keep 35 px.
            EXPECT_GE(x - iLast, 35) << "width " << iWidth << " label " << i;
            iLast = x;
            iShown++;
        }
        EXPECT_TRUE(narrow.GetTimeLabels()[0].bShown);
        EXPECT_GE(iShown, 2) << "width " << iWidth;
        if (iWidth == 801) {
            EXPECT_EQ(iShown, 9);
        }
    }
}

TEST_F(TrendDayTest, PriceLinesAroundTheReferenceAndTheirLabels)
{
    _TickData day;
    LoadDay(day, Minutes({ 1000, 1010, 990 }));
    LayOut(day, 418); // P = 256: k = 4, nine lines 32 px apart
    // The price part ends at 418 * 0.7, cut to 292, and its top line is at 36, which leaves the
    // 256 px. 256 / 60 gives 4 steps on each side of the reference, and 256 / 8 the 32 px.
    ASSERT_EQ(day.GetPriceLineCount(), 9);
    const TrendLine* L = day.GetPriceLines();
    EXPECT_EQ(L[0].y1, 36);
    EXPECT_EQ(L[8].y1, 292);
    // Kind 2 is the reference line itself, kind 1 a line above it and kind 3 one below.
    EXPECT_EQ(L[4].byKind, 2);
    EXPECT_FLOAT_EQ(L[4].fValue, 1000);
    EXPECT_FLOAT_EQ(L[0].fValue, 1020);
    EXPECT_FLOAT_EQ(L[2].fValue, 1010);
    EXPECT_FLOAT_EQ(L[8].fValue, 980);
    EXPECT_FLOAT_EQ(L[0].fPercent, 2.0f);
    EXPECT_FLOAT_EQ(L[8].fPercent, -2.0f);
    EXPECT_EQ(L[1].byKind, 1);
    EXPECT_EQ(L[7].byKind, 3);
    for (int i = 0; i < 9; i++)
        EXPECT_TRUE(L[i].bShown);

    // Above the scale: a pixel under the top line; below: two pixels over the bottom line.
    EXPECT_EQ(day.PriceToY(1100), L[0].y1 + 1);
    EXPECT_EQ(day.PriceToY(900), L[8].y1 - 2);
    EXPECT_EQ(day.PriceToY(1020), L[0].y1 + 1) << "never on the top line's row";
    EXPECT_EQ(day.PriceToY(980), L[8].y1 - 2);
    EXPECT_EQ(day.PriceToY(1005), L[3].y1);
    // A step of 5 covers 32 px, so 2.5 above the reference is 16 px above its line at y 164.
    EXPECT_EQ(day.PriceToY(1002.5), L[4].y1 - 16);
    EXPECT_EQ(day.GetPricePoints()[1].y, day.PriceToY(1010));

    // Back from y: the line values on the lines, -1 off the scale.
    EXPECT_EQ(day.YToPrice(L[2].y1), 1010);
    EXPECT_EQ(day.YToPrice(L[4].y1 - 16), 1002) << "whole price units, truncated";
    // PriceToY pulls prices beyond the scale back inside, but YToPrice does not do the same for
    // rows: a row one pixel outside has no price.
    EXPECT_EQ(day.YToPrice(L[0].y1 - 1), -1);
    EXPECT_EQ(day.YToPrice(L[8].y1 + 1), -1);

    // A given step count and a fixed step between lines.
    _TickData stepped;
    LoadDay(stepped, Minutes({ 1000 }));
    // Has to be set before the layout. Two steps of 3 on each side then give 1006 down to 994,
    // whatever the day's high and low are.
    stepped.m_iPriceStep = 3;
    LayOut(stepped, 418, 0.7f, 2);
    ASSERT_EQ(stepped.GetPriceLineCount(), 5);
    EXPECT_FLOAT_EQ(stepped.GetPriceLines()[0].fValue, 1006);
    EXPECT_FLOAT_EQ(stepped.GetPriceLines()[4].fValue, 994);

    // Lines closer than 18 px hide every price label.
    _TickData crowded;
    LoadDay(crowded, Minutes({ 1000 }));
    LayOut(crowded, 418, 0.7f, 8); // 256 / 16 = 16 px
    for (int i = 0; i < crowded.GetPriceLineCount(); i++)
        EXPECT_FALSE(crowded.GetPriceLines()[i].bShown);
}

TEST_F(TrendDayTest, TallChartsStayWithinTheLineTables)
{
    _TickData day;
    LoadDay(day, Minutes(std::vector<DWORD>(241, 1000)));
    LayOut(day, 6000, 0.9f); // P / 60 would ask for 89 steps
    // 6000 * 0.9 less the 36 px on top is 5364, and 5364 / 60 = 89 steps a side would overrun a
    // table of fixed size. The cap counts steps on one side, hence twice the cap plus the
    // reference line.
    EXPECT_EQ(day.GetPriceLineCount(), 2 * TREND_MAX_PRICE_STEPS + 1);
    EXPECT_LE(day.GetVolumeLineCount(), TREND_LINES);
    _TickData big;
    LoadDay(big, Minutes(std::vector<DWORD>(241, 1000)));
    LayOut(big, 30000, 0.1f);
    // Volume is scaled from zero upward only, so its cap gives one line more than steps, not twice
    // as many.
    EXPECT_EQ(big.GetVolumeLineCount(), TREND_MAX_VOLUME_STEPS + 1);
    EXPECT_LE(big.GetPriceLineCount(), TREND_LINES);
}

TEST_F(TrendDayTest, AverageLineFollowsTurnoverOverVolume)
{
    // The first minute without volume takes its own price; later ones the running average.
    std::vector<TrendRecord> records = Minutes({ 1005, 1010, 1000, 1000 });
    records[0].m_fVolume = 0;
    records[1].m_fVolume = 10;
    records[2].m_fVolume = 30;
    records[3].m_fVolume = 0;
    _TickData day;
    LoadDay(day, records);
    LayOut(day, 418);
    const TrendPoint* a = day.GetAvgPoints();
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a[0].fValue, 1005);
    EXPECT_EQ(a[0].y, day.PriceToY(1005));
    EXPECT_FLOAT_EQ(a[1].fValue, 1010);
    // The price is weighted by volume: (10100 + 30000) / 40 = 1002.5. The first minute carries no
    // weight, so its 1005 does not enter.
    EXPECT_FLOAT_EQ(a[2].fValue, (1010.0f * 10 + 1000 * 30) / 40);
    EXPECT_FLOAT_EQ(a[3].fValue, a[2].fValue) << "a minute without volume repeats the last point";
    EXPECT_EQ(a[3].y, a[2].y);
    EXPECT_EQ(a[2].x, day.GetPricePoints()[2].x);

    // A recorded cumulative turnover wins over the price.
    records[2].m_fPriceVolume = 50000;
    _TickData turnover;
    LoadDay(turnover, records);
    LayOut(turnover, 418);
    // The recorded turnover gives 1250 instead of 1002.5. That is above the scale's 1020, and the
    // value is still reported unclipped.
    EXPECT_FLOAT_EQ(turnover.GetAvgPoints()[2].fValue, 50000.0f / 40);

    // A day without any volume has no average line.
    _TickData quiet;
    LoadDay(quiet, Minutes({ 1000, 1001, 1002 }, 0.0f));
    LayOut(quiet, 418);
    EXPECT_EQ(quiet.GetAvgPoints(), nullptr);
}

TEST_F(TrendDayTest, VolumeScaleBarsAndOpenInterest)
{
    std::vector<TrendRecord> records = Minutes({ 1000, 1000, 1000 });
    records[1].m_fVolume = 40;
    records[2].m_fVolume = 0;
    _TickData day;
    LoadDay(day, records);
    LayOut(day, 418); // volume area 292..418: Q = 92, n = 2
    // The top line is at 292 + 18 = 310 and the foot at 402, which gives the 92 px. Two steps of
    // 46 px make three lines.
    ASSERT_EQ(day.GetVolumeLineCount(), 3);
    const TrendLine* V = day.GetVolumeLines();
    EXPECT_EQ(V[0].y1, 292 + 18);
    EXPECT_EQ(V[2].y1, 292 + 18 + 92);
    EXPECT_FLOAT_EQ(V[0].fValue, 40);
    EXPECT_FLOAT_EQ(V[1].fValue, 20);
    EXPECT_FLOAT_EQ(V[1].fPercent, 50);
    EXPECT_EQ(V[2].x1, 0) << "the foot line spans the whole width";
    const TrendPoint* bars = day.GetVolumeBars();
    // 40 equals m_fMaxVolume, so this bar gets the full 92 - 2 = 90 px and ends at y 312.
    EXPECT_EQ(bars[1].y, 402 - 90) << "the largest minute fills the plot less 2 px";
    EXPECT_EQ(bars[2].y, 402);
    EXPECT_EQ(day.YToVolume(V[1].y1), 20);
    EXPECT_EQ(day.GetOpenInterestPoints(), nullptr) << "stocks have no open interest";

    VIEW_ATTR_12 futures = Attr(1, 0);
    std::vector<TrendRecord> oi = Minutes({ 5000, 5010 });
    oi[0].m_fAmount = 100;
    oi[1].m_fAmount = 140;
    _TickData fday;
    ASSERT_TRUE(fday.LoadHistoryRecords(oi.data(), 2, &futures));
    fday.m_uHigh = 5020;
    fday.m_uLow = 4980;
    fday.m_uReference = 5000;
    fday.m_fMaxVolume = 20;
    // Open interest has its own range beside the volume's, and like the volume maximum it must be
    // known before Layout.
    fday.m_fMinOI = 100;
    fday.m_fMaxOI = 140;
    fday.SetMargins(60, 60, 18, 30, 16);
    fday.SetRect({ 0, 0, 801, 418 });
    fday.Layout(&futures, 0.7f, 0);
    const TrendLine* F = fday.GetVolumeLines();
    EXPECT_FLOAT_EQ(F[0].fValue2, 140);
    // Open interest runs from its maximum on the top line to its minimum on the middle line, not
    // down to zero at the foot. The 100 of the first minute therefore lies at the middle line's
    // row.
    EXPECT_FLOAT_EQ(F[1].fValue2, 100);
    ASSERT_NE(fday.GetOpenInterestPoints(), nullptr);
    EXPECT_EQ(fday.GetOpenInterestPoints()[1].y, F[0].y1 + 1) << "the top value is never on the top row";
    EXPECT_EQ(fday.GetOpenInterestPoints()[0].y, F[1].y1);
}

TEST_F(TrendDayTest, NoVolumeAreaAtFullRatio)
{
    _TickData day;
    LoadDay(day, Minutes({ 1000, 1001 }));
    LayOut(day, 418, 1.0f);
    // A negative bottom marks the missing volume area and is not a position; GetVolumeArea answers
    // -1 for both ends instead of passing it on.
    EXPECT_EQ(day.m_iPriceBottom, -10);
    int iTop = 0, iBottom = 0;
    day.GetVolumeArea(&iTop, &iBottom);
    EXPECT_EQ(iTop, -1);
    EXPECT_EQ(iBottom, -1);
    EXPECT_EQ(day.GetVolumeLineCount(), 0);
    EXPECT_GT(day.GetPriceLineCount(), 0);
}

TEST_F(TrendDayTest, LowChartsDropTitlesAndHideAnchors)
{
    struct Case {
        int iHeight;
        float fRatio;
        bool bTitleShown, bVolumeShown;
    };
    for (Case c : { Case { 418, 0.7f, true, true }, Case { 60, 0.95f, true, true }, Case { 60, 0.7f, true, false },
                    Case { 80, 0.0f, false, true }, Case { 60, 0.9f, true, false } }) {
        _TickData day;
        LoadDay(day, Minutes({ 1000, 1001 }));
        LayOut(day, c.iHeight, c.fRatio);
        const TrendAnchor* a = day.GetLabelPositions();
        SCOPED_TRACE(testing::Message() << c.iHeight << " px at " << c.fRatio);
        EXPECT_EQ(a[0].x != TREND_HIDDEN, c.bTitleShown);
        EXPECT_EQ(a[1].x != TREND_HIDDEN, c.bTitleShown);
        if (c.fRatio <= 0.9f) {
            EXPECT_EQ(a[2].x != TREND_HIDDEN, c.bVolumeShown);
        }
        EXPECT_GT(day.GetPriceLineCount(), 0);
        // Even in a chart 60 px high, where the usual title rows leave little room, the points
        // must not leave the rectangle.
        for (int i = 0; i < day.GetPointCount(); i++) {
            EXPECT_GE(day.GetPricePoints()[i].y, 0);
            EXPECT_LE(day.GetPricePoints()[i].y, c.iHeight);
        }
    }
}

TEST_F(TrendDayTest, CountsAndBuffers)
{
    _TickData day;
    std::vector<TrendRecord> records = Minutes(std::vector<DWORD>(1441, 1000));
    LoadDay(day, records);
    day.SetCount(1441);
    EXPECT_EQ(day.GetCount(), 1441);
    EXPECT_EQ(day.GetRecords()[1440].m_uPrice, 1000u) << "the full count zeroes nothing";
    // Shortening clears the record just past the new end, while those below the count keep their
    // values.
    day.SetCount(1000);
    EXPECT_EQ(day.GetRecords()[999].m_uPrice, 1000u);
    EXPECT_EQ(day.GetRecords()[1000].m_uPrice, 0u);
    // A negative count is a state, not a length: it is kept as given and clears no records,
    // whereas a count that is too large is cut to TREND_RECORDS.
    day.SetCount(-1);
    EXPECT_EQ(day.GetCount(), -1) << "a pending day";
    EXPECT_EQ(day.GetRecords()[999].m_uPrice, 1000u);
    day.SetCount(5000);
    EXPECT_EQ(day.GetCount(), TREND_RECORDS);

    // More agent records than a day holds are cut at the buffer.
    std::vector<TrendRecord> many = Minutes(std::vector<DWORD>(3000, 1000));
    _TickData today;
    ASSERT_TRUE(today.LoadRecords(many.data(), 3000, &m_attr));
    EXPECT_EQ(today.GetCount(), TREND_RECORDS);
    LayOut(today, 418);
    EXPECT_EQ(today.GetMaxPrice(), 1000u);

    // The record buffer cannot be had: the memory box, false, no records.
    _TickData starved;
    // Armed directly before the load, so that the allocation that fails is the one for its
    // records.
    EMemFailNextAllocations(1);
    EXPECT_FALSE(starved.LoadRecords(many.data(), 10, &m_attr));
    EXPECT_EQ(starved.GetCount(), 0);
    // One box for the whole test also shows that the loads before it, the one cut at the buffer
    // included, raised none.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "错误: 内存不足，图形无法显示。");
}

TEST_F(TrendDayTest, ExtremesAndOpenInterestFill)
{
    std::vector<TrendRecord> records = Minutes({ 1003, 0, 1009, 998 });
    records[0].m_fAmount = 0;
    records[1].m_fAmount = -1;
    records[2].m_fAmount = 120;
    records[3].m_fAmount = 130;
    records[2].m_fVolume = 55;
    _TickData day;
    LoadDay(day, records);
    EXPECT_EQ(day.GetMaxPrice(), 1009u);
    EXPECT_EQ(day.GetMinPrice(), 0u) << "zeros count";
    EXPECT_EQ(day.GetMaxVolume(), 55.0f);
    // The leading 0 and -1 take the first positive value, 120. Filling comes before the extremes
    // are read, so the minimum is 120 and not a placeholder.
    day.FillOpenInterest();
    EXPECT_EQ(day.GetRecords()[0].m_fAmount, 120.0f);
    EXPECT_EQ(day.GetRecords()[1].m_fAmount, 120.0f);
    EXPECT_EQ(day.GetMinOpenInterest(), 120.0f);
    EXPECT_EQ(day.GetMaxOpenInterest(), 130.0f);
    _TickData empty;
    EXPECT_EQ(empty.GetMaxPrice(), 0u);
    EXPECT_EQ(empty.GetMinPrice(), 0u);
}

} // namespace

// The row of a price found by halving the lines, or at the pair the last call found, gives what
// the scan from the top gives, over lines with equal neighbours, prices on every line, between
// them, beyond both ends and NaN.
TEST(IntradayPriceRowTest, HalvingDescendingLinesFindsTheRowTheScanFinds)
{
    // Repeated values are the hard part: with 3, 3, 2, 1, 1, 1, 0 a price of 1 fits several
    // neighbouring pairs, and the halving has to settle on the one the scan meets first.
    const std::vector<std::vector<float>> scales = {
        {110, 105, 100, 95, 90},
        {3, 3, 2, 1, 1, 1, 0},
        {7.5f, 7.25f},
        {4, 4, 4},
    };
    for (const std::vector<float>& values : scales) {
        std::vector<TrendLine> lines(values.size());
        for (size_t i = 0; i < lines.size(); i++) {
            lines[i].fValue = values[i];
            // Rows 37 px apart make the wrong pair show up as a different y.
            lines[i].y1 = lines[i].y2 = 20 + 37 * static_cast<int>(i);
        }
        const int n = static_cast<int>(lines.size());
        // Halving depends on this order. Equal neighbours still count as descending, as 4, 4, 4
        // must pass.
        ASSERT_TRUE(IntradayRowsDescend(lines.data(), n));
        std::vector<double> prices = {std::nan(""), values.front() + 1.0, values.back() - 1.0};
        for (float v : values)
            for (double d : {-0.3, 0.0, 0.01, 0.5})
                prices.push_back(v + d);
        // Each price also with every pair as the one the last call found.
        for (double p : prices)
            for (int iLift : {0, 1})
                for (int iPair = -1; iPair < n; iPair++) {
                    SCOPED_TRACE(testing::Message() << "lines from " << values.front() << " to " << values.back()
                                                    << ", price " << p << ", last pair " << iPair);
                    const int iScanned = IntradayPriceRow(lines.data(), n, p, iLift, -7);
                    EXPECT_EQ(IntradayPriceRow(lines.data(), n, p, iLift, -7, true), iScanned);
                    // The search takes the kept pair by address, so it gets a copy and the loop
                    // variable stays untouched. n lines form pairs 0 to n - 2; the loop also tries
                    // -1 and n - 1, which are no pairs, and a useless hint must not change the
                    // result.
                    int iKept = iPair;
                    EXPECT_EQ(IntradayPriceRow(lines.data(), n, p, iLift, -7, true, &iKept), iScanned);
                }
    }
    // A scale that rises somewhere is not taken for a descending one.
    std::vector<TrendLine> rising(3);
    // The ends alone fall from 5 to 1; only comparing neighbours reveals the rise from 5 to 6.
    rising[0].fValue = 5;
    rising[1].fValue = 6;
    rising[2].fValue = 1;
    EXPECT_FALSE(IntradayRowsDescend(rising.data(), 3));
}
