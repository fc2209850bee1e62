/*
 * Checks how an integer handle leads to a data agent: a range test, a lookup and a typed view of
 * the agent's records. Each test generates a demo day, opens agents for a fresh window, reads them
 * through the handle and closes them with the same window and message arguments. A bad handle or a
 * wrong record type yields null and zero, which callers can loop over without a special case.
 */
#include "client/charts/ChartAgent.h"
#include "dio/AgentFixture.h"

namespace {

class ChartAgentTest : public AgentTree {};

TEST_F(ChartAgentTest, HandlesOutsideTheArrayGiveNoAgentAndNoItems)
{
    Generate(PackDateTime(2024, 3, 6, 14, 0));
    HWND hWnd = NewWindow();
    int iTick = CDataAgent::Open(Stock(0, 1), DA_TICK, 0, hWnd, DA_USER_WINDOW);
    ASSERT_GE(iTick, 0);
    int iSize = CDataAgent::m_sDataAgents.GetSize();
    // With an agent open, iSize is the first index past the array, so the list tests the exact
    // upper boundary as well as negatives.
    for (int iBad : { -1, -2, iSize, iSize + 1, 0x7FFFFFFF }) {
        SCOPED_TRACE(iBad);
        EXPECT_FALSE(IsAgentHandle(iBad));
        EXPECT_EQ(AgentOf(iBad), nullptr);
        // Starts as a non-null junk value, so the null check below proves that AgentItems clears
        // the output when it refuses.
        const TickRecord* pTicks = reinterpret_cast<const TickRecord*>(1);
        EXPECT_EQ(AgentItems(iBad, &pTicks), 0u);
        EXPECT_EQ(pTicks, nullptr);
    }
    CDataAgent::Close(iTick, hWnd, DA_USER_WINDOW);
}

TEST_F(ChartAgentTest, ItemsAreReadInPlaceOnlyAsTheAgentsOwnType)
{
    Generate(PackDateTime(2024, 3, 6, 14, 0));
    HWND hWnd = NewWindow();
    int iTick = CDataAgent::Open(Stock(0, 1), DA_TICK, 0, hWnd, DA_USER_WINDOW);
    int iTrend = CDataAgent::Open(Stock(0, 1), DA_TREND, 0, hWnd, DA_USER_WINDOW);
    ASSERT_TRUE(IsAgentHandle(iTick));
    ASSERT_TRUE(IsAgentHandle(iTrend));
    CDataAgent* pTickAgent = AgentOf(iTick);
    ASSERT_GT(pTickAgent->m_uCount, 0u) << "the demo day has trades by 14:00";

    const TickRecord* pTicks = nullptr;
    EXPECT_EQ(AgentItems(iTick, &pTicks), pTickAgent->m_uCount);
    // The same address, not just equal contents, shows that nothing was copied.
    EXPECT_EQ(static_cast<const void*>(pTicks), pTickAgent->m_pItems);

    // Asking a tick agent for trend records (or the other way round) reads nothing.
    const TrendRecord* pWrong = nullptr;
    EXPECT_EQ(AgentItems(iTick, &pWrong), 0u);
    EXPECT_EQ(pWrong, nullptr);
    const TrendRecord* pTrend = nullptr;
    EXPECT_EQ(AgentItems(iTrend, &pTrend), AgentOf(iTrend)->m_uCount);
    EXPECT_EQ(AgentItems(iTrend, &pTicks), 0u);

    CDataAgent::Close(iTrend, hWnd, DA_USER_WINDOW);
    CDataAgent::Close(iTick, hWnd, DA_USER_WINDOW);
}

} // namespace
