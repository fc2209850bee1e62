// The intraday chart live: the main window logged in to the loopback quote server over TCP,
// serving the demo tree; the chart in the page's pane follows the feed, and a recalled day
// that the client's cache lacks is asked for, arrives and is drawn.
#include "shell/ShellFixture.h"

#include "client/charts/ChartAgent.h"
#include "client/charts/Register.h"
#include "client/charts/RendForm.h"
#include "client/shell/MultiView.h"
#include "client/shell/Registry.h"
#include "client/shell/Views.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/CachePath.h"
#include "dio/MarketData.h"
#include "dio/NormalClnt.h"
#include "dio/UtilData.h"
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
    PartRegistry m_savedParts;

    void SetUp() override
    {
        ShellTest::SetUp();
        // The served tree is the demo generator's: a Wednesday, 10:00 in the markets.
        ASSERT_TRUE(EnterProgramFolder(m_server));
        std::string sError;
        ASSERT_TRUE(GenerateDemoTree(SmallDemoOptions(5, TreeTime()), &sError)) << sError;
        ASSERT_TRUE(EnterProgramFolder(m_client));
        m_savedParts = Parts();
        RegisterCharts(Parts());
    }

    void TearDown() override
    {
        CloseFrame();
        Parts() = m_savedParts;
        ShellTest::TearDown();
    }

    virtual PackedDateTime TreeTime() const { return PackDateTime(2024, 3, 6, 10, 0); }

    void LogIn() { LogIn(QuoteOptions()); }

    static QUOTESERVEROPTIONS QuoteOptions()
    {
        QUOTESERVEROPTIONS options;
        options.live.iRoundMs = 20;
        options.live.iMinuteMs = 250;
        options.live.iStartMinute = 120; // 02:00 UTC, 10:00 in the markets
        return options;
    }

    void LogIn(const QUOTESERVEROPTIONS& options)
    {
        CQuoteServer& server = StartServer(options);
        ListLoopbackServer(server.GetPort());
        StartUpWithLogin();
        ASSERT_NE(g_pNormalClnt, nullptr);
        TMFrameAccess::Timer1(Frame())->SetEnabled(false);
        Frame().FormShow(nullptr);
        ASSERT_NE(TMFrameAccess::m_pPage(Frame()), nullptr);
        ProcessMessages();
    }

    TRendForm* OpenTrend(STKPTR stock)
    {
        VIEW_ATTR_12 attr { ZeroRecord {} };
        attr.m_nType = VIEW_REND;
        attr.m_Stock.Set(stock);
        TMultiViewMain* pPage = TMFrameAccess::m_pPage(Frame());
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

    // A picture for a person to look at, when asked for.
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

// The served tree, the feed and the terminal on one date, a few minutes into the morning
// session: on a weekday the feed's minutes land at their slots and none lies past the current
// minute; a Sunday has no session: the server serves Friday's as it closed and nothing trades
// (a feed that traded anyway would put its price at the day's last minute).
struct SessionCase {
    const char* szName;
    PackedDateTime tDay;
    bool bSession;
};

class RendSessionTest : public RendLiveTest, public ::testing::WithParamInterface<SessionCase> {
protected:
    static constexpr int kStartUtc = 93; // 01:33 UTC, 09:33 in the markets

    PackedDateTime TreeTime() const override { return GetParam().tDay | (9u << 6) | 33u; }

    // The terminal takes its date from the clock at the start; here the session's date.
    void LogInOnTheDay()
    {
        const PackedDateTime tDay = GetParam().tDay;
        TUtilData::m_sCurrentTime = tDay | (kStartUtc / 60) << 6 | (kStartUtc % 60);
        QUOTESERVEROPTIONS options = QuoteOptions();
        options.live.iMinuteMs = 1000;
        options.live.iStartMinute = kStartUtc;
        options.live.tDay = tDay;
        options.live.bEveryDay = false;
        LogIn(options);
        for (int m = 0; m < g_nMarketCount; m++) {
            TMarketData* pMarket = g_apMarkets[m];
            if (!pMarket)
                continue;
            pMarket->m_sToday = tDay | (DateTimeHour(pMarket->m_sToday) << 6) | DateTimeMinute(pMarket->m_sToday);
            for (auto& t : pMarket->m_asClassDate)
                t = tDay;
        }
    }

    static STKPTR ShanghaiIndex()
    {
        const TMarketData* pMarket = g_apMarkets[0];
        for (DWORD i = 0; pMarket && i < pMarket->m_uStockCount; i++) {
            const NameTableRow& row = pMarket->m_pNameTable[i];
            if (std::strncmp(row.m_szCode, "000001", sizeof row.m_szCode) == 0)
                return STKPTR(0, row.m_byClass, WORD(i));
        }
        return STKPTR(0, 0, 0xFFFF);
    }
};

TEST_P(RendSessionTest, LiveMinutesLandAtTheirMinutesAndNoneLiesBeyondNow)
{
    LogInOnTheDay();
    const STKPTR index = ShanghaiIndex();
    ASSERT_NE(index.m_wRow, 0xFFFF);
    TRendForm* p = OpenTrend(index);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(IsAgentHandle(p->m_nTrendAgent));
    const TMarketData* pMarket = g_apMarkets[0];
    const RealDataRecord& real = pMarket->m_pRealData[index.m_wRow];
    // The subscription's first item brings the served snapshot.
    ASSERT_TRUE(PumpMessagesUntil([&] { return real.m_fVolume > 0; }, 10000));
    const float fVolumeAtStart = real.m_fVolume;
    // Three simulated minutes of rounds.
    ASSERT_TRUE(PumpMessagesUntil([&] { return pMarket->m_wCurrentMinute >= 9 * 60 + 36; }, 15000));
    ProcessMessages();
    const int iNow = pMarket->m_wCurrentMinute;
    const _TickData* pToday = p->m_Trend.GetDay(0);
    ASSERT_NE(pToday, nullptr);
    const CDataAgent* pAgent = CDataAgent::FromIndex(p->m_nTrendAgent);
    if (!GetParam().bSession) {
        EXPECT_EQ(real.m_fVolume, fVolumeAtStart) << "no trade on a day without a session";
        // Friday's whole session, its opening and every minute to the close.
        const int nDay = pMarket->TradingMinutes(index.m_byClass) + 1;
        ASSERT_TRUE(PumpMessagesUntil([&] { return p->m_Trend.GetDay(0)->GetCount() == nDay; }, 10000))
            << "points: " << p->m_Trend.GetDay(0)->GetCount();
        pToday = p->m_Trend.GetDay(0);
        EXPECT_EQ(pToday->m_tDate, PackDateTime(2024, 3, 8));
        EXPECT_EQ(pToday->m_byHistory, 0) << "shown as the current day";
        EXPECT_EQ(int(pAgent->m_uCount), nDay);
        const TrendRecord& close = pToday->GetRecords()[nDay - 1];
        EXPECT_EQ(close.m_uPrice, real.m_uLast) << "the close is the snapshot's last price";
        double fDay = 0;
        for (int i = 0; i < nDay; i++)
            fDay += pToday->GetRecords()[i].m_fVolume; // per minute once loaded
        EXPECT_NEAR(fDay, real.m_fVolume, real.m_fVolume * 1e-4) << "the minutes add up to the day's volume";
        const TrendPoint& last = pToday->GetPricePoints()[nDay - 1];
        EXPECT_EQ(last.iHour * 60 + last.iMinute, 15 * 60);
        RECT plot {};
        p->m_Trend.GetPlotRect(&plot);
        EXPECT_GT(last.x, plot.right - (plot.right - plot.left) / 20) << "drawn to the plot's right end";
        // More rounds go by: still nothing trades and the day stays as it closed.
        ASSERT_TRUE(PumpMessagesUntil([&] { return pMarket->m_wCurrentMinute >= 9 * 60 + 38; }, 15000));
        ProcessMessages();
        EXPECT_EQ(real.m_fVolume, fVolumeAtStart);
        EXPECT_EQ(p->m_Trend.GetDay(0)->GetCount(), nDay);
        EXPECT_EQ(p->m_Trend.GetDay(0)->GetRecords()[nDay - 1].m_uPrice, real.m_uLast);
        // The days before still come from the server: Thursday in front of Friday.
        WORD k = VK_DOWN;
        p->FormKeyDown(p, k, 0);
        ASSERT_EQ(p->m_Trend.GetDayCount(), 2);
        EXPECT_EQ(p->m_Trend.GetDay(0)->m_tDate, PackDateTime(2024, 3, 7));
        EXPECT_TRUE(PumpMessagesUntil([&] { return p->m_Trend.GetDay(0)->GetCount() == nDay; }, 15000))
            << "Thursday's points: " << p->m_Trend.GetDay(0)->GetCount();
        EXPECT_EQ(p->m_Trend.GetDay(1)->m_tDate, PackDateTime(2024, 3, 8));
        return;
    }
    EXPECT_GT(real.m_fVolume, fVolumeAtStart) << "the feed trades";
    // Point 0 is the opening; point k the k-th minute from 09:30.
    const int iCurrent = iNow - (9 * 60 + 30) + 1;
    const int n = pToday->GetCount();
    EXPECT_EQ(int(pAgent->m_uCount), n);
    EXPECT_GE(n, 4) << "the served minutes 09:30 to 09:32 and the opening";
    EXPECT_LE(n, iCurrent + 1) << "no point beyond the current minute";
    EXPECT_GE(n, iCurrent) << "the live minutes are there";
    const TrendPoint& last = pToday->GetPricePoints()[n - 1];
    EXPECT_LE(last.iHour * 60 + last.iMinute, iNow + 1);
    EXPECT_GE(last.iHour * 60 + last.iMinute, 9 * 60 + 35);
    // The points left of the current minute: the plot's right end is 15:00, far away.
    RECT plot {};
    p->m_Trend.GetPlotRect(&plot);
    EXPECT_LT(last.x, plot.left + (plot.right - plot.left) / 4);
    // Every minute's price is the index's, none the previous close repeated to the end.
    EXPECT_EQ(pToday->GetRecords()[n - 1].m_uPrice, real.m_uLast);
}

INSTANTIATE_TEST_SUITE_P(, RendSessionTest,
                         ::testing::Values(SessionCase { "Wednesday", PackDateTime(2024, 3, 6), true },
                                           SessionCase { "Sunday", PackDateTime(2024, 3, 10), false }),
                         [](const ::testing::TestParamInfo<SessionCase>& info) { return info.param.szName; });

} // namespace
