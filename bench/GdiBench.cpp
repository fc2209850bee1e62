// The drawing context's line and text calls against plain QPainter calls on the same image;
// XOR lines against a plain loop that inverts the same pixels.
#include "platform/core/GbkCodec.h"
#include "platform/gdi/Gdi.h"

#include <benchmark/benchmark.h>

#include "BenchRun.h"

#include <QFontMetrics>
#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

const int kWidth = 800;
const int kHeight = 600;

// Fonts need a GUI application; the benchmark main does not make one.
void NeedApplication()
{
    // Created once and never deleted, so it outlives every benchmark that draws text.
    static QGuiApplication* s_pApp = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int s_argc = 1;
        static char s_szName[] = "bench_GdiBench";
        static char* s_argv[] = {s_szName, nullptr};
        return new QGuiApplication(s_argc, s_argv);
    }();
    (void)s_pApp;
}

struct SEGMENT {
    int x1, y1, x2, y2;
};

// Lines of a chart: curves of short segments, long diagonals, grid rows and sticks.
std::vector<SEGMENT> Segments()
{
    // The fixed seed repeats the same lines on each run, so timings stay comparable. Changing the
    // order of the random calls changes every later segment.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> x(0, kWidth - 1), y(0, kHeight - 1), step(-12, 12);
    std::vector<SEGMENT> a;
    int cx = 0, cy = kHeight / 2;
    for (int i = 0; i < 600; i++) { // a curve
        // x moves on by 1 and 2 in turn, 900 pixels over 600 steps, so it wraps once: from 799 the
        // next point is (799 + 1 + 1) % 800 = 1, and that segment runs back across the image.
        const int nx = (cx + 1 + i % 2) % kWidth, ny = std::clamp(cy + step(random), 0, kHeight - 1);
        a.push_back({cx, cy, nx, ny});
        cx = nx;
        cy = ny;
    }
    for (int i = 0; i < 100; i++)
        a.push_back({x(random), y(random), x(random), y(random)});
    // Ends at x = kWidth, one past the last column, because LineTo leaves out its end point; the
    // row is then covered up to pixel 799.
    for (int i = 0; i < 30; i++)
        a.push_back({0, i * 20, kWidth, i * 20});
    for (int i = 0; i < 300; i++)
        a.push_back({i * 2 + 100, kHeight - 1, i * 2 + 100, y(random)});
    return a;
}

// Built on the first call and then shared, so both sides of a pair walk the same segments and
// later iterations pay nothing for making them.
const std::vector<SEGMENT>& TheSegments()
{
    static const std::vector<SEGMENT> s_a = Segments();
    return s_a;
}

// Pen, mode and DC are set up outside the timed loop, which leaves only the MoveToEx and LineTo
// calls to be measured. The surface is declared before the DC and must outlive it.
void LinesOurs(BenchState& state, int iStyle, int iRop2)
{
    NeedApplication();
    CSurface surface(kWidth, kHeight);
    HDC hdc = CreateSurfaceDC(&surface);
    HPEN hPen = CreatePen(iStyle, 1, RGB(255, 255, 255));
    HPEN hOld = SelectObject(hdc, hPen);
    SetROP2(hdc, iRop2);
    // Keeps the gaps of a dotted pen unpainted instead of filling them with the background colour,
    // as QPainter does with a dashed pen.
    SetBkMode(hdc, TRANSPARENT);
    for (auto _ : state) {
        for (const SEGMENT& s : TheSegments()) {
            MoveToEx(hdc, s.x1, s.y1, nullptr);
            LineTo(hdc, s.x2, s.y2);
        }
        benchmark::DoNotOptimize(surface.Image().constBits());
    }
    // The old pen goes back first, since a pen should not be deleted while it is selected into a
    // DC.
    SelectObject(hdc, hOld);
    DeleteObject(hPen);
    DeleteSurfaceDC(hdc);
}

void LinesRef(BenchState& state, bool bDotted)
{
    NeedApplication();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    QPen pen(Qt::white, 1, Qt::SolidLine, Qt::FlatCap);
    // Dash lengths count in pen widths, so at width 1 this is 3 pixels on and 3 off. The flat cap
    // matters here: a square cap would lengthen each dash and narrow the gaps.
    if (bDotted)
        pen.setDashPattern({3, 3});
    p.setPen(pen);
    for (auto _ : state) {
        for (const SEGMENT& s : TheSegments())
            p.drawLine(s.x1, s.y1, s.x2, s.y2);
        benchmark::DoNotOptimize(image.constBits());
    }
}

void LineToOurs(BenchState& state)
{
    LinesOurs(state, PS_SOLID, R2_COPYPEN);
}
void LineToRef(BenchState& state)
{
    LinesRef(state, false);
}
void DottedLineOurs(BenchState& state)
{
    LinesOurs(state, PS_DOT, R2_COPYPEN);
}
void DottedLineRef(BenchState& state)
{
    LinesRef(state, true);
}
// XOR with white inverts what is there, so a second pass over the same segments undoes the first,
// and the image alternates between two states from one iteration to the next.
void XorLineOurs(BenchState& state)
{
    LinesOurs(state, PS_SOLID, R2_XORPEN);
}
// The same segments as XOR lines in a plain loop: each pixel of a segment, its end point
// left out as LineTo does, inverted in the image where it falls inside.
void XorLineRef(BenchState& state)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    uchar* pBits = image.bits();
    // In bytes, which is why the row offset is added to the uchar pointer before the cast to QRgb.
    const qsizetype nStride = image.bytesPerLine();
    for (auto _ : state) {
        for (const SEGMENT& s : TheSegments()) {
            // dy is kept negative so that one error term serves both axes. From (0,0) to (3,1), dx
            // = 3, dy = -1 and err = 2; the loop inverts (0,0), (1,0) and (2,1), then stops at
            // (3,1) without touching it.
            const int dx = std::abs(s.x2 - s.x1), dy = -std::abs(s.y2 - s.y1);
            const int sx = s.x1 < s.x2 ? 1 : -1, sy = s.y1 < s.y2 ? 1 : -1;
            int x = s.x1, y = s.y1, err = dx + dy;
            // A segment of zero length ends at once and inverts nothing.
            while (x != s.x2 || y != s.y2) {
                // A negative coordinate becomes a huge unsigned number, so one comparison checks
                // both bounds. The mask leaves the top byte of the pixel alone.
                if (unsigned(x) < unsigned(kWidth) && unsigned(y) < unsigned(kHeight))
                    reinterpret_cast<QRgb*>(pBits + y * nStride)[x] ^= 0x00ffffff;
                // Both tests use this one value, taken before err changes, so a single pass can
                // step in x and y together and move diagonally.
                const int e2 = 2 * err;
                if (e2 >= dy) {
                    err += dy;
                    x += sx;
                }
                if (e2 <= dx) {
                    err += dx;
                    y += sy;
                }
            }
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}

// Quote texts as a board or an axis writes them.
std::vector<std::string> Labels()
{
    std::vector<std::string> a;
    // The name goes through UTF-8 to be joined with the digits. For i = 8 the code is 600008 and
    // the price 12 + 8 % 7 = 13, written as 13.50.
    for (int i = 0; i < 60; i++)
        a.push_back(std::to_string(600000 + i) + GbkToUtf8(GBK(" 澜屿银行 ")) + std::to_string(12 + i % 7) + ".50");
    return a;
}

// Converted once, because both sides start from GBK bytes: ours passes them on directly, the
// reference decodes them.
const std::vector<std::string>& TheLabelsGbk()
{
    static const std::vector<std::string> s_a = [] {
        std::vector<std::string> a;
        for (const std::string& s : Labels())
            a.push_back(Utf8ToGbk(s));
        return a;
    }();
    return s_a;
}

const char* kFaceUtf8 = "宋体";

void TextOurs(BenchState& state, bool bDrawText)
{
    NeedApplication();
    CSurface surface(kWidth, kHeight);
    HDC hdc = CreateSurfaceDC(&surface);
    // A negative height asks for a character height of 12 pixels rather than a cell height, which
    // corresponds to setPixelSize(12) in the reference.
    HFONT hFont = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, GBK(kFaceUtf8));
    HFONT hOld = SelectObject(hdc, hFont);
    SetBkMode(hdc, TRANSPARENT);
    for (auto _ : state) {
        int y = 0;
        for (const std::string& s : TheLabelsGbk()) {
            if (bDrawText) {
                // 200 x 18 pixels, the same box as the QRect in TextRef.
                RECT rc{10, y, 210, y + 18};
                DrawText(hdc, s.data(), static_cast<int>(s.size()), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            } else {
                TextOut(hdc, 10, y, s.data(), static_cast<int>(s.size()));
            }
            // Steps by 9 under boxes 18 high, so neighbouring labels overlap. The last starts at
            // 59 * 9 = 531 and its box ends at 549, inside the image.
            y += 9;
        }
        benchmark::DoNotOptimize(surface.Image().constBits());
    }
    SelectObject(hdc, hOld);
    DeleteObject(hFont);
    DeleteSurfaceDC(hdc);
}

void TextRef(BenchState& state, bool bDrawText)
{
    NeedApplication();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(12);
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    p.setPen(Qt::black);
    // QPainter takes the baseline where TextOut by default takes the top of the text, so the
    // ascent is added to y. It is read once, outside the timed loop.
    const int iAscent = QFontMetrics(font).ascent();
    for (auto _ : state) {
        int y = 0;
        for (const std::string& s : TheLabelsGbk()) {
            // Decoding is done inside the timed loop, so the reference also pays for starting from
            // GBK bytes.
            const QString sText = GbkToQString(s);
            if (bDrawText)
                p.drawText(QRect(10, y, 200, 18), Qt::AlignCenter, sText);
            else
                p.drawText(QPoint(10, y + iAscent), sText);
            y += 9;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}

void TextOutOurs(BenchState& state)
{
    TextOurs(state, false);
}
void TextOutRef(BenchState& state)
{
    TextRef(state, false);
}
void DrawTextCentredOurs(BenchState& state)
{
    TextOurs(state, true);
}
void DrawTextCentredRef(BenchState& state)
{
    TextRef(state, true);
}

void TextExtentOurs(BenchState& state)
{
    NeedApplication();
    // This benchmark only measures text and draws nothing, so the DC gets no surface of its own.
    HDC hdc = CreateSurfaceDC(nullptr);
    HFONT hFont = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, GBK(kFaceUtf8));
    HFONT hOld = SelectObject(hdc, hFont);
    for (auto _ : state)
        for (const std::string& s : TheLabelsGbk()) {
            SIZE size{};
            GetTextExtentPoint32(hdc, s.data(), static_cast<int>(s.size()), &size);
            // The size is otherwise unused; this keeps the compiler from treating the result as
            // dead.
            benchmark::DoNotOptimize(size);
        }
    SelectObject(hdc, hOld);
    DeleteObject(hFont);
    DeleteSurfaceDC(hdc);
}

// Yields the width alone, with the decoding from GBK counted in the time. The font metrics are
// built once, before the loop.
void TextExtentRef(BenchState& state)
{
    NeedApplication();
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(12);
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics fm(font);
    for (auto _ : state)
        for (const std::string& s : TheLabelsGbk())
            benchmark::DoNotOptimize(fm.horizontalAdvance(GbkToQString(s)));
}

} // namespace

// The lambda is called on the spot, and its result only serves to initialise the variable. In each
// pair our function comes first and the reference second.
BENCH_REGISTER = [] {
    RegisterPair("LineTo", LineToOurs, LineToRef);
    RegisterPair("DottedLine", DottedLineOurs, DottedLineRef);
    RegisterPair("XorLine", XorLineOurs, XorLineRef);
    RegisterPair("TextOut", TextOutOurs, TextOutRef);
    RegisterPair("DrawTextCentred", DrawTextCentredOurs, DrawTextCentredRef);
    RegisterPair("TextExtent", TextExtentOurs, TextExtentRef);
    return true;
}();
