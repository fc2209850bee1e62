// The astro-cycle date table: from one bar's date, 36 future dates at the square roots of
// the Fibonacci numbers 1 to 55 times four planetary periods, printed as "YY-MM-DD".
#pragma once

#include "platform/gdi/Gdi.h"

#include <cstdint>

// Hundreds of days ProjectCycleDate left over for the next FormatCycleDate.
extern int32_t g_nCycleDayCarry;

// Date (YYYYMMDD) projected by sqrt(Fibonacci[row]) periods of the column; the day part
// of the result may run past its month; whole hundreds of it go to g_nCycleDayCarry.
double ProjectCycleDate(double date, int row, int column);

// "YY-MM-DD" of a YYYYMMDD value plus the carried hundreds of days; clears the carry.
// text must hold at least 16 bytes.
void FormatCycleDate(char* text, int32_t date);

// The table's rectangle with its top-left corner at left, top.
RECT AstroCycleTableRect(int left, int top);

// Draws the table with its top-left corner at left, top; *out receives its rectangle.
void AstroCycleTable(RECT* out, HDC hdc, int left, int top, double date);
