// Drawn figures on a 1920 x 1080 chart: a frame that copies the back buffer and then redraws
// 128 figures (two of them regression channels over 3000 bars) against plain QPainter code
// drawing the same figures from their anchors, with its own bar and value mapping and its own
// regression over the bars; and one pointer move while a figure is dragged against the same
// move drawn by hand. Then the same on the K-line view itself, zoomed out to show all its 3000
// bars: one pointer move of the view while it carries a figure (a trend line drawn by XOR, a
// golden section recomputed and presented) among 128 figures with the two channels over every
// bar, against plain code moving the figure's anchors by the same step and drawing the view's
// frame with every figure as the chart reference does, shown through the view's window.
#include "BenchSupport.h"

#include "IndicatorSources.h"

#include "client/charts/Register.h"
#include "client/charts/LineTool.h"
#include "client/charts/TechForm.h"
#include "client/shell/MultiView.h"
#include "client/shell/Registry.h"
#include "client/shell/Views.h"
#include "dio/DataIO.h"
#include "dio/MarketCache.h"
#include "dio/MarketData.h"
#include "dio/UtilData.h"
#include "mqindex/mqindex.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/gdi/Gdi.h"

#include "BenchRun.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <vector>

namespace {

const int kWidth = 1920;
const int kHeight = 1080;
const int kBars = 3000;

struct CHART {
    CHART()
        : back(kWidth, kHeight)
        , front(kWidth, kHeight)
        , hBack(CreateSurfaceDC(&back))
        , hFront(CreateSurfaceDC(&front))
    {
        ColorScheme[CLR_BACKGROUND] = RGB(0, 0, 0);
        ColorScheme[CLR_DRAWN_LINE] = RGB(255, 255, 0);
        HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
        const RECT all = {0, 0, kWidth, kHeight};
        FillRect(hBack, &all, brush);
        DeleteObject(brush);
        // One bar a day: the time keys ascend, so every bar of a regression's span is found.
        PackedDateTime t = PackDateTime(2000, 1, 3);
        for (int i = 0; i < kBars; ++i, t = NextDay(t)) {
            times.push_back(t);
            BarRecord bar {};
            bar.m_tTime = times.back();
            bar.m_uClose = static_cast<DWORD>(100 + (i * 37) % 50);
            bar.m_uHigh = bar.m_uClose + 3;
            bar.m_uLow = bar.m_uClose - 3;
            bars.push_back(bar);
        }
        const RECT plot = {0, 18, 1860, 1060};
        ctx.Set(0, STKPTR(0xFF, 0, STK_NO_ROW), times.data(), kBars, bars.data(), kBars, 0, kBars, plot, 90, 160,
                0.4, 0.22);
    }
    ~CHART()
    {
        DeleteSurfaceDC(hFront);
        DeleteSurfaceDC(hBack);
    }

    TLine* Add(unsigned code, int bar0, double p0, int bar1, double p1)
    {
        std::unique_ptr<TLine> line(CreateLineTool(code));
        line->m_Context = ctx;
        line->m_nState = LINE_PLACED;
        line->m_pPoints[0] = LinePoint {0, 0, times[static_cast<size_t>(bar0)], static_cast<float>(p0), 1};
        if (line->m_uPointCount == 2)
            line->m_pPoints[1] = LinePoint {0, 0, times[static_cast<size_t>(bar1)], static_cast<float>(p1), 1};
        lines.push_back(std::move(line));
        return lines.back().get();
    }

    void Fill128()
    {
        Add(LT_LRCHANNEL, 0, 120, kBars - 1, 130);
        Add(LT_LRZONE, 10, 120, kBars - 2, 130);
        static const unsigned codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 20, 21, 22, 23, 24, 25, 26, 27, 29};
        for (int n = 0; lines.size() < 128; ++n) {
            unsigned code = codes[n % (sizeof codes / sizeof codes[0])];
            // LINE_BENCH_ONLY=<code> fills the chart with one tool, to see what each costs.
            if (const char* only = std::getenv("LINE_BENCH_ONLY"))
                code = static_cast<unsigned>(std::atoi(only));
            const int b0 = (n * 97) % (kBars - 400);
            Add(code, b0, 100 + n % 40, b0 + 200 + n % 150, 110 + (n * 7) % 40);
        }
    }

    // The two regression figures stand on the first and the last bars, and every bar between
    // has its record.
    bool Spans3000Bars() const
    {
        for (int i = 1; i < kBars; ++i)
            if (times[static_cast<size_t>(i)] <= times[static_cast<size_t>(i - 1)]
                || FindBarByTime(bars.data(), kBars, times[static_cast<size_t>(i)]) != i)
                return false;
        const TLine& channel = *lines.at(0);
        return channel.m_uType == LT_LRCHANNEL && channel.m_pPoints[0].time == times.front()
            && channel.m_pPoints[1].time == times.back();
    }

    // The frame after a scroll: the back buffer copied to the window's buffer, then every
    // figure worked out again from its anchors and drawn.
    void Present()
    {
        BitBlt(hFront, 0, 0, kWidth, kHeight, hBack, 0, 0, SRCCOPY);
        for (auto& line : lines) {
            line->m_Context = ctx;
            line->Recalc();
            line->Draw(hFront, false);
        }
        front.EndPainting();
    }

    CSurface back, front;
    HDC hBack, hFront;
    std::vector<uint32_t> times;
    std::vector<BarRecord> bars;
    CLineContext ctx {};
    std::vector<std::unique_ptr<TLine>> lines;
};

// ---- the plain reference: the same figures from their anchors, mapped and drawn with QPainter

// A plot and its scale, as plain numbers: the plot's edges, a bar's slot and its centre's
// offset in it, the bar at the left edge, and the values at the bottom and the top.
struct PlainScale {
    double left, top, right, bottom;
    double slot, centre;
    int first;
    double low, high;
};

// The chart's: bars of 0.4 px with 0.22 px gaps from x = 0, values 90..160 over y = 1060..18.
const PlainScale kChartScale = {0, 18, 1860, 1060, 0.62, 0.22 + 0.2, 0, 90, 160};

QFont PlainLabelFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    return font;
}

struct PLAIN {
    PLAIN(std::span<const uint32_t> aTimes, std::span<const BarRecord> aBars, const PlainScale& scale, QPainter* painter)
        : times(aTimes)
        , bars(aBars)
        , s(scale)
        , p(painter)
        , metrics(font)
    {
    }
    PLAIN(const CHART& chart, QPainter* painter)
        : PLAIN(chart.times, chart.bars, kChartScale, painter)
    {
    }

    // The bar of a time, else the bar before it.
    int Bar(uint32_t t) const
    {
        const auto it = std::lower_bound(times.begin(), times.end(), t);
        const int i = static_cast<int>(it - times.begin());
        return it == times.end() || *it != t ? i - 1 : i;
    }
    double X(int bar) const { return s.left + std::round(s.slot * (bar - s.first) + s.centre); }
    double Y(double value) const { return s.bottom - std::round((s.bottom - s.top) / (s.high - s.low) * (value - s.low)); }

    void Line(double x0, double y0, double x1, double y1, bool bSolid)
    {
        p->setPen(bSolid ? solid : dotted);
        p->drawLine(QLineF(x0, y0, x1, y1));
    }
    // The line through two points, from the plot's left edge to its right.
    void Through(double x0, double y0, double x1, double y1, bool bSolid)
    {
        if (x0 == x1)
            Line(x0, s.top, x0, s.bottom, bSolid);
        else
            Line(s.left, y0 + (y1 - y0) * (s.left - x0) / (x1 - x0), s.right,
                 y0 + (y1 - y0) * (s.right - x0) / (x1 - x0), bSolid);
    }
    // From a point along a direction to the plot's edge.
    void Ray(double x0, double y0, double dx, double dy, bool bSolid)
    {
        double t = dx > 0 ? (s.right - x0) / dx : 1e9;
        if (dy > 0)
            t = std::min(t, (s.bottom - y0) / dy);
        else if (dy < 0)
            t = std::min(t, (s.top - y0) / dy);
        Line(x0, y0, x0 + t * dx, y0 + t * dy, bSolid);
    }
    void Text(double x, double y, const QString& text)
    {
        p->setPen(solid);
        p->setFont(font);
        p->drawText(QPointF(x, y + metrics.ascent()), text);
    }
    // Horizontal levels at fractions of the way between two values: the unlabelled ones solid,
    // the rest dotted with their fraction on the left and their value on the right.
    void Levels(double v0, double v1, const double* fractions, const char* const* labels, int n)
    {
        for (int k = 0; k < n; ++k) {
            const double v = v0 + (v1 - v0) * fractions[k];
            const double y = Y(v);
            if (y < s.top || y > s.bottom)
                continue;
            Line(s.left, y, s.right, y, labels[k] == nullptr);
            if (labels[k] == nullptr)
                continue;
            Text(s.left + 4, y, QString::fromLatin1(labels[k]));
            const QString value = QString::asprintf("%-7.2f", v);
            Text(s.right - metrics.horizontalAdvance(value), y, value);
        }
    }
    // Least squares of the closes of the bars after i0 up to i1 against their distance from
    // i0, with its parallels through the highest high and the lowest low; a channel extends
    // the three to the plot's edge.
    void Regression(int i0, int i1, bool bChannel)
    {
        if (i1 <= i0)
            return;
        auto record = std::lower_bound(bars.begin(), bars.end(), times[static_cast<size_t>(i0 + 1)],
                                       [](const BarRecord& r, uint32_t t) { return r.m_tTime < t; });
        double n = 0, sk = 0, skk = 0, sv = 0, skv = 0;
        DWORD hi = 0, lo = 0;
        int ih = -1, il = -1;
        for (int i = i0 + 1; i <= i1 && record != bars.end(); ++i) {
            if (record->m_tTime != times[static_cast<size_t>(i)])
                continue;
            const double k = i - i0, v = record->m_uClose;
            n += 1, sk += k, skk += k * k, sv += v, skv += k * v;
            if (ih < 0 || record->m_uHigh > hi)
                hi = record->m_uHigh, ih = i;
            if (il < 0 || record->m_uLow < lo)
                lo = record->m_uLow, il = i;
            ++record;
        }
        const double den = n * skk - sk * sk;
        if (den == 0)
            return;
        const double slope = (n * skv - sk * sv) / den;
        const double at[3] = {hi - slope * (ih - i0), (sv - slope * sk) / n, lo - slope * (il - i0)};
        const double xs = X(i0), xe = X(i1), span = i1 - i0;
        for (int k = 0; k < 3; ++k) {
            const double ys = Y(at[k]), ye = Y(at[k] + slope * span);
            Line(xs, ys, xe, ye, bChannel || k == 1);
            if (bChannel)
                Ray(xe, ye, xe - xs, ye - ys, false);
        }
    }

    void Draw(const TLine& line) { Draw(line, line.m_pPoints); }
    // The figure with the anchors a (its own, or moved).
    void Draw(const TLine& line, const LinePoint* a)
    {
        const bool two = line.m_uPointCount == 2;
        const int b0 = Bar(a[0].time), b1 = two ? Bar(a[1].time) : b0;
        const double v0 = a[0].price, v1 = two ? a[1].price : v0;
        const double x0 = X(b0), y0 = Y(v0), x1 = X(b1), y1 = Y(v1);
        switch (line.m_uType) {
        case LT_DDLINE: Through(x0, y0, x1, y1, true); break;
        case LT_DOT_DOT: Line(x0, y0, x1, y1, true); break;
        case LT_PLINE:
            for (const double d : {y0 - y1, 0.0, y1 - y0})
                Through(x0, y0 + d, x1, y1 + d, true);
            break;
        case LT_SINLINE:
            if (x0 == x1) {
                Line(x0, y0 + std::abs(y1 - y0), x0, y0 - std::abs(y1 - y0), true);
            } else {
                QPolygonF wave;
                for (double x = s.left; x < s.right; ++x)
                    wave << QPointF(x, y0 + std::round((y1 - y0) * std::sin(std::numbers::pi * (x - x0) / (2 * (x1 - x0)))));
                p->setPen(solid);
                p->drawPolyline(wave);
            }
            break;
        case LT_GOLDLINE: {
            static const double f[7] = {0, 1, 0.382, 0.5, 0.618, 1.618, 2.618};
            static const char* const labels[7] = {nullptr, nullptr, "38.2% ", "50%   ", "61.8% ", "161.8%", "261.8%"};
            Levels(v0, v1, f, labels, 7);
            break;
        }
        case LT_PERLINE: {
            static const double f[5] = {0, 0.25, 0.5, 0.75, 1};
            static const char* const labels[5] = {nullptr, "25%", "50%", "75%", nullptr};
            Levels(v0, v1, f, labels, 5);
            break;
        }
        case LT_COMPLEXPERLINE: {
            static const double f[11] = {0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 1, 1 / 3.0, 2 / 3.0};
            static const char* const labels[11] = {nullptr, "12.5%", "25%  ", "37.5%", "50%  ", "62.5%",
                                                   "75%  ",  "87.5%", nullptr, "33.3%", "66.7%"};
            Levels(v0, v1, f, labels, 11);
            break;
        }
        case LT_ARCLINE: {
            // Half an ellipse through both anchors, opening away from the second.
            const double w = std::abs(x1 - x0), h = std::abs(y1 - y0);
            p->setPen(solid);
            if (x0 < x1 && y0 < y1)
                p->drawArc(QRectF(x1 - w, y0 - h, 2 * w, 2 * h), 180 * 16, 180 * 16);
            else if (x0 < x1)
                p->drawArc(QRectF(x0 - w, y1 - h, 2 * w, 2 * h), -90 * 16, 180 * 16);
            else if (y0 < y1)
                p->drawArc(QRectF(x0 - w, y1 - h, 2 * w, 2 * h), 90 * 16, 180 * 16);
            else if (x0 != x1)
                p->drawArc(QRectF(x1 - w, y0 - h, 2 * w, 2 * h), 0, 180 * 16);
            break;
        }
        case LT_RECTANGLE:
            p->setPen(solid);
            p->drawRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)).normalized());
            break;
        case LT_GUNSLINE:
            if (x0 <= x1) {
                for (int k = 1; k <= 5; ++k)
                    Ray(x0, y0, (x1 - x0) * k / 5, y1 - y0, k == 5);
                for (int k = 1; k <= 4; ++k)
                    Ray(x0, y0, x1 - x0, (y1 - y0) * k / 5, false);
            }
            break;
        case LT_SRLINE:
            if (x0 <= x1)
                for (int k = 1; k <= 3; ++k)
                    Ray(x0, y0, x1 - x0, (y1 - y0) * k / 3, k == 3);
            break;
        case LT_CYCLELINE:
        case LT_FABCYCLELINE: {
            // Columns every step bars, or at the Fibonacci numbers of bars, from the first anchor.
            const bool fib = line.m_uType == LT_FABCYCLELINE;
            const int step = b1 - b0;
            for (int i = 0, offset = 0, next = 1, after = 2;; ++i) {
                const double x = X(b0 + offset);
                if (x < s.left || x >= s.right)
                    break;
                Line(x, s.top, x, s.bottom, i == 0);
                if (fib)
                    Text(x + 2, s.top, QString::number(offset));
                if ((!fib && step == 0) || (fib && i > 40))
                    break;
                if (fib) {
                    offset = next;
                    next = after;
                    after += offset;
                } else {
                    offset += step;
                }
            }
            break;
        }
        case LT_UPARROW:
        case LT_DOWNARROW:
        case LT_TOPLEFTARROW:
        case LT_TOPRIGHTARROW:
        case LT_BOTTOMLEFTARROW:
        case LT_BOTTOMRIGHTARROW: {
            // Seven corners: up, down, then the four diagonals.
            static const QPoint shapes[6][7] = {
                {{0, -9}, {-4, -5}, {-2, -5}, {-2, 3}, {2, 3}, {2, -5}, {4, -5}},
                {{0, 9}, {-4, 5}, {-2, 5}, {-2, -3}, {2, -3}, {2, 5}, {4, 5}},
                {{4, 4}, {4, -3}, {2, -1}, {-5, -8}, {-8, -5}, {-1, 2}, {-3, 4}},
                {{-4, 4}, {-4, -3}, {-2, -1}, {5, -8}, {8, -5}, {1, 2}, {3, 4}},
                {{4, -4}, {4, 3}, {2, 1}, {-5, 8}, {-8, 5}, {-1, -2}, {-3, -4}},
                {{-4, -4}, {-4, 3}, {-2, 1}, {5, 8}, {8, 5}, {1, -2}, {3, -4}},
            };
            const unsigned k = line.m_uType == LT_UPARROW ? 0
                : line.m_uType == LT_DOWNARROW           ? 1
                                                         : 2 + (line.m_uType - LT_TOPLEFTARROW);
            QPolygon shape(7);
            for (int i = 0; i < 7; ++i)
                shape[i] = shapes[k][i] + QPoint(static_cast<int>(x0), static_cast<int>(y0));
            p->setPen(QPen(ColorFromRef(ColorScheme[k == 0 || k >= 4 ? CLR_RISING : CLR_FALLING]), 1));
            p->drawPolygon(shape);
            break;
        }
        case LT_HORIZONTAL: Line(s.left, y0, s.right, y0, true); break;
        case LT_VERTICAL: Line(x0, s.top, x0, s.bottom, true); break;
        case LT_ANGULARBISECTORUP: Ray(x0, y0, 1, -1, true); break;
        case LT_ANGULARBISECTORDOWN: Ray(x0, y0, 1, 1, true); break;
        case LT_LRZONE:
        case LT_LRCHANNEL: Regression(b0, b1, line.m_uType == LT_LRCHANNEL); break;
        default: break;
        }
    }

    std::span<const uint32_t> times;
    std::span<const BarRecord> bars;
    const PlainScale s;
    QPainter* p;
    const QPen solid {QColor(255, 255, 0), 1};
    const QPen dotted {QColor(255, 255, 0), 1, Qt::DotLine};
    const QFont font = PlainLabelFont();
    const QFontMetrics metrics;
};

// The reference frame: the back buffer copied, then every figure from its anchors, through the
// front surface's painter, which the frame ends as ours does. The figures are drawn with an
// opaque pen: QPainter's exclusive-or raster operation costs some hundred times its plain fill,
// so the picture differs from ours only where lines cross.
// Every figure from its anchors, inside the plot; the figure pMoved with the anchors aMoved
// instead of its own (null: none moved).
template <class Lines>
void PaintPlain(PLAIN& plain, const Lines& lines, const TLine* pMoved = nullptr, const LinePoint* aMoved = nullptr)
{
    QPainter* p = plain.p;
    const PlainScale& s = plain.s;
    p->setClipRect(QRectF(s.left, s.top, s.right - s.left + 1, s.bottom - s.top + 1));
    for (const auto& line : lines) {
        if (&*line == pMoved)
            plain.Draw(*line, aMoved);
        else
            plain.Draw(*line);
    }
    p->setClipping(false);
}

void PresentPlain(CHART& chart)
{
    QPainter* p = chart.front.Painter();
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->drawImage(0, 0, chart.back.Image());
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    PLAIN plain(chart, p);
    PaintPlain(plain, chart.lines);
    chart.front.EndPainting();
}

// A one-pixel line exclusive-or'd into the picture step by step, inside the plot only.
void XorLine(QImage& image, int x0, int y0, int x1, int y1, QRgb colour)
{
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    for (int err = dx + dy;;) {
        if (x0 >= kChartScale.left && x0 < kChartScale.right && y0 >= kChartScale.top && y0 < kChartScale.bottom) {
            QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y0));
            row[x0] ^= colour;
        }
        if (x0 == x1 && y0 == y1)
            break;
        const int e2 = 2 * err;
        if (e2 >= dy)
            err += dy, x0 += sx;
        if (e2 <= dx)
            err += dx, y0 += sy;
    }
}

void PresentOurs(BenchState& state)
{
    EnsureApplication();
    CHART chart;
    chart.Fill128();
    if (!chart.Spans3000Bars()) {
        state.SkipWithError("the regression channels do not span the bars");
        return;
    }
    for (auto _ : state)
        chart.Present();
}

void PresentRef(BenchState& state)
{
    EnsureApplication();
    CHART chart;
    chart.Fill128();
    if (!chart.Spans3000Bars()) {
        state.SkipWithError("the regression channels do not span the bars");
        return;
    }
    for (auto _ : state)
        PresentPlain(chart);
}

void DragOurs(BenchState& state)
{
    EnsureApplication();
    CHART chart;
    chart.Fill128();
    chart.Present();
    TLine* line = chart.lines[2].get(); // a two-point line
    line->m_uCurrent = LINE_WHOLE_FIGURE;
    const POINT grab = {line->m_pDerived[0].x, line->m_pDerived[0].y};
    line->OnClick(grab.x, grab.y, chart.hFront);
    int64_t i = 0;
    for (auto _ : state) {
        line->Track(grab.x + static_cast<int>(i % 200), grab.y + static_cast<int>((i * 3) % 100), chart.hFront);
        chart.front.EndPainting();
        ++i;
    }
}

// The same drag by hand: the line through the figure's two anchors, from the plot's left edge
// to its right, exclusive-or'd off where it was and onto where the pointer takes it.
void DragRef(BenchState& state)
{
    EnsureApplication();
    CHART chart;
    chart.Fill128();
    PresentPlain(chart);
    const PLAIN plain(chart, nullptr);
    const LinePoint* a = chart.lines[2]->m_pPoints;
    const double x0 = plain.X(plain.Bar(a[0].time)), y0 = plain.Y(a[0].price);
    const double x1 = plain.X(plain.Bar(a[1].time)), y1 = plain.Y(a[1].price);
    const double slope = (y1 - y0) / (x1 - x0);
    auto toggle = [&](int dx, int dy) {
        const int yl = static_cast<int>(std::lround(y0 + dy + slope * (kChartScale.left - x0 - dx)));
        const int yr = static_cast<int>(std::lround(y0 + dy + slope * (kChartScale.right - x0 - dx)));
        XorLine(chart.front.Image(), static_cast<int>(kChartScale.left), yl, static_cast<int>(kChartScale.right), yr,
                qRgb(255, 255, 0));
    };
    int dx = 0, dy = 0;
    int64_t i = 0;
    for (auto _ : state) {
        toggle(dx, dy);
        dx = static_cast<int>(i % 200);
        dy = static_cast<int>((i * 3) % 100);
        toggle(dx, dy);
        chart.front.EndPainting();
        ++i;
    }
}

// ---- the K-line view

struct VIEW {
    VIEW()
    {
        folder.EnterBin();
        InstallOneInstrumentMarket("BK", "K1", "KLINE");
        std::string sError;
        if (!ReadIndicatorSourceFile(TELVARO_INDICATOR_SOURCES, &g_IndexManager, &sError))
            return;
        RegisterCharts(Parts());
        TUtilData::TechRecords = kBars;
        p = OpenDayChart(&host, kWidth, kHeight);
        if (!p)
            return;
        const std::vector<BarRecord> bars = RandomWalkBars(kBars, 100);
        std::copy(bars.begin(), bars.end(), p->m_aBars);
        p->m_nBars = kBars;
        p->BuildTimeAxis();
        // From the first bar, at the widest zoom level that still shows every bar, so the
        // channels span all 3000.
        p->m_nFirstBar = 0;
        p->m_nZoomLevel = kZoomLevels - 1;
        while (p->m_nZoomLevel > 0 && p->VisibleBarCount() < static_cast<uint32_t>(kBars))
            p->m_nZoomLevel--;
        p->RecalcIndicators(nullptr, false);
        p->BuildLayout();
        p->PaintChart();
        bOk = p->m_nTimes == static_cast<uint32_t>(kBars) && p->VisibleBarCount() == static_cast<uint32_t>(kBars);
    }

    // 128 figures on the main pane over the bars shown, two of them regression channels over
    // every bar shown; the figure at iCarried is picked up at its body.
    bool Fill(unsigned uCarried)
    {
        for (uint32_t i = 0; i < p->m_nLines; i++) {
            delete p->m_apLines[i];
            p->m_apLines[i] = nullptr;
        }
        p->m_nLines = 0;
        p->m_nLineState = 0;
        const uint32_t uFirst = p->FirstVisibleBar(), uShown = p->VisibleBarCount();
        const double dMin = p->m_Layout.aPanes[0].dMin, dMax = p->m_Layout.aPanes[0].dMax;
        auto add = [&](unsigned code, uint32_t b0, double f0, uint32_t b1, double f1) {
            TLine* line = CreateLineTool(code);
            line->m_nState = LINE_PLACED;
            line->m_pPoints[0] = LinePoint {0, 0, p->m_pTimes[uFirst + b0], static_cast<float>(dMin + (dMax - dMin) * f0), 1};
            if (line->m_uPointCount == 2)
                line->m_pPoints[1] =
                    LinePoint {0, 0, p->m_pTimes[uFirst + b1], static_cast<float>(dMin + (dMax - dMin) * f1), 1};
            p->m_apLines[p->m_nLines++] = line;
        };
        add(LT_LRCHANNEL, 0, 0.4, uShown - 1, 0.6);
        add(LT_LRZONE, 2, 0.4, uShown - 2, 0.6);
        static const unsigned codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 17, 20, 21, 22, 23, 24, 25, 26, 27, 29};
        for (unsigned n = 0; p->m_nLines < kMaxDrawnLines; ++n) {
            const uint32_t b0 = (n * 37) % (uShown - 120);
            add(codes[n % (sizeof codes / sizeof codes[0])], b0, 0.2 + (n % 30) / 50.0, b0 + 60 + n % 50,
                0.3 + (n * 7 % 30) / 50.0);
        }
        // The carried figure apart from the rest, a quarter of the way up the plot.
        TLine* carried = p->m_apLines[uCarried];
        carried->m_pPoints[0].time = p->m_pTimes[uFirst + uShown / 3];
        carried->m_pPoints[1].time = p->m_pTimes[uFirst + uShown / 3 + 80];
        carried->m_pPoints[0].price = carried->m_pPoints[1].price = static_cast<float>(dMin + (dMax - dMin) * 0.95);
        p->RefreshLineContexts();
        p->Present(); // screen points
        const POINT grab = {(carried->m_pPoints[0].x + carried->m_pPoints[1].x) / 2, carried->m_pPoints[0].y};
        if (carried->HitTest(&grab) != LINE_HIT_BODY)
            return false;
        // With no palette no tool is chosen: the press picks the figure up.
        if (!p->LinePress(0, grab) || p->m_nLineState != 2 || p->m_nCurLine != static_cast<int32_t>(uCarried))
            return false;
        ptGrab = grab;
        return true;
    }

    CBenchFolder folder {"linetool"};
    TForm host {nullptr};
    TTechForm* p = nullptr;
    POINT ptGrab {};
    bool bOk = false;
};

VIEW& View()
{
    EnsureApplication();
    static std::unique_ptr<VIEW> s_pView(new VIEW);
    return *s_pView;
}

// Where the pointer is at move i: within 100 px left and right of where it picked the figure
// up, and up to 40 px below.
POINT CarriedPointer(const VIEW& v, int64_t i)
{
    return POINT {v.ptGrab.x + static_cast<int>(i % 200) - 100, v.ptGrab.y + static_cast<int>(i % 40)};
}

// Index 2 is a trend line (tool 1), index 6 a golden section (tool 5).
const unsigned kCarriedTrendLine = 2, kCarriedGoldenSection = 6;

// One pointer move of the view carrying figure uCarried (its type is the case's).
void MoveCarried(BenchState& state, unsigned uCarried)
{
    VIEW& v = View();
    if (!v.bOk || !v.Fill(uCarried)) {
        state.SkipWithError("the view or its figures were not made");
        return;
    }
    int64_t i = 0;
    const uint32_t uComposes = v.p->m_Counters.uComposes;
    // The move invalidates what it changed; the paint handler draws the frame.
    for (auto _ : state) {
        v.p->LineMove(CarriedPointer(v, i++));
        v.p->Update();
    }
    // A golden section is drawn anew at every move, a trend line only exclusive-or'd.
    if (uCarried == kCarriedGoldenSection && v.p->m_Counters.uComposes - uComposes != static_cast<uint32_t>(i))
        state.SkipWithError("the moves were not painted");
}

// The same move by plain code: the carried figure's anchors moved by the pointer's step through
// the reference's own mapping (from the plot, bars and values the view's main pane shows),
// then the frame drawn as the chart reference draws its own: the view's back buffer copied (its
// blue, green, red bytes widened to words row by row), every figure from its anchors with
// QPainter; and the frame shown through the view's window as the view shows its own.
void MoveCarriedRef(BenchState& state, unsigned uCarried)
{
    VIEW& v = View();
    if (!v.bOk || !v.Fill(uCarried)) {
        state.SkipWithError("the view or its figures were not made");
        return;
    }
    TTechForm* p = v.p;
    const TLine* pCarried = p->m_apLines[uCarried];
    const CLineContext& c = pCarried->m_Context;
    const PlainScale scale = {double(c.m_rcPlot.left), double(c.m_rcPlot.top), double(c.m_rcPlot.right),
                              double(c.m_rcPlot.bottom), c.m_dBarWidth + c.m_dBarGap, c.m_dBarGap + c.m_dBarWidth / 2,
                              c.m_nFirst, c.m_dBottomValue, c.m_dTopValue};
    const std::span<const uint32_t> times(p->m_pTimes, p->m_nTimes);
    const std::span<const BarRecord> bars(p->m_aBars, p->m_nBars);
    const std::span<TLine* const> lines(p->m_apLines, p->m_nLines);
    const QImage& back = p->m_Dib.m_hBitmap->m_pSurface->Image();
    const RECT& rc = p->m_rcChart;
    const QRect rcBack(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    QImage frame(rcBack.size(), QImage::Format_RGB32);
    const LinePoint placed[2] = {pCarried->m_pPoints[0], pCarried->m_pPoints[1]};
    const double dValuePerPixel = (scale.high - scale.low) / (scale.bottom - scale.top);
    int64_t i = 0;
    for (auto _ : state) {
        const POINT pt = CarriedPointer(v, i++);
        for (int y = 0; y < rcBack.height(); y++) {
            const uchar* ps = back.constScanLine(rcBack.top() + y) + 3 * rcBack.left();
            QRgb* pd = reinterpret_cast<QRgb*>(frame.scanLine(y));
            for (int x = 0; x < rcBack.width(); x++, ps += 3)
                pd[x] = qRgb(ps[2], ps[1], ps[0]);
        }
        QPainter g(&frame);
        g.translate(-rcBack.topLeft());
        PLAIN plain(times, bars, scale, &g);
        LinePoint moved[2] = {placed[0], placed[1]};
        for (unsigned k = 0; k < pCarried->m_uPointCount && k < 2; k++) {
            const int bar = plain.Bar(placed[k].time) + static_cast<int>(std::lround((pt.x - v.ptGrab.x) / scale.slot));
            moved[k].time = times[static_cast<size_t>(std::clamp(bar, 0, static_cast<int>(times.size()) - 1))];
            moved[k].price = static_cast<float>(placed[k].price - (pt.y - v.ptGrab.y) * dValuePerPixel);
        }
        PaintPlain(plain, lines, pCarried, moved);
        g.end();
        HDC hdc = GetDC(p->Handle());
        DrawImage(hdc, rcBack.left(), rcBack.top(), frame);
        ReleaseDC(p->Handle(), hdc);
    }
}

} // namespace

BENCH_REGISTER = [] {
    RegisterPair("Present128Figures", PresentOurs, PresentRef);
    RegisterPair("DragOneFigure", DragOurs, DragRef);
    RegisterPair(
        "ViewMoveCarriedTrendLine", [](BenchState& state) { MoveCarried(state, kCarriedTrendLine); },
        [](BenchState& state) { MoveCarriedRef(state, kCarriedTrendLine); });
    RegisterPair(
        "ViewMoveCarriedGoldenSection", [](BenchState& state) { MoveCarried(state, kCarriedGoldenSection); },
        [](BenchState& state) { MoveCarriedRef(state, kCarriedGoldenSection); });
    return true;
}();
