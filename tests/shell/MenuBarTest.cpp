/*
 * Checks the main window's menu bar on a live window: its layout, its painted pixels and its
 * answers to mouse messages. The fixture writes a small skin with known colours, adds four
 * captioned items to the main menu, shows the frame and lets it create the bar. Tests then send
 * mouse messages straight to the bar and read its fields, its item rectangles or the pixels of its
 * window buffer. System commands the bar posts are caught by a message filter and collected in a
 * list, which a test empties as it reads it.
 */
#include "ShellFixture.h"

#include "client/shell/MenuBar.h"
#include "client/shell/testing/MFrameAccess.h"
#include "platform/core/PlatFile.h"
#include "platform/msg/MsgCore.h"
#include "support/GdiProbe.h"
#include "support/WindowPixels.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

// Skin colours of the test skin, each distinct.
const COLORREF LEFT_EDGE = RGB(200, 40, 10);   // last column of lefttop.bmp
// Between the two edge colours red falls from 200 to 10 while green and blue rise, 40 to 100 and
// 10 to 250, so the blend is exercised in both directions.
const COLORREF RIGHT_EDGE = RGB(10, 100, 250); // first column of righttop.bmp
const COLORREF MIN_FACE = RGB(1, 2, 3);
const COLORREF MAX_FACE = RGB(4, 5, 6);
const COLORREF RESTORE_FACE = RGB(7, 8, 9);
const COLORREF CLOSE_FACE = RGB(10, 11, 12);
const COLORREF HOT = RGB(250, 250, 0);
const COLORREF CTRL_BORDER = RGB(0, 0, 90);
const COLORREF CAPTION = RGB(0, 220, 0);
const int LEFT_WIDTH = 100;
const int RIGHT_WIDTH = 60;
// Three buttons and a margin of 2 take 3 * 16 + 2 = 50 columns, so they fit over the right bitmap,
// which is 60 wide.
const int BUTTON_WIDTH = 16;

// Colours a bitmap column by column, all rows alike. A COLORREF keeps red in its low byte and a
// QRgb keeps blue there, so the components are taken apart and put together again. The assertion
// ends only this function on failure; SetUp goes on.
void WriteBitmap(const char* szName, int cx, int cy, const std::function<COLORREF(int x)>& fnColumn)
{
    QImage image(cx, cy, QImage::Format_RGB32);
    for (int y = 0; y < cy; y++)
        for (int x = 0; x < cx; x++) {
            const COLORREF cr = fnColumn(x);
            image.setPixel(x, y, qRgb(GetRValue(cr), GetGValue(cr), GetBValue(cr)));
        }
    const std::string sPath = NativePath((std::string(".\\skin\\default\\") + szName).c_str());
    ASSERT_TRUE(image.save(QString::fromStdString(sPath), "BMP")) << sPath;
}

struct SYSCOMMAND {
    HWND hWnd;
    WPARAM wCommand;
};

class MenuBarTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        CreateFolderPath(".\\skin\\default");
        // Only column 99 has the edge colour. A blend that started from another column of the
        // bitmap would give black-based colours and fail the pixel checks.
        WriteBitmap("lefttop.bmp", LEFT_WIDTH, 25, [](int x) { return x == LEFT_WIDTH - 1 ? LEFT_EDGE : RGB(0, 0, 0); });
        WriteBitmap("righttop.bmp", RIGHT_WIDTH, 25, [](int x) { return x == 0 ? RIGHT_EDGE : RGB(30, 30, 30); });
        WriteBitmap("minnormal.bmp", BUTTON_WIDTH, 14, [](int) { return MIN_FACE; });
        WriteBitmap("maxnormal.bmp", BUTTON_WIDTH, 14, [](int) { return MAX_FACE; });
        WriteBitmap("restorenormal.bmp", BUTTON_WIDTH, 14, [](int) { return RESTORE_FACE; });
        WriteBitmap("closenormal.bmp", BUTTON_WIDTH, 14, [](int) { return CLOSE_FACE; });
        const char* f = ".\\skin\\default\\skin.ini";
        // Colours are stored as the decimal value of the COLORREF: HOT is 250 + 250 * 256 = 64250.
        EXPECT_TRUE(WritePrivateProfileString("Color", "HotBackground", std::to_string(HOT).c_str(), f));
        EXPECT_TRUE(WritePrivateProfileString("Color", "CtrlBorder", std::to_string(CTRL_BORDER).c_str(), f));
        EXPECT_TRUE(WritePrivateProfileString("Color", "CaptionText", std::to_string(CAPTION).c_str(), f));
        EXPECT_TRUE(WritePrivateProfileString("Color", "MenuText", std::to_string(RGB(255, 255, 255)).c_str(), f));

        TMFrame& frame = Frame();
        frame.SetBounds(10, 10, 800, 600);
        // The bar shows these four items alone.
        for (int i = 0; i < TMFrameAccess::MainMenu1(frame)->Items()->Count(); i++)
            TMFrameAccess::MainMenu1(frame)->Items()->Items(i)->SetVisible(false);
        for (const char* sz : {"系统", "页面", "分析", "帮助"}) {
            auto* pItem = new TMenuItem(&frame);
            pItem->SetCaption(GBK(sz));
            auto* pSub = new TMenuItem(&frame);
            pSub->SetCaption(GBK("子项"));
            // The handler records its own item's address, so a test can tell which sub-item ran
            // and how often.
            pSub->OnClick = [this, pSub](TObject*) { m_aClicked.push_back(pSub); };
            pItem->Add(pSub);
            TMFrameAccess::MainMenu1(frame)->Items()->Add(pItem);
        }
        TMFrameAccess::m_pPage(frame) = new TMultiViewMain(TMFrameAccess::ClientArea(frame), *m_pTerminal, PAGE_OPEN_NEW, nullptr);
        // Shown without its start-up.
        frame.OnCreate = nullptr;
        frame.OnShow = nullptr;
        frame.Show();
        ProcessMessages();
        frame.CreateMenuBarWindow();
        ProcessMessages();
        m_pBar = TMFrameAccess::m_pMenuBar(frame);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a bar that
        // has no window.
        ASSERT_NE(m_pBar->m_hWnd, nullptr);
        // Takes WM_SYSCOMMAND out of the message flow after noting it. The double-click test
        // depends on this: it expects SC_MAXIMIZE from several cases in a row, which needs a frame
        // that stays in its normal state.
        SetMessageFilter([this](MSG& msg) {
            if (msg.message != WM_SYSCOMMAND)
                return false;
            m_aCommands.push_back({msg.hwnd, msg.wParam});
            return true;
        });
    }
    void TearDown() override
    {
        // The filter holds a pointer to this fixture and the pop-up function is a static that
        // outlives the test, so both are put back before the fixture goes.
        SetMessageFilter(nullptr);
        EMenuBar::s_pfnTrackPopup = s_pfnSavedTrack;
        ShellTest::TearDown();
    }

    // Sends the message directly to the bar, in its client coordinates, then runs the message
    // loop. Commands that the bar posts have therefore reached the filter by the time this
    // returns.
    LRESULT Mouse(UINT uMsg, int x, int y, WPARAM wKeys = 0)
    {
        const LRESULT r = SendMessage(m_pBar->m_hWnd, uMsg, wKeys, MAKELPARAM(x, y));
        ProcessMessages();
        return r;
    }
    // The panel is repainted first and the bar last. RDW_UPDATENOW makes the bar paint before the
    // call returns, so the buffer read next is up to date.
    QImage Picture()
    {
        TMFrameAccess::Panel9(Frame())->Repaint();
        RedrawWindow(m_pBar->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        return GetWindowBuffer(m_pBar->m_hWnd);
    }
    // Returns the commands caught since the previous call and clears the list, so the cases of a
    // table don't see each other's. It also checks that each went to the frame and not to the bar.
    std::vector<WPARAM> Commands()
    {
        std::vector<WPARAM> a;
        for (const SYSCOMMAND& c : m_aCommands) {
            EXPECT_EQ(c.hWnd, Frame().Handle());
            a.push_back(c.wCommand);
        }
        m_aCommands.clear();
        return a;
    }
    // The index counts the bar's rectangles, not the menu's items: hidden items have no rectangle,
    // so the numbers shift when one is hidden.
    RECT Item(int i) { return m_pBar->m_aItemRects.GetAt(i); }

    EMenuBar* m_pBar = nullptr;
    std::vector<SYSCOMMAND> m_aCommands;
    std::vector<TMenuItem*> m_aClicked;
    // Initialised when the fixture is constructed, before a test body can replace the function.
    decltype(EMenuBar::s_pfnTrackPopup) s_pfnSavedTrack = EMenuBar::s_pfnTrackPopup;
};

} // namespace

TEST_F(MenuBarTest, ItemsLineUpFromTwentyAndHiddenOnesGiveWay)
{
    ASSERT_EQ(m_pBar->m_aItemRects.GetSize(), 4);
    TMenuItem* pRoot = TMFrameAccess::MainMenu1(Frame())->Items();
    // SetUp hides the items the menu already had but leaves them in the list, so the four test
    // items are the last four.
    const int iFirst = pRoot->Count() - 4;
    EXPECT_EQ(m_pBar->m_iHeight, 25);
    int x = 20;
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(Item(i).left, x);
        EXPECT_GT(Item(i).right - Item(i).left, 16);
        EXPECT_EQ(Item(i).top, 2);
        EXPECT_EQ(Item(i).bottom, 23);
        x = Item(i).right;
    }
    EXPECT_EQ(m_pBar->m_nShownItems, 4);
    const RECT third = Item(2);
    const int iSecondWidth = Item(1).right - Item(1).left;

    // Hiding "页面" moves "分析" to where "页面" was.
    pRoot->Items(iFirst + 1)->SetVisible(false);
    m_pBar->Relayout();
    ASSERT_EQ(m_pBar->m_aItemRects.GetSize(), 3);
    // Index 1 now means the former third item. It should have moved left by exactly the width of
    // the hidden one.
    EXPECT_EQ(Item(1).left, third.left - iSecondWidth);
    EXPECT_EQ(m_pBar->HitMenuItem(Item(1).left + 1, 10), pRoot->Items(iFirst + 2));

    // A bar so narrow that the last items reach under the right bitmap shows only the others.
    const int cx = Item(1).right + RIGHT_WIDTH + 1;
    // The right bitmap now starts at cx - 60, one column past the second item's end. The second
    // item just fits, and the third has a single free column.
    SetWindowPos(m_pBar->m_hWnd, nullptr, 0, 0, cx, 25, SWP_NOMOVE | SWP_NOZORDER);
    ProcessMessages();
    EXPECT_EQ(m_pBar->m_nShownItems, 2);
    // The third rectangle still exists, as three were laid out, but an item that isn't shown must
    // not be hit.
    EXPECT_EQ(m_pBar->HitItem(Item(2).left + 1, 10), -1);
    const QImage image = Picture();
    SaveTestPicture(image, "shell-menubar-narrow.png");
    // Nothing of the third item's white text lies between the second and the right bitmap.
    for (int y = 0; y < 25; y++)
        for (int xx = Item(1).right; xx < cx - RIGHT_WIDTH; xx++)
            ASSERT_NE(ColorAt(image, xx, y), RGB(255, 255, 255)) << xx << "," << y;
}

TEST_F(MenuBarTest, BackgroundBlendsTheBitmapEdgesAndButtonsSitFromTheRight)
{
    const QImage image = Picture();
    SaveTestPicture(image, "shell-menubar.png");
    const int cx = m_pBar->m_iWidth;
    ASSERT_EQ(cx, TMFrameAccess::Panel9(Frame())->ClientWidth());
    const int xl = LEFT_WIDTH - 1, xr = cx - RIGHT_WIDTH;
    EXPECT_PIXEL(image, xl, 0, LEFT_EDGE);
    EXPECT_PIXEL(image, xr, 0, RIGHT_EDGE);
    // Each component runs from the larger end value down by t times the difference.
    for (int x : {xl + 1, (xl + xr) / 2, xr - 1}) {
        // The divisor is the number of columns between the edges, so t is 0 at the first and stays
        // below 1 at the last. With cx = 760, xr is 700 and the middle x is 399: t = 299 / 600,
        // and the colour is 200 - 94 = 106, 100 - 29 = 71, 250 - 119 = 131. At t = 0 it is (200,
        // 100, 250), not the left edge's colour.
        const double t = double(x - xl - 1) / double(xr - xl - 1);
        auto component = [t](int l, int r) { return std::max(l, r) - int(t * std::abs(l - r)); };
        const COLORREF cr = RGB(component(200, 10), component(40, 100), component(10, 250));
        // Row 0 lies above the item rectangles, so no text covers it.
        EXPECT_PIXEL(image, x, 0, cr);
    }
    // The 14-row buttons are centred in 25 rows: (25 - 14) / 2 = 5, so they cover rows 5 to 18,
    // and y + 13 is the last of them.
    const int w = BUTTON_WIDTH, y = (25 - 14) / 2;
    EXPECT_PIXEL(image, cx - 3 * w - 2, y, MIN_FACE);
    EXPECT_PIXEL(image, cx - 2 * w - 2, y + 13, MAX_FACE);
    EXPECT_PIXEL(image, cx - w - 2, y, CLOSE_FACE);
    EXPECT_PIXEL(image, cx - 3, y, CLOSE_FACE);
    // The close button ends at column cx - 3; the two columns to its right are margin.
    EXPECT_NE(ColorAt(image, cx - 2, y), CLOSE_FACE);

    // Maximised, the middle button shows the restore bitmap.
    Frame().SetWindowState(wsMaximized);
    ProcessMessages();
    const QImage maximised = Picture();
    // The width is read again, because the buttons are placed from the right end and maximising
    // can change it.
    const int cxMax = m_pBar->m_iWidth;
    EXPECT_PIXEL(maximised, cxMax - 2 * w - 2, y, RESTORE_FACE);
    Frame().SetWindowState(wsNormal);
    ProcessMessages();
}

TEST_F(MenuBarTest, HotItemAndCaptionAreDrawnWhereTheyFit)
{
    Mouse(WM_MOUSEMOVE, Item(1).left + 5, 12);
    EXPECT_EQ(m_pBar->m_nHotItem, 1);
    QImage image = Picture();
    SaveTestPicture(image, "shell-menubar-hot.png");
    EXPECT_PIXEL(image, Item(1).left + 3, 12, HOT);
    EXPECT_NE(ColorAt(image, Item(0).left + 3, 12), HOT);
    Mouse(WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(m_pBar->m_nHotItem, -1);

    // Counts exact matches of the caption colour in the free span between the last item and the
    // right bitmap.
    auto captionPixels = [this](const QImage& im) {
        int n = 0;
        for (int y = 0; y < 25; y++)
            for (int x = Item(3).right; x < m_pBar->m_iWidth - RIGHT_WIDTH; x++)
                n += ColorAt(im, x, y) == CAPTION;
        return n;
    };
    // The caption is smoothed: some pixels in its colour, many more changed.
    m_pBar->SetCaption("");
    const QImage empty = Picture();
    m_pBar->SetCaption("Telvaro");
    image = Picture();
    EXPECT_GT(captionPixels(image), 0);
    int nChanged = 0;
    for (int y = 0; y < 25; y++)
        for (int x = Item(3).right; x < m_pBar->m_iWidth - RIGHT_WIDTH; x++)
            nChanged += ColorAt(image, x, y) != ColorAt(empty, x, y);
    // Compared with the picture without a caption, this also counts the blended pixels at the
    // edges of the letters, which an exact colour match misses.
    EXPECT_GT(nChanged, 40);
    // Wider than the free space: not drawn at all.
    const std::string sLong(63, 'W');
    // 63 bytes is the longest caption kept, so nothing is cut here and width alone decides that it
    // isn't drawn.
    m_pBar->SetCaption(sLong.c_str());
    EXPECT_EQ(captionPixels(Picture()), 0);
    // A caption cut to 63 bytes keeps whole double-byte characters.
    std::string sWide;
    for (int i = 0; i < 40; i++)
        sWide += GBK("中");
    // One byte and 31 characters of two bytes make 63, which fits exactly. Without the leading
    // "a", byte 63 would be the first half of the 32nd character, so the cut falls at 62.
    m_pBar->SetCaption(("a" + sWide).c_str());
    EXPECT_EQ(std::strlen(m_pBar->m_szCaption), 63u);
    m_pBar->SetCaption(sWide.c_str());
    EXPECT_EQ(std::strlen(m_pBar->m_szCaption), 62u);
}

TEST_F(MenuBarTest, DoubleClicksCloseAtTheLeftEndAndMaximiseOnTheEmptyBar)
{
    const int xEmpty = Item(3).right + 10;
    struct CASE {
        int x;
        int y;
        std::vector<WPARAM> expected;
    } aCases[] = {
        // Outside the close zone the empty bar maximises.
        {0, 10, {SC_MAXIMIZE}},
        {1, 10, {SC_CLOSE}},
        {19, 10, {SC_CLOSE}},
        {19, 0, {SC_MAXIMIZE}},
        {20, 10, {}}, // on the first item
        {xEmpty, 10, {SC_MAXIMIZE}},
        {m_pBar->ButtonsLeft() + 1, 10, {}},
    };
    // The cases mark out the close zone: x from 1 to 19, left of the first item at 20, and not the
    // top row. A double-click on an item or a caption button gives no command.
    for (const CASE& c : aCases) {
        Mouse(WM_LBUTTONDBLCLK, c.x, c.y, MK_LBUTTON);
        Mouse(WM_LBUTTONUP, c.x, c.y);
        EXPECT_EQ(Commands(), c.expected) << c.x << "," << c.y;
    }
    Frame().SetWindowState(wsMaximized);
    ProcessMessages();
    Mouse(WM_LBUTTONDBLCLK, xEmpty, 10, MK_LBUTTON);
    EXPECT_EQ(Commands(), std::vector<WPARAM> {SC_RESTORE});
    // The caption buttons post their commands on a single press.
    const int cx = m_pBar->m_iWidth, w = BUTTON_WIDTH;
    // The presses hit the first column of the close button, the first of the middle one and, one
    // pixel further left, the last of the minimise button, so an error of one pixel shows up as a
    // wrong command.
    Mouse(WM_LBUTTONDOWN, cx - w - 2, 10, MK_LBUTTON);
    Mouse(WM_LBUTTONDOWN, cx - 2 * w - 2, 10, MK_LBUTTON);
    Mouse(WM_LBUTTONDOWN, cx - 2 * w - 3, 10, MK_LBUTTON);
    EXPECT_EQ(Commands(), (std::vector<WPARAM> {SC_CLOSE, SC_RESTORE, SC_MINIMIZE}));
    Frame().SetWindowState(wsNormal);
    ProcessMessages();
    Mouse(WM_LBUTTONDOWN, cx - 2 * w - 2, 10, MK_LBUTTON);
    EXPECT_EQ(Commands(), std::vector<WPARAM> {SC_MAXIMIZE});
}

TEST_F(MenuBarTest, DraggingTheEmptyBarMovesTheWindowUnlessMaximised)
{
    TMFrame& frame = Frame();
    const int x0 = Item(3).right + 30;
    RECT before;
    ASSERT_TRUE(GetWindowRect(frame.Handle(), &before));
    Mouse(WM_LBUTTONDOWN, x0, 8, MK_LBUTTON);
    // With the capture the bar keeps getting mouse moves when the pointer leaves it during the
    // drag.
    EXPECT_EQ(GetCapture(), m_pBar->m_hWnd);
    Mouse(WM_MOUSEMOVE, x0 + 25, 8 + 7, MK_LBUTTON);
    RECT after;
    ASSERT_TRUE(GetWindowRect(frame.Handle(), &after));
    // The exact offset is checked only when m_bSystemMove is false; the capture and the later
    // checks hold in both modes.
    if (!m_pBar->m_bSystemMove) {
        EXPECT_EQ(after.left - before.left, 25);
        EXPECT_EQ(after.top - before.top, 7);
        EXPECT_EQ(after.right - after.left, before.right - before.left);
    }
    Mouse(WM_LBUTTONUP, x0 + 25, 15);
    EXPECT_EQ(GetCapture(), nullptr);
    // Moving without the button held moves nothing more.
    Mouse(WM_MOUSEMOVE, x0 + 60, 15);
    RECT still;
    GetWindowRect(frame.Handle(), &still);
    // Compared with the position after the drag, not before it, so this works whether or not the
    // offset was checked.
    EXPECT_EQ(still.left, after.left);

    // A press on an item or a drag of a maximised window moves nothing.
    frame.SetWindowState(wsMaximized);
    ProcessMessages();
    RECT maximised;
    GetWindowRect(frame.Handle(), &maximised);
    Mouse(WM_LBUTTONDOWN, x0, 8, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, x0 + 40, 20, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, x0 + 40, 20);
    GetWindowRect(frame.Handle(), &still);
    EXPECT_EQ(still.left, maximised.left);
    EXPECT_EQ(still.top, maximised.top);
    frame.SetWindowState(wsNormal);
    ProcessMessages();
}

TEST_F(MenuBarTest, AClickedItemPopsUpItsSubMenuBelowAndRunsTheChoice)
{
    // The replacement function has no captures, and static locals are what it can still write to.
    static TMenuItem* s_pTracked;
    static POINT s_ptTracked;
    EMenuBar::s_pfnTrackPopup = [](TMenuItem* pItem, int x, int y) {
        s_pTracked = pItem;
        s_ptTracked = POINT {x, y};
        return pItem->Items(0);
    };
    // Statics keep their value when the test is repeated in one process, so an old pointer could
    // otherwise pass the check.
    s_pTracked = nullptr;
    RECT rcBar;
    GetWindowRect(m_pBar->m_hWnd, &rcBar);
    Mouse(WM_LBUTTONDOWN, Item(2).left + 4, 10, MK_LBUTTON);
    TMenuItem* pRoot = TMFrameAccess::MainMenu1(Frame())->Items();
    TMenuItem* pAnalysis = pRoot->Items(pRoot->Count() - 2);
    EXPECT_EQ(s_pTracked, pAnalysis);
    // The pop-up position is in screen coordinates, so the bar's window origin is added to the
    // item's left and bottom edges.
    EXPECT_EQ(s_ptTracked.x, rcBar.left + Item(2).left);
    EXPECT_EQ(s_ptTracked.y, rcBar.top + Item(2).bottom);
    ASSERT_EQ(m_aClicked.size(), 1u);
    EXPECT_EQ(m_aClicked[0], pAnalysis->Items(0));
    // Once the pop-up has returned, the item is no longer hot, and the press has not begun a drag
    // of the window.
    EXPECT_EQ(m_pBar->m_nHotItem, -1);
    EXPECT_NE(GetCapture(), m_pBar->m_hWnd);

    // Nothing chosen runs nothing.
    EMenuBar::s_pfnTrackPopup = [](TMenuItem*, int, int) -> TMenuItem* { return nullptr; };
    Mouse(WM_LBUTTONDOWN, Item(0).left + 4, 10, MK_LBUTTON);
    // Still the one click from the first half: a null choice must not run a handler.
    EXPECT_EQ(m_aClicked.size(), 1u);
}
