/*
 * Checks the tip window from the outside, through its fields, the window calls and the widget
 * behind its handle. The fixture builds a fresh parent and tip for a test; the tests then measure
 * or show text and compare the outcome with extents taken in the tip's own font, so the expected
 * sizes do not depend on which font is installed. MeasureText stores and measures the text, and
 * Show also places, shows or hides the window. Painting, mouse and focus tests rely on a running
 * QApplication and on windows that are really visible.
 */
#include "include/EToolTip.h"

#include "platform/core/GbkCodec.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <cstring>
#include <string>

namespace {

class EToolTipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_top.Create(0, WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr));
        m_pTip = new EToolTip(m_top.m_hWnd);
        ASSERT_NE(m_pTip->m_hWnd, nullptr);
    }
    // The tip goes here, while m_top still has its window, because members of the fixture are
    // destroyed after TearDown. If SetUp stops before the allocation, the pointer is still null
    // and nothing is deleted.
    void TearDown() override { delete m_pTip; }

    // The extent of a text in the tip's own font.
    SIZE Extent(const char* szText) { return m_pTip->GetTextExtent(szText, nullptr, m_pTip->m_hFont); }

    EWnd m_top;
    EToolTip* m_pTip = nullptr;
};

TEST_F(EToolTipTest, MeasuresLinesWithAnEmptyOneAsABlank)
{
    const SIZE a = Extent("a"), blank = Extent(" "), bc = Extent("bc");
    ASSERT_GT(a.cy, 0);
    const SIZE three = m_pTip->MeasureText("a\r\n\r\nbc");
    EXPECT_TRUE(m_pTip->m_bMultiLine);
    EXPECT_EQ(three.cy, a.cy + blank.cy + bc.cy + 5);
    EXPECT_EQ(three.cx, std::max({a.cx, blank.cx, bc.cx}) + 5);
    EXPECT_EQ(m_pTip->m_iLineHeight, bc.cy);
    EXPECT_STREQ(m_pTip->m_szText, "a\r\n\r\nbc");

    // A final line break adds no line; a single line is measured whole.
    EXPECT_EQ(m_pTip->MeasureText("bc\r\n").cy, bc.cy + 5);
    const SIZE one = m_pTip->MeasureText(GBK("成交量 1200"));
    EXPECT_FALSE(m_pTip->m_bMultiLine);
    EXPECT_EQ(one.cx, Extent(GBK("成交量 1200")).cx + 5);
    // Empty text has no margin either, so the result is 0 by 0 and not 5 by 5.
    const SIZE none = m_pTip->MeasureText("");
    EXPECT_EQ(none.cx, 0);
    EXPECT_EQ(none.cy, 0);
}

TEST_F(EToolTipTest, LongTextIsCutTo1023BytesWithoutSplittingACharacter)
{
    const std::string sLong(2000, 'x');
    m_pTip->Show(POINT{0, 0}, sLong.c_str());
    EXPECT_EQ(strlen(m_pTip->m_szText), 1023u);
    // The width belongs to the 1023 bytes that were kept, so the text has to be cut before it is
    // measured.
    EXPECT_EQ(m_pTip->m_iWidth, Extent(std::string(1023, 'x').c_str()).cx + 5);

    // 1022 single bytes and one two-byte character make 1024, one over the limit. Keeping 1023
    // would leave a lone lead byte, so the whole character goes and 1022 bytes remain.
    const std::string sWide = std::string(1022, 'y') + GBK("中");
    m_pTip->MeasureText(sWide.c_str());
    EXPECT_EQ(strlen(m_pTip->m_szText), 1022u);
    // The stored text itself may be shown again.
    m_pTip->Show(POINT{1, 1}, m_pTip->m_szText);
    // Source and destination were the same array here; the copy must not shorten or clear the text
    // it reads from.
    EXPECT_EQ(strlen(m_pTip->m_szText), 1022u);
}

TEST_F(EToolTipTest, ShowsAtThePointAndHidesForNoText)
{
    m_pTip->Show(POINT{20, 30}, "abc");
    EXPECT_TRUE(IsWindowVisible(m_pTip->m_hWnd));
    EXPECT_EQ(GetWindowWidget(m_pTip->m_hWnd)->geometry(),
              QRect(20, 30, Extent("abc").cx + 5, Extent("abc").cy + 5));
    m_pTip->Show(POINT{20, 30}, nullptr);
    EXPECT_FALSE(IsWindowVisible(m_pTip->m_hWnd));
    // Shown again first, so that the empty text has a visible tip to hide. Without this the last
    // check would pass on the state left by the null text.
    m_pTip->Show(POINT{20, 30}, "abc");
    m_pTip->Show(POINT{20, 30}, "");
    EXPECT_FALSE(IsWindowVisible(m_pTip->m_hWnd));

    // Another parent takes the tip.
    EWnd other;
    ASSERT_TRUE(other.Create(0, WS_CHILD | WS_VISIBLE, 100, 100, 200, 100, m_top.m_hWnd));
    m_pTip->Show(POINT{5, 5}, "abc", other.m_hWnd);
    EXPECT_EQ(GetParent(m_pTip->m_hWnd), other.m_hWnd);
    EXPECT_TRUE(IsWindowVisible(m_pTip->m_hWnd));
    // The tip returns to m_top before other leaves its scope, since a window that is destroyed
    // takes its children with it.
    m_pTip->Show(POINT{5, 5}, "abc", m_top.m_hWnd);
    EXPECT_EQ(GetParent(m_pTip->m_hWnd), m_top.m_hWnd);
}

TEST_F(EToolTipTest, MouseMovingIntoTheTipHidesIt)
{
    m_pTip->Show(POINT{10, 10}, "abc");
    QWidget* pWidget = GetWindowWidget(m_pTip->m_hWnd);
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), pWidget->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers the event before it returns, so the result can be checked without running
    // the event loop.
    QApplication::sendEvent(pWidget, &move);
    EXPECT_FALSE(IsWindowVisible(m_pTip->m_hWnd));
}

TEST_F(EToolTipTest, PaintsAYellowBoxWithABlackFrameAndTheLines)
{
    m_pTip->Show(POINT{10, 10}, GBK("开盘 12.50\r\n\r\n收盘 12.80"));
    // Carries out the pending paint now; the buffer read next would otherwise not hold the box
    // yet.
    UpdateWindow(m_pTip->m_hWnd);
    const QImage image = GetWindowBuffer(m_pTip->m_hWnd);
    const int w = m_pTip->m_iWidth, h = m_pTip->m_iHeight;
    ASSERT_EQ(image.size(), QSize(w, h));
    const QRgb black = qRgb(0, 0, 0), yellow = qRgb(0xFF, 0xFF, 0xE7);
    for (const QPoint& pt : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1),
                             QPoint(w / 2, 0), QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, h - 1)})
        EXPECT_EQ(image.pixel(pt), black) << pt.x() << "," << pt.y();
    // These points lie one pixel inside the corners, so together with the black points above they
    // fix the frame at one pixel.
    for (const QPoint& pt : {QPoint(1, 1), QPoint(w - 2, h - 2), QPoint(2, h - 2)})
        EXPECT_EQ(image.pixel(pt), yellow) << pt.x() << "," << pt.y();
    // Ink in the first and third line bands, none in the empty middle one.
    const int iLine = m_pTip->m_iLineHeight;
    // Counts the pixels in rows y0 to y1 - 1 that differ from the background. Columns 2 to w - 3
    // leave out the frame at both sides, which would count as ink.
    auto InkRows = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = 2; x < w - 2; x++)
                n += image.pixel(x, y) != yellow;
        return n;
    };
    // The bands follow each other from row 3. With a line height of 12 they cover rows 3 to 14, 15
    // to 26 and 27 to 38.
    EXPECT_GT(InkRows(3, 3 + iLine), 0);
    EXPECT_EQ(InkRows(3 + iLine, 3 + 2 * iLine), 0);
    EXPECT_GT(InkRows(3 + 2 * iLine, 3 + 3 * iLine), 0);
    EXPECT_EQ(InkRows(1, 3), 0); // text starts at (3, 3)
}

TEST_F(EToolTipTest, FocusGoesStraightBack)
{
    EWnd other;
    ASSERT_TRUE(other.Create(0, WS_CHILD | WS_VISIBLE, 100, 100, 50, 50, m_top.m_hWnd));
    m_pTip->Show(POINT{10, 10}, "abc");
    // Qt gives the keyboard focus to a widget in the active window, so the top window is activated
    // before SetFocus.
    GetWindowWidget(m_top.m_hWnd)->activateWindow();
    SetFocus(other.m_hWnd);
    ProcessMessages();
    // Stops the test if other never had the focus, because the final check would then say nothing
    // about the tip giving it back.
    ASSERT_EQ(GetFocus(), other.m_hWnd);
    SetFocus(m_pTip->m_hWnd);
    ProcessMessages();
    EXPECT_EQ(GetFocus(), other.m_hWnd);
}

} // namespace
