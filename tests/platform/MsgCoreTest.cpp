/*
 * Exercises the message core with real window handles: posted messages run in order from a loop,
 * sent ones run at once, and sends from a worker thread are carried over to the GUI thread. Most
 * tests install g_fnHook, post or send, pump with ProcessMessages, RunModalLoop or
 * WaitWhileDispatching, and then compare the log g_aSeen that RecordingProc filled. The log, the
 * hook and the message filter are shared by the whole process, so the fixture resets them around
 * its tests.
 */
#include "platform/msg/MsgCore.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <functional>
#include <ostream>
#include <thread>
#include <vector>

namespace {

// One logged message. lParam is not recorded, so the expected lists say nothing about it.
struct SEEN {
    HWND hWnd;
    UINT uMsg;
    WPARAM wParam;
    bool operator==(const SEEN& o) const { return hWnd == o.hWnd && uMsg == o.uMsg && wParam == o.wParam; }
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails. std::dec comes back
// at the end because std::hex would otherwise stick to the caller's stream.
void PrintTo(const SEEN& s, std::ostream* os)
{
    *os << "{" << s.hWnd << ", 0x" << std::hex << s.uMsg << std::dec << ", " << s.wParam << "}";
}

// No lock guards the log; the tests rely on the recording handlers running on the GUI thread.
std::vector<SEEN> g_aSeen;
// Extra behaviour of the test window procedure, keyed by message.
std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> g_fnHook;

// Logs before calling the hook, so messages handled inside a hook follow the message that caused
// them. Without a hook the result is 0.
LRESULT RecordingProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    g_aSeen.push_back(SEEN{hWnd, uMsg, wParam});
    return g_fnHook ? g_fnHook(hWnd, uMsg, wParam, lParam) : 0;
}

// Both windows share one procedure, so the handle in a log entry is what tells them apart.
class MsgCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Drains leftovers first, so that a message queued earlier cannot land in the log of the
        // new test.
        ProcessMessages();
        g_aSeen.clear();
        g_fnHook = nullptr;
        m_hA = AllocWindowHandle(RecordingProc, nullptr);
        m_hB = AllocWindowHandle(RecordingProc, nullptr);
    }
    void TearDown() override
    {
        // Filter and hook hold lambdas that capture the test's locals by reference. Those locals
        // are gone by now, so both must be dropped before the pump below can call them.
        SetMessageFilter(nullptr);
        g_fnHook = nullptr;
        FreeWindowHandle(m_hA);
        FreeWindowHandle(m_hB);
        ProcessMessages();
    }
    HWND m_hA = nullptr;
    HWND m_hB = nullptr;
};

// Lies in the range Win32 leaves to window classes, so it does not collide with system messages.
const UINT UM_TEST = WM_USER + 7;

TEST_F(MsgCoreTest, HandlesAreDistinctSpreadAndNeverReused)
{
    EXPECT_NE(m_hA, m_hB);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m_hA) & 0xF, 0u);
    // Handles that differed only in their low four bits would pass the first check and fail here.
    EXPECT_NE(reinterpret_cast<uintptr_t>(m_hA) >> 4, reinterpret_cast<uintptr_t>(m_hB) >> 4);
    // Any non-null address will do as the window object; it is only compared.
    HWND hOld = AllocWindowHandle(RecordingProc, &g_aSeen);
    EXPECT_TRUE(IsWindow(hOld));
    EXPECT_EQ(GetWindowObject(hOld), &g_aSeen);
    FreeWindowHandle(hOld);
    EXPECT_FALSE(IsWindow(hOld));
    EXPECT_EQ(GetWindowObject(hOld), nullptr);
    // Allocates right after the free, when reuse of the old value would be likeliest. A stale
    // handle must not come to name a new window.
    HWND hNew = AllocWindowHandle(RecordingProc, nullptr);
    EXPECT_NE(hNew, hOld);
    FreeWindowHandle(hNew);
}

TEST_F(MsgCoreTest, PostedMessagesKeepOneOrderAcrossWindows)
{
    // i % 3 is 0 for 0 and 3, so the targets run B A A B A A. Separate queues for each window
    // would bring the messages out in another order.
    for (WPARAM i = 0; i < 6; i++)
        ASSERT_TRUE(PostMessage(i % 3 ? m_hA : m_hB, UM_TEST, i, 0));
    EXPECT_TRUE(g_aSeen.empty()); // nothing runs at post time
    ProcessMessages();
    std::vector<SEEN> aWant;
    for (WPARAM i = 0; i < 6; i++)
        aWant.push_back(SEEN{i % 3 ? m_hA : m_hB, UM_TEST, i});
    EXPECT_EQ(g_aSeen, aWant);
}

TEST_F(MsgCoreTest, SentRunsAtOncePostedAfterTheCurrentHandler)
{
    // Message 10 is posted before 20 is sent, yet 20 is logged first: the send runs inside this
    // handler, while the post waits behind message 2, which was already queued.
    g_fnHook = [&](HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM) -> LRESULT {
        if (hWnd == m_hA && wParam == 1) {
            PostMessage(m_hB, uMsg, 10, 0);
            return SendMessage(m_hB, uMsg, 20, 0);
        }
        return static_cast<LRESULT>(wParam) + 100;
    };
    PostMessage(m_hA, UM_TEST, 1, 0);
    PostMessage(m_hA, UM_TEST, 2, 0);
    // Two pumps, so the result does not depend on whether a pump also serves messages posted while
    // it runs.
    ProcessMessages();
    ProcessMessages();
    const std::vector<SEEN> aWant{{m_hA, UM_TEST, 1}, {m_hB, UM_TEST, 20}, {m_hA, UM_TEST, 2}, {m_hB, UM_TEST, 10}};
    EXPECT_EQ(g_aSeen, aWant);
    // The hook returns wParam + 100, so the sender gets 105 back.
    EXPECT_EQ(SendMessage(m_hB, UM_TEST, 5, 0), 105);
}

TEST_F(MsgCoreTest, NestedLoopsDrainInOrderAndTheOuterDispatchResumes)
{
    // Message 1 opens a modal loop that message 4 ends; message 2 runs a plain Qt loop (as
    // a message box does) that a timer ends; 5 is posted after the modal loop returned.
    bool bDone = false;
    // Ends the outermost loop; message 5 sets it, the last one posted.
    bool bAll = false;
    // Handling 1 leaves 2, 6, 3 queued. The modal loop dispatches 2, which posts 4 and starts the
    // Qt loop, and that serves 6, 3, 4. Message 4 sets bDone, but the modal loop cannot return
    // until the Qt loop above it on the stack has ended, so 1002 is logged before 1001.
    g_fnHook = [&](HWND, UINT, WPARAM wParam, LPARAM) -> LRESULT {
        if (wParam == 1) {
            PostMessage(m_hB, UM_TEST, 3, 0);
            RunModalLoop(&bDone);
            // A null window marks an entry that is no message but the point where the nested loop
            // returned.
            g_aSeen.push_back(SEEN{nullptr, WM_NULL, 1001});
            PostMessage(m_hA, UM_TEST, 5, 0);
        } else if (wParam == 2) {
            QEventLoop loop;
            PostMessage(m_hB, UM_TEST, 4, 0);
            // The 20 ms leave time for 6, 3 and 4 to be dispatched inside the Qt loop, before 1002
            // is logged.
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
            g_aSeen.push_back(SEEN{nullptr, WM_NULL, 1002});
        } else if (wParam == 4) {
            bDone = true;
        } else if (wParam == 5) {
            bAll = true;
        }
        return 0;
    };
    PostMessage(m_hA, UM_TEST, 1, 0);
    PostMessage(m_hA, UM_TEST, 2, 0);
    PostMessage(m_hB, UM_TEST, 6, 0);
    RunModalLoop(&bAll);
    const std::vector<SEEN> aWant{{m_hA, UM_TEST, 1}, {m_hA, UM_TEST, 2},       {m_hB, UM_TEST, 6},
                                  {m_hB, UM_TEST, 3}, {m_hB, UM_TEST, 4},       {nullptr, WM_NULL, 1002},
                                  {nullptr, WM_NULL, 1001}, {m_hA, UM_TEST, 5}};
    EXPECT_EQ(g_aSeen, aWant);
}

TEST_F(MsgCoreTest, SendFromWorkerRunsOnTheGuiThreadAndWaits)
{
    std::atomic<bool> bWorkerSawResult{false};
    // Written by the handler and read after the join, when it must equal the id of the thread
    // running the test.
    std::thread::id idHandler;
    g_fnHook = [&](HWND, UINT uMsg, WPARAM wParam, LPARAM) -> LRESULT {
        if (uMsg == UM_TEST)
            idHandler = std::this_thread::get_id();
        return static_cast<LRESULT>(wParam * 2);
    };
    // Freed before the worker starts: its send to this handle must return 0 instead of waiting for
    // an answer.
    HWND hFreed = AllocWindowHandle(RecordingProc, nullptr);
    FreeWindowHandle(hFreed);
    bool bDone = false;
    // A separate window that does not log, so the finishing message leaves g_aSeen alone. A
    // procedure is a plain function pointer and cannot capture, hence the flag's address travels
    // in wParam.
    HWND hDone = AllocWindowHandle(
        [](HWND, UINT, WPARAM wParam, LPARAM) -> LRESULT {
            *reinterpret_cast<bool*>(wParam) = true;
            return 0;
        },
        nullptr);
    std::thread worker([&] {
        EXPECT_FALSE(IsGuiThread());
        LRESULT lResult = SendMessage(m_hA, UM_TEST, 21, 0);
        bWorkerSawResult = lResult == 42 && g_aSeen.size() == 1; // handled before the send returned
        EXPECT_EQ(SendMessage(hFreed, UM_TEST, 1, 0), 0);
        PostMessage(hDone, UM_TEST, reinterpret_cast<WPARAM>(&bDone), 0);
    });
    // Has to come before the join: the worker blocks in SendMessage until this thread dispatches,
    // so joining first would wait forever.
    RunModalLoop(&bDone);
    worker.join();
    FreeWindowHandle(hDone);
    EXPECT_TRUE(bWorkerSawResult);
    EXPECT_EQ(idHandler, std::this_thread::get_id());
}

TEST_F(MsgCoreTest, SendFromWorkerIsServedInsideANestedLoop)
{
    bool bInnerDone = false;
    // Needs no atomic, because it is read only after the join.
    LRESULT lWorker = 0;
    std::thread worker;
    g_fnHook = [&](HWND hWnd, UINT, WPARAM wParam, LPARAM) -> LRESULT {
        if (hWnd == m_hA && wParam == 1) {
            // The GUI thread sits in a modal loop while the worker sends and then posts.
            worker = std::thread([&] {
                lWorker = SendMessage(m_hB, UM_TEST, 2, 0);
                PostMessage(m_hB, UM_TEST, 3, 0);
            });
            // Runs inside the handler of message 1, so this inner loop has to serve the worker's
            // send itself. Message 3, posted after the send returned, then ends the loop.
            RunModalLoop(&bInnerDone);
        } else if (wParam == 2) {
            return 77;
        } else if (wParam == 3) {
            bInnerDone = true;
        }
        return 0;
    };
    PostMessage(m_hA, UM_TEST, 1, 0);
    ProcessMessages();
    worker.join();
    EXPECT_EQ(lWorker, 77);
    const std::vector<SEEN> aWant{{m_hA, UM_TEST, 1}, {m_hB, UM_TEST, 2}, {m_hB, UM_TEST, 3}};
    EXPECT_EQ(g_aSeen, aWant);
}

TEST_F(MsgCoreTest, FilterSeesPostedAndInputButNotSentAndCanSwallow)
{
    std::vector<SEEN> aFiltered;
    // Returning true keeps the message from its window. wParam 99 is the mark for that throughout
    // this test.
    SetMessageFilter([&](MSG& msg) {
        aFiltered.push_back(SEEN{msg.hwnd, msg.message, msg.wParam});
        return msg.wParam == 99; // swallow
    });
    bool bNested = false;
    g_fnHook = [&](HWND, UINT, WPARAM wParam, LPARAM) -> LRESULT {
        if (wParam == 1) { // the filter also runs inside a nested loop
            // 99 sits between 2 and 3 to show that the loop goes on after a swallowed message: the
            // filter sees all three, the window only 2 and 3.
            PostMessage(m_hB, UM_TEST, 2, 0);
            PostMessage(m_hB, UM_TEST, 99, 0);
            PostMessage(m_hB, UM_TEST, 3, 0);
            RunModalLoop(&bNested);
        } else if (wParam == 3) {
            bNested = true;
        }
        return 0;
    };
    // Goes to the window without passing the filter, so 50 appears in aWantSeen but not in
    // aWantFiltered.
    SendMessage(m_hA, UM_TEST, 50, 0);
    MSG key{m_hA, WM_KEYDOWN, 0x41, 0, 0, {0, 0}};
    // The result tells whether the message reached its window: true here, false for the swallowed
    // one below.
    EXPECT_TRUE(DispatchInputMessage(key));
    MSG swallowed{m_hA, WM_KEYDOWN, 99, 0, 0, {0, 0}};
    EXPECT_FALSE(DispatchInputMessage(swallowed));
    PostMessage(m_hA, UM_TEST, 1, 0);
    ProcessMessages();
    const std::vector<SEEN> aWantFiltered{{m_hA, WM_KEYDOWN, 0x41}, {m_hA, WM_KEYDOWN, 99}, {m_hA, UM_TEST, 1},
                                          {m_hB, UM_TEST, 2},      {m_hB, UM_TEST, 99},      {m_hB, UM_TEST, 3}};
    EXPECT_EQ(aFiltered, aWantFiltered);
    const std::vector<SEEN> aWantSeen{{m_hA, UM_TEST, 50}, {m_hA, WM_KEYDOWN, 0x41}, {m_hA, UM_TEST, 1},
                                      {m_hB, UM_TEST, 2},  {m_hB, UM_TEST, 3}};
    EXPECT_EQ(g_aSeen, aWantSeen);
}

TEST_F(MsgCoreTest, MessageToAHandleFreedBeforeDispatchIsDropped)
{
    HWND hGone = AllocWindowHandle(RecordingProc, nullptr);
    int iFiltered = 0;
    SetMessageFilter([&](MSG&) {
        iFiltered++;
        return false;
    });
    // Accepted because the handle is still alive; it goes stale in the queue when the handle is
    // freed below.
    PostMessage(hGone, UM_TEST, 1, 0);
    PostMessage(m_hA, UM_TEST, 2, 0);
    FreeWindowHandle(hGone);
    EXPECT_FALSE(PostMessage(hGone, UM_TEST, 3, 0));
    EXPECT_EQ(SendMessage(hGone, UM_TEST, 4, 0), 0);
    ProcessMessages();
    const std::vector<SEEN> aWant{{m_hA, UM_TEST, 2}};
    EXPECT_EQ(g_aSeen, aWant);
    // The filter sees message 2 alone: the stale message is dropped before filtering, and the
    // later post was refused.
    EXPECT_EQ(iFiltered, 1);
}

TEST_F(MsgCoreTest, SetWindowProcReplacesTheProcedure)
{
    WNDPROC pfnOld = SetWindowProc(m_hA, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 5; });
    EXPECT_EQ(pfnOld, &RecordingProc);
    EXPECT_EQ(SendMessage(m_hA, UM_TEST, 0, 0), 5);
    // The old procedure logs whatever it gets, so an empty log shows that it was no longer called.
    EXPECT_TRUE(g_aSeen.empty());
}

TEST_F(MsgCoreTest, SendsAgainToAWindowReachItsNewProcedureOrNothingOnceFreed)
{
    int iObject = 0;
    HWND hWnd = AllocWindowHandle(RecordingProc, &iObject);
    for (int i = 0; i < 2; i++) // the second send finds the window as the first left it
        EXPECT_EQ(SendMessage(hWnd, UM_TEST, WPARAM(i), 0), 0);
    EXPECT_EQ(GetWindowObject(hWnd), &iObject);
    // Replaced between two sends: a procedure remembered from the earlier sends would answer 0
    // instead of 5.
    SetWindowProc(hWnd, [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 5; });
    EXPECT_EQ(SendMessage(hWnd, UM_TEST, 2, 0), 5);
    FreeWindowHandle(hWnd);
    EXPECT_EQ(SendMessage(hWnd, UM_TEST, 3, 0), 0);
    EXPECT_EQ(GetWindowObject(hWnd), nullptr);
    EXPECT_EQ(GetWindowProc(hWnd), nullptr);
    const std::vector<SEEN> aWant{{hWnd, UM_TEST, 0}, {hWnd, UM_TEST, 1}};
    EXPECT_EQ(g_aSeen, aWant);
}

TEST(MsgCoreTickTest, TickCountCountsMilliseconds)
{
    const DWORD dwStart = GetTickCount();
    Sleep(30);
    // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 gives 0x20,
    // which is 32 ms.
    EXPECT_GE(static_cast<DWORD>(GetTickCount() - dwStart), 30u);
}

// The login worker's shape: it posts, sends (waiting for the GUI thread), and ends without
// setting any flag. The wait serves both kinds in order and joins the thread.
TEST_F(MsgCoreTest, WaitServesAWorkerThatPostsSendsAndEnds)
{
    // Filled by the worker and read after the wait has joined it, so it needs no lock.
    std::vector<LRESULT> aReplies;
    g_fnHook = [&](HWND, UINT, WPARAM wParam, LPARAM) -> LRESULT {
        EXPECT_TRUE(IsGuiThread());
        return static_cast<LRESULT>(wParam + 100);
    };
    // Only the watchdog sets this flag, so finding it still false later proves that the end of the
    // thread ended the wait.
    std::atomic<bool> bDone{false};
    std::thread worker([&] {
        for (WPARAM i = 1; i <= 3; i++) {
            PostMessage(m_hA, UM_TEST, i * 10, 0);
            aReplies.push_back(SendMessage(m_hB, UM_TEST, i, 0));
        }
    });
    // Context object of the timer: once it is destroyed, a pending shot can no longer write to the
    // locals, which were declared earlier and so outlive it.
    QObject watchdog;
    QTimer::singleShot(3000, &watchdog, [&] { bDone = true; });
    WaitWhileDispatching(bDone, &worker);
    EXPECT_FALSE(bDone);
    EXPECT_FALSE(worker.joinable());
    EXPECT_EQ(aReplies, (std::vector<LRESULT>{101, 102, 103}));
    // Each post was dispatched before the send that followed it.
    const std::vector<SEEN> aWant{{m_hA, UM_TEST, 10}, {m_hB, UM_TEST, 1}, {m_hA, UM_TEST, 20},
                                  {m_hB, UM_TEST, 2},  {m_hA, UM_TEST, 30}, {m_hB, UM_TEST, 3}};
    EXPECT_EQ(g_aSeen, aWant);
}

// A flag set by the worker while the GUI thread sleeps in Qt's wait (no message comes) ends
// the wait promptly, while the worker goes on running; a later wait for the thread joins it.
TEST_F(MsgCoreTest, WaitWakesOnAFlagSetWhileIdleAndLaterJoins)
{
    std::atomic<bool> bDone{false};
    // Keeps the worker alive after it has set bDone, so that the first wait can end only on a
    // flag.
    std::atomic<bool> bRelease{false};
    std::thread worker([&] {
        Sleep(50);
        bDone = true;
        while (!bRelease)
            Sleep(1);
        SendMessage(m_hA, UM_TEST, 5, 0); // would deadlock against a plain join
    });
    // A watchdog so that a wait that never wakes fails instead of hanging.
    QObject watchdog;
    QTimer::singleShot(3000, &watchdog, [&] { bDone = true; });
    const DWORD dwStart = GetTickCount();
    WaitWhileDispatching(bDone, &worker);
    const DWORD dwWaited = GetTickCount() - dwStart;
    // Asks for 45 and not the full 50 because the clock starts after the worker did. The upper
    // bound lies well under the watchdog's 3000 ms, so a rescue by the watchdog fails too.
    EXPECT_GE(dwWaited, 45u);
    EXPECT_LT(dwWaited, 1000u);
    EXPECT_TRUE(worker.joinable()); // returned on the flag, the worker still runs

    bRelease = true;
    // A fresh flag, because bDone is already true and would end the second wait at once.
    std::atomic<bool> bGiveUp{false};
    QTimer::singleShot(3000, &watchdog, [&] { bGiveUp = true; });
    WaitWhileDispatching(bGiveUp, &worker);
    EXPECT_FALSE(bGiveUp);
    EXPECT_FALSE(worker.joinable());
    EXPECT_EQ(g_aSeen, (std::vector<SEEN>{{m_hA, UM_TEST, 5}}));
}

// A worker that ends on its own long after its last message still ends the wait, and a
// flag already set or no thread to wait for returns at once.
TEST_F(MsgCoreTest, WaitEndsOnThreadEndAloneAndAtOnceWhenAlreadyDone)
{
    std::atomic<bool> bDone{false};
    // Sends and posts nothing, so no message can wake the wait when the thread ends.
    std::thread worker([] { Sleep(40); });
    QObject watchdog;
    QTimer::singleShot(3000, &watchdog, [&] { bDone = true; });
    const DWORD dwStart = GetTickCount();
    WaitWhileDispatching(bDone, &worker);
    EXPECT_LT(static_cast<DWORD>(GetTickCount() - dwStart), 1000u);
    EXPECT_FALSE(worker.joinable());
    EXPECT_FALSE(bDone);

    const DWORD dwSecond = GetTickCount();
    // A default-constructed thread is not joinable. bDone is still false here, so this alone has
    // to end the wait.
    std::thread empty;
    WaitWhileDispatching(bDone, &empty); // nothing to wait for
    const std::atomic<bool> bSet{true};
    WaitWhileDispatching(bSet);
    EXPECT_LT(static_cast<DWORD>(GetTickCount() - dwSecond), 1000u);
}

} // namespace
