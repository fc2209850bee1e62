// A scriptable TCP server on 127.0.0.1 for tests of the socket layer and the clients above it.
// It listens on an ephemeral port from a thread of its own. Accepted connections either run
// a script on a thread each (for peers that must answer while the test thread is blocked in a
// synchronous exchange), or wait in a queue for the test to take them with WaitPeer. Every
// call that waits has a time limit.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// One accepted connection, driven with plain POSIX calls (independent of the layer under
// test). Any thread may use it.
class CTestPeer {
public:
    explicit CTestPeer(int iFd);
    ~CTestPeer();
    CTestPeer(const CTestPeer&) = delete;
    CTestPeer& operator=(const CTestPeer&) = delete;

    bool Send(std::string_view data);
    // Exactly nBytes, or fewer when the connection ends or iTimeoutMs passes.
    std::string Recv(size_t nBytes, int iTimeoutMs = 5000);
    // Up to and including the first occurrence of strEnd (or what came before the end/time-out).
    std::string RecvUntil(std::string_view strEnd, int iTimeoutMs = 5000);
    // True when the other side closed (end of stream) within the time; data before it is dropped.
    bool WaitClosed(int iTimeoutMs = 5000);
    void ShutdownSend(); // half close: the other side sees the end of the stream
    void Close(); // orderly close
    void Reset(); // abortive close: the other side sees a reset

private:
    int m_iFd;
    std::mutex m_csFd;
};

class CTestServer {
public:
    typedef std::function<void(CTestPeer& peer)> SCRIPT;

    // Without a script, accepted connections wait for WaitPeer.
    explicit CTestServer(SCRIPT fnScript = nullptr);
    ~CTestServer();
    CTestServer(const CTestServer&) = delete;
    CTestServer& operator=(const CTestServer&) = delete;

    uint16_t GetPort() const { return m_uPort; }
    // The next accepted connection, or null after iTimeoutMs.
    std::shared_ptr<CTestPeer> WaitPeer(int iTimeoutMs = 5000);
    int GetAcceptCount();

    // A port on 127.0.0.1 where nothing listens (connects are refused).
    static uint16_t GetClosedPort();

private:
    void Run();

    SCRIPT m_fnScript;
    int m_iListenFd = -1;
    int m_iWakeFd = -1;
    uint16_t m_uPort = 0;
    std::thread m_thread;
    std::mutex m_cs;
    std::condition_variable m_cvPeer;
    std::deque<std::shared_ptr<CTestPeer>> m_queuePeers;
    std::vector<std::shared_ptr<CTestPeer>> m_vecScripted;
    std::vector<std::thread> m_vecScripts;
    int m_nAccepted = 0;
};

// Pumps the message core until fnDone() is true or iTimeoutMs passes; gives fnDone().
bool PumpMessagesUntil(const std::function<bool()>& fnDone, int iTimeoutMs = 5000);
