#include "platform/core/TypedNumber.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Takes a leading sign off s; false when there is one and no sign is allowed.
bool TakeSign(std::string_view& s, bool bAllowed, bool* pbNegative)
{
    *pbNegative = false;
    if (s.empty() || (s.front() != '-' && s.front() != '+'))
        return true;
    if (!bAllowed)
        return false;
    *pbNegative = s.front() == '-';
    s.remove_prefix(1);
    return true;
}

// The digits of a whole number, commas between groups of three taken out: "1,000" but not
// "1,00" or ",100".
bool WholeDigits(std::string_view s, std::string* pDigits)
{
    pDigits->clear();
    const size_t iComma = s.find(',');
    if (iComma == std::string_view::npos) {
        for (char c : s)
            if (!IsDigit(c))
                return false;
        *pDigits = s;
        return !s.empty();
    }
    if (iComma == 0 || iComma > 3)
        return false;
    for (size_t i = 0; i < s.size(); i++) {
        const bool bCommaPlace = i >= iComma && (i - iComma) % 4 == 0;
        if (bCommaPlace != (s[i] == ','))
            return false;
        if (!bCommaPlace) {
            if (!IsDigit(s[i]))
                return false;
            *pDigits += s[i];
        }
    }
    // The last group is whole.
    return (s.size() - iComma) % 4 == 0;
}

} // namespace

bool ReadWholeNumber(std::string_view sText, int64_t iMin, int64_t iMax, int64_t* pValue)
{
    std::string_view s = Trimmed(sText);
    bool bNegative;
    std::string sDigits;
    if (!TakeSign(s, iMin < 0, &bNegative) || !WholeDigits(s, &sDigits))
        return false;
    // Accumulated below zero, where int64_t reaches one further.
    int64_t v = 0;
    for (char c : sDigits) {
        const int d = c - '0';
        if (v < (std::numeric_limits<int64_t>::min() + d) / 10)
            return false;
        v = v * 10 - d;
    }
    if (!bNegative) {
        if (v == std::numeric_limits<int64_t>::min())
            return false;
        v = -v;
    }
    if (v < iMin || v > iMax)
        return false;
    *pValue = v;
    return true;
}

namespace {

// The decimal of ReadDecimal; nDecimals < 0 takes any number of decimals, bGrouped takes
// commas grouping the whole part in threes.
bool ParseDecimal(std::string_view sText, int nDecimals, size_t nMaxSignificant, bool bGrouped, double fMin,
                  double fMax, double* pValue)
{
    std::string_view s = Trimmed(sText);
    bool bNegative;
    if (!TakeSign(s, fMin < 0, &bNegative))
        return false;
    const size_t iPoint = s.find('.');
    std::string sWhole(s.substr(0, iPoint));
    std::string_view sFraction = iPoint == std::string_view::npos ? std::string_view() : s.substr(iPoint + 1);
    if (sWhole.empty() && sFraction.empty())
        return false;
    if (bGrouped && !sWhole.empty()) {
        const std::string sTyped = sWhole;
        if (!WholeDigits(sTyped, &sWhole))
            return false;
    }
    for (std::string_view part : {std::string_view(sWhole), sFraction})
        for (char c : part)
            if (!IsDigit(c))
                return false;
    while (!sFraction.empty() && sFraction.back() == '0')
        sFraction.remove_suffix(1);
    if (nDecimals >= 0 && sFraction.size() > size_t(nDecimals))
        return false;
    sWhole.erase(0, std::min(sWhole.find_first_not_of('0'), sWhole.size()));
    // From the first digit that is not 0 to the last.
    const std::string sDigits = sWhole + std::string(sFraction);
    const size_t iFirst = sDigits.find_first_not_of('0');
    const size_t nSignificant = iFirst == std::string::npos ? 0 : sDigits.find_last_not_of('0') - iFirst + 1;
    if (nSignificant > nMaxSignificant)
        return false;
    // The C library's readers follow the locale's decimal point; this one does not.
    std::string sNumber = bNegative ? "-" : "";
    sNumber += sWhole.empty() ? std::string("0") : sWhole;
    if (!sFraction.empty())
        sNumber += "." + std::string(sFraction);
    double f = 0;
    const auto r = std::from_chars(sNumber.data(), sNumber.data() + sNumber.size(), f);
    if (r.ec != std::errc() || r.ptr != sNumber.data() + sNumber.size())
        return false;
    if (!(f >= fMin && f <= fMax))
        return false;
    *pValue = f;
    return true;
}

} // namespace

bool ReadDecimal(std::string_view sText, int nDecimals, double fMin, double fMax, double* pValue)
{
    return ParseDecimal(sText, nDecimals < 0 ? 0 : nDecimals, 15, false, fMin, fMax, pValue);
}

bool ReadGroupedDecimal(std::string_view sText, int nSignificant, double fMin, double fMax, double* pValue)
{
    return ParseDecimal(sText, -1, size_t(std::max(nSignificant, 0)), true, fMin, fMax, pValue);
}
