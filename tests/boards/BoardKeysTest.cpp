// The real board's scroll bars, header sorting, notices and keys.
#include "BoardFixture.h"

#include "client/shell/EdtBlk.h"
#include "client/shell/ViewAttr.h"
#include "platform/msg/MsgCore.h"
#include "support/FormInput.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWidget>

namespace {

// Height of the empty band under the last row in view.
int EmptyBelow(const TMsgDrawGrid* g)
{
    const int h = g->DefaultRowHeight();
    return g->Height() - (g->VisibleRowCount() + g->FixedRows()) * h;
}

int WidthFrom(const TMsgDrawGrid* g, int iFirst)
{
    int w = 0;
    for (int i = iFirst; i < g->ColCount(); i++)
        w += g->ColWidths(i);
    return w;
}

int ScrolledWidth(const TMsgDrawGrid* g)
{
    int w = 0;
    for (int i = 0; i < g->FixedCols(); i++)
        w += g->ColWidths(i);
    return g->Width() - w;
}

} // namespace

TEST_F(BoardTest, ScrollBarsReachTheLastRowAndColumnAndPullTheViewBackOverEmptySpace)
{
    TReport* pBoard = OpenBoard(800, 400);
    ASSERT_NE(pBoard, nullptr);
    TMsgDrawGrid* g = pBoard->DrawGrid1;
    const int h = g->DefaultRowHeight();
    ASSERT_EQ(g->RowCount(), 601);
    ASSERT_TRUE(pBoard->Panel2->Visible());
    ASSERT_TRUE(pBoard->Panel1->Visible()) << "the columns should not all fit in 800 pixels";
    TScrollBar* v = pBoard->ScrollBar2;
    TScrollBar* hz = pBoard->ScrollBar1;
    EXPECT_EQ(v->PageSize(), g->Height() - h);
    EXPECT_EQ(v->Position(), 0);
    EXPECT_EQ(hz->PageSize(), ScrolledWidth(g));
    EXPECT_EQ(hz->Position(), 0);

    // The vertical thumb at its end shows the last row whole at the bottom; page up and down
    // move by the rows in view.
    int iPos = v->Max() - v->PageSize() + 1;
    pBoard->ScrollBar2Scroll(v, scPosition, iPos);
    EXPECT_EQ(g->TopRow() + g->VisibleRowCount() - 1, 600);
    EXPECT_LT(EmptyBelow(g), h);
    EXPECT_EQ(v->Position(), (g->TopRow() - 1) * h);
    const int nView = g->VisibleRowCount();
    iPos = 0;
    pBoard->ScrollBar2Scroll(v, scPageUp, iPos);
    EXPECT_EQ(g->TopRow(), 601 - 2 * nView);
    EXPECT_EQ(iPos, (g->TopRow() - 1) * h);
    // The horizontal thumb at its end shows the last column whole.
    iPos = hz->Max() - hz->PageSize() + 1;
    pBoard->ScrollBar1Scroll(hz, scPosition, iPos);
    EXPECT_EQ(g->LeftCol() + g->VisibleColCount(), g->ColCount());
    EXPECT_LE(WidthFrom(g, g->LeftCol()), ScrolledWidth(g));
    EXPECT_GT(WidthFrom(g, g->LeftCol() - 1), ScrolledWidth(g));

    // Scrolled past the end (six rows, the last column alone): the pane growing pulls the view
    // back until the last row and column sit at the edges.
    g->SetTopRow(595);
    g->SetLeftCol(g->ColCount() - 1);
    ASSERT_EQ(g->TopRow(), 595);
    ASSERT_GE(EmptyBelow(g), h);
    pBoard->SetBounds(pBoard->Left(), pBoard->Top(), pBoard->Width() + 60, pBoard->Height() + 3 * h);
    ProcessMessages();
    EXPECT_EQ(g->TopRow() + g->VisibleRowCount() - 1, 600);
    EXPECT_LT(EmptyBelow(g), h);
    EXPECT_GT(g->TopRow(), 1);
    EXPECT_EQ(v->Position(), (g->TopRow() - 1) * h);
    EXPECT_LE(WidthFrom(g, g->LeftCol()), ScrolledWidth(g));
    EXPECT_GT(WidthFrom(g, g->LeftCol() - 1), ScrolledWidth(g));

    // The last row hidden on the last page: the view comes back over the rows that remain.
    g->SetRow(600);
    const int iTop = g->TopRow();
    ASSERT_EQ(iTop + g->VisibleRowCount() - 1, 600);
    pBoard->H1Click(nullptr);
    ASSERT_EQ(g->RowCount(), 600);
    EXPECT_EQ(g->TopRow(), iTop - 1);
    EXPECT_LT(EmptyBelow(g), h);
}

// The rows follow the vertical thumb while it is dragged; the bar settles on the first row
// in view when the button goes up, and the subscription is asked for once, then.
TEST_F(BoardTest, DraggingAThumbMovesTheRowsOrColumnsDuringTheDrag)
{
    TReport* pBoard = OpenBoard(800, 400);
    ASSERT_NE(pBoard, nullptr);
    TMsgDrawGrid* g = pBoard->DrawGrid1;
    const int h = g->DefaultRowHeight();
    ASSERT_TRUE(pBoard->Panel2->Visible());
    ASSERT_EQ(g->TopRow(), 1);
    ProcessMessages();
    m_notices.clear();
    auto* pBar = static_cast<QScrollBar*>(pBoard->ScrollBar2->Widget());
    std::vector<int> aTops;
    DragScrollThumb(pBar, 10, 3, [&] {
        aTops.push_back(g->TopRow());
        ProcessMessages();
    });
    ASSERT_EQ(aTops.size(), 3u);
    EXPECT_GT(aTops[0], 1);
    EXPECT_GT(aTops[1], aTops[0]);
    EXPECT_GT(aTops[2], aTops[1]);
    EXPECT_EQ(g->TopRow(), aTops[2]);
    EXPECT_EQ(pBoard->ScrollBar2->Position(), (g->TopRow() - 1) * h);
    ProcessMessages();
    EXPECT_EQ(CountNotices(UM_RESUBSCRIBE), 1);

    // The columns follow the horizontal thumb the same way.
    ASSERT_TRUE(pBoard->Panel1->Visible());
    const int iLeft = g->LeftCol();
    std::vector<int> aLefts;
    DragScrollThumb(static_cast<QScrollBar*>(pBoard->ScrollBar1->Widget()), 4, 3,
                    [&] { aLefts.push_back(g->LeftCol()); });
    ASSERT_EQ(aLefts.size(), 3u);
    EXPECT_GT(aLefts.back(), iLeft);
    EXPECT_EQ(g->LeftCol(), aLefts.back());
}

TEST_F(BoardTest, HeaderDoubleClicksSortToggleTheDirectionAndSkipIdsFromThirty)
{
    BlockRecord* pUser = UserBlock("mixed", {{1, 3}, {0, 9}, {0, 2}, {1, 1}});
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    ASSERT_NE(g_pColumnTables, nullptr);
    // Every table's third column shows id 30.
    for (auto& ids : g_pColumnTables->m_anIds)
        ids[2] = 30;
    ASSERT_TRUE(pBoard->AddBlockTab(pUser->m_uId));
    TMsgDrawGrid* g = pBoard->DrawGrid1;
    auto column = [&](int iId) {
        for (int c = 0; c < g->ColCount(); c++)
            if (pBoard->m_Attr.m_abColumns[c] == iId)
                return c;
        return -1;
    };
    auto doubleClickHeader = [&](int c) {
        const RECT rc = g->CellRect(c, 0);
        const POINT pt = g->ClientToScreen(POINT {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
        SetCursorPos(pt.x, pt.y);
        pBoard->DrawGrid1DblClick(g);
    };
    ASSERT_EQ(column(30), 2);
    const int iCode = column(9);
    ASSERT_GE(iCode, 0);
    pBoard->m_Attr.m_nSortColumn = 0;
    pBoard->m_bDescending = 0;
    g->SetRow(3);

    // A new column sorts in the direction the board has; the same column again turns it.
    int serial = pBoard->m_nSortSerial;
    doubleClickHeader(iCode);
    EXPECT_EQ(pBoard->m_Attr.m_nSortColumn, 9);
    EXPECT_EQ(pBoard->m_bDescending, 0);
    EXPECT_EQ(pBoard->m_nSortSerial, serial + 1);
    EXPECT_EQ(g->Row(), 1);
    const std::vector<int> rising = RowNumbers(pBoard);
    doubleClickHeader(iCode);
    EXPECT_EQ(pBoard->m_bDescending, 1);
    EXPECT_EQ(RowNumbers(pBoard), (std::vector<int> {2, 9, 1, 3}));
    EXPECT_EQ(rising, (std::vector<int> {3, 1, 9, 2}));
    doubleClickHeader(iCode);
    EXPECT_EQ(pBoard->m_bDescending, 0);
    EXPECT_EQ(RowNumbers(pBoard), rising);

    // Id 30 and above never sort.
    serial = pBoard->m_nSortSerial;
    doubleClickHeader(2);
    EXPECT_EQ(pBoard->m_Attr.m_nSortColumn, 9);
    EXPECT_EQ(pBoard->m_bDescending, 0);
    EXPECT_EQ(pBoard->m_nSortSerial, serial);
    EXPECT_EQ(RowNumbers(pBoard), rising);
}

// A header double-click as the hand gives it, through the grid: press, release, double
// press, release, the pointer shaking a few pixels between them and gone on to the next
// header before the board handles the click. It sorts by the column it hit, at the header's
// centre and near either edge, and neither sizes nor moves a column.
TEST_F(BoardTest, HeaderDoubleClicksSortByTheColumnTheyHitAndLeaveTheColumnsAlone)
{
    TReport* pBoard = OpenBoard(1600, 400);
    ASSERT_NE(pBoard, nullptr);
    TMsgDrawGrid* g = pBoard->DrawGrid1;
    int c = -1;
    for (int i = 0; i < g->ColCount(); i++)
        if (pBoard->m_Attr.m_abColumns[i] == 13)
            c = i;
    ASSERT_GT(c, g->FixedCols()) << "量比 is a scrolled column with one before it";
    ASSERT_LT(c + 1, g->ColCount());
    const RECT rc = g->CellRect(c, 0);
    const RECT rcNext = g->CellRect(c + 1, 0);
    ASSERT_GT(rc.right, rc.left) << "in view unscrolled";
    ASSERT_GT(rcNext.right, rcNext.left);
    const int y = (rc.top + rc.bottom) / 2;
    auto columns = [&] {
        std::vector<std::pair<int, int>> v;
        for (int i = 0; i < g->ColCount(); i++)
            v.emplace_back(pBoard->m_Attr.m_abColumns[i], g->ColWidths(i));
        return v;
    };
    const auto before = columns();
    struct CASE {
        const char* szWhere;
        int x;      // the presses
        int iShake; // where the pointer goes while each press is held, from x
    };
    const CASE cases[] = {
        {"the centre", (rc.left + rc.right) / 2, 0},
        {"inside the right edge, shaking over it", rc.right - 3, 3},
        {"on the right edge, shaking back", rc.right - 2, -2},
        {"on the left edge, shaking in", rc.left + 1, 2},
    };
    for (const CASE& k : cases) {
        pBoard->m_Attr.m_nSortColumn = 0;
        // The pointer has gone on to the next header when the board reads where it is.
        const POINT ptAway = g->ClientToScreen(POINT {(rcNext.left + rcNext.right) / 2, y});
        SetCursorPos(ptAway.x, ptAway.y);
        const QPoint at(k.x, y), shaken(k.x + k.iShake, y);
        MouseMoveTo(g, at);
        MousePress(g, at);
        MouseMoveTo(g, shaken, Qt::LeftButton);
        MouseRelease(g, shaken);
        MouseMoveTo(g, at);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), QPointF(ClientWidget(g)->mapToGlobal(at)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ClientWidget(g), &dbl);
        MouseMoveTo(g, shaken, Qt::LeftButton);
        MouseRelease(g, shaken);
        ProcessMessages();
        EXPECT_EQ(pBoard->m_Attr.m_nSortColumn, 13) << k.szWhere;
        EXPECT_EQ(columns(), before) << k.szWhere;
    }
}

TEST_F(BoardTest, TimerTickZeroPagesDownThenStartsOver)
{
    TReport* pBoard = OpenBoard(800, 400);
    ASSERT_NE(pBoard, nullptr);
    TMsgDrawGrid* g = pBoard->DrawGrid1;
    const int v = g->VisibleRowCount();
    pBoard->Notify(VN_TIMER, STKPTR(), 0, nullptr);
    ProcessMessages();
    EXPECT_EQ(g->TopRow(), 1 + v);
    EXPECT_EQ(g->Row(), 1 + v);
    // From the last row: back to the first, and the subscription follows.
    g->SetRow(600);
    ProcessMessages();
    m_notices.clear();
    pBoard->Notify(VN_TIMER, STKPTR(), 0, nullptr);
    ProcessMessages();
    EXPECT_EQ(g->Row(), 1);
    EXPECT_EQ(g->TopRow(), 1);
    EXPECT_EQ(pBoard->Stock().m_wRow, pBoard->RowAt(0).m_wRow);
    EXPECT_GE(CountNotices(UM_RESUBSCRIBE), 1);
    // Without a request client the ranking ticks ask nothing.
    const int serial = pBoard->m_nSortSerial;
    pBoard->m_Attr.m_nSortColumn = 11;
    pBoard->Notify(VN_TIMER, STKPTR(), 1, nullptr);
    pBoard->Notify(VN_TIMER, STKPTR(), 2, nullptr);
    EXPECT_EQ(pBoard->m_nSortSerial, serial);
}

TEST_F(BoardTest, ShowAddsOrSelectsTheTabWithItsSortAndBlockRenamesAndReloads)
{
    BlockRecord* pUser = UserBlock("mixed", {{1, 3}, {0, 9}, {0, 2}, {1, 1}});
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    const int nTabs = pBoard->m_nTabs;
    pBoard->m_bDescending = 1;
    pBoard->Notify(VN_SHOW, STKPTR(), pUser->m_uId, reinterpret_cast<void*>(intptr_t(9)));
    EXPECT_EQ(pBoard->m_nTabs, nTabs + 1);
    EXPECT_EQ(pBoard->m_Attr.m_uBlockId, pUser->m_uId);
    EXPECT_EQ(pBoard->m_Attr.m_nSortColumn, 9);
    EXPECT_EQ(RowNumbers(pBoard), (std::vector<int> {2, 9, 1, 3}));
    // Shown already: selected again, not added; the new sort applies.
    pBoard->Notify(VN_SHOW, STKPTR(), 0x10000 | pUser->m_uId, reinterpret_cast<void*>(intptr_t(0)));
    EXPECT_EQ(pBoard->m_nTabs, nTabs + 1);
    EXPECT_EQ(pBoard->m_Attr.m_nSortColumn, 0);
    EXPECT_EQ(pBoard->m_nCurTab, nTabs);

    // The block renamed and grown: its tab takes the name, the shown rows the members.
    std::snprintf(pUser->m_szName, sizeof pUser->m_szName, "%s", "yours");
    pUser->m_pItems[pUser->m_uCount] = {0, 1, 7, pUser->m_uCount, 0, 0};
    pUser->m_uCount++;
    pBoard->Notify(VN_BLOCK, STKPTR(), pUser->m_uId, nullptr);
    EXPECT_EQ(pBoard->Tabs->Tabs()->Get(nTabs), "yours");
    EXPECT_EQ(pBoard->RowCount(), 5);
    // A block no longer in use changes nothing.
    pUser->m_bUsed = 0;
    std::snprintf(pUser->m_szName, sizeof pUser->m_szName, "%s", "gone");
    pBoard->Notify(VN_BLOCK, STKPTR(), pUser->m_uId, nullptr);
    EXPECT_EQ(pBoard->Tabs->Tabs()->Get(nTabs), "yours");
    EXPECT_EQ(pBoard->RowCount(), 5);
}

TEST_F(BoardTest, ZoomStepsTheFontBetweenZeroAndTen)
{
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    TMsgDrawGrid* g = pBoard->DrawGrid1;
    pBoard->m_Attr.m_nFontStep = 1;
    pBoard->Notify(VN_ZOOM, STKPTR(), -1, nullptr);
    EXPECT_EQ(pBoard->m_Attr.m_nFontStep, 0);
    const int hSmall = g->DefaultRowHeight();
    pBoard->Notify(VN_ZOOM, STKPTR(), -1, nullptr);
    EXPECT_EQ(pBoard->m_Attr.m_nFontStep, 0);
    EXPECT_EQ(g->DefaultRowHeight(), hSmall);
    for (int i = 0; i < 12; i++)
        pBoard->Notify(VN_ZOOM, STKPTR(), 1, nullptr);
    EXPECT_EQ(pBoard->m_Attr.m_nFontStep, 10);
    EXPECT_GT(g->DefaultRowHeight(), hSmall);
    // The bar follows the taller rows.
    EXPECT_EQ(pBoard->ScrollBar2->PageSize(), g->Height() - g->DefaultRowHeight());
}

TEST_F(BoardTest, FuturesPageUpAndDownByProductBreakTiesInTheirOwnDirection)
{
    TReport* pBoard = OpenFuturesBoard();
    ASSERT_NE(pBoard, nullptr);
    Real(2, 7).m_fAmount = 500; // the heaviest CU contract
    Real(2, 0).m_fVolume = 50;  // two AU contracts of equal weight
    Real(2, 3).m_fVolume = 50;
    ASSERT_EQ(pBoard->Stock().m_wRow, 0);
    // Up from the first product wraps to the last; Up scans back from a group's end.
    Key(pBoard, VK_PRIOR);
    EXPECT_EQ(pBoard->Stock().m_wRow, 7);
    Key(pBoard, VK_PRIOR);
    EXPECT_EQ(pBoard->Stock().m_wRow, 3);
    Key(pBoard, VK_NEXT);
    EXPECT_EQ(pBoard->Stock().m_wRow, 7);
    // Down scans forward from a group's start.
    Key(pBoard, VK_NEXT);
    EXPECT_EQ(pBoard->Stock().m_wRow, 0);
}

TEST_F(BoardTest, EscGoesBackAndAltZAddsTheSelectedRowToAChosenUserBlock)
{
    BlockRecord* pMine = UserBlock("mine", {{0, 8}});
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    Key(pBoard, VK_DOWN);
    Key(pBoard, VK_DOWN);
    const WORD wSelected = pBoard->Stock().m_wRow;

    // Alt+Z: the user picks the block; the row's instrument joins it.
    bool bAsked = false;
    Soon([&] {
        if (!g_pEdtBlk)
            return;
        bAsked = true;
        const int iRow = g_pEdtBlk->RowOfBlock(WORD(pMine - g_Blocks));
        ASSERT_GE(iRow, 0);
        g_pEdtBlk->ListBox1->SetItemIndex(iRow);
        g_pEdtBlk->Button1Click(nullptr);
    });
    PressKey(pBoard->DrawGrid1, Qt::Key_Z, QStringLiteral("z"), Qt::AltModifier);
    ProcessMessages();
    EXPECT_TRUE(bAsked);
    ASSERT_EQ(pMine->m_uCount, 2);
    EXPECT_EQ(pMine->m_pItems[1].m_uRow, wSelected);
    // Z alone is the wizard's, not the board's.
    bAsked = false;
    Soon([&] {
        if (g_pEdtBlk) {
            bAsked = true;
            g_pEdtBlk->SetModalResult(mrCancel);
        }
    });
    PressKey(pBoard->DrawGrid1, Qt::Key_Z, QStringLiteral("z"), Qt::NoModifier);
    ProcessMessages();
    EXPECT_FALSE(bAsked);
    EXPECT_EQ(pMine->m_uCount, 2);

    // Esc: the pane shows the view it showed before the board.
    VIEW_ATTR_12 before(ZeroRecord {});
    InitDefaultViewAttr(VIEW_REND, &before);
    before.m_Stock.Set(STKPTR(0, 0, 4));
    pBoard->m_pHistory->Add(before);
    Key(pBoard, VK_ESCAPE);
    ProcessMessages();
    ASSERT_EQ(m_pPage->m_Panes.size(), 1u);
    EXPECT_EQ(m_pPage->m_Panes[0]->m_Attr.m_nType, VIEW_REND);
}
