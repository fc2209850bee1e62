// The chart models fed the way the intraday view feeds them: inside the agents' sent
// UM_AGENT_DATA, from the items read in place, on the demo tree.
#include "client/charts/ChartAgent.h"
#include "client/charts/DistributePrice.h"
#include "client/charts/MultiTrend.h"
#include "client/charts/TickChart.h"
#include "dio/AgentFixture.h"

namespace {

// A weekday in the morning session: ModelsHoldTheAgentsDay expects the trend day to carry this
// very date, 6 March 2024, with the time of day dropped.
const PackedDateTime s_tNow = PackDateTime(2024, 3, 6, 10, 17);

class ModelsFromAgentsTest : public AgentTree {
protected:
    // Runs the base set-up and generates the market data before anything is opened. The stock goes
    // into m_attr before the window and agents exist, because OnAgentData hands m_attr to each
    // model it rebuilds.
    void SetUp() override
    {
        AgentTree::SetUp();
        Generate(s_tNow);
        m_attr.m_Stock.Set(m_share);
        m_hWnd = NewWindow([this](WPARAM, LPARAM lParam) { OnAgentData(static_cast<int>(lParam)); });
        m_iTick = CDataAgent::Open(m_share, DA_TICK, 0, m_hWnd, DA_USER_WINDOW);
        m_iTrend = CDataAgent::Open(m_share, DA_TREND, 0, m_hWnd, DA_USER_WINDOW);
        ASSERT_TRUE(IsAgentHandle(m_iTick));
        ASSERT_TRUE(IsAgentHandle(m_iTrend));
        // The first build is made by hand. A notice sent while Open was still running would find
        // m_iTick or m_iTrend at -1, match neither branch and rebuild nothing.
        OnAgentData(m_iTick);
        OnAgentData(m_iTrend);
    }

    // Each Close repeats the window and the DA_USER_WINDOW kind its Open was given, and both come
    // before the base class takes its tree down.
    void TearDown() override
    {
        CDataAgent::Close(m_iTrend, m_hWnd, DA_USER_WINDOW);
        CDataAgent::Close(m_iTick, m_hWnd, DA_USER_WINDOW);
        AgentTree::TearDown();
    }

    // What the view does with a notice: rebuild the model of the agent that spoke.
    void OnAgentData(int iAgent)
    {
        m_nNotices++;
        // Checked before the comparisons so that an unknown index never reaches AgentItems. Both
        // members also hold -1 until opened, so a notice carrying -1 could otherwise match.
        if (!IsAgentHandle(iAgent))
            return;
        if (iAgent == m_iTick) {
            // Items are fetched anew at every notice, since the tick chart keeps the pointer it is
            // given instead of copying the records.
            const TickRecord* pTicks = nullptr;
            const int n = static_cast<int>(AgentItems(iAgent, &pTicks));
            m_dist.SetTicks(pTicks, n);
            m_dist.Build(&m_attr);
            m_tick.SetTicks(pTicks, n, &m_attr);
            m_tick.SetRectAndMargins({ 0, 0, 1200, 700 }, 60, 60, 18, 30, 16);
            m_tick.Layout(&m_attr);
            m_nRebuilds++;
        } else if (iAgent == m_iTrend) {
            const TrendRecord* pPoints = nullptr;
            const int n = static_cast<int>(AgentItems(iAgent, &pPoints));
            m_trend.LoadToday(pPoints, n, &m_attr);
            m_trend.SetRect({ 0, 0, 1200, 700 });
            m_trend.Layout(&m_attr, 60, 60, 18, 30, 16);
            m_nRebuilds++;
        }
    }

    // Plays one trade into the live quote record. The day's volume grows by fVolume while the last
    // volume is replaced by it. The agents' notices are sent, not posted, so the models are
    // already rebuilt when this returns.
    void Trade(DWORD uPrice, float fVolume)
    {
        RealDataRecord& real = g_apMarkets[m_share.m_byMarket]->m_pRealData[m_share.m_wRow];
        real.m_uLast = uPrice;
        real.m_fVolume += fVolume;
        real.m_fLastVolume = fVolume;
        CDataAgent::PutRealData(m_share, &real, 0x100 | 0x200);
    }

    const STKPTR m_share = Stock(DEMO_MARKET_SH, 1);
    VIEW_ATTR_12 m_attr { ZeroRecord {} };
    HWND m_hWnd = nullptr;
    int m_iTick = -1;
    int m_iTrend = -1;
    int m_nNotices = 0;
    int m_nRebuilds = 0;
    CDistributePrice m_dist;
    _Tick m_tick;
    CMultiTrend m_trend;
};

TEST_F(ModelsFromAgentsTest, ModelsHoldTheAgentsDay)
{
    const TickRecord* pTicks = nullptr;
    const UINT uTicks = AgentItems(m_iTick, &pTicks);
    ASSERT_GT(uTicks, 10u);
    int64_t iVolume = 0;
    // Each tick's volume is cut to a whole number before it is added, so the sum is exact and can
    // be compared for equality.
    for (UINT i = 0; i < uTicks; i++)
        iVolume += static_cast<int64_t>(pTicks[i].m_fVolume);
    EXPECT_EQ(m_dist.GetTotalVolume(), iVolume);
    EXPECT_EQ(m_tick.GetTicks(), pTicks) << "the tick chart reads the agent's items in place";
    EXPECT_EQ(m_tick.m_iWindowEnd, static_cast<int>(uTicks));

    const TrendRecord* pPoints = nullptr;
    const UINT uPoints = AgentItems(m_iTrend, &pPoints);
    ASSERT_GT(uPoints, 2u);
    const _TickData* pDay = m_trend.GetDay(0);
    ASSERT_NE(pDay, nullptr);
    ASSERT_EQ(pDay->GetCount(), static_cast<int>(uPoints));
    EXPECT_EQ(pDay->m_tDate, PackDateTime(2024, 3, 6));
    // The agent's volumes run up through the day while the model holds each minute's own: totals
    // of 500 and then 800 give 300. The loop starts at 1 because a difference needs the minute
    // before.
    for (UINT i = 1; i < uPoints; i++) {
        ASSERT_EQ(pDay->GetPricePoints()[i].uPrice, pPoints[i].m_uPrice) << i;
        ASSERT_FLOAT_EQ(pDay->GetRecords()[i].m_fVolume, pPoints[i].m_fVolume - pPoints[i - 1].m_fVolume) << i;
    }
    EXPECT_LE(m_trend.m_uLow, pDay->GetMinPrice());
    EXPECT_GE(m_trend.m_uHigh, pDay->GetMaxPrice());
}

TEST_F(ModelsFromAgentsTest, ALiveTradeMovesEveryModel)
{
    // The values to compare with are taken before Trade, since the rebuilds happen inside that
    // call.
    const int64_t iBefore = m_dist.GetTotalVolume();
    const int nTicksBefore = m_tick.GetTickCount();
    // Seven above the last price, so the new tick, the price row and the current minute can be
    // told from a trade at the old price.
    const DWORD uPrice = g_apMarkets[m_share.m_byMarket]->m_pRealData[m_share.m_wRow].m_uLast + 7;
    const int nRebuilds = m_nRebuilds;

    Trade(uPrice, 4321);

    EXPECT_GE(m_nRebuilds, nRebuilds + 2) << "both agents told the window, inside the quote's handling";
    EXPECT_EQ(m_dist.GetTotalVolume(), iBefore + 4321);
    ASSERT_EQ(m_tick.GetTickCount(), nTicksBefore + 1);
    EXPECT_EQ(m_tick.GetTicks()[nTicksBefore].m_uPrice, uPrice);
    const TrendPoint* pLast = m_tick.GetPricePoints() + m_tick.GetWindowCount() - 1;
    EXPECT_EQ(pLast->uPrice, uPrice);
    bool bRow = false;
    for (const PriceBar& row : m_dist.GetRows())
        bRow = bRow || row.uPrice == uPrice;
    EXPECT_TRUE(bRow);
    const _TickData* pDay = m_trend.GetDay(0);
    EXPECT_EQ(pDay->GetRecords()[pDay->GetCount() - 1].m_uPrice, uPrice) << "the current minute carries the trade";
    EXPECT_GE(m_trend.m_uHigh, uPrice);
}

TEST_F(ModelsFromAgentsTest, NoticesOfUnknownAgentsAreIgnored)
{
    const int nRebuilds = m_nRebuilds;
    // Below the range, one past the last agent, and far beyond the end. None of them may cause a
    // rebuild.
    for (LPARAM lParam : { LPARAM(-1), LPARAM(CDataAgent::m_sDataAgents.GetSize()), LPARAM(1 << 30) })
        SendMessage(m_hWnd, UM_AGENT_DATA, DA_NOTIFY_APPEND, lParam);
    EXPECT_EQ(m_nRebuilds, nRebuilds);
}

} // namespace
