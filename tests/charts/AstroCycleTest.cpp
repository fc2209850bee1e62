#include "client/charts/AstroCycle.h"
#include "dio/UtilData.h"
#include "support/GdiProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

std::string Projected(double date, int row, int column)
{
    char text[16];
    FormatCycleDate(text, static_cast<int32_t>(std::trunc(ProjectCycleDate(date, row, column))));
    return text;
}

TEST(AstroCycle, TwelfthJanuary2009)
{
    char text[16];
    FormatCycleDate(text, 20090112);
    EXPECT_STREQ("09-01-12", text);
    const char* const first[4] = {"09-02-06", "09-02-10", "09-04-09", "09-03-11"};
    const char* const last[4] = {"09-07-17", "09-08-19", "10-10-26", "10-03-22"};
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(first[j], Projected(20090112, 0, j)) << j;
        EXPECT_EQ(last[j], Projected(20090112, 8, j)) << j;
    }
    EXPECT_EQ(0, g_nCycleDayCarry);
}

TEST(AstroCycle, YearEndsAndLeapYears)
{
    struct Case {
        double date;
        int row, column;
        const char* text;
    };
    const Case cases[] = {
        {20091220, 0, 0, "10-01-14"}, // into January of the next year
        {20111220, 0, 2, "12-03-16"}, // 107 days on, over February of a leap year
        {20121220, 0, 2, "13-03-17"}, // the same over a common February
        {19991220, 0, 2, "00-03-16"}, // the two-digit year 00 is a leap year
        {20091205, 0, 0, "09-12-30"}, // a December base stays in December
        {20090112, 42, 0, "09-02-06"}, // a row out of range counts as the first
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, Projected(c.date, c.row, c.column)) << c.date << " " << c.row << " " << c.column;
}

TEST(AstroCycle, CarryIsTakenOnce)
{
    ProjectCycleDate(20090112, 8, 2); // leaves six hundreds of days
    EXPECT_EQ(6, g_nCycleDayCarry);
    char text[16];
    FormatCycleDate(text, 20090164);
    EXPECT_STREQ("10-10-26", text);
    FormatCycleDate(text, 20090164);
    EXPECT_STREQ("09-03-05", text); // no carry the second time
}

TEST(AstroCycle, TableDrawsInsideItsFrame)
{
    FontScheme[9].m_bBold = 0;
    std::strcpy(FontScheme[9].m_szFace, "Tahoma");
    FontScheme[9].m_nSize = 12;
    ColorScheme[CLR_BACKGROUND] = RGB(0, 0, 0);
    ColorScheme[CLR_TITLE_TEXT] = RGB(200, 0, 0);
    ColorScheme[CLR_CAPTION] = RGB(255, 255, 0);
    CANVAS canvas(300, 200);
    RECT out {};
    AstroCycleTable(&out, canvas.hdc, 10, 20, 20090112);
    const int cw = 12 * 8 / 2 + 5, rh = 13;
    EXPECT_EQ(10, out.left);
    EXPECT_EQ(20, out.top);
    EXPECT_EQ(10 + 4 * cw - 2, out.right);
    EXPECT_EQ(20 + 11 * rh, out.bottom);
    const QImage image = canvas.Image();
    SaveTestPicture(image, "astro_cycle_table.png");
    EXPECT_EQ(QRect(out.left, out.top, out.right - out.left, out.bottom - out.top), BoxOfPixelsNotOf(image, qRgb(255, 255, 255)));
    EXPECT_EQ(qRgb(200, 0, 0), image.pixel(out.left, out.top + 50)); // the frame
    EXPECT_FALSE(PixelsOf(image, qRgb(255, 255, 0)).empty());         // the dates
    // The rows of dates stand where the table says: text in every row band.
    for (int row = 0; row < 11; ++row) {
        const QImage band = image.copy(out.left + 1, out.top + row * rh + 1, out.right - out.left - 2, rh - 1);
        EXPECT_FALSE(PixelsOf(band, qRgb(255, 255, 0)).empty()) << row;
    }
}

} // namespace
