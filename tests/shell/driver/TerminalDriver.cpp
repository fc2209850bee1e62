// The terminal's own entry, driven as a user would from its program folder (the driver is
// copied there): "cancel" leaves at the login dialog; "login" connects, waits for the page
// and closes the main window. With "--account USER PASSWORD" the account is typed into the
// dialog first. Message boxes are answered (the folder question with --keep-folder's yes or
// no) and written to standard output with what the dialog and the window showed, as lines
// "box CAPTION: TEXT", "login ENABLED USER", "locale NAME DATE" (Qt's default locale, a date
// in its system locale's short form), "typed USER", "page", "end CODE".
#include "client/shell/ClientRight.h"
#include "client/shell/MFrame.h"
#include "client/shell/WinMain.h"
#include "client/shell/program/Registration.h"
#include "client/shell/testing/MFrameAccess.h"
#include "controls/XPEdit.h"
#include "platform/core/GbkCodec.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/MsgBox.h"
#include "support/FormInput.h"

#include <QDate>
#include <QLocale>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

constexpr DWORD GIVE_UP_MS = 120000;

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s cancel|login [--account USER PASSWORD] [--keep-folder yes|no]\n", argv[0]);
        return 2;
    }
    const bool bLogin = std::strcmp(argv[1], "login") == 0;
    std::string sUser, sPassword;
    bool bKeepFolder = false;
    for (int i = 2; i < argc; i++) {
        if (std::strcmp(argv[i], "--account") == 0 && i + 2 < argc) {
            sUser = argv[++i];
            sPassword = argv[++i];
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
    return iExit;
}
