// One trading day of the minute trend and its drawing geometry: price lines around the
// reference price, the time grid with its labels, one point per minute for the price and
// average lines, the volume bars, the open-interest line (futures) and the volume scale.
// The model draws nothing; the intraday painter walks its tables.
#pragma once

#include "client/charts/ChartStock.h"
#include "include/DataStruct.h"
#include "platform/core/PlatTypes.h"

#include <cstdint>

struct TrendPoint {
    int x;
    int y;
    float fValue;
    int iHour;
    int iMinute;
    DWORD uPrice;
    float fVolume;
    float fAmount; // amount, or open interest
};

struct TrendLine {
    int x1, y1, x2, y2;
    float fValue;
    float fPercent;
    float fValue2; // volume lines: open interest
    BYTE byKind; // price lines: 1 above the reference, 2 the reference, 3 below
    BYTE bShown;
};

// The value at row y between two lines of a scale (-1 outside the scale), and the row of an open
// interest on a volume scale (iBottom when the scale has no lines).
double YToLineValue(const TrendLine* L, int n, int y);
// Labels closer than 18 pixels are all hidden.
void HideLabelsWhenCrowded(TrendLine* pLines, int n);
int OpenInterestLineY(const TrendLine* L, int n, float fValue, int iBottom);

// The geometry both intraday charts (trend days and ticks) build with their layout and read
// for painting, the cursor and the mouse.
// The price/volume boundary of a chart.
int IntradaySplitY(const RECT& rcWhole, int iTitle, int iStrip, float fPriceRatio);
// Ends and rows of n price lines spread evenly, top to bottom, over a price plot P px high.
void IntradayPriceLineRows(TrendLine* L, int n, const RECT& rcPrice, int iLeftLabel, int iRightLabel, int iTitle,
                           int P);
// The steps of a volume scale Q px high, and its n + 1 lines from fMax down to 0 (the open
// interest from fMaxOI down to fMinOI over the upper half on futures markets).
int IntradayVolumeSteps(int Q);
void IntradayVolumeLines(TrendLine* L, int n, const RECT& rcVolume, int iLeftLabel, int iRightLabel, int iTitle,
                         int Q, float fMax, bool bFutures, float fMaxOI, float fMinOI);
// A stored price in price units, rounded to the nearest unit.
double IntradayPriceUnits(DWORD uPrice, int64_t iUnit);
// The row of price p (price units) on the price lines L[0..n), top down: between the two lines
// around it, the offset truncated and then lifted iLift px; y(0) + 1 at or above the top line,
// y(last) - 2 at or below the bottom one; iNone without a scale. bDescending: the caller knows
// the lines' values never rise from one line to the next, so the two around p are found by
// halving, or at *piPair (the pair the last call found, kept there) when p lies there.
int IntradayPriceRow(const TrendLine* L, int n, double p, int iLift, int iNone, bool bDescending = false,
                     int* piPair = nullptr);
// Whether the values of the lines L[0..n) never rise from one line to the next.
bool IntradayRowsDescend(const TrendLine* L, int n);
// The point under pixel column x: the point at x, or the first one right of x when its left
// neighbour lies left of x; -1 off the points.
int IntradayPointAtX(const TrendPoint* pPoints, int n, int x);

struct TrendTimeLine {
    int x1, y1, x2, y2;
    int iTimeCode; // hour * 100 + minute * 100 / 60
    BYTE bShown;
};

struct TrendTimeLabel {
    int x, y;
    char szText[7];
    BYTE bShown;
    int iMinute;
};

// A shown time label at (x, y) reading "hh:mm".
TrendTimeLabel IntradayTimeLabel(int x, int y, int iHour, int iMinute);

struct TrendAnchor {
    int x, y;
};

constexpr int TREND_RECORDS = 1441; // a 24-hour day and the opening point
constexpr int TREND_POINTS = 1450;

// A day's extremes: the highest price and volume from 0, the lowest price and the open
// interest's range from the first record; all 0 without records.
struct TrendExtremes {
    DWORD uMaxPrice = 0;
    DWORD uMinPrice = 0;
    float fMaxVolume = 0;
    float fMaxOI = 0;
    float fMinOI = 0;
};
constexpr int TREND_LINES = 60;
constexpr int TREND_LABELS = 50;
constexpr int TREND_MAX_PRICE_STEPS = 29; // 59 price lines
constexpr int TREND_MAX_VOLUME_STEPS = 58; // 59 volume lines
constexpr int TREND_HIDDEN = -16; // anchor coordinate of a hidden label

// "内存不足，图形无法显示。": the box every chart model shows when a buffer cannot be had.
void ShowChartMemoryError();

class _TickData {
public:
    _TickData();
    ~_TickData();
    _TickData(const _TickData&) = delete;
    _TickData& operator=(const _TickData&) = delete;

    // Today from the trend agent's cumulative records. False after the memory box.
    bool LoadRecords(const TrendRecord* pRecords, int iCount, const VIEW_ATTR_12* pAttr);
    // A recalled day, records already per minute. False after the memory box.
    bool LoadHistoryRecords(const TrendRecord* pRecords, int iCount, const VIEW_ATTR_12* pAttr);
    // -1 marks a day asked for and not loaded yet. Counts above the buffer are capped.
    void SetCount(int iCount);
    void SetMargins(int iLeftLabel, int iRightLabel, int iTitle, int iTimeLabel, int iStrip);
    void SetRect(const RECT& rc);
    // k = 0 lets the day choose its price-step count from its height.
    void Layout(const VIEW_ATTR_12* pAttr, float fPriceRatio, int k);
    void ClearLayout();

    // The extremes of the records in one pass; the getters below each make the pass.
    TrendExtremes GetExtremes() const;
    DWORD GetMaxPrice() const;
    DWORD GetMinPrice() const;
    float GetMaxVolume() const;
    float GetMaxOpenInterest() const;
    float GetMinOpenInterest() const;
    void FillOpenInterest();

    // Price in price units; piPair as IntradayPriceRow's, for prices that follow each other.
    int PriceToY(double dPrice, int* piPair = nullptr) const;
    int OpenInterestToY(float fValue) const;
    double YToPrice(int y) const; // -1 outside the price lines
    double YToVolume(int y) const; // -1 outside the volume lines
    void GetVolumeArea(int* pTop, int* pBottom) const;
    void GetVolumeRect(RECT* pRect) const;

    const TrendRecord* GetRecords() const { return m_pRecords; }
    int GetCount() const { return m_iCount; }
    const TrendPoint* GetPricePoints() const { return m_pPricePoints; }
    const TrendPoint* GetAvgPoints() const { return m_pAvgPoints; }
    const TrendPoint* GetVolumeBars() const { return m_pVolumeBars; }
    const TrendPoint* GetOpenInterestPoints() const { return m_pOIPoints; }
    const TrendLine* GetPriceLines() const { return m_aPriceLines; }
    int GetPriceLineCount() const { return m_nPriceLines; }
    const TrendLine* GetVolumeLines() const { return m_aVolumeLines; }
    int GetVolumeLineCount() const { return m_nVolumeLines; }
    const TrendTimeLine* GetTimeLines() const { return m_aTimeLines; }
    TrendTimeLine* GetTimeLines() { return m_aTimeLines; }
    int GetTimeLineCount() const { return m_nTimeLines; }
    const TrendTimeLabel* GetTimeLabels() const { return m_aTimeLabels; }
    int GetTimeLabelCount() const { return m_nTimeLabels; }
    const TrendAnchor* GetLabelPositions() const { return m_aAnchors; } // title, price, volume
    const RECT& GetPriceRect() const { return m_rcPrice; }
    const RECT& GetWholeRect() const { return m_rcWhole; }
    int GetPointCount() const { return m_iCount > 0 ? m_iCount : 0; }

    // Set by the multi-day model and the view.
    DWORD m_uHigh = 0;
    DWORD m_uLow = 0;
    float m_fMaxVolume = 0;
    float m_fMaxOI = 0;
    float m_fMinOI = 0;
    DWORD m_uReference = 0;
    int m_iPosition = 1; // 1 only day, 2 first, 3 last, 4 middle
    BYTE m_byHistory = 0;
    int m_iPriceStep = 0; // price units between lines; 0 divides the range evenly
    float m_fOwnMaxOI = 0;
    float m_fOwnMinOI = 0;
    PackedDateTime m_tDate = 0;

    // Exposed to the painter.
    DWORD m_uDecimals = 0;
    DWORD m_uDivisor = 1;
    float m_fPriceRatio = 0.7f;
    int m_iPriceBottom = 0; // -10 without a volume area
    char m_szDate[10] = {};
    int m_iTitle = 0;
    int m_iStrip = 0;
    int m_iLeftLabel = 0;
    int m_iRightLabel = 0;
    int m_iTimeLabelWidth = 0;
    unsigned m_uSlots = 0;
    TrendLine m_aTopLine {};  // the border over the price area
    TrendLine m_aFootLine {}; // the line under it

private:
    bool EnsureRecordBuffer();
    void LayoutPrice(const VIEW_ATTR_12* pAttr, int k);
    void LayoutVolume(const VIEW_ATTR_12* pAttr);
    void PlaceTitleAnchors();
    void HideAnchor(int i) { m_aAnchors[i] = { TREND_HIDDEN, TREND_HIDDEN }; }

    TrendRecord* m_pRecords = nullptr;
    int m_iCount = 0;
    TrendPoint* m_pPricePoints = nullptr;
    TrendPoint* m_pVolumeBars = nullptr;
    TrendPoint* m_pAvgPoints = nullptr;
    TrendPoint* m_pOIPoints = nullptr;
    TrendLine m_aPriceLines[TREND_LINES] {};
    TrendLine m_aVolumeLines[TREND_LINES] {};
    TrendTimeLine m_aTimeLines[TREND_LINES] {};
    TrendTimeLabel m_aTimeLabels[TREND_LABELS] {};
    int m_nPriceLines = 0;
    bool m_bPriceLinesDescend = false; // IntradayRowsDescend of the price lines
    int m_nTimeLines = 0;
    int m_nVolumeLines = 0;
    int m_nTimeLabels = 0;
    RECT m_rcWhole {};
    RECT m_rcPrice {};
    RECT m_rcVolume {};
    TrendAnchor m_aAnchors[3] {};
};

// A point buffer of the guarded heap, zeroed; null after the memory box.
TrendPoint* AllocTrendPoints(size_t uCount);
void FreeTrendPoints(TrendPoint*& p);
