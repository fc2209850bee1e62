// What the main window's menu items and tool buttons do, the options command's preparation
// of its dialog, and pictures of the main window with each menu open.
#include "FrameFixture.h"
#include "client/shell/Alarm.h"

#include "client/shell/EdtBlk.h"
#include "client/shell/InputTextDlg.h"
#include "client/shell/OptionsCommand.h"
#include "client/shell/QuoteOptionDlg.h"
#include "client/shell/ViewServices.h"
#include "dio/DefaultHotKeys.h"
#include "dio/HotKey.h"
#include "dio/UtilData.h"
#include "platform/win/VirtualKey.h"
#include "client/shell/testing/MFrameAccess.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "support/MsgBoxRecorder.h"
#include "support/ScopeExit.h"
#include "support/FormInput.h"
#include "support/TempFolder.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPCheckListBox.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"

#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sys/stat.h>

using namespace pagefix;

namespace {

// Beside the dialogs' pictures, in the folder the tests started in.
const QString g_sMenuShotFolder = QDir::currentPath() + "/shell-menus";

class MainCommandsTest : public FrameTreeTest {
protected:
    // An executable file of the tree.
    static void PutProgram(const char* szPath)
    {
        ASSERT_TRUE(Put(szPath, "#!/bin/sh\n"));
        ASSERT_EQ(chmod(NativePath(szPath).c_str(), 0755), 0);
    }
};

} // namespace

TEST_F(MainCommandsTest, TogglesShowTheirBarsAndWriteTheirSettingAtOnce)
{
    TMFrame& f = Frame();
    struct CASE {
        TMenuItem* pItem;
        const char* szKey;
        TControl* pBar;         // shown with the mark, or null
        TMenuItem* pTwin;       // the pop-up menu's item that follows it, or null
    } cases[] = {
        {TMFrameAccess::MenuItem100(f), "ToolBar", TMFrameAccess::ToolBar1(f), TMFrameAccess::N5(f)},
        {TMFrameAccess::MenuItem103(f), "StatusBar", TMFrameAccess::StatusBar(f), TMFrameAccess::N6(f)},
        {TMFrameAccess::N17(f), "AutoSavePage", nullptr, nullptr},
        {TMFrameAccess::N51(f), "ReportGridding", nullptr, nullptr},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szKey);
        for (int i = 0; i < 2; i++) {
            const bool bWas = c.pItem->Checked();
            c.pItem->Click();
            EXPECT_EQ(c.pItem->Checked(), !bWas);
            EXPECT_EQ(Profile("Parameter", c.szKey, UserSettingsFile()), bWas ? "0" : "1");
            if (c.pBar) {
                EXPECT_EQ(c.pBar->Visible(), !bWas);
            }
            if (c.pTwin) {
                EXPECT_EQ(c.pTwin->Checked(), !bWas);
            }
        }
    }
    // The pop-up menu's items act as the main menu's.
    const bool bBar = TMFrameAccess::ToolBar1(f)->Visible();
    TMFrameAccess::N5(f)->Click();
    EXPECT_EQ(TMFrameAccess::ToolBar1(f)->Visible(), !bBar);
    EXPECT_EQ(TMFrameAccess::MenuItem100(f)->Checked(), !bBar);
}

TEST_F(MainCommandsTest, FullScreenFollowsItsThreeControlsAndComesBack)
{
    TMFrame& f = Frame();
    ShowFrame();
    f.SetBounds(10, 20, 700, 500);
    f.MenuItem95Click(nullptr);
    EXPECT_TRUE(f.FullScreen());
    EXPECT_TRUE(TMFrameAccess::MenuItem95(f)->Checked() && TMFrameAccess::N4(f)->Checked()
                && TMFrameAccess::ToolButton8(f)->Down());
    EXPECT_EQ(g_rcSavedBounds.left, 10);
    EXPECT_EQ(g_rcSavedBounds.right, 700); // left, top, width, height
    TMFrameAccess::N4(f)->Click();
    EXPECT_FALSE(f.FullScreen());
    EXPECT_FALSE(TMFrameAccess::MenuItem95(f)->Checked() || TMFrameAccess::N4(f)->Checked()
                 || TMFrameAccess::ToolButton8(f)->Down());
    EXPECT_EQ(f.Left(), 10);
    EXPECT_EQ(f.Width(), 700);
}

TEST_F(MainCommandsTest, QuoteCyclingTakesItsPeriodFromTheTextDialog)
{
    TMFrame& f = Frame();
    struct CASE {
        const char* szText;
        int iResult;
        int iPageTime; // after
        bool bCycling;
        const char* szStored;
        bool bRefused; // aloud, the period and the cycling staying
    } cases[] = {
        {"20", 1, 20, true, "20", false},     {"0", 1, 0, false, "0", false},      {"", 1, 0, false, "0", false},
        {"7", 2, 0, false, "0", false},       {"", 1, 0, false, "0", false},       {"30", 1, 30, true, "30", false},
        {"-5", 1, 30, true, "30", true},      {"12abc", 1, 30, true, "30", true},  {"100000", 1, 30, true, "30", true},
        {"86,400", 1, 86400, true, "86400", false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szText);
        const int iBefore = g_nPageTime;
        CMsgBoxRecorder boxes;
        g_fnRunShellDialog = [&](TForm& form) {
            auto& dlg = static_cast<TInputTextDlg&>(form);
            EXPECT_EQ(GbkToUtf8(dlg.Caption()), "循环报价时间设定");
            EXPECT_EQ(dlg.Edit1->Text(), std::to_string(iBefore));
            EXPECT_EQ(GbkToUtf8(dlg.Button1->Caption()), "开始循环");
            EXPECT_EQ(GbkToUtf8(dlg.Button2->Caption()), "停止循环");
            // Placed symmetrically about the middle.
            const int w = dlg.ClientWidth();
            EXPECT_EQ(dlg.Button1->Left() + dlg.Button1->Width(), w / 2 - 2);
            EXPECT_EQ(dlg.Button2->Left(), w / 2 + 2);
            EXPECT_EQ(g_bModalDialog, 1);
            dlg.Edit1->SetText(c.szText);
            return c.iResult;
        };
        TMFrameAccess::N55(f)->Click();
        EXPECT_EQ(g_nPageTime, c.iPageTime);
        EXPECT_EQ(TMFrameAccess::m_bCycleQuotes(f) != 0, c.bCycling);
        EXPECT_EQ(TMFrameAccess::N55(f)->Checked(), c.bCycling);
        EXPECT_EQ(Profile("Parameter", "PageTime", "..\\CFG\\SETTING.INI"), c.szStored);
        EXPECT_EQ(g_bModalDialog, 0);
        ASSERT_EQ(boxes.m_aCalls.size(), c.bRefused ? 1u : 0u);
        if (c.bRefused) {
            EXPECT_EQ(boxes.m_aCalls[0].sText, "循环报价时间应为0到86400之间的整数秒数。  ");
        }
    }
}

TEST_F(MainCommandsTest, ColourSchemesStepAndTheCurrentOneChangesNothing)
{
    const std::string u = UserSettingsFile();
    for (int n = 0; n < 3; n++) {
        const std::string sSection = "Color" + std::to_string(n);
        EXPECT_TRUE(WritePrivateProfileString(sSection.c_str(), "Name", ("s" + std::to_string(n)).c_str(), u.c_str()));
        EXPECT_TRUE(WritePrivateProfileString(sSection.c_str(), "COLOR01", std::to_string(100 + n).c_str(), u.c_str()));
    }
    g_nLastTheme = 1;
    TMFrame& f = Frame();
    f.BuildColorMenu();

    // The current one: nothing is loaded.
    ColorScheme[0] = 7;
    TMFrameAccess::N33(f)->Items(1)->Click();
    EXPECT_EQ(ColorScheme[0], 7u);
    EXPECT_EQ(g_nLastTheme, 1);

    // The tool button steps on and wraps after the last.
    for (int iExpected : {2, 0, 1}) {
        TMFrameAccess::ToolButton15(f)->Click();
        EXPECT_EQ(g_nLastTheme, iExpected);
        EXPECT_EQ(ColorScheme[0], COLORREF(100 + iExpected));
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(TMFrameAccess::N33(f)->Items(i)->Checked(), i == iExpected);
    }
    TMFrameAccess::N33(f)->Items(0)->Click();
    EXPECT_EQ(g_nLastTheme, 0);
    EXPECT_EQ(ColorScheme[0], 100u);
}

// The demo's colour schemes as run.sh writes them into the settings (in GBK): the menu lists
// both by name, and the tool button switches the views' colours from one to the other.
TEST_F(MainCommandsTest, TheDemoColourSchemesAreListedAndSwitched)
{
    const std::string sIni = TakeFile(TELVARO_SOURCE_DIR "/tools/demo-colors.ini");
    ASSERT_FALSE(sIni.empty());
    const std::string u = UserSettingsFile();
    std::string sSection;
    std::map<std::string, std::map<std::string, std::string>> schemes;
    size_t at = 0;
    while (at < sIni.size()) {
        size_t end = sIni.find('\n', at);
        if (end == std::string::npos)
            end = sIni.size();
        const std::string sLine = sIni.substr(at, end - at);
        at = end + 1;
        const size_t eq = sLine.find('=');
        if (!sLine.empty() && sLine[0] == '[')
            sSection = sLine.substr(1, sLine.find(']') - 1);
        else if (!sLine.empty() && sLine[0] != ';' && eq != std::string::npos) {
            const std::string sKey = sLine.substr(0, eq), sValue = sLine.substr(eq + 1);
            EXPECT_TRUE(WritePrivateProfileString(sSection.c_str(), sKey.c_str(), Utf8ToGbk(sValue).c_str(), u.c_str()));
            schemes[sSection][sKey] = sValue;
        }
    }
    ASSERT_EQ(schemes.size(), 2u);
    g_nLastTheme = 0;
    TMFrame& f = Frame();
    f.BuildColorMenu();
    EXPECT_EQ(Captions(TMFrameAccess::N33(f)), (std::vector<std::string> {"经典", "白底"}));

    for (int iExpected : {1, 0}) {
        TMFrameAccess::ToolButton15(f)->Click();
        EXPECT_EQ(g_nLastTheme, iExpected);
        const auto& scheme = schemes["Color" + std::to_string(iExpected)];
        for (int i : {CLR_BACKGROUND, CLR_GRID_ODD_ROW, CLR_NAME_CODE, CLR_ABOVE}) {
            char szKey[24];
            std::snprintf(szKey, sizeof szKey, "COLOR%02d", i + 1);
            EXPECT_EQ(ColorScheme[i], COLORREF(std::stoul(scheme.at(szKey)))) << szKey;
        }
    }
    // Two looks: the backgrounds of the charts and boards differ.
    EXPECT_NE(schemes["Color0"].at("COLOR01"), schemes["Color1"].at("COLOR01"));
    EXPECT_NE(schemes["Color0"].at("COLOR17"), schemes["Color1"].at("COLOR17"));
}

TEST_F(MainCommandsTest, TradingProgramsStartOrSayWhyNot)
{
    const char* t = "..\\CFG\\TRADING.INI";
    EXPECT_TRUE(WritePrivateProfileString("CONSIGN", "Name0", GBK("甲证券"), t));
    EXPECT_TRUE(WritePrivateProfileString("CONSIGN", "Name1", GBK("乙证券"), t));
    EXPECT_TRUE(WritePrivateProfileString("CONSIGN", "Exe1", ".\\trade1", t));
    EXPECT_TRUE(WritePrivateProfileString("CONSIGN", "Name2", GBK("丙证券"), t));
    EXPECT_TRUE(WritePrivateProfileString("CONSIGN", "Exe2", ".\\missing", t));
    PutProgram(".\\trade1");
    TMFrame& f = Frame();
    f.BuildTradingMenu();
    ASSERT_EQ(Tags(TMFrameAccess::MenuItem142(f)), (std::vector<int> {1, 2, 3, 100, 101, 102}));

    TMFrameAccess::MenuItem142(f)->Items(0)->Click();
    TMFrameAccess::MenuItem142(f)->Items(1)->Click();
    TMFrameAccess::MenuItem142(f)->Items(2)->Click();
    EXPECT_EQ(m_boxes, (std::vector<std::string> {"错误: 无法运行下单程序 甲证券 ，程序路径为空。  ",
                                                  "错误: 无法运行下单程序 丙证券 。  "}));
    ASSERT_EQ(m_programs.size(), 1u);
    EXPECT_EQ(m_programs[0], Native("bin/trade1"));

    // Without an item (the trading key): the first program with a path and a name.
    m_programs.clear();
    f.MenuItem142Click(nullptr);
    EXPECT_EQ(m_programs.size(), 1u);
    // Opening the menu starts nothing.
    TMFrameAccess::MenuItem142(f)->Click();
    EXPECT_EQ(m_programs.size(), 1u);
}

TEST_F(MainCommandsTest, OutsideProgramsAndAddressesThatAreAbsentSaySo)
{
    TMFrame& f = Frame();
    struct CASE {
        TMenuItem* pItem;
        const char* szBox;
    } cases[] = {
        {TMFrameAccess::N24(f), "提示: 无法启动更新程序，升级失败。  "},
        {TMFrameAccess::N21(f), "错误: 无法启动计算器。   "},
        {TMFrameAccess::N67(f), "错误: 启动配置程序失败。  "},
        {TMFrameAccess::F1(f), "错误: 无法启动邮件编辑程序。  "},
        {TMFrameAccess::MenuItem167(f), "提示: 找不到帮助文件!"},
    };
    for (const CASE& c : cases) {
        m_boxes.clear();
        c.pItem->Click();
        EXPECT_EQ(m_boxes, (std::vector<std::string> {c.szBox}));
    }
    EXPECT_TRUE(m_urls.empty());
    EXPECT_TRUE(m_programs.empty());

    // Present, they start with their arguments; the user folder opens as a file address.
    PutProgram(".\\update.exe");
    PutProgram(".\\usertool.exe");
    m_boxes.clear();
    TMFrameAccess::N24(f)->Click();
    TMFrameAccess::N67(f)->Click();
    TMFrameAccess::N300(f)->Click();
    EXPECT_TRUE(m_boxes.empty());
    ASSERT_EQ(m_programs.size(), 2u);
    EXPECT_EQ(m_programs[0], Native("bin/update.exe") + " -runbymirq");
    EXPECT_EQ(m_programs[1].rfind(Native("bin/usertool.exe") + " HWND:", 0), 0u);
    EXPECT_NE(m_programs[1].find(" MSG:" + std::to_string(UM_STYLE_CHANGED) + " THEME:"), std::string::npos);
    ASSERT_EQ(m_urls.size(), 1u);
    EXPECT_EQ(m_urls[0].rfind("file://", 0), 0u);
}

TEST_F(MainCommandsTest, ChartButtonsStepThroughTheBoardRowsOrTheListTheyCameFrom)
{
    TMFrame& f = Frame();
    TMultiViewMain* pPage = OpenPage();
    // A board showing the block of rows 1 and 2, its second row selected.
    ShowInActive(VIEW_REPORT, STKPTR(0, 1, 2), m_pMine->m_uId);
    auto* pBoard = dynamic_cast<TLeastBoard*>(pPage->ActivePane());
    ASSERT_NE(pBoard, nullptr);
    pBoard->DrawGrid1->SetRow(2);
    TMFrameAccess::ToolButton3(f)->Click();
    TMultiViewChild* pChart = pPage->ActivePane();
    ASSERT_EQ(pChart->GetViewType(), VIEW_TECH);
    EXPECT_EQ(pChart->Stock().m_wRow, 2);
    const uint32_t uList = pChart->m_Attr.m_List.m_uListHandle;
    const std::vector<STKPTR>* pItems = StockListItems(uList);
    ASSERT_NE(pItems, nullptr);
    ASSERT_EQ(pItems->size(), 2u);
    EXPECT_EQ((*pItems)[0].m_wRow, 1);
    EXPECT_EQ((*pItems)[1].m_wRow, 2);
    EXPECT_EQ(pChart->m_Attr.m_List.m_nListPos, 1);
    EXPECT_EQ(StockListRefs(uList), 1); // the chart's alone

    // To the trend chart: the same list and place; "闪电图优先" decides the mode.
    TMFrameAccess::m_Terminal(f).Settings.bTickFirst = true;
    f.MirrorSettings();
    TMFrameAccess::ToolButton2(f)->Click();
    ProcessMessages(); // the chart replaced goes
    TMultiViewChild* pTrend = pPage->ActivePane();
    ASSERT_EQ(pTrend->GetViewType(), VIEW_REND);
    EXPECT_EQ(pTrend->m_Attr.m_List.m_uListHandle, uList);
    EXPECT_EQ(pTrend->m_Attr.m_List.m_nListPos, 1);
    EXPECT_TRUE(pTrend->IsTickMode());
    EXPECT_EQ(StockListRefs(uList), 1);

    // A news pane does nothing.
    ShowInActive(VIEW_MSG, STKPTR(0, 1, 1));
    TMFrameAccess::ToolButton3(f)->Click();
    EXPECT_EQ(pPage->ActivePane()->GetViewType(), VIEW_MSG);
    EXPECT_EQ(pPage->m_Panes.size(), 1u);
}

TEST_F(MainCommandsTest, AChartElsewhereInThePageIsToldInsteadOfReplacingTheBoard)
{
    TMFrame& f = Frame();
    TMultiViewMain* pPage = OpenPage();
    PostMessage(pPage->Handle(), UM_PANE_SPLIT_V, 0, reinterpret_cast<LPARAM>(pPage->ActivePane()));
    ProcessMessages();
    ASSERT_EQ(pPage->m_Panes.size(), 2u);
    pPage->m_Panes[1]->MakeActive();
    auto* pChart = static_cast<TLeastView*>(ShowInActive(VIEW_TECH, STKPTR(0, 1, 3)));
    pChart->m_bLinked = 1; // a chart found for the board must be a linked one
    pPage->m_Panes[0]->MakeActive();
    TMultiViewChild* pBoard = ShowInActive(VIEW_REPORT, STKPTR(0, 1, 1), m_pMine->m_uId);
    const int nShows = pChart->m_nShows;
    TMFrameAccess::N16(f)->Click();
    EXPECT_EQ(pChart->m_nShows, nShows + 1);
    EXPECT_EQ(pChart->Stock().m_wRow, 1);
    EXPECT_EQ(pPage->m_Panes[0], pBoard);
    // The menu form builds no stepping list.
    EXPECT_EQ(pChart->m_Attr.m_List.m_uListHandle, 0u);
}

TEST_F(MainCommandsTest, AlarmCommandsOfferToSwitchAlarmsOn)
{
    TMFrame& f = Frame();
    SetMessageBoxRecorder([this](HWND, const std::string& sText, const std::string&, UINT uType) {
        m_boxes.push_back(sText);
        return (uType & MB_YESNO) == MB_YESNO ? IDYES : IDOK;
    });
    EXPECT_TRUE(TMFrameAccess::O1(f)->Checked()) << "on at start";
    TMFrameAccess::O1(f)->Click();
    EXPECT_FALSE(TMFrameAccess::O1(f)->Checked());
    TMFrameAccess::S1(f)->Click();
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes[0], "预警功能已禁用。要启用吗?  ");
    EXPECT_TRUE(TMFrameAccess::O1(f)->Checked());
    ASSERT_NE(g_pPlainAlarmList, nullptr);
    EXPECT_TRUE(g_pPlainAlarmList->Visible());
    m_boxes.clear();
    TMFrameAccess::L1(f)->Click();
    for (const std::string& s : m_boxes)
        EXPECT_NE(s, "预警功能已禁用。要启用吗?  ");
    ASSERT_NE(g_pPlainAlarmWin, nullptr);
    EXPECT_TRUE(g_pPlainAlarmWin->Visible());
}

// The offer to switch alarms on holds the hot keys off: the quit key (Alt+F4) pressed under
// it must not close the main window, on which the command then opens its alarm window.
TEST_F(MainCommandsTest, TheAlarmOfferHoldsTheQuitKeyOff)
{
    const CDefaultHotKeys keys;
    TMFrame& f = Frame();
    ShowFrame();
    const struct {
        const char* szWhat;
        TMenuItem* pItem;
    } cases[] = {
        {"预警列表", TMFrameAccess::S1(f)},
        {"预警记录", TMFrameAccess::L1(f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhat);
        TMFrameAccess::m_Terminal(f).Settings.bAlarmsOn = false;
        std::vector<std::string> aAsked;
        std::vector<bool> aHeld;
        MessageBoxRecorder fnSaved = SetMessageBoxRecorder([&](HWND, const std::string& sText, const std::string&, UINT) {
            aAsked.push_back(sText);
            aHeld.push_back(g_bModalDialog != 0);
            if (aAsked.size() == 1) {
                MSG msg {f.Handle(), WM_SYSKEYDOWN, VK_F1 + 3 /* F4 */, LPARAM(1) << 29, 0, {}};
                bool bHandled = false;
                f.FilterAppMessage(msg, bHandled);
                ProcessMessages();
            }
            return IDYES; // alarms on; a quit question, if one came, would be answered to leave
        });
        c.pItem->Click();
        ProcessMessages();
        SetMessageBoxRecorder(std::move(fnSaved));
        ASSERT_FALSE(aAsked.empty());
        EXPECT_EQ(aAsked[0], "预警功能已禁用。要启用吗?  ");
        EXPECT_EQ(aHeld, std::vector<bool> {true}) << "only the offer, with the hot keys held off";
        EXPECT_TRUE(f.Visible()) << "the main window stayed open";
        EXPECT_TRUE(TMFrameAccess::m_Terminal(f).Settings.bAlarmsOn);
        EXPECT_EQ(g_bModalDialog, 0);
        if (!f.Visible())
            break; // the window was closed: the next case has nothing to run on
    }
}

// ---- Options ---------------------------------------------------------------------------

TEST(OptionsCommand, DetailItemsEndAtTheFirstZero)
{
    struct CASE {
        const char* szText;
        std::vector<int> shown;
    } cases[] = {
        {"1,2,0,5", {1, 2}},
        {"31,30,29", {31, 30, 29}},
        {"", {}},
        {"x,1", {}},
        {"4, 5 ,6", {4, 5, 6}},
        {"1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,27,28,29,30,31,2,3",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 27, 28, 29, 30, 31}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szText);
        int anIds[32];
        const int n = ParseDetailItems(c.szText, anIds);
        EXPECT_EQ(std::vector<int>(anIds, anIds + n), c.shown);
        for (int i = 26; i < 32; i++)
            EXPECT_EQ(anIds[i], 0);
    }
}

namespace {

class OptionsCommandTest : public FrameTreeTest {
protected:
    static std::vector<std::pair<std::string, bool>> Items(TQuoteOptionDlg& dlg)
    {
        std::vector<std::pair<std::string, bool>> v;
        TStrings* pItems = dlg.XPCheckListBox1->Items();
        for (int i = 0; i < pItems->Count(); i++)
            v.emplace_back(GbkToUtf8(pItems->Get(i)), dlg.XPCheckListBox1->Checked(i));
        return v;
    }
};

} // namespace

TEST_F(OptionsCommandTest, DialogShowsTheDefaultsForNewWindows)
{
    TMFrame& f = Frame();
    int nShown = 0;
    g_fnRunShellDialog = [&](TForm& form) {
        auto& dlg = static_cast<TQuoteOptionDlg&>(form);
        nShown++;
        // Hot keys are held off behind it.
        EXPECT_EQ(g_bModalDialog, 1);
        EXPECT_EQ(GbkToUtf8(dlg.Caption()), "修改默认属性（仅对新建窗口有效）");
        EXPECT_FALSE(dlg.XPCheckBox100->Visible());
        EXPECT_EQ(dlg.m_Stock.m_byMarket, 255);
        EXPECT_EQ(dlg.m_Stock.m_wRow, 0xFFFF);
        // Without defui.ini: the 24 default items ticked in their order, then the other two.
        const auto items = Items(dlg);
        EXPECT_EQ(items.size(), 26u);
        if (items.size() == 26) {
            EXPECT_EQ(items[0], std::make_pair(std::string("卖五"), true));
            EXPECT_EQ(items[23], std::make_pair(std::string("内盘"), true));
            EXPECT_EQ(items[24], std::make_pair(std::string("委比"), false));
            EXPECT_EQ(items[25], std::make_pair(std::string("委差"), false));
        }
        EXPECT_EQ(GbkToUtf8(dlg.XPComboBox1->Text()), "日线");
        EXPECT_EQ(dlg.XPComboBox3->ItemIndex(), 16);
        return int(mrCancel);
    };
    TMFrameAccess::O2(f)->Click();
    EXPECT_EQ(nShown, 1);

    // Stored values: the list stops at 0; any-minute and any-day periods show 日线; bit 8
    // chooses the next instrument whatever bit 7 says.
    const std::string ui = std::string(g_szUserPath) + "defui.ini";
    EXPECT_TRUE(WritePrivateProfileString("UI", "DetailItem", "1,2,0,5", ui.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("UI", "Property", std::to_string(0x180).c_str(), ui.c_str()));
    for (const char* szCycle : {"3", "12"}) {
        EXPECT_TRUE(WritePrivateProfileString("UI", "DefCycle", szCycle, ui.c_str()));
        TQuoteOptionDlg dlg(nullptr, nullptr);
        PrepareOptionsDialog(dlg);
        const auto items = Items(dlg);
        ASSERT_EQ(items.size(), 26u);
        EXPECT_EQ(items[0], std::make_pair(std::string("最新"), true));
        EXPECT_EQ(items[1], std::make_pair(std::string("均价"), true));
        EXPECT_EQ(items[2], std::make_pair(std::string("涨跌"), false));
        EXPECT_EQ(items[4], std::make_pair(std::string("幅度"), false)); // 5 came after the 0
        EXPECT_EQ(GbkToUtf8(dlg.XPComboBox1->Text()), "日线");
        EXPECT_EQ(dlg.XPComboBox2->ItemIndex(), 2);
    }
}

// ---- Pictures ----------------------------------------------------------------------------

TEST_F(MainCommandsTest, PicturesOfTheMainWindowWithEachMenuOpen)
{
    TMFrame& f = Frame();
    g_TimeZoneTable.m_nZoneCount = 2;
    std::snprintf(g_TimeZoneTable.m_aZones[0].m_szName, 32, "%s", GBK("各市场时间"));
    std::snprintf(g_TimeZoneTable.m_aZones[1].m_szName, 32, "%s", GBK("北京时间"));
    f.BuildTradingMenu();
    f.BuildBlockMenu();
    f.BuildZoneMenu();
    f.BuildWebMenu();
    TMFrameAccess::m_Terminal(f).Settings.bToolBar = true;
    f.MirrorSettings();
    TMFrameAccess::ToolBar1(f)->SetVisible(true);
    OpenPage(PAGE_OPEN_DEFAULT);
    // The skinned menu bar comes with its own work; a plain bar over the same items shows them.
    QMenuBar* pBar = TMFrameAccess::MainMenu1(f)->CreateMenuBar(TMFrameAccess::Panel9(f)->Widget());
    pBar->setGeometry(0, 0, TMFrameAccess::Panel9(f)->Width(), TMFrameAccess::Panel9(f)->Height());
    pBar->show();
    ShowFrame();

    const QString& sFolder = g_sMenuShotFolder;
    QDir().mkpath(sFolder);
    int nShots = 0;
    TMenuItem* pRoot = TMFrameAccess::MainMenu1(f)->Items();
    for (int i = 0; i < pRoot->Count(); i++) {
        TMenuItem* pTop = pRoot->Items(i);
        if (!pTop->Visible() || pTop->Count() == 0)
            continue;
        QAction* pAction = pTop->Action();
        const QRect rcItem = pBar->actionGeometry(pAction);
        QMenu* pMenu = pTop->SubMenu();
        ASSERT_NE(pMenu, nullptr);
        pMenu->popup(pBar->mapToGlobal(rcItem.bottomLeft()));
        ProcessMessages();
        QImage shot = f.Widget()->grab().toImage();
        const QImage menu = pMenu->grab().toImage();
        {
            QPainter p(&shot);
            p.drawImage(f.Widget()->mapFromGlobal(pBar->mapToGlobal(rcItem.bottomLeft())), menu);
        }
        pMenu->hide();
        ProcessMessages();
        // The menu lists at least as many rows as it has shown items.
        int nShown = 0;
        for (int k = 0; k < pTop->Count(); k++)
            nShown += pTop->Items(k)->Visible() && !pTop->Items(k)->IsLine();
        EXPECT_GE(menu.height(), nShown * 12) << GbkToUtf8(pTop->Caption());
        ASSERT_TRUE(shot.save(sFolder + QString("/menu-%1.png").arg(i, 2, 10, QChar('0')), "PNG"));
        nShots++;
    }
    // 系统 页面 板块 图表 分析 新闻 交易 工具 帮助; the web menu has no links here.
    EXPECT_EQ(nShots, 9);

    // The tool bar draws its skin background and the pictures of the buttons.
    const QImage bar = TMFrameAccess::ToolBar1(f)->Widget()->grab().toImage();
    const COLORREF crBack = TMFrameAccess::m_crSkinBackground(f);
    EXPECT_EQ(bar.pixelColor(bar.width() - 5, 2).rgb() & 0xFFFFFF,
              QColor(GetRValue(crBack), GetGValue(crBack), GetBValue(crBack)).rgb() & 0xFFFFFF);
    int nInk = 0;
    const RECT rcBack = TMFrameAccess::ToolButton1(f)->BoundsRect();
    for (int y = rcBack.top; y < rcBack.bottom; y++)
        for (int x = rcBack.left; x < rcBack.right; x++)
            nInk += (bar.pixel(x, y) & 0xFFFFFF) != (bar.pixel(bar.width() - 5, 2) & 0xFFFFFF);
    EXPECT_GT(nInk, 20);
    bar.save(sFolder + "/toolbar.png", "PNG");
    f.Hide();
}

TEST_F(MainCommandsTest, SettingsItemsOpenTheirDialogsModally)
{
    TMFrame& f = Frame();
    TMultiViewMain* pPage = OpenPage();
    struct CASE {
        TMenuItem* pItem;
        std::function<bool(TForm&)> isIt;
        BYTE bModalFlag;
    } cases[] = {
        {TMFrameAccess::Y1(f), [](TForm& d) { return dynamic_cast<TCycleOrder*>(&d) != nullptr; }, 1},
        {TMFrameAccess::N35(f), [](TForm& d) { return dynamic_cast<TSetHotkeyDlg*>(&d) != nullptr; }, 1},
        {TMFrameAccess::MenuItem144(f), [](TForm& d) { return dynamic_cast<TEdtBlk*>(&d) != nullptr; }, 1},
        {TMFrameAccess::O2(f), [](TForm& d) { return dynamic_cast<TQuoteOptionDlg*>(&d) != nullptr; }, 1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(GbkToUtf8(c.pItem->Caption()));
        int nRuns = 0;
        g_fnRunShellDialog = [&](TForm& d) {
            nRuns++;
            EXPECT_TRUE(c.isIt(d));
            EXPECT_EQ(g_bModalDialog, c.bModalFlag);
            // A pane made active under the dialog (a news list refilled) leaves the hot keys off.
            if (pPage && pPage->ActivePane())
                pPage->ActivePane()->MakeActive();
            EXPECT_EQ(g_bModalDialog, c.bModalFlag);
            return int(mrCancel);
        };
        c.pItem->Click();
        EXPECT_EQ(nRuns, 1);
        EXPECT_EQ(g_bModalDialog, 0);
    }
    EXPECT_TRUE(m_boxes.empty());
}

// The tools follow the kind of pane made active: chart tools for K-line panes, the block
// menu for boards, the information button for both charts.
TEST_F(MainCommandsTest, ToolsFollowTheActivePaneKind)
{
    TMFrame& f = Frame();
    TMultiViewMain* pPage = OpenPage();
    PostMessage(pPage->Handle(), UM_PANE_SPLIT_V, 0, reinterpret_cast<LPARAM>(pPage->ActivePane()));
    ProcessMessages();
    ASSERT_EQ(pPage->m_Panes.size(), 2u);
    struct CASE {
        int16_t nType;
        bool bChart, bBoard, bInfo;
    } cases[] = {
        {VIEW_TECH, true, false, true},
        {VIEW_REPORT, false, true, false},
        {VIEW_REND, false, false, true},
        {VIEW_MSG, false, false, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.nType);
        // The other pane first, so that making this one active is a change.
        pPage->m_Panes[1]->MakeActive();
        pPage->m_Panes[0]->MakeActive();
        TMultiViewChild* pView = ShowInActive(c.nType, STKPTR(0, 1, 1));
        pPage->m_Panes[1]->MakeActive();
        pView->MakeActive();
        EXPECT_EQ(TMFrameAccess::LineBtn(f)->Visible(), c.bChart);
        EXPECT_EQ(TMFrameAccess::MenuItem117(f)->Visible(), c.bChart);
        EXPECT_EQ(TMFrameAccess::MenuItem128(f)->Visible(), c.bChart);
        for (TToolButton* p : TMFrameAccess::Cycle(f))
            EXPECT_EQ(p->Visible(), c.bChart);
        EXPECT_EQ(TMFrameAccess::N2(f)->Visible(), c.bBoard);
        EXPECT_EQ(TMFrameAccess::ToolButton22(f)->Visible(), c.bInfo);
    }
}

// Keys changed in "热键定义" show in the menus and the tool buttons' hints when the dialog is
// left with OK, from the menu or the help box; a typed key shows without its "+ENTER", in the
// window menu's zoom item too. A save that failed, left with Cancel, changes no caption.
TEST_F(MainCommandsTest, HotKeysChangedInTheDialogShowAtOnce)
{
    const CDefaultHotKeys keys;
    TMFrame& f = Frame();
    auto caption = [](const TMenuItem* p) { return GbkToUtf8(p->Caption()); };
    auto hint = [](const TToolButton* p) { return GbkToUtf8(p->Hint()); };
    auto zoomItem = [&f, &caption] {
        TMFrameAccess::N1(f)->Click();
        return caption(TMFrameAccess::N54(f));
    };
    ASSERT_EQ(caption(TMFrameAccess::MenuItem95(f)), "全屏显示      CTRL+P");
    ASSERT_EQ(hint(TMFrameAccess::ToolButton5(f)), "新闻 F9");
    ASSERT_EQ(zoomItem(), "窗口放大      F7");
    // The dialog as the user leaves it: keys typed into the rows of commands, then a button.
    auto dialog = [](std::vector<std::pair<int, const char*>> keys, bool bOk) {
        g_fnRunShellDialog = [keys, bOk](TForm& form) {
            auto& d = static_cast<TSetHotkeyDlg&>(form);
            for (const auto& [iCommand, szKey] : keys)
                d.XPStringGrid1->SetCells(1, HotKeyTable[iCommand - 1].m_uRow, szKey);
            const int iResult = PressDialogButton(d, d.XPButton1);
            return bOk ? iResult : PressDialogButton(d, d.XPButton2);
        };
    };

    dialog({{59, "CTRL+Q"}, {44, "99+ENTER"}, {40, "77+ENTER"}}, true);
    TMFrameAccess::N35(f)->Click();
    EXPECT_EQ(caption(TMFrameAccess::MenuItem95(f)), "全屏显示      CTRL+Q");
    EXPECT_EQ(caption(TMFrameAccess::N4(f)), "全屏显示      CTRL+Q");
    EXPECT_EQ(caption(TMFrameAccess::N26(f)), "即时新闻      99");
    EXPECT_EQ(hint(TMFrameAccess::ToolButton5(f)), "新闻 99");
    EXPECT_EQ(zoomItem(), "窗口放大      77");
    EXPECT_TRUE(m_boxes.empty());

    // From the help box's "自定义快捷键" the same.
    f.N47Click(nullptr);
    Thotkeydlg* pHelp = HotkeyHelpBox();
    ASSERT_NE(pHelp, nullptr);
    dialog({{59, "CTRL+E"}}, true);
    PressDialogButton(*pHelp, pHelp->XPButton1);
    EXPECT_EQ(caption(TMFrameAccess::MenuItem95(f)), "全屏显示      CTRL+E");
    delete pHelp;

    // The file cannot be written: the dialog tells so and stays; Cancel leaves it.
    const std::string sFile = NativePath(TUtilData::HotKeyFile().c_str());
    ASSERT_TRUE(std::filesystem::remove(sFile));
    std::filesystem::create_directories(sFile + "/keep");
    dialog({{59, "CTRL+W"}}, false);
    TMFrameAccess::N35(f)->Click();
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(caption(TMFrameAccess::MenuItem95(f)), "全屏显示      CTRL+E");
    EXPECT_EQ(hint(TMFrameAccess::ToolButton5(f)), "新闻 99");
}

// The bar is filled with the skin background and edged in the skin border colour; a button
// that is down gets a rounded plate of the hot background.
TEST_F(MainCommandsTest, ToolBarDrawsItsSkinAndThePlateOfAButtonThatIsDown)
{
    TMFrame& f = Frame();
    TMFrameAccess::m_crSkinBackground(f) = RGB(250, 250, 240);
    TMFrameAccess::m_crSkinHotBackground(f) = RGB(200, 230, 255);
    TMFrameAccess::m_crSkinBorder(f) = RGB(120, 120, 120);
    TMFrameAccess::m_crSkinCtrlBorder(f) = RGB(0, 0, 160);
    TMFrameAccess::m_Terminal(f).Settings.bToolBar = true;
    f.MirrorSettings();
    TMFrameAccess::ToolBar1(f)->SetVisible(true);
    ShowFrame();
    TToolButton* pDown = TMFrameAccess::Cycle(f)[0];
    TToolButton* pUp = TMFrameAccess::Cycle(f)[1];
    pDown->SetDown(true);
    ProcessMessages();
    const QImage bar = TMFrameAccess::ToolBar1(f)->Widget()->grab().toImage();
    auto at = [&bar](int x, int y) { return COLORREF(RGB(qRed(bar.pixel(x, y)), qGreen(bar.pixel(x, y)), qBlue(bar.pixel(x, y)))); };
    EXPECT_EQ(at(0, bar.height() / 2), TMFrameAccess::m_crSkinBorder(f));
    EXPECT_EQ(at(bar.width() - 1, bar.height() / 2), TMFrameAccess::m_crSkinBorder(f));
    EXPECT_EQ(at(bar.width() - 3, 2), TMFrameAccess::m_crSkinBackground(f));
    // Beside the picture, inside the plate: the plate's colour on the button that is down, the
    // bar's on the one that is up; the plate's edge in the control border colour.
    const RECT d = pDown->BoundsRect(), u = pUp->BoundsRect();
    const int y = (d.top + d.bottom) / 2;
    EXPECT_EQ(at(d.left + 2, y), TMFrameAccess::m_crSkinHotBackground(f));
    EXPECT_EQ(at(d.left, y), TMFrameAccess::m_crSkinCtrlBorder(f));
    EXPECT_EQ(at(u.left + 2, y), TMFrameAccess::m_crSkinBackground(f));
    EXPECT_EQ(at(u.left, y), TMFrameAccess::m_crSkinBackground(f));
    f.Hide();
}

TEST_F(MainCommandsTest, PeriodItemsActOnAKLinePaneAndLinkingOnEveryPane)
{
    TMFrame& f = Frame();
    TMultiViewMain* pPage = OpenPage();
    PostMessage(pPage->Handle(), UM_PANE_SPLIT_V, 0, reinterpret_cast<LPARAM>(pPage->ActivePane()));
    ProcessMessages();
    TMultiViewChild* pChart = ShowInActive(VIEW_TECH, STKPTR(0, 1, 1));
    struct CASE {
        TMenuItem* pItem;
        TToolButton* pButton;
        int iPeriod;
    } cases[] = {{TMFrameAccess::MenuItem121(f), nullptr, 10},
                 {TMFrameAccess::N29(f), nullptr, 3},
                 {nullptr, TMFrameAccess::Cycle(f)[7], 4},
                 {TMFrameAccess::N241(f), nullptr, 14}};
    for (const CASE& c : cases) {
        if (c.pItem)
            c.pItem->Click();
        else
            c.pButton->Click();
        EXPECT_EQ(pChart->m_Attr.m_byPeriod, c.iPeriod);
    }
    // Not a K-line pane: nothing.
    TMultiViewChild* pBoard = ShowInActive(VIEW_REPORT, STKPTR(0, 1, 1));
    const BYTE byBefore = pBoard->m_Attr.m_byPeriod;
    TMFrameAccess::MenuItem119(f)->Click();
    EXPECT_EQ(pBoard->m_Attr.m_byPeriod, byBefore);

    for (BYTE bLinked : {1, 0}) {
        TMFrameAccess::N11(f)->Click();
        EXPECT_EQ(TMFrameAccess::N11(f)->Checked(), bLinked != 0);
        for (TMultiViewChild* p : pPage->m_Panes)
            EXPECT_EQ(p->m_bLinked, bLinked);
    }
}

TEST_F(MainCommandsTest, QuickOrderButtonShowsItsBarAndMarksTheTradingMenu)
{
    TMFrame& f = Frame();
    f.BuildTradingMenu();
    TMenuItem* pLast = TMFrameAccess::MenuItem142(f)->Items(TMFrameAccess::MenuItem142(f)->Count() - 1);
    for (bool bDown : {true, false}) {
        TMFrameAccess::ToolButton17(f)->SetDown(bDown);
        TMFrameAccess::ToolButton17(f)->Click();
        EXPECT_EQ(TMFrameAccess::Panel4(f)->Visible(), bDown);
        EXPECT_EQ(pLast->Checked(), bDown);
    }
}

TEST_F(MainCommandsTest, SystemMenuCaptionsFollowTheConnectionAndTheZoomedPane)
{
    TMFrame& f = Frame();
    TMultiViewMain* pPage = OpenPage();
    PostMessage(pPage->Handle(), UM_PANE_SPLIT_V, 0, reinterpret_cast<LPARAM>(pPage->ActivePane()));
    ProcessMessages();
    TMFrameAccess::N1(f)->Click();
    EXPECT_EQ(GbkToUtf8(TMFrameAccess::C1(f)->Caption()), "连接主站(&C)");
    EXPECT_EQ(GbkToUtf8(TMFrameAccess::N54(f)->Caption()).rfind("窗口放大      ", 0), 0u);
    pPage->ZoomPane(pPage->m_Panes[0], 1);
    ASSERT_TRUE(pPage->HasZoomedPane());
    TMFrameAccess::N1(f)->Click();
    EXPECT_EQ(GbkToUtf8(TMFrameAccess::N54(f)->Caption()).rfind("窗口还原      ", 0), 0u);
}

// A double click on the ticker hits the item under the pointer; the 30-pixel gap between two
// items goes half to each, and outside the items nothing is hit (the news command runs).
TEST_F(MainCommandsTest, TickerDoubleClickSplitsTheGapsBetweenItems)
{
    TMFrame& f = Frame();
    auto add = [&](int iWidth, const char* szTitle) {
        auto* p = static_cast<NewsTickerItem*>(std::calloc(1, sizeof(NewsTickerItem) + std::strlen(szTitle)));
        p->m_nWidth = iWidth;
        std::memcpy(p->m_szText, szTitle, std::strlen(szTitle));
        NewsTickerItem** pp = &TMFrameAccess::m_pTickerHead(f);
        while (*pp)
            pp = &(*pp)->m_pNext;
        *pp = p;
    };
    add(100, "first");
    add(50, "second");
    // The head item's left edge at x = 0 of the panel.
    TMFrameAccess::m_nTickerOffset(f) = TMFrameAccess::Panel1(f)->Width();
    struct Case {
        int x;
        const char* szHit; // null: no item
    } cases[] = {
        {-16, nullptr}, {-15, "first"}, {0, "first"}, {114, "first"},
        {115, "second"}, {130, "second"}, {194, "second"}, {195, nullptr},
    };
    for (const Case& c : cases) {
        NewsTickerItem* p = f.TickerItemAt(c.x);
        if (c.szHit) {
            ASSERT_NE(p, nullptr) << c.x;
            EXPECT_STREQ(p->m_szText, c.szHit) << c.x;
        } else {
            EXPECT_EQ(p, nullptr) << c.x;
        }
    }
    // Scrolled by 40: the same items 40 pixels further left.
    TMFrameAccess::m_nTickerOffset(f) += 40;
    EXPECT_STREQ(f.TickerItemAt(74)->m_szText, "first");
    EXPECT_STREQ(f.TickerItemAt(75)->m_szText, "second");
}
