#include "platform/win/Display.h"

#include <QCoreApplication>
#include <QGuiApplication>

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
