// Cross-instrument references over the real data link: the name tables of a demo tree and
// shared period agents opened for the chart's window.
#include "MqIndexTestUtil.h"
#include "dio/StoreFixture.h"

#include "dio/DataIO.h"
#include "dio/DayStep.h"
#include "dio/UtilData.h"
#include "mqindex/MqIndexAgentLink.h"
#include "platform/msg/MsgCore.h"
#include "tools/demogen/DemoTree.h"

#include <gtest/gtest.h>

#include <memory>

using namespace mqtest;

namespace {

// Holds the lParam of every UM_AGENT_DATA message in order of arrival. It is global because the
// window procedure is a plain function; SetUp empties it for each test.
std::vector<LPARAM> g_aNotices;

LRESULT ChartProc(HWND, UINT uMsg, WPARAM, LPARAM lParam)
{
    if (uMsg == UM_AGENT_DATA)
        g_aNotices.push_back(lParam);
    return 0;
}

// A demo tree at Wednesday 6 March 2024, 10:17 in the markets, with the link installed.
class AgentLinkTest : public StoreTree {
protected:
    void SetUp() override
    {
        StoreTree::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so the failure has
        // to be checked here before going on.
        if (HasFatalFailure())
            return;
        PackedDateTime tNow = PackDateTime(2024, 3, 6, 10, 17);
        std::string error;
        ASSERT_TRUE(GenerateDemoTree(SmallDemoOptions(3, tNow), &error)) << error;
        // The program clock runs eight hours behind the markets: 10:17 there is stored as 02:17.
        TUtilData::m_sCurrentTime = tNow;
        ShiftHours(&TUtilData::m_sCurrentTime, -8);
        m_pDataIO = std::make_unique<TDataIO>(nullptr);
        ASSERT_EQ(g_nDataError, 0);
        // The global points into this fixture, so TearDown has to clear it before the fixture is
        // destroyed.
        g_pMqIndexDataLink = &m_link;
        m_hChart = AllocWindowHandle(ChartProc, nullptr);
        g_aNotices.clear();
    }

    // Undoes SetUp in reverse: the window and the link go first, then TDataIO, and the tree it was
    // opened on last.
    void TearDown() override
    {
        FreeWindowHandle(m_hChart);
        g_pMqIndexDataLink = nullptr;
        m_pDataIO.reset();
        StoreTree::TearDown();
    }

    // The bars of an instrument's day agent, opened and closed again for the chart.
    std::vector<BarRecord> DayBars(STKPTR stock)
    {
        int iAgent = CDataAgent::Open(stock, DA_DAY, 1, m_hChart, DA_USER_WINDOW);
        const BarRecord* pBars;
        UINT uCount;
        CDataAgent::FromIndex(iAgent)->GetItems(&pBars, &uCount);
        // The bars are copied out before Close, since the pointer from GetItems refers to the
        // agent's own storage.
        std::vector<BarRecord> bars(pBars, pBars + uCount);
        CDataAgent::Close(iAgent, m_hChart, DA_USER_WINDOW);
        return bars;
    }

    CMqIndexAgentLink m_link;
    std::unique_ptr<TDataIO> m_pDataIO;
    HWND m_hChart = 0;
};

// Slots stay in the array after an agent is closed, so the array size says nothing about use; the
// sum of the IsInUse flags does.
int AgentsInUse()
{
    int n = 0;
    for (int i = 0; i < CDataAgent::m_sDataAgents.GetSize(); i++)
        n += CDataAgent::FromIndex(i)->IsInUse();
    return n;
}

} // namespace

TEST_F(AgentLinkTest, AReferenceReadsAnotherInstrumentsSharedAgent)
{
    // The chart shows the Shenzhen index; the formula reads a Shanghai share and copper.
    STKPTR chart(DEMO_MARKET_SZ, 0, 0);
    // The last argument is the row within the market, the same 1 that picks the share's record in
    // m_pRealData further down.
    STKPTR share(DEMO_MARKET_SH, 0, 1);
    STKPTR copper(DEMO_MARKET_FUTURES, 0, 0);
    std::vector<BarRecord> bars = DayBars(chart);
    std::vector<BarRecord> shares = DayBars(share);
    std::vector<BarRecord> coppers = DayBars(copper);
    ASSERT_EQ(bars.size(), shares.size());
    // DayBars has closed what it opened, so agents counted later belong to the formula's
    // references.
    ASSERT_EQ(AgentsInUse(), 0);

    auto pIndex = std::make_unique<CMqIndex>();
    pIndex->SetName("LINK");
    ASSERT_TRUE(pIndex->CompileFormula("A:\"SH600000$CLOSE\"; B:\"cu2404$CLOSE\";", MQ_MODE_EDITING)) << ErrorText(*pIndex);
    NameTableRow row = *GetNameRow(chart);
    pIndex->CalculateIndex(m_hChart, DA_DAY, 1, &row, bars.data(), static_cast<UINT>(bars.size()), false, false);
    const NameTableRow* pShare = GetNameRow(share);
    const NameTableRow* pCopper = GetNameRow(copper);
    for (size_t i = 0; i < bars.size(); i++) {
        // Each reference is scaled by the divisor of its own instrument, not by that of the
        // chart's row passed to CalculateIndex.
        EXPECT_DOUBLE_EQ(pIndex->GetVariable(0)->GetValue(static_cast<UINT>(i)),
                         static_cast<double>(shares[i].m_uClose) / pShare->m_uPriceDivisor) << i;
        EXPECT_DOUBLE_EQ(pIndex->GetVariable(1)->GetValue(static_cast<UINT>(i)),
                         static_cast<double>(coppers[i].m_uClose) / pCopper->m_uPriceDivisor) << i;
    }

    // Both references hold a day agent for the chart's window (each with its trend agent);
    // the chart hears of the share's trades through it.
    EXPECT_EQ(AgentsInUse(), 4);
    // Opening the share again for the same window yields the agent the reference already holds and
    // raises its window count to 2. The Close below drops the extra hold, and the index stays
    // valid because the reference keeps the agent open.
    int iShareAgent = CDataAgent::Open(share, DA_DAY, 1, m_hChart, DA_USER_WINDOW);
    EXPECT_EQ(CDataAgent::FromIndex(iShareAgent)->m_uRefWindows, 2U) << "shared with the reference";
    CDataAgent::Close(iShareAgent, m_hChart, DA_USER_WINDOW);
    RealDataRecord& real = g_apMarkets[DEMO_MARKET_SH]->m_pRealData[1];
    real.m_fVolume += 1000;
    real.m_fLastVolume = 1000;
    CDataAgent::PutRealData(share, &real, 0x300);
    // Comparing the whole vector also proves that the trade caused exactly one notice, carrying
    // the day agent's index.
    EXPECT_EQ(g_aNotices, (std::vector<LPARAM> { iShareAgent }));

    pIndex.reset();
    EXPECT_EQ(AgentsInUse(), 0) << "the references closed their agents";
}

// With the last argument false the given market alone is searched; with true the search goes on to
// other markets, and "CU2404" finds cu2404, so case does not matter. A market of -1 finds nothing
// even with true.
TEST_F(AgentLinkTest, TheEditorsExistenceCheckLooksInOneMarketOrAll)
{
    EXPECT_NE(m_link.FindNameRowByCode("600000", DEMO_MARKET_SH, false), nullptr);
    EXPECT_EQ(m_link.FindNameRowByCode("cu2404", DEMO_MARKET_SH, false), nullptr);
    const NameTableRow* pRow = m_link.FindNameRowByCode("CU2404", DEMO_MARKET_SH, true);
    ASSERT_NE(pRow, nullptr);
    EXPECT_EQ(pRow->m_byMarket, DEMO_MARKET_FUTURES);
    EXPECT_EQ(m_link.FindNameRowByCode("600000", -1, true), nullptr);
    int nMarket = DEMO_MARKET_SZ;
    // The search begins at the market passed in and moves upwards, so a Shanghai code is not found
    // when it starts at Shenzhen.
    EXPECT_EQ(m_link.FindRowByCodeFrom("600000", &nMarket), nullptr) << "market 0 lies before the search";
    EXPECT_NE(m_link.FindRowByCodeAt("399001", DEMO_MARKET_SZ), nullptr);
}
