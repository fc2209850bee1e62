#include "ShellFixture.h"

#include "client/shell/Terminal.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/DataAgent.h"
#include "dio/DataIO.h"
#include "dio/LiveQuote.h"
#include "dio/NewsIndex.h"
#include "dio/NormalClnt.h"
#include "dio/RealDataClnt.h"
#include "platform/core/Profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct STORED {
    const char* szKey;
    bool TerminalSettings::*pField;
    bool bDefault;
};

const STORED STORED_SETTINGS[] = {
    {"TickFirst", &TerminalSettings::bTickFirst, true},
    {"TrendFirst", &TerminalSettings::bTrendFirst, true},
    {"ReportGridding", &TerminalSettings::bGridLines, false},
    {"ToolBar", &TerminalSettings::bToolBar, true},
    {"StatusBar", &TerminalSettings::bStatusBar, true},
    {"AutoSavePage", &TerminalSettings::bAutoSavePage, true},
    {"QuoteBoard", &TerminalSettings::bQuoteStrip, false},
};

std::string Stored(const char* szKey, const std::string& sFile)
{
    char sz[64] = {};
    GetPrivateProfileString("Parameter", szKey, "", sz, sizeof sz, sFile.c_str());
    return sz;
}

} // namespace

TEST_F(ShellTest, TerminalSettingsReadAndWriteTheUserSettingKeys)
{
    const std::string sFile = std::string(g_szUserPath) + "TERMINAL-TEST.INI";
    // Absent keys give their defaults.
    TerminalSettings s;
    s.Load(sFile.c_str());
    for (const STORED& k : STORED_SETTINGS)
        EXPECT_EQ(s.*k.pField, k.bDefault) << k.szKey;

    // Each key read as stored, the opposite of its default.
    for (const STORED& k : STORED_SETTINGS)
        EXPECT_TRUE(WritePrivateProfileString("Parameter", k.szKey, k.bDefault ? "0" : "1", sFile.c_str()));
    s.Load(sFile.c_str());
    for (const STORED& k : STORED_SETTINGS)
        EXPECT_EQ(s.*k.pField, !k.bDefault) << k.szKey;

    // Each field written under its key, as 1 or 0, alone.
    for (const STORED& k : STORED_SETTINGS) {
        TerminalSettings t = s;
        t.*k.pField = k.bDefault;
        ASSERT_TRUE(t.Write(k.szKey, sFile.c_str())) << k.szKey;
        EXPECT_EQ(Stored(k.szKey, sFile), k.bDefault ? "1" : "0") << k.szKey;
        for (const STORED& other : STORED_SETTINGS)
            if (&other != &k) {
                EXPECT_EQ(Stored(other.szKey, sFile), other.bDefault ? "0" : "1") << k.szKey << " " << other.szKey;
            }
        ASSERT_TRUE(s.Write(k.szKey, sFile.c_str()));
    }
    // A field of the session has no key.
    EXPECT_FALSE(s.Write("LinkAll", sFile.c_str()));
    EXPECT_FALSE(s.Read("LinkAll", sFile.c_str()));
    EXPECT_EQ(Stored("LinkAll", sFile), "");
}

TEST_F(ShellTest, TerminalSettingsDriveTheMenuItemsAndTheirHandlers)
{
    TMFrame& frame = Frame();
    TerminalSettings& s = TMFrameAccess::m_Terminal(frame).Settings;
    struct CASE {
        const char* szWhat;
        TMenuItem* pItem;
        bool TerminalSettings::*pField;
    };
    const CASE aCases[] = {
        {"tick first", TMFrameAccess::T1(frame), &TerminalSettings::bTickFirst},
        {"trend first", TMFrameAccess::MenuItem94(frame), &TerminalSettings::bTrendFirst},
        {"grid lines", TMFrameAccess::N51(frame), &TerminalSettings::bGridLines},
        {"auto-save", TMFrameAccess::N17(frame), &TerminalSettings::bAutoSavePage},
        {"alarms", TMFrameAccess::O1(frame), &TerminalSettings::bAlarmsOn},
        {"linked", TMFrameAccess::N11(frame), &TerminalSettings::bLinked},
    };
    for (const CASE& c : aCases) {
        const bool bBefore = s.*c.pField;
        ASSERT_EQ(c.pItem->Checked(), bBefore) << c.szWhat;
        c.pItem->Click();
        EXPECT_EQ(s.*c.pField, !bBefore) << c.szWhat << ": the handler writes the setting";
        EXPECT_EQ(c.pItem->Checked(), !bBefore) << c.szWhat << ": the item mirrors it";
        // A view changes the setting; the window mirrors it when asked.
        s.*c.pField = bBefore;
        TMFrameAccess::m_Terminal(frame).SettingsChanged();
        EXPECT_EQ(c.pItem->Checked(), bBefore) << c.szWhat;
    }
    // A view that leaves the linked instrument turns "联动" off.
    TMFrameAccess::N11(frame)->Click();
    ASSERT_TRUE(TMFrameAccess::N11(frame)->Checked());
    TMFrameAccess::m_Terminal(frame).Unlink();
    EXPECT_FALSE(s.bLinked);
    EXPECT_FALSE(TMFrameAccess::N11(frame)->Checked());
}

TEST_F(ShellTest, QuotesReachTheAgentsAndSubscribersWithoutTheMainWindow)
{
    BuildCachedMarkets();
    TTerminal terminal; // no main window
    ASSERT_EQ(terminal.Main(), nullptr);
    HWND hChart = AllocWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, nullptr);
    const int iAgent = CDataAgent::Open(STKPTR(0, 0, 7), DA_PARTTICK, 0, hChart, DA_USER_WINDOW);
    ASSERT_GE(iAgent, 0);
    const UINT nBefore = CDataAgent::FromIndex(iAgent)->m_uCount;

    // Subscribers hear the quote in the order they came, after the agents took it.
    std::vector<std::string> heard;
    auto subscriber = [&](const char* szName) {
        return [&heard, szName, iAgent, nBefore](WPARAM, LPARAM lParam) {
            const auto* p = reinterpret_cast<const _mqapp_pkg_*>(lParam);
            heard.push_back(std::string(szName) + " row " + std::to_string(p->m_stock.m_wRow) + " trades "
                            + std::to_string(CDataAgent::FromIndex(iAgent)->m_uCount - nBefore));
        };
    };
    terminal.Subscribe(NOTICE_QUOTE, subscriber("first"));
    const int iGone = terminal.Subscribe(NOTICE_QUOTE, subscriber("gone"));
    terminal.Subscribe(NOTICE_QUOTE, subscriber("second"));
    terminal.Subscribe(int(NOTICE_KINDS), subscriber("other kind")); // another kind
    terminal.Unsubscribe(iGone);

    Real(0, 7).m_uLast = 10250;
    Real(0, 7).m_fVolume = 500;
    Real(0, 7).m_fLastVolume = 500;
    Real(0, 7).m_uChangeTime = (10u << 12) | (1u << 6);
    _mqapp_pkg_ slot {};
    slot.m_stock = STKPTR(0, 0, 7);
    slot.m_uFlags = QC_LAST | QC_TRADE | QC_VOLUME;
    terminal.Publish(NOTICE_QUOTE, 0, reinterpret_cast<LPARAM>(&slot));
    EXPECT_EQ(CDataAgent::FromIndex(iAgent)->m_uCount, nBefore + 1);
    EXPECT_EQ(heard, (std::vector<std::string> {"first row 7 trades 1", "second row 7 trades 1"}));

    // A row outside the market reaches the subscribers, never the agents.
    slot.m_stock = STKPTR(0, 0, 0xFFF0);
    terminal.Publish(NOTICE_QUOTE, 0, reinterpret_cast<LPARAM>(&slot));
    EXPECT_EQ(CDataAgent::FromIndex(iAgent)->m_uCount, nBefore + 1);
    EXPECT_EQ(heard.size(), 4u);
    CDataAgent::Close(iAgent, hChart, DA_USER_WINDOW);
    FreeWindowHandle(hChart);
}

TEST_F(ShellTest, AnswersAndConnectionNoticesReachSubscribersAfterTheMainWindow)
{
    TMFrame& frame = Frame();
    std::vector<std::string> heard;
    auto record = [&heard](const char* szKind) {
        return [&heard, szKind](WPARAM wParam, LPARAM lParam) {
            heard.push_back(std::string(szKind) + " " + std::to_string(wParam) + " " + std::to_string(lParam));
        };
    };
    const int iAnswer = TMFrameAccess::m_Terminal(frame).Subscribe(NOTICE_ANSWER, record("answer"));
    TMFrameAccess::m_Terminal(frame).Subscribe(NOTICE_CONNECTION, record("connection"));
    // A type no one handles reaches the subscriber untouched; no other kind hears it.
    SendMessage(Notices(), UM_INFO_ARRIVED, WPARAM(250) << 16 | 3, 77);
    EXPECT_EQ(heard, (std::vector<std::string> {"answer 16384003 77"}));
    TMFrameAccess::m_Terminal(frame).Unsubscribe(iAnswer);
    SendMessage(Notices(), UM_INFO_ARRIVED, WPARAM(250) << 16 | 3, 78);
    EXPECT_EQ(heard.size(), 1u);
    // The real-time client closed (no client here: the window has nothing to drop).
    SendMessage(Notices(), UM_CLIENT_CLOSED, 0, 1);
    EXPECT_EQ(heard, (std::vector<std::string> {"answer 16384003 77", "connection 0 1"}));
}

TEST_F(ShellTest, TheDataCoresNoticesReachTheContextsSubscribersWithNoMainWindow)
{
    TDataIO markets(nullptr); // the market set from the cache
    ASSERT_EQ(g_nDataError, 0);
    TTerminal terminal;
    ASSERT_EQ(terminal.Main(), nullptr);
    ASSERT_EQ(g_hNoticeWindow, terminal.NoticeWindow());
    HWND hChart = AllocWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, nullptr);
    const int iAgent = CDataAgent::Open(STKPTR(0, 0, 7), DA_PARTTICK, 0, hChart, DA_USER_WINDOW);
    ASSERT_GE(iAgent, 0);
    const UINT nBefore = CDataAgent::FromIndex(iAgent)->m_uCount;

    std::vector<std::string> heard;
    const char* const aszKinds[] = {"quote",     "answer",      "connection", "server time",
                                    "clock set", "server text", "news flash"};
    static_assert(std::size(aszKinds) == size_t(NOTICE_KINDS));
    for (int k = 0; k < NOTICE_KINDS; k++) {
        terminal.Subscribe(k, [&, k](WPARAM wParam, LPARAM lParam) {
            std::string s = aszKinds[k];
            if (k == NOTICE_QUOTE) {
                const auto* p = reinterpret_cast<const _mqapp_pkg_*>(lParam);
                s += " row " + std::to_string(p->m_stock.m_wRow) + " last " + std::to_string(Real(0, 7).m_uLast)
                    + " trades " + std::to_string(CDataAgent::FromIndex(iAgent)->m_uCount - nBefore);
            } else if (k == NOTICE_NEWS_FLASH) {
                s += std::string(" ") + reinterpret_cast<const NewsIndexRecord*>(lParam)->m_szTitle;
            } else {
                s += " " + std::to_string(wParam) + " " + std::to_string(lParam);
            }
            heard.push_back(s);
        });
    }

    // A trade and the server's clock as the real-time client applies them: the quote is
    // sent, the time posted, and so is the clock set, for the clock was the computer's, which
    // stamped at 01:00 of the next day in the markets.
    RealDataRecord real = Real(0, 7);
    real.m_uLast = 10250;
    real.m_fVolume = Real(0, 7).m_fVolume + 500;
    real.m_fLastVolume = 500;
    RealDataItem aItems[2] {};
    std::memcpy(aItems[0].m_abHead, &real, sizeof aItems[0].m_abHead);
    std::memcpy(aItems[0].m_abLevels, reinterpret_cast<const BYTE*>(&real) + 40, sizeof aItems[0].m_abLevels);
    const char* szCode = g_apMarkets[0]->m_pNameTable[7].m_szCode;
    std::memcpy(aItems[0].m_szCode, szCode, strnlen(szCode, sizeof g_apMarkets[0]->m_pNameTable[7].m_szCode));
    aItems[0].m_wRow = 7;
    aItems[1].m_wRow = 600; // 10:00 UTC
    TRealDataClnt client;
    client.m_Head = MakeFrameHeader(RT_FRAME_QUOTES, 0);
    TUtilData::m_sCurrentTime = PackDateTime(2024, 3, 6, 17, 0);
    TUtilData::m_bComputerClock = true;
    ASSERT_EQ(client.ApplyRealtimeRecords(reinterpret_cast<const BYTE*>(aItems), int(sizeof aItems)), int(sizeof aItems));
    EXPECT_EQ(heard, (std::vector<std::string> {"quote row 7 last 10250 trades 1"}));
    ProcessMessages();
    EXPECT_EQ(heard, (std::vector<std::string> {"quote row 7 last 10250 trades 1", "server time 0 600", "clock set 0 0"}));

    // The others as the request client posts or sends them, each to its kind alone.
    NewsIndexRecord news {};
    std::snprintf(news.m_szTitle, sizeof news.m_szTitle, "flash");
    heard.clear();
    PostMessage(g_hNoticeWindow, UM_INFO_ARRIVED, WPARAM(15) << 16 | 2, 44);
    PostMessage(g_hNoticeWindow, UM_CLIENT_CLOSED, 0, 1);
    PostMessage(g_hNoticeWindow, UM_SERVER_TEXT, 0, 0);
    SendMessage(g_hNoticeWindow, UM_NEWS_FLASH, 0, reinterpret_cast<LPARAM>(&news));
    ProcessMessages();
    EXPECT_EQ(heard, (std::vector<std::string> {"news flash flash", "answer 983042 44", "connection 0 1", "server text 0 0"}));
    CDataAgent::Close(iAgent, hChart, DA_USER_WINDOW);
    FreeWindowHandle(hChart);
}

TEST_F(ShellTest, AQuoteReachesTheContextThenTheMainWindowThenLaterSubscribers)
{
    BuildCachedMarkets();
    TMFrame& frame = Frame();
    HWND hChart = AllocWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, nullptr);
    const int iAgent = CDataAgent::Open(STKPTR(0, 0, SH_INDEX_ROW), DA_PARTTICK, 0, hChart, DA_USER_WINDOW);
    ASSERT_GE(iAgent, 0);
    const UINT nBefore = CDataAgent::FromIndex(iAgent)->m_uCount;
    std::vector<std::string> heard;
    TMFrameAccess::m_Terminal(frame).Subscribe(NOTICE_QUOTE, [&](WPARAM, LPARAM) {
        heard.push_back("trades " + std::to_string(CDataAgent::FromIndex(iAgent)->m_uCount - nBefore) + " index "
                        + std::to_string(TMFrameAccess::m_uShLastPrice(frame)));
    });
    Real(0, SH_INDEX_ROW).m_uLast = 3012340;
    Real(0, SH_INDEX_ROW).m_fVolume = 500;
    Real(0, SH_INDEX_ROW).m_fLastVolume = 500;
    Real(0, SH_INDEX_ROW).m_uChangeTime = (10u << 12) | (1u << 6);
    SendQuoteNotice(0, SH_INDEX_ROW, QC_LAST | QC_TRADE | QC_VOLUME);
    EXPECT_EQ(heard, (std::vector<std::string> {"trades 1 index 3012340"}));
    // The main window takes no notice of the data core's any more.
    Real(0, SH_INDEX_ROW).m_uLast = 3020000;
    _mqapp_pkg_ slot {};
    slot.m_stock = STKPTR(0, 0, SH_INDEX_ROW);
    slot.m_uFlags = QC_LAST;
    SendMessage(frame.Handle(), UM_FRAME_NOTIFY, NOTIFY_QUOTE_CHANGED, reinterpret_cast<LPARAM>(&slot));
    EXPECT_EQ(TMFrameAccess::m_uShLastPrice(frame), 3012340u);
    EXPECT_EQ(heard.size(), 1u);
    CDataAgent::Close(iAgent, hChart, DA_USER_WINDOW);
    FreeWindowHandle(hChart);
}

// A second context made for a while (a page of its own) hands the data core's notices back
// to the one before it when it goes.
TEST(TerminalHubTest, ASecondContextHandsTheNoticesBackWhenItGoes)
{
    const HWND hBefore = g_hNoticeWindow;
    {
        TTerminal first;
        int nHeard = 0;
        first.Subscribe(NOTICE_ANSWER, [&](WPARAM, LPARAM) { nHeard++; });
        {
            TTerminal second;
            EXPECT_EQ(g_hNoticeWindow, second.NoticeWindow());
        }
        ASSERT_EQ(g_hNoticeWindow, first.NoticeWindow());
        SendMessage(g_hNoticeWindow, UM_INFO_ARRIVED, WPARAM(6) << 16, 0);
        EXPECT_EQ(nHeard, 1);
    }
    EXPECT_EQ(g_hNoticeWindow, hBefore);
}

TEST(TerminalHubTest, SubscribersThatComeOrLeaveDuringAPublish)
{
    // Handlers a, b, c subscribe in that order; what a does while it is told decides who else
    // hears this notice and the next one.
    struct CASE {
        const char* szWhat;
        char cAction; // a: '-' takes b back, 'x' takes itself back, '+' subscribes d, 'n' publishes again and takes b back
        std::string sFirst; // heard during the first publish
        std::string sSecond; // heard during the next
    };
    const CASE aCases[] = {
        {"a takes b back", '-', "ac", "ac"},
        {"a takes itself back", 'x', "abc", "bc"},
        {"a subscribes d", '+', "abc", "abcd"},
        {"a publishes inside and takes b back", 'n', "a" "abc" "c", "ac"},
    };
    for (const CASE& c : aCases) {
        TTerminal terminal;
        std::string sHeard;
        int iA = 0, iB = 0;
        bool bFirst = true;
        iA = terminal.Subscribe(NOTICE_ANSWER, [&](WPARAM, LPARAM) {
            sHeard += 'a';
            if (!bFirst)
                return;
            bFirst = false;
            if (c.cAction == '-')
                terminal.Unsubscribe(iB);
            else if (c.cAction == 'x')
                terminal.Unsubscribe(iA);
            else if (c.cAction == '+')
                terminal.Subscribe(NOTICE_ANSWER, [&](WPARAM, LPARAM) { sHeard += 'd'; });
            else if (c.cAction == 'n') {
                terminal.Publish(NOTICE_ANSWER, 0, 0);
                terminal.Unsubscribe(iB);
            }
        });
        iB = terminal.Subscribe(NOTICE_ANSWER, [&](WPARAM, LPARAM) { sHeard += 'b'; });
        terminal.Subscribe(NOTICE_ANSWER, [&](WPARAM, LPARAM) { sHeard += 'c'; });
        terminal.Publish(NOTICE_ANSWER, 0, 0);
        EXPECT_EQ(sHeard, c.sFirst) << c.szWhat;
        sHeard.clear();
        terminal.Publish(NOTICE_ANSWER, 0, 0);
        EXPECT_EQ(sHeard, c.sSecond) << c.szWhat;
    }
}
