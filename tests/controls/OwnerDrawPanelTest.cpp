/*
 * Checks how an owner-drawn panel paints and how it routes window messages to its events, with the
 * stock behaviour as the fallback where an event is unassigned or leaves its flag false.
 * PanelOnForm supplies a shown panel that records its stock mouse events. Painting is judged from
 * pixels, messages from their results and from the order in which events arrive. The cursor tests
 * follow one request along its path: the panel's OnSetCursor, then the parent form, then the
 * control's own Cursor. TCursorForm plays the parent that answers for a child.
 */
#include "controls/OwnerDrawPanel.h"

#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

#include "support/FormInput.h"
#include "support/GdiProbe.h"
#include "support/WindowPixels.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <string>
#include <vector>

namespace {

// The 80 x 20 size matters to the tests: it gives the rectangle OnDraw must receive and makes (79,
// 19) the last pixel. The caption is there so that a plain fill proves it isn't drawn.
struct PanelOnForm {
    PanelOnForm()
    {
        pPanel = new TOwnerDrawPanel(&form);
        pPanel->SetBounds(10, 10, 80, 20);
        pPanel->SetCaption("Caption");
        pPanel->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { aStock.push_back("MouseDown"); };
        pPanel->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { aStock.push_back("MouseUp"); };
        pPanel->OnClick = [this](TObject*) { aStock.push_back("Click"); };
        form.Show();
    }
    TForm form{nullptr};
    TOwnerDrawPanel* pPanel;
    std::vector<std::string> aStock;
};

} // namespace

TEST(OwnerDrawPanelTest, WithoutOnDrawThePanelIsAPlainFill)
{
    PanelOnForm p;
    p.pPanel->SetColor(RGB(10, 120, 30));
    const QImage image = PaintedImage(p.pPanel);
    // No bevel, no caption: every pixel is the colour.
    EXPECT_TRUE(PixelsNotOf(image, qRgb(10, 120, 30)).empty());
    p.pPanel->SetColor(clBtnFace);
    // The system colour has to be resolved before filling: clBtnFace comes out as 212, 208, 200.
    EXPECT_TRUE(PixelsNotOf(PaintedImage(p.pPanel), qRgb(212, 208, 200)).empty());
}

TEST(OwnerDrawPanelTest, OnDrawPaintsTheWholePanel)
{
    PanelOnForm p;
    // Starts at values no real client rectangle has here, so a handler that is never called can't
    // pass the check below.
    RECT rcGiven{-1, -1, -1, -1};
    p.pPanel->OnDraw = [&](TObject* Sender, HDC hDC, RECT& pRect) {
        EXPECT_EQ(Sender, p.pPanel);
        rcGiven = pRect;
        HBRUSH hBrush = CreateSolidBrush(RGB(0, 0, 255));
        // Right and bottom are exclusive: 0 to 40 fills columns 0 to 39, which is why the blue is
        // probed at x = 39.
        const RECT rcLeft{0, 0, 40, 20};
        FillRect(hDC, &rcLeft, hBrush);
        DeleteObject(hBrush);
        SetPixel(hDC, 79, 19, RGB(255, 0, 0));
    };
    p.pPanel->SetColor(clWhite);
    const QImage image = PaintedImage(p.pPanel);
    EXPECT_EQ(std::vector<int>({rcGiven.left, rcGiven.top, rcGiven.right, rcGiven.bottom}),
              std::vector<int>({0, 0, 80, 20}));
    EXPECT_PIXEL(image, 0, 0, RGB(0, 0, 255));
    EXPECT_PIXEL(image, 39, 19, RGB(0, 0, 255));
    EXPECT_PIXEL(image, 79, 19, RGB(255, 0, 0));
    // Nothing is erased before the handler draws: the rest keeps what the last paint left.
    p.pPanel->OnDraw = [](TObject*, HDC hDC, RECT&) { SetPixel(hDC, 50, 5, RGB(0, 255, 0)); };
    // This handler sets a single pixel, so the blue at (0, 0) can only come from the paint before.
    // A handler must therefore cover the whole panel itself if it wants no remains.
    const QImage again = PaintedImage(p.pPanel);
    EXPECT_PIXEL(again, 0, 0, RGB(0, 0, 255));
    EXPECT_PIXEL(again, 50, 5, RGB(0, 255, 0));
    // A nonzero answer tells Windows the background has been dealt with, so no default erase wipes
    // the earlier drawing.
    EXPECT_EQ(SendMessage(p.pPanel->Handle(), WM_ERASEBKGND, 0, 0), 1);
}

TEST(OwnerDrawPanelTest, ButtonEventsReplaceTheStockMouseHandling)
{
    PanelOnForm p;
    ClickAt(p.pPanel, QPoint(5, 5));
    // The click is raised during the release, before MouseUp, so the order of the three is part of
    // the check.
    EXPECT_EQ(p.aStock, (std::vector<std::string>{"MouseDown", "Click", "MouseUp"}));
    p.aStock.clear();
    std::vector<std::string> aEvents;
    p.pPanel->OnLButtonDown = [&](TObject*, int x, int y) { aEvents.push_back("down " + std::to_string(x) + "," + std::to_string(y)); };
    ClickAt(p.pPanel, QPoint(5, 6));
    EXPECT_EQ(aEvents, std::vector<std::string>{"down 5,6"});
    // With OnLButtonDown assigned, the stock press is skipped. The release still takes the stock
    // path, but finds no press to complete.
    EXPECT_EQ(p.aStock, std::vector<std::string>{"MouseUp"}); // no press, so no click
    p.pPanel->OnLButtonUp = [&](TObject*, int x, int y) { aEvents.push_back("up " + std::to_string(x) + "," + std::to_string(y)); };
    PostMessage(p.pPanel->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(-1, 3));
    ProcessMessages();
    // Coordinates arrive as unsigned 16-bit halves, so -1 reads as 65535. The stock record stays
    // at its one earlier MouseUp, because OnLButtonUp now takes the release.
    EXPECT_EQ(aEvents.back(), "up 65535,3");
    EXPECT_EQ(p.aStock, std::vector<std::string>{"MouseUp"});
}

TEST(OwnerDrawPanelTest, CursorHitTestAndSizeMessagesGoToTheirEvents)
{
    PanelOnForm p;
    // Unassigned: the stock answers.
    EXPECT_EQ(SendMessage(p.pPanel->Handle(), WM_SETCURSOR, 0, MAKELPARAM(1, WM_MOUSEMOVE)), 0);
    std::vector<int> aHitTests;
    bool bTakeIt = false;
    // The low word of lParam is the hit test and the high word the mouse message that caused the
    // request; the event gets the low word. Its flag starts false, the reverse of a preset true,
    // so doing nothing leaves the request to the stock handling.
    p.pPanel->OnSetCursor = [&](TObject*, int iHitTest, bool& bHandled) {
        EXPECT_FALSE(bHandled); // cleared before the call
        aHitTests.push_back(iHitTest);
        bHandled = bTakeIt;
    };
    EXPECT_EQ(SendMessage(p.pPanel->Handle(), WM_SETCURSOR, 0, MAKELPARAM(1, WM_MOUSEMOVE)), 0);
    bTakeIt = true;
    EXPECT_EQ(SendMessage(p.pPanel->Handle(), WM_SETCURSOR, 0, MAKELPARAM(2, WM_MOUSEMOVE)), 1);
    EXPECT_EQ(aHitTests, (std::vector<int>{1, 2}));

    // The value left in piResult is returned as the message's result: 3 + 4 gives 7. A left-hand x
    // of -1 is seen as 65535, and the -1 set for it comes back with its sign intact.
    p.pPanel->OnNcHittest = [&](TObject*, int x, int y, int& piResult) {
        EXPECT_EQ(piResult, 0);
        piResult = x == 65535 ? -1 : x + y;
    };
    EXPECT_EQ(SendMessage(p.pPanel->Handle(), WM_NCHITTEST, 0, MAKELPARAM(3, 4)), 7);
    EXPECT_EQ(SendMessage(p.pPanel->Handle(), WM_NCHITTEST, 0, MAKELPARAM(-1, 4)), -1);

    MINMAXINFO mmi{};
    mmi.ptMinTrackSize = POINT{5, 5};
    p.pPanel->OnGetMinMaxInfo = [](TObject*, MINMAXINFO& pmmi) { pmmi.ptMinTrackSize.x = 120; };
    // The handler works on the caller's own structure, passed by address in lParam: x changes from
    // 5 to 120 while the untouched y keeps its 5.
    EXPECT_EQ(SendMessage(p.pPanel->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi)), 0);
    EXPECT_EQ(mmi.ptMinTrackSize.x, 120);
    EXPECT_EQ(mmi.ptMinTrackSize.y, 5);
}

TEST(OwnerDrawPanelTest, PointerMovesAskForTheCursorBeforeTheMove)
{
    PanelOnForm p;
    std::vector<std::string> aOrder;
    // The filter sees a queued message before its window does, which places "move" between the
    // cursor request and OnMouseMove. Returning false lets the message go on.
    SetMessageFilter([&](MSG& msg) {
        if (msg.message == WM_MOUSEMOVE && msg.hwnd == p.pPanel->Handle())
            aOrder.push_back("move");
        return false;
    });
    bool bTakeIt = true;
    p.pPanel->OnSetCursor = [&](TObject*, int iHitTest, bool& bHandled) {
        aOrder.push_back("cursor " + std::to_string(iHitTest));
        if (bTakeIt)
            SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
        bHandled = bTakeIt;
    };
    p.pPanel->OnMouseMove = [&](TObject*, TShiftState, int, int) { aOrder.push_back("OnMouseMove"); };
    p.pPanel->SetCursor(crCross);
    MouseMoveTo(p.pPanel, QPoint(5, 5));
    EXPECT_EQ(aOrder, (std::vector<std::string>{"cursor 1", "move", "OnMouseMove"}));
    // The handler's cursor stands over the panel's own.
    EXPECT_EQ(ClientWidget(p.pPanel)->cursor().shape(), Qt::SizeHorCursor);
    // Left unhandled, the panel's Cursor shows.
    bTakeIt = false;
    // One pixel further, so that there is a real move and the cursor is asked for again, this time
    // with the handler declining.
    MouseMoveTo(p.pPanel, QPoint(6, 5));
    EXPECT_EQ(ClientWidget(p.pPanel)->cursor().shape(), Qt::CrossCursor);
    // A button press asks too, with its own message in the high word.
    aOrder.clear();
    MousePress(p.pPanel, QPoint(6, 5));
    MouseRelease(p.pPanel, QPoint(6, 5));
    ASSERT_GE(aOrder.size(), 1u);
    EXPECT_EQ(aOrder[0], "cursor 1");
    // The filter refers to this test's local variables, so it has to go before they do.
    SetMessageFilter(nullptr);
}

namespace {

// A form that sets the cursor over one of its controls, as a view does over its children.
class TCursorForm : public TForm {
public:
    using TForm::TForm;
    // WParam of WM_SETCURSOR names the window the pointer is over. For hOver the request is
    // answered here with TRUE and goes no further; other messages, and other windows, get the
    // inherited handling.
    void WndProc(TMessage& Message) override
    {
        if (Message.Msg == WM_SETCURSOR && hOver && reinterpret_cast<HWND>(Message.WParam) == hOver) {
            ::SetCursor(LoadCursor(nullptr, IDC_SIZENS));
            Message.Result = TRUE;
            return;
        }
        TForm::WndProc(Message);
    }
    // Null switches the interception off. Set it after the form is shown, once the child's handle
    // is wanted.
    HWND hOver = nullptr;
};

} // namespace

TEST(OwnerDrawPanelTest, StockCursorsComeBackAndParentsMayAnswer)
{
    TCursorForm form(nullptr);
    TEdit* pEdit = new TEdit(&form);
    pEdit->SetBounds(10, 40, 80, 20);
    TOwnerDrawPanel* pPanel = new TOwnerDrawPanel(&form);
    pPanel->SetBounds(10, 10, 80, 20);
    form.Show();
    QWidget* pEditWidget = ClientWidget(pEdit);
    const Qt::CursorShape eStock = pEditWidget->cursor().shape();
    // Were the edit's stock cursor already the hand, the checks below would pass without any
    // change taking place.
    ASSERT_NE(eStock, Qt::PointingHandCursor);
    // Its Cursor over the edit, then its own text cursor again once Cursor is the default.
    pEdit->SetCursor(crHandPoint);
    MouseMoveTo(pEdit, QPoint(3, 3));
    EXPECT_EQ(pEditWidget->cursor().shape(), Qt::PointingHandCursor);
    pEdit->SetCursor(crDefault); // the pointer is over it: shown at once
    EXPECT_EQ(pEditWidget->cursor().shape(), eStock);
    // An unanswered panel asks its form, which sets the cursor over it.
    form.hOver = pPanel->Handle();
    bool bAsked = false;
    // It notes that it was asked but declines, which is what sends the request on to the form.
    pPanel->OnSetCursor = [&](TObject*, int, bool& bHandled) { 
        bAsked = true;
        bHandled = false;
     };
    MouseMoveTo(pPanel, QPoint(2, 2));
    EXPECT_TRUE(bAsked);
    EXPECT_EQ(ClientWidget(pPanel)->cursor().shape(), Qt::SizeVerCursor);
    // Not over the edit: the form leaves it its own.
    MouseMoveTo(pEdit, QPoint(4, 3));
    EXPECT_EQ(pEditWidget->cursor().shape(), eStock);
}
