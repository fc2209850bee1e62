#include "FormulaRunner.h"

#include "mqindex/mqindex.h"
#include "mqindex/mqindexcache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <functional>
#include <numeric>

namespace {

// The statistic of each bar's window, by brute force over the closes: n = 0 runs from bar 0.
std::vector<double> Brute(const std::vector<double>& x, int n, std::function<double(const std::vector<double>&)> stat)
{
    std::vector<double> result;
    for (size_t p = 0; p < x.size(); p++) {
        size_t first = n == 0 || static_cast<size_t>(n) > p ? 0 : p - n + 1;
        result.push_back(stat(std::vector<double>(x.begin() + first, x.begin() + p + 1)));
    }
    return result;
}

double Mean(const std::vector<double>& w)
{
    return std::accumulate(w.begin(), w.end(), 0.0) / w.size();
}

double DevSq(const std::vector<double>& w)
{
    double m = Mean(w), d = 0;
    for (double v : w)
        d += (v - m) * (v - m);
    return d;
}

// A length below 0 gives 0, also one that truncates to 0; -0 is not below 0.
TEST(WindowStatistics, ALengthBelowZeroGivesZero)
{
    std::vector<BarRecord> bars = BarsFromCloses({ 4, 8, 6, 2, 10, 5, 7 });
    for (bool bPlain : { false, true }) {
        SetPlainCalculation(bPlain);
        for (const char* pszName : { "MA", "SUM", "COUNT", "HHV", "LLV", "AVEDEV", "DEVSQ", "VAR", "VARP", "STD", "STDP", "REF" }) {
            for (const char* pszLength : { "0-0.5", "(0-1)/3", "0-1" }) {
                const std::string call = std::string(pszName) + "(C," + pszLength + ")";
                EXPECT_EQ(Compute(call, bars), std::vector<double>(bars.size(), 0.0)) << call << (bPlain ? " bar by bar" : "");
            }
            const std::string zero = std::string(pszName) + "(C,0)";
            EXPECT_EQ(Compute(std::string(pszName) + "(C,0*(0-1))", bars), Compute(zero, bars)) << zero;
        }
    }
    SetPlainCalculation(false);
}

TEST(WindowStatistics, SmallSeriesByHand)
{
    std::vector<BarRecord> bars = BarsFromCloses({ 4, 8, 6, 2, 10, 5 });
    struct Case {
        const char* pszFormula;
        std::vector<double> values;
    };
    const Case cases[] = {
        { "MA(C,3)", { 4, 6, 6, 16.0 / 3, 6, 17.0 / 3 } },
        { "MA(C,3.9)", { 4, 6, 6, 16.0 / 3, 6, 17.0 / 3 } },
        { "MA(C,0)", { 4, 6, 6, 5, 6, 35.0 / 6 } },
        { "MA(C,1)", { 4, 8, 6, 2, 10, 5 } },
        { "MA(C,100)", { 4, 6, 6, 5, 6, 35.0 / 6 } },
        { "MA(C,0-1)", { 0, 0, 0, 0, 0, 0 } },
        { "SUM(C,2)", { 4, 12, 14, 8, 12, 15 } },
        { "SUM(C,0)", { 4, 12, 18, 20, 30, 35 } },
        { "COUNT(C>5,3)", { 0, 1, 2, 2, 2, 1 } },
        { "COUNT(C>5,0)", { 0, 1, 2, 2, 3, 3 } },
        // Minus zero where C > 5: it is zero, so those bars do not count.
        { "COUNT((0-C)*(C<=5),3)", { 1, 1, 1, 1, 1, 2 } },
        { "HHV(C,3)", { 4, 8, 8, 8, 10, 10 } },
        { "HHV(C,0)", { 4, 8, 8, 8, 10, 10 } },
        { "LLV(C,2)", { 4, 4, 6, 2, 2, 5 } },
        { "LLV(C,0)", { 4, 4, 4, 2, 2, 2 } },
        { "LLV(C,50)", { 4, 4, 4, 2, 2, 2 } },
        { "AVEDEV(C,3)", { 0, 2, 4.0 / 3, 20.0 / 9, 8.0 / 3, 26.0 / 9 } },
        { "DEVSQ(C,2)", { 0, 8, 2, 8, 32, 12.5 } },
        { "VARP(C,2)", { 0, 4, 1, 4, 16, 6.25 } },
        { "VAR(C,2)", { 0, 8, 2, 8, 32, 12.5 } },
        { "STDP(C,2)", { 0, 2, 1, 2, 4, 2.5 } },
        { "STD(C,2)", { 0, std::sqrt(8.0), std::sqrt(2.0), std::sqrt(8.0), std::sqrt(32.0), std::sqrt(12.5) } },
        { "VARP(C,0)", { 0, 4, 8.0 / 3, 5, 8, 245.0 / 36 } },
        { "VAR(C,1)", { 0, 0, 0, 0, 0, 0 } },
        { "STD(C,1)", { 0, 0, 0, 0, 0, 0 } },
        { "VARP(C,1)", { 0, 0, 0, 0, 0, 0 } },
        { "STD(C,0-3)", { 0, 0, 0, 0, 0, 0 } },
    };
    for (const Case& c : cases)
        ExpectNear(Compute(c.pszFormula, bars), c.values, c.pszFormula);
}

TEST(WindowStatistics, RandomSeriesAgainstBruteForce)
{
    std::vector<BarRecord> bars = RandomBars(1500, 7);
    std::vector<double> x = Closes(bars);
    auto sum = [](const std::vector<double>& w) { return std::accumulate(w.begin(), w.end(), 0.0); };
    auto hi = [](const std::vector<double>& w) { return *std::max_element(w.begin(), w.end()); };
    auto lo = [](const std::vector<double>& w) { return *std::min_element(w.begin(), w.end()); };
    auto avedev = [](const std::vector<double>& w) {
        double m = Mean(w), d = 0;
        for (double v : w)
            d += std::fabs(v - m);
        return d / w.size();
    };
    auto var = [](const std::vector<double>& w) { return w.size() > 1 ? DevSq(w) / (w.size() - 1) : 0.0; };
    for (int n : { 0, 1, 2, 7, 20, 1024, 1025, 1600 }) {
        std::string sN = std::to_string(n);
        ExpectNear(Compute("MA(C," + sN + ")", bars), Brute(x, n, Mean), "MA " + sN);
        ExpectNear(Compute("SUM(C," + sN + ")", bars), Brute(x, n, sum), "SUM " + sN);
        ExpectNear(Compute("HHV(C," + sN + ")", bars), Brute(x, n, hi), "HHV " + sN);
        ExpectNear(Compute("LLV(C," + sN + ")", bars), Brute(x, n, lo), "LLV " + sN);
        ExpectNear(Compute("AVEDEV(C," + sN + ")", bars), Brute(x, n, avedev), "AVEDEV " + sN);
        ExpectNear(Compute("DEVSQ(C," + sN + ")", bars), Brute(x, n, DevSq), "DEVSQ " + sN);
        ExpectNear(Compute("VAR(C," + sN + ")", bars), Brute(x, n, var), "VAR " + sN);
    }
}

TEST(WindowStatistics, LongWindowFromTheFirstBarBeyondTheRing)
{
    // AVEDEV(C,0) keeps its window in the ring up to 8192 bars, then computes it directly.
    std::vector<BarRecord> bars = RandomBars(8300, 9);
    std::vector<double> x = Closes(bars);
    std::vector<double> r = Compute("AVEDEV(C,0)", bars);
    ASSERT_EQ(r.size(), x.size());
    for (size_t p : { size_t(0), size_t(100), size_t(8191), size_t(8192), size_t(8250), size_t(8299) }) {
        std::vector<double> w(x.begin(), x.begin() + p + 1);
        double m = Mean(w), d = 0;
        for (double v : w)
            d += std::fabs(v - m);
        EXPECT_NEAR(r[p], d / w.size(), 1e-9) << p;
    }
}

TEST(WindowStatistics, LengthsThatAreNotValidGiveZero)
{
    std::vector<BarRecord> bars = RandomBars(5, 2);
    for (const char* pszN : { "0-1", "ASIN(2)", "LN(0)", "0-3000000000" }) {
        for (const char* pszName : { "MA", "SUM", "COUNT", "HHV", "LLV", "AVEDEV", "DEVSQ", "VAR", "VARP", "STD", "STDP" }) {
            std::string formula = std::string(pszName) + "(C," + pszN + ")";
            EXPECT_EQ(Compute(formula, bars), std::vector<double>(5, 0.0)) << formula;
        }
    }
}

TEST(WindowStatistics, LengthsBeyondTheSeriesRunFromTheFirstBar)
{
    // However long, even beyond 32 bits or infinite, a window longer than the series is the
    // series so far, as with N = 0.
    std::vector<BarRecord> bars = RandomBars(30, 2);
    for (const char* pszN : { "100", "4000000000", "4294967296", "5000000000", "1000000000000000000000", "0-LN(0)" }) {
        for (const char* pszName : { "MA", "SUM", "COUNT", "HHV", "LLV", "AVEDEV", "DEVSQ", "VAR", "VARP", "STD", "STDP" }) {
            std::string formula = std::string(pszName) + "(C," + pszN + ")";
            ExpectNear(Compute(formula, bars), Compute(std::string(pszName) + "(C,0)", bars), formula, 1e-12);
        }
    }
}

TEST(WindowStatistics, SeriesOfOneBar)
{
    std::vector<BarRecord> bars = BarsFromCloses({ 7 });
    for (const char* pszFormula : { "MA(C,5)", "SUM(C,0)", "HHV(C,1)", "LLV(C,9)" })
        EXPECT_EQ(Compute(pszFormula, bars), (std::vector<double> { 7 })) << pszFormula;
    for (const char* pszFormula : { "AVEDEV(C,5)", "DEVSQ(C,0)", "VAR(C,3)", "VARP(C,3)", "STD(C,2)", "STDP(C,0)" })
        EXPECT_EQ(Compute(pszFormula, bars), (std::vector<double> { 0 })) << pszFormula;
    EXPECT_EQ(Compute("COUNT(C,5)", bars), (std::vector<double> { 1 }));
}

TEST(WindowStatistics, SeriesOfNoBars)
{
    EXPECT_TRUE(Compute("R:MA(C,5)+SUM(C,0)+HHV(H,3)+VAR(C,2)+EMA(C,3)+SAR(3,2,20)+ZIG(3,5)+FILTER(C>O,2);",
        std::vector<BarRecord>()).empty());
    EXPECT_EQ(GetCachedRecordCount(), 0U);
}

TEST(WindowStatistics, ChangingLengthRecomputesTheWindow)
{
    // The length grows from 3 to 5 once the ring is full, then falls to 2: each bar's value is
    // the statistic of its own window, never of slots the ring did not fill.
    std::vector<BarRecord> bars = RandomBars(40, 4);
    std::vector<double> x = Closes(bars);
    const char* pszN = "IF(BARPOS<10,3,IF(BARPOS<20,5,2))";
    auto length = [](size_t p) { return p + 1 < 10 ? 3 : p + 1 < 20 ? 5 : 2; };
    std::vector<double> ma, hi, var;
    for (size_t p = 0; p < x.size(); p++) {
        size_t n = length(p);
        std::vector<double> w(x.begin() + (n > p ? 0 : p - n + 1), x.begin() + p + 1);
        ma.push_back(Mean(w));
        hi.push_back(*std::max_element(w.begin(), w.end()));
        var.push_back(w.size() > 1 ? DevSq(w) / (w.size() - 1) : 0.0);
    }
    ExpectNear(Compute(std::string("MA(C,") + pszN + ")", bars), ma, "MA");
    ExpectNear(Compute(std::string("HHV(C,") + pszN + ")", bars), hi, "HHV");
    ExpectNear(Compute(std::string("VAR(C,") + pszN + ")", bars), var, "VAR");
}

TEST(WindowStatistics, ValuesThatAreNotFiniteLeaveTheWindow)
{
    // X is not a number at bar 3 and minus infinity at bar 6: the sums hold them while they are
    // in the window and are finite again after they left it.
    std::vector<BarRecord> bars = BarsFromCloses({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 });
    const std::string x = "IF(BARPOS=4,ASIN(2),IF(BARPOS=7,LN(0),C))";
    const double nan = std::nan("");
    const double inf = -INFINITY;
    ExpectNear(Compute("SUM(" + x + ",2)", bars), { 1, 3, 5, nan, nan, 11, inf, inf, 17, 19, 21 }, "SUM");
    ExpectNear(Compute("MA(" + x + ",2)", bars), { 1, 1.5, 2.5, nan, nan, 5.5, inf, inf, 8.5, 9.5, 10.5 }, "MA");
    ExpectNear(Compute("COUNT(" + x + ",2)", bars), { 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2 }, "COUNT");
    // The extremes compare strictly: a value that is not a number never replaces one.
    ExpectNear(Compute("HHV(" + x + ",2)", bars), { 1, 2, 3, 3, nan, 6, 6, 8, 9, 10, 11 }, "HHV");
}

// The same values bit for bit: the sign of zero counts, NaN matches NaN.
void ExpectSameBits(const std::vector<double>& actual, const std::vector<double>& expected, const std::string& what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); i++) {
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(actual[i])) << what << " at " << i << ": " << actual[i];
        else
            EXPECT_EQ(std::bit_cast<uint64_t>(actual[i]), std::bit_cast<uint64_t>(expected[i]))
                << what << " at " << i << ": " << actual[i] << " for " << expected[i];
    }
}

TEST(WindowStatistics, DeviationsOfAConstantWindowAreExactlyZero)
{
    // Prices that have no exact binary form: a sum of squares minus the squared sum would
    // leave rounding (even a negative variance); the deviations from the mean leave none.
    for (double dPrice : { 10.1, 0.07, 3051.12, 99999.99 }) {
        std::vector<BarRecord> bars = BarsFromCloses(std::vector<double>(40, dPrice));
        for (const char* pszN : { "3", "7", "20", "0", "100" })
            for (const char* pszName : { "AVEDEV", "DEVSQ", "VAR", "VARP", "STD", "STDP" }) {
                std::string formula = std::string(pszName) + "(C," + pszN + ")";
                ExpectSameBits(Compute(formula, bars), std::vector<double>(40, 0.0), formula + " of " + std::to_string(dPrice));
            }
    }
    // Once a different value left the window, the constant rest gives exactly 0 again.
    std::vector<double> closes(30, 10.1);
    closes[5] = 12.3;
    std::vector<BarRecord> bars = BarsFromCloses(closes);
    for (const char* pszName : { "AVEDEV", "DEVSQ", "VAR", "VARP", "STD", "STDP" }) {
        std::vector<double> r = Compute(std::string(pszName) + "(C,4)", bars);
        ASSERT_EQ(r.size(), closes.size());
        for (size_t p = 0; p < r.size(); p++)
            if (p < 5 || p > 8)
                EXPECT_EQ(std::bit_cast<uint64_t>(r[p]), 0U) << pszName << " at " << p << ": " << r[p];
            else
                EXPECT_GT(r[p], 0.0) << pszName << " at " << p;
    }
}

TEST(WindowStatistics, ExtremesExactly)
{
    // X by bar: +0, -0, +0, -0, -1, -0, NaN, 5, 5, NaN. Equal extremes keep the earlier value,
    // which the sign of zero shows; a NaN replaces nothing, but as the oldest value of a window
    // it is the start every later value fails to beat.
    std::vector<BarRecord> bars = RandomBars(10, 5);
    const std::string x = "IF(BARPOS=2 OR BARPOS=4 OR BARPOS=6,0*(0-1),IF(BARPOS=5,0-1,IF(BARPOS=7 OR BARPOS=10,"
                          "ASIN(2),IF(BARPOS>7,5,0))))";
    const double nan = std::nan("");
    const double n0 = -0.0;
    ExpectSameBits(Compute(x, bars), { 0, n0, 0, n0, -1, n0, nan, 5, 5, nan }, "X");
    struct Case {
        const char* pszCall;
        std::vector<double> values;
    };
    const Case cases[] = {
        { "HHV(X,2)", { 0, 0, n0, 0, n0, n0, n0, nan, 5, 5 } },
        { "LLV(X,2)", { 0, 0, n0, 0, -1, -1, n0, nan, 5, 5 } },
        { "HHV(X,3)", { 0, 0, 0, n0, 0, n0, n0, 5, nan, 5 } },
        { "LLV(X,3)", { 0, 0, 0, n0, -1, -1, -1, n0, nan, 5 } },
        // From the first bar: the running extreme, never replaced by NaN.
        { "HHV(X,0)", { 0, 0, 0, 0, 0, 0, 0, 5, 5, 5 } },
        { "LLV(X,0)", { 0, 0, 0, 0, -1, -1, -1, -1, -1, -1 } },
        // Longer than the series: the same as from the first bar.
        { "HHV(X,2000)", { 0, 0, 0, 0, 0, 0, 0, 5, 5, 5 } },
        { "LLV(X,2000)", { 0, 0, 0, 0, -1, -1, -1, -1, -1, -1 } },
        // NaN at the first bar stays the running extreme.
        { "HHV(IF(BARPOS=1,ASIN(2),C),0)", std::vector<double>(10, nan) },
        { "LLV(IF(BARPOS=1,ASIN(2),C),0)", std::vector<double>(10, nan) },
    };
    auto call = [&x](const char* pszCall) {
        std::string s = pszCall;
        if (size_t i = s.find("(X,"); i != std::string::npos)
            s.replace(i + 1, 1, x);
        return s;
    };
    for (const Case& c : cases) {
        const std::string formula = call(c.pszCall);
        ExpectSameBits(Compute(formula, bars), c.values, c.pszCall);
        // Without pool buffers, every window is computed afresh: the same bits.
        SetCacheBuffersRefused(true);
        ExpectSameBits(Compute(formula, bars), c.values, std::string(c.pszCall) + " without buffers");
        SetCacheBuffersRefused(false);
        // Evaluated at some bars only (the record is dropped at each gap): the same bits there.
        for (const char* pszSkip : { "BARPOS=4", "BARPOS=3 OR BARPOS=8", "BARPOS<>1 AND BARPOS<>5 AND BARPOS<>9" }) {
            std::vector<double> expected = c.values;
            std::vector<double> skip = Compute(std::string("IF(") + pszSkip + ",1,0)", bars);
            for (size_t i = 0; i < expected.size(); i++)
                if (skip[i] != 0.0)
                    expected[i] = 7;
            ExpectSameBits(Compute(std::string("IF(") + pszSkip + ",7," + formula + ")", bars), expected,
                std::string(c.pszCall) + " skipping " + pszSkip);
        }
    }
}

TEST(WindowStatistics, CallsKeepTheirOwnRecords)
{
    std::vector<BarRecord> bars = RandomBars(300, 8);
    std::vector<double> ma = Compute("MA(C,5)", bars);
    std::vector<double> twice = Compute("MA(C,5)+MA(C,5)", bars);
    std::vector<double> two = Compute("MA(C,5)-MA(C,10)", bars);
    std::vector<double> ma10 = Compute("MA(C,10)", bars);
    ASSERT_EQ(twice.size(), ma.size());
    for (size_t i = 0; i < ma.size(); i++) {
        EXPECT_DOUBLE_EQ(twice[i], 2 * ma[i]) << i;
        EXPECT_NEAR(two[i], ma[i] - ma10[i], 1e-9) << i;
    }
    // A second run gives the same values: its first call purges the first run's records.
    EXPECT_EQ(Compute("MA(C,5)", bars), ma);

    // A call of the same built-in inside the length keeps its record beside the outer one.
    std::vector<double> x = Closes(bars);
    std::vector<double> expected;
    for (size_t p = 0; p < x.size(); p++) {
        size_t first3 = p < 2 ? 0 : p - 2;
        double ma3 = Mean(std::vector<double>(x.begin() + first3, x.begin() + p + 1));
        size_t n = ma3 > x[p] ? 3 : 5;
        expected.push_back(Mean(std::vector<double>(x.begin() + (n > p ? 0 : p - n + 1), x.begin() + p + 1)));
    }
    ExpectNear(Compute("MA(C,IF(MA(C,3)>C,3,5))", bars), expected, "nested MA");
}

TEST(WindowStatistics, CallsEvaluatedOnSomeBarsOnly)
{
    // Inside IF a call is skipped at some bars; where it is evaluated it still gives the
    // statistic of its full window.
    std::vector<BarRecord> bars = RandomBars(400, 12);
    for (const char* pszCall : { "MA(C,5)", "SUM(C,7)", "HHV(H,4)", "LLV(L,0)", "COUNT(C>O,6)", "VAR(C,5)", "AVEDEV(C,0)" }) {
        std::vector<double> full = Compute(pszCall, bars);
        std::vector<double> partial = Compute(std::string("IF(C>O,") + pszCall + ",0-1)", bars);
        ASSERT_EQ(partial.size(), bars.size());
        for (size_t i = 0; i < bars.size(); i++)
            EXPECT_NEAR(partial[i], bars[i].m_uClose > bars[i].m_uOpen ? full[i] : -1.0, 1e-9) << pszCall << " at " << i;
    }
}

TEST(WindowStatistics, EveryRecordGoesBackAfterTheRun)
{
    std::vector<BarRecord> bars = RandomBars(200, 3);
    Compute("R:MA(C,5)+SUM(C,0)+COUNT(C>O,3)+HHV(H,9)+LLV(L,2000)+AVEDEV(C,4)+DEVSQ(C,0)+STD(C,3)+STDP(C,5)"
            "+VAR(C,9000)+VARP(C,1);",
        bars);
    EXPECT_EQ(GetCachedRecordCount(), 0U);
    // Also when the length turns invalid at the last bar.
    Compute("MA(C,IF(ISLASTBAR,0-1,5))+VAR(C,IF(ISLASTBAR,ASIN(2),5))", bars);
    EXPECT_EQ(GetCachedRecordCount(), 0U);
}

TEST(WindowStatistics, WithoutPoolBuffersTheValuesStay)
{
    std::vector<BarRecord> bars = RandomBars(300, 13);
    const char* pszFormula = "R:MA(C,5)+SUM(C,0)+COUNT(C>O,3)+HHV(H,9)+LLV(L,0)+AVEDEV(C,4)+DEVSQ(C,0)+VAR(C,3)+VARP(C,5);";
    std::vector<double> cached = Compute(pszFormula, bars);
    SetCacheBuffersRefused(true);
    std::vector<double> direct = Compute(pszFormula, bars);
    SetCacheBuffersRefused(false);
    // Running sums and fresh sums may differ in their last digits.
    ExpectNear(direct, cached, "without buffers", 1e-12);
}

TEST(WindowStatistics, TheSeriesIsEvaluatedOncePerBar)
{
    std::vector<BarRecord> bars = RandomBars(15000, 21);
    EXPECT_EQ(CountEvaluations("MA(C,20)", "C", bars), 15000U);
    // Windows up to the ring's size; from the first bar while the ring holds it.
    std::vector<BarRecord> shorter = RandomBars(8000, 22);
    for (const char* pszFormula : { "SUM(C,250)", "COUNT(C>O,5)", "HHV(C,1024)", "LLV(C,0)", "VAR(C,20)",
             "AVEDEV(C,8192)", "STD(C,0)" })
        EXPECT_EQ(CountEvaluations(pszFormula, "C", shorter), 8000U) << pszFormula;
}

} // namespace
