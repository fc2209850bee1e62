// The main window over the loopback quote server's trees: the client's tree gets the same
// market configuration and name tables (with the two index instruments), so the market set
// can be built from the cache or through a login.
#pragma once

#include "client/shell/Alarm.h"
#include "client/shell/ClientRight.h"
#include "client/shell/MFrame.h"
#include "client/shell/Registry.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/QuoteFixture.h"
#include "dio/NewsIndex.h"
#include "dio/TimeZone.h"
#include "dio/UtilData.h"
#include "support/MsgBoxRecorder.h"
#include "tools/demogen/DemoTree.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/Menus.h"
#include "platform/msg/MsgCore.h"

#include <QObject>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

class ShellTest : public QuoteTest {
protected:
    // Rows of market 0 and 1 where the index instruments are: "000001" is row 1 of market 0
    // (DemoRows), "399001" is row 5 of market 1.
    static constexpr WORD SH_INDEX_ROW = 1;
    static constexpr WORD SZ_INDEX_ROW = 5;

    void SetUp() override
    {
        QuoteTest::SetUp();
        m_savedParts = Parts();
        m_savedTimeZone = g_TimeZoneTable;
        std::memcpy(m_acrSavedColors, ColorScheme, sizeof ColorScheme);
        // Both trees hold the same tables; the server's market 1 gets its index too.
        for (CTempFolder* pTree : {&m_server, &m_client}) {
            ASSERT_TRUE(EnterProgramFolder(*pTree));
            ASSERT_TRUE(WriteMarketConfig(m_markets));
            const int anRows[] = {600, 20, 10, 5};
            for (int m = 0; m < 4; m++)
                ASSERT_TRUE(WriteNameTable(m_markets[m], Rows(m, anRows[m])));
        }
        CreateFolderPath("..\\cfg");
    }

    void TearDown() override
    {
        CloseFrame();
        // The views and windows a test registered, gone with the window that used them.
        Parts() = m_savedParts;
        delete g_pAlarm;
        g_pAlarm = nullptr;
        // The news index of this test's tree is gone with it: nothing to save at exit.
        g_NewsIndex.m_bChanged = 0;
        g_TimeZoneTable = m_savedTimeZone;
        std::memcpy(ColorScheme, m_acrSavedColors, sizeof ColorScheme);
        QuoteTest::TearDown();
    }

    static std::vector<NameTableRow> Rows(int iMarket, int nRows)
    {
        std::vector<NameTableRow> rows = DemoRows(iMarket, nRows);
        if (iMarket == 1)
            rows[SZ_INDEX_ROW] = MakeNameRow(1, 0, "399001", "深证成指", 100, 2);
        return rows;
    }

    // The main window, not shown: its start-up does not run.
    TMFrame& Frame()
    {
        if (!m_pFrame) {
            m_pTerminal = std::make_unique<TTerminal>();
            m_pFrame = std::make_unique<TMFrame>(nullptr, *m_pTerminal);
        }
        return *m_pFrame;
    }
    // The main window's context, made with it.
    TTerminal& Context()
    {
        Frame();
        return *m_pTerminal;
    }

    // The window the data core's clients send their notices to: the context's.
    HWND Notices()
    {
        Frame();
        return m_pTerminal->NoticeWindow();
    }

    // The market set from the client's cache, and the index rows.
    void BuildCachedMarkets()
    {
        TMFrameAccess::m_pDataIO(Frame()) = new TDataIO(nullptr);
        ASSERT_EQ(g_nDataError, 0);
        Frame().FindIndexRows();
    }

    // The shut-down as the window's close runs it, then the window goes.
    void CloseFrame()
    {
        if (!m_pFrame)
            return;
        TCloseAction action = caFree;
        m_pFrame->FormClose(nullptr, action);
        m_pFrame.reset();
        m_pTerminal.reset();
        ProcessMessages();
    }

    RealDataRecord& Real(int iMarket, int iRow) { return g_apMarkets[iMarket]->m_pRealData[iRow]; }

    // A quote notice as the real-time client sends it.
    void SendQuoteNotice(int iMarket, int iRow, DWORD uFlags = QC_LAST)
    {
        _mqapp_pkg_ slot {};
        slot.m_stock = STKPTR(BYTE(iMarket), 0, WORD(iRow));
        slot.m_uFlags = uFlags;
        SendMessage(Notices(), UM_FRAME_NOTIFY, NOTIFY_QUOTE_CHANGED, reinterpret_cast<LPARAM>(&slot));
    }

    // Runs fn from the message loop once it turns (inside a modal dialog's loop, say); never
    // after this test.
    void Soon(const std::function<void()>& fn) { QTimer::singleShot(0, &m_timerOwner, fn); }

    // Two time zones: 0 each market's own time, 1 iOffset hours from Beijing time (London
    // -8); zone 0 in force. The table is put back after the test.
    static void TwoZones(int iOffset)
    {
        g_TimeZoneTable = TimeZoneTable();
        g_TimeZoneTable.m_nZoneCount = 2;
        for (int8_t& c : g_TimeZoneTable.m_acBaseOffset)
            c = 8;
        g_TimeZoneTable.m_aZones[1].m_cOffset = int8_t(8 + iOffset);
        EXPECT_TRUE(g_TimeZoneTable.Select(0));
    }
    // The zone chosen in the main window's menu "时区设定".
    void ChooseZone(int iZone)
    {
        TMenuItem item(nullptr);
        item.Tag = iZone;
        Frame().ReferZoneClick(&item);
        ProcessMessages();
    }

    // The server serves the demo generator's tree; the client has a new user's tree, nothing
    // but the program folder and the user folder; the client's program folder is entered.
    void ServeDemoTreeToNewUser()
    {
        std::filesystem::remove_all(m_server.Native("cfg"));
        std::filesystem::remove_all(m_server.Native("data"));
        ASSERT_TRUE(EnterProgramFolder(m_server));
        std::string sError;
        ASSERT_TRUE(GenerateDemoTree(SmallDemoOptions(7, PackDateTime(2024, 3, 6, 10, 0)), &sError)) << sError;
        std::filesystem::remove_all(m_client.Native("cfg"));
        std::filesystem::remove_all(m_client.Native("data"));
        ASSERT_TRUE(EnterProgramFolder(m_client));
        CreateFolderPath("..\\cfg");
    }

    // The login dialog as run.sh's tree has it: the loopback server listed, the demo account
    // saved in the user copy.
    void ListLoopbackServer(uint16_t uPort)
    {
        WriteClientSettings(0);
        std::string sPort = std::to_string(uPort);
        const char* f = ".\\SERVER.INI";
        EXPECT_TRUE(WritePrivateProfileString("RIGHT", "company0", "Loopback", f));
        EXPECT_TRUE(WritePrivateProfileString("RIGHT", "svraddr0", "127.0.0.1", f));
        EXPECT_TRUE(WritePrivateProfileString("RIGHT", "svrport0", sPort.c_str(), f));
        std::string sUser = UserServerIni();
        EXPECT_TRUE(WritePrivateProfileString("Server", "Version", "1", sUser.c_str()));
        EXPECT_TRUE(WritePrivateProfileString("Server", "SavePass", "1", sUser.c_str()));
        EXPECT_TRUE(WritePrivateProfileString("Parameter", "DownEach", "0", (std::string(g_szUserPath) + "SETTING.INI").c_str()));
    }

    // Logs in through the dialog as the start-up does (the main window's whole FormCreate).
    // Without an indicator file in the tree the start-up reports it; any other box fails.
    void StartUpWithLogin(bool bIndicatorFile = false)
    {
        CMsgBoxRecorder boxes(IDOK);
        Soon([] {
            if (g_pClientRight)
                g_pClientRight->Button1Click(true);
        });
        Frame().FormCreate(nullptr);
        size_t i = 0;
        if (!bIndicatorFile) {
            ASSERT_FALSE(boxes.m_aCalls.empty());
            EXPECT_EQ(boxes.m_aCalls[0].sText, "读取系统指标配置文件时出现错误，请重新安装本软件。  ");
            i = 1;
        }
        for (; i < boxes.m_aCalls.size(); i++)
            ADD_FAILURE() << boxes.m_aCalls[i].sText;
    }

    QObject m_timerOwner;
    std::unique_ptr<TTerminal> m_pTerminal; // made with the window, goes after it
    std::unique_ptr<TMFrame> m_pFrame;
    PartRegistry m_savedParts;
    TimeZoneTable m_savedTimeZone;
    COLORREF m_acrSavedColors[CLR_COUNT];
};

// The messages a window receives, recorded before its own procedure runs.
class CWindowMessages {
public:
    explicit CWindowMessages(HWND hWnd)
        : m_hWnd(hWnd)
    {
        s_pThis = this;
        m_pfnOld = SetWindowProc(hWnd, &Proc);
    }
    ~CWindowMessages()
    {
        SetWindowProc(m_hWnd, m_pfnOld);
        s_pThis = nullptr;
    }
    std::vector<MSG> m_aSeen;

private:
    static LRESULT Proc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        s_pThis->m_aSeen.push_back(MSG {hWnd, uMsg, wParam, lParam, 0, POINT {0, 0}});
        return s_pThis->m_pfnOld(hWnd, uMsg, wParam, lParam);
    }
    inline static CWindowMessages* s_pThis = nullptr;
    HWND m_hWnd;
    WNDPROC m_pfnOld;
};

// Notes when a window handles a message posted to it, which tells whether the GUI thread
// answers while something holds it. Every other message goes to the window's own procedure.
class CPostedProbe {
public:
    explicit CPostedProbe(HWND hWnd) : m_hWnd(hWnd)
    {
        s_pProbe = this;
        m_pfnOwn = SetWindowProc(hWnd, &CPostedProbe::Proc);
    }
    ~CPostedProbe()
    {
        if (IsWindow(m_hWnd))
            SetWindowProc(m_hWnd, m_pfnOwn);
        s_pProbe = nullptr;
    }
    CPostedProbe(const CPostedProbe&) = delete;
    CPostedProbe& operator=(const CPostedProbe&) = delete;

    void Post()
    {
        m_dwAnswered = 0;
        PostMessage(m_hWnd, UM_PROBE, 0, 0);
    }
    DWORD m_dwAnswered = 0; // the tick count when it was handled, 0 before

private:
    static constexpr UINT UM_PROBE = WM_USER + 0x7000;
    static LRESULT Proc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        if (uMsg != UM_PROBE)
            return s_pProbe->m_pfnOwn(hWnd, uMsg, wParam, lParam);
        s_pProbe->m_dwAnswered = GetTickCount();
        return 0;
    }

    HWND m_hWnd;
    WNDPROC m_pfnOwn;
    static inline CPostedProbe* s_pProbe = nullptr;
};

// A pane that records what it is told and asks for fixed instruments.
class CRecordingPane : public TMultiViewChild {
public:
    CRecordingPane(TMultiViewMain* pPage, int16_t nType, STKPTR stock)
        : TMultiViewChild(pPage, nullptr, nullptr, nullptr)
    {
        m_Attr.m_nType = nType;
        m_Attr.m_Stock.Set(stock);
        m_bShown = 1;
    }
    void WndProc(TMessage& Message) override
    {
        if (Message.Msg >= WM_USER)
            m_aMessages.push_back(Message.Msg);
        TMultiViewChild::WndProc(Message);
    }
    int Notify(int iCode, STKPTR stock, int iParam, void* pData) override
    {
        m_aNotices.push_back({iCode, stock.m_byMarket, stock.m_wRow, iParam, uintptr_t(pData)});
        return 0;
    }
    void CollectStocks(EArray<STKMS>* pList) override
    {
        for (const STKMS& s : m_aWanted) {
            bool bHeld = false;
            for (int i = 0; i < pList->GetSize(); i++)
                bHeld |= pList->GetAt(i).m_byMarket == s.m_byMarket && pList->GetAt(i).m_wRow == s.m_wRow;
            if (!bHeld && pList->GetSize() < 256)
                pList->Add(s);
        }
    }
    struct NOTICE {
        int iCode;
        int iMarket;
        int iRow;
        int iParam;
        uintptr_t uData;
    };
    std::vector<NOTICE> m_aNotices;
    std::vector<UINT> m_aMessages;
    std::vector<STKMS> m_aWanted;
};
