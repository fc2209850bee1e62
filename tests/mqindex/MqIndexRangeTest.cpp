// Value ranges of indicators over the visible bars and the value axis beside a pane.
#include "PaintFixture.h"

#include "mqindex/MqIndexPaintGeometry.h"
#include "platform/core/GbkCodec.h"

#include <cmath>
#include <limits>

using namespace painttest;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Rows (below the dib's top) holding at least one pixel of the colour within [x0, x1).
std::vector<int> RowsWith(const CANVAS_DIB& canvas, COLORREF cr, int x0, int x1)
{
    std::vector<int> rows;
    for (int y = 0; y < canvas.dib.m_nHeight; y++)
        if (canvas.Count(cr, x0, y, x1, y + 1) > 0)
            rows.push_back(y);
    return rows;
}

} // namespace

using RangeTest = PaintTest;

TEST_F(RangeTest, StickRangesReachZeroAndOtherStylesKeepTheirValues)
{
    struct CASE {
        BYTE byStyle;
        std::vector<double> values;
        double dMin, dMax;
    } const cases[] = {
        {VS_VOLSTICK, {5, 12, 20, 8}, 0, 20},
        {VS_COLORSTICK, {-3, -7, -5, -4}, -7, 0},
        {VS_STICK, {5, 12, 20, 8}, 0, 20},
        {VS_LINE, {5, 12, 20, 8}, 5, 20},
        {VS_CROSSDOT, {5, 12, 20, 8}, 5, 20},
    };
    for (const CASE& c : cases) {
        TEST_INDEX t(4);
        t.AddValues(c.byStyle, c.values);
        double dMin = -1, dMax = -1;
        ASSERT_TRUE(t.Range(t.Pane(200, 117), &dMin, &dMax)) << int(c.byStyle);
        EXPECT_EQ(dMin, c.dMin) << int(c.byStyle);
        EXPECT_EQ(dMax, c.dMax) << int(c.byStyle);
    }
}

TEST_F(RangeTest, FlatRangesGrowByTheUnitOfTheirLastDigit)
{
    struct CASE {
        double dValue, dMax;
    } const cases[] = {{3.5, 4.5}, {20000, 30000}, {3000, 4000}, {0, 1}, {-70, -60}};
    for (const CASE& c : cases) {
        TEST_INDEX t(3);
        t.AddValues(VS_LINE, {c.dValue, c.dValue, c.dValue});
        double dMin = 0, dMax = 0;
        ASSERT_TRUE(t.Range(t.Pane(200, 117), &dMin, &dMax));
        EXPECT_EQ(dMin, c.dValue);
        EXPECT_DOUBLE_EQ(dMax, c.dMax) << c.dValue;
    }
}

TEST_F(RangeTest, PriceBarsAndTowersRangeOverTheirPrices)
{
    TEST_INDEX k(MakeBars({{10, 14, 9, 12}, {12, 15, 11, 11}, {11, 13, 8.5, 12}}));
    k.AddBars(VS_KSTICK);
    double dMin = 0, dMax = 0;
    ASSERT_TRUE(k.Range(k.Pane(200, 117), &dMin, &dMax));
    EXPECT_DOUBLE_EQ(dMin, 8.5);
    EXPECT_DOUBLE_EQ(dMax, 15);

    // Flag 1: the first pair only; flag 4: the second pair only; flag 3 the upper edge of the
    // first pair and the lower edge of the second.
    TEST_INDEX t(3);
    t.AddTowers({{1, 1200, 1000, 5000, 100}, {4, 9000, 8000, 1500, 1300}, {3, 1400, 1100, 1250, 900}});
    ASSERT_TRUE(t.Range(t.Pane(200, 117), &dMin, &dMax));
    EXPECT_DOUBLE_EQ(dMin, 9);
    EXPECT_DOUBLE_EQ(dMax, 15);
}

TEST_F(RangeTest, ReferenceLinesWidenTheRangeAndAloneMakeTheAxis)
{
    TEST_INDEX t(3);
    t.AddValues(VS_LINE, {30, 50, 70});
    t.index.AddRefLine(20, 0);
    t.index.AddRefLine(80, 0);
    const RECT rcPane{0, 0, 200, 117};
    double dMin = 0, dMax = 0;
    ASSERT_TRUE(t.Range(rcPane, &dMin, &dMax));
    EXPECT_EQ(dMin, 20);
    EXPECT_EQ(dMax, 80);

    CANVAS_DIB canvas(260, 130);
    const RECT rcLabels{200, 0, 260, 117};
    t.index.DrawAxisLabels(&canvas.dib, &rcPane, &rcLabels, dMin, dMax, 0, 0, false, false);
    // Rows of 20 and 80: the pane bottom and 60 px above it; dotted on odd columns.
    EXPECT_EQ(RowsWith(canvas, kReference, 0, 200), (std::vector<int>{17, 117}));
    EXPECT_EQ(canvas.Count(kReference, 0, 117, 200, 118), 100);
    EXPECT_EQ(canvas.At(2, 117), kBackground);
    EXPECT_EQ(canvas.Count(kAxis), 0) << "no grid beside reference lines";
    // Two labels, one beside each row, in the reference colour.
    const std::vector<int> labelRows = RowsWith(canvas, kReference, 200, 260);
    ASSERT_FALSE(labelRows.empty());
    for (int y : labelRows)
        EXPECT_TRUE(std::abs(y - 17) < 12 || (y < 117 && y > 100)) << y;
    EXPECT_TRUE(std::any_of(labelRows.begin(), labelRows.end(), [](int y) { return y < 30; }));
    EXPECT_TRUE(std::any_of(labelRows.begin(), labelRows.end(), [](int y) { return y > 100; }));
}

TEST_F(RangeTest, RelativeOverlaysKeepMarginsOfAtLeastSevenAndFourteenPixels)
{
    struct CASE {
        int nHeight;
        bool bReversed;
        double dMin, dMax;
    } const cases[] = {
        {300, false, 10 - 140.0 / 279, 20 + 70.0 / 279},
        {600, false, 10 - 0.3 / 0.95, 20 + 0.2 / 0.95},
        {600, true, 10 - 0.2 / 0.95, 20 + 0.3 / 0.95},
    };
    for (const CASE& c : cases) {
        TEST_INDEX t(3);
        t.index.SetFlags(1 | MIF_RELATIVE);
        t.AddValues(VS_LINE, {10, 15, 20});
        double dMin = 0, dMax = 0;
        ASSERT_TRUE(t.Range(t.Pane(100, c.nHeight), &dMin, &dMax, c.bReversed));
        EXPECT_NEAR(dMin, c.dMin, 1e-9) << c.nHeight;
        EXPECT_NEAR(dMax, c.dMax, 1e-9) << c.nHeight;
    }
    EXPECT_NEAR(10 - 140.0 / 279, 9.4982, 1e-4);
    EXPECT_NEAR(20 + 70.0 / 279, 20.2509, 1e-4);
}

TEST_F(RangeTest, ChainAddsPlainOverlaysAndLeavesRelativeOnesOut)
{
    TEST_INDEX t(3);
    t.index.SetFlags(2);
    t.AddValues(VS_LINE, {10, 15, 20});
    t.Chain(1);
    t.AddValues(VS_LINE, {5, 8, 12});
    t.Chain(1 | MIF_RELATIVE);
    t.AddValues(VS_LINE, {100, 300, 200});
    double dMin = 0, dMax = 0;
    ASSERT_TRUE(t.Range(t.Pane(200, 117), &dMin, &dMax));
    EXPECT_EQ(dMin, 5);
    EXPECT_EQ(dMax, 20);
    ASSERT_TRUE(t.Range(t.Pane(200, 117), &dMin, &dMax, false, false));
    EXPECT_EQ(dMin, 10);
    EXPECT_EQ(dMax, 20);

    // Own values missing in view: the chain's range stands.
    TEST_INDEX e(3);
    e.AddValues(VS_LINE, {kNaN, kNaN, kNaN});
    e.Chain(1);
    e.AddValues(VS_LINE, {5, 8, 12});
    ASSERT_TRUE(e.Range(e.Pane(200, 117), &dMin, &dMax));
    EXPECT_EQ(dMin, 5);
    EXPECT_EQ(dMax, 12);
}

TEST_F(RangeTest, SeriesOutsideTheWindowAndNonFiniteValuesGiveNoRange)
{
    TEST_INDEX t(4);
    t.AddValues(VS_LINE, {1, 2, 3, 4});
    for (PackedDateTime& tm : t.times)
        tm = PackDateTime(2012, 3, DateTimeDay(tm));
    double dMin = 7, dMax = 7;
    EXPECT_FALSE(t.Range(t.Pane(200, 117), &dMin, &dMax));
    EXPECT_EQ(dMin, 0);
    EXPECT_EQ(dMax, 0);

    TEST_INDEX n(4);
    n.AddValues(VS_LINE, {kNaN, 5, kInf, 9});
    n.AddValues(VS_VOLSTICK, {-kInf, kNaN, kNaN, kNaN});
    ASSERT_TRUE(n.Range(n.Pane(200, 117), &dMin, &dMax));
    EXPECT_EQ(dMin, 5);
    EXPECT_EQ(dMax, 9);

    TEST_INDEX a(2);
    a.AddValues(VS_LINE, {kNaN, kNaN});
    EXPECT_FALSE(a.Range(a.Pane(200, 117), &dMin, &dMax));

    // Far from zero the flat range still has room for an axis.
    TEST_INDEX f(2);
    f.AddValues(VS_LINE, {1e30, 1e30});
    ASSERT_TRUE(f.Range(f.Pane(200, 117), &dMin, &dMax));
    EXPECT_GE(dMax, dMin + 0.0001);
}

TEST_F(RangeTest, DrawingItemsTakePartByKindAndCondition)
{
    TEST_INDEX t(3);
    t.AddItem(DK_DRAWTEXT, {{40, 90, 50}}, 0, {true, false, true});
    t.AddItem(DK_PARTLINE, {{45, 47, 46}}, 0, {false, false, false});
    t.AddItem(DK_STICKLINE, {{30, 30, 30}, {60, 60, 60}, {4, 4, 4}, {0, 0, 0}}, 0, {false, true, false});
    double dMin = 0, dMax = 0;
    ASSERT_TRUE(t.Range(t.Pane(200, 117), &dMin, &dMax));
    EXPECT_EQ(dMin, 30);
    EXPECT_EQ(dMax, 60);

    TEST_INDEX k(2);
    k.AddItem(DK_DRAWKLINE, {{20, 25}, {15, 16}, {10, 12}, {18, 19}});
    ASSERT_TRUE(k.Range(k.Pane(200, 117), &dMin, &dMax));
    EXPECT_EQ(dMin, 10);
    EXPECT_EQ(dMax, 25);
}

TEST_F(RangeTest, AxisValuesPrintTenThousandsAndHundredMillionsAsUnits)
{
    struct CASE {
        double dValue;
        int nDecimals;
        const char* szText; // UTF-8
    } const cases[] = {
        {10000, 0, "1万"}, {50000, 0, "5万"}, {15000, 0, "15000"}, {5000, 0, "5000"},
        {20000, 0, "2万"}, {300000000, 0, "3亿"}, {12.5, 2, "12.50"}, {-40000, 0, "-4万"},
    };
    for (const CASE& c : cases) {
        char szText[64];
        FormatAxisValue(szText, sizeof szText, c.dValue, c.nDecimals);
        EXPECT_EQ(GbkToUtf8(szText), c.szText) << c.dValue;
    }
}

TEST_F(RangeTest, GridRowsKeepClearOfThePaneEdgeTheyRunToward)
{
    // 25 .. 125 in 100 rows: the grid step is 40, rows of 120, 80 and 40; the row of 40 lies
    // 15 px above the pane bottom and is left out.
    TEST_INDEX t(2);
    const RECT rcPane{0, 0, 200, 117}, rcLabels{200, 0, 260, 117};
    CANVAS_DIB canvas(260, 130);
    t.index.DrawAxisLabels(&canvas.dib, &rcPane, &rcLabels, 25, 125, 0, 0, true, false);
    EXPECT_EQ(RowsWith(canvas, kAxis, 0, 200), (std::vector<int>{22, 62}));
    EXPECT_EQ(canvas.Count(kTitle, 200, 95, 260, 117), 0) << "no label for the row left out";
    EXPECT_GT(canvas.Count(kTitle, 200, 12, 260, 32), 0);

    // Across zero the zero row is drawn even one row above the edge.
    CANVAS_DIB zero(260, 130);
    t.index.DrawAxisLabels(&zero.dib, &rcPane, &rcLabels, -1, 99, 0, 0, true, false);
    EXPECT_EQ(RowsWith(zero, kReference, 0, 200), (std::vector<int>{116}));
    EXPECT_EQ(RowsWith(zero, kAxis, 0, 200), (std::vector<int>{36, 76}));

    // Reversed, the descending loop runs toward the pane top, so the row of 40 (32 px below
    // it) stays.
    CANVAS_DIB reversed(260, 130);
    t.index.DrawAxisLabels(&reversed.dib, &rcPane, &rcLabels, 25, 125, 0, 0, true, true);
    EXPECT_EQ(RowsWith(reversed, kAxis, 0, 200), (std::vector<int>{32, 72, 112}));
}

TEST_F(RangeTest, PercentAxisStepsFromItsBase)
{
    // Base 10, 9 .. 11, 233 rows: 2 % steps make ten, so 4 %.
    TEST_INDEX t(2);
    const RECT rcPane{0, 0, 200, 250}, rcLabels{200, 0, 260, 250};
    CANVAS_DIB canvas(260, 260);
    t.index.DrawAxisLabels(&canvas.dib, &rcPane, &rcLabels, 9, 11, 10, 1, false, false);
    auto Row = [](double v) { return 250 - static_cast<int>((v - 9) * 116.5); };
    EXPECT_EQ(RowsWith(canvas, kReference, 0, 200), (std::vector<int>{Row(10)}));
    EXPECT_EQ(RowsWith(canvas, kAxis, 0, 200), (std::vector<int>{Row(10.8), Row(10.4), Row(9.6), Row(9.2)}));
    for (double v : {10.8, 10.4, 10.0, 9.6, 9.2})
        EXPECT_GT(canvas.Count(kTitle, 200, Row(v) - 8, 260, Row(v) + 8), 0) << v;

    // Other axis modes draw nothing.
    CANVAS_DIB none(260, 260);
    t.index.DrawAxisLabels(&none.dib, &rcPane, &rcLabels, 9, 11, 10, 2, false, false);
    EXPECT_EQ(none.CountNot(kBackground), 0);
}

// A percent axis over a base of 0, below 0 or not finite has no percentages to show: the plain
// value axis is drawn instead, row for row and label for label. A range that is empty or not
// finite draws nothing.
TEST_F(RangeTest, PercentAxisWithoutAPositiveBaseDrawsTheValueAxis)
{
    TEST_INDEX t(2);
    const RECT rcPane{0, 0, 200, 250}, rcLabels{200, 0, 260, 250};
    const double dNaN = std::numeric_limits<double>::quiet_NaN(), dInf = std::numeric_limits<double>::infinity();
    const struct {
        double dMin, dMax;
    } ranges[] = {{9, 11}, {-3, 2}, {-0.5, 0.0001}};
    for (const auto& r : ranges) {
        CANVAS_DIB plain(260, 260);
        t.index.DrawAxisLabels(&plain.dib, &rcPane, &rcLabels, r.dMin, r.dMax, 0, 0, false, false);
        ASSERT_FALSE(RowsWith(plain, kAxis, 0, 200).empty() && RowsWith(plain, kReference, 0, 200).empty());
        ASSERT_GT(plain.Count(kTitle, 200, 0, 260, 250), 0);
        for (double dBase : {0.0, -0.0, -10.0, dNaN, dInf, -dInf}) {
            SCOPED_TRACE(testing::Message() << r.dMin << ".." << r.dMax << " base " << dBase);
            CANVAS_DIB percent(260, 260);
            t.index.DrawAxisLabels(&percent.dib, &rcPane, &rcLabels, r.dMin, r.dMax, dBase, 1, false, false);
            EXPECT_EQ(percent.Image(), plain.Image());
        }
    }
    for (const auto& r : {std::pair {5.0, 5.0}, std::pair {dNaN, 5.0}, std::pair {0.0, dInf}, std::pair {-dInf, dInf}})
        for (int nMode : {0, 1}) {
            CANVAS_DIB none(260, 260);
            t.index.DrawAxisLabels(&none.dib, &rcPane, &rcLabels, r.first, r.second, 10, nMode, false, false);
            EXPECT_EQ(none.CountNot(kBackground), 0) << r.first << ".." << r.second;
        }
}

// The shown-bar table found in one walk agrees with a search per chart time: chart times
// with gaps, far jumps, doubles and a time out of order, series shorter than the computed
// count and longer, and a window starting before the series.
TEST(ShownBarsTest, OneWalkFindsWhatASearchPerTimeFinds)
{
    std::vector<BarRecord> bars;
    for (PackedDateTime t : {10u, 12u, 13u, 13u, 20u, 21u, 40u, 41u, 42u, 43u, 44u, 45u, 46u, 47u, 48u, 49u, 50u, 90u})
        bars.push_back(BarRecord {t, 1, 1, 1, 1, 0, 0, 0});
    const std::vector<PackedDateTime> times = {5, 10, 11, 12, 13, 14, 20, 21, 22, 40, 50, 60, 13, 90, 95, 100};
    const UINT uBars = static_cast<UINT>(bars.size()), uTimes = static_cast<UINT>(times.size());
    for (UINT uComputed : {0u, 5u, uBars, uBars + 3})
        for (UINT uFirst : {0u, 1u, 4u, 9u, 12u})
            for (UINT uEnd : {uFirst + 1, uTimes}) {
                std::vector<int> matches;
                MatchShownBars(bars.data(), uBars, uComputed, times.data(), uFirst, uEnd, &matches);
                ASSERT_EQ(matches.size(), size_t(uEnd - uFirst));
                for (UINT i = uFirst; i < uEnd; i++)
                    EXPECT_EQ(matches[i - uFirst], MatchBar(bars.data(), uBars, uComputed, times[i]))
                        << "computed " << uComputed << ", first " << uFirst << ", time " << times[i];
            }
}

// Values whose spread no double holds (from -1e308 to 1e308): the range of every kind of
// indicator comes out finite with a finite span; the relative overlay still draws its jump
// across the pane and a sub-chart gets its axis.
TEST_F(RangeTest, ValuesTooFarApartForADoubleStillGiveAFiniteRange)
{
    const std::vector<BarRecord> bars = BarsFromCloses(std::vector<double>(40, 10.0));
    const char* const pszFormula = "R:IF(BARPOS>20,POW(10,308),-POW(10,308)),COLORFF0000;";
    const RECT rcPane{0, 0, 400, 300}, rcLabels{400, 0, 470, 300};
    auto Finite = [](double dMin, double dMax) {
        return std::isfinite(dMin) && std::isfinite(dMax) && std::isfinite(dMax - dMin) && dMax >= dMin + 0.0001;
    };
    const struct {
        const char* pszWhat;
        UINT uFlags;
        bool bReversed;
    } kinds[] = {
        {"relative overlay", 1 | MIF_RELATIVE, false},
        {"relative overlay, reversed", 1 | MIF_RELATIVE, true},
        {"sub-chart", 0, false},
        {"main chart", 2, false},
        {"plain overlay", 1, false},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.pszWhat);
        TEST_INDEX t(bars);
        ASSERT_TRUE(t.index.CompileFormula(pszFormula, MQ_MODE_LOADING)) << t.index.GetCompileErrorText();
        t.index.SetFlags(k.uFlags);
        t.index.CalculateIndex(nullptr, 7, 1, &t.row, t.bars.data(), t.Count(), false, false);
        ASSERT_EQ(t.index.GetLastCount(), 40u);
        const double* pd = t.index.GetFirstVariable()->m_pdResults;
        ASSERT_EQ(pd[0], -1e308);
        ASSERT_EQ(pd[39], 1e308);
        double dMin = 0, dMax = 0;
        ASSERT_TRUE(t.Range(rcPane, &dMin, &dMax, k.bReversed));
        EXPECT_TRUE(Finite(dMin, dMax)) << dMin << " .. " << dMax;
        if (!Finite(dMin, dMax))
            continue;
        EXPECT_LT(dMin, 0);
        EXPECT_GT(dMax, 0);

        CANVAS_DIB canvas(470, 310);
        if (k.uFlags & MIF_RELATIVE) {
            // The overlay ranges itself; the pane's own range does not matter.
            t.Draw(canvas, rcPane, 8, 2, 0, 100, k.bReversed, 0, false);
            EXPECT_GT(canvas.Count(RGB(0, 0, 255), 0, 17, 400, 300), 200) << "the jump between bars 20 and 21";
        } else if (k.uFlags == 0) {
            t.index.DrawAxisLabels(&canvas.dib, &rcPane, &rcLabels, dMin, dMax, 0, 0, false, false);
            EXPECT_EQ(RowsWith(canvas, kReference, 0, 400).size(), 1u) << "the zero row";
            EXPECT_GT(canvas.Count(kTitle, 400, 0, 470, 300), 0) << "labels";
        }
    }

    // A main chart whose values and those of its plain overlay lie at both ends.
    TEST_INDEX chain(BarsFromCloses(std::vector<double>(3, 10.0)));
    chain.index.SetFlags(2);
    chain.AddValues(VS_LINE, {-1e308, -1e308, -1e308});
    chain.Chain(1);
    chain.AddValues(VS_LINE, {1e308, 1e308, 1e308});
    double dMin = 0, dMax = 0;
    ASSERT_TRUE(chain.Range(rcPane, &dMin, &dMax));
    EXPECT_TRUE(Finite(dMin, dMax)) << dMin << " .. " << dMax;

    // A sub-chart whose values lie at one end and a reference line at the other.
    TEST_INDEX lined(BarsFromCloses(std::vector<double>(3, 10.0)));
    lined.AddValues(VS_LINE, {1e308, 1e308, 1e308});
    ASSERT_TRUE(lined.index.AddRefLine(-1e308, 0));
    ASSERT_TRUE(lined.Range(rcPane, &dMin, &dMax));
    EXPECT_TRUE(Finite(dMin, dMax)) << dMin << " .. " << dMax;
}
