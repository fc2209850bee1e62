/*
 * These tests replace what dialogs and screen grabbing get from the desktop with lambdas, so no
 * user or real picture is needed. Each setter returns the runner or source it replaced, which the
 * test keeps and installs again at the end because the setting outlives the test. Execute passes
 * the dialog object to the runner, which changes its fields in place and returns whether something
 * was chosen. The open dialog additionally turns down a choice that is not an existing file.
 */
#include "platform/forms/Dialogs.h"
#include "platform/win/Screen.h"
#include "support/TempFolder.h"

#include <string>

#include <gtest/gtest.h>

#include <QImage>

TEST(SaveDialogTest, FilterPairsAndTheTestRunner)
{
    TSaveDialog dialog(nullptr);
    // Descriptions and patterns alternate between the bars and pairs count from 1, so pair 2 is
    // "JPG" with "*.jpg;*.jpeg". Indexes 0 and 4 lie outside 1 to 3 and give empty strings.
    dialog.Filter = "PNG(*.PNG)|*.png|JPG|*.jpg;*.jpeg|Bitmap|*.bmp";
    EXPECT_EQ(dialog.FilterCount(), 3);
    EXPECT_EQ(dialog.FilterDescription(1), "PNG(*.PNG)");
    EXPECT_EQ(dialog.FilterPattern(2), "*.jpg;*.jpeg");
    EXPECT_EQ(dialog.FilterPattern(3), "*.bmp");
    EXPECT_EQ(dialog.FilterDescription(0), "");
    EXPECT_EQ(dialog.FilterPattern(4), "");
    // Three parts make one whole pair; the description without a pattern is not counted.
    dialog.Filter = "Odd|*.x|Dangling";
    EXPECT_EQ(dialog.FilterCount(), 1);
    dialog.Filter.clear();
    EXPECT_EQ(dialog.FilterCount(), 0);

    // The runner answers instead of the desktop's dialog, and is put back.
    int nAsked = 0;
    SaveDialogRunner fnOld = SetSaveDialogRunner([&](TSaveDialog& d) {
        nAsked++;
        d.FileName = "C:\\chosen.bmp";
        d.FilterIndex = 3;
        // True on the first call and false on the second, covering both accept and cancel.
        return nAsked == 1;
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, "C:\\chosen.bmp");
    EXPECT_EQ(dialog.FilterIndex, 3);
    EXPECT_FALSE(dialog.Execute());
    EXPECT_FALSE(SetSaveDialogRunner(fnOld) == nullptr);
}

TEST(ScreenTest, SourceGivesPictureAndSize)
{
    QImage picture(33, 21, QImage::Format_ARGB32);
    picture.fill(qRgba(10, 20, 30, 255));
    ScreenSource fnOld = SetScreenSource([&] { return picture; });
    const SIZE size = ScreenSize();
    EXPECT_EQ(size.cx, 33);
    EXPECT_EQ(size.cy, 21);
    const QImage shot = GrabScreen();
    EXPECT_EQ(shot.format(), QImage::Format_RGB32);
    EXPECT_EQ(shot.size(), QSize(33, 21));
    // The mask drops the top byte, so only red, green and blue are compared.
    EXPECT_EQ(shot.pixel(5, 5) & 0xFFFFFF, qRgb(10, 20, 30) & 0xFFFFFF);
    SetScreenSource(fnOld);
    // The real screen of the test platform has some size; its picture, when there is one,
    // has that size.
    const SIZE real = ScreenSize();
    const QImage realShot = GrabScreen();
    if (!realShot.isNull()) {
        EXPECT_EQ(realShot.size(), QSize(real.cx, real.cy));
    }
}

TEST(OpenDialogTest, OnlyAnExistingFileIsChosen)
{
    CTempFolder tmp;
    PutFile(tmp.Native("here.pio"), "x");
    TOpenDialog dialog(nullptr);
    std::string sChoice;
    OpenDialogRunner fnOld = SetOpenDialogRunner([&](TOpenDialog& d) {
        d.FileName = sChoice;
        return true;
    });
    sChoice = tmp.Program("here.pio");
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, sChoice);
    sChoice = tmp.Program("missing.pio");
    EXPECT_FALSE(dialog.Execute());
    sChoice = tmp.Program("");
    EXPECT_FALSE(dialog.Execute()) << "a folder is no file";
    SetOpenDialogRunner(fnOld);
}

TEST(ColorDialogTest, TheRunnerPicksTheColour)
{
    TColorDialog dialog(nullptr);
    dialog.Color = 0x00123456;
    unsigned uShown = 0;
    ColorDialogRunner fnOld = SetColorDialogRunner([&](TColorDialog& d) {
        uShown = d.Color;
        d.Color = 0x00ABCDEF;
        return true;
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(uShown, 0x00123456u);
    EXPECT_EQ(dialog.Color, 0x00ABCDEFu);
    SetColorDialogRunner([](TColorDialog&) { return false; });
    EXPECT_FALSE(dialog.Execute());
    SetColorDialogRunner(fnOld);
}
