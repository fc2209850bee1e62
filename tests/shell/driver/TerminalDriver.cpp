// The terminal's own entry, driven as a user would from its program folder (the driver is
// copied there): "cancel" leaves at the login dialog; "login" connects, waits for the page
// and closes the main window. With "--account USER PASSWORD" the account is typed into the
// dialog first; with "--next-scheme" the tool bar's 显示风格 button is pressed once the page is
// up; with "--panes" the page's panes are described before the window closes. With
// "--save-on-close" the formula manager, left with a change, goes with the main window, so
// that its indicator save starts as the forms go; with "--save-after-end" an indicator save
// starts once the entry has returned, with no recorder to answer it. Message boxes
// are answered (the folder question with --keep-folder's yes or no) and written to standard
// output with what the dialog and the window showed, as lines "box CAPTION: TEXT", "login
// ENABLED USER", "locale NAME DATE" (Qt's default locale, a date in its system locale's short
// form), "typed USER", "page", "theme N", "pane TYPE COLOUR" (the view type and the colour
// most of the pane shows, 0xBBGGRR in hex), "lines TYPE COLOUR..." (a K-line pane's main-chart
// indicator lines, in the colours they draw with), "tools TYPE ..." (with "--tools": the active
// pane's view type and which of the tools that follow it are shown), "end CODE".
#include "client/charts/IndexManagerDlg.h"
#include "client/charts/TechForm.h"
#include "client/shell/ClientRight.h"
#include "client/shell/MFrame.h"
#include "client/shell/MultiView.h"
#include "client/shell/WinMain.h"
#include "client/shell/program/Registration.h"
#include "client/shell/testing/MFrameAccess.h"
#include "controls/XPEdit.h"
#include "dio/UtilData.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/MsgBox.h"
#include "support/FormInput.h"

#include <QDate>
#include <QImage>
#include <QLocale>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

void Click(TControl* pButton)
{
    const LPARAM lPoint = MAKELPARAM(pButton->Width() / 2, pButton->Height() / 2);
    PostMessage(pButton->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, lPoint);
    PostMessage(pButton->Handle(), WM_LBUTTONUP, 0, lPoint);
}

void Say(const std::string& sLine)
{
    std::printf("%s\n", sLine.c_str());
    std::fflush(stdout);
}

// The panes of the page as they show: each one's view type and the colour most of it shows,
// and for a K-line pane the colours its main chart's indicator lines draw with.
void SayPanes()
{
    char sz[64];
    for (TMultiViewChild* pPane : TMFrameAccess::m_pPage(*MFrame)->m_Panes) {
        const QImage image = pPane->OuterWidget()->grab().toImage();
        std::map<QRgb, int> counts;
        for (int y = 0; y < image.height(); y++)
            for (int x = 0; x < image.width(); x++)
                counts[image.pixel(x, y) & 0xFFFFFF]++;
        QRgb most = 0;
        int nMost = -1;
        for (const auto& [rgb, n] : counts)
            if (n > nMost) {
                most = rgb;
                nMost = n;
            }
        std::snprintf(sz, sizeof sz, "pane %d %06X", int(pPane->GetViewType()),
                      unsigned(RGB(qRed(most), qGreen(most), qBlue(most))));
        Say(sz);
        if (auto* pChart = dynamic_cast<TTechForm*>(pPane)) {
            std::string sLine = "lines " + std::to_string(int(pPane->GetViewType()));
            for (CMqIndex* pIndex = pChart->m_apPanes[0]; pIndex; pIndex = pIndex->GetNext())
                for (CMqIndexVariable* v = pIndex->GetFirstVariable(); v; v = v->m_pNext)
                    if (v->IsVisible() && !v->HasOwnColor()) {
                        std::snprintf(sz, sizeof sz, " %06X", unsigned(v->GetColor()));
                        sLine += sz;
                    }
            Say(sLine);
        }
    }
}

// The active pane's view type and the tools that follow it: 板块, 分析, the drawing-tool
// button, how many period buttons, the information-window button.
void SayTools()
{
    TMFrame& f = *MFrame;
    const TMultiViewChild* pActive = TMFrameAccess::m_pPage(f)->ActivePane();
    int nPeriods = 0;
    for (const TToolButton* p : TMFrameAccess::Cycle(f))
        nPeriods += p->Visible() ? 1 : 0;
    char sz[160];
    std::snprintf(sz, sizeof sz, "tools %d 板块=%d 分析=%d 画线=%d 周期=%d 信息=%d", pActive ? int(pActive->GetViewType()) : -1,
                  int(TMFrameAccess::N2(f)->Visible()), int(TMFrameAccess::MenuItem117(f)->Visible()),
                  int(TMFrameAccess::LineBtn(f)->Visible()), nPeriods, int(TMFrameAccess::ToolButton22(f)->Visible()));
    Say(sz);
}

constexpr DWORD GIVE_UP_MS = 120000;

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s cancel|login [--account USER PASSWORD] [--keep-folder yes|no] [--next-scheme] "
                     "[--panes] [--tools] [--save-on-close] [--save-after-end]\n",
                     argv[0]);
        return 2;
    }
    const bool bLogin = std::strcmp(argv[1], "login") == 0;
    std::string sUser, sPassword;
    bool bKeepFolder = false;
    bool bNextScheme = false;
    bool bPanes = false;
    bool bTools = false;
    bool bSaveOnClose = false;
    bool bSaveAfterEnd = false;
    for (int i = 2; i < argc; i++) {
        if (std::strcmp(argv[i], "--account") == 0 && i + 2 < argc) {
            sUser = argv[++i];
            sPassword = argv[++i];
        } else if (std::strcmp(argv[i], "--next-scheme") == 0) {
            bNextScheme = true;
        } else if (std::strcmp(argv[i], "--panes") == 0) {
            bPanes = true;
        } else if (std::strcmp(argv[i], "--tools") == 0) {
            bTools = true;
        } else if (std::strcmp(argv[i], "--save-on-close") == 0) {
            bSaveOnClose = true;
        } else if (std::strcmp(argv[i], "--save-after-end") == 0) {
            bSaveAfterEnd = true;
        } else if (std::strcmp(argv[i], "--keep-folder") == 0 && i + 1 < argc) {
            bKeepFolder = std::strcmp(argv[++i], "yes") == 0;
        }
    }

    SetMessageBoxRecorder([&](HWND, const std::string& sText, const std::string& sCaption, UINT uType) {
        Say("box " + sCaption + ": " + sText);
        const UINT uButtons = uType & 0x0F;
        if (sText.find("目录") != std::string::npos && uButtons == MB_YESNO)
            return bKeepFolder ? IDYES : IDNO;
        // Leaving: the default page is not saved, and yes to the exit question.
        if (uButtons == MB_YESNOCANCEL)
            return IDNO;
        return uButtons == MB_YESNO ? IDYES : IDOK;
    });

    int iStep = 0;
    DWORD dwStart = 0, dwStepAt = 0;
    QTimer* pTimer = nullptr;
    auto fnStep = [&] {
        const DWORD dwNow = GetTickCount();
        if (dwNow - dwStart > GIVE_UP_MS) {
            std::fprintf(stderr, "terminal driver: gave up at step %d\n", iStep);
            std::exit(3);
        }
        if (iStep == 0 && g_pClientRight && g_pClientRight->Showing()) {
            TXPEdit* pUser = g_pClientRight->Edit1;
            Say("login " + std::to_string(pUser->Enabled() && pUser->Visible() ? 1 : 0) + " " +
                GbkToUtf8(pUser->Text()));
            Say("locale " + QLocale().name().toStdString() + " " +
                QLocale::system().toString(QDate(2024, 3, 6), QLocale::ShortFormat).toStdString());
            if (!sUser.empty()) {
                pUser->SetText("");
                g_pClientRight->Edit2->SetText("");
                pUser->SetFocus();
                TypeText(pUser, QString::fromStdString(sUser));
                g_pClientRight->Edit2->SetFocus();
                TypeText(g_pClientRight->Edit2, QString::fromStdString(sPassword));
                Say("typed " + GbkToUtf8(pUser->Text()));
            }
            Click(bLogin ? static_cast<TControl*>(g_pClientRight->Button1) : g_pClientRight->Button2);
            iStep = 1;
        } else if (iStep == 1 && MFrame && TMFrameAccess::m_pPage(*MFrame)) {
            Say("page");
            iStep = 2;
            dwStepAt = dwNow;
        } else if (iStep == 2 && dwNow - dwStepAt > 500) {
            if (bNextScheme) {
                TMFrameAccess::ToolButton15(*MFrame)->Click();
                ProcessMessages();
            }
            Say("theme " + std::to_string(g_nLastTheme));
            if (bPanes)
                SayPanes();
            if (bTools)
                SayTools();
            if (bSaveOnClose)
                (new TIndexManagerDlg(MFrame, TMFrameAccess::m_Terminal(*MFrame)))->m_bModified = true;
            PostMessage(MFrame->Handle(), WM_CLOSE, 0, 0);
            iStep = 3;
        }
    };
    RegisterParts();
    const int iExit = TelvaroMain(argc, argv, [&] {
        dwStart = GetTickCount();
        pTimer = new QTimer;
        QObject::connect(pTimer, &QTimer::timeout, fnStep);
        pTimer->start(50);
    });
    delete pTimer;
    Say("end " + std::to_string(iExit));
    if (bSaveAfterEnd) {
        SetMessageBoxRecorder(nullptr);
        if (!g_IndexManager.SaveInBackground())
            return 4;
    }
    return iExit;
}
