/*
 * Checks how plain windows, Win32-style windows that normally sit on a Qt widget, turn Qt events
 * into window messages and window calls into widget changes. The fixture keeps a visible 200 by
 * 120 top-level window, and tests put children under it, send made-up Qt events to a widget or
 * call window functions, then compare what TestProc logged in g_aSeen. g_fnHook can answer in
 * place of DefWindowProc, and a message filter shows what passed through input dispatch. Hook and
 * filter may capture test locals by reference, so TearDown drops them before it destroys the
 * window.
 */
#include "platform/win/PlainWnd.h"

#include "platform/core/GbkCodec.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/VirtualKey.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Keeps lParam too, since sizes, positions and key flags travel there.
struct SEEN {
    HWND hWnd;
    UINT uMsg;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const SEEN& o) const
    {
        return hWnd == o.hWnd && uMsg == o.uMsg && wParam == o.wParam && lParam == o.lParam;
    }
};

void PrintTo(const SEEN& s, std::ostream* os)
{
    *os << "{" << s.hWnd << ", 0x" << std::hex << s.uMsg << ", 0x" << s.wParam << ", 0x" << s.lParam << std::dec << "}";
}

std::vector<SEEN> g_aSeen;
std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> g_fnHook;

// Logs first, then lets the hook answer in full: a hook that wants default handling has to call
// DefWindowProc itself. A hook that returns 0 to everything would stop new windows at WM_NCCREATE,
// where 0 means refusal.
LRESULT TestProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    g_aSeen.push_back(SEEN{hWnd, uMsg, wParam, lParam});
    if (g_fnHook)
        return g_fnHook(hWnd, uMsg, wParam, lParam);
    return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

// The statics register each class once per process, because a name that is already registered
// yields 0. The two classes differ only in CS_DBLCLKS, which decides how a double click arrives.
ATOM TestClass(bool bDoubleClicks)
{
    static ATOM s_atomPlain = RegisterWindowClass("PlainTest", TestProc, 0);
    static ATOM s_atomDbl = RegisterWindowClass("PlainTestDbl", TestProc, CS_DBLCLKS);
    return bDoubleClicks ? s_atomDbl : s_atomPlain;
}

// Only the messages of interest, in order.
std::vector<UINT> Messages(std::initializer_list<UINT> aOnly, HWND hWnd = nullptr)
{
    // A null hWnd takes the messages of every window. Log order and repeats are kept.
    std::vector<UINT> aMsgs;
    for (const SEEN& s : g_aSeen)
        if ((!hWnd || s.hWnd == hWnd) && std::find(aOnly.begin(), aOnly.end(), s.uMsg) != aOnly.end())
            aMsgs.push_back(s.uMsg);
    return aMsgs;
}

// Fills the client area with one colour between BeginPaint and EndPaint, the pair that also marks
// the window as painted.
void FillClient(HWND hWnd, COLORREF cr)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hWnd, &ps);
    RECT rc{};
    GetClientRect(hWnd, &rc);
    HBRUSH hBrush = CreateSolidBrush(cr);
    FillRect(hdc, &rc, hBrush);
    DeleteObject(hBrush);
    EndPaint(hWnd, &ps);
}

class PlainWndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_aSeen.clear();
        // Has to be empty before the window is created, so that creation gets the default answers.
        g_fnHook = nullptr;
        // A visible top-level window to put children under.
        m_hTop = CreateWindowEx(0, TestClass(true), WS_POPUP | WS_VISIBLE, 0, 0, 200, 120, nullptr);
        ASSERT_NE(m_hTop, nullptr);
        ProcessMessages();
        // Creating and showing the window has filled the log again; tests start from an empty one.
        g_aSeen.clear();
    }
    void TearDown() override
    {
        SetMessageFilter(nullptr);
        g_fnHook = nullptr;
        // Takes the remaining children down with it, so tests need not destroy those themselves.
        DestroyWindow(m_hTop);
        ProcessMessages();
    }
    // Without hParent the child goes under m_hTop. Its creation messages end up in the log, so
    // tests that compare the whole log clear it afterwards.
    HWND Child(int x, int y, int cx, int cy, HWND hParent = nullptr, bool bDbl = true)
    {
        HWND hWnd = CreateWindowEx(0, TestClass(bDbl), WS_CHILD | WS_VISIBLE, x, y, cx, cy, hParent ? hParent : m_hTop);
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_NE(hWnd, nullptr);
        return hWnd;
    }
    HWND m_hTop = nullptr;
};

TEST_F(PlainWndTest, SetCursorGoesBeforeEachMouseMessageParentFirst)
{
    HWND hChild = Child(10, 10, 50, 50);
    QWidget* pWidget = GetWindowWidget(hChild);
    std::vector<UINT> aFiltered;
    SetMessageFilter([&](MSG& msg) {
        aFiltered.push_back(msg.message);
        return false;
    });
    // Sends a move straight to the child's widget, with pt in client coordinates. The log is
    // cleared first, so it holds just what this move caused.
    auto Move = [&](QPoint pt, Qt::MouseButtons buttons = Qt::NoButton) {
        QMouseEvent move(QEvent::MouseMove, QPointF(pt), QPointF(pWidget->mapToGlobal(pt)), Qt::NoButton, buttons,
                         Qt::NoModifier);
        g_aSeen.clear();
        QApplication::sendEvent(pWidget, &move);
    };
    // Unanswered: sent (never filtered) to the window, passed on to its parent, then the arrow.
    pWidget->setCursor(Qt::CrossCursor);
    Move(QPoint(5, 6));
    // The low word carries the hit-test result, the high word the mouse message that is about to
    // follow.
    const LPARAM lHit = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
    // wParam names the window under the pointer. It stays the child even when the parent is asked.
    const WPARAM wChild = reinterpret_cast<WPARAM>(hChild);
    EXPECT_EQ(g_aSeen, (std::vector<SEEN>{{hChild, WM_SETCURSOR, wChild, lHit},
                                          {m_hTop, WM_SETCURSOR, wChild, lHit},
                                          {hChild, WM_MOUSEMOVE, 0, MAKELPARAM(5, 6)}}));
    EXPECT_EQ(aFiltered, std::vector<UINT>{WM_MOUSEMOVE});
    // The cross was set on the widget beforehand, so finding the arrow shows that the default
    // answer really sets a cursor.
    EXPECT_EQ(pWidget->cursor().shape(), Qt::ArrowCursor);
    // The window's own answer stands, and the parent is not asked.
    g_fnHook = [&](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (uMsg == WM_SETCURSOR && hWnd == hChild) {
            SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
            return TRUE;
        }
        return DefWindowProc(hWnd, uMsg, wParam, lParam);
    };
    Move(QPoint(6, 6));
    // Messages is called without a window here, so a second WM_SETCURSOR sent to the parent would
    // show up in the list.
    EXPECT_EQ(Messages({WM_SETCURSOR, WM_MOUSEMOVE}), (std::vector<UINT>{WM_SETCURSOR, WM_MOUSEMOVE}));
    EXPECT_EQ(pWidget->cursor().shape(), Qt::SizeHorCursor);
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_SIZEWE));
    // A parent may set the cursor over its children.
    g_fnHook = [&](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (uMsg == WM_SETCURSOR && hWnd == m_hTop && wParam == wChild) {
            SetCursor(LoadCursor(nullptr, IDC_SIZENS));
            return TRUE;
        }
        return DefWindowProc(hWnd, uMsg, wParam, lParam);
    };
    Move(QPoint(7, 6));
    // The child's default handling asked the parent, and the cursor the parent set lands on the
    // child's widget.
    EXPECT_EQ(pWidget->cursor().shape(), Qt::SizeVerCursor);
    // A drag that left the window (the widget still gets the moves) is not over it.
    Move(QPoint(70, 6), Qt::LeftButton);
    // The child is 50 wide, so x = 70 lies outside it.
    EXPECT_EQ(Messages({WM_SETCURSOR, WM_MOUSEMOVE}), std::vector<UINT>{WM_MOUSEMOVE});
    // An id that names no known cursor gives null, not a default cursor.
    EXPECT_EQ(LoadCursor(nullptr, reinterpret_cast<const char*>(1)), nullptr);
}

TEST_F(PlainWndTest, InputMessagesCarryTheEventsScreenPosition)
{
    HWND hChild = Child(10, 10, 50, 50);
    QWidget* pWidget = GetWindowWidget(hChild);
    std::vector<MSG> aFiltered;
    SetMessageFilter([&](MSG& msg) {
        aFiltered.push_back(msg);
        return false;
    });
    // A position the pointer is not at: the message takes the event's, not the pointer's.
    QCursor::setPos(QPoint(1, 1));
    // Moving the pointer can bring mouse messages of its own; pump them out and forget them.
    ProcessMessages();
    aFiltered.clear();
    // Does not match the client point (5, 6) of the event below, so a position worked out from the
    // client point would be noticed.
    const QPoint ptGlobal(432, 321);
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 6), QPointF(ptGlobal), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(pWidget, &move);
    // Key and posted messages take the last position a mouse message brought.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(pWidget, &key);
    PostMessage(hChild, WM_USER + 1, 0, 0);
    ProcessMessages();
    std::vector<UINT> aMsgs;
    for (const MSG& msg : aFiltered)
        aMsgs.push_back(msg.message);
    // The key press yields two messages, WM_KEYDOWN and WM_CHAR, and both must carry the
    // remembered position.
    ASSERT_EQ(aMsgs, (std::vector<UINT>{WM_MOUSEMOVE, WM_KEYDOWN, WM_CHAR, WM_USER + 1}));
    for (const MSG& msg : aFiltered)
        EXPECT_EQ(std::make_pair(msg.pt.x, msg.pt.y), std::make_pair(432, 321)) << std::hex << msg.message;
    const POINT pt = LastPointerPos();
    EXPECT_EQ(std::make_pair(pt.x, pt.y), std::make_pair(432, 321));
}

TEST_F(PlainWndTest, CreationSendsTheMessagesInOrder)
{
    // Created without WS_VISIBLE, so no show or paint messages mix with the creation sequence.
    HWND hChild = CreateWindowEx(0, TestClass(false), WS_CHILD, 5, 6, 30, 20, m_hTop);
    ASSERT_NE(hChild, nullptr);
    // The lParams of the first three messages cannot be known beforehand, so they are copied from
    // the log; for these entries only window, message and wParam are really compared.
    const std::vector<SEEN> aWant{{hChild, WM_NCCREATE, 0, g_aSeen[0].lParam},
                                  {hChild, WM_NCCALCSIZE, FALSE, g_aSeen[1].lParam},
                                  {hChild, WM_CREATE, 0, g_aSeen[2].lParam},
                                  {hChild, WM_SIZE, SIZE_RESTORED, MAKELPARAM(30, 20)},
                                  {hChild, WM_MOVE, 0, MAKELPARAM(5, 6)}};
    EXPECT_EQ(g_aSeen, aWant);
    EXPECT_EQ(GetParent(hChild), m_hTop);
    EXPECT_FALSE(IsWindowVisible(hChild));
    RECT rc{};
    EXPECT_TRUE(GetClientRect(hChild, &rc));
    EXPECT_EQ(rc.right, 30);
    EXPECT_EQ(rc.bottom, 20);

    // A window without parent is asked for its size limits first.
    g_aSeen.clear();
    // Has neither parent nor WS_VISIBLE, yet gets a widget, unlike the window in
    // HiddenParentlessWindowIsWindowless, which is created without any style.
    HWND hPopup = CreateWindowEx(WS_EX_TOOLWINDOW, TestClass(false), WS_POPUP, 0, 0, 10, 10, nullptr);
    EXPECT_EQ(Messages({WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE}),
              (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE}));
    EXPECT_NE(GetWindowWidget(hPopup), nullptr);
    DestroyWindow(hPopup);
}

// The style word: read back as created; setting it tells the window before and after, with
// the old and new words, and the window may change the new word while it is asked.
TEST_F(PlainWndTest, StyleWordsChangeWithMessagesAroundThem)
{
    HWND hChild = Child(0, 0, 20, 20);
    EXPECT_EQ(DWORD(GetWindowLong(hChild, GWL_STYLE)), DWORD(WS_CHILD | WS_VISIBLE));
    std::vector<STYLESTRUCT> aStructs;
    g_fnHook = [&](HWND, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (uMsg == WM_STYLECHANGING || uMsg == WM_STYLECHANGED) {
            EXPECT_EQ(static_cast<int>(wParam), GWL_STYLE);
            auto* pss = reinterpret_cast<STYLESTRUCT*>(lParam);
            // Copied before the hook edits the structure, so the first copy still has WS_BORDER
            // while the second shows the word without it.
            aStructs.push_back(*pss);
            if (uMsg == WM_STYLECHANGING)
                pss->styleNew &= ~DWORD(WS_BORDER); // refused
        }
        return 0;
    };
    g_aSeen.clear();
    // Asks for WS_THICKFRAME and WS_BORDER together; the hook strips the border, so only the thick
    // frame is added. The result is the word from before the call.
    const LONG lOld = SetWindowLong(hChild, GWL_STYLE, LONG(WS_CHILD | WS_VISIBLE | WS_THICKFRAME | WS_BORDER));
    EXPECT_EQ(DWORD(lOld), DWORD(WS_CHILD | WS_VISIBLE));
    EXPECT_EQ(Messages({WM_STYLECHANGING, WM_STYLECHANGED}), (std::vector<UINT>{WM_STYLECHANGING, WM_STYLECHANGED}));
    ASSERT_EQ(aStructs.size(), 2u);
    EXPECT_EQ(aStructs[1].styleOld, DWORD(WS_CHILD | WS_VISIBLE));
    EXPECT_EQ(aStructs[1].styleNew, DWORD(WS_CHILD | WS_VISIBLE | WS_THICKFRAME));
    EXPECT_EQ(DWORD(GetWindowLong(hChild, GWL_STYLE)), DWORD(WS_CHILD | WS_VISIBLE | WS_THICKFRAME));
    // Other indices and dead handles have no words.
    EXPECT_EQ(GetWindowLong(hChild, 0), 0);
    DestroyWindow(hChild);
    EXPECT_EQ(GetWindowLong(hChild, GWL_STYLE), 0);
    // Setting a style on a dead handle gives 0, the same as reading one.
    EXPECT_EQ(SetWindowLong(hChild, GWL_STYLE, 1), 0);
}

TEST_F(PlainWndTest, HiddenParentlessWindowIsWindowless)
{
    // No parent, no style and no size: such a window exists only as a handle that takes messages,
    // with neither widget nor buffer.
    HWND hHidden = CreateWindowEx(0, TestClass(false), 0, 0, 0, 0, 0, nullptr);
    ASSERT_NE(hHidden, nullptr);
    EXPECT_EQ(GetWindowWidget(hHidden), nullptr);
    EXPECT_TRUE(GetWindowBuffer(hHidden).isNull());
    // It still takes messages, posted ones included.
    PostMessage(hHidden, WM_USER + 1, 3, 4);
    ProcessMessages();
    EXPECT_EQ(g_aSeen.back(), (SEEN{hHidden, WM_USER + 1, 3, 4}));
    // A context of a windowless window measures but does not draw.
    HDC hdc = GetDC(hHidden);
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32(hdc, "ab", 2, &size));
    EXPECT_GT(size.cx, 0);
    // Passes if the line fails or if reading a pixel gives CLR_INVALID; either one shows that
    // there is no picture behind the context.
    EXPECT_FALSE(LineTo(hdc, 3, 3) && GetPixel(hdc, 0, 0) != CLR_INVALID);
    ReleaseDC(hHidden, hdc);
    EXPECT_TRUE(DestroyWindow(hHidden));
}

TEST_F(PlainWndTest, FailedCreationLeavesNoWindow)
{
    // Returning -1 from WM_CREATE refuses the window at a stage where it already has a handle, so
    // it is taken down with the usual two destruction messages.
    g_fnHook = [](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (uMsg == WM_CREATE)
            return -1;
        return DefWindowProc(hWnd, uMsg, wParam, lParam);
    };
    EXPECT_EQ(CreateWindowEx(0, TestClass(false), WS_CHILD, 0, 0, 10, 10, m_hTop), nullptr);
    // The log was empty before the call, so its first entry names the window that was refused.
    const HWND hFailed = g_aSeen.front().hWnd;
    // WM_SIZE is among the messages looked for and absent from the wanted list: a refused window
    // never gets that far.
    EXPECT_EQ(Messages({WM_CREATE, WM_DESTROY, WM_NCDESTROY, WM_SIZE}),
              (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(hFailed));

    // Refuses one step earlier, at WM_NCCREATE. With this hook the two calls after the next one
    // would fail as well, but they fail for an unknown class and a dead parent.
    g_fnHook = [](HWND, UINT uMsg, WPARAM, LPARAM) -> LRESULT { return uMsg == WM_NCCREATE ? FALSE : 0; };
    EXPECT_EQ(CreateWindowEx(0, TestClass(false), WS_CHILD, 0, 0, 10, 10, m_hTop), nullptr);
    EXPECT_EQ(CreateWindowEx(0, 0x1234, WS_CHILD, 0, 0, 10, 10, m_hTop), nullptr);
    EXPECT_EQ(CreateWindowEx(0, TestClass(false), WS_CHILD, 0, 0, 10, 10, hFailed), nullptr);
    EXPECT_EQ(RegisterWindowClass("plaintest", TestProc, 0), 0); // names ignore case
}

TEST_F(PlainWndTest, DestructionSendsDestroyDownAndNcDestroyUp)
{
    // The tree is hA over hA1 and hA2, with hA1x under hA1. WM_DESTROY visits a parent before its
    // children, giving A, A1, A1x, A2. WM_NCDESTROY visits the children first, giving A1x, A1, A2,
    // A.
    HWND hA = Child(0, 0, 50, 50);
    HWND hA1 = Child(0, 0, 10, 10, hA);
    HWND hA2 = Child(10, 0, 10, 10, hA);
    HWND hA1x = Child(0, 0, 5, 5, hA1);
    g_aSeen.clear();
    EXPECT_TRUE(DestroyWindow(hA));
    std::vector<std::pair<HWND, UINT>> aOrder;
    for (const SEEN& s : g_aSeen)
        if (s.uMsg == WM_DESTROY || s.uMsg == WM_NCDESTROY)
            aOrder.push_back({s.hWnd, s.uMsg});
    const std::vector<std::pair<HWND, UINT>> aWant{{hA, WM_DESTROY},      {hA1, WM_DESTROY},     {hA1x, WM_DESTROY},
                                                   {hA2, WM_DESTROY},     {hA1x, WM_NCDESTROY},  {hA1, WM_NCDESTROY},
                                                   {hA2, WM_NCDESTROY},   {hA, WM_NCDESTROY}};
    EXPECT_EQ(aOrder, aWant);
    for (HWND h : {hA, hA1, hA2, hA1x})
        EXPECT_FALSE(IsWindow(h));
    // A second destroy of the same handle reports failure.
    EXPECT_FALSE(DestroyWindow(hA));
}

TEST_F(PlainWndTest, DeletingTheParentWidgetDestroysTheWindow)
{
    // A window of another kind (a form) that holds a plain child.
    auto* pForm = new QWidget;
    HWND hForm = AllocWindowHandle(TestProc, pForm);
    // Ties a widget that CreateWindowEx did not make to a handle, so that it can serve as a
    // parent.
    SetWindowWidget(hForm, pForm);
    HWND hChild = Child(0, 0, 10, 10, hForm);
    EXPECT_EQ(GetParent(hChild), hForm);
    g_aSeen.clear();
    // Qt deletes child widgets along with their parent, without any DestroyWindow call. The child
    // window must still get both destruction messages, and its handle must die.
    delete pForm;
    EXPECT_EQ(Messages({WM_DESTROY, WM_NCDESTROY}, hChild), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(hChild));
    // This handle was allocated by hand, so the test frees it by hand too.
    FreeWindowHandle(hForm);
}

TEST_F(PlainWndTest, PlacementSendsSizeThenMoveForWhatChanged)
{
    HWND hWnd = Child(1, 2, 30, 40);
    g_aSeen.clear();
    // Changes both size and position, which gives WM_SIZE first and then WM_MOVE.
    MoveWindow(hWnd, 5, 6, 31, 41, TRUE);
    // SWP_NOSIZE makes the zero size meaningless, so only a WM_MOVE follows.
    SetWindowPos(hWnd, nullptr, 7, 8, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetWindowPos(hWnd, nullptr, 0, 0, 31, 41, SWP_NOMOVE | SWP_NOZORDER); // nothing changes
    const std::vector<SEEN> aWant{{hWnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(31, 41)},
                                  {hWnd, WM_MOVE, 0, MAKELPARAM(5, 6)},
                                  {hWnd, WM_MOVE, 0, MAKELPARAM(7, 8)}};
    // Other messages may be in the log as well, so only the two of interest are compared.
    std::vector<SEEN> aPlacement;
    for (const SEEN& s : g_aSeen)
        if (s.uMsg == WM_SIZE || s.uMsg == WM_MOVE)
            aPlacement.push_back(s);
    EXPECT_EQ(aPlacement, aWant);
    EXPECT_EQ(GetWindowWidget(hWnd)->geometry(), QRect(7, 8, 31, 41));
    // The drawing buffer has to follow the widget's new size.
    EXPECT_EQ(GetWindowBuffer(hWnd).size(), QSize(31, 41));
}

TEST_F(PlainWndTest, PaintingCollectsInvalidPartsIntoOneWmPaint)
{
    HWND hWnd = Child(0, 0, 40, 30);
    std::vector<RECT> aPainted;
    g_fnHook = [&](HWND h, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (uMsg != WM_PAINT)
            return DefWindowProc(h, uMsg, wParam, lParam);
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(h, &ps);
        aPainted.push_back(ps.rcPaint);
        HBRUSH hBrush = CreateSolidBrush(RGB(0, 0, 200));
        FillRect(hdc, &ps.rcPaint, hBrush);
        DeleteObject(hBrush);
        EndPaint(h, &ps);
        return 0;
    };
    UpdateWindow(hWnd); // the first show invalidated everything
    ASSERT_EQ(aPainted.size(), 1u);
    EXPECT_EQ(aPainted[0].right, 40);
    // The two parts come back as one bounding rectangle: left min(2, 10) = 2, top min(3, 1) = 1,
    // right max(5, 12) = 12, bottom max(6, 4) = 6.
    const RECT rc1{2, 3, 5, 6}, rc2{10, 1, 12, 4};
    InvalidateRect(hWnd, &rc1, FALSE);
    InvalidateRect(hWnd, &rc2, FALSE);
    UpdateWindow(hWnd);
    UpdateWindow(hWnd); // validated: no second message
    ASSERT_EQ(aPainted.size(), 2u);
    EXPECT_EQ(aPainted[1].left, 2);
    EXPECT_EQ(aPainted[1].top, 1);
    EXPECT_EQ(aPainted[1].right, 12);
    EXPECT_EQ(aPainted[1].bottom, 6);
    // (11, 5) lies inside the bounds but in neither rectangle; the first full paint had already
    // made it blue.
    EXPECT_EQ(GetWindowBuffer(hWnd).pixel(11, 5), qRgb(0, 0, 200));

    // The widget's own paint runs WM_PAINT too; a hidden window gets none.
    InvalidateRect(hWnd, nullptr, TRUE);
    ProcessMessages();
    EXPECT_EQ(aPainted.size(), 3u);
    ShowWindow(hWnd, SW_HIDE);
    // Asks for an immediate paint, but the window is hidden, so the count stays at 3.
    RedrawWindow(hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    EXPECT_EQ(aPainted.size(), 3u);
    ShowWindow(hWnd, SW_SHOWNA);
    UpdateWindow(hWnd);
    EXPECT_EQ(aPainted.size(), 4u);
}

// Two thin strips far apart: one WM_PAINT whose rcPaint bounds both, but whose context
// draws only inside them, erasing included; the rest of the picture stays as it was.
TEST_F(PlainWndTest, InvalidStripsFarApartRepaintOnlyThemselves)
{
    HWND hWnd = Child(0, 0, 100, 80);
    // WM_PAINT fills with crFill and WM_ERASEBKGND with crErase. The hook reads both by reference,
    // so changing them here changes the next paint.
    COLORREF crFill = RGB(0, 0, 200), crErase = RGB(0, 0, 200);
    std::vector<RECT> aPainted;
    std::vector<BOOL> aErase;
    // Always fills the whole client area, so a pixel that keeps its colour outside the strips
    // shows that the context clipped the drawing.
    auto Fill = [](HDC hdc, HWND h, COLORREF cr) {
        RECT rc{};
        GetClientRect(h, &rc);
        HBRUSH hBrush = CreateSolidBrush(cr);
        FillRect(hdc, &rc, hBrush);
        DeleteObject(hBrush);
    };
    g_fnHook = [&](HWND h, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (uMsg == WM_ERASEBKGND) {
            Fill(reinterpret_cast<HDC>(wParam), h, crErase);
            return 0; // the paint is still told to erase
        }
        if (uMsg != WM_PAINT)
            return DefWindowProc(h, uMsg, wParam, lParam);
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(h, &ps);
        aPainted.push_back(ps.rcPaint);
        aErase.push_back(ps.fErase);
        // When erasing was asked for, the paint leaves the erase colour alone so that the pixel
        // checks can see it.
        if (!ps.fErase)
            Fill(hdc, h, crFill);
        EndPaint(h, &ps);
        return 0;
    };
    UpdateWindow(hWnd); // the first show: all of it
    ASSERT_EQ(aPainted.size(), 1u);
    const QRgb rgbBlue = qRgb(0, 0, 200), rgbGreen = qRgb(0, 200, 0), rgbRed = qRgb(200, 0, 0);
    ASSERT_EQ(GetWindowBuffer(hWnd).pixel(50, 40), rgbBlue);

    struct CASE {
        const char* szWhat;
        BOOL bErase;
        COLORREF crPaint;
        QRgb rgbStrips;
    };
    // In the erased case crPaint is blue, so red strips can only come from the background erase.
    const CASE aCases[] = {{"painted", FALSE, RGB(0, 200, 0), rgbGreen}, {"erased", TRUE, RGB(0, 0, 200), rgbRed}};
    for (const CASE& c : aCases) {
        SCOPED_TRACE(c.szWhat);
        crFill = c.crPaint;
        crErase = RGB(200, 0, 0);
        // The strips cover 200 + 160 pixels and share 4, so 356 of 8000 are invalid, yet their
        // bounds are the whole window. That is why rcPaint alone cannot tell what gets repainted.
        const RECT rcRow{0, 10, 100, 12}, rcColumn{60, 0, 62, 80};
        // In the erased case only the row asks for erasing, yet both strips are expected in red:
        // one request covers everything invalid at that time.
        InvalidateRect(hWnd, &rcRow, c.bErase);
        InvalidateRect(hWnd, &rcColumn, FALSE);
        UpdateWindow(hWnd);
        ASSERT_FALSE(aPainted.empty());
        const RECT rcPaint = aPainted.back();
        EXPECT_EQ(std::vector<LONG>({rcPaint.left, rcPaint.top, rcPaint.right, rcPaint.bottom}),
                  std::vector<LONG>({0, 0, 100, 80}))
            << "rcPaint bounds the strips";
        EXPECT_EQ(aErase.back(), c.bErase);
        const QImage image = GetWindowBuffer(hWnd);
        // The ends of both strips, and one point where they cross.
        for (const QPoint pt : {QPoint(0, 10), QPoint(99, 11), QPoint(60, 0), QPoint(61, 79), QPoint(60, 11)})
            EXPECT_EQ(image.pixel(pt), c.rgbStrips) << pt.x() << "," << pt.y();
        // (59, 9) and (62, 12) touch the crossing diagonally from outside, so a clip one pixel too
        // wide would be caught.
        for (const QPoint pt : {QPoint(30, 40), QPoint(59, 9), QPoint(62, 12), QPoint(0, 0), QPoint(99, 79)})
            EXPECT_EQ(image.pixel(pt), rgbBlue) << "between the strips " << pt.x() << "," << pt.y();
        // Back to blue for the next case.
        crFill = RGB(0, 0, 200);
        crErase = RGB(0, 0, 200);
        InvalidateRect(hWnd, nullptr, FALSE);
        UpdateWindow(hWnd);
    }

    // The whole window, erased: everything again, as before.
    crErase = RGB(200, 0, 0);
    InvalidateRect(hWnd, nullptr, TRUE);
    UpdateWindow(hWnd);
    EXPECT_EQ(aPainted.back().right, 100);
    EXPECT_EQ(aPainted.back().bottom, 80);
    const QImage image = GetWindowBuffer(hWnd);
    for (const QPoint pt : {QPoint(0, 0), QPoint(30, 40), QPoint(99, 79)})
        EXPECT_EQ(image.pixel(pt), rgbRed) << pt.x() << "," << pt.y();
}

TEST_F(PlainWndTest, MouseEventsBecomeInputMessagesInClientCoordinates)
{
    HWND hPlain = Child(10, 10, 50, 50, nullptr, false);
    HWND hDbl = Child(70, 10, 50, 50, nullptr, true);
    std::vector<UINT> aFiltered;
    SetMessageFilter([&](MSG& msg) {
        aFiltered.push_back(msg.message);
        return false;
    });
    // The same events go to a class without CS_DBLCLKS and to one with it; only the double click
    // may come out differently.
    for (HWND hWnd : {hPlain, hDbl}) {
        QWidget* pWidget = GetWindowWidget(hWnd);
        const QPointF pt(7, 9);
        const QPointF ptGlobal = pWidget->mapToGlobal(pt);
        // The fifth argument is the set of buttons held after the event. It holds the left button
        // for the press and is empty for the release, which is why WM_LBUTTONUP has wParam 0.
        QMouseEvent press(QEvent::MouseButtonPress, pt, ptGlobal, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
        QMouseEvent move(QEvent::MouseMove, pt, ptGlobal, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, pt, ptGlobal, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, pt, ptGlobal, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent right(QEvent::MouseButtonPress, pt, ptGlobal, Qt::RightButton, Qt::RightButton, Qt::ControlModifier);
        g_aSeen.clear();
        for (QMouseEvent* e : {&press, &move, &release, &dbl, &right})
            QApplication::sendEvent(pWidget, e);
        // The cursor question before the mouse messages has its own test, so it is left out of
        // this comparison.
        std::erase_if(g_aSeen, [](const SEEN& seen) { return seen.uMsg == WM_SETCURSOR; });
        const LPARAM lPt = MAKELPARAM(7, 9);
        // Without CS_DBLCLKS the second press of a double click arrives as an ordinary
        // button-down.
        const UINT uDbl = hWnd == hDbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
        const std::vector<SEEN> aWant{{hWnd, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, lPt},
                                      {hWnd, WM_MOUSEMOVE, MK_LBUTTON, lPt},
                                      {hWnd, WM_LBUTTONUP, 0, lPt},
                                      {hWnd, uDbl, MK_LBUTTON, lPt},
                                      {hWnd, WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, lPt}};
        EXPECT_EQ(g_aSeen, aWant);
    }
    // Five events for each of two windows. WM_SETCURSOR is missing from the count because it is
    // sent and does not pass the filter.
    EXPECT_EQ(aFiltered.size(), 10u);

    // The wheel carries the delta in the high word and screen coordinates.
    QWidget* pWidget = GetWindowWidget(hPlain);
    const QPointF ptGlobal = pWidget->mapToGlobal(QPointF(3, 4));
    QWheelEvent wheel(QPointF(3, 4), ptGlobal, QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    g_aSeen.clear();
    QApplication::sendEvent(pWidget, &wheel);
    // One message alone: the wheel brings no WM_SETCURSOR with it.
    ASSERT_EQ(g_aSeen.size(), 1u);
    EXPECT_EQ(g_aSeen[0].uMsg, WM_MOUSEWHEEL);
    // The high word is unsigned, so it has to go through short to give -120 again.
    EXPECT_EQ(static_cast<short>(HIWORD(g_aSeen[0].wParam)), -120);
    EXPECT_EQ(g_aSeen[0].lParam, MAKELPARAM(ptGlobal.x(), ptGlobal.y()));
}

TEST_F(PlainWndTest, KeysBecomeVirtualKeysAndGbkCharacters)
{
    HWND hWnd = Child(0, 0, 20, 20);
    QWidget* pWidget = GetWindowWidget(hWnd);
    bool bSwallowF = false;
    // The filter learns with a key message what its press types after it; with no other.
    std::string sTyped;
    bool bOtherTyped = false;
    // Runs before the window sees the key, so TypedText must already know the characters that will
    // follow as WM_CHAR or WM_SYSCHAR.
    SetMessageFilter([&](MSG& msg) {
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)
            sTyped = std::string(TypedText(msg));
        else
            bOtherTyped |= !TypedText(msg).empty();
        return bSwallowF && msg.message == WM_KEYDOWN && msg.wParam == 'F';
    });
    // want lists messages with their wParam, in the order in which they must arrive.
    struct CASE {
        int iKey;
        Qt::KeyboardModifiers mods;
        QString sText;
        std::vector<std::pair<UINT, WPARAM>> want;
    };
    // This character takes two bytes in GBK, so it arrives as two WM_CHAR messages. The BYTE casts
    // in the table keep high bytes from turning into negative values when they widen to WPARAM.
    const std::string sZhong = GBK("中");
    // Special cases here: the keypad flag picks VK_DECIMAL and VK_NUMPAD0 + 3, Delete sends no
    // character although its event has text, Alt turns both messages into their SYS forms, and
    // text without a known key gives characters with no key-down.
    const CASE aCases[] = {
        {Qt::Key_A, Qt::NoModifier, "a", {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}}},
        {Qt::Key_PageDown, Qt::NoModifier, "", {{WM_KEYDOWN, VK_NEXT}}},
        {Qt::Key_F12, Qt::NoModifier, "", {{WM_KEYDOWN, VK_F12}}},
        {Qt::Key_Period, Qt::KeypadModifier, ".", {{WM_KEYDOWN, VK_DECIMAL}, {WM_CHAR, '.'}}},
        {Qt::Key_3, Qt::KeypadModifier, "3", {{WM_KEYDOWN, VK_NUMPAD0 + 3}, {WM_CHAR, '3'}}},
        {Qt::Key_Return, Qt::NoModifier, "\r", {{WM_KEYDOWN, VK_RETURN}, {WM_CHAR, '\r'}}},
        {Qt::Key_Delete, Qt::NoModifier, "\x7f", {{WM_KEYDOWN, VK_DELETE}}},
        {Qt::Key_X, Qt::AltModifier, "x", {{WM_SYSKEYDOWN, 'X'}, {WM_SYSCHAR, 'x'}}},
        {Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("中"),
         {{WM_CHAR, static_cast<BYTE>(sZhong[0])}, {WM_CHAR, static_cast<BYTE>(sZhong[1])}}},
    };
    for (const CASE& c : aCases) {
        g_aSeen.clear();
        // The case without a known key brings no key message to overwrite sTyped, so old text
        // would otherwise remain.
        sTyped.clear();
        QKeyEvent key(QEvent::KeyPress, c.iKey, c.mods, c.sText);
        QApplication::sendEvent(pWidget, &key);
        std::vector<std::pair<UINT, WPARAM>> aGot;
        for (const SEEN& s : g_aSeen)
            aGot.push_back({s.uMsg, s.wParam});
        EXPECT_EQ(aGot, c.want) << c.iKey;
        std::string sChars;
        // Gathers the characters expected after a key message. If the list starts with WM_CHAR
        // there was no key message, and the filter should have learned nothing.
        for (const auto& [uMsg, wParam] : c.want)
            if (c.want[0].first != WM_CHAR && (uMsg == WM_CHAR || uMsg == WM_SYSCHAR))
                sChars += static_cast<char>(wParam);
        EXPECT_EQ(sTyped, sChars) << c.iKey;
    }
    EXPECT_FALSE(bOtherTyped);
    // A key message posted types nothing of its own.
    sTyped = "?";
    PostMessage(hWnd, WM_KEYDOWN, 'A', 0);
    ProcessMessages();
    // The filter replaced the question mark, so it did run and TypedText was empty for the posted
    // key.
    EXPECT_EQ(sTyped, "");
    // A key the filter swallows types nothing; a release is a key-up with the transition bits.
    bSwallowF = true;
    g_aSeen.clear();
    QKeyEvent keyF(QEvent::KeyPress, Qt::Key_F, Qt::NoModifier, "f");
    QApplication::sendEvent(pWidget, &keyF);
    // Swallowing the key-down also suppresses the WM_CHAR that would have come after it.
    EXPECT_TRUE(g_aSeen.empty());
    QKeyEvent upF(QEvent::KeyRelease, Qt::Key_F, Qt::NoModifier, "f");
    QApplication::sendEvent(pWidget, &upF);
    ASSERT_EQ(g_aSeen.size(), 1u);
    EXPECT_EQ(g_aSeen[0].uMsg, WM_KEYUP);
    // Bit 30 says the key was down before, bit 31 that it is now going up.
    EXPECT_EQ(static_cast<DWORD>(g_aSeen[0].lParam) & 0xC0000000u, 0xC0000000u);
    // A held key under X11: a release before each repeated press. Only the presses pass, marked
    // as repeats; the real release is one key-up.
    bSwallowF = false;
    g_aSeen.clear();
    // The last argument marks the event as auto-repeat; realUp leaves it out.
    QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier, QString(), true);
    QKeyEvent repeatDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier, QString(), true);
    QKeyEvent realUp(QEvent::KeyRelease, Qt::Key_PageDown, Qt::NoModifier);
    for (QKeyEvent* e : {&repeatUp, &repeatDown, &repeatUp, &repeatDown, &realUp})
        QApplication::sendEvent(pWidget, e);
    std::vector<UINT> aMsgs;
    for (const SEEN& seen : g_aSeen) {
        aMsgs.push_back(seen.uMsg);
        if (seen.uMsg == WM_KEYDOWN) {
            EXPECT_EQ(static_cast<DWORD>(seen.lParam) & 0x40000000u, 0x40000000u) << "a repeat";
        }
    }
    // Five events give three messages: both repeat releases are dropped, while the two repeated
    // presses and the real release pass.
    EXPECT_EQ(aMsgs, (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN, WM_KEYUP}));
}

// A modifier released while another window has the keyboard sends the program no key-up:
// losing the keyboard forgets what the latest key message said.
TEST_F(PlainWndTest, HeldModifierIsForgottenWhenTheKeyboardGoesElsewhere)
{
    QWidget* pTop = GetWindowWidget(m_hTop)->window();
    QWidget* pChild = GetWindowWidget(Child(0, 0, 20, 20));
    // Activation goes through the window system and takes time, so this pumps up to 100 times
    // until Qt reports the focus window. A false result stops the test through ASSERT_TRUE.
    auto Activate = [](QWidget* pWidget) {
        pWidget->show();
        pWidget->activateWindow();
        for (int i = 0; i < 100 && QGuiApplication::focusWindow() != pWidget->windowHandle(); i++)
            ProcessMessages();
        return QGuiApplication::focusWindow() == pWidget->windowHandle();
    };
    QWidget other; // stands for another program's window
    other.resize(40, 40);
    QKeyEvent ctrlC(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "\x03");
    // The release still carries ControlModifier, so the key itself has to count for more than the
    // modifiers if GetKeyState is to read 0 afterwards.
    QKeyEvent ctrlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    // The second round repeats the loss after a full press and release, in case the first one left
    // something behind.
    for (int iRound = 0; iRound < 2; iRound++) {
        SCOPED_TRACE(iRound);
        ASSERT_TRUE(Activate(pTop));
        QApplication::sendEvent(pChild, &ctrlC);
        // GetKeyState sets the top bit of a signed value for a held key, so held reads as
        // negative.
        ASSERT_LT(GetKeyState(VK_CONTROL), 0);
        ASSERT_TRUE(Activate(&other));
        EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
        // Back with the keyboard, nothing is held until a key message tells.
        ASSERT_TRUE(Activate(pTop));
        EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
        QApplication::sendEvent(pChild, &ctrlC);
        EXPECT_LT(GetKeyState(VK_CONTROL), 0);
        QApplication::sendEvent(pChild, &ctrlUp);
        EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
    }
}

TEST_F(PlainWndTest, TrackedLeaveFiresOnce)
{
    HWND hWnd = Child(0, 0, 20, 20);
    QWidget* pWidget = GetWindowWidget(hWnd);
    int nFiltered = 0;
    SetMessageFilter([&](MSG& msg) {
        nFiltered += msg.message == WM_MOUSELEAVE;
        return false;
    });
    QEvent leave(QEvent::Leave);
    // One request is good for one WM_MOUSELEAVE: the first leave event uses it up, and the second
    // brings nothing.
    TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, hWnd, 0};
    EXPECT_TRUE(TrackMouseEvent(&tme));
    QApplication::sendEvent(pWidget, &leave);
    QApplication::sendEvent(pWidget, &leave);
    EXPECT_EQ(Messages({WM_MOUSELEAVE}), (std::vector<UINT>{WM_MOUSELEAVE}));
    EXPECT_EQ(nFiltered, 1);
    TrackMouseEvent(&tme);
    // Asks again and then cancels, so the third leave event adds no message and the count stays at
    // 1.
    tme.dwFlags = TME_LEAVE | TME_CANCEL;
    TrackMouseEvent(&tme);
    QApplication::sendEvent(pWidget, &leave);
    EXPECT_EQ(Messages({WM_MOUSELEAVE}).size(), 1u);
}

TEST_F(PlainWndTest, CursorPositionIsOnTheScreen)
{
    HWND hWnd = Child(30, 20, 40, 40);
    QWidget* pWidget = GetWindowWidget(hWnd);
    QCursor::setPos(pWidget->mapToGlobal(QPoint(7, 9)));
    // Starts off the expected point, so a call that returned success without writing anything
    // would fail the comparison.
    POINT pt{-1, -1};
    ASSERT_TRUE(GetCursorPos(&pt));
    const QPoint ptClient = pWidget->mapFromGlobal(QPoint(pt.x, pt.y));
    EXPECT_EQ(ptClient, QPoint(7, 9));
    EXPECT_FALSE(GetCursorPos(nullptr));
}

TEST_F(PlainWndTest, FocusMovesWithKillAndSetFocus)
{
    HWND hA = Child(0, 0, 20, 20);
    HWND hB = Child(30, 0, 20, 20);
    QWidget* pTop = GetWindowWidget(m_hTop);
    // Keyboard focus follows the active window, so the top-level window is activated before focus
    // moves between its children.
    pTop->activateWindow();
    ProcessMessages();
    SetFocus(hA);
    ProcessMessages();
    ASSERT_EQ(GetFocus(), hA);
    g_aSeen.clear();
    // Returns the window that had the focus before.
    EXPECT_EQ(SetFocus(hB), hA);
    ProcessMessages();
    EXPECT_EQ(GetFocus(), hB);
    // wParam names the other side of the change: the loser is told who gains the focus, the winner
    // who lost it.
    const std::vector<SEEN> aWant{{hA, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hB), 0},
                                  {hB, WM_SETFOCUS, reinterpret_cast<WPARAM>(hA), 0}};
    std::vector<SEEN> aFocus;
    for (const SEEN& s : g_aSeen)
        if (s.uMsg == WM_KILLFOCUS || s.uMsg == WM_SETFOCUS)
            aFocus.push_back(s);
    EXPECT_EQ(aFocus, aWant);
}

TEST_F(PlainWndTest, SetParentMovesTheWindowUnderTheNewParent)
{
    HWND hA = Child(0, 0, 50, 50);
    HWND hB = Child(60, 0, 50, 50);
    HWND hChild = Child(5, 5, 10, 10, hA);
    // Returns the former parent.
    EXPECT_EQ(SetParent(hChild, hB), hA);
    EXPECT_EQ(GetParent(hChild), hB);
    EXPECT_EQ(GetWindowWidget(hChild)->parentWidget(), GetWindowWidget(hB));
    // Qt hides a widget when its parent changes, so a visible window has to be shown again
    // afterwards.
    EXPECT_TRUE(IsWindowVisible(hChild));
    g_aSeen.clear();
    // The child must outlive its former parent and then go down with its new one.
    DestroyWindow(hA); // no longer its child
    EXPECT_TRUE(IsWindow(hChild));
    DestroyWindow(hB);
    EXPECT_FALSE(IsWindow(hChild));
}

TEST_F(PlainWndTest, APictureShowsTheWindowWithItsVisibleChildren)
{
    // Covers x from 20 to 49 and y from 10 to 49 in the parent, so (49, 49) is its last pixel and
    // (50, 49) is already the parent's.
    HWND hShown = Child(20, 10, 30, 40);
    HWND hHidden = Child(100, 0, 100, 100);
    g_fnHook = [&](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (uMsg != WM_PAINT)
            return DefWindowProc(hWnd, uMsg, wParam, lParam);
        // Red for the top window, blue for the shown child and green for the hidden one, so green
        // at (150, 50) would give the hidden child away.
        FillClient(hWnd, hWnd == m_hTop ? RGB(200, 0, 0) : hWnd == hShown ? RGB(0, 0, 200) : RGB(0, 200, 0));
        return 0;
    };
    ShowWindow(hHidden, SW_HIDE);
    InvalidateRect(m_hTop, nullptr, TRUE);

    const QImage image = GetWindowPicture(m_hTop);
    ASSERT_EQ(image.size(), QSize(200, 120));
    EXPECT_EQ(image.pixel(5, 5), qRgb(200, 0, 0));
    EXPECT_EQ(image.pixel(20, 10), qRgb(0, 0, 200));
    EXPECT_EQ(image.pixel(49, 49), qRgb(0, 0, 200));
    EXPECT_EQ(image.pixel(50, 49), qRgb(200, 0, 0));
    EXPECT_EQ(image.pixel(150, 50), qRgb(200, 0, 0)); // the hidden child is not shown

    // A part, in its own coordinates; nothing for a hidden window or an empty part.
    const RECT rcPart{40, 40, 60, 60};
    const QImage part = GetWindowPicture(m_hTop, &rcPart);
    ASSERT_EQ(part.size(), QSize(20, 20));
    // The part starts at (40, 40), so its (9, 9) is (49, 49) in the window, still in the child,
    // and its (10, 10) is (50, 50), just past it.
    EXPECT_EQ(part.pixel(9, 9), qRgb(0, 0, 200));
    EXPECT_EQ(part.pixel(10, 10), qRgb(200, 0, 0));
    // Lies wholly beyond the 200 by 120 window, so nothing of it is left to show.
    const RECT rcOutside{300, 300, 310, 310};
    EXPECT_TRUE(GetWindowPicture(m_hTop, &rcOutside).isNull());
    EXPECT_TRUE(GetWindowPicture(hHidden).isNull());
}

TEST_F(PlainWndTest, FrameRedrawPaintsTheFrameAfterTheClientArea)
{
    HWND hWnd = Child(0, 0, 40, 30);
    // Paints what the first show left invalid, so that the cases below see only their own
    // requests.
    UpdateWindow(hWnd);
    struct CASE {
        UINT uFlags;
        std::vector<UINT> aWant;
    };
    // RDW_FRAME adds a frame paint only together with RDW_INVALIDATE; by itself it makes nothing
    // invalid and sends nothing.
    const CASE aCases[] = {
        {RDW_INVALIDATE | RDW_UPDATENOW, {WM_PAINT}},
        {RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW, {WM_PAINT, WM_NCPAINT}},
        {RDW_FRAME | RDW_UPDATENOW, {}}, // nothing invalid
    };
    for (const CASE& c : aCases) {
        g_aSeen.clear();
        RedrawWindow(hWnd, nullptr, nullptr, c.uFlags);
        EXPECT_EQ(Messages({WM_PAINT, WM_NCPAINT}, hWnd), c.aWant) << "flags 0x" << std::hex << c.uFlags;
    }
    // An invalid frame waits for the next update.
    g_aSeen.clear();
    // Without RDW_UPDATENOW nothing is sent yet; the pending frame is painted after the client
    // area at the next UpdateWindow.
    RedrawWindow(hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
    EXPECT_TRUE(Messages({WM_PAINT, WM_NCPAINT}, hWnd).empty());
    UpdateWindow(hWnd);
    EXPECT_EQ(Messages({WM_PAINT, WM_NCPAINT}, hWnd), (std::vector<UINT>{WM_PAINT, WM_NCPAINT}));
}

TEST_F(PlainWndTest, SetActiveWindowActivatesTheTopLevelWindow)
{
    HWND hOther = CreateWindowEx(0, TestClass(true), WS_POPUP | WS_VISIBLE, 300, 0, 100, 100, nullptr);
    ASSERT_NE(hOther, nullptr);
    ProcessMessages(); // the new window's own activation comes first
    // Creating hOther may have made it active, so the test first puts activation back to a known
    // start.
    SetActiveWindow(m_hTop);
    ProcessMessages();
    EXPECT_EQ(GetActiveWindow(), m_hTop);
    // Returns the window that was active before.
    EXPECT_EQ(SetActiveWindow(hOther), m_hTop);
    ProcessMessages();
    EXPECT_EQ(GetActiveWindow(), hOther);
    SetActiveWindow(Child(0, 0, 10, 10)); // a child: its top-level window
    ProcessMessages();
    EXPECT_EQ(GetActiveWindow(), m_hTop);
    // Not a child of m_hTop, so TearDown would not remove it.
    DestroyWindow(hOther);
}

} // namespace
