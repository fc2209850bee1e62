// MA, SUM, COUNT, HHV and LLV built for the whole run at a call's first call. The results are
// those of the per-bar path (mqindexwindow.cpp) for calls at every bar from the first one
// on: the totals by the same additions in the same order (TotalAt, NextTotal), COUNT's, which
// are exact, in integers; the extremes of each window as the per-bar fold from its oldest
// value finds them (ties keep the earlier value, a NaN counts only in the oldest slot). The
// deviation statistics come from the arithmetic both paths share (mqindexdeviation.h).
#include "mqindex/mqindexwindowseries.h"

#include "mqindex/mqindexbuiltins.h"
#include "mqindex/mqindexdeviation.h"
#include "mqindex/mqindexwindowsums.h"
#include "mqindex/mqindexquotient.h"
#include "mqindex/mqindexscratch.h"
#include "mqindex/mqindexwidepath.h"

#include "include/EMEMOP.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <climits>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

bool IsRunConstant(const CMqIndexExpression* pExpr)
{
    for (UINT i = 0; i < pExpr->m_uExpressionLen; i++) {
        const BYTE byKind = pExpr->m_pExpression[i].byKind;
        if (byKind != PI_OPERATOR && byKind != PI_CONSTANT && byKind != PI_PARAM)
            return false;
    }
    return pExpr->m_uExpressionLen != 0;
}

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
bool ReadsOnlyFinal(const CMqIndexExpression* pExpr, int* pnLastVariable, bool* pbReference = nullptr)
{
    for (UINT i = 0; i < pExpr->m_uExpressionLen; i++) {
        const PostfixItem& item = pExpr->m_pExpression[i];
        switch (item.byKind) {
        case PI_OPERATOR:
        case PI_CONSTANT:
        case PI_PARAM:
            break;
        case PI_REFERENCE:
            if (pbReference)
                *pbReference = true;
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
                if (!ReadsOnlyFinal(pArg, pnLastVariable, pbReference))
                    return false;
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

void Decide(CMqIndexFunctionParam* pifp)
{
    int nLastVariable = -1;
    bool bReference = false;
    bool bSeries = pifp->m_uExpressionLen != 0 && ReadsOnlyFinal(pifp, &nLastVariable, &bReference);
    for (const CMqIndexFunctionParam* pArg = NextArgument(pifp); pArg && bSeries; pArg = NextArgument(pArg))
        bSeries = IsRunConstant(pArg);
    pifp->m_nLastVariableRead = nLastVariable;
    pifp->m_bReadsReference = bReference;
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

// One for the argument's values and the extremes' blocks (and two more for smoothed averages
// run together), one for the columns of an expression, one for the window calls' results.
double* Scratch(size_t nDoubles, int iSlot = 0)
{
    thread_local KeptScratch<double> s_scratch[3];
    return s_scratch[iSlot].Get(nDoubles);
}

double* ColumnScratch(size_t nDoubles)
{
    thread_local KeptScratch<double> s_columns;
    return s_columns.Get(nDoubles);
}

double* WindowScratch(size_t nDoubles)
{
    thread_local KeptScratch<double> s_windows;
    return s_windows.Get(nDoubles);
}

// 1 or 0 from the bits (no conversion instruction waiting on a register's last value).
inline double Truth(bool b)
{
    return std::bit_cast<double>(static_cast<uint64_t>(b) * 0x3FF0000000000000ULL);
}

// Two doubles, two 64-bit integers: one instruction works on both.
using Pair = double __attribute__((vector_size(16)));
using Lanes = uint64_t __attribute__((vector_size(16)));

// An integer below 2^32 as a double, exactly, through its bits beside 2^52 (no conversion
// instruction that would wait on the register's last value).
inline double ExactDouble(DWORD u)
{
    return std::bit_cast<double>(0x4330000000000000ULL | u) - 4503599627370496.0;
}

// Divisions take most of a window call's time; one instruction divides as many values as it
// holds, each quotient correctly rounded as when divided one at a time. Where the processor has
// FMA as well, a divisor that the reciprocal serves gives its quotients by the reciprocal and
// one correction, with the division's bits (mqindexquotient.h), in a fraction of its time.
#if defined(__x86_64__)
// The functions built for AVX2 and FMA run only where the processor has both.
const bool g_bWide = CWidePath::Available();

// Four quotients v / d, d in every lane of dd and r = 1 / d in rr: with bFma (d such that
// ReciprocalDivides) from the reciprocal wherever every lane's magnitude allows it, else divided.
// The functions that take bFma are built for AVX2 and FMA and run where the processor has both.
template <bool bFma>
[[gnu::always_inline]] __attribute__((target("avx2,fma"))) inline __m256d Quotients(__m256d v, __m256d dd, __m256d rr)
{
    if constexpr (bFma) {
        const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), v);
        const __m256d served = _mm256_and_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(0x1p-960), _CMP_GE_OQ),
            _mm256_cmp_pd(magnitude, _mm256_set1_pd(DBL_MAX), _CMP_LE_OQ));
        if (_mm256_movemask_pd(served) == 0xF) {
            const __m256d q0 = _mm256_mul_pd(v, rr);
            return _mm256_fmadd_pd(_mm256_fnmadd_pd(q0, dd, v), rr, q0);
        }
    }
    return _mm256_div_pd(v, dd);
}

// Whether quotients by d may come from its reciprocal in the functions above.
bool QuotientsByReciprocal(double d)
{
    return ReciprocalQuotientsInUse() && ReciprocalDivides(d);
}

// The first prices of n, sizeof(BarRecord) apart from pField, four at a time, divided by dRate
// into pdOut; with bSpan the least and the largest of them, as read, kept in *puLo and *puHi as
// well. Each bar's price is taken by a load placing it in its own lane (of the four such loads,
// the later ones start 8, 16 and 24 bytes earlier in their bar), then blends: no shuffle, and the
// integers need no range check for the reciprocal (0 gives 0, the others lie within its
// conditions). A group's loads reach 104 bytes past its first price, within the bar after it,
// so the last bar is left to the caller. Returns how many it took.
template <bool bSpan, bool bFma>
__attribute__((target("avx2,fma"))) size_t DividePricesWide(const BYTE* pField, size_t n, double dRate, double* pdOut,
    DWORD* puLo, DWORD* puHi)
{
    static_assert(sizeof(BarRecord) == 32, "a bar's price is found 32 bytes after the last");
    // An integer below 2^32 beside 2^52 in the bits, less 2^52: the integer as a double, exactly.
    const __m256i exponent = _mm256_set1_epi64x(0x4330000000000000LL);
    const __m256d offset = _mm256_set1_pd(4503599627370496.0);
    const __m256d rate = _mm256_set1_pd(dRate);
    const __m256d reciprocal = _mm256_set1_pd(1.0 / dRate);
    __m256i lo = _mm256_set1_epi32(-1), hi = _mm256_setzero_si256();
    size_t k = 0;
    for (; k + 5 <= n; k += 4, pField += 4 * sizeof(BarRecord)) {
        const __m256i r0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pField));
        const __m256i r1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pField + 32 - 8));
        const __m256i r2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pField + 64 - 16));
        const __m256i r3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pField + 96 - 24));
        // Each bar's price in the low half of its lane.
        const __m256i raw = _mm256_blend_epi32(_mm256_blend_epi32(r0, r1, 0x0C), _mm256_blend_epi32(r2, r3, 0xC0), 0xF0);
        if constexpr (bSpan) {
            lo = _mm256_min_epu32(lo, _mm256_blend_epi32(_mm256_set1_epi32(-1), raw, 0x55));
            hi = _mm256_max_epu32(hi, _mm256_blend_epi32(_mm256_setzero_si256(), raw, 0x55));
        }
        const __m256d v = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_blend_epi32(exponent, raw, 0x55)), offset);
        __m256d q;
        if constexpr (bFma) {
            const __m256d q0 = _mm256_mul_pd(v, reciprocal);
            q = _mm256_fmadd_pd(_mm256_fnmadd_pd(q0, rate, v), reciprocal, q0);
        } else {
            q = _mm256_div_pd(v, rate);
        }
        _mm256_storeu_pd(pdOut + k, q);
    }
    if constexpr (bSpan) {
        alignas(32) DWORD a[8], b[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(a), lo);
        _mm256_store_si256(reinterpret_cast<__m256i*>(b), hi);
        for (int i = 0; i < 8; i += 2) {
            *puLo = std::min(*puLo, a[i]);
            *puHi = std::max(*puHi, b[i]);
        }
    }
    return k;
}

// The first values of n, four at a time, divided by d in place; *pbFinite whether all of them
// were finite. Returns how many it took.
template <bool bFma>
__attribute__((target("avx2,fma"))) size_t DivideFiniteWide(double* pd, size_t n, double d, bool* pbFinite)
{
    const __m256d divisor = _mm256_set1_pd(d);
    const __m256d reciprocal = _mm256_set1_pd(1.0 / d);
    __m256d bad = _mm256_setzero_pd();
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256d v = _mm256_loadu_pd(pd + k);
        // An infinity or a NaN less itself is a NaN.
        const __m256d z = _mm256_sub_pd(v, v);
        bad = _mm256_or_pd(bad, _mm256_cmp_pd(z, z, _CMP_UNORD_Q));
        _mm256_storeu_pd(pd + k, Quotients<bFma>(v, divisor, reciprocal));
    }
    *pbFinite = _mm256_movemask_pd(bad) == 0;
    return k;
}
#else
const bool g_bWide = false;
bool QuotientsByReciprocal(double)
{
    return false;
}
template <bool bSpan, bool bFma>
size_t DividePricesWide(const BYTE*, size_t, double, double*, DWORD*, DWORD*)
{
    return 0;
}
template <bool bFma>
size_t DivideFiniteWide(double*, size_t, double, bool* pbFinite)
{
    *pbFinite = true;
    return 0;
}
#endif

// Prices, sizeof(BarRecord) apart from pField, divided by dRate into pdOut; with bSpan (a rate of
// at least 1: each a finite double) their span into *pSpan as well. Returns bSpan.
template <bool bSpan>
bool ReadPriceColumn(const BYTE* pField, size_t nRead, double dRate, double* pdOut, ValueSpan* pSpan)
{
    DWORD uLo = 0xFFFFFFFFU, uHi = 0;
    size_t k = 0;
    if (g_bWide)
        k = QuotientsByReciprocal(dRate) ? DividePricesWide<bSpan, true>(pField, nRead, dRate, pdOut, &uLo, &uHi)
                                         : DividePricesWide<bSpan, false>(pField, nRead, dRate, pdOut, &uLo, &uHi);
    pField += k * sizeof(BarRecord);
    const Pair rate = { dRate, dRate };
    for (; k + 2 <= nRead; k += 2, pField += 2 * sizeof(BarRecord)) {
        DWORD u0, u1;
        std::memcpy(&u0, pField, sizeof u0);
        std::memcpy(&u1, pField + sizeof(BarRecord), sizeof u1);
        if constexpr (bSpan) {
            uLo = std::min({ uLo, u0, u1 });
            uHi = std::max({ uHi, u0, u1 });
        }
        const Pair quotient = Pair { ExactDouble(u0), ExactDouble(u1) } / rate;
        std::memcpy(pdOut + k, &quotient, sizeof quotient);
    }
    if (k < nRead) {
        DWORD u;
        std::memcpy(&u, pField, sizeof u);
        if constexpr (bSpan) {
            uLo = std::min(uLo, u);
            uHi = std::max(uHi, u);
        }
        pdOut[k] = static_cast<double>(u) / dRate;
    }
    // Division by a positive rate keeps the order, and the quotients of the least and the
    // largest are those read.
    if constexpr (bSpan)
        *pSpan = { static_cast<double>(uLo) / dRate, static_cast<double>(uHi) / dRate };
    return bSpan;
}

// A bar field at bars uFirst .. uEnd - 1, as ReadBarField gives it; where pSpan and the field is
// a price, the span of the values into *pSpan as well (true).
bool ReadFieldColumn(const CMqIndexHelper* ppp, const CMqIndexFunction* pCall, UINT uFirst, UINT uEnd, double* pdOut,
    ValueSpan* pSpan = nullptr)
{
    const BYTE* pField = reinterpret_cast<const BYTE*>(ppp->pData + uFirst) + pCall->m_byFieldOffset;
    const size_t nRead = uEnd - uFirst;
    if (!pCall->m_bPriceField) {
        for (size_t k = 0; k < nRead; k++, pField += sizeof(BarRecord)) {
            float f;
            std::memcpy(&f, pField, sizeof f);
            pdOut[k] = f;
        }
        return false;
    }
    const double dRate = ppp->uPriceRate;
    if (pSpan && dRate >= 1.0 && nRead > 0)
        return ReadPriceColumn<true>(pField, nRead, dRate, pdOut, pSpan);
    return ReadPriceColumn<false>(pField, nRead, dRate, pdOut, nullptr);
}

// Whether the n values are all finite; when bDivide, each is divided by d as well.
bool FiniteDivided(double* pd, size_t n, bool bDivide, double d)
{
    bool bFinite = true;
    size_t k = 0;
    if (bDivide && g_bWide)
        k = QuotientsByReciprocal(d) ? DivideFiniteWide<true>(pd, n, d, &bFinite) : DivideFiniteWide<false>(pd, n, d, &bFinite);
    Lanes bad = {};
    const Pair divisor = { d, d };
    for (; k + 2 <= n; k += 2) {
        Pair v;
        std::memcpy(&v, pd + k, sizeof v);
        const Pair z = v - v;
        bad |= reinterpret_cast<Lanes>(z != z);
        if (bDivide) {
            v = v / divisor;
            std::memcpy(pd + k, &v, sizeof v);
        }
    }
    bFinite = bFinite && (bad[0] | bad[1]) == 0;
    if (k < n) {
        bFinite = bFinite && std::isfinite(pd[k]);
        if (bDivide)
            pd[k] = pd[k] / d;
    }
    return bFinite;
}

// A variable at bars uFirst .. uEnd - 1, as GetVariableValue gives it.
void ReadVariableColumn(const CMqIndexHelper* ppp, UINT uIndex, UINT uFirst, UINT uEnd, double* pdOut)
{
    const CMqIndex* pIndex = ppp->pIndex;
    const CMqIndexVariable* pVar = uIndex == MQ_SELF_VARIABLE ? pIndex->m_pVariableCalcing : pIndex->GetVariable(static_cast<int>(uIndex));
    UINT q = uFirst;
    if (pVar && pVar->m_pdResults && pVar->HasOneValuePerBar()) {
        const UINT uHeld = std::min(uEnd, std::max(uFirst, pVar->m_uResultCapacity));
        std::memcpy(pdOut, pVar->m_pdResults + uFirst, sizeof(double) * (uHeld - uFirst));
        q = uHeld;
    }
    std::fill(pdOut + (q - uFirst), pdOut + (uEnd - uFirst), 0.0);
}

// The price bar field the item reads; null for any other item.
const CMqIndexFunction* PriceField(const CMqIndexExpression* pExpr, const PostfixItem& item)
{
    if (item.byKind != PI_FUNCTION)
        return nullptr;
    const CMqIndexFunction* pCall = pExpr->GetFunction(item.uIndex);
    return pCall && pCall->ReadsBarField() && pCall->m_bPriceField ? pCall : nullptr;
}

// Items i and i + 1 two price bar fields compared by item i + 2: put(k, truth) for bars
// uFirst + k, k from 0 up to uEnd - 1 - uFirst. Prices of one instrument share their divisor and
// are integers below 2^32, so their quotients compare as the integers do. False, nothing put,
// for other items.
template <class Put>
bool ComparePriceFields(const CMqIndexHelper* ppp, const CMqIndexExpression* pExpr, UINT i, UINT uFirst, UINT uEnd,
    Put put)
{
    const PostfixItem& op = pExpr->m_pExpression[i + 2];
    if (op.byKind != PI_OPERATOR || op.byOperator < OP_LT || op.byOperator > OP_NE)
        return false;
    const CMqIndexFunction* pLeft = PriceField(pExpr, pExpr->m_pExpression[i]);
    const CMqIndexFunction* pRight = PriceField(pExpr, pExpr->m_pExpression[i + 1]);
    if (!pLeft || !pRight)
        return false;
    const BYTE* pBars = reinterpret_cast<const BYTE*>(ppp->pData);
    const size_t uLeft = pLeft->m_byFieldOffset;
    const size_t uRight = pRight->m_byFieldOffset;
    auto compare = [&](auto truth) {
        for (UINT q = uFirst; q < uEnd; q++) {
            DWORD l, r;
            std::memcpy(&l, pBars + sizeof(BarRecord) * q + uLeft, sizeof l);
            std::memcpy(&r, pBars + sizeof(BarRecord) * q + uRight, sizeof r);
            put(q - uFirst, truth(l, r));
        }
    };
    switch (op.byOperator) {
    case OP_LT:
        compare([](DWORD l, DWORD r) { return l < r; });
        break;
    case OP_GT:
        compare([](DWORD l, DWORD r) { return l > r; });
        break;
    case OP_LE:
        compare([](DWORD l, DWORD r) { return l <= r; });
        break;
    case OP_GE:
        compare([](DWORD l, DWORD r) { return l >= r; });
        break;
    case OP_EQ:
        compare([](DWORD l, DWORD r) { return l == r; });
        break;
    default:
        compare([](DWORD l, DWORD r) { return l != r; });
        break;
    }
    return true;
}

// An operand of the walk over a block of bars: a column of values, or one value for all bars.
struct Operand {
    const double* pd; // null: d at every bar
    double d;
    int iColumn; // the scratch column holding pd's values, -1 when pd is another's array
};

// l op r for every bar into pdTo (which may be the column of either); each value gets the
// walk's operation. L and R read a bar's operand.
template <class L, class R>
void ApplyOperator(BYTE byOperator, const L& l, const R& r, size_t nRead, double* pdTo)
{
    auto apply = [&](auto op) {
        for (size_t k = 0; k < nRead; k++)
            pdTo[k] = op(l(k), r(k));
    };
    switch (byOperator) {
    case OP_MUL:
        apply([](double a, double b) { return a * b; });
        break;
    case OP_ADD:
        apply([](double a, double b) { return a + b; });
        break;
    case OP_SUB:
        apply([](double a, double b) { return a - b; });
        break;
    case OP_DIV:
        apply([](double a, double b) { return b == 0.0 ? 0.0 : a / b; });
        break;
    case OP_AND:
        apply([](double a, double b) { return a != 0.0 && b != 0.0 ? 1.0 : 0.0; });
        break;
    case OP_OR:
        apply([](double a, double b) { return a != 0.0 || b != 0.0 ? 1.0 : 0.0; });
        break;
    case OP_LT:
        apply([](double a, double b) { return Truth(a < b); });
        break;
    case OP_GT:
        apply([](double a, double b) { return Truth(a > b); });
        break;
    case OP_LE:
        apply([](double a, double b) { return Truth(a <= b); });
        break;
    case OP_GE:
        apply([](double a, double b) { return Truth(a >= b); });
        break;
    case OP_EQ:
        apply([](double a, double b) { return Truth(a == b); });
        break;
    case OP_NE:
        apply([](double a, double b) { return Truth(a != b); });
        break;
    default:
        // The walk's comparison of an unknown code.
        apply([](double, double) { return 0.0; });
        break;
    }
}

// An expression without effects at bars uFirst .. uEnd - 1, operand by operand over the
// block: each bar gets the operations the postfix walk gives it, in the same order. Arrays
// already there (variables, prebuilt results) are read where they are; an operator writes into
// a scratch column of one of its operands, or the results for the last one. False for a shape
// the walk would not accept.
bool EvaluateColumnBlock(const CMqIndexHelper* ppp, const CMqIndexExpression* pExpr, UINT uFirst, UINT uEnd, double* pdOut,
    const double* const* apPrebuilt)
{
    const UINT uLen = pExpr->m_uExpressionLen;
    const size_t nRead = uEnd - uFirst;
    // A scratch column per operand on the stack at once.
    UINT uDepth = 0;
    for (UINT i = 0, uTop = 0; i < uLen; i++) {
        uTop = pExpr->m_pExpression[i].byKind == PI_OPERATOR ? (uTop > 0 ? uTop - 1 : 0) : uTop + 1;
        uDepth = std::max(uDepth, uTop);
    }
    if (uDepth == 0 || uDepth > 64)
        return false;
    double* const pdColumns = ColumnScratch(nRead * uDepth);
    uint64_t uFree = uDepth == 64 ? ~0ULL : (1ULL << uDepth) - 1; // scratch columns not in use
    auto Take = [&]() {
        const int iColumn = std::countr_zero(uFree);
        uFree &= uFree - 1;
        return iColumn;
    };
    auto Column = [pdColumns, nRead](int iColumn) { return pdColumns + nRead * iColumn; };
    Operand stack[64];
    CMqIndexHelper ctx = *ppp;
    UINT uTop = 0;
    for (UINT i = 0; i < uLen; i++) {
        const PostfixItem& item = pExpr->m_pExpression[i];
        if (item.byKind == PI_OPERATOR) {
            if (uTop < 2)
                return false;
            const Operand l = stack[uTop - 2];
            const Operand r = stack[uTop - 1];
            uTop -= 2;
            Operand to { nullptr, 0.0, -1 };
            if (!l.pd && !r.pd) {
                // One value for all bars: the operation once.
                ApplyOperator(item.byOperator, [&l](size_t) { return l.d; }, [&r](size_t) { return r.d; }, 1, &to.d);
            } else {
                // Into a column of an operand, or into the results at the end.
                if (l.iColumn >= 0) {
                    to.iColumn = l.iColumn;
                    if (r.iColumn >= 0)
                        uFree |= 1ULL << r.iColumn;
                } else if (r.iColumn >= 0) {
                    to.iColumn = r.iColumn;
                } else if (i + 1 < uLen) {
                    to.iColumn = Take();
                }
                double* pdTo = to.iColumn >= 0 ? Column(to.iColumn) : pdOut;
                if (to.iColumn >= 0 && i + 1 == uLen) {
                    uFree |= 1ULL << to.iColumn;
                    to.iColumn = -1;
                    pdTo = pdOut;
                }
                to.pd = pdTo;
                if (!l.pd)
                    ApplyOperator(item.byOperator, [&l](size_t) { return l.d; }, [&r](size_t k) { return r.pd[k]; }, nRead, pdTo);
                else if (!r.pd)
                    ApplyOperator(item.byOperator, [&l](size_t k) { return l.pd[k]; }, [&r](size_t) { return r.d; }, nRead, pdTo);
                else
                    ApplyOperator(item.byOperator, [&l](size_t k) { return l.pd[k]; }, [&r](size_t k) { return r.pd[k]; }, nRead, pdTo);
            }
            stack[uTop++] = to;
            continue;
        }
        if (i + 2 < uLen && !(apPrebuilt && (apPrebuilt[i] || apPrebuilt[i + 1]))) {
            // Two price fields compared: the truths straight from the bars.
            const bool bWhole = uLen == 3;
            const int iColumn = bWhole ? -1 : Take();
            double* pdTruth = bWhole ? pdOut : Column(iColumn);
            if (ComparePriceFields(ppp, pExpr, i, uFirst, uEnd, [pdTruth](UINT k, bool b) { pdTruth[k] = Truth(b); })) {
                if (bWhole)
                    return true;
                stack[uTop++] = { pdTruth, 0.0, iColumn };
                i += 2;
                continue;
            }
            if (iColumn >= 0)
                uFree |= 1ULL << iColumn;
        }
        if (apPrebuilt && apPrebuilt[i]) {
            stack[uTop++] = { apPrebuilt[i], 0.0, -1 };
            continue;
        }
        if (item.byKind == PI_CONSTANT) {
            stack[uTop++] = { nullptr, item.dValue, -1 };
            continue;
        }
        if (item.byKind == PI_PARAM) {
            stack[uTop++] = { nullptr, item.uIndex < MQ_MAX_PARAMS ? ppp->pIndex->m_aParams[item.uIndex].m_dValue : 0.0, -1 };
            continue;
        }
        if (item.byKind == PI_VARIABLE) {
            // Read where they are when the results hold every bar of the block.
            const CMqIndex* pIndex = ppp->pIndex;
            const CMqIndexVariable* pVar = item.uIndex == MQ_SELF_VARIABLE ? pIndex->m_pVariableCalcing
                                                                           : pIndex->GetVariable(static_cast<int>(item.uIndex));
            if (pVar && pVar->m_pdResults && pVar->HasOneValuePerBar() && pVar->m_uResultCapacity >= uEnd) {
                stack[uTop++] = { pVar->m_pdResults + uFirst, 0.0, -1 };
                continue;
            }
        }
        const int iColumn = Take();
        double* c = Column(iColumn);
        stack[uTop++] = { c, 0.0, iColumn };
        switch (item.byKind) {
        case PI_VARIABLE:
            ReadVariableColumn(ppp, item.uIndex, uFirst, uEnd, c);
            break;
        case PI_FUNCTION: {
            CMqIndexFunction* pCall = pExpr->GetFunction(item.uIndex);
            if (!pCall) {
                for (size_t k = 0; k < nRead; k++)
                    c[k] = 0.0;
            } else if (pCall->ReadsBarField()) {
                ReadFieldColumn(ppp, pCall, uFirst, uEnd, c);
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
    const Operand& result = stack[0];
    if (!result.pd)
        std::fill(pdOut, pdOut + nRead, result.d);
    else if (result.pd != pdOut)
        std::copy(result.pd, result.pd + nRead, pdOut);
    return true;
}

// EvaluateColumnBlock over blocks of bars, so that the columns stay few pages and in the cache
// (each bar's operations do not depend on the others'; a shape it refuses fails the first block).
bool EvaluateColumns(const CMqIndexHelper* ppp, const CMqIndexExpression* pExpr, UINT uFirst, UINT uEnd, double* pdOut,
    const double* const* apPrebuilt = nullptr)
{
    constexpr UINT kBlockBars = 2048;
    std::vector<const double*> prebuilt(apPrebuilt ? pExpr->m_uExpressionLen : 0);
    UINT u = uFirst;
    do {
        const UINT uBlockEnd = uEnd - u > kBlockBars ? u + kBlockBars : uEnd;
        for (size_t i = 0; i < prebuilt.size(); i++)
            prebuilt[i] = apPrebuilt[i] ? apPrebuilt[i] + (u - uFirst) : nullptr;
        if (!EvaluateColumnBlock(ppp, pExpr, u, uBlockEnd, pdOut + (u - uFirst), apPrebuilt ? prebuilt.data() : nullptr))
            return false;
        u = uBlockEnd;
    } while (u < uEnd);
    return true;
}

// The argument at bars uFirst .. uEnd - 1, as the per-bar path takes it; where pSpan and the
// argument is a price, the span of its values into *pSpan as well (true).
bool ReadArgument(const CMqIndexHelper* ppp, CMqIndexFunctionParam* pArg, UINT uFirst, UINT uEnd, double* pdOut,
    ValueSpan* pSpan = nullptr)
{
    const CMqIndexFunction* pCall = pArg->m_pOnlyCall;
    if (pArg->m_byOperand == EO_CALL && pCall->ReadsBarField()) {
        return ReadFieldColumn(ppp, pCall, uFirst, uEnd, pdOut, pSpan);
    } else if (pArg->m_byOperand == EO_VARIABLE) {
        ReadVariableColumn(ppp, pArg->m_pExpression[0].uIndex, uFirst, uEnd, pdOut);
    } else if (pArg->m_byOperand != EO_GENERAL || !EvaluateColumns(ppp, pArg, uFirst, uEnd, pdOut)) {
        for (UINT q = uFirst; q < uEnd; q++)
            pdOut[q - uFirst] = EvaluateArgument(ppp, pArg, q);
    }
    return false;
}

// SUM and MA read their argument this many bars at a time, so that the values are still in the
// cache when they are summed and the totals when they are divided; long enough that even the
// longest windows step four runs side by side over most of a block.
constexpr UINT kSumBlockBars = 8192;

// The totals of full windows of m bars at bars q .. uStop - 1, from the total at q - 1; X(b) the
// value at bar b, for bars q - m .. uStop - 1. Returns the total at uStop - 1.
template <bool bMean, class ValueAt>
double StepTotals(const ValueAt& X, UINT m, UINT q, UINT uStop, double dTotal, double* pdAt)
{
    const double dCount = m;
    // The sums at the bars summed afresh first, into their results' places, four windows at a
    // time (their additions are independent); then the steps between (NextTotal's, unrolled).
    const UINT uFirstSummed = q + m - 1 - q % m;
    UINT a = uFirstSummed;
    for (; a + 3 * m < uStop; a += 4 * m) {
        const UINT b = a + 1 - m;
        double s0 = X(b), s1 = X(b + m), s2 = X(b + 2 * m), s3 = X(b + 3 * m);
        for (UINT i = 1; i < m; i++) {
            s0 = s0 + X(b + i);
            s1 = s1 + X(b + m + i);
            s2 = s2 + X(b + 2 * m + i);
            s3 = s3 + X(b + 3 * m + i);
        }
        pdAt[a] = s0;
        pdAt[a + m] = s1;
        pdAt[a + 2 * m] = s2;
        pdAt[a + 3 * m] = s3;
    }
    for (; a < uStop; a += m)
        pdAt[a] = SumValues(X, a + 1 - m, a);
    // The steps without a look at each total: they are NextTotal's while every total is
    // finite. Each run of steps from a sum afresh is a chain of additions of its own, so four
    // runs go side by side. A total that is not finite leaves the later ones of its run not
    // finite (an infinity or a NaN stays one), so the last total of each run tells for all.
    const UINT uStart = q;
    const double dStart = dTotal;
    double dBad = 0; // NaN once a run ends on a total that is not finite
    for (const UINT uTo = std::min(uFirstSummed, uStop); q < uTo; q++) {
        dTotal = dTotal + (X(q) - X(q - m));
        pdAt[q] = dTotal;
    }
    if (q > uStart)
        dBad = dTotal - dTotal;
    UINT r = uFirstSummed;
    for (; r + 4 * m <= uStop; r += 4 * m) {
        double t0 = pdAt[r], t1 = pdAt[r + m], t2 = pdAt[r + 2 * m], t3 = pdAt[r + 3 * m];
        for (UINT i = 1; i < m; i++) {
            t0 = t0 + (X(r + i) - X(r + i - m));
            t1 = t1 + (X(r + m + i) - X(r + i));
            t2 = t2 + (X(r + 2 * m + i) - X(r + m + i));
            t3 = t3 + (X(r + 3 * m + i) - X(r + 2 * m + i));
            pdAt[r + i] = t0;
            pdAt[r + m + i] = t1;
            pdAt[r + 2 * m + i] = t2;
            pdAt[r + 3 * m + i] = t3;
        }
        dBad += (t0 - t0) + (t1 - t1) + (t2 - t2) + (t3 - t3);
        dTotal = t3;
    }
    for (; r < uStop; r += m) {
        dTotal = pdAt[r];
        for (UINT b = r + 1; b < std::min(r + m, uStop); b++) {
            dTotal = dTotal + (X(b) - X(b - m));
            pdAt[b] = dTotal;
        }
        dBad += dTotal - dTotal;
    }
    // Means divided as a block, four or two at a time.
    if (dBad == 0) {
        if (bMean)
            FiniteDivided(pdAt + uStart, uStop - uStart, true, dCount);
        return dTotal;
    }
    // A total not finite: the steps again, each looked at, from the sums afresh made again.
    auto Finish = [dCount](double d) { return bMean ? d / dCount : d; };
    q = uStart;
    dTotal = dStart;
    for (UINT uSummed = uFirstSummed; q < uStop; uSummed += m) {
        for (const UINT uTo = std::min(uSummed, uStop); q < uTo; q++) {
            // Not finite whenever the leaving value is not.
            const double d = dTotal + (X(q) - X(q - m));
            dTotal = std::isfinite(d) ? d : SumValues(X, q + 1 - m, q);
            pdAt[q] = Finish(dTotal);
        }
        if (q == uStop)
            break;
        dTotal = SumValues(X, q + 1 - m, q);
        pdAt[q] = Finish(dTotal);
        q++;
    }
    return dTotal;
}

// SUM and MA: the totals of the per-bar path, bar by bar, into pdOut[i] for bar p + i; uFirst
// is TotalFirstBar(p, n), or 0 for n = 0 (the running sum from bar 0). The scratch holds the
// block's values and the window's before them.
template <bool bMean>
void Sums(const CMqIndexHelper* ppp, CMqIndexFunctionParam* pArg, UINT uFirst, UINT p, UINT uEnd, int64_t n, double* pdOut)
{
    const UINT m = static_cast<UINT>(n);
    // The values from bar uBase on, up to the block's end.
    double* const x = Scratch(static_cast<size_t>(p - uFirst) + m + kSumBlockBars);
    UINT uBase = uFirst;
    UINT uRead = std::min(uEnd, p + kSumBlockBars);
    ReadArgument(ppp, pArg, uFirst, uRead, x);
    double* const pdAt = pdOut - p;
    auto Finish = [](double dTotal, UINT k) { return bMean ? dTotal / k : dTotal; };
    double dTotal;
    UINT q = p + 1;
    auto First = [x, uFirst](UINT b) { return x[b - uFirst]; };
    if (n == 0) {
        dTotal = SumValues(First, 0, p);
        pdAt[p] = Finish(dTotal, p + 1);
    } else {
        dTotal = TotalAt(p, m, First);
        pdAt[p] = Finish(dTotal, std::min(p + 1, m));
        // Growing from bar 0 while the window is not full.
        for (; q < uRead && q < m; q++) {
            dTotal += First(q);
            pdAt[q] = Finish(dTotal, q + 1);
        }
    }
    for (;;) {
        auto X = [x, uBase](UINT b) { return x[b - uBase]; };
        if (n == 0) {
            for (; q < uRead; q++) {
                dTotal = dTotal + X(q);
                pdAt[q] = Finish(dTotal, q + 1);
            }
        } else if (q < uRead) {
            dTotal = StepTotals<bMean>(X, m, q, uRead, dTotal, pdAt);
            q = uRead;
        }
        if (uRead == uEnd)
            return;
        // The next block, after the window's values before it.
        const UINT uKeep = std::min(m, uRead - uBase);
        std::memmove(x, x + (uRead - uBase - uKeep), sizeof(double) * uKeep);
        uBase = uRead - uKeep;
        const UINT uNext = std::min(uEnd, uRead + kSumBlockBars);
        ReadArgument(ppp, pArg, uRead, uNext, x + uKeep);
        uRead = uNext;
    }
}

// The plain sums of the windows of n bars ending at bars q .. uStop - 1 (q >= n - 1), oldest first,
// into At[b] (MA's means when bMean); X[b] is the value at bar b. Sixteen windows at a time, a
// lane each, so that their additions overlap.
template <bool bMean>
void PlainWindowSums(const double* X, UINT q, UINT uStop, UINT n, double* At)
{
    const double dCount = n;
    constexpr UINT kPairs = 8;
    for (; q + 2 * kPairs <= uStop; q += 2 * kPairs) {
        const double* const w = X + (q + 1 - n);
        Pair acc[kPairs];
        for (UINT k = 0; k < kPairs; k++)
            std::memcpy(&acc[k], w + 2 * k, sizeof acc[k]);
        for (UINT i = 1; i < n; i++) {
            for (UINT k = 0; k < kPairs; k++) {
                Pair v;
                std::memcpy(&v, w + i + 2 * k, sizeof v);
                acc[k] = acc[k] + v;
            }
        }
        for (UINT k = 0; k < kPairs; k++) {
            At[q + 2 * k] = bMean ? acc[k][0] / dCount : acc[k][0];
            At[q + 2 * k + 1] = bMean ? acc[k][1] / dCount : acc[k][1];
        }
    }
    for (; q < uStop; q++) {
        const double dTotal = SumValues([X](UINT b) { return X[b]; }, q + 1 - n, q);
        At[q] = bMean ? dTotal / dCount : dTotal;
    }
}

// SUM and MA over windows longer than the per-bar record, as that path computes each window
// (mqindexwindowsums.h): the windows at bars p .. uEnd - 1 into pdOut[q - p]. X[b] is the value
// at bar b, for the bars from LongSumFirstBar(p, n) on; pSpan their span, when known.
template <bool bMean>
void LongSums(const double* X, UINT p, UINT uEnd, UINT n, double* pdOut, const ValueSpan* pSpan)
{
    double* const pdAt = pdOut - p;
    if (n >= uEnd) {
        // Every window from bar 0: the running sum.
        double dTotal = SumValues([X](UINT b) { return X[b]; }, 0, p);
        for (UINT q = p;;) {
            pdAt[q] = bMean ? dTotal / (q + 1) : dTotal;
            if (++q == uEnd)
                break;
            dTotal = dTotal + X[q];
        }
        return;
    }
    if (LongWindowSums(X, p, uEnd, n, bMean, pdAt, pSpan))
        return;
    // Runs of totals not finite: the plain sums of their windows.
    for (UINT q = std::max(p, n); q < uEnd;) {
        if (std::isfinite(pdAt[q])) {
            q++;
            continue;
        }
        UINT uStop = q + 1;
        while (uStop < uEnd && !std::isfinite(pdAt[uStop]))
            uStop++;
        PlainWindowSums<bMean>(X, q, uStop, n, pdAt);
        q = uStop;
    }
}

// COUNT: the per-bar path counts 1 where the argument is not 0, so each of its totals is a whole
// number below 2^32, exact whatever the order of its additions: counts in integers have their
// bits. A window's count is the difference of the ones before its two ends.

// The ones before each bar from uFirst to uEnd: puBefore[k] counts those at bars uFirst ..
// uFirst + k - 1. A comparison of two price fields is counted straight from the bars; any other
// argument is read as a column and its values not 0 counted, two at a time.
void CountBefore(const CMqIndexHelper* ppp, CMqIndexFunctionParam* pArg, UINT uFirst, UINT uEnd, uint64_t* puBefore)
{
    puBefore[0] = 0;
    uint64_t uCount = 0;
    auto count = [puBefore, &uCount](UINT k, bool b) {
        uCount += b;
        puBefore[k + 1] = uCount;
    };
    if (pArg->m_byOperand == EO_GENERAL && pArg->m_uExpressionLen == 3 && ComparePriceFields(ppp, pArg, 0, uFirst, uEnd, count))
        return;
    const size_t nRead = uEnd - uFirst;
    double* const x = Scratch(nRead);
    ReadArgument(ppp, pArg, uFirst, uEnd, x);
    size_t i = 0;
    for (; i + 2 <= nRead; i += 2) {
        Pair v;
        std::memcpy(&v, x + i, sizeof v);
        // All bits set where v is not 0 (a NaN included), negated to 1.
        const Lanes ones = -reinterpret_cast<Lanes>(v != Pair {});
        std::memcpy(puBefore + i + 1, &ones, sizeof ones);
    }
    for (; i < nRead; i++)
        puBefore[i + 1] = NonZero(x[i]);
    for (i = 0; i < nRead; i++)
        puBefore[i + 1] += puBefore[i];
}

// The counts at bars p .. uEnd - 1 into pdOut, from the ones before each bar from uFirst on
// (uFirst at or before the window of bar p).
void Counts(const uint64_t* puBefore, UINT uFirst, UINT p, UINT uEnd, int64_t n, double* pdOut)
{
    const uint64_t* const Before = puBefore - uFirst; // indexed by bar
    double* const pdAt = pdOut - p;
    // Growing from bar 0 (for n = 0 throughout; uFirst is then 0).
    const UINT m = n == 0 ? UINT_MAX : static_cast<UINT>(n);
    UINT q = p;
    for (; q < uEnd && q + 1 < m; q++)
        pdAt[q] = ExactDouble(static_cast<DWORD>(Before[q + 1]));
    // Full windows, two at a time, their counts made doubles through the bits beside 2^52.
    const Lanes exponent = { 0x4330000000000000ULL, 0x4330000000000000ULL };
    const Pair offset = { 4503599627370496.0, 4503599627370496.0 };
    for (; q + 2 <= uEnd; q += 2) {
        Lanes newer, older;
        std::memcpy(&newer, Before + q + 1, sizeof newer);
        std::memcpy(&older, Before + q + 1 - m, sizeof older);
        const Pair counts = reinterpret_cast<Pair>((newer - older) | exponent) - offset;
        std::memcpy(pdAt + q, &counts, sizeof counts);
    }
    if (q < uEnd)
        pdAt[q] = ExactDouble(static_cast<DWORD>(Before[q + 1] - Before[q + 1 - m]));
}

// HHV and LLV. The per-bar fold from the oldest value keeps its value unless the next one is
// strictly better (a NaN is never better, and a NaN held stays), which is what Choose does.
// Short windows are folded so, window by window. Longer ones use that over values that are numbers
// the fold picks the earliest of the best, an associative choice: a window is the choice
// between the rest of its first block and the start of its second (blocks of n bars from bar
// 0), each folded once per block. A NaN is passed over by the fold except from the oldest
// slot, where it starts the fold and stays: NaNs are folded as the worst value there is (an
// infinity, of the same bits as a real one) and the oldest slot is looked at on its own. x
// holds the values from bar uFirst on; pdScratch room for three arrays of its length.
template <bool bMax>
void Extremes(const double* x, UINT uFirst, UINT p, UINT uEnd, int64_t n, double* pdScratch, double* pdOut)
{
    constexpr double dWorst = bMax ? -HUGE_VAL : HUGE_VAL;
    // The earlier value unless the later one is strictly better (of doubles, or lane by lane).
    auto Choose = [](auto dEarlier, auto dLater) {
        if (bMax)
            return dLater > dEarlier ? dLater : dEarlier;
        return dLater < dEarlier ? dLater : dEarlier;
    };
    const double* const X = x - uFirst; // indexed by bar
    double* const pdAt = pdOut - p;
    // Growing from bar 0 (for n = 0 throughout): the fold so far.
    const UINT m = n == 0 ? UINT_MAX : static_cast<UINT>(n);
    UINT q = p;
    if (q + 1 < m) {
        double dAcc = X[0];
        for (UINT i = 1; i < q; i++)
            dAcc = Choose(dAcc, X[i]);
        for (; q < uEnd && q + 1 < m; q++) {
            dAcc = q == 0 ? X[0] : Choose(dAcc, X[q]);
            pdAt[q] = dAcc;
        }
    }
    if (q >= uEnd)
        return;
    if (m <= 8) {
        // The window's length known to the compiler, so that the fold is unrolled.
        auto fold = [&](auto length) {
            constexpr UINT M = decltype(length)::value;
            auto foldWindow = [&]<UINT... I>(const double* w, std::integer_sequence<UINT, I...>) {
                double dAcc = w[0];
                ((dAcc = Choose(dAcc, w[I + 1])), ...);
                return dAcc;
            };
            // Two windows at a time, a lane each.
            auto foldWindows = [&]<UINT... I>(const double* w, std::integer_sequence<UINT, I...>) {
                auto At = [w](UINT k) {
                    Pair v;
                    std::memcpy(&v, w + k, sizeof v);
                    return v;
                };
                Pair acc = At(0);
                ((acc = Choose(acc, At(I + 1))), ...);
                return acc;
            };
            for (; q + 2 <= uEnd; q += 2) {
                const Pair extremes = foldWindows(X + q + 1 - M, std::make_integer_sequence<UINT, M - 1>());
                std::memcpy(pdAt + q, &extremes, sizeof extremes);
            }
            for (; q < uEnd; q++)
                pdAt[q] = foldWindow(X + q + 1 - M, std::make_integer_sequence<UINT, M - 1>());
        };
        // From 8 down to the window's length.
        auto dispatch = [&](auto self, auto length) {
            constexpr UINT M = decltype(length)::value;
            if constexpr (M == 1)
                fold(length);
            else if (m == M)
                fold(length);
            else
                self(self, std::integral_constant<UINT, M - 1>());
        };
        dispatch(dispatch, std::integral_constant<UINT, 8>());
        return;
    }
    // Full windows from q on, starting at bars from q + 1 - m on.
    const UINT uLow = q + 1 - m;
    double* const H = pdScratch - uLow; // fold from the block's first bar to this one
    double* const T = H + (uEnd - uLow); // fold from this bar to the block's last one
    // Whether a NaN is among the values, two at a time.
    Lanes nan = {};
    UINT k = uLow;
    for (; k + 2 <= uEnd; k += 2) {
        Pair v;
        std::memcpy(&v, X + k, sizeof v);
        nan |= reinterpret_cast<Lanes>(v != v);
    }
    bool bNan = (nan[0] | nan[1]) != 0;
    for (; k < uEnd; k++)
        bNan = bNan || X[k] != X[k];
    // The values, NaN made the worst (a copy only when there is one).
    const double* V = X;
    if (bNan) {
        double* const pdMapped = T + (uEnd - uLow);
        for (UINT i = uLow; i < uEnd; i++)
            pdMapped[i] = X[i] != X[i] ? dWorst : X[i];
        V = pdMapped;
    }
    // The folds of a block, bars uFrom .. uTo - 1.
    auto Block = [&](UINT uFrom, UINT uTo) {
        H[uFrom] = V[uFrom];
        for (UINT i = uFrom + 1; i < uTo; i++)
            H[i] = Choose(H[i - 1], V[i]);
        T[uTo - 1] = V[uTo - 1];
        for (UINT i = uTo - 1; i-- > uFrom;)
            T[i] = Choose(V[i], T[i + 1]);
    };
    UINT uBlock = uLow - uLow % m;
    Block(uLow, std::min(uBlock + m, uEnd));
    // Whole blocks four at a time: their folds are independent, so their steps overlap.
    for (uBlock += m; uBlock + 4 * m <= uEnd; uBlock += 4 * m) {
        const UINT b0 = uBlock, b1 = b0 + m, b2 = b1 + m, b3 = b2 + m;
        double h0 = V[b0], h1 = V[b1], h2 = V[b2], h3 = V[b3];
        H[b0] = h0, H[b1] = h1, H[b2] = h2, H[b3] = h3;
        for (UINT i = 1; i < m; i++) {
            H[b0 + i] = h0 = Choose(h0, V[b0 + i]);
            H[b1 + i] = h1 = Choose(h1, V[b1 + i]);
            H[b2 + i] = h2 = Choose(h2, V[b2 + i]);
            H[b3 + i] = h3 = Choose(h3, V[b3 + i]);
        }
        double t0 = V[b1 - 1], t1 = V[b2 - 1], t2 = V[b3 - 1], t3 = V[b3 + m - 1];
        T[b1 - 1] = t0, T[b2 - 1] = t1, T[b3 - 1] = t2, T[b3 + m - 1] = t3;
        for (UINT i = m - 1; i-- > 0;) {
            T[b0 + i] = t0 = Choose(V[b0 + i], t0);
            T[b1 + i] = t1 = Choose(V[b1 + i], t1);
            T[b2 + i] = t2 = Choose(V[b2 + i], t2);
            T[b3 + i] = t3 = Choose(V[b3 + i], t3);
        }
    }
    for (; uBlock < uEnd; uBlock += m)
        Block(uBlock, std::min(uBlock + m, uEnd));
    // The window of bar q: the rest of its first block (at its oldest bar) and the start of
    // its last (at q); the two are one block when the window starts one.
    for (UINT i = q; i < uEnd; i++)
        pdAt[i] = Choose(T[i + 1 - m], H[i]);
    if (bNan) {
        for (UINT i = q; i < uEnd; i++) {
            const double dOldest = X[i + 1 - m];
            if (dOldest != dOldest)
                pdAt[i] = dOldest;
        }
    }
}

// SMA, EMA and DMA over a pass: y(q) = (A y(q - 1) + B x(q)) / C from y(0) = x(0), the
// operations of the per-bar steps (EmaStep, SmaStep, DmaStep; DMA's C is 1, by which a division
// changes nothing), the quotient from C's reciprocal where that gives the division's bits
// (mqindexquotient.h). A pass of a history continues from the value a pass before it kept (the
// argument then reads nothing but this instrument's bars and what is computed from them, and
// the bars up to the kept one are unchanged: an incremental pass starts after it); each pass
// keeps its value three bars before its end, the bar before the next incremental pass's start.
struct Recursion {
    enum Form { Steps, First, Zero }; // the recursion; x(0) throughout; 0 throughout
    Form eForm;
    double dA;
    double dB;
    double dC;
    double dReciprocal; // 1 / C when the quotients by C come from it, else 0
    double adWeights[2]; // the arguments that made A, B and C, kept with the value
    CMqIndexFunctionParam* pifp;
    UINT uFirst; // x's first bar: 0, or the bar after the kept value
    double dKept; // the kept value, when uFirst > 0
    const double* x; // null when the argument is a price read in the loop:
    const BYTE* pPrice; // that price field of bar 0
    double dRate;
};

// x(b) when the argument is a price read in the loop, as ReadFieldColumn gives it.
inline double PriceAt(const Recursion& r, UINT b)
{
    DWORD u;
    std::memcpy(&u, r.pPrice + sizeof(BarRecord) * b, sizeof u);
    return ExactDouble(u) / r.dRate;
}

// The recursion of a call; iSlot the scratch its argument is read into, -1 for none (the caller
// gives the argument). bPriceInLoop: a price argument is left to RunRecursion's loop, which
// converts each price while the step before it is computed.
Recursion PrepareRecursion(WindowSeriesKind kind, const CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp, int iSlot,
    bool bPriceInLoop = false)
{
    Recursion r {};
    r.pifp = pifp;
    CMqIndexFunctionParam* pWeight = NextArgument(pifp);
    const double dWeight = EvaluateArgument(ppp, pWeight);
    if (kind == WS_EMA) {
        const double dN = EmaLength(dWeight);
        r = { Recursion::Steps, dN - 1.0, 2.0, dN + 1.0, 0.0, { dN, 0.0 }, pifp, 0, 0.0, nullptr, nullptr, 0.0 };
    } else if (kind == WS_DMA) {
        const double a = dWeight;
        r = { a > 0.0 && a <= 1.0 ? Recursion::Steps : Recursion::First, 1.0 - a, a, 1.0, 0.0, { a, 0.0 }, pifp, 0, 0.0, nullptr,
            nullptr, 0.0 };
    } else {
        const double n = dWeight > 0.0 ? SmoothingLength(dWeight) : 0.0;
        double m = 0.0;
        if (n == 0.0 || !SmaWeightsValid(n, m = EvaluateArgument(ppp, NextArgument(pWeight)))) {
            r.eForm = Recursion::Zero;
            return r;
        }
        r = { Recursion::Steps, n - m, m, n, 0.0, { n, m }, pifp, 0, 0.0, nullptr, nullptr, 0.0 };
    }
    if (r.dC != 1.0 && ReciprocalQuotientsInUse() && ReciprocalDivides(r.dC))
        r.dReciprocal = 1.0 / r.dC;
    const UINT uHistory = ppp->pIndex->m_uHistorySerial;
    if (!pifp->m_bReadsReference && uHistory != 0 && pifp->m_uResumeHistory == uHistory
        && pifp->m_uResumePos < ppp->uPosition && std::memcmp(pifp->m_adResumeWeights, r.adWeights, sizeof r.adWeights) == 0) {
        r.uFirst = pifp->m_uResumePos + 1;
        r.dKept = pifp->m_dResumeValue;
    }
    if (iSlot < 0)
        return r;
    const CMqIndexFunction* pCall = pifp->m_pOnlyCall;
    if (bPriceInLoop && pifp->m_byOperand == EO_CALL && pCall->ReadsBarField() && pCall->m_bPriceField) {
        r.pPrice = reinterpret_cast<const BYTE*>(ppp->pData) + pCall->m_byFieldOffset;
        r.dRate = ppp->uPriceRate;
        return r;
    }
    // x(0) alone makes the first form.
    const UINT uEnd = r.eForm == Recursion::First && r.uFirst == 0 ? 1 : ppp->uDataCount;
    double* x = Scratch(uEnd - r.uFirst, iSlot);
    ReadArgument(ppp, pifp, r.uFirst, uEnd, x);
    r.x = x;
    return r;
}

// The bar whose value a pass keeps for the next: three bars before its end, when the pass
// computes it; UINT_MAX when none.
UINT KeptBar(const CMqIndexHelper* ppp)
{
    const UINT uEnd = ppp->uDataCount;
    return ppp->pIndex->m_uHistorySerial == 0 || uEnd < 3 || uEnd - 3 < ppp->uPosition ? UINT_MAX : uEnd - 3;
}

void Keep(const CMqIndexHelper* ppp, const Recursion& r, double dValue)
{
    r.pifp->m_uResumeHistory = ppp->pIndex->m_uHistorySerial;
    r.pifp->m_uResumePos = KeptBar(ppp);
    r.pifp->m_dResumeValue = dValue;
    std::memcpy(r.pifp->m_adResumeWeights, r.adWeights, sizeof r.adWeights);
}

// Keeps the value of the kept bar for the next pass, from the pass's results.
void KeepForNextPass(const CMqIndexHelper* ppp, const Recursion& r, const double* pdOut)
{
    const UINT uKept = KeptBar(ppp);
    if (uKept != UINT_MAX)
        Keep(ppp, r, pdOut[uKept - ppp->uPosition]);
}

// The loops of the recursions are built twice: for any processor, dividing, and for those with
// FMA, where a quotient may come from the divisor's reciprocal (dReciprocal not 0). The file is
// compiled without contraction, so both make the same products and sums.
#if defined(__x86_64__)
#define MQ_FMA_BUILD __attribute__((target("fma"), flatten))
#else
#define MQ_FMA_BUILD
#endif

// The quotient of a step.
template <bool bFma>
[[gnu::always_inline]] inline double Quotient(const Recursion& r, double d)
{
    if constexpr (bFma)
        if (r.dReciprocal != 0.0)
            return ReciprocalQuotient(d, r.dC, r.dReciprocal);
    return d / r.dC;
}

// One step; DMA's division by 1 is left out.
template <bool bFma>
[[gnu::always_inline]] inline double Step(const Recursion& r, double y, double x)
{
    const double d = r.dA * y + r.dB * x;
    return r.dC == 1.0 ? d : Quotient<bFma>(r, d);
}

// The first value of a recursion and the bar of its first step.
inline double Start(const Recursion& r, UINT* puNext)
{
    if (r.uFirst != 0) {
        *puNext = r.uFirst;
        return r.dKept;
    }
    *puNext = 1;
    return r.x ? r.x[0] : PriceAt(r, 0);
}

// The steps of a recursion from y at bar q on, the results at bars p .. uEnd - 1 into pdOut.
template <bool bFma>
[[gnu::always_inline]] inline void RunSteps(const Recursion& r, double y, UINT q, UINT p, UINT uEnd, double* pdOut)
{
    auto loop = [&](auto step, auto X) {
        for (; q < p; q++)
            y = step(y, X(q));
        for (; q < uEnd; q++) {
            y = step(y, X(q));
            pdOut[q - p] = y;
        }
    };
    auto run = [&](auto step) {
        if (r.x)
            loop(step, [x = r.x - r.uFirst](UINT b) { return x[b]; });
        else
            loop(step, [pPrice = r.pPrice, dRate = r.dRate](UINT b) {
                DWORD u;
                std::memcpy(&u, pPrice + sizeof(BarRecord) * b, sizeof u);
                return ExactDouble(u) / dRate;
            });
    };
    const double a = r.dA, b = r.dB, c = r.dC;
    if constexpr (bFma) {
        const double dReciprocal = r.dReciprocal;
        run([a, b, c, dReciprocal](double y0, double x0) { return ReciprocalQuotient(a * y0 + b * x0, c, dReciprocal); });
    } else if (c == 1.0) {
        run([a, b](double y0, double x0) { return a * y0 + b * x0; });
    } else {
        run([a, b, c](double y0, double x0) { return (a * y0 + b * x0) / c; });
    }
}

void RunStepsPlain(const Recursion& r, double y, UINT q, UINT p, UINT uEnd, double* pdOut)
{
    RunSteps<false>(r, y, q, p, uEnd, pdOut);
}

// For a recursion whose quotients come from the reciprocal.
MQ_FMA_BUILD void RunStepsFma(const Recursion& r, double y, UINT q, UINT p, UINT uEnd, double* pdOut)
{
    RunSteps<true>(r, y, q, p, uEnd, pdOut);
}

// The results at bars p .. uEnd - 1 into pdOut.
void RunRecursion(const CMqIndexHelper* ppp, const Recursion& r, double* pdOut)
{
    const UINT p = ppp->uPosition;
    const UINT uEnd = ppp->uDataCount;
    if (r.eForm != Recursion::Steps) {
        const double d = r.eForm == Recursion::Zero ? 0.0 : r.uFirst != 0 ? r.dKept : r.x ? r.x[0] : PriceAt(r, 0);
        std::fill(pdOut, pdOut + (uEnd - p), d);
        if (r.eForm == Recursion::First)
            KeepForNextPass(ppp, r, pdOut);
        return;
    }
    UINT q;
    const double y = Start(r, &q);
    if (q == 1 && p == 0)
        pdOut[0] = y;
    if (r.dReciprocal != 0.0)
        RunStepsFma(r, y, q, p, uEnd, pdOut);
    else
        RunStepsPlain(r, y, q, p, uEnd, pdOut);
    KeepForNextPass(ppp, r, pdOut);
}

// The steps of two recursions from y1 and y2 at bar q on, in one loop.
template <bool bFma>
[[gnu::always_inline]] inline void RunStepPair(const Recursion& r1, const Recursion& r2, double y1, double y2, UINT q, UINT p,
    UINT uEnd, double* pdOut1, double* pdOut2)
{
    const double* x1 = r1.x - r1.uFirst;
    const double* x2 = r2.x - r2.uFirst;
    for (; q < p; q++) {
        y1 = Step<bFma>(r1, y1, x1[q]);
        y2 = Step<bFma>(r2, y2, x2[q]);
    }
    for (; q < uEnd; q++) {
        y1 = Step<bFma>(r1, y1, x1[q]);
        y2 = Step<bFma>(r2, y2, x2[q]);
        pdOut1[q - p] = y1;
        pdOut2[q - p] = y2;
    }
}

void RunStepPairPlain(const Recursion& r1, const Recursion& r2, double y1, double y2, UINT q, UINT p, UINT uEnd, double* pdOut1,
    double* pdOut2)
{
    RunStepPair<false>(r1, r2, y1, y2, q, p, uEnd, pdOut1, pdOut2);
}

MQ_FMA_BUILD void RunStepPairFma(const Recursion& r1, const Recursion& r2, double y1, double y2, UINT q, UINT p, UINT uEnd,
    double* pdOut1, double* pdOut2)
{
    RunStepPair<true>(r1, r2, y1, y2, q, p, uEnd, pdOut1, pdOut2);
}

// Two recursions of one pass in one loop, so that the steps of one run while the other's wait;
// each gets the operations RunRecursion gives it. False when they do not start alike.
bool RunRecursions(const CMqIndexHelper* ppp, const Recursion& r1, const Recursion& r2, double* pdOut1, double* pdOut2)
{
    if (r1.eForm != Recursion::Steps || r2.eForm != Recursion::Steps || r1.uFirst != r2.uFirst)
        return false;
    const UINT p = ppp->uPosition;
    const UINT uEnd = ppp->uDataCount;
    UINT q;
    const double y1 = Start(r1, &q);
    const double y2 = Start(r2, &q);
    if (q == 1 && p == 0) {
        pdOut1[0] = y1;
        pdOut2[0] = y2;
    }
    if (r1.dReciprocal != 0.0 || r2.dReciprocal != 0.0)
        RunStepPairFma(r1, r2, y1, y2, q, p, uEnd, pdOut1, pdOut2);
    else
        RunStepPairPlain(r1, r2, y1, y2, q, p, uEnd, pdOut1, pdOut2);
    KeepForNextPass(ppp, r1, pdOut1);
    KeepForNextPass(ppp, r2, pdOut2);
    return true;
}

// The line a recursion of the next line reads: one recursion, or two joined by an operator.
struct Line {
    const Recursion* pFirst;
    const Recursion* pSecond; // null for one
    BYTE byOperator; // OP_ADD, OP_SUB or OP_MUL
};

template <BYTE byOperator>
inline double Join(double l, double r)
{
    if constexpr (byOperator == OP_ADD)
        return l + r;
    else if constexpr (byOperator == OP_SUB)
        return l - r;
    else
        return l * r;
}

// The line and a recursion r of it in one loop: r's step at q follows the line's value at q.
// The operator is a parameter (0: the first recursion alone).
template <BYTE byOperator, bool bFma>
[[gnu::always_inline]] inline void RunChainedLoop(const CMqIndexHelper* ppp, const Line& line, const Recursion& r, double* pdLine, double* pdOut)
{
    const UINT p = ppp->uPosition;
    const UINT uEnd = ppp->uDataCount;
    const Recursion& r1 = *line.pFirst;
    UINT q;
    double y1 = Start(r1, &q);
    const double* x1 = r1.x - r1.uFirst;
    double y2 = 0.0;
    const double* x2 = nullptr;
    if constexpr (byOperator != 0) {
        y2 = Start(*line.pSecond, &q);
        x2 = line.pSecond->x - line.pSecond->uFirst;
    }
    auto Value = [&] {
        if constexpr (byOperator != 0)
            return Join<byOperator>(y1, y2);
        else
            return y1;
    };
    double y = r.uFirst != 0 ? r.dKept : Value();
    if (q == 1 && p == 0) {
        pdLine[0] = Value();
        pdOut[0] = y;
    }
    const UINT uKept = KeptBar(ppp);
    for (; q < uEnd; q++) {
        y1 = Step<bFma>(r1, y1, x1[q]);
        if constexpr (byOperator != 0)
            y2 = Step<bFma>(*line.pSecond, y2, x2[q]);
        const double d = Value();
        y = Step<bFma>(r, y, d);
        if (q >= p) {
            pdLine[q - p] = d;
            pdOut[q - p] = y;
        }
        if (q == uKept) {
            Keep(ppp, r1, y1);
            if constexpr (byOperator != 0)
                Keep(ppp, *line.pSecond, y2);
            Keep(ppp, r, y);
        }
    }
}

template <BYTE byOperator>
void RunChainedPlain(const CMqIndexHelper* ppp, const Line& line, const Recursion& r, double* pdLine, double* pdOut)
{
    RunChainedLoop<byOperator, false>(ppp, line, r, pdLine, pdOut);
}

template <BYTE byOperator>
MQ_FMA_BUILD void RunChainedFma(const CMqIndexHelper* ppp, const Line& line, const Recursion& r, double* pdLine, double* pdOut)
{
    RunChainedLoop<byOperator, true>(ppp, line, r, pdLine, pdOut);
}

template <BYTE byOperator>
void RunChainedBuild(const CMqIndexHelper* ppp, const Line& line, const Recursion& r, double* pdLine, double* pdOut)
{
    if (line.pFirst->dReciprocal != 0.0 || (line.pSecond && line.pSecond->dReciprocal != 0.0) || r.dReciprocal != 0.0)
        RunChainedFma<byOperator>(ppp, line, r, pdLine, pdOut);
    else
        RunChainedPlain<byOperator>(ppp, line, r, pdLine, pdOut);
}

// False when the recursions do not start alike.
bool RunChained(const CMqIndexHelper* ppp, const Line& line, const Recursion& r, double* pdLine, double* pdOut)
{
    const Recursion* apAll[] = { line.pFirst, line.pSecond ? line.pSecond : line.pFirst, &r };
    for (const Recursion* pr : apAll)
        if (pr->eForm != Recursion::Steps || pr->uFirst != r.uFirst)
            return false;
    if (!line.pSecond)
        RunChainedBuild<0>(ppp, line, r, pdLine, pdOut);
    else if (line.byOperator == OP_ADD)
        RunChainedBuild<OP_ADD>(ppp, line, r, pdLine, pdOut);
    else if (line.byOperator == OP_SUB)
        RunChainedBuild<OP_SUB>(ppp, line, r, pdLine, pdOut);
    else
        RunChainedBuild<OP_MUL>(ppp, line, r, pdLine, pdOut);
    return true;
}

} // namespace

namespace {

// The per-bar path's values at bars ppp->uPosition .. ppp->uDataCount - 1 into pdOut; false,
// nothing written, when this call or this run does not allow it.
// The built-in's own list lets go of earlier runs' records, as at any call of it.
void PurgeEarlierRuns(WindowSeriesKind kind, const CMqIndexHelper* ppp, const CMqIndexFunctionParam* pifp)
{
    static CCacheList* const apLists[] = { &g_LlvCache, &g_HhvCache, &g_SumCache, &g_CountCache, &g_MaCache, &g_AveDevCache,
        &g_DevSqCache, &g_VarCache, &g_VarPCache, &g_VarCache, &g_VarPCache, &g_SmaCache, &g_EmaCache, &g_DmaCache };
    apLists[kind]->Find(ppp, pifp);
}

// Whether this call and this run allow the whole-run results; when they do, the built-in's
// list lets go of earlier runs' records.
bool SeriesAllowed(WindowSeriesKind kind, CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    if (IsPlainCalculation())
        return false;
    if (pifp->m_bySeriesPath == SP_UNDECIDED)
        Decide(pifp);
    if (pifp->m_bySeriesPath != SP_SERIES || !VariablesFinal(ppp, pifp))
        return false;
    PurgeEarlierRuns(kind, ppp, pifp);
    return true;
}

bool BuildWindowSeries(WindowSeriesKind kind, CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp, double* pdOut)
{
    if (!SeriesAllowed(kind, ppp, pifp))
        return false;
    const UINT p = ppp->uPosition;
    const UINT uEnd = ppp->uDataCount;
    if (kind >= WS_SMA) {
        RunRecursion(ppp, PrepareRecursion(kind, ppp, pifp, 0, true), pdOut);
        return true;
    }
    int64_t n;
    if (!NonNegativeLength(ppp, EvaluateArgument(ppp, NextArgument(pifp)), &n))
        return false;
    if (kind >= WS_AVEDEV) {
        const UINT uFirst = DeviationFirstBar(p, static_cast<UINT>(n));
        double* pdX = Scratch(uEnd - uFirst);
        ReadArgument(ppp, pifp, uFirst, uEnd, pdX);
        // A price is a whole number over the rate: never too large or too small to square.
        const CMqIndexFunction* pCall = pifp->m_pOnlyCall;
        const bool bPrices = pifp->m_byOperand == EO_CALL && pCall->ReadsBarField() && pCall->m_bPriceField;
        DeviationSeries(static_cast<DeviationKind>(kind - WS_AVEDEV), pdX - uFirst, p, uEnd, static_cast<UINT>(n), pdOut,
            !bPrices);
        return true;
    }
    // COUNT's totals are exact, whatever their order: only SUM and MA follow the per-bar totals.
    const bool bSum = kind == WS_SUM || kind == WS_MA;
    if (bSum && n > kWindowSlots) {
        // Too long for the per-bar record: that path computes each window afresh. Prices are read
        // with their span.
        const UINT uFirst = LongSumFirstBar(p, static_cast<UINT>(n));
        double* pdX = Scratch(uEnd - uFirst);
        ValueSpan span;
        const bool bSpan = ReadArgument(ppp, pifp, uFirst, uEnd, pdX, &span);
        (kind == WS_MA ? LongSums<true> : LongSums<false>)(pdX - uFirst, p, uEnd, static_cast<UINT>(n), pdOut,
            bSpan ? &span : nullptr);
        return true;
    }
    const UINT uFirst = bSum && n != 0 ? TotalFirstBar(p, static_cast<UINT>(n)) : WindowStart(p, n);
    const UINT uRead = uEnd - uFirst;
    if (kind == WS_COUNT) {
        thread_local std::vector<uint64_t> s_before;
        if (s_before.size() < uRead + 1)
            s_before.resize(uRead + 1);
        CountBefore(ppp, pifp, uFirst, uEnd, s_before.data());
        Counts(s_before.data(), uFirst, p, uEnd, n, pdOut);
        return true;
    }
    if (bSum) {
        (kind == WS_MA ? Sums<true> : Sums<false>)(ppp, pifp, uFirst, p, uEnd, n, pdOut);
        return true;
    }
    double* pdX = Scratch(4 * static_cast<size_t>(uRead));
    ReadArgument(ppp, pifp, uFirst, uEnd, pdX);
    if (kind == WS_LLV)
        Extremes<false>(pdX, uFirst, p, uEnd, n, pdX + uRead, pdOut);
    else
        Extremes<true>(pdX, uFirst, p, uEnd, n, pdX + uRead, pdOut);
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
    // Every bar of the pass gets its value.
    double* pdOut = static_cast<double*>(EMemAllocUnfilled(sizeof(double) * (uEnd - p)));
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
    static const struct {
        FunctionEvaluator pfn;
        WindowSeriesKind kind;
    } kKinds[] = { { EvalLlv, WS_LLV }, { EvalHhv, WS_HHV }, { EvalSum, WS_SUM }, { EvalCount, WS_COUNT }, { EvalMa, WS_MA },
        { EvalAveDev, WS_AVEDEV }, { EvalDevSq, WS_DEVSQ }, { EvalVar, WS_VAR }, { EvalVarP, WS_VARP }, { EvalStd, WS_STD },
        { EvalStdP, WS_STDP }, { EvalSma, WS_SMA }, { EvalEma, WS_EMA }, { EvalDma, WS_DMA } };
    for (const auto& k : kKinds)
        if (k.pfn == pfn) {
            *pbWindow = true;
            return k.kind;
        }
    *pbWindow = false;
    return WS_MA;
}

UINT ArgumentCount(WindowSeriesKind kind)
{
    return kind == WS_SMA ? 3 : 2;
}

// Whether two calls of one built-in have the same simple arguments (constants, parameters,
// variables, bar fields), so that their whole-run results are the same.
bool SameSimpleCall(const CMqIndexFunction* pA, const CMqIndexFunction* pB)
{
    if (pA->m_pfnEvaluate != pB->m_pfnEvaluate)
        return false;
    const CMqIndexFunctionParam* a = pA->m_pArguments;
    const CMqIndexFunctionParam* b = pB->m_pArguments;
    for (; a && b; a = a->m_pNext, b = b->m_pNext) {
        if (a->m_byOperand != b->m_byOperand)
            return false;
        switch (a->m_byOperand) {
        case EO_CONSTANT:
            if (std::memcmp(&a->m_dConstant, &b->m_dConstant, sizeof(double)) != 0)
                return false;
            break;
        case EO_PARAM:
        case EO_VARIABLE:
            if (a->m_pExpression[0].uIndex != b->m_pExpression[0].uIndex)
                return false;
            break;
        case EO_CALL:
            if (!a->m_pOnlyCall->ReadsBarField() || !b->m_pOnlyCall->ReadsBarField()
                || a->m_pOnlyCall->m_byFieldOffset != b->m_pOnlyCall->m_byFieldOffset
                || a->m_pOnlyCall->m_bPriceField != b->m_pOnlyCall->m_bPriceField)
                return false;
            break;
        default:
            return false;
        }
    }
    return !a && !b;
}

// Whole-run results of window calls that a later line of the same calculation makes again.
struct TwinResults {
    const CMqIndex* pIndex;
    UINT uPass; // CMqIndex::m_uPassSerial
    UINT uFirst; // the results are those of bars uFirst .. uEnd - 1
    UINT uEnd;
    const CMqIndexFunction* pCall;
    std::vector<double> values;
};

std::vector<TwinResults>& Twins()
{
    thread_local std::vector<TwinResults> s_twins;
    return s_twins;
}

// Whether an expression calls a built-in as pCall does.
bool CallsAlike(const CMqIndexExpression* pExpr, const CMqIndexFunction* pCall)
{
    if (!pExpr)
        return false;
    for (UINT i = 0; i < pExpr->m_uExpressionLen; i++) {
        const PostfixItem& item = pExpr->m_pExpression[i];
        if (item.byKind != PI_FUNCTION)
            continue;
        const CMqIndexFunction* pOther = pExpr->GetFunction(item.uIndex);
        if (pOther && SameSimpleCall(pOther, pCall))
            return true;
    }
    return false;
}

// The results of a window call already built in this calculation for a line before; null when
// there are none or the call may not take them.
const double* TwinOf(WindowSeriesKind kind, CMqIndexHelper* ppp, const CMqIndexFunction* pCall)
{
    const CMqIndex* pIndex = ppp->pIndex;
    for (const TwinResults& t : Twins())
        if (t.pIndex == pIndex && t.uPass == pIndex->m_uPassSerial && t.uFirst == ppp->uPosition && t.uEnd == ppp->uDataCount
            && SameSimpleCall(t.pCall, pCall))
            return SeriesAllowed(kind, ppp, pCall->m_pArguments) ? t.values.data() : nullptr;
    return nullptr;
}

// Keeps the results of a window call a later line or a drawing item makes again.
void KeepForLaterLines(const CMqIndexHelper* ppp, const CMqIndexFunction* pCall, const double* pdValues)
{
    const CMqIndex* pIndex = ppp->pIndex;
    const CMqIndexVariable* pCalcing = pIndex->m_pVariableCalcing;
    if (!pCalcing)
        return;
    bool bLater = false;
    for (const CMqIndexVariable* pVar = pCalcing->m_pNext; pVar && !bLater; pVar = pVar->m_pNext)
        bLater = CallsAlike(pVar->m_pIndexExpression, pCall);
    for (const CMqIndexDraw* pDraw = pIndex->m_pFirstDraw; pDraw && !bLater; pDraw = pDraw->m_pNext) {
        bLater = CallsAlike(pDraw->m_pCondition, pCall);
        for (const CMqIndexExpression* pArg : pDraw->m_apArgs)
            bLater = bLater || CallsAlike(pArg, pCall);
    }
    if (!bLater)
        return;
    // In the room of results of an earlier calculation, when there is one.
    std::vector<TwinResults>& twins = Twins();
    auto it = std::find_if(twins.begin(), twins.end(),
        [pIndex](const TwinResults& t) { return t.pIndex != pIndex || t.uPass != pIndex->m_uPassSerial; });
    if (it == twins.end())
        it = twins.insert(twins.end(), TwinResults {});
    it->pIndex = pIndex;
    it->uPass = pIndex->m_uPassSerial;
    it->uFirst = ppp->uPosition;
    it->uEnd = ppp->uDataCount;
    it->pCall = pCall;
    it->values.assign(pdValues, pdValues + (ppp->uDataCount - ppp->uPosition));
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
            const WindowSeriesKind kind = KindOf(pCall->m_pfnEvaluate, &bWindow);
            if (bWindow) {
                if (!pCall->m_pArguments || !HasArguments(pCall->m_pArguments, ArgumentCount(kind)))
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
    // The window calls' results first, each over the whole pass, as their first call builds them;
    // smoothed averages two at a time.
    const size_t nRead = ppp->uDataCount - ppp->uPosition;
    // Only a line's calculation comes here, one at a time.
    double* const pdWindows = WindowScratch(nRead * uWindows);
    std::vector<const double*> prebuilt(uLen, nullptr);
    UINT uWindow = 0;
    Recursion pending {};
    double* pdPending = nullptr;
    for (UINT i = 0; i < uLen; i++) {
        const PostfixItem& item = pExpr->m_pExpression[i];
        if (item.byKind != PI_FUNCTION)
            continue;
        const CMqIndexFunction* pCall = pExpr->GetFunction(item.uIndex);
        bool bWindow;
        WindowSeriesKind kind = KindOf(pCall->m_pfnEvaluate, &bWindow);
        if (!bWindow)
            continue;
        CMqIndexFunctionParam* pifp = pCall->m_pArguments;
        CheckCall(ppp, pifp, ArgumentCount(kind));
        // A call written twice (LLV(L,9) in a quotient's numerator and denominator) is built once.
        UINT uSame = 0;
        while (uSame < i
            && !(prebuilt[uSame] && prebuilt[uSame] != pdPending
                && SameSimpleCall(pCall, pExpr->GetFunction(pExpr->m_pExpression[uSame].uIndex))))
            uSame++;
        if (uSame < i && SeriesAllowed(kind, ppp, pifp)) {
            prebuilt[i] = prebuilt[uSame];
            continue;
        }
        if (kind < WS_SMA) {
            if (const double* pdTwin = TwinOf(kind, ppp, pCall)) {
                prebuilt[i] = pdTwin;
                continue;
            }
            double* pdColumn = pdWindows + nRead * uWindow++;
            prebuilt[i] = pdColumn;
            if (!BuildWindowSeries(kind, ppp, pifp, pdColumn))
                return false;
            KeepForLaterLines(ppp, pCall, pdColumn);
            continue;
        }
        double* pdColumn = pdWindows + nRead * uWindow++;
        prebuilt[i] = pdColumn;
        if (!SeriesAllowed(kind, ppp, pifp))
            return false;
        Recursion r = PrepareRecursion(kind, ppp, pifp, pdPending ? 2 : 1);
        if (!pdPending) {
            pending = r;
            pdPending = pdColumn;
            continue;
        }
        if (!RunRecursions(ppp, pending, r, pdPending, pdColumn)) {
            RunRecursion(ppp, pending, pdPending);
            RunRecursion(ppp, r, pdColumn);
        }
        pdPending = nullptr;
    }
    if (pdPending)
        RunRecursion(ppp, pending, pdPending);
    return EvaluateColumns(ppp, pExpr, ppp->uPosition, ppp->uDataCount, pdOut, prebuilt.data());
}

bool FillWindowSeries(CMqIndexHelper* ppp, const CMqIndexFunction* pCall, double* pdOut)
{
    bool bWindow;
    WindowSeriesKind kind = KindOf(pCall->m_pfnEvaluate, &bWindow);
    if (!bWindow)
        return false;
    CMqIndexFunctionParam* pifp = pCall->m_pArguments;
    CheckCall(ppp, pifp, ArgumentCount(kind));
    if (kind < WS_SMA)
        if (const double* pdTwin = TwinOf(kind, ppp, pCall)) {
            std::copy(pdTwin, pdTwin + (ppp->uDataCount - ppp->uPosition), pdOut);
            return true;
        }
    if (!BuildWindowSeries(kind, ppp, pifp, pdOut))
        return false;
    if (kind < WS_SMA)
        KeepForLaterLines(ppp, pCall, pdOut);
    return true;
}

bool FillSmoothedPair(CMqIndexHelper* ppp, const CMqIndexExpression* pExpr, UINT uVariable, const CMqIndexFunction* pNextCall,
    double* pdOut, double* pdNextOut)
{
    if (IsPlainCalculation())
        return false;
    // The line: one smoothed average, or two joined by +, - or *.
    const CMqIndexFunction* apCalls[2] = {};
    BYTE byOperator = 0;
    if (pExpr->m_byOperand == EO_CALL) {
        apCalls[0] = pExpr->m_pOnlyCall;
    } else if (pExpr->m_byOperand == EO_GENERAL && pExpr->m_uExpressionLen == 3 && pExpr->m_pExpression[0].byKind == PI_FUNCTION
        && pExpr->m_pExpression[1].byKind == PI_FUNCTION && pExpr->m_pExpression[2].byKind == PI_OPERATOR) {
        byOperator = pExpr->m_pExpression[2].byOperator;
        if (byOperator != OP_ADD && byOperator != OP_SUB && byOperator != OP_MUL)
            return false;
        apCalls[0] = pExpr->GetFunction(pExpr->m_pExpression[0].uIndex);
        apCalls[1] = pExpr->GetFunction(pExpr->m_pExpression[1].uIndex);
    } else {
        return false;
    }
    bool bWindow;
    const WindowSeriesKind nextKind = KindOf(pNextCall->m_pfnEvaluate, &bWindow);
    if (!bWindow || nextKind < WS_SMA)
        return false;
    CMqIndexFunctionParam* pNext = pNextCall->m_pArguments;
    CheckCall(ppp, pNext, ArgumentCount(nextKind));
    if (pNext->m_byOperand != EO_VARIABLE || pNext->m_pExpression[0].uIndex != uVariable)
        return false;
    if (pNext->m_bySeriesPath == SP_UNDECIDED)
        Decide(pNext);
    if (pNext->m_bySeriesPath != SP_SERIES)
        return false;
    Recursion ar[2] = {};
    for (int i = 0; i < 2 && apCalls[i]; i++) {
        const WindowSeriesKind kind = KindOf(apCalls[i]->m_pfnEvaluate, &bWindow);
        if (!bWindow || kind < WS_SMA)
            return false;
        CMqIndexFunctionParam* pifp = apCalls[i]->m_pArguments;
        CheckCall(ppp, pifp, ArgumentCount(kind));
        if (!SeriesAllowed(kind, ppp, pifp))
            return false;
        ar[i] = PrepareRecursion(kind, ppp, pifp, i + 1);
    }
    const Recursion r = PrepareRecursion(nextKind, ppp, pNext, -1);
    const Line line = { &ar[0], apCalls[1] ? &ar[1] : nullptr, byOperator };
    if (!RunChained(ppp, line, r, pdOut, pdNextOut))
        return false;
    PurgeEarlierRuns(nextKind, ppp, pNext);
    return true;
}
