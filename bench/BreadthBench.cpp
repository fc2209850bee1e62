// Breadth: one five-line formula over 5000 instruments of 1000 bars each, as a screen over a
// market computes it: the formula compiled once, then fully calculated over each instrument's
// bars in turn. The reference is TA-Lib computing the same five lines over the same bars, each
// instrument's bars turned into doubles first (prices divided by their rate), as the engine
// reads them. A second case runs the engine on its plain per-bar path, as a contrast.
#include <benchmark/benchmark.h>

#include "BenchRun.h"
#include "BenchSupport.h"

#include "mqindex/mqindex.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#ifdef TELVARO_REFERENCE_LIBS
#include "ta_libc.h"
#endif

namespace {

#ifdef TELVARO_REFERENCE_LIBS

constexpr UINT kInstruments = 5000;
constexpr UINT kBars = 1000;
constexpr UINT kPriceRate = 100;

const char kFormula[] = "MA5:MA(CLOSE,5); MA20:MA(CLOSE,20); HH:HHV(HIGH,20); LL:LLV(LOW,20); E12:EMA(CLOSE,12);";

// Each instrument its own seeded random walk of daily bars, in its own array.
std::vector<std::vector<BarRecord>> MakeMarket()
{
    std::vector<std::vector<BarRecord>> market(kInstruments);
    std::mt19937 rng(31);
    std::normal_distribution<double> step(0.0, 0.015);
    std::uniform_real_distribution<double> wick(0.0, 0.008);
    for (std::vector<BarRecord>& bars : market) {
        bars.resize(kBars);
        double dClose = 5.0 + double(rng() % 9500) / 100.0;
        PackedDateTime date = PackDateTime(2020, 1, 2);
        for (BarRecord& bar : bars) {
            double dOpen = dClose * (1.0 + step(rng) / 3.0);
            dClose = std::max(1.0, dClose * (1.0 + step(rng)));
            bar = BarRecord {};
            bar.m_tTime = date;
            bar.m_uOpen = UINT(std::lround(dOpen * kPriceRate));
            bar.m_uClose = UINT(std::lround(dClose * kPriceRate));
            bar.m_uHigh = UINT(std::lround(std::max(dOpen, dClose) * (1.0 + wick(rng)) * kPriceRate));
            bar.m_uLow = UINT(std::lround(std::min(dOpen, dClose) * (1.0 - wick(rng)) * kPriceRate));
            bar.m_fVolume = 1000.0f + float(rng() % 9000);
            date = NextDay(date);
        }
    }
    return market;
}

const std::vector<std::vector<BarRecord>>& Market()
{
    static const std::vector<std::vector<BarRecord>> s_market = MakeMarket();
    return s_market;
}

// bPlain: every built-in on the plain per-bar path, as a contrast.
void Ours(BenchState& state, bool bPlain)
{
    const auto& market = Market();
    auto pIndex = std::make_unique<CMqIndex>();
    pIndex->SetName("BREADTH");
    if (!pIndex->CompileFormula(kFormula, MQ_MODE_LOADING)) {
        state.SkipWithError(pIndex->GetCompileErrorText());
        return;
    }
    NameTableRow row {};
    row.m_uPriceDivisor = kPriceRate;
    SetPlainCalculation(bPlain);
    for (auto _ : state) {
        double dSum = 0;
        for (const std::vector<BarRecord>& bars : market) {
            pIndex->CalculateIndex(nullptr, DA_DAY, 1, &row, bars.data(), kBars, false, false);
            dSum += pIndex->GetFirstVariable()->GetValue(kBars - 1);
        }
        benchmark::DoNotOptimize(dSum);
    }
    SetPlainCalculation(false);
    state.SetLabel(std::to_string(kInstruments) + " x " + std::to_string(kBars) + " bars, 5 lines");
}

void TaLib(BenchState& state)
{
    const auto& market = Market();
    std::vector<double> close(kBars), high(kBars), low(kBars);
    std::vector<double> out[5];
    for (std::vector<double>& v : out)
        v.resize(kBars);
    for (auto _ : state) {
        double dSum = 0;
        for (const std::vector<BarRecord>& bars : market) {
            const BarRecord* pBars = bars.data();
            for (UINT i = 0; i < kBars; i++) {
                close[i] = double(pBars[i].m_uClose) / kPriceRate;
                high[i] = double(pBars[i].m_uHigh) / kPriceRate;
                low[i] = double(pBars[i].m_uLow) / kPriceRate;
            }
            int b, n;
            TA_SMA(0, kBars - 1, close.data(), 5, &b, &n, out[0].data());
            TA_SMA(0, kBars - 1, close.data(), 20, &b, &n, out[1].data());
            TA_MAX(0, kBars - 1, high.data(), 20, &b, &n, out[2].data());
            TA_MIN(0, kBars - 1, low.data(), 20, &b, &n, out[3].data());
            TA_EMA(0, kBars - 1, close.data(), 12, &b, &n, out[4].data());
            dSum += out[4][size_t(n) - 1];
        }
        benchmark::DoNotOptimize(dSum);
    }
}

BENCH_REGISTER = (TA_Initialize(),
    RegisterPair("breadth/5000 instruments", [](BenchState& state) { Ours(state, false); }, TaLib),
    RegisterPair("breadth/plain path", [](BenchState& state) { Ours(state, true); }, TaLib), true);

#else

void ReferencesMissing(BenchState& state)
{
    state.SkipWithError("TA-Lib sources are missing: run tools/fetch-reference-libs.sh");
}
BENCH_REGISTER = (RegisterSingle("references", ReferencesMissing), true);

#endif

} // namespace
