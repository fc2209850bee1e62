// Arithmetic, mathematics, logic and reference built-ins: stateless, each evaluates its
// arguments only where it needs them.
#include "mqindex/mqindexbuiltins.h"

#include "platform/core/PlatAssert.h"

#include <cmath>

namespace {

// The single argument at the current bar.
double Operand(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    CheckCall(ppp, pifp, 1);
    return EvaluateArgument(ppp, pifp);
}

double Truth(bool b)
{
    // Conditions are plain numbers in formulas: 1 for true, 0 for false.
    return b ? 1.0 : 0.0;
}

// MAX and MIN: every argument, left to right; a later one wins only when strictly better.
template <class Better>
double Extreme(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp, Better better)
{
    // The lower limit of two is checked here, but not the upper limit of 16 that the table states.
    E_ASSERT(ppp != 0 && ppp->CheckValid() && CountArguments(pifp) >= 2, "mqindex/mqindexmath");
    double dResult = EvaluateArgument(ppp, pifp);
    for (CMqIndexFunctionParam* pArg = NextArgument(pifp); pArg; pArg = NextArgument(pArg)) {
        double d = EvaluateArgument(ppp, pArg);
        // A NaN fails each comparison, so as a later argument it is passed over, while as the
        // first one it stays to the end: MAX(3,NaN,5) gives 5, MAX(NaN,5) gives NaN.
        if (better(d, dResult))
            dResult = d;
    }
    return dResult;
}

// One colour component: rounded, then its low 8 bits; false when it is invalid.
bool ColorComponent(CMqIndexHelper* ppp, CMqIndexFunctionParam* pArg, UINT* puValue)
{
    // Masking wraps values above 255 and does not clamp them: 300 becomes 44.
    if (!Low32Argument(EvaluateArgument(ppp, pArg) + 0.5, puValue))
        return false;
    *puValue &= 0xFF;
    return true;
}

} // namespace

double EvalAbs(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return std::fabs(Operand(ppp, pifp));
}

double EvalCeiling(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return std::ceil(Operand(ppp, pifp));
}

double EvalFloor(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return std::floor(Operand(ppp, pifp));
}

double EvalIntPart(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    // Cuts towards zero, so -3.5 gives -3, where EvalFloor gives -4.
    return std::trunc(Operand(ppp, pifp));
}

double EvalFracPart(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    double d = Operand(ppp, pifp);
    // The fraction keeps the sign of the operand: -3.5 minus -3 is -0.5.
    return d - std::trunc(d);
}

double EvalReverse(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    // Subtracting from zero turns 0 into plain 0, where a unary minus would give negative zero.
    return 0.0 - Operand(ppp, pifp);
}

double EvalSgn(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    double d = Operand(ppp, pifp);
    if (d > 0.0)
        return 1.0;
    // NaN fails both comparisons and yields 0.
    return d < 0.0 ? -1.0 : 0.0;
}

double EvalMod(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    CheckCall(ppp, pifp, 2);
    // The divisor is evaluated first, so a zero divisor returns 0 without evaluating the dividend.
    // fmod itself would return NaN there.
    double dDivisor = EvaluateArgument(ppp, NextArgument(pifp));
    if (dDivisor == 0.0)
        return 0.0;
    // The remainder takes the sign of the dividend: -7 and 3 give -1.
    return std::fmod(EvaluateArgument(ppp, pifp), dDivisor);
}

double EvalMax(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return Extreme(ppp, pifp, [](double d, double dBest) { return d > dBest; });
}

double EvalMin(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return Extreme(ppp, pifp, [](double d, double dBest) { return d < dBest; });
}

double EvalSqrt(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    double d = Operand(ppp, pifp);
    // Zero, negative numbers and NaN all give 0, so this function returns no NaN.
    return d > 0.0 ? std::sqrt(d) : 0.0;
}

double EvalPow(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    CheckCall(ppp, pifp, 2);
    double dBase = EvaluateArgument(ppp, pifp);
    double dExponent = EvaluateArgument(ppp, NextArgument(pifp));
    // Zero to a negative power would be a division by zero, which pow answers with infinity.
    if (dBase == 0.0 && dExponent < 0.0)
        return 0.0;
    // A negative base with a fractional exponent still gives NaN.
    return std::pow(dBase, dExponent);
}

double EvalSin(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return std::sin(Operand(ppp, pifp));
}

double EvalCos(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return std::cos(Operand(ppp, pifp));
}

double EvalTan(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return std::tan(Operand(ppp, pifp));
}

double EvalAsin(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    // Outside -1 to 1 the result is NaN and is passed on, unlike the guarded square root; EvalAcos
    // does the same.
    return std::asin(Operand(ppp, pifp));
}

double EvalAcos(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return std::acos(Operand(ppp, pifp));
}

double EvalAtan(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return std::atan(Operand(ppp, pifp));
}

double EvalExp(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return std::exp(Operand(ppp, pifp));
}

double EvalLn(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    // Zero gives negative infinity and a negative operand NaN, both returned as they are; EvalLog
    // behaves alike.
    return std::log(Operand(ppp, pifp));
}

double EvalLog(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return std::log10(Operand(ppp, pifp));
}

double EvalColorRgb(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    CheckCall(ppp, pifp, 3);
    CMqIndexFunctionParam* pGreen = NextArgument(pifp);
    UINT uRed, uGreen, uBlue;
    // The first invalid component makes the whole colour 0, and the components after it are not
    // evaluated.
    if (!ColorComponent(ppp, pifp, &uRed) || !ColorComponent(ppp, pGreen, &uGreen)
        || !ColorComponent(ppp, NextArgument(pGreen), &uBlue))
        return 0.0;
    // Red is the lowest byte, then green, then blue: (1,2,3) gives 1 + 512 + 196608 = 197121.
    return uRed + uGreen * 256.0 + uBlue * 65536.0;
}

double EvalNot(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return Truth(Operand(ppp, pifp) == 0.0);
}

double EvalIf(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    CheckCall(ppp, pifp, 3);
    CMqIndexFunctionParam* pThen = NextArgument(pifp);
    // Only the chosen branch is evaluated. A NaN condition differs from zero and therefore selects
    // the first branch.
    return EvaluateArgument(ppp, EvaluateArgument(ppp, pifp) != 0.0 ? pThen : NextArgument(pThen));
}

double EvalBetween(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    CheckCall(ppp, pifp, 3);
    CMqIndexFunctionParam* pB = NextArgument(pifp);
    double a = EvaluateArgument(ppp, pifp);
    double b = EvaluateArgument(ppp, pB);
    double c = EvaluateArgument(ppp, NextArgument(pB));
    // The limits may come in either order, unlike in EvalRange: with 5, 8 and 2 this gives 1 and
    // EvalRange gives 0.
    return Truth((b <= a && a <= c) || (c <= a && a <= b));
}

double EvalRange(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    CheckCall(ppp, pifp, 3);
    CMqIndexFunctionParam* pB = NextArgument(pifp);
    double a = EvaluateArgument(ppp, pifp);
    // Written as a negated comparison so that NaN also ends here with 0; the upper limit is then
    // not evaluated.
    if (!(EvaluateArgument(ppp, pB) <= a))
        return 0.0;
    return Truth(a <= EvaluateArgument(ppp, NextArgument(pB)));
}

double EvalCross(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    CheckCall(ppp, pifp, 2);
    UINT p = ppp->uPosition;
    // The first bar has no predecessor, and p - 1 would wrap around.
    if (p == 0)
        return 0.0;
    CMqIndexFunctionParam* pB = NextArgument(pifp);
    if (!(EvaluateArgument(ppp, pifp, p - 1) < EvaluateArgument(ppp, pB, p - 1)))
        return 0.0;
    return Truth(EvaluateArgument(ppp, pifp) >= EvaluateArgument(ppp, pB));
}

double EvalLongCross(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    CheckCall(ppp, pifp, 3);
    CMqIndexFunctionParam* pB = NextArgument(pifp);
    UINT p = ppp->uPosition;
    int64_t n;
    // A run of n earlier bars must exist, so n may be at most p. This also keeps the subtraction
    // below from wrapping.
    if (!LengthArgument(ppp, EvaluateArgument(ppp, NextArgument(pB)), &n) || n <= 0 || n > p)
        return 0.0;
    // Checks the n bars before the current one: with p = 10 and n = 3 these are bars 7, 8 and 9.
    // One bar with A not below B is enough to return 0.
    for (UINT q = p - static_cast<UINT>(n); q < p; q++)
        if (EvaluateArgument(ppp, pifp, q) >= EvaluateArgument(ppp, pB, q))
            return 0.0;
    return Truth(EvaluateArgument(ppp, pifp) >= EvaluateArgument(ppp, pB));
}

double EvalRef(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    CheckCall(ppp, pifp, 2);
    int64_t n;
    if (!NonNegativeLength(ppp, EvaluateArgument(ppp, NextArgument(pifp)), &n))
        return 0.0;
    UINT p = ppp->uPosition;
    // Goes back n bars but stops at the first one: with p = 5, n = 2 reads bar 3 and n = 9 reads
    // bar 0. The cast happens only for n below p, so it loses nothing.
    return EvaluateArgument(ppp, pifp, n >= p ? 0 : p - static_cast<UINT>(n));
}

double EvalBarsLast(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    CheckCall(ppp, pifp, 1);
    UINT p = ppp->uPosition;
    // Testing before decrementing visits p - 1 down to 0 without an unsigned wrap, and visits
    // nothing when p is 0.
    for (UINT q = p; q-- > 0;)
        if (EvaluateArgument(ppp, pifp, q) != 0.0)
            return p - q;
    // With no earlier match the result is p, the same as for a match on bar 0.
    return p;
}

double EvalBarsSince(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    CheckCall(ppp, pifp, 1);
    UINT p = ppp->uPosition;
    // Searches forward from the oldest bar: with p = 10 and the first match on bar 4 the result is
    // 6. The current bar is left out, so a match found here gives at least 1 and 0 means none.
    for (UINT q = 0; q < p; q++)
        if (EvaluateArgument(ppp, pifp, q) != 0.0)
            return p - q;
    return 0.0;
}
