#include "ShellFixture.h"

#include "client/shell/PageList.h"
#include "client/shell/TranspWnd.h"
#include "client/shell/ViewServices.h"
#include "client/shell/Views.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/BlockGroup.h"
#include "dio/NewsIndex.h"
#include "dio/TimeZone.h"
#include "include/systoolh.h"
#include "platform/forms/Menus.h"
#include "support/FormInput.h"
#include "support/HostForm.h"
#include "support/MsgBoxRecorder.h"
#include "support/WindowPixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>

namespace {

int g_nResubscribes = 0;

LRESULT CountingFrame(HWND, UINT uMsg, WPARAM, LPARAM)
{
    if (uMsg == UM_RESUBSCRIBE)
        g_nResubscribes++;
    return 0;
}

} // namespace

// A page on a borderless host form of a chosen size; the main window is a plain window that
// counts the resubscriptions the panes ask for.
class PageTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        BuildCachedMarkets();
        m_hSavedFrame = g_hMainFrame;
        m_hFrame = AllocWindowHandle(CountingFrame, nullptr);
        g_hMainFrame = m_hFrame;
        g_nResubscribes = 0;
        std::memcpy(m_acrColors, ColorScheme, sizeof m_acrColors);
        ColorScheme[0] = 0x000000;
        ColorScheme[39] = 0x808080;
        ColorScheme[40] = 0x00FFFF;
    }

    void TearDown() override
    {
        ClosePage();
        g_hMainFrame = m_hSavedFrame;
        FreeWindowHandle(m_hFrame);
        std::memcpy(ColorScheme, m_acrColors, sizeof m_acrColors);
        ShellTest::TearDown();
    }

    // Deletes the host form with its page and handles what that posted.
    void ClosePage()
    {
        delete m_pHost;
        m_pHost = nullptr;
        ProcessMessages();
    }

    TMultiViewMain* NewPage(int w, int h, int iMode = PAGE_OPEN_NEW)
    {
        m_pHost = NewHostForm(w, h);
        m_pPage = new TMultiViewMain(m_pHost, *m_pTerminal, iMode, nullptr);
        ProcessMessages();
        return m_pPage;
    }

    void Post(TMultiViewChild* pPane, UINT uMsg, WPARAM wParam = 0)
    {
        PostMessage(m_pPage->Handle(), uMsg, wParam, reinterpret_cast<LPARAM>(pPane));
        ProcessMessages();
    }

    void Mouse(UINT uMsg, int x, int y, WPARAM wKeys = 0)
    {
        PostMessage(m_pPage->Handle(), uMsg, wKeys, MAKELPARAM(x, y));
        ProcessMessages();
    }

    // Drags from one page point to another with the left button.
    void Drag(int x0, int y0, int x1, int y1)
    {
        Mouse(WM_LBUTTONDOWN, x0, y0, MK_LBUTTON);
        Mouse(WM_MOUSEMOVE, x1, y1, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, x1, y1);
    }

    TMultiViewChild* Pane(int i) const { return m_pPage->m_Panes.at(size_t(i)); }

    TForm* m_pHost = nullptr;
    TMultiViewMain* m_pPage = nullptr;
    HWND m_hFrame = nullptr;
    HWND m_hSavedFrame = nullptr;
    COLORREF m_acrColors[CLR_COUNT];
};

TEST_F(PageTest, RequestTagsGrowBySixteenPerPane)
{
    NewPage(400, 300);
    g_nNextRequestTag = 1;
    std::vector<int> tags;
    for (int i = 0; i < 3; i++)
        tags.push_back((new TMultiViewChild(m_pPage, nullptr, nullptr, nullptr))->m_nRequestTag);
    EXPECT_EQ(tags, (std::vector<int> {1, 17, 33}));
}

TEST_F(PageTest, FirstShowRunsOnceAndAsksForOneResubscription)
{
    NewPage(400, 300);
    VIEW_ATTR_12 attr(ZeroRecord {});
    InitDefaultViewAttr(VIEW_TECH, &attr);
    auto* pChart = static_cast<TLeastView*>(m_pPage->ReplaceView(Pane(0)->m_pNode, &attr, false));
    ProcessMessages();
    ProcessMessages(); // what the first show posted

    ASSERT_TRUE(pChart->m_bShown);
    EXPECT_EQ(pChart->m_nInits, 1);
    const int nBefore = g_nResubscribes;
    PostMessage(pChart->Handle(), UM_PANE_FIRST_SHOW, 0, 0);
    PostMessage(pChart->Handle(), UM_PANE_FIRST_SHOW, 0, 0);
    ProcessMessages();
    ProcessMessages();
    EXPECT_EQ(pChart->m_nInits, 1);
    EXPECT_EQ(g_nResubscribes, nBefore);

    // A pane not shown yet: the first of two runs the step.
    auto* pFresh = new TMultiViewChild(m_pPage, nullptr, nullptr, nullptr);
    PostMessage(pFresh->Handle(), UM_PANE_FIRST_SHOW, 0, 0);
    PostMessage(pFresh->Handle(), UM_PANE_FIRST_SHOW, 0, 0);
    ProcessMessages();
    ProcessMessages();
    EXPECT_TRUE(pFresh->m_bShown);
    EXPECT_EQ(g_nResubscribes, nBefore + 1);
}

TEST_F(PageTest, ZoomItemCaptionAndMessageFollowTheZoom)
{
    NewPage(600, 400);
    Post(Pane(0), UM_PANE_SPLIT_V);
    ASSERT_EQ(m_pPage->m_Panes.size(), 2u);
    TMultiViewChild* pPane = Pane(1);
    for (bool bZoomed : {false, true, false}) {
        ASSERT_EQ(bool(pPane->m_bZoomed), bZoomed);
        pPane->MVCPM1->OnPopup(pPane->MVCPM1);
        EXPECT_EQ(pPane->NMVCZoom->Caption(), GBK(bZoomed ? "还原" : "放大"));
        pPane->NMVCZoom->Click();
        ProcessMessages();
        EXPECT_EQ(bool(pPane->m_bZoomed), !bZoomed);
        EXPECT_EQ(m_pPage->m_pZoomed, bZoomed ? nullptr : pPane);
        EXPECT_EQ(Pane(0)->Visible(), bZoomed);
    }
}

TEST_F(PageTest, ClickIntoTheActiveChartOnlyMovesTheFocusAndClearsTheModalFlag)
{
    NewPage(600, 400);
    Post(Pane(0), UM_PANE_SPLIT_V);
    Post(Pane(1), UM_PANE_SHOW_KLINE);
    TMultiViewChild* pChart = Pane(1);
    ASSERT_EQ(pChart->m_Attr.m_nType, VIEW_TECH);
    pChart->MakeActive();
    ASSERT_EQ(m_pPage->m_pActive, pChart);
    Pane(0)->m_bActive = 0; // untouched by a click into the active pane
    g_bModalDialog = 1;
    PostMessage(pChart->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    ProcessMessages();
    EXPECT_EQ(m_pPage->m_pActive, pChart);
    EXPECT_EQ(g_bModalDialog, 0);
    {
        CModalFlag modal(1);
        EXPECT_EQ(g_bModalDialog, 1);
    }
    EXPECT_EQ(g_bModalDialog, 0);
    // A click into the other pane makes it the active one.
    PostMessage(Pane(0)->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
    ProcessMessages();
    EXPECT_EQ(m_pPage->m_pActive, Pane(0));
    EXPECT_EQ(pChart->m_bActive, 0);
}

// The rightmost column holding the hint's colour (the inverted background) in a pane.
static int RightmostHintColumn(TMultiViewChild* pPane)
{
    QImage image = PaintedImage(pPane);
    int xMax = -1;
    for (int y = 0; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++)
            if (ColorAt(image, x, y) == 0xFFFFFF)
                xMax = std::max(xMax, x);
    return xMax;
}

TEST_F(PageTest, EmptyPaneHintWrapsAtOneHundredFiftyOrWidthLessThirty)
{
    struct CASE {
        int iPaneWidth;
        int iTextRight; // the wrap edge
    };
    for (CASE c : {CASE {400, 150}, CASE {181, 150}, CASE {180, 150}, CASE {100, 70}}) {
        NewPage(c.iPaneWidth + 5, 300);
        TMultiViewChild* pPane = Pane(0);
        ASSERT_EQ(pPane->Width(), c.iPaneWidth);
        const int xFrame = RightmostHintColumn(pPane);
        // The frame lies 5 pixels outside the text, which wrapped at or before the edge.
        const int iEdge = c.iPaneWidth > 180 ? 150 : c.iPaneWidth - 30;
        EXPECT_EQ(iEdge, c.iTextRight);
        EXPECT_LE(xFrame, iEdge + 4) << c.iPaneWidth;
        EXPECT_GT(xFrame, iEdge - 30) << c.iPaneWidth;
        // The frame's left edge is at 10.
        QImage image = PaintedImage(pPane);
        EXPECT_EQ(ColorAt(image, 10, 12), 0xFFFFFFu);
        EXPECT_EQ(ColorAt(image, 9, 12), 0x000000u);
        ClosePage();
    }
}

TEST_F(PageTest, FramesOfTheActiveAndTheOtherPanes)
{
    NewPage(600, 400);
    Post(Pane(0), UM_PANE_SPLIT_V);
    Pane(0)->MakeActive();
    ProcessMessages();
    QImage image = PaintedImage(m_pPage);
    // Left pane (0, 0, 300, 400) active: two lines in entry 40; the right one line in 39.
    const PIXEL_AT expected[] = {
        {0, 100, 0x00FFFF}, {1, 100, 0x00FFFF}, {2, 100, 0x000000}, {298, 100, 0x00FFFF},
        {297, 100, 0x00FFFF}, {300, 100, 0x808080}, {301, 100, 0x000000}, {598, 100, 0x808080},
        {450, 0, 0x808080}, {450, 398, 0x808080}, {450, 399, 0x000000},
    };
    for (const PIXEL_AT& p : expected)
        EXPECT_EQ(HexColor(ColorAt(image, p.x, p.y)), HexColor(p.cr)) << p.x << "," << p.y;

    // Zoomed: one frame around the client area in entry 40.
    Post(Pane(1), UM_PANE_ZOOM);
    image = PaintedImage(m_pPage);
    EXPECT_EQ(ColorAt(image, 0, 100), 0x00FFFFu);
    EXPECT_EQ(ColorAt(image, 599, 100), 0x00FFFFu);
    EXPECT_EQ(ColorAt(image, 1, 100), 0x000000u);
    EXPECT_EQ(ColorAt(image, 300, 100), 0x000000u);
}

TEST_F(PageTest, SplitRefusedBelowTheLeastSizes)
{
    struct CASE {
        int w;
        int h;
        UINT uMsg;
        bool bSplits;
    };
    const CASE cases[] = {
        {400, 99, UM_PANE_SPLIT_H, false},
        {400, 100, UM_PANE_SPLIT_H, true},
        {199, 300, UM_PANE_SPLIT_V, false},
        {200, 300, UM_PANE_SPLIT_V, true},
    };
    for (const CASE& c : cases) {
        CMsgBoxRecorder boxes(IDOK);
        NewPage(c.w, c.h);
        TMultiViewChild* pPane = Pane(0);
        Post(pPane, c.uMsg);
        if (!c.bSplits) {
            EXPECT_EQ(m_pPage->m_Panes.size(), 1u);
            ASSERT_EQ(boxes.m_aCalls.size(), 1u);
            EXPECT_EQ(boxes.m_aCalls[0].sText, "已有窗口太小，无法切分。  ");
            EXPECT_EQ(boxes.m_aCalls[0].sCaption, "提示");
        } else {
            EXPECT_TRUE(boxes.m_aCalls.empty());
            ASSERT_EQ(m_pPage->m_Panes.size(), 2u);
            SPLITNODE* pParent = pPane->m_pNode->m_pParent;
            const bool bH = c.uMsg == UM_PANE_SPLIT_H;
            EXPECT_EQ(bH ? pParent->m_pFirst->m_nHeight : pParent->m_pFirst->m_nWidth, (bH ? c.h : c.w) / 2);
            EXPECT_EQ(bH ? pParent->m_pSecond->m_nHeight : pParent->m_pSecond->m_nWidth, (bH ? c.h : c.w) / 2);
            EXPECT_EQ(pParent->m_pFirst->m_pPane, pPane);
            EXPECT_EQ(m_pPage->m_pActive, pPane); // the old pane stays active
        }
        ClosePage();
    }
}

TEST_F(PageTest, DraggedSplitLinesStopAtTheLeastExtents)
{
    NewPage(600, 300);
    Post(Pane(0), UM_PANE_SPLIT_V);
    SPLITNODE* pLeft = Pane(0)->m_pNode;
    SPLITNODE* pRight = Pane(1)->m_pNode;
    ASSERT_EQ(pRight->m_nLeft, 300);
    // The right pane's left edge moved far right: it stops at 100 pixels wide.
    Drag(300, 150, 560, 150);
    EXPECT_EQ(pRight->m_nWidth, 100);
    EXPECT_EQ(pLeft->m_nWidth, 500);
    EXPECT_EQ(Pane(1)->Width(), 95);
    // A first child's left edge (the page border belongs to the root) and a drag to nowhere.
    Drag(500, 150, 500, 150);
    EXPECT_EQ(pRight->m_nWidth, 100);

    // Back to the middle, then split the right pane: two panes side by side stop the line at 200.
    Drag(500, 150, 300, 150);
    ASSERT_EQ(pRight->m_nWidth, 300);
    Post(Pane(1), UM_PANE_SPLIT_V);
    SPLITNODE* pRightPair = Pane(1)->m_pNode->m_pParent;
    ASSERT_EQ(pRightPair->m_nWidth, 300);
    Drag(300, 150, 590, 150);
    EXPECT_EQ(pRightPair->m_nWidth, 200);
    // The left one stops at 100.
    Drag(400, 150, 10, 150);
    EXPECT_EQ(pLeft->m_nWidth, 100);
}

TEST_F(PageTest, DraggingThePageBorderMakesANewPaneWhenThereIsRoom)
{
    struct CASE {
        int w;
        size_t nPanes;
        int iNewWidth;
    };
    for (CASE c : {CASE {190, 1u, 0}, CASE {600, 2u, 100}}) {
        NewPage(c.w, 300);
        TMultiViewChild* pOld = Pane(0);
        Drag(0, 150, 30, 150);
        ASSERT_EQ(m_pPage->m_Panes.size(), c.nPanes) << c.w;
        EXPECT_EQ(pOld->m_pNode->m_nLeft, c.w - (c.w - c.iNewWidth));
        EXPECT_EQ(pOld->m_pNode->m_nWidth, c.w - c.iNewWidth);
        if (c.nPanes == 2) {
            TMultiViewChild* pNew = Pane(1);
            EXPECT_EQ(pNew->m_pNode->m_nWidth, c.iNewWidth);
            EXPECT_EQ(pNew->m_pNode->m_nLeft, 0);
            EXPECT_EQ(pNew->m_Attr.m_nType, VIEW_NONE);
            EXPECT_EQ(pOld->Left(), c.iNewWidth + 2);
        }
        // The bottom border dragged up on a tall enough page: a new pane below.
        ClosePage();
    }
    NewPage(400, 300);
    Drag(200, 299, 200, 280);
    ASSERT_EQ(m_pPage->m_Panes.size(), 2u);
    EXPECT_EQ(Pane(1)->m_pNode->m_nHeight, 50);
    EXPECT_EQ(Pane(1)->m_pNode->m_nTop, 250);
}

TEST_F(PageTest, TheLastPaneStaysAndAClosedPaneGivesItsPlaceToItsSibling)
{
    NewPage(600, 300);
    Post(Pane(0), UM_PANE_CLOSE);
    ASSERT_EQ(m_pPage->m_Panes.size(), 1u);
    Post(Pane(0), UM_PANE_SPLIT_H);
    Post(Pane(1), UM_PANE_SPLIT_V);
    ASSERT_EQ(m_pPage->m_Panes.size(), 3u);
    TMultiViewChild* pGone = Pane(2);
    // Two closes queued for one pane: the second finds it gone.
    PostMessage(m_pPage->Handle(), UM_PANE_CLOSE, 0, reinterpret_cast<LPARAM>(pGone));
    PostMessage(m_pPage->Handle(), UM_PANE_CLOSE, 0, reinterpret_cast<LPARAM>(pGone));
    PostMessage(m_pPage->Handle(), UM_PANE_ZOOM, 0, reinterpret_cast<LPARAM>(pGone));
    ProcessMessages();
    ASSERT_EQ(m_pPage->m_Panes.size(), 2u);
    EXPECT_EQ(m_pPage->m_pZoomed, nullptr);
    EXPECT_EQ(Pane(1)->m_pNode->m_nWidth, 600);
    EXPECT_EQ(Pane(1)->m_pNode->m_nHeight, 150);
    // The zoomed pane is not closed.
    Post(Pane(1), UM_PANE_ZOOM);
    Post(Pane(1), UM_PANE_CLOSE);
    EXPECT_EQ(m_pPage->m_Panes.size(), 2u);
    Post(Pane(1), UM_PANE_RESTORE);
    Post(Pane(0), UM_PANE_CLOSE);
    ASSERT_EQ(m_pPage->m_Panes.size(), 1u);
    EXPECT_EQ(Pane(0)->m_pNode->m_nHeight, 300);
    EXPECT_EQ(Pane(0)->Height(), 295);
    EXPECT_EQ(m_pPage->m_pActive, Pane(0));
}

// 3.127: the view factory and the pane history.

TEST_F(PageTest, HistoryKeepsOneEntryPerKind)
{
    NewPage(600, 300);
    Post(Pane(0), UM_PANE_SHOW_BOARD);
    for (UINT m : {UM_PANE_SHOW_KLINE, UM_PANE_SHOW_BOARD, UM_PANE_SHOW_KLINE, UM_PANE_SHOW_BOARD})
        Post(Pane(0), m);
    TMultiViewChild* pPane = Pane(0);
    EXPECT_EQ(pPane->m_Attr.m_nType, VIEW_REPORT);
    // The empty pane's entry, then one board and one K-line entry, the newest last.
    ASSERT_EQ(pPane->m_pHistory->GetSize(), 3);
    EXPECT_EQ(pPane->m_pHistory->GetAt(0).m_nType, VIEW_NONE);
    EXPECT_EQ(pPane->m_pHistory->GetAt(1).m_nType, VIEW_REPORT);
    EXPECT_EQ(pPane->m_pHistory->GetAt(2).m_nType, VIEW_TECH);
    // At 20 entries the five oldest go before the next is appended.
    pPane->m_pHistory->RemoveAll();
    for (int i = 0; i < 20; i++) {
        VIEW_ATTR_12 a(ZeroRecord {});
        a.m_nType = int16_t(0x3000 + i); // kinds of their own
        pPane->m_pHistory->Add(a);
    }
    Post(pPane, UM_PANE_SHOW_NEWS);
    ASSERT_EQ(Pane(0)->m_pHistory->GetSize(), 16);
    EXPECT_EQ(Pane(0)->m_pHistory->GetAt(0).m_nType, 0x3005);
    EXPECT_EQ(Pane(0)->m_pHistory->GetAt(15).m_nType, VIEW_REPORT);
    pPane = Pane(0);
    // The pane keeps its tag and its one place in the pane list through every change.
    EXPECT_EQ(m_pPage->m_Panes.size(), 1u);
    EXPECT_EQ(g_apPageViews.size(), 1u);
    EXPECT_EQ(g_apPageViews[0], static_cast<CPageView*>(pPane));
}

TEST_F(PageTest, BackFromAnEmptyHistory)
{
    NewPage(600, 300);
    Post(Pane(0), UM_PANE_SHOW_BOARD);
    TMultiViewChild* pBoard = Pane(0);
    pBoard->m_pHistory->RemoveAll();
    Post(pBoard, UM_PANE_BACK);
    EXPECT_EQ(Pane(0), pBoard);

    VIEW_ATTR_12 attr(ZeroRecord {});
    InitDefaultViewAttr(VIEW_TECH, &attr);
    attr.m_Stock.Set(STKPTR(0, 0, 42));
    TMultiViewChild* pChart = m_pPage->ReplaceView(pBoard->m_pNode, &attr, true);
    pChart->m_pHistory->RemoveAll();
    Post(pChart, UM_PANE_BACK);
    TMultiViewChild* pNow = Pane(0);
    EXPECT_EQ(pNow->m_Attr.m_nType, VIEW_REPORT);
    EXPECT_EQ(pNow->Stock().m_wRow, 42);
    EXPECT_EQ(pNow->m_pHistory->GetSize(), 0);
}

TEST_F(PageTest, BackFromAKLineRestoresTheBoardItCameFrom)
{
    NewPage(600, 300);
    Post(Pane(0), UM_PANE_SHOW_BOARD);
    TMultiViewChild* pBoard = Pane(0);
    pBoard->m_Attr.m_uTabs = 2;
    pBoard->m_Attr.m_auTabIds[0] = 7;
    pBoard->m_Attr.m_auTabIds[1] = 9;
    pBoard->m_Attr.m_uColumns = 3;
    pBoard->m_Attr.m_abColumns[2] = 30;
    pBoard->m_Attr.m_Stock.Set(STKPTR(0, 0, 5));
    const int nTag = pBoard->m_nRequestTag;
    Post(pBoard, UM_PANE_SHOW_KLINE);
    TMultiViewChild* pChart = Pane(0);
    ASSERT_EQ(pChart->m_Attr.m_nType, VIEW_TECH);
    EXPECT_EQ(pChart->Stock().m_wRow, 5);
    pChart->m_Attr.m_Stock.Set(STKPTR(0, 0, 6));
    Post(pChart, UM_PANE_BACK);
    TMultiViewChild* pBack = Pane(0);
    ASSERT_EQ(pBack->m_Attr.m_nType, VIEW_REPORT);
    EXPECT_EQ(pBack->m_Attr.m_uTabs, 2u);
    EXPECT_EQ(pBack->m_Attr.m_auTabIds[1], 9);
    EXPECT_EQ(pBack->m_Attr.m_uColumns, 3u);
    EXPECT_EQ(pBack->m_Attr.m_abColumns[2], 30);
    EXPECT_EQ(pBack->Stock().m_wRow, 6); // same market: the chart's instrument
    for (int i = 0; i < pBack->m_pHistory->GetSize(); i++) {
        EXPECT_NE(pBack->m_pHistory->GetAt(i).m_nType, VIEW_REPORT);
        EXPECT_NE(pBack->m_pHistory->GetAt(i).m_nType, VIEW_TECH);
    }
    EXPECT_EQ(pBack->m_nRequestTag, nTag);
}

TEST_F(PageTest, TickAndTrendMessagesToggleOrReplace)
{
    NewPage(600, 300);
    Post(Pane(0), UM_PANE_SHOW_TREND);
    auto* pTrend = dynamic_cast<TLeastTrend*>(Pane(0));
    ASSERT_NE(pTrend, nullptr);
    EXPECT_FALSE(pTrend->IsTickMode());
    Post(pTrend, UM_PANE_SHOW_TICK);
    EXPECT_EQ(Pane(0), pTrend); // toggled, no new view
    EXPECT_TRUE(pTrend->IsTickMode());
    Post(pTrend, UM_PANE_SHOW_TREND, 0x12345678);
    EXPECT_EQ(Pane(0), pTrend);
    EXPECT_FALSE(pTrend->IsTickMode());
    EXPECT_EQ(pTrend->m_uShownDate, 0x12345678u);

    // From a K-line view: the trend view comes from the history in minute mode, and the
    // reposted message toggles it to ticks.
    Post(pTrend, UM_PANE_SHOW_KLINE);
    ASSERT_EQ(Pane(0)->m_Attr.m_nType, VIEW_TECH);
    Post(Pane(0), UM_PANE_SHOW_TICK);
    ProcessMessages(); // the reposted message
    auto* pTick = dynamic_cast<TLeastTrend*>(Pane(0));
    ASSERT_NE(pTick, nullptr);
    EXPECT_TRUE(pTick->IsTickMode());
    // Both trend modes are kinds of their own in the history.
    Post(pTick, UM_PANE_SHOW_BOARD);
    int nRend = 0;
    for (int i = 0; i < Pane(0)->m_pHistory->GetSize(); i++)
        nRend += Pane(0)->m_pHistory->GetAt(i).m_nType == VIEW_REND;
    EXPECT_EQ(nRend, 2);
}

TEST_F(PageTest, FindViewAndLinkedViews)
{
    NewPage(900, 300);
    Post(Pane(0), UM_PANE_SPLIT_V);
    Post(Pane(1), UM_PANE_SPLIT_V);
    Post(Pane(0), UM_PANE_SHOW_KLINE);
    Post(Pane(1), UM_PANE_SHOW_F10);
    Post(Pane(2), UM_PANE_SHOW_KLINE);
    Pane(2)->MakeActive();
    ProcessMessages();
    EXPECT_EQ(m_pPage->FindView(VIEW_TECH, false), nullptr);
    EXPECT_EQ(m_pPage->FindView(VIEW_TECH, true), Pane(2)); // the active one first
    Pane(0)->m_bLinked = 1;
    EXPECT_EQ(m_pPage->FindView(VIEW_TECH, false), Pane(0));

    // A K-line pane before an F10 pane: the last one handled is not a chart.
    Pane(1)->m_bLinked = 1;
    VIEW_ATTR_12 a(ZeroRecord {});
    a.m_nType = VIEW_TECH;
    a.m_Stock.Set(STKPTR(1, 0, 3));
    a.m_uBlockId = 4;
    a.m_List.m_uListHandle = NewStockList({STKPTR(1, 0, 3), STKPTR(1, 0, 4)});
    EXPECT_EQ(m_pPage->ShowInLinkedViews(&a, true), 0);
    for (int i : {0, 1}) {
        EXPECT_EQ(Pane(i)->Stock().m_wRow, 3);
        EXPECT_EQ(Pane(i)->m_Attr.m_uBlockId, 4u);
        EXPECT_EQ(Pane(i)->m_Attr.m_List.m_uListHandle, a.m_List.m_uListHandle);
    }
    EXPECT_EQ(static_cast<TLeastView*>(Pane(0))->m_nShows, 1);
    EXPECT_EQ(static_cast<TLeastView*>(Pane(2))->m_nShows, 0);
    // Each linked view holds a reference, the caller its own.
    EXPECT_EQ(StockListRefs(a.m_List.m_uListHandle), 3);
    ProcessMessages();
    EXPECT_EQ(m_pPage->m_pZoomed, Pane(0)); // the first linked pane
    Pane(1)->m_bLinked = 0;
    EXPECT_EQ(m_pPage->ShowInLinkedViews(&a, false), 1);
    ReleaseStockList(a.m_List.m_uListHandle);
    // Replacing the views gives their references back.
    Post(Pane(0), UM_PANE_RESTORE);
    Post(Pane(0), UM_PANE_SHOW_BOARD);
    Post(Pane(1), UM_PANE_SHOW_BOARD);
    ProcessMessages();
    EXPECT_EQ(StockListRefs(a.m_List.m_uListHandle), 0);
}

TEST_F(PageTest, ShiftKeysGoToTheChartsOnly)
{
    NewPage(600, 300);
    Post(Pane(0), UM_PANE_SPLIT_V);
    Post(Pane(0), UM_PANE_SHOW_KLINE);
    Post(Pane(0), UM_PANE_SHIFT_LEFT);
    Post(Pane(0), UM_PANE_SHIFT_RIGHT);
    Post(Pane(1), UM_PANE_SHIFT_RIGHT);
    auto* pChart = dynamic_cast<TLeastTech*>(Pane(0));
    ASSERT_NE(pChart, nullptr);
    ASSERT_EQ(pChart->m_aKeys.size(), 2u);
    EXPECT_EQ(pChart->m_aKeys[0].first, VK_LEFT);
    EXPECT_EQ(pChart->m_aKeys[1].first, VK_RIGHT);
    EXPECT_EQ(pChart->m_aKeys[1].second, ssShift);
}

TEST_F(PageTest, TheDragLineIsDrawnInXorOnTheOverlayAndMoves)
{
    NewPage(600, 300);
    Post(Pane(0), UM_PANE_SPLIT_V);
    ProcessMessages();
    Mouse(WM_LBUTTONDOWN, 300, 150, MK_LBUTTON);
    ASSERT_NE(g_pTranspWnd, nullptr);
    ASSERT_TRUE(g_pTranspWnd->Visible());
    EXPECT_EQ(GetCapture(), m_pPage->Handle());
    EXPECT_EQ(g_pTranspWnd->Width(), 600);
    QImage down = GetWindowBuffer(g_pTranspWnd->Handle());
    Mouse(WM_MOUSEMOVE, 400, 150, MK_LBUTTON);
    QImage moved = GetWindowBuffer(g_pTranspWnd->Handle());
    for (int x : {299, 300, 301}) {
        // The old line is gone: its pixels are the inverse of what they were with it.
        EXPECT_EQ(ColorAt(moved, x, 150), ColorAt(down, x, 150) ^ 0xFFFFFF) << x;
        EXPECT_EQ(ColorAt(moved, x + 100, 150), ColorAt(down, x + 100, 150) ^ 0xFFFFFF) << x;
    }
    EXPECT_EQ(ColorAt(moved, 350, 150), ColorAt(down, 350, 150));
    EXPECT_EQ(ColorAt(moved, 298, 150), ColorAt(down, 298, 150));
    Mouse(WM_LBUTTONUP, 400, 150);
    EXPECT_FALSE(g_pTranspWnd->Visible());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Pane(1)->m_pNode->m_nLeft, 400);
}

TEST_F(PageTest, LosingTheMouseEndsTheDragAsAReleaseWould)
{
    NewPage(600, 300);
    Post(Pane(0), UM_PANE_SPLIT_V);
    Mouse(WM_LBUTTONDOWN, 300, 150, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, 350, 150, MK_LBUTTON);
    ASSERT_TRUE(m_pPage->m_bDragging);
    SetCapture(Pane(0)->Handle());
    ProcessMessages();
    EXPECT_FALSE(m_pPage->m_bDragging);
    EXPECT_FALSE(g_pTranspWnd->Visible());
    EXPECT_EQ(Pane(1)->m_pNode->m_nLeft, 350);
    EXPECT_EQ(Pane(1)->Left(), 352);
    ReleaseCapture();
    // Later moves with the button up only change the cursor.
    Mouse(WM_MOUSEMOVE, 500, 150, MK_LBUTTON);
    EXPECT_EQ(Pane(1)->m_pNode->m_nLeft, 350);
}

TEST_F(PageTest, TheZoomCellTurnsIntoRestoreOnTheZoomedPane)
{
    NewPage(600, 300);
    Post(Pane(0), UM_PANE_SPLIT_V);
    TMultiViewChild* pPane = Pane(1);
    ASSERT_NE(pPane->m_pCmdBox, nullptr);
    EXPECT_EQ(pPane->m_pCmdBox->m_anGlyphs, std::vector<int> {CMD_GLYPH_ZOOM});
    Post(pPane, UM_PANE_ZOOM);
    EXPECT_EQ(pPane->m_pCmdBox->m_anGlyphs, std::vector<int> {CMD_GLYPH_RESTORE});
    // A view that replaces the zoomed one is zoomed and shows restore.
    Post(pPane, UM_PANE_SHOW_KLINE);
    TMultiViewChild* pChart = Pane(1);
    EXPECT_EQ(m_pPage->m_pZoomed, pChart);
    EXPECT_EQ(pChart->m_pCmdBox->m_anGlyphs, std::vector<int> {CMD_GLYPH_RESTORE});
    Post(pChart, UM_PANE_RESTORE);
    EXPECT_EQ(pChart->m_pCmdBox->m_anGlyphs, std::vector<int> {CMD_GLYPH_ZOOM});
    // The strip sits at the pane's top right.
    RECT rc {};
    GetWindowRect(pChart->m_pCmdBox->m_hWnd, &rc);
    const POINT pt = pChart->ScreenToClient(POINT {rc.left, rc.top});
    EXPECT_EQ(pt.x, pChart->ClientWidth() - 1 - 16);
    EXPECT_EQ(pt.y, 1);
}

// The page border dragged past the far side in one move: the new pane takes what room the
// old one can give, and the page saved then reads back as it was shown.
TEST_F(PageTest, ABorderDraggedPastTheFarSideInOneMoveLeavesASoundPage)
{
    struct CASE {
        int x0, y0, x1, y1;
        bool bWidth;
    } cases[] = {
        {0, 150, 900, 150, true},   // the left border to beyond the right one
        {599, 150, -300, 150, true}, // the right border to beyond the left one
        {300, 0, 300, 700, false},  // the top border down beyond the bottom
    };
    const std::string sPath = std::string(g_szUserPath) + "mqpage5.ppg";
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.x1);
        NewPage(600, 300);
        Post(Pane(0), UM_PANE_SHOW_BOARD);
        Drag(c.x0, c.y0, c.x1, c.y1);
        ASSERT_EQ(m_pPage->m_Panes.size(), 2u);
        const SPLITNODE* a = Pane(0)->m_pNode;
        const SPLITNODE* b = Pane(1)->m_pNode;
        for (const SPLITNODE* n : {a, b}) {
            EXPECT_GT(n->m_fRatio, 0.0f);
            EXPECT_LT(n->m_fRatio, 1.0f);
        }
        const int iLeast = c.bWidth ? PANE_MIN_WIDTH : PANE_MIN_HEIGHT;
        EXPECT_GE(c.bWidth ? a->m_nWidth : a->m_nHeight, iLeast);
        EXPECT_GE(c.bWidth ? b->m_nWidth : b->m_nHeight, iLeast);
        EXPECT_EQ((c.bWidth ? a->m_nWidth + b->m_nWidth : a->m_nHeight + b->m_nHeight), c.bWidth ? 600 : 300);

        m_pPage->m_strPath = sPath;
        ASSERT_TRUE(m_pPage->SavePage(PAGE_SAVE));
        PageTree tree;
        EXPECT_EQ(ReadPageFile(sPath.c_str(), &tree), PAGE_READ_OK);
        EXPECT_EQ(tree.PaneCount(), 2);
        ClosePage();
    }
}

// On a page shrunk below the least extents of its panes, a split line dragged toward the
// side that has too little room already does not move (and never moves the other way), so
// the page saved reads back.
TEST_F(PageTest, ALineTowardASideBelowItsLeastExtentStays)
{
    NewPage(600, 300);
    Post(Pane(0), UM_PANE_SPLIT_V);
    Post(Pane(1), UM_PANE_SPLIT_V); // the right half holds two panes side by side
    m_pHost->SetBounds(0, 0, 180, 300);
    ProcessMessages();
    SPLITNODE* pLeft = Pane(0)->m_pNode;
    SPLITNODE* pRight = pLeft->m_pParent->m_pSecond;
    ASSERT_EQ(pLeft->m_nWidth, 90);
    ASSERT_EQ(pRight->m_nWidth, 90);
    Drag(90, 150, 100, 150);
    EXPECT_EQ(pLeft->m_nWidth, 90);
    for (const SPLITNODE* n : {pLeft, pRight}) {
        EXPECT_GT(n->m_fRatio, 0.0f);
        EXPECT_LT(n->m_fRatio, 1.0f);
    }
    const std::string sPath = std::string(g_szUserPath) + "mqpage5.ppg";
    m_pPage->m_strPath = sPath;
    ASSERT_TRUE(m_pPage->SavePage(PAGE_SAVE));
    PageTree tree;
    EXPECT_EQ(ReadPageFile(sPath.c_str(), &tree), PAGE_READ_OK);
    EXPECT_EQ(tree.PaneCount(), 3);
}

// The page changed while a split line is being dragged (a hot key during the drag): the
// drag ends with it, and the mouse moving on touches nothing that went.
TEST_F(PageTest, ClosingAPaneOrOpeningAPageEndsADrag)
{
    NewPage(600, 300);
    Post(Pane(0), UM_PANE_SPLIT_V);
    TMultiViewChild* pLeft = Pane(0);
    Mouse(WM_LBUTTONDOWN, 300, 150, MK_LBUTTON);
    ASSERT_TRUE(m_pPage->m_bDragging);
    Post(Pane(1), UM_PANE_CLOSE);
    ASSERT_EQ(m_pPage->m_Panes.size(), 1u);
    Mouse(WM_MOUSEMOVE, 350, 150, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 350, 150);
    EXPECT_FALSE(m_pPage->m_bDragging);
    EXPECT_EQ(pLeft->m_pNode->m_nWidth, 600);
    EXPECT_FALSE(g_pTranspWnd && g_pTranspWnd->Visible());

    // Another page opened in the window during a drag (page cycling by its key): the overlay
    // with the picture of the old page goes with the drag.
    Post(Pane(0), UM_PANE_SPLIT_V);
    Mouse(WM_LBUTTONDOWN, 300, 150, MK_LBUTTON);
    ASSERT_TRUE(g_pTranspWnd && g_pTranspWnd->Visible());
    m_pPage->OpenPage(nullptr, PAGE_OPEN_NEW);
    ProcessMessages();
    Mouse(WM_MOUSEMOVE, 350, 150, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 350, 150);
    EXPECT_FALSE(m_pPage->m_bDragging);
    EXPECT_FALSE(g_pTranspWnd->Visible());
    EXPECT_NE(GetCapture(), m_pPage->Handle());
}

// The page laid out anew while its border is being dragged (full screen left by its key, a
// pane zoomed and restored by its keys): the side the drag brought in may not fit any more and
// goes, and the mouse moving on must not reach it. The drag ends as a release would, and the
// page stays sound.
TEST_F(PageTest, APageLaidOutAnewDuringABorderDragEndsIt)
{
    struct CASE {
        const char* szWhat;
        int w0, h0;         // the page at the press
        int x0, y0, x1, y1; // the border pressed, the first move
        std::function<void()> fnMeanwhile;
        int w, h; // the page afterwards
        size_t nPanes;
    } cases[] = {
        {"made narrower", 600, 300, 0, 150, 60, 150,
         [this] { m_pHost->SetBounds(0, 0, 180, 300); }, 180, 300, 1u},
        {"made lower", 600, 300, 300, 299, 300, 240,
         [this] { m_pHost->SetBounds(0, 0, 600, 90); }, 600, 90, 1u},
        {"a pane zoomed and restored", 190, 300, 0, 150, 30, 150,
         [this] {
             Post(Pane(0), UM_PANE_ZOOM);
             Post(Pane(0), UM_PANE_RESTORE);
         },
         190, 300, 1u},
        {"made smaller with room left", 600, 300, 0, 150, 60, 150,
         [this] { m_pHost->SetBounds(0, 0, 500, 300); }, 500, 300, 2u},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szWhat);
        NewPage(c.w0, c.h0);
        TMultiViewChild* pOld = Pane(0);
        Mouse(WM_LBUTTONDOWN, c.x0, c.y0, MK_LBUTTON);
        Mouse(WM_MOUSEMOVE, c.x1, c.y1, MK_LBUTTON);
        ASSERT_TRUE(m_pPage->m_bDragging);
        c.fnMeanwhile();
        ProcessMessages();
        EXPECT_FALSE(m_pPage->m_bDragging);
        EXPECT_FALSE(g_pTranspWnd && g_pTranspWnd->Visible());
        Mouse(WM_MOUSEMOVE, c.x1 + 10, c.y1 - 10, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, c.x1 + 10, c.y1 - 10);
        EXPECT_FALSE(m_pPage->m_bDragging);
        // Every pane has its node, and the nodes fill the page.
        ASSERT_EQ(m_pPage->m_Panes.size(), c.nPanes);
        int nArea = 0;
        for (TMultiViewChild* p : m_pPage->m_Panes) {
            ASSERT_NE(p->m_pNode, nullptr);
            nArea += p->m_pNode->m_nWidth * p->m_pNode->m_nHeight;
        }
        EXPECT_EQ(nArea, c.w * c.h);
        EXPECT_NE(std::find(m_pPage->m_Panes.begin(), m_pPage->m_Panes.end(), pOld), m_pPage->m_Panes.end());
        ClosePage();
    }
}

TEST_F(PageTest, APageSurvivesSaveAndLoad)
{
    NewPage(600, 400);
    Post(Pane(0), UM_PANE_SPLIT_V);
    Post(Pane(1), UM_PANE_SPLIT_H);
    Post(Pane(0), UM_PANE_SHOW_BOARD);
    Post(Pane(1), UM_PANE_SHOW_KLINE);
    Post(Pane(2), UM_PANE_SHOW_TREND);
    Post(Pane(2), UM_PANE_SHOW_TICK);
    Pane(1)->m_Attr.m_Stock.Set(STKPTR(0, 0, 12));
    Pane(1)->m_bLinked = 1;
    Drag(300, 200, 360, 200);
    ASSERT_EQ(Pane(1)->m_pNode->m_pParent->m_nWidth, 240);
    const std::string sPath = std::string(g_szUserPath) + "mqpage3.ppg";
    m_pPage->m_strPath = sPath;
    ASSERT_TRUE(m_pPage->SavePage(PAGE_SAVE));
    ASSERT_GT(GetFileSize(sPath.c_str()), 0);
    ClosePage();

    m_pHost = NewHostForm(600, 400);
    m_pPage = new TMultiViewMain(m_pHost, *m_pTerminal, PAGE_OPEN_LAST, sPath.c_str());
    ProcessMessages();
    ASSERT_EQ(m_pPage->m_Panes.size(), 3u);
    EXPECT_EQ(m_pPage->m_strPath, sPath);
    EXPECT_EQ(Pane(0)->m_Attr.m_nType, VIEW_REPORT);
    EXPECT_EQ(Pane(1)->m_Attr.m_nType, VIEW_TECH);
    EXPECT_EQ(Pane(1)->Stock().m_wRow, 12);
    EXPECT_EQ(Pane(1)->m_bLinked, 1);
    EXPECT_EQ(Pane(2)->m_Attr.m_nType, VIEW_REND);
    EXPECT_TRUE(Pane(2)->IsTickMode());
    EXPECT_EQ(Pane(0)->m_pNode->m_nWidth, 360);
    EXPECT_EQ(Pane(1)->m_pNode->m_nLeft, 360);
    EXPECT_EQ(Pane(1)->m_pNode->m_nHeight, 200);
    EXPECT_EQ(Pane(2)->m_pNode->m_nTop, 200);
    EXPECT_EQ(Pane(2)->Width(), 235);
    EXPECT_EQ(Pane(0)->m_pHistory->GetSize(), 0); // histories are not stored
}

// A page file that is there but cannot be read is named to the user once, and kept; a
// missing one gives the default board without a word.
TEST_F(PageTest, ARefusedOrMissingPageFileGivesTheDefaultBoardAndStays)
{
    const std::string sDamaged = std::string(g_szUserPath) + "mqpage4.ppg";
    const std::string sEmpty = std::string(g_szUserPath) + "mqpage5.ppg";
    ASSERT_TRUE(WriteFileReplacing(sDamaged.c_str(), "mqpage12 damaged", 16));
    ASSERT_TRUE(WriteFileReplacing(sEmpty.c_str(), "", 0));
    const struct {
        std::string sPath;
        bool bFromLastPage; // as the start opens it: the path from LASTPAGE.DAT
        bool bTold;
    } aCases[] = {
        {sDamaged, false, true},
        {std::string(g_szUserPath) + "mqpage9.ppg", false, false},
        {sDamaged, true, true},
        {sEmpty, true, true},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.sPath + (c.bFromLastPage ? " from LASTPAGE.DAT" : ""));
        if (c.bFromLastPage) {
            ASSERT_TRUE(WriteLastPage(c.sPath.c_str()));
        }
        CMsgBoxRecorder boxes(IDOK);
        m_pHost = NewHostForm(600, 400);
        m_pPage = new TMultiViewMain(m_pHost, *m_pTerminal, PAGE_OPEN_LAST, c.bFromLastPage ? nullptr : c.sPath.c_str());
        EXPECT_TRUE(boxes.m_aCalls.empty()); // told once the page is in place, never from its making
        ProcessMessages();
        ASSERT_EQ(m_pPage->m_Panes.size(), 1u);
        EXPECT_EQ(Pane(0)->m_Attr.m_nType, VIEW_REPORT);
        EXPECT_EQ(m_pPage->m_strPath, "Default");
        EXPECT_FALSE(m_pPage->SavePage(PAGE_SAVE)); // the default page is never written
        ClosePage();
        ASSERT_EQ(boxes.m_aCalls.size(), c.bTold ? 1u : 0u);
        if (c.bTold) {
            EXPECT_EQ(boxes.m_aCalls[0].sText, "无法读取页面文件“" + NativePath(c.sPath.c_str()) +
                                                   "”，改为显示默认页面。该文件仍保留在原处。  ");
            EXPECT_EQ(boxes.m_aCalls[0].uType, UINT(MB_OK | MB_ICONWARNING | MB_TOPMOST));
        }
    }
    EXPECT_EQ(GetFileSize(sDamaged.c_str()), 16);
    EXPECT_EQ(GetFileSize(sEmpty.c_str()), 0);
}

// Saving a page under a name: the page manager is answered through its test hook as the user
// would, by typing a name, choosing a listed page and pressing a button.
class PageSaveTest : public PageTest {
protected:
    void TearDown() override
    {
        g_fnRunPageMngr = nullptr;
        g_nPages = 0;
        PageTest::TearDown();
    }

    struct ANSWER {
        const char* szName; // typed into the name field
        int iSelect;        // list entry chosen, or -1
        bool bOk;           // "确定", else "取消"
    };
    // The next run of the manager gives this answer; counts the runs and the modal flag seen.
    void Answer(ANSWER a)
    {
        g_fnRunPageMngr = [this, a](TPageMngr& dlg) {
            m_nRuns++;
            m_bModalSeen = g_bModalDialog;
            dlg.Show();
            if (a.iSelect >= 0) {
                const RECT r = dlg.ListBox1->ItemRect(a.iSelect);
                ClickAt(dlg.ListBox1, QPoint(r.left + 4, (r.top + r.bottom) / 2));
            }
            dlg.Edit1->SetText("");
            TypeText(dlg.Edit1, QString::fromUtf8(a.szName));
            return PressDialogButton(dlg, a.bOk ? static_cast<TControl*>(dlg.Button1) : dlg.Button2);
        };
    }
    static std::string User(const char* szFile) { return std::string(g_szUserPath) + szFile; }
    static std::vector<std::string> Names()
    {
        std::vector<std::string> v;
        for (int i = 0; i < g_nPages; ++i)
            v.emplace_back(g_pPages[i].m_szName);
        return v;
    }
    static std::string StoredName(const std::string& sPath)
    {
        PageTree tree;
        return ReadPageFile(sPath.c_str(), &tree) == PAGE_READ_OK ? tree.m_szName : "(unreadable)";
    }

    int m_nRuns = 0;
    BYTE m_bModalSeen = 0;
};

TEST_F(PageSaveTest, SaveAsNamesThePageAndWritesItBeforeTheList)
{
    CMsgBoxRecorder boxes(IDOK);
    NewPage(600, 400);
    Post(Pane(0), UM_PANE_SPLIT_V);
    Post(Pane(0), UM_PANE_SHOW_BOARD);
    Post(Pane(1), UM_PANE_SHOW_KLINE);
    ASSERT_TRUE(LoadPageList());
    ASSERT_EQ(g_nPages, 0);
    ASSERT_TRUE(m_pPage->m_strPath.empty());

    // Without a file the page is never saved on its own, and a cancelled manager writes nothing.
    Answer({"first", -1, true});
    EXPECT_FALSE(m_pPage->SavePage(PAGE_SAVE_AUTO));
    EXPECT_EQ(m_nRuns, 0);
    Answer({"first", -1, false});
    EXPECT_FALSE(m_pPage->SavePage(PAGE_SAVE_AS));
    EXPECT_EQ(m_nRuns, 1);
    EXPECT_FALSE(FileExists(User("mqpage0.ppg").c_str()));
    EXPECT_TRUE(m_pPage->m_strPath.empty());

    // A plain save of a page without a file asks for a name too; the page takes the new file.
    g_bModalDialog = 0;
    Answer({"first", -1, true});
    ASSERT_TRUE(m_pPage->SavePage(PAGE_SAVE));
    EXPECT_EQ(m_bModalSeen, 1);
    EXPECT_EQ(g_bModalDialog, 0);
    EXPECT_EQ(m_pPage->m_strPath, User("mqpage0.ppg"));
    EXPECT_EQ(ReadLastPage(), User("mqpage0.ppg"));
    EXPECT_EQ(Names(), (std::vector<std::string> {"first"}));
    PageTree tree;
    ASSERT_EQ(ReadPageFile(User("mqpage0.ppg").c_str(), &tree), PAGE_READ_OK);
    EXPECT_STREQ(tree.m_szName, "first");
    ASSERT_EQ(tree.PaneCount(), 2);

    // A listed page chosen under another name: No makes a new file, Yes writes over the chosen
    // one under the new name.
    struct CASE {
        const char* szName;
        int iAnswer;
        const char* szWantFile;
        std::vector<std::string> wantNames;
    } cases[] = {
        {"second", IDNO, "mqpage1.ppg", {"first", "second"}},
        {"third", IDYES, "mqpage0.ppg", {"third", "second"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szName);
        boxes.QueueAnswer(c.iAnswer);
        Answer({c.szName, 0, true});
        ASSERT_TRUE(m_pPage->SavePage(PAGE_SAVE_AS));
        EXPECT_EQ(m_pPage->m_strPath, User(c.szWantFile));
        EXPECT_EQ(StoredName(User(c.szWantFile)), c.szName);
        EXPECT_EQ(Names(), c.wantNames);
    }
    EXPECT_EQ(boxes.m_aCalls.size(), 2u);

    // A listed page whose folder has gone: the failure is reported, and the page keeps its
    // file, the list and the index as they were.
    std::snprintf(g_pPages[1].m_szPath, sizeof g_pPages[1].m_szPath, "%s", "..\\gone\\mqpage1.ppg");
    const std::string sIndexBefore = [] {
        std::string s;
        return ReadWholeFile(PageIndexPath().c_str(), &s) ? s : std::string("(none)");
    }();
    boxes.QueueAnswer(IDYES);
    Answer({"fourth", 1, true});
    EXPECT_FALSE(m_pPage->SavePage(PAGE_SAVE_AS));
    ASSERT_EQ(boxes.m_aCalls.size(), 4u);
    EXPECT_EQ(boxes.m_aCalls[3].sCaption, "错误");
    EXPECT_EQ(m_pPage->m_strPath, User("mqpage0.ppg"));
    EXPECT_EQ(g_nPages, 2);
    std::string sIndexAfter;
    ASSERT_TRUE(ReadWholeFile(PageIndexPath().c_str(), &sIndexAfter));
    EXPECT_EQ(sIndexAfter, sIndexBefore);
    EXPECT_EQ(StoredName(User("mqpage1.ppg")), "second");
}

// The main window's branches that reach the panes.
class HubPaneTest : public ShellTest {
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
    void Post(TMultiViewChild* pPane, UINT uMsg)
    {
        PostMessage(m_pPage->Handle(), uMsg, 0, reinterpret_cast<LPARAM>(pPane));
        ProcessMessages();
        ProcessMessages();
    }
    TMultiViewChild* Pane(int i) const { return m_pPage->m_Panes.at(size_t(i)); }
    TMultiViewMain* m_pPage = nullptr;
};

TEST_F(HubPaneTest, OpenViewGoesToLinkedPanesOrReplacesTheActiveOne)
{
    TMFrame& frame = Frame();
    ASSERT_GE(m_pPage->Width(), 400);
    Post(Pane(0), UM_PANE_SPLIT_V);
    Post(Pane(1), UM_PANE_SHOW_KLINE);
    Pane(0)->MakeActive();
    VIEW_ATTR_12 a(ZeroRecord {});
    a.m_nType = VIEW_REND;
    a.m_Stock.Set(STKPTR(0, 0, 8));
    // No linked pane: the active pane's view is replaced; "tick chart first" decides the mode.
    for (bool bTickFirst : {true, false}) {
        TMFrameAccess::m_Terminal(frame).Settings.bTickFirst = bTickFirst;
        frame.MirrorSettings();
        SendMessage(frame.Handle(), UM_FRAME_NOTIFY, NOTIFY_OPEN_VIEW, reinterpret_cast<LPARAM>(new VIEW_ATTR_12(a)));
        ProcessMessages();
        TMultiViewChild* pActive = m_pPage->ActivePane();
        ASSERT_NE(pActive, nullptr);
        EXPECT_EQ(pActive->m_Attr.m_nType, VIEW_REND);
        EXPECT_EQ(pActive->Stock().m_wRow, 8);
        EXPECT_EQ(pActive->IsTickMode(), bTickFirst);
        EXPECT_EQ(pActive, Pane(0));
    }
    // A linked K-line pane takes the instrument instead.
    Pane(1)->m_bLinked = 1;
    a.m_Stock.Set(STKPTR(0, 0, 9));
    TMultiViewChild* pBefore = Pane(0);
    SendMessage(frame.Handle(), UM_FRAME_NOTIFY, NOTIFY_OPEN_VIEW, reinterpret_cast<LPARAM>(new VIEW_ATTR_12(a)));
    ProcessMessages();
    EXPECT_EQ(Pane(0), pBefore);
    EXPECT_EQ(Pane(0)->Stock().m_wRow, 8);
    EXPECT_EQ(Pane(1)->Stock().m_wRow, 9);
    // A null record does nothing.
    SendMessage(frame.Handle(), UM_FRAME_NOTIFY, NOTIFY_OPEN_VIEW, 0);
}

TEST_F(HubPaneTest, LinkedChartsFollowALinkedSourceOnly)
{
    TMFrame& frame = Frame();
    Post(Pane(0), UM_PANE_SPLIT_V);
    Post(Pane(1), UM_PANE_SPLIT_V);
    Post(Pane(0), UM_PANE_SHOW_TREND);
    Post(Pane(1), UM_PANE_SHOW_KLINE);
    Post(Pane(2), UM_PANE_SHOW_KLINE);
    Pane(0)->m_Attr.m_Stock.Set(STKPTR(1, 0, 4));
    Pane(0)->m_Attr.m_uBlockId = 3;
    Pane(1)->m_bLinked = 1;
    Pane(2)->m_Attr.m_Stock.Set(STKPTR(0, 0, 2));
    SendMessage(frame.Handle(), UM_LINK_INSTRUMENT, 0, reinterpret_cast<LPARAM>(Pane(0)));
    EXPECT_EQ(static_cast<TLeastView*>(Pane(1))->m_nShows, 0);
    Pane(0)->m_bLinked = 1;
    SendMessage(frame.Handle(), UM_LINK_INSTRUMENT, 0, reinterpret_cast<LPARAM>(Pane(0)));
    EXPECT_EQ(static_cast<TLeastView*>(Pane(1))->m_nShows, 1);
    EXPECT_EQ(Pane(1)->Stock().m_byMarket, 1);
    EXPECT_EQ(Pane(1)->Stock().m_wRow, 4);
    EXPECT_EQ(Pane(1)->m_Attr.m_uBlockId, 3u);
    EXPECT_EQ(Pane(2)->Stock().m_wRow, 2); // not linked
    EXPECT_EQ(static_cast<TLeastView*>(Pane(0))->m_nShows, 0); // not itself
    // A pane that is gone is no source.
    SendMessage(frame.Handle(), UM_LINK_INSTRUMENT, 0, 12345);
}

TEST_F(HubPaneTest, ADeletedBlockLeavesTheBoardsTabs)
{
    TMFrame& frame = Frame();
    Post(Pane(0), UM_PANE_SHOW_BOARD);
    TMultiViewChild* pBoard = Pane(0);
    pBoard->m_Attr.m_uTabs = 3;
    pBoard->m_Attr.m_auTabIds[0] = 4;
    pBoard->m_Attr.m_auTabIds[1] = 7;
    pBoard->m_Attr.m_auTabIds[2] = 9;
    SendMessage(frame.Handle(), UM_BLOCK_DELETED, 0x10007, 0);
    EXPECT_EQ(pBoard->m_Attr.m_uTabs, 2u);
    EXPECT_EQ(pBoard->m_Attr.m_auTabIds[0], 4);
    EXPECT_EQ(pBoard->m_Attr.m_auTabIds[1], 9);
    SendMessage(frame.Handle(), UM_BLOCK_DELETED, 5, 0);
    EXPECT_EQ(pBoard->m_Attr.m_uTabs, 2u);
}

TEST_F(HubPaneTest, AReconnectionWalksTheViews)
{
    TMFrame& frame = Frame();
    Post(Pane(0), UM_PANE_SPLIT_V);
    Post(Pane(1), UM_PANE_SPLIT_V);
    Post(Pane(0), UM_PANE_SHOW_BOARD);
    Post(Pane(1), UM_PANE_SHOW_KLINE);
    Post(Pane(2), UM_PANE_SHOW_NEWS);
    auto* pBoard = dynamic_cast<TLeastBoard*>(Pane(0));
    auto* pChart = dynamic_cast<TLeastTech*>(Pane(1));
    ASSERT_TRUE(pBoard && pChart);
    struct CASE {
        int iSortColumn;
        int nRequests;
    };
    for (CASE c : {CASE {0, 0}, CASE {9, 0}, CASE {31, 0}, CASE {11, 1}, CASE {6, 1}}) {
        pBoard->m_Attr.m_nSortColumn = c.iSortColumn;
        const int nBefore = pBoard->m_nSortRequests;
        const int nReloads = pChart->m_nReloads;
        frame.AfterConnected();
        EXPECT_EQ(pBoard->m_nSortRequests - nBefore, c.nRequests) << c.iSortColumn;
        EXPECT_EQ(pChart->m_nReloads, nReloads + 1);
    }
    EXPECT_EQ(pBoard->m_nPendingSorts, 2);
    frame.RefreshNewsViews();
    EXPECT_EQ(dynamic_cast<TMsgForm*>(Pane(2))->m_nRefreshes, 1);
}

TEST_F(HubPaneTest, BoardsAskForTheSnapshotsTheyLackUnlessAnotherPaneIsZoomed)
{
    Post(Pane(0), UM_PANE_SPLIT_V);
    Post(Pane(0), UM_PANE_SHOW_BOARD);
    auto* pBoard = dynamic_cast<TLeastBoard*>(Pane(0));
    ASSERT_NE(pBoard, nullptr);
    TBlockGroup blocks;
    BlockRecord* pBlock = NewBlock();
    ASSERT_NE(pBlock, nullptr);
    pBlock->m_bUsed = 1;
    pBlock->m_uKind = BLOCK_USER;
    for (WORD w = 30; w < 80; w++)
        pBlock->m_pItems[pBlock->m_uCount++] = {0, 1, w, pBlock->m_uCount, 0, 0};
    pBoard->m_Attr.m_uTabs = 1;
    pBoard->m_Attr.m_auTabIds[0] = pBlock->m_uId;
    EArray<STKMS> shown(16);
    pBoard->CollectStocks(&shown);
    ASSERT_GT(shown.GetSize(), 2);
    const STKMS first = shown.GetAt(0);
    g_apMarkets[first.m_byMarket]->m_pSnapshots[first.m_wRow].m_bFilled = 1;
    EArray<STKMS> p(16);
    pBoard->CollectSnapshotStocks(&p);
    EXPECT_EQ(p.GetSize(), shown.GetSize() - 1);
    // The rows it shows: as many as fit below the header at 20 pixels a row.
    EXPECT_EQ(shown.GetSize(), pBoard->ClientHeight() / 20 - 1);
    Post(Pane(1), UM_PANE_ZOOM);
    EArray<STKMS> none(16);
    pBoard->CollectSnapshotStocks(&none);
    EXPECT_EQ(none.GetSize(), 0);
}

TEST_F(HubPaneTest, ViewDataFollowsTheBoardAndPagesSaveThemselvesWhenAsked)
{
    TMFrame& frame = Frame();
    Post(Pane(0), UM_PANE_SHOW_BOARD);
    TMultiViewChild* pBoard = Pane(0);
    pBoard->m_Attr.m_uTabs = 2;
    pBoard->m_Attr.m_auTabIds[0] = 3;
    pBoard->m_Attr.m_auTabIds[1] = 8;
    pBoard->m_Attr.m_uColumns = 4;
    pBoard->m_Attr.m_abColumns[3] = 27;
    pBoard->m_Attr.m_nSortColumn = 11;
    pBoard->m_Attr.m_uSortDir = 1;
    pBoard->m_bLinked = 1;
    m_pPage->SyncViewData(pBoard);
    const MVCDATA_12& d = *pBoard->m_pViewData;
    EXPECT_EQ(d.m_uTabs, 2u);
    EXPECT_EQ(d.m_auTabIds[1], 8);
    EXPECT_EQ(d.m_uColumns, 4u);
    EXPECT_EQ(d.m_abColumns[3], 27);
    EXPECT_EQ(d.m_uSortColumn, 11u);
    EXPECT_EQ(d.m_uSortDir, 1u);
    EXPECT_EQ(d.m_byLinked, 1);

    // "自动保存页面" ticked: opening another page writes this one first; not ticked: not.
    const std::string sPath = std::string(g_szUserPath) + "mqpage7.ppg";
    for (bool bAuto : {false, true}) {
        DeleteFile(sPath.c_str());
        m_pPage->m_strPath = sPath;
        TMFrameAccess::m_Terminal(frame).Settings.bAutoSavePage = bAuto;
        frame.MirrorSettings();
        m_pPage->OpenPage(nullptr, PAGE_OPEN_NEW);
        ProcessMessages();
        EXPECT_EQ(GetFileSize(sPath.c_str()) > 0, bAuto);
    }
    PageTree tree;
    ASSERT_EQ(ReadPageFile(sPath.c_str(), &tree), PAGE_READ_OK);
    ASSERT_EQ(tree.PaneCount(), 1);
    EXPECT_EQ(tree.m_Nodes[0].m_Attr.m_nType, VIEW_NONE); // the new page of the first round
}

TEST_F(HubPaneTest, ShutDownClosesThePageWhichSavesItselfWhenAsked)
{
    const std::string sPath = std::string(g_szUserPath) + "mqpage6.ppg";
    for (bool bAuto : {false, true}) {
        SCOPED_TRACE(bAuto ? "auto-save ticked" : "auto-save not ticked");
        if (!m_pPage) {
            BuildCachedMarkets();
            Frame().SetBounds(0, 0, 800, 600);
            TMFrameAccess::m_pPage(Frame()) = new TMultiViewMain(TMFrameAccess::ClientArea(Frame()), *m_pTerminal, PAGE_OPEN_NEW, nullptr);
            m_pPage = TMFrameAccess::m_pPage(Frame());
            ProcessMessages();
        }
        DeleteFile(sPath.c_str());
        Post(Pane(0), UM_PANE_SPLIT_V);
        Post(Pane(1), UM_PANE_SHOW_KLINE);
        m_pPage->m_strPath = sPath;
        TMFrameAccess::m_Terminal(Frame()).Settings.bAutoSavePage = bAuto;
        Frame().MirrorSettings();

        CloseFrame();
        m_pPage = nullptr;
        EXPECT_TRUE(g_apPageViews.empty());
        EXPECT_EQ(ReadLastPage(), sPath);
        PageTree tree;
        ASSERT_EQ(ReadPageFile(sPath.c_str(), &tree) == PAGE_READ_OK, bAuto);
        if (bAuto) {
            ASSERT_EQ(tree.PaneCount(), 2);
            ASSERT_EQ(tree.m_Nodes.size(), 3u);
            EXPECT_EQ(tree.m_Nodes[1].m_Attr.m_nType, VIEW_NONE);
            EXPECT_EQ(tree.m_Nodes[2].m_Attr.m_nType, VIEW_TECH);
        }
    }
}

TEST_F(HubPaneTest, FlashedNewsGoesToTheNewsViewsOfItsType)
{
    Post(Pane(0), UM_PANE_SPLIT_V);
    Post(Pane(0), UM_PANE_SHOW_NEWS);
    Post(Pane(1), UM_PANE_SHOW_NEWS);
    auto* pAll = dynamic_cast<TMsgForm*>(Pane(0));
    auto* pType3 = dynamic_cast<TMsgForm*>(Pane(1));
    ASSERT_TRUE(pAll && pType3);
    pType3->m_uNewsType = 3;
    struct CASE {
        uint32_t uType;
        int nAll;
        int nType3;
    };
    uint32_t uId = 700;
    for (CASE c : {CASE {5, 1, 0}, CASE {3, 2, 1}}) {
        NewsIndexRecord r {};
        r.m_uFlags = c.uType << 1;
        const uint32_t t = (uint32_t(930) << 20) | 261212u; // 9:30 on 12 December
        std::memcpy(&r.m_sTime, &t, sizeof t);
        r.m_uId = ++uId;
        std::snprintf(r.m_szTitle, sizeof r.m_szTitle, "%s", "Headline");
        SendMessage(Notices(), UM_NEWS_FLASH, 0, reinterpret_cast<LPARAM>(&r));
        EXPECT_EQ(pAll->NewsList->Count(), c.nAll);
        EXPECT_EQ(pType3->NewsList->Count(), c.nType3);
    }
    // The newest first, its id as the line's object.
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    PackedDateTime tWant = PackDateTime(unsigned(local.tm_year + 1900), 12, 12, 9, 30);
    g_TimeZoneTable.ConvertTime(0, 0, &tWant);
    char szWant[64];
    std::snprintf(szWant, sizeof szWant, "  %2u/%02u %2u:%02u Headline", DateTimeMonth(tWant), DateTimeDay(tWant),
                  DateTimeHour(tWant), DateTimeMinute(tWant));
    EXPECT_EQ(pAll->NewsList->Items()->Get(0), szWant);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pAll->NewsList->Items()->GetObject(0)), 702u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pAll->NewsList->Items()->GetObject(1)), 701u);
}
