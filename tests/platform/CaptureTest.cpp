// Mouse capture of plain windows and form controls.
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/win/PlainWnd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <vector>

namespace {

// One message as a window received it. Tests compare whole lists of these, so order, target and
// position all count; wParam is not kept and so not checked.
struct SEEN {
    HWND hWnd;
    UINT uMsg;
    // For mouse messages the position in the receiving window's client area; for WM_CAPTURECHANGED
    // the handle of the window that takes the capture, or 0 if none does.
    LPARAM lParam;
    bool operator==(const SEEN& o) const = default;
};

// Shared by all windows of CaptureProc, in order of arrival, so a list also shows the order
// between windows.
std::vector<SEEN> g_aSeen;
// When set, it takes the place of the default handling, so a hook has to call DefWindowProc itself
// for what it does not handle.
std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> g_fnHook;

// Keeps painting, sizing and the like out of the record, which is compared for exact equality.
bool Watched(UINT uMsg)
{
    switch (uMsg) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_CAPTURECHANGED:
        return true;
    default:
        return false;
    }
}

LRESULT CaptureProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // Recorded before the message is handled, so messages that the handling itself causes are
    // listed after it.
    if (Watched(uMsg))
        g_aSeen.push_back(SEEN{hWnd, uMsg, lParam});
    if (g_fnHook)
        return g_fnHook(hWnd, uMsg, wParam, lParam);
    return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

ATOM CaptureClass()
{
    // The class is registered once, at the first call; later tests reuse the atom.
    static ATOM s_atom = RegisterWindowClass("CaptureTest", CaptureProc, 0);
    return s_atom;
}

LPARAM At(int x, int y)
{
    // Each coordinate is cut to 16 bits, so a negative one keeps its two's complement form: a y of
    // -20 becomes 0xFFEC in the high word.
    return MAKELPARAM(x, y);
}

// A mouse event as the window system hands it to a top-level window: Qt picks the widget
// (the one under the pointer, the button's widget, or the grabbing one).
void WindowMouse(QWidget* pTop, QEvent::Type eType, QPoint pt, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QWindow* pWindow = pTop->windowHandle();
    // A failure here leaves only this helper, not the calling test, which then fails on its lists
    // too.
    ASSERT_NE(pWindow, nullptr);
    QMouseEvent ev(eType, QPointF(pt), QPointF(pt), QPointF(pTop->mapToGlobal(pt)), button, buttons, Qt::NoModifier);
    // sendEvent delivers before it returns, so callers can look at the record straight away.
    QApplication::sendEvent(pWindow, &ev);
}

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_aSeen.clear();
        g_fnHook = nullptr;
        m_hTop = CreateWindowEx(0, CaptureClass(), WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr);
        ASSERT_NE(m_hTop, nullptr);
        // The children lie side by side and cover the top window: x from 0 to 99 is the left one,
        // from 100 to 199 the right one.
        m_hLeft = Child(0, 0, 100, 100);
        m_hRight = Child(100, 0, 100, 100);
        ProcessMessages();
        // Cleared again, because creating and showing the windows may already have left messages
        // in the record.
        g_aSeen.clear();
    }
    void TearDown() override
    {
        // Capture is global state, so it is given up before the windows go, and the hook is
        // removed so that it does not see their destruction.
        ReleaseCapture();
        g_fnHook = nullptr;
        DestroyWindow(m_hTop);
        ProcessMessages();
    }
    HWND Child(int x, int y, int cx, int cy)
    {
        HWND hWnd = CreateWindowEx(0, CaptureClass(), WS_CHILD | WS_VISIBLE, x, y, cx, cy, m_hTop);
        EXPECT_NE(hWnd, nullptr);
        return hWnd;
    }
    // Picks one kind of message, in order, so that a test of the capture is not upset by mouse
    // messages.
    std::vector<SEEN> Seen(UINT uMsg) const
    {
        std::vector<SEEN> a;
        for (const SEEN& s : g_aSeen)
            if (s.uMsg == uMsg)
                a.push_back(s);
        return a;
    }
    QWidget* Top() const { return GetWindowWidget(m_hTop); }

    HWND m_hTop = nullptr;
    HWND m_hLeft = nullptr;
    HWND m_hRight = nullptr;
};

TEST_F(CaptureTest, TheWindowThatLosesTheCaptureIsTold)
{
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(SetCapture(m_hLeft), nullptr);
    EXPECT_EQ(GetCapture(), m_hLeft);
    EXPECT_EQ(SetCapture(m_hLeft), m_hLeft); // taking it again tells nobody
    EXPECT_EQ(SetCapture(m_hRight), m_hLeft);
    EXPECT_EQ(ReleaseCapture(), TRUE);
    EXPECT_EQ(GetCapture(), nullptr);
    // The left window is told who took over; the right one, losing the capture by a plain release,
    // gets 0. Two entries in all prove that the repeated SetCapture sent nothing.
    const std::vector<SEEN> aWant{{m_hLeft, WM_CAPTURECHANGED, reinterpret_cast<LPARAM>(m_hRight)},
                                  {m_hRight, WM_CAPTURECHANGED, 0}};
    EXPECT_EQ(Seen(WM_CAPTURECHANGED), aWant);

    // Hidden or destroyed, the window loses it; a handle that is no window takes nothing.
    SetCapture(m_hLeft);
    g_aSeen.clear();
    ShowWindow(m_hLeft, SW_HIDE);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Seen(WM_CAPTURECHANGED), (std::vector<SEEN>{{m_hLeft, WM_CAPTURECHANGED, 0}}));
    SetCapture(m_hRight);
    g_aSeen.clear();
    const HWND hGone = m_hRight;
    DestroyWindow(m_hRight);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Seen(WM_CAPTURECHANGED), (std::vector<SEEN>{{hGone, WM_CAPTURECHANGED, 0}}));
    // The destroyed handle is refused: there is no previous holder to return, and the capture
    // stays empty.
    EXPECT_EQ(SetCapture(hGone), nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(CaptureTest, ADragGoesOnOutsideTheWindowUntilTheCaptureIsReleased)
{
    // Takes the capture on the press, as a control that starts a drag would.
    g_fnHook = [](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (uMsg == WM_LBUTTONDOWN)
            SetCapture(hWnd);
        return DefWindowProc(hWnd, uMsg, wParam, lParam);
    };
    WindowMouse(Top(), QEvent::MouseButtonPress, QPoint(50, 40), Qt::LeftButton, Qt::LeftButton);
    WindowMouse(Top(), QEvent::MouseMove, QPoint(150, 40), Qt::NoButton, Qt::LeftButton);  // over the right child
    WindowMouse(Top(), QEvent::MouseMove, QPoint(230, -20), Qt::NoButton, Qt::LeftButton); // outside the window
    WindowMouse(Top(), QEvent::MouseButtonRelease, QPoint(230, -20), Qt::LeftButton, Qt::NoButton);
    // Held after the button went up, as the platform does.
    WindowMouse(Top(), QEvent::MouseMove, QPoint(160, 50), Qt::NoButton, Qt::NoButton);
    // Everything goes to the left child, in its own coordinates. It sits at the top window's
    // origin, so the numbers are unchanged, even beyond its width of 100 or above its top edge.
    std::vector<SEEN> aWant{{m_hLeft, WM_LBUTTONDOWN, At(50, 40)},
                            {m_hLeft, WM_MOUSEMOVE, At(150, 40)},
                            {m_hLeft, WM_MOUSEMOVE, At(230, -20)},
                            {m_hLeft, WM_LBUTTONUP, At(230, -20)},
                            {m_hLeft, WM_MOUSEMOVE, At(160, 50)}};
    EXPECT_EQ(g_aSeen, aWant);

    g_aSeen.clear();
    ReleaseCapture();
    WindowMouse(Top(), QEvent::MouseMove, QPoint(160, 50), Qt::NoButton, Qt::NoButton);
    // The same point now belongs to the window under it: 160 less the right child's offset of 100
    // gives 60.
    aWant = {{m_hLeft, WM_CAPTURECHANGED, 0}, {m_hRight, WM_MOUSEMOVE, At(60, 50)}};
    EXPECT_EQ(g_aSeen, aWant);
}

// A form control holds the capture as a plain window does.
class TRecordingPanel : public TPanel {
public:
    using TPanel::TPanel;
    void WndProc(TMessage& Message) override
    {
        // Recorded per panel, before the inherited handling, so the test can tell which of the two
        // got the message.
        if (Message.Msg == WM_MOUSEMOVE || Message.Msg == WM_CAPTURECHANGED)
            m_aSeen.push_back(SEEN{Handle(), Message.Msg, Message.LParam});
        TPanel::WndProc(Message);
    }
    std::vector<SEEN> m_aSeen;
};

TEST(CaptureFormTest, AFormControlTakesTheMouseOfItsForm)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* pLeft = new TRecordingPanel(&form);
    pLeft->SetParent(&form);
    pLeft->SetBounds(10, 10, 100, 100);
    auto* pRight = new TRecordingPanel(&form);
    pRight->SetParent(&form);
    pRight->SetBounds(150, 10, 100, 100);
    form.Show();
    ProcessMessages();
    QWidget* pTop = form.Widget()->window();

    SetCapture(pLeft->Handle());
    WindowMouse(pTop, QEvent::MouseMove, pRight->Widget()->mapTo(pTop, QPoint(5, 6)), Qt::NoButton, Qt::NoButton);
    ASSERT_EQ(pLeft->m_aSeen.size(), 1u);
    // The point is (5, 6) in the right panel, and the panels are 140 apart across and level with
    // each other, so in the left panel it is (5 + 140, 6).
    EXPECT_EQ(pLeft->m_aSeen[0].lParam, At(145, 6));
    EXPECT_TRUE(pRight->m_aSeen.empty());

    SetCapture(pRight->Handle());
    // The loser is told within SetCapture itself; no messages are pumped in between.
    ASSERT_EQ(pLeft->m_aSeen.size(), 2u);
    EXPECT_EQ(pLeft->m_aSeen[1], (SEEN{pLeft->Handle(), WM_CAPTURECHANGED, reinterpret_cast<LPARAM>(pRight->Handle())}));
    form.Hide();
    // Hiding the form takes the capture from a control inside it, though the control itself was
    // not hidden.
    EXPECT_EQ(GetCapture(), nullptr);
    // Must stop the test if it fails, as back() on an empty vector is undefined.
    ASSERT_FALSE(pRight->m_aSeen.empty());
    EXPECT_EQ(pRight->m_aSeen.back(), (SEEN{pRight->Handle(), WM_CAPTURECHANGED, 0}));
}

} // namespace
