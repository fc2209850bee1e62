// Pictures of every style and drawing item at several zoom levels, written as PNGs beside the
// test for a person to look at. Each picture is also checked to hold what it shows.
#include "PaintFixture.h"

#include "support/GdiProbe.h"

#include <string>

using namespace painttest;

namespace {

// Width of a bar and of the gap after it, in pixels. Their sum is the space for one bar and
// decides how many bars fit in a pane; szName ends up in the picture's file name.
struct ZOOM {
    double dWidth, dGap;
    const char* szName;
};
// One bar takes 1, 4, 9 or 25 pixels, as the names say. A pane of 400 pixels then has room for
// 400, 100, 44 or 16 bars, the first cut down to the 120 there are.
const ZOOM kZooms[] = {{0.5, 0.5, "z1"}, {3, 1, "z4"}, {7, 2, "z9"}, {19, 6, "z25"}};

constexpr int kPaneWidth = 400, kPaneHeight = 160;

// One pane per style over a random walk; the candles' own bars give every style its values.
void DrawStyle(CANVAS_DIB& canvas, const RECT& rc, BYTE byStyle, const ZOOM& z, bool bSelected, bool bReversed)
{
    // A fixed seed gives the same walk at every zoom, so the pictures can be compared with each
    // other.
    std::vector<BarRecord> bars = RandomBars(120, 11);
    TEST_INDEX t(bars);
    std::vector<double> closes = Closes(bars), diffs;
    // The first bar has no bar before it and gets 0. The differences have both signs, which the
    // closes alone would not give VS_COLORSTICK.
    for (size_t i = 0; i < closes.size(); i++)
        diffs.push_back(i ? closes[i] - closes[i - 1] : 0);
    switch (byStyle) {
    case VS_KSTICK:
    case VS_BARSTICK:
        t.AddBars(byStyle);
        break;
    case VS_TOWERSTICK: {
        std::vector<TOWER_RECORD> towers;
        for (UINT i = 0; i < bars.size(); i++)
            towers.push_back({i % 7, bars[i].m_uHigh, bars[i].m_uOpen, bars[i].m_uClose, bars[i].m_uLow});
        t.AddTowers(towers);
        break;
    }
    case VS_COLORSTICK:
        t.AddValues(byStyle, diffs);
        break;
    case VS_VOLSTICK: {
        std::vector<double> volumes;
        for (const BarRecord& bar : bars)
            volumes.push_back(bar.m_fVolume);
        t.AddValues(byStyle, volumes);
        break;
    }
    default:
        // The remaining styles draw the closes as one line of values; only VS_POINTDOT gets 3
        // instead of 1 as the last argument, so that its dots can be seen.
        t.AddValues(byStyle, closes, RGB(0, 0, 200), true, byStyle == VS_POINTDOT ? 3 : 1);
        break;
    }
    t.index.m_bSelected = bSelected ? 1 : 0;
    const UINT uVisible = std::min<UINT>(t.Count(), static_cast<UINT>(kPaneWidth / (z.dWidth + z.dGap)));
    // The window ends at the last bar, as a chart does, so a closer zoom shows a later and shorter
    // part of the walk.
    const UINT uFirst = t.Count() - uVisible;
    double dMin = 0, dMax = 0;
    // The range has to be known before the labels and curves are drawn, as both are scaled by it.
    // A failed ASSERT leaves only this helper; the test goes on with the next pane.
    ASSERT_TRUE(t.index.GetValueRange(&rc, uFirst, uVisible, t.times.data(), t.Count(), t.bars.data(), t.Count(), &dMin,
        &dMax, bReversed, true));
    const RECT rcLabels{rc.right, rc.top, rc.right + 60, rc.bottom};
    t.index.DrawAxisLabels(&canvas.dib, &rc, &rcLabels, dMin, dMax, 0, 0, true, bReversed);
    t.index.DrawIndexCurves(&canvas.dib, &rc, uFirst, uVisible, t.times.data(), t.Count(), t.bars.data(), t.Count(),
        z.dWidth, z.dGap, dMin, dMax, bReversed, true, true, NAN);
}

// The drawing items over the same walk.
void DrawItems(CANVAS_DIB& canvas, const RECT& rc, const ZOOM& z)
{
    std::vector<BarRecord> bars = RandomBars(120, 5);
    TEST_INDEX t(bars);
    std::vector<double> closes = Closes(bars), highs, lows, opens, ups, downs, widths, empties;
    std::vector<bool> every5, every9;
    for (UINT i = 0; i < bars.size(); i++) {
        // The bars hold prices as whole hundredths; divided by 100 they are on the same scale as
        // the closes.
        highs.push_back(bars[i].m_uHigh / 100.0);
        lows.push_back(bars[i].m_uLow / 100.0);
        opens.push_back(bars[i].m_uOpen / 100.0);
        ups.push_back(closes[i] + 3);
        // The sine adds between -6 and 6, so the lower edge runs from 9 below the close to 3 above
        // it. It can touch the upper edge, which is always 3 above, but not cross it, and the
        // filled band swells and narrows.
        downs.push_back(closes[i] - 3 + 2 * std::sin(i / 3.0) * 3);
        widths.push_back(2);
        // Alternates between 0 and 1, so neighbouring sticks show both ways of drawing.
        empties.push_back(i % 2);
        // Conditions that hold only on some bars, so that the picture also shows bars where an
        // item draws nothing.
        every5.push_back(i % 5 == 0);
        every9.push_back(i % 9 == 0);
    }
    t.AddItem(DK_FILLRGN, {ups, downs}, RGB(200, 230, 255));
    t.AddItem(DK_DRAWKLINE, {highs, opens, lows, closes}, 0xFFFFFFFF);
    t.AddItem(DK_STICKLINE, {ups, downs, widths, empties}, RGB(0, 150, 0), every5);
    CMqIndexDraw* pPart = t.AddItem(DK_PARTLINE, {ups}, RGB(200, 0, 200));
    pPart->m_uLineThick = 2;
    t.AddItem(DK_POLYLINE, {downs}, RGB(0, 0, 0), every9);
    CMqIndexDraw* pText = t.AddItem(DK_DRAWTEXT, {highs}, RGB(0, 0, 180), every9);
    std::strcpy(pText->m_szText, "B");
    pText->m_dwAlign = 0x00020001;
    t.AddItem(DK_DRAWNUMBER, {lows, lows, widths}, RGB(120, 60, 0), every9);
    const UINT uVisible = std::min<UINT>(t.Count(), static_cast<UINT>(kPaneWidth / (z.dWidth + z.dGap)));
    const UINT uFirst = t.Count() - uVisible;
    double dMin = 0, dMax = 0;
    ASSERT_TRUE(t.index.GetValueRange(&rc, uFirst, uVisible, t.times.data(), t.Count(), t.bars.data(), t.Count(), &dMin,
        &dMax, false, true));
    const RECT rcLabels{rc.right, rc.top, rc.right + 60, rc.bottom};
    t.index.DrawAxisLabels(&canvas.dib, &rc, &rcLabels, dMin, dMax, 0, 0, true, false);
    t.index.DrawIndexCurves(&canvas.dib, &rc, uFirst, uVisible, t.times.data(), t.Count(), t.bars.data(), t.Count(),
        z.dWidth, z.dGap, dMin, dMax, false, true, true, NAN);
}

} // namespace

using GalleryTest = PaintTest;

TEST_F(GalleryTest, EveryStyleAndItemAtEveryZoom)
{
    g_bAntiAlias = 1;
    struct STYLE {
        BYTE byStyle;
        const char* szName;
    } const styles[] = {
        {VS_KSTICK, "KSTICK"}, {VS_BARSTICK, "BARSTICK"}, {VS_TOWERSTICK, "TOWERSTICK"}, {VS_LINE, "LINE"},
        {VS_COLORSTICK, "COLORSTICK"}, {VS_VOLSTICK, "VOLSTICK"}, {VS_STICK, "STICK"}, {VS_CIRCLEDOT, "CIRCLEDOT"},
        {VS_POINTDOT, "POINTDOT"}, {VS_CROSSDOT, "CROSSDOT"}, {VS_SSL_MIRQINTERNAL, "SSL_MIRQINTERNAL"},
    };
    // Two rows more than there are styles: one for reversed candles and one for the drawing items.
    // With 11 styles that makes 13 rows, 2080 pixels high.
    const int nRows = static_cast<int>(std::size(styles)) + 2;
    for (const ZOOM& z : kZooms) {
        // The extra 60 pixels on the right hold the axis labels. The counts below stop at
        // kPaneWidth, so labels alone cannot satisfy them.
        CANVAS_DIB canvas(kPaneWidth + 60, nRows * kPaneHeight, RGB(0, 0, 0));
        // Must be the colour the canvas was filled with, since each pixel of another colour counts
        // as drawn.
        ColorScheme[CLR_BACKGROUND] = RGB(0, 0, 0);
        int nRow = 0;
        for (const STYLE& s : styles) {
            const RECT rc{0, nRow * kPaneHeight, kPaneWidth, (nRow + 1) * kPaneHeight - 2};
            // All panes share one canvas, so what is already in this area is counted first and
            // only new pixels are credited to the style.
            const int nBefore = canvas.CountNot(RGB(0, 0, 0), 0, rc.top + 17, kPaneWidth, rc.bottom);
            DrawStyle(canvas, rc, s.byStyle, z, s.byStyle == VS_LINE, false);
            EXPECT_GT(canvas.CountNot(RGB(0, 0, 0), 0, rc.top + 17, kPaneWidth, rc.bottom), nBefore + 20)
                << s.szName << " " << z.szName;
            nRow++;
        }
        const RECT rcReversed{0, nRow * kPaneHeight, kPaneWidth, (nRow + 1) * kPaneHeight - 2};
        // Candles on a reversed axis, selected, for the eye; only their value range is checked,
        // inside DrawStyle.
        DrawStyle(canvas, rcReversed, VS_KSTICK, z, true, true);
        nRow++;
        const RECT rcItems{0, nRow * kPaneHeight, kPaneWidth, (nRow + 1) * kPaneHeight - 2};
        DrawItems(canvas, rcItems, z);
        EXPECT_GT(canvas.CountNot(RGB(0, 0, 0), 0, rcItems.top + 17, kPaneWidth, rcItems.bottom), 500) << z.szName;
        // The EXPECT checks above do not stop the test, so the picture is written even when a
        // style fails and can be looked at to see why.
        SaveTestPicture(canvas.Image(), (std::string("indicator-styles-") + z.szName + ".png").c_str());
    }
}
