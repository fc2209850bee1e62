// Whole-series built-ins: ZIG, BACKSET and FILTER build their result for every bar of the
// series at the first call of a run, answer the run's later calls from it and free it at the
// run's last bar.
#include "mqindex/mqindexbuiltins.h"
#include "mqindex/mqindexcache.h"

#include "include/EMEMOP.h"
#include "platform/core/GbkCodec.h"
#include "platform/win/MsgBox.h"

#include <new>

namespace {

enum BuildResult { BR_BUILT, BR_INVALID, BR_NO_MEMORY };

// The built record of the call, made at its first call of the run; null when the arguments
// are invalid or memory cannot be had (the value is then 0). build(record) fills the record's
// array.
template <class Record, class Build>
Record* SeriesRecord(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp, CCacheList& list, Build build)
{
    Record* pcb = static_cast<Record*>(list.Find(ppp, pifp));
    if (pcb)
        return pcb;
    BuildResult result = BR_NO_MEMORY;
    if (void* pBuffer = list.NewBuffer()) {
        pcb = new (pBuffer) Record {};
        result = build(pcb);
        if (result == BR_BUILT) {
            list.Append(pcb, ppp, pifp);
            return pcb;
        }
        list.Release(pcb);
    }
    if (result == BR_NO_MEMORY && ppp->uPosition == 0)
        MessageBox(nullptr, GBK("内存不足，无法计算指标。  "), GBK("错误"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
    return nullptr;
}

// Answers from the record and frees it at the run's last bar.
template <class Record, class Answer>
double AnswerAndRelease(CMqIndexHelper* ppp, CCacheList& list, Record* pcb, Answer answer)
{
    if (!pcb)
        return 0.0;
    double d = answer(pcb);
    if (ppp->uPosition == ppp->uDataCount - 1)
        list.Release(pcb);
    return d;
}

// The price a bar takes as a peak and as a trough for the price code K.
struct ZIG_PRICES {
    UINT uK;
    const BarRecord* pBars;

    UINT Field(UINT i, bool bPeak) const
    {
        const BarRecord& bar = pBars[i];
        switch (uK) {
        case 0:
            return bar.m_uOpen;
        case 1:
            return bar.m_uHigh;
        case 2:
            return bar.m_uLow;
        case 3:
            return bar.m_uClose;
        default:
            return bPeak ? bar.m_uHigh : bar.m_uLow;
        }
    }
    UINT Peak(UINT i) const { return Field(i, true); }
    UINT Trough(UINT i) const { return Field(i, false); }
};

// The pivots of the zigzag with threshold t; counts them only when pPivots is null.
UINT BuildPivots(const ZIG_PRICES& prices, UINT uCount, double t, ZIG_PIVOT* pPivots)
{
    const BarRecord* pBars = prices.pBars;
    UINT uPivots = 0;
    auto append = [&](UINT uIndex, UINT uPrice) {
        if (pPivots)
            pPivots[uPivots] = { uIndex, uPrice };
        uPivots++;
    };
    auto replaceLast = [&](UINT uIndex, UINT uPrice) {
        if (pPivots)
            pPivots[uPivots - 1] = { uIndex, uPrice };
    };

    if (uCount <= 2) {
        for (UINT i = 0; i < uCount; i++)
            append(i, prices.uK >= 3 ? pBars[i].m_uClose : prices.Peak(i));
        return uPivots;
    }
    if (prices.uK == 4 && pBars[0].m_uClose > pBars[1].m_uClose) {
        append(0, prices.Peak(0));
        append(1, prices.Trough(1));
    } else {
        append(0, prices.Trough(0));
        append(1, prices.Peak(1));
    }
    UINT uA = 0;
    UINT uB = 1;
    for (UINT i = 2; i < uCount; i++) {
        const bool bRising = pBars[uA].m_uClose <= pBars[uB].m_uClose;
        // A zero reference price gives no ratio: it counts as no reversal.
        bool bReversal;
        if (bRising) {
            double dPeak = prices.Peak(uB);
            bReversal = dPeak != 0.0 && (dPeak - prices.Trough(i)) / dPeak >= t;
        } else {
            double dTrough = prices.Trough(uB);
            bReversal = dTrough != 0.0 && (prices.Peak(i) - dTrough) / dTrough >= t;
        }
        if (bReversal) {
            append(i, bRising ? prices.Trough(i) : prices.Peak(i));
            uA = uB;
            uB = i;
        } else if (i == uCount - 1) {
            // The last bar is always a pivot.
            if (bRising) {
                if (prices.Peak(i) < prices.Peak(uB))
                    append(i, prices.Trough(i));
                else
                    replaceLast(i, prices.Peak(i));
            } else {
                if (prices.Trough(i) > prices.Trough(uB))
                    append(i, prices.Peak(i));
                else
                    replaceLast(i, prices.Trough(i));
            }
        } else if (bRising ? prices.Peak(i) >= prices.Peak(uB) : prices.Trough(i) <= prices.Trough(uB)) {
            replaceLast(i, bRising ? prices.Peak(i) : prices.Trough(i));
            uB = i;
        }
    }
    return uPivots;
}

// The zigzag's raw price at p: a pivot's price, or the straight line between the pivots around p.
double ZigValue(const ZigCache* pcb, UINT p)
{
    const ZIG_PIVOT* pv = pcb->pPivots;
    const UINT uLast = pcb->uCount - 1;
    if (p <= pv[0].uIndex)
        return pv[0].uPrice;
    if (p >= pv[uLast].uIndex)
        return pv[uLast].uPrice;
    // pv[lo].uIndex < p < pv[hi].uIndex
    UINT uLo = 0;
    UINT uHi = uLast;
    while (uHi - uLo > 1) {
        UINT uMid = uLo + (uHi - uLo) / 2;
        if (pv[uMid].uIndex == p)
            return pv[uMid].uPrice;
        if (pv[uMid].uIndex < p)
            uLo = uMid;
        else
            uHi = uMid;
    }
    const ZIG_PIVOT& j = pv[uLo];
    const ZIG_PIVOT& k = pv[uHi];
    return j.uPrice + (static_cast<double>(k.uPrice) - j.uPrice) * (p - j.uIndex) / (k.uIndex - j.uIndex);
}

// The second argument, read once per run at the first call: false when invalid.
bool RunLength(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp, int64_t* pn)
{
    return LengthArgument(ppp, EvaluateArgument(ppp, NextArgument(pifp)), pn);
}

BYTE* NewMarks(UINT uCount)
{
    return static_cast<BYTE*>(EMemAlloc((static_cast<size_t>(uCount) + 7) / 8));
}

bool IsMarked(const BYTE* pMarks, UINT j)
{
    return (pMarks[j >> 3] >> (j & 7)) & 1;
}

void Mark(BYTE* pMarks, UINT j)
{
    pMarks[j >> 3] = static_cast<BYTE>(pMarks[j >> 3] | (1U << (j & 7)));
}

double MarkValue(CMqIndexHelper* ppp, CCacheList& list, MarkCache* pcb)
{
    return AnswerAndRelease(ppp, list, pcb, [ppp](MarkCache* p) { return IsMarked(p->pMarks, ppp->uPosition) ? 1.0 : 0.0; });
}

} // namespace

double EvalZig(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    CheckCall(ppp, pifp, 2);
    ZigCache* pcb = SeriesRecord<ZigCache>(ppp, pifp, g_ZigCache, [&](ZigCache* p) {
        // K rounded; anything outside 0 .. 4, however large, takes the closes.
        const double dK = EvaluateArgument(ppp, pifp) + 0.5;
        if (std::isnan(dK))
            return BR_INVALID;
        ZIG_PRICES prices { dK > -1.0 && dK < 5.0 ? static_cast<UINT>(static_cast<int>(dK)) : 3U, ppp->pData };
        const double t = EvaluateArgument(ppp, NextArgument(pifp)) * 0.01;
        UINT uCount = BuildPivots(prices, ppp->uDataCount, t, nullptr);
        p->pPivots = static_cast<ZIG_PIVOT*>(EMemAlloc(uCount * sizeof(ZIG_PIVOT)));
        if (!p->pPivots)
            return BR_NO_MEMORY;
        p->uCount = BuildPivots(prices, ppp->uDataCount, t, p->pPivots);
        return BR_BUILT;
    });
    return AnswerAndRelease(ppp, g_ZigCache, pcb, [ppp](ZigCache* p) { return ZigValue(p, ppp->uPosition) / ppp->uPriceRate; });
}

double EvalBackSet(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    CheckCall(ppp, pifp, 2);
    MarkCache* pcb = SeriesRecord<MarkCache>(ppp, pifp, g_BackSetCache, [&](MarkCache* p) {
        int64_t n;
        if (!RunLength(ppp, pifp, &n))
            return BR_INVALID;
        if (!(p->pMarks = NewMarks(ppp->uDataCount)))
            return BR_NO_MEMORY;
        for (UINT j = 0; j < ppp->uDataCount; j++) {
            if (EvaluateArgument(ppp, pifp, j) == 0.0)
                continue;
            // A negative length marks every bar up to j. With one length for the run, a bar
            // already marked has every bar down to this signal's first one marked as well.
            const int64_t nFirst = n < 0 ? 0 : static_cast<int64_t>(j) - n + 1;
            for (int64_t i = j; i >= nFirst && i >= 0 && !IsMarked(p->pMarks, static_cast<UINT>(i)); i--)
                Mark(p->pMarks, static_cast<UINT>(i));
        }
        return BR_BUILT;
    });
    return MarkValue(ppp, g_BackSetCache, pcb);
}

double EvalFilter(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    CheckCall(ppp, pifp, 2);
    MarkCache* pcb = SeriesRecord<MarkCache>(ppp, pifp, g_FilterCache, [&](MarkCache* p) {
        int64_t n;
        if (!RunLength(ppp, pifp, &n))
            return BR_INVALID;
        if (!(p->pMarks = NewMarks(ppp->uDataCount)))
            return BR_NO_MEMORY;
        // A negative length skips nothing: the scan never moves back.
        const uint64_t uSkip = n < 0 ? 0 : static_cast<uint64_t>(n);
        for (uint64_t j = 0; j < ppp->uDataCount;) {
            if (EvaluateArgument(ppp, pifp, static_cast<UINT>(j)) != 0.0) {
                Mark(p->pMarks, static_cast<UINT>(j));
                j += uSkip + 1;
            } else {
                j++;
            }
        }
        return BR_BUILT;
    });
    return MarkValue(ppp, g_FilterCache, pcb);
}
