// Clicks on drawn variables, by the painter's geometry: the pane is 117 px high over 0 .. 100
// (row 117 - trunc(v)); bars 5 px wide after a 3 px gap (slot k: columns 8k + 3 .. 8k + 8,
// centre 8k + 5).
#include "PaintFixture.h"

#include <limits>

using namespace painttest;

namespace {

const RECT kPane{0, 0, 200, 117};

// The default range 0 .. 100 makes one unit of value one row, so the value 50 used in these tests
// lies on row 67.
bool Hit(TEST_INDEX& t, int x, int y, double dMin = 0, double dMax = 100)
{
    return t.index.HitTest(POINT{x, y}, &kPane, 0, t.Count(), t.times.data(), static_cast<UINT>(t.times.size()),
        t.bars.data(), t.Count(), 5, 3, dMin, dMax, false);
}

} // namespace

using HitTestTest = PaintTest;

TEST_F(HitTestTest, CandlesHitOnePixelAroundTheirSlot)
{
    // High 70 and low 20 lie on rows 47 and 97, and the slot covers columns 3 .. 8. One pixel more
    // on each side gives columns 2 .. 9 and rows 46 .. 98; the cases take the last hit and the
    // first miss at each edge.
    TEST_INDEX t(MakeBars({{40, 70, 20, 60}}));
    t.AddBars(VS_KSTICK);
    struct CASE {
        int x, y;
        bool bHit;
    } const cases[] = {
        {2, 60, true}, {1, 60, false}, {9, 60, true}, {10, 60, false},
        {5, 46, true}, {5, 45, false}, {5, 98, true}, {5, 99, false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(Hit(t, c.x, c.y), c.bHit) << c.x << "," << c.y;
}

TEST_F(HitTestTest, DotsHitWithinThreePixels)
{
    TEST_INDEX t(1);
    t.AddValues(VS_CIRCLEDOT, {50});
    for (int d = -4; d <= 4; d++) {
        EXPECT_EQ(Hit(t, 5 + d, 67), std::abs(d) <= 3) << d;
        EXPECT_EQ(Hit(t, 5, 67 + d), std::abs(d) <= 3) << d;
    }
}

TEST_F(HitTestTest, LinesHitAlongTheirSegmentsButNotAcrossBreaks)
{
    TEST_INDEX t(4);
    t.AddValues(VS_LINE, {50, 50, 50, 50});
    // The chart has a bar between series bars 1 and 2 that the series lacks.
    t.times.insert(t.times.begin() + 2, t.times[1] + (1 << 6));
    // The window is five chart slots against four series bars, which land in slots 0, 1, 3 and 4
    // with centres 5, 13, 29 and 37. The segments span columns 5 .. 13 and 29 .. 37, so column 21
    // belongs to neither.
    auto At = [&](int x, int y) {
        return t.index.HitTest(POINT{x, y}, &kPane, 0, 5, t.times.data(), 5, t.bars.data(), 4, 5, 3, 0, 100, false);
    };
    EXPECT_TRUE(At(9, 67));
    EXPECT_TRUE(At(9, 69));
    EXPECT_FALSE(At(9, 70));
    EXPECT_FALSE(At(21, 67)) << "the gap of the missing bar";
    EXPECT_TRUE(At(33, 67));
    EXPECT_TRUE(At(29, 67));
}

TEST_F(HitTestTest, UndrawnVariablesAreNeverHit)
{
    // Column 9 on row 67 is halfway between the centres 5 and 13, where a drawn line of 50s is
    // hit; each miss below is therefore due to the one property that was changed.
    TEST_INDEX hidden(2);
    hidden.AddValues(VS_LINE, {50, 50})->SetVisible(false);
    EXPECT_FALSE(Hit(hidden, 9, 67));

    TEST_INDEX thin(2);
    thin.AddValues(VS_LINE, {50, 50}, RGB(0, 0, 255), true, 0);
    EXPECT_FALSE(Hit(thin, 9, 67));

    TEST_INDEX background(2);
    background.AddValues(VS_LINE, {50, 50}, kBackground, true);
    EXPECT_FALSE(Hit(background, 9, 67));

    // Drawing items are not hit-tested.
    TEST_INDEX items(2);
    // The click on row 67 means value 50: between the stick's ends 60 and 30, and at the height of
    // the text.
    items.AddItem(DK_STICKLINE, {{60, 60}, {30, 30}, {4, 4}, {0, 0}});
    items.AddItem(DK_DRAWTEXT, {{50, 50}});
    EXPECT_FALSE(Hit(items, 5, 67));
}

TEST_F(HitTestTest, SticksAndVolumeBoxesHitFromTheirBase)
{
    TEST_INDEX t(2);
    t.AddValues(VS_COLORSTICK, {50, -1});
    EXPECT_TRUE(Hit(t, 6, 100));
    EXPECT_FALSE(Hit(t, 7, 100));
    EXPECT_FALSE(Hit(t, 5, 65)) << "above the value row";
    TEST_INDEX v(2);
    // The boxes fill their slots and have a pixel of tolerance: the first is hit from column 2 to
    // 9, the second one row above its top, at row 96.
    v.AddValues(VS_VOLSTICK, {50, 20});
    EXPECT_TRUE(Hit(v, 2, 100));
    EXPECT_TRUE(Hit(v, 9, 100));
    EXPECT_FALSE(Hit(v, 12, 90)) << "the second box ends at row 97";
    EXPECT_TRUE(Hit(v, 12, 96));
}

TEST_F(HitTestTest, RelativeOverlaysTestAgainstTheirOwnRange)
{
    TEST_INDEX t(3);
    t.index.SetFlags(1 | MIF_RELATIVE);
    t.AddValues(VS_LINE, {1000, 1000, 1000});
    double dMin = 0, dMax = 0;
    ASSERT_TRUE(t.Range(kPane, &dMin, &dMax, false, false));
    // The row has to come from the range that Range returns, because a flat series is widened and
    // given margins. On the pane's scale 1000 would be row 117 - 1000 = -883.
    const int nRow = 117 - static_cast<int>((1000 - dMin) * 100 / (dMax - dMin));
    // The pane's own range 0 .. 100 puts 1000 far above; the overlay is hit where it is drawn.
    EXPECT_TRUE(Hit(t, 9, nRow));
    EXPECT_FALSE(Hit(t, 9, nRow + 10));

    TEST_INDEX towers(1);
    // Tower prices are in hundredths. The first pair, 60 and 40, would cover rows 57 .. 77 and the
    // second, 30 and 10, covers rows 87 .. 107, so the clicks at 65 and 95 tell the pairs apart.
    towers.AddTowers({{4, 6000, 4000, 3000, 1000}});
    EXPECT_FALSE(Hit(towers, 5, 65)) << "flag 4 draws no rising box";
    EXPECT_TRUE(Hit(towers, 5, 95));
}
