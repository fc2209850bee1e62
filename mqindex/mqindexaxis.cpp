#include "mqindex/mqindexaxis.h"

#include "platform/core/PlatAssert.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr double kMinSpan = 0.00009999;

} // namespace

void ComputeGridStep(double dValue, double* pdGridSize, int* piDecimal)
{
    E_ASSERT(pdGridSize != 0 && piDecimal != 0, "mqindex/mqindexaxis");
    // The normalising loops below never end for a zero or infinite span: a span that is not
    // finite gets the plain step, a smaller one is taken as the least span callers pass.
    if (!std::isfinite(dValue)) {
        *pdGridSize = 1.0;
        *piDecimal = 0;
        return;
    }
    if (dValue < kMinSpan)
        dValue = kMinSpan;

    double dStep = 1.0;
    while (dValue < 1.0) {
        dValue *= 10.0;
        dStep *= 0.1;
    }
    while (dValue >= 10.0) {
        dValue *= 0.1;
        dStep *= 10.0;
    }
    if (dValue <= 1.4)
        dStep *= 0.2;
    else if (dValue <= 2.1)
        dStep *= 0.3;
    else if (dValue <= 4.9)
        dStep *= 0.5;

    static const double s_adLimits[] = { 0.0001, 0.001, 0.01, 0.1, 1.0 };
    int iDecimal = 0;
    for (int i = 0; i < 5; i++) {
        if (dStep < s_adLimits[i]) {
            iDecimal = 5 - i;
            break;
        }
    }
    *pdGridSize = dStep;
    *piDecimal = iDecimal;
}

int CountDisplayDecimals(double value)
{
    double a = std::fabs(value);
    if (!(a >= 1e-7) || std::isinf(a))
        return 0;

    double b = a;
    int n = 0;
    while (n < 5) {
        double f = b - std::floor(b) + 3e-9;
        if (f < 1e-7)
            break;
        b = f * 10.0;
        n++;
    }
    if (n > 0)
        return n;

    n = 0;
    while (n > -8) {
        double q = std::floor(a * 0.1 + 3e-9);
        if (std::fabs(a - q * 10.0) >= 1e-7)
            return n;
        a *= 0.1;
        n--;
    }
    return -8;
}

bool IsPointNearSegment(POINT pt, POINT a, POINT b)
{
    // 64-bit differences: anchors far off screen do not overflow.
    int64_t px = pt.x, py = pt.y, ax = a.x, ay = a.y, bx = b.x, by = b.y;
    auto between = [](int64_t v, int64_t e1, int64_t e2) {
        return e1 <= e2 ? e1 <= v && v <= e2 : e2 <= v && v <= e1;
    };
    if (ax == bx)
        return std::llabs(px - ax) < 3 && between(py, ay, by);
    if (ay == by)
        return std::llabs(py - ay) < 3 && between(px, ax, bx);
    if (!between(px, ax, bx))
        return false;
    // Within 3 pixels of the line through a and b: cross² / |b - a|² < 9, with the cross
    // product exact in 128 bits (the sum-of-squares form cancels away its digits far off).
    __int128 cross = static_cast<__int128>(bx - ax) * (py - ay) - static_cast<__int128>(by - ay) * (px - ax);
    double dCross = static_cast<double>(cross);
    double dx = static_cast<double>(bx - ax);
    double dy = static_cast<double>(by - ay);
    return dCross * dCross < 9.0 * (dx * dx + dy * dy);
}
