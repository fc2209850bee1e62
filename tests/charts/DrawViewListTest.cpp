#include "DrawViewFixture.h"

#include "BigAmountDriver.h"

#include "client/charts/BigAmount.h"
#include "client/charts/ChartAgent.h"
#include "client/shell/MFrame.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/DbfTable.h"
#include "dio/TimeZone.h"
#include "include/EToolTip.h"
#include "platform/core/GbkCodec.h"
#include "platform/win/WndWidget.h"
#include "support/DemoFolder.h"
#include "support/FormInput.h"
#include "support/TempFolder.h"
#include "tools/demogen/DemoTree.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

#include <string>

TEST(DrawViewListRules, NatureOfAFuturesTrade)
{
    struct CASE {
        int iChange;
        int iVolume;
        int iSide;
        const char* szNature;
    } cases[] = { { 0, 5, 0, "多换" },  { 0, 5, 1, "空换" },  { 5, 5, 0, "双开" },   { 5, 5, 1, "双开" },
                  { -5, 5, 0, "双平" }, { -5, 5, 2, "双平" }, { -3, 5, 0, "空平" },  { -3, 5, 1, "多平" },
                  { 3, 5, 0, "多开" },  { 3, 5, 1, "空开" },  { 0, 0, 0, "多换" },   { 7, 5, 2, "空开" } };
    for (const CASE& c : cases)
        EXPECT_STREQ(TradeNature(c.iChange, c.iVolume, c.iSide), GBK(c.szNature))
            << c.iChange << " " << c.iVolume << " " << c.iSide;
}

// The list holds a header and one row per trade; it follows the newest at the bottom, or
// at the top with the bottom-up bit; a list of the header alone has no fixed row.
TEST_F(DrawViewTest, DetailListRowsAndScrolling)
{
    ResizeHost(600, 600);
    for (uint32_t uProperty : { 0u, uint32_t(VP_DETAIL_BOTTOM_UP) }) {
        SCOPED_TRACE(uProperty);
        TTestChart* v = NewChart(0, ROW_SHARE, uProperty);
        v->FillDetailList(true);
        EXPECT_EQ(v->StringGrid1->RowCount(), 1);
        EXPECT_EQ(v->StringGrid1->FixedRows(), 0);

        // The recent trades' first tick holds the day's volume before them: it is no row.
        std::vector<TickRecord> ticks { Tick(9, 30, 999, 25000.0f) };
        for (int i = 0; i < 40; i++)
            ticks.push_back(Tick(9, 30 + i % 30, 1000 + DWORD(i), 100.0f * float(i + 1)));
        v->m_nPartTickAgent = OpenTickAgent(v, DA_PARTTICK, ticks, false);
        ASSERT_TRUE(IsAgentHandle(v->m_nPartTickAgent));
        v->FillDetailList();
        TStringGrid* g = v->StringGrid1;
        EXPECT_EQ(g->RowCount(), 41);
        EXPECT_EQ(g->FixedRows(), 1);
        EXPECT_EQ(g->ColCount(), 3);
        const int nVisible = g->Height() / g->DefaultRowHeight();
        ASSERT_GT(nVisible, 2);
        ASSERT_LT(nVisible, 41);
        if (uProperty) {
            EXPECT_EQ(g->TopRow(), 1);
            EXPECT_EQ(g->Row(), 1);
        } else {
            EXPECT_EQ(g->Row(), 40);
            EXPECT_EQ(g->TopRow(), 41 - (nVisible - 1));
        }
        // Stepping with the arrow keys.
        const int iRow = g->Row();
        v->StepDetailRow(uProperty ? VK_UP : VK_DOWN); // at the end already
        EXPECT_EQ(g->Row(), iRow);
        v->StepDetailRow(uProperty ? VK_DOWN : VK_UP);
        EXPECT_EQ(g->Row(), uProperty ? 2 : 39);
        v->StepDetailRow(VK_LEFT);
        EXPECT_EQ(g->Row(), uProperty ? 2 : 39);
        EXPECT_EQ(v->DetailTickIndex(0), 1);
        EXPECT_EQ(v->DetailTickIndex(39), 40);
        EXPECT_EQ(v->DetailTickIndex(40), -1);
    }
}

// Double-clicking browses: the whole day's ticks are opened, refills keep the place unless
// forced; double-clicking again goes back to the newest trade.
TEST_F(DrawViewTest, BrowsingTheList)
{
    ResizeHost(600, 600);
    TTestChart* v = NewChart(0, ROW_SHARE);
    std::vector<TickRecord> ticks;
    for (int i = 0; i < 100; i++)
        ticks.push_back(Tick(10, i % 60, 1000, 100.0f));
    v->m_nPartTickAgent = OpenTickAgent(v, DA_PARTTICK, ticks);
    v->FillDetailList();
    ASSERT_FALSE(v->BrowseMode());
    v->StringGrid1DblClick(nullptr);
    EXPECT_TRUE(v->BrowseMode());
    ASSERT_TRUE(IsAgentHandle(v->m_nTickAgent));
    EXPECT_EQ(CDataAgent::FromIndex(v->m_nTickAgent)->m_uType, DA_TICK);
    SetTicks(v->m_nTickAgent, ticks);
    v->FillDetailList(true);
    TStringGrid* g = v->StringGrid1;
    g->SetTopRow(3);
    g->SetRow(5);
    ticks.push_back(Tick(11, 41, 1001, 100.0f));
    SetTicks(v->m_nTickAgent, ticks);
    v->FillDetailList();
    EXPECT_EQ(g->RowCount(), 102);
    EXPECT_EQ(g->TopRow(), 3);
    EXPECT_EQ(g->Row(), 5);
    PostMessage(v->Handle(), UM_DETAIL_SCROLL, 0, 0);
    ProcessMessages();
    EXPECT_EQ(g->Row(), 5);
    // A cell whose trade the agent no longer holds reads nothing.
    SetTicks(v->m_nTickAgent, std::vector<TickRecord>(ticks.begin(), ticks.begin() + 10));
    EXPECT_EQ(v->DetailTickIndex(9), 9);
    EXPECT_EQ(v->DetailTickIndex(20), -1);
    g->Repaint();
    SetTicks(v->m_nTickAgent, ticks);
    v->StringGrid1DblClick(nullptr);
    EXPECT_FALSE(v->BrowseMode());
    EXPECT_EQ(g->Row(), 101);
}

// With a threshold of 10 lots of 100 only trades of at least 1000 stay, in order; the
// open-interest change of a kept futures trade is still against the trade just before it.
TEST_F(DrawViewTest, BigOrderFilterAndInterestChange)
{
    TTestChart* v = NewChart(0, ROW_SHARE);
    v->m_nPartTickAgent = OpenTickAgent(v, DA_PARTTICK,
                                        { Tick(10, 0, 1000, 999), Tick(10, 1, 1000, 1000), Tick(10, 2, 1000, 50),
                                          Tick(10, 3, 1000, 5000), Tick(10, 4, 1000, 1000.5f) },
                                        false);
    v->m_nBigOrder = 10;
    v->FillDetailList(true);
    EXPECT_EQ(v->DetailRowCount(), 3);
    EXPECT_EQ(v->StringGrid1->RowCount(), 4);
    const int expected[] = { 1, 3, 4 };
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(v->DetailTickIndex(i), expected[i]);
    // Without a threshold every recent trade but the first, which holds the day's volume
    // before them, is a row.
    v->m_nBigOrder = 0;
    v->FillDetailList(true);
    EXPECT_EQ(v->DetailRowCount(), 4);
    EXPECT_EQ(v->DetailTickIndex(0), 1);

    // Many kept trades grow the index past its first room; the first recent tick, however
    // large, is never kept.
    std::vector<TickRecord> many(3001, Tick(10, 5, 1000, 2000));
    many[0].m_fVolume = 900000;
    many[1500].m_fVolume = 1; // filtered out
    SetTicks(v->m_nPartTickAgent, many, false);
    v->m_nBigOrder = 10;
    v->FillDetailList(true);
    EXPECT_EQ(v->DetailRowCount(), 2999);
    EXPECT_EQ(v->m_aBigRows.size(), 2999u);
    EXPECT_EQ(v->DetailTickIndex(0), 1);
    EXPECT_EQ(v->DetailTickIndex(1498), 1499);
    EXPECT_EQ(v->DetailTickIndex(1499), 1501);
    EXPECT_EQ(v->DetailTickIndex(2998), 3000);
    EXPECT_EQ(v->DetailTickIndex(2999), -1);

    TTestChart* f = NewChart(1, 0);
    f->m_nPartTickAgent = OpenTickAgent(f, DA_PARTTICK,
                                        { Tick(10, 0, 50000, 2, 1002), Tick(10, 1, 50000, 1, 1001), Tick(10, 2, 50000, 4, 1005) });
    f->m_nBigOrder = 3;
    f->FillDetailList(true);
    ASSERT_EQ(f->DetailRowCount(), 1);
    EXPECT_EQ(f->DetailTickIndex(0), 2);
    EXPECT_EQ(f->DetailInterestChange(2), 4.0);
    EXPECT_STREQ(TradeNature(4, 4, 0), GBK("双开"));
    EXPECT_EQ(f->StringGrid1->ColCount(), 5);
    // The first trade: against the snapshot's open interest when it is filled, else 0.
    EXPECT_EQ(f->DetailInterestChange(0), 0.0);
    EXPECT_FALSE(f->m_bSnapshotKnown);
    SnapshotRow& snap = m_pFutures->m_pSnapshots[0];
    snap.m_bFilled = 1;
    snap.m_fVolumeBase = 990;
    EXPECT_EQ(f->DetailInterestChange(0), 12.0);
    EXPECT_TRUE(f->m_bSnapshotKnown);
    snap = SnapshotRow {};
}

// The broker queue: only in a kind-6 market, with the broker table loaded from the cfg
// folder; a missing or broken table says so and leaves the details shown.
TEST_F(DrawViewTest, BrokerQueueDisplay)
{
    g_pNormalClnt = &m_client;
    delete g_BrokerTable;
    g_BrokerTable = nullptr;
    TTestChart* s = NewChart(0, ROW_SHARE);
    s->showbrokerClick(nullptr);
    EXPECT_FALSE(s->m_bShowBroker);
    EXPECT_TRUE(m_boxes.empty());

    TTestChart* v = NewChart(HK, ROW_HK_SHARE);
    ResetRequestQueue();
    v->showbrokerClick(nullptr);
    EXPECT_FALSE(v->m_bShowBroker);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "警告: 经纪商序号文件丢失，无法显示经纪队列。  ");
    PutFile(Native("cfg/Brokerlist.dbf"), "not a table");
    v->showbrokerClick(nullptr);
    EXPECT_FALSE(v->m_bShowBroker);
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[1], "警告: 经纪商序号文件格式错误，无法显示经纪队列。  ");
    EXPECT_EQ(g_BrokerTable, nullptr);
    EXPECT_TRUE(Queued().empty());

    PutFile(Native("cfg/Brokerlist.dbf"), TakeFile(TELVARO_SOURCE_DIR "/tests/dio/data/brokerlist.dbf"));
    v->showbrokerClick(nullptr);
    ASSERT_TRUE(v->m_bShowBroker);
    ASSERT_NE(g_BrokerTable, nullptr);
    EXPECT_EQ(v->showbroker->Caption(), GBK("显示成交明细(&B)"));
    ASSERT_EQ(Queued().size(), 1u);
    EXPECT_EQ(Queued()[0].m_byKind, REQ_BROKER_QUEUE);

    v->FillDetailList();
    EXPECT_EQ(v->StringGrid1->RowCount(), 41);
    EXPECT_EQ(v->StringGrid1->FixedRows(), 1);
    EXPECT_EQ(v->StringGrid1->ColCount(), 2);

    BrokerQueueRow& q = m_pBroker->m_pBrokerQueues[ROW_HK_SHARE];
    q = {};
    q.m_wBidCount = 3;
    q.m_aBid[0] = { 1, 1 };    // level marker
    q.m_aBid[1] = { 0, 1500 }; // IDS 1000 .. 1999
    q.m_aBid[2] = { 0, 2000 };
    q.m_wAskCount = 3;
    q.m_aAsk[0] = { 0, 2999 };
    q.m_aAsk[1] = { 0, 0 };
    q.m_aAsk[2] = { 0, 3999 }; // past the last record's IDS: the table finds none
    q.m_aAsk[3] = { 0, 999 };  // before the first
    struct CASE {
        int iSide;
        int iRow;
        const char* szName;
    } cases[] = { { 0, 0, "" }, { 0, 1, "" }, { 0, 2, "Alpha Securities" }, { 0, 3, "瀚汀证券" },
                  { 1, 1, "瀚汀证券" }, { 1, 2, "" },
                  { 1, 3, "" }, { 1, 4, "" }, { 2, 1, "" }, { 0, 41, "" } };
    for (const CASE& c : cases) {
        char sz[64] = "x";
        v->GetBrokerName(c.iSide, c.iRow, sz, sizeof sz);
        EXPECT_STREQ(sz, GBK(c.szName)) << c.iSide << " " << c.iRow;
    }
    // The queue is asked for again on request; off again, the details come back.
    ResetRequestQueue();
    v->RequestBrokerQueue();
    EXPECT_EQ(Queued().size(), 1u);
    v->showbrokerClick(nullptr);
    EXPECT_FALSE(v->m_bShowBroker);
    EXPECT_EQ(v->showbroker->Caption(), GBK("显示经纪队列(&B)"));
    ResetRequestQueue();
    v->RequestBrokerQueue();
    EXPECT_TRUE(Queued().empty());
    v->FillDetailList();
    EXPECT_EQ(v->StringGrid1->ColCount(), 3);
    delete g_BrokerTable;
    g_BrokerTable = nullptr;
}

// An index lists its market's index instruments, without a header.
TEST_F(DrawViewTest, IndexListsTheIndexes)
{
    TTestChart* v = NewChart(0, ROW_INDEX);
    v->FillDetailList();
    EXPECT_EQ(v->StringGrid1->ColCount(), 3);
    EXPECT_EQ(v->StringGrid1->FixedRows(), 0);
    ASSERT_EQ(v->StringGrid1->RowCount(), 1);
    EXPECT_EQ(v->m_anIndexRows[0], ROW_INDEX);

    // The rows are found again only once the market's name table was loaded again (or its
    // row count changed): a row turned into an index in the loaded table shows then.
    NameTableRow& share = m_pStocks->m_pNameTable[ROW_SHARE];
    const NameTableRow saved = share;
    share.m_byClass = m_pStocks->m_pNameTable[ROW_INDEX].m_byClass;
    v->FillDetailList();
    EXPECT_EQ(v->StringGrid1->RowCount(), 1);
    m_pStocks->m_uNameLoads++;
    v->FillDetailList();
    ASSERT_EQ(v->StringGrid1->RowCount(), 2);
    EXPECT_EQ(v->m_anIndexRows[1], ROW_SHARE);
    share = saved;
    m_pStocks->m_uStockCount--;
    v->FillDetailList();
    EXPECT_EQ(v->StringGrid1->RowCount(), 1);
    m_pStocks->m_uStockCount++;
}

// The threshold dialog: OK takes its value (with the modal flag up meanwhile), opens the whole
// day's ticks and filters; cancelling changes nothing.
TEST_F(DrawViewTest, BigOrderDialog)
{
    TTestChart* v = NewChart(0, ROW_SHARE);
    ASSERT_TRUE(v->Panel1->Visible());
    struct CASE {
        int iTyped;
        bool bOk;
        int iExpected;
        bool bAgent; // the whole day's ticks open afterwards
    } cases[] = { { 12, false, 0, false }, { 12, true, 12, true }, { 32767, true, 32767, true }, { 0, true, 0, true } };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.iTyped);
        BYTE bModalSeen = 0;
        bool bSeen = false;
        QObject owner;
        OnBigAmountDialog(owner, [&](TBigAmount& box) {
            bSeen = true;
            bModalSeen = g_bModalDialog;
            box.Edit1->SetText(std::to_string(c.iTyped));
            if (c.bOk)
                ClickAt(box.Button1, QPoint(10, 10));
            else
                box.SetModalResult(mrCancel);
        });
        v->dadantiquClick(nullptr);
        ASSERT_TRUE(bSeen);
        EXPECT_EQ(bModalSeen, 1);
        EXPECT_EQ(g_bModalDialog, 0);
        EXPECT_EQ(v->m_nBigOrder, c.iExpected);
        EXPECT_EQ(IsAgentHandle(v->m_nTickAgent), c.bAgent);
    }
    // Without the information window the command does nothing.
    v->N5Click(nullptr);
    v->dadantiquClick(nullptr);
    EXPECT_EQ(v->m_nBigOrder, 0);
}

// The page closes the pane while the dialog is open: OK then changes nothing and opens no
// agent on the closed view, which goes once the command is over.
TEST_F(DrawViewTest, PaneClosedUnderTheBigOrderDialog)
{
    TTestChart* v = NewChart(0, ROW_SHARE);
    VIEW_ATTR_12 other = Attr(0, ROW_FINE);
    other.m_nType = VIEW_REND;
    ASSERT_NE(m_pPage->AddPane(v->m_pNode, &other, 0.5f, 1), nullptr);
    ProcessMessages();
    ASSERT_TRUE(v->Panel1->Visible());
    ASSERT_EQ(m_pPage->m_Panes.size(), 2u);
    bool bSeen = false;
    QObject owner;
    OnBigAmountDialog(owner, [&](TBigAmount& box) {
        bSeen = true;
        m_pPage->ClosePane(v);
        box.Edit1->SetText("12");
        box.SetModalResult(mrOk);
    });
    v->dadantiqu->Click();
    ASSERT_TRUE(bSeen);
    EXPECT_EQ(v->m_nBigOrder, 0);
    EXPECT_FALSE(IsAgentHandle(v->m_nTickAgent));
    ProcessMessages();
    ProcessMessages();
    EXPECT_EQ(m_pPage->m_Panes.size(), 1u);
}

namespace {

// The tip's own window is shown (the main window itself is not).
bool TipShown(TMFrame* pFrame)
{
    return TMFrameAccess::m_pToolTip(*pFrame) && IsWindowVisible(TMFrameAccess::m_pToolTip(*pFrame)->m_hWnd);
}

} // namespace

// Over a broker entry the main window's tip shows the broker's name; near the edge, over a
// level marker or over an empty entry it is hidden.
TEST_F(DrawViewTest, BrokerNameTip)
{
    auto pFrame = std::make_unique<TMFrame>(nullptr, *m_pTerminal);
    pFrame->SetBounds(0, 0, 800, 700);
    pFrame->OuterWidget()->show(); // on screen without its start-up
    ResizeHost(600, 700);
    PutFile(Native("cfg/Brokerlist.dbf"), TakeFile(TELVARO_SOURCE_DIR "/tests/dio/data/brokerlist.dbf"));
    TTestChart* v = NewChart(HK, ROW_HK_SHARE, 0, true, { 1, 2 });
    BrokerQueueRow& q = m_pBroker->m_pBrokerQueues[ROW_HK_SHARE];
    q = {};
    q.m_wBidCount = 2;
    q.m_aBid[0] = { 1, 1 };
    q.m_aBid[1] = { 0, 1234 };
    v->showbrokerClick(nullptr);
    ASSERT_TRUE(v->m_bShowBroker);
    v->FillDetailList(true);
    TStringGrid* g = v->StringGrid1;
    const RECT rcMarker = g->CellRect(0, 1);
    const RECT rcBroker = g->CellRect(0, 2);
    ASSERT_LT(rcBroker.top, rcBroker.bottom);
    const POINT ptBroker { (rcBroker.left + rcBroker.right) / 2, (rcBroker.top + rcBroker.bottom) / 2 };
    v->StringGrid1MouseMove(g, 0, ptBroker.x, ptBroker.y);
    ASSERT_NE(TMFrameAccess::m_pToolTip(*pFrame), nullptr);
    EXPECT_TRUE(TipShown(pFrame.get()));
    EXPECT_STREQ(TMFrameAccess::m_pToolTip(*pFrame)->m_szText, "Alpha Securities"); // trailing blanks of the field cut
    struct CASE {
        const char* szWhere;
        int x;
        int y;
    } cases[] = { { "marker", (rcMarker.left + rcMarker.right) / 2, (rcMarker.top + rcMarker.bottom) / 2 },
                  { "empty entry", (rcBroker.left + rcBroker.right) / 2, (rcBroker.top + rcBroker.bottom) / 2 + 5 * (rcBroker.bottom - rcBroker.top) },
                  { "edge", 3, ptBroker.y } };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szWhere);
        v->StringGrid1MouseMove(g, 0, ptBroker.x, ptBroker.y);
        ASSERT_TRUE(TipShown(pFrame.get()));
        v->StringGrid1MouseMove(g, 0, c.x, c.y);
        EXPECT_FALSE(TipShown(pFrame.get()));
    }
    // The quote page hides it too.
    v->StringGrid1MouseMove(g, 0, ptBroker.x, ptBroker.y);
    v->MsgPageMouseMove(v->MsgPage, 0, 5, 5);
    EXPECT_FALSE(TipShown(pFrame.get()));

    // Entries past a side's count are left from an older queue: no name, however valid the
    // id; the name follows the entry's id as it changes.
    q.m_aBid[2] = { 0, 3000 };
    q.m_wAskCount = 0;
    q.m_aAsk[0] = { 0, 1000 };
    struct NAME_CASE {
        int iSide;
        int iRow;
        WORD wBidId; // the id of bid entry 2 first
        const char* szName;
    } names[] = { { 0, 2, 1234, "Alpha Securities" }, { 0, 2, 1234, "Alpha Securities" },
                  { 0, 2, 2500, "瀚汀证券" },         { 0, 2, 1000, "Alpha Securities" },
                  { 0, 2, 999, "" },                  { 0, 3, 1000, "" },
                  { 1, 1, 1000, "" },                 { 0, 1, 1000, "" } };
    for (const NAME_CASE& c : names) {
        SCOPED_TRACE(testing::Message() << c.iSide << "/" << c.iRow << " id " << c.wBidId);
        q.m_aBid[1].m_wValue = c.wBidId;
        char szName[64] = "x";
        v->GetBrokerName(c.iSide, c.iRow, szName, sizeof szName);
        EXPECT_STREQ(szName, GBK(c.szName));
    }
    // Over the left-over bid entry the tip stays hidden.
    q.m_aBid[1].m_wValue = 1234;
    const RECT rcLeft = g->CellRect(0, 3);
    v->StringGrid1MouseMove(g, 0, ptBroker.x, ptBroker.y);
    ASSERT_TRUE(TipShown(pFrame.get()));
    v->StringGrid1MouseMove(g, 0, (rcLeft.left + rcLeft.right) / 2, (rcLeft.top + rcLeft.bottom) / 2);
    EXPECT_FALSE(TipShown(pFrame.get()));
    delete g_BrokerTable;
    g_BrokerTable = nullptr;
    delete m_pHost;
    m_pHost = nullptr;
    delete TMFrameAccess::m_pToolTip(*pFrame);
    TMFrameAccess::m_pToolTip(*pFrame) = nullptr;
    pFrame.reset();
    ProcessMessages();
}

namespace {

// Pixels of a colour inside a rectangle of an image.
int CountColour(const QImage& image, const RECT& rc, COLORREF cr)
{
    int n = 0;
    for (int y = std::max(0, int(rc.top)); y < std::min(image.height(), int(rc.bottom)); y++)
        for (int x = std::max(0, int(rc.left)); x < std::min(image.width(), int(rc.right)); x++)
            n += ColorAt(image, x, y) == cr;
    return n;
}

} // namespace

// Volumes are drawn in the colour of the trade's side; while browsing the current row is
// framed in the frame colour.
TEST_F(DrawViewTest, DetailCellsColoursAndTheBrowseFrame)
{
    ColorScheme[CLR_ABOVE] = RGB(255, 0, 0);
    ColorScheme[CLR_BELOW] = RGB(0, 255, 0);
    ColorScheme[CLR_EQUAL] = RGB(0, 0, 255);
    ColorScheme[CLR_CHART_FRAME] = RGB(255, 0, 255);
    ResizeHost(600, 600);
    TTestChart* v = NewChart(0, ROW_SHARE, 0, true, { 1, 2 });
    Real(0, ROW_SHARE).m_uPrevClose = 1000;
    v->m_nPartTickAgent = OpenTickAgent(v, DA_PARTTICK, { Tick(9, 59, 1000, 50000, 0, 2), Tick(10, 0, 1000, 800, 0, 0),
                                                          Tick(10, 1, 1000, 800, 0, 1), Tick(10, 2, 1000, 800, 0, 2) },
                                        false);
    v->FillDetailList(true);
    TStringGrid* g = v->StringGrid1;
    ASSERT_EQ(g->RowCount(), 4);
    QImage img = PaintedImage(g);
    const COLORREF side[] = { ColorScheme[CLR_ABOVE], ColorScheme[CLR_BELOW], ColorScheme[CLR_EQUAL] };
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const RECT rc = g->CellRect(2, i + 1);
        ASSERT_LT(rc.left, rc.right);
        for (int k = 0; k < 3; k++)
            if (k == i)
                EXPECT_GT(CountColour(img, rc, side[k]), 0);
            else
                EXPECT_EQ(CountColour(img, rc, side[k]), 0);
    }
    EXPECT_EQ(CountColour(img, RECT { 0, 0, img.width(), img.height() }, ColorScheme[CLR_CHART_FRAME]), 0);

    v->StringGrid1DblClick(nullptr);
    SetTicks(v->m_nTickAgent, { Tick(10, 0, 1000, 800, 0, 0), Tick(10, 1, 1000, 800, 0, 1), Tick(10, 2, 1000, 800, 0, 2) });
    v->FillDetailList(true);
    g->SetRow(2);
    img = PaintedImage(g);
    const RECT first = g->CellRect(0, 2);
    const RECT last = g->CellRect(g->ColCount() - 1, 2);
    const COLORREF frame = ColorScheme[CLR_CHART_FRAME];
    EXPECT_PIXEL(img, (first.left + first.right) / 2, first.top, frame);
    EXPECT_PIXEL(img, (first.left + first.right) / 2, first.bottom - 1, frame);
    EXPECT_PIXEL(img, first.left + 1, (first.top + first.bottom) / 2, frame);
    EXPECT_PIXEL(img, last.right - 1, (last.top + last.bottom) / 2, frame);
    const RECT other = g->CellRect(0, 1);
    EXPECT_EQ(CountColour(img, RECT { other.left, other.top, other.right, other.bottom - 1 }, frame), 0);
}

// The demo's time zones head the trade list's time column whole, whichever is displayed:
// none is drawn as "***" (a text wider than its cell).
TEST_F(DrawViewTest, TheDemoZoneNamesFitTheTimeColumn)
{
    CTempFolder demo;
    ASSERT_EQ(GenerateDemoIn(demo, SmallDemoOptions(1, PackDateTime(2026, 12, 14, 10, 0))), "");
    PutFile(m_tree.Native("cfg/systime.dat"), TakeFile(demo.Native("cfg/systime.dat")));
    const TimeZoneTable saved = g_TimeZoneTable;
    g_TimeZoneTable.Load();
    ASSERT_GT(g_TimeZoneTable.m_nZoneCount, 1);

    ResizeHost(600, 600);
    for (int iMarket : {0, 1}) {
        TTestChart* v = NewChart(iMarket, iMarket == 0 ? ROW_SHARE : 0);
        ASSERT_NE(v, nullptr);
        v->m_nPartTickAgent = OpenTickAgent(v, DA_PARTTICK, {Tick(10, 0, 1000, 800, 0, 0)});
        v->FillDetailList(true);
        const int nTime = v->StringGrid1->ColWidths(0);
        HDC hdc = CreateCompatibleDC(nullptr);
        HGDIOBJ hOld = SelectObject(hdc, g_apViewFonts[1]);
        for (int z = 0; z < g_TimeZoneTable.m_nZoneCount; z++) {
            EXPECT_TRUE(g_TimeZoneTable.Select(z));
            const TimeZoneEntry& e = g_TimeZoneTable.m_aEntries[iMarket][0];
            const std::string sName(e.m_szName, strnlen(e.m_szName, sizeof e.m_szName));
            SIZE size {};
            GetTextExtentPoint32(hdc, sName.c_str(), int(sName.size()), &size);
            EXPECT_LE(size.cx, nTime) << GbkToUtf8(sName) << " in market " << iMarket;
        }
        SelectObject(hdc, hOld);
        DeleteDC(hdc);
    }
    g_TimeZoneTable = saved;
}
