#include "controls/XPStringGrid.h"

#include "controls/FlatControl.h"
#include "platform/forms/Forms.h"
#include "platform/core/GbkCodec.h"

#include "support/GdiProbe.h"
#include "support/WindowPixels.h"

#include <gtest/gtest.h>

namespace {

const COLORREF kBack = RGB(255, 255, 240);
const COLORREF kFixed = RGB(220, 230, 240);
const COLORREF kLine = 0xC0C0C0;
const COLORREF kText = RGB(0, 0, 160);

// Columns 30 wide, rows 16 high, one fixed row and column, 6 x 8 cells in 150 x 100.
class XPStringGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pGrid = new TXPStringGrid(&m_Form);
        m_pGrid->SetBounds(10, 10, 150, 100);
        m_pGrid->SetScrollBars(ssNone);
        m_pGrid->SetColCount(6);
        m_pGrid->SetRowCount(8);
        m_pGrid->SetDefaultColWidth(30);
        m_pGrid->SetDefaultRowHeight(16);
        m_pGrid->SetColor(kBack);
        m_pGrid->SetFixedColor(kFixed);
        m_pGrid->Font()->SetColor(kText);
        m_pGrid->OnDrawCell = [this](TObject*, int, int, const RECT&, TGridDrawState) { m_nDrawCell++; };
        for (int r = 0; r < 8; r++)
            for (int c = 0; c < 6; c++)
                m_pGrid->SetCells(c, r, "88");
        m_Form.Show();
    }
    // Pixels of the text colour (or another) in (l,t,r,b).
    static int Count(const QImage& image, const RECT& rc, COLORREF cr)
    {
        int n = 0;
        for (int y = rc.top; y < rc.bottom; y++)
            for (int x = rc.left; x < rc.right; x++)
                n += ColorAt(image, x, y) == cr;
        return n;
    }

    TForm m_Form{nullptr};
    TXPStringGrid* m_pGrid = nullptr;
    int m_nDrawCell = 0;
};

} // namespace

// Columns: fixed 0..29, line 30; column 1 at 30 (31..60, line 61), column 2 at 61 (line 92),
// column 3 at 92 (line 123), column 4 at 123 (line 154, beyond the 150 pixels). Rows: fixed
// 0..15, line 16; row 1 at 16 (17..32, line 33), row 2 at 33 (line 50), ... row 6 at 101.
TEST_F(XPStringGridTest, LinesFixedCellsAndTheCurrentCellFollowTheLayout)
{
    m_pGrid->SetCol(2);
    m_pGrid->SetRow(3);
    const QImage image = PaintedImage(m_pGrid);
    SaveTestPicture(image, "XPStringGrid.png");
    EXPECT_EQ(m_nDrawCell, 0); // the owner-draw event is never raised
    // Fixed row and column in FixedColor, the rest in Color.
    EXPECT_PIXEL(image, 2, 2, kFixed);
    EXPECT_PIXEL(image, 100, 2, kFixed);
    EXPECT_PIXEL(image, 2, 80, kFixed);
    EXPECT_PIXEL(image, 32, 18, kBack);
    // Grid lines after each row and column, across the used width and height.
    for (int y : {16, 33, 50, 67, 84})
        EXPECT_PIXEL(image, 45, y, kLine);
    for (int x : {30, 61, 92, 123})
        EXPECT_PIXEL(image, x, 45, kLine);
    EXPECT_PIXEL(image, 45, 17, kBack);
    EXPECT_PIXEL(image, 45, 15, kFixed);
    EXPECT_PIXEL(image, 31, 45, kBack);
    EXPECT_PIXEL(image, 29, 45, kFixed);
    // The current cell (2, 3) fills its inside, lines kept.
    EXPECT_PIXEL(image, 62, 51, ColorToRGB(clHighlight));
    EXPECT_PIXEL(image, 91, 66, ColorToRGB(clHighlight));
    EXPECT_PIXEL(image, 92, 60, kLine);
    EXPECT_PIXEL(image, 75, 67, kLine);
    EXPECT_PIXEL(image, 75, 50, kLine);
    EXPECT_PIXEL(image, 31, 60, kBack);
    // Its text is white, the others are in the font colour.
    EXPECT_GT(Count(image, RECT{61, 50, 92, 67}, 0xFFFFFF), 5);
    EXPECT_EQ(Count(image, RECT{61, 50, 92, 67}, kText), 0);
    EXPECT_GT(Count(image, RECT{30, 50, 61, 67}, kText), 5);
    EXPECT_GT(Count(image, RECT{0, 50, 30, 67}, kText), 5);
    EXPECT_GT(Count(image, RECT{61, 0, 92, 16}, kText), 5);
}

TEST_F(XPStringGridTest, RowSelectHighlightsTheScrolledCellsOfTheCurrentRowOnly)
{
    m_pGrid->SetOptions(m_pGrid->Options() | goRowSelect);
    m_pGrid->SetRow(2);
    const QImage image = PaintedImage(m_pGrid);
    const COLORREF crHighlight = ColorToRGB(clHighlight);
    for (int x : {55, 86, 117, 148})
        EXPECT_PIXEL(image, x, 40, crHighlight);
    EXPECT_PIXEL(image, 10, 40, kFixed);
    EXPECT_GT(Count(image, RECT{0, 33, 30, 50}, kText), 5);
    // Other rows keep the grid's colour.
    for (int y : {20, 60, 90})
        EXPECT_PIXEL(image, 55, y, kBack);
}

TEST_F(XPStringGridTest, WithoutFixedCellsTheLinesStartAfterTheFirstRowAndColumn)
{
    m_pGrid->SetFixedRows(0);
    m_pGrid->SetFixedCols(0);
    m_pGrid->SetRow(5);
    const QImage image = PaintedImage(m_pGrid);
    EXPECT_EQ(Count(image, RECT{1, 1, 149, 99}, kFixed), 0);
    // Column 0 at 0 (1..30, line 31), row 0 at 0 (1..16, line 17).
    EXPECT_PIXEL(image, 31, 10, kLine);
    EXPECT_PIXEL(image, 10, 17, kLine);
    EXPECT_PIXEL(image, 1, 10, kBack);
    EXPECT_PIXEL(image, 10, 1, kBack);
    EXPECT_PIXEL(image, 62, 10, kLine);
}

TEST_F(XPStringGridTest, CellsPastTheLastThatFitsStayInTheGridsColourWithoutLines)
{
    m_pGrid->SetColCount(3); // ends at the line at 92
    m_pGrid->SetRowCount(3); // ends at the line at 50
    const QImage image = PaintedImage(m_pGrid);
    EXPECT_PIXEL(image, 92, 20, kLine);
    EXPECT_PIXEL(image, 93, 20, kBack);
    EXPECT_PIXEL(image, 120, 20, kBack);
    EXPECT_PIXEL(image, 91, 5, kFixed); // the fixed row runs to the used width
    EXPECT_PIXEL(image, 92, 5, kLine);
    EXPECT_PIXEL(image, 93, 5, kBack);
    EXPECT_PIXEL(image, 20, 50, kLine);
    EXPECT_PIXEL(image, 20, 49, kFixed);
    EXPECT_PIXEL(image, 20, 51, kBack);
    EXPECT_PIXEL(image, 40, 70, kBack);
    EXPECT_EQ(Count(image, RECT{95, 1, 149, 99}, kLine), 0);
    EXPECT_EQ(Count(image, RECT{1, 52, 149, 99}, kLine), 0);
}

TEST_F(XPStringGridTest, ScrollingMovesTheFirstRowShownAndLongTextsStayInTheirCells)
{
    m_pGrid->SetCells(1, 0, std::string(80, 'W'));
    m_pGrid->SetCells(1, 5, GBK("沪深300"));
    m_pGrid->SetTopRow(5);
    const QImage image = PaintedImage(m_pGrid);
    // Row 5 is now the first scrolled row (17..32); its text is drawn there.
    EXPECT_GT(Count(image, RECT{31, 17, 61, 33}, kText), 5);
    // The long text of the fixed row ends at its cell's right edge less 3.
    EXPECT_GT(Count(image, RECT{33, 0, 58, 16}, kText), 10);
    EXPECT_EQ(Count(image, RECT{58, 0, 64, 16}, kText), 0);
}
