// The window statistics and smoothed averages against two independent libraries, TA-Lib and
// Tulip Indicators, value by value over a few thousand generated bars.
//
// Where the definitions differ:
// - The libraries leave the first n - 1 bars of an n-bar window undefined (their output starts
//   at bar n - 1); every built-in gives a value from bar 0, over the bars available. Those
//   partial windows are checked by hand here.
// - N = 0 means "from the first bar" for the built-ins; the libraries have no such length.
// - VAR and STD are the sample forms (divided by m - 1); the libraries' VAR and STDDEV, like
//   VARP and STDP, divide by m.
// - Tulip's ema and our EMA both start at the first value; TA-Lib's EMA starts with a simple
//   average of the first n values at bar n - 1 and only converges to ours.
// - SMA(X,N,M) is an exponential average with the factor M/N (Tulip's ema of period 2N/M - 1),
//   not a simple moving average; DMA(X,A) is the one with the factor A (period 2/A - 1).
// - The libraries keep running sums of the values; the built-ins keep one for MA and SUM and
//   sum the deviation family's values relative to a value in the window, carrying the errors.
//   Values agree within 1e-9 relative (or 1e-9 absolute near zero).
#include "FormulaRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#ifdef TELVARO_REFERENCE_LIBS
#include "indicators.h"
#include "ta_libc.h"
#endif

namespace {

#ifndef TELVARO_REFERENCE_LIBS

TEST(BuiltinsReference, LibrariesArePresent)
{
    FAIL() << "TA-Lib and Tulip sources are missing: run tools/fetch-reference-libs.sh, then configure again";
}

#else

constexpr double kTolerance = 1e-9;
const double kUndefined = std::nan("");

void ExpectMatches(const std::vector<double>& ours, const std::vector<double>& reference, const std::string& what)
{
    ASSERT_EQ(ours.size(), reference.size()) << what;
    size_t uCompared = 0;
    for (size_t i = 0; i < ours.size(); i++) {
        if (std::isnan(reference[i]))
            continue;
        uCompared++;
        EXPECT_NEAR(ours[i], reference[i], kTolerance * std::max(1.0, std::fabs(reference[i]))) << what << " at bar " << i;
    }
    EXPECT_GT(uCompared, 0U) << what;
}

class BuiltinsReference : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(TA_Initialize(), TA_SUCCESS);
        s_bars = RandomBars(3000, 2024);
        s_x = Closes(s_bars);
    }

    typedef TA_RetCode (*TaPeriodFunction)(int, int, const double[], int, int*, int*, double[]);
    typedef TA_RetCode (*TaDeviationFunction)(int, int, const double[], int, double, int*, int*, double[]);

    // A TA-Lib output aligned to the bars, undefined before its first value.
    static std::vector<double> Align(const std::vector<double>& out, int nBegin, int nCount)
    {
        std::vector<double> aligned(s_x.size(), kUndefined);
        for (int i = 0; i < nCount; i++)
            aligned[nBegin + i] = out[i];
        return aligned;
    }

    static std::vector<double> TaLib(TaPeriodFunction fn, const std::vector<double>& x, int n)
    {
        std::vector<double> out(x.size());
        int nBegin = 0, nCount = 0;
        EXPECT_EQ(fn(0, static_cast<int>(x.size()) - 1, x.data(), n, &nBegin, &nCount, out.data()), TA_SUCCESS);
        return Align(out, nBegin, nCount);
    }

    static std::vector<double> TaLib(TaDeviationFunction fn, const std::vector<double>& x, int n)
    {
        std::vector<double> out(x.size());
        int nBegin = 0, nCount = 0;
        EXPECT_EQ(fn(0, static_cast<int>(x.size()) - 1, x.data(), n, 1.0, &nBegin, &nCount, out.data()), TA_SUCCESS);
        return Align(out, nBegin, nCount);
    }

    // A Tulip indicator of one input and one output, its output aligned to the bars.
    static std::vector<double> Tulip(const char* pszName, const std::vector<double>& x, double dOption)
    {
        const ti_indicator_info* pInfo = ti_find_indicator(pszName);
        EXPECT_NE(pInfo, nullptr) << pszName;
        if (!pInfo)
            return {};
        int nStart = pInfo->start(&dOption);
        std::vector<double> out(x.size());
        const double* apInputs[] = { x.data() };
        double* apOutputs[] = { out.data() };
        EXPECT_EQ(pInfo->indicator(static_cast<int>(x.size()), apInputs, &dOption, apOutputs), TI_OKAY) << pszName;
        std::vector<double> aligned(x.size(), kUndefined);
        for (size_t i = 0; i + nStart < x.size(); i++)
            aligned[i + nStart] = out[i];
        return aligned;
    }

    static std::vector<double> Ours(const std::string& formula) { return Compute(formula, s_bars); }

    static std::vector<double> Map(const std::vector<double>& v, std::function<double(double)> f)
    {
        std::vector<double> result;
        for (double d : v)
            result.push_back(std::isnan(d) ? d : f(d));
        return result;
    }

    // The statistic of the bars 0 .. p for the first n - 1 bars, which the libraries leave out.
    static std::vector<double> PartialWindows(int n, std::function<double(const double*, size_t)> stat)
    {
        std::vector<double> result(s_x.size(), kUndefined);
        for (size_t p = 0; p + 1 < static_cast<size_t>(n) && p < s_x.size(); p++)
            result[p] = stat(s_x.data(), p + 1);
        return result;
    }

    // The built-in over the closes against the TA-Lib and Tulip functions of the same window,
    // and, where given, its partial windows against the statistic by hand.
    template <class TaFunction>
    static void ExpectLibraries(const char* pszBuiltin, int n, TaFunction taFunction, const char* pszTulip,
        std::function<double(const double*, size_t)> partial = nullptr)
    {
        std::string sFormula = std::string(pszBuiltin) + "(C," + std::to_string(n) + ")";
        std::vector<double> ours = Ours(sFormula);
        ExpectMatches(ours, TaLib(taFunction, s_x, n), sFormula + " TA-Lib");
        ExpectMatches(ours, Tulip(pszTulip, s_x, n), sFormula + " " + pszTulip);
        if (partial)
            ExpectMatches(ours, PartialWindows(n, partial), sFormula + " partial");
    }

    static std::vector<BarRecord> s_bars;
    static std::vector<double> s_x;
};

std::vector<BarRecord> BuiltinsReference::s_bars;
std::vector<double> BuiltinsReference::s_x;

double Sum(const double* x, size_t m)
{
    double d = 0;
    for (size_t i = 0; i < m; i++)
        d += x[i];
    return d;
}

double PopulationVariance(const double* x, size_t m)
{
    double dMean = Sum(x, m) / m, d = 0;
    for (size_t i = 0; i < m; i++)
        d += (x[i] - dMean) * (x[i] - dMean);
    return d / m;
}

TEST_F(BuiltinsReference, MovingAverageSumAndExtremes)
{
    for (int n : { 5, 20, 250 }) {
        std::string sN = std::to_string(n);
        ExpectLibraries("MA", n, TA_SMA, "sma", [](const double* x, size_t m) { return Sum(x, m) / m; });
        ExpectLibraries("SUM", n, TA_SUM, "sum", Sum);
        ExpectLibraries("HHV", n, TA_MAX, "max");
        ExpectLibraries("LLV", n, TA_MIN, "min");

        // COUNT is the sum of a 0/1 series.
        std::vector<double> up;
        for (const BarRecord& bar : s_bars)
            up.push_back(bar.m_uClose > bar.m_uOpen ? 1.0 : 0.0);
        ExpectMatches(Ours("COUNT(C>O," + sN + ")"), TaLib(TA_SUM, up, n), "COUNT/TA_SUM " + sN);
    }
}

TEST_F(BuiltinsReference, DeviationFamily)
{
    for (int n : { 5, 20, 250 }) {
        std::string sN = std::to_string(n);
        ExpectLibraries("VARP", n, TA_VAR, "var", PopulationVariance);
        ExpectLibraries("STDP", n, TA_STDDEV, "stddev");

        // The sample forms and the sum of squares, derived from the libraries' population variance.
        const double m = n;
        std::vector<double> var = Map(Tulip("var", s_x, n), [m](double d) { return d * m / (m - 1); });
        ExpectMatches(Ours("VAR(C," + sN + ")"), var, "VAR " + sN);
        ExpectMatches(Ours("STD(C," + sN + ")"), Map(var, [](double d) { return std::sqrt(d); }), "STD " + sN);
        ExpectMatches(Ours("DEVSQ(C," + sN + ")"), Map(TaLib(TA_VAR, s_x, n), [m](double d) { return d * m; }),
            "DEVSQ " + sN);

        ExpectMatches(Ours("AVEDEV(C," + sN + ")"), Tulip("md", s_x, n), "AVEDEV/md " + sN);
    }
}

TEST_F(BuiltinsReference, ExponentialAverages)
{
    for (int n : { 5, 20, 250 }) {
        std::string sN = std::to_string(n);
        std::vector<double> ema = Ours("EMA(C," + sN + ")");
        // Tulip starts at the first value as the built-in does: equal from bar 0.
        std::vector<double> tulip = Tulip("ema", s_x, n);
        ASSERT_FALSE(std::isnan(tulip[0]));
        ExpectMatches(ema, tulip, "EMA/ema " + sN);
        // TA-Lib's start differs and fades: equal once (1 - 2/(n+1))^k has vanished.
        std::vector<double> talib = TaLib(TA_EMA, s_x, n);
        for (size_t i = 0; i < talib.size(); i++)
            if (i < static_cast<size_t>(40 * n))
                talib[i] = kUndefined;
        if (40 * n < static_cast<int>(s_x.size()))
            ExpectMatches(ema, talib, "EMA/TA_EMA after convergence " + sN);
    }
    struct Case {
        const char* pszFormula;
        double dPeriod;
    };
    const Case cases[] = {
        { "SMA(C,3,1)", 5 },
        { "SMA(C,6,1)", 11 },
        { "SMA(C,5,2)", 4 },
        { "SMA(C,20,1)", 39 },
        { "DMA(C,0.1)", 19 },
        { "DMA(C,0.5)", 3 },
        { "DMA(C,0.25)", 7 },
    };
    for (const Case& c : cases)
        ExpectMatches(Ours(c.pszFormula), Tulip("ema", s_x, c.dPeriod), c.pszFormula);
}

#endif

} // namespace
