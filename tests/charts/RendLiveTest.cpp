// The intraday chart live: the main window logged in to the loopback quote server over TCP,
// serving the demo tree; the chart in the page's pane follows the feed, and a recalled day
// that the client's cache lacks is asked for, arrives and is drawn.
#include "shell/ShellFixture.h"

#include "client/charts/ChartAgent.h"
#include "client/charts/ChartsViews.h"
#include "client/charts/RendForm.h"
#include "client/shell/MultiView.h"
#include "client/shell/Views.h"
#include "dio/CachePath.h"
#include "dio/MarketData.h"
#include "dio/NormalClnt.h"
#include "platform/core/PlatFile.h"
#include "platform/win/VirtualKey.h"
#include "support/TestServer.h"
#include "tools/demogen/DemoTree.h"

#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

class RendLiveTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // The served tree is the demo generator's: a Wednesday, 10:00 in the markets.
        ASSERT_TRUE(EnterProgramFolder(m_server));
        std::string sError;
        ASSERT_TRUE(GenerateDemoTree(SmallDemoOptions(5, PackDateTime(2024, 3, 6, 10, 0)), &sError)) << sError;
        ASSERT_TRUE(EnterProgramFolder(m_client));
        RegisterChartsViews();
    }

    void TearDown() override
    {
        CloseFrame();
        SetViewMaker(VIEW_REND, nullptr);
        ShellTest::TearDown();
    }

    void LogIn()
    {
        QUOTESERVEROPTIONS options;
        options.live.iRoundMs = 20;
        options.live.iMinuteMs = 250;
        options.live.iStartMinute = 120; // 02:00 UTC, 10:00 in the markets
        CQuoteServer& server = StartServer(options);
        ListLoopbackServer(server.GetPort());
        StartUpWithLogin();
        ASSERT_NE(g_pNormalClnt, nullptr);
        Frame().Timer1->SetEnabled(false);
        Frame().FormShow(nullptr);
        ASSERT_NE(Frame().m_pPage, nullptr);
        ProcessMessages();
    }

    TRendForm* OpenTrend(STKPTR stock)
    {
        VIEW_ATTR_12 attr { ZeroRecord {} };
        attr.m_nType = VIEW_REND;
        attr.m_Stock.Set(stock);
        TMultiViewMain* pPage = Frame().m_pPage;
        TMultiViewChild* pPane = pPage->ActivePane() ? pPage->ActivePane() : pPage->m_Panes.at(0);
        auto* p = dynamic_cast<TRendForm*>(pPage->ReplaceView(pPane->m_pNode, &attr, true));
        if (p)
            PumpMessagesUntil([&] { return p->m_bShown != 0; }, 5000);
        return p;
    }
};

TEST_F(RendLiveTest, TheFeedMovesTheChartAndARecalledDayComesFromTheServer)
{
    LogIn();
    const STKPTR share(0, 1, 2);
    TRendForm* p = OpenTrend(share);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(IsAgentHandle(p->m_nTrendAgent));
    // Today's minutes come from the server, then the feed appends and the chart follows.
    ASSERT_TRUE(PumpMessagesUntil([&] { return p->m_Trend.GetDayCount() == 1 && p->m_Trend.GetDay(0)->GetCount() > 0; },
                                  10000));
    const int iRenders = p->m_nRenders;
    const int iMinutes = p->m_Trend.GetDay(0)->GetCount();
    // The feed's pace depends on the machine: wait for its effect, not for a number of notices.
    ASSERT_TRUE(PumpMessagesUntil([&] { return p->m_nRenders > iRenders; }, 40000)) << "live notices render";
    ASSERT_TRUE(PumpMessagesUntil([&] { return p->m_Trend.GetDay(0)->GetCount() > iMinutes; }, 40000))
        << "the feed's minutes extend today";

    // Yesterday is not in the client's cache: asked for with the view's request id, it
    // arrives, the chain loads it and the chart shows two days.
    WORD k = VK_DOWN;
    p->FormKeyDown(p, k, 0);
    ASSERT_EQ(p->m_Trend.GetDayCount(), 2);
    const _TickData* pYesterday = p->m_Trend.GetDay(0);
    EXPECT_EQ(pYesterday->m_tDate, PackDateTime(2024, 3, 5));
    ASSERT_TRUE(PumpMessagesUntil([&] { return p->m_Trend.GetDay(0)->GetCount() > 100; }, 15000))
        << "the day arrived through VN_TREND_DAY (count " << p->m_Trend.GetDay(0)->GetCount() << ")";
    // The refresh throws the instrument's cache away once; a second one within two seconds
    // does nothing.
    const NameTableRow* pRow = GetNameRow(share);
    ASSERT_NE(pRow, nullptr);
    char szCode[sizeof pRow->m_szCode + 1] = {};
    std::memcpy(szCode, pRow->m_szCode, sizeof pRow->m_szCode);
    char szTrend[MAX_PATH_LEN];
    ASSERT_TRUE(StockFilePath(szTrend, g_apMarkets[0]->m_sInfo, "trend", szCode, ".trn"));
    ASSERT_GT(GetFileSize(szTrend), 0) << "the arrived day was merged into the trend cache";
    p->RefreshData();
    EXPECT_LT(GetFileSize(szTrend), 1) << "deleted by the refresh";
    const char kMark[] = "kept";
    ASSERT_TRUE(WriteFileReplacing(szTrend, kMark, sizeof kMark));
    p->RefreshData();
    EXPECT_EQ(GetFileSize(szTrend), int64_t(sizeof kMark)) << "a second refresh at once is ignored";
    ProcessMessages();

    if (const char* szShots = std::getenv("TELVARO_SHOTS")) {
        // The test tree has no colour scheme: a dark one for the picture.
        const std::pair<int, COLORREF> scheme[] = {
            { CLR_AXIS, RGB(128, 0, 0) },          { CLR_TITLE_TEXT, RGB(192, 192, 192) },
            { CLR_BELOW, RGB(0, 255, 0) },         { CLR_EQUAL, RGB(255, 255, 255) },
            { CLR_ABOVE, RGB(255, 64, 64) },       { CLR_CAPTION, RGB(255, 255, 0) },
            { CLR_VOLUME, RGB(0, 255, 255) },      { CLR_PRICE_LINE, RGB(250, 250, 250) },
            { CLR_AVERAGE_LINE, RGB(255, 200, 0) }, { CLR_HISTORY_DAY, RGB(0, 0, 48) } };
        for (const auto& [i, cr] : scheme)
            ColorScheme[i] = cr;
        p->RenderIntradayChart(false);
        DcImage(p->BackDC()).save(QString::fromLocal8Bit(szShots) + "/rend-live-two-days.png");
    }
}

} // namespace
