// The K-line chart on a 1920 x 1080 pane with the main pane K and MA chained and the panes
// VOL, MACD and KDJ: a full repaint (PaintChart and Present) at zoom levels 0, 16 and 28 over
// 15000 and 1500 loaded bars, against plain QPainter drawing of the same visible candles and
// curves into an image of the same size; a cross-hair move (XOR lines, labels, title strips,
// numbers panel), and an append notice with and without the chart tick after it, against the
// full repaint.
#include "BenchRun.h"
#include "BenchSupport.h"

#include "IndicatorSources.h"

#include "client/charts/ChartsViews.h"
#include "client/charts/TechForm.h"
#include "client/shell/MultiView.h"
#include "client/shell/Views.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/UtilData.h"
#include "mqindex/mqindex.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr UINT kMostBars = 15000;

void MakeMarket()
{
    InstallOneInstrumentMarket("BK", "K1", "KLINE");
}

struct CHART {
    CHART()
    {
        folder.EnterBin();
        MakeMarket();
        std::string sError;
        bOk = ReadIndicatorSourceFile(TELVARO_INDICATOR_SOURCES, &g_IndexManager, &sError);
        RegisterChartsViews();
        TUtilData::TechRecords = static_cast<int>(kMostBars);
        p = OpenDayChart(&host, kWidth, kHeight, [](MVCDATA_12& d) {
            d.m_uKAreas = 4;
            const char* const names[4] = {"K", "VOL", "MACD", "KDJ"};
            for (int i = 0; i < 4; i++)
                std::snprintf(d.m_aszAreaNames[i], 16, "%s", names[i]);
            std::snprintf(d.m_aszOverlayNames[0], 16, "MA");
        });
        if (!p) {
            bOk = false;
            return;
        }
        bars = RandomWalkBars(kMostBars, 100);
    }
    // Loads the newest n bars and computes every pane over them.
    void Load(UINT n, int iLevel)
    {
        if (n != uLoaded) {
            std::copy(bars.end() - n, bars.end(), p->m_aBars);
            p->m_nBars = n;
            p->BuildTimeAxis();
            p->m_nFirstBar = -1;
            p->RecalcIndicators(nullptr, false);
            uLoaded = n;
        }
        p->m_nZoomLevel = iLevel;
    }
    CBenchFolder folder {"techpaint"};
    TForm host {nullptr};
    TTechForm* p = nullptr;
    std::vector<BarRecord> bars;
    UINT uLoaded = 0;
    bool bOk = false;
};

CHART& Chart()
{
    EnsureApplication();
    static std::unique_ptr<CHART> s_pChart(new CHART);
    return *s_pChart;
}

// The case's argument: bars * 100 + zoom level.
bool Prepare(BenchState& state, CHART** ppChart)
{
    CHART& c = Chart();
    if (!c.bOk) {
        state.SkipWithError("the chart was not made");
        return false;
    }
    c.Load(static_cast<UINT>(state.range(0) / 100), static_cast<int>(state.range(0) % 100));
    *ppChart = &c;
    return true;
}

void FullRepaint(BenchState& state)
{
    CHART* c = nullptr;
    if (!Prepare(state, &c))
        return;
    for (auto _ : state) {
        c->p->PaintChart();
        c->p->Present(true);
    }
    state.SetLabel(std::to_string(c->p->VisibleBarCount()) + " slots shown");
}

// The same visible bars drawn plainly: candles, the chained lines and the sub-panes' curves
// and sticks from the values the chart computed, each pane scaled to its own range.
void PlainPainter(BenchState& state)
{
    CHART* c = nullptr;
    if (!Prepare(state, &c))
        return;
    TTechForm* p = c->p;
    p->PaintChart(); // ranges and the visible window
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const uint32_t uFirst = p->FirstVisibleBar(), uVisible = p->VisibleBarCount();
    const double dPitch = ZoomPitch(p->m_nZoomLevel), dWidth = ZoomBarWidth(p->m_nZoomLevel);
    for (auto _ : state) {
        QPainter g(&image);
        g.fillRect(image.rect(), Qt::black);
        for (int iPane = 0; iPane < p->PaneCount(); iPane++) {
            const RECT rc = p->PanePlotRect(iPane);
            const double dMin = p->m_Ranges[iPane].dMin, dMax = p->m_Ranges[iPane].dMax;
            const double dScale = (rc.bottom - rc.top - 17) / (dMax - dMin);
            auto Y = [&](double v) { return rc.bottom - (v - dMin) * dScale; };
            for (CMqIndex* pIndex = p->m_apPanes[iPane]; pIndex; pIndex = pIndex->m_pNextIndex) {
                for (CMqIndexVariable* v = pIndex->GetFirstVariable(); v; v = v->m_pNext) {
                    if (!v->IsVisible())
                        continue;
                    if (v->m_byStyle == VS_KSTICK) {
                        for (uint32_t i = 0; i < uVisible; i++) {
                            const BarRecord& b = p->m_aBars[uFirst + i];
                            const double x = rc.left + dPitch * i;
                            const bool bUp = b.m_uClose >= b.m_uOpen;
                            g.setPen(bUp ? Qt::red : Qt::green);
                            g.drawLine(QPointF(x + dWidth / 2, Y(b.m_uHigh / 100.0)),
                                       QPointF(x + dWidth / 2, Y(b.m_uLow / 100.0)));
                            const double y0 = Y(b.m_uOpen / 100.0), y1 = Y(b.m_uClose / 100.0);
                            g.fillRect(QRectF(x, std::min(y0, y1), dWidth, std::abs(y1 - y0) + 1),
                                       bUp ? Qt::red : Qt::green);
                        }
                        continue;
                    }
                    if (!v->HasOneValuePerBar())
                        continue;
                    g.setPen(QColor(255, 255, 0));
                    if (v->m_byStyle == VS_LINE) {
                        std::vector<QPointF> points;
                        points.reserve(uVisible);
                        for (uint32_t i = 0; i < uVisible; i++) {
                            const double d = v->GetValue(uFirst + i);
                            if (std::isfinite(d))
                                points.emplace_back(rc.left + dPitch * i + dWidth / 2, Y(d));
                        }
                        g.drawPolyline(points.data(), static_cast<int>(points.size()));
                    } else {
                        for (uint32_t i = 0; i < uVisible; i++) {
                            const double d = v->GetValue(uFirst + i);
                            const double x = rc.left + dPitch * i + dWidth / 2;
                            if (std::isfinite(d))
                                g.drawLine(QPointF(x, Y(0 > dMin ? 0 : dMin)), QPointF(x, Y(d)));
                        }
                    }
                }
            }
        }
    }
    state.SetLabel(std::to_string(uVisible) + " slots drawn");
}

// One step of the cross-hair following the mouse: the labels and lines taken off, the new
// point, lines and labels drawn again with the title strips and the numbers panel.
void CrossHairMove(BenchState& state)
{
    CHART* c = nullptr;
    if (!Prepare(state, &c))
        return;
    TTechForm* p = c->p;
    p->m_bCross = 1;
    p->PaintChart();
    p->Present(true);
    const RECT rcPlot = p->CrossPlot();
    const uint32_t uPaints = p->m_Counters.uPaints;
    int i = 0;
    for (auto _ : state) {
        p->DrawCrossLabels(true);
        p->DrawCrossLines();
        const POINT pt {rcPlot.left + 10 + (i * 37) % (rcPlot.right - rcPlot.left - 20),
                        rcPlot.top + 30 + (i * 13) % (rcPlot.bottom - rcPlot.top - 60)};
        i++;
        p->m_ptCross = p->m_ptHover = pt;
        p->m_nCursorBar = p->SlotAtPoint(pt);
        p->DrawCrossLines();
        p->DrawPaneTitles(nullptr, true);
        p->UpdateNumbersPanel();
    }
    state.SetLabel(std::to_string(p->m_Counters.uPaints - uPaints) + " full repaints during the moves");
}

void RepaintForCross(BenchState& state)
{
    CHART* c = nullptr;
    if (!Prepare(state, &c))
        return;
    for (auto _ : state) {
        c->p->PaintChart();
        c->p->Present(true);
    }
}

// The work of one append notice for the shown instrument (a tick on the newest bar): the
// working copy refreshed (only the changed bars copied and adjusted), the time axis, pane 0's
// head computed incrementally, the repaint; and the chart tick after it (the rest of the
// panes, computed incrementally, and the repaint). The reference is the full repaint alone.
void AppendWork(BenchState& state, bool bTick)
{
    CHART* c = nullptr;
    if (!Prepare(state, &c))
        return;
    TTechForm* p = c->p;
    std::vector<BarRecord> source(c->bars.end() - c->uLoaded, c->bars.end());
    p->m_BarCopy.Refresh(source.data(), c->uLoaded, p->m_aBars, 0, nullptr, 0);
    STKPTR stock = p->Stock();
    uint32_t uTick = 0;
    for (auto _ : state) {
        BarRecord& last = source.back();
        last.m_uClose = last.m_uLow + (uTick++ % 2) * (last.m_uHigh - last.m_uLow);
        p->m_BarCopy.Refresh(source.data(), c->uLoaded, p->m_aBars, 0, nullptr, 0);
        p->m_nBars = c->uLoaded;
        p->BuildTimeAxis();
        p->m_bPendingIncr = 1;
        p->m_bPendingFull = 1;
        p->RecalcIndicators(&stock, true);
        p->PaintChart();
        p->Present(true);
        p->UpdateNumbersPanel();
        if (bTick)
            p->ChartTick();
    }
    // The chart as it was: the next case starts from the loaded bars.
    std::copy(c->bars.end() - c->uLoaded, c->bars.end(), p->m_aBars);
    p->RecalcIndicators(nullptr, false);
    p->m_bPendingIncr = p->m_bPendingFull = 0;
    state.SetLabel(std::to_string(p->m_Counters.uTicks) + " ticks so far");
}

void AppendNotice(BenchState& state) { AppendWork(state, false); }
void AppendAndTick(BenchState& state) { AppendWork(state, true); }

} // namespace

BENCH_REGISTER = (RegisterPair("TechRepaint15000Zoom0", FullRepaint, PlainPainter, BenchClock::Cpu, 15000 * 100 + 0),
                  RegisterPair("TechRepaint15000Zoom16", FullRepaint, PlainPainter, BenchClock::Cpu, 15000 * 100 + 16),
                  RegisterPair("TechRepaint15000Zoom28", FullRepaint, PlainPainter, BenchClock::Cpu, 15000 * 100 + 28),
                  RegisterPair("TechRepaint1500Zoom0", FullRepaint, PlainPainter, BenchClock::Cpu, 1500 * 100 + 0),
                  RegisterPair("TechRepaint1500Zoom16", FullRepaint, PlainPainter, BenchClock::Cpu, 1500 * 100 + 16),
                  RegisterPair("TechRepaint1500Zoom28", FullRepaint, PlainPainter, BenchClock::Cpu, 1500 * 100 + 28),
                  RegisterPair("TechCrossHairMove", CrossHairMove, RepaintForCross, BenchClock::Cpu, 15000 * 100 + 16),
                  RegisterPair("TechAppendNotice15000", AppendNotice, RepaintForCross, BenchClock::Cpu, 15000 * 100 + 16),
                  RegisterPair("TechAppendAndTick15000", AppendAndTick, RepaintForCross, BenchClock::Cpu,
                               15000 * 100 + 16),
                  true);
