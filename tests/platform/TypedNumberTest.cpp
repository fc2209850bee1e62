/*
 * Table-driven checks of three readers that turn typed text into a number or refuse it whole:
 * ReadWholeNumber, ReadDecimal and ReadGroupedDecimal. Each test walks its rows, calls one reader
 * with the row's text and limits, and compares both the verdict and the value. A preset of -777
 * shows a refusal: the whole-number test gets it from a helper, the decimal tests find it still in
 * the output variable.
 */
#include "platform/core/TypedNumber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// No row may expect -777 as a real result, since it would look the same as a refusal.
const int64_t kRefused = -777;

// Folds verdict and value into one number, so what the reader leaves in v on refusal goes
// unchecked here.
int64_t Whole(const char* sz, int64_t iMin, int64_t iMax)
{
    int64_t v = kRefused;
    return ReadWholeNumber(sz, iMin, iMax, &v) ? v : kRefused;
}

} // namespace

// Commas must split the digits into threes, so "1,000" passes while "1,00" and "1234,567" do not.
// A sign needs a range reaching below zero: "+1" is refused for 0 to 1000 although 1 lies inside
// it, "+5" is taken for -5 to 5.
TEST(TypedNumberTest, WholeNumbersAreTakenWholeOrRefused)
{
    const int64_t kMax64 = std::numeric_limits<int64_t>::max();
    const int64_t kMin64 = std::numeric_limits<int64_t>::min();
    const struct {
        const char* szText;
        // Both ends belong to the range: "1000" passes with a maximum of 1000.
        int64_t iMin, iMax;
        int64_t iExpected; // kRefused: refused
    } kCases[] = {
        {"0", 0, 1000, 0},
        {" 12 ", 0, 1000, 12},
        {"007", 0, 1000, 7},
        {"1000", 0, 1000, 1000},
        {"1,000", 0, 1000, 1000}, // as the up-down shows it
        {"32,767", 0, 32767, 32767},
        {"1,000,000", 0, kMax64, 1000000},
        {"1500", 0, 1000, kRefused},
        {"65536", 0, 32767, kRefused},
        {"3,550", 0, 1000, kRefused},
        {"-1", 0, 1000, kRefused},
        {"+1", 0, 1000, kRefused},
        {"-1", -5, 5, -1},
        {"+5", -5, 5, 5},
        {"3550abc", 0, kMax64, kRefused},
        {"1e3", 0, kMax64, kRefused},
        {"1.0", 0, 1000, kRefused},
        {"0x10", 0, 1000, kRefused},
        {"1,00", 0, 1000, kRefused},
        {"1234,567", 0, kMax64, kRefused},
        {",100", 0, 1000, kRefused},
        {"1,000,", 0, kMax64, kRefused},
        {"1 000", 0, kMax64, kRefused},
        {"", 0, 1000, kRefused},
        {"  ", 0, 1000, kRefused},
        {"-", -5, 5, kRefused},
        {"9223372036854775807", 0, kMax64, kMax64},
        {"9223372036854775808", 0, kMax64, kRefused},
        {"-9223372036854775808", kMin64, 0, kMin64},
        {"-9223372036854775809", kMin64, 0, kRefused},
        {"99999999999999999999999", 0, kMax64, kRefused},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(Whole(c.szText, c.iMin, c.iMax), c.iExpected) << '"' << c.szText << '"';
}

TEST(TypedNumberTest, DecimalsAreTakenWithTheirDecimalsOrRefused)
{
    // "1000000000000.01" has just 15 significant digits and two decimals, so only this limit can
    // refuse it.
    const double kBig = 1e12;
    const struct {
        const char* szText;
        // The most decimals allowed, not a required count: "3550" passes with 2.
        int nDecimals;
        double fMin, fMax;
        bool bTaken;
        double fExpected;
    } kCases[] = {
        {"3550", 2, 0, kBig, true, 3550},
        {" 7.12 ", 2, 0, kBig, true, 7.12},
        {"7.120", 2, 0, kBig, true, 7.12}, // zeros ending the fraction do not count
        {"0.0", 0, 0, kBig, true, 0},
        {".5", 1, 0, kBig, true, 0.5},
        {"5.", 0, 0, kBig, true, 5},
        {"-3.5", 2, -kBig, kBig, true, -3.5},
        {"+3.5", 2, -kBig, kBig, true, 3.5},
        {"7.123", 2, 0, kBig, false, 0},
        {"3,550", 2, 0, kBig, false, 0},
        {"3550abc", 2, 0, kBig, false, 0},
        {"1e3", 2, 0, kBig, false, 0},
        {"-1", 2, 0, kBig, false, 0},
        {"+1", 2, 0, kBig, false, 0},
        {"1.2.3", 2, 0, kBig, false, 0},
        {".", 2, 0, kBig, false, 0},
        {"", 2, 0, kBig, false, 0},
        {"nan", 2, 0, kBig, false, 0},
        {"inf", 2, 0, kBig, false, 0},
        {"0x1p3", 2, 0, kBig, false, 0},
        {"1000000000000.01", 2, 0, kBig, false, 0}, // beyond the range
        {"123456789012.345", 3, 0, kBig, true, 123456789012.345}, // 15 significant digits
        {"1234567890123.456", 3, 0, 1e15, false, 0}, // 16
        {"0.000000000000001", 15, 0, 1, true, 1e-15}, // zeros around the digits are not significant
        {"300000000000000000000000000000000000000", 0, 0, 3.5e38, true, 3e38},
        {"1000000000000001", 0, 0, 1e16, false, 0},
    };
    for (const auto& c : kCases) {
        double f = -777;
        const bool bTaken = ReadDecimal(c.szText, c.nDecimals, c.fMin, c.fMax, &f);
        EXPECT_EQ(bTaken, c.bTaken) << '"' << c.szText << '"';
        // The comparison is exact, without tolerance, and a refusal must leave f untouched.
        EXPECT_EQ(f, c.bTaken ? c.fExpected : -777) << '"' << c.szText << '"';
    }
}

// The limit here is significant digits, not decimals: "0.0000001234567" has 13 decimals but seven
// digits that count, and "1.2345670" loses its last zero. "12345678" has eight and is refused.
TEST(TypedNumberTest, GroupedDecimalsAreHeldToTheirSignificantDigits)
{
    const struct {
        const char* szText;
        bool bTaken;
        double fExpected;
    } kCases[] = {
        {"1.25", true, 1.25},
        {"0.875", true, 0.875},
        {"0.0000001234567", true, 1.234567e-7}, // zeros before the digits are not significant
        {"1234567", true, 1234567},
        {"1,234.5", true, 1234.5},
        {"1,234,567", true, 1234567},
        {".5", true, 0.5},
        {"1.2345670", true, 1.234567},
        {"1.2345678", false, 0},
        {"12345678", false, 0},
        {"1,23.5", false, 0},
        {",123", false, 0},
        {"1234,567", false, 0},
        {"-1", false, 0},
        {"abc", false, 0},
        {"1e3", false, 0},
        {"1.2.3", false, 0},
        {"", false, 0},
    };
    for (const auto& c : kCases) {
        // Set afresh for each row, so an earlier result cannot pass for this one's.
        double f = -777;
        const bool bTaken = ReadGroupedDecimal(c.szText, 7, 0, 1e12, &f);
        EXPECT_EQ(bTaken, c.bTaken) << '"' << c.szText << '"';
        EXPECT_EQ(f, c.bTaken ? c.fExpected : -777) << '"' << c.szText << '"';
    }
}
