// The quote board over a market of 7168 instruments: a full page painted and shown in a
// 1920 x 1080 pane (every cell read live and formatted) against plain QPainter drawing the
// same texts, formatted in every paint, into the same cells and showing them; a burst of 2048
// quote notices through the real-time receive path and the context's hub into four boards
// with the paint of the rows they invalidated, against plain code finding each instrument and
// its board rows in hash maps and painting the dirty rows in view from freshly formatted
// cells; a ranking
// answer of 7168 rows laid out, and the sort by code, against std::stable_sort of the same
// keys (the same order is checked first).
#include "client/boards/Register.h"
#include "client/boards/Report.h"
#include "client/shell/MFrame.h"
#include "client/shell/MultiView.h"
#include "client/shell/PaneMessages.h"
#include "client/shell/Registry.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/BlockGroup.h"
#include "dio/DataIO.h"
#include "dio/LiveQuote.h"
#include "dio/MarketData.h"
#include "dio/NormalClnt.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/gdi/Gdi.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/PlainWnd.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "BenchRun.h"
#include "BenchSupport.h"
#include "FeedClient.h"
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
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
        g_hNoticeWindow = m_hMain;
        RegisterBoards(Parts());
        for (int b = 0; b < BOARDS; b++) {
            m_apHosts[b] = new TForm(nullptr);
            m_apHosts[b]->SetBorderStyle(bsNone);
            m_apHosts[b]->SetBounds(0, 0, 1920, 1080);
            m_apHosts[b]->Show();
            auto* pPage = new TMultiViewMain(m_apHosts[b], HostContext(), PAGE_OPEN_NEW, nullptr);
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

// The whole page painted and shown.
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
        ProcessMessages();
    }
}

// The same texts, formatted from the live records in every paint, drawn into the same cells
// of an image with QPainter and shown on the board's grid window.
void FullPageRef(BenchState& state)
{
    TReport* pBoard = Bench().Board(0);
    TMsgDrawGrid* g = pBoard->DrawGrid1;
    std::vector<std::pair<int, RECT>> cells; // grid row and cell rectangle of each shown cell, by rows
    std::vector<int> columns;
    for (int r = 0; r <= g->TopRow() + g->VisibleRowCount() && r < g->RowCount(); r++) {
        if (r > 0 && r < g->TopRow())
            continue;
        for (int c = 0; c < g->ColCount(); c++) {
            const RECT rc = g->CellRect(c, r);
            if (rc.right > rc.left) {
                cells.emplace_back(r, rc);
                columns.push_back(c);
            }
        }
    }
    QImage image(g->Width(), g->Height(), QImage::Format_RGB32);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(15);
    font.setStyleStrategy(QFont::NoAntialias);
    for (auto _ : state) {
        QPainter p(&image);
        p.setFont(font);
        for (size_t i = 0; i < cells.size(); i++) {
            const auto& [r, rc] = cells[i];
            const int iColumn = pBoard->m_Attr.m_abColumns[columns[i]];
            BOARDCELL cell;
            if (r == 0)
                cell.sText = ColumnTitle(iColumn, pBoard->CurrentBlock());
            else
                FormatBoardCell(STKPTR(0, 0, pBoard->RowAt(r - 1).m_wRow), iColumn, r, &cell);
            const QRect rcCell(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
            p.fillRect(rcCell, ColorFromRef(ColorScheme[r == 0 ? CLR_GRID_HEADER : r % 2 ? CLR_GRID_ODD_ROW : CLR_GRID_EVEN_ROW]));
            p.setPen(ColorFromRef(ColorScheme[cell.iColor]));
            p.drawText(rcCell.adjusted(3, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter,
                       GbkToQString(cell.bPair ? cell.sText + " / " + cell.sTextB : cell.sText));
        }
        p.end();
        HDC hdc = GetDC(g->Handle());
        DrawImage(hdc, 0, 0, image);
        ReleaseDC(g->Handle(), hdc);
        ProcessMessages();
    }
}

// The terminal's main window, not shown (its start-up and login do not run), whose page is
// split into four panes, each a board on the market block.
struct HUB {
    HUB()
    {
        Bench();
        HWND hQuiet = g_hMainFrame;
        pFrame = new TMFrame(nullptr, terminal);
        // The context's window hears only the bursts.
        g_hMainFrame = hQuiet;
        g_hNoticeWindow = hQuiet;
        pHost = new TForm(nullptr);
        pHost->SetBorderStyle(bsNone);
        pHost->SetBounds(0, 0, 1920, 1080);
        pHost->Show();
        pPage = new TMultiViewMain(pHost, terminal, PAGE_OPEN_NEW, nullptr);
        ProcessMessages();
        auto Post = [this](UINT uMsg, size_t iPane) {
            PostMessage(pPage->Handle(), uMsg, 0, reinterpret_cast<LPARAM>(pPage->m_Panes.at(iPane)));
            ProcessMessages();
        };
        Post(UM_PANE_SPLIT_V, 0);
        for (size_t i = 0, n = pPage->m_Panes.size(); i < n; i++)
            Post(UM_PANE_SPLIT_H, i);
        for (size_t i = 0; i < pPage->m_Panes.size(); i++)
            Post(UM_PANE_SHOW_BOARD, i);
        ProcessMessages();
        for (TMultiViewChild* pPane : pPage->m_Panes)
            if (auto* pBoard = dynamic_cast<TReport*>(pPane)) {
                pBoard->Timer1->SetEnabled(false);
                boards.push_back(pBoard);
            }
        TMFrameAccess::m_pPage(*pFrame) = pPage;
    }
    TTerminal terminal;
    TMFrame* pFrame;
    TForm* pHost;
    TMultiViewMain* pPage;
    std::vector<TReport*> boards;
};

HUB& Hub()
{
    static HUB s_hub;
    return s_hub;
}

// Instruments of the notices: a third on the rows in view of the hub's boards.
const std::vector<WORD>& NoticeRows()
{
    static const std::vector<WORD> s_a = [] {
        std::vector<WORD> a;
        std::mt19937 rng(11);
        TReport* pBoard = Hub().boards.at(0);
        const int v = std::max(1, pBoard->VisibleRows());
        for (int i = 0; i < NOTICES; i++)
            a.push_back(i % 3 == 0 ? pBoard->RowAt(int(rng() % unsigned(v))).m_wRow : WORD(rng() % ROWS));
        return a;
    }();
    return s_a;
}

constexpr int ITEMS_PER_FRAME = 64;

// The notices as the real-time server sends them: frames of 64 quote items, each body
// compressed with zlib. Two streams, the last price one tick up in the first and one down in
// the second, so that fed in turn every item changes its record.
struct STREAM {
    std::string sFrames;
    std::vector<std::string> aBodies;
};

// The next stream: the two in turn, across batches and sides.
const STREAM& NextStream()
{
    static int s_iTurn = 0;
    static const std::vector<STREAM> s_a = [] {
        std::vector<STREAM> a(2);
        const std::vector<WORD>& rows = NoticeRows();
        for (int iTurn = 0; iTurn < 2; iTurn++) {
            std::string sBody;
            for (size_t i = 0; i < rows.size(); i++) {
                RealDataRecord real = g_apMarkets[0]->m_pRealData[rows[i]];
                real.m_uLast += iTurn ? -1 : 1;
                real.m_fVolume += float(i + 1);
                RealDataItem item;
                std::memset(&item, 0, sizeof item);
                item.m_wRow = rows[i];
                std::memcpy(item.m_abHead, &real, sizeof item.m_abHead);
                std::memcpy(item.m_abLevels, reinterpret_cast<const BYTE*>(&real) + 40, sizeof item.m_abLevels);
                std::memcpy(item.m_szCode, g_apMarkets[0]->m_pNameTable[rows[i]].m_szCode, 6);
                sBody.append(reinterpret_cast<const char*>(&item), sizeof item);
                if ((i + 1) % ITEMS_PER_FRAME != 0 && i + 1 != rows.size())
                    continue;
                uLongf nPacked = compressBound(uLong(sBody.size()));
                std::string sPacked(nPacked, '\0');
                compress2(reinterpret_cast<Bytef*>(sPacked.data()), &nPacked,
                          reinterpret_cast<const Bytef*>(sBody.data()), uLong(sBody.size()), Z_DEFAULT_COMPRESSION);
                sPacked.resize(nPacked);
                const FrameHeader head = MakeFrameHeader(RT_FRAME_QUOTES, WORD(sPacked.size()), 1, 0, 1);
                a[size_t(iTurn)].sFrames.append(reinterpret_cast<const char*>(&head), sizeof head);
                a[size_t(iTurn)].sFrames += sPacked;
                a[size_t(iTurn)].aBodies.push_back(sPacked);
                sBody.clear();
            }
        }
        return a;
    }();
    return s_a[size_t(s_iTurn++ % 2)];
}

// The burst through the receive path (frame cut, uncompress, code lookup, record update,
// change flags, notice) into the context's hub, which tells the four boards; the rows
// they invalidated painted and shown.
void BurstOurs(BenchState& state)
{
    HUB& hub = Hub();
    if (hub.boards.size() != BOARDS) {
        state.SkipWithError("the page does not hold four boards");
        return;
    }
    CFeedClient client;
    HWND hQuiet = g_hNoticeWindow;
    g_hNoticeWindow = hub.terminal.NoticeWindow();
    const WORD wFirst = NoticeRows().front();
    for (auto _ : state) {
        const DWORD uBefore = g_apMarkets[0]->m_pRealData[wFirst].m_uLast;
        client.Feed(NextStream().sFrames);
        for (TReport* pBoard : hub.boards)
            UpdateWindow(pBoard->DrawGrid1->Handle());
        ProcessMessages();
        if (client.m_hSocket == INVALID_SOCKET || g_apMarkets[0]->m_pRealData[wFirst].m_uLast == uBefore) {
            state.SkipWithError("the stream did not apply");
            break;
        }
    }
    g_hNoticeWindow = hQuiet;
}

// Plain code doing the same: each frame uncompressed, each item's instrument found by its code
// in a hash map and its record replaced, the instrument's row found in each board's hash map
// and marked dirty when in view; then each board's dirty rows formatted afresh, drawn with
// QPainter into a row image and shown on the board's grid window.
void BurstRef(BenchState& state)
{
    HUB& hub = Hub();
    if (hub.boards.size() != BOARDS) {
        state.SkipWithError("the page does not hold four boards");
        return;
    }
    TMarketData* pMarket = g_apMarkets[0];
    std::unordered_map<std::string, WORD> byCode;
    for (WORD w = 0; w < ROWS; w++)
        byCode.emplace(std::string(pMarket->m_pNameTable[w].m_szCode, 6), w);
    struct BOARD {
        TReport* pBoard;
        std::unordered_map<WORD, int> gridRowOf; // the instruments in view
        std::vector<char> dirty;                 // by grid row
        QImage row;
    };
    std::vector<BOARD> boards;
    for (TReport* pBoard : hub.boards) {
        BOARD b {pBoard, {}, {}, {}};
        TMsgDrawGrid* g = pBoard->DrawGrid1;
        for (int r = g->TopRow(); r < g->TopRow() + g->VisibleRowCount() && r < g->RowCount(); r++)
            b.gridRowOf.emplace(pBoard->RowAt(r - 1).m_wRow, r);
        b.dirty.assign(size_t(g->RowCount()), 0);
        const RECT rc = g->CellRect(0, g->TopRow());
        b.row = QImage(g->Width(), rc.bottom - rc.top, QImage::Format_RGB32);
        boards.push_back(std::move(b));
    }
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(15);
    font.setStyleStrategy(QFont::NoAntialias);
    std::vector<BYTE> unpacked(FRAME_UNPACK_ROOM);
    for (auto _ : state) {
        for (const std::string& sBody : NextStream().aBodies) {
            uLongf n = FRAME_UNPACK_ROOM;
            uncompress(unpacked.data(), &n, reinterpret_cast<const Bytef*>(sBody.data()), uLong(sBody.size()));
            for (size_t k = 0; k + sizeof(RealDataItem) <= n; k += sizeof(RealDataItem)) {
                RealDataItem item;
                std::memcpy(&item, unpacked.data() + k, sizeof item);
                const auto it = byCode.find(std::string(item.m_szCode, 6));
                if (it == byCode.end())
                    continue;
                BYTE* pRecord = reinterpret_cast<BYTE*>(&pMarket->m_pRealData[it->second]);
                std::memcpy(pRecord, item.m_abHead, sizeof item.m_abHead);
                std::memcpy(pRecord + 40, item.m_abLevels, sizeof item.m_abLevels);
                for (BOARD& b : boards)
                    if (const auto at = b.gridRowOf.find(it->second); at != b.gridRowOf.end())
                        b.dirty[size_t(at->second)] = 1;
            }
        }
        for (BOARD& b : boards) {
            TMsgDrawGrid* g = b.pBoard->DrawGrid1;
            HDC hdc = GetDC(g->Handle());
            for (int r = 0; r < int(b.dirty.size()); r++) {
                if (!b.dirty[size_t(r)])
                    continue;
                b.dirty[size_t(r)] = 0;
                QPainter p(&b.row);
                p.setFont(font);
                const int top = g->CellRect(0, r).top;
                for (int c = 0; c < g->ColCount(); c++) {
                    const RECT rc = g->CellRect(c, r);
                    if (rc.right <= rc.left)
                        continue;
                    BOARDCELL cell;
                    FormatBoardCell(STKPTR(0, 0, b.pBoard->RowAt(r - 1).m_wRow), b.pBoard->m_Attr.m_abColumns[c], r,
                                    &cell);
                    const QRect rcCell(rc.left, 0, rc.right - rc.left, rc.bottom - rc.top);
                    p.fillRect(rcCell, ColorFromRef(ColorScheme[r % 2 ? CLR_GRID_ODD_ROW : CLR_GRID_EVEN_ROW]));
                    p.setPen(ColorFromRef(ColorScheme[cell.iColor]));
                    p.drawText(rcCell.adjusted(3, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter,
                               GbkToQString(cell.bPair ? cell.sText + " / " + cell.sTextB : cell.sText));
                }
                p.end();
                DrawImage(hdc, 0, top, b.row);
            }
            ReleaseDC(g->Handle(), hdc);
        }
        ProcessMessages();
    }
}

// A ranking answer of change % for the market block, in the block's order; empty when it could
// not be written.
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
        return WriteFileReplacing(path.c_str(), bytes.data(), bytes.size()) ? path : std::string();
    }();
    return s_path;
}

void LoadAnswerOurs(BenchState& state)
{
    TReport* pBoard = Bench().Board(1);
    pBoard->m_Attr.m_nSortColumn = 11;
    pBoard->m_bDescending = 1;
    const std::string& path = AnswerPath();
    std::string bytes;
    if (path.empty() || !ReadWholeFile(path.c_str(), &bytes) || bytes.size() < size_t(ROWS) * 11) {
        state.SkipWithError("the answer file was not written");
        return;
    }
    // The rows come out in the order of the stable sort's keys (equal keys may differ in order).
    pBoard->LoadSortAnswer(path.c_str());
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

// The same answer read from its file in every pass, as ours reads it, its keys made and
// sorted by std::stable_sort.
void LoadAnswerRef(BenchState& state)
{
    const std::string& path = AnswerPath();
    std::string bytes;
    std::vector<std::pair<double, int>> keys(ROWS);
    for (auto _ : state) {
        if (!ReadWholeFile(path.c_str(), &bytes) || bytes.size() < size_t(ROWS) * 11) {
            state.SkipWithError("the answer file was not read");
            return;
        }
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
