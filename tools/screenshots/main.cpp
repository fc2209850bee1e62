// telvaro-screenshots LOGIN.png MAIN.png [SECONDS]: runs the terminal's own entry from the
// program folder it was copied into, pictures the login dialog once it shows, presses its
// connect button through the message core, pictures the main window once live quotes have
// moved the index bar twice, or once a closed market shows the index's last close (and a news
// title runs on the ticker), then closes the window as a user would (no page saved).
// Exit code 0 when both pictures were written.
#include "client/boards/Register.h"
#include "client/charts/Register.h"
#include "client/shell/ChartPanes.h"
#include "client/shell/ClientRight.h"
#include "client/shell/MFrame.h"
#include "client/shell/Registry.h"
#include "client/shell/WinMain.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/DataIO.h"
#include "dio/DayStep.h"
#include "dio/MarketData.h"
#include "dio/RealDataClnt.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/Forms.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/MsgBox.h"
#include "platform/win/VirtualKey.h"

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

namespace {

bool Picture(TControl* pControl, const std::string& sPath)
{
    bool bOk = pControl->OuterWidget()->grab().save(QString::fromStdString(sPath), "PNG");
    std::printf("%s %s\n", bOk ? "wrote" : "could not write", sPath.c_str());
    return bOk;
}

void Click(TControl* pButton)
{
    LPARAM lPoint = MAKELPARAM(pButton->Width() / 2, pButton->Height() / 2);
    PostMessage(pButton->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, lPoint);
    PostMessage(pButton->Handle(), WM_LBUTTONUP, 0, lPoint);
}

// The views pictured after the main window: the command that shows each in the active pane
// (-1: the intraday chart in the active pane steps to the next instrument, a share, and
// switches to its ticks; -2: a quote board of the futures market).
struct ViewShot {
    int8_t nCommand;
    const char* szSuffix;
};
const ViewShot kViewShots[] = {{36, "-trend"}, {-1, "-tick"},    {46, "-f10"},    {44, "-news"},
                               {50, "-notes"}, {52, "-ranking"}, {-2, "-futures"}};

// The block of the futures market: market blocks are numbered by their market.
constexpr int FUTURES_BLOCK = 2;

void RunShotCommand(int nCommand)
{
    if (nCommand >= 0) {
        MFrame->RunCommand(nCommand);
        return;
    }
    if (nCommand == -2) {
        MFrame->ShowBlockInBoard(FUTURES_BLOCK);
        return;
    }
    TMultiViewChild* pPane = TMFrameAccess::m_pPage(*MFrame) ? TMFrameAccess::m_pPage(*MFrame)->ActivePane() : nullptr;
    if (!dynamic_cast<CTrendPane*>(pPane))
        return;
    PostMessage(pPane->Handle(), WM_KEYDOWN, VK_NEXT, 0);
    PostMessage(pPane->Handle(), WM_KEYUP, VK_NEXT, 0);
    QTimer::singleShot(500, [] {
        TMultiViewChild* p
            = MFrame && TMFrameAccess::m_pPage(*MFrame) ? TMFrameAccess::m_pPage(*MFrame)->ActivePane() : nullptr;
        if (auto* pTrend = dynamic_cast<CTrendPane*>(p))
            pTrend->N16Click(nullptr);
    });
}

// Whether the Shanghai index's class trades now by the terminal's own clock. A closed market
// (a day without a session, a night before the opening, an evening) shows the last close and
// its quotes stay still.
bool IndexTradesNow()
{
    const TMarketData* pMarket = g_nMarketCount > 0 ? g_apMarkets[0] : nullptr;
    if (!pMarket || TMFrameAccess::m_nShIndexRow(*MFrame) >= pMarket->m_uStockCount || !IsTradingDay(pMarket->m_sToday))
        return false;
    const MarketClassInfo* pClass
        = pMarket->GetClassInfo(pMarket->m_pNameTable[TMFrameAccess::m_nShIndexRow(*MFrame)].m_byClass);
    const int iMinute = pMarket->m_wCurrentMinute;
    for (int s = 0; pClass && s < pClass->m_byPeriodCount && s < MAX_PERIODS; s++) {
        if (iMinute >= pClass->m_awOpen[s] && iMinute < pClass->m_awClose[s])
            return true;
    }
    return false;
}

// "build/telvaro.png" with "-news" is "build/telvaro-news.png".
std::string ShotPath(const std::string& sMain, const char* szSuffix)
{
    const size_t nDot = sMain.rfind(".png");
    return nDot == std::string::npos ? sMain + szSuffix : sMain.substr(0, nDot) + szSuffix + ".png";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: telvaro-screenshots LOGIN.png MAIN.png [SECONDS]\n");
        return 2;
    }
    const std::string sLogin = argv[1], sMain = argv[2];
    const int nSeconds = argc > 3 ? std::atoi(argv[3]) : 60;
    int iResult = 1;
    int iStep = 0;
    int nMoves = 0;
    uint32_t uLastSeen = 0;
    DWORD dwStart = 0, dwStepAt = 0;
    QTimer* pTimer = nullptr;

    auto fnStep = [&] {
        DWORD dwNow = GetTickCount();
        if (int(dwNow - dwStart) > nSeconds * 1000) {
            std::fprintf(stderr, "telvaro-screenshots: gave up at step %d%s%s\n", iStep,
                         g_pClientRight ? ", the dialog says: " : "",
                         g_pClientRight ? GbkToUtf8(g_pClientRight->Label6->Caption()).c_str() : "");
            if (MFrame)
                std::fprintf(stderr, "main window: page %d, index rows %d %d, live client %d\n",
                             TMFrameAccess::m_pPage(*MFrame) != nullptr, int(TMFrameAccess::m_nShIndexRow(*MFrame)),
                             int(TMFrameAccess::m_nSzIndexRow(*MFrame)), g_pRealDataClnt != nullptr);
            pTimer->stop();
            std::exit(1);
        }
        if (iStep == 0 && g_pClientRight && g_pClientRight->Showing()) {
            iStep = 1;
            dwStepAt = dwNow;
        } else if (iStep == 1 && dwNow - dwStepAt > 700) {
            // Painted by now.
            if (Picture(g_pClientRight, sLogin))
                iResult = 2;
            Click(g_pClientRight->Button1);
            iStep = 2;
            dwStepAt = dwNow;
        } else if (iStep == 2 && MFrame && TMFrameAccess::m_pPage(*MFrame)
                   && TMFrameAccess::m_uShLastPrice(*MFrame) != 0) {
            if (TMFrameAccess::m_uShLastPrice(*MFrame) != uLastSeen) {
                uLastSeen = TMFrameAccess::m_uShLastPrice(*MFrame);
                nMoves++;
            }
            // Quotes move in a session; a closed market shows its last close and stays quiet.
            if (nMoves >= 2 || (dwNow - dwStepAt > 20000 && !IndexTradesNow())) {
                iStep = 3;
                dwStepAt = dwNow;
            }
        } else if (iStep == 3 && dwNow - dwStepAt > 1500
                   && ((TMFrameAccess::m_pTickerHead(*MFrame) && TMFrameAccess::m_nTickerOffset(*MFrame) > 300)
                       || dwNow - dwStepAt > 30000)) {
            // With a news title well into the ticker when one comes within half a minute.
            MFrame->Repaint();
            if (Picture(MFrame, sMain) && iResult == 2)
                iResult = 0;
            iStep = 4;
            dwStepAt = dwNow;
            // The chart and text views in the active pane, each given time to fetch its data.
            RunShotCommand(kViewShots[0].nCommand);
        } else if (iStep >= 4 && iStep < 4 + int(std::size(kViewShots)) && dwNow - dwStepAt > 2500) {
            const ViewShot& shot = kViewShots[iStep - 4];
            MFrame->Repaint();
            if (!Picture(MFrame, ShotPath(sMain, shot.szSuffix)))
                iResult = 1;
            iStep++;
            dwStepAt = dwNow;
            if (iStep < 4 + int(std::size(kViewShots))) {
                RunShotCommand(kViewShots[iStep - 4].nCommand);
            } else {
                // The save question: No, then the window closes.
                SetMessageBoxRecorder([](HWND, const std::string&, const std::string&, UINT) { return IDNO; });
                PostMessage(MFrame->Handle(), WM_CLOSE, 0, 0);
            }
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
