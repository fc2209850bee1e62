// Keys and mouse of the K-line chart over the demo tree: the keyboard cross-hair at the edges,
// paging sizes, zoom limits, instrument stepping reloaded once on key up, deleting a pane
// or a chained "MA", the divider drag and its limits, the time-axis drag in whole bars, the
// rubber-band zoom, the double-click on the mark row, selection by the value axis, and a
// drag ended by focus loss.
#include "client/boards/InfoLinkDlg.h"
#include "client/charts/ChartAgent.h"
#include "client/charts/LineTool.h"
#include "client/charts/TechModel.h"
#include "client/shell/MFrame.h"
#include "client/shell/PaneMessages.h"
#include "client/shell/ViewServices.h"
#include "dio/CachePath.h"
#include "dio/HistoryRequests.h"
#include "dio/MarketCache.h"
#include "dio/MarketData.h"
#include "dio/StoreFixture.h"
#include "include/EMEMOP.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/PlainWnd.h"
#include "platform/win/VirtualKey.h"

#include "TechFixture.h"
#include "client/charts/TechGeometry.h"
#include "support/FormInput.h"
#include "support/WindowPixels.h"
#include "support/MsgBoxRecorder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Drives the K-line chart form as a user would and reads its public fields and counters back to
// see what each key or mouse move did. The helpers write scroll, zoom and rectangles straight into
// the form, so they then rebuild the layout, paint and present, in that order, before any input is
// given. Input goes through the message queue, through simulated mouse events or straight to a
// handler, and queued work has to be pumped before a result is read. Tests that count paints or
// axis builds take the counter first and compare differences. The items dialog, the pointer clip
// and the message hooks outlive a chart, so they are put back after use.
class TechInputTest : public TechChartTree {
protected:
    void SetUp() override
    {
        TechChartTree::SetUp();
        // The hook stays set for the length of one test: TearDown sets it to null again.
        Parts().m_pfnShowInfoItems = ShowInfoItems; // as the boards register it
    }

    void TearDown() override
    {
        Parts().m_pfnShowInfoItems = nullptr;
        // The dialog is global and is not deleted with the chart. A later test may assert that
        // none exists before it opens one, so the pointer must be null again as well as the object
        // deleted.
        if (g_pInfoLinkDlg) {
            delete g_pInfoLinkDlg;
            g_pInfoLinkDlg = nullptr;
        }
        CloseHost();
        // A failed ASSERT returns from the test in the middle of a drag, with the pointer still
        // confined. Freeing it here keeps that from reaching the next test.
        ClipCursor(nullptr);
        TechChartTree::TearDown();
    }

    // A one-minute chart (the demo tree's longest series) without the information window.
    TTechForm* OpenChart(STKPTR stock, int nPanes = 1, int iCycle = CYC_1MIN)
    {
        TTechForm* p = TechChartTree::OpenChart(stock, iCycle, Panes(nPanes));
        // A chart that failed to open is passed on as null, so each caller asserts on the result
        // before using it.
        if (p) {
            HideInfo(p);
            p->Present();
        }
        return p;
    }

    // The plot exactly P pixels wide (the chart keeps its left edge and height).
    static void SetPlotWidth(TTechForm* p, int P)
    {
        // The chart's width is the value axis plus P. At pitch 6 a P of 300 gives 50 whole bars. P
        // may be negative, which makes the chart narrower than its axis. The rectangle is written
        // directly, without resizing the window, so the panes have to be laid out again from it
        // before the rest is rebuilt.
        p->m_rcChart.right = p->m_rcChart.left + p->AxisWidth() + P;
        p->LayoutPanes();
        p->BuildLayout();
        p->PaintChart();
        p->Present();
    }

    // The cross-hair on, resting on slot c.
    static void CrossOn(TTechForm* p, int c)
    {
        // The state is set by hand, without a key or a double-click, so Panel2 is neither shown
        // nor hidden here. Tests that depend on the numbers panel set its visibility themselves.
        p->m_bCross = 1;
        p->BuildLayout();
        p->PaintChart();
        // Taken after BuildLayout, because the centre of a slot depends on the scroll and zoom the
        // caller has just set. Hover and cross point must agree, as they do when a real pointer
        // rests on the bar.
        const POINT pt {p->SlotCentreX(c), p->m_rcPanes[0].top + 60};
        p->m_ptHover = p->m_ptCross = pt;
        p->m_nCursorBar = c;
        p->Present();
    }

    // Posts a key down and a key up and pumps the queue, so the key takes the normal message route
    // through the form. Both are queued before pumping, which means work put off until the
    // release, such as loading after PgDn, is also done on return. No modifiers are passed this
    // way; KeyWith does that.
    static void Key(TTechForm* p, WORD wKey)
    {
        PostMessage(p->Handle(), WM_KEYDOWN, wKey, 0);
        PostMessage(p->Handle(), WM_KEYUP, wKey, 0);
        ProcessMessages();
        ProcessMessages(); // what the keys posted
    }

    // Hands the key with its modifiers straight to the form's handler. There is no key up and no
    // pumping, so callers can check only what the handler does at once.
    static void KeyWith(TTechForm* p, WORD wKey, TShiftState shift)
    {
        // The handler takes the key by reference and sets it to 0 when it has used it, so it needs
        // a variable of its own.
        WORD w = wKey;
        p->FormKeyDown(nullptr, w, shift);
        EXPECT_EQ(w, 0) << "the key is used up";
    }
};

// Runs Left and Right from each edge of the view. Away from an edge only the cursor moves; at an
// edge the chart scrolls by one bar and the cursor stays in the same screen column. From scroll 10
// with the cursor on slot 10 + V - 1, Right gives scroll 11 and slot 11 + V - 1.
TEST_F(TechInputTest, CrossHairKeysAtTheEdges)
{
    TTechForm* p = OpenChart(m_share);
    ASSERT_NE(p, nullptr);
    const int N = static_cast<int>(p->m_nTimes);
    ASSERT_GT(N, 200);
    const int V = static_cast<int>(p->PlotWidth() / ZoomPitch(p->m_nZoomLevel));
    // With this margin a view scrolled to bar 10 ends at slot V + 9, well short of the newest bar,
    // so the scrolled and the following cases really differ.
    ASSERT_LT(V + 20, N);
    struct Case {
        const char* szWhat;
        int32_t nFirst; // -1 follows the newest bars
        int iCursor;    // relative: >= 0 from the first visible slot, < 0 from the end (-1 the newest)
        WORD wKey;
        int32_t nFirstAfter;
        int iCursorAfter; // as iCursor, against the scroll after the key
    } cases[] = {
        {"Right on the newest bar, following", -1, -1, VK_RIGHT, -1, -1},
        {"Right on the newest bar, scrolled", 10, -1, VK_RIGHT, -1, -1},
        {"Right on the last visible bar, scrolled", 10, V - 1, VK_RIGHT, 11, V - 1},
        {"Left on the first visible bar", 10, 0, VK_LEFT, 9, 0},
        {"Left in the middle", 10, 5, VK_LEFT, 10, 4},
        {"Left on bar 0", 0, 0, VK_LEFT, 0, 0},
    };
    for (const Case& c : cases) {
        p->m_nFirstBar = c.nFirst;
        p->BuildLayout();
        p->PaintChart();
        const int F = static_cast<int>(p->FirstVisibleBar());
        // Decodes the table's cursor: 0 is the first visible slot F, and -1 is N - 1, the newest
        // bar. The expected cursor is decoded in the same way below, but against the scroll found
        // after the key.
        const int iSlot = c.iCursor >= 0 ? F + c.iCursor : N + c.iCursor;
        CrossOn(p, iSlot);
        // Read after CrossOn, which paints too, so that only a paint caused by the key shows as a
        // difference.
        const uint32_t uPaints = p->m_Counters.uPaints;
        Key(p, c.wKey);
        EXPECT_EQ(p->m_nFirstBar, c.nFirstAfter) << c.szWhat;
        const int F2 = static_cast<int>(p->FirstVisibleBar());
        const int iExpected = c.iCursorAfter >= 0 ? F2 + c.iCursorAfter : N + c.iCursorAfter;
        EXPECT_EQ(p->m_nCursorBar, iExpected) << c.szWhat;
        EXPECT_EQ(p->m_Counters.uPaints != uPaints, c.nFirstAfter != c.nFirst) << c.szWhat << ": repaint only on a scroll";
        // Left on bar 0 and Right on the newest bar of a following chart change nothing. The
        // pointer need not be moved then, so its recorded position is not looked at.
        if (c.nFirstAfter != c.nFirst || iExpected != iSlot) {
            // The pointer went to the bar's centre and the cross-hair followed it there.
            EXPECT_EQ(p->m_ptCross.x, p->SlotCentreX(iExpected)) << c.szWhat;
            EXPECT_EQ(p->m_ptHover.x, p->m_ptCross.x) << c.szWhat;
            POINT ptRecorded {};
            ASSERT_TRUE(RecordedCursorPos(&ptRecorded)) << c.szWhat;
            // The form keeps client coordinates while the pointer is set in screen coordinates,
            // hence the conversion before comparing.
            EXPECT_EQ(ptRecorded.x, p->ClientToScreen(p->m_ptCross).x) << c.szWhat;
            EXPECT_EQ(ptRecorded.y, p->ClientToScreen(p->m_ptCross).y) << c.szWhat;
        }
    }
}

// At level 0 several bars share one pixel column, so stepping a single bar could leave the pointer
// where it was. Each key must therefore change both the slot and the x position, and in the same
// direction.
TEST_F(TechInputTest, BelowOnePixelPerBarEachKeyStillMovesAPixelAndABar)
{
    TTechForm* p = OpenChart(m_share);
    ASSERT_NE(p, nullptr);
    p->SetZoomLevel(0);
    // Starting in the middle of the view leaves room for three steps right and two left without
    // reaching an edge, where a scroll would come into play.
    CrossOn(p, static_cast<int>(p->FirstVisibleBar() + p->VisibleBarCount() / 2));
    for (WORD wKey : {VK_RIGHT, VK_RIGHT, VK_RIGHT, VK_LEFT, VK_LEFT}) {
        const int c = p->m_nCursorBar;
        const int x = p->m_ptHover.x;
        Key(p, wKey);
        if (wKey == VK_RIGHT) {
            EXPECT_GT(p->m_nCursorBar, c);
            EXPECT_GT(p->m_ptHover.x, x);
        } else {
            EXPECT_LT(p->m_nCursorBar, c);
            EXPECT_LT(p->m_ptHover.x, x);
        }
    }
    // With the cross-hair off the first key turns it on.
    p->m_bCross = 0;
    // The panel is hidden first so that its being visible afterwards can only come from the key.
    if (p->Panel2)
        p->Panel2->Hide();
    Key(p, VK_LEFT);
    EXPECT_EQ(p->m_bCross, 1);
    EXPECT_TRUE(p->Panel2->Visible());
}

// Checks how far Ctrl and Shift page. The expected numbers fit V - 5 bars for Ctrl (50 - 5 = 45, 6
// - 5 = 1) and V / 2 for Shift (50 / 2 = 25, 2 / 2 = 1), where V is the number of bars that fit
// the plot.
TEST_F(TechInputTest, PagingSizesAndTheAutomaticPosition)
{
    TTechForm* p = OpenChart(m_share);
    ASSERT_NE(p, nullptr);
    p->SetZoomLevel(16); // pitch 6
    // With more than 300 bars and 50 in view the automatic first slot lies well beyond 145, so the
    // Right case in the table ends on a plain position and not on -1.
    ASSERT_GT(p->m_nTimes, 300u);
    struct Case {
        int P;             // plot width: V = P / 6
        TShiftState shift;
        WORD wKey;
        int32_t nFirst;
        int32_t nAfter;
    } cases[] = {
        {300, ssCtrl, VK_LEFT, 100, 55},  // V 50: 45 bars
        {300, ssShift, VK_LEFT, 100, 75}, // 25 bars
        {36, ssCtrl, VK_LEFT, 100, 99},   // V 6: one bar
        {12, ssShift, VK_LEFT, 100, 99},  // V 2: one bar
        {300, ssCtrl, VK_LEFT, 30, 0},    // stops at the oldest bar
        {300, ssCtrl, VK_RIGHT, 100, 145},
    };
    for (const Case& c : cases) {
        // Each case sets its own plot width, since the page size is derived from the bars that fit
        // at the current pitch.
        SetPlotWidth(p, c.P);
        p->m_nFirstBar = c.nFirst;
        KeyWith(p, c.wKey, c.shift);
        EXPECT_EQ(p->m_nFirstBar, c.nAfter) << c.P << " " << c.shift << " " << c.wKey;
    }
    // Right paging that reaches the automatic first slot follows the newest bars again.
    SetPlotWidth(p, 300);
    const int32_t nAuto = static_cast<int32_t>(p->AutoFirstBar());
    // Ten bars before the automatic slot, a page of 45 overshoots it. The position becomes -1,
    // which means following, and not nAuto + 35.
    p->m_nFirstBar = nAuto - 10;
    KeyWith(p, VK_RIGHT, ssCtrl);
    EXPECT_EQ(p->m_nFirstBar, -1);
    // From the automatic position a page left starts at the automatic slot.
    KeyWith(p, VK_LEFT, ssShift);
    // The -1 is first turned into the slot it stands for and then reduced by half a page, 25 bars.
    EXPECT_EQ(p->m_nFirstBar, nAuto - 25);
}

// Levels 0 and 28 are the ends of the zoom range and a key there leaves the level alone. With the
// cross-hair on, plain Home and End move the cursor inside the view, while Ctrl+Home and Shift+End
// scroll to the oldest bars and back to following the newest.
TEST_F(TechInputTest, ZoomKeysStopAtTheEndsAndHomeEndNeedTheCrossHair)
{
    TTechForm* p = OpenChart(m_share);
    ASSERT_NE(p, nullptr);
    struct Case {
        int iLevel;
        WORD wKey;
        int iAfter;
    } cases[] = {{28, VK_UP, 28}, {0, VK_DOWN, 0}, {16, VK_UP, 17}, {16, VK_DOWN, 15}};
    for (const Case& c : cases) {
        p->m_nZoomLevel = c.iLevel;
        Key(p, c.wKey);
        EXPECT_EQ(p->m_nZoomLevel, c.iAfter) << c.iLevel << " " << c.wKey;
    }
    // The loop above ends on level 15. The level is set again and the layout rebuilt because the
    // expected cursor below is computed with the pitch of level 16.
    p->m_nZoomLevel = 16;
    p->BuildLayout();
    p->PaintChart();
    // Home and End do nothing while the cross-hair is off, with or without modifiers.
    p->m_nFirstBar = 50;
    for (TShiftState shift : {TShiftState(0), TShiftState(ssCtrl), TShiftState(ssShift)})
        for (WORD wKey : {VK_HOME, VK_END}) {
            KeyWith(p, wKey, shift);
            EXPECT_EQ(p->m_nFirstBar, 50);
            EXPECT_EQ(p->m_bCross, 0);
        }
    CrossOn(p, 60);
    KeyWith(p, VK_END, 0);
    const int V = static_cast<int>(p->PlotWidth() / ZoomPitch(16));
    // End goes to the last whole bar in view, which is the first slot 50 plus V - 1, and not to
    // the newest bar of the series.
    EXPECT_EQ(p->m_nCursorBar, 50 + V - 1);
    KeyWith(p, VK_HOME, 0);
    EXPECT_EQ(p->m_nCursorBar, 50);
    KeyWith(p, VK_HOME, ssCtrl);
    EXPECT_EQ(p->m_nFirstBar, 0);
    KeyWith(p, VK_END, ssShift);
    EXPECT_EQ(p->m_nFirstBar, -1);
}

// Sends key downs without a key up, as a held key does. The form's instrument changes at every
// press, while opening the agent, preparing the bars and painting wait for the release.
TEST_F(TechInputTest, HoldingPageDownRepaintsOnlyTheInformationWindowAndTheReleaseReloadsOnce)
{
    TTechForm* p = OpenChart(m_share);
    ASSERT_NE(p, nullptr);
    const uint32_t uPaints = p->m_Counters.uPaints;
    const uint32_t uAxis = p->m_Counters.uAxisBuilds;
    const int32_t hAgent = p->m_hAgent;
    // Copied by value, because the form's bar array is replaced when the new instrument loads.
    const BarRecord firstBar = p->m_aBars[0];
    std::vector<STKPTR> seen;
    // The instrument is in no block: each press steps through its market.
    for (int i = 0; i < 3; i++) {
        PostMessage(p->Handle(), WM_KEYDOWN, VK_NEXT, 0);
        ProcessMessages();
        seen.push_back(p->Stock());
    }
    EXPECT_EQ(p->m_Counters.uPaints, uPaints) << "the chart is not painted while the key is held";
    EXPECT_EQ(p->m_Counters.uAxisBuilds, uAxis) << "nor its bars prepared";
    EXPECT_EQ(p->m_hAgent, hAgent) << "nor its agent reopened";
    // The expected order is worked out independently of the chart, by walking NextStock from the
    // starting instrument once for each press.
    const TMarketData* pMarket = g_apMarkets[m_share.m_byMarket];
    STKPTR expected = m_share;
    for (const STKPTR& s : seen) {
        expected = pMarket->NextStock(expected);
        EXPECT_EQ(s.m_wRow, expected.m_wRow);
    }
    PostMessage(p->Handle(), WM_KEYUP, VK_NEXT, 0);
    ProcessMessages();
    // A paint may still be pending after the messages are handled. Update carries it out, so the
    // paint counter can be read.
    p->Update();
    EXPECT_EQ(p->m_Counters.uAxisBuilds, uAxis + 1) << "the release prepares the bars once";
    EXPECT_EQ(p->m_Counters.uPaints, uPaints + 1) << "and paints once";
    ASSERT_GT(p->m_nBars, 0u);
    EXPECT_NE(std::memcmp(&p->m_aBars[0], &firstBar, sizeof firstBar), 0) << "the bars are the new instrument's";
    // PgUp steps back the same way.
    PostMessage(p->Handle(), WM_KEYDOWN, VK_PRIOR, 0);
    PostMessage(p->Handle(), WM_KEYUP, VK_PRIOR, 0);
    ProcessMessages();
    // Three presses left the chart on the third instrument seen, so one step back is the second,
    // at index 1.
    EXPECT_EQ(p->Stock().m_wRow, seen[1].m_wRow);
}

// PgDn held (key-downs repeated) reloads the chart once, on its release, or on the focus loss
// that took the release to another window; whichever comes second reloads nothing more.
TEST_F(TechInputTest, AHeldPageDownReloadsOnceOnItsReleaseOrOnAFocusLossBeforeIt)
{
    // The same sequence runs for both orders of release and focus loss. Either event may arrive
    // first, so whichever does must use up the pending load and leave nothing for the other.
    for (const bool bReleaseHere : {true, false}) {
        SCOPED_TRACE(bReleaseHere ? "released in the chart" : "the focus went first");
        TTechForm* p = OpenChart(m_share);
        ASSERT_NE(p, nullptr);
        // A second control that can hold the focus, so that the chart can lose it to another
        // window of the same host.
        auto* pOther = new TEdit(m_pHost);
        pOther->SetParent(m_pHost);
        p->SetFocus();
        ProcessMessages();
        ASSERT_TRUE(p->Focused());
        // Sends a Qt key event to whichever widget has the focus at that moment. After the focus
        // has moved, the release therefore goes to the other control and the chart does not see
        // it.
        auto send = [](QEvent::Type type, bool bRepeat) {
            QWidget* pFocus = QApplication::focusWidget();
            ASSERT_NE(pFocus, nullptr);
            QKeyEvent key(type, Qt::Key_PageDown, Qt::NoModifier, QString(), bRepeat);
            QApplication::sendEvent(pFocus, &key);
            ProcessMessages();
        };
        const uint32_t uAxis = p->m_Counters.uAxisBuilds;
        // The first press is a real one and the next two are marked as auto-repeat, which is how a
        // held key arrives from Qt.
        for (int i = 0; i < 3; i++)
            send(QEvent::KeyPress, i > 0);
        EXPECT_EQ(p->m_Counters.uAxisBuilds, uAxis) << "nothing loaded while the key is held";
        const STKPTR stepped = p->Stock();
        EXPECT_FALSE(stepped == m_share);
        if (bReleaseHere) {
            send(QEvent::KeyRelease, false);
            pOther->SetFocus();
        } else {
            pOther->SetFocus();
            ProcessMessages();
            send(QEvent::KeyRelease, false); // the window with the focus gets it
        }
        ProcessMessages();
        ASSERT_FALSE(p->Focused());
        EXPECT_EQ(p->m_Counters.uAxisBuilds, uAxis + 1) << "loaded once";
        // The count alone would not tell which instrument was loaded. The agent has to be open on
        // the one the last press stepped to.
        const CDataAgent* pAgent = AgentOf(p->m_hAgent);
        ASSERT_NE(pAgent, nullptr);
        EXPECT_TRUE(pAgent->m_stock == stepped) << "over the instrument it names";
        // The focus comes back and goes again: nothing is loaded again.
        p->SetFocus();
        ProcessMessages();
        pOther->SetFocus();
        ProcessMessages();
        EXPECT_EQ(p->m_Counters.uAxisBuilds, uAxis + 1);
    }
}

// Deletes pane 2 of four and follows what moves: the heights, the pane pointers, the stored names,
// the ratios and the checked layout item. The selection is kept after a No, so the second Delete
// asks about the same pane.
TEST_F(TechInputTest, DeletingASubPaneAsksAndGivesItsHeightToThePanesAbove)
{
    TTechForm* p = OpenChart(m_share, 4);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->PaneCount(), 4);
    // Gives the panes known heights, 200 + 60 + 60 + 60 = 380, so the result can be stated
    // exactly. The freed 60 go to the main pane, which becomes 260.
    auto SetHeights = [p] {
        int y = p->m_rcChart.top + g_nTitleHeight;
        const int h[4] = {200, 60, 60, 60};
        for (int i = 0; i < 4; i++) {
            p->m_rcPanes[i].top = y;
            // The assignment also advances y, so the bottom of one pane becomes the top of the
            // next and the panes join without a gap.
            p->m_rcPanes[i].bottom = y += h[i];
        }
    };
    SetHeights();
    CMqIndex* pPane2 = p->m_apPanes[2];
    CMqIndex* pPane3 = p->m_apPanes[3];
    ASSERT_TRUE(pPane2 && pPane3);
    pPane2->m_bSelected = 1;
    {
        // The recorder answers the question with its constructor argument and keeps the call. The
        // braces end it before the one with the other answer is set up.
        CMsgBoxRecorder boxes(IDNO);
        Key(p, VK_DELETE);
        ASSERT_EQ(boxes.m_aCalls.size(), 1u);
        // The whole string is compared, including the two blanks at its end.
        EXPECT_EQ(boxes.m_aCalls[0].sText, "删除副图？  ");
        EXPECT_EQ(boxes.m_aCalls[0].uType & (MB_YESNO | MB_ICONQUESTION), UINT(MB_YESNO | MB_ICONQUESTION));
        EXPECT_EQ(p->PaneCount(), 4) << "No keeps the pane";
    }
    {
        CMsgBoxRecorder boxes(IDYES);
        // Read before the delete, because the names move down one place with the panes: name 3 has
        // to turn up at index 2.
        const std::string sName3 = p->m_Attr.m_aszAreaNames[3];
        Key(p, VK_DELETE);
        ASSERT_EQ(boxes.m_aCalls.size(), 1u);
        ASSERT_EQ(p->PaneCount(), 3);
        EXPECT_EQ(p->m_rcPanes[0].bottom - p->m_rcPanes[0].top, 260);
        EXPECT_EQ(p->m_rcPanes[1].bottom - p->m_rcPanes[1].top, 60);
        EXPECT_EQ(p->m_rcPanes[2].bottom - p->m_rcPanes[2].top, 60);
        EXPECT_EQ(p->m_rcPanes[1].top, p->m_rcPanes[0].bottom);
        EXPECT_EQ(p->m_apPanes[2], pPane3) << "the pane below moved up";
        EXPECT_EQ(p->m_apPanes[3], nullptr);
        EXPECT_EQ(std::string(p->m_Attr.m_aszAreaNames[2]), sName3);
        // The pane heights still add up to 380, so the main pane's share is 260 / 380.
        EXPECT_NEAR(p->m_dRatios[0], 260.0 / 380, 1e-9);
        // The selected pane index must stay inside the smaller pane count, otherwise it would name
        // a pane that is gone.
        EXPECT_LT(p->m_nSelPane, 3);
        EXPECT_TRUE(p->N9->Checked()) << "the three-pane layout item";
    }
    // Nothing selected: nothing asked.
    CMsgBoxRecorder boxes(IDYES);
    Key(p, VK_DELETE);
    EXPECT_TRUE(boxes.m_aCalls.empty());
    EXPECT_EQ(p->PaneCount(), 3);
}

// Delete removes one thing for each press, in a fixed order. A selected indicator chained to the
// main one goes first and without a question; only then is a selected sub pane asked about.
TEST_F(TechInputTest, DeletingTheChainedMaOnKSwitchesTheSettingOff)
{
    TTechForm* p = OpenChart(m_share, 2);
    ASSERT_NE(p, nullptr);
    p->SetIndex("MA", 1);
    CMqIndex* pHead = p->m_apPanes[0];
    ASSERT_TRUE(pHead && pHead->m_pNextIndex);
    ASSERT_EQ(g_bMaOnK, 1);
    // Both are selected on purpose, so that the first Delete has to choose between them.
    pHead->m_pNextIndex->m_bSelected = 1;
    p->m_apPanes[1]->m_bSelected = 1;
    CMsgBoxRecorder boxes(IDYES);
    Key(p, VK_DELETE);
    EXPECT_TRUE(boxes.m_aCalls.empty()) << "the chained indicator goes before a selected pane is asked about";
    EXPECT_EQ(p->PaneCount(), 2);
    EXPECT_EQ(pHead->m_pNextIndex, nullptr);
    EXPECT_EQ(g_bMaOnK, 0);
    char sz[8] = {};
    // The setting has to reach the profile file as well as the global. The default is an empty
    // string, so an absent entry would not pass as "0".
    GetPrivateProfileString("PARAMETER", "MaOnK", "", sz, sizeof sz, SettingsPath().c_str());
    EXPECT_STREQ(sz, "0");
    // The main indicator itself is never deleted: the selected pane is next.
    pHead->m_bSelected = 1;
    // The main indicator and pane 1 are both selected now. Delete passes over the main one, asks
    // its single question and removes the pane.
    Key(p, VK_DELETE);
    EXPECT_EQ(p->m_apPanes[0], pHead);
    EXPECT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(p->PaneCount(), 1);
}

// Counts the paints along with the selection flag: a press repaints only if it changes what is
// selected.
TEST_F(TechInputTest, APressOnACandleSelectsTheMainIndicatorAndAnEmptyPressClearsIt)
{
    TTechForm* p = OpenChart(m_share);
    ASSERT_NE(p, nullptr);
    CMqIndex* pHead = p->m_apPanes[0];
    ASSERT_NE(pHead, nullptr);
    const int iSlot = static_cast<int>(p->m_nTimes) - 10;
    const POINT pt = p->CrossTarget(iSlot); // the candle's close
    // A target on the row where the pointer already rests would not show that the press was aimed
    // at the candle's close.
    ASSERT_NE(pt.y, p->m_ptHover.y);
    const uint32_t uPaints = p->m_Counters.uPaints;
    ClickAt(p, QPoint(pt.x, pt.y));
    p->Update();
    EXPECT_EQ(pHead->m_bSelected, 1);
    EXPECT_EQ(p->m_Counters.uPaints, uPaints + 1) << "a selection repaints";
    // Right of the newest bar nothing is hit: the press clears the selection.
    const RECT rcPlot = p->PanePlotRect(0);
    ClickAt(p, QPoint(rcPlot.right - 3, pt.y));
    p->Update();
    EXPECT_EQ(pHead->m_bSelected, 0);
    EXPECT_EQ(p->m_Counters.uPaints, uPaints + 2);
    ClickAt(p, QPoint(rcPlot.right - 3, pt.y));
    p->Update();
    EXPECT_EQ(p->m_Counters.uPaints, uPaints + 2) << "nothing to clear, nothing painted";
}

// Drags the divider between panes 1 and 2, which share 200 px. The new height follows the
// pointer's position and not the distance from the press, so letting go at -30 gives 70 and 130
// whether the press was at -1 or at +1. Past a limit one pane stops at 32 and the other takes 168.
TEST_F(TechInputTest, DividerDragKeepsBothPanesAtLeast32High)
{
    TTechForm* p = OpenChart(m_share, 3);
    ASSERT_NE(p, nullptr);
    // Panes 1 and 2 are 100 px each.
    const int y0 = p->m_rcChart.top + g_nTitleHeight;
    const int yEnd = p->m_rcChart.bottom - g_nTimeAxisHeight;
    // The panes are set by hand to tile the space between the title and the time axis, which makes
    // every expected height a round number.
    p->m_rcPanes[0] = RECT {p->m_rcChart.left, y0, p->m_rcChart.right, yEnd - 200};
    p->m_rcPanes[1] = RECT {p->m_rcChart.left, yEnd - 200, p->m_rcChart.right, yEnd - 100};
    p->m_rcPanes[2] = RECT {p->m_rcChart.left, yEnd - 100, p->m_rcChart.right, yEnd};
    const int x = (p->m_rcChart.left + p->m_rcChart.right) / 2;
    const int h0 = p->m_rcPanes[0].bottom - p->m_rcPanes[0].top;
    struct Case {
        int yPress;  // relative to pane 1's bottom
        int yTo;     // where the pointer is let go, relative to pane 1's bottom
        bool bGrab;
        int h1, h2;  // heights after the release
    } cases[] = {
        {-1, -200, true, 32, 168}, // up past the limit
        {-1, +200, true, 168, 32}, // down past the limit
        {-1, -30, true, 70, 130},
        {+1, -30, true, 70, 130},  // 1 px into pane 2: within 2 px of its top
        {+2, -30, false, 100, 100},
        {-2, -30, false, 100, 100},
    };
    for (const Case& c : cases) {
        // Puts both panes back to 100 px, since the previous case has moved the divider.
        p->m_rcPanes[1].bottom = p->m_rcPanes[2].top = yEnd - 100;
        p->m_rcPanes[1].top = yEnd - 200;
        p->BuildLayout();
        p->PaintChart();
        p->Present();
        const int yDiv = p->m_rcPanes[1].bottom;
        MousePress(p, QPoint(x, yDiv + c.yPress));
        // The field holds the index of the pane below the divider, so the one between panes 1 and
        // 2 is 2, and 0 means that no drag is going on. A press is taken within 1 px either side
        // of the edge, and no longer at 2 px.
        EXPECT_EQ(p->m_nDragDivider != 0, c.bGrab) << c.yPress;
        if (c.bGrab) {
            EXPECT_EQ(p->m_nDragDivider, 2);
        }
        MouseMoveTo(p, QPoint(x, yDiv + c.yTo), Qt::LeftButton);
        MouseRelease(p, QPoint(x, yDiv + c.yTo));
        ProcessMessages();
        EXPECT_EQ(p->m_nDragDivider, 0);
        EXPECT_EQ(p->m_rcPanes[1].bottom - p->m_rcPanes[1].top, c.h1) << c.yPress << " " << c.yTo;
        EXPECT_EQ(p->m_rcPanes[2].bottom - p->m_rcPanes[2].top, c.h2) << c.yPress << " " << c.yTo;
        EXPECT_EQ(p->m_rcPanes[0].bottom - p->m_rcPanes[0].top, h0) << "the other pane keeps its height";
        EXPECT_FALSE(GetClipCursor(nullptr)) << "the release frees the pointer";
        if (c.bGrab) {
            // The ratios are shares of the height of all three panes together, h0 + 200, and not
            // of the two panes being dragged.
            EXPECT_NEAR(p->m_dRatios[1], c.h1 / double(h0 + 200), 1e-9);
            EXPECT_NEAR(p->m_dRatios[2], c.h2 / double(h0 + 200), 1e-9);
        }
        // A press that misses the divider lands in a plot, where a rubber band can start. The flag
        // is cleared by hand so that no case inherits it.
        p->m_bRubber = 0;
    }
}

// Starts drags by calling the mouse handler directly, so no release follows. Losing the focus must
// then end the drag, free the pointer and apply the last position the drag reached.
TEST_F(TechInputTest, ADividerDragWhoseReleaseNeverComesEndsOnFocusLoss)
{
    TTechForm* p = OpenChart(m_share, 2);
    ASSERT_NE(p, nullptr);
    const int x = (p->m_rcChart.left + p->m_rcChart.right) / 2;
    const int yDiv = p->m_rcPanes[0].bottom;
    p->FormMouseDown(p, mbLeft, 0, x, yDiv);
    ASSERT_EQ(p->m_nDragDivider, 1);
    EXPECT_TRUE(GetClipCursor(nullptr)) << "the drag confines the pointer";
    // The pointer left (which frees it): the drag still keeps its limits itself.
    MouseLeft(p->Handle());
    EXPECT_FALSE(GetClipCursor(nullptr));
    p->FormMouseMove(p, 0, x, p->m_rcPanes[0].top - 100);
    // The pointer is 100 px above the pane, but the divider line stops where pane 0 would still be
    // 32 px high. The limit thus comes from the drag itself and not from the pointer clip, which
    // is already gone.
    EXPECT_EQ(p->m_ptCross.y, p->m_rcPanes[0].top + 32);
    p->FormMouseMove(p, 0, x, yDiv - 40);
    // Sent rather than posted, so the drag has ended when the call returns.
    SendMessage(p->Handle(), WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(p->m_nDragDivider, 0);
    EXPECT_FALSE(GetClipCursor(nullptr));
    EXPECT_EQ(p->m_rcPanes[0].bottom, yDiv - 40) << "the drag ends where the pointer last was";
    EXPECT_EQ(p->m_rcPanes[1].top, yDiv - 40);
    // A rubber band likewise.
    p->FormMouseDown(p, mbLeft, 0, x, p->m_rcPanes[0].top + 40);
    ASSERT_EQ(p->m_bRubber, 1);
    SendMessage(p->Handle(), WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(p->m_bRubber, 0);
    EXPECT_FALSE(GetClipCursor(nullptr));
}

// The pane zoom, whose hot key works while the button is held, ends under a divider drag:
// the chart shrinks to its place in the page, and the release, where the pointer was on the
// zoomed chart, keeps to the panes as they now stand. Every pane stays inside the chart and
// the ratios within 0 to 1, also after the next layout. So it goes when the pane count
// changes under the drag; a drag whose divider went ends without moving a pane.
TEST_F(TechInputTest, ADividerReleasedAfterTheChartWasLaidOutAnewKeepsThePanesInside)
{
    // Checks the rules every layout has to keep: the panes tile the space from the title to the
    // time axis without gaps, none is below the minimum height, and the ratios lie in 0 to 1 and
    // add up to 1.
    auto expectInside = [](TTechForm* p, const char* szWhen) {
        SCOPED_TRACE(szWhen);
        const int n = p->PaneCount();
        EXPECT_EQ(p->m_rcPanes[0].top, p->m_rcChart.top + g_nTitleHeight);
        EXPECT_EQ(p->m_rcPanes[n - 1].bottom, p->m_rcChart.bottom - g_nTimeAxisHeight);
        double dSum = 0;
        for (int i = 0; i < n; i++) {
            EXPECT_GE(p->m_rcPanes[i].bottom - p->m_rcPanes[i].top, kMinPaneHeight) << "pane " << i;
            if (i > 0) {
                EXPECT_EQ(p->m_rcPanes[i].top, p->m_rcPanes[i - 1].bottom) << "pane " << i;
            }
            EXPECT_GE(p->m_dRatios[i], 0.0) << "pane " << i;
            EXPECT_LE(p->m_dRatios[i], 1.0) << "pane " << i;
            dSum += p->m_dRatios[i];
        }
        EXPECT_NEAR(dSum, 1.0, 1e-9);
    };
    TTechForm* p = OpenChart(m_share, 2);
    ASSERT_NE(p, nullptr);
    PostMessage(m_pPage->Handle(), UM_PANE_SPLIT_H, 0, p->PaneParam()); // a new pane below the chart
    ProcessMessages();
    ASSERT_EQ(m_pPage->m_Panes.size(), 2u);
    const int hPlaced = p->m_rcChart.bottom - p->m_rcChart.top;
    PostMessage(m_pPage->Handle(), UM_PANE_ZOOM, 0, p->PaneParam());
    ProcessMessages();
    // The zoomed chart has to be clearly taller than its place in the page, so that a point low in
    // it lies outside the chart once the zoom ends.
    ASSERT_GT(p->m_rcChart.bottom - p->m_rcChart.top, hPlaced + 100) << "the zoomed chart takes the page";
    const int x = (p->m_rcChart.left + p->m_rcChart.right) / 2;
    const int yDiv = p->m_rcPanes[0].bottom;
    MousePress(p, QPoint(x, yDiv));
    ASSERT_EQ(p->m_nDragDivider, 1);
    // 40 px above the pane's bottom is a permitted position, so the drag is not yet at its limit
    // when the zoom ends.
    const int yTo = p->m_rcPanes[1].bottom - 40; // low in the zoomed chart
    MouseMoveTo(p, QPoint(x, yTo), Qt::LeftButton);
    PostMessage(m_pPage->Handle(), UM_PANE_RESTORE, 0, p->PaneParam());
    ProcessMessages();
    ASSERT_EQ(p->m_rcChart.bottom - p->m_rcChart.top, hPlaced) << "the zoom ended";
    ASSERT_EQ(p->m_nDragDivider, 1) << "the button is still held";
    EXPECT_LT(p->m_ptCross.y, p->m_rcChart.bottom - g_nTimeAxisHeight) << "the divider line stays in the chart";
    // The release still carries the coordinates of the zoomed chart, which are now below the small
    // one. They have to be limited against the present panes before they are applied.
    MouseRelease(p, QPoint(x, yTo));
    ProcessMessages();
    EXPECT_EQ(p->m_nDragDivider, 0);
    EXPECT_FALSE(GetClipCursor(nullptr));
    expectInside(p, "at the release");
    EXPECT_EQ(p->m_rcPanes[1].bottom - p->m_rcPanes[1].top, kMinPaneHeight) << "the divider went as low as it may";
    // Resizing the host makes the chart place its panes again from the stored ratios, so a ratio
    // that did not match the pane heights would show here.
    m_pHost->SetBounds(0, 0, 900, 700); // the next layout, from the ratios
    ProcessMessages();
    expectInside(p, "after the next layout");

    // Two panes become three under the drag: the divider keeps to the new, lower pane 1.
    MousePress(p, QPoint(x, p->m_rcPanes[0].bottom));
    ASSERT_EQ(p->m_nDragDivider, 1);
    // Leaves 34 px below the divider, just over the minimum of 32.
    MouseMoveTo(p, QPoint(x, p->m_rcPanes[1].bottom - 34), Qt::LeftButton);
    // The layout item is clicked while the button is down, so the panes are replaced in the middle
    // of the drag.
    p->N9->Click();
    ASSERT_EQ(p->PaneCount(), 3);
    MouseRelease(p, QPoint(x, p->m_rcChart.bottom - g_nTimeAxisHeight - 40));
    ProcessMessages();
    expectInside(p, "three panes");
    // Three become one: the drag of the divider that went ends, no pane moved.
    MousePress(p, QPoint(x, p->m_rcPanes[1].bottom));
    ASSERT_EQ(p->m_nDragDivider, 2);
    // The divider being dragged was the upper edge of pane 2. With a single pane left it no longer
    // exists, so the drag has to end here without waiting for the release.
    p->N7->Click();
    ASSERT_EQ(p->PaneCount(), 1);
    EXPECT_EQ(p->m_nDragDivider, 0);
    EXPECT_FALSE(GetClipCursor(nullptr));
    // The release arrives with no drag going on and must leave the one pane as it is.
    MouseRelease(p, QPoint(x, p->m_rcChart.top + 60));
    ProcessMessages();
    expectInside(p, "one pane");
}

// Follows the drag at a pitch of 6. A move of 13 px is two whole bars: it fixes the position at
// nAuto and puts the drag point at 12. Going on to 30 is 18 px further, three bars, so nAuto - 3.
// Back at 24 it is nAuto - 2, and back at 0 four more bars pass the automatic slot, which gives
// -1.
TEST_F(TechInputTest, TimeAxisDragMovesInWholeBars)
{
    TTechForm* p = OpenChart(m_share);
    ASSERT_NE(p, nullptr);
    p->SetZoomLevel(16); // pitch 6
    // 8 px above the chart's bottom lies in the time-axis strip, where a press starts the axis
    // drag instead of a rubber band.
    const int y = p->m_rcChart.bottom - 8;
    const int x0 = (p->m_rcChart.left + p->m_rcChart.right) / 2;
    const int32_t nAuto = static_cast<int32_t>(p->AutoFirstBar());
    ASSERT_GT(nAuto, 20);
    MousePress(p, QPoint(x0, y));
    ASSERT_EQ(p->m_bAxisDrag, 1);
    MouseMoveTo(p, QPoint(x0 + 5, y), Qt::LeftButton);
    EXPECT_EQ(p->m_nFirstBar, -1) << "less than a pitch does nothing";
    MouseMoveTo(p, QPoint(x0 + 13, y), Qt::LeftButton);
    EXPECT_EQ(p->m_nFirstBar, nAuto) << "the first whole bar freezes the position";
    EXPECT_EQ(p->m_ptCross.x, x0 + 12) << "the drag point advances by whole bars";
    MouseMoveTo(p, QPoint(x0 + 30, y), Qt::LeftButton);
    EXPECT_EQ(p->m_nFirstBar, nAuto - 3);
    MouseMoveTo(p, QPoint(x0 + 24, y), Qt::LeftButton);
    EXPECT_EQ(p->m_nFirstBar, nAuto - 2) << "back to the right: newer bars";
    MouseMoveTo(p, QPoint(x0, y), Qt::LeftButton);
    EXPECT_EQ(p->m_nFirstBar, -1) << "reaching the automatic slot follows the newest bars";
    MouseRelease(p, QPoint(x0, y));
    EXPECT_EQ(p->m_bAxisDrag, 0);
    // An x of -1 marks that there is no cross point, so nothing of the drag is left after the
    // release.
    EXPECT_EQ(p->m_ptCross.x, -1);
}

// Drags bands of several widths at pitch 6 over a plot of 610 px. A band of 24 px changes nothing
// and one of 25 px zooms, so it has to be wider than 24. A band of 300 px covers about 50 bars,
// which leaves some 12 px for each and ends at level 20, while the narrow ones end at the top
// level.
TEST_F(TechInputTest, RubberBandZoomsToTheSelectedBars)
{
    TTechForm* p = OpenChart(m_share);
    ASSERT_NE(p, nullptr);
    p->SetZoomLevel(16);
    SetPlotWidth(p, 610);
    const RECT rcPlot = p->PanePlotRect(0);
    const int y = rcPlot.top + 30;
    struct Case {
        int w;
        int iLevel;
    } cases[] = {{120, 28}, {24, 16}, {-120, 28}, {25, 28}, {300, 20}};
    for (const Case& c : cases) {
        p->m_nZoomLevel = 16;
        p->m_nFirstBar = -1;
        p->BuildLayout();
        p->PaintChart();
        // A negative width is dragged from right to left. The start is moved right by that width,
        // so every band has its left edge 100 px into the plot.
        const int xStart = c.w > 0 ? rcPlot.left + 100 : rcPlot.left + 100 - c.w;
        const int iFirstBefore = static_cast<int>(p->FirstVisibleBar());
        MousePress(p, QPoint(xStart, y));
        ASSERT_EQ(p->m_bRubber, 1) << c.w;
        MouseMoveTo(p, QPoint(xStart + c.w, y + 40), Qt::LeftButton);
        // Element 2 holds the x of the moving corner and element 3 its y. Elements are not sorted
        // during the drag, so for a leftward band this x is the smaller one.
        EXPECT_EQ(p->m_rcRubber[2], xStart + c.w);
        MouseRelease(p, QPoint(xStart + c.w, y + 40));
        EXPECT_EQ(p->m_bRubber, 0);
        EXPECT_EQ(p->m_nZoomLevel, c.iLevel) << c.w;
        if (c.iLevel != 16) {
            // The left edge is 100 px in and 100 / 6 is 16 whole bars, so the new first bar is 16
            // after the old one, in whichever direction the band was drawn.
            EXPECT_EQ(p->m_nFirstBar, iFirstBefore + 16) << "the chart starts at the band's left edge";
        } else {
            EXPECT_EQ(p->m_nFirstBar, -1);
        }
    }
    // The band is confined to the pane's plot.
    MousePress(p, QPoint(rcPlot.left + 100, y));
    MouseMoveTo(p, QPoint(rcPlot.right + 500, p->m_rcChart.bottom + 100), Qt::LeftButton);
    // The plot's right and bottom are exclusive, so the last pixel a band may reach is one less.
    EXPECT_EQ(p->m_rcRubber[2], rcPlot.right - 1);
    EXPECT_EQ(p->m_rcRubber[3], rcPlot.bottom - 1);
    MouseRelease(p, QPoint(rcPlot.right - 1, rcPlot.bottom - 1));
}

// Writes one information item for a known bar, so that the same x position can be double-clicked
// on the mark row and then off it, and the two actions compared.
TEST_F(TechInputTest, DoubleClickOnTheMarkRowOpensTheItemsElsewhereTogglesTheCrossHair)
{
    TTechForm* p = OpenChart(m_share);
    ASSERT_NE(p, nullptr);
    const int iSlot = static_cast<int>(p->m_nTimes) - 20;
    const PackedDateTime t = p->m_pTimes[iSlot];
    // One information item on that day.
    const NameTableRow* pRow = GetNameRow(m_share);
    ASSERT_NE(pRow, nullptr);
    char szPath[MAX_PATH_LEN];
    ASSERT_TRUE(StockFilePath(szPath, g_apMarkets[m_share.m_byMarket]->m_sInfo, "base", pRow->m_szCode, "2.idx"));
    // The path is cut after its last backslash to get the folder, which has to exist before the
    // file can be written.
    ASSERT_TRUE(CreateFolderPath(std::string(szPath).substr(0, std::string(szPath).rfind('\\') + 1).c_str()));
    std::vector<unsigned char> data(kInfoMarkSize, 0);
    const uint32_t uDate = DateTimeYear(t) * 10000 + DateTimeMonth(t) * 100 + DateTimeDay(t);
    // The record keeps its date at byte 3 as one decimal number, year * 10000 + month * 100 + day,
    // and a text from byte 11. The date has to be that of the chosen bar for the mark to belong to
    // it.
    std::memcpy(&data[3], &uDate, 4);
    std::memcpy(&data[11], "news", 4);
    ASSERT_TRUE(WriteFileReplacing(szPath, data.data(), data.size()));
    // The chart opened before the file existed, so the marks are loaded again. One mark shows that
    // the record was read.
    p->LoadInfoMarks(false);
    ASSERT_EQ(p->m_nMarks, 1u);
    p->BuildLayout();
    p->PaintChart();

    const int x = p->SlotCentreX(iSlot);
    const int yMarks = p->m_rcPanes[0].top + g_nBarShift + 2;
    MouseMoveTo(p, QPoint(x, yMarks));
    MouseDoubleClick(p, QPoint(x, yMarks));
    ProcessMessages();
    ASSERT_NE(g_pInfoLinkDlg, nullptr);
    EXPECT_TRUE(g_pInfoLinkDlg->Visible());
    EXPECT_EQ(g_pInfoLinkDlg->m_iKind, 2);
    EXPECT_EQ(p->m_bCross, 0) << "the mark row does not toggle the cross-hair";
    g_pInfoLinkDlg->Hide();

    // Off the mark row: the cross-hair and the numbers panel come and go together.
    const QPoint ptPlot(x, p->m_rcPanes[0].top + 80);
    MouseMoveTo(p, ptPlot);
    MouseDoubleClick(p, ptPlot);
    ProcessMessages();
    EXPECT_EQ(p->m_bCross, 1);
    EXPECT_TRUE(p->Panel2->Visible());
    EXPECT_EQ(p->m_nCursorBar, iSlot);
    EXPECT_FALSE(g_pInfoLinkDlg->Visible());
    // The same point is double-clicked again without a move, so the cross-hair goes off with the
    // pointer still on the bar. The cursor slot must be dropped too.
    MouseDoubleClick(p, ptPlot);
    ProcessMessages();
    EXPECT_EQ(p->m_bCross, 0);
    EXPECT_FALSE(p->Panel2->Visible());
    EXPECT_EQ(p->m_nCursorBar, -1);
}

// Distinguishes a press that changes the selected pane from one on the pane already selected: the
// first leaves the selected indicator alone, the second clears it.
TEST_F(TechInputTest, ClickingASubPaneAxisSelectsThatPaneAndNothingElse)
{
    TTechForm* p = OpenChart(m_share, 3);
    ASSERT_NE(p, nullptr);
    ASSERT_GT(p->AxisWidth(), 0);
    p->m_apPanes[0]->m_bSelected = 1;
    // Starting from pane 1 makes the press on the axis of pane 2 a real change.
    p->m_nSelPane = 1;
    const RECT rcAxis = p->PaneAxisRect(2);
    const QPoint pt((rcAxis.left + rcAxis.right) / 2, (rcAxis.top + rcAxis.bottom) / 2);
    ClickAt(p, pt);
    EXPECT_EQ(p->m_nSelPane, 2);
    EXPECT_EQ(p->m_apPanes[0]->m_bSelected, 1) << "the first press only selects the pane";
    EXPECT_EQ(p->m_bRubber, 0);
    // A second press on the selected pane's axis clears the indicator selection.
    ClickAt(p, pt);
    EXPECT_EQ(p->m_nSelPane, 2);
    EXPECT_EQ(p->m_apPanes[0]->m_bSelected, 0);
    // A press on a pane's title selects its indicator; one in the main pane keeps the pane.
    const RECT& r1 = p->m_apPanes[1]->m_rcTitle;
    // The title rectangle has to have a width before its middle can be clicked.
    ASSERT_GT(r1.right, r1.left);
    ClickAt(p, QPoint(r1.left + 2, (r1.top + r1.bottom) / 2));
    EXPECT_EQ(p->m_apPanes[1]->m_bSelected, 1);
    EXPECT_EQ(p->m_nSelPane, 1);
    const RECT& r0 = p->m_apPanes[0]->m_rcTitle;
    ClickAt(p, QPoint(r0.left + 2, (r0.top + r0.bottom) / 2));
    EXPECT_EQ(p->m_apPanes[0]->m_bSelected, 1);
    EXPECT_EQ(p->m_apPanes[1]->m_bSelected, 0);
    // Selecting the main indicator moves the indicator selection only. The pane index stays at the
    // sub pane chosen last.
    EXPECT_EQ(p->m_nSelPane, 1);
}

// Compares the pointer mode on the strip, on the divider and beside it. The divider takes one
// pixel row either side of the pane edge and the rows at 2 px belong to the plots, the same reach
// as for a press that starts a drag.
TEST_F(TechInputTest, HoverModesOverTheStripAndTheDividers)
{
    TTechForm* p = OpenChart(m_share, 2);
    ASSERT_NE(p, nullptr);
    const int x = (p->m_rcChart.left + p->m_rcChart.right) / 2;
    struct Case {
        int y;
        int iMode;
    } cases[] = {
        {p->m_rcChart.bottom - 8, 7},
        {p->m_rcPanes[0].bottom - 1, 4},
        {p->m_rcPanes[1].top + 1, 4},
        {p->m_rcPanes[1].top + 2, 0},
        {p->m_rcPanes[0].bottom - 2, 0},
        {p->m_rcPanes[0].top + 60, 0},
    };
    for (const Case& c : cases) {
        MouseMoveTo(p, QPoint(x, c.y));
        EXPECT_EQ(p->m_nCursor, c.iMode) << c.y;
    }
}

namespace {

// Keeps the page messages the chart posts instead of letting the page act on them.
class CPostedToPage {
public:
    CPostedToPage()
    {
        // The filter sees messages before they are dispatched. The three listed ones are kept and
        // swallowed; for others it returns false and they go on as usual. It captures this, so the
        // object must not be copied or moved while the filter is set.
        SetMessageFilter([this](MSG& msg) {
            if (msg.message != UM_PANE_SHOW_TREND && msg.message != UM_PANE_BACK && msg.message != UM_PANE_SHOW_BOARD)
                return false;
            m_aMsgs.push_back(msg);
            return true;
        });
    }
    // Sets no filter rather than an earlier one, so two of these objects must not be alive at the
    // same time.
    ~CPostedToPage() { SetMessageFilter(nullptr); }
    CPostedToPage(const CPostedToPage&) = delete;
    CPostedToPage& operator=(const CPostedToPage&) = delete;
    std::vector<MSG> m_aMsgs;
};

} // namespace

// Runs Enter over the combinations of cycle, cross-hair and property bit. The trend needs a day
// chart and the cross-hair together, else the board is asked for. With bit 0x200 set nothing is
// posted and Enter toggles the cross-hair.
TEST_F(TechInputTest, EnterOpensTheDayTrendOnlyFromADayChartWithTheCrossHair)
{
    struct Case {
        int iCycle;
        bool bCross;
        uint32_t uProperty;
        UINT uPosted;   // 0: nothing posted
        bool bCrossAfter;
    } cases[] = {
        {CYC_DAY, true, 0, UM_PANE_SHOW_TREND, true},
        {CYC_5MIN, true, 0, UM_PANE_SHOW_BOARD, true}, // never a trend from minutes
        {CYC_DAY, false, 0, UM_PANE_SHOW_BOARD, false},
        {CYC_5MIN, false, 0x200, 0, true},             // the double-click action instead
        {CYC_5MIN, true, 0x200, 0, false},
    };
    for (const Case& c : cases) {
        TTechForm* p = OpenChart(m_share, 1, c.iCycle);
        ASSERT_NE(p, nullptr);
        p->m_Attr.m_uProperty |= c.uProperty;
        const int iSlot = static_cast<int>(p->m_nTimes) - 3;
        if (c.bCross) {
            CrossOn(p, iSlot);
            p->Panel2->Show();
        }
        const POINT pt {p->SlotCentreX(iSlot), p->m_rcPanes[0].top + 60};
        p->m_ptHover = pt;
        const POINT ptScreen = p->ClientToScreen(pt);
        // The real pointer is put on the same bar as the hover point, so the bar that Enter acts
        // on is the same whichever of the two is read.
        SetCursorPos(ptScreen.x, ptScreen.y);
        CPostedToPage posted;
        Key(p, VK_RETURN);
        if (c.uPosted == 0) {
            EXPECT_TRUE(posted.m_aMsgs.empty()) << c.iCycle;
        } else {
            ASSERT_EQ(posted.m_aMsgs.size(), 1u) << c.iCycle;
            EXPECT_EQ(posted.m_aMsgs[0].message, c.uPosted) << c.iCycle;
            if (c.uPosted == UM_PANE_SHOW_TREND) {
                // The message carries the time of the bar under the pointer, which tells the
                // receiver which day to open.
                EXPECT_EQ(posted.m_aMsgs[0].wParam, p->m_pTimes[iSlot]);
            }
        }
        EXPECT_EQ(p->m_bCross != 0, c.bCrossAfter) << c.iCycle << " " << c.uProperty;
        // The next case needs a chart with its own cycle and without the property bit added here,
        // so the host is closed.
        CloseHost();
    }
}

// Each Esc undoes one layer: first the cross-hair with its panel, then the overlays, and only when
// neither is left is the page asked to go back.
TEST_F(TechInputTest, EscapeClosesThePanelThenTheOverlaysThenGoesBack)
{
    TTechForm* p = OpenChart(m_share);
    ASSERT_NE(p, nullptr);
    CrossOn(p, static_cast<int>(p->m_nTimes) - 5);
    p->Panel2->Show();
    CPostedToPage posted;
    Key(p, VK_ESCAPE);
    EXPECT_FALSE(p->Panel2->Visible());
    EXPECT_EQ(p->m_bCross, 0);
    EXPECT_EQ(p->m_nCursorBar, -1);
    EXPECT_TRUE(posted.m_aMsgs.empty());

    // An overlay of other trading hours widens the time axis; Esc takes it away and keeps the
    // chart's left edge on the same time.
    const uint32_t uAlone = p->m_nTimes;
    p->AddOverlay(Stock(DEMO_MARKET_FUTURES, 0), true, true);
    p->BuildLayout();
    p->PaintChart();
    ASSERT_NE(p->m_pOverlays, nullptr);
    ASSERT_GT(p->m_nTimes, uAlone);
    p->m_nFirstBar = 40;
    // The time is remembered and not the index: when the axis loses the overlay's times, the same
    // moment lies at another slot.
    const PackedDateTime tLeft = p->m_pTimes[40];
    Key(p, VK_ESCAPE);
    EXPECT_EQ(p->m_pOverlays, nullptr);
    EXPECT_EQ(p->m_nTimes, uAlone);
    // A position of -1 would read before the start of the time array, so this has to stop the
    // test.
    ASSERT_GE(p->m_nFirstBar, 0);
    EXPECT_EQ(p->m_pTimes[p->m_nFirstBar], tLeft);
    EXPECT_TRUE(posted.m_aMsgs.empty());

    Key(p, VK_ESCAPE);
    ASSERT_EQ(posted.m_aMsgs.size(), 1u);
    EXPECT_EQ(posted.m_aMsgs[0].message, UINT(UM_PANE_BACK));
    EXPECT_EQ(posted.m_aMsgs[0].lParam, p->PaneParam());
}

// A click on the title of the second overlay must select that one alone, and Delete must take the
// selected overlay out of the list while the first stays at its head.
TEST_F(TechInputTest, TheSecondOverlaysTitleSelectsItAndDeleteRemovesOnlyIt)
{
    TTechForm* p = OpenChart(m_share);
    ASSERT_NE(p, nullptr);
    const STKPTR first = Stock(DEMO_MARKET_SH, 2), second = Stock(DEMO_MARKET_SH, 3);
    p->AddOverlay(first, true, true);
    p->AddOverlay(second, true, true);
    p->BuildLayout();
    p->PaintChart();
    p->Present();
    ASSERT_TRUE(p->m_pOverlays && p->m_pOverlays->next);
    COverlappedStock* pSecond = p->m_pOverlays->next;
    // The legend array is used as left, top, right, bottom. It is filled by painting, hence the
    // paint before the click.
    ASSERT_GT(pSecond->legend[2], pSecond->legend[0]) << "the painter placed the title";
    ClickAt(p, QPoint(pSecond->legend[0] + 2, (pSecond->legend[1] + pSecond->legend[3]) / 2));
    EXPECT_EQ(pSecond->index->m_bSelected, 1);
    EXPECT_EQ(p->m_pOverlays->index->m_bSelected, 0);
    EXPECT_EQ(p->m_apPanes[0]->m_bSelected, 0);
    Key(p, VK_DELETE);
    // The second overlay has been deleted, so from here its pointer must not be used. The list is
    // checked from its head.
    ASSERT_NE(p->m_pOverlays, nullptr);
    EXPECT_EQ(p->m_pOverlays->next, nullptr);
    EXPECT_EQ(p->m_pOverlays->stock.m_wRow, first.m_wRow);
    // The remaining overlay, once selected, goes the same way.
    p->m_pOverlays->index->m_bSelected = 1;
    Key(p, VK_DELETE);
    EXPECT_EQ(p->m_pOverlays, nullptr);
    EXPECT_NE(p->m_apPanes[0], nullptr);
}

// Runs code while the question is on screen and then answers Yes. The answer may be applied only
// if the pane that was asked about is still there, still selected and still shows the same
// instrument.
TEST_F(TechInputTest, ASubPaneDeleteIsDroppedWhenThePaneChangedWhileTheBoxWasUp)
{
    TTechForm* p = OpenChart(m_share, 3);
    ASSERT_NE(p, nullptr);
    struct Case {
        const char* szWhat;
        std::function<void(TTechForm*)> fnMeanwhile; // run while the box is up
        bool bDeleted;
    } cases[] = {
        {"the selection was cleared", [](TTechForm* q) { q->ClearSelections(); }, false},
        {"PgDn stepped to the next instrument",
         [](TTechForm* q) {
             WORD w = VK_NEXT;
             q->FormKeyDown(nullptr, w, 0);
         },
         false},
        {"the pane below took its place, selected",
         [](TTechForm* q) {
             // Place 1 now holds another pane that is also selected. The place and the selected
             // flag both look unchanged, so only the identity of the pane tells that the question
             // was about something else.
             std::swap(q->m_apPanes[1], q->m_apPanes[2]);
             q->m_apPanes[1]->m_bSelected = 1;
         },
         false},
        {"nothing changed", [](TTechForm*) {}, true},
    };
    for (const Case& c : cases) {
        p->ClearSelections();
        p->m_apPanes[1]->m_bSelected = 1;
        const int nBefore = p->PaneCount();
        std::vector<BYTE> aModal;
        // The recorder stands in for the box, so its body runs at the point where the user would
        // be choosing. It notes the modal flag, makes the change and answers Yes.
        const MessageBoxRecorder fnSaved =
            SetMessageBoxRecorder([&](HWND, const std::string&, const std::string&, UINT) {
                aModal.push_back(g_bModalDialog);
                c.fnMeanwhile(p);
                return IDYES;
            });
        Key(p, VK_DELETE);
        // The lambda refers to variables of this loop pass, so it has to be taken out before they
        // end.
        SetMessageBoxRecorder(fnSaved);
        ASSERT_EQ(aModal.size(), 1u) << c.szWhat;
        EXPECT_EQ(aModal[0], 1) << "the box runs under the modal flag";
        EXPECT_EQ(g_bModalDialog, 0) << "and puts it back";
        EXPECT_EQ(p->PaneCount(), c.bDeleted ? nBefore - 1 : nBefore) << c.szWhat;
    }
}

// Lines on panes 0, 1, 2, 3, 3, 2 lose the two on pane 2, at places 2 and 5. The others close up
// in their old order, and those from pane 3 are renumbered to 2.
TEST_F(TechInputTest, DeletingASubPaneTakesItsLinesAndMovesTheLinesBelowUpAPane)
{
    TTechForm* p = OpenChart(m_share, 4);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->PaneCount(), 4);
    const int aPanes[] = {0, 1, 2, 3, 3, 2};
    TLine* apLines[6] {};
    for (int k = 0; k < 6; k++) {
        // The local array keeps the original order for comparing. The chart removes two of these
        // lines, so afterwards only the entries that stayed are looked at.
        apLines[k] = p->m_apLines[k] = new TLine;
        apLines[k]->m_Context.m_nPane = aPanes[k];
    }
    p->m_nLines = 6;
    p->m_apPanes[2]->m_bSelected = 1;
    CMsgBoxRecorder boxes(IDYES);
    Key(p, VK_DELETE);
    ASSERT_EQ(p->PaneCount(), 3);
    ASSERT_EQ(p->m_nLines, 4u) << "the deleted pane's two lines went";
    const TLine* apWant[4] = {apLines[0], apLines[1], apLines[3], apLines[4]};
    const int aWantPanes[4] = {0, 1, 2, 2};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(p->m_apLines[k], apWant[k]) << k;
        EXPECT_EQ(p->m_apLines[k]->m_Context.m_nPane, aWantPanes[k]) << k;
    }
}

// Finds the level at which the bars only just fill the plot and zooms out one step from there. The
// scroll must then go back to following, and older bars are asked for once.
TEST_F(TechInputTest, ZoomingOutResetsTheScrollWhenTheBarsNoLongerFillThePlot)
{
    TTechForm* p = OpenChart(m_share);
    ASSERT_NE(p, nullptr);
    std::vector<std::string>& log = m_log;
    // A recording client takes the place of the network, so requests can be counted from the log.
    g_pHistoryClient = new CRecordingClient(&log);
    TUtilData::TechRecords = 1000000; // the agent may ask for more
    // rfind with position 0 matches at the start only, so this counts the log entries that begin
    // with "history".
    auto Requests = [&log] { return std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("history", 0) == 0; }); };
    const uint32_t N = p->m_nTimes;
    const int P = p->PlotWidth();
    // The lowest level whose bars fill 93 % of the plot: one lower they no longer do.
    auto Fills = [N, P](int iLevel) { return N >= static_cast<uint32_t>(std::trunc(P * 0.93 / ZoomPitch(iLevel))); };
    int z = 1;
    while (z < kZoomLevels - 1 && !Fills(z))
        z++;
    ASSERT_LT(z, kZoomLevels - 1);
    // If level 1 were filled already, the search would stop at once without having found the
    // border. This makes sure that the level below really falls short.
    ASSERT_FALSE(Fills(z - 1));
    p->m_nZoomLevel = z;
    p->m_nFirstBar = 3;
    p->BuildLayout();
    p->PaintChart();
    Key(p, VK_DOWN);
    EXPECT_EQ(p->m_nZoomLevel, z - 1);
    EXPECT_EQ(p->m_nFirstBar, -1) << "the scroll follows the newest bars";
    EXPECT_EQ(Requests(), 1) << "older bars asked for";

    // Enough bars: a position at or past the new automatic slot follows the newest bars, one
    // before it stays; nothing asked.
    p->m_nZoomLevel = 15;
    // Worked out at level 15, where the key ends, although each case starts from level 16. The new
    // automatic slot is the one that decides.
    const int32_t nAuto15 = static_cast<int32_t>(p->AutoFirstBar());
    ASSERT_GT(nAuto15, 10);
    struct Case {
        // At nAuto15 and one past it the position becomes -1; at nAuto15 - 1 it is kept, because
        // some bars to the right are still out of view.
        int32_t nFirst, nAfter;
    } cases[] = {{nAuto15, -1}, {nAuto15 + 1, -1}, {nAuto15 - 1, nAuto15 - 1}};
    for (const Case& c : cases) {
        p->m_nZoomLevel = 16;
        p->m_nFirstBar = c.nFirst;
        p->BuildLayout();
        p->PaintChart();
        Key(p, VK_DOWN);
        EXPECT_EQ(p->m_nZoomLevel, 15);
        EXPECT_EQ(p->m_nFirstBar, c.nAfter) << c.nFirst;
    }
    EXPECT_EQ(Requests(), 1);
}

// Without a cursor in view there is no bar to step from. Either key then puts the cursor on the
// last visible bar and leaves the scroll alone: scrolled to 10 that is slot 10 + V - 1, for Left
// as well as for Right.
TEST_F(TechInputTest, CrossHairKeysFromNoCursorOrAScrolledOutOneLandOnTheLastVisibleBar)
{
    TTechForm* p = OpenChart(m_share);
    ASSERT_NE(p, nullptr);
    p->SetZoomLevel(16);
    const int N = static_cast<int>(p->m_nTimes);
    const int V = static_cast<int>(p->PlotWidth() / ZoomPitch(16));
    // Even the view that starts at 100 then ends before the newest bar, so the last visible bar
    // and the newest one are different slots.
    ASSERT_GT(N, 120 + V);
    // A level of at least a pixel per bar whose bars leave room right of the newest.
    int zShort = 16;
    while (zShort > 0 && N * ZoomPitch(zShort) >= p->PlotWidth())
        zShort--;
    ASSERT_GE(ZoomPitch(zShort), 1.0);
    ASSERT_GT(zShort, 0);
    struct Case {
        const char* szWhat;
        int iLevel;
        int32_t nFirst;
        int iCursor; // -1: none
        WORD wKey;
        int iAfter;
    } cases[] = {
        {"no cursor, scrolled", 16, 10, -1, VK_RIGHT, 10 + V - 1},
        {"no cursor, Left", 16, 10, -1, VK_LEFT, 10 + V - 1},
        {"cursor left of the view", 16, 100, 50, VK_RIGHT, 100 + V - 1},
        {"cursor right of the view", 16, 10, 10 + V + 5, VK_LEFT, 10 + V - 1},
        {"no cursor, the bars short of the plot", zShort, -1, -1, VK_RIGHT, N - 1},
    };
    for (const Case& c : cases) {
        p->m_nZoomLevel = c.iLevel;
        p->m_nFirstBar = c.nFirst;
        p->BuildLayout();
        p->PaintChart();
        CrossOn(p, static_cast<int>(p->FirstVisibleBar()));
        // CrossOn has just put the cursor on the first visible slot. It is replaced here by the
        // state under test, none or one outside the view.
        p->m_nCursorBar = c.iCursor;
        Key(p, c.wKey);
        EXPECT_EQ(p->m_nFirstBar, c.nFirst) << c.szWhat << ": no scroll";
        EXPECT_EQ(p->m_nCursorBar, c.iAfter) << c.szWhat;
        EXPECT_EQ(p->m_ptCross.x, p->SlotCentreX(c.iAfter)) << c.szWhat;
    }
}

// Steps through a list of three: PgUp from 0 wraps to 2 and PgDn from 2 wraps to 0.
TEST_F(TechInputTest, PageKeysWrapThroughASharedInstrumentList)
{
    TTechForm* p = OpenChart(m_share);
    ASSERT_NE(p, nullptr);
    const std::vector<STKPTR> list = {Stock(DEMO_MARKET_SH, 2), m_share, Stock(DEMO_MARKET_SH, 3)};
    // The list the chart holds is released before its handle is overwritten, otherwise nothing
    // would release it.
    p->ReleaseSharedStocks();
    p->m_uSharedStocks = NewStockList(list);
    // The chart still shows the instrument at index 1 while the position says 0. The first PgUp
    // must go to 2, so stepping goes by the stored position and not by looking up the shown
    // instrument.
    p->m_nSharedPos = 0;
    struct Case {
        WORD wKey;
        int iPos;
    } cases[] = {{VK_PRIOR, 2}, {VK_NEXT, 0}, {VK_NEXT, 1}, {VK_PRIOR, 0}, {VK_PRIOR, 2}};
    for (const Case& c : cases) {
        Key(p, c.wKey);
        EXPECT_EQ(p->m_nSharedPos, c.iPos);
        // The position is also held in the chart's attributes, and the two must not drift apart.
        EXPECT_EQ(p->m_Attr.m_List.m_nListPos, c.iPos);
        EXPECT_TRUE(p->Stock() == list[static_cast<size_t>(c.iPos)]) << c.wKey << " " << c.iPos;
    }
    EXPECT_TRUE(p->m_nBars > 0) << "the key up loaded the instrument";
}

// While the list is shown, zoom and instrument keys must leave the chart as it is. The first Esc
// closes the list and only the second asks the page to go back.
TEST_F(TechInputTest, WithTheDataListShownOnlyEscReachesTheChartAndClosesTheList)
{
    TTechForm* p = OpenChart(m_share);
    ASSERT_NE(p, nullptr);
    p->DrawGrid1->Show();
    // The flag goes with the visible list. Both are set by hand here and Esc has to undo both.
    p->m_Attr.m_uFlags |= 0x2u;
    const int iLevel = p->m_nZoomLevel;
    const STKPTR stock = p->Stock();
    CPostedToPage posted;
    Key(p, VK_UP);
    Key(p, VK_NEXT);
    EXPECT_EQ(p->m_nZoomLevel, iLevel) << "the list keeps its keys";
    EXPECT_TRUE(p->Stock() == stock);
    EXPECT_TRUE(p->DrawGrid1->Visible());
    Key(p, VK_ESCAPE);
    EXPECT_FALSE(p->DrawGrid1->Visible());
    EXPECT_EQ(p->m_Attr.m_uFlags & 0x2u, 0u);
    EXPECT_TRUE(posted.m_aMsgs.empty()) << "Esc closed the list and did not go back";
    Key(p, VK_ESCAPE);
    ASSERT_EQ(posted.m_aMsgs.size(), 1u);
    EXPECT_EQ(posted.m_aMsgs[0].message, UINT(UM_PANE_BACK));
}

// The spread view puts its own head in the main pane. Both ways out have to remove the overlay
// list, bring the chart's former head back and post nothing to the page.
TEST_F(TechInputTest, EscOrDeleteOnTheSelectedHeadLeavesTheSpreadView)
{
    TTechForm* p = OpenChart(m_share);
    ASSERT_NE(p, nullptr);
    // Kept by value, since the head is replaced when the spread view starts.
    const std::string sHead = p->m_apPanes[0]->m_szName;
    for (WORD wKey : {VK_DELETE, VK_ESCAPE}) {
        p->SetSpread(Stock(DEMO_MARKET_SH, 2), 3, 0, true);
        p->BuildLayout();
        p->PaintChart();
        ASSERT_TRUE(p->SpreadMode());
        CPostedToPage posted;
        if (wKey == VK_DELETE) {
            Key(p, VK_DELETE);
            EXPECT_TRUE(p->SpreadMode()) << "Delete needs the head selected";
            // Delete alone did nothing, so the head is selected and the same key is tried again.
            // Esc needs no selection.
            p->m_apPanes[0]->m_bSelected = 1;
        }
        Key(p, wKey);
        EXPECT_EQ(p->m_pOverlays, nullptr) << wKey;
        ASSERT_NE(p->m_apPanes[0], nullptr);
        EXPECT_EQ(std::string(p->m_apPanes[0]->m_szName), sHead) << "the chart's own head is back";
        EXPECT_TRUE(posted.m_aMsgs.empty()) << wKey;
    }
}

// The cross-hair goes off when the divider is pressed. On release it comes back only if the
// numbers panel is showing, so the panel's visibility is what tells that it had been on.
TEST_F(TechInputTest, ADividerPressHidesTheCrossHairAndItsReleaseBringsItBack)
{
    TTechForm* p = OpenChart(m_share, 2);
    ASSERT_NE(p, nullptr);
    const int x = (p->m_rcChart.left + p->m_rcChart.right) / 2;
    for (bool bPanel : {true, false}) {
        CrossOn(p, static_cast<int>(p->m_nTimes) - 5);
        p->Panel2->SetVisible(bPanel);
        // Read again in each pass, because the pass before has moved the divider up by 10 px.
        const int yDiv = p->m_rcPanes[0].bottom;
        MousePress(p, QPoint(x, yDiv));
        ASSERT_NE(p->m_nDragDivider, 0);
        EXPECT_EQ(p->m_bCross, 0) << "no cross-hair during the drag";
        EXPECT_EQ(p->m_nCursorBar, -1);
        MouseMoveTo(p, QPoint(x, yDiv - 10), Qt::LeftButton);
        MouseRelease(p, QPoint(x, yDiv - 10));
        EXPECT_EQ(p->m_nDragDivider, 0);
        EXPECT_EQ(p->m_rcPanes[0].bottom, yDiv - 10);
        EXPECT_EQ(p->m_bCross != 0, bPanel) << "back with the numbers panel showing";
    }
}

// Checks the exact border for both ways of scrolling back. A page asks only when it would go below
// bar 0: 45 - 45 = 0 does not ask and 44 - 45 = -1 does. A drag from the automatic position asks
// as soon as it reaches bar 0.
TEST_F(TechInputTest, ScrollingPastTheOldestLoadedBarAsksForOlderBars)
{
    TTechForm* p = OpenChart(m_share);
    ASSERT_NE(p, nullptr);
    std::vector<std::string>& log = m_log;
    g_pHistoryClient = new CRecordingClient(&log);
    TUtilData::TechRecords = 1000000;
    auto Requests = [&log] { return std::count_if(log.begin(), log.end(), [](const std::string& s) { return s.rfind("history", 0) == 0; }); };
    p->SetZoomLevel(16); // pitch 6
    SetPlotWidth(p, 300); // V 50: Ctrl pages 45 bars
    struct PageCase {
        int32_t nFirst;
        bool bAsks;
    } pages[] = {{100, false}, {45, false}, {44, true}, {3, true}};
    for (const PageCase& c : pages) {
        p->m_nFirstBar = c.nFirst;
        // The log keeps growing through the test, so each case compares the count before and
        // after.
        const auto n = Requests();
        KeyWith(p, VK_LEFT, ssCtrl);
        EXPECT_EQ(Requests() - n, c.bAsks ? 1 : 0) << c.nFirst;
    }
    // The time-axis drag: from the automatic position a drag of k bars asks when k reaches it.
    const int N = static_cast<int>(p->m_nTimes);
    int P = 300;
    // Widens the plot by one bar at a time until the automatic first slot is at most 5. A short
    // drag can then reach the oldest bar; the first factor stops the search if that never happens.
    while (P < 12 * N && FirstVisibleSlot(-1, static_cast<uint32_t>(N), P, 6.0) > 5)
        P += 6;
    SetPlotWidth(p, P);
    const int32_t nAuto = static_cast<int32_t>(p->AutoFirstBar());
    ASSERT_GE(nAuto, 2);
    ASSERT_LE(nAuto, 5);
    const int y = p->m_rcChart.bottom - 8;
    // Starts near the left end of the plot, which leaves room on the right for the whole drag.
    const int x0 = p->m_rcChart.left + p->AxisLeft() + 10;
    for (int k : {nAuto - 1, nAuto, nAuto + 2}) {
        if (k < 1)
            continue;
        p->m_nFirstBar = -1;
        p->BuildLayout();
        p->PaintChart();
        const auto n = Requests();
        MousePress(p, QPoint(x0, y));
        ASSERT_EQ(p->m_bAxisDrag, 1);
        // k whole bars of 6 px and one pixel more. With nAuto at 4 the drags are 3, 4 and 6 bars,
        // and the last two ask.
        MouseMoveTo(p, QPoint(x0 + 6 * k + 1, y), Qt::LeftButton);
        MouseRelease(p, QPoint(x0 + 6 * k + 1, y));
        EXPECT_EQ(Requests() - n, k >= nAuto ? 1 : 0) << k << " of " << nAuto;
    }
}

// Scrolls so far that the plot's right part holds no bars and presses Enter with the pointer
// there. The cursor bar still names a day, but the empty place under the pointer must not open
// one.
TEST_F(TechInputTest, EnterOnADayChartPastTheEndOfTheTimeAxisOpensNoTrend)
{
    TTechForm* p = OpenChart(m_share, 1, CYC_DAY);
    ASSERT_NE(p, nullptr);
    const int N = static_cast<int>(p->m_nTimes);
    ASSERT_GT(N, 10);
    p->m_nFirstBar = N - 5; // five bars, then empty plot
    p->BuildLayout();
    p->PaintChart();
    CrossOn(p, N - 1);
    p->Panel2->Show();
    const RECT rcPlot = p->PanePlotRect(0);
    const POINT pt {rcPlot.right - 3, p->m_rcPanes[0].top + 60};
    // Makes sure the chosen x really lies past the last slot.
    ASSERT_GE(p->SlotUnderX(pt.x), N);
    const POINT ptScreen = p->ClientToScreen(pt);
    SetCursorPos(ptScreen.x, ptScreen.y);
    CPostedToPage posted;
    Key(p, VK_RETURN);
    // Other messages may be posted here, so only the trend is ruled out and the list is not
    // required to be empty.
    for (const MSG& msg : posted.m_aMsgs)
        EXPECT_NE(msg.message, UINT(UM_PANE_SHOW_TREND));
    // On the last bar it does.
    const POINT ptLast {p->SlotCentreX(N - 1), pt.y};
    const POINT ptLastScreen = p->ClientToScreen(ptLast);
    SetCursorPos(ptLastScreen.x, ptLastScreen.y);
    posted.m_aMsgs.clear();
    Key(p, VK_RETURN);
    ASSERT_EQ(posted.m_aMsgs.size(), 1u);
    EXPECT_EQ(posted.m_aMsgs[0].message, UINT(UM_PANE_SHOW_TREND));
    EXPECT_EQ(posted.m_aMsgs[0].wParam, p->m_pTimes[N - 1]);
}

TEST_F(TechInputTest, APressOnAnOverlaysCurveSelectsTheOverlay)
{
    // The first overlay's colour differs from the background (a curve in the background's
    // colour is neither drawn nor hit).
    struct CSchemeColour {
        // The initializer saves the colour before the constructor body changes it, and the
        // destructor puts it back even when an ASSERT leaves the test early.
        COLORREF crSaved = ColorScheme[4];
        // The exclusive or flips the red and green bytes of the background colour, so the result
        // differs from it whatever the scheme is.
        CSchemeColour() { ColorScheme[4] = ColorScheme[CLR_BACKGROUND] ^ 0x00FFFF; }
        ~CSchemeColour() { ColorScheme[4] = crSaved; }
    } colour;
    TTechForm* p = OpenChart(m_share);
    ASSERT_NE(p, nullptr);
    p->AddOverlay(Stock(DEMO_MARKET_SH, 2), true, true);
    p->BuildLayout();
    p->PaintChart();
    p->Present();
    COverlappedStock* o = p->m_pOverlays;
    ASSERT_TRUE(o && o->index);
    // A point the overlay's own hit test takes, down a column of the plot.
    const RECT rcPlot = p->PanePlotRect(0);
    const BarRecord* pBars = nullptr;
    const UINT n = AgentItems<BarRecord>(o->agent, &pBars);
    const int lv = p->m_nZoomLevel;
    const UINT uVisible = static_cast<UINT>(p->PlotWidth() / ZoomPitch(lv));
    POINT ptHit {-1, -1};
    // Looks through 37 columns, from the third newest slot backwards, and stops at the first point
    // that is hit. Searching avoids having to work out where the curve was drawn.
    for (int s = static_cast<int>(p->m_nTimes) - 3; s > static_cast<int>(p->m_nTimes) - 40 && ptHit.x < 0; s--) {
        const int x = p->SlotCentreX(s);
        // Starts below the row of information marks.
        for (int y = rcPlot.top + g_nBarShift + 2; y < rcPlot.bottom - 2; y++) {
            const POINT pt {x, y};
            // The arguments have to describe the view as painted: the same scroll, bar width, gap
            // and the overlay's own value range. Otherwise a hit here would not be a hit for the
            // click that follows.
            if (o->index->HitTest(pt, &rcPlot, p->FirstVisibleBar(), uVisible, p->m_pTimes, p->m_nTimes, pBars, n,
                                  ZoomBarWidth(lv), ZoomBarGap(lv), o->dMin, o->dMax, false)) {
                ptHit = pt;
                break;
            }
        }
    }
    ASSERT_GE(ptHit.x, 0) << "the overlay is drawn somewhere near the newest bars";
    ClickAt(p, QPoint(ptHit.x, ptHit.y));
    EXPECT_EQ(o->index->m_bSelected, 1);
    EXPECT_EQ(p->m_apPanes[0]->m_bSelected, 0) << "the overlay before the chart's own curve";
    Key(p, VK_DELETE);
    EXPECT_EQ(p->m_pOverlays, nullptr);
}

// Counts the updates of the numbers panel while the pointer moves. At pitch 6 a pixel either side
// of the centre stays in the slot, and 6 px to the right is the next one.
TEST_F(TechInputTest, TheNumbersPanelFollowsSlotChangesOnlyAndFocusLossWithoutADragKeepsTheClip)
{
    TTechForm* p = OpenChart(m_share);
    ASSERT_NE(p, nullptr);
    p->SetZoomLevel(16); // pitch 6
    const int c = static_cast<int>(p->m_nTimes) - 10;
    CrossOn(p, c);
    p->Panel2->Show();
    const int x = p->SlotCentreX(c);
    const int y = p->m_rcPanes[0].top + 60;
    const uint32_t uBefore = p->m_Counters.uNumbersUpdates;
    MouseMoveTo(p, QPoint(x + 1, y + 7));
    MouseMoveTo(p, QPoint(x - 1, y + 20));
    EXPECT_EQ(p->m_nCursorBar, c);
    EXPECT_EQ(p->m_Counters.uNumbersUpdates, uBefore) << "the same slot: the panel stays";
    EXPECT_EQ(p->m_ptCross.y, y + 20) << "the cross-hair follows all the same";
    MouseMoveTo(p, QPoint(x + 6, y + 20));
    EXPECT_EQ(p->m_nCursorBar, c + 1);
    EXPECT_EQ(p->m_Counters.uNumbersUpdates, uBefore + 1);
    // A pointer confined by someone else stays so when the chart loses the focus without a drag.
    const RECT rcClip {0, 0, 100, 100};
    // Confines the pointer the way another window might. Losing the focus may free it only when
    // the chart's own drag had confined it.
    ClipCursor(&rcClip);
    SendMessage(p->Handle(), WM_KILLFOCUS, 0, 0);
    EXPECT_TRUE(GetClipCursor(nullptr));
    ClipCursor(nullptr);
}

// The main window's "信息地雷" reaches the chart as VN_INFO_MINE: the information-items dialog
// opens on the chart's instrument with no item chosen, and an open one is switched to the
// instrument the chart shows now, its list back to no choice.
TEST_F(TechInputTest, InfoMineOpensOrSwitchesTheItemsDialogForTheShownInstrument)
{
    TTechForm* p = OpenChart(m_share);
    ASSERT_NE(p, nullptr);
    // Both instruments get a file with two items each, so the list has rows in either case and a
    // switch between them can be seen.
    for (STKPTR stock : {m_share, m_share2}) {
        const NameTableRow* pRow = GetNameRow(stock);
        ASSERT_NE(pRow, nullptr);
        char szPath[MAX_PATH_LEN];
        ASSERT_TRUE(StockFilePath(szPath, g_apMarkets[stock.m_byMarket]->m_sInfo, "base", pRow->m_szCode, "2.idx"));
        ASSERT_TRUE(CreateFolderPath(std::string(szPath).substr(0, std::string(szPath).rfind('\\') + 1).c_str()));
        std::vector<unsigned char> data(2 * kInfoMarkSize, 0);
        for (int i = 0; i < 2; i++) {
            const uint32_t uDate = 20240301 + static_cast<uint32_t>(i);
            std::memcpy(&data[i * kInfoMarkSize + 3], &uDate, 4);
            std::memcpy(&data[i * kInfoMarkSize + 11], "news", 4);
        }
        ASSERT_TRUE(WriteFileReplacing(szPath, data.data(), data.size()));
    }
    // The dialog found later must be the one opened by the notification below.
    ASSERT_EQ(g_pInfoLinkDlg, nullptr);
    // The instrument passed is a zero one. The dialog must take its instrument from the chart and
    // not from this argument.
    EXPECT_EQ(p->Notify(VN_INFO_MINE, STKPTR(0, 0, 0), 0, nullptr), 0);
    ProcessMessages();
    TInfoLinkDlg* pDlg = g_pInfoLinkDlg;
    ASSERT_NE(pDlg, nullptr);
    EXPECT_TRUE(pDlg->Visible());
    EXPECT_EQ(pDlg->m_iKind, 2);
    EXPECT_TRUE(pDlg->m_Stock == m_share);
    EXPECT_EQ(pDlg->m_nEntries, 2);
    EXPECT_TRUE(pDlg->ListBox1->Visible());
    EXPECT_EQ(pDlg->ListBox1->ItemIndex(), -1);

    // Hidden, a row chosen, the chart on another instrument: the same dialog comes back.
    pDlg->ListBox1->SetItemIndex(0);
    pDlg->Hide();
    p->Notify(VN_SHOW, m_share2, 0, nullptr);
    ProcessMessages();
    p->Notify(VN_INFO_MINE, STKPTR(0, 0, 0), 0, nullptr);
    ProcessMessages();
    // The same object has to come back, switched to the other instrument, instead of a second
    // dialog being made.
    EXPECT_EQ(g_pInfoLinkDlg, pDlg);
    EXPECT_TRUE(pDlg->Visible());
    EXPECT_TRUE(pDlg->m_Stock == m_share2);
    EXPECT_EQ(pDlg->ListBox1->ItemIndex(), -1);
}

// The value and time labels follow the pointer over the plot with the cross-hair off as well
// as on: drawn on the window where the pointer is, the previous ones taken back from the back
// buffer, gone when the pointer leaves the plot or the window, and still there after a
// double-click turns the cross-hair off.
TEST_F(TechInputTest, PointerLabelsFollowThePointerWithTheCrossHairOnOrOff)
{
    TTechForm* p = OpenChart(m_share);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->m_bCross, 0);
    ASSERT_GT(p->VisibleBarCount(), 30u);
    // The expected label colour depends on whether the background is dark. A COLORREF holds red in
    // its lowest byte, so 0xFF6100 is red 0, green 0x61 and blue 0xFF, and the next line splits it
    // in that order for Qt.
    const COLORREF crInk = IsDarkColor(ColorScheme[CLR_BACKGROUND]) ? RGB(255, 255, 255) : 0xFF6100;
    const QRgb qInk = qRgb(crInk & 0xFF, (crInk >> 8) & 0xFF, (crInk >> 16) & 0xFF);
    auto Shows = [](const RECT& rc) { return rc.right > rc.left && rc.bottom > rc.top; };
    // Pumps the queue before reading the window, so a pending paint is included in the image.
    auto Window = [&] {
        ProcessMessages();
        return GetWindowBuffer(p->Handle());
    };
    // Reads what the chart painted without the labels. The pixel bytes are stored blue, green,
    // red, hence the reversed indexes; a null pointer gives 0.
    auto BackBuffer = [&](int x, int y) {
        const unsigned char* pPixel = p->m_Dib.PixelBits(x, y);
        return pPixel ? qRgb(pPixel[2], pPixel[1], pPixel[0]) : 0u;
    };
    const RECT rcPlot = p->CrossPlot();
    const int iFirst = static_cast<int>(p->FirstVisibleBar());
    // The two points are 20 slots and 70 px apart, so the old labels have to be taken away in one
    // place and drawn in another.
    const QPoint a(p->SlotCentreX(iFirst + 5), rcPlot.top + 80), b(p->SlotCentreX(iFirst + 25), rcPlot.top + 150);
    MouseMoveTo(p, a);
    // Entry 0 belongs to the value label and entry 1 to the time label. An empty rectangle means
    // that the label is not drawn.
    RECT v = p->m_rcHoverSave[0], t = p->m_rcHoverSave[1];
    ASSERT_TRUE(Shows(v) && Shows(t)) << "labels with the cross-hair off";
    EXPECT_EQ(v.bottom, a.y());
    EXPECT_EQ(t.left, a.x());
    QImage image = Window();
    // A pixel on the label's left edge, one row below its top, is sampled because it has the
    // label's plain colour there and no text.
    EXPECT_EQ(image.pixel(v.left, v.top + 1), qInk);
    EXPECT_EQ(image.pixel(t.left, t.top + 1), qInk);

    MouseMoveTo(p, b);
    const RECT v2 = p->m_rcHoverSave[0], t2 = p->m_rcHoverSave[1];
    EXPECT_EQ(v2.bottom, b.y());
    EXPECT_EQ(t2.left, b.x());
    image = Window();
    EXPECT_EQ(image.pixel(t2.left, t2.top + 1), qInk);
    // Where the old label was, the window must match the back buffer again. Comparing with the
    // buffer works whatever the chart shows at that place.
    EXPECT_EQ(image.pixel(t.left, t.top + 1), BackBuffer(t.left, t.top + 1)) << "the old time label is gone";
    // A presentation draws them where the pointer is.
    p->Present();
    EXPECT_EQ(Window().pixel(t2.left, t2.top + 1), qInk);

    // The time-axis strip lies outside the plot: no labels there.
    const QPoint strip(b.x(), p->m_rcChart.bottom - 8);
    MouseMoveTo(p, strip);
    EXPECT_FALSE(Shows(p->m_rcHoverSave[0]) || Shows(p->m_rcHoverSave[1]));
    EXPECT_EQ(Window().pixel(t2.left, t2.top + 1), BackBuffer(t2.left, t2.top + 1));

    // Leaving the window takes them away, also from the next presentation.
    MouseMoveTo(p, a);
    ASSERT_TRUE(Shows(p->m_rcHoverSave[1]));
    SendMessage(p->Handle(), WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(Shows(p->m_rcHoverSave[0]) || Shows(p->m_rcHoverSave[1]));
    // A presentation draws the labels at the pointer. After the pointer has left it must not bring
    // them back from the last position.
    p->Present();
    EXPECT_FALSE(Shows(p->m_rcHoverSave[1]));
    EXPECT_EQ(Window().pixel(t.left, t.top + 1), BackBuffer(t.left, t.top + 1));

    // The cross-hair on and off again by double-clicks: the labels stay at the pointer.
    MouseMoveTo(p, b);
    MouseDoubleClick(p, b);
    ProcessMessages();
    ASSERT_EQ(p->m_bCross, 1);
    MouseDoubleClick(p, b);
    ProcessMessages();
    ASSERT_EQ(p->m_bCross, 0);
    EXPECT_EQ(p->m_rcHoverSave[1].left, b.x());
    EXPECT_EQ(Window().pixel(p->m_rcHoverSave[1].left, p->m_rcHoverSave[1].top + 1), qInk);
}

// While overlays are shown the main chart's chained members are hidden and left alone: once
// the overlays go, by Esc or by deleting the last one, those members show the bars the chart
// shows then, not the ones of the instrument shown when the overlay came.
TEST_F(TechInputTest, ChainedMembersShowTheChartsBarsOnceTheOverlaysGo)
{
    // Both ways of losing the last overlay are run, since each has to refresh the chained members.
    for (const bool bEscape : {true, false}) {
        SCOPED_TRACE(bEscape ? "Esc" : "Delete");
        TTechForm* p = OpenChart(m_share);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->m_apPanes[0]->m_pNextIndex, nullptr) << "the default main chart chains MA";
        p->AddOverlay(Stock(DEMO_MARKET_FUTURES, 0), true, true);
        // The instrument changes while the overlay is shown, so the hidden members still hold
        // values of the former one when the overlay goes.
        p->Notify(VN_SHOW, m_share3, 0, nullptr);
        ASSERT_TRUE(p->Stock() == m_share3);
        ASSERT_NE(p->m_pOverlays, nullptr);
        if (bEscape) {
            Key(p, VK_ESCAPE);
        } else {
            p->m_pOverlays->index->m_bSelected = 1;
            Key(p, VK_DELETE);
        }
        ASSERT_EQ(p->m_pOverlays, nullptr);

        CMqIndex* pChained = p->m_apPanes[0]->m_pNextIndex;
        ASSERT_NE(pChained, nullptr);
        // A second indicator of the same name, with the same parameters, cycle and bars, is
        // calculated from scratch and serves as the reference.
        CMqIndex fresh;
        ASSERT_TRUE(g_IndexManager.InitIndex(pChained->m_szName, &fresh));
        fresh.LoadParamValues(p->Cycle());
        BYTE byType = 0;
        int iParam = 0;
        p->CycleType(&byType, &iParam);
        fresh.CalculateIndex(p->Handle(), byType, iParam, p->MainNameRow(), p->m_aBars, p->m_nBars, false, false);
        // The counts have to agree before values are read by bar index.
        ASSERT_EQ(pChained->GetLastCount(), p->m_nBars);
        int nDiffering = 0;
        const CMqIndexVariable* a = pChained->GetFirstVariable();
        for (const CMqIndexVariable* b = fresh.GetFirstVariable(); a && b; a = a->m_pNext, b = b->m_pNext)
            for (UINT i = 0; i < p->m_nBars; i++) {
                const double x = a->GetValue(i), y = b->GetValue(i);
                // NaN does not compare equal to itself, so two NaN values at the same bar are
                // counted as a match explicitly.
                if (!(x == y || (std::isnan(x) && std::isnan(y))))
                    nDiffering++;
            }
        EXPECT_EQ(nDiffering, 0) << "values of the chained members that are not the shown bars'";
    }
}

// A chart narrower than its value axis has no plot: zooming out there steps the level and
// asks for nothing (the bars cannot fall short of a plot that is not there).
TEST_F(TechInputTest, ZoomingOutAChartNarrowerThanItsAxisStepsTheLevelOnly)
{
    TTechForm* p = OpenChart(m_share);
    ASSERT_NE(p, nullptr);
    // Makes the chart 20 px narrower than its value axis, which gives a negative plot width.
    SetPlotWidth(p, -20);
    ASSERT_LT(p->PlotWidth(), 0);
    const int iLevel = p->m_nZoomLevel;
    // At level 0 the Down key would change nothing, and the check below needs a step.
    ASSERT_GT(iLevel, 0);
    const uint32_t uAxisBuilds = p->m_Counters.uAxisBuilds;
    Key(p, VK_DOWN);
    EXPECT_EQ(p->m_nZoomLevel, iLevel - 1);
    EXPECT_EQ(p->m_Counters.uAxisBuilds, uAxisBuilds) << "no bars prepared again";
    Key(p, VK_UP);
    EXPECT_EQ(p->m_nZoomLevel, iLevel);
}
