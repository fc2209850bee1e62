#include "QuoteFixture.h"

#include "dio/LCompressLite.h"
#include "support/TestServer.h"
#include "tools/quoteserver/LzwEncoder.h"

#include <random>
#include <thread>

namespace {

RequestRecord BrokerQueueRequest(const char* szCode, DWORD uCookie = 0)
{
    RequestRecord r {};
    r.m_byKind = REQ_BROKER_QUEUE;
    r.m_wTarget = 0;
    EXPECT_LT(std::snprintf(r.m_szCode, sizeof r.m_szCode, "%s", szCode), int(sizeof r.m_szCode));
    r.m_uCookie = uCookie;
    return r;
}

std::string Frame(BYTE byType, const std::string& sBody, WORD wCount = 1, WORD wIndex = 0, BYTE bCompressed = 0)
{
    FrameHeader head = MakeFrameHeader(byType, WORD(sBody.size()), wCount, wIndex, bCompressed);
    return std::string((const char*)&head, sizeof head) + sBody;
}

// A client connected to a scripted peer, notifications on, as the process-wide client.
class FrameTest : public QuoteTest {
protected:
    void SetUp() override
    {
        QuoteTest::SetUp();
        Connect();
    }
    // A new client and a new peer, the ring and the notices empty.
    void Connect()
    {
        g_pNormalClnt = nullptr;
        m_pClient.reset();
        ProcessMessages();
        m_notices.clear();
        ResetRequestQueue();
        m_pTestServer = std::make_unique<CTestServer>();
        ASSERT_TRUE(Client().Create(SOCK_STREAM, 0, AF_INET));
        ASSERT_TRUE(Client().ConnectTo("127.0.0.1", m_pTestServer->GetPort()));
        ASSERT_TRUE(Client().EnableAsync());
        m_pPeer = m_pTestServer->WaitPeer();
        ASSERT_TRUE(m_pPeer);
        g_pNormalClnt = &Client();
    }
    void TearDown() override
    {
        g_pNormalClnt = nullptr;
        m_pPeer.reset();
        m_pTestServer.reset();
        QuoteTest::TearDown();
    }

    // Queues n broker-queue requests; the peer reads the two that go out at once.
    void Ask(int n)
    {
        for (int i = 0; i < n; i++)
            EnqueueRequest(BrokerQueueRequest(("60000" + std::to_string(i)).c_str(), DWORD(i + 1))); // one view each
    }
    bool Closed() { return CountNotices(UM_CLIENT_CLOSED) > 0; }
    bool WaitAnswered(int nLeft) { return PumpMessagesUntil([&] { return g_nReqCount == nLeft || Closed(); }); }

    std::unique_ptr<CTestServer> m_pTestServer;
    std::shared_ptr<CTestPeer> m_pPeer;
};

TEST_F(FrameTest, FramesSplitAtAnyPointAreReassembled)
{
    // Two answers, one of them in two compressed parts, plus an empty body that completes
    // nothing; sent cut at every few bytes.
    std::string sBig(9000, 'q');
    std::string sFirst = sBig.substr(0, 6000), sSecond = sBig.substr(6000);
    std::string sPackedFirst = CLzwEncoder().Compress(sFirst.data(), sFirst.size());
    std::string sStream = Frame(102, sPackedFirst, 2, 0, 1) + Frame(102, sSecond, 2, 1) + Frame(102, "", 1, 0)
        + Frame(102, std::string(FRAME_MAX_BODY, 'z'));
    Ask(2);
    EXPECT_EQ(m_pPeer->Recv(2 * 19).size(), 38u);
    std::mt19937 rng(5);
    for (size_t at = 0; at < sStream.size();) {
        size_t n = std::min<size_t>(sStream.size() - at, 1 + rng() % 700);
        ASSERT_TRUE(m_pPeer->Send(sStream.substr(at, n)));
        at += n;
        ProcessMessages();
    }
    ASSERT_TRUE(WaitAnswered(0));
    EXPECT_FALSE(Closed());
    EXPECT_EQ(g_uReqHead, 2u);
}

TEST_F(FrameTest, GoodFramesBeforeABadHeaderAreHandledThenTheConnectionCloses)
{
    Ask(2);
    m_pPeer->Recv(38);
    std::string sBad = Frame(102, "x");
    sBad[0] = '#';
    ASSERT_TRUE(m_pPeer->Send(Frame(102, "answer") + sBad + Frame(102, "never")));
    ASSERT_TRUE(PumpMessagesUntil([&] { return Closed(); }));
    EXPECT_EQ(g_uReqHead, 1u);
    EXPECT_EQ(Client().m_hSocket, INVALID_SOCKET);
    EXPECT_EQ(Client().m_nRecvLen, 0);
    EXPECT_TRUE(m_pPeer->WaitClosed());
}

TEST_F(FrameTest, BrokenStreamsCloseTheConnection)
{
    std::string sHeaderOnly = Frame(102, "abc").substr(0, 10);
    struct CASE {
        const char* szName;
        std::string sBytes;
    } cases[] = {
        {"zlib body on the request connection", Frame(102, std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8), 1, 0, 1)},
        {"answer type without a handler", Frame(202, "1234")},
        {"length 8193", sHeaderOnly.substr(0, 6) + std::string("\x01\x20\0\0", 4) + std::string(8193, 'a')},
        {"peer closes", ""},
    };
    for (const CASE& c : cases) {
        Connect();
        Ask(1);
        m_pPeer->Recv(19);
        if (c.sBytes.empty())
            m_pPeer->Close();
        else
            ASSERT_TRUE(m_pPeer->Send(c.sBytes));
        EXPECT_TRUE(PumpMessagesUntil([&] { return Closed(); })) << c.szName;
        EXPECT_EQ(g_uReqHead, 0u) << c.szName;
    }
}

TEST_F(FrameTest, HeartbeatIsAHeaderAlone)
{
    EXPECT_TRUE(Client().SendHeartbeat());
    EXPECT_EQ(m_pPeer->Recv(10), std::string("\x40\x01\x01\x00\x00\x00\x00\x00\x00\x00", 10));
    // A full send buffer refuses the frame and closes.
    Client().m_nSendLen = FRAME_SEND_BUF - 5;
    EXPECT_FALSE(Client().SendHeartbeat());
    EXPECT_TRUE(PumpMessagesUntil([&] { return Closed(); }));
}

// The same faults, injected by the loopback server into answers of the queue.
class AsyncFaultTest : public QuoteTest {
protected:
    void Connect(QUOTEFAULT fault)
    {
        StartFaultyServer(fault, 102);
        WriteClientSettings(1);
        m_pClient.reset();
        ProcessMessages(); // the old client's closing notice
        m_notices.clear();
        ResetRequestQueue();
        ASSERT_EQ(Client().ConnectAndLoginHistory(nullptr, false), LOGIN_OK);
        ASSERT_TRUE(Client().EnableAsync());
        g_pNormalClnt = &Client();
    }
    void TearDown() override
    {
        g_pNormalClnt = nullptr;
        QuoteTest::TearDown();
    }
    bool Closed() { return CountNotices(UM_CLIENT_CLOSED) > 0; }
};

TEST_F(AsyncFaultTest, BadAnswersCloseTheConnection)
{
    for (QUOTEFAULT fault : {QFAULT_BAD_MAGIC, QFAULT_LONG_BODY, QFAULT_INDEX_PAST_COUNT, QFAULT_COUNT_ZERO, QFAULT_BAD_LZW,
                             QFAULT_UNKNOWN_TYPE}) {
        Connect(fault);
        EnqueueRequest(BrokerQueueRequest("600000"));
        EXPECT_TRUE(PumpMessagesUntil([&] { return Closed(); })) << QuoteFaultName(fault);
        EXPECT_EQ(CountNotices(UM_CLIENT_CLOSED), 1) << QuoteFaultName(fault);
        EXPECT_EQ(Client().m_hSocket, INVALID_SOCKET);
    }
}

TEST_F(AsyncFaultTest, ADropInTheMiddleOfAMultiPartAnswerClosesTheConnection)
{
    StartFaultyServer(QFAULT_DROP_MID_ANSWER, 6);
    WriteClientSettings(1);
    ASSERT_EQ(Client().ConnectAndLoginHistory(nullptr, false), LOGIN_OK);
    ASSERT_TRUE(Client().EnableAsync());
    g_pNormalClnt = &Client();
    RequestRecord names {};
    names.m_byKind = REQ_NAME_TABLE;
    EnqueueRequest(names);
    EXPECT_TRUE(PumpMessagesUntil([&] { return Closed(); }));
    EXPECT_EQ(g_uReqHead, 0u); // the first part completes nothing
    EXPECT_EQ(CountNotices(UM_CLIENT_CLOSED), 1);
}

TEST_F(AsyncFaultTest, SplitHeadersAndFullBodiesAreHandledNormally)
{
    for (QUOTEFAULT fault : {QFAULT_SPLIT_HEADER, QFAULT_FULL_BODY, QFAULT_NONE}) {
        Connect(fault);
        for (int i = 0; i < 5; i++)
            EnqueueRequest(BrokerQueueRequest(("60000" + std::to_string(i)).c_str(), DWORD(i + 1))); // one view each
        EXPECT_TRUE(PumpMessagesUntil([&] { return g_nReqCount == 0 || Closed(); })) << QuoteFaultName(fault);
        EXPECT_FALSE(Closed()) << QuoteFaultName(fault);
        EXPECT_EQ(g_uReqHead, 5u);
    }
}

TEST_F(AsyncFaultTest, AnUnansweredRequestExpiresAndTheConnectionStays)
{
    Connect(QFAULT_NO_ANSWER);
    EnqueueRequest(BrokerQueueRequest("600000"));
    PumpMessagesUntil([] { return false; }, 300);
    EXPECT_EQ(g_uReqHead, 0u);
    EXPECT_EQ(g_nReqCount, 1);
    // Twenty seconds later the next request drops the silent one, goes out and is answered.
    // (Its answer is told from the silent one's by its type: an error answer, which this
    // server gives for data it does not hold, would be taken for the silent one's, late.)
    g_aRequestRing[0].m_uTick -= REQUEST_EXPIRY_MS;
    RequestRecord messages {};
    messages.m_byKind = REQ_SYS_MSG;
    EnqueueRequest(messages);
    EXPECT_EQ(g_uReqHead, 1u);
    EXPECT_TRUE(PumpMessagesUntil([] { return g_nReqCount == 0; }));
    EXPECT_EQ(g_uReqHead, 2u);
    EXPECT_FALSE(Closed());
    EXPECT_NE(Client().m_hSocket, INVALID_SOCKET);
}

} // namespace

namespace {

// The request connection as the housekeeping timer looks at it.
class AliveTest : public AsyncFaultTest {
protected:
    void SetUp() override
    {
        AsyncFaultTest::SetUp();
        m_dwSavedFrameTimeout = CFrameSock::m_sdwFrameTimeout;
    }
    void TearDown() override
    {
        CFrameSock::m_sdwFrameTimeout = m_dwSavedFrameTimeout;
        AsyncFaultTest::TearDown();
    }
    // The requests in flight, sent twenty seconds ago.
    void AgeInFlight()
    {
        for (DWORD u = g_uReqHead; u != g_uReqSend; u++)
            g_aRequestRing[u % REQUEST_RING_SIZE].m_uTick -= REQUEST_EXPIRY_MS;
    }
    DWORD m_dwSavedFrameTimeout = 0;
};

// The server sends an answer's header, then its body a byte a second: the connection closes
// once the frame has taken longer than the bound, counted from its header, and not before. The
// frame began between the request going out and the header being seen; the ticks are passed in.
TEST_F(AliveTest, AFrameThatStallsHalfwayClosesTheConnectionAfterTheBound)
{
    const DWORD dwBound = CFrameSock::m_sdwFrameTimeout = 1500;
    Connect(QFAULT_TRICKLE);
    const DWORD dwAsked = GetTickCount();
    EnqueueRequest(BrokerQueueRequest("600000"));
    ASSERT_TRUE(PumpMessagesUntil([&] { return Client().m_bAwaitingBody != 0; }));
    const DWORD dwHeader = GetTickCount();
    ASSERT_TRUE(PumpMessagesUntil([&] { return Client().m_nRecvLen >= 1; }, 5000))
        << "the body's first byte";
    ASSERT_TRUE(Client().m_bAwaitingBody) << "the body still unfinished";
    EXPECT_TRUE(Client().CheckAlive(dwAsked + dwBound - 1));
    EXPECT_FALSE(Closed());
    // The body's bytes came after the header: had they restarted the count, this would keep it.
    // A trickle byte waiting unread keeps it for that look (the peer is not stalled): then the
    // byte is read and the look made again.
    bool bKept = true;
    for (int iLook = 0; iLook < 5 && bKept; iLook++) {
        const int nHave = Client().m_nRecvLen;
        bKept = Client().CheckAlive(dwHeader + dwBound);
        if (!bKept)
            break;
        DWORD dwWaiting = 0;
        ASSERT_NE(Client().m_hSocket, INVALID_SOCKET);
        ASSERT_TRUE(Client().IoCtl(FIONREAD, &dwWaiting));
        EXPECT_GT(dwWaiting, 0u) << "kept past the bound with nothing waiting, look " << iLook;
        ASSERT_TRUE(PumpMessagesUntil([&] { return Client().m_nRecvLen > nHave; }, 5000));
        ASSERT_TRUE(Client().m_bAwaitingBody) << "the body still unfinished";
    }
    EXPECT_FALSE(bKept) << "kept at every look";
    EXPECT_TRUE(PumpMessagesUntil([&] { return Closed(); }));
    EXPECT_EQ(CountNotices(UM_CLIENT_CLOSED), 1);
    EXPECT_EQ(g_uReqHead, 0u);
}

// Requests that go unanswered expire at the timer's look, nothing new asked; the third in a row
// closes the connection. An answer in between starts the count again.
TEST_F(AliveTest, RequestsExpiringInARowCloseTheConnection)
{
    Connect(QFAULT_NO_ANSWER); // broker queues go unanswered, the system messages are answered
    auto messages = [] {
        RequestRecord r {};
        r.m_byKind = REQ_SYS_MSG;
        return r;
    };
    EnqueueRequest(BrokerQueueRequest("600000", 1));
    EnqueueRequest(BrokerQueueRequest("600001", 2));
    EnqueueRequest(messages());
    ASSERT_TRUE(PumpMessagesUntil([] { return g_uReqSend == 2; }));
    AgeInFlight();
    EXPECT_TRUE(Client().CheckAlive(GetTickCount()));
    EXPECT_EQ(g_nReqExpiredInRow, 2);
    ASSERT_TRUE(PumpMessagesUntil([] { return g_nReqCount == 0; })) << "the system messages, sent in their place, answered";
    EXPECT_EQ(g_nReqExpiredInRow, 0);

    EnqueueRequest(BrokerQueueRequest("600002", 3));
    EnqueueRequest(BrokerQueueRequest("600003", 4));
    EnqueueRequest(BrokerQueueRequest("600004", 5));
    PumpMessagesUntil([] { return false; }, 200);
    AgeInFlight();
    EXPECT_TRUE(Client().CheckAlive(GetTickCount()));
    EXPECT_FALSE(Closed());
    EXPECT_EQ(g_uReqSend, 6u) << "the third went out in their place";
    PumpMessagesUntil([] { return false; }, 200);
    AgeInFlight();
    EXPECT_FALSE(Client().CheckAlive(GetTickCount()));
    EXPECT_TRUE(PumpMessagesUntil([&] { return Closed(); }));
    EXPECT_EQ(CountNotices(UM_CLIENT_CLOSED), 1);
}

// A program held up past the bound finds the frame's next bytes waiting in the socket before
// their notice is handled: the server is not stalled, and the connection stays.
TEST_F(AliveTest, BytesWaitingUnreadKeepAFrameFromCountingAsStalled)
{
    Connect(QFAULT_TRICKLE);
    EnqueueRequest(BrokerQueueRequest("600000"));
    ASSERT_TRUE(PumpMessagesUntil([&] { return Client().m_bAwaitingBody != 0; }));
    const int nRead = Client().m_nRecvLen;
    // The trickle sends a byte a second; none is read while the program is held up.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const DWORD dwLate = GetTickCount() + CFrameSock::m_sdwFrameTimeout + 1000;
    EXPECT_TRUE(Client().CheckAlive(dwLate));
    EXPECT_EQ(Client().m_nRecvLen, nRead) << "nothing was read meanwhile";
    EXPECT_FALSE(Closed());
}

} // namespace
