// The intraday chart as a pane among panes: the minute cursor after the days changed under
// it, presses into the report, the distribution and the information list (and into the
// K-line chart's lists), an arrived past day of the pane's own instrument only, the
// information list refilled after the agents open or reload, the distribution's narrow
// columns, the information window's title and the view's messages.
#include "IndicatorSources.h"
#include "MenuCloser.h"
#include "RendFixture.h"

#include "client/charts/TechForm.h"
#include "client/shell/ClientRight.h"
#include "client/shell/PaneMessages.h"
#include "client/shell/Terminal.h"
#include "client/shell/ViewAttr.h"
#include "client/shell/ViewServices.h"
#include "client/shell/Views.h"
#include "dio/DataAgent.h"
#include "dio/DataIO.h"
#include "dio/LiveQuote.h"
#include "dio/NormalClnt.h"
#include "dio/PageViews.h"
#include "mqindex/mqindex.h"
#include "platform/forms/StdCtrls.h"
#include "platform/win/VirtualKey.h"
#include "support/FormInput.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

class RendPaneTest : public RendViewTree {
protected:
    static void Key(TRendForm* p, WORD wKey)
    {
        WORD k = wKey;
        p->FormKeyDown(p, k, 0);
    }

    // A second pane beside the chart, made the active one.
    TMultiViewChild* OtherPaneActive(TMultiViewChild* p)
    {
        if (!m_pOther) {
            VIEW_ATTR_12 other = RendAttr(m_index);
            m_pOther = m_pPage->AddPane(p->m_pNode, &other, 0.5f, 1);
            ProcessMessages();
        }
        if (m_pOther)
            m_pOther->MakeActive();
        return m_pOther;
    }

    // Opens the chart, lets fnShrink leave the cursor past its day's minutes, steps with
    // the key and checks where the cursor went.
    void StepAfterShrink(const std::function<void(TRendForm*)>& fnShrink, WORD wKey)
    {
        TRendForm* p = Open(m_share);
        ASSERT_NE(p, nullptr);
        fnShrink(p);
        if (HasFatalFailure())
            return;
        ProcessMessages();
        const _TickData* pDay = p->m_Trend.GetDay(p->m_Trend.m_iCursorDay);
        ASSERT_NE(pDay, nullptr);
        ASSERT_GT(pDay->GetPointCount(), 1);
        ASSERT_GE(p->m_Trend.m_iCursorMinute, pDay->GetPointCount()) << "the cursor stands past the day's minutes";

        Key(p, wKey);
        pDay = p->m_Trend.GetDay(p->m_Trend.m_iCursorDay);
        ASSERT_NE(pDay, nullptr);
        const int n = pDay->GetPointCount();
        const int iMinute = p->m_Trend.m_iCursorMinute;
        ASSERT_GE(iMinute, 0);
        ASSERT_LT(iMinute, n) << "a minute the day has";
        EXPECT_EQ(iMinute, n - 1) << "its last minute, the nearest to where the cursor stood";
        const TrendPoint& point = pDay->GetPricePoints()[iMinute];
        EXPECT_EQ(p->m_ptLastMouse.x, point.x) << "the pointer on that point";
        EXPECT_EQ(p->m_Trend.m_iCursorX, point.x);
        RECT plot {};
        p->m_Trend.GetPlotRect(&plot);
        EXPECT_GT(point.x, plot.left);
        const std::string sPrice = p->m_apLabels[4]->Caption();
        const std::string sPercent = p->m_apLabels[8]->Caption();
        EXPECT_GT(std::atof(sPrice.c_str()), 1.0) << sPrice;
        EXPECT_EQ(sPercent.find("-100"), std::string::npos) << sPercent;
        // The next step goes on from there.
        Key(p, VK_LEFT);
        EXPECT_EQ(p->m_Trend.m_iCursorMinute, n - 2);
    }

    // The chart's pane after another was made active: a left press into the chart's grid
    // makes it active again and shows no menu; a right press does so and shows the chart's
    // menu once, where it was pressed. The K-line chart's indicator menu never shows there.
    void PressesShowOneMenu(TDrawView* v, TControl* pGrid)
    {
        ASSERT_TRUE(pGrid->Visible());
        const QPoint pt(30, 12);
        auto* pKLine = dynamic_cast<TTechForm*>(v);
        std::unique_ptr<MenuCloser> pIndicatorMenu(pKLine ? new MenuCloser(pKLine->PopupMenu2) : nullptr);
        for (Qt::MouseButton button : { Qt::LeftButton, Qt::RightButton }) {
            SCOPED_TRACE(button == Qt::LeftButton ? "left" : "right");
            ASSERT_NE(OtherPaneActive(v), nullptr);
            ASSERT_NE(m_pPage->ActivePane(), v);
            MenuCloser closer(v->PopupMenu1);
            // What the window system gives for a press: the press, and for the right button
            // the context-menu request, then the release.
            MousePress(pGrid, pt, button);
            if (button == Qt::RightButton) {
                QWidget* pWidget = ClientWidget(pGrid);
                QContextMenuEvent request(QContextMenuEvent::Mouse, pt, pWidget->mapToGlobal(pt));
                QApplication::sendEvent(pWidget, &request);
            }
            MouseRelease(pGrid, pt, button);
            ProcessMessages();
            EXPECT_EQ(m_pPage->ActivePane(), v) << "the press made the chart's pane active";
            if (button == Qt::LeftButton) {
                EXPECT_EQ(closer.m_nShown, 0);
            } else {
                EXPECT_EQ(closer.m_nShown, 1) << "one menu for one press";
                const POINT at = pGrid->ClientToScreen(POINT { pt.x(), pt.y() });
                EXPECT_TRUE(closer.FirstShownAt(at)) << closer.m_ptFirst.x() << "," << closer.m_ptFirst.y();
            }
        }
        // The menu key over the grid still shows the menu.
        MenuCloser closer(v->PopupMenu1);
        QWidget* pWidget = ClientWidget(pGrid);
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(5, 5), pWidget->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(pWidget, &request);
        ProcessMessages();
        EXPECT_EQ(closer.m_nShown, 1) << "the menu key";
        if (pIndicatorMenu) {
            EXPECT_EQ(pIndicatorMenu->m_nShown, 0) << "the indicator menu";
        }
    }

    // The pane's view replaced by a day K-line chart of the instrument, past its first show.
    TTechForm* OpenKLine(STKPTR stock)
    {
        VIEW_ATTR_12 attr(ZeroRecord {});
        InitDefaultViewAttr(VIEW_TECH, &attr);
        attr.m_Stock.Set(stock);
        attr.m_byPeriod = CYC_DAY;
        auto* p = dynamic_cast<TTechForm*>(m_pPage->ReplaceView(m_pPage->m_Panes.at(0)->m_pNode, &attr, false));
        if (p)
            PumpMessagesUntil([&] { return p->m_bShown != 0; }, 3000);
        ProcessMessages();
        return p;
    }

    TMultiViewChild* m_pOther = nullptr;
};

// ---- The minute cursor -------------------------------------------------------------------

// Whatever shrank the cursor's day, Left and Right put the cursor on a point the day has:
// the pointer on that point and the panel showing its price.
TEST_F(RendPaneTest, LeftAndRightStayWithinTheCursorDaysMinutesAfterTheDayShrank)
{
    struct CASE {
        const char* szWhat;
        std::function<void(TRendForm*)> fnShrink;
    } cases[] = {
        { "Up drops the day the cursor stood on",
          [](TRendForm* p) {
              Key(p, VK_DOWN); // yesterday in front of today
              ASSERT_EQ(p->m_Trend.GetDayCount(), 2);
              const TrendPoint* pYesterday = p->m_Trend.GetDay(0)->GetPricePoints();
              ASSERT_NE(pYesterday, nullptr);
              p->FormMouseMove(p, 0, pYesterday[0].x, pYesterday[0].y); // the pointer onto yesterday
              Key(p, VK_END); // yesterday's last minute
              ASSERT_EQ(p->m_Trend.m_iCursorDay, 0);
              Key(p, VK_UP);
          } },
        { "a reload brings fewer minutes",
          [](TRendForm* p) {
              Key(p, VK_END);
              SetClock(PackDateTime(2024, 3, 6, 9, 40)); // the market's clock went back
              p->ReloadData();
          } },
        { "Down steps a single day onto a shorter one",
          [](TRendForm* p) {
              p->ShowDate(PackDateTime(2024, 3, 5));
              ASSERT_TRUE(p->m_Trend.GetDay(0)->m_byHistory);
              Key(p, VK_END);
              Key(p, VK_DOWN); // today, 47 minutes into the session
              ASSERT_FALSE(p->m_Trend.GetDay(0)->m_byHistory);
          } },
    };
    for (const CASE& c : cases) {
        for (WORD wKey : { WORD(VK_RIGHT), WORD(VK_LEFT) }) {
            SCOPED_TRACE(std::string(c.szWhat) + (wKey == VK_RIGHT ? ", Right" : ", Left"));
            StepAfterShrink(c.fnShrink, wKey);
            SetClock(Now());
        }
    }
}

// ---- Presses into the grids --------------------------------------------------------------

// A press into the trade-detail report, the distribution or the information list makes the
// pane active; the right button shows the chart's menu once, where it was pressed.
TEST_F(RendPaneTest, PressesIntoTheGridsActivateThePaneAndTheRightButtonShowsOneMenu)
{
    TRendForm* p = OpenWithInfo(m_share);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->Panel1->Visible());
    ASSERT_NE(OtherPaneActive(p), nullptr); // the grids as they stay with two panes
    struct CASE {
        const char* szWhat;
        int iCommand; // the chart command showing the grid, 0: shown already
        TControl* pGrid;
    } cases[] = { { "information list", 0, p->StringGrid1 },
                  { "trade-detail report", 28, p->DrawGrid1 },
                  { "price-volume distribution", 30, p->DrawGrid2 } };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szWhat);
        if (c.iCommand)
            p->RunChartCommand(c.iCommand);
        ProcessMessages();
        PressesShowOneMenu(p, c.pGrid);
        if (HasFatalFailure())
            return;
        if (c.iCommand) { // Esc closes the grid
            WORD k = VK_ESCAPE;
            p->FormKeyDown(p, k, 0);
            ProcessMessages();
        }
    }
}

// On the K-line chart too: its information list, its quote page and its data list.
TEST_F(RendPaneTest, PressesIntoTheKLineChartsGridsShowOneMenu)
{
    TTechForm* p = OpenKLine(m_share);
    ASSERT_NE(p, nullptr);
    if (!p->Panel1->Visible())
        p->N5Click(nullptr);
    ASSERT_NE(OtherPaneActive(p), nullptr);
    ProcessMessages();
    ASSERT_TRUE(p->Panel1->Visible());
    {
        SCOPED_TRACE("information list");
        PressesShowOneMenu(p, p->StringGrid1);
    }
    {
        SCOPED_TRACE("quote page");
        PressesShowOneMenu(p, p->MsgPage);
    }
    SCOPED_TRACE("data list");
    p->RunChartCommand(28);
    ProcessMessages();
    PressesShowOneMenu(p, p->DrawGrid1);
}

// With a curve selected the K-line chart's own area shows the indicator menu, and its grids
// still show their menu.
TEST_F(RendPaneTest, WithACurveSelectedTheKLineChartsGridsShowTheirOwnMenu)
{
    // The K-line's formula draws the candles that a press selects.
    struct Indicators {
        Indicators()
        {
            g_IndexManager.FinishSaves();
            g_IndexManager.Clear();
        }
        ~Indicators()
        {
            g_IndexManager.FinishSaves();
            g_IndexManager.Clear();
        }
    } indicators;
    std::string sError;
    ASSERT_TRUE(ReadIndicatorSourceFile(TELVARO_INDICATOR_SOURCES, &g_IndexManager, &sError)) << sError;
    TTechForm* p = OpenKLine(m_share);
    ASSERT_NE(p, nullptr);
    if (!p->Panel1->Visible())
        p->N5Click(nullptr);
    ProcessMessages();
    ASSERT_TRUE(p->Panel1->Visible());
    CMqIndex* pHead = p->m_apPanes[0];
    ASSERT_NE(pHead, nullptr);
    const POINT ptCandle = p->CrossTarget(int(p->m_nTimes) - 3);
    ClickAt(p, QPoint(ptCandle.x, ptCandle.y));
    ProcessMessages();
    ASSERT_EQ(pHead->m_bSelected, 1) << "the press on a candle selected the K-line";

    struct CASE {
        const char* szWhat;
        TControl* pGrid;
        int iCommand; // shows the grid
    } cases[] = { { "information list", p->StringGrid1, 0 }, { "quote page", p->MsgPage, 0 },
                  { "data list", p->DrawGrid1, 28 } };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szWhat);
        if (c.iCommand)
            p->RunChartCommand(c.iCommand);
        ProcessMessages();
        PressesShowOneMenu(p, c.pGrid);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(pHead->m_bSelected, 1) << "still selected";
    }
    WORD k = VK_ESCAPE; // closes the data list
    p->FormKeyDown(p, k, 0);
    ProcessMessages();
    ASSERT_EQ(pHead->m_bSelected, 1);

    // The menu key over the chart itself.
    MenuCloser viewMenu(p->PopupMenu1);
    MenuCloser indicatorMenu(p->PopupMenu2);
    QWidget* pWidget = ClientWidget(p);
    const QPoint pt(ptCandle.x, ptCandle.y);
    QContextMenuEvent request(QContextMenuEvent::Keyboard, pt, pWidget->mapToGlobal(pt));
    QApplication::sendEvent(pWidget, &request);
    ProcessMessages();
    EXPECT_EQ(indicatorMenu.m_nShown, 1);
    EXPECT_EQ(viewMenu.m_nShown, 0);
}

// ---- An arrived past day -----------------------------------------------------------------

// A waiting day takes an arrived day of its own instrument only: another instrument's day of
// the same date leaves it waiting and asks for nothing.
TEST_F(RendPaneTest, AWaitingDayTakesOnlyItsOwnInstrumentsArrivedDay)
{
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    p->HistoryRecallDays(5);
    ASSERT_EQ(p->m_Trend.GetDayCount(), 6);
    // The demo cache holds three past days: Thursday 29 February waits for its answer.
    const PackedDateTime tWaiting = PackDateTime(2024, 2, 29);
    ASSERT_EQ(p->m_Trend.GetDay(1)->m_tDate, tWaiting);
    ASSERT_EQ(p->m_Trend.GetDay(1)->GetCount(), -1);
    ASSERT_EQ(m_requests.m_aRequests.size(), 1u);

    const STKPTR others[] = { Stock(DEMO_MARKET_SH, 3), m_index, m_future };
    for (const STKPTR& other : others) {
        SCOPED_TRACE(int(other.m_wRow));
        ASSERT_FALSE(other.m_byMarket == m_share.m_byMarket && other.m_wRow == m_share.m_wRow);
        p->Notify(VN_TREND_DAY, other, int(tWaiting), nullptr);
        EXPECT_EQ(p->m_Trend.GetDay(1)->GetCount(), -1) << "still waiting";
        EXPECT_EQ(p->m_Trend.GetDay(0)->GetCount(), -1);
        EXPECT_EQ(m_requests.m_aRequests.size(), 1u) << "nothing more asked for";
    }

    // Its own: taken (empty here), and the next older day is asked for.
    p->Notify(VN_TREND_DAY, p->Stock(), int(tWaiting), nullptr);
    EXPECT_EQ(p->m_Trend.GetDay(1)->GetCount(), 0);
    ASSERT_EQ(m_requests.m_aRequests.size(), 2u);
    EXPECT_EQ(m_requests.m_aRequests[1].tDate, PackDateTime(2024, 2, 28));
    EXPECT_EQ(m_requests.m_aRequests[1].iRow, int(m_share.m_wRow));
}

// ---- The information list ----------------------------------------------------------------

// The list goes to its newest trade when the agents open and when they reload, even while
// the user browses it; a trade appended meanwhile leaves the browsed row where it is.
TEST_F(RendPaneTest, TheInformationListGoesToTheNewestWhenTheAgentsOpenOrReload)
{
    TRendForm* p = OpenWithInfo(m_share);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->Panel1->Visible());
    TStringGrid* g = p->StringGrid1;
    p->StringGrid1DblClick(nullptr); // browse
    ASSERT_TRUE(p->BrowseMode());
    ProcessMessages();
    const int nRows = g->RowCount();
    ASSERT_GT(nRows, 20) << "the day's trades";
    auto browseBack = [&] {
        g->SetTopRow(2);
        g->SetRow(3);
        ASSERT_EQ(g->Row(), 3);
    };

    browseBack();
    Trade(m_share, g_apMarkets[m_share.m_byMarket]->m_pRealData[m_share.m_wRow].m_uLast, 300);
    ProcessMessages();
    EXPECT_EQ(g->Row(), 3) << "an appended trade leaves the browsed row";

    struct CASE {
        const char* szWhat;
        std::function<void()> fn;
    } cases[] = { { "the agents reload", [&] { p->ReloadData(); } },
                  { "the agents open", [&] { p->SubscribeViewData(0); } } };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szWhat);
        p->m_bBrowsing = true;
        browseBack();
        c.fn();
        ProcessMessages();
        EXPECT_EQ(g->Row(), g->RowCount() - 1) << "the newest trade";
        EXPECT_GT(g->TopRow(), 2);
    }
}

// ---- The distribution's columns ----------------------------------------------------------

// Columns 50, the rest less 20, 50; a middle column of 80 or less takes 30 from each side.
TEST_F(RendPaneTest, TheDistributionsNarrowMiddleColumnTakesThirtyFromEachSide)
{
    struct CASE {
        int iChartWidth;
        int aWidths[3];
    } cases[] = { { 600, { 50, 480, 50 } }, { 201, { 50, 81, 50 } }, { 200, { 20, 140, 20 } },
                  { 150, { 20, 90, 20 } } };
    TRendForm* p = Open(m_share);
    ASSERT_NE(p, nullptr);
    if (p->Panel1->Visible())
        p->N5Click(nullptr);
    p->RunChartCommand(30);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.iChartWidth);
        // The host's width less its frame is the chart's.
        const int iFrame = m_pHost->Width() - (p->ChartRect().right - p->ChartRect().left);
        m_pHost->SetBounds(0, 0, c.iChartWidth + iFrame, 620);
        ProcessMessages();
        ASSERT_EQ(p->ChartRect().right - p->ChartRect().left, c.iChartWidth);
        p->RenderIntradayChart(false);
        ASSERT_EQ(p->DrawGrid2->ColCount(), 3);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(p->DrawGrid2->ColWidths(i), c.aWidths[i]) << "column " << i;
    }
}

// ---- The information window's title ------------------------------------------------------

// The title is drawn smooth: its edges blend into the background.
TEST_F(RendPaneTest, TheInformationWindowsTitleIsDrawnSmooth)
{
    ColorScheme[CLR_NAME_TEXT] = RGB(255, 255, 0);
    TRendForm* p = OpenWithInfo(m_share);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->Panel1->Visible());
    p->PaintInfoWindow();
    const QImage page = GetWindowBuffer(p->MsgPage->Handle());
    ASSERT_GT(page.width(), 40);
    HDC hdc = GetDC(p->MsgPage->Handle());
    HGDIOBJ hOld = SelectObject(hdc, g_apViewFonts[0]);
    const int iTitle = TextExtent(hdc, "0").cy;
    SelectObject(hdc, hOld);
    ReleaseDC(p->MsgPage->Handle(), hdc);
    const QRgb back = qRgb(0, 0, 0), name = qRgb(255, 255, 0);
    int nName = 0, nShades = 0;
    for (int y = 2; y < 2 + iTitle && y < page.height(); y++)
        for (int x = 0; x < page.width(); x++) {
            const QRgb c = page.pixel(x, y) | 0xFF000000;
            nName += c == name;
            nShades += c != name && c != back;
        }
    EXPECT_GT(nName, 10) << "the title is there";
    EXPECT_GT(nShades, 10) << "blended edges";
}

// ---- The view's messages -----------------------------------------------------------------

// The messages only the chart windows handle keep numbers apart from every message the main
// window, its pages and panes, the login and the data core's clients use, so that none is taken
// for another where they meet (a pane's messages pass through the page and the main window).
TEST(RendMessages, TheChartsMessagesKeepTheirOwnNumbers)
{
    const struct {
        const char* szName;
        UINT uMessage;
    } charts[] = { { "UM_DETAIL_SCROLL", UM_DETAIL_SCROLL }, { "UM_CHART_REPORT", UM_CHART_REPORT },
                   { "UM_REND_NOTICES", UM_REND_NOTICES }, { "UM_TECH_STEP_RELOAD", UM_TECH_STEP_RELOAD } },
      others[] = {
          // The main window's and its context's.
          { "UM_INDEX_SELECT", UM_INDEX_SELECT }, { "UM_INDEX_CHANGED", UM_INDEX_CHANGED },
          { "UM_STYLE_CHANGED", UM_STYLE_CHANGED }, { "UM_FRAME_SHOWN", UM_FRAME_SHOWN },
          { "UM_ALARM_SHOW", UM_ALARM_SHOW }, { "UM_MESSENGER_SHOW", UM_MESSENGER_SHOW },
          { "UM_LINK_INSTRUMENT", UM_LINK_INSTRUMENT }, { "UM_MESSENGER", UM_MESSENGER },
          { "UM_QUICK_ORDER", UM_QUICK_ORDER }, { "UM_RESUBSCRIBE", UM_RESUBSCRIBE },
          { "UM_BLOCK_DELETED", UM_BLOCK_DELETED }, { "UM_KLINE_PROPS_CHANGED", UM_KLINE_PROPS_CHANGED },
          { "UM_TRADE_WINDOW_SET", UM_TRADE_WINDOW_SET }, { "UM_TRADE_WINDOW_CLEAR", UM_TRADE_WINDOW_CLEAR },
          { "UM_LOGIN_UPDATE_MARKETS", UM_LOGIN_UPDATE_MARKETS }, { "UM_LOGIN_NEXT_SERVER", UM_LOGIN_NEXT_SERVER },
          // The pages' and panes'.
          { "UM_NEWS_OPEN", UM_NEWS_OPEN }, { "UM_PANE_ZOOM", UM_PANE_ZOOM }, { "UM_PANE_RESTORE", UM_PANE_RESTORE },
          { "UM_PANE_SPLIT_H", UM_PANE_SPLIT_H }, { "UM_PANE_SPLIT_V", UM_PANE_SPLIT_V },
          { "UM_PANE_CLOSE", UM_PANE_CLOSE }, { "UM_PANE_SHOW_BOARD", UM_PANE_SHOW_BOARD },
          { "UM_PANE_SHOW_TICK", UM_PANE_SHOW_TICK }, { "UM_PANE_SHOW_TREND", UM_PANE_SHOW_TREND },
          { "UM_PANE_SHOW_KLINE", UM_PANE_SHOW_KLINE }, { "UM_PANE_SHOW_F10", UM_PANE_SHOW_F10 },
          { "UM_PANE_SHOW_NEWS", UM_PANE_SHOW_NEWS }, { "UM_PANE_BACK", UM_PANE_BACK },
          { "UM_PANE_FIRST_SHOW", UM_PANE_FIRST_SHOW }, { "UM_PANE_SHIFT_LEFT", UM_PANE_SHIFT_LEFT },
          { "UM_PANE_SHIFT_RIGHT", UM_PANE_SHIFT_RIGHT }, { "UM_PAGE_UNREAD", UM_PAGE_UNREAD },
          { "UM_BOARD_SORT", UM_BOARD_SORT }, { "UM_DROP_INSTRUMENT", UM_DROP_INSTRUMENT },
          // The data core's and the login's.
          { "UM_FRAME_NOTIFY", UM_FRAME_NOTIFY }, { "UM_CLIENT_CLOSED", UM_CLIENT_CLOSED },
          { "UM_SORT_ANSWER", UM_SORT_ANSWER }, { "UM_SERVER_TEXT", UM_SERVER_TEXT },
          { "UM_NEWS_FLASH", UM_NEWS_FLASH }, { "UM_AGENT_DATA", UM_AGENT_DATA },
          { "UM_INFO_ARRIVED", UM_INFO_ARRIVED }, { "UM_LOGIN_ERROR", UM_LOGIN_ERROR },
          { "UM_LOGIN_SYNC_MARKET", UM_LOGIN_SYNC_MARKET }, { "UM_LOGIN_DONE", UM_LOGIN_DONE },
          { "UM_LOGIN_SEARCH", UM_LOGIN_SEARCH }, { "UM_LOGIN_CONNECT", UM_LOGIN_CONNECT },
          { "UM_LOGIN_VERSION", UM_LOGIN_VERSION },
      };
    for (size_t i = 0; i < std::size(charts); i++) {
        EXPECT_GT(charts[i].uMessage, UINT(WM_USER)) << charts[i].szName;
        for (size_t j = i + 1; j < std::size(charts); j++)
            EXPECT_NE(charts[i].uMessage, charts[j].uMessage) << charts[i].szName << " and " << charts[j].szName;
        for (const auto& other : others)
            EXPECT_NE(charts[i].uMessage, other.uMessage) << charts[i].szName << " and " << other.szName;
    }
}

} // namespace
