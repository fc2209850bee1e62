/*
 * Turns the system clock, or a given millisecond count, into calendar fields; both clock functions
 * pass the current time to SystemTimeFromUnixMs.
 */
#include "platform/core/PlatTime.h"

#include <chrono>
#include <ctime>

void SystemTimeFromUnixMs(int64_t iMs, bool bLocal, SYSTEMTIME* pst)
{
    if (!pst)
        return;
    // Floor division so that moments before 1970 keep milliseconds in 0..999.
    int64_t iSeconds = iMs / 1000;
    int64_t iRest = iMs % 1000;
    // C++ division rounds toward zero: -1 ms gives 0 s and -1 ms, corrected here to -1 s and 999
    // ms, which is 23:59:59.999 on 1969-12-31 UTC.
    if (iRest < 0) {
        iRest += 1000;
        iSeconds--;
    }
    const time_t t = static_cast<time_t>(iSeconds);
    tm fields{};
    // A moment whose year does not fit in tm gives null, and every field is then zero.
    if (!(bLocal ? localtime_r(&t, &fields) : gmtime_r(&t, &fields))) {
        *pst = SYSTEMTIME{};
        return;
    }
    pst->wYear = static_cast<WORD>(fields.tm_year + 1900);
    pst->wMonth = static_cast<WORD>(fields.tm_mon + 1);
    pst->wDayOfWeek = static_cast<WORD>(fields.tm_wday);
    pst->wDay = static_cast<WORD>(fields.tm_mday);
    pst->wHour = static_cast<WORD>(fields.tm_hour);
    pst->wMinute = static_cast<WORD>(fields.tm_min);
    pst->wSecond = static_cast<WORD>(fields.tm_sec);
    pst->wMilliseconds = static_cast<WORD>(iRest);
}

namespace {

int64_t NowUnixMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

void GetSystemTime(SYSTEMTIME* pst)
{
    SystemTimeFromUnixMs(NowUnixMs(), false, pst);
}

void GetLocalTime(SYSTEMTIME* pst)
{
    SystemTimeFromUnixMs(NowUnixMs(), true, pst);
}
