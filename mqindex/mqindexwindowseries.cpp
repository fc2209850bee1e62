// MA, SUM, COUNT, HHV and LLV built for the whole run at a call's first call. The results are
// those of the per-bar path (mqindexwindow.cpp) for calls at every bar from the first one
// on: the window read afresh at the first call, then the running total stepped bar by bar,
// with the same additions in the same order; the extremes of each window as the per-bar fold
// from its oldest value finds them (ties keep the earlier value, a NaN counts only in the
// oldest slot).
#include "mqindex/mqindexwindowseries.h"

#include "mqindex/mqindexbuiltins.h"

#include "include/EMEMOP.h"

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace {

// Built-ins without state between calls and without effects: the value at a bar depends on
// the bars, the arguments and the context only, whenever and however often it is asked.
const FunctionEvaluator g_apfnStateless[] = {
    EvalAmount, EvalClose, EvalHigh, EvalLow, EvalOpen, EvalSettle, EvalVol, EvalIsUp, EvalIsEqual, EvalIsDown,
    EvalIsLastBar, EvalBarPos, EvalBarStatus, EvalBarsCount, EvalDate, EvalTime, EvalTime0, EvalYear, EvalMonth,
    EvalDay, EvalHour, EvalMinute, EvalWeekDay, EvalT0ToTime, EvalTimeToT0, EvalAbs, EvalCeiling, EvalFloor,
    EvalIntPart, EvalFracPart, EvalReverse, EvalSgn, EvalMod, EvalMax, EvalMin, EvalSqrt, EvalPow, EvalSin, EvalCos,
    EvalTan, EvalAsin, EvalAcos, EvalAtan, EvalExp, EvalLn, EvalLog, EvalColorRgb, EvalNot, EvalIf, EvalBetween,
    EvalRange, EvalCross, EvalLongCross, EvalRef, EvalBarsLast, EvalBarsSince,
};

bool IsStateless(FunctionEvaluator pfn)
{
    for (FunctionEvaluator p : g_apfnStateless)
        if (p == pfn)
            return true;
    return false;
}

// Whether the expression has no effects and reads nothing the run is still producing, apart
// from variables: the highest variable position it reads goes to *pnLastVariable. The
// variable being computed, read by its own mark, fails.
bool ReadsOnlyFinal(const CMqIndexExpression* pExpr, int* pnLastVariable)
{
    for (UINT i = 0; i < pExpr->m_uExpressionLen; i++) {
        const PostfixItem& item = pExpr->m_pExpression[i];
        switch (item.byKind) {
        case PI_OPERATOR:
        case PI_CONSTANT:
        case PI_PARAM:
        case PI_REFERENCE:
            break;
        case PI_VARIABLE:
            if (item.uIndex == MQ_SELF_VARIABLE || item.uIndex > 0x7FFFFFFFU)
                return false;
            if (static_cast<int>(item.uIndex) > *pnLastVariable)
                *pnLastVariable = static_cast<int>(item.uIndex);
            break;
        case PI_FUNCTION: {
            const CMqIndexFunction* pCall = pExpr->GetFunction(item.uIndex);
            if (!pCall || !IsStateless(pCall->m_pfnEvaluate))
                return false;
            for (const CMqIndexFunctionParam* pArg = pCall->m_pArguments; pArg; pArg = pArg->m_pNext)
                if (!ReadsOnlyFinal(pArg, pnLastVariable))
                    return false;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

// Whether the expression has one value for a whole run: constants, parameters, operators.
bool IsRunConstant(const CMqIndexExpression* pExpr)
{
    for (UINT i = 0; i < pExpr->m_uExpressionLen; i++) {
        BYTE byKind = pExpr->m_pExpression[i].byKind;
        if (byKind != PI_OPERATOR && byKind != PI_CONSTANT && byKind != PI_PARAM)
            return false;
    }
    return pExpr->m_uExpressionLen != 0;
}

void Decide(CMqIndexFunctionParam* pifp)
{
    int nLastVariable = -1;
    bool bSeries = pifp->m_uExpressionLen != 0 && ReadsOnlyFinal(pifp, &nLastVariable) && IsRunConstant(NextArgument(pifp));
    pifp->m_nLastVariableRead = nLastVariable;
    pifp->m_bySeriesPath = bSeries ? SP_SERIES : SP_PER_BAR;
}

// Whether every variable the argument reads is complete: all are while drawing items are
// computed, only the earlier ones while a variable is.
bool VariablesFinal(const CMqIndexHelper* ppp, const CMqIndexFunctionParam* pifp)
{
    if (pifp->m_nLastVariableRead < 0)
        return true;
    const CMqIndexVariable* pCalcing = ppp->pIndex->m_pVariableCalcing;
    if (!pCalcing)
        return true;
    int nPos = 0;
    for (const CMqIndexVariable* pVar = ppp->pIndex->m_pFirstVariable; pVar && pVar != pCalcing; pVar = pVar->m_pNext)
        nPos++;
    return pifp->m_nLastVariableRead < nPos;
}

UINT WindowStart(UINT q, int64_t n)
{
    return n == 0 || n > q ? 0 : q - static_cast<UINT>(n) + 1;
}

// Scratch of the builds, kept for the next: one for the argument's values and the extremes'
// blocks, one for the columns of an expression.
double* Scratch(size_t nDoubles)
{
    thread_local std::vector<double> s_scratch;
    if (s_scratch.size() < nDoubles)
        s_scratch.resize(nDoubles);
    return s_scratch.data();
}

double* ColumnScratch(size_t nDoubles)
{
    thread_local std::vector<double> s_columns;
    if (s_columns.size() < nDoubles)
        s_columns.resize(nDoubles);
    return s_columns.data();
}

// An expression without effects at bars uFirst .. uEnd - 1, a column of values per postfix
// operand: each bar gets the operations the postfix walk gives it, in the same order. False
// for a shape the walk would not accept.
bool EvaluateColumns(const CMqIndexHelper* ppp, const CMqIndexExpression* pExpr, UINT uFirst, UINT uEnd, double* pdOut,
    const double* const* apPrebuilt = nullptr)
{
    const UINT uLen = pExpr->m_uExpressionLen;
    const size_t nRead = uEnd - uFirst;
    double* const pdColumns = ColumnScratch(nRead * uLen);
    auto Column = [pdColumns, nRead](UINT u) { return pdColumns + nRead * u; };
    CMqIndexHelper ctx = *ppp;
    UINT uTop = 0;
    for (UINT i = 0; i < uLen; i++) {
        const PostfixItem& item = pExpr->m_pExpression[i];
        if (item.byKind == PI_OPERATOR) {
            if (uTop < 2)
                return false;
            double* l = Column(uTop - 2);
            const double* r = Column(uTop - 1);
            switch (item.byOperator) {
            case OP_MUL:
                for (size_t k = 0; k < nRead; k++)
                    l[k] = l[k] * r[k];
                break;
            case OP_ADD:
                for (size_t k = 0; k < nRead; k++)
                    l[k] = l[k] + r[k];
                break;
            case OP_SUB:
                for (size_t k = 0; k < nRead; k++)
                    l[k] = l[k] - r[k];
                break;
            case OP_DIV:
                for (size_t k = 0; k < nRead; k++)
                    l[k] = r[k] == 0.0 ? 0.0 : l[k] / r[k];
                break;
            case OP_AND:
                for (size_t k = 0; k < nRead; k++)
                    l[k] = l[k] != 0.0 && r[k] != 0.0 ? 1.0 : 0.0;
                break;
            case OP_OR:
                for (size_t k = 0; k < nRead; k++)
                    l[k] = l[k] != 0.0 || r[k] != 0.0 ? 1.0 : 0.0;
                break;
            case OP_LT:
                for (size_t k = 0; k < nRead; k++)
                    l[k] = l[k] < r[k] ? 1.0 : 0.0;
                break;
            case OP_GT:
                for (size_t k = 0; k < nRead; k++)
                    l[k] = l[k] > r[k] ? 1.0 : 0.0;
                break;
            case OP_LE:
                for (size_t k = 0; k < nRead; k++)
                    l[k] = l[k] <= r[k] ? 1.0 : 0.0;
                break;
            case OP_GE:
                for (size_t k = 0; k < nRead; k++)
                    l[k] = l[k] >= r[k] ? 1.0 : 0.0;
                break;
            case OP_EQ:
                for (size_t k = 0; k < nRead; k++)
                    l[k] = l[k] == r[k] ? 1.0 : 0.0;
                break;
            case OP_NE:
                for (size_t k = 0; k < nRead; k++)
                    l[k] = l[k] != r[k] ? 1.0 : 0.0;
                break;
            default:
                // The walk's comparison of an unknown code.
                for (size_t k = 0; k < nRead; k++)
                    l[k] = 0.0;
                break;
            }
            uTop--;
            continue;
        }
        double* c = Column(uTop++);
        if (apPrebuilt && apPrebuilt[i]) {
            for (size_t k = 0; k < nRead; k++)
                c[k] = apPrebuilt[i][k];
            continue;
        }
        switch (item.byKind) {
        case PI_CONSTANT:
            for (size_t k = 0; k < nRead; k++)
                c[k] = item.dValue;
            break;
        case PI_PARAM: {
            const double d = item.uIndex < MQ_MAX_PARAMS ? ppp->pIndex->m_aParams[item.uIndex].m_dValue : 0.0;
            for (size_t k = 0; k < nRead; k++)
                c[k] = d;
            break;
        }
        case PI_VARIABLE:
            for (UINT q = uFirst; q < uEnd; q++)
                c[q - uFirst] = ppp->pIndex->GetVariableValue(item.uIndex, q);
            break;
        case PI_FUNCTION: {
            CMqIndexFunction* pCall = pExpr->GetFunction(item.uIndex);
            if (!pCall) {
                for (size_t k = 0; k < nRead; k++)
                    c[k] = 0.0;
            } else if (pCall->ReadsBarField()) {
                const UINT uOffset = pCall->m_byFieldOffset;
                if (pCall->m_bPriceField) {
                    for (UINT q = uFirst; q < uEnd; q++)
                        c[q - uFirst] = ReadBarField(ppp, q, uOffset, true);
                } else {
                    for (UINT q = uFirst; q < uEnd; q++)
                        c[q - uFirst] = ReadBarField(ppp, q, uOffset, false);
                }
            } else {
                for (UINT q = uFirst; q < uEnd; q++) {
                    ctx.uPosition = q;
                    c[q - uFirst] = pCall->Evaluate(&ctx);
                }
            }
            break;
        }
        case PI_REFERENCE: {
            CMqIndexRefother* pRef = pExpr->GetReference(item.uIndex);
            for (UINT q = uFirst; q < uEnd; q++) {
                ctx.uPosition = q;
                c[q - uFirst] = pRef ? pRef->Evaluate(&ctx) : 0.0;
            }
            break;
        }
        default:
            return false;
        }
    }
    if (uTop != 1)
        return false;
    const double* c = Column(0);
    for (size_t k = 0; k < nRead; k++)
        pdOut[k] = c[k];
    return true;
}

// The argument at bars uFirst .. uEnd - 1, as the per-bar path takes it.
void ReadArgument(WindowSeriesKind kind, const CMqIndexHelper* ppp, CMqIndexFunctionParam* pArg, UINT uFirst, UINT uEnd,
    double* pdOut)
{
    const CMqIndexFunction* pCall = pArg->m_pOnlyCall;
    if (pArg->m_byOperand == EO_CALL && pCall->ReadsBarField()) {
        const UINT uOffset = pCall->m_byFieldOffset;
        if (pCall->m_bPriceField) {
            for (UINT q = uFirst; q < uEnd; q++)
                pdOut[q - uFirst] = ReadBarField(ppp, q, uOffset, true);
        } else {
            for (UINT q = uFirst; q < uEnd; q++)
                pdOut[q - uFirst] = ReadBarField(ppp, q, uOffset, false);
        }
    } else if (pArg->m_byOperand != EO_GENERAL || !EvaluateColumns(ppp, pArg, uFirst, uEnd, pdOut)) {
        for (UINT q = uFirst; q < uEnd; q++)
            pdOut[q - uFirst] = EvaluateArgument(ppp, pArg, q);
    }
    if (kind == WS_COUNT) {
        // 1 where the value is not 0 (NaN included; +0 and -0 are 0), as the per-bar path.
        const size_t nRead = uEnd - uFirst;
        for (size_t i = 0; i < nRead; i++)
            pdOut[i] = pdOut[i] != 0.0 ? 1.0 : 0.0;
    }
}

// SUM, COUNT and MA: the per-bar path's record followed bar by bar. x[i] is the value at bar
// uFirst + i; pdOut[i] the result at bar p + i.
void Sums(bool bMean, const double* x, UINT uFirst, UINT p, UINT uEnd, int64_t n, double* pdOut)
{
    auto X = [x, uFirst](UINT q) { return x[q - uFirst]; };
    auto Finish = [bMean](double dTotal, UINT m) { return bMean ? dTotal / m : dTotal; };
    // The first call reads its window afresh, oldest first.
    double dTotal = X(uFirst);
    for (UINT q = uFirst + 1; q <= p; q++)
        dTotal = dTotal + X(q);
    pdOut[0] = Finish(dTotal, p - uFirst + 1);
    if (n == 0) {
        for (UINT q = p + 1; q < uEnd; q++) {
            dTotal = dTotal + X(q);
            pdOut[q - p] = Finish(dTotal, q + 1);
        }
        return;
    }
    // Growing from bar 0 while the window is not full.
    UINT q = p + 1;
    for (; q < uEnd && q - 1 < n - 1; q++) {
        dTotal += X(q);
        pdOut[q - p] = Finish(dTotal, q + 1);
    }
    const UINT m = static_cast<UINT>(n);
    for (; q < uEnd; q++) {
        double dLeaving = X(q - m);
        dTotal = dTotal - dLeaving + X(q);
        if (!std::isfinite(dLeaving) || !std::isfinite(dTotal)) {
            // Summed afresh, as the per-bar path does once a value that is not finite is in play.
            dTotal = X(q - m + 1);
            for (UINT i = q - m + 2; i <= q; i++)
                dTotal = dTotal + X(i);
        }
        pdOut[q - p] = Finish(dTotal, m);
    }
}

// HHV and LLV. The per-bar fold keeps its value unless the next one is strictly better, so
// over values that are numbers it picks the earliest of the best: an associative choice, and
// a window is the choice between the rest of its first block and the start of its second
// (blocks of n bars from bar 0), each folded once per block. A NaN is passed over by the fold
// except from the oldest slot, where it starts the fold and stays: NaNs are folded as the
// worst value there is (an infinity, of the same bits as a real one) and the oldest slot is
// looked at on its own. x holds the values from bar uFirst on; pdScratch room for two arrays
// of the same length.
template <bool bMax>
void Extremes(const double* x, UINT uFirst, UINT p, UINT uEnd, int64_t n, double* pdScratch, double* pdOut)
{
    constexpr double dWorst = bMax ? -HUGE_VAL : HUGE_VAL;
    // The earlier value unless the later one is strictly better.
    auto Choose = [](double dEarlier, double dLater) {
        if (bMax)
            return dLater > dEarlier ? dLater : dEarlier;
        return dLater < dEarlier ? dLater : dEarlier;
    };
    auto Value = [x, uFirst](UINT q) {
        double v = x[q - uFirst];
        return v != v ? dWorst : v;
    };
    if (n == 0) {
        double dAcc = Value(uFirst);
        for (UINT q = uFirst + 1; q < p; q++)
            dAcc = Choose(dAcc, Value(q));
        for (UINT q = p; q < uEnd; q++) {
            dAcc = q == uFirst ? dAcc : Choose(dAcc, Value(q));
            pdOut[q - p] = x[0] != x[0] ? x[0] : dAcc;
        }
        return;
    }
    const UINT m = static_cast<UINT>(n);
    const UINT uRead = uEnd - uFirst;
    double* pdHead = pdScratch; // fold from the block's first bar to this one
    double* pdTail = pdScratch + uRead; // fold from this bar to the block's last one
    // Block boundaries counted, not divided out: k is the bar's place in its block.
    UINT k = uFirst % m;
    for (UINT q = uFirst; q < uEnd; q++) {
        pdHead[q - uFirst] = k == 0 || q == uFirst ? Value(q) : Choose(pdHead[q - uFirst - 1], Value(q));
        k = k + 1 == m ? 0 : k + 1;
    }
    // k is now uEnd's place; walking back, (q + 1) is a block's start where k was 0.
    for (UINT q = uEnd; q-- > uFirst;) {
        pdTail[q - uFirst] = k == 0 || q + 1 == uEnd ? Value(q) : Choose(Value(q), pdTail[q + 1 - uFirst]);
        k = k == 0 ? m - 1 : k - 1;
    }
    // The window of bar q starts at q - m + 1 once full, in block place (q + 1) % m.
    UINT uStartPlace = p + 1 >= m ? (p + 1) % m : 0;
    for (UINT q = p; q < uEnd; q++) {
        const UINT s = WindowStart(q, n);
        const double dOldest = x[s - uFirst];
        double dBest = s == 0 || uStartPlace == 0 ? pdHead[q - uFirst] : Choose(pdTail[s - uFirst], pdHead[q - uFirst]);
        pdOut[q - p] = dOldest != dOldest ? dOldest : dBest;
        if (q + 1 >= m)
            uStartPlace = uStartPlace + 1 == m ? 0 : uStartPlace + 1;
    }
}

} // namespace

namespace {

// The per-bar path's values at bars ppp->uPosition .. ppp->uDataCount - 1 into pdOut; false,
// nothing written, when this call or this run does not allow it.
bool BuildWindowSeries(WindowSeriesKind kind, CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp, double* pdOut)
{
    if (IsPlainCalculation())
        return false;
    if (pifp->m_bySeriesPath == SP_UNDECIDED)
        Decide(pifp);
    const UINT p = ppp->uPosition;
    const UINT uEnd = ppp->uDataCount;
    if (pifp->m_bySeriesPath != SP_SERIES || !VariablesFinal(ppp, pifp))
        return false;
    // The built-in's own list lets go of earlier runs' records, as at any call of it.
    static CCacheList* const apLists[] = { &g_LlvCache, &g_HhvCache, &g_SumCache, &g_CountCache, &g_MaCache };
    apLists[kind]->Find(ppp, pifp);
    int64_t n;
    if (!LengthArgument(ppp, EvaluateArgument(ppp, NextArgument(pifp)), &n) || n < 0)
        return false;
    const bool bSum = kind == WS_SUM || kind == WS_COUNT || kind == WS_MA;
    if (bSum && n > kWindowSlots) {
        // Too long for the per-bar record: that path sums each window afresh, which is the
        // running sum only while every window starts at bar 0.
        if (n < uEnd)
            return false;
        n = 0;
    }
    const UINT uFirst = WindowStart(p, n);
    const UINT uRead = uEnd - uFirst;
    double* pdX = Scratch(bSum ? uRead : 3 * static_cast<size_t>(uRead));
    ReadArgument(kind, ppp, pifp, uFirst, uEnd, pdX);
    switch (kind) {
    case WS_LLV:
        Extremes<false>(pdX, uFirst, p, uEnd, n, pdX + uRead, pdOut);
        break;
    case WS_HHV:
        Extremes<true>(pdX, uFirst, p, uEnd, n, pdX + uRead, pdOut);
        break;
    default:
        Sums(kind == WS_MA, pdX, uFirst, p, uEnd, n, pdOut);
        break;
    }
    return true;
}

} // namespace

bool StartWindowSeries(WindowSeriesKind kind, CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp, double* pdValue)
{
    const UINT p = ppp->uPosition;
    const UINT uEnd = ppp->uDataCount;
    // A call at the last bar only has nothing to build for.
    if (IsPlainCalculation() || pifp->m_bySeriesPath == SP_PER_BAR || p + 1 >= uEnd)
        return false;
    void* pBuffer = g_WindowSeriesCache.NewBuffer();
    if (!pBuffer)
        return false;
    double* pdOut = static_cast<double*>(EMemAlloc(sizeof(double) * (uEnd - p)));
    if (!pdOut || !BuildWindowSeries(kind, ppp, pifp, pdOut)) {
        if (pdOut)
            EMemFree(pdOut);
        SeriesCache* pcb = new (pBuffer) SeriesCache;
        pcb->pdValues = nullptr;
        g_WindowSeriesCache.Release(pcb);
        return false;
    }
    SeriesCache* pcb = new (pBuffer) SeriesCache;
    pcb->uFirstPos = p;
    pcb->uLastPos = p;
    pcb->pdValues = pdOut;
    g_WindowSeriesCache.Append(pcb, ppp, pifp);
    *pdValue = pdOut[0];
    return true;
}

namespace {

WindowSeriesKind KindOf(FunctionEvaluator pfn, bool* pbWindow)
{
    *pbWindow = true;
    if (pfn == EvalMa)
        return WS_MA;
    if (pfn == EvalSum)
        return WS_SUM;
    if (pfn == EvalCount)
        return WS_COUNT;
    if (pfn == EvalHhv)
        return WS_HHV;
    if (pfn == EvalLlv)
        return WS_LLV;
    *pbWindow = false;
    return WS_MA;
}

// Marks the calls the walk may pass over: the right operand of AND and OR, the left of '/',
// when the operand is the call itself. False for a malformed expression.
bool MarkSkippable(const CMqIndexExpression* pExpr, std::vector<UINT>& stack, std::vector<bool>& skippable)
{
    constexpr UINT kResult = 0xFFFFFFFFU;
    stack.clear();
    skippable.assign(pExpr->m_uExpressionLen, false);
    for (UINT i = 0; i < pExpr->m_uExpressionLen; i++) {
        const PostfixItem& item = pExpr->m_pExpression[i];
        if (item.byKind != PI_OPERATOR) {
            stack.push_back(i);
            continue;
        }
        if (stack.size() < 2)
            return false;
        UINT uRight = stack.back();
        stack.pop_back();
        UINT uLeft = stack.back();
        stack.pop_back();
        UINT uSkipped = item.byOperator == OP_AND || item.byOperator == OP_OR ? uRight
            : item.byOperator == OP_DIV                                    ? uLeft
                                                                           : kResult;
        if (uSkipped != kResult && pExpr->m_pExpression[uSkipped].byKind != PI_OPERATOR)
            skippable[uSkipped] = true;
        stack.push_back(kResult);
    }
    return stack.size() == 1;
}

} // namespace

bool FillColumns(CMqIndexHelper* ppp, const CMqIndexExpression* pExpr, double* pdOut)
{
    if (IsPlainCalculation() || pExpr->m_byOperand != EO_GENERAL)
        return false;
    // The position of the variable being computed: only those before it are complete.
    int nOwn = -1;
    if (const CMqIndexVariable* pCalcing = ppp->pIndex->m_pVariableCalcing) {
        nOwn = 0;
        for (const CMqIndexVariable* pVar = ppp->pIndex->m_pFirstVariable; pVar && pVar != pCalcing; pVar = pVar->m_pNext)
            nOwn++;
    }
    thread_local std::vector<UINT> s_stack;
    thread_local std::vector<bool> s_skippable;
    if (!MarkSkippable(pExpr, s_stack, s_skippable))
        return false;
    const UINT uLen = pExpr->m_uExpressionLen;
    UINT uWindows = 0;
    for (UINT i = 0; i < uLen; i++) {
        const PostfixItem& item = pExpr->m_pExpression[i];
        switch (item.byKind) {
        case PI_OPERATOR:
        case PI_CONSTANT:
        case PI_PARAM:
            break;
        case PI_REFERENCE:
            // Read when its operator takes it, like a call.
            if (s_skippable[i])
                return false;
            break;
        case PI_VARIABLE:
            if (item.uIndex == MQ_SELF_VARIABLE || (nOwn >= 0 && item.uIndex >= static_cast<UINT>(nOwn)))
                return false;
            break;
        case PI_FUNCTION: {
            // Calls have no effects here and are made at every bar: bar fields, built-ins
            // without state over complete values, and window calls on their whole-run path.
            const CMqIndexFunction* pCall = pExpr->GetFunction(item.uIndex);
            if (!pCall)
                return false;
            if (pCall->ReadsBarField())
                break;
            if (s_skippable[i])
                return false;
            bool bWindow;
            KindOf(pCall->m_pfnEvaluate, &bWindow);
            if (bWindow) {
                if (!pCall->m_pArguments || !HasArguments(pCall->m_pArguments, 2))
                    return false;
                uWindows++;
                break;
            }
            if (!IsStateless(pCall->m_pfnEvaluate))
                return false;
            int nLast = -1;
            for (const CMqIndexFunctionParam* pArg = pCall->m_pArguments; pArg; pArg = pArg->m_pNext)
                if (!ReadsOnlyFinal(pArg, &nLast))
                    return false;
            if (nOwn >= 0 && nLast >= nOwn)
                return false;
            break;
        }
        default:
            return false;
        }
    }
    if (uWindows == 0)
        return EvaluateColumns(ppp, pExpr, ppp->uPosition, ppp->uDataCount, pdOut);
    // The window calls' results first, each over the whole pass, as their first call builds them.
    const size_t nRead = ppp->uDataCount - ppp->uPosition;
    std::vector<double> windows(nRead * uWindows);
    std::vector<const double*> prebuilt(uLen, nullptr);
    UINT uWindow = 0;
    for (UINT i = 0; i < uLen; i++) {
        const PostfixItem& item = pExpr->m_pExpression[i];
        if (item.byKind != PI_FUNCTION)
            continue;
        const CMqIndexFunction* pCall = pExpr->GetFunction(item.uIndex);
        bool bWindow;
        WindowSeriesKind kind = KindOf(pCall->m_pfnEvaluate, &bWindow);
        if (!bWindow)
            continue;
        double* pdColumn = windows.data() + nRead * uWindow++;
        CheckCall(ppp, pCall->m_pArguments, 2);
        if (!BuildWindowSeries(kind, ppp, pCall->m_pArguments, pdColumn))
            return false;
        prebuilt[i] = pdColumn;
    }
    return EvaluateColumns(ppp, pExpr, ppp->uPosition, ppp->uDataCount, pdOut, prebuilt.data());
}

bool FillWindowSeries(CMqIndexHelper* ppp, const CMqIndexFunction* pCall, double* pdOut)
{
    bool bWindow;
    WindowSeriesKind kind = KindOf(pCall->m_pfnEvaluate, &bWindow);
    if (!bWindow)
        return false;
    CMqIndexFunctionParam* pifp = pCall->m_pArguments;
    CheckCall(ppp, pifp, 2);
    return BuildWindowSeries(kind, ppp, pifp, pdOut);
}
