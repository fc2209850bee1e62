// The arithmetic of the deviation statistics (mqindexdeviation.h), compiled twice: for any
// processor (mqindexdeviation.cpp) and for those with AVX2 and FMA (mqindexdeviationwide.cpp),
// where four anchors' windows are carried in the lanes of one register. Each lane gets the
// operations a single window gets, every one an IEEE operation and the fused multiply-add
// exact in both, so the two builds give the same bits (but for the sign of a NaN, which the
// compiler's order of an addition's operands picks). Everything here has internal linkage:
// each file keeps its own copy, compiled for its own processors.
#pragma once

#include "mqindex/mqindexdeviation.h"

#include <cstring>

#if defined(__AVX2__) && defined(__FMA__)
#include <immintrin.h>
#define MQ_DEVIATION_WIDE 1
#endif

// The entry points of the build for AVX2 and FMA; pdScratch has room for 24 n doubles.
void DeviationSeriesWide(DeviationKind kind, const double* X, UINT p, UINT uEnd, UINT n, double* pdOut, double* pdScratch);
double DeviationOfWindowWide(DeviationKind kind, const double* w, UINT m, UINT k);
void StartDeviationSumsWide(DeviationSums* pSums, const double* w, UINT m);
double NextDeviationWide(DeviationKind kind, DeviationSums* pSums, double x, const double* w, UINT m);

namespace {

inline double Fma(double a, double b, double c)
{
    return __builtin_fma(a, b, c);
}

inline double Abs(double x)
{
    return __builtin_fabs(x);
}

inline double Root(double v)
{
    return v > 0.0 ? __builtin_sqrt(v) : 0.0;
}

template <class V>
V Broadcast(double d);

template <>
inline double Broadcast<double>(double d)
{
    return d;
}

#ifdef MQ_DEVIATION_WIDE
// Four doubles, one instruction on all.
typedef double Quad __attribute__((vector_size(32)));

template <>
inline Quad Broadcast<Quad>(double d)
{
    return _mm256_set1_pd(d);
}

inline Quad Fma(Quad a, Quad b, Quad c)
{
    return _mm256_fmadd_pd(a, b, c);
}

inline Quad Abs(Quad x)
{
    return _mm256_andnot_pd(Broadcast<Quad>(-0.0), x);
}

// 0 where v is not above 0 (a NaN included), as the scalar form.
inline Quad Root(Quad v)
{
    return _mm256_and_pd(_mm256_sqrt_pd(v), _mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_GT_OQ));
}
#endif

// Σd and Σd² of values relative to a base, each a sum and the error of its additions.
template <class V>
struct DevSums {
    V h1, l1, h2, l2;
};

// Kept in and taken from room for four doubles a lane.
inline void Store(double* pd, const DevSums<double>& s)
{
    std::memcpy(pd, &s, sizeof s);
}

inline void Load(const double* pd, DevSums<double>* ps)
{
    std::memcpy(ps, pd, sizeof *ps);
}

#ifdef MQ_DEVIATION_WIDE
inline void Store(double* pd, const DevSums<Quad>& s)
{
    _mm256_storeu_pd(pd, s.h1);
    _mm256_storeu_pd(pd + 4, s.l1);
    _mm256_storeu_pd(pd + 8, s.h2);
    _mm256_storeu_pd(pd + 12, s.l2);
}

inline void Load(const double* pd, DevSums<Quad>* ps)
{
    *ps = { _mm256_loadu_pd(pd), _mm256_loadu_pd(pd + 4), _mm256_loadu_pd(pd + 8), _mm256_loadu_pd(pd + 12) };
}
#endif

// Adds d and its square, split exactly into d * d and the rounding error of that product.
template <class V>
inline void AddDeviation(DevSums<V>& s, V d)
{
    const V t1 = s.h1 + d;
    const V z1 = t1 - s.h1;
    s.l1 = s.l1 + ((s.h1 - (t1 - z1)) + (d - z1));
    s.h1 = t1;
    const V h = d * d;
    const V t2 = s.h2 + h;
    const V z2 = t2 - s.h2;
    s.l2 = s.l2 + (((s.h2 - (t2 - z2)) + (h - z2)) + Fma(d, d, -h));
    s.h2 = t2;
}

// m Σd² - (Σd)² over two parts of a window of m values; *pMean gets the mean Σd / m as a
// value and the error of its rounding (from the reciprocal of m, rm).
template <class V>
inline V ScaledDevSq(const DevSums<V>& a, const DevSums<V>& b, V m, V rm, V* pMean, V* pMeanError)
{
    const V s1 = a.h1 + b.h1;
    const V z1 = s1 - a.h1;
    const V e1 = ((a.h1 - (s1 - z1)) + (b.h1 - z1)) + (a.l1 + b.l1);
    const V s2 = a.h2 + b.h2;
    const V z2 = s2 - a.h2;
    const V e2 = ((a.h2 - (s2 - z2)) + (b.h2 - z2)) + (a.l2 + b.l2);
    *pMean = s1 * rm;
    *pMeanError = (Fma(-*pMean, m, s1) + e1) * rm;
    const V p = m * s2;
    const V pe = Fma(m, s2, -p) + m * e2;
    const V q = s1 * s1;
    const V qe = Fma(s1, s1, -q) + (s1 + s1) * e1;
    const V t = p - q;
    const V z = t - p;
    return t + (((p - (t - z)) + (-q - z)) + (pe - qe));
}

// The statistic from m Σd² - (Σd)² of a window of m values, scaled by the reciprocal of its
// divisor (one rounding more than a division, which would bound a run's speed); a window of
// one value has no variance.
template <DeviationKind K, class V>
inline V FromScaled(V scaled, double m)
{
    if constexpr (K == DK_DEVSQ)
        return scaled * Broadcast<V>(1.0 / m);
    if (m == 1.0)
        return Broadcast<V>(0.0);
    if constexpr (K == DK_VARP || K == DK_STDP) {
        const V variance = scaled * Broadcast<V>(1.0 / (m * m));
        if constexpr (K == DK_STDP)
            return Root(variance);
        return variance;
    }
    const V variance = scaled * Broadcast<V>(1.0 / (m * (m - 1.0)));
    if constexpr (K == DK_STD)
        return Root(variance);
    return variance;
}

// Adds t to the sum s, the rounding error of the addition to e.
template <class V>
inline void AddCompensated(V& s, V& e, V t)
{
    const V u = s + t;
    const V z = u - s;
    e = e + ((s - (u - z)) + (t - z));
    s = u;
}

// Σ|(w[i] - b) - mean| over i = 0 .. m - 1, the mean given as a value and its error (a value
// near the mean is taken from it exactly). Four sums by i % 4, each in the order of i: the
// terms of a block of 32 values summed plainly, the blocks' sums carried with the errors of
// their additions (many alike terms would otherwise round alike).
[[gnu::always_inline]] inline double AbsDevSum(const double* w, UINT m, double b, double dMean, double dMeanError)
{
    constexpr UINT kBlock = 32;
    double s[4] = { 0.0, 0.0, 0.0, 0.0 };
    double e[4] = { 0.0, 0.0, 0.0, 0.0 };
    for (UINT uBlock = 0; uBlock < m; uBlock += kBlock) {
        const UINT uEnd = m - uBlock > kBlock ? uBlock + kBlock : m;
        double t[4] = { 0.0, 0.0, 0.0, 0.0 };
        UINT i = uBlock;
#ifdef MQ_DEVIATION_WIDE
        Quad terms = _mm256_setzero_pd();
        const Quad base = Broadcast<Quad>(b);
        const Quad mean = Broadcast<Quad>(dMean);
        const Quad error = Broadcast<Quad>(dMeanError);
        for (; i + 4 <= uEnd; i += 4)
            terms = terms + Abs(((_mm256_loadu_pd(w + i) - base) - mean) - error);
        for (int l = 0; l < 4; l++)
            t[l] = terms[l];
#endif
        for (; i < uEnd; i++)
            t[i & 3] = t[i & 3] + Abs(((w[i] - b) - dMean) - dMeanError);
        // One block: its sums are the lanes' (added to 0 exactly).
        if (m <= kBlock)
            return (t[0] + t[1]) + (t[2] + t[3]);
        for (int l = 0; l < 4; l++)
            AddCompensated(s[l], e[l], t[l]);
    }
    return ((s[0] + s[1]) + (s[2] + s[3])) + ((e[0] + e[1]) + (e[2] + e[3]));
}

// The statistic of a window of m values from its two parts' sums; w its values, b its base.
template <DeviationKind K>
inline double WindowStatistic(const DevSums<double>& suf, const DevSums<double>& pre, UINT m, const double* w, double b)
{
    double dMean, dMeanError;
    const double scaled = ScaledDevSq(suf, pre, static_cast<double>(m), 1.0 / m, &dMean, &dMeanError);
    if constexpr (K == DK_AVEDEV)
        return AbsDevSum(w, m, b, dMean, dMeanError) / m;
    else
        return FromScaled<K>(scaled, m);
}

template <DeviationKind K>
double WindowOf(const double* w, UINT m, UINT k)
{
    const double b = w[k];
    DevSums<double> suf = {}, pre = {};
    for (UINT i = k + 1; i-- > 0;)
        AddDeviation(suf, w[i] - b);
    for (UINT i = k + 1; i < m; i++)
        AddDeviation(pre, w[i] - b);
    return WindowStatistic<K>(suf, pre, m, w, b);
}

// DeviationSums from and to the sums of a window from bar 0.
static_assert(sizeof(DevSums<double>) == sizeof(DeviationSums::adAnchor));

inline void StartSums(DeviationSums* pSums, const double* w, UINT m)
{
    const double b = w[0];
    DevSums<double> anchor = {}, rest = {};
    AddDeviation(anchor, w[0] - b);
    for (UINT i = 1; i < m; i++)
        AddDeviation(rest, w[i] - b);
    pSums->dBase = b;
    Store(pSums->adAnchor, anchor);
    Store(pSums->adRest, rest);
}

template <DeviationKind K>
double NextOf(DeviationSums* pSums, double x, const double* w, UINT m)
{
    DevSums<double> anchor, rest;
    Load(pSums->adAnchor, &anchor);
    Load(pSums->adRest, &rest);
    AddDeviation(rest, x - pSums->dBase);
    Store(pSums->adRest, rest);
    return WindowStatistic<K>(anchor, rest, m, w, pSums->dBase);
}

// The windows of anchor a ending at bars uFrom .. uLast (a <= uFrom); pdSuf has room for n
// doubles four times.
template <DeviationKind K>
void AnchorWindows(const double* X, UINT a, UINT uFrom, UINT uLast, UINT n, double* At, double* pdSuf)
{
    const double b = X[a];
    const UINT uLow = uFrom + 1 - n;
    DevSums<double> s = {};
    for (UINT j = a + 1; j-- > uLow;) {
        AddDeviation(s, X[j] - b);
        Store(pdSuf + 4 * static_cast<size_t>(a - j), s);
    }
    DevSums<double> pre = {};
    for (UINT j = a + 1; j < uFrom; j++)
        AddDeviation(pre, X[j] - b);
    for (UINT q = uFrom; q <= uLast; q++) {
        if (q > a)
            AddDeviation(pre, X[q] - b);
        const UINT uStart = q + 1 - n;
        DevSums<double> suf;
        Load(pdSuf + 4 * static_cast<size_t>(a - uStart), &suf);
        At[q] = WindowStatistic<K>(suf, pre, n, X + uStart, b);
    }
}

#ifdef MQ_DEVIATION_WIDE
// The windows of the four anchors a, a + n, a + 2n, a + 3n, a lane each, that end at bars
// uFrom .. uEnd - 1 (a - n + 1 <= uFrom); pdSuf has room for 24 n doubles. Lanes past the
// last bar read its value, and their results are not kept.
template <DeviationKind K, bool bPastTheEnd>
void AnchorWindowsWide(const double* X, UINT a, UINT n, UINT uFrom, UINT uEnd, double* At, double* pdSuf)
{
    const UINT uLast = uEnd - 1;
    auto Gather = [X, n, uLast](UINT j) {
        auto At = [X, uLast](UINT b) { return X[!bPastTheEnd || b < uLast ? b : uLast]; };
        return _mm256_setr_pd(At(j), At(j + n), At(j + 2 * n), At(j + 3 * n));
    };
    const Quad b = Gather(a);
    DevSums<Quad> s = {};
    for (UINT t = 0; t < n; t++) {
        AddDeviation(s, Gather(a - t) - b);
        Store(pdSuf + 16 * static_cast<size_t>(t), s);
    }
    // The results of step t at pdResults[4 t + lane] (AVEDEV: the means, their errors beside).
    double* const pdResults = pdSuf + 16 * static_cast<size_t>(n);
    double* const pdErrors = pdResults + 4 * static_cast<size_t>(n);
    const double m = n;
    DevSums<Quad> pre = {};
    for (UINT t = 0; t < n; t++) {
        if (t > 0)
            AddDeviation(pre, Gather(a + t) - b);
        DevSums<Quad> suf;
        Load(pdSuf + 16 * static_cast<size_t>(n - 1 - t), &suf);
        Quad mean, error;
        const Quad scaled = ScaledDevSq(suf, pre, Broadcast<Quad>(m), Broadcast<Quad>(1.0 / m), &mean, &error);
        if constexpr (K == DK_AVEDEV) {
            _mm256_storeu_pd(pdResults + 4 * static_cast<size_t>(t), mean);
            _mm256_storeu_pd(pdErrors + 4 * static_cast<size_t>(t), error);
        } else if constexpr (bPastTheEnd) {
            _mm256_storeu_pd(pdResults + 4 * static_cast<size_t>(t), FromScaled<K>(scaled, m));
        } else {
            // Every lane's bar is in the run; only the first anchor's may come before uFrom.
            const Quad v = FromScaled<K>(scaled, m);
            const __m128d lo = _mm256_castpd256_pd128(v), hi = _mm256_extractf128_pd(v, 1);
            const UINT q = a + t;
            if (q >= uFrom)
                _mm_storel_pd(At + q, lo);
            _mm_storeh_pd(At + q + n, lo);
            _mm_storel_pd(At + q + 2 * n, hi);
            _mm_storeh_pd(At + q + 3 * n, hi);
        }
    }
    if constexpr (K != DK_AVEDEV && !bPastTheEnd)
        return;
    for (UINT l = 0; l < 4; l++) {
        const UINT uAnchor = a + l * n;
        for (UINT t = 0; t < n; t++) {
            const UINT q = uAnchor + t;
            if (q < uFrom || q >= uEnd)
                continue;
            const size_t i = 4 * static_cast<size_t>(t) + l;
            if constexpr (K == DK_AVEDEV)
                At[q] = AbsDevSum(X + (q + 1 - n), n, X[uAnchor], pdResults[i], pdErrors[i]) / m;
            else
                At[q] = pdResults[i];
        }
    }
}
#endif

// pdScratch: room for 24 n doubles.
template <DeviationKind K>
void SeriesOf(const double* X, UINT p, UINT uEnd, UINT n, double* pdOut, double* pdScratch)
{
    double* const At = pdOut - p; // indexed by bar
    UINT q = p;
    // Windows from bar 0, anchored there: one sum grows with them.
    const UINT uFromFirst = n == 0 || n > uEnd ? uEnd : n;
    if (q < uFromFirst) {
        const double b = X[0];
        DevSums<double> suf = {}, pre = {};
        AddDeviation(suf, X[0] - b);
        for (UINT j = 1; j < q; j++)
            AddDeviation(pre, X[j] - b);
        for (; q < uFromFirst; q++) {
            if (q > 0)
                AddDeviation(pre, X[q] - b);
            At[q] = WindowStatistic<K>(suf, pre, q + 1, X, b);
        }
    }
    while (q < uEnd) {
        const UINT a = q - (q + 1) % n;
#ifdef MQ_DEVIATION_WIDE
        // Four anchors at once while they have a window's worth of bars between them; a few bars
        // at the end (those of an incremental pass) take one anchor's sums only as far as needed.
        if (uEnd - a >= 4 * n) {
            AnchorWindowsWide<K, false>(X, a, n, q, uEnd, At, pdScratch);
            q = a + 4 * n;
            continue;
        }
        if (uEnd - q >= n) {
            AnchorWindowsWide<K, true>(X, a, n, q, uEnd, At, pdScratch);
            q = uEnd;
            continue;
        }
#endif
        const UINT uLast = uEnd - a > n ? a + n - 1 : uEnd - 1;
        AnchorWindows<K>(X, a, q, uLast, n, At, pdScratch);
        q = uLast + 1;
    }
}

using SeriesFunction = void (*)(const double*, UINT, UINT, UINT, double*, double*);
using WindowFunction = double (*)(const double*, UINT, UINT);

// By DeviationKind.
const SeriesFunction g_apfnSeries[] = { SeriesOf<DK_AVEDEV>, SeriesOf<DK_DEVSQ>, SeriesOf<DK_VAR>, SeriesOf<DK_VARP>,
    SeriesOf<DK_STD>, SeriesOf<DK_STDP> };
const WindowFunction g_apfnWindow[] = { WindowOf<DK_AVEDEV>, WindowOf<DK_DEVSQ>, WindowOf<DK_VAR>, WindowOf<DK_VARP>,
    WindowOf<DK_STD>, WindowOf<DK_STDP> };
using NextFunction = double (*)(DeviationSums*, double, const double*, UINT);
const NextFunction g_apfnNext[] = { NextOf<DK_AVEDEV>, NextOf<DK_DEVSQ>, NextOf<DK_VAR>, NextOf<DK_VARP>, NextOf<DK_STD>,
    NextOf<DK_STDP> };

} // namespace
