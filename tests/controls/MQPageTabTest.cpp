#include "controls/MQPageTab.h"

#include "platform/forms/Forms.h"
#include "platform/core/GbkCodec.h"

#include "support/ControlOnForm.h"
#include "support/FormInput.h"
#include "support/GdiProbe.h"
#include "support/WindowPixels.h"

#include <gtest/gtest.h>

#include <string>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

const COLORREF kBorder = 0x808080;
const COLORREF kButton = 0xC0C0C0;
const COLORREF kBlack = 0x000000;

// A new strip (188 x 24, slope 4, spin buttons 12 wide) on a form.
struct StripOnForm {
    StripOnForm()
    {
        pTab = new TMQPageTab(&form);
        pTab->SetBounds(0, 0, 188, 24);
        pTab->OnTitleChange = [this](TObject* Sender, int TabIndex) {
            EXPECT_EQ(Sender, pTab);
            aChanges.push_back(TabIndex);
            if (fnOnChange)
                fnOnChange();
        };
        form.Show();
    }
    void AddTitles(int nCount, const char* szPrefix)
    {
        for (int i = 0; i < nCount; i++)
            pTab->AddTitle((szPrefix + std::to_string(i)).c_str());
    }
    void Post(UINT uMsg, WPARAM wParam, int x, int y) { PostMouse(pTab, uMsg, wParam, x, y); }
    void Click(int x, int y)
    {
        Post(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
        Post(WM_LBUTTONUP, 0, x, y);
    }
    // The text width of a title in the strip's font.
    int TextWidth(const std::string& s)
    {
        HDC hdc = GetDC(nullptr);
        SelectObject(hdc, pTab->Font()->Handle());
        SIZE size{};
        GetTextExtentPoint32(hdc, s.data(), static_cast<int>(s.size()), &size);
        ReleaseDC(nullptr, hdc);
        return size.cx;
    }
    TForm form{nullptr};
    TMQPageTab* pTab;
    std::vector<int> aChanges;
    std::function<void()> fnOnChange;
};

} // namespace

TEST(MQPageTabTest, NewStripStartsWithItsDefaults)
{
    StripOnForm s;
    EXPECT_EQ(s.pTab->Color(), TColor(clBackground));
    EXPECT_EQ(s.pTab->Font()->Name(), "Tahoma");
    EXPECT_EQ(s.pTab->Font()->Height(), -12);
    EXPECT_EQ(s.pTab->Font()->Style(), TFontStyles(fsBold));
    EXPECT_EQ(s.pTab->Font()->Color(), TColor(clWhite));
    EXPECT_EQ(s.pTab->ActiveFontColor(), TColor(0xFF0000));
    EXPECT_EQ(s.pTab->BorderColor(), TColor(0x808080));
    EXPECT_EQ(s.pTab->ButtonColor(), TColor(0xC0C0C0));
    EXPECT_EQ(s.pTab->Slope(), 4);
    EXPECT_EQ(s.pTab->Titles()->Count(), 0);
    TMQPageTab fresh(nullptr);
    EXPECT_EQ(fresh.Width(), 188);
    EXPECT_EQ(fresh.Height(), 24);
    EXPECT_EQ(SendMessage(s.pTab->Handle(), WM_GETDLGCODE, 0, 0), 1);
}

TEST(MQPageTabTest, TabsLieSideBySideAndPaintAsTrapezoids)
{
    StripOnForm s;
    for (const char* sz : {"A", "BB", "CCC"})
        s.pTab->AddTitle(sz);
    const QImage image = PaintedImage(s.pTab);
    const RECT rc0 = s.pTab->TabRect(0);
    const RECT rc1 = s.pTab->TabRect(1);
    const RECT rc2 = s.pTab->TabRect(2);
    EXPECT_EQ(s.pTab->EndTab(), 3);
    EXPECT_EQ(std::vector<int>({rc0.left, rc0.top, rc0.right, rc0.bottom}),
              std::vector<int>({16, 0, 16 + s.TextWidth("A") + 24, 24}));
    EXPECT_EQ(rc1.left, rc0.right);
    EXPECT_EQ(rc1.right, rc1.left + s.TextWidth("BB") + 24);
    EXPECT_EQ(rc2.right, rc2.left + s.TextWidth("CCC") + 24);
    // Spin buttons (0, 0, 12, 24) and (176, 0, 188, 24) with their arrows.
    const std::vector<PIXEL_AT> aPixels = {
        {0, 0, kBorder}, {11, 23, kBorder}, {1, 1, kButton}, {4, 12, kBlack}, {8, 8, kBlack}, {3, 12, kButton},
        {176, 0, kBorder}, {187, 23, kBorder}, {184, 12, kBlack}, {180, 16, kBlack}, {185, 12, kButton},
        // The active tab 0 is solid black, tab 1 a grey trapezoid with a darker top edge.
        {rc0.left + 5, 22, kBlack}, {rc0.left - 4, 0, kBlack}, {rc1.left + 5, 22, kButton}, {rc1.right, 0, kBorder},
        // Wider at the top than at the bottom: neighbours overlap above and part below.
        {rc1.left, 1, kBlack}, {rc1.left, 23, ColorToRGB(clBackground)},
        // The strip's colour beyond the last tab.
        {rc2.right + 6, 0, ColorToRGB(clBackground)}, {170, 23, ColorToRGB(clBackground)},
    };
    for (const PIXEL_AT& p : aPixels)
        EXPECT_PIXEL(image, p.x, p.y, p.cr);
    // Titles: the active one in the active font colour, the others in the font colour.
    auto Count = [&](const RECT& rc, QRgb rgb) {
        return PixelsOf(image.copy(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top), rgb).size();
    };
    EXPECT_GT(Count(rc0, qRgb(0, 0, 255)), 0u);
    EXPECT_GT(Count(rc1, qRgb(255, 255, 255)), 0u);
    EXPECT_EQ(Count(rc1, qRgb(0, 0, 255)), 0u);
    SaveTestPicture(image, "MQPageTab.png");
}

TEST(MQPageTabTest, WithoutSlopeTheActiveTabIsAGradientOfTheButtonColour)
{
    StripOnForm s;
    for (const char* sz : {"A", "BB", "CCC"})
        s.pTab->AddTitle(sz);
    s.pTab->SetSlope(0);
    const QImage image = PaintedImage(s.pTab);
    const RECT rc0 = s.pTab->TabRect(0);
    const RECT rc2 = s.pTab->TabRect(2);
    EXPECT_EQ(rc0.left, 12);
    // Row T keeps the outline; the middle row 12 the plain colour; lighter toward the edges.
    const std::vector<PIXEL_AT> aPixels = {
        {rc0.left, 0, kBlack},
        {rc0.left, 12, RGB(192, 192, 192)},
        {rc0.left + 2, 2, RGB(212, 212, 212)},
        {rc0.left, 1, RGB(214, 214, 214)},
        {rc0.left, 23, RGB(214, 214, 214)},
        {rc0.right, 12, kBlack},
        // Inactive tabs are plain rectangles.
        {rc2.left, 12, kBorder},
        {rc2.left + 1, 22, kButton},
    };
    for (const PIXEL_AT& p : aPixels)
        EXPECT_PIXEL(image, p.x, p.y, p.cr);
}

TEST(MQPageTabTest, LightenColorMovesEachComponentTowardWhite)
{
    EXPECT_EQ(LightenColor(RGB(0, 100, 255), 50), RGB(127, 177, 255));
    EXPECT_EQ(LightenColor(RGB(0, 100, 255), 150), RGB(255, 255, 255));
    EXPECT_EQ(LightenColor(RGB(10, 100, 200), -5), RGB(10, 100, 200));
    EXPECT_EQ(LightenColor(RGB(192, 192, 192), 36), RGB(214, 214, 214));
}

TEST(MQPageTabTest, TitlesAreLimitedAndReplacingThemStartsOver)
{
    StripOnForm s;
    s.AddTitles(TMQPageTab::MAX_TITLES + 2, "t");
    s.pTab->AddTitle(nullptr);
    EXPECT_EQ(s.pTab->Titles()->Count(), TMQPageTab::MAX_TITLES);
    EXPECT_EQ(s.pTab->Titles()->Get(129), "t129");
    s.Click(s.pTab->TabRect(2).left + 2, 12);
    ASSERT_EQ(s.pTab->ActiveTab(), 2);
    TStringList list;
    for (int i = 0; i < 200; i++)
        list.Add(GBK("新闻") + std::to_string(i));
    s.pTab->SetTitles(&list);
    s.pTab->SetTitles(nullptr);
    EXPECT_EQ(s.pTab->Titles()->Count(), TMQPageTab::MAX_TITLES);
    EXPECT_EQ(s.pTab->ActiveTab(), 0);
    EXPECT_EQ(s.pTab->FirstTab(), 0);
    s.pTab->ClearTitle();
    EXPECT_EQ(s.pTab->Titles()->Count(), 0);
    EXPECT_EQ(s.pTab->EndTab(), 0);
    // Only the click raised the event.
    EXPECT_EQ(s.aChanges, std::vector<int>{2});
    // The per-title tables hold MAX_TITLES entries: the list the strip hands out is read-only,
    // so one title more cannot slip past AddTitle and SetTitles.
    EXPECT_TRUE((std::is_const_v<std::remove_pointer_t<decltype(std::declval<TMQPageTab&>().Titles())>>));
}

TEST(MQPageTabTest, SpinButtonsScrollWhileTheLastTabReachesTheRightButton)
{
    StripOnForm s;
    s.AddTitles(20, "Title ");
    ASSERT_LT(s.pTab->EndTab(), 20);
    // Held: the right arrow moves one pixel outward; released, it comes back.
    s.Post(WM_LBUTTONDOWN, MK_LBUTTON, 182, 12);
    EXPECT_EQ(s.pTab->FirstTab(), 1);
    EXPECT_PIXEL(PaintedImage(s.pTab), 185, 12, kBlack);
    s.Post(WM_LBUTTONUP, 0, 182, 12);
    EXPECT_PIXEL(PaintedImage(s.pTab), 185, 12, kButton);
    // To the end and no further.
    for (int i = 0; i < 40; i++)
        s.Click(182, 12);
    const int nLast = s.pTab->FirstTab();
    EXPECT_EQ(s.pTab->EndTab(), 20);
    EXPECT_LE(nLast, 20);
    const RECT rcLast = s.pTab->TabRect(19);
    EXPECT_LE(rcLast.left + s.TextWidth("Title 19") + 9 * 4, 176);
    s.Click(182, 12);
    EXPECT_EQ(s.pTab->FirstTab(), nLast);
    // Back with the left one, its arrow shifted while held.
    s.Post(WM_LBUTTONDOWN, MK_LBUTTON, 6, 12);
    EXPECT_EQ(s.pTab->FirstTab(), nLast - 1);
    EXPECT_PIXEL(PaintedImage(s.pTab), 3, 12, kBlack);
    s.Post(WM_LBUTTONUP, 0, 6, 12);
    EXPECT_TRUE(s.aChanges.empty());
    // Without titles nothing scrolls.
    s.pTab->ClearTitle();
    s.Click(182, 12);
    s.Click(6, 12);
    EXPECT_EQ(s.pTab->FirstTab(), 0);
}

TEST(MQPageTabTest, ArrowKeysScrollButNeverActivate)
{
    StripOnForm s;
    s.AddTitles(20, "Title ");
    s.Post(WM_KEYDOWN, VK_RIGHT, 0, 0);
    s.Post(WM_KEYDOWN, VK_RIGHT, 0, 0);
    EXPECT_EQ(s.pTab->FirstTab(), 2);
    s.Post(WM_KEYDOWN, VK_LEFT, 0, 0);
    EXPECT_EQ(s.pTab->FirstTab(), 1);
    s.Post(WM_KEYDOWN, VK_LEFT, 0, 0);
    s.Post(WM_KEYDOWN, VK_LEFT, 0, 0);
    EXPECT_EQ(s.pTab->FirstTab(), 0);
    EXPECT_EQ(s.pTab->ActiveTab(), 0);
    EXPECT_TRUE(s.aChanges.empty());
    // The real keyboard path, once the strip has the focus.
    s.pTab->SetTabStop(true);
    s.pTab->SetFocus();
    PressKey(s.pTab, Qt::Key_Right);
    EXPECT_EQ(s.pTab->FirstTab(), 1);
}

TEST(MQPageTabTest, ClicksActivateTitlesAndScrollThemIntoView)
{
    StripOnForm s;
    s.AddTitles(40, "Ti");
    // A click on a shown title: active, reported after the strip repainted.
    const RECT rc2 = s.pTab->TabRect(2);
    s.fnOnChange = [&] {
        EXPECT_PIXEL(GetWindowBuffer(s.pTab->Handle()), rc2.left + 5, 22, kBlack);
    };
    s.Click(rc2.left + 2, 12);
    EXPECT_EQ(s.pTab->ActiveTab(), 2);
    s.fnOnChange = nullptr;
    // On the active title, outside the tabs, or with the right button: nothing.
    s.Click(rc2.left + 2, 12);
    s.Post(WM_RBUTTONDOWN, MK_RBUTTON, s.pTab->TabRect(3).left + 2, 12);
    EXPECT_EQ(s.aChanges, std::vector<int>{2});
    // The partly hidden title left of the first shown one: active and shown whole.
    for (int i = 0; i < 4; i++)
        s.Click(182, 12);
    ASSERT_EQ(s.pTab->FirstTab(), 4);
    EXPECT_EQ(s.pTab->TabRect(3).right - s.pTab->TabRect(3).left, 4);
    s.Click(13, 12);
    EXPECT_EQ(s.pTab->ActiveTab(), 3);
    EXPECT_EQ(s.pTab->FirstTab(), 3);
    EXPECT_EQ(s.aChanges, (std::vector<int>{2, 3}));
    // The last, cut-off title: shown whole, with as many before it as fit.
    const int nCut = s.pTab->EndTab() - 1;
    ASSERT_LT(s.pTab->TabRect(nCut).right - s.pTab->TabRect(nCut).left, s.TextWidth("Ti" + std::to_string(nCut)) + 24);
    // Its first pixel: a few may be all that shows of it.
    s.Click(s.pTab->TabRect(nCut).left, 12);
    EXPECT_EQ(s.pTab->ActiveTab(), nCut);
    const RECT rcCut = s.pTab->TabRect(nCut);
    EXPECT_EQ(rcCut.right - rcCut.left, s.TextWidth("Ti" + std::to_string(nCut)) + 24);
    EXPECT_LE(rcCut.right, 176 - 4);
    EXPECT_GT(s.pTab->FirstTab(), 2);
    // One more title before would not fit.
    const int nFirst = s.pTab->FirstTab();
    int nNeeded = 12 + 4 + 4;
    for (int i = nFirst - 1; i <= nCut; i++)
        nNeeded += s.TextWidth("Ti" + std::to_string(i)) + 24;
    EXPECT_GT(nNeeded, 176);
    EXPECT_EQ(s.aChanges.back(), nCut);
}

TEST(MQPageTabTest, ALastTitleCutByAFewPixelsIsScrolledIntoViewToo)
{
    // The layout cuts the last tab when its right edge (text, four slopes, 8 pixels) passes the
    // right spin button less one slope. A click on it scrolls it into view by the same reach:
    // also when it is cut by fewer than 8 pixels. Titles are tried until the second tab is cut
    // by 1 to 8 pixels.
    StripOnForm s;
    const std::string first = "First title";
    int nTried = 0;
    for (int nPad = 0; nPad < 80; nPad++) {
        const std::string second = "W" + std::string(static_cast<size_t>(nPad), 'i');
        s.pTab->ClearTitle();
        s.pTab->AddTitle(first.c_str());
        s.pTab->AddTitle(second.c_str());
        const int nFullRight = s.pTab->TabRect(1).left + s.TextWidth(second) + 4 * 4 + 8;
        if (nFullRight <= 176 - 4 || nFullRight > 176 - 4 + 8)
            continue;
        nTried++;
        ASSERT_EQ(s.pTab->EndTab(), 2);
        ASSERT_EQ(s.pTab->TabRect(1).right, 176 - 4);
        s.Click(s.pTab->TabRect(1).left + 6, 12);
        EXPECT_EQ(s.pTab->ActiveTab(), 1) << second;
        EXPECT_EQ(s.pTab->FirstTab(), 1) << second;
        EXPECT_EQ(s.pTab->TabRect(1).right - s.pTab->TabRect(1).left, s.TextWidth(second) + 4 * 4 + 8) << second;
    }
    EXPECT_GE(nTried, 2);
}

TEST(MQPageTabTest, SetActiveTabItemReportsBeforeRepainting)
{
    StripOnForm s;
    s.AddTitles(40, "T");
    for (int n : {0, -1, 40})
        s.pTab->SetActiveTabItem(n);
    EXPECT_TRUE(s.aChanges.empty());
    const QImage before = PaintedImage(s.pTab);
    s.fnOnChange = [&] { EXPECT_EQ(GetWindowBuffer(s.pTab->Handle()), before); };
    s.pTab->SetActiveTabItem(30);
    EXPECT_EQ(s.aChanges, std::vector<int>{30});
    s.pTab->Update();
    EXPECT_NE(GetWindowBuffer(s.pTab->Handle()), before);
    EXPECT_LT(30, s.pTab->EndTab());
    EXPECT_GE(30, s.pTab->FirstTab());
    s.fnOnChange = nullptr;
    s.pTab->SetActiveTabItem(1);
    EXPECT_EQ(s.pTab->FirstTab(), 1);
    EXPECT_EQ(s.aChanges, (std::vector<int>{30, 1}));
}

// A colour set while the strip had no width (as a pane's colours are, before the pane is
// laid out), then a resize not painted yet: the last title made active is laid out against
// the right button where it stands now, whole.
TEST(MQPageTabTest, TheLastTitleShowsWholeRightAfterAResize)
{
    StripOnForm s;
    s.AddTitles(TMQPageTab::MAX_TITLES, "T");
    s.form.Hide();
    for (int iWidth : {400, 700}) {
        s.pTab->SetBounds(0, 0, 0, 24);
        s.pTab->SetButtonColor(kButton);
        s.pTab->SetBounds(0, 0, iWidth, 24);
        const int nLast = TMQPageTab::MAX_TITLES - 1;
        s.pTab->SetActiveTabItem(nLast);
        EXPECT_EQ(s.pTab->EndTab(), TMQPageTab::MAX_TITLES) << iWidth;
        const RECT rc = s.pTab->TabRect(nLast);
        EXPECT_EQ(rc.right - rc.left, s.TextWidth("T" + std::to_string(nLast)) + 4 * 4 + 8) << iWidth;
        EXPECT_LE(rc.right, iWidth - 12 - 4) << iWidth;
        s.pTab->SetActiveTabItem(0);
    }
}

TEST(MQPageTabTest, SpinButtonsFollowTheSizeAndTheFontSetDirectly)
{
    // The spin buttons are as wide as the font is high; the tabs start after the left one and
    // end before the right one, for every size and font set since the last paint.
    StripOnForm s;
    s.AddTitles(40, "T");
    s.form.Hide();
    int iActive = 0;
    for (auto [iHeight, iWidth] : {std::pair {-12, 300}, {-20, 300}, {-20, 500}, {-8, 250}}) {
        s.pTab->Font()->SetHeight(iHeight);
        s.pTab->SetBounds(0, 0, iWidth, 24);
        iActive = 1 - iActive; // a new active title lays the tabs out again
        s.pTab->SetActiveTabItem(iActive);
        ASSERT_EQ(s.pTab->FirstTab(), 0);
        EXPECT_EQ(s.pTab->TabRect(0).left, -iHeight + 4) << iHeight << " " << iWidth;
        const int nEnd = s.pTab->EndTab();
        ASSERT_GT(nEnd, 0);
        EXPECT_EQ(s.pTab->TabRect(nEnd - 1).right, iWidth + iHeight - 4) << iHeight << " " << iWidth;
    }
}

TEST(MQPageTabTest, ColourAndFontSettersRepaint)
{
    StripOnForm s;
    for (const char* sz : {"A", "BB"})
        s.pTab->AddTitle(sz);
    PaintedImage(s.pTab);
    s.pTab->SetArrowColor(RGB(255, 0, 0));
    s.pTab->SetActiveButtonColor(RGB(0, 128, 0));
    s.pTab->SetBorderColor(RGB(0, 0, 128));
    s.pTab->Update();
    const QImage image = GetWindowBuffer(s.pTab->Handle());
    EXPECT_PIXEL(image, 4, 12, RGB(255, 0, 0));
    EXPECT_PIXEL(image, 0, 0, RGB(0, 0, 128));
    EXPECT_PIXEL(image, s.pTab->TabRect(0).left + 5, 22, RGB(0, 128, 0));
    // A new font is measured again; a null one is ignored.
    TFont font;
    font.SetName("No Such Face");
    font.SetHeight(-20);
    const int nOldRight = s.pTab->TabRect(0).right;
    s.pTab->SetFont(&font);
    s.pTab->SetFont(nullptr);
    EXPECT_EQ(s.pTab->Font()->Height(), -20);
    EXPECT_GT(s.pTab->TabRect(0).right, nOldRight);
}

// Every setter changes the state and leaves the drawing to the paint handler: the strip's
// pixels stay until the pending paint runs, and then show the change.
TEST(MQPageTabTest, SettersDrawNothingUntilThePaintHandlerRuns)
{
    TFont font;
    font.SetHeight(-20);
    TStringList titles;
    titles.Add("NEW");
    const std::vector<std::pair<const char*, std::function<void(TMQPageTab*)>>> aSetters = {
        {"SetFont", [&](TMQPageTab* p) { p->SetFont(&font); }},
        {"SetActiveFontColor", [](TMQPageTab* p) { p->SetActiveFontColor(RGB(255, 255, 0)); }},
        {"SetBorderColor", [](TMQPageTab* p) { p->SetBorderColor(RGB(0, 0, 128)); }},
        {"SetArrowColor", [](TMQPageTab* p) { p->SetArrowColor(RGB(255, 0, 0)); }},
        {"SetButtonColor", [](TMQPageTab* p) { p->SetButtonColor(RGB(0, 128, 128)); }},
        {"SetActiveButtonColor", [](TMQPageTab* p) { p->SetActiveButtonColor(RGB(0, 128, 0)); }},
        {"SetSlope", [](TMQPageTab* p) { p->SetSlope(0); }},
        {"SetTitles", [&](TMQPageTab* p) { p->SetTitles(&titles); }},
        {"AddTitle", [](TMQPageTab* p) { p->AddTitle("CCC"); }},
        {"ClearTitle", [](TMQPageTab* p) { p->ClearTitle(); }},
        {"SetFontColor", [](TMQPageTab* p) { p->SetFontColor(RGB(255, 0, 255)); }},
        {"SetActiveTabItem", [](TMQPageTab* p) { p->SetActiveTabItem(1); }},
    };
    for (const auto& [szName, fnSet] : aSetters) {
        StripOnForm s;
        for (const char* sz : {"A", "BB"})
            s.pTab->AddTitle(sz);
        const QImage before = PaintedImage(s.pTab);
        fnSet(s.pTab);
        EXPECT_EQ(GetWindowBuffer(s.pTab->Handle()), before) << szName;
        s.pTab->Update();
        EXPECT_NE(GetWindowBuffer(s.pTab->Handle()), before) << szName;
    }
}

TEST(MQPageTabTest, AnySizeAndAnyTitlePaintsAndTakesClicks)
{
    for (auto [W, H] : {std::pair{0, 0}, {5, 5}, {20, 24}, {188, 3}, {60, 40}}) {
        StripOnForm s;
        s.pTab->SetBounds(0, 0, W, H);
        s.pTab->AddTitle("");
        s.pTab->AddTitle((std::string(GBK("价格")) + "\xAA\xA1\xFE\xFE").c_str());
        s.pTab->AddTitle(std::string(300, 'W').c_str());
        PaintedImage(s.pTab);
        for (int x = 0; x < W + 2; x += 3)
            s.Click(x, H / 2);
        s.Post(WM_KEYDOWN, VK_RIGHT, 0, 0);
        s.pTab->SetSlope(0);
        const QImage image = PaintedImage(s.pTab);
        EXPECT_LE(image.width(), std::max(W, 1));
        EXPECT_LE(s.pTab->FirstTab(), 3);
    }
}

// The spin buttons and the arrow keys change the state and leave the drawing to the paint
// handler, as the setters do.
TEST(MQPageTabTest, SpinButtonsAndKeysDrawNothingUntilThePaintHandlerRuns)
{
    struct Case {
        const char* szName;
        std::function<void(StripOnForm&)> fnBefore; // painted before the input
        std::function<void(StripOnForm&)> fnInput;
    };
    const auto none = [](StripOnForm&) {};
    // Sent, not posted: nothing else runs before the strip is looked at.
    const auto send = [](StripOnForm& s, UINT uMsg, WPARAM wParam, int x, int y) {
        SendMessage(s.pTab->Handle(), uMsg, wParam, MAKELPARAM(x, y));
    };
    const Case aCases[] = {
        {"right spin pressed", none, [&](StripOnForm& s) { send(s, WM_LBUTTONDOWN, MK_LBUTTON, 182, 12); }},
        {"right spin released", [](StripOnForm& s) { s.Post(WM_LBUTTONDOWN, MK_LBUTTON, 182, 12); },
         [&](StripOnForm& s) { send(s, WM_LBUTTONUP, 0, 182, 12); }},
        {"left spin pressed", [](StripOnForm& s) { s.Post(WM_KEYDOWN, VK_RIGHT, 0, 0); },
         [&](StripOnForm& s) { send(s, WM_LBUTTONDOWN, MK_LBUTTON, 6, 12); }},
        {"right key", none, [&](StripOnForm& s) { send(s, WM_KEYDOWN, VK_RIGHT, 0, 0); }},
        {"left key", [](StripOnForm& s) { s.Post(WM_KEYDOWN, VK_RIGHT, 0, 0); },
         [&](StripOnForm& s) { send(s, WM_KEYDOWN, VK_LEFT, 0, 0); }},
    };
    for (const Case& c : aCases) {
        StripOnForm s;
        s.AddTitles(20, "Title ");
        c.fnBefore(s);
        const QImage before = PaintedImage(s.pTab);
        c.fnInput(s);
        EXPECT_EQ(GetWindowBuffer(s.pTab->Handle()), before) << c.szName;
        s.pTab->Update();
        const QImage painted = GetWindowBuffer(s.pTab->Handle());
        EXPECT_NE(painted, before) << c.szName << ": the paint handler shows the change";
        EXPECT_EQ(painted, PaintedImage(s.pTab)) << c.szName << ": whole";
    }
}

// The tabs are laid out when the titles' font or the strip's size change, before any paint.
TEST(MQPageTabTest, TabsFollowAFontSetDirectlyAndASizeBeforeAnyPaint)
{
    StripOnForm s;
    s.AddTitles(20, "Title ");
    PaintedImage(s.pTab);
    const int nEnd = s.pTab->EndTab();
    const RECT rc1 = s.pTab->TabRect(1);
    s.pTab->Font()->SetHeight(-24);
    EXPECT_EQ(s.pTab->TabRect(1).left, s.pTab->TabRect(0).right);
    EXPECT_EQ(s.pTab->TabRect(0).right - s.pTab->TabRect(0).left, s.TextWidth("Title 0") + 4 * 4 + 8);
    EXPECT_GT(s.pTab->TabRect(1).left, rc1.left) << "the wider font's titles measured again";
    EXPECT_LE(s.pTab->EndTab(), nEnd);
    s.pTab->SetBounds(0, 0, 600, 24);
    EXPECT_GT(s.pTab->EndTab(), nEnd) << "a wider strip shows more tabs at once";
    EXPECT_LE(s.pTab->TabRect(s.pTab->EndTab() - 1).right, 600 - 24 - 4);
}
