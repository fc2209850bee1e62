// Drawn figures of the K-line chart: anchors in data coordinates (bar time and price), the
// pane geometry each figure keeps a copy of, the figure object with its 26 tool classes, and
// the operations by which the view places, picks up, moves and drops a figure. Figures are
// drawn in XOR mode, so drawing one twice takes it off again.
#pragma once

#include "dio/StockRef.h"
#include "include/DataStruct.h"
#include "platform/gdi/Gdi.h"

#include <cstddef>
#include <cstdint>

// Tool codes; 18, 19 and 28 are commands of the palette, not figures.
enum : unsigned {
    LT_DDLINE = 1,
    LT_DOT_DOT = 2,
    LT_PLINE = 3,
    LT_SINLINE = 4,
    LT_GOLDLINE = 5,
    LT_PERLINE = 6,
    LT_ARCLINE = 7,
    LT_RECTANGLE = 8,
    LT_GUNSLINE = 9,
    LT_FABCYCLELINE = 10,
    LT_CYCLELINE = 11,
    LT_SRLINE = 12,
    LT_LRZONE = 13,
    LT_LRCHANNEL = 14,
    LT_TEXT = 15,
    LT_UPARROW = 16,
    LT_DOWNARROW = 17,
    LT_DELETE = 18,
    LT_DELETEALL = 19,
    LT_TOPLEFTARROW = 20,
    LT_TOPRIGHTARROW = 21,
    LT_BOTTOMLEFTARROW = 22,
    LT_BOTTOMRIGHTARROW = 23,
    LT_HORIZONTAL = 24,
    LT_VERTICAL = 25,
    LT_ANGULARBISECTORUP = 26,
    LT_ANGULARBISECTORDOWN = 27,
    LT_LUOLI = 28,
    LT_COMPLEXPERLINE = 29,
};

// Hit result for the body of a figure (anchors give their index).
constexpr int LINE_HIT_BODY = 256;
constexpr unsigned LINE_WHOLE_FIGURE = 256;
// Buffer sizes of a text label's text and font face, terminator included (GBK bytes).
constexpr size_t kLabelTextBytes = 256;
constexpr size_t kLabelFaceBytes = 32;

enum : int16_t { LINE_PLACING = 0, LINE_PLACED = 1, LINE_EDITING = 2 };

class CLineContext;

struct LinePoint {
    int32_t x;
    int32_t y;
    uint32_t time; // PackedDateTime of the bar
    float price;   // in the pane's own units
    int32_t flag;  // 0 not set, 1 from data, 2 tracking the pointer

    // Screen point of the bar and price; false (x = y = -1) when the pane has no bars.
    bool ToScreen(const CLineContext& ctx);
    // Bar and price under x, y; with clamp a point left or right of the shown bars takes
    // the first or last shown bar.
    bool FromScreen(const CLineContext& ctx, bool clamp);
    // As FromScreen with clamp, but the price is read where the line from other through
    // x, y crosses the centre of the bar, so snapping keeps the slope drawn.
    bool FromScreenAlong(const CLineContext& ctx, const LinePoint& other);
};
static_assert(sizeof(LinePoint) == 20);

// Geometry of one chart pane, copied into each figure. The pointers are the view's.
class CLineContext {
public:
    void Set(int32_t nPane, STKPTR stock, const uint32_t* pTimes, int32_t nTimes, const BarRecord* pRecords,
             int32_t nRecords, int32_t nFirst, int32_t nShown, const RECT& rcPlot, double dBottomValue,
             double dTopValue, double dBarWidth, double dBarGap, bool bReversed = false);

    // Centre x of bar index i.
    int BarCentre(int i) const;
    // Bar offset from the first shown bar of screen x (toward zero).
    int BarOffset(int x) const;
    // The row of a value and the value at a row: the pane's own mapping, reversal included.
    int Row(double dValue) const;
    double ValueAt(double y) const;
    // The price a figure keeps for row y: a float that Row puts back on that row.
    float PriceAt(double y) const;
    // The row nOffset pixels from the bottom value's row toward the top value's.
    int OffsetRow(int nOffset) const;
    // Row y as the upright pane shows it (mirrored in the plot when the pane is reversed; its
    // own inverse): figures whose shape depends on up and down are worked out upright.
    int Upright(int y) const { return m_bReversed ? m_rcPlot.top + m_rcPlot.bottom - y : y; }

    int32_t m_nPane;
    STKPTR m_Stock;
    const uint32_t* m_pTimes;
    int32_t m_nTimes;
    const BarRecord* m_pRecords;
    int32_t m_nRecords;
    int32_t m_nFirst;
    int32_t m_nShown;
    RECT m_rcPlot;
    double m_dBottomValue;
    double m_dTopValue;
    double m_dBarWidth;
    double m_dBarGap;
    bool m_bReversed; // the top value at the bottom

private:
    // The pane the plot lies in: its title strip above the plot.
    RECT PaneRect() const;
};

// True when the points are at most 3 pixels apart in x and in y.
bool IsNearPoint(int x1, int y1, int x2, int y2);

class TLine;
// Asks for the text and font of a new text label; false keeps no label. Set by the
// chart that owns the figures; without one no label is placed.
typedef bool (*TextLabelAsker)(TLine* pLine);
void SetTextLabelAsker(TextLabelAsker pfnAsk);
// Asks the registered asker for a label into pLine; false without one. A label that already
// has its text when its anchor is placed is not asked again.
bool AskTextLabelFor(TLine* pLine);

class TLine {
public:
    TLine();
    virtual ~TLine();
    TLine(const TLine&) = delete;
    TLine& operator=(const TLine&) = delete;

    virtual void DrawHandle(const LinePoint* point, HDC hdc, const RECT* clip);
    virtual void DrawHandle(LinePoint point, HDC hdc, const RECT* clip);
    virtual void DrawSegment(const LinePoint* a, const LinePoint* b, HDC hdc, bool handles);
    virtual void DrawSegment(LinePoint a, LinePoint b, HDC hdc, bool handles);
    virtual void DrawDotSegment(const LinePoint* a, const LinePoint* b, HDC hdc, bool handles);
    virtual void DrawDotSegment(LinePoint a, LinePoint b, HDC hdc, bool handles);
    virtual void Draw(HDC hdc, bool handles);
    // Screen points of the anchors and the derived points from the anchors and the context;
    // nothing without bars. Run when the context or the figure changes; Draw only reads them.
    virtual void Recalc();
    virtual void Erase(HDC hdc, bool handles);
    virtual int HitTest(const POINT* pt);
    virtual bool ResetTracking();

    // The view's protocol.
    bool OnClick(int x, int y, HDC hdc);
    void Track(int x, int y, HDC hdc);
    void Complete(HDC hdc);
    void Offset(int x, int y);
    bool ClampToPane(POINT* pt, bool clamp) const;
    bool ClipToPane(LinePoint* p, const LinePoint& a, const LinePoint& b) const;
    COLORREF GetDrawColor(bool xorPen) const;

    // Derived points of the tools that have them.
    void CalcExtendedLine(LinePoint a0, LinePoint a1);
    void CalcParallelLines(LinePoint a0, LinePoint a1);
    void CalcGoldenLines(LinePoint a0, LinePoint a1);
    void CalcPercentLines(LinePoint a0, LinePoint a1);
    void CalcComplexPercentLines(LinePoint a0, LinePoint a1);
    void CalcRectangle(LinePoint a0, LinePoint a1);
    void CalcGannFan(LinePoint a0, LinePoint a1);
    void CalcSpeedResistance(LinePoint a0, LinePoint a1);
    void CalcRegressionBand();
    void CalcRegressionChannel();

    // Figures drawn from the anchors alone.
    void DrawTextLabel(HDC hdc);
    void DrawUpArrow(HDC hdc, const RECT* clip);
    void DrawDownArrow(HDC hdc, const RECT* clip);
    void DrawArrowGlyph(HDC hdc, const RECT* clip);
    void DrawHorizontal(HDC hdc);
    void DrawVertical(HDC hdc);
    void DrawUp45(HDC hdc);
    void DrawDown45(HDC hdc);

    // Extent of the label's text with its font (half the height wider when italic).
    SIZE MeasureLabel(HDC hdc) const;

    char m_szText[kLabelTextBytes];
    SIZE m_sizeText;
    LinePoint* m_pPoints;
    LinePoint* m_pDerived;
    POINT m_ptGrab;
    uint16_t m_uType;
    uint16_t m_uPointCount;
    uint16_t m_uDerivedCount;
    int16_t m_nState;
    int16_t m_nEditMode;
    uint8_t m_bHighlight;
    uint32_t m_uCurrent;
    CLineContext m_Context;
    int32_t m_nFontHeight;
    uint32_t m_uFontStyle;
    uint32_t m_crColor;
    char m_szFace[kLabelFaceBytes];

protected:
    // Sets the type and allocates the zero-filled anchors and derived points.
    void Init(unsigned uType, unsigned uPoints, unsigned uDerived);

private:
    // The solid and dotted pens of the segments while Draw runs, made on first use.
    HPEN SegmentPen(int iStyle);
    HPEN m_hDrawPens[2] = {nullptr, nullptr};
    bool m_bDrawing = false;

    void ComputeDerived();
    // Whether a placed figure shows: not without bars, nor a segment wholly beyond the plot.
    bool Shows() const;
    void DrawFigure(HDC hdc);
    bool HitBody(POINT pt) const;
    // The label's box for a text of the size, hanging from the anchor toward the lower prices.
    RECT LabelBox(SIZE size) const;
    // Whether pt is on the label or arrow glyph of a one-anchor mark.
    bool HitMark(POINT pt) const;
    void PlaceAnchor(unsigned i, int x, int y);
    void DrawLevels(HDC hdc, int nLevels, bool bInclusive, const char* const* labels, const bool* solid);
    void DrawLevelTexts(HDC hdc, int y, double value, const char* label);
    void DrawSine(HDC hdc);
    bool HitSine(POINT pt) const;
    void DrawArc(HDC hdc);
    bool HitArc(POINT pt) const;
    void DrawCycles(HDC hdc, bool bFibonacci);
    bool HitCycles(POINT pt, bool bFibonacci) const;
    void CalcRegression(bool bChannel);
};

#define LINE_TOOL_CLASS(name)                                                                                          \
    class name : public TLine {                                                                                        \
    public:                                                                                                            \
        name();                                                                                                        \
    };
LINE_TOOL_CLASS(DrawDDLINE)
LINE_TOOL_CLASS(DrawDOT_DOT)
LINE_TOOL_CLASS(DrawPLINE)
LINE_TOOL_CLASS(DrawSINLINE)
LINE_TOOL_CLASS(DrawGOLDLINE)
LINE_TOOL_CLASS(DrawPERLINE)
LINE_TOOL_CLASS(DrawARCLINE)
LINE_TOOL_CLASS(DrawRECTANGLE)
LINE_TOOL_CLASS(DrawGUNSLINE)
LINE_TOOL_CLASS(DrawFABCYCLELINE)
LINE_TOOL_CLASS(DrawCYCLELINE)
LINE_TOOL_CLASS(DrawSRLINE)
LINE_TOOL_CLASS(DrawLRZONE)
LINE_TOOL_CLASS(DrawLRCHANNEL)
LINE_TOOL_CLASS(DrawTEXT)
LINE_TOOL_CLASS(DrawUPARROW)
LINE_TOOL_CLASS(DrawDOWNARROW)
LINE_TOOL_CLASS(DrawTopLeftArrow)
LINE_TOOL_CLASS(DrawTopRightArrow)
LINE_TOOL_CLASS(DrawBottomLeftArrow)
LINE_TOOL_CLASS(DrawBottomRightArrow)
LINE_TOOL_CLASS(HorizontalLine)
LINE_TOOL_CLASS(VerticalLine)
LINE_TOOL_CLASS(AngularBisectorUp)
LINE_TOOL_CLASS(AngularBisectorDown)
LINE_TOOL_CLASS(DrawCOMPLEXPERLINE)
#undef LINE_TOOL_CLASS

// A new figure of the tool, placing, no anchors set; null for codes that name no figure.
TLine* CreateLineTool(unsigned uCode);

// Name the chart's tool tip shows for a figure of the code; empty for none.
const char* LineToolDisplayName(unsigned uCode);
