/*
 * Checks the multi-day trend chart model from minute records through to price scale, grid lines,
 * day rectangles and cursor walks. A test writes the quote first, then loads today, puts recalled
 * days in front of it, sets the rectangle and lays out; the results are read from the model's
 * fields and its days. The quote must come first, because a last price of zero makes today load
 * empty and the previous close steers the price scale. Days are indexed from the oldest, so today
 * is the last one, and the cursor is a day index with a minute index.
 */
#include "ChartFixture.h"

#include "client/charts/MultiTrend.h"
#include "dio/DayStep.h"
#include "include/EMEMOP.h"

namespace {

class MultiTrendTest : public ChartTree {
protected:
    // The last price must not be zero, or LoadToday gives an empty day whatever minutes it is
    // handed. The previous close of 1000 is the reference that most expected scales are mirrored
    // around.
    void SetUp() override
    {
        ChartTree::SetUp();
        RealDataRecord& real = Real(0, ROW_SHARE);
        real.m_uPrevClose = 1000;
        real.m_uLast = 1000;
    }

    // Today with the given minutes, laid out in a chart of the height given.
    // Today with the given minutes, then recalled days in front, laid out in a chart of the
    // height given.
    void LayOutToday(CMultiTrend& trend, const std::vector<TrendRecord>& minutes, int iHeight = 652,
                     const VIEW_ATTR_12* pAttr = nullptr, const std::vector<std::vector<TrendRecord>>& past = {})
    {
        if (!pAttr)
            pAttr = &m_attr;
        // Callers give each minute its own volume, but LoadToday takes running totals. The copy is
        // summed up in place: 5 and 5 become 5 and 10. Recalled days are passed on as they are.
        std::vector<TrendRecord> cumulative = minutes;
        for (size_t i = 1; i < cumulative.size(); i++)
            cumulative[i].m_fVolume += cumulative[i - 1].m_fVolume;
        ASSERT_NE(trend.LoadToday(cumulative.data(), static_cast<int>(cumulative.size()), pAttr), nullptr);
        // Each recalled day goes in front of those already there, so the list is given newest
        // first: { a, b } ends up as b, a, today.
        for (const auto& day : past)
            ASSERT_TRUE(trend.AddHistoryDay(day.data(), static_cast<int>(day.size()), pAttr));
        trend.SetRect({ 0, 0, 801, iHeight });
        trend.Layout(pAttr, 60, 60, 18, 30, 16);
    }

    // Sets the range by hand and works out the reference without a layout. CalcReferencePrice also
    // rewrites m_uLow and m_uHigh, which callers check afterwards.
    int Reference(CMultiTrend& trend, DWORD uLow, DWORD uHigh, const VIEW_ATTR_12* pAttr = nullptr)
    {
        trend.m_uLow = uLow;
        trend.m_uHigh = uHigh;
        return trend.CalcReferencePrice(pAttr ? pAttr : &m_attr);
    }

    VIEW_ATTR_12 m_attr = Attr(0, ROW_SHARE);
};

TEST_F(MultiTrendTest, ReferencePriceCentresTheRange)
{
    struct Case {
        DWORD uPrevClose, uLow, uHigh;
        uint32_t uProperty;
        int iReference;
        DWORD uWantLow, uWantHigh;
    };
    // With a reference, the side farther from it sets the half range. For 950..1020 around 1000
    // the distances are 50 and 20, so the range becomes 950..1050. For 1500..2500 the distance is
    // 1500, and the mirrored low of -500 is held at 0. Property 0x8 leaves the range as given and
    // takes its middle, (1010 + 1030) / 2 = 1020.
    const Case cases[] = {
        { 1000, 950, 1020, 0, 1000, 950, 1050 }, // the nearer side mirrors the farther
        { 1000, 990, 1100, 0, 1000, 900, 1100 },
        { 1000, 1000, 1000, 0, 1000, 900, 1100 }, // flat: +-10 %
        { 1000, 0, 0, 0, 1000, 900, 1100 }, // no price yet
        { 0, 0, 0, 0, 10000, 9000, 11000 }, // nothing at all: divisor x 100
        { 0, 980, 1030, 0, 1005, 980, 1030 }, // no previous close: the middle
        { 1000, 1010, 1030, 0x8, 1020, 1010, 1030 }, // not centred on the previous close
        { 1000, 1010, 1030, 0, 1000, 970, 1030 }, // reference under the range
        { 1000, 960, 990, 0, 1000, 960, 1040 }, // reference over the range
        { 1000, 1500, 2500, 0, 1000, 0, 2500 }, // a mirror below zero stops at zero
    };
    for (const Case& c : cases) {
        // The close is written before the attributes and the model are made, and each case gets a
        // new model, so no range is carried over from the case before.
        Real(0, ROW_SHARE).m_uPrevClose = c.uPrevClose;
        VIEW_ATTR_12 attr = Attr(0, ROW_SHARE, c.uProperty);
        CMultiTrend trend;
        SCOPED_TRACE(testing::Message() << c.uPrevClose << " in " << c.uLow << ".." << c.uHigh);
        EXPECT_EQ(Reference(trend, c.uLow, c.uHigh, &attr), c.iReference);
        EXPECT_EQ(trend.m_uLow, c.uWantLow);
        EXPECT_EQ(trend.m_uHigh, c.uWantHigh);
    }

    // A range narrower than a ten-thousandth of the price opens to that.
    Real(0, ROW_SHARE).m_uPrevClose = 1000000;
    CMultiTrend narrow;
    // The farther side is 50 away, less than 1000000 / 10000 = 100, so both sides open to 100.
    EXPECT_EQ(Reference(narrow, 1000000, 1000050), 1000000);
    EXPECT_EQ(narrow.m_uHigh, 1000100u);
    EXPECT_EQ(narrow.m_uLow, 999900u);
}

TEST_F(MultiTrendTest, ReferencePriceRoundsToThePriceUnit)
{
    VIEW_ATTR_12 fine = Attr(0, ROW_FINE); // divisor 1000, 2 decimals: unit 10
    // A last digit of 5 or more goes up to the next ten, so 12345 and 12349 both give 12350. 12344
    // is left as it is, not cut down to 12340.
    for (auto [uBase, iWant] : { std::pair { 12345u, 12350 }, { 12344u, 12344 }, { 12350u, 12350 }, { 12349u, 12350 } }) {
        Real(0, ROW_FINE).m_uPrevClose = uBase;
        CMultiTrend trend;
        EXPECT_EQ(Reference(trend, 12000, 12600, &fine), iWant) << uBase;
    }
}

TEST_F(MultiTrendTest, PriceStepsDivideTheSpanWhenTheyCan)
{
    // 652 px: P = 420, kMin 5, kMax 6.
    struct Case {
        DWORD uLow;
        int k, s;
    };
    // The span is 1000 less the low, and the larger step count is preferred. 988 leaves 12 = 6 x
    // 2; 980 leaves 20, which 6 does not divide but 5 x 4 does; 989 leaves 11, which neither
    // divides, so both results are 0. 996 leaves only 4, and gets six steps of the smallest size,
    // 1, reaching past the range.
    for (Case c : { Case { 988, 6, 2 }, Case { 980, 5, 4 }, Case { 989, 0, 0 }, Case { 996, 6, 1 } }) {
        // The quote's low and high agree with the minutes below, so the range is the same
        // whichever of them it is taken from.
        Real(0, ROW_SHARE).m_uLow = c.uLow;
        Real(0, ROW_SHARE).m_uHigh = 1000;
        CMultiTrend trend;
        LayOutToday(trend, Minutes({ 1000, c.uLow, 1000 }));
        SCOPED_TRACE(c.uLow);
        EXPECT_EQ(trend.m_iPriceSteps, c.k);
        EXPECT_EQ(trend.m_iPriceStep, c.s);
        const _TickData* pDay = trend.GetDay(0);
        // With a step the lines run k steps either side of the reference; without one they
        // divide the symmetric range.
        int n = pDay->GetPriceLineCount();
        // Lines run from the top price down. For k = 6 and s = 2 there are 13, from 1012 to 988.
        // Without a step the top mirrors the low: for 989 it is 2000 - 989 = 1011.
        if (c.k) {
            EXPECT_EQ(n, 2 * c.k + 1);
            EXPECT_FLOAT_EQ(pDay->GetPriceLines()[0].fValue, 1000.0f + c.k * c.s);
            EXPECT_FLOAT_EQ(pDay->GetPriceLines()[n - 1].fValue, 1000.0f - c.k * c.s);
        } else {
            EXPECT_FLOAT_EQ(pDay->GetPriceLines()[0].fValue, 2000.0f - c.uLow);
            EXPECT_FLOAT_EQ(pDay->GetPriceLines()[n - 1].fValue, c.uLow);
        }
        // The middle line lies on the reference in both cases.
        EXPECT_FLOAT_EQ(pDay->GetPriceLines()[n / 2].fValue, 1000.0f);
    }
}

TEST_F(MultiTrendTest, VolumeAndOpenInterestScalesRoundToTheLineCount)
{
    // 920 px: eight volume steps.
    struct Case {
        int iMarket;
        WORD wRow;
        float fVolume;
        float fWant;
    };
    // The top volume is rounded up to a multiple of the eight steps: 1234 becomes 8 x 155 = 1240,
    // and 1240 stays. A tiny volume of 5 is raised to 800, or 100 a step, in market 0, but only to
    // 8, or 1 a step, in market 1.
    for (Case c : { Case { 0, ROW_SHARE, 1234, 1240 }, Case { 0, ROW_SHARE, 1240, 1240 }, Case { 0, ROW_SHARE, 5, 800 },
                    Case { 0, ROW_INDEX, 5, 800 }, Case { 1, 0, 5, 8 } }) {
        VIEW_ATTR_12 attr = Attr(c.iMarket, c.wRow);
        Real(c.iMarket, c.wRow).m_uLast = 5000;
        Real(c.iMarket, c.wRow).m_uPrevClose = 5000;
        CMultiTrend trend;
        LayOutToday(trend, Minutes({ 5000, 5010 }, c.fVolume), 920, &attr);
        EXPECT_FLOAT_EQ(trend.m_fMaxVolume, c.fWant) << c.iMarket << "/" << c.wRow << " " << c.fVolume;
        // Eight steps need nine lines, counting both ends.
        EXPECT_EQ(trend.GetDay(0)->GetVolumeLineCount(), 9);
    }

    VIEW_ATTR_12 futures = Attr(1, 0);
    Real(1, 0).m_uLast = 5000;
    Real(1, 0).m_uPrevClose = 5000;
    struct OiCase {
        float fLow, fHigh, fWantHigh;
    };
    // The low end stays and the span is rounded up to a multiple of 4, never less than 4. A span
    // of 9 gives 12, so 1009 becomes 1012; a flat 1000 still opens to 1004.
    for (OiCase c : { OiCase { 1000, 1000, 1004 }, OiCase { 1000, 1002, 1004 }, OiCase { 1000, 1009, 1012 },
                      OiCase { 1000, 1012, 1012 } }) {
        std::vector<TrendRecord> minutes = Minutes({ 5000, 5010 });
        // For this futures row the minute's m_fAmount holds the open interest, so the scale is
        // driven through that field.
        minutes[0].m_fAmount = c.fLow;
        minutes[1].m_fAmount = c.fHigh;
        CMultiTrend trend;
        LayOutToday(trend, minutes, 920, &futures);
        EXPECT_FLOAT_EQ(trend.m_fMinOI, c.fLow);
        EXPECT_FLOAT_EQ(trend.m_fMaxOI, c.fWantHigh) << c.fLow << ".." << c.fHigh;
    }
}

TEST_F(MultiTrendTest, DaysShareTheWidth)
{
    // A lone day takes the whole width, has position 1 and shows all its time lines.
    CMultiTrend one;
    LayOutToday(one, Minutes(std::vector<DWORD>(241, 1000)));
    ASSERT_EQ(one.GetDayRects().size(), 1u);
    EXPECT_EQ(one.GetDayRects()[0].left, 1);
    EXPECT_EQ(one.GetDayRects()[0].right, 801);
    EXPECT_EQ(one.GetDay(0)->m_iPosition, 1);
    const _TickData* pOnly = one.GetDay(0);
    for (int i = 0; i < pOnly->GetTimeLineCount(); i++)
        EXPECT_TRUE(pOnly->GetTimeLines()[i].bShown) << i;

    CMultiTrend three;
    std::vector<TrendRecord> past = Minutes(std::vector<DWORD>(241, 990));
    LayOutToday(three, Minutes(std::vector<DWORD>(241, 1000)), 652, &m_attr, { past, past });
    ASSERT_EQ(three.GetDayCount(), 3);
    // The width left once a 60 px label column is taken off each side: 681, or 227 for each of
    // three days.
    const int W = 801 - 120;
    struct Want {
        int iPosition, iLeft, iRight, iLeftLabel, iRightLabel;
    };
    // The outer days are widened by the label column they carry, so the plots stay equally wide.
    // The rectangles come to 1..287, 288..514 and 515..801. Position is 2 for the first day, 4 for
    // one in the middle and 3 for the last.
    const Want want[] = {
        { 2, 1, W / 3 + 60, 60, 0 },
        { 4, W / 3 + 61, 2 * W / 3 + 60, 0, 0 },
        { 3, 2 * W / 3 + 61, W + 120, 0, 60 },
    };
    for (int d = 0; d < 3; d++) {
        const _TickData* pDay = three.GetDay(d);
        SCOPED_TRACE(d);
        EXPECT_EQ(pDay->m_iPosition, want[d].iPosition);
        EXPECT_EQ(three.GetDayRects()[d].left, want[d].iLeft);
        EXPECT_EQ(three.GetDayRects()[d].right, want[d].iRight);
        EXPECT_EQ(pDay->m_iLeftLabel, want[d].iLeftLabel);
        EXPECT_EQ(pDay->m_iRightLabel, want[d].iRightLabel);
        EXPECT_EQ(pDay->m_byHistory, d < 2);
        int iLines = pDay->GetTimeLineCount();
        ASSERT_GT(iLines, 2);
        // With several days side by side, only the first and last time line of each are shown.
        for (int i = 0; i < iLines; i++)
            EXPECT_EQ(pDay->GetTimeLines()[i].bShown, i == 0 || i == iLines - 1) << "line " << i;
        EXPECT_EQ(pDay->m_uLow, 990u) << "one scale for every day, mirrored around the close";
        EXPECT_EQ(pDay->m_uHigh, 1010u);
    }
    // Days leave from the front, so what remains at the end is today, whose history flag is 0.
    three.DropOldestDay();
    EXPECT_EQ(three.GetDayCount(), 2);
    three.KeepLastDay();
    ASSERT_EQ(three.GetDayCount(), 1);
    EXPECT_EQ(three.GetDay(0)->m_byHistory, 0);
}

TEST_F(MultiTrendTest, TodayOnAWeekendIsTheFridayBefore)
{
    struct Case {
        PackedDateTime tToday, tClassDate, tWant;
    };
    // 9 and 10 March 2024 are a Saturday and a Sunday, and both go back to Friday the 8th. The
    // Wednesday keeps its date but loses its time of day. Monday at 8:00 still gives the 8th,
    // following the class date.
    const Case cases[] = {
        { PackDateTime(2024, 3, 9, 10, 5), PackDateTime(2024, 3, 8), PackDateTime(2024, 3, 8) },
        { PackDateTime(2024, 3, 10, 10, 5), PackDateTime(2024, 3, 8), PackDateTime(2024, 3, 8) },
        { PackDateTime(2024, 3, 6, 10, 5), PackDateTime(2024, 3, 6, 9), PackDateTime(2024, 3, 6) },
        // Before the day start the class is still on the day before.
        { PackDateTime(2024, 3, 11, 8, 0), PackDateTime(2024, 3, 8), PackDateTime(2024, 3, 8) },
    };
    for (const Case& c : cases) {
        m_pStocks->m_sToday = c.tToday;
        m_pStocks->m_asClassDate[1] = c.tClassDate;
        CMultiTrend trend;
        // Today is made even without minutes, so the date can be checked on an empty day.
        _TickData* pDay = trend.LoadToday(nullptr, 0, &m_attr);
        ASSERT_NE(pDay, nullptr);
        EXPECT_EQ(pDay->m_tDate, c.tWant) << DateTimeDay(c.tToday);
    }

    // Dates the day step cannot move end the weekend walk instead of looping.
    for (unsigned uMonth : { 0u, 13u, 14u, 15u }) {
        // Seven day numbers in a row, so that a weekday worked out from such a date would fall on
        // a weekend for some of them.
        for (unsigned uDay = 0; uDay < 7; uDay++) {
            // Packed by hand: year from bit 20, month from bit 16 and day from bit 11. Months up
            // to 15 fit the four month bits, so the day number is not disturbed. The date must
            // come back unchanged.
            PackedDateTime tBad = (2024u << 20) | (uMonth << 16) | (uDay << 11);
            m_pStocks->m_sToday = tBad;
            CMultiTrend trend;
            _TickData* pDay = trend.LoadToday(nullptr, 0, &m_attr);
            ASSERT_NE(pDay, nullptr);
            EXPECT_EQ(pDay->m_tDate, tBad);
        }
    }
}

TEST_F(MultiTrendTest, TodayIsLeftAloneWhileARecalledDayIsShown)
{
    CMultiTrend trend;
    std::vector<TrendRecord> past = Minutes({ 990, 991 });
    ASSERT_TRUE(trend.AddHistoryDay(past.data(), 2, &m_attr));
    std::vector<TrendRecord> today = Minutes({ 1000, 1001, 1002 });
    // LoadToday hands back the recalled day and takes none of the three minutes: the count stays
    // 2.
    EXPECT_EQ(trend.LoadToday(today.data(), 3, &m_attr), trend.GetDay(0));
    EXPECT_EQ(trend.GetDayCount(), 1);
    EXPECT_EQ(trend.GetDay(0)->GetCount(), 2);

    // No trade today: the day is empty whatever the agent holds.
    Real(0, ROW_SHARE).m_uLast = 0;
    CMultiTrend quiet;
    EXPECT_EQ(quiet.LoadToday(today.data(), 3, &m_attr)->GetCount(), 0);

    // A day whose buffer cannot be had leaves the list as it was.
    EMemFailNextAllocations(1);
    EXPECT_FALSE(trend.AddHistoryDay(past.data(), 2, &m_attr));
    EXPECT_EQ(trend.GetDayCount(), 1);
}

TEST_F(MultiTrendTest, CursorWalksAcrossDays)
{
    CMultiTrend trend;
    LayOutToday(trend, Minutes({ 1000, 1001 }), 652, &m_attr, { Minutes({ 990, 991, 992, 993 }) });
    const TrendPoint* pPast = trend.GetDay(0)->GetPricePoints();
    const TrendPoint* pToday = trend.GetDay(1)->GetPricePoints();

    // Neither 0 nor 1, so the check below fails if the call does not write the flag.
    BYTE byHistory = 9;
    EXPECT_EQ(trend.FindPointAtX(pPast[1].x, &byHistory), pPast + 1);
    EXPECT_EQ(byHistory, 1);
    // The points must be at least two pixels apart, or the x one pixel left of the third would not
    // lie between two points.
    ASSERT_GE(pPast[3].x - pPast[2].x, 2);
    EXPECT_EQ(trend.FindPointAtX(pPast[3].x - 1, &byHistory), pPast + 3) << "between points: the right one";
    EXPECT_EQ(trend.FindPointAtX(pToday[0].x, &byHistory), pToday);
    EXPECT_EQ(byHistory, 0);
    EXPECT_EQ(trend.FindPointAtX(-5, &byHistory), nullptr);
    // The average so far, not the minute's own price of 992: the mean of 990, 991 and 992 is 991.
    EXPECT_EQ(trend.GetAvgPriceAtX(pPast[2].x), 991u);

    // The cursor starts on the past day's last minute, so the next step right has to cross into
    // today. At either end of all the days, a walk hands out the same point again.
    trend.SetCursorAtX(pPast[3].x);
    EXPECT_EQ(trend.m_iCursorDay, 0);
    EXPECT_EQ(trend.m_iCursorMinute, 3);
    int x = 0;
    EXPECT_EQ(trend.NextPoint(&x), pToday);
    EXPECT_EQ(x, pToday[0].x);
    EXPECT_EQ(trend.NextPoint(&x), pToday + 1);
    EXPECT_EQ(trend.NextPoint(&x), pToday + 1) << "stays at the very end";
    EXPECT_EQ(x, pToday[1].x);
    EXPECT_EQ(trend.PrevPoint(&x), pToday);
    EXPECT_EQ(trend.PrevPoint(&x), pPast + 3);
    EXPECT_EQ(trend.m_iCursorDay, 0);
    trend.SetCursorAtX(pPast[0].x);
    EXPECT_EQ(trend.PrevPoint(&x), pPast) << "stays at the start";
    EXPECT_EQ(x, pPast[0].x);

    // Without any day the walks give no point, and the other calls return fixed fallback values.
    CMultiTrend empty;
    EXPECT_EQ(empty.NextPoint(&x), nullptr);
    EXPECT_EQ(empty.PrevPoint(&x), nullptr);
    EXPECT_EQ(empty.YToPrice(100), -1);
    EXPECT_FLOAT_EQ(empty.GetPriceRatio(), 0.7f);
    EXPECT_EQ(empty.GetPriceAreaBottom(), 0);
}

// A cursor left on a minute its day no longer has stands just past the day's last point:
// the walks hand out points the day has, or step to the neighbouring day.
TEST_F(MultiTrendTest, CursorWalksFromAMinuteTheDayNoLongerHas)
{
    // A minute beyond the day's end counts as one past its last point. With two minutes left,
    // minute 7 is treated as 2: a step left gives 1, and a step right finds no later day and also
    // ends on 1. On the past day of four points, minute 9 steps left to 3, or right to today's
    // minute 0.
    struct Case {
        const char* szWhat;
        int iTodayMinutes; // today's minutes after the cursor was placed
        int iDay, iMinute; // where the cursor was left
        bool bNext;
        int iWantDay, iWantMinute; // -1: no point
    } cases[] = {
        { "right at today's end", 2, 1, 7, true, 1, 1 },
        { "left at today's end", 2, 1, 7, false, 1, 1 },
        { "right from the past day", 2, 0, 9, true, 1, 0 },
        { "left from the past day", 2, 0, 9, false, 0, 3 },
        { "left from an emptied today", 0, 1, 7, false, 0, 3 },
        { "right from an emptied today", 0, 1, 7, true, -1, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szWhat);
        CMultiTrend trend;
        LayOutToday(trend, Minutes({ 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007 }), 652, &m_attr,
                    { Minutes({ 990, 991, 992, 993 }) });
        const std::vector<TrendRecord> today = Minutes({ 1000, 1001 });
        // Reloads today with fewer minutes, or none, and lays it out again. Minute 7 was the last
        // of the eight loaded first, and the reload leaves it beyond the end.
        ASSERT_NE(trend.LoadToday(today.data(), c.iTodayMinutes, &m_attr), nullptr);
        trend.Layout(&m_attr, 60, 60, 18, 30, 16);
        trend.m_iCursorDay = c.iDay;
        trend.m_iCursorMinute = c.iMinute;
        // Set to 0, and x to -1, so the checks on both only pass if the walk has written the new
        // position.
        trend.m_iCursorX = 0;
        int x = -1;
        const TrendPoint* p = c.bNext ? trend.NextPoint(&x) : trend.PrevPoint(&x);
        // From an emptied last day a step right has no later day to go to and no point of its own
        // to stay on, so it gives null.
        if (c.iWantDay < 0) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        const _TickData* pDay = trend.GetDay(c.iWantDay);
        ASSERT_LT(c.iWantMinute, pDay->GetPointCount());
        EXPECT_EQ(p, pDay->GetPricePoints() + c.iWantMinute);
        EXPECT_EQ(trend.m_iCursorDay, c.iWantDay);
        EXPECT_EQ(trend.m_iCursorMinute, c.iWantMinute);
        EXPECT_EQ(x, pDay->GetPricePoints()[c.iWantMinute].x);
        EXPECT_EQ(trend.m_iCursorX, x);
    }
}

// Days without minutes (a holiday, a day not answered yet) are walked over, from their
// neighbours and from the cursor standing on one; with only such days beyond, the cursor
// stays on the last or first point it has.
TEST_F(MultiTrendTest, CursorWalksOverDaysWithoutMinutes)
{
    const std::vector<TrendRecord> none;
    const std::vector<TrendRecord> past = Minutes({ 990, 991, 992, 993 });
    struct Case {
        const char* szWhat;
        bool bTodayTraded;
        int iDay, iMinute; // where the cursor stands; days: past, empty, empty, today
        bool bNext;
        int iWantDay, iWantMinute;
    } cases[] = {
        { "right from the past day's end", true, 0, 3, true, 3, 0 },
        { "left from today's start", true, 3, 0, false, 0, 3 },
        { "right from an empty day", true, 1, 0, true, 3, 0 },
        { "left from an empty day", true, 2, 0, false, 0, 3 },
        { "right with nothing beyond", false, 0, 3, true, 0, 3 },
        { "left with nothing before", true, 0, 0, false, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szWhat);
        CMultiTrend trend;
        // A last price of zero makes today load empty although minutes are passed, which puts an
        // empty day at the end as well.
        if (!c.bTodayTraded)
            Real(0, ROW_SHARE).m_uLast = 0;
        // The list is newest first, so the days stand as past, empty, empty, today.
        LayOutToday(trend, Minutes({ 1000, 1001 }), 652, &m_attr, { none, none, past });
        // Restored at once, because the quote belongs to the fixture and the next case needs today
        // to load its minutes.
        Real(0, ROW_SHARE).m_uLast = 1000;
        ASSERT_EQ(trend.GetDayCount(), 4);
        // Makes sure the case has the layout it is meant to have before the walk is judged.
        ASSERT_EQ(trend.GetDay(3)->GetPointCount() > 0, c.bTodayTraded);
        trend.m_iCursorDay = c.iDay;
        trend.m_iCursorMinute = c.iMinute;
        int x = -1;
        const TrendPoint* p = c.bNext ? trend.NextPoint(&x) : trend.PrevPoint(&x);
        const _TickData* pDay = trend.GetDay(c.iWantDay);
        ASSERT_LT(c.iWantMinute, pDay->GetPointCount());
        EXPECT_EQ(p, pDay->GetPricePoints() + c.iWantMinute);
        EXPECT_EQ(trend.m_iCursorDay, c.iWantDay);
        EXPECT_EQ(trend.m_iCursorMinute, c.iWantMinute);
    }
}

// The cursor's day follows the days dropped or recalled in front of it; a dropped cursor
// day leaves the cursor on the day that is now in front. The walks go on from there.
TEST_F(MultiTrendTest, TheCursorDayFollowsTheDaysInFront)
{
    CMultiTrend trend;
    const std::vector<TrendRecord> past = Minutes({ 990, 991, 992, 993 });
    LayOutToday(trend, Minutes({ 1000, 1001 }), 652, &m_attr, { past });
    ASSERT_EQ(trend.GetDayCount(), 2);
    // Kept to compare with later: the indices shift as days come and go, but the day object stays
    // where it is.
    _TickData* pToday = trend.GetDay(1);
    trend.m_iCursorDay = 1;
    trend.m_iCursorMinute = 1;

    trend.DropOldestDay();
    ASSERT_EQ(trend.GetDayCount(), 1);
    EXPECT_EQ(trend.m_iCursorDay, 0);
    EXPECT_EQ(trend.GetDay(trend.m_iCursorDay), pToday) << "still on today";
    // The remaining day now has the whole width, so its points are placed anew before the cursor
    // walks over them.
    trend.Layout(&m_attr, 60, 60, 18, 30, 16);
    int x = -1;
    EXPECT_EQ(trend.PrevPoint(&x), pToday->GetPricePoints());
    EXPECT_EQ(trend.m_iCursorMinute, 0);

    // Each recalled day pushes today one place back, so two of them move the cursor from 0 to 2.
    ASSERT_TRUE(trend.AddHistoryDay(past.data(), static_cast<int>(past.size()), &m_attr));
    ASSERT_TRUE(trend.AddHistoryDay(past.data(), static_cast<int>(past.size()), &m_attr));
    EXPECT_EQ(trend.m_iCursorDay, 2);
    EXPECT_EQ(trend.GetDay(trend.m_iCursorDay), pToday);

    // When the cursor's own day is dropped, the index stays 0 and so means the next day; it must
    // not go below zero.
    trend.m_iCursorDay = 0; // on the oldest day, which goes
    _TickData* pSecond = trend.GetDay(1);
    trend.DropOldestDay();
    EXPECT_EQ(trend.m_iCursorDay, 0);
    EXPECT_EQ(trend.GetDay(trend.m_iCursorDay), pSecond);

    // Two days are left here, the second recalled one and today, so keeping only the last moves
    // the cursor from 1 to 0.
    trend.m_iCursorDay = 1;
    trend.KeepLastDay();
    EXPECT_EQ(trend.m_iCursorDay, 0);
    // Clear puts a cursor on a later day back on day 0, where the next today loaded is.
    ASSERT_TRUE(trend.AddHistoryDay(past.data(), static_cast<int>(past.size()), &m_attr));
    ASSERT_EQ(trend.GetDayCount(), 2);
    ASSERT_EQ(trend.m_iCursorDay, 1);
    trend.Clear();
    EXPECT_EQ(trend.m_iCursorDay, 0);
    EXPECT_EQ(trend.GetDayCount(), 0);
    const std::vector<TrendRecord> today = Minutes({ 1000, 1001 });
    _TickData* pNewToday = trend.LoadToday(today.data(), static_cast<int>(today.size()), &m_attr);
    ASSERT_NE(pNewToday, nullptr);
    EXPECT_EQ(trend.GetDay(trend.m_iCursorDay), pNewToday);
}

} // namespace

namespace {

// Adds nothing to the fixture and only gives these tests a suite name of their own. The quote's
// previous close of 1000 is still set, and the expected references show that a recalled day does
// not use it.
class HistoryDayTest : public MultiTrendTest {};

TEST_F(HistoryDayTest, ASingleRecalledDayCentresOnThePreviousDayBar)
{
    // Builds a March 2024 day bar that opens at its close; fields not named here stay zero.
    auto bar = [](int iDay, DWORD uClose, DWORD uLow, DWORD uHigh, DWORD uSettle) {
        BarRecord b {};
        b.m_tTime = PackDateTime(2024, 3, iDay);
        b.m_uClose = b.m_uOpen = uClose;
        b.m_uLow = uLow;
        b.m_uHigh = uHigh;
        b.m_uSettle = uSettle;
        return b;
    };
    ASSERT_TRUE(WriteBarFile(m_pStocks->m_sInfo, "600000", BAR_FILE_DAY,
                             { bar(1, 1000, 990, 1010, 0), bar(4, 980, 970, 995, 0), bar(5, 1001, 960, 1040, 0) }));
    struct Case {
        PackedDateTime tDate;
        int iReference;
        DWORD uLow, uHigh;
    };
    // On the 5th the minutes span 995..1010 and the bar 960..1040. From 980 the farther side is 60
    // away, giving 920..1040. On the 6th the reference is the first minute, 1002, not the 5th's
    // close of 1001; the distances are 7 and 8, giving 994..1010.
    const Case cases[] = {
        // The bar before the 5th closed at 980; the day bar widens the range to 960..1040.
        { PackDateTime(2024, 3, 5), 980, 920, 1040 },
        // No bar for the 6th: the day's first minute.
        { PackDateTime(2024, 3, 6), 1002, 994, 1010 },
    };
    for (const Case& c : cases) {
        CMultiTrend trend;
        std::vector<TrendRecord> day = Minutes({ 1002, 1010, 995 });
        ASSERT_TRUE(trend.AddHistoryDay(day.data(), 3, &m_attr));
        // AddHistoryDay is not given a date, so it is set here, before Layout looks for the day's
        // bars.
        trend.GetDay(0)->m_tDate = c.tDate;
        EXPECT_EQ(trend.LoadToday(nullptr, 0, &m_attr), trend.GetDay(0)) << "today stays away";
        trend.SetRect({ 0, 0, 801, 652 });
        trend.Layout(&m_attr, 60, 60, 18, 30, 16);
        SCOPED_TRACE(DateTimeDay(c.tDate));
        EXPECT_EQ(trend.m_iReference, c.iReference);
        EXPECT_EQ(trend.m_uLow, c.uLow);
        EXPECT_EQ(trend.m_uHigh, c.uHigh);
    }
}

} // namespace
