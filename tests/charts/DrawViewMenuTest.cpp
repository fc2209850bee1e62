#include "DrawViewFixture.h"

#include "client/shell/Alarm.h"
#include "client/shell/Registry.h"
#include "client/shell/Terminal.h"
#include "client/shell/ViewServices.h"
#include "dio/BlockGroup.h"
#include "dio/HotKey.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/forms/Printers.h"
#include "support/MsgBoxRecorder.h"
#include "support/PdfPages.h"
#include "support/TempFolder.h"

#include <QImage>

#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Captions(TMenuItem* pItem)
{
    std::vector<std::string> a;
    for (int i = 0; i < pItem->Count(); i++)
        a.push_back(pItem->Items(i)->Caption());
    return a;
}

} // namespace

// The tick chart item is hidden for an index, the broker item shown only in kind 6; the
// block submenu lists the user's blocks in table order; linkage follows the pane.
TEST_F(DrawViewTest, MenuFollowsTheInstrumentAndTheBlocks)
{
    PutFile(Native("user/blocks.ini"), Utf8ToGbk("[FileInfo]\r\nVersion=1\r\n[自选]\r\nI1=SH 600001\r\n[长线]\r\n"));
    TBlockGroup blocks;
    struct CASE {
        int iMarket;
        WORD wRow;
        bool bTick;
        bool bBroker;
    } cases[] = { { 0, ROW_SHARE, true, false }, { 0, ROW_INDEX, false, false }, { HK, ROW_HK_SHARE, true, true },
                  { HK, ROW_HK_INDEX, false, true }, { 1, 0, true, false } };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.iMarket * 100 + c.wRow);
        TTestChart* v = NewChart(c.iMarket, c.wRow);
        v->PopupMenu1Popup(nullptr);
        EXPECT_EQ(v->Tickfm->Visible(), c.bTick);
        EXPECT_EQ(v->showbroker->Visible(), c.bBroker);
        EXPECT_TRUE(v->Minfm->Visible());
        EXPECT_EQ(Captions(v->AddBk), (std::vector<std::string> { GBK("自选"), GBK("长线") }));
    }

    TTestChart* v = NewChart(0, ROW_SHARE);
    v->PopupMenu1Popup(nullptr);
    EXPECT_FALSE(v->NSync->Checked());
    v->NSyncClick(nullptr);
    EXPECT_EQ(v->m_bLinked, 1);
    v->PopupMenu1Popup(nullptr);
    EXPECT_TRUE(v->NSync->Checked());
    v->NSyncClick(nullptr);
    EXPECT_EQ(v->m_bLinked, 0);

    // Adding the instrument twice leaves one item; the file has it.
    BlockRecord* pMine = FindBlockByName(GBK("长线"));
    ASSERT_NE(pMine, nullptr);
    v->AddToUserBlock(v->AddBk->Items(1));
    v->AddToBlock(pMine->m_uId);
    ASSERT_EQ(pMine->m_uCount, 1);
    EXPECT_EQ(pMine->m_pItems[0].m_uRow, ROW_SHARE);
    EXPECT_NE(TakeFile(Native("user/blocks.ini")).find("600000"), std::string::npos);
    // A full block takes nothing.
    BlockRecord* pOther = FindBlockByName(GBK("自选"));
    ASSERT_NE(pOther, nullptr);
    const uint16_t nSaved = pOther->m_uCount;
    pOther->m_uCount = MAX_BLOCK_ITEMS;
    EXPECT_FALSE(AppendStockToBlock(pOther, v->Stock()));
    pOther->m_uCount = nSaved;
    EXPECT_TRUE(AppendStockToBlock(pOther, v->Stock()));
}

// Adding to a block whose file cannot be written is told once, with the file's full path; the
// instrument stays in the block for this run.
TEST_F(DrawViewTest, AddingToABlockThatCannotBeSavedIsTold)
{
    PutFile(Native("user/blocks.ini"), Utf8ToGbk("[FileInfo]\r\nVersion=1\r\n[长线]\r\n"));
    TBlockGroup blocks;
    TTestChart* v = NewChart(0, ROW_SHARE);
    BlockRecord* pMine = FindBlockByName(GBK("长线"));
    ASSERT_NE(pMine, nullptr);
    // A folder in the file's place: nothing can read it or write over it, whoever runs.
    std::filesystem::remove(Native("user/blocks.ini"));
    std::filesystem::create_directories(Native("user/blocks.ini") + "/keep");
    CMsgBoxRecorder boxes;
    // The box holds the hot keys off, as every box over a view does: a hot key pressed under
    // it must not replace the chart.
    std::vector<bool> aModal;
    MessageBoxRecorder fnRecord = SetMessageBoxRecorder([&](HWND h, const std::string& sText, const std::string& sCaption, UINT u) {
        aModal.push_back(g_bModalDialog != 0);
        return fnRecord(h, sText, sCaption, u);
    });
    v->PopupMenu1Popup(nullptr);
    ASSERT_EQ(v->AddBk->Count(), 1);
    v->AddToUserBlock(v->AddBk->Items(0));
    SetMessageBoxRecorder(std::move(fnRecord));
    EXPECT_EQ(aModal, std::vector<bool> {true});
    EXPECT_EQ(g_bModalDialog, 0);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "用户板块无法保存：" + GbkToUtf8(ShownPath(FindUserBlockGroup()->m_szFile)) +
                                           "\n请检查用户目录是否可写、磁盘是否已满。  ");
    EXPECT_EQ(boxes.m_aCalls[0].sCaption, "错误");
    ASSERT_EQ(pMine->m_uCount, 1);
    EXPECT_EQ(pMine->m_pItems[0].m_uRow, ROW_SHARE);
}

// Captions take the key text of their commands; the alarm item without a key keeps its
// accelerator form.
TEST_F(DrawViewTest, HotKeyCaptions)
{
    HotKeyEntry saved[HOTKEY_SLOTS];
    std::memcpy(saved, HotKeyTable, sizeof saved);
    char szF6[] = "F6";
    ParseHotkeyText(&HotKeyTable[65], szF6);
    char szAlarm[] = "CTRL+B";
    ParseHotkeyText(&HotKeyTable[80], szAlarm);
    TTestChart* v = NewChart(0, ROW_SHARE);
    v->UpdateHotkeyCaptions();
    auto key = [](int iCommand) {
        char sz[64];
        FormatHotkeyCaption(&HotKeyTable[iCommand - 1], sz, sizeof sz);
        return std::string(sz);
    };
    ASSERT_EQ(key(66), "F6");
    EXPECT_EQ(v->N5->Caption(), GBK("信息窗口      ") + std::string("F6"));
    EXPECT_EQ(v->A2->Caption(), GBK("加入预警      ") + key(81));
    EXPECT_EQ(v->Barfm->Caption(), GBK("价量分布      ") + key(30));
    EXPECT_EQ(v->Keckfm->Caption(), GBK("K线图         ") + key(36));
    HotKeyTable[80].m_uKeys = 0;
    HotKeyTable[80].m_szChars[0] = 0;
    ASSERT_EQ(key(81), "");
    v->UpdateHotkeyCaptions();
    EXPECT_EQ(v->A2->Caption(), GBK("加入预警(&A)"));
    std::memcpy(HotKeyTable, saved, sizeof saved);
}

// Menu commands reach the chart and the page.
TEST_F(DrawViewTest, MenuCommands)
{
    TTestChart* v = NewChart(0, ROW_SHARE);
    v->Detailfm->Click();
    v->Barfm->Click();
    EXPECT_EQ(v->m_aCommands, (std::vector<int> { 28, 30 }));
    const bool bShown = v->Panel1->Visible();
    v->N5->Click();
    EXPECT_NE(v->Panel1->Visible(), bShown);
    // Going back is Escape to the view.
    v->Back->Click();
    ProcessMessages();
    ASSERT_FALSE(v->m_aKeys.empty());
    EXPECT_EQ(v->m_aKeys.back(), VK_ESCAPE);
}

TEST(DrawViewPrintRules, TurnAndScale)
{
    struct CASE {
        int P, Q, w, h;
        bool bTurned;
        int p, q;
    } cases[] = {
        { 900, 1300, 800, 400, true, 649, 1299 },   // wide window, portrait page
        { 900, 1300, 400, 800, false, 649, 1299 },  // tall window, portrait page
        { 1300, 900, 800, 400, false, 1299, 649 },  // wide window, landscape page
        { 1000, 1000, 800, 400, false, 999, 499 },  // square page never turns
        { 900, 1300, 500, 500, false, 899, 899 },   // square window never turns
        { 1300, 900, 300, 600, true, 1299, 649 },   // tall window, landscape page
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.P) + "x" + std::to_string(c.Q) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        const bool bTurned = PrintTurnsPicture(c.P, c.Q, c.w, c.h);
        EXPECT_EQ(bTurned, c.bTurned);
        int p = 0;
        int q = 0;
        PrintPictureSize(bTurned, c.P, c.Q, c.w, c.h, &p, &q);
        EXPECT_EQ(p, c.p);
        EXPECT_EQ(q, c.q);
        EXPECT_LE(p, c.P);
        EXPECT_LE(q, c.Q);
    }
}

// Background, button face and the grid rows' colours print white, the rest black; a turn
// puts the window's top edge on the right.
TEST(DrawViewPrintRules, ClassificationAndTurn)
{
    COLORREF saved[CLR_COUNT];
    std::memcpy(saved, ColorScheme, sizeof saved);
    ColorScheme[CLR_BACKGROUND] = RGB(0, 0, 0);
    ColorScheme[16] = RGB(10, 10, 10);
    ColorScheme[CLR_GRID_HEADER] = RGB(20, 20, 20);
    ColorScheme[CLR_GRID_EVEN_ROW] = RGB(30, 30, 30);
    ColorScheme[CLR_GRID_CURRENT_ROW] = RGB(40, 40, 40);
    const COLORREF face = ColorToRGB(clBtnFace);
    const COLORREF colours[] = { RGB(0, 0, 0), RGB(10, 10, 10), RGB(20, 20, 20), RGB(30, 30, 30), RGB(40, 40, 40),
                                 face, RGB(255, 255, 255), RGB(255, 0, 0), RGB(11, 10, 10) };
    const bool white[] = { true, true, true, true, true, true, false, false, false };
    QImage view(9, 2, QImage::Format_RGB32);
    for (int x = 0; x < 9; x++) {
        view.setPixel(x, 0, qRgb(GetRValue(colours[x]), GetGValue(colours[x]), GetBValue(colours[x])));
        view.setPixel(x, 1, qRgb(255, 0, 0));
    }
    const QImage flat = PrintPicture(view, false);
    ASSERT_EQ(flat.size(), QSize(9, 2));
    for (int x = 0; x < 9; x++) {
        EXPECT_EQ(flat.pixelIndex(x, 0), white[x] ? 0 : 1) << x;
        EXPECT_EQ(flat.pixelIndex(x, 1), 1);
    }
    EXPECT_EQ(flat.color(0), qRgb(255, 255, 255));
    EXPECT_EQ(flat.color(1), qRgb(0, 0, 0));
    const QImage turned = PrintPicture(view, true);
    ASSERT_EQ(turned.size(), QSize(2, 9));
    for (int x = 0; x < 9; x++) {
        EXPECT_EQ(turned.pixelIndex(1, x), white[x] ? 0 : 1) << x; // the top row, now the right column
        EXPECT_EQ(turned.pixelIndex(0, x), 1);
    }
    std::memcpy(ColorScheme, saved, sizeof saved);
}

// One print to a PDF file: the header line and a black frame on the page; cancelling prints
// nothing.
TEST_F(DrawViewTest, PrintsToPdf)
{
    ResizeHost(500, 300);
    TTestChart* v = NewChart(0, ROW_SHARE);
    CTempFolder out;
    bool bAccept = false;
    PrintDialogRunner fnOld = SetPrintDialogRunner([&](TPrintDialog&, TPrinter& printer) {
        printer.SetOutputFile(out.Program("chart.pdf"));
        return bAccept;
    });
    v->PrintView();
    EXPECT_FALSE(IsFile(out.Native("chart.pdf")));
    EXPECT_EQ(v->m_uPrintFlags, 0u);
    bAccept = true;
    v->PrintView();
    SetPrintDialogRunner(std::move(fnOld));
    Printer()->SetOutputFile("");
    EXPECT_EQ(v->m_uPrintFlags, 2u);
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    ASSERT_TRUE(IsFile(out.Native("chart.pdf")));
    if (!PdfToolsPresent())
        GTEST_SKIP() << "no poppler tools";
    const std::vector<std::string> pages = PdfPageTexts(out.Native("chart.pdf"));
    ASSERT_EQ(pages.size(), 1u);
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    EXPECT_NE(pages[0].find("Copyright (C) " + std::to_string(local.tm_year + 1900) + " Telvaro"), std::string::npos);
    const QImage page = PdfPageImage(out.Native("chart.pdf"), 1, 50);
    ASSERT_FALSE(page.isNull());
    // The picture is mostly black background turned white; the page holds some black.
    int nDark = 0;
    for (int y = 0; y < page.height(); y++)
        for (int x = 0; x < page.width(); x++)
            nDark += qGray(page.pixel(x, y)) < 128;
    EXPECT_GT(nDark, 0);
    EXPECT_LT(nDark, page.width() * page.height() / 4);
}

// The pane's picture goes into the print at its own size and the page scales it into the
// frame, at one scale both ways: a copy enlarged to the printer's dots would take hundreds of
// megabytes and fill the file. A wide pane on the portrait page turns, a tall one does not.
TEST_F(DrawViewTest, PrintsThePanesPictureScaledIntoThePage)
{
    ASSERT_TRUE(PdfToolsPresent()) << "poppler's tools read the print";
    CTempFolder out;
    const std::string sPdf = out.Native("chart.pdf");
    PrintDialogRunner fnOld = SetPrintDialogRunner([&](TPrintDialog&, TPrinter& printer) {
        printer.SetOutputFile(out.Program("chart.pdf"));
        return true;
    });
    struct CASE {
        int w, h; // the host's
        bool bTurned;
    } cases[] = { { 640, 360, true }, { 360, 560, false } };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        ResizeHost(c.w, c.h);
        TTestChart* v = NewChart(0, ROW_SHARE);
        ASSERT_NE(v, nullptr);
        v->PrintView();
        EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
        ASSERT_TRUE(IsFile(sPdf));
        const int w = v->Width();
        const int h = v->Height();
        const TPrinter* pPrinter = Printer();
        const int iPrintW = pPrinter->PageWidth() - 2 * (pPrinter->PageWidth() / 20);
        const int iPrintH = pPrinter->PageHeight() - 2 * (pPrinter->PageHeight() / 20);
        ASSERT_EQ(PrintTurnsPicture(iPrintW, iPrintH, w, h), c.bTurned);
        int p = 0;
        int q = 0;
        PrintPictureSize(c.bTurned, iPrintW, iPrintH, w, h, &p, &q);
        const std::vector<PdfImage> images = PdfImages(sPdf);
        ASSERT_EQ(images.size(), 1u);
        const PdfImage& image = images[0];
        EXPECT_EQ(image.iWidth, c.bTurned ? h : w);
        EXPECT_EQ(image.iHeight, c.bTurned ? w : h);
        // Placed over p x q of the printer's dots (the file rounds the pixels per inch).
        ASSERT_GT(image.iXPpi, 0);
        ASSERT_GT(image.iYPpi, 0);
        const double dDpi = pPrinter->Resolution();
        EXPECT_NEAR(image.iWidth * dDpi / image.iXPpi, p, p / 50.0);
        EXPECT_NEAR(image.iHeight * dDpi / image.iYPpi, q, q / 50.0);
        EXPECT_LT(GetFileSize(out.Program("chart.pdf").c_str()), 100 * 1024);
    }
    SetPrintDialogRunner(std::move(fnOld));
    Printer()->SetOutputFile("");
}

namespace {

AlarmData g_seenAlarm;
bool g_bAlarmOk = false;
int g_nAlarmDialogs = 0;
int g_nPickerRow = -1;

} // namespace

// "变更商品" shows the picked instrument; "加入预警" hands an alarm of nothing set to the alarm
// dialog and adds what it confirmed.
namespace {

TMultiViewMain* g_pClosingPage = nullptr;
TMultiViewChild* g_pClosingPane = nullptr;

} // namespace

// The page closes the pane while the picker is open: the pick is not shown on the closed view.
TEST_F(DrawViewTest, PaneClosedUnderThePicker)
{
    TTestChart* v = NewChart(0, ROW_SHARE);
    VIEW_ATTR_12 other = Attr(0, ROW_FINE);
    other.m_nType = VIEW_REND;
    ASSERT_NE(m_pPage->AddPane(v->m_pNode, &other, 0.5f, 1), nullptr);
    ProcessMessages();
    auto* pSavedPick = Parts().m_pfnPickStock;
    g_pClosingPage = m_pPage;
    g_pClosingPane = v;
    Parts().m_pfnPickStock = [](TComponent*, int, int, StockPick* pResult) {
        g_pClosingPage->ClosePane(g_pClosingPane);
        pResult->m_Stock = STKPTR(1, 0, 0);
        return true;
    };
    v->N2->Click();
    Parts().m_pfnPickStock = pSavedPick;
    EXPECT_TRUE(v->m_aShown.empty());
    ProcessMessages();
    ProcessMessages();
    EXPECT_EQ(m_pPage->m_Panes.size(), 1u);
}

TEST_F(DrawViewTest, PickerAndAlarmItems)
{
    TTestChart* v = NewChart(0, ROW_SHARE);
    auto* pSavedPick = Parts().m_pfnPickStock;
    Parts().m_pfnPickStock = [](TComponent*, int iMode, int iRow, StockPick* pResult) {
        g_nPickerRow = iRow;
        pResult->m_Stock = STKPTR(1, 0, 0);
        return iMode == 0;
    };
    v->N2Click(nullptr);
    Parts().m_pfnPickStock = pSavedPick;
    EXPECT_EQ(g_nPickerRow, 0);
    ASSERT_EQ(v->m_aShown.size(), 1u);
    EXPECT_EQ(v->m_aShown[0].m_byMarket, 1);

    const PartRegistry savedParts = Parts();
    Parts().m_pfnEditAlarm = [](TComponent*, AlarmData* pAlarm, const std::string&) {
        g_nAlarmDialogs++;
        g_seenAlarm = *pAlarm;
        pAlarm->fPriceHigh = 12.5f;
        return g_bAlarmOk;
    };
    v->A2Click(nullptr); // no alarm object yet: nothing
    EXPECT_EQ(g_nAlarmDialogs, 0);
    g_pAlarm = new TAlarm();
    g_bAlarmOk = false;
    v->A2Click(nullptr);
    EXPECT_EQ(g_nAlarmDialogs, 1);
    EXPECT_EQ(g_seenAlarm.stkStock, STKPTR(1, 0, 0));
    EXPECT_TRUE(std::isnan(g_seenAlarm.fPriceHigh));
    EXPECT_TRUE(std::isnan(g_seenAlarm.fPriceLow));
    EXPECT_TRUE(std::isnan(g_seenAlarm.fTradeVolume));
    EXPECT_TRUE(std::isnan(g_seenAlarm.fVolume));
    EXPECT_TRUE(std::isnan(g_seenAlarm.fAmount));
    EXPECT_EQ(g_pAlarm->m_aAlarms.GetSize(), 0);
    g_bAlarmOk = true;
    v->A2Click(nullptr);
    ASSERT_EQ(g_pAlarm->m_aAlarms.GetSize(), 1);
    EXPECT_EQ(g_pAlarm->m_aAlarms.GetAt(0).fPriceHigh, 12.5f);
    Parts() = savedParts;
    delete g_pAlarm;
    g_pAlarm = nullptr;
}
