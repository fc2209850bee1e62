/*
 * Steps a packed date-time by days, trading days or hours. The value holds the year from bit 20,
 * the month from bit 16, the day from bit 11, the hour from bit 6 and the minute below that.
 * IncDay and DecDay split it, carry over month and year ends and join it again. The other steps
 * build on these two, and the trading day steps recognise a refused date by its coming back
 * unchanged.
 */
#include "dio/DayStep.h"

unsigned MonthLength(unsigned uYear, unsigned uMonth)
{
    static const unsigned s_auDays[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    bool bLeap = (uYear % 4 == 0 && uYear % 100 != 0) || uYear % 400 == 0;
    return uMonth == 2 && bLeap ? 29 : s_auDays[uMonth - 1];
}

namespace {

// Splits the value into its date fields; false when the guards refuse it.
bool SplitDate(PackedDateTime t, unsigned* pYear, unsigned* pMonth, unsigned* pDay)
{
    unsigned uMinute = t & 0x3F;
    unsigned uHour = (t >> 6) & 0x1F;
    *pDay = (t >> 11) & 0x1F;
    *pMonth = (t >> 16) & 0xF;
    *pYear = t >> 20;
    return *pMonth >= 1 && *pMonth <= 12 && *pDay != 0 && uHour <= 23 && uMinute <= 59;
}

PackedDateTime JoinDate(PackedDateTime t, unsigned uYear, unsigned uMonth, unsigned uDay)
{
    // The mask 0x7FF keeps the low 11 bits, hour and minute, as they were.
    return (uYear << 20) | (uMonth << 16) | (uDay << 11) | (t & 0x7FF);
}

} // namespace

void IncDay(PackedDateTime* pTime)
{
    unsigned uYear, uMonth, uDay;
    if (!SplitDate(*pTime, &uYear, &uMonth, &uDay))
        return;
    if (++uDay > MonthLength(uYear, uMonth)) {
        uDay = 1;
        if (++uMonth > 12) {
            uMonth = 1;
            uYear = (uYear + 1) & 0xFFF;
        }
    }
    *pTime = JoinDate(*pTime, uYear, uMonth, uDay);
}

void DecDay(PackedDateTime* pTime)
{
    unsigned uYear, uMonth, uDay;
    if (!SplitDate(*pTime, &uYear, &uMonth, &uDay))
        return;
    if (--uDay == 0) {
        if (--uMonth == 0) {
            uMonth = 12;
            uYear = (uYear - 1) & 0xFFF;
        }
        // Looked up only after month and year have settled: 1 March 2024 falls to day 0, the month
        // becomes 2 and the day 29.
        uDay = MonthLength(uYear, uMonth);
    }
    *pTime = JoinDate(*pTime, uYear, uMonth, uDay);
}

bool IsTradingDay(PackedDateTime t)
{
    const int iWeekDay = GetWeekDay(t);
    return iWeekDay != 0 && iWeekDay != 6;
}

PackedDateTime LastTradingDay(PackedDateTime t)
{
    // At most two steps over a weekend; a refused value never changes.
    for (int i = 0; i < 7 && !IsTradingDay(t); i++) {
        const PackedDateTime tBefore = t;
        DecDay(&t);
        if (t == tBefore)
            break;
    }
    return t;
}

PackedDateTime TradingDayBefore(PackedDateTime t)
{
    const PackedDateTime tBefore = t;
    // Stepping before testing keeps the start day out: Monday gives Sunday, and LastTradingDay
    // goes on to Friday.
    DecDay(&t);
    return t == tBefore ? t : LastTradingDay(t);
}

PackedDateTime TradingDayAfter(PackedDateTime t)
{
    for (int i = 0; i < 7; i++) {
        const PackedDateTime tBefore = t;
        IncDay(&t);
        if (t == tBefore || IsTradingDay(t))
            break;
    }
    return t;
}

void ShiftHours(PackedDateTime* pTime, int iHours)
{
    int iHour = static_cast<int>(DateTimeHour(*pTime)) + iHours;
    // Hour 22 plus 5 is 27: one day forward, hour 3. A refused date stays put, yet its hour still
    // changes.
    while (iHour >= 24) {
        IncDay(pTime);
        iHour -= 24;
    }
    while (iHour < 0) {
        DecDay(pTime);
        iHour += 24;
    }
    *pTime = (*pTime & ~PackedDateTime(0x7C0)) | static_cast<PackedDateTime>(iHour) << 6;
}
