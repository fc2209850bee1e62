// Numbers as a user types them into a form. The whole text is the number, blanks around it
// aside: nothing after it, no exponent, no sign unless the range goes below zero, nothing
// outside the range. A refused text leaves the result as it was.
#pragma once

#include <cstdint>
#include <string_view>

// A whole number in iMin..iMax. Its digits may be grouped in threes by commas, as an up-down
// control shows its position ("1,000", "32,767").
bool ReadWholeNumber(std::string_view sText, int64_t iMin, int64_t iMax, int64_t* pValue);

// A decimal number in fMin..fMax with at most nDecimals digits after the point (zeros that
// end the fraction do not count) and at most 15 significant digits, so that the double is
// the nearest to the text and the text's digits come back from it by rounding.
bool ReadDecimal(std::string_view sText, int nDecimals, double fMin, double fMax, double* pValue);

// A decimal number in fMin..fMax with any number of decimals and at most nSignificant
// significant digits; commas may group the digits before the point in threes ("1,234.5").
bool ReadGroupedDecimal(std::string_view sText, int nSignificant, double fMin, double fMax, double* pValue);
