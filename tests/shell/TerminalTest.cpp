#include "ShellFixture.h"

#include "client/shell/Terminal.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/DataAgent.h"
#include "dio/LiveQuote.h"
#include "platform/core/Profile.h"

#include <gtest/gtest.h>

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
        WritePrivateProfileString("Parameter", k.szKey, k.bDefault ? "0" : "1", sFile.c_str());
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
            if (&other != &k)
                EXPECT_EQ(Stored(other.szKey, sFile), other.bDefault ? "0" : "1") << k.szKey << " " << other.szKey;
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
    ASSERT_EQ(MainWindow(), nullptr);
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
    SendMessage(frame.Handle(), UM_INFO_ARRIVED, WPARAM(250) << 16 | 3, 77);
    EXPECT_EQ(heard, (std::vector<std::string> {"answer 16384003 77"}));
    TMFrameAccess::m_Terminal(frame).Unsubscribe(iAnswer);
    SendMessage(frame.Handle(), UM_INFO_ARRIVED, WPARAM(250) << 16 | 3, 78);
    EXPECT_EQ(heard.size(), 1u);
    // The real-time client closed (no client here: the window has nothing to drop).
    SendMessage(frame.Handle(), UM_CLIENT_CLOSED, 0, 1);
    EXPECT_EQ(heard, (std::vector<std::string> {"answer 16384003 77", "connection 0 1"}));
}
