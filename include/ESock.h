// Asynchronous sockets: the base of the quote clients. Notifications of every socket arrive
// as UM_SOCKET_EVENT at one hidden window and become calls of the virtual handlers, on the GUI
// thread.
#pragma once

#include "include/EAutoLock.h"
#include "include/EWnd.h"
#include "platform/msg/PlatSock.h"

#include <deque>

class ESock {
public:
    ESock();

    // Accepts a pending connection into rConnected, which is not registered and gets no events.
    virtual bool Accept(ESock& rConnected, sockaddr* pAddr, int* pAddrLen);
    virtual void Close();
    virtual int Receive(void* pBuf, int nSize, int iFlags);
    virtual int Send(const void* pData, int nLen, int iFlags);
    // Handlers of the notifications, with the error that came with each (0 for none).
    virtual void OnReceive(int iError);
    virtual void OnSend(int iError);
    virtual void OnOutOfBand(int iError);
    virtual void OnAccept(int iError);
    virtual void OnConnect(int iError);
    virtual void OnClose(int iError);
    virtual ~ESock();

    // Creates and registers a socket (an open one is closed first); false without the socket
    // window or with ESOCK_MAX_SOCKETS registered.
    bool Create(int iType, int iProtocol, int iFamily);
    // Dotted address or host name; a blocking connect of at most m_sdwConnectTimeout ms, its
    // name lookup included, and not past the deadline.
    bool ConnectTo(const char* szHost, UINT uPort);
    bool AsyncSelect(long lEvents);
    bool IoCtl(long lCommand, DWORD* pArgument);

    SOCKET m_hSocket;

    static DWORD m_sdwConnectTimeout;

private:
    friend class ESockDeadline;
    // Milliseconds left to the deadline (0 once it has passed), or dwNone without one.
    DWORD TimeLeft(DWORD dwNone) const;
    void ApplyDeadline();

    bool m_bDeadline;
    DWORD m_dwDeadline; // a tick count
};

// The deadline of a blocking exchange on a socket object, for as long as it lives: every
// receive, send and connect of the object ends by it, on the socket it holds and on those it
// creates meanwhile, however the peer trickles. A deadline inside another keeps the earlier of
// the two; at its end the outer one holds again.
class ESockDeadline {
public:
    ESockDeadline(ESock& sock, DWORD dwMs);
    ~ESockDeadline();
    ESockDeadline(const ESockDeadline&) = delete;
    ESockDeadline& operator=(const ESockDeadline&) = delete;

private:
    ESock& m_sock;
    bool m_bOuter;
    DWORD m_dwOuter;
};

// The hidden window that receives every socket notification.
class ESockWnd : public EWnd {
public:
    LRESULT WndProc(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
};

constexpr int ESOCK_MAX_SOCKETS = 8;

struct SOCKEVENT {
    UINT uMsg;
    WPARAM wParam;
    LPARAM lParam;
};

// Created by the first ESock construction on the GUI thread; null while that failed.
extern ESockWnd* g_pSockWnd;
// The registered sockets in order of creation, guarded by g_csSockets (a worker thread may
// create and close a socket of its own).
extern ECriticalSection g_csSockets;
extern ESock* g_apSockets[ESOCK_MAX_SOCKETS];
extern int g_nSockets;
// Notifications waiting for dispatch, oldest first. GUI thread.
extern std::deque<SOCKEVENT> g_aSocketEvents;

void QueueSocketEvent(UINT uMsg, WPARAM wParam, LPARAM lParam);
// Dispatches the queued notifications in order, each exactly once: an entry leaves the queue
// before its handler runs, so a handler that pumps messages (and so drains again) never sees
// it, or an earlier one, a second time.
void DrainSocketEvents();
void DispatchSocketEvent(WPARAM wParam, LPARAM lParam);
