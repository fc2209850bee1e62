/*
 * Sets up the process environment and Qt's texts for a Chinese program, and answers classic system
 * metrics from Qt's screens. PrepareDisplay and PrepareChineseLocale write environment variables
 * that Qt reads while the application object is being built, so they run before it exists.
 * InstallChineseTranslations needs that object, as the owner of its translators and the place they
 * are installed, so it runs after. GetSystemMetrics asks the primary screen at each call and keeps
 * no copy.
 */
#include "platform/win/Display.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>

#include <cstdlib>
#include <cstring>

const char* ChooseQtPlatform(const char* szAsked, const char* szDisplay)
{
    if (szAsked && *szAsked)
        return nullptr;
    return szDisplay && *szDisplay ? "xcb" : nullptr;
}

void PrepareDisplay()
{
    // Overwriting is asked for because the variable may exist and be empty, which counts as not
    // asked.
    if (const char* szPlatform = ChooseQtPlatform(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY")))
        setenv("QT_QPA_PLATFORM", szPlatform, 1);
    // Qt takes this policy only before the application object is made.
    if (!QCoreApplication::instance())
        QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
}

namespace {

// Texts of Qt's that its Chinese catalogue lacks.
class CQtTextsSupplement : public QTranslator {
public:
    using QTranslator::QTranslator;
    // No catalogue file is loaded, so the base class would call this translator empty.
    bool isEmpty() const override { return false; }
    QString translate(const char* szContext, const char* szSource, const char*, int) const override
    {
        struct TEXT {
            const char* szContext;
            const char* szSource;
            const char* szChinese;
        };
        static const TEXT s_aTexts[] = {
            {"QAbstractFileIconProvider", "Folder", "文件夹"},
            {"QAbstractFileIconProvider", "Drive", "驱动器"},
            {"QAbstractFileIconProvider", "File", "文件"},
            {"QAbstractFileIconProvider", "Shortcut", "快捷方式"},
            {"QAbstractFileIconProvider", "Unknown", "未知"},
        };
        if (!szContext || !szSource)
            return QString();
        for (const TEXT& t : s_aTexts)
            if (std::strcmp(szContext, t.szContext) == 0 && std::strcmp(szSource, t.szSource) == 0)
                return QString::fromUtf8(t.szChinese);
        // A null string sends Qt on to the next translator.
        return QString();
    }
};

} // namespace

void PrepareChineseLocale()
{
    const char* szAll = std::getenv("LC_ALL");
    // LC_ALL outranks LC_TIME, so with it set a change here would have no effect.
    if (!szAll || !*szAll)
        setenv("LC_TIME", "zh_CN.UTF-8", 1);
}

bool InstallChineseTranslations()
{
    QCoreApplication* pApp = QCoreApplication::instance();
    if (!pApp)
        return false;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Qt asks the translator installed last first, so the catalogue added below comes before this
    // table.
    QCoreApplication::installTranslator(new CQtTextsSupplement(pApp));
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
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CYVIRTUALSCREEN: {
        const QScreen* pScreen = QGuiApplication::primaryScreen();
        if (!pScreen)
            return 0;
        const QRect rc = pScreen->virtualGeometry();
        const int an[] = {rc.x(), rc.y(), rc.width(), rc.height()};
        // The four indexes are consecutive: SM_CYVIRTUALSCREEN, 79, less 76 picks an[3], the
        // height.
        return an[nIndex - SM_XVIRTUALSCREEN];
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
