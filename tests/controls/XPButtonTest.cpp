/*
 * Checks a themed push button pixel by pixel and state by state: normal, default, hot, pressed and
 * disabled. ButtonOnForm gives each test its own 75 x 25 button on a form in the button-face
 * colour, and posted mouse messages bring it into the state wanted. Most tests then take a
 * PaintedImage and compare single pixels, or the box in which two images differ. The rest follow
 * the rules behind the looks: which state wins, how clicks are counted, when the focus rectangle
 * and the enter and exit events come, and where a caption may draw.
 */
#include "controls/XPButton.h"

#include "platform/forms/Forms.h"
#include "platform/core/GbkCodec.h"

#include "support/ButtonLook.h"
#include "support/ControlOnForm.h"
#include "support/FormInput.h"
#include "support/GdiProbe.h"
#include "support/WindowPixels.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// The classic button face the forms are painted in: RGB(212,208,200).
const COLORREF kFace = RGB(212, 208, 200);
// The face less 12, 14 and 15: 212 - 12 = 200, 208 - 14 = 194, 200 - 15 = 185.
const COLORREF kShadow = RGB(200, 194, 185);
// The face plus 14, 16 and 29: 212 + 14 = 226, 208 + 16 = 224, 200 + 29 = 229. Shadow and light
// are drawn relative to the parent, so both constants hold only for a form painted in kFace.
const COLORREF kLight = RGB(226, 224, 229);

// A 75 x 25 button on a form, with nothing in its caption unless a test sets one.
struct ButtonOnForm {
    // The parent's colour is set before the form shows, because the outer edge of the button is
    // derived from it.
    ButtonOnForm()
    {
        form.SetColor(clBtnFace);
        pButton = new TXPButton(&form);
        pButton->SetBounds(10, 10, 75, 25);
        form.Show();
    }
    void Post(UINT uMsg, WPARAM wKeys, int x, int y) { PostMouse(pButton, uMsg, wKeys, x, y); }
    TForm form{nullptr};
    TXPButton* pButton;
};

// The frame every enabled look shares (W 75, H 25).
const std::vector<PIXEL_AT> kEnabledFrame = {
    {0, 0, kFace},        {5, 0, kShadow},       {0, 5, kShadow},       {1, 1, kShadow},       {5, 24, kLight},
    {74, 5, kLight},      {73, 23, kLight},      {74, 0, kFace},        {0, 24, kFace},        {10, 1, 0x743C00},
    {10, 23, 0x743C00},   {1, 10, 0x743C00},     {73, 10, 0x743C00},    {1, 2, 0xA79579},      {2, 1, 0xA79579},
    {73, 2, 0xA8957A},    {72, 1, 0x9F8766},     {73, 22, 0xA28B6A},    {72, 23, 0xA38C6C},    {1, 22, 0x9F8665},
    {2, 23, 0xAA987D},
};

// One row of the look table: a name for the trace, the steps that bring a new button into the
// state, and the pixels peculiar to it. Pixels shared by the enabled looks are in kEnabledFrame.
struct LOOK {
    const char* szName;
    std::function<void(ButtonOnForm&)> fnSetUp;
    // Hex values are COLORREFs, with red in the lowest byte: 0x743C00 is RGB(0, 60, 116). Qt's
    // qRgb has red at the other end, so the two notations can't be swapped.
    std::vector<PIXEL_AT> aPixels;
};

} // namespace

TEST(XPButtonTest, EachLookPaintsItsFrameInteriorAndCorners)
{
    const LOOK aLooks[] = {
        {"normal",
         [](ButtonOnForm&) {},
         {// corners
          {2, 2, 0xA27D55}, {3, 2, 0xDDCFC0}, {2, 3, 0xDCCEBF}, {72, 2, 0xA27D55}, {71, 2, 0xE8DFD5},
          {72, 3, 0xDBCEBF}, {72, 22, 0x906E48}, {72, 21, 0xBDBDB6}, {71, 22, 0xB6B7B1}, {2, 22, 0x93714A},
          {2, 21, 0xCAC7BF}, {3, 22, 0xB4AEA3},
          // bottom rows, the face gradient top to bottom, the right-hand columns
          {10, 22, 0xC5D0D6}, {10, 21, 0xD6DFE2}, {10, 20, 0xE6EBEC}, {10, 2, RGB(255, 255, 255)},
          {10, 10, RGB(248, 248, 246)}, {10, 19, RGB(240, 240, 234)}, {71, 3, RGB(254, 254, 253)},
          {71, 20, RGB(233, 231, 224)}, {72, 4, RGB(246, 244, 242)}, {72, 20, RGB(227, 226, 216)}}},
        {"default",
         [](ButtonOnForm& b) { b.pButton->SetDefault(true); },
         {{2, 2, 0x854D27}, {72, 2, 0x854D27}, {72, 22, 0x854D27}, {2, 22, 0x854D27},
          {10, 2, 0xFFE7CE}, {10, 22, 0xEE8269}, {10, 20, 0xE6EBEC}, {10, 3, RGB(188, 212, 246)},
          {10, 21, RGB(137, 173, 228)}, {10, 4, RGB(252, 252, 251)}, {10, 19, RGB(240, 240, 234)}}},
        {"hot",
         [](ButtonOnForm& b) { b.Post(WM_MOUSEMOVE, 0, 30, 12); },
         {{2, 2, 0xA19E8D}, {72, 2, 0xA19E8D}, {72, 22, 0x6F8483}, {2, 22, 0x718684},
          {10, 2, 0xCFF0FF}, {10, 22, 0x0097E5}, {10, 3, RGB(253, 216, 137)}, {10, 21, RGB(248, 178, 48)},
          {2, 10, RGB(252, 202, 103)}, {3, 10, RGB(252, 202, 103)}, {72, 10, RGB(252, 202, 103)},
          {10, 4, RGB(252, 252, 251)}, {10, 12, RGB(246, 246, 242)}}},
        {"pressed",
         [](ButtonOnForm& b) {
             // The pointer enters first and presses second, the order a real mouse gives.
             b.Post(WM_MOUSEMOVE, 0, 30, 12);
             b.Post(WM_LBUTTONDOWN, MK_LBUTTON, 30, 12);
         },
         {{2, 2, 0x8E6D46}, {3, 2, 0xACA89D}, {2, 3, 0xB1ABA0}, {72, 2, 0x927049}, {71, 2, 0xB7B7B1},
          {72, 3, 0xBDB5A9}, {72, 22, 0x9B774F}, {72, 21, 0xD2CEC4}, {71, 22, 0xDAD3CA}, {2, 22, 0x98754D},
          {2, 21, 0xC7C5BC}, {3, 22, 0xCBC1B2}, {10, 22, 0xEEF1F2}, {10, 21, 0xE3E9EA}, {10, 2, 0xC1CCD1},
          {10, 4, RGB(229, 228, 221)}, {10, 20, RGB(224, 224, 215)}, {2, 4, RGB(218, 216, 207)},
          {2, 20, RGB(214, 212, 201)}, {72, 4, RGB(230, 230, 225)}, {72, 20, RGB(226, 226, 218)}}},
    };
    for (const LOOK& look : aLooks) {
        SCOPED_TRACE(look.szName);
        // Built anew for each look, since a hot or pressed state would otherwise carry over into
        // the next row.
        ButtonOnForm b;
        look.fnSetUp(b);
        const QImage image = PaintedImage(b.pButton);
        for (const PIXEL_AT& p : kEnabledFrame)
            EXPECT_PIXEL(image, p.x, p.y, p.cr);
        for (const PIXEL_AT& p : look.aPixels)
            EXPECT_PIXEL(image, p.x, p.y, p.cr);
    }
}

TEST(XPButtonTest, DisabledLookIsFlatGreyWithoutShadowOrLight)
{
    ButtonOnForm b;
    b.pButton->SetEnabled(false);
    const QImage image = PaintedImage(b.pButton);
    const std::vector<PIXEL_AT> aPixels = {
        {0, 0, kFace},     {1, 1, kFace},     {5, 0, kFace},     {5, 24, kFace},    {74, 5, kFace},
        {73, 23, 0xEAF4F5}, {10, 10, 0xEAF4F5}, {10, 1, 0xBAC7C9}, {10, 23, 0xBAC7C9}, {1, 10, 0xBAC7C9},
        {73, 10, 0xBAC7C9}, {1, 2, 0xC7D5D8},  {2, 1, 0xC7D5D8},  {73, 2, 0xC7D5D8},  {72, 1, 0xC7D5D8},
        {73, 22, 0xC7D5D8}, {72, 23, 0xC7D5D8}, {1, 22, 0xC7D5D8}, {2, 23, 0xC7D5D8},  {2, 2, 0xCAD6D8},
        {72, 2, 0xCAD6D8},  {72, 22, 0xCAD6D8}, {2, 22, 0xCAD6D8}, {3, 2, 0xDEE9EA},   {2, 3, 0xDEE9EA},
        {71, 2, 0xDEE9EA},  {72, 3, 0xDEE9EA},  {71, 22, 0xDEE9EA}, {72, 21, 0xDEE9EA}, {3, 22, 0xDEE9EA},
        {2, 21, 0xDEE9EA},
    };
    for (const PIXEL_AT& p : aPixels)
        EXPECT_PIXEL(image, p.x, p.y, p.cr);
    // Disabled wins over every other state.
    b.Post(WM_MOUSEMOVE, 0, 30, 12);
    b.Post(WM_LBUTTONDOWN, MK_LBUTTON, 30, 12);
    // One corner pixel is enough to tell: (2, 2) is 0xCAD6D8 when disabled, but 0x8E6D46 when
    // pressed and 0xA19E8D when hot.
    EXPECT_PIXEL(PaintedImage(b.pButton), 2, 2, 0xCAD6D8);
}

TEST(XPButtonTest, ShadowAndLightFollowTheParentsBackground)
{
    struct CASE {
        // Each channel is shifted on its own and kept in range. Black gives a shadow of 0 rather
        // than a negative number, and a light of 14, 16, 29. White gives a shadow of 243, 241,
        // 240, while its light stops at 254. The third parent, 12, 14, 15, is the exact point
        // where the shadow reaches 0.
        COLORREF crParent, crShadow, crLight;
    };
    const CASE aCases[] = {
        {RGB(0, 0, 0), RGB(0, 0, 0), RGB(14, 16, 29)},
        {RGB(255, 255, 255), RGB(243, 241, 240), RGB(254, 254, 254)},
        {RGB(12, 14, 15), RGB(0, 0, 0), RGB(26, 30, 44)},
    };
    for (const CASE& c : aCases) {
        ButtonOnForm b;
        // Set after the form is already showing, so the button has to take the colour when it
        // paints and not when it is created.
        b.form.SetColor(c.crParent);
        const QImage image = PaintedImage(b.pButton);
        EXPECT_PIXEL(image, 0, 0, c.crParent);
        EXPECT_PIXEL(image, 5, 0, c.crShadow);
        EXPECT_PIXEL(image, 0, 5, c.crShadow);
        EXPECT_PIXEL(image, 1, 1, c.crShadow);
        EXPECT_PIXEL(image, 5, 24, c.crLight);
        EXPECT_PIXEL(image, 74, 5, c.crLight);
        EXPECT_PIXEL(image, 73, 23, c.crLight);
    }
}

// The gradients divide by the height less 7 to 10: such low buttons paint their one
// gradient row in the start colour.
TEST(XPButtonTest, LowButtonsPaintEveryLookWithoutDividingByZero)
{
    struct CASE {
        int H;
        const char* szLook;
        PIXEL_AT pixel;
    };
    // Each height is the one that makes that gradient's span zero. In the look table the normal
    // face runs from row 2 to row 19 at height 25, a span of 17 or H - 8, so its case uses H = 8.
    // The hot line from row 3 to row 21 spans H - 7, hence 7, and the hot interior from 4 to 19
    // spans H - 10, hence 10. The pixel probed is the first row of the gradient.
    const CASE aCases[] = {
        {8, "normal", {10, 2, RGB(255, 255, 255)}},  {8, "normal", {71, 3, RGB(254, 254, 253)}},
        {9, "normal", {72, 4, RGB(246, 244, 242)}},  {7, "hot", {10, 3, RGB(253, 216, 137)}},
        {10, "hot", {10, 4, RGB(252, 252, 251)}},    {7, "default", {10, 3, RGB(188, 212, 246)}},
        {9, "pressed", {10, 4, RGB(229, 228, 221)}}, {9, "pressed", {2, 4, RGB(218, 216, 207)}},
        {9, "pressed", {72, 4, RGB(230, 230, 225)}},
    };
    for (const CASE& c : aCases) {
        SCOPED_TRACE(std::string(c.szLook) + " " + std::to_string(c.H));
        ButtonOnForm b;
        b.pButton->SetBounds(10, 10, 75, c.H);
        b.pButton->SetCaption("OK");
        const std::string sLook = c.szLook;
        if (sLook == "default")
            b.pButton->SetDefault(true);
        // y is 2 and not 12 here, since 12 would lie below a button only 7 to 10 pixels high. The
        // pressed look needs this move as well as the press that follows.
        if (sLook == "hot" || sLook == "pressed")
            b.Post(WM_MOUSEMOVE, 0, 30, 2);
        if (sLook == "pressed")
            b.Post(WM_LBUTTONDOWN, MK_LBUTTON, 30, 2);
        const QImage image = PaintedImage(b.pButton);
        EXPECT_PIXEL(image, c.pixel.x, c.pixel.y, c.pixel.cr);
    }
    // Every size from nothing up paints in every look.
    for (int H = -2; H <= 12; H++) {
        for (int W : {0, 1, 5, 9, 40}) {
            ButtonOnForm b;
            b.pButton->SetBounds(10, 10, W, H);
            b.pButton->SetCaption("Cancel");
            b.pButton->SetDefault(true);
            PaintedImage(b.pButton);
            b.Post(WM_MOUSEMOVE, 0, 1, 1);
            b.Post(WM_LBUTTONDOWN, MK_LBUTTON, 1, 1);
            b.pButton->SetEnabled(false);
            const QImage image = PaintedImage(b.pButton);
            // An empty button may still yield an image one pixel wide or high, so the limit is
            // never below 1: for W = 0 and H = -2 it is 1 x 1.
            EXPECT_LE(image.width(), std::max(W, 1));
            EXPECT_LE(image.height(), std::max(H, 1));
        }
    }
}

TEST(XPButtonTest, PostedMouseMessagesSwitchTheLooks)
{
    ButtonOnForm b;
    b.pButton->SetDefault(true);
    int iClicks = 0;
    b.pButton->OnClick = [&](TObject*) { iClicks++; };
    // Evaluated afresh at each call, so every check sees the state after the message just posted.
    auto Look = [&] { return PushButtonLook(b.pButton); };
    EXPECT_STREQ(Look(), "default");
    // Leave without a move changes nothing.
    b.Post(WM_MOUSELEAVE, 0, 0, 0);
    EXPECT_STREQ(Look(), "default");
    // The hot look wins over the default one.
    b.Post(WM_MOUSEMOVE, 0, 30, 12);
    EXPECT_STREQ(Look(), "hot");
    b.Post(WM_LBUTTONDOWN, MK_LBUTTON, 30, 12);
    EXPECT_STREQ(Look(), "pressed");
    // Held and moved out: hot; back in: pressed again.
    b.Post(WM_MOUSEMOVE, MK_LBUTTON, 90, 12);
    // x = 90 is beyond the 75 pixel width, yet the button still shows hot and not default: the
    // held press keeps it active until the release.
    EXPECT_STREQ(Look(), "hot");
    b.Post(WM_MOUSEMOVE, MK_LBUTTON, 30, 12);
    EXPECT_STREQ(Look(), "pressed");
    b.Post(WM_LBUTTONUP, 0, 30, 12);
    EXPECT_STREQ(Look(), "hot");
    EXPECT_EQ(iClicks, 1);
    // A double click is a second press, shown pressed, and a second click.
    b.Post(WM_LBUTTONDOWN, MK_LBUTTON, 30, 12);
    b.Post(WM_LBUTTONUP, 0, 30, 12);
    b.Post(WM_LBUTTONDBLCLK, MK_LBUTTON, 30, 12);
    EXPECT_STREQ(Look(), "pressed");
    b.Post(WM_LBUTTONUP, 0, 30, 12);
    // One click from the first press, one from the second, and one from the double click with its
    // release: 1 + 1 + 1.
    EXPECT_EQ(iClicks, 3);
    b.Post(WM_MOUSELEAVE, 0, 0, 0);
    EXPECT_STREQ(Look(), "default");
    b.pButton->SetDefault(false);
    EXPECT_STREQ(Look(), "normal");
    // A double click from Qt takes the same path.
    MouseDoubleClick(b.pButton, QPoint(30, 12));
    // The Qt double click is a full press and release followed by the double press and its
    // release, so it adds two: 3 becomes 5.
    EXPECT_EQ(iClicks, 5);
}

TEST(XPButtonTest, FocusRectangleShowsWhileHeldOrFocusedAndRaisesEnterAndExit)
{
    ButtonOnForm b;
    TXPButton* pOther = new TXPButton(&b.form);
    pOther->SetBounds(100, 10, 75, 25);
    std::vector<std::string> aEvents;
    b.pButton->OnEnter = [&](TObject*) { aEvents.push_back("enter"); };
    b.pButton->OnExit = [&](TObject*) { aEvents.push_back("exit"); };
    // Focus goes to the other button first, so that the plain image holds no focus rectangle to
    // compare against.
    pOther->SetFocus();
    const QImage plain = PaintedImage(b.pButton);
    EXPECT_TRUE(aEvents.empty());
    // Held: the dotted rectangle on (3, 3, W - 3, H - 3) inverts every other pixel.
    b.Post(WM_MOUSEMOVE, 0, 30, 12);
    b.Post(WM_LBUTTONDOWN, MK_LBUTTON, 30, 12);
    const QImage held = PaintedImage(b.pButton);
    // The three probes show the pattern: (3, 3) and (71, 21) have an even sum of x and y and are
    // inverted, (4, 3) has an odd one and keeps its colour. Right and bottom are exclusive, so 72
    // and 22 give (71, 21) as the last corner. Inverting 0xCFD8DC gives 0x302723.
    EXPECT_PIXEL(held, 3, 3, 0xCFD8DC ^ 0xFFFFFF);
    EXPECT_PIXEL(held, 4, 3, 0xCFD8DC);
    EXPECT_PIXEL(held, 71, 21, 0xE3E9EA ^ 0xFFFFFF);
    EXPECT_EQ(aEvents, std::vector<std::string>{"enter"});
    b.Post(WM_LBUTTONUP, 0, 30, 12);
    b.Post(WM_MOUSELEAVE, 0, 0, 0);
    pOther->SetFocus();
    // The paint has to come before the events are compared, because exit, like enter, is tied to
    // the rectangle being shown or not.
    EXPECT_EQ(PaintedImage(b.pButton), plain);
    EXPECT_EQ(aEvents, (std::vector<std::string>{"enter", "exit"}));
    // Focused (the stock OnEnter comes first, then the one of the first paint showing it).
    b.pButton->SetFocus();
    // Without real focus the pixel check below would fail for an unrelated reason, so the test
    // stops here instead.
    ASSERT_TRUE(b.pButton->Focused());
    EXPECT_PIXEL(PaintedImage(b.pButton), 3, 3, ColorAt(plain, 3, 3) ^ 0xFFFFFF);
    EXPECT_EQ(aEvents, (std::vector<std::string>{"enter", "exit", "enter", "enter"}));
}

TEST(XPButtonTest, CaptionStaysInsideItsRectangle)
{
    ButtonOnForm b;
    // The reference is taken with no caption and in the same state, so whatever differs later is
    // text alone.
    const QImage blank = PaintedImage(b.pButton);
    // The difference a caption makes, as a box.
    auto CaptionBox = [&](const char* szCaption) {
        b.pButton->SetCaption(szCaption);
        return ChangedBox(PaintedImage(b.pButton), blank);
    };
    const QRect rcShort = CaptionBox("OK");
    ASSERT_FALSE(rcShort.isEmpty());
    // The middle of 75 x 25 is about (37, 12). Two pixels of slack allow for the font's own
    // metrics.
    EXPECT_NEAR(rcShort.center().x(), 37, 2);
    EXPECT_NEAR(rcShort.center().y(), 12, 2);
    // Too long: cut with an ellipsis inside (4, 4, W - 4, H - 4).
    const QRect rcLong = CaptionBox("A caption far too long for this button");
    // QRect takes a width and a height: 75 - 8 = 67 and 25 - 8 = 17, so columns 4 to 70 and rows 4
    // to 20 are allowed.
    EXPECT_TRUE(QRect(4, 4, 67, 17).contains(rcLong)) << rcLong.x() << "," << rcLong.right();
    // A cut caption should still use most of the 67 pixels; a narrow box would mean that far too
    // much was dropped.
    EXPECT_GT(rcLong.width(), 55);
    // Text the font lacks, a font that is not installed.
    b.pButton->Font()->SetName("No Such Face");
    // The joined string is a temporary that lives until the call has returned, so the pointer from
    // c_str stays good throughout CaptionBox.
    const QRect rcGbk = CaptionBox((std::string(GBK("价格")) + "\xAA\xA1\xFE\xFE").c_str());
    EXPECT_FALSE(rcGbk.isEmpty());
    EXPECT_TRUE(QRect(4, 4, 67, 17).contains(rcGbk));
    // Buttons 8 pixels or less high or wide draw no caption.
    for (auto [W, H] : {std::pair{75, 8}, {8, 25}}) {
        b.pButton->SetBounds(10, 10, W, H);
        b.pButton->SetCaption("");
        const QImage empty = PaintedImage(b.pButton);
        b.pButton->SetCaption("OK");
        EXPECT_EQ(PaintedImage(b.pButton), empty) << W << "x" << H;
    }
}

TEST(XPButtonTest, DisabledCaptionIsGrey)
{
    ButtonOnForm b;
    b.pButton->SetCaption("WWW");
    b.pButton->Font()->SetColor(clRed);
    // Red must be found while enabled; otherwise its absence after disabling would prove nothing.
    // Wide letters make pixels of the pure text colour likely.
    EXPECT_FALSE(PixelsOf(PaintedImage(b.pButton), qRgb(255, 0, 0)).empty());
    b.pButton->SetEnabled(false);
    const QImage image = PaintedImage(b.pButton);
    EXPECT_TRUE(PixelsOf(image, qRgb(255, 0, 0)).empty());
    // The disabled text takes a fixed grey, 161, 161, 146, in place of the font's own colour.
    EXPECT_FALSE(PixelsOf(image, qRgb(161, 161, 146)).empty());
}

TEST(XPButtonTest, DrawCaptionEventReplacesTheTextButNotTheCorners)
{
    ButtonOnForm b;
    b.pButton->SetCaption("Text");
    RECT rcGiven{};
    b.pButton->OnDrawCaption = [&](TObject* Sender, HDC hDC, RECT& pRect) {
        EXPECT_EQ(Sender, b.pButton);
        rcGiven = pRect;
        // Deliberately larger than the rectangle handed in: it paints over the frame as well, so
        // any pixel that isn't red afterwards must have been drawn after the event.
        const RECT rcAll{0, 0, 75, 25};
        HBRUSH hBrush = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(hDC, &rcAll, hBrush);
        DeleteObject(hBrush);
    };
    const QImage image = PaintedImage(b.pButton);
    // The handler gets the caption's rectangle, not the whole button: 4, 4, 75 - 4 = 71 and 25 - 4
    // = 21.
    EXPECT_EQ(std::vector<int>({rcGiven.left, rcGiven.top, rcGiven.right, rcGiven.bottom}),
              std::vector<int>({4, 4, 71, 21}));
    EXPECT_PIXEL(image, 30, 12, RGB(255, 0, 0));
    // The corner pixels and the two last pixels come after the caption.
    EXPECT_PIXEL(image, 2, 2, 0xA27D55);
    EXPECT_PIXEL(image, 1, 1, kShadow);
    EXPECT_PIXEL(image, 73, 23, kLight);
    // The outermost corner isn't drawn again after the event, so it keeps the handler's red. A
    // handler that paints outside its rectangle spoils such pixels.
    EXPECT_PIXEL(image, 0, 0, RGB(255, 0, 0));
    SaveTestPicture(image, "XPButtonDrawCaption.png");
}
