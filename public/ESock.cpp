/*
 * Wraps Winsock sockets in objects whose events arrive as messages of one shared window. Create
 * enters the object in a table guarded by g_csSockets, and AsyncSelect has the chosen events sent
 * to the window. Its procedure queues and drains them; each event is matched by socket handle to
 * an object in the table and passed to that object's handler. Create and AsyncSelect fail until
 * the shared window exists.
 */
#include "include/ESock.h"

#include "platform/core/GbkCodec.h"
#include "platform/win/MsgBox.h"
#include "platform/msg/MsgCore.h"
#include "platform/msg/TickClock.h"

#include <algorithm>

ESockWnd* g_pSockWnd = nullptr;
ECriticalSection g_csSockets;
ESock* g_apSockets[ESOCK_MAX_SOCKETS];
int g_nSockets = 0;
std::deque<SOCKEVENT> g_aSocketEvents;

DWORD ESock::m_sdwConnectTimeout = SOCK_CONNECT_TIMEOUT_MS;

namespace {

// The window belongs to the GUI thread: a construction elsewhere leaves it to a later one.
void CreateSockWnd()
{
    if (!IsGuiThread())
        return;
    {
        EAutoLock lock(g_csSockets);
        if (g_pSockWnd)
            return;
    }
    // Made outside the lock, so that neither the creation nor the message box holds up threads
    // waiting for the socket table.
    ESockWnd* pWnd = new ESockWnd;
    if (!pWnd->Create(0, 0, 0, 0, 0, 0, nullptr)) {
        delete pWnd;
        MessageBox(nullptr, GBK("网络窗口初始化失败。  "), GBK("错误"), MB_OK | MB_ICONERROR | MB_TOPMOST);
        return;
    }
    EAutoLock lock(g_csSockets);
    g_pSockWnd = pWnd;
}

ESock* FindRegistered(SOCKET s)
{
    EAutoLock lock(g_csSockets);
    for (int i = 0; i < g_nSockets; i++) {
        if (g_apSockets[i]->m_hSocket == s)
            return g_apSockets[i];
    }
    return nullptr;
}

struct EVENTHANDLER {
    WORD wEvent;
    void (ESock::*pfnHandler)(int iError);
};
// FD_READ is absent because DispatchSocketEvent first has to ask whether bytes are still waiting.
const EVENTHANDLER g_aEventHandlers[] = {
    {FD_WRITE, &ESock::OnSend},
    {FD_OOB, &ESock::OnOutOfBand},
    {FD_ACCEPT, &ESock::OnAccept},
    {FD_CONNECT, &ESock::OnConnect},
    {FD_CLOSE, &ESock::OnClose},
};

} // namespace

ESock::ESock() : m_hSocket(INVALID_SOCKET), m_bDeadline(false), m_dwDeadline(0)
{
    CreateSockWnd();
}

ESock::~ESock()
{
    ESock::Close();
}

// Closes a socket the object still holds, then tests the capacity, opens and registers under one
// lock, so the free place cannot be taken in between. On failure the reason is in WSAGetLastError:
// WSANOTINITIALISED without the window, WSAEMFILE with a full table.
bool ESock::Create(int iType, int iProtocol, int iFamily)
{
    ESock::Close();
    EAutoLock lock(g_csSockets);
    if (!g_pSockWnd) {
        WSASetLastError(WSANOTINITIALISED);
        return false;
    }
    if (g_nSockets >= ESOCK_MAX_SOCKETS) {
        WSASetLastError(WSAEMFILE);
        return false;
    }
    SOCKET s = ws::socket(iFamily, iType, iProtocol);
    if (s == INVALID_SOCKET)
        return false;
    m_hSocket = s;
    g_apSockets[g_nSockets++] = this;
    // A deadline set while there was no socket reaches the new one here.
    ApplyDeadline();
    return true;
}

DWORD ESock::TimeLeft(DWORD dwNone) const
{
    if (!m_bDeadline)
        return dwNone;
    // The unsigned difference read as signed survives the wrap of the tick counter: deadline
    // 0x00000010 at tick 0xFFFFFFF0 leaves 32 ms. This holds while both lie less than 2^31 ms
    // apart.
    const int32_t iLeft = int32_t(m_dwDeadline - GetRealTickCount());
    return iLeft > 0 ? DWORD(iLeft) : 0;
}

void ESock::ApplyDeadline()
{
    if (m_hSocket != INVALID_SOCKET)
        SetSocketDeadline(m_hSocket, m_bDeadline, m_dwDeadline);
}

// Can only tighten the deadline: with 3000 ms left, an inner 5000 changes nothing, while an inner
// 1000 rules until the destructor restores the outer one. Instances on one socket must therefore
// end in reverse order, and before the socket object does.
ESockDeadline::ESockDeadline(ESock& sock, DWORD dwMs)
    : m_sock(sock), m_bOuter(sock.m_bDeadline), m_dwOuter(sock.m_dwDeadline)
{
    const DWORD dwDeadline = GetRealTickCount() + dwMs;
    if (!m_bOuter || int32_t(dwDeadline - m_dwOuter) < 0) {
        sock.m_bDeadline = true;
        sock.m_dwDeadline = dwDeadline;
        sock.ApplyDeadline();
    }
}

ESockDeadline::~ESockDeadline()
{
    m_sock.m_bDeadline = m_bOuter;
    m_sock.m_dwDeadline = m_dwOuter;
    m_sock.ApplyDeadline();
}

bool ESock::ConnectTo(const char* szHost, UINT uPort)
{
    if (!szHost) {
        WSASetLastError(WSAEINVAL);
        return false;
    }
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons((uint16_t)uPort);
    addr.sin_addr.s_addr = inet_addr(szHost);
    // inet_addr gives INADDR_NONE for a text that is no dotted address, which is then looked up as
    // a host name.
    if (addr.sin_addr.s_addr == INADDR_NONE) {
        bool bFound = false;
        // Without a deadline TimeLeft(1) is 1 and three tries are made; with one, the loop ends
        // once the time is used up. The lookup and the pause between tries are each cut to the
        // time left.
        for (int iTry = 0; iTry < 3 && !bFound && TimeLeft(1) > 0; iTry++) {
            bFound = GetHostAddress(szHost, &addr.sin_addr, std::min(SOCK_LOOKUP_TIMEOUT_MS, TimeLeft(SOCK_LOOKUP_TIMEOUT_MS)));
            if (!bFound && iTry < 2)
                Sleep(std::min(DWORD(500), TimeLeft(500)));
        }
        if (!bFound) {
            WSASetLastError(WSAEINVAL);
            return false;
        }
    }
    return ws::connect(m_hSocket, (const sockaddr*)&addr, sizeof addr, m_sdwConnectTimeout) == 0;
}

bool ESock::AsyncSelect(long lEvents)
{
    ESockWnd* pWnd;
    {
        EAutoLock lock(g_csSockets);
        pWnd = g_pSockWnd;
    }
    if (!pWnd) {
        WSASetLastError(WSANOTINITIALISED);
        return false;
    }
    return WSAAsyncSelect(m_hSocket, pWnd->m_hWnd, UM_SOCKET_EVENT, lEvents) == 0;
}

bool ESock::IoCtl(long lCommand, DWORD* pArgument)
{
    return ioctlsocket(m_hSocket, lCommand, pArgument) == 0;
}

// The object leaves the table before its handle is closed, because the system may give the same
// handle value to a new socket at once and that socket's events must not land here. A second call
// returns immediately.
void ESock::Close()
{
    if (m_hSocket == INVALID_SOCKET)
        return;
    {
        EAutoLock lock(g_csSockets);
        int iAt = 0;
        while (iAt < g_nSockets && g_apSockets[iAt] != this)
            iAt++;
        if (iAt < g_nSockets) {
            // Closing the gap keeps the used entries in the first g_nSockets places, which the
            // searches rely on.
            for (int i = iAt; i + 1 < g_nSockets; i++)
                g_apSockets[i] = g_apSockets[i + 1];
            g_nSockets--;
        }
    }
    closesocket(m_hSocket);
    m_hSocket = INVALID_SOCKET;
}

bool ESock::Accept(ESock& rConnected, sockaddr* pAddr, int* pAddrLen)
{
    SOCKET s = ws::accept(m_hSocket, pAddr, pAddrLen);
    if (s == INVALID_SOCKET)
        return false;
    // Reached only after a successful accept, so a failed one leaves rConnected with the socket it
    // had.
    rConnected.ESock::Close();
    rConnected.m_hSocket = s;
    return true;
}

int ESock::Receive(void* pBuf, int nSize, int iFlags)
{
    return ws::recv(m_hSocket, (char*)pBuf, nSize, iFlags);
}

int ESock::Send(const void* pData, int nLen, int iFlags)
{
    return ws::send(m_hSocket, (const char*)pData, nLen, iFlags);
}

void ESock::OnReceive(int) {}
void ESock::OnSend(int) {}
void ESock::OnOutOfBand(int) {}
void ESock::OnAccept(int) {}
void ESock::OnConnect(int) {}
void ESock::OnClose(int) {}

LRESULT ESockWnd::WndProc(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg != UM_SOCKET_EVENT)
        return DefWindowProc(uMsg, wParam, lParam);
    QueueSocketEvent(uMsg, wParam, lParam);
    DrainSocketEvents();
    return 0;
}

void QueueSocketEvent(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    g_aSocketEvents.push_back({uMsg, wParam, lParam});
}

void DrainSocketEvents()
{
    while (!g_aSocketEvents.empty()) {
        // Copied and removed before the handler runs, so a handler that pumps messages and gets
        // back in here meets a queue without this event.
        SOCKEVENT ev = g_aSocketEvents.front();
        g_aSocketEvents.pop_front();
        if (ev.uMsg == UM_SOCKET_EVENT)
            DispatchSocketEvent(ev.wParam, ev.lParam);
    }
}

void DispatchSocketEvent(WPARAM wParam, LPARAM lParam)
{
    if (!wParam && !lParam)
        return;
    // Events can still be under way when their socket is closed; with no object registered for the
    // handle they are dropped.
    ESock* pSock = FindRegistered((SOCKET)wParam);
    if (!pSock)
        return;
    // The low word is the event, the high word the error: 0x274D0010 is FD_CONNECT (0x10) with
    // 10061, connection refused.
    WORD wEvent = LOWORD(lParam);
    int iError = HIWORD(lParam);
    if (wEvent == FD_READ) {
        // Bytes an earlier handler call already took leave nothing to report.
        DWORD nWaiting = 0;
        int iReadError = pSock->IoCtl(FIONREAD, &nWaiting) ? 0 : WSAGetLastError();
        if (nWaiting || iReadError)
            pSock->OnReceive(iReadError);
        return;
    }
    for (const EVENTHANDLER& h : g_aEventHandlers) {
        if (h.wEvent == wEvent) {
            (pSock->*h.pfnHandler)(iError);
            return;
        }
    }
}
