#include "include/ESock.h"

#include "platform/win/MsgBox.h"
#include "platform/msg/MsgCore.h"
#include "platform/msg/TickClock.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct CALL {
    const void* pSock;
    char cKind; // R receive, S send, C close, N connect
    int iError;
};

// Records every handler call in one log shared by all sockets of a test. OnReceive reads
// what is waiting (the clients' pattern); OnClose closes the socket.
class CRecSock : public ESock {
public:
    explicit CRecSock(std::vector<CALL>* pLog) : m_pLog(pLog) {}

    void OnReceive(int iError) override
    {
        m_pLog->push_back({this, 'R', iError});
        char buf[256];
        int r;
        while ((r = Receive(buf, sizeof buf, 0)) > 0)
            m_strData.append(buf, r);
        if (m_fnAfterReceive)
            m_fnAfterReceive();
    }
    void OnSend(int iError) override
    {
        m_pLog->push_back({this, 'S', iError});
        if (m_fnAfterSend)
            m_fnAfterSend(iError);
    }
    void OnConnect(int iError) override { m_pLog->push_back({this, 'N', iError}); }
    void OnClose(int iError) override
    {
        m_pLog->push_back({this, 'C', iError});
        Close();
    }

    int Count(char cKind) const
    {
        int n = 0;
        for (const CALL& c : *m_pLog)
            n += c.pSock == this && c.cKind == cKind;
        return n;
    }
    const CALL* Last() const
    {
        for (auto it = m_pLog->rbegin(); it != m_pLog->rend(); ++it) {
            if (it->pSock == this)
                return &*it;
        }
        return nullptr;
    }

    std::vector<CALL>* m_pLog;
    std::string m_strData;
    std::function<void()> m_fnAfterReceive;
    std::function<void(int)> m_fnAfterSend;
};

bool CreateStream(ESock& sock)
{
    return sock.Create(SOCK_STREAM, 0, AF_INET);
}

// Connected to the server, with the clients' mask armed: the server's end, or null.
std::shared_ptr<CTestPeer> OpenPeer(CRecSock& sock, CTestServer& server)
{
    if (!CreateStream(sock) || !sock.ConnectTo("127.0.0.1", server.GetPort())
        || !sock.AsyncSelect(FD_READ | FD_WRITE | FD_CLOSE))
        return nullptr;
    return server.WaitPeer();
}

void PostToSockWnd(SOCKET s, WORD wEvent, WORD wError)
{
    PostMessage(g_pSockWnd->m_hWnd, UM_SOCKET_EVENT, (WPARAM)s, MAKELPARAM(wEvent, wError));
}

void Settle()
{
    PumpMessagesUntil([] { return false; }, 150);
}

class ESockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ESock first; // makes the socket window on the GUI thread
        ASSERT_NE(g_pSockWnd, nullptr);
        ASSERT_EQ(g_nSockets, 0);
    }
    void TearDown() override { EXPECT_EQ(g_nSockets, 0); }

    std::vector<CALL> m_vecLog;
};

} // namespace

TEST_F(ESockTest, ConnectsAndTurnsNotificationsIntoHandlerCalls)
{
    CTestServer server;
    CRecSock sock(&m_vecLog);
    auto pPeer = OpenPeer(sock, server);
    ASSERT_TRUE(pPeer);
    ASSERT_TRUE(PumpMessagesUntil([&] { return sock.Count('S') == 1; })); // FD_WRITE after the select

    EXPECT_EQ(sock.Send("ping", 4, 0), 4);
    EXPECT_EQ(pPeer->Recv(4), "ping");
    pPeer->Send("hello");
    ASSERT_TRUE(PumpMessagesUntil([&] { return sock.m_strData == "hello"; }));
    pPeer->Send(" world");
    pPeer->Close();
    ASSERT_TRUE(PumpMessagesUntil([&] { return sock.Count('C') == 1; }));
    EXPECT_EQ(sock.m_strData, "hello world"); // everything before the close was read first
    EXPECT_EQ(sock.Last()->iError, 0);
    EXPECT_EQ(sock.m_hSocket, INVALID_SOCKET);
    Settle();
    EXPECT_EQ(sock.Count('C'), 1);
    EXPECT_EQ(sock.Count('S'), 1);
}

TEST_F(ESockTest, ResetReachesOnCloseWithItsError)
{
    CTestServer server;
    CRecSock sock(&m_vecLog);
    auto pPeer = OpenPeer(sock, server);
    ASSERT_TRUE(pPeer);
    pPeer->Reset();
    ASSERT_TRUE(PumpMessagesUntil([&] { return sock.Count('C') == 1; }));
    EXPECT_EQ(sock.Last()->iError, WSAECONNRESET);
}

TEST_F(ESockTest, ReadWithNothingWaitingCallsNoHandler)
{
    CTestServer server;
    CRecSock sock(&m_vecLog);
    auto pPeer = OpenPeer(sock, server);
    ASSERT_TRUE(pPeer);
    pPeer->Send("abc");
    ASSERT_TRUE(PumpMessagesUntil([&] { return sock.m_strData == "abc"; }));
    Settle();
    int nBefore = sock.Count('R');
    PostToSockWnd(sock.m_hSocket, FD_READ, 0); // the bytes were read by the earlier call
    Settle();
    EXPECT_EQ(sock.Count('R'), nBefore);
    sock.Close();
}

TEST_F(ESockTest, ConnectFailures)
{
    CRecSock sock(&m_vecLog);
    ASSERT_TRUE(CreateStream(sock));
    EXPECT_FALSE(sock.ConnectTo("127.0.0.1", CTestServer::GetClosedPort()));
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);

    // Three lookups with a pause of 500 ms after each of the first two failures.
    ASSERT_TRUE(CreateStream(sock));
    auto tStart = std::chrono::steady_clock::now();
    WSASetLastError(0);
    EXPECT_FALSE(sock.ConnectTo("no-such-host.invalid", 80));
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    EXPECT_GE(std::chrono::steady_clock::now() - tStart, std::chrono::milliseconds(1000));
    sock.Close();
}

TEST_F(ESockTest, ConnectGivesUpAfterItsTimeLimit)
{
    // A listener that never accepts: once its backlog is full, connections get no answer.
    SOCKET sListen = ws::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = inet_addr("127.0.0.1");
    ASSERT_EQ(ws::bind(sListen, (sockaddr*)&addr, sizeof addr), 0);
    ASSERT_EQ(ws::listen(sListen, 0), 0);
    int nLen = sizeof addr;
    ws::getsockname(sListen, (sockaddr*)&addr, &nLen);

    DWORD dwSaved = ESock::m_sdwConnectTimeout;
    ESock::m_sdwConnectTimeout = 200;
    std::vector<std::unique_ptr<CRecSock>> vecSocks;
    int iError = 0;
    for (int i = 0; i < ESOCK_MAX_SOCKETS && iError == 0; i++) {
        vecSocks.push_back(std::make_unique<CRecSock>(&m_vecLog));
        ASSERT_TRUE(CreateStream(*vecSocks.back()));
        if (!vecSocks.back()->ConnectTo("127.0.0.1", ntohs(addr.sin_port)))
            iError = WSAGetLastError();
    }
    ESock::m_sdwConnectTimeout = dwSaved;
    EXPECT_EQ(iError, WSAETIMEDOUT);
    vecSocks.clear();
    closesocket(sListen);
}

TEST_F(ESockTest, RegistryKeepsOrderAndItsLimit)
{
    std::vector<std::unique_ptr<CRecSock>> vec;
    for (int i = 0; i < ESOCK_MAX_SOCKETS; i++) {
        vec.push_back(std::make_unique<CRecSock>(&m_vecLog));
        ASSERT_TRUE(CreateStream(*vec.back())) << i;
    }
    CRecSock ninth(&m_vecLog);
    EXPECT_FALSE(CreateStream(ninth));
    EXPECT_EQ(ninth.m_hSocket, INVALID_SOCKET);
    EXPECT_EQ(g_nSockets, ESOCK_MAX_SOCKETS);

    // Closing the first keeps the others in order; its events are ignored from then on.
    SOCKET sClosed = vec[0]->m_hSocket;
    vec[0]->Close();
    ASSERT_EQ(g_nSockets, ESOCK_MAX_SOCKETS - 1);
    for (int i = 0; i < g_nSockets; i++)
        EXPECT_EQ(g_apSockets[i], vec[i + 1].get());
    PostToSockWnd(sClosed, FD_WRITE, 0);
    PostToSockWnd(sClosed, FD_CLOSE, 0);
    Settle();
    EXPECT_TRUE(m_vecLog.empty());

    // The freed place serves the ninth; a closed object may create again.
    EXPECT_TRUE(CreateStream(ninth));
    EXPECT_EQ(g_apSockets[g_nSockets - 1], &ninth);
    vec[3]->Close();
    EXPECT_TRUE(CreateStream(*vec[0]));
    EXPECT_EQ(g_apSockets[g_nSockets - 1], vec[0].get());
    EXPECT_FALSE(CreateStream(*vec[3]));

    // Creating again on an open object replaces its socket without a second registration.
    SOCKET sOld = vec[0]->m_hSocket;
    EXPECT_TRUE(CreateStream(*vec[0]));
    EXPECT_NE(vec[0]->m_hSocket, sOld);
    EXPECT_EQ(g_nSockets, ESOCK_MAX_SOCKETS);
    vec.clear();
    ninth.Close();
}

TEST_F(ESockTest, EventsKeepTheirOrderPerSocketUnderLoad)
{
    CTestServer server;
    CRecSock a(&m_vecLog), b(&m_vecLog);
    auto pPeerA = OpenPeer(a, server);
    auto pPeerB = OpenPeer(b, server);
    ASSERT_TRUE(pPeerA && pPeerB);

    std::string strA, strB;
    std::thread writer([&] {
        for (int i = 0; i < 2000; i++) {
            std::string s1 = "a" + std::to_string(i) + ";", s2 = "b" + std::to_string(i) + ";";
            strA += s1;
            strB += s2;
            pPeerA->Send(s1);
            pPeerB->Send(s2);
        }
        pPeerA->Close();
        pPeerB->Close();
    });
    bool bDone = PumpMessagesUntil([&] { return a.Count('C') && b.Count('C'); }, 20000);
    writer.join();
    ASSERT_TRUE(bDone);
    EXPECT_EQ(a.m_strData, strA);
    EXPECT_EQ(b.m_strData, strB);
    // Each socket's close comes once and last.
    EXPECT_EQ(a.Last()->cKind, 'C');
    EXPECT_EQ(b.Last()->cKind, 'C');
    EXPECT_EQ(a.Count('C'), 1);
    EXPECT_EQ(b.Count('C'), 1);
}

TEST_F(ESockTest, NestedDrainDispatchesEveryEventExactlyOnce)
{
    CRecSock sock(&m_vecLog);
    ASSERT_TRUE(CreateStream(sock));
    SOCKET s = sock.m_hSocket;
    std::vector<int> vecTags; // the error word of each FD_WRITE tags it
    bool bSixSeen = false;
    sock.m_fnAfterSend = [&](int iTag) {
        vecTags.push_back(iTag);
        bSixSeen = bSixSeen || iTag == 6;
        if (iTag == 1) {
            // A handler that pumps messages, as a modal box does, while more events arrive.
            PostToSockWnd(s, FD_WRITE, 4);
            PostToSockWnd(s, FD_WRITE, 5);
            PumpMessagesUntil([&] { return vecTags.size() >= 5; }, 2000);
        }
        if (iTag == 3) {
            // A second level inside the first: a message box, modal while event 6 arrives.
            PostToSockWnd(s, FD_WRITE, 6);
            MessageBox(nullptr, "box", "box", MB_OK);
        }
    };
    int nBoxes = 0;
    SetMessageBoxRecorder([&](HWND, const std::string&, const std::string&, UINT) {
        nBoxes++;
        RunModalLoop(&bSixSeen);
        return (int)IDOK;
    });
    for (int iTag = 1; iTag <= 3; iTag++)
        PostToSockWnd(s, FD_WRITE, (WORD)iTag);
    PumpMessagesUntil([&] { return vecTags.size() >= 6; }, 3000);
    Settle();
    SetMessageBoxRecorder(nullptr);
    EXPECT_EQ(nBoxes, 1);
    EXPECT_EQ(vecTags, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(g_aSocketEvents.empty());
    sock.Close();
}

TEST_F(ESockTest, NestedLoopInAReadHandlerLosesNothing)
{
    CTestServer server;
    CRecSock a(&m_vecLog), b(&m_vecLog);
    auto pPeerA = OpenPeer(a, server);
    auto pPeerB = OpenPeer(b, server);
    ASSERT_TRUE(pPeerA && pPeerB);

    bool bInside = false, bServedInside = false;
    a.m_fnAfterReceive = [&] {
        if (bInside || !b.m_strData.empty())
            return;
        // While this handler waits in a loop of its own, both peers go on sending.
        bInside = true;
        pPeerA->Send("more");
        pPeerB->Send("from b");
        bServedInside = PumpMessagesUntil([&] { return b.m_strData == "from b" && a.m_strData == "firstmore"; });
        bInside = false;
    };
    pPeerA->Send("first");
    ASSERT_TRUE(PumpMessagesUntil([&] { return a.m_strData == "firstmore" && b.m_strData == "from b"; }));
    EXPECT_TRUE(bServedInside);
    pPeerA->Send("!");
    pPeerB->Close();
    ASSERT_TRUE(PumpMessagesUntil([&] { return a.m_strData == "firstmore!" && b.Count('C') == 1; }));
    Settle();
    EXPECT_EQ(b.m_strData, "from b");
    EXPECT_EQ(b.Count('C'), 1);
    a.Close();
}

TEST_F(ESockTest, WorkerThreadUsesBlockingCallsWhileTheGuiServesAnother)
{
    CTestServer echo([](CTestPeer& peer) { peer.Send(peer.RecvUntil("\n")); });
    CTestServer feed;
    CRecSock gui(&m_vecLog);
    auto pFeed = OpenPeer(gui, feed);
    ASSERT_TRUE(pFeed);

    std::atomic<bool> bWorkerDone = false;
    std::string strEcho;
    std::thread worker([&] {
        std::vector<CALL> vecLog;
        for (int i = 0; i < 20; i++) {
            CRecSock sock(&vecLog);
            if (!CreateStream(sock) || !sock.ConnectTo("127.0.0.1", echo.GetPort()))
                break;
            std::string strLine = "line " + std::to_string(i) + "\n";
            sock.Send(strLine.data(), (int)strLine.size(), 0);
            char buf[64];
            int r = sock.Receive(buf, sizeof buf, 0);
            if (r > 0)
                strEcho.append(buf, r);
        }
        bWorkerDone = true;
    });
    std::string strSent;
    for (int i = 0; !bWorkerDone && i < 1000; i++) {
        strSent += std::to_string(i) + ",";
        pFeed->Send(std::to_string(i) + ",");
        PumpMessagesUntil([&] { return gui.m_strData.size() == strSent.size(); }, 2000);
    }
    worker.join();
    std::string strWant;
    for (int i = 0; i < 20; i++)
        strWant += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(strEcho, strWant);
    EXPECT_EQ(gui.m_strData, strSent);
    EXPECT_EQ(echo.GetAcceptCount(), 20);
    gui.Close();
}

TEST_F(ESockTest, AcceptHandsTheConnectionToAnotherObject)
{
    CRecSock listener(&m_vecLog), accepted(&m_vecLog), client(&m_vecLog);
    ASSERT_TRUE(CreateStream(listener));
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = inet_addr("127.0.0.1");
    ASSERT_EQ(ws::bind(listener.m_hSocket, (sockaddr*)&addr, sizeof addr), 0);
    ASSERT_EQ(ws::listen(listener.m_hSocket, 5), 0);
    int nLen = sizeof addr;
    ws::getsockname(listener.m_hSocket, (sockaddr*)&addr, &nLen);
    ASSERT_TRUE(CreateStream(client));
    ASSERT_TRUE(client.ConnectTo("127.0.0.1", ntohs(addr.sin_port)));

    sockaddr_in peer = {};
    int nPeerLen = sizeof peer;
    ASSERT_TRUE(listener.Accept(accepted, (sockaddr*)&peer, &nPeerLen));
    EXPECT_EQ(peer.sin_addr.s_addr, inet_addr("127.0.0.1"));
    EXPECT_EQ(g_nSockets, 2); // the accepted socket is not registered
    EXPECT_EQ(client.Send("hi", 2, 0), 2);
    char buf[8] = {};
    EXPECT_EQ(accepted.Receive(buf, sizeof buf, 0), 2);
    EXPECT_STREQ(buf, "hi");

    listener.Close();
    EXPECT_FALSE(listener.Accept(accepted, nullptr, nullptr));
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    accepted.Close();
    client.Close();
}

// A test's stepped tick count stands while the exchange runs: its deadline still ends it, in
// real time, and so does a connect's time limit.
TEST_F(ESockTest, ADeadlineEndsAnExchangeWhileTheTickCountStands)
{
    CTestServer trickle([](CTestPeer& peer) {
        for (int i = 0; i < 200 && peer.Send("x"); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    SetSteppedTicks(true, 1000);
    CRecSock sock(&m_vecLog);
    char c;
    const auto tStart = std::chrono::steady_clock::now();
    {
        ESockDeadline exchange(sock, 400);
        ASSERT_TRUE(CreateStream(sock));
        ASSERT_TRUE(sock.ConnectTo("127.0.0.1", trickle.GetPort()));
        while (sock.Receive(&c, 1, 0) == 1) {
        }
        EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    }
    const auto msTaken = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - tStart);
    EXPECT_LT(msTaken.count(), 1400);
    EXPECT_EQ(GetTickCount(), 1000u) << "the stepped tick count moved";
    sock.Close();
    SetSteppedTicks(false);
}

// A peer that sends a byte every 50 ms: each receive gets one well within its own limit, so
// only the deadline of the exchange ends the reading. It holds on the socket the object makes
// under it, a later inner deadline does not stretch it, and once it is lifted reading goes on.
TEST_F(ESockTest, ADeadlineEndsAnExchangeThatTricklesWhateverEachReceiveGets)
{
    CTestServer trickle([](CTestPeer& peer) {
        for (int i = 0; i < 200 && peer.Send("x"); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    CRecSock sock(&m_vecLog);
    char c;
    const DWORD dwBound = 400;
    const DWORD dwStart = GetTickCount();
    {
        ESockDeadline exchange(sock, dwBound);
        ASSERT_TRUE(CreateStream(sock));
        ASSERT_TRUE(sock.ConnectTo("127.0.0.1", trickle.GetPort()));
        int nRead = 0;
        {
            ESockDeadline inner(sock, 10 * dwBound);
            while (sock.Receive(&c, 1, 0) == 1)
                nRead++;
        }
        const DWORD dwTaken = GetTickCount() - dwStart;
        EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
        EXPECT_GE(dwTaken, dwBound - 1);
        EXPECT_LT(dwTaken, dwBound + 1000);
        EXPECT_GT(nRead, 0);
        // Past it, a call fails at once.
        EXPECT_EQ(sock.Receive(&c, 1, 0), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
        EXPECT_EQ(sock.Send("y", 1, 0), SOCKET_ERROR);
    }
    EXPECT_EQ(sock.Receive(&c, 1, 0), 1);
    EXPECT_EQ(c, 'x');
    sock.Close();
}
