// Two installation trees for the client tests: the server's, written with the demo generator
// and served by the loopback quote server, and the client's, whose "bin" folder is the
// program folder and current directory. A main-window handle records the clients' notices.
#pragma once

#include "dio/DataIO.h"
#include "dio/LiveQuote.h"
#include "dio/MarketData.h"
#include "dio/NormalClnt.h"
#include "dio/RealDataClnt.h"
#include "dio/RequestQueue.h"
#include "dio/ServerSettings.h"
#include "dio/UserRights.h"
#include "dio/UtilData.h"
#include "platform/win/MsgBox.h"
#include "platform/msg/MsgCore.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"
#include "support/ProgramFolder.h"
#include "support/TempFolder.h"
#include "support/TestServer.h"
#include "tools/demogen/DemoFiles.h"
#include "tools/quoteserver/QuoteServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The served markets: a stock market large enough for a name table of several parts, a
// second stock market, a futures market and market 3 with trade codes.
inline std::vector<MarketInfo> DemoMarkets()
{
    // Times are minutes of the day: {570, 690} and {780, 900} are 9:30 to 11:30 and 13:00 to
    // 15:00. The futures markets open at 540, which is 9:00.
    auto sessions = [](const char* szName, bool bIndex) {
        return MakeClassInfo(szName, {{570, 690}, {780, 900}}, 540, bIndex);
    };
    // The order matters: the position in this vector is the market index that DemoRows,
    // ServeNameTable and the row counts in SetUp go by.
    return {
        MakeMarketInfo(1, "上海", "SH", "SH", 8, 1000, {sessions("指数", true), sessions("A股", false)}),
        MakeMarketInfo(1, "深圳", "SZ", "SZ", 8, 100, {sessions("指数", true), sessions("A股", false)}),
        MakeMarketInfo(2, "上期所", "SHFE", "SHF", 8, 50, {MakeClassInfo("金属", {{540, 690}, {810, 900}}, 480)}),
        MakeMarketInfo(3, "大商所", "DCE", "DCE", 8, 50, {MakeClassInfo("农产品", {{540, 690}, {810, 900}}, 480)}),
    };
}

// Rows whose content depends only on the market index and row number. The code is one market digit
// and five row digits, so row 7 of market 2 is "200007"; from row 100000 on the codes would
// repeat.
inline std::vector<NameTableRow> DemoRows(int iMarket, int nRows)
{
    std::vector<NameTableRow> rows;
    for (int i = 0; i < nRows; i++) {
        char szCode[16];
        std::snprintf(szCode, sizeof szCode, "%d%05d", iMarket % 10, i % 100000);
        rows.push_back(MakeNameRow(iMarket, i == 0 ? 0 : 1, szCode, i % 2 ? "岚湾银行" : "澜江石化", 100, 2));
    }
    return rows;
}

// The market store asks the logged-in client for name tables through this; history is not
// asked for.
class CNameTableClient : public CHistoryRequests {
public:
    // The client is borrowed, not owned, and has to outlive this object.
    explicit CNameTableClient(TNormalClnt* pClient) : m_pClient(pClient) {}
    int DownloadNameTables(int iMarket) override { return m_pClient->DownloadNameTables(iMarket); }
    void RequestTicks(int, int, DWORD) override {}
    void RequestMinuteTicks(int, int, int, DWORD) override {}
    void RequestTodayTrend(int, int, DWORD) override {}
    void RequestTrendDay(int, int, PackedDateTime, DWORD) override {}
    void RequestHistory(int, int, int, int, int, DWORD) override {}

private:
    TNormalClnt* m_pClient;
};

// Base fixture that redirects the process-wide state of the client code (clock, time-out,
// decompressor mode, request ring, window handles, current directory) for one test and puts it
// back in TearDown. A test usually calls StartServer, then WriteClientSettings, which needs the
// server's port, and then Client. A derived fixture has to call this SetUp first and this TearDown
// last.
class QuoteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Taken before the first EnterProgramFolder, so that TearDown can return to the folder the
        // test program was started in.
        m_sOldFolder = GetCurrentDirectory();
        m_tSavedTime = TUtilData::m_sCurrentTime;
        // A fixed moment, 6 March 2024 at 2:00, keeps results independent of the day the tests
        // run.
        TUtilData::m_sCurrentTime = PackDateTime(2024, 3, 6, 2, 0);
        TUtilData::m_bComputerClock = false;
        m_dwSavedTimeout = TNormalClnt::m_sdwIoTimeout;
        TNormalClnt::m_sdwIoTimeout = 3000;
        m_iSavedMode = g_nDecompressMode;
        // The mode remembers which decompressor worked last. Starting from unknown keeps one
        // test's frames from deciding the order in the next.
        g_nDecompressMode = DECOMPRESS_UNKNOWN;
        g_dwServerTimeTick = 0;
        ResetRequestQueue();

        // The server's tree.
        ASSERT_TRUE(EnterProgramFolder(m_server));
        m_markets = DemoMarkets();
        ASSERT_TRUE(WriteMarketConfig(m_markets));
        ASSERT_TRUE(WriteTimeZoneFile({8, 8, 8, 8}, {{{8, "北京"}}, {{8, "北京"}}, {{8, "北京"}}, {{8, "北京"}}},
                                      {{8, "北京"}, {0, "格林威治"}}));
        // Rows per market, by market index.
        const int anRows[] = {600, 20, 10, 5};
        for (int m = 0; m < 4; m++)
            ASSERT_TRUE(WriteNameTable(m_markets[m], DemoRows(m, anRows[m])));
        std::vector<TradeCodeRow> codes(5);
        for (int i = 0; i < 5; i++)
            std::snprintf(codes[i].m_szCode, sizeof codes[i].m_szCode, "T%05d", i);
        // Leaves a blank entry in the middle: T00000, T00001, empty, T00003, T00004.
        codes[2] = TradeCodeRow {};
        ASSERT_TRUE(WriteTradeCodes(m_markets[3], codes));

        // The client's tree.
        ASSERT_TRUE(EnterProgramFolder(m_client));
        // Relative to the client's program folder, so this has to follow
        // EnterProgramFolder(m_client).
        CreateFolderPath("..\\cfg");
        // Ends in a backslash because file names are appended to it directly.
        std::snprintf(g_szUserPath, sizeof g_szUserPath, "%suser\\", m_client.Program().c_str());
        CreateFolderPath(g_szUserPath);

        // The handle carries this fixture, which MainProc gets back through GetWindowObject.
        m_hMain = AllocWindowHandle(&QuoteTest::MainProc, this);
        m_hSavedMain = g_hMainFrame;
        m_hSavedNotices = g_hNoticeWindow;
        // Both globals name the same window, so notices to either one land in m_notices.
        g_hMainFrame = m_hMain;
        g_hNoticeWindow = m_hMain;
        // Message boxes are answered with IDOK at once, so that none waits for a user. The
        // recorder captures this and has to be removed before the fixture goes.
        SetMessageBoxRecorder([this](HWND, const std::string& sText, const std::string& sCaption, UINT) {
            m_boxes.push_back(sCaption + ": " + sText);
            return IDOK;
        });
    }

    void TearDown() override
    {
        // The client goes before the server, and both before the markets, the request ring and the
        // window handle are taken down.
        m_pClient.reset();
        m_pServer.reset();
        DeleteMarkets();
        g_nMarketCount = 0;
        ResetRequestQueue();
        SetMessageBoxRecorder(nullptr);
        g_hMainFrame = m_hSavedMain;
        g_hNoticeWindow = m_hSavedNotices;
        FreeWindowHandle(m_hMain);
        TNormalClnt::m_sdwIoTimeout = m_dwSavedTimeout;
        g_nDecompressMode = m_iSavedMode;
        g_dwServerTimeTick = 0;
        TUtilData::m_sCurrentTime = m_tSavedTime;
        TUtilData::m_bComputerClock = false;
        // The temporary folders are members and are destroyed only after TearDown, when the
        // process has already left them.
        SetCurrentDirectory(m_sOldFolder.c_str());
    }

    // The data root is always the server tree, whatever the caller's options say. A failed start
    // is recorded as a test failure but does not end the test, and the reference is returned all
    // the same.
    CQuoteServer& StartServer(QUOTESERVEROPTIONS options = {})
    {
        options.sDataRoot = m_server.Native();
        m_pServer = std::make_unique<CQuoteServer>(options);
        EXPECT_TRUE(m_pServer->Start());
        return *m_pServer;
    }

    // A server that breaks its answers of one type as the fault says.
    CQuoteServer& StartFaultyServer(QUOTEFAULT fault, BYTE byFaultType)
    {
        QUOTESERVEROPTIONS options;
        options.fault = fault;
        options.byFaultType = byFaultType;
        return StartServer(options);
    }

    // The installation copy points at the server (balancer, data and real-time on one port),
    // the user's copy holds the account.
    void WriteClientSettings(int bNoBalancer, const char* szUser = "demo", const char* szPassword = "demo")
    {
        // Needs StartServer to have run, since the port is read from m_pServer.
        WriteClientSettingsFor(m_pServer->GetPort(), bNoBalancer, szUser, szPassword);
    }
    // The same for a server on the port.
    static void WriteClientSettingsFor(uint16_t uPort, int bNoBalancer, const char* szUser = "demo",
                                       const char* szPassword = "demo")
    {
        std::string sPort = std::to_string(uPort);
        // Found through the current directory, which SetUp left at the client's program folder.
        const char* f = ".\\SERVER.INI";
        EXPECT_TRUE(WritePrivateProfileString("Server", "NOJH", bNoBalancer ? "1" : "0", f));
        EXPECT_TRUE(WritePrivateProfileString("Server", "Address", "127.0.0.1", f));
        EXPECT_TRUE(WritePrivateProfileString("Server", "Port", sPort.c_str(), f));
        EXPECT_TRUE(WritePrivateProfileString("Server", "Port1", sPort.c_str(), f));
        EXPECT_TRUE(WritePrivateProfileString("Server", "Port2", sPort.c_str(), f));
        std::string sUser = UserServerIni();
        EXPECT_TRUE(WritePrivateProfileString("Server", "UserName", szUser, sUser.c_str()));
        EXPECT_TRUE(WritePrivateProfileString("Server", "Password", szPassword, sUser.c_str()));
    }

    // The server's name table of the market from now on.
    void ServeNameTable(int iMarket, const std::vector<NameTableRow>& rows)
    {
        const MarketInfo& info = m_markets[size_t(iMarket)];
        // The file is the row structures back to back with no header, so its length is the row
        // count times sizeof(NameTableRow).
        std::string sRows;
        for (const NameTableRow& row : rows)
            sRows.append(reinterpret_cast<const char*>(&row), sizeof row);
        PutFile(m_server.Native(std::string("data/") + info.m_szCode + "/nametbl." + info.m_szExt), sRows);
    }

    // Created on first use, so a test can write its settings beforehand; later calls give the same
    // client.
    TNormalClnt& Client()
    {
        if (!m_pClient) {
            m_pClient = std::make_unique<TNormalClnt>();
            m_pClient->m_pRights = &m_rights;
        }
        return *m_pClient;
    }

    // Counts of a notice posted or sent to the main window.
    int CountNotices(UINT uMsg) const
    {
        // Posted notices are counted only after the test has pumped messages, since MainProc
        // records them on delivery.
        int n = 0;
        for (const MSG& m : m_notices)
            n += m.message == uMsg;
        return n;
    }

    std::string ServerFile(const std::string& relative) const { return TakeFile(m_server.Native(relative)); }
    std::string ClientFile(const std::string& relative) const { return TakeFile(m_client.Native(relative)); }

    // Declared ahead of the server and client, so the folders are destroyed after them.
    CTempFolder m_server;
    CTempFolder m_client;
    std::vector<MarketInfo> m_markets;
    std::unique_ptr<CQuoteServer> m_pServer;
    std::unique_ptr<TNormalClnt> m_pClient;
    // The client keeps a pointer to this, which is why TearDown resets the client before the
    // members go.
    UserRights m_rights {};
    HWND m_hMain = nullptr;
    std::vector<MSG> m_notices;
    // Each entry reads "caption: text".
    std::vector<std::string> m_boxes;

private:
    static LRESULT MainProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        auto* pThis = static_cast<QuoteTest*>(GetWindowObject(hWnd));
        // Time and position are filled with zeros; only the message and its two parameters are of
        // use to the tests. A sender always gets 0 back.
        pThis->m_notices.push_back(MSG {hWnd, uMsg, wParam, lParam, 0, {0, 0}});
        return 0;
    }

    std::string m_sOldFolder;
    PackedDateTime m_tSavedTime = 0;
    DWORD m_dwSavedTimeout = 0;
    int m_iSavedMode = 0;
    HWND m_hSavedMain = nullptr;
    HWND m_hSavedNotices = nullptr;
};
