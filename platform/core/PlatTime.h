// The system clock as calendar fields. Any thread.
#pragma once

#include "platform/core/PlatTypes.h"

#include <cstdint>

// Now, in UTC and in the local time zone (TZ).
void GetSystemTime(SYSTEMTIME* pst);
void GetLocalTime(SYSTEMTIME* pst);

// The fields of a moment given as milliseconds since 1970-01-01 00:00 UTC (negative before),
// in UTC or local time. wDayOfWeek counts from Sunday = 0.
void SystemTimeFromUnixMs(int64_t iMs, bool bLocal, SYSTEMTIME* pst);
