// Expression evaluation and the calculation of an indicator over a chart's bars.
#include "mqindex/mqindex.h"
#include "mqindex/mqindexbuiltins.h"
#include "mqindex/mqindexhelper.h"
#include "mqindex/mqindexwindowseries.h"

#include "include/EMEMOP.h"
#include "platform/core/GbkCodec.h"
#include "platform/win/MsgBox.h"
#include "platform/core/PlatAssert.h"

#include <cstring>

namespace {

const char* const kUnit = "mqindex/mqindex";

UINT g_uCalcSerial = 1;

// Result buffers hold whole steps of 2048 bars.
UINT RoundCapacity(UINT uCount)
{
    return (uCount + 2047) / 2048 * 2048;
}

// A buffer of uCapacity * uSize bytes holding at least uCount records: kept when large
// enough, otherwise replaced by a zero-filled one into which the old records are copied.
// bWrittenFirst: the records from the old capacity to uCount are written before they are read,
// and are not filled.
bool GrowBuffer(void** ppBuffer, UINT* puCapacity, UINT uCount, UINT uCapacity, size_t nSize, bool bWrittenFirst = false)
{
    if (*ppBuffer && *puCapacity >= uCount)
        return true;
    void* pNew = bWrittenFirst ? EMemAllocUnfilled(nSize * uCapacity) : EMemAlloc(nSize * uCapacity);
    if (!pNew)
        return false;
    if (bWrittenFirst)
        std::memset(static_cast<BYTE*>(pNew) + nSize * uCount, 0, nSize * (uCapacity - uCount));
    if (*ppBuffer) {
        std::memcpy(pNew, *ppBuffer, nSize * *puCapacity);
        EMemFree(*ppBuffer);
    }
    *ppBuffer = pNew;
    *puCapacity = uCapacity;
    return true;
}

CMqIndexHelper MakeContext(CMqIndex* pIndex, const BarRecord* pBars, UINT uStart, UINT n, UINT uPriceRate)
{
    CMqIndexHelper ctx;
    ctx.pData = pBars;
    ctx.uDataCount = uStart + n;
    ctx.uPosition = uStart;
    ctx.uPriceRate = uPriceRate;
    ctx.pIndex = pIndex;
    ctx.uSerial = NextCalcSerial();
    return ctx;
}

// A comparison operator's truth; false for any other code.
bool Compare(BYTE byOperator, double l, double r)
{
    switch (byOperator) {
    case OP_LT:
        return l < r;
    case OP_GT:
        return l > r;
    case OP_LE:
        return l <= r;
    case OP_GE:
        return l >= r;
    case OP_EQ:
        return l == r;
    case OP_NE:
        return l != r;
    default:
        return false;
    }
}

} // namespace

bool g_bPlainCalculation = false;

UINT NextCalcSerial()
{
    return g_uCalcSerial++;
}

// ---------------------------------------------------------------------------------------
// Evaluation

// The evaluator checks the context itself; a bar field is read here, under the same check.
double CMqIndexFunction::Evaluate(CMqIndexHelper* ppp)
{
    E_ASSERT(ppp != 0 && m_szFunctionName[0] != 0 && m_pfnEvaluate != 0, kUnit);
    if (ReadsBarField()) {
        E_ASSERT(ppp->CheckValid(), kUnit);
        return ReadBarField(ppp, ppp->uPosition, m_byFieldOffset, m_bPriceField);
    }
    return m_pfnEvaluate(ppp, m_pArguments);
}

// A parameter or variable is read without the postfix walk, a single call is called
// directly; each still checks what the postfix evaluator would. At the caller's own bar the
// caller's context is passed on (no evaluator writes its context): a copy of a context whose
// position was just stored would cost more than a short walk.
double EvaluateArgumentAt(const CMqIndexHelper* ppp, CMqIndexFunctionParam* pArg, UINT uPos)
{
    E_ASSERT(uPos < ppp->uDataCount, kUnit);
    switch (pArg->m_byOperand) {
    case EO_PARAM:
        return ppp->pIndex->m_aParams[pArg->m_pExpression[0].uIndex].m_dValue;
    case EO_VARIABLE:
        return ppp->pIndex->GetVariableValue(pArg->m_pExpression[0].uIndex, uPos);
    default:
        break;
    }
    if (uPos == ppp->uPosition) {
        CMqIndexHelper* pSame = const_cast<CMqIndexHelper*>(ppp);
        if (pArg->m_byOperand == EO_CALL)
            return pArg->m_pOnlyCall->Evaluate(pSame);
        return pArg->EvaluatePostfix(pSame);
    }
    CMqIndexHelper helper = *ppp;
    helper.uPosition = uPos;
    if (pArg->m_byOperand == EO_CALL)
        return pArg->m_pOnlyCall->Evaluate(&helper);
    return pArg->EvaluatePostfix(&helper);
}

double CMqIndexExpression::GetOperandValue(const PostfixItem& item, CMqIndexHelper* ppp)
{
    switch (item.byKind) {
    case PI_CONSTANT:
        return item.dValue;
    case PI_PARAM:
        return item.uIndex < MQ_MAX_PARAMS ? ppp->pIndex->m_aParams[item.uIndex].m_dValue : 0.0;
    case PI_FUNCTION: {
        CMqIndexExpressionFunction* pCall = GetFunction(item.uIndex);
        return pCall ? pCall->Evaluate(ppp) : 0.0;
    }
    case PI_VARIABLE:
        return ppp->pIndex->GetVariableValue(item.uIndex, ppp->uPosition);
    case PI_REFERENCE: {
        CMqIndexRefother* pRef = GetReference(item.uIndex);
        return pRef ? pRef->Evaluate(ppp) : 0.0;
    }
    default:
        return 0.0;
    }
}

// The operands wait on a stack in the scratch half of the item array. Calls and references
// are evaluated only when their operator takes them, left before right (right first for
// '/'), so AND, OR and '/' skip the call they do not need; constants, parameters, variables
// and bar fields have no effects and are read as they are pushed.
double CMqIndexExpression::EvaluatePostfix(CMqIndexHelper* ppp)
{
    E_ASSERT(m_uExpressionLen != 0 && ppp != 0, kUnit);
    E_ASSERT(ppp->pData != 0 && ppp->uDataCount != 0U && ppp->uDataCount > ppp->uPosition && ppp->uPriceRate != 0U
            && ppp->pIndex != 0,
        kUnit);
    if (m_byOperand == EO_CALL)
        return m_pOnlyCall->Evaluate(ppp);
    if (m_uExpressionLen == 1)
        return GetOperandValue(m_pExpression[0], ppp);
    return WalkPostfix(ppp);
}

// EvaluatePostfix at each bar, with its checks made once: they hold at every later position.
void CMqIndexExpression::EvaluateEachBar(CMqIndexHelper* ppp, double* pdResults)
{
    E_ASSERT(m_uExpressionLen != 0 && ppp != 0, kUnit);
    E_ASSERT(ppp->pData != 0 && ppp->uDataCount != 0U && ppp->uDataCount > ppp->uPosition && ppp->uPriceRate != 0U
            && ppp->pIndex != 0,
        kUnit);
    const UINT uEnd = ppp->uDataCount;
    UINT uPos = ppp->uPosition;
    if (m_byOperand == EO_CALL && !m_pOnlyCall->ReadsBarField()) {
        E_ASSERT(m_pOnlyCall->m_szFunctionName[0] != 0 && m_pOnlyCall->m_pfnEvaluate != 0, kUnit);
        const FunctionEvaluator pfnEvaluate = m_pOnlyCall->m_pfnEvaluate;
        CMqIndexFunctionParam* const pArguments = m_pOnlyCall->m_pArguments;
        for (;;) {
            pdResults[uPos] = pfnEvaluate(ppp, pArguments);
            if (++uPos == uEnd)
                return;
            ppp->uPosition = uPos;
        }
    }
    for (;;) {
        pdResults[uPos] = m_byOperand == EO_CALL ? m_pOnlyCall->Evaluate(ppp)
            : m_uExpressionLen == 1              ? GetOperandValue(m_pExpression[0], ppp)
                                                 : WalkPostfix(ppp);
        if (++uPos == uEnd)
            return;
        ppp->uPosition = uPos;
    }
}

// Over constants and operators only, ppp may be null.
double CMqIndexExpression::WalkPostfix(CMqIndexHelper* ppp)
{
    // Held in locals: the stores into the scratch items could otherwise alias them.
    const PostfixItem* const pItems = m_pExpression;
    const UINT uLen = m_uExpressionLen;
    PostfixItem* pStack = m_pExpression + uLen;
    UINT uTop = 0;
    auto Value = [&](const PostfixItem& item) {
        if (item.byKind == PI_CONSTANT)
            return item.dValue;
        // A pending call is no bar field and has its evaluator (both checked as it was pushed).
        return item.byKind == PI_PENDING_CALL ? item.pCall->m_pfnEvaluate(ppp, item.pCall->m_pArguments) : GetOperandValue(item, ppp);
    };
    auto PushValue = [&](double dValue) {
        pStack[uTop].byKind = PI_CONSTANT;
        pStack[uTop++].dValue = dValue;
    };
    for (UINT i = 0; i < uLen; i++) {
        const PostfixItem& item = pItems[i];
        switch (item.byKind) {
        case PI_OPERATOR:
            break;
        case PI_VARIABLE:
            PushValue(ppp->pIndex->GetVariableValue(item.uIndex, ppp->uPosition));
            continue;
        case PI_PARAM:
            PushValue(GetOperandValue(item, ppp));
            continue;
        case PI_FUNCTION: {
            // Found now, called when its operator takes it; a call that is not there is 0.
            CMqIndexFunction* pCall = GetFunction(item.uIndex);
            if (!pCall) {
                PushValue(0.0);
            } else if (pCall->ReadsBarField()) {
                PushValue(ReadBarField(ppp, ppp->uPosition, pCall->m_byFieldOffset, pCall->m_bPriceField));
            } else {
                E_ASSERT(pCall->m_szFunctionName[0] != 0 && pCall->m_pfnEvaluate != 0, kUnit);
                pStack[uTop].byKind = PI_PENDING_CALL;
                pStack[uTop++].pCall = pCall;
            }
            continue;
        }
        default:
            pStack[uTop++] = item;
            continue;
        }
        E_ASSERT(uTop >= 2, kUnit);
        const PostfixItem& left = pStack[uTop - 2];
        const PostfixItem& right = pStack[uTop - 1];
        double dResult;
        switch (item.byOperator) {
        case OP_DIV: {
            double r = Value(right);
            dResult = r == 0.0 ? 0.0 : Value(left) / r;
            break;
        }
        case OP_AND:
            dResult = Value(left) != 0.0 && Value(right) != 0.0 ? 1.0 : 0.0;
            break;
        case OP_OR:
            dResult = Value(left) != 0.0 || Value(right) != 0.0 ? 1.0 : 0.0;
            break;
        default: {
            double l = Value(left);
            double r = Value(right);
            switch (item.byOperator) {
            case OP_MUL:
                dResult = l * r;
                break;
            case OP_ADD:
                dResult = l + r;
                break;
            case OP_SUB:
                dResult = l - r;
                break;
            default:
                // Selected without a branch: a comparison of bar values is as often true as false.
                dResult = static_cast<double>(static_cast<int>(Compare(item.byOperator, l, r)));
                break;
            }
            break;
        }
        }
        uTop--;
        PostfixItem& result = pStack[uTop - 1];
        result.byKind = PI_CONSTANT;
        result.dValue = dResult;
    }
    E_ASSERT(uTop == 1, kUnit);
    return Value(pStack[0]);
}

// ---------------------------------------------------------------------------------------
// Variables and drawing items

bool CMqIndexVariable::ReserveResults(UINT uCount, int nOwn)
{
    if (m_pResults && m_uResultCapacity >= uCount)
        return true;
    return GrowBuffer(&m_pResults, &m_uResultCapacity, uCount, RoundCapacity(uCount), GetResultSize(),
        nOwn >= 0 && WritesBeforeReading(static_cast<UINT>(nOwn)));
}

namespace {

// Whether the expression reads a variable from position uOwn on, or the one being computed.
bool ReadsVariableFrom(const CMqIndexExpression* pExpr, UINT uOwn)
{
    for (UINT i = 0; i < pExpr->m_uExpressionLen; i++) {
        const PostfixItem& item = pExpr->m_pExpression[i];
        if (item.byKind == PI_VARIABLE && (item.uIndex == MQ_SELF_VARIABLE || item.uIndex >= uOwn))
            return true;
        if (item.byKind != PI_FUNCTION)
            continue;
        if (const CMqIndexFunction* pCall = pExpr->GetFunction(item.uIndex))
            for (const CMqIndexFunctionParam* pArg = pCall->m_pArguments; pArg; pArg = pArg->m_pNext)
                if (ReadsVariableFrom(pArg, uOwn))
                    return true;
    }
    return false;
}

} // namespace

// Bar records are copied whole; a line reading no result of its own (nor of a line not yet
// computed) is written at every bar of a pass before anything reads it. Towers keep fields
// from earlier records and points and figures write nothing.
bool CMqIndexVariable::WritesBeforeReading(UINT uOwn) const
{
    if (m_byStyle == VS_KSTICK || m_byStyle == VS_BARSTICK)
        return true;
    return HasOneValuePerBar() && m_pIndexExpression && m_pIndexExpression->m_uExpressionLen != 0
        && !ReadsVariableFrom(m_pIndexExpression, uOwn);
}

void CMqIndexVariable::Calculate(CMqIndex* pIndex, const BarRecord* pBars, UINT uStart, UINT n, UINT uPriceRate)
{
    if (n == 0 || !m_pResults)
        return;
    switch (m_byStyle) {
    case VS_KSTICK:
    case VS_BARSTICK:
        std::memcpy(static_cast<BarRecord*>(m_pResults) + uStart, pBars + uStart, sizeof(BarRecord) * n);
        return;
    case VS_TOWERSTICK:
        CalculateTowers(pBars, uStart, n);
        return;
    case VS_POINTFIGURE:
        return;
    default:
        break;
    }
    if (!m_pIndexExpression || m_pIndexExpression->m_uExpressionLen == 0)
        return;
    CMqIndexHelper ctx = MakeContext(pIndex, pBars, uStart, n, uPriceRate);
    // Smoothed averages and, on the next line, one of this line: all in one loop.
    CMqIndexVariable* pNext = m_pNext;
    if (pNext && pNext->HasOneValuePerBar() && pNext->m_pdResults && pNext->m_pIndexExpression
        && pNext->m_pIndexExpression->m_byOperand == EO_CALL) {
        UINT uPosition = 0;
        for (const CMqIndexVariable* pVar = pIndex->GetFirstVariable(); pVar != this; pVar = pVar->m_pNext)
            uPosition++;
        if (FillSmoothedPair(&ctx, m_pIndexExpression, uPosition, pNext->m_pIndexExpression->m_pOnlyCall, m_pdResults + uStart,
                pNext->m_pdResults + uStart)) {
            pIndex->m_pCalculatedAhead = pNext;
            return;
        }
    }
    // One window call: its values for the whole pass at once, when it allows it.
    if (m_pIndexExpression->m_byOperand == EO_CALL && FillWindowSeries(&ctx, m_pIndexExpression->m_pOnlyCall, m_pdResults + uStart))
        return;
    // One stop and reverse over the whole series.
    if (m_pIndexExpression->m_byOperand == EO_CALL && FillStopAndReverse(&ctx, m_pIndexExpression->m_pOnlyCall, m_pdResults + uStart))
        return;
    // Operators over values that are already there: a column of bars at a time.
    if (FillColumns(&ctx, m_pIndexExpression, m_pdResults + uStart))
        return;
    m_pIndexExpression->EvaluateEachBar(&ctx, m_pdResults);
}

// Tower records: each from the previous one and its bar's close. An incremental pass
// reseeds the chain up to 32 bars before its start and puts those records back afterwards.
void CMqIndexVariable::CalculateTowers(const BarRecord* pBars, UINT uStart, UINT n)
{
    TOWER_RECORD* pTowers = static_cast<TOWER_RECORD*>(m_pResults);
    UINT k = uStart < 32 ? uStart : 32;
    TOWER_RECORD aSaved[32];
    std::memcpy(aSaved, pTowers + uStart - k, sizeof(TOWER_RECORD) * k);

    UINT uFirst = uStart - k;
    for (UINT i = uFirst; i < uStart + n; i++) {
        TOWER_RECORD& t = pTowers[i];
        UINT c = pBars[i].m_uClose;
        if (i == uFirst) {
            UINT o = pBars[i].m_uOpen;
            if (o < c) {
                t.dwTowerFlag = 1;
                t.uA = c;
                t.uB = o;
            } else if (c < o) {
                t.dwTowerFlag = 4;
                t.uC = c;
                t.uD = o;
            } else {
                t.dwTowerFlag = 0;
                t.uA = c;
                t.uB = o;
                t.uC = c;
                t.uD = o;
            }
            continue;
        }
        // A falling record (flags 3-5) has c <= d, and flag 3 has b = d; a flag 6 record has
        // a > b. So each record's two tests cannot both hold, and one order serves them all.
        const TOWER_RECORD p = pTowers[i - 1];
        if (p.dwTowerFlag >= 3 && p.dwTowerFlag <= 5) {
            if (c > p.uD) {
                t.dwTowerFlag = 6;
                t.uC = p.uD;
                t.uD = p.uC;
                t.uA = c;
                t.uB = p.uD;
            } else if (c < p.uC) {
                t.dwTowerFlag = 4;
                t.uD = p.uC;
                t.uC = c;
            } else {
                t.dwTowerFlag = 5;
                t.uC = p.uC;
                t.uD = c;
            }
        } else if (c > p.uA) {
            t.dwTowerFlag = 1;
            t.uA = c;
            t.uB = p.uA;
        } else if (c < p.uB) {
            t.dwTowerFlag = 3;
            t.uA = p.uA;
            t.uB = p.uB;
            t.uC = c;
            t.uD = p.uB;
        } else {
            t.dwTowerFlag = 2;
            t.uA = p.uA;
            t.uB = c;
        }
    }
    std::memcpy(pTowers + uFirst, aSaved, sizeof(TOWER_RECORD) * k);
}

bool CMqIndexDraw::ReserveResults(UINT uCount)
{
    UINT uCapacity = RoundCapacity(uCount);
    bool bGrow = m_uCapacity < uCount || (HasConditionBits() && !m_pConditionBits);
    for (UINT a = 0; a < GetValueArrayCount(); a++)
        bGrow = bGrow || !m_apdValues[a];
    if (!bGrow)
        return true;
    UINT uOldCapacity = m_uCapacity;
    if (HasConditionBits()) {
        UINT uBytes = uOldCapacity / 8;
        if (!GrowBuffer(reinterpret_cast<void**>(&m_pConditionBits), &uBytes, (uCount + 7) / 8, uCapacity / 8, 1))
            return false;
    }
    for (UINT a = 0; a < GetValueArrayCount(); a++) {
        UINT uHeld = m_apdValues[a] ? uOldCapacity : 0;
        if (!GrowBuffer(reinterpret_cast<void**>(&m_apdValues[a]), &uHeld, uCount, uCapacity, sizeof(double)))
            return false;
    }
    m_uCapacity = uCapacity > uOldCapacity ? uCapacity : uOldCapacity;
    return true;
}

void CMqIndexDraw::Calculate(CMqIndex* pIndex, const BarRecord* pBars, UINT uStart, UINT n, UINT uPriceRate)
{
    if (n == 0 || m_dwKind == DK_DRAWBKBMP || m_dwKind == DK_DRAWGBK)
        return;
    UINT uEnd = uStart + n;
    if (m_pConditionBits && m_pCondition && m_pCondition->m_uExpressionLen) {
        CMqIndexHelper ctx = MakeContext(pIndex, pBars, uStart, n, uPriceRate);
        for (UINT i = uStart; i < uEnd; i++) {
            ctx.uPosition = i;
            BYTE byBit = static_cast<BYTE>(1u << (i & 7));
            if (m_pCondition->EvaluatePostfix(&ctx) != 0.0)
                m_pConditionBits[i >> 3] |= byBit;
            else
                m_pConditionBits[i >> 3] &= static_cast<BYTE>(~byBit);
        }
    }
    // FILLRGN, DRAWKLINE and PARTLINE keep values at every bar, the others where the condition holds.
    bool bEveryBar = m_dwKind == DK_FILLRGN || m_dwKind == DK_DRAWKLINE || m_dwKind == DK_PARTLINE;
    for (UINT a = 0; a < GetValueArrayCount(); a++) {
        double* pValues = m_apdValues[a];
        CMqIndexExpression* pExpr = m_apArgs[a];
        if (!pValues || !pExpr || pExpr->m_uExpressionLen == 0)
            continue;
        CMqIndexHelper ctx = MakeContext(pIndex, pBars, uStart, n, uPriceRate);
        for (UINT i = uStart; i < uEnd; i++) {
            if (!bEveryBar && !IsConditionSet(i))
                continue;
            ctx.uPosition = i;
            pValues[i] = pExpr->EvaluatePostfix(&ctx);
        }
    }
}

// ---------------------------------------------------------------------------------------
// The calculation driver

bool CMqIndex::EnsureResults(UINT uCount)
{
    int nOwn = 0;
    for (CMqIndexVariable* pVar = m_pFirstVariable; pVar; pVar = pVar->m_pNext, nOwn++)
        if (!pVar->ReserveResults(uCount, nOwn))
            return false;
    for (CMqIndexDraw* pDraw = m_pFirstDraw; pDraw; pDraw = pDraw->m_pNext)
        if (pDraw->GetValueArrayCount() && !pDraw->ReserveResults(uCount))
            return false;
    return true;
}

void CMqIndex::CalculateIndex(HWND hWnd, BYTE byType, int nParam, const NameTableRow* pNameRow,
    const BarRecord* pBars, UINT uCount, bool bChain, bool bIncremental)
{
    for (CMqIndex* pIndex = this; pIndex; pIndex = bChain ? pIndex->m_pNextIndex : nullptr)
        if (!pIndex->CalculateOne(hWnd, byType, nParam, pNameRow, pBars, uCount, bIncremental))
            break;
}

// One indicator of the chain; false when the chain is not to be calculated further.
bool CMqIndex::CalculateOne(HWND hWnd, BYTE byType, int nParam, const NameTableRow* pNameRow,
    const BarRecord* pBars, UINT uCount, bool bIncremental)
{
    if (bIncremental && NeedsFullCalc())
        return true;
    if (!bIncremental) {
        if (m_pFirstVariable)
            m_pFirstVariable->BindReferences(hWnd, byType, nParam);
        if (m_pFirstDraw)
            m_pFirstDraw->BindReferences(hWnd, byType, nParam);
    }
    m_pNameRow = pNameRow;
    // An incremental pass redoes the last two bars, unless the series shrank or lost its
    // oldest bars (the indices shifted): then everything is recomputed.
    UINT uStart = 0;
    if (bIncremental && m_uLastCount > 2 && uCount >= m_uLastCount && pBars && pBars[0].m_tTime == m_tmFirstBar)
        uStart = m_uLastCount - 2;
    m_uLastCount = 0;
    if (!pNameRow)
        return false;
    if (!EnsureResults(uCount)) {
        MessageBox(nullptr, GBK("内存不足，无法计算指标。  "), GBK("错误"), MB_OK | MB_ICONERROR);
        return false;
    }
    m_uLastCount = uCount;
    m_tmFirstBar = uCount ? pBars[0].m_tTime : 0;
    if (uStart == 0)
        m_uHistorySerial = NextCalcSerial();
    m_uPassSerial = NextCalcSerial();
    const UINT uPriceRate = PriceRateOf(pNameRow->m_uPriceDivisor);
    m_pCalculatedAhead = nullptr;
    for (CMqIndexVariable* pVar = m_pFirstVariable; pVar; pVar = pVar->m_pNext) {
        if (pVar == m_pCalculatedAhead)
            continue;
        m_pVariableCalcing = pVar;
        pVar->Calculate(this, pBars, uStart, uCount - uStart, uPriceRate);
        m_pVariableCalcing = nullptr;
    }
    for (CMqIndexDraw* pDraw = m_pFirstDraw; pDraw; pDraw = pDraw->m_pNext)
        pDraw->Calculate(this, pBars, uStart, uCount - uStart, uPriceRate);
    return true;
}
