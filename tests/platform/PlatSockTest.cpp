/*
 * Runs a Winsock-style socket layer against a peer on the loopback interface, first with plain
 * calls and then with event notifications. The plain tests judge return values and the number
 * WSAGetLastError gives after a failure. The fixture's tests arm a socket with WSAAsyncSelect, so
 * its events arrive as window messages, which Proc appends to m_vecEvents while the test pumps
 * messages. WaitCount waits for an event that has to come; Settle then pumps on for a while, so
 * that a surplus event would show in the counts.
 */
#include "platform/msg/PlatSock.h"

#include "platform/msg/MsgCore.h"
#include "support/TestServer.h"
#include "support/ThreadProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

sockaddr_in Loopback(uint16_t uPort)
{
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    // The port needs htons, while inet_addr already returns network byte order. Port 0 is valid
    // for bind, which then picks a free port.
    addr.sin_port = htons(uPort);
    addr.sin_addr.s_addr = inet_addr("127.0.0.1");
    return addr;
}

// Returns a connected, still blocking socket that the caller must close. If connect fails, the
// socket is closed here and INVALID_SOCKET returned, so a failure leaves nothing to clean up.
SOCKET ConnectedSocket(uint16_t uPort)
{
    SOCKET s = ws::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = Loopback(uPort);
    if (s != INVALID_SOCKET && ws::connect(s, (sockaddr*)&addr, sizeof addr) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// Makes a single recv call, so the result can be shorter than nBytes: asking for 10 with "bcd"
// waiting gives 3 bytes. An error and an orderly close both give an empty string.
std::string RecvAll(SOCKET s, int nBytes)
{
    std::string str(nBytes, '\0');
    int r = ws::recv(s, str.data(), nBytes, 0);
    str.resize(r > 0 ? r : 0);
    return str;
}

// Winsock takes this limit as a DWORD of milliseconds, where a POSIX socket takes a timeval.
void SetRecvTimeout(SOCKET s, DWORD dwMs)
{
    ws::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, (const char*)&dwMs, sizeof dwMs);
}

// One notification as Proc unpacks it: the socket from wParam, the FD_ code from the low word of
// lParam and the error from its high word, 0 meaning success.
struct SOCKEVT {
    SOCKET s;
    WORD wEvent;
    WORD wError;
};

// A windowless handle that records the socket notifications posted to it.
class PlatSockTest : public ::testing::Test {
protected:
    void SetUp() override { m_hWnd = AllocWindowHandle(&PlatSockTest::Proc, this); }
    // Sockets are closed before the handle is freed, so none is still armed for a window that is
    // gone.
    void TearDown() override
    {
        for (SOCKET s : m_vecOpen)
            closesocket(s);
        FreeWindowHandle(m_hWnd);
    }

    static LRESULT Proc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        if (uMsg == UM_SOCKET_EVENT) {
            // A window procedure is static and has no this; the fixture comes back from the object
            // SetUp stored with the handle.
            auto pTest = (PlatSockTest*)GetWindowObject(hWnd);
            pTest->m_vecEvents.push_back({(SOCKET)wParam, LOWORD(lParam), HIWORD(lParam)});
        }
        return 0;
    }

    // A connected socket with the clients' mask armed.
    SOCKET Async(uint16_t uPort, long lEvents = FD_READ | FD_WRITE | FD_CLOSE)
    {
        SOCKET s = ConnectedSocket(uPort);
        EXPECT_NE(s, INVALID_SOCKET);
        // Arming also makes the socket non-blocking, which is why a send that finds no room later
        // fails with WSAEWOULDBLOCK instead of waiting.
        EXPECT_EQ(WSAAsyncSelect(s, m_hWnd, UM_SOCKET_EVENT, lEvents), 0);
        m_vecOpen.push_back(s);
        return s;
    }

    // Counts events of all sockets since the record was last cleared, so two armed sockets add up.
    int Count(WORD wEvent) const
    {
        int n = 0;
        for (const SOCKEVT& e : m_vecEvents)
            n += e.wEvent == wEvent;
        return n;
    }
    // More than n events satisfy this too; an exact count needs Settle and a comparison
    // afterwards.
    bool WaitCount(WORD wEvent, int n) { return PumpMessagesUntil([&] { return Count(wEvent) >= n; }); }
    // The condition never holds, so pumping goes on to the limit of 150. Call it before asserting
    // that an event stayed away or came just once.
    void Settle() { PumpMessagesUntil([] { return false; }, 150); }

    HWND m_hWnd = nullptr;
    std::vector<SOCKEVT> m_vecEvents;
    std::vector<SOCKET> m_vecOpen;
};

} // namespace

TEST(PlatSock, BlockingRoundTripAndFreshHandles)
{
    CTestServer server([](CTestPeer& peer) { peer.Send(peer.Recv(5)); });
    SOCKET s = ConnectedSocket(server.GetPort());
    ASSERT_NE(s, INVALID_SOCKET);
    EXPECT_EQ(ws::send(s, "hello", 5, 0), 5);
    EXPECT_EQ(RecvAll(s, 5), "hello");
    // Starts at 99 so that the 0 expected below must have been written by FIONREAD.
    DWORD nWaiting = 99;
    EXPECT_EQ(ioctlsocket(s, FIONREAD, &nWaiting), 0);
    EXPECT_EQ(nWaiting, 0u);
    EXPECT_EQ(closesocket(s), 0);

    // A closed handle is dead and is not handed out again by the next socket.
    EXPECT_EQ(closesocket(s), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    // POSIX reuses the lowest free descriptor at once, so a handle that was merely the descriptor
    // would come back here, and the stale s would reach the new socket.
    SOCKET s2 = ws::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_NE(s2, s);
    EXPECT_EQ(ws::recv(s, nullptr, 0, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    closesocket(s2);
}

TEST(PlatSock, FailuresCarryWinsockNumbers)
{
    CTestServer server; // accepts but never answers
    uint16_t uClosed = CTestServer::GetClosedPort();
    // The cases are plain function pointers, so their lambdas capture nothing and get both ports
    // as arguments.
    struct CASE {
        const char* szName;
        int (*fnRun)(uint16_t uPort, uint16_t uClosed);
        int iError;
    } aCases[] = {
        {"connect to a closed port",
            [](uint16_t, uint16_t uClosed) {
                SOCKET s = ws::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in addr = Loopback(uClosed);
                int r = ws::connect(s, (sockaddr*)&addr, sizeof addr);
                // The error is read after this close, so the case also relies on a successful
                // closesocket leaving the last error alone.
                closesocket(s);
                return r;
            },
            WSAECONNREFUSED},
        {"blocking recv past its time limit",
            [](uint16_t uPort, uint16_t) {
                SOCKET s = ConnectedSocket(uPort);
                // The server sends nothing, so only this limit of 100 ms can end the recv.
                SetRecvTimeout(s, 100);
                char c;
                int r = ws::recv(s, &c, 1, 0);
                closesocket(s);
                return r;
            },
            WSAETIMEDOUT},
        {"non-blocking recv with nothing waiting",
            [](uint16_t uPort, uint16_t) {
                SOCKET s = ConnectedSocket(uPort);
                DWORD dwOn = 1;
                // With non-blocking mode on, the same lack of data is reported at once instead of
                // after a time limit.
                ioctlsocket(s, FIONBIO, &dwOn);
                char c;
                int r = ws::recv(s, &c, 1, 0);
                closesocket(s);
                return r;
            },
            WSAEWOULDBLOCK},
        {"recv on a socket never connected",
            [](uint16_t, uint16_t) {
                SOCKET s = ws::socket(AF_INET, SOCK_STREAM, 0);
                char c;
                int r = ws::recv(s, &c, 1, 0);
                closesocket(s);
                return r;
            },
            WSAENOTCONN},
        {"unknown ioctl command",
            [](uint16_t, uint16_t) {
                SOCKET s = ws::socket(AF_INET, SOCK_STREAM, 0);
                DWORD dw = 0;
                int r = ioctlsocket(s, 0x12345, &dw);
                closesocket(s);
                return r;
            },
            WSAEINVAL},
    };
    for (const CASE& c : aCases) {
        // Cleared so that an error left by the previous case cannot pass for this one's.
        WSASetLastError(0);
        EXPECT_EQ(c.fnRun(server.GetPort(), uClosed), SOCKET_ERROR) << c.szName;
        EXPECT_EQ(WSAGetLastError(), c.iError) << c.szName;
    }
}

TEST(PlatSock, ConnectGivesUpAtItsTimeLimit)
{
    // A listener that never accepts: once its backlog is full, new connections get no answer.
    SOCKET sListen = ws::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = Loopback(0);
    ASSERT_EQ(ws::bind(sListen, (sockaddr*)&addr, sizeof addr), 0);
    ASSERT_EQ(ws::listen(sListen, 0), 0);
    int nLen = sizeof addr;
    ws::getsockname(sListen, (sockaddr*)&addr, &nLen);
    std::vector<SOCKET> vec;
    int iError = 0;
    // How many connections the queue takes depends on the system, so up to 16 are tried and the
    // first failure ends the loop. The last argument of connect limits each wait.
    for (int i = 0; i < 16 && iError == 0; i++) {
        SOCKET s = ws::socket(AF_INET, SOCK_STREAM, 0);
        vec.push_back(s);
        if (ws::connect(s, (sockaddr*)&addr, sizeof addr, 200) != 0)
            iError = WSAGetLastError();
    }
    EXPECT_EQ(iError, WSAETIMEDOUT);
    for (SOCKET s : vec)
        closesocket(s);
    closesocket(sListen);
}

TEST(PlatSock, HostLookup)
{
    in_addr addr = {};
    EXPECT_TRUE(GetHostAddress("10.1.2.3", &addr));
    EXPECT_EQ(addr.s_addr, inet_addr("10.1.2.3"));
    EXPECT_TRUE(GetHostAddress("localhost", &addr));
    EXPECT_EQ(addr.s_addr, inet_addr("127.0.0.1"));
    WSASetLastError(0);
    // The top-level domain .invalid is reserved and does not resolve. Which of the three errors
    // comes back depends on the machine's resolver.
    EXPECT_FALSE(GetHostAddress("no-such-host.invalid", &addr));
    int iError = WSAGetLastError();
    EXPECT_TRUE(iError == WSAHOST_NOT_FOUND || iError == WSATRY_AGAIN || iError == WSANO_DATA) << iError;
}

TEST_F(PlatSockTest, WriteIsPostedOnceAfterSelect)
{
    CTestServer server;
    SOCKET s = Async(server.GetPort());
    ASSERT_TRUE(WaitCount(FD_WRITE, 1));
    // The clients re-arm the same mask after every send: that alone posts nothing.
    EXPECT_EQ(WSAAsyncSelect(s, m_hWnd, UM_SOCKET_EVENT, FD_READ | FD_WRITE | FD_CLOSE), 0);
    // A send that succeeds leaves the socket writable and gives no reason for another FD_WRITE;
    // one that fails with WSAEWOULDBLOCK does, as WriteComesBackAfterWouldBlock shows.
    EXPECT_EQ(ws::send(s, "x", 1, 0), 1);
    Settle();
    EXPECT_EQ(Count(FD_WRITE), 1);
    EXPECT_EQ(m_vecEvents[0].s, s);
    EXPECT_EQ(m_vecEvents[0].wError, 0);
}

// A recv is what allows the next FD_READ. Taking 1 of the 4 bytes leaves 3 and brings the second
// notice; taking "bcd" empties the buffer and brings none.
TEST_F(PlatSockTest, ReadIsPostedOnceUntilTheNextRecv)
{
    CTestServer server;
    SOCKET s = Async(server.GetPort());
    auto pPeer = server.WaitPeer();
    ASSERT_TRUE(pPeer);
    pPeer->Send("ab");
    ASSERT_TRUE(WaitCount(FD_READ, 1));
    pPeer->Send("cd");
    // This also gives "cd" time to arrive, so that the later recv can return "bcd" in one call.
    Settle();
    EXPECT_EQ(Count(FD_READ), 1);

    EXPECT_EQ(RecvAll(s, 1), "a");
    ASSERT_TRUE(WaitCount(FD_READ, 2)); // more is waiting
    EXPECT_EQ(RecvAll(s, 10), "bcd");
    Settle();
    EXPECT_EQ(Count(FD_READ), 2);
    EXPECT_EQ(Count(FD_CLOSE), 0);
}

TEST_F(PlatSockTest, CloseComesOnceAfterTheDataBeforeIt)
{
    CTestServer server;
    SOCKET s = Async(server.GetPort());
    auto pPeer = server.WaitPeer();
    ASSERT_TRUE(pPeer);
    pPeer->Send("xyz");
    pPeer->Close();
    ASSERT_TRUE(WaitCount(FD_READ, 1));
    Settle();
    EXPECT_EQ(Count(FD_CLOSE), 0); // the data is still unread
    // Once these three bytes are taken, the end of the stream is next, and FD_CLOSE may be posted.
    EXPECT_EQ(RecvAll(s, 10), "xyz");
    ASSERT_TRUE(WaitCount(FD_CLOSE, 1));
    Settle();
    EXPECT_EQ(Count(FD_CLOSE), 1);
    EXPECT_EQ(m_vecEvents.back().wEvent, FD_CLOSE);
    EXPECT_EQ(m_vecEvents.back().wError, 0);
}

TEST_F(PlatSockTest, ResetGivesTheErrorWithClose)
{
    CTestServer server;
    Async(server.GetPort());
    auto pPeer = server.WaitPeer();
    ASSERT_TRUE(pPeer);
    pPeer->Reset();
    ASSERT_TRUE(WaitCount(FD_CLOSE, 1));
    EXPECT_EQ(m_vecEvents.back().wError, WSAECONNRESET);
    // A reset also makes a Linux socket readable, yet it must be reported as FD_CLOSE alone.
    EXPECT_EQ(Count(FD_READ), 0);
}

TEST_F(PlatSockTest, WriteComesBackAfterWouldBlock)
{
    CTestServer server;
    SOCKET s = Async(server.GetPort());
    auto pPeer = server.WaitPeer();
    ASSERT_TRUE(pPeer);
    ASSERT_TRUE(WaitCount(FD_WRITE, 1));

    std::string strChunk(65536, 'q');
    size_t nSent = 0;
    int r;
    // The peer is not reading yet, so the buffers on both sides fill up. Accepted bytes are added
    // up because a send may take only part of the 65536-byte chunk.
    while ((r = ws::send(s, strChunk.data(), (int)strChunk.size(), 0)) > 0)
        nSent += r;
    ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    Settle();
    EXPECT_EQ(Count(FD_WRITE), 1); // no room yet

    // Draining exactly what was accepted makes room again, which raises the FD_WRITE count from 1
    // to 2.
    EXPECT_EQ(pPeer->Recv(nSent).size(), nSent);
    EXPECT_TRUE(WaitCount(FD_WRITE, 2));
    Settle();
    EXPECT_EQ(Count(FD_WRITE), 2);
}

TEST_F(PlatSockTest, NonBlockingConnectReportsItsEnd)
{
    CTestServer server;
    uint16_t aPorts[] = {server.GetPort(), CTestServer::GetClosedPort()};
    for (uint16_t uPort : aPorts) {
        m_vecEvents.clear();
        SOCKET s = ws::socket(AF_INET, SOCK_STREAM, 0);
        m_vecOpen.push_back(s);
        ASSERT_EQ(WSAAsyncSelect(s, m_hWnd, UM_SOCKET_EVENT, FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE), 0);
        sockaddr_in addr = Loopback(uPort);
        // The socket was armed first and is non-blocking, so WSAEWOULDBLOCK means the attempt is
        // under way; its outcome arrives in the error word of FD_CONNECT.
        EXPECT_EQ(ws::connect(s, (sockaddr*)&addr, sizeof addr), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
        ASSERT_TRUE(WaitCount(FD_CONNECT, 1));
        Settle();
        if (uPort == server.GetPort()) {
            EXPECT_EQ(m_vecEvents[0].wError, 0);
            EXPECT_EQ(Count(FD_WRITE), 1);
            EXPECT_EQ(m_vecEvents.size(), 2u);
        } else {
            EXPECT_EQ(m_vecEvents[0].wError, WSAECONNREFUSED);
            EXPECT_EQ(m_vecEvents.size(), 1u); // no FD_WRITE, no FD_CLOSE
        }
    }
}

TEST_F(PlatSockTest, DisarmedAndClosedSocketsStaySilent)
{
    CTestServer server;
    SOCKET sQuiet = Async(server.GetPort());
    SOCKET sClosed = Async(server.GetPort());
    auto pPeer1 = server.WaitPeer();
    auto pPeer2 = server.WaitPeer();
    ASSERT_TRUE(pPeer1 && pPeer2);
    ASSERT_TRUE(WaitCount(FD_WRITE, 2));
    m_vecEvents.clear();

    DWORD dwBlocking = 0;
    EXPECT_EQ(ioctlsocket(sQuiet, FIONBIO, &dwBlocking), SOCKET_ERROR); // armed: stays non-blocking
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    // An empty mask disarms the socket, and only then does the FIONBIO call that was refused above
    // succeed.
    EXPECT_EQ(WSAAsyncSelect(sQuiet, m_hWnd, UM_SOCKET_EVENT, 0), 0);
    EXPECT_EQ(ioctlsocket(sQuiet, FIONBIO, &dwBlocking), 0);
    EXPECT_EQ(closesocket(sClosed), 0);
    // sClosed was added last, so this removes it and TearDown does not close it a second time.
    m_vecOpen.pop_back();
    // Both peers send the same text and close, so it does not matter which one belongs to which
    // socket.
    pPeer1->Send("data");
    pPeer2->Send("data");
    pPeer1->Close();
    pPeer2->Close();
    Settle();
    EXPECT_TRUE(m_vecEvents.empty());
    SetRecvTimeout(sQuiet, 2000);
    EXPECT_EQ(RecvAll(sQuiet, 10), "data"); // blocking again
}

TEST_F(PlatSockTest, SelectOnlyOnTheGuiThread)
{
    SOCKET s = ws::socket(AF_INET, SOCK_STREAM, 0);
    int r = 0, iError = 0;
    std::thread([&] {
        r = WSAAsyncSelect(s, m_hWnd, UM_SOCKET_EVENT, FD_READ);
        // Read inside the worker because Winsock keeps the last error per thread.
        iError = WSAGetLastError();
    }).join();
    EXPECT_EQ(r, SOCKET_ERROR);
    EXPECT_EQ(iError, WSAEINVAL);
    closesocket(s);
}

TEST(PlatSock, CloseWakesACallBlockedOnAnotherThread)
{
    CTestServer server;
    SOCKET s = ConnectedSocket(server.GetPort());
    ASSERT_NE(s, INVALID_SOCKET);
    std::atomic<bool> bReturned = false;
    // Starts at 1, a value the final check rejects; a woken recv must give 0 or SOCKET_ERROR.
    std::atomic<int> iResult = 1;
    std::atomic<pid_t> tid = 0;
    std::thread worker([&] {
        tid = CurrentThreadId();
        char c;
        iResult = ws::recv(s, &c, 1, 0); // default time limit: far longer than this test
        // Set after iResult, so whoever sees true also sees the result.
        bReturned = true;
    });
    while (tid == 0)
        std::this_thread::yield();
    // Waits until the worker sits in the system call, so that the close meets a blocked recv and
    // not one that has yet to start.
    EXPECT_TRUE(WaitUntilBlockedIn(tid, SYS_recvfrom));
    EXPECT_FALSE(bReturned);
    closesocket(s);
    // Polls for about two seconds, 200 times 10 ms.
    for (int i = 0; i < 200 && !bReturned; i++)
        Sleep(10);
    EXPECT_TRUE(bReturned);
    worker.join();
    EXPECT_LE(iResult, 0);
}
