#include "DrawViewFixture.h"
#include "MenuCloser.h"

#include "support/FormInput.h"

// Pressing into the quote page or the list makes the pane active; the right button shows the
// view's menu at the pointer's screen point, also in a view whose PopupAt shows another (the
// test view's records instead); the form's context-menu event goes through PopupAt.
TEST_F(DrawViewTest, PressesActivateAndRightButtonsPopTheMenu)
{
    ResizeHost(600, 600);
    ASSERT_NE(NewChart(0, ROW_SHARE), nullptr);
    TMultiViewChild* pSecond = m_pPage->AddPane(m_pPage->m_Panes.at(0)->m_pNode, nullptr, 0.5f, 1);
    ProcessMessages();
    ASSERT_NE(pSecond, nullptr);
    TTestChart* v = dynamic_cast<TTestChart*>(m_pPage->m_Panes.at(0));
    ASSERT_NE(v, nullptr);
    pSecond->MakeActive();
    ASSERT_EQ(m_pPage->ActivePane(), pSecond);
    v->PaintInfoWindow();
    ASSERT_GT(v->MsgPage->Height(), 20);

    struct CASE {
        const char* szWhere;
        TControl* pControl;
        QPoint pt;
    } cases[] = { { "quote page", v->MsgPage, QPoint(20, 10) }, { "list", v->StringGrid1, QPoint(30, 8) } };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szWhere);
        MenuCloser menu(v->PopupMenu1);
        pSecond->MakeActive();
        MousePress(c.pControl, c.pt);
        MouseRelease(c.pControl, c.pt);
        ProcessMessages();
        EXPECT_EQ(m_pPage->ActivePane(), v);
        EXPECT_EQ(menu.m_nShown, 0);
        pSecond->MakeActive();
        MousePress(c.pControl, c.pt, Qt::RightButton);
        MouseRelease(c.pControl, c.pt, Qt::RightButton);
        ProcessMessages();
        EXPECT_EQ(m_pPage->ActivePane(), v);
        EXPECT_EQ(menu.m_nShown, 1);
        EXPECT_TRUE(menu.FirstShownAt(c.pControl->ClientToScreen(POINT { c.pt.x(), c.pt.y() })));
        EXPECT_TRUE(v->m_aPopups.empty()) << "not through PopupAt";
    }
    // The form's own context menu.
    bool bHandled = false;
    v->FormContextPopup(v, POINT { 7, 9 }, bHandled);
    EXPECT_TRUE(bHandled);
    ASSERT_EQ(v->m_aPopups.size(), 1u);
    EXPECT_EQ(v->m_aPopups[0].x, v->ClientToScreen(POINT { 7, 9 }).x);
}

// A double click on the list starts browsing and a second one ends it.
TEST_F(DrawViewTest, DoubleClickOnTheListBrowses)
{
    ResizeHost(600, 600);
    TTestChart* v = NewChart(0, ROW_SHARE);
    v->m_nPartTickAgent = OpenTickAgent(v, DA_PARTTICK, { Tick(10, 0, 1000, 100), Tick(10, 1, 1001, 100) });
    v->FillDetailList();
    MouseDoubleClick(v->StringGrid1, QPoint(20, 8));
    ProcessMessages();
    EXPECT_TRUE(v->BrowseMode());
    MouseDoubleClick(v->StringGrid1, QPoint(20, 8));
    ProcessMessages();
    EXPECT_FALSE(v->BrowseMode());
}
