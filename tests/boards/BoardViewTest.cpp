#include "BoardFixture.h"

#include "client/shell/Terminal.h"
#include "client/shell/ViewServices.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/NormalClnt.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/win/VirtualKey.h"
#include "support/MsgBoxRecorder.h"
#include "support/DemoFolder.h"
#include "support/WindowPixels.h"
#include "tools/demogen/DemoTree.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include <cmath>
#include <cstring>

TEST_F(BoardTest, ColumnTablesComeFromTheUserFileWithinTheirLimits)
{
    const std::string f = UserSetting();
    EXPECT_TRUE(WritePrivateProfileString("TableDef2", "Count", "70", f.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("TableDef3", "Count", "0", f.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("TableDef4", "Count", "3", f.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("TableDef4", "FixedCol", "9", f.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("TableDef4", "Id", "9,1", f.c_str()));
    MVCDATA_12 seed {};
    seed.m_uColumns = 3;
    seed.m_abColumns[0] = 1;
    seed.m_abColumns[1] = 6;
    seed.m_abColumns[2] = 11;
    seed.m_uSortDir = 5; // fixed columns beyond the count
    ReadColumnTables(&seed);
    ASSERT_NE(g_pColumnTables, nullptr);
    const BoardColumnTables& t = *g_pColumnTables;
    // A fresh table: the 16 default columns, 8 characters wide, none fixed.
    EXPECT_EQ(t.m_anCount[0], 16);
    EXPECT_EQ(t.m_anIds[0][0], 0);
    EXPECT_EQ(t.m_anIds[0][1], 9);
    EXPECT_EQ(t.m_anIds[0][15], 2);
    EXPECT_EQ(t.m_anWidths[0][15], 8);
    EXPECT_EQ(t.m_anFixed[0], 0);
    EXPECT_EQ(t.m_anCount[1], 64);
    // Count 0: the pane's columns, widths 8, fixed columns kept inside the count.
    EXPECT_EQ(t.m_anCount[2], 3);
    EXPECT_EQ(t.m_anIds[2][1], 6);
    EXPECT_EQ(t.m_anWidths[2][2], 8);
    EXPECT_EQ(t.m_anFixed[2], 2);
    // A short list leaves the rest unset; fixed columns stay below the count.
    EXPECT_EQ(t.m_anIds[3][1], 1);
    EXPECT_EQ(t.m_anIds[3][2], -1);
    EXPECT_EQ(t.m_anFixed[3], 2);
}

TEST_F(BoardTest, WideTablesAreWrittenWholeAndReadBack)
{
    ReadColumnTables(nullptr);
    ASSERT_NE(g_pColumnTables, nullptr);
    BoardColumnTables& t = *g_pColumnTables;
    t.m_anCount[6] = 64;
    for (int i = 0; i < 64; i++) {
        t.m_anIds[6][i] = i % 39;
        t.m_anWidths[6][i] = 100 + i;
    }
    EXPECT_TRUE(WriteColumnTables());
    FreeColumnTables();
    // The shut-down writes through the writer the boards installed.
    ReadColumnTables(nullptr);
    ASSERT_NE(g_pColumnTables, nullptr);
    EXPECT_EQ(g_pColumnTables->m_anCount[6], 64);
    EXPECT_EQ(g_pColumnTables->m_anIds[6][63], 63 % 39);
    EXPECT_EQ(g_pColumnTables->m_anWidths[6][63], 163);
    char sz[64];
    GetPrivateProfileString("TableDef1", "Id", "", sz, sizeof sz, UserSetting().c_str());
    EXPECT_STREQ(sz, "0,9,1,3,6,10,11,7,24,8,4,5,12,13,21,2");
}

TEST_F(BoardTest, AMovedColumnReachesTheNextBoardOfItsTableAndTheFile)
{
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    ASSERT_TRUE(pBoard->AddBlockTab(1)); // market 1, a stock market like market 0
    EXPECT_EQ(pBoard->m_Attr.m_abColumns[3], 3);
    pBoard->DrawGrid1ColumnMoved(pBoard->DrawGrid1, 3, 1);
    EXPECT_EQ(pBoard->m_Attr.m_abColumns[1], 3);
    EXPECT_EQ(pBoard->m_Attr.m_abColumns[2], 9);
    ASSERT_TRUE(pBoard->AddBlockTab(0));
    EXPECT_EQ(pBoard->m_Attr.m_abColumns[1], 3);
    // A futures block has a table of its own.
    ASSERT_TRUE(pBoard->AddBlockTab(2));
    EXPECT_EQ(pBoard->m_Attr.m_abColumns[1], 9);
    EXPECT_TRUE(WriteColumnTables());
    char sz[256];
    GetPrivateProfileString("TableDef2", "Id", "", sz, sizeof sz, UserSetting().c_str());
    EXPECT_STREQ(sz, "0,3,9,1,6,10,11,7,24,8,4,5,12,13,21,2");
}

TEST_F(BoardTest, TabsAddCloseAndFollowDeletedBlocks)
{
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    ASSERT_EQ(pBoard->m_nTabs, 1);
    EXPECT_EQ(pBoard->RowCount(), 600);
    ASSERT_TRUE(pBoard->AddBlockTab(1));
    ASSERT_TRUE(pBoard->AddBlockTab(2));
    EXPECT_EQ(pBoard->m_nTabs, 3);
    EXPECT_EQ(pBoard->RowCount(), 10);
    // Closing the first of three tabs makes the former second current.
    ASSERT_TRUE(pBoard->AddBlockTab(0));
    pBoard->N3Click(nullptr);
    EXPECT_EQ(pBoard->m_nTabs, 2);
    EXPECT_EQ(pBoard->m_Attr.m_uBlockId, 1u);
    EXPECT_EQ(pBoard->RowCount(), 20);
    EXPECT_EQ(pBoard->Tabs->TabIndex(), 0);
    // A deleted block that is not current just leaves the strip.
    pBoard->RemoveBlockTab(2);
    EXPECT_EQ(pBoard->m_nTabs, 1);
    EXPECT_EQ(pBoard->RowCount(), 20);
    // Deleting the only tab's block: the first SysBlocks name takes its place.
    BlockRecord* pNamed = UserBlock("mine", {{0, 4}, {0, 5}});
    EXPECT_TRUE(WritePrivateProfileString("PARAMETER", "SysBlocks", "mine LME", "..\\CFG\\SETTING.INI"));
    pBoard->RemoveBlockTab(1);
    EXPECT_EQ(pBoard->m_nTabs, 1);
    EXPECT_EQ(pBoard->m_Attr.m_uBlockId, pNamed->m_uId);
    EXPECT_EQ(RowNumbers(pBoard), (std::vector<int> {4, 5}));
    // Closing the only tab is impossible.
    pBoard->N3Click(nullptr);
    EXPECT_EQ(pBoard->m_nTabs, 1);
}

TEST_F(BoardTest, ASixtyFifthTabIsRefusedWithTheMessage)
{
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    std::vector<BlockRecord*> blocks;
    for (int i = 0; pBoard->m_nTabs < 64; i++) {
        BlockRecord* p = UserBlock(("b" + std::to_string(i)).c_str(), {{0, i + 1}});
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(pBoard->AddBlockTab(p->m_uId));
    }
    BlockRecord* pExtra = UserBlock("extra", {{0, 1}});
    m_boxes.clear();
    EXPECT_FALSE(pBoard->AddBlockTab(pExtra->m_uId));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "提示: 最多只能同时显示 64 个板块。要添加板块，请先移除一些不使用的板块。  ");
    EXPECT_EQ(pBoard->m_nTabs, 64);
    EXPECT_EQ(pBoard->Tabs->Tabs()->Count(), 64);
}

// The 64-tab message of a block shown on a full board (VN_SHOW, from the main window's
// commands) runs with the modal flag up, as the board's other boxes do: a hot key pressed
// meanwhile must not replace the board, which the command goes on to make active.
TEST_F(BoardTest, TheSixtyFourTabMessageHoldsTheHotKeysOff)
{
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    for (int i = 0; pBoard->m_nTabs < 64; i++) {
        BlockRecord* p = UserBlock(("b" + std::to_string(i)).c_str(), {{0, i + 1}});
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(pBoard->AddBlockTab(p->m_uId));
    }
    BlockRecord* pExtra = UserBlock("extra", {{0, 1}});
    std::vector<bool> aModal;
    MessageBoxRecorder fnBoxes = SetMessageBoxRecorder([&](HWND, const std::string&, const std::string&, UINT) {
        aModal.push_back(g_bModalDialog != 0);
        return IDOK;
    });
    pBoard->Notify(VN_SHOW, pBoard->Stock(), pExtra->m_uId, nullptr);
    SetMessageBoxRecorder(fnBoxes);
    EXPECT_EQ(aModal, std::vector<bool> {true});
    EXPECT_EQ(g_bModalDialog, 0);
    EXPECT_EQ(pBoard->m_nTabs, 64);
}

TEST_F(BoardTest, HiddenCodesDropOnlyExactCodesOfSystemBlocks)
{
    // Codes of market 1 are "100000".."100019"; "1000" begins many of them.
    const std::string f = std::string(g_szUserPath) + "HideCode.ini";
    const std::string name = GbkToUtf8(std::string(FindBlockById(1)->m_szName));
    EXPECT_TRUE(WritePrivateProfileString("Hide", FindBlockById(1)->m_szName, "1000,100012,100003", f.c_str()));
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    ASSERT_TRUE(pBoard->AddBlockTab(1));
    EXPECT_EQ(pBoard->RowCount(), 18);
    for (int i = 0; i < pBoard->RowCount(); i++)
        EXPECT_TRUE(pBoard->RowAt(i).m_wRow != 12 && pBoard->RowAt(i).m_wRow != 3) << name;
    // A user block of the same instruments keeps them.
    BlockRecord* pUser = UserBlock(FindBlockById(1)->m_szName, {{1, 12}, {1, 3}});
    ASSERT_TRUE(pBoard->AddBlockTab(pUser->m_uId));
    EXPECT_EQ(pBoard->RowCount(), 2);
}

TEST_F(BoardTest, AQuoteFlashesItsRowAndTheFlashEndsAfterSixteenTicks)
{
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    pBoard->Timer1->SetEnabled(false);
    pBoard->m_uFlashTick = 64995;
    pBoard->Notify(VN_QUOTE, STKPTR(0, 0, 2), 0, reinterpret_cast<void*>(uintptr_t(BCF_LAST | BCF_BID)));
    const int r = 3; // grid row of instrument row 2 in block order
    EXPECT_TRUE(pBoard->IsChangedCell(6, r));
    EXPECT_TRUE(pBoard->IsChangedCell(25, r));
    EXPECT_FALSE(pBoard->IsChangedCell(26, r));
    for (int i = 0; i < 15; i++)
        pBoard->Timer1Timer(nullptr);
    EXPECT_EQ(pBoard->m_uFlashTick, 10);
    EXPECT_TRUE(pBoard->IsChangedCell(6, r));
    pBoard->Timer1Timer(nullptr);
    EXPECT_FALSE(pBoard->IsChangedCell(6, r));
    EXPECT_EQ(RowChangeFlags(pBoard->RowAt(r - 1)), 0u);
    // Data 0 redraws without starting a flash.
    pBoard->Notify(VN_QUOTE, STKPTR(0, 0, 2), 0, nullptr);
    EXPECT_FALSE(pBoard->IsFlashing(r) && RowChangeFlags(pBoard->RowAt(r - 1)) != 0);
}

// With no flash on the board's timer rests: a quote's flash starts it, and it stops on the
// tick the newest flash ends, a later flash keeping it going past the earlier one's end.
TEST_F(BoardTest, TheFlashTimerRunsOnlyWhileAFlashIsOn)
{
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    EXPECT_FALSE(pBoard->Timer1->Enabled());
    pBoard->Notify(VN_QUOTE, STKPTR(0, 0, 2), 0, nullptr);
    EXPECT_FALSE(pBoard->Timer1->Enabled()) << "a quote without changes starts no flash";

    pBoard->Notify(VN_QUOTE, STKPTR(0, 0, 2), 0, reinterpret_cast<void*>(uintptr_t(BCF_LAST)));
    EXPECT_TRUE(pBoard->Timer1->Enabled());
    for (int i = 0; i < 10; i++)
        pBoard->Timer1Timer(nullptr);
    pBoard->Notify(VN_QUOTE, STKPTR(0, 0, 1), 0, reinterpret_cast<void*>(uintptr_t(BCF_BID)));
    for (int i = 0; i < 6; i++)
        pBoard->Timer1Timer(nullptr);
    // The first flash is over and its row cleared; the second goes on for 10 ticks more.
    EXPECT_EQ(RowChangeFlags(pBoard->RowAt(2)), 0u);
    EXPECT_TRUE(pBoard->IsChangedCell(25, 2));
    EXPECT_TRUE(pBoard->Timer1->Enabled());
    for (int i = 0; i < 9; i++)
        pBoard->Timer1Timer(nullptr);
    EXPECT_TRUE(pBoard->Timer1->Enabled());
    pBoard->Timer1Timer(nullptr);
    EXPECT_FALSE(pBoard->IsChangedCell(25, 2));
    EXPECT_EQ(RowChangeFlags(pBoard->RowAt(1)), 0u);
    EXPECT_FALSE(pBoard->Timer1->Enabled());
}

TEST_F(BoardTest, FlashingCellsArePaintedInTheirLooks)
{
    for (int i = 0; i < CLR_COUNT; i++)
        ColorScheme[i] = RGB(i, 200 - i, 3 * i);
    ColorScheme[CLR_FLASH_FILL] = RGB(255, 0, 255);
    ColorScheme[CLR_GRID_EVEN_ROW] = RGB(0, 0, 64);
    Real(0, 1).m_uPrevClose = 1000;
    Real(0, 1).m_uLast = 1100;
    Real(0, 1).m_aBid[0] = {1050, 3};
    TReport* pBoard = OpenBoard(1000, 300);
    ASSERT_NE(pBoard, nullptr);
    pBoard->Timer1->SetEnabled(false);
    const int c6 = std::find(pBoard->m_Attr.m_abColumns, pBoard->m_Attr.m_abColumns + pBoard->m_Attr.m_uColumns, 6) -
                   pBoard->m_Attr.m_abColumns;
    ASSERT_LT(c6, int(pBoard->m_Attr.m_uColumns));
    auto cellPixel = [&](int c, int r) {
        const RECT rc = pBoard->DrawGrid1->CellRect(c, r);
        const QImage image = PaintedImage(pBoard->DrawGrid1);
        return ColorAt(image, rc.left + 1, rc.top + 1);
    };
    // Row 2 (instrument row 1) is an even grid row; the selected row is row 1.
    EXPECT_EQ(cellPixel(c6, 2), ColorScheme[CLR_GRID_EVEN_ROW]);
    pBoard->Notify(VN_QUOTE, STKPTR(0, 0, 1), 0, reinterpret_cast<void*>(uintptr_t(BCF_LAST)));
    EXPECT_EQ(cellPixel(c6, 2), ColorScheme[CLR_FLASH_FILL]);
    for (int i = 0; i < BOARD_FLASH_TICKS; i++)
        pBoard->Timer1Timer(nullptr);
    EXPECT_EQ(cellPixel(c6, 2), ColorScheme[CLR_GRID_EVEN_ROW]);
}

TEST_F(BoardTest, PagingWrapsAndKeepsTheOffsetAndUpDownWrap)
{
    TReport* pBoard = OpenBoard(800, 400);
    ASSERT_NE(pBoard, nullptr);
    TMsgDrawGrid* g = pBoard->DrawGrid1;
    const int v = g->VisibleRowCount();
    ASSERT_GT(v, 3);
    ASSERT_EQ(g->Row(), 1);
    Key(pBoard, VK_DOWN);
    Key(pBoard, VK_DOWN);
    EXPECT_EQ(g->Row(), 3);
    Key(pBoard, VK_NEXT);
    EXPECT_EQ(g->TopRow(), 1 + v);
    EXPECT_EQ(g->Row(), 3 + v);
    // Page Up on the first page shows the last page with the same offset.
    Key(pBoard, VK_PRIOR);
    Key(pBoard, VK_PRIOR);
    EXPECT_EQ(g->TopRow(), 601 - v);
    EXPECT_EQ(g->Row(), 603 - v);
    // Page Down on the last page shows the first.
    Key(pBoard, VK_NEXT);
    EXPECT_EQ(g->TopRow(), 1);
    EXPECT_EQ(g->Row(), 3);
    // Up from the first data row goes to the last, Down from the last to the first.
    Key(pBoard, VK_UP);
    Key(pBoard, VK_UP);
    Key(pBoard, VK_UP);
    EXPECT_EQ(g->Row(), 600);
    Key(pBoard, VK_DOWN);
    EXPECT_EQ(g->Row(), 1);
    // The instrument follows the selection.
    Key(pBoard, VK_DOWN);
    EXPECT_EQ(pBoard->Stock().m_wRow, pBoard->RowAt(1).m_wRow);
}

TEST_F(BoardTest, HoldingPageDownAsksForTheSubscriptionOnlyWhenReleased)
{
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    ProcessMessages();
    m_notices.clear();
    for (int i = 0; i < 3; i++)
        SendMessage(pBoard->DrawGrid1->Handle(), WM_KEYDOWN, VK_NEXT, 0);
    ProcessMessages();
    EXPECT_EQ(CountNotices(UM_RESUBSCRIBE), 0);
    EXPECT_EQ(g_bScrollDragging, 1);
    SendMessage(pBoard->DrawGrid1->Handle(), WM_KEYUP, VK_NEXT, 0);
    ProcessMessages();
    EXPECT_EQ(CountNotices(UM_RESUBSCRIBE), 1);
    EXPECT_EQ(g_bScrollDragging, 0);
}

TEST_F(BoardTest, FuturesPageByProductToTheHeaviestContract)
{
    TReport* pBoard = OpenFuturesBoard();
    ASSERT_NE(pBoard, nullptr);
    Real(2, 7).m_fAmount = 500;  // the heaviest CU contract
    Real(2, 6).m_fAmount = 9000; // fifth character '2': weighs nothing
    Real(2, 3).m_fVolume = 50;
    Key(pBoard, VK_NEXT);
    EXPECT_EQ(pBoard->Stock().m_wRow, 7);
    Key(pBoard, VK_NEXT); // after the last product: back to the first
    EXPECT_EQ(pBoard->Stock().m_wRow, 3);
}

TEST_F(BoardTest, EnterPostsAnOwnedRecordWithTheRowsList)
{
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    ProcessMessages();
    m_notices.clear();
    Key(pBoard, VK_DOWN);
    Key(pBoard, VK_RETURN);
    Key(pBoard, VK_DOWN);
    Key(pBoard, VK_RETURN);
    ProcessMessages();
    std::vector<VIEW_ATTR_12*> posted;
    for (const MSG& m : m_notices)
        if (m.message == UM_FRAME_NOTIFY && m.wParam == NOTIFY_OPEN_VIEW)
            posted.push_back(reinterpret_cast<VIEW_ATTR_12*>(m.lParam));
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_NE(posted[0], posted[1]);
    // The second Enter left the first record as it was.
    EXPECT_EQ(posted[0]->m_Stock.m_wRow, pBoard->RowAt(1).m_wRow);
    EXPECT_EQ(posted[1]->m_Stock.m_wRow, pBoard->RowAt(2).m_wRow);
    EXPECT_EQ(posted[0]->m_List.m_nListPos, 1);
    const std::vector<STKPTR>* pItems = StockListItems(posted[1]->m_List.m_uListHandle);
    ASSERT_NE(pItems, nullptr);
    EXPECT_EQ(pItems->size(), 600u);
    EXPECT_EQ(StockListRefs(posted[1]->m_List.m_uListHandle), 1);
    EXPECT_TRUE(posted[0]->m_nType == VIEW_TECH || posted[0]->m_nType == VIEW_REND);
}

TEST_F(BoardTest, LeftLeftEnterLoadsTheTabTwoToTheLeft)
{
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    ASSERT_TRUE(pBoard->AddBlockTab(1));
    ASSERT_TRUE(pBoard->AddBlockTab(2));
    Key(pBoard, VK_LEFT);
    Key(pBoard, VK_LEFT);
    EXPECT_EQ(pBoard->BrowsedTab(), 0);
    EXPECT_EQ(pBoard->Tabs->SelectedColor(), TColor(BOARD_BROWSE_TAB));
    EXPECT_EQ(pBoard->RowCount(), 10); // not loaded yet
    Key(pBoard, VK_RETURN);
    EXPECT_EQ(pBoard->m_nCurTab, 0);
    EXPECT_EQ(pBoard->RowCount(), 600);
    // Browsing then another key returns to the current tab without loading.
    Key(pBoard, VK_RIGHT);
    Key(pBoard, VK_HOME);
    EXPECT_EQ(pBoard->BrowsedTab(), -1);
    EXPECT_EQ(pBoard->Tabs->TabIndex(), 0);
    EXPECT_EQ(pBoard->RowCount(), 600);
}

TEST_F(BoardTest, SubscriptionListsHoldTheRowsInViewWithRights)
{
    TReport* pBoard = OpenBoard(800, 300);
    ASSERT_NE(pBoard, nullptr);
    EArray<STKMS> list(16);
    pBoard->CollectStocks(&list);
    const int v = pBoard->VisibleRows();
    ASSERT_EQ(list.GetSize(), v + 1); // the partly shown row too
    for (int i = 0; i < list.GetSize(); i++)
        EXPECT_EQ(int(list.GetAt(i).m_wRow), int(pBoard->RowAt(i).m_wRow));
    // Snapshots: only those not filled yet.
    g_apMarkets[0]->m_pSnapshots[pBoard->RowAt(0).m_wRow].m_bFilled = 1;
    EArray<STKMS> snaps(16);
    pBoard->CollectSnapshotStocks(&snaps);
    EXPECT_EQ(snaps.GetSize(), v);
    // At most 256 in a list.
    EArray<STKMS> full(300);
    for (int i = 0; i < 256; i++)
        full.Add(STKMS {3, WORD(i)});
    pBoard->CollectStocks(&full);
    EXPECT_EQ(full.GetSize(), 256);
    // Without the right to the market, none.
    std::memset(TMFrameAccess::m_UserRights(Frame()).m_abMarkets, 0, 2);
    EArray<STKMS> none(16);
    pBoard->CollectStocks(&none);
    EXPECT_EQ(none.GetSize(), 0);
}

// A board asks the context of its own page for rights, not the context made last: the main
// window's grants every market, another made later grants none.
TEST_F(BoardTest, BoardsTakeTheRightsOfTheirOwnPagesContext)
{
    TReport* pGranted = OpenBoard(800, 300);
    ASSERT_NE(pGranted, nullptr);
    TTerminal other;
    TForm* pHost = NewHostForm(800, 300);
    auto* pPage = new TMultiViewMain(pHost, other, PAGE_OPEN_NEW, nullptr);
    ProcessMessages();
    PostMessage(pPage->Handle(), UM_PANE_SHOW_BOARD, 0, reinterpret_cast<LPARAM>(pPage->m_Panes.at(0)));
    ProcessMessages();
    ProcessMessages();
    auto* pRefused = dynamic_cast<TReport*>(pPage->m_Panes.at(0));
    EArray<STKMS> granted(16), refused(16);
    pGranted->CollectStocks(&granted);
    if (pRefused) {
        EXPECT_GT(pRefused->RowCount(), 0);
        pRefused->CollectStocks(&refused);
    }
    delete pHost;
    ProcessMessages();
    ASSERT_NE(pRefused, nullptr);
    EXPECT_EQ(granted.GetSize(), pGranted->VisibleRows() + 1);
    EXPECT_EQ(refused.GetSize(), 0);
}

namespace {

std::string Record(BYTE byMarket, WORD wRow, std::vector<float> values, size_t nSize)
{
    std::string r(1, char(byMarket));
    r += char(wRow & 0xFF);
    r += char(wRow >> 8);
    for (float f : values)
        r.append(reinterpret_cast<const char*>(&f), 4);
    r.resize(nSize, '\0');
    return r;
}

} // namespace

TEST_F(BoardTest, RankingAnswersAreCheckedAndSortedWithMissingKeysInPlace)
{
    BlockRecord* pUser = UserBlock("ranked", {{0, 10}, {0, 11}, {0, 12}, {0, 13}, {0, 14}});
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    ASSERT_TRUE(pBoard->AddBlockTab(pUser->m_uId));
    pBoard->m_Attr.m_nSortColumn = 11;
    // Row i takes record i: 10 +10 %, 11 a record of another market's unknown row, 12 NaN,
    // 13 -5 %, 14 no record.
    const float nan = std::nanf("");
    std::string file = Record(0, 10, {110, 100}, 11) + Record(9, 60000, {500, 100}, 11) + Record(0, 12, {nan, 100}, 11) +
                       Record(0, 13, {95, 100}, 11);
    const std::string path = std::string(g_szTempPath) + "77.tmp";
    ASSERT_TRUE(WriteFileReplacing(path.c_str(), file.data(), file.size()));
    pBoard->m_bDescending = 1;
    pBoard->LoadSortAnswer(path.c_str());
    // Missing keys are 0 and sit between the rise and the fall.
    EXPECT_EQ(RowNumbers(pBoard), (std::vector<int> {10, 11, 12, 14, 13}));
    pBoard->m_bDescending = 0;
    pBoard->LoadSortAnswer(path.c_str());
    // Ascending: missing keys last (their order is the shell pass's).
    EXPECT_EQ(RowNumbers(pBoard), (std::vector<int> {13, 10, 12, 11, 14}));
}

TEST_F(BoardTest, StaleAnswersAreDeletedUnreadAndTheFastChangeIsStoredOnlyForKnownRows)
{
    BlockRecord* pUser = UserBlock("ranked", {{0, 10}, {0, 11}});
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    ASSERT_TRUE(pBoard->AddBlockTab(pUser->m_uId));
    pBoard->m_Attr.m_nSortColumn = 21;
    const std::string file = Record(0, 11, {120, 100}, 11) + Record(0, 10, {90, 100}, 11) + Record(7, 9, {1, 2}, 11);
    const std::string path = std::string(g_szTempPath) + "5.tmp";
    ASSERT_TRUE(WriteFileReplacing(path.c_str(), file.data(), file.size()));
    // A serial that is not the board's: deleted, rows unchanged.
    SendMessage(pBoard->Handle(), UM_SORT_ANSWER, 5, pBoard->m_nSortSerial - 1);
    EXPECT_FALSE(FileExists(path.c_str()));
    EXPECT_EQ(RowNumbers(pBoard), (std::vector<int> {10, 11}));
    ASSERT_TRUE(WriteFileReplacing(path.c_str(), file.data(), file.size()));
    Real(0, 10).m_fQuickChange = 0;
    Real(0, 11).m_fQuickChange = 0;
    SendMessage(pBoard->Handle(), UM_SORT_ANSWER, 5, pBoard->m_nSortSerial);
    EXPECT_FALSE(FileExists(path.c_str()));
    EXPECT_EQ(RowNumbers(pBoard), (std::vector<int> {10, 11}));
    // Each record's own instrument takes the value, whatever row it lands on.
    EXPECT_FLOAT_EQ(Real(0, 11).m_fQuickChange, 20.0f);
    EXPECT_FLOAT_EQ(Real(0, 10).m_fQuickChange, -10.0f);
}

TEST_F(BoardTest, LocalSortsByOrderAndCodeBothWays)
{
    BlockRecord* pUser = UserBlock("mixed", {{1, 3}, {0, 9}, {0, 2}, {1, 1}});
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    ASSERT_TRUE(pBoard->AddBlockTab(pUser->m_uId));
    for (auto [iColumn, bDescending, expected] :
         {std::tuple {9, 1, std::vector<int> {2, 9, 1, 3}}, std::tuple {1, 0, std::vector<int> {3, 1, 9, 2}},
          std::tuple {0, 0, std::vector<int> {1, 2, 9, 3}}, std::tuple {0, 1, std::vector<int> {3, 9, 2, 1}}}) {
        pBoard->m_bDescending = BYTE(bDescending);
        pBoard->m_Attr.m_nSortColumn = iColumn;
        pBoard->RequestSort();
        EXPECT_EQ(RowNumbers(pBoard), expected) << iColumn << " " << bDescending;
    }
}

TEST_F(BoardTest, BoardSortCommandSortsFromTheLargestAndSelectsTheFirstRow)
{
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    pBoard->m_bDescending = 0;
    Key(pBoard, VK_DOWN);
    const int serial = pBoard->m_nSortSerial;
    SendMessage(pBoard->Handle(), UM_BOARD_SORT, 11, 0);
    EXPECT_EQ(pBoard->m_Attr.m_nSortColumn, 11);
    EXPECT_EQ(pBoard->m_bDescending, 1);
    EXPECT_EQ(pBoard->m_bResetPos, 1);
    EXPECT_EQ(pBoard->m_nSortSerial, serial + 1);
}

TEST(InstrumentDrops, TextIsCheckedSplitAtTheFirstCommaAndHandedOffByNumber)
{
    HWND h = AllocWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, nullptr);
    const std::string s63 = "SH," + std::string(60, 'A');
    const std::string s64 = s63 + "B";
    EXPECT_EQ(HandOffDrop(h, s64, POINT {0, 0}), 0u);
    EXPECT_EQ(HandOffDrop(h, "SH600000", POINT {0, 0}), 0u);
    const UINT a = HandOffDrop(h, s63, POINT {-5, 7});
    const UINT b = HandOffDrop(h, "SZ,000001,x", POINT {0, 0});
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(PendingDropEntries(), 2);
    std::string sMarket, sCode;
    ASSERT_TRUE(TakeDropEntry(b, &sMarket, &sCode));
    EXPECT_EQ(sMarket, "SZ");
    EXPECT_EQ(sCode, "000001,x");
    EXPECT_FALSE(TakeDropEntry(b, &sMarket, &sCode));
    ASSERT_TRUE(TakeDropEntry(a, &sMarket, &sCode));
    EXPECT_EQ(sCode, std::string(60, 'A'));
    // One nobody takes goes after a while.
    const UINT c = HandOffDrop(h, "SH,1", POINT {0, 0});
    ASSERT_NE(c, 0u);
    ExpireDropEntries(std::chrono::steady_clock::now() + std::chrono::seconds(DROP_ENTRY_SECONDS));
    EXPECT_FALSE(TakeDropEntry(c, &sMarket, &sCode));
    // The point travels in signed halves.
    const POINT pt = DropPointOf(LPARAM(DWORD(WORD(int16_t(-5))) | DWORD(7) << 16));
    EXPECT_EQ(pt.x, -5);
    EXPECT_EQ(pt.y, 7);
    ProcessMessages();
    FreeWindowHandle(h);
}

TEST_F(BoardTest, TheGridTakesDroppedTextAsACopyOnly)
{
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    QWidget* w = pBoard->DrawGrid1->Widget();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->acceptDrops());
    auto sendDrop = [w](const QByteArray& bytes, const char* szFormat, Qt::DropActions actions) {
        QMimeData data;
        data.setData(szFormat, bytes);
        QDragEnterEvent enter(QPoint(10, 30), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &enter);
        const bool bEntered = enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
        QDropEvent drop(QPointF(10, 30), actions, &data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &drop);
        return std::pair {bEntered, drop.isAccepted()};
    };
    const int before = PendingDropEntries();
    EXPECT_EQ(sendDrop("SH,000001", "text/plain", Qt::CopyAction | Qt::MoveAction), std::pair(true, true));
    EXPECT_EQ(sendDrop("SH,000001", "text/plain", Qt::MoveAction), std::pair(false, false));
    EXPECT_EQ(sendDrop("SH,000001", "application/x-other", Qt::CopyAction), std::pair(false, false));
    EXPECT_EQ(sendDrop(QByteArray(64, 'A'), "text/plain", Qt::CopyAction).second, false);
    EXPECT_EQ(PendingDropEntries(), before + 1);
    // The board takes its entry when the message comes.
    ProcessMessages();
    EXPECT_EQ(PendingDropEntries(), before);
}

TEST_F(BoardTest, AQuoteMarksTheFirstRowOfItsInstrumentAfterEveryReorder)
{
    BlockRecord* pUser = UserBlock("twice", {{0, 4}, {0, 5}, {0, 4}, {0, 3}});
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    ASSERT_TRUE(pBoard->AddBlockTab(pUser->m_uId));
    auto marked = [pBoard] {
        std::vector<int> v;
        for (int i = 0; i < pBoard->RowCount(); i++)
            v.push_back(RowChangeFlags(pBoard->RowAt(i)) != 0);
        return v;
    };
    pBoard->Notify(VN_QUOTE, STKPTR(0, 0, 4), 0, reinterpret_cast<void*>(uintptr_t(BCF_LAST)));
    EXPECT_EQ(marked(), (std::vector<int> {1, 0, 0, 0}));
    // By code, descending: 5, 4, 4, 3; the quote finds the new first row of 3.
    pBoard->m_bDescending = 0;
    pBoard->m_Attr.m_nSortColumn = 9;
    pBoard->RequestSort();
    ASSERT_EQ(RowNumbers(pBoard), (std::vector<int> {5, 4, 4, 3}));
    pBoard->Notify(VN_QUOTE, STKPTR(0, 0, 3), 0, reinterpret_cast<void*>(uintptr_t(BCF_LAST)));
    EXPECT_EQ(RowChangeFlags(pBoard->RowAt(3)), BCF_LAST);
    pBoard->Notify(VN_QUOTE, STKPTR(0, 0, 5), 0, reinterpret_cast<void*>(uintptr_t(BCF_BID)));
    EXPECT_EQ(RowChangeFlags(pBoard->RowAt(0)), BCF_BID);
}

TEST_F(BoardTest, TheVerticalBarsHookBracketsItsDragsAndGoesWithTheBoard)
{
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    EXPECT_EQ(HookedScrollBars(), 1);
    ProcessMessages();
    m_notices.clear();
    HWND hBar = pBoard->ScrollBar2->Handle();
    SendMessage(hBar, WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(g_bScrollDragging, 1);
    // Scrolling meanwhile asks for no subscription.
    pBoard->DrawGrid1->SetTopRow(20);
    ProcessMessages();
    EXPECT_EQ(CountNotices(UM_RESUBSCRIBE), 0);
    // The capture going to the bar itself changes nothing; losing it ends the drag.
    SendMessage(hBar, WM_CAPTURECHANGED, 0, LPARAM(hBar));
    EXPECT_EQ(g_bScrollDragging, 1);
    SendMessage(hBar, WM_CAPTURECHANGED, 0, 0);
    EXPECT_EQ(g_bScrollDragging, 0);
    ProcessMessages();
    EXPECT_EQ(CountNotices(UM_RESUBSCRIBE), 1);
    ClosePage();
    EXPECT_EQ(HookedScrollBars(), 0);
}

// What the main window's commands ask of a board: a block shown as a tab, the 65th taking
// the last tab's place without a message; the rows as a stepping list at the current row.
TEST_F(BoardTest, CommandsShowBlocksAndTakeTheRowsAsAStepList)
{
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    CBoardPane* pPane = pBoard;
    ASSERT_TRUE(pPane->ShowBlockTab(1));
    EXPECT_EQ(pBoard->m_Attr.m_uBlockId, 1u);
    std::vector<STKPTR> rows;
    int iPos = -1;
    pBoard->DrawGrid1->SetRow(3);
    pPane->StepList(&rows, &iPos);
    EXPECT_EQ(int(rows.size()), pBoard->RowCount());
    EXPECT_EQ(iPos, 2);
    EXPECT_EQ(rows[2].m_byMarket, pBoard->RowAt(2).m_byMarket);
    EXPECT_EQ(rows[2].m_wRow, pBoard->RowAt(2).m_wRow);
    EXPECT_EQ(pPane->WheelWindow(), pBoard->DrawGrid1->Handle());

    for (int i = 0; pBoard->m_nTabs < 64; i++)
        ASSERT_TRUE(pBoard->AddBlockTab(UserBlock(("b" + std::to_string(i)).c_str(), {{0, i + 1}})->m_uId));
    BlockRecord* pExtra = UserBlock("extra", {{0, 1}});
    m_boxes.clear();
    EXPECT_TRUE(pPane->ShowBlockTab(pExtra->m_uId));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(pBoard->m_nTabs, 64);
    EXPECT_EQ(pBoard->Tabs->Tabs()->Count(), 64);
    EXPECT_EQ(pBoard->m_aTabBlocks[63], pExtra->m_uId);
    EXPECT_EQ(pBoard->Tabs->TabIndex(), 63);
    EXPECT_FALSE(pPane->ShowBlockTab(MAX_BLOCKS - 1)) << "no such block";
}

namespace {

// The board column showing a column id, or -1.
int ColumnOfId(const TReport& board, int iId)
{
    for (int k = 0; k < int(board.m_Attr.m_uColumns); k++)
        if (board.m_Attr.m_abColumns[k] == iId)
            return k;
    return -1;
}

// The width of a text in one of the board's fonts, measured on its grid's canvas.
int TextWidth(TReport& board, HFONT hFont, const std::string& sText)
{
    HDC hdc = board.DrawGrid1->Canvas()->Handle();
    HGDIOBJ hOld = SelectObject(hdc, hFont);
    SIZE size {};
    GetTextExtentPoint32(hdc, sText.c_str(), int(sText.size()), &size);
    SelectObject(hdc, hOld);
    return size.cx;
}

} // namespace

// The demo's stock boards take their columns from the generated settings, whose volume column
// holds ten digits: an index's day volume (above 1e8 lots) is drawn, not "***".
TEST_F(BoardTest, TheDemoIndexVolumeFitsTheStockBoardsVolumeColumn)
{
    CTempFolder demo;
    ASSERT_EQ(GenerateDemoIn(demo, SmallDemoOptions(1, PackDateTime(2026, 12, 14, 10, 0))), "");
    // The days of the index, in the board's unit (the name row's): the largest volume has more
    // than eight digits.
    const std::string sNames = TakeFile(demo.Native("data/SH/nametbl.sha"));
    double dUnit = 0;
    for (size_t i = 0; i + sizeof(NameTableRow) <= sNames.size(); i += sizeof(NameTableRow)) {
        NameTableRow row;
        std::memcpy(&row, sNames.data() + i, sizeof row);
        if (std::strncmp(row.m_szCode, "000001", sizeof row.m_szCode) == 0)
            dUnit = row.m_uVolumeUnit ? row.m_uVolumeUnit : 1;
    }
    ASSERT_GT(dUnit, 0) << "the index is in the name table";
    const std::string sDays = TakeFile(demo.Native("data/SH/day/000001.day"));
    ASSERT_GE(sDays.size(), sizeof(BarRecord));
    double dMost = 0;
    for (size_t i = 0; i + sizeof(BarRecord) <= sDays.size(); i += sizeof(BarRecord)) {
        BarRecord bar;
        std::memcpy(&bar, sDays.data() + i, sizeof bar);
        dMost = std::max(dMost, std::floor(double(bar.m_fVolume) / dUnit));
    }
    ASSERT_GE(dMost, 1e8);
    ASSERT_LT(dMost, 1e10);
    // The user's settings start as a copy of the program's.
    PutFile(NativePath((std::string(g_szUserPath) + "SETTING.INI").c_str()), TakeFile(demo.Native("cfg/SETTING.INI")));
    FreeColumnTables();
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    ASSERT_TRUE(pBoard->AddBlockTab(DEMO_MARKET_SH));
    ProcessMessages();
    const int iVolumeColumn = ColumnOfId(*pBoard, 7);
    ASSERT_GE(iVolumeColumn, 0);
    char szMost[32];
    std::snprintf(szMost, sizeof szMost, "%.0f", dMost);
    EXPECT_LE(TextWidth(*pBoard, pBoard->m_hCellFont, szMost) + 6, pBoard->DrawGrid1->ColWidths(iVolumeColumn)) << szMost;
    FreeColumnTables();
}

// The demo generator's futures names (the quoted and the traded market) on a futures board: each fits the name column, so that
// none is drawn as "***" (the cell rule: at least 6 pixels narrower than the column).
TEST_F(BoardTest, TheDemoFuturesNamesFitTheNameColumn)
{
    CTempFolder demo;
    DemoOptions options = SmallDemoOptions(1, PackDateTime(2026, 12, 14, 10, 0));
    options.nContractMonths = 12;
    ASSERT_EQ(GenerateDemoIn(demo, options), "");
    const std::string sNames = TakeFile(demo.Native("data/QH/nametbl.qh")) + TakeFile(demo.Native("data/QHJY/nametbl.qhj"));
    ASSERT_EQ(sNames.size(), (7 + 6) * 12 * sizeof(NameTableRow));

    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    ASSERT_TRUE(pBoard->AddBlockTab(DEMO_MARKET_FUTURES));
    ProcessMessages();
    const int iNameColumn = ColumnOfId(*pBoard, 1);
    ASSERT_GE(iNameColumn, 0);
    const int nColumn = pBoard->DrawGrid1->ColWidths(iNameColumn);
    for (size_t i = 0; i < sNames.size() / sizeof(NameTableRow); i++) {
        NameTableRow row;
        std::memcpy(&row, sNames.data() + i * sizeof row, sizeof row);
        const std::string sName(row.m_szName, strnlen(row.m_szName, sizeof row.m_szName));
        EXPECT_LE(TextWidth(*pBoard, pBoard->m_hNameFont, sName) + 6, nColumn) << GbkToUtf8(sName);
    }
}
