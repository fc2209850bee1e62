// The formula engine over 15000 bars: compiling every default indicator, and computing MACD,
// KDJ, BOLL, a 20-line formula and one MA line fully and incrementally. A full calculation is
// set against TA-Lib computing the same lines over the same bars, turned into doubles in each
// pass as the engine does. An incremental one follows live bars: each pass the newest bar
// takes its last tick and a new bar opens, and the engine computes the newest bars again, as
// a chart does on an appended bar. It is set against plain code that computes the same newest
// values from the history they depend on (the window's bars for window functions, the previous
// value for smoothed averages), and against a full recalculation of the same formula over the
// same live bars; each checks its values against a full calculation of the engine. The first
// calculation after compiling is timed apart.
#include <benchmark/benchmark.h>

#include "BenchRun.h"
#include "BenchSupport.h"

#include "IndicatorSources.h"
#include "mqindex/mqindex.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#ifdef TELVARO_REFERENCE_LIBS
#include "ta_libc.h"
#endif

namespace {

constexpr UINT kBars = 15000;
constexpr UINT kPriceRate = 100;
// Bars the live cases append before they start again from kBars.
constexpr UINT kLiveBars = 2000;

// The bars, and those the live cases append after them.
const std::vector<BarRecord> g_bars = RandomWalkBars(kBars + kLiveBars, kPriceRate);

const char kMacd[] = "DIF:EMA(CLOSE,12)-EMA(CLOSE,26); DEA:EMA(DIF,9); MACD:(DIF-DEA)*2,COLORSTICK;";
const char kKdj[] = "RSV:=(CLOSE-LLV(LOW,9))/(HHV(HIGH,9)-LLV(LOW,9))*100; K:SMA(RSV,3,1); D:SMA(K,3,1); J:3*K-2*D;";
const char kBoll[] = "BOLL:MA(CLOSE,20); UB:BOLL+2*STD(CLOSE,20); LB:BOLL-2*STD(CLOSE,20);";
const char kTwenty[] = "MA5:MA(C,5); MA10:MA(C,10); MA20:MA(C,20); MA60:MA(C,60);"
                       "E12:EMA(C,12); E26:EMA(C,26); DIF:E12-E26; DEA:EMA(DIF,9); M:(DIF-DEA)*2;"
                       "HH:HHV(H,9); LL:LLV(L,9); RSV:(C-LL)/(HH-LL)*100; K:SMA(RSV,3,1); D:SMA(K,3,1); J:3*K-2*D;"
                       "SD:STD(C,20); UB:MA20+2*SD; LB:MA20-2*SD; ROC:100*(C-REF(C,12))/REF(C,12); MTM:C-REF(C,12);";
const char kMa[] = "MA20:MA(CLOSE,20);";

// Bars as they arrive: the first kBars of g_bars, the newest one just opened (its open for
// every price); each Next gives the newest its own prices, as its last tick does, and opens
// the next bar, until kLiveBars have come.
class CLiveBars {
public:
    CLiveBars() : m_bars(g_bars) { Restart(); }

    void Restart()
    {
        std::copy(g_bars.begin(), g_bars.begin() + kBars, m_bars.begin());
        m_uCount = kBars;
        Open(kBars - 1);
    }
    bool Exhausted() const { return m_uCount == m_bars.size(); }
    void Next()
    {
        m_bars[m_uCount - 1] = g_bars[m_uCount - 1];
        Open(m_uCount++);
    }
    const BarRecord* Bars() const { return m_bars.data(); }
    UINT Count() const { return m_uCount; }

private:
    void Open(UINT i)
    {
        BarRecord& b = m_bars[i];
        b.m_uHigh = b.m_uLow = b.m_uClose = b.m_uOpen;
        b.m_fVolume = 100;
    }

    std::vector<BarRecord> m_bars;
    UINT m_uCount = 0;
};

std::unique_ptr<CMqIndex> Compiled(const char* pszFormula)
{
    auto pIndex = std::make_unique<CMqIndex>();
    pIndex->SetName("BENCH");
    if (!pIndex->CompileFormula(pszFormula, MQ_MODE_LOADING))
        return nullptr;
    return pIndex;
}

// The formula compiled, or null with the case skipped.
std::unique_ptr<CMqIndex> CompiledOrSkipped(BenchState& state, const char* pszFormula)
{
    auto pIndex = Compiled(pszFormula);
    if (!pIndex)
        state.SkipWithError("the formula does not compile");
    return pIndex;
}

// The name row of the bars: their prices in units of kPriceRate.
NameTableRow BenchRow()
{
    NameTableRow row {};
    row.m_uPriceDivisor = kPriceRate;
    return row;
}

// Every line of the two calculations at the newest two bars; empty when they agree.
std::string CompareNewest(CMqIndex& ours, CMqIndex& full, UINT uCount)
{
    const CMqIndexVariable* pFull = full.GetFirstVariable();
    for (const CMqIndexVariable* pVar = ours.GetFirstVariable(); pVar && pFull; pVar = pVar->m_pNext, pFull = pFull->m_pNext)
        for (UINT i = uCount - 2; i < uCount; i++) {
            const double dOurs = pVar->GetValue(i), dFull = pFull->GetValue(i);
            if (std::fabs(dOurs - dFull) > 1e-9 * std::max(1.0, std::fabs(dFull))) {
                char sz[160];
                std::snprintf(sz, sizeof sz, "%s at bar %u: incremental %.17g, full %.17g", pVar->m_szName, i, dOurs, dFull);
                return sz;
            }
        }
    return std::string();
}

void Calculate(BenchState& state, const char* pszFormula)
{
    auto pIndex = CompiledOrSkipped(state, pszFormula);
    if (!pIndex)
        return;
    NameTableRow row = BenchRow();
    // The set-up (the result buffers) apart from the steady state: "20 lines/first" times it.
    pIndex->CalculateIndex(nullptr, DA_DAY, 1, &row, g_bars.data(), kBars, false, false);
    for (auto _ : state) {
        pIndex->CalculateIndex(nullptr, DA_DAY, 1, &row, g_bars.data(), kBars, false, false);
        benchmark::DoNotOptimize(pIndex->GetFirstVariable()->GetValue(kBars - 1));
    }
}

// The formula over live bars, each pass after a new bar: incrementally (the newest bars
// again) or, bIncremental false, fully. The result buffers are made before the timing, and
// again (untimed) when the live bars start over.
void CalculateLive(BenchState& state, const char* pszFormula, bool bIncremental)
{
    auto pIndex = CompiledOrSkipped(state, pszFormula);
    if (!pIndex)
        return;
    NameTableRow row = BenchRow();
    CLiveBars live;
    pIndex->CalculateIndex(nullptr, DA_DAY, 1, &row, live.Bars(), kBars + kLiveBars, false, false);
    pIndex->CalculateIndex(nullptr, DA_DAY, 1, &row, live.Bars(), live.Count(), false, false);
    for (auto _ : state) {
        if (live.Exhausted()) {
            state.PauseTiming();
            live.Restart();
            pIndex->CalculateIndex(nullptr, DA_DAY, 1, &row, live.Bars(), live.Count(), false, false);
            state.ResumeTiming();
        }
        live.Next();
        pIndex->CalculateIndex(nullptr, DA_DAY, 1, &row, live.Bars(), live.Count(), false, bIncremental);
        benchmark::DoNotOptimize(pIndex->GetFirstVariable()->GetValue(live.Count() - 1));
    }
    auto pFull = Compiled(pszFormula);
    pFull->CalculateIndex(nullptr, DA_DAY, 1, &row, live.Bars(), live.Count(), false, false);
    const std::string sError = CompareNewest(*pIndex, *pFull, live.Count());
    if (!sError.empty())
        state.SkipWithError(sError.c_str());
}

// The process's CPU time and the page faults it has taken so far.
struct ProcessUse {
    double dCpuMs;
    long nFaults;
};

ProcessUse ProcessUseNow()
{
    rusage use {};
    getrusage(RUSAGE_SELF, &use);
    auto Ms = [](const timeval& tv) { return double(tv.tv_sec) * 1e3 + double(tv.tv_usec) / 1e3; };
    return { Ms(use.ru_utime) + Ms(use.ru_stime), use.ru_minflt + use.ru_majflt };
}

// The first calculation of a formula just compiled, as a chart's first open makes it: its
// result buffers are new. The label gives the process's first one as well, made before any
// calculation has warmed the engine: its wall and CPU time and the page faults it took (memory
// new to the process costs a fault per page when first written).
void FirstCalculation(BenchState& state, const char* pszFormula)
{
    static double s_dProcessFirst = -1;
    static double s_dProcessFirstCpu = 0;
    static long s_nProcessFirstFaults = 0;
    NameTableRow row = BenchRow();
    for (auto _ : state) {
        state.PauseTiming();
        auto pIndex = CompiledOrSkipped(state, pszFormula);
        if (!pIndex)
            return;
        const ProcessUse start = ProcessUseNow();
        const auto tStart = std::chrono::steady_clock::now();
        state.ResumeTiming();
        pIndex->CalculateIndex(nullptr, DA_DAY, 1, &row, g_bars.data(), kBars, false, false);
        benchmark::DoNotOptimize(pIndex->GetFirstVariable()->GetValue(kBars - 1));
        state.PauseTiming();
        if (s_dProcessFirst < 0) {
            s_dProcessFirst = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tStart).count();
            const ProcessUse end = ProcessUseNow();
            s_dProcessFirstCpu = end.dCpuMs - start.dCpuMs;
            s_nProcessFirstFaults = end.nFaults - start.nFaults;
        }
        pIndex.reset();
        state.ResumeTiming();
    }
    char sz[128];
    std::snprintf(sz, sizeof sz, "the process's first: %.3g ms wall, %.3g ms CPU, %ld page faults; a 60 Hz frame: 16.7 ms",
        s_dProcessFirst, s_dProcessFirstCpu, s_nProcessFirstFaults);
    state.SetLabel(sz);
}

void CompileDefaults(BenchState& state)
{
    CMqIndexManager manager;
    std::string sError;
    if (!ReadIndicatorSourceFile(TELVARO_INDICATOR_SOURCES, &manager, &sError)) {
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
    state.SetLabel(std::to_string(nCount) + " indicators");
}

// The formulas as plain code, bar by bar: Step(i) computes every line at bar i from the bars
// and the lines' values at earlier bars, as a calculation after an appended bar must.
enum class Formula { Macd, Kdj, Boll, Twenty, Ma };

// The bars the plain code reads.
const BarRecord* g_pPlainBars = g_bars.data();

double Close(int i)
{
    return double(g_pPlainBars[i].m_uClose) / kPriceRate;
}
double High(int i)
{
    return double(g_pPlainBars[i].m_uHigh) / kPriceRate;
}
double Low(int i)
{
    return double(g_pPlainBars[i].m_uLow) / kPriceRate;
}

template <class F>
double Ma(F field, int n, int i)
{
    double d = 0;
    for (int k = std::max(0, i - n + 1); k <= i; k++)
        d += field(k);
    return d / n;
}

template <class F>
double Hhv(F field, int n, int i)
{
    double d = field(i);
    for (int k = std::max(0, i - n + 1); k < i; k++)
        d = std::max(d, field(k));
    return d;
}

template <class F>
double Llv(F field, int n, int i)
{
    double d = field(i);
    for (int k = std::max(0, i - n + 1); k < i; k++)
        d = std::min(d, field(k));
    return d;
}

// The sample standard deviation of the window.
template <class F>
double Std(F field, int n, int i)
{
    if (i < n - 1)
        return 0;
    double dMean = Ma(field, n, i), d = 0;
    for (int k = i - n + 1; k <= i; k++)
        d += (field(k) - dMean) * (field(k) - dMean);
    return std::sqrt(d / (n - 1));
}

// EMA(X,n) and SMA(X,n,m) from their previous value; the first bar starts them.
double Ema(const std::vector<double>& a, double x, int n, int i)
{
    return i == 0 ? x : (2 * x + (n - 1) * a[size_t(i) - 1]) / (n + 1);
}
double Sma(const std::vector<double>& a, double x, int n, int m, int i)
{
    return i == 0 ? x : (m * x + (n - m) * a[size_t(i) - 1]) / n;
}

class CPlainFormula {
public:
    // The lines over the first uCount bars.
    CPlainFormula(Formula eFormula, UINT uCount) : m_eFormula(eFormula)
    {
        for (std::vector<double>* p : All())
            p->assign(kBars + kLiveBars, 0.0);
        for (int i = 0; i < int(uCount); i++)
            Step(i);
    }

    void Step(int i)
    {
        const size_t u = size_t(i);
        if (m_eFormula == Formula::Macd || m_eFormula == Formula::Twenty) {
            e12[u] = Ema(e12, Close(i), 12, i);
            e26[u] = Ema(e26, Close(i), 26, i);
            dif[u] = e12[u] - e26[u];
            dea[u] = Ema(dea, dif[u], 9, i);
            macd[u] = (dif[u] - dea[u]) * 2;
        }
        if (m_eFormula == Formula::Kdj || m_eFormula == Formula::Twenty) {
            hh[u] = Hhv(High, 9, i);
            ll[u] = Llv(Low, 9, i);
            rsv[u] = (Close(i) - ll[u]) / (hh[u] - ll[u]) * 100;
            k[u] = Sma(k, rsv[u], 3, 1, i);
            d[u] = Sma(d, k[u], 3, 1, i);
            j[u] = 3 * k[u] - 2 * d[u];
        }
        if (m_eFormula == Formula::Ma)
            ma20[u] = Ma(Close, 20, i);
        if (m_eFormula == Formula::Boll || m_eFormula == Formula::Twenty) {
            ma20[u] = Ma(Close, 20, i);
            sd[u] = Std(Close, 20, i);
            ub[u] = ma20[u] + 2 * sd[u];
            lb[u] = ma20[u] - 2 * sd[u];
        }
        if (m_eFormula == Formula::Twenty) {
            ma5[u] = Ma(Close, 5, i);
            ma10[u] = Ma(Close, 10, i);
            ma60[u] = Ma(Close, 60, i);
            const double dBack = i >= 12 ? Close(i - 12) : 0;
            roc[u] = dBack != 0 ? 100 * (Close(i) - dBack) / dBack : 0;
            mtm[u] = i >= 12 ? Close(i) - dBack : 0;
        }
    }

    // The engine's name of each line this formula has, with the line.
    std::vector<std::pair<const char*, const std::vector<double>*>> Lines() const
    {
        switch (m_eFormula) {
        case Formula::Macd:
            return { { "DIF", &dif }, { "DEA", &dea }, { "MACD", &macd } };
        case Formula::Kdj:
            return { { "RSV", &rsv }, { "K", &k }, { "D", &d }, { "J", &j } };
        case Formula::Boll:
            return { { "BOLL", &ma20 }, { "UB", &ub }, { "LB", &lb } };
        case Formula::Twenty:
            return { { "MA5", &ma5 }, { "MA10", &ma10 }, { "MA20", &ma20 }, { "MA60", &ma60 }, { "E12", &e12 },
                     { "E26", &e26 }, { "DIF", &dif }, { "DEA", &dea }, { "M", &macd }, { "HH", &hh }, { "LL", &ll },
                     { "RSV", &rsv }, { "K", &k }, { "D", &d }, { "J", &j }, { "SD", &sd }, { "UB", &ub },
                     { "LB", &lb }, { "ROC", &roc }, { "MTM", &mtm } };
        case Formula::Ma:
            return { { "MA20", &ma20 } };
        }
        return {};
    }

    std::vector<double> e12, e26, dif, dea, macd, hh, ll, rsv, k, d, j, ma5, ma10, ma20, ma60, sd, ub, lb, roc, mtm;

private:
    std::vector<std::vector<double>*> All()
    {
        return { &e12, &e26, &dif, &dea, &macd, &hh, &ll, &rsv, &k, &d, &j, &ma5, &ma10, &ma20, &ma60, &sd, &ub, &lb,
                 &roc, &mtm };
    }

    Formula m_eFormula;
};

// The engine's values at the newest two bars of the live bars against the plain code's; empty
// when they agree.
std::string ComparePlain(const char* pszFormula, const CPlainFormula& plain, const CLiveBars& live)
{
    auto pIndex = Compiled(pszFormula);
    if (!pIndex)
        return "the formula does not compile";
    NameTableRow row = BenchRow();
    const UINT uCount = live.Count();
    pIndex->CalculateIndex(nullptr, DA_DAY, 1, &row, live.Bars(), uCount, false, false);
    for (const auto& [pszName, pLine] : plain.Lines()) {
        const CMqIndexVariable* pVar = pIndex->GetFirstVariable();
        while (pVar && std::strcmp(pVar->m_szName, pszName) != 0)
            pVar = pVar->m_pNext;
        if (!pVar)
            return std::string("the engine has no line ") + pszName;
        for (UINT i = uCount - 2; i < uCount; i++) {
            double dOurs = pVar->GetValue(i), dPlain = (*pLine)[i];
            if (std::fabs(dOurs - dPlain) > 1e-6 * std::max(1.0, std::fabs(dPlain))) {
                char sz[128];
                std::snprintf(sz, sizeof sz, "%s at bar %u: the engine %.9g, the plain code %.9g", pszName, i, dOurs, dPlain);
                return sz;
            }
        }
    }
    return std::string();
}

// The plain code over the same live bars as CalculateLive: each pass the newest two bars
// computed again.
void IncrementalRef(BenchState& state, const char* pszFormula, Formula eFormula)
{
    CLiveBars live;
    g_pPlainBars = live.Bars();
    CPlainFormula plain(eFormula, live.Count());
    for (auto _ : state) {
        if (live.Exhausted()) {
            state.PauseTiming();
            live.Restart();
            plain = CPlainFormula(eFormula, live.Count());
            state.ResumeTiming();
        }
        live.Next();
        plain.Step(int(live.Count()) - 2);
        plain.Step(int(live.Count()) - 1);
        const size_t u = live.Count() - 1;
        benchmark::DoNotOptimize(plain.j[u] + plain.macd[u] + plain.ub[u] + plain.mtm[u] + plain.ma20[u]);
    }
    const std::string sError = ComparePlain(pszFormula, plain, live);
    g_pPlainBars = g_bars.data();
    if (!sError.empty())
        state.SkipWithError(sError.c_str());
}

#ifdef TELVARO_REFERENCE_LIBS

struct SERIES {
    std::vector<double> high, low, close;
};

// Outputs for up to eight lines.
struct LINES {
    std::vector<double> a[8];
    LINES()
    {
        for (auto& v : a)
            v.resize(kBars);
    }
};

// The same lines as the formulas over the whole series.
void RefMacd(const SERIES& s, LINES& out)
{
    int b, n;
    TA_MACD(0, kBars - 1, s.close.data(), 12, 26, 9, &b, &n, out.a[0].data(), out.a[1].data(), out.a[2].data());
    for (int i = 0; i < n; i++)
        out.a[2][i] *= 2;
}

void RefKdj(const SERIES& s, LINES& out)
{
    int b, n;
    // SMA(X,3,1) is the exponential average of period 5.
    TA_STOCH(0, kBars - 1, s.high.data(), s.low.data(), s.close.data(), 9, 5, TA_MAType_EMA, 5, TA_MAType_EMA, &b, &n,
        out.a[0].data(), out.a[1].data());
    for (int i = 0; i < n; i++)
        out.a[2][i] = 3 * out.a[0][i] - 2 * out.a[1][i];
}

void RefBoll(const SERIES& s, LINES& out)
{
    int b, n;
    TA_BBANDS(0, kBars - 1, s.close.data(), 20, 2, 2, TA_MAType_SMA, &b, &n, out.a[0].data(), out.a[1].data(),
        out.a[2].data());
}

void RefMa(const SERIES& s, LINES& out)
{
    int b, n;
    TA_SMA(0, kBars - 1, s.close.data(), 20, &b, &n, out.a[0].data());
}

void RefTwenty(const SERIES& s, LINES& out)
{
    int b, n;
    const double* c = s.close.data();
    for (int k = 0; k < 4; k++) {
        const int an[] = { 5, 10, 20, 60 };
        TA_SMA(0, kBars - 1, c, an[k], &b, &n, out.a[k].data());
    }
    RefMacd(s, out);
    TA_MAX(0, kBars - 1, s.high.data(), 9, &b, &n, out.a[3].data());
    TA_MIN(0, kBars - 1, s.low.data(), 9, &b, &n, out.a[4].data());
    RefKdj(s, out);
    RefBoll(s, out);
    TA_ROC(0, kBars - 1, c, 12, &b, &n, out.a[5].data());
    TA_MOM(0, kBars - 1, c, 12, &b, &n, out.a[6].data());
    benchmark::DoNotOptimize(out.a[6][0]);
}

// bHighLow: the formula reads highs and lows as well as closes.
void RefFull(BenchState& state, void (*pfn)(const SERIES&, LINES&), bool bHighLow)
{
    SERIES s;
    s.high.resize(kBars);
    s.low.resize(kBars);
    s.close.resize(kBars);
    LINES out;
    const BarRecord* pBars = g_bars.data();
    for (auto _ : state) {
        for (UINT i = 0; i < kBars; i++)
            s.close[i] = double(pBars[i].m_uClose) / kPriceRate;
        if (bHighLow) {
            for (UINT i = 0; i < kBars; i++) {
                s.high[i] = double(pBars[i].m_uHigh) / kPriceRate;
                s.low[i] = double(pBars[i].m_uLow) / kPriceRate;
            }
        }
        pfn(s, out);
        benchmark::DoNotOptimize(out.a[0][0]);
    }
}

[[maybe_unused]] const bool g_bInitialized = (TA_Initialize(), true);

#endif

BENCH_REGISTER = [] {
    RegisterSingle("compile/defaults", CompileDefaults);
    // Set-up apart from the steady state: the first calculation after the compilation, before
    // any other case has calculated.
    RegisterSingle("20 lines/first", [](BenchState& state) { FirstCalculation(state, kTwenty); });
    const struct {
        const char* pszName;
        const char* pszFormula;
        Formula eFormula;
#ifdef TELVARO_REFERENCE_LIBS
        void (*pfnFull)(const SERIES&, LINES&);
        bool bHighLow;
#endif
    } cases[] = {
#ifdef TELVARO_REFERENCE_LIBS
        { "MACD", kMacd, Formula::Macd, RefMacd, false },
        { "KDJ", kKdj, Formula::Kdj, RefKdj, true },
        { "BOLL", kBoll, Formula::Boll, RefBoll, false },
        { "20 lines", kTwenty, Formula::Twenty, RefTwenty, true },
        { "MA", kMa, Formula::Ma, RefMa, false },
#else
        { "MACD", kMacd, Formula::Macd },
        { "KDJ", kKdj, Formula::Kdj },
        { "BOLL", kBoll, Formula::Boll },
        { "20 lines", kTwenty, Formula::Twenty },
        { "MA", kMa, Formula::Ma },
#endif
    };
    for (const auto& c : cases) {
        const char* pszFormula = c.pszFormula;
#ifdef TELVARO_REFERENCE_LIBS
        auto pfnFull = c.pfnFull;
        bool bHighLow = c.bHighLow;
        RegisterPair(std::string(c.pszName) + "/full", [pszFormula](BenchState& state) { Calculate(state, pszFormula); },
                     [pfnFull, bHighLow](BenchState& state) { RefFull(state, pfnFull, bHighLow); });
#else
        RegisterSingle(std::string(c.pszName) + "/full", [pszFormula](BenchState& state) { Calculate(state, pszFormula); });
#endif
    }
    for (const auto& c : cases) {
        const char* pszFormula = c.pszFormula;
        Formula eFormula = c.eFormula;
        RegisterPair(std::string(c.pszName) + "/incremental",
                     [pszFormula](BenchState& state) { CalculateLive(state, pszFormula, true); },
                     [pszFormula, eFormula](BenchState& state) { IncrementalRef(state, pszFormula, eFormula); });
    }
    // What an appended bar costs beside a full recalculation of the same formula over the
    // same bars.
    for (const auto& c : cases) {
        const char* pszFormula = c.pszFormula;
        RegisterPair(std::string(c.pszName) + "/incremental:full",
                     [pszFormula](BenchState& state) { CalculateLive(state, pszFormula, true); },
                     [pszFormula](BenchState& state) { CalculateLive(state, pszFormula, false); });
    }
    return true;
}();

} // namespace
