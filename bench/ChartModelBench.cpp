// The intraday chart models on a 1920 x 1080 chart: the price-volume distribution rebuilt
// from a 100 000-tick day against aggregating the same ticks by price in a hash map; the
// ten-day trend layout against mapping the same minutes straight to pixels; the tick chart
// layout over the same day against mapping its window straight to pixels.
#include "BenchRun.h"
#include "BenchSupport.h"

#include "client/charts/DistributePrice.h"
#include "client/charts/MultiTrend.h"
#include "client/charts/TickChart.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kTicks = 100000;
constexpr RECT kChart { 0, 0, 1920, 1080 };

// A market of one round-the-clock class at index 0 with one instrument, left in place for
// the process (its snapshot file is never written).
VIEW_ATTR_12 ChartAttr()
{
    static bool s_bMade = [] {
        InstallOneInstrumentMarket("BX", "B1", "");
        return true;
    }();
    (void)s_bMade;
    VIEW_ATTR_12 attr { ZeroRecord {} };
    attr.m_Stock.Set(STKPTR(0, 0, 0));
    return attr;
}

std::vector<TickRecord> Day()
{
    std::mt19937 rng(5);
    std::vector<TickRecord> ticks(kTicks);
    DWORD uPrice = 10000;
    for (TickRecord& t : ticks) {
        uPrice = static_cast<DWORD>(static_cast<int>(uPrice) + static_cast<int>(rng() % 5) - 2);
        t = {};
        t.m_uPrice = uPrice;
        t.m_fVolume = static_cast<float>(100 + rng() % 5000);
        t.m_bySide = static_cast<BYTE>(rng() % 3);
    }
    return ticks;
}

void DistributionOurs(BenchState& state)
{
    VIEW_ATTR_12 attr = ChartAttr();
    std::vector<TickRecord> ticks = Day();
    CDistributePrice dist;
    for (auto _ : state) {
        dist.SetTicks(ticks.data(), kTicks);
        dist.Build(&attr);
        benchmark::DoNotOptimize(dist.GetLargestRow());
    }
    state.SetLabel(std::to_string(dist.GetRows().size()) + " rows");
}

void DistributionRef(BenchState& state)
{
    std::vector<TickRecord> ticks = Day();
    for (auto _ : state) {
        std::unordered_map<DWORD, std::pair<uint64_t, uint64_t>> rows;
        for (const TickRecord& t : ticks) {
            auto& row = rows[t.m_uPrice];
            (t.m_bySide == 0 ? row.second : row.first) += static_cast<uint64_t>(t.m_fVolume);
        }
        benchmark::DoNotOptimize(rows.size());
    }
}

std::vector<std::vector<TrendRecord>> TenDays()
{
    std::mt19937 rng(9);
    std::vector<std::vector<TrendRecord>> days(10, std::vector<TrendRecord>(1441));
    DWORD uPrice = 10000;
    for (auto& day : days) {
        for (TrendRecord& r : day) {
            uPrice = static_cast<DWORD>(static_cast<int>(uPrice) + static_cast<int>(rng() % 7) - 3);
            r = {};
            r.m_uPrice = uPrice;
            r.m_fVolume = static_cast<float>(rng() % 10000);
        }
    }
    return days;
}

void TrendOurs(BenchState& state)
{
    VIEW_ATTR_12 attr = ChartAttr();
    std::vector<std::vector<TrendRecord>> days = TenDays();
    CMultiTrend trend;
    trend.LoadToday(nullptr, 0, &attr);
    for (int d = 0; d < 9; d++)
        trend.AddHistoryDay(days[d].data(), 1441, &attr);
    trend.GetDay(9)->LoadHistoryRecords(days[9].data(), 1441, &attr);
    trend.SetRect(kChart);
    for (auto _ : state) {
        trend.Layout(&attr, 56, 56, 18, 30, 16);
        benchmark::DoNotOptimize(trend.GetDay(9)->GetPricePoints());
    }
}

void TrendRef(BenchState& state)
{
    std::vector<std::vector<TrendRecord>> days = TenDays();
    std::vector<POINT> points(10 * 1441);
    for (auto _ : state) {
        DWORD uLow = 0xFFFFFFFF, uHigh = 0;
        for (const auto& day : days) {
            for (const TrendRecord& r : day) {
                uLow = std::min(uLow, r.m_uPrice);
                uHigh = std::max(uHigh, r.m_uPrice);
            }
        }
        const double dScale = 700.0 / std::max<DWORD>(uHigh - uLow, 1);
        size_t n = 0;
        for (const auto& day : days) {
            for (size_t i = 0; i < day.size(); i++, n++)
                points[n] = POINT { static_cast<int>(n * 1808 / points.size()) + 56,
                                    700 - static_cast<int>((day[i].m_uPrice - uLow) * dScale) };
        }
        benchmark::DoNotOptimize(points.data());
    }
}

void TickOurs(BenchState& state)
{
    VIEW_ATTR_12 attr = ChartAttr();
    std::vector<TickRecord> ticks = Day();
    _Tick tick;
    tick.SetTicks(ticks.data(), kTicks, &attr);
    tick.SetRectAndMargins(kChart, 56, 56, 18, 30, 16);
    for (auto _ : state) {
        tick.m_iWindowFirst = -1;
        tick.Layout(&attr);
        benchmark::DoNotOptimize(tick.GetPricePoints());
    }
    state.SetLabel(std::to_string(tick.GetWindowCount()) + " ticks shown");
}

void TickRef(BenchState& state)
{
    std::vector<TickRecord> ticks = Day();
    const int a = 1808 / 4;
    std::vector<POINT> points(static_cast<size_t>(a));
    for (auto _ : state) {
        // The running average over the day, then the window's points.
        float fWeights = 0, fSum = 0;
        for (const TickRecord& t : ticks) {
            fWeights += t.m_fVolume;
            fSum += static_cast<float>(t.m_uPrice) * t.m_fVolume;
        }
        benchmark::DoNotOptimize(fSum / fWeights);
        const size_t uFirst = ticks.size() - points.size();
        DWORD uLow = 0xFFFFFFFF, uHigh = 0;
        for (size_t i = uFirst; i < ticks.size(); i++) {
            uLow = std::min(uLow, ticks[i].m_uPrice);
            uHigh = std::max(uHigh, ticks[i].m_uPrice);
        }
        const double dScale = 700.0 / std::max<DWORD>(uHigh - uLow, 1);
        for (size_t i = 0; i < points.size(); i++)
            points[i] = POINT { static_cast<int>(i * 4) + 57,
                                700 - static_cast<int>((ticks[uFirst + i].m_uPrice - uLow) * dScale) };
        benchmark::DoNotOptimize(points.data());
    }
}

BENCH_REGISTER = [] {
    RegisterPair("distribution_100000_ticks", DistributionOurs, DistributionRef);
    RegisterPair("trend_layout_10_days", TrendOurs, TrendRef);
    RegisterPair("tick_layout_100000_ticks", TickOurs, TickRef);
    return true;
}();

} // namespace
