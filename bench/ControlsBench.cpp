// Painting an owner-drawn grid of 40 columns and 3000 rows page by page, as the quote board
// does, against plain QPainter drawing of the same cells on an image of the same size.
#include "platform/forms/Forms.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/Grids.h"

#include <benchmark/benchmark.h>

#include "BenchRun.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Times the same full scroll through a grid drawn two ways: by the forms library's draw-grid
// control with an owner-draw handler, and by direct QPainter calls into an image. Both sides take
// text, background and ink from the same three cell functions and page tops from the same helper,
// so their cell contents match. One benchmark iteration is a pass over all the pages, and the text
// table and widgets are set up before the timed loop.
const int kCols = 40;
const int kRows = 3000;
const int kColWidth = 60;
const int kRowHeight = 20;
const int kWidth = 1200;
const int kHeight = 800;

// Widgets need an application; the benchmark main does not make one.
void NeedApplication()
{
    // The static initialiser runs once, so both benchmarks share one application. QApplication
    // keeps references to argc and argv, which is why they are static too.
    static QApplication* s_pApp = [] {
        // The final 0 leaves a platform already chosen in the environment in force.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int s_argc = 1;
        static char s_szName[] = "bench_ControlsBench";
        static char* s_argv[] = {s_szName, nullptr};
        return new QApplication(s_argc, s_argv);
    }();
    (void)s_pApp;
}

// The text of a cell: a code in the first column, prices and volumes elsewhere.
const std::string& CellText(int iCol, int iRow)
{
    // Built on the first call and then only indexed, row by row: column 2 of row 5 is entry 5 * 40
    // + 2 = 202, holding "1061.5", as (35 + 26) % 9000 = 61 and the decimals are not padded.
    static const std::vector<std::string> s_a = [] {
        std::vector<std::string> a;
        for (int r = 0; r < kRows; r++)
            for (int c = 0; c < kCols; c++)
                a.push_back(r == 0   ? std::string(GBK("字段")) + std::to_string(c)
                            : c == 0 ? std::to_string(600000 + r)
                                     : std::to_string(1000 + (r * 7 + c * 13) % 9000) + "." + std::to_string(r % 100));
        return a;
    }();
    return s_a[static_cast<size_t>(iRow) * kCols + static_cast<size_t>(iCol)];
}

COLORREF CellBack(int iCol, int iRow)
{
    return iRow == 0 || iCol == 0 ? RGB(212, 208, 200) : (iRow % 2 ? RGB(0, 0, 0) : RGB(16, 16, 32));
}

COLORREF CellInk(int iCol, int iRow)
{
    // Below the header, ink is green where row plus column divides by 3 and red elsewhere: row 1
    // is red in column 1, green in column 2.
    return iRow == 0 || iCol == 0 ? RGB(0, 0, 0) : ((iRow + iCol) % 3 ? RGB(255, 80, 80) : RGB(0, 230, 0));
}

// The first row of each page from the top to the bottom of the grid.
std::vector<int> PageTops(int nPageRows)
{
    // Starts at 1 because row 0 is the fixed header. nPageRows must be positive or the loop never
    // advances; with 37 the tops run 1, 38, 75 up to 2998, 82 pages.
    std::vector<int> a;
    for (int iTop = 1; iTop < kRows; iTop += nPageRows)
        a.push_back(iTop);
    return a;
}

void GridPagesOurs(BenchState& state)
{
    NeedApplication();
    // Builds the whole text table now, so that its cost stays out of the timed loop.
    CellText(0, 0);
    TForm form(nullptr);
    form.SetBounds(0, 0, kWidth + 40, kHeight + 40);
    TDrawGrid* pGrid = new TDrawGrid(&form);
    pGrid->SetBounds(0, 0, kWidth, kHeight);
    pGrid->SetBorderStyle(bsNone);
    pGrid->SetScrollBars(ssNone);
    pGrid->SetDefaultDrawing(false);
    pGrid->SetColCount(kCols);
    pGrid->SetRowCount(kRows);
    pGrid->SetDefaultColWidth(kColWidth);
    pGrid->SetDefaultRowHeight(kRowHeight);
    TCanvas* pCanvas = pGrid->Canvas();
    pGrid->OnDrawCell = [pCanvas](TObject*, int ACol, int ARow, const RECT& Rect, TGridDrawState) {
        pCanvas->Brush()->Style = bsSolid;
        pCanvas->Brush()->Color = CellBack(ACol, ARow);
        pCanvas->FillRect(Rect);
        pCanvas->Brush()->Style = bsClear;
        pCanvas->Font()->SetColor(CellInk(ACol, ARow));
        pCanvas->TextOut(Rect.left + 2, Rect.top + 3, CellText(ACol, ARow));
    };
    form.Show();
    // Asked for only after the size, row height and form are set up, since the page step depends
    // on them.
    const std::vector<int> aTops = PageTops(pGrid->VisibleRowCount());
    for (auto _ : state) {
        for (int iTop : aTops) {
            pGrid->SetTopRow(iTop);
            pGrid->Repaint();
        }
        benchmark::DoNotOptimize(GetWindowBuffer(pGrid->Handle()).constBits());
    }
}

void GridPagesRef(BenchState& state)
{
    NeedApplication();
    CellText(0, 0);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    // Declared after the image, so it is destroyed first and never outlives what it paints on.
    QPainter p(&image);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(12);
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    // drawText places text by its baseline, so the ascent is added to the top offset of 3.
    const int iAscent = QFontMetrics(font).ascent();
    const QColor crLine(192, 192, 192);
    auto Cell = [&](int iCol, int iRow, int x, int y) {
        const COLORREF crBack = CellBack(iCol, iRow);
        const COLORREF crInk = CellInk(iCol, iRow);
        p.fillRect(QRect(x, y, kColWidth, kRowHeight), QColor(GetRValue(crBack), GetGValue(crBack), GetBValue(crBack)));
        // One pixel taller than the cell, so that it also fills the corner where the two grid
        // lines meet.
        p.fillRect(QRect(x + kColWidth, y, 1, kRowHeight + 1), crLine);
        p.fillRect(QRect(x, y + kRowHeight, kColWidth + 1, 1), crLine);
        p.setPen(QColor(GetRValue(crInk), GetGValue(crInk), GetBValue(crInk)));
        p.drawText(QPoint(x + 2, y + 3 + iAscent), GbkToQString(CellText(iCol, iRow)));
    };
    // Whole rows below the header, each 21 pixels with its line: 779 / 21 = 37.
    const int nPageRows = (kHeight - (kRowHeight + 1)) / (kRowHeight + 1);
    const std::vector<int> aTops = PageTops(nPageRows);
    for (auto _ : state) {
        for (int iTop : aTops) {
            // Stops at the image's right edge: 20 of the 40 columns start inside 1200 pixels. The
            // row loop likewise draws a 38th, cut-off row at y = 798, which is the next page's
            // first.
            for (int x = 0, c = 0; c < kCols && x < kWidth; c++, x += kColWidth + 1) {
                Cell(c, 0, x, 0);
                for (int y = kRowHeight + 1, r = iTop; r < kRows && y < kHeight; r++, y += kRowHeight + 1)
                    Cell(c, r, x, y);
            }
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}

} // namespace

BENCH_REGISTER = (RegisterPair("OwnerDrawnGridPages", GridPagesOurs, GridPagesRef), true);
