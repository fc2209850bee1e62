// The deviation statistics (AVEDEV, DEVSQ, VAR, VARP, STD, STDP) against a two-pass in long
// double, over series that are hard on a running computation: prices near 1e7 moving by a
// cent, constant runs, lone spikes, jumps, gaps of values that are not numbers; windows from
// one bar to beyond the series, around the lengths where the engine changes its way of
// working. Every value of the whole-run path, the bar-by-bar path and an incremental pass, by
// the build for AVX2 and FMA and by the one for any processor.
#include "MqIndexTestUtil.h"

#include "mqindex/mqindexdeviation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace mqtest;

namespace {

constexpr UINT kRate = 100;
const char* const kNames[] = { "AVEDEV", "DEVSQ", "VAR", "VARP", "STD", "STDP" };

// A gap where the open is 0.01: X is then not a number.
const char kX[] = "X:IF(O<0.02,EXP(1000)-EXP(1000),C);";

struct Series {
    const char* pszName;
    std::vector<BarRecord> bars;
};

BarRecord Bar(UINT uIndex, UINT uClose, bool bGap)
{
    BarRecord b {};
    b.m_tTime = MinuteTime(uIndex);
    b.m_uOpen = bGap ? 1 : uClose;
    b.m_uHigh = b.m_uLow = b.m_uClose = uClose;
    return b;
}

// Each series is a walk of closes in raw units (0.01) with its own kind of trouble.
std::vector<Series> HardSeries(UINT uCount)
{
    std::mt19937 rng(2024);
    auto Walk = [&](UINT uStart, auto step) {
        std::vector<BarRecord> bars;
        int64_t nClose = uStart;
        for (UINT i = 0; i < uCount; i++) {
            bool bGap = false;
            nClose = step(i, nClose, &bGap);
            bars.push_back(Bar(i, static_cast<UINT>(nClose), bGap));
        }
        return bars;
    };
    std::vector<Series> all;
    // Near 1e7, a cent at a time, with runs of no move at all.
    all.push_back({ "near 1e7 in cents", Walk(1000000000, [&](UINT i, int64_t c, bool*) {
        return (i / 300) % 3 == 1 ? c : c + static_cast<int64_t>(rng() % 3) - 1;
    }) });
    // Flat at 1e7 but for lone spikes of 1000, some on the bars where windows are anchored.
    all.push_back({ "spikes on a flat line", Walk(1000000000, [&](UINT i, int64_t, bool*) {
        return i % 97 == 19 || i % 250 == 249 || i % 2048 == 2047 || rng() % 61 == 0 ? 1000100000 : 1000000000;
    }) });
    // A walk near 100 that jumps by 10^6 now and then, and rests for 200 bars of every 500.
    all.push_back({ "jumps and rests", Walk(10000, [&](UINT i, int64_t c, bool*) {
        if (rng() % 400 == 0)
            return c < 50000000 ? c + 100000000 : c - 100000000;
        return i % 500 < 200 ? c : c + static_cast<int64_t>(rng() % 7) - 3;
    }) });
    // A walk near 50 with gaps.
    all.push_back({ "gaps", Walk(5000, [&](UINT i, int64_t c, bool* pbGap) {
        *pbGap = rng() % 40 == 0 || (i >= 3000 && i < 3010);
        return std::max<int64_t>(100, c + static_cast<int64_t>(rng() % 21) - 10);
    }) });
    return all;
}

std::vector<double> XValues(const std::vector<BarRecord>& bars)
{
    std::vector<double> x;
    for (const BarRecord& b : bars)
        x.push_back(b.m_uOpen == 1 ? std::nan("") : static_cast<double>(b.m_uClose) / kRate);
    return x;
}

// The six statistics of the window x[uFirst .. uLast] by two passes in long double, the values
// taken relative to the window's first one (exactly, in long double).
std::vector<long double> TwoPass(const std::vector<double>& x, UINT uFirst, UINT uLast)
{
    const long double m = uLast - uFirst + 1;
    const long double x0 = x[uFirst];
    long double dSum = 0;
    for (UINT i = uFirst; i <= uLast; i++)
        dSum += x[i] - x0;
    const long double dMean = dSum / m;
    long double dDevSq = 0, dAbs = 0;
    for (UINT i = uFirst; i <= uLast; i++) {
        const long double d = (x[i] - x0) - dMean;
        dDevSq += d * d;
        dAbs += std::fabs(d);
    }
    const long double dVar = m > 1 ? dDevSq / (m - 1) : 0;
    const long double dVarP = m > 1 ? dDevSq / m : 0;
    auto Root = [](long double v) { return v > 0 ? std::sqrt(v) : 0.0L; };
    return { dAbs / m, dDevSq, dVar, dVarP, Root(dVar), Root(dVarP) };
}

bool Agrees(double dOurs, long double dExact, long double dRelative)
{
    if (std::isnan(dExact))
        return std::isnan(dOurs);
    if (dExact == 0)
        return dOurs == 0;
    return std::fabs(dOurs - dExact) <= dRelative * std::fabs(dExact);
}

struct Lines {
    std::vector<std::vector<double>> lines; // R0 .. R5
};

// The six lines over the first counts[0] bars, then incrementally over each further count.
Lines Calculate(const std::vector<BarRecord>& bars, double dN, const std::vector<UINT>& counts, bool bPlain)
{
    std::string formula = kX;
    for (int k = 0; k < 6; k++)
        formula += "R" + std::to_string(k) + ":" + kNames[k] + "(X,N);";
    CMqIndex index;
    index.AddParam(Param("N", dN, 0, 100000));
    EXPECT_TRUE(index.CompileFormula(formula.c_str(), MQ_MODE_LOADING)) << ErrorText(index);
    SetPlainCalculation(bPlain);
    NameTableRow row = Row(kRate);
    for (size_t i = 0; i < counts.size(); i++)
        index.CalculateIndex(nullptr, DA_DAY, 1, &row, bars.data(), counts[i], false, i != 0);
    SetPlainCalculation(false);
    Lines run;
    for (int k = 1; k <= 6; k++) {
        const CMqIndexVariable* pVar = index.GetVariable(k);
        run.lines.emplace_back(pVar->m_pdResults, pVar->m_pdResults + counts.back());
    }
    return run;
}

// The first bar at which two runs differ in any bit (bAnyNaN: a NaN's sign aside), as text;
// empty when none.
std::string FirstDifference(const Lines& a, const Lines& b, bool bAnyNaN = false)
{
    for (int k = 0; k < 6; k++)
        for (size_t i = 0; i < a.lines[k].size(); i++)
            if (std::memcmp(&a.lines[k][i], &b.lines[k][i], sizeof(double)) != 0
                && !(bAnyNaN && std::isnan(a.lines[k][i]) && std::isnan(b.lines[k][i])))
                return std::string(kNames[k]) + " at bar " + std::to_string(i) + ": " + FormatNumber(a.lines[k][i]) + " against "
                    + FormatNumber(b.lines[k][i]);
    return std::string();
}

class DeviationFamily : public ::testing::TestWithParam<double> {};

TEST_P(DeviationFamily, WithinAFewUnitsInTheLastPlaceOfTheExactValues)
{
    constexpr UINT kBars = 4400;
    const double dN = GetParam();
    for (const Series& s : HardSeries(kBars)) {
        const std::vector<double> x = XValues(s.bars);
        const Lines full = Calculate(s.bars, dN, { kBars }, false);
        const UINT n = static_cast<UINT>(std::min<double>(dN, kBars));
        int nFailures = 0;
        for (UINT q = 0; q < kBars && nFailures < 5; q++) {
            const UINT uFirst = n == 0 || n > q ? 0 : q + 1 - n;
            const std::vector<long double> exact = TwoPass(x, uFirst, q);
            for (int k = 0; k < 6; k++) {
                if (Agrees(full.lines[k][q], exact[k], 1e-14L))
                    continue;
                ADD_FAILURE() << s.pszName << ", " << kNames[k] << "(X," << dN << ") at bar " << q << ": "
                              << FormatNumber(full.lines[k][q]) << " against " << static_cast<double>(exact[k]);
                nFailures++;
            }
        }
        // The same bits bar by bar, and after passes that add a bar or two at a time.
        EXPECT_EQ(FirstDifference(full, Calculate(s.bars, dN, { kBars }, true)), "") << s.pszName << " bar by bar";
        const std::vector<UINT> passes = { kBars - 1300, kBars - 1299, kBars - 1297, kBars - 2, kBars };
        EXPECT_EQ(FirstDifference(full, Calculate(s.bars, dN, passes, false)), "") << s.pszName << " incrementally";
        // And by the build for any processor, where the wide one ran above: the NaN of a gap
        // may come out with the other sign, as the compilers order an addition's operands.
        ASSERT_TRUE(UseWideDeviation(false));
        const Lines narrow = Calculate(s.bars, dN, { kBars }, false);
        const Lines narrowPasses = Calculate(s.bars, dN, passes, false);
        if (!UseWideDeviation(true)) {
            // A processor without AVX2 and FMA: the two runs above were both the plain build.
            RecordProperty("wide_build", "not exercised on this processor");
            std::printf("note: the AVX2/FMA deviation build is not exercised on this processor\n");
        }
        EXPECT_EQ(FirstDifference(full, narrow, true), "") << s.pszName << " for any processor";
        EXPECT_EQ(FirstDifference(full, narrowPasses, true), "") << s.pszName << " for any processor, incrementally";
        EXPECT_EQ(FirstDifference(narrow, narrowPasses), "") << s.pszName << " for any processor, incrementally";
    }
}

// 0: from the first bar; around the block size of the engine's columns (2048) and of four
// anchors at once; 9000: longer than the series.
INSTANTIATE_TEST_SUITE_P(Lengths, DeviationFamily,
    ::testing::Values(0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 7.0, 20.0, 250.0, 511.0, 512.0, 2047.0, 2048.0, 2049.0, 9000.0));

// The fixtures are as hard as they say: deviations a billionth of the level, windows of equal
// values after ones that were not, spikes on anchor bars, and gaps.
TEST(DeviationFamilyFixture, HoldsWhatItIsAbout)
{
    const std::vector<Series> all = HardSeries(4400);
    const std::vector<double> near = XValues(all[0].bars);
    int nRuns = 0;
    for (UINT i = 20; i < near.size(); i++)
        nRuns += near[i] == near[i - 20] && near[i - 1] != near[i - 21];
    EXPECT_GT(nRuns, 3);
    EXPECT_GT(near[100], 9.9e6);
    const std::vector<double> spikes = XValues(all[1].bars);
    EXPECT_NE(spikes[249], spikes[248]);
    EXPECT_NE(spikes[2047], spikes[2046]);
    const std::vector<double> gaps = XValues(all[3].bars);
    EXPECT_GT(std::count_if(gaps.begin(), gaps.end(), [](double d) { return std::isnan(d); }), 50);
}

} // namespace
