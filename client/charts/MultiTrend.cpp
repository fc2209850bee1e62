/*
 * Owns a row of day objects, oldest at the front, and makes them draw as one chart. LoadToday
 * fills the day at the back and AddHistoryDay puts recalled days in front, with the cursor's day
 * index moved along. Layout shares out the width, gathers the days' extremes, lets
 * CalcReferencePrice centre the price range and hands the common scales back to the days. Lookups
 * by x use the rectangles Layout stored, so it has to run again after the days or the chart
 * rectangle change.
 */
#include "client/charts/MultiTrend.h"

#include "dio/DataIO.h"
#include "dio/DayStep.h"
#include "platform/core/GbkCodec.h"
#include "platform/win/MsgBox.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// The first day from iFrom on, stepping by iStep, that has points; -1 when none has.
int DayWithPoints(const std::vector<_TickData*>& days, int iFrom, int iStep)
{
    // The two bounds serve both directions: a start of -1 or of days.size() gives -1 at once.
    // iStep must not be 0, or an empty day would hold the loop for ever.
    for (int d = iFrom; d >= 0 && d < int(days.size()); d += iStep)
        if (days[size_t(d)]->GetPricePoints() && days[size_t(d)]->GetPointCount() > 0)
            return d;
    return -1;
}

// The day bars of a date and the one before; false without a name row or a bar.
bool ReadDayBars(const VIEW_ATTR_12* pAttr, PackedDateTime tDate, BarRecord* pPair)
{
    const NameTableRow* pRow = ChartNameRow(pAttr);
    if (!pRow)
        return false;
    // One byte longer than the row's field and zeroed, so a code that fills the field still ends
    // in a zero after the memcpy.
    char szCode[sizeof pRow->m_szCode + 1] = {};
    std::memcpy(szCode, pRow->m_szCode, sizeof pRow->m_szCode);
    return ReadDayBar(pAttr->m_Stock.m_byMarket, szCode, tDate, pPair);
}

} // namespace

CMultiTrend::~CMultiTrend()
{
    Clear();
}

void CMultiTrend::Clear()
{
    // The list holds owning raw pointers, so those handed out by GetDay or LoadToday dangle from
    // here on. The cursor's minute is kept; the walks clamp it.
    for (_TickData* p : m_apDays)
        delete p;
    m_apDays.clear();
    m_iCursorDay = 0;
}

void CMultiTrend::ShiftCursorDay(int iBy)
{
    // Reads the day count, so it has to follow the change of the list: an insert that makes 3 days
    // 4 moves the cursor from 2 to 3. The inner max keeps the bounds in order for an empty list.
    m_iCursorDay = std::clamp(m_iCursorDay + iBy, 0, std::max(GetDayCount() - 1, 0));
}

void CMultiTrend::DropOldestDay()
{
    if (m_apDays.empty())
        return;
    delete m_apDays.front();
    m_apDays.erase(m_apDays.begin());
    ShiftCursorDay(-1);
}

void CMultiTrend::KeepLastDay()
{
    while (m_apDays.size() >= 2)
        DropOldestDay();
}

_TickData* CMultiTrend::LoadToday(const TrendRecord* pRecords, int iCount, const VIEW_ATTR_12* pAttr)
{
    // AddHistoryDay inserts in front, so a recalled day at the back means that no day for today
    // stands behind it. The new records are then ignored until m_byHistory is cleared.
    if (!m_apDays.empty() && m_apDays.back()->m_byHistory)
        return m_apDays.back();
    if (m_apDays.empty()) {
        _TickData* pDay = new (std::nothrow) _TickData;
        if (!pDay)
            return nullptr;
        m_apDays.push_back(pDay);
    }
    _TickData* pDay = m_apDays.back();
    const RealDataRecord* pReal = ChartRealData(pAttr);
    if (!pReal || pReal->m_uLast == 0)
        iCount = 0;
    pDay->LoadRecords(pRecords, iCount, pAttr);

    if (ChartMarket(pAttr))
        pDay->m_tDate = TodaysTradingDate(pAttr);
    return pDay;
}

bool CMultiTrend::AddHistoryDay(const TrendRecord* pRecords, int iCount, const VIEW_ATTR_12* pAttr)
{
    _TickData* pDay = new (std::nothrow) _TickData;
    if (!pDay) {
        MessageBox(nullptr, GBK("内存不足，无法显示更多数据。"), GBK("提示"), MB_OK | MB_ICONERROR | MB_TOPMOST);
        return false;
    }
    if (!pDay->LoadHistoryRecords(pRecords, iCount, pAttr)) {
        delete pDay;
        return false;
    }
    pDay->m_byHistory = 1;
    m_apDays.insert(m_apDays.begin(), pDay);
    ShiftCursorDay(1);
    return true;
}

// Picks a base price, widens the range in m_uHigh and m_uLow around it and writes both back, so
// Layout gathers the extremes first. Signed 64 bits are needed because mirroring can fall below
// zero or pass 32 bits.
int CMultiTrend::CalcReferencePrice(const VIEW_ATTR_12* pAttr)
{
    const NameTableRow* pRow = ChartNameRow(pAttr);
    const int64_t iDivisor = pRow && pRow->m_uPriceDivisor ? pRow->m_uPriceDivisor : 1;
    int64_t iHigh = m_uHigh;
    int64_t iLow = m_uLow;
    int64_t iBase = 0;
    // A lone recalled day does not use the live quote: its base is the settlement, or else the
    // close, of the day before, then its own first price, then the middle of its range.
    if (m_apDays.size() == 1 && m_apDays[0]->m_byHistory) {
        BarRecord pair[2] {};
        _TickData* pDay = m_apDays[0];
        if (ReadDayBars(pAttr, pDay->m_tDate, pair))
            iBase = pair[0].m_uSettle ? pair[0].m_uSettle : pair[0].m_uClose;
        else if (pDay->GetCount() > 0 && pDay->GetRecords())
            iBase = pDay->GetRecords()[0].m_uPrice;
        else
            iBase = (iHigh + iLow) / 2;
    } else if (const RealDataRecord* pReal = ChartRealData(pAttr)) {
        iBase = pReal->m_uPrevClose;
    }

    // With neither base nor range the reference becomes 100 times the divisor, 10000 for a divisor
    // of 100. VP_NOT_CENTRED swaps even a known base for the middle of the range.
    if (iBase == 0 && iHigh == 0 && iLow == 0)
        iBase = iDivisor * 100;
    else if (iBase == 0 || (pAttr && (pAttr->m_uProperty & VP_NOT_CENTRED)))
        iBase = (iHigh + iLow) / 2;

    const int64_t u = CalcPriceUnit(pAttr);
    // Half a unit or more rounds up: with u = 10, 1237 becomes 1240. A smaller remainder stays, so
    // 1233 is kept and loses its 3 when Layout divides by the unit.
    if (u != 1 && iBase % u >= u * 5 / 10)
        iBase += u - iBase % u;

    if (iHigh == 0 && iLow == 0) {
        iHigh = static_cast<int64_t>(iBase + iBase * 0.1);
        iLow = static_cast<int64_t>(iBase - iBase * 0.1);
    }
    // Reached with a base of 0 when VP_NOT_CENTRED took the middle of an empty range: the scale
    // then runs from 0 to two divisors.
    if (iBase < 1) {
        if (iHigh == 0 || iLow == 0) {
            iHigh = 2 * iDivisor;
            iLow = 0;
            iBase = iDivisor;
        } else {
            iBase = (iHigh + iLow) / 2;
        }
    }

    // Mirror the nearer side so that the reference sits in the middle.
    if (iBase == iHigh && iBase == iLow) {
        iHigh = static_cast<int64_t>(iBase + iBase * 0.1);
        iLow = static_cast<int64_t>(iBase - iBase * 0.1);
    } else if (iLow < iBase && iBase < iHigh) {
        // With base 1000, high 1030 and low 990 the low drops to 970. A base outside the range is
        // mirrored too: 1010 to 1030 also becomes 970 to 1030.
        if (iHigh - iBase < iBase - iLow)
            iHigh = 2 * iBase - iLow;
        else
            iLow = 2 * iBase - iHigh;
    } else if (iBase <= iLow) {
        iLow = 2 * iBase - iHigh;
    } else {
        iHigh = 2 * iBase - iLow;
    }
    if (iBase > 0 && static_cast<double>(iHigh - iBase) / static_cast<double>(iBase) < 0.0001) {
        iHigh = static_cast<int64_t>(iBase + iBase * 0.0001);
        iLow = static_cast<int64_t>(iBase - iBase * 0.0001);
    }
    // A range mirrored below zero starts at zero: prices are unsigned.
    m_uHigh = static_cast<DWORD>(std::clamp<int64_t>(iHigh, 0, UINT32_MAX));
    m_uLow = static_cast<DWORD>(std::clamp<int64_t>(iLow, 0, UINT32_MAX));
    m_iReference = static_cast<int>(std::clamp<int64_t>(iBase, INT32_MIN, INT32_MAX));
    return m_iReference;
}

void CMultiTrend::Layout(const VIEW_ATTR_12* pAttr, int iLeftLabel, int iRightLabel, int iTitle, int iTimeLabel,
                         int iStrip)
{
    const int N = GetDayCount();
    m_uLow = m_uHigh = 0;
    m_fMaxVolume = m_fMaxOI = m_fMinOI = 0;
    m_iLeftLabel = iLeftLabel;
    m_iRightLabel = iRightLabel;
    m_iTitle = iTitle;
    m_iTimeLabel = iTimeLabel;
    m_iStrip = iStrip;
    m_aDayRects.clear();
    if (N == 0)
        return;

    const int L = m_rcChart.left;
    // The labels are taken off first and given back to the outer days. A day starts one pixel
    // after its neighbour ends: a chart from 0 to 700 with labels of 50 and three days gives 1 to
    // 250, 251 to 450 and 451 to 700.
    const int W = m_rcChart.right - m_rcChart.left - iLeftLabel - iRightLabel;
    for (int d = 0; d < N; d++) {
        _TickData* pDay = m_apDays[d];
        RECT rc { 0, m_rcChart.top, 0, m_rcChart.bottom };
        int iLeft = iLeftLabel;
        int iRight = iRightLabel;
        if (N == 1) {
            pDay->m_iPosition = 1;
            rc.left = L + 1;
            rc.right = m_rcChart.right;
        } else if (d == 0) {
            pDay->m_iPosition = 2;
            iRight = 0;
            rc.left = L + 1;
            rc.right = W / N + L + iLeftLabel;
        } else if (d == N - 1) {
            pDay->m_iPosition = 3;
            iLeft = 0;
            rc.left = W * d / N + L + iLeftLabel + 1;
            rc.right = (d + 1) * W / N + L + iLeftLabel + iRightLabel;
        } else {
            pDay->m_iPosition = 4;
            iLeft = iRight = 0;
            rc.left = W * d / N + L + iLeftLabel + 1;
            rc.right = (d + 1) * W / N + L + iLeftLabel;
        }
        m_aDayRects.push_back(rc);
        pDay->SetMargins(iLeft, iRight, iTitle, iTimeLabel, iStrip);
        pDay->SetRect(rc);
        pDay->FillOpenInterest();
    }

    // Common scales over the days; days without data do not narrow them.
    for (_TickData* pDay : m_apDays) {
        const TrendExtremes e = pDay->GetExtremes();
        if (e.uMinPrice && (m_uLow == 0 || e.uMinPrice < m_uLow))
            m_uLow = e.uMinPrice;
        if (e.uMaxPrice && e.uMaxPrice > m_uHigh)
            m_uHigh = e.uMaxPrice;
        m_fMaxVolume = std::max(m_fMaxVolume, e.fMaxVolume);
        pDay->m_fOwnMaxOI = e.fMaxOI;
        pDay->m_fOwnMinOI = e.fMinOI;
        if (pDay->m_fOwnMinOI != 0 && (m_fMinOI == 0 || pDay->m_fOwnMinOI < m_fMinOI))
            m_fMinOI = pDay->m_fOwnMinOI;
        if (pDay->m_fOwnMaxOI != 0 && pDay->m_fOwnMaxOI > m_fMaxOI)
            m_fMaxOI = pDay->m_fOwnMaxOI;
    }

    // Widen by the day's quote.
    const RealDataRecord* pReal = ChartRealData(pAttr);
    // A lone recalled day is widened by its own day bar instead of the quote. A low of 0 stays 0
    // and leads to the branch without price steps below.
    if (N == 1 && m_apDays[0]->m_byHistory) {
        BarRecord pair[2] {};
        if (ReadDayBars(pAttr, m_apDays[0]->m_tDate, pair)) {
            m_uLow = std::min(m_uLow, pair[1].m_uLow);
            m_uHigh = std::max(m_uHigh, pair[1].m_uHigh);
        }
    } else if (N == 1 && pReal) {
        // For a single live day the quote's high and low replace the trend's, even where they are
        // narrower; with several days they can merely widen the range.
        if (pReal->m_uLow && m_uLow)
            m_uLow = pReal->m_uLow;
        if (pReal->m_uHigh && m_uHigh)
            m_uHigh = pReal->m_uHigh;
    } else if (pReal) {
        if (pReal->m_uLow && m_uLow && pReal->m_uLow < m_uLow)
            m_uLow = pReal->m_uLow;
        if (pReal->m_uHigh && m_uHigh && pReal->m_uHigh > m_uHigh)
            m_uHigh = pReal->m_uHigh;
    }

    // Price steps: a whole number of price units between lines when the span allows.
    const int H = m_rcChart.bottom - m_rcChart.top;
    const int P = static_cast<int>((H - 2 * iTitle - iStrip) * static_cast<double>(m_fPriceRatio));
    // Bounds for the lines in half the price area, about 35 pixels apart at the closest and 45 at
    // the widest: P = 420 gives at most 6 and at least 5.
    const int kMax = std::max(1, static_cast<int>(P / 2.0 / 35 + 0.5));
    const int kMin = std::max(1, static_cast<int>(P / 2.0 / 45 + 0.5));
    int k = 0;
    int s = 0;
    if (m_uLow == 0 || m_uHigh == 0) {
        CalcReferencePrice(pAttr);
    } else {
        const int64_t u = CalcPriceUnit(pAttr);
        CalcReferencePrice(pAttr);
        // In whole units, with the high rounded to the nearest and the low rounded down: u = 10,
        // high 1268, low 1198 and reference 1233 give 127, 119 and a span of 4.
        const int64_t iH = (m_uHigh + u * 5 / 10) / u;
        const int64_t iL = m_uLow / u;
        const int64_t iSpan = m_iReference / u - iL;
        const int kTarget = std::max(kMin, std::min(kMax, 7));
        if (kTarget < iSpan) {
            // Takes the smallest line count that divides the span evenly: with 5 or 6 lines, 20
            // units give 5 steps of 4. A span of 23 finds none and leaves k at 0.
            for (int c = kMin; c <= kMax; c++) {
                if (iSpan % c == 0) {
                    k = c;
                    s = static_cast<int>(iSpan / c);
                    break;
                }
            }
        } else {
            k = kTarget;
            s = 1;
        }
        m_uHigh = static_cast<DWORD>(std::min<int64_t>(iH * u, UINT32_MAX));
        m_uLow = static_cast<DWORD>(iL * u);
    }
    if (k > TREND_MAX_PRICE_STEPS) {
        k = 0;
        s = 0;
    }
    m_iPriceSteps = k;
    m_iPriceStep = s;

    // Volume scale: a multiple of the line count.
    const int V = H - P - iStrip - 3 * iTitle;
    const int n = std::min(std::max(2, (V / 60) * 2), TREND_MAX_VOLUME_STEPS);
    if (m_fMaxVolume < n) {
        int iKind = ChartMarketKind(pAttr);
        m_fMaxVolume = static_cast<float>((iKind == 1 || iKind == 4 || IsIndexClass(pAttr)) ? 100 * n : n);
    }
    // Rounds up to the next multiple of n, so 1003 with 4 lines becomes 1004 and one line's share
    // is a whole number.
    float fRest = std::fmod(m_fMaxVolume, static_cast<float>(n));
    if (fRest != 0)
        m_fMaxVolume += n - fRest;

    // Open-interest scale: at least half the line count wide, a multiple of it.
    const float h = static_cast<float>(n / 2);
    // Equal ends would leave a scale of zero height. Just the upper end moves: with h = 2, 1000 to
    // 1005 becomes 1000 to 1006.
    if (m_fMaxOI == m_fMinOI)
        m_fMaxOI += h;
    if (m_fMaxOI - m_fMinOI < h)
        m_fMaxOI = m_fMinOI + h;
    fRest = std::fmod(m_fMaxOI - m_fMinOI, h);
    if (fRest != 0)
        m_fMaxOI += h - fRest;

    for (_TickData* pDay : m_apDays) {
        pDay->m_uHigh = m_uHigh;
        pDay->m_uLow = m_uLow;
        pDay->m_uReference = static_cast<DWORD>(std::max(m_iReference, 0));
        pDay->m_fMaxVolume = m_fMaxVolume;
        pDay->m_fMaxOI = m_fMaxOI;
        pDay->m_fMinOI = m_fMinOI;
        pDay->m_iPriceStep = s;
        pDay->Layout(pAttr, m_fPriceRatio, k);
        // One day shows its whole grid; several show only their boundaries.
        TrendTimeLine* pLines = pDay->GetTimeLines();
        const int iLines = pDay->GetTimeLineCount();
        for (int i = 0; i < iLines; i++)
            pLines[i].bShown = N == 1 || i == 0 || i == iLines - 1;
    }
}

void CMultiTrend::GetPlotRect(RECT* pRect) const
{
    *pRect = { m_rcChart.left + m_iLeftLabel, m_rcChart.top + 2 * m_iTitle, m_rcChart.right - m_iRightLabel,
               m_rcChart.bottom - m_iStrip };
}

int CMultiTrend::FindDayAtX(int x) const
{
    // Both edges count; neighbours do not overlap because a day's left is one past the previous
    // right. The second bound covers days dropped since the last Layout.
    for (size_t d = 0; d < m_aDayRects.size() && d < m_apDays.size(); d++) {
        if (m_aDayRects[d].left <= x && x <= m_aDayRects[d].right)
            return static_cast<int>(d);
    }
    return -1;
}

int CMultiTrend::FindIndexAtX(const TrendPoint* pPoints, int iCount, int x)
{
    return IntradayPointAtX(pPoints, std::min(iCount, TREND_POINTS), x);
}

void CMultiTrend::SetCursorAtX(int x)
{
    int d = FindDayAtX(x);
    if (d < 0)
        return;
    int j = FindIndexAtX(m_apDays[d]->GetPricePoints(), m_apDays[d]->GetPointCount(), x);
    if (j < 0)
        return;
    m_iCursorDay = d;
    m_iCursorMinute = j;
    m_iCursorX = x;
}

const TrendPoint* CMultiTrend::FindPointAtX(int x, BYTE* pHistory) const
{
    int d = FindDayAtX(x);
    if (d < 0)
        return nullptr;
    int j = FindIndexAtX(m_apDays[d]->GetPricePoints(), m_apDays[d]->GetPointCount(), x);
    if (j < 0)
        return nullptr;
    if (pHistory)
        *pHistory = m_apDays[d]->m_byHistory;
    return m_apDays[d]->GetPricePoints() + j;
}

DWORD CMultiTrend::GetAvgPriceAtX(int x) const
{
    int d = FindDayAtX(x);
    if (d < 0)
        return 0;
    const TrendPoint* pAvg = m_apDays[d]->GetAvgPoints();
    int j = FindIndexAtX(pAvg, m_apDays[d]->GetPointCount(), x);
    return j < 0 ? 0 : static_cast<DWORD>(pAvg[j].fValue);
}

// The walks below take a minute the cursor's day no longer has (the day shrank under the
// cursor: other days dropped or added in front, fewer minutes loaded) as just past the
// day's last point, and hand out only points the day has. Days without points (a holiday, a
// day not answered yet) are passed over.
const TrendPoint* CMultiTrend::NextPoint(int* pX)
{
    _TickData* pDay = GetDay(m_iCursorDay);
    if (!pDay)
        return nullptr;
    const int n = pDay->GetPricePoints() ? pDay->GetPointCount() : 0;
    // Clamping to n rather than n - 1 sends a stale minute on to the next day: with 100 points,
    // minute 150 becomes 100. The -1 lets the step land on point 0.
    const int m = std::clamp(m_iCursorMinute, -1, n);
    if (m < n - 1) {
        m_iCursorMinute = m + 1;
    } else if (const int iNext = DayWithPoints(m_apDays, m_iCursorDay + 1, 1); iNext >= 0) {
        m_iCursorDay = iNext;
        m_iCursorMinute = 0;
        pDay = m_apDays[size_t(iNext)];
    } else {
        // The very end: the cursor stays on the day's last point.
        if (n == 0) {
            *pX = m_iCursorX;
            return nullptr;
        }
        // A cursor already on the last point keeps its x, which may be the mouse's position rather
        // than the point's.
        if (m_iCursorMinute != n - 1) {
            m_iCursorMinute = n - 1;
            m_iCursorX = pDay->GetPricePoints()[n - 1].x;
        }
        *pX = m_iCursorX;
        return pDay->GetPricePoints() + m_iCursorMinute;
    }
    const TrendPoint* pPoint = pDay->GetPricePoints() + m_iCursorMinute;
    m_iCursorX = *pX = pPoint->x;
    return pPoint;
}

const TrendPoint* CMultiTrend::PrevPoint(int* pX)
{
    if (m_iCursorDay < 0)
        return nullptr;
    _TickData* pDay = GetDay(m_iCursorDay);
    if (!pDay)
        return nullptr;
    const int n = pDay->GetPricePoints() ? pDay->GetPointCount() : 0;
    // Here a stale minute steps back to the last point: with 100 points, 150 becomes 100 and then
    // 99.
    const int m = std::min(m_iCursorMinute, n);
    if (m > 0) {
        m_iCursorMinute = m - 1;
    } else if (const int iPrev = DayWithPoints(m_apDays, m_iCursorDay - 1, -1); iPrev >= 0) {
        m_iCursorDay = iPrev;
        pDay = m_apDays[size_t(iPrev)];
        m_iCursorMinute = pDay->GetPointCount() - 1;
    } else {
        // The very start: the cursor stays on the day's first point.
        *pX = m_iCursorX;
        if (n == 0)
            return nullptr;
        m_iCursorMinute = 0;
        return pDay->GetPricePoints();
    }
    const TrendPoint* pPoint = pDay->GetPricePoints() + m_iCursorMinute;
    m_iCursorX = *pX = pPoint->x;
    return pPoint;
}

double CMultiTrend::YToPrice(int y) const
{
    return m_apDays.empty() ? -1 : m_apDays.front()->YToPrice(y);
}

double CMultiTrend::YToVolume(int y) const
{
    return m_apDays.empty() ? -1 : m_apDays.front()->YToVolume(y);
}

float CMultiTrend::GetPriceRatio() const
{
    // The front day's ratio, not the m_fPriceRatio that SetPriceRatio stores for the next Layout.
    return m_apDays.empty() ? 0.7f : m_apDays.front()->m_fPriceRatio;
}

int CMultiTrend::GetPriceAreaBottom() const
{
    return m_apDays.empty() ? 0 : m_apDays.front()->m_iPriceBottom;
}

PackedDateTime TodaysTradingDate(const VIEW_ATTR_12* pAttr)
{
    const TMarketData* pMarket = ChartMarket(pAttr);
    if (!pMarket)
        return 0;
    PackedDateTime tDate = pMarket->m_sToday;
    const int iClass = ChartClass(pAttr);
    const PackedDateTime tClass = iClass >= 0 && iClass < MAX_CLASSES ? pMarket->m_asClassDate[iClass] : tDate;
    // Times are masked off, so only a differing day counts: a market already on Tuesday with the
    // class still on Monday steps back.
    if (!IsTradingDay(tDate) || DateTimeDate(tDate) != DateTimeDate(tClass))
        tDate = TradingDayBefore(tDate);
    return DateTimeDate(tDate);
}
