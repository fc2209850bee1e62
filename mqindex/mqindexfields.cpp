// Bar-field, position, date and time built-ins: they read the current bar, its place in the
// series or the clock; only T0TOTIME and TIMETOT0 evaluate an argument.
#include "mqindex/mqindexbuiltins.h"

#include "include/systoolh.h"

#include <cstddef>
#include <ctime>

namespace {

const BarRecord& CurrentBar(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    CheckCall(ppp, pifp, 0);
    return ppp->pData[ppp->uPosition];
}

// A field of the current bar: a price over the price divisor, or a float as stored.
double Field(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp, size_t nOffset, bool bPrice)
{
    CheckCall(ppp, pifp, 0);
    return ReadBarField(ppp, ppp->uPosition, static_cast<UINT>(nOffset), bPrice);
}

// Dates count years from 1900: 2006-01-01 is 1060101.
double DateNumber(int iYear, int iMonth, int iDay)
{
    return iYear * 10000.0 + iMonth * 100.0 + iDay - 19000000.0;
}

// The argument truncated and taken as an unsigned 32-bit number; false when it is invalid.
bool TimeArgument(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp, UINT* puValue)
{
    CheckCall(ppp, pifp, 1);
    return Low32Argument(EvaluateArgument(ppp, pifp), puValue);
}

std::tm LocalNow()
{
    std::time_t now = std::time(nullptr);
    std::tm tmNow {};
    localtime_r(&now, &tmNow);
    return tmNow;
}

} // namespace

double EvalClose(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return Field(ppp, pifp, offsetof(BarRecord, m_uClose), true);
}

double EvalOpen(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return Field(ppp, pifp, offsetof(BarRecord, m_uOpen), true);
}

double EvalHigh(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return Field(ppp, pifp, offsetof(BarRecord, m_uHigh), true);
}

double EvalLow(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return Field(ppp, pifp, offsetof(BarRecord, m_uLow), true);
}

double EvalSettle(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return Field(ppp, pifp, offsetof(BarRecord, m_uSettle), true);
}

double EvalVol(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return Field(ppp, pifp, offsetof(BarRecord, m_fVolume), false);
}

double EvalAmount(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return Field(ppp, pifp, offsetof(BarRecord, m_fAmount), false);
}

bool GetBarField(FunctionEvaluator pfn, BYTE* pbyOffset, bool* pbPrice)
{
    struct BAR_FIELD {
        FunctionEvaluator pfn;
        size_t nOffset;
        bool bPrice;
    };
    static const BAR_FIELD aFields[] = {
        { EvalClose, offsetof(BarRecord, m_uClose), true },
        { EvalOpen, offsetof(BarRecord, m_uOpen), true },
        { EvalHigh, offsetof(BarRecord, m_uHigh), true },
        { EvalLow, offsetof(BarRecord, m_uLow), true },
        { EvalSettle, offsetof(BarRecord, m_uSettle), true },
        { EvalVol, offsetof(BarRecord, m_fVolume), false },
        { EvalAmount, offsetof(BarRecord, m_fAmount), false },
    };
    for (const BAR_FIELD& field : aFields) {
        if (field.pfn == pfn) {
            *pbyOffset = static_cast<BYTE>(field.nOffset);
            *pbPrice = field.bPrice;
            return true;
        }
    }
    return false;
}

double EvalIsUp(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    const BarRecord& bar = CurrentBar(ppp, pifp);
    return bar.m_uOpen < bar.m_uClose ? 1.0 : 0.0;
}

double EvalIsEqual(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    const BarRecord& bar = CurrentBar(ppp, pifp);
    return bar.m_uClose == bar.m_uOpen ? 1.0 : 0.0;
}

double EvalIsDown(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    const BarRecord& bar = CurrentBar(ppp, pifp);
    return bar.m_uClose < bar.m_uOpen ? 1.0 : 0.0;
}

double EvalIsLastBar(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    CheckCall(ppp, pifp, 0);
    return ppp->uPosition == ppp->uDataCount - 1 ? 1.0 : 0.0;
}

double EvalBarPos(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    CheckCall(ppp, pifp, 0);
    return ppp->uPosition + 1.0;
}

double EvalBarStatus(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    CheckCall(ppp, pifp, 0);
    if (ppp->uPosition == 0)
        return 1.0;
    return ppp->uPosition == ppp->uDataCount - 1 ? 2.0 : 0.0;
}

// The optional argument is accepted and never evaluated.
double EvalBarsCount(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    CheckCall(ppp, pifp, pifp ? 1 : 0);
    return ppp->uDataCount;
}

double EvalDate(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    PackedDateTime t = CurrentBar(ppp, pifp).m_tTime;
    return DateNumber(DateTimeYear(t), DateTimeMonth(t), DateTimeDay(t));
}

double EvalTime(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    PackedDateTime t = CurrentBar(ppp, pifp).m_tTime;
    return DateTimeHour(t) * 10000.0 + DateTimeMinute(t) * 100.0;
}

double EvalTime0(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    PackedDateTime t = CurrentBar(ppp, pifp).m_tTime;
    return DateTimeHour(t) * 3600.0 + DateTimeMinute(t) * 60.0;
}

double EvalYear(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return DateTimeYear(CurrentBar(ppp, pifp).m_tTime);
}

double EvalMonth(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return DateTimeMonth(CurrentBar(ppp, pifp).m_tTime);
}

double EvalDay(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return DateTimeDay(CurrentBar(ppp, pifp).m_tTime);
}

double EvalHour(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return DateTimeHour(CurrentBar(ppp, pifp).m_tTime);
}

double EvalMinute(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return DateTimeMinute(CurrentBar(ppp, pifp).m_tTime);
}

double EvalWeekDay(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    return GetWeekDay(CurrentBar(ppp, pifp).m_tTime);
}

double EvalCurrentDate(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    CheckCall(ppp, pifp, 0);
    std::tm now = LocalNow();
    return DateNumber(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
}

double EvalCurrentTime(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    CheckCall(ppp, pifp, 0);
    std::tm now = LocalNow();
    return now.tm_hour * 10000.0 + now.tm_min * 100.0 + now.tm_sec;
}

double EvalT0ToTime(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    UINT s;
    if (!TimeArgument(ppp, pifp, &s))
        return 0.0;
    return (s / 3600) * 10000.0 + ((s % 3600) / 60) * 100.0 + s % 60;
}

double EvalTimeToT0(CMqIndexHelper* ppp, CMqIndexFunctionParam* pifp)
{
    UINT t;
    if (!TimeArgument(ppp, pifp, &t))
        return 0.0;
    return (t / 10000) * 3600.0 + ((t % 10000) / 100) * 60.0 + t % 100;
}
