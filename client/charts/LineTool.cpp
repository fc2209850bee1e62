/*
 * Places, drags, draws and hit-tests the figures a user draws on a chart pane. An anchor holds
 * both a bar time with a price and a pixel position: the pane context converts between them, and
 * the derived points are computed from the anchors' pixels. Clicks and pointer moves drive a
 * figure from placing to placed, then through editing and back to placed. Drawing is done in XOR
 * mode, so a second identical drawing removes the first; each change to what is on screen must
 * therefore follow an erase made with the old points.
 */
#include "client/charts/LineTool.h"

#include "dio/MarketCache.h"
#include "dio/UtilData.h"
#include "mqindex/mqindexaxis.h"
#include "mqindex/mqindexpaint.h"
#include "platform/core/GbkCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

TextLabelAsker g_pfnAskTextLabel = nullptr;

// Brightness scaled by 1000 to stay in integers: black gives 0 and white 255000.
int Luma(COLORREF c)
{
    return 299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c);
}

bool IsGlyphType(unsigned t)
{
    return (t >= LT_TEXT && t <= LT_DOWNARROW) || (t >= LT_TOPLEFTARROW && t <= LT_BOTTOMRIGHTARROW);
}

} // namespace

void SetTextLabelAsker(TextLabelAsker pfnAsk)
{
    g_pfnAskTextLabel = pfnAsk;
}

// With no asker set or no figure given the answer is false, which OnClick treats as a label not
// given.
bool AskTextLabelFor(TLine* pLine)
{
    return g_pfnAskTextLabel != nullptr && pLine != nullptr && g_pfnAskTextLabel(pLine);
}

// The reach is 3 pixels each way, a 7 by 7 square that matches the box DrawHandle paints.
bool IsNearPoint(int x1, int y1, int x2, int y2)
{
    return std::abs(x1 - x2) <= 3 && std::abs(y1 - y2) <= 3;
}

// ---- Pane geometry ----

void CLineContext::Set(int32_t nPane, STKPTR stock, const uint32_t* pTimes, int32_t nTimes, const BarRecord* pRecords,
                       int32_t nRecords, int32_t nFirst, int32_t nShown, const RECT& rcPlot, double dBottomValue,
                       double dTopValue, double dBarWidth, double dBarGap, bool bReversed)
{
    m_nPane = nPane;
    m_Stock = stock;
    m_pTimes = pTimes;
    // A null array counts as empty, so later code tests the count alone before it indexes the
    // array.
    m_nTimes = pTimes != nullptr && nTimes > 0 ? nTimes : 0;
    m_pRecords = pRecords;
    m_nRecords = pRecords != nullptr && nRecords > 0 ? nRecords : 0;
    m_nFirst = nFirst;
    m_nShown = nShown;
    m_rcPlot = rcPlot;
    m_dBottomValue = dBottomValue;
    m_dTopValue = dTopValue;
    m_dBarWidth = dBarWidth;
    m_dBarGap = dBarGap;
    m_bReversed = bReversed;
}

int CLineContext::BarCentre(int i) const
{
    // The index may lie outside the shown bars: -1 stands one slot left of bar 0, which ToScreen
    // relies on.
    return m_rcPlot.left + SlotCentre(m_dBarWidth, m_dBarGap, static_cast<double>(i) - m_nFirst);
}

int CLineContext::BarOffset(int x) const
{
    const double slot = m_dBarWidth + m_dBarGap;
    return slot > 0 ? Px((x - m_rcPlot.left) / slot) : 0;
}

RECT CLineContext::PaneRect() const
{
    // Rows and values are converted on this taller rectangle, not on m_rcPlot. Both directions
    // must use it, or a point taken to a price and back would land on another row.
    return RECT {m_rcPlot.left, m_rcPlot.top - g_nBarShift, m_rcPlot.right, m_rcPlot.bottom};
}

int CLineContext::Row(double dValue) const
{
    const RECT rcPane = PaneRect();
    return ValueRow(m_bReversed, &rcPane, dValue, m_dBottomValue, ValueScale(&rcPane, m_dBottomValue, m_dTopValue));
}

double CLineContext::ValueAt(double y) const
{
    const RECT rcPane = PaneRect();
    return RowValue(m_bReversed, &rcPane, y, m_dBottomValue, m_dTopValue);
}

float CLineContext::PriceAt(double y) const
{
    const RECT rcPane = PaneRect();
    return RowPrice(m_bReversed, &rcPane, y, m_dBottomValue, m_dTopValue);
}

int CLineContext::OffsetRow(int nOffset) const
{
    const RECT rcPane = PaneRect();
    return ValueOffsetToY(m_bReversed, &rcPane, nOffset);
}

// ---- Data and screen ----

bool LinePoint::ToScreen(const CLineContext& ctx)
{
    if (ctx.m_nTimes <= 0) {
        x = y = -1;
        return false;
    }
    // The bar of the time, else the bar before it; a time after the last bar stands on the
    // last bar, one before the first bar one slot left of it.
    int i = FindTimeIndex(ctx.m_pTimes, ctx.m_nTimes, sizeof(uint32_t), time);
    // The count is tested first so that the array is not read past its end. With bars at 10, 20
    // and 30, index 2 for time 25 steps back to bar 1, and index 0 for time 5 becomes -1.
    if (i >= ctx.m_nTimes || ctx.m_pTimes[i] != time)
        --i;
    x = ctx.BarCentre(i);
    // A flat or non-finite range gives no scale to place a price by, so the point takes the row of
    // offset 0.
    const double range = ctx.m_dTopValue - ctx.m_dBottomValue;
    y = range == 0 || !std::isfinite(range) ? ctx.OffsetRow(0) : ctx.Row(price);
    return true;
}

namespace {

// The bar under x (clamped to the shown bars when asked), or -1.
int BarUnder(const CLineContext& ctx, int x, bool clamp)
{
    // Written as !(slot > 0) so that a NaN width is turned away along with zero and negative ones.
    const double slot = ctx.m_dBarWidth + ctx.m_dBarGap;
    if (ctx.m_nTimes <= 0 || !(slot > 0))
        return -1;
    const int k = Px((x - ctx.m_rcPlot.left) / slot);
    int bar;
    if (k >= 0 && k <= ctx.m_nShown - 1)
        bar = ctx.m_nFirst + k;
    else if (!clamp)
        return -1;
    else
        bar = k < 0 ? ctx.m_nFirst : ctx.m_nFirst + ctx.m_nShown - 1;
    // Clamping works on the shown range, which can reach past the data. With first bar 100, 50
    // shown and 120 times, a pointer far to the right gives bar 149 and so -1.
    return bar >= 0 && bar < ctx.m_nTimes ? bar : -1;
}

// A row that yields no finite price falls back to the bottom value, which keeps NaN and infinity
// out of the anchors as long as that value is finite.
float PriceAt(const CLineContext& ctx, double y)
{
    const float price = ctx.PriceAt(y);
    return std::isfinite(price) ? price : static_cast<float>(ctx.m_dBottomValue);
}

} // namespace

bool LinePoint::FromScreen(const CLineContext& ctx, bool clamp)
{
    // On failure the old time and price stay as they were; x and y are not moved to the bar in
    // either case, so callers follow with ToScreen.
    const int bar = BarUnder(ctx, x, clamp);
    if (bar < 0)
        return false;
    time = ctx.m_pTimes[bar];
    price = PriceAt(ctx, y);
    return true;
}

bool LinePoint::FromScreenAlong(const CLineContext& ctx, const LinePoint& other)
{
    const int bar = BarUnder(ctx, x, true);
    if (bar < 0)
        return false;
    time = ctx.m_pTimes[bar];
    if (x == other.x) {
        // A vertical stroke has no height at the bar's centre: the pointer's price holds.
        price = PriceAt(ctx, y);
        return true;
    }
    // Snapping x to the bar's centre would tilt the line, so y slides along the stroke by the same
    // share. From (100, 200) to a pointer at (148, 248) with the centre at 144, y becomes 200 + 48
    // / 48 * 44 = 244.
    const int xc = ctx.BarCentre(bar);
    const double yAlong = other.y + static_cast<double>(y - other.y) / (x - other.x) * (xc - other.x);
    price = PriceAt(ctx, yAlong);
    return true;
}

// ---- The figure ----

TLine::TLine()
    : m_szText {}
    , m_sizeText {0, 0}
    , m_pPoints(nullptr)
    , m_pDerived(nullptr)
    , m_ptGrab {0, 0}
    , m_uType(0)
    , m_uPointCount(0)
    , m_uDerivedCount(0)
    , m_nState(LINE_PLACING)
    , m_nEditMode(0)
    , m_bHighlight(0)
    , m_uCurrent(0)
    , m_Context {}
    , m_nFontHeight(15)
    , m_uFontStyle(0)
    , m_crColor(ColorScheme[CLR_DRAWN_LINE] ^ ColorScheme[CLR_BACKGROUND])
    , m_szFace {}
{
    std::strcpy(m_szFace, "Tahoma");
}

// The figure owns both arrays; Init allocates them.
TLine::~TLine()
{
    delete[] m_pPoints;
    delete[] m_pDerived;
}

// To be called once per object, as it does not free earlier arrays. The trailing () zeroes the
// points, so the anchors start with flag 0, meaning not placed. If the second allocation throws,
// the base destructor still frees the first.
void TLine::Init(unsigned uType, unsigned uPoints, unsigned uDerived)
{
    m_uType = static_cast<uint16_t>(uType);
    m_uPointCount = static_cast<uint16_t>(uPoints);
    m_uDerivedCount = static_cast<uint16_t>(uDerived);
    m_pPoints = new LinePoint[uPoints]();
    m_pDerived = uDerived > 0 ? new LinePoint[uDerived]() : nullptr;
    m_bHighlight = 0;
}

#define LINE_TOOL_CTOR(name, code, points, derived)                                                                    \
    name::name() { Init(code, points, derived); }
// The last two numbers size the anchor and derived arrays. A derived count must cover every point
// the figure's calculation writes, and the record has room for two anchors.
LINE_TOOL_CTOR(DrawDDLINE, LT_DDLINE, 2, 2)
LINE_TOOL_CTOR(DrawDOT_DOT, LT_DOT_DOT, 2, 2)
LINE_TOOL_CTOR(DrawPLINE, LT_PLINE, 2, 6)
LINE_TOOL_CTOR(DrawSINLINE, LT_SINLINE, 2, 0)
LINE_TOOL_CTOR(DrawGOLDLINE, LT_GOLDLINE, 2, 14)
LINE_TOOL_CTOR(DrawPERLINE, LT_PERLINE, 2, 10)
LINE_TOOL_CTOR(DrawARCLINE, LT_ARCLINE, 2, 0)
LINE_TOOL_CTOR(DrawRECTANGLE, LT_RECTANGLE, 2, 4)
LINE_TOOL_CTOR(DrawGUNSLINE, LT_GUNSLINE, 2, 18)
LINE_TOOL_CTOR(DrawFABCYCLELINE, LT_FABCYCLELINE, 1, 0)
LINE_TOOL_CTOR(DrawCYCLELINE, LT_CYCLELINE, 2, 0)
LINE_TOOL_CTOR(DrawSRLINE, LT_SRLINE, 2, 6)
LINE_TOOL_CTOR(DrawLRZONE, LT_LRZONE, 2, 6)
LINE_TOOL_CTOR(DrawLRCHANNEL, LT_LRCHANNEL, 2, 9)
LINE_TOOL_CTOR(DrawTEXT, LT_TEXT, 1, 0)
LINE_TOOL_CTOR(DrawUPARROW, LT_UPARROW, 1, 0)
LINE_TOOL_CTOR(DrawDOWNARROW, LT_DOWNARROW, 1, 0)
LINE_TOOL_CTOR(DrawTopLeftArrow, LT_TOPLEFTARROW, 1, 0)
LINE_TOOL_CTOR(DrawTopRightArrow, LT_TOPRIGHTARROW, 1, 0)
LINE_TOOL_CTOR(DrawBottomLeftArrow, LT_BOTTOMLEFTARROW, 1, 0)
LINE_TOOL_CTOR(DrawBottomRightArrow, LT_BOTTOMRIGHTARROW, 1, 0)
LINE_TOOL_CTOR(HorizontalLine, LT_HORIZONTAL, 1, 0)
LINE_TOOL_CTOR(VerticalLine, LT_VERTICAL, 1, 0)
LINE_TOOL_CTOR(AngularBisectorUp, LT_ANGULARBISECTORUP, 1, 0)
LINE_TOOL_CTOR(AngularBisectorDown, LT_ANGULARBISECTORDOWN, 1, 0)
LINE_TOOL_CTOR(DrawCOMPLEXPERLINE, LT_COMPLEXPERLINE, 2, 22)
#undef LINE_TOOL_CTOR

namespace {

// Turns a failed allocation, whether of the object or of its point arrays, into null, so callers
// of CreateLineTool have one failure to test for.
template <class T>
TLine* Make()
{
    try {
        return new T();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

TLine* CreateLineTool(unsigned uCode)
{
    switch (uCode) {
    case LT_DDLINE: return Make<DrawDDLINE>();
    case LT_DOT_DOT: return Make<DrawDOT_DOT>();
    case LT_PLINE: return Make<DrawPLINE>();
    case LT_SINLINE: return Make<DrawSINLINE>();
    case LT_GOLDLINE: return Make<DrawGOLDLINE>();
    case LT_PERLINE: return Make<DrawPERLINE>();
    case LT_ARCLINE: return Make<DrawARCLINE>();
    case LT_RECTANGLE: return Make<DrawRECTANGLE>();
    case LT_GUNSLINE: return Make<DrawGUNSLINE>();
    case LT_FABCYCLELINE: return Make<DrawFABCYCLELINE>();
    case LT_CYCLELINE: return Make<DrawCYCLELINE>();
    case LT_SRLINE: return Make<DrawSRLINE>();
    case LT_LRZONE: return Make<DrawLRZONE>();
    case LT_LRCHANNEL: return Make<DrawLRCHANNEL>();
    case LT_TEXT: return Make<DrawTEXT>();
    case LT_UPARROW: return Make<DrawUPARROW>();
    case LT_DOWNARROW: return Make<DrawDOWNARROW>();
    case LT_TOPLEFTARROW: return Make<DrawTopLeftArrow>();
    case LT_TOPRIGHTARROW: return Make<DrawTopRightArrow>();
    case LT_BOTTOMLEFTARROW: return Make<DrawBottomLeftArrow>();
    case LT_BOTTOMRIGHTARROW: return Make<DrawBottomRightArrow>();
    case LT_HORIZONTAL: return Make<HorizontalLine>();
    case LT_VERTICAL: return Make<VerticalLine>();
    case LT_ANGULARBISECTORUP: return Make<AngularBisectorUp>();
    case LT_ANGULARBISECTORDOWN: return Make<AngularBisectorDown>();
    case LT_COMPLEXPERLINE: return Make<DrawCOMPLEXPERLINE>();
    default: return nullptr;
    }
}

const char* LineToolDisplayName(unsigned uCode)
{
    // Indexed by tool code, so the blank entries must stay to keep the later names in place.
    static const char* const names[30] = {
        "", "两点直线", "两点线段", "平行线", "正弦线", "黄金分割线", "百分比线", "圆弧", "股票箱", "甘氏线",
        "费波拉契周期线", "周期线", "速阻线", "线性回归带", "线性回归通道", "文字", "上箭头", "下箭头", "", "",
        "右下箭头", "左下箭头", "右上箭头", "左上箭头", "横线", "竖线", "上45度", "下45度", "", ""};
    return uCode < 30 ? GBK(names[uCode]) : GBK("");
}

COLORREF TLine::GetDrawColor(bool xorPen) const
{
    COLORREF c = m_crColor & 0xFFFFFF;
    const COLORREF b = ColorScheme[CLR_BACKGROUND] & 0xFFFFFF;
    // A colour too close to the background is replaced by white or black. On black, RGB(0, 0, 200)
    // has a luma of 22800, below 24000, and turns white.
    if (std::abs(Luma(c) - Luma(b)) < 24000)
        c = Luma(b) < 128000 ? RGB(255, 255, 255) : RGB(0, 0, 0);
    // XOR drawing of c ^ b over background b leaves c on screen, and drawing it again brings b
    // back.
    return xorPen ? (c ^ b) : c;
}

// ---- Drawing primitives ----

void TLine::DrawHandle(const LinePoint* point, HDC hdc, const RECT* clip)
{
    const int x = point->x, y = point->y;
    if (x + 3 < clip->left || y + 3 < clip->top || x - 3 >= clip->right || y - 3 >= clip->bottom)
        return;
    // The handle is XORed too, so repeating the call with the same point and clip removes it.
    const int old = SetROP2(hdc, R2_XORPEN);
    HPEN pen = CreatePen(PS_SOLID, 1, GetDrawColor(true));
    HPEN oldPen = SelectObject(hdc, pen);
    const int top = std::max<int>(y - 3, clip->top), bottom = std::min<int>(y + 3, clip->bottom - 1);
    const int left = std::max<int>(x - 3, clip->left), right = std::min<int>(x + 3, clip->right - 1);
    // Each side runs its own way so the corners are not drawn twice.
    if (x - 3 >= clip->left) {
        // LineTo leaves out its end pixel, so each corner belongs to the side that starts there. A
        // pixel drawn twice in XOR mode would vanish.
        MoveToEx(hdc, x - 3, top, nullptr);
        LineTo(hdc, x - 3, bottom);
    }
    if (y + 3 < clip->bottom) {
        MoveToEx(hdc, left, y + 3, nullptr);
        LineTo(hdc, right, y + 3);
    }
    if (x + 3 < clip->right) {
        MoveToEx(hdc, x + 3, bottom, nullptr);
        LineTo(hdc, x + 3, top);
    }
    if (y - 3 >= clip->top) {
        MoveToEx(hdc, right, y - 3, nullptr);
        LineTo(hdc, left, y - 3);
    }
    SelectObject(hdc, oldPen);
    DeleteObject(pen);
    SetROP2(hdc, old);
}

void TLine::DrawHandle(LinePoint point, HDC hdc, const RECT* clip)
{
    DrawHandle(&point, hdc, clip);
}

namespace {

// A segment with the kept pen, or with a pen of its own.
void Segment(HDC hdc, HPEN kept, int style, COLORREF cr, const LinePoint* a, const LinePoint* b)
{
    // A kept pen belongs to Draw and is not deleted here. The old pen is selected back first,
    // because GDI does not delete a pen that is still selected.
    HPEN pen = kept != nullptr ? kept : CreatePen(style, 1, cr);
    HPEN oldPen = SelectObject(hdc, pen);
    MoveToEx(hdc, a->x, a->y, nullptr);
    LineTo(hdc, b->x, b->y);
    SelectObject(hdc, oldPen);
    if (pen != kept)
        DeleteObject(pen);
}

} // namespace

// Gives null outside Draw, which makes Segment create and delete its own pen. There are two slots,
// solid and everything else, so within one drawing the first non-solid style asked for serves for
// all of them.
HPEN TLine::SegmentPen(int iStyle)
{
    if (!m_bDrawing)
        return nullptr;
    HPEN& pen = m_hDrawPens[iStyle == PS_SOLID ? 0 : 1];
    if (pen == nullptr)
        pen = CreatePen(iStyle, 1, GetDrawColor(true));
    return pen;
}

void TLine::DrawSegment(const LinePoint* a, const LinePoint* b, HDC hdc, bool handles)
{
    Segment(hdc, SegmentPen(PS_SOLID), PS_SOLID, GetDrawColor(true), a, b);
    if (handles) {
        DrawHandle(a, hdc, &m_Context.m_rcPlot);
        DrawHandle(b, hdc, &m_Context.m_rcPlot);
    }
}

void TLine::DrawSegment(LinePoint a, LinePoint b, HDC hdc, bool handles)
{
    DrawSegment(&a, &b, hdc, handles);
}

void TLine::DrawDotSegment(const LinePoint* a, const LinePoint* b, HDC hdc, bool handles)
{
    Segment(hdc, SegmentPen(PS_DOT), PS_DOT, GetDrawColor(true), a, b);
    if (handles) {
        DrawHandle(a, hdc, &m_Context.m_rcPlot);
        DrawHandle(b, hdc, &m_Context.m_rcPlot);
    }
}

void TLine::DrawDotSegment(LinePoint a, LinePoint b, HDC hdc, bool handles)
{
    DrawDotSegment(&a, &b, hdc, handles);
}

// While placing, the plain line between the anchors stands for the figure; later states draw the
// figure itself. The flags matter because an anchor not yet placed still holds zero coordinates.
void TLine::Draw(HDC hdc, bool handles)
{
    const int old = SetROP2(hdc, R2_XORPEN);
    // The segments of one drawing share their pens; the colour holds throughout.
    m_bDrawing = true;
    if (m_nState == LINE_PLACING) {
        // Only the rubber band, and only once both of its ends exist.
        if (m_uPointCount == 2 && m_pPoints[0].flag != 0 && m_pPoints[1].flag != 0)
            DrawSegment(&m_pPoints[0], &m_pPoints[1], hdc, handles);
    } else if (Shows()) {
        DrawFigure(hdc);
        if (handles && !IsGlyphType(m_uType))
            for (unsigned i = 0; i < m_uPointCount; ++i)
                DrawHandle(&m_pPoints[i], hdc, &m_Context.m_rcPlot);
    }
    // Cleared together with the pens, so that a segment drawn outside Draw does not pick up a
    // deleted handle, and the next drawing takes the current colour.
    m_bDrawing = false;
    for (HPEN& pen : m_hDrawPens)
        if (pen != nullptr) {
            DeleteObject(pen);
            pen = nullptr;
        }
    SetROP2(hdc, old);
}

// Works by drawing once more in XOR mode. The points, colour, state and handles argument must
// match the last Draw, or traces of both remain.
void TLine::Erase(HDC hdc, bool handles)
{
    Draw(hdc, handles);
}

// Needed whenever the context changes, such as after a scroll or a new scale: times and prices
// hold, while pixels and derived points are rebuilt from them. With no bars the old pixels stay.
void TLine::Recalc()
{
    if (m_Context.m_nTimes <= 0)
        return;
    for (unsigned i = 0; i < m_uPointCount; ++i)
        m_pPoints[i].ToScreen(m_Context);
    if (m_uType == LT_DOT_DOT) {
        // The segment cut to the plot; one wholly beyond it keeps its anchors and is not drawn.
        m_pDerived[0] = m_pPoints[0];
        m_pDerived[1] = m_pPoints[1];
        // Both ends are cut against the original anchors, not against each other's result, so the
        // slope is that of the full line. The second is skipped when the first finds nothing to
        // show.
        if (ClipToPane(&m_pDerived[0], m_pPoints[0], m_pPoints[1]))
            ClipToPane(&m_pDerived[1], m_pPoints[0], m_pPoints[1]);
    } else {
        ComputeDerived();
    }
}

// Lets go of the anchor that follows the pointer. In placing, flag 0 stops the rubber band from
// being drawn; in editing, the anchor returns to the pixels of its stored time and price. Nothing
// is repainted here.
bool TLine::ResetTracking()
{
    if (m_uCurrent < m_uPointCount) {
        if (m_nState == LINE_PLACING)
            m_pPoints[m_uCurrent].flag = 0;
        else if (m_nState == LINE_EDITING)
            m_pPoints[m_uCurrent].ToScreen(m_Context);
    }
    return true;
}

// ---- Protocol ----

void TLine::ComputeDerived()
{
    // Derived points come from the anchors' current pixels, so those must be set first. One-anchor
    // figures have none to compute.
    if (m_uPointCount < 2 && m_uType != LT_DOT_DOT)
        return;
    switch (m_uType) {
    case LT_DDLINE: CalcExtendedLine(m_pPoints[0], m_pPoints[1]); break;
    case LT_DOT_DOT:
        m_pDerived[0] = m_pPoints[0];
        m_pDerived[1] = m_pPoints[1];
        break;
    case LT_PLINE: CalcParallelLines(m_pPoints[0], m_pPoints[1]); break;
    case LT_GOLDLINE: CalcGoldenLines(m_pPoints[0], m_pPoints[1]); break;
    case LT_PERLINE: CalcPercentLines(m_pPoints[0], m_pPoints[1]); break;
    case LT_COMPLEXPERLINE: CalcComplexPercentLines(m_pPoints[0], m_pPoints[1]); break;
    case LT_RECTANGLE: CalcRectangle(m_pPoints[0], m_pPoints[1]); break;
    case LT_GUNSLINE: CalcGannFan(m_pPoints[0], m_pPoints[1]); break;
    case LT_SRLINE: CalcSpeedResistance(m_pPoints[0], m_pPoints[1]); break;
    case LT_LRZONE: CalcRegressionBand(); break;
    case LT_LRCHANNEL: CalcRegressionChannel(); break;
    default: break;
    }
}

void TLine::PlaceAnchor(unsigned i, int x, int y)
{
    LinePoint& p = m_pPoints[i];
    p.x = x;
    p.y = y;
    // For these types the angle matters, so the second anchor slides along the stroke to its bar
    // instead of keeping the pointer's height.
    const bool along = i == 1u && m_uPointCount == 2
        && (m_uType == LT_DDLINE || m_uType == LT_DOT_DOT || m_uType == LT_PLINE || m_uType == LT_GUNSLINE
            || m_uType == LT_SRLINE);
    if (along)
        p.FromScreenAlong(m_Context, m_pPoints[0]);
    else if (i == 0 && m_uPointCount == 2 && m_nState == LINE_EDITING
             && (m_uType == LT_DDLINE || m_uType == LT_DOT_DOT || m_uType == LT_PLINE || m_uType == LT_GUNSLINE
                 || m_uType == LT_SRLINE))
        p.FromScreenAlong(m_Context, m_pPoints[1]);
    else
        p.FromScreen(m_Context, true);
    // Moves the anchor from the pointer to its bar's centre and its price's row, so the screen
    // shows what is stored.
    p.ToScreen(m_Context);
    p.flag = 1;
}

bool TLine::OnClick(int x, int y, HDC hdc)
{
    if (m_Context.m_nTimes <= 0)
        return true;
    if (m_nState == LINE_PLACING) {
        // Removes the rubber band before the anchor it ends on moves.
        if (m_uCurrent > 0)
            Erase(hdc, false);
        // The index can already stand past the end: a text figure whose label was declined stays
        // in placing with m_uCurrent at 1. The next click then uses anchor 0 again.
        const unsigned i = m_uCurrent < m_uPointCount ? m_uCurrent : m_uPointCount - 1u;
        PlaceAnchor(i, x, y);
        m_uCurrent = i + 1;
        if (m_uCurrent < m_uPointCount)
            return true;
        // The anchors change places before Complete computes the levels, so the second click
        // becomes the base point 0.
        if (m_uType == LT_GOLDLINE) {
            const LinePoint t = m_pPoints[0];
            m_pPoints[0] = m_pPoints[1];
            m_pPoints[1] = t;
        }
        // Without a label the figure is refused and stays in placing; false tells the caller. A
        // label that is already set is not asked for again.
        if (m_uType == LT_TEXT && m_szText[0] == '\0' && (!AskTextLabelFor(this) || m_szText[0] == '\0'))
            return false;
        Complete(hdc);
        m_uCurrent = 0;
        return true;
    }
    if (m_nState == LINE_PLACED) {
        if (m_uCurrent < LINE_WHOLE_FIGURE) {
            if (m_uCurrent >= m_uPointCount)
                return true;
            if (IsGlyphType(m_uType) || (m_uType >= LT_TEXT && m_uType <= LT_BOTTOMRIGHTARROW))
                m_ptGrab = POINT {x, y};
            // Flag 2 tells Track that this anchor is already on screen and has to be erased before
            // its first move.
            m_pPoints[m_uCurrent].flag = 2;
            m_nEditMode = 1;
        } else {
            m_ptGrab = POINT {x, y};
            m_nEditMode = 2;
        }
        // The figure is taken off with its handles and put back without them, because the erases
        // during the drag pass false for handles.
        m_nState = LINE_EDITING;
        Erase(hdc, m_bHighlight != 0);
        Draw(hdc, false);
        return true;
    }
    // Editing: drop the figure where the pointer is, snapped to the bars.
    Erase(hdc, false);
    const bool whole = m_nEditMode == 2 || (m_uType >= LT_TEXT && m_uType <= LT_BOTTOMRIGHTARROW);
    if (whole) {
        Offset(x, y);
        // The moved pixels are not yet on bars: each anchor takes the nearest shown bar's time and
        // its price, then goes back to pixels.
        for (unsigned i = 0; i < m_uPointCount; ++i) {
            m_pPoints[i].FromScreen(m_Context, true);
            m_pPoints[i].ToScreen(m_Context);
            m_pPoints[i].flag = 1;
        }
    } else if (m_nEditMode == 1 && m_uCurrent < m_uPointCount) {
        PlaceAnchor(m_uCurrent, x, y);
    }
    Complete(hdc);
    m_uCurrent = 0;
    m_nEditMode = 0;
    return true;
}

void TLine::Track(int x, int y, HDC hdc)
{
    if (m_nState == LINE_EDITING && m_nEditMode == 2) {
        Erase(hdc, false);
        Offset(x, y);
    } else if (m_nState == LINE_PLACING || (m_nState == LINE_EDITING && m_nEditMode == 1)) {
        if (m_uCurrent >= m_uPointCount)
            return;
        LinePoint& p = m_pPoints[m_uCurrent];
        // Flag 2 means an earlier move already drew with this anchor. On the first move after a
        // placing click there is nothing to take off, and erasing would draw a stray line.
        if (p.flag == 2)
            Erase(hdc, false);
        p.x = x;
        p.y = y;
        p.flag = 2;
    } else {
        return;
    }
    if (m_uPointCount == 2) {
        switch (m_uType) {
        case LT_DDLINE: CalcExtendedLine(m_pPoints[0], m_pPoints[1]); break;
        case LT_DOT_DOT:
            m_pDerived[0] = m_pPoints[0];
            m_pDerived[1] = m_pPoints[1];
            break;
        case LT_RECTANGLE: CalcRectangle(m_pPoints[0], m_pPoints[1]); break;
        case LT_GUNSLINE: CalcGannFan(m_pPoints[0], m_pPoints[1]); break;
        case LT_SRLINE: CalcSpeedResistance(m_pPoints[0], m_pPoints[1]); break;
        case LT_PLINE:
        case LT_LRZONE:
        case LT_LRCHANNEL:
            // During placing only the rubber band shows, so the costlier figures wait until
            // Complete; in an edit they are recomputed as the pointer moves.
            if (m_nEditMode != 0)
                ComputeDerived();
            break;
        default: break;
        }
    }
    Draw(hdc, false);
}

// The derived points must be ready and the state set before Draw, which would otherwise paint the
// rubber band. The caller must have erased the previous picture.
void TLine::Complete(HDC hdc)
{
    ComputeDerived();
    m_nState = LINE_PLACED;
    Draw(hdc, m_bHighlight != 0);
}

void TLine::Offset(int x, int y)
{
    const int dx = x - m_ptGrab.x, dy = y - m_ptGrab.y;
    for (unsigned i = 0; i < m_uPointCount; ++i) {
        m_pPoints[i].x += dx;
        m_pPoints[i].y += dy;
    }
    // The grab point follows the pointer, so each call adds just the new movement. From a grab at
    // (100, 50), moves to (103, 52) and then (105, 52) shift the anchors by (3, 2) and then (2,
    // 0).
    m_ptGrab = POINT {x, y};
}

bool TLine::ClampToPane(POINT* pt, bool clamp) const
{
    const RECT& rc = m_Context.m_rcPlot;
    // The right limit is the centre of the last shown bar, not the edge of the plot. The result
    // says whether the point was outside, even when it has been pulled in.
    const int right = m_Context.BarCentre(m_Context.m_nFirst + m_Context.m_nShown - 1);
    const bool outside = pt->x < rc.left || pt->x > right || pt->y < rc.top || pt->y > rc.bottom;
    if (outside && clamp) {
        // std::clamp needs its low bound not to exceed its high one; the max keeps that true for
        // an empty or very narrow plot.
        pt->x = std::clamp<int>(pt->x, rc.left, std::max<int>(rc.left, right));
        pt->y = std::clamp<int>(pt->y, rc.top, std::max<int>(rc.top, rc.bottom));
    }
    return outside;
}

namespace {

// Whether the segment lies wholly beyond one edge of the rectangle.
bool Beyond(const RECT& rc, const LinePoint& a, const LinePoint& b)
{
    // Both ends must be past the same edge. A slanted segment that merely passes a corner is not
    // caught here.
    return (a.x < rc.left && b.x < rc.left) || (a.x > rc.right && b.x > rc.right) || (a.y < rc.top && b.y < rc.top)
        || (a.y > rc.bottom && b.y > rc.bottom);
}

} // namespace

bool TLine::Shows() const
{
    if (m_Context.m_nTimes <= 0)
        return false;
    // Draw asks this on both drawing and erasing, so the answer must not change between the two.
    return m_uType != LT_DOT_DOT || !Beyond(m_Context.m_rcPlot, m_pPoints[0], m_pPoints[1]);
}

bool TLine::ClipToPane(LinePoint* p, const LinePoint& a, const LinePoint& b) const
{
    const RECT& rc = m_Context.m_rcPlot;
    // A segment wholly beyond one edge has nothing to show.
    if (Beyond(rc, a, b))
        return false;
    if (p->x < rc.left || p->x > rc.right) {
        if (a.x == b.x)
            return false;
        const int edge = p->x < rc.left ? rc.left : rc.right;
        // With the left edge at 0, an end at (-50, 0) and the other at (50, 100), y becomes 0 +
        // 100 * 50 / 100 = 50. A level line keeps its y.
        if (a.y != b.y)
            p->y = Px(a.y + static_cast<double>(b.y - a.y) * (edge - a.x) / (b.x - a.x));
        p->x = edge;
    }
    // Tested after the sides, since moving x to an edge also changes y and can leave it above or
    // below the plot.
    if (p->y < rc.top || p->y > rc.bottom) {
        if (a.y == b.y)
            return false;
        const int edge = p->y < rc.top ? rc.top : rc.bottom;
        if (a.x != b.x)
            p->x = Px(a.x + static_cast<double>(b.x - a.x) * (edge - a.y) / (b.y - a.y));
        p->y = edge;
    }
    return true;
}

// ---- Hit test ----

int TLine::HitTest(const POINT* pt)
{
    if (m_nState == LINE_PLACING || m_uPointCount == 0)
        return -1;
    // A glyph is hit as a whole, and its single anchor 0 stands for it.
    if (IsGlyphType(m_uType))
        return HitMark(*pt) ? 0 : -1;
    // Anchors go before the body: they usually lie on it, and a body hit would hide them.
    for (unsigned i = 0; i < m_uPointCount; ++i)
        if (IsNearPoint(m_pPoints[i].x, m_pPoints[i].y, pt->x, pt->y))
            return static_cast<int>(i);
    // For these types a figure whose second anchor is left of the first has no body to grab; its
    // anchors were already tested above.
    if (m_uPointCount == 2 && m_pPoints[1].x < m_pPoints[0].x
        && (m_uType == LT_GUNSLINE || m_uType == LT_SRLINE || m_uType == LT_LRZONE || m_uType == LT_LRCHANNEL))
        return -1;
    return HitBody(*pt) ? LINE_HIT_BODY : -1;
}
