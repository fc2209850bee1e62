// Stepping a packed date-time one calendar day forward or back in place.
#pragma once

#include "include/systoolh.h"

// Days of a month (1-12) of the Gregorian calendar.
unsigned MonthLength(unsigned uYear, unsigned uMonth);

// Both leave the value as it is when its month is not 1-12, its day is 0, its hour is above
// 23 or its minute above 59. Hour and minute never change.
void IncDay(PackedDateTime* pTime);
void DecDay(PackedDateTime* pTime);

// Monday to Friday.
bool IsTradingDay(PackedDateTime t);
// The date itself when it is a trading day, else the last trading day before it; the time
// of day stays. A value DecDay cannot step is returned as it is.
PackedDateTime LastTradingDay(PackedDateTime t);
// The last trading day strictly before the date; the first strictly after it. A value the day
// step cannot move is returned as it is.
PackedDateTime TradingDayBefore(PackedDateTime t);
PackedDateTime TradingDayAfter(PackedDateTime t);

// Adds iHours to the hour, stepping the date a day for every 24 hours it leaves 0..23;
// the minute never changes.
void ShiftHours(PackedDateTime* pTime, int iHours);
