#include "support/TestServer.h"

#include "platform/msg/MsgCore.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

typedef std::chrono::steady_clock CLOCK;

int RemainingMs(CLOCK::time_point tEnd)
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tEnd - CLOCK::now()).count();
    return ms > 0 ? (int)ms : 0;
}

// Waits for fd to become readable; false at the time limit.
bool WaitReadable(int iFd, CLOCK::time_point tEnd)
{
    for (;;) {
        pollfd pfd = {iFd, POLLIN, 0};
        int r = ::poll(&pfd, 1, RemainingMs(tEnd));
        if (r > 0)
            return true;
        if (r == 0 || errno != EINTR)
            return false;
    }
}

sockaddr_in LoopbackAddress(uint16_t uPort)
{
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

uint16_t BoundPort(int iFd)
{
    sockaddr_in addr = {};
    socklen_t nLen = sizeof addr;
    ::getsockname(iFd, (sockaddr*)&addr, &nLen);
    return ntohs(addr.sin_port);
}

} // namespace

CTestPeer::CTestPeer(int iFd) : m_iFd(iFd) {}

CTestPeer::~CTestPeer()
{
    Close();
}

bool CTestPeer::Send(std::string_view data)
{
    size_t nSent = 0;
    while (nSent < data.size()) {
        ssize_t r = ::send(m_iFd, data.data() + nSent, data.size() - nSent, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        nSent += (size_t)r;
    }
    return true;
}

std::string CTestPeer::Recv(size_t nBytes, int iTimeoutMs)
{
    auto tEnd = CLOCK::now() + std::chrono::milliseconds(iTimeoutMs);
    std::string str;
    char buf[4096];
    while (str.size() < nBytes && WaitReadable(m_iFd, tEnd)) {
        size_t nWant = std::min(sizeof buf, nBytes - str.size());
        ssize_t r = ::recv(m_iFd, buf, nWant, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        str.append(buf, (size_t)r);
    }
    return str;
}

std::string CTestPeer::RecvUntil(std::string_view strEnd, int iTimeoutMs)
{
    auto tEnd = CLOCK::now() + std::chrono::milliseconds(iTimeoutMs);
    std::string str;
    while (str.find(strEnd) == std::string::npos && WaitReadable(m_iFd, tEnd)) {
        char c;
        ssize_t r = ::recv(m_iFd, &c, 1, 0);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        str += c;
    }
    return str;
}

bool CTestPeer::WaitClosed(int iTimeoutMs)
{
    auto tEnd = CLOCK::now() + std::chrono::milliseconds(iTimeoutMs);
    char buf[4096];
    while (WaitReadable(m_iFd, tEnd)) {
        ssize_t r = ::recv(m_iFd, buf, sizeof buf, 0);
        if (r == 0 || (r < 0 && errno != EINTR))
            return true;
    }
    return false;
}

void CTestPeer::ShutdownSend()
{
    std::lock_guard<std::mutex> lock(m_csFd);
    if (m_iFd >= 0)
        ::shutdown(m_iFd, SHUT_WR);
}

void CTestPeer::Close()
{
    std::lock_guard<std::mutex> lock(m_csFd);
    if (m_iFd >= 0)
        ::close(m_iFd);
    m_iFd = -1;
}

void CTestPeer::Reset()
{
    std::lock_guard<std::mutex> lock(m_csFd);
    if (m_iFd < 0)
        return;
    linger lng = {1, 0};
    ::setsockopt(m_iFd, SOL_SOCKET, SO_LINGER, &lng, sizeof lng);
    ::close(m_iFd);
    m_iFd = -1;
}

CTestServer::CTestServer(SCRIPT fnScript) : m_fnScript(std::move(fnScript))
{
    m_iListenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = LoopbackAddress(0);
    if (m_iListenFd < 0 || ::bind(m_iListenFd, (sockaddr*)&addr, sizeof addr) != 0 || ::listen(m_iListenFd, 64) != 0)
        return;
    m_uPort = BoundPort(m_iListenFd);
    m_iWakeFd = ::eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread(&CTestServer::Run, this);
}

CTestServer::~CTestServer()
{
    if (m_thread.joinable()) {
        uint64_t uOne = 1;
        (void)!::write(m_iWakeFd, &uOne, sizeof uOne);
        m_thread.join();
    }
    for (std::thread& t : m_vecScripts)
        t.join();
    if (m_iWakeFd >= 0)
        ::close(m_iWakeFd);
    if (m_iListenFd >= 0)
        ::close(m_iListenFd);
}

void CTestServer::Run()
{
    for (;;) {
        pollfd apfd[2] = {{m_iListenFd, POLLIN, 0}, {m_iWakeFd, POLLIN, 0}};
        if (::poll(apfd, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (apfd[1].revents)
            return;
        int iFd = ::accept4(m_iListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (iFd < 0)
            continue;
        auto pPeer = std::make_shared<CTestPeer>(iFd);
        std::lock_guard<std::mutex> lock(m_cs);
        m_nAccepted++;
        if (m_fnScript) {
            m_vecScripted.push_back(pPeer);
            m_vecScripts.emplace_back([this, pPeer] { m_fnScript(*pPeer); });
        } else {
            m_queuePeers.push_back(pPeer);
            m_cvPeer.notify_all();
        }
    }
}

std::shared_ptr<CTestPeer> CTestServer::WaitPeer(int iTimeoutMs)
{
    std::unique_lock<std::mutex> lock(m_cs);
    if (!m_cvPeer.wait_for(lock, std::chrono::milliseconds(iTimeoutMs), [this] { return !m_queuePeers.empty(); }))
        return nullptr;
    auto pPeer = m_queuePeers.front();
    m_queuePeers.pop_front();
    return pPeer;
}

int CTestServer::GetAcceptCount()
{
    std::lock_guard<std::mutex> lock(m_cs);
    return m_nAccepted;
}

uint16_t CTestServer::GetClosedPort()
{
    int iFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr = LoopbackAddress(0);
    ::bind(iFd, (sockaddr*)&addr, sizeof addr);
    uint16_t uPort = BoundPort(iFd);
    ::close(iFd);
    return uPort;
}

bool PumpMessagesUntil(const std::function<bool()>& fnDone, int iTimeoutMs)
{
    auto tEnd = CLOCK::now() + std::chrono::milliseconds(iTimeoutMs);
    while (!fnDone()) {
        if (CLOCK::now() >= tEnd)
            return false;
        ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
