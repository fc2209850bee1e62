// SUM and MA over windows longer than the per-bar record (kWindowSlots values), by one
// arithmetic for a single window (the per-bar path) and for the windows of a whole run, so that
// both give the same bits. Internal to the engine.
//
// A window of n bars ending at q >= n is anchored at the last bar a at or before q with
// (a + 1) % n == 0, which lies in the window. Its total is two sums, each carried with the
// rounding errors of its additions: from the anchor back to the window's first bar, and from
// the bar after the anchor on to q; the two sums are added, then their errors. Every total so
// depends on its window's values alone, and lies within a few units in the last place of the
// exact sum plus a share of the values' magnitudes far below a plain sum's bound. A run of
// whole windows costs a constant per bar: the sums back from an anchor are shared by its n
// windows, and the sums ahead of it are carried from bar to bar. A total that is not finite
// (a value that is not, or sums past the largest double) is the plain sum of the window,
// oldest first, instead; windows from bar 0 (q < n) are plain sums from bar 0 throughout.
#pragma once

#include "platform/core/PlatTypes.h"

// Helpers of internal linkage: the file built for AVX2 and FMA includes them too, and its copies
// must never stand in for the plain build's.
// The anchor of the window of n bars ending at bar q >= n.
static inline UINT LongSumAnchor(UINT q, UINT n)
{
    return q - (q + 1) % n;
}

// The first bar whose value LongWindowSums reads for the windows from bar p on: that of the
// window of p's anchor, or bar 0 for a window from bar 0.
static inline UINT LongSumFirstBar(UINT p, UINT n)
{
    return p < n ? 0 : LongSumAnchor(p, n) + 1 - n;
}

// The total of the n values w[0] .. w[n - 1] of the window ending at bar q >= n, oldest first,
// without the plain sum that stands for one that is not finite.
double LongWindowTotal(const double* w, UINT n, UINT q);

// The least and the largest of values, every one of them finite.
struct ValueSpan {
    double dLo;
    double dHi;
};

// The windows of n bars ending at bars p .. uEnd - 1 (1 < n < uEnd) into At[q], indexed by bar: those
// from bar 0 (q < n) their plain sums from bar 0, the others LongWindowTotal's; MA's means (the
// totals divided by the bars summed) when bMean. X[b] is the value at bar b for the bars from
// LongSumFirstBar(p, n) on; pSpan, when the caller knows it, the span of those values. False
// when a total of a window of n bars may not be finite: the plain sum of its window stands for
// it, which the caller puts.
bool LongWindowSums(const double* X, UINT p, UINT uEnd, UINT n, bool bMean, double* At, const ValueSpan* pSpan = nullptr);

// Takes the build for AVX2 and FMA when bWide and the processor has them, else the one for any
// processor; true when the choice is taken. Tests compare the two; set between calculations only.
bool UseWideWindowSums(bool bWide);
