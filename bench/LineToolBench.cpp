// Drawn figures on a 1920 x 1080 chart: a frame that copies the back buffer and then redraws
// 128 figures (two of them regression channels over 3000 bars) against the same frame without
// figures; and one pointer move while a figure is dragged against that bare frame.
#include "BenchSupport.h"

#include "client/charts/LineTool.h"
#include "dio/UtilData.h"

#include "BenchRun.h"

#include <cstdlib>
#include <memory>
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
        for (int i = 0; i < kBars; ++i) {
            times.push_back(PackDateTime(2000 + i / 300, 1 + (i / 28) % 12, 1 + i % 28));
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

} // namespace

BENCH_REGISTER = [] {
    RegisterPair("Present128Figures", PresentOurs, PresentRef);
    RegisterPair("DragOneFigure", DragOurs, PresentRef);
    return true;
}();
