// A market's name table replaced through the answer path while the program runs: the tables
// of one record per instrument and the agents follow their instruments, and the notice's move
// tells the other holders where each went.
#include "QuoteFixture.h"

#include "dio/DataAgent.h"
#include "dio/NameTableMove.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

class NameTableMoveTest : public QuoteTest {
protected:
    void SetUp() override
    {
        QuoteTest::SetUp();
        StartServer();
        WriteClientSettings(1);
        ASSERT_EQ(Client().ConnectAndLoginHistory(nullptr, false), LOGIN_OK) << Client().m_szText;
        ASSERT_EQ(Client().DownloadConfigFiles(), 0);
        g_pHistoryClient = new CNameTableClient(&Client());
        const bool bBuilt = BuildMarkets(true, nullptr);
        delete g_pHistoryClient;
        g_pHistoryClient = nullptr;
        ASSERT_TRUE(bBuilt);
        ASSERT_TRUE(Client().EnableAsync());
        g_pNormalClnt = &Client();
        m_hAgentWindow = AllocWindowHandle(&NameTableMoveTest::AgentProc, this);
    }

    void TearDown() override
    {
        for (int i = 0; i < CDataAgent::m_sDataAgents.GetSize(); i++)
            while (CDataAgent::FromIndex(i)->IsInUse())
                CDataAgent::Close(i, m_hAgentWindow, DA_USER_WINDOW);
        FreeWindowHandle(m_hAgentWindow);
        g_pNormalClnt = nullptr;
        QuoteTest::TearDown();
    }

    // The market's table asked for again and answered; the notices it sent.
    std::vector<LPARAM> AskAgain(int iMarket)
    {
        m_notices.clear();
        Client().RequestNameTable(iMarket);
        EXPECT_TRUE(PumpMessagesUntil([] { return g_nReqCount == 0; }, 5000));
        std::vector<LPARAM> markets;
        for (const MSG& m : m_notices)
            if (m.message == UM_INFO_ARRIVED && HIWORD(m.wParam) == 6)
                markets.push_back(m.lParam);
        return markets;
    }

    static LRESULT AgentProc(HWND hWnd, UINT uMsg, WPARAM, LPARAM lParam)
    {
        if (uMsg == UM_AGENT_DATA)
            static_cast<NameTableMoveTest*>(GetWindowObject(hWnd))->m_aTold.push_back(int(lParam));
        return 0;
    }

    HWND m_hAgentWindow = nullptr;
    std::vector<int> m_aTold; // agents that told the window
};

const char* Code(int iMarket, int iRow)
{
    return g_apMarkets[iMarket]->m_pNameTable[iRow].m_szCode;
}

} // namespace

TEST_F(NameTableMoveTest, RecordsAndAgentsFollowTheirInstrumentsToTheirNewRows)
{
    TMarketData& sh = *g_apMarkets[0];
    ASSERT_STREQ(Code(0, 10), "000010");
    sh.m_pRealData[10].m_uLast = 1010;
    sh.m_pRealData[3].m_uLast = 303;
    sh.m_pRecentPrices[10].m_auPrice[0] = 1009;
    sh.m_pSnapshots[10].m_bFilled = 1;
    sh.m_pBrokerQueues[10].m_wBidCount = 7;
    sh.m_pRealData[1].m_uLast = 101;
    const int iAgent = CDataAgent::Open(STKPTR(0, 0, 10), DA_PARTTICK, 0, m_hAgentWindow, DA_USER_WINDOW);
    const int iGone = CDataAgent::Open(STKPTR(0, 0, 3), DA_PARTTICK, 0, m_hAgentWindow, DA_USER_WINDOW);
    ASSERT_GE(iAgent, 0);
    ASSERT_GE(iGone, 0);

    // Two listings in front, "000003" delisted: rows 0-2 move by 2, the rest by 1.
    std::vector<NameTableRow> rows = DemoRows(0, 600);
    rows.erase(rows.begin() + 3);
    rows.insert(rows.begin(), MakeNameRow(0, 1, "088888", "新股二", 100, 2));
    rows.insert(rows.begin(), MakeNameRow(0, 1, "077777", "新股一", 100, 2));
    ServeNameTable(0, rows);
    EXPECT_EQ(AskAgain(0), (std::vector<LPARAM> {0}));
    ASSERT_STREQ(Code(0, 11), "000010");
    EXPECT_EQ(sh.m_pRealData[11].m_uLast, 1010u);
    EXPECT_EQ(sh.m_pRecentPrices[11].m_auPrice[0], 1009u);
    EXPECT_EQ(sh.m_pSnapshots[11].m_bFilled, 1);
    EXPECT_EQ(sh.m_pBrokerQueues[11].m_wBidCount, 7);
    EXPECT_EQ(sh.m_pRealData[3].m_uLast, 101u) << "\"000001\" moved by 2";
    EXPECT_EQ(sh.m_pRealData[0].m_uLast, 0u) << "a new instrument has no quote yet";
    EXPECT_TRUE(std::isnan(sh.m_pRealData[0].m_fQuickChange)) << "nor a fast change filled";
    EXPECT_EQ(sh.m_pRealData[10].m_uLast, 0u) << "what sat at the row before is not the new occupant's";
    for (DWORD r = 0; r < sh.m_uStockCount; r++)
        EXPECT_NE(sh.m_pRealData[r].m_uLast, 303u) << "the delisted instrument's quote is nobody's";

    // The agent is its instrument's: a quote of the instrument's new row reaches its window,
    // one of its old row does not; the delisted one's agent has no row.
    EXPECT_EQ(CDataAgent::FromIndex(iAgent)->m_stock, STKPTR(0, 0, 11));
    EXPECT_EQ(CDataAgent::FromIndex(iGone)->m_stock.m_wRow, STK_NO_ROW);
    m_aTold.clear();
    CDataAgent::PutRealData(STKPTR(0, 0, 10), &sh.m_pRealData[10], 0x0008);
    EXPECT_TRUE(m_aTold.empty());
    CDataAgent::PutRealData(STKPTR(0, 0, 11), &sh.m_pRealData[11], 0x0008);
    EXPECT_EQ(m_aTold, (std::vector<int> {iAgent}));
    EXPECT_EQ(CDataAgent::Open(STKPTR(0, 0, 11), DA_PARTTICK, 0, m_hAgentWindow, DA_USER_WINDOW), iAgent)
        << "the instrument's agent is shared at its new row";
    CDataAgent::Close(iAgent, m_hAgentWindow, DA_USER_WINDOW);

    // The move is kept for the notice's handler, once.
    std::unique_ptr<CNameTableMove> pMove = TakeNameTableMove(0);
    ASSERT_NE(pMove, nullptr);
    EXPECT_TRUE(pMove->Moved());
    EXPECT_EQ(pMove->NewRow(10), 11);
    EXPECT_EQ(pMove->NewRow(1), 3);
    EXPECT_EQ(pMove->NewRow(3), -1);
    EXPECT_STREQ(pMove->OldCode(3), "000003");
    EXPECT_STREQ(pMove->OldCode(600), "");
    STKPTR s(0, 0, 599), other(1, 0, 4), gone(0, 0, 3);
    EXPECT_TRUE(pMove->Follow(&s));
    EXPECT_EQ(s, STKPTR(0, 0, 600));
    EXPECT_TRUE(pMove->Follow(&other));
    EXPECT_EQ(other, STKPTR(1, 0, 4)) << "another market's reference stays";
    EXPECT_FALSE(pMove->Follow(&gone));
    EXPECT_EQ(gone, STKPTR(0, 0, 3));
    EXPECT_EQ(TakeNameTableMove(0), nullptr);

    // The same table again moves nothing.
    sh.m_pRealData[11].m_uLast = 1111;
    EXPECT_EQ(AskAgain(0), (std::vector<LPARAM> {0}));
    pMove = TakeNameTableMove(0);
    ASSERT_NE(pMove, nullptr);
    EXPECT_FALSE(pMove->Moved());
    EXPECT_EQ(sh.m_pRealData[11].m_uLast, 1111u);
}

// The last instrument delisted, then a listing at the end: the new instrument's row holds
// nothing of the one that sat there two tables ago.
TEST_F(NameTableMoveTest, ARowATableGaveUpIsClearForTheNextListing)
{
    TMarketData& sh = *g_apMarkets[0];
    std::vector<NameTableRow> rows = DemoRows(0, 600);
    ASSERT_EQ(sh.m_uStockCount, rows.size());
    const size_t nLast = rows.size() - 1;
    sh.m_pRealData[nLast].m_uLast = 4242;
    sh.m_pRecentPrices[nLast].m_auPrice[0] = 4241;
    rows.pop_back();
    ServeNameTable(0, rows);
    EXPECT_EQ(AskAgain(0), (std::vector<LPARAM> {0}));
    rows.push_back(MakeNameRow(0, 1, "099999", "新股", 100, 2));
    ServeNameTable(0, rows);
    EXPECT_EQ(AskAgain(0), (std::vector<LPARAM> {0}));
    ASSERT_STREQ(Code(0, int(nLast)), "099999");
    EXPECT_EQ(sh.m_pRealData[nLast].m_uLast, 0u);
    EXPECT_EQ(sh.m_pRecentPrices[nLast].m_auPrice[0], 0u);
}

// The trade codes of market 3 go with their rows: an order names the instrument's own.
TEST_F(NameTableMoveTest, TradeCodesFollowTheirInstruments)
{
    TMarketData& dce = *g_apMarkets[3];
    ASSERT_NE(dce.m_pTradeCodes, nullptr);
    ASSERT_EQ(std::string(dce.m_pTradeCodes[4].m_szCode, 6), "T00004");
    std::vector<NameTableRow> rows = DemoRows(3, 5);
    rows.erase(rows.begin());
    ServeNameTable(3, rows);
    EXPECT_EQ(AskAgain(3), (std::vector<LPARAM> {3}));
    ASSERT_EQ(dce.m_uStockCount, 4u);
    EXPECT_EQ(std::string(dce.m_pTradeCodes[3].m_szCode, 6), "T00004");
    EXPECT_EQ(std::string(dce.m_pTradeCodes[0].m_szCode, 6), "T00001");
    EXPECT_EQ(dce.m_pTradeCodes[1].m_szCode[0], 0) << "row 2 had none";
}

// The new day's table asked for again comes back without rows: the market keeps its table, the
// quotes of its rows and its cache file, and nothing is announced.
TEST_F(NameTableMoveTest, AnAnswerWithoutRowsKeepsTheTable)
{
    TMarketData& sh = *g_apMarkets[0];
    const std::string sCache = ClientFile("data/SH/nametbl.SH");
    ASSERT_EQ(sCache.size(), 600 * sizeof(NameTableRow));
    const DWORD uLoads = sh.m_uNameLoads;
    sh.m_pRealData[10].m_uLast = 1010;
    ServeNameTable(0, {});
    EXPECT_TRUE(AskAgain(0).empty());
    ASSERT_EQ(sh.m_uStockCount, 600u);
    EXPECT_STREQ(Code(0, 10), "000010");
    EXPECT_EQ(sh.m_pRealData[10].m_uLast, 1010u);
    EXPECT_EQ(sh.m_uNameLoads, uLoads);
    EXPECT_TRUE(ClientFile("data/SH/nametbl.SH") == sCache);
    // The next table with rows is taken as before.
    std::vector<NameTableRow> rows = DemoRows(0, 600);
    rows.erase(rows.begin());
    ServeNameTable(0, rows);
    EXPECT_EQ(AskAgain(0), (std::vector<LPARAM> {0}));
    EXPECT_EQ(sh.m_uStockCount, 599u);
    EXPECT_EQ(sh.m_pRealData[9].m_uLast, 1010u);
}
