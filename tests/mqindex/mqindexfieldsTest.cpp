/*
 * Runs short formula texts over small generated bar series and checks the number produced at each
 * bar. A test builds its bars, sets the stored members it cares about and passes them with the
 * formula to Compute, which hands back one double per bar in bar order. Most expected values are
 * worked out by hand; where that is not possible, a test compares two ways of computing the result
 * or brackets the call between two readings of the local clock. The tests share no state and can
 * run in any order.
 */
#include "FormulaRunner.h"

#include <gtest/gtest.h>

#include <ctime>
#include <utility>

namespace {

// The prices stay as RandomBars made them; m_tTime alone is replaced, in the order given. The
// times need not ascend, so the result suits formulas that read a bar's own date or time.
std::vector<BarRecord> DatedBars(std::initializer_list<PackedDateTime> times)
{
    std::vector<BarRecord> bars = RandomBars(static_cast<UINT>(times.size()), 3);
    size_t i = 0;
    for (PackedDateTime t : times)
        bars[i++].m_tTime = t;
    return bars;
}

TEST(BarFields, PricesVolumeAndAmount)
{
    // Each group is open, high, low, close. Members not set below are expected to read as 0, hence
    // the zeros for SETTLE at bar 0 and for volume and amount at bar 1.
    std::vector<BarRecord> bars = MakeBars({ { 10.5, 11.25, 9.75, 11.0 }, { 11.0, 11.0, 10.0, 10.01 } });
    bars[0].m_fVolume = 1234.5f;
    bars[0].m_fAmount = 98765.25f;
    // The settle price is stored in hundredths, so 1050 must come out as 10.5.
    bars[1].m_uSettle = 1050;
    struct Case {
        const char* pszFormula;
        double dBar0, dBar1;
    };
    const Case cases[] = {
        { "C", 11.0, 10.01 },
        { "CLOSE", 11.0, 10.01 },
        { "O", 10.5, 11.0 },
        { "OPEN", 10.5, 11.0 },
        { "H", 11.25, 11.0 },
        { "HIGH", 11.25, 11.0 },
        { "L", 9.75, 10.0 },
        { "LOW", 9.75, 10.0 },
        { "SETTLE", 0.0, 10.5 },
        { "V", 1234.5, 0.0 },
        { "VOL", 1234.5, 0.0 },
        { "AMOUNT", 98765.25, 0.0 },
    };
    for (const Case& c : cases) {
        std::vector<double> r = Compute(c.pszFormula, bars);
        ASSERT_EQ(r.size(), 2U);
        // 10.01 has no exact binary form, so this comparison tolerates a few units in the last
        // place.
        EXPECT_DOUBLE_EQ(r[0], c.dBar0) << c.pszFormula;
        EXPECT_DOUBLE_EQ(r[1], c.dBar1) << c.pszFormula;
    }
}

TEST(BarFields, ReadDirectlyTheyGiveWhatTheirEvaluatorsGive)
{
    // Built-in arguments and operands that are bar fields are read without calling the field's
    // evaluator while the call is bound to it; bound to a counting stand-in, every read goes
    // through the evaluator. Both give the same values to the bit.
    std::vector<BarRecord> bars = RandomBars(400, 17);
    // A field listed here must occur in its formula and be evaluated at least once, because a
    // count of 0 fails below.
    const struct {
        const char* pszFormula;
        std::vector<const char*> fields;
    } cases[] = {
        { "MA(C,5)+SUM(O,9)+COUNT(H,3)+HHV(L,7)+LLV(SETTLE,4)", { "C", "O", "H", "L", "SETTLE" } },
        { "EMA(VOL,12)+SMA(AMOUNT,6,1)+DMA(C,0.3)+REF(H,2)+VAR(L,6)", { "VOL", "AMOUNT", "C", "H", "L" } },
        { "R:C*2-O/3+H-L+VOL/1000+AMOUNT/10000+SETTLE;", { "C", "O", "H", "L", "VOL", "AMOUNT", "SETTLE" } },
        { "IF(C>O,H,L)+MAX(O,C)+BARSLAST(C<O)+CROSS(C,O)", { "C", "O", "H", "L" } },
    };
    for (const auto& c : cases) {
        std::vector<double> direct = Compute(c.pszFormula, bars);
        ASSERT_EQ(direct.size(), bars.size()) << c.pszFormula;
        for (const char* pszField : c.fields) {
            UINT uCount = 0;
            std::vector<double> evaluated = ComputeCounting(c.pszFormula, pszField, bars, &uCount);
            EXPECT_GT(uCount, 0U) << c.pszFormula << " through " << pszField;
            EXPECT_EQ(evaluated, direct) << c.pszFormula << " through " << pszField;
        }
    }
}

TEST(BarFields, ShapeTestsCompareTheStoredIntegers)
{
    // The last bar opens at 11 and closes at 10.99, a difference of one hundredth, which must
    // already count as down.
    std::vector<BarRecord> bars = MakeBars({ { 10, 12, 9, 11 }, { 11, 11, 10, 11 }, { 11, 11, 10, 10.99 } });
    EXPECT_EQ(Compute("ISUP", bars), (std::vector<double> { 1, 0, 0 }));
    EXPECT_EQ(Compute("ISEQUAL", bars), (std::vector<double> { 0, 1, 0 }));
    EXPECT_EQ(Compute("ISDOWN", bars), (std::vector<double> { 0, 0, 1 }));
    // Exactly one of the three at every bar of a longer series.
    std::vector<BarRecord> many = RandomBars(200, 5);
    // Forces open equal to close at 67 of the 200 bars (0, 3, up to 198), so the ISEQUAL case does
    // not depend on chance.
    for (size_t i = 0; i < many.size(); i += 3)
        many[i].m_uOpen = many[i].m_uClose;
    EXPECT_EQ(Compute("ISUP+ISEQUAL+ISDOWN", many), std::vector<double>(200, 1.0));
}

TEST(BarFields, PositionsReferToTheRun)
{
    std::vector<BarRecord> bars = RandomBars(4, 1);
    EXPECT_EQ(Compute("BARPOS", bars), (std::vector<double> { 1, 2, 3, 4 }));
    // 1 marks the first bar, 2 the last and 0 those between.
    EXPECT_EQ(Compute("BARSTATUS", bars), (std::vector<double> { 1, 0, 0, 2 }));
    EXPECT_EQ(Compute("ISLASTBAR", bars), (std::vector<double> { 0, 0, 0, 1 }));
    EXPECT_EQ(Compute("ISLASTPERIOD", bars), (std::vector<double> { 0, 0, 0, 1 }));
    EXPECT_EQ(Compute("BARSCOUNT", bars), std::vector<double>(4, 4.0));
    // The argument is accepted and not evaluated: a division by zero would still give 0.
    EXPECT_EQ(Compute("BARSCOUNT(C/0)", bars), std::vector<double>(4, 4.0));
    std::vector<BarRecord> one = RandomBars(1, 1);
    // A single bar is both first and last; the mark for the first wins, so the value is 1 and not
    // 2.
    EXPECT_EQ(Compute("BARSTATUS", one), (std::vector<double> { 1 }));
    EXPECT_EQ(Compute("ISLASTBAR", one), (std::vector<double> { 1 }));
}

TEST(DateAndTime, FieldsOfThePackedTime)
{
    std::vector<BarRecord> bars = DatedBars({ PackDateTime(2006, 1, 1, 13, 1), PackDateTime(1999, 12, 31, 0, 0),
        PackDateTime(2009, 1, 12, 23, 59), PackDateTime(2024, 2, 29, 9, 30) });
    // DATE is (year - 1900) * 10000 + month * 100 + day: 2006-01-01 gives 106 * 10000 + 101 =
    // 1060101, and years before 2000 have one digit less.
    EXPECT_EQ(Compute("DATE", bars), (std::vector<double> { 1060101, 991231, 1090112, 1240229 }));
    EXPECT_EQ(Compute("TIME", bars), (std::vector<double> { 130100, 0, 235900, 93000 }));
    // TIME0 counts seconds since midnight: 13:01 is 13 * 3600 + 60 = 46860, while TIME writes the
    // same moment as the digits 130100.
    EXPECT_EQ(Compute("TIME0", bars), (std::vector<double> { 46860, 0, 86340, 34200 }));
    EXPECT_EQ(Compute("YEAR", bars), (std::vector<double> { 2006, 1999, 2009, 2024 }));
    EXPECT_EQ(Compute("MONTH", bars), (std::vector<double> { 1, 12, 1, 2 }));
    EXPECT_EQ(Compute("DAY", bars), (std::vector<double> { 1, 31, 12, 29 }));
    EXPECT_EQ(Compute("HOUR", bars), (std::vector<double> { 13, 0, 23, 9 }));
    EXPECT_EQ(Compute("MINUTE", bars), (std::vector<double> { 1, 0, 59, 30 }));
    // 2006-01-01 was a Sunday, 1999-12-31 a Friday, 2009-01-12 a Monday, 2024-02-29 a Thursday.
    EXPECT_EQ(Compute("WEEKDAY", bars), (std::vector<double> { 0, 5, 1, 4 }));
}

TEST(DateAndTime, SecondsAndClockTimesConvert)
{
    std::vector<BarRecord> bars = RandomBars(1, 1);
    struct Case {
        const char* pszFormula;
        double dValue;
    };
    // 45296 seconds are 12:34:56, so the round trip passes through 123456. For -1 the unsigned
    // value is 4294967295, which is 1193046 hours, 28 minutes and 15 seconds; the hours are not
    // reduced to a day.
    const Case cases[] = {
        { "T0TOTIME(46860)", 130100 },
        { "TIMETOT0(130100)", 46860 },
        { "T0TOTIME(59.9)", 59 },
        { "T0TOTIME(86399)", 235959 },
        { "TIMETOT0(235959)", 86399 },
        { "TIMETOT0(T0TOTIME(45296))", 45296 },
        // Truncated toward zero, then taken as an unsigned 32-bit number.
        { "T0TOTIME(-1)", 1193046 * 10000.0 + 28 * 100 + 15 },
        { "T0TOTIME(4294967295.5)", 1193046 * 10000.0 + 28 * 100 + 15 },
        // Beyond 32 bits the low 32 bits count: 2^32 + 59 is 59.
        { "T0TOTIME(4294967296)", 0 },
        { "T0TOTIME(4294967355)", 59 },
        { "TIMETOT0(4295097396)", 46860 },
        // Not a number or infinite: invalid, 0.
        { "TIMETOT0(LN(0))", 0 },
        { "TIMETOT0(SQRT(-1)+ASIN(2))", 0 },
    };
    for (const Case& c : cases) {
        std::vector<double> r = Compute(c.pszFormula, bars);
        ASSERT_EQ(r.size(), 1U);
        EXPECT_EQ(r[0], c.dValue) << c.pszFormula;
    }
}

TEST(DateAndTime, CurrentDateAndTimeComeFromTheLocalClock)
{
    std::vector<BarRecord> bars = RandomBars(50, 1);
    // The local date (yymmdd after 1900) and time (hhmmss) as the formulas give them.
    auto clock = [] {
        std::time_t t = std::time(nullptr);
        std::tm now {};
        localtime_r(&t, &now);
        // Subtracting 19000000 turns 20240229 into 1240229, the form DATE uses.
        return std::pair<double, double>((now.tm_year + 1900) * 10000.0 + (now.tm_mon + 1) * 100.0 + now.tm_mday - 19000000.0,
                                         now.tm_hour * 10000.0 + now.tm_min * 100.0 + now.tm_sec);
    };
    // The clock is read on both sides of the two runs, so the values must lie between the readings
    // however long the runs take.
    const auto before = clock();
    const std::vector<double> date = Compute("CURRENTDATE", bars);
    const std::vector<double> time = Compute("CURRENTTIME", bars);
    const auto after = clock();
    ASSERT_EQ(date.size(), 50U);
    ASSERT_EQ(time.size(), 50U);
    for (size_t i = 0; i < 50; i++) {
        EXPECT_GE(date[i], before.first) << i;
        EXPECT_LE(date[i], after.first) << i;
        // Time of day is ordered only within one date. If the readings are 235959 and 1, a result
        // of 0 is correct although it is below the first.
        if (before.first == after.first) {
            EXPECT_GE(time[i], before.second) << i;
            EXPECT_LE(time[i], after.second) << i;
        } else { // midnight came in between
            EXPECT_TRUE(time[i] >= before.second || time[i] <= after.second) << i << ": " << time[i];
        }
    }
}

} // namespace
