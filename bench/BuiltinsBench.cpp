// The window statistics and smoothed averages of the formula engine over 15000 bars, computed
// through the engine (a compiled one-line formula, fully calculated as a chart does), beside the
// same function of TA-Lib and of Tulip Indicators over the same bars. The references take the
// bars as the engine does: each pass turns them into doubles before the library call, prices
// divided by their rate four at a time as the engine divides them (where the processor has
// AVX2), and COUNT's condition compared in the bars' own integers, as the engine counts it.
// Windows of 5, 20 and 250 bars. Each case runs twice, once against each library:
// "<case>/talib" and "<case>/tulip". MA and SUM also over windows of 1025, 1440 and 9000 bars
// against TA-Lib; over those windows "<case>/argument" sets a window over an expression beside
// the window over the close and the expression on a line of its own (the argument read once
// per bar), and "<case>/240000 bars" the window over 240000 bars beside it over 15000 (MA over
// 250 bars too: what the size of the bars alone costs a run that is linear), "<case>/240000
// bars/talib" the same for TA-Lib's function of the window, with its input as for the others;
// "plain window/9000/240000 bars" the plainest one-pass loop of the window over both.
// The smoothed averages also run against a plain loop of their own arithmetic, "<case>/loop":
// each of their steps waits on the step before, which bounds them whatever the code. EMA's and
// SMA's steps divide: the loop takes each quotient from the divisor's reciprocal and one
// correction where the processor has FMA, the fastest way known to give the division's bits.
#include <benchmark/benchmark.h>

#include "BenchRun.h"
#include "BenchSupport.h"

#include "mqindex/mqindex.h"

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#ifdef TELVARO_REFERENCE_LIBS
#include "indicators.h"
#include "ta_libc.h"
#endif

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

#ifdef TELVARO_REFERENCE_LIBS

constexpr UINT kBars = 15000;
constexpr UINT kLongBars = 240000;
constexpr UINT kPriceRate = 100;

const std::vector<BarRecord> g_bars = RandomWalkBars(kBars, kPriceRate);

// What a reference's input holds for each bar.
enum class Input { Close, Up };

#if defined(__x86_64__)
const bool g_bWide = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
const bool g_bFma = __builtin_cpu_supports("fma");

// The closes of the first of uCount bars, four at a time, divided by the rate; returns how many it
// took.
__attribute__((target("avx2"))) UINT DivideClosesWide(const BarRecord* pBars, UINT uCount, double* pOut)
{
    // An integer below 2^32 in the low bits of 2^52, less 2^52: the integer as a double.
    const __m256i exponent = _mm256_set1_epi64x(0x4330000000000000LL);
    const __m256d offset = _mm256_set1_pd(4503599627370496.0);
    const __m256d rate = _mm256_set1_pd(kPriceRate);
    UINT i = 0;
    for (; i + 4 <= uCount; i += 4) {
        const __m128i closes = _mm_setr_epi32(static_cast<int>(pBars[i].m_uClose), static_cast<int>(pBars[i + 1].m_uClose),
            static_cast<int>(pBars[i + 2].m_uClose), static_cast<int>(pBars[i + 3].m_uClose));
        const __m256i bits = _mm256_or_si256(_mm256_cvtepu32_epi64(closes), exponent);
        _mm256_storeu_pd(pOut + i, _mm256_div_pd(_mm256_sub_pd(_mm256_castsi256_pd(bits), offset), rate));
    }
    return i;
}
#else
const bool g_bWide = false;
const bool g_bFma = false;
UINT DivideClosesWide(const BarRecord*, UINT, double*) { return 0; }
#endif

// The bars as the library's input, as the engine reads them.
void Convert(Input eInput, const std::vector<BarRecord>& bars, double* pOut)
{
    const BarRecord* pBars = bars.data();
    const UINT uCount = static_cast<UINT>(bars.size());
    if (eInput == Input::Close) {
        for (UINT i = g_bWide ? DivideClosesWide(pBars, uCount, pOut) : 0; i < uCount; i++)
            pOut[i] = static_cast<double>(pBars[i].m_uClose) / kPriceRate;
    } else {
        for (UINT i = 0; i < uCount; i++)
            pOut[i] = pBars[i].m_uClose > pBars[i].m_uOpen ? 1.0 : 0.0;
    }
}

void Convert(Input eInput, double* pOut)
{
    Convert(eInput, g_bars, pOut);
}

// The full calculation of a formula over the bars.
void Lines(BenchState& state, const std::string& formula, const std::vector<BarRecord>& bars)
{
    auto pIndex = std::make_unique<CMqIndex>();
    if (!pIndex->CompileFormula(formula.c_str(), MQ_MODE_LOADING)) {
        state.SkipWithError(pIndex->GetCompileErrorText());
        return;
    }
    NameTableRow row {};
    row.m_uPriceDivisor = kPriceRate;
    const UINT uCount = static_cast<UINT>(bars.size());
    for (auto _ : state) {
        pIndex->CalculateIndex(nullptr, DA_DAY, 1, &row, bars.data(), uCount, false, false);
        benchmark::DoNotOptimize(pIndex->GetFirstVariable()->GetValue(uCount - 1));
    }
}

// The full calculation of a one-line formula over the bars.
void Ours(BenchState& state, const std::string& formula)
{
    Lines(state, "R:" + formula + ";", g_bars);
}

// Whether a TA-Lib call gave values; when not, the benchmark is skipped with the reason.
bool TaLibGave(BenchState& state, TA_RetCode rc, int nOut)
{
    if (rc != TA_SUCCESS) {
        state.SkipWithError(("TA-Lib failed with code " + std::to_string(rc)).c_str());
        return false;
    }
    if (nOut <= 0) {
        state.SkipWithError("TA-Lib gave no values");
        return false;
    }
    return true;
}

void TaLib(BenchState& state, const std::function<TA_RetCode(const double*, int*, int*, double*)>& fn, Input eInput)
{
    std::vector<double> in(kBars), out(kBars);
    int nBegin = 0, nCount = 0;
    for (auto _ : state) {
        Convert(eInput, in.data());
        const TA_RetCode rc = fn(in.data(), &nBegin, &nCount, out.data());
        if (!TaLibGave(state, rc, nCount))
            break;
        benchmark::DoNotOptimize(out[nCount - 1]);
    }
}

void Tulip(BenchState& state, const char* pszName, double dOption, Input eInput)
{
    const ti_indicator_info* pInfo = ti_find_indicator(pszName);
    if (!pInfo) {
        state.SkipWithError((std::string("Tulip has no indicator ") + pszName).c_str());
        return;
    }
    std::vector<double> in(kBars), out(kBars);
    const double* apInputs[] = { in.data() };
    double* apOutputs[] = { out.data() };
    for (auto _ : state) {
        Convert(eInput, in.data());
        if (pInfo->indicator(kBars, apInputs, &dOption, apOutputs) != TI_OKAY) {
            state.SkipWithError((std::string("Tulip's ") + pszName + " failed").c_str());
            break;
        }
        benchmark::DoNotOptimize(out[0]);
    }
}

// One case: our formula beside a TA-Lib call and a Tulip indicator of the same length.
struct Case {
    const char* pszName;
    std::function<std::string(int)> formula;
    // TA-Lib: the function over (input, window), null when it has none.
    std::function<TA_RetCode(const double*, int, int*, int*, double*)> talib;
    const char* pszTulip;
    // The Tulip period for our window.
    std::function<double(int)> tulipPeriod;
    Input eInput;
};

TA_RetCode Period(TA_RetCode (*fn)(int, int, const double[], int, int*, int*, double[]), const double* x, int n,
    int* pnBegin, int* pnCount, double* pOut)
{
    return fn(0, kBars - 1, x, n, pnBegin, pnCount, pOut);
}

TA_RetCode Deviation(TA_RetCode (*fn)(int, int, const double[], int, double, int*, int*, double[]), const double* x,
    int n, int* pnBegin, int* pnCount, double* pOut)
{
    return fn(0, kBars - 1, x, n, 1.0, pnBegin, pnCount, pOut);
}

std::function<std::string(int)> Call(const char* pszPattern)
{
    return [pszPattern](int n) {
        std::string s = pszPattern;
        size_t at = s.find('n');
        return s.replace(at, 1, std::to_string(n));
    };
}

std::function<double(int)> Same()
{
    return [](int n) { return static_cast<double>(n); };
}

// A close as a double: the integer in the low bits of 2^52, less 2^52 (no conversion
// instruction), divided by the rate.
inline double CloseAt(const BarRecord* pBars, UINT i)
{
    uint64_t u = 0x4330000000000000ULL | pBars[i].m_uClose;
    double d;
    std::memcpy(&d, &u, sizeof d);
    return (d - 4503599627370496.0) / kPriceRate;
}

// The recursion of a smoothed average as a plain loop over the bars, y = (A y + B x) / C from
// y = x at the first bar, x the close as a double: the arithmetic the engine must make, each
// step waiting on the one before. DMA's C is 1 and divides nothing, as in the engine.
template <class Step>
[[gnu::always_inline]] inline void SmoothingRun(double* pOut, Step step)
{
    const BarRecord* pBars = g_bars.data();
    double y = CloseAt(pBars, 0);
    pOut[0] = y;
    for (UINT i = 1; i < kBars; i++) {
        y = step(y, CloseAt(pBars, i));
        pOut[i] = y;
    }
}

void DividingRun(double* pOut, double dA, double dB, double dC)
{
    if (dC == 1.0)
        SmoothingRun(pOut, [dA, dB](double y, double x) { return dA * y + dB * x; });
    else
        SmoothingRun(pOut, [dA, dB, dC](double y, double x) { return (dA * y + dB * x) / dC; });
}

// Whether the quotients a / C of the division come from r = 1 / C as q0 = a r corrected by the
// remainder a - C q0: for a divisor of at most 51 significant bits from 1 to 2^60, and a
// numerator from 2^-960 to the largest double in size; any other is divided.
bool ReciprocalGivesQuotients(double dC)
{
    uint64_t u;
    std::memcpy(&u, &dC, sizeof u);
    return g_bFma && dC >= 1.0 && dC <= 0x1p60 && (u & 3) == 0;
}

#if defined(__x86_64__)
__attribute__((target("fma"), flatten)) void ReciprocalRun(double* pOut, double dA, double dB, double dC)
{
    const double r = 1.0 / dC;
    SmoothingRun(pOut, [dA, dB, dC, r](double y, double x) {
        const double a = dA * y + dB * x;
        const double m = __builtin_fabs(a);
        if (!(m >= 0x1p-960 && m <= DBL_MAX))
            return a / dC;
        const double q0 = a * r;
        return __builtin_fma(__builtin_fma(-q0, dC, a), r, q0);
    });
}
#else
void ReciprocalRun(double* pOut, double dA, double dB, double dC)
{
    DividingRun(pOut, dA, dB, dC);
}
#endif

void SmoothingLoop(BenchState& state, double dA, double dB, double dC)
{
    std::vector<double> out(kBars);
    const bool bReciprocal = dC != 1.0 && ReciprocalGivesQuotients(dC);
    for (auto _ : state) {
        if (bReciprocal)
            ReciprocalRun(out.data(), dA, dB, dC);
        else
            DividingRun(out.data(), dA, dB, dC);
        benchmark::DoNotOptimize(out[kBars - 1]);
    }
}

// Each smoothed average beside the loop of its own arithmetic: "<case>/loop".
void RegisterSmoothingLoops()
{
    for (int n : { 5, 20, 250 }) {
        const double a = 2.0 / (n + 1);
        const struct {
            const char* pszName;
            std::string formula;
            double dA, dB, dC;
        } loops[] = {
            { "EMA", "EMA(C," + std::to_string(n) + ")", n - 1.0, 2.0, n + 1.0 },
            { "SMA", "SMA(C," + std::to_string(n) + ",1)", n - 1.0, 1.0, double(n) },
            { "DMA", "DMA(C,2/" + std::to_string(n + 1) + ")", 1.0 - a, a, 1.0 },
        };
        for (const auto& l : loops) {
            std::string formula = l.formula;
            const double dA = l.dA, dB = l.dB, dC = l.dC;
            RegisterPair(std::string(l.pszName) + "/" + std::to_string(n) + "/loop",
                [formula](BenchState& state) { Ours(state, formula); },
                [dA, dB, dC](BenchState& state) { SmoothingLoop(state, dA, dB, dC); });
        }
    }
}

void RegisterAll()
{
    using namespace std::placeholders;
    const Case cases[] = {
        { "MA", Call("MA(C,n)"), std::bind(Period, TA_SMA, _1, _2, _3, _4, _5), "sma", Same(), Input::Close },
        { "SUM", Call("SUM(C,n)"), std::bind(Period, TA_SUM, _1, _2, _3, _4, _5), "sum", Same(), Input::Close },
        // The references compare the bars as the formula does, then sum the window.
        { "COUNT", Call("COUNT(C>O,n)"), std::bind(Period, TA_SUM, _1, _2, _3, _4, _5), "sum", Same(), Input::Up },
        { "HHV", Call("HHV(C,n)"), std::bind(Period, TA_MAX, _1, _2, _3, _4, _5), "max", Same(), Input::Close },
        { "LLV", Call("LLV(C,n)"), std::bind(Period, TA_MIN, _1, _2, _3, _4, _5), "min", Same(), Input::Close },
        { "AVEDEV", Call("AVEDEV(C,n)"), nullptr, "md", Same(), Input::Close },
        { "DEVSQ", Call("DEVSQ(C,n)"), std::bind(Deviation, TA_VAR, _1, _2, _3, _4, _5), "var", Same(), Input::Close },
        { "VAR", Call("VAR(C,n)"), std::bind(Deviation, TA_VAR, _1, _2, _3, _4, _5), "var", Same(), Input::Close },
        { "VARP", Call("VARP(C,n)"), std::bind(Deviation, TA_VAR, _1, _2, _3, _4, _5), "var", Same(), Input::Close },
        { "STD", Call("STD(C,n)"), std::bind(Deviation, TA_STDDEV, _1, _2, _3, _4, _5), "stddev", Same(), Input::Close },
        { "STDP", Call("STDP(C,n)"), std::bind(Deviation, TA_STDDEV, _1, _2, _3, _4, _5), "stddev", Same(), Input::Close },
        { "EMA", Call("EMA(C,n)"), std::bind(Period, TA_EMA, _1, _2, _3, _4, _5), "ema", Same(), Input::Close },
        // SMA(X,n,1) is the exponential average of period 2n - 1.
        { "SMA", Call("SMA(C,n,1)"),
            [](const double* x, int n, int* pb, int* pc, double* po) { return Period(TA_EMA, x, 2 * n - 1, pb, pc, po); },
            "ema", [](int n) { return 2.0 * n - 1; }, Input::Close },
        // DMA(X,2/(n+1)) is the exponential average of period n.
        { "DMA", [](int n) { return "DMA(C,2/" + std::to_string(n + 1) + ")"; },
            std::bind(Period, TA_EMA, _1, _2, _3, _4, _5), "ema", Same(), Input::Close },
    };
    for (const Case& c : cases) {
        for (int n : { 5, 20, 250 }) {
            std::string name = std::string(c.pszName) + "/" + std::to_string(n);
            std::string formula = c.formula(n);
            auto ours = [formula](BenchState& state) { Ours(state, formula); };
            Input eInput = c.eInput;
            if (c.talib) {
                std::function<TA_RetCode(const double*, int*, int*, double*)> talib =
                    [fn = c.talib, n](const double* x, int* pb, int* pc, double* po) { return fn(x, n, pb, pc, po); };
                RegisterPair(name + "/talib", ours, [talib, eInput](BenchState& state) { TaLib(state, talib, eInput); });
            }
            const char* pszTulip = c.pszTulip;
            double dPeriod = c.tulipPeriod(n);
            RegisterPair(name + "/tulip", ours,
                         [pszTulip, dPeriod, eInput](BenchState& state) { Tulip(state, pszTulip, dPeriod, eInput); });
        }
    }
}

const std::vector<BarRecord>& LongBars()
{
    static const std::vector<BarRecord> s_bars = RandomWalkBars(kLongBars, kPriceRate);
    return s_bars;
}

// The TA-Lib function over the closes of the bars, turned into its input as for the other cases.
void TaLibOver(BenchState& state, TA_RetCode (*fn)(int, int, const double[], int, int*, int*, double[]), int n,
    const std::vector<BarRecord>& bars)
{
    const int nCount = static_cast<int>(bars.size());
    std::vector<double> in(bars.size()), out(bars.size());
    int nBegin = 0, nOut = 0;
    for (auto _ : state) {
        Convert(Input::Close, bars, in.data());
        const TA_RetCode rc = fn(0, nCount - 1, in.data(), n, &nBegin, &nOut, out.data());
        if (!TaLibGave(state, rc, nOut))
            break;
        benchmark::DoNotOptimize(out[nOut - 1]);
    }
}

// The closes of the bars summed, each read once: no arithmetic to speak of beside the reads.
void ReadCloses(BenchState& state, const std::vector<BarRecord>& bars)
{
    for (auto _ : state) {
        uint64_t u = 0;
        for (const BarRecord& bar : bars)
            u += bar.m_uClose;
        benchmark::DoNotOptimize(u);
    }
}

// The least a window of n closes can do, in one pass: each close read and divided once, the
// window's sum moved by an add and a subtract, the mean stored. Over 240000 bars beside 15000 it
// shows what a linear run grows by on this machine, the arithmetic set aside.
void PlainWindow(BenchState& state, int n, const std::vector<BarRecord>& bars)
{
    const size_t uCount = bars.size(), uWindow = static_cast<size_t>(n);
    std::vector<double> closes(uCount), out(uCount);
    const double dRecip = 1.0 / n;
    for (auto _ : state) {
        double dSum = 0;
        for (size_t i = 0; i < uCount; i++) {
            const double d = static_cast<double>(bars[i].m_uClose) / kPriceRate;
            closes[i] = d;
            dSum += d;
            if (i >= uWindow)
                dSum -= closes[i - uWindow];
            out[i] = i + 1 >= uWindow ? dSum * dRecip : DBL_MAX;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

// The window over 240000 bars beside it over 15000: "<name>/<n>/240000 bars"; and the same for the
// TA-Lib function of the window, what the size of the bars costs a reference on this machine:
// "<name>/<n>/240000 bars/talib".
void RegisterGrowth(const char* pszName, int n, TA_RetCode (*talib)(int, int, const double[], int, int*, int*, double[]))
{
    const std::string formula = "R:" + std::string(pszName) + "(C," + std::to_string(n) + ");";
    const std::string name = std::string(pszName) + "/" + std::to_string(n) + "/" + std::to_string(kLongBars) + " bars";
    RegisterPair(name, [formula](BenchState& state) { Lines(state, formula, LongBars()); },
        [formula](BenchState& state) { Lines(state, formula, g_bars); });
    RegisterPair(name + "/talib", [talib, n](BenchState& state) { TaLibOver(state, talib, n, LongBars()); },
        [talib, n](BenchState& state) { TaLibOver(state, talib, n, g_bars); });
}

// MA and SUM over windows longer than 1024 bars: against TA-Lib; over an expression against the
// window over the close with the expression on a line of its own; over 240000 bars against
// 15000.
void RegisterLongWindows()
{
    const struct {
        const char* pszName;
        TA_RetCode (*talib)(int, int, const double[], int, int*, int*, double[]);
    } sums[] = { { "MA", TA_SMA }, { "SUM", TA_SUM } };
    for (const auto& s : sums) {
        for (int n : { 1025, 1440, 9000 }) {
            const std::string name = std::string(s.pszName) + "/" + std::to_string(n);
            const std::string window = "," + std::to_string(n) + ")";
            const std::string formula = s.pszName + std::string("(C") + window;
            std::function<TA_RetCode(const double*, int*, int*, double*)> talib =
                [fn = s.talib, n](const double* x, int* pb, int* pc, double* po) { return Period(fn, x, n, pb, pc, po); };
            RegisterPair(name + "/talib", [formula](BenchState& state) { Ours(state, formula); },
                [talib](BenchState& state) { TaLib(state, talib, Input::Close); });
            const std::string over = "R:" + std::string(s.pszName) + "(IF(C>O,C,O)" + window + ";";
            const std::string beside = "R:" + formula + "; A:IF(C>O,C,O);";
            RegisterPair(name + "/argument", [over](BenchState& state) { Lines(state, over, g_bars); },
                [beside](BenchState& state) { Lines(state, beside, g_bars); });
        }
        RegisterGrowth(s.pszName, 9000, s.talib);
    }
    RegisterGrowth("MA", 250, TA_SMA);
    // What reading the closes alone costs over 240000 bars beside 15000: the bars' size in memory.
    RegisterPair("closes read/240000 bars", [](BenchState& state) { ReadCloses(state, LongBars()); },
        [](BenchState& state) { ReadCloses(state, g_bars); });
    RegisterPair("plain window/9000/240000 bars", [](BenchState& state) { PlainWindow(state, 9000, LongBars()); },
        [](BenchState& state) { PlainWindow(state, 9000, g_bars); });
}

[[maybe_unused]] const bool g_bRegistered
    = (TA_Initialize(), RegisterAll(), RegisterLongWindows(), RegisterSmoothingLoops(), true);

#else

void ReferencesMissing(BenchState& state)
{
    state.SkipWithError("TA-Lib and Tulip sources are missing: run tools/fetch-reference-libs.sh");
}
BENCH_REGISTER = (RegisterSingle("references", ReferencesMissing), true);

#endif

} // namespace
