#include "dio/PeriodBars.h"

#include "dio/CachePath.h"
#include "dio/DataIO.h"
#include "dio/DayStep.h"
#include "dio/HistoryRequests.h"
#include "dio/MarketCache.h"
#include "dio/MarketData.h"
#include "dio/UtilData.h"
#include "include/EMEMOP.h"
#include "platform/core/PlatFile.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Base of the N-minute cycle: 60-minute bars when N is a multiple of 60, else 5-minute
// bars when N is a multiple of 5, else 1-minute bars.
int NMinuteBase(int iN)
{
    if (iN % 60 == 0)
        return BAR_FILE_60MIN;
    return iN % 5 == 0 ? BAR_FILE_5MIN : BAR_FILE_1MIN;
}

// Base bars in a group of an N-minute bar.
int NMinuteGroup(int iN)
{
    int iBase = NMinuteBase(iN);
    int iGroup = iBase == BAR_FILE_60MIN ? iN / 60 : iBase == BAR_FILE_5MIN ? iN / 5 : iN;
    return iGroup < 1 ? 1 : iGroup;
}

// Numbers shared by the dates of one week (Sunday to Saturday), as IsSameWeek decides it,
// without stepping day by day to the week's end; a value that is no date keeps its own.
// The day count of the month's first day is kept from the date before, as bars come in
// runs of one month.
class CWeekKeys {
public:
    int64_t Key(PackedDateTime t)
    {
        PackedDateTime tDate = DateTimeDate(t);
        if (tDate >> 16 != m_uMonth)
            StartMonth(tDate);
        unsigned uDay = DateTimeDay(tDate);
        if (uDay < 1 || uDay > m_uLength)
            return INT64_MIN + tDate;
        int64_t iDays = m_iFirstDay + uDay - 1;
        return iDays >= 0 ? iDays / 7 : -((-iDays + 6) / 7);
    }

private:
    void StartMonth(PackedDateTime tDate)
    {
        m_uMonth = tDate >> 16;
        unsigned m = DateTimeMonth(tDate);
        m_uLength = m >= 1 && m <= 12 ? MonthLength(DateTimeYear(tDate), m) : 0;
        if (m_uLength == 0)
            return;
        // Days since 1 January 1970 (a Thursday), moved so that weeks start on Sunday.
        int y = static_cast<int>(DateTimeYear(tDate));
        y -= m <= 2;
        int iEra = (y >= 0 ? y : y - 399) / 400;
        unsigned uYearOfEra = static_cast<unsigned>(y - iEra * 400);
        unsigned uDayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5;
        unsigned uDayOfEra = uYearOfEra * 365 + uYearOfEra / 4 - uYearOfEra / 100 + uDayOfYear;
        m_iFirstDay = static_cast<int64_t>(iEra) * 146097 + uDayOfEra - 719468 + 4;
    }

    PackedDateTime m_uMonth = UINT32_MAX; // year and month bits; no packed value shifted matches
    unsigned m_uLength = 0; // days of that month, 0 when it is no month
    int64_t m_iFirstDay = 0;
};

// Combines bar i and the bars after it that bJoins(group's latest bar, bars in the group,
// next bar) lets join into one bar at *pOut; returns the bar after the group. The open is
// the first bar's, time, close and settle the last one's, amounts sum in order (bSum) or
// the last one stands (open interest). *pOut may be any bar up to i: the group is read
// before it is written.
template <bool bSum, class Joins>
int CombineGroup(const BarRecord* pBars, int iCount, int i, BarRecord* pOut, Joins bJoins)
{
    BarRecord group = pBars[i];
    int j = i + 1;
    for (; j < iCount && bJoins(pBars[j - 1], j - i, pBars[j]); j++) {
        const BarRecord& bar = pBars[j];
        // Chosen without a branch: which bar holds the high or the low follows no pattern.
        group.m_uHigh = std::max(group.m_uHigh, bar.m_uHigh);
        group.m_uLow = std::min(group.m_uLow, bar.m_uLow);
        group.m_fVolume += bar.m_fVolume;
        if (bSum)
            group.m_fAmount += bar.m_fAmount;
    }
    if (j > i + 1) {
        const BarRecord& last = pBars[j - 1];
        group.m_tTime = last.m_tTime;
        group.m_uClose = last.m_uClose;
        group.m_uSettle = last.m_uSettle;
        if (!bSum)
            group.m_fAmount = last.m_fAmount;
    }
    *pOut = group;
    return j;
}

template <bool bSum, class Joins>
int CombineBarsOf(const BarRecord* pBars, int iCount, BarRecord* pOutput, int* pLastGroup, Joins bJoins)
{
    *pLastGroup = 0;
    int iOut = 0;
    for (int i = 0; i < iCount;) {
        int j = CombineGroup<bSum>(pBars, iCount, i, pOutput + iOut++, bJoins);
        *pLastGroup = j - i;
        i = j;
    }
    return iOut;
}

// Combines consecutive bars into groups: bJoins(group's latest bar, bars in the group, next
// bar) says whether the next bar joins the current group. Returns the output count and sets
// *pLastGroup to the bars of the last group.
template <class Joins>
int CombineBars(const BarRecord* pBars, int iCount, BarRecord* pOutput, int iKind, int* pLastGroup, Joins bJoins)
{
    return IsAmountKind(iKind) ? CombineBarsOf<true>(pBars, iCount, pOutput, pLastGroup, bJoins)
                               : CombineBarsOf<false>(pBars, iCount, pOutput, pLastGroup, bJoins);
}

#if defined(__x86_64__)
#define AVX2_CODE __attribute__((target("avx2")))

AVX2_CODE inline __m256i LoadBar(const BarRecord* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The lanes of a bar that a group sums (volume, and amount with bSum), the others 0.
template <bool bSum>
AVX2_CODE inline __m256 SummedLanes(__m256i bar)
{
    return _mm256_castsi256_ps(_mm256_and_si256(bar, _mm256_setr_epi32(0, 0, 0, 0, 0, -1, bSum ? -1 : 0, 0)));
}

// Whether a group's times, from their largest and smallest, share one date (they do exactly
// when the largest and smallest do).
AVX2_CODE inline bool OneDay(__m256i high, __m256i low)
{
    return static_cast<DWORD>(_mm256_cvtsi256_si32(high) ^ _mm256_cvtsi256_si32(low)) <= 0x7FF;
}

// The combined bar of the group of iGroup bars at p from the lanes' high, low and sums: time,
// close and settle of the last bar, the open of the first, the high and low, the sums; open
// interest stays the last bar's.
template <bool bSum>
AVX2_CODE inline void StoreGroup(const BarRecord* p, int iGroup, __m256i high, __m256i low, __m256 sum, BarRecord* pOut)
{
    __m256i bar = _mm256_blend_epi32(LoadBar(p + iGroup - 1), LoadBar(p), 0x04);
    bar = _mm256_blend_epi32(bar, high, 0x08);
    bar = _mm256_blend_epi32(bar, low, 0x10);
    bar = _mm256_blend_epi32(bar, _mm256_castps_si256(sum), bSum ? 0x60 : 0x20);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(pOut), bar);
}

// Combines whole groups of G bars (iGroup when G is 0) of one day from bar i on, a bar's
// eight fields at a time, until a group would be cut short by the end or by a new day;
// returns the bar it stopped at. A group is written at or before its first bar, all of
// whose bars are read.
template <bool bSum, int G>
AVX2_CODE int CombineWholeGroupsOf(const BarRecord* pBars, int iCount, BarRecord* pOutput, int* pOut, int i, int iGroup)
{
    static_assert(offsetof(BarRecord, m_uOpen) == 8 && offsetof(BarRecord, m_uHigh) == 12
                      && offsetof(BarRecord, m_uLow) == 16 && offsetof(BarRecord, m_fVolume) == 20
                      && offsetof(BarRecord, m_fAmount) == 24 && sizeof(BarRecord) == 32,
                  "the lanes are a bar's fields in order");
    const int iSize = G > 0 ? G : iGroup;
    int iOut = *pOut;
    for (; iCount - i >= iSize; i += iSize) {
        const BarRecord* p = pBars + i;
        __m256i high = LoadBar(p);
        __m256i low = high;
        __m256 sum = SummedLanes<bSum>(high);
#pragma GCC unroll 8
        for (int g = 1; g < iSize; g++) {
            const __m256i bar = LoadBar(p + g);
            high = _mm256_max_epu32(high, bar);
            low = _mm256_min_epu32(low, bar);
            sum = _mm256_add_ps(sum, SummedLanes<bSum>(bar));
        }
        if (!OneDay(high, low))
            break;
        StoreGroup<bSum>(p, iSize, high, low, sum, pOutput + iOut++);
    }
    *pOut = iOut;
    return i;
}

// Groups of up to eight bars, the cycles' usual sizes, unrolled whole.
template <bool bSum>
int CombineWholeGroups(const BarRecord* pBars, int iCount, BarRecord* pOutput, int* pOut, int i, int iGroup)
{
    using Combine = int (*)(const BarRecord*, int, BarRecord*, int*, int, int);
    static const Combine s_apfnSized[] = {
        CombineWholeGroupsOf<bSum, 0>, CombineWholeGroupsOf<bSum, 0>, CombineWholeGroupsOf<bSum, 2>,
        CombineWholeGroupsOf<bSum, 3>, CombineWholeGroupsOf<bSum, 4>, CombineWholeGroupsOf<bSum, 5>,
        CombineWholeGroupsOf<bSum, 6>, CombineWholeGroupsOf<bSum, 7>, CombineWholeGroupsOf<bSum, 8>,
    };
    Combine pfn = iGroup >= 0 && iGroup <= 8 ? s_apfnSized[iGroup] : CombineWholeGroupsOf<bSum, 0>;
    return pfn(pBars, iCount, pOutput, pOut, i, iGroup);
}
#undef AVX2_CODE
#endif

// Groups of at most iGroup bars of one day, as CombineBars makes them, a group at a time:
// this runs over a year of minutes. The groups go to pOutput from *pOut on, which counts
// them. Unless bEnd, it stops before fewer than iGroup bars, which bars after iCount could
// join; the bars used.
template <bool bSum>
int CombineSameDayOf(const BarRecord* pBars, int iCount, BarRecord* pOutput, int* pOut, int iGroup, bool bEnd)
{
#if defined(__x86_64__)
    const bool bWhole = iGroup > 1 && __builtin_cpu_supports("avx2");
#endif
    int iOut = *pOut;
    int i = 0;
    while (i < iCount) {
#if defined(__x86_64__)
        if (bWhole) {
            i = CombineWholeGroups<bSum>(pBars, iCount, pOutput, &iOut, i, iGroup);
            if (i == iCount)
                break;
        }
#endif
        if (!bEnd && iCount - i < iGroup)
            break;
        const PackedDateTime tDay = DateTimeDate(pBars[i].m_tTime);
        const int iEnd = iCount - i > iGroup ? i + iGroup : iCount;
        // Written at or before the group's first bar, all of whose bars are read.
        i = CombineGroup<bSum>(pBars, iEnd, i, pOutput + iOut++, [tDay](const BarRecord&, int, const BarRecord& bar) {
            return DateTimeDate(bar.m_tTime) == tDay;
        });
    }
    *pOut = iOut;
    return i;
}

int CombineSameDay(const BarRecord* pBars, int iCount, BarRecord* pOutput, int* pOut, int iKind, int iGroup, bool bEnd)
{
    return IsAmountKind(iKind) ? CombineSameDayOf<true>(pBars, iCount, pOutput, pOut, iGroup, bEnd)
                               : CombineSameDayOf<false>(pBars, iCount, pOutput, pOut, iGroup, bEnd);
}

// Base bars in a group of the cycles whose groups stay within a day; 0 for the others.
int SameDayGroup(int iCycle, int iN)
{
    switch (iCycle) {
    case CYC_3MIN:
    case CYC_15MIN:
        return 3;
    case CYC_30MIN:
        return 6;
    case CYC_120MIN:
        return 2;
    case CYC_240MIN:
        return 4;
    case CYC_NMIN:
        return NMinuteGroup(iN);
    default:
        return 0;
    }
}

// Grows a guarded-heap bar buffer to hold at least iBars bars (iRoom when it is made anew).
bool EnsureBars(BarRecord** ppBuffer, int iBars, int iRoom)
{
    size_t nNeeded = sizeof(BarRecord) * static_cast<size_t>(iBars);
    if (*ppBuffer && EMemSize(*ppBuffer) >= nNeeded)
        return true;
    if (*ppBuffer)
        EMemFree(*ppBuffer);
    *ppBuffer = static_cast<BarRecord*>(EMemAlloc(sizeof(BarRecord) * static_cast<size_t>(iRoom > iBars ? iRoom : iBars)));
    return *ppBuffer != nullptr;
}

const char* const s_aszBarFolders[] = { "min1", "min", "hour", "day" };
const char* const s_aszBarSuffixes[] = { ".m1", ".min", ".hr", ".day" };

int BarFileIndex(int iBaseFile)
{
    switch (iBaseFile) {
    case BAR_FILE_1MIN:
        return 0;
    case BAR_FILE_5MIN:
        return 1;
    case BAR_FILE_60MIN:
        return 2;
    case BAR_FILE_DAY:
        return 3;
    default:
        return -1;
    }
}

} // namespace

void AggregateBars(int iCycle, int iN, const BarRecord* pBars, int iCount, BarRecord* pOutput, int* pOutCount,
                   int iKind, int* pComplete)
{
    *pOutCount = 0;
    *pComplete = 1;
    if (!pBars || !pOutput || iCount <= 0)
        return;
    if (iN < 1)
        iN = 1;
    bool bCopy = iCycle == CYC_TICK || iCycle == CYC_1MIN || iCycle == CYC_5MIN || iCycle == CYC_60MIN
        || iCycle == CYC_DAY || (iCycle == CYC_NDAY && iN == 1) || (iCycle == CYC_NMIN && (iN == 1 || iN == 5 || iN == 60));
    if (bCopy) {
        if (pOutput != pBars)
            std::memmove(pOutput, pBars, sizeof(BarRecord) * static_cast<size_t>(iCount));
        *pOutCount = iCount;
        return;
    }

    int iLast;
    switch (iCycle) {
    case CYC_WEEK: {
        // The key of the group's latest bar, kept from the bar before.
        CWeekKeys keys;
        int64_t iLatest = keys.Key(pBars[0].m_tTime);
        *pOutCount = CombineBars(pBars, iCount, pOutput, iKind, &iLast, [&](const BarRecord&, int, const BarRecord& bar) {
            int64_t iKey = keys.Key(bar.m_tTime);
            bool bSame = iKey == iLatest;
            iLatest = iKey;
            return bSame;
        });
        return;
    }
    case CYC_MONTH:
    case CYC_QUARTER: {
        // IsSameMonth and IsSameQuarter as keys, inside the loop so that its group bar stays
        // in registers: the year and month bits; the year and (month + 2) / 3, which is 0 to
        // 5 for the month values that are no month too.
        auto sameMonth = [](const BarRecord& latest, int, const BarRecord& bar) {
            return latest.m_tTime >> 16 == bar.m_tTime >> 16;
        };
        auto sameQuarter = [](const BarRecord& latest, int, const BarRecord& bar) {
            auto quarter = [](PackedDateTime t) { return DateTimeYear(t) * 8 + (DateTimeMonth(t) + 2) / 3; };
            return quarter(latest.m_tTime) == quarter(bar.m_tTime);
        };
        *pOutCount = iCycle == CYC_MONTH ? CombineBars(pBars, iCount, pOutput, iKind, &iLast, sameMonth)
                                         : CombineBars(pBars, iCount, pOutput, iKind, &iLast, sameQuarter);
        return;
    }
    case CYC_3MIN:
    case CYC_15MIN:
    case CYC_30MIN:
    case CYC_120MIN:
    case CYC_240MIN:
    case CYC_NMIN:
        CombineSameDay(pBars, iCount, pOutput, pOutCount, iKind, SameDayGroup(iCycle, iN), true);
        return;
    default:
        *pOutCount = CombineBars(pBars, iCount, pOutput, iKind, &iLast,
                                 [iN](const BarRecord&, int iIn, const BarRecord&) { return iIn < iN; });
        if (iLast != iN)
            *pComplete = 0;
        return;
    }
}

void AggregateMinuteBars(int iCycle, int iN, const BarRecord* pBars, int iCount, BarRecord* pOutput,
                         int* pOutCount, int iKind)
{
    *pOutCount = 0;
    if (!pBars || !pOutput || iCount <= 0)
        return;
    int iGroup;
    switch (iCycle) {
    case CYC_1MIN:
        iGroup = 1;
        break;
    case CYC_3MIN:
        iGroup = 3;
        break;
    case CYC_NMIN:
        iGroup = iN < 1 ? 1 : iN;
        break;
    case CYC_5MIN:
        iGroup = 5;
        break;
    case CYC_15MIN:
        iGroup = 15;
        break;
    case CYC_30MIN:
        iGroup = 30;
        break;
    case CYC_60MIN:
        iGroup = 60;
        break;
    case CYC_120MIN:
        iGroup = 120;
        break;
    case CYC_240MIN:
        iGroup = 240;
        break;
    default:
        return;
    }
    if (iGroup == 1) {
        std::memmove(pOutput, pBars, sizeof(BarRecord) * static_cast<size_t>(iCount));
        *pOutCount = iCount;
        return;
    }
    CombineSameDay(pBars, iCount, pOutput, pOutCount, iKind, iGroup, true);
}

namespace {

// The path of an instrument's base file; false for a kind that is none of the four.
bool BarFilePath(const MarketInfo& info, const char* szCode, int iBaseFile, char* szPath)
{
    int iFile = BarFileIndex(iBaseFile);
    return iFile >= 0 && szCode && StockFilePath(szPath, info, s_aszBarFolders[iFile], szCode, s_aszBarSuffixes[iFile]);
}

// Opens a base file for reading, spelt as the store writes it; its whole bars in *pBars.
// -1 when it cannot be opened.
int OpenBarFile(const char* szPath, int64_t* pBars)
{
    int hFile = PlatOpen(szPath, PF_READ);
    int64_t iLength = hFile == -1 ? 0 : PlatLength(hFile);
    *pBars = iLength < 0 ? 0 : iLength / static_cast<int64_t>(sizeof(BarRecord));
    return hFile;
}

// How many of a file's n bars a read of iWanted takes, the newest, keeping iRoom free.
int64_t NewestCount(int64_t n, int iWanted, int iRoom)
{
    int64_t k = iWanted == 0 ? n : static_cast<int64_t>(iWanted) - iRoom;
    return k >= n ? n : k < 0 ? 0 : k;
}

// Reads the newest k of the n bars of an open bar file; the bars read.
int ReadNewest(int hFile, int64_t n, int64_t k, BarRecord* pBars)
{
    int64_t iRead = PlatReadAt(hFile, pBars, sizeof(BarRecord) * static_cast<size_t>(k),
                               (n - k) * static_cast<int64_t>(sizeof(BarRecord)));
    return iRead < 0 ? 0 : static_cast<int>(iRead / static_cast<int64_t>(sizeof(BarRecord)));
}

// The pieces that minute bars are read in, in the work buffer pWork: *ppPiece and the bars
// from there, at most 16384 (they stay in the cache while they are combined). A piece starts
// on a cache line, which the kernel copies to faster, behind room for a group of iGroup bars.
int64_t PieceOfWork(void* pWork, int iGroup, BarRecord** ppPiece)
{
    const uintptr_t uWork = reinterpret_cast<uintptr_t>(pWork);
    const uintptr_t uPiece = (uWork + sizeof(BarRecord) * static_cast<size_t>(iGroup) + 63) & ~uintptr_t(63);
    const uintptr_t uEnd = uWork + EMemSize(pWork);
    *ppPiece = reinterpret_cast<BarRecord*>(uPiece);
    return uPiece < uEnd ? std::min<int64_t>(16384, static_cast<int64_t>((uEnd - uPiece) / sizeof(BarRecord))) : 0;
}

// Reads the newest k of the n bars of an open bar file into pPiece, iPiece at a time, and
// combines each piece into groups of at most iGroup bars of one day in pOutput (which holds k
// bars) while it is fresh; the groups made. The bars of a group that the next piece may
// finish are carried over to just before pPiece, which has room for iGroup bars.
int ReadSameDayGroups(int hFile, int64_t n, int64_t k, BarRecord* pPiece, int64_t iPiece, BarRecord* pOutput, int iKind,
                      int iGroup)
{
    int64_t iNext = n - k;
    int iHeld = 0;
    int iOut = 0;
    for (bool bEnd = false; !bEnd;) {
        int64_t iTake = std::min(iPiece, n - iNext);
        int64_t iRead = PlatReadAt(hFile, pPiece, sizeof(BarRecord) * static_cast<size_t>(iTake),
                                   iNext * static_cast<int64_t>(sizeof(BarRecord)));
        int iBars = iRead < 0 ? 0 : static_cast<int>(iRead / static_cast<int64_t>(sizeof(BarRecord)));
        iNext += iBars;
        bEnd = iBars < iTake || iNext >= n;
        BarRecord* pBars = pPiece - iHeld;
        int iUsed = CombineSameDay(pBars, iHeld + iBars, pOutput, &iOut, iKind, iGroup, bEnd);
        iHeld += iBars - iUsed;
        std::memmove(pPiece - iHeld, pBars + iUsed, sizeof(BarRecord) * static_cast<size_t>(iHeld));
    }
    return iOut;
}

} // namespace

bool TMarketData::ReadBarFile(BarRecord** ppBuffer, const char* szCode, int* pCount, int iBaseFile, int iWanted)
{
    *pCount = 0;
    char szPath[MAX_PATH_LEN];
    if (!BarFilePath(m_sInfo, szCode, iBaseFile, szPath))
        return false;
    int iRoom = m_wLongestDay + 16;
    int64_t n = 0;
    int hFile = OpenBarFile(szPath, &n);
    if (hFile == -1) {
        if (!*ppBuffer)
            *ppBuffer = static_cast<BarRecord*>(EMemAlloc(sizeof(BarRecord) * static_cast<size_t>(iRoom)));
        return *ppBuffer != nullptr;
    }

    int64_t k = NewestCount(n, iWanted, iRoom);
    if (!*ppBuffer) {
        *ppBuffer = static_cast<BarRecord*>(EMemAlloc(sizeof(BarRecord) * static_cast<size_t>(iRoom + k)));
        if (!*ppBuffer) {
            PlatClose(hFile);
            return false;
        }
    } else {
        // A buffer handed in is never written past its end.
        int64_t iFits = static_cast<int64_t>(EMemSize(*ppBuffer) / sizeof(BarRecord));
        if (k > iFits)
            k = iFits;
    }
    *pCount = ReadNewest(hFile, n, k, *ppBuffer);
    PlatClose(hFile);
    return true;
}

bool ReadHistory(BarRecord** ppOutput, WORD wMarket, const char* szCode, int* pCount, int iCycle, int iN,
                 int iWanted, int iOlder, DWORD uCookie, int* pComplete)
{
    *pCount = 0;
    *pComplete = 1;
    if (!ppOutput || !szCode || !*szCode || wMarket >= g_nMarketCount || wMarket >= MAX_MARKETS || !g_apMarkets[wMarket])
        return false;
    TMarketData* pMarket = g_apMarkets[wMarket];
    bool bResult = false;
    // Bars combined within a day are read through the work buffer a piece at a time; the
    // others go straight into the output and are combined there (a combined bar is never
    // written ahead of the base bars still to come). The work buffer bounds how many are read.
    if (void* pWork = TUtilData::GetWorkBuffer()) {
        int L = pMarket->m_wLongestDay;
        int iBase = iCycle == CYC_NMIN ? NMinuteBase(iN) : 0;
        int iFile = 0;
        int iFileWanted = 0;
        if (iCycle >= CYC_DAY && iCycle <= CYC_NDAY) {
            iFile = BAR_FILE_DAY;
            iFileWanted = iWanted - 1;
        } else if (iCycle == CYC_5MIN || iCycle == CYC_15MIN || iCycle == CYC_30MIN || iBase == BAR_FILE_5MIN) {
            iFile = BAR_FILE_5MIN;
            iFileWanted = iWanted - L / 5 - 1;
        } else if (iCycle == CYC_60MIN || iCycle == CYC_120MIN || iCycle == CYC_240MIN || iBase == BAR_FILE_60MIN) {
            iFile = BAR_FILE_60MIN;
            iFileWanted = iWanted - L / 60 - 1;
        } else if (iCycle == CYC_1MIN || iCycle == CYC_3MIN || iBase == BAR_FILE_1MIN) {
            iFile = BAR_FILE_1MIN;
            iFileWanted = iWanted - L;
        }
        char szPath[MAX_PATH_LEN];
        int iRead = 0;
        if (iFile != 0 && BarFilePath(pMarket->m_sInfo, szCode, iFile, szPath)) {
            bResult = true;
            int64_t n = 0;
            int hFile = OpenBarFile(szPath, &n);
            if (hFile != -1) {
                int64_t k = NewestCount(n, iFileWanted, L + 16);
                int64_t iMost = static_cast<int64_t>(EMemSize(pWork) / sizeof(BarRecord));
                if (k > iMost)
                    k = iMost;
                if (k > 0 && !EnsureBars(ppOutput, static_cast<int>(k), TUtilData::TechRecords + 16)) {
                    PlatClose(hFile);
                    return false;
                }
                const int iGroup = SameDayGroup(iCycle, iN);
                BarRecord* pPiece = nullptr;
                const int64_t iPiece = iGroup > 1 ? PieceOfWork(pWork, iGroup, &pPiece) : 0;
                if (k > 0 && iGroup > 1 && iPiece >= iGroup) {
                    *pCount = ReadSameDayGroups(hFile, n, k, pPiece, iPiece, *ppOutput, pMarket->m_sInfo.m_byKind, iGroup);
                } else if (k > 0) {
                    iRead = ReadNewest(hFile, n, k, *ppOutput);
                }
                PlatClose(hFile);
            }
        }
        if (iRead > 0)
            AggregateBars(iCycle, iN, *ppOutput, iRead, *ppOutput, pCount, pMarket->m_sInfo.m_byKind, pComplete);
    }
    if (uCookie != 0 && g_pHistoryClient) {
        int iRow = pMarket->FindCode(szCode);
        if (iRow >= 0)
            g_pHistoryClient->RequestHistory(wMarket, iRow, iCycle, iN, iOlder, uCookie);
    }
    return bResult;
}
