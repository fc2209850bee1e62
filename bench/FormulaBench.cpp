// The formula engine over 15000 bars: compiling every default indicator, and computing MACD,
// KDJ, BOLL and a 20-line formula fully and incrementally (the newest bar again, as a chart
// does when a bar is appended), beside TA-Lib computing the same lines over the same bars:
// the whole series for a full calculation, only the newest bar for an incremental one.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include "IndicatorSources.h"
#include "mqindex/mqindex.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#ifdef TELVARO_REFERENCE_LIBS
#include "ta_libc.h"
#endif

namespace {

constexpr UINT kBars = 15000;
constexpr UINT kPriceRate = 100;

const std::vector<BarRecord> g_bars = RandomWalkBars(kBars, kPriceRate);

const char kMacd[] = "DIF:EMA(CLOSE,12)-EMA(CLOSE,26); DEA:EMA(DIF,9); MACD:(DIF-DEA)*2,COLORSTICK;";
const char kKdj[] = "RSV:=(CLOSE-LLV(LOW,9))/(HHV(HIGH,9)-LLV(LOW,9))*100; K:SMA(RSV,3,1); D:SMA(K,3,1); J:3*K-2*D;";
const char kBoll[] = "BOLL:MA(CLOSE,20); UB:BOLL+2*STD(CLOSE,20); LB:BOLL-2*STD(CLOSE,20);";
const char kTwenty[] = "MA5:MA(C,5); MA10:MA(C,10); MA20:MA(C,20); MA60:MA(C,60);"
                       "E12:EMA(C,12); E26:EMA(C,26); DIF:E12-E26; DEA:EMA(DIF,9); M:(DIF-DEA)*2;"
                       "HH:HHV(H,9); LL:LLV(L,9); RSV:(C-LL)/(HH-LL)*100; K:SMA(RSV,3,1); D:SMA(K,3,1); J:3*K-2*D;"
                       "SD:STD(C,20); UB:MA20+2*SD; LB:MA20-2*SD; ROC:100*(C-REF(C,12))/REF(C,12); MTM:C-REF(C,12);";

// bIncremental: each pass recomputes the last two bars of the previous one, which is the work
// of a calculation after one appended bar.
void Calculate(benchmark::State& state, const char* pszFormula, bool bIncremental)
{
    auto pIndex = std::make_unique<CMqIndex>();
    pIndex->SetName("BENCH");
    if (!pIndex->CompileFormula(pszFormula, MQ_MODE_LOADING)) {
        state.SkipWithError("the formula does not compile");
        return;
    }
    NameTableRow row {};
    row.m_uPriceDivisor = kPriceRate;
    if (bIncremental)
        pIndex->CalculateIndex(nullptr, DA_DAY, 1, &row, g_bars.data(), kBars, false, false);
    for (auto _ : state) {
        pIndex->CalculateIndex(nullptr, DA_DAY, 1, &row, g_bars.data(), kBars, false, bIncremental);
        benchmark::DoNotOptimize(pIndex->GetFirstVariable()->GetValue(kBars - 1));
    }
    if (!bIncremental)
        state.SetItemsProcessed(state.iterations() * kBars);
}

void CompileDefaults(benchmark::State& state)
{
    std::ifstream in(TELVARO_INDICATOR_SOURCES, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    CMqIndexManager manager;
    std::string sError;
    if (!ReadIndicatorSources(text.str(), &manager, &sError)) {
        state.SkipWithError(sError.c_str());
        return;
    }
    CMqIndex index;
    int nCount = 0;
    for (auto _ : state) {
        nCount = 0;
        for (CMqIndex* pDefinition; (pDefinition = manager.GetIndexAt(nCount)) != nullptr; nCount++)
            benchmark::DoNotOptimize(index.InitFromDefinition(pDefinition));
    }
    state.counters["indicators"] = nCount;
}

BENCHMARK(CompileDefaults)->Name("compile/defaults");
BENCHMARK_CAPTURE(Calculate, MACD, kMacd, false)->Name("MACD/full/ours");
BENCHMARK_CAPTURE(Calculate, KDJ, kKdj, false)->Name("KDJ/full/ours");
BENCHMARK_CAPTURE(Calculate, BOLL, kBoll, false)->Name("BOLL/full/ours");
BENCHMARK_CAPTURE(Calculate, Twenty, kTwenty, false)->Name("20 lines/full/ours");
BENCHMARK_CAPTURE(Calculate, MACD, kMacd, true)->Name("MACD/incremental/ours");
BENCHMARK_CAPTURE(Calculate, KDJ, kKdj, true)->Name("KDJ/incremental/ours");
BENCHMARK_CAPTURE(Calculate, BOLL, kBoll, true)->Name("BOLL/incremental/ours");
BENCHMARK_CAPTURE(Calculate, Twenty, kTwenty, true)->Name("20 lines/incremental/ours");

#ifdef TELVARO_REFERENCE_LIBS

struct SERIES {
    std::vector<double> open, high, low, close;
};

SERIES MakeSeries()
{
    SERIES s;
    for (const BarRecord& bar : g_bars) {
        s.open.push_back(double(bar.m_uOpen) / kPriceRate);
        s.high.push_back(double(bar.m_uHigh) / kPriceRate);
        s.low.push_back(double(bar.m_uLow) / kPriceRate);
        s.close.push_back(double(bar.m_uClose) / kPriceRate);
    }
    return s;
}

const SERIES g_series = MakeSeries();

// Outputs for up to eight lines.
struct LINES {
    std::vector<double> a[8];
    LINES()
    {
        for (auto& v : a)
            v.resize(kBars);
    }
};

// The same lines as the formulas, from bar iFirst to the last.
void RefMacd(LINES& out, int iFirst)
{
    int b, n;
    TA_MACD(iFirst, kBars - 1, g_series.close.data(), 12, 26, 9, &b, &n, out.a[0].data(), out.a[1].data(), out.a[2].data());
    for (int i = 0; i < n; i++)
        out.a[2][i] *= 2;
}

void RefKdj(LINES& out, int iFirst)
{
    int b, n;
    // SMA(X,3,1) is the exponential average of period 5.
    TA_STOCH(iFirst, kBars - 1, g_series.high.data(), g_series.low.data(), g_series.close.data(), 9, 5, TA_MAType_EMA, 5,
        TA_MAType_EMA, &b, &n, out.a[0].data(), out.a[1].data());
    for (int i = 0; i < n; i++)
        out.a[2][i] = 3 * out.a[0][i] - 2 * out.a[1][i];
}

void RefBoll(LINES& out, int iFirst)
{
    int b, n;
    TA_BBANDS(iFirst, kBars - 1, g_series.close.data(), 20, 2, 2, TA_MAType_SMA, &b, &n, out.a[0].data(), out.a[1].data(),
        out.a[2].data());
}

void RefTwenty(LINES& out, int iFirst)
{
    int b, n;
    const double* c = g_series.close.data();
    for (int k = 0; k < 4; k++) {
        const int an[] = { 5, 10, 20, 60 };
        TA_SMA(iFirst, kBars - 1, c, an[k], &b, &n, out.a[k].data());
    }
    RefMacd(out, iFirst);
    TA_MAX(iFirst, kBars - 1, g_series.high.data(), 9, &b, &n, out.a[3].data());
    TA_MIN(iFirst, kBars - 1, g_series.low.data(), 9, &b, &n, out.a[4].data());
    RefKdj(out, iFirst);
    RefBoll(out, iFirst);
    TA_ROC(iFirst, kBars - 1, c, 12, &b, &n, out.a[5].data());
    TA_MOM(iFirst, kBars - 1, c, 12, &b, &n, out.a[6].data());
    benchmark::DoNotOptimize(out.a[6][0]);
}

void RefFull(benchmark::State& state, void (*pfn)(LINES&, int))
{
    LINES out;
    for (auto _ : state) {
        pfn(out, 0);
        benchmark::DoNotOptimize(out.a[0][0]);
    }
    state.SetItemsProcessed(state.iterations() * kBars);
}

void RefNewest(benchmark::State& state, void (*pfn)(LINES&, int))
{
    LINES out;
    for (auto _ : state) {
        pfn(out, kBars - 1);
        benchmark::DoNotOptimize(out.a[0][0]);
    }
}

[[maybe_unused]] const bool g_bInitialized = (TA_Initialize(), true);

BENCHMARK_CAPTURE(RefFull, MACD, RefMacd)->Name("MACD/full/ref");
BENCHMARK_CAPTURE(RefFull, KDJ, RefKdj)->Name("KDJ/full/ref");
BENCHMARK_CAPTURE(RefFull, BOLL, RefBoll)->Name("BOLL/full/ref");
BENCHMARK_CAPTURE(RefFull, Twenty, RefTwenty)->Name("20 lines/full/ref");
BENCHMARK_CAPTURE(RefNewest, MACD, RefMacd)->Name("MACD/incremental/ref");
BENCHMARK_CAPTURE(RefNewest, KDJ, RefKdj)->Name("KDJ/incremental/ref");
BENCHMARK_CAPTURE(RefNewest, BOLL, RefBoll)->Name("BOLL/incremental/ref");
BENCHMARK_CAPTURE(RefNewest, Twenty, RefTwenty)->Name("20 lines/incremental/ref");

#endif

} // namespace
