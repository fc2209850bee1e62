/*
 * Checks how TApplication runs its message loop, filters messages, tracks the hint under the
 * pointer, reports exceptions and loads an icon. Tests that must act while a loop is running put
 * closures in a global table and post their numbers to a window handle, whose procedure runs them
 * when Run, ShowModal or ProcessMessages fetches the message. The closures capture locals of the
 * test body, so the table is emptied before the last pump of each test. The hint tests use the
 * global Application instead of one of their own, and so have to take their handler off it before
 * they end.
 */
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/ComCtrls.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"

#include "support/FormInput.h"
#include "support/MsgBoxRecorder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QIcon>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// A handle whose procedure runs the test's steps: posting it a message runs step wParam
// from inside whatever loop is running then.
std::vector<std::function<void()>> g_aSteps;
LRESULT StepProc(HWND, UINT, WPARAM wParam, LPARAM)
{
    // A number past the end of the table is ignored, so a step still queued after the table was
    // cleared does nothing.
    if (wParam < g_aSteps.size())
        g_aSteps[wParam]();
    return 0;
}

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { m_hSteps = AllocWindowHandle(StepProc, nullptr); }
    void TearDown() override
    {
        // The order matters: by now the locals that the steps capture are gone, so the filter, the
        // handle and the table are dropped before the remaining messages are pumped.
        SetMessageFilter(nullptr);
        FreeWindowHandle(m_hSteps);
        g_aSteps.clear();
        ProcessMessages();
    }
    // Only queues the step; it runs when some loop fetches the message, after whatever was posted
    // before it.
    void PostStep(size_t i) { PostMessage(m_hSteps, WM_USER, i, 0); }
    HWND m_hSteps = nullptr;
};

} // namespace

// Run shows the first form made and returns when it is closed: hidden by a plain close,
// freed by caFree, or when the application terminates; a refused close goes on running.
TEST_F(ApplicationTest, RunEndsWhenTheMainFormCloses)
{
    enum { HIDE, FREE, TERMINATE };
    for (int iCase : {HIDE, FREE, TERMINATE}) {
        SCOPED_TRACE(iCase);
        TApplication app(nullptr);
        auto* pMain = new TForm(&app);
        // A second form shows that the main form stays the first one given to CreateForm, not the
        // latest.
        auto* pOther = new TForm(&app);
        app.CreateForm(pMain);
        app.CreateForm(pOther);
        ASSERT_EQ(app.MainForm(), pMain);
        int iShown = 0;
        int iQueries = 0;
        bool bSecondStepRan = false;
        pMain->OnShow = [&](TObject*) { iShown++; };
        // Refuses the first close and allows the second: the count is 1 at the first query, and 1
        // > 1 is false; at the second 2 > 1 is true.
        pMain->OnCloseQuery = [&](TObject*, bool& bCanClose) { bCanClose = ++iQueries > 1; };
        pMain->OnClose = [&](TObject*, TCloseAction& Action) {
            if (iCase == FREE)
                Action = caFree;
        };
        g_aSteps = {
            [&] {
                EXPECT_TRUE(pMain->Showing());
                if (iCase == TERMINATE) {
                    app.Terminate();
                    PostStep(2); // must not run: the loop ended
                    return;
                }
                PostMessage(pMain->Handle(), WM_CLOSE, 0, 0); // refused
                PostStep(1);
            },
            [&] {
                // Reached only if Run went on after the refused close, which is what the flag
                // proves later.
                bSecondStepRan = true;
                PostMessage(pMain->Handle(), WM_CLOSE, 0, 0);
            },
            [&] { ADD_FAILURE() << "ran after Terminate"; },
        };
        PostStep(0);
        // Ends a loop that would otherwise hang the test. The timer is tied to this local object,
        // which is destroyed before app, so it cannot fire on a dead application. In the two close
        // cases a rescue by the timer shows up as Terminated() being true.
        QObject watchdog;
        QTimer::singleShot(3000, &watchdog, [&] { app.Terminate(); });
        app.Run();
        EXPECT_EQ(iShown, 1);
        if (iCase == TERMINATE) {
            EXPECT_TRUE(app.Terminated());
            // Terminate ends the loop without asking the form whether it may close.
            EXPECT_EQ(iQueries, 0);
            // Step 2 may still be queued and would report a failure; with the table empty it finds
            // nothing to run.
            g_aSteps.clear();
            continue;
        }
        EXPECT_FALSE(app.Terminated());
        EXPECT_TRUE(bSecondStepRan);
        EXPECT_EQ(iQueries, 2);
        if (iCase == HIDE) {
            EXPECT_EQ(app.MainForm(), pMain);
            EXPECT_FALSE(pMain->Visible());
        } else {
            // The form has been freed here, so pMain must not be dereferenced in this branch,
            // unlike in the one for HIDE.
            EXPECT_EQ(app.MainForm(), nullptr); // released
        }
    }
}

TEST_F(ApplicationTest, RunWithoutAMainFormReturnsAtOnce)
{
    TApplication app(nullptr);
    // A null form is accepted and leaves the application without a main form. Run has no watchdog
    // here: it must return by itself.
    app.CreateForm(nullptr);
    app.Run();
    EXPECT_EQ(app.MainForm(), nullptr);
}

// OnMessage sees posted and input messages (also inside a modal loop), never sent ones, and
// a handled message goes no further.
TEST_F(ApplicationTest, OnMessageSeesPostedAndInputMessagesAndSwallows)
{
    TApplication app(nullptr);
    app.Initialize();
    auto* pForm = new TForm(&app);
    auto* pEdit = new TEdit(pForm);
    pEdit->SetBounds(8, 8, 100, 21);
    std::vector<UINT> aSeen;
    std::vector<WPARAM> aReached;
    app.OnMessage = [&](MSG& Msg, bool& Handled) {
        // Only the step handle and the edit are recorded, so messages to other windows cannot
        // disturb the exact lists compared below.
        if (Msg.hwnd == m_hSteps || Msg.hwnd == pEdit->Handle())
            aSeen.push_back(Msg.message);
        Handled = Msg.hwnd == m_hSteps && Msg.wParam == 1;
    };
    g_aSteps = {[&] { aReached.push_back(0); }, [&] { aReached.push_back(1); },
                [&] {
                    aReached.push_back(2);
                    // Inside a modal loop the filter still runs.
                    PostStep(0);
                    // Queued behind step 0, so that step runs inside the modal loop before the
                    // close ends it. It goes to the form's handle, which the filter does not
                    // record.
                    PostMessage(pForm->Handle(), WM_CLOSE, 0, 0);
                },
                [&] { aReached.push_back(3); }};
    PostStep(0);
    PostStep(1); // swallowed
    SendMessage(m_hSteps, WM_USER + 1, 3, 0); // sent: straight to the procedure
    ProcessMessages();
    // The sent step 3 ran at once, before the queue was pumped, so it comes first; step 0 follows
    // and step 1 never arrives. The filter saw two messages, steps 0 and 1, and not the sent
    // WM_USER + 1.
    EXPECT_EQ(aReached, (std::vector<WPARAM>{3, 0}));
    EXPECT_EQ(aSeen, (std::vector<UINT>{WM_USER, WM_USER}));

    aSeen.clear();
    aReached.clear();
    // Posted before ShowModal, because that call returns only once the form is closed.
    PostStep(2);
    pForm->ShowModal();
    EXPECT_EQ(aReached, (std::vector<WPARAM>{2, 0}));
    EXPECT_EQ(aSeen, (std::vector<UINT>{WM_USER, WM_USER}));

    pForm->Show();
    aSeen.clear();
    app.OnMessage = [&](MSG& Msg, bool& Handled) {
        if (Msg.hwnd == pEdit->Handle())
            aSeen.push_back(Msg.message);
        // Swallows just the character: the key-down of 'b' passes, and its WM_CHAR is still
        // counted because recording comes before this decision. Hence three of each message but
        // only "ac" in the edit.
        Handled = Msg.message == WM_CHAR && Msg.wParam == 'b';
    };
    TypeText(pEdit, QStringLiteral("abc"));
    EXPECT_EQ(pEdit->Text(), "ac");
    EXPECT_EQ(std::count(aSeen.begin(), aSeen.end(), UINT(WM_KEYDOWN)), 3);
    EXPECT_EQ(std::count(aSeen.begin(), aSeen.end(), UINT(WM_CHAR)), 3);
    pForm->Hide();
}

// The hint is the control's own or its nearest parent's, the part after '|'; OnHint is
// raised once per change; leaving the program's windows clears it.
TEST_F(ApplicationTest, HintFollowsThePointer)
{
    ASSERT_NE(Application, nullptr);
    Application->Initialize();
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* pPanel = new TPanel(&form);
    pPanel->SetBounds(0, 0, 200, 100);
    pPanel->SetHint(GBK("面板|行情面板"));
    auto* pInner = new TButton(pPanel);
    // The button has no hint of its own, so the pointer over it has to yield the panel's.
    pInner->SetParent(pPanel);
    pInner->SetBounds(10, 10, 60, 25);
    auto* pButton = new TButton(&form);
    pButton->SetBounds(10, 150, 60, 25);
    pButton->SetHint("Connect");
    form.Show();

    std::vector<std::string> aHints;
    Application->OnHint = [&](TObject* Sender) {
        EXPECT_EQ(Sender, Application);
        aHints.push_back(Application->Hint());
    };
    MouseMoveTo(pInner, QPoint(5, 5));
    MouseMoveTo(pInner, QPoint(6, 5)); // no change, no event
    MouseMoveTo(pButton, QPoint(5, 5));
    MouseMoveTo(&form, QPoint(250, 10));
    // Five steps of the pointer are not needed to fill three entries: two moves over the inner
    // button give one, the other button gives its own text, and the bare form, which has no hint,
    // gives the empty one.
    EXPECT_EQ(aHints, (std::vector<std::string>{GBK("行情面板"), "Connect", ""}));
    MouseMoveTo(pButton, QPoint(5, 5));
    Application->PointerOver(nullptr);
    EXPECT_EQ(Application->Hint(), "");
    // The handler captures the local list by reference, and Application outlives this test.
    Application->OnHint = nullptr;
    form.Hide();
}

TEST_F(ApplicationTest, ShowExceptionShowsTheTextUnderTheTitle)
{
    TApplication app(nullptr);
    app.SetTitle(GBK("泰华终端"));
    EXPECT_EQ(app.Title(), GBK("泰华终端"));
    CMsgBoxRecorder boxes;
    app.ShowException(std::runtime_error(GBK("无法连接")));
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    // The text and title went in as GBK but are compared here with plain literals, so they must
    // have been converted on the way to the box.
    EXPECT_EQ(boxes.m_aCalls[0].sText, "无法连接");
    EXPECT_EQ(boxes.m_aCalls[0].sCaption, "泰华终端");
    // The mask keeps the bits of uType that select the icon; the buttons and other flags are not
    // checked.
    EXPECT_EQ(boxes.m_aCalls[0].uType & 0xF0, UINT(MB_ICONERROR));
}

// An icon file becomes the icon of every window; a missing or broken file changes nothing.
TEST_F(ApplicationTest, LoadIconTakesAnIcoFileAndRefusesOthers)
{
    CTempFolder folder;
    // The window icon belongs to the whole QApplication, so it is kept here and put back at the
    // end for the tests that follow.
    const QIcon iconBefore = QApplication::windowIcon();
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(qRgb(200, 10, 10));
    ASSERT_TRUE(image.save(QString::fromStdString(folder.Native("mirq.ico")), "ICO"));
    PutFile(folder.Native("broken.ico"), "not an icon");
    const std::string sIco = folder.Program("MIRQ.ICO"); // found without regard to case
    const std::string sBroken = folder.Program("broken.ico");

    TApplication app(nullptr);
    // The refusals come before the good file, so that the check after them can still tell that no
    // icon was set.
    EXPECT_FALSE(app.LoadIcon(folder.Program("missing.ico").c_str()));
    EXPECT_FALSE(app.LoadIcon(sBroken.c_str()));
    EXPECT_FALSE(app.LoadIcon(nullptr));
    EXPECT_TRUE(QApplication::windowIcon().isNull() == iconBefore.isNull());
    ASSERT_TRUE(app.LoadIcon(sIco.c_str()));
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    // The image is one solid colour, so a pixel from its middle shows that the file's picture was
    // really read.
    EXPECT_EQ(icon.pixmap(32, 32).toImage().pixelColor(16, 16), QColor(200, 10, 10));
    TForm form(nullptr);
    // Equal cache keys mean that the form, made after the load, carries the very same icon and not
    // a lookalike.
    EXPECT_EQ(form.OuterWidget()->windowIcon().cacheKey(), icon.cacheKey());
    QApplication::setWindowIcon(iconBefore);
}

TEST_F(ApplicationTest, HintFollowsTheToolButtonUnderThePointer)
{
    Application->Initialize();
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* pBar = new TToolBar(&form);
    pBar->SetButtonWidth(25);
    pBar->SetHint("Tools");
    auto* pBack = new TToolButton(pBar);
    pBack->SetHint(GBK("后退|返回上一画面"));
    new TToolButton(pBar); // without a hint
    form.Show();
    std::vector<std::string> aHints;
    Application->OnHint = [&](TObject*) { aHints.push_back(Application->Hint()); };
    MouseMoveTo(pBar, QPoint(5, 5));
    MouseMoveTo(pBar, QPoint(30, 5));
    MouseMoveTo(pBar, QPoint(10, 5));
    // With buttons 25 wide, x = 5 and x = 10 fall on the first and x = 30 on the second. The
    // second has no hint, so the bar's own is used, and coming back to the first raises the event
    // again.
    EXPECT_EQ(aHints, (std::vector<std::string>{GBK("返回上一画面"), "Tools", GBK("返回上一画面")}));
    // The handler goes first, so that clearing the hint does not call it.
    Application->OnHint = nullptr;
    Application->PointerOver(nullptr);
    form.Hide();
}
