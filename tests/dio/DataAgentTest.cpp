// The registry of data agents: sharing by reference count, slots, cookies and requests, the
// notifications and the order in which users hear of a change, and windows that open or
// close agents while they are being told.
#include "AgentFixture.h"

#include "dio/CachePath.h"
#include "include/EMEMOP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// Wednesday 6 March 2024, 10:17 in the markets.
const PackedDateTime s_tNow = PackDateTime(2024, 3, 6, 10, 17);

// Flag bits handed to PutRealData. Trade sets both by default; a call without the TRADE bit, such
// as the 0x0008 used further down, still notifies windows but appends no tick.
enum : DWORD { TRADE = 0x100, AT_ASK = 0x200 };

// Tests built on this fixture start from markets generated for the one fixed moment s_tNow, so
// counts and bar times do not depend on the clock. The last test uses AgentTree directly and gets
// none of that data.
class DataAgentTest : public AgentTree {
protected:
    void SetUp() override
    {
        AgentTree::SetUp();
        Generate(s_tNow);
    }

    // A trade of the instrument: the volume grows by fVolume at the price.
    void Trade(STKPTR stock, DWORD uPrice, float fVolume, DWORD uFlags = TRADE | AT_ASK)
    {
        // The market's own record is changed in place, so trades add up within a test: m_fVolume
        // keeps growing while m_fLastVolume holds this trade alone. A later read of m_uLast
        // returns the price of the latest trade.
        RealDataRecord& real = g_apMarkets[stock.m_byMarket]->m_pRealData[stock.m_wRow];
        real.m_uLast = uPrice;
        real.m_fVolume += fVolume;
        real.m_fLastVolume = fVolume;
        CDataAgent::PutRealData(stock, &real, uFlags);
    }

    // An agent without an item array counts as empty, whatever m_uCount holds, so tests can
    // compare counts after a failed load as well.
    static UINT Count(int iAgent)
    {
        const CDataAgent* pAgent = CDataAgent::FromIndex(iAgent);
        return pAgent->m_pItems ? pAgent->m_uCount : 0;
    }

    // These initialisers run while the fixture is constructed, before SetUp generates the data.
    // Both instruments are in one market, in rows 1 and 2, so a mix-up between instruments cannot
    // hide behind a difference of market.
    const STKPTR m_share = Stock(DEMO_MARKET_SH, 1);
    const STKPTR m_other = Stock(DEMO_MARKET_SH, 2);
};

} // namespace

TEST_F(DataAgentTest, ChartsOfOneKeyShareAnAgentThatLivesWhileAnyoneHoldsIt)
{
    HWND hChart1 = NewWindow();
    HWND hChart2 = NewWindow();
    HWND hTrendChart = NewWindow();
    // One Open creates two agents here: the 5-minute agent asked for and the trend agent it builds
    // on. That is why InUseCount is 2 below although the second window added nothing.
    int iFive = CDataAgent::Open(m_share, DA_MINUTE, 5, hChart1, DA_USER_WINDOW);
    ASSERT_GE(iFive, 0);
    EXPECT_EQ(CDataAgent::Open(m_share, DA_MINUTE, 5, hChart2, DA_USER_WINDOW), iFive);
    CDataAgent* pFive = CDataAgent::FromIndex(iFive);
    // Holders are counted separately: m_uRefWindows for windows, m_uRefAgents for agents that
    // build on this one. An agent stays in use while either kind remains.
    EXPECT_EQ(pFive->m_uRefWindows, 2U);
    ASSERT_NE(pFive->m_uTrendAgent, DA_NO_AGENT);
    int iTrend = static_cast<int>(pFive->m_uTrendAgent);
    // The unary plus turns both operands into plain promoted values, so EXPECT_EQ binds its
    // references to temporaries and not to the member itself.
    EXPECT_EQ(+CDataAgent::FromIndex(iTrend)->m_uType, +DA_TREND);
    EXPECT_EQ(CDataAgent::FromIndex(iTrend)->m_uRefAgents, 1U);
    // The link is kept by index at both ends: m_uTrendAgent in the period agent, m_auAgents in the
    // trend agent. Both ends must change together when a period agent opens or closes.
    EXPECT_EQ(CDataAgent::FromIndex(iTrend)->m_auAgents[0], static_cast<DWORD>(iFive));
    EXPECT_EQ(InUseCount(), 2);

    // A trend chart shares the trend agent the 5-minute agent built on.
    EXPECT_EQ(CDataAgent::Open(m_share, DA_TREND, 0, hTrendChart, DA_USER_WINDOW), iTrend);
    CDataAgent::Close(iFive, hChart1, DA_USER_WINDOW);
    EXPECT_TRUE(CDataAgent::FromIndex(iFive)->IsInUse());
    // The last window leaves, so the period agent is freed, its items are released and its hold on
    // the trend agent is dropped. The slot itself stays in the array, which is why FromIndex still
    // works on it.
    CDataAgent::Close(iFive, hChart2, DA_USER_WINDOW);
    EXPECT_FALSE(CDataAgent::FromIndex(iFive)->IsInUse());
    EXPECT_EQ(CDataAgent::FromIndex(iFive)->m_pItems, nullptr);
    EXPECT_TRUE(CDataAgent::FromIndex(iTrend)->IsInUse()) << "the trend chart still holds it";
    EXPECT_EQ(CDataAgent::FromIndex(iTrend)->m_uRefAgents, 0U);
    CDataAgent::Close(iTrend, hTrendChart, DA_USER_WINDOW);
    EXPECT_EQ(InUseCount(), 0);

    // Without a trend chart the last close of the period agent frees its trend agent too.
    iFive = CDataAgent::Open(m_share, DA_MINUTE, 5, hChart1, DA_USER_WINDOW);
    EXPECT_EQ(InUseCount(), 2);
    CDataAgent::Close(iFive, hChart1, DA_USER_WINDOW);
    EXPECT_EQ(InUseCount(), 0);
}

// The key is instrument, type and parameter. Each of the four agents opened first differs from the
// 5-minute one in at least one of them.
TEST_F(DataAgentTest, OtherKeysOrAFullAgentGetTheirOwnAgent)
{
    HWND hChart = NewWindow();
    int iFive = CDataAgent::Open(m_share, DA_MINUTE, 5, hChart, DA_USER_WINDOW);
    int iFifteen = CDataAgent::Open(m_share, DA_MINUTE, 15, hChart, DA_USER_WINDOW);
    int iOther = CDataAgent::Open(m_other, DA_MINUTE, 5, hChart, DA_USER_WINDOW);
    int iDay = CDataAgent::Open(m_share, DA_DAY, 1, hChart, DA_USER_WINDOW);
    std::set<int> distinct = { iFive, iFifteen, iOther, iDay };
    EXPECT_EQ(distinct.size(), 4U);
    // Period agents of one instrument build on one trend agent whatever their period; another
    // instrument has its own.
    EXPECT_EQ(CDataAgent::FromIndex(iFive)->m_uTrendAgent, CDataAgent::FromIndex(iFifteen)->m_uTrendAgent);
    EXPECT_NE(CDataAgent::FromIndex(iFive)->m_uTrendAgent, CDataAgent::FromIndex(iOther)->m_uTrendAgent);

    // 64 windows fill an agent; the 65th opens a second agent of the same key. A window
    // registered twice is counted twice.
    std::vector<HWND> charts;
    // hChart already holds one place in iFive, so DA_MAX_WINDOWS - 1, that is 63, more windows
    // fill it. Each of them must still land on the same index.
    for (int i = 0; i < DA_MAX_WINDOWS - 1; i++) {
        charts.push_back(NewWindow());
        ASSERT_EQ(CDataAgent::Open(m_share, DA_MINUTE, 5, charts.back(), DA_USER_WINDOW), iFive);
    }
    // hChart is registered in iFive already, but the full agent cannot take it again, so this
    // second registration goes to a new agent. Both need their own Close with hChart at the end.
    int iSecond = CDataAgent::Open(m_share, DA_MINUTE, 5, hChart, DA_USER_WINDOW);
    EXPECT_NE(iSecond, iFive);
    EXPECT_EQ(CDataAgent::FromIndex(iSecond)->m_uParam, 5U);
    EXPECT_EQ(CDataAgent::FromIndex(iSecond)->m_uTrendAgent, CDataAgent::FromIndex(iFive)->m_uTrendAgent);
    for (HWND hWnd : charts)
        CDataAgent::Close(iFive, hWnd, DA_USER_WINDOW);
    // The 63 extra windows are gone, and the registration of hChart from the start of the test
    // keeps the agent alive.
    EXPECT_TRUE(CDataAgent::FromIndex(iFive)->IsInUse());

    // 32 period agents fill a trend agent; the 33rd builds on a second one.
    std::vector<int> periods;
    // The periods 100 to 131 are new keys, so each Open makes an agent. iOther already holds one
    // of the 32 places in the trend agent, so the periods 100 to 130 fill it and 131 is the one
    // that moves on to a second trend agent.
    for (UINT n = 100; n < 100 + DA_MAX_DEPENDENTS; n++)
        periods.push_back(CDataAgent::Open(m_other, DA_MINUTE, n, hChart, DA_USER_WINDOW));
    int iFirstTrend = static_cast<int>(CDataAgent::FromIndex(iOther)->m_uTrendAgent);
    EXPECT_EQ(CDataAgent::FromIndex(iFirstTrend)->m_uRefAgents, static_cast<DWORD>(DA_MAX_DEPENDENTS));
    int iLast = periods.back();
    EXPECT_NE(CDataAgent::FromIndex(iLast)->m_uTrendAgent, static_cast<DWORD>(iFirstTrend));
    for (int i : periods)
        CDataAgent::Close(i, hChart, DA_USER_WINDOW);
    // Only the period agents are closed by hand. The count of 0 below therefore also shows that
    // the trend agents, the overflow one included, went with their last dependents.
    for (int i : { iFive, iFifteen, iOther, iDay, iSecond })
        CDataAgent::Close(i, hChart, DA_USER_WINDOW);
    EXPECT_EQ(InUseCount(), 0);
}

TEST_F(DataAgentTest, AFreedSlotIsTheNextOneTakenAndNoOtherIndexMoves)
{
    HWND hChart = NewWindow();
    std::vector<int> agents;
    for (int r = 0; r < 5; r++)
        agents.push_back(CDataAgent::Open(Stock(DEMO_MARKET_SH, r), DA_TICK, 0, hChart, DA_USER_WINDOW));
    // Tick agents build on no trend agent, so five opens take exactly five slots and the indexes
    // run on without gaps.
    EXPECT_EQ(agents, (std::vector<int> { 0, 1, 2, 3, 4 }));
    DWORD uCookie4 = CDataAgent::FromIndex(4)->m_uCookie;
    CDataAgent::Close(3, hChart, DA_USER_WINDOW);
    // Windows and other agents keep indexes, so closing slot 3 must leave a hole and not shift
    // agent 4 down. The unchanged cookie shows that index 4 is still the same agent.
    EXPECT_EQ(CDataAgent::FromIndex(4)->m_uCookie, uCookie4);
    EXPECT_EQ(CDataAgent::Open(Stock(DEMO_MARKET_SZ, 0), DA_TICK, 0, hChart, DA_USER_WINDOW), 3);
    EXPECT_GT(CDataAgent::FromIndex(3)->m_uCookie, uCookie4) << "every agent created takes a new cookie";
    // Index 3 now belongs to the agent opened last. It was opened with hChart too, so the same
    // loop closes it.
    for (int i : agents)
        CDataAgent::Close(i, hChart, DA_USER_WINDOW);
}

// For a tick agent m_uParam is a running count of live ticks and not part of the key. Were it
// compared when looking for an agent to share, the second window would get an agent of its own
// after the first trade.
TEST_F(DataAgentTest, TickAgentsAreSharedWhateverTheirLiveTickCount)
{
    HWND hChart1 = NewWindow();
    HWND hChart2 = NewWindow();
    int iTicks = CDataAgent::Open(m_share, DA_TICK, 0, hChart1, DA_USER_WINDOW);
    DWORD uLast = g_apMarkets[DEMO_MARKET_SH]->m_pRealData[1].m_uLast;
    Trade(m_share, uLast, 100);
    Trade(m_share, uLast + 1, 200);
    EXPECT_EQ(CDataAgent::FromIndex(iTicks)->m_uParam, 2U) << "two ticks appended live";
    // Opened with parameter 0 while the agent's own parameter has grown to 2, and still matched.
    EXPECT_EQ(CDataAgent::Open(m_share, DA_TICK, 0, hChart2, DA_USER_WINDOW), iTicks);
    CDataAgent::Close(iTicks, hChart1, DA_USER_WINDOW);
    CDataAgent::Close(iTicks, hChart2, DA_USER_WINDOW);
}

// iN matters for CYC_NMIN and CYC_NDAY: 7 gives seven minutes or seven days. CYC_WEEK ignores its
// 3 and yields 1, and the code 99, which is not a known cycle, falls back to a single day.
TEST_F(DataAgentTest, CycleCodesMapToAgentTypes)
{
    const struct {
        int iCycle, iN;
        UINT uType, uParam;
    } cases[] = {
        { CYC_TICK, 0, DA_DAY, 1 },     { CYC_1MIN, 0, DA_MINUTE, 1 },   { CYC_3MIN, 0, DA_MINUTE, 3 },
        { CYC_NMIN, 7, DA_MINUTE, 7 },  { CYC_5MIN, 0, DA_MINUTE, 5 },   { CYC_15MIN, 0, DA_MINUTE, 15 },
        { CYC_30MIN, 0, DA_MINUTE, 30 }, { CYC_60MIN, 0, DA_MINUTE, 60 }, { CYC_DAY, 0, DA_DAY, 1 },
        { CYC_WEEK, 3, DA_WEEK, 1 },    { CYC_MONTH, 0, DA_MONTH, 1 },   { CYC_QUARTER, 0, DA_QUARTER, 1 },
        { CYC_NDAY, 7, DA_DAY, 7 },     { CYC_120MIN, 0, DA_MINUTE, 120 }, { CYC_240MIN, 0, DA_MINUTE, 240 },
        { 99, 4, DA_DAY, 1 },
    };
    for (const auto& c : cases) {
        // Both results are reset in each round, so a case that writes nothing cannot pass on the
        // values left by the one before.
        UINT uType = 0;
        UINT uParam = 0;
        CDataAgent::CycleToType(c.iCycle, c.iN, &uType, &uParam);
        EXPECT_EQ(uType, c.uType) << c.iCycle;
        EXPECT_EQ(uParam, c.uParam) << c.iCycle;
    }
}

TEST_F(DataAgentTest, AQuoteTellsTickTrendAndPeriodWindowsInAgentOrder)
{
    HWND hTicks = NewWindow();
    HWND hTrend = NewWindow();
    HWND hFive = NewWindow();
    HWND hOther = NewWindow();
    // The tick agent is opened before the 5-minute agent, which brings in the trend agent. The
    // order of notices expected below rests on this: ticks, then trend, then the period agent fed
    // by the trend agent.
    int iTicks = CDataAgent::Open(m_share, DA_TICK, 0, hTicks, DA_USER_WINDOW);
    int iFive = CDataAgent::Open(m_share, DA_MINUTE, 5, hFive, DA_USER_WINDOW);
    int iTrend = static_cast<int>(CDataAgent::FromIndex(iFive)->m_uTrendAgent);
    EXPECT_EQ(CDataAgent::Open(m_share, DA_TREND, 0, hTrend, DA_USER_WINDOW), iTrend);
    // A window on another instrument. It must not appear among the expected notices.
    int iOther = CDataAgent::Open(m_other, DA_TREND, 0, hOther, DA_USER_WINDOW);

    // The 5-minute window sees today's bars already rebuilt with the new price.
    DWORD uPrice = g_apMarkets[DEMO_MARKET_SH]->m_pRealData[1].m_uLast + 3;
    DWORD uSeen = 0;
    // The bars are read inside the notice, with the agent index taken from lParam. Reading them
    // after Trade returns would not show whether the rebuild came before the window was told.
    SetOnNotice(hFive, [&](WPARAM, LPARAM lParam) {
        const BarRecord* pBars;
        UINT uCount;
        CDataAgent::FromIndex(static_cast<int>(lParam))->GetItems(&pBars, &uCount);
        uSeen = uCount ? pBars[uCount - 1].m_uClose : 0;
    });
    // Taking the notices also empties the record, so that the comparison below sees nothing but
    // what the trade causes.
    TakeNotices();
    Trade(m_share, uPrice, 500);
    std::vector<AgentNotice> expected = { { hTicks, DA_NOTIFY_APPEND, iTicks },
                                          { hTrend, DA_NOTIFY_APPEND, iTrend },
                                          { hFive, DA_NOTIFY_APPEND, iFive } };
    EXPECT_EQ(TakeNotices(), expected);
    EXPECT_EQ(uSeen, uPrice);

    // Quotes without a trade still tell the windows; the series stay as they were.
    UINT uTicks = Count(iTicks);
    // 0x0008 lacks the TRADE bit. The same three windows hear of the quote in the same order, but
    // the tick count stays as it was.
    CDataAgent::PutRealData(m_share, &g_apMarkets[DEMO_MARKET_SH]->m_pRealData[1], 0x0008);
    EXPECT_EQ(TakeNotices(), expected);
    EXPECT_EQ(Count(iTicks), uTicks);

    for (auto [i, h] : { std::pair { iTicks, hTicks }, { iFive, hFive }, { iTrend, hTrend }, { iOther, hOther } })
        CDataAgent::Close(i, h, DA_USER_WINDOW);
}

TEST_F(DataAgentTest, HistoryNoticesReachTheAgentsTheAnswerServes)
{
    HWND hChart = NewWindow();
    // The periods fall into groups by the file they are built from: 1 from 1-minute bars, 5, 15
    // and 30 from 5-minute bars, 60 and 120 from 60-minute bars. An answer for one file must reach
    // its whole group and nobody else.
    const UINT minutes[] = { 1, 5, 15, 30, 60, 120 };
    std::map<UINT, int> agents;
    for (UINT n : minutes)
        agents[n] = CDataAgent::Open(m_share, DA_MINUTE, n, hChart, DA_USER_WINDOW);
    int iDay = CDataAgent::Open(m_share, DA_DAY, 1, hChart, DA_USER_WINDOW);
    int iWeek = CDataAgent::Open(m_share, DA_WEEK, 1, hChart, DA_USER_WINDOW);
    int iMonth = CDataAgent::Open(m_share, DA_MONTH, 1, hChart, DA_USER_WINDOW);
    int iQuarter = CDataAgent::Open(m_share, DA_QUARTER, 1, hChart, DA_USER_WINDOW);
    // Same type as iDay but another instrument; it must be missing from each set below.
    int iOtherDay = CDataAgent::Open(m_other, DA_DAY, 1, hChart, DA_USER_WINDOW);
    // Notices are reduced to the set of agent indexes, so order and repeats do not count in this
    // test. Each call also empties the record for the next step.
    auto agentsTold = [&] {
        std::set<LPARAM> told;
        for (const AgentNotice& notice : TakeNotices())
            told.insert(notice.lParam);
        return told;
    };
    TakeNotices();

    // Percentages pass through to the windows of the agents served.
    CDataAgent::OnHistoryData(m_share, DA_MINUTE, 5, 40);
    EXPECT_EQ(agentsTold(), (std::set<LPARAM> { agents[5], agents[15], agents[30] }));
    CDataAgent::OnHistoryData(m_share, DA_MINUTE, 60, 40);
    EXPECT_EQ(agentsTold(), (std::set<LPARAM> { agents[60], agents[120] }));
    CDataAgent::OnHistoryData(m_share, DA_MINUTE, 1, 40);
    EXPECT_EQ(agentsTold(), (std::set<LPARAM> { agents[1] }));
    CDataAgent::OnHistoryData(m_share, DA_DAY, 1, 40);
    EXPECT_EQ(agentsTold(), (std::set<LPARAM> { iDay, iWeek, iMonth, iQuarter }));

    // At 100 the 5-minute answer has grown the 5-minute file: the agents it serves reread it.
    char szPath[MAX_PATH_LEN];
    const NameTableRow* pRow = GetNameRow(m_share);
    ASSERT_TRUE(StockFilePath(szPath, g_apMarkets[DEMO_MARKET_SH]->m_sInfo, "min", pRow->m_szCode, ".min"));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(szPath, &bytes));
    // The file is a plain array of BarRecord, so the size divided by the record size gives the
    // number of bars.
    std::vector<BarRecord> bars(bytes.size() / sizeof(BarRecord));
    std::memcpy(bars.data(), bytes.data(), bars.size() * sizeof(BarRecord));
    // Six older 5-minute bars, on a day of their own before the file's first.
    PackedDateTime tEarlier = DateTimeDate(bars.front().m_tTime);
    DecDay(&tEarlier);
    // The bars are put in front one by one, from 14:55 (i = 1) back to 14:30 (i = 6), which leaves
    // the file in ascending time. tEarlier has no time of day, so the OR simply adds hour and
    // minute to the date.
    for (int i = 1; i <= 6; i++) {
        BarRecord bar = bars.front();
        bar.m_tTime = tEarlier | PackDateTime(0, 0, 0, 14, static_cast<unsigned>(60 - 5 * i));
        bars.insert(bars.begin(), bar);
    }
    ASSERT_TRUE(WriteBarFile(g_apMarkets[DEMO_MARKET_SH]->m_sInfo, pRow->m_szCode, BAR_FILE_5MIN, bars));
    // Counts are taken after the file is written but before the answer is announced, so the
    // differences below come from the reread alone.
    std::map<UINT, UINT> before;
    for (UINT n : minutes)
        before[n] = Count(agents[n]);
    CDataAgent::OnHistoryData(m_share, DA_MINUTE, 5, DA_NOTIFY_RELOAD);
    EXPECT_EQ(agentsTold(), (std::set<LPARAM> { agents[5], agents[15], agents[30] }));
    // Six 5-minute bars cover half an hour: six more bars at 5 minutes, 6 / 3 = 2 at 15 and 6 / 6
    // = 1 at 30. The 60-minute agent reads another file and must not change.
    EXPECT_EQ(Count(agents[5]), before[5] + 6);
    EXPECT_EQ(Count(agents[15]), before[15] + 2);
    EXPECT_EQ(Count(agents[30]), before[30] + 1);
    EXPECT_EQ(Count(agents[60]), before[60]);

    // A trend answer reloads the trend agent, whose period agents rebuild and tell theirs.
    int iTrend = static_cast<int>(CDataAgent::FromIndex(agents[5])->m_uTrendAgent);
    CDataAgent::OnHistoryData(m_share, DA_TREND, 0, DA_NOTIFY_RELOAD);
    std::set<LPARAM> told = agentsTold();
    // Six minute agents plus day, week, month and quarter make 10. These are fewer than the 32
    // dependents a trend agent can take, so all of them hang on the one reloaded here.
    EXPECT_EQ(told.size(), agents.size() + 4) << "every period agent of the share";
    EXPECT_EQ(told.count(iTrend), 0U) << "the trend agent has no window";

    for (int i : { iDay, iWeek, iMonth, iQuarter, iOtherDay })
        CDataAgent::Close(i, hChart, DA_USER_WINDOW);
    for (auto [n, i] : agents)
        CDataAgent::Close(i, hChart, DA_USER_WINDOW);
}

TEST_F(DataAgentTest, RequestsCarryTheAgentsCookie)
{
    // The client must be in place before the first Open, because opening an agent already sends
    // its requests.
    g_pHistoryClient = new CRecordingClient(&m_log);
    HWND hChart = NewWindow();
    const NameTableRow* pRow = GetNameRow(m_share);
    int iRow = pRow->m_wRow;
    auto cookie = [](int i) { return std::to_string(CDataAgent::FromIndex(i)->m_uCookie); };
    // Builds a log line up to the cookie, which the caller appends. For history requests the value
    // packs three things: cycle * 10000 + N * 10 + 1 if older bars are wanted, so the first
    // request of the 15-minute agent ends in 10.
    auto row = [iRow](const char* szWhat, int64_t iValue) {
        return std::string(szWhat) + " 0 " + std::to_string(iRow) + " " + std::to_string(iValue) + " ";
    };

    int iTicks = CDataAgent::Open(m_share, DA_TICK, 0, hChart, DA_USER_WINDOW);
    int iPart = CDataAgent::Open(m_share, DA_PARTTICK, 0, hChart, DA_USER_WINDOW);
    int iFifteen = CDataAgent::Open(m_share, DA_MINUTE, 15, hChart, DA_USER_WINDOW);
    int iTrend = static_cast<int>(CDataAgent::FromIndex(iFifteen)->m_uTrendAgent);
    // The trend request comes before the history request of the 15-minute agent, since that agent
    // opens its trend agent first. Each line ends with the cookie of the agent that asked, not of
    // the one that caused it to open.
    std::vector<std::string> expected = { row("ticks", 0) + cookie(iTicks), row("minute-ticks", 30) + cookie(iPart),
                                          row("trend", 0) + cookie(iTrend),
                                          row("history", CYC_15MIN * 10000 + 10) + cookie(iFifteen) };
    EXPECT_EQ(m_log, expected);
    std::set<DWORD> cookies = { CDataAgent::FromIndex(iTicks)->m_uCookie, CDataAgent::FromIndex(iPart)->m_uCookie,
                                CDataAgent::FromIndex(iTrend)->m_uCookie, CDataAgent::FromIndex(iFifteen)->m_uCookie };
    EXPECT_EQ(cookies.size(), 4U);

    // A complete answer reloads tick and trend agents from the cache alone; a period agent
    // reads its bar files with its cookie.
    m_log.clear();
    // An empty log is the point here: if a complete answer made the agent ask again, each answer
    // would lead to a new request.
    CDataAgent::OnHistoryData(m_share, DA_TICK, 0, DA_NOTIFY_RELOAD);
    CDataAgent::OnHistoryData(m_share, DA_TREND, 0, DA_NOTIFY_RELOAD);
    EXPECT_TRUE(m_log.empty()) << m_log.front();
    // The answer is for 5 minutes, yet the 15-minute agent reacts, because it is built from the
    // 5-minute file.
    CDataAgent::OnHistoryData(m_share, DA_MINUTE, 5, DA_NOTIFY_RELOAD);
    EXPECT_EQ(m_log, (std::vector<std::string> { row("history", CYC_15MIN * 10000 + 10) + cookie(iFifteen) }));

    // Older bars: the base file's cycle and N, with the older flag.
    const struct {
        UINT uType, uParam;
        int iCycle, iN;
    } older[] = { { DA_MINUTE, 15, CYC_5MIN, 3 }, { DA_MINUTE, 120, CYC_60MIN, 2 }, { DA_MINUTE, 7, CYC_1MIN, 7 },
                  { DA_DAY, 5, CYC_DAY, 5 },      { DA_WEEK, 1, CYC_WEEK, 1 },      { DA_MONTH, 1, CYC_MONTH, 1 },
                  { DA_QUARTER, 1, CYC_QUARTER, 1 } };
    // N is the period divided by that of the base file: 15 = 3 * 5, 120 = 2 * 60, 7 = 7 * 1.
    // Asking for older 15-minute bars thus logs CYC_5MIN * 10000 + 31, unlike the first request,
    // which names CYC_15MIN.
    for (const auto& c : older) {
        // For 15 minutes this finds iFifteen and registers hChart a second time; the Close at the
        // end of the round takes back only that registration.
        int i = CDataAgent::Open(m_share, c.uType, c.uParam, hChart, DA_USER_WINDOW);
        // Open logs requests of its own, so the log is cleared to leave just what RequestHistory
        // adds.
        m_log.clear();
        CDataAgent::FromIndex(i)->RequestHistory();
        EXPECT_EQ(m_log, (std::vector<std::string> { row("history", c.iCycle * 10000 + c.iN * 10 + 1) + cookie(i) }));
        // Nothing more is asked for once the series is full.
        TUtilData::TechRecords = static_cast<int>(Count(i));
        m_log.clear();
        CDataAgent::FromIndex(i)->RequestHistory();
        EXPECT_TRUE(m_log.empty());
        // TechRecords is static. Left at the count of this series it would limit the agents of the
        // next rounds and of later tests.
        TUtilData::TechRecords = TUtilData::DEFAULT_TECH_RECORDS;
        CDataAgent::Close(i, hChart, DA_USER_WINDOW);
    }
    m_log.clear();
    CDataAgent::FromIndex(iTicks)->RequestHistory();
    EXPECT_TRUE(m_log.empty()) << "tick agents have no history";
    for (int i : { iTicks, iPart, iFifteen })
        CDataAgent::Close(i, hChart, DA_USER_WINDOW);
}

TEST_F(DataAgentTest, ReloadsTellTheWindowsAndReachTheMarketAndClassAsked)
{
    g_pHistoryClient = new CRecordingClient(&m_log);
    HWND hChart = NewWindow();
    STKPTR index = Stock(DEMO_MARKET_SH, 0); // class 0
    STKPTR copper = Stock(DEMO_MARKET_FUTURES, 0);
    int iShareTicks = CDataAgent::Open(m_share, DA_TICK, 0, hChart, DA_USER_WINDOW);
    int iIndexTicks = CDataAgent::Open(index, DA_TICK, 0, hChart, DA_USER_WINDOW);
    int iCopperTicks = CDataAgent::Open(copper, DA_TICK, 0, hChart, DA_USER_WINDOW);
    int iDay = CDataAgent::Open(m_share, DA_DAY, 1, hChart, DA_USER_WINDOW);
    int iTrend = static_cast<int>(CDataAgent::FromIndex(iDay)->m_uTrendAgent);
    // Opening has told windows and logged requests; both records are emptied so that the counts
    // below belong to Reload alone.
    TakeNotices();
    m_log.clear();

    // A period agent reloads its trend agent first, which rebuilds it once; then it rereads
    // its files and tells its windows again.
    CDataAgent::FromIndex(iDay)->Reload();
    EXPECT_EQ(TakeNotices(), (std::vector<AgentNotice> { { hChart, DA_NOTIFY_RELOAD, iDay }, { hChart, DA_NOTIFY_RELOAD, iDay } }));
    EXPECT_EQ(m_log.size(), 2U) << "the trend and the history asked for again";

    // Checks that each notice is a reload and returns the agents concerned. As a set it hides that
    // a period agent may tell its window twice, which was tested just above.
    auto reloaded = [&] {
        std::set<LPARAM> agents;
        for (const AgentNotice& notice : TakeNotices()) {
            EXPECT_EQ(notice.wParam, DA_NOTIFY_RELOAD);
            agents.insert(notice.lParam);
        }
        return agents;
    };
    // The arguments are market and class, and 255 stands for any value of either. The share has
    // class 1, the index and copper class 0, so 255 with 0 picks one agent in each of two markets.
    CDataAgent::ReloadMarket(DEMO_MARKET_SH, 1);
    EXPECT_EQ(reloaded(), (std::set<LPARAM> { iShareTicks, iDay }));
    CDataAgent::ReloadMarket(DEMO_MARKET_SH, 255);
    EXPECT_EQ(reloaded(), (std::set<LPARAM> { iShareTicks, iIndexTicks, iDay }));
    CDataAgent::ReloadMarket(255, 0);
    EXPECT_EQ(reloaded(), (std::set<LPARAM> { iIndexTicks, iCopperTicks }));
    CDataAgent::ReloadMarket(255, 255);
    EXPECT_EQ(reloaded(), (std::set<LPARAM> { iShareTicks, iIndexTicks, iCopperTicks, iDay }));
    CDataAgent::ReloadStock(copper);
    EXPECT_EQ(reloaded(), (std::set<LPARAM> { iCopperTicks }));
    // The class is the one the instrument has now: a new name table may have moved it.
    NameTableRow& row = g_apMarkets[DEMO_MARKET_SH]->m_pNameTable[m_share.m_wRow];
    // The name table is edited directly while the agents stay open. Had the class been copied when
    // they were opened, the share's agents would still answer to class 1.
    row.m_byClass = 0;
    CDataAgent::ReloadMarket(DEMO_MARKET_SH, 0);
    EXPECT_EQ(reloaded(), (std::set<LPARAM> { iShareTicks, iIndexTicks, iDay }));
    CDataAgent::ReloadMarket(DEMO_MARKET_SH, 1);
    EXPECT_EQ(reloaded(), (std::set<LPARAM> {}));
    row.m_byClass = 1;
    // The trend agent has no window, so its index appears in none of the sets above.
    EXPECT_NE(iTrend, iDay);
    for (int i : { iShareTicks, iIndexTicks, iCopperTicks, iDay })
        CDataAgent::Close(i, hChart, DA_USER_WINDOW);
}

TEST_F(DataAgentTest, AWindowThatClosesWhileToldHearsNothingMore)
{
    std::vector<HWND> charts;
    for (int i = 0; i < 5; i++)
        charts.push_back(NewWindow());
    int iTicks = -1;
    for (HWND hWnd : charts)
        iTicks = CDataAgent::Open(m_share, DA_TICK, 0, hWnd, DA_USER_WINDOW);
    // The second window closes itself and the fourth window; the third opens another
    // registration of itself, which this notification does not reach.
    SetOnNotice(charts[1], [&](WPARAM, LPARAM lParam) {
        CDataAgent::Close(static_cast<int>(lParam), charts[1], DA_USER_WINDOW);
        CDataAgent::Close(static_cast<int>(lParam), charts[3], DA_USER_WINDOW);
    });
    SetOnNotice(charts[2], [&](WPARAM, LPARAM) { CDataAgent::Open(m_share, DA_TICK, 0, charts[2], DA_USER_WINDOW); });
    TakeNotices();
    DWORD uPrice = g_apMarkets[DEMO_MARKET_SH]->m_pRealData[1].m_uLast;
    Trade(m_share, uPrice, 10);
    // The 0 is DA_NOTIFY_APPEND, the notice a trade sends. charts[3] is missing because it was
    // closed before its turn.
    std::vector<AgentNotice> expected = { { charts[0], 0, iTicks }, { charts[1], 0, iTicks }, { charts[2], 0, iTicks },
                                          { charts[4], 0, iTicks } };
    EXPECT_EQ(TakeNotices(), expected);
    // With the handlers gone, the next trade shows which registrations remain and in what order.
    SetOnNotice(charts[1], nullptr);
    SetOnNotice(charts[2], nullptr);
    Trade(m_share, uPrice, 10);
    // The registration that charts[2] added during the first trade went to the end of the list, so
    // this window is now told twice, the second time after charts[4].
    expected = { { charts[0], 0, iTicks }, { charts[2], 0, iTicks }, { charts[4], 0, iTicks }, { charts[2], 0, iTicks } };
    EXPECT_EQ(TakeNotices(), expected);

    // A window destroyed without closing is simply not reached.
    FreeWindowHandle(charts[0]);
    Trade(m_share, uPrice, 10);
    EXPECT_EQ(TakeNotices().size(), 3U);
    // Destroying the window did not remove its registration. It still counts as a holder, so it
    // has to be closed before the agent can be freed.
    CDataAgent::Close(iTicks, charts[0], DA_USER_WINDOW);
    // charts[2] is listed twice because it is registered twice.
    for (HWND hWnd : { charts[2], charts[2], charts[4] })
        CDataAgent::Close(iTicks, hWnd, DA_USER_WINDOW);
    EXPECT_EQ(InUseCount(), 0);
}

TEST_F(DataAgentTest, AgentsOpenedOrClosedWhileTheLoopRunsLeaveItSound)
{
    HWND hFirst = NewWindow();
    HWND hLast = NewWindow();
    HWND hBusy = NewWindow();
    HWND hOpener = NewWindow();
    int iTicks = CDataAgent::Open(m_share, DA_TICK, 0, hFirst, DA_USER_WINDOW);
    int iFive = CDataAgent::Open(m_share, DA_MINUTE, 5, hBusy, DA_USER_WINDOW);
    int iFifteen = CDataAgent::Open(m_share, DA_MINUTE, 15, hLast, DA_USER_WINDOW);
    int iTrend = static_cast<int>(CDataAgent::FromIndex(iFive)->m_uTrendAgent);

    // The first window opens enough agents to move the array, a new 30-minute agent of the
    // same share, which builds on the trend agent about to be fed, and a recent-tick agent of
    // the share, which loaded after the quote and is not fed it.
    std::vector<int> opened;
    int iThirty = -1;
    int iPart = -1;
    SetOnNotice(hFirst, [&](WPARAM wParam, LPARAM) {
        // The handler does its work once, on the first append. Without the test of opened, a
        // further notice would open the agents again.
        if (wParam != DA_NOTIFY_APPEND || !opened.empty())
            return;
        // Growth is recognised by the address of the array's data. Once it has moved, a pointer to
        // an agent taken before the notice is no longer valid, so code that tells windows has to
        // find its agent again by index.
        const CDataAgent* pBefore = CDataAgent::m_sDataAgents.GetData();
        // Each n is a new key and so takes a slot of its own; 300 bounds the loop if the array
        // does not move.
        for (UINT n = 0; n < 300 && CDataAgent::m_sDataAgents.GetData() == pBefore; n++)
            opened.push_back(CDataAgent::Open(m_other, 4, n, hOpener, DA_USER_WINDOW));
        iThirty = CDataAgent::Open(m_share, DA_MINUTE, 30, hOpener, DA_USER_WINDOW);
        iPart = CDataAgent::Open(m_share, DA_PARTTICK, 0, hOpener, DA_USER_WINDOW);
    });
    // The 5-minute window closes its agent while the trend agent tells its dependents.
    SetOnNotice(hBusy, [&](WPARAM, LPARAM lParam) { CDataAgent::Close(static_cast<int>(lParam), hBusy, DA_USER_WINDOW); });
    TakeNotices();
    Trade(m_share, g_apMarkets[DEMO_MARKET_SH]->m_pRealData[1].m_uLast, 40);

    // Stops the test if the handler did no work, since iThirty would still be -1 and could not be
    // used as an index below.
    ASSERT_GT(opened.size(), 1U);
    // The slot may be free or taken by an agent of another key; either is accepted. Only a
    // 5-minute agent still in use there is an error.
    EXPECT_FALSE(CDataAgent::FromIndex(iFive)->IsInUse() && CDataAgent::FromIndex(iFive)->m_uType == DA_MINUTE
                 && CDataAgent::FromIndex(iFive)->m_uParam == 5);
    // iThirty was opened during the tick notice, before the trend agent was fed, so it is already
    // a dependent when its turn comes and is told last.
    std::vector<AgentNotice> expected = { { hFirst, 0, iTicks }, { hBusy, 0, iFive }, { hLast, 0, iFifteen },
                                          { hOpener, 0, iThirty } };
    EXPECT_EQ(TakeNotices(), expected) << "each user told once, the new 30-minute agent by the trend agent";
    EXPECT_EQ(CDataAgent::FromIndex(iThirty)->m_uTrendAgent, static_cast<DWORD>(iTrend));

    for (int i : opened)
        CDataAgent::Close(i, hOpener, DA_USER_WINDOW);
    CDataAgent::Close(iThirty, hOpener, DA_USER_WINDOW);
    CDataAgent::Close(iPart, hOpener, DA_USER_WINDOW);
    CDataAgent::Close(iFifteen, hLast, DA_USER_WINDOW);
    CDataAgent::Close(iTicks, hFirst, DA_USER_WINDOW);
    EXPECT_EQ(InUseCount(), 0);
}

TEST_F(DataAgentTest, AnAgentFreedAndItsSlotRetakenMidLoopIsNotToldAgain)
{
    HWND hA = NewWindow();
    HWND hB = NewWindow();
    HWND hC = NewWindow();
    int iTicks = CDataAgent::Open(m_share, DA_TICK, 0, hA, DA_USER_WINDOW);
    CDataAgent::Open(m_share, DA_TICK, 0, hB, DA_USER_WINDOW);
    CDataAgent::Open(m_share, DA_TICK, 0, hC, DA_USER_WINDOW);
    // The first window closes all three registrations and opens a new agent of another key
    // in the freed slot, again with the third window.
    int iNew = -1;
    SetOnNotice(hA, [&](WPARAM, LPARAM) {
        // Closing the third registration frees the agent while the loop is still at its first
        // window.
        for (HWND hWnd : { hA, hB, hC })
            CDataAgent::Close(iTicks, hWnd, DA_USER_WINDOW);
        // The new agent has the same index, and hC is among its windows again, so neither the
        // index nor the window shows that the agent was replaced.
        iNew = CDataAgent::Open(m_other, DA_PARTTICK, 0, hC, DA_USER_WINDOW);
    });
    TakeNotices();
    Trade(m_share, g_apMarkets[DEMO_MARKET_SH]->m_pRealData[1].m_uLast, 40);
    EXPECT_EQ(iNew, iTicks);
    // hB has been closed, and hC now belongs to an agent of another instrument, which this trade
    // does not concern. So nobody after hA may be told.
    EXPECT_EQ(TakeNotices(), (std::vector<AgentNotice> { { hA, 0, iTicks } }));
    CDataAgent::Close(iNew, hC, DA_USER_WINDOW);
}

TEST_F(DataAgentTest, ALoadWithoutMemoryLeavesTheAgentEmptyAndOpenAFullArrayFails)
{
    HWND hChart = NewWindow();
    // The failure is armed for one Open only; the call with 0 cancels what was not used up, so
    // that later allocations succeed.
    EMemFailNextAllocations(1);
    int iTicks = CDataAgent::Open(m_share, DA_TICK, 0, hChart, DA_USER_WINDOW);
    EMemFailNextAllocations(0);
    ASSERT_GE(iTicks, 0);
    EXPECT_EQ(Count(iTicks), 0U);
    // A failed load does not undo the Open: the window is registered and the caller still has to
    // close the agent.
    EXPECT_TRUE(CDataAgent::FromIndex(iTicks)->IsInUse());
    CDataAgent::FromIndex(iTicks)->Reload();
    EXPECT_GT(Count(iTicks), 0U) << "the next reload finds memory";

    EMemFailNextAllocations(1);
    int iDay = CDataAgent::Open(m_share, DA_DAY, 1, hChart, DA_USER_WINDOW);
    EMemFailNextAllocations(0);
    // The trend agent took the failure; the day agent still has its history.
    int iTrend = static_cast<int>(CDataAgent::FromIndex(iDay)->m_uTrendAgent);
    EXPECT_EQ(CDataAgent::FromIndex(iTrend)->m_uCount, 0U);
    EXPECT_GT(Count(iDay), 0U);
    // This also frees the trend agent, as the day agent was its only holder. The next Open
    // therefore loads both again, and the two failures armed below hit one load each.
    CDataAgent::Close(iDay, hChart, DA_USER_WINDOW);
    EMemFailNextAllocations(2);
    iDay = CDataAgent::Open(m_share, DA_DAY, 1, hChart, DA_USER_WINDOW);
    EMemFailNextAllocations(0);
    EXPECT_EQ(Count(iDay), 0U);
    EXPECT_EQ(CDataAgent::FromIndex(iDay)->m_pItems, nullptr);
    CDataAgent::Close(iDay, hChart, DA_USER_WINDOW);

    // Agents of a type that loads nothing take no memory but the array's: fill it until it
    // must grow, and make that growth fail.
    std::vector<int> opened;
    int iFailed = 0;
    for (UINT n = 0; n < 100000 && iFailed == 0; n++) {
        // While there is room, Open allocates nothing and succeeds with the failure unused. The
        // first Open that needs a larger array returns a negative index, and the size must then be
        // the same as before.
        int iSize = CDataAgent::m_sDataAgents.GetSize();
        EMemFailNextAllocations(1);
        int i = CDataAgent::Open(m_other, 4, n, hChart, DA_USER_WINDOW);
        EMemFailNextAllocations(0);
        if (i < 0) {
            iFailed = 1;
            EXPECT_EQ(CDataAgent::m_sDataAgents.GetSize(), iSize);
        } else {
            opened.push_back(i);
        }
    }
    EXPECT_EQ(iFailed, 1);
    // After the failed growth the array must still be usable. The parameter 999999 lies outside
    // the range of the loop, so this is a new key and not a shared agent.
    int iNext = CDataAgent::Open(m_other, 4, 999999, hChart, DA_USER_WINDOW);
    EXPECT_GE(iNext, 0);
    opened.push_back(iNext);
    for (int i : opened)
        CDataAgent::Close(i, hChart, DA_USER_WINDOW);
    CDataAgent::Close(iTicks, hChart, DA_USER_WINDOW);
}

// The death tests run again in a child process: a market without files keeps them quick.
TEST_F(AgentTree, ClosingWhatIsNotOpenIsACallerError)
{
    AddMarketWithRows(0, StockMarketInfo(), { MakeNameRow(0, 1, "600000", "岚湾银行", 100, 2) });
    const STKPTR share = Stock(0, 0);
    HWND hChart = NewWindow();
    HWND hStranger = NewWindow();
    int iTicks = CDataAgent::Open(share, DA_TICK, 0, hChart, DA_USER_WINDOW);
    // The second argument is a pattern searched for in the child's error output; here it is the
    // name of the condition that must have failed.
    EXPECT_DEATH(CDataAgent::Close(iTicks, hStranger, DA_USER_WINDOW), "bRemoved");
    EXPECT_DEATH(CDataAgent::Close(iTicks, hChart, 7), "uUserType");
    // A null window is matched by the source path in the message and not by the text of a
    // condition.
    EXPECT_DEATH(CDataAgent::Open(share, DA_TICK, 0, nullptr, DA_USER_WINDOW), "dio/DataAgent");
    // The closes expected to die ran in child processes, so the registration still exists here and
    // can be closed properly. This leaves a freed slot for the next check.
    CDataAgent::Close(iTicks, hChart, DA_USER_WINDOW);
    EXPECT_DEATH(CDataAgent::Close(iTicks, hChart, DA_USER_WINDOW), "IsInUse");
    // An index equal to the size is the first one out of range.
    EXPECT_DEATH(CDataAgent::FromIndex(CDataAgent::m_sDataAgents.GetSize()), "iIndex");
}
