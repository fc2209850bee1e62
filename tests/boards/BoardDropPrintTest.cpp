// Instruments dropped on a board, and the board printed: the drop's hand-off reaches the
// board's window as the drop target posts it; the print goes to a PDF file read back with
// poppler's tools.
#include "boards/BoardFixture.h"

#include "client/shell/MFrame.h"
#include "client/shell/ViewServices.h"
#include "dio/UtilData.h"
#include "platform/forms/Printers.h"
#include "platform/win/PlainWnd.h"
#include "support/PdfPages.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPrinter>

#include <ctime>
#include <tuple>

namespace {

// Taken before the tests enter their temporary trees: the printed pages go there as pictures.
const QString g_sShotFolder = QDir::currentPath() + "/board-dialogs";

using Member = std::pair<int, int>;

std::vector<Member> Members(const BlockRecord* p)
{
    std::vector<Member> v;
    for (int i = 0; i < p->m_uCount; i++)
        v.emplace_back(p->m_pItems[i].m_uMarket, p->m_pItems[i].m_uRow);
    return v;
}

std::string CodeOf(int iMarket, int iRow)
{
    char sz[16];
    std::snprintf(sz, sizeof sz, "%d%05d", iMarket, iRow);
    return sz;
}

} // namespace

class BoardDropTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        m_hSource = AllocWindowHandle([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, nullptr);
    }
    void TearDown() override
    {
        ProcessMessages();
        FreeWindowHandle(m_hSource);
        BoardTest::TearDown();
    }

    // The screen point of a grid row's middle; row 0 is below the last row.
    static POINT RowPoint(TReport* p, int iGridRow)
    {
        if (iGridRow == 0)
            return p->DrawGrid1->ClientToScreen(POINT {40, p->DrawGrid1->Height() - 5});
        const RECT rc = p->DrawGrid1->CellRect(1, iGridRow);
        return p->DrawGrid1->ClientToScreen(POINT {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2});
    }

    // The drop as the target hands it on: its entry made, then the message sent to the board.
    LRESULT Drop(TReport* p, const std::string& sText, int iGridRow)
    {
        const POINT pt = RowPoint(p, iGridRow);
        const UINT n = HandOffDrop(m_hSource, sText, pt);
        EXPECT_NE(n, 0u);
        const LPARAM l = LPARAM(DWORD(WORD(int16_t(pt.x))) | DWORD(WORD(int16_t(pt.y))) << 16);
        return SendMessage(p->Handle(), UM_DROP_INSTRUMENT, n, l);
    }

    static std::string Text(int iMarket, int iRow)
    {
        return std::string(iMarket == 0 ? "SH" : "SZ") + "," + CodeOf(iMarket, iRow);
    }

    BlockRecord* SavedUserBlock(const char* szName, const std::vector<Member>& members)
    {
        BlockRecord* b = UserBlock(szName, members);
        BlockGroupRecord* g = FindUserBlockGroup();
        EXPECT_TRUE(g && b);
        if (!g || !b)
            return nullptr;
        b->m_uGroup = g->m_uIndex;
        b->m_uSubIndex = g->m_uBlockCount;
        g->m_auBlockIds[g->m_uBlockCount++] = b->m_uId;
        return b;
    }

    HWND m_hSource = nullptr;
};

TEST_F(BoardDropTest, ADropMovesOrInsertsAtTheRowUnderThePoint)
{
    const Member A {0, 4}, B {0, 9}, C {0, 2}, D {1, 7}, N {0, 6};
    struct Case {
        bool bReversed; // rows in reverse member order
        Member dropped;
        int iGridRow; // 0 below the last row
        std::vector<Member> after;
        int iSelected; // grid row afterwards
    };
    int k = 0;
    for (const Case& c : {
             Case {false, B, 2, {A, B, C, D}, 2},    // its own row: only selected
             Case {false, A, 0, {B, C, D, A}, 4},    // below the last row: to the end
             Case {false, D, 1, {D, A, B, C}, 1},    // up
             Case {false, A, 3, {B, C, A, D}, 3},    // down
             Case {false, N, 2, {A, N, B, C, D}, 2}, // a new one at the row
             Case {false, N, 0, {A, B, C, D, N}, 5}, // a new one below: appended
             Case {true, N, 1, {A, B, C, N, D}, 2},  // row 1 shows D, the last member
         }) {
        const std::string sName = "drops" + std::to_string(k++);
        BlockRecord* pBlock = SavedUserBlock(sName.c_str(), {A, B, C, D});
        ASSERT_TRUE(SaveUserBlocks());
        TReport* pBoard = OpenBoard();
        ASSERT_NE(pBoard, nullptr);
        ASSERT_TRUE(pBoard->AddBlockTab(pBlock->m_uId));
        // Sorting by sequence with the "descending" flag shows the members in their order.
        pBoard->m_bDescending = c.bReversed ? 0 : 1;
        pBoard->RequestSort();
        CMsgBoxRecorder boxes;
        EXPECT_EQ(Drop(pBoard, Text(c.dropped.first, c.dropped.second), c.iGridRow), 0);
        EXPECT_TRUE(boxes.m_aCalls.empty());
        EXPECT_EQ(Members(pBlock), c.after);
        for (int i = 0; i < pBlock->m_uCount; i++)
            EXPECT_EQ(pBlock->m_pItems[i].m_uOrder, i);
        EXPECT_EQ(pBoard->DrawGrid1->Row(), c.iSelected) << c.iGridRow;
        EXPECT_EQ(pBoard->Stock().m_byMarket, c.dropped.first);
        EXPECT_EQ(pBoard->Stock().m_wRow, c.dropped.second);
        EXPECT_EQ(pBoard->RowCount(), int(c.after.size()));
        // The blocks as saved hold the new order.
        m_pBlocks.reset();
        m_pBlocks = std::make_unique<TBlockGroup>();
        const BlockRecord* pRead = FindBlockByName(sName.c_str());
        ASSERT_NE(pRead, nullptr);
        EXPECT_EQ(Members(pRead), c.after);
        ClosePage();
    }
}

TEST_F(BoardDropTest, SystemBlocksFullBlocksAndUnknownCodesRefuseTheDrop)
{
    BlockRecord* pFull = UserBlock("full", {});
    for (int i = 0; i < MAX_BLOCK_ITEMS; i++)
        pFull->m_pItems[i] = {1, 1, WORD(i % 20), WORD(i), 0, 0};
    pFull->m_uCount = MAX_BLOCK_ITEMS;
    TReport* pBoard = OpenBoard(); // market 0's block
    ASSERT_NE(pBoard, nullptr);
    const int n = g_Blocks[0].m_uCount;
    struct Case {
        int iBlock; // -1 the full user block
        std::string sText;
        const char* szMessage; // null: refused silently
    };
    for (const Case& c : {Case {0, Text(1, 3), "不能向系统板块中添加品种。  "}, Case {0, Text(0, 5), nullptr},
                          Case {-1, Text(0, 5), "自选品种数量太多，请加至其它自选板块。  "}, Case {0, "SH,999999", nullptr},
                          Case {0, "XX,000001", nullptr}}) {
        ASSERT_TRUE(pBoard->AddBlockTab(c.iBlock < 0 ? pFull->m_uId : WORD(c.iBlock)));
        CMsgBoxRecorder boxes;
        EXPECT_EQ(Drop(pBoard, c.sText, 2), -1) << c.sText;
        if (c.szMessage) {
            ASSERT_EQ(boxes.m_aCalls.size(), 1u) << c.sText;
            EXPECT_EQ(boxes.m_aCalls[0].sText, c.szMessage);
            EXPECT_EQ(boxes.m_aCalls[0].sCaption, "错误");
            EXPECT_TRUE(boxes.m_aCalls[0].uType & MB_TOPMOST);
        } else {
            EXPECT_TRUE(boxes.m_aCalls.empty()) << c.sText;
        }
        EXPECT_EQ(g_Blocks[0].m_uCount, n);
        EXPECT_EQ(pFull->m_uCount, MAX_BLOCK_ITEMS);
    }
    // Every entry was taken.
    EXPECT_EQ(PendingDropEntries(), 0);
}

// The one look-up of a drop entry the board and the charts share: the market by its code, the
// row by the code in that market, the entry gone once taken.
TEST_F(BoardDropTest, ADropEntryNamesItsInstrumentOnce)
{
    struct Case {
        std::string sText;
        bool bFound;
        int iMarket, iRow;
    };
    for (const Case& c : {Case {Text(0, 5), true, 0, 5}, Case {Text(1, 3), true, 1, 3}, Case {"SH,999999", false, 0, 0},
                          Case {"XX," + CodeOf(0, 5), false, 0, 0}, Case {"SZ," + CodeOf(0, 5), false, 0, 0}}) {
        const UINT n = HandOffDrop(m_hSource, c.sText, POINT {0, 0});
        ASSERT_NE(n, 0u) << c.sText;
        STKPTR stock(0, 0, STK_NO_ROW);
        EXPECT_EQ(TakeDroppedInstrument(n, &stock), c.bFound) << c.sText;
        if (c.bFound) {
            EXPECT_TRUE(stock == STKPTR(BYTE(c.iMarket), 0, WORD(c.iRow))) << c.sText;
        }
        EXPECT_FALSE(TakeDroppedInstrument(n, &stock)) << c.sText;
    }
}

// ---------------------------------------------------------------------------------------
// Printing

TEST(BoardPrintRules, APictureTurnsOnlyWhenThePageLiesTheOtherWay)
{
    struct Case {
        int w, h, wPage, hPage;
        bool bTurned;
    };
    for (const Case& c : {Case {800, 400, 1000, 700, false}, Case {800, 400, 700, 1000, true}, Case {400, 800, 1000, 700, true},
                          Case {400, 800, 700, 1000, false}, Case {500, 500, 700, 1000, false},
                          Case {800, 400, 900, 900, false}}) {
        EXPECT_EQ(PrintTurnsPicture(c.wPage, c.hPage, c.w, c.h), c.bTurned) << c.w << "x" << c.h << " " << c.wPage;
    }
}

class BoardPrintTest : public BoardTest {
protected:
    // The dark board theme, so that the cells have something to print.
    static void DarkTheme(TReport* pBoard)
    {
        const std::pair<int, COLORREF> scheme[] = {
            {CLR_GRID_ODD_ROW, 0x000000}, {CLR_GRID_EVEN_ROW, 0x1A1A1A}, {CLR_GRID_HEADER, 0x303030},
            {CLR_GRID_CURRENT_ROW, 0x604020}, {CLR_EQUAL, 0xFFFFFF}, {CLR_ABOVE, 0x4040FF}, {CLR_BELOW, 0x40C040},
            {CLR_TIME_TEXT, 0x00FFFF}, {CLR_NAME_CODE, 0x00E0FF}, {CLR_VOLUME_TEXT, 0xFFFF00},
            {CLR_AMOUNT_TEXT, 0xFFC000}, {CLR_LAST_VOLUME, 0xFF80FF}, {CLR_HEADER_TEXT, 0xC0C0C0},
            {CLR_SORT_HEADER_TEXT, 0x00FFFF}, {CLR_GRID_LINES, 0x404040}};
        for (const auto& [i, cr] : scheme)
            ColorScheme[i] = cr;
        pBoard->ApplyColors();
    }

    void TearDown() override
    {
        Printer()->SetOutputFile("");
        Printer()->Device()->setPageOrientation(QPageLayout::Portrait);
        BoardTest::TearDown();
    }

    // The board printed to a PDF file on a page of the orientation; the file's path, empty
    // when the dialog was cancelled.
    std::string Print(TReport* pBoard, QPageLayout::Orientation eOrientation, bool bAccept, const std::string& sPath)
    {
        PrintDialogRunner fnOld = SetPrintDialogRunner([&](TPrintDialog&, TPrinter& printer) {
            m_bModalInDialog = g_bModalDialog != 0;
            printer.SetOutputFile(sPath);
            printer.Device()->setPageOrientation(eOrientation);
            return bAccept;
        });
        pBoard->PrintView();
        SetPrintDialogRunner(std::move(fnOld));
        return sPath;
    }

    CTempFolder m_out;
    bool m_bModalInDialog = false;
};

TEST_F(BoardPrintTest, TheCellBackgroundsTurnWhiteAndEverythingElseBlack)
{
    const COLORREF crText = 0x00FFFF, crFace = ColorToRGB(clBtnFace);
    ColorScheme[CLR_GRID_ODD_ROW] = 0x000000;
    ColorScheme[CLR_GRID_HEADER] = 0x404040;
    ColorScheme[CLR_GRID_EVEN_ROW] = 0x101010;
    ColorScheme[CLR_GRID_CURRENT_ROW] = 0x800000;
    const COLORREF row[6] = {ColorScheme[CLR_GRID_ODD_ROW], ColorScheme[CLR_GRID_HEADER], ColorScheme[CLR_GRID_EVEN_ROW],
                             ColorScheme[CLR_GRID_CURRENT_ROW], crText, crFace};
    QImage picture(6, 1, QImage::Format_ARGB32);
    for (int x = 0; x < 6; x++)
        picture.setPixel(x, 0, qRgb(row[x] & 0xFF, row[x] >> 8 & 0xFF, row[x] >> 16 & 0xFF));
    const QImage flat = BoardPrintImage(picture, false);
    ASSERT_EQ(flat.size(), QSize(6, 1));
    std::vector<bool> black;
    for (int x = 0; x < 6; x++)
        black.push_back(qGray(flat.pixel(x, 0)) < 128);
    EXPECT_EQ(black, (std::vector<bool> {false, false, false, false, true, true}));
    // Turned a quarter clockwise: the left end at the top; the button face white as well.
    const QImage turned = BoardPrintImage(picture, true);
    ASSERT_EQ(turned.size(), QSize(1, 6));
    black.clear();
    for (int y = 0; y < 6; y++)
        black.push_back(qGray(turned.pixel(0, y)) < 128);
    EXPECT_EQ(black, (std::vector<bool> {false, false, false, false, true, false}));
}

TEST_F(BoardPrintTest, ALandscapePageTakesTheBoardAsItIsAPortraitPageTurnsIt)
{
    if (!PdfToolsPresent())
        GTEST_SKIP() << "poppler's pdftotext and pdftoppm are needed";
    TReport* pBoard = OpenBoard(800, 400);
    ASSERT_NE(pBoard, nullptr);
    DarkTheme(pBoard);
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    const std::string sHeader = "Copyright (C) " + std::to_string(local.tm_year + 1900) + " Telvaro";
    for (auto [eOrientation, bTurned] :
         {std::tuple {QPageLayout::Landscape, false}, std::tuple {QPageLayout::Portrait, true}}) {
        CMsgBoxRecorder boxes;
        const std::string sPdf = m_out.Native(bTurned ? "portrait.pdf" : "landscape.pdf");
        Print(pBoard, eOrientation, true, m_out.Program(bTurned ? "portrait.pdf" : "landscape.pdf"));
        EXPECT_TRUE(boxes.m_aCalls.empty());
        const std::vector<std::string> pages = PdfPageTexts(sPdf);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_NE(pages[0].find(sHeader), std::string::npos);
        const QImage page = PdfPageImage(sPdf, 1, 60);
        ASSERT_FALSE(page.isNull());
        QDir().mkpath(g_sShotFolder);
        page.save(g_sShotFolder + (bTurned ? "/board-printed-portrait.png" : "/board-printed-landscape.png"));
        EXPECT_EQ(page.width() > page.height(), !bTurned);
        // The picture's frame: the box of the dark pixels below the header.
        int x0 = page.width(), y0 = page.height(), x1 = -1, y1 = -1, nDark = 0;
        for (int y = page.height() / 20 + 2; y < page.height(); y++)
            for (int x = 0; x < page.width(); x++)
                if (qGray(page.pixel(x, y)) < 128) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
                    nDark++;
                }
        ASSERT_GT(x1, x0);
        const double dAspect = double(x1 - x0) / double(y1 - y0);
        const double dBoard = double(pBoard->Width()) / pBoard->Height();
        EXPECT_NEAR(dAspect, bTurned ? 1 / dBoard : dBoard, 0.15) << bTurned;
        // Margins of a twentieth of the printable area at its left and top.
        const QRectF rcPaint = Printer()->Device()->pageLayout().paintRect(QPageLayout::Inch);
        EXPECT_NEAR(x0, (rcPaint.left() + rcPaint.width() / 20) * 60, 3);
        // (Turned, the board's right edge is at the top: its scroll bar's face prints white.)
        const double dTop = (rcPaint.top() + rcPaint.height() / 20) * 60;
        if (bTurned) {
            EXPECT_GE(y0, dTop - 3);
        } else {
            EXPECT_NEAR(y0, dTop, 3);
        }
        // Black text on white cells: neither empty nor a black block.
        const double dInk = double(nDark) / double((x1 - x0) * (y1 - y0));
        EXPECT_GT(dInk, 0.01);
        EXPECT_LT(dInk, 0.5);
    }
}

TEST_F(BoardPrintTest, ACancelledDialogPrintsNothingAndAFailedJobSaysSo)
{
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    CMsgBoxRecorder boxes;
    Print(pBoard, QPageLayout::Landscape, false, m_out.Program("none.pdf"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(m_out.Native("none.pdf"))));
    EXPECT_TRUE(boxes.m_aCalls.empty());
    // The dialog and the failure's box run with the modal flag up, and put it back.
    EXPECT_TRUE(m_bModalInDialog);
    EXPECT_EQ(g_bModalDialog, 0);
    bool bModalInBox = false;
    MessageBoxRecorder fnBoxes = SetMessageBoxRecorder([&](HWND h, const std::string& sText, const std::string& sCaption, UINT u) {
        bModalInBox = g_bModalDialog != 0;
        return fnBoxes(h, sText, sCaption, u);
    });
    Print(pBoard, QPageLayout::Landscape, true, m_out.Program("missing\\folder\\board.pdf"));
    SetMessageBoxRecorder(fnBoxes);
    EXPECT_TRUE(bModalInBox);
    EXPECT_EQ(g_bModalDialog, 0);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "资源不足，无法打印。  ");
    EXPECT_EQ(boxes.m_aCalls[0].sCaption, "提示");
}

TEST_F(BoardDropTest, AnEmptyUserBlockTakesItsFirstMemberAnywhere)
{
    BlockRecord* pBlock = SavedUserBlock("empty", {});
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    ASSERT_TRUE(pBoard->AddBlockTab(pBlock->m_uId));
    ASSERT_EQ(pBoard->RowCount(), 0);
    for (int iGridRow : {1, 0}) {
        EXPECT_EQ(Drop(pBoard, Text(0, 12 + iGridRow), iGridRow), 0);
        EXPECT_EQ(pBoard->RowCount(), pBlock->m_uCount);
    }
    EXPECT_EQ(Members(pBlock), (std::vector<Member> {{0, 13}, {0, 12}}));
    EXPECT_EQ(pBoard->DrawGrid1->Row(), 2);
}
