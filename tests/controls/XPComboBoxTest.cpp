#include "controls/XPComboBox.h"

#include "controls/FlatControl.h"
#include "platform/forms/Forms.h"

#include "support/ControlOnForm.h"
#include "support/GdiProbe.h"
#include "support/WindowPixels.h"

#include <gtest/gtest.h>

#include <QComboBox>

#include <set>
#include <utility>

namespace {

class XPComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pCombo = new TXPComboBox(&m_Form);
        m_pCombo->SetBounds(10, 10, 120, 22);
        m_pCombo->SetStyle(csDropDownList);
        m_pCombo->SetColor(RGB(250, 240, 230));
        m_pCombo->Items()->Add("IF2401");
        m_Form.Show();
        COMBOBOXINFO cbi{};
        cbi.cbSize = sizeof(cbi);
        ASSERT_TRUE(SendMessage(m_pCombo->Handle(), CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&cbi)));
        m_rcButton = cbi.rcButton;
        m_rcButton.top -= 2;
        m_cx = m_rcButton.left + ((m_rcButton.right - m_rcButton.left - 1) >> 1);
        m_cy = m_rcButton.top + ((m_rcButton.bottom - m_rcButton.top) >> 1);
    }
    void TearDown() override { static_cast<QComboBox*>(m_pCombo->Widget())->hidePopup(); }

    void Post(UINT uMsg, WPARAM wKeys, int x, int y) { PostMouse(m_pCombo, uMsg, wKeys, x, y); }
    // The face colour of the drop button as the buffer holds it now, away from the chevron.
    COLORREF Face() { return ColorAt(GetWindowBuffer(m_pCombo->Handle()), m_rcButton.left + 1, m_cy); }

    TForm m_Form{nullptr};
    TXPComboBox* m_pCombo = nullptr;
    RECT m_rcButton{};
    int m_cx = 0;
    int m_cy = 0;
};

} // namespace

TEST_F(XPComboBoxTest, DropButtonEdgesAndChevronAreDrawnOverTheStockPicture)
{
    const QImage image = PaintedImage(m_pCombo);
    SaveTestPicture(image, "XPComboBox.png");
    const int W = m_pCombo->Width();
    const int H = m_pCombo->Height();
    EXPECT_PIXEL(image, m_rcButton.left + 1, m_cy, XPCLR_BUTTON_FACE);
    EXPECT_PIXEL(image, m_rcButton.right - 2, m_rcButton.bottom - 2, XPCLR_BUTTON_FACE);
    // The button's left edge, and the two rows and columns left of it in the control's colour
    // (the outer ones covered by the flat frame).
    EXPECT_PIXEL(image, m_rcButton.left, m_cy, XPCLR_FLAT_FRAME);
    EXPECT_PIXEL(image, 1, H / 2, RGB(250, 240, 230));
    EXPECT_PIXEL(image, m_rcButton.left - 1, 1, RGB(250, 240, 230));
    EXPECT_PIXEL(image, 0, H / 2, XPCLR_FLAT_FRAME);
    EXPECT_PIXEL(image, 20, 0, XPCLR_FLAT_FRAME);
    EXPECT_PIXEL(image, W - 1, H - 1, XPCLR_FLAT_FRAME);
    // The chevron is these 23 pixels and no others.
    const std::set<std::pair<int, int>> want = {
        {-3, -2}, {3, -2}, {-4, -1}, {-3, -1}, {-2, -1}, {2, -1}, {3, -1}, {4, -1},
        {-3, 0},  {-2, 0}, {-1, 0},  {1, 0},   {2, 0},   {3, 0},  {-2, 1}, {-1, 1},
        {0, 1},   {1, 1},  {2, 1},   {-1, 2},  {0, 2},   {1, 2},  {0, 3}};
    std::set<std::pair<int, int>> got;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            if (ColorAt(image, x, y) == XPCLR_GLYPH)
                got.insert({x - m_cx, y - m_cy});
    EXPECT_EQ(got, want);
}

TEST_F(XPComboBoxTest, PointerAndButtonChooseTheFace)
{
    const int x = m_rcButton.left + 3;
    PaintedImage(m_pCombo);
    EXPECT_EQ(HexColor(Face()), HexColor(XPCLR_BUTTON_FACE));
    // Moves repaint by themselves: hot, then pressed with the button held, then normal on leaving.
    Post(WM_MOUSEMOVE, 0, x, m_cy);
    EXPECT_EQ(HexColor(Face()), HexColor(XPCLR_HOT_FACE));
    Post(WM_MOUSEMOVE, MK_LBUTTON, x, m_cy);
    EXPECT_EQ(HexColor(Face()), HexColor(XPCLR_PRESSED_FACE));
    Post(WM_MOUSELEAVE, 0, 0, 0);
    EXPECT_EQ(HexColor(Face()), HexColor(XPCLR_BUTTON_FACE));

    // Presses and releases show at the next paint: released outside leaves the normal face,
    // moving back in shows the hot one.
    Post(WM_MOUSEMOVE, 0, x, m_cy);
    Post(WM_LBUTTONDOWN, MK_LBUTTON, x, m_cy);
    EXPECT_EQ(HexColor(ColorAt(PaintedImage(m_pCombo), m_rcButton.left + 1, m_cy)), HexColor(XPCLR_PRESSED_FACE));
    Post(WM_LBUTTONUP, 0, -20, m_cy);
    EXPECT_EQ(HexColor(ColorAt(PaintedImage(m_pCombo), m_rcButton.left + 1, m_cy)), HexColor(XPCLR_BUTTON_FACE));
    Post(WM_MOUSEMOVE, 0, x, m_cy);
    EXPECT_EQ(HexColor(Face()), HexColor(XPCLR_HOT_FACE));

    // Released inside: hot; a double click is a second press.
    Post(WM_LBUTTONDOWN, MK_LBUTTON, x, m_cy);
    Post(WM_LBUTTONUP, 0, x, m_cy);
    EXPECT_EQ(HexColor(ColorAt(PaintedImage(m_pCombo), m_rcButton.left + 1, m_cy)), HexColor(XPCLR_HOT_FACE));
    Post(WM_LBUTTONDBLCLK, MK_LBUTTON, x, m_cy);
    EXPECT_EQ(HexColor(ColorAt(PaintedImage(m_pCombo), m_rcButton.left + 1, m_cy)), HexColor(XPCLR_PRESSED_FACE));
}
