// The K-line chart's bar preparation on 15000 bars: the time axis merged from the main bars
// and eight overlays of other trading hours against sorting the same times and dropping the
// doubles (and at 1500 bars, to show the growth), and the work of one append notice before
// the indicators (copy, forward ex-rights or none, the axis with two overlays) against the copy
// alone, with a reload (every bar copied and adjusted) beside it.
#include "BenchRun.h"
#include "BenchSupport.h"

#include "client/charts/TechModel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Main bars every other minute; overlay k shifted by k % 2 minutes and k hours, so the
// overlays interleave the main times and reach hours the main instrument has none.
std::vector<std::vector<BarRecord>> Series(uint32_t nBars)
{
    std::vector<std::vector<BarRecord>> all(9, std::vector<BarRecord>(nBars));
    for (uint32_t k = 0; k < 9; k++)
        for (uint32_t i = 0; i < nBars; i++) {
            BarRecord& b = all[k][i];
            b = BarRecord {};
            b.m_tTime = 100000000u + 2 * i + (k ? (k % 2) + 64 * k : 0);
            b.m_uOpen = b.m_uHigh = b.m_uLow = b.m_uClose = 1000 + i % 50;
        }
    return all;
}

void AxisOurs(BenchState& state)
{
    const auto all = Series(static_cast<uint32_t>(state.range(0)));
    TimeAxis axis;
    for (auto _ : state) {
        axis.SetFromBars(all[0].data(), static_cast<uint32_t>(all[0].size()));
        for (size_t k = 1; k < all.size(); k++)
            axis.MergeBars(all[k].data(), static_cast<uint32_t>(all[k].size()));
        benchmark::DoNotOptimize(axis.m_pTimes);
    }
    state.SetLabel(std::to_string(axis.m_uCount) + " times");
}

void AxisRef(BenchState& state)
{
    const auto all = Series(static_cast<uint32_t>(state.range(0)));
    std::vector<uint32_t> times;
    times.reserve(all.size() * all[0].size());
    for (auto _ : state) {
        times.clear();
        for (const auto& series : all)
            for (const BarRecord& b : series)
                times.push_back(b.m_tTime);
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        benchmark::DoNotOptimize(times.data());
    }
}

std::vector<TechWeight> Weights()
{
    std::vector<TechWeight> weights(20);
    for (size_t i = 0; i < weights.size(); i++) {
        weights[i] = TechWeight {};
        weights[i].m_tDate = 100000000u + static_cast<uint32_t>(i) * 1400;
        weights[i].m_uBonus = 10000;
        weights[i].m_uDividend = 30;
    }
    return weights;
}

// A live tick: the newest bar changes, the copy follows (forward ex-rights, or none), the axis
// with two overlays is built again. The first copy of every bar is made before the timing.
void AppendWith(BenchState& state, int iMode)
{
    auto all = Series(15000);
    const auto weights = Weights();
    const TechWeight* pWeights = iMode ? weights.data() : nullptr;
    const uint32_t uWeights = iMode ? static_cast<uint32_t>(weights.size()) : 0;
    std::vector<BarRecord> copy(15000);
    TechBarCopy bars;
    TimeAxis axis;
    bars.Refresh(all[0].data(), static_cast<uint32_t>(all[0].size()), copy.data(), iMode, pWeights, uWeights);
    uint32_t uTick = 0;
    for (auto _ : state) {
        all[0].back().m_uClose = 1000 + uTick++ % 50;
        bars.Refresh(all[0].data(), static_cast<uint32_t>(all[0].size()), copy.data(), iMode, pWeights, uWeights);
        axis.SetFromBars(copy.data(), static_cast<uint32_t>(copy.size()));
        axis.MergeBars(all[1].data(), static_cast<uint32_t>(all[1].size()));
        axis.MergeBars(all[2].data(), static_cast<uint32_t>(all[2].size()));
        benchmark::DoNotOptimize(axis.m_pTimes);
    }
}

void AppendOurs(BenchState& state) { AppendWith(state, 1); }
void AppendPlainOurs(BenchState& state) { AppendWith(state, 0); }

// A reload: every bar copied and adjusted again.
void ReloadOurs(BenchState& state)
{
    const auto all = Series(15000);
    const auto weights = Weights();
    std::vector<BarRecord> copy(15000);
    TimeAxis axis;
    for (auto _ : state) {
        std::memcpy(copy.data(), all[0].data(), copy.size() * sizeof(BarRecord));
        AdjustBarsForward(copy.data(), static_cast<uint32_t>(copy.size()), weights.data(),
                          static_cast<uint32_t>(weights.size()));
        axis.SetFromBars(copy.data(), static_cast<uint32_t>(copy.size()));
        axis.MergeBars(all[1].data(), static_cast<uint32_t>(all[1].size()));
        axis.MergeBars(all[2].data(), static_cast<uint32_t>(all[2].size()));
        benchmark::DoNotOptimize(axis.m_pTimes);
    }
}

void AppendRef(BenchState& state)
{
    const auto all = Series(15000);
    std::vector<BarRecord> copy(15000);
    for (auto _ : state) {
        std::memcpy(copy.data(), all[0].data(), copy.size() * sizeof(BarRecord));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}

BENCH_REGISTER = (RegisterPair("time_axis_8_overlays_1500_bars", AxisOurs, AxisRef, BenchClock::Cpu, 1500), true);
BENCH_REGISTER = (RegisterPair("time_axis_8_overlays_15000_bars", AxisOurs, AxisRef, BenchClock::Cpu, 15000), true);
BENCH_REGISTER = (RegisterPair("append_copy_exrights_axis_15000_bars", AppendOurs, AppendRef), true);
BENCH_REGISTER = (RegisterPair("append_copy_axis_15000_bars", AppendPlainOurs, AppendRef), true);
BENCH_REGISTER = (RegisterPair("reload_copy_exrights_axis_15000_bars", ReloadOurs, AppendRef), true);

} // namespace
