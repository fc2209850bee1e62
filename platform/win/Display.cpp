#include "platform/win/Display.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QScreen>
#include <QTranslator>

#include <cstdlib>

const char* ChooseQtPlatform(const char* szAsked, const char* szDisplay)
{
    if (szAsked && *szAsked)
        return nullptr;
    return szDisplay && *szDisplay ? "xcb" : nullptr;
}

void PrepareDisplay()
{
    if (const char* szPlatform = ChooseQtPlatform(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY")))
        setenv("QT_QPA_PLATFORM", szPlatform, 1);
    if (!QCoreApplication::instance())
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
}

bool InstallChineseTranslations()
{
    QCoreApplication* pApp = QCoreApplication::instance();
    if (!pApp)
        return false;
    auto* pTranslator = new QTranslator(pApp);
    if (!pTranslator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(pTranslator)) {
        delete pTranslator;
        return false;
    }
    return true;
}

int GetSystemMetrics(int nIndex)
{
    switch (nIndex) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
        const QScreen* pScreen = QGuiApplication::primaryScreen();
        if (!pScreen)
            return 0;
        return nIndex == SM_CXSCREEN ? pScreen->geometry().width() : pScreen->geometry().height();
    }
    case SM_CYCAPTION:
        return 19;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    default:
        return 0;
    }
}
