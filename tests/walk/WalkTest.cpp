// Random walks through the whole terminal on fixed seeds, and the long runs of ./test.sh --walk:
// the main window started through its login dialog on the loopback quote server serving the
// demo tree, with the boards, the charts and the trading folder registered.
#include "Walker.h"

#include "IndicatorSources.h"
#include "shell/ShellFixture.h"

#include "client/boards/NewsTypes.h"
#include "client/boards/Register.h"
#include "client/charts/LineRecordFile.h"
#include "client/charts/Register.h"
#include "client/shell/PageFile.h"
#include "client/shell/QuoteOptionDlg.h"
#include "client/shell/testing/MFrameAccess.h"
#include "client/trading/AlarmStore.h"
#include "client/trading/Register.h"
#include "client/trading/TriggeredDeals.h"
#include "dio/BlockGroup.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/NormalClnt.h"
#include "dio/RequestQueue.h"
#include "include/systoolh.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/forms/Desktop.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/msg/TickClock.h"
#include "support/TempFolder.h"
#include "tools/demogen/DemoTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>

namespace {

class WalkTest : public ShellTest {
protected:
    void SetUp() override
    {
        // The tick count stands but for the walk's clock steps, from the start-up on: a seed
        // reads the same ticks at every run.
        SetSteppedTicks(true, kTicksAtStart);
        ShellTest::SetUp();
        ServeDemoTreeToNewUser();
        ASSERT_FALSE(HasFatalFailure());
        std::string sError;
        // The default indicators, as the installation puts them in the program's cfg folder
        // (the writer puts an empty user file beside, which a new user has not).
        {
            CMqIndexManager indicators;
            ASSERT_TRUE(ReadIndicatorSourceFile(TELVARO_INDICATOR_SOURCES, &indicators, &sError)) << sError;
            ASSERT_GT(indicators.SaveIndexFiles(indicators.GetFirstGroup()), 0);
            DeleteFile((std::string(g_szUserPath) + "mqindexu.dat").c_str());
        }
        // The start-up loads them into the program's manager, empty as in a fresh process.
        g_IndexManager.Clear();
        // The news types, as the installation puts them in the program's cfg folder: the
        // server's four and two more, three of them shown, two with keyword branches.
        PutFile(NativePath(g_szNewsTypeFile),
                Utf8ToGbk("[NEWSTYPE]\r\nFilter=7,0,0,0\r\nID1=要闻\r\nID1_BRANCH1=央行,央行,逆回购\r\n"
                          "ID1_BRANCH2=期货,期货,保证金\r\nID2=公司\r\nID2_BRANCH1=业绩,业绩,预告\r\nID3=期货\r\n"
                          "ID4=宏观\r\nID5=外盘\r\nID6=研究\r\n"));
        RegisterBoards(Parts());
        RegisterCharts(Parts());
        RegisterTrading(Parts());
        // Addresses and programs the commands start are noted, not started.
        m_fnSavedUrl = SetUrlLauncher([](const std::string&) { return true; });
        m_fnSavedProgram = SetProgramLauncher([](const std::string&, const std::vector<std::string>&, const std::string&) { return true; });

        QUOTESERVEROPTIONS options;
        options.live.iStartMinute = 95; // 09:35 in the markets: every class trades
        options.live.iMinuteMs = 3600000;
        options.bSteppedFeed = true;
        // The server's calendar has the terminal's weekdays whatever the computer's date: a
        // week after the tree's day (which the feeds then carry on).
        options.live.fnClockMs = [] { return int64_t(1710293700) * 1000; }; // 2024-03-13 01:35 UTC
        CQuoteServer& server = StartServer(options);
        ListLoopbackServer(server.GetPort());
        // A new user's tree: the market configuration comes from the server too.
        EXPECT_TRUE(WritePrivateProfileString("Parameter", "DownEach", "1", (std::string(g_szUserPath) + "SETTING.INI").c_str()));
        // The timer's counters and the C library's random numbers as a fresh process has them:
        // a second walk in one process takes the steps of the first.
        g_nTimerTicks = 0;
        g_nLastSortTick = g_nLastPageTick = g_nLastRefreshTick = 0;
        g_nNameTableDelay = 0;
        g_PrevServerMinutes = 0;
        std::srand(1);
        // The colours, fonts, period order and hot keys, which the program's entry loads
        // before its window.
        TUtilData::LoadAll();
        // The application's message filter, as the program's entry installs it: the main
        // window's key filter (hot keys, the keyboard wizard) sees every key.
        Application->Initialize();
        StartUpWithLogin(true);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(g_pNormalClnt, nullptr);
        // Shown as the program shows it after its start-up, which ran above.
        Frame().OnCreate = nullptr;
        Frame().OnShow = nullptr;
        Frame().Show();
        Frame().FormShow(nullptr);
        ProcessMessages();
        ASSERT_TRUE(Frame().Visible());
        ASSERT_NE(TMFrameAccess::m_pPage(Frame()), nullptr);
    }

    void TearDown() override
    {
        CloseFrame();
        SetUrlLauncher(m_fnSavedUrl);
        SetProgramLauncher(m_fnSavedProgram);
        ShellTest::TearDown();
        SetSteppedTicks(false);
    }

    static constexpr DWORD kTicksAtStart = 5000000;

    static int EnvInt(const char* szName, int iDefault)
    {
        const char* sz = std::getenv(szName);
        return sz && *sz ? std::atoi(sz) : iDefault;
    }

    WALKRESULT Walk(uint32_t uSeed, int nSteps, const std::vector<int>* pKeep = nullptr,
                    const std::vector<std::string>* pKinds = nullptr)
    {
        CWalker walker(Frame(), *m_pServer, m_server.Native(), uSeed);
        walker.ReachDealDeletes(m_bDealDeletes);
        return walker.Run(nSteps, pKeep, pKinds);
    }

    // The walk, then the user quits: what the close wrote is read back.
    WALKRESULT WalkAndQuit(uint32_t uSeed, int nSteps, const std::vector<int>* pKeep = nullptr)
    {
        CWalker walker(Frame(), *m_pServer, m_server.Native(), uSeed);
        const WALKRESULT r = walker.Run(nSteps, pKeep);
        if (r.bFound)
            return r;
        WALKRESULT q = walker.Quit([this] { CloseFrame(); });
        q.dSeconds = r.dSeconds;
        return q;
    }

    static std::string Report(uint32_t uSeed, const WALKRESULT& r)
    {
        std::ostringstream s;
        s << "WALK FINDING seed=" << uSeed << " step=" << r.iStep << ": " << r.sFinding << "\n";
        const size_t nFrom = r.aLog.size() > 40 ? r.aLog.size() - 40 : 0;
        for (size_t i = nFrom; i < r.aLog.size(); i++)
            s << "  " << r.aLog[i] << "\n";
        return s.str();
    }

    // The lines a walk logged at one step (every line for step 0), in order.
    static std::vector<std::string> StepLines(const WALKRESULT& r, int iStep = 0)
    {
        const std::string sStep = "#" + std::to_string(iStep) + " ";
        std::vector<std::string> a;
        for (const std::string& s : r.aLog)
            if (iStep == 0 || s.rfind(sStep, 0) == 0)
                a.push_back(s);
        return a;
    }

    // Whether the walk logged a line holding sz (at step iStep only, when given).
    static bool Logged(const WALKRESULT& r, const char* sz, int iStep = 0)
    {
        const std::vector<std::string> a = StepLines(r, iStep);
        return std::any_of(a.begin(), a.end(), [sz](const std::string& s) { return s.find(sz) != std::string::npos; });
    }

    UrlLauncher m_fnSavedUrl;
    ProgramLauncher m_fnSavedProgram;
    bool m_bDealDeletes = false; // Walk deletes rows of the conditional-order form's waiting list
};

class WalkSeedTest : public WalkTest, public ::testing::WithParamInterface<uint32_t> {};

} // namespace

// A few fixed seeds, each a walk of its own from a fresh start.
TEST_P(WalkSeedTest, EverythingHoldsAfterEveryStep)
{
    const uint32_t uSeed = GetParam();
    const WALKRESULT r = WalkAndQuit(uSeed, EnvInt("TELVARO_WALK_STEPS", 300));
    std::printf("WALK seed=%u steps=%d seconds=%.1f steps/s=%.1f %s\n", uSeed, r.nSteps, r.dSeconds,
                r.dSeconds > 0 ? r.nSteps / r.dSeconds : 0.0, r.sCounts.c_str());
    EXPECT_FALSE(r.bFound) << Report(uSeed, r);
}

INSTANTIATE_TEST_SUITE_P(Seeds, WalkSeedTest, ::testing::Values(3u, 5u, 2013u));

// The walk's clock steps move the tick count with the timers: a request whose answer the
// server holds expires after 20 s of the walk's clock, however little real time went by.
TEST_F(WalkTest, TheWalksClockExpiresARequestWhoseAnswerIsHeld)
{
    TTimer::SetStepped(true); // as the walker runs them
    m_pServer->HoldAnswers();
    g_pNormalClnt->RequestSysMsg();
    const DWORD dwStart = GetTickCount();
    for (int i = 0; i < 21; i++) {
        TTimer::StepTimers(1000);
        ProcessMessages();
    }
    EXPECT_EQ(GetTickCount() - dwStart, 21000u);
    const bool bExpired = std::any_of(g_aUnresolved, g_aUnresolved + g_nUnresolved,
                                      [](const RequestRecord& r) { return r.m_byKind == REQ_SYS_MSG; });
    EXPECT_TRUE(bExpired) << "the request did not expire";
    m_pServer->LoseAnswers();
    TTimer::SetStepped(false);
}

// A seed walks the same steps at every run, from a fresh start each time.
TEST_F(WalkTest, ASeedGivesTheSameStepsTwice)
{
    const uint32_t uSeed = uint32_t(EnvInt("TELVARO_WALK_REPEAT_SEED", 11));
    const int nSteps = EnvInt("TELVARO_WALK_REPEAT_STEPS", 100);
    const WALKRESULT first = Walk(uSeed, nSteps);
    ASSERT_FALSE(first.bFound) << Report(uSeed, first);
    // A fresh start: the client's tree as the first start found it, empty.
    TearDown();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_client.Native(), error))
        std::filesystem::remove_all(entry.path(), error);
    SetUp();
    ASSERT_FALSE(HasFatalFailure());
    const WALKRESULT second = Walk(uSeed, nSteps);
    ASSERT_FALSE(second.bFound) << Report(uSeed, second);
    for (size_t i = 0; i < std::min(first.aLog.size(), second.aLog.size()); i++)
        ASSERT_EQ(first.aLog[i], second.aLog[i]) << "the runs part at line " << i;
    EXPECT_EQ(first.aLog.size(), second.aLog.size());
}

// A spread condition on y2404 that triggers while the user types a code and Enter to a pane:
// its window shows with the row, but the keys stay with the main window, and the Enter meant
// for the keyboard wizard places nothing.
TEST_F(WalkTest, ATriggerLeavesTheKeysWhereTheUserTypes)
{
    const std::vector<int> aKeep = {16, 18, 28};
    const std::vector<std::string> aKinds = {"order-form", "feed", "code"};
    const WALKRESULT r = Walk(9000, 28, &aKeep, &aKinds);
    EXPECT_FALSE(r.bFound) << Report(9000, r);
    auto* pTriggered = dynamic_cast<TTriggeredDeals*>(g_pSmartDealTriggeredDlg);
    ASSERT_NE(pTriggered, nullptr);
    EXPECT_TRUE(pTriggered->Visible());
    ASSERT_EQ(pTriggered->m_aRowIds.size(), 1u);
    EXPECT_NE(pTriggered->m_aRowIds[0], 0u) << "the triggered row stays unplaced";
    EXPECT_FALSE(std::filesystem::exists(m_client.Native("trader/demotrader.log")));
}

// Linked panes on a new name table whose rows moved: each chart stays on its own instrument.
TEST_F(WalkTest, LinkedChartsKeepTheirInstrumentsWhenRowsMove)
{
    const std::vector<int> aKeep = {99, 100, 101, 102, 115, 116, 124, 166, 169, 195, 333, 334};
    const std::vector<std::string> aKinds = {"clock", "menu",  "key",        "pane",  "clock",     "pane",
                                             "key",   "headlines", "click", "menu", "click", "nametable"};
    const WALKRESULT r = Walk(4046, 334, &aKeep, &aKinds);
    EXPECT_FALSE(r.bFound) << Report(4046, r);
}

// The quotes cycling and a chart opened by its code; then the page is split and saved under a
// new name while a new day's table moves the rows under the page manager: the file names the
// instruments the panes show when the name is given.
TEST_F(WalkTest, APageSavedAsWhileTheRowsMoveHoldsWhatItShows)
{
    const std::vector<int> aKeep = {77, 78, 161};
    const std::vector<std::string> aKinds = {"key", "code", "page"};
    const WALKRESULT r = Walk(32014, 161, &aKeep, &aKinds);
    EXPECT_FALSE(r.bFound) << Report(32014, r);
    EXPECT_TRUE(Logged(r, "midnight")) << "the new day came under the page manager";
    EXPECT_TRUE(Logged(r, "(mqpage0.ppg written)"));
}

// A split the page refuses with a box, and under the box a new day whose reconnection fills the
// news views' lists again: a news view takes the active pane, as a refill does, and the walk
// goes on.
TEST_F(WalkTest, ANewsViewRefilledUnderTheBoxOfARefusedSplitTakesTheActivePane)
{
    const std::vector<int> aKeep = {8,   9,   12,  13,  35,  36,  39,  40,  41,  42,  100, 101, 102, 103, 108, 109, 110, 111,
                                    112, 113, 114, 115, 239, 240, 241, 242, 243, 244, 245, 246, 251, 252, 253, 254, 255};
    const std::vector<std::string> aKinds = {
        "context", "click", "click", "menu", "menu", "headlines", "code", "context", "key",
        "menu", "page", "key", "key", "saves", "dialog", "context", "page", "menu",
        "border", "key", "key", "key", "click", "place", "context", "key", "context",
        "dialog", "dblclick", "quick-order", "drag", "hold", "feed", "page", "menu"};
    ASSERT_EQ(aKeep.size(), aKinds.size());
    const WALKRESULT r = Walk(31043, 255, &aKeep, &aKinds);
    EXPECT_FALSE(r.bFound) << Report(31043, r);
    EXPECT_TRUE(Logged(r, "无法切分")) << "the split was refused";
    EXPECT_TRUE(Logged(r, "became active under the box"));
}

// A new day as the server brings it: its clock runs over midnight, the terminal takes the next
// day from the feed, its timer rolls the classes' day and asks for both stock markets' name
// tables.
TEST_F(WalkTest, ANewDayComesFromTheServersClock)
{
    ASSERT_GT(g_nMarketCount, 1);
    const PackedDateTime tBefore = DateTimeDate(g_apMarkets[0]->m_sToday);
    const size_t nBefore = m_pServer->GetReceived().size();
    const std::vector<int> aKeep = {234};
    const std::vector<std::string> aKinds = {"newday"};
    const WALKRESULT r = Walk(6000, 234, &aKeep, &aKinds);
    EXPECT_FALSE(r.bFound) << Report(6000, r);
    EXPECT_TRUE(Logged(r, "midnight"));
    const PackedDateTime tAfter = DateTimeDate(g_apMarkets[0]->m_sToday);
    EXPECT_NE(tAfter, tBefore);
    EXPECT_EQ(GetWeekDay(tAfter), GetWeekDay(m_pServer->MarketTime(0)));
    EXPECT_EQ(DateTimeDate(g_apMarkets[0]->m_asClassDate[0]), tAfter) << "the classes' day rolled";
    const std::vector<RECEIVEDFRAME> received = m_pServer->GetReceived();
    std::set<int> asked;
    for (size_t i = nBefore; i < received.size(); i++)
        if (received[i].byType == 6 && !received[i].sBody.empty())
            asked.insert(BYTE(received[i].sBody[0]));
    EXPECT_EQ(asked, (std::set<int> {0, 1})) << "the name tables asked for";
}

// The news opened and three blanks searched: the history the file keeps reads back with the
// entry as searched.
TEST_F(WalkTest, ASearchForBlanksIsKeptInTheSavedHistory)
{
    const std::vector<int> aKeep = {373};
    const std::vector<std::string> aKinds = {"saves"};
    const WALKRESULT r = Walk(21011, 373, &aKeep, &aKinds);
    EXPECT_FALSE(r.bFound) << Report(21011, r);
    EXPECT_TRUE(Logged(r, "news search for \"   \"")) << "the walk searched the news";
    EXPECT_TRUE(Logged(r, "(SETTING.INI written)"));
}

// Two K-line charts of one instrument and period, on indicators in part the same: a figure
// placed on one and saved is the file's for the indicator both show, while the other chart
// holds what it loaded; the saved figures are compared by indicator.
TEST_F(WalkTest, TwoChartsOfOneInstrumentShareTheFiguresOfACommonIndicator)
{
    const std::vector<int> aKeep = {5, 6, 13, 17, 69, 121, 142};
    const std::vector<std::string> aKinds = {"key", "key", "code", "menu", "page", "context", "dialog"};
    const WALKRESULT r = Walk(32027, 142, &aKeep, &aKinds);
    EXPECT_FALSE(r.bFound) << Report(32027, r);
    EXPECT_TRUE(Logged(r, "figure menu: 画线属性")) << "the walk opened the figure's dialog";
    EXPECT_TRUE(Logged(r, "(linerec.dat written)"));
}

// A figure placed on an indicator of one of two charts of an instrument and period, and that
// chart's pane then given another indicator: the file keeps the figure it saved, while the
// other chart, which shows the indicator too, holds what it loaded (none).
TEST_F(WalkTest, TheFiguresOfAnIndicatorAChartDroppedStayInTheFile)
{
    const std::vector<int> aKeep = {7, 8, 26, 30, 50, 54, 63, 67, 80};
    const std::vector<std::string> aKinds = {"menu", "context", "border", "border", "page", "page", "menu", "drag", "menu"};
    const WALKRESULT r = Walk(39019, 80, &aKeep, &aKinds);
    EXPECT_FALSE(r.bFound) << Report(39019, r);
    for (const int iStep : {67, 80}) {
        EXPECT_TRUE(Logged(r, "(linerec.dat written)", iStep)) << "saved at step " << iStep;
    }
    LINE_OWNER macd;
    macd.sMarket = "SH";
    macd.sCode = "000001";
    macd.nPeriod = 8;
    macd.asIndexNames = {"MACD"};
    std::vector<LKEEPER> aKept;
    LoadLineRecords((std::string(g_szUserPath) + "linerec.dat").c_str(), macd, &aKept);
    EXPECT_EQ(aKept.size(), 1u);
}

// A figure's properties open while the clock runs a minute under the dialog: the chart's day
// comes again and its figures are reloaded from the file. OK still changes the figure the
// dialog was opened on, to the price shown.
TEST_F(WalkTest, FigurePropertiesConfirmedAfterTheFiguresWereReloadedChangeThatFigure)
{
    const std::vector<int> aKeep = {10, 32, 34, 35, 42};
    const std::vector<std::string> aKinds = {"quick-order", "key", "code", "quick-order", "dialog"};
    const WALKRESULT r = Walk(39198, 42, &aKeep, &aKinds);
    EXPECT_FALSE(r.bFound) << Report(39198, r);
    EXPECT_TRUE(Logged(r, "clock +60000 ms", 42)) << "the clock ran under the dialog";
    ASSERT_TRUE(Logged(r, "types \"12.5\" into 5TEdit", 42)) << Report(39198, r);
    ASSERT_TRUE(Logged(r, "OK in 自画线属性", 42)) << Report(39198, r);
    std::vector<LKEEPER> all;
    ReadLineRecordFile((std::string(g_szUserPath) + "linerec.dat").c_str(), &all);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_FLOAT_EQ(all[0].m_afPrice[0], 12.5f);
}

// The start page, with the saved page it names cut short and page saving off, shows the default
// page in its place and says so; the last-page file, which the start page never writes, keeps
// naming the saved page while the user folder is read-only.
TEST_F(WalkTest, TheStartPageInPlaceOfAnUnreadPageLeavesTheLastPageFile)
{
    const std::vector<int> aKeep = {9, 16, 31, 32, 46, 52};
    const std::vector<std::string> aKinds = {"page", "damage", "context", "menu", "disk", "page"};
    const WALKRESULT r = Walk(32019, 52, &aKeep, &aKinds);
    EXPECT_FALSE(r.bFound) << Report(32019, r);
    EXPECT_TRUE(Logged(r, "无法读取页面文件", 52))
        << "the default page was shown in place of the unread one";
    const std::string sLast = ReadLastPage();
    EXPECT_NE(sLast.find("mqpage0.ppg"), std::string::npos) << sLast;
}

// The reconnection dialog, its server list edited, connects: its worker ends it, and the walk
// waits for that instead of answering it again meanwhile (which raced the worker's thread).
TEST_F(WalkTest, TheReconnectionDialogEndsItselfAfterItConnected)
{
    const std::vector<int> aKeep = {76, 81, 84, 95, 128, 129, 130, 135};
    const std::vector<std::string> aKinds = {"hold", "pane", "clock", "newday", "context", "key", "clock", "menu"};
    const WALKRESULT r = Walk(31022, 135, &aKeep, &aKinds);
    EXPECT_FALSE(r.bFound) << Report(31022, r);
    const std::vector<std::string> a = StepLines(r, 135);
    const auto it = std::find_if(a.begin(), a.end(), [](const std::string& s) { return s.find("\"联      机\" in 连接至服务器") != std::string::npos; });
    ASSERT_NE(it, a.end()) << "the walk pressed the connect button";
    for (auto j = it + 1; j != a.end(); ++j)
        EXPECT_EQ(j->find("连接至服务器"), std::string::npos) << "answered again after it connected: " << *j;
    EXPECT_NE(g_pNormalClnt, nullptr);
}

// A figure drawn while the user folder is full: its save is refused and told; deleting it writes
// the file again. Later, in a read-only folder, a figure drawn is refused again: told again too.
TEST_F(WalkTest, ARefusedFigureSaveAfterOneThatWentThroughIsTold)
{
    const std::vector<int> aKeep = {17, 19, 32, 97, 159, 165, 166, 169};
    const std::vector<std::string> aKinds = {"code", "disk", "dialog", "quick-order", "dialog", "clock", "disk", "dialog"};
    const WALKRESULT r = Walk(32060, 169, &aKeep, &aKinds);
    EXPECT_FALSE(r.bFound) << Report(32060, r);
    for (const int iStep : {32, 169}) {
        EXPECT_TRUE(Logged(r, "无法保存自画线文件", iStep))
            << "told at step " << iStep;
    }
}

namespace {

// The options dialog's controls as it shows the files' values when it opens.
std::string OptionsAsShown()
{
    TQuoteOptionDlg dlg(nullptr, nullptr);
    dlg.LoadSettings();
    std::string s = dlg.XPEdit1->Text() + "|" + dlg.XPEdit2->Text() + "|";
    for (const TXPComboBox* p : {dlg.XPComboBox1, dlg.XPComboBox2, dlg.XPComboBox3})
        s += std::to_string(p->ItemIndex()) + "|";
    for (const TXPCheckBox* p : {dlg.XPCheckBox1, dlg.XPCheckBox2, dlg.XPCheckBox3, dlg.XPCheckBox4, dlg.XPCheckBox5, dlg.XPCheckBox6,
                                 dlg.XPCheckBox7, dlg.XPCheckBox8, dlg.XPCheckBox9, dlg.XPCheckBox10, dlg.XPCheckBox11})
        s += p->Checked() ? "1" : "0";
    for (int i = 0; i < dlg.XPCheckListBox1->Count(); i++)
        s += "|" + dlg.XPCheckListBox1->Items()->Get(i) + (dlg.XPCheckListBox1->Checked(i) ? "+" : "-");
    return s;
}

std::string NewsTypesFile()
{
    return TakeFile(NativePath(g_szNewsTypeFile));
}

} // namespace

// The settings dialogs changed before their OK, each from a fresh start: what they show of
// their files changes, the file written reads back as the dialog showed it, and the walk
// counts it written and checked.
TEST_F(WalkTest, ChangedSettingsDialogsWriteTheirFiles)
{
    const struct {
        int iStep; // of seed 34003, a step of the settings commands that opens the dialog
        const char* szWritten;
        const char* szCounted;
        std::string (*fnState)();
    } kCases[] = {
        {57, "(defui.ini written)", "defui.ini written=1 checked=1", OptionsAsShown},
        {246, "(NewsType.INI written)", "NewsType.INI written=1 checked=1", NewsTypesFile},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.szWritten);
        if (&c != kCases) {
            TearDown();
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(m_client.Native(), error))
                std::filesystem::remove_all(entry.path(), error);
            SetUp();
            ASSERT_FALSE(HasFatalFailure());
        }
        const std::string sBefore = c.fnState();
        const std::vector<int> aKeep = {c.iStep};
        const std::vector<std::string> aKinds = {"saves"};
        const WALKRESULT r = Walk(34003, c.iStep, &aKeep, &aKinds);
        EXPECT_FALSE(r.bFound) << Report(34003, r);
        EXPECT_EQ(std::count_if(r.aLog.begin(), r.aLog.end(), [&](const std::string& s) { return LineText(s) == c.szWritten; }), 1)
            << Report(34003, r);
        EXPECT_NE(c.fnState(), sBefore) << Report(34003, r);
        EXPECT_NE(r.sCounts.find(c.szCounted), std::string::npos) << r.sCounts;
    }
}

// The alarm list opened from the menu, with three alarms set, its second row picked and
// deleted with a yes: the alarm that row named is gone, from the program and from the file
// read back; the others stay.
TEST_F(WalkTest, TheAlarmListDeletesTheRowPicked)
{
    const std::vector<int> aKeep = {170};
    const std::vector<std::string> aKinds = {"menu"};
    const WALKRESULT r = Walk(34000, 170, &aKeep, &aKinds);
    EXPECT_FALSE(r.bFound) << Report(34000, r);
    ASSERT_TRUE(Logged(r, "row 2 (000001 ")) << Report(34000, r);
    ASSERT_TRUE(Logged(r, "answered yes")) << Report(34000, r);
    EXPECT_NE(r.sCounts.find("alarms deleted=1 "), std::string::npos) << r.sCounts;
    ASSERT_NE(g_pAlarm, nullptr);
    const std::vector<std::string> aHeld = AlarmLines(*g_pAlarm);
    ASSERT_EQ(aHeld.size(), 2u);
    EXPECT_EQ(aHeld[0].rfind("alarm 600014 ", 0), 0u) << aHeld[0];
    EXPECT_EQ(aHeld[1].rfind("alarm 600021 ", 0), 0u) << aHeld[1];
    TAlarmStore copy(g_szUserPath, nullptr);
    EXPECT_EQ(AlarmLines(copy), aHeld);
}

namespace {

// The conditions a store holds, a line each: id, instruments, state.
std::vector<std::string> ConditionLines(const TAlarm& store)
{
    std::vector<std::string> a;
    for (int i = 0; i < store.m_aDeals.GetSize(); i++) {
        const DealData& d = store.m_aDeals.GetAt(i);
        a.push_back(std::to_string(DealId(d)) + " " + CodeOfRow(d.stk1) + (d.nType == DT_PRICE ? "" : "/" + CodeOfRow(d.stk2)) +
                    " state " + std::to_string(d.nState));
    }
    return a;
}

} // namespace

// Three conditions placed from the conditional-order form with the alarms switched off (they
// stay waiting); in the form, a row of its waiting list picked and deleted with a yes: the
// condition that row named is gone, from the program and from the file read back; the others stay.
TEST_F(WalkTest, TheWaitingListDeletesTheConditionPicked)
{
    const std::vector<int> aKeep = {1, 5, 103, 140, 142};
    const std::vector<std::string> aKinds = {"code", "menu", "order-form", "order-form", "order-form"};
    ASSERT_EQ(aKeep.size(), aKinds.size());
    m_bDealDeletes = true;
    const WALKRESULT r = Walk(38010, 142, &aKeep, &aKinds);
    EXPECT_FALSE(r.bFound) << Report(38010, r);
    ASSERT_TRUE(Logged(r, "row 1 (价格 豆油404(最新价)>=1) of the waiting list picked", 142)) << Report(38010, r);
    ASSERT_TRUE(Logged(r, "answered yes", 142)) << Report(38010, r);
    EXPECT_TRUE(r.sCounts.ends_with(" conditions deleted=1")) << r.sCounts;
    auto* pStore = dynamic_cast<TAlarmStore*>(g_pAlarm);
    ASSERT_NE(pStore, nullptr);
    // Placed: 1 on 320201 (the row picked), 2 the spread 310101/330201, 3 on 320101.
    const std::vector<std::string> aHeld = ConditionLines(*pStore);
    EXPECT_EQ(aHeld, (std::vector<std::string> {"2 310101/330201 state 0", "3 320101 state 0"}));
    TAlarmStore copy(g_szUserPath, nullptr);
    EXPECT_EQ(ConditionLines(copy), aHeld);
}

// A row hidden on one board of a block: another board of it, loaded before, shows the row
// until it loads the block again; a row hidden there later is gone from it.
TEST_F(WalkTest, ARowHiddenOnOneBoardStaysOnAnotherUntilItLoadsTheBlock)
{
    const std::vector<int> aKeep = {49, 99, 167, 174, 176, 178, 197, 204};
    const std::vector<std::string> aKinds = {"page", "pane", "menu", "context", "code", "pane", "saves", "context"};
    const WALKRESULT r = Walk(32141, 204, &aKeep, &aKinds);
    EXPECT_FALSE(r.bFound) << Report(32141, r);
    for (const int iStep : {197, 204}) {
        EXPECT_TRUE(Logged(r, "(HideCode.ini written)", iStep))
            << "a row hidden at step " << iStep;
    }
}

// The user block file cut inside the header of its only block, which the program holds as it
// read it before; later the user deletes that block in the block dialog: the file written without the
// block's section is the user's deletion, not damaged bytes lost.
TEST_F(WalkTest, AUserBlockDeletedAfterItsFileWasDamagedIsNoLoss)
{
    std::vector<int> aKeep;
    for (int i = 1; i <= 374; i++)
        if ((i >= 21 && i <= 82) || (i >= 165 && i <= 276) || i >= 323)
            aKeep.push_back(i);
    const WALKRESULT r = Walk(32042, 374, &aKeep);
    EXPECT_FALSE(r.bFound) << Report(32042, r);
    EXPECT_TRUE(Logged(r, "user file blocks.ini damaged (cut)"));
    EXPECT_TRUE(Logged(r, "(\"删除\" with user block 我的板块 selected)", 374)) << Report(32042, r);
    EXPECT_TRUE(Logged(r, "(blocks.ini written)", 374));
    // Deleted from the program and from the file; nothing set aside.
    EXPECT_EQ(FindBlockByName(Utf8ToGbk("我的板块").c_str()), nullptr);
    const std::string sFile = TakeFile(std::string(NativePath(g_szUserPath)) + "/blocks.ini");
    EXPECT_EQ(sFile.find(Utf8ToGbk("我的板块")), std::string::npos) << sFile;
    EXPECT_NE(sFile.find("[FileInfo]"), std::string::npos) << sFile;
}

// One long walk: TELVARO_WALK_SEED, TELVARO_WALK_STEPS, and TELVARO_WALK_KEEP (the step
// numbers to take, comma-separated) to replay a shortened walk.
TEST_F(WalkTest, DISABLED_Long)
{
    const uint32_t uSeed = uint32_t(EnvInt("TELVARO_WALK_SEED", 1));
    const int nSteps = EnvInt("TELVARO_WALK_STEPS", 1000);
    std::vector<int> aKeep;
    if (const char* sz = std::getenv("TELVARO_WALK_KEEP")) {
        std::istringstream in(sz);
        std::string s;
        while (std::getline(in, s, ','))
            if (!s.empty())
                aKeep.push_back(std::atoi(s.c_str()));
    }
    const WALKRESULT r = WalkAndQuit(uSeed, nSteps, aKeep.empty() ? nullptr : &aKeep);
    std::printf("WALK seed=%u steps=%d seconds=%.1f steps/s=%.1f %s\n", uSeed, r.nSteps, r.dSeconds,
                r.dSeconds > 0 ? r.nSteps / r.dSeconds : 0.0, r.sCounts.c_str());
    if (std::getenv("TELVARO_WALK_PRINT_LOG"))
        for (const std::string& s : r.aLog)
            std::printf("  %s\n", s.c_str());
    if (r.bFound)
        std::printf("%s", Report(uSeed, r).c_str());
    std::fflush(stdout);
    EXPECT_FALSE(r.bFound);
}
