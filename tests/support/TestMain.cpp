// Main of every test program: a headless QApplication on the GUI thread, then the tests.
#include <gtest/gtest.h>

#include "platform/win/MsgBox.h"

#include <QApplication>

#include <cstdio>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests re-run the program instead of forking a process that holds Qt's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QApplication app(argc, argv);
    // A box that a test did not expect must never wait for a click: it is answered and logged.
    SetMessageBoxRecorder([](HWND, const std::string& sText, const std::string& sCaption, UINT uType) {
        std::fprintf(stderr, "[message box \"%s\": %s]\n", sCaption.c_str(), sText.c_str());
        UINT uButtons = uType & 0x0F;
        return (uButtons == MB_YESNO || uButtons == MB_YESNOCANCEL) ? IDYES : IDOK;
    });
    return RUN_ALL_TESTS();
}
