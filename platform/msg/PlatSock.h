// Sockets with Winsock's shape over POSIX: handles, error numbers, the blocking calls (each
// with a timeout) and the WSAAsyncSelect notifications posted to a window.
//
// A SOCKET is a handle of this layer, not a file descriptor; handles are not reused soon after
// a close, so a notification still queued for a closed socket never reaches a new one. Calls
// whose Winsock name is also a POSIX name live in namespace ws. The address types and
// constants (sockaddr_in, AF_INET, SOCK_STREAM, htons, inet_addr, INADDR_NONE) are the POSIX
// ones, which have the same names and layout as Winsock's.
#pragma once

#include "platform/core/PlatTypes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

typedef int SOCKET;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

// Winsock error numbers.
enum : int {
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEDESTADDRREQ = 10039,
    WSAEMSGSIZE = 10040,
    WSAEPROTOTYPE = 10041,
    WSAENOPROTOOPT = 10042,
    WSAEPROTONOSUPPORT = 10043,
    WSAESOCKTNOSUPPORT = 10044,
    WSAEOPNOTSUPP = 10045,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAENETRESET = 10052,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAEHOSTDOWN = 10064,
    WSAEHOSTUNREACH = 10065,
    WSANOTINITIALISED = 10093,
    WSAHOST_NOT_FOUND = 11001,
    WSATRY_AGAIN = 11002,
    WSANO_RECOVERY = 11003,
    WSANO_DATA = 11004,
};

// Time limits of the blocking calls, in milliseconds. Every new socket gets the I/O limit for
// its blocking receives, sends and accepts (SO_RCVTIMEO/SO_SNDTIMEO change it).
constexpr DWORD SOCK_CONNECT_TIMEOUT_MS = 10000;
constexpr DWORD SOCK_IO_TIMEOUT_MS = 30000;
constexpr DWORD SOCK_LOOKUP_TIMEOUT_MS = 10000;

// The calling thread's last socket error.
int WSAGetLastError();
void WSASetLastError(int iError);

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
};
// Nothing to start on this platform: fills the versions and gives 0.
int WSAStartup(WORD wVersionRequested, WSADATA* pData);

int closesocket(SOCKET s);
// FIONREAD (bytes waiting) and FIONBIO (non-zero: non-blocking). A socket with notifications
// armed cannot be made blocking again (WSAEINVAL).
int ioctlsocket(SOCKET s, long lCommand, DWORD* pArg);

// Notifications as posted messages uMsg to hWnd: wParam the socket, lParam
// MAKELPARAM(event, error). Makes the socket non-blocking; a mask of 0 disarms. Each event is
// posted once and re-enabled as Winsock does: FD_READ by the next recv; FD_WRITE when the mask
// first takes it on a connected socket, after a non-blocking connect, and after a send that
// could not send everything (WSAEWOULDBLOCK or a short send), once there is room again;
// FD_CLOSE once, when the peer closed and everything before the close has been read (error 0)
// or the connection broke (its error); FD_CONNECT when a non-blocking connect ends, with its
// error. FD_OOB and FD_ACCEPT are not delivered. GUI thread only (WSAEINVAL elsewhere).
int WSAAsyncSelect(SOCKET s, HWND hWnd, UINT uMsg, long lEvents);

// A deadline over the blocking calls on a socket, beside its time limits: a receive, send,
// accept or connect waits at most until the tick count dwDeadline (GetRealTickCount), and one made
// after it fails at once with WSAETIMEDOUT. bSet false lifts it. Non-blocking calls are not
// affected. Any thread.
int SetSocketDeadline(SOCKET s, bool bSet, DWORD dwDeadline);

// Looks up an IPv4 address of a host name (a dotted address is taken as it stands). False
// with WSAHOST_NOT_FOUND, WSATRY_AGAIN, WSANO_RECOVERY or, after dwTimeoutMs, WSAETIMEDOUT.
bool GetHostAddress(const char* szHost, in_addr* pAddr, DWORD dwTimeoutMs = SOCK_LOOKUP_TIMEOUT_MS);

namespace ws {

SOCKET socket(int iFamily, int iType, int iProtocol);
// A blocking socket waits at most dwTimeoutMs (then WSAETIMEDOUT); a non-blocking one gives
// WSAEWOULDBLOCK at once and reports the end with FD_CONNECT.
int connect(SOCKET s, const sockaddr* pAddr, int iAddrLen, DWORD dwTimeoutMs = SOCK_CONNECT_TIMEOUT_MS);
// A blocking call that runs out of time gives WSAETIMEDOUT; a non-blocking one that cannot
// go on gives WSAEWOULDBLOCK.
int send(SOCKET s, const char* pData, int iLen, int iFlags);
int recv(SOCKET s, char* pBuf, int iLen, int iFlags);
int bind(SOCKET s, const sockaddr* pAddr, int iAddrLen);
int listen(SOCKET s, int iBacklog);
SOCKET accept(SOCKET s, sockaddr* pAddr, int* pAddrLen);
int getsockname(SOCKET s, sockaddr* pAddr, int* pAddrLen);
// SOL_SOCKET SO_RCVTIMEO and SO_SNDTIMEO take a DWORD of milliseconds as in Winsock; other
// options go to the system as they are.
int setsockopt(SOCKET s, int iLevel, int iOption, const char* pValue, int iLen);

} // namespace ws
