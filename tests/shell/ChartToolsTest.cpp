#include "ShellFixture.h"

#include "client/shell/ChartPanes.h"
#include "client/shell/PaneMessages.h"
#include "client/shell/Registry.h"
#include "client/shell/Views.h"
#include "client/shell/testing/MFrameAccess.h"
#include "mqindex/mqindex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class ChartToolsTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        BuildCachedMarkets();
        TMFrame& frame = Frame();
        frame.SetBounds(0, 0, 800, 600);
        TMFrameAccess::m_pPage(frame) = new TMultiViewMain(TMFrameAccess::ClientArea(frame), *m_pTerminal, PAGE_OPEN_NEW, nullptr);
        m_pPage = TMFrameAccess::m_pPage(frame);
        ProcessMessages();
    }
    void TearDown() override
    {
        g_IndexManager.Clear();
        ShellTest::TearDown();
    }
    // The active pane turned into a view of a kind (0: left empty).
    TMultiViewChild* Show(UINT uPaneMessage)
    {
        if (uPaneMessage) {
            PostMessage(m_pPage->Handle(), uPaneMessage, 0, reinterpret_cast<LPARAM>(m_pPage->ActivePane()));
            ProcessMessages();
            ProcessMessages();
        }
        return m_pPage->ActivePane();
    }
    TLeastTech* Chart()
    {
        auto* pChart = dynamic_cast<TLeastTech*>(Show(UM_PANE_SHOW_KLINE));
        EXPECT_NE(pChart, nullptr);
        return pChart;
    }
    TMenuItem* Tool(int iTool) { return Frame().LineItem(iTool); }

    TMultiViewMain* m_pPage = nullptr;
};

// A group of indicators for the analysis menu.
void AddIndicators(const char* szGroup, std::initializer_list<std::pair<const char*, std::string>> items)
{
    auto* pGroup = new CMqIndexGroup;
    pGroup->SetName(szGroup);
    for (const auto& [szName, sDescription] : items) {
        auto* pIndex = new CMqIndex;
        pIndex->SetName(szName);
        pIndex->SetDescription(sDescription.c_str());
        pGroup->AddIndex(pIndex);
    }
    g_IndexManager.AddGroup(pGroup);
}

} // namespace

TEST_F(ChartToolsTest, ToolItemsActOnlyOnAKLinePane)
{
    TMFrame& frame = Frame();
    // The tool items carry their codes; the separator stands before the two delete items.
    ASSERT_EQ(Tool(29)->Caption(), GBK("复杂百分比"));
    ASSERT_EQ(Tool(28)->Caption(), GBK("螺历"));
    const int iDelete = Tool(18)->MenuIndex();
    EXPECT_TRUE(TMFrameAccess::MenuItem128(frame)->Items(iDelete - 1)->IsLine());
    EXPECT_EQ(Tool(19)->MenuIndex(), iDelete + 1);

    for (UINT uKind : {0u, UINT(UM_PANE_SHOW_BOARD), UINT(UM_PANE_SHOW_TREND)}) {
        TMultiViewChild* pPane = Show(uKind);
        ASSERT_NE(pPane, nullptr);
        Tool(1)->Click();
        Tool(LINE_TOOL_CALENDAR)->Click();
        TMFrameAccess::LineBtn(frame)->SetDown(true);
        frame.LineBtnClick(TMFrameAccess::LineBtn(frame));
        EXPECT_EQ(TMFrameAccess::m_pLineToolBox(frame), nullptr) << uKind;
        EXPECT_EQ(TMFrameAccess::m_nLineTool(frame), -1) << uKind;
        EXPECT_FALSE(Tool(LINE_TOOL_CALENDAR)->Checked());
        TMFrameAccess::LineBtn(frame)->SetDown(false);
    }

    TLeastTech* pChart = Chart();
    ASSERT_NE(pChart, nullptr);
    Tool(3)->Click();
    ASSERT_NE(TMFrameAccess::m_pLineToolBox(frame), nullptr);
    EXPECT_TRUE(TMFrameAccess::LineBtn(frame)->Down());
    EXPECT_TRUE(TMFrameAccess::m_pLineToolBox(frame)->Visible());
    EXPECT_EQ(TMFrameAccess::m_pLineToolBox(frame)->Parent(), &frame);
    EXPECT_EQ(TMFrameAccess::m_pLineToolBox(frame)->Left(), frame.Width() - 204);
    EXPECT_EQ(TMFrameAccess::m_pLineToolBox(frame)->Top(), 52);
    EXPECT_EQ(TMFrameAccess::m_pLineToolBox(frame)->Width(), 83);
    EXPECT_TRUE(pChart->m_bLineToolChecked);
    EXPECT_EQ(TMFrameAccess::m_nLineTool(frame), 3);
    EXPECT_TRUE(TMFrameAccess::m_pLineToolBox(frame)->ButtonDown(3));

    // Another tool takes over; choosing the current tool again keeps it with its button down.
    Tool(5)->Click();
    EXPECT_EQ(TMFrameAccess::m_nLineTool(frame), 5);
    EXPECT_FALSE(TMFrameAccess::m_pLineToolBox(frame)->ButtonDown(3));
    Tool(5)->Click();
    EXPECT_EQ(TMFrameAccess::m_nLineTool(frame), 5);
    EXPECT_TRUE(TMFrameAccess::m_pLineToolBox(frame)->ButtonDown(5));

    // The tool menu's check marks follow the palette when it opens.
    frame.MenuItem128Click(TMFrameAccess::MenuItem128(frame));
    EXPECT_TRUE(Tool(5)->Checked());
    EXPECT_FALSE(Tool(3)->Checked());

    // The calendar line toggles its item, its palette button and the chart's flag.
    Tool(LINE_TOOL_CALENDAR)->Click();
    EXPECT_TRUE(Tool(LINE_TOOL_CALENDAR)->Checked());
    EXPECT_TRUE(TMFrameAccess::m_pLineToolBox(frame)->ButtonDown(LINE_TOOL_CALENDAR));
    EXPECT_TRUE(pChart->m_bCalendarLine);
    Tool(LINE_TOOL_CALENDAR)->Click();
    EXPECT_FALSE(pChart->m_bCalendarLine);
    EXPECT_EQ(TMFrameAccess::m_nLineTool(frame), 5);

    // Raising the tool button hides the palette and raises the current tool's button.
    TMFrameAccess::LineBtn(frame)->SetDown(false);
    frame.LineBtnClick(TMFrameAccess::LineBtn(frame));
    EXPECT_FALSE(TMFrameAccess::m_pLineToolBox(frame)->Visible());
    EXPECT_FALSE(TMFrameAccess::m_pLineToolBox(frame)->ButtonDown(5));
    EXPECT_FALSE(pChart->m_bLineToolChecked);
}

TEST_F(ChartToolsTest, DeletingAllLinesAsksAndKeepsTheCurrentTool)
{
    TMFrame& frame = Frame();
    TLeastTech* pChart = Chart();
    ASSERT_NE(pChart, nullptr);
    Tool(2)->Click();
    ASSERT_EQ(TMFrameAccess::m_nLineTool(frame), 2);
    for (int iAnswer : {IDNO, IDYES}) {
        CMsgBoxRecorder boxes(iAnswer);
        Tool(LINE_TOOL_DELETE_ALL)->Click();
        ASSERT_EQ(boxes.m_aCalls.size(), 1u);
        EXPECT_EQ(boxes.m_aCalls[0].sText, "删除所有的自画线吗？  ");
        EXPECT_EQ(boxes.m_aCalls[0].sCaption, "确认");
        EXPECT_EQ(pChart->m_nLinesDeleted, iAnswer == IDYES ? 1 : 0);
        EXPECT_EQ(TMFrameAccess::m_nLineTool(frame), 2);
        // Its button is raised either way, and "全部删除" never becomes the tool.
        EXPECT_FALSE(TMFrameAccess::m_pLineToolBox(frame)->ButtonDown(2));
        EXPECT_FALSE(TMFrameAccess::m_pLineToolBox(frame)->ButtonDown(LINE_TOOL_DELETE_ALL));
    }
    // "删除画线" is a tool like the others.
    Tool(LINE_TOOL_DELETE)->Click();
    EXPECT_EQ(TMFrameAccess::m_nLineTool(frame), LINE_TOOL_DELETE);
}

TEST_F(ChartToolsTest, AnalysisMenuFollowsTheChartAndListsEveryIndicator)
{
    TMFrame& frame = Frame();
    // 1 + 60 double-byte characters: the description is cut at 111 bytes, between two of them;
    // 2 + 60: the 111th byte would halve one, so 110 bytes are kept.
    std::string sWide;
    for (int i = 0; i < 60; i++)
        sWide += GBK("中");
    AddIndicators("趋势", {{"MACD", "a" + sWide}, {"DMI", "bb" + sWide}});
    AddIndicators("量能", {{"VOL", "volume"}});

    // A board: the chart items keep their state, the indicator menu is still rebuilt.
    Show(UM_PANE_SHOW_BOARD);
    frame.MenuItem117Click(TMFrameAccess::MenuItem117(frame));
    EXPECT_FALSE(TMFrameAccess::N39(frame)->Visible());
    ASSERT_EQ(TMFrameAccess::I1(frame)->Count(), 2);
    EXPECT_EQ(TMFrameAccess::I1(frame)->Items(0)->Caption(), "趋势");
    ASSERT_EQ(TMFrameAccess::I1(frame)->Items(0)->Count(), 2);
    ASSERT_EQ(TMFrameAccess::I1(frame)->Items(1)->Count(), 1);
    const std::string sMacd = TMFrameAccess::I1(frame)->Items(0)->Items(0)->Caption();
    EXPECT_EQ(sMacd.substr(0, 16), "MACD            ");
    EXPECT_EQ(sMacd.substr(16), "a" + sWide.substr(0, 110));
    EXPECT_EQ(TMFrameAccess::I1(frame)->Items(0)->Items(1)->Caption().substr(16), "bb" + sWide.substr(0, 108));
    EXPECT_EQ(TMFrameAccess::I1(frame)->Items(1)->Items(0)->Caption(), "VOL             volume");
    // Opened again: rebuilt, not appended.
    frame.MenuItem117Click(TMFrameAccess::MenuItem117(frame));
    EXPECT_EQ(TMFrameAccess::I1(frame)->Count(), 2);
    TMFrameAccess::I1(frame)->Items(0)->Items(0)->Click();

    // A K-line chart of a stock market with overlays on the absolute axis, forward adjusted.
    TLeastTech* pChart = Chart();
    ASSERT_NE(pChart, nullptr);
    const BYTE byMarket = pChart->Stock().m_byMarket;
    g_apMarkets[byMarket]->m_sInfo.m_byKind = 1;
    pChart->m_nAdjust = TLeastTech::ADJUST_FORWARD;
    pChart->m_nOverlays = 2;
    pChart->m_bRelativeAxis = false;
    frame.MenuItem117Click(TMFrameAccess::MenuItem117(frame));
    EXPECT_TRUE(TMFrameAccess::N39(frame)->Visible());
    EXPECT_TRUE(TMFrameAccess::N42(frame)->Checked());
    EXPECT_FALSE(TMFrameAccess::N40(frame)->Checked());
    EXPECT_TRUE(TMFrameAccess::D1(frame)->Visible());
    EXPECT_FALSE(TMFrameAccess::P1(frame)->Visible());
    EXPECT_TRUE(TMFrameAccess::R2(frame)->Checked());

    g_apMarkets[byMarket]->m_sInfo.m_byKind = 2;
    pChart->m_nAdjust = TLeastTech::ADJUST_NONE;
    pChart->m_nOverlays = 0;
    frame.MenuItem117Click(TMFrameAccess::MenuItem117(frame));
    EXPECT_FALSE(TMFrameAccess::N39(frame)->Visible());
    EXPECT_TRUE(TMFrameAccess::N40(frame)->Checked());
    EXPECT_FALSE(TMFrameAccess::D1(frame)->Visible());
    EXPECT_TRUE(TMFrameAccess::P1(frame)->Visible());

    // An indicator item sets the chart's indicator by its trimmed name.
    TMFrameAccess::I1(frame)->Items(0)->Items(1)->Click();
    EXPECT_STREQ(pChart->m_Attr.m_aszAreaNames[0], "DMI");
}

TEST_F(ChartToolsTest, IndicatorManagerRunsUnderTheManagerLockOnAnyPane)
{
    TMFrame& frame = Frame();
    Show(UM_PANE_SHOW_BOARD);
    static bool s_bHeldByOther;
    static int s_nOpened;
    static BYTE s_bModal;
    s_bHeldByOther = true;
    s_nOpened = 0;
    Parts().m_pfnOpenIndexManager = [](TComponent*, TTerminal&) {
        s_nOpened++;
        s_bModal = g_bModalDialog;
        // Another thread cannot have the lock while the manager is up.
        std::thread probe([] {
            s_bHeldByOther = g_IndexManager.m_Lock.TryEnter();
            if (s_bHeldByOther)
                g_IndexManager.m_Lock.Leave();
        });
        probe.join();
    };
    TMFrameAccess::N81(frame)->Click();
    Parts().m_pfnOpenIndexManager = nullptr;
    EXPECT_EQ(s_nOpened, 1);
    EXPECT_EQ(s_bModal, 1);
    EXPECT_FALSE(s_bHeldByOther);
    EXPECT_EQ(g_bModalDialog, 0);
    bool bFree = false;
    std::thread after([&] {
        bFree = g_IndexManager.m_Lock.TryEnter();
        if (bFree)
            g_IndexManager.m_Lock.Leave();
    });
    after.join();
    EXPECT_TRUE(bFree);
}
