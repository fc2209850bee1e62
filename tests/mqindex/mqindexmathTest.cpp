#include "FormulaRunner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The value of a formula that does not depend on the bars.
double Value(const char* pszFormula)
{
    static const std::vector<BarRecord> one = RandomBars(1, 1);
    std::vector<double> r = Compute(pszFormula, one);
    return r.empty() ? std::nan("") : r[0];
}

TEST(Arithmetic, ValuesOfTheTable)
{
    struct Case {
        const char* pszFormula;
        double dValue;
    };
    const Case cases[] = {
        { "ABS(-17)", 17 },
        { "ABS(2.5)", 2.5 },
        { "MOD(13,10)", 3 },
        { "MOD(-13,10)", -3 },
        { "MOD(13,-10)", 3 },
        { "MOD(5,0)", 0 },
        { "MOD(7.5,2)", 1.5 },
        { "FRACPART(-2.8)", -2.8 - -2.0 },
        { "FRACPART(2.25)", 0.25 },
        { "INTPART(-2.8)", -2 },
        { "INTPART(2.8)", 2 },
        { "CEILING(-2.8)", -2 },
        { "CEILING(2.1)", 3 },
        { "FLOOR(-2.8)", -3 },
        { "FLOOR(2.8)", 2 },
        { "REVERSE(8)", -8 },
        { "SGN(-0.5)", -1 },
        { "SGN(0)", 0 },
        { "SGN(3)", 1 },
        { "MAX(3,7,7)", 7 },
        { "MAX(-1,-5)", -1 },
        { "MAX(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16)", 16 },
        { "MIN(2,2,5)", 2 },
        { "MIN(9,-4,3)", -4 },
        { "POW(0,-1)", 0 },
        { "POW(0,0)", 1 },
        { "POW(2,10)", 1024 },
        { "POW(4,0.5)", 2 },
        { "SQRT(-4)", 0 },
        { "SQRT(0)", 0 },
        { "SQRT(16)", 4 },
        { "COLORRGB(255,0,0)", 255 },
        { "COLORRGB(0,0,255)", 16711680 },
        { "COLORRGB(0,255,0)", 65280 },
        { "COLORRGB(256,0,0)", 0 },
        { "COLORRGB(254.6,0,0)", 255 },
        { "COLORRGB(254.4,1,2)", 254 + 256 + 131072 },
        { "COLORRGB(-1,0,0)", 0 }, // -0.5 truncates to 0
        { "COLORRGB(-2,0,0)", 255 }, // -1.5 truncates to -1, low 8 bits
        { "COLORRGB(4294967297,0,0)", 1 }, // low 8 bits, also beyond 32 bits
        { "COLORRGB(0,1000000000000000000000,0)", 0 }, // 10^21 = 2^21 * 5^21: low 8 bits 0
        { "COLORRGB(LN(0),0,0)", 0 }, // not finite: invalid
        { "EXP(0)", 1 },
        { "LN(1)", 0 },
        { "LOG(1000)", 3 },
        { "SIN(0)", 0 },
        { "COS(0)", 1 },
        { "TAN(0)", 0 },
        { "ATAN(1)*4", M_PI },
        { "ASIN(1)*2", M_PI },
        { "ACOS(-1)", M_PI },
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Value(c.pszFormula), c.dValue, 1e-12) << c.pszFormula;
}

TEST(Arithmetic, DomainErrorsFlowFromTheLibrary)
{
    EXPECT_TRUE(std::isnan(Value("ASIN(2)")));
    EXPECT_TRUE(std::isnan(Value("ACOS(-2)")));
    EXPECT_EQ(Value("LN(0)"), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(Value("LOG(0-1)")));
}

TEST(Logic, ValuesOfTheTable)
{
    struct Case {
        const char* pszFormula;
        double dValue;
    };
    const Case cases[] = {
        { "NOT(0)", 1 },
        { "NOT(0.001)", 0 },
        { "IF(1,2,3)", 2 },
        { "IF(0,2,3)", 3 },
        { "BETWEEN(5,7,3)", 1 },
        { "BETWEEN(5,3,7)", 1 },
        { "BETWEEN(3,3,7)", 1 },
        { "BETWEEN(8,3,7)", 0 },
        { "RANGE(5,5,5)", 1 },
        { "RANGE(5,7,3)", 0 },
        { "RANGE(5,3,7)", 1 },
        { "RANGE(7.5,3,7)", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Value(c.pszFormula), c.dValue) << c.pszFormula;
}

TEST(Logic, OnlyTheNeededArgumentsAreEvaluated)
{
    std::vector<BarRecord> bars = RandomBars(300, 11);
    UINT uUp = 0;
    for (const BarRecord& bar : bars)
        uUp += bar.m_uClose > bar.m_uOpen;
    ASSERT_GT(uUp, 50U);
    // IF evaluates one branch; the counted call stands in the chosen one.
    EXPECT_EQ(CountEvaluations("IF(C>O,H,L)", "H", bars), uUp);
    EXPECT_EQ(CountEvaluations("IF(C>O,H,L)", "L", bars), bars.size() - uUp);
    // MOD skips its first argument when the divisor is 0; RANGE skips its third when B > A.
    EXPECT_EQ(CountEvaluations("MOD(H,C-C)", "H", bars), 0U);
    EXPECT_EQ(CountEvaluations("MOD(H,2)", "H", bars), bars.size());
    EXPECT_EQ(CountEvaluations("RANGE(O,C,H)", "H", bars), bars.size() - uUp);
}

TEST(Logic, CrossAndLongCross)
{
    // A crosses B upward at bars 2 and 6 (A >= B after A < B); at 4 A only touches B from above.
    std::vector<BarRecord> bars = BarsFromCloses({ 1, 2, 5, 6, 5, 3, 5, 5 });
    EXPECT_EQ(Compute("CROSS(C,5)", bars), (std::vector<double> { 0, 0, 1, 0, 0, 0, 1, 0 }));
    // The first bar is 0 whatever the values.
    EXPECT_EQ(Compute("CROSS(C,0)", BarsFromCloses({ 1 })), (std::vector<double> { 0 }));

    // LONGCROSS(C,5,2): C < 5 at the two bars before and C >= 5 now.
    EXPECT_EQ(Compute("LONGCROSS(C,5,2)", bars), (std::vector<double> { 0, 0, 1, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(Compute("LONGCROSS(C,5,1)", bars), (std::vector<double> { 0, 0, 1, 0, 0, 0, 1, 0 }));
    // Too few earlier bars, a zero or negative length: 0.
    EXPECT_EQ(Compute("LONGCROSS(C,5,3)", bars), std::vector<double>(8, 0.0));
    EXPECT_EQ(Compute("LONGCROSS(C,5,0)", bars), std::vector<double>(8, 0.0));
    EXPECT_EQ(Compute("LONGCROSS(C,5,0-1)", bars), std::vector<double>(8, 0.0));
    EXPECT_EQ(Compute("LONGCROSS(C,5,ASIN(2))", bars), std::vector<double>(8, 0.0));
    EXPECT_EQ(Compute("LONGCROSS(C,5,5000000000)", bars), std::vector<double>(8, 0.0));
    // Strictly below at the three bars before p, equal at p: 1.
    EXPECT_EQ(Compute("LONGCROSS(C,4,3)", BarsFromCloses({ 1, 2, 3, 4 })), (std::vector<double> { 0, 0, 0, 1 }));
    EXPECT_EQ(Compute("LONGCROSS(C,4,2.9)", BarsFromCloses({ 1, 2, 3, 4 })), (std::vector<double> { 0, 0, 0, 1 }));
}

TEST(References, RefReadsEarlierBars)
{
    std::vector<BarRecord> bars = BarsFromCloses({ 10, 11, 12, 13 });
    EXPECT_EQ(Compute("REF(C,1)", bars), (std::vector<double> { 10, 10, 11, 12 }));
    EXPECT_EQ(Compute("REF(C,2.7)", bars), (std::vector<double> { 10, 10, 10, 11 }));
    EXPECT_EQ(Compute("REF(C,0)", bars), (std::vector<double> { 10, 11, 12, 13 }));
    EXPECT_EQ(Compute("REF(C,100)", bars), (std::vector<double> { 10, 10, 10, 10 }));
    EXPECT_EQ(Compute("REF(C,0-1)", bars), (std::vector<double> { 0, 0, 0, 0 }));
    // A length that is not a number is invalid; any longer than the series reads bar 0.
    EXPECT_EQ(Compute("REF(C,ASIN(2))", bars), (std::vector<double> { 0, 0, 0, 0 }));
    EXPECT_EQ(Compute("REF(C,0-10000000000)", bars), (std::vector<double> { 0, 0, 0, 0 }));
    for (const char* pszN : { "4294967296", "5000000000", "10000000000", "0-LN(0)" })
        EXPECT_EQ(Compute(std::string("REF(C,") + pszN + ")", bars), (std::vector<double> { 10, 10, 10, 10 })) << pszN;
    // The length is read at the current bar.
    EXPECT_EQ(Compute("REF(C,BARPOS-1)", bars), (std::vector<double> { 10, 10, 10, 10 }));
    // A variable refers to its own earlier results through REF.
    EXPECT_EQ(Compute("R:REF(R,1)+1;", bars), (std::vector<double> { 1, 2, 3, 4 }));
}

TEST(References, BarsLastAndBarsSince)
{
    // X is true at bars 3 and 7.
    std::vector<BarRecord> bars = BarsFromCloses({ 0, 0, 0, 1, 0, 0, 0, 1, 0, 0 });
    EXPECT_EQ(Compute("BARSLAST(C)", bars), (std::vector<double> { 0, 1, 2, 3, 1, 2, 3, 4, 1, 2 }));
    EXPECT_EQ(Compute("BARSSINCE(C)", bars), (std::vector<double> { 0, 0, 0, 0, 1, 2, 3, 4, 5, 6 }));
    // True only at bar 0: BARSLAST is p at every bar (the current bar is not examined).
    std::vector<BarRecord> first = BarsFromCloses({ 1, 0, 0, 0 });
    EXPECT_EQ(Compute("BARSLAST(C)", first), (std::vector<double> { 0, 1, 2, 3 }));
    EXPECT_EQ(Compute("BARSSINCE(C)", first), (std::vector<double> { 0, 1, 2, 3 }));
    // Never true.
    EXPECT_EQ(Compute("BARSLAST(C)", BarsFromCloses({ 0, 0, 0 })), (std::vector<double> { 0, 1, 2 }));
    EXPECT_EQ(Compute("BARSSINCE(C)", BarsFromCloses({ 0, 0, 0 })), (std::vector<double> { 0, 0, 0 }));
}

} // namespace
