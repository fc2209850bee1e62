/*
 * Checks how the program settles on a Qt platform, what it reports as the screen's size, and
 * whether Qt's own texts turn Chinese. The platform choice is tested first as a plain function of
 * two values, then through PrepareDisplay, which reads and writes the real environment. The
 * translation tests share a scope object that installs the translations and afterwards restores
 * Qt's texts and default locale, so the order of the tests does not matter.
 */
#include "platform/win/Display.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemModel>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QTranslator>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

TEST(DisplayTest, AnXDisplayIsUsedUnlessAPlatformIsAskedFor)
{
    struct CASE {
        const char* szAsked;
        const char* szDisplay;
        // Null means that no platform is chosen and the decision stays with Qt.
        const char* szWant;
    };
    const CASE aCases[] = {
        {nullptr, ":0", "xcb"},         // X11, or XWayland under a Wayland desktop
        {"", ":1", "xcb"},              // set but empty asks for nothing
        {nullptr, nullptr, nullptr},    // no X display: Qt's choice (Wayland alone, say)
        {nullptr, "", nullptr},
        {"offscreen", ":0", nullptr},   // tests and headless tools
        {"wayland", ":0", nullptr},     // the user's choice stands
        {"xcb", nullptr, nullptr},
    };
    for (const CASE& c : aCases) {
        const char* szGot = ChooseQtPlatform(c.szAsked, c.szDisplay);
        EXPECT_EQ(std::string(szGot ? szGot : "(none)"), std::string(c.szWant ? c.szWant : "(none)"))
            << (c.szAsked ? c.szAsked : "unset") << " / " << (c.szDisplay ? c.szDisplay : "unset");
    }
}

TEST(DisplayTest, PrepareDisplaySetsThePlatformOnlyWhenNoneIsAsked)
{
    // The optional keeps an unset variable apart from an empty one, so Put can later unset it
    // again instead of leaving it empty.
    auto Get = [](const char* szName) -> std::optional<std::string> {
        const char* sz = std::getenv(szName);
        return sz ? std::optional<std::string>(sz) : std::nullopt;
    };
    auto Put = [](const char* szName, const std::optional<std::string>& sValue) {
        if (sValue)
            setenv(szName, sValue->c_str(), 1);
        else
            unsetenv(szName);
    };
    const std::optional<std::string> sPlatform = Get("QT_QPA_PLATFORM");
    const std::optional<std::string> sDisplay = Get("DISPLAY");
    // Fixed values make the outcome independent of the machine: with a display and no platform
    // asked for, the first call must write xcb.
    setenv("DISPLAY", ":42", 1);
    unsetenv("QT_QPA_PLATFORM");
    PrepareDisplay();
    EXPECT_EQ(Get("QT_QPA_PLATFORM"), std::optional<std::string>("xcb"));
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The display is still set here, so only the platform already asked for can keep xcb from
    // being written.
    PrepareDisplay();
    EXPECT_EQ(Get("QT_QPA_PLATFORM"), std::optional<std::string>("offscreen"));
    // The checks above are EXPECTs, which do not end the test, so these lines run even after a
    // failure.
    Put("QT_QPA_PLATFORM", sPlatform);
    Put("DISPLAY", sDisplay);
}

TEST(DisplayTest, ScreenMetricsAreThePrimaryScreens)
{
    // The full geometry, not the available one, so panels and docks are not taken off.
    const QRect rc = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), rc.width());
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), rc.height());
    // Indexes outside the known metrics give 0, below as well as above the range.
    EXPECT_EQ(GetSystemMetrics(-1), 0);
    EXPECT_EQ(GetSystemMetrics(1000), 0);
}

namespace {

// Qt in Chinese while it lives; the other tests keep Qt's own texts and the C locale.
class CChineseQt {
public:
    // Installed in the body, after the members are initialised, so m_saved already holds the
    // earlier default locale.
    CChineseQt() { m_bInstalled = InstallChineseTranslations(); }
    ~CChineseQt()
    {
        // Deleting a QTranslator also removes it from the application. This takes every translator
        // parented to qApp, whoever installed it.
        for (QTranslator* pTranslator : qApp->findChildren<QTranslator*>())
            delete pTranslator;
        QLocale::setDefault(m_saved);
    }
    bool m_bInstalled = false;

private:
    const QLocale m_saved;
};

} // namespace

// Message boxes and standard dialogs take Qt's own button texts: in Chinese once the
// translations are installed.
TEST(DisplayTest, QtsOwnButtonsSpeakChinese)
{
    CChineseQt chinese;
    ASSERT_TRUE(chinese.m_bInstalled) << "Qt's Chinese translations (qt6-translations-l10n) are missing";
    QMessageBox box;
    const struct {
        QMessageBox::StandardButton button;
        const char* szEnglish;
    } aButtons[] = {{QMessageBox::Ok, "OK"}, {QMessageBox::Yes, "&Yes"}, {QMessageBox::No, "&No"},
                    {QMessageBox::Cancel, "Cancel"}};
    for (const auto& b : aButtons) {
        // The box is never shown; adding a standard button is enough to give it its text.
        const QString sText = box.addButton(b.button)->text();
        EXPECT_NE(sText, QString::fromLatin1(b.szEnglish));
        // One character from the CJK ideograph block is enough, because a translated button may
        // also carry a Latin shortcut letter.
        EXPECT_TRUE(std::any_of(sText.begin(), sText.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; }))
            << sText.toStdString();
    }
}

// The file dialog's list: a folder's kind (a text Qt's catalogue lacks) and the locale of
// Qt's widgets in Chinese.
TEST(DisplayTest, TheFileListNamesFoldersInChinese)
{
    CTempFolder folder;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder.Native("sub"))));
    CChineseQt chinese;
    ASSERT_TRUE(chinese.m_bInstalled);
    EXPECT_EQ(QLocale().name(), "zh_CN");
    // 6 March 2024 was a Wednesday, 星期三, so the weekday name is checked along with the order of
    // the date.
    EXPECT_EQ(QLocale().toString(QDate(2024, 3, 6), QLocale::LongFormat), QString::fromUtf8("2024年3月6日星期三"));
    QFileSystemModel model;
    const QModelIndex root = model.setRootPath(QString::fromStdString(folder.Native()));
    QElapsedTimer timer;
    timer.start();
    // QFileSystemModel reads folders on another thread and delivers the rows through events, so
    // the row count stays 0 until events are processed.
    while (model.rowCount(root) == 0 && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(model.rowCount(root), 1);
    EXPECT_EQ(model.data(model.index(0, 0, root)).toString(), "sub");
    // Column 2 holds the kind of the entry; column 0, checked above, holds its name.
    EXPECT_EQ(model.data(model.index(0, 2, root)).toString(), QString::fromUtf8("文件夹"));
}
