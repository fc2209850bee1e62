#include "FormulaRunner.h"

#include "mqindex/mqindex.h"
#include "mqindex/mqindexcache.h"
#include "platform/win/MsgBox.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Bars whose only signal (close above open) is at the given bars.
std::vector<BarRecord> SignalBars(size_t uCount, std::initializer_list<size_t> signals)
{
    std::vector<TEST_BAR> bars(uCount, { 10, 10, 9, 9 });
    for (size_t i : signals)
        bars[i] = { 9, 10, 9, 10 };
    return MakeBars(bars);
}

TEST(Zig, RisingSeriesIsOneLine)
{
    std::vector<BarRecord> bars = BarsFromCloses({ 10, 11, 12.5, 13, 14 });
    // Pivots at the first and the last bar: the straight line between their closes.
    ExpectNear(Compute("ZIG(3,10)", bars), { 10, 11, 12, 13, 14 }, "ZIG(3,10)");
}

TEST(Zig, TurnsWhenTheMoveReachesThePercentage)
{
    // Highs rise to 12 at bar 2, then fall; the high of bar 5 is 5.8 % below the top.
    std::vector<BarRecord> bars = MakeBars({ { 9.8, 10, 9.3, 9.8 }, { 10.8, 11, 10.3, 10.8 }, { 11.9, 12, 11.4, 11.9 },
        { 11.5, 11.8, 11, 11.5 }, { 11.2, 11.5, 10.7, 11.2 }, { 11, 11.3, 10.5, 11 }, { 11.4, 11.6, 10.9, 11.4 } });
    // Pivots (0, 10), (2, 12), (5, 11.3), and the last bar (6, 11.6) with its high.
    ExpectNear(Compute("ZIG(1,5)", bars), { 10, 11, 12, 12 - 0.7 / 3, 12 - 1.4 / 3, 11.3, 11.6 }, "ZIG(1,5)");
    // 6 % is not reached: the last bar, below the top, is a pivot at its high (K = 1).
    ExpectNear(Compute("ZIG(1,6)", bars), { 10, 11, 12, 11.9, 11.8, 11.7, 11.6 }, "ZIG(1,6)");
}

TEST(Zig, HighsAndLowsForKFour)
{
    std::vector<BarRecord> bars = MakeBars({ { 9.5, 10, 9, 9.5 }, { 11, 12, 10.5, 11.8 }, { 11, 11, 9.5, 9.8 },
        { 9.8, 10.2, 9, 9.2 }, { 9.9, 11.5, 9.8, 11.2 } });
    // Troughs on lows, peaks on highs; the last bar starts a new leg at its high.
    ExpectNear(Compute("ZIG(4,10)", bars), { 9, 12, 10.5, 9, 11.5 }, "ZIG(4,10)");
    // With 50 % nothing turns; the last bar, below the top, is a trough at its low.
    ExpectNear(Compute("ZIG(4,50)", bars), { 9, 12, 12 - 2.2 / 3, 12 - 4.4 / 3, 9.8 }, "ZIG(4,50)");
}

TEST(Zig, PriceCodes)
{
    std::vector<BarRecord> bars = RandomBars(400, 31);
    std::vector<double> close = Compute("ZIG(3,4)", bars);
    EXPECT_NE(close, Compute("ZIG(0,4)", bars));
    for (const char* pszK : { "7", "0-2", "2.5", "3.4" })
        EXPECT_EQ(Compute(std::string("ZIG(") + pszK + ",4)", bars), close) << pszK;
    EXPECT_EQ(Compute("ZIG(0-1,4)", bars), Compute("ZIG(0,4)", bars));
    EXPECT_EQ(Compute("ZIG(1.6,4)", bars), Compute("ZIG(2,4)", bars));
    // Beyond 4 however large, or below 0 however small, the code takes the closes.
    for (const char* pszK : { "9000000000", "0-9000000000", "0-LN(0)", "LN(0)" })
        EXPECT_EQ(Compute(std::string("ZIG(") + pszK + ",4)", bars), close) << pszK;
    // A code that is not a number is invalid: 0.
    EXPECT_EQ(Compute("ZIG(ASIN(2),4)", bars), std::vector<double>(400, 0.0));
}

TEST(Zig, ShortSeriesAndZeroPrices)
{
    ExpectNear(Compute("ZIG(3,5)", BarsFromCloses({ 10, 12 })), { 10, 12 }, "two bars");
    ExpectNear(Compute("ZIG(4,5)", MakeBars({ { 10, 11, 9, 10.5 }, { 10, 12, 9.5, 11 } })), { 10.5, 11 }, "two bars K4");
    ExpectNear(Compute("ZIG(1,5)", MakeBars({ { 10, 11, 9, 10.5 }, { 10, 12, 9.5, 11 } })), { 11, 12 }, "two bars K1");
    ExpectNear(Compute("ZIG(3,5)", BarsFromCloses({ 7 })), { 7 }, "one bar");
    // A zero reference price gives no ratio and so no reversal.
    ExpectNear(Compute("ZIG(3,5)", BarsFromCloses({ 0, 0, 5, 0 })), { 0, 2.5, 5, 0 }, "zero peak");
    ExpectNear(Compute("ZIG(3,5)", BarsFromCloses({ 5, 0, 3, 4 })), { 5, 0, 2, 4 }, "zero trough");
}

TEST(BackSet, MarksTheBarsUpToEachSignal)
{
    EXPECT_EQ(Compute("BACKSET(C>O,3)", SignalBars(14, { 10 })),
        (std::vector<double> { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0 }));
    EXPECT_EQ(Compute("BACKSET(C>O,3)", SignalBars(5, { 1 })), (std::vector<double> { 1, 1, 0, 0, 0 }));
    EXPECT_EQ(Compute("BACKSET(C>O,2)", SignalBars(8, { 2, 3, 6 })), (std::vector<double> { 0, 1, 1, 1, 0, 1, 1, 0 }));
    // A negative length marks every bar up to the signal; 0 marks nothing.
    EXPECT_EQ(Compute("BACKSET(C>O,0-1)", SignalBars(8, { 5 })), (std::vector<double> { 1, 1, 1, 1, 1, 1, 0, 0 }));
    EXPECT_EQ(Compute("BACKSET(C>O,0)", SignalBars(8, { 5 })), std::vector<double>(8, 0.0));
    EXPECT_EQ(Compute("BACKSET(C>O,3)", SignalBars(8, {})), std::vector<double>(8, 0.0));
    EXPECT_EQ(Compute("BACKSET(C>O,LN(0))", SignalBars(8, { 5 })), (std::vector<double> { 1, 1, 1, 1, 1, 1, 0, 0 }));
    EXPECT_EQ(Compute("BACKSET(C>O,ASIN(2))", SignalBars(8, { 5 })), std::vector<double>(8, 0.0));
    // A length beyond the series, however large, marks every bar up to the signal.
    for (const char* pszN : { "8", "5000000000", "0-LN(0)" })
        EXPECT_EQ(Compute(std::string("BACKSET(C>O,") + pszN + ")", SignalBars(8, { 5 })),
            (std::vector<double> { 1, 1, 1, 1, 1, 1, 0, 0 })) << pszN;
    // The length is read once per run, at the first call.
    EXPECT_EQ(Compute("BACKSET(C>O,BARPOS+1)", SignalBars(8, { 5 })), (std::vector<double> { 0, 0, 0, 0, 1, 1, 0, 0 }));
}

TEST(Filter, KeepsASignalAndBlanksTheBarsAfterIt)
{
    EXPECT_EQ(Compute("FILTER(C>O,2)", SignalBars(11, { 5, 6, 7, 8 })),
        (std::vector<double> { 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0 }));
    EXPECT_EQ(Compute("FILTER(C>O,0)", SignalBars(6, { 1, 2, 4 })), (std::vector<double> { 0, 1, 1, 0, 1, 0 }));
    // A negative length skips nothing, as 0 (the scan never moves back).
    EXPECT_EQ(Compute("FILTER(C>O,0-2)", SignalBars(6, { 1, 2, 4 })), (std::vector<double> { 0, 1, 1, 0, 1, 0 }));
    for (const char* pszN : { "100", "5000000000", "0-LN(0)" })
        EXPECT_EQ(Compute(std::string("FILTER(C>O,") + pszN + ")", SignalBars(6, { 1, 2, 4 })),
            (std::vector<double> { 0, 1, 0, 0, 0, 0 })) << pszN;
    EXPECT_EQ(Compute("FILTER(C>O,3)", SignalBars(6, {})), std::vector<double>(6, 0.0));
    EXPECT_EQ(Compute("FILTER(C>O,ASIN(2))", SignalBars(6, { 1 })), std::vector<double>(6, 0.0));
}

TEST(WholeSeries, BuiltOncePerRunAndReleased)
{
    std::vector<BarRecord> bars = RandomBars(5000, 41);
    // The signal is evaluated at every bar once, in the first call of the run.
    EXPECT_EQ(CountEvaluations("BACKSET(C>O,3)", "C", bars), 5000U);
    EXPECT_LE(CountEvaluations("FILTER(C>O,3)", "C", bars), 5000U);
    // A second call of the same built-in keeps its own record.
    std::vector<double> one = Compute("BACKSET(C>O,3)", bars);
    std::vector<double> two = Compute("BACKSET(C>O,3)+BACKSET(C<O,1)*2", bars);
    std::vector<double> other = Compute("BACKSET(C<O,1)", bars);
    for (size_t i = 0; i < bars.size(); i++)
        EXPECT_EQ(two[i], one[i] + 2 * other[i]) << i;
    Compute("ZIG(3,5)+ZIG(1,8)+FILTER(C>O,2)", bars);
    EXPECT_EQ(GetCachedRecordCount(), 0U);
}

TEST(WholeSeries, IndicatorsUsingThemRecomputeFromTheFirstBar)
{
    // The table's flag makes the compiler mark the indicator; incremental calculations pass
    // over it and leave its results as the last full calculation made them.
    for (const char* pszFormula : { "R:ZIG(3,5);", "R:C+BACKSET(C>O,2);", "R:FILTER(C>O,2);", "R:SAR(5,2,20);",
             "R:SAR_MIRQ(5,2,20);" }) {
        CMqIndex index;
        ASSERT_TRUE(index.CompileFormula(pszFormula, MQ_MODE_LOADING)) << pszFormula;
        EXPECT_TRUE(index.NeedsFullCalc()) << pszFormula;
    }
    CMqIndex plain;
    ASSERT_TRUE(plain.CompileFormula("R:MA(C,5)+EMA(C,3)+REF(C,2);", MQ_MODE_LOADING));
    EXPECT_FALSE(plain.NeedsFullCalc());

    std::vector<BarRecord> bars = RandomBars(60, 44);
    CMqIndex index;
    ASSERT_TRUE(index.CompileFormula("R:ZIG(3,3);", MQ_MODE_LOADING));
    NameTableRow row {};
    row.m_uPriceDivisor = kTestPriceRate;
    index.CalculateIndex(nullptr, DA_DAY, 1, &row, bars.data(), 50, false, false);
    double dAt49 = index.GetFirstVariable()->GetValue(49);
    index.CalculateIndex(nullptr, DA_DAY, 1, &row, bars.data(), 60, false, true);
    EXPECT_EQ(index.GetFirstVariable()->GetValue(49), dAt49);
    EXPECT_EQ(index.GetFirstVariable()->GetValue(55), 0.0);
    index.CalculateIndex(nullptr, DA_DAY, 1, &row, bars.data(), 60, false, false);
    EXPECT_EQ(index.GetFirstVariable()->GetValue(55), Compute("ZIG(3,3)", bars)[55]);
}

TEST(WholeSeries, OutOfMemoryGivesZeroAndOneMessage)
{
    std::vector<std::string> messages;
    SetMessageBoxRecorder([&](HWND, const std::string& sText, const std::string& sCaption, UINT uType) {
        messages.push_back(sCaption + ":" + sText);
        EXPECT_EQ(uType & MB_ICONWARNING, static_cast<UINT>(MB_ICONWARNING));
        return IDOK;
    });
    std::vector<BarRecord> bars = RandomBars(50, 43);
    SetCacheBuffersRefused(true);
    EXPECT_EQ(Compute("ZIG(3,5)", bars), std::vector<double>(50, 0.0));
    SetCacheBuffersRefused(false);
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0], "错误:内存不足，无法计算指标。  ");
    SetMessageBoxRecorder({});
    EXPECT_EQ(GetCachedRecordCount(), 0U);
}

} // namespace
