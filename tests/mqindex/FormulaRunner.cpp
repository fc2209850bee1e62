/*
 * Runs a formula through the engine's compiler and calculation and returns its variable R bar by
 * bar. Prices become integers scaled by kTestPriceRate on the way in, and the row given to the
 * calculation carries the same divisor. The counting path compiles first, then swaps the evaluator
 * pointer of the matching calls, then calculates. It keeps its state in two file globals, so one
 * built-in is counted at a time. A formula that does not compile or lacks R records a test failure
 * and yields an empty vector.
 */
#include "FormulaRunner.h"

#include "mqindex/mqindex.h"
#include "mqindex/mqindexhelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

namespace {

// Rounds to the nearest unit instead of truncating: 1.15 * 100 is slightly below 115 in binary and
// would otherwise become 114. Prices must not be negative, as the result is unsigned.
UINT Scaled(double dPrice)
{
    return static_cast<UINT>(std::lround(dPrice * kTestPriceRate));
}

// A semicolon marks a whole formula, which is passed on unchanged; "MA(C,5)" becomes "R:MA(C,5);".
std::string FormulaText(const std::string& expression)
{
    return expression.find(';') != std::string::npos ? expression : "R:" + expression + ";";
}

// The calculation of a compiled formula and the values of its variable R.
std::vector<double> Run(CMqIndex& index, const std::string& text, const std::vector<BarRecord>& bars)
{
    NameTableRow row {};
    row.m_uPriceDivisor = kTestPriceRate;
    // The two false flags ask for this indicator alone, without its chain, and for a full pass
    // instead of an incremental one.
    index.CalculateIndex(nullptr, DA_DAY, 1, &row, bars.data(), static_cast<UINT>(bars.size()), false, false);
    int nVariable = index.GetDefinedVariablePosition("R");
    CMqIndexVariable* pVariable = nVariable < 0 ? nullptr : index.GetVariable(nVariable);
    if (!pVariable) {
        ADD_FAILURE() << text << " defines no variable R";
        return {};
    }
    std::vector<double> values;
    for (UINT i = 0; i < bars.size(); i++)
        values.push_back(pVariable->GetValue(i));
    return values;
}

// Records the engine's error text as a test failure and returns false, so that callers stop before
// calculating.
bool CompileTest(CMqIndex& index, const std::string& text)
{
    if (index.CompileFormula(text.c_str(), MQ_MODE_LOADING))
        return true;
    ADD_FAILURE() << text << " does not compile: " << index.GetCompileErrorText();
    return false;
}

// An evaluator is a plain function pointer and cannot carry state, so the replaced evaluator and
// the count live here.
FunctionEvaluator g_pfnCounted = nullptr;
UINT g_uEvaluations = 0;

double CountingEvaluator(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    g_uEvaluations++;
    return g_pfnCounted(ppp, pifp);
}

// Makes the calls of that name in the expression, at any depth, count.
void InstallCounter(CMqIndexExpression* pExpression, const char* pszName)
{
    // An argument is itself an expression, so the recursion reaches nested calls: in MA(MA(C,5),3)
    // both calls of MA are counted.
    for (CMqIndexExpressionFunction* pCall = pExpression->m_pFunctions; pCall; pCall = pCall->m_pNext) {
        if (std::strcmp(pCall->m_szFunctionName, pszName) == 0)
            pCall->m_pfnEvaluate = CountingEvaluator;
        for (CMqIndexFunctionParam* pArg = pCall->m_pArguments; pArg; pArg = pArg->m_pNext)
            InstallCounter(pArg, pszName);
    }
}

} // namespace

std::vector<BarRecord> MakeBars(const std::vector<TEST_BAR>& bars)
{
    std::vector<BarRecord> result;
    PackedDateTime date = PackDateTime(2009, 1, 5);
    for (const TEST_BAR& bar : bars) {
        BarRecord record {};
        record.m_tTime = date;
        record.m_uOpen = Scaled(bar.dOpen);
        record.m_uHigh = Scaled(bar.dHigh);
        record.m_uLow = Scaled(bar.dLow);
        record.m_uClose = Scaled(bar.dClose);
        result.push_back(record);
        date = NextDay(date);
    }
    return result;
}

std::vector<BarRecord> BarsFromCloses(const std::vector<double>& closes)
{
    std::vector<TEST_BAR> bars;
    for (double d : closes)
        bars.push_back({ d, d, d, d });
    return MakeBars(bars);
}

// The same seed gives the same bars with one standard library, but the distributions may differ
// between libraries, so tests should not hard-code values taken from these bars.
std::vector<BarRecord> RandomBars(UINT uCount, unsigned uSeed)
{
    std::mt19937 rng(uSeed);
    std::normal_distribution<double> step(0.0, 0.012);
    std::uniform_real_distribution<double> wick(0.0, 0.008);
    std::uniform_real_distribution<double> volume(1000.0, 90000.0);
    std::vector<TEST_BAR> bars;
    double dClose = 100.0;
    for (UINT i = 0; i < uCount; i++) {
        // The open starts from the previous close, so it has to be computed before dClose is
        // overwritten. The floor of 1.0 on the close keeps the walk positive.
        double dOpen = dClose * (1.0 + step(rng) / 3.0);
        dClose = std::max(1.0, dClose * (1.0 + step(rng)));
        double dHigh = std::max(dOpen, dClose) * (1.0 + wick(rng));
        double dLow = std::min(dOpen, dClose) * (1.0 - wick(rng));
        bars.push_back({ dOpen, dHigh, dLow, dClose });
    }
    std::vector<BarRecord> result = MakeBars(bars);
    // Volumes are drawn after the last price, so changing them leaves the price walk of a seed as
    // it was.
    for (BarRecord& bar : result) {
        bar.m_fVolume = static_cast<float>(std::round(volume(rng)));
        bar.m_fAmount = bar.m_fVolume * 10.0f;
        bar.m_uSettle = bar.m_uClose;
    }
    return result;
}

std::vector<double> Compute(const std::string& expression, const std::vector<BarRecord>& bars)
{
    std::string text = FormulaText(expression);
    CMqIndex index;
    if (!CompileTest(index, text))
        return {};
    return Run(index, text, bars);
}

UINT CountEvaluations(const std::string& expression, const char* pszCounted, const std::vector<BarRecord>& bars)
{
    UINT uCount = 0;
    ComputeCounting(expression, pszCounted, bars, &uCount);
    return uCount;
}

// The count is zeroed before compiling, so a formula that fails leaves 0 and not an old value.
std::vector<double> ComputeCounting(const std::string& expression, const char* pszCounted,
    const std::vector<BarRecord>& bars, UINT* puCount)
{
    std::string text = FormulaText(expression);
    CMqIndex index;
    *puCount = 0;
    if (!CompileTest(index, text))
        return {};
    // The real evaluator must be stored before Run, because CountingEvaluator calls through this
    // pointer for each value.
    g_pfnCounted = CMqIndexHelper::GetFunctionByName(pszCounted);
    g_uEvaluations = 0;
    for (CMqIndexVariable* pVariable = index.GetFirstVariable(); pVariable; pVariable = pVariable->m_pNext)
        InstallCounter(pVariable->m_pIndexExpression, pszCounted);
    std::vector<double> values = Run(index, text, bars);
    *puCount = g_uEvaluations;
    return values;
}

std::vector<double> Closes(const std::vector<BarRecord>& bars)
{
    std::vector<double> closes;
    // These are the rounded prices the engine works from, not the doubles the bars were made of.
    for (const BarRecord& bar : bars)
        closes.push_back(static_cast<double>(bar.m_uClose) / kTestPriceRate);
    return closes;
}

void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected, const std::string& what,
    double dTolerance)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    // NaN equals nothing and the difference of two infinities is NaN, so both need their own
    // branch ahead of EXPECT_NEAR. With 1e-9, an expected 2000 allows 2e-6 and an expected 0.5
    // allows 1e-9.
    for (size_t i = 0; i < actual.size(); i++) {
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(actual[i])) << what << " at bar " << i;
        else if (std::isinf(expected[i]))
            EXPECT_EQ(actual[i], expected[i]) << what << " at bar " << i;
        else
            EXPECT_NEAR(actual[i], expected[i], dTolerance * std::max(1.0, std::fabs(expected[i])))
                << what << " at bar " << i;
    }
}
