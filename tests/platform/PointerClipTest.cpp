/*
 * Checks that mouse messages are confined to the rectangle given to ClipCursor, and that a
 * position set with SetCursorPos is remembered. Each test passes messages to DispatchInputMessage,
 * and LogProc records the client coordinates that reach the window, so what was sent can be
 * compared with what arrived. The confinement outlives a single call, so TearDown lifts it for the
 * next test.
 */
#include "platform/msg/MsgCore.h"
#include "platform/win/PlainWnd.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct MouseSeen {
    UINT uMsg;
    int x, y; // client
};

// Leads LogProc to the running test's m_seen, as the window handle is allocated without an object;
// null between tests.
std::vector<MouseSeen>* g_pSeen = nullptr;

LRESULT LogProc(HWND, UINT uMsg, WPARAM, LPARAM lParam)
{
    if (g_pSeen && uMsg >= WM_MOUSEMOVE && uMsg <= WM_MOUSEWHEEL)
        g_pSeen->push_back({ uMsg, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) });
    return 0;
}

class PointerClipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_pSeen = &m_seen;
        m_hWnd = AllocWindowHandle(LogProc, nullptr);
    }
    void TearDown() override
    {
        ClipCursor(nullptr);
        FreeWindowHandle(m_hWnd);
        g_pSeen = nullptr;
    }

    // A mouse message at a client point of a window whose client origin is (100, 200) on
    // the screen.
    MouseSeen Send(UINT uMsg, int x, int y)
    {
        // The message carries both forms of the point: client (500, 30) goes with screen (600,
        // 230).
        MSG msg { m_hWnd, uMsg, 0, MAKELPARAM(x, y), 0, POINT { 100 + x, 200 + y } };
        // Cleared so that the one entry expected below belongs to this message.
        m_seen.clear();
        DispatchInputMessage(msg);
        EXPECT_EQ(m_seen.size(), 1u);
        return m_seen.empty() ? MouseSeen {} : m_seen.back();
    }

    HWND m_hWnd = nullptr;
    std::vector<MouseSeen> m_seen;
};

TEST_F(PointerClipTest, MessagesAreClampedIntoTheRectangleUntilAButtonIsReleased)
{
    RECT rc { 110, 220, 160, 250 }; // client (10, 20) to (60, 50), right and bottom excluded
    ASSERT_TRUE(ClipCursor(&rc));
    struct Case {
        int x, y, wantX, wantY;
    };
    // The right and bottom edges are excluded, so x = 500 becomes 60 - 1 = 59 and y = 90 becomes
    // 50 - 1 = 49.
    for (Case c : { Case { 30, 30, 30, 30 }, Case { 0, 0, 10, 20 }, Case { 500, 30, 59, 30 }, Case { 30, -40, 30, 20 },
                    Case { 70, 90, 59, 49 } }) {
        MouseSeen seen = Send(WM_MOUSEMOVE, c.x, c.y);
        EXPECT_EQ(seen.x, c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(seen.y, c.wantY) << c.x << "," << c.y;
    }
    // The remembered position is the clamped one: the last case pointed at screen (170, 290).
    EXPECT_EQ(LastPointerPos().x, 159);
    EXPECT_EQ(LastPointerPos().y, 249);

    MouseSeen up = Send(WM_LBUTTONUP, 90, 90);
    EXPECT_EQ(up.x, 59) << "the release itself is still confined";
    EXPECT_FALSE(GetClipCursor(nullptr)) << "and ends the confinement";
    MouseSeen free = Send(WM_MOUSEMOVE, 90, 90);
    EXPECT_EQ(free.x, 90);
}

TEST_F(PointerClipTest, WheelIsNotClampedAndLeaveOrNullEndIt)
{
    RECT rc { 110, 220, 160, 250 };
    ASSERT_TRUE(ClipCursor(&rc));
    EXPECT_EQ(Send(WM_MOUSEWHEEL, 300, 300).x, 300);
    RECT got {};
    ASSERT_TRUE(GetClipCursor(&got));
    EXPECT_EQ(got.right, 160);

    MouseLeft(m_hWnd);
    EXPECT_FALSE(GetClipCursor(nullptr));

    ASSERT_TRUE(ClipCursor(&rc));
    ASSERT_TRUE(ClipCursor(nullptr));
    EXPECT_EQ(Send(WM_MOUSEMOVE, 0, 0).x, 0);

    // Left equals right, so the rectangle has no width; it is refused and confines nothing.
    RECT empty { 10, 10, 10, 40 };
    EXPECT_FALSE(ClipCursor(&empty));
    EXPECT_FALSE(GetClipCursor(nullptr));
}

TEST_F(PointerClipTest, SetCursorPosStandsUntilThePointerMovesElsewhere)
{
    // Screen (321, 234) is client (221, 34), the point of the first move below.
    ASSERT_TRUE(SetCursorPos(321, 234));
    POINT pt {};
    ASSERT_TRUE(GetCursorPos(&pt));
    EXPECT_EQ(pt.x, 321);
    EXPECT_EQ(pt.y, 234);
    EXPECT_EQ(LastPointerPos().x, 321);

    // The move the window system makes to the point keeps it; a move elsewhere ends it.
    Send(WM_MOUSEMOVE, 221, 34);
    ASSERT_TRUE(GetCursorPos(&pt));
    EXPECT_EQ(pt.x, 321);
    POINT recorded {};
    EXPECT_TRUE(RecordedCursorPos(&recorded));
    Send(WM_MOUSEMOVE, 5, 5);
    EXPECT_FALSE(RecordedCursorPos(&recorded));
}

} // namespace
