#include "mqindex/mqindexaxis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(ComputeGridStep, StepsAndDecimals)
{
    struct Case {
        double dSpan;
        double dStep;
        int iDecimal;
    };
    const Case cases[] = {
        { 7.3, 1.0, 0 },
        { 1.2, 0.2, 1 },
        { 0.035, 0.005, 3 },
        { 2.5e6, 500000.0, 0 },
        { 1.4, 0.2, 1 },
        { 1.4000001, 0.3, 1 },
        { 2.1, 0.3, 1 },
        { 4.9, 0.5, 1 },
        { 9.99, 1.0, 0 },
        { 10.0, 2.0, 0 },
        { 0.00009999, 0.00001, 5 },
        { 0.0009, 0.0001, 4 },
        { 0.0003, 0.00005, 5 },
        { 0.25, 0.05, 2 },
    };
    for (const Case& c : cases) {
        double dStep = 0;
        int iDecimal = -1;
        ComputeGridStep(c.dSpan, &dStep, &iDecimal);
        EXPECT_NEAR(dStep, c.dStep, c.dStep * 1e-9) << c.dSpan;
        EXPECT_EQ(iDecimal, c.iDecimal) << c.dSpan;
    }
}

TEST(ComputeGridStep, EndsForSpansWithoutScale)
{
    // Zero, negative and infinite spans would normalise forever.
    const double inf = std::numeric_limits<double>::infinity();
    for (double dSpan : { 0.0, -3.0, inf, -inf, std::numeric_limits<double>::quiet_NaN(), 1e-300 }) {
        double dStep = 0;
        int iDecimal = -1;
        ComputeGridStep(dSpan, &dStep, &iDecimal);
        EXPECT_GT(dStep, 0.0) << dSpan;
        EXPECT_TRUE(std::isfinite(dStep)) << dSpan;
        EXPECT_GE(iDecimal, 0) << dSpan;
        EXPECT_LE(iDecimal, 5) << dSpan;
    }
    double dStep = 0;
    int iDecimal = -1;
    ComputeGridStep(1e300, &dStep, &iDecimal);
    EXPECT_NEAR(dStep, 2e299, 2e299 * 1e-9);
}

TEST(CountDisplayDecimals, FractionsAndTrailingZeros)
{
    struct Case {
        double dValue;
        int iResult;
    };
    const Case cases[] = {
        { 2.5, 1 },
        { 1234.5, 1 },
        { 0.25, 5 },
        { 0.05, 5 },
        { 12.35, 5 },
        { 10, -1 },
        { 12000, -3 },
        { 120000, -4 },
        { 10000, -4 },
        { 3e8, -8 },
        { 1e12, -8 },
        { 5e-8, 0 },
        { 0, 0 },
        { 7, 0 },
        { -20000, -4 },
        { -2.5, 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountDisplayDecimals(c.dValue), c.iResult) << c.dValue;
    EXPECT_EQ(CountDisplayDecimals(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(CountDisplayDecimals(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(IsPointNearSegment, VerticalHorizontalAndSlanted)
{
    struct Case {
        POINT pt, a, b;
        bool bNear;
    };
    const Case cases[] = {
        // Vertical: 2 pixels beside is near, 3 is not; the ends are included.
        { { 12, 50 }, { 10, 0 }, { 10, 100 }, true },
        { { 13, 50 }, { 10, 0 }, { 10, 100 }, false },
        { { 10, 100 }, { 10, 100 }, { 10, 0 }, true },
        { { 10, 101 }, { 10, 0 }, { 10, 100 }, false },
        // Horizontal.
        { { 50, 22 }, { 0, 20 }, { 100, 20 }, true },
        { { 50, 23 }, { 0, 20 }, { 100, 20 }, false },
        { { 101, 20 }, { 0, 20 }, { 100, 20 }, false },
        // Slanted: the distance to the line, only within the segment's x range.
        { { 50, 50 }, { 0, 0 }, { 100, 100 }, true },
        { { 52, 50 }, { 0, 0 }, { 100, 100 }, true }, // 1.41 pixels
        { { 54, 50 }, { 0, 0 }, { 100, 100 }, true }, // 2.83
        { { 55, 50 }, { 0, 0 }, { 100, 100 }, false }, // 3.54
        { { 105, 105 }, { 0, 0 }, { 100, 100 }, false }, // on the extension
        { { -1, -1 }, { 0, 0 }, { 100, 100 }, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPointNearSegment(c.pt, c.a, c.b), c.bNear) << c.pt.x << "," << c.pt.y;
}

TEST(IsPointNearSegment, FarAnchorsDoNotOverflow)
{
    // Anchors of a drawn line far outside the screen: 32-bit squares would overflow.
    const LONG big = 2000000000;
    EXPECT_TRUE(IsPointNearSegment({ 0, 1 }, { -big, -big + 1 }, { big, big + 1 }));
    EXPECT_FALSE(IsPointNearSegment({ 0, 100 }, { -big, -big }, { big, big }));
    EXPECT_TRUE(IsPointNearSegment({ 0, 0 }, { -big, 1 }, { big, 1 }));
    EXPECT_TRUE(IsPointNearSegment({ 1, 5 }, { 0, -big }, { 0, big }));
    EXPECT_FALSE(IsPointNearSegment({ 0, 0 }, { big, 0 }, { big - 10, big }));
    // Near the middle of a long, nearly flat line the distances still count to the pixel.
    EXPECT_TRUE(IsPointNearSegment({ 0, 3 }, { -big, 0 }, { big, 2 }));
    EXPECT_FALSE(IsPointNearSegment({ 0, 5 }, { -big, 0 }, { big, 2 }));
    EXPECT_TRUE(IsPointNearSegment({ 0, -1 }, { -big, 0 }, { big, 2 }));
    EXPECT_FALSE(IsPointNearSegment({ 0, -3 }, { -big, 0 }, { big, 2 }));
}

} // namespace
