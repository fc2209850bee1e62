// Recursive smoothing (SMA, EMA, DMA) and stop and reverse (SAR, SAR_MIRQ): the value at a bar
// follows from the value at the bar before. A call carries that state from bar to bar in its
// cache record. Without a usable record a smoothed average runs its recursion again from bar 0;
// a stop and reverse starts afresh from the window before the bar, unless the pool refused a
// buffer in the run: then it also runs from bar 0, so that a lack of memory never changes the
// values of a call evaluated at every bar. A stop and reverse whose arguments are the same at
// every bar computes, at its first call of a run, the values its later calls would give bar
// after bar, and keeps them in its record; a line of that call alone gets them at once.
#include "mqindex/mqindexbuiltins.h"
#include "mqindex/mqindexcache.h"
#include "mqindex/mqindexscratch.h"
#include "mqindex/mqindexwindowseries.h"

#include "include/EMEMOP.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>

namespace {

// The value at p from the recursion's first step y(0) = X(0) and step(q, y(q-1)) = y(q), using
// and keeping the call's record.
template <class Step>
double Smooth(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp, CCacheList& list, SmoothCache* pcb, Step step)
{
    const UINT p = ppp->uPosition;
    const bool bLast = p == ppp->uDataCount - 1;
    if (pcb && pcb->uLastPos + 1 != p) {
        list.Release(pcb);
        pcb = nullptr;
    }
    double y;
    if (pcb) {
        y = step(p, pcb->dLastValue);
    } else {
        y = EvaluateArgument(ppp, pifp, 0);
        for (UINT q = 1; q <= p; q++)
            y = step(q, y);
        if (!bLast)
            if (void* pBuffer = list.NewBuffer()) {
                pcb = new (pBuffer) SmoothCache;
                list.Append(pcb, ppp, pifp);
            }
    }
    if (pcb) {
        pcb->uLastPos = p;
        pcb->dLastValue = y;
        if (bLast)
            list.Release(pcb);
    }
    return y;
}

// The state of a stop and reverse after a bar; iState 0 when there is none (the next bar
// starts from its window).
struct SAR_STATE {
    int iState;
    double dExtreme;
    double dFactor;
    double dSar;
};

double HighAt(const CMqIndexHelper* ppp, UINT q)
{
    return BarPrice(ppp, ppp->pData[q].m_uHigh);
}

double LowAt(const CMqIndexHelper* ppp, UINT q)
{
    return BarPrice(ppp, ppp->pData[q].m_uLow);
}

double CloseAt(const CMqIndexHelper* ppp, UINT q)
{
    return BarPrice(ppp, ppp->pData[q].m_uClose);
}

double HighestHigh(const CMqIndexHelper* ppp, UINT uFirst, UINT uLast)
{
    double d = HighAt(ppp, uFirst);
    for (UINT q = uFirst + 1; q <= uLast; q++)
        d = std::max(d, HighAt(ppp, q));
    return d;
}

double LowestLow(const CMqIndexHelper* ppp, UINT uFirst, UINT uLast)
{
    double d = LowAt(ppp, uFirst);
    for (UINT q = uFirst + 1; q <= uLast; q++)
        d = std::min(d, LowAt(ppp, q));
    return d;
}

// One bar of SAR or SAR_MIRQ at q from the state after q - 1; the value at q.
double SarBar(const CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp, UINT q, bool bMirq, SAR_STATE* pState)
{
    CMqIndexFunctionParam* pStep = NextArgument(pifp);
    int64_t n;
    if (!LengthArgument(ppp, EvaluateArgument(ppp, pifp, q), &n) || n <= 0) {
        pState->iState = 0;
        return 0.0;
    }
    const double s = EvaluateArgument(ppp, pStep, q) * 0.01;
    const double l = EvaluateArgument(ppp, NextArgument(pStep), q) * 0.01;
    const double f0 = std::min(s, l);
    // The window: the n bars before q, fewer near the start, bar 0 alone at q = 0.
    const UINT uStart = n < q ? q - static_cast<UINT>(n) : 0;
    const UINT uPrev = q > 0 ? q - 1 : 0;
    // The extreme point runs over the n bars up to q.
    const UINT uExtremeFirst = std::min(uStart + 1, q);
    const BarRecord* pBars = ppp->pData;

    int iState = pState->iState;
    if (iState == 0)
        iState = pBars[uPrev].m_uClose < pBars[uStart].m_uOpen ? -1 : 1;
    const double vPrev = pState->dSar;
    const double fPrev = pState->dFactor;
    double v;

    if (!bMirq) {
        const double ePrev = pState->dExtreme;
        switch (iState) {
        case -1:
            v = HighestHigh(ppp, uStart, uPrev);
            if (HighAt(ppp, q) <= v) {
                iState = -2;
                pState->dFactor = f0;
                pState->dExtreme = LowestLow(ppp, uExtremeFirst, q);
            } else {
                iState = 1;
            }
            break;
        case 1:
            v = LowestLow(ppp, uStart, uPrev);
            if (v <= LowAt(ppp, q)) {
                iState = 2;
                pState->dFactor = f0;
                pState->dExtreme = HighestHigh(ppp, uExtremeFirst, q);
            } else {
                iState = -1;
            }
            break;
        case 2:
            v = vPrev + fPrev * (ePrev - vPrev);
            if (v <= LowAt(ppp, q)) {
                pState->dFactor = HighAt(ppp, q) > ePrev ? std::min(fPrev + s, l) : fPrev;
                pState->dExtreme = HighestHigh(ppp, uExtremeFirst, q);
            } else {
                iState = -1;
            }
            break;
        default: // -2
            v = vPrev + fPrev * (ePrev - vPrev);
            if (HighAt(ppp, q) <= v) {
                pState->dFactor = LowAt(ppp, q) < ePrev ? std::min(fPrev + s, l) : fPrev;
                pState->dExtreme = LowestLow(ppp, uExtremeFirst, q);
            } else {
                iState = 1;
            }
            break;
        }
    } else {
        // The window's extremes, the current bar excluded, at every state; the trend is
        // tested against the close.
        const double hi = HighestHigh(ppp, uStart, uPrev);
        const double lo = LowestLow(ppp, uStart, uPrev);
        const double c = CloseAt(ppp, q);
        double f;
        switch (iState) {
        case -1:
            f = f0;
            v = hi;
            iState = c <= v ? -2 : 1;
            break;
        case 1:
            f = f0;
            v = lo + f * (hi - lo);
            iState = v <= c ? 2 : -1;
            break;
        case 2:
            f = q == 0 || pBars[q - 1].m_uHigh < pBars[q].m_uHigh ? std::min(fPrev + s, l) : fPrev;
            v = vPrev + f * (hi - vPrev);
            iState = v <= c ? 2 : -1;
            break;
        default: // -2: moves toward the window's highest high, the house's traditional form
            f = q == 0 || pBars[q].m_uLow < pBars[q - 1].m_uLow ? std::min(fPrev + s, l) : fPrev;
            v = vPrev + f * (hi - vPrev);
            iState = c <= v ? -2 : 1;
            break;
        }
        pState->dFactor = f;
    }
    pState->iState = iState;
    pState->dSar = v;
    return v;
}

// Scratch kept for the next run's windows; null when the heap refuses.
UINT* WindowScratch(size_t nIntegers)
{
    thread_local KeptScratch<UINT> s_kept;
    return s_kept.GetOrNull(nIntegers);
}

// a where bA, else b, picked by their bits: no branch on a condition as often true as false.
inline double Pick(bool bA, double a, double b)
{
    const uint64_t uMask = 0 - static_cast<uint64_t>(bA);
    return std::bit_cast<double>((std::bit_cast<uint64_t>(a) & uMask) | (std::bit_cast<uint64_t>(b) & ~uMask));
}

// SarBar's steps bar after bar for arguments with the same values at every bar, by the same
// arithmetic, from the raw extremes of each bar's window (bars start .. prev) and of its extreme
// point's bars (min(start + 1, q) .. q). Where SarBar compares two prices, their raw integers
// are compared: the rate is the same, so is the order.
template <bool bMirq>
struct SAR_RUN {
    const BarRecord* pBars;
    double dRate;
    double s;
    double l;
    double f0;
    // The state after the bar before (SAR_STATE's; the extreme point also raw).
    int iState;
    double v = 0.0;
    double f = 0.0;
    double e = 0.0;
    UINT uExtreme = 0;

    // BarPrice's quotient.
    [[gnu::always_inline]] double Price(UINT uRaw) const { return static_cast<double>(uRaw) / dRate; }

    [[gnu::always_inline]] double Bar(UINT q, UINT uWindowHigh, UINT uWindowLow, UINT uHigh, UINT uLow)
    {
        const BarRecord& b = pBars[q];
        if constexpr (!bMirq) {
            switch (iState) {
            case -1:
                v = Price(uWindowHigh);
                if (b.m_uHigh <= uWindowHigh) {
                    iState = -2;
                    f = f0;
                    e = Price(uExtreme = uLow);
                } else {
                    iState = 1;
                }
                break;
            case 1:
                v = Price(uWindowLow);
                if (uWindowLow <= b.m_uLow) {
                    iState = 2;
                    f = f0;
                    e = Price(uExtreme = uHigh);
                } else {
                    iState = -1;
                }
                break;
            case 2:
                v = v + f * (e - v);
                if (v <= Price(b.m_uLow)) {
                    f = Pick(b.m_uHigh > uExtreme, std::min(f + s, l), f);
                    e = Price(uExtreme = uHigh);
                } else {
                    iState = -1;
                }
                break;
            default: // -2
                v = v + f * (e - v);
                if (Price(b.m_uHigh) <= v) {
                    f = Pick(b.m_uLow < uExtreme, std::min(f + s, l), f);
                    e = Price(uExtreme = uLow);
                } else {
                    iState = 1;
                }
                break;
            }
        } else {
            const double hi = Price(uWindowHigh);
            switch (iState) {
            case -1:
                f = f0;
                v = hi;
                iState = b.m_uClose <= uWindowHigh ? -2 : 1;
                break;
            case 1: {
                f = f0;
                const double lo = Price(uWindowLow);
                v = lo + f * (hi - lo);
                iState = v <= Price(b.m_uClose) ? 2 : -1;
                break;
            }
            case 2:
                f = Pick(q == 0 || pBars[q - 1].m_uHigh < b.m_uHigh, std::min(f + s, l), f);
                v = v + f * (hi - v);
                iState = v <= Price(b.m_uClose) ? 2 : -1;
                break;
            default: // -2
                f = Pick(q == 0 || b.m_uLow < pBars[q - 1].m_uLow, std::min(f + s, l), f);
                v = v + f * (hi - v);
                iState = Price(b.m_uClose) <= v ? -2 : 1;
                break;
            }
        }
        return v;
    }
};

// The extremes from each bar of the n bars from uFirst to their end (the last entry, after
// them, holds none).
[[gnu::always_inline]] inline void BlockTails(const BarRecord* pBars, UINT uFirst, UINT n, UINT* puHigh, UINT* puLow)
{
    UINT uHigh = 0, uLow = UINT_MAX;
    puHigh[n] = uHigh;
    puLow[n] = uLow;
    for (UINT i = n; i-- > 0;) {
        const BarRecord& bar = pBars[uFirst + i];
        puHigh[i] = uHigh = std::max(uHigh, bar.m_uHigh);
        puLow[i] = uLow = std::min(uLow, bar.m_uLow);
    }
}

// The values at bars p .. ppp->uDataCount - 1 into pdOut (indexed from p) that SarBar gives
// bar after bar from a fresh start at p, for arguments with the same values at every bar.
// False when the heap refuses scratch.
template <bool bMirq>
bool SarSeries(const CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp, double* pdOut)
{
    const UINT p = ppp->uPosition;
    const UINT uEnd = ppp->uDataCount;
    CMqIndexFunctionParam* pStep = NextArgument(pifp);
    int64_t nLength;
    if (!LengthArgument(ppp, EvaluateArgument(ppp, pifp, p), &nLength) || nLength <= 0) {
        std::fill(pdOut, pdOut + (uEnd - p), 0.0);
        return true;
    }
    const double s = EvaluateArgument(ppp, pStep, p) * 0.01;
    const double l = EvaluateArgument(ppp, NextArgument(pStep), p) * 0.01;
    const UINT n = static_cast<UINT>(nLength);
    const BarRecord* pBars = ppp->pData;

    const UINT uStart = n < p ? p - n : 0;
    SAR_RUN<bMirq> run { pBars, static_cast<double>(ppp->uPriceRate), s, l, std::min(s, l),
        pBars[p > 0 ? p - 1 : 0].m_uClose < pBars[uStart].m_uOpen ? -1 : 1 };
    // Bar 0 alone.
    const UINT uHigh0 = pBars[0].m_uHigh, uLow0 = pBars[0].m_uLow;
    if (p == 0)
        pdOut[0] = run.Bar(0, uHigh0, uLow0, uHigh0, uLow0);
    if (uEnd == 1)
        return true;
    UINT* pTailHigh = WindowScratch(2 * (static_cast<size_t>(n) + 1));
    if (!pTailHigh)
        return false;
    UINT* pTailLow = pTailHigh + n + 1;
    // The extreme point's bars of bar j >= 1 are the n bars ending at j from bar 1 on, in
    // blocks of n bars from bar 1: those of its block up to j, and of the block before, those
    // from j - n + 1 on. The window of bar j + 1 is the same bars, with bar 0 up to bar n.
    const UINT qFirst = p > 0 ? p : 1;
    UINT uWindowHigh = uHigh0, uWindowLow = uLow0;
    UINT b = 1 + (qFirst > 1 ? qFirst - 2 : 0) / n * n;
    // The block of bar qFirst - 1 (or 1): its earlier bars only prepare the windows.
    bool bLastBlock = uEnd - b <= n;
    UINT uLast = bLastBlock ? uEnd - 1 : b + n - 1;
    if (b == 1) {
        std::fill(pTailHigh, pTailHigh + n + 1, 0U);
        std::fill(pTailLow, pTailLow + n + 1, UINT_MAX);
    } else {
        BlockTails(pBars, b - n, n, pTailHigh, pTailLow);
    }
    UINT uHeadHigh = 0, uHeadLow = UINT_MAX;
    for (UINT j = b; j <= uLast; j++) {
        uHeadHigh = std::max(uHeadHigh, pBars[j].m_uHigh);
        uHeadLow = std::min(uHeadLow, pBars[j].m_uLow);
        const UINT uHigh = std::max(pTailHigh[j - b + 1], uHeadHigh);
        const UINT uLow = std::min(pTailLow[j - b + 1], uHeadLow);
        if (j >= qFirst)
            pdOut[j - p] = run.Bar(j, uWindowHigh, uWindowLow, uHigh, uLow);
        uWindowHigh = j < n ? std::max(uHigh, uHigh0) : uHigh;
        uWindowLow = j < n ? std::min(uLow, uLow0) : uLow;
    }
    // The blocks after it.
    while (!bLastBlock) {
        BlockTails(pBars, b, n, pTailHigh, pTailLow);
        b += n;
        bLastBlock = uEnd - b <= n;
        uLast = bLastBlock ? uEnd - 1 : b + n - 1;
        uHeadHigh = 0;
        uHeadLow = UINT_MAX;
        for (UINT i = 0; i <= uLast - b; i++) {
            uHeadHigh = std::max(uHeadHigh, pBars[b + i].m_uHigh);
            uHeadLow = std::min(uHeadLow, pBars[b + i].m_uLow);
            const UINT uHigh = std::max(pTailHigh[i + 1], uHeadHigh);
            const UINT uLow = std::min(pTailLow[i + 1], uHeadLow);
            pdOut[b + i - p] = run.Bar(b + i, uWindowHigh, uWindowLow, uHigh, uLow);
            uWindowHigh = uHigh;
            uWindowLow = uLow;
        }
    }
    return true;
}

// Whether the call may build its values for the whole run: its arguments are the same at every
// bar and it never skipped a bar in a run.
bool SarSeriesAllowed(CMqIndexFunctionParam* pifp)
{
    if (IsPlainCalculation())
        return false;
    if (pifp->m_bySeriesPath == SP_UNDECIDED) {
        bool bSeries = true;
        for (const CMqIndexFunctionParam* pArg = pifp; pArg && bSeries; pArg = NextArgument(pArg))
            bSeries = IsRunConstant(pArg);
        pifp->m_bySeriesPath = bSeries ? SP_SERIES : SP_PER_BAR;
    }
    return pifp->m_bySeriesPath == SP_SERIES;
}

bool FillSar(const CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp, bool bMirq, double* pdOut)
{
    return bMirq ? SarSeries<true>(ppp, pifp, pdOut) : SarSeries<false>(ppp, pifp, pdOut);
}

double StopAndReverse(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp, CCacheList& list, bool bMirq)
{
    CheckCall(ppp, pifp, 3);
    SarCache* pcb = static_cast<SarCache*>(list.Find(ppp, pifp));
    const UINT p = ppp->uPosition;
    const bool bLast = p == ppp->uDataCount - 1;
    if (pcb && pcb->uLastPos + 1 != p) {
        // Values built for the run follow only a call at every bar: this one now goes bar by bar.
        if (pcb->pdValues)
            pifp->m_bySeriesPath = SP_PER_BAR;
        list.Release(pcb);
        pcb = nullptr;
    }
    if (pcb && pcb->pdValues) {
        pcb->uLastPos = p;
        const double v = pcb->pdValues[p - pcb->uFirstPos];
        if (bLast)
            list.Release(pcb);
        return v;
    }
    SAR_STATE state {};
    double v = 0.0;
    if (pcb) {
        state = { pcb->iState, pcb->dExtreme, pcb->dFactor, pcb->dSar };
        v = SarBar(ppp, pifp, p, bMirq, &state);
    } else {
        void* pBuffer = bLast ? nullptr : list.NewBuffer();
        if (!bLast && !pBuffer)
            list.NoteRefused(ppp);
        // A call not evaluated at the bar before (inside IF) starts from the window. After a
        // refused buffer the bar before may have gone without a record: run from bar 0.
        if (list.RefusedInRun(ppp)) {
            for (UINT q = 0; q <= p; q++)
                v = SarBar(ppp, pifp, q, bMirq, &state);
        } else if (pBuffer && SarSeriesAllowed(pifp)) {
            // The values of every later bar of the run at once, as this path would give them.
            double* pdValues = static_cast<double*>(EMemAllocUnfilled(sizeof(double) * (ppp->uDataCount - p)));
            if (pdValues && FillSar(ppp, pifp, bMirq, pdValues)) {
                pcb = new (pBuffer) SarCache;
                pcb->uFirstPos = p;
                pcb->uLastPos = p;
                pcb->pdValues = pdValues;
                list.Append(pcb, ppp, pifp);
                return pdValues[0];
            }
            if (pdValues)
                EMemFree(pdValues);
            v = SarBar(ppp, pifp, p, bMirq, &state);
        } else {
            v = SarBar(ppp, pifp, p, bMirq, &state);
        }
        if (pBuffer) {
            pcb = new (pBuffer) SarCache;
            list.Append(pcb, ppp, pifp);
        }
    }
    if (pcb) {
        pcb->uLastPos = p;
        pcb->iState = state.iState;
        pcb->dExtreme = state.dExtreme;
        pcb->dFactor = state.dFactor;
        pcb->dSar = state.dSar;
        if (bLast)
            list.Release(pcb);
    }
    return v;
}

// SMA's weights at bar q, made a smoothing length and checked: false when they give no value.
bool SmaWeightsAt(CMqIndexHelper* ppp, CMqIndexFunctionParam* pN, UINT q, double* pn, double* pm)
{
    const double dN = EvaluateArgument(ppp, pN, q);
    *pn = dN > 0.0 ? SmoothingLength(dN) : 0.0;
    return *pn != 0.0 && SmaWeightsValid(*pn, *pm = EvaluateArgument(ppp, NextArgument(pN), q));
}

} // namespace

double EvalSma(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    CheckCall(ppp, pifp, 3);
    double dSeries;
    if (WindowSeriesValue(WS_SMA, ppp, pifp, &dSeries))
        return dSeries;
    SmoothCache* pcb = static_cast<SmoothCache*>(g_SmaCache.Find(ppp, pifp));
    CMqIndexFunctionParam* pN = NextArgument(pifp);
    const UINT p = ppp->uPosition;
    double n, m;
    if (!SmaWeightsAt(ppp, pN, p, &n, &m)) {
        // 0 here; the recursion holds its value across the bar, so a record of the bar before
        // serves the next one.
        if (pcb && pcb->uLastPos + 1 == p && p + 1 < ppp->uDataCount) {
            pcb->uLastPos = p;
        } else if (pcb) {
            g_SmaCache.Release(pcb);
        }
        return 0.0;
    }
    // Each step takes the weights of its own bar, as the steps from bar to bar do; constant
    // ones are read once.
    const bool bConstant = pN->m_byOperand == EO_CONSTANT && NextArgument(pN)->m_byOperand == EO_CONSTANT;
    return Smooth(ppp, pifp, g_SmaCache, pcb, [&](UINT q, double y) {
        double nq = n, mq = m;
        if (q != p && !bConstant && !SmaWeightsAt(ppp, pN, q, &nq, &mq))
            return y;
        return SmaStep(y, EvaluateArgument(ppp, pifp, q), nq, mq);
    });
}

double EvalEma(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    CheckCall(ppp, pifp, 2);
    double dSeries;
    if (WindowSeriesValue(WS_EMA, ppp, pifp, &dSeries))
        return dSeries;
    SmoothCache* pcb = static_cast<SmoothCache*>(g_EmaCache.Find(ppp, pifp));
    CMqIndexFunctionParam* pN = NextArgument(pifp);
    // A constant length is converted once.
    if (pN->m_byOperand == EO_CONSTANT) {
        const double dN = EmaLength(pN->m_dConstant);
        return Smooth(ppp, pifp, g_EmaCache, pcb, [&](UINT q, double y) { return EmaStep(y, EvaluateArgument(ppp, pifp, q), dN); });
    }
    // Otherwise the length is read anew at every bar.
    return Smooth(ppp, pifp, g_EmaCache, pcb, [&](UINT q, double y) {
        return EmaStep(y, EvaluateArgument(ppp, pifp, q), EmaLength(EvaluateArgument(ppp, pN, q)));
    });
}

double EvalDma(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    CheckCall(ppp, pifp, 2);
    double dSeries;
    if (WindowSeriesValue(WS_DMA, ppp, pifp, &dSeries))
        return dSeries;
    SmoothCache* pcb = static_cast<SmoothCache*>(g_DmaCache.Find(ppp, pifp));
    CMqIndexFunctionParam* pA = NextArgument(pifp);
    // The argument is read only where the weight is valid.
    auto step = [&](UINT q, double y, double a) { return a > 0.0 && a <= 1.0 ? DmaStep(y, EvaluateArgument(ppp, pifp, q), a) : y; };
    if (pA->m_byOperand == EO_CONSTANT) {
        const double a = pA->m_dConstant;
        return Smooth(ppp, pifp, g_DmaCache, pcb, [&](UINT q, double y) { return step(q, y, a); });
    }
    return Smooth(ppp, pifp, g_DmaCache, pcb, [&](UINT q, double y) { return step(q, y, EvaluateArgument(ppp, pA, q)); });
}

double EvalSar(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return StopAndReverse(ppp, pifp, g_SarCache, false);
}

double EvalSarMirq(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return StopAndReverse(ppp, pifp, g_SarMirqCache, true);
}

bool FillStopAndReverse(CMqIndexHelper* ppp, const CMqIndexFunction* pCall, double* pdOut)
{
    const bool bMirq = pCall->m_pfnEvaluate == EvalSarMirq;
    if (!bMirq && pCall->m_pfnEvaluate != EvalSar)
        return false;
    CMqIndexFunctionParam* pifp = pCall->m_pArguments;
    CheckCall(ppp, pifp, 3);
    if (ppp->uPosition != 0 || !SarSeriesAllowed(pifp))
        return false;
    // The list lets go of earlier runs' records, as at any call.
    (bMirq ? g_SarMirqCache : g_SarCache).Find(ppp, pifp);
    return FillSar(ppp, pifp, bMirq, pdOut);
}
