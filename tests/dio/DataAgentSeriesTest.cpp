// The series of the data agents over demo trees, checked bar by bar against a reference
// built here from the cache files and the live snapshot: history from the bar files,
// today's minute bars from the trend (the opening point and the first minute in bar 0,
// bars stamped at the end of their minute, flat bars up to the current minute, volumes in
// the history's unit), today's day-based bar from the snapshot; across session breaks,
// days, weeks, months and quarters, while live quotes arrive, and over a change of trading
// day.
#include "AgentFixture.h"

#include "dio/CachePath.h"
#include "dio/MarketData.h"
#include "platform/core/PlatFile.h"
#include "tools/demogen/DemoFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>

namespace {

// Flag bits handed to CDataAgent::PutRealData. The live test sets TRADE on every quote and adds at
// most one of the other two; a quote with neither side has its volume split in halves between ask
// and bid.
enum : DWORD { TRADE = 0x100, AT_ASK = 0x200, AT_BID = 0x400 };

// What the reference knows of an instrument.
struct Instrument {
    // The row and the class are copies taken when Describe runs, while pMarket points at the live
    // market. Whatever changes with the clock must be read through pMarket. fUnit is the divisor
    // that turns stored volumes into the units the bars show.
    STKPTR stock;
    TMarketData* pMarket;
    NameTableRow row;
    MarketClassInfo cls;
    int iClass;
    int iKind;
    float fUnit;
};

// The stock needs a name row, since the result of GetNameRow is dereferenced at once. A volume
// unit of 0 becomes 1, so the later divisions by fUnit leave such volumes as they are.
Instrument Describe(STKPTR stock)
{
    Instrument inst;
    inst.stock = stock;
    inst.pMarket = g_apMarkets[stock.m_byMarket];
    inst.row = *GetNameRow(stock);
    inst.iClass = inst.row.m_byClass;
    inst.cls = inst.pMarket->m_sInfo.m_aClasses[inst.iClass];
    inst.iKind = inst.pMarket->m_sInfo.m_byKind;
    inst.fUnit = inst.row.m_uVolumeUnit ? static_cast<float>(inst.row.m_uVolumeUnit) : 1.0f;
    return inst;
}

// By value: the records are packed, and a reference to one of their fields is not allowed.
DWORD Max(DWORD a, DWORD b)
{
    return a > b ? a : b;
}

DWORD Min(DWORD a, DWORD b)
{
    return a < b ? a : b;
}

// Decides how amounts are combined. For these two kinds the amount is turnover and adds up over
// bars; for the others it is treated as a level, such as open interest, where the latest value
// counts.
bool IsMoney(const Instrument& inst)
{
    return inst.iKind == 1 || inst.iKind == 6;
}

// Reads a cache file as an optional header followed by packed records. A path that can't be built,
// a file that can't be read or one shorter than the header gives an empty vector. The integer
// division drops an incomplete record at the end: 100 bytes of 32-byte records without a header
// give 3.
template <class T>
std::vector<T> ReadRecords(const Instrument& inst, const char* szFolder, const char* szSuffix, size_t nHeader = 0,
                           void* pHeader = nullptr)
{
    char szPath[MAX_PATH_LEN];
    std::string bytes;
    if (!StockFilePath(szPath, inst.pMarket->m_sInfo, szFolder, inst.row.m_szCode, szSuffix) || !ReadWholeFile(szPath, &bytes)
        || bytes.size() < nHeader)
        return {};
    // Reached only once the length is known to cover the header. On the early return the caller's
    // header is untouched, so a caller that compares its fields must zero it first.
    if (pHeader)
        std::memcpy(pHeader, bytes.data(), nHeader);
    std::vector<T> records((bytes.size() - nHeader) / sizeof(T));
    std::memcpy(static_cast<void*>(records.data()), bytes.data() + nHeader, records.size() * sizeof(T));
    return records;
}

bool IsWeekday(PackedDateTime t)
{
    int d = GetWeekDay(t);
    return d != 0 && d != 6;
}

// A weekday alone isn't enough: the class must also carry today's date. Both sides are cut to the
// date, so the time of day plays no part.
bool TradesToday(const Instrument& inst)
{
    const TMarketData* pMarket = inst.pMarket;
    return IsWeekday(pMarket->m_sToday) && DateTimeDate(pMarket->m_asClassDate[inst.iClass]) == DateTimeDate(pMarket->m_sToday);
}

// The day the current trend belongs to. Without trading today it steps back at least one day and
// on over the weekend: Saturday 9 March 2024 gives Friday 8 March, and a Monday whose class still
// has an older date gives the Friday before.
PackedDateTime TradingDay(const Instrument& inst)
{
    PackedDateTime t = DateTimeDate(inst.pMarket->m_sToday);
    if (TradesToday(inst))
        return t;
    do
        DecDay(&t);
    while (!IsWeekday(t));
    return t;
}

// The trend point of the current minute.
int PointNow(const Instrument& inst)
{
    // Point 0 is the opening point, so the minute at grid index k belongs to point k + 1 and the
    // last point has the index iMinutes. With a grid from minute 570 to 899, minute 569 gives 0
    // and minute 900 gives iMinutes.
    std::vector<int> grid = MinuteGrid(inst.cls);
    int iMinutes = static_cast<int>(grid.size());
    // When today is no trading day the trend on hand is that of a finished day, so its last point
    // counts as the current one.
    if (!TradesToday(inst))
        return iMinutes;
    int m = inst.pMarket->m_wCurrentMinute;
    if (m < grid.front())
        return 0;
    if (m >= grid.back() + 1)
        return iMinutes;
    return inst.pMarket->MinuteIndex(m, inst.iClass) + 1;
}

// A group's bar: the first bar's open, the last bar's time, close and settlement, the
// extremes, the volume summed, the amount summed when it is money and else the last.
BarRecord Combine(const std::vector<BarRecord>& group, const Instrument& inst)
{
    // The open stays that of the first bar because the loop leaves it alone. The group must not be
    // empty; Group flushes only groups that hold a bar.
    BarRecord bar = group.front();
    for (size_t i = 1; i < group.size(); i++) {
        const BarRecord& next = group[i];
        bar.m_tTime = next.m_tTime;
        bar.m_uClose = next.m_uClose;
        bar.m_uHigh = Max(bar.m_uHigh, next.m_uHigh);
        bar.m_uLow = Min(bar.m_uLow, next.m_uLow);
        bar.m_fVolume = bar.m_fVolume + next.m_fVolume;
        // Turnover is summed, while a level takes the value of the newest bar. Amounts 500 and 520
        // give 1020 for a money instrument and 520 for a future.
        bar.m_fAmount = IsMoney(inst) ? bar.m_fAmount + next.m_fAmount : static_cast<float>(next.m_fAmount);
        bar.m_uSettle = next.m_uSettle;
    }
    return bar;
}

// Groups consecutive bars while joins(first bar of the group, bars in it, next bar) holds.
std::vector<BarRecord> Group(const std::vector<BarRecord>& bars, const Instrument& inst,
                             const std::function<bool(const BarRecord&, size_t, const BarRecord&)>& joins,
                             size_t* pLastGroup = nullptr)
{
    // One pass in input order: a bar that doesn't join closes the group and starts the next. The
    // bar handed to joins as its first argument is the newest one in the group, so a rule on dates
    // compares neighbours.
    std::vector<BarRecord> out;
    std::vector<BarRecord> group;
    for (const BarRecord& bar : bars) {
        if (!group.empty() && !joins(group.back(), group.size(), bar)) {
            out.push_back(Combine(group, inst));
            group.clear();
        }
        group.push_back(bar);
    }
    // Tells the caller how full the last group is, 0 for empty input. Twelve bars in groups of
    // five leave 5, 5 and 2, and the result is 2.
    if (pLastGroup)
        *pLastGroup = group.size();
    if (!group.empty())
        out.push_back(Combine(group, inst));
    return out;
}

// Groups by count, not by the clock, so a group can run across a break in the session but not into
// another date. With n = 7, a day of 240 bars gives 34 full groups and one of 2. Bars stamped
// 24:00 must still carry their own day here, or the day's last bar would be split off.
std::vector<BarRecord> GroupMinutes(const std::vector<BarRecord>& bars, const Instrument& inst, size_t n)
{
    return Group(bars, inst, [n](const BarRecord& last, size_t count, const BarRecord& next) {
        return count < n && DateTimeDate(last.m_tTime) == DateTimeDate(next.m_tTime);
    });
}

// Two days share a period exactly when their keys are equal. Any type other than week and month is
// keyed as a quarter, so minute and day periods must not come here.
int64_t CalendarKey(UINT uType, PackedDateTime t)
{
    unsigned y = DateTimeYear(t), m = DateTimeMonth(t);
    if (uType == DA_WEEK)
        return DateTimeDate(GetWeekEnd(DateTimeDate(t)));
    // The year is part of the key, so the same month of two years differs: December 2023 gives
    // 24288 and January 2024 gives 24289. For quarters, March 2024 gives 8096 and April 8097.
    return uType == DA_MONTH ? y * 12 + m : y * 4 + (m - 1) / 3;
}

// History of the agent's period from the base file, per 32-byte bar as stored.
std::vector<BarRecord> History(const Instrument& inst, UINT uType, UINT uN, bool* pComplete)
{
    *pComplete = true;
    std::vector<BarRecord> bars;
    if (uType == DA_MINUTE) {
        // Takes the coarsest base file whose bars divide the period. N = 120 comes from two hour
        // bars; N = 90 isn't a multiple of 60 but is one of 5, so it takes 18 five-minute bars; N
        // = 7 takes seven one-minute bars.
        const char* szFolder = uN % 60 == 0 ? "hour" : uN % 5 == 0 ? "min" : "min1";
        const char* szSuffix = uN % 60 == 0 ? ".hr" : uN % 5 == 0 ? ".min" : ".m1";
        size_t n = uN % 60 == 0 ? uN / 60 : uN % 5 == 0 ? uN / 5 : uN;
        bars = GroupMinutes(ReadRecords<BarRecord>(inst, szFolder, szSuffix), inst, n);
    } else {
        std::vector<BarRecord> days = ReadRecords<BarRecord>(inst, "day", ".day");
        if (uType == DA_DAY) {
            size_t iLast = 0;
            // Days are grouped by count from the start of the file, so the last group may be
            // short. Twelve stored days with N = 5 end in a group of 2, which is reported as
            // incomplete and tells Series to let today's bar join it.
            bars = Group(days, inst, [uN](const BarRecord&, size_t count, const BarRecord&) { return count < uN; }, &iLast);
            *pComplete = iLast == uN || days.empty();
        } else {
            // Calendar periods leave *pComplete true. For them Series compares calendar keys to
            // find out whether today belongs to the last bar.
            bars = Group(days, inst, [uType](const BarRecord& last, size_t, const BarRecord& next) {
                return CalendarKey(uType, last.m_tTime) == CalendarKey(uType, next.m_tTime);
            });
        }
    }
    // The unit is applied after grouping, so the sums are made in stored units. For kinds 2 and 7
    // the amount is scaled like the volume; for other kinds it stays as stored.
    for (BarRecord& bar : bars) {
        bar.m_fVolume = bar.m_fVolume / inst.fUnit;
        if (inst.iKind == 2 || inst.iKind == 7)
            bar.m_fAmount = bar.m_fAmount / inst.fUnit;
    }
    return bars;
}

// Today's 1-minute bars from trend points.
std::vector<BarRecord> TodayMinutes(const Instrument& inst, const std::vector<TrendRecord>& points)
{
    std::vector<int> grid = MinuteGrid(inst.cls);
    // The number of minutes begun so far, or the whole grid on a day without trading. The minute
    // index comes from the live market and not from inst.cls, because that copy stands still while
    // the tests move the clock.
    size_t s = TradesToday(inst) ? inst.pMarket->m_sInfo.m_aClasses[inst.iClass].m_wMinuteIndex + 1u : grid.size();
    // Points 0 to s cover s minutes, as the opening point adds one; later points are left out.
    // With s = 3, up to four points make three bars.
    size_t c = std::min(points.size(), s + 1);
    std::vector<BarRecord> bars;
    if (c == 0)
        return bars;
    auto bar = [](const TrendRecord& point) {
        BarRecord b {};
        b.m_uOpen = point.m_uOpen;
        b.m_uClose = point.m_uPrice;
        b.m_uHigh = point.m_uHigh;
        b.m_uLow = point.m_uLow;
        b.m_fVolume = point.m_fVolume;
        b.m_fAmount = point.m_fAmount;
        return b;
    };
    // The opening point stands alone as bar 0 until the first minute has a point. Then that
    // minute's bar replaces it, keeping the opening point's open and the extremes of both. Point i
    // thus ends up in bar i - 1.
    bars.push_back(bar(points[0]));
    if (c > 1) {
        BarRecord first = bar(points[1]);
        first.m_uOpen = points[0].m_uOpen;
        first.m_uHigh = Max(points[0].m_uHigh, points[1].m_uHigh);
        first.m_uLow = Min(points[0].m_uLow, points[1].m_uLow);
        bars[0] = first;
    }
    for (size_t i = 2; i < c; i++)
        bars.push_back(bar(points[i]));
    // Minutes begun without a point get a flat bar at the last close. The copy keeps the
    // cumulative volume too, so the subtraction further down gives such a bar a volume of 0; the
    // filling therefore has to come first.
    while (bars.size() < s) {
        BarRecord flat = bars.back();
        flat.m_uOpen = flat.m_uHigh = flat.m_uLow = flat.m_uClose;
        bars.push_back(flat);
    }
    bars.resize(s);
    PackedDateTime tDay = TradingDay(inst);
    // The loop below overwrites the cumulative figures in place, and each bar needs the original
    // figure of the bar before it. Cumulative volumes 100, 250, 250 become 100, 150, 0, and with a
    // unit of 100 they show as 1, 1.5 and 0.
    std::vector<float> volumes, amounts;
    for (const BarRecord& b : bars) {
        volumes.push_back(b.m_fVolume);
        amounts.push_back(b.m_fAmount);
    }
    for (size_t k = 0; k < s; k++) {
        int iEnd = grid[k] + 1; // the end of the minute; 24:00 stays for the caller
        // Builds the stamp from the date, the hour shifted by six bits and the minute. Grid minute
        // 570 ends at 571 and is stamped 9:31. Grid minute 1439 gives hour 24 of the same day,
        // which Series turns into the next date after the grouping is done.
        bars[k].m_tTime = tDay | static_cast<PackedDateTime>(iEnd / 60) << 6 | static_cast<PackedDateTime>(iEnd % 60);
        // Bar 0 has no predecessor and keeps everything traded up to the end of the first minute.
        // Amounts that aren't money are levels, so they are not subtracted.
        if (k > 0) {
            bars[k].m_fVolume = volumes[k] - volumes[k - 1];
            if (IsMoney(inst))
                bars[k].m_fAmount = amounts[k] - amounts[k - 1];
        }
        bars[k].m_fVolume = bars[k].m_fVolume / inst.fUnit;
        if (inst.iKind == 2 || inst.iKind == 7)
            bars[k].m_fAmount = bars[k].m_fAmount / inst.fUnit;
    }
    return bars;
}

// The agent's whole series.
std::vector<BarRecord> Series(const Instrument& inst, UINT uType, UINT uN, const std::vector<TrendRecord>& points)
{
    bool bComplete;
    std::vector<BarRecord> bars = History(inst, uType, uN, &bComplete);
    PackedDateTime u = TradingDay(inst);
    const RealDataRecord& real = inst.pMarket->m_pRealData[inst.stock.m_wRow];
    // Today's part is added only while the history ends no later than the start of today. A stored
    // minute bar from today has a time after midnight, compares greater than u and stops the
    // addition, so its minutes don't appear twice.
    if (TradesToday(inst) && !points.empty() && (bars.empty() || bars.back().m_tTime <= u)) {
        if (uType == DA_MINUTE) {
            // Today's minutes are grouped on their own and then appended, so a short last group of
            // the history isn't filled up with bars of today.
            std::vector<BarRecord> today = GroupMinutes(TodayMinutes(inst, points), inst, uN);
            bars.insert(bars.end(), today.begin(), today.end());
        } else if (real.m_uLast != 0) {
            // A snapshot may have a last price but no extremes yet. The last price stands in,
            // because a low of 0 would win every minimum.
            DWORD uHigh = real.m_uHigh ? real.m_uHigh : real.m_uLast;
            DWORD uLow = real.m_uLow ? real.m_uLow : real.m_uLast;
            bool bUnitAmount = inst.iKind == 2 || inst.iKind == 7;
            // Today extends the last bar if an N-day group still has room or the calendar period
            // is the same. A full N-day group and the plain day period start a new bar. On Monday
            // 4 March 2024 the week's bar is new, while the month's and quarter's bars go on if
            // the history reaches into March.
            bool bSamePeriod = !bars.empty()
                && ((uType == DA_DAY && uN > 1 && !bComplete)
                    || (uType != DA_DAY && CalendarKey(uType, bars.back().m_tTime) == CalendarKey(uType, u)));
            if (bSamePeriod) {
                BarRecord& last = bars.back();
                float fLastVolume = last.m_fVolume;
                float fLastAmount = last.m_fAmount;
                last.m_tTime = u;
                last.m_uHigh = Max(last.m_uHigh, uHigh);
                last.m_uLow = Min(last.m_uLow, uLow);
                last.m_uClose = real.m_uLast;
                // The history is already divided by the unit, so only the snapshot's figure is
                // divided here. With 30 in the bar, a snapshot volume of 1200 and a unit of 100,
                // the bar shows 42.
                last.m_fVolume = real.m_fVolume / inst.fUnit + fLastVolume;
                // The sum belongs to the second branch of the conditional alone. For kinds 2 and 7
                // today's level replaces the stored one.
                last.m_fAmount = bUnitAmount ? real.m_fAmount / inst.fUnit : real.m_fAmount + fLastAmount;
            } else {
                BarRecord bar {};
                bar.m_tTime = u;
                bar.m_uOpen = real.m_uOpen ? real.m_uOpen : real.m_uLast;
                bar.m_uHigh = uHigh;
                bar.m_uLow = uLow;
                bar.m_uClose = real.m_uLast;
                bar.m_fVolume = real.m_fVolume / inst.fUnit;
                bar.m_fAmount = bUnitAmount ? real.m_fAmount / inst.fUnit : real.m_fAmount;
                bars.push_back(bar);
            }
        }
    }
    // Stamps are normalised last, since grouping and period checks need each bar on its own
    // trading date. Day-based bars lose their time; a minute bar at 24:00 on 6 March becomes 0:00
    // on 7 March.
    for (BarRecord& bar : bars) {
        PackedDateTime t = bar.m_tTime;
        if (uType != DA_MINUTE) {
            t = DateTimeDate(t);
        } else if (DateTimeHour(t) == 24) {
            t = DateTimeDate(t) | DateTimeMinute(t);
            IncDay(&t);
        }
        bar.m_tTime = t;
    }
    return bars;
}

// The agents and the reference may add floats in a different order, so volumes and amounts can't
// be compared exactly. The tolerance is relative, 2 at a value of 200000, and stays at 1e-5 for
// values up to 1.
bool Near(float a, float b)
{
    return std::fabs(a - b) <= 1e-5f * std::max({ 1.0f, std::fabs(a), std::fabs(b) });
}

std::string Describe(const BarRecord& bar)
{
    std::ostringstream os;
    os << "time " << DateTimeYear(bar.m_tTime) << "-" << DateTimeMonth(bar.m_tTime) << "-" << DateTimeDay(bar.m_tTime) << " "
       << DateTimeHour(bar.m_tTime) << ":" << DateTimeMinute(bar.m_tTime) << " o " << bar.m_uOpen << " h " << bar.m_uHigh
       << " l " << bar.m_uLow << " c " << bar.m_uClose << " v " << bar.m_fVolume << " a " << bar.m_fAmount;
    return os.str();
}

::testing::AssertionResult SameBars(const std::vector<BarRecord>& expected, int iAgent)
{
    // The count is compared first because the loop indexes expected up to the agent's count. Times
    // and prices must match exactly, volumes and amounts within Near. The settlement is not
    // compared.
    const BarRecord* pBars;
    UINT uCount;
    CDataAgent::FromIndex(iAgent)->GetItems(&pBars, &uCount);
    if (uCount != expected.size())
        return ::testing::AssertionFailure() << uCount << " bars, expected " << expected.size()
                                             << (expected.empty() ? "" : ", the last " + Describe(expected.back()));
    for (UINT i = 0; i < uCount; i++) {
        const BarRecord& a = pBars[i];
        const BarRecord& e = expected[i];
        if (a.m_tTime != e.m_tTime || a.m_uOpen != e.m_uOpen || a.m_uHigh != e.m_uHigh || a.m_uLow != e.m_uLow
            || a.m_uClose != e.m_uClose || !Near(a.m_fVolume, e.m_fVolume) || !Near(a.m_fAmount, e.m_fAmount))
            return ::testing::AssertionFailure() << "bar " << i << " of " << uCount << ": " << Describe(a) << ", expected "
                                                 << Describe(e);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SamePoints(const std::vector<TrendRecord>& expected, int iAgent)
{
    // Works like SameBars on trend points and adds the running sum of price times volume, which is
    // compared within the same tolerance.
    const TrendRecord* pPoints;
    UINT uCount;
    CDataAgent::FromIndex(iAgent)->GetItems(&pPoints, &uCount);
    if (uCount != expected.size())
        return ::testing::AssertionFailure() << uCount << " points, expected " << expected.size();
    for (UINT i = 0; i < uCount; i++) {
        const TrendRecord& a = pPoints[i];
        const TrendRecord& e = expected[i];
        if (a.m_uPrice != e.m_uPrice || a.m_uOpen != e.m_uOpen || a.m_uHigh != e.m_uHigh || a.m_uLow != e.m_uLow
            || !Near(a.m_fVolume, e.m_fVolume) || !Near(a.m_fAmount, e.m_fAmount) || !Near(a.m_fPriceVolume, e.m_fPriceVolume))
            return ::testing::AssertionFailure()
                << "point " << i << ": price " << a.m_uPrice << " vol " << a.m_fVolume << " amount " << a.m_fAmount << " pv "
                << a.m_fPriceVolume << ", expected " << e.m_uPrice << " " << e.m_fVolume << " " << e.m_fAmount << " "
                << e.m_fPriceVolume;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameTicks(const std::vector<TickRecord>& expected, int iAgent)
{
    // The volumes compared are those of single trades, so expected has to hold differences and not
    // the cumulative figures of the file. The unary plus in the message prints the side as a
    // number instead of a character.
    const TickRecord* pTicks;
    UINT uCount;
    CDataAgent::FromIndex(iAgent)->GetItems(&pTicks, &uCount);
    if (uCount != expected.size())
        return ::testing::AssertionFailure() << uCount << " ticks, expected " << expected.size();
    for (UINT i = 0; i < uCount; i++) {
        const TickRecord& a = pTicks[i];
        const TickRecord& e = expected[i];
        if (a.m_tTime != e.m_tTime || a.m_uPrice != e.m_uPrice || !Near(a.m_fVolume, e.m_fVolume)
            || !Near(a.m_fAmount, e.m_fAmount) || a.m_bySide != e.m_bySide)
            return ::testing::AssertionFailure() << "tick " << i << ": price " << a.m_uPrice << " vol " << a.m_fVolume
                                                 << " side " << +a.m_bySide << ", expected " << e.m_uPrice << " "
                                                 << e.m_fVolume << " " << +e.m_bySide;
    }
    return ::testing::AssertionSuccess();
}

// The day's trend as the agent should hold it, from the cache (limited to the current point).
std::vector<TrendRecord> TrendOfFile(const Instrument& inst, TrendFileHeader* pHeader)
{
    std::vector<TrendRecord> points = ReadRecords<TrendRecord>(inst, "tick", ".trd", sizeof(TrendFileHeader), pHeader);
    // Drops points of the file beyond the current minute. If PointNow is 47, at most 48 points
    // stay; a shorter file isn't extended.
    points.resize(std::min<size_t>(points.size(), static_cast<size_t>(PointNow(inst)) + 1));
    return points;
}

// The day's ticks with each trade's own volume, and the day's side volumes.
struct Ticks {
    std::vector<TickRecord> ticks;
    // fPriceVolume and fVolume stay 0 for money instruments. Volume without a side is already
    // shared out between fAsk and fBid when TicksOfFile returns.
    float fAsk = 0, fBid = 0, fPriceVolume = 0, fVolume = 0;
};

Ticks TicksOfFile(const Instrument& inst, const char* szSuffix)
{
    Ticks out;
    out.ticks = ReadRecords<TickRecord>(inst, "tick", szSuffix);
    // The file stores running totals, which are copied because the loop replaces them with
    // differences.
    std::vector<float> cumulative;
    for (const TickRecord& tick : out.ticks)
        cumulative.push_back(tick.m_fVolume);
    float fNeutral = 0;
    for (size_t i = 0; i < out.ticks.size(); i++) {
        // Totals 500, 800, 700 give the volumes 500, 300 and 0: a falling total counts as no trade
        // instead of a negative volume. The first tick has nothing to subtract and keeps its whole
        // stored figure.
        float fVolume = i == 0 ? cumulative[0] : std::max(0.0f, cumulative[i] - cumulative[i - 1]);
        out.ticks[i].m_fVolume = fVolume;
        (out.ticks[i].m_bySide == 0 ? out.fAsk : out.ticks[i].m_bySide == 1 ? out.fBid : fNeutral) += fVolume;
    }
    // Side 0 goes to the ask and 1 to the bid; all other volume is collected first and divided
    // equally at the end.
    out.fAsk += fNeutral / 2;
    out.fBid += fNeutral / 2;
    if (!IsMoney(inst)) {
        for (const TickRecord& tick : out.ticks) {
            out.fPriceVolume += static_cast<float>(tick.m_uPrice) * tick.m_fVolume;
            out.fVolume += tick.m_fVolume;
        }
    }
    return out;
}

struct PeriodKey {
    UINT uType;
    UINT uN;
};

// Covers each base file and its grouping: 1, 3 and 7 minutes from one-minute bars, 5, 10, 15, 30
// and 90 from five-minute bars, 60, 120 and 240 from hour bars. The groups of 5 and 7 days
// exercise the short last group that today may join.
const PeriodKey s_aPeriods[] = {
    { DA_MINUTE, 1 },  { DA_MINUTE, 3 },  { DA_MINUTE, 5 },   { DA_MINUTE, 7 },   { DA_MINUTE, 10 }, { DA_MINUTE, 15 },
    { DA_MINUTE, 30 }, { DA_MINUTE, 60 }, { DA_MINUTE, 90 },  { DA_MINUTE, 120 }, { DA_MINUTE, 240 }, { DA_DAY, 1 },
    { DA_DAY, 5 },     { DA_DAY, 7 },     { DA_WEEK, 1 },     { DA_MONTH, 1 },    { DA_QUARTER, 1 },
};

std::string Name(const Instrument& inst, const PeriodKey& key)
{
    return std::string(inst.row.m_szCode) + " type " + std::to_string(key.uType) + " N " + std::to_string(key.uN);
}

class DataAgentSeriesTest : public AgentTree {
protected:
    // The instruments checked: an index and a share (kind 1, unit 100), copper (kind 2, three
    // sessions with a break at 10:15) and the stock-index future (kind 2, two sessions).
    std::vector<STKPTR> Instruments() const
    {
        return { Stock(DEMO_MARKET_SH, 0), Stock(DEMO_MARKET_SH, 1), Stock(DEMO_MARKET_FUTURES, 0), Stock(DEMO_MARKET_FUTURES, 6) };
    }

    // Opens every period of the instrument plus its trend, tick and recent-tick agents.
    struct Opened {
        // The instrument is held by value, and the agents are known by the index that
        // CDataAgent::Open returned. CloseAll needs these indices to release what OpenAll took.
        Instrument inst;
        std::vector<std::pair<PeriodKey, int>> periods;
        int iTrend, iTicks, iPart;
    };

    // Each Open registers hWnd as a user of the agent and has to be matched by a Close with the
    // same window and user type. CloseAll does this for the whole set.
    Opened OpenAll(STKPTR stock, HWND hWnd)
    {
        Opened opened;
        opened.inst = Describe(stock);
        for (const PeriodKey& key : s_aPeriods)
            opened.periods.push_back({ key, CDataAgent::Open(stock, key.uType, key.uN, hWnd, DA_USER_WINDOW) });
        opened.iTrend = CDataAgent::Open(stock, DA_TREND, 0, hWnd, DA_USER_WINDOW);
        opened.iTicks = CDataAgent::Open(stock, DA_TICK, 0, hWnd, DA_USER_WINDOW);
        opened.iPart = CDataAgent::Open(stock, DA_PARTTICK, 0, hWnd, DA_USER_WINDOW);
        return opened;
    }

    void CloseAll(const Opened& opened, HWND hWnd)
    {
        for (const auto& period : opened.periods)
            CDataAgent::Close(period.second, hWnd, DA_USER_WINDOW);
        for (int i : { opened.iTrend, opened.iTicks, opened.iPart })
            CDataAgent::Close(i, hWnd, DA_USER_WINDOW);
    }

    // Builds the reference anew on each call, so it follows the snapshot and the clock of that
    // moment. A mismatch doesn't end the test, and each differing period is reported under its own
    // name.
    void CheckPeriods(const Opened& opened, const std::vector<TrendRecord>& points)
    {
        for (const auto& [key, iAgent] : opened.periods)
            EXPECT_TRUE(SameBars(Series(opened.inst, key.uType, key.uN, points), iAgent)) << Name(opened.inst, key);
    }
};

struct Scenario {
    const char* szName;
    PackedDateTime tNow;
};

// The times are picked for the branches of the reference. 1 March 2024 is a Friday, so the month
// changes inside a week and a quarter; on Monday 1 April all the calendar periods change together.
// On the Saturday TradesToday is false and the series ends with the history.
const Scenario s_aScenarios[] = {
    { "a Wednesday morning, the futures in their 10:15 break", PackDateTime(2024, 3, 6, 10, 17) },
    { "a Wednesday just after the lunch break", PackDateTime(2024, 3, 6, 13, 5) },
    { "the Monday of a new week", PackDateTime(2024, 3, 4, 9, 45) },
    { "the first day of a month", PackDateTime(2024, 3, 1, 14, 0) },
    { "the first day of a quarter, a month and a week", PackDateTime(2024, 4, 1, 10, 40) },
    { "a Saturday", PackDateTime(2024, 3, 9, 11, 0) },
    { "a Wednesday before the day starts", PackDateTime(2024, 3, 6, 8, 50) },
    { "a Wednesday before the shares open, the futures trading", PackDateTime(2024, 3, 6, 9, 20) },
    { "a Wednesday after the close", PackDateTime(2024, 3, 6, 15, 30) },
};

} // namespace

TEST_F(DataAgentSeriesTest, SeriesFromTheCacheMatchTheReference)
{
    for (const Scenario& scenario : s_aScenarios) {
        SCOPED_TRACE(scenario.szName);
        Generate(scenario.tNow);
        // The demo files hold a few hundred bars each: a smaller limit still reads them whole
        // and spares each of the 600-odd agents a 480 KB buffer to clear.
        TUtilData::TechRecords = 3000;
        HWND hChart = NewWindow();
        for (STKPTR stock : Instruments()) {
            Opened opened = OpenAll(stock, hChart);
            const Instrument& inst = opened.inst;
            // Zeroed because ReadRecords leaves it alone when the file can't be read, and its side
            // volumes are compared below.
            TrendFileHeader header {};
            std::vector<TrendRecord> points = TrendOfFile(inst, &header);
            EXPECT_TRUE(SamePoints(points, opened.iTrend)) << inst.row.m_szCode;
            const CDataAgent* pTrend = CDataAgent::FromIndex(opened.iTrend);
            // The unary plus makes a temporary copy of the packed header field; EXPECT_EQ takes
            // its arguments by reference, which such a field doesn't allow.
            EXPECT_EQ(pTrend->m_fAskVolume, +header.m_fAskVolume);
            EXPECT_EQ(pTrend->m_fBidVolume, +header.m_fBidVolume);
            // The agent is expected to carry the running price-volume sum only for instruments
            // whose amount isn't money, and only once there are points and the snapshot shows a
            // volume. In all other cases it must be 0.
            bool bSums = !IsMoney(inst) && !points.empty() && inst.pMarket->m_pRealData[stock.m_wRow].m_fVolume > 0;
            EXPECT_EQ(pTrend->m_fPriceVolume, bSums ? points.back().m_fPriceVolume : 0.0f);

            Ticks ticks = TicksOfFile(inst, ".tik");
            EXPECT_TRUE(SameTicks(ticks.ticks, opened.iTicks)) << inst.row.m_szCode;
            const CDataAgent* pTicks = CDataAgent::FromIndex(opened.iTicks);
            EXPECT_TRUE(Near(pTicks->m_fAskVolume, ticks.fAsk) && Near(pTicks->m_fBidVolume, ticks.fBid))
                << pTicks->m_fAskVolume << " " << ticks.fAsk;
            EXPECT_TRUE(Near(pTicks->m_fPriceVolume, ticks.fPriceVolume) && Near(pTicks->m_fVolumeSum, ticks.fVolume));
            const Ticks recent = TicksOfFile(inst, ".nnt");
            EXPECT_TRUE(SameTicks(recent.ticks, opened.iPart)) << inst.row.m_szCode;
            // The day's ticks start at its first trade; the recent ones only when the service
            // had fewer than it was asked for, the whole day.
            EXPECT_TRUE(pTicks->m_bFirstIsTrade);
            EXPECT_EQ(CDataAgent::FromIndex(opened.iPart)->m_bFirstIsTrade, recent.ticks.size() < 30)
                << inst.row.m_szCode << ": " << recent.ticks.size() << " recent ticks";

            CheckPeriods(opened, points);
            CloseAll(opened, hChart);
        }
        // Every Open of the scenario has been matched by now, so a remaining user means that a
        // Close didn't release its agent. It is checked before the data object goes away.
        ASSERT_EQ(InUseCount(), 0);
        // Each scenario generates its own tree, so the data object of this one is removed first.
        // Clearing the pointer leaves nothing referring to the deleted object.
        delete m_pDataIO;
        m_pDataIO = nullptr;
    }
}

TEST_F(DataAgentSeriesTest, LiveQuotesAcrossMinutesAndTheLunchBreakAndThenANewDay)
{
    const PackedDateTime tStart = PackDateTime(2024, 3, 6, 10, 17);
    Generate(tStart);
    HWND hChart = NewWindow();
    std::vector<Opened> all;
    for (STKPTR stock : Instruments())
        all.push_back(OpenAll(stock, hChart));

    // The reference of each instrument: its trend points and ticks, fed as the agents are.
    struct Live {
        std::vector<TrendRecord> points;
        std::vector<TickRecord> ticks;
        float fAsk, fBid;
    };
    std::vector<Live> live;
    for (const Opened& opened : all) {
        // The running side volumes start from the trend file's header, not from the sums over the
        // ticks, because check compares them with the trend agent.
        TrendFileHeader header {};
        Ticks ticks = TicksOfFile(opened.inst, ".tik");
        live.push_back({ TrendOfFile(opened.inst, &header), ticks.ticks, header.m_fAskVolume, header.m_fBidVolume });
    }

    // A linear congruential generator with a fixed seed makes each run feed the same quotes. The
    // upper bits are used because the low bits of such a generator repeat after short cycles.
    uint32_t uSeed = 12345;
    auto next = [&uSeed](uint32_t n) {
        uSeed = uSeed * 1103515245u + 12345u;
        return (uSeed >> 16) % n;
    };
    // Changes the live snapshot, brings the reference to the same state and then passes that very
    // snapshot record to the agents. The reference doesn't read anything from the agents, so a
    // mistake of theirs can't leak into it.
    auto quote = [&](size_t k) {
        Opened& opened = all[k];
        Live& ref = live[k];
        const Instrument& inst = opened.inst;
        TMarketData* pMarket = inst.pMarket;
        RealDataRecord& real = pMarket->m_pRealData[inst.stock.m_wRow];
        DWORD uTick = inst.row.m_uPriceDivisor >= 100 ? 1 : 5;
        // Moves the price by -2 to +2 ticks. The addition comes first, which keeps the unsigned
        // value from dipping below zero as long as the last price is at least two ticks.
        DWORD uPrice = real.m_uLast + uTick * next(5) - 2 * uTick;
        // A float at 16777216 doesn't change when 1 is added, and the trade would vanish from the
        // total. The loop after this line doubles the volume until the sum moves, here to 2.
        float fVolume = static_cast<float>(1 + next(40));
        // Every quote is a trade: the day's volume (a float) must grow.
        while (real.m_fVolume + fVolume == real.m_fVolume)
            fVolume *= 2;
        float fPrevAmount = real.m_fAmount;
        // One quote in three is marked as ask; of the rest about half are marked as bid, and the
        // others have no side.
        DWORD uFlags = TRADE | (next(3) == 0 ? DWORD(AT_ASK) : next(2) ? DWORD(AT_BID) : 0);
        real.m_uLast = uPrice;
        real.m_uHigh = Max(real.m_uHigh, uPrice);
        real.m_uLow = Min(real.m_uLow, uPrice);
        real.m_fVolume += fVolume;
        real.m_fLastVolume = fVolume;
        // The open interest moves by less than the trade.
        real.m_fAmount = IsMoney(inst) ? real.m_fAmount + fVolume * uPrice : real.m_fAmount + static_cast<float>(next(3)) - 1;

        // The trend: the point of the current minute, quiet minutes before it repeating the
        // point before them.
        int H = PointNow(inst);
        std::vector<TrendRecord>& pts = ref.points;
        // The current minute already has its point, so it is updated in place and its open stays.
        // If the list reaches beyond the current point, neither branch runs and the trend is
        // unchanged.
        if (pts.size() == static_cast<size_t>(H) + 1) {
            TrendRecord& p = pts[H];
            p.m_uPrice = uPrice;
            p.m_fAmount = real.m_fAmount;
            // Uses the point's old volume, so it has to come before the assignment in the next
            // statement. With 1000 in the point, 1030 in the snapshot and a price of 50 the sum
            // grows by 1500.
            p.m_fPriceVolume = p.m_fPriceVolume + (real.m_fVolume - p.m_fVolume) * static_cast<float>(uPrice);
            p.m_fVolume = real.m_fVolume;
            p.m_uHigh = Max(p.m_uHigh, uPrice);
            p.m_uLow = Min(p.m_uLow, uPrice);
        } else if (pts.size() <= static_cast<size_t>(H)) {
            // Fills up to, but not including, the current point. With 48 points and H = 51 the
            // points 48, 49 and 50 are filled and 51 is added below. A fill keeps the cumulative
            // volume, amount and price-volume sum of its predecessor and is flat at its price.
            while (pts.size() < static_cast<size_t>(H)) {
                TrendRecord fill {};
                if (pts.empty()) {
                    // With no point to repeat, the fill takes the previous close. If just the
                    // opening point is missing and the snapshot has an open, it takes that open.
                    fill.m_uPrice = H == 1 && real.m_uOpen ? real.m_uOpen : real.m_uPrevClose;
                } else {
                    fill = pts.back();
                    fill.m_uPrice = pts.back().m_uPrice;
                }
                fill.m_uOpen = fill.m_uHigh = fill.m_uLow = fill.m_uPrice;
                pts.push_back(fill);
            }
            TrendRecord p {};
            p.m_uPrice = p.m_uOpen = p.m_uHigh = p.m_uLow = uPrice;
            p.m_fAmount = real.m_fAmount;
            // For H > 0 the loop above guarantees a predecessor. At point 0 there is none, so the
            // sums start at 0 and the whole day volume counts at this price.
            float fBefore = H > 0 ? static_cast<float>(pts.back().m_fVolume) : 0;
            float fSum = H > 0 ? static_cast<float>(pts.back().m_fPriceVolume) : 0;
            p.m_fPriceVolume = fSum + (real.m_fVolume - fBefore) * static_cast<float>(uPrice);
            p.m_fVolume = real.m_fVolume;
            pts.push_back(p);
        }
        if (uFlags & AT_ASK) {
            ref.fAsk += fVolume;
        } else if (uFlags & AT_BID) {
            ref.fBid += fVolume;
        } else {
            ref.fAsk += fVolume / 2;
            ref.fBid += fVolume / 2;
        }

        TickRecord tick {};
        tick.m_tTime = pMarket->m_sToday;
        tick.m_uPrice = uPrice;
        tick.m_fVolume = fVolume;
        tick.m_fAmount = real.m_fAmount;
        tick.m_bySide = uFlags & AT_ASK ? 0 : uFlags & AT_BID ? 1 : 2;
        // For kind 2 a change in open interest larger than the traded volume replaces the tick's
        // volume. The quotes here move it by one at most and trade at least 1, so apart from
        // rounding the traded volume stands.
        if (inst.iKind == 2 && !ref.ticks.empty() && std::fabs(real.m_fAmount - fPrevAmount) > fVolume)
            tick.m_fVolume = std::fabs(real.m_fAmount - fPrevAmount);
        ref.ticks.push_back(tick);

        // Empties the queue first, so that the count after PutRealData covers this quote alone.
        TakeNotices();
        CDataAgent::PutRealData(inst.stock, &real, uFlags);
        // Every agent of the instrument told once: the ticks, the recent ticks, the trend
        // (with its own window) and each period.
        EXPECT_EQ(TakeNotices().size(), opened.periods.size() + 3);
    };
    // Compares the agents with the state the quotes left behind. The recent ticks aren't compared
    // here; they only count among the notices of each quote.
    auto check = [&](size_t k) {
        const Opened& opened = all[k];
        SCOPED_TRACE(opened.inst.row.m_szCode);
        EXPECT_TRUE(SamePoints(live[k].points, opened.iTrend));
        EXPECT_TRUE(Near(CDataAgent::FromIndex(opened.iTrend)->m_fAskVolume, live[k].fAsk));
        EXPECT_TRUE(Near(CDataAgent::FromIndex(opened.iTrend)->m_fBidVolume, live[k].fBid));
        EXPECT_TRUE(SameTicks(live[k].ticks, opened.iTicks));
        CheckPeriods(opened, live[k].points);
    };

    // Minutes of the morning, the last minutes before the lunch break, the break, the
    // first afternoon minutes: a few quotes of every instrument in each.
    const int minutes[] = { 617, 618, 619, 622, 630, 631, 688, 689, 690, 700, 745, 780, 781, 783 };
    for (int m : minutes) {
        // With a zero date PackDateTime yields just the hour and minute bits, which are joined to
        // the start date. Minute 617 is 10:17, 690 is 11:30 and 780 is 13:00.
        SetClock(DateTimeDate(tStart) | PackDateTime(0, 0, 0, static_cast<unsigned>(m / 60), static_cast<unsigned>(m % 60)));
        // Several quotes per minute reach both ways of updating the trend: the first quote of a
        // new minute appends a point and the following ones change it. Instruments take turns, so
        // a quote that touched another instrument's agents would show up in the checks.
        for (int q = 0; q < 3; q++) {
            for (size_t k = 0; k < all.size(); k++)
                quote(k);
        }
        for (size_t k = 0; k < all.size(); k++)
            check(k);
        ASSERT_FALSE(HasFatalFailure());
    }
    EXPECT_FALSE(FileExists("trenddata.txt")) << "a sound trend writes no diagnostic";

    // The next trading day: the snapshots are cleared, the day's files are stale and the
    // agents reload; the first quotes of the day build today's bars on the history.
    SetClock(PackDateTime(2024, 3, 7, 9, 35));
    // Every class of every market is cleared after the clock has moved and before the agents
    // reload, so that they reload against the new day's empty snapshots.
    for (int m = 0; m < g_nMarketCount; m++) {
        for (int c = 0; c < g_apMarkets[m]->m_sInfo.m_wClassCount; c++)
            g_apMarkets[m]->ResetClass(c);
    }
    CDataAgent::ReloadMarket(255, 255);
    for (size_t k = 0; k < all.size(); k++) {
        SCOPED_TRACE(all[k].inst.row.m_szCode);
        // The reference starts the day empty as well. With no points Series adds nothing for
        // today, so the periods checked below must show the history alone.
        live[k] = {};
        EXPECT_EQ(CDataAgent::FromIndex(all[k].iTicks)->m_uCount, 0U);
        EXPECT_EQ(CDataAgent::FromIndex(all[k].iTrend)->m_uCount, 0U);
        CheckPeriods(all[k], {});
        // Yesterday's close is today's reference.
        RealDataRecord& real = all[k].inst.pMarket->m_pRealData[all[k].inst.stock.m_wRow];
        // The cleared snapshot has no prices. Without a starting price, quote would subtract ticks
        // from 0 and wrap around, and a low of 0 would remain the day's minimum. The previous
        // close and the open also feed the filled points.
        real.m_uPrevClose = real.m_uOpen = real.m_uHigh = real.m_uLow = real.m_uLast = 1000 * all[k].inst.row.m_uPriceDivisor;
    }
    for (int m : { 575, 576, 600 }) {
        SetClock(PackDateTime(2024, 3, 7, static_cast<unsigned>(m / 60), static_cast<unsigned>(m % 60)));
        // Here each quote is checked at once, so the very first trade of the day is compared
        // before a second one can cover up a difference.
        for (size_t k = 0; k < all.size(); k++) {
            quote(k);
            check(k);
        }
    }
    for (const Opened& opened : all)
        CloseAll(opened, hChart);
}

TEST_F(DataAgentSeriesTest, OnlyTodaysMinuteBarsBelowAnHourWhenTheUserAsks)
{
    Generate(PackDateTime(2024, 3, 6, 10, 17));
    // The option is written after the tree exists and before the first agent is opened, so both
    // agents are opened with it in place.
    PutFile(Native("user/defui.ini"), "[UI]\r\nTodayMinOnly=1\r\n");
    HWND hChart = NewWindow();
    STKPTR share = Stock(DEMO_MARKET_SH, 1);
    Instrument inst = Describe(share);
    int iFive = CDataAgent::Open(share, DA_MINUTE, 5, hChart, DA_USER_WINDOW);
    int iHour = CDataAgent::Open(share, DA_MINUTE, 60, hChart, DA_USER_WINDOW);
    TrendFileHeader header;
    std::vector<TrendRecord> points = TrendOfFile(inst, &header);
    // The five-minute agent must equal today's part alone, built without History. The hour agent
    // must equal the full series, as the option stops below an hour.
    EXPECT_TRUE(SameBars(GroupMinutes(TodayMinutes(inst, points), inst, 5), iFive));
    EXPECT_TRUE(SameBars(Series(inst, DA_MINUTE, 60, points), iHour));
    // Makes sure that the hour comparison really involved stored bars and didn't pass on a series
    // made up of today alone.
    EXPECT_GT(CDataAgent::FromIndex(iHour)->m_uHistoryCount, 0U);
    CDataAgent::Close(iFive, hChart, DA_USER_WINDOW);
    CDataAgent::Close(iHour, hChart, DA_USER_WINDOW);
}

// After a full day the snapshot, the trend, the ticks, today's minute bars and today's day
// bar all show the same day volume in hands (the stored base units over the volume unit),
// and today's hands are of the size of yesterday's, read from the bar files.
TEST_F(DataAgentSeriesTest, OneDayVolumeInHandsAcrossSnapshotTrendTicksAndBars)
{
    Generate(PackDateTime(2024, 3, 6, 15, 30));
    HWND hChart = NewWindow();
    const PackedDateTime tToday = PackDateTime(2024, 3, 6);
    // The units are written out as numbers and compared with what Describe finds, so a wrong unit
    // in the name table can't cancel out on both sides of the later comparisons.
    const struct {
        STKPTR stock;
        float fUnit;
    } cases[] = { { Stock(DEMO_MARKET_SH, 1), 100.0f }, { Stock(DEMO_MARKET_FUTURES, 0), 1.0f } };
    // Returns a copy, so the bars stay valid whatever the agent does with its buffer afterwards.
    auto bars = [](int iAgent) {
        const BarRecord* pBars;
        UINT uCount;
        CDataAgent::FromIndex(iAgent)->GetItems(&pBars, &uCount);
        return std::vector<BarRecord>(pBars, pBars + uCount);
    };
    // Sums of the 1-minute bars by date.
    auto byDate = [](const std::vector<BarRecord>& minutes) {
        // Sums in double, since adding hundreds of float volumes in float would build up rounding
        // errors of its own.
        std::map<PackedDateTime, double> sums;
        for (const BarRecord& bar : minutes)
            sums[DateTimeDate(bar.m_tTime)] += bar.m_fVolume;
        return sums;
    };
    for (const auto& c : cases) {
        Instrument inst = Describe(c.stock);
        SCOPED_TRACE(inst.row.m_szCode);
        ASSERT_EQ(inst.fUnit, c.fUnit);
        int iTrend = CDataAgent::Open(c.stock, DA_TREND, 0, hChart, DA_USER_WINDOW);
        int iTicks = CDataAgent::Open(c.stock, DA_TICK, 0, hChart, DA_USER_WINDOW);
        int iDay = CDataAgent::Open(c.stock, DA_DAY, 1, hChart, DA_USER_WINDOW);
        int iMinute = CDataAgent::Open(c.stock, DA_MINUTE, 1, hChart, DA_USER_WINDOW);

        // The snapshot holds base units and is divided once here; this is the figure the other
        // sources are measured against. It must be positive, or the comparisons below would hold
        // for an empty day.
        const float fDayVolume = inst.pMarket->m_pRealData[c.stock.m_wRow].m_fVolume / c.fUnit;
        ASSERT_GT(fDayVolume, 0.0f);
        std::vector<BarRecord> days = bars(iDay);
        ASSERT_GE(days.size(), 2U);
        EXPECT_EQ(days.back().m_tTime, tToday);
        EXPECT_FLOAT_EQ(days.back().m_fVolume, fDayVolume) << "the day bar";

        const TrendRecord* pPoints;
        UINT uPoints;
        CDataAgent::FromIndex(iTrend)->GetItems(&pPoints, &uPoints);
        ASSERT_GT(uPoints, 1U);
        // Trend volumes are cumulative, so the last point alone holds the whole day. They are in
        // base units and still need the division, unlike the bars.
        EXPECT_FLOAT_EQ(pPoints[uPoints - 1].m_fVolume / c.fUnit, fDayVolume) << "the trend's minutes";

        const TickRecord* pTicks;
        UINT uTicks;
        CDataAgent::FromIndex(iTicks)->GetItems(&pTicks, &uTicks);
        // Ticks carry the volume of their own trade and have to be added up. The tolerance scales
        // with the day's volume, 1 in 100000.
        double fTicks = 0;
        for (UINT i = 0; i < uTicks; i++)
            fTicks += pTicks[i].m_fVolume;
        EXPECT_NEAR(fTicks / c.fUnit, fDayVolume, fDayVolume * 1e-5) << "the ticks";

        std::map<PackedDateTime, double> minutes = byDate(bars(iMinute));
        // The date is looked up with count before the map is indexed, because operator[] would
        // insert a missing date with a sum of 0.
        ASSERT_EQ(minutes.count(tToday), 1U);
        EXPECT_NEAR(minutes[tToday], fDayVolume, fDayVolume * 1e-5) << "today's minute bars";
        // Yesterday is the last stored day, just before today's bar; the size check on days
        // guarantees that it exists. Its stamp has no time part, so it matches the date keys of
        // the minute sums.
        const BarRecord& yesterday = days[days.size() - 2];
        ASSERT_EQ(minutes.count(yesterday.m_tTime), 1U);
        EXPECT_NEAR(minutes[yesterday.m_tTime], yesterday.m_fVolume, yesterday.m_fVolume * 1e-5);
        // A day's volume varies by a factor of two or three, never a hundred.
        EXPECT_GT(fDayVolume, yesterday.m_fVolume / 10);
        EXPECT_LT(fDayVolume, yesterday.m_fVolume * 10);

        for (int i : { iMinute, iDay, iTicks, iTrend })
            CDataAgent::Close(i, hChart, DA_USER_WINDOW);
    }
}
