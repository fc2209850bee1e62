// Main of every test program: a headless QApplication on the GUI thread, then the tests,
// with their scratch folders inside one folder of the run.
#include <gtest/gtest.h>

#include "platform/win/MsgBox.h"
#include "support/TempFolder.h"

#include <QApplication>

#include <cstdlib>
#include <optional>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The project's own font set, whatever else the machine has installed.
    setenv("FONTCONFIG_FILE", TELVARO_TEST_FONTS, 1);
    ::testing::InitGoogleTest(&argc, argv);
    // Death tests re-run the program instead of forking a process that holds Qt's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A death test's child runs inside its parent's run folder, which the parent removes.
    std::optional<CRunFolder> run;
    if (GTEST_FLAG_GET(internal_run_death_test).empty())
        run.emplace();
    QApplication app(argc, argv);
    // A box that a test did not expect fails it; a test that expects boxes records them
    // (CMsgBoxRecorder). The box is answered all the same, and never waits for a click.
    SetMessageBoxRecorder([](HWND, const std::string& sText, const std::string& sCaption, UINT uType) {
        ADD_FAILURE() << "unexpected message box \"" << sCaption << "\": " << sText;
        UINT uButtons = uType & 0x0F;
        return (uButtons == MB_YESNO || uButtons == MB_YESNOCANCEL) ? IDYES : IDOK;
    });
    return RUN_ALL_TESTS();
}
