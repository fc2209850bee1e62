// The intraday chart view on a 1920 x 1080 pane: a full repaint of a ten-day trend (layout,
// paint into the back buffer, one blit) against plain QPainter polylines through the same
// points into an image of the same size; a cross-hair move (XOR cross, strips, tags) against
// the full repaint; one agent notice to the repainted window (its time alone, a 60 Hz frame
// is 16.7 ms). The tick chart of a 100 000-trade day: its first open in a fresh view (the
// day's ticks loaded, laid out, drawn and shown) apart from its steady repaint.
#include "BenchRun.h"
#include "BenchSupport.h"

#include "client/charts/ChartsViews.h"
#include "client/charts/RendForm.h"
#include "client/shell/MultiView.h"
#include "dio/DataAgent.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "platform/msg/MsgCore.h"
#include "tools/demogen/DemoFiles.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A market of one round-the-clock class with one instrument, left in place for the process.
VIEW_ATTR_12 BenchAttr()
{
    static bool s_bMade = [] {
        TMarketData* pMarket = InstallOneInstrumentMarket("BX", "B1", "Bench");
        pMarket->m_sToday = PackDateTime(2024, 3, 6, 14, 0);
        pMarket->m_asClassDate[0] = pMarket->m_sToday;
        return true;
    }();
    (void)s_bMade;
    VIEW_ATTR_12 attr { ZeroRecord {} };
    attr.m_nType = VIEW_REND;
    attr.m_Stock.Set(STKPTR(0, 0, 0));
    return attr;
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

// A page filling a shown 1920 x 1080 form (the form in *ppHost).
TMultiViewMain* ShownPage(TForm** ppHost)
{
    EnsureApplication();
    RegisterChartsViews();
    *ppHost = new TForm(nullptr);
    (*ppHost)->SetBounds(0, 0, kWidth, kHeight);
    auto* pPage = new TMultiViewMain(*ppHost, PAGE_OPEN_NEW, nullptr);
    pPage->SetAlign(alClient);
    (*ppHost)->Show();
    ProcessMessages();
    return pPage;
}

// A fresh intraday view in the page's first pane, shown (the one before goes, with its agents).
TRendForm* ShowView(TMultiViewMain* pPage, const VIEW_ATTR_12& attr)
{
    auto* pView = dynamic_cast<TRendForm*>(pPage->ReplaceView(pPage->m_Panes.at(0)->m_pNode, &attr, false));
    for (int i = 0; pView && i < 50 && !pView->m_bShown; i++)
        ProcessMessages();
    return pView;
}

// The view shown in a page of a 1920 x 1080 form, holding ten full days.
struct CHART {
    CHART()
    {
        attr = BenchAttr();
        pPage = ShownPage(&pHost);
        pView = ShowView(pPage, attr);
        // The days are fed here, not by the agent.
        HWND hWnd = pView->Handle();
        if (pView->m_nTrendAgent != -1)
            CDataAgent::Close(pView->m_nTrendAgent, hWnd, DA_USER_WINDOW);
        pView->m_nTrendAgent = -1;
        days = TenDays();
        CMultiTrend& trend = pView->m_Trend;
        trend.Clear();
        trend.LoadToday(nullptr, 0, &attr);
        for (int d = 0; d < 9; d++)
            trend.AddHistoryDay(days[size_t(d)].data(), 1441, &attr);
        trend.GetDay(9)->LoadHistoryRecords(days[9].data(), 1441, &attr);
        pView->RenderIntradayChart(false);
    }
    ~CHART() { ProcessMessages(); }

    VIEW_ATTR_12 attr {};
    TForm* pHost = nullptr;
    TMultiViewMain* pPage = nullptr;
    TRendForm* pView = nullptr;
    std::vector<std::vector<TrendRecord>> days;
};

CHART& Chart()
{
    static auto* s_pChart = new CHART;
    return *s_pChart;
}

void RepaintOurs(BenchState& state)
{
    CHART& c = Chart();
    for (auto _ : state) {
        c.pView->RenderIntradayChart(false);
        benchmark::DoNotOptimize(c.pView->m_nRenders);
    }
    state.SetLabel(std::to_string(c.pView->m_Trend.GetDayCount()) + " days");
}

// The same points as the view's layout, through QPainter polylines into an image of the size.
void RepaintRef(BenchState& state)
{
    CHART& c = Chart();
    std::vector<std::vector<QPoint>> lines;
    for (int d = 0; d < c.pView->m_Trend.GetDayCount(); d++) {
        const _TickData* pDay = c.pView->m_Trend.GetDay(d);
        std::vector<QPoint> pts;
        for (int i = 0; i < pDay->GetPointCount(); i++)
            pts.emplace_back(pDay->GetPricePoints()[i].x, pDay->GetPricePoints()[i].y);
        lines.push_back(std::move(pts));
        std::vector<QPoint> avg;
        for (int i = 0; i < pDay->GetPointCount(); i++)
            avg.emplace_back(pDay->GetAvgPoints()[i].x, pDay->GetAvgPoints()[i].y);
        lines.push_back(std::move(avg));
    }
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setPen(Qt::white);
        for (const auto& pts : lines)
            painter.drawPolyline(pts.data(), int(pts.size()));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void CrossOurs(BenchState& state)
{
    CHART& c = Chart();
    c.pView->m_bCursorMode = 1;
    RECT plot {};
    c.pView->m_Trend.GetPlotRect(&plot);
    int64_t i = 0;
    for (auto _ : state) {
        const int x = plot.left + 1 + int((i * 7) % (plot.right - plot.left - 2));
        const int y = plot.top + 1 + int((i * 3) % (plot.bottom - plot.top - 2));
        c.pView->FormMouseMove(c.pView, 0, x, y);
        i++;
    }
    c.pView->EraseCursorCross();
    c.pView->m_bCursorMode = 0;
}

void NoticeOnly(BenchState& state)
{
    CHART& c = Chart();
    // A tick agent of the instrument: its notice renders the chart again with the data.
    const int iAgent = CDataAgent::Open(c.pView->Stock(), DA_PARTTICK, 0, c.pView->Handle(), DA_USER_WINDOW);
    if (iAgent < 0) {
        state.SkipWithError("no agent");
        return;
    }
    for (auto _ : state) {
        SendMessage(c.pView->Handle(), UM_AGENT_DATA, DA_NOTIFY_APPEND, iAgent);
        ProcessMessages(); // the render may follow the notice through the queue
    }
    CDataAgent::Close(iAgent, c.pView->Handle(), DA_USER_WINDOW);
}

// One quote as the view sees it: the notices of its trend and its recent-tick agents, one
// after the other, then the repaint.
void QuoteNotices(BenchState& state)
{
    CHART& c = Chart();
    const int iTrend = CDataAgent::Open(c.pView->Stock(), DA_TREND, 0, c.pView->Handle(), DA_USER_WINDOW);
    const int iTicks = CDataAgent::Open(c.pView->Stock(), DA_PARTTICK, 0, c.pView->Handle(), DA_USER_WINDOW);
    if (iTrend < 0 || iTicks < 0) {
        state.SkipWithError("no agent");
        return;
    }
    const int iRenders = c.pView->m_nRenders;
    int64_t nQuotes = 0;
    for (auto _ : state) {
        SendMessage(c.pView->Handle(), UM_AGENT_DATA, DA_NOTIFY_APPEND, iTrend);
        SendMessage(c.pView->Handle(), UM_AGENT_DATA, DA_NOTIFY_APPEND, iTicks);
        ProcessMessages();
        nQuotes++;
    }
    if (nQuotes > 0)
        state.SetLabel(std::to_string(double(c.pView->m_nRenders - iRenders) / double(nQuotes)) + " renders a quote");
    CDataAgent::Close(iTicks, c.pView->Handle(), DA_USER_WINDOW);
    CDataAgent::Close(iTrend, c.pView->Handle(), DA_USER_WINDOW);
}

constexpr int kTicks = 100000;

// A page of its own in a tree whose tick file holds today's 100 000 trades of the instrument
// (cumulative volumes, as the file keeps them).
struct TICKPAGE {
    TICKPAGE()
    {
        attr = BenchAttr();
        folder.EnterBin();
        TMarketData* pMarket = g_apMarkets[0];
        std::mt19937 rng(11);
        std::vector<TickRecord> ticks(kTicks);
        DWORD uPrice = 10000;
        float fVolume = 0;
        for (TickRecord& t : ticks) {
            uPrice = static_cast<DWORD>(static_cast<int>(uPrice) + static_cast<int>(rng() % 5) - 2);
            fVolume += static_cast<float>(1 + rng() % 50);
            t = {};
            t.m_tTime = pMarket->m_sToday;
            t.m_uPrice = uPrice;
            t.m_fVolume = fVolume;
            t.m_bySide = static_cast<BYTE>(rng() % 2);
        }
        bWritten = WriteTickFile(pMarket->m_sInfo, "B1", ticks, pMarket->m_sToday);
        pPage = ShownPage(&pHost);
    }

    TRendForm* FreshView() { return ShowView(pPage, attr); }

    CBenchFolder folder {"telvaro-rendview"};
    VIEW_ATTR_12 attr {};
    bool bWritten = false;
    TForm* pHost = nullptr;
    TMultiViewMain* pPage = nullptr;
};

TICKPAGE& TickPage()
{
    static auto* s_pPage = new TICKPAGE;
    return *s_pPage;
}

// From the intraday chart of a fresh view to its tick chart, shown.
void TickOpen(BenchState& state)
{
    TICKPAGE& page = TickPage();
    TRendForm* pView = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        pView = page.FreshView();
        if (!page.bWritten || !pView || !pView->m_bShown) {
            state.SkipWithError("no view");
            return;
        }
        state.ResumeTiming();
        pView->N16Click(nullptr);
        ProcessMessages();
    }
    if (!pView || pView->m_Tick.GetTickCount() != kTicks) {
        state.SkipWithError("the tick chart did not show the day");
        return;
    }
    state.SetLabel(std::to_string(pView->m_Tick.GetWindowCount()) + " ticks shown");
}

// The tick chart laid out, drawn and shown again.
void TickRepaint(BenchState& state)
{
    TICKPAGE& page = TickPage();
    TRendForm* pView = page.FreshView();
    if (!pView) {
        state.SkipWithError("no view");
        return;
    }
    pView->N16Click(nullptr);
    ProcessMessages();
    if (pView->m_Tick.GetTickCount() != kTicks) {
        state.SkipWithError("the tick chart did not show the day");
        return;
    }
    for (auto _ : state) {
        pView->RenderIntradayChart(true);
        ProcessMessages();
    }
    state.SetLabel(std::to_string(pView->m_Tick.GetWindowCount()) + " ticks shown");
}

BENCH_REGISTER = [] {
    RegisterPair("rend_full_repaint_10_days", RepaintOurs, RepaintRef);
    RegisterPair("rend_cross_move_vs_full_repaint", CrossOurs, RepaintOurs);
    RegisterSingle("rend_live_notice_to_repaint", NoticeOnly);
    RegisterSingle("rend_quote_notices_to_repaint", QuoteNotices);
    RegisterSingle("tick_chart_first_open_100000_ticks", TickOpen);
    RegisterSingle("tick_chart_repaint_100000_ticks", TickRepaint);
    return true;
}();

} // namespace
