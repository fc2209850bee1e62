// SUM and MA over long windows for any processor, two anchors at a time, and the choice of the
// build for AVX2 and FMA where the processor has them (the two give the same values, bit for
// bit).
#include "mqindex/mqindexwindowsumskernel.h"
#include "mqindex/mqindexwidepath.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

CWidePath g_wide;

// Two doubles, one instruction on both.
using Pair = double __attribute__((vector_size(16)));

constexpr UINT L = 2;

template <class V>
inline V Broadcast(double d)
{
    return d - V {};
}

// Where each lane of a register reads its values and writes its results: at step j, apIn[l][j]
// ahead of the anchors (apIn[l][-j] back from them) and apOut[l][j].
struct Lanes {
    const double* apIn[L];
    double* apOut[L];
};

// The values ahead at step j.
inline Pair Ahead(const Lanes& r, UINT j)
{
    return Pair { r.apIn[0][j], r.apIn[1][j] };
}

// The values at step t, read back from apIn[l] or, for the lanes in uForward, ahead of it.
template <UINT uForward>
inline Pair Back(const Lanes& r, UINT t)
{
    const ptrdiff_t d = t;
    return Pair { r.apIn[0][(uForward & 1) ? d : -d], r.apIn[1][(uForward & 2) ? d : -d] };
}

inline void Put(const Lanes& r, UINT j, Pair v)
{
    r.apOut[0][j] = v[0];
    r.apOut[1][j] = v[1];
}

// The sums back from the anchors at step t, a value and an error at a time.
inline void Keep(double* pdBack, UINT t, const Carried<Pair>& c)
{
    std::memcpy(pdBack + 2 * L * static_cast<size_t>(t), &c.h, sizeof c.h);
    std::memcpy(pdBack + 2 * L * static_cast<size_t>(t) + L, &c.l, sizeof c.l);
}

inline Carried<Pair> Kept(const double* pdBack, UINT t)
{
    Carried<Pair> c;
    std::memcpy(&c.h, pdBack + 2 * L * static_cast<size_t>(t), sizeof c.h);
    std::memcpy(&c.l, pdBack + 2 * L * static_cast<size_t>(t) + L, sizeof c.l);
    return c;
}

// Steps t0 .. t1 - 1 of chains that read back from apIn[l] (or ahead of it, the lanes in
// uForward), their sums kept at pdBack. With bOut, lane 0's sums are the windows from bar 0,
// into T[t] (divided by the bars summed when bMean).
template <UINT uForward, bool bOut, bool bMean>
void ChainSteps(const Lanes& r, Carried<Pair>& c, UINT t0, UINT t1, double* pdBack, double* T)
{
    for (UINT t = t0; t < t1; t++) {
        Add(c, Back<uForward>(r, t));
        Keep(pdBack, t, c);
        if constexpr (bOut)
            T[t] = bMean ? c.h[0] / (t + 1) : c.h[0];
    }
}

// Steps j0 .. j1 - 1 ahead of the anchors (j0 >= 2), each window's total joined and put (divided
// by n when bMean) and added to *pAll, which is finite only when every total is.
template <bool bMean>
void AheadSteps(const Lanes& r, Carried<Pair>& ahead, UINT j0, UINT j1, UINT n, const double* pdBack, Pair divisor, Pair* pAll)
{
    for (UINT j = j0; j < j1; j++) {
        Add(ahead, Ahead(r, j));
        const Pair total = Join(Kept(pdBack, n - 1 - j), ahead);
        *pAll = *pAll + total;
        Put(r, j, bMean ? total / divisor : total);
    }
}

// The windows of the anchors a, a + n, a lane each (or one after the windows from bar 0 in lane 0
// when bGrowing) that end at the bars from each anchor to the bar before the next, into T[q] for
// q from uFirst (>= n) to uEnd - 1, and with bGrowing those from bar 0 at bars uFirst .. n - 1
// (uFirst < n). A lane without an anchor before uEnd reads the first anchor's values, and lanes
// write the results not wanted to pdDropped. X[b] is the value at bar b for the bars from
// LongSumFirstBar(a, n) to uEnd - 1. False when some total may not be finite (their sum is not).
// pdBack has room for 2 L n doubles, pdDropped for n.
template <bool bGrowing, bool bMean>
bool AnchorLanes(const double* X, UINT a, UINT uFirst, UINT uEnd, UINT n, double* T, double* pdBack, double* pdDropped)
{
    constexpr UINT g = bGrowing ? 1 : 0; // the first anchor's lane
    // The anchors before uEnd: lanes g .. uLastLane.
    UINT uLastLane = g;
    while (uLastLane + 1 < L && a + static_cast<uint64_t>(uLastLane + 1 - g) * n < uEnd)
        uLastLane++;
    auto Anchor = [a, n](UINT l) { return a + (l - g) * n; };
    auto IsAnchor = [uLastLane](UINT l) { return l >= g && l <= uLastLane; };
    // Back from the anchors (lane 0 with bGrowing from bar 0).
    Lanes r;
    for (UINT l = 0; l < L; l++)
        r.apIn[l] = X + (IsAnchor(l) ? Anchor(l) : a);
    if (bGrowing)
        r.apIn[0] = X;
    constexpr UINT uForward = bGrowing ? 1 : 0;
    Carried<Pair> back = { Back<uForward>(r, 0), Pair {} };
    Keep(pdBack, 0, back);
    if constexpr (bGrowing) {
        const UINT uOut = uFirst > 0 ? uFirst : 1;
        if (uFirst == 0)
            T[0] = back.h[0];
        ChainSteps<uForward, false, bMean>(r, back, 1, uOut, pdBack, T);
        ChainSteps<uForward, true, bMean>(r, back, uOut, n, pdBack, T);
        uFirst = n;
    } else {
        ChainSteps<uForward, false, bMean>(r, back, 1, n, pdBack, T);
    }
    // Ahead of them. The first anchor's results start at uFirst; the last anchor's reads stop
    // at the last bar (it then reads the first's), and so do all when it is the first.
    const UINT aFirst = Anchor(g);
    const UINT aLast = Anchor(uLastLane);
    const UINT jFirst = aFirst < uFirst ? uFirst - aFirst : 0;
    const UINT jStop = uEnd - aLast < n ? uEnd - aLast : n;
    const UINT jEnd = uLastLane == g ? jStop : n;
    for (UINT l = 0; l < L; l++) {
        r.apIn[l] = X + (IsAnchor(l) ? Anchor(l) : aFirst);
        r.apOut[l] = IsAnchor(l) ? T + Anchor(l) : pdDropped;
    }
    if (jFirst > 0)
        r.apOut[g] = pdDropped;
    // The routes from step j on.
    auto Switch = [&](UINT j) {
        if (j == jFirst && j > 0)
            r.apOut[g] = T + aFirst;
        if (j == jStop && j < jEnd) {
            r.apIn[uLastLane] = r.apIn[g];
            r.apOut[uLastLane] = pdDropped;
        }
    };
    const Pair divisor = Broadcast<Pair>(n);
    // The anchors' own windows, then those a bar on.
    Pair all = Total(Kept(pdBack, n - 1));
    Put(r, 0, bMean ? all / divisor : all);
    if (jEnd > 1) {
        Switch(1);
        Carried<Pair> ahead = { Ahead(r, 1), Pair {} };
        const Pair total = Join(Kept(pdBack, n - 2), ahead);
        all = all + total;
        Put(r, 1, bMean ? total / divisor : total);
        for (UINT j = 2; j < jEnd;) {
            Switch(j);
            UINT jNext = jEnd;
            if (jFirst > j && jFirst < jNext)
                jNext = jFirst;
            if (jStop > j && jStop < jNext)
                jNext = jStop;
            AheadSteps<bMean>(r, ahead, j, jNext, n, pdBack, divisor, &all);
            j = jNext;
        }
    }
    // The totals' sum (of lanes dropped too) not finite: some total may not be.
    const Pair z = all - all;
    return z[0] == 0.0 && z[1] == 0.0;
}

// The windows of n bars ending at bars uFirst .. uEnd - 1 (n < uEnd) into T[q], L anchors at a
// time; from bar 0 below bar n. False when some total may not be finite. pdBack has room for
// (2 L + 1) n doubles.
template <bool bMean>
bool SumsOf(const double* X, UINT uFirst, UINT uEnd, UINT n, double* T, double* pdBack)
{
    double* const pdDropped = pdBack + 2 * L * static_cast<size_t>(n);
    bool bFinite = true;
    uint64_t a = uFirst < n ? n - 1 : LongSumAnchor(uFirst, n);
    if (uFirst < n) {
        bFinite = AnchorLanes<true, bMean>(X, static_cast<UINT>(a), uFirst, uEnd, n, T, pdBack, pdDropped);
        a += static_cast<uint64_t>(L - 1) * n;
    }
    for (; a < uEnd; a += static_cast<uint64_t>(L) * n)
        bFinite &= AnchorLanes<false, bMean>(X, static_cast<UINT>(a), uFirst, uEnd, n, T, pdBack, pdDropped);
    return bFinite;
}

// A buffer of doubles kept by the thread, of at least n, starting on a cache line's boundary.
double* Room(std::vector<double>& v, size_t n)
{
    if (v.size() < n + 8)
        v.resize(n + 8);
    return v.data() + (8 - reinterpret_cast<uintptr_t>(v.data()) / sizeof(double) % 8) % 8;
}

} // namespace

bool UseWideWindowSums(bool bWide)
{
    return g_wide.Use(bWide);
}

double LongWindowTotal(const double* w, UINT n, UINT q)
{
    return WindowTotalOf(w, n, LongSumAnchor(q, n) - (q + 1 - n));
}

bool LongWindowSums(const double* X, UINT p, UINT uEnd, UINT n, bool bMean, double* At, const ValueSpan* pSpan)
{
#if defined(__x86_64__)
    if (g_wide) {
        // The lone anchor's sums by window in the room of the four anchors' (never both at once):
        // its sums ahead from the first cache line past 4 n, with their own 2 n + 8.
        thread_local std::vector<double> s_kept, s_dropped;
        const size_t m = n;
        const size_t uAhead = (4 * m + 7) / 8 * 8;
        double* const pdKept = Room(s_kept, std::max(8 * m, uAhead + 2 * m + 8));
        double* const pdDropped = Room(s_dropped, m + 8);
        const WideRoom room = { pdKept, pdKept, pdKept + uAhead, pdDropped, pdDropped };
        return LongWindowSumsWide(X, p, uEnd, n, bMean, At, room, pSpan);
    }
#endif
    (void)pSpan;
    // The sums of the anchors' chains at each step, and the results not wanted.
    thread_local std::vector<double> s_lanes;
    double* const pdBack = Room(s_lanes, (2 * L + 1) * static_cast<size_t>(n));
    return (bMean ? SumsOf<true> : SumsOf<false>)(X, p, uEnd, n, At, pdBack);
}
