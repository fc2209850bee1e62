#include "platform/win/Display.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <optional>
#include <string>

TEST(DisplayTest, AnXDisplayIsUsedUnlessAPlatformIsAskedFor)
{
    struct CASE {
        const char* szAsked;
        const char* szDisplay;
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
    setenv("DISPLAY", ":42", 1);
    unsetenv("QT_QPA_PLATFORM");
    PrepareDisplay();
    EXPECT_EQ(Get("QT_QPA_PLATFORM"), std::optional<std::string>("xcb"));
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    PrepareDisplay();
    EXPECT_EQ(Get("QT_QPA_PLATFORM"), std::optional<std::string>("offscreen"));
    Put("QT_QPA_PLATFORM", sPlatform);
    Put("DISPLAY", sDisplay);
}

TEST(DisplayTest, ScreenMetricsAreThePrimaryScreens)
{
    const QRect rc = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), rc.width());
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), rc.height());
    EXPECT_EQ(GetSystemMetrics(-1), 0);
    EXPECT_EQ(GetSystemMetrics(1000), 0);
}
