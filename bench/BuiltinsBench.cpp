// The window statistics and smoothed averages of the formula engine over 15000 bars, computed
// through the engine (a compiled one-line formula, fully calculated as a chart does), beside the
// same function of TA-Lib and of Tulip Indicators over the same closes. Windows of 5, 20 and
// 250 bars. Each case runs twice, once against each library: "<case>/talib/ours" with
// "<case>/talib/ref", "<case>/tulip/ours" with "<case>/tulip/ref".
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include "mqindex/mqindex.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#ifdef TELVARO_REFERENCE_LIBS
#include "indicators.h"
#include "ta_libc.h"
#endif

namespace {

#ifdef TELVARO_REFERENCE_LIBS

constexpr UINT kBars = 15000;
constexpr UINT kPriceRate = 100;

const std::vector<BarRecord> g_bars = RandomWalkBars(kBars, kPriceRate);

std::vector<double> Prices(std::function<double(const BarRecord&)> field)
{
    std::vector<double> values;
    for (const BarRecord& bar : g_bars)
        values.push_back(field(bar));
    return values;
}

const std::vector<double> g_closes = Prices([](const BarRecord& bar) { return static_cast<double>(bar.m_uClose) / kPriceRate; });
const std::vector<double> g_ups = Prices([](const BarRecord& bar) { return bar.m_uClose > bar.m_uOpen ? 1.0 : 0.0; });

// The full calculation of a one-line formula over the bars.
void Ours(benchmark::State& state, std::string formula)
{
    auto pIndex = std::make_unique<CMqIndex>();
    formula = "R:" + formula + ";";
    if (!pIndex->CompileFormula(formula.c_str(), MQ_MODE_LOADING)) {
        state.SkipWithError(pIndex->GetCompileErrorText());
        return;
    }
    NameTableRow row {};
    row.m_uPriceDivisor = kPriceRate;
    for (auto _ : state) {
        pIndex->CalculateIndex(nullptr, DA_DAY, 1, &row, g_bars.data(), kBars, false, false);
        benchmark::DoNotOptimize(pIndex->GetFirstVariable()->GetValue(kBars - 1));
    }
    state.SetItemsProcessed(state.iterations() * kBars);
}

void TaLib(benchmark::State& state, std::function<TA_RetCode(const double*, int*, int*, double*)> fn,
    const std::vector<double>* pInput)
{
    std::vector<double> out(kBars);
    int nBegin = 0, nCount = 0;
    for (auto _ : state) {
        fn(pInput->data(), &nBegin, &nCount, out.data());
        benchmark::DoNotOptimize(out[nCount - 1]);
    }
    state.SetItemsProcessed(state.iterations() * kBars);
}

void Tulip(benchmark::State& state, const char* pszName, double dOption, const std::vector<double>* pInput)
{
    const ti_indicator_info* pInfo = ti_find_indicator(pszName);
    std::vector<double> out(kBars);
    const double* apInputs[] = { pInput->data() };
    double* apOutputs[] = { out.data() };
    for (auto _ : state) {
        pInfo->indicator(kBars, apInputs, &dOption, apOutputs);
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetItemsProcessed(state.iterations() * kBars);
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
    const std::vector<double>* pInput;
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

void RegisterAll()
{
    using namespace std::placeholders;
    const Case cases[] = {
        { "MA", Call("MA(C,n)"), std::bind(Period, TA_SMA, _1, _2, _3, _4, _5), "sma", Same(), &g_closes },
        { "SUM", Call("SUM(C,n)"), std::bind(Period, TA_SUM, _1, _2, _3, _4, _5), "sum", Same(), &g_closes },
        { "COUNT", Call("COUNT(C>O,n)"), std::bind(Period, TA_SUM, _1, _2, _3, _4, _5), "sum", Same(), &g_ups },
        // The same count with the reference also comparing the bars, as the formula does.
        { "COUNT-compare", Call("COUNT(C>O,n)"),
            [](const double*, int n, int* pb, int* pc, double* po) {
                static std::vector<double> ups(kBars);
                for (UINT i = 0; i < kBars; i++)
                    ups[i] = g_bars[i].m_uClose > g_bars[i].m_uOpen ? 1.0 : 0.0;
                return Period(TA_SUM, ups.data(), n, pb, pc, po);
            },
            "sum", Same(), &g_ups },
        { "HHV", Call("HHV(C,n)"), std::bind(Period, TA_MAX, _1, _2, _3, _4, _5), "max", Same(), &g_closes },
        { "LLV", Call("LLV(C,n)"), std::bind(Period, TA_MIN, _1, _2, _3, _4, _5), "min", Same(), &g_closes },
        { "AVEDEV", Call("AVEDEV(C,n)"), nullptr, "md", Same(), &g_closes },
        { "DEVSQ", Call("DEVSQ(C,n)"), std::bind(Deviation, TA_VAR, _1, _2, _3, _4, _5), "var", Same(), &g_closes },
        { "VAR", Call("VAR(C,n)"), std::bind(Deviation, TA_VAR, _1, _2, _3, _4, _5), "var", Same(), &g_closes },
        { "VARP", Call("VARP(C,n)"), std::bind(Deviation, TA_VAR, _1, _2, _3, _4, _5), "var", Same(), &g_closes },
        { "STD", Call("STD(C,n)"), std::bind(Deviation, TA_STDDEV, _1, _2, _3, _4, _5), "stddev", Same(), &g_closes },
        { "STDP", Call("STDP(C,n)"), std::bind(Deviation, TA_STDDEV, _1, _2, _3, _4, _5), "stddev", Same(), &g_closes },
        { "EMA", Call("EMA(C,n)"), std::bind(Period, TA_EMA, _1, _2, _3, _4, _5), "ema", Same(), &g_closes },
        // SMA(X,n,1) is the exponential average of period 2n - 1.
        { "SMA", Call("SMA(C,n,1)"),
            [](const double* x, int n, int* pb, int* pc, double* po) { return Period(TA_EMA, x, 2 * n - 1, pb, pc, po); },
            "ema", [](int n) { return 2.0 * n - 1; }, &g_closes },
        // DMA(X,2/(n+1)) is the exponential average of period n.
        { "DMA", [](int n) { return "DMA(C,2/" + std::to_string(n + 1) + ")"; },
            std::bind(Period, TA_EMA, _1, _2, _3, _4, _5), "ema", Same(), &g_closes },
    };
    for (const Case& c : cases) {
        for (int n : { 5, 20, 250 }) {
            std::string name = std::string(c.pszName) + "/" + std::to_string(n);
            std::string formula = c.formula(n);
            if (c.talib) {
                auto talib = c.talib;
                benchmark::RegisterBenchmark((name + "/talib/ours").c_str(), Ours, formula);
                benchmark::RegisterBenchmark((name + "/talib/ref").c_str(), TaLib,
                    [talib, n](const double* x, int* pb, int* pc, double* po) { return talib(x, n, pb, pc, po); }, c.pInput);
            }
            benchmark::RegisterBenchmark((name + "/tulip/ours").c_str(), Ours, formula);
            benchmark::RegisterBenchmark((name + "/tulip/ref").c_str(), Tulip, c.pszTulip, c.tulipPeriod(n), c.pInput);
        }
    }
}

[[maybe_unused]] const bool g_bRegistered = (TA_Initialize(), RegisterAll(), true);

#else

void ReferencesMissing(benchmark::State& state)
{
    state.SkipWithError("TA-Lib and Tulip sources are missing: run tools/fetch-reference-libs.sh");
}
BENCHMARK(ReferencesMissing);

#endif

} // namespace
