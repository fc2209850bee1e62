/*
 * Opens a server connection on a socket, directly or through a SOCKS5, SOCKS4 or HTTP proxy, and
 * can run one more CONNECT exchange over the result. OpenServerConnection picks the target from
 * the settings, connects, and then runs the tunnel handshake if it is switched on. The handshakes
 * share one socket and read no further than the end of each reply, because whatever follows
 * belongs to the next stage or to the caller. A handshake that fails goes through Fail, so the
 * socket is closed by the time its CONNECT_ code is returned.
 */
#include "dio/ProxyConnect.h"

#include "dio/NormalClnt.h"
#include "platform/core/GbkCodec.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kNoProxy[] = "无法连接代理服务器。";
const char kBadPort[] = "服务器端口应为1到65535之间的数字。";
const char kProxyNeedsAuth[] = "代理服务器需要身份验证。";
const char kProxyAuthFailed[] = "代理服务器认证失败。";
const char kSocks4NoNames[] = "SOCKS4 代理不支持域名。";
const char kTunnelSendFailed[] = "发送数据失败，无法通过绿色通道中转。";
const char kTunnelRecvFailed[] = "接收数据失败，无法通过绿色通道中转。";
const char kTunnelRefused[] = "认证失败，无法通过绿色通道中转。";
// The target is fixed, so the host and port given to OpenServerConnection are not passed on to the
// tunnel.
const char kTunnelRequest[] = "CONNECT 127.0.0.1:80 HTTP/1.0\r\nUser-Agent: Mirq/1.0\r\n\r\n";
// These 13 characters, with the trailing space, match the literal 13 in IsTunnelStatus and
// TunnelHandshake; change all three together.
const char kTunnelAccepted[] = "HTTP/1.0 200 ";

// Closes the socket and hands iResult back, so that a caller can fail in one return statement. A
// null szUtf8 leaves szText as it was, so the caller then has just the code to go by; longer text
// is cut to nTextSize.
int Fail(ESock& sock, int iResult, const char* szUtf8, char* szText, size_t nTextSize)
{
    sock.Close();
    if (szUtf8)
        std::snprintf(szText, nTextSize, "%s", GBK(szUtf8));
    return iResult;
}

// Send may take part of the data, so the loop goes on from where it stopped. A result of 0 counts
// as failure, otherwise the loop could spin for ever.
bool SendAll(ESock& sock, const void* pData, int nLen)
{
    const char* p = static_cast<const char*>(pData);
    while (nLen > 0) {
        int r = sock.Send(p, nLen, 0);
        if (r <= 0)
            return false;
        p += r;
        nLen -= r;
    }
    return true;
}

// Exactly nLen bytes unless the stream ends, fails or times out: the count received.
int RecvExact(ESock& sock, void* pBuf, int nLen)
{
    char* p = static_cast<char*>(pBuf);
    int nHave = 0;
    while (nHave < nLen) {
        int r = sock.Receive(p + nHave, nLen - nHave, 0);
        if (r <= 0)
            break;
        nHave += r;
    }
    return nHave;
}

// An HTTP reply header, one byte at a time so that nothing behind its blank line is taken;
// false when the stream ended first. *pbTooLong when PROXY_REPLY_MAX bytes came without it.
bool RecvHeader(ESock& sock, std::string* pReply, bool* pbTooLong, int nCheckAt, bool (*fnCheck)(const std::string&))
{
    *pbTooLong = false;
    while (pReply->size() < size_t(PROXY_REPLY_MAX)) {
        char c;
        if (sock.Receive(&c, 1, 0) != 1)
            return false;
        pReply->push_back(c);
        // A failed check ends the read early but still returns true with *pbTooLong false, so a
        // caller that passes fnCheck must test the reply again itself.
        if (int(pReply->size()) == nCheckAt && fnCheck && !fnCheck(*pReply))
            return true;
        if (pReply->size() >= 4 && pReply->compare(pReply->size() - 4, 4, "\r\n\r\n") == 0)
            return true;
    }
    *pbTooLong = true;
    return true;
}

bool IsDotted(const char* szHost)
{
    return inet_addr(szHost) != INADDR_NONE;
}

// Runs greeting, optional login and connect request in that order, each reply being read before
// the next message is sent.
int Socks5(ESock& sock, const PROXYSETTINGS& proxy, const char* szHost, UINT uPort, char* szText, size_t nText)
{
    // Version 5, one method offered: 2 (user name and password) with credentials, else 0 (none).
    BYTE abGreeting[3] = {5, 1, BYTE(proxy.bCertUser ? 2 : 0)};
    if (!SendAll(sock, abGreeting, 3))
        return Fail(sock, CONNECT_UNREACHABLE, kNoProxy, szText, nText);
    BYTE abChoice[2];
    // A proxy may answer 0 although 2 was offered; the login is then skipped and the credentials
    // are not sent.
    if (RecvExact(sock, abChoice, 2) < 2 || abChoice[0] != 5 || (abChoice[1] != 0 && abChoice[1] != 2))
        return Fail(sock, CONNECT_AUTH, kProxyAuthFailed, szText, nText);
    if (abChoice[1] == 2) {
        if (!proxy.bCertUser)
            return Fail(sock, CONNECT_AUTH, kProxyNeedsAuth, szText, nText);
        size_t nUser = strnlen(proxy.szUser, sizeof proxy.szUser - 1);
        size_t nPass = strnlen(proxy.szPassword, sizeof proxy.szPassword - 1);
        // The 3 extra bytes are the login version and the two length bytes; the strings go without
        // terminators.
        BYTE abAuth[3 + sizeof proxy.szUser + sizeof proxy.szPassword];
        size_t n = 0;
        abAuth[n++] = 1;
        abAuth[n++] = BYTE(nUser);
        memcpy(abAuth + n, proxy.szUser, nUser);
        n += nUser;
        abAuth[n++] = BYTE(nPass);
        memcpy(abAuth + n, proxy.szPassword, nPass);
        n += nPass;
        if (!SendAll(sock, abAuth, int(n)))
            return Fail(sock, CONNECT_UNREACHABLE, kNoProxy, szText, nText);
        BYTE abStatus[2];
        if (RecvExact(sock, abStatus, 2) < 2 || abStatus[0] != 1 || abStatus[1] != 0)
            return Fail(sock, CONNECT_AUTH, kProxyAuthFailed, szText, nText);
    }

    // Room for the longest request: 4 header bytes, a name length byte, 255 name bytes and 2 port
    // bytes.
    BYTE abRequest[7 + 255];
    size_t n = 0;
    abRequest[n++] = 5;
    abRequest[n++] = 1;
    abRequest[n++] = 0;
    if (IsDotted(szHost)) {
        // inet_addr already gives network byte order, so the four bytes are copied as they lie in
        // memory.
        in_addr_t addr = inet_addr(szHost);
        abRequest[n++] = 1;
        memcpy(abRequest + n, &addr, 4);
        n += 4;
    } else {
        // The name is sent for the proxy to resolve; its length has to fit one byte, hence the
        // limit of 255.
        size_t nName = strnlen(szHost, 255);
        abRequest[n++] = 3;
        abRequest[n++] = BYTE(nName);
        memcpy(abRequest + n, szHost, nName);
        n += nName;
    }
    // The port goes high byte first: 8080 is sent as 31, 144.
    abRequest[n++] = BYTE(uPort >> 8);
    abRequest[n++] = BYTE(uPort);
    if (!SendAll(sock, abRequest, int(n)))
        return Fail(sock, CONNECT_UNREACHABLE, kNoProxy, szText, nText);

    // The reply is as long as its bound address: read all of it, so none is left in the stream.
    BYTE abReply[4 + 1 + 255 + 2];
    if (RecvExact(sock, abReply, 5) < 5 || abReply[0] != 5 || abReply[1] != 0)
        return Fail(sock, CONNECT_REFUSED, nullptr, szText, nText);
    int nRest;
    // The fifth byte read above is already part of the address, hence the - 1 for types 1 (IPv4)
    // and 4 (IPv6); for a name it is the length. The 2 is the port. IPv4 thus leaves 5 bytes of a
    // 10-byte reply, and a name of 11 characters leaves 13 of 18.
    switch (abReply[3]) {
    case 1: nRest = 4 - 1 + 2; break;
    case 3: nRest = abReply[4] + 2; break;
    case 4: nRest = 16 - 1 + 2; break;
    default: return Fail(sock, CONNECT_REFUSED, nullptr, szText, nText);
    }
    if (RecvExact(sock, abReply + 5, nRest) < nRest)
        return Fail(sock, CONNECT_REFUSED, nullptr, szText, nText);
    return CONNECT_OK;
}

// The request carries a 4-byte address and no name, so a host that is not dotted is refused before
// anything is sent.
int Socks4(ESock& sock, const char* szHost, UINT uPort, char* szText, size_t nText)
{
    if (!IsDotted(szHost))
        return Fail(sock, CONNECT_AUTH, kSocks4NoNames, szText, nText);
    in_addr_t addr = inet_addr(szHost);
    // The ninth byte stays 0 and ends an empty user id.
    BYTE abRequest[9] = {4, 1, BYTE(uPort >> 8), BYTE(uPort)};
    memcpy(abRequest + 4, &addr, 4);
    if (!SendAll(sock, abRequest, 9))
        return Fail(sock, CONNECT_UNREACHABLE, kNoProxy, szText, nText);
    BYTE abReply[8];
    // Code 90 means granted. All 8 bytes are read first, so none stay in the stream for the
    // server's data.
    if (RecvExact(sock, abReply, 8) < 8 || abReply[1] != 90)
        return Fail(sock, CONNECT_REFUSED, nullptr, szText, nText);
    return CONNECT_OK;
}

// Whether the reply's status line, upper-cased, holds "HTTP/1.0 <code>" or "HTTP/1.1 <code>"
// anywhere: some proxies put bytes before the version or answer in lower case.
bool StatusLineHas(const std::string& sReply, const char* szCode)
{
    // Without a line end find gives npos, and the whole reply is taken as the status line.
    std::string sLine = sReply.substr(0, sReply.find("\r\n"));
    for (char& c : sLine)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return sLine.find(std::string("HTTP/1.0 ") + szCode) != std::string::npos
        || sLine.find(std::string("HTTP/1.1 ") + szCode) != std::string::npos;
}

int HttpConnect(ESock& sock, const PROXYSETTINGS& proxy, const char* szHost, UINT uPort, char* szText, size_t nText)
{
    char szLine[128];
    std::snprintf(szLine, sizeof szLine, "CONNECT %s:%u HTTP/1.0\r\n", szHost, uPort);
    std::string sRequest = szLine;
    // Credentials go out with the first request instead of after a challenge, so a 407 or 401
    // means they were rejected if sent, and are required if not.
    if (proxy.bCertUser) {
        char szPair[sizeof proxy.szUser + sizeof proxy.szPassword + 1];
        std::snprintf(szPair, sizeof szPair, "%s:%s", proxy.szUser, proxy.szPassword);
        // Base64 turns each 3 bytes begun into 4 characters, plus the terminator.
        char szCoded[(sizeof szPair + 2) / 3 * 4 + 1];
        Base64Encode(szPair, szCoded);
        sRequest += std::string("Proxy-Authorization:Basic ") + szCoded + "\r\n";
    }
    sRequest += "\r\n";
    if (!SendAll(sock, sRequest.data(), int(sRequest.size())))
        return Fail(sock, CONNECT_UNREACHABLE, kNoProxy, szText, nText);

    std::string sReply;
    bool bTooLong;
    bool bComplete = RecvHeader(sock, &sReply, &bTooLong, 0, nullptr) && !bTooLong;
    // "HTTP/1.0 200" has 12 characters, so anything shorter cannot hold a status.
    if (sReply.size() <= 11)
        return Fail(sock, CONNECT_UNREACHABLE, kNoProxy, szText, nText);
    // Some proxies (tinyproxy) refuse wrong credentials with 401 rather than 407.
    if (StatusLineHas(sReply, "407") || StatusLineHas(sReply, "401"))
        return Fail(sock, CONNECT_AUTH, proxy.bCertUser ? kProxyAuthFailed : kProxyNeedsAuth, szText, nText);
    // A refusal is believed even from a cut-off header, but success needs the blank line:
    // otherwise the rest of the header would be read as server data.
    if (StatusLineHas(sReply, "200") && bComplete)
        return CONNECT_OK;
    return Fail(sock, CONNECT_REFUSED, nullptr, szText, nText);
}

bool IsTunnelStatus(const std::string& sReply)
{
    // A reply shorter than 13 bytes compares unequal, so it counts as refused.
    return sReply.compare(0, 13, kTunnelAccepted) == 0;
}

} // namespace

// Packs 1 to 3 bytes into 24 bits and writes four 6-bit digits, with '=' for digits that have no
// input byte. "Ma" gives 0x4D6100, digits 19, 22 and 4, so "TWE=". Bytes past nCount are not read.
void Base64EncodeGroup(const BYTE* p, int nCount, char* szOut)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    DWORD u = DWORD(p[0]) << 16 | (nCount > 1 ? DWORD(p[1]) << 8 : 0) | (nCount > 2 ? p[2] : 0);
    szOut[0] = kAlphabet[(u >> 18) & 63];
    szOut[1] = kAlphabet[(u >> 12) & 63];
    szOut[2] = nCount > 1 ? kAlphabet[(u >> 6) & 63] : '=';
    szOut[3] = nCount > 2 ? kAlphabet[u & 63] : '=';
}

// szOut needs (n + 2) / 3 * 4 + 1 bytes for n characters; empty text gives an empty string.
void Base64Encode(const char* szText, char* szOut)
{
    size_t n = strlen(szText);
    const BYTE* p = (const BYTE*)szText;
    for (size_t i = 0; i < n; i += 3, szOut += 4)
        Base64EncodeGroup(p + i, int(n - i < 3 ? n - i : 3), szOut);
    *szOut = 0;
}

// Expects a socket already connected to the proxy. Values other than 1 and 2 mean HTTP, even 0,
// which OpenServerConnection keeps away from here.
int ProxyHandshake(ESock& sock, const PROXYSETTINGS& proxy, const char* szHost, UINT uPort, char* szText,
                   size_t nTextSize)
{
    ESockDeadline exchange(sock, CFrameSock::m_sdwExchangeTimeout);
    switch (proxy.iUseProxy) {
    case 1: return Socks5(sock, proxy, szHost, uPort, szText, nTextSize);
    case 2: return Socks4(sock, szHost, uPort, szText, nTextSize);
    default: return HttpConnect(sock, proxy, szHost, uPort, szText, nTextSize);
    }
}

int ConnectViaProxy(ESock& sock, const PROXYSETTINGS& proxy, const char* szHost, UINT uPort, char* szText,
                    size_t nTextSize)
{
    // A port beyond 16 bits in the file is no port, not another one.
    if (proxy.iPort < 1 || proxy.iPort > 65535 || !sock.ConnectTo(proxy.szAddress, UINT(proxy.iPort)))
        return Fail(sock, CONNECT_UNREACHABLE, kNoProxy, szText, nTextSize);
    return ProxyHandshake(sock, proxy, szHost, uPort, szText, nTextSize);
}

// The check at byte 13 ends the wait as soon as the status is wrong, without needing the rest of
// the header. A stream that ends early gives CONNECT_UNREACHABLE; a wrong status or an overlong
// header gives CONNECT_AUTH.
int TunnelHandshake(ESock& sock, char* szText, size_t nTextSize)
{
    ESockDeadline exchange(sock, CFrameSock::m_sdwExchangeTimeout);
    if (!SendAll(sock, kTunnelRequest, int(sizeof kTunnelRequest - 1)))
        return Fail(sock, CONNECT_UNREACHABLE, kTunnelSendFailed, szText, nTextSize);
    std::string sReply;
    bool bTooLong;
    if (!RecvHeader(sock, &sReply, &bTooLong, 13, IsTunnelStatus))
        return Fail(sock, CONNECT_UNREACHABLE, kTunnelRecvFailed, szText, nTextSize);
    if (!IsTunnelStatus(sReply) || bTooLong)
        return Fail(sock, CONNECT_AUTH, kTunnelRefused, szText, nTextSize);
    return CONNECT_OK;
}

int OpenServerConnection(ESock& sock, const char* szHost, UINT uPort, char* szText, size_t nTextSize)
{
    ESockDeadline exchange(sock, CFrameSock::m_sdwExchangeTimeout);
    PROXYSETTINGS proxy;
    ReadProxySettings(&proxy, false);
    SERVERCONFIG config;
    std::string sHost = szHost;
    // The configured host and port replace the caller's before the port check, so they are checked
    // too; a negative iGCPort becomes a huge UINT and fails it.
    if (proxy.bGreenWay) {
        ReadServerConfig(&config);
        sHost = config.szGC;
        uPort = UINT(config.iGCPort);
    }
    // A port beyond 16 bits in the file is no port, not another one.
    if (uPort < 1 || uPort > 65535)
        return Fail(sock, CONNECT_UNREACHABLE, kBadPort, szText, nTextSize);
    int iResult;
    if (proxy.iUseProxy != 0)
        iResult = ConnectViaProxy(sock, proxy, sHost.c_str(), uPort, szText, nTextSize);
    else
        iResult = sock.ConnectTo(sHost.c_str(), uPort) ? CONNECT_OK : CONNECT_REFUSED;
    if (iResult != CONNECT_OK || !proxy.bGreenWay)
        return iResult;
    // Runs over whatever was opened above, so with a proxy in use this exchange travels inside the
    // proxy's connection.
    return TunnelHandshake(sock, szText, nTextSize);
}
