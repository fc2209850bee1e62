#include "platform/core/GbkCodec.h"
#include "platform/forms/Printers.h"
#include "support/PdfPages.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Points the program's printer at a PDF file for one test and puts it back after.
class PrinterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(PdfToolsPresent()) << "pdftotext and pdftoppm (poppler-utils) are needed";
        m_sPdf = m_folder.Native("out.pdf");
        Printer()->SetOutputFile(m_folder.Program("out.pdf"));
    }
    void TearDown() override { Printer()->SetOutputFile(""); }

    CTempFolder m_folder;
    std::string m_sPdf;
};

TEST_F(PrinterTest, TheDialogRunnerAnswersAndIsPutBack)
{
    int nAsked = 0;
    PrintDialogRunner fnOld = SetPrintDialogRunner([&](TPrintDialog&, TPrinter& printer) {
        nAsked++;
        return &printer == Printer();
    });
    TPrintDialog dialog(nullptr);
    EXPECT_TRUE(dialog.Execute());
    SetPrintDialogRunner([&](TPrintDialog&, TPrinter&) {
        nAsked++;
        return false;
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(nAsked, 2);
    EXPECT_TRUE(bool(SetPrintDialogRunner(std::move(fnOld)))); // hands back the last one
}

TEST_F(PrinterTest, PagesAreInDeviceUnitsAndTextGoesToItsOwnPage)
{
    TPrinter* p = Printer();
    EXPECT_TRUE(p->Available());
    EXPECT_EQ(p->OutputFile(), m_folder.Program("out.pdf"));
    // A sheet's printable part: between 6 and 9 inches wide, taller than wide.
    ASSERT_GT(p->Resolution(), 0);
    EXPECT_GT(p->PageWidth(), 6 * p->Resolution());
    EXPECT_LT(p->PageWidth(), 9 * p->Resolution());
    EXPECT_GT(p->PageHeight(), p->PageWidth());

    EXPECT_EQ(p->Canvas(), nullptr);
    EXPECT_FALSE(p->EndDoc()); // no job
    ASSERT_TRUE(p->BeginDoc());
    EXPECT_FALSE(p->BeginDoc()); // one job at a time
    EXPECT_EQ(p->PageNumber(), 1);
    TPrinterCanvas* c = p->Canvas();
    ASSERT_NE(c, nullptr);
    c->SetFontPoints(GBK("宋体"), 12);
    c->TextOut(200, 200, GBK("第一页 alpha"));
    p->NewPage();
    EXPECT_EQ(p->PageNumber(), 2);
    c->TextOut(200, 200, "beta");
    p->NewPage();
    c->TextOut(200, p->PageHeight() - 400, "gamma");
    EXPECT_TRUE(p->EndDoc());
    EXPECT_EQ(p->Canvas(), nullptr);
    EXPECT_FALSE(p->Printing());

    const std::vector<std::string> aPages = PdfPageTexts(m_sPdf);
    ASSERT_EQ(aPages.size(), 3u);
    EXPECT_NE(aPages[0].find("第一页 alpha"), std::string::npos) << aPages[0];
    EXPECT_EQ(aPages[0].find("beta"), std::string::npos);
    EXPECT_NE(aPages[1].find("beta"), std::string::npos) << aPages[1];
    EXPECT_NE(aPages[2].find("gamma"), std::string::npos) << aPages[2];
}

TEST_F(PrinterTest, FontsResolveAgainstThePrinter)
{
    TPrinter* p = Printer();
    ASSERT_TRUE(p->BeginDoc());
    TPrinterCanvas* c = p->Canvas();
    // 9 points are 9/72 inch of the printer's dots; a line is a little taller than that.
    c->SetFontPoints(GBK("宋体"), 9);
    const int iEm = 9 * p->Resolution() / 72;
    const SIZE one = c->TextExtent("MMMM"), two = c->TextExtent("MMMMMMMM");
    EXPECT_GE(one.cy, iEm);
    EXPECT_LT(one.cy, 2 * iEm);
    EXPECT_NEAR(two.cx, 2 * one.cx, 2);
    EXPECT_EQ(c->TextExtent("").cx, 0);
    // A height in dots is kept whatever the resolution.
    c->SetFontHeight(GBK("宋体"), 48);
    EXPECT_GE(c->TextExtent("x").cy, 48);
    EXPECT_LT(c->TextExtent("x").cy, 80);
    EXPECT_TRUE(p->EndDoc());
}

// The frame and a black picture scaled into its middle, rendered back: the frame's size in
// dots, the picture black, the gap between them white.
TEST_F(PrinterTest, FramesAndPicturesLandWhereAsked)
{
    TPrinter* p = Printer();
    ASSERT_TRUE(p->BeginDoc());
    const int r = p->Resolution();
    TPrinterCanvas* c = p->Canvas();
    c->SetPenColor(0x000000);
    c->FrameRect(RECT{r, r, 4 * r, 3 * r}); // 3 x 2 inches
    QImage black(30, 20, QImage::Format_RGB32);
    black.fill(Qt::black);
    c->StretchDraw(RECT{2 * r, 3 * r / 2, 3 * r, 5 * r / 2}, black); // 1 x 1 inch in the middle
    ASSERT_TRUE(p->EndDoc());

    const int iDpi = 50;
    const QImage page = PdfPageImage(m_sPdf, 1, iDpi);
    ASSERT_FALSE(page.isNull());
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    for (int y = 0; y < page.height(); y++)
        for (int x = 0; x < page.width(); x++)
            if (qGray(page.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, 0) << "nothing dark on the page";
    EXPECT_NEAR(right - left, 3 * iDpi, 2);
    EXPECT_NEAR(bottom - top, 2 * iDpi, 2);
    auto gray = [&](int dx, int dy) { return qGray(page.pixel(left + dx, top + dy)); };
    EXPECT_LT(gray(3 * iDpi / 2, iDpi), 64);         // the picture's middle
    EXPECT_GT(gray(iDpi / 2, iDpi), 192);             // left of the picture, inside the frame
    EXPECT_GT(gray(3 * iDpi / 2, iDpi / 4), 192);     // above it
}

} // namespace
