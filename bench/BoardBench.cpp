// The quote board over a market of 7168 instruments: a full page painted in a 1920 x 1080
// pane (every cell read live and formatted) against plain QPainter drawing the same texts
// into the same cells; a burst of 2048 quote notices into four boards with the paint of the
// rows they invalidated, against a window that only reads each notice's record; a ranking
// answer of 7168 rows laid out, and the sort by code, against std::stable_sort of the same
// keys (the same order is checked first).
#include "client/boards/Report.h"
#include "client/shell/MultiView.h"
#include "client/shell/PaneMessages.h"
#include "dio/BlockGroup.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/NormalClnt.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/PlainWnd.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "BenchRun.h"
#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int ROWS = 7168;
constexpr int NOTICES = 2048;
constexpr int BOARDS = 4;

LRESULT QuietProc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

// A stock market of 7168 instruments with live records, its block, and four boards on it.
class CBoardBench {
public:
    CBoardBench()
    {
        EnsureApplication();
        m_folder.EnterBin();
        std::snprintf(g_szUserPath, sizeof g_szUserPath, "%s\\", ProgramPath(m_folder.Path()).c_str());
        MarketInfo info;
        std::memset(&info, 0, sizeof info);
        info.m_byKind = 1;
        std::snprintf(info.m_szCode, sizeof info.m_szCode, "SH");
        std::snprintf(info.m_szExt, sizeof info.m_szExt, "SH");
        std::snprintf(info.m_szName, sizeof info.m_szName, "SH");
        info.m_wCapacity = ROWS;
        info.m_wClassCount = 1;
        TMarketData* pMarket = new TMarketData(0, info);
        std::mt19937 rng(3);
        for (int i = 0; i < ROWS; i++) {
            NameTableRow& row = pMarket->m_pNameTable[i];
            row.m_byMarket = 0;
            std::snprintf(row.m_szCode, sizeof row.m_szCode, "%06d", 600000 + (ROWS - 1 - i));
            std::snprintf(row.m_szName, sizeof row.m_szName, "%s", GBK("澜江石化"));
            row.m_uPriceDivisor = 100;
            row.m_byDecimals = 2;
            row.m_uVolumeUnit = 100;
            row.m_wRow = WORD(i);
            RealDataRecord& r = pMarket->m_pRealData[i];
            r.m_uPrevClose = 1000;
            r.m_uLast = DWORD(900 + rng() % 200);
            r.m_uOpen = 1000;
            r.m_uHigh = 1100;
            r.m_uLow = 900;
            r.m_fVolume = float(rng() % 1000000);
            r.m_fAmount = float(rng() % 100000000) * 10.0f;
            r.m_fLastVolume = float(rng() % 1000);
            r.m_aBid[0] = PriceLevel {r.m_uLast - 1, float(rng() % 500)};
            r.m_aAsk[0] = PriceLevel {r.m_uLast + 1, float(rng() % 500)};
            r.m_uChangeTime = (10u << 12) | (15u << 6) | 30u;
        }
        pMarket->m_uStockCount = ROWS;
        g_apMarkets[0] = pMarket;
        g_nMarketCount = 1;
        m_pBlocks = std::make_unique<TBlockGroup>();
        m_hMain = AllocWindowHandle(QuietProc, nullptr);
        g_hMainFrame = m_hMain;
        RegisterBoardsViews();
        for (int b = 0; b < BOARDS; b++) {
            m_apHosts[b] = new TForm(nullptr);
            m_apHosts[b]->SetBorderStyle(bsNone);
            m_apHosts[b]->SetBounds(0, 0, 1920, 1080);
            m_apHosts[b]->Show();
            auto* pPage = new TMultiViewMain(m_apHosts[b], PAGE_OPEN_NEW, nullptr);
            ProcessMessages();
            PostMessage(pPage->Handle(), UM_PANE_SHOW_BOARD, 0, reinterpret_cast<LPARAM>(pPage->m_Panes.at(0)));
            ProcessMessages();
            ProcessMessages();
            m_apBoards[b] = dynamic_cast<TReport*>(pPage->m_Panes.at(0));
            m_apBoards[b]->Timer1->SetEnabled(false);
        }
    }

    TReport* Board(int i) const { return m_apBoards[i]; }

private:
    CBenchFolder m_folder {"telvaro-boardbench"};
    std::unique_ptr<TBlockGroup> m_pBlocks;
    HWND m_hMain = nullptr;
    TForm* m_apHosts[BOARDS] = {};
    TReport* m_apBoards[BOARDS] = {};
};

CBoardBench& Bench()
{
    static CBoardBench s_bench;
    return s_bench;
}

void FullPageOurs(BenchState& state)
{
    TReport* pBoard = Bench().Board(0);
    if (pBoard->RowCount() != ROWS) {
        state.SkipWithError("the board does not show the market");
        return;
    }
    state.SetLabel(std::to_string(pBoard->VisibleRows()) + " rows x " + std::to_string(pBoard->DrawGrid1->ColCount()) +
                   " columns");
    for (auto _ : state) {
        pBoard->DrawGrid1->Repaint();
        benchmark::DoNotOptimize(GetWindowBuffer(pBoard->DrawGrid1->Handle()).constBits());
    }
}

void FullPageRef(BenchState& state)
{
    TReport* pBoard = Bench().Board(0);
    TMsgDrawGrid* g = pBoard->DrawGrid1;
    // The same texts, formatted once, drawn into the same cells.
    struct CELL {
        QRect rc;
        QString text;
        QColor back;
        QColor ink;
    };
    std::vector<CELL> cells;
    for (int r = 0; r <= g->TopRow() + g->VisibleRowCount() && r < g->RowCount(); r++) {
        if (r > 0 && r < g->TopRow())
            continue;
        for (int c = 0; c < g->ColCount(); c++) {
            const RECT rc = g->CellRect(c, r);
            if (rc.right <= rc.left)
                continue;
            BOARDCELL cell;
            if (r == 0)
                cell.sText = ColumnTitle(pBoard->m_Attr.m_abColumns[c], pBoard->CurrentBlock());
            else
                FormatBoardCell(STKPTR(0, 0, pBoard->RowAt(r - 1).m_wRow), pBoard->m_Attr.m_abColumns[c], r, &cell);
            const COLORREF crBack = ColorScheme[r == 0 ? CLR_GRID_HEADER : r % 2 ? CLR_GRID_ODD_ROW : CLR_GRID_EVEN_ROW];
            const COLORREF crInk = ColorScheme[cell.iColor];
            cells.push_back(CELL {QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top),
                                  GbkToQString(cell.bPair ? cell.sText + " / " + cell.sTextB : cell.sText),
                                  QColor(GetRValue(crBack), GetGValue(crBack), GetBValue(crBack)),
                                  QColor(GetRValue(crInk), GetGValue(crInk), GetBValue(crInk))});
        }
    }
    QImage image(g->Width(), g->Height(), QImage::Format_RGB32);
    QPainter p(&image);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(15);
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    for (auto _ : state) {
        for (const CELL& c : cells) {
            p.fillRect(c.rc, c.back);
            p.setPen(c.ink);
            p.drawText(c.rc.adjusted(3, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, c.text);
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}

// Instruments of the notices: a third on the rows in view.
const std::vector<WORD>& NoticeRows()
{
    static const std::vector<WORD> s_a = [] {
        std::vector<WORD> a;
        std::mt19937 rng(11);
        TReport* pBoard = Bench().Board(0);
        const int v = std::max(1, pBoard->VisibleRows());
        for (int i = 0; i < NOTICES; i++)
            a.push_back(i % 3 == 0 ? pBoard->RowAt(int(rng() % unsigned(v))).m_wRow : WORD(rng() % ROWS));
        return a;
    }();
    return s_a;
}

void BurstOurs(BenchState& state)
{
    const std::vector<WORD>& rows = NoticeRows();
    for (auto _ : state) {
        for (WORD w : rows)
            for (int b = 0; b < BOARDS; b++)
                Bench().Board(b)->Notify(VN_QUOTE, STKPTR(0, 0, w), 0, reinterpret_cast<void*>(uintptr_t(BCF_LAST)));
        for (int b = 0; b < BOARDS; b++)
            UpdateWindow(Bench().Board(b)->DrawGrid1->Handle());
    }
}

void BurstRef(BenchState& state)
{
    const std::vector<WORD>& rows = NoticeRows();
    DWORD uSeen = 0;
    for (auto _ : state) {
        for (WORD w : rows)
            for (int b = 0; b < BOARDS; b++)
                uSeen += g_apMarkets[0]->m_pRealData[w].m_uLast;
        benchmark::DoNotOptimize(uSeen);
    }
}

// A ranking answer of change % for the market block, in the block's order.
const std::string& AnswerPath()
{
    static const std::string s_path = [] {
        std::string bytes;
        std::mt19937 rng(5);
        for (int i = 0; i < ROWS; i++) {
            const float a = float(900 + rng() % 20000) / 10.0f, b = 1000.0f;
            char r[11] = {};
            r[0] = 0;
            r[1] = char(i & 0xFF);
            r[2] = char(i >> 8);
            std::memcpy(r + 3, &a, 4);
            std::memcpy(r + 7, &b, 4);
            bytes.append(r, sizeof r);
        }
        const std::string path = "ranking.tmp";
        WriteFileReplacing(path.c_str(), bytes.data(), bytes.size());
        return path;
    }();
    return s_path;
}

void LoadAnswerOurs(BenchState& state)
{
    TReport* pBoard = Bench().Board(1);
    pBoard->m_Attr.m_nSortColumn = 11;
    pBoard->m_bDescending = 1;
    const std::string& path = AnswerPath();
    // The rows come out in the order of the stable sort's keys (equal keys may differ in order).
    pBoard->LoadSortAnswer(path.c_str());
    std::string bytes;
    ReadWholeFile(path.c_str(), &bytes);
    std::vector<double> keyOfRow(ROWS);
    for (int i = 0; i < ROWS; i++) {
        float a, b;
        std::memcpy(&a, bytes.data() + i * 11 + 3, 4);
        std::memcpy(&b, bytes.data() + i * 11 + 7, 4);
        keyOfRow[size_t(i)] = (double(a) - double(b)) * 100 / double(b);
    }
    std::vector<double> ref = keyOfRow;
    std::stable_sort(ref.begin(), ref.end(), [](double x, double y) { return x > y; });
    for (int i = 0; i < ROWS; i++)
        if (pBoard->RowCount() != ROWS || keyOfRow[pBoard->RowAt(i).m_wRow] != ref[size_t(i)]) {
            state.SkipWithError("the ranked order differs from the stable sort's");
            return;
        }
    for (auto _ : state)
        pBoard->LoadSortAnswer(path.c_str());
}

void LoadAnswerRef(BenchState& state)
{
    std::string bytes;
    ReadWholeFile(AnswerPath().c_str(), &bytes);
    std::vector<std::pair<double, int>> keys(ROWS);
    for (auto _ : state) {
        for (int i = 0; i < ROWS; i++) {
            float a, b;
            std::memcpy(&a, bytes.data() + i * 11 + 3, 4);
            std::memcpy(&b, bytes.data() + i * 11 + 7, 4);
            keys[size_t(i)] = {(double(a) - double(b)) * 100 / double(b), i};
        }
        std::stable_sort(keys.begin(), keys.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
        benchmark::DoNotOptimize(keys.data());
    }
}

// The market block's rows by code: the codes run backwards, so the sort reverses them all.
std::vector<BOARD_ROW> BlockRows()
{
    std::vector<BOARD_ROW> rows(ROWS);
    for (int i = 0; i < ROWS; i++) {
        rows[size_t(i)] = BOARD_ROW {};
        rows[size_t(i)].m_wRow = WORD(i);
        rows[size_t(i)].m_wOrder = WORD(i);
    }
    return rows;
}

bool CodeLess(const BOARD_ROW& a, const BOARD_ROW& b)
{
    const NameTableRow* pa = &g_apMarkets[0]->m_pNameTable[a.m_wRow];
    const NameTableRow* pb = &g_apMarkets[0]->m_pNameTable[b.m_wRow];
    if (pa->m_byMarket != pb->m_byMarket || pa->m_byClass != pb->m_byClass)
        return pa->m_byMarket * 256 + pa->m_byClass < pb->m_byMarket * 256 + pb->m_byClass;
    return std::strncmp(pa->m_szCode, pb->m_szCode, sizeof pa->m_szCode) < 0;
}

void NameSortOurs(BenchState& state)
{
    Bench();
    std::vector<BOARD_ROW> check = BlockRows(), ref = BlockRows();
    SortRowsByName(check.data(), ROWS, true);
    std::stable_sort(ref.begin(), ref.end(), CodeLess);
    for (int i = 0; i < ROWS; i++)
        if (check[size_t(i)].m_wRow != ref[size_t(i)].m_wRow) {
            state.SkipWithError("the name sort differs from the stable sort");
            return;
        }
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<BOARD_ROW> rows = BlockRows();
        state.ResumeTiming();
        SortRowsByName(rows.data(), ROWS, true);
        benchmark::DoNotOptimize(rows.data());
    }
}

void NameSortRef(BenchState& state)
{
    Bench();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<BOARD_ROW> rows = BlockRows();
        state.ResumeTiming();
        std::stable_sort(rows.begin(), rows.end(), CodeLess);
        benchmark::DoNotOptimize(rows.data());
    }
}

} // namespace

BENCH_REGISTER = (RegisterPair("BoardFullPage1920x1080", FullPageOurs, FullPageRef), true);
BENCH_REGISTER = (RegisterPair("BoardQuoteBurst2048x4", BurstOurs, BurstRef), true);
BENCH_REGISTER = (RegisterPair("BoardLoadSortAnswer7168", LoadAnswerOurs, LoadAnswerRef), true);
BENCH_REGISTER = (RegisterPair("BoardSortByCode7168Reversed", NameSortOurs, NameSortRef), true);
