#include "DrawViewFixture.h"

#include "client/charts/ChartAgent.h"
#include "client/shell/MVCmdBox.h"
#include "client/shell/ViewServices.h"
#include "dio/DataAgent.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/DragDrop.h"
#include "support/MsgBoxRecorder.h"

#include <QImage>

// The information window shows only while the pane is wider than it by more than 100 pixels;
// it comes back without a click when the pane grows again.
TEST_F(DrawViewTest, InformationWindowFollowsThePaneWidth)
{
    TTestChart* v = NewChart(0, ROW_SHARE);
    ASSERT_NE(v, nullptr);
    const int iInfo = v->Panel1->Width();
    ASSERT_GT(iInfo, 50);
    const int iFrame = m_pHost->Width() - v->ClientWidth(); // the page's frame around the pane
    struct CASE {
        int iExtra; // pane width - info width
        bool bShown;
    } cases[] = { { 300, true }, { 101, true }, { 100, false }, { 40, false }, { 101, true }, { 250, true } };
    for (const CASE& c : cases) {
        ResizeHost(iInfo + c.iExtra + iFrame, 300);
        SCOPED_TRACE(c.iExtra);
        ASSERT_EQ(v->ClientWidth(), iInfo + c.iExtra);
        EXPECT_EQ(v->Panel1->Visible(), c.bShown);
        EXPECT_TRUE(v->N5->Checked());
        const RECT rc = v->ClientRect();
        EXPECT_EQ(v->m_rcDraw.right, rc.right);
        EXPECT_EQ(v->m_rcDraw.bottom, rc.bottom);
    }
    // Unchecked, a wide pane keeps it hidden.
    v->N5Click(nullptr);
    EXPECT_FALSE(v->Panel1->Visible());
    EXPECT_EQ(v->m_nToggles, 1);
    ResizeHost(iInfo + 400, 300);
    EXPECT_FALSE(v->Panel1->Visible());
    v->N5Click(nullptr);
    EXPECT_TRUE(v->Panel1->Visible());
}

TEST_F(DrawViewTest, WindowWidthAndStripPositionRules)
{
    // d = 7, c = 12: max(35, 36) + max(42, 24) + 2 max(35, 24) + 24 + 35 + 20.
    EXPECT_EQ(InfoWindowWidth(7, 12), 36 + 42 + 70 + 24 + 35 + 20);
    EXPECT_EQ(InfoWindowWidth(6, 20), 60 + 40 + 80 + 40 + 30 + 20);
    const RECT rc { 0, 0, 500, 300 };
    // Beside a right-hand window: one pixel left of it.
    EXPECT_EQ(ChartStripPosition(rc, true, 338, 2, 1).x, 338 - 34 - 1);
    // Otherwise left of the pane's own strip.
    EXPECT_EQ(ChartStripPosition(rc, false, 0, 2, 1).x, 500 - 3 * 17 - 3);
    EXPECT_EQ(ChartStripPosition(rc, false, 338, 2, 1).y, 1);
}

// With property bit 0x4 the window stands at the left edge; the chart's strip then stands
// just left of the pane's own.
TEST_F(DrawViewTest, LeftWindowAndTheStrips)
{
    ResizeHost(600, 300);
    TTestChart* v = NewChart(0, ROW_SHARE, VP_INFO_LEFT);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Panel1->Align(), alLeft);
    EXPECT_EQ(v->Panel1->Left(), 0);
    ASSERT_NE(v->m_pChartCmdBox, nullptr);
    ASSERT_NE(v->m_pCmdBox, nullptr);
    const int nPane = v->m_pCmdBox->m_nCount;
    EXPECT_EQ(v->m_pChartCmdBox->m_nCount, 2);
    RECT rcStrip {};
    GetWindowRect(v->m_pChartCmdBox->m_hWnd, &rcStrip);
    const POINT pt = v->ScreenToClient(POINT { rcStrip.left, rcStrip.top });
    EXPECT_EQ(pt.x, v->ClientWidth() - (nPane + 2) * 17 - 3);
    EXPECT_EQ(pt.y, 1);

    TTestChart* r = NewChart(0, ROW_SHARE, 0);
    EXPECT_EQ(r->Panel1->Align(), alRight);
    GetWindowRect(r->m_pChartCmdBox->m_hWnd, &rcStrip);
    const POINT pr = r->ScreenToClient(POINT { rcStrip.left, rcStrip.top });
    EXPECT_EQ(pr.x, r->Panel1->Left() - 2 * 17 - 1);
}

// The cross is XOR-ed in the cross-hair colour: drawn twice at one point it is gone; a point
// outside the chart rectangle draws nothing but is remembered.
TEST_F(DrawViewTest, CrossHairIsXorAndRemembersPointsOutside)
{
    ResizeHost(500, 300);
    TTestChart* v = NewChart(0, ROW_SHARE, 0, false);
    ASSERT_NE(v, nullptr);
    v->Repaint();
    v->m_rcDraw = RECT { 10, 20, 200, 150 };
    const QImage before = GetWindowBuffer(v->Handle());
    const COLORREF white = RGB(255, 255, 255);
    const COLORREF black = RGB(0, 0, 0);
    v->DrawCrossHair(0, 50, 60, true);
    QImage img = GetWindowBuffer(v->Handle());
    for (const PIXEL_AT& p : { PIXEL_AT { 10, 60, white }, PIXEL_AT { 199, 60, white }, PIXEL_AT { 50, 20, white },
                               PIXEL_AT { 50, 149, white }, PIXEL_AT { 9, 60, black }, PIXEL_AT { 200, 60, black },
                               PIXEL_AT { 50, 19, black }, PIXEL_AT { 51, 61, black } })
        EXPECT_PIXEL(img, p.x, p.y, p.cr);
    // Moving erases the old cross; where the two cross, the new one shows.
    v->DrawCrossHair(0, 80, 90, false);
    img = GetWindowBuffer(v->Handle());
    EXPECT_PIXEL(img, 30, 60, black);
    EXPECT_PIXEL(img, 30, 90, white);
    EXPECT_PIXEL(img, 50, 90, white);
    // Outside: the old cross goes, nothing new, the point is kept.
    v->DrawCrossHair(0, 300, 90, false);
    EXPECT_TRUE(ChangedBox(GetWindowBuffer(v->Handle()), before).isNull());
    EXPECT_EQ(v->m_ptCross.x, 300);
    v->DrawCrossHair(0, 50, 60, false); // nothing to erase at (300, 90)
    v->DrawCrossHair(0, 50, 60, false); // erases itself, draws again
    img = GetWindowBuffer(v->Handle());
    EXPECT_PIXEL(img, 10, 60, white);
    v->DrawCrossHair(0, 250, 250, false);
    EXPECT_TRUE(ChangedBox(GetWindowBuffer(v->Handle()), before).isNull());
}

// A drop hands the instrument over in memory: the view shows it through Notify(VN_SHOW) and
// the entry is taken; an unknown number, market or code shows nothing.
TEST_F(DrawViewTest, DroppedInstrumentIsShown)
{
    TTestChart* v = NewChart(0, ROW_SHARE);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->m_bDropTarget);
    const UINT n = HandOffDrop(v->Handle(), "hk,00700", POINT { 5, 5 });
    ASSERT_NE(n, 0u);
    ProcessMessages();
    ASSERT_EQ(v->m_aShown.size(), 1u);
    EXPECT_EQ(v->m_aShown[0].m_byMarket, HK);
    EXPECT_EQ(v->m_aShown[0].m_wRow, ROW_HK_OTHER);
    EXPECT_EQ(PendingDropEntries(), 0);
    EXPECT_EQ(m_pPage->ActivePane(), v);

    for (const char* sz : { "XX,600000", "SH,999999" }) {
        SCOPED_TRACE(sz);
        ASSERT_NE(HandOffDrop(v->Handle(), sz, POINT { 5, 5 }), 0u);
        ProcessMessages();
        EXPECT_EQ(v->m_aShown.size(), 1u);
        EXPECT_EQ(PendingDropEntries(), 0);
    }
    PostMessage(v->Handle(), UM_DROP_INSTRUMENT, n + 100, 0);
    ProcessMessages();
    EXPECT_EQ(v->m_aShown.size(), 1u);
}

// Every quote of the shown instrument in a broker-queue market asks for its queue, whether
// the queue is displayed or not; other instruments and other markets ask nothing.
TEST_F(DrawViewTest, QuotesOfABrokerMarketAskForTheQueue)
{
    TTestChart* v = NewChart(HK, ROW_HK_SHARE);
    ASSERT_NE(v, nullptr);
    struct CASE {
        bool bClient;
        int iMarket;
        WORD wRow;
        int iCode;
        size_t nRequests;
    } cases[] = { { true, HK, ROW_HK_SHARE, VN_QUOTE, 1 }, { true, HK, ROW_HK_OTHER, VN_QUOTE, 0 },
                  { true, HK, ROW_HK_SHARE, VN_SNAPSHOT, 0 }, { false, HK, ROW_HK_SHARE, VN_QUOTE, 0 } };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.wRow);
        ResetRequestQueue();
        g_pNormalClnt = c.bClient ? &m_client : nullptr;
        EXPECT_EQ(v->Notify(c.iCode, STKPTR(BYTE(c.iMarket), 0, c.wRow), 0, nullptr), 1);
        const std::vector<RequestRecord> q = Queued();
        ASSERT_EQ(q.size(), c.nRequests);
        if (c.nRequests) {
            EXPECT_EQ(q[0].m_byKind, REQ_BROKER_QUEUE);
            EXPECT_STREQ(q[0].m_szCode, "00005");
        }
    }
    // A stock market's instrument asks nothing.
    g_pNormalClnt = &m_client;
    ResetRequestQueue();
    TTestChart* s = NewChart(0, ROW_SHARE);
    s->Notify(VN_QUOTE, STKPTR(0, 0, ROW_SHARE), 0, nullptr);
    EXPECT_TRUE(Queued().empty());
}

// Closing lets go of the shared list (freed only with its last holder) and of the agents.
TEST_F(DrawViewTest, ClosingReleasesListAndAgents)
{
    const uint32_t h = NewStockList({ STKPTR(0, 0, ROW_SHARE), STKPTR(0, 0, ROW_FINE) });
    AddRefStockList(h); // the page's record holds one too
    VIEW_ATTR_12 attr = Attr(0, ROW_SHARE);
    attr.m_nType = VIEW_REND;
    attr.m_List.m_uListHandle = h;
    attr.m_List.m_nListPos = 1;
    TMultiViewChild* pPane = m_pPage->m_Panes.at(0);
    auto* v = dynamic_cast<TTestChart*>(m_pPage->ReplaceView(pPane->m_pNode, &attr, false));
    ASSERT_NE(v, nullptr);
    ProcessMessages();
    EXPECT_EQ(v->m_uSharedStocks, h);
    EXPECT_EQ(v->m_nSharedPos, 1);
    ASSERT_NE(v->SharedStocks(), nullptr);
    EXPECT_EQ(v->SharedStocks()->size(), 2u);
    EXPECT_EQ(StockListRefs(h), 3); // ours, the record's, the view's

    // A list handed over in place of it: the view lets the old one go; the same list handed
    // again leaves one reference with the view.
    const uint32_t h2 = NewStockList({ STKPTR(1, 0, 0) });
    v->TakeSharedStocks(h2, 0);
    EXPECT_EQ(StockListRefs(h), 2);
    EXPECT_EQ(v->m_Attr.m_List.m_uListHandle, h2);
    AddRefStockList(h2);
    v->TakeSharedStocks(h2, 0);
    EXPECT_EQ(StockListRefs(h2), 1);
    AddRefStockList(h);
    v->TakeSharedStocks(h, 1);
    EXPECT_EQ(StockListItems(h2), nullptr);
    EXPECT_EQ(StockListRefs(h), 3);
    EXPECT_EQ(v->m_nSharedPos, 1);

    v->m_nTrendAgent = CDataAgent::Open(v->Stock(), DA_TREND, 0, v->Handle(), DA_USER_WINDOW);
    v->m_nPartTickAgent = CDataAgent::Open(v->Stock(), DA_PARTTICK, 0, v->Handle(), DA_USER_WINDOW);
    ASSERT_TRUE(IsAgentHandle(v->m_nTrendAgent));
    const int iTrend = v->m_nTrendAgent;
    EXPECT_EQ(CDataAgent::FromIndex(iTrend)->m_uRefWindows, 1u);

    // The page closes the pane: the chart's own close lets go at once, before the pane is
    // freed (the page frees it once idle).
    EXPECT_TRUE(v->m_bDropTarget);
    EXPECT_TRUE(IsTextDropTarget(v));
    ASSERT_NE(v->m_pChartCmdBox, nullptr);
    VIEW_ATTR_12 other = Attr(0, ROW_FINE);
    other.m_nType = VIEW_REND;
    ASSERT_NE(m_pPage->AddPane(v->m_pNode, &other, 0.5f, 1), nullptr);
    ProcessMessages();
    m_pPage->ClosePane(v);
    EXPECT_FALSE(IsTextDropTarget(v));
    EXPECT_FALSE(v->m_bDropTarget);
    EXPECT_EQ(v->m_nTrendAgent, -1);
    EXPECT_EQ(v->m_nPartTickAgent, -1);
    EXPECT_EQ(v->m_nTickAgent, -1);
    EXPECT_EQ(v->m_pChartCmdBox, nullptr);
    EXPECT_EQ(v->m_aBigRows.capacity(), 0u);
    EXPECT_EQ(CDataAgent::FromIndex(iTrend)->m_uRefWindows, 0u);
    EXPECT_EQ(StockListRefs(h), 2);
    // Freed later, it lets go of nothing a second time.
    ProcessMessages();
    ProcessMessages();
    ASSERT_EQ(m_pPage->m_Panes.size(), 1u);
    EXPECT_EQ(StockListRefs(h), 2);
    ReleaseStockList(h);
    ReleaseStockList(h);
    EXPECT_EQ(StockListItems(h), nullptr);
}

// A failure reported from inside a handler shows its box only after the handler returned,
// once, however often it was reported meanwhile.
TEST_F(DrawViewTest, AReportWaitsForTheHandlerAndComesOnce)
{
    TTestChart* v = NewChart(0, ROW_SHARE);
    ASSERT_NE(v, nullptr);
    CMsgBoxRecorder boxes;
    v->ReportLater(GBK("内存不足，无法显示指标。  "), GBK("错误"));
    v->ReportLater(GBK("内存不足，无法显示指标。  "), GBK("错误"));
    EXPECT_TRUE(boxes.m_aCalls.empty()) << "no box inside the handler";
    ProcessMessages();
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "内存不足，无法显示指标。  ");
    EXPECT_EQ(boxes.m_aCalls[0].sCaption, "错误");
    v->ReportLater(GBK("内存不足，无法显示更多历史回忆。  "), GBK("提示"));
    ProcessMessages();
    EXPECT_EQ(boxes.m_aCalls.size(), 2u) << "a later failure is told again";
    // Two different failures within one handler (both figure files damaged): one box tells both.
    v->ReportLater(GBK("画线文件已损坏。"), GBK("错误"));
    v->ReportLater(GBK("参考线文件已损坏。"), GBK("错误"));
    v->ReportLater(GBK("画线文件已损坏。"), GBK("错误"));
    ProcessMessages();
    ASSERT_EQ(boxes.m_aCalls.size(), 3u);
    EXPECT_EQ(boxes.m_aCalls[2].sText, "画线文件已损坏。\n\n参考线文件已损坏。");
}
