// The K-line chart live: the main window logged in to the loopback quote server over TCP,
// a K-line pane of a share whose day bars, ex-rights weights (answer 18) and quotes come
// from the server.
#include "shell/ShellFixture.h"

#include "client/charts/Register.h"
#include "client/shell/PaneMessages.h"
#include "client/shell/Registry.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/CachePath.h"
#include "dio/DayStep.h"
#include "dio/NormalClnt.h"
#include "platform/core/PlatFile.h"
#include "support/ProgramFolder.h"
#include "support/TestServer.h"

#include "TechFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <vector>

namespace {

constexpr WORD kShareRow = 10;

// Sixty weekdays of day bars before the test's day, stamped at 15:00.
std::vector<BarRecord> ServerDayBars()
{
    std::vector<BarRecord> bars;
    PackedDateTime t = PackDateTime(2023, 12, 1, 15, 0);
    DWORD uClose = 1000;
    while (bars.size() < 60) {
        const int iWeekDay = GetWeekDay(t);
        if (iWeekDay != 0 && iWeekDay != 6) {
            BarRecord b {};
            b.m_tTime = t;
            b.m_uOpen = uClose;
            uClose = uClose + (bars.size() % 3 == 0 ? 7 : 0) - (bars.size() % 5 == 0 ? 9 : 0) + 2;
            b.m_uClose = uClose;
            b.m_uHigh = std::max(b.m_uOpen, b.m_uClose) + 3;
            b.m_uLow = std::min(b.m_uOpen, b.m_uClose) - 3;
            b.m_fVolume = 100000.0f + float(bars.size()) * 10.0f;
            b.m_fAmount = b.m_fVolume * float(uClose);
            bars.push_back(b);
        }
        IncDay(&t);
    }
    return bars;
}

} // namespace

class TechLiveTest : public ShellTest {
protected:
    PartRegistry m_savedParts;

    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(LoadDefaultIndicators());
        m_savedParts = Parts();
        RegisterCharts(Parts());
    }

    void TearDown() override
    {
        CloseFrame();
        Parts() = m_savedParts;
        g_IndexManager.FinishSaves();
        g_IndexManager.Clear();
        ShellTest::TearDown();
    }

    // The share's bar file of a kind ("day", "min") in the server's tree.
    void WriteServerBars(const char* szKind, const char* szExt, const std::vector<BarRecord>& bars)
    {
        ASSERT_TRUE(EnterProgramFolder(m_server));
        char szPath[MAX_PATH_LEN];
        char szCode[16];
        std::snprintf(szCode, sizeof szCode, "0%05d", kShareRow);
        ASSERT_TRUE(StockFilePath(szPath, m_markets[0], szKind, szCode, szExt));
        const std::string sPath(szPath);
        CreateFolderPath(sPath.substr(0, sPath.rfind('\\') + 1).c_str());
        ASSERT_TRUE(WriteFileReplacing(szPath, bars.data(), bars.size() * sizeof(BarRecord)));
        ASSERT_TRUE(EnterProgramFolder(m_client));
    }

    TTechForm* LogInAndShowChart()
    {
        WriteServerBars("day", ".day", ServerDayBars());
        QUOTESERVEROPTIONS options;
        options.live.iRoundMs = 50;
        CQuoteServer& server = StartServer(options);
        ListLoopbackServer(server.GetPort());
        StartUpWithLogin();
        if (!g_pNormalClnt)
            return nullptr;
        TMFrameAccess::Timer1(Frame())->SetEnabled(false);
        Frame().FormShow(nullptr);
        if (!TMFrameAccess::m_pPage(Frame()))
            return nullptr;
        ProcessMessages();
        TMultiViewMain* pPage = TMFrameAccess::m_pPage(Frame());
        TMultiViewChild* pPane = pPage->ActivePane() ? pPage->ActivePane() : pPage->m_Panes.at(0);
        return ShowTechChart(pPage, pPane, STKPTR(0, 0, kShareRow), CYC_DAY);
    }
};

TEST_F(TechLiveTest, HistoryWeightsAndLiveQuotesReachTheChart)
{
    TTechForm* pChart = LogInAndShowChart();
    ASSERT_NE(pChart, nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return pChart->m_bShown != 0; }, 5000));

    // The history download ends with the bars on the chart and no progress left.
    ASSERT_TRUE(PumpMessagesUntil([&] { return pChart->m_nBars >= 60; }, 10000)) << pChart->m_nBars;
    EXPECT_EQ(pChart->m_nLoadPercent, 100);
    const std::vector<BarRecord> server = ServerDayBars();
    EXPECT_EQ(DateTimeDate(pChart->m_aBars[0].m_tTime), DateTimeDate(server[0].m_tTime));
    EXPECT_EQ(pChart->m_aBars[10].m_uClose, server[10].m_uClose);

    // Answer 18: two events; forward adjustment changes the bars before them.
    ASSERT_TRUE(PumpMessagesUntil([&] { return pChart->m_nWeights == 2; }, 10000)) << pChart->m_nWeights;
    EXPECT_LE(pChart->m_pWeights[0].m_tDate, pChart->m_pWeights[1].m_tDate);
    pChart->N25Click(pChart->N27);
    EXPECT_NE(pChart->m_aBars[0].m_uClose, server[0].m_uClose);
    EXPECT_EQ(pChart->m_aBars[server.size() - 1].m_uClose, server.back().m_uClose);
    pChart->N25Click(pChart->N25);
    EXPECT_EQ(pChart->m_aBars[0].m_uClose, server[0].m_uClose);

    // Live quotes append: pane 0 and the sub-pane (VOL) at once; the tick has nothing left.
    pChart->ChartTick();
    const TechCalcCounters before = pChart->m_Counters;
    ASSERT_TRUE(PumpMessagesUntil([&] { return pChart->m_Counters.uHeadCalcs > before.uHeadCalcs + 1; }, 10000));
    const TechCalcCounters live = pChart->m_Counters;
    EXPECT_FALSE(pChart->m_bPendingIncr);
    EXPECT_GT(live.uSubPaneCalcs, before.uSubPaneCalcs);
    EXPECT_GT(live.uChainCalcs, before.uChainCalcs);
    pChart->Notify(VN_TIMER, STKPTR(255, 255, STK_NO_ROW), 3, nullptr);
    EXPECT_EQ(pChart->m_Counters.uSubPaneCalcs, live.uSubPaneCalcs);
    EXPECT_EQ(pChart->m_Counters.uChainCalcs, live.uChainCalcs);
}

// Five-minute bars of the three weekdays before the server's day; none of that day.
static std::vector<BarRecord> ServerFiveMinuteBars(PackedDateTime tToday)
{
    std::vector<BarRecord> bars;
    PackedDateTime d = DateTimeDate(tToday);
    std::vector<PackedDateTime> days;
    while (days.size() < 3) {
        DecDay(&d);
        if (GetWeekDay(d) != 0 && GetWeekDay(d) != 6)
            days.insert(days.begin(), d);
    }
    for (PackedDateTime day : days)
        for (int m = 9 * 60 + 35; m <= 15 * 60; m += 5) {
            BarRecord b {};
            b.m_tTime = day | PackDateTime(0, 0, 0, m / 60, m % 60);
            b.m_uOpen = b.m_uClose = 1000;
            b.m_uHigh = 1004;
            b.m_uLow = 996;
            b.m_fVolume = 300;
            b.m_fAmount = 300000;
            bars.push_back(b);
        }
    return bars;
}

// Switched to 15 minutes again, the chart shows the current bar at once with the trades that
// came live, not the trend as the cache holds it until the server answers.
TEST_F(TechLiveTest, ASwitchBackToFifteenMinutesShowsTheCurrentBarAtOnce)
{
    TTechForm* pChart = LogInAndShowChart();
    ASSERT_NE(pChart, nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return pChart->m_nBars >= 60; }, 10000)) << pChart->m_nBars;
    const PackedDateTime tToday = DateTimeDate(g_apMarkets[0]->m_sToday);
    const std::vector<BarRecord> bars = ServerFiveMinuteBars(tToday);
    WriteServerBars("min", ".min", bars);
    ASSERT_FALSE(HasFatalFailure());

    const RealDataRecord& real = g_apMarkets[0]->m_pRealData[kShareRow];
    auto Current = [&] {
        return pChart->m_nBars > 0 && DateTimeDate(pChart->m_aBars[pChart->m_nBars - 1].m_tTime) == tToday;
    };
    pChart->SetPeriod(CYC_15MIN);
    ASSERT_TRUE(PumpMessagesUntil([&] { return pChart->m_nBars > bars.size() / 3 && Current(); }, 10000))
        << pChart->m_nBars;
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        // Trades go on while the day bars show.
        pChart->SetPeriod(CYC_DAY);
        const float fVolume = real.m_fVolume;
        ASSERT_TRUE(PumpMessagesUntil([&] { return real.m_fVolume > fVolume; }, 10000));
        pChart->SetPeriod(CYC_15MIN);
        ASSERT_TRUE(Current()) << pChart->m_nBars;
        EXPECT_EQ(pChart->m_aBars[pChart->m_nBars - 1].m_uClose, real.m_uLast);
    }
}
