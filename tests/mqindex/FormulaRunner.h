// Bar series and formula runs for the built-in tests: formulas go through the engine's own
// compiler and calculation, as a chart computes them.
#pragma once

#include "include/DataStruct.h"

#include <string>
#include <vector>

// Prices in the test bars are given as plain numbers and stored scaled by this divisor.
constexpr UINT kTestPriceRate = 100;

struct TEST_BAR {
    double dOpen;
    double dHigh;
    double dLow;
    double dClose;
};

// Daily bars from 2009-01-05 on, one per calendar day.
std::vector<BarRecord> MakeBars(const std::vector<TEST_BAR>& bars);
// Bars whose open, high, low and close all equal the given values.
std::vector<BarRecord> BarsFromCloses(const std::vector<double>& closes);
// A seeded random walk of daily bars around 100 with consistent open, high, low and close.
std::vector<BarRecord> RandomBars(UINT uCount, unsigned uSeed);

// The value at every bar of the formula's variable named R, computed over the bars: the
// formula is "R:" + expression, or a whole formula (statements ending in ';') that defines R.
std::vector<double> Compute(const std::string& expression, const std::vector<BarRecord>& bars);

// Computes the formula like Compute with every call of the built-in pszCounted counting its
// evaluations (the built-in's own evaluator still gives the values); the count.
UINT CountEvaluations(const std::string& expression, const char* pszCounted, const std::vector<BarRecord>& bars);
// The same, giving the values and writing the count.
std::vector<double> ComputeCounting(const std::string& expression, const char* pszCounted,
    const std::vector<BarRecord>& bars, UINT* puCount);

// Expects the values equal within dTolerance relative (absolute near zero); NaN and infinite
// expected values must be met exactly.
void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected, const std::string& what,
    double dTolerance = 1e-9);

// The closes of the bars as prices.
std::vector<double> Closes(const std::vector<BarRecord>& bars);
