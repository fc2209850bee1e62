// The K-line chart's model pieces that need no window: zoom levels, pane ratios, the scroll
// position, ex-rights weights and prices, the time axis and the spread/ratio series.
#pragma once

#include "include/DataStruct.h"
#include "include/systoolh.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kMaxPanes = 6;
constexpr int kZoomLevels = 29; // 0 .. 28
constexpr int kDefaultZoomLevel = 16;
constexpr size_t kWeightRecordSize = 36;

// Bar width, gap and pitch (width + gap) of a zoom level; a level outside 0-28 is clamped.
double ZoomBarWidth(int iLevel);
double ZoomBarGap(int iLevel);
double ZoomPitch(int iLevel);
int ClampZoomLevel(int iLevel);
// A stored pane count brought to 1-6 (0 means 1).
int ClampPaneCount(uint32_t uStored);

// Height shares of iPanes panes (1-6) into pdRatios[0..iPanes-1]. The stored shares of the
// first iPanes - 1 panes are taken when s0 is not 0, every one of them is positive and finite
// and their sum is below 1; else the defaults. The last pane takes the rest.
void LayoutRatios(int iPanes, const float* pfStored, double* pdRatios);

// The first visible slot and the visible slot count of a plot iPlotWidth pixels wide at a
// pitch, with nFirst -1 following the newest slots (they fill 93 % of the plot).
uint32_t FirstVisibleSlot(int32_t nFirst, uint32_t uTimes, int iPlotWidth, double dPitch);
uint32_t VisibleSlotCount(int32_t nFirst, uint32_t uTimes, int iPlotWidth, double dPitch);

// One ex-rights weight record as stored (36 bytes, little-endian).
struct TechWeight {
    PackedDateTime m_tDate;
    uint32_t m_uBonus;       // bonus shares per 10, x 10000
    uint32_t m_uRights;      // rights-issue shares per 10, x 10000
    uint32_t m_uRightsPrice; // scaled by the price divisor
    uint32_t m_uDividend;    // cash per 10 shares, scaled by the price divisor
    uint32_t m_uTransfer;    // transfer shares per 10, x 10000
    uint32_t m_uTotalShares; // after the event, 10 000 shares
    uint32_t m_uFloatShares;
    uint32_t m_uReserved;
};
static_assert(sizeof(TechWeight) == kWeightRecordSize);

// The ex-rights price of one stored price by one weight, cut toward zero.
int32_t ExRightsForwardPrice(int64_t nPrice, const TechWeight& weight);
int32_t ExRightsBackwardPrice(int64_t nPrice, const TechWeight& weight);
// Puts the records in date order (stable: records of one date keep their order).
void SortWeights(TechWeight* pWeights, uint32_t uCount);
// Forward: a bar before an ex-rights date is adjusted by every later weight, newest first.
// Backward: a bar on or after ex-rights dates is adjusted by every weight up to it, newest
// first. Open, high, low and close change, in that order; nothing else.
void AdjustBarsForward(BarRecord* pBars, uint32_t uBars, const TechWeight* pWeights, uint32_t uWeights);
void AdjustBarsBackward(BarRecord* pBars, uint32_t uBars, const TechWeight* pWeights, uint32_t uWeights);
// The chart's working copy of the main bars, with ex-rights applied (iMode 0 none, 1 forward,
// 2 backward). Without an adjustment (mode 0, or no weights) a refresh is a plain copy of every
// bar and keeps nothing. With one, each bar's adjustment depends on that bar, the weights and
// (backward) the bars before it only through their time order, so a refresh copies and adjusts
// only the bars from the first one that differs from the last refresh, when the weights and the
// mode are the same, the copy still holds what it last wrote and the bars up to that one are in
// time order; otherwise all of them. The copy is always what a full copy and adjustment gives.
class TechBarCopy {
public:
    // Copies uBars bars of pSource into pOut and adjusts them; returns the first bar written.
    uint32_t Refresh(const BarRecord* pSource, uint32_t uBars, BarRecord* pOut, int iMode, const TechWeight* pWeights,
                     uint32_t uWeights);
    // Frees what the copy keeps; the next refresh writes every bar.
    void Forget();
    // Bytes kept between refreshes.
    size_t KeptBytes() const;

private:
    std::vector<BarRecord> m_Source;   // the source as last copied
    std::vector<BarRecord> m_Adjusted; // what was written
    std::vector<TechWeight> m_Weights;
    const BarRecord* m_pOut = nullptr;
    int m_iMode = 0;
    uint32_t m_uOrdered = 0; // leading bars of m_Source in strictly ascending time
};

// Some weight's date d with tFrom <= d <= tTo (whole packed values compared).
bool WeightInRange(const TechWeight* pWeights, uint32_t uWeights, PackedDateTime tFrom, PackedDateTime tTo);

// Index of the first entry >= uValue of an ascending array; uCount when every entry is smaller.
uint32_t LowerBoundU32(const uint32_t* pValues, uint32_t uCount, uint32_t uValue);

// The time axis: ascending unique times in a buffer that only grows (by doubling).
class TimeAxis {
public:
    TimeAxis() = default;
    ~TimeAxis();
    TimeAxis(const TimeAxis&) = delete;
    TimeAxis& operator=(const TimeAxis&) = delete;

    // Room for at least uCapacity entries (kept when there is room); false when it cannot be had.
    bool Reserve(uint32_t uCapacity);
    // The times of ascending bars; false when the buffer is missing.
    bool SetFromBars(const BarRecord* pBars, uint32_t uCount);
    // Merges the times of ascending bars into the axis (a linear merge; duplicates once,
    // bars out of order skipped). On a failed growth the axis is emptied and freed: false.
    bool MergeBars(const BarRecord* pBars, uint32_t uCount);
    void Free();

    uint32_t* m_pTimes = nullptr;
    uint32_t m_uCount = 0;
    uint32_t m_uCapacity = 0;
    uint32_t m_uGrowths = 0; // times the buffer doubled

private:
    uint32_t* m_pScratch = nullptr; // merge target, same capacity
};

// The spread/ratio series over the leg's bars. For each leg bar the main bar of the same time
// gives D1 (its price / divisor) and the leg bar D2; where the main instrument has no bar the
// lines get no value (NaN). Type 1: line 1 = D1 - D2; type 0: line 1 = D1 / D2 (0 when D2 is 0);
// type 2: line 1 the spread, line 2 the ratio mapped onto the spread's range. The four
// extremes start from the first leg bar that has a value; each maximum is at least its
// minimum + 0.0001. False when no leg bar has a value (the extremes stay 0).
struct SpreadRanges {
    double dSpreadMin = 0, dSpreadMax = 0, dRatioMin = 0, dRatioMax = 0;
};
bool ComputeSpreadSeries(const BarRecord* pMain, uint32_t uMain, double dMainDivisor, const BarRecord* pLeg,
                         uint32_t uLeg, double dLegDivisor, int iPriceField, int iDisplayType, double* pdLine1,
                         double* pdLine2, SpreadRanges* pRanges);
// The price of a bar by field: 0 open, 1 high, 2 low, else close.
DWORD BarPrice(const BarRecord& bar, int iPriceField);
