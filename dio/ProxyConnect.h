// Opening the connection to a quote server: directly, through a SOCKS5, SOCKS4 or HTTP CONNECT
// proxy, and through the gateway tunnel. Blocking calls on a socket that already exists; each
// is bounded by the socket's time limits, and the whole by the exchange bound. Both quote
// clients use these.
#pragma once

#include "dio/ServerSettings.h"
#include "include/ESock.h"

#include <cstddef>

// Base64 of RFC 4648 with '=' padding and no line breaks (the text goes into one header line).
void Base64EncodeGroup(const BYTE* pBytes, int nCount, char* szOut); // 4 characters
void Base64Encode(const char* szText, char* szOut); // room for 4 per 3 bytes and a NUL

// Results: CONNECT_OK, CONNECT_REFUSED, CONNECT_UNREACHABLE, CONNECT_AUTH (NormalClnt.h).
// Texts for the user go to szText (GBK, at most nTextSize - 1 bytes).

// Connects to the target through what the user's settings ask for (proxy, gateway tunnel).
int OpenServerConnection(ESock& sock, const char* szHost, UINT uPort, char* szText, size_t nTextSize);
// Connects to the proxy and runs the handshake of proxy.iUseProxy; closes the socket on failure.
int ConnectViaProxy(ESock& sock, const PROXYSETTINGS& proxy, const char* szHost, UINT uPort, char* szText,
                    size_t nTextSize);
// The handshake on a socket connected to the proxy; closes the socket on failure.
int ProxyHandshake(ESock& sock, const PROXYSETTINGS& proxy, const char* szHost, UINT uPort, char* szText,
                   size_t nTextSize);
// The tunnel request and reply on a connection to the gateway; nothing after the reply's blank
// line is read.
int TunnelHandshake(ESock& sock, char* szText, size_t nTextSize);

// Longest proxy or gateway reply header read.
constexpr int PROXY_REPLY_MAX = 8201;
