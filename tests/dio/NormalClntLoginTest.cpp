/*
 * Drives the quote client through login, version check, configuration and name table downloads,
 * and password change, against local servers that answer properly or with a chosen fault. A test
 * starts a server, writes the client's settings, drops the old client with m_pClient.reset() and
 * then calls Client(), whose steps must begin with a successful login unless login or the password
 * change is itself under test. Results are judged on three sides: the client's return codes and
 * memory, the files in its folder, and the frames the server recorded. The paths are relative to
 * the client's bin folder, so the current directory matters. The timeouts and market table are
 * process-wide, so a test that changes them has to think of what runs next.
 */
#include "QuoteFixture.h"

#include "dio/HistoryRequests.h"
#include "platform/core/GbkCodec.h"
#include "support/TestServer.h"
#include "tools/demogen/DemoTree.h"

#include <sys/stat.h>

namespace {

// Expected texts are written here in UTF-8 while the client holds its messages and names in GBK,
// so they are converted before a byte comparison.
std::string Gbk(const char* szUtf8)
{
    return GBK(szUtf8);
}

// Picks the recorded frames of one type, in the order received, and returns copies, so a result
// taken earlier does not grow with later traffic. The server's record spans connections: after a
// second login or download the counts include the frames of the first.
std::vector<RECEIVEDFRAME> FramesOfType(CQuoteServer& server, BYTE byType)
{
    std::vector<RECEIVEDFRAME> out;
    for (const RECEIVEDFRAME& f : server.GetReceived()) {
        if (f.byType == byType)
            out.push_back(f);
    }
    return out;
}

class LoginTest : public QuoteTest {
protected:
    // Owned by the fixture rather than by the code that starts it, because the client goes on
    // talking to the scripted server after the login helper has returned.
    std::unique_ptr<CTestServer> m_pScript;
};

TEST_F(LoginTest, DirectLoginTakesRightsFromTheAnswer)
{
    // With the balancer turned off the client makes one connection and sends one type 3 login,
    // whose answer alone must supply the rights checked below.
    CQuoteServer& server = StartServer();
    WriteClientSettings(1);
    ASSERT_EQ(Client().ConnectAndLoginHistory(nullptr, false), LOGIN_OK) << Client().m_szText;
    EXPECT_EQ(server.GetConnectionCount(), 1);
    std::vector<RECEIVEDFRAME> logins = FramesOfType(server, 3);
    ASSERT_EQ(logins.size(), 1u);
    ASSERT_EQ(logins[0].sBody.size(), 64u);
    // The length is given explicitly so that the terminating zero is part of the comparison: the
    // name field must hold "demo" and then end.
    EXPECT_EQ(std::string(logins[0].sBody.data(), 5), std::string("demo\0", 5));
    // The last four bytes of the 64-byte login tell the two ways apart: 2 for this direct login, 0
    // for the login to the balancer in the next test.
    EXPECT_EQ(GetWireU32(logins[0].sBody.data() + 60), 2u);
    EXPECT_EQ(GetWireU16(logins[0].sBody.data() + 28), 1u); // Network's default
    EXPECT_TRUE(m_rights.HasMarketRight(0, 1));
    EXPECT_TRUE(m_rights.HasMarketRight(3, 0));
    EXPECT_FALSE(m_rights.HasMarketRight(3, 1));
    EXPECT_FALSE(m_rights.HasMarketRight(4, 0));
    EXPECT_TRUE(m_rights.HasFeatureRight(1));
    EXPECT_FALSE(m_rights.HasFeatureRight(33));
    char szAddr[32];
    // Login also writes to the settings file, so the address is read back from there and not from
    // the client's memory.
    GetPrivateProfileString("Server", "dsAddr", "", szAddr, sizeof szAddr, ".\\SERVER.INI");
    EXPECT_STREQ(szAddr, "127.0.0.1");
    EXPECT_EQ(Client().m_stLogin.wYear, 2024);
    EXPECT_EQ(Client().m_stLogin.wHour, 2);
    EXPECT_TRUE(Client().EnableAsync());
}

TEST_F(LoginTest, BalancerLoginPresentsTheServerInformation)
{
    CQuoteServer& server = StartServer();
    WriteClientSettings(0);
    // Two connections are expected: a type 3 login to the balancer, whose answer is stored in
    // dsinfo.dat, then a type 207 login that hands parts of that answer to the data server.
    ASSERT_EQ(Client().ConnectAndLoginHistory(nullptr, false), LOGIN_OK) << Client().m_szText;
    EXPECT_EQ(server.GetConnectionCount(), 2);
    std::string sInfo = server.MakeServerInfo();
    EXPECT_TRUE(ClientFile("cfg/dsinfo.dat") == sInfo);
    std::vector<RECEIVEDFRAME> second = FramesOfType(server, 207);
    ASSERT_EQ(second.size(), 1u);
    const std::string& b = second[0].sBody;
    ASSERT_EQ(b.size(), 160u);
    EXPECT_EQ(GetWireU16(b.data() + 28), 2u);
    // The request repacks the server information field by field. Bytes 2 to 97 go to offset 30, 98
    // to 113 to offset 126, and 118 to 127 to offset 142 in three pieces. Bytes 114 to 117 are
    // left out, and the request's last eight bytes stay zero, which makes 160 in all.
    EXPECT_EQ(b.substr(30, 96), sInfo.substr(2, 96));
    EXPECT_EQ(b.substr(126, 16), sInfo.substr(98, 16));
    EXPECT_EQ(b.substr(142, 4), sInfo.substr(118, 4));
    EXPECT_EQ(b.substr(146, 2), sInfo.substr(122, 2));
    EXPECT_EQ(b.substr(148, 4), sInfo.substr(124, 4));
    EXPECT_EQ(b.substr(152), std::string(8, '\0'));
    EXPECT_EQ(GetWireU32(FramesOfType(server, 3).at(0).sBody.data() + 60), 0u);

    // Again from the cached information: no balancer contact, one connection more.
    m_pClient.reset();
    // Cleared so that the right checked at the end can come only from the cached login and not be
    // left over from the first one.
    m_rights = UserRights {};
    ASSERT_EQ(Client().ConnectAndLoginHistory(nullptr, true), LOGIN_OK);
    EXPECT_EQ(server.GetConnectionCount(), 3);
    EXPECT_EQ(FramesOfType(server, 3).size(), 1u);
    EXPECT_TRUE(m_rights.HasMarketRight(2, 0));
}

TEST_F(LoginTest, FailuresGiveTheirResultsAndTexts)
{
    // One row is one failed login. The fault applies to the server's answer to byFaultType: 3 is
    // the first login, 207 the one to the data server after a balancer. A row with QFAULT_NONE
    // fails through its password or its missing cache instead.
    struct CASE {
        const char* szName;
        QUOTEFAULT fault;
        BYTE byFaultType;
        int bNoBalancer;
        const char* szPassword;
        bool bCached;
        int iResult;
        const char* szText;
    } cases[] = {
        {"wrong password", QFAULT_NONE, 0, 1, "nope", false, LOGIN_REFUSED, "用户名或密码错误。"},
        {"wrong password at balancer", QFAULT_NONE, 0, 0, "nope", false, LOGIN_REFUSED, "用户名或密码错误。"},
        {"unknown answer type", QFAULT_UNKNOWN_TYPE, 3, 1, "demo", false, LOGIN_REFUSED, "未知错误。"},
        {"data server refuses", QFAULT_UNKNOWN_TYPE, 207, 0, "demo", false, LOGIN_REFUSED, "未知错误。"},
        {"bad magic", QFAULT_BAD_MAGIC, 3, 1, "demo", false, LOGIN_NETWORK_ERROR, "网络连接发生错误。"},
        {"body length 8193", QFAULT_LONG_BODY, 3, 0, "demo", false, LOGIN_NETWORK_ERROR, "网络连接发生错误。"},
        {"index past count", QFAULT_INDEX_PAST_COUNT, 3, 1, "demo", false, LOGIN_NETWORK_ERROR, "网络连接发生错误。"},
        {"count zero", QFAULT_COUNT_ZERO, 207, 0, "demo", false, LOGIN_NETWORK_ERROR, "网络连接发生错误。"},
        {"corrupt LZW", QFAULT_BAD_LZW, 3, 1, "demo", false, LOGIN_NETWORK_ERROR, "网络连接发生错误。"},
        {"silent server", QFAULT_NO_ANSWER, 3, 1, "demo", false, LOGIN_NETWORK_ERROR, "网络连接发生错误。"},
        {"no cached information", QFAULT_NONE, 0, 0, "demo", true, LOGIN_NO_SERVER, ""},
    };
    // Only a silent server is waited out: every other case is decided by what arrives.
    const DWORD dwTimeout = TNormalClnt::m_sdwIoTimeout;
    for (const CASE& c : cases) {
        // The limit is static and outlives the client. The last row is not a silent server, so the
        // loop ends with the default back in place; a silent row put last would leave 500 behind.
        TNormalClnt::m_sdwIoTimeout = c.fault == QFAULT_NO_ANSWER ? 500 : dwTimeout;
        StartFaultyServer(c.fault, c.byFaultType);
        WriteClientSettings(c.bNoBalancer, "demo", c.szPassword);
        m_pClient.reset();
        // An earlier row that got through the balancer may have left its server information here.
        // The row that asks for a cached login needs the file to be absent, and then fails without
        // any text.
        DeleteFile("..\\cfg\\dsinfo.dat");
        EXPECT_EQ(Client().ConnectAndLoginHistory(nullptr, c.bCached), c.iResult) << c.szName;
        EXPECT_EQ(std::string(Client().m_szText), Gbk(c.szText)) << c.szName;
        // A failed login must not keep its socket, whichever step it failed at.
        EXPECT_EQ(Client().m_hSocket, INVALID_SOCKET) << c.szName;
    }
}

// Builds the raw bytes of a frame for scripted servers. The length field is a WORD, so a body over
// 65535 bytes would be announced with a wrapped length.
std::string Frame(BYTE byType, const std::string& sBody)
{
    FrameHeader head = MakeFrameHeader(byType, WORD(sBody.size()));
    return std::string((const char*)&head, sizeof head) + sBody;
}

// A server that answers each login with a whole server information and then the given answer
// to the next request.
CTestServer::SCRIPT LoginThen(std::string sAnswer)
{
    // The answer is captured by value because the script runs after this function has returned.
    return [sAnswer](CTestPeer& peer) {
        // The login is a 10-byte header and a 64-byte body. Reading it whole keeps its bytes from
        // being taken for the next request.
        peer.Recv(10 + 64);
        std::string sInfo(SERVERINFO_SIZE, '\0');
        sInfo[SI_DATA_SERVER] = 127;
        sInfo[SI_DATA_SERVER + 3] = 1;
        peer.Send(Frame(3, sInfo));
        // The request's body length stands at offset 6 of its header. The body is drained only
        // after a whole header, since a client that has gone away leaves fewer than 10 bytes to
        // read.
        std::string sHead = peer.Recv(10);
        if (sHead.size() == 10)
            peer.Recv(GetWireU16(sHead.data() + 6));
        peer.Send(sAnswer);
        // Waits for a text the client does not send, which keeps the script from ending straight
        // after its answer.
        peer.RecvUntil("never", 1000);
    };
}

TEST_F(LoginTest, ShortAnswersFailTheirStep)
{
    const DWORD dwTimeout = TNormalClnt::m_sdwIoTimeout;
    // Starts a fresh scripted server and a fresh client and returns the login's result. The
    // settings select the direct login, for which Port1 is the port used. The script does not look
    // at the name or password, so none are written.
    auto login = [this](CTestServer::SCRIPT fn) {
        m_pScript = std::make_unique<CTestServer>(fn);
        EXPECT_TRUE(WritePrivateProfileString("Server", "NOJH", "1", ".\\SERVER.INI"));
        EXPECT_TRUE(WritePrivateProfileString("Server", "Address", "127.0.0.1", ".\\SERVER.INI"));
        EXPECT_TRUE(WritePrivateProfileString("Server", "Port1", std::to_string(m_pScript->GetPort()).c_str(), ".\\SERVER.INI"));
        m_pClient.reset();
        return Client().ConnectAndLoginHistory(nullptr, false);
    };
    // A server information block of 127 bytes: the client waits for the rest in vain.
    TNormalClnt::m_sdwIoTimeout = 500;
    EXPECT_EQ(login([](CTestPeer& peer) {
                  peer.Recv(74);
                  peer.Send(Frame(3, std::string(127, '\xff')));
                  peer.RecvUntil("never", 1000);
              }),
              LOGIN_NETWORK_ERROR);
    TNormalClnt::m_sdwIoTimeout = dwTimeout;
    // The 127 bytes were all 0xff, so a client that copied the incomplete block into its rights
    // would show a value other than zero here.
    EXPECT_EQ(m_rights.m_abMarkets[0], 0);
    // A refusal whose reason fills the body without a terminating zero.
    EXPECT_EQ(login([](CTestPeer& peer) {
                  peer.Recv(74);
                  peer.Send(Frame(2, std::string(3, '\0') + std::string(600, 'r')));
                  peer.RecvUntil("never", 1000);
              }),
              LOGIN_REFUSED);
    // Of the 600 characters sent, 255 are kept: the text is cut to the client's buffer and
    // terminated there, not read on to a zero that never comes.
    EXPECT_EQ(std::string(Client().m_szText), std::string(255, 'r'));
    // A version answer of two bytes; a configuration answer cut off after its header.
    ASSERT_EQ(login(LoginThen(Frame(202, "\x01\x02"))), LOGIN_OK);
    EXPECT_EQ(Client().CheckVersion(nullptr), -1);
    // The whole frame is 110 bytes. Cut to 50, it still announces a body of 100 but delivers 40 of
    // them.
    ASSERT_EQ(login(LoginThen(Frame(206, std::string(100, 'c')).substr(0, 50))), LOGIN_OK);
    // Written after the login and before the download, so the check below shows that a broken
    // answer leaves an existing file as it was.
    PutFile(m_client.Native("cfg/mkinfo.cfg"), "kept");
    EXPECT_EQ(Client().DownloadConfigFiles(), -1);
    EXPECT_EQ(ClientFile("cfg/mkinfo.cfg"), "kept");
    m_pScript.reset();
}

TEST_F(LoginTest, UnreachableServers)
{
    StartServer();
    WriteClientSettings(1);
    uint16_t uClosed = CTestServer::GetClosedPort();
    // Has to follow WriteClientSettings, so that the closed port is the value that stands when the
    // client reads its settings.
    EXPECT_TRUE(WritePrivateProfileString("Server", "Port1", std::to_string(uClosed).c_str(), ".\\SERVER.INI"));
    EXPECT_EQ(Client().ConnectAndLoginHistory(nullptr, false), LOGIN_NO_SERVER);

    // The balancer answers, the data server it names does not.
    WriteClientSettings(0);
    // Port1 is the data server's port in both modes. Here the balancer still answers, so the
    // result must name the second step, LOGIN_NO_DATA_SERVER, and not LOGIN_NO_SERVER as above.
    EXPECT_TRUE(WritePrivateProfileString("Server", "Port1", std::to_string(uClosed).c_str(), ".\\SERVER.INI"));
    EXPECT_EQ(Client().ConnectAndLoginHistory(nullptr, false), LOGIN_NO_DATA_SERVER);
}

TEST_F(LoginTest, VersionCheckStartsTheUpdaterOnlyForANewerBuild)
{
    // A missing version file counts as build 0: it is current against a server at 0 and old
    // against one at 1. The text "0127" must be read as decimal 127, newer than 126; read as octal
    // it would be 87, and the updater would start.
    struct CASE {
        const char* szLocal; // null: no version file
        int iServer;
        bool bUpdater;
    } cases[] = {{"125", 126, true}, {"126", 126, false}, {nullptr, 0, false}, {nullptr, 1, true}, {"0127\r\n", 126, false}};
    for (const CASE& c : cases) {
        QUOTESERVEROPTIONS options;
        options.iVersionBuild = c.iServer;
        StartServer(options);
        WriteClientSettings(1);
        if (c.szLocal)
            PutFile(m_client.Native("bin/version.txt"), c.szLocal);
        else
            DeleteFile(".\\version.txt");
        m_pClient.reset();
        // The boxes are counted per row, so those of the row before have to go first.
        m_boxes.clear();
        ASSERT_EQ(Client().ConnectAndLoginHistory(nullptr, false), LOGIN_OK);
        // The check itself reports 0 even where an updater was due and could not be started; the
        // message box is the one sign of it.
        EXPECT_EQ(Client().CheckVersion(nullptr), 0);
        // No updater exists here, so starting it fails with its message.
        EXPECT_EQ(m_boxes.size(), c.bUpdater ? 1u : 0u) << (c.szLocal ? c.szLocal : "none") << " vs " << c.iServer;
    }
}

TEST_F(LoginTest, ConfigurationDownloadKeepsTheServersDateAndSkipsCurrentFiles)
{
    CQuoteServer& server = StartServer();
    WriteClientSettings(1);
    ASSERT_EQ(Client().ConnectAndLoginHistory(nullptr, false), LOGIN_OK);
    ASSERT_EQ(Client().DownloadConfigFiles(), 0);
    EXPECT_TRUE(ClientFile("cfg/mkinfo.cfg") == ServerFile("cfg/mkinfo.cfg"));
    EXPECT_TRUE(ClientFile("cfg/systime.dat") == ServerFile("cfg/systime.dat"));
    std::vector<RECEIVEDFRAME> asks = FramesOfType(server, 206);
    ASSERT_EQ(asks.size(), 2u);
    // The request is the file name, then at offset 32 the size and at 34 the date of the copy the
    // client has: 32 + 2 + 4 = 38 bytes. A date of 0 says that there is no copy yet.
    EXPECT_EQ(asks[0].sBody.size(), 38u);
    EXPECT_EQ(std::string(asks[0].sBody.c_str()), "MKINFO.CFG");
    EXPECT_EQ(GetWireU32(asks[0].sBody.data() + 34), 0u);
    EXPECT_EQ(std::string(asks[1].sBody.c_str()), "SYSTIME.DAT");

    // The next download finds both current: the server answers with the head alone.
    int64_t iBefore = 0;
    GetFileWriteTime("..\\cfg\\mkinfo.cfg", &iBefore);
    ASSERT_EQ(Client().DownloadConfigFiles(), 0);
    asks = FramesOfType(server, 206);
    ASSERT_EQ(asks.size(), 4u);
    // Entries 2 and 3 belong to the second download. Its first request now carries the size and
    // date of the stored file, from which the server can tell that the copy is current.
    EXPECT_EQ(GetWireU16(asks[2].sBody.data() + 32), WORD(m_markets.size() * sizeof(MarketInfo)));
    EXPECT_NE(GetWireU32(asks[2].sBody.data() + 34), 0u);
    int64_t iAfter = 0;
    GetFileWriteTime("..\\cfg\\mkinfo.cfg", &iAfter);
    EXPECT_EQ(iBefore, iAfter);
    EXPECT_EQ(iAfter % 86400, 0); // the server's date at 00:00 UTC
}

TEST_F(LoginTest, InterruptedConfigurationDownloadKeepsTheOldFile)
{
    StartFaultyServer(QFAULT_DROP_MID_ANSWER, 206);
    WriteClientSettings(1);
    PutFile(m_client.Native("cfg/mkinfo.cfg"), "old configuration");
    ASSERT_EQ(Client().ConnectAndLoginHistory(nullptr, false), LOGIN_OK);
    EXPECT_EQ(Client().DownloadConfigFiles(), -1);
    EXPECT_EQ(ClientFile("cfg/mkinfo.cfg"), "old configuration");
    // The folder holds nothing but the old file: no partial download was left beside it, and the
    // file that comes second, systime.dat, was not stored after the first one failed.
    EXPECT_EQ(ListFolder(m_client.Native("cfg")), "mkinfo.cfg");
}

class NameTableTest : public QuoteTest {
protected:
    // Logs in, downloads the configuration and builds the market set through the client.
    bool LoginAndBuildMarkets()
    {
        // The configuration has to be there before the markets are built, as the set is made from
        // it. On failure the method returns before the global is touched.
        if (Client().ConnectAndLoginHistory(nullptr, false) != LOGIN_OK || Client().DownloadConfigFiles() != 0)
            return false;
        // BuildMarkets reaches the server through this global. It is deleted and set to null
        // afterwards because it wraps the fixture's client, which tests replace, and because a
        // null global makes a later build work from the cache alone.
        g_pHistoryClient = new CNameTableClient(&Client());
        bool bBuilt = BuildMarkets(true, nullptr);
        delete g_pHistoryClient;
        g_pHistoryClient = nullptr;
        return bBuilt;
    }
};

TEST_F(NameTableTest, EveryMarketsNameTableArrivesInPartsAndIsStored)
{
    // Both transfer forms must give the same tables, so the whole build is run once with
    // compression and once without.
    for (bool bCompress : {true, false}) {
        QUOTESERVEROPTIONS options;
        options.bCompress = bCompress;
        CQuoteServer& server = StartServer(options);
        WriteClientSettings(1);
        m_pClient.reset();
        ASSERT_TRUE(LoginAndBuildMarkets()) << Client().m_szText;
        ASSERT_EQ(g_nMarketCount, 4);
        const unsigned anRows[] = {600, 20, 10, 5};
        for (int m = 0; m < 4; m++) {
            ASSERT_NE(g_apMarkets[m], nullptr);
            EXPECT_EQ(g_apMarkets[m]->m_uStockCount, anRows[m]);
        }
        // The last of 600 rows is checked because it comes in a late part: a part stored at the
        // wrong position would put another code at index 599.
        EXPECT_STREQ(g_apMarkets[0]->m_pNameTable[599].m_szCode, "000599");
        WORD wRow = g_apMarkets[0]->m_pNameTable[599].m_wRow;
        EXPECT_EQ(wRow, 599);
        EXPECT_EQ(std::string(g_apMarkets[0]->m_pNameTable[1].m_szName), Gbk("岚湾银行"));
        std::string sStored = ClientFile("data/SH/nametbl.SH");
        ASSERT_EQ(sStored.size(), 600 * sizeof(NameTableRow));
        EXPECT_TRUE(memcmp(sStored.data() + 599 * sizeof(NameTableRow), &g_apMarkets[0]->m_pNameTable[599],
                           sizeof(NameTableRow)) == 0);
        // Market 3 also has trade codes, matched to its rows by instrument code.
        EXPECT_EQ(std::string(g_apMarkets[3]->m_pTradeCodes[4].m_szCode, 6), "T00004");
        // Row 2 has no matching trade code. Its entry stays empty while later rows keep their own
        // index, and the stored file still has five entries.
        EXPECT_EQ(g_apMarkets[3]->m_pTradeCodes[2].m_szCode[0], 0);
        EXPECT_EQ(ClientFile("data/DCE/nametble.DCE").size(), 5 * sizeof(TradeCodeRow));
        // The trade codes take one request for the whole build and the name tables one per market,
        // although a table arrives in several parts.
        EXPECT_EQ(FramesOfType(server, 34).size(), 1u);
        EXPECT_EQ(FramesOfType(server, 6).size(), 4u);
    }
}

TEST_F(NameTableTest, InterruptedDownloadKeepsTheOldTable)
{
    StartServer();
    WriteClientSettings(1);
    ASSERT_TRUE(LoginAndBuildMarkets());
    std::string sOldFile = ClientFile("data/SH/nametbl.SH");
    NameTableRow oldFirst = g_apMarkets[0]->m_pNameTable[0];

    // Server and client are replaced but the markets are not, so the broken download works on the
    // tables built above, and both memory and file must stay as they were.
    StartFaultyServer(QFAULT_DROP_MID_ANSWER, 6);
    WriteClientSettings(1);
    m_pClient.reset();
    ASSERT_EQ(Client().ConnectAndLoginHistory(nullptr, false), LOGIN_OK);
    EXPECT_EQ(Client().DownloadNameTables(0), -1);
    EXPECT_EQ(g_apMarkets[0]->m_uStockCount, 600u);
    EXPECT_EQ(memcmp(&g_apMarkets[0]->m_pNameTable[0], &oldFirst, sizeof oldFirst), 0);
    EXPECT_TRUE(ClientFile("data/SH/nametbl.SH") == sOldFile);
}

// A refusal, or an answer without rows, is no table: the market keeps the rows it has, a
// market built at start takes those of the cache, and the cache files keep their bytes for the
// next start.
TEST_F(NameTableTest, ABadAnswerKeepsTheTableAndItsCache)
{
    // The first four paths are the name tables in market order and the fifth is market 3's trade
    // codes; the size checks below use indexes 0 and 4.
    const char* const aszCache[] = {"data/SH/nametbl.SH", "data/SZ/nametbl.SZ", "data/SHFE/nametbl.SHF",
                                    "data/DCE/nametbl.DCE", "data/DCE/nametble.DCE"};
    const unsigned anRows[] = {600, 20, 10, 5};
    struct CASE {
        const char* szName;
        bool bRefused; // else every table is served empty
    } cases[] = {{"an error answer", true}, {"an answer without rows", false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szName);
        // The case without rows leaves the server's tables empty, so each pass first puts the full
        // ones back.
        for (int m = 0; m < 4; m++)
            ServeNameTable(m, DemoRows(m, int(anRows[m])));
        StartServer();
        WriteClientSettings(1);
        m_pClient.reset();
        ASSERT_TRUE(LoginAndBuildMarkets());
        std::vector<std::string> aCached;
        for (const char* szPath : aszCache)
            aCached.push_back(ClientFile(szPath));
        ASSERT_EQ(aCached[0].size(), 600 * sizeof(NameTableRow));
        ASSERT_EQ(aCached[4].size(), 5 * sizeof(TradeCodeRow));
        // A copy, because building the markets anew replaces the objects that own these rows.
        const std::vector<NameTableRow> shRows(g_apMarkets[0]->m_pNameTable, g_apMarkets[0]->m_pNameTable + 600);
        // An ASSERT in here leaves just the lambda, not the test, which is why it has to return
        // nothing. The trace text tells which of the three uses failed.
        auto expectKept = [&](const char* szWhen) {
            SCOPED_TRACE(szWhen);
            for (int m = 0; m < 4; m++) {
                ASSERT_NE(g_apMarkets[m], nullptr);
                EXPECT_EQ(g_apMarkets[m]->m_uStockCount, anRows[m]) << m;
            }
            EXPECT_EQ(memcmp(g_apMarkets[0]->m_pNameTable, shRows.data(), shRows.size() * sizeof(NameTableRow)), 0);
            EXPECT_EQ(std::string(g_apMarkets[3]->m_pTradeCodes[4].m_szCode, 6), "T00004");
            for (size_t i = 0; i < std::size(aszCache); i++)
                EXPECT_TRUE(ClientFile(aszCache[i]) == aCached[i]) << aszCache[i];
        };

        if (c.bRefused) {
            // The refusal applies to name table requests alone, so the login below still succeeds.
            // The other case keeps the same server and swaps its tables.
            StartFaultyServer(QFAULT_REFUSED, 6);
        } else {
            for (int m = 0; m < 4; m++)
                ServeNameTable(m, {});
        }
        WriteClientSettings(1);
        m_pClient.reset();
        ASSERT_EQ(Client().ConnectAndLoginHistory(nullptr, false), LOGIN_OK);
        // The market's own table, asked for again.
        EXPECT_EQ(Client().DownloadNameTables(0), 600);
        expectKept("the table in use");
        // A start: new markets, whose tables come from the cache.
        g_pHistoryClient = new CNameTableClient(&Client());
        const bool bBuilt = BuildMarkets(true, nullptr);
        delete g_pHistoryClient;
        g_pHistoryClient = nullptr;
        ASSERT_TRUE(bBuilt);
        expectKept("a start");
        // And offline, from the cache alone.
        ASSERT_TRUE(BuildMarkets(true, nullptr));
        expectKept("an offline start");
        EXPECT_TRUE(m_boxes.empty());
        if (c.bRefused) {
            // One refusal for the single download and four for the build, one per market. The
            // offline build adds none.
            EXPECT_EQ(m_pServer->GetFaultsSent(), 5u);
        }
    }
}

// A server that sends an answer's header and then its body a byte a second: every receive gets
// its byte well within its own limit, and it is the frame bound, counted from the header, that
// ends the exchange as a failed one, in every blocking exchange.
TEST_F(NameTableTest, EveryBlockingExchangeFailsAtTheFrameBoundWhenItsAnswerTrickles)
{
    StartServer();
    WriteClientSettings(1);
    ASSERT_TRUE(LoginAndBuildMarkets());
    // Puts the static bound back when the test ends, also when an ASSERT returns early. It takes
    // the old value in its initializer, so it must be declared before the bound is changed.
    struct RESTORE {
        DWORD dwBound;
        ~RESTORE() { CFrameSock::m_sdwFrameTimeout = dwBound; }
    } restore {CFrameSock::m_sdwFrameTimeout};
    const DWORD dwBound = CFrameSock::m_sdwFrameTimeout = 1000;
    // Bytes come a second apart. If a single receive gave up sooner than that, the test would pass
    // without the frame bound having done anything.
    ASSERT_GT(TNormalClnt::m_sdwIoTimeout, 1500u) << "a receive's own limit would end it";
    auto login = [&] { return Client().ConnectAndLoginHistory(nullptr, false); };
    // Each row names the request whose answer trickles, the step that sends it and that step's
    // failure result. bLoginFirst marks steps that need a logged-in client; the logins and the
    // password change connect by themselves.
    const struct {
        const char* szName;
        BYTE byType;
        int bNoBalancer;
        bool bLoginFirst;
        std::function<int()> fnStep;
        int iFailed;
    } cases[] = {
        {"the balancer's login answer", 3, 0, false, login, LOGIN_NETWORK_ERROR},
        {"the data server's login answer", 207, 0, false, login, LOGIN_NETWORK_ERROR},
        {"the version", 202, 1, true, [&] { return Client().CheckVersion(nullptr); }, -1},
        {"a configuration file", 206, 1, true, [&] { return Client().DownloadConfigFiles(); }, -1},
        {"a name table", 6, 1, true, [&] { return Client().DownloadNameTables(0); }, -1},
        {"the password change", 30, 0, false, [&] {
             BYTE abBlock[40] = {};
             // The new password stands at offset 28 of the 40-byte block, and the zeroed rest ends
             // it.
             memcpy(abBlock + 28, "fresh", 5);
             return Client().ChangePassword(abBlock);
         }, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        QUOTESERVEROPTIONS options;
        options.fault = QFAULT_TRICKLE;
        options.byFaultType = c.byType;
        CQuoteServer& server = StartServer(options);
        WriteClientSettings(c.bNoBalancer);
        m_pClient.reset();
        if (c.bLoginFirst) {
            ASSERT_EQ(login(), LOGIN_OK);
        }
        // Taken after the preparing login, so that only the step itself is measured. The unsigned
        // difference stays right when the tick counter wraps.
        const DWORD dwStart = GetTickCount();
        EXPECT_EQ(c.fnStep(), c.iFailed);
        const DWORD dwTaken = GetTickCount() - dwStart;
        // With a bound of 1000 the step may take up to 2500, the extra covering connection and
        // scheduling. An answer of 128 bytes at one a second would hold it for about two minutes.
        EXPECT_LT(dwTaken, dwBound + 1500) << "the trickle held the exchange";
        // One trickled answer means that the step gave up after its failure and did not ask again.
        EXPECT_EQ(server.GetFaultsSent(), 1u);
    }
}

TEST_F(NameTableTest, ATableLargerThanTheCapacityKeepsWhatFits)
{
    StartServer();
    WriteClientSettings(1);
    ASSERT_TRUE(LoginAndBuildMarkets());
    // Market 1 holds 100 rows; the server now has 150.
    PutFile(m_server.Native("data/SZ/nametbl.SZ"), std::string());
    std::string sRows;
    for (const NameTableRow& row : DemoRows(1, 150))
        sRows.append((const char*)&row, sizeof row);
    PutFile(m_server.Native("data/SZ/nametbl.SZ"), sRows);
    // The call returns the rows stored, not the rows offered: 150 are served, the market has room
    // for 100, and the rest are dropped without failing the download.
    EXPECT_EQ(Client().DownloadNameTables(1), 100);
    EXPECT_EQ(g_apMarkets[1]->m_uStockCount, 100u);
    // Four markets were built, so index 7 names none and the call must refuse it.
    EXPECT_EQ(Client().DownloadNameTables(7), -1);
}

TEST_F(LoginTest, PasswordChangeIsDoneOnlyOnItsOwnAnswer)
{
    // szStored is what the server holds afterwards, and it can differ from what the client
    // reports. With a wrong or missing answer the server has already stored "fresh", but the
    // client returns 3 because nothing confirmed it. Without a balancer the result is 5 and the
    // password stays as it was.
    struct CASE {
        const char* szName;
        int bNoBalancer;
        const char* szCurrent;
        QUOTEFAULT fault;
        int iResult;
        const char* szText;
        const char* szStored;
    } cases[] = {
        {"changed", 0, "demo", QFAULT_NONE, 0, "", "fresh"},
        {"wrong current password", 0, "nope", QFAULT_NONE, 4, "原密码错误。", "demo"},
        {"another answer type", 0, "demo", QFAULT_UNKNOWN_TYPE, 3, "", "fresh"},
        {"no answer", 0, "demo", QFAULT_NO_ANSWER, 3, "", "fresh"},
        {"configured data server", 1, "demo", QFAULT_NONE, 5, "", "demo"},
    };
    const DWORD dwTimeout = TNormalClnt::m_sdwIoTimeout;
    for (const CASE& c : cases) {
        TNormalClnt::m_sdwIoTimeout = c.fault == QFAULT_NO_ANSWER ? 500 : dwTimeout;
        CQuoteServer& server = StartFaultyServer(c.fault, 30);
        // The current password comes from the settings, not from the block, so a wrong one is
        // tested by writing it there.
        WriteClientSettings(c.bNoBalancer, "demo", c.szCurrent);
        m_pClient.reset();
        BYTE abBlock[40] = {};
        memcpy(abBlock + 28, "fresh", 5);
        // Called without a login, since the change makes its own connection and closes it again,
        // as the socket check below shows.
        EXPECT_EQ(Client().ChangePassword(abBlock), c.iResult) << c.szName;
        if (c.iResult == 4) {
            EXPECT_EQ(std::string(Client().m_szText), Gbk(c.szText)) << c.szName;
        }
        // The client may give up before the server took the request it leaves unanswered.
        if (c.fault == QFAULT_NO_ANSWER) {
            EXPECT_TRUE(PumpMessagesUntil([&] { return server.GetFaultsSent() > 0; })) << c.szName;
        }
        EXPECT_EQ(server.GetPassword("demo"), c.szStored) << c.szName;
        EXPECT_EQ(Client().m_hSocket, INVALID_SOCKET);
    }
}

} // namespace

namespace {

TEST_F(LoginTest, TheServerProgramServesItsDataFolder)
{
    CQuoteServerProcess server;
    // The server runs as its own process with a user and password given on its command line, so a
    // successful login shows that these options took effect.
    ASSERT_TRUE(server.Start(QUOTESERVER_PROGRAM, {"--data", m_server.Native(), "--seed", "9", "--compress", "off",
                                                   "--user", "trader", "--password", "pw"}));
    const char* f = ".\\SERVER.INI";
    std::string sPort = std::to_string(server.GetPort());
    EXPECT_TRUE(WritePrivateProfileString("Server", "Address", "127.0.0.1", f));
    // Both ports lead to the same process, which can then answer as balancer and as data server.
    EXPECT_TRUE(WritePrivateProfileString("Server", "Port", sPort.c_str(), f));
    EXPECT_TRUE(WritePrivateProfileString("Server", "Port1", sPort.c_str(), f));
    EXPECT_TRUE(WritePrivateProfileString("Server", "UserName", "trader", UserServerIni().c_str()));
    EXPECT_TRUE(WritePrivateProfileString("Server", "Password", "pw", UserServerIni().c_str()));
    ASSERT_EQ(Client().ConnectAndLoginHistory(nullptr, false), LOGIN_OK) << Client().m_szText;
    EXPECT_EQ(Client().DownloadConfigFiles(), 0);
    EXPECT_TRUE(ClientFile("cfg/mkinfo.cfg") == ServerFile("cfg/mkinfo.cfg"));
    // The server is stopped before the new client is made, so that its login finds nobody
    // listening.
    server.Stop();
    m_pClient.reset();
    EXPECT_EQ(Client().ConnectAndLoginHistory(nullptr, false), LOGIN_NO_SERVER);
}

} // namespace

namespace {

TEST_F(NameTableTest, AMarketCodeThatIsNoSafeFolderNameWritesNoFile)
{
    StartServer();
    WriteClientSettings(1);
    ASSERT_EQ(Client().ConnectAndLoginHistory(nullptr, false), LOGIN_OK);
    // The codes try a parent folder, both path separators and a control character, in a name that
    // otherwise becomes a folder under data.
    for (const char* szCode : {"..", "a\\b", "c/d", "e\x01"}) {
        MarketInfo info = m_markets[1];
        std::snprintf(info.m_szCode, sizeof info.m_szCode, "%s", szCode);
        // The array owns its markets, so the old one is deleted before its slot is filled again.
        // The count of 2 makes index 1 valid although no full set was built.
        delete g_apMarkets[1];
        g_apMarkets[1] = new TMarketData(1, info);
        g_nMarketCount = 2;
        // A bad code stops the file but not the table: the 20 rows still arrive in memory.
        EXPECT_EQ(Client().DownloadNameTables(1), 20) << szCode;
        EXPECT_EQ(g_apMarkets[1]->m_uStockCount, 20u);
    }
    // The client's root is listed as well as data, because a code of ".." would have put the file
    // there.
    EXPECT_EQ(ListFolder(m_client.Native()), "bin cfg data user");
    EXPECT_EQ(ListFolder(m_client.Native("data")), "");
}

} // namespace

namespace {

TEST_F(NameTableTest, TheDemoTreeIsServedToALoggedInClient)
{
    CTempFolder demo;
    ASSERT_TRUE(EnterProgramFolder(demo));
    std::string sError;
    ASSERT_TRUE(GenerateDemoTree(SmallDemoOptions(3, PackDateTime(2024, 3, 6, 10, 0)), &sError)) << sError;
    // Generating the tree took place in the demo's program folder. The client finds its settings
    // relative to the current directory, so it must be back in its own bin before it starts.
    ASSERT_TRUE(SetCurrentDirectory((m_client.Program() + "bin").c_str()));

    QUOTESERVEROPTIONS options;
    options.sDataRoot = demo.Native();
    // Created directly so that the server reads the generated tree rather than the fixture's own
    // data folder.
    m_pServer = std::make_unique<CQuoteServer>(options);
    ASSERT_TRUE(m_pServer->Start());
    WriteClientSettings(0);
    ASSERT_TRUE(LoginAndBuildMarkets()) << Client().m_szText;
    ASSERT_EQ(g_nMarketCount, DEMO_MARKET_COUNT);
    for (int m = 0; m < DEMO_MARKET_COUNT; m++) {
        ASSERT_NE(g_apMarkets[m], nullptr);
        EXPECT_GT(g_apMarkets[m]->m_uStockCount, 0u) << m;
        EXPECT_TRUE(m_rights.HasMarketRight(DWORD(m), 0)) << m;
        // Each row of the served table is the client's row of the same index.
        std::string sServed = TakeFile(demo.Native("data/") + g_apMarkets[m]->m_sInfo.m_szCode + "/nametbl."
                                       + g_apMarkets[m]->m_sInfo.m_szExt);
        // Equal sizes show that the table was neither cut to the market's capacity nor padded.
        ASSERT_EQ(sServed.size(), g_apMarkets[m]->m_uStockCount * sizeof(NameTableRow));
        NameTableRow last;
        // The last row starts one row size before the end of the file. It is copied out because
        // the bytes of a string need not be aligned for the row type.
        memcpy(&last, sServed.data() + sServed.size() - sizeof last, sizeof last);
        EXPECT_STREQ(g_apMarkets[m]->m_pNameTable[g_apMarkets[m]->m_uStockCount - 1].m_szCode, last.m_szCode);
    }
}

} // namespace
