/*
 * Checks how the up-down paints its two halves, how the mouse lights them up, and how clicks and
 * holding change the position and the linked edit. The fixture places a 14 x 20 control on a form,
 * and mouse messages are posted to it. Tests read either the window's buffer, to see what a
 * message has already drawn, or a fresh painting, where the new look appears only at a repaint.
 */
#include "controls/XPUpDown.h"

#include "controls/FlatControl.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

#include "support/ControlOnForm.h"
#include "support/GdiProbe.h"
#include "support/WindowPixels.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <set>
#include <utility>

namespace {

const COLORREF kHotOutline = 0xE4B198;
const COLORREF kPressedOutline = 0xD99285;

class XPUpDownTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A colour the control does not use itself, so the horizontal test can tell the form's
        // background from a painted face.
        m_Form.SetColor(RGB(90, 100, 110));
        m_pUpDown = new TXPUpDown(&m_Form);
        m_pUpDown->SetBounds(10, 10, 14, 20);
        m_Form.Show();
    }
    // Tests check the result straight after a Post, with no message loop of their own in between.
    void Post(UINT uMsg, WPARAM wKeys, int x, int y) { PostMouse(m_pUpDown, uMsg, wKeys, x, y); }
    // Unlike PaintedImage this does not ask for a repaint, so it proves that the control drew the
    // change by itself.
    QImage Buffer() { return GetWindowBuffer(m_pUpDown->Handle()); }
    // Runs messages for a while.
    static void Wait(int iMs)
    {
        QElapsedTimer timer;
        timer.start();
        // Handling messages all the while lets the timer messages behind the repeat arrive; a
        // plain sleep would hold them back.
        while (timer.elapsed() < iMs)
            ProcessMessages();
    }

    TForm m_Form{nullptr};
    TXPUpDown* m_pUpDown = nullptr;
};

// The outline and inside of a rectangle drawn at (l,t,r,b) with a pen and a brush.
void ExpectRectangle(const QImage& image, const RECT& rc, COLORREF crPen, COLORREF crBrush)
{
    // As in GDI, right and bottom are exclusive: RECT{0, 1, 13, 10} has its outline in columns 0
    // and 12 and rows 1 and 9, and the inside is read at (1, 2) and (11, 8).
    EXPECT_PIXEL(image, rc.left, rc.top, crPen);
    EXPECT_PIXEL(image, rc.right - 1, rc.top, crPen);
    EXPECT_PIXEL(image, rc.left, rc.bottom - 1, crPen);
    EXPECT_PIXEL(image, rc.right - 1, rc.bottom - 1, crPen);
    EXPECT_PIXEL(image, rc.left + 1, rc.top + 1, crBrush);
    EXPECT_PIXEL(image, rc.right - 2, rc.bottom - 2, crBrush);
}

} // namespace

TEST_F(XPUpDownTest, FaceOutlineOpenToTheLeftAndTwoChevrons)
{
    const QImage image = PaintedImage(m_pUpDown);
    SaveTestPicture(image, "XPUpDown.png");
    EXPECT_PIXEL(image, 0, 0, XPCLR_FLAT_FRAME);
    EXPECT_PIXEL(image, 13, 0, XPCLR_FLAT_FRAME);
    EXPECT_PIXEL(image, 13, 10, XPCLR_FLAT_FRAME);
    EXPECT_PIXEL(image, 13, 19, XPCLR_FLAT_FRAME);
    EXPECT_PIXEL(image, 0, 19, XPCLR_FLAT_FRAME);
    EXPECT_PIXEL(image, 0, 10, XPCLR_BUTTON_FACE); // open towards the edit
    EXPECT_PIXEL(image, 2, 2, XPCLR_BUTTON_FACE);
    // A 14 x 20 control has the up chevron's tip at (6, 4) and the down chevron's at (6, 15).
    std::set<std::pair<int, int>> got;
    // Collecting all glyph pixels and comparing the whole set also catches strays outside the
    // chevrons.
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 14; x++)
            if (ColorAt(image, x, y) == XPCLR_GLYPH)
                got.insert({x, y});
    // The up chevron has rows of 1, 3 and 5 pixels, then 6 with a gap at x 6. The down one is its
    // mirror image: row y becomes 19 - y, so the tip moves from 4 to 15.
    const std::set<std::pair<int, int>> want = {
        {6, 4},  {5, 5},  {6, 5},  {7, 5},  {4, 6},  {5, 6},  {6, 6},  {7, 6},  {8, 6},  {3, 7},
        {4, 7},  {5, 7},  {7, 7},  {8, 7},  {9, 7},  {6, 15}, {5, 14}, {6, 14}, {7, 14}, {4, 13},
        {5, 13}, {6, 13}, {7, 13}, {8, 13}, {3, 12}, {4, 12}, {5, 12}, {7, 12}, {8, 12}, {9, 12}};
    EXPECT_EQ(got, want);
}

TEST_F(XPUpDownTest, HalvesLightUpUnderThePointerAndWhilePressed)
{
    // Fills the buffer first, so the later reads find a complete picture beneath the highlights.
    PaintedImage(m_pUpDown);
    // Upper half rows 0..9: hot rectangle (0, 1, 13, 10); lower half rows 10..19: (0, 10, 13, 19).
    Post(WM_MOUSEMOVE, 0, 5, 9);
    // The highlight ends before column 13, which keeps the frame's right side visible.
    ExpectRectangle(Buffer(), RECT{0, 1, 13, 10}, kHotOutline, XPCLR_HOT_FACE);
    EXPECT_PIXEL(Buffer(), 2, 15, XPCLR_BUTTON_FACE);
    Post(WM_MOUSEMOVE, 0, 5, 10);
    ExpectRectangle(Buffer(), RECT{0, 10, 13, 19}, kHotOutline, XPCLR_HOT_FACE);
    EXPECT_PIXEL(Buffer(), 2, 5, XPCLR_BUTTON_FACE);
    // A move with the button down is enough for the pressed look, even though no press was posted
    // before it.
    Post(WM_MOUSEMOVE, MK_LBUTTON, 5, 12);
    ExpectRectangle(Buffer(), RECT{0, 10, 13, 19}, kPressedOutline, XPCLR_PRESSED_FACE);
    Post(WM_MOUSELEAVE, 0, 0, 0);
    EXPECT_PIXEL(Buffer(), 2, 15, XPCLR_BUTTON_FACE);
    EXPECT_PIXEL(Buffer(), 2, 5, XPCLR_BUTTON_FACE);

    // A press shows at the stock repaint; released outside, the highlight goes.
    Post(WM_LBUTTONDOWN, MK_LBUTTON, 5, 3);
    ExpectRectangle(PaintedImage(m_pUpDown), RECT{0, 1, 13, 10}, kPressedOutline, XPCLR_PRESSED_FACE);
    // At x 40 the release is outside the 14 pixel wide control.
    Post(WM_LBUTTONUP, 0, 40, 3);
    EXPECT_PIXEL(PaintedImage(m_pUpDown), 2, 5, XPCLR_BUTTON_FACE);
    // Released inside: hot again; a double click presses.
    Post(WM_LBUTTONDOWN, MK_LBUTTON, 5, 15);
    Post(WM_LBUTTONUP, 0, 5, 15);
    ExpectRectangle(PaintedImage(m_pUpDown), RECT{0, 10, 13, 19}, kHotOutline, XPCLR_HOT_FACE);
    Post(WM_LBUTTONDBLCLK, MK_LBUTTON, 5, 15);
    ExpectRectangle(PaintedImage(m_pUpDown), RECT{0, 10, 13, 19}, kPressedOutline, XPCLR_PRESSED_FACE);
    Post(WM_LBUTTONUP, 0, 5, 15);
}

TEST_F(XPUpDownTest, TheMiddleLineOfAnOddSizeBelongsToNeitherHalf)
{
    // 21 / 2 gives halves of 10 rows: 0 to 9 above and 11 to 20 below, with row 10 left over.
    m_pUpDown->SetHeight(21);
    PaintedImage(m_pUpDown);
    Post(WM_MOUSEMOVE, 0, 5, 3);
    EXPECT_PIXEL(Buffer(), 2, 5, XPCLR_HOT_FACE);
    // Entering the middle row also clears the highlight of the half the pointer came from.
    Post(WM_MOUSEMOVE, 0, 5, 10);
    EXPECT_PIXEL(Buffer(), 2, 5, XPCLR_BUTTON_FACE);
    EXPECT_PIXEL(Buffer(), 2, 15, XPCLR_BUTTON_FACE);
    Post(WM_MOUSEMOVE, 0, 5, 11);
    EXPECT_PIXEL(Buffer(), 2, 15, XPCLR_HOT_FACE);
}

TEST_F(XPUpDownTest, ClicksStepTheEditAndHoldingRepeats)
{
    TEdit* pEdit = new TEdit(&m_Form);
    pEdit->SetBounds(40, 40, 80, 20);
    // The edit is linked before the position is set, and the check below expects it to show the
    // new value at once.
    m_pUpDown->SetAssociate(pEdit);
    // Leaves plenty of room above 5 for the repeated steps.
    m_pUpDown->SetMax(1000);
    m_pUpDown->SetPosition(5);
    EXPECT_EQ(pEdit->Text(), "5");
    int nClicks = 0;
    m_pUpDown->OnClick = [&](TObject*, TUDBtnType) { nClicks++; };
    Post(WM_LBUTTONDOWN, MK_LBUTTON, 5, 3);
    Post(WM_LBUTTONUP, 0, 5, 3);
    EXPECT_EQ(pEdit->Text(), "6");
    Post(WM_LBUTTONDOWN, MK_LBUTTON, 5, 15);
    Post(WM_LBUTTONUP, 0, 5, 15);
    EXPECT_EQ(pEdit->Text(), "5");
    EXPECT_EQ(nClicks, 2);
    // Held down, the upper half steps again and again; released, it stops.
    Post(WM_LBUTTONDOWN, MK_LBUTTON, 5, 3);
    Wait(900);
    Post(WM_LBUTTONUP, 0, 5, 3);
    const int iHeld = m_pUpDown->Position();
    // The press alone takes 5 to 6, so 7 needs at least one repeat. The exact number depends on
    // timing and is not checked.
    EXPECT_GE(iHeld, 7);
    // A repeat still running would move the position during this wait.
    Wait(300);
    EXPECT_EQ(m_pUpDown->Position(), iHeld);
}

TEST_F(XPUpDownTest, AHorizontalOneShowsWhatLiesBehindIt)
{
    m_pUpDown->SetOrientation(udHorizontal);
    // The form is painted again after the change, so its background is up to date before the
    // control's picture is taken.
    m_Form.Repaint();
    const QImage image = PaintedImage(m_pUpDown);
    // An empty list means that the control drew no face, frame or chevron of its own.
    EXPECT_EQ(PixelsNotOf(image, qRgb(90, 100, 110)).size(), 0u);
}
