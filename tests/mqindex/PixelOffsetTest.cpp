// Real numbers as pixel offsets: toward zero, NaN as 0, and held far enough inside the int
// range that a pane edge can be added without overflow.
#include "mqindex/mqindexpaint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(PixelOffset, TruncatesAndHoldsInsideTheIntRange)
{
    const double kInf = std::numeric_limits<double>::infinity();
    struct CASE {
        double d;
        int iWant;
    };
    const CASE aCases[] = {
        {0.0, 0},          {1.9, 1},           {-1.9, -1},          {123456.7, 123456},
        {1.0e9, 1000000000}, {-1.0e9, -1000000000}, {3.0e9, 1000000000}, {-3.0e9, -1000000000},
        {kInf, 1000000000}, {-kInf, -1000000000}, {1.0e300, 1000000000}, {std::nan(""), 0},
    };
    for (const CASE& c : aCases) {
        EXPECT_EQ(Px(c.d), c.iWant) << c.d;
        EXPECT_EQ(ValueOffset(c.d, 0.0, 1.0), c.iWant) << c.d;
    }
    // The scaled offset holds the same way.
    EXPECT_EQ(ValueOffset(10.0, 4.0, 2.5), 15);
    EXPECT_EQ(ValueOffset(1.0e12, 0.0, 1.0e3), 1000000000);
}
