/*
 * Checks that settings written to the INI files come back through their readers, and that
 * Base64Encode gives the expected text. The settings tests share the files under the fixture's
 * client directory, and the relative names used here need its bin folder to be the current
 * directory.
 */
#include "QuoteFixture.h"

#include "dio/ProxyConnect.h"

namespace {

using ServerSettingsTest = QuoteTest;

SERVERENTRY Entry(const char* szAddress, const char* szCompany, int iPort)
{
    SERVERENTRY e {};
    std::snprintf(e.szAddress, sizeof e.szAddress, "%s", szAddress);
    std::snprintf(e.szCompany, sizeof e.szCompany, "%s", szCompany);
    e.iNetwork = 2;
    e.iPort = iPort;
    std::snprintf(e.szLogin, sizeof e.szLogin, "login.%s", szAddress);
    e.iLoginPort = 7000;
    std::snprintf(e.szGC, sizeof e.szGC, "gc.%s", szAddress);
    e.iGCPort = 443;
    return e;
}

TEST_F(ServerSettingsTest, ServerListIsWrittenWholeUpToTheFirstIncompleteEntry)
{
    // svraddr9 lies beyond the entries written below, so it goes away only if the whole RIGHT
    // section is replaced. NOJH sits in another section and must survive.
    PutFile(m_client.Native("bin/SERVER.INI"), "[RIGHT]\r\nsvraddr9=stale\r\ncompany9=old\r\n[Server]\r\nNOJH=0\r\n");
    SERVERENTRY entries[4] = {Entry("10.0.0.1", "一号", 13130), Entry("10.0.0.2", "二号", 13131), Entry("10.0.0.3", "", 1),
                              Entry("10.0.0.4", "四号", 1)};
    ASSERT_TRUE(WriteServerList(entries, 4, 1));
    SERVERENTRY back[SERVER_LIST_MAX];
    int iLast = -1;
    // Four entries go in and two come back: the third ends the list, so the fourth is not reached.
    ASSERT_EQ(ReadServerList(back, &iLast), 2);
    EXPECT_EQ(iLast, 1);
    EXPECT_STREQ(back[1].szAddress, "10.0.0.2");
    EXPECT_EQ(back[1].iPort, 13131);
    EXPECT_EQ(back[1].iNetwork, 2);
    EXPECT_STREQ(back[1].szGC, "gc.10.0.0.2");
    EXPECT_EQ(back[1].iLoginPort, 7000);
    char szStale[16];
    GetPrivateProfileString("RIGHT", "svraddr9", "", szStale, sizeof szStale, ".\\server.ini");
    EXPECT_STREQ(szStale, "");
    // The default of -1 tells a lost key from the stored 0.
    EXPECT_EQ(GetPrivateProfileInt("Server", "NOJH", -1, ".\\Server.ini"), 0);

    ASSERT_TRUE(WriteSelectedServer(back[1]));
    SERVERCONFIG config;
    ReadServerConfig(&config);
    EXPECT_STREQ(config.szAddress, "10.0.0.2");
    EXPECT_EQ(config.iPort, 13131);
    EXPECT_EQ(config.iNetwork, 2);
    EXPECT_STREQ(config.szGC, "gc.10.0.0.2");
    EXPECT_EQ(config.iDataPort, 13152);
    EXPECT_EQ(config.iRealTimePort, 13153);
}

TEST_F(ServerSettingsTest, ProxyDefaultsOfTheDialogAndOfTheConnection)
{
    PROXYSETTINGS proxy;
    // The flag picks the defaults. These reads must come before the write below, because stored
    // values take their place.
    ReadProxySettings(&proxy, true);
    EXPECT_EQ(proxy.iUseProxy, 0);
    EXPECT_EQ(proxy.iPort, 1080);
    EXPECT_EQ(proxy.bCertUser, 1);
    EXPECT_EQ(proxy.bGreenWay, 0);
    ReadProxySettings(&proxy, false);
    EXPECT_EQ(proxy.iPort, 0);
    EXPECT_EQ(proxy.bCertUser, 0);

    proxy = PROXYSETTINGS {3, "proxy.example", 3128, "user", "secret", 1, 1};
    ASSERT_TRUE(WriteProxySettings(proxy));
    PROXYSETTINGS back;
    // With false, port and bCertUser default to 0, so 3128 and 1 can only come from what was
    // stored.
    ReadProxySettings(&back, false);
    EXPECT_EQ(back.iUseProxy, 3);
    EXPECT_STREQ(back.szAddress, "proxy.example");
    EXPECT_EQ(back.iPort, 3128);
    EXPECT_STREQ(back.szUser, "user");
    EXPECT_STREQ(back.szPassword, "secret");
    EXPECT_EQ(back.bCertUser, 1);
    EXPECT_EQ(back.bGreenWay, 1);

    EXPECT_TRUE(WritePrivateProfileString("Server", "UserName", "someone-with-a-long-name", UserServerIni().c_str()));
    ACCOUNT account;
    ReadAccount(&account);
    // The 24-character name is cut to 15 characters and still terminated.
    EXPECT_STREQ(account.szUser, "someone-with-a-");
}

TEST(Base64, GroupsAndPaddingWithoutLineBreaks)
{
    // One leftover byte gives two characters and "==", two give three and "=". The bytes 0xff and
    // 0xfe would spoil neighbouring bits if they were sign-extended.
    struct CASE {
        const char* szIn;
        const char* szOut;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"user:pass", "dXNlcjpwYXNz"},
                 {"u:\xff\xfe", "dTr//g=="}};
    char szOut[256];
    for (const CASE& c : cases) {
        Base64Encode(c.szIn, szOut);
        EXPECT_STREQ(szOut, c.szOut);
    }
    std::string sLong(60, 'a');
    Base64Encode(sLong.c_str(), szOut);
    // 60 bytes make 20 groups of 4 characters, past the 76 at which MIME encoders break the line.
    EXPECT_EQ(strlen(szOut), 80u);
    EXPECT_EQ(strchr(szOut, '\r'), nullptr);
}

} // namespace
