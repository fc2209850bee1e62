#include "controls/XPPushRadioButton.h"
#include "controls/XPRadioButton.h"

#include "platform/forms/Forms.h"

#include "support/ButtonLook.h"
#include "support/ControlOnForm.h"
#include "support/GdiProbe.h"
#include "support/WindowPixels.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

const COLORREF kFace = RGB(212, 208, 200);

// A radio button on a form, the focus on another one.
template <class TRadio>
using RadioOnForm = ControlOnForm<TRadio, TXPRadioButton>;

} // namespace

// A Wu line: the two pixels beside the ideal line share the colour by their distance.
TEST(XPRadioButtonTest, AntialiasedLinesShareThePixelsBesideTheLine)
{
    struct CASE {
        POINT ptFrom, ptTo;
        COLORREF crLine;
        std::vector<std::pair<POINT, int>> aGreys; // pixel, grey level
    };
    const CASE aCases[] = {
        // Steep: (0, 0) to (1, 3), black on white; drawn the same from either end.
        {{0, 0}, {1, 3}, 0x000000, {{{0, 0}, 0}, {{0, 1}, 85}, {{1, 1}, 170}, {{0, 2}, 170}, {{1, 2}, 85}, {{1, 3}, 0}}},
        {{1, 3}, {0, 0}, 0x000000, {{{0, 1}, 85}, {{1, 1}, 170}, {{0, 2}, 170}, {{1, 2}, 85}}},
        // The error wraps after three rows: the line steps to the next column.
        {{0, 0},
         {2, 5},
         0x000000,
         {{{0, 1}, 102}, {{1, 1}, 153}, {{0, 2}, 204}, {{1, 2}, 51}, {{1, 3}, 51}, {{2, 3}, 204}, {{1, 4}, 153},
          {{2, 4}, 102}, {{2, 5}, 0}}},
        // Flat: (0, 0) to (4, 1).
        {{0, 0}, {4, 1}, 0x000000, {{{1, 0}, 64}, {{1, 1}, 191}, {{3, 0}, 192}, {{3, 1}, 63}, {{4, 1}, 0}}},
        // Straight and diagonal lines are solid.
        {{0, 2}, {5, 2}, 0x000000, {{{0, 2}, 0}, {{5, 2}, 0}, {{6, 2}, 255}, {{3, 3}, 255}}},
        {{2, 0}, {2, 4}, 0x000000, {{{2, 0}, 0}, {{2, 4}, 0}, {{2, 5}, 255}, {{3, 2}, 255}}},
        {{4, 0}, {0, 4}, 0x000000, {{{4, 0}, 0}, {{2, 2}, 0}, {{0, 4}, 0}, {{3, 0}, 255}}},
    };
    for (const CASE& c : aCases) {
        CANVAS pic(8, 8);
        DrawAntialiasedLine(pic.hdc, c.ptFrom.x, c.ptFrom.y, c.ptTo.x, c.ptTo.y, c.crLine);
        const QImage image = DcImage(pic.hdc);
        for (const auto& [pt, iGrey] : c.aGreys)
            EXPECT_PIXEL(image, pt.x, pt.y, RGB(iGrey, iGrey, iGrey));
    }
    // A light line on a dark picture weighs the other way round.
    CANVAS pic(8, 8);
    const RECT rc{0, 0, 8, 8};
    HBRUSH hBlack = CreateSolidBrush(0);
    FillRect(pic.hdc, &rc, hBlack);
    DeleteObject(hBlack);
    DrawAntialiasedLine(pic.hdc, 0, 0, 1, 3, 0xFFFFFF);
    const QImage image = DcImage(pic.hdc);
    EXPECT_PIXEL(image, 0, 1, RGB(170, 170, 170));
    EXPECT_PIXEL(image, 1, 1, RGB(85, 85, 85));
}

TEST(XPRadioButtonTest, EachLookLaysItsImageOverTheCircle)
{
    struct LOOK {
        const char* szName;
        std::function<void(RadioOnForm<TXPRadioButton>&)> fnSetUp;
        std::vector<std::pair<POINT, COLORREF>> aPixels; // circle top-left (1, 2)
    };
    const LOOK aLooks[] = {
        {"normal",
         [](RadioOnForm<TXPRadioButton>&) {},
         {{{7, 3}, 0xDADCDA}, {{2, 8}, 0xDADCDA}, {{7, 8}, 0xEFF1F1}, {{10, 12}, 0xD9CCBC}}},
        {"hot",
         [](RadioOnForm<TXPRadioButton>& r) { r.Post(WM_MOUSEMOVE, 0, 5, 5); },
         {{{7, 3}, 0x8CD4F4}, {{7, 8}, 0xDFEFF1}, {{10, 12}, 0x4E99B9}, {{12, 8}, 0x45B7F0}}},
        {"pressed",
         [](RadioOnForm<TXPRadioButton>& r) {
             r.Post(WM_MOUSEMOVE, 0, 5, 5);
             r.Post(WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
         },
         {{{6, 3}, 0xA0998A}, {{7, 8}, 0xC8D5D7}, {{10, 12}, 0xC2C0B2}}},
    };
    for (const LOOK& look : aLooks) {
        SCOPED_TRACE(look.szName);
        RadioOnForm<TXPRadioButton> r;
        look.fnSetUp(r);
        const QImage image = PaintedImage(r.pControl);
        for (const auto& [pt, cr] : look.aPixels)
            EXPECT_PIXEL(image, pt.x, pt.y, cr);
        // The circle's own points where the image leaves the pixels alone, and the blended
        // pixel beside its first line: 2/3 of the way from the box border colour to the face.
        EXPECT_PIXEL(image, 13, 8, XPCLR_BOX_BORDER);
        EXPECT_PIXEL(image, 1, 8, XPCLR_BOX_BORDER);
        EXPECT_PIXEL(image, 7, 2, XPCLR_BOX_BORDER);
        EXPECT_PIXEL(image, 7, 14, XPCLR_BOX_BORDER);
        EXPECT_PIXEL(image, 13, 6, RGB(150, 165, 176));
        EXPECT_PIXEL(image, 0, 0, kFace);
        EXPECT_PIXEL(image, 3, 3, kFace);
    }
}

TEST(XPRadioButtonTest, CircleBlendsWithAnyParentColour)
{
    RadioOnForm<TXPRadioButton> r;
    r.form.SetColor(clWhite);
    const QImage image = PaintedImage(r.pControl);
    // 2/3 of the way from the border colour RGB(28, 81, 128) to white.
    EXPECT_PIXEL(image, 13, 6, RGB(179, 197, 212));
    EXPECT_PIXEL(image, 13, 8, XPCLR_BOX_BORDER);
    EXPECT_PIXEL(image, 0, 0, RGB(255, 255, 255));
}

TEST(XPRadioButtonTest, CheckedShowsTheDotAndDisabledOnlyTheGreyCircle)
{
    RadioOnForm<TXPRadioButton> r;
    r.pControl->SetChecked(true);
    const QImage checked = PaintedImage(r.pControl);
    // The dot's top-left is (5, (H - 5) >> 1) = (5, 6).
    EXPECT_PIXEL(checked, 7, 8, 0x35B938);
    EXPECT_PIXEL(checked, 6, 6, 0xA6DCA9);
    EXPECT_PIXEL(checked, 9, 9, 0x97C998);
    EXPECT_PIXEL(checked, 5, 6, 0xE2E5E5); // a dot's transparent corner shows the face
    r.pControl->SetEnabled(false);
    const QImage disabled = PaintedImage(r.pControl);
    EXPECT_PIXEL(disabled, 7, 8, 0xB5BFC0);
    EXPECT_PIXEL(disabled, 6, 6, 0xC1CED0);
    EXPECT_PIXEL(disabled, 13, 8, 0xBBC8CA);
    EXPECT_PIXEL(disabled, 1, 8, 0xBBC8CA);
    EXPECT_PIXEL(disabled, 7, 3, kFace); // no face image
    r.pControl->SetChecked(false);
    r.pOther->SetChecked(true);
    const QImage unchecked = PaintedImage(r.pControl);
    EXPECT_PIXEL(unchecked, 7, 8, kFace);
    EXPECT_PIXEL(unchecked, 7, 2, 0xBBC8CA);
    SaveTestPicture(checked, "XPRadioButtonChecked.png");
}

TEST(XPRadioButtonTest, MouseSwitchesTheLooksAndHoldingShowsTheFocusWithoutEnterEvents)
{
    RadioOnForm<TXPRadioButton> r;
    r.pControl->SetCaption("Choice");
    int iEnter = 0;
    r.pControl->OnEnter = [&](TObject*) { iEnter++; };
    auto Look = [&] { return HexColor(ColorAt(PaintedImage(r.pControl), 7, 3)); };
    const QImage plain = PaintedImage(r.pControl);
    r.Post(WM_MOUSELEAVE, 0, 0, 0);
    EXPECT_EQ(Look(), HexColor(0xDADCDA));
    r.Post(WM_MOUSEMOVE, 0, 5, 5);
    EXPECT_EQ(Look(), HexColor(0x8CD4F4));
    r.Post(WM_LBUTTONDOWN, MK_LBUTTON, 5, 5);
    EXPECT_EQ(Look(), HexColor(0xAFB7B6));
    const QImage held = PaintedImage(r.pControl);
    r.Post(WM_MOUSEMOVE, MK_LBUTTON, -5, 5);
    EXPECT_EQ(Look(), HexColor(0x8CD4F4));
    r.Post(WM_LBUTTONUP, 0, -5, 5);
    r.Post(WM_MOUSELEAVE, 0, 0, 0);
    EXPECT_EQ(Look(), HexColor(0xDADCDA));
    // The focus rectangle starts at x 17, where nothing else draws.
    bool bInverted = false;
    for (int y = 0; y < 17; y++)
        bInverted |= ColorAt(held, 17, y) == (ColorAt(plain, 17, y) ^ 0xFFFFFF);
    EXPECT_TRUE(bInverted);
    EXPECT_EQ(iEnter, 0);
}

TEST(XPRadioButtonTest, PushRadioButtonShowsCheckedAsPressed)
{
    RadioOnForm<TXPPushRadioButton> r(75, 25);
    auto Look = [&] { return PushButtonLook(r.pControl); };
    EXPECT_STREQ(Look(), "normal");
    r.Post(WM_MOUSEMOVE, 0, 30, 12);
    EXPECT_STREQ(Look(), "hot");
    r.Post(WM_LBUTTONDOWN, MK_LBUTTON, 30, 12);
    EXPECT_STREQ(Look(), "pressed");
    r.Post(WM_LBUTTONUP, 0, 30, 12);
    r.Post(WM_MOUSELEAVE, 0, 0, 0);
    // The click checked it: pressed without the mouse.
    ASSERT_TRUE(r.pControl->Checked());
    EXPECT_STREQ(Look(), "pressed");
    // No focus rectangle even while focused: (3, 3) keeps the pressed row colour.
    r.pControl->SetFocus();
    EXPECT_PIXEL(PaintedImage(r.pControl), 3, 3, 0xCFD8DC);
    r.pControl->SetEnabled(false);
    EXPECT_STREQ(Look(), "disabled");
    r.pControl->SetEnabled(true);
    r.pOther->SetChecked(true);
    EXPECT_STREQ(Look(), "normal");
    // Low ones paint without dividing by zero; the caption event replaces the text.
    int iCaptions = 0;
    r.pControl->OnDrawCaption = [&](TObject*, HDC, RECT& rc) {
        iCaptions++;
        EXPECT_EQ(rc.right, 71);
    };
    for (int H = 7; H <= 10; H++) {
        r.pControl->SetBounds(10, 10, 75, H);
        r.pControl->SetChecked(H % 2 == 0);
        PaintedImage(r.pControl);
    }
    r.pControl->SetBounds(10, 10, 75, 25);
    PaintedImage(r.pControl);
    EXPECT_EQ(iCaptions, 3); // heights 9, 10 and 25 have a caption rectangle
}
