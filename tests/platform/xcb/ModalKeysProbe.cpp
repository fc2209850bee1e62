// Keys typed while a modal window comes up, on a real X server: the first key typed over the
// main form opens a modal window, the keys after it are on their way before that window has the
// focus. "form": a modal form with an edit, as the keyboard wizard opens, the keys characters
// ("modal_keys_probe form x601512"); prints what the edits got. "box": a message box asking yes
// or no (Yes the default), the keys X key names ("modal_keys_probe box x Return"); prints the
// answer. Prints why where it could not try.
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"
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

} // namespace

int main(int argc, char** argv)
{
    const bool bBox = argc > 1 && std::string(argv[1]) == "box";
    std::vector<std::string> keys;
    for (int i = 2; i < argc; i++) {
        if (bBox)
            keys.emplace_back(argv[i]);
        else
            for (const char* p = argv[i]; *p; p++)
                keys.emplace_back(1, *p);
    }
    if (keys.size() < 2) {
        std::printf("usage: modal_keys_probe form|box KEYS\n");
        return 2;
    }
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
