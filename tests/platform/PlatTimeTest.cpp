#include "platform/core/PlatTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

// Found by argument lookup, so in the namespace of SYSTEMTIME.
static bool operator==(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDayOfWeek == b.wDayOfWeek && a.wDay == b.wDay &&
           a.wHour == b.wHour && a.wMinute == b.wMinute && a.wSecond == b.wSecond &&
           a.wMilliseconds == b.wMilliseconds;
}

static void PrintTo(const SYSTEMTIME& s, std::ostream* os)
{
    *os << s.wYear << "-" << s.wMonth << "-" << s.wDay << " (" << s.wDayOfWeek << ") " << s.wHour << ":"
        << s.wMinute << ":" << s.wSecond << "." << s.wMilliseconds;
}

namespace {

struct TIMECASE {
    int64_t iMs;
    SYSTEMTIME st; // year, month, day of week, day, hour, minute, second, ms
};

// Sets TZ for the scope and puts the old value back.
class CTimeZone {
public:
    explicit CTimeZone(const char* szZone)
    {
        if (const char* szOld = std::getenv("TZ"))
            m_sOld = szOld;
        setenv("TZ", szZone, 1);
        tzset();
    }
    ~CTimeZone()
    {
        if (m_sOld)
            setenv("TZ", m_sOld->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_sOld;
};

} // namespace

TEST(PlatTimeTest, FieldsOfKnownMoments)
{
    const TIMECASE aCases[] = {
        {0, {1970, 1, 4, 1, 0, 0, 0, 0}},
        // 2024 is a leap year: the last millisecond of 29 February.
        {1709251199999, {2024, 2, 4, 29, 23, 59, 59, 999}},
        // 15:59:59 and 16:00 UTC, the turn of the day at UTC+8.
        {1765555199000, {2025, 12, 5, 12, 15, 59, 59, 0}},
        {1765555200000, {2025, 12, 5, 12, 16, 0, 0, 0}},
        // Before 1970 the milliseconds still count up within the second.
        {-1, {1969, 12, 3, 31, 23, 59, 59, 999}},
    };
    for (const TIMECASE& c : aCases) {
        SCOPED_TRACE(c.iMs);
        SYSTEMTIME st{};
        SystemTimeFromUnixMs(c.iMs, false, &st);
        EXPECT_EQ(st, c.st);
    }
}

TEST(PlatTimeTest, LocalTimeFollowsTheTimeZone)
{
    CTimeZone zone("CST-8"); // UTC+8 without daylight saving
    SYSTEMTIME st{};
    SystemTimeFromUnixMs(1765555200000, true, &st); // 16:00 UTC: midnight of the next day
    EXPECT_EQ(st, (SYSTEMTIME{2025, 12, 6, 13, 0, 0, 0, 0}));

    SYSTEMTIME stUtc{};
    SYSTEMTIME stLocal{};
    GetSystemTime(&stUtc);
    GetLocalTime(&stLocal);
    const int iUtcMinutes = stUtc.wHour * 60 + stUtc.wMinute;
    const int iLocalMinutes = stLocal.wHour * 60 + stLocal.wMinute;
    // Eight hours apart, allowing for the minute turning between the two calls.
    const int iDiff = ((iLocalMinutes - iUtcMinutes) % 1440 + 1440) % 1440;
    EXPECT_TRUE(iDiff == 480 || iDiff == 481) << iDiff;
}

TEST(PlatTimeTest, SystemTimeIsNowInUtc)
{
    using namespace std::chrono;
    const int64_t iBefore = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    SYSTEMTIME st{};
    GetSystemTime(&st);
    const int64_t iAfter = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    tm fields{};
    fields.tm_year = st.wYear - 1900;
    fields.tm_mon = st.wMonth - 1;
    fields.tm_mday = st.wDay;
    fields.tm_hour = st.wHour;
    fields.tm_min = st.wMinute;
    fields.tm_sec = st.wSecond;
    const int64_t iGot = int64_t(timegm(&fields)) * 1000 + st.wMilliseconds;
    EXPECT_GE(iGot, iBefore);
    EXPECT_LE(iGot, iAfter);
}
