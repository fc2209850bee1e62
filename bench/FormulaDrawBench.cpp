// The indicator painter: K with MA chained, VOL, MACD and KDJ drawn into a 1920 x 1080 back
// buffer at zoom levels 0, 16 and 28 over 15000 and 1500 bars, against plain QPainter drawing
// of the same visible candles, sticks and polylines into an image of the same size (32-bit,
// the format Qt draws fastest into). The time follows the visible bars, not the loaded ones.
// Then the smooth line against QPainter's antialiased lines over the same segments.
#include <benchmark/benchmark.h>

#include "BenchRun.h"
#include "BenchSupport.h"

#include "dio/UtilData.h"
#include "include/EDibBitmap.h"
#include "mqindex/mqindex.h"
#include "mqindex/mqindexpaint.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// The panes end at x = 1860, kAxis pixels short of the right edge, and the number of visible bars
// is worked out from that width.
constexpr int kWidth = 1920, kHeight = 1080, kAxis = 60;
// Prices in the bars are integers scaled by this rate. CurvesRef divides by a literal 100.0, so
// the two have to change together.
constexpr UINT kPriceRate = 100;

// The static's initialiser runs on the first call only, so every benchmark can call this before it
// touches fonts or painting. QGuiApplication keeps using argc and argv after its constructor,
// which is why they are static too.
void NeedApplication()
{
    static QGuiApplication* s_pApp = [] {
        // The last argument 0 keeps a platform already chosen in the environment. This has to run
        // before the constructor, which reads the variable.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int s_argc = 1;
        static char s_szName[] = "bench_FormulaDrawBench";
        static char* s_argv[] = {s_szName, nullptr};
        return new QGuiApplication(s_argc, s_argv);
    }();
    (void)s_pApp;
}

// Fills the bitmap fields by hand. On failure it returns before a DC is made or a size is set, so
// the caller must not draw into the result.
bool MakeDib(EDibBitmap* pDib, int cx, int cy)
{
    pDib->m_hBitmap = CreateDibSection(cx, cy, &pDib->m_pBits, &pDib->m_nStride);
    if (!pDib->m_hBitmap)
        return false;
    pDib->m_nWidth = cx;
    pDib->m_nHeight = cy;
    // The row size is the stride with its sign turned, and the image size below is built from it:
    // a stride of -7680 gives 7680 bytes per row and 7680 * 1080 = 8294400 in all.
    pDib->m_nBytesPerRow = -pDib->m_nStride;
    pDib->m_uImageSize = static_cast<UINT>(cy * pDib->m_nBytesPerRow);
    pDib->m_hDC = CreateCompatibleDC(nullptr);
    SelectObject(pDib->m_hDC, pDib->m_hBitmap);
    return true;
}

// Body width and gap of one bar in pixels. Their sum is the distance from bar to bar, and
// fractions are allowed.
struct ZOOM {
    double dWidth, dGap;
};
// Indexed by the last two digits of the case argument, in the order of the zoom names at
// registration. The distances are 0.5, 6 and 28 pixels.
const ZOOM kZooms[] = {{0.5, 0}, {5.0, 1.0}, {25.0, 3.0}};

// The four panes of a chart with their compiled and calculated indicators.
struct CHART {
    std::vector<BarRecord> bars;
    std::vector<PackedDateTime> times;
    NameTableRow row{};
    std::unique_ptr<CMqIndex> apIndex[4];
    // Pane rectangles and value ranges are set only by a constructor that runs to its end, so read
    // them after checking that sError is empty.
    RECT arcPane[4];
    double adMin[4], adMax[4];
    UINT uFirst = 0, uVisible = 0;
    ZOOM zoom{};
    std::string sError;

    // Works in a fixed order: compile, chain the overlay, calculate, choose the visible window,
    // then find each pane's value range over that window. A compile error returns early with
    // sError set.
    CHART(UINT uBars, const ZOOM& z)
        : bars(RandomWalkBars(uBars, kPriceRate))
        , zoom(z)
    {
        row.m_uPriceDivisor = kPriceRate;
        row.m_byDecimals = 2;
        for (const BarRecord& bar : bars)
            times.push_back(bar.m_tTime);
        const char* aszFormulas[4] = {"K:C,KSTICK; MA5:MA(C,5); MA10:MA(C,10);", "V:VOL,VOLSTICK; MAV5:MA(VOL,5);",
            "DIF:EMA(CLOSE,12)-EMA(CLOSE,26); DEA:EMA(DIF,9); MACD:(DIF-DEA)*2,COLORSTICK;",
            "RSV:=(CLOSE-LLV(LOW,9))/(HHV(HIGH,9)-LLV(LOW,9))*100; K:SMA(RSV,3,1); D:SMA(K,3,1); J:3*K-2*D;"};
        // Five edges bound four panes: pane p reaches from aTop[p] to aTop[p + 1], so the main
        // pane is 540 pixels high and the others 180 each.
        const int aTop[5] = {0, 540, 720, 900, 1080};
        for (int p = 0; p < 4; p++) {
            apIndex[p] = std::make_unique<CMqIndex>();
            apIndex[p]->SetFlags(p == 0 ? 2 : 0);
            if (!apIndex[p]->CompileFormula(aszFormulas[p], MQ_MODE_LOADING)) {
                sError = apIndex[p]->GetCompileErrorText();
                return;
            }
            arcPane[p] = RECT{0, aTop[p], kWidth - kAxis, aTop[p + 1]};
        }
        // MA20 chained to the main pane as an overlay.
        CMqIndex* pOverlay = new CMqIndex;
        pOverlay->SetFlags(1);
        if (!pOverlay->CompileFormula("MA20:MA(C,20);", MQ_MODE_LOADING)) {
            sError = pOverlay->GetCompileErrorText();
            delete pOverlay;
            return;
        }
        // The loop below calls CalculateIndex on the four heads only, so the overlay has to be
        // linked before it.
        apIndex[0]->SetNext(pOverlay);
        for (int p = 0; p < 4; p++)
            apIndex[p]->CalculateIndex(nullptr, 7, 1, &row, bars.data(), uBars, true, false);
        // As many bars as fit into 1860 pixels: 3720, 310 or 66 for the three zooms. The cap at
        // uBars matters for 1500 bars at zoom 0, and it also keeps the unsigned subtraction below
        // from wrapping.
        uVisible = std::min<UINT>(uBars, static_cast<UINT>((kWidth - kAxis) / (z.dWidth + z.dGap)));
        uFirst = uBars - uVisible;
        // Needs the calculated results and the window, so it comes last. One range per pane is
        // then shared by both painters.
        for (int p = 0; p < 4; p++)
            if (!apIndex[p]->GetValueRange(&arcPane[p], uFirst, uVisible, times.data(), uBars, bars.data(), uBars,
                    &adMin[p], &adMax[p], false, true))
                sError = "no range";
    }
    UINT Count() const { return static_cast<UINT>(bars.size()); }
};

// The case argument: bars in thousands times 100 plus the zoom index.
UINT BarsOf(int64_t iArg)
{
    // Integer division drops the zoom digits: 15002 / 100 * 100 = 15000. Bar counts must therefore
    // be multiples of 100.
    return static_cast<UINT>(iArg / 100) * 100;
}
const ZOOM& ZoomOf(int64_t iArg)
{
    // 15002 % 100 = 2 picks the third zoom. The remainder must stay below the length of kZooms.
    return kZooms[iArg % 100];
}

void CurvesOurs(BenchState& state)
{
    NeedApplication();
    g_bAntiAlias = 0;
    CHART chart(BarsOf(state.range(0)), ZoomOf(state.range(0)));
    EDibBitmap dib;
    // MakeDib is tried only when the chart is usable, so an empty sError inside the branch means
    // that the bitmap failed. SkipWithError does not leave the function, hence the return.
    if (!chart.sError.empty() || !MakeDib(&dib, kWidth, kHeight)) {
        state.SkipWithError(chart.sError.empty() ? "no back buffer" : chart.sError.c_str());
        return;
    }
    state.SetLabel(std::to_string(chart.uVisible) + " visible");
    for (auto _ : state) {
        // One iteration is a whole chart of four panes. The buffer is not cleared in between, so
        // later iterations paint over the same pixels.
        for (int p = 0; p < 4; p++)
            chart.apIndex[p]->DrawIndexCurves(&dib, &chart.arcPane[p], chart.uFirst, chart.uVisible, chart.times.data(),
                chart.Count(), chart.bars.data(), chart.Count(), chart.zoom.dWidth, chart.zoom.dGap, chart.adMin[p],
                chart.adMax[p], false, true, true, NAN);
        // Makes the compiler treat the pixel writes as observed, so that they are not dropped.
        benchmark::ClobberMemory();
    }
}

// The same shapes drawn with QPainter from the same results.
void CurvesRef(BenchState& state)
{
    NeedApplication();
    CHART chart(BarsOf(state.range(0)), ZoomOf(state.range(0)));
    if (!chart.sError.empty()) {
        state.SkipWithError(chart.sError.c_str());
        return;
    }
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    const ZOOM z = chart.zoom;
    // Lives outside the timed loop because clear() keeps the capacity, so later polylines need no
    // new allocation.
    std::vector<QPoint> points;
    for (auto _ : state) {
        // Opening and ending the painter is part of each timed iteration.
        QPainter painter(&image);
        for (int p = 0; p < 4; p++) {
            const RECT& rc = chart.arcPane[p];
            // Leaves 17 pixels free at the top of the pane; the minimum falls on rc.bottom. With a
            // range of 10 to 20 in the 540 pixel pane the scale is 52.3, and 15 lands on row 540 -
            // 261 = 279. The maximum must be above the minimum.
            const double dScale = (rc.bottom - rc.top - 17) / (chart.adMax[p] - chart.adMin[p]);
            auto Row = [&](double v) { return rc.bottom - static_cast<int>((v - chart.adMin[p]) * dScale); };
            // Follows the chain, so the main pane also draws the MA20 overlay.
            for (CMqIndex* pIndex = chart.apIndex[p].get(); pIndex; pIndex = pIndex->GetNext()) {
                for (const CMqIndexVariable* pVar = pIndex->GetFirstVariable(); pVar; pVar = pVar->m_pNext) {
                    if (!pVar->IsVisible())
                        continue;
                    points.clear();
                    // i indexes the full result arrays, while k counts from the left edge of the
                    // pane.
                    for (UINT i = chart.uFirst; i < chart.uFirst + chart.uVisible; i++) {
                        const double k = i - chart.uFirst;
                        // At zoom 16, k = 2 gives left = 6 * 2 + 1 = 13, right = 18 and centre 15.
                        // At zoom 0 the body width truncates to 0 and two neighbouring bars share
                        // one pixel column.
                        const int left = static_cast<int>((z.dWidth + z.dGap) * k + z.dGap);
                        const int right = left + static_cast<int>(z.dWidth);
                        const int c = (left + right) / 2;
                        // Candles read whole bars from GetBarResults; the other styles read one
                        // double per bar.
                        if (pVar->m_byStyle == VS_KSTICK) {
                            const BarRecord& bar = pVar->GetBarResults()[i];
                            const bool bFalling = bar.m_uClose < bar.m_uOpen;
                            const QColor color = bFalling ? Qt::green : Qt::red;
                            painter.setPen(color);
                            const int o = Row(bar.m_uOpen / 100.0), cl = Row(bar.m_uClose / 100.0);
                            // Rows grow downwards, so min and max put the corners in order. A
                            // QRect made from two points includes both, so a bar with equal open
                            // and close still gets a body one pixel high.
                            painter.fillRect(QRect(QPoint(left, std::min(o, cl)), QPoint(right, std::max(o, cl))), color);
                            painter.drawLine(c, Row(bar.m_uHigh / 100.0), c, Row(bar.m_uLow / 100.0));
                        } else if (pVar->m_byStyle == VS_VOLSTICK) {
                            painter.fillRect(QRect(QPoint(left, Row(pVar->m_pdResults[i])), QPoint(right, Row(0))),
                                Qt::red);
                        } else if (pVar->m_byStyle == VS_COLORSTICK) {
                            // Sticks start at the row of zero and run up or down with the sign;
                            // zero itself counts as red.
                            painter.setPen(pVar->m_pdResults[i] >= 0 ? Qt::red : Qt::green);
                            painter.drawLine(c, Row(0), c, Row(pVar->m_pdResults[i]));
                        } else if (std::isfinite(pVar->m_pdResults[i])) {
                            // A value that is not finite adds no point, so the polyline runs
                            // straight from the last finite value to the next. The check also
                            // keeps such values out of the cast to int in Row.
                            points.push_back(QPoint(c, Row(pVar->m_pdResults[i])));
                        }
                    }
                    // Stick styles add no points and skip this step.
                    if (!points.empty()) {
                        painter.setPen(QColor(255, 255, 0));
                        painter.drawPolyline(points.data(), static_cast<int>(points.size()));
                    }
                }
            }
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

struct SEGMENT {
    int x0, y0, x1, y1;
};

// The fixed seed gives both sides the same segments. Each starts where the one before it ended.
std::vector<SEGMENT> Curve()
{
    std::mt19937 random(3);
    std::uniform_int_distribution<int> step(-40, 40);
    std::vector<SEGMENT> a;
    int x = 0, y = kHeight / 2;
    // Starts run from x = 0 to 1908 in steps of 6, which makes 319 segments; the last ends at
    // 1914, inside the image.
    while (x + 6 < kWidth) {
        const int nx = x + 6, ny = std::clamp(y + step(random), 0, kHeight - 1);
        a.push_back({x, y, nx, ny});
        x = nx;
        y = ny;
    }
    return a;
}

void SmoothOurs(BenchState& state)
{
    EDibBitmap dib;
    if (!MakeDib(&dib, kWidth, kHeight)) {
        state.SkipWithError("no back buffer");
        return;
    }
    const std::vector<SEGMENT> segments = Curve();
    for (auto _ : state) {
        for (const SEGMENT& s : segments)
            DrawSmoothLine(&dib, s.x0, s.y0, s.x1, s.y1, RGB(255, 200, 0));
        benchmark::ClobberMemory();
    }
}

void SmoothRef(BenchState& state)
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    const std::vector<SEGMENT> segments = Curve();
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(QColor(0, 200, 255), 1));
        // With antialiasing, whole coordinates lie on pixel corners. Adding 0.5 moves the line to
        // pixel centres; without it a level line one pixel wide would spread over two rows.
        for (const SEGMENT& s : segments)
            painter.drawLine(QPointF(s.x0 + 0.5, s.y0 + 0.5), QPointF(s.x1 + 0.5, s.y1 + 0.5));
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

} // namespace

BENCH_REGISTER = [] {
    const char* aszZoom[] = {"zoom0", "zoom16", "zoom28"};
    // Adding z to the bar count packs both into one argument, which BarsOf and ZoomOf take apart
    // again.
    for (int64_t nBars : {15000, 1500})
        for (int z = 0; z < 3; z++)
            RegisterPair("DrawIndexCurves/" + std::to_string(nBars) + "bars/" + aszZoom[z], CurvesOurs, CurvesRef,
                BenchClock::Cpu, nBars + z);
    RegisterPair("DrawSmoothLine", SmoothOurs, SmoothRef);
    return true;
}();
