#include "client/shell/WinMain.h"

#include "client/shell/MFrame.h"
#include "dio/UtilData.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/forms/Forms.h"
#include "platform/win/Display.h"
#include "platform/win/MsgBox.h"

#include <QApplication>

#include <exception>

int TelvaroMain(int argc, char** argv, const std::function<void()>& fnStarted)
{
    PrepareDisplay();
    PrepareChineseLocale();
    QApplication app(argc, argv);
    InstallChineseTranslations();

    std::string sModule = GetModuleFileName();
    if (sModule.empty()) {
        MessageBox(nullptr, GBK("Telvaro安装路径太深，无法正常运行。  "), GBK("错误"), MB_OK | MB_ICONERROR | MB_TOPMOST);
        return 0;
    }
    size_t iSlash = sModule.rfind('\\');
    if (iSlash != std::string::npos)
        SetCurrentDirectory(sModule.substr(0, iSlash + 1).c_str());
    if (!CheckProgramFolder())
        return 0;

    // The settings store: the user folder, colours, fonts, hot keys.
    TUtilData utilData(sModule.c_str());
    AskToKeepFallbackUserFolder();
    WarnLowDiskSpace(GetCurrentDirectory().c_str(), g_szUserPath);

    TTerminal terminal;
    // The forms go before the context and the settings store, on every way out; the
    // application would free them only in its destructor, after both. Indicator saves still
    // running (a dialog going with the forms may start one) end while the application
    // stands, so that a failure is told.
    struct CFormsFirst {
        ~CFormsFirst()
        {
            if (Application)
                Application->FreeComponents();
            g_IndexManager.FinishSaves();
        }
    } formsFirst;
    try {
        Application->Initialize();
        if (fnStarted)
            fnStarted();
        Application->SetTitle(ReadAppTitle());
        if (FileExists(".\\mirqico.ico"))
            Application->LoadIcon(".\\mirqico.ico");
        Application->CreateForm(new TMFrame(Application, terminal));
        Application->Run();
    } catch (const std::exception& e) {
        Application->ShowException(e);
    }
    return 0;
}
