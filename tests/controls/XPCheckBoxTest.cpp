#include "controls/XPCheckBox.h"

#include "platform/forms/Forms.h"

#include "support/ControlOnForm.h"
#include "support/GdiProbe.h"
#include "support/WindowPixels.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const COLORREF kFace = RGB(212, 208, 200);

// The check mark's pixels, x in the control, y below the box's top.
const std::vector<std::pair<int, int>> kMark = {
    {10, 3}, {9, 4}, {10, 4}, {4, 5}, {8, 5}, {9, 5}, {10, 5}, {4, 6}, {5, 6}, {7, 6}, {8, 6},
    {9, 6},  {4, 7}, {5, 7},  {6, 7}, {7, 7}, {8, 7}, {5, 8},  {6, 8}, {7, 8}, {6, 9},
};

// A check box 90 x 17 (box top 2) on a form, the focus on another control.
using CheckOnForm = ControlOnForm<TXPCheckBox, TXPCheckBox>;

} // namespace

TEST(XPCheckBoxTest, EachLookPaintsItsBoxImage)
{
    struct LOOK {
        const char* szName;
        std::function<void(CheckOnForm&)> fnSetUp;
        COLORREF crFirst, crMiddle, crLast, crRing2; // d = 0, image (6, 6), d = 20, image (2, 2)
    };
    const LOOK aLooks[] = {
        {"normal", [](CheckOnForm&) {}, 0xD7DCDC, 0xEFF1F1, 0xFFFFFF, 0xD7DCDC},
        {"hot", [](CheckOnForm& c) { c.Post(WM_MOUSEMOVE, 0, 5, 5); }, 0xCFF0FF, 0xE3E7E7, 0x30B3F8, 0xBAE9FF},
        {"pressed",
         [](CheckOnForm& c) {
             c.Post(WM_MOUSEMOVE, 0, 5, 5);
             c.Post(WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
         },
         0xA7B0B0, 0xC8D5D7, 0xDFEFF1, 0xA7B0B0},
    };
    for (const LOOK& look : aLooks) {
        SCOPED_TRACE(look.szName);
        CheckOnForm c;
        look.fnSetUp(c);
        const QImage image = PaintedImage(c.pControl);
        // The box's image has its top-left corner at (1, 2).
        for (int i = 0; i < 13; i++) {
            EXPECT_PIXEL(image, 1 + i, 2, XPCLR_BOX_BORDER);
            EXPECT_PIXEL(image, 1 + i, 14, XPCLR_BOX_BORDER);
            EXPECT_PIXEL(image, 1, 2 + i, XPCLR_BOX_BORDER);
            EXPECT_PIXEL(image, 13, 2 + i, XPCLR_BOX_BORDER);
        }
        EXPECT_PIXEL(image, 2, 3, look.crFirst);
        EXPECT_PIXEL(image, 7, 8, look.crMiddle);
        EXPECT_PIXEL(image, 12, 13, look.crLast);
        EXPECT_PIXEL(image, 3, 4, look.crRing2);
        EXPECT_PIXEL(image, 0, 0, kFace);
        EXPECT_PIXEL(image, 0, 8, kFace);
        EXPECT_PIXEL(image, 14, 8, kFace);
        EXPECT_PIXEL(image, 5, 15, kFace);
    }
}

// The mark has the 21 pixels of its table.
TEST(XPCheckBoxTest, CheckMarkIsGreenWhenEnabledAndGreyWhenDisabled)
{
    CheckOnForm c;
    c.pControl->SetChecked(true);
    const QImage checked = PaintedImage(c.pControl);
    for (auto [x, dy] : kMark)
        EXPECT_PIXEL(checked, x, 2 + dy, 0x21A121);
    EXPECT_EQ(PixelsOf(checked, qRgb(33, 161, 33)).size(), kMark.size());
    // Pixels between the mark's strokes keep the face gradient.
    EXPECT_PIXEL(checked, 5, 2 + 5, 0xE5E8E8);
    EXPECT_PIXEL(checked, 6, 2 + 6, 0xECEFEF);

    // Disabled: the grey frame, the background inside it, a grey mark.
    c.pControl->SetEnabled(false);
    const QImage disabled = PaintedImage(c.pControl);
    for (int i = 0; i < 13; i++) {
        EXPECT_PIXEL(disabled, 1 + i, 2, 0xBBC8CA);
        EXPECT_PIXEL(disabled, 13, 2 + i, 0xBBC8CA);
    }
    for (auto [x, dy] : kMark)
        EXPECT_PIXEL(disabled, x, 2 + dy, 0xBBC8CA);
    EXPECT_PIXEL(disabled, 3, 4, kFace);
    EXPECT_PIXEL(disabled, 11, 12, kFace);
    EXPECT_TRUE(PixelsOf(disabled, qRgb(33, 161, 33)).empty());

    // The grayed state draws like unchecked.
    c.pControl->SetEnabled(true);
    c.pControl->SetAllowGrayed(true);
    c.pControl->SetState(cbGrayed);
    EXPECT_TRUE(PixelsOf(PaintedImage(c.pControl), qRgb(33, 161, 33)).empty());
    SaveTestPicture(checked, "XPCheckBoxChecked.png");
}

TEST(XPCheckBoxTest, BoxTopFollowsTheHeightAndMayLeaveTheControl)
{
    {
        CheckOnForm c(90, 13);
        const QImage image = PaintedImage(c.pControl);
        EXPECT_PIXEL(image, 5, 0, XPCLR_BOX_BORDER);
        EXPECT_PIXEL(image, 5, 12, XPCLR_BOX_BORDER);
    }
    {
        // (12 - 13) >> 1 is -1: the top border row lies above the control.
        CheckOnForm c(90, 12);
        const QImage image = PaintedImage(c.pControl);
        EXPECT_PIXEL(image, 5, 0, 0xD9DEDE); // image (4, 1): d = 3
        EXPECT_PIXEL(image, 5, 11, XPCLR_BOX_BORDER);
    }
}

TEST(XPCheckBoxTest, PostedMouseMessagesSwitchTheLooksAndTheClickChecks)
{
    CheckOnForm c;
    int iClicks = 0;
    c.pControl->OnClick = [&](TObject*) { iClicks++; };
    auto Look = [&] { return HexColor(ColorAt(PaintedImage(c.pControl), 2, 3)); };
    c.Post(WM_MOUSELEAVE, 0, 0, 0);
    EXPECT_EQ(Look(), HexColor(0xD7DCDC));
    c.Post(WM_MOUSEMOVE, 0, 5, 5);
    EXPECT_EQ(Look(), HexColor(0xCFF0FF));
    c.Post(WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
    EXPECT_EQ(Look(), HexColor(0xA7B0B0));
    c.Post(WM_MOUSEMOVE, MK_LBUTTON, 95, 5);
    EXPECT_EQ(Look(), HexColor(0xCFF0FF));
    c.Post(WM_MOUSEMOVE, MK_LBUTTON, 5, 5);
    EXPECT_EQ(Look(), HexColor(0xA7B0B0));
    c.Post(WM_LBUTTONUP, 0, 5, 5);
    EXPECT_EQ(Look(), HexColor(0xCFF0FF));
    EXPECT_TRUE(c.pControl->Checked());
    EXPECT_EQ(iClicks, 1);
    EXPECT_PIXEL(PaintedImage(c.pControl), 10, 2 + 3, 0x21A121);
    c.Post(WM_MOUSELEAVE, 0, 0, 0);
    EXPECT_EQ(Look(), HexColor(0xD7DCDC));
    // A double click is left to the stock check box: no press of its own.
    c.Post(WM_MOUSEMOVE, 0, 5, 5);
    c.Post(WM_LBUTTONDBLCLK, MK_LBUTTON, 5, 5);
    EXPECT_EQ(Look(), HexColor(0xCFF0FF));
}

TEST(XPCheckBoxTest, CaptionIsCutAtTheRightEdgeAndTheFocusRectangleHugsIt)
{
    CheckOnForm c;
    c.pControl->SetBounds(10, 10, 60, 17);
    const QImage blank = PaintedImage(c.pControl);
    auto Diff = [&](const QImage& image) { return ChangedBox(image, blank); };
    c.pControl->SetCaption("Short");
    const QRect rcShort = Diff(PaintedImage(c.pControl));
    EXPECT_GE(rcShort.left(), 19);
    EXPECT_LT(rcShort.right(), 59);
    c.pControl->SetCaption("A caption much wider than the control");
    const QRect rcLong = Diff(PaintedImage(c.pControl));
    EXPECT_GE(rcLong.left(), 19);
    EXPECT_GE(rcLong.right(), 57);
    // Held: a dotted rectangle from x 17 around the text, inside the control.
    c.pControl->SetCaption("Short");
    const QImage plain = PaintedImage(c.pControl);
    int iEnter = 0;
    c.pControl->OnEnter = [&](TObject*) { iEnter++; };
    c.Post(WM_MOUSEMOVE, 0, 30, 5);
    c.Post(WM_LBUTTONDOWN, MK_LBUTTON, 30, 5);
    c.Post(WM_MOUSEMOVE, MK_LBUTTON, 30, 5);
    const QImage held = PaintedImage(c.pControl);
    EXPECT_EQ(iEnter, 1);
    HDC hdc = GetDC(nullptr);
    SelectObject(hdc, c.pControl->Font()->Handle());
    SIZE size{};
    GetTextExtentPoint32(hdc, "Short", 5, &size);
    ReleaseDC(nullptr, hdc);
    const int top = std::max((17 - size.cy) >> 1, 0);
    const int right = std::min(17 + size.cx + 2, 60);
    const int bottom = std::min((17 + size.cy) >> 1, 17);
    // Every other pixel of the rectangle's edges is inverted.
    auto Inverted = [&](int x, int y) { return (x + y) % 2 == 0 ? ColorAt(plain, x, y) ^ 0xFFFFFF : ColorAt(plain, x, y); };
    for (int y = top; y < bottom; y++) {
        EXPECT_PIXEL(held, 17, y, Inverted(17, y));
        EXPECT_PIXEL(held, right - 1, y, Inverted(right - 1, y));
    }
    for (int x = 17; x < right; x++) {
        EXPECT_PIXEL(held, x, top, Inverted(x, top));
        EXPECT_PIXEL(held, x, bottom - 1, Inverted(x, bottom - 1));
    }
    EXPECT_PIXEL(held, 16, top + 1, kFace);
    EXPECT_PIXEL(held, right, top + 1, kFace);
    // A control 17 pixels wide or less has no caption at all.
    c.pControl->SetBounds(10, 10, 17, 17);
    c.Post(WM_LBUTTONUP, 0, 5, 5);
    c.Post(WM_MOUSELEAVE, 0, 0, 0);
    const QImage narrow = PaintedImage(c.pControl);
    c.pControl->SetCaption("");
    EXPECT_EQ(PaintedImage(c.pControl), narrow);
}
