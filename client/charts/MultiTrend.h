// The minute trend of one to ten days side by side: the days (oldest first, today last),
// their common price, volume and open-interest scales, the reference price the price scale
// is centred on, each day's share of the chart width, and a minute cursor across the days.
#pragma once

#include "client/charts/TrendDay.h"

#include <vector>

// Today's trading date of an instrument: its market's date, stepped back over weekend days
// when it is one or differs from the class's trading date; time bits cleared. 0 without a
// market.
PackedDateTime TodaysTradingDate(const VIEW_ATTR_12* pAttr);

class CMultiTrend {
public:
    CMultiTrend() = default;
    ~CMultiTrend();
    CMultiTrend(const CMultiTrend&) = delete;
    CMultiTrend& operator=(const CMultiTrend&) = delete;

    // Today's day from the trend agent's records; left alone while a single recalled day is
    // shown. Null when the day cannot be created.
    _TickData* LoadToday(const TrendRecord* pRecords, int iCount, const VIEW_ATTR_12* pAttr);
    // A recalled day in front of the others, the cursor kept on its day. False after the
    // memory box.
    bool AddHistoryDay(const TrendRecord* pRecords, int iCount, const VIEW_ATTR_12* pAttr);
    // Drops the days, the cursor back on day 0.
    void Clear();
    // These drop days in front, the cursor kept on its day (on the day now in front when its
    // own goes).
    void DropOldestDay();
    void KeepLastDay();

    void SetRect(const RECT& rc) { m_rcChart = rc; }
    void Layout(const VIEW_ATTR_12* pAttr, int iLeftLabel, int iRightLabel, int iTitle, int iTimeLabel, int iStrip);
    // The reference price; makes low and high symmetric around it.
    int CalcReferencePrice(const VIEW_ATTR_12* pAttr);
    void GetPlotRect(RECT* pRect) const;

    void SetCursorAtX(int x);
    const TrendPoint* FindPointAtX(int x, BYTE* pHistory) const;
    DWORD GetAvgPriceAtX(int x) const;
    const TrendPoint* NextPoint(int* pX);
    const TrendPoint* PrevPoint(int* pX);
    double YToPrice(int y) const;
    double YToVolume(int y) const;

    void SetPriceRatio(float fRatio) { m_fPriceRatio = fRatio; }
    float GetPriceRatio() const;
    int GetPriceAreaBottom() const;
    void SetSplitDrag(bool bOn) { m_bSplitDrag = bOn; }
    bool IsSplitDrag() const { return m_bSplitDrag != 0; }

    int GetDayCount() const { return static_cast<int>(m_apDays.size()); }
    _TickData* GetDay(int i) const { return i >= 0 && i < GetDayCount() ? m_apDays[i] : nullptr; }
    const std::vector<RECT>& GetDayRects() const { return m_aDayRects; }

    int m_iTitle = 0;
    int m_iLeftLabel = 0;
    int m_iRightLabel = 0;
    int m_iStrip = 0;
    int m_iTimeLabel = 0;
    int m_iCursorDay = 0;
    int m_iCursorMinute = 0;
    int m_iCursorX = 0;
    DWORD m_uLow = 0;
    DWORD m_uHigh = 0;
    float m_fMaxVolume = 0;
    float m_fMaxOI = 0;
    float m_fMinOI = 0;
    int m_iReference = 0;
    // The step count and step the last layout gave the days (0: the days choose).
    int m_iPriceSteps = 0;
    int m_iPriceStep = 0;

private:
    // The day and point index under x, or -1.
    int FindDayAtX(int x) const;
    // The cursor's day after days were added (iBy > 0) or dropped in front, kept to the days
    // there are; a dropped cursor day leaves it on the day now in front. Its minute is left
    // to the walks, which take one the day does not have as past its last.
    void ShiftCursorDay(int iBy);
    static int FindIndexAtX(const TrendPoint* pPoints, int iCount, int x);

    std::vector<_TickData*> m_apDays;
    std::vector<RECT> m_aDayRects;
    float m_fPriceRatio = 0.7f;
    RECT m_rcChart {};
    BYTE m_bSplitDrag = 0;
};
