/*
 * Checks how the quote client gets through SOCKS4, SOCKS5 and HTTP proxies and through the "green
 * way" gateway. The tests write the proxy and server settings first and then build a fresh client,
 * which either runs a whole login and download or a single OpenServerConnection call. The first
 * tests run real proxy programs started by CProxyProcess; the scripted ones replace them with a
 * CTestServer that plays exact bytes. Results are judged by the CONNECT_ or LOGIN_ code, the GBK
 * text in m_szText, the socket left behind and the connections counted at the server.
 */
#include "ProxyProcess.h"
#include "QuoteFixture.h"

#include "dio/ProxyConnect.h"
#include "platform/core/GbkCodec.h"

namespace {

std::string Gbk(const char* szUtf8)
{
    // Expected texts are written in UTF-8 here but m_szText holds GBK, so they are converted
    // before the comparison.
    return GBK(szUtf8);
}

class ProxyTest : public QuoteTest {
protected:
    // iKind is 1 for SOCKS5, 2 for SOCKS4, 3 for HTTP and 0 for no proxy. iPort is an int so that
    // a test can store a port above 65535. The user and password may be stored with bCertUser 0,
    // and the client then does not use them.
    void UseProxy(int iKind, int iPort, const char* szUser = "", const char* szPassword = "", int bCertUser = 0,
                  int bGreenWay = 0)
    {
        PROXYSETTINGS proxy {};
        proxy.iUseProxy = iKind;
        std::snprintf(proxy.szAddress, sizeof proxy.szAddress, "127.0.0.1");
        proxy.iPort = iPort;
        std::snprintf(proxy.szUser, sizeof proxy.szUser, "%s", szUser);
        std::snprintf(proxy.szPassword, sizeof proxy.szPassword, "%s", szPassword);
        proxy.bCertUser = bCertUser;
        proxy.bGreenWay = bGreenWay;
        ASSERT_TRUE(WriteProxySettings(proxy));
    }
    // This only stores where the gateway is. The connect goes there once UseProxy has also been
    // called with bGreenWay 1.
    void UseGateway(uint16_t uPort)
    {
        EXPECT_TRUE(WritePrivateProfileString("Server", "GC", "127.0.0.1", ".\\SERVER.INI"));
        EXPECT_TRUE(WritePrivateProfileString("Server", "GCPort", std::to_string(uPort).c_str(), ".\\SERVER.INI"));
    }
    // A fresh client logs in through the balancer and downloads the configuration and the
    // name table of market 0.
    int LoginAndDownload()
    {
        // Without the reset, Client() would hand back the client of the previous round, with its
        // socket and text.
        m_pClient.reset();
        int r = Client().ConnectAndLoginHistory(nullptr, false);
        // Returning here leaves m_szText as the failed login set it, for the caller to compare.
        if (r != LOGIN_OK)
            return r;
        EXPECT_EQ(Client().DownloadConfigFiles(), 0);
        EXPECT_EQ(Client().CheckVersion(nullptr), 0);
        return r;
    }
};

TEST_F(ProxyTest, LoginThroughDanteWithSocks5AndSocks4)
{
    CQuoteServer& server = StartServer();
    WriteClientSettings(0);
    CProxyProcess dante;
    ASSERT_TRUE(dante.StartDante()) << dante.GetError();
    for (int iKind : {1, 2}) {
        UseProxy(iKind, dante.GetPort());
        // The server counts connections over the whole test, so each round compares with its own
        // starting value. One login through the balancer plus the downloads makes exactly two.
        int nBefore = server.GetConnectionCount();
        EXPECT_EQ(LoginAndDownload(), LOGIN_OK) << iKind << ": " << GbkToUtf8(Client().m_szText);
        EXPECT_EQ(server.GetConnectionCount(), nBefore + 2);
        EXPECT_TRUE(m_rights.HasMarketRight(1, 1));
    }
    EXPECT_FALSE(ClientFile("cfg/mkinfo.cfg").empty());

    // SOCKS5 takes a host name; SOCKS4 refuses it before asking the proxy.
    EXPECT_TRUE(WritePrivateProfileString("Server", "Address", "localhost", ".\\SERVER.INI"));
    UseProxy(1, dante.GetPort());
    EXPECT_EQ(LoginAndDownload(), LOGIN_OK) << GbkToUtf8(Client().m_szText);
    UseProxy(2, dante.GetPort());
    // The same "localhost" setting that has just worked through SOCKS5 must fail here, with a text
    // that names the reason.
    EXPECT_EQ(LoginAndDownload(), LOGIN_NETWORK_ERROR);
    EXPECT_EQ(std::string(Client().m_szText), Gbk("SOCKS4 代理不支持域名。"));
}

// The table calls OpenServerConnection directly to see the exact CONNECT_ result; the end of the
// test then shows which LOGIN_ code a whole login makes of it.
TEST_F(ProxyTest, DanteRefusalsAndAMissingProxy)
{
    StartServer();
    CProxyProcess dante;
    ASSERT_TRUE(dante.StartDante()) << dante.GetError();
    // One closed port serves two purposes: as the target that dante cannot reach, and as the
    // address of a proxy that is not there.
    uint16_t uClosed = CTestServer::GetClosedPort();
    struct CASE {
        const char* szName;
        int iKind;
        int iProxyPort;
        int bCertUser;
        bool bClosedTarget;
        int iConnect;
        // An empty text means that the connect must leave m_szText untouched: a refused target has
        // no message at this level, while trouble with the proxy itself has one.
        const char* szText;
    } cases[] = {
        {"SOCKS5 target refused", 1, dante.GetPort(), 0, true, CONNECT_REFUSED, ""},
        {"SOCKS4 target refused", 2, dante.GetPort(), 0, true, CONNECT_REFUSED, ""},
        {"SOCKS5 asking for a method the proxy lacks", 1, dante.GetPort(), 1, false, CONNECT_AUTH, "代理服务器认证失败。"},
        {"no proxy there", 1, uClosed, 0, false, CONNECT_UNREACHABLE, "无法连接代理服务器。"},
        {"no HTTP proxy there", 3, uClosed, 0, false, CONNECT_UNREACHABLE, "无法连接代理服务器。"},
        {"the proxy's port plus 65536", 1, dante.GetPort() + 65536, 0, false, CONNECT_UNREACHABLE, "无法连接代理服务器。"},
    };
    for (const CASE& c : cases) {
        // The last case keeps the low 16 bits of a working proxy port. With dante on 1080 the
        // setting is 66616, and a port cut to 16 bits would reach dante and succeed instead of
        // giving CONNECT_UNREACHABLE.
        UseProxy(c.iKind, c.iProxyPort, "user", "secret", c.bCertUser);
        m_pClient.reset();
        // Cleared so that an empty expected text proves that this call wrote nothing.
        Client().m_szText[0] = 0;
        // No login runs here to prepare the socket, so it is created before OpenServerConnection
        // uses it.
        ASSERT_TRUE(Client().Create(SOCK_STREAM, 0, AF_INET));
        EXPECT_EQ(Client().OpenServerConnection("127.0.0.1", c.bClosedTarget ? uClosed : m_pServer->GetPort()),
                  c.iConnect)
            << c.szName;
        EXPECT_EQ(std::string(Client().m_szText), Gbk(c.szText)) << c.szName;
        // Every failed connect must also give up its socket, so that the client does not keep a
        // half-open tunnel.
        EXPECT_EQ(Client().m_hSocket, INVALID_SOCKET) << c.szName;
    }
    // The login maps a refused connection to "server unreachable", the rest to network errors.
    WriteClientSettings(1);
    // WriteClientSettings(1) turns the balancer off and the login then uses Port1. The closed port
    // there makes dante report a refused target, whereas uClosed as the proxy port below means
    // that no proxy answers.
    EXPECT_TRUE(WritePrivateProfileString("Server", "Port1", std::to_string(uClosed).c_str(), ".\\SERVER.INI"));
    UseProxy(1, dante.GetPort());
    EXPECT_EQ(LoginAndDownload(), LOGIN_NO_SERVER);
    UseProxy(1, uClosed);
    EXPECT_EQ(LoginAndDownload(), LOGIN_NETWORK_ERROR);
}

TEST_F(ProxyTest, MicrosocksWithUserAndPassword)
{
    StartServer();
    WriteClientSettings(0);
    CProxyProcess microsocks;
    ASSERT_TRUE(microsocks.StartMicrosocks("user", "secret")) << microsocks.GetError();
    UseProxy(1, microsocks.GetPort(), "user", "secret", 1);
    EXPECT_EQ(LoginAndDownload(), LOGIN_OK) << GbkToUtf8(Client().m_szText);

    // A wrong password and a missing common method end in the same text, so the last case below
    // differs from this one only in bCertUser.
    UseProxy(1, microsocks.GetPort(), "user", "wrong", 1);
    EXPECT_EQ(LoginAndDownload(), LOGIN_NETWORK_ERROR);
    EXPECT_EQ(std::string(Client().m_szText), Gbk("代理服务器认证失败。"));
    // Without credentials the proxy accepts no method the client offers.
    UseProxy(1, microsocks.GetPort(), "user", "secret", 0);
    // The stored user and password do not count while bCertUser is 0. The proxy answers that no
    // offered method suits it, which gives the "failed" text and not the "authentication needed"
    // one.
    EXPECT_EQ(LoginAndDownload(), LOGIN_NETWORK_ERROR);
    EXPECT_EQ(std::string(Client().m_szText), Gbk("代理服务器认证失败。"));
}

TEST_F(ProxyTest, TinyproxyWithAndWithoutBasicAuthentication)
{
    CQuoteServer& server = StartServer();
    WriteClientSettings(0);
    // Each round has its own tinyproxy, which the destructor stops at the end of the round, also
    // when the round leaves through continue.
    for (bool bAuth : {false, true}) {
        CProxyProcess tinyproxy;
        // The quote server's port becomes the single port that tinyproxy lets CONNECT reach. An
        // empty user leaves authentication off.
        ASSERT_TRUE(tinyproxy.StartTinyproxy(server.GetPort(), bAuth ? "user" : "", bAuth ? "secret" : ""))
            << tinyproxy.GetError();
        // The credentials are stored in both rounds, and bAuth alone decides whether the client
        // sends them.
        UseProxy(3, tinyproxy.GetPort(), "user", "secret", bAuth);
        EXPECT_EQ(LoginAndDownload(), LOGIN_OK) << bAuth << ": " << GbkToUtf8(Client().m_szText);
        if (!bAuth) {
            // A port outside ConnectPort: 403.
            m_pClient.reset();
            ASSERT_TRUE(Client().Create(SOCK_STREAM, 0, AF_INET));
            EXPECT_EQ(Client().OpenServerConnection("127.0.0.1", CTestServer::GetClosedPort()), CONNECT_REFUSED);
            // The remaining cases need a proxy that asks for credentials.
            continue;
        }
        UseProxy(3, tinyproxy.GetPort(), "user", "wrong", 1);
        EXPECT_EQ(LoginAndDownload(), LOGIN_NETWORK_ERROR);
        EXPECT_EQ(std::string(Client().m_szText), Gbk("代理服务器认证失败。"));
        // With nothing sent the text says that authentication is needed; with wrong credentials,
        // as above, it says that authentication failed.
        UseProxy(3, tinyproxy.GetPort(), "user", "secret", 0);
        EXPECT_EQ(LoginAndDownload(), LOGIN_NETWORK_ERROR);
        EXPECT_EQ(std::string(Client().m_szText), Gbk("代理服务器需要身份验证。"));
        // Credentials long enough for a Base64 text of over 72 characters stay on one line.
        std::string sLong(30, 'u');
        // "user:password" is 30 + 1 + 30 = 61 bytes here, which Base64 turns into 21 groups of 4,
        // or 84 characters. A line break inside them would split the request header, and the proxy
        // would no longer answer with a plain refusal of the credentials.
        UseProxy(3, tinyproxy.GetPort(), sLong.c_str(), std::string(30, 'p').c_str(), 1);
        EXPECT_EQ(LoginAndDownload(), LOGIN_NETWORK_ERROR);
        EXPECT_EQ(std::string(Client().m_szText), Gbk("代理服务器认证失败。"));
    }
}

TEST_F(ProxyTest, GatewayTunnelDirectAndThroughAProxy)
{
    CQuoteServer& server = StartServer();
    WriteClientSettings(0);
    // The configured servers are unreachable: everything goes to the gateway.
    EXPECT_TRUE(WritePrivateProfileString("Server", "Address", "127.0.0.2", ".\\SERVER.INI"));
    EXPECT_TRUE(WritePrivateProfileString("Server", "Port", std::to_string(CTestServer::GetClosedPort()).c_str(), ".\\SERVER.INI"));
    // The test server plays the gateway itself: it answers the tunnel request and then speaks the
    // quote protocol on the same connection.
    UseGateway(server.GetPort());
    // Kind 0 with bGreenWay 1 goes straight to the gateway. The second half keeps the gateway but
    // reaches it through dante, so two handshakes follow each other on one socket.
    UseProxy(0, 0, "", "", 0, 1);
    EXPECT_EQ(LoginAndDownload(), LOGIN_OK) << GbkToUtf8(Client().m_szText);

    CProxyProcess dante;
    ASSERT_TRUE(dante.StartDante()) << dante.GetError();
    UseProxy(1, dante.GetPort(), "", "", 0, 1);
    EXPECT_EQ(LoginAndDownload(), LOGIN_OK) << GbkToUtf8(Client().m_szText);
    ASSERT_TRUE(Client().EnableAsync());
    // The global points at the fixture's client only while the request runs, and is cleared before
    // the fixture destroys that client.
    g_pNormalClnt = &Client();
    RequestRecord r {};
    r.m_byKind = REQ_BROKER_QUEUE;
    std::snprintf(r.m_szCode, sizeof r.m_szCode, "000001");
    EnqueueRequest(r);
    // The request count falling back to 0 shows that the tunnel still carries traffic after the
    // login, once the client has gone over to asynchronous work.
    EXPECT_TRUE(PumpMessagesUntil([] { return g_nReqCount == 0; }));
    g_pNormalClnt = nullptr;
}

// A port past 16 bits would connect to its low 16 bits: every server port of the file is
// refused instead, with the reason.
TEST_F(ProxyTest, ServerPortsPastSixteenBitsAreRefused)
{
    CQuoteServer& server = StartServer();
    // The low 16 bits are the server's real port: with the server on 5000 this is "70536". A
    // client that cut the number would therefore connect, and the connection count would show it.
    const std::string sWrapped = std::to_string(server.GetPort() + 65536);
    const char* f = ".\\SERVER.INI";
    // Each row pairs a key with the settings that make the login use it: Port with the balancer,
    // Port1 without it, GCPort with the gateway.
    struct CASE {
        const char* szKey;
        int bNoBalancer;
        int bGreenWay;
    } cases[] = {{"Port", 0, 0}, {"Port1", 1, 0}, {"GCPort", 1, 1}};
    for (const CASE& c : cases) {
        WriteClientSettings(c.bNoBalancer);
        UseGateway(server.GetPort());
        UseProxy(0, 0, "", "", 0, c.bGreenWay);
        // This has to come after UseGateway, which has just stored a valid GCPort and would
        // overwrite the bad one.
        EXPECT_TRUE(WritePrivateProfileString("Server", c.szKey, sWrapped.c_str(), f));
        m_pClient.reset();
        EXPECT_EQ(Client().ConnectAndLoginHistory(nullptr, false), LOGIN_NETWORK_ERROR) << c.szKey;
        EXPECT_EQ(GbkToUtf8(Client().m_szText), "服务器端口应为1到65535之间的数字。") << c.szKey;
    }
    // The refusal must come before any connect, so the server has seen nobody.
    EXPECT_EQ(server.GetConnectionCount(), 0);
    // The real-time port.
    UseProxy(0, 0);
    WriteClientSettings(1);
    // The address is the test server's own, so a port cut to 16 bits would reach it here as well.
    EXPECT_TRUE(WritePrivateProfileString("Server", "dsAddr", "127.0.0.1", f));
    EXPECT_TRUE(WritePrivateProfileString("Server", "Port2", sWrapped.c_str(), f));
    TRealDataClnt live;
    // This client reports the failed login as 0, not as a LOGIN_ code, so the text below is what
    // shows the reason.
    EXPECT_EQ(live.ConnectAndLogin(), 0);
    EXPECT_EQ(GbkToUtf8(live.m_szText), "服务器端口应为1到65535之间的数字。");
    EXPECT_EQ(server.GetConnectionCount(), 0);
}

// Scripted proxies and gateways whose replies the real ones never give.
class ScriptedProxyTest : public ProxyTest {
protected:
    // Starts fnScript as the proxy, or as the gateway when bGreenWay is set, and returns the
    // CONNECT_ result of one connect to it. The client stays open afterwards, so a test can go on
    // reading from the same socket.
    int Open(int iKind, CTestServer::SCRIPT fnScript, int bGreenWay = 0, int bCertUser = 0)
    {
        // The client closes first: the last script, waiting for more, then ends at once.
        m_pClient.reset();
        m_pScript = std::make_unique<CTestServer>(fnScript);
        if (bGreenWay) {
            UseGateway(m_pScript->GetPort());
            // The proxy port is 0 because the callers that use the gateway pass kind 0, with no
            // proxy in front of it.
            UseProxy(iKind, 0, "", "", 0, 1);
        } else {
            UseProxy(iKind, m_pScript->GetPort(), "user", "secret", bCertUser);
        }
        Client().m_szText[0] = 0;
        EXPECT_TRUE(Client().Create(SOCK_STREAM, 0, AF_INET));
        // The name is never resolved here: it goes to the proxy as it stands. Its 14 characters
        // fix the length of the SOCKS5 request that the scripts read. SOCKS4 would refuse a name,
        // so kind 2 is not used with Open.
        return Client().OpenServerConnection("server.example", 13152);
    }
    // After a successful handshake the next bytes are a frame header.
    bool NextIsFrame()
    {
        // A handshake that reads one byte too many or too few shifts the stream, and the type
        // would then not be 77.
        return Client().RecvHeaderSync() && Client().m_Head.m_byType == 77;
    }

    // Kept in the fixture so that the script still runs after Open has returned, while NextIsFrame
    // reads what it sent.
    std::unique_ptr<CTestServer> m_pScript;
};

std::string Header77()
{
    FrameHeader head = MakeFrameHeader(77, 0);
    // The length is given because the header is binary and may hold zero bytes, which would end a
    // plain C string.
    return std::string((const char*)&head, sizeof head);
}

// Each script sends a frame header directly behind its handshake reply, so success means that the
// client consumed the reply exactly, however it was cut up.
TEST_F(ScriptedProxyTest, RepliesAreReadToTheirFullLength)
{
    // SOCKS5 with a bound address given as a long host name, arriving in pieces.
    EXPECT_EQ(Open(1, [](CTestPeer& peer) {
                  std::string sHello = peer.Recv(3);
                  // The explicit length keeps the zero byte, here and in the other SOCKS replies.
                  peer.Send(std::string("\x05\x00", 2));
                  // A SOCKS5 request with a host name has 4 fixed bytes, a length byte, the 14
                  // characters of "server.example" and 2 port bytes, 21 in all.
                  std::string sRequest = peer.Recv(7 + 14);
                  // Type 3 announces a host name and 0x20 its 32 characters. With the 2 port bytes
                  // the reply is 5 + 32 + 2 = 39 bytes long.
                  std::string sReply("\x05\x00\x00\x03\x20", 5);
                  sReply += std::string(32, 'h') + "\x12\x34";
                  // The first piece ends after one character of the name, so a reader that takes a
                  // single receive for the whole reply would stop too early.
                  peer.Send(sReply.substr(0, 6));
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
                  peer.Send(sReply.substr(6) + Header77());
                  // The awaited text does not come, so this holds the connection open until the
                  // client closes it or two seconds have passed.
                  peer.RecvUntil("never", 2000);
              }),
              CONNECT_OK);
    EXPECT_TRUE(NextIsFrame());

    // SOCKS5 with an IPv6 bound address.
    EXPECT_EQ(Open(1, [](CTestPeer& peer) {
                  peer.Recv(3);
                  peer.Send(std::string("\x05\x00", 2));
                  peer.Recv(21);
                  // An IPv6 address takes 16 bytes and the port 2, hence the 18 bytes after the
                  // four fixed ones.
                  peer.Send(std::string("\x05\x00\x00\x04", 4) + std::string(18, '\x01') + Header77());
                  peer.RecvUntil("never", 2000);
              }),
              CONNECT_OK);
    EXPECT_TRUE(NextIsFrame());

    // HTTP in small pieces, the blank line last.
    EXPECT_EQ(Open(3, [](CTestPeer& peer) {
                  peer.RecvUntil("\r\n\r\n");
                  // The cuts fall inside the status code and between the last CR and LF, so
                  // neither may be judged from one piece alone.
                  for (std::string s : {"HTTP/1.1 2", "00 Connection est", "ablished\r\nVia: x\r\n", "\r", "\n"}) {
                      peer.Send(s);
                      std::this_thread::sleep_for(std::chrono::milliseconds(10));
                  }
                  peer.Send(Header77());
                  peer.RecvUntil("never", 2000);
              }),
              CONNECT_OK);
    EXPECT_TRUE(NextIsFrame());

    // The gateway's blank line, and the quote protocol right after it.
    EXPECT_EQ(Open(0,
                   [](CTestPeer& peer) {
                       // The gateway is asked for this fixed target, not for the
                       // server.example:13152 that Open passed in.
                       EXPECT_EQ(peer.RecvUntil("\r\n\r\n"),
                                 "CONNECT 127.0.0.1:80 HTTP/1.0\r\nUser-Agent: Mirq/1.0\r\n\r\n");
                       peer.Send("HTTP/1.0 200 OK\r\nX: y\r\n\r\n" + Header77());
                       peer.RecvUntil("never", 2000);
                   },
                   1),
              CONNECT_OK);
    EXPECT_TRUE(NextIsFrame());
}

TEST_F(ScriptedProxyTest, TheHttpStatusIsFoundAnywhereInTheStatusLineWhateverItsCase)
{
    // The first version-and-code pair in the status line decides: "HTTP/1.1 407 HTTP/1.1 200" is a
    // 407. Later header lines do not count, so the 502 stays a refusal despite its X-Upstream
    // line. Three digits are read, which makes "2000" a 200.
    struct CASE {
        const char* szReply;
        int iResult;
    } cases[] = {
        {"http/1.1 200 connection established\r\n\r\n", CONNECT_OK},
        {"  Http/1.0 200 OK\r\n\r\n", CONNECT_OK},
        {"XHTTP/1.1 200\r\n\r\n", CONNECT_OK},
        {"HTTP/1.1 407 HTTP/1.1 200\r\n\r\n", CONNECT_AUTH},
        {"proxy: http/1.0 407 go away\r\n\r\n", CONNECT_AUTH},
        {"HTTP/1.1 502 Bad Gateway\r\nX-Upstream: HTTP/1.1 200\r\n\r\n", CONNECT_REFUSED},
        {"HTTP/1.1 401 Unauthorized\r\n\r\n", CONNECT_AUTH}, // tinyproxy's answer to wrong credentials
        {"HTTP/1.1 2000\r\n\r\n", CONNECT_OK},
    };
    for (const CASE& c : cases) {
        std::string sReply = c.szReply;
        EXPECT_EQ(Open(3,
                       [sReply](CTestPeer& peer) {
                           peer.RecvUntil("\r\n\r\n");
                           peer.Send(sReply + Header77());
                           peer.RecvUntil("never", 2000);
                       }),
                  c.iResult)
            << c.szReply;
        // Success must leave the stream at the frame header; failure must leave no socket.
        if (c.iResult == CONNECT_OK)
            EXPECT_TRUE(NextIsFrame()) << c.szReply;
        else
            EXPECT_EQ(Client().m_hSocket, INVALID_SOCKET) << c.szReply;
    }
}

TEST_F(ScriptedProxyTest, BadRepliesGiveTheirResultsAndTexts)
{
    // Builds a script that waits for the request, sends one reply and ends its sending side.
    auto reply = [](std::string sReply, size_t nRequest = 0) {
        return [sReply, nRequest](CTestPeer& peer) {
            if (nRequest)
                peer.Recv(nRequest);
            else
                peer.RecvUntil("\r\n\r\n");
            peer.Send(sReply);
            // The client then sees the end of a short reply at once and does not have to wait for
            // its timeout.
            peer.ShutdownSend();
            peer.RecvUntil("never", 1000);
        };
    };
    // Builds a SOCKS5 script from its three answers. An empty sAuth leaves out the password
    // exchange, and an empty sConnect serves the cases in which the client gives up earlier.
    auto socks5 = [](std::string sMethod, std::string sAuth, std::string sConnect) {
        return [=](CTestPeer& peer) {
            peer.Recv(3);
            peer.Send(sMethod);
            if (!sAuth.empty()) {
                // The password message holds a version, a length, "user", another length and
                // "secret": 2 + 4 + 1 + 6 = 13 bytes.
                peer.Recv(2 + 4 + 1 + 6);
                peer.Send(sAuth);
            }
            peer.Recv(7 + 14);
            peer.Send(sConnect);
            peer.ShutdownSend();
            peer.RecvUntil("never", 1000);
        };
    };
    // A complete success reply with an IPv4 address has ten bytes. The case that is cut short
    // sends seven of them, which ends inside the address.
    std::string sOk("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x50", 10);
    struct CASE {
        const char* szName;
        int iKind;
        CTestServer::SCRIPT fn;
        int bGreenWay;
        int bCertUser;
        // "HTTP/1.0 20" has 11 bytes and lacks the last digit of its code, so it counts as no
        // answer from the proxy. A whole 200 without its blank line is a refusal. The gateway is
        // stricter: it must answer HTTP/1.0, and the same 200 under HTTP/1.1 is CONNECT_AUTH.
        int iResult;
        // A SOCKS5 proxy that picks the password method although it was not offered gives the
        // "needed" text; one that accepts no method, or answers with version 4, gives the "failed"
        // text. For the gateway, breaking off and an endless header have different texts.
        const char* szText;
    } cases[] = {
        {"HTTP 407 without credentials", 3, reply("HTTP/1.0 407 Proxy Authentication Required\r\n\r\n"), 0, 0, CONNECT_AUTH,
         "代理服务器需要身份验证。"},
        {"HTTP 407 with credentials", 3, reply("HTTP/1.1 407 Denied\r\n\r\n"), 0, 1, CONNECT_AUTH, "代理服务器认证失败。"},
        {"HTTP 502", 3, reply("HTTP/1.1 502 Bad Gateway\r\n\r\n"), 0, 0, CONNECT_REFUSED, ""},
        {"HTTP reply of 11 bytes", 3, reply("HTTP/1.0 20"), 0, 0, CONNECT_UNREACHABLE, "无法连接代理服务器。"},
        {"HTTP 200 cut before its blank line", 3, reply("HTTP/1.0 200 OK\r\n"), 0, 0, CONNECT_REFUSED, ""},
        {"HTTP header without end", 3, reply("HTTP/1.0 200 OK\r\n" + std::string(9000, 'x')), 0, 0, CONNECT_REFUSED, ""},
        {"SOCKS5 proxy wants a password", 1, socks5(std::string("\x05\x02", 2), "", ""), 0, 0, CONNECT_AUTH,
         "代理服务器需要身份验证。"},
        {"SOCKS5 no acceptable method", 1, socks5(std::string("\x05\xff", 2), "", ""), 0, 1, CONNECT_AUTH, "代理服务器认证失败。"},
        {"SOCKS5 wrong version", 1, socks5(std::string("\x04\x00", 2), "", ""), 0, 0, CONNECT_AUTH, "代理服务器认证失败。"},
        {"SOCKS5 password refused", 1, socks5(std::string("\x05\x02", 2), std::string("\x01\x01", 2), ""), 0, 1, CONNECT_AUTH,
         "代理服务器认证失败。"},
        {"SOCKS5 rule blocks", 1, socks5(std::string("\x05\x00", 2), "", std::string("\x05\x02\x00\x01", 4)), 0, 0,
         CONNECT_REFUSED, ""},
        {"SOCKS5 reply cut short", 1, socks5(std::string("\x05\x00", 2), "", sOk.substr(0, 7)), 0, 0, CONNECT_REFUSED, ""},
        {"SOCKS5 unknown address type", 1, socks5(std::string("\x05\x00", 2), "", std::string("\x05\x00\x00\x07\x00", 5)), 0, 0,
         CONNECT_REFUSED, ""},
        {"gateway speaks HTTP/1.1", 0, reply("HTTP/1.1 200 OK\r\n\r\n"), 1, 0, CONNECT_AUTH, "认证失败，无法通过绿色通道中转。"},
        {"gateway refuses", 0, reply("HTTP/1.0 403 Forbidden\r\n\r\n"), 1, 0, CONNECT_AUTH, "认证失败，无法通过绿色通道中转。"},
        {"gateway breaks off", 0, reply("HTTP/1.0 200 Conn"), 1, 0, CONNECT_UNREACHABLE, "接收数据失败，无法通过绿色通道中转。"},
        {"gateway header without end", 0, reply("HTTP/1.0 200 " + std::string(9000, 'x')), 1, 0, CONNECT_AUTH,
         "认证失败，无法通过绿色通道中转。"},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(Open(c.iKind, c.fn, c.bGreenWay, c.bCertUser), c.iResult) << c.szName;
        EXPECT_EQ(std::string(Client().m_szText), Gbk(c.szText)) << c.szName;
        EXPECT_EQ(Client().m_hSocket, INVALID_SOCKET) << c.szName;
    }
}

// Proxies and a gateway whose replies come a byte every 100 ms without end: every receive gets
// its byte within its own limit, and the bound of the whole exchange ends the connect.
TEST_F(ScriptedProxyTest, ATricklingProxyOrGatewayIsGivenUpAtTheExchangeBound)
{
    // The bound is a static shared by all clients, so the destructor puts it back however the test
    // ends.
    struct RESTORE {
        DWORD dwBound;
        ~RESTORE() { CFrameSock::m_sdwExchangeTimeout = dwBound; }
    } restore {CFrameSock::m_sdwExchangeTimeout};
    // The old value must already be saved in restore when this line overwrites it.
    const DWORD dwBound = CFrameSock::m_sdwExchangeTimeout = 1000;
    // fnLead plays a valid beginning, after which one byte follows every 100 ms.
    auto trickle = [](std::function<void(CTestPeer&)> fnLead) {
        return [fnLead](CTestPeer& peer) {
            fnLead(peer);
            // 600 bytes would last a minute, far beyond the bound, but Send fails and ends the
            // loop soon after the client has closed.
            for (int i = 0; i < 600 && peer.Send("x"); i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        };
    };
    const struct {
        const char* szName;
        int iKind;
        int bGreenWay;
        CTestServer::SCRIPT fn;
        int iResult;
    } cases[] = {
        {"HTTP", 3, 0, trickle([](CTestPeer& peer) {
             peer.RecvUntil("\r\n\r\n");
             peer.Send("HTTP/1.0 200 OK\r\nX: ");
         }),
         CONNECT_REFUSED},
        {"SOCKS5", 1, 0, trickle([](CTestPeer& peer) {
             peer.Recv(3);
             peer.Send(std::string("\x05\x00", 2));
             peer.Recv(7 + 14);
             // The name and port need 257 more bytes, about 26 seconds at this pace. Without the
             // bound the connect would succeed in the end.
             peer.Send(std::string("\x05\x00\x00\x03\xff", 5)); // a bound name of 255 bytes follows
         }),
         CONNECT_REFUSED},
        {"gateway", 0, 1, trickle([](CTestPeer& peer) {
             peer.RecvUntil("\r\n\r\n");
             peer.Send("HTTP/1.0 200 ");
         }),
         CONNECT_UNREACHABLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        const DWORD dwStart = GetTickCount();
        EXPECT_EQ(Open(c.iKind, c.fn, c.bGreenWay), c.iResult);
        // One second is allowed on top of the bound for a slow machine. The unsigned difference
        // stays right when the tick count wraps.
        EXPECT_LT(GetTickCount() - dwStart, dwBound + 1000);
        EXPECT_EQ(Client().m_hSocket, INVALID_SOCKET);
    }
}

TEST_F(ScriptedProxyTest, ASilentProxyTimesOut)
{
    StartServer();
    TNormalClnt::m_sdwIoTimeout = 300;
    for (int iKind : {1, 2, 3}) {
        auto tStart = std::chrono::steady_clock::now();
        // The proxy accepts and stays silent for up to three seconds, longer than the two allowed
        // below, so the client's own 300 ms limit has to end the wait.
        m_pScript = std::make_unique<CTestServer>([](CTestPeer& peer) { peer.RecvUntil("never", 3000); });
        UseProxy(iKind, m_pScript->GetPort());
        m_pClient.reset();
        WriteClientSettings(1);
        // The address is numeric because SOCKS4 refuses a host name before it asks the proxy, and
        // the silence would then not be tested.
        EXPECT_TRUE(WritePrivateProfileString("Server", "Address", "127.0.0.1", ".\\SERVER.INI"));
        // A silent SOCKS4 proxy ends like a refused target, a silent SOCKS5 or HTTP proxy like a
        // network error.
        EXPECT_EQ(Client().ConnectAndLoginHistory(nullptr, false), iKind == 2 ? LOGIN_NO_SERVER : LOGIN_NETWORK_ERROR)
            << iKind;
        EXPECT_LT(std::chrono::steady_clock::now() - tStart, std::chrono::seconds(2));
    }
}

} // namespace
