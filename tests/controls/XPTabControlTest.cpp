/*
 * Checks the painted pixels of the tab control and the page control, and how the tab control
 * remembers the last tab pressed. The fixture puts three tabs on a form of a known colour and
 * parks the mouse pointer away from them, because painting looks at where the pointer is. Tests
 * ask TabRect for each tab's place and check offsets from it, so they do not depend on how wide
 * the font makes the captions.
 */
#include "controls/XPPageControl.h"
#include "controls/XPTabControl.h"

#include "controls/FlatControl.h"
#include "platform/forms/Forms.h"
#include "platform/core/GbkCodec.h"

#include "support/GdiProbe.h"
#include "support/WindowPixels.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QWidget>

namespace {

const COLORREF P = RGB(212, 208, 200);
const COLORREF kWhite = 0xFFFFFF;
const COLORREF kBodyBorder = 0x9C9B91;
// The hex values are COLORREFs, with blue in the high byte: 0xB4A791 is RGB(145, 167, 180).
const COLORREF kTabEdge = 0xB4A791;
const COLORREF kOrangeEdge = 0x2C8BE6;
const COLORREF kOrangeLight = 0x3CC7FF;
const COLORREF kOrangeCorner = 0x38B9F9;
const COLORREF kInactiveCorner = 0xECE9E3;

// The control covers x 20 to 319 and y 20 to 169 of the form, which leaves room below it for a
// second control.
class XPTabControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Form.SetColor(P);
        m_Form.SetBounds(0, 0, 400, 300);
        m_pTabs = new TXPTabControl(&m_Form);
        m_pTabs->SetBounds(20, 20, 300, 150);
        for (const char* s : {"K线", "分时", "明细"})
            m_pTabs->Tabs()->Add(GBK(s));
        m_Form.Show();
        // This comes after Show, since mapping to screen coordinates needs the form in its final
        // place. The point (390, 290) lies outside both the tabs and the page control that one
        // test adds.
        AwayFromTabs();
    }
    void AwayFromTabs() { QCursor::setPos(m_Form.Widget()->mapToGlobal(QPoint(390, 290))); }
    // Moves only the pointer and asks for no repaint; a test must paint again to see the effect.
    void PointAt(TControl* p, int x, int y) { QCursor::setPos(p->Widget()->mapToGlobal(QPoint(x, y))); }

    TForm m_Form{nullptr};
    TXPTabControl* m_pTabs = nullptr;
};

// The pixels of a rectangle's area that have a colour.
int CountOf(const QImage& image, const RECT& rc, COLORREF cr)
{
    // The right and bottom edges are exclusive, and only exact matches count. Blended edge pixels
    // of a text are left out, so callers ask for more than 10 pixels instead of an exact number.
    int n = 0;
    for (int y = rc.top; y < rc.bottom; y++)
        for (int x = rc.left; x < rc.right; x++)
            n += ColorAt(image, x, y) == cr;
    return n;
}

} // namespace

TEST_F(XPTabControlTest, BodyHasABorderAndASoftShadowOverTheParentsColour)
{
    const QImage image = PaintedImage(m_pTabs);
    SaveTestPicture(image, "XPTabControl.png");
    const int W = m_pTabs->Width();
    const int H = m_pTabs->Height();
    // The row just below the tab rectangles is the body's top border. From the right edge inwards
    // the columns are outer shadow, inner shadow, border and white: 299, 298, 297 and 296 for a
    // width of 300. The left side has no shadow, so its border is column 0 and the white starts at
    // 1.
    const int b = m_pTabs->TabRect(0).bottom;
    // The strip behind the tabs right of the last one.
    EXPECT_PIXEL(image, W - 5, 1, P);
    EXPECT_PIXEL(image, W - 5, b - 1, P);
    // Border, then white inside; on a parent of RGB(212,208,200) the shadow lines are
    // RGB(201,200,193) outside and RGB(189,190,185) inside.
    EXPECT_PIXEL(image, W - 50, b, kBodyBorder);
    EXPECT_PIXEL(image, 0, b + 20, kBodyBorder);
    EXPECT_PIXEL(image, W - 3, b + 20, kBodyBorder);
    EXPECT_PIXEL(image, 40, H - 3, kBodyBorder);
    EXPECT_PIXEL(image, 1, b + 20, kWhite);
    EXPECT_PIXEL(image, W - 4, H - 4, kWhite);
    EXPECT_PIXEL(image, W - 1, b + 20, RGB(201, 200, 193));
    EXPECT_PIXEL(image, 40, H - 1, RGB(201, 200, 193));
    EXPECT_PIXEL(image, W - 2, b + 20, RGB(189, 190, 185));
    EXPECT_PIXEL(image, 40, H - 2, RGB(189, 190, 185));
    // At the corner each shadow line keeps its own colour, so the two lines meet as nested right
    // angles.
    EXPECT_PIXEL(image, W - 1, H - 1, RGB(201, 200, 193));
    EXPECT_PIXEL(image, W - 2, H - 2, RGB(189, 190, 185));
}

TEST_F(XPTabControlTest, ActiveTabIsRaisedWithAnOrangeTopAndJoinsTheBody)
{
    // The middle tab is chosen so that it has a neighbour on both sides.
    m_pTabs->SetTabIndex(1);
    const QImage image = PaintedImage(m_pTabs);
    const RECT rc = m_pTabs->TabRect(1);
    // The active tab is drawn larger than its rectangle: two pixels to the left, one up and one to
    // the right. R and B are the exclusive edges used as pixel positions, so a rectangle from x 50
    // to 100 gives an outline in columns 48 and 100.
    const int L = rc.left - 2, T = rc.top - 1, R = rc.right, B = rc.bottom;
    const COLORREF c1 = RGB(224, 185, 148); // mix(P, orange edge, 2/3)
    const COLORREF c2 = RGB(218, 162, 96); // mix(P, orange edge, 1/3)
    EXPECT_PIXEL(image, L, T, P);
    EXPECT_PIXEL(image, R, T, P);
    EXPECT_PIXEL(image, L + 1, T, c1);
    EXPECT_PIXEL(image, L, T + 1, c1);
    EXPECT_PIXEL(image, R - 1, T, c1);
    EXPECT_PIXEL(image, R, T + 1, c1);
    EXPECT_PIXEL(image, L + 2, T, c2);
    EXPECT_PIXEL(image, L, T + 2, c2);
    EXPECT_PIXEL(image, R, T + 2, c2);
    EXPECT_PIXEL(image, L + 2, T + 1, kOrangeCorner);
    EXPECT_PIXEL(image, R - 1, T + 2, kOrangeCorner);
    EXPECT_PIXEL(image, L + 3, T, kOrangeEdge);
    EXPECT_PIXEL(image, R - 3, T, kOrangeEdge);
    EXPECT_PIXEL(image, L + 3, T + 1, kOrangeLight);
    EXPECT_PIXEL(image, R - 2, T + 2, kOrangeLight);
    // The sides run down in the body's border colour to the row above the body, where the opening
    // begins.
    EXPECT_PIXEL(image, L, B - 1, kBodyBorder);
    EXPECT_PIXEL(image, R, B - 1, kBodyBorder);
    // The body's top line is open under the tab, and only there.
    EXPECT_PIXEL(image, L + 1, B, kWhite);
    // The opening spans L + 1 to R - 1; the columns L and R stay border, so the outline runs on
    // without a gap.
    EXPECT_PIXEL(image, R - 1, B, kWhite);
    EXPECT_PIXEL(image, R + 1, B, kBodyBorder);
    EXPECT_PIXEL(image, L, B, kBodyBorder);
}

TEST_F(XPTabControlTest, InactiveTabsTurnOrangeUnderThePointerAtTheNextPaint)
{
    const RECT rc = m_pTabs->TabRect(2);
    // An inactive tab stays inside its rectangle: its outline is at L, T + 1 and R - 2, which
    // leaves row T and column R - 1 in the parent's colour.
    const int L = rc.left, T = rc.top, R = rc.right;
    QImage image = PaintedImage(m_pTabs);
    EXPECT_PIXEL(image, L, T + 1, P);
    // The red channel is 212 * 2/3 + 145 / 3 = 189.67, cut to 189.
    EXPECT_PIXEL(image, L + 1, T + 1, RGB(189, 194, 193)); // mix(P, tab edge, 2/3)
    EXPECT_PIXEL(image, L + 2, T + 1, RGB(167, 180, 186)); // mix(P, tab edge, 1/3)
    EXPECT_PIXEL(image, L + 2, T + 2, kInactiveCorner);
    EXPECT_PIXEL(image, R - 2, T + 1, P);
    EXPECT_PIXEL(image, R - 3, T + 3, kInactiveCorner);
    EXPECT_PIXEL(image, L + 6, T + 1, kTabEdge);
    EXPECT_PIXEL(image, L, T + 6, kTabEdge);
    EXPECT_PIXEL(image, R - 2, T + 6, kTabEdge);
    EXPECT_PIXEL(image, L + 1, T + 6, kWhite);
    EXPECT_PIXEL(image, R - 1, T + 6, P); // between the tabs
    EXPECT_PIXEL(image, L + 6, T, P);

    PointAt(m_pTabs, L + 6, T + 6);
    // The buffer still holds the last paint, so it shows the old colour. Reading it must come
    // before PaintedImage, which draws the tab again with the pointer over it.
    image = GetWindowBuffer(m_pTabs->Handle());
    EXPECT_PIXEL(image, L + 6, T + 1, kTabEdge); // nothing tracks the pointer
    image = PaintedImage(m_pTabs);
    EXPECT_PIXEL(image, L + 6, T + 1, kOrangeEdge);
    EXPECT_PIXEL(image, L + 6, T + 2, kOrangeLight);
    EXPECT_PIXEL(image, L + 6, T + 3, kOrangeLight);
    // Only the top turns orange; the sides keep the grey edge.
    EXPECT_PIXEL(image, L, T + 6, kTabEdge);
    EXPECT_PIXEL(image, L + 1, T + 1, RGB(224, 185, 148));
    EXPECT_PIXEL(image, L + 2, T + 2, kOrangeCorner);
    // The other inactive tab stays grey.
    const RECT rc1 = m_pTabs->TabRect(1);
    EXPECT_PIXEL(image, rc1.left + 6, rc1.top + 1, kTabEdge);
}

TEST_F(XPTabControlTest, TextsAreInTheFontColourOrTheDisabledColour)
{
    // A dark blue that none of the tab's own colours use, so the pixels counted come from the
    // text.
    m_pTabs->Font()->SetColor(RGB(0, 0, 128));
    const RECT rcActive = m_pTabs->TabRect(0);
    const RECT rcOther = m_pTabs->TabRect(1);
    QImage image = PaintedImage(m_pTabs);
    EXPECT_GT(CountOf(image, rcActive, RGB(0, 0, 128)), 10);
    EXPECT_GT(CountOf(image, rcOther, RGB(0, 0, 128)), 10);
    m_pTabs->SetEnabled(false);
    image = PaintedImage(m_pTabs);
    EXPECT_EQ(CountOf(image, rcOther, RGB(0, 0, 128)), 0);
    EXPECT_GT(CountOf(image, rcOther, XPCLR_DISABLED_TEXT), 10);
    EXPECT_GT(CountOf(image, rcActive, XPCLR_DISABLED_TEXT), 10);
}

TEST_F(XPTabControlTest, TabClickingKeepsTheLastTabPressed)
{
    // No tab has been pressed yet.
    EXPECT_EQ(m_pTabs->TabClicking(), -1);
    const RECT rc = m_pTabs->TabRect(2);
    PostMessage(m_pTabs->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rc.left + 3, rc.top + 5));
    PostMessage(m_pTabs->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(rc.left + 3, rc.top + 5));
    ProcessMessages();
    EXPECT_EQ(m_pTabs->TabClicking(), 2);
    EXPECT_EQ(m_pTabs->TabIndex(), 2); // the stock control switched
    // A press in the body or right of the tabs leaves it.
    PostMessage(m_pTabs->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
    // At x 290 the point is still inside the 300 pixel wide control, level with the tabs but past
    // the last one.
    PostMessage(m_pTabs->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(290, rc.top + 5));
    ProcessMessages();
    EXPECT_EQ(m_pTabs->TabClicking(), 2);
    // The right button does not count.
    const RECT rc0 = m_pTabs->TabRect(0);
    // The press is on tab 0, so counting it would change the 2 to 0.
    PostMessage(m_pTabs->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(rc0.left + 3, rc0.top + 5));
    ProcessMessages();
    EXPECT_EQ(m_pTabs->TabClicking(), 2);
}

TEST_F(XPTabControlTest, WithoutTabsTheParentsColourFillsAll)
{
    m_pTabs->Tabs()->Clear();
    const QImage image = PaintedImage(m_pTabs);
    // Not even the body's border or shadow may be left. PixelsNotOf takes a Qt colour, hence qRgb
    // with the components of P and not P itself.
    EXPECT_EQ(PixelsNotOf(image, qRgb(212, 208, 200)).size(), 0u);
}

TEST_F(XPTabControlTest, PageControlPaintsTheSameAndItsPagesLieOnTheBody)
{
    // It starts at y 180, below the first control, so the two do not overlap.
    auto* pPages = new TXPPageControl(&m_Form);
    pPages->SetBounds(20, 180, 300, 110);
    for (const char* s : {"常规", "高级"}) {
        auto* pSheet = new TTabSheet(pPages);
        pSheet->SetPageControl(pPages);
        pSheet->SetCaption(GBK(s));
    }
    const QImage image = PaintedImage(pPages);
    const RECT rc = pPages->TabRect(0);
    // The first sheet is active without being chosen, and its raised outline starts at rc.left -
    // 2, as for the tab control; three pixels further on the orange edge is solid.
    EXPECT_PIXEL(image, rc.left - 2 + 3, rc.top - 1, kOrangeEdge);
    EXPECT_PIXEL(image, pPages->Width() - 1, 60, RGB(201, 200, 193));
    // The active sheet is shown inside the body, with the control's white.
    TTabSheet* pActive = pPages->ActivePage();
    // Stops the test here on failure, as the next lines use the pointer.
    ASSERT_NE(pActive, nullptr);
    EXPECT_TRUE(pActive->Showing());
    EXPECT_GT(pActive->Top(), rc.bottom);
    EXPECT_EQ(HexColor(ColorToRGB(pActive->Color())), HexColor(kWhite));
}
