// The drawing context's line and text calls against plain QPainter calls on the same image.
#include "platform/core/GbkCodec.h"
#include "platform/gdi/Gdi.h"

#include <benchmark/benchmark.h>

#include <QFontMetrics>
#include <QGuiApplication>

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
    std::mt19937 random(7);
    std::uniform_int_distribution<int> x(0, kWidth - 1), y(0, kHeight - 1), step(-12, 12);
    std::vector<SEGMENT> a;
    int cx = 0, cy = kHeight / 2;
    for (int i = 0; i < 600; i++) { // a curve
        const int nx = (cx + 1 + i % 2) % kWidth, ny = std::clamp(cy + step(random), 0, kHeight - 1);
        a.push_back({cx, cy, nx, ny});
        cx = nx;
        cy = ny;
    }
    for (int i = 0; i < 100; i++)
        a.push_back({x(random), y(random), x(random), y(random)});
    for (int i = 0; i < 30; i++)
        a.push_back({0, i * 20, kWidth, i * 20});
    for (int i = 0; i < 300; i++)
        a.push_back({i * 2 + 100, kHeight - 1, i * 2 + 100, y(random)});
    return a;
}

const std::vector<SEGMENT>& TheSegments()
{
    static const std::vector<SEGMENT> s_a = Segments();
    return s_a;
}

void LinesOurs(benchmark::State& state, int iStyle, int iRop2)
{
    NeedApplication();
    CSurface surface(kWidth, kHeight);
    HDC hdc = CreateSurfaceDC(&surface);
    HPEN hPen = CreatePen(iStyle, 1, RGB(255, 255, 255));
    HPEN hOld = SelectObject(hdc, hPen);
    SetROP2(hdc, iRop2);
    SetBkMode(hdc, TRANSPARENT);
    for (auto _ : state) {
        for (const SEGMENT& s : TheSegments()) {
            MoveToEx(hdc, s.x1, s.y1, nullptr);
            LineTo(hdc, s.x2, s.y2);
        }
        benchmark::DoNotOptimize(surface.Image().constBits());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(TheSegments().size()));
    SelectObject(hdc, hOld);
    DeleteObject(hPen);
    DeleteSurfaceDC(hdc);
}

void LinesRef(benchmark::State& state, bool bDotted, QPainter::CompositionMode eMode)
{
    NeedApplication();
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    QPen pen(Qt::white, 1, Qt::SolidLine, Qt::FlatCap);
    if (bDotted)
        pen.setDashPattern({3, 3});
    p.setPen(pen);
    p.setCompositionMode(eMode);
    for (auto _ : state) {
        for (const SEGMENT& s : TheSegments())
            p.drawLine(s.x1, s.y1, s.x2, s.y2);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(TheSegments().size()));
}

void LineToOurs(benchmark::State& state)
{
    LinesOurs(state, PS_SOLID, R2_COPYPEN);
}
void LineToRef(benchmark::State& state)
{
    LinesRef(state, false, QPainter::CompositionMode_SourceOver);
}
void DottedLineOurs(benchmark::State& state)
{
    LinesOurs(state, PS_DOT, R2_COPYPEN);
}
void DottedLineRef(benchmark::State& state)
{
    LinesRef(state, true, QPainter::CompositionMode_SourceOver);
}
void XorLineOurs(benchmark::State& state)
{
    LinesOurs(state, PS_SOLID, R2_XORPEN);
}
void XorLineRef(benchmark::State& state)
{
    LinesRef(state, false, QPainter::RasterOp_SourceXorDestination);
}

// Quote texts as a board or an axis writes them.
std::vector<std::string> Labels()
{
    std::vector<std::string> a;
    for (int i = 0; i < 60; i++)
        a.push_back(std::to_string(600000 + i) + GbkToUtf8(GBK(" 招商银行 ")) + std::to_string(12 + i % 7) + ".50");
    return a;
}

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

void TextOurs(benchmark::State& state, bool bDrawText)
{
    NeedApplication();
    CSurface surface(kWidth, kHeight);
    HDC hdc = CreateSurfaceDC(&surface);
    HFONT hFont = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, GBK(kFaceUtf8));
    HFONT hOld = SelectObject(hdc, hFont);
    SetBkMode(hdc, TRANSPARENT);
    for (auto _ : state) {
        int y = 0;
        for (const std::string& s : TheLabelsGbk()) {
            if (bDrawText) {
                RECT rc{10, y, 210, y + 18};
                DrawText(hdc, s.data(), static_cast<int>(s.size()), &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            } else {
                TextOut(hdc, 10, y, s.data(), static_cast<int>(s.size()));
            }
            y += 9;
        }
        benchmark::DoNotOptimize(surface.Image().constBits());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(TheLabelsGbk().size()));
    SelectObject(hdc, hOld);
    DeleteObject(hFont);
    DeleteSurfaceDC(hdc);
}

void TextRef(benchmark::State& state, bool bDrawText)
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
    const int iAscent = QFontMetrics(font).ascent();
    for (auto _ : state) {
        int y = 0;
        for (const std::string& s : TheLabelsGbk()) {
            const QString sText = GbkToQString(s);
            if (bDrawText)
                p.drawText(QRect(10, y, 200, 18), Qt::AlignCenter, sText);
            else
                p.drawText(QPoint(10, y + iAscent), sText);
            y += 9;
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(TheLabelsGbk().size()));
}

void TextOutOurs(benchmark::State& state)
{
    TextOurs(state, false);
}
void TextOutRef(benchmark::State& state)
{
    TextRef(state, false);
}
void DrawTextCentredOurs(benchmark::State& state)
{
    TextOurs(state, true);
}
void DrawTextCentredRef(benchmark::State& state)
{
    TextRef(state, true);
}

void TextExtentOurs(benchmark::State& state)
{
    NeedApplication();
    HDC hdc = CreateSurfaceDC(nullptr);
    HFONT hFont = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, GBK(kFaceUtf8));
    HFONT hOld = SelectObject(hdc, hFont);
    for (auto _ : state)
        for (const std::string& s : TheLabelsGbk()) {
            SIZE size{};
            GetTextExtentPoint32(hdc, s.data(), static_cast<int>(s.size()), &size);
            benchmark::DoNotOptimize(size);
        }
    state.SetItemsProcessed(state.iterations() * int64_t(TheLabelsGbk().size()));
    SelectObject(hdc, hOld);
    DeleteObject(hFont);
    DeleteSurfaceDC(hdc);
}

void TextExtentRef(benchmark::State& state)
{
    NeedApplication();
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(12);
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics fm(font);
    for (auto _ : state)
        for (const std::string& s : TheLabelsGbk())
            benchmark::DoNotOptimize(fm.horizontalAdvance(GbkToQString(s)));
    state.SetItemsProcessed(state.iterations() * int64_t(TheLabelsGbk().size()));
}

} // namespace

BENCHMARK(LineToOurs)->Name("LineTo/ours");
BENCHMARK(LineToRef)->Name("LineTo/ref");
BENCHMARK(DottedLineOurs)->Name("DottedLine/ours");
BENCHMARK(DottedLineRef)->Name("DottedLine/ref");
BENCHMARK(XorLineOurs)->Name("XorLine/ours");
BENCHMARK(XorLineRef)->Name("XorLine/ref");
BENCHMARK(TextOutOurs)->Name("TextOut/ours");
BENCHMARK(TextOutRef)->Name("TextOut/ref");
BENCHMARK(DrawTextCentredOurs)->Name("DrawTextCentred/ours");
BENCHMARK(DrawTextCentredRef)->Name("DrawTextCentred/ref");
BENCHMARK(TextExtentOurs)->Name("TextExtent/ours");
BENCHMARK(TextExtentRef)->Name("TextExtent/ref");
