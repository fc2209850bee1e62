/*
 * Turns stored bars, ex-rights weights and layout settings into the numbers a price chart draws
 * from. Weights are sorted by date first, because both adjustment passes and the range test rely
 * on that order. TechBarCopy::Refresh then runs one of the passes over a working copy and
 * remembers source, result and weights, so that a later refresh can redo just the changed tail.
 * TimeAxis keeps two equally large buffers, merges new bar times into the spare one and swaps
 * them. The zoom, pane, scroll and spread functions hold no state and work from their arguments
 * alone.
 */
#include "client/charts/TechModel.h"

#include "dio/MarketCache.h"
#include "include/EMEMOP.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Width and gap of each zoom level, as the chart has always stored them.
const double kZoom[kZoomLevels][2] = {
    {0.5, 0},         {0.533333333, 0}, {0.571428571, 0}, {0.61538461, 0}, {0.666666667, 0},
    {0.727272727, 0}, {0.8, 0},         {0.888888889, 0}, {1.0, 0},        {1.142857, 0},
    {1.333333333, 0}, {1.5, 0.1},       {1.5, 0.5},       {2.166666667, 0.5}, {2.4, 0.8},
    {3.0, 1.0},       {5.0, 1.0},       {5.5, 1.5},       {6.0, 2.0},      {7.0, 2.0},
    {9.0, 2.0},       {11.0, 2.0},      {13.0, 2.0},      {15.0, 2.0},     {17.0, 3.0},
    {19.0, 3.0},      {21.0, 3.0},      {23.0, 3.0},      {25.0, 3.0},
};

// Default shares by pane count; the last pane's entry is what is left.
const double kDefaultRatios[kMaxPanes][kMaxPanes] = {
    {1.0},
    {0.7, 0.3},
    {0.6, 0.16, 0.24},
    {0.52, 0.16, 0.16, 0.16},
    {0.44, 0.14, 0.14, 0.14, 0.14},
    {0.4, 0.12, 0.12, 0.12, 0.12, 0.12},
};

// A field of 50000 stands for 5 shares per 10 held.
long double Shares(uint32_t uField) { return static_cast<long double>(uField) / 10000.0L; }

// Converting an out-of-range floating value to an integer is undefined in C++, so the limits are
// tested before the cast: NaN gives 0 and anything too large or too small gives the nearest
// int32_t limit.
int32_t CutToInt32(long double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0L)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0L)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v); // toward zero
}

// Stored prices are unsigned: an adjustment that would go below zero stops at zero.
DWORD AsPrice(int32_t n) { return n < 0 ? 0u : static_cast<DWORD>(n); }

// CutToInt32 of a double.
int32_t CutDoubleToInt32(double v)
{
    // Unlike CutToInt32 there is no NaN test. The quotients passed in are finite, since their
    // divisor starts at 10 and only unsigned share counts are added to it.
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// (RP x R + 10 x P - D) / (10 + B + R + T) with RP x R, D and the divisor taken once.
struct ForwardTerms {
    // With these defaults the formula is 10 x P / 10, which leaves a price unchanged until
    // ForwardTermsOf fills in a weight.
    long double dRights = 0, dDividend = 0, dDivisor = 10;
    // The same terms in doubles, the same operations on them giving the same cut price:
    // bExact when every term is a whole number of sixteenths below 2^48, so that the numerator
    // and the divisor are exact in either width and both quotients round a value that lies
    // farther from a whole number than their rounding can move it (or is whole). Otherwise
    // the double quotient decides only when the bounds of both quotients' errors around it
    // cut to one price.
    double fRights = 0, fDividend = 0, fDivisor = 10;
    bool bExact = true;

    int32_t Price(int64_t nPrice) const { return CutToInt32((dRights + 10.0L * nPrice - dDividend) / dDivisor); }
    // Gives the same result as Price but normally needs just one division in doubles. The long
    // double path is the reference, so a change to one formula must be made in both.
    int32_t Adjusted(DWORD uPrice) const
    {
        const double dTen = 10.0 * uPrice;
        const double q = (fRights + dTen - fDividend) / fDivisor;
        if (bExact)
            return CutDoubleToInt32(q);
        // Either quotient, in doubles or in extended precision, lies within this much of the
        // exact one: a few units in the last place of the numerator's terms over the divisor
        // and of the quotient.
        const double dSlack = ((fRights + dTen + fDividend) / fDivisor + std::fabs(q)) * 0x1p-50;
        // If both ends of the interval cut to the same integer, the extended-precision quotient
        // must cut to it too. A quotient near 986.67 is settled here, while one within the slack
        // of 987 has ends that cut to 986 and 987 and goes to Price.
        const int32_t nLow = CutDoubleToInt32(q - dSlack);
        return nLow == CutDoubleToInt32(q + dSlack) ? nLow : Price(uPrice);
    }
};

// A share count per 10 held exactly in sixteenths.
bool WholeSixteenths(uint32_t uField) { return uField % 625 == 0; }

// Example: a bonus field of 50000 (5 shares), a dividend of 200 and no rights or transfer give a
// divisor of 15, so a price of 1500 becomes (15000 - 200) / 15 = 986.67, cut to 986.
ForwardTerms ForwardTermsOf(const TechWeight& w)
{
    ForwardTerms t;
    const long double dB = Shares(w.m_uBonus), dR = Shares(w.m_uRights), dT = Shares(w.m_uTransfer);
    t.dRights = static_cast<long double>(w.m_uRightsPrice) * dR;
    t.dDividend = static_cast<long double>(w.m_uDividend);
    t.dDivisor = 10.0L + dB + dR + dT;
    const double fB = w.m_uBonus / 10000.0, fR = w.m_uRights / 10000.0, fT = w.m_uTransfer / 10000.0;
    t.fRights = static_cast<double>(w.m_uRightsPrice) * fR;
    t.fDividend = static_cast<double>(w.m_uDividend);
    t.fDivisor = 10.0 + fB + fR + fT;
    // A sixteenth needs four fractional bits, so a rights term below 2^48 still fits the 53-bit
    // significand of a double once ten times a 32-bit price is added.
    t.bExact = WholeSixteenths(w.m_uBonus) && WholeSixteenths(w.m_uRights) && WholeSixteenths(w.m_uTransfer)
        && t.fRights < 0x1p48;
    return t;
}

// The four prices are adjusted independently and written back as whole numbers, so the next weight
// in a chain starts from prices already cut and stopped at zero.
void AdjustBackwardOne(BarRecord* pBar, const TechWeight& w)
{
    pBar->m_uOpen = AsPrice(ExRightsBackwardPrice(pBar->m_uOpen, w));
    pBar->m_uHigh = AsPrice(ExRightsBackwardPrice(pBar->m_uHigh, w));
    pBar->m_uLow = AsPrice(ExRightsBackwardPrice(pBar->m_uLow, w));
    pBar->m_uClose = AsPrice(ExRightsBackwardPrice(pBar->m_uClose, w));
}

} // namespace

int ClampZoomLevel(int iLevel) { return std::clamp(iLevel, 0, kZoomLevels - 1); }

double ZoomBarWidth(int iLevel) { return kZoom[ClampZoomLevel(iLevel)][0]; }
double ZoomBarGap(int iLevel) { return kZoom[ClampZoomLevel(iLevel)][1]; }
double ZoomPitch(int iLevel) { return ZoomBarWidth(iLevel) + ZoomBarGap(iLevel); }

// The limit is applied while the value is still unsigned, so a huge stored count becomes kMaxPanes
// and cannot turn negative in the cast.
int ClampPaneCount(uint32_t uStored)
{
    if (uStored == 0)
        return 1;
    return static_cast<int>(std::min<uint32_t>(uStored, kMaxPanes));
}

// One bad share rejects the whole stored set, so stored and default shares are not mixed. With
// three panes, stored 0.5 and 0.25 leave 0.25 for the last. A single pane skips both loops and
// gets 1.0.
void LayoutRatios(int iPanes, const float* pfStored, double* pdRatios)
{
    iPanes = std::clamp(iPanes, 1, kMaxPanes);
    bool bStored = pfStored && pfStored[0] != 0.0f;
    double dSum = 0;
    for (int i = 0; bStored && i < iPanes - 1; i++) {
        const double d = pfStored[i];
        if (!std::isfinite(d) || d <= 0)
            bStored = false;
        dSum += d;
    }
    // The sum must stay below 1 or the last pane, which takes the remainder, would get no height
    // or a negative one.
    if (bStored && !(dSum < 1.0))
        bStored = false;
    double dRest = 1.0;
    for (int i = 0; i < iPanes - 1; i++) {
        pdRatios[i] = bStored ? static_cast<double>(pfStored[i]) : kDefaultRatios[iPanes - 1][i];
        dRest -= pdRatios[i];
    }
    pdRatios[iPanes - 1] = dRest;
}

// Example: 1010 pixels at a pitch of 6 give 939.3 / 6, cut to 156 slots, so with 500 times the
// view starts at slot 344. An explicit nFirst is not limited to uTimes, and negative values other
// than -1 become 0.
uint32_t FirstVisibleSlot(int32_t nFirst, uint32_t uTimes, int iPlotWidth, double dPitch)
{
    if (nFirst != -1)
        return nFirst < 0 ? 0u : static_cast<uint32_t>(nFirst);
    // Without a usable width or pitch the view starts just past the last slot. The negated test
    // also catches a NaN pitch.
    if (iPlotWidth <= 0 || !(dPitch > 0))
        return uTimes;
    const double dK = std::trunc(iPlotWidth * 0.93 / dPitch);
    // Compared as doubles before the cast, because a tiny pitch can give a quotient too large for
    // uint32_t.
    const uint32_t uK = dK >= uTimes ? uTimes : static_cast<uint32_t>(dK);
    return uTimes > uK ? uTimes - uK : 0;
}

uint32_t VisibleSlotCount(int32_t nFirst, uint32_t uTimes, int iPlotWidth, double dPitch)
{
    const uint32_t uFirst = FirstVisibleSlot(nFirst, uTimes, iPlotWidth, dPitch);
    if (iPlotWidth <= 0 || !(dPitch > 0))
        return 0;
    const double dN = std::trunc(iPlotWidth / dPitch);
    const uint64_t uN = static_cast<uint64_t>(dN);
    // The sum is formed in 64 bits and cannot wrap for ordinary slot counts. In the 1010 pixel
    // example 168 slots fit, but 344 + 168 passes 500, so 156 are returned. A start beyond the end
    // gives 0.
    if (uFirst + uN > uTimes)
        return uTimes > uFirst ? uTimes - uFirst : 0;
    return static_cast<uint32_t>(uN);
}

// The result is signed and not stopped at zero: a price of 10 with a dividend of 300 and no shares
// gives (100 - 300) / 10 = -20. The bar passes apply AsPrice themselves.
int32_t ExRightsForwardPrice(int64_t nPrice, const TechWeight& w) { return ForwardTermsOf(w).Price(nPrice); }

// Solves the forward formula for the old price. With 5 bonus shares and a dividend of 200, a price
// of 987 gives (15 x 987 + 200) x 0.1 = 1500.5, cut to 1500. Because both directions cut, a round
// trip need not return the starting price.
int32_t ExRightsBackwardPrice(int64_t nPrice, const TechWeight& w)
{
    const long double dB = Shares(w.m_uBonus), dR = Shares(w.m_uRights), dT = Shares(w.m_uTransfer);
    const long double dValue = ((10.0L + dB + dR + dT) * nPrice - dR * static_cast<long double>(w.m_uRightsPrice)
                                + static_cast<long double>(w.m_uDividend))
        * 0.1L;
    return CutToInt32(dValue);
}

// Order matters even within one date, since prices are cut after each weight and applying two
// weights the other way round can give a different result.
void SortWeights(TechWeight* pWeights, uint32_t uCount)
{
    if (pWeights && uCount > 1)
        std::stable_sort(pWeights, pWeights + uCount,
                         [](const TechWeight& a, const TechWeight& b) { return a.m_tDate < b.m_tDate; });
}

// Needs weights in ascending date order, while the bars may come in any order because each one is
// handled alone. The comparison is by day and strict, so a bar on the ex-rights day itself is not
// adjusted by that day's weight.
void AdjustBarsForward(BarRecord* pBars, uint32_t uBars, const TechWeight* pWeights, uint32_t uWeights)
{
    if (!pBars || !pWeights || uBars == 0 || uWeights == 0)
        return;
    // The per-weight terms once; each price then takes one division in doubles, cut to the
    // price ExRightsForwardPrice gives.
    std::vector<ForwardTerms> terms(uWeights);
    for (uint32_t w = 0; w < uWeights; w++)
        terms[w] = ForwardTermsOf(pWeights[w]);
    for (uint32_t b = 0; b < uBars; b++) {
        const PackedDateTime tDay = DateTimeDate(pBars[b].m_tTime);
        BarRecord* pBar = &pBars[b];
        DWORD uOpen = pBar->m_uOpen, uHigh = pBar->m_uHigh, uLow = pBar->m_uLow, uClose = pBar->m_uClose;
        // The countdown tests w before decrementing it, so the body sees uWeights - 1 down to 0.
        // At zero the && stops before pWeights is read with a wrapped index.
        for (uint32_t w = uWeights; w-- > 0 && DateTimeDate(pWeights[w].m_tDate) > tDay;) {
            // Each weight works on the whole, non-negative price left by the one before. Folding
            // several weights into one factor would change the rounding.
            uOpen = AsPrice(terms[w].Adjusted(uOpen));
            uHigh = AsPrice(terms[w].Adjusted(uHigh));
            uLow = AsPrice(terms[w].Adjusted(uLow));
            uClose = AsPrice(terms[w].Adjusted(uClose));
        }
        pBar->m_uOpen = uOpen;
        pBar->m_uHigh = uHigh;
        pBar->m_uLow = uLow;
        pBar->m_uClose = uClose;
    }
}

// Needs weights in ascending date order. The weight count i only moves forward over the bars, so a
// bar older than its predecessors still gets the weights counted for them; Refresh has to allow
// for this when it restarts partway.
void AdjustBarsBackward(BarRecord* pBars, uint32_t uBars, const TechWeight* pWeights, uint32_t uWeights)
{
    if (!pBars || !pWeights || uBars == 0 || uWeights == 0)
        return;
    uint32_t i = 0;
    for (uint32_t b = 0; b < uBars; b++) {
        const PackedDateTime tDay = DateTimeDate(pBars[b].m_tTime);
        while (i < uWeights && DateTimeDate(pWeights[i].m_tDate) <= tDay)
            i++;
        for (uint32_t w = i; w-- > 0;)
            AdjustBackwardOne(&pBars[b], pWeights[w]);
    }
}

// The quick rejection reads the first and last records as the earliest and latest dates, so the
// weights must be sorted. Both ends of the range are inclusive.
bool WeightInRange(const TechWeight* pWeights, uint32_t uWeights, PackedDateTime tFrom, PackedDateTime tTo)
{
    if (!pWeights || uWeights == 0 || tTo < pWeights[0].m_tDate || tFrom > pWeights[uWeights - 1].m_tDate)
        return false;
    for (uint32_t i = 0; i < uWeights; i++)
        if (pWeights[i].m_tDate >= tFrom && pWeights[i].m_tDate <= tTo)
            return true;
    return false;
}

uint32_t LowerBoundU32(const uint32_t* pValues, uint32_t uCount, uint32_t uValue)
{
    if (!pValues || uCount == 0)
        return 0;
    // The search takes an int count, so a larger one is capped here to keep it from turning
    // negative.
    const int iCount = static_cast<int>(std::min<uint32_t>(uCount, static_cast<uint32_t>(std::numeric_limits<int>::max())));
    return static_cast<uint32_t>(FindTimeIndex(pValues, iCount, sizeof(uint32_t), uValue));
}

TimeAxis::~TimeAxis() { Free(); }

// Leaves an empty axis that can be filled again, since Reserve allocates when the pointers are
// null. Clearing them also makes a second call, such as the destructor's, harmless. m_uGrowths
// keeps its value.
void TimeAxis::Free()
{
    if (m_pTimes)
        EMemFree(m_pTimes);
    if (m_pScratch)
        EMemFree(m_pScratch);
    m_pTimes = nullptr;
    m_pScratch = nullptr;
    m_uCount = 0;
    m_uCapacity = 0;
}

// Both buffers are replaced together because MergeBars swaps them and relies on equal capacity.
// The old ones are released after both allocations succeed, so a failure leaves the axis as it
// was. Times are carried over, scratch contents are not.
bool TimeAxis::Reserve(uint32_t uCapacity)
{
    if (m_pTimes && m_pScratch && m_uCapacity >= uCapacity)
        return true;
    const uint32_t uNew = std::max<uint32_t>({uCapacity, m_uCapacity, 16});
    auto* pNew = static_cast<uint32_t*>(EMemAlloc(size_t(uNew) * sizeof(uint32_t)));
    auto* pScratch = static_cast<uint32_t*>(EMemAlloc(size_t(uNew) * sizeof(uint32_t)));
    if (!pNew || !pScratch) {
        if (pNew)
            EMemFree(pNew);
        if (pScratch)
            EMemFree(pScratch);
        return false;
    }
    if (m_pTimes) {
        std::memcpy(pNew, m_pTimes, size_t(m_uCount) * sizeof(uint32_t));
        EMemFree(m_pTimes);
    }
    if (m_pScratch)
        EMemFree(m_pScratch);
    m_pTimes = pNew;
    m_pScratch = pScratch;
    m_uCapacity = uNew;
    return true;
}

bool TimeAxis::SetFromBars(const BarRecord* pBars, uint32_t uCount)
{
    // Emptying the axis first means Reserve has no old times to copy, and a failed allocation
    // leaves an empty axis. Order and duplicates are not checked, yet MergeBars depends on
    // strictly ascending times.
    m_uCount = 0;
    if (!Reserve(uCount))
        return false;
    for (uint32_t i = 0; i < uCount; i++)
        m_pTimes[i] = pBars[i].m_tTime;
    m_uCount = uCount;
    return true;
}

// Example: an axis of 10, 20, 30 merged with bars at 20, 25, 15, 40 becomes 10, 20, 25, 30, 40.
// The bar at 15 is skipped because it follows 25.
bool TimeAxis::MergeBars(const BarRecord* pBars, uint32_t uCount)
{
    if (!pBars || uCount == 0)
        return true;
    // At most every bar is new; grow by doubling until that fits.
    const uint64_t uMost = uint64_t(m_uCount) + uCount;
    if (uMost > m_uCapacity || !m_pScratch) {
        uint64_t uCap = std::max<uint32_t>(m_uCapacity, 16);
        // Doubling in 64 bits cannot wrap; a result beyond uint32_t is refused below. From 16
        // entries, a need for 1000 leads to 1024.
        while (uCap < uMost)
            uCap *= 2;
        if (uCap > std::numeric_limits<uint32_t>::max() || !Reserve(static_cast<uint32_t>(uCap))) {
            Free();
            return false;
        }
        m_uGrowths++;
    }
    // One forward merge into the scratch buffer; bars out of order are skipped.
    uint32_t a = 0, n = 0;
    bool bAny = false;
    PackedDateTime tLast = 0;
    for (uint32_t b = 0; b < uCount; b++) {
        const PackedDateTime t = pBars[b].m_tTime;
        // Without bAny a first bar whose time is 0 would be dropped, as tLast also starts at 0.
        if (bAny && t <= tLast)
            continue;
        bAny = true;
        tLast = t;
        while (a < m_uCount && m_pTimes[a] < t)
            m_pScratch[n++] = m_pTimes[a++];
        // The existing entry is not copied yet. A later step or the final loop copies it, so the
        // shared time appears once.
        if (a < m_uCount && m_pTimes[a] == t)
            continue;
        m_pScratch[n++] = t;
    }
    while (a < m_uCount)
        m_pScratch[n++] = m_pTimes[a++];
    // The old times become the next scratch buffer, so a pointer taken from m_pTimes before the
    // merge must be read again afterwards.
    std::swap(m_pTimes, m_pScratch);
    m_uCount = n;
    return true;
}

DWORD BarPrice(const BarRecord& bar, int iPriceField)
{
    switch (iPriceField) {
    case 0: return bar.m_uOpen;
    case 1: return bar.m_uHigh;
    case 2: return bar.m_uLow;
    default: return bar.m_uClose;
    }
}

// Both lines are indexed by leg bar, so they need room for uLeg entries. The ranges are filled for
// type 2 and stay 0 for types 0 and 1.
bool ComputeSpreadSeries(const BarRecord* pMain, uint32_t uMain, double dMainDivisor, const BarRecord* pLeg,
                         uint32_t uLeg, double dLegDivisor, int iPriceField, int iDisplayType, double* pdLine1,
                         double* pdLine2, SpreadRanges* pRanges)
{
    *pRanges = SpreadRanges {};
    const double dNaN = std::numeric_limits<double>::quiet_NaN();
    if (!(dMainDivisor > 0))
        dMainDivisor = 1;
    if (!(dLegDivisor > 0))
        dLegDivisor = 1;
    bool bAny = false;
    for (uint32_t i = 0; i < uLeg; i++) {
        const int iMain = pMain ? FindBarByTime(pMain, static_cast<int>(uMain), pLeg[i].m_tTime) : -1;
        if (iMain < 0) {
            pdLine1[i] = dNaN;
            if (iDisplayType == 2 && pdLine2)
                pdLine2[i] = dNaN;
            continue;
        }
        const double d1 = BarPrice(pMain[iMain], iPriceField) / dMainDivisor;
        const double d2 = BarPrice(pLeg[i], iPriceField) / dLegDivisor;
        const double dSpread = d1 - d2;
        const double dRatio = d2 == 0 ? 0.0 : d1 / d2;
        if (iDisplayType == 1) {
            pdLine1[i] = dSpread;
        } else if (iDisplayType == 0) {
            pdLine1[i] = dRatio;
        } else {
            pdLine1[i] = dSpread;
            if (pdLine2)
                pdLine2[i] = dRatio;
            // Seeding from the first matched bar keeps the initial zeros from stretching the
            // ranges.
            if (!bAny) {
                pRanges->dSpreadMin = pRanges->dSpreadMax = dSpread;
                pRanges->dRatioMin = pRanges->dRatioMax = dRatio;
            } else {
                pRanges->dSpreadMin = std::min(pRanges->dSpreadMin, dSpread);
                pRanges->dSpreadMax = std::max(pRanges->dSpreadMax, dSpread);
                pRanges->dRatioMin = std::min(pRanges->dRatioMin, dRatio);
                pRanges->dRatioMax = std::max(pRanges->dRatioMax, dRatio);
            }
        }
        bAny = true;
    }
    // The minimum width keeps the ratio range from being zero when it becomes the divisor of
    // dScale, for instance with a single matched bar.
    if (iDisplayType == 2 && bAny) {
        if (pRanges->dSpreadMax < pRanges->dSpreadMin + 0.0001)
            pRanges->dSpreadMax = pRanges->dSpreadMin + 0.0001;
        if (pRanges->dRatioMax < pRanges->dRatioMin + 0.0001)
            pRanges->dRatioMax = pRanges->dRatioMin + 0.0001;
        if (pdLine2) {
            // Example: spreads of 1 to 3 and ratios of 1.1 to 1.5 give a scale of 5, so a ratio of
            // 1.2 is drawn at 1.5. Gaps stay NaN, and pRanges keeps the extremes in ratio units.
            const double dScale = (pRanges->dSpreadMax - pRanges->dSpreadMin) / (pRanges->dRatioMax - pRanges->dRatioMin);
            for (uint32_t i = 0; i < uLeg; i++)
                if (std::isfinite(pdLine2[i]))
                    pdLine2[i] = pRanges->dSpreadMin + (pdLine2[i] - pRanges->dRatioMin) * dScale;
        }
    }
    return bAny;
}

namespace {

// The count of leading bars in which a and b agree, byte for byte.
uint32_t SameLeadingBars(const BarRecord* a, const BarRecord* b, uint32_t uCount)
{
    const uint32_t kBlock = 64;
    uint32_t i = 0;
    // Whole blocks are compared first, then single bars inside the first block that differs or is
    // incomplete. A first difference at bar 130 passes two blocks and then bars 128 and 129.
    while (i + kBlock <= uCount && std::memcmp(a + i, b + i, kBlock * sizeof(BarRecord)) == 0)
        i += kBlock;
    while (i < uCount && std::memcmp(a + i, b + i, sizeof(BarRecord)) == 0)
        i++;
    return i;
}

} // namespace

// Returns uBars when nothing had to be written. pOut needs room for uBars bars, and its earlier
// contents are read to check that they still match the last result.
uint32_t TechBarCopy::Refresh(const BarRecord* pSource, uint32_t uBars, BarRecord* pOut, int iMode,
                              const TechWeight* pWeights, uint32_t uWeights)
{
    if (!pOut || !pSource)
        uBars = 0;
    if (!pWeights)
        uWeights = 0;
    // Dropping the kept state here makes the next adjusted refresh start from bar 0, since the
    // plain copy overwrites the adjusted prices.
    if ((iMode != 1 && iMode != 2) || uWeights == 0) {
        // Nothing to adjust: the bars as they stand.
        Forget();
        if (uBars)
            std::memcpy(pOut, pSource, size_t(uBars) * sizeof(BarRecord));
        return 0;
    }
    uint32_t uFrom = 0;
    const bool bSameRules = pOut == m_pOut && iMode == m_iMode && uWeights == m_Weights.size()
        && std::memcmp(pWeights, m_Weights.data(), uWeights * sizeof(TechWeight)) == 0;
    if (bSameRules) {
        const uint32_t uKept = std::min<uint32_t>(uBars, static_cast<uint32_t>(m_Source.size()));
        // The first comparison finds source bars that changed, the second finds output bars
        // altered since the last refresh. The smaller index wins.
        uFrom = SameLeadingBars(pSource, m_Source.data(), uKept);
        uFrom = SameLeadingBars(pOut, m_Adjusted.data(), uFrom);
        // The backward pass counts the weights up to the latest bar so far: with a bar out of
        // time order at or before the first changed one (an older bar appended, older history
        // put after newer bars) that count differs from a pass starting there.
        if (uFrom > m_uOrdered || (uFrom > 0 && uFrom < uBars && pSource[uFrom].m_tTime <= pSource[uFrom - 1].m_tTime))
            uFrom = 0;
    }
    m_pOut = pOut;
    m_iMode = iMode;
    m_Weights.assign(pWeights, pWeights + uWeights);
    m_Source.resize(uBars);
    m_Adjusted.resize(uBars);
    // Covers an unchanged, shortened or empty series. The ordered count is lowered so that it does
    // not exceed the bars now kept.
    if (uFrom >= uBars) {
        m_uOrdered = std::min(m_uOrdered, uBars);
        return uBars;
    }
    const uint32_t n = uBars - uFrom;
    std::memcpy(pOut + uFrom, pSource + uFrom, n * sizeof(BarRecord));
    std::memcpy(m_Source.data() + uFrom, pSource + uFrom, n * sizeof(BarRecord));
    // Starting at uFrom is sound for both modes: forward treats bars singly, and backward recounts
    // its weights from zero and reaches the same count because the bars before uFrom are earlier.
    if (iMode == 1)
        AdjustBarsForward(pOut + uFrom, n, pWeights, uWeights);
    else
        AdjustBarsBackward(pOut + uFrom, n, pWeights, uWeights);
    std::memcpy(m_Adjusted.data() + uFrom, pOut + uFrom, n * sizeof(BarRecord));
    // Bars up to uFrom are in order here (else uFrom is 0).
    uint32_t k = std::max<uint32_t>(uFrom, 1);
    // Times 1, 2, 5, 4, 6 give 3. If the first change later falls on index 4, that exceeds 3 and
    // the whole series is redone.
    while (k < uBars && pSource[k].m_tTime > pSource[k - 1].m_tTime)
        k++;
    m_uOrdered = k;
    return uFrom;
}

// Swapping with an empty vector releases the memory, whereas clear() would keep the capacity that
// KeptBytes counts. The null m_pOut keeps the next refresh from reusing anything.
void TechBarCopy::Forget()
{
    m_pOut = nullptr;
    m_iMode = 0;
    m_uOrdered = 0;
    if (m_Source.capacity())
        std::vector<BarRecord>().swap(m_Source);
    if (m_Adjusted.capacity())
        std::vector<BarRecord>().swap(m_Adjusted);
    if (m_Weights.capacity())
        std::vector<TechWeight>().swap(m_Weights);
}

size_t TechBarCopy::KeptBytes() const
{
    return (m_Source.capacity() + m_Adjusted.capacity()) * sizeof(BarRecord) + m_Weights.capacity() * sizeof(TechWeight);
}
