// The live path over real TCP: the request client logs in to the loopback server and builds
// the market set, the real-time client logs in and subscribes, and the server's feed streams
// a simulated session into the market tables, the quote-change ring and the main window.
#include "ProxyProcess.h"
#include "QuoteFixture.h"

#include "dio/DataAgent.h"
#include "dio/HistoryRequests.h"
#include "dio/LiveQuote.h"
#include "dio/NewsIndex.h"
#include "dio/RealDataClnt.h"
#include "dio/RequestQueue.h"
#include "platform/core/GbkCodec.h"
#include "tools/demogen/DemoFiles.h"
#include "tools/demogen/DemoTree.h"
#include "tools/quoteserver/DataAnswers.h"
#include "tools/quoteserver/DemoSession.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <map>
#include <set>

namespace {

// Tells whether a notice arrives inside the socket notification (sent) or later (posted).
class CWatchedClient : public TRealDataClnt {
public:
    void OnReceive(int iError) override
    {
        m_bInside = true;
        TRealDataClnt::OnReceive(iError);
        m_bInside = false;
    }
    bool m_bInside = false;
};

struct NOTICE {
    UINT uMsg;
    WPARAM wParam;
    LPARAM lParam;
    bool bSent;
    STKPTR stock; // of a quote notice's slot
    DWORD uFlags;
    RealDataRecord real; // the instrument's record when the notice came
    std::string sTitle; // of a news flash
};

class LivePathTest : public QuoteTest {
protected:
    void SetUp() override
    {
        QuoteTest::SetUp();
        g_bLateEvening = 0;
        // The demo generator writes the served tree: a Wednesday, 10:00 in the markets.
        ASSERT_TRUE(EnterProgramFolder(m_demo));
        std::string sError;
        ASSERT_TRUE(GenerateDemoTree(SmallDemoOptions(5, m_tTreeNow), &sError)) << sError;
        ASSERT_TRUE(SetCurrentDirectory((m_client.Program() + "bin").c_str()));
        m_hNoticesSaved = g_hNoticeWindow;
        m_hWatch = AllocWindowHandle(&LivePathTest::MainProc, this);
        g_hNoticeWindow = m_hWatch;
        g_NewsIndex.Load();
        memset(m_rights.m_abFeatures, 0xFF, sizeof m_rights.m_abFeatures);
    }

    void TearDown() override
    {
        g_pRealDataClnt = nullptr;
        g_pNormalClnt = nullptr;
        m_pRt.reset();
        ProcessMessages();
        g_NewsIndex.m_bChanged = 0;
        g_hNoticeWindow = m_hNoticesSaved;
        FreeWindowHandle(m_hWatch);
        QuoteTest::TearDown();
    }

    // A feed of short rounds and minutes, starting at 02:00 UTC (10:00 in the markets).
    CQuoteServer& StartFeed(LIVECOMPRESSION compression)
    {
        QUOTESERVEROPTIONS options;
        options.sDataRoot = m_demo.Native();
        options.live.iRoundMs = 15;
        options.live.iMinuteMs = 250;
        options.live.iStartMinute = 120;
        options.live.iNewsRounds = 4;
        options.live.iAdviceRounds = 5;
        options.live.iMessageRounds = 7;
        options.live.compression = compression;
        m_pServer = std::make_unique<CQuoteServer>(options);
        EXPECT_TRUE(m_pServer->Start());
        return *m_pServer;
    }

    // The request client logs in through the balancer (which names the data server) and
    // builds the market set; then the real-time client logs in and subscribes.
    void LoginBoth(const std::vector<STKMS>& watched)
    {
        m_pClient.reset();
        ASSERT_EQ(Client().ConnectAndLoginHistory(nullptr, false), LOGIN_OK) << GbkToUtf8(Client().m_szText);
        ASSERT_EQ(Client().DownloadConfigFiles(), 0);
        g_pHistoryClient = new CNameTableClient(&Client());
        bool bBuilt = BuildMarkets(true, nullptr);
        delete g_pHistoryClient;
        g_pHistoryClient = nullptr;
        ASSERT_TRUE(bBuilt);
        ASSERT_TRUE(Client().EnableAsync());
        g_pNormalClnt = &Client();

        m_pRt = std::make_unique<CWatchedClient>();
        m_pRt->m_pRights = &m_rights;
        ASSERT_EQ(m_pRt->ConnectAndLogin(), 1) << GbkToUtf8(m_pRt->m_szText);
        g_pRealDataClnt = m_pRt.get();
        auto* pList = new EArray<STKMS>(8);
        for (const STKMS& s : watched)
            pList->Add(s);
        ASSERT_EQ(m_pRt->Subscribe(pList, pList->GetSize(), 1), 0);
    }

    std::vector<NOTICE> Of(UINT uMsg, WPARAM wParam) const
    {
        std::vector<NOTICE> out;
        for (const NOTICE& n : m_notices) {
            if (n.uMsg == uMsg && n.wParam == wParam)
                out.push_back(n);
        }
        return out;
    }
    size_t Count(UINT uMsg, WPARAM wParam) const { return Of(uMsg, wParam).size(); }

    // Until every kind of live item has arrived a few times.
    bool WaitForEveryKind()
    {
        return PumpMessagesUntil(
            [&] {
                return Count(UM_FRAME_NOTIFY, NOTIFY_QUOTE_CHANGED) >= 40 && Count(UM_FRAME_NOTIFY, NOTIFY_SERVER_TIME) >= 3
                    && Count(UM_NEWS_FLASH, 0) >= 2 && Count(UM_INFO_ARRIVED, INFO_ADVICE) >= 2 && RtMessagesAsked()
                    && Count(UM_CLIENT_CLOSED, 0) == 0;
            },
            15000);
    }

    bool RtMessagesAsked() const
    {
        for (const RECEIVEDFRAME& f : m_pServer->GetReceived()) {
            if (f.byType == 204 && f.sBody.size() == 4 && GetWireU32(f.sBody.data()) == 0xFFFFFFFFu)
                return true;
        }
        return false;
    }

    // The server stops; the clients read what was sent before the end and close.
    void StopFeed()
    {
        m_pServer->Stop();
        ASSERT_TRUE(PumpMessagesUntil(
            [&] { return m_pRt->m_hSocket == INVALID_SOCKET && (!m_pClient || m_pClient->m_hSocket == INVALID_SOCKET); }));
        ProcessMessages();
    }

    // The market set from the served tree's configuration and name tables, without a login.
    bool BuildMarketsFromServerTree()
    {
        for (const char* szFile : {"cfg/mkinfo.cfg", "cfg/systime.dat", "data/SH/nametbl.sha", "data/SZ/nametbl.sza",
                                   "data/QH/nametbl.qh", "data/QHJY/nametbl.qhj", "data/QHJY/nametble.qhj"})
            PutFile(m_client.Native(szFile), TakeFile(m_demo.Native(szFile)));
        return BuildMarkets(true, nullptr) && g_nMarketCount == DEMO_MARKET_COUNT;
    }

    // Every instrument's record holds what the feed sent last for it.
    void ExpectTablesMatchTheFeed(size_t* pnQuotes)
    {
        std::map<std::pair<int, std::string>, RealDataItem> last;
        size_t nQuotes = 0;
        for (const RealDataItem& item : m_pServer->GetLiveFeedLog().GetItems()) {
            if (item.m_wMarket < g_nMarketCount && item.m_wRow < RT_ADVICE_ROW && item.m_szCode[0]) {
                last[{item.m_wMarket, std::string(item.m_szCode, strnlen(item.m_szCode, 8))}] = item;
                nQuotes++;
            }
        }
        ASSERT_FALSE(last.empty());
        for (const auto& [key, item] : last) {
            TMarketData* pMarket = g_apMarkets[key.first];
            int iRow = pMarket->FindCode(key.second.c_str());
            ASSERT_GE(iRow, 0) << key.second;
            const BYTE* pReal = reinterpret_cast<const BYTE*>(&pMarket->m_pRealData[iRow]);
            EXPECT_EQ(memcmp(pReal, item.m_abHead, 32), 0) << key.second;
            EXPECT_EQ(memcmp(pReal + 40, item.m_abLevels, 80), 0) << key.second;
            EXPECT_EQ(GetWireU32(pReal + 120), item.m_uSettle) << key.second;
        }
        *pnQuotes = nQuotes;
    }

    PackedDateTime m_tTreeNow = PackDateTime(2024, 3, 6, 10, 0); // of the served tree, market time
    CTempFolder m_demo;
    std::unique_ptr<CWatchedClient> m_pRt;
    std::vector<NOTICE> m_notices;

private:
    static LRESULT MainProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        auto* pThis = static_cast<LivePathTest*>(GetWindowObject(hWnd));
        NOTICE n {uMsg, wParam, lParam, pThis->m_pRt && pThis->m_pRt->m_bInside, STKPTR(0, 0, 0), 0, {}, {}};
        if (uMsg == UM_FRAME_NOTIFY && wParam == NOTIFY_QUOTE_CHANGED) {
            // The slot is read inside the call, and the instrument's data agents are fed, as
            // the main window does.
            const auto* pSlot = reinterpret_cast<const _mqapp_pkg_*>(lParam);
            n.stock = pSlot->m_stock;
            n.uFlags = pSlot->m_uFlags;
            const RealDataRecord* pReal = &g_apMarkets[pSlot->m_stock.m_byMarket]->m_pRealData[pSlot->m_stock.m_wRow];
            memcpy(&n.real, pReal, sizeof n.real);
            CDataAgent::PutRealData(pSlot->m_stock, pReal, pSlot->m_uFlags);
        }
        if (uMsg == UM_NEWS_FLASH)
            n.sTitle = reinterpret_cast<const NewsIndexRecord*>(lParam)->m_szTitle;
        pThis->m_notices.push_back(n);
        return 0;
    }

    HWND m_hWatch = nullptr;
    HWND m_hNoticesSaved = nullptr;
};

// Instruments of the small demo tree: two shares and the index of Shanghai, one futures
// contract.
const std::vector<STKMS> kWatched = {{0, 1}, {0, 2}, {0, 0}, {2, 0}};

} // namespace

TEST_F(LivePathTest, ASimulatedSessionReachesTheTablesTheRingAndTheMainWindow)
{
    const struct {
        LIVECOMPRESSION compression;
        int iMode; // the decompressor the client prefers afterwards
    } cases[] = {{LIVE_ZLIB, DECOMPRESS_ZLIB_FIRST}, {LIVE_LZW, DECOMPRESS_LZW_FIRST}, {LIVE_PLAIN, DECOMPRESS_UNKNOWN}};
    for (const auto& c : cases) {
        SCOPED_TRACE(LiveCompressionName(c.compression));
        g_nDecompressMode = DECOMPRESS_UNKNOWN;
        m_notices.clear();
        int iRingBefore = g_nPkgIndex;
        StartFeed(c.compression);
        WriteClientSettings(0);
        LoginBoth(kWatched);
        ASSERT_TRUE(WaitForEveryKind());
        StopFeed();
        EXPECT_EQ(g_nDecompressMode, c.iMode);

        // The subscription reached the server as sent.
        std::vector<RECEIVEDFRAME> received = m_pServer->GetReceived();
        auto subscribe = std::find_if(received.begin(), received.end(), [](const RECEIVEDFRAME& f) { return f.byType == 100; });
        ASSERT_NE(subscribe, received.end());
        EXPECT_EQ(GetWireU16(subscribe->sBody.data() + 768), kWatched.size());

        // The tables hold the last item of each instrument; every quote was announced, sent,
        // with the record already in place, through the next slot of the ring.
        size_t nQuotes = 0;
        ExpectTablesMatchTheFeed(&nQuotes);
        std::vector<NOTICE> quotes = Of(UM_FRAME_NOTIFY, NOTIFY_QUOTE_CHANGED);
        EXPECT_EQ(quotes.size(), nQuotes);
        EXPECT_EQ(g_nPkgIndex, int((iRingBefore + nQuotes) % QUOTE_RING_SIZE));
        bool bVolumeRose = false;
        std::map<DWORD, float> volumes;
        for (const NOTICE& n : quotes) {
            EXPECT_TRUE(n.bSent);
            EXPECT_NE(std::find_if(kWatched.begin(), kWatched.end(),
                                   [&](const STKMS& s) { return s.m_byMarket == n.stock.m_byMarket && s.m_wRow == n.stock.m_wRow; }),
                      kWatched.end());
            DWORD uKey = PackStkPtr(n.stock);
            // Volumes in base units, as the tree stores them: the feed's trades are whole
            // hands (1..50) of the instrument's volume unit, and so is each level of the
            // order book.
            const NameTableRow* pRow = GetNameRow(n.stock);
            ASSERT_NE(pRow, nullptr);
            const float fUnit = pRow->m_uVolumeUnit ? float(pRow->m_uVolumeUnit) : 1.0f;
            auto wholeHands = [fUnit](float fVolume) { return fVolume / fUnit == std::floor(fVolume / fUnit); };
            EXPECT_TRUE(wholeHands(n.real.m_fLastVolume)) << n.real.m_fLastVolume;
            for (int i = 0; i < 5; i++)
                EXPECT_TRUE(wholeHands(n.real.m_aBid[i].m_fVolume) && wholeHands(n.real.m_aAsk[i].m_fVolume));
            if (volumes.count(uKey) && (n.uFlags & QC_TRADE)) {
                EXPECT_GE(n.real.m_fLastVolume, fUnit);
                EXPECT_LE(n.real.m_fLastVolume, 50 * fUnit);
            }
            if (volumes.count(uKey)) {
                EXPECT_GE(n.real.m_fVolume, volumes[uKey]);
                if (n.uFlags & QC_TRADE) {
                    EXPECT_GT(n.real.m_fVolume, volumes[uKey]);
                    bVolumeRose = true;
                }
            }
            volumes[uKey] = n.real.m_fVolume;
        }
        EXPECT_TRUE(bVolumeRose);

        // Server time, posted; the clock and the markets' day follow it.
        std::vector<NOTICE> times = Of(UM_FRAME_NOTIFY, NOTIFY_SERVER_TIME);
        for (const NOTICE& n : times)
            EXPECT_FALSE(n.bSent);
        LPARAM iLast = times.back().lParam;
        EXPECT_GE(times.front().lParam, 120);
        EXPECT_EQ(int(DateTimeHour(TUtilData::m_sCurrentTime) * 60 + DateTimeMinute(TUtilData::m_sCurrentTime)), iLast);
        EXPECT_EQ(g_apMarkets[0]->m_wCurrentMinute, iLast + 8 * 60);

        // News flashes, sent, in the index; advice posted and in the instrument's file.
        for (const NOTICE& n : Of(UM_NEWS_FLASH, 0)) {
            EXPECT_TRUE(n.bSent);
            EXPECT_FALSE(n.sTitle.empty());
        }
        EXPECT_GE(g_NewsIndex.GetCount(), 2u);
        std::vector<NOTICE> advice = Of(UM_INFO_ARRIVED, INFO_ADVICE);
        EXPECT_FALSE(advice[0].bSent);
        STKPTR first(reinterpret_cast<const BYTE*>(&advice[0].lParam));
        const NameTableRow* pRow = GetNameRow(first);
        ASSERT_NE(pRow, nullptr);
        std::string sAdvice;
        std::string sPath = std::string("..\\data\\") + g_apMarkets[first.m_byMarket]->m_sInfo.m_szCode + "\\advice\\"
            + pRow->m_szCode + ".adv";
        ASSERT_TRUE(ReadWholeFile(sPath.c_str(), &sAdvice)) << sPath;
        EXPECT_EQ(sAdvice.size() % ADVICE_RECORD_LEN, 0u);
        EXPECT_GT(sAdvice.size(), 0u);

        EXPECT_EQ(Count(UM_CLIENT_CLOSED, 0), 2u); // both clients, when the server went
        g_pRealDataClnt = nullptr;
        g_pNormalClnt = nullptr;
        m_pRt.reset();
        m_pClient.reset();
        ProcessMessages();
    }
}

TEST_F(LivePathTest, ANewSubscriptionIsServedAtOnceAndReplacesTheOld)
{
    StartFeed(LIVE_LZW);
    WriteClientSettings(0);
    LoginBoth({{0, 1}});
    ASSERT_TRUE(PumpMessagesUntil([&] { return Count(UM_FRAME_NOTIFY, NOTIFY_QUOTE_CHANGED) >= 3; }));
    auto* pList = new EArray<STKMS>(4);
    pList->Add(STKMS {1, 2});
    ASSERT_EQ(m_pRt->Subscribe(pList, 1, 1), 0);
    m_notices.clear();
    ASSERT_TRUE(PumpMessagesUntil([&] { return Count(UM_FRAME_NOTIFY, NOTIFY_QUOTE_CHANGED) >= 5; }));
    // Once the new list is in force only its instrument streams; the first of its items
    // came at once with the subscription, a full quote of the instrument.
    std::vector<NOTICE> quotes = Of(UM_FRAME_NOTIFY, NOTIFY_QUOTE_CHANGED);
    size_t nFirstNew = 0;
    while (nFirstNew < quotes.size() && quotes[nFirstNew].stock.m_byMarket != 1)
        nFirstNew++;
    ASSERT_LT(nFirstNew, quotes.size());
    for (size_t i = nFirstNew; i < quotes.size(); i++) {
        EXPECT_EQ(quotes[i].stock.m_byMarket, 1);
        EXPECT_EQ(quotes[i].stock.m_wRow, 2);
    }
    EXPECT_NE(quotes[nFirstNew].real.m_uPrevClose, 0u);
    EXPECT_EQ(m_pServer->GetLiveFeedLog().GetSubscriptionCount(), 2);
}

// With nothing trading, quotes go out only for what a subscription counts as new: a list sent
// whole (after the client cleared its quotes) brings every instrument's quote again, one that
// counts none new brings nothing, and an instrument the server did not watch comes anyway.
TEST_F(LivePathTest, TheEntriesASubscriptionCountsNewAreServedWhole)
{
    QUOTESERVEROPTIONS options;
    options.sDataRoot = m_demo.Native();
    options.live.iRoundMs = 15;
    options.live.iMinuteMs = 24 * 3600 * 1000;
    options.live.iStartMinute = 12 * 60; // 20:00 in the markets, and the clock stands
    options.live.iNewsRounds = 0;
    options.live.iAdviceRounds = 0;
    m_pServer = std::make_unique<CQuoteServer>(options);
    ASSERT_TRUE(m_pServer->Start());
    WriteClientSettings(0);
    const std::vector<STKMS> watched = {{0, 1}, {1, 2}};
    LoginBoth(watched);
    auto served = [&] {
        std::vector<std::pair<int, int>> quotes;
        for (const RealDataItem& item : m_pServer->GetLiveFeedLog().GetItems()) {
            if (item.m_szCode[0] != 0)
                quotes.emplace_back(item.m_wMarket, item.m_wRow);
        }
        return quotes;
    };
    auto subscribe = [&](const std::vector<STKMS>& list, int nNew) {
        auto* pList = new EArray<STKMS>(4);
        for (const STKMS& s : list)
            pList->Add(s);
        const int nBefore = m_pServer->GetLiveFeedLog().GetSubscriptionCount();
        ASSERT_EQ(m_pRt->Subscribe(pList, nNew, 1), 0);
        ASSERT_TRUE(PumpMessagesUntil([&] { return m_pServer->GetLiveFeedLog().GetSubscriptionCount() > nBefore; }));
        ProcessMessages();
    };
    using Served = std::vector<std::pair<int, int>>;
    ASSERT_TRUE(PumpMessagesUntil([&] { return served().size() >= 2; }));
    EXPECT_EQ(served(), (Served {{0, 1}, {1, 2}}));

    subscribe(watched, 2);
    EXPECT_TRUE(PumpMessagesUntil([&] { return served().size() >= 4; }));
    EXPECT_EQ(served(), (Served {{0, 1}, {1, 2}, {0, 1}, {1, 2}}));
    subscribe(watched, 0);
    subscribe({{0, 2}, {0, 1}, {1, 2}}, 0);
    EXPECT_TRUE(PumpMessagesUntil([&] { return served().size() >= 5; }));
    ProcessMessages();
    EXPECT_EQ(served(), (Served {{0, 1}, {1, 2}, {0, 1}, {1, 2}, {0, 2}}));
    for (const NOTICE& n : Of(UM_FRAME_NOTIFY, NOTIFY_QUOTE_CHANGED))
        EXPECT_NE(n.real.m_uPrevClose, 0u);
}

TEST_F(LivePathTest, TheLivePathThroughASocks5Proxy)
{
    CQuoteServer& server = StartFeed(LIVE_ZLIB);
    WriteClientSettings(0);
    CProxyProcess dante;
    ASSERT_TRUE(dante.StartDante()) << dante.GetError();
    PROXYSETTINGS proxy {};
    proxy.iUseProxy = 1;
    std::snprintf(proxy.szAddress, sizeof proxy.szAddress, "127.0.0.1");
    proxy.iPort = dante.GetPort();
    ASSERT_TRUE(WriteProxySettings(proxy));
    LoginBoth(kWatched);
    ASSERT_TRUE(WaitForEveryKind());
    // Balancer, data and real-time connections all came through the proxy.
    EXPECT_EQ(server.GetConnectionCount(), 3);
    StopFeed();
    size_t nQuotes = 0;
    ExpectTablesMatchTheFeed(&nQuotes);
    EXPECT_EQ(Count(UM_FRAME_NOTIFY, NOTIFY_QUOTE_CHANGED), nQuotes);
}

TEST_F(LivePathTest, TheServerProgramTakesItsFeedOptions)
{
    CQuoteServerProcess program;
    ASSERT_TRUE(program.Start(QUOTESERVER_PROGRAM,
                              {"--data", m_demo.Native(), "--feed-round", "10", "--feed-minute", "100", "--feed-start",
                               "02:00", "--feed-compress", "zlib", "--feed-slow", "on", "--feed-news", "0",
                               "--feed-advice", "0", "--feed-every-day", "on"}));
    EXPECT_TRUE(WritePrivateProfileString("Server", "dsAddr", "127.0.0.1", ".\\SERVER.INI"));
    EXPECT_TRUE(WritePrivateProfileString("Server", "Port2", std::to_string(program.GetPort()).c_str(), ".\\SERVER.INI"));
    ASSERT_TRUE(BuildMarketsFromServerTree());
    m_pRt = std::make_unique<CWatchedClient>();
    ASSERT_EQ(m_pRt->ConnectAndLogin(), 1);
    auto* pList = new EArray<STKMS>(4);
    pList->Add(STKMS {0, 1});
    ASSERT_EQ(m_pRt->Subscribe(pList, 1, 1), 0);
    ASSERT_TRUE(PumpMessagesUntil(
        [&] { return Count(UM_FRAME_NOTIFY, NOTIFY_QUOTE_CHANGED) >= 5 && Count(UM_FRAME_NOTIFY, NOTIFY_SERVER_TIME) >= 3; }));
    EXPECT_EQ(Of(UM_FRAME_NOTIFY, NOTIFY_SERVER_TIME)[0].lParam, 120);
    EXPECT_EQ(m_pRt->m_bSlowNetwork, 1);
    EXPECT_EQ(g_nDecompressMode, DECOMPRESS_ZLIB_FIRST);
    EXPECT_EQ(Count(UM_NEWS_FLASH, 0), 0u);
}

// A chart's tick agent of a subscribed instrument, fed by the main window from each quote
// notice: every trade becomes a tick, and the chart is told while the quote is applied.
TEST_F(LivePathTest, LiveTradesReachTheDataAgentsOfTheInstrument)
{
    StartFeed(LIVE_LZW);
    WriteClientSettings(0);
    LoginBoth({{0, 1}, {0, 2}});
    struct CHART {
        std::vector<WPARAM> notices;
        std::vector<TickRecord> ticks; // the agent's newest tick at each notice
        int iAgent = -1;
    } chart;
    HWND hChart = AllocWindowHandle(
        [](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
            auto* pChart = static_cast<CHART*>(GetWindowObject(hWnd));
            if (uMsg != UM_AGENT_DATA)
                return 0;
            pChart->notices.push_back(wParam);
            EXPECT_EQ(int(lParam), pChart->iAgent);
            const TickRecord* pTicks = nullptr;
            UINT uCount = 0;
            CDataAgent::FromIndex(pChart->iAgent)->GetItems(&pTicks, &uCount);
            if (uCount > pChart->ticks.size())
                pChart->ticks.push_back(pTicks[uCount - 1]);
            return 0;
        },
        &chart);
    chart.iAgent = CDataAgent::Open(STKPTR(0, 0, 2), DA_TICK, 0, hChart, DA_USER_WINDOW);
    ASSERT_GE(chart.iAgent, 0);
    m_notices.clear();
    ASSERT_TRUE(PumpMessagesUntil([&] { return chart.ticks.size() >= 10; }));
    CDataAgent::Close(chart.iAgent, hChart, DA_USER_WINDOW);
    FreeWindowHandle(hChart);

    // Each trade of the instrument made one tick at its price, told as an append; quotes of
    // the other instrument told this chart nothing.
    std::vector<NOTICE> trades;
    size_t nQuotes = 0;
    for (const NOTICE& n : Of(UM_FRAME_NOTIFY, NOTIFY_QUOTE_CHANGED)) {
        nQuotes += n.stock.m_wRow == 2;
        if (n.stock.m_wRow == 2 && (n.uFlags & QC_TRADE))
            trades.push_back(n);
    }
    EXPECT_EQ(chart.notices.size(), nQuotes);
    ASSERT_EQ(chart.ticks.size(), trades.size());
    for (size_t i = 0; i < trades.size(); i++) {
        EXPECT_EQ(chart.ticks[i].m_uPrice, trades[i].real.m_uLast) << i;
        EXPECT_EQ(chart.ticks[i].m_fVolume, trades[i].real.m_fLastVolume) << i;
        EXPECT_EQ(chart.ticks[i].m_bySide, trades[i].uFlags & QC_AT_ASK ? 0 : trades[i].uFlags & QC_AT_BID ? 1 : 2) << i;
    }
    for (WPARAM w : chart.notices)
        EXPECT_EQ(w, DA_NOTIFY_APPEND);
}

// The feed flashes each of the demo's headlines once, after those its pages list, and the
// server has the text of every one.
TEST_F(LivePathTest, EachHeadlineIsFlashedOnceAndItsTextIsServed)
{
    QUOTESERVEROPTIONS options;
    options.sDataRoot = m_demo.Native();
    options.live.iRoundMs = 10;
    options.live.iStartMinute = 120;
    options.live.iNewsRounds = 1;
    options.live.iAdviceRounds = 0;
    m_pServer = std::make_unique<CQuoteServer>(options);
    ASSERT_TRUE(m_pServer->Start());
    WriteClientSettings(0);
    LoginBoth({{0, 1}});
    ASSERT_TRUE(PumpMessagesUntil([&] { return Count(UM_NEWS_FLASH, 0) >= size_t(DEMO_NEWS_FLASHES); }));
    // Many more rounds: nothing is flashed again.
    size_t nQuotes = Count(UM_FRAME_NOTIFY, NOTIFY_QUOTE_CHANGED);
    ASSERT_TRUE(PumpMessagesUntil([&] { return Count(UM_FRAME_NOTIFY, NOTIFY_QUOTE_CHANGED) >= nQuotes + 40; }));
    std::vector<NOTICE> flashes = Of(UM_NEWS_FLASH, 0);
    ASSERT_EQ(flashes.size(), size_t(DEMO_NEWS_FLASHES));
    std::set<std::string> titles;
    for (const NOTICE& n : flashes)
        titles.insert(n.sTitle);
    EXPECT_EQ(titles.size(), flashes.size());

    std::vector<uint32_t> ids = {1, DEMO_NEWS_COUNT};
    NewsIndexRecord records[DEMO_NEWS_FLASHES + 2] = {};
    ASSERT_EQ(g_NewsIndex.GetLatest(0, records, DEMO_NEWS_FLASHES), uint32_t(DEMO_NEWS_FLASHES));
    for (int i = 0; i < DEMO_NEWS_FLASHES; i++) {
        ids.push_back(records[i].m_uId);
        // The title fits its field whole: the server's own text, in GBK.
        EXPECT_EQ(GbkToUtf8(records[i].m_szTitle), CDataAnswers::NewsTitle(records[i].m_uId));
    }
    for (uint32_t uId : ids) {
        NewsIndexRecord r {};
        r.m_uFlags = CDataAnswers::NewsTypeOf(uId) << 1;
        r.m_uId = uId;
        Client().RequestNewsText(r);
        ASSERT_TRUE(PumpMessagesUntil([&] { return g_nReqCount == 0; }));
        char szPath[64];
        std::snprintf(szPath, sizeof szPath, "..\\data\\info\\%08u.txt", unsigned(uId));
        std::string sText;
        EXPECT_TRUE(ReadWholeFile(szPath, &sText)) << uId;
        EXPECT_EQ(sText, CDataAnswers::NewsText(uId)) << uId;
    }
}

namespace {

// The demo on a Sunday evening (21:48 in the markets): the terminal logs in on the machine's
// clock, 13:48 UTC; then the server's clock takes over, set back to its session's opening
// (01:30 UTC, 09:30 in the markets), and nothing trades.
class WeekendLivePathTest : public LivePathTest {
protected:
    WeekendLivePathTest() { m_tTreeNow = PackDateTime(2024, 3, 10, 21, 48); }

    void StartQuietFeed()
    {
        QUOTESERVEROPTIONS options;
        options.sDataRoot = m_demo.Native();
        options.live.iRoundMs = 15;
        options.live.iMinuteMs = 200;
        options.live.iStartMinute = 90;
        options.live.tDay = PackDateTime(2024, 3, 10);
        options.live.bEveryDay = false;
        options.live.iNewsRounds = 0;
        options.live.iAdviceRounds = 0;
        m_pServer = std::make_unique<CQuoteServer>(options);
        ASSERT_TRUE(m_pServer->Start());
    }
    size_t F10IndexRequests() const
    {
        std::vector<RECEIVEDFRAME> received = m_pServer->GetReceived();
        return size_t(std::count_if(received.begin(), received.end(), [](const RECEIVEDFRAME& f) { return f.byType == 40; }));
    }
};

} // namespace

// An F10 view asks for the index again whenever one arrives: the answer must count as
// current, or the index is deleted and fetched without end.
TEST_F(WeekendLivePathTest, AnF10IndexAnsweredOnTheServersClockStaysCurrent)
{
    TUtilData::m_sCurrentTime = PackDateTime(2024, 3, 10, 13, 48);
    StartQuietFeed();
    WriteClientSettings(0);
    LoginBoth(kWatched);
    ASSERT_TRUE(PumpMessagesUntil([&] { return Count(UM_FRAME_NOTIFY, NOTIFY_SERVER_TIME) >= 1; }));
    ASSERT_EQ(DateTimeHour(TUtilData::m_sCurrentTime), 1u); // behind the login's clock

    const NameTableRow* pRow = GetNameRow(STKPTR(0, 1, 1));
    ASSERT_NE(pRow, nullptr);
    const std::string sIndex = std::string("..\\data\\") + g_apMarkets[0]->m_sInfo.m_szCode + "\\base\\" + pRow->m_szCode + "1.idx";
    ASSERT_TRUE(Client().RequestF10Index(0, 1, 1, 3));
    ASSERT_TRUE(PumpMessagesUntil([&] { return g_nReqCount == 0; }));
    ProcessMessages();
    ASSERT_EQ(GetFileSize(sIndex.c_str()), int64_t(6 * 256));
    // Asked again as the view does, now and over the next server minutes.
    for (size_t nMinutes = Count(UM_FRAME_NOTIFY, NOTIFY_SERVER_TIME), i = 1; i <= 3; i++) {
        ASSERT_TRUE(PumpMessagesUntil([&] { return Count(UM_FRAME_NOTIFY, NOTIFY_SERVER_TIME) >= nMinutes + i; }));
        EXPECT_FALSE(Client().RequestF10Index(0, 1, 1, 3)) << i;
        EXPECT_EQ(GetFileSize(sIndex.c_str()), int64_t(6 * 256)) << i;
    }
    ProcessMessages();
    EXPECT_EQ(F10IndexRequests(), 1u);
    // A quiet feed: only the subscription's first quotes came.
    EXPECT_EQ(Count(UM_FRAME_NOTIFY, NOTIFY_QUOTE_CHANGED), kWatched.size());
}

// The feed's clock is the wall clock: a session over, or a day without one, is served at its
// own time; only before a trading day's opening is the session played from the opening.
TEST(FeedClockTest, TheFeedStartsOnTheWallClockUnlessTheDayHasNotOpened)
{
    const MarketInfo info = DemoMarkets()[0]; // Beijing, 09:30-11:30 and 13:00-15:00
    auto utc = [](int iDay, int iHour, int iMinute) {
        return MarketTimeToUtc(PackDateTime(2024, 3, unsigned(iDay), unsigned(iHour), unsigned(iMinute)), 0);
    };
    const struct {
        const char* szWhen;
        int64_t tNow;
        int iStart;
    } cases[] = {
        {"Sunday evening", utc(10, 13, 48), 13 * 60 + 48},
        {"Wednesday before the opening", utc(6, 0, 30), 90},
        {"Wednesday in the morning session", utc(6, 2, 0), 120},
        {"Wednesday at noon", utc(6, 4, 0), 240},
        {"Wednesday evening", utc(6, 13, 0), 780},
        {"Thursday before dawn in the market", utc(6, 20, 0), 1200},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FeedStartMinute(c.tNow, info), c.iStart) << c.szWhen;
}

// The feed's trades step each contract's price by its own step: copper by 10, aluminium and
// iron ore by 5, gold and stock index futures by 2; the order book too.
TEST_F(LivePathTest, LivePricesMoveByTheInstrumentsStep)
{
    StartFeed(LIVE_LZW);
    WriteClientSettings(0);
    std::vector<STKMS> futures;
    for (WORD w = 0; w < 7; w++)
        futures.push_back(STKMS {DEMO_MARKET_FUTURES, w});
    LoginBoth(futures);
    const DWORD auSteps[] = {10, 5, 2, 1, 1, 5, 2};
    std::map<WORD, std::set<DWORD>> prices;
    ASSERT_TRUE(PumpMessagesUntil(
        [&] {
            prices.clear();
            for (const RealDataItem& item : m_pServer->GetLiveFeedLog().GetItems()) {
                RealDataRecord real {};
                memcpy(&real, item.m_abHead, sizeof item.m_abHead);
                if (item.m_wMarket == DEMO_MARKET_FUTURES && item.m_wRow < 7 && real.m_uLast)
                    prices[item.m_wRow].insert(real.m_uLast);
            }
            return prices.size() == 7
                && std::all_of(prices.begin(), prices.end(), [](const auto& p) { return p.second.size() >= 4; });
        },
        15000));
    for (const RealDataItem& item : m_pServer->GetLiveFeedLog().GetItems()) {
        if (item.m_wMarket != DEMO_MARKET_FUTURES || item.m_wRow >= 7)
            continue;
        SCOPED_TRACE(item.m_szCode);
        const DWORD uStep = auSteps[item.m_wRow];
        RealDataRecord real {};
        memcpy(&real, item.m_abHead, sizeof item.m_abHead);
        memcpy(reinterpret_cast<BYTE*>(&real) + 40, item.m_abLevels, sizeof item.m_abLevels);
        EXPECT_EQ(real.m_uLast % uStep, 0u);
        for (int k = 0; k < 5; k++)
            EXPECT_TRUE(real.m_aBid[k].m_uPrice % uStep == 0 && real.m_aAsk[k].m_uPrice % uStep == 0) << k;
    }
}

// A new real-time connection sees the day as the last one left it: the volume goes on
// growing from where it was, the low and the high never go back.
TEST_F(LivePathTest, AReconnectNeverTakesTheDayBack)
{
    StartFeed(LIVE_LZW);
    WriteClientSettings(0);
    LoginBoth(kWatched);
    ASSERT_TRUE(PumpMessagesUntil([&] { return Count(UM_FRAME_NOTIFY, NOTIFY_QUOTE_CHANGED) >= 40; }));
    std::map<DWORD, RealDataRecord> before;
    for (const NOTICE& n : Of(UM_FRAME_NOTIFY, NOTIFY_QUOTE_CHANGED))
        before[PackStkPtr(n.stock)] = n.real;

    // The real-time connection goes; another one logs in and subscribes the same.
    g_pRealDataClnt = nullptr;
    m_pRt.reset();
    ProcessMessages();
    m_notices.clear();
    m_pRt = std::make_unique<CWatchedClient>();
    m_pRt->m_pRights = &m_rights;
    ASSERT_EQ(m_pRt->ConnectAndLogin(), 1);
    g_pRealDataClnt = m_pRt.get();
    auto* pList = new EArray<STKMS>(8);
    for (const STKMS& s : kWatched)
        pList->Add(s);
    ASSERT_EQ(m_pRt->Subscribe(pList, pList->GetSize(), 1), 0);
    ASSERT_TRUE(PumpMessagesUntil([&] { return Count(UM_FRAME_NOTIFY, NOTIFY_QUOTE_CHANGED) >= kWatched.size(); }));
    std::set<DWORD> seen;
    for (const NOTICE& n : Of(UM_FRAME_NOTIFY, NOTIFY_QUOTE_CHANGED)) {
        if (!seen.insert(PackStkPtr(n.stock)).second)
            continue;
        const RealDataRecord& was = before.at(PackStkPtr(n.stock));
        SCOPED_TRACE(GetNameRow(n.stock)->m_szCode);
        EXPECT_GE(n.real.m_fVolume, was.m_fVolume);
        EXPECT_LE(n.real.m_uLow, was.m_uLow);
        EXPECT_GE(n.real.m_uHigh, was.m_uHigh);
    }
    EXPECT_EQ(seen.size(), kWatched.size());
}

// Started at 10:00:51 in the markets on the computer's clock, in the session, at the real
// pace: the server's minute turns with the computer's, 9 s later, not a minute after the
// start. A start minute or a minute length given keeps counting from the start.
TEST_F(LivePathTest, TheDemoClockTurnsWithTheComputersMinute)
{
    typedef std::chrono::steady_clock CLOCK;
    const CLOCK::time_point tStarted = CLOCK::now();
    const int64_t iStartMs = MarketTimeToUtc(PackDateTime(2024, 3, 6, 2, 0), 0) * 1000 + 51 * 1000;
    auto secondsGone = [tStarted] { return std::chrono::duration<double>(CLOCK::now() - tStarted).count(); };
    auto clock = [tStarted, iStartMs] {
        return iStartMs + std::chrono::duration_cast<std::chrono::milliseconds>(CLOCK::now() - tStarted).count();
    };

    QUOTESERVEROPTIONS options;
    options.sDataRoot = m_demo.Native();
    options.live.iRoundMs = 50;
    options.live.iNewsRounds = 0;
    options.live.iAdviceRounds = 0;
    options.live.fnClockMs = clock;
    // Sessions of the same tree on the same clock, one with a start minute, one with short
    // minutes of 30 s.
    LIVEFEEDOPTIONS started = options.live, shorter = options.live;
    started.iStartMinute = 120;
    shorter.iMinuteMs = 30 * 1000;
    CDemoSession sessionStarted(m_demo.Native(), 1, started), sessionShorter(m_demo.Native(), 1, shorter);
    ASSERT_EQ(sessionStarted.ServerMinute(), 120);
    ASSERT_EQ(sessionShorter.ServerMinute(), 120);

    m_pServer = std::make_unique<CQuoteServer>(options);
    ASSERT_TRUE(m_pServer->Start());
    WriteClientSettings(0);
    LoginBoth(kWatched);
    ASSERT_TRUE(PumpMessagesUntil([&] { return Count(UM_FRAME_NOTIFY, NOTIFY_SERVER_TIME) >= 1; }));
    ASSERT_LT(secondsGone(), 8.0) << "too slow a start to tell";
    EXPECT_EQ(Of(UM_FRAME_NOTIFY, NOTIFY_SERVER_TIME)[0].lParam, 120);
    double fTurned = 0;
    ASSERT_TRUE(PumpMessagesUntil(
        [&] {
            fTurned = secondsGone();
            return Count(UM_FRAME_NOTIFY, NOTIFY_SERVER_TIME) >= 2;
        },
        15000));
    EXPECT_EQ(Of(UM_FRAME_NOTIFY, NOTIFY_SERVER_TIME)[1].lParam, 121);
    EXPECT_GE(fTurned, 8.9);
    EXPECT_LT(fTurned, 10.5);
    EXPECT_EQ(sessionStarted.ServerMinute(), 120);
    EXPECT_EQ(sessionShorter.ServerMinute(), 120);
}
