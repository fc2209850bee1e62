// telvaro-idlecpu [SECONDS] [--no-ticker]: runs the terminal's own entry from the program
// folder it was copied into, presses the login dialog's connect button, waits until the main
// window shows its page with the index price and the news ticker its first title (or half a
// minute has gone by without one), lets it settle, then reads the process's CPU
// time over SECONDS (default 10) of the wall clock, with nothing of its own running, and
// prints it as milliseconds a second and the share of one core, and whether the news ticker
// scrolled. --no-ticker stops the ticker's timer first, to tell its share apart. The window
// then closes (no page saved). Exit code 0 when it measured.
#include "client/boards/Register.h"
#include "client/charts/Register.h"
#include "client/shell/ClientRight.h"
#include "client/shell/MFrame.h"
#include "client/shell/Registry.h"
#include "client/shell/WinMain.h"
#include "client/shell/testing/MFrameAccess.h"
#include "platform/forms/Forms.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/MsgBox.h"

#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

double Seconds(clockid_t clock)
{
    timespec ts;
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void Click(TControl* pButton)
{
    LPARAM lPoint = MAKELPARAM(pButton->Width() / 2, pButton->Height() / 2);
    PostMessage(pButton->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, lPoint);
    PostMessage(pButton->Handle(), WM_LBUTTONUP, 0, lPoint);
}

constexpr int SETTLE_MS = 5000;
constexpr int GIVE_UP_MS = 90000;
// The feed's first title comes within a few rounds of the login; without one by then the
// ticker stays empty.
constexpr int TITLE_WAIT_MS = 30000;

} // namespace

int main(int argc, char** argv)
{
    const int nSeconds = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 10;
    bool bNoTicker = false;
    for (int i = 1; i < argc; i++)
        bNoTicker = bNoTicker || std::strcmp(argv[i], "--no-ticker") == 0;
    int iResult = 1;
    int iStep = 0;
    DWORD dwStart = 0, dwStepAt = 0;
    double dCpu = 0, dWall = 0;
    QTimer* pTimer = nullptr;

    auto fnMeasured = [&] {
        const double dCpuUsed = Seconds(CLOCK_PROCESS_CPUTIME_ID) - dCpu;
        const double dWallUsed = Seconds(CLOCK_MONOTONIC) - dWall;
        std::printf("idle CPU over %.1f s: %.1f ms a second, %.2f%% of a core (news ticker %s)\n", dWallUsed,
                    dCpuUsed * 1000 / dWallUsed, dCpuUsed * 100 / dWallUsed,
                    !TMFrameAccess::m_pTickerHead(*MFrame)          ? "empty"
                        : TMFrameAccess::Timer2(*MFrame)->Enabled() ? "scrolling"
                                                                    : "stopped");
        std::fflush(stdout);
        iResult = 0;
        SetMessageBoxRecorder([](HWND, const std::string&, const std::string&, UINT) { return IDNO; });
        PostMessage(MFrame->Handle(), WM_CLOSE, 0, 0);
    };
    auto fnStep = [&] {
        DWORD dwNow = GetTickCount();
        if (int(dwNow - dwStart) > GIVE_UP_MS) {
            std::fprintf(stderr, "telvaro-idlecpu: gave up at step %d\n", iStep);
            std::exit(1);
        }
        if (iStep == 0 && g_pClientRight && g_pClientRight->Showing()) {
            iStep = 1;
            dwStepAt = dwNow;
        } else if (iStep == 1 && dwNow - dwStepAt > 700) {
            Click(g_pClientRight->Button1);
            iStep = 2;
        } else if (iStep == 2 && MFrame && TMFrameAccess::m_pPage(*MFrame)
                   && TMFrameAccess::m_uShLastPrice(*MFrame) != 0) {
            iStep = 3;
            dwStepAt = dwNow;
        } else if (iStep == 3 && (TMFrameAccess::m_pTickerHead(*MFrame) || dwNow - dwStepAt > TITLE_WAIT_MS)) {
            // Logged in and the first title in: nothing of this tool runs from here on but the
            // two waits.
            iStep = 4;
            pTimer->stop();
            if (bNoTicker)
                TMFrameAccess::Timer2(*MFrame)->SetEnabled(false);
            QTimer::singleShot(SETTLE_MS, [&] {
                dCpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
                dWall = Seconds(CLOCK_MONOTONIC);
                QTimer::singleShot(nSeconds * 1000, fnMeasured);
            });
        }
    };
    RegisterBoards(Parts());
    RegisterCharts(Parts());
    int iExit = TelvaroMain(argc, argv, [&] {
        dwStart = GetTickCount();
        pTimer = new QTimer;
        QObject::connect(pTimer, &QTimer::timeout, fnStep);
        pTimer->start(100);
    });
    delete pTimer;
    return iExit != 0 ? iExit : iResult;
}
