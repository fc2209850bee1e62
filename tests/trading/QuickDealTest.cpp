// The quick-order strip as the mouse and the keyboard drive it: the hot item and its
// repaints, the spins, the presses that order and those that must not, its pixels, and the
// order the main window places for it.
#include "shell/ShellFixture.h"

#include "client/shell/MultiView.h"
#include "client/shell/QuickDeal.h"
#include "client/shell/Registry.h"
#include "client/shell/testing/MFrameAccess.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/win/PlainEdit.h"
#include "support/MsgBoxRecorder.h"
#include "support/TempFolder.h"

#include <QImage>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// The message the strip is told to post for an order; the sink below listens for the same number.
constexpr UINT UM_TEST_ORDER = WM_USER + 1541;

// A form that keeps the orders the strip posts to it.
class TOrderSink : public TForm {
public:
    TOrderSink()
        : TForm(nullptr)
    {
    }
    // Takes the slot from WParam and the lots from LParam and ends the message there. Everything
    // else goes on to the form, which needs it to work as a window.
    void WndProc(TMessage& m) override
    {
        if (m.Msg == UM_TEST_ORDER) {
            m_aOrders.push_back({int(m.WParam), int(m.LParam)});
            return;
        }
        TForm::WndProc(m);
    }
    std::vector<std::pair<int, int>> m_aOrders;
};

// QRgb keeps red in the high byte and COLORREF in the low one, so the channels are repacked before
// a pixel can be compared with the strip's colours.
COLORREF Pixel(const QImage& image, int x, int y)
{
    const QRgb c = image.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

// Sets a strip on a panel in a form that collects its orders. The helpers send mouse and key
// messages directly, but the strip posts its orders, so a test has to call ProcessMessages before
// it looks into m_aOrders.
class QuickDealTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        m_pSink = std::make_unique<TOrderSink>();
        m_pSink->SetBounds(0, 0, 800, 60);
        // Owned by the form through the constructor argument, so TearDown does not delete it.
        m_pPanel = new TPanel(m_pSink.get());
        m_pPanel->SetParent(m_pSink.get());
        m_pPanel->SetBounds(0, 0, 800, 21);
        m_pSink->Show();
        // 38 is the width of a lots box. 13 is the height by which the tick mark is centred in the
        // strip.
        m_pStrip = std::make_unique<EQuickDeal>(UM_TEST_ORDER, nullptr, 38, 13);
        ASSERT_TRUE(m_pStrip->Create(0, WS_CHILD | WS_VISIBLE, 0, 0, 800, 21, m_pPanel->Handle()));
    }
    void TearDown() override
    {
        // The strip's window is a child of the panel, so it goes before the form that holds the
        // panel.
        m_pStrip.reset();
        m_pSink.reset();
        ShellTest::TearDown();
    }

    HWND Strip() const { return m_pStrip->m_hWnd; }
    void Move(int x, int y) { SendMessage(Strip(), WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }
    void Press(int x, int y, UINT uMsg = WM_LBUTTONDOWN) { SendMessage(Strip(), uMsg, MK_LBUTTON, MAKELPARAM(x, y)); }
    // Moves first because a press counts only on the item that the last move made hot.
    void Click(int x, int y)
    {
        Move(x, y);
        Press(x, y);
        SendMessage(Strip(), WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    // Sets the text directly, past the filter that typed characters go through.
    void SetLots(int iSlot, const char* sz)
    {
        SendMessage(m_pStrip->m_hEdits[iSlot], WM_SETTEXT, 0, reinterpret_cast<LPARAM>(sz));
    }
    std::string Lots(int iSlot) const { return GetWindowText(m_pStrip->m_hEdits[iSlot]); }
    // Forces the pending repaint first; otherwise the copy could still show the state before the
    // last move.
    QImage Picture()
    {
        UpdateWindow(Strip());
        return GetWindowBuffer(Strip());
    }
    static int Mid(const RECT& rc) { return (rc.top + rc.bottom) >> 1; }

    std::unique_ptr<TOrderSink> m_pSink;
    TPanel* m_pPanel = nullptr;
    std::unique_ptr<EQuickDeal> m_pStrip;
};

} // namespace

TEST_F(QuickDealTest, AStripTwentyOnePixelsHighLaysItsSlotsOut)
{
    for (int i = 0; i < 6; i++) {
        // Slots repeat every 117 pixels, so slot 2 starts at 234.
        EXPECT_EQ(m_pStrip->m_rcButtons[i].left, 117 * i);
        EXPECT_EQ(m_pStrip->m_rcButtons[i].top, 1);
        EXPECT_EQ(m_pStrip->m_rcSpins[i].bottom, 20);
        RECT rc;
        ASSERT_TRUE(GetWindowRect(m_pStrip->m_hEdits[i], &rc));
        EXPECT_EQ(rc.bottom - rc.top, 17);
        EXPECT_EQ(rc.right - rc.left, 38);
    }
    QWidget* pBox = GetWindowWidget(m_pStrip->m_hEdits[2]);
    ASSERT_NE(pBox, nullptr);
    // 51 pixels into slot 2: 234 + 51 = 285. A margin of 2 above and below leaves 17 of the 21
    // pixels.
    EXPECT_EQ(pBox->geometry(), QRect(285, 2, 38, 17));
}

TEST_F(QuickDealTest, HitCodesOfButtonsAndSpinHalves)
{
    // Slot i answers 3i for its button, 3i + 1 for the upper spin half and 3i + 2 for the lower,
    // and -1 stands for everything else. x = 351 is 3 * 117, so it gives 9. Right edges are
    // outside: 101 still hits the spin, 102 does not.
    struct {
        int x, y, iCode;
    } const kCases[] = {
        {0, 5, 0},    {48, 5, 0},    {49, 5, -1},  {60, 5, -1}, // the lots box is its own window
        {95, 10, 1},  {95, 11, 2},   {101, 19, 2}, {102, 5, -1}, {351, 10, 9},
        {450, 3, 10}, {687, 10, -1}, {634, 0, -1},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(m_pStrip->HitTest(c.x, c.y), c.iCode) << c.x << "," << c.y;
}

// Moving from slot 2's button into its upper spin half repaints both.
TEST_F(QuickDealTest, TheHotItemFollowsThePointerAndRepaints)
{
    const RECT b = m_pStrip->m_rcButtons[2];
    const RECT s = m_pStrip->m_rcSpins[2];
    Move(b.left + 10, 10);
    QImage image = Picture();
    EXPECT_EQ(Pixel(image, b.left + 3, b.top + 3), m_pStrip->m_crHotBackground);
    EXPECT_EQ(Pixel(image, b.left + 2, 1), m_pStrip->m_crCtrlBorder) << "the hot outline";
    Move(s.left + 2, s.top + 2);
    image = Picture();
    // 3 * 2 + 1, the upper half of slot 2's spin.
    EXPECT_EQ(m_pStrip->m_nHotItem, 7);
    // The item left behind must be repainted too, or two items would look hot at once.
    EXPECT_EQ(Pixel(image, b.left + 3, b.top + 3), m_pStrip->m_crButtonFace);
    EXPECT_EQ(Pixel(image, b.left + 2, 1), m_pStrip->m_crBorder);
    EXPECT_EQ(Pixel(image, s.left + 1, s.top + 2), m_pStrip->m_crHotBackground);
    // Only the half under the pointer lights up; the lower one keeps the plain background.
    EXPECT_EQ(Pixel(image, s.left + 1, Mid(s) + 3), m_pStrip->m_crBackground);
    SendMessage(Strip(), WM_MOUSELEAVE, 0, 0);
    image = Picture();
    EXPECT_EQ(m_pStrip->m_nHotItem, -1);
    EXPECT_EQ(Pixel(image, s.left + 1, s.top + 2), m_pStrip->m_crBackground);
}

TEST_F(QuickDealTest, SpinsStepWithinZeroAndTenThousand)
{
    const RECT s = m_pStrip->m_rcSpins[0];
    SetLots(0, "9999");
    Click(s.left + 2, s.top + 2);
    EXPECT_EQ(Lots(0), "10000");
    // At the top already, so the step changes nothing.
    Click(s.left + 2, s.top + 2);
    EXPECT_EQ(Lots(0), "10000");
    // Two pixels above the bottom edge is in the lower half, which steps down.
    Click(s.left + 2, s.bottom - 2);
    EXPECT_EQ(Lots(0), "9999");
    // A typed number above the top is only stepped down.
    SetLots(0, "20000");
    Click(s.left + 2, s.top + 2);
    // Stepping up neither raises the number nor pulls it back to 10000.
    EXPECT_EQ(Lots(0), "20000");
    // Empty and stepped down: "0".
    const RECT s4 = m_pStrip->m_rcSpins[4];
    Click(s4.left + 2, s4.bottom - 2);
    EXPECT_EQ(Lots(4), "0");
    // A double click is two steps.
    Move(s4.left + 2, s4.top + 2);
    Press(s4.left + 2, s4.top + 2);
    // The second press of a quick pair arrives as a double-click message. If the spin ignored it,
    // fast clicking would lose every other step.
    Press(s4.left + 2, s4.top + 2, WM_LBUTTONDBLCLK);
    EXPECT_EQ(Lots(4), "2");
    EXPECT_TRUE(m_pSink->m_aOrders.empty());
}

TEST_F(QuickDealTest, OrderButtonsPostTheirSlotAndLotsOnce)
{
    const RECT b3 = m_pStrip->m_rcButtons[3];
    SetLots(3, "5");
    Click(b3.left + 10, 10);
    // The order is posted, not sent, and reaches the sink only here.
    ProcessMessages();
    ASSERT_EQ(m_pSink->m_aOrders.size(), 1u);
    EXPECT_EQ(m_pSink->m_aOrders[0], std::make_pair(3, 5));

    // A double click: one order.
    m_pSink->m_aOrders.clear();
    // The first press of the pair has already ordered by the time this message comes, so it must
    // not order again.
    Press(b3.left + 10, 10, WM_LBUTTONDBLCLK);
    ProcessMessages();
    EXPECT_TRUE(m_pSink->m_aOrders.empty());

    // After the mouse left, or on a button the last move did not reach: nothing.
    SendMessage(Strip(), WM_MOUSELEAVE, 0, 0);
    // The leave message cleared the hot item, so the press finds nothing under it even though its
    // position is on a button.
    Press(b3.left + 10, 10);
    Move(b3.left + 10, 10);
    // Slot 3 is hot from the move just before, but the press lands on slot 4. The two must agree
    // for an order to go out.
    Press(m_pStrip->m_rcButtons[4].left + 10, 10);
    ProcessMessages();
    EXPECT_TRUE(m_pSink->m_aOrders.empty());

    // An empty box posts 0 lots (the main window refuses them); above 10000 nothing is posted.
    Click(m_pStrip->m_rcButtons[1].left + 10, 10);
    CMsgBoxRecorder boxes;
    SetLots(5, "10001");
    Click(m_pStrip->m_rcButtons[5].left + 10, 10);
    ProcessMessages();
    ASSERT_EQ(m_pSink->m_aOrders.size(), 1u);
    // Only slot 1's order arrived. Slot 5 with 10001 lots ended in the message box instead.
    EXPECT_EQ(m_pSink->m_aOrders[0], std::make_pair(1, 0));
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "手数应为1到10000之间的整数，未下单。  ");
}

// Long texts typed into a box: the order and the spins read all of it, leading zeros and all;
// what is too large is refused with the box.
TEST_F(QuickDealTest, LongLotsAreReadWhole)
{
    // These lengths put the digits that matter around the 31st character. A reader that stopped
    // there would take 15 for the first text and 2 for the second, both valid amounts and both
    // wrong.
    const std::string sZeros29(29, '0'), sZeros30(30, '0');
    const struct {
        std::string sTyped;
        int iPosted; // -1: refused
    } kCases[] = {
        {sZeros29 + "1500", 1500},
        {sZeros30 + "25", 25},
        {std::string(40, '9'), -1},
        {std::string(31, '0') + "10001", -1},
    };
    const RECT b = m_pStrip->m_rcButtons[2];
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.sTyped);
        // Typing adds to what is in the box, so the previous case's text has to go first.
        SetLots(2, "");
        for (char ch : c.sTyped)
            SendMessage(m_pStrip->m_hEdits[2], WM_CHAR, WPARAM(BYTE(ch)), 0);
        ASSERT_EQ(Lots(2), c.sTyped) << "the box takes every digit";
        m_pSink->m_aOrders.clear();
        // A new recorder for each case, so a box shown earlier is not counted again.
        CMsgBoxRecorder boxes;
        Click(b.left + 10, 10);
        ProcessMessages();
        if (c.iPosted < 0) {
            EXPECT_TRUE(m_pSink->m_aOrders.empty());
            ASSERT_EQ(boxes.m_aCalls.size(), 1u);
            EXPECT_EQ(boxes.m_aCalls[0].sText, "手数应为1到10000之间的整数，未下单。  ");
        } else {
            ASSERT_EQ(m_pSink->m_aOrders.size(), 1u);
            EXPECT_EQ(m_pSink->m_aOrders[0], std::make_pair(2, c.iPosted));
            EXPECT_TRUE(boxes.m_aCalls.empty());
        }
    }

    // The spins step from the whole number.
    const RECT s = m_pStrip->m_rcSpins[2];
    SetLots(2, (sZeros30 + "25").c_str());
    Click(s.left + 2, s.top + 2);
    // The new number is written plainly, without the typed zeros.
    EXPECT_EQ(Lots(2), "26");
    SetLots(2, (sZeros30 + "25").c_str());
    Click(s.left + 2, s.bottom - 2);
    EXPECT_EQ(Lots(2), "24");
}

// The lots boxes take digits and backspace only.
TEST_F(QuickDealTest, LotsBoxesTakeDigitsOnly)
{
    const HWND h = m_pStrip->m_hEdits[0];
    for (char c : std::string("1a2.-3"))
        SendMessage(h, WM_CHAR, WPARAM(BYTE(c)), 0);
    // The letter, the dot and the minus sign are dropped and the digits around them join up.
    EXPECT_EQ(GetWindowText(h), "123");
    SendMessage(h, WM_CHAR, '\b', 0);
    EXPECT_EQ(GetWindowText(h), "12");
    EXPECT_EQ(SendMessage(h, EM_GETMARGINS, 0, 0), MAKELONG(1, 1));
    char sz[2];
    // Two bytes hold one character and the terminator. The return value counts only the character.
    EXPECT_EQ(SendMessage(h, WM_GETTEXT, sizeof sz, reinterpret_cast<LPARAM>(sz)), 1);
    EXPECT_STREQ(sz, "1");
}

TEST_F(QuickDealTest, ArrowsAndTheTickMarkPixelByPixel)
{
    // No move has been sent yet, so nothing is hot and the plain colours can be expected.
    const QImage image = Picture();
    const COLORREF crArrow = m_pStrip->m_crCtrlBorder;
    for (int i = 0; i < 6; i++) {
        const RECT s = m_pStrip->m_rcSpins[i];
        const int c = (s.left + s.right) >> 1;
        // The arrow tips sit a quarter of the spin's height in from its top and bottom edges.
        const int y1 = s.top + ((s.bottom - s.top) >> 2);
        const int y2 = s.bottom - ((s.bottom - s.top) >> 2);
        // Each arrow is checked at its tip and at two pixels one row nearer the middle, so the
        // upper one points up and the lower one down.
        for (const POINT p : {POINT {c, y1}, POINT {c - 1, y1 + 1}, POINT {c + 1, y1 + 1}, POINT {c, y2},
                              POINT {c - 1, y2 - 1}, POINT {c + 1, y2 - 1}})
            EXPECT_EQ(Pixel(image, p.x, p.y), crArrow) << i << ": " << p.x << "," << p.y;
        // Beside the tip there is background, so the tip is a single pixel wide.
        EXPECT_EQ(Pixel(image, c - 1, y1), m_pStrip->m_crBackground);
        EXPECT_EQ(Pixel(image, s.left, Mid(s)), m_pStrip->m_crBorder) << "the middle line";
    }
    // The mark starts where the last slot's spin ends, at 5 * 117 + 102 = 687, and is centred with
    // (21 - 13) >> 1 = 4.
    const int x0 = 687, y0 = (21 - 13) >> 1;
    EXPECT_EQ(Pixel(image, x0 + 15, y0), m_pStrip->m_crBorder) << "the frame";
    EXPECT_EQ(Pixel(image, x0 + 24, y0 + 3), m_pStrip->m_crBorder);
    EXPECT_EQ(Pixel(image, x0 + 20, y0 + 9), m_pStrip->m_crBorder);
    EXPECT_EQ(Pixel(image, x0 + 20, y0 + 5), m_pStrip->m_crBackground) << "inside the tick";
    EXPECT_EQ(Pixel(image, x0 + 18, y0 + 8), m_pStrip->m_crBackground);
    // The mark ignores clicks.
    Click(x0 + 20, y0 + 6);
    EXPECT_EQ(Pixel(Picture(), x0 + 24, y0 + 3), m_pStrip->m_crBorder);
}

// The main window places the strip's order on the active pane's instrument: slot 3 sells to
// close today at the bid, confirmed.
TEST_F(QuickDealTest, TheMainWindowSellsToCloseTodayAtTheBid)
{
    BuildCachedMarkets();
    TMFrame& frame = Frame();
    std::vector<ORDER_TICKET> tickets;
    // Kept so the shared parts can be put back; the replacement refers to a local vector that must
    // not be called after this test.
    const OrderDesk old = Parts().m_fnOrderDesk;
    Parts().m_fnOrderDesk = [&](HWND, const ORDER_TICKET& t) {
        tickets.push_back(t);
        return ORDER_RESULT {ORDER_HANDED_OVER, {}};
    };
    TMFrameAccess::m_pPage(frame) = new TMultiViewMain(TMFrameAccess::ClientArea(frame), *m_pTerminal, PAGE_OPEN_NEW, nullptr);
    (new CRecordingPane(TMFrameAccess::m_pPage(frame), VIEW_REND, STKPTR(0, 0, 9)))->MakeActive();
    // Bid and ask differ, so the price in the ticket shows which side was used.
    Real(0, 9).m_aAsk[0].m_uPrice = 1010;
    Real(0, 9).m_aBid[0].m_uPrice = 1000;
    TMFrameAccess::Panel4(frame)->SetVisible(true);
    ASSERT_TRUE(TMFrameAccess::m_QuickDeal(frame).Create(
        0, WS_CHILD | WS_VISIBLE, 0, 0, TMFrameAccess::Panel4(frame)->ClientWidth(),
        TMFrameAccess::Panel4(frame)->ClientHeight(), TMFrameAccess::Panel4(frame)->Handle()));
    EQuickDeal& strip = TMFrameAccess::m_QuickDeal(frame);
    for (char c : std::string("5"))
        SendMessage(strip.m_hEdits[3], WM_CHAR, WPARAM(BYTE(c)), 0);
    const int x = strip.m_rcButtons[3].left + 10;
    // The button has to be hot before the press, just as with a real mouse.
    SendMessage(strip.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, 10));
    SendMessage(strip.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 10));
    ProcessMessages();
    // Restored before the checks, since a failing ASSERT leaves the test at once.
    Parts().m_fnOrderDesk = old;
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_TRUE(tickets[0].stock == STKPTR(0, 0, 9));
    EXPECT_EQ(tickets[0].iDirection, 1);
    // Offset 2 is the close-today order that slot 3 stands for.
    EXPECT_EQ(tickets[0].iOffset, 2);
    EXPECT_EQ(tickets[0].iLots, 5);
    // Market prices are whole numbers; the instrument's divisor turns the bid of 1000 into the
    // price that is sent.
    EXPECT_DOUBLE_EQ(tickets[0].fPrice, 1000.0 / GetNameRow(STKPTR(0, 0, 9))->m_uPriceDivisor);
    EXPECT_TRUE(tickets[0].bConfirm);

    // A screenshot of the main window with the strip shown.
    frame.SetBounds(0, 0, 900, 500);
    // Without its handlers the form is only shown and does not run their start-up work.
    frame.OnCreate = nullptr;
    frame.OnShow = nullptr;
    frame.Show();
    ProcessMessages();
    strip.m_pImages = TMFrameAccess::ImageList2(frame);
    // Makes slot 0's upper spin half hot, so the picture shows a highlighted item.
    SendMessage(strip.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(strip.m_rcSpins[0].left + 2, 4));
    const std::string sDir = ShotFolder();
    QImage image = frame.Widget()->grab().toImage();
    EXPECT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(QString::fromStdString(sDir + "/main-quick-order.png")));
    TMFrameAccess::m_QuickDeal(frame).DestroyWindow();
}
