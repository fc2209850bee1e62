// The window system the program shows on. Top-level windows are placed at screen
// coordinates, which X11 allows and Wayland does not: with an X display there (XWayland
// under a Wayland desktop) and no platform asked for, Qt starts on xcb. Screens of high
// density scale by whole numbers, so that pixel-exact drawing stays sharp.
#pragma once

// The Qt platform to start on, given the values of QT_QPA_PLATFORM and DISPLAY (null when
// unset): "xcb" when no platform is asked for (unset or empty) and an X display is named,
// otherwise null (the asked one, or Qt's own choice).
const char* ChooseQtPlatform(const char* szAsked, const char* szDisplay);

// For a program's main, before its QApplication is made: sets QT_QPA_PLATFORM as chosen
// and has Qt round the screens' scale factors to whole numbers.
void PrepareDisplay();

// For a program's main, before its QApplication is made: the time locale Qt reads from the
// environment (its own dialogs' dates, as the file dialog's list) is zh_CN, unless LC_ALL
// names one for every category.
void PrepareChineseLocale();

// After the QApplication is made: Qt's own texts (the buttons of message boxes, the standard
// dialogs) in Chinese, from the installed Qt translations and the few texts they lack (the
// file dialog's "Folder"), and Chinese as the locale of Qt's widgets (QLocale's default).
// False when the translations are not installed; Qt's English texts stand then.
bool InstallChineseTranslations();

// System metrics. The frame sizes are those of the classic dialog frame that dialog layouts
// are computed with: a form's Width and Height are its client area here, and the window
// system draws its real frame outside them. The screen sizes are the primary screen's; the
// virtual screen is the rectangle that holds every screen.
enum : int {
    SM_CXSCREEN = 0,
    SM_CYSCREEN = 1,
    SM_CYCAPTION = 4,
    SM_CXBORDER = 5,
    SM_CYBORDER = 6,
    SM_CXDLGFRAME = 7,
    SM_CYDLGFRAME = 8,
    SM_XVIRTUALSCREEN = 76,
    SM_YVIRTUALSCREEN = 77,
    SM_CXVIRTUALSCREEN = 78,
    SM_CYVIRTUALSCREEN = 79,
};
// 0 for an index not listed.
int GetSystemMetrics(int nIndex);
