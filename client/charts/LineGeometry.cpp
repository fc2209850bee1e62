// The figure each drawing tool makes of its anchors: derived points, drawing and body hits.
#include "client/charts/LineTool.h"

#include "dio/MarketCache.h"
#include "dio/UtilData.h"
#include "mqindex/mqindexaxis.h"
#include "mqindex/mqindexpaint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

LinePoint Pt(int x, int y)
{
    LinePoint p {};
    p.x = x;
    p.y = y;
    return p;
}

// The point as the upright pane shows it (and back): see CLineContext::Upright.
LinePoint Upright(const CLineContext& ctx, LinePoint p)
{
    p.y = ctx.Upright(p.y);
    return p;
}

// The hit distance is decided inside IsPointNearSegment, so the tools that test through here share
// one tolerance. HitSine and HitArc add tests of their own for steep stretches.
bool Near(POINT pt, const LinePoint& a, const LinePoint& b)
{
    return IsPointNearSegment(pt, POINT {a.x, a.y}, POINT {b.x, b.y});
}

// Both far edges count as inside, unlike the tests in DrawHorizontal and DrawVertical. Rays are
// computed to end exactly on rc.right or rc.bottom, and a half-open test would drop them.
bool Inside(const RECT& rc, const LinePoint& p)
{
    return p.x >= rc.left && p.x <= rc.right && p.y >= rc.top && p.y <= rc.bottom;
}

// y on the line through a and b at x (b.x != a.x), integer arithmetic toward zero.
int64_t YAt(const LinePoint& a, const LinePoint& b, int64_t x)
{
    // The product is formed in 64 bits before the division. For a (0,0), b (10,5) and x 4 it gives
    // 5 - 5 * 6 / 10 = 2.
    return b.y - static_cast<int64_t>(b.y - a.y) * (b.x - x) / (b.x - a.x);
}

// The end of a line of the plot at edge x, brought back to the top or bottom edge along
// the line when it leaves them; xOnLine gives x for a y on the line.
template <class XOnLine>
LinePoint EndAt(const RECT& rc, int64_t x, int64_t y, XOnLine xOnLine)
{
    if (y < rc.top || y > rc.bottom) {
        y = y > rc.bottom ? rc.bottom : rc.top;
        x = xOnLine(y);
    }
    // A nearly flat line that misses the plot meets the top or bottom row very far away, so x is
    // limited before it is narrowed to int. The returned x can therefore lie outside the plot.
    return Pt(static_cast<int>(std::clamp<int64_t>(x, -1000000000, 1000000000)), static_cast<int>(y));
}

// The font of level and cycle labels, made once and kept: a font remembers the widths of
// the texts it measured, and the labels are the same on every paint.
HFONT LabelFont()
{
    // The handle is shared by later paints, so a caller selects it and puts the old font back but
    // must not delete it.
    static const HFONT s_font = CreateFont(13, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, "Tahoma");
    return s_font;
}

// Without a row, or with more than 9 decimals, the answer is 2. The limit keeps the precision that
// DrawLevelTexts writes into its format string to one digit.
int Decimals(STKPTR stock)
{
    const NameTableRow* pRow = GetNameRow(stock);
    return pRow != nullptr && pRow->m_byDecimals <= 9 ? pRow->m_byDecimals : 2;
}

// Raw record prices are divided by this to give values on the pane's scale. A missing row or a
// zero divisor yields 1.0, so the caller can divide without a test.
double Divisor(STKPTR stock)
{
    const NameTableRow* pRow = GetNameRow(stock);
    return pRow != nullptr && pRow->m_uPriceDivisor != 0 ? pRow->m_uPriceDivisor : 1.0;
}

// One-pixel steps of a curve with one pen: a step is drawn only when both of its ends lie
// within [top, bottom] in y; steps that join go out as one polyline (a long one in pieces
// that share their ends, which draws the same pixels with a solid pen).
class CStepper {
public:
    CStepper(HDC hdc, COLORREF cr, int top, int bottom)
        : m_hdc(hdc), m_pen(CreatePen(PS_SOLID, 1, cr)), m_old(SelectObject(hdc, m_pen)), m_top(top), m_bottom(bottom)
    {
    }
    ~CStepper()
    {
        // The last run is still pending here, so it has to go out while the pen is selected. The
        // old pen then goes back before the deletion, because GDI does not delete an object that
        // is selected into a device context.
        Flush();
        SelectObject(m_hdc, m_old);
        DeleteObject(m_pen);
    }
    // A copy would restore and delete the same pen a second time.
    CStepper(const CStepper&) = delete;
    CStepper& operator=(const CStepper&) = delete;
    void Step(const LinePoint& a, const LinePoint& b)
    {
        // A rejected step leaves the pending run as it is. When the curve comes back into range
        // its step starts at another point, and the test below closes the old run.
        if (a.y < m_top || a.y > m_bottom || b.y < m_top || b.y > m_bottom)
            return;
        // A step that does not start where the last one ended opens a new run seeded with its own
        // start.
        if (m_nRun == 0 || m_aRun[m_nRun - 1].x != a.x || m_aRun[m_nRun - 1].y != a.y) {
            Flush();
            m_aRun[m_nRun++] = POINT {a.x, a.y};
        }
        m_aRun[m_nRun++] = POINT {b.x, b.y};
        // A full buffer is sent at once and reseeded with its last point. On entry m_nRun is
        // therefore below kRun, and the append above stays within the array.
        if (m_nRun == kRun) {
            Flush();
            m_aRun[m_nRun++] = POINT {b.x, b.y};
        }
    }

private:
    void Flush()
    {
        // A run of one point is just a seed left by a full buffer, and has nothing to draw.
        if (m_nRun >= 2)
            Polyline(m_hdc, m_aRun, m_nRun);
        m_nRun = 0;
    }

    static const int kRun = 512;
    HDC m_hdc;
    HPEN m_pen;
    // Must stay declared after m_pen: members are initialised in declaration order, and the
    // initialiser of m_old selects m_pen.
    HPEN m_old;
    int m_top, m_bottom;
    POINT m_aRun[kRun];
    int m_nRun = 0;
};

} // namespace

// ---- Derived points ----

void TLine::CalcExtendedLine(LinePoint a0, LinePoint a1)
{
    const RECT& rc = m_Context.m_rcPlot;
    // Level and upright lines are settled first, because YAt divides by the difference in x and
    // xOn by the difference in y. Two equal anchors end up here as a level line.
    if (a0.y == a1.y) {
        m_pDerived[0] = Pt(rc.left, a0.y);
        m_pDerived[1] = Pt(rc.right, a0.y);
        return;
    }
    if (a0.x == a1.x) {
        m_pDerived[0] = Pt(a0.x, rc.top);
        m_pDerived[1] = Pt(a0.x, rc.bottom);
        return;
    }
    // The inverse of YAt: the x at which the line has row y. EndAt calls it when an end leaves
    // through the top or bottom.
    auto xOn = [&](int64_t y) { return a1.x - static_cast<int64_t>(a1.x - a0.x) * (a1.y - y) / (a1.y - a0.y); };
    m_pDerived[0] = EndAt(rc, rc.left, YAt(a0, a1, rc.left), xOn);
    m_pDerived[1] = EndAt(rc, rc.right, YAt(a0, a1, rc.right), xOn);
}

// Pair 4/5 is the line through both anchors, 0/1 the same line moved by -dy and 2/3 by +dy. The
// moved lines pass through the other two corners of the anchors' box. With a0 (100,200) and a1
// (200,150), dy is -50, and at x 200 the first one has y 150 + 50 = 200, the row of a0.
void TLine::CalcParallelLines(LinePoint a0, LinePoint a1)
{
    const RECT& rc = m_Context.m_rcPlot;
    // A level line has dy 0 and an upright one slides along itself, so the three lines coincide.
    // Each pair is still filled, since drawing and hit testing walk three pairs.
    if (a0.y == a1.y || a0.x == a1.x) {
        const LinePoint s = a0.y == a1.y ? Pt(rc.left, a0.y) : Pt(a0.x, rc.top);
        const LinePoint e = a0.y == a1.y ? Pt(rc.right, a0.y) : Pt(a0.x, rc.bottom);
        for (int k = 0; k < 3; ++k) {
            m_pDerived[2 * k] = s;
            m_pDerived[2 * k + 1] = e;
        }
        return;
    }
    const int64_t dy = a1.y - a0.y, dx = a1.x - a0.x;
    // One inverse for each line, all with the same slope but each anchored at a point its line
    // really passes: a1, (a1.x, a0.y) and (a0.x, a1.y). Using the wrong one would bend an end that
    // is brought back to an edge.
    auto xMid = [&](int64_t y) { return a1.x - dx * (a1.y - y) / dy; };
    auto xUp = [&](int64_t y) { return a1.x - dx * (a0.y - y) / dy; };
    auto xLo = [&](int64_t y) { return a0.x - dx * (a1.y - y) / dy; };
    const int64_t yl = YAt(a0, a1, rc.left), yr = YAt(a0, a1, rc.right);
    m_pDerived[4] = EndAt(rc, rc.left, yl, xMid);
    m_pDerived[5] = EndAt(rc, rc.right, yr, xMid);
    m_pDerived[0] = EndAt(rc, rc.left, yl - dy, xUp);
    m_pDerived[1] = EndAt(rc, rc.right, yr - dy, xUp);
    m_pDerived[2] = EndAt(rc, rc.left, yl + dy, xLo);
    m_pDerived[3] = EndAt(rc, rc.right, yr + dy, xLo);
}

namespace {

// Fills pair k with a level across the plot. The value goes on the left point, where DrawLevels
// reads it, and is taken from y before Px is applied. A value that is not finite is stored as 0.
void SetLevel(const CLineContext& ctx, LinePoint* d, int k, double y)
{
    const RECT& rc = ctx.m_rcPlot;
    d[2 * k] = Pt(rc.left, Px(y));
    d[2 * k + 1] = Pt(rc.right, Px(y));
    const double value = ctx.ValueAt(y);
    d[2 * k].price = std::isfinite(static_cast<float>(value)) ? static_cast<float>(value) : 0.0f;
}

} // namespace

// The order of the ratios is shared with the label and solid tables in DrawFigure, so the three
// must change together. With anchors at rows 100 and 200 the 0.382 level lies at 138.2 and the
// 2.618 level at 361.8, beyond the second anchor.
void TLine::CalcGoldenLines(LinePoint a0, LinePoint a1)
{
    static const double ratios[7] = {0, 1, 0.382, 0.5, 0.618, 1.618, 2.618};
    for (int k = 0; k < 7; ++k)
        SetLevel(m_Context, m_pDerived, k, static_cast<float>(a0.y + (a1.y - a0.y) * ratios[k]));
}

// The levels' integer divisions, in 64 bits: anchors far beyond the plot are far apart.
void TLine::CalcPercentLines(LinePoint a0, LinePoint a1)
{
    const int64_t dy = int64_t(a1.y) - a0.y;
    // The division comes after the multiplication and drops the fraction: a dy of 10 puts the
    // levels at offsets 0, 2, 5, 7 and 10, so the last one meets the second anchor exactly.
    for (int k = 0; k < 5; ++k)
        SetLevel(m_Context, m_pDerived, k, double(a0.y + dy * k / 4));
}

// Pairs 0 to 8 are the eighths and pairs 9 and 10 the thirds, the order the tables in DrawFigure
// expect. A dy of 100 gives 12, 25, 37, 50 and so on, then 33 and 66.
void TLine::CalcComplexPercentLines(LinePoint a0, LinePoint a1)
{
    const int64_t dy = int64_t(a1.y) - a0.y;
    for (int j = 0; j < 9; ++j)
        SetLevel(m_Context, m_pDerived, j, double(a0.y + dy * j / 8));
    for (int m = 1; m <= 2; ++m)
        SetLevel(m_Context, m_pDerived, 8 + m, double(a0.y + m * dy / 3));
}

// The four points are corners in order around the box, not pairs of line ends. Drawing and hit
// testing join 0-1, 1-2, 2-3 and 0-3.
void TLine::CalcRectangle(LinePoint a0, LinePoint a1)
{
    m_pDerived[0] = a0;
    m_pDerived[1] = Pt(a1.x, a0.y);
    m_pDerived[2] = a1;
    m_pDerived[3] = Pt(a0.x, a1.y);
}

// Nine rays leave a0. Pairs 0 to 4 aim at fifths of the width at full height, the fifth of them at
// a1 itself; pairs 5 to 8 aim at fifths of the height at full width. Each ray is carried on to the
// edge of the plot it meets first.
void TLine::CalcGannFan(LinePoint a0, LinePoint a1)
{
    // The derived points keep their former contents in this case. DrawFigure makes the same
    // comparison before it draws the fan.
    if (a1.x < a0.x)
        return;
    const RECT& rc = m_Context.m_rcPlot;
    const int x0 = a0.x, y0 = a0.y, x1 = a1.x, y1 = a1.y;
    // The fifths are whole pixels. For a width of 52 the targets are 10, 20, 30 and 40, and the
    // last ray takes the exact 52 so that it passes through a1.
    const float sx = static_cast<float>((x1 - x0) / 5), sy = static_cast<float>((y1 - y0) / 5);
    const int dx = x1 - x0;
    float e = 0;
    for (int k = 0; k < 5; ++k) {
        e = k < 4 ? e + sx : static_cast<float>(dx);
        LinePoint end;
        if (y0 == y1) {
            // A width under 5 pixels makes sx 0, so the first four rays stand upright. Handling
            // them here also keeps e out of the divisions below.
            end = Pt(rc.right, y0);
        } else if (e == 0) {
            end = Pt(x0, y0 < y1 ? rc.bottom : rc.top);
        } else if (y0 < y1) {
            // The bottom edge is tried first, then the right one. From (0,0) with a slope of 1 and
            // a bottom of 200 the ray ends at x 200; if the right edge is at 150 it ends there
            // instead, at y 150.
            end = Pt(Px(e / (y1 - y0) * (rc.bottom - y0) + x0), rc.bottom);
            if (end.x > rc.right)
                end = Pt(rc.right, Px((y1 - y0) / e * (rc.right - x0) + y0));
        } else {
            end = Pt(Px(x0 + e / (y0 - y1) * (y0 - rc.top)), rc.top);
            if (end.x > rc.right)
                end = Pt(rc.right, y0 - Px((y0 - y1) / e * (rc.right - x0)));
        }
        m_pDerived[2 * k] = a0;
        m_pDerived[2 * k + 1] = end;
    }
    float f = 0;
    for (int k = 0; k < 4; ++k) {
        f += sy;
        LinePoint end;
        // Without any width these four rays fall together on one upright line, and the divisions
        // by dx are avoided.
        if (x0 == x1) {
            end = Pt(x0, y0 <= y1 ? rc.bottom : rc.top);
        } else if (y0 <= y1) {
            // These flatter rays try the right edge first and fall back to the bottom or top. A
            // height under 5 pixels leaves f at 0, which gives a level ray and must not be divided
            // by.
            end = Pt(rc.right, Px(y0 + f / dx * (rc.right - x0)));
            if (end.y > rc.bottom && f != 0)
                end = Pt(Px(x0 + dx / f * (rc.bottom - y0)), rc.bottom);
        } else {
            const float fp = -f;
            end = Pt(rc.right, y0 - Px(fp / dx * (rc.right - x0)));
            if (end.y < rc.top && fp != 0)
                end = Pt(Px(x0 + dx / fp * (y0 - rc.top)), rc.top);
        }
        m_pDerived[10 + 2 * k] = a0;
        m_pDerived[11 + 2 * k] = end;
    }
}

// Three rays from a0 over the same width, rising by a third, two thirds and the whole of the
// height between the anchors. Heights 90 apart give rises of 30, 60 and 90, the last passing
// through a1. As in CalcGannFan, an a1 left of a0 leaves the derived points alone.
void TLine::CalcSpeedResistance(LinePoint a0, LinePoint a1)
{
    if (a1.x < a0.x)
        return;
    const RECT& rc = m_Context.m_rcPlot;
    const int x0 = a0.x, y0 = a0.y, y1 = a1.y;
    const int D = std::abs(y1 - y0);
    const float e = static_cast<float>(D * (1.0 / 3.0));
    const float rises[3] = {e, 2 * e, static_cast<float>(D)};
    const double dx = a1.x - a0.x;
    for (int k = 0; k < 3; ++k) {
        const double r = rises[k];
        LinePoint end;
        if (y0 == y1 || r == 0) {
            end = Pt(rc.right, y0);
        } else if (y1 < y0) {
            // Horizontal travel to the top edge is dx / r for each row. If that passes the right
            // edge, the inverse slope gives the row there.
            end = Pt(Px(x0 + dx / r * (y0 - rc.top)), rc.top);
            if (end.x > rc.right)
                end = Pt(rc.right, y0 - Px(r / dx * (rc.right - x0)));
        } else {
            end = Pt(Px(dx / r * (rc.bottom - y0) + x0), rc.bottom);
            if (end.x > rc.right)
                end = Pt(rc.right, Px(r / dx * (rc.right - x0) + y0));
        }
        m_pDerived[2 * k] = a0;
        m_pDerived[2 * k + 1] = end;
    }
}

namespace {

// Moves the ends of a line onto [top, bottom - 1], the left end first.
void ClipVertically(LinePoint* s, LinePoint* e, int top, int bottom)
{
    auto moveTo = [](LinePoint* p, const LinePoint& other, int y) {
        // x follows y along the line through the other end. With both ends on one row there is no
        // such slope, so x is kept and a division by zero avoided.
        if (p->y != other.y)
            p->x = Px(p->x + static_cast<double>(other.x - p->x) * (y - p->y) / (other.y - p->y));
        p->y = y;
    };
    if (s->y < top)
        moveTo(s, *e, top);
    else if (e->y < top)
        moveTo(e, *s, top);
    // These tests see the ends as the top tests left them. The last row used is bottom - 1, so a
    // row equal to bottom is moved too.
    if (s->y >= bottom)
        moveTo(s, *e, bottom - 1);
    else if (e->y >= bottom)
        moveTo(e, *s, bottom - 1);
}

// The line through s and e carried on to the right edge, back on the plot along the line.
LinePoint Extension(const RECT& rc, const LinePoint& s, const LinePoint& e)
{
    // From s (0,100) and e (100,50) with the right edge at 150 the row is 100 - 50 * 150 / 100 =
    // 25. If the top is 50, y becomes 50 and x goes back to 100. Upright and level lines skip the
    // division that would fail for them.
    int y = e.x == s.x ? s.y : Px(s.y - static_cast<double>(s.y - e.y) * (rc.right - s.x) / (e.x - s.x));
    int x = rc.right;
    if (y < rc.top || y > rc.bottom) {
        y = y < rc.top ? rc.top : rc.bottom;
        x = e.y == s.y ? s.x : Px(s.x + static_cast<double>(e.x - s.x) * (y - s.y) / (e.y - s.y));
    }
    return Pt(x, y);
}

} // namespace

// Fits a least squares line to the closes of bars i0 + 1 to i1, with heights in pixels above the
// bottom value. It fills pair 4/5 with that line, and 0/1 and 2/3 with parallels through the
// highest high and the lowest low. bChannel adds the extensions 6 to 8. An early return leaves the
// derived points unchanged.
void TLine::CalcRegression(bool bChannel)
{
    const CLineContext& ctx = m_Context;
    if (ctx.m_nTimes <= 0)
        return;
    const double slot = ctx.m_dBarWidth + ctx.m_dBarGap;
    // Written as a negation so that a NaN width is refused as well as zero or a negative one.
    if (!(slot > 0))
        return;
    const RECT& rc = ctx.m_rcPlot;
    const int i0 = Px((m_pPoints[0].x - rc.left) / slot + ctx.m_nFirst);
    int i1 = Px((m_pPoints[1].x - rc.left) / slot + ctx.m_nFirst);
    if (i0 >= i1)
        return;
    // The right end stops at the last shown bar and at the last time of the axis. Together with i0
    // not below -1 this keeps the index i into m_pTimes within the axis.
    i1 = std::min(i1, ctx.m_nFirst + ctx.m_nShown - 1);
    i1 = std::min(i1, ctx.m_nTimes - 1);
    if (i0 >= i1 || i0 < -1)
        return;
    const double range = ctx.m_dTopValue - ctx.m_dBottomValue;
    // A pane whose top and bottom values are equal has no scale; 0 puts the heights at 0 instead
    // of dividing by zero.
    const double scale = range != 0 ? (rc.bottom - rc.top) / range : 0;
    const double div = Divisor(ctx.m_Stock);
    // Raw price to pixels above the bottom value. With divisor 100, values from 10 to 11 and a
    // plot 200 high, a raw 1050 becomes 0.5 * 200 = 100.
    auto height = [&](DWORD u) { return (u / div - ctx.m_dBottomValue) * scale; };

    // A bar of the axis without a record of the instrument counts with the height of the
    // nearest close before it (the first close after it at the start).
    // Kept from one figure to the next, so a paint allocates nothing here.
    static thread_local std::vector<int> found;
    // Slot i - i0 - 1 holds the record index of axis bar i, or -1. The vector outlives the call,
    // so it has to be refilled here.
    found.assign(static_cast<size_t>(i1 - i0), -1);
    double firstV = 0;
    bool any = false;
    // A separate first pass, because bars before the first record need a close that comes later.
    // It also saves the second pass from searching again.
    for (int i = i0 + 1; i <= i1; ++i) {
        const int j = i >= 0 ? FindBarByTime(ctx.m_pRecords, ctx.m_nRecords, ctx.m_pTimes[i]) : -1;
        found[static_cast<size_t>(i - i0 - 1)] = j;
        if (j >= 0 && !any) {
            firstV = height(ctx.m_pRecords[j].m_uClose);
            any = true;
        }
    }
    // lastV starts at the first close found, or at 0 if the span has no record at all.
    double sk = 0, skk = 0, sv = 0, skv = 0, lastV = firstV;
    double hi = 0, lo = 0;
    int ih = -1, il = -1;
    for (int i = i0 + 1; i <= i1; ++i) {
        const int k = i - i0;
        const int j = found[static_cast<size_t>(k - 1)];
        double v = lastV;
        if (j >= 0) {
            const BarRecord& bar = ctx.m_pRecords[j];
            v = height(bar.m_uClose);
            // The strict comparisons keep the earlier bar when prices are equal. ih and il are
            // record indexes, while hi and lo are the axis bars they belong to; both are needed,
            // since the two numberings can differ.
            if (ih < 0 || bar.m_uHigh > ctx.m_pRecords[ih].m_uHigh)
                ih = j, hi = i;
            if (il < 0 || bar.m_uLow < ctx.m_pRecords[il].m_uLow)
                il = j, lo = i;
        }
        lastV = v;
        sk += k;
        skk += static_cast<double>(k) * k;
        // Each height loses its fraction in sv, while skv is cut after each addition, so both stay
        // whole numbers. Dropping the truncation could shift the fitted line slightly.
        sv += std::trunc(v);
        skv = std::trunc(skv + k * v);
    }
    const double n = i1 - i0;
    const double den = n * skk - sk * sk;
    // This happens with a single bar, where n, sk and skk are all 1. A slope needs at least two
    // bars.
    if (den == 0)
        return;
    // s is the slope in pixels per bar and a the height at bar i0, where k is 0. Heights 10 and 20
    // give sums 3, 5, 30 and 50, so s = (100 - 90) / 1 = 10 and a = (30 - 30) / 2 = 0.
    const double s = (n * skv - sk * sv) / den;
    const double a = (sv - sk * s) / n;
    double aUp = a, aLo = a;
    if (ih >= 0) {
        // The parallels run through the extreme prices, carried back to k = 0 with the same slope.
        // On a sloping line another bar may still reach beyond them, since the extremes are chosen
        // by price and not by distance from the line. ih and il are set together, so one test
        // covers both.
        aUp = height(ctx.m_pRecords[ih].m_uHigh) - (hi - i0) * s;
        aLo = height(ctx.m_pRecords[il].m_uLow) - (lo - i0) * s;
    }
    // The segment starts at bar i0 although that bar's own close is not part of the fit.
    const int xs = ctx.BarCentre(i0), xe = ctx.BarCentre(i1);
    LinePoint* d = m_pDerived;
    d[4] = Pt(xs, ctx.OffsetRow(Px(a)));
    d[5] = Pt(xe, ctx.OffsetRow(Px(n * s + a)));
    d[0] = Pt(xs, ctx.OffsetRow(Px(aUp)));
    d[1] = Pt(xe, ctx.OffsetRow(Px(n * s + aUp)));
    d[2] = Pt(xs, ctx.OffsetRow(Px(aLo)));
    d[3] = Pt(xe, ctx.OffsetRow(Px(n * s + aLo)));
    // The extensions must be taken before the clipping below moves the ends they start from. Note
    // the order: 6 continues the upper line, 7 the middle one and 8 the lower one.
    if (bChannel) {
        d[7] = Extension(rc, d[4], d[5]);
        d[6] = Extension(rc, d[0], d[1]);
        d[8] = Extension(rc, d[2], d[3]);
    }
    ClipVertically(&d[4], &d[5], rc.top, rc.bottom);
    // The anchors are moved onto the fitted line. This does not feed back into the next
    // calculation, which reads just their x.
    m_pPoints[0].y = d[4].y;
    m_pPoints[1].y = d[5].y;
    ClipVertically(&d[0], &d[1], rc.top, rc.bottom);
    ClipVertically(&d[2], &d[3], rc.top, rc.bottom);
}

void TLine::CalcRegressionBand()
{
    // Points 6 to 8 are not written, and drawing and hit testing do not use them for this type.
    CalcRegression(false);
}

void TLine::CalcRegressionChannel()
{
    CalcRegression(true);
}

// ---- Drawing ----

void TLine::DrawLevelTexts(HDC hdc, int y, double value, const char* label)
{
    const RECT& rc = m_Context.m_rcPlot;
    TextOut(hdc, rc.left + 4, y, label, static_cast<int>(std::strlen(label)));
    char format[16], text[64];
    // The format is built for the instrument: 2 decimals make "%-7.2f", so 12.5 prints as "12.50"
    // and two spaces. The padding is part of the measured width that places the text against the
    // right edge.
    std::snprintf(format, sizeof format, "%%-7.%df", Decimals(m_Context.m_Stock));
    std::snprintf(text, sizeof text, format, value);
    SIZE size {0, 0};
    GetTextExtentPoint32(hdc, text, static_cast<int>(std::strlen(text)), &size);
    TextOut(hdc, rc.right - size.cx, y, text, static_cast<int>(std::strlen(text)));
}

// The tables are indexed like the pairs in m_pDerived, so they need nLevels entries in the same
// order. Solid levels get no text; dotted ones get their label at the left and their value at the
// right. Colour, background mode and font are put back afterwards for whoever draws next.
void TLine::DrawLevels(HDC hdc, int nLevels, bool bInclusive, const char* const* labels, const bool* solid)
{
    const RECT& rc = m_Context.m_rcPlot;
    HFONT font = LabelFont();
    HFONT oldFont = SelectObject(hdc, font);
    const COLORREF oldColor = SetTextColor(hdc, GetDrawColor(false));
    const int oldMode = SetBkMode(hdc, TRANSPARENT);
    for (int k = 0; k < nLevels; ++k) {
        const LinePoint& s = m_pDerived[2 * k];
        const LinePoint& e = m_pDerived[2 * k + 1];
        // bInclusive decides whether a level lying exactly on the top or bottom edge is drawn.
        const bool in = bInclusive ? (s.y >= rc.top && s.y <= rc.bottom) : (s.y > rc.top && s.y < rc.bottom);
        if (!in)
            continue;
        if (solid[k]) {
            DrawSegment(&s, &e, hdc, false);
        } else {
            DrawDotSegment(&s, &e, hdc, false);
            DrawLevelTexts(hdc, s.y, s.price, labels[k]);
        }
    }
    SetBkMode(hdc, oldMode);
    SetTextColor(hdc, oldColor);
    SelectObject(hdc, oldFont);
}

// The first anchor lies on the middle line and the second marks a crest a quarter wave away. With
// h 50 and V -30 the curve is 30 pixels higher at x0 + 50, back at y0 at x0 + 100, and repeats
// after 200.
void TLine::DrawSine(HDC hdc)
{
    const RECT& rc = m_Context.m_rcPlot;
    const int x0 = m_pPoints[0].x, y0 = m_pPoints[0].y;
    const int V = m_pPoints[1].y - y0, h = m_pPoints[1].x - x0;
    // A quarter wave of no width would divide by zero, so the figure shrinks to an upright segment
    // over the full swing.
    if (h == 0) {
        DrawSegment(Pt(x0, y0 + std::abs(V)), Pt(x0, y0 - std::abs(V)), hdc, false);
        return;
    }
    auto Y = [&](int X) { return y0 + Px(V * std::sin(3.14159 * (X - x0) / (2.0 * h))); };
    CStepper stepper(hdc, GetDrawColor(true), rc.top, rc.bottom);
    // Outward from the anchor both ways, each column's height worked out once.
    const int yAnchor = Y(x0);
    LinePoint prev = Pt(x0, yAnchor);
    for (int X = x0 - 1; X >= rc.left; --X) {
        const LinePoint p = Pt(X, Y(X));
        stepper.Step(prev, p);
        prev = p;
    }
    // Going back to the anchor breaks the chain, and the stepper opens a new run by itself.
    prev = Pt(x0, yAnchor);
    for (int X = x0 + 1; X <= rc.right - 1; ++X) {
        const LinePoint p = Pt(X, Y(X));
        stepper.Step(prev, p);
        prev = p;
    }
}

bool TLine::HitSine(POINT pt) const
{
    const int x0 = m_pPoints[0].x, y0 = m_pPoints[0].y;
    const int V = m_pPoints[1].y - y0, h = m_pPoints[1].x - x0;
    // No column of the curve goes beyond the swing, so points farther off are refused early,
    // without any tolerance past the crests.
    if (std::abs(pt.y - y0) > std::abs(V))
        return false;
    if (h == 0)
        return Near(pt, Pt(x0, y0 + std::abs(V)), Pt(x0, y0 - std::abs(V)));
    // Must remain the same formula as in DrawSine, or hits would part from the drawn curve.
    auto Y = [&](int X) { return y0 + Px(V * std::sin(3.14159 * (X - x0) / (2.0 * h))); };
    // The neighbouring columns matter where the curve is steep: two adjacent columns can be many
    // rows apart, and the pointer may be between them.
    const LinePoint a = Pt(pt.x - 1, Y(pt.x - 1)), b = Pt(pt.x, Y(pt.x)), c = Pt(pt.x + 1, Y(pt.x + 1));
    return Near(pt, a, b) || Near(pt, b, c) || std::abs(pt.y - b.y) <= 3;
}

namespace {

// Half an ellipse as the arc tool draws it: centre, semi-axis r along the iteration axis,
// s across it, and the side (+1 or -1) the drawn half lies on.
struct HALF_ELLIPSE {
    bool horizontal; // iterating along x
    int cx, cy, r, s, side;
    // Set for anchor pairs that give no arc; DrawArc and HitArc test it before using the rest.
    bool none;
};

// The direction from a0 to a1 picks the half, with a0 at one end and a1 at its farthest point
// across. For a0 (100,100) and a1 (160,140) the centre is (160,100), r is 60 and s is 40: the
// lower half from x 100 to 220, lowest at a1.
HALF_ELLIPSE ArcOf(const LinePoint& a0, const LinePoint& a1)
{
    HALF_ELLIPSE e {};
    const int x0 = a0.x, y0 = a0.y, x1 = a1.x, y1 = a1.y;
    if (x0 < x1 && y0 < y1)
        e = {true, x1, y0, x1 - x0, y1 - y0, +1, false};
    else if (x0 < x1)
        e = {false, x0, y1, y0 - y1, x1 - x0, +1, y0 == y1};
    else if (y0 < y1)
        e = {false, x0, y1, y1 - y0, x0 - x1, -1, false};
    else
        e = {true, x1, y0, x0 - x1, y0 - y1, -1, x0 == x1};
    return e;
}

// The distance across at i pixels from the start, where the centre is r - i away: 0 at both ends
// and s in the middle. For r 5, s 10 and i 2 it is sqrt((25 - 9) * 100 / 25) = 8. A negative q is
// taken as 0 to keep the root defined.
int ArcOffset(const HALF_ELLIPSE& e, int64_t i)
{
    if (e.r == 0)
        return 0;
    const double r = e.r, s = e.s;
    const double q = (r * r - (r - i) * (r - i)) * s * s / (r * r);
    return Px(std::sqrt(q > 0 ? q : 0));
}

} // namespace

void TLine::DrawArc(HDC hdc)
{
    const RECT& rc = m_Context.m_rcPlot;
    // Worked out upright, each step turned back to the pane's rows.
    const LinePoint a0 = Upright(m_Context, m_pPoints[0]);
    const HALF_ELLIPSE e = ArcOf(a0, Upright(m_Context, m_pPoints[1]));
    if (e.none || e.r == 0)
        return;
    // The point i pixels along the iteration axis from its start (i in 0 .. 2r, so that the
    // point lies between the ends of the half).
    auto at = [&](int64_t i) {
        const int off = e.side * ArcOffset(e, i);
        const int along = static_cast<int>(i - e.r);
        return e.horizontal ? Pt(e.cx + along, e.cy + off) : Pt(e.cx + off, e.cy + along);
    };
    // Twice a large semi-axis may not fit in an int, hence the 64-bit counter.
    const int64_t n = 2 * int64_t(e.r);
    CStepper stepper(hdc, GetDrawColor(true), rc.top, rc.bottom);
    auto step = [&](const LinePoint& a, const LinePoint& b) {
        stepper.Step(Upright(m_Context, a), Upright(m_Context, b));
    };
    const int x0 = a0.x, y0 = a0.y;
    if (e.horizontal && e.side > 0) {
        // Lower half from A0 rightward.
        LinePoint prev = at(0);
        for (int64_t i = 1; i <= n && x0 + i <= rc.right; ++i) {
            const LinePoint p = at(i);
            step(prev, p);
            prev = p;
        }
    } else if (e.horizontal) {
        // Upper half from the left end (not left of the plot) to A0.
        const int start = std::max<int>(rc.left, e.cx - e.r) - (e.cx - e.r);
        LinePoint prev = at(start);
        for (int64_t i = start + 1; i <= n && e.cx - e.r + i <= x0; ++i) {
            const LinePoint p = at(i);
            step(prev, p);
            prev = p;
        }
    } else if (e.side > 0) {
        // Right half from A0 upward; the steps below the plot, which are not drawn, skipped.
        const int64_t iFirst = std::max<int64_t>(1, int64_t(y0) - rc.bottom);
        // at() counts rows downward from the upper end, so A0, the lower end, has index n and the
        // walk upward counts back from it. prev is the point just before iFirst, so that the first
        // step joins up.
        LinePoint prev = at(n - (iFirst - 1));
        for (int64_t i = iFirst; i <= n && y0 - i >= rc.top; ++i) {
            const LinePoint p = at(n - i);
            step(prev, p);
            prev = p;
        }
    } else {
        // Left half from A0 downward; the steps above the plot, which are not drawn, skipped.
        const int64_t iFirst = std::max<int64_t>(1, int64_t(rc.top) - y0);
        LinePoint prev = at(iFirst - 1);
        for (int64_t i = iFirst; i <= n && y0 + i <= rc.bottom; ++i) {
            const LinePoint p = at(i);
            step(prev, p);
            prev = p;
        }
    }
}

bool TLine::HitArc(POINT pt) const
{
    const HALF_ELLIPSE e = ArcOf(Upright(m_Context, m_pPoints[0]), Upright(m_Context, m_pPoints[1]));
    // The pointer has to be turned the same way as the anchors, because the ellipse is worked out
    // upright.
    pt.y = m_Context.Upright(pt.y);
    if (e.none || e.r == 0)
        return false;
    // Along the iteration axis u, across it v; an ellipse may reach past the int range.
    const int64_t u = e.horizontal ? pt.x : pt.y, v = e.horizontal ? pt.y : pt.x;
    const int64_t cu = e.horizontal ? e.cx : e.cy, cv = e.horizontal ? e.cy : e.cx;
    // Besides rejecting distant points this keeps the index handed to ArcOffset between 0 and 2r.
    if (u < cu - e.r || u > cu + e.r || v < cv - e.s || v > cv + e.s)
        return false;
    // Distance across the axis, which works well where the arc is flat.
    if (std::abs(v - (cv + e.side * int64_t(ArcOffset(e, u - (cu - e.r))))) <= 3)
        return true;
    if (e.s == 0 || (v - cv) * e.side < 0)
        return false;
    // Near its ends the arc runs almost straight across, so the test above would miss it. Here the
    // distance is taken along the axis instead: with r 60, s 40 and a point 24 across, w is 60 *
    // 0.8 = 48 on either side of the centre.
    const double t = static_cast<double>(v - cv) / e.s;
    const double w = e.r * std::sqrt(std::max(0.0, 1 - t * t));
    return std::abs(double(u) - (double(cu) - w)) <= 3 || std::abs(double(u) - (double(cu) + w)) <= 3;
}

namespace {

// Bars from the anchor of the i-th Fibonacci cycle line: 0, 1, 2, 3, 5, 8, 13, ...
int FibonacciOffset(int i)
{
    if (i <= 0)
        return 0;
    // Starting from 1 and 2 leaves out the repeated 1 of the usual series. For i = 4 the loop
    // moves a through 2 and 3 to 5.
    int a = 1, b = 2;
    for (int j = 1; j < i; ++j) {
        const int c = a + b;
        a = b;
        b = c;
    }
    return a;
}

} // namespace

void TLine::DrawCycles(HDC hdc, bool bFibonacci)
{
    const CLineContext& ctx = m_Context;
    const RECT& rc = ctx.m_rcPlot;
    const int f0 = ctx.BarOffset(m_pPoints[0].x);
    // BarOffset counts from the first shown bar, so nothing is drawn once the anchor's bar is
    // scrolled out of view.
    if (f0 < 0 || f0 >= ctx.m_nShown)
        return;
    int step = 0;
    if (!bFibonacci) {
        const int f1 = ctx.BarOffset(m_pPoints[1].x);
        if (f1 < 0 || f1 >= ctx.m_nShown)
            return;
        // May be negative: bars 10 and 15 give lines at 10, 15, 20 and on to the right, while 10
        // and 7 give 10, 7, 4 and on to the left. The walk ends at the first line outside the
        // plot.
        step = f1 - f0;
    }
    HFONT font = bFibonacci ? LabelFont() : nullptr;
    for (int i = 0;; ++i) {
        const int offset = bFibonacci ? FibonacciOffset(i) : i * step;
        const int X = ctx.BarCentre(ctx.m_nFirst + f0 + offset);
        if (X < rc.left || X >= rc.right)
            break;
        if (i == 0)
            DrawSegment(Pt(X, rc.top), Pt(X, rc.bottom), hdc, false);
        else
            DrawDotSegment(Pt(X, rc.top), Pt(X, rc.bottom), hdc, false);
        if (bFibonacci) {
            char text[16];
            std::snprintf(text, sizeof text, "%d", offset);
            HFONT oldFont = SelectObject(hdc, font);
            const COLORREF oldColor = SetTextColor(hdc, GetDrawColor(false));
            const int oldMode = SetBkMode(hdc, TRANSPARENT);
            TextOut(hdc, X + 2, rc.top, text, static_cast<int>(std::strlen(text)));
            SetBkMode(hdc, oldMode);
            SetTextColor(hdc, oldColor);
            SelectObject(hdc, oldFont);
        }
        // A step of 0 would repeat the same line forever. The Fibonacci walk stops after i = 41,
        // whose offset 267914296 still fits in an int.
        if ((!bFibonacci && step == 0) || (bFibonacci && i > 40))
            break;
    }
}

// Repeats the walk of DrawCycles with the same starting tests, positions and exits; a change to
// one has to be made in the other.
bool TLine::HitCycles(POINT pt, bool bFibonacci) const
{
    const CLineContext& ctx = m_Context;
    const RECT& rc = ctx.m_rcPlot;
    const int f0 = ctx.BarOffset(m_pPoints[0].x);
    if (f0 < 0 || f0 >= ctx.m_nShown)
        return false;
    int step = 0;
    if (!bFibonacci) {
        const int f1 = ctx.BarOffset(m_pPoints[1].x);
        if (f1 < 0 || f1 >= ctx.m_nShown)
            return false;
        step = f1 - f0;
    }
    for (int i = 0;; ++i) {
        const int offset = bFibonacci ? FibonacciOffset(i) : i * step;
        const int X = ctx.BarCentre(ctx.m_nFirst + f0 + offset);
        if (X < rc.left || X >= rc.right)
            return false;
        if (Near(pt, Pt(X, rc.top), Pt(X, rc.bottom)))
            return true;
        if ((!bFibonacci && step == 0) || (bFibonacci && i > 40))
            return false;
    }
}

SIZE TLine::MeasureLabel(HDC hdc) const
{
    // Style bits 1, 2, 4 and 8 select bold, italic, underline and strikeout. DrawTextLabel builds
    // its font from the same arguments, and the two must agree or the text would not fit its box.
    HFONT font = CreateFont(m_nFontHeight, 0, 0, 0, (m_uFontStyle & 1) ? 700 : 400, (m_uFontStyle & 2) ? 1 : 0,
                            (m_uFontStyle & 4) ? 1 : 0, (m_uFontStyle & 8) ? 1 : 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS,
                            m_szFace);
    HFONT oldFont = SelectObject(hdc, font);
    SIZE size {0, 0};
    GetTextExtentPoint32(hdc, m_szText, static_cast<int>(std::strlen(m_szText)), &size);
    // Slanted letters lean out past the measured extent, so half the font height is added: 8
    // pixels for a height of -16. The absolute value is needed because a font height may be
    // negative.
    if (m_uFontStyle & 2)
        size.cx += std::abs(m_nFontHeight) / 2;
    SelectObject(hdc, oldFont);
    DeleteObject(font);
    return size;
}

// The anchor is the top left corner of the box, or the bottom left one in a reversed pane. Drawing
// and hit testing both come here, so they agree.
RECT TLine::LabelBox(SIZE size) const
{
    const int x0 = m_pPoints[0].x, y0 = m_pPoints[0].y;
    const int top = m_Context.m_bReversed ? y0 - size.cy : y0;
    return RECT {x0, top, x0 + size.cx, top + size.cy};
}

void TLine::DrawTextLabel(HDC hdc)
{
    const RECT& rc = m_Context.m_rcPlot;
    const RECT box = LabelBox(MeasureLabel(hdc));
    const int left = std::max<int>(rc.left, box.left), top = std::max<int>(rc.top, box.top);
    const int right = std::min<int>(box.right, rc.right), bottom = std::min<int>(box.bottom, rc.bottom);
    // A label wholly outside the plot ends here, before any GDI object is made.
    if (right <= left || bottom <= top)
        return;
    // Written on a copy of the area and copied back: opaque, and cut to the plot.
    HDC mem = CreateCompatibleDC(hdc);
    // Made to match hdc and not mem: a new memory context holds a monochrome bitmap, and a bitmap
    // matching that would lose the colours.
    HBITMAP bmp = CreateCompatibleBitmap(hdc, right - left, bottom - top);
    HBITMAP oldBmp = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, right - left, bottom - top, hdc, left, top, SRCCOPY);
    HFONT font = CreateFont(m_nFontHeight, 0, 0, 0, (m_uFontStyle & 1) ? 700 : 400, (m_uFontStyle & 2) ? 1 : 0,
                            (m_uFontStyle & 4) ? 1 : 0, (m_uFontStyle & 8) ? 1 : 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS,
                            m_szFace);
    HFONT oldFont = SelectObject(mem, font);
    SetTextColor(mem, GetDrawColor(false));
    SetBkMode(mem, TRANSPARENT);
    // The offsets are zero or negative. When the box is cut at the left or top, the text starts
    // outside the bitmap and just its visible part lands on it.
    TextOut(mem, box.left - left, box.top - top, m_szText, static_cast<int>(std::strlen(m_szText)));
    BitBlt(hdc, left, top, right - left, bottom - top, mem, 0, 0, SRCCOPY);
    // Font and bitmap are taken out of the memory context before they are deleted.
    SelectObject(mem, oldFont);
    SelectObject(mem, oldBmp);
    DeleteObject(font);
    DeleteObject(bmp);
    DeleteDC(mem);
}

namespace {

struct GLYPH {
    int colour; // ColorScheme entry
    POINT pts[7];
    int l, r, t, b; // box: x0 + l >= L, x0 + r < R, y0 + t >= T, y0 + b < B
};

const GLYPH* GlyphOf(unsigned uType)
{
    static const GLYPH glyphs[6] = {
        {CLR_RISING, {{0, -9}, {-4, -5}, {-2, -5}, {-2, 3}, {2, 3}, {2, -5}, {4, -5}}, -4, 4, -9, 3},
        {CLR_FALLING, {{0, 9}, {-4, 5}, {-2, 5}, {-2, -3}, {2, -3}, {2, 5}, {4, 5}}, -4, 4, -3, 9},
        {CLR_FALLING, {{4, 4}, {4, -3}, {2, -1}, {-5, -8}, {-8, -5}, {-1, 2}, {-3, 4}}, -6, 4, -6, 4},
        {CLR_FALLING, {{-4, 4}, {-4, -3}, {-2, -1}, {5, -8}, {8, -5}, {1, 2}, {3, 4}}, -4, 6, -6, 4},
        {CLR_RISING, {{4, -4}, {4, 3}, {2, 1}, {-5, 8}, {-8, 5}, {-1, -2}, {-3, -4}}, -6, 4, -4, 6},
        {CLR_RISING, {{-4, -4}, {-4, 3}, {-2, 1}, {5, 8}, {8, 5}, {1, -2}, {3, -4}}, -4, 6, -4, 6},
    };
    switch (uType) {
    case LT_UPARROW: return &glyphs[0];
    case LT_DOWNARROW: return &glyphs[1];
    case LT_TOPLEFTARROW:
    case LT_TOPRIGHTARROW:
    case LT_BOTTOMLEFTARROW:
    // Relies on the four diagonal arrow types having consecutive values in the order of the table
    // rows.
    case LT_BOTTOMRIGHTARROW: return &glyphs[2 + (uType - LT_TOPLEFTARROW)];
    default: return nullptr;
    }
}

// The glyph of a mark as the pane shows it, false for no glyph: turned over in a reversed
// pane, so that an arrow keeps pointing toward the same prices.
bool ShownGlyph(unsigned uType, const CLineContext& ctx, GLYPH* pg)
{
    const GLYPH* g = GlyphOf(uType);
    if (g == nullptr)
        return false;
    *pg = *g;
    if (ctx.m_bReversed) {
        for (POINT& pt : pg->pts)
            pt.y = -pt.y;
        // Turning over swaps the edges: the up arrow's -9 and 3 become -3 and 9. Both are read
        // from the table entry, since pg->t is already overwritten when b is set.
        pg->t = -g->b;
        pg->b = -g->t;
    }
    return true;
}

void DrawGlyph(HDC hdc, const GLYPH& g, int x0, int y0, const RECT* clip)
{
    // A mark whose box does not fit within clip is left out whole, not cut.
    if (!(x0 + g.l >= clip->left && x0 + g.r < clip->right && y0 + g.t >= clip->top && y0 + g.b < clip->bottom))
        return;
    // The copy mode makes the pen's own colour appear whatever mode the context was in; that mode
    // is restored at the end.
    const int old = SetROP2(hdc, R2_COPYPEN);
    HPEN pen = CreatePen(PS_SOLID, 1, ColorScheme[g.colour]);
    HPEN oldPen = SelectObject(hdc, pen);
    POINT pts[8];
    for (int i = 0; i < 7; ++i)
        pts[i] = POINT {x0 + g.pts[i].x, y0 + g.pts[i].y};
    // Polyline does not close a figure, so the first point is repeated. The result is an outline
    // without filling.
    pts[7] = pts[0];
    Polyline(hdc, pts, 8);
    SelectObject(hdc, oldPen);
    DeleteObject(pen);
    SetROP2(hdc, old);
}

} // namespace

void TLine::DrawUpArrow(HDC hdc, const RECT* clip)
{
    GLYPH g;
    if (ShownGlyph(LT_UPARROW, m_Context, &g))
        DrawGlyph(hdc, g, m_pPoints[0].x, m_pPoints[0].y, clip);
}

void TLine::DrawDownArrow(HDC hdc, const RECT* clip)
{
    GLYPH g;
    if (ShownGlyph(LT_DOWNARROW, m_Context, &g))
        DrawGlyph(hdc, g, m_pPoints[0].x, m_pPoints[0].y, clip);
}

void TLine::DrawArrowGlyph(HDC hdc, const RECT* clip)
{
    GLYPH g;
    if (ShownGlyph(m_uType, m_Context, &g))
        DrawGlyph(hdc, g, m_pPoints[0].x, m_pPoints[0].y, clip);
}

// Covers labels and arrows, for which HitBody answers false. A label uses the size stored in
// m_sizeText, as there is no device context to measure with, so that size must match the current
// text and font.
bool TLine::HitMark(POINT pt) const
{
    RECT box = LabelBox(m_sizeText);
    if (m_uType != LT_TEXT) {
        GLYPH g;
        if (!ShownGlyph(m_uType, m_Context, &g))
            return false;
        const int x0 = m_pPoints[0].x, y0 = m_pPoints[0].y;
        box = RECT {x0 + g.l, y0 + g.t, x0 + g.r, y0 + g.b};
    }
    return pt.x >= box.left && pt.x < box.right && pt.y >= box.top && pt.y < box.bottom;
}

void TLine::DrawHorizontal(HDC hdc)
{
    const RECT& rc = m_Context.m_rcPlot;
    const int y0 = m_pPoints[0].y;
    // A row equal to rc.bottom counts as outside.
    if (y0 >= rc.top && y0 < rc.bottom)
        DrawSegment(Pt(rc.left, y0), Pt(rc.right, y0), hdc, false);
}

void TLine::DrawVertical(HDC hdc)
{
    const RECT& rc = m_Context.m_rcPlot;
    const int x0 = m_pPoints[0].x;
    if (x0 >= rc.left && x0 < rc.right)
        DrawSegment(Pt(x0, rc.top), Pt(x0, rc.bottom), hdc, false);
}

void TLine::DrawUp45(HDC hdc)
{
    const RECT& rc = m_Context.m_rcPlot;
    const int x0 = m_pPoints[0].x, y0 = m_Context.Upright(m_pPoints[0].y);
    if (x0 < rc.left || x0 >= rc.right || y0 < rc.top || y0 >= rc.bottom)
        return;
    // One pixel across for each pixel up, until the nearer of the top and right edges. With 80
    // rows above and 120 columns to the right the line ends 80 away on both axes. The angle is one
    // of pixels, independent of the price scale.
    const int m = std::min<int>(y0 - rc.top, rc.right - x0);
    DrawSegment(Upright(m_Context, Pt(x0, y0)), Upright(m_Context, Pt(x0 + m, y0 - m)), hdc, false);
}

void TLine::DrawDown45(HDC hdc)
{
    const RECT& rc = m_Context.m_rcPlot;
    const int x0 = m_pPoints[0].x, y0 = m_Context.Upright(m_pPoints[0].y);
    if (x0 < rc.left || x0 >= rc.right || y0 < rc.top || y0 >= rc.bottom)
        return;
    // The mirror of DrawUp45: the room below the anchor, not above it, limits the length.
    const int m = std::min<int>(rc.bottom - y0, rc.right - x0);
    DrawSegment(Upright(m_Context, Pt(x0, y0)), Upright(m_Context, Pt(x0 + m, y0 + m)), hdc, false);
}

// Line, level, box, fan and regression types are drawn from m_pDerived, so their points must have
// been calculated for the current anchors first. Waves, arcs, cycles, marks and the single-anchor
// lines work from m_pPoints directly.
void TLine::DrawFigure(HDC hdc)
{
    const RECT& rc = m_Context.m_rcPlot;
    LinePoint* d = m_pDerived;
    const int x0 = m_pPoints[0].x;
    // The second anchor is read just for tools that have one.
    const int x1 = m_uPointCount == 2 ? m_pPoints[1].x : x0;
    switch (m_uType) {
    case LT_DDLINE:
    case LT_DOT_DOT: DrawSegment(&d[0], &d[1], hdc, false); break;
    case LT_PLINE:
        for (int k = 0; k < 3; ++k)
            DrawSegment(&d[2 * k], &d[2 * k + 1], hdc, false);
        break;
    case LT_SINLINE: DrawSine(hdc); break;
    case LT_GOLDLINE: {
        static const char* const labels[7] = {"", "", "38.2% ", "50%   ", "61.8% ", "161.8%", "261.8%"};
        static const bool solid[7] = {true, true, false, false, false, false, false};
        DrawLevels(hdc, 7, true, labels, solid);
        break;
    }
    case LT_PERLINE: {
        static const char* const labels[5] = {"", "25%", "50%", "75%", ""};
        static const bool solid[5] = {true, false, false, false, true};
        DrawLevels(hdc, 5, false, labels, solid);
        break;
    }
    case LT_COMPLEXPERLINE: {
        static const char* const labels[11] = {"",      "12.5%", "25%  ", "37.5%", "50%  ", "62.5%",
                                               "75%  ", "87.5%", "",      "33.3%", "66.7%"};
        // Entries 0 and 8 are the levels of the two anchors; the thirds follow after them.
        static const bool solid[11] = {true, false, false, false, false, false, false, false, true, false, false};
        DrawLevels(hdc, 11, false, labels, solid);
        break;
    }
    case LT_ARCLINE: DrawArc(hdc); break;
    case LT_RECTANGLE:
        if (x0 >= rc.left && x1 < rc.right && m_pPoints[0].y >= rc.top && m_pPoints[0].y < rc.bottom) {
            DrawSegment(&d[0], &d[1], hdc, false);
            DrawSegment(&d[1], &d[2], hdc, false);
            DrawSegment(&d[2], &d[3], hdc, false);
            DrawSegment(&d[0], &d[3], hdc, false);
        }
        break;
    case LT_GUNSLINE:
        if (x0 <= x1)
            for (int k = 0; k < 9; ++k)
                if (Inside(rc, d[2 * k]) && Inside(rc, d[2 * k + 1])) {
                    // Pair 4 is the ray through the second anchor, the one drawn solid.
                    if (k == 4)
                        DrawSegment(&d[2 * k], &d[2 * k + 1], hdc, false);
                    else
                        DrawDotSegment(&d[2 * k], &d[2 * k + 1], hdc, false);
                }
        break;
    case LT_SRLINE:
        if (x0 <= x1)
            for (int k = 0; k < 3; ++k)
                if (Inside(rc, d[2 * k]) && Inside(rc, d[2 * k + 1])) {
                    if (k == 2)
                        DrawSegment(&d[2 * k], &d[2 * k + 1], hdc, false);
                    else
                        DrawDotSegment(&d[2 * k], &d[2 * k + 1], hdc, false);
                }
        break;
    case LT_LRZONE:
    case LT_LRCHANNEL:
        // Matches the calculation, which needs the first anchor on an earlier bar and otherwise
        // leaves the points unset.
        if (m_Context.BarOffset(x0) < m_Context.BarOffset(x1)) {
            const bool channel = m_uType == LT_LRCHANNEL;
            DrawSegment(&d[4], &d[5], hdc, false);
            if (channel) {
                DrawSegment(&d[0], &d[1], hdc, false);
                DrawSegment(&d[2], &d[3], hdc, false);
                DrawDotSegment(&d[1], &d[6], hdc, false);
                DrawDotSegment(&d[5], &d[7], hdc, false);
                DrawDotSegment(&d[3], &d[8], hdc, false);
            } else {
                DrawDotSegment(&d[0], &d[1], hdc, false);
                DrawDotSegment(&d[2], &d[3], hdc, false);
            }
        }
        break;
    case LT_FABCYCLELINE: DrawCycles(hdc, true); break;
    case LT_CYCLELINE: DrawCycles(hdc, false); break;
    case LT_TEXT: DrawTextLabel(hdc); break;
    case LT_UPARROW: DrawUpArrow(hdc, &rc); break;
    case LT_DOWNARROW: DrawDownArrow(hdc, &rc); break;
    case LT_TOPLEFTARROW:
    case LT_TOPRIGHTARROW:
    case LT_BOTTOMLEFTARROW:
    case LT_BOTTOMRIGHTARROW: DrawArrowGlyph(hdc, &rc); break;
    case LT_HORIZONTAL: DrawHorizontal(hdc); break;
    case LT_VERTICAL: DrawVertical(hdc); break;
    case LT_ANGULARBISECTORUP: DrawUp45(hdc); break;
    case LT_ANGULARBISECTORDOWN: DrawDown45(hdc); break;
    default: break;
    }
}

// Tests the same pairs that DrawFigure draws, but without its checks against the plot. Types
// without a body, such as text and arrows, fall to the default.
bool TLine::HitBody(POINT pt) const
{
    const RECT& rc = m_Context.m_rcPlot;
    const LinePoint* d = m_pDerived;
    const int x0 = m_pPoints[0].x, y0 = m_pPoints[0].y;
    auto anyPair = [&](int from, int pairs) {
        for (int k = 0; k < pairs; ++k)
            if (Near(pt, d[from + 2 * k], d[from + 2 * k + 1]))
                return true;
        return false;
    };
    switch (m_uType) {
    case LT_DDLINE:
    case LT_DOT_DOT: return anyPair(0, 1);
    case LT_PLINE: return anyPair(0, 3);
    case LT_SINLINE: return HitSine(pt);
    case LT_GOLDLINE: return anyPair(0, 7);
    case LT_PERLINE: return anyPair(0, 5);
    case LT_COMPLEXPERLINE: return anyPair(0, 11);
    case LT_ARCLINE: return HitArc(pt);
    case LT_RECTANGLE:
        return Near(pt, d[0], d[1]) || Near(pt, d[1], d[2]) || Near(pt, d[2], d[3]) || Near(pt, d[0], d[3]);
    case LT_GUNSLINE: return anyPair(0, 9);
    case LT_SRLINE: return anyPair(0, 3);
    case LT_LRZONE: return anyPair(0, 3);
    // Each test runs from the start of a line to the end of its extension, covering the solid and
    // the dotted part at once.
    case LT_LRCHANNEL: return Near(pt, d[4], d[7]) || Near(pt, d[0], d[6]) || Near(pt, d[2], d[8]);
    case LT_FABCYCLELINE: return HitCycles(pt, true);
    case LT_CYCLELINE: return HitCycles(pt, false);
    case LT_HORIZONTAL: return std::abs(pt.y - y0) <= 2 && pt.x >= rc.left && pt.x <= rc.right;
    case LT_VERTICAL: return std::abs(pt.x - x0) <= 2 && pt.y >= rc.top && pt.y <= rc.bottom;
    case LT_ANGULARBISECTORUP:
    case LT_ANGULARBISECTORDOWN: {
        // The ray is tested as a segment 10000 pixels long, not cut to the plot. Both it and the
        // pointer are upright, so one direction serves normal and reversed panes.
        const int yu = m_Context.Upright(y0), dy = m_uType == LT_ANGULARBISECTORUP ? -10000 : 10000;
        return Near(POINT {pt.x, m_Context.Upright(pt.y)}, Pt(x0, yu), Pt(x0 + 10000, yu + dy));
    }
    default: return false;
    }
}
