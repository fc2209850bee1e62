// Recursive smoothing (SMA, EMA, DMA) and stop and reverse (SAR, SAR_MIRQ): the value at a bar
// follows from the value at the bar before. A call carries that state from bar to bar in its
// cache record. Without a usable record a smoothed average runs its recursion again from bar 0;
// a stop and reverse starts afresh from the window before the bar, unless the pool refused a
// buffer in the run: then it also runs from bar 0, so that a lack of memory never changes the
// values of a call evaluated at every bar.
#include "mqindex/mqindexbuiltins.h"
#include "mqindex/mqindexcache.h"
#include "mqindex/mqindexwindowseries.h"

#include <algorithm>
#include <cmath>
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

double StopAndReverse(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp, CCacheList& list, bool bMirq)
{
    CheckCall(ppp, pifp, 3);
    SarCache* pcb = static_cast<SarCache*>(list.Find(ppp, pifp));
    const UINT p = ppp->uPosition;
    const bool bLast = p == ppp->uDataCount - 1;
    if (pcb && pcb->uLastPos + 1 != p) {
        list.Release(pcb);
        pcb = nullptr;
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
