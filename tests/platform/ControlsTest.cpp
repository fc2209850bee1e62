#include "platform/ExtCtrls.h"
#include "platform/Forms.h"
#include "platform/GbkCodec.h"
#include "platform/StdCtrls.h"

#include "support/FormInput.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QWidget>

#include <vector>

namespace {

QRgb Pixel(TControl* p, int x, int y)
{
    return GetWindowBuffer(p->Handle()).pixel(x, y) & 0xFFFFFF;
}

QRgb Rgb(COLORREF cr)
{
    return qRgb(GetRValue(cr), GetGValue(cr), GetBValue(cr)) & 0xFFFFFF;
}

// A control that paints itself in WM_PAINT the way the control library's do: BeginPaint,
// its own drawing on the paint context, EndPaint; erasing does nothing.
class TSwatch : public TCustomControl {
public:
    explicit TSwatch(TComponent* AOwner)
        : TCustomControl(AOwner)
    {
        SetBounds(0, 0, 40, 30);
    }

    void WndProc(TMessage& Message) override
    {
        aMessages.push_back(Message.Msg);
        switch (Message.Msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC hdc = BeginPaint(Handle(), &ps);
            OnPaint(hdc);
            EndPaint(Handle(), &ps);
            iPaints++;
            Message.Result = 0;
            return;
        }
        case WM_ERASEBKGND:
            Message.Result = 1;
            return;
        case WM_LBUTTONDBLCLK:
            // A double click is a second press, as the control library's buttons take it.
            Message.Msg = WM_LBUTTONDOWN;
            break;
        default:
            break;
        }
        TCustomControl::WndProc(Message);
    }

    void OnPaint(HDC hdc)
    {
        // The parent's background brush, then a frame and one dot.
        HBRUSH hBack = reinterpret_cast<HBRUSH>(SendMessage(Parent()->Handle(), WM_CTLCOLORBTN,
                                                            reinterpret_cast<WPARAM>(hdc),
                                                            reinterpret_cast<LPARAM>(Handle())));
        const RECT rc{0, 0, Width(), Height()};
        FillRect(hdc, &rc, hBack);
        HBRUSH hFrame = CreateSolidBrush(0xB99D7F);
        FrameRect(hdc, &rc, hFrame);
        DeleteObject(hFrame);
        SetPixel(hdc, 5, 6, crDot);
    }

    int iPaints = 0;
    COLORREF crDot = 0x0000FF;
    std::vector<UINT> aMessages;
};

} // namespace

TEST(ControlsTest, OwnerDrawnWmPaintLandsInTheBackBuffer)
{
    TForm form(nullptr);
    form.SetColor(RGB(10, 20, 30));
    TSwatch* pSwatch = new TSwatch(&form);
    pSwatch->SetBounds(10, 10, 40, 30);
    form.Show();
    pSwatch->Repaint();
    EXPECT_GE(pSwatch->iPaints, 1);
    EXPECT_EQ(Pixel(pSwatch, 5, 6), qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(Pixel(pSwatch, 0, 0), Rgb(0xB99D7F));
    EXPECT_EQ(Pixel(pSwatch, 39, 29), Rgb(0xB99D7F));
    // Inside the frame: the parent's background brush.
    EXPECT_EQ(Pixel(pSwatch, 20, 15), qRgb(10, 20, 30) & 0xFFFFFF);
    // WM_PAINT (with the erase BeginPaint asks for), then WM_NCPAINT.
    auto itPaint = std::find(pSwatch->aMessages.begin(), pSwatch->aMessages.end(), UINT(WM_PAINT));
    ASSERT_NE(itPaint, pSwatch->aMessages.end());
    EXPECT_EQ(std::vector<UINT>(itPaint, itPaint + 3), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND, WM_NCPAINT}));
    // What the widget shows is the buffer.
    const QImage shown = pSwatch->Widget()->grab().toImage();
    EXPECT_EQ(shown.pixel(5, 6) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);
}
