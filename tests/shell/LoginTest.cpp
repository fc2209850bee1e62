#include "FrameShow.h"
#include "ShellFixture.h"

#include "client/shell/Views.h"

#include "client/shell/ChangeDiag.h"
#include "client/shell/ClientRight.h"
#include "client/shell/WinMain.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/CachePath.h"
#include "dio/DataAgent.h"
#include "dio/DayStep.h"
#include "dio/LiveQuote.h"
#include "dio/RequestQueue.h"
#include "dio/ProxyProcess.h"
#include "platform/core/PlatFile.h"
#include "support/ForeignFile.h"
#include "support/MsgBoxRecorder.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QTimer>

#include <filesystem>

#include <sys/stat.h>

#include <gtest/gtest.h>

class LoginTest : public ShellTest {
protected:
    // The installation copy lists the loopback server (as balancer, data and real-time
    // server on one port); the user copy holds the demo account.
    CQuoteServer& StartLoopback(QUOTESERVEROPTIONS options = {})
    {
        options.live.iRoundMs = 50;
        options.live.iNewsRounds = 3;
        CQuoteServer& server = StartServer(options);
        ListLoopbackServer(server.GetPort());
        return server;
    }

    // Runs the login dialog modally and acts in it once it is up.
    int RunDialog(const std::function<void(TClientRight&)>& fnAct, BYTE bReconnect = 0)
    {
        Soon([fnAct] {
            if (g_pClientRight)
                fnAct(*g_pClientRight);
        });
        return Frame().RunLoginDialog(bReconnect);
    }

    static void Connect(TClientRight& dialog) { dialog.Button1Click(true); }
};

TEST_F(LoginTest, LoginBuildsTheClientsAndLiveQuotesReachAgentsIndexBarAndTicker)
{
    StartLoopback();
    TMFrame& frame = Frame();
    StartUpWithLogin();
    ASSERT_NE(g_pNormalClnt, nullptr);
    ASSERT_NE(g_pRealDataClnt, nullptr);
    EXPECT_EQ(g_pHistoryClient, g_pNormalClnt);
    EXPECT_EQ(g_pNormalClnt->m_pRights, &TMFrameAccess::m_UserRights(frame));
    EXPECT_EQ(g_pRealDataClnt->m_pRights, &TMFrameAccess::m_UserRights(frame));
    EXPECT_EQ(TMFrameAccess::m_nReconnectCount(frame), 12);
    EXPECT_EQ(g_nMarketCount, 4);
    EXPECT_NE(TMFrameAccess::m_pGroupTable(frame), nullptr);
    EXPECT_TRUE(TMFrameAccess::Timer1(frame)->Enabled());
    EXPECT_STREQ(TMFrameAccess::m_UserRights(frame).m_szUserName, "demo");
    EXPECT_EQ(TMFrameAccess::m_nShIndexRow(frame), SH_INDEX_ROW);
    EXPECT_EQ(TMFrameAccess::m_nSzIndexRow(frame), SZ_INDEX_ROW);

    // The page, an agent of one instrument, then the subscription.
    frame.FormShow(nullptr);
    ASSERT_NE(TMFrameAccess::m_pPage(frame), nullptr);
    HWND hChart = AllocWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, nullptr);
    int iAgent = CDataAgent::Open(STKPTR(0, 0, 3), DA_PARTTICK, 0, hChart, DA_USER_WINDOW);
    ASSERT_GE(iAgent, 0);
    frame.UpdateSubscription(0);
    const EArray<STKMS>* pList = g_pRealDataClnt->m_pSubscription;
    ASSERT_NE(pList, nullptr);
    // Without a page file the page is the default board: its shown rows, then the agent's
    // instrument, then the two index rows.
    auto* pBoard = dynamic_cast<TLeastBoard*>(TMFrameAccess::m_pPage(frame)->ActivePane());
    ASSERT_NE(pBoard, nullptr);
    EArray<STKMS> rows(16);
    pBoard->CollectStocks(&rows);
    bool bAgentShown = false;
    for (int i = 0; i < rows.GetSize(); i++)
        bAgentShown |= rows.GetAt(i).m_byMarket == 0 && rows.GetAt(i).m_wRow == 3;
    const int nRows = rows.GetSize();
    ASSERT_EQ(pList->GetSize(), nRows + (bAgentShown ? 0 : 1) + 2);
    for (int i = 0; i < nRows; i++)
        EXPECT_EQ(int(pList->GetAt(i).m_wRow), int(rows.GetAt(i).m_wRow));
    if (!bAgentShown) {
        EXPECT_EQ(int(pList->GetAt(nRows).m_wRow), 3);
    }
    EXPECT_EQ(int(pList->GetAt(pList->GetSize() - 2).m_wRow), int(SH_INDEX_ROW));
    EXPECT_EQ(int(pList->GetAt(pList->GetSize() - 1).m_byMarket), 1);

    UINT nItems = CDataAgent::FromIndex(iAgent)->m_uCount;
    EXPECT_TRUE(PumpMessagesUntil(
        [&] {
            return TMFrameAccess::m_uShLastPrice(frame) != 0 && TMFrameAccess::m_uSzLastPrice(frame) != 0
                && TMFrameAccess::m_pTickerHead(frame) && CDataAgent::FromIndex(iAgent)->m_uCount > nItems;
        },
        15000));
    EXPECT_NE(TMFrameAccess::m_uShLastPrice(frame), 0u);
    EXPECT_NE(TMFrameAccess::m_uSzLastPrice(frame), 0u);
    EXPECT_NE(TMFrameAccess::m_pTickerHead(frame), nullptr);
    EXPECT_GT(CDataAgent::FromIndex(iAgent)->m_uCount, nItems);
    CDataAgent::Close(iAgent, hChart, DA_USER_WINDOW);
    FreeWindowHandle(hChart);
}

// A reconnection takes the computer's clock until the server's time comes. A day's trend
// fetched meanwhile is stamped with that clock, which here lies at 07:50 of the next day in the
// markets: against the markets' 13:00 the file is another day's and goes at its first read.
// The server's time then asks for it again, though it was answered less than a second ago,
// and dates the class's day by the server's clock, which the computer's had not begun.
TEST_F(LoginTest, ADayFileStampedByTheComputersClockIsAskedAgainWhenTheServersTimeComes)
{
    QUOTESERVEROPTIONS options;
    options.live.iStartMinute = 5 * 60; // 13:00 in the markets
    options.live.iMinuteMs = 24 * 3600 * 1000; // and the clock stands
    CQuoteServer& server = StartLoopback(options);
    TMFrame& frame = Frame();
    StartUpWithLogin();
    ASSERT_NE(g_pRealDataClnt, nullptr);
    frame.FormShow(nullptr);

    // The instrument trades, so that the server has a trend of it.
    const int iRow = 3;
    HWND hChart = AllocWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, nullptr);
    const int iTicks = CDataAgent::Open(STKPTR(0, 0, iRow), DA_PARTTICK, 0, hChart, DA_USER_WINDOW);
    ASSERT_GE(iTicks, 0);
    frame.UpdateSubscription(0);
    ASSERT_TRUE(PumpMessagesUntil([&] { return CDataAgent::FromIndex(iTicks)->m_uCount > 2 && g_dwServerTimeTick != 0; }));
    ASSERT_EQ(DateTimeHour(TUtilData::m_sCurrentTime), 5u);

    TUtilData::m_sCurrentTime = DateTimeDate(TUtilData::m_sCurrentTime) | PackDateTime(0, 0, 0, 23, 50);
    TUtilData::m_bComputerClock = true;
    TMarketData* pMarket = g_apMarkets[0];
    const char* szCode = pMarket->m_pNameTable[iRow].m_szCode;
    char szTrend[MAX_PATH_LEN];
    ASSERT_TRUE(StockFilePath(szTrend, pMarket->m_sInfo, "tick", szCode, ".trd"));
    auto trendAsked = [&] {
        size_t n = 0;
        for (const RECEIVEDFRAME& f : server.GetReceived())
            n += f.byType == 10;
        return n;
    };
    const int iTrend = CDataAgent::Open(STKPTR(0, 0, iRow), DA_TREND, 0, hChart, DA_USER_WINDOW);
    ASSERT_GE(iTrend, 0);
    ASSERT_TRUE(PumpMessagesUntil([&] { return trendAsked() == 1 && g_nReqCount == 0; }));
    ProcessMessages();
    ASSERT_FALSE(FileExists(szTrend)) << "the computer's stamp was not judged another day's";
    ASSERT_TRUE(IsTodayTrendRequestPending(szCode, 0)) << "answered a second ago";

    // The computer's clock, before the opening in the markets, left the class on the day before.
    const int iClass = pMarket->m_pNameTable[iRow].m_byClass;
    PackedDateTime tDayBefore = pMarket->m_sToday;
    DecDay(&tDayBefore);
    pMarket->m_asClassDate[iClass] = tDayBefore;

    ApplyServerTime(5 * 60);
    ProcessMessages();
    EXPECT_EQ(DateTimeDate(pMarket->m_asClassDate[iClass]), DateTimeDate(pMarket->m_sToday));
    EXPECT_TRUE(PumpMessagesUntil([&] { return trendAsked() == 2 && g_nReqCount == 0 && FileExists(szTrend); }));
    ProcessMessages();
    EXPECT_TRUE(FileExists(szTrend));
    EXPECT_GT(pMarket->TodayTrendCount(iRow), 0);
    EXPECT_EQ(int(CDataAgent::FromIndex(iTrend)->m_uCount), pMarket->TodayTrendCount(iRow));
    CDataAgent::Close(iTrend, hChart, DA_USER_WINDOW);
    CDataAgent::Close(iTicks, hChart, DA_USER_WINDOW);
    FreeWindowHandle(hChart);
}

TEST_F(LoginTest, LoginThroughProxiesAndTheGateway)
{
    CQuoteServer& server = StartLoopback();
    uint16_t uServer = server.GetPort();
    CProxyProcess tinyproxy, microsocks, dante;
    ASSERT_TRUE(tinyproxy.StartTinyproxy(uServer, "", "")) << tinyproxy.GetError();
    ASSERT_TRUE(microsocks.StartMicrosocks("puser", "ppass")) << microsocks.GetError();
    ASSERT_TRUE(dante.StartDante()) << dante.GetError();
    struct CASE {
        const char* szName;
        int iKind; // 0 HTTP, 1 SOCKS 5, 2 SOCKS 4, 3 gateway without proxy
        uint16_t uProxyPort;
        const char* szUser;
        const char* szPassword;
    } aCases[] = {
        {"HTTP", 0, tinyproxy.GetPort(), "", ""},
        {"SOCKS 5 with a password", 1, microsocks.GetPort(), "puser", "ppass"},
        {"SOCKS 4", 2, dante.GetPort(), "", ""},
        {"gateway", 3, 0, "", ""},
    };
    for (const CASE& c : aCases) {
        CMsgBoxRecorder boxes(IDOK);
        if (c.iKind == 3) {
            // The listed server cannot be reached; the gateway carries everything.
            const char* f = ".\\SERVER.INI";
            EXPECT_TRUE(WritePrivateProfileString("RIGHT", "svraddr0", "127.0.0.2", f));
            EXPECT_TRUE(WritePrivateProfileString("RIGHT", "svrport0", std::to_string(CTestServer::GetClosedPort()).c_str(), f));
            EXPECT_TRUE(WritePrivateProfileString("RIGHT", "GC0", "127.0.0.1", f));
            EXPECT_TRUE(WritePrivateProfileString("RIGHT", "GCPort0", std::to_string(uServer).c_str(), f));
            EXPECT_TRUE(WritePrivateProfileString("ProxyServer", "GreenWay", "1", UserServerIni().c_str()));
        }
        int iResult = RunDialog([&](TClientRight& d) {
            if (c.iKind < 3) {
                d.CheckBox3->SetChecked(true);
                (c.iKind == 0 ? d.XPRadioButton2 : c.iKind == 1 ? d.XPRadioButton3 : d.XPRadioButton4)->SetChecked(true);
                d.Edit_proxy_add->SetText("127.0.0.1");
                d.Edit_proxy_port->SetText(std::to_string(c.uProxyPort));
                d.CheckBox2->SetChecked(c.szUser[0] != 0);
                d.Edit_Proxy_user->SetText(c.szUser);
                d.Edit_Proxy_Pass->SetText(c.szPassword);
            } else {
                EXPECT_TRUE(d.XPCheckBox1->Visible());
                EXPECT_TRUE(d.XPCheckBox1->Checked());
            }
            d.Button1Click(true);
        });
        EXPECT_EQ(iResult, 1) << c.szName;
        EXPECT_TRUE(boxes.m_aCalls.empty()) << c.szName << ": " << (boxes.m_aCalls.empty() ? "" : boxes.m_aCalls[0].sText);
        ASSERT_NE(g_pNormalClnt, nullptr) << c.szName;
        ASSERT_NE(g_pRealDataClnt, nullptr) << c.szName;
        EXPECT_EQ(g_pRealDataClnt->ConnectAndLogin(), 1) << c.szName;
        CloseFrame();
    }
}

TEST_F(LoginTest, ABalancerNamingAnUnreachableDataServerFlipsTheNetwork)
{
    StartLoopback();
    EXPECT_TRUE(WritePrivateProfileString("Server", "Port1", std::to_string(CTestServer::GetClosedPort()).c_str(), ".\\SERVER.INI"));
    EXPECT_TRUE(WritePrivateProfileString("RIGHT", "Network0", "1", ".\\SERVER.INI"));
    CMsgBoxRecorder boxes(IDOK);
    EXPECT_EQ(RunDialog([&](TClientRight& d) {
                  d.Button1Click(true);
                  PumpMessagesUntil([&] { return !boxes.m_aCalls.empty(); }, 15000);
                  d.Button2->Click();
              }),
              0);
    char sz[8] = {};
    GetPrivateProfileString("Server", "Network", "", sz, sizeof sz, ".\\SERVER.INI");
    EXPECT_STREQ(sz, "2");
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "无法连接服务器，请检查网络。  ");
    EXPECT_EQ(g_pNormalClnt, nullptr);
}

TEST_F(LoginTest, OfflineBrowsingBuildsTheMarketsFromTheCache)
{
    CMsgBoxRecorder boxes(IDOK);
    EXPECT_EQ(RunDialog([](TClientRight& d) { d.Button3->Click(); }), 1);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "脱机浏览时不会显示即时数据。  ");
    EXPECT_EQ(g_pNormalClnt, nullptr);
    EXPECT_EQ(g_pRealDataClnt, nullptr);
    ASSERT_NE(TMFrameAccess::m_pDataIO(Frame()), nullptr);
    EXPECT_EQ(g_nMarketCount, 4);
    Frame().FindIndexRows();
    EXPECT_EQ(TMFrameAccess::m_nSzIndexRow(Frame()), SZ_INDEX_ROW);
}

TEST_F(LoginTest, ExitAtTheDialogMakesNothingAndWritesNoSettings)
{
    CMsgBoxRecorder boxes(IDOK);
    TMFrame& frame = Frame();
    Soon([] { g_pClientRight->Button2->Click(); });
    frame.FormCreate(nullptr);
    // Only the missing indicator file is reported.
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    boxes.m_aCalls.clear();
    EXPECT_TRUE(TMFrameAccess::m_bExiting(frame));
    EXPECT_EQ(TMFrameAccess::m_pGroupTable(frame), nullptr);
    EXPECT_EQ(TMFrameAccess::m_pDataIO(frame), nullptr);
    EXPECT_FALSE(TMFrameAccess::Timer1(frame)->Enabled());
    EXPECT_EQ(g_pNormalClnt, nullptr);
    frame.FormShow(nullptr);
    EXPECT_EQ(TMFrameAccess::m_pPage(frame), nullptr);
    bool bCanClose = false;
    frame.FormCloseQuery(nullptr, bCanClose);
    EXPECT_TRUE(bCanClose);
    CloseFrame();
    EXPECT_TRUE(boxes.m_aCalls.empty());
    char sz[64] = {};
    GetPrivateProfileString("Parameter", "WndPos", "none", sz, sizeof sz, (std::string(g_szUserPath) + "SETTING.INI").c_str());
    EXPECT_STREQ(sz, "none");
}

// "退      出" pressed while the worker builds the market tables: the worker's report that the
// tables are done, handled while the closing dialog waits for the worker, does not undo the
// user's exit, and the main window does not open.
TEST_F(LoginTest, ExitWhileTheMarketsLoadEndsTheStart)
{
    StartLoopback();
    CMsgBoxRecorder boxes(IDOK);
    static WNDPROC s_pfnDialog = nullptr;
    static int s_nReports = 0;
    s_nReports = 0;
    Soon([] {
        ASSERT_NE(g_pClientRight, nullptr);
        s_pfnDialog = SetWindowProc(g_pClientRight->Handle(), [](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
            LRESULT r = s_pfnDialog(hWnd, uMsg, wParam, lParam);
            // The click lands while the worker waits for the report of its first market.
            if (uMsg == UM_LOGIN_SYNC_MARKET && s_nReports++ == 0)
                g_pClientRight->Button2->Click();
            return r;
        });
        g_pClientRight->Button1Click(true);
    });
    TMFrame& frame = Frame();
    frame.FormCreate(nullptr);
    EXPECT_EQ(s_nReports, g_nMarketCount) << "every market was reported, the last after the click";
    EXPECT_TRUE(TMFrameAccess::m_bExiting(frame));
    EXPECT_EQ(TMFrameAccess::m_pGroupTable(frame), nullptr);
    EXPECT_FALSE(TMFrameAccess::Timer1(frame)->Enabled());
    frame.FormShow(nullptr);
    EXPECT_EQ(TMFrameAccess::m_pPage(frame), nullptr);
}

// The login answer's header, then its body a byte a second, at the dialog's connect: the
// attempt fails at the frame bound as a network error (the dialog closes, as after any), and
// the main window answers a message posted before it as soon as it is over.
TEST_F(LoginTest, ATrickledLoginAnswerFailsTheDialogsConnectAtTheFrameBound)
{
    QUOTESERVEROPTIONS options;
    options.fault = QFAULT_TRICKLE;
    options.byFaultType = ANSWER_LOGIN;
    CQuoteServer& server = StartLoopback(options);
    struct RESTORE {
        DWORD dwBound;
        ~RESTORE() { CFrameSock::m_sdwFrameTimeout = dwBound; }
    } restore {CFrameSock::m_sdwFrameTimeout};
    const DWORD dwBound = CFrameSock::m_sdwFrameTimeout = 2000;
    ASSERT_GT(TNormalClnt::m_sdwIoTimeout, 1500u) << "a receive's own limit would end it";
    CMsgBoxRecorder boxes(IDOK);
    CPostedProbe probe(Frame().Handle());
    DWORD dwStart = 0, dwTaken = 0;
    EXPECT_EQ(RunDialog([&](TClientRight& dialog) {
                  dwStart = GetTickCount();
                  probe.Post();
                  Connect(dialog);
                  dwTaken = GetTickCount() - dwStart;
              }),
              0);
    EXPECT_EQ(server.GetFaultsSent(), 1u) << "the connect did not meet the trickle";
    EXPECT_LT(dwTaken, dwBound + 1500) << "the trickle held the connect";
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "网络连接发生错误。");
    EXPECT_EQ(g_pNormalClnt, nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return probe.m_dwAnswered != 0; }, 1000));
    EXPECT_LT(probe.m_dwAnswered - dwStart, dwBound + 2000);
}

TEST_F(LoginTest, AnUnsavedPasswordServesTheLoginTheReconnectAndTheChangeFromMemory)
{
    const uint16_t uPort = StartLoopback().GetPort();
    const std::string sUser = UserServerIni();
    auto saved = [&](const char* szKey) {
        char sz[32] = {};
        GetPrivateProfileString("Server", szKey, "missing", sz, sizeof sz, sUser.c_str());
        return std::string(sz);
    };
    // The user left "保存用户名及密码" unticked: the dialog offers nothing.
    EXPECT_TRUE(WritePrivateProfileString("Server", "SavePass", "0", sUser.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("Server", "Password", "", sUser.c_str()));
    CMsgBoxRecorder boxes(IDOK);
    Soon([] {
        if (!g_pClientRight)
            return;
        EXPECT_FALSE(g_pClientRight->CheckBox1->Checked());
        EXPECT_EQ(g_pClientRight->Edit2->Text(), "");
        g_pClientRight->Edit1->SetText("demo");
        g_pClientRight->Edit2->SetText("demo");
        g_pClientRight->Button1Click(true);
    });
    Frame().FormCreate(nullptr);
    ASSERT_NE(g_pNormalClnt, nullptr);
    // Only the missing indicator file is reported.
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    boxes.m_aCalls.clear();
    EXPECT_EQ(saved("Password"), "");
    EXPECT_EQ(saved("UserName"), "demo");
    EXPECT_EQ(saved("SavePass"), "0");
    EXPECT_STREQ(TMFrameAccess::m_UserRights(Frame()).m_szPassword, "demo");
    // A reconnect dialog cancelled: the edit stays empty, the session keeps its password.
    RunDialog(
        [](TClientRight& d) {
            EXPECT_EQ(d.Edit2->Text(), "");
            d.Button2->Click();
        },
        1);
    EXPECT_STREQ(TMFrameAccess::m_UserRights(Frame()).m_szPassword, "demo");

    // The server goes and comes back: the silent reconnect logs in with the typed password.
    TMFrameAccess::Timer1(Frame())->SetEnabled(false);
    m_pServer.reset();
    ASSERT_TRUE(PumpMessagesUntil([] { return !g_pNormalClnt && !g_pRealDataClnt; }, 10000));
    QUOTESERVEROPTIONS options;
    options.uPort = uPort;
    options.live.iRoundMs = 50;
    StartServer(options);
    Frame().Reconnect();
    ASSERT_NE(g_pNormalClnt, nullptr);
    EXPECT_NE(g_pRealDataClnt, nullptr);

    // The password change checks and sends the typed password too.
    bool bShown = false;
    Soon([&] {
        if (!g_pChangeDiag)
            return;
        bShown = true;
        g_pChangeDiag->Edit2->SetText("demo");
        g_pChangeDiag->Edit3->SetText("n3wpass");
        g_pChangeDiag->Edit4->SetText("n3wpass");
        g_pChangeDiag->Button1->Click();
    });
    Frame().N73Click(nullptr);
    ASSERT_TRUE(bShown);
    ASSERT_TRUE(PumpMessagesUntil([&] { return !boxes.m_aCalls.empty(); }, 10000));
    WaitForPasswordChange();
    EXPECT_EQ(boxes.m_aCalls[0].sText, "修改密码成功，下次登录请使用新密码。  ");
    EXPECT_EQ(m_pServer->GetPassword("demo"), "n3wpass");
    EXPECT_EQ(saved("Password"), "");
}

// The user's copy holds the saved password: readable by its owner only, whether the dialog
// made it or found it readable by all.
TEST_F(LoginTest, TheAccountFileIsTheOwnersOnly)
{
    StartLoopback();
    const std::string sNative = NativePath(UserServerIni().c_str());
    auto mode = [&] {
        struct stat st {};
        return stat(sNative.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    auto saved = [](const char* szKey) {
        char sz[32] = {};
        GetPrivateProfileString("Server", szKey, "", sz, sizeof sz, UserServerIni().c_str());
        return std::string(sz);
    };
    // Made by the dialog: the account typed, "保存用户名及密码" ticked.
    ASSERT_TRUE(DeleteFile(UserServerIni().c_str()));
    CMsgBoxRecorder boxes(IDOK);
    RunDialog([](TClientRight& d) {
        EXPECT_TRUE(d.CheckBox1->Checked());
        d.Edit1->SetText("demo");
        d.Edit2->SetText("demo");
        Connect(d);
    });
    ASSERT_NE(g_pNormalClnt, nullptr);
    EXPECT_EQ(saved("Password"), "demo");
    EXPECT_EQ(mode(), 0600);
    // Found readable by all: tightened by the next save.
    ASSERT_EQ(chmod(sNative.c_str(), 0644), 0);
    RunDialog(Connect, 1);
    ASSERT_NE(g_pNormalClnt, nullptr);
    EXPECT_EQ(saved("Password"), "demo");
    EXPECT_EQ(mode(), 0600);
}

// Where the account file cannot be made the owner's only (here it belongs to another
// account), the login goes on: the passwords serve this run from memory, none is written to
// the file, and the user is told once which file and why.
class UnguardedAccountTest : public LoginTest {
protected:
    // The user copy, readable by all and another account's.
    std::unique_ptr<CForeignFile> MakeForeign()
    {
        const std::string sNative = NativePath(UserServerIni().c_str());
        EXPECT_EQ(chmod(sNative.c_str(), 0644), 0);
        auto p = std::make_unique<CForeignFile>(sNative);
        EXPECT_TRUE(p->IsSet()) << p->Error();
        return p;
    }
    static std::string Saved(const char* szSection, const char* szKey)
    {
        char sz[64] = {};
        GetPrivateProfileString(szSection, szKey, "missing", sz, sizeof sz, UserServerIni().c_str());
        return sz;
    }
    static std::string Notice()
    {
        return "密码没有保存到以下文件：\n\n    " + NativePath(UserServerIni().c_str()) +
            "\n\n无法将它设为只有本人可以读写：该文件属于另一个帐户。\n本次运行中密码只保留在内存里，下次登录时需要重新输入。  ";
    }
    // A refused connect leaves the dialog, which would wait for the user.
    static void ConnectOrLeave(TClientRight& d)
    {
        Connect(d);
        if (!g_pNormalClnt)
            d.Button2->Click();
    }
    static void TypeAccount(TClientRight& d)
    {
        d.CheckBox1->SetChecked(true);
        d.Edit1->SetText("demo");
        d.Edit2->SetText("demo");
    }
};

TEST_F(UnguardedAccountTest, TheLoginKeepsThePasswordInMemory)
{
    StartLoopback();
    EXPECT_TRUE(WritePrivateProfileString("Server", "Password", "old", UserServerIni().c_str()));
    CMsgBoxRecorder boxes(IDOK);
    {
        auto foreign = MakeForeign();
        EXPECT_EQ(RunDialog([](TClientRight& d) {
                      TypeAccount(d);
                      ConnectOrLeave(d);
                  }),
                  1);
    }
    ASSERT_NE(g_pNormalClnt, nullptr);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, Notice());
    EXPECT_EQ(boxes.m_aCalls[0].sCaption, "提示");
    EXPECT_EQ(boxes.m_aCalls[0].uType, UINT(MB_OK | MB_ICONWARNING | MB_TOPMOST));
    EXPECT_EQ(Saved("Server", "UserName"), "demo");
    EXPECT_EQ(Saved("Server", "SavePass"), "1");
    EXPECT_EQ(Saved("Server", "Password"), "");
    EXPECT_STREQ(TMFrameAccess::m_UserRights(Frame()).m_szPassword, "demo");
    // Still another account's at the reconnection: told no more, the password still in memory.
    {
        auto foreign = MakeForeign();
        RunDialog(
            [](TClientRight& d) {
                EXPECT_EQ(d.Edit2->Text(), "demo");
                ConnectOrLeave(d);
            },
            1);
    }
    ASSERT_NE(g_pNormalClnt, nullptr);
    EXPECT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(Saved("Server", "Password"), "");
}

TEST_F(UnguardedAccountTest, TheLoginThroughAProxyKeepsItsPasswordInMemory)
{
    StartLoopback();
    CProxyProcess microsocks;
    ASSERT_TRUE(microsocks.StartMicrosocks("puser", "ppass")) << microsocks.GetError();
    CMsgBoxRecorder boxes(IDOK);
    {
        auto foreign = MakeForeign();
        EXPECT_EQ(RunDialog([&](TClientRight& d) {
                      TypeAccount(d);
                      d.CheckBox3->SetChecked(true);
                      d.CheckBox3Click();
                      d.XPRadioButton3->SetChecked(true);
                      d.Edit_proxy_add->SetText("127.0.0.1");
                      d.Edit_proxy_port->SetText(std::to_string(microsocks.GetPort()));
                      d.CheckBox2->SetChecked(true);
                      d.Edit_Proxy_user->SetText("puser");
                      d.Edit_Proxy_Pass->SetText("ppass");
                      ConnectOrLeave(d);
                  }),
                  1);
    }
    ASSERT_NE(g_pNormalClnt, nullptr);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, Notice());
    EXPECT_EQ(Saved("Server", "Password"), "");
    EXPECT_EQ(Saved("ProxyServer", "UseProxy"), "1");
    EXPECT_EQ(Saved("ProxyServer", "UserName"), "puser");
    EXPECT_EQ(Saved("ProxyServer", "Password"), "");
    // The real-time client reads the proxy settings too.
    ASSERT_NE(g_pRealDataClnt, nullptr);
    EXPECT_EQ(g_pRealDataClnt->ConnectAndLogin(), 1);
}

TEST_F(LoginTest, AProxyPortOutsideOneTo65535IsRefusedBeforeAnythingIsSaved)
{
    StartLoopback();
    const std::string sUser = UserServerIni();
    EXPECT_TRUE(WritePrivateProfileString("ProxyServer", "Version", "1", sUser.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("ProxyServer", "Port", "1080", sUser.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("ProxyServer", "UseProxy", "0", sUser.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("RIGHT", "lastindex", "7", ".\\SERVER.INI"));
    for (const char* szPort : {"0", "65536", "99999", "", "80a", "-1"}) {
        CMsgBoxRecorder boxes(IDOK);
        TClientRight dialog(&Frame(), false);
        dialog.CheckBox3->SetChecked(true);
        dialog.CheckBox3Click();
        dialog.Edit_proxy_add->SetText("127.0.0.1");
        dialog.Edit_proxy_port->SetText(szPort);
        dialog.Button1Click(true);
        ASSERT_EQ(boxes.m_aCalls.size(), 1u) << szPort;
        EXPECT_EQ(boxes.m_aCalls[0].sText, "代理服务器端口应为1到65535之间的数字。  ") << szPort;
        EXPECT_EQ(boxes.m_aCalls[0].sCaption, "错误");
        EXPECT_EQ(boxes.m_aCalls[0].uType, UINT(MB_OK | MB_ICONERROR | MB_TOPMOST));
        EXPECT_TRUE(dialog.Button1->Enabled()) << szPort;
        EXPECT_TRUE(dialog.Button4->Enabled()) << szPort;
        EXPECT_EQ(g_pNormalClnt, nullptr) << szPort;
        EXPECT_EQ(GetPrivateProfileInt("ProxyServer", "Port", 0, sUser.c_str()), 1080) << szPort;
        EXPECT_EQ(GetPrivateProfileInt("ProxyServer", "UseProxy", 9, sUser.c_str()), 0) << szPort;
        EXPECT_EQ(GetPrivateProfileInt("RIGHT", "lastindex", 0, ".\\SERVER.INI"), 7) << szPort;
    }
}

TEST_F(LoginTest, SettingsThatCannotBeWrittenStopTheConnectWithAMessage)
{
    StartLoopback();
    struct CASE {
        const char* szName;
        std::string sFile;
        bool bProxy;
    } aCases[] = {
        {"the server list", ".\\SERVER.INI", false},
        {"the proxy settings", UserServerIni(), true},
    };
    for (const CASE& c : aCases) {
        CMsgBoxRecorder boxes(IDOK);
        TClientRight dialog(&Frame(), false);
        if (c.bProxy) {
            dialog.CheckBox3->SetChecked(true);
            dialog.CheckBox3Click();
            dialog.Edit_proxy_add->SetText("127.0.0.1");
            dialog.Edit_proxy_port->SetText("1080");
        }
        // A folder in the file's place: nothing can be written there, whoever runs.
        std::string sKept;
        ASSERT_TRUE(ReadWholeFile(c.sFile.c_str(), &sKept)) << c.szName;
        ASSERT_TRUE(DeleteFile(c.sFile.c_str()));
        ASSERT_TRUE(CreateDirectory(c.sFile.c_str()));
        dialog.Button1Click(true);
        std::filesystem::remove(NativePath(c.sFile.c_str()));
        ASSERT_TRUE(WriteFileReplacing(c.sFile.c_str(), sKept.data(), sKept.size()));
        ASSERT_EQ(boxes.m_aCalls.size(), 1u) << c.szName;
        EXPECT_EQ(boxes.m_aCalls[0].sText, "服务器设置保存失败，无法连接服务器。  ") << c.szName;
        EXPECT_EQ(boxes.m_aCalls[0].sCaption, "错误");
        EXPECT_EQ(g_pNormalClnt, nullptr) << c.szName;
        EXPECT_TRUE(dialog.Button1->Enabled()) << c.szName;
        EXPECT_FALSE(dialog.Panel2->Visible()) << c.szName;
    }
}

TEST_F(LoginTest, AFailedSwitchToAsyncIsToldAndClosingWithoutAPageStillAsks)
{
    StartLoopback();
    StartUpWithLogin();
    TMFrame& frame = Frame();
    ASSERT_NE(g_pNormalClnt, nullptr);
    {
        // The request client's socket is gone before its events are switched on.
        CMsgBoxRecorder boxes(IDOK);
        g_pNormalClnt->Close();
        frame.StartDataLayer(true, true);
        EXPECT_EQ(g_pNormalClnt, nullptr);
        ASSERT_EQ(boxes.m_aCalls.size(), 1u);
        EXPECT_EQ(boxes.m_aCalls[0].sText, "网络故障，与服务器的连接已断开。  ");
        EXPECT_EQ(boxes.m_aCalls[0].sCaption, "网络错误");
        EXPECT_EQ(boxes.m_aCalls[0].uType, UINT(MB_OK | MB_ICONERROR | MB_TOPMOST));
    }
    // Not shown yet, so no page: the exit question all the same.
    ASSERT_EQ(TMFrameAccess::m_pPage(frame), nullptr);
    for (int iAnswer : {IDNO, IDYES}) {
        CMsgBoxRecorder boxes(iAnswer);
        bool bCanClose = iAnswer == IDNO;
        frame.FormCloseQuery(nullptr, bCanClose);
        EXPECT_EQ(bCanClose, iAnswer == IDYES);
        ASSERT_EQ(boxes.m_aCalls.size(), 1u);
        EXPECT_EQ(boxes.m_aCalls[0].sText, "退出金融投资分析系统？  ");
        EXPECT_EQ(boxes.m_aCalls[0].sCaption, "确认");
        EXPECT_EQ(boxes.m_aCalls[0].uType, UINT(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TOPMOST));
    }
}

TEST_F(LoginTest, AnUnwritableProgramFolderIsRefused)
{
    CMsgBoxRecorder boxes(IDOK);
    EXPECT_TRUE(CheckProgramFolder());
    EXPECT_FALSE(FileExists(".\\___wt___.dat"));
    // A folder in the test file's place: nothing can be written there, whoever runs.
    CreateDirectory(".\\___wt___.dat");
    EXPECT_FALSE(CheckProgramFolder());
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sCaption, "错误");
    EXPECT_EQ(boxes.m_aCalls[0].sText.rfind("由于以下原因，Telvaro无法正常运行:\n", 0), 0u);
}

TEST_F(LoginTest, TheTitleIsCutToThirtyBytesAtACharacter)
{
    struct CASE {
        const char* szTitle; // UTF-8 in the test, GBK in the file
        const char* szExpected;
    } aCases[] = {
        {nullptr, "Telvaro"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd"},
        // 29 ASCII bytes and a double-byte character across the 30th: the character goes.
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabc金融", "ABCDEFGHIJKLMNOPQRSTUVWXYZabc"},
        {"金融投资分析系统", "金融投资分析系统"},
    };
    for (const CASE& c : aCases) {
        EXPECT_TRUE(WritePrivateProfileString("AppTitle", "Title", c.szTitle ? Utf8ToGbk(c.szTitle).c_str() : nullptr,
                                              "..\\cfg\\setting.ini"));
        EXPECT_EQ(GbkToUtf8(ReadAppTitle()), c.szExpected);
    }
}

// The saved window placement at start: a normal window on the part of it the screens hold,
// a maximised one when none of it is on a screen, as for no placement at all.
TEST_F(LoginTest, SavedPlacementIsKeptOnTheScreens)
{
    StartLoopback();
    const QRect s = QGuiApplication::primaryScreen()->virtualGeometry();
    // Room for windows above the frame's least size.
    ASSERT_GE(s.width(), 700);
    ASSERT_GE(s.height(), 600);
    auto pos = [](int x, int y, int w, int h) {
        return "0," + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h);
    };
    const QRect maximised; // null: maximised
    struct CASE {
        std::string sPos;
        QRect rcExpected;
    } aCases[] = {
        {"0,-99999,-99999,2147483647,2147483647", s},
        {"0,-2147483648,-2147483648,2147483647,2147483647", maximised},
        {"0,2147483647,2147483647,2147483647,2147483647", maximised},
        {pos(s.x() + 10, s.y() + 20, 660, 500), QRect(s.x() + 10, s.y() + 20, 660, 500)},
        {pos(s.right() - 699, s.bottom() - 599, 2000, 2000), QRect(s.right() - 699, s.bottom() - 599, 700, 600)},
        {pos(s.right() + 1, s.y(), 400, 300), maximised},
        {pos(s.x() - 400, s.y() - 300, 400, 300), maximised},
        {pos(s.x() + 10, s.y() + 20, 0, 300), maximised},
        {"2," + pos(s.x() + 10, s.y() + 20, 400, 300).substr(2), maximised},
    };
    const std::string sSettings = std::string(g_szUserPath) + "SETTING.INI";
    for (const CASE& c : aCases) {
        SCOPED_TRACE(c.sPos);
        ASSERT_TRUE(WritePrivateProfileString("Parameter", "WndPos", c.sPos.c_str(), sSettings.c_str()));
        TMFrame& frame = Frame();
        StartUpWithLogin();
        // Checked before the window shows: one of millions of pixels a side cannot.
        if (c.rcExpected.isNull()) {
            ASSERT_EQ(frame.WindowState(), wsMaximized);
        } else {
            ASSERT_EQ(frame.WindowState(), wsNormal);
            ASSERT_EQ(QRect(frame.Left(), frame.Top(), frame.Width(), frame.Height()), c.rcExpected);
        }
        // Shown so: the window and its contents fit the screens.
        ShowFrameBare(frame);
        EXPECT_TRUE(frame.Showing());
        EXPECT_EQ(frame.WindowState(), c.rcExpected.isNull() ? wsMaximized : wsNormal);
        EXPECT_TRUE(s.contains(QRect(frame.Left(), frame.Top(), frame.Width(), frame.Height())));
        // Kept at quit as it showed, for the next start.
        CloseFrame();
        char sz[80] = {};
        GetPrivateProfileString("Parameter", "WndPos", "", sz, sizeof sz, sSettings.c_str());
        const QRect& r = c.rcExpected;
        if (r.isNull()) {
            EXPECT_EQ(std::string(sz).substr(0, 2), "2,");
        } else {
            EXPECT_EQ(std::string(sz), pos(r.x(), r.y(), r.width(), r.height()));
        }
    }
}

// A saved placement whose part on the screens is smaller than the window's least size
// (250 x 275) counts as off the screens: the window opens maximised, is saved so at quit and
// opens maximised again. A part of the least size is kept, as any larger one.
TEST_F(LoginTest, APlacementWithASliverOnTheScreensOpensMaximised)
{
    StartLoopback();
    const QRect s = QGuiApplication::primaryScreen()->virtualGeometry();
    ASSERT_GE(s.width(), 700);
    ASSERT_GE(s.height(), 600);
    auto pos = [](int x, int y, int w, int h) {
        return "0," + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," + std::to_string(h);
    };
    const QRect maximised;
    const struct {
        const char* szWhat;
        std::string sPos;
        QRect rcExpected;
    } aCases[] = {
        {"left edge", pos(s.x() - 395, s.y() + 20, 400, 300), maximised},
        {"right edge", pos(s.right() - 4, s.y() + 20, 400, 300), maximised},
        {"top edge", pos(s.x() + 10, s.y() - 295, 400, 300), maximised},
        {"bottom edge", pos(s.x() + 10, s.bottom() - 4, 400, 300), maximised},
        {"top left corner", pos(s.x() - 4999, s.y() - 4999, 5000, 5000), maximised},
        {"top right corner", pos(s.right(), s.y() - 4999, 5000, 5000), maximised},
        {"bottom left corner", pos(s.x() - 4999, s.bottom(), 5000, 5000), maximised},
        {"bottom right corner", pos(s.right(), s.bottom(), 5000, 5000), maximised},
        {"one pixel too narrow", pos(s.right() - 248, s.y() + 20, 400, 300), maximised},
        {"one pixel too low", pos(s.x() + 10, s.bottom() - 273, 400, 300), maximised},
        {"the least size", pos(s.right() - 249, s.bottom() - 274, 2000, 2000),
         QRect(s.right() - 249, s.bottom() - 274, 250, 275)},
    };
    const std::string sSettings = std::string(g_szUserPath) + "SETTING.INI";
    auto saved = [&] {
        char sz[80] = {};
        GetPrivateProfileString("Parameter", "WndPos", "", sz, sizeof sz, sSettings.c_str());
        return std::string(sz);
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.szWhat);
        ASSERT_TRUE(WritePrivateProfileString("Parameter", "WndPos", c.sPos.c_str(), sSettings.c_str()));
        // Started twice: the second time from what the first one saved at quit.
        for (int iStart = 0; iStart < 2; iStart++) {
            SCOPED_TRACE(iStart ? "second start" : "first start");
            TMFrame& frame = Frame();
            StartUpWithLogin();
            if (c.rcExpected.isNull()) {
                EXPECT_EQ(frame.WindowState(), wsMaximized);
            } else {
                EXPECT_EQ(frame.WindowState(), wsNormal);
                EXPECT_EQ(QRect(frame.Left(), frame.Top(), frame.Width(), frame.Height()), c.rcExpected);
            }
            ShowFrameBare(frame);
            EXPECT_TRUE(s.contains(QRect(frame.Left(), frame.Top(), frame.Width(), frame.Height())));
            CloseFrame();
            const QRect& r = c.rcExpected;
            if (r.isNull())
                EXPECT_EQ(saved().substr(0, 2), "2,");
            else
                EXPECT_EQ(saved(), pos(r.x(), r.y(), r.width(), r.height()));
        }
    }
}
