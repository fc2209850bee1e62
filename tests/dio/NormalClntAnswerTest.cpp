// Market-data answers over real TCP from the loopback server: each request kind writes its
// cache file (or market table) and is announced; dropped connections in the middle of every
// multi-part answer leave no half-written file that looks complete, and the next complete
// answer makes the cache right.
#include "AnswerFixture.h"

#include "dio/CacheMerge.h"
#include "dio/DataAgent.h"
#include "dio/DataIO.h"
#include "dio/DayStep.h"
#include "dio/LiveQuote.h"
#include "include/EArray.h"
#include "include/EMEMOP.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <ctime>
#include <functional>
#include <thread>

namespace {

constexpr int SH = DEMO_MARKET_SH;
constexpr int SHARE = 1; // a share of the Shanghai market (row 0 is the index)

std::string DayBarsDatesOnly(std::string sBars)
{
    for (size_t i = 0; i + sizeof(BarRecord) <= sBars.size(); i += sizeof(BarRecord))
        PutWireU32(sBars.data() + i, DateTimeDate(GetWireU32(sBars.data() + i)));
    return sBars;
}

// Five-minute bars of a day of March 2024, minutes uFrom to uTo of the day.
std::string FiveMinuteBars(unsigned uDay, unsigned uFrom, unsigned uTo)
{
    std::string s;
    for (unsigned m = uFrom; m <= uTo; m += 5) {
        BarRecord b {};
        b.m_tTime = PackDateTime(2024, 3, uDay, m / 60, m % 60);
        b.m_uClose = 100 + m;
        s.append(reinterpret_cast<const char*>(&b), sizeof b);
    }
    return s;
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
    PackedDateTime FirstTrendDay()
    {
        std::string sTrend = DemoStockFile("trend", ".trn");
        return sTrend.size() >= 8 ? GetWireU32(sTrend.data() + 4) : 0;
    }
};
class MarketDropTest : public MarketAnswerTest {};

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

    // Scrolling back: a file of the newest ten days is completed in front.
    std::string sDays = DayBarsDatesOnly(DemoStockFile("day", ".day"));
    std::string sPath = "..\\" + StockRelative(SH, SHARE, "day", ".day");
    int64_t iWritten = 0;
    ASSERT_TRUE(GetFileWriteTime(sPath.c_str(), &iWritten));
    PutFile(m_client.Native(StockRelative(SH, SHARE, "day", ".day")), sDays.substr(sDays.size() - 10 * sizeof(BarRecord)));
    SetFileWriteTime(sPath.c_str(), iWritten);
    Ask([&] { Client().RequestHistory(SH, SHARE, CYC_DAY, 0, 1, 3); });
    EXPECT_EQ(ClientStockFile("day", ".day"), sDays);
    EXPECT_NE(GetWireU32(m_pServer->GetReceived().back().sBody.data() + 18), 0u); // asked for older bars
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

// The day's ticks, today's trend, the F10 rows beyond those held or older day bars are asked
// for; the request expires before its answer comes, and the view asks again, from the same
// start or, when the file was deleted meanwhile (a chart's reload), from nothing. Both answers
// come, the first taken for the second request: the file ends with each record once, also when
// the server repeats the start as 0.
TEST_F(MarketAnswerTest, ARequestRepeatedAfterItExpiredStoresEachRecordOnce)
{
    Serve();
    Ask([&] { Client().RequestF10Index(SH, SHARE, 3, 3); });
    const std::string sIndex = ClientStockFile("base", "3.idx");
    ASSERT_EQ(sIndex.size(), 5 * 256u);
    const std::string sTicks = DemoStockFile("tick", ".tik"), sTrend = DemoStockFile("tick", ".trd");
    ASSERT_GE(sTicks.size(), 10 * sizeof(TickRecord));
    ASSERT_GE(sTrend.size(), sizeof(TrendFileHeader) + 10 * sizeof(TrendRecord));
    const std::string sDays = DayBarsDatesOnly(DemoStockFile("day", ".day"));
    ASSERT_GE(sDays.size(), 20 * sizeof(BarRecord));
    const struct {
        const char* szName;
        BYTE byType;
        const char *szFolder, *szSuffix;
        std::string sWhole; // what the server has
        std::string sHeld; // what the file holds when asked
        DWORD RequestRecord::*pStart;
        DWORD uStart; // the start the request records (0: any but 0)
        std::function<void()> fnAsk;
    } cases[] = {
        {"ticks", 20, "tick", ".tik", sTicks, sTicks.substr(0, 3 * sizeof(TickRecord)), &RequestRecord::m_uValueA, 3,
         [&] { Client().RequestTicks(SH, SHARE, 5); }},
        {"today's trend", 10, "tick", ".trd", sTrend, sTrend.substr(0, sizeof(TrendFileHeader) + 3 * sizeof(TrendRecord)),
         &RequestRecord::m_uValueA, 3, [&] { Client().RequestTodayTrend(SH, SHARE, 5); }},
        {"F10 index rows", 40, "base", "3.idx", sIndex, sIndex.substr(0, 2 * 256), &RequestRecord::m_uValueB, 2,
         [&] { Client().RequestF10Index(SH, SHARE, 3, 5); }},
        {"older day bars", 12, "day", ".day", sDays, sDays.substr(sDays.size() - 10 * sizeof(BarRecord)),
         &RequestRecord::m_uValueB, 0, [&] { Client().RequestHistory(SH, SHARE, CYC_DAY, 0, 1, 5); }},
    };
    enum { SAME_START, ZERO_ECHO, FILE_DELETED };
    const char* const aszVariants[] = {"", ", the start echoed as 0", ", the file deleted before the second request"};
    for (const auto& c : cases) {
        for (int iVariant : {SAME_START, ZERO_ECHO, FILE_DELETED}) {
            SCOPED_TRACE(std::string(c.szName) + aszVariants[iVariant]);
            QUOTESERVEROPTIONS options;
            if (iVariant == ZERO_ECHO) {
                options.fault = QFAULT_ZERO_ECHO;
                options.byFaultType = c.byType;
            }
            ASSERT_NO_FATAL_FAILURE(ServeAgain(options));
            const std::string sRelative = StockRelative(SH, SHARE, c.szFolder, c.szSuffix);
            PutFile(m_client.Native(sRelative), c.sHeld);
            ASSERT_TRUE(StampCacheFile(("..\\" + sRelative).c_str()));

            c.fnAsk();
            ASSERT_EQ(g_uReqSend - g_uReqHead, 1u);
            RequestRecord& first = g_aRequestRing[g_uReqHead % REQUEST_RING_SIZE];
            const DWORD uStart = first.*c.pStart;
            if (c.uStart) {
                ASSERT_EQ(uStart, c.uStart);
            } else {
                ASSERT_NE(uStart, 0u);
            }
            first.m_uTick -= REQUEST_EXPIRY_MS;
            ExpireRequests();
            ASSERT_EQ(g_nReqCount, 0);
            if (iVariant == FILE_DELETED) {
                ASSERT_TRUE(DeleteFile(("..\\" + sRelative).c_str()));
            }
            c.fnAsk(); // the first answer is on its way, unread
            ASSERT_EQ(g_nReqCount, 1) << "not asked again";
            ASSERT_EQ(g_aRequestRing[g_uReqHead % REQUEST_RING_SIZE].*c.pStart, iVariant == FILE_DELETED ? 0 : uStart);

            auto answered = [&] { // last parts
                std::vector<MSG> infos = Infos(c.byType);
                return std::count_if(infos.begin(), infos.end(), [&](const MSG& m) {
                    return c.byType == 40 || (c.byType == 12 ? LOWORD(m.wParam) >> 8 : LOWORD(m.wParam)) == 100;
                });
            };
            ASSERT_TRUE(PumpMessagesUntil([&] { return answered() == 2 || Closed(); })) << "both answers";
            ProcessMessages();
            EXPECT_FALSE(Closed());
            EXPECT_EQ(g_nReqCount, 0);
            const std::string sStored = ClientFile(sRelative);
            EXPECT_EQ(sStored.size(), c.sWhole.size());
            EXPECT_TRUE(sStored == c.sWhole);
            if (iVariant == ZERO_ECHO) {
                EXPECT_GT(m_pServer->GetFaultsSent(), 0u);
            }
        }
    }
}

// A server slower than the expiry answers every request after it expired. Each late answer
// shows the server alive: the connection stays however many expire one after the other. One
// that answers nothing is still cut at the third expiry in a row.
TEST_F(MarketAnswerTest, AServerThatAnswersEveryRequestLateKeepsTheConnection)
{
    Serve();
    auto askAndExpire = [&](int iRow) {
        Client().RequestBrokerQueue(SH, iRow);
        EXPECT_EQ(g_uReqSend - g_uReqHead, 1u);
        g_aRequestRing[g_uReqHead % REQUEST_RING_SIZE].m_uTick -= REQUEST_EXPIRY_MS;
        return Client().CheckAlive(GetTickCount());
    };
    for (int i = 0; i < 2 * REQUEST_EXPIRED_IN_ROW_LIMIT; i++) {
        SCOPED_TRACE(i);
        m_notices.clear();
        ASSERT_TRUE(askAndExpire(SHARE + i)) << "cut while every request was answered";
        EXPECT_EQ(g_nReqCount, 0);
        ASSERT_TRUE(PumpMessagesUntil([&] { return !Infos(102).empty(); })) << "the late answer";
        EXPECT_EQ(DWORD(Infos(102)[0].lParam), StockParam(SH, SHARE + i));
    }
    EXPECT_FALSE(Closed());

    m_pServer->SetMuted(true);
    for (int i = 0; i < REQUEST_EXPIRED_IN_ROW_LIMIT; i++)
        EXPECT_EQ(askAndExpire(SHARE + i), i + 1 < REQUEST_EXPIRED_IN_ROW_LIMIT) << i;
    EXPECT_TRUE(PumpMessagesUntil([&] { return Closed(); }));
}

// The server's step mode, as the random walks use it: a request asked while answers are held
// waits on the server; released, it is answered; lost, it never is and the line stays.
TEST_F(MarketAnswerTest, HeldAnswersGoOutWhenReleasedAndNeverWhenLost)
{
    Serve();
    for (bool bLost : {false, true}) {
        SCOPED_TRACE(bLost ? "lost" : "released");
        m_pServer->HoldAnswers();
        EXPECT_TRUE(m_pServer->Holding());
        Client().RequestNewsList(0, 0);
        ASSERT_TRUE(PumpMessagesUntil([&] { return m_pServer->HeldCount() == 1; }));
        PumpMessagesUntil([] { return false; }, 100);
        EXPECT_EQ(g_nReqCount, 1) << "not answered while held";
        if (bLost)
            m_pServer->LoseAnswers();
        else
            m_pServer->ReleaseAnswers();
        EXPECT_FALSE(m_pServer->Holding());
        if (!bLost) {
            EXPECT_TRUE(PumpMessagesUntil([] { return g_nReqCount == 0; })) << "answered once released";
        } else {
            PumpMessagesUntil([] { return false; }, 300);
            EXPECT_EQ(g_nReqCount, 1) << "a lost answer never comes";
        }
        EXPECT_EQ(m_pServer->HeldCount(), 0);
        EXPECT_FALSE(Closed());
    }
}

// A board asks three times for the quote snapshots of rows that have none while two requests
// are in flight; the first answer fills them, so the two repeats are left with nothing to ask
// when their turn comes. A chart then asks for its ticks. When the request still in flight
// ends, answered (slowly) or expired at the housekeeping look, the chart's request goes out
// and its ticks arrive.
TEST_F(MarketAnswerTest, SnapshotRequestsLeftWithNothingToAskDoNotHoldUpTheQueue)
{
    const int CHART = 3;
    auto rows = [] {
        auto* p = new EArray<STKMS>(4);
        p->Add(STKMS {SH, 1});
        p->Add(STKMS {SH, 2});
        return p;
    };
    Serve();
    for (bool bAnswered : {true, false}) {
        SCOPED_TRACE(bAnswered ? "the request ahead answered" : "the request ahead expired");
        ASSERT_NO_FATAL_FAILURE(ServeAgain(FirstAnswerLost(102))); // the broker queue's answer is late, or lost
        for (WORD w : {1, 2})
            Market(SH).m_pSnapshots[w].m_bFilled = 0;
        DeleteFile(("..\\" + StockRelative(SH, CHART, "tick", ".tik")).c_str());

        Client().RequestSnapshot(rows());
        Client().RequestBrokerQueue(SH, SHARE);
        ASSERT_EQ(g_uReqSend - g_uReqHead, 2u);
        Client().RequestSnapshot(rows());
        Client().RequestSnapshot(rows());
        ASSERT_TRUE(PumpMessagesUntil([&] { return !Infos(9).empty() || Closed(); })) << "no snapshots";
        ProcessMessages();
        ASSERT_EQ(Market(SH).m_pSnapshots[2].m_bFilled, 1);

        Client().RequestTicks(SH, CHART, 7);
        ASSERT_EQ(g_uReqWrite - g_uReqSend, 1u) << "the chart's request went out at once";
        if (bAnswered) {
            std::string sEcho = Code(SH, SHARE);
            sEcho.resize(8, '\0');
            Dispatch(102, char(SH) + sEcho); // the market and the code it answers for
        } else {
            g_aRequestRing[g_uReqHead % REQUEST_RING_SIZE].m_uTick -= REQUEST_EXPIRY_MS;
            EXPECT_TRUE(Client().CheckAlive(GetTickCount()));
        }
        EXPECT_TRUE(Client().CheckAlive(GetTickCount())); // the next housekeeping look
        EXPECT_TRUE(PumpMessagesUntil(
            [&] {
                for (const MSG& m : Infos(20))
                    if (DWORD(m.lParam) == StockParam(SH, CHART) && LOWORD(m.wParam) == 100)
                        return true;
                return Closed();
            },
            3000))
            << "the chart's ticks never came";
        EXPECT_FALSE(Closed());
        EXPECT_FALSE(ClientStockFile("tick", ".tik", CHART).empty());
    }
}

// Snapshots and a broker queue are in flight, two more snapshot requests wait. The snapshots
// arrive; the two waiting are left with nothing to ask when their turn comes, so they are not
// sent, and nothing answers them. The broker queue's answer is lost; twenty seconds pass. At
// the housekeeping look one request has gone unanswered, not three: the connection stays, and
// the next request goes out and is answered.
TEST_F(MarketAnswerTest, SnapshotRequestsNotSentDoNotCountAsUnansweredRequests)
{
    auto rows = [] {
        auto* p = new EArray<STKMS>(4);
        p->Add(STKMS {SH, 1});
        p->Add(STKMS {SH, 2});
        return p;
    };
    Serve(FirstAnswerLost(102));
    for (WORD w : {1, 2})
        Market(SH).m_pSnapshots[w].m_bFilled = 0;

    Client().RequestSnapshot(rows());
    Client().RequestBrokerQueue(SH, SHARE);
    Client().RequestSnapshot(rows());
    Client().RequestSnapshot(rows());
    ASSERT_TRUE(PumpMessagesUntil([&] { return !Infos(9).empty() || Closed(); })) << "no snapshots";
    ProcessMessages();
    ASSERT_EQ(g_uReqWrite, g_uReqSend) << "nothing waits to be sent";
    ASSERT_EQ(g_nReqCount, 3);
    for (DWORD u = g_uReqHead; u != g_uReqSend; u++)
        g_aRequestRing[u % REQUEST_RING_SIZE].m_uTick -= REQUEST_EXPIRY_MS;
    EXPECT_TRUE(Client().CheckAlive(GetTickCount())) << "one lost answer cut the connection";
    EXPECT_EQ(g_nReqExpiredInRow, 1);
    EXPECT_EQ(g_nReqCount, 0);

    Ask([&] { Client().RequestBrokerQueue(SH, 2); });
    EXPECT_FALSE(Closed());
    ASSERT_EQ(Infos(102).size(), 1u);
    EXPECT_EQ(DWORD(Infos(102)[0].lParam), StockParam(SH, 2));
}

// A main window whose handler of the name-table notice runs a nested message loop, as a
// message box shown there would: the frames that arrive meanwhile are not handled twice.
struct CPumpingMain {
    std::vector<LPARAM> aMarkets;

    static LRESULT Proc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        auto* pThis = static_cast<CPumpingMain*>(GetWindowObject(hWnd));
        if (uMsg == UM_INFO_ARRIVED && HIWORD(wParam) == 6) {
            pThis->aMarkets.push_back(lParam);
            PumpMessagesUntil([] { return false; }, 150);
        }
        return 0;
    }
};

TEST_F(MarketAnswerTest, AHandlerThatPumpsMessagesSeesEachAnswerOnce)
{
    Serve();
    CPumpingMain main;
    HWND hMain = AllocWindowHandle(&CPumpingMain::Proc, &main);
    g_hNoticeWindow = hMain;
    std::vector<std::string> tables;
    for (int m = 0; m < 3; m++)
        tables.push_back(ClientFile(std::string("data/") + Market(m).m_sInfo.m_szCode + "/nametbl." + Market(m).m_sInfo.m_szExt));
    for (int m = 0; m < 3; m++)
        Client().RequestNameTable(m);
    EXPECT_TRUE(PumpMessagesUntil([&] { return g_nReqCount == 0 || Client().m_hSocket == INVALID_SOCKET; }));
    ProcessMessages();
    g_hNoticeWindow = m_hMain;
    FreeWindowHandle(hMain);
    EXPECT_EQ(main.aMarkets, (std::vector<LPARAM> {0, 1, 2}));
    EXPECT_NE(Client().m_hSocket, INVALID_SOCKET);
    for (int m = 0; m < 3; m++)
        EXPECT_EQ(ClientFile(std::string("data/") + Market(m).m_sInfo.m_szCode + "/nametbl." + Market(m).m_sInfo.m_szExt), tables[size_t(m)]);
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

TEST_F(MarketDropTest, EveryMultiPartMarketAnswerRecoversFromADrop)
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
        RunDropCase(c);
}

TEST_F(MarketDropTest, AStaleBarFileIsCutOnceWhateverBecomesOfItsAnswer)
{
    Serve();
    struct FILECASE {
        const char* szFolder;
        const char* szSuffix;
        int iCycle;
        size_t nHeld, nKept; // bars held, and left by the cut of the stale day
    } files[] = {
        {"day", ".day", CYC_DAY, 12, 7},
        {"min", ".min", CYC_5MIN, 96, 48}, // two days of five-minute bars
    };
    enum FAILURE { DROPPED, EXPIRED, RING_RESET };
    const char* aszFailure[] = {"dropped mid-answer", "expired", "ring reset by a reconnection"};
    for (FAILURE failure : {DROPPED, EXPIRED, RING_RESET}) {
        for (const FILECASE& f : files) {
            SCOPED_TRACE(std::string(aszFailure[failure]) + ", " + f.szFolder);
            // A server whose first bar answer fails.
            QUOTESERVEROPTIONS options;
            options.sDataRoot = s_pDemo->Native();
            options.fault = failure == DROPPED ? QFAULT_DROP_MID_ANSWER : QFAULT_NO_ANSWER;
            options.byFaultType = 12;
            options.uFaultCount = 1;
            ASSERT_NO_FATAL_FAILURE(ServeAgain(options));

            // The file was last written yesterday.
            std::string sDemo = DemoStockFile(f.szFolder, f.szSuffix);
            if (f.iCycle == CYC_DAY)
                sDemo = DayBarsDatesOnly(sDemo);
            ASSERT_GT(sDemo.size(), f.nHeld * sizeof(BarRecord));
            std::string sRelative = StockRelative(SH, SHARE, f.szFolder, f.szSuffix);
            PutFile(m_client.Native(sRelative), sDemo.substr(0, f.nHeld * sizeof(BarRecord)));
            ASSERT_TRUE(SetFileWriteTime(("..\\" + sRelative).c_str(), CurrentTimeSeconds() - 18 * 3600));
            auto ask = [&] { Client().RequestHistory(SH, SHARE, f.iCycle, 0, 0, 1); };
            ask();
            EXPECT_TRUE(ClientFile(sRelative) == sDemo.substr(0, f.nKept * sizeof(BarRecord)));

            switch (failure) {
            case DROPPED:
                ASSERT_TRUE(PumpMessagesUntil([&] { return Closed(); }));
                ProcessMessages();
                Reconnect();
                break;
            case EXPIRED:
                // Twenty seconds on, the next request drops the unanswered one.
                g_aRequestRing[g_uReqHead % REQUEST_RING_SIZE].m_uTick -= REQUEST_EXPIRY_MS;
                Ask([&] { Client().RequestBrokerQueue(SH, SHARE); });
                break;
            case RING_RESET:
                // The server takes the request before the client leaves: the old connection's
                // server thread would otherwise race the new one for the one withheld answer.
                ASSERT_TRUE(PumpMessagesUntil([&] { return m_pServer->GetFaultsSent() == 1; }));
                Client().OnClose();
                Reconnect();
                break;
            }
            std::string sBefore = ClientFile(sRelative);
            ASSERT_GE(sBefore.size(), f.nKept * sizeof(BarRecord));
            ask();
            std::string sAfter = ClientFile(sRelative);
            EXPECT_EQ(sAfter.size() / sizeof(BarRecord), sBefore.size() / sizeof(BarRecord)) << "the second request cuts nothing";
            EXPECT_TRUE(sAfter == sBefore);
            ASSERT_TRUE(WaitAnswered());
            EXPECT_TRUE(ClientFile(sRelative) == sDemo);
        }
    }
}

} // namespace

namespace {

class MarketInputTest : public AnswerTest {
protected:
    // A body of an instrument answer: the market byte and the 8-byte code at their offsets,
    // nLength bytes in all (the rest 'd').
    std::string Body(size_t nMarketAt, size_t nCodeAt, size_t nLength, BYTE byMarket, const std::string& sCode)
    {
        std::string s(std::max(nLength, nCodeAt + 8), 'd');
        s[nMarketAt] = char(byMarket);
        std::string sField = sCode;
        sField.resize(8, '\0');
        memcpy(s.data() + nCodeAt, sField.data(), 8);
        s.resize(nLength);
        return s;
    }
};

TEST_F(MarketInputTest, ShortBodiesUnknownMarketsAndUnsafeCodesStoreNothing)
{
    ServeOffline();
    struct LAYOUT {
        BYTE byType;
        size_t nMarketAt, nCodeAt, nHead;
    } layouts[] = {
        {10, 1, 2, 30}, {11, 0, 1, 13}, {12, 1, 2, 14}, {18, 0, 5, 13}, {20, 1, 2, 14}, {21, 0, 5, 13},
        {31, 1, 2, 14}, {33, 0, 1, 9}, {40, 0, 1, 14}, {41, 0, 1, 98}, {102, 0, 1, 253},
    };
    const std::string sCode = Code(SH, SHARE);
    std::string sBefore = ListTree("data");
    BrokerQueueRow queue = Market(SH).m_pBrokerQueues[SHARE];
    for (const LAYOUT& l : layouts) {
        // One byte short of the fixed part (today's trend: of its echo), a market at or
        // beyond the count, a code that names no instrument or goes up a folder, and a code
        // without its terminator.
        size_t nShort = l.byType == 10 ? 13 : l.nHead - 1;
        std::string bodies[] = {
            Body(l.nMarketAt, l.nCodeAt, nShort, SH, sCode),
            Body(l.nMarketAt, l.nCodeAt, l.nHead + 600, DEMO_MARKET_COUNT, sCode),
            Body(l.nMarketAt, l.nCodeAt, l.nHead + 600, 0xFF, sCode),
            Body(l.nMarketAt, l.nCodeAt, l.nHead + 600, SH, ".."),
            Body(l.nMarketAt, l.nCodeAt, l.nHead + 600, SH, sCode + "99"),
        };
        for (const std::string& sBody : bodies)
            Dispatch(l.byType, sBody);
    }
    Dispatch(6, std::string(1, char(DEMO_MARKET_COUNT)) + std::string(64, 'n'));
    ProcessMessages();
    EXPECT_EQ(ListTree("data"), sBefore);
    EXPECT_EQ(CountNotices(UM_INFO_ARRIVED), 0);
    EXPECT_EQ(memcmp(&queue, &Market(SH).m_pBrokerQueues[SHARE], sizeof queue), 0);
}

TEST_F(MarketInputTest, SnapshotsSkipRecordsOutsideTheTablesAndRowsThatDidNotChange)
{
    ServeOffline();
    auto record = [](BYTE byMarket, WORD wRow, BYTE bySide, float fBase) {
        std::string r(28, 'v');
        r[0] = char(byMarket);
        PutWireU16(r.data() + 1, wRow);
        r[3] = char(bySide);
        memcpy(r.data() + 24, &fBase, 4);
        return r;
    };
    Market(SH).ClearAllSnapshotRows();
    // The instrument's data agents reload with the new reference values.
    int iAgent = CDataAgent::Open(STKPTR(SH, 0, 2), DA_TICK, 0, m_hMain, DA_USER_WINDOW);
    ASSERT_GE(iAgent, 0);
    auto reloads = [&] {
        return std::count_if(m_notices.begin(), m_notices.end(),
                             [](const MSG& m) { return m.message == UM_AGENT_DATA && m.wParam == DA_NOTIFY_RELOAD; });
    };
    Dispatch(9, record(SH, 2, 1, 5.0f) + record(SH, WORD(Market(SH).m_uStockCount), 1, 5.0f)
                    + record(DEMO_MARKET_COUNT, 2, 1, 5.0f) + std::string(27, 'x'));
    EXPECT_EQ(Market(SH).m_pSnapshots[2].m_bFilled, 1);
    EXPECT_EQ(Market(SH).m_pSnapshots[2].m_bySide, 1);
    float fBase = Market(SH).m_pSnapshots[2].m_fVolumeBase;
    EXPECT_EQ(fBase, 5.0f);
    EXPECT_EQ(reloads(), 1);
    // The same base value leaves the row as it is; another one refills it.
    Dispatch(9, record(SH, 2, 0, 5.0f));
    EXPECT_EQ(Market(SH).m_pSnapshots[2].m_bySide, 1);
    EXPECT_EQ(reloads(), 1);
    Dispatch(9, record(SH, 2, 0, 6.0f));
    EXPECT_EQ(Market(SH).m_pSnapshots[2].m_bySide, 0);
    EXPECT_EQ(reloads(), 2);
    CDataAgent::Close(iAgent, m_hMain, DA_USER_WINDOW);
    ProcessMessages();
    EXPECT_EQ(Infos(9).size(), 3u);
}

TEST_F(MarketInputTest, TodaysTrendStartsAtTheLastRowOfTheFileAndGoesOnBehindIt)
{
    ServeOffline();
    std::string sRelative = StockRelative(SH, SHARE, "tick", ".trd");
    auto rows = [](char c, int n) { return std::string(size_t(n) * sizeof(TrendRecord), c); };
    PutFile(m_client.Native(sRelative), std::string(16, 'h') + rows('a', 3));
    ASSERT_TRUE(StampCacheFile(("..\\" + sRelative).c_str()));
    Client().RequestTodayTrend(SH, SHARE, 7);
    ASSERT_EQ(g_aRequestRing[g_uReqHead % REQUEST_RING_SIZE].m_uValueA, 3u);
    std::string sHead = Body(1, 2, 14, SH, Code(SH, SHARE));
    Dispatch(10, sHead + std::string(16, 'H') + rows('b', 2), 2, 0);
    Dispatch(10, sHead + rows('c', 2), 2, 1);
    EXPECT_EQ(ClientFile(sRelative), std::string(16, 'H') + rows('a', 2) + rows('b', 2) + rows('c', 2));
    ProcessMessages();
    ASSERT_EQ(Infos(10).size(), 2u);
    EXPECT_EQ(LOWORD(Infos(10)[0].wParam), 50);
    EXPECT_EQ(LOWORD(Infos(10)[1].wParam), 100);
}

// A request for the day's ticks or trend went out when the file held three records; the file
// was deleted (found stale) before the answer came. The answer goes on from the third record:
// written, the day would lack its first ones for good. It is dropped and the day asked whole.
TEST_F(MarketInputTest, ADayAnswerFromRecordsTheFileNoLongerHoldsIsDroppedAndTheDayAskedWhole)
{
    const struct {
        const char* szName;
        BYTE byType;
        const char* szSuffix;
        size_t nHeader;
        size_t nRecord;
        std::function<void()> fnAsk;
    } cases[] = {
        {"ticks", 20, ".tik", 0, sizeof(TickRecord), [&] { Client().RequestTicks(SH, SHARE, 7); }},
        {"today's trend", 10, ".trd", 16, sizeof(TrendRecord), [&] { Client().RequestTodayTrend(SH, SHARE, 7); }},
    };
    ServeOffline();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        ResetRequestQueue();
        const std::string sRelative = StockRelative(SH, SHARE, "tick", c.szSuffix);
        const std::string sPath = "..\\" + sRelative;
        PutFile(m_client.Native(sRelative), std::string(c.nHeader, 'h') + std::string(3 * c.nRecord, 'a'));
        ASSERT_TRUE(StampCacheFile(sPath.c_str()));
        c.fnAsk();
        ASSERT_EQ(g_nReqCount, 1);
        ASSERT_EQ(g_aRequestRing[g_uReqHead % REQUEST_RING_SIZE].m_uValueA, 3u);
        DeleteFile(sPath.c_str());

        const std::string sHead = Body(1, 2, 14, SH, Code(SH, SHARE));
        Dispatch(c.byType, sHead + std::string(c.nHeader, 'H') + std::string(2 * c.nRecord, 'b'), 2, 0);
        Dispatch(c.byType, sHead + std::string(2 * c.nRecord, 'c'), 2, 1);
        EXPECT_FALSE(FileExists(sPath.c_str()));
        ASSERT_EQ(g_nReqCount, 1) << "the day was not asked again";
        const RequestRecord& again = g_aRequestRing[g_uReqHead % REQUEST_RING_SIZE];
        EXPECT_EQ(again.m_uValueA, 0u);
        EXPECT_EQ(again.m_uCookie, 7u);

        // The whole day's answer is written as it comes.
        Dispatch(c.byType, sHead + std::string(c.nHeader, 'H') + std::string(4 * c.nRecord, 'd'));
        EXPECT_EQ(ClientFile(sRelative), std::string(c.nHeader, 'H') + std::string(4 * c.nRecord, 'd'));
        EXPECT_EQ(g_nReqCount, 0);
    }
}

// Two requests in flight, of instruments X and Y; X's expires at the housekeeping look and its
// answer comes late, while Y's request is the oldest in flight. The answer is X's: it is judged
// against X's own request (X's file held what that request said), stored for X, and finishes
// nothing: Y's request stays in flight, is not asked again, and Y's file is left alone until
// Y's own answer, which finishes it.
TEST_F(MarketInputTest, ALateAnswerIsJudgedAgainstItsOwnRequestAndFinishesNoOther)
{
    const int X = SHARE, Y = 2;
    auto rows = [](char c, size_t n, size_t nSize) { return std::string(n * nSize, c); };
    const std::string sBars = FiveMinuteBars(4, 570, 600);
    const struct {
        const char* szName;
        BYTE byKind, byType;
        const char* szFolder;
        const char* szSuffix;
        DWORD uSub, uAX, uBX, uAY; // the two requests: X's sub, A and B; Y's A (Y's B 0)
        std::string sHeld; // X's file before
        std::string sYHeld; // Y's file, as Y's request found it
        size_t nMarketAt, nCodeAt, nEcho; // the answer's echo
        std::string sTail; // the answer behind its echo
        std::string sStored; // X's file after
    } cases[] = {
        {"ticks", REQ_TICKS, 20, "tick", ".tik", 0, 2, 0, 5, rows('a', 2, sizeof(TickRecord)),
         rows('y', 5, sizeof(TickRecord)), 1, 2, 14,
         rows('b', 3, sizeof(TickRecord)), rows('a', 2, sizeof(TickRecord)) + rows('b', 3, sizeof(TickRecord))},
        {"today's trend", REQ_TODAY_TREND, 10, "tick", ".trd", 1, 2, 0, 5,
         std::string(16, 'h') + rows('a', 2, sizeof(TrendRecord)), std::string(16, 'h') + rows('y', 5, sizeof(TrendRecord)),
         1, 2, 14,
         std::string(16, 'H') + rows('b', 3, sizeof(TrendRecord)),
         std::string(16, 'H') + rows('a', 1, sizeof(TrendRecord)) + rows('b', 3, sizeof(TrendRecord))},
        {"five-minute bars", REQ_BARS_INTRADAY, 12, "min", ".min", 4, PackDateTime(2024, 3, 4), 0, 0, "",
         FiveMinuteBars(1, 570, 900), 1, 2, 14,
         sBars, sBars},
        {"F10 index rows beyond those held", REQ_F10_INDEX, 40, "base", "3.idx", 0, 3, 2, 3, rows('a', 2, 256),
         rows('y', 2, 256), 0, 1, 14,
         rows('b', 1, 256), rows('a', 2, 256) + rows('b', 1, 256)},
    };
    ServeOffline();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        ResetRequestQueue();
        auto echo = [&](int iRow) {
            std::string s = Body(c.nMarketAt, c.nCodeAt, c.nEcho, SH, Code(SH, iRow));
            if (c.byType == 12)
                s[0] = char(c.uSub);
            if (c.byType == 40)
                s[9] = char(c.uAX);
            return s;
        };
        const std::string sX = StockRelative(SH, X, c.szFolder, c.szSuffix);
        const std::string sY = StockRelative(SH, Y, c.szFolder, c.szSuffix);
        PutFile(m_client.Native(sX), c.sHeld);
        PutFile(m_client.Native(sY), c.sYHeld);
        const int64_t iYTime = 1700000000;
        ASSERT_TRUE(SetFileWriteTime(("..\\" + sY).c_str(), iYTime));

        auto request = [&](int iRow, DWORD uA, DWORD uB, DWORD uCookie) {
            RequestRecord r {};
            r.m_byKind = c.byKind;
            r.m_uSub = c.uSub;
            r.m_wTarget = SH;
            std::snprintf(r.m_szCode, sizeof r.m_szCode, "%s", Code(SH, iRow).c_str());
            r.m_uValueA = uA;
            r.m_uValueB = uB;
            r.m_uCookie = uCookie;
            EnqueueRequest(r);
        };
        request(X, c.uAX, c.uBX, 1);
        request(Y, c.uAY, 0, 2);
        ASSERT_EQ(g_uReqSend - g_uReqHead, 2u);
        g_aRequestRing[g_uReqHead % REQUEST_RING_SIZE].m_uTick -= REQUEST_EXPIRY_MS;
        ExpireRequests();
        ASSERT_EQ(g_nReqCount, 1);
        const DWORD uWrite = g_uReqWrite;

        Dispatch(c.byType, echo(X) + c.sTail);
        EXPECT_TRUE(ClientFile(sX) == c.sStored) << "X's answer was not stored as X's request asked";
        EXPECT_EQ(g_nReqCount, 1) << "the late answer finished Y's request";
        EXPECT_EQ(g_uReqWrite, uWrite) << "something was asked again";
        EXPECT_STREQ(g_aRequestRing[g_uReqHead % REQUEST_RING_SIZE].m_szCode, Code(SH, Y).c_str());
        int64_t iTime = 0;
        EXPECT_TRUE(GetFileWriteTime(("..\\" + sY).c_str(), &iTime));
        EXPECT_EQ(iTime, iYTime) << "Y's file was stamped";
        EXPECT_TRUE(ClientFile(sY) == c.sYHeld);

        Dispatch(c.byType, echo(Y));
        EXPECT_EQ(g_nReqCount, 0) << "Y's own answer did not finish it";
    }
}

// The day's ticks, today's trend or the F10 index rows beyond those held are asked for; the
// request expires, and the view asks again from the same start. The first request's answer
// comes late and is its own; the second stays in flight, and a third ask before its answer
// merges into it. That answer, going on from the second's start, then the next one's, leave
// each record once.
TEST_F(MarketInputTest, ARepeatAskedAgainBeforeItsOwnAnswerCameStoresEachRecordOnce)
{
    auto records = [](size_t nRecord, int iFrom, int iTo) {
        std::string s;
        for (int i = iFrom; i < iTo; i++) {
            std::string r(nRecord, char('a' + i));
            PutWireU32(r.data(), DWORD(1000 + i));
            s += r;
        }
        return s;
    };
    ServeOffline();
    const std::string sCode = Code(SH, SHARE);
    std::string sIndexEcho = Body(0, 1, 14, SH, sCode);
    sIndexEcho[9] = 3;
    const struct {
        const char* szName;
        BYTE byType;
        const char *szFolder, *szSuffix;
        size_t nHeader, nRecord;
        int iAgain; // how many of the file's records an answer brings again
        std::string sEcho;
        DWORD RequestRecord::*pStart;
        std::function<void()> fnAsk;
    } cases[] = {
        {"ticks", 20, "tick", ".tik", 0, sizeof(TickRecord), 0, Body(1, 2, 14, SH, sCode), &RequestRecord::m_uValueA,
         [&] { Client().RequestTicks(SH, SHARE, 7); }},
        {"today's trend", 10, "tick", ".trd", sizeof(TrendFileHeader), sizeof(TrendRecord), 1, Body(1, 2, 14, SH, sCode),
         &RequestRecord::m_uValueA, [&] { Client().RequestTodayTrend(SH, SHARE, 7); }},
        {"F10 index rows", 40, "base", "3.idx", 0, 256, 0, sIndexEcho, &RequestRecord::m_uValueB,
         [&] { Client().RequestF10Index(SH, SHARE, 3, 7); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        ResetRequestQueue();
        const std::string sRelative = StockRelative(SH, SHARE, c.szFolder, c.szSuffix);
        const std::string sPath = "..\\" + sRelative;
        const std::string sHeader(c.nHeader, 'H');
        auto answer = [&](int iFrom, int iTo) { // the records from the start a request recorded
            Dispatch(c.byType, c.sEcho + sHeader + records(c.nRecord, iFrom - c.iAgain, iTo));
        };
        auto start = [&] { return g_aRequestRing[g_uReqHead % REQUEST_RING_SIZE].*c.pStart; };
        PutFile(m_client.Native(sRelative), sHeader + records(c.nRecord, 0, 3));
        ASSERT_TRUE(StampCacheFile(sPath.c_str()));
        c.fnAsk();
        ASSERT_EQ(g_nReqCount, 1);
        g_aRequestRing[g_uReqHead % REQUEST_RING_SIZE].m_uTick -= REQUEST_EXPIRY_MS;
        ExpireRequests();
        c.fnAsk();
        ASSERT_EQ(g_nReqCount, 1);
        ASSERT_EQ(start(), 3u);

        answer(3, 10); // the first request's, late
        EXPECT_TRUE(ClientFile(sRelative) == sHeader + records(c.nRecord, 0, 10));
        ASSERT_EQ(g_nReqCount, 1) << "the second's own answer is still to come";
        for (DWORD u = g_uReqOldest; u != g_uReqHead; u++) // a second passes
            g_aRequestRing[u % REQUEST_RING_SIZE].m_uTick -= REQUEST_REPEAT_MS;
        c.fnAsk();
        ASSERT_EQ(g_nReqCount, 1) << "asked twice at once";
        ASSERT_EQ(start(), 3u);

        answer(3, 11); // the second request's own
        EXPECT_EQ(g_nReqCount, 0);
        for (DWORD u = g_uReqOldest; u != g_uReqHead; u++)
            g_aRequestRing[u % REQUEST_RING_SIZE].m_uTick -= REQUEST_REPEAT_MS;
        c.fnAsk();
        ASSERT_EQ(g_nReqCount, 1);
        ASSERT_EQ(start(), 11u);
        answer(11, 12);
        EXPECT_EQ(g_nReqCount, 0);
        const std::string sStored = ClientFile(sRelative);
        EXPECT_EQ((sStored.size() - c.nHeader) / c.nRecord, 12u);
        EXPECT_TRUE(sStored == sHeader + records(c.nRecord, 0, 12));
    }
}

TEST_F(MarketInputTest, TheLiveSnapshotTakesTheAnswersLastRecordAlsoWhenTheLastPartHasNone)
{
    ServeOffline();
    const std::string sCode = Code(SH, SHARE);
    auto tick = [](DWORD uPrice, float fVolume) {
        TickRecord t {};
        t.m_uPrice = uPrice;
        t.m_fVolume = fVolume;
        return std::string(reinterpret_cast<const char*>(&t), sizeof t);
    };
    auto point = [](DWORD uPrice, float fVolume) {
        TrendRecord r {};
        r.m_uPrice = uPrice;
        r.m_fVolume = fVolume;
        return std::string(reinterpret_cast<const char*>(&r), sizeof r);
    };
    struct CASE {
        const char* szName;
        BYTE byType;
        std::string sFirstHead, sLaterHead, sRecords;
    } cases[] = {
        {"ticks", 20, Body(1, 2, 14, SH, sCode), Body(1, 2, 14, SH, sCode), tick(1100, 500) + tick(1234, 900)},
        {"recent ticks", 11, Body(0, 1, 13, SH, sCode), Body(0, 1, 13, SH, sCode), tick(1100, 500) + tick(1234, 900)},
        {"today's trend", 10, Body(1, 2, 14, SH, sCode) + std::string(16, '\0'), Body(1, 2, 14, SH, sCode),
         point(1100, 500) + point(1234, 900)},
    };
    // The day's ticks and trend are written where their request says.
    auto ask = [&](BYTE byType) {
        ResetRequestQueue();
        if (byType == 20)
            Client().RequestTicks(SH, SHARE, 7);
        else if (byType == 10)
            Client().RequestTodayTrend(SH, SHARE, 7);
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szName);
        RealDataRecord& real = Market(SH).m_pRealData[SHARE];
        real.m_uLast = 1000;
        real.m_fVolume = 100;
        ask(c.byType);
        Dispatch(c.byType, c.sFirstHead + c.sRecords, 3, 0);
        Dispatch(c.byType, c.sLaterHead, 3, 1);
        EXPECT_EQ(real.m_uLast, 1000u) << "not before the last part";
        Dispatch(c.byType, c.sLaterHead, 3, 2);
        EXPECT_EQ(real.m_uLast, 1234u);
        EXPECT_EQ(real.m_fVolume, 900.0f);
        // An answer without records leaves the snapshot alone.
        ask(c.byType); // which takes the file's last record into the snapshot
        real.m_uLast = 1000;
        real.m_fVolume = 100;
        Dispatch(c.byType, c.sFirstHead, 2, 0);
        Dispatch(c.byType, c.sLaterHead, 2, 1);
        EXPECT_EQ(real.m_uLast, 1000u);
    }
}

TEST_F(MarketInputTest, AnIntradayBarAnswerWritesOnlyWholeDaysUntilItsLastPart)
{
    ServeOffline();
    auto bars = FiveMinuteBars;
    std::string sHead = Body(1, 2, 14, SH, Code(SH, SHARE));
    sHead[0] = 4;
    std::string sRelative = StockRelative(SH, SHARE, "min", ".min");
    // The 4th whole and the 5th up to 10:00; then the rest of the 5th; then the 6th.
    Dispatch(12, sHead + bars(4, 570, 900) + bars(5, 570, 600), 3, 0);
    EXPECT_TRUE(ClientFile(sRelative) == bars(4, 570, 900)) << "the 5th waits for the next part";
    Dispatch(12, sHead + bars(5, 605, 900), 3, 1);
    EXPECT_TRUE(ClientFile(sRelative) == bars(4, 570, 900)) << "a part's last day waits, also when whole";
    Dispatch(12, sHead + bars(6, 570, 600), 3, 2);
    EXPECT_TRUE(ClientFile(sRelative) == bars(4, 570, 900) + bars(5, 570, 900) + bars(6, 570, 600));
    // An answer that breaks off keeps its held-back day out of the file.
    PutFile(m_client.Native(sRelative), "");
    Dispatch(12, sHead + bars(4, 570, 900) + bars(5, 570, 600), 3, 0);
    Dispatch(12, sHead + bars(6, 570, 600), 1, 0); // another answer begins
    EXPECT_TRUE(ClientFile(sRelative) == bars(4, 570, 900) + bars(6, 570, 600));
}

TEST_F(MarketInputTest, AnIntradayBarAnswerAmongTheFilesBarsReplacesTheFileOnceWhenItEndsOrBreaksOff)
{
    ServeOffline();
    auto bars = FiveMinuteBars;
    std::string sHead = Body(1, 2, 14, SH, Code(SH, SHARE));
    sHead[0] = 4;
    std::string sRelative = StockRelative(SH, SHARE, "min", ".min");
    // The file holds the 7th; the answer brings the 4th to the 6th before it.
    const std::string sHeld = bars(7, 570, 900);
    PutFile(m_client.Native(sRelative), sHeld);
    Dispatch(12, sHead + bars(4, 570, 900) + bars(5, 570, 600), 3, 0);
    EXPECT_TRUE(ClientFile(sRelative) == sHeld) << "the file stays as it was until the answer ends";
    Dispatch(12, sHead + bars(5, 605, 900), 3, 1);
    EXPECT_TRUE(ClientFile(sRelative) == sHeld);
    Dispatch(12, sHead + bars(6, 570, 600), 3, 2);
    EXPECT_TRUE(ClientFile(sRelative) == bars(4, 570, 900) + bars(5, 570, 900) + bars(6, 570, 600) + sHeld);
    EXPECT_EQ(ListFolder(m_client.Native("data/SH/min")).find(".tmp"), std::string::npos) << "no temporary file stays";

    // Broken off: its whole days go in before the next answer is written.
    PutFile(m_client.Native(sRelative), sHeld);
    Dispatch(12, sHead + bars(4, 570, 900) + bars(5, 570, 600), 3, 0);
    EXPECT_TRUE(ClientFile(sRelative) == sHeld);
    Dispatch(12, sHead + bars(8, 570, 600), 1, 0); // another answer begins
    EXPECT_TRUE(ClientFile(sRelative) == bars(4, 570, 900) + sHeld + bars(8, 570, 600));
}

TEST_F(MarketInputTest, ATrendDayOfTooLittleDataIsNotMergedButStillAnnounced)
{
    ServeOffline();
    PackedDateTime tDay = PackDateTime(2024, 2, 1);
    std::string sHead = Body(1, 2, 14, SH, Code(SH, SHARE));
    PutWireU32(sHead.data() + 10, tDay | PackDateTime(0, 0, 0, 9, 30)); // time bits cleared
    Dispatch(31, sHead + std::string(11, 'p'));
    EXPECT_EQ(ListTree("data/SH/trend"), "");
    Dispatch(31, sHead + std::string(12, 'p'));
    EXPECT_NE(ClientFile(StockRelative(SH, SHARE, "trend", ".trn")), "");
    EXPECT_EQ(ListTree("data/SH/trend").find(std::to_string(tDay)), std::string::npos);
    EXPECT_EQ(Infos(31).size(), 2u); // sent, so already recorded
}

// Runs fnBefore, then fnKilled in a child process that the kernel kills the moment it next sets
// a file's time, as a kill landing between a write and the setting of the file's time would.
// True when the child died there.
bool KilledAtTheTimeSetting(const std::function<void()>& fnBefore, const std::function<void()>& fnKilled)
{
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        fnBefore();
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_utimensat, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program {static_cast<unsigned short>(std::size(filter)), filter};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            _exit(2);
        fnKilled();
        _exit(0);
    }
    int iStatus = 0;
    for (int i = 0; i < 200 && waitpid(pid, &iStatus, WNOHANG) == 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(pid, &iStatus, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &iStatus, 0);
        return false;
    }
    return WIFSIGNALED(iStatus) && WTERMSIG(iStatus) == SIGSYS;
}

// A day-bar answer whose writing is killed after a part's bars went into the file and before
// the file's time was set back: the file holds the first parts and the write's own time, of
// today. It is asked for again from the day after its last bar, and the answer completes it.
TEST_F(MarketInputTest, ABarFileKilledBetweenItsWriteAndItsTimeIsAskedForAgain)
{
    ServeOffline();
    const std::string sDays = DayBarsDatesOnly(DemoStockFile("day", ".day"));
    const size_t nBars = sDays.size() / sizeof(BarRecord), nPerPart = 5;
    ASSERT_GE(nBars, 4 * nPerPart);
    const std::string sHead = Body(1, 2, 14, SH, Code(SH, SHARE)).replace(0, 1, 1, char(8));
    std::vector<std::string> aParts;
    for (size_t at = 0; at < nBars; at += nPerPart)
        aParts.push_back(sHead + sDays.substr(at * sizeof(BarRecord), nPerPart * sizeof(BarRecord)));
    const WORD wParts = WORD(aParts.size()), wKilledAt = WORD(aParts.size() / 2);
    const std::string sRelative = StockRelative(SH, SHARE, "day", ".day");
    const std::string sPath = "..\\" + sRelative;
    DeleteFile(sPath.c_str());
    ASSERT_TRUE(KilledAtTheTimeSetting(
        [&] {
            for (WORD i = 0; i < wKilledAt; i++)
                Dispatch(12, aParts[i], wParts, i);
        },
        [&] { Dispatch(12, aParts[wKilledAt], wParts, wKilledAt); }));
    const size_t nWritten = (size_t(wKilledAt) + 1) * nPerPart;
    ASSERT_EQ(ClientFile(sRelative), sDays.substr(0, nWritten * sizeof(BarRecord)));
    int64_t iWritten = 0;
    ASSERT_TRUE(GetFileWriteTime(sPath.c_str(), &iWritten));
    ASSERT_GE(iWritten, CurrentTimeSeconds()) << "the write's own time, of today";

    Client().RequestHistory(SH, SHARE, CYC_DAY, 0, 0, 1);
    ASSERT_EQ(g_nReqCount, 1) << "the cut file was taken as fetched today";
    // A write that falls on a whole minute is still within its second.
    {
        const time_t tMinute = time_t(CurrentTimeSeconds() / 60 * 60);
        const struct timespec aTimes[2] = { { 0, UTIME_OMIT }, { tMinute, 4000000 } };
        ASSERT_EQ(utimensat(AT_FDCWD, NativePath(sPath.c_str()).c_str(), aTimes, 0), 0);
        ResetRequestQueue();
        Client().RequestHistory(SH, SHARE, CYC_DAY, 0, 0, 1);
        ASSERT_EQ(g_nReqCount, 1) << "a write at a whole minute was taken as the completion stamp";
    }
    const RequestRecord& asked = g_aRequestRing[g_uReqHead % REQUEST_RING_SIZE];
    PackedDateTime tNext = DateTimeDate(GetWireU32(sDays.data() + (nWritten - 1) * sizeof(BarRecord)));
    IncDay(&tNext);
    EXPECT_EQ(asked.m_uValueA, tNext);
    EXPECT_EQ(asked.m_uValueB, 0u);
    // The answer brings the rest; the file is whole and stamped as fetched today.
    Dispatch(12, sHead + sDays.substr(nWritten * sizeof(BarRecord)));
    EXPECT_EQ(g_nReqCount, 0);
    EXPECT_EQ(ClientFile(sRelative), sDays);
    ASSERT_TRUE(GetFileWriteTime(sPath.c_str(), &iWritten));
    EXPECT_EQ(iWritten, CurrentTimeSeconds());
}

// A login and a bar answer while the computer's clock stands in for the server's, that clock a
// day ahead in the markets: the first server time moves the file's stamp to the server's clock,
// so it counts as fetched today and not tomorrow, when its newer bars are asked for; a file that
// clock stamped a day before stays a day older; and an F10 index fetched after the login stays
// current, the login's stamp moved alike.
TEST_F(MarketInputTest, AFileStampedByAComputersClockADayAheadIsAskedAgainTheNextDay)
{
    // A file stamped by the computer's clock the day before, no server time since.
    TUtilData::m_bComputerClock = true;
    TUtilData::m_sCurrentTime = PackDateTime(2024, 3, 5, 23, 50);
    ASSERT_TRUE(WriteFileReplacing("before.stamp", "x", 1));
    ASSERT_TRUE(StampCacheFile("before.stamp"));
    // 23:50 UTC, 07:50 of the next day in the markets, by the computer's clock.
    TUtilData::m_sCurrentTime = PackDateTime(2024, 3, 6, 23, 50);
    ServeOffline();
    std::string sDays = DayBarsDatesOnly(DemoStockFile("day", ".day"));
    const size_t nBars = sDays.size() / sizeof(BarRecord);
    ASSERT_GE(nBars, 4u);
    sDays.resize((nBars - 3) * sizeof(BarRecord)); // newer bars to come
    const std::string sRelative = StockRelative(SH, SHARE, "day", ".day");
    const std::string sPath = "..\\" + sRelative;
    DeleteFile(sPath.c_str());
    const std::string sHead = Body(1, 2, 14, SH, Code(SH, SHARE)).replace(0, 1, 1, char(8));
    auto AskedAgain = [&] {
        ResetRequestQueue();
        Client().RequestHistory(SH, SHARE, CYC_DAY, 0, 0, 1);
        return g_nReqCount == 1;
    };

    ASSERT_TRUE(AskedAgain());
    Dispatch(12, sHead + sDays);
    ASSERT_EQ(ClientFile(sRelative), sDays);
    int64_t iWritten = 0;
    ASSERT_TRUE(GetFileWriteTime(sPath.c_str(), &iWritten));
    ASSERT_EQ(iWritten, CurrentTimeSeconds());
    // An F10 index fetched four minutes later.
    TUtilData::m_sCurrentTime = PackDateTime(2024, 3, 6, 23, 54);
    const std::string sIndex = "..\\" + StockRelative(SH, SHARE, "base", "1.idx");
    CreateFolderPath(sIndex.substr(0, sIndex.rfind('/')).c_str());
    ASSERT_TRUE(WriteFileReplacing(sIndex.c_str(), std::string(256, 'x').data(), 256));
    ASSERT_TRUE(StampCacheFile(sIndex.c_str()));

    // The server's 02:00 UTC of the same date, 10:00 in the markets: the stamps move by the
    // clocks' difference.
    g_pNormalClnt = &Client();
    ApplyServerTime(2 * 60);
    g_pNormalClnt = nullptr;
    ASSERT_EQ(TUtilData::m_sCurrentTime, PackDateTime(2024, 3, 6, 2, 0));
    ASSERT_TRUE(GetFileWriteTime(sPath.c_str(), &iWritten));
    EXPECT_EQ(iWritten, DateTimeSeconds(PackDateTime(2024, 3, 6, 1, 56)));
    EXPECT_FALSE(AskedAgain()) << "fetched today";
    ASSERT_TRUE(GetFileWriteTime("before.stamp", &iWritten));
    EXPECT_EQ(iWritten, DateTimeSeconds(PackDateTime(2024, 3, 5, 1, 56))) << "taken as fetched today";
    TUtilData::m_sCurrentTime = PackDateTime(2024, 3, 6, 2, 5);
    EXPECT_FALSE(Client().RequestF10Index(SH, SHARE, 1, 1)) << "the index taken as older than the login";

    // The next day.
    TUtilData::m_sCurrentTime = PackDateTime(2024, 3, 7, 2, 0);
    Market(SH).m_sToday = PackDateTime(2024, 3, 7, 10, 0);
    ASSERT_TRUE(AskedAgain()) << "taken as fetched on the day the computer's clock stamped";
    // From the day after the file's last bar, the stale ones cut.
    const RequestRecord& asked = g_aRequestRing[g_uReqHead % REQUEST_RING_SIZE];
    const std::string sKept = ClientFile(sRelative);
    ASSERT_GE(sKept.size(), sizeof(BarRecord));
    PackedDateTime tNext = DateTimeDate(GetWireU32(sKept.data() + sKept.size() - sizeof(BarRecord)));
    IncDay(&tNext);
    EXPECT_EQ(asked.m_uValueA, tNext);
    EXPECT_EQ(asked.m_uValueB, 0u);

    // A file written again before the server's time keeps that write's time.
    TUtilData::m_sCurrentTime = PackDateTime(2024, 3, 7, 23, 50);
    TUtilData::m_bComputerClock = true;
    ASSERT_TRUE(StampCacheFile(sPath.c_str()));
    const int64_t iRewritten = CurrentTimeSeconds() + 7;
    ASSERT_TRUE(SetFileWriteTime(sPath.c_str(), iRewritten));
    ApplyServerTime(3 * 60);
    ASSERT_TRUE(GetFileWriteTime(sPath.c_str(), &iWritten));
    EXPECT_EQ(iWritten, iRewritten);
}

std::vector<std::string> g_aNetLog;

// An answer of far more records than a day holds, for one instrument: its file keeps a day's
// worth, the rest is dropped and told once, and the agent that reads the file takes no more,
// nor does a file that grew past a day before.
TEST_F(MarketInputTest, AFloodOfRecordsStopsAtWhatADayHolds)
{
    ServeOffline();
    g_aNetLog.clear();
    g_pfnNetLog = [](const char* szText) { g_aNetLog.push_back(szText); };
    const std::string sCode = Code(SH, SHARE);
    struct CASE {
        const char* szName;
        BYTE byType;
        const char* szSuffix;
        UINT uAgent;
        size_t nHeader, nRecord;
        DWORD uLimit;
        std::string sFirstHead, sLaterHead; // the first part's brings the file's header
    } cases[] = {
        {"recent ticks", 11, ".nnt", DA_PARTTICK, 0, sizeof(TickRecord), DAY_TICK_LIMIT, Body(0, 1, 13, SH, sCode),
         Body(0, 1, 13, SH, sCode)},
        {"ticks", 20, ".tik", DA_TICK, 0, sizeof(TickRecord), DAY_TICK_LIMIT, Body(1, 2, 14, SH, sCode),
         Body(1, 2, 14, SH, sCode)},
        {"today's trend", 10, ".trd", DA_TREND, sizeof(TrendFileHeader), sizeof(TrendRecord), DAY_TREND_LIMIT,
         Body(1, 2, 14, SH, sCode) + std::string(16, '\0'), Body(1, 2, 14, SH, sCode)},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szName);
        const std::string sRelative = StockRelative(SH, SHARE, "tick", c.szSuffix);
        const std::string sPath = "..\\" + sRelative;
        DeleteFile(sPath.c_str());
        g_aNetLog.clear();
        // Full parts, two and a half days' worth in all.
        const size_t nPerPart = (FRAME_MAX_BODY - c.sFirstHead.size()) / c.nRecord;
        std::string sRecords;
        for (size_t i = 0; i < nPerPart; i++) {
            std::string r(c.nRecord, '\0');
            PutWireU32(r.data() + 4, 1000 + DWORD(i)); // the price
            float fVolume = float(i + 1);
            memcpy(r.data() + (c.byType == 10 ? 4 : 8), &fVolume, 4);
            sRecords += r;
        }
        const WORD wParts = WORD((size_t(c.uLimit) * 5 / 2 + nPerPart - 1) / nPerPart);
        ResetRequestQueue(); // the answer's request, from an empty file
        if (c.byType == 20)
            Client().RequestTicks(SH, SHARE, 7);
        else if (c.byType == 10)
            Client().RequestTodayTrend(SH, SHARE, 7);
        for (WORD i = 0; i < wParts; i++)
            Dispatch(c.byType, (i == 0 ? c.sFirstHead : c.sLaterHead) + sRecords, wParts, i);
        EXPECT_EQ(GetFileSize(sPath.c_str()), int64_t(c.nHeader + c.uLimit * c.nRecord));
        EXPECT_EQ(g_aNetLog.size(), 1u);
        if (!g_aNetLog.empty()) {
            EXPECT_EQ(g_aNetLog[0].rfind("应答超出一日的容量", 0), 0u) << g_aNetLog[0];
        }

        // A file already past a day, from before the bound: an agent takes a day of it.
        for (bool bOld : {false, true}) {
            if (bOld) {
                PutFile(m_client.Native(sRelative), std::string(c.nHeader, '\0') + std::string(2 * c.uLimit * c.nRecord, 'r'));
                ASSERT_TRUE(SetFileWriteTime(sPath.c_str(), CurrentTimeSeconds()));
            }
            int iAgent = CDataAgent::Open(STKPTR(SH, 0, SHARE), c.uAgent, 0, m_hMain, DA_USER_WINDOW);
            ASSERT_GE(iAgent, 0);
            CDataAgent* pAgent = CDataAgent::FromIndex(iAgent);
            EXPECT_GT(pAgent->m_uCount, 0u) << bOld;
            EXPECT_LE(pAgent->m_uCount, c.uLimit) << bOld;
            ASSERT_NE(pAgent->m_pItems, nullptr);
            EXPECT_LE(EMemSize(pAgent->m_pItems), (size_t(c.uLimit) + 516) * c.nRecord) << bOld;
            CDataAgent::Close(iAgent, m_hMain, DA_USER_WINDOW);
        }
        DeleteFile(sPath.c_str());
    }
    g_pfnNetLog = nullptr;
    ProcessMessages();
}

TEST_F(MarketInputTest, ANameTableIsPutInPlaceOnlyOnItsLastPart)
{
    ServeOffline();
    const DWORD uRows = Market(1).m_uStockCount;
    std::string sRow(32, '\0');
    memcpy(sRow.data() + 2, "NEW1  ", 6);
    Dispatch(6, std::string(1, '\1') + sRow + sRow, 2, 0);
    EXPECT_EQ(Market(1).m_uStockCount, uRows);
    Dispatch(6, std::string(1, '\1') + sRow, 2, 1);
    EXPECT_EQ(Market(1).m_uStockCount, 3u);
    EXPECT_STREQ(Market(1).m_pNameTable[2].m_szCode, "NEW1");
    EXPECT_EQ(Market(1).m_pNameTable[2].m_wRow, 2);
    EXPECT_EQ(ClientFile("data/SZ/nametbl.sza").size(), 3 * sizeof(NameTableRow));
    ASSERT_EQ(Infos(6).size(), 1u);
    // A last part without its first puts nothing in place.
    Dispatch(6, std::string(1, '\1') + sRow, 2, 1);
    EXPECT_EQ(Market(1).m_uStockCount, 3u);
}

} // namespace
