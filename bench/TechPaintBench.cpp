// The K-line chart on a 1920 x 1080 pane with the main pane K and MA chained and the panes
// VOL, MACD and KDJ: a full repaint (PaintChart and Present, shown) at zoom levels 0, 16 and 28
// over 15000 and 1500 loaded bars, against plain QPainter drawing of the same frame (frame lines,
// title, time labels, grid rows with axis labels, candles, curves, title strips) shown on the
// same window; a cross-hair move (XOR lines, labels, the title strips laid out and painted,
// numbers panel); and the live notices against the full repaint: a tick on the newest bar
// (its close changes, the count stays) with and without the chart tick after its paint, a new
// bar opening (the count grows by one, every pane's incremental pass), and a tick whose chart
// tick computes (SAR overlaid, which only a full pass computes) before the one paint. The print
// of the pane to a PDF file against its screen paint, with the most bytes each holds at once.
#include "AllocCount.h"
#include "BenchRun.h"
#include "BenchSupport.h"

#include "IndicatorSources.h"

#include "client/charts/Register.h"
#include "client/charts/TechForm.h"
#include "client/shell/MultiView.h"
#include "client/shell/Registry.h"
#include "client/shell/Views.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/UtilData.h"
#include "mqindex/mqindex.h"
#include "platform/core/PlatFile.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Printers.h"
#include "platform/win/MsgBox.h"

#include "platform/core/GbkCodec.h"
#include "platform/gdi/Gdi.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <tuple>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr UINT kMostBars = 15000;

void MakeMarket()
{
    InstallOneInstrumentMarket("BK", "K1", "KLINE");
}

// Visible colours on black and 12-pixel fonts, so that every line and text is drawn.
void MakeScheme()
{
    for (int i = 1; i < CLR_COUNT; i++)
        ColorScheme[i] = RGB(64 + i * 37 % 192, 255 - i * 23 % 160, 96 + i * 53 % 160);
    ColorScheme[CLR_BACKGROUND] = RGB(0, 0, 0);
    for (FontSpec& f : FontScheme) {
        std::snprintf(f.m_szFace, sizeof f.m_szFace, "Arial");
        f.m_nSize = -12;
        f.m_bBold = 0;
    }
}

// The market, scheme and indicators, once for every chart of the program.
bool MakeSetting()
{
    static const bool s_bOk = [] {
        static CBenchFolder s_folder {"techpaint"};
        s_folder.EnterBin();
        MakeMarket();
        MakeScheme();
        std::string sError;
        const bool bRead = ReadIndicatorSourceFile(TELVARO_INDICATOR_SOURCES, &g_IndexManager, &sError);
        RegisterCharts(Parts());
        TUtilData::TechRecords = static_cast<int>(kMostBars);
        return bRead;
    }();
    return s_bOk;
}

struct CHART {
    // The panes K, VOL, MACD and KDJ; the indicators overlaid on K (MA, and SAR when asked).
    explicit CHART(bool bSar)
    {
        bOk = MakeSetting();
        p = OpenDayChart(&host, kWidth, kHeight, [bSar](MVCDATA_12& d) {
            d.m_uKAreas = 4;
            const char* const names[4] = {"K", "VOL", "MACD", "KDJ"};
            for (int i = 0; i < 4; i++)
                std::snprintf(d.m_aszAreaNames[i], 16, "%s", names[i]);
            std::snprintf(d.m_aszOverlayNames[0], 16, "MA");
            std::snprintf(d.m_aszOverlayNames[1], 16, "%s", bSar ? "SAR" : "");
        });
        if (!p) {
            bOk = false;
            return;
        }
        bars = RandomWalkBars(kMostBars, 100);
    }
    // Loads the newest n bars and computes every pane over them.
    void Load(UINT n, int iLevel)
    {
        if (n != uLoaded) {
            std::copy(bars.end() - n, bars.end(), p->m_aBars);
            p->m_nBars = n;
            p->BuildTimeAxis();
            p->m_nFirstBar = -1;
            p->RecalcIndicators(nullptr, false);
            uLoaded = n;
        }
        p->m_nZoomLevel = iLevel;
    }
    TForm host {nullptr};
    TTechForm* p = nullptr;
    std::vector<BarRecord> bars;
    UINT uLoaded = 0;
    bool bOk = false;
};

CHART* g_apCharts[2]; // the plain chart and the one with SAR

void DeleteCharts()
{
    for (CHART*& p : g_apCharts) {
        delete p;
        p = nullptr;
    }
}

CHART& Chart(bool bSar = false)
{
    EnsureApplication();
    CHART*& p = g_apCharts[bSar ? 1 : 0];
    if (!p) {
        p = new CHART(bSar);
        // Registered once the chart is made, so that it runs before the statics Qt made for it go.
        std::atexit(DeleteCharts);
    }
    return *p;
}

// The case's argument: bars * 100 + zoom level.
bool Prepare(BenchState& state, CHART** ppChart, bool bSar = false)
{
    CHART& c = Chart(bSar);
    if (!c.bOk) {
        state.SkipWithError("the chart was not made");
        return false;
    }
    c.Load(static_cast<UINT>(state.range(0) / 100), static_cast<int>(state.range(0) % 100));
    *ppChart = &c;
    return true;
}

void FullRepaint(BenchState& state)
{
    CHART* c = nullptr;
    if (!Prepare(state, &c))
        return;
    for (auto _ : state) {
        c->p->BuildLayout();
        c->p->PaintChart();
        c->p->Present();
        ProcessMessages();
    }
    state.SetLabel(std::to_string(c->p->VisibleBarCount()) + " slots shown");
}

// A QPainter font of a scheme entry, as the chart's text uses it.
QFont SchemeQFont(int iEntry)
{
    const FontSpec& f = FontScheme[iEntry];
    char szFace[sizeof f.m_szFace + 1] = {};
    std::memcpy(szFace, f.m_szFace, sizeof f.m_szFace);
    QFont font(GbkToQString(szFace));
    font.setPixelSize(std::max(1, std::abs(static_cast<int>(f.m_nSize))));
    font.setBold(f.m_bBold == 1);
    return font;
}

// A grid step of 1, 2 or 5 times a power of ten giving rows about 40 pixels apart, and the
// decimals its labels need.
double GridStep(double dRange, int nPixels, int* pnDecimals)
{
    const double d = dRange / std::max(1, nPixels / 40);
    const double dPower = std::pow(10.0, std::floor(std::log10(d)));
    const double m = d / dPower;
    const double dStep = (m <= 1 ? 1 : m <= 2 ? 2 : m <= 5 ? 5 : 10) * dPower;
    *pnDecimals = std::clamp(-static_cast<int>(std::floor(std::log10(dStep))), 0, 9);
    return dStep;
}

// The same full frame drawn plainly with QPainter into an image and shown on the chart's
// window as the chart shows its own: background, frame lines, the title and period text
// (GBK converted each frame), the time labels, each pane's range, dotted grid rows and axis
// labels, the candles and the curves in their colours, and the pane title strips with the
// newest values formatted.
void PlainPainter(BenchState& state)
{
    CHART* c = nullptr;
    if (!Prepare(state, &c))
        return;
    TTechForm* p = c->p;
    p->BuildLayout();
    p->PaintChart(); // the visible window
    const RECT rcChart = p->m_rcChart;
    QImage image(rcChart.right, rcChart.bottom, QImage::Format_RGB32);
    const uint32_t uFirst = p->FirstVisibleBar(), uVisible = p->VisibleBarCount();
    const uint32_t uEnd = std::min<uint32_t>(p->m_nTimes, uFirst + uVisible);
    const double dPitch = ZoomPitch(p->m_nZoomLevel), dWidth = ZoomBarWidth(p->m_nZoomLevel);
    const QFont titleFont = SchemeQFont(15), smallFont = SchemeQFont(6), stripFont = SchemeQFont(9),
                labelFont = SchemeQFont(5);
    const NameTableRow& row = *GetNameRow(STKPTR(0, 0, 0));
    const int xAxis = p->AxisLineX();
    const bool bAxisRight = (p->m_Attr.m_uProperty & VP_AXIS_RIGHT) != 0;
    auto Color = [](int i) { return ColorFromRef(ColorScheme[i]); };
    uint32_t uDrawn = 0;
    for (auto _ : state) {
        QPainter g(&image);
        g.fillRect(QRect(rcChart.left, rcChart.top, rcChart.right - rcChart.left, rcChart.bottom - rcChart.top),
                   Color(CLR_BACKGROUND));
        g.setPen(Color(CLR_CHART_FRAME));
        g.drawLine(rcChart.left, rcChart.top + g_nTitleHeight, rcChart.right, rcChart.top + g_nTitleHeight);
        g.drawLine(rcChart.left, rcChart.bottom - g_nTimeAxisHeight, rcChart.right, rcChart.bottom - g_nTimeAxisHeight);
        g.drawLine(xAxis, rcChart.top + g_nTitleHeight, xAxis, rcChart.bottom);
        for (int i = 0; i + 1 < p->PaneCount(); i++)
            g.drawLine(rcChart.left, p->m_rcPanes[i].bottom, rcChart.right, p->m_rcPanes[i].bottom);

        // Title and period.
        char szName[10] = {}, szCode[8] = {}, sz[96];
        std::memcpy(szName, row.m_szName, sizeof row.m_szName);
        std::memcpy(szCode, row.m_szCode, sizeof row.m_szCode);
        const std::string sPeriod = GBK("日线");
        std::snprintf(sz, sizeof sz, "%s(%s)<%s>", szName, szCode, sPeriod.c_str());
        g.setPen(Color(CLR_CAPTION));
        g.setFont(titleFont);
        g.drawText(rcChart.left + 2, 3 + QFontMetrics(titleFont).ascent(), GbkToQString(sz));
        // The quote line: time, last price and change, open, high, low, previous close.
        {
            const QFontMetrics title(titleFont);
            const RealDataRecord& real = g_apMarkets[0]->m_pRealData[0];
            int x = rcChart.left + 180;
            g.fillRect(QRect(x, 3, rcChart.right - 1 - x, g_nTitleHeight - 3), Color(CLR_BACKGROUND));
            auto Put = [&](const char* szText, int iColor, int iAfter) {
                const QString sText = GbkToQString(szText);
                g.setPen(Color(iColor));
                g.drawText(x, 3 + title.ascent(), sText);
                x += title.horizontalAdvance(sText) + iAfter;
            };
            const DWORD t = real.m_uChangeTime, uPrev = real.m_uPrevClose;
            std::snprintf(sz, sizeof sz, "[%02u:%02u:%02u] %s", (t >> 12) & 0x1F, (t >> 6) & 0x3F, t & 0x3F,
                          GBK("最新:"));
            Put(sz, CLR_CAPTION, 0);
            std::snprintf(sz, sizeof sz, "%.2f %+.2f%%", real.m_uLast / 100.0,
                          uPrev ? (static_cast<double>(real.m_uLast) - uPrev) * 100.0 / uPrev : 0.0);
            Put(sz, UpDownColorIndex(real.m_uLast, uPrev), 8);
            const struct {
                const char* szCaption;
                DWORD uValue;
            } items[4] = {{"今开:", real.m_uOpen}, {"最高:", real.m_uHigh}, {"最低:", real.m_uLow}, {"昨收:", uPrev}};
            for (const auto& item : items) {
                Put(GBK(item.szCaption), CLR_CAPTION, 0);
                if (item.uValue)
                    std::snprintf(sz, sizeof sz, "%.2f", item.uValue / 100.0);
                else
                    std::snprintf(sz, sizeof sz, "---");
                Put(sz, UpDownColorIndex(item.uValue, uPrev), 8);
            }
        }
        g.setFont(smallFont);
        const QFontMetrics small(smallFont);
        const int yTime = rcChart.bottom - g_nTimeAxisHeight + 2 + small.ascent();
        const QString sPeriodText = GbkToQString(sPeriod);
        g.drawText(bAxisRight ? xAxis + 4 : xAxis - 4 - small.horizontalAdvance(sPeriodText), yTime, sPeriodText);

        // Time labels where the month changes, kept apart.
        const RECT rcPlot0 = p->PanePlotRect(0);
        int nLastLeft = -65535, nLastWidth = 0;
        unsigned uLastYear = 0;
        for (uint32_t i = uFirst + 1; i < uEnd; i++) {
            const PackedDateTime t = p->m_pTimes[i], tPrev = p->m_pTimes[i - 1];
            if (DateTimeMonth(t) == DateTimeMonth(tPrev) && DateTimeYear(t) == DateTimeYear(tPrev))
                continue;
            const int x = static_cast<int>(rcPlot0.left + dPitch * (i - uFirst) + dWidth / 2);
            if (x - nLastLeft <= std::max(nLastWidth + 10, 70))
                continue;
            if (DateTimeYear(t) != uLastYear)
                std::snprintf(sz, sizeof sz, "%u%02u", DateTimeYear(t), DateTimeMonth(t));
            else
                std::snprintf(sz, sizeof sz, "%02u", DateTimeMonth(t));
            const QString sLabel = QString::fromLatin1(sz);
            const int w = small.horizontalAdvance(sLabel);
            const int left = std::max(x - w / 2, static_cast<int>(rcPlot0.left) + 2);
            if (left + w >= rcPlot0.right)
                continue;
            g.drawText(left, yTime, sLabel);
            uLastYear = DateTimeYear(t);
            nLastLeft = left;
            nLastWidth = w;
        }

        const QFontMetrics labels(labelFont), strip(stripFont);
        for (int iPane = 0; iPane < p->PaneCount(); iPane++) {
            const RECT rc = p->PanePlotRect(iPane), rcAxis = p->PaneAxisRect(iPane);
            // The pane's range over the visible bars.
            double dMin = HUGE_VAL, dMax = -HUGE_VAL;
            for (CMqIndex* pIndex = p->m_apPanes[iPane]; pIndex; pIndex = pIndex->m_pNextIndex)
                for (CMqIndexVariable* v = pIndex->GetFirstVariable(); v; v = v->m_pNext) {
                    if (!v->IsVisible())
                        continue;
                    if (v->m_byStyle == VS_KSTICK) {
                        for (uint32_t i = uFirst; i < uEnd; i++) {
                            dMin = std::min(dMin, p->m_aBars[i].m_uLow / 100.0);
                            dMax = std::max(dMax, p->m_aBars[i].m_uHigh / 100.0);
                        }
                    } else if (v->HasOneValuePerBar()) {
                        for (uint32_t i = uFirst; i < uEnd; i++) {
                            const double d = v->GetValue(i);
                            if (std::isfinite(d)) {
                                dMin = std::min(dMin, d);
                                dMax = std::max(dMax, d);
                            }
                        }
                    }
                }
            if (!(dMax >= dMin))
                continue;
            dMax = std::max(dMax, dMin + 0.0001);
            const int nArea = rc.bottom - rc.top - g_nBarShift;
            const double dScale = nArea / (dMax - dMin);
            auto Y = [&](double v) { return rc.bottom - (v - dMin) * dScale; };

            // Dotted grid rows and their labels.
            int nDecimals = 0;
            const double dStep = GridStep(dMax - dMin, nArea, &nDecimals);
            const QRgb uAxis = Color(CLR_AXIS).rgb();
            g.setFont(labelFont);
            g.setPen(Color(CLR_TITLE_TEXT));
            for (double v = dStep * std::ceil(dMin / dStep); v <= dMax; v += dStep) {
                const int y = static_cast<int>(Y(v));
                if (y + 20 >= rc.bottom || y - 20 <= rc.top)
                    continue;
                auto* pLine = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = (rc.left + 1) | 1; x < rc.right; x += 2)
                    pLine[x] = uAxis;
                std::snprintf(sz, sizeof sz, "%.*f", nDecimals, v);
                const QString sLabel = QString::fromLatin1(sz);
                const int x = bAxisRight ? rcAxis.left + 3 : rcAxis.right - 3 - labels.horizontalAdvance(sLabel);
                g.drawText(x, y + labels.ascent() / 2, sLabel);
            }

            // Candles and curves.
            for (CMqIndex* pIndex = p->m_apPanes[iPane]; pIndex; pIndex = pIndex->m_pNextIndex) {
                for (CMqIndexVariable* v = pIndex->GetFirstVariable(); v; v = v->m_pNext) {
                    if (!v->IsVisible())
                        continue;
                    if (v->m_byStyle == VS_KSTICK) {
                        const QColor up = Color(CLR_RISING), down = Color(CLR_FALLING);
                        for (uint32_t i = uFirst; i < uEnd; i++) {
                            const BarRecord& b = p->m_aBars[i];
                            const double x = rc.left + dPitch * (i - uFirst);
                            const bool bUp = b.m_uClose >= b.m_uOpen;
                            g.setPen(bUp ? up : down);
                            g.drawLine(QPointF(x + dWidth / 2, Y(b.m_uHigh / 100.0)),
                                       QPointF(x + dWidth / 2, Y(b.m_uLow / 100.0)));
                            const double y0 = Y(b.m_uOpen / 100.0), y1 = Y(b.m_uClose / 100.0);
                            g.fillRect(QRectF(x, std::min(y0, y1), dWidth, std::abs(y1 - y0) + 1), bUp ? up : down);
                        }
                        // The visible high and low marked with their prices.
                        uint32_t iHigh = uFirst, iLow = uFirst;
                        for (uint32_t i = uFirst; i < uEnd; i++) {
                            if (p->m_aBars[i].m_uHigh > p->m_aBars[iHigh].m_uHigh)
                                iHigh = i;
                            if (p->m_aBars[i].m_uLow < p->m_aBars[iLow].m_uLow)
                                iLow = i;
                        }
                        g.setFont(labelFont);
                        g.setPen(Color(CLR_TITLE_TEXT));
                        for (const auto& [i, d, dy] : {std::tuple {iHigh, p->m_aBars[iHigh].m_uHigh / 100.0, labels.ascent()},
                                                       std::tuple {iLow, p->m_aBars[iLow].m_uLow / 100.0, -2}}) {
                            const double x = rc.left + dPitch * (i - uFirst) + dWidth / 2;
                            std::snprintf(sz, sizeof sz, "%.2f", d);
                            g.drawLine(QPointF(x, Y(d)), QPointF(x + 6, Y(d) + dy / 2));
                            g.drawText(QPointF(x + 8, Y(d) + dy), QString::fromLatin1(sz));
                        }
                        continue;
                    }
                    if (!v->HasOneValuePerBar())
                        continue;
                    g.setPen(ColorFromRef(v->GetColor()));
                    if (v->m_byStyle == VS_LINE) {
                        std::vector<QPointF> points;
                        points.reserve(uVisible);
                        for (uint32_t i = uFirst; i < uEnd; i++) {
                            const double d = v->GetValue(i);
                            if (std::isfinite(d))
                                points.emplace_back(rc.left + dPitch * (i - uFirst) + dWidth / 2, Y(d));
                        }
                        g.drawPolyline(points.data(), static_cast<int>(points.size()));
                    } else {
                        // Volume sticks are bars of the bar's rise or fall, colour sticks take their sign.
                        const QColor up = Color(CLR_RISING), down = Color(CLR_FALLING);
                        for (uint32_t i = uFirst; i < uEnd; i++) {
                            const double d = v->GetValue(i);
                            const double x = rc.left + dPitch * (i - uFirst) + dWidth / 2;
                            if (!std::isfinite(d))
                                continue;
                            if (v->m_byStyle == VS_VOLSTICK) {
                                const double y = Y(d), y0 = Y(0 > dMin ? 0 : dMin);
                                g.fillRect(QRectF(x - dWidth / 2, y, dWidth, y0 - y),
                                           p->m_aBars[i].m_uClose >= p->m_aBars[i].m_uOpen ? up : down);
                                continue;
                            }
                            if (v->m_byStyle == VS_COLORSTICK)
                                g.setPen(d >= 0 ? up : down);
                            g.drawLine(QPointF(x, Y(0 > dMin ? 0 : dMin)), QPointF(x, Y(d)));
                        }
                    }
                }
            }

            // The title strip: each indicator's name and parameters, then its lines' newest values.
            const RECT& rcPane = p->m_rcPanes[iPane];
            const QRect rcStrip(rcPane.left + p->AxisLeft() + 2, rcPane.top + 3,
                                rcPane.right - p->AxisRight() - 1 - (rcPane.left + p->AxisLeft() + 2), g_nBarShift - 3);
            g.fillRect(rcStrip, Color(CLR_BACKGROUND));
            g.setFont(stripFont);
            int x = rcStrip.left();
            const int yText = rcStrip.top() + strip.ascent();
            for (CMqIndex* pIndex = p->m_apPanes[iPane]; pIndex && x < rcStrip.right(); pIndex = pIndex->m_pNextIndex) {
                std::string s = pIndex->m_szName;
                for (UINT i = 0; i < pIndex->m_uParamCount && i < MQ_MAX_PARAMS; i++) {
                    std::snprintf(sz, sizeof sz, "%c%.0f", i ? ',' : '(', pIndex->m_aParams[i].m_dValue);
                    s += sz;
                }
                if (pIndex->m_uParamCount)
                    s += ')';
                QString sText = GbkToQString(s);
                g.setPen(Color(CLR_TITLE_TEXT));
                g.drawText(x, yText, sText);
                x += strip.horizontalAdvance(sText) + 5;
                const UINT uLast = pIndex->GetLastCount();
                for (CMqIndexVariable* v = pIndex->GetFirstVariable(); v && x < rcStrip.right(); v = v->m_pNext) {
                    if (!v->IsVisible() || v->m_byStyle == VS_KSTICK || !v->HasOneValuePerBar())
                        continue;
                    std::snprintf(sz, sizeof sz, "%s:%.*f ", v->m_szName, static_cast<int>(v->m_uPrecision),
                                  uLast ? v->GetValue(uLast - 1) : 0.0);
                    sText = GbkToQString(sz);
                    g.setPen(v->m_byStyle == VS_LINE ? ColorFromRef(v->GetColor()) : Color(CLR_TITLE_TEXT));
                    g.drawText(x, yText, sText);
                    x += strip.horizontalAdvance(sText);
                }
                x += 4;
            }
        }
        g.end();
        // Shown as the chart shows its frame: through the window's context.
        HDC hdc = GetDC(p->Handle());
        DrawImage(hdc, 0, 0, image);
        ReleaseDC(p->Handle(), hdc);
        ProcessMessages();
        uDrawn = uEnd - uFirst;
    }
    state.SetLabel(std::to_string(uDrawn) + " slots drawn");
}

// One step of the cross-hair following the mouse: the move's handler (the new point, slot,
// labels and titles, the old and new strips invalidated) and the paint that draws them.
void CrossHairMove(BenchState& state)
{
    CHART* c = nullptr;
    if (!Prepare(state, &c))
        return;
    TTechForm* p = c->p;
    p->m_bCross = 1;
    p->BuildLayout();
    p->PaintChart();
    p->Present();
    const RECT rcPlot = p->CrossPlot();
    const uint32_t uPaints = p->m_Counters.uPaints;
    int i = 0;
    for (auto _ : state) {
        const POINT pt {rcPlot.left + 10 + (i * 37) % (rcPlot.right - rcPlot.left - 20),
                        rcPlot.top + 30 + (i * 13) % (rcPlot.bottom - rcPlot.top - 60)};
        i++;
        // The handler invalidates the cursor's strips; the window's paint draws them.
        p->FormMouseMove(p, TShiftState(), pt.x, pt.y);
        p->Update();
    }
    state.SetLabel(std::to_string(p->m_Counters.uPaints - uPaints) + " full repaints during the moves");
}

void RepaintForCross(BenchState& state)
{
    CHART* c = nullptr;
    if (!Prepare(state, &c))
        return;
    for (auto _ : state) {
        c->p->BuildLayout();
        c->p->PaintChart();
        c->p->Present();
    }
}

void RepaintSarChart(BenchState& state)
{
    CHART* c = nullptr;
    if (!Prepare(state, &c, true))
        return;
    for (auto _ : state) {
        c->p->BuildLayout();
        c->p->PaintChart();
        c->p->Present();
    }
}

// The notice's work for the shown instrument after its agent changed the bars to uCount of
// pSource: the working copy refreshed (only the changed bars copied), the time axis, then the
// notice's own handling (every pane computed incrementally, the chart marked).
void Notice(TTechForm* p, const BarRecord* pSource, UINT uCount)
{
    p->m_BarCopy.Refresh(pSource, uCount, p->m_aBars, 0, nullptr, 0);
    p->m_nBars = uCount;
    p->BuildTimeAxis();
    p->m_bPendingIncr = 1;
    p->m_bPendingFull = 1;
    p->ShownBarsChanged(true);
}

// The chart ticks that computed and the paints a notice, over the case's notices since the
// counts uTicks and uPaints.
std::string NoticeLabel(const TTechForm* p, uint32_t uTicks, uint32_t uPaints, int64_t nNotices)
{
    char sz[96];
    std::snprintf(sz, sizeof sz, "%u chart ticks computed, %.2f paints a notice", p->m_Counters.uTicks - uTicks,
                  double(p->m_Counters.uPaints - uPaints) / double(std::max<int64_t>(1, nNotices)));
    return sz;
}

// Ticks on the newest bar of the case's chart (its close moves, the count stays), each given
// to the chart in the notice and then to react(p); the chart's loaded bars again afterwards,
// and the label. The chart ticks that computed, -1 when the chart was not made.
template <class React>
int64_t TickTheNewestBar(BenchState& state, bool bSar, React react)
{
    CHART* c = nullptr;
    if (!Prepare(state, &c, bSar))
        return -1;
    TTechForm* p = c->p;
    std::vector<BarRecord> source(c->bars.end() - c->uLoaded, c->bars.end());
    p->m_BarCopy.Refresh(source.data(), c->uLoaded, p->m_aBars, 0, nullptr, 0);
    uint32_t uTick = 0;
    const uint32_t uPaints = p->m_Counters.uPaints, uTicks = p->m_Counters.uTicks;
    for (auto _ : state) {
        BarRecord& last = source.back();
        last.m_uClose = last.m_uLow + (uTick++ % 2) * (last.m_uHigh - last.m_uLow);
        Notice(p, source.data(), c->uLoaded);
        react(p);
    }
    // The chart as it was: the next case starts from the loaded bars.
    std::copy(c->bars.end() - c->uLoaded, c->bars.end(), p->m_aBars);
    p->RecalcIndicators(nullptr, false);
    p->m_bPendingIncr = p->m_bPendingFull = 0;
    state.SetLabel(NoticeLabel(p, uTicks, uPaints, state.iterations()));
    return p->m_Counters.uTicks - uTicks;
}

// A tick on the newest bar: the notice and the window's paint of what it invalidated; and
// the chart tick after it, with its paint if it invalidates anything. The reference is the
// full repaint alone.
void TickWork(BenchState& state, bool bChartTick)
{
    TickTheNewestBar(state, false, [bChartTick](TTechForm* p) {
        p->Update();
        if (bChartTick) {
            p->ChartTick();
            p->Update(); // the tick invalidates; the window's paint draws
        }
    });
}

void TickOnNewestBar(BenchState& state) { TickWork(state, false); }
void TickOnNewestBarThenChartTick(BenchState& state) { TickWork(state, true); }

// A new bar opening: the agent's bars grow by one (from 512 below the most the chart holds,
// loaded again outside the timing when they reach it), the notice computes every pane
// incrementally over the new bar, and the window paints once.
void NewBarOpens(BenchState& state)
{
    CHART* c = nullptr;
    if (!Prepare(state, &c))
        return;
    TTechForm* p = c->p;
    constexpr UINT kRoom = 512;
    const std::vector<BarRecord>& source = c->bars; // the oldest bars first, kMostBars of them
    UINT uCount = 0;
    auto Restart = [&] {
        uCount = kMostBars - kRoom;
        Notice(p, source.data(), uCount);
        p->RecalcIndicators(nullptr, false);
        p->m_bPendingIncr = p->m_bPendingFull = 0;
        p->Update();
    };
    Restart();
    const uint32_t uPaints = p->m_Counters.uPaints, uTicks = p->m_Counters.uTicks;
    uint32_t uRestartPaints = 0;
    for (auto _ : state) {
        if (uCount == kMostBars) {
            state.PauseTiming();
            const uint32_t uBefore = p->m_Counters.uPaints;
            Restart();
            uRestartPaints += p->m_Counters.uPaints - uBefore;
            state.ResumeTiming();
        }
        Notice(p, source.data(), ++uCount);
        p->Update();
    }
    // The next case loads its bars afresh.
    c->uLoaded = 0;
    p->m_bPendingIncr = p->m_bPendingFull = 0;
    state.SetLabel(NoticeLabel(p, uTicks, uPaints + uRestartPaints, state.iterations()));
}

// A tick on the newest bar of the chart with SAR overlaid: the notice computes every pane
// incrementally but SAR, which only a full pass computes; the chart tick that follows before
// the window paints computes it over every bar; the one paint shows both.
void ChartTickComputes(BenchState& state)
{
    const int64_t nComputed = TickTheNewestBar(state, true, [](TTechForm* p) {
        p->ChartTick();
        p->Update();
    });
    if (nComputed >= 0 && nComputed != state.iterations())
        state.SkipWithError("a chart tick computed nothing");
}

// The most bytes the print and the screen paint held at once in their last batches; -1 before.
int64_t g_nPrintPeak = -1;
int64_t g_nPaintPeak = -1;

std::string PeaksLabel()
{
    auto bytes = [](int64_t n) {
        char sz[32];
        if (n < 0)
            std::snprintf(sz, sizeof sz, "-");
        else if (n < (1 << 20))
            std::snprintf(sz, sizeof sz, "%.1f KB", double(n) / 1024);
        else
            std::snprintf(sz, sizeof sz, "%.1f MB", double(n) / (1 << 20));
        return std::string(sz);
    };
    return "peak held: print " + bytes(g_nPrintPeak) + ", screen paint " + bytes(g_nPaintPeak);
}

// The print of the pane to a PDF file, the print dialog answered at once: the paint for the
// printer, the pane's picture in black and white placed on the page, the file written.
void PrintPane(BenchState& state)
{
    CHART* c = nullptr;
    if (!Prepare(state, &c))
        return;
    static const CBenchFolder s_out {"techprint"};
    const std::string sPdf = s_out.Path() + "/pane.pdf";
    std::string sBox;
    MessageBoxRecorder fnOldBoxes = SetMessageBoxRecorder([&](HWND, const std::string& sText, const std::string&, UINT) {
        sBox = sText;
        return int(IDOK);
    });
    PrintDialogRunner fnOldDialog = SetPrintDialogRunner([&](TPrintDialog&, TPrinter& printer) {
        printer.SetOutputFile(ProgramPath(sPdf));
        return true;
    });
    ResetAllocationPeak();
    for (auto _ : state)
        c->p->PrintView();
    g_nPrintPeak = AllocationPeak();
    SetPrintDialogRunner(std::move(fnOldDialog));
    SetMessageBoxRecorder(std::move(fnOldBoxes));
    Printer()->SetOutputFile("");
    const int64_t nFile = GetFileSize(ProgramPath(sPdf).c_str());
    if (!sBox.empty() || nFile <= 0) {
        state.SkipWithError(sBox.empty() ? "no print file" : sBox.c_str());
        return;
    }
    state.SetLabel(PeaksLabel() + "; file " + std::to_string(nFile / 1024) + " KB");
}

// The pane's screen paint, as FullRepaint does it.
void PaintPane(BenchState& state)
{
    CHART* c = nullptr;
    if (!Prepare(state, &c))
        return;
    ResetAllocationPeak();
    for (auto _ : state) {
        c->p->BuildLayout();
        c->p->PaintChart();
        c->p->Present();
        ProcessMessages();
    }
    g_nPaintPeak = AllocationPeak();
    state.SetLabel(PeaksLabel());
}

} // namespace

BENCH_REGISTER = (RegisterPair("TechRepaint15000Zoom0", FullRepaint, PlainPainter, BenchClock::Cpu, 15000 * 100 + 0),
                  RegisterPair("TechRepaint15000Zoom16", FullRepaint, PlainPainter, BenchClock::Cpu, 15000 * 100 + 16),
                  RegisterPair("TechRepaint15000Zoom28", FullRepaint, PlainPainter, BenchClock::Cpu, 15000 * 100 + 28),
                  RegisterPair("TechRepaint1500Zoom0", FullRepaint, PlainPainter, BenchClock::Cpu, 1500 * 100 + 0),
                  RegisterPair("TechRepaint1500Zoom16", FullRepaint, PlainPainter, BenchClock::Cpu, 1500 * 100 + 16),
                  RegisterPair("TechRepaint1500Zoom28", FullRepaint, PlainPainter, BenchClock::Cpu, 1500 * 100 + 28),
                  RegisterPair("TechCrossHairMove", CrossHairMove, RepaintForCross, BenchClock::Cpu, 15000 * 100 + 16),
                  RegisterPair("TechTickOnNewestBar15000", TickOnNewestBar, RepaintForCross, BenchClock::Cpu,
                               15000 * 100 + 16),
                  RegisterPair("TechTickOnNewestBarThenChartTick15000", TickOnNewestBarThenChartTick, RepaintForCross,
                               BenchClock::Cpu, 15000 * 100 + 16),
                  RegisterPair("TechNewBarOpens15000", NewBarOpens, RepaintForCross, BenchClock::Cpu, 15000 * 100 + 16),
                  RegisterPair("TechChartTickComputesSar15000", ChartTickComputes, RepaintSarChart, BenchClock::Cpu,
                               15000 * 100 + 16),
                  RegisterPair("TechPrintPane1920x1080", PrintPane, PaintPane, BenchClock::Cpu, 15000 * 100 + 16),
                  true);
