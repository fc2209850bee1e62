// The overlay that shows the drag feedback over the page.
#include "client/shell/TranspWnd.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "support/WindowPixels.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

namespace {

TPanel* ColouredPanel(TForm* pForm, int x, int y, int cx, int cy, TColor color)
{
    auto* pPanel = new TPanel(pForm);
    pPanel->SetBounds(x, y, cx, cy);
    pPanel->SetBevelOuter(bvNone);
    pPanel->SetColor(color);
    return pPanel;
}

// A 3-pixel vertical line in XOR over the overlay, as the page draws its drag feedback.
void XorLine(TTranspWnd* pOverlay, int x, int nHeight)
{
    TCanvas* pCanvas = pOverlay->Canvas();
    pCanvas->Pen()->Color = clWhite;
    pCanvas->Pen()->Mode = pmXor;
    for (int dx = -1; dx <= 1; dx++) {
        pCanvas->MoveTo(x + dx, 0);
        pCanvas->LineTo(x + dx, nHeight);
    }
}

TEST(TranspWndTest, TheOverlayShowsWhatLiesBeneathAndXorLinesOverIt)
{
    TForm main(nullptr);
    main.SetBounds(0, 0, 400, 300);
    ColouredPanel(&main, 0, 0, 200, 300, clRed);
    TPanel* pRight = ColouredPanel(&main, 200, 0, 200, 300, clBlue);
    main.Show();
    ProcessMessages();

    auto* pOverlay = new TTranspWnd(&main);
    EXPECT_FALSE(pOverlay->Visible());
    EXPECT_EQ(pOverlay->Parent(), &main);
    const HWND hOverlay = pOverlay->Handle();
    SetWindowPos(hOverlay, HWND_TOP, 50, 20, 300, 200, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    ASSERT_TRUE(pOverlay->Visible());
    ProcessMessages(); // its own paint must keep the picture

    QImage image = GetWindowBuffer(hOverlay);
    ASSERT_EQ(image.size(), QSize(300, 200));
    EXPECT_PIXEL(image, 0, 0, RGB(255, 0, 0));
    EXPECT_PIXEL(image, 149, 199, RGB(255, 0, 0));
    EXPECT_PIXEL(image, 150, 0, RGB(0, 0, 255)); // x 200 of the main window

    // The line inverts what it crosses; drawn again at the same place it is gone.
    XorLine(pOverlay, 150, 200);
    ProcessMessages();
    image = GetWindowBuffer(hOverlay);
    EXPECT_PIXEL(image, 148, 10, RGB(255, 0, 0));
    EXPECT_PIXEL(image, 149, 10, RGB(0, 255, 255));
    EXPECT_PIXEL(image, 150, 10, RGB(255, 255, 0));
    EXPECT_PIXEL(image, 151, 199, RGB(255, 255, 0));
    EXPECT_PIXEL(image, 152, 10, RGB(0, 0, 255));
    // Shown over the panes: the main window's picture has the line.
    const QImage shown = GetWindowPicture(main.Handle());
    EXPECT_PIXEL(shown, 199, 30, RGB(0, 255, 255));
    EXPECT_PIXEL(shown, 200, 30, RGB(255, 255, 0));
    EXPECT_PIXEL(shown, 199, 10, RGB(255, 0, 0)); // above the overlay
    XorLine(pOverlay, 150, 200);
    ProcessMessages();
    EXPECT_EQ(GetWindowBuffer(hOverlay), GetWindowPicture(main.Handle(), nullptr).copy(50, 20, 300, 200));

    // Hidden, then shown again elsewhere: a fresh picture of what lies there now.
    ShowWindow(hOverlay, SW_HIDE);
    EXPECT_FALSE(pOverlay->Visible());
    pRight->SetColor(clLime);
    ProcessMessages();
    SetWindowPos(hOverlay, HWND_TOP, 150, 0, 100, 100, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    image = GetWindowBuffer(hOverlay);
    ASSERT_EQ(image.size(), QSize(100, 100));
    EXPECT_PIXEL(image, 49, 50, RGB(255, 0, 0));
    EXPECT_PIXEL(image, 50, 50, RGB(0, 255, 0));

    // Mouse input goes to what lies beneath.
    EXPECT_TRUE(pOverlay->Widget()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

} // namespace
