/*
 * Gives the program Winsock-style calls over POSIX sockets, with small integer handles, WSA error
 * codes and socket events posted as window messages. A call looks up its handle, holds a shared
 * reference to the record while it works on the descriptor, and turns errno into the calling
 * thread's last error. Blocking calls take their time limit from the socket's own setting and an
 * optional deadline. For event-driven sockets, WSAAsyncSelect creates two Qt notifiers on the GUI
 * thread; their callbacks post the messages, and recv, send and connect set the flags that decide
 * which notifier is enabled next.
 */
#include "platform/msg/PlatSock.h"

#include "platform/msg/MsgCore.h"
#include "platform/msg/TickClock.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace {

// One socket of this layer. The descriptor is closed with the last reference, so a call still
// running on another thread never meets a reused descriptor. The notifiers belong to the GUI
// thread; every other member is guarded by the table's mutex.
struct SOCKREC {
    int iFd;
    // The mode the caller asked for. ConnectWithin switches the descriptor itself to non-blocking
    // for a while without touching this.
    bool bNonBlocking = false;
    bool bConnecting = false; // non-blocking connect under way
    bool bConnected = false;
    bool bEnded = false; // end of stream or broken connection seen by the notifier
    // OnReadable clears it, so one FD_READ is outstanding at a time however much data arrives.
    bool bReadArmed = true; // FD_READ may be posted (re-enabled by recv)
    // Set by a new FD_WRITE selection, a finished connect or a send that did not fit; OnWritable
    // clears it when it reports the room.
    bool bWriteOwed = false; // FD_WRITE is due once there is room
    // Time limits of the blocking calls as set, as the system has them now, and the deadline.
    DWORD dwRecvLimit = SOCK_IO_TIMEOUT_MS;
    DWORD dwSendLimit = SOCK_IO_TIMEOUT_MS;
    // Remembers what the system was last given, so ApplyDeadline can skip the setsockopt when
    // nothing changed. A deadline may leave it shorter than the limit until a later call puts the
    // limit back.
    DWORD dwRecvApplied = SOCK_IO_TIMEOUT_MS;
    DWORD dwSendApplied = SOCK_IO_TIMEOUT_MS;
    bool bDeadline = false;
    // An absolute value on the GetRealTickCount clock, not a duration; it has a meaning while
    // bDeadline is set.
    DWORD dwDeadline = 0;
    HWND hWnd = nullptr;
    UINT uMsg = 0;
    long lEvents = 0;
    // Both notifiers are created and deleted together, so a test of pRead answers for pWrite too.
    QSocketNotifier* pRead = nullptr;
    QSocketNotifier* pWrite = nullptr;

    explicit SOCKREC(int iFdIn) : iFd(iFdIn) {}
    ~SOCKREC() { ::close(iFd); }
};
typedef std::shared_ptr<SOCKREC> SOCKREF;

struct SOCKET_TABLE {
    std::mutex mutex;
    std::unordered_map<SOCKET, SOCKREF> mapHandles;
    // Runs from 1 to INT_MAX and then starts at 1 again, so 0 is never a handle.
    SOCKET sNextHandle = 1;
};

// Never destroyed: destructors of other globals may still close sockets at exit.
SOCKET_TABLE& Table()
{
    static SOCKET_TABLE& s_table = *new SOCKET_TABLE;
    return s_table;
}

// Per thread, like errno: a failure on a worker does not overwrite the code the GUI thread is
// about to read.
thread_local int t_iLastError = 0;

struct ERRNOMAP {
    int iErrno;
    int iWsa;
};
// Several errno values may share one answer: EPIPE reads as a reset connection, ENOMEM as missing
// buffers. EWOULDBLOCK and EAGAIN are the same number on Linux, which does no harm as both rows
// agree.
const ERRNOMAP g_aErrnoMap[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAENOTSOCK},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EWOULDBLOCK, WSAEWOULDBLOCK},
    {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEWOULDBLOCK}, // Winsock's answer to a non-blocking connect
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

// The first matching row wins; an errno without a row becomes WSAEINVAL.
int WsaErrorOf(int iErrno)
{
    for (const ERRNOMAP& m : g_aErrnoMap) {
        if (m.iErrno == iErrno)
            return m.iWsa;
    }
    return WSAEINVAL;
}

// Sets the last error from errno and gives SOCKET_ERROR. A blocking call that ran out of time
// comes back with EAGAIN: that is a time-out, not "would block".
int FailWith(int iErrno, bool bBlocking)
{
    // EAGAIN from a blocking socket gives WSAETIMEDOUT, from a non-blocking one WSAEWOULDBLOCK.
    bool bAgain = iErrno == EAGAIN || iErrno == EWOULDBLOCK;
    t_iLastError = bAgain && bBlocking ? WSAETIMEDOUT : WsaErrorOf(iErrno);
    return SOCKET_ERROR;
}

int FailWsa(int iError)
{
    t_iLastError = iError;
    return SOCKET_ERROR;
}

// The returned reference keeps the descriptor open after the lock is gone, even if another thread
// closes the handle meanwhile. Null for an unknown or closed handle.
SOCKREF FindSocket(SOCKET s)
{
    SOCKET_TABLE& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.mapHandles.find(s);
    return it == table.mapHandles.end() ? nullptr : it->second;
}

// Takes the table's mutex, which is not recursive: calling this with the lock held would deadlock.
bool IsBlocking(const SOCKREF& p)
{
    std::lock_guard<std::mutex> lock(Table().mutex);
    return !p->bNonBlocking;
}

void SetTimeout(int iFd, int iOption, DWORD dwMs)
{
    // The milliseconds are split into seconds and microseconds: 1500 becomes 1 s and 500000 us.
    timeval tv;
    tv.tv_sec = dwMs / 1000;
    tv.tv_usec = (dwMs % 1000) * 1000;
    ::setsockopt(iFd, SOL_SOCKET, iOption, &tv, sizeof tv);
}

// The time a blocking call may wait: dwLimit (0: no limit) cut to what is left of the socket's
// deadline. False once the deadline has passed. Under the table's lock.
bool WaitAllowed(const SOCKREC& r, DWORD dwLimit, DWORD* pdwWait)
{
    *pdwWait = dwLimit;
    if (!r.bDeadline)
        return true;
    // The signed difference stays right when the tick count wraps: a deadline of 0x00000010 seen
    // at 0xFFFFFFF0 leaves 32 ms. This holds for deadlines less than 2^31 ms away, about 24 days.
    const int32_t iLeft = int32_t(r.dwDeadline - GetRealTickCount());
    // Exactly 0 left must count as passed, because a wait of 0 would mean "no limit" to the
    // system.
    if (iLeft <= 0)
        return false;
    // With 1200 ms left, a limit of 30000 or of 0 becomes 1200, while a limit of 500 stays 500.
    if (dwLimit == 0 || DWORD(iLeft) < dwLimit)
        *pdwWait = DWORD(iLeft);
    return true;
}

// Before a blocking receive, send or accept: the system's limit of iOption becomes the
// socket's own or the time left to its deadline, whichever is shorter. False once the deadline
// has passed.
bool ApplyDeadline(const SOCKREF& p, int iOption)
{
    DWORD dwWait;
    {
        std::lock_guard<std::mutex> lock(Table().mutex);
        // A non-blocking call does not wait, so neither the limits nor a passed deadline apply to
        // it.
        if (p->bNonBlocking)
            return true;
        const bool bRecv = iOption == SO_RCVTIMEO;
        if (!WaitAllowed(*p, bRecv ? p->dwRecvLimit : p->dwSendLimit, &dwWait))
            return false;
        DWORD& dwApplied = bRecv ? p->dwRecvApplied : p->dwSendApplied;
        // Without a deadline the wait equals the limit call after call, so the usual cost is one
        // lock and no system call.
        if (dwApplied == dwWait)
            return true;
        dwApplied = dwWait;
    }
    SetTimeout(p->iFd, iOption, dwWait);
    return true;
}

// Takes ownership of iFd: from here on the record closes it. The record's limits start at
// SOCK_IO_TIMEOUT_MS, so the system must be given the same value first, or ApplyDeadline would
// believe a limit in force that is not.
SOCKET Register(int iFd, bool bConnected)
{
    SetTimeout(iFd, SO_RCVTIMEO, SOCK_IO_TIMEOUT_MS);
    SetTimeout(iFd, SO_SNDTIMEO, SOCK_IO_TIMEOUT_MS);
    auto p = std::make_shared<SOCKREC>(iFd);
    p->bConnected = bConnected;
    SOCKET_TABLE& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    SOCKET s;
    // The counter moves on with each socket, so a closed handle is not given out again until the
    // numbers wrap; a late callback or message naming it finds no socket. After a wrap, handles
    // still in use are skipped.
    do {
        s = table.sNextHandle;
        table.sNextHandle = table.sNextHandle == INT_MAX ? 1 : table.sNextHandle + 1;
    } while (table.mapHandles.count(s));
    table.mapHandles[s] = p;
    return s;
}

// Enables each notifier exactly while its event may be posted, so a level-triggered
// notifier never fires for an event that is not due. GUI thread.
void UpdateNotifiers(SOCKET s)
{
    SOCKREF p = FindSocket(s);
    // Without notifiers the socket has no events selected, or they were cancelled; there is
    // nothing to switch.
    if (!p || !p->pRead)
        return;
    bool bRead, bWrite;
    {
        std::lock_guard<std::mutex> lock(Table().mutex);
        bool bLive = p->bConnected && !p->bEnded;
        // The end of a stream shows as readable, so FD_CLOSE needs the read notifier as much as
        // FD_READ does. Once the end was seen it stays off, since an ended stream remains readable
        // and would fire without pause.
        bRead = (p->lEvents & (FD_READ | FD_CLOSE)) && bLive && p->bReadArmed;
        // During a connect the write notifier is on even if FD_CONNECT was not selected, because
        // OnWritable must still mark the socket connected.
        bWrite = p->bConnecting || ((p->lEvents & FD_WRITE) && bLive && p->bWriteOwed);
    }
    p->pRead->setEnabled(bRead);
    p->pWrite->setEnabled(bWrite);
}

// After recv or send changed what is due: the notifiers are the GUI thread's.
void Rearm(SOCKET s, const SOCKREF& p)
{
    {
        std::lock_guard<std::mutex> lock(Table().mutex);
        // Sockets used without window events stop here.
        if (!p->lEvents)
            return;
    }
    // The queued call carries the handle, not the record: if the socket is closed before it runs,
    // UpdateNotifiers finds nothing and returns.
    if (IsGuiThread())
        UpdateNotifiers(s);
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), [s] { UpdateNotifiers(s); }, Qt::QueuedConnection);
}

// Winsock's layout of a notice: the socket in wParam, the event in the low word of lParam and the
// error in the high word.
void PostEvent(SOCKET s, HWND hWnd, UINT uMsg, WORD wEvent, int iError)
{
    PostMessage(hWnd, uMsg, (WPARAM)s, MAKELPARAM(wEvent, iError));
}

// Called by the read notifier on the GUI thread. Decides between data and the end of the stream,
// then posts at most one message.
void OnReadable(SOCKET s)
{
    SOCKREF p = FindSocket(s);
    if (!p)
        return;
    int nWaiting = 0;
    bool bData = ::ioctl(p->iFd, FIONREAD, &nWaiting) == 0 && nWaiting > 0;
    int iError = 0;
    if (!bData) {
        // Readable with nothing waiting: the end of the stream or a broken connection.
        char c;
        // The peek leaves the byte for the caller's own recv, and MSG_DONTWAIT keeps the GUI
        // thread from blocking if the readiness was false.
        ssize_t r = ::recv(p->iFd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        // Nothing is known yet: no state changes and the notifier stays enabled, so it fires again
        // when there is something to see.
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        // Data may have arrived since FIONREAD. A result of 0 is an orderly end and gives FD_CLOSE
        // with error 0; a failure gives FD_CLOSE with its code.
        bData = r > 0;
        iError = r < 0 ? WsaErrorOf(errno) : 0;
    }
    WORD wEvent = 0;
    HWND hWnd;
    UINT uMsg;
    {
        std::lock_guard<std::mutex> lock(Table().mutex);
        if (bData) {
            p->bReadArmed = false; // until the next recv
            if (p->lEvents & FD_READ)
                wEvent = FD_READ;
        } else {
            p->bEnded = true;
            if (p->lEvents & FD_CLOSE)
                wEvent = FD_CLOSE;
        }
        // Copied under the lock because the message is posted after it is released.
        hWnd = p->hWnd;
        uMsg = p->uMsg;
    }
    // The notifier is level-triggered: left enabled, it would fire again on the same unread data
    // or the same end of stream.
    UpdateNotifiers(s);
    if (wEvent)
        PostEvent(s, hWnd, uMsg, wEvent, iError);
}

// Writable means one of two things: a pending connect has ended, or there is room to send again.
void OnWritable(SOCKET s)
{
    SOCKREF p = FindSocket(s);
    if (!p)
        return;
    int iConnectError = 0;
    socklen_t nLen = sizeof iConnectError;
    bool bConnecting;
    {
        std::lock_guard<std::mutex> lock(Table().mutex);
        bConnecting = p->bConnecting;
    }
    // Writability alone does not tell success from failure; SO_ERROR holds the outcome of the
    // connect, 0 for success.
    if (bConnecting && ::getsockopt(p->iFd, SOL_SOCKET, SO_ERROR, &iConnectError, &nLen) != 0)
        iConnectError = errno;
    WORD wEvent = 0;
    int iError = 0;
    HWND hWnd;
    UINT uMsg;
    {
        std::lock_guard<std::mutex> lock(Table().mutex);
        if (bConnecting) {
            p->bConnecting = false;
            if (iConnectError == 0) {
                p->bConnected = true;
                // One firing posts one message. The first posts FD_CONNECT; with FD_WRITE selected
                // the notifier stays on, fires again and posts FD_WRITE. After a failed connect
                // neither flag is set and the notifier goes off.
                p->bWriteOwed = true; // FD_WRITE follows FD_CONNECT
            }
            if (p->lEvents & FD_CONNECT) {
                wEvent = FD_CONNECT;
                iError = iConnectError ? WsaErrorOf(iConnectError) : 0;
            }
        } else if (p->bWriteOwed) {
            // FD_WRITE is not repeated while there is room; it comes again after a send that did
            // not fit.
            p->bWriteOwed = false;
            if (p->lEvents & FD_WRITE)
                wEvent = FD_WRITE;
        }
        hWnd = p->hWnd;
        uMsg = p->uMsg;
    }
    UpdateNotifiers(s);
    if (wEvent)
        PostEvent(s, hWnd, uMsg, wEvent, iError);
}

// GUI thread. The pointers are cleared so that a second call does nothing and WSAAsyncSelect can
// create new notifiers later.
void DeleteNotifiers(SOCKREC* p)
{
    delete p->pRead;
    delete p->pWrite;
    p->pRead = nullptr;
    p->pWrite = nullptr;
}

bool SetNonBlocking(int iFd, bool bOn)
{
    // The other file status flags are read first and kept. On failure errno is left for the caller
    // to report.
    int iFlags = ::fcntl(iFd, F_GETFL);
    if (iFlags < 0)
        return false;
    iFlags = bOn ? iFlags | O_NONBLOCK : iFlags & ~O_NONBLOCK;
    return ::fcntl(iFd, F_SETFL, iFlags) == 0;
}

// A blocking connect with a time limit: the attempt runs non-blocking and is awaited here.
int ConnectWithin(int iFd, const sockaddr* pAddr, socklen_t nLen, DWORD dwTimeoutMs)
{
    // The result is an errno value, 0 for success, not a WSA code.
    if (!SetNonBlocking(iFd, true))
        return errno;
    int iError = 0;
    if (::connect(iFd, pAddr, nLen) != 0) {
        iError = errno;
        if (iError == EINPROGRESS) {
            DWORD dwStart = GetRealTickCount();
            pollfd pfd = {iFd, POLLOUT, 0};
            int r;
            for (;;) {
                // Worked out anew after a signal interrupts poll, so signals do not stretch the
                // limit: of 5000 ms with 2000 spent, the next poll waits 3000.
                DWORD dwSpent = GetRealTickCount() - dwStart;
                int iWait = dwSpent >= dwTimeoutMs ? 0 : (int)(dwTimeoutMs - dwSpent);
                r = ::poll(&pfd, 1, iWait);
                if (r >= 0 || errno != EINTR)
                    break;
            }
            if (r == 0) {
                iError = ETIMEDOUT;
            } else if (r < 0) {
                iError = errno;
            } else {
                // The attempt has ended one way or the other. SO_ERROR replaces the EINPROGRESS in
                // iError, with 0 when the connection stands.
                socklen_t nErrLen = sizeof iError;
                if (::getsockopt(iFd, SOL_SOCKET, SO_ERROR, &iError, &nErrLen) != 0)
                    iError = errno;
            }
        }
    }
    // Done on failure too: later blocking calls on this descriptor rely on it waiting.
    SetNonBlocking(iFd, false);
    return iError;
}

int WsaErrorOfLookup(int iGaiError)
{
    switch (iGaiError) {
    case EAI_NONAME:
        return WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
        return WSATRY_AGAIN;
    // The name exists but has no IPv4 address to give.
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
        return WSANO_DATA;
    default:
        return WSANO_RECOVERY;
    }
}

// One lookup shared by the caller and the thread that runs it; whoever finishes last frees it.
struct LOOKUP {
    std::mutex cs;
    std::condition_variable cvDone;
    bool bDone = false;
    int iResult = 0;
    in_addr addr = {};
    // A copy, as the caller may have given up and freed its string while the lookup still runs.
    std::string strHost;
};

void RunLookup(const std::shared_ptr<LOOKUP>& pLookup)
{
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pList = nullptr;
    // Runs without the lock. The caller's timed wait must take the mutex again before it can
    // return, so holding it here would defeat the time limit.
    int iResult = ::getaddrinfo(pLookup->strHost.c_str(), nullptr, &hints, &pList);
    std::lock_guard<std::mutex> lock(pLookup->cs);
    pLookup->iResult = iResult;
    if (iResult == 0) {
        // The first address of the list is used; a success without an IPv4 address is turned into
        // EAI_NODATA.
        if (pList && pList->ai_addr && pList->ai_family == AF_INET)
            pLookup->addr = ((const sockaddr_in*)pList->ai_addr)->sin_addr;
        else
            pLookup->iResult = EAI_NODATA;
    }
    if (pList)
        ::freeaddrinfo(pList);
    pLookup->bDone = true;
    pLookup->cvDone.notify_all();
}

} // namespace

int WSAGetLastError()
{
    return t_iLastError;
}

void WSASetLastError(int iError)
{
    t_iLastError = iError;
}

// There is nothing to start: it succeeds for any version and reports the requested one back.
int WSAStartup(WORD wVersionRequested, WSADATA* pData)
{
    if (pData) {
        pData->wVersion = wVersionRequested;
        pData->wHighVersion = 0x0202; // 2.2
    }
    return 0;
}

// The handle disappears first, so new calls fail with WSAENOTSOCK, while a call in progress keeps
// the record, and with it the descriptor, until it returns.
int closesocket(SOCKET s)
{
    SOCKREF p;
    {
        SOCKET_TABLE& table = Table();
        std::lock_guard<std::mutex> lock(table.mutex);
        auto it = table.mapHandles.find(s);
        if (it == table.mapHandles.end())
            return FailWsa(WSAENOTSOCK);
        p = it->second;
        table.mapHandles.erase(it);
        // Calls and callbacks still holding the record see no events selected, so they post
        // nothing more for this socket.
        p->lEvents = 0;
    }
    // A call still blocked in this socket on another thread wakes up with an error.
    if (p.use_count() > 1)
        ::shutdown(p->iFd, SHUT_RDWR);
    // Notifiers must be deleted on the GUI thread. The queued call holds its own reference, so the
    // descriptor stays open until they are gone.
    if (p->pRead) {
        if (IsGuiThread())
            DeleteNotifiers(p.get());
        else
            QMetaObject::invokeMethod(QCoreApplication::instance(), [p] { DeleteNotifiers(p.get()); }, Qt::QueuedConnection);
    }
    return 0;
}

int ioctlsocket(SOCKET s, long lCommand, DWORD* pArg)
{
    SOCKREF p = FindSocket(s);
    if (!p)
        return FailWsa(WSAENOTSOCK);
    if (!pArg)
        return FailWsa(WSAEFAULT);
    if (lCommand == (long)FIONREAD) {
        int nWaiting = 0;
        if (::ioctl(p->iFd, FIONREAD, &nWaiting) != 0)
            return FailWith(errno, false);
        *pArg = (DWORD)nWaiting;
        return 0;
    }
    if (lCommand == (long)FIONBIO) {
        std::lock_guard<std::mutex> lock(Table().mutex);
        bool bOn = *pArg != 0;
        // Window events need a non-blocking socket, so they must be cancelled through
        // WSAAsyncSelect before blocking mode can return.
        if (!bOn && p->lEvents)
            return FailWsa(WSAEINVAL);
        if (!SetNonBlocking(p->iFd, bOn))
            return FailWith(errno, false);
        // Recorded after the system accepted the change, so a failed switch leaves the old mode on
        // record.
        p->bNonBlocking = bOn;
        return 0;
    }
    return FailWsa(WSAEINVAL);
}

int WSAAsyncSelect(SOCKET s, HWND hWnd, UINT uMsg, long lEvents)
{
    if (!IsGuiThread())
        return FailWsa(WSAEINVAL);
    SOCKREF p = FindSocket(s);
    if (!p)
        return FailWsa(WSAENOTSOCK);
    // The socket becomes non-blocking even when lEvents is 0, and stays so after events are
    // cancelled; FIONBIO turns it back.
    if (!SetNonBlocking(p->iFd, true))
        return FailWith(errno, false);
    {
        std::lock_guard<std::mutex> lock(Table().mutex);
        long lOld = p->lEvents;
        p->bNonBlocking = true;
        p->hWnd = hWnd;
        p->uMsg = uMsg;
        p->lEvents = lEvents;
        // Selecting FD_WRITE afresh owes one notice as soon as there is room; repeating a
        // selection that already had it owes nothing new.
        if ((lEvents & FD_WRITE) && !(lOld & FD_WRITE))
            p->bWriteOwed = true;
        // Likewise data already waiting is reported when FD_READ is newly selected, without a recv
        // first.
        if ((lEvents & FD_READ) && !(lOld & FD_READ))
            p->bReadArmed = true;
    }
    if (!lEvents) {
        DeleteNotifiers(p.get());
        return 0;
    }
    if (!p->pRead) {
        p->pRead = new QSocketNotifier(p->iFd, QSocketNotifier::Read);
        p->pWrite = new QSocketNotifier(p->iFd, QSocketNotifier::Write);
        // Qt creates a notifier enabled; both stay off until UpdateNotifiers has worked out what
        // is due.
        p->pRead->setEnabled(false);
        p->pWrite->setEnabled(false);
        // The callbacks capture the handle, so one that runs after closesocket finds no record and
        // returns.
        QObject::connect(p->pRead, &QSocketNotifier::activated, [s] { OnReadable(s); });
        QObject::connect(p->pWrite, &QSocketNotifier::activated, [s] { OnWritable(s); });
    }
    UpdateNotifiers(s);
    return 0;
}

// Takes effect with the next blocking call; one already waiting keeps the limit it started with.
// With bSet false the next call goes back to the socket's own limit.
int SetSocketDeadline(SOCKET s, bool bSet, DWORD dwDeadline)
{
    SOCKREF p = FindSocket(s);
    if (!p)
        return FailWsa(WSAENOTSOCK);
    std::lock_guard<std::mutex> lock(Table().mutex);
    p->bDeadline = bSet;
    p->dwDeadline = dwDeadline;
    return 0;
}

bool GetHostAddress(const char* szHost, in_addr* pAddr, DWORD dwTimeoutMs)
{
    if (!szHost || !pAddr) {
        t_iLastError = WSAEFAULT;
        return false;
    }
    // A numeric IPv4 address is converted in place, without a thread or a lookup.
    if (::inet_aton(szHost, pAddr))
        return true;
    auto pLookup = std::make_shared<LOOKUP>();
    pLookup->strHost = szHost;
    try {
        // getaddrinfo has no time limit of its own and cannot be cancelled. After a time-out the
        // detached thread runs on, and its reference keeps the LOOKUP alive until it has stored
        // its result.
        std::thread(RunLookup, pLookup).detach();
    } catch (const std::system_error&) {
        t_iLastError = WSATRY_AGAIN;
        return false;
    }
    std::unique_lock<std::mutex> lock(pLookup->cs);
    // The predicate covers a result that came before the wait began as well as spurious wake-ups.
    if (!pLookup->cvDone.wait_for(lock, std::chrono::milliseconds(dwTimeoutMs), [&] { return pLookup->bDone; })) {
        t_iLastError = WSAETIMEDOUT;
        return false;
    }
    if (pLookup->iResult != 0) {
        t_iLastError = WsaErrorOfLookup(pLookup->iResult);
        return false;
    }
    *pAddr = pLookup->addr;
    return true;
}

namespace ws {

SOCKET socket(int iFamily, int iType, int iProtocol)
{
    // SOCK_CLOEXEC keeps the descriptor from leaking into programs the process starts with exec.
    int iFd = ::socket(iFamily, iType | SOCK_CLOEXEC, iProtocol);
    if (iFd < 0) {
        FailWith(errno, false);
        return INVALID_SOCKET;
    }
    return Register(iFd, false);
}

int connect(SOCKET s, const sockaddr* pAddr, int iAddrLen, DWORD dwTimeoutMs)
{
    SOCKREF p = FindSocket(s);
    if (!p)
        return FailWsa(WSAENOTSOCK);
    if (!pAddr || iAddrLen <= 0)
        return FailWsa(WSAEFAULT);
    if (IsBlocking(p)) {
        {
            std::lock_guard<std::mutex> lock(Table().mutex);
            // Cuts the caller's time to the deadline: 10000 ms with 3000 left becomes 3000.
            if (!WaitAllowed(*p, dwTimeoutMs, &dwTimeoutMs))
                return FailWsa(WSAETIMEDOUT);
        }
        // Waits without the table's lock, which would otherwise stall calls on other sockets.
        int iError = ConnectWithin(p->iFd, pAddr, (socklen_t)iAddrLen, dwTimeoutMs);
        if (iError)
            return FailWith(iError, false);
        std::lock_guard<std::mutex> lock(Table().mutex);
        p->bConnected = true;
        return 0;
    }
    if (::connect(p->iFd, pAddr, (socklen_t)iAddrLen) != 0 && errno != EINPROGRESS)
        return FailWith(errno, false);
    {
        // Finished or not, the end is reported by FD_CONNECT.
        std::lock_guard<std::mutex> lock(Table().mutex);
        // Set even if the connect finished at once: a connected socket is writable, so OnWritable
        // reports it by the same path.
        p->bConnecting = true;
    }
    Rearm(s, p);
    // The normal answer of a non-blocking connect: the caller should take WSAEWOULDBLOCK as "under
    // way", not as a failure.
    return FailWsa(WSAEWOULDBLOCK);
}

int send(SOCKET s, const char* pData, int iLen, int iFlags)
{
    SOCKREF p = FindSocket(s);
    if (!p)
        return FailWsa(WSAENOTSOCK);
    if (iLen < 0)
        return FailWsa(WSAEINVAL);
    if (!ApplyDeadline(p, SO_SNDTIMEO))
        return FailWsa(WSAETIMEDOUT);
    // With MSG_NOSIGNAL a broken connection comes back as EPIPE, reported as WSAECONNRESET,
    // instead of raising SIGPIPE, which ends the process by default.
    ssize_t r = ::send(p->iFd, pData, (size_t)iLen, iFlags | MSG_NOSIGNAL);
    // Saved at once, as the calls below may change errno.
    int iErrno = errno;
    bool bBlocking;
    // A partial send counts as full too: if 5000 of 8000 bytes were taken, the call returns 5000
    // and FD_WRITE announces when the rest can follow.
    bool bFull = r < 0 ? iErrno == EAGAIN || iErrno == EWOULDBLOCK : r < iLen;
    {
        std::lock_guard<std::mutex> lock(Table().mutex);
        bBlocking = !p->bNonBlocking;
        if (!bBlocking && bFull)
            p->bWriteOwed = true;
    }
    if (!bBlocking && bFull)
        Rearm(s, p);
    return r < 0 ? FailWith(iErrno, bBlocking) : (int)r;
}

int recv(SOCKET s, char* pBuf, int iLen, int iFlags)
{
    SOCKREF p = FindSocket(s);
    if (!p)
        return FailWsa(WSAENOTSOCK);
    if (iLen < 0)
        return FailWsa(WSAEINVAL);
    if (!ApplyDeadline(p, SO_RCVTIMEO))
        return FailWsa(WSAETIMEDOUT);
    ssize_t r = ::recv(p->iFd, pBuf, (size_t)iLen, iFlags);
    int iErrno = errno;
    bool bBlocking;
    {
        std::lock_guard<std::mutex> lock(Table().mutex);
        bBlocking = !p->bNonBlocking;
        // Any recv re-arms FD_READ, even one that failed or read a part. If data is left the
        // notifier fires again, so a handler need not drain the socket in one go.
        p->bReadArmed = true;
    }
    Rearm(s, p);
    return r < 0 ? FailWith(iErrno, bBlocking) : (int)r;
}

int bind(SOCKET s, const sockaddr* pAddr, int iAddrLen)
{
    SOCKREF p = FindSocket(s);
    if (!p)
        return FailWsa(WSAENOTSOCK);
    if (!pAddr || iAddrLen <= 0)
        return FailWsa(WSAEFAULT);
    return ::bind(p->iFd, pAddr, (socklen_t)iAddrLen) == 0 ? 0 : FailWith(errno, false);
}

int listen(SOCKET s, int iBacklog)
{
    SOCKREF p = FindSocket(s);
    if (!p)
        return FailWsa(WSAENOTSOCK);
    return ::listen(p->iFd, iBacklog) == 0 ? 0 : FailWith(errno, false);
}

SOCKET accept(SOCKET s, sockaddr* pAddr, int* pAddrLen)
{
    SOCKREF p = FindSocket(s);
    if (!p) {
        FailWsa(WSAENOTSOCK);
        return INVALID_SOCKET;
    }
    socklen_t nLen = pAddrLen ? (socklen_t)*pAddrLen : 0;
    if (pAddrLen && *pAddrLen < 0) {
        FailWsa(WSAEFAULT);
        return INVALID_SOCKET;
    }
    // On Linux the receive time-out also limits accept, so the listener's receive limit and
    // deadline apply here.
    if (!ApplyDeadline(p, SO_RCVTIMEO)) {
        FailWsa(WSAETIMEDOUT);
        return INVALID_SOCKET;
    }
    int iFd = ::accept4(p->iFd, pAddr, pAddr ? &nLen : nullptr, SOCK_CLOEXEC);
    if (iFd < 0) {
        FailWith(errno, IsBlocking(p));
        return INVALID_SOCKET;
    }
    if (pAddrLen)
        *pAddrLen = (int)nLen;
    // The new socket starts connected, blocking and with default limits; the listener's mode,
    // limits, deadline and events are not carried over.
    return Register(iFd, true);
}

int getsockname(SOCKET s, sockaddr* pAddr, int* pAddrLen)
{
    SOCKREF p = FindSocket(s);
    if (!p)
        return FailWsa(WSAENOTSOCK);
    if (!pAddr || !pAddrLen || *pAddrLen < 0)
        return FailWsa(WSAEFAULT);
    // On input the size of the caller's buffer, on output the size of the address.
    socklen_t nLen = (socklen_t)*pAddrLen;
    if (::getsockname(p->iFd, pAddr, &nLen) != 0)
        return FailWith(errno, false);
    *pAddrLen = (int)nLen;
    return 0;
}

int setsockopt(SOCKET s, int iLevel, int iOption, const char* pValue, int iLen)
{
    SOCKREF p = FindSocket(s);
    if (!p)
        return FailWsa(WSAENOTSOCK);
    if (!pValue || iLen < 0)
        return FailWsa(WSAEFAULT);
    // Winsock passes these limits as a DWORD of milliseconds where the system expects a timeval,
    // so they cannot be handed through.
    if (iLevel == SOL_SOCKET && (iOption == SO_RCVTIMEO || iOption == SO_SNDTIMEO)) {
        if (iLen < (int)sizeof(DWORD))
            return FailWsa(WSAEFAULT);
        DWORD dwMs;
        // Copied bytewise because a char pointer need not be aligned for a DWORD.
        std::memcpy(&dwMs, pValue, sizeof dwMs);
        {
            // The limit and the applied value change together, as the system is given this same
            // value below; a deadline shortens it again at the next blocking call.
            std::lock_guard<std::mutex> lock(Table().mutex);
            (iOption == SO_RCVTIMEO ? p->dwRecvLimit : p->dwSendLimit) = dwMs;
            (iOption == SO_RCVTIMEO ? p->dwRecvApplied : p->dwSendApplied) = dwMs;
        }
        SetTimeout(p->iFd, iOption, dwMs);
        return 0;
    }
    // Other options go to the system as they are, so their level, number and value must be in its
    // own form.
    return ::setsockopt(p->iFd, iLevel, iOption, pValue, (socklen_t)iLen) == 0 ? 0 : FailWith(errno, false);
}

} // namespace ws
