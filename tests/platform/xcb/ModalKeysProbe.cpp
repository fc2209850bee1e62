// Keys typed while a modal form comes up, on a real X server: the first character typed over
// the main form opens a modal form with an edit, as the keyboard wizard opens; the characters
// after it are on their way before the form has the focus. Prints what the edits got, or why it
// could not try.
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
#include "platform/win/WndWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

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

// Sends the characters to the window as key presses and releases.
void Send(Display* pDisplay, WId window, const std::string& sKeys)
{
    for (char c : sKeys) {
        XKeyEvent ev {};
        ev.display = pDisplay;
        ev.window = window;
        ev.root = DefaultRootWindow(pDisplay);
        ev.subwindow = None;
        ev.time = CurrentTime;
        ev.x = ev.y = ev.x_root = ev.y_root = 1;
        ev.same_screen = True;
        ev.keycode = XKeysymToKeycode(pDisplay, XStringToKeysym(std::string(1, c).c_str()));
        for (int iType : {KeyPress, KeyRelease}) {
            ev.type = iType;
            XSendEvent(pDisplay, window, True, iType == KeyPress ? KeyPressMask : KeyReleaseMask, reinterpret_cast<XEvent*>(&ev));
        }
    }
    XFlush(pDisplay);
}

// Types the first character, and the others as soon as the program has begun to open the
// modal form: they are on their way while it comes up.
std::thread TypeAside(WId window, std::string sKeys)
{
    return std::thread([window, sKeys] {
        Display* pDisplay = XOpenDisplay(nullptr);
        if (!pDisplay)
            return;
        Send(pDisplay, window, sKeys.substr(0, 1));
        for (int i = 0; i < 5000 && !g_bOpening; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Send(pDisplay, window, sKeys.substr(1));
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

} // namespace

int main(int argc, char** argv)
{
    const std::string sKeys = argc > 1 ? argv[1] : "x601512";
    QApplication app(argc, argv);
    Application->Initialize();
    auto* pMain = new TForm(nullptr);
    pMain->SetBounds(0, 0, 320, 240);
    // The main form's control that has the focus, as a pane has it in the terminal.
    TEdit* pMainEdit = FocusedEdit(pMain);
    auto* pBox = new TForm(pMain);
    pBox->SetBounds(40, 40, 200, 80);
    TEdit* pEdit = FocusedEdit(pBox);
    bool bOpened = false, bClosed = false;
    Application->OnMessage = [&](MSG& msg, bool& bHandled) {
        if (msg.message != WM_CHAR || bOpened)
            return;
        bOpened = bHandled = true;
        g_bOpening = true;
        // Closed once the edit has every character after the first, or after a second and a half.
        QElapsedTimer clock;
        clock.start();
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (pEdit->Text().size() + 1 >= sKeys.size() || clock.elapsed() > 1500)
                pBox->SetModalResult(mrOk);
        });
        look.start(10);
        pBox->ShowModal();
        bClosed = true;
    };
    pMain->Show();
    QWidget* pMainWidget = GetWindowWidget(pMain->Handle())->window();
    if (!RunUntil([&] { return QGuiApplication::focusWindow() == pMainWidget->windowHandle(); }, 5000)) {
        std::printf("no focus for the main form\n");
        return 2;
    }
    std::thread typist = TypeAside(pMainWidget->winId(), sKeys);
    const bool bDone = RunUntil([&] { return bClosed; }, 8000);
    typist.join();
    if (!bDone) {
        std::printf("the modal form %s\n", bOpened ? "did not close" : "never opened");
        return 2;
    }
    std::printf("edit: %s%s\n", pEdit->Text().c_str(), pMainEdit->Text().empty() ? "" : (", main: " + pMainEdit->Text()).c_str());
    delete pMain;
    return 0;
}
