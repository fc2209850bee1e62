/*
 * Checks how a window object is bound to its handle, from creation to the last message, and how it
 * behaves when either side goes first. Create leaves the object in the static m_spWndCreating,
 * WM_CREATE picks it up and binds it, and WM_NCDESTROY unbinds it again. A recording subclass
 * notes the messages that reach the object, so the tests can compare exact sequences. The
 * fixture's top window serves as parent and is itself a plain EWnd.
 */
#include "include/EWnd.h"

#include "platform/core/GbkCodec.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records what reaches the object, with the size it held at that moment.
class TRecordingWnd : public EWnd {
public:
    struct SEEN {
        UINT uMsg;
        int iWidth;
        int iHeight;
    };
    // The flag lives outside the object, so a test can still read it once the object has deleted
    // itself.
    ~TRecordingWnd() override
    {
        if (m_pbDeleted)
            *m_pbDeleted = true;
    }
    // The entry is written before the base class runs, so it shows the size as it stood when the
    // message arrived. Answering WM_CREATE with -1 makes the system give up the window, and the
    // base class does not see that message.
    LRESULT WndProc(UINT uMsg, WPARAM wParam, LPARAM lParam) override
    {
        m_aSeen.push_back(SEEN{uMsg, m_iWidth, m_iHeight});
        if (uMsg == WM_CREATE && m_bFailCreate)
            return -1;
        return EWnd::WndProc(uMsg, wParam, lParam);
    }
    std::vector<UINT> Messages() const
    {
        std::vector<UINT> a;
        for (const SEEN& s : m_aSeen)
            a.push_back(s.uMsg);
        return a;
    }
    std::vector<SEEN> m_aSeen;
    bool m_bFailCreate = false;
    bool* m_pbDeleted = nullptr;
};

class EWndTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_top.Create(0, WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr)); }
    EWnd m_top;
};

TEST_F(EWndTest, ObjectSeesItsWindowFromCreateToNcDestroy)
{
    TRecordingWnd wnd;
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    ASSERT_TRUE(wnd.Create(0, WS_POPUP, 5, 6, 30, 40, m_top.m_hWnd));
    // A copy is needed because m_hWnd is null after the destruction, while the checks below still
    // ask about the old handle.
    const HWND hWnd = wnd.m_hWnd;
    EXPECT_EQ(EWnd::FromHandle(hWnd), &wnd);
    EXPECT_EQ(EWnd::m_spWndCreating, nullptr);
    // The size and creation queries before WM_CREATE went to the default procedure.
    const std::vector<UINT> aCreation{WM_CREATE, WM_SIZE, WM_MOVE};
    EXPECT_EQ(wnd.Messages(), aCreation);
    // WM_SIZE is stored before the object sees it.
    EXPECT_EQ(wnd.m_aSeen[1].iWidth, 30);
    EXPECT_EQ(wnd.m_aSeen[1].iHeight, 40);
    MoveWindow(hWnd, 0, 0, 70, 20, TRUE);
    EXPECT_EQ(wnd.m_iWidth, 70);
    EXPECT_EQ(wnd.m_iHeight, 20);

    // Drops the creation and move messages, so the list holds just what the destruction sends.
    wnd.m_aSeen.clear();
    wnd.DestroyWindow();
    EXPECT_EQ(wnd.Messages(), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_EQ(EWnd::FromHandle(hWnd), nullptr);
    EXPECT_FALSE(IsWindow(hWnd));
    wnd.DestroyWindow(); // unbound: nothing happens
    // Still the two messages of the first destruction, so the second call sent none.
    EXPECT_EQ(wnd.m_aSeen.size(), 2u);
}

TEST_F(EWndTest, DeletingABoundObjectDestroysItsWindow)
{
    auto* pWnd = new TRecordingWnd;
    ASSERT_TRUE(pWnd->Create(0, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, m_top.m_hWnd));
    const HWND hWnd = pWnd->m_hWnd;
    pWnd->m_bAutoDelete = TRUE; // must not delete the object a second time
    delete pWnd;
    EXPECT_FALSE(IsWindow(hWnd));
    EXPECT_EQ(EWnd::FromHandle(hWnd), nullptr);
}

TEST_F(EWndTest, AutoDeleteObjectGoesWithItsWindow)
{
    bool bDeleted = false;
    auto* pWnd = new TRecordingWnd;
    pWnd->m_pbDeleted = &bDeleted;
    pWnd->m_bAutoDelete = TRUE;
    ASSERT_TRUE(pWnd->Create(0, WS_CHILD, 0, 0, 10, 10, m_top.m_hWnd));
    const HWND hWnd = pWnd->m_hWnd;
    // This is the system call on the handle, not the method of the object. The object deletes
    // itself during the call, so pWnd must not be used afterwards.
    DestroyWindow(hWnd);
    EXPECT_TRUE(bDeleted);
    EXPECT_EQ(EWnd::FromHandle(hWnd), nullptr);
}

TEST_F(EWndTest, DestroyingTheParentUnbindsTheChild)
{
    TRecordingWnd child;
    ASSERT_TRUE(child.Create(0, WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, m_top.m_hWnd));
    // The child's own DestroyWindow is not called; its window goes with the parent's. The object
    // is on the stack and stays valid, but it has to lose its handle.
    m_top.DestroyWindow();
    EXPECT_EQ(child.m_hWnd, nullptr);
    EXPECT_EQ(child.Messages().back(), UINT(WM_NCDESTROY));
}

TEST_F(EWndTest, FailedCreationLeavesNoTrace)
{
    TRecordingWnd wnd;
    wnd.m_bFailCreate = true;
    EXPECT_FALSE(wnd.Create(0, WS_CHILD, 0, 0, 10, 10, m_top.m_hWnd));
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_EQ(EWnd::m_spWndCreating, nullptr);
    // After the refused WM_CREATE the window is still torn down in the usual way, and those last
    // messages reach the object because it was already bound.
    EXPECT_EQ(wnd.Messages(), (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));

    // A parent that is not a window fails before any message.
    TRecordingWnd orphan;
    EXPECT_FALSE(orphan.Create(0, WS_CHILD, 0, 0, 10, 10, reinterpret_cast<HWND>(0x7FFFFFF0)));
    EXPECT_EQ(EWnd::m_spWndCreating, nullptr);
    EXPECT_TRUE(orphan.m_aSeen.empty());
    // Both objects can still create a window afterwards.
    wnd.m_bFailCreate = false;
    EXPECT_TRUE(wnd.Create(0, WS_CHILD, 0, 0, 10, 10, m_top.m_hWnd));
    EXPECT_TRUE(orphan.Create(0, WS_CHILD, 0, 0, 10, 10, m_top.m_hWnd));
}

TEST_F(EWndTest, TextExtentRestoresTheContextFont)
{
    TRecordingWnd wnd;
    ASSERT_TRUE(wnd.Create(0, WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, m_top.m_hWnd));
    HFONT hSmall = CreateFont(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, GBK("宋体"));
    HFONT hLarge = CreateFont(24, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, GBK("宋体"));
    const SIZE small = wnd.GetTextExtent(GBK("行情"), nullptr, hSmall);
    HDC hdc = wnd.GetDC();
    // The small font is put into the context first, so that measuring with the large one has to
    // replace it and then restore it.
    SelectObject(hdc, hSmall);
    const SIZE large = wnd.GetTextExtent(GBK("行情"), hdc, hLarge);
    // SelectObject returns the font that was selected until now, which is how the test sees what
    // the measurement left behind. It also leaves hLarge in the context.
    EXPECT_EQ(SelectObject(hdc, hLarge), hSmall); // the measurement put the old font back
    wnd.ReleaseDC(hdc);
    EXPECT_LE(small.cy, 12);
    EXPECT_GT(large.cy, 12);
    EXPECT_GT(large.cx, small.cx);
    // The fonts are deleted after the context is released, since a font must not be deleted while
    // it is selected into a context.
    DeleteObject(hSmall);
    DeleteObject(hLarge);
}

TEST_F(EWndTest, RedrawPaintsAtOnce)
{
    TRecordingWnd wnd;
    ASSERT_TRUE(wnd.Create(0, WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, m_top.m_hWnd));
    // Finishes the first paint of the new window, so that it does not mix with the messages
    // recorded below.
    UpdateWindow(wnd.m_hWnd);
    wnd.m_aSeen.clear();
    wnd.Redraw();
    wnd.Refresh();
    // No message loop runs between the calls, so both paints happened inside them. WM_ERASEBKGND
    // comes second because it is sent from within the handling of WM_PAINT, when painting begins.
    EXPECT_EQ(wnd.Messages(), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND, WM_PAINT, WM_ERASEBKGND}));
}

TEST_F(EWndTest, CreationHandOffIsGuarded)
{
    TRecordingWnd wnd;
    ASSERT_TRUE(wnd.Create(0, WS_CHILD, 0, 0, 10, 10, m_top.m_hWnd));
    EWnd other;
    // The statement runs in a child process, so the pointer set there does not reach this process
    // and the next check starts with a null one again. The last argument is a pattern searched for
    // in the error output.
    EXPECT_DEATH(
        {
            EWnd::m_spWndCreating = &other;
            wnd.Create(0, WS_CHILD, 0, 0, 10, 10, m_top.m_hWnd);
        },
        "EWnd::m_spWndCreating == 0, file public/EWnd");
    // A WM_CREATE sent by hand has no object waiting in the hand-off pointer.
    EXPECT_DEATH(SendMessage(wnd.m_hWnd, WM_CREATE, 0, 0), "EWnd::m_spWndCreating != 0, file public/EWnd");
    // Here an object is waiting, but the handle already belongs to wnd, so binding it to a second
    // one is refused.
    EXPECT_DEATH(
        {
            EWnd::m_spWndCreating = &other;
            SendMessage(wnd.m_hWnd, WM_CREATE, 0, 0);
        },
        "EWnd::FromHandle\\( hWnd \\) == 0, file public/EWnd");
}

} // namespace
