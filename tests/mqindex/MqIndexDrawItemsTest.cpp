// Drawing-function items painted at their bars: placement and clipping of texts and pictures,
// sticks, candles, bands, lines and the background items. The pane is 117 px high over 0 .. 100
// (row 117 - trunc(v)); bars 5 px wide after a 3 px gap (slot k: columns 8k + 3 .. 8k + 7,
// centre 8k + 5) unless a test says otherwise.
#include "PaintFixture.h"

#include "platform/core/PlatFile.h"
#include "support/ProgramFolder.h"
#include "support/TempFolder.h"

#include <QDir>

#include <climits>
#include <cstring>

using namespace painttest;

namespace {

constexpr COLORREF kInk = RGB(0, 0, 255);
const RECT kPane{0, 0, 200, 117};

int Row(double v)
{
    return 117 - static_cast<int>(v);
}

// The label font the painter selects (font scheme entry 5 as the fixture sets it).
SIZE TextSize(const char* pszText)
{
    HDC hdc = CreateCompatibleDC(nullptr);
    HFONT hFont = CreateFont(12, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0, "Arial");
    HFONT hOld = SelectObject(hdc, hFont);
    SIZE size{};
    GetTextExtentPoint32(hdc, pszText, static_cast<int>(std::strlen(pszText)), &size);
    SelectObject(hdc, hOld);
    DeleteObject(hFont);
    DeleteDC(hdc);
    return size;
}

// The box of the pixels of one colour (empty when none).
QRect BoxOf(const CANVAS_DIB& canvas, COLORREF cr)
{
    QRect rc;
    for (int y = 0; y < canvas.dib.m_nHeight; y++)
        for (int x = 0; x < canvas.dib.m_nWidth; x++)
            if (canvas.At(x, y) == cr)
                rc = rc.united(QRect(x, y, 1, 1));
    return rc;
}

// A program folder with the icons and pictures of the configuration folder.
struct PICTURES {
    PICTURES()
        : sFormerFolder(QDir::currentPath())
    {
        EXPECT_TRUE(EnterProgramFolder(tree));
        QDir().mkpath(QString::fromStdString(tree.Native("cfg/Icon")));
        QDir().mkpath(QString::fromStdString(tree.Native("cfg/Bmp")));
    }
    // A picture of one colour with a magenta square in its top-left corner.
    void Write(const std::string& relative, int cx, int cy, QColor color)
    {
        QImage image(cx, cy, QImage::Format_RGB32);
        image.fill(color);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 3; x++)
                image.setPixel(x, y, qRgb(255, 0, 255));
        EXPECT_TRUE(image.save(QString::fromStdString(tree.Native(relative)), "BMP"));
    }
    ~PICTURES() { QDir::setCurrent(sFormerFolder); }
    PICTURES(const PICTURES&) = delete;
    PICTURES& operator=(const PICTURES&) = delete;
    QString sFormerFolder;
    CTempFolder tree;
};

} // namespace

using DrawItemsTest = PaintTest;

TEST_F(DrawItemsTest, TextsAreAlignedAtTheirAnchorAndCutAtThePane)
{
    const SIZE size = TextSize("HELLO");
    ASSERT_GT(size.cx, 10);
    struct CASE {
        DWORD dwAlign;
        int nLeft; // expected box left for the anchor (45, 67)
        int nTop;
    } const cases[] = {
        {0x00010001, 45 - size.cx / 2, 67 - size.cy / 2},
        {0x00010002, 45 - size.cx - 2, 67 - size.cy / 2},
        {0x00020000, 48, 67 - size.cy - 2},
        {0x00000000, 48, 70},
    };
    for (const CASE& c : cases) {
        TEST_INDEX t(6);
        CMqIndexDraw* pDraw = t.AddItem(DK_DRAWTEXT, {{0, 0, 0, 0, 0, 50}}, kInk, {false, false, false, false, false, true});
        std::strcpy(pDraw->m_szText, "HELLO");
        pDraw->m_dwAlign = c.dwAlign;
        CANVAS_DIB canvas(200, 130);
        t.Draw(canvas, kPane, 5, 3, 0, 100);
        const QRect rcInk = BoxOf(canvas, kInk);
        // The anchor square.
        for (int y = 66; y <= 68; y++)
            for (int x = 44; x <= 46; x++)
                EXPECT_EQ(canvas.At(x, y), kInk);
        // The glyphs stay inside the box (with the anchor square) and reach near its edges.
        const QRect rcBox = QRect(c.nLeft, c.nTop, size.cx, size.cy).united(QRect(44, 66, 3, 3));
        EXPECT_TRUE(rcBox.contains(rcInk)) << std::hex << c.dwAlign << " ink " << rcInk.x() << "," << rcInk.y() << " "
                                          << rcInk.width() << "x" << rcInk.height();
        EXPECT_LE(std::abs(rcInk.left() - rcBox.left()), 3) << std::hex << c.dwAlign;
        EXPECT_LE(std::abs(rcInk.right() - rcBox.right()), 3) << std::hex << c.dwAlign;
    }

    // Anchored near the right edge: cut there, nothing beyond the pane.
    TEST_INDEX edge(25);
    std::vector<double> values(25, 50);
    CMqIndexDraw* pDraw = edge.AddItem(DK_DRAWTEXT, {values}, kInk);
    std::strcpy(pDraw->m_szText, "HELLO");
    CANVAS_DIB canvas(260, 130);
    edge.Draw(canvas, kPane, 5, 3, 0, 100);
    EXPECT_EQ(canvas.Count(kInk, 200, 0, 260, 130), 0);
    EXPECT_GT(canvas.Count(kInk, 190, 0, 200, 130), 0);
}

TEST_F(DrawItemsTest, NumbersPrintWithTruncatedDecimals)
{
    TEST_INDEX t(2);
    CMqIndexDraw* pDraw = t.AddItem(DK_DRAWNUMBER, {{50, 50}, {3.14159, 12.5}, {2.9, 0}}, kInk, {true, false});
    CANVAS_DIB canvas(200, 130);
    t.Draw(canvas, kPane, 5, 3, 0, 100);
    EXPECT_STREQ(pDraw->m_szText, "3.14");
    EXPECT_GT(canvas.Count(kInk), 5);
    EXPECT_EQ(canvas.Count(kInk, 0, 0, 200, 50), 0);
}

TEST_F(DrawItemsTest, SticksSpanTheirShareOfTheSlot)
{
    struct CASE {
        double dWidth, dEmpty;
        int nLeft, nRight; // columns covered
        bool bHollow;
    } const cases[] = {{4, 0, 0, 7, false}, {2, 0, 2, 5, false}, {4, 1, 0, 7, true}};
    for (const CASE& c : cases) {
        TEST_INDEX t(1);
        t.AddItem(DK_STICKLINE, {{60}, {30}, {c.dWidth}, {c.dEmpty}}, kInk);
        CANVAS_DIB canvas(200, 130);
        t.Draw(canvas, kPane, 8, 0, 0, 100);
        EXPECT_EQ(BoxOf(canvas, kInk), QRect(QPoint(c.nLeft, Row(60)), QPoint(c.nRight, Row(30))));
        EXPECT_EQ(canvas.At((c.nLeft + c.nRight) / 2, 70), c.bHollow ? kBackground : kInk);
    }
    // Equal prices: one row.
    TEST_INDEX flat(1);
    flat.AddItem(DK_STICKLINE, {{50}, {50}, {4}, {0}}, kInk);
    CANVAS_DIB canvas(200, 130);
    flat.Draw(canvas, kPane, 8, 0, 0, 100);
    EXPECT_EQ(BoxOf(canvas, kInk), QRect(0, Row(50), 8, 1));
}

TEST_F(DrawItemsTest, CandlesFromFourArrays)
{
    TEST_INDEX t(2);
    // Bar 0 rises 40 -> 60 (high 70, low 20), bar 1 falls 60 -> 40.
    t.AddItem(DK_DRAWKLINE, {{70, 70}, {40, 60}, {20, 20}, {60, 40}}, 0xFFFFFFFF);
    g_nKLineMode = 1;
    CANVAS_DIB canvas(200, 130);
    t.Draw(canvas, kPane, 5, 3, 0, 100);
    EXPECT_EQ(canvas.At(3, Row(60)), kRising);
    EXPECT_EQ(canvas.At(5, 65), kBackground) << "hollow rising body";
    EXPECT_EQ(canvas.At(5, Row(70)), kRising);
    EXPECT_EQ(canvas.At(5, Row(20)), kRising);
    EXPECT_EQ(canvas.At(5, Row(20) + 1), kBackground);
    EXPECT_EQ(canvas.At(13, 65), kFalling);
    EXPECT_EQ(canvas.At(13, Row(70) - 1), kBackground);
}

TEST_F(DrawItemsTest, BandsFillBetweenCrossingCurvesFromTheSecondBar)
{
    TEST_INDEX t(2);
    t.AddItem(DK_FILLRGN, {{20, 80}, {80, 20}}, kInk);
    // The first visible bar has no previous bar in view.
    CANVAS_DIB first(200, 130);
    t.index.DrawIndexCurves(&first.dib, &kPane, 1, 1, t.times.data(), 2, t.bars.data(), 2, 5, 3, 0, 100, false, false,
        false, NAN);
    EXPECT_EQ(first.CountNot(kBackground), 0);

    CANVAS_DIB canvas(200, 130);
    t.Draw(canvas, kPane, 5, 3, 0, 100);
    // Columns 5 .. 13 between the centres, each from one edge to the other: wide at both
    // ends, narrow where they cross in the middle.
    for (int y = Row(80); y <= Row(20); y++) {
        EXPECT_EQ(canvas.At(5, y), kInk) << y;
        EXPECT_EQ(canvas.At(13, y), kInk) << y;
    }
    EXPECT_LT(canvas.Count(kInk, 9, 0, 10, 130), 20);
    EXPECT_GT(canvas.Count(kInk, 9, 0, 10, 130), 0);
    EXPECT_EQ(canvas.Count(kInk, 0, 0, 5, 130), 0);
    EXPECT_EQ(canvas.Count(kInk, 14, 0, 200, 130), 0);
}

TEST_F(DrawItemsTest, PartLinesColourBySegmentAndDots)
{
    TEST_INDEX t(3);
    t.AddItem(DK_PARTLINE, {{20, 40, 60}}, kInk, {true, false, true});
    CANVAS_DIB canvas(200, 130);
    t.Draw(canvas, kPane, 5, 3, 0, 100);
    // Only the segment ending at bar 2 (from bar 1's point).
    EXPECT_EQ(canvas.Count(kInk, 0, 0, 13, 130), 0);
    EXPECT_EQ(canvas.At(13, Row(40)), kInk);
    EXPECT_EQ(canvas.At(21, Row(60)), kBackground) << "the end point is left out";

    TEST_INDEX dots(2);
    CMqIndexDraw* pDraw = dots.AddItem(DK_PARTLINE, {{50, 50}}, kInk);
    pDraw->m_byStyle = VS_CIRCLEDOT;
    CANVAS_DIB ring(200, 130);
    dots.Draw(ring, kPane, 5, 3, 0, 100);
    EXPECT_EQ(ring.Count(kInk), 12) << "one ring at the second bar only";
    EXPECT_EQ(ring.At(13 + 2, 67), kInk);
}

TEST_F(DrawItemsTest, PolylineEntersFromTheLeftEdge)
{
    // Points at bars 0 (value 10) and 5 (value 90); the window starts at bar 3, so the first
    // point lies 3 slots left of the pane.
    TEST_INDEX t(8);
    std::vector<double> values{10, 0, 0, 0, 0, 90, 0, 0};
    t.AddItem(DK_POLYLINE, {values}, kInk, {true, false, false, false, false, true, false, false});
    const RECT rcPane{20, 0, 220, 117};
    CANVAS_DIB canvas(240, 130);
    t.Draw(canvas, rcPane, 5, 3, 0, 100, false, 3);
    // From the pane's left edge to the point of bar 5 (slot 2, centre 20 + 21).
    EXPECT_EQ(canvas.Count(kInk, 0, 0, 20, 130), 0);
    EXPECT_GT(canvas.Count(kInk, 20, 0, 21, 130), 0);
    const int x0 = 20 + static_cast<int>(3 - 3 * 8 + 2.5), y0 = Row(10), x1 = 41, y1 = Row(90);
    ASSERT_EQ(x0, 2);
    const double dSlope = double(y1 - y0) / (x1 - x0);
    const int yEdge = static_cast<int>(y1 - (x1 - 20) * dSlope);
    EXPECT_EQ(canvas.At(20, yEdge), kInk);
    EXPECT_EQ(canvas.At(41, y1), kBackground) << "the end point is left out";

    // A point below the pane is not drawn to, but the next segment starts from it.
    TEST_INDEX below(3);
    CMqIndexDraw* pDraw = below.AddItem(DK_POLYLINE, {{50, -500, 50}}, kInk);
    CANVAS_DIB under(200, 130);
    below.Draw(under, kPane, 5, 3, 0, 100);
    EXPECT_EQ(under.Count(kInk, 0, 0, 12, 130), 0);
    EXPECT_GT(under.Count(kInk, 14, 60, 21, 118), 0);
    EXPECT_EQ(pDraw->m_nLastX, 21);
}

TEST_F(DrawItemsTest, GradientBackgroundRunsBetweenItsColours)
{
    struct CASE {
        int nDirection;
        bool bDrawn;
    } const cases[] = {{0, true}, {1, true}, {2, false}};
    for (const CASE& c : cases) {
        TEST_INDEX t(4);
        const std::string text = "DRAWGBK(C>0,255,16711680," + std::to_string(c.nDirection) + ");";
        ASSERT_TRUE(t.index.CompileFormula(text.c_str(), MQ_MODE_LOADING)) << t.index.GetCompileErrorText();
        CANVAS_DIB canvas(200, 130);
        t.index.DrawBackground(canvas.dib.m_hDC, &kPane, 0, 4, t.times.data(), 4, t.bars.data(), 4, false);
        if (!c.bDrawn) {
            EXPECT_EQ(canvas.CountNot(kBackground), 0);
            continue;
        }
        if (c.nDirection == 0) {
            EXPECT_EQ(canvas.At(1, 17), RGB(255, 0, 0));
            EXPECT_EQ(canvas.At(1, 116), RGB(255, 0, 0));
            EXPECT_EQ(canvas.At(1, 16), kBackground);
            const COLORREF crRight = canvas.At(198, 50);
            EXPECT_LT(GetRValue(crRight), 5);
            EXPECT_GT(GetBValue(crRight), 250);
            EXPECT_EQ(canvas.At(199, 50), kBackground);
            EXPECT_EQ(canvas.At(0, 50), kBackground);
        } else {
            EXPECT_EQ(canvas.At(1, 17), RGB(255, 0, 0));
            EXPECT_EQ(canvas.At(198, 17), RGB(255, 0, 0));
            EXPECT_GT(GetBValue(canvas.At(100, 116)), 250);
        }
    }
    // The condition is read at the last visible bar only.
    TEST_INDEX last(4);
    ASSERT_TRUE(last.index.CompileFormula("DRAWGBK(C<15,255,255,0);", MQ_MODE_LOADING));
    last.bars[3].m_uClose = 2000;
    CANVAS_DIB canvas(200, 130);
    last.index.DrawBackground(canvas.dib.m_hDC, &kPane, 0, 4, last.times.data(), 4, last.bars.data(), 4, false);
    EXPECT_EQ(canvas.CountNot(kBackground), 0);
    CANVAS_DIB earlier(200, 130);
    last.index.DrawBackground(earlier.dib.m_hDC, &kPane, 0, 3, last.times.data(), 4, last.bars.data(), 4, false);
    EXPECT_GT(earlier.Count(RGB(255, 0, 0)), 1000);
}

TEST_F(DrawItemsTest, IconsAndPicturesLoadOnceFromTheConfigurationFolder)
{
    PICTURES pictures;
    pictures.Write("cfg/Icon/Icon1.bmp", 10, 10, QColor(0, 200, 0));
    pictures.Write("cfg/Icon/Icon14.bmp", 12, 12, QColor(200, 200, 0));
    pictures.Write("cfg/Bmp/up.bmp", 8, 6, QColor(0, 100, 100));
    pictures.Write("cfg/Bmp/UP.BMP", 8, 6, QColor(100, 0, 100));
    pictures.Write("cfg/secret.bmp", 8, 6, QColor(10, 10, 10));

    struct CASE {
        DWORD dwKind;
        UINT uIcon;
        const char* szName;
        COLORREF crExpected; // COLORREF of the picture's colour; 0: nothing drawn
    } const cases[] = {
        {DK_DRAWICON, 0, nullptr, RGB(0, 200, 0)},
        {DK_DRAWICON, 20, nullptr, RGB(200, 200, 0)},
        {DK_DRAWBMP, 0, "up", RGB(0, 100, 100)},
        {DK_DRAWBMP, 0, "UP.BMP", RGB(100, 0, 100)},
        {DK_DRAWBMP, 0, "..\\secret", 0},
        {DK_DRAWBMP, 0, "../cfg/secret", 0},
        {DK_DRAWBMP, 0, "missing", 0},
    };
    for (const CASE& c : cases) {
        TEST_INDEX t(2);
        CMqIndexDraw* pDraw = t.AddItem(c.dwKind, {{50, 50}}, kInk, {false, true});
        if (c.szName)
            std::strcpy(pDraw->m_szText, c.szName);
        else
            std::memcpy(pDraw->m_szText, &c.uIcon, sizeof c.uIcon);
        CANVAS_DIB canvas(200, 130);
        t.Draw(canvas, kPane, 5, 3, 0, 100);
        if (!c.crExpected) {
            EXPECT_EQ(canvas.CountNot(kBackground), 0) << (c.szName ? c.szName : "");
            EXPECT_EQ(pDraw->m_hBitmap, nullptr);
            continue;
        }
        const QRect rc = BoxOf(canvas, c.crExpected);
        ASSERT_FALSE(rc.isEmpty()) << (c.szName ? c.szName : "icon");
        // Centred on (13, 67); the icons' magenta corner is see-through.
        EXPECT_EQ(rc.left(), 13 - rc.width() / 2);
        EXPECT_EQ(rc.top(), 67 - rc.height() / 2);
        EXPECT_EQ(canvas.At(rc.left(), rc.top()), c.dwKind == DK_DRAWICON ? kBackground : RGB(255, 0, 255));
        EXPECT_NE(pDraw->m_hBitmap, nullptr);
    }
}

TEST_F(DrawItemsTest, BackgroundPictureNeedsItsConditionAtTheLastBar)
{
    PICTURES pictures;
    pictures.Write("cfg/Bmp/back.bmp", 300, 300, QColor(0, 0, 120));
    TEST_INDEX t(4);
    ASSERT_TRUE(t.index.CompileFormula("DRAWBKBMP(C>15,'back');", MQ_MODE_LOADING)) << t.index.GetCompileErrorText();
    t.bars[3].m_uClose = 2000;
    CANVAS_DIB canvas(240, 130);
    t.index.DrawBackground(canvas.dib.m_hDC, &kPane, 0, 4, t.times.data(), 4, t.bars.data(), 4, false);
    // From (1, 17) to the pane, one column narrower.
    EXPECT_EQ(BoxOf(canvas, RGB(0, 0, 120)), QRect(QPoint(1, 17), QPoint(198, 116)));
    CANVAS_DIB none(240, 130);
    t.index.DrawBackground(none.dib.m_hDC, &kPane, 0, 3, t.times.data(), 4, t.bars.data(), 4, false);
    EXPECT_EQ(none.CountNot(kBackground), 0);
}

TEST_F(DrawItemsTest, BackgroundsFollowTheChainOnlyWhereTheSeriesMeetsTheWindow)
{
    TEST_INDEX t(4);
    CMqIndex* pNext = t.Chain(1);
    ASSERT_TRUE(pNext->CompileFormula("DRAWGBK(1,255,255,1);", MQ_MODE_LOADING)) << pNext->GetCompileErrorText();
    CANVAS_DIB alone(200, 130), chained(200, 130), outside(200, 130);
    t.index.DrawBackground(alone.dib.m_hDC, &kPane, 0, 4, t.times.data(), 4, t.bars.data(), 4, false);
    EXPECT_EQ(alone.CountNot(kBackground), 0);
    t.index.DrawBackground(chained.dib.m_hDC, &kPane, 0, 4, t.times.data(), 4, t.bars.data(), 4, true);
    EXPECT_EQ(BoxOf(chained, RGB(255, 0, 0)), QRect(QPoint(1, 17), QPoint(198, 116)));
    // A series that ends before the window draws nothing, its chain neither.
    std::vector<PackedDateTime> later = t.times;
    for (PackedDateTime& tm : later)
        tm = PackDateTime(2015, 6, DateTimeDay(tm));
    t.index.DrawBackground(outside.dib.m_hDC, &kPane, 0, 4, later.data(), 4, t.bars.data(), 4, true);
    EXPECT_EQ(outside.CountNot(kBackground), 0);
}
