/*
 * Projects a date forward by 36 cycle lengths and draws the results as a table of nine rows and
 * four columns. Dates travel as YYYYMMDD numbers whose day part may overrun its month;
 * ProjectCycleDate moves whole hundreds of days into g_nCycleDayCarry, and FormatCycleDate adds
 * them back, clears the carry and normalises the date. The two must therefore be called in pairs,
 * with no other projection or formatting between them.
 */
#include "client/charts/AstroCycle.h"

#include "client/shell/ViewServices.h"
#include "dio/UtilData.h"

#include <cmath>
#include <cstdio>
#include <cstring>

int32_t g_nCycleDayCarry = 0;

namespace {

const double kFibonacci[9] = {1, 2, 3, 5, 8, 13, 21, 34, 55};
const double kPeriods[4] = {25.2, 29.53, 87.97, 58.6};
const char* const kHeadings[4] = {"Sun", "Moon", "Mer2", "Mer1"};
const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int MonthLength(int year, int month)
{
    if (month == 2) {
        // FormatCycleDate passes two-digit years, so year 0 counts as a leap year, as 2000 was.
        const bool leap = year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
        return leap ? 29 : 28;
    }
    return kMonthDays[month - 1];
}

} // namespace

double ProjectCycleDate(double date, int row, int column)
{
    if (row < 0 || row > 8)
        row = 0;
    if (column < 0 || column > 3)
        column = 0;
    const double offset = std::sqrt(kFibonacci[row]) * kPeriods[column];
    const double day = std::fmod(std::trunc(date), 100.0);
    // Hundreds of days would spill into the month digits. For 20240115 with row 8 and column 2 the
    // offset is about 652.4, so the day is 667.4 and the carry 6; the result is 20240167.4 instead
    // of a number that reads as month 7.
    const int carry = static_cast<int>((day + offset) * 0.01);
    g_nCycleDayCarry = carry;
    return date + offset - carry * 100.0;
}

void FormatCycleDate(char* text, int32_t value)
{
    int month = (value % 10000) / 100;
    long day = (value % 10000) % 100 + 100L * g_nCycleDayCarry;
    g_nCycleDayCarry = 0;
    // Month 12 adds a year here, which the zero-month branch below takes off again.
    int year = (value / 10000) % 100 + month / 12;
    month %= 12;
    if (month == 0) {
        month = 12;
        year -= 1;
    }
    // A negative or odd value still ends in a calendar date.
    year = (year % 100 + 100) % 100;
    if (month < 0)
        month = 12 + month % 12;
    if (day < 1)
        day = 1;
    // Walks off one month at a time: day 667 from January of year 24 ends as "25-10-28".
    while (day > MonthLength(year, month)) {
        day -= MonthLength(year, month);
        if (++month > 12) {
            month = 1;
            year = (year + 1) % 100;
        }
    }
    // Year 0..99, month 1..12, day 1..31 here: two digits each.
    std::snprintf(text, 16, "%02u-%02u-%02u", unsigned(year) % 100u, unsigned(month) % 100u, unsigned(day) % 100u);
}

RECT AstroCycleTableRect(int left, int top)
{
    const int size = FontScheme[9].m_nSize;
    // Four columns and eleven rows: title, headings and nine dates. A font size of 12 gives
    // columns of 53 and rows of 13, so 210 by 143.
    return RECT {left, top, left + 4 * (size * 8 / 2 + 5) - 2, top + 11 * (size + 1)};
}

void AstroCycleTable(RECT* out, HDC hdc, int left, int top, double date)
{
    const FontSpec& spec = FontScheme[9];
    const int size = spec.m_nSize;
    HFONT font = CreateSchemeFont(9);
    // Column width and row height repeat the formulas of AstroCycleTableRect; change both together
    // or the text leaves the frame.
    const int cw = size * 8 / 2 + 5;
    const int rh = size + 1;

    HBRUSH brush = CreateSolidBrush(ColorScheme[CLR_BACKGROUND]);
    HPEN pen = CreatePen(PS_SOLID, 1, ColorScheme[CLR_TITLE_TEXT]);
    HFONT oldFont = SelectObject(hdc, font);
    HBRUSH oldBrush = SelectObject(hdc, brush);
    HPEN oldPen = SelectObject(hdc, pen);
    const COLORREF oldText = SetTextColor(hdc, ColorScheme[CLR_CAPTION]);
    const int oldMode = SetBkMode(hdc, TRANSPARENT);

    const RECT frame = AstroCycleTableRect(left, top);
    Rectangle(hdc, frame.left, frame.top, frame.right, frame.bottom);

    char text[16];
    FormatCycleDate(text, static_cast<int32_t>(std::trunc(date)));
    TextOut(hdc, left + static_cast<int>(cw * 1.5), top + 1, text, static_cast<int>(std::strlen(text)));
    for (int j = 0; j < 4; ++j)
        TextOut(hdc, left + size + j * cw, top + rh, kHeadings[j], static_cast<int>(std::strlen(kHeadings[j])));
    for (int row = 0; row < 9; ++row) {
        for (int j = 0; j < 4; ++j) {
            const double projected = ProjectCycleDate(date, row, j);
            FormatCycleDate(text, static_cast<int32_t>(std::trunc(projected)));
            TextOut(hdc, left + 2 + j * cw, top + rh * (2 + row), text, static_cast<int>(std::strlen(text)));
        }
    }

    SetBkMode(hdc, oldMode);
    SetTextColor(hdc, oldText);
    // The old objects go back into the context before the new ones are deleted, since a GDI object
    // must not be deleted while selected.
    SelectObject(hdc, oldPen);
    SelectObject(hdc, oldBrush);
    SelectObject(hdc, oldFont);
    DeleteObject(pen);
    DeleteObject(brush);
    DeleteObject(font);
    if (out != nullptr)
        *out = frame;
}
