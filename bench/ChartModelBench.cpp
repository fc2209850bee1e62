// The intraday chart models on a 1920 x 1080 chart: the price-volume distribution rebuilt
// from a 100 000-tick day against aggregating the same ticks by price in a hash map; the
// ten-day trend layout against plain code laying out the same: each day's share of the width,
// the open interest carried back, the common price and volume scales centred on the previous
// close and the open interest's range, each day's price and volume grid rows with their
// values, time lines and labels every half hour, and the price, average price and volume
// points of every minute, a price's row interpolated between the two grid rows around it as
// the trend chart's rule has it (the pair found from the even spacing of the rows, the offset
// truncated); the tick chart layout over the same day against mapping its window straight to
// pixels.
#include "BenchRun.h"
#include "BenchSupport.h"

#include "client/charts/DistributePrice.h"
#include "client/charts/MultiTrend.h"
#include "client/charts/TickChart.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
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

// One day of the plain trend layout.
struct PLAIN_DAY {
    std::vector<TrendPoint> price, average, volume;
    TrendLine priceLines[TREND_MAX_PRICE_STEPS * 2 + 1];
    TrendLine volumeLines[TREND_MAX_VOLUME_STEPS + 1];
    TrendTimeLine timeLines[TREND_LINES];
    TrendTimeLabel timeLabels[TREND_LINES];
    int nTimeLines;
};

void TrendRef(BenchState& state)
{
    std::vector<std::vector<TrendRecord>> days = TenDays();
    std::vector<PLAIN_DAY> out(days.size());
    for (PLAIN_DAY& d : out)
        d.price = d.average = d.volume = std::vector<TrendPoint>(1441);
    const int nDays = static_cast<int>(days.size());
    const int left = 56, right = 56, title = 18, timeLabel = 30, strip = 16;
    const int width = kChart.right - kChart.left - left - right, height = kChart.bottom - kChart.top;
    const DWORD uPrevClose = 10000, uDivisor = 100;
    for (auto _ : state) {
        // The open interest carried back over minutes without one, the common scales.
        DWORD uLow = 0xFFFFFFFF, uHigh = 0;
        float fMaxVolume = 0, fMinOI = days[0][0].m_fAmount, fMaxOI = fMinOI;
        for (auto& day : days) {
            for (size_t i = day.size() - 1; i-- > 0;)
                if (!(day[i].m_fAmount > 0))
                    day[i].m_fAmount = day[i + 1].m_fAmount;
            for (const TrendRecord& r : day) {
                uLow = std::min(uLow, r.m_uPrice);
                uHigh = std::max(uHigh, r.m_uPrice);
                fMaxVolume = std::max(fMaxVolume, r.m_fVolume);
                fMinOI = std::min(fMinOI, r.m_fAmount);
                fMaxOI = std::max(fMaxOI, r.m_fAmount);
            }
        }
        benchmark::DoNotOptimize(fMinOI);
        benchmark::DoNotOptimize(fMaxOI);
        const DWORD uSpan = std::max(uHigh - uPrevClose, uPrevClose - uLow);
        uHigh = uPrevClose + uSpan;
        uLow = uPrevClose - uSpan;
        const int priceRows = static_cast<int>((height - 2 * title - strip) * 0.7);
        const int volumeRows = height - priceRows - strip - 3 * title;
        const int nVolume = std::min(std::max(2, volumeRows / 60 * 2), TREND_MAX_VOLUME_STEPS);
        fMaxVolume += nVolume - std::fmod(fMaxVolume, static_cast<float>(nVolume));
        const int k = 7, nPrice = 2 * k + 1;
        for (int d = 0; d < nDays; d++) {
            PLAIN_DAY& o = out[static_cast<size_t>(d)];
            const std::vector<TrendRecord>& day = days[static_cast<size_t>(d)];
            const int x0 = kChart.left + left + width * d / nDays, x1 = kChart.left + left + width * (d + 1) / nDays;
            const int top = kChart.top + 2 * title, bottom = top + priceRows;
            const int volumeTop = bottom + title, volumeBottom = kChart.bottom - strip;
            for (int i = 0; i < nPrice; i++) {
                TrendLine& line = o.priceLines[i];
                line = TrendLine {};
                line.x1 = x0;
                line.x2 = x1;
                line.y1 = line.y2 = top + priceRows * i / (nPrice - 1);
                line.fValue = static_cast<float>(uHigh - static_cast<double>(uSpan) * i / k);
                line.fPercent = (line.fValue - uPrevClose) * 100.0f / uPrevClose;
                line.byKind = i < k ? 1 : i == k ? 2 : 3;
                line.bShown = 1;
            }
            for (int i = 0; i <= nVolume; i++) {
                TrendLine& line = o.volumeLines[i];
                const int y = volumeTop + (volumeBottom - volumeTop) * i / nVolume;
                line = TrendLine {};
                line.x1 = x0;
                line.x2 = x1;
                line.y1 = line.y2 = y;
                line.fValue = fMaxVolume - i * fMaxVolume / nVolume;
                line.fPercent = static_cast<float>(100 - 100 / nVolume * i);
                line.bShown = 1;
            }
            // Time lines and labels every half hour of the day's 1440 minutes.
            o.nTimeLines = 0;
            for (int m = 0; m <= 1440 && o.nTimeLines < TREND_LINES; m += 30) {
                const int x = x0 + (x1 - x0) * m / 1440;
                o.timeLines[o.nTimeLines] = TrendTimeLine {x, top, x, bottom, m / 60 * 100 + m % 60 * 100 / 60, 1};
                o.timeLabels[o.nTimeLines] = IntradayTimeLabel(x - timeLabel / 2, volumeBottom + 2, m / 60, m % 60);
                o.nTimeLines++;
            }
            // The row of a price (in price units) between the grid rows around it.
            const TrendLine* L = o.priceLines;
            const double dRowValue = static_cast<double>(uSpan) / k;
            auto Row = [L, dRowValue, nPrice](double p) {
                if (p > L[0].fValue)
                    return L[0].y1 + 1;
                if (p < L[nPrice - 1].fValue)
                    return L[nPrice - 1].y1 - 2;
                const int i = std::clamp(static_cast<int>(std::ceil((L[0].fValue - p) / dRowValue)) - 1, 0, nPrice - 2);
                const int iSpan = L[i + 1].y1 - L[i].y1;
                int iOffset = static_cast<int>(iSpan * (p - L[i + 1].fValue) / (L[i].fValue - L[i + 1].fValue));
                if (i == 0 && iOffset == iSpan)
                    iOffset--;
                if (i == nPrice - 2 && iOffset == 0)
                    iOffset = 2;
                return L[i + 1].y1 - iOffset;
            };
            // The minutes: price, the average price so far, the volume.
            double dTurnover = 0, dVolume = 0;
            const double dPerVolume = (volumeBottom - volumeTop - 2) / static_cast<double>(fMaxVolume);
            for (size_t i = 0; i < day.size(); i++) {
                const TrendRecord& r = day[i];
                const int x = x0 + static_cast<int>(static_cast<double>(i) * (x1 - x0) / 1440);
                TrendPoint& pt = o.price[i];
                pt = TrendPoint {x, Row(r.m_uPrice),
                                 static_cast<float>(r.m_uPrice) / uDivisor, static_cast<int>(i / 60), static_cast<int>(i % 60),
                                 r.m_uPrice, r.m_fVolume, r.m_fAmount};
                dTurnover += static_cast<double>(r.m_uPrice) * r.m_fVolume;
                dVolume += r.m_fVolume;
                const double dAverage = dVolume > 0 ? dTurnover / dVolume : r.m_uPrice;
                o.average[i].x = o.volume[i].x = x;
                o.average[i].y = Row(dAverage);
                o.average[i].fValue = static_cast<float>(dAverage);
                o.volume[i].y = static_cast<int>(volumeBottom - r.m_fVolume * dPerVolume);
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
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
