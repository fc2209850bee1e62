// Drawing on a screen of device pixel ratio 2 (this program runs at Qt's scale factor 2): each
// pixel of a window's back buffer shows as a sharp 2 x 2 block, never smoothed or blended.
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/Forms.h"
#include "platform/win/PlainWnd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace {

// Before main makes the application: the screen's device pixel ratio becomes 2.
const bool g_bScaleTwo = setenv("QT_SCALE_FACTOR", "2", 1) == 0;

// The first pixel of the window's picture that is not the nearest-pixel double of its back
// buffer, as text; empty when every one is.
std::string FirstUnsharpPixel(HWND hWnd)
{
    QWidget* pWidget = GetWindowWidget(hWnd);
    const QPixmap grab = pWidget->grab();
    const QImage buffer = GetWindowBuffer(hWnd); // as the grab's paint left it
    if (grab.devicePixelRatio() != 2.0)
        return "device pixel ratio " + std::to_string(grab.devicePixelRatio());
    const QImage image = grab.toImage().convertToFormat(QImage::Format_RGB32);
    if (image.size() != 2 * pWidget->size())
        return "picture of " + std::to_string(image.width()) + " x " + std::to_string(image.height());
    for (int y = 0; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++)
            if ((image.pixel(x, y) & 0xFFFFFF) != (buffer.pixel(x / 2, y / 2) & 0xFFFFFF))
                return "at " + std::to_string(x) + ", " + std::to_string(y);
    return std::string();
}

// One-pixel lines in XOR and copy, a pixel and a label.
void DrawProbe(HDC hdc)
{
    HPEN hPen = CreatePen(PS_SOLID, 1, RGB(200, 30, 60));
    HPEN hOld = SelectObject(hdc, hPen);
    MoveToEx(hdc, 3, 7, nullptr);
    LineTo(hdc, 90, 7);
    MoveToEx(hdc, 5, 2, nullptr);
    LineTo(hdc, 60, 40);
    SetROP2(hdc, R2_XORPEN);
    MoveToEx(hdc, 40, 0, nullptr);
    LineTo(hdc, 40, 50);
    SetPixel(hdc, 70, 30, RGB(0, 0, 255));
    TextOut(hdc, 8, 20, "10.25", 5);
    SelectObject(hdc, hOld);
    DeleteObject(hPen);
}

} // namespace

TEST(ScaleTwoTest, TheScreenHasDevicePixelRatioTwo)
{
    ASSERT_TRUE(g_bScaleTwo);
    EXPECT_EQ(qApp->devicePixelRatio(), 2.0);
}

TEST(ScaleTwoTest, ControlPixelsShowAsSharpBlocks)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 160, 120);
    TPaintBox* pBox = new TPaintBox(&form);
    pBox->SetBounds(10, 10, 100, 60);
    pBox->OnPaint = [pBox](TObject*) { DrawProbe(pBox->Canvas()->Handle()); };
    form.Show();
    pBox->Repaint();
    const QImage buffer = GetWindowBuffer(pBox->Handle());
    EXPECT_EQ(buffer.size(), QSize(100, 60));
    EXPECT_EQ(buffer.pixel(20, 7) & 0xFFFFFF, qRgb(200, 30, 60) & 0xFFFFFF);
    EXPECT_EQ(FirstUnsharpPixel(pBox->Handle()), "");
}

namespace {

LRESULT ProbeProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

} // namespace

TEST(ScaleTwoTest, PlainWindowPixelsShowAsSharpBlocks)
{
    static const ATOM s_atom = RegisterWindowClass("ScaleTwoProbe", ProbeProc, 0);
    const HWND hWnd = CreateWindowEx(0, s_atom, WS_POPUP | WS_VISIBLE, 0, 0, 100, 60, nullptr);
    ASSERT_NE(hWnd, nullptr);
    ProcessMessages();
    HDC hdc = GetDC(hWnd);
    DrawProbe(hdc);
    ReleaseDC(hWnd, hdc);
    ProcessMessages();
    EXPECT_EQ(GetWindowBuffer(hWnd).pixel(20, 7) & 0xFFFFFF, qRgb(200, 30, 60) & 0xFFFFFF);
    EXPECT_EQ(FirstUnsharpPixel(hWnd), "");
    DestroyWindow(hWnd);
}
