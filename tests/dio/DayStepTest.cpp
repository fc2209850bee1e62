/*
 * Tests stepping packed date-times by days, hours and trading days, with the time of day carried
 * along. Most tests run a table of start values and expected results, while one walks five years
 * and compares each step with NextDay from the base library. IncDay, DecDay and ShiftHours change
 * the value in place, whereas the trading-day functions return a new one. Values outside the
 * calendar must come back unchanged.
 */
#include "dio/DayStep.h"

#include <gtest/gtest.h>

namespace {

struct DayCase {
    PackedDateTime tFrom;
    PackedDateTime tTo;
};

} // namespace

TEST(DayStepTest, IncDayAndDecDayAcrossMonthYearAndLeapDays)
{
    // 1900 is divisible by 100 but not by 400, so it has no February 29, while 2000 has one. Each
    // pair is exactly one day apart, which lets the loop check the step back as well.
    const DayCase cases[] = {
        { PackDateTime(2008, 2, 28, 9, 30), PackDateTime(2008, 2, 29, 9, 30) },
        { PackDateTime(2008, 2, 29, 23, 59), PackDateTime(2008, 3, 1, 23, 59) },
        { PackDateTime(2009, 2, 28), PackDateTime(2009, 3, 1) },
        { PackDateTime(1900, 2, 28), PackDateTime(1900, 3, 1) },
        { PackDateTime(2000, 2, 28), PackDateTime(2000, 2, 29) },
        { PackDateTime(2009, 12, 31, 15, 0), PackDateTime(2010, 1, 1, 15, 0) },
        { PackDateTime(2024, 4, 30), PackDateTime(2024, 5, 1) },
        { PackDateTime(2024, 1, 31), PackDateTime(2024, 2, 1) },
    };
    for (const DayCase& c : cases) {
        PackedDateTime t = c.tFrom;
        IncDay(&t);
        EXPECT_EQ(t, c.tTo) << std::hex << c.tFrom;
        DecDay(&t);
        EXPECT_EQ(t, c.tFrom) << std::hex << c.tFrom;
    }
}

TEST(DayStepTest, WalkAgreesWithTheCalendarOfTheBaseLibrary)
{
    // Day by day over two leap years and a century year that is not one.
    PackedDateTime t = PackDateTime(2095, 12, 25, 14, 7);
    // These 1828 steps cross one leap day, in 2096. December 25, 2095 to December 25, 2100 is 5 *
    // 365 + 1 = 1826 days, and two more give the 27th. A leap day wrongly given to 2100 would end
    // the walk on the 26th.
    for (int i = 0; i < 3 * 366 + 730; i++) {
        PackedDateTime tNext = t;
        IncDay(&tNext);
        ASSERT_EQ(tNext, NextDay(t)) << std::hex << t;
        PackedDateTime tBack = tNext;
        DecDay(&tBack);
        ASSERT_EQ(tBack, t) << std::hex << t;
        t = tNext;
    }
    EXPECT_EQ(t, PackDateTime(2100, 12, 27, 14, 7));
}

TEST(DayStepTest, RefusesValuesOutsideTheCalendar)
{
    // PackDateTime stores these fields as given, without correcting them, so the step functions
    // have to do the checking.
    const PackedDateTime bad[] = {
        PackDateTime(2024, 0, 10), PackDateTime(2024, 13, 10), PackDateTime(2024, 5, 0),
        PackDateTime(2024, 5, 10, 24, 0), PackDateTime(2024, 5, 10, 12, 60),
    };
    for (PackedDateTime tBad : bad) {
        PackedDateTime t = tBad;
        IncDay(&t);
        EXPECT_EQ(t, tBad);
        DecDay(&t);
        EXPECT_EQ(t, tBad);
    }
}

TEST(DayStepTest, ShiftHoursRollsTheDate)
{
    struct ShiftCase {
        PackedDateTime tFrom;
        int iHours;
        PackedDateTime tTo;
    };
    // The hour sum decides how many days to step: 15 + 13 = 28 is 04:00 on the next day, and 1 - 3
    // = -2 is 22:00 on the day before. In the last rows 20 + 30 = 50 is two days and 2 hours, and
    // 1 - 26 = -25 is two days back at 23:00.
    const ShiftCase cases[] = {
        { PackDateTime(2024, 3, 6, 15, 30), 13, PackDateTime(2024, 3, 7, 4, 30) },
        { PackDateTime(2024, 3, 1, 1, 10), -3, PackDateTime(2024, 2, 29, 22, 10) },
        { PackDateTime(2023, 3, 1, 1, 10), -3, PackDateTime(2023, 2, 28, 22, 10) },
        { PackDateTime(2023, 12, 31, 23, 0), 1, PackDateTime(2024, 1, 1, 0, 0) },
        { PackDateTime(2024, 3, 6, 10, 5), 0, PackDateTime(2024, 3, 6, 10, 5) },
        // Offsets of more than a day step more than one day.
        { PackDateTime(2024, 3, 6, 20, 0), 30, PackDateTime(2024, 3, 8, 2, 0) },
        { PackDateTime(2024, 3, 6, 1, 0), -26, PackDateTime(2024, 3, 4, 23, 0) },
    };
    for (const ShiftCase& c : cases) {
        PackedDateTime t = c.tFrom;
        ShiftHours(&t, c.iHours);
        EXPECT_EQ(t, c.tTo) << std::hex << c.tFrom << " " << std::dec << c.iHours;
    }
}

TEST(DayStepTest, TradingDaysStepOverWeekendsAcrossMonthsAndYears)
{
    struct TradingCase {
        PackedDateTime tDay;
        bool bTrading;
        PackedDateTime tLast; // the day itself, or the last trading day before
        PackedDateTime tBefore; // the last trading day strictly before
        PackedDateTime tAfter; // the first trading day strictly after
    };
    // A Monday tells the two backward functions apart: for March 11, 2024 LastTradingDay returns
    // the day itself, TradingDayBefore the Friday, March 8. January 3, 2022 is expected simply as
    // the Monday after a Saturday.
    const TradingCase cases[] = {
        { PackDateTime(2024, 3, 6, 10, 5), true, PackDateTime(2024, 3, 6, 10, 5), PackDateTime(2024, 3, 5, 10, 5),
          PackDateTime(2024, 3, 7, 10, 5) },
        { PackDateTime(2024, 3, 9), false, PackDateTime(2024, 3, 8), PackDateTime(2024, 3, 8), PackDateTime(2024, 3, 11) },
        { PackDateTime(2024, 3, 10, 9, 33), false, PackDateTime(2024, 3, 8, 9, 33), PackDateTime(2024, 3, 8, 9, 33),
          PackDateTime(2024, 3, 11, 9, 33) },
        { PackDateTime(2024, 3, 11), true, PackDateTime(2024, 3, 11), PackDateTime(2024, 3, 8), PackDateTime(2024, 3, 12) },
        { PackDateTime(2024, 6, 2), false, PackDateTime(2024, 5, 31), PackDateTime(2024, 5, 31), PackDateTime(2024, 6, 3) },
        { PackDateTime(2022, 1, 1), false, PackDateTime(2021, 12, 31), PackDateTime(2021, 12, 31), PackDateTime(2022, 1, 3) },
        { PackDateTime(2024, 3, 1), true, PackDateTime(2024, 3, 1), PackDateTime(2024, 2, 29), PackDateTime(2024, 3, 4) },
    };
    for (const TradingCase& c : cases) {
        EXPECT_EQ(IsTradingDay(c.tDay), c.bTrading) << std::hex << c.tDay;
        EXPECT_EQ(LastTradingDay(c.tDay), c.tLast) << std::hex << c.tDay;
        EXPECT_EQ(TradingDayBefore(c.tDay), c.tBefore) << std::hex << c.tDay;
        EXPECT_EQ(TradingDayAfter(c.tDay), c.tAfter) << std::hex << c.tDay;
    }
    // A value the calendar refuses is not stepped.
    const PackedDateTime tBad = PackDateTime(2024, 13, 10);
    EXPECT_EQ(TradingDayBefore(tBad), tBad);
    EXPECT_EQ(TradingDayAfter(tBad), tBad);
    EXPECT_EQ(LastTradingDay(tBad), tBad);
}
