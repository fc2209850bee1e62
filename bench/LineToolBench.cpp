// Drawn figures on a 1920 x 1080 chart: a frame that copies the back buffer and then redraws
// 128 figures (two of them regression channels over 3000 bars) against the same frame without
// figures; and one pointer move while a figure is dragged against that bare frame. Then the
// same on the K-line view itself, zoomed out to show all its 3000 bars: one pointer move of
// the view while it carries a figure (a trend line drawn by XOR, a golden section recomputed
// and presented) among 128 figures with the two channels over every bar, against the view's
// present without figures.
#include "BenchSupport.h"

#include "IndicatorSources.h"

#include "client/charts/ChartsViews.h"
#include "client/charts/LineTool.h"
#include "client/charts/TechForm.h"
#include "client/shell/MultiView.h"
#include "client/shell/Views.h"
#include "dio/DataIO.h"
#include "dio/MarketCache.h"
#include "dio/MarketData.h"
#include "dio/UtilData.h"
#include "mqindex/mqindex.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"

#include "BenchRun.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const int kWidth = 1920;
const int kHeight = 1080;
const int kBars = 3000;

struct CHART {
    CHART()
        : back(kWidth, kHeight)
        , front(kWidth, kHeight)
        , hBack(CreateSurfaceDC(&back))
        , hFront(CreateSurfaceDC(&front))
    {
        ColorScheme[CLR_BACKGROUND] = RGB(0, 0, 0);
        ColorScheme[CLR_DRAWN_LINE] = RGB(255, 255, 0);
        HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
        const RECT all = {0, 0, kWidth, kHeight};
        FillRect(hBack, &all, brush);
        DeleteObject(brush);
        // One bar a day: the time keys ascend, so every bar of a regression's span is found.
        PackedDateTime t = PackDateTime(2000, 1, 3);
        for (int i = 0; i < kBars; ++i, t = NextDay(t)) {
            times.push_back(t);
            BarRecord bar {};
            bar.m_tTime = times.back();
            bar.m_uClose = static_cast<DWORD>(100 + (i * 37) % 50);
            bar.m_uHigh = bar.m_uClose + 3;
            bar.m_uLow = bar.m_uClose - 3;
            bars.push_back(bar);
        }
        const RECT plot = {0, 18, 1860, 1060};
        ctx.Set(0, STKPTR(0xFF, 0, STK_NO_ROW), times.data(), kBars, bars.data(), kBars, 0, kBars, plot, 90, 160,
                0.4, 0.22);
    }
    ~CHART()
    {
        DeleteSurfaceDC(hFront);
        DeleteSurfaceDC(hBack);
    }

    TLine* Add(unsigned code, int bar0, double p0, int bar1, double p1)
    {
        std::unique_ptr<TLine> line(CreateLineTool(code));
        line->m_Context = ctx;
        line->m_nState = LINE_PLACED;
        line->m_pPoints[0] = LinePoint {0, 0, times[static_cast<size_t>(bar0)], static_cast<float>(p0), 1};
        if (line->m_uPointCount == 2)
            line->m_pPoints[1] = LinePoint {0, 0, times[static_cast<size_t>(bar1)], static_cast<float>(p1), 1};
        lines.push_back(std::move(line));
        return lines.back().get();
    }

    void Fill128()
    {
        Add(LT_LRCHANNEL, 0, 120, kBars - 1, 130);
        Add(LT_LRZONE, 10, 120, kBars - 2, 130);
        static const unsigned codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 20, 21, 22, 23, 24, 25, 26, 27, 29};
        for (int n = 0; lines.size() < 128; ++n) {
            unsigned code = codes[n % (sizeof codes / sizeof codes[0])];
            // LINE_BENCH_ONLY=<code> fills the chart with one tool, to see what each costs.
            if (const char* only = std::getenv("LINE_BENCH_ONLY"))
                code = static_cast<unsigned>(std::atoi(only));
            const int b0 = (n * 97) % (kBars - 400);
            Add(code, b0, 100 + n % 40, b0 + 200 + n % 150, 110 + (n * 7) % 40);
        }
    }

    // The two regression figures stand on the first and the last bars, and every bar between
    // has its record.
    bool Spans3000Bars() const
    {
        for (int i = 1; i < kBars; ++i)
            if (times[static_cast<size_t>(i)] <= times[static_cast<size_t>(i - 1)]
                || FindBarByTime(bars.data(), kBars, times[static_cast<size_t>(i)]) != i)
                return false;
        const TLine& channel = *lines.at(0);
        return channel.m_uType == LT_LRCHANNEL && channel.m_pPoints[0].time == times.front()
            && channel.m_pPoints[1].time == times.back();
    }

    // The frame: the back buffer copied to the window's buffer, then every figure.
    void Present()
    {
        BitBlt(hFront, 0, 0, kWidth, kHeight, hBack, 0, 0, SRCCOPY);
        for (auto& line : lines) {
            line->m_Context = ctx;
            line->RecalcAndDraw(hFront, false);
        }
        front.EndPainting();
    }

    CSurface back, front;
    HDC hBack, hFront;
    std::vector<uint32_t> times;
    std::vector<BarRecord> bars;
    CLineContext ctx {};
    std::vector<std::unique_ptr<TLine>> lines;
};

void PresentOurs(BenchState& state)
{
    EnsureApplication();
    CHART chart;
    chart.Fill128();
    if (!chart.Spans3000Bars()) {
        state.SkipWithError("the regression channels do not span the bars");
        return;
    }
    for (auto _ : state)
        chart.Present();
}

void PresentRef(BenchState& state)
{
    EnsureApplication();
    CHART chart;
    for (auto _ : state)
        chart.Present();
}

void DragOurs(BenchState& state)
{
    EnsureApplication();
    CHART chart;
    chart.Fill128();
    chart.Present();
    TLine* line = chart.lines[2].get(); // a two-point line
    line->m_uCurrent = LINE_WHOLE_FIGURE;
    const POINT grab = {line->m_pDerived[0].x, line->m_pDerived[0].y};
    line->OnClick(grab.x, grab.y, chart.hFront);
    int64_t i = 0;
    for (auto _ : state) {
        line->Track(grab.x + static_cast<int>(i % 200), grab.y + static_cast<int>((i * 3) % 100), chart.hFront);
        chart.front.EndPainting();
        ++i;
    }
}

// ---- the K-line view

struct VIEW {
    VIEW()
    {
        folder.EnterBin();
        InstallOneInstrumentMarket("BK", "K1", "KLINE");
        std::string sError;
        if (!ReadIndicatorSourceFile(TELVARO_INDICATOR_SOURCES, &g_IndexManager, &sError))
            return;
        RegisterChartsViews();
        TUtilData::TechRecords = kBars;
        p = OpenDayChart(&host, kWidth, kHeight);
        if (!p)
            return;
        const std::vector<BarRecord> bars = RandomWalkBars(kBars, 100);
        std::copy(bars.begin(), bars.end(), p->m_aBars);
        p->m_nBars = kBars;
        p->BuildTimeAxis();
        // From the first bar, at the widest zoom level that still shows every bar, so the
        // channels span all 3000.
        p->m_nFirstBar = 0;
        p->m_nZoomLevel = kZoomLevels - 1;
        while (p->m_nZoomLevel > 0 && p->VisibleBarCount() < static_cast<uint32_t>(kBars))
            p->m_nZoomLevel--;
        p->RecalcIndicators(nullptr, false);
        p->PaintChart();
        bOk = p->m_nTimes == static_cast<uint32_t>(kBars) && p->VisibleBarCount() == static_cast<uint32_t>(kBars);
    }

    // 128 figures on the main pane over the bars shown, two of them regression channels over
    // every bar shown; the figure at iCarried is picked up at its body.
    bool Fill(unsigned uCarried)
    {
        for (uint32_t i = 0; i < p->m_nLines; i++) {
            delete p->m_apLines[i];
            p->m_apLines[i] = nullptr;
        }
        p->m_nLines = 0;
        p->m_nLineState = 0;
        const uint32_t uFirst = p->FirstVisibleBar(), uShown = p->VisibleBarCount();
        const double dMin = p->m_Ranges[0].dMin, dMax = p->m_Ranges[0].dMax;
        auto add = [&](unsigned code, uint32_t b0, double f0, uint32_t b1, double f1) {
            TLine* line = CreateLineTool(code);
            line->m_nState = LINE_PLACED;
            line->m_pPoints[0] = LinePoint {0, 0, p->m_pTimes[uFirst + b0], static_cast<float>(dMin + (dMax - dMin) * f0), 1};
            if (line->m_uPointCount == 2)
                line->m_pPoints[1] =
                    LinePoint {0, 0, p->m_pTimes[uFirst + b1], static_cast<float>(dMin + (dMax - dMin) * f1), 1};
            p->m_apLines[p->m_nLines++] = line;
        };
        add(LT_LRCHANNEL, 0, 0.4, uShown - 1, 0.6);
        add(LT_LRZONE, 2, 0.4, uShown - 2, 0.6);
        static const unsigned codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 20, 21, 22, 23, 24, 25, 26, 27, 29};
        for (unsigned n = 0; p->m_nLines < kMaxDrawnLines; ++n) {
            const uint32_t b0 = (n * 37) % (uShown - 120);
            add(codes[n % (sizeof codes / sizeof codes[0])], b0, 0.2 + (n % 30) / 50.0, b0 + 60 + n % 50,
                0.3 + (n * 7 % 30) / 50.0);
        }
        // The carried figure apart from the rest, a quarter of the way up the plot.
        TLine* carried = p->m_apLines[uCarried];
        carried->m_pPoints[0].time = p->m_pTimes[uFirst + uShown / 3];
        carried->m_pPoints[1].time = p->m_pTimes[uFirst + uShown / 3 + 80];
        carried->m_pPoints[0].price = carried->m_pPoints[1].price = static_cast<float>(dMin + (dMax - dMin) * 0.95);
        p->RefreshLineContexts();
        p->Present(true); // screen points
        const POINT grab = {(carried->m_pPoints[0].x + carried->m_pPoints[1].x) / 2, carried->m_pPoints[0].y};
        if (carried->HitTest(&grab) != LINE_HIT_BODY)
            return false;
        // With no palette no tool is chosen: the press picks the figure up.
        if (!p->LinePress(0, grab) || p->m_nLineState != 2 || p->m_nCurLine != static_cast<int32_t>(uCarried))
            return false;
        ptGrab = grab;
        return true;
    }

    CBenchFolder folder {"linetool"};
    TForm host {nullptr};
    TTechForm* p = nullptr;
    POINT ptGrab {};
    bool bOk = false;
};

VIEW& View()
{
    EnsureApplication();
    static std::unique_ptr<VIEW> s_pView(new VIEW);
    return *s_pView;
}

// One pointer move of the view carrying figure uCarried (its type is the case's).
void MoveCarried(BenchState& state, unsigned uCarried)
{
    VIEW& v = View();
    if (!v.bOk || !v.Fill(uCarried)) {
        state.SkipWithError("the view or its figures were not made");
        return;
    }
    int64_t i = 0;
    for (auto _ : state) {
        v.p->LineMove(POINT {v.ptGrab.x + static_cast<int>(i % 200) - 100, v.ptGrab.y + static_cast<int>(i % 40)});
        ++i;
    }
}

// Index 2 is a trend line (tool 1), index 6 a golden section (tool 5).
void ViewMoveTrendLine(BenchState& state)
{
    MoveCarried(state, 2);
}

void ViewMoveGoldenSection(BenchState& state)
{
    MoveCarried(state, 6);
}

void ViewPresentBare(BenchState& state)
{
    VIEW& v = View();
    if (!v.bOk) {
        state.SkipWithError("the view was not made");
        return;
    }
    TTechForm* p = v.p;
    TLine* saved[kMaxDrawnLines];
    std::copy(std::begin(p->m_apLines), std::end(p->m_apLines), saved);
    const uint32_t uLines = p->m_nLines;
    const int32_t nState = p->m_nLineState;
    std::fill(std::begin(p->m_apLines), std::end(p->m_apLines), nullptr);
    p->m_nLines = 0;
    p->m_nLineState = 0;
    for (auto _ : state)
        p->Present(true);
    std::copy(std::begin(saved), std::end(saved), p->m_apLines);
    p->m_nLines = uLines;
    p->m_nLineState = nState;
}

} // namespace

BENCH_REGISTER = [] {
    RegisterPair("Present128Figures", PresentOurs, PresentRef);
    RegisterPair("DragOneFigure", DragOurs, PresentRef);
    RegisterPair("ViewMoveCarriedTrendLine", ViewMoveTrendLine, ViewPresentBare);
    RegisterPair("ViewMoveCarriedGoldenSection", ViewMoveGoldenSection, ViewPresentBare);
    return true;
}();
