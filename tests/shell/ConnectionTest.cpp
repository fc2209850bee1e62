#include "ShellFixture.h"

#include "client/boards/NewsView.h"
#include "client/boards/Register.h"
#include "client/boards/Report.h"
#include "client/shell/Alarm.h"
#include "client/shell/ClientRight.h"
#include "client/shell/PageList.h"
#include "client/shell/Registry.h"
#include "client/shell/MultiView.h"
#include "client/shell/Views.h"
#include "client/shell/testing/MFrameAccess.h"
#include "client/trading/AlarmStore.h"
#include "client/trading/Register.h"
#include "controls/XPComboBox.h"
#include "dio/BlockGroup.h"
#include "dio/DataAgent.h"
#include "support/FormInput.h"
#include "support/MsgBoxRecorder.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

class ConnectionTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        m_uSavedTicks = g_nTimerTicks;
    }
    void TearDown() override
    {
        g_nTimerTicks = m_uSavedTicks;
        g_fnRunPageMngr = nullptr;
        ShellTest::TearDown();
    }

    // A logged-in main window with its page, on a loopback server at uPort (0: any).
    void LogIn(uint16_t uPort = 0)
    {
        QUOTESERVEROPTIONS options;
        options.uPort = uPort;
        options.live.iRoundMs = 50;
        CQuoteServer& server = StartServer(options);
        ListLoopbackServer(server.GetPort());
        StartUpWithLogin();
        ASSERT_NE(g_pRealDataClnt, nullptr);
        ASSERT_EQ(TMFrameAccess::m_nReconnectCount(Frame()), 12);
        TMFrameAccess::Timer1(Frame())->SetEnabled(false); // the tests drive the ticks
        Frame().FormShow(nullptr);
    }

    // The server goes; both clients see their connections close and are dropped.
    void LoseServer()
    {
        m_pServer.reset();
        ASSERT_TRUE(PumpMessagesUntil([] { return !g_pNormalClnt && !g_pRealDataClnt; }, 10000));
    }

    uint32_t m_uSavedTicks = 0;
};

TEST_F(ConnectionTest, TwelveSilentAttemptsThenThePrompt)
{
    LogIn();
    LoseServer();
    TMFrame& frame = Frame();
    EXPECT_EQ(TMFrameAccess::m_nReconnectCount(frame), 12);
    CMsgBoxRecorder boxes(IDNO);
    g_nTimerTicks = 0;
    std::vector<uint32_t> aAttemptTicks;
    for (int i = 0; i < 70 && boxes.m_aCalls.empty(); i++) {
        int nBefore = TMFrameAccess::m_nReconnectCount(frame);
        frame.Timer1Timer(nullptr);
        if (TMFrameAccess::m_nReconnectCount(frame) == nBefore - 1 && nBefore > 0)
            aAttemptTicks.push_back(g_nTimerTicks);
        ProcessMessages();
    }
    std::vector<uint32_t> aExpected {1};
    for (uint32_t t = 5; t <= 55; t += 5)
        aExpected.push_back(t);
    EXPECT_EQ(aAttemptTicks, aExpected);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(g_nTimerTicks, 60u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "网络故障，与服务器的连接已断开。是否重新连接？  ");
    EXPECT_EQ(TMFrameAccess::m_nReconnectCount(frame), -1);
    EXPECT_EQ(g_pNormalClnt, nullptr);
    // Disarmed: further ticks make no attempts and no prompt.
    for (int i = 0; i < 10; i++)
        frame.Timer1Timer(nullptr);
    ProcessMessages();
    EXPECT_EQ(boxes.m_aCalls.size(), 1u);
}

// The connect command while the silent attempts run: the user's own dialog is the reconnection
// while it is open. No silent attempt connects under it and no question to reconnect (whose
// yes opens a second dialog) comes over it; cancelled, it leaves both clients missing and the
// countdown goes on where it was; a connect through it arms the countdown afresh.
TEST_F(ConnectionTest, TheConnectDialogHoldsTheSilentCountdown)
{
    struct CASE {
        const char* szName;
        bool bServerBack;
        bool bConnect; // else cancel
    } aCases[] = {
        {"the server away, cancelled", false, false},
        {"the server back, cancelled", true, false},
        {"the server back, connected", true, true},
    };
    for (const CASE& c : aCases) {
        SCOPED_TRACE(c.szName);
        LogIn();
        const uint16_t uPort = m_pServer->GetPort();
        LoseServer();
        TMFrame& frame = Frame();
        g_nTimerTicks = 0;
        frame.Timer1Timer(nullptr); // the first attempt fails
        ASSERT_EQ(TMFrameAccess::m_nReconnectCount(frame), 11);
        CMsgBoxRecorder boxes(IDNO);
        bool bShown = false;
        Soon([&] {
            if (!g_pClientRight)
                return;
            bShown = true;
            if (c.bServerBack) {
                QUOTESERVEROPTIONS options;
                options.uPort = uPort;
                options.sDataRoot = m_server.Native();
                m_pServer = std::make_unique<CQuoteServer>(options);
                EXPECT_TRUE(m_pServer->Start());
            }
            // More than a minute with the dialog open.
            for (int i = 0; i < 70; i++) {
                frame.Timer1Timer(nullptr);
                ProcessMessages();
            }
            EXPECT_EQ(g_pNormalClnt, nullptr);
            if (c.bConnect)
                g_pClientRight->Button1Click(true);
            else
                g_pClientRight->Button2->Click();
        });
        frame.C1Click(nullptr);
        ASSERT_TRUE(bShown);
        for (const CMsgBoxRecorder::CALL& call : boxes.m_aCalls)
            ADD_FAILURE() << call.sText;
        if (c.bConnect) {
            EXPECT_NE(g_pNormalClnt, nullptr);
            EXPECT_NE(g_pRealDataClnt, nullptr);
            EXPECT_EQ(TMFrameAccess::m_nReconnectCount(frame), 12);
        } else {
            EXPECT_EQ(g_pNormalClnt, nullptr);
            EXPECT_EQ(g_pRealDataClnt, nullptr);
            EXPECT_EQ(TMFrameAccess::m_nReconnectCount(frame), 11);
            // The countdown goes on at the next tick divisible by five.
            g_nTimerTicks = 74;
            frame.Timer1Timer(nullptr);
            EXPECT_EQ(TMFrameAccess::m_nReconnectCount(frame), 10);
            EXPECT_EQ(g_pNormalClnt != nullptr, c.bServerBack);
        }
        CloseFrame();
        m_pServer.reset();
    }
}

// The exit question while the silent attempts run: more than a minute under it brings no
// attempt and no question to reconnect over it (whose yes opens the connect dialog on top);
// the user staying, the countdown goes on where it was. The same for the page manager that
// names the default page on the way out.
TEST_F(ConnectionTest, TheExitQuestionHoldsTheSilentCountdown)
{
    struct CASE {
        const char* szName;
        bool bNamedPage;
        int iAnswer;
        bool bName; // the page manager, opened by Yes, names the page, else is cancelled
        bool bCanClose;
    } aCases[] = {
        {"the default page, cancelled", false, IDCANCEL, false, false},
        {"a named page, no", true, IDNO, false, false},
        {"the default page, saved as", false, IDYES, true, true},
    };
    for (const CASE& c : aCases) {
        SCOPED_TRACE(c.szName);
        LogIn();
        LoseServer();
        TMFrame& frame = Frame();
        g_nTimerTicks = 0;
        frame.Timer1Timer(nullptr); // the first attempt fails
        ASSERT_EQ(TMFrameAccess::m_nReconnectCount(frame), 11);
        TMFrameAccess::m_pPage(frame)->m_strPath = c.bNamedPage ? "..\\cfg\\mqpage1.ppg" : "Default";
        auto aMinute = [&] {
            for (int i = 0; i < 70; i++) {
                frame.Timer1Timer(nullptr);
                ProcessMessages();
            }
        };
        std::vector<std::string> aAsked;
        const MessageBoxRecorder fnBefore =
            SetMessageBoxRecorder([&](HWND, const std::string& sText, const std::string&, UINT) -> int {
                aAsked.push_back(sText);
                if (aAsked.size() > 1)
                    return IDNO;
                aMinute();
                return c.iAnswer;
            });
        int nNamed = 0;
        g_fnRunPageMngr = [&](TPageMngr& dlg) {
            nNamed++;
            aMinute();
            dlg.Edit1->SetText("exit");
            return PressDialogButton(dlg, c.bName ? dlg.Button1 : dlg.Button2);
        };
        bool bCanClose = !c.bCanClose;
        frame.FormCloseQuery(nullptr, bCanClose);
        g_fnRunPageMngr = nullptr;
        SetMessageBoxRecorder(fnBefore);
        EXPECT_EQ(bCanClose, c.bCanClose);
        EXPECT_EQ(nNamed, c.iAnswer == IDYES ? 1 : 0);
        ASSERT_FALSE(aAsked.empty());
        EXPECT_EQ(aAsked[0], c.bNamedPage ? "退出金融投资分析系统？  " : "对默认页面所作的修改不会被保存，是否另存当前页面？  ");
        for (size_t i = 1; i < aAsked.size(); i++)
            ADD_FAILURE() << aAsked[i];
        EXPECT_EQ(g_pNormalClnt, nullptr);
        EXPECT_EQ(TMFrameAccess::m_nReconnectCount(frame), 11);
        if (!c.bCanClose) {
            g_nTimerTicks = 74;
            frame.Timer1Timer(nullptr);
            EXPECT_EQ(TMFrameAccess::m_nReconnectCount(frame), 10);
        }
        CloseFrame();
    }
}

TEST_F(ConnectionTest, AServerBackInTimeIsReconnectedAndResubscribed)
{
    LogIn();
    uint16_t uPort = m_pServer->GetPort();
    TMFrame& frame = Frame();
    auto* pIndicator = TMFrameAccess::Panel5(frame);
    frame.Timer1Timer(nullptr);
    ASSERT_GT(pIndicator->Tag, 0) << "connected";
    LoseServer();
    g_nTimerTicks = 0;
    frame.Timer1Timer(nullptr); // the first attempt fails
    EXPECT_EQ(TMFrameAccess::m_nReconnectCount(frame), 11);
    EXPECT_EQ(g_pNormalClnt, nullptr);
    // The indicator tells the lost connection during the silent attempts.
    EXPECT_EQ(pIndicator->Tag, 0);
    EXPECT_EQ(pIndicator->Hint(), GBK("未联机"));
    QUOTESERVEROPTIONS options;
    options.uPort = uPort;
    options.sDataRoot = m_server.Native();
    m_pServer = std::make_unique<CQuoteServer>(options);
    ASSERT_TRUE(m_pServer->Start());
    for (int i = 0; i < 4; i++)
        frame.Timer1Timer(nullptr);
    EXPECT_EQ(g_nTimerTicks, 5u);
    ASSERT_NE(g_pNormalClnt, nullptr);
    ASSERT_NE(g_pRealDataClnt, nullptr);
    // The two attempts spent come back once the connection has held a minute.
    EXPECT_EQ(TMFrameAccess::m_nReconnectCount(frame), 10);
    frame.Timer1Timer(nullptr);
    EXPECT_EQ(TMFrameAccess::m_nReconnectCount(frame), 10);
    TMFrameAccess::m_dwConnectedAt(frame) = GetTickCount() - 60000;
    frame.Timer1Timer(nullptr);
    EXPECT_EQ(TMFrameAccess::m_nReconnectCount(frame), 12);
    EXPECT_GT(pIndicator->Tag, 0);
    EXPECT_EQ(pIndicator->Hint(), GBK("已联机，网络正常"));
    ASSERT_NE(g_pRealDataClnt->m_pSubscription, nullptr);
    // The default board's shown rows and the two index rows.
    EArray<STKMS> rows(16);
    for (TMultiViewChild* pPane : TMFrameAccess::m_pPage(frame)->m_Panes)
        pPane->CollectStocks(&rows);
    EXPECT_EQ(g_pRealDataClnt->m_pSubscription->GetSize(), rows.GetSize() + 2);
    EXPECT_TRUE(PumpMessagesUntil([&] { return TMFrameAccess::m_uShLastPrice(frame) != 0; }, 10000));
}

// After a reconnection a board sorted by the server waits for its ranking to subscribe what it
// shows. A ranking that is never asked (the board's block has no members) or never answered
// must not leave the new connection without any subscription: no live quote would come at all.
TEST_F(ConnectionTest, AReconnectionSubscribesWhenNoRankingAnswerComes)
{
    struct CASE {
        const char* szName;
        bool bEmptyBlock;
        QUOTEFAULT fault; // of the server that comes back
    } aCases[] = {
        {"a board of an empty block", true, QFAULT_NONE},
        {"a server that leaves the ranking unanswered", false, QFAULT_NO_ANSWER},
    };
    for (const CASE& c : aCases) {
        SCOPED_TRACE(c.szName);
        LogIn();
        const uint16_t uPort = m_pServer->GetPort();
        TMFrame& frame = Frame();
        TMultiViewChild* pBoard = TMFrameAccess::m_pPage(frame)->m_Panes.at(0);
        ASSERT_EQ(pBoard->m_Attr.m_nType, VIEW_REPORT);
        if (c.bEmptyBlock) {
            BlockRecord* pBlock = NewBlock();
            ASSERT_NE(pBlock, nullptr);
            pBlock->m_bUsed = 1;
            pBlock->m_uKind = BLOCK_USER;
            std::snprintf(pBlock->m_szName, sizeof pBlock->m_szName, "%s", GBK("空板块"));
            ASSERT_EQ(frame.ShowBlockInBoard(pBlock->m_uId), pBoard);
        }
        // Sorted by the change in percent, a column the server ranks.
        SendMessage(pBoard->Handle(), UM_BOARD_SORT, 11, 0);
        ASSERT_EQ(pBoard->m_Attr.m_nSortColumn, 11);
        ProcessMessages();

        LoseServer();
        QUOTESERVEROPTIONS options;
        options.uPort = uPort;
        options.sDataRoot = m_server.Native();
        options.live.iRoundMs = 50;
        options.fault = c.fault;
        options.byFaultType = 101;
        m_pServer = std::make_unique<CQuoteServer>(options);
        ASSERT_TRUE(m_pServer->Start());
        g_nTimerTicks = 0;
        frame.Timer1Timer(nullptr);
        ASSERT_NE(g_pNormalClnt, nullptr);
        ASSERT_NE(g_pRealDataClnt, nullptr);
        PumpMessagesUntil([] { return false; }, 1000);
        // The two index rows at least: the index bar's quotes come again.
        const EArray<STKMS>* pList = g_pRealDataClnt->m_pSubscription;
        EXPECT_NE(pList, nullptr);
        auto holds = [pList](int iMarket, int iRow) {
            for (int i = 0; pList && i < pList->GetSize(); i++)
                if (pList->GetAt(i).m_byMarket == iMarket && pList->GetAt(i).m_wRow == iRow)
                    return true;
            return false;
        };
        EXPECT_TRUE(holds(0, SH_INDEX_ROW));
        EXPECT_TRUE(holds(1, SZ_INDEX_ROW));
        CloseFrame();
        m_pServer.reset();
    }
}

// A server whose answers cannot be read: each silent reconnection logs in and soon loses the
// connection again. The attempts are not given back after such a login, so the user is asked
// once instead of the terminal reconnecting for ever.
TEST_F(ConnectionTest, ReconnectionsThatKeepFailingEndInOneQuestion)
{
    QUOTESERVEROPTIONS options;
    options.live.iRoundMs = 50;
    options.fault = QFAULT_BAD_MAGIC;
    options.byFaultType = 15; // the news list, asked for after every login
    StartServer(options);
    ListLoopbackServer(m_pServer->GetPort());
    StartUpWithLogin();
    TMFrame& frame = Frame();
    TMFrameAccess::Timer1(frame)->SetEnabled(false);
    frame.FormShow(nullptr);
    ASSERT_TRUE(PumpMessagesUntil([] { return !g_pNormalClnt; }, 10000));

    CMsgBoxRecorder boxes(IDNO);
    g_nTimerTicks = 0;
    int nLogins = 0;
    for (int i = 0; i < 200 && boxes.m_aCalls.empty(); i++) {
        frame.Timer1Timer(nullptr);
        if (g_pNormalClnt) {
            nLogins++;
            ASSERT_TRUE(PumpMessagesUntil([] { return !g_pNormalClnt; }, 10000)) << "login " << nLogins;
        }
        ProcessMessages();
    }
    EXPECT_EQ(nLogins, 12);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "网络故障，与服务器的连接已断开。是否重新连接？  ");
    EXPECT_EQ(TMFrameAccess::m_nReconnectCount(frame), -1);
    for (int i = 0; i < 20; i++)
        frame.Timer1Timer(nullptr);
    ProcessMessages();
    EXPECT_EQ(g_pNormalClnt, nullptr);
    EXPECT_EQ(boxes.m_aCalls.size(), 1u);
}

// A connection whose server stops halfway through a frame, or stops answering, is dropped by
// the housekeeping timer and goes through the reconnection as a lost one does; a quiet one is
// left alone.
class BrokenConnectionTest : public ConnectionTest {
protected:
    void SetUp() override
    {
        ConnectionTest::SetUp();
        m_dwSavedFrameTimeout = CFrameSock::m_sdwFrameTimeout;
        m_dwSavedSilenceTimeout = CFrameSock::m_sdwSilenceTimeout;
        g_nLastSortTick = g_nLastRefreshTick = g_nTimerTicks = 0;
    }
    void TearDown() override
    {
        CFrameSock::m_sdwFrameTimeout = m_dwSavedFrameTimeout;
        CFrameSock::m_sdwSilenceTimeout = m_dwSavedSilenceTimeout;
        ConnectionTest::TearDown();
    }
    // Logged in to a server started with the options, the timer driven by the test, the
    // login's requests answered.
    void LogInTo(QUOTESERVEROPTIONS options)
    {
        StartServer(options);
        ListLoopbackServer(m_pServer->GetPort());
        StartUpWithLogin();
        ASSERT_NE(g_pRealDataClnt, nullptr);
        ASSERT_EQ(TMFrameAccess::m_nReconnectCount(Frame()), 12);
        TMFrameAccess::Timer1(Frame())->SetEnabled(false);
        Frame().FormShow(nullptr);
    }
    // The tick after the request client was dropped: the first silent attempt, which finds the
    // server there.
    void ExpectTheCountdownRuns()
    {
        ASSERT_EQ(g_pNormalClnt, nullptr);
        Frame().Timer1Timer(nullptr);
        EXPECT_EQ(TMFrameAccess::m_nReconnectCount(Frame()), 11);
        EXPECT_NE(g_pNormalClnt, nullptr);
        EXPECT_NE(g_pRealDataClnt, nullptr);
    }

    // Requests of the news list that came to the server since its nFrom-th frame.
    int NewsListsSince(size_t nFrom)
    {
        std::vector<RECEIVEDFRAME> received = m_pServer->GetReceived();
        int n = 0;
        for (size_t i = nFrom; i < received.size(); i++)
            n += received[i].byType == 15 && !received[i].sBody.empty() && received[i].sBody[0] == 0;
        return n;
    }
    // The timer's ticks, one about every 200 ms, until fnDone or dwFor ms.
    void TickFor(DWORD dwFor, const std::function<bool()>& fnDone = nullptr)
    {
        const DWORD dwStart = GetTickCount();
        while (GetTickCount() - dwStart < dwFor && !(fnDone && fnDone())) {
            Frame().Timer1Timer(nullptr);
            PumpMessagesUntil([] { return false; }, 200);
        }
    }

    DWORD m_dwSavedFrameTimeout = 0;
    DWORD m_dwSavedSilenceTimeout = 0;
};

TEST_F(BrokenConnectionTest, AFrameThatStallsHalfwayIsDroppedWithinTheBoundAndATick)
{
    CFrameSock::m_sdwFrameTimeout = 2000;
    QUOTESERVEROPTIONS options;
    options.live.iRoundMs = 50;
    options.fault = QFAULT_TRICKLE; // a header, then the body a byte a second
    options.byFaultType = 15; // the news list, asked for after every login
    options.uFaultCount = 1;
    LogInTo(options);
    // The frame begins at a read after the last look that found no frame begun, and by the look
    // that finds its body awaited: the bounds of its start, whatever the machine's load.
    DWORD dwNoneBegun = GetTickCount();
    ASSERT_TRUE(PumpMessagesUntil([&] {
        if (g_pNormalClnt && g_pNormalClnt->m_bAwaitingBody)
            return true;
        if (g_pNormalClnt && g_pNormalClnt->m_nRecvLen == 0)
            dwNoneBegun = GetTickCount();
        return false;
    }, 10000));
    const DWORD dwHeader = GetTickCount();
    // One tick a second, as the timer runs: the time just before and just after each, and the
    // bytes of the trickle waiting unread after a tick that left the connection (a byte that
    // came since the last read keeps it for that tick).
    struct TickTimes { DWORD dwBefore, dwAfter, dwWaiting; };
    std::vector<TickTimes> aTicks;
    while (g_pNormalClnt && aTicks.size() < 15) {
        const DWORD dwBefore = GetTickCount();
        Frame().Timer1Timer(nullptr);
        TickTimes tick = {dwBefore, GetTickCount(), 0};
        // A tick that drops the connection closes the socket; the client goes at a later message.
        if (g_pNormalClnt && g_pNormalClnt->m_hSocket != INVALID_SOCKET) {
            ASSERT_TRUE(g_pNormalClnt->IoCtl(FIONREAD, &tick.dwWaiting));
        }
        aTicks.push_back(tick);
        PumpMessagesUntil([] { return false; }, 1000);
    }
    ASSERT_EQ(g_pNormalClnt, nullptr) << "the stalled frame kept the connection";
    EXPECT_NE(g_pRealDataClnt, nullptr);
    const DWORD dwBound = CFrameSock::m_sdwFrameTimeout;
    EXPECT_GE(aTicks.back().dwAfter - dwNoneBegun, dwBound) << "dropped before the bound";
    for (size_t i = 0; i + 1 < aTicks.size(); i++) {
        if (aTicks[i].dwBefore - dwHeader >= dwBound) {
            EXPECT_GT(aTicks[i].dwWaiting, 0u) << "a tick past the bound left it with nothing waiting, tick " << i;
        }
    }
    ExpectTheCountdownRuns();
}

// A server that answers the login with its header and then a byte a second: the silent
// attempt fails at the frame bound, counted from the header, and the main window answers a
// message posted before it as soon as it is over.
TEST_F(BrokenConnectionTest, ATrickledLoginAnswerEndsTheSilentAttemptAtTheFrameBound)
{
    QUOTESERVEROPTIONS options;
    options.live.iRoundMs = 50;
    LogInTo(options);
    const uint16_t uPort = m_pServer->GetPort();
    LoseServer();
    options.uPort = uPort;
    options.sDataRoot = m_server.Native();
    options.fault = QFAULT_TRICKLE;
    options.byFaultType = ANSWER_LOGIN;
    m_pServer = std::make_unique<CQuoteServer>(options);
    ASSERT_TRUE(m_pServer->Start());
    const DWORD dwBound = CFrameSock::m_sdwFrameTimeout = 2000;

    CPostedProbe probe(Frame().Handle());
    g_nTimerTicks = 0;
    const DWORD dwStart = GetTickCount();
    probe.Post();
    Frame().Timer1Timer(nullptr); // the first silent attempt
    const DWORD dwTaken = GetTickCount() - dwStart;
    EXPECT_EQ(m_pServer->GetFaultsSent(), 1u) << "the attempt did not meet the trickle";
    EXPECT_LT(dwTaken, dwBound + 1500) << "the trickle held the attempt";
    EXPECT_EQ(g_pNormalClnt, nullptr);
    EXPECT_EQ(TMFrameAccess::m_nReconnectCount(Frame()), 11);
    ASSERT_TRUE(PumpMessagesUntil([&] { return probe.m_dwAnswered != 0; }, 1000));
    EXPECT_LT(probe.m_dwAnswered - dwStart, dwBound + 2000);
}

TEST_F(BrokenConnectionTest, RequestsUnansweredInARowAreDroppedAndTheCountdownRuns)
{
    QUOTESERVEROPTIONS options;
    options.live.iRoundMs = 50;
    options.fault = QFAULT_NO_ANSWER;
    options.byFaultType = 102; // broker queues
    LogInTo(options);
    ASSERT_TRUE(PumpMessagesUntil([] { return g_nReqCount == 0; }, 10000));
    for (int iRow = 10; iRow < 10 + REQUEST_EXPIRED_IN_ROW_LIMIT; iRow++)
        g_pNormalClnt->RequestBrokerQueue(0, iRow);
    // Twenty seconds pass between ticks for the requests in flight.
    int nTicks = 0;
    while (g_pNormalClnt && nTicks < 10) {
        for (DWORD u = g_uReqHead; u != g_uReqSend; u++)
            g_aRequestRing[u % REQUEST_RING_SIZE].m_uTick -= REQUEST_EXPIRY_MS;
        Frame().Timer1Timer(nullptr);
        nTicks++;
        ProcessMessages();
    }
    ASSERT_EQ(g_pNormalClnt, nullptr) << "unanswered requests kept the connection";
    EXPECT_EQ(nTicks, 2) << "two in flight expire at the first tick, the third at the next";
    ExpectTheCountdownRuns();
}

// Every frame the server sends is dropped, and the page (the default board, no sort due) asks
// nothing: each connection on which nothing at all has come for the silence bound is closed.
// The request connection asked for the news after a third of it, in vain.
TEST_F(BrokenConnectionTest, ASilentServerIsNoticedWhateverThePageAsks)
{
    QUOTESERVEROPTIONS options;
    options.live.iRoundMs = 50;
    LogInTo(options);
    ASSERT_TRUE(PumpMessagesUntil([] { return g_nReqCount == 0; }, 10000));
    TMFrameAccess::m_nReconnectCount(Frame()) = -1; // no attempts: the drops alone are watched
    const DWORD dwBound = CFrameSock::m_sdwSilenceTimeout = 1500;
    const size_t nBefore = m_pServer->GetReceived().size();
    m_pServer->SetMuted(true);
    const DWORD dwMuted = GetTickCount();
    DWORD dwRequestGone = 0, dwFeedGone = 0;
    TickFor(4 * dwBound, [&] {
        if (!dwRequestGone && !g_pNormalClnt)
            dwRequestGone = GetTickCount();
        if (!dwFeedGone && !g_pRealDataClnt)
            dwFeedGone = GetTickCount();
        return dwRequestGone && dwFeedGone;
    });
    ASSERT_NE(dwRequestGone, 0u) << "the request connection stayed";
    ASSERT_NE(dwFeedGone, 0u) << "the live feed stayed";
    EXPECT_LT(dwRequestGone - dwMuted, dwBound + 1000);
    EXPECT_LT(dwFeedGone - dwMuted, dwBound + 1000);
    // The feed's quotes came until the server went silent.
    EXPECT_GE(dwFeedGone - dwMuted, dwBound - 200);
    EXPECT_GE(NewsListsSince(nBefore), 1);
}

// A server that sends nothing unasked but answers: its feed brings only the server's time each
// minute (a minute here lasting 400 ms), and the request connection, on which nothing is
// asked, hears from it by asking for the news. Both stay, well past the silence bound.
TEST_F(BrokenConnectionTest, AQuietButAnsweringServerStaysConnected)
{
    QUOTESERVEROPTIONS options;
    options.live.iRoundMs = 600000;
    options.live.iNewsRounds = 0;
    options.live.iAdviceRounds = 0;
    options.live.iMinuteMs = 400;
    LogInTo(options);
    ASSERT_TRUE(PumpMessagesUntil([] { return g_nReqCount == 0; }, 10000));
    const DWORD dwBound = CFrameSock::m_sdwSilenceTimeout = 1500;
    TNormalClnt* pClient = g_pNormalClnt;
    TRealDataClnt* pLive = g_pRealDataClnt;
    const size_t nBefore = m_pServer->GetReceived().size();
    TickFor(3 * dwBound);
    EXPECT_EQ(g_pNormalClnt, pClient);
    EXPECT_EQ(g_pRealDataClnt, pLive);
    EXPECT_EQ(TMFrameAccess::m_nReconnectCount(Frame()), 12);
    EXPECT_GE(NewsListsSince(nBefore), 1) << "the quiet request connection asked nothing";
}

TEST_F(BrokenConnectionTest, AQuietConnectionStaysWhileHeartbeatsGoOut)
{
    CFrameSock::m_sdwFrameTimeout = 1000;
    QUOTESERVEROPTIONS options;
    options.live.iRoundMs = 600000;
    options.live.iNewsRounds = 0;
    options.live.iAdviceRounds = 0;
    LogInTo(options);
    ASSERT_TRUE(PumpMessagesUntil([] { return g_nReqCount == 0; }, 10000));
    g_nTimerTicks = 56; // the next tick sends both heartbeats
    const size_t nBefore = m_pServer->GetReceived().size();
    const DWORD dwStart = GetTickCount();
    while (GetTickCount() - dwStart < 2 * CFrameSock::m_sdwFrameTimeout + 500) {
        Frame().Timer1Timer(nullptr);
        PumpMessagesUntil([] { return false; }, 250);
    }
    ASSERT_NE(g_pNormalClnt, nullptr);
    ASSERT_NE(g_pRealDataClnt, nullptr);
    EXPECT_EQ(TMFrameAccess::m_nReconnectCount(Frame()), 12);
    std::vector<RECEIVEDFRAME> received = m_pServer->GetReceived();
    int nHeartbeats = 0;
    for (size_t i = nBefore; i < received.size(); i++)
        nHeartbeats += received[i].byType == ANSWER_HEARTBEAT;
    EXPECT_EQ(nHeartbeats, 2);
}

// The page of a board and three news panes over a quiet server whose news list grows: what
// the request connection asks for to hear from the server reaches the news rows only.
class QuietNewsTest : public BrokenConnectionTest {
protected:
    void SetUp() override
    {
        BrokenConnectionTest::SetUp();
        RegisterBoards(Parts());
    }
    void TearDown() override
    {
        BrokenConnectionTest::TearDown();
        g_NewsIndex.Load(); // forget this test's headlines
        g_NewsIndex.m_bChanged = 0;
    }

    // Logged in to a server that sends nothing unasked and lists nListed headlines; the
    // login's requests answered, the news list filled.
    void LogInQuietly(uint32_t nListed, uint16_t uPort = 0)
    {
        QUOTESERVEROPTIONS options;
        options.uPort = uPort;
        options.live.iRoundMs = 600000;
        options.live.iNewsRounds = 0;
        options.live.iAdviceRounds = 0;
        StartServer(options).SetListedNews(nListed);
        ListLoopbackServer(m_pServer->GetPort());
        StartUpWithLogin();
        ASSERT_NE(g_pRealDataClnt, nullptr);
        TMFrameAccess::Timer1(Frame())->SetEnabled(false);
        Frame().FormShow(nullptr);
        TickFor(10000, AllAnswered);
        ASSERT_TRUE(AllAnswered());
        ProcessMessages();
    }
    static bool AllAnswered() { return g_nReqCount == 0 && !g_NewsIndex.m_bListPending; }
    TMultiViewMain* Page() { return TMFrameAccess::m_pPage(Frame()); }
    // Pane i made a view of the type, shown.
    template <class T>
    T* Show(size_t i, int16_t nType)
    {
        VIEW_ATTR_12 attr;
        InitDefaultViewAttr(nType, &attr);
        attr.m_Stock.Set(STKPTR(0, 0, 0));
        auto* pView = dynamic_cast<T*>(Page()->ReplaceView(Page()->m_Panes.at(i)->m_pNode, &attr, false));
        if (pView)
            PumpMessagesUntil([&] { return pView->m_bShown != 0; }, 3000);
        ProcessMessages();
        return pView;
    }
    // The numbers of a news pane's rows (news ids, or the separator and more-news rows).
    static std::vector<intptr_t> Numbers(const boards::TMsgForm* p)
    {
        std::vector<intptr_t> a;
        for (int i = 0; i < p->NewsList->Count(); i++)
            a.push_back(reinterpret_cast<intptr_t>(p->NewsList->Items()->GetObject(i)));
        return a;
    }
    static std::vector<intptr_t> Ids(const boards::TMsgForm* p)
    {
        std::vector<intptr_t> a = Numbers(p);
        std::erase_if(a, [](intptr_t n) { return n < 0; });
        return a;
    }
};

TEST_F(QuietNewsTest, HeadlinesAskedOnAQuietConnectionChangeTheNewsRowsOnly)
{
    LogInQuietly(20);
    ASSERT_EQ(g_NewsIndex.GetCount(), 20u);
    TMultiViewMain* pPage = Page();
    while (pPage->m_Panes.size() < 4)
        pPage->AddPane(pPage->m_Panes.back()->m_pNode, nullptr, 0.5f, pPage->m_Panes.size() % 2 ? 2 : 1);
    ProcessMessages();
    auto* pBoard = Show<TReport>(0, VIEW_REPORT);
    auto* pArticle = Show<boards::TMsgForm>(1, VIEW_MSG);
    auto* pSearch = Show<boards::TMsgForm>(2, VIEW_MSG);
    auto* pList = Show<boards::TMsgForm>(3, VIEW_MSG);
    ASSERT_TRUE(pBoard && pArticle && pSearch && pList);
    ASSERT_EQ(Ids(pList).front(), 20);

    // An article open in one pane, a search in another, the third scrolled down.
    const std::vector<intptr_t> rows = Numbers(pArticle);
    const auto it = std::find(rows.begin(), rows.end(), 15);
    ASSERT_NE(it, rows.end()) << ::testing::PrintToString(rows);
    pArticle->NewsList->SetItemIndex(int(it - rows.begin()));
    pArticle->NewsListDblClick(nullptr);
    const auto articleIn = [&] { return g_nReqCount == 0 && pArticle->RichEdit1->Lines()->Count() > 0; };
    TickFor(10000, articleIn);
    ASSERT_TRUE(articleIn());
    ASSERT_EQ(pArticle->m_sArticleName, "00000015.txt");
    pSearch->ComboBox1->SetText(GBK("新闻5"));
    pSearch->XPButton1Click(nullptr);
    ASSERT_EQ(Numbers(pSearch), (std::vector<intptr_t> {5}));
    pList->NewsList->SetItemIndex(6);
    pList->NewsList->SetTopIndex(4);
    ASSERT_EQ(pList->NewsList->TopIndex(), 4) << "the pane is too high to scroll";
    pBoard->MakeActive();
    ProcessMessages();
    ASSERT_EQ(pPage->ActivePane(), pBoard);
    const int nFills = pArticle->m_nRefreshes + pSearch->m_nRefreshes + pList->m_nRefreshes;

    // The server lists forty more; the connection goes quiet and asks, two pages come.
    m_pServer->SetListedNews(60);
    TNormalClnt* pClient = g_pNormalClnt;
    // The quiet request goes out after a third of the bound; its two pages are answered well
    // before the silent live feed reaches the bound, also on a loaded machine.
    CFrameSock::m_sdwSilenceTimeout = 4000;
    TickFor(6000, [] { return g_NewsIndex.GetCount() == 60 && g_nReqCount == 0; });
    ProcessMessages();
    ASSERT_EQ(g_NewsIndex.GetCount(), 60u);
    EXPECT_EQ(g_pNormalClnt, pClient);
    EXPECT_EQ(TMFrameAccess::m_nReconnectCount(Frame()), 12);

    EXPECT_EQ(pPage->ActivePane(), pBoard);
    EXPECT_EQ(pArticle->m_nRefreshes + pSearch->m_nRefreshes + pList->m_nRefreshes, nFills) << "a list was filled";
    EXPECT_GE(pList->m_nRowRefreshes, 2) << "one for each page";
    EXPECT_TRUE(pArticle->ArticleShown());
    EXPECT_EQ(pArticle->m_sArticleName, "00000015.txt");
    EXPECT_GT(pArticle->RichEdit1->Lines()->Count(), 0);
    EXPECT_EQ(Ids(pArticle).front(), 60);
    EXPECT_EQ(Ids(pSearch), (std::vector<intptr_t> {59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 5}));
    const std::vector<intptr_t> found = Numbers(pSearch);
    EXPECT_EQ(std::count(found.begin(), found.end(), intptr_t(NEWS_ROW_MORE)), 0) << "a search has no more-news row";
    std::vector<intptr_t> ids = Ids(pList);
    ASSERT_EQ(ids.size(), 60u);
    EXPECT_EQ(ids.front(), 60);
    EXPECT_EQ(ids.back(), 1);
    EXPECT_EQ(pList->NewsList->TopIndex(), 4);
    EXPECT_EQ(pList->NewsList->ItemIndex(), 6);

    // A reconnection fills the lists as the start did: the article and the search give way to
    // the lists, which wait for the news asked for and then show them.
    const uint16_t uPort = m_pServer->GetPort();
    LoseServer();
    QUOTESERVEROPTIONS options;
    options.uPort = uPort;
    options.sDataRoot = m_server.Native();
    options.live.iRoundMs = 600000;
    options.live.iNewsRounds = 0;
    m_pServer = std::make_unique<CQuoteServer>(options);
    ASSERT_TRUE(m_pServer->Start());
    Frame().Timer1Timer(nullptr);
    ASSERT_NE(g_pNormalClnt, nullptr);
    ASSERT_NE(g_pRealDataClnt, nullptr);
    EXPECT_EQ(pPage->ActivePane(), pArticle) << "the fill makes each news pane active, the first last";
    EXPECT_FALSE(pArticle->ArticleShown());
    for (const boards::TMsgForm* p : {pArticle, pSearch, pList}) {
        EXPECT_EQ(Numbers(p), (std::vector<intptr_t> {NEWS_ROW_MORE})) << "the pending row";
    }
    TickFor(10000, AllAnswered);
    ASSERT_TRUE(AllAnswered());
    ProcessMessages();
    for (const boards::TMsgForm* p : {pArticle, pSearch, pList}) {
        EXPECT_EQ(Ids(p).size(), 60u);
        EXPECT_EQ(Numbers(p).back(), NEWS_ROW_MORE);
    }
}

// The settings written at quit that cannot be written are named to the user in one message.
TEST_F(ConnectionTest, SettingsThatCannotBeWrittenAtQuitAreToldOnce)
{
    LogIn();
    // A plain file in the user folder's place: nothing can be written there, whoever runs.
    const std::string sFolder = NativePath(g_szUserPath);
    std::filesystem::remove_all(sFolder);
    PutFile(sFolder, "a file");
    CMsgBoxRecorder boxes(IDOK);
    CloseFrame();
    std::vector<std::string> aTold;
    for (const CMsgBoxRecorder::CALL& call : boxes.m_aCalls)
        if (call.sText.rfind("以下文件无法写入", 0) == 0)
            aTold.push_back(call.sText);
    ASSERT_EQ(aTold.size(), 1u);
    EXPECT_EQ(aTold[0], "以下文件无法写入，本次的设置没有保存：\n\n    " + sFolder + "/SETTING.INI\n    " + sFolder +
                            "/LASTPAGE.DAT\n\n请检查磁盘空间和文件夹的写入权限。  ");
}

// The alarm and condition files are saved at quit before the message that names what could
// not be written, and are named in it with the settings.
TEST_F(ConnectionTest, AlarmFilesThatCannotBeWrittenAtQuitAreToldWithTheSettings)
{
    RegisterTrading(Parts());
    LogIn();
    ASSERT_NE(g_pAlarm, nullptr);
    const std::string sFolder = NativePath(g_szUserPath);
    std::filesystem::remove_all(sFolder);
    PutFile(sFolder, "a file");
    CMsgBoxRecorder boxes(IDOK);
    CloseFrame();
    EXPECT_EQ(g_pAlarm, nullptr);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "以下文件无法写入，本次的设置没有保存：\n\n    " + sFolder + "/SETTING.INI\n    " +
                                           sFolder + "/ALARM.SET\n    " + sFolder + "/DEALLIST.SET\n    " + sFolder +
                                           "/LASTPAGE.DAT\n\n请检查磁盘空间和文件夹的写入权限。  ");
}

// A placed order the log could not take, and that was not told before the quit, is named
// with the files the quit could not write.
TEST_F(ConnectionTest, APlacedOrderTheLogCouldNotTakeIsToldAtQuit)
{
    RegisterTrading(Parts());
    LogIn();
    auto* pStore = dynamic_cast<TAlarmStore*>(g_pAlarm);
    ASSERT_NE(pStore, nullptr);
    const std::string sLog = NativePath(pStore->DealLogPath().c_str());
    std::filesystem::create_directories(sLog + "/keep"); // nothing can be appended to it
    DealData d {};
    d.nType = DT_PRICE;
    d.stk1 = STKPTR(0, 0, SH_INDEX_ROW);
    d.uLots1 = 1;
    CMsgBoxRecorder boxes(IDOK);
    EXPECT_FALSE(pStore->LogPlaced(d));
    CloseFrame();
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText,
              "以下文件无法写入，本次的设置没有保存：\n\n    " + sLog + "\n\n请检查磁盘空间和文件夹的写入权限。  ");
}

// A page named at the exit that cannot be written keeps the window open; No then leaves.
TEST_F(ConnectionTest, APageThatCannotBeWrittenAtTheExitKeepsTheWindowOpen)
{
    LogIn();
    TMFrame& frame = Frame();
    const std::string sPageBefore = TMFrameAccess::m_pPage(frame)->m_strPath;
    const std::string sFolder = NativePath(g_szUserPath);
    std::filesystem::remove_all(sFolder);
    PutFile(sFolder, "a file");
    int nAsked = 0;
    g_fnRunPageMngr = [&](TPageMngr& dlg) {
        nAsked++;
        dlg.Edit1->SetText("exit");
        return PressDialogButton(dlg, dlg.Button1);
    };
    CMsgBoxRecorder boxes(IDOK);
    boxes.QueueAnswer(IDYES);
    bool bCanClose = true;
    frame.FormCloseQuery(nullptr, bCanClose);
    g_fnRunPageMngr = nullptr;
    EXPECT_FALSE(bCanClose);
    EXPECT_EQ(nAsked, 1);
    // Told with the path of the page file it tried, in the user's folder.
    const std::string sTold = "页面无法保存：" + GbkToUtf8(ShownPath(g_szUserPath)) + "/";
    EXPECT_TRUE(std::any_of(boxes.m_aCalls.begin(), boxes.m_aCalls.end(), [&](const CMsgBoxRecorder::CALL& call) {
        return call.sText.rfind(sTold, 0) == 0;
    }));
    EXPECT_EQ(TMFrameAccess::m_pPage(frame)->m_strPath, sPageBefore);
    boxes.QueueAnswer(IDNO);
    frame.FormCloseQuery(nullptr, bCanClose);
    EXPECT_TRUE(bCanClose);
}

TEST_F(ConnectionTest, IndicatorTagsRunAndCarryOverWhenCongestionComes)
{
    TMFrame& frame = Frame();
    struct STEP {
        int bCongested;
        int iTag;
        const char* szHint;
    } aSteps[] = {
        {0, 1, "已联机，网络正常"}, {0, 2, nullptr}, {0, 3, nullptr}, {1, -4, "已联机，行情堵塞"}, {1, -1, nullptr},
        {1, -2, nullptr},           {0, 3, "已联机，网络正常"}, {0, 4, nullptr}, {0, 1, nullptr},
    };
    TMFrameAccess::Panel5(frame)->Tag = 0;
    for (const STEP& s : aSteps) {
        std::string sHintBefore = TMFrameAccess::Panel5(frame)->Hint();
        frame.AdvanceIndicator(s.bCongested);
        EXPECT_EQ(TMFrameAccess::Panel5(frame)->Tag, s.iTag);
        EXPECT_EQ(TMFrameAccess::Panel5(frame)->Hint(), s.szHint ? std::string(GBK(s.szHint)) : sHintBefore) << s.iTag;
    }
}

TEST_F(ConnectionTest, SlowFramesTurnTheIndicatorNegative)
{
    QUOTESERVEROPTIONS options;
    options.live.iRoundMs = 50;
    options.live.bSlowMarker = true;
    StartServer(options);
    ListLoopbackServer(m_pServer->GetPort());
    StartUpWithLogin();
    TMFrameAccess::Timer1(Frame())->SetEnabled(false);
    Frame().FormShow(nullptr);
    Frame().UpdateSubscription(0);
    ASSERT_TRUE(PumpMessagesUntil([] { return g_pRealDataClnt && g_pRealDataClnt->m_bSlowNetwork; }, 10000));
    TMFrameAccess::Panel5(Frame())->Tag = 0;
    Frame().Timer1Timer(nullptr);
    EXPECT_EQ(TMFrameAccess::Panel5(Frame())->Tag, -1);
    Frame().Timer1Timer(nullptr);
    EXPECT_EQ(TMFrameAccess::Panel5(Frame())->Tag, -2);
}

TEST_F(ConnectionTest, OrderedShutDown)
{
    LogIn();
    TMFrame& frame = Frame();
    TMFrameAccess::m_Terminal(frame).Settings.bTickFirst = false;
    frame.MirrorSettings();
    CMsgBoxRecorder boxes(IDNO);
    // The unnamed page: the save question; No closes.
    bool bCanClose = false;
    frame.FormCloseQuery(nullptr, bCanClose);
    EXPECT_TRUE(bCanClose);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "对默认页面所作的修改不会被保存，是否另存当前页面？  ");
    // Yes asks for a name with the page manager, and the window may close either way:
    // cancelled, nothing is written; named, the page is written as a new user page.
    int nAsked = 0;
    bool bName = false;
    g_fnRunPageMngr = [&](TPageMngr& dlg) {
        nAsked++;
        dlg.Edit1->SetText("exit");
        return PressDialogButton(dlg, bName ? dlg.Button1 : dlg.Button2);
    };
    boxes.QueueAnswer(IDYES);
    bCanClose = false;
    frame.FormCloseQuery(nullptr, bCanClose);
    EXPECT_TRUE(bCanClose);
    EXPECT_EQ(nAsked, 1);
    const std::string sNew = std::string(g_szUserPath) + "mqpage0.ppg";
    EXPECT_FALSE(FileExists(sNew.c_str()));
    bName = true;
    boxes.QueueAnswer(IDYES);
    bCanClose = false;
    frame.FormCloseQuery(nullptr, bCanClose);
    g_fnRunPageMngr = nullptr;
    EXPECT_TRUE(bCanClose);
    EXPECT_EQ(nAsked, 2);
    EXPECT_EQ(TMFrameAccess::m_pPage(frame)->m_strPath, sNew);
    EXPECT_TRUE(FileExists(sNew.c_str()));
    // A named page: the plain exit question.
    TMFrameAccess::m_pPage(frame)->m_strPath = "..\\cfg\\mqpage1.ppg";
    boxes.QueueAnswer(IDNO);
    frame.FormCloseQuery(nullptr, bCanClose);
    EXPECT_FALSE(bCanClose);
    EXPECT_EQ(boxes.m_aCalls.back().sText, "退出金融投资分析系统？  ");

    CloseFrame();
    EXPECT_EQ(g_pNormalClnt, nullptr);
    EXPECT_EQ(g_pRealDataClnt, nullptr);
    EXPECT_EQ(g_pAlarm, nullptr);
    EXPECT_EQ(g_apMarkets[0], nullptr);
    std::string sSettings = std::string(g_szUserPath) + "SETTING.INI";
    EXPECT_EQ(GetPrivateProfileInt("Parameter", "TickFirst", 9, sSettings.c_str()), 0);
    EXPECT_EQ(GetPrivateProfileInt("Parameter", "TrendFirst", 9, sSettings.c_str()), 1);
    std::string sLast;
    ASSERT_TRUE(ReadWholeFile((std::string(g_szUserPath) + "LASTPAGE.DAT").c_str(), &sLast));
    ASSERT_EQ(sLast.size(), 260u);
    EXPECT_STREQ(sLast.c_str(), "..\\cfg\\mqpage1.ppg");
}

namespace {

void DenyRight(UserRights& rights, int iMarket, int iClass)
{
    int iBit = iMarket * 16 + iClass;
    rights.m_abMarkets[iBit / 8] &= BYTE(~(0x80 >> (iBit % 8)));
}

std::vector<std::pair<int, int>> Items(const EArray<STKMS>* pList)
{
    std::vector<std::pair<int, int>> v;
    for (int i = 0; pList && i < pList->GetSize(); i++)
        v.emplace_back(int(pList->GetAt(i).m_byMarket), int(pList->GetAt(i).m_wRow));
    return v;
}

} // namespace

TEST_F(ConnectionTest, SubscriptionTakesSourcesInOrderWithRightsAndLimit)
{
    LogIn();
    TMFrame& frame = Frame();
    DenyRight(TMFrameAccess::m_UserRights(frame), 2, 0);
    auto alarm = [](STKPTR s, uint32_t uFlags) {
        AlarmData a {};
        a.stkStock = s;
        a.uFlags = uFlags;
        return a;
    };
    auto deal = [](int16_t nType, STKPTR s1, STKPTR s2, int16_t nState) {
        DealData d {};
        d.nType = nType;
        d.stk1 = s1;
        d.stk2 = s2;
        d.nState = nState;
        return d;
    };
    g_pAlarm->m_aAlarms.Add(alarm(STKPTR(0, 0, 500), 0));
    g_pAlarm->m_aAlarms.Add(alarm(STKPTR(0, 0, 501), 1)); // fired today
    g_pAlarm->m_aAlarms.Add(alarm(STKPTR(2, 0, 1), 0));   // no right
    g_pAlarm->m_aDeals.Add(deal(2, STKPTR(0, 0, 502), STKPTR(2, 0, 2), 0)); // second leg without right
    g_pAlarm->m_aDeals.Add(deal(3, STKPTR(0, 0, 503), STKPTR(1, 0, 4), 0));
    // Triggered and batching conditions stay in until they are consumed: their orders take
    // the quote of the moment.
    g_pAlarm->m_aDeals.Add(deal(1, STKPTR(0, 0, 504), STKPTR(0, 0, 0), 1));
    g_pAlarm->m_aDeals.Add(deal(2, STKPTR(0, 0, 505), STKPTR(1, 0, 6), 1));
    g_pAlarm->m_aDeals.Add(deal(1, STKPTR(0, 0, 507), STKPTR(0, 0, 0), 2));
    // A freed agent slot does not bring (0, 0) in.
    HWND hChart = AllocWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, nullptr);
    int iAgent = CDataAgent::Open(STKPTR(0, 0, 8), DA_PARTTICK, 0, hChart, DA_USER_WINDOW);
    CDataAgent::Close(iAgent, hChart, DA_USER_WINDOW);

    // Only the recording panes ask for instruments: the page holds one empty pane besides.
    TMFrameAccess::m_pPage(frame)->OpenPage(nullptr, PAGE_OPEN_NEW);
    auto* pFirst = new CRecordingPane(TMFrameAccess::m_pPage(frame), VIEW_REPORT, STKPTR(0, 0, 0));
    auto* pLast = new CRecordingPane(TMFrameAccess::m_pPage(frame), VIEW_REPORT, STKPTR(0, 0, 0));
    pLast->m_aWanted = {{0, 10}, {0, 11}, {0, 500}};
    pFirst->m_aWanted = {{0, 12}};
    frame.UpdateSubscription(0);
    EXPECT_EQ(Items(g_pRealDataClnt->m_pSubscription),
              (std::vector<std::pair<int, int>> {{0, 500}, {0, 503}, {1, 4}, {0, 504}, {0, 505}, {1, 6}, {0, 507},
                                                 {0, 10}, {0, 11}, {0, 12}, {0, SH_INDEX_ROW}, {1, SZ_INDEX_ROW}}));

    // An incremental build without anything new sends nothing, even with items gone.
    const EArray<STKMS>* pSent = g_pRealDataClnt->m_pSubscription;
    pFirst->m_aWanted.clear();
    frame.UpdateSubscription(1);
    EXPECT_EQ(g_pRealDataClnt->m_pSubscription, pSent);
    // Three new ones go first.
    pFirst->m_aWanted = {{0, 20}, {0, 21}, {0, 10}, {0, 22}};
    frame.UpdateSubscription(1);
    auto items = Items(g_pRealDataClnt->m_pSubscription);
    ASSERT_EQ(items.size(), 14u);
    const std::vector<std::pair<int, int>> aNew {{0, 20}, {0, 21}, {0, 22}};
    const std::vector<std::pair<int, int>> aFirst(items.begin(), items.begin() + 3);
    EXPECT_EQ(aFirst, aNew);
    EXPECT_EQ(items[3], std::make_pair(0, 500));

    // 300 candidates: the first 256 in source order, no index rows.
    pFirst->m_aWanted.clear();
    pLast->m_aWanted.clear();
    for (int r = 100; r < 400; r++)
        pLast->m_aWanted.push_back(STKMS {0, WORD(r)});
    frame.UpdateSubscription(0);
    items = Items(g_pRealDataClnt->m_pSubscription);
    ASSERT_EQ(items.size(), 256u);
    EXPECT_EQ(items[7], std::make_pair(0, 100));
    EXPECT_EQ(items[255], std::make_pair(0, 348));
    FreeWindowHandle(hChart);
}

TEST_F(ConnectionTest, AClosedNoticeDropsOnlyAClientWhoseSocketIsClosed)
{
    LogIn();
    TNormalClnt* pClient = g_pNormalClnt;
    // A reconnection got in first: the socket is open, the client stays.
    SendMessage(Notices(), UM_CLIENT_CLOSED, 0, 0);
    SendMessage(Notices(), UM_CLIENT_CLOSED, 0, 1);
    EXPECT_EQ(g_pNormalClnt, pClient);
    ASSERT_NE(g_pRealDataClnt, nullptr);
    Frame().UpdateSubscription(0);
    const EArray<STKMS>* pSent = g_pRealDataClnt->m_pSubscription;
    ASSERT_NE(pSent, nullptr);
    g_pRealDataClnt->Close();
    // A list the broken connection refuses is freed by the builder (the leak check sees it).
    Frame().UpdateSubscription(0);
    EXPECT_EQ(g_pRealDataClnt->m_pSubscription, pSent);
    SendMessage(Notices(), UM_CLIENT_CLOSED, 0, 1);
    EXPECT_EQ(g_pRealDataClnt, nullptr);
    EXPECT_EQ(g_pNormalClnt, pClient);
}

TEST_F(ConnectionTest, ASilentAttemptHoldsTheWindowAFewSecondsAtMost)
{
    LogIn();
    LoseServer();
    // A server that takes the connection and never answers.
    CTestServer silent;
    EXPECT_TRUE(WritePrivateProfileString("Server", "Port", std::to_string(silent.GetPort()).c_str(), ".\\SERVER.INI"));
    EXPECT_TRUE(WritePrivateProfileString("Server", "Port1", std::to_string(silent.GetPort()).c_str(), ".\\SERVER.INI"));
    TNormalClnt::m_sdwIoTimeout = 60000;
    DWORD dwStart = GetTickCount();
    Frame().Reconnect();
    DWORD dwTaken = GetTickCount() - dwStart;
    EXPECT_LT(dwTaken, 8000u);
    EXPECT_EQ(g_pNormalClnt, nullptr);
    EXPECT_EQ(TNormalClnt::m_sdwIoTimeout, 60000u);
}

TEST_F(ConnectionTest, SubscriptionTakesTheQuoteStripCardsLast)
{
    LogIn();
    TMFrame& frame = Frame();
    DenyRight(TMFrameAccess::m_UserRights(frame), 2, 0);
    TMFrameAccess::m_pPage(frame)->OpenPage(nullptr, PAGE_OPEN_NEW);
    auto* pPane = new CRecordingPane(TMFrameAccess::m_pPage(frame), VIEW_REPORT, STKPTR(0, 0, 0));
    pPane->m_aWanted = {{0, 10}};
    TBlockGroup blocks;
    BlockRecord* pBlock = NewBlock();
    ASSERT_NE(pBlock, nullptr);
    pBlock->m_bUsed = 1;
    pBlock->m_uKind = BLOCK_USER;
    // A member already wanted, one without the right, then new ones, more than the cards.
    pBlock->m_pItems[pBlock->m_uCount++] = {0, 0, 10, 0, 0, 0};
    pBlock->m_pItems[pBlock->m_uCount++] = {2, 0, 1, 1, 0, 0};
    for (WORD w = 14; w < 114; w++)
        pBlock->m_pItems[pBlock->m_uCount++] = {0, 0, w, pBlock->m_uCount, 0, 0};
    TMFrameAccess::m_pQuoteBlock(frame) = pBlock;
    TMFrameAccess::m_nQuoteBlockId(frame) = pBlock->m_uId;
    frame.LayoutQuoteStrip();
    TMFrameAccess::DrawGrid1(frame)->SetColCount(3);

    // Hidden, the strip asks for nothing.
    frame.UpdateSubscription(0);
    const std::vector<std::pair<int, int>> aWithout {{0, 10}, {0, SH_INDEX_ROW}, {1, SZ_INDEX_ROW}};
    EXPECT_EQ(Items(g_pRealDataClnt->m_pSubscription), aWithout);
    // Shown: the members of its cards after the index rows, once each and with the right.
    frame.Q1Click(nullptr);
    const int nCards = frame.QuoteStripCards();
    ASSERT_GT(nCards, 2);
    ASSERT_LT(nCards, pBlock->m_uCount);
    frame.UpdateSubscription(0);
    std::vector<std::pair<int, int>> aWith = aWithout;
    for (int i = 2; i < nCards; i++)
        aWith.emplace_back(0, 12 + i);
    EXPECT_EQ(Items(g_pRealDataClnt->m_pSubscription), aWith);
}

// The trading menu reaches the conditional-order form and the quick-order strip; the strip
// comes back at start as it was left, and alarms are on.
TEST_F(ConnectionTest, TradingMenuReachesTheOrderFormAndTheStripComesBackAsLeft)
{
    EXPECT_TRUE(WritePrivateProfileString("Parameter", "Directbysell", "1", (std::string(g_szUserPath) + "SETTING.INI").c_str()));
    LogIn();
    TMFrame& frame = Frame();
    EXPECT_TRUE(TMFrameAccess::O1(frame)->Checked());
    EXPECT_TRUE(TMFrameAccess::ToolButton17(frame)->Down());
    EXPECT_TRUE(TMFrameAccess::Panel4(frame)->Visible());
    ASSERT_GE(TMFrameAccess::MenuItem142(frame)->Count(), 2);
    TMenuItem* pForm = TMFrameAccess::MenuItem142(frame)->Items(TMFrameAccess::MenuItem142(frame)->Count() - 2);
    TMenuItem* pStrip = TMFrameAccess::MenuItem142(frame)->Items(TMFrameAccess::MenuItem142(frame)->Count() - 1);
    EXPECT_EQ(GbkToUtf8(pForm->Caption()), "下单精灵");
    EXPECT_EQ(GbkToUtf8(pStrip->Caption()), "闪电手");
    EXPECT_TRUE(pStrip->Checked());

    static int s_nForms;
    s_nForms = 0;
    const TradingWindowOpener saved = Parts().m_pfnDealForm;
    Parts().m_pfnDealForm = [](TTerminal&) { s_nForms++; };
    pForm->Click();
    Parts().m_pfnDealForm = saved;
    EXPECT_EQ(s_nForms, 1);

    pStrip->Click();
    EXPECT_FALSE(TMFrameAccess::Panel4(frame)->Visible());
    EXPECT_FALSE(TMFrameAccess::ToolButton17(frame)->Down());
    EXPECT_FALSE(pStrip->Checked());
    CMsgBoxRecorder boxes(IDNO);
    bool bCanClose = false;
    frame.FormCloseQuery(nullptr, bCanClose);
    ASSERT_TRUE(bCanClose);
    CloseFrame();
    EXPECT_EQ(GetPrivateProfileInt("Parameter", "Directbysell", 9, (std::string(g_szUserPath) + "SETTING.INI").c_str()), 0);
}

