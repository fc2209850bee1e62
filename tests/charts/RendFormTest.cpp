// The intraday chart view on the demo tree: agents, live ticks, modes, history days, keys,
// mouse, feedback pixels and properties.
#include "RendFixture.h"

#include "client/boards/Report.h"
#include "client/charts/DatePickerDlg.h"
#include "client/shell/MFrame.h"
#include "client/shell/MVCmdBox.h"
#include "client/shell/PaneMessages.h"
#include "client/shell/QuoteOptionDlg.h"
#include "client/shell/ViewServices.h"
#include "controls/XPCheckBox.h"
#include "controls/XPCheckListBox.h"
#include "dio/DayStep.h"
#include "dio/TimeZone.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/StdCtrls.h"
#include "platform/win/VirtualKey.h"
#include "platform/win/WndWidget.h"
#include "support/FormInput.h"
#include "support/GdiProbe.h"
#include "support/MsgBoxRecorder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>

namespace {

// ---- The view ----------------------------------------------------------------------------

class RendFormTest : public RendViewTree {
protected:
    RECT PlotRect(TRendForm* p) const
    {
        RECT rc {};
        if (p->InTrend())
            p->m_Trend.GetPlotRect(&rc);
        else
            p->m_Tick.GetPlotRect(&rc);
        return rc;
    }
    static void Key(TRendForm* p, WORD wKey, TShiftState shift = 0)
    {
        WORD k = wKey;
        p->FormKeyDown(p, k, shift);
    }
    static void KeyUp(TRendForm* p, WORD wKey)
    {
        WORD k = wKey;
        p->FormKeyUp(p, k, 0);
    }
    // Takes one day out of the instrument's trend cache, as if it had never been fetched.
    void DropCachedTrendDay(STKPTR stock, PackedDateTime tDay)
    {
        const TMarketData* pMarket = g_apMarkets[stock.m_byMarket];
        const NameTableRow& row = pMarket->m_pNameTable[stock.m_wRow];
        const std::string sPath = Native("data/" + std::string(pMarket->m_sInfo.m_szCode) + "/trend/"
                                         + std::string(row.m_szCode, strnlen(row.m_szCode, sizeof row.m_szCode)) + ".trn");
        std::string sFile = TakeFile(sPath);
        ASSERT_GE(sFile.size(), 4u) << sPath;
        DWORD uPoints = 0;
        std::memcpy(&uPoints, sFile.data(), 4);
        const size_t nStride = 4 + 12 * size_t(uPoints);
        for (size_t at = 4; at + nStride <= sFile.size(); at += nStride) {
            PackedDateTime tBlock = 0;
            std::memcpy(&tBlock, sFile.data() + at, 4);
            if (tBlock == tDay) {
                sFile.erase(at, nStride);
                PutFile(sPath, sFile);
                return;
            }
        }
        FAIL() << "the cache has no such day";
    }
    static const TrendPoint* LastPoint(TRendForm* p)
    {
        _TickData* pDay = p->m_Trend.GetDay(p->m_Trend.GetDayCount() - 1);
        return pDay && pDay->GetPointCount() > 0 ? pDay->GetPricePoints() + pDay->GetPointCount() - 1 : nullptr;
    }
};

TEST_F(RendFormTest, OpensItsAgentsWithItsWindowAndPaintsTodaysTrend)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(IsAgentHandle(p->m_nTrendAgent));
    EXPECT_TRUE(IsAgentHandle(p->m_nPartTickAgent));
    EXPECT_EQ(p->m_nTickAgent, -1) << "the trend needs no tick agent";
    const CDataAgent* pTrend = AgentOf(p->m_nTrendAgent);
    ASSERT_NE(pTrend, nullptr);
    EXPECT_EQ(pTrend->m_ahWindows[0], p->Handle());
    ASSERT_EQ(p->m_Trend.GetDayCount(), 1);
    EXPECT_GT(p->m_Trend.GetDay(0)->GetCount(), 30) << "10:17 is 47 minutes into the session";
    // The price line is on the back buffer and in the window.
    const RECT plot = PlotRect(p);
    EXPECT_GT(CountColour(Back(p), plot, ColorScheme[CLR_PRICE_LINE]), 30);
    const QImage shown = GetWindowPicture(p->Handle());
    EXPECT_GT(CountColour(shown, plot, ColorScheme[CLR_PRICE_LINE]), 30);
    Shot(p, "rend-trend");
}

// The page closing the pane closes the chart's agents at once, before the view is freed.
TEST_F(RendFormTest, ThePageClosingThePaneClosesTheAgents)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    const int iTrend = p->m_nTrendAgent;
    const int iPart = p->m_nPartTickAgent;
    ASSERT_TRUE(IsAgentHandle(iTrend));
    ASSERT_TRUE(IsAgentHandle(iPart));
    const DWORD nTrendRefs = CDataAgent::FromIndex(iTrend)->m_uRefWindows;
    const DWORD nPartRefs = CDataAgent::FromIndex(iPart)->m_uRefWindows;
    VIEW_ATTR_12 other = RendAttr(m_index);
    ASSERT_NE(m_pPage->AddPane(p->m_pNode, &other, 0.5f, 1), nullptr);
    ProcessMessages();
    m_pPage->ClosePane(p);
    EXPECT_EQ(p->m_nTrendAgent, -1);
    EXPECT_EQ(p->m_nPartTickAgent, -1);
    EXPECT_EQ(CDataAgent::FromIndex(iTrend)->m_uRefWindows, nTrendRefs - 1);
    EXPECT_EQ(CDataAgent::FromIndex(iPart)->m_uRefWindows, nPartRefs - 1);
    ProcessMessages();
    ProcessMessages();
    EXPECT_EQ(m_pPage->m_Panes.size(), 1u);
}

TEST_F(RendFormTest, ALiveTickMovesTheChartOnceAfterTheAgentsNotices)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    ProcessMessages();
    const int iRenders = p->m_nRenders;
    const RealDataRecord& real = g_apMarkets[m_share.m_byMarket]->m_pRealData[m_share.m_wRow];
    const DWORD uHigh = real.m_uHigh + 50;
    // The quote reaches the trend and the recent-tick agents, each of which notifies the view.
    Trade(m_share, uHigh, 500);
    EXPECT_EQ(p->m_nRenders, iRenders) << "the notices only ask for a render";
    ProcessMessages();
    EXPECT_EQ(p->m_nRenders, iRenders + 1) << "one render for both notices";
    const TrendPoint* pLast = LastPoint(p);
    ASSERT_NE(pLast, nullptr);
    EXPECT_EQ(pLast->uPrice, uHigh);
    // The new high is the top of the price line; the segment to it is drawn (its end pixel
    // is left out, as lines leave theirs).
    const RECT plot = PlotRect(p);
    EXPECT_LE(pLast->y, plot.top + (plot.bottom - plot.top) / 2);
    const TrendPoint* pBefore = pLast - 1;
    EXPECT_EQ(Back(p).pixel(pBefore->x, pBefore->y) & 0xFFFFFF, qRgb(250, 250, 250) & 0xFFFFFF);
    int nOnColumn = 0;
    for (int y = pLast->y; y <= pBefore->y; y++)
        nOnColumn += (Back(p).pixel(pLast->x - 1, y) & 0xFFFFFF) == (qRgb(250, 250, 250) & 0xFFFFFF);
    EXPECT_GT(nOnColumn, 0) << "the rise to the new high is drawn";
}

TEST_F(RendFormTest, TheDistributionIsRebuiltOnlyWhenItsTicksChange)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    p->RunChartCommand(30);
    ASSERT_EQ(p->DisplayWord(), uint32_t(RF_DISTRIBUTION));
    ProcessMessages();
    const int nBuilds = p->m_nDistributionBuilds;
    ASSERT_GT(nBuilds, 0);
    // Renders without new ticks (a resize, a repaint, the trend agent's notice) keep the rows.
    p->RenderIntradayChart(true);
    p->FormResize(p);
    SendMessage(p->Handle(), UM_AGENT_DATA, DA_NOTIFY_APPEND, p->m_nTrendAgent);
    ProcessMessages();
    EXPECT_EQ(p->m_nDistributionBuilds, nBuilds);
    // A trade at a price of its own: rebuilt once, and the same as a build from scratch.
    const RealDataRecord& real = g_apMarkets[m_share.m_byMarket]->m_pRealData[m_share.m_wRow];
    const int64_t iTotal = p->m_pDistribute->GetTotalVolume();
    Trade(m_share, real.m_uHigh + 70, 700);
    ProcessMessages();
    EXPECT_EQ(p->m_nDistributionBuilds, nBuilds + 1);
    EXPECT_GT(p->m_pDistribute->GetTotalVolume(), iTotal);
    EXPECT_EQ(p->m_pDistribute->GetRows().front().uPrice, real.m_uHigh) << "the new top row";
    const TickRecord* pTicks = nullptr;
    const int n = int(AgentItems(p->m_nTickAgent, &pTicks));
    CDistributePrice fresh;
    ASSERT_TRUE(fresh.SetTicks(pTicks, n));
    fresh.Build(&p->m_Attr);
    ASSERT_EQ(fresh.GetRows().size(), p->m_pDistribute->GetRows().size());
    for (size_t i = 0; i < fresh.GetRows().size(); i++) {
        const PriceBar& a = fresh.GetRows()[i];
        const PriceBar& b = p->m_pDistribute->GetRows()[i];
        EXPECT_TRUE(a.uPrice == b.uPrice && a.uBuy == b.uBuy && a.uOther == b.uOther && a.byClass == b.byClass) << i;
    }
    EXPECT_EQ(fresh.GetTotalVolume(), p->m_pDistribute->GetTotalVolume());
    // Another instrument: other ticks, rebuilt.
    p->Notify(VN_SHOW, Stock(DEMO_MARKET_SH, 3), 0, nullptr);
    ProcessMessages();
    EXPECT_GT(p->m_nDistributionBuilds, nBuilds + 1);
}

// Same ticks, but something else the build reads has changed: the previous close (the rows'
// classes), the price divisor or the snapshot's previous open interest (the futures classes).
// Rebuilt once, as a build from scratch gives it; the next render keeps it.
TEST_F(RendFormTest, TheDistributionIsRebuiltWhenItsOtherInputsChange)
{
    struct CASE {
        const char* pszName;
        bool bFuture;
        std::function<void(STKPTR)> fnChange;
    };
    const CASE aCases[] = {
        {"previous close", false,
         [](STKPTR s) {
             RealDataRecord& real = g_apMarkets[s.m_byMarket]->m_pRealData[s.m_wRow];
             real.m_uPrevClose = real.m_uHigh; // every row at or below it now
         }},
        {"price divisor", false,
         [](STKPTR s) { g_apMarkets[s.m_byMarket]->m_pNameTable[s.m_wRow].m_uPriceDivisor *= 10; }},
        {"previous open interest", true,
         [](STKPTR s) { g_apMarkets[s.m_byMarket]->m_pSnapshots[s.m_wRow].m_fVolumeBase += 7000; }},
    };
    for (const CASE& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const STKPTR stock = c.bFuture ? m_future : m_share;
        TMarketData* pMarket = g_apMarkets[stock.m_byMarket];
        const RealDataRecord savedReal = pMarket->m_pRealData[stock.m_wRow];
        const NameTableRow savedName = pMarket->m_pNameTable[stock.m_wRow];
        const SnapshotRow savedSnap = pMarket->m_pSnapshots[stock.m_wRow];
        TRendForm* p = Open(stock);
        ASSERT_NE(p, nullptr);
        p->RunChartCommand(30);
        ASSERT_EQ(p->DisplayWord(), uint32_t(RF_DISTRIBUTION));
        ProcessMessages();
        const std::vector<PriceBar> before = p->m_pDistribute->GetRows();
        std::vector<uint64_t> classesBefore;
        for (int k = 0; k < DP_CLASS_COUNT; k++)
            classesBefore.push_back(p->m_pDistribute->GetClassTotal(k));
        const int nBuilds = p->m_nDistributionBuilds;

        c.fnChange(stock);
        p->RenderIntradayChart(false);
        EXPECT_EQ(p->m_nDistributionBuilds, nBuilds + 1);
        const TickRecord* pTicks = nullptr;
        const int n = int(AgentItems(p->m_nTickAgent, &pTicks));
        CDistributePrice fresh;
        ASSERT_TRUE(fresh.SetTicks(pTicks, n));
        fresh.Build(&p->m_Attr);
        const std::vector<PriceBar>& rows = p->m_pDistribute->GetRows();
        ASSERT_EQ(rows.size(), fresh.GetRows().size());
        bool bChanged = fresh.m_fDivisor != float(savedName.m_uPriceDivisor);
        for (size_t i = 0; i < rows.size(); i++) {
            EXPECT_EQ(rows[i].byClass, fresh.GetRows()[i].byClass) << i;
            bChanged = bChanged || (i < before.size() && before[i].byClass != rows[i].byClass);
        }
        for (int k = 0; k < DP_CLASS_COUNT; k++) {
            EXPECT_EQ(p->m_pDistribute->GetClassTotal(k), fresh.GetClassTotal(k)) << k;
            bChanged = bChanged || classesBefore[size_t(k)] != fresh.GetClassTotal(k);
        }
        EXPECT_EQ(p->m_pDistribute->m_fDivisor, fresh.m_fDivisor);
        EXPECT_TRUE(bChanged) << "the fixture changes what the build gives";
        p->RenderIntradayChart(false);
        EXPECT_EQ(p->m_nDistributionBuilds, nBuilds + 1);

        pMarket->m_pRealData[stock.m_wRow] = savedReal;
        pMarket->m_pNameTable[stock.m_wRow] = savedName;
        pMarket->m_pSnapshots[stock.m_wRow] = savedSnap;
    }
}

TEST_F(RendFormTest, AgentNoticesWithABadHandleAreIgnored)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    const int iRenders = p->m_nRenders;
    for (LPARAM l : { LPARAM(-1), LPARAM(-7), LPARAM(CDataAgent::m_sDataAgents.GetSize()), LPARAM(1) << 30 })
        SendMessage(p->Handle(), UM_AGENT_DATA, DA_NOTIFY_APPEND, l);
    ProcessMessages();
    EXPECT_EQ(p->m_nRenders, iRenders);
    SendMessage(p->Handle(), UM_AGENT_DATA, DA_NOTIFY_APPEND, p->m_nTrendAgent);
    ProcessMessages();
    EXPECT_EQ(p->m_nRenders, iRenders + 1);
}

TEST_F(RendFormTest, AHistoryAnswerDrawsTheProgressBarUntilTheNextNotice)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    const RECT rc = p->ChartRect();
    const int iWidth = rc.right - rc.left;
    SendMessage(p->Handle(), UM_AGENT_DATA, 40, p->m_nTrendAgent);
    EXPECT_EQ(p->Progress(), 40u);
    p->Update();
    const QImage back = Back(p);
    const int iBar = iWidth * 40 / 100;
    // Filled with the progress colour up to 40 % of the width, not beyond.
    EXPECT_EQ(back.pixel(rc.left + iBar - 2, rc.top + 16) & 0xFFFFFF, qRgb(0, 255, 255) & 0xFFFFFF);
    EXPECT_NE(back.pixel(rc.left + iBar + 2, rc.top + 16) & 0xFFFFFF, qRgb(0, 255, 255) & 0xFFFFFF);
    SendMessage(p->Handle(), UM_AGENT_DATA, DA_NOTIFY_APPEND, p->m_nTrendAgent);
    ProcessMessages();
    EXPECT_EQ(p->Progress(), 100u);
    EXPECT_EQ(CountColour(Back(p), { rc.left, rc.top, rc.left + iBar, rc.top + 18 }, ColorScheme[CLR_VOLUME]), 0);
}

TEST_F(RendFormTest, ModesSwitchAndIndexClassesStayInTheTrend)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    ASSERT_FALSE(IsIndexClass(&p->m_Attr)) << int(p->m_Attr.m_Stock.m_byClass) << " " << ChartClass(&p->m_Attr) << " row " << p->m_Attr.m_Stock.m_wRow << " m" << int(p->m_Attr.m_Stock.m_byMarket) << " type " << p->m_Attr.m_nType;
    p->N16Click(nullptr);
    EXPECT_TRUE(p->InTickChart());
    EXPECT_TRUE(IsAgentHandle(p->m_nTickAgent));
    EXPECT_GT(p->m_Tick.GetWindowCount(), 0);
    Shot(p, "rend-tick");
    // The report over the tick chart; Esc goes back to the tick chart.
    p->RunChartCommand(28);
    EXPECT_EQ(p->DisplayWord(), uint32_t(RF_TICK | RF_DETAIL));
    EXPECT_TRUE(p->Panel2->Visible());
    EXPECT_GT(p->DrawGrid1->RowCount(), 10);
    ProcessMessages();
    EXPECT_EQ(p->DrawGrid1->LeftCol(), 0) << "the time column shows";
    Shot(p, "rend-report");
    Key(p, VK_ESCAPE);
    EXPECT_EQ(p->DisplayWord(), uint32_t(RF_TICK));
    EXPECT_FALSE(p->Panel2->Visible());
    // The distribution from the trend; Esc back to the trend.
    p->N16Click(nullptr);
    ASSERT_TRUE(p->InTrend());
    p->RunChartCommand(30);
    EXPECT_EQ(p->DisplayWord(), uint32_t(RF_DISTRIBUTION));
    EXPECT_TRUE(p->Panel3->Visible());
    EXPECT_GT(p->m_pDistribute->GetRows().size(), 2u);
    ProcessMessages();
    Shot(p, "rend-distribution");
    Key(p, VK_ESCAPE);
    EXPECT_TRUE(p->InTrend());

    // An index: the tick, report and distribution commands do nothing.
    p->N16Click(nullptr);
    ASSERT_TRUE(p->InTickChart());
    p->Notify(VN_SHOW, m_index, 0, nullptr);
    EXPECT_TRUE(p->InTrend()) << "an index shows the trend";
    p->N16Click(nullptr);
    p->RunChartCommand(28);
    p->RunChartCommand(30);
    EXPECT_EQ(p->DisplayWord(), 0u);
}

// The chart's strip stands over the chart and goes while a grid covers it: an index shown
// over the report or the distribution leaves the grid for the trend, and the strip returns.
TEST_F(RendFormTest, AnIndexShownOverAGridBringsTheStripBack)
{
    for (int iCommand : { 28, 30 }) {
        SCOPED_TRACE(iCommand);
        TRendForm* p = Open(m_share);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->m_pChartCmdBox, nullptr);
        ASSERT_TRUE(IsWindowVisible(p->m_pChartCmdBox->m_hWnd));
        p->RunChartCommand(iCommand);
        ASSERT_TRUE(p->GridShown());
        EXPECT_FALSE(IsWindowVisible(p->m_pChartCmdBox->m_hWnd));
        // Another instrument with trades keeps the grid, and the strip stays hidden.
        p->Notify(VN_SHOW, m_future, 0, nullptr);
        ProcessMessages();
        EXPECT_TRUE(p->GridShown());
        EXPECT_FALSE(IsWindowVisible(p->m_pChartCmdBox->m_hWnd));
        p->Notify(VN_SHOW, m_index, 0, nullptr);
        ProcessMessages();
        EXPECT_TRUE(p->InTrend());
        EXPECT_FALSE(p->Panel2->Visible() || p->Panel3->Visible());
        EXPECT_TRUE(IsWindowVisible(p->m_pChartCmdBox->m_hWnd)) << "the trend shows its strip";
    }
}

TEST_F(RendFormTest, ATickPageOpensInTheTrendAndSwitchesAfterItsFirstShow)
{
    TRendForm* p = Open(m_share, RF_TICK);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] {
        auto* q = dynamic_cast<TRendForm*>(m_pPage->m_Panes.at(0));
        return q && q->InTickChart();
    }));
    EXPECT_EQ(m_pPage->m_Panes.at(0), p) << "the same view switched, not a new one";
}

TEST_F(RendFormTest, TheAreaItemTogglesTheCountAndTheDividerDragClampsTheShare)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Areas(), 2);
    p->N7Click(p->N7);
    EXPECT_EQ(p->Areas(), 1);
    EXPECT_FLOAT_EQ(p->m_Trend.GetPriceRatio(), 1.0f);
    Shot(p, "rend-one-area");
    p->N7Click(p->N7);
    EXPECT_EQ(p->Areas(), 2) << "the one-area item toggles back to two";
    EXPECT_FLOAT_EQ(p->m_Trend.GetPriceRatio(), 0.7f);

    struct { double dAt; float fShare; } cases[] = { { 0.05, 0.1f }, { 0.95, 0.9f }, { 0.5, 0.5f } };
    for (const auto& c : cases) {
        const int iDivider = p->m_Trend.GetPriceAreaBottom();
        MousePress(p, QPoint(300, iDivider + 2));
        ASSERT_TRUE(p->m_Trend.IsSplitDrag());
        RECT plot {};
        p->m_Trend.GetPlotRect(&plot);
        const int y = plot.top + int(c.dAt * (plot.bottom - plot.top));
        MouseMoveTo(p, QPoint(300, y), Qt::LeftButton);
        EXPECT_EQ(p->CursorIndex(), 1);
        MouseRelease(p, QPoint(300, y));
        EXPECT_NEAR(p->m_Trend.GetPriceRatio(), c.fShare, 0.01f) << c.dAt;
        EXPECT_FALSE(p->m_Trend.IsSplitDrag());
        EXPECT_EQ(p->m_bDragLine, 0);
    }
}

TEST_F(RendFormTest, TheMenuHoldsEachItemOnceWithTheChartsHandlers)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    // Every item of the menu tree with its caption; the chart binds the base's items, it adds
    // only the history submenu.
    std::vector<TMenuItem*> all;
    std::vector<TMenuItem*> stack {p->PopupMenu1->Items()};
    while (!stack.empty()) {
        TMenuItem* m = stack.back();
        stack.pop_back();
        for (int i = 0; i < m->Count(); i++) {
            all.push_back(m->Items(i));
            stack.push_back(m->Items(i));
        }
    }
    for (const char* sz : {"属性(&O)", "一图组合(&1)", "二图组合(&2)"}) {
        const auto n = std::count_if(all.begin(), all.end(), [&](TMenuItem* m) { return m->Caption() == GBK(sz); });
        EXPECT_EQ(n, 1) << sz;
    }
    EXPECT_TRUE(bool(p->NProperty->OnClick));
    EXPECT_TRUE(bool(p->Tickfm->OnClick));
    const int iAreas = p->Areas();
    p->N8->Click();
    EXPECT_NE(p->Areas(), iAreas) << "the view items act on this chart";
}

TEST_F(RendFormTest, TickScaleRunsThroughItsStepsAndDownStopsWhenAllTicksShow)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    p->N16Click(nullptr);
    ASSERT_TRUE(p->InTickChart());
    const struct { WORD wKey; float fPitch; } steps[] = {
        { VK_UP, 5.0f }, { VK_UP, 5.0f }, { VK_DOWN, 4.0f }, { VK_DOWN, 3.0f }, { VK_DOWN, 2.0f },
        { VK_DOWN, 1.0f }, { VK_UP, 2.0f }, { VK_DOWN, 1.0f } };
    for (const auto& s : steps) {
        Key(p, s.wKey);
        EXPECT_FLOAT_EQ(p->m_Tick.m_fPitch, s.fPitch);
    }
    // At pitch 1 the whole (short) demo day fits: Down does nothing.
    ASSERT_EQ(p->m_Tick.m_iWindowFirst, 0);
    ASSERT_GE(p->m_Tick.GetWindowCount(), p->m_Tick.GetTickCount());
    Key(p, VK_DOWN);
    EXPECT_FLOAT_EQ(p->m_Tick.m_fPitch, 1.0f);
}

TEST_F(RendFormTest, TickPagingStopsAtBothEndsOfTheTicks)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    p->N16Click(nullptr);
    // A wide pitch so that the day holds several screens.
    ASSERT_TRUE(p->InTickChart());
    for (int i = 0; i < 4; i++)
        Key(p, VK_UP);
    ASSERT_FLOAT_EQ(p->m_Tick.m_fPitch, 5.0f);
    // More trades than the demo morning holds: several screens at this pitch.
    const DWORD uLast = g_apMarkets[m_share.m_byMarket]->m_pRealData[m_share.m_wRow].m_uLast;
    for (int i = 0; i < 400; i++)
        Trade(m_share, uLast + DWORD(i % 7), 100);
    ProcessMessages();
    const int n = p->m_Tick.GetTickCount();
    const int a = p->m_Tick.m_iPerScreen;
    ASSERT_GT(n, 2 * a) << "the day must hold more than two screens of ticks";
    Key(p, VK_HOME);
    for (int i = 0; i < 2 * n / a + 3; i++)
        Key(p, VK_LEFT, ssShift);
    EXPECT_EQ(p->m_Tick.m_iWindowFirst, 0);
    for (int i = 0; i < n / a + 3; i++)
        Key(p, VK_RIGHT, ssCtrl);
    EXPECT_EQ(p->m_Tick.m_iWindowFirst + p->m_Tick.GetWindowCount(), n) << "the window ends at the last tick";
    EXPECT_LE(p->m_Tick.GetWindowCount(), a);
}

TEST_F(RendFormTest, PageDownStepsThroughInstrumentsWithoutResubscribingUntilTheKeyIsUp)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    const STKPTR before = p->Stock();
    Key(p, VK_NEXT);
    EXPECT_EQ(g_bScrollDragging, 1);
    EXPECT_EQ(p->Stock().m_wRow, WORD(before.m_wRow + 1));
    EXPECT_EQ(AgentOf(p->m_nTrendAgent)->m_stock.m_wRow, p->Stock().m_wRow) << "the agents follow";
    Key(p, VK_PRIOR);
    EXPECT_EQ(p->Stock().m_wRow, before.m_wRow);
    KeyUp(p, VK_NEXT);
    EXPECT_EQ(g_bScrollDragging, 0);
    // The quote cycling timer steps like PgDn.
    p->Notify(VN_TIMER, p->Stock(), 0, nullptr);
    ProcessMessages();
    EXPECT_EQ(p->Stock().m_wRow, WORD(before.m_wRow + 1));
    EXPECT_EQ(g_bScrollDragging, 0);
}

// PgDn goes down in the chart, then the focus moves to another window, which gets the key-up:
// the focus loss ends the step as its key-up would, so that the boards and the charts are not
// left taking every later change for a held page key. A focus loss with no step of the chart
// leaves the flag to whoever set it.
TEST_F(RendFormTest, APageStepWhoseKeyUpWentElsewhereEndsOnFocusLoss)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    auto* pOther = new TEdit(m_pHost);
    pOther->SetParent(m_pHost);
    auto send = [](QEvent::Type type) {
        QWidget* pFocus = QApplication::focusWidget();
        ASSERT_NE(pFocus, nullptr);
        QKeyEvent key(type, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(pFocus, &key);
        ProcessMessages();
    };
    p->SetFocus();
    ProcessMessages();
    ASSERT_TRUE(p->Focused());
    const STKPTR before = p->Stock();
    send(QEvent::KeyPress);
    EXPECT_FALSE(p->Stock() == before);
    EXPECT_EQ(g_bScrollDragging, 1);
    pOther->SetFocus();
    ProcessMessages();
    ASSERT_FALSE(p->Focused());
    send(QEvent::KeyRelease);
    EXPECT_EQ(g_bScrollDragging, 0);

    g_bScrollDragging = 1; // a board's scroll bar held
    p->SetFocus();
    ProcessMessages();
    pOther->SetFocus();
    ProcessMessages();
    EXPECT_EQ(g_bScrollDragging, 1);
    g_bScrollDragging = 0;
}

TEST_F(RendFormTest, UpAndDownChangeTheDaysWithinOneToTen)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    Key(p, VK_UP);
    EXPECT_EQ(p->m_Trend.GetDayCount(), 1) << "Up with today alone does nothing";
    Key(p, VK_DOWN);
    ASSERT_EQ(p->m_Trend.GetDayCount(), 2);
    EXPECT_EQ(p->m_Trend.GetDay(0)->m_tDate, PackDateTime(2024, 3, 5));
    EXPECT_GT(p->m_Trend.GetDay(0)->GetCount(), 200) << "yesterday comes from the cache";
    Shot(p, "rend-two-days");
    for (int i = 0; i < 12; i++)
        Key(p, VK_DOWN);
    EXPECT_EQ(p->m_Trend.GetDayCount(), 10);
    Key(p, VK_UP);
    EXPECT_EQ(p->m_Trend.GetDayCount(), 9);
}

TEST_F(RendFormTest, RecalledDaysLoadFromTheCacheAndTheFirstMissingDayIsAskedFor)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    p->HistoryRecallDays(5); // six days: today and five before
    ASSERT_EQ(p->m_Trend.GetDayCount(), 6);
    // Dates back over the weekend: Tue 5, Mon 4, Fri 1 March, Thu 29, Wed 28 February.
    const PackedDateTime dates[5] = { PackDateTime(2024, 2, 28), PackDateTime(2024, 2, 29), PackDateTime(2024, 3, 1),
                                      PackDateTime(2024, 3, 4), PackDateTime(2024, 3, 5) };
    for (int d = 0; d < 5; d++) {
        EXPECT_EQ(p->m_Trend.GetDay(d)->m_tDate, dates[d]) << d;
        EXPECT_TRUE(p->m_Trend.GetDay(d)->m_byHistory);
    }
    // The demo cache holds three past days; the fourth is asked for once, the fifth waits.
    EXPECT_GT(p->m_Trend.GetDay(2)->GetCount(), 0);
    EXPECT_EQ(p->m_Trend.GetDay(1)->GetCount(), -1);
    EXPECT_EQ(p->m_Trend.GetDay(0)->GetCount(), -1);
    ASSERT_EQ(m_requests.m_aRequests.size(), 1u);
    EXPECT_EQ(m_requests.m_aRequests[0].tDate, dates[1]);
    EXPECT_EQ(m_requests.m_aRequests[0].uCookie, DWORD(p->m_nRequestTag));
    Shot(p, "rend-six-days");

    // The day arrives (empty here: a holiday); the next older one is asked for.
    p->Notify(VN_TREND_DAY, p->Stock(), int(dates[1]), nullptr);
    EXPECT_EQ(p->m_Trend.GetDay(1)->GetCount(), 0);
    ASSERT_EQ(m_requests.m_aRequests.size(), 2u);
    EXPECT_EQ(m_requests.m_aRequests[1].tDate, dates[0]);

    // "最近3日" drops the oldest; "当日走势" twice repaints only once.
    p->HistoryRecallDays(2);
    EXPECT_EQ(p->m_Trend.GetDayCount(), 3);
    p->HistoryRecallDays(0);
    EXPECT_EQ(p->m_Trend.GetDayCount(), 1);
    const int iRenders = p->m_nRenders;
    p->HistoryRecallDays(0);
    EXPECT_EQ(p->m_nRenders, iRenders) << "today already shown: nothing";
}

TEST_F(RendFormTest, ShowDateMovesWeekendsBackAndFutureDatesToToday)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    const struct { PackedDateTime tAsked, tShown; bool bHistory; } cases[] = {
        { PackDateTime(2024, 3, 3), PackDateTime(2024, 3, 1), true },  // Sunday -> Friday
        { PackDateTime(2024, 3, 5), PackDateTime(2024, 3, 5), true },
        { PackDateTime(2024, 4, 1), PackDateTime(2024, 3, 6), false }, // future -> today
    };
    for (const auto& c : cases) {
        p->ShowDate(c.tAsked);
        ASSERT_EQ(p->m_Trend.GetDayCount(), 1);
        EXPECT_EQ(p->m_Trend.GetDay(0)->m_tDate, c.tShown);
        EXPECT_EQ(p->m_Trend.GetDay(0)->m_byHistory != 0, c.bHistory);
    }
    p->ShowDate(PackDateTime(2024, 3, 5));
    p->Update();
    // A history day has its background band.
    EXPECT_GT(CountColour(Back(p), PlotRect(p), ColorScheme[CLR_HISTORY_DAY]), 1000);
    Shot(p, "rend-history-day");
}

// Today asked for while 最近5日 shows (the date picker, the K-line's day under its cursor)
// keeps today alone and draws it: no band of a recalled day is left in the picture.
TEST_F(RendFormTest, ShowingTodayFromSeveralDaysDrawsTheOneDay)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    p->HistoryRecallDays(4);
    ASSERT_EQ(p->m_Trend.GetDayCount(), 5);
    p->Update();
    ASSERT_GT(CountColour(Back(p), PlotRect(p), ColorScheme[CLR_HISTORY_DAY]), 1000) << "the recalled days' bands";
    const int iRenders = p->m_nRenders;
    p->ShowDate(PackDateTime(2024, 3, 6));
    ASSERT_EQ(p->m_Trend.GetDayCount(), 1);
    EXPECT_FALSE(p->m_Trend.GetDay(0)->m_byHistory);
    p->Update();
    EXPECT_EQ(p->m_nRenders, iRenders + 1);
    EXPECT_EQ(CountColour(Back(p), PlotRect(p), ColorScheme[CLR_HISTORY_DAY]), 0);
    ASSERT_EQ(p->m_Trend.GetDayRects().size(), 1u);
    EXPECT_GE(p->m_Trend.GetDayRects()[0].right, PlotRect(p).right) << "the one day takes the chart's width";
    // Today asked for again: nothing more.
    p->ShowDate(PackDateTime(2024, 3, 6));
    p->Update();
    EXPECT_EQ(p->m_nRenders, iRenders + 1);
}

// Runs fn on the next modal form of type T once its modal loop shows it (tried for a while);
// *pbSeen tells whether it came.
template <class T>
void AnswerNextModal(QObject& owner, std::function<void(T&)> fn, bool* pbSeen, int nTries = 50)
{
    QTimer::singleShot(0, &owner, [&owner, fn, pbSeen, nTries] {
        QWidget* w = QApplication::activeModalWidget();
        HWND h = w ? FindWindowHandle(w) : nullptr;
        for (QWidget* p : w && !h ? w->findChildren<QWidget*>() : QList<QWidget*>())
            if (!h)
                h = FindWindowHandle(p);
        TControl* pControl = h ? FindControl(h) : nullptr;
        T* pForm = pControl ? dynamic_cast<T*>(GetParentForm(pControl)) : nullptr;
        if (!pForm && pControl)
            pForm = dynamic_cast<T*>(pControl);
        if (pForm) {
            *pbSeen = true;
            fn(*pForm);
        } else if (nTries > 0) {
            AnswerNextModal<T>(owner, fn, pbSeen, nTries - 1);
        }
    });
}

// The history submenu's captions are stored text, as every menu's.
TEST_F(RendFormTest, TheHistoryMenuCaptionsAreGbk)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->H1->Caption(), GBK("历史回忆(&H)"));
    EXPECT_EQ(p->m_apHistoryItems[1]->Caption(), GBK("最近2日(&2)"));
    EXPECT_EQ(p->m_apHistoryItems[10]->Caption(), GBK("选择日期(&D)"));
}

TEST_F(RendFormTest, TheHistoryMenusDatePickerShowsThePickedDay)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    TMenuItem* pPick = p->m_apHistoryItems[10];
    ASSERT_NE(pPick, nullptr);
    EXPECT_EQ(pPick->Tag, 10);
    // Picked day, OK or Cancel, and the day shown after (weekends back to Friday, future days
    // to today; Cancel leaves the day before).
    const struct {
        PackedDateTime tPicked;
        bool bOk;
        PackedDateTime tShown;
        bool bHistory;
    } cases[] = {
        { PackDateTime(2024, 3, 5), true, PackDateTime(2024, 3, 5), true },
        { PackDateTime(2024, 3, 4), false, PackDateTime(2024, 3, 5), true },
        { PackDateTime(2024, 3, 3), true, PackDateTime(2024, 3, 1), true },
        { PackDateTime(2025, 1, 8), true, PackDateTime(2024, 3, 6), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DateTimeDate(c.tPicked));
        QObject owner;
        bool bSeen = false;
        BYTE bModalInside = 0;
        AnswerNextModal<TDatePickerDlg>(
            owner,
            [&](TDatePickerDlg& dlg) {
                bModalInside = g_bModalDialog;
                SYSTEMTIME st {};
                st.wYear = WORD(DateTimeYear(c.tPicked));
                st.wMonth = WORD(DateTimeMonth(c.tPicked));
                st.wDay = WORD(DateTimeDay(c.tPicked));
                dlg.MonthCalendar1->SetDate(st);
                ClickAt(c.bOk ? dlg.Button1 : dlg.Button2, QPoint(10, 10));
            },
            &bSeen);
        pPick->Click();
        ASSERT_TRUE(bSeen) << "the date box came up";
        EXPECT_EQ(bModalInside, 1) << "the modal flag is up while the box shows";
        EXPECT_EQ(g_bModalDialog, 0);
        ASSERT_EQ(p->m_Trend.GetDayCount(), 1);
        EXPECT_EQ(DateTimeDate(p->m_Trend.GetDay(0)->m_tDate), c.tShown);
        EXPECT_EQ(p->m_Trend.GetDay(0)->m_byHistory != 0, c.bHistory);
    }
    // In the tick chart the item does nothing: no box comes.
    p->N16Click(nullptr);
    ASSERT_TRUE(p->InTickChart());
    QObject owner;
    bool bSeen = false;
    AnswerNextModal<TDatePickerDlg>(owner, [](TDatePickerDlg& dlg) { ClickAt(dlg.Button2, QPoint(10, 10)); }, &bSeen, 3);
    pPick->Click();
    ProcessMessages();
    EXPECT_FALSE(bSeen);
}

// The page closes the pane while the date box is open: the date picked then is not shown on
// the closed view, which asks the quote service for nothing.
TEST_F(RendFormTest, PaneClosedUnderTheDatePicker)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    VIEW_ATTR_12 other = RendAttr(m_index);
    ASSERT_NE(m_pPage->AddPane(p->m_pNode, &other, 0.5f, 1), nullptr);
    ProcessMessages();
    ASSERT_EQ(p->m_Trend.GetDayCount(), 1);
    const PackedDateTime tToday = p->m_Trend.GetDay(0)->m_tDate;
    m_requests.m_aRequests.clear();
    QObject owner;
    bool bSeen = false;
    AnswerNextModal<TDatePickerDlg>(
        owner,
        [&](TDatePickerDlg& dlg) {
            m_pPage->ClosePane(p);
            SYSTEMTIME st {};
            st.wYear = 2023; // a day the cache does not hold
            st.wMonth = 6;
            st.wDay = 1;
            dlg.MonthCalendar1->SetDate(st);
            ClickAt(dlg.Button1, QPoint(10, 10));
        },
        &bSeen);
    p->m_apHistoryItems[10]->Click();
    ASSERT_TRUE(bSeen);
    EXPECT_TRUE(m_requests.m_aRequests.empty());
    ASSERT_EQ(p->m_Trend.GetDayCount(), 1);
    EXPECT_EQ(p->m_Trend.GetDay(0)->m_tDate, tToday);
    ProcessMessages();
    ProcessMessages();
    EXPECT_EQ(m_pPage->m_Panes.size(), 1u);

    // The properties box likewise: a choice confirmed after the close is not taken.
    TRendForm* q = Open(m_share);
    ASSERT_NE(q, nullptr);
    ASSERT_NE(m_pPage->AddPane(q->m_pNode, &other, 0.5f, 1), nullptr);
    ProcessMessages();
    const uint32_t uProperty = q->m_Attr.m_uProperty;
    bSeen = false;
    AnswerNextModal<TQuoteOptionDlg>(
        owner,
        [&](TQuoteOptionDlg& dlg) {
            m_pPage->ClosePane(q);
            dlg.XPCheckBox5->SetChecked(!dlg.XPCheckBox5->Checked());
            dlg.SetModalResult(mrOk);
        },
        &bSeen);
    q->NProperty->Click();
    ASSERT_TRUE(bSeen);
    EXPECT_EQ(q->m_Attr.m_uProperty, uProperty);
    ProcessMessages();
    ProcessMessages();
    EXPECT_EQ(m_pPage->m_Panes.size(), 1u);
}

TEST_F(RendFormTest, ASnapshotArrivingOnceRepaintsTheGridsAndRebuildsTheDistribution)
{
    SnapshotRow& snap = g_apMarkets[m_future.m_byMarket]->m_pSnapshots[m_future.m_wRow];
    const SnapshotRow saved = snap;
    snap.m_bFilled = 0;
    snap.m_fVolumeBase = 0;
    TRendForm* p = Open(m_future);
    ASSERT_NE(p, nullptr);
    p->RunChartCommand(30);
    ASSERT_EQ(p->DisplayWord(), uint32_t(RF_DISTRIBUTION));
    ProcessMessages();
    ASSERT_FALSE(p->m_bSnapshotKnown);
    const int nBuilds = p->m_nDistributionBuilds;
    const TickRecord* pTicks = nullptr;
    const int n = int(AgentItems(p->m_nTickAgent, &pTicks));
    ASSERT_GT(n, 1);
    // Not there yet: nothing happens.
    p->Notify(VN_SNAPSHOT, p->Stock(), 0, nullptr);
    EXPECT_FALSE(p->m_bSnapshotKnown);
    EXPECT_EQ(p->m_nDistributionBuilds, nBuilds);
    // It arrives with yesterday's open interest: the first tick's change is counted from it.
    snap.m_bFilled = 1;
    snap.m_fVolumeBase = pTicks[0].m_fAmount - 5000;
    p->Notify(VN_SNAPSHOT, p->Stock(), 0, nullptr);
    EXPECT_TRUE(p->m_bSnapshotKnown);
    EXPECT_EQ(p->m_nDistributionBuilds, nBuilds + 1) << "the grid is rendered again";
    CDistributePrice fresh;
    ASSERT_TRUE(fresh.SetTicks(pTicks, n));
    fresh.Build(&p->m_Attr);
    for (int k = 0; k < DP_CLASS_COUNT; k++)
        EXPECT_EQ(p->m_pDistribute->GetClassTotal(k), fresh.GetClassTotal(k)) << k;
    // Known: a second notice does nothing.
    p->Notify(VN_SNAPSHOT, p->Stock(), 0, nullptr);
    EXPECT_EQ(p->m_nDistributionBuilds, nBuilds + 1);

    // In the trend (no grid) the snapshot of another instrument is taken in without a render.
    Key(p, VK_ESCAPE);
    ASSERT_TRUE(p->InTrend());
    p->Notify(VN_SHOW, m_share, 0, nullptr);
    ProcessMessages();
    ASSERT_FALSE(p->m_bSnapshotKnown);
    SnapshotRow& shareSnap = g_apMarkets[m_share.m_byMarket]->m_pSnapshots[m_share.m_wRow];
    const SnapshotRow savedShare = shareSnap;
    shareSnap.m_bFilled = 1;
    const int iTrendRenders = p->m_nRenders;
    p->Notify(VN_SNAPSHOT, p->Stock(), 0, nullptr);
    EXPECT_TRUE(p->m_bSnapshotKnown);
    EXPECT_EQ(p->m_nRenders, iTrendRenders);
    shareSnap = savedShare;
    snap = saved;
}

TEST_F(RendFormTest, EnterTogglesTheCrossWhichIsXorDrawnAndErasedWithoutTrace)
{
    TRendForm* p = Open(m_share, 0, VP_ENTER_CURSOR);
    ASSERT_NE(p, nullptr);
    const QImage before = Back(p);
    const RECT plot = PlotRect(p);
    const int x = (plot.left + plot.right) / 2, y = (plot.top + plot.bottom) / 2 - 40;
    MouseMoveTo(p, QPoint(x, y));
    Key(p, VK_RETURN);
    ASSERT_EQ(p->m_bCursorMode, 1);
    EXPECT_TRUE(p->WatchPage->Visible());
    MouseMoveTo(p, QPoint(x, y));
    p->Update();
    const QImage crossed = Back(p);
    // The vertical line runs down the plot at x, the horizontal one across at y.
    int nChanged = 0;
    for (int yy = plot.top; yy < plot.bottom; yy++)
        nChanged += crossed.pixel(x, yy) != before.pixel(x, yy);
    EXPECT_GT(nChanged, (plot.bottom - plot.top) * 9 / 10);
    nChanged = 0;
    for (int xx = plot.left; xx < plot.right; xx++)
        nChanged += crossed.pixel(xx, y) != before.pixel(xx, y);
    EXPECT_GT(nChanged, (plot.right - plot.left) * 9 / 10);
    // The value tag stands in the window at the right margin, above y.
    const QImage shown = GetWindowPicture(p->Handle());
    const int xTag = p->ChartRect().right - p->m_Trend.m_iRightLabel + 5;
    EXPECT_GT(CountColour(shown, { xTag, y - 20, xTag + 30, y }, ColorScheme[CLR_CROSSHAIR]), 10);
    Shot(p, "rend-cross");
    Key(p, VK_RETURN);
    EXPECT_EQ(p->m_bCursorMode, 0);
    EXPECT_FALSE(p->WatchPage->Visible());
    p->Update();
    EXPECT_EQ(Back(p), before) << "the XOR cross leaves nothing behind";
}

TEST_F(RendFormTest, TheDividerDragLineIsXorDrawnAcrossTheChartAndGoesWithTheRelease)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    const QImage before = Back(p);
    const RECT rc = p->ChartRect();
    const int iDivider = p->m_Trend.GetPriceAreaBottom();
    MousePress(p, QPoint(300, iDivider - 3));
    const int y = iDivider - 60;
    MouseMoveTo(p, QPoint(300, y), Qt::LeftButton);
    p->Update();
    const QImage dragged = Back(p);
    int nChanged = 0;
    for (int x = rc.left; x < rc.right; x++)
        nChanged += dragged.pixel(x, y) != before.pixel(x, y);
    EXPECT_GT(nChanged, (rc.right - rc.left) * 9 / 10) << "the line runs across the whole chart";
    // A second move takes the first line away.
    MouseMoveTo(p, QPoint(300, y - 10), Qt::LeftButton);
    p->Update();
    const QImage moved = Back(p);
    int nLeft = 0;
    for (int x = rc.left; x < rc.right; x++)
        nLeft += moved.pixel(x, y) != before.pixel(x, y);
    EXPECT_EQ(nLeft, 0);
    MouseRelease(p, QPoint(300, y - 10));
    EXPECT_EQ(p->m_bDragLine, 0);
    EXPECT_LT(p->m_Trend.GetPriceRatio(), 0.7f);
}

TEST_F(RendFormTest, TheQuoteLineStandsInTheTitleOnlyWhileTheInformationWindowIsHidden)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    auto captionPixels = [&] {
        p->Update();
        const RECT rc = p->ChartRect();
        return CountColour(Back(p), { rc.left, rc.top + 3, rc.right, rc.top + 18 }, ColorScheme[CLR_CAPTION]);
    };
    if (p->Panel1->Visible())
        p->N5Click(nullptr);
    ASSERT_FALSE(p->Panel1->Visible());
    const int nWithQuote = captionPixels();
    p->N5Click(nullptr);
    ASSERT_TRUE(p->Panel1->Visible());
    const int nTitleOnly = captionPixels();
    EXPECT_GT(nTitleOnly, 20) << "the title stays";
    EXPECT_GT(nWithQuote, nTitleOnly + 50) << "the quote line's captions go with the window shown";
    Shot(p, "rend-info-window");
    p->N5Click(nullptr);
    EXPECT_EQ(captionPixels(), nWithQuote);
}

TEST_F(RendFormTest, LeftAndRightMoveTheMinuteCursorAndStopAtTheEnds)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    Key(p, VK_END);
    EXPECT_EQ(p->m_bCursorMode, 1);
    _TickData* pDay = p->m_Trend.GetDay(0);
    const int n = pDay->GetCount();
    EXPECT_EQ(p->m_Trend.m_iCursorMinute, n - 1);
    Key(p, VK_RIGHT);
    EXPECT_EQ(p->m_Trend.m_iCursorMinute, n - 1) << "today's last minute stays";
    Key(p, VK_LEFT);
    EXPECT_EQ(p->m_Trend.m_iCursorMinute, n - 2);
    Key(p, VK_HOME);
    EXPECT_EQ(p->m_Trend.m_iCursorMinute, 0);
    Key(p, VK_LEFT);
    EXPECT_EQ(p->m_Trend.m_iCursorMinute, 0) << "the first minute stays";
    Key(p, VK_ESCAPE);
    EXPECT_EQ(p->m_bCursorMode, 0);
}

// 最近3日 with the middle day without minutes (asked for and answered empty: a holiday):
// Left and Right walk over it to the days beyond. A share that has not traded today has
// only empty days after the oldest, and Right stays on the oldest day's last minute.
TEST_F(RendFormTest, LeftAndRightPassOverADayWithoutMinutes)
{
    const PackedDateTime tHoliday = PackDateTime(2024, 3, 5);
    DropCachedTrendDay(m_share, tHoliday);
    for (const bool bTradedToday : {true, false}) {
        SCOPED_TRACE(bTradedToday ? "traded today" : "no trade today");
        if (!bTradedToday)
            g_apMarkets[m_share.m_byMarket]->m_pRealData[m_share.m_wRow].m_uLast = 0;
        TRendForm* p = Open(m_share);
        ASSERT_NE(p, nullptr);
        m_requests.m_aRequests.clear();
        p->HistoryRecallDays(2);
        ASSERT_EQ(p->m_Trend.GetDayCount(), 3);
        ASSERT_EQ(m_requests.m_aRequests.size(), 1u);
        ASSERT_EQ(m_requests.m_aRequests[0].tDate, tHoliday);
        p->Notify(VN_TREND_DAY, p->Stock(), int(tHoliday), nullptr);
        p->Update();
        _TickData* pOldest = p->m_Trend.GetDay(0);
        _TickData* pToday = p->m_Trend.GetDay(2);
        ASSERT_EQ(p->m_Trend.GetDay(1)->GetPointCount(), 0);
        const int nOldest = pOldest->GetPointCount();
        ASSERT_GT(nOldest, 100);
        ASSERT_EQ(pToday->GetPointCount() > 0, bTradedToday);
        ASSERT_EQ(p->m_Trend.m_iCursorDay, 2) << "the cursor starts on today";

        Key(p, VK_HOME);
        Key(p, VK_LEFT);
        EXPECT_EQ(p->m_Trend.m_iCursorDay, 0) << "from today to the oldest day";
        EXPECT_EQ(p->m_Trend.m_iCursorMinute, nOldest - 1);
        EXPECT_EQ(p->m_bCursorMode, 1);
        Key(p, VK_RIGHT);
        if (bTradedToday) {
            EXPECT_EQ(p->m_Trend.m_iCursorDay, 2) << "from the oldest day to today";
            EXPECT_EQ(p->m_Trend.m_iCursorMinute, 0);
            EXPECT_EQ(p->m_Trend.m_iCursorX, pToday->GetPricePoints()[0].x);
        } else {
            EXPECT_EQ(p->m_Trend.m_iCursorDay, 0) << "nothing after the oldest day: it stays";
            EXPECT_EQ(p->m_Trend.m_iCursorMinute, nOldest - 1);
            EXPECT_EQ(p->m_Trend.m_iCursorX, pOldest->GetPricePoints()[nOldest - 1].x);
        }
        Key(p, VK_ESCAPE);
    }
}

// The keys move the tick cursor, and the price tag beside the axis reads the price of the
// tick the cursor panel shows, after Home and End as after Left and Right. The keys are typed
// into the view.
TEST_F(RendFormTest, TheTickPriceTagFollowsTheCursorKeys)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    p->N16Click(nullptr);
    ASSERT_TRUE(p->InTickChart());
    // Trades of changing prices, each one apart from the one before.
    const DWORD uLast = g_apMarkets[m_share.m_byMarket]->m_pRealData[m_share.m_wRow].m_uLast;
    for (int i = 0; i < 24; i++)
        Trade(m_share, uLast + 10 * DWORD(1 + i % 4), 100);
    ProcessMessages();
    ASSERT_GT(p->m_Tick.GetWindowCount(), 5);
    const DWORD uDivisor = g_apMarkets[m_share.m_byMarket]->m_pNameTable[m_share.m_wRow].m_uPriceDivisor;
    ASSERT_GT(uDivisor, 0u);
    const int iFirst = std::max(p->m_Tick.m_iWindowFirst, 0);
    const int iLast = iFirst + p->m_Tick.GetWindowCount() - 1;
    ASSERT_NE(p->m_Tick.GetTick(iFirst)->m_uPrice, p->m_Tick.GetTick(iLast)->m_uPrice)
        << "the first and the last tick must tell apart";
    auto trimmed = [](std::string s) {
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    };

    const struct {
        int iQtKey;
        const char* szKey;
    } keys[] = {{Qt::Key_Right, "Right"}, {Qt::Key_End, "End"},   {Qt::Key_Left, "Left"},  {Qt::Key_Home, "Home"},
                {Qt::Key_Right, "Right"}, {Qt::Key_Home, "Home"}, {Qt::Key_End, "End"},    {Qt::Key_Left, "Left"},
                {Qt::Key_Home, "Home"},   {Qt::Key_End, "End"}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.szKey);
        PressKey(p, k.iQtKey);
        ProcessMessages();
        ASSERT_EQ(p->m_bCursorMode, 1);
        const int iCursor = p->m_Tick.m_iCursor;
        if (k.iQtKey == Qt::Key_Home) {
            EXPECT_EQ(iCursor, iFirst);
        } else if (k.iQtKey == Qt::Key_End) {
            EXPECT_EQ(iCursor, iLast);
        }
        const TickRecord* pTick = p->m_Tick.GetTick(iCursor);
        ASSERT_NE(pTick, nullptr);
        const std::string sPanel = trimmed(p->m_apLabels[4]->Caption());
        EXPECT_DOUBLE_EQ(std::atof(sPanel.c_str()), pTick->m_uPrice / double(uDivisor)) << sPanel;
        EXPECT_EQ(p->m_sValueTag, sPanel) << "the tag reads the panel's tick";
    }
}

TEST_F(RendFormTest, PropertiesTakeEffectAtOnceAndAnUnchangedDialogRepaintsNothing)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    {
        TQuoteOptionDlg dlg(p, nullptr);
        p->PreparePropertyDialog(dlg);
        const int iRenders = p->m_nRenders;
        p->ApplyPropertyDialog(dlg);
        EXPECT_EQ(p->m_nRenders, iRenders);
    }
    {
        TQuoteOptionDlg dlg(p, nullptr);
        p->PreparePropertyDialog(dlg);
        dlg.XPCheckBox11->SetChecked(false); // no average line in the tick chart
        dlg.XPCheckBox10->SetChecked(false); // Enter toggles the cursor
        for (int i = 0; i < dlg.XPCheckListBox1->Count(); i++)
            dlg.XPCheckListBox1->SetChecked(i, false);
        p->ApplyPropertyDialog(dlg);
        EXPECT_EQ(p->m_Attr.m_uProperty & (VP_NO_TICK_AVERAGE | VP_ENTER_CURSOR),
                  uint32_t(VP_NO_TICK_AVERAGE | VP_ENTER_CURSOR));
        EXPECT_EQ(p->m_Tick.m_bAverage, 0);
        EXPECT_EQ(p->m_Attr.m_abDetailItems[0], 0) << "no item checked: an empty list";
    }
}

// The reduced dialog offers the defaults box; for a stock-market index, whose window shows
// index rows, the item list and its label and buttons are locked.
TEST_F(RendFormTest, PropertiesLockTheItemListOfAnIndex)
{
    for (bool bIndex : {false, true}) {
        SCOPED_TRACE(bIndex ? "index" : "share");
        TRendForm* p = Open(bIndex ? m_index : m_share);
        ASSERT_NE(p, nullptr);
        TQuoteOptionDlg dlg(p, nullptr);
        p->PreparePropertyDialog(dlg);
        EXPECT_TRUE(dlg.XPCheckBox100->Visible());
        EXPECT_FALSE(dlg.GroupBox1->Visible());
        for (TControl* pLocked : std::initializer_list<TControl*> {dlg.Label1, dlg.XPCheckListBox1, dlg.XPButton3,
                                                                    dlg.XPButton4})
            EXPECT_EQ(pLocked->Enabled(), !bIndex);
    }
}

TEST_F(RendFormTest, TheWindowOnTheLeftMovesTheChartToItsRight)
{
    TRendForm* p = OpenWithInfo(m_share);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->Panel1->Visible());
    const int iInfo = p->Panel1->Width();
    EXPECT_EQ(p->ChartRect().left, 0);
    TQuoteOptionDlg dlg(p, nullptr);
    p->PreparePropertyDialog(dlg);
    dlg.XPCheckBox3->SetChecked(true);
    p->ApplyPropertyDialog(dlg);
    ProcessMessages();
    EXPECT_TRUE(p->m_Attr.m_uProperty & VP_INFO_LEFT);
    EXPECT_EQ(p->Panel1->Align(), alLeft);
    EXPECT_EQ(p->ChartRect().left, iInfo) << "the chart starts right of the window";
    RECT plot {};
    p->m_Trend.GetPlotRect(&plot);
    EXPECT_GT(plot.left, iInfo);
}

TEST_F(RendFormTest, AnIndexPageWithTheTickBitOpensInTheTrendForGood)
{
    TRendForm* p = Open(m_index, RF_TICK | RF_DETAIL);
    ASSERT_NE(p, nullptr);
    ProcessMessages();
    ProcessMessages();
    auto* q = dynamic_cast<TRendForm*>(m_pPage->m_Panes.at(0));
    ASSERT_EQ(q, p);
    EXPECT_EQ(p->DisplayWord(), 0u);
    EXPECT_FALSE(p->Panel2->Visible());
    EXPECT_EQ(p->m_nTickAgent, -1);
}

TEST_F(RendFormTest, EnterWithoutTheCursorPropertyOpensTheKLineChartInThePane)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    Key(p, VK_RETURN);
    EXPECT_EQ(p->m_bCursorMode, 0);
    ASSERT_TRUE(PumpMessagesUntil([&] { return m_pPage->m_Panes.at(0)->GetViewType() == VIEW_TECH; }));
    EXPECT_EQ(m_pPage->m_Panes.at(0)->Stock().m_wRow, m_share.m_wRow);
}

TEST_F(RendFormTest, DraggingInTheTickTimeAxisScrollsTheTicks)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    p->N16Click(nullptr);
    ASSERT_TRUE(p->InTickChart());
    for (int i = 0; i < 4; i++)
        Key(p, VK_UP); // pitch 5: the day no longer fits
    const DWORD uLast = g_apMarkets[m_share.m_byMarket]->m_pRealData[m_share.m_wRow].m_uLast;
    for (int i = 0; i < 300; i++)
        Trade(m_share, uLast + DWORD(i % 5), 100);
    ProcessMessages(); // the render the trades' notices posted
    RECT axis {};
    p->m_Tick.GetLabelRect(&axis);
    const int y = (axis.top + axis.bottom) / 2;
    const int x = (axis.left + axis.right) / 2;
    MouseMoveTo(p, QPoint(x, y));
    EXPECT_EQ(p->CursorIndex(), 2) << "the west-east cursor over the time axis";
    const int iFirst = p->m_Tick.m_iWindowFirst;
    EXPECT_GT(iFirst + p->m_Tick.GetWindowCount(), p->m_Tick.GetTickCount() - 2) << "the window followed the trades";
    ASSERT_GT(iFirst, 10);
    MousePress(p, QPoint(x, y));
    MouseMoveTo(p, QPoint(x + 50, y), Qt::LeftButton); // dragged right: earlier ticks
    EXPECT_EQ(p->m_Tick.m_iWindowFirst, std::max(iFirst - 10, 0)) << iFirst << " of " << p->m_Tick.GetTickCount() << ", " << p->m_Tick.m_iPerScreen << " a screen";
    MouseRelease(p, QPoint(x + 50, y));
    EXPECT_EQ(p->m_Tick.m_bWindowDrag, 0);
}

TEST_F(RendFormTest, TheFuturesChartDrawsItsOpenInterestLine)
{
    TRendForm* p = Open(m_future);
    ASSERT_NE(p, nullptr);
    EXPECT_GT(CountColour(Back(p), PlotRect(p), ColorScheme[CLR_OPEN_INTEREST_LINE]), 10);
    Shot(p, "rend-futures");
    p->N16Click(nullptr);
    Shot(p, "rend-futures-tick");
}

} // namespace

namespace {

// Every pixel column over the price line: the point the hit test finds there (-1 for none) is
// the one whose segment the painter drew through that column.
void ExpectHitsFollowThePaintedLine(const QImage& image, const TrendPoint* pts, int n,
                                    const std::function<int(int)>& fnHit, const char* szChart)
{
    ASSERT_GE(n, 10) << szChart;
    const QRgb want = qRgb(GetRValue(ColorScheme[CLR_PRICE_LINE]), GetGValue(ColorScheme[CLR_PRICE_LINE]),
                           GetBValue(ColorScheme[CLR_PRICE_LINE]));
    EXPECT_EQ(fnHit(pts[0].x - 1), -1) << szChart << ": left of the first point";
    EXPECT_EQ(fnHit(pts[n - 1].x + 1), -1) << szChart << ": right of the last point";
    int nColumns = 0;
    for (int x = pts[0].x; x <= pts[n - 1].x; x++) {
        const int j = fnHit(x);
        ASSERT_GE(j, 0) << szChart << " at column " << x;
        ASSERT_LT(j, n) << szChart << " at column " << x;
        if (x == pts[j].x && j + 1 < n) {
            EXPECT_EQ(image.pixel(x, pts[j].y), want) << szChart << ": point " << j << " at " << x;
        }
        if (j == 0 || x == pts[n - 1].x)
            continue; // the line ends short of its last point
        // The segment ending at the point found crosses this column.
        EXPECT_LT(pts[j - 1].x, x) << szChart << " at column " << x;
        EXPECT_LE(x, pts[j].x) << szChart << " at column " << x;
        const int yTop = std::min(pts[j - 1].y, pts[j].y);
        const int yBottom = std::max(pts[j - 1].y, pts[j].y);
        bool bPainted = false;
        for (int y = yTop; y <= yBottom && !bPainted; y++)
            bPainted = image.pixel(x, y) == want;
        EXPECT_TRUE(bPainted) << szChart << ": column " << x << " shows no segment into point " << j;
        nColumns++;
    }
    EXPECT_GT(nColumns, 2 * n - 2) << szChart << ": the points are spread over the columns";
}

TEST_F(RendFormTest, TheHitTestAndThePainterAgreeOnThePointUnderEachColumn)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    const DWORD uLast = g_apMarkets[m_share.m_byMarket]->m_pRealData[m_share.m_wRow].m_uLast;
    for (int i = 0; i < 40; i++)
        Trade(m_share, uLast + DWORD((i * 7) % 11), 100);
    ProcessMessages();

    ASSERT_TRUE(p->InTrend());
    ASSERT_EQ(p->m_Trend.GetDayCount(), 1);
    const _TickData* pDay = p->m_Trend.GetDay(0);
    ExpectHitsFollowThePaintedLine(
        Back(p), pDay->GetPricePoints(), pDay->GetPointCount(),
        [&](int x) {
            const TrendPoint* pt = p->m_Trend.FindPointAtX(x, nullptr);
            return pt ? int(pt - pDay->GetPricePoints()) : -1;
        },
        "trend");

    p->N16Click(nullptr);
    ASSERT_TRUE(p->InTickChart());
    for (WORD wKey : {VK_DOWN, VK_DOWN, VK_UP}) // pitches 3, 2 and 3 px
        Key(p, wKey);
    p->Update();
    const _Tick& tick = p->m_Tick;
    ExpectHitsFollowThePaintedLine(
        Back(p), tick.GetPricePoints(), tick.GetWindowCount(),
        [&](int x) {
            const TickRecord* pTick = p->m_Tick.FindTickAtX(x);
            return pTick ? int(pTick - tick.GetTicks()) - std::max(tick.m_iWindowFirst, 0) : -1;
        },
        "tick");
}

} // namespace

namespace {

// The tick chart's time axis: the first tick of every tenth minute standing more than a label's
// width right of the previous label has its time written under the volume area at its point's
// column; nothing else on the axis is in the caption colour.
TEST_F(RendFormTest, TickTimeLabelsStandUnderTheFirstTickOfEveryTenthMinuteWithRoom)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    p->N16Click(nullptr);
    ASSERT_TRUE(p->InTickChart());
    for (WORD wKey : {VK_DOWN, VK_DOWN}) // 2 px a tick: several tenth minutes in the window
        Key(p, wKey);
    p->Update();
    const _Tick& T = p->m_Tick;
    const int n = T.GetWindowCount();
    ASSERT_GT(n, 1);
    const RECT rc = p->ChartRect();
    int iVolTop = 0, iVolBottom = 0;
    T.GetVolumeArea(&iVolTop, &iVolBottom);

    CANVAS expected(rc.right, rc.bottom);
    const RECT rcAll {0, 0, rc.right, rc.bottom};
    HBRUSH hBack = CreateSolidBrush(ColorScheme[CLR_BACKGROUND]);
    FillRect(expected.hdc, &rcAll, hBack);
    DeleteObject(hBack);
    HFONT hFont = CreateSchemeFont(6);
    HGDIOBJ hOld = SelectObject(expected.hdc, hFont);
    SetBkMode(expected.hdc, TRANSPARENT);
    SetTextColor(expected.hdc, ColorScheme[CLR_CAPTION]);
    SIZE size {};
    GetTextExtentPoint32(expected.hdc, "88:88", 5, &size);
    const VIEW_ATTR_12 attr = RendAttr(m_share);
    int xLast = -100000, iLastMinute = -1, nLabels = 0;
    const int iFirst = std::max(T.m_iWindowFirst, 0);
    for (int i = 0; i < n; i++) {
        PackedDateTime t = T.GetTicks()[iFirst + i].m_tTime;
        g_TimeZoneTable.ConvertTime(m_share.m_byMarket, ChartClass(&attr), &t);
        const int iMinute = int(DateTimeMinute(t));
        const int x = T.GetPricePoints()[i].x;
        if (iMinute % 10 != 0 || x - xLast <= size.cx || iMinute == iLastMinute)
            continue;
        char sz[16];
        std::snprintf(sz, sizeof sz, "%02d:%02d", int(DateTimeHour(t)) % 100, iMinute);
        TextOut(expected.hdc, x, iVolBottom + 1, sz, 5);
        xLast = x;
        iLastMinute = iMinute;
        nLabels++;
    }
    SelectObject(expected.hdc, hOld);
    DeleteObject(hFont);
    ASSERT_GE(nLabels, 2);

    const QRect axis(rc.left, iVolBottom + 1, rc.right - rc.left, rc.bottom - iVolBottom - 1);
    const QRgb caption = qRgb(GetRValue(ColorScheme[CLR_CAPTION]), GetGValue(ColorScheme[CLR_CAPTION]),
                              GetBValue(ColorScheme[CLR_CAPTION]));
    const PIXELS want = PixelsOf(expected.Image().copy(axis), caption);
    EXPECT_GT(want.size(), 20u * nLabels);
    const PIXELS drawn = PixelsOf(Back(p).copy(axis), caption);
    EXPECT_TRUE(drawn == want) << drawn.size() << " caption pixels on the axis, " << want.size() << " expected";
}

} // namespace

namespace {

// The chart's setters and keys change the state and invalidate: neither the back buffer nor
// the window changes until the paint handler runs, and then the new picture is there.
TEST_F(RendFormTest, SettersAndKeysDrawNothingUntilThePaintHandlerRuns)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    const std::pair<const char*, std::function<void()>> aInputs[] = {
        {"one more day", [&] { Key(p, VK_DOWN); }},
        {"one day less", [&] { Key(p, VK_UP); }},
        {"information window", [&] { p->N5Click(nullptr); }},
        {"progress", [&] { p->SetProgress(40); }},
        {"progress done", [&] {
             p->SetProgress(100);
             p->RenderIntradayChart(true);
         }},
        {"tick chart", [&] { p->N16Click(nullptr); }},
        {"tick scale down", [&] { Key(p, VK_DOWN); }},
        {"tick scale up", [&] { Key(p, VK_UP); }},
        {"trend again", [&] { p->N16Click(nullptr); }},
        {"divider dragged", [&] {
             const int iDivider = p->m_Trend.GetPriceAreaBottom();
             p->FormMouseDown(p, mbLeft, 0, 300, iDivider - 3);
             p->FormMouseMove(p, 0, 300, iDivider - 60);
         }},
    };
    for (const auto& [szName, fnInput] : aInputs) {
        p->Update();
        const QImage back = Back(p);
        const QImage shown = GetWindowBuffer(p->Handle());
        const int iRenders = p->m_nRenders;
        fnInput();
        // A new chart size comes with a new back buffer, nothing drawn in it yet.
        if (Back(p).size() == back.size()) {
            EXPECT_EQ(Back(p), back) << szName;
        } else {
            EXPECT_EQ(CountColour(Back(p), p->ChartRect(), ColorScheme[CLR_PRICE_LINE]), 0) << szName;
        }
        EXPECT_EQ(GetWindowBuffer(p->Handle()), shown) << szName;
        p->Update();
        EXPECT_NE(Back(p), back) << szName << ": the paint handler draws the change";
        EXPECT_NE(GetWindowBuffer(p->Handle()), shown) << szName;
        EXPECT_LE(p->m_nRenders, iRenders + 1) << szName;
    }
}

} // namespace

namespace {

// A cursor move changes the cursor and invalidates its strips and tags: nothing is drawn until
// the paint handler runs, which moves the XOR cross over the same picture (no new render).
TEST_F(RendFormTest, ACursorMoveDrawsTheCrossOnlyWhenThePaintHandlerRuns)
{
    TRendForm* p = Open(m_share, 0, VP_ENTER_CURSOR);
    ASSERT_NE(p, nullptr);
    const RECT plot = PlotRect(p);
    const int x = (plot.left + plot.right) / 2, y = (plot.top + plot.bottom) / 2 - 40;
    p->Update();
    const QImage plain = Back(p);
    p->FormMouseMove(p, 0, x, y);
    Key(p, VK_RETURN);
    ASSERT_EQ(p->m_bCursorMode, 1);
    p->FormMouseMove(p, 0, x, y);
    p->Update();
    const QImage crossed = Back(p);
    const QImage shown = GetWindowBuffer(p->Handle());
    const int iRenders = p->m_nRenders;

    p->FormMouseMove(p, 0, x + 40, y + 20);
    EXPECT_EQ(Back(p), crossed);
    EXPECT_EQ(GetWindowBuffer(p->Handle()), shown);
    p->Update();
    EXPECT_EQ(p->m_nRenders, iRenders) << "the cursor alone draws no new picture";
    const QImage moved = Back(p);
    int nOld = 0, nNew = 0;
    for (int yy = plot.top + 1; yy < plot.bottom; yy++) {
        if (yy == y + 20)
            continue;
        nOld += moved.pixel(x, yy) != plain.pixel(x, yy);
        nNew += moved.pixel(x + 40, yy) != plain.pixel(x + 40, yy);
    }
    EXPECT_EQ(nOld, 0) << "the old vertical line is gone";
    EXPECT_GT(nNew, (plot.bottom - plot.top) * 9 / 10) << "the new one runs down the plot";
    // The window shows the back buffer along the new lines.
    const QImage window = GetWindowBuffer(p->Handle());
    for (int yy = plot.top; yy < plot.bottom; yy += 7) {
        EXPECT_EQ(window.pixel(x + 40, yy), moved.pixel(x + 40, yy)) << yy;
    }
    EXPECT_NE(window, shown);
}

} // namespace

namespace {

TEST_F(RendFormTest, ACursorMoveShowsOnlyTheCrossStripsAndLeavesNoGhost)
{
    TRendForm* p = Open(m_share, 0, VP_ENTER_CURSOR);
    ASSERT_NE(p, nullptr);
    const RECT plot = PlotRect(p);
    const int x = (plot.left + plot.right) / 2 - 60, y = (plot.top + plot.bottom) / 2 - 40;
    p->FormMouseMove(p, 0, x, y);
    Key(p, VK_RETURN);
    ASSERT_EQ(p->m_bCursorMode, 1);
    p->FormMouseMove(p, 0, x, y);
    p->Update();
    // A mark in the window's picture between the old and the new cross: a move must not
    // paint over it.
    const QPoint ptMark(x + 20, y + 10);
    HDC hdc = GetDC(p->Handle());
    SetPixel(hdc, ptMark.x(), ptMark.y(), RGB(1, 2, 3));
    ReleaseDC(p->Handle(), hdc);
    const int iRenders = p->m_nRenders;
    p->FormMouseMove(p, 0, x + 40, y + 20);
    p->Update();
    EXPECT_EQ(p->m_nRenders, iRenders);
    QImage window = GetWindowBuffer(p->Handle());
    EXPECT_EQ(window.pixel(ptMark) & 0xFFFFFF, qRgb(1, 2, 3) & 0xFFFFFF) << "only the strips are painted";
    const QImage back = Back(p);
    for (int yy = plot.top + 1; yy < plot.bottom; yy += 5)
        EXPECT_EQ(window.pixel(x + 40, yy), back.pixel(x + 40, yy)) << "the new vertical line shows at " << yy;
    for (int xx = plot.left + 1; xx < plot.right; xx += 5)
        EXPECT_EQ(window.pixel(xx, y + 20), back.pixel(xx, y + 20)) << "the new horizontal line shows at " << xx;

    // Several moves, then the window's picture against a full repaint's at the same place.
    for (int i = 1; i <= 6; i++) {
        p->FormMouseMove(p, 0, x + 40 + 13 * i, y + 20 - 9 * i);
        p->Update();
    }
    window = GetWindowBuffer(p->Handle());
    InvalidateRect(p->Handle(), nullptr, FALSE);
    p->Update();
    EXPECT_EQ(p->m_nRenders, iRenders) << "the full repaint shows the same picture";
    QImage full = GetWindowBuffer(p->Handle());
    ASSERT_EQ(window.size(), full.size());
    window.setPixel(ptMark, full.pixel(ptMark));
    int nDiffer = 0;
    for (int yy = 0; yy < full.height(); yy++)
        for (int xx = 0; xx < full.width(); xx++)
            nDiffer += window.pixel(xx, yy) != full.pixel(xx, yy);
    EXPECT_EQ(nDiffer, 0) << "no trace of an earlier cross or tag";
}

} // namespace
