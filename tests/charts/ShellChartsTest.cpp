// The main window over the real chart views: the options dialog's OK from a chart's
// properties, data refresh, K-line property changes, the reversal items, what activating a
// pane does to the period items and the drawing-tool palette, stepping lists from a board,
// the references of shared lists, and the palette's place over the window.
#include "FrameViewFixture.h"

#include "client/charts/LineToolBox.h"
#include "client/charts/TechForm.h"
#include "client/shell/MFrame.h"
#include "client/shell/QuoteOptionDlg.h"
#include "client/shell/Registry.h"
#include "client/shell/ViewAttr.h"
#include "client/shell/ViewServices.h"
#include "client/shell/testing/MFrameAccess.h"
#include "controls/XPCheckBox.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "dio/CachePath.h"
#include "dio/NormalClnt.h"
#include "dio/UtilData.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"
#include "platform/forms/Menus.h"
#include "support/MsgBoxRecorder.h"
#include "support/ScopeExit.h"

#include "TechRepaint.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

// A board whose rows are given: row order differs from any block's order.
class TRowsBoard : public TLeastBoard {
public:
    using TLeastBoard::TLeastBoard;
    void StepList(std::vector<STKPTR>* pStocks, int* pPos) const override
    {
        *pStocks = s_aRows;
        *pPos = s_iPos;
    }
    inline static std::vector<STKPTR> s_aRows;
    inline static int s_iPos = 0;
};

TMultiViewChild* MakeRowsBoard(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                               EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode)
{
    return new TRowsBoard(pPage, pAttr, pViewData, pHistory, pNode);
}

} // namespace

class ShellChartsTest : public FramedViewTree {
protected:
    void SetUp() override
    {
        FramedViewTree::SetUp();
        Parts().m_ViewMakers[VIEW_REPORT] = &MakeRowsBoard;
        g_TechLastRefresh = TechRefreshRecord {};
        m_nSavedReverseSub = g_bReverseSub;
    }

    void TearDown() override
    {
        g_pNormalClnt = nullptr;
        g_bReverseSub = m_nSavedReverseSub;
        FramedViewTree::TearDown();
    }

    static VIEW_ATTR_12 KLineAttr(STKPTR stock, int iCycle)
    {
        VIEW_ATTR_12 attr(ZeroRecord {});
        InitDefaultViewAttr(VIEW_TECH, &attr);
        attr.m_Stock.Set(stock);
        attr.m_byPeriod = static_cast<BYTE>(iCycle);
        return attr;
    }

    // A K-line chart in place of the view of pane i.
    TTechForm* OpenKLine(STKPTR stock, int iCycle, size_t i = 0)
    {
        const VIEW_ATTR_12 attr = KLineAttr(stock, iCycle);
        auto* p = dynamic_cast<TTechForm*>(m_pPage->ReplaceView(m_pPage->m_Panes.at(i)->m_pNode, &attr, false));
        if (p)
            PumpMessagesUntil([&] { return p->m_bShown != 0; }, 3000);
        ProcessMessages();
        return p;
    }

    // A K-line chart in a new pane below pBeside.
    TTechForm* AddKLine(TMultiViewChild* pBeside, STKPTR stock, int iCycle)
    {
        const VIEW_ATTR_12 attr = KLineAttr(stock, iCycle);
        auto* p = dynamic_cast<TTechForm*>(m_pPage->AddPane(pBeside->m_pNode, &attr, 0.5f, 1));
        if (p)
            PumpMessagesUntil([&] { return p->m_bShown != 0; }, 3000);
        ProcessMessages();
        return p;
    }

    std::string CachePath(STKPTR s, const char* szFolder, const char* szSuffix)
    {
        char szPath[MAX_PATH_LEN];
        EXPECT_TRUE(StockFilePath(szPath, g_apMarkets[s.m_byMarket]->m_sInfo, szFolder, GetNameRow(s)->m_szCode, szSuffix));
        return szPath;
    }

    static std::string Setting(const char* szFile, const char* szSection, const char* szKey)
    {
        char sz[256] = {};
        GetPrivateProfileString(szSection, szKey, "(none)", sz, sizeof sz, (std::string(g_szUserPath) + szFile).c_str());
        return sz;
    }
    static void Write(const char* szFile, const char* szSection, const char* szKey, const char* szValue)
    {
        EXPECT_TRUE(WritePrivateProfileString(szSection, szKey, szValue, (std::string(g_szUserPath) + szFile).c_str()));
    }

    BYTE m_nSavedReverseSub = 0;
    const STKPTR m_share2 = Stock(DEMO_MARKET_SH, 1);
};

// OK writes a K-line default only where the K-line group and its control are shown: a
// trend chart's properties hide the group, a K-line chart's hide these controls, the main
// window's options show them all.
TEST_F(ShellChartsTest, OptionsOkWritesTheKLineDefaultsOnlyWhereTheyAreShown)
{
    TRendForm* pTrend = Open(m_share);
    ASSERT_NE(pTrend, nullptr);
    struct Case {
        const char* what;
        std::function<void(TQuoteOptionDlg&)> prepare;
        bool bWritten;
    };
    TTechForm* pKLine = nullptr;
    const Case cases[] = {
        {"trend chart", [&](TQuoteOptionDlg& dlg) { pTrend->PreparePropertyDialog(dlg); }, false},
        {"K-line chart", [&](TQuoteOptionDlg& dlg) { pKLine->PreparePropertyDialog(dlg); }, false},
        {"main window",
         [](TQuoteOptionDlg& dlg) {
             dlg.LoadSettings();
             dlg.XPEdit2->SetText("VOL");
             dlg.XPComboBox1->SetItemIndex(4); // "1分钟"
             dlg.XPComboBox3->SetItemIndex(20);
             dlg.XPCheckBox8->SetChecked(false);
             dlg.XPCheckBox9->SetChecked(false);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "K-line chart") {
            pKLine = AddKLine(pTrend, m_share, CYC_DAY);
            ASSERT_NE(pKLine, nullptr);
        }
        Write("defui.ini", "UI", "SubGraph", "VOL,KDJ");
        Write("defui.ini", "UI", "DefCycle", "4");
        Write("SETTING.INI", "Parameter", "ZoomLevel", "5");
        Write("SETTING.INI", "Parameter", "KLineMode", "1");
        Write("SETTING.INI", "Parameter", "AntiAlias", "1");
        CMsgBoxRecorder boxes(IDOK);
        TQuoteOptionDlg dlg(m_pFrame.get(), nullptr);
        c.prepare(dlg);
        ASSERT_TRUE(dlg.XPButton1Click());
        for (const auto& call : boxes.m_aCalls)
            EXPECT_EQ(call.sCaption, "提示") << call.sText;
        const std::vector<std::string> now = {Setting("defui.ini", "UI", "SubGraph"),
                                              Setting("defui.ini", "UI", "DefCycle"),
                                              Setting("SETTING.INI", "Parameter", "ZoomLevel"),
                                              Setting("SETTING.INI", "Parameter", "KLineMode"),
                                              Setting("SETTING.INI", "Parameter", "AntiAlias")};
        const std::vector<std::string> want = c.bWritten ? std::vector<std::string> {"VOL", "1", "20", "0", "0"}
                                                         : std::vector<std::string> {"VOL,KDJ", "4", "5", "1", "1"};
        EXPECT_EQ(now, want);
    }
}

// "数据刷新" deletes the active chart's cache files (and only with the history client).
TEST_F(ShellChartsTest, DataRefreshDeletesTheActiveChartsCacheFiles)
{
    TTechForm* pChart = OpenKLine(m_share, CYC_DAY);
    ASSERT_NE(pChart, nullptr);
    pChart->MakeActive();
    const std::string sDay = CachePath(m_share, "day", ".day");
    ASSERT_TRUE(WriteFileReplacing(sDay.c_str(), "x", 1));
    TNormalClnt client;
    g_pNormalClnt = &client;
    m_pFrame->N22Click(TMFrameAccess::N22(*m_pFrame));
    EXPECT_FALSE(FileExists(sDay.c_str())) << "the menu item";
    // The tool button and command 62 go the same way.
    ASSERT_TRUE(WriteFileReplacing(sDay.c_str(), "x", 1));
    g_TechLastRefresh = TechRefreshRecord {};
    m_pFrame->RunCommand(62);
    EXPECT_FALSE(FileExists(sDay.c_str())) << "command 62";
    g_pNormalClnt = nullptr;
}

// A K-line property of all charts changed: every K-line pane rebuilds, the one that changed
// it too; other panes are left alone.
TEST_F(ShellChartsTest, KLinePropertyChangeRebuildsEveryKLinePane)
{
    TRendForm* pTrend = Open(m_share);
    ASSERT_NE(pTrend, nullptr);
    TTechForm* pA = AddKLine(pTrend, m_share, CYC_DAY);
    ASSERT_NE(pA, nullptr);
    TTechForm* pB = AddKLine(pA, m_share2, CYC_60MIN);
    ASSERT_NE(pB, nullptr);
    const uint32_t uA = pA->m_Counters.uFullCalcs, uB = pB->m_Counters.uFullCalcs;
    const int iRenders = pTrend->m_nRenders;
    // "分钟线只显示当日数据" ticked in A's properties.
    Write("defui.ini", "UI", "TodayMinOnly", "0");
    {
        TQuoteOptionDlg dlg(m_pFrame.get(), nullptr);
        pA->PreparePropertyDialog(dlg);
        dlg.XPCheckBox1->SetChecked(true);
        pA->ApplyPropertyDialog(dlg);
    }
    EXPECT_EQ(Setting("defui.ini", "UI", "TodayMinOnly"), "1");
    EXPECT_GT(pA->m_Counters.uFullCalcs, uA) << "the sender";
    EXPECT_GT(pB->m_Counters.uFullCalcs, uB);
    EXPECT_EQ(pTrend->m_nRenders, iRenders);
}

// "坐标反转(&E)" opening: "启用" follows the active chart's reversal, "反转副图" the setting of
// all charts; without a K-line chart neither is checked.
TEST_F(ShellChartsTest, ReversalItemsFollowTheActiveKLineChart)
{
    TTechForm* pChart = OpenKLine(m_share, CYC_DAY);
    ASSERT_NE(pChart, nullptr);
    pChart->MakeActive();
    const struct {
        bool bAxis;
        bool bSub;
    } cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const auto& c : cases) {
        pChart->m_bAxisReversed = c.bAxis;
        g_bReverseSub = c.bSub;
        TMFrameAccess::CtrlR1(*m_pFrame)->SetChecked(!c.bAxis);
        TMFrameAccess::S2(*m_pFrame)->SetChecked(!c.bSub);
        TMFrameAccess::G1(*m_pFrame)->Click();
        EXPECT_EQ(TMFrameAccess::CtrlR1(*m_pFrame)->Checked(), c.bAxis) << c.bAxis << c.bSub;
        EXPECT_EQ(TMFrameAccess::S2(*m_pFrame)->Checked(), c.bSub) << c.bAxis << c.bSub;
    }
    pChart->m_bAxisReversed = 1;
    g_bReverseSub = 1;
    TRendForm* pTrend = Open(m_share);
    ASSERT_NE(pTrend, nullptr);
    pTrend->MakeActive();
    TMFrameAccess::G1(*m_pFrame)->Click();
    EXPECT_FALSE(TMFrameAccess::CtrlR1(*m_pFrame)->Checked());
    EXPECT_FALSE(TMFrameAccess::S2(*m_pFrame)->Checked());
}

// Ctrl+R turns the active K-line chart over and no other: every chart's window then shows
// what a full repaint of its own state shows, "启用" follows the active chart, and a chart
// opened later starts upright. "反转副图" turns the sub-panes of every reversed chart.
TEST_F(ShellChartsTest, AxisReversalIsEachChartsOwnAndEveryWindowFollowsIt)
{
    TTechForm* pA = OpenKLine(m_share, CYC_DAY);
    ASSERT_NE(pA, nullptr);
    TTechForm* pB = AddKLine(pA, m_future, CYC_DAY);
    ASSERT_NE(pB, nullptr);
    // Both shown, one above the other.
    auto LaidOut = [this](TTechForm* p) {
        m_pPage->LayoutPage();
        return PumpMessagesUntil([p] { return p->m_bShown != 0 && p->Height() > 100; }, 3000);
    };
    ASSERT_TRUE(LaidOut(pB));
    for (TTechForm* p : {pA, pB}) {
        p->N7Click(p->N8); // two panes
        ASSERT_EQ(p->PaneCount(), 2);
    }
    g_bReverseSub = 0; // as the first chart read it from the settings

    TMenuItem* pCtrlR = TMFrameAccess::CtrlR1(*m_pFrame);
    auto Command = [](TTechForm* p, TMenuItem* pItem) {
        p->MakeActive();
        ProcessMessages();
        pItem->Click();
        ProcessMessages();
    };
    auto Checked = [this](TTechForm* p) {
        p->MakeActive();
        ProcessMessages();
        TMFrameAccess::G1(*m_pFrame)->Click();
        return TMFrameAccess::CtrlR1(*m_pFrame)->Checked();
    };
    auto ExpectShown = [](const char* szStep, std::initializer_list<TTechForm*> charts) {
        int i = 0;
        for (TTechForm* p : charts) {
            const WindowDiff d = WindowAgainstFullRepaint(p);
            EXPECT_EQ(d.nPixels, 0) << szStep << ", chart " << i << ": " << d;
            i++;
        }
    };
    ExpectShown("opened", {pA, pB});

    Command(pA, pCtrlR);
    EXPECT_TRUE(pA->AxisReversed());
    EXPECT_FALSE(pB->AxisReversed());
    EXPECT_TRUE(pA->m_Layout.aPanes[0].bReversed);
    EXPECT_FALSE(pA->m_Layout.aPanes[1].bReversed) << "sub-panes only with their switch";
    EXPECT_FALSE(pB->m_Layout.aPanes[0].bReversed);
    ExpectShown("Ctrl+R on the first", {pA, pB});
    EXPECT_TRUE(Checked(pA));
    EXPECT_FALSE(Checked(pB));

    // The second reversed as well, then the sub-pane switch from the first: both turn theirs.
    Command(pB, pCtrlR);
    ASSERT_TRUE(pB->AxisReversed());
    ExpectShown("Ctrl+R on the second", {pA, pB});
    Command(pA, TMFrameAccess::S2(*m_pFrame));
    ASSERT_EQ(g_bReverseSub, 1);
    EXPECT_TRUE(pA->m_Layout.aPanes[1].bReversed);
    EXPECT_TRUE(pB->m_Layout.aPanes[1].bReversed);
    ExpectShown("sub-panes turned", {pA, pB});

    // Upright again by the first's own item; the second stays reversed.
    pA->N37Click(pA->N37);
    EXPECT_FALSE(pA->N37->Checked());
    EXPECT_TRUE(pB->AxisReversed());
    ExpectShown("the first's own item", {pA, pB});

    TTechForm* pC = AddKLine(pB, m_index, CYC_DAY);
    ASSERT_NE(pC, nullptr);
    ASSERT_TRUE(LaidOut(pC));
    EXPECT_FALSE(pC->AxisReversed()) << "a new chart starts upright";
    EXPECT_FALSE(pC->m_Layout.aPanes[0].bReversed);
    EXPECT_FALSE(Checked(pC));
    ExpectShown("a third opened", {pA, pB, pC});
}

// Activating a K-line pane checks its period in the main window's period items and
// buttons; the palette stands only over a K-line pane and only while its button is down.
TEST_F(ShellChartsTest, ActivatingAPaneChecksItsPeriodAndShowsOrHidesThePalette)
{
    TRendForm* pTrend = Open(m_share);
    ASSERT_NE(pTrend, nullptr);
    TTechForm* pDay = AddKLine(pTrend, m_share, CYC_DAY);
    ASSERT_NE(pDay, nullptr);
    TTechForm* pHour = AddKLine(pDay, m_share2, CYC_60MIN);
    ASSERT_NE(pHour, nullptr);
    TMFrame& frame = *m_pFrame;
    auto checkedPeriods = [&frame] {
        std::vector<int> v;
        for (int i = 0; i < TMFrameAccess::MenuItem118(frame)->Count(); i++)
            if (TMFrameAccess::MenuItem118(frame)->Items(i)->Checked())
                v.push_back(int(TMFrameAccess::MenuItem118(frame)->Items(i)->Tag));
        for (TToolButton* p : TMFrameAccess::Cycle(frame))
            if (p->Down())
                v.push_back(100 + int(p->Tag));
        return v;
    };
    for (TTechForm* p : {pHour, pDay, pHour}) {
        pTrend->MakeActive();
        p->MakeActive();
        const int c = p->Cycle();
        EXPECT_EQ(checkedPeriods(), (std::vector<int> {c, 100 + c}));
    }

    TMFrameAccess::LineBtn(frame)->SetDown(true);
    frame.LineBtnClick(TMFrameAccess::LineBtn(frame));
    ASSERT_NE(TMFrameAccess::m_pLineToolBox(frame), nullptr);
    EXPECT_TRUE(TMFrameAccess::m_pLineToolBox(frame)->Visible());
    pTrend->MakeActive();
    EXPECT_FALSE(TMFrameAccess::m_pLineToolBox(frame)->Visible()) << "over a trend pane";
    pDay->MakeActive();
    EXPECT_TRUE(TMFrameAccess::m_pLineToolBox(frame)->Visible()) << "back over a K-line pane";
    TMFrameAccess::LineBtn(frame)->SetDown(false);
    frame.LineBtnClick(TMFrameAccess::LineBtn(frame));
    pTrend->MakeActive();
    pHour->MakeActive();
    EXPECT_FALSE(TMFrameAccess::m_pLineToolBox(frame)->Visible()) << "the button is up";
}

// "K线图" from a board: the chart steps through the board's rows in row order from the
// selected row; the chart holds the list's only reference, and the list goes with it.
TEST_F(ShellChartsTest, AKLineFromABoardStepsThroughItsRowsAndItsListGoesWithIt)
{
    TRowsBoard::s_aRows = {Stock(DEMO_MARKET_SH, 3), Stock(DEMO_MARKET_SH, 1), Stock(DEMO_MARKET_SH, 2)};
    TRowsBoard::s_iPos = 2;
    VIEW_ATTR_12 board(ZeroRecord {});
    InitDefaultViewAttr(VIEW_REPORT, &board);
    board.m_Stock.Set(Stock(DEMO_MARKET_SH, 2));
    TMultiViewChild* pBoard = m_pPage->ReplaceView(m_pPage->m_Panes.at(0)->m_pNode, &board, false);
    ASSERT_NE(dynamic_cast<TRowsBoard*>(pBoard), nullptr);
    pBoard->MakeActive();
    m_pFrame->ToolButton3Click(TMFrameAccess::ToolButton3(*m_pFrame));
    ProcessMessages();
    auto* pChart = dynamic_cast<TTechForm*>(m_pPage->ActivePane());
    ASSERT_NE(pChart, nullptr);
    ASSERT_NE(pChart->SharedStocks(), nullptr);
    EXPECT_EQ(*pChart->SharedStocks(), TRowsBoard::s_aRows);
    EXPECT_EQ(pChart->m_nSharedPos, 2);
    const uint32_t h = pChart->m_uSharedStocks;
    EXPECT_EQ(StockListRefs(h), 1);
    m_pPage->ReplaceView(pChart->m_pNode, &board, true);
    ProcessMessages();
    EXPECT_EQ(StockListItems(h), nullptr) << "the closed chart let its list go";
}

// An intraday chart opened from a board steps through its rows with PgDn; the K-line
// chart opened from it then goes on from the row shown, not from the row the trend began at.
TEST_F(ShellChartsTest, AKLineFromASteppedTrendGoesOnFromTheRowShown)
{
    TRowsBoard::s_aRows = {Stock(DEMO_MARKET_SH, 3), Stock(DEMO_MARKET_SH, 1), Stock(DEMO_MARKET_SH, 2),
                           Stock(DEMO_MARKET_SH, 4)};
    TRowsBoard::s_iPos = 0;
    VIEW_ATTR_12 board(ZeroRecord {});
    InitDefaultViewAttr(VIEW_REPORT, &board);
    board.m_Stock.Set(TRowsBoard::s_aRows[0]);
    TMultiViewChild* pBoard = m_pPage->ReplaceView(m_pPage->m_Panes.at(0)->m_pNode, &board, false);
    ASSERT_NE(dynamic_cast<TRowsBoard*>(pBoard), nullptr);
    pBoard->MakeActive();
    m_pFrame->ToolButton2Click(TMFrameAccess::ToolButton2(*m_pFrame));
    ProcessMessages();
    auto* pTrend = dynamic_cast<TRendForm*>(m_pPage->ActivePane());
    ASSERT_NE(pTrend, nullptr);
    ASSERT_NE(pTrend->SharedStocks(), nullptr);
    for (int i = 0; i < 2; i++) {
        WORD k = VK_NEXT;
        pTrend->FormKeyDown(pTrend, k, 0);
        pTrend->FormKeyUp(pTrend, k, 0);
    }
    ProcessMessages();
    ASSERT_EQ(pTrend->Stock(), TRowsBoard::s_aRows[2]);
    EXPECT_EQ(pTrend->m_Attr.m_List.m_nListPos, 2) << "the record the page hands on";

    m_pFrame->ToolButton3Click(TMFrameAccess::ToolButton3(*m_pFrame));
    ProcessMessages();
    auto* pChart = dynamic_cast<TTechForm*>(m_pPage->ActivePane());
    ASSERT_NE(pChart, nullptr);
    EXPECT_EQ(pChart->Stock(), TRowsBoard::s_aRows[2]);
    EXPECT_EQ(pChart->m_nSharedPos, 2);
}

// A shared list shown in a linked chart: the reference the page takes for the view is the
// view's; showing the same instrument again leaves none behind; the list goes with the view.
TEST_F(ShellChartsTest, ListsShownInLinkedChartsKeepOneReferenceAndGoWithTheChart)
{
    for (const int16_t nType : {int16_t(VIEW_TECH), int16_t(VIEW_REND)}) {
        SCOPED_TRACE(nType == VIEW_TECH ? "K-line" : "trend");
        TMultiViewChild* pView = nType == VIEW_TECH ? static_cast<TMultiViewChild*>(OpenKLine(m_share, CYC_DAY))
                                                    : static_cast<TMultiViewChild*>(Open(m_share));
        ASSERT_NE(pView, nullptr);
        pView->m_bLinked = 1;
        const uint32_t h = NewStockList({m_share, m_share2});
        VIEW_ATTR_12 attr(ZeroRecord {});
        InitDefaultViewAttr(nType, &attr);
        attr.m_Stock.Set(m_share2);
        attr.m_List.m_uListHandle = h;
        attr.m_List.m_nListPos = 1;
        m_pPage->ShowInLinkedViews(&attr, false);
        ProcessMessages();
        EXPECT_EQ(StockListRefs(h), 2) << "ours and the view's";
        m_pPage->ShowInLinkedViews(&attr, false); // the instrument shown already
        ProcessMessages();
        EXPECT_EQ(StockListRefs(h), 2);
        ReleaseStockList(h);
        VIEW_ATTR_12 board(ZeroRecord {});
        InitDefaultViewAttr(VIEW_REPORT, &board);
        m_pPage->ReplaceView(pView->m_pNode, &board, true);
        ProcessMessages();
        EXPECT_EQ(StockListItems(h), nullptr);
    }
}

// The palette floats 204 left of the client area's right edge and 52 below its top, and
// stays there as the window moves and changes size; a resize narrows the quote strip to
// the window.
TEST_F(ShellChartsTest, ThePaletteKeepsItsPlaceOverTheWindowAndTheQuoteStripNarrows)
{
    TTechForm* pChart = OpenKLine(m_share, CYC_DAY);
    ASSERT_NE(pChart, nullptr);
    pChart->MakeActive();
    TMFrame& frame = *m_pFrame;
    TMFrameAccess::LineBtn(frame)->SetDown(true);
    frame.LineBtnClick(TMFrameAccess::LineBtn(frame));
    TLineToolPalette* pBox = TMFrameAccess::m_pLineToolBox(frame);
    ASSERT_NE(dynamic_cast<TLineToolBox*>(pBox), nullptr);
    auto expectPlace = [&](const char* szWhen) {
        EXPECT_EQ(pBox->Left(), frame.Left() + frame.ClientWidth() - 204) << szWhen;
        EXPECT_EQ(pBox->Top(), frame.Top() + 52) << szWhen;
    };
    expectPlace("made");
    frame.SetBounds(160, 90, 1000, 700);
    expectPlace("moved");
    frame.SetBounds(160, 90, 900, 650);
    expectPlace("resized");

    TMFrameAccess::DrawGrid1(frame)->SetVisible(true);
    TMFrameAccess::DrawGrid1(frame)->SetDefaultColWidth(300);
    TMFrameAccess::DrawGrid1(frame)->SetColCount(3);
    frame.SetBounds(160, 90, 800, 650);
    EXPECT_EQ(TMFrameAccess::DrawGrid1(frame)->ColCount(), 2) << "(800 - 150) / 300";
    EXPECT_EQ(TMFrameAccess::DrawGrid1(frame)->Width(), 600);
    frame.SetBounds(160, 90, 1200, 650);
    EXPECT_EQ(TMFrameAccess::DrawGrid1(frame)->ColCount(), 2) << "a wider window keeps the columns";
    expectPlace("after the strip");
}

// Home and End are the K-line's indicator-paging hot keys: there they page the indicator of
// the selected pane, while in the intraday chart (minutes, ticks, several days), which has
// no indicator to page, they reach the chart and move its cursor to the first and the last
// point. The keys go to the focused widget through the application's filter, as typed.
TEST_F(ShellChartsTest, HomeAndEndMoveTheIntradayCursorAndPageTheKLineIndicator)
{
    TMFrame& frame = *m_pFrame;
    TUtilData::LoadHotKeys();
    Application->Initialize();
    Application->OnMessage = [&frame](MSG& Msg, bool& Handled) { frame.FilterAppMessage(Msg, Handled); };
    CScopeExit restore([] { Application->OnMessage = nullptr; });
    auto type = [](TMultiViewChild* pView, int iQtKey) {
        pView->SetFocus();
        ProcessMessages();
        QWidget* pFocus = QApplication::focusWidget();
        ASSERT_TRUE(pFocus && (pFocus == pView->Widget() || pView->Widget()->isAncestorOf(pFocus)));
        QKeyEvent press(QEvent::KeyPress, iQtKey, Qt::NoModifier);
        QApplication::sendEvent(pFocus, &press);
        QKeyEvent release(QEvent::KeyRelease, iQtKey, Qt::NoModifier);
        QApplication::sendEvent(pFocus, &release);
        ProcessMessages();
    };

    const struct {
        const char* szWhat;
        uint32_t uFlags;
        int nDaysAdded; // by Down
    } cases[] = {{"minutes", 0, 0}, {"ticks", RF_TICK, 0}, {"three days", 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhat);
        TRendForm* p = Open(m_share, c.uFlags);
        ASSERT_NE(p, nullptr);
        const bool bTicks = c.uFlags & RF_TICK;
        ASSERT_TRUE(PumpMessagesUntil([&] { return p->InTickChart() == bTicks; }));
        p->MakeActive();
        for (int i = 0; i < c.nDaysAdded; i++)
            type(p, Qt::Key_Down);
        if (!bTicks) {
            ASSERT_EQ(p->m_Trend.GetDayCount(), 1 + c.nDaysAdded);
        }
        type(p, Qt::Key_Right);
        ASSERT_EQ(p->m_bCursorMode, 1) << "the cursor shows";
        // The first and the last point of the cursor's day, or of the tick window.
        auto first = [&] { return bTicks ? std::max(p->m_Tick.m_iWindowFirst, 0) : 0; };
        auto last = [&] {
            return bTicks ? std::max(p->m_Tick.m_iWindowFirst, 0) + p->m_Tick.GetWindowCount() - 1
                          : p->m_Trend.GetDay(p->m_Trend.m_iCursorDay)->GetCount() - 1;
        };
        auto cursor = [&] { return bTicks ? p->m_Tick.m_iCursor : p->m_Trend.m_iCursorMinute; };
        ASSERT_GT(last(), first());
        type(p, Qt::Key_Home);
        EXPECT_EQ(cursor(), first()) << "Home";
        type(p, Qt::Key_End);
        EXPECT_EQ(cursor(), last()) << "End";
        EXPECT_EQ(p->m_bCursorMode, 1);
    }

    // A main chart and one below it, whose indicator the keys page.
    ASSERT_NE(m_pPage->m_Panes.at(0)->m_pViewData, nullptr);
    m_pPage->m_Panes.at(0)->m_pViewData->m_uKAreas = 2;
    TTechForm* pChart = OpenKLine(m_share, CYC_DAY);
    ASSERT_NE(pChart, nullptr);
    pChart->MakeActive();
    ASSERT_EQ(pChart->PaneCount(), 2);
    pChart->m_nSelPane = 1;
    const std::string sBefore = pChart->m_apPanes[1]->m_szName;
    type(pChart, Qt::Key_End);
    const std::string sPaged = pChart->m_apPanes[1]->m_szName;
    EXPECT_NE(sPaged, sBefore) << "End shows the next indicator";
    type(pChart, Qt::Key_Home);
    EXPECT_EQ(std::string(pChart->m_apPanes[1]->m_szName), sBefore) << "Home the one before";
}
