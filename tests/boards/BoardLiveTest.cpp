// A live board: the main window logged in to the loopback quote server over TCP, its page's
// board ranked by the server and flashing with the feed.
#include "shell/ShellFixture.h"

#include "client/boards/Register.h"
#include "client/boards/Report.h"
#include "client/shell/MultiView.h"
#include "client/shell/Registry.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/BlockGroup.h"
#include "dio/NormalClnt.h"
#include "dio/RealDataClnt.h"
#include "dio/RequestEncoder.h"
#include "platform/core/PlatFile.h"
#include "support/TestServer.h"
#include "support/WindowPixels.h"

#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The server's snapshot of market 0: previous close 10000.00, last 9200.00 + 2.50 x row, so
// the change grows with the row. The server ranks the quotes as they stand: the rows are far
// enough apart that the feed's trades (a few hundredths each) never reorder them.
void WriteServerSnapshots(const CTempFolder& server, const std::vector<RealDataRecord>& reals)
{
    const std::string path = ProgramPath(server.Native()) + "\\data\\SH\\real.SH";
    ASSERT_TRUE(WriteFileReplacing(path.c_str(), reals.data(), reals.size() * sizeof(RealDataRecord)));
}

std::vector<RealDataRecord> RisingSnapshots()
{
    std::vector<RealDataRecord> reals(600);
    for (size_t i = 0; i < reals.size(); i++) {
        RealDataRecord& r = reals[i];
        r = RealDataRecord {};
        r.m_uPrevClose = 1000000;
        r.m_uLast = DWORD(920000 + 250 * i);
        r.m_uOpen = r.m_uHigh = r.m_uLow = r.m_uLast;
        r.m_fVolume = 1000.0f + float(i);
    }
    return reals;
}

} // namespace

class BoardLiveTest : public ShellTest {
protected:
    PartRegistry m_savedParts;

    void SetUp() override
    {
        ShellTest::SetUp();
        FreeColumnTables();
        m_savedParts = Parts();
        RegisterBoards(Parts());
    }

    void TearDown() override
    {
        CloseFrame();
        FreeColumnTables();
        Parts() = m_savedParts;
        ShellTest::TearDown();
    }

    // Logged in to a server of these quotes, its feed a round every iRoundMs.
    void LogIn(const std::vector<RealDataRecord>& reals = RisingSnapshots(), int iRoundMs = 50)
    {
        WriteServerSnapshots(m_server, reals);
        QUOTESERVEROPTIONS options;
        options.live.iRoundMs = iRoundMs;
        CQuoteServer& server = StartServer(options);
        ListLoopbackServer(server.GetPort());
        StartUpWithLogin();
        ASSERT_NE(g_pNormalClnt, nullptr);
        TMFrameAccess::Timer1(Frame())->SetEnabled(false);
        Frame().FormShow(nullptr);
        ASSERT_NE(TMFrameAccess::m_pPage(Frame()), nullptr);
        ProcessMessages();
    }

    // Rows in descending order of their server rank: the row number itself.
    static bool RankedDown(const TReport* pBoard, int n)
    {
        if (pBoard->RowCount() < n)
            return false;
        for (int i = 0; i + 1 < n; i++)
            if (pBoard->RowAt(i).m_wRow <= pBoard->RowAt(i + 1).m_wRow)
                return false;
        return true;
    }
};

TEST_F(BoardLiveTest, TheServerRanksMarketAndClassBlocksAndTheBoardFlashes)
{
    LogIn();
    auto* pBoard = dynamic_cast<TReport*>(TMFrameAccess::m_pPage(Frame())->ActivePane());
    ASSERT_NE(pBoard, nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return pBoard->m_bShown != 0; }, 5000));
    ASSERT_NE(pBoard->CurrentBlock(), nullptr);
    EXPECT_EQ(pBoard->CurrentBlock()->m_uKind, BLOCK_MARKET);
    EXPECT_EQ(pBoard->RowCount(), 600);

    // Commands 22-27 sort by change % from the largest: the server ranks the market block.
    PostMessage(pBoard->Handle(), UM_BOARD_SORT, 11, 0);
    ASSERT_TRUE(PumpMessagesUntil([&] { return RankedDown(pBoard, 600); }, 10000));
    EXPECT_EQ(pBoard->DrawGrid1->Row(), 1);
    EXPECT_EQ(pBoard->Stock().m_wRow, 599);

    // A class block (market 0's second class, numbered after the four market blocks).
    const BlockRecord* pClass = FindBlockById(5);
    ASSERT_NE(pClass, nullptr);
    ASSERT_EQ(pClass->m_uKind, BLOCK_CLASS);
    ASSERT_TRUE(pBoard->AddBlockTab(5));
    const int nMembers = pClass->m_uCount;
    ASSERT_GT(nMembers, 100);
    PostMessage(pBoard->Handle(), UM_BOARD_SORT, 11, 0);
    ASSERT_TRUE(PumpMessagesUntil([&] { return RankedDown(pBoard, nMembers); }, 10000));

    // The feed's quotes reach the rows in view and flash them.
    ASSERT_TRUE(PumpMessagesUntil(
        [&] {
            const int top = pBoard->DrawGrid1->TopRow();
            for (int r = top; r < top + pBoard->VisibleRows() && r <= pBoard->RowCount(); r++)
                if (RowChangeFlags(pBoard->RowAt(r - 1)) != 0)
                    return true;
            return false;
        },
        10000));
    // A look at the live board for the record.
    if (const char* szShots = std::getenv("TELVARO_SHOTS")) {
        // The dark board theme.
        const std::pair<int, COLORREF> scheme[] = {
            {CLR_GRID_ODD_ROW, 0x000000}, {CLR_GRID_EVEN_ROW, 0x1A1A1A}, {CLR_GRID_HEADER, 0x303030},
            {CLR_GRID_CURRENT_ROW, 0x604020}, {CLR_EQUAL, 0xFFFFFF}, {CLR_ABOVE, 0x4040FF}, {CLR_BELOW, 0x40C040},
            {CLR_TIME_TEXT, 0x00FFFF}, {CLR_NAME_CODE, 0x00E0FF}, {CLR_VOLUME_TEXT, 0xFFFF00},
            {CLR_AMOUNT_TEXT, 0xFFC000}, {CLR_LAST_VOLUME, 0xFF80FF}, {CLR_HEADER_TEXT, 0xC0C0C0},
            {CLR_SORT_HEADER_TEXT, 0x00FFFF}, {CLR_FLASH_FILL, 0x800000}, {CLR_FLASH_TEXT, 0xFFFFFF},
            {CLR_FLASH_ABOVE, 0x8080FF}, {CLR_FLASH_BELOW, 0x80FF80}, {CLR_FLASH_EQUAL, 0xFFFFC0},
            {CLR_FLASH_VOLUME, 0xFFFFC0}, {CLR_GRID_LINES, 0x404040}};
        for (const auto& [i, cr] : scheme)
            ColorScheme[i] = cr;
        pBoard->ApplyColors();
        // The main window is not shown: the pane is rendered as it would be.
        pBoard->Widget()->grab().save(QString::fromLocal8Bit(szShots) + "/live-board.png");
    }
}

// Ranked by the server, the board's rows follow the column's values, from the largest, for
// columns whose keys are made each in their own way: single values, the change and change %
// from two, the amplitude from three. Each column orders the rows differently; the feed stands
// still, so the values are the ones written.
TEST_F(BoardLiveTest, RankedByTheServerTheRowsFollowTheColumnsValues)
{
    std::vector<RealDataRecord> reals(600);
    auto shuffled = [](size_t i, size_t k) { return DWORD(i * k % 600); }; // k prime to 600
    for (size_t i = 0; i < reals.size(); i++) {
        RealDataRecord& r = reals[i];
        r = RealDataRecord {};
        r.m_uPrevClose = 1000000;
        r.m_uLast = DWORD(920000 + 250 * shuffled(i, 7));
        r.m_uOpen = DWORD(950000 + 100 * shuffled(i, 113));
        r.m_uHigh = r.m_uLast + 100 * shuffled(i, 37);
        r.m_uLow = r.m_uLast - 100;
        r.m_fVolume = 1000.0f + 10.0f * float(shuffled(i, 71));
        r.m_fAmount = 1e6f + 1000.0f * float(shuffled(i, 97));
    }
    LogIn(reals, 24 * 3600 * 1000);
    auto* pBoard = dynamic_cast<TReport*>(TMFrameAccess::m_pPage(Frame())->ActivePane());
    ASSERT_NE(pBoard, nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return pBoard->m_bShown != 0; }, 5000));
    ASSERT_EQ(pBoard->RowCount(), 600);
    const struct {
        int iColumn;
        double (*value)(const RealDataRecord& r);
    } columns[] = {
        {3, [](const RealDataRecord& r) { return double(r.m_uOpen); }},
        {7, [](const RealDataRecord& r) { return double(r.m_fVolume); }},
        {8, [](const RealDataRecord& r) { return double(r.m_fAmount); }},
        {10, [](const RealDataRecord& r) { return double(r.m_uLast) - r.m_uPrevClose; }},
        {11, [](const RealDataRecord& r) { return (double(r.m_uLast) - r.m_uPrevClose) / r.m_uPrevClose; }},
        {12, [](const RealDataRecord& r) { return (double(r.m_uHigh) - r.m_uLow) / r.m_uPrevClose; }},
    };
    for (const auto& c : columns) {
        SCOPED_TRACE("column " + std::to_string(c.iColumn));
        std::vector<int> want(reals.size());
        for (size_t i = 0; i < want.size(); i++)
            want[i] = int(i);
        std::stable_sort(want.begin(), want.end(), [&](int x, int y) {
            return c.value(reals[size_t(x)]) > c.value(reals[size_t(y)]);
        });
        const int nSerial = pBoard->m_nSortSerial;
        PostMessage(pBoard->Handle(), UM_BOARD_SORT, WPARAM(c.iColumn), 0);
        ASSERT_TRUE(PumpMessagesUntil([&] { return pBoard->m_nSortSerial != nSerial && g_nReqCount == 0; }, 10000));
        ProcessMessages();
        std::vector<int> rows;
        for (int i = 0; i < pBoard->RowCount(); i++)
            rows.push_back(pBoard->RowAt(i).m_wRow);
        EXPECT_EQ(rows, want);
    }
}

TEST_F(BoardLiveTest, TimerTicksRankAgainAndAskForTheFastChangeOfTheRowsInView)
{
    LogIn();
    auto* pBoard = dynamic_cast<TReport*>(TMFrameAccess::m_pPage(Frame())->ActivePane());
    ASSERT_NE(pBoard, nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return pBoard->m_bShown != 0; }, 5000));
    PostMessage(pBoard->Handle(), UM_BOARD_SORT, 11, 0);
    ASSERT_TRUE(PumpMessagesUntil([&] { return RankedDown(pBoard, 600); }, 10000));
    auto rankings = [&] {
        std::vector<std::string> v;
        for (const RECEIVEDFRAME& f : m_pServer->GetReceived())
            if (f.byType == 101)
                v.push_back(f.sBody);
        return v;
    };
    auto nextRanking = [&](size_t nBefore) {
        std::string sBody;
        PumpMessagesUntil([&] { return rankings().size() > nBefore; }, 10000);
        const std::vector<std::string> v = rankings();
        return v.size() == nBefore + 1 ? v.back() : std::string();
    };

    // Tick 1: the block ranked again by the sort column.
    size_t n = rankings().size();
    int serial = pBoard->m_nSortSerial;
    pBoard->Notify(VN_TIMER, STKPTR(), 1, nullptr);
    EXPECT_EQ(pBoard->m_nSortSerial, serial + 1);
    std::string sBody = nextRanking(n);
    ASSERT_EQ(sBody.size(), 775u);
    EXPECT_EQ(BYTE(sBody[0]), SortCodeOfColumn(11));
    EXPECT_EQ(BYTE(sBody[1]), 1); // the whole block, no list

    // Tick 2: the fast change (column 21) of the rows in view, listed.
    n = rankings().size();
    pBoard->Notify(VN_TIMER, STKPTR(), 2, nullptr);
    sBody = nextRanking(n);
    ASSERT_EQ(sBody.size(), 775u);
    EXPECT_EQ(BYTE(sBody[0]), SortCodeOfColumn(21));
    EXPECT_EQ(BYTE(sBody[1]), 0);
    const int nListed = BYTE(sBody[5]) | BYTE(sBody[6]) << 8;
    EXPECT_EQ(nListed, std::min(pBoard->VisibleRows(), 600 - pBoard->DrawGrid1->TopRow() + 1));
    const int iTop = pBoard->DrawGrid1->TopRow();
    EXPECT_EQ(BYTE(sBody[7]), pBoard->RowAt(iTop - 1).m_byMarket);
    EXPECT_EQ(BYTE(sBody[8]) | BYTE(sBody[9]) << 8, pBoard->RowAt(iTop - 1).m_wRow);

    // Sorted locally: tick 1 asks nothing. Sorted by the fast change itself: tick 2 neither.
    n = rankings().size();
    pBoard->m_Attr.m_nSortColumn = 9;
    serial = pBoard->m_nSortSerial;
    pBoard->Notify(VN_TIMER, STKPTR(), 1, nullptr);
    pBoard->m_Attr.m_nSortColumn = 21;
    pBoard->Notify(VN_TIMER, STKPTR(), 2, nullptr);
    PumpMessagesUntil([] { return false; }, 300);
    EXPECT_EQ(pBoard->m_nSortSerial, serial);
    EXPECT_EQ(rankings().size(), n);
}

// 快速涨跌% after the login cleared the live records: rows in view show nothing until the
// fast-change refresh fills them, rows scrolled into view before the next refresh show nothing
// either (no request of their own), and show their values once a refresh reached them.
TEST_F(BoardLiveTest, TheFastChangeShowsNothingUntilARefreshFillsItsRow)
{
    // Boards of every kind of block: 序, 名称, 代码 and 快速涨跌%.
    const std::string sSettings = std::string(g_szUserPath) + "SETTING.INI";
    for (int t = 0; t < BOARD_TABLES; t++) {
        const std::string sSection = ColumnTableSection(t);
        EXPECT_TRUE(WritePrivateProfileString(sSection.c_str(), "Count", "4", sSettings.c_str()));
        EXPECT_TRUE(WritePrivateProfileString(sSection.c_str(), "FixedCol", "0", sSettings.c_str()));
        EXPECT_TRUE(WritePrivateProfileString(sSection.c_str(), "Id", "0,1,9,21", sSettings.c_str()));
        EXPECT_TRUE(WritePrivateProfileString(sSection.c_str(), "ColWidth", "4,8,8,8", sSettings.c_str()));
    }
    LogIn();
    auto* pBoard = dynamic_cast<TReport*>(TMFrameAccess::m_pPage(Frame())->ActivePane());
    ASSERT_NE(pBoard, nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return pBoard->m_bShown != 0; }, 5000));
    ASSERT_EQ(pBoard->m_Attr.m_uColumns, 4u);
    ASSERT_EQ(pBoard->m_Attr.m_abColumns[3], 21);
    ASSERT_EQ(pBoard->RowCount(), 600);
    const int nView = pBoard->VisibleRows();
    ASSERT_GT(nView, 5);
    // The texts of the column in the rows from grid row iTop on, as many as are in view.
    auto texts = [&](int iTop) {
        std::vector<std::string> v;
        for (int r = iTop; r < iTop + nView; r++) {
            BOARDCELL cell;
            const BOARD_ROW& row = pBoard->RowAt(r - 1);
            FormatBoardCell(STKPTR(row.m_byMarket, row.m_byClass, row.m_wRow), 21, r, &cell);
            v.push_back(cell.sText);
        }
        return v;
    };
    auto filled = [](const std::vector<std::string>& v) {
        return std::all_of(v.begin(), v.end(),
                           [](const std::string& s) { return s.size() > 1 && (s[0] == '+' || s[0] == '-'); });
    };
    auto empty = [](const std::vector<std::string>& v) {
        return std::all_of(v.begin(), v.end(), [](const std::string& s) { return s.empty(); });
    };
    auto rankings = [&] {
        const std::vector<RECEIVEDFRAME> frames = m_pServer->GetReceived();
        return std::count_if(frames.begin(), frames.end(), [](const RECEIVEDFRAME& f) { return f.byType == 101; });
    };
    auto refresh = [&](int iTop) {
        pBoard->Notify(VN_TIMER, STKPTR(), 2, nullptr);
        return PumpMessagesUntil([&] { return filled(texts(iTop)); }, 10000);
    };

    const int iTop = pBoard->DrawGrid1->TopRow();
    EXPECT_TRUE(empty(texts(iTop))) << texts(iTop)[0];
    ASSERT_TRUE(refresh(iTop)) << texts(iTop)[0];

    // Scrolled a view down: nothing until the next refresh, and nothing asked meanwhile.
    const auto nAsked = rankings();
    pBoard->DrawGrid1->SetTopRow(iTop + nView);
    PumpMessagesUntil([] { return false; }, 300);
    ASSERT_EQ(pBoard->DrawGrid1->TopRow(), iTop + nView);
    EXPECT_TRUE(empty(texts(iTop + nView))) << texts(iTop + nView)[0];
    EXPECT_EQ(rankings(), nAsked);
    ASSERT_TRUE(refresh(iTop + nView)) << texts(iTop + nView)[0];
    EXPECT_EQ(rankings(), nAsked + 1);
    // The rows refreshed before keep their values.
    EXPECT_TRUE(filled(texts(iTop)));
}

// A new table of market 0 while the board shows it ("000003" delisted: every later instrument
// one row up): the board lists the market again and stays on the instrument the user had
// selected, as the charts do; Enter opens that one, not the one that took its old row.
TEST_F(BoardLiveTest, ANewNameTableKeepsTheBoardOnItsSelectedInstrument)
{
    LogIn(RisingSnapshots(), 24 * 3600 * 1000);
    auto* pBoard = dynamic_cast<TReport*>(TMFrameAccess::m_pPage(Frame())->ActivePane());
    ASSERT_NE(pBoard, nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return pBoard->m_bShown != 0; }, 5000));
    ASSERT_EQ(pBoard->RowCount(), 600);
    auto code = [](STKPTR s) {
        const NameTableRow* p = GetNameRow(s);
        return p ? std::string(p->m_szCode, strnlen(p->m_szCode, sizeof p->m_szCode)) : std::string();
    };
    auto selected = [&] {
        const BOARD_ROW& r = pBoard->RowAt(pBoard->DrawGrid1->Row() - 1);
        return code(STKPTR(r.m_byMarket, 0, r.m_wRow));
    };
    // Sorted by code, row 11 of the grid is "000010".
    pBoard->m_Attr.m_nSortColumn = 9;
    pBoard->RenewSort();
    pBoard->DrawGrid1->SetRow(11);
    pBoard->m_Attr.m_Stock.Set(STKPTR(0, 0, 10));
    ASSERT_EQ(selected(), "000010");

    std::vector<NameTableRow> rows = Rows(0, 600);
    rows.erase(rows.begin() + 3);
    ServeNameTable(0, rows);
    g_pNormalClnt->RequestNameTable(0);
    ASSERT_TRUE(PumpMessagesUntil([&] { return pBoard->RowCount() == 599; }, 5000));
    ProcessMessages();
    ASSERT_STREQ(g_apMarkets[0]->m_pNameTable[9].m_szCode, "000010");

    EXPECT_EQ(code(pBoard->Stock()), "000010");
    EXPECT_EQ(selected(), "000010");
}
