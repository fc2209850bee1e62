// Modal windows on a real X server. Keys typed while a modal window comes up: the first key
// typed over the main form opens a modal window, the keys after it are on their way before that
// window has the focus. "form": a modal form with an edit, as the keyboard wizard opens, the
// keys characters ("modal_probe form x601512"); prints what the edits got. "box": a message box
// asking yes or no (Yes the default), the keys X key names ("modal_probe box x Return"); prints
// the answer. "click": while a modal form runs, a form shows (as the list of triggered orders
// does); the mouse clicks a button on it and one on the main form, during the modal form and
// after it; prints the clicks each button got. "front": two forms over each other, each shown
// again while showing or after hiding; prints which one the X server stacks on top each time.
// Prints why where it could not try.
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/win/PlainWnd.h"
#include "platform/win/MsgBox.h"
#include "platform/win/WndWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Handles events until bDone or the time is up.
bool RunUntil(const std::function<bool()>& fnDone, int iMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!fnDone() && clock.elapsed() < iMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    }
    return fnDone();
}

std::atomic<bool> g_bOpening {false};

// Sends the keys (X key names) to the window as presses and releases.
void Send(Display* pDisplay, WId window, const std::vector<std::string>& keys)
{
    for (const std::string& sKey : keys) {
        XKeyEvent ev {};
        ev.display = pDisplay;
        ev.window = window;
        ev.root = DefaultRootWindow(pDisplay);
        ev.subwindow = None;
        ev.time = CurrentTime;
        ev.x = ev.y = ev.x_root = ev.y_root = 1;
        ev.same_screen = True;
        ev.keycode = XKeysymToKeycode(pDisplay, XStringToKeysym(sKey.c_str()));
        for (int iType : {KeyPress, KeyRelease}) {
            ev.type = iType;
            XSendEvent(pDisplay, window, True, iType == KeyPress ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&ev));
        }
    }
    XFlush(pDisplay);
}

// Types the first key, and the others as soon as the program has begun to open the modal
// window: they are on their way while it comes up.
std::thread TypeAside(WId window, std::vector<std::string> keys)
{
    return std::thread([window, keys] {
        Display* pDisplay = XOpenDisplay(nullptr);
        if (!pDisplay)
            return;
        Send(pDisplay, window, {keys.front()});
        for (int i = 0; i < 5000 && !g_bOpening; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Send(pDisplay, window, std::vector<std::string>(keys.begin() + 1, keys.end()));
        XCloseDisplay(pDisplay);
    });
}

// An edit on the form that has the focus when the form shows.
TEdit* FocusedEdit(TForm* pForm)
{
    auto* pEdit = new TEdit(pForm);
    pEdit->SetParent(pForm);
    pEdit->SetBounds(10, 10, 150, 24);
    pForm->SetActiveControl(pEdit);
    return pEdit;
}

// A button on the form that counts its clicks.
TButton* CountingButton(TForm* pForm, int* pnClicks)
{
    auto* pButton = new TButton(pForm);
    pButton->SetParent(pForm);
    pButton->SetBounds(10, 40, 120, 30);
    pButton->OnClick = [pnClicks](TObject*) { ++*pnClicks; };
    return pButton;
}

// The mouse moves to the middle of each button and clicks, as the X server's own input.
bool Click(const std::vector<TButton*>& buttons)
{
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay)
        return false;
    int iEvent = 0, iError = 0, iMajor = 0, iMinor = 0;
    const bool bTest = XTestQueryExtension(pDisplay, &iEvent, &iError, &iMajor, &iMinor);
    for (TButton* pButton : buttons) {
        if (!bTest)
            break;
        const QWidget* pWidget = GetWindowWidget(pButton->Handle());
        const QPoint at = pWidget->mapToGlobal(pWidget->rect().center());
        XTestFakeMotionEvent(pDisplay, -1, at.x(), at.y(), CurrentTime);
        XTestFakeButtonEvent(pDisplay, 1, True, CurrentTime);
        XTestFakeButtonEvent(pDisplay, 1, False, CurrentTime);
        XSync(pDisplay, False);
    }
    XCloseDisplay(pDisplay);
    return bTest;
}

// Clicks on a form shown while a modal form runs and on the main form it blocks.
int RunClicks()
{
    auto* pMain = new TForm(nullptr);
    pMain->SetBounds(0, 0, 320, 200);
    int nMain = 0, nList = 0;
    TButton* pMainButton = CountingButton(pMain, &nMain);
    auto* pDialog = new TForm(pMain);
    pDialog->SetBounds(0, 260, 200, 100);
    auto* pList = new TForm(pMain);
    pList->SetBounds(360, 0, 200, 120);
    TButton* pListButton = CountingButton(pList, &nList);
    pMain->Show();
    QWidget* pMainWidget = GetWindowWidget(pMain->Handle())->window();
    if (!RunUntil([&] { return QGuiApplication::focusWindow() == pMainWidget->windowHandle(); }, 5000)) {
        std::printf("no focus for the main form\n");
        return 2;
    }
    bool bClicked = false, bEnded = false;
    int nListDuring = -1, nMainDuring = -1;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(200, [&] {
            pList->Show();
            QTimer::singleShot(300, [&] {
                bClicked = Click({pListButton, pMainButton});
                QTimer::singleShot(500, [&] {
                    nListDuring = nList;
                    nMainDuring = nMain;
                    pDialog->SetModalResult(mrOk);
                });
            });
        });
        pDialog->ShowModal();
        bEnded = true;
    });
    if (!RunUntil([&] { return bEnded; }, 8000)) {
        std::printf("the modal form did not end\n");
        return 2;
    }
    if (!bClicked || !Click({pListButton, pMainButton})) {
        std::printf("no XTEST on the X server\n");
        return 2;
    }
    RunUntil([] { return false; }, 500);
    std::printf("during: list %d, main %d; after: list %d, main %d\n", nListDuring, nMainDuring, nList, nMain);
    delete pMain;
    return 0;
}

// The X window of a top-level form.
Window XWindowOf(TForm* pForm)
{
    return static_cast<Window>(GetWindowWidget(pForm->Handle())->window()->winId());
}

// "A" or "B": the one of the two windows the X server stacks higher ("?" when it has neither).
std::string Upper(Display* pDisplay, Window a, Window b)
{
    Window root = 0, parent = 0;
    Window* pChildren = nullptr;
    unsigned int nChildren = 0;
    std::string sUpper = "?";
    if (XQueryTree(pDisplay, DefaultRootWindow(pDisplay), &root, &parent, &pChildren, &nChildren)) {
        // Bottom to top.
        for (unsigned int i = 0; i < nChildren; i++) {
            if (pChildren[i] == a)
                sUpper = "A";
            else if (pChildren[i] == b)
                sUpper = "B";
        }
        XFree(pChildren);
    }
    return sUpper;
}

// Forms shown again come to the front, as Show does on Windows.
int RunFront()
{
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay) {
        std::printf("no X display\n");
        return 2;
    }
    auto* pMain = new TForm(nullptr);
    pMain->SetBounds(0, 0, 320, 200);
    auto* pA = new TForm(pMain);
    pA->SetBounds(40, 40, 200, 120);
    auto* pB = new TForm(pMain);
    pB->SetBounds(80, 80, 200, 120);
    pMain->Show();
    pA->Show();
    pB->Show();
    auto settle = [pDisplay] {
        RunUntil([] { return false; }, 200);
        XSync(pDisplay, False);
    };
    settle();
    const Window a = XWindowOf(pA), b = XWindowOf(pB);
    const std::string sFirst = Upper(pDisplay, a, b);
    // A, showing under B, is shown again.
    pA->Show();
    settle();
    const std::string sAgain = Upper(pDisplay, a, b);
    // A hidden; B, showing, shown again; then A shown again.
    pA->Hide();
    pB->Show();
    settle();
    pA->Show();
    settle();
    std::printf("first: %s; again: %s; re-shown: %s\n", sFirst.c_str(), sAgain.c_str(), Upper(pDisplay, a, b).c_str());
    delete pMain;
    XCloseDisplay(pDisplay);
    return 0;
}

// Keys typed while a modal form (or, bBox, a message box) opens: prints what reached it.
int RunKeys(bool bBox, const std::vector<std::string>& keys)
{
    auto* pMain = new TForm(nullptr);
    pMain->SetBounds(0, 0, 320, 240);
    // The main form's control that has the focus, as a pane has it in the terminal.
    TEdit* pMainEdit = FocusedEdit(pMain);
    auto* pBox = new TForm(pMain);
    pBox->SetBounds(40, 40, 200, 80);
    TEdit* pEdit = FocusedEdit(pBox);
    bool bOpened = false, bClosed = false;
    std::string sAnswer;
    Application->OnMessage = [&](MSG& msg, bool& bHandled) {
        if (msg.message != WM_CHAR || bOpened)
            return;
        bOpened = bHandled = true;
        g_bOpening = true;
        // Closed once the window has every key after the first, or after a second and a half.
        QElapsedTimer clock;
        clock.start();
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (clock.elapsed() <= 1500 && (bBox || pEdit->Text().size() + 1 < keys.size()))
                return;
            if (!bBox)
                pBox->SetModalResult(mrOk);
            else if (QWidget* pModal = QApplication::activeModalWidget())
                pModal->close();
        });
        look.start(10);
        if (bBox)
            sAnswer = MessageBox(pMain->Handle(), "?", "probe", MB_YESNO) == IDYES ? "yes" : "no";
        else
            pBox->ShowModal();
        bClosed = true;
    };
    pMain->Show();
    QWidget* pMainWidget = GetWindowWidget(pMain->Handle())->window();
    if (!RunUntil([&] { return QGuiApplication::focusWindow() == pMainWidget->windowHandle(); }, 5000)) {
        std::printf("no focus for the main form\n");
        return 2;
    }
    std::thread typist = TypeAside(pMainWidget->winId(), keys);
    const bool bDone = RunUntil([&] { return bClosed; }, 8000);
    typist.join();
    if (!bDone) {
        std::printf("the modal window %s\n", bOpened ? "did not close" : "never opened");
        return 2;
    }
    if (bBox)
        std::printf("box: %s\n", sAnswer.c_str());
    else
        std::printf("edit: %s%s\n", pEdit->Text().c_str(), pMainEdit->Text().empty() ? "" : (", main: " + pMainEdit->Text()).c_str());
    delete pMain;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string sMode = argc > 1 ? argv[1] : "";
    const bool bBox = sMode == "box";
    std::vector<std::string> keys;
    for (int i = 2; i < argc; i++) {
        if (bBox)
            keys.emplace_back(argv[i]);
        else
            for (const char* p = argv[i]; *p; p++)
                keys.emplace_back(1, *p);
    }
    const bool bKeys = (sMode == "form" || bBox) && keys.size() >= 2;
    if (!bKeys && !(argc == 2 && (sMode == "click" || sMode == "front"))) {
        std::printf("usage: modal_probe form|box KEYS | click | front\n");
        return 2;
    }
    QApplication app(argc, argv);
    Application->Initialize();
    if (sMode == "click")
        return RunClicks();
    if (sMode == "front")
        return RunFront();
    return RunKeys(bBox, keys);
}
