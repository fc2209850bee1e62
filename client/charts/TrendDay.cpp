#include "client/charts/TrendDay.h"

#include "client/charts/DrawView.h"
#include "dio/TimeZone.h"
#include "include/EMEMOP.h"
#include "platform/core/GbkCodec.h"
#include "platform/win/MsgBox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

void ShowChartMemoryError()
{
    MessageBox(nullptr, GBK("内存不足，图形无法显示。"), GBK("错误"), MB_OK | MB_ICONERROR | MB_TOPMOST);
}

TrendPoint* AllocTrendPoints(size_t uCount)
{
    auto* p = static_cast<TrendPoint*>(EMemAlloc(sizeof(TrendPoint) * uCount));
    if (!p)
        ShowChartMemoryError();
    return p;
}

void FreeTrendPoints(TrendPoint*& p)
{
    if (p)
        EMemFree(p);
    p = nullptr;
}

namespace {

// Labels of lines closer than this are all hidden.
constexpr int kMinLabelGap = 18;

} // namespace

_TickData::_TickData() = default;

_TickData::~_TickData()
{
    if (m_pRecords)
        EMemFree(m_pRecords);
    FreeTrendPoints(m_pPricePoints);
    FreeTrendPoints(m_pVolumeBars);
    FreeTrendPoints(m_pAvgPoints);
    FreeTrendPoints(m_pOIPoints);
}

bool _TickData::EnsureRecordBuffer()
{
    if (m_pRecords && EMemSize(m_pRecords) >= sizeof(TrendRecord) * TREND_RECORDS)
        return true;
    if (m_pRecords)
        EMemFree(m_pRecords);
    m_pRecords = static_cast<TrendRecord*>(EMemAlloc(sizeof(TrendRecord) * TREND_RECORDS));
    if (!m_pRecords) {
        ShowChartMemoryError();
        return false;
    }
    return true;
}

bool _TickData::LoadRecords(const TrendRecord* pRecords, int iCount, const VIEW_ATTR_12* pAttr)
{
    m_iCount = 0;
    if (!EnsureRecordBuffer())
        return false;
    if (pRecords && iCount > 0) {
        iCount = std::min(iCount, TREND_RECORDS);
        std::memset(m_pRecords, 0, sizeof(TrendRecord) * TREND_RECORDS);
        m_iCount = TDrawView::ConvertTrendRecords(pAttr ? pAttr->m_Stock.m_byMarket : 0xFF, pRecords, iCount,
                                                  m_pRecords);
    }
    return true;
}

bool _TickData::LoadHistoryRecords(const TrendRecord* pRecords, int iCount, const VIEW_ATTR_12* pAttr)
{
    if (const NameTableRow* pRow = ChartNameRow(pAttr)) {
        m_uDecimals = pRow->m_byDecimals;
        m_uDivisor = pRow->m_uPriceDivisor ? pRow->m_uPriceDivisor : 1;
        m_uSlots = ChartPointSlots(pAttr);
    }
    m_iCount = 0;
    if (!EnsureRecordBuffer())
        return false;
    if (pRecords && iCount > 0) {
        iCount = std::min(iCount, TREND_RECORDS);
        std::memcpy(m_pRecords, pRecords, sizeof(TrendRecord) * static_cast<size_t>(iCount));
        m_iCount = iCount;
    }
    return true;
}

void _TickData::SetCount(int iCount)
{
    m_iCount = std::min(iCount, TREND_RECORDS);
    if (m_iCount >= 0 && m_pRecords && m_iCount < TREND_RECORDS)
        std::memset(m_pRecords + m_iCount, 0, sizeof(TrendRecord) * static_cast<size_t>(TREND_RECORDS - m_iCount));
}

void _TickData::SetMargins(int iLeftLabel, int iRightLabel, int iTitle, int iTimeLabel, int iStrip)
{
    m_iLeftLabel = iLeftLabel;
    m_iRightLabel = iRightLabel;
    m_iTitle = iTitle;
    m_iTimeLabelWidth = iTimeLabel;
    m_iStrip = iStrip;
}

void _TickData::SetRect(const RECT& rc)
{
    m_rcWhole = rc;
}

TrendExtremes _TickData::GetExtremes() const
{
    TrendExtremes e;
    if (!m_pRecords || m_iCount <= 0)
        return e;
    e.uMinPrice = m_pRecords[0].m_uPrice;
    e.fMinOI = e.fMaxOI = m_pRecords[0].m_fAmount;
    for (int i = 0; i < m_iCount; i++) {
        const TrendRecord& r = m_pRecords[i];
        e.uMaxPrice = std::max(e.uMaxPrice, r.m_uPrice);
        e.uMinPrice = std::min(e.uMinPrice, r.m_uPrice);
        e.fMaxVolume = std::max(e.fMaxVolume, r.m_fVolume);
        e.fMaxOI = std::max(e.fMaxOI, r.m_fAmount);
        e.fMinOI = std::min(e.fMinOI, r.m_fAmount);
    }
    return e;
}

DWORD _TickData::GetMaxPrice() const
{
    return GetExtremes().uMaxPrice;
}

DWORD _TickData::GetMinPrice() const
{
    return GetExtremes().uMinPrice;
}

float _TickData::GetMaxVolume() const
{
    return GetExtremes().fMaxVolume;
}

float _TickData::GetMaxOpenInterest() const
{
    return GetExtremes().fMaxOI;
}

float _TickData::GetMinOpenInterest() const
{
    return GetExtremes().fMinOI;
}

void _TickData::FillOpenInterest()
{
    for (int i = m_iCount - 2; m_pRecords && i >= 0; i--) {
        if (!(m_pRecords[i].m_fAmount > 0))
            m_pRecords[i].m_fAmount = m_pRecords[i + 1].m_fAmount;
    }
}

void _TickData::ClearLayout()
{
    std::memset(m_aPriceLines, 0, sizeof m_aPriceLines);
    std::memset(m_aVolumeLines, 0, sizeof m_aVolumeLines);
    std::memset(m_aTimeLines, 0, sizeof m_aTimeLines);
    std::memset(m_aTimeLabels, 0, sizeof m_aTimeLabels);
    for (TrendPoint* p : { m_pPricePoints, m_pVolumeBars, m_pAvgPoints, m_pOIPoints }) {
        if (p)
            std::memset(p, 0, sizeof(TrendPoint) * TREND_POINTS);
    }
}

void _TickData::Layout(const VIEW_ATTR_12* pAttr, float fPriceRatio, int k)
{
    if (const NameTableRow* pRow = ChartNameRow(pAttr)) {
        m_uDecimals = pRow->m_byDecimals;
        m_uDivisor = pRow->m_uPriceDivisor ? pRow->m_uPriceDivisor : 1;
        m_uSlots = ChartPointSlots(pAttr);
    }
    m_fPriceRatio = fPriceRatio;
    if (m_pRecords)
        std::snprintf(m_szDate, sizeof m_szDate, "%02u/%02u", DateTimeMonth(m_tDate), DateTimeDay(m_tDate));
    ClearLayout();
    m_nTimeLabels = m_nPriceLines = m_nTimeLines = m_nVolumeLines = 0;

    const int t = m_iTitle;
    const int s = m_iStrip;
    const int iSplit = IntradaySplitY(m_rcWhole, t, s, fPriceRatio);
    m_rcPrice = { m_rcWhole.left, m_rcWhole.top, m_rcWhole.right, iSplit };
    m_rcVolume = { m_rcWhole.left, iSplit, m_rcWhole.right, m_rcWhole.bottom };
    const int ph = m_rcPrice.bottom - m_rcPrice.top;
    const int vh = m_rcVolume.bottom - m_rcVolume.top;
    const bool bPriceFits = ph > 2 * t + 1;
    const bool bVolumeFits = vh > t + s + 1;

    if (fPriceRatio > 0.9f || (bPriceFits && bVolumeFits)) {
        LayoutPrice(pAttr, k);
        LayoutVolume(pAttr);
        return;
    }
    if (bPriceFits) {
        // Only the price area fits: the volume area keeps a minimal strip at the bottom.
        if (ph > 4 * t + 1) {
            m_rcVolume.top = m_rcVolume.bottom - (2 * t + s + 1);
        } else {
            m_rcVolume.top = m_rcVolume.bottom - (t + s + 1);
            m_iStrip = 0;
        }
        m_rcPrice.bottom = m_rcVolume.top;
        if (m_rcPrice.bottom - m_rcPrice.top <= 2 * t + 1)
            m_iTitle = 0;
        LayoutPrice(pAttr, k);
        if (!bVolumeFits)
            m_iTitle = 0;
        LayoutVolume(pAttr);
    } else {
        // The price area does not fit: it gets a few title heights at the top.
        m_rcPrice = { m_rcWhole.left, m_rcWhole.top, m_rcWhole.right, iSplit };
        if (vh > 3 * t + s + 1)
            m_rcPrice.bottom = m_rcWhole.top + 3 * t + 1;
        m_rcVolume.top = m_rcPrice.bottom;
        if (ph <= 2 * t + 1)
            m_iTitle = 0;
        if (!bVolumeFits)
            m_iStrip = 0;
        LayoutPrice(pAttr, k);
        if (bVolumeFits)
            m_iTitle = t;
        LayoutVolume(pAttr);
    }
    if (ph <= 2 * t + 1) {
        HideAnchor(0);
        HideAnchor(1);
    }
    if (!bVolumeFits)
        HideAnchor(2);
}

void _TickData::PlaceTitleAnchors()
{
    m_aAnchors[0] = { m_rcWhole.left + 2, m_rcWhole.top + 2 };
    m_aAnchors[1] = { m_rcPrice.left + m_iLeftLabel + 2, m_rcWhole.top + m_iTitle + 4 };
}

void _TickData::LayoutPrice(const VIEW_ATTR_12* pAttr, int k)
{
    if (!m_pPricePoints && !(m_pPricePoints = AllocTrendPoints(TREND_POINTS)))
        return;
    PlaceTitleAnchors();
    const int t = m_iTitle;
    m_aTopLine = {};
    m_aTopLine.x1 = m_rcPrice.left - 1;
    m_aTopLine.y1 = m_aTopLine.y2 = m_rcPrice.top + t;
    m_aTopLine.x2 = m_rcPrice.right + 1;
    m_aFootLine = {};
    m_aFootLine.x1 = m_rcPrice.left - 1;
    m_aFootLine.y1 = m_aFootLine.y2 = m_rcPrice.bottom;
    m_aFootLine.x2 = m_rcPrice.right + 1;
    m_iPriceBottom = m_fPriceRatio > 0.9f ? -10 : m_rcPrice.bottom;

    const unsigned uUnit = CalcPriceUnit(pAttr);
    const int64_t u = uUnit;
    const int P = m_rcPrice.bottom - m_rcPrice.top - 2 * t;
    if (k <= 0)
        k = std::max(1, P / 60);
    k = std::min(k, TREND_MAX_PRICE_STEPS);
    const int n = 2 * k + 1;
    const int64_t r = m_uReference;
    const int64_t R = r / u;
    const int64_t Hi = m_uHigh;
    const int64_t Lo = m_uLow;
    IntradayPriceLineRows(m_aPriceLines, n, m_rcPrice, m_iLeftLabel, m_iRightLabel, t, P);
    for (int i = 0; i < n; i++) {
        TrendLine& line = m_aPriceLines[i];
        double dValue;
        if (i == k) {
            line.byKind = 2;
            dValue = static_cast<double>(R);
        } else if (i < k) {
            line.byKind = 1;
            if (m_iPriceStep)
                dValue = static_cast<float>(r) / static_cast<float>(u) + m_iPriceStep * (k - i);
            else
                dValue = static_cast<float>((Hi - r) * (k - i) / k + r) / static_cast<float>(u);
        } else {
            line.byKind = 3;
            if (m_iPriceStep)
                dValue = static_cast<double>(R - static_cast<int64_t>(i - k) * m_iPriceStep);
            else
                dValue = static_cast<float>(r) / static_cast<float>(u) - static_cast<float>((r - Lo) * (i - k) / k / u);
        }
        line.fValue = static_cast<float>(dValue);
        line.fPercent = R != 0 ? static_cast<float>((line.fValue - R) * 100 / R) : 0.0f;
        line.bShown = 1;
    }
    m_nPriceLines = n;
    m_bPriceLinesDescend = IntradayRowsDescend(m_aPriceLines, n);
    HideLabelsWhenCrowded(m_aPriceLines, n);

    // Time grid, labels and the minute stamps of the price points.
    TMarketData* pMarket = ChartMarket(pAttr);
    const int iClass = ChartClass(pAttr);
    const int iSlots = static_cast<int>(m_uSlots);
    const int iPlotWidth = m_rcPrice.right - m_rcPrice.left - m_iLeftLabel - m_iRightLabel;
    if (pMarket && pMarket->GetClassInfo(iClass) && iSlots >= 2) {
        std::vector<WORD> minutes(static_cast<size_t>(iSlots));
        pMarket->MinutesOfDay(iClass, minutes.data(), iSlots);
        int iPrev = minutes[0];
        int iGrid = 0;
        for (int i = 0; i < iSlots; i++) {
            int m = minutes[static_cast<size_t>(i)];
            const bool bLast = i == iSlots - 1;
            if (i < m_iCount && i < TREND_POINTS) {
                int iStamp = bLast ? m + 1 : m;
                if (iPrev + 1 < iStamp)
                    iStamp = iPrev + 1;
                m_pPricePoints[i].iHour = iStamp / 60;
                m_pPricePoints[i].iMinute = iStamp % 60;
                iPrev = m;
            }
            if ((i > 0 && i < iSlots - 2) || bLast) {
                m += 1;
                iGrid = bLast ? i : i + 1;
            }
            if ((m % 30 == 0 || i == 0 || bLast) && m_nTimeLines < TREND_LINES && m_nTimeLabels < TREND_LABELS) {
                TrendTimeLine& line = m_aTimeLines[m_nTimeLines];
                line.x1 = line.x2 = static_cast<int>(static_cast<double>(iGrid) * iPlotWidth / (iSlots - 1)
                                                     + m_rcPrice.left + m_iLeftLabel);
                line.y1 = (m_nTimeLines == 0 && (m_iPosition == 1 || m_iPosition == 2)) ? m_rcPrice.top + t
                                                                                          : m_rcPrice.top + 2 * t;
                line.y2 = m_rcPrice.bottom;
                line.iTimeCode = (m % 60) * 100 / 60 + (m / 60) * 100;
                line.bShown = 0;
                int iHour = m / 60;
                g_TimeZoneTable.ConvertHour(pMarket->m_byMarket, iClass, &iHour);
                m_aTimeLabels[m_nTimeLabels] =
                    IntradayTimeLabel(line.x1 - m_iTimeLabelWidth / 2, m_rcWhole.bottom - m_iStrip + 2, iHour, m % 60);
                m_nTimeLines++;
                m_nTimeLabels++;
            }
        }
        if (m_nTimeLines > 0) {
            m_aTimeLines[0].x1 -= 1;
            m_aTimeLines[0].x2 -= 1;
            m_aTimeLabels[0].x -= 1;
        }
        // Thin the labels: the smallest step whose neighbours stay a label width + 5 apart.
        int q = 1;
        for (; q < m_nTimeLines; q++) {
            bool bFits = true;
            for (int j = 0; j + q < m_nTimeLines && bFits; j += q)
                bFits = m_aTimeLines[j + q].x1 - m_aTimeLines[j].x1 >= m_iTimeLabelWidth + 5;
            if (bFits)
                break;
        }
        if (q > 1 && q < m_nTimeLabels && m_aTimeLabels[q].iMinute != m_aTimeLabels[0].iMinute)
            q++;
        for (int j = 0; j < m_nTimeLabels; j++)
            m_aTimeLabels[j].bShown = j % q == 0;
        if ((m_iPosition == 1 || m_iPosition == 3) && m_nTimeLines > 0)
            m_aTimeLines[m_nTimeLines - 1].y1 = m_rcPrice.top + t;
    }

    // Price points.
    const int iCount = std::min(std::max(m_iCount, 0), TREND_POINTS);
    const int iMaxX = m_rcPrice.right - m_iRightLabel - 1;
    const int iDiv = std::max(iSlots - 1, 1);
    int iPair = -1; // minute after minute, the price mostly stays between the same lines
    for (int i = 0; i < iCount; i++) {
        const TrendRecord& rec = m_pRecords[i];
        TrendPoint& pt = m_pPricePoints[i];
        pt.y = PriceToY(IntradayPriceUnits(rec.m_uPrice, u), &iPair);
        pt.x = std::min(static_cast<int>(static_cast<double>(i) * iPlotWidth / iDiv) + m_iLeftLabel + m_rcPrice.left,
                        iMaxX);
        pt.fValue = static_cast<float>(rec.m_uPrice) / static_cast<float>(m_uDivisor);
        pt.uPrice = rec.m_uPrice;
        pt.fVolume = rec.m_fVolume;
        pt.fAmount = rec.m_fAmount;
    }

    // Average price: the turnover over the volume so far.
    if (!m_pAvgPoints && !(m_pAvgPoints = AllocTrendPoints(TREND_POINTS)))
        return;
    double dTurnover = 0;
    double dVolume = 0;
    bool bAny = false;
    for (int i = 0; i < iCount; i++) {
        const TrendRecord& rec = m_pRecords[i];
        if (rec.m_fPriceVolume == 0)
            dTurnover += static_cast<double>(rec.m_uPrice) * rec.m_fVolume;
        else
            dTurnover = rec.m_fPriceVolume;
        dVolume += rec.m_fVolume;
        TrendPoint& pt = m_pAvgPoints[i];
        if (dVolume == 0 || std::fabs(rec.m_fVolume) <= 0.00001f) {
            if (i == 0) {
                pt.y = PriceToY(static_cast<double>(rec.m_uPrice / u));
                pt.fValue = static_cast<float>(rec.m_uPrice);
            } else {
                pt.y = m_pAvgPoints[i - 1].y;
                pt.fValue = m_pAvgPoints[i - 1].fValue;
            }
        } else {
            bAny = true;
            pt.fValue = static_cast<float>(dTurnover / dVolume);
            pt.y = PriceToY(dTurnover / dVolume / static_cast<double>(u), &iPair);
        }
        pt.x = m_pPricePoints[i].x;
    }
    if (!bAny)
        FreeTrendPoints(m_pAvgPoints);
}

void _TickData::LayoutVolume(const VIEW_ATTR_12* pAttr)
{
    const int t = m_iTitle;
    const int s = m_iStrip;
    const int Q = m_rcVolume.bottom - m_rcVolume.top - t - s;
    if (Q <= 0)
        return;
    m_aAnchors[2] = { m_rcVolume.left + m_iLeftLabel + 2, m_rcVolume.top + 4 };
    const bool bFutures = ChartMarketKind(pAttr) == 2;
    const int n = IntradayVolumeSteps(Q);
    IntradayVolumeLines(m_aVolumeLines, n, m_rcVolume, m_iLeftLabel, m_iRightLabel, t, Q, m_fMaxVolume, bFutures,
                        m_fMaxOI, m_fMinOI);
    m_nVolumeLines = n + 1;

    if (!m_pPricePoints)
        return;
    if (!m_pVolumeBars && !(m_pVolumeBars = AllocTrendPoints(TREND_POINTS)))
        return;
    const double dPerUnit = (m_fMaxVolume != 0 && Q - 2 > 0) ? (Q - 2) / static_cast<double>(m_fMaxVolume) : 0.0;
    const int iCount = std::min(std::max(m_iCount, 0), TREND_POINTS);
    const int iBase = m_rcVolume.bottom - s;
    for (int i = 0; i < iCount; i++) {
        m_pVolumeBars[i].y = static_cast<int>(iBase - m_pRecords[i].m_fVolume * dPerUnit);
        m_pVolumeBars[i].x = m_pPricePoints[i].x;
    }
    if (!bFutures)
        return;
    if (!m_pOIPoints && !(m_pOIPoints = AllocTrendPoints(TREND_POINTS)))
        return;
    const int iMaxX = m_rcVolume.right - m_iRightLabel - 1;
    for (int i = 0; i < iCount; i++) {
        m_pOIPoints[i].y = OpenInterestToY(m_pRecords[i].m_fAmount);
        m_pOIPoints[i].x = std::min(m_pPricePoints[i].x, iMaxX);
    }
}

int IntradaySplitY(const RECT& rcWhole, int iTitle, int iStrip, float fPriceRatio)
{
    const int H = rcWhole.bottom - rcWhole.top;
    return static_cast<int>(rcWhole.top + (H - 2 * iTitle - iStrip) * static_cast<double>(fPriceRatio) + 2 * iTitle);
}

void IntradayPriceLineRows(TrendLine* L, int n, const RECT& rcPrice, int iLeftLabel, int iRightLabel, int iTitle,
                           int P)
{
    for (int i = 0; i < n; i++) {
        L[i].x1 = rcPrice.left + iLeftLabel;
        L[i].x2 = rcPrice.right - iRightLabel;
        L[i].y1 = L[i].y2 = rcPrice.top + 2 * iTitle + P * i / (n - 1);
    }
}

int IntradayVolumeSteps(int Q)
{
    return std::min(std::max(2, (Q / 60) * 2), TREND_MAX_VOLUME_STEPS);
}

void IntradayVolumeLines(TrendLine* L, int n, const RECT& rcVolume, int iLeftLabel, int iRightLabel, int iTitle,
                         int Q, float fMax, bool bFutures, float fMaxOI, float fMinOI)
{
    const float fStep = fMax / n;
    const int h = n / 2;
    for (int i = 0; i <= n; i++) {
        TrendLine& line = L[i];
        // The last line spans the whole width.
        line.x1 = i == n ? rcVolume.left : rcVolume.left + iLeftLabel;
        line.x2 = i == n ? rcVolume.right : rcVolume.right - iRightLabel;
        line.y1 = line.y2 = Q * i / n + rcVolume.top + iTitle;
        line.fPercent = static_cast<float>(100 - (100 / n) * i);
        line.fValue = fMax != 0 ? fMax - i * fStep : static_cast<float>(n - i);
        if (bFutures && i <= h)
            line.fValue2 = (h - i) * (fMaxOI - fMinOI) / h + fMinOI;
        line.bShown = 1;
    }
    HideLabelsWhenCrowded(L, n + 1);
}

double IntradayPriceUnits(DWORD uPrice, int64_t iUnit)
{
    if (iUnit == 1) // the usual unit: no division
        return uPrice;
    return static_cast<double>((uPrice + iUnit * 5 / 10) / iUnit);
}

bool IntradayRowsDescend(const TrendLine* L, int n)
{
    for (int i = 0; i + 1 < n; i++)
        if (!(L[i + 1].fValue <= L[i].fValue))
            return false;
    return true;
}

int IntradayPriceRow(const TrendLine* L, int n, double p, int iLift, int iNone, bool bDescending, int* piPair)
{
    if (n < 2)
        return iNone;
    // The first pair of lines around p; n - 1 when none is.
    int i = 0;
    if (bDescending && !std::isnan(p)) {
        // Values descending: pair j is the first around p when p lies in it and, below the top
        // pair, under its upper line (on it, the pair above holds p first).
        auto isFirst = [L, p](int j) { return p >= L[j + 1].fValue && (j == 0 ? L[0].fValue >= p : L[j].fValue > p); };
        if (piPair && *piPair >= 0 && *piPair <= n - 2 && isFirst(*piPair)) {
            i = *piPair;
        } else {
            // The lines at or below p are the last ones; the first pair around p ends at the
            // first of them.
            const int iBelow = static_cast<int>(
                std::partition_point(L, L + n, [p](const TrendLine& line) { return line.fValue > p; }) - L);
            i = iBelow == 0 ? (L[0].fValue >= p ? 0 : n - 1) : iBelow == n ? n - 1 : iBelow - 1;
        }
        if (piPair)
            *piPair = i;
    } else {
        while (i <= n - 2 && !(L[i].fValue >= p && p >= L[i + 1].fValue))
            i++;
    }
    if (i <= n - 2) {
        const int iSpan = L[i + 1].y1 - L[i].y1;
        int iOffset = 0;
        if (L[i].fValue != L[i + 1].fValue)
            iOffset = static_cast<int>(iSpan * (p - L[i + 1].fValue) / (L[i].fValue - L[i + 1].fValue));
        if (i == 0 && iOffset == iSpan)
            iOffset = iSpan - 1 - iLift;
        if (i == n - 2 && iOffset == 0) {
            if (p <= L[n - 1].fValue)
                return L[n - 1].y1 - 2;
            iOffset = 2;
        }
        return L[i + 1].y1 - iOffset - iLift;
    }
    if (p > L[0].fValue)
        return L[0].y1 + 1;
    return L[n - 1].y1 - 2;
}

int IntradayPointAtX(const TrendPoint* pPoints, int n, int x)
{
    if (!pPoints)
        return -1;
    for (int j = 0; j <= n - 2; j++) {
        if (pPoints[j].x == x)
            return j;
        if (pPoints[j].x < x && x <= pPoints[j + 1].x)
            return j + 1;
    }
    return -1;
}

TrendTimeLabel IntradayTimeLabel(int x, int y, int iHour, int iMinute)
{
    TrendTimeLabel label {};
    label.x = x;
    label.y = y;
    std::snprintf(label.szText, sizeof label.szText, "%02d:%02d", iHour % 100, iMinute);
    label.bShown = 1;
    label.iMinute = iMinute;
    return label;
}

int _TickData::PriceToY(double p, int* piPair) const
{
    return IntradayPriceRow(m_aPriceLines, m_nPriceLines, p, 0, m_rcPrice.bottom, m_bPriceLinesDescend, piPair);
}

int OpenInterestLineY(const TrendLine* L, int n, float fValue, int iBottom)
{
    for (int i = 0; i <= n - 2; i++) {
        if (L[i].fValue2 >= fValue && fValue >= L[i + 1].fValue2) {
            const int iSpan = L[i + 1].y1 - L[i].y1;
            int iOffset = 0;
            if (L[i].fValue2 != L[i + 1].fValue2)
                iOffset = static_cast<int>(iSpan * (fValue - L[i + 1].fValue2) / (L[i].fValue2 - L[i + 1].fValue2));
            if (i == 0 && iOffset == iSpan)
                iOffset--;
            return L[i + 1].y1 - iOffset;
        }
    }
    return n > 0 ? L[n - 1].y1 : iBottom;
}

int _TickData::OpenInterestToY(float fValue) const
{
    return OpenInterestLineY(m_aVolumeLines, m_nVolumeLines, fValue, m_rcVolume.bottom);
}

void HideLabelsWhenCrowded(TrendLine* pLines, int n)
{
    if (n >= 2 && pLines[1].y1 - pLines[0].y1 < kMinLabelGap) {
        for (int i = 0; i < n; i++)
            pLines[i].bShown = 0;
    }
}

double YToLineValue(const TrendLine* L, int n, int y)
{
    for (int i = 0; i <= n - 2; i++) {
        if (L[i].y1 <= y && y <= L[i + 1].y1) {
            if (y == L[i + 1].y1)
                return L[i + 1].fValue;
            const int64_t d = static_cast<int64_t>(L[i].fValue - L[i + 1].fValue) * (L[i + 1].y1 - y)
                              / (L[i + 1].y1 - L[i].y1);
            return L[i + 1].fValue + static_cast<double>(d);
        }
    }
    return -1;
}

double _TickData::YToPrice(int y) const
{
    return YToLineValue(m_aPriceLines, m_nPriceLines, y);
}

double _TickData::YToVolume(int y) const
{
    return YToLineValue(m_aVolumeLines, m_nVolumeLines, y);
}

void _TickData::GetVolumeArea(int* pTop, int* pBottom) const
{
    if (m_fPriceRatio > 0.9f) {
        *pTop = *pBottom = -1;
        return;
    }
    *pTop = m_rcVolume.top + m_iTitle;
    *pBottom = m_rcVolume.bottom - m_iStrip;
}

void _TickData::GetVolumeRect(RECT* pRect) const
{
    *pRect = m_rcVolume;
    pRect->bottom -= m_iStrip;
}
