// Market-data answers over real TCP from the loopback server: each request kind writes its
// cache file (or market table) and is announced; dropped connections in the middle of every
// multi-part answer leave no half-written file that looks complete, and the next complete
// answer makes the cache right.
#include "AnswerFixture.h"

#include "dio/CacheMerge.h"
#include "dio/DataIO.h"
#include "include/EArray.h"
#include "include/EMEMOP.h"

#include <functional>

namespace {

constexpr int SH = DEMO_MARKET_SH;
constexpr int SHARE = 1; // a share of the Shanghai market (row 0 is the index)

std::string DayBarsDatesOnly(std::string sBars)
{
    for (size_t i = 0; i + sizeof(BarRecord) <= sBars.size(); i += sizeof(BarRecord))
        PutWireU32(sBars.data() + i, DateTimeDate(GetWireU32(sBars.data() + i)));
    return sBars;
}

// The block of a day in a multi-day trend file, empty when it has none.
std::string TrendBlock(const std::string& sTrend, PackedDateTime tDay)
{
    if (sTrend.size() < 4)
        return std::string();
    size_t nStride = 4 + 12 * size_t(GetWireU32(sTrend.data()));
    for (size_t at = 4; at + nStride <= sTrend.size(); at += nStride) {
        if (GetWireU32(sTrend.data() + at) == tDay)
            return sTrend.substr(at, nStride);
    }
    return std::string();
}

class MarketAnswerTest : public AnswerTest {
protected:
    // Runs a request and waits for its answers.
    void Ask(const std::function<void()>& fnAsk)
    {
        m_notices.clear();
        fnAsk();
        ASSERT_TRUE(WaitAnswered());
    }
    std::string ClientStockFile(const char* szFolder, const std::string& sSuffix, int iRow = SHARE, int iMarket = SH)
    {
        return ClientFile(StockRelative(iMarket, iRow, szFolder, sSuffix));
    }
    std::string DemoStockFile(const char* szFolder, const std::string& sSuffix, int iRow = SHARE, int iMarket = SH)
    {
        return DemoFile(StockRelative(iMarket, iRow, szFolder, sSuffix));
    }
    PackedDateTime FirstTrendDay()
    {
        std::string sTrend = DemoStockFile("trend", ".trn");
        return sTrend.size() >= 8 ? GetWireU32(sTrend.data() + 4) : 0;
    }
};

TEST_F(MarketAnswerTest, BarsOfEveryBaseFileArriveInTheirFileAndAreAnnounced)
{
    Serve();
    struct CASE {
        int iCycle;
        const char* szFolder;
        const char* szSuffix;
        int iKind;
    } cases[] = {
        {CYC_1MIN, "min1", ".m1", 1},
        {CYC_15MIN, "min", ".min", 4},
        {CYC_120MIN, "hour", ".hr", 7},
        {CYC_WEEK, "day", ".day", 8},
    };
    for (const CASE& c : cases) {
        Ask([&] { Client().RequestHistory(SH, SHARE, c.iCycle, 0, 0, 1); });
        std::string sDemo = DemoStockFile(c.szFolder, c.szSuffix);
        ASSERT_FALSE(sDemo.empty()) << c.szFolder;
        EXPECT_EQ(ClientStockFile(c.szFolder, c.szSuffix), c.iKind == 8 ? DayBarsDatesOnly(sDemo) : sDemo) << c.szFolder;
        std::vector<MSG> infos = Infos(12);
        ASSERT_FALSE(infos.empty()) << c.szFolder;
        EXPECT_EQ(LOWORD(infos.back().wParam), WORD(100 << 8 | c.iKind)) << c.szFolder;
        EXPECT_EQ(DWORD(infos.back().lParam), StockParam(SH, SHARE));
    }
    // Asked and answered today: the newer direction asks nothing more today.
    size_t nFrames = m_pServer->GetReceived().size();
    Client().RequestHistory(SH, SHARE, CYC_DAY, 0, 0, 2);
    EXPECT_EQ(g_nReqCount, 0);
    EXPECT_EQ(m_pServer->GetReceived().size(), nFrames);
}

TEST_F(MarketAnswerTest, TheDaysTicksTrendAndRecentTicksArriveWithTheLiveSnapshotBroughtUp)
{
    Serve();
    Ask([&] { Client().RequestTicks(SH, SHARE, 1); });
    std::string sTicks = DemoStockFile("tick", ".tik");
    ASSERT_GE(sTicks.size(), 40 * sizeof(TickRecord));
    EXPECT_EQ(ClientStockFile("tick", ".tik"), sTicks);
    ASSERT_FALSE(Infos(20).empty());
    EXPECT_EQ(LOWORD(Infos(20).back().wParam), 100);
    TickRecord last;
    memcpy(&last, sTicks.data() + sTicks.size() - sizeof last, sizeof last);
    EXPECT_EQ(Market(SH).m_pRealData[SHARE].m_uLast, last.m_uPrice);
    EXPECT_EQ(Market(SH).m_pRealData[SHARE].m_fVolume, last.m_fVolume);

    Ask([&] { Client().RequestTodayTrend(SH, SHARE, 1); });
    EXPECT_EQ(ClientStockFile("tick", ".trd"), DemoStockFile("tick", ".trd"));
    ASSERT_FALSE(Infos(10).empty());
    EXPECT_EQ(DWORD(Infos(10).back().lParam), StockParam(SH, SHARE));

    Ask([&] { Client().RequestMinuteTicks(SH, SHARE, 30, 1); });
    EXPECT_EQ(ClientStockFile("tick", ".nnt"), sTicks.substr(sTicks.size() - 30 * sizeof(TickRecord)));
    ASSERT_FALSE(Infos(11).empty());
    EXPECT_EQ(LOWORD(Infos(11).back().wParam), 100);
}

TEST_F(MarketAnswerTest, APastTrendDayIsMergedAndAnnouncedSynchronouslyAndAMissingDayToo)
{
    Serve();
    PackedDateTime tDay = FirstTrendDay();
    ASSERT_NE(tDay, 0u);
    Ask([&] { Client().RequestTrendDay(SH, SHARE, tDay, 1); });
    std::string sBlock = TrendBlock(ClientStockFile("trend", ".trn"), tDay);
    EXPECT_FALSE(sBlock.empty());
    EXPECT_EQ(sBlock, TrendBlock(DemoStockFile("trend", ".trn"), tDay));
    EXPECT_EQ(ClientStockFile("trend", std::to_string(tDay) + ".trn"), ""); // the day file is gone
    EXPECT_EQ(Infos(31).size(), 1u);

    // A day the server does not hold ends with the error answer, announced the same way.
    Ask([&] { Client().RequestTrendDay(SH, SHARE, PackDateTime(2023, 1, 2), 2); });
    EXPECT_EQ(Infos(31).size(), 1u);
}

TEST_F(MarketAnswerTest, WeightsBrokerQueuesSnapshotsAndNameTablesArrive)
{
    Serve();
    Ask([&] { Client().RequestWeights(SH, SHARE, 1); });
    EXPECT_EQ(ClientStockFile("weight", ".wgt").size(), 72u);
    ASSERT_EQ(Infos(18).size(), 1u);
    EXPECT_EQ(DWORD(Infos(18)[0].lParam), StockParam(SH, SHARE));
    Client().RequestWeights(SH, SHARE, 1); // current today: nothing asked
    EXPECT_EQ(g_nReqCount, 0);

    Ask([&] { Client().RequestBrokerQueue(SH, SHARE); });
    const BrokerQueueRow& queue = Market(SH).m_pBrokerQueues[SHARE];
    EXPECT_GE(queue.m_wBidCount, 10);
    EXPECT_EQ(queue.m_aBid[0].m_byFlag, 1);
    ASSERT_EQ(Infos(102).size(), 1u);
    EXPECT_EQ(DWORD(Infos(102)[0].lParam), StockParam(SH, SHARE));

    auto* pList = new EArray<STKMS>(4);
    pList->Add(STKMS {SH, 1});
    pList->Add(STKMS {SH, 2});
    Ask([&] { Client().RequestSnapshot(pList); });
    EXPECT_EQ(Market(SH).m_pSnapshots[1].m_bFilled, 1);
    EXPECT_EQ(Market(SH).m_pSnapshots[2].m_bFilled, 1);
    EXPECT_EQ(Market(SH).m_pSnapshots[3].m_bFilled, 0);
    EXPECT_EQ(Market(SH).m_pSnapshots[2].m_bySide, 0);
    EXPECT_EQ(Infos(9).size(), 1u);

    // A name table asked for at a new trading day replaces the market's and its file, and
    // is announced synchronously.
    std::string sOld = ClientFile("data/SZ/nametbl.sza");
    DeleteFile("..\\data\\SZ\\nametbl.sza");
    DWORD uRows = Market(1).m_uStockCount;
    Ask([&] { Client().RequestNameTable(1); });
    EXPECT_EQ(Market(1).m_uStockCount, uRows);
    EXPECT_EQ(ClientFile("data/SZ/nametbl.sza"), sOld);
    ASSERT_EQ(Infos(6).size(), 1u);
    EXPECT_EQ(Infos(6)[0].lParam, 1);
}

TEST_F(MarketAnswerTest, TheServersPushedF10TextAndAdviceAreStoredAndAnnounced)
{
    QUOTESERVEROPTIONS options;
    options.byPushBefore = 102;
    Serve(options);
    Ask([&] { Client().RequestBrokerQueue(SH, SHARE); });
    EXPECT_NE(ClientFile(StockRelative(SH, SHARE, "base", ".Txt")).find(Code(SH, SHARE)), std::string::npos);
    std::string sAdvice = ClientStockFile("advice", ".adv");
    EXPECT_EQ(sAdvice.size(), 3 * ADVICE_RECORD_SIZE);
    EXPECT_EQ(Infos(21).size(), 1u);
    EXPECT_EQ(Infos(33).size(), 1u);
    // The pushes complete nothing: the broker queue's own answer did.
    EXPECT_EQ(Infos(102).size(), 1u);
    EXPECT_EQ(g_nReqCount, 0);
}

// A multi-part answer broken off after its first part, then asked again on a new connection.
struct DROPCASE {
    const char* szName;
    BYTE byType; // the wire type whose first answer is cut
    std::function<void()> fnPrepare; // before the request (may ask for what the case needs)
    std::function<void()> fnAsk;
    std::function<void()> fnAfterDrop; // what the cache holds after the drop
    std::function<void()> fnAfterRetry;
};

class DropTest : public MarketAnswerTest {
protected:
    // A new server on the demo tree that cuts the first answer of a type; the client logs in
    // to it (the market set stays).
    void Restart(BYTE byType)
    {
        QUOTESERVEROPTIONS options;
        options.sDataRoot = s_pDemo->Native();
        options.fault = QFAULT_DROP_MID_ANSWER;
        options.byFaultType = byType;
        options.uFaultCount = 1;
        Client().OnClose();
        m_pServer.reset();
        m_pServer = std::make_unique<CQuoteServer>(options);
        ASSERT_TRUE(m_pServer->Start());
        WriteClientSettings(1);
        Reconnect();
    }

    void Run(const DROPCASE& c)
    {
        SCOPED_TRACE(c.szName);
        Restart(c.byType);
        if (c.fnPrepare)
            c.fnPrepare();
        m_notices.clear();
        c.fnAsk();
        ASSERT_TRUE(PumpMessagesUntil([&] { return Closed(); }));
        ProcessMessages();
        c.fnAfterDrop();
        Reconnect();
        c.fnAsk();
        ASSERT_TRUE(WaitAnswered());
        c.fnAfterRetry();
    }
};

TEST_F(DropTest, EveryMultiPartMarketAnswerRecoversFromADrop)
{
    Serve();
    const DWORD uRows = Market(SH).m_uStockCount;
    PackedDateTime tDay = FirstTrendDay();
    std::string sTicks = DemoStockFile("tick", ".tik");
    DROPCASE cases[] = {
        {"day bars", 12, nullptr, [&] { Client().RequestHistory(SH, SHARE, CYC_DAY, 0, 0, 1); },
         [&] {
             // What arrived is kept, but the file does not say it was asked for today.
             std::string sPart = ClientStockFile("day", ".day");
             EXPECT_GT(sPart.size(), 0u);
             EXPECT_LT(sPart.size(), DemoStockFile("day", ".day").size());
             int64_t iWritten = 0;
             EXPECT_TRUE(GetFileWriteTime(("..\\" + StockRelative(SH, SHARE, "day", ".day")).c_str(), &iWritten));
             EXPECT_LT(iWritten, CurrentTimeSeconds() - 86400);
         },
         [&] { EXPECT_EQ(ClientStockFile("day", ".day"), DayBarsDatesOnly(DemoStockFile("day", ".day"))); }},
        {"ticks", 20, nullptr, [&] { Client().RequestTicks(SH, SHARE, 1); },
         [&] { EXPECT_LT(ClientStockFile("tick", ".tik").size(), sTicks.size()); },
         [&] { EXPECT_EQ(ClientStockFile("tick", ".tik"), sTicks); }},
        {"today's trend", 10, nullptr, [&] { Client().RequestTodayTrend(SH, SHARE, 1); },
         [&] { EXPECT_LT(ClientStockFile("tick", ".trd").size(), DemoStockFile("tick", ".trd").size()); },
         [&] { EXPECT_EQ(ClientStockFile("tick", ".trd"), DemoStockFile("tick", ".trd")); }},
        {"recent ticks", 11, nullptr, [&] { Client().RequestMinuteTicks(SH, SHARE, 30, 1); },
         [&] { EXPECT_FALSE(IsFile(m_client.Native(StockRelative(SH, SHARE, "tick", ".nnt")))); },
         [&] { EXPECT_EQ(ClientStockFile("tick", ".nnt"), sTicks.substr(sTicks.size() - 30 * sizeof(TickRecord))); }},
        {"trend day", 31, nullptr, [&] { Client().RequestTrendDay(SH, SHARE, tDay, 1); },
         [&] {
             EXPECT_EQ(TrendBlock(ClientStockFile("trend", ".trn"), tDay), "");
             EXPECT_EQ(ListFolder(m_client.Native(std::string("data/SH/trend"))), "");
             EXPECT_TRUE(Infos(31).empty());
         },
         [&] { EXPECT_EQ(TrendBlock(ClientStockFile("trend", ".trn"), tDay), TrendBlock(DemoStockFile("trend", ".trn"), tDay)); }},
        {"weights", 18, nullptr, [&] { Client().RequestWeights(SH, SHARE, 1); },
         [&] { EXPECT_EQ(ListFolder(m_client.Native("data/SH/weight")), ""); },
         [&] { EXPECT_EQ(ClientStockFile("weight", ".wgt").size(), 72u); }},
        {"name table", 6, nullptr, [&] { Client().RequestNameTable(SH); },
         [&] {
             EXPECT_EQ(Market(SH).m_uStockCount, uRows);
             EXPECT_TRUE(Infos(6).empty());
         },
         [&] {
             EXPECT_EQ(Market(SH).m_uStockCount, uRows);
             EXPECT_EQ(Infos(6).size(), 1u);
         }},
        {"snapshots", 9,
         [&] { Market(SH).ClearAllSnapshotRows(); },
         [&] {
             auto* pList = new EArray<STKMS>(8);
             for (WORD w = 0; w < 6; w++)
                 pList->Add(STKMS {SH, w});
             Client().RequestSnapshot(pList);
         },
         [&] { EXPECT_EQ(Market(SH).m_pSnapshots[5].m_bFilled, 0); },
         [&] {
             for (int i = 0; i < 6; i++)
                 EXPECT_EQ(Market(SH).m_pSnapshots[i].m_bFilled, 1) << i;
         }},
    };
    for (const DROPCASE& c : cases)
        Run(c);
}

} // namespace
