// SUM and MA over windows longer than the per-bar record against the exact sums of their
// windows, over series that are hard on sums: prices near 1e7 moving by a cent, signs that
// alternate from bar to bar, spikes on the bars where windows are anchored, gaps of values that
// are not numbers; windows of 1025, 1440, 4096 and 9000 bars and longer than the series. Every
// value of the whole-run path, and the same bits by the bar-by-bar path, incremental passes, the
// arithmetic of a single window, and the build for any processor.
#include "MqIndexTestUtil.h"

#include "mqindex/mqindexwindowsums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace mqtest;

namespace {

constexpr UINT kRate = 100;
constexpr long double kUnit = 1.0L / 9007199254740992.0L; // 2^-53, the rounding unit of a double

// X by the bar's open: 0.01 not a number, 0.02 the close negated, 0.03 and 0.04 the close times
// 10^8 (a spike) and negated; any other open the close.
const char kX[] = "X:IF(O<0.015,EXP(1000)-EXP(1000),IF(O<0.025,0-C,IF(O<0.035,C*100000000,IF(O<0.045,0-C*100000000,C))));";
const char kSums[] = "S:SUM(X,N); M:MA(X,N);";

enum Open : UINT { kGap = 1, kNegated = 2, kSpike = 3, kNegatedSpike = 4, kPlain = 100 };

struct Series {
    const char* pszName;
    std::vector<BarRecord> bars;
};

BarRecord Bar(UINT uIndex, UINT uClose, UINT uOpen)
{
    BarRecord b {};
    b.m_tTime = MinuteTime(uIndex);
    b.m_uOpen = uOpen;
    b.m_uHigh = b.m_uLow = b.m_uClose = uClose;
    return b;
}

// A bar where some window of the lengths tested is anchored.
bool AnchorBar(UINT i)
{
    return (i + 1) % 1025 == 0 || (i + 1) % 1440 == 0 || (i + 1) % 4096 == 0 || (i + 1) % 9000 == 0;
}

// Each series is a walk of closes in raw units (0.01) with its own kind of trouble.
std::vector<Series> HardSeries(UINT uCount)
{
    std::mt19937 rng(1025);
    auto Walk = [&](int64_t nStart, auto step) {
        std::vector<BarRecord> bars;
        int64_t nClose = nStart;
        for (UINT i = 0; i < uCount; i++) {
            UINT uOpen = kPlain;
            nClose = step(i, nClose, &uOpen);
            bars.push_back(Bar(i, static_cast<UINT>(nClose), uOpen));
        }
        return bars;
    };
    auto Cent = [&](UINT i, int64_t c) { return (i / 300) % 3 == 1 ? c : c + static_cast<int64_t>(rng() % 3) - 1; };
    std::vector<Series> all;
    // Near 1e7, a cent at a time, with runs of no move at all.
    all.push_back({ "near 1e7 in cents", Walk(1000000000, [&](UINT i, int64_t c, UINT*) { return Cent(i, c); }) });
    // The same with the sign turning at every bar: windows sum to a few cents of values of 1e7.
    all.push_back({ "alternating signs", Walk(1000000000, [&](UINT i, int64_t c, UINT* puOpen) {
        *puOpen = i % 2 ? kNegated : kPlain;
        return Cent(i, c);
    }) });
    // Signs alternating at 1e7, and spikes of 1e15 of either sign on anchor bars and now and then.
    all.push_back({ "spikes on anchor bars", Walk(1000000000, [&](UINT i, int64_t c, UINT* puOpen) {
        if (AnchorBar(i) || rng() % 499 == 0)
            *puOpen = rng() % 2 ? kSpike : kNegatedSpike;
        else
            *puOpen = i % 2 ? kNegated : kPlain;
        return Cent(i, c);
    }) });
    // A walk near 50 with lone gaps, and a run of them.
    all.push_back({ "gaps", Walk(5000, [&](UINT i, int64_t c, UINT* puOpen) {
        if (rng() % 12000 == 0 || (i >= 20000 && i < 20030))
            *puOpen = kGap;
        return std::max<int64_t>(100, c + static_cast<int64_t>(rng() % 21) - 10);
    }) });
    return all;
}

// A sum of doubles kept exactly, as doubles that do not overlap, smallest first.
class ExactSum {
public:
    void Add(double b)
    {
        m_next.clear();
        double q = b;
        for (double e : m_parts) {
            const double s = q + e;
            const double z = s - q;
            const double err = (q - (s - z)) + (e - z);
            if (err != 0.0)
                m_next.push_back(err);
            q = s;
        }
        if (q != 0.0)
            m_next.push_back(q);
        m_parts.swap(m_next);
    }
    // Within a unit in the last place of a long double.
    long double Value() const
    {
        long double v = 0;
        for (double e : m_parts)
            v += e;
        return v;
    }

private:
    std::vector<double> m_parts;
    std::vector<double> m_next;
};

using Lines = VariableLines; // X, S (the sums) and M (the means)

// X, SUM and MA over the first counts[0] bars, then incrementally over each further count.
Lines Calculate(const std::vector<BarRecord>& bars, double dN, const std::vector<UINT>& counts, bool bPlain = false)
{
    return CalculateLines(std::string(kX) + kSums, bars, counts, bPlain, { Param("N", dN, 0, 1000000) }, {}, kRate);
}

// The plain sum of the window ending at bar q, oldest first: what the per-bar path gives a
// window whose anchored total is not finite.
double PlainSum(const std::vector<double>& x, UINT q, UINT n)
{
    double d = x[q + 1 - n];
    for (UINT b = q + 2 - n; b <= q; b++)
        d = d + x[b];
    return d;
}

class LongWindowSums : public ::testing::TestWithParam<double> {};

TEST_P(LongWindowSums, WithinAPlainSumsBoundOfTheExactSums)
{
    constexpr UINT kBars = 48000;
    const double dN = GetParam();
    for (const Series& s : HardSeries(kBars)) {
        const Lines full = Calculate(s.bars, dN, { kBars });
        const std::vector<double>& x = full.Line("X");
        const UINT n = static_cast<UINT>(std::min<double>(dN, kBars));
        // The window's exact sum and sum of magnitudes, slid along the bars.
        ExactSum sum, magnitudes;
        UINT uNaN = 0;
        int nFailures = 0;
        for (UINT q = 0; q < kBars && nFailures < 5; q++) {
            auto Slide = [&](double v, double dSign) {
                if (std::isnan(v)) {
                    uNaN += dSign > 0 ? 1 : -1;
                } else {
                    sum.Add(dSign * v);
                    magnitudes.Add(dSign * std::fabs(v));
                }
            };
            Slide(x[q], 1.0);
            if (q >= n)
                Slide(x[q - n], -1.0);
            const UINT m = std::min(q + 1, n);
            const double dSum = full.Line("S")[q], dMean = full.Line("M")[q];
            const std::string at = std::string(s.pszName) + ", N = " + FormatNumber(dN) + ", bar " + std::to_string(q) + ": ";
            if (uNaN > 0) {
                if (!std::isnan(dSum) || !std::isnan(dMean)) {
                    ADD_FAILURE() << at << "a window with a gap gives " << FormatNumber(dSum) << ", " << FormatNumber(dMean);
                    nFailures++;
                }
                continue;
            }
            const long double dExact = sum.Value();
            const long double dMagnitude = magnitudes.Value();
            const long double dError = std::fabs(static_cast<long double>(dSum) - dExact);
            // Any plain sum of the window in any order is within (m - 1) u of its magnitudes.
            if (!(dError <= (m - 1) * kUnit * dMagnitude)) {
                ADD_FAILURE() << at << FormatNumber(dSum) << " is " << static_cast<double>(dError) << " from "
                              << static_cast<double>(dExact) << ", beyond a plain sum's bound";
                nFailures++;
            }
            // A window anchored (a full one longer than the per-bar record) is within two units
            // in the last place of the exact sum, but for a share of the magnitudes that is of
            // the order of the square of a plain sum's.
            const long double dMu = m * kUnit;
            if (q >= n && n > 1024 && !(dError <= 2 * kUnit * std::fabs(dExact) + 2 * dMu * dMu * dMagnitude)) {
                ADD_FAILURE() << at << FormatNumber(dSum) << " is " << static_cast<double>(dError) << " from "
                              << static_cast<double>(dExact) << ", beyond the bound of sums carried with their errors";
                nFailures++;
            }
            // The mean is the sum divided by the bars summed.
            const double dQuotient = dSum / m;
            if (std::memcmp(&dMean, &dQuotient, sizeof dMean) != 0) {
                ADD_FAILURE() << at << "MA " << FormatNumber(dMean) << " against SUM / " << m;
                nFailures++;
            }
        }
        // A full window has the bits of the arithmetic of a single window (or its plain sum
        // when that is not finite), whatever else the run computed.
        for (UINT q = n; q < kBars; q += 997) {
            double d = LongWindowTotal(x.data() + (q + 1 - n), n, q);
            if (!std::isfinite(d))
                d = PlainSum(x, q, n);
            EXPECT_EQ(std::memcmp(&d, &full.Line("S")[q], sizeof d), 0)
                << s.pszName << ", N = " << dN << ", bar " << q << ": " << FormatNumber(full.Line("S")[q]) << " against " << FormatNumber(d);
        }
        // The same bits after passes that add a bar or two at a time, around where the anchors'
        // lanes turn, and by the build for any processor.
        if (n < kBars) {
            const std::vector<UINT> passes = { kBars - 3 * n / 2, kBars - 3 * n / 2 + 1, kBars - n - 1, kBars - n, kBars - 2, kBars };
            EXPECT_EQ(FirstDifference(full, Calculate(s.bars, dN, passes)), "") << s.pszName << ", N = " << dN << " incrementally";
        }
        ASSERT_TRUE(UseWideWindowSums(false));
        const Lines narrow = Calculate(s.bars, dN, { kBars });
        const bool bWide = UseWideWindowSums(true);
        if (!bWide) {
            RecordProperty("wide_build", "not exercised on this processor");
            std::printf("note: the AVX2 window sums build is not exercised on this processor\n");
        }
        EXPECT_EQ(FirstDifference(full, narrow), "") << s.pszName << ", N = " << dN << " for any processor";
    }
}

// Around the per-bar record's length, a day of minutes, the block of the columns twice, a long
// one, one with a single anchor in the series, and longer than the series.
INSTANTIATE_TEST_SUITE_P(Lengths, LongWindowSums, ::testing::Values(1025.0, 1440.0, 4096.0, 9000.0, 30000.0, 60000.0));

// The bar-by-bar path (every window evaluated afresh) gives the bits of the whole-run one, gaps
// and spikes included, full and in passes.
TEST(LongWindowSumsBarByBar, SameBitsAsTheWholeRun)
{
    constexpr UINT kBars = 4200;
    for (const Series& s : HardSeries(kBars)) {
        for (double dN : { 1025.0, 1440.0 }) {
            const Lines full = Calculate(s.bars, dN, { kBars });
            EXPECT_EQ(FirstDifference(full, Calculate(s.bars, dN, { kBars }, true)), "") << s.pszName << ", N = " << dN;
            EXPECT_EQ(FirstDifference(full, Calculate(s.bars, dN, { 3000, 3001, kBars - 1, kBars }, true)), "")
                << s.pszName << ", N = " << dN << " in passes";
        }
    }
}

// Values that each short cut of the build for AVX2 and FMA must notice: MA's totals too small
// for the quotient by the length's reciprocal (a lone value whose quotient by 1534 the reciprocal
// misses, in runs of zeros, beside windows of values of any size); values of one sign whose
// largest (now and then, a chain meets it after any number of steps) is far above the least, so
// that a sum takes the shorter error only once it has more values than their ratio; the same
// with the ratio beyond what any sum of the window reaches.
// Whole runs and their last bars, over one anchor and over several, by both builds, straight from
// the values: the build for any processor divides and adds with the full error every time.
TEST(LongWindowSumsBuilds, SameBitsWhereTheShortCutsMustStepAside)
{
    if (!UseWideWindowSums(true))
        GTEST_SKIP() << "the processor has no AVX2 and FMA: the wide window sums build is not exercised";
    // 0x0.000000000d4b9p-1022 / 1534 by the reciprocal and one correction is one unit short.
    const double dMissed = std::ldexp(0xd4b9, -1074);
    struct Kind {
        const char* pszName;
        double (*value)(UINT b, double dMissed);
    };
    const Kind kinds[] = {
        { "a lone tiny value in zeros", [](UINT b, double d) { return b % 4000 == 1533 ? d : b % 4000 == 2900 ? -d : 0.0; } },
        { "tiny values beside others",
            [](UINT b, double d) { return b % 4000 < 2000 ? (b % 4000 == 1533 ? d : 0.0) : 1.0 + (b % 7) * 0.01; } },
        { "ratio 1000", [](UINT b, double) { return b % 1499 == 700 ? 1000.3 + b % 3 : 1.0 + (b % 11) * 0.013; } },
        { "ratio 1000 negated", [](UINT b, double) { return -(b % 1201 == 505 ? 999.7 : 1.0 + (b % 13) * 0.017); } },
        { "ratio past every sum", [](UINT b, double) { return b % 3001 == 2999 ? 1e12 : 1.0 + (b % 5) * 0.011; } },
    };
    for (const Kind& k : kinds) {
        for (UINT n : { 1534u, 3001u }) {
            // One anchor in the run, then several.
            for (UINT uEnd : { n + 1466, 6 * n + 17 }) {
                std::vector<double> x(uEnd);
                for (UINT b = 0; b < uEnd; b++)
                    x[b] = k.value(b, dMissed);
                for (UINT p : { 0u, uEnd - 3 }) {
                    for (bool bMean : { true, false }) {
                        const UINT uFirst = LongSumFirstBar(p, n);
                        std::vector<double> wide(uEnd), narrow(uEnd);
                        ASSERT_TRUE(UseWideWindowSums(true));
                        const bool bWideFinite = ::LongWindowSums(x.data(), p, uEnd, n, bMean, wide.data());
                        ASSERT_TRUE(UseWideWindowSums(false));
                        const bool bNarrowFinite = ::LongWindowSums(x.data(), p, uEnd, n, bMean, narrow.data());
                        UseWideWindowSums(true);
                        const std::string at = std::string(k.pszName) + ", N = " + std::to_string(n) + ", " + std::to_string(uEnd)
                            + " bars from " + std::to_string(p) + (bMean ? ", MA" : ", SUM");
                        EXPECT_TRUE(bWideFinite && bNarrowFinite) << at;
                        ASSERT_GE(p, uFirst);
                        int nDifferent = 0;
                        for (UINT q = p; q < uEnd; q++)
                            nDifferent += std::memcmp(&wide[q], &narrow[q], sizeof(double)) != 0;
                        EXPECT_EQ(nDifferent, 0) << at;
                    }
                }
            }
        }
    }
    // The lone value's windows are what they are about: their mean by the reciprocal is short.
    const double r = 1.0 / 1534, q0 = dMissed * r;
    EXPECT_NE(std::fma(std::fma(-q0, 1534.0, dMissed), r, q0), dMissed / 1534);
}

// Windows of a few bars, which the engine leaves to the per-bar record but the sums take as any
// other: whole values, so that every total is the exact sum of its window (from bar 0 below bar n)
// and MA's mean that sum divided by the bars summed. Runs of a lone anchor, of a group and of a
// group and a lone anchor after it, by both builds, each length in a thread of its own whose
// kept rooms are sized for it alone.
TEST(LongWindowSumsBuilds, ShortWindowsAreExactSumsInRoomsOfTheirOwn)
{
    std::vector<bool> builds = { false };
    if (UseWideWindowSums(true))
        builds.push_back(true);
    for (bool bWide : builds) {
        ASSERT_TRUE(UseWideWindowSums(bWide));
        for (UINT n = 2; n <= 9; n++) {
            std::vector<std::string> failures;
            std::thread([&] {
                for (UINT uEnd : { n + 1, 2 * n + 1, 5 * n + 2, 9 * n + 3 }) {
                    std::vector<double> x(uEnd);
                    for (UINT b = 0; b < uEnd; b++)
                        x[b] = static_cast<double>(static_cast<int>((b * 7 + n) % 13) - 6);
                    for (UINT p : { 0u, n - 1, n, uEnd - 1 }) {
                        for (bool bMean : { false, true }) {
                            std::vector<double> at(uEnd, std::nan(""));
                            ::LongWindowSums(x.data(), p, uEnd, n, bMean, at.data());
                            for (UINT q = p; q < uEnd; q++) {
                                const UINT m = q < n ? q + 1 : n;
                                double dSum = 0.0;
                                for (UINT b = q + 1 - m; b <= q; b++)
                                    dSum += x[b];
                                const double dWant = bMean ? dSum / m : dSum;
                                if (std::memcmp(&at[q], &dWant, sizeof dWant) != 0)
                                    failures.push_back(std::to_string(uEnd) + " bars from " + std::to_string(p) + (bMean ? ", MA" : ", SUM")
                                        + " at " + std::to_string(q) + ": " + FormatNumber(at[q]) + " against " + FormatNumber(dWant));
                            }
                        }
                    }
                }
            }).join();
            EXPECT_EQ(failures, std::vector<std::string> {}) << (bWide ? "wide" : "any processor") << ", N = " << n;
        }
    }
    UseWideWindowSums(true);
}

// Prices are read with their span, which spares the sums a look at the values: closes of a cent
// or so with now and then one past 2^31 (a whole number the reading takes unsigned), so that the
// sums may take the shorter error only where no such close comes. MA and SUM of the closes
// over runs that end in a bar read alone or in a pair, whole and bar by bar.
TEST(LongWindowSumsPrices, SpanOfClosesPastTwoToThe31)
{
    for (UINT uBars : { 5001u, 5002u, 5004u }) {
        std::vector<BarRecord> bars;
        for (UINT i = 0; i < uBars; i++)
            bars.push_back(Bar(i, i % 1234 == 600 ? 4000000000U + i : 100 + (i * 7) % 13, kPlain));
        for (double dN : { 1100.0, 3000.0 }) {
            auto Run = [&](bool bPlain) {
                return CalculateLines("S:SUM(C,N); M:MA(C,N);", bars, { uBars }, bPlain, { Param("N", dN, 0, 1000000) }, {},
                                      kRate);
            };
            const Lines whole = Run(false);
            EXPECT_EQ(FirstDifference(whole, Run(true)), "") << uBars << " bars, N = " << dN;
            EXPECT_GT(whole.Line("S")[uBars - 1], 4e7);
        }
    }
}

// The fixtures are as hard as they say: windows whose sums are tiny beside their magnitudes,
// spikes on anchor bars, gaps; and a plain sum of a window misses the bound of sums carried with
// their errors on them, so that the bound tells the two apart.
TEST(LongWindowSumsFixture, HoldsWhatItIsAbout)
{
    constexpr UINT kBars = 48000;
    const std::vector<Series> all = HardSeries(kBars);
    const Lines near = Calculate(all[0].bars, 1440, { kBars });
    EXPECT_GT(near.Line("X")[100], 9.9e6);
    const Lines alternating = Calculate(all[1].bars, 1440, { kBars });
    EXPECT_LT(std::fabs(alternating.Line("S")[5000]), 1e5);
    const Lines spikes = Calculate(all[2].bars, 1440, { kBars });
    for (UINT q : { 1024u, 1439u, 4095u, 8999u, 35999u })
        EXPECT_GT(std::fabs(spikes.Line("X")[q]), 1e14) << q;
    const Lines gaps = Calculate(all[3].bars, 1440, { kBars });
    // The run of 30, and lone ones.
    EXPECT_GT(std::count_if(gaps.Line("X").begin(), gaps.Line("X").end(), [](double d) { return std::isnan(d); }), 30);
    // Plain sums of windows of near and alternating values against the tighter bound.
    int nMissed = 0;
    for (const Lines* pLines : { &near, &alternating }) {
        for (UINT q = 9000; q < kBars; q += 1000) {
            const UINT n = 9000;
            ExactSum sum, magnitudes;
            for (UINT b = q + 1 - n; b <= q; b++) {
                sum.Add(pLines->Line("X")[b]);
                magnitudes.Add(std::fabs(pLines->Line("X")[b]));
            }
            const long double dError = std::fabs(static_cast<long double>(PlainSum(pLines->Line("X"), q, n)) - sum.Value());
            const long double dMu = n * kUnit;
            nMissed += dError > 2 * kUnit * std::fabs(sum.Value()) + 2 * dMu * dMu * magnitudes.Value();
        }
    }
    EXPECT_GT(nMissed, 20);
}

} // namespace
