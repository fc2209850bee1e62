#include "dio/PeriodBars.h"

#include "StoreFixture.h"

#include "dio/CachePath.h"
#include "include/EMEMOP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

BarRecord Bar(PackedDateTime t, DWORD uPrice, float fVolume = 10, float fAmount = 100)
{
    BarRecord bar;
    bar.m_tTime = t;
    bar.m_uClose = uPrice + 1;
    bar.m_uOpen = uPrice;
    bar.m_uHigh = uPrice + 5;
    bar.m_uLow = uPrice - 5;
    bar.m_fVolume = fVolume;
    bar.m_fAmount = fAmount;
    bar.m_uSettle = uPrice + 2;
    return bar;
}

// One-minute bars of the trading days given, stamped at the end of each minute of the
// sessions 09:30-11:30 and 13:00-15:00; prices count up from 1000.
std::vector<BarRecord> MinuteBars(const std::vector<PackedDateTime>& days, int iMinutesPerDay = 240)
{
    std::vector<BarRecord> bars;
    DWORD uPrice = 1000;
    for (PackedDateTime tDay : days) {
        for (int i = 0; i < iMinutesPerDay; i++) {
            int iMinute = (i < 120 ? 570 + i : 780 + i - 120) + 1;
            bars.push_back(Bar(tDay | PackDateTime(0, 0, 0, iMinute / 60, iMinute % 60), uPrice++, 1, 10));
        }
    }
    return bars;
}

std::vector<BarRecord> DayBars(PackedDateTime tFirst, int iDays)
{
    std::vector<BarRecord> bars;
    PackedDateTime t = tFirst;
    for (int i = 0; i < iDays; i++) {
        bars.push_back(Bar(t, 100 + i, 1, 2));
        t = NextDay(t);
    }
    return bars;
}

struct Aggregated {
    std::vector<BarRecord> bars;
    int iComplete = -1;
};

Aggregated Aggregate(int iCycle, int iN, const std::vector<BarRecord>& bars, int iKind = 1)
{
    Aggregated out;
    out.bars.resize(bars.size() + 1);
    int iCount = -1;
    AggregateBars(iCycle, iN, bars.data(), static_cast<int>(bars.size()), out.bars.data(), &iCount, iKind, &out.iComplete);
    out.bars.resize(static_cast<size_t>(iCount));
    return out;
}

std::vector<BarRecord> AggregateMinutes(int iCycle, int iN, const std::vector<BarRecord>& bars, int iKind = 1)
{
    std::vector<BarRecord> out(bars.size() + 1);
    int iCount = -1;
    AggregateMinuteBars(iCycle, iN, bars.data(), static_cast<int>(bars.size()), out.data(), &iCount, iKind);
    out.resize(static_cast<size_t>(iCount));
    return out;
}

// Calendar bars as the base library's test (IsSameWeek, IsSameMonth, IsSameQuarter) groups
// them, bar by bar against the group's latest bar: the time, open and volume of each.
std::vector<BarRecord> GroupsBy(const std::vector<BarRecord>& bars, bool (*pfnSame)(PackedDateTime, PackedDateTime))
{
    std::vector<BarRecord> weeks;
    for (size_t i = 0; i < bars.size(); i++) {
        if (i > 0 && pfnSame(weeks.back().m_tTime, bars[i].m_tTime)) {
            weeks.back().m_tTime = bars[i].m_tTime;
            weeks.back().m_fVolume += bars[i].m_fVolume;
        } else {
            weeks.push_back(bars[i]);
        }
    }
    return weeks;
}

void ExpectSameGroups(const std::vector<BarRecord>& weeks, const std::vector<BarRecord>& expected)
{
    ASSERT_EQ(weeks.size(), expected.size());
    for (size_t i = 0; i < weeks.size(); i++) {
        EXPECT_EQ(weeks[i].m_tTime, expected[i].m_tTime) << i;
        EXPECT_EQ(weeks[i].m_uOpen, expected[i].m_uOpen) << i;
        EXPECT_EQ(weeks[i].m_fVolume, expected[i].m_fVolume) << i;
    }
}

// Groups of at most iGroup bars of one day joined bar by bar, each field by its rule: the
// open of the first bar; time, close and settle of the last; unsigned high and low; volume
// summed in order; amount summed in order or the last one's.
std::vector<BarRecord> JoinedBarByBar(const std::vector<BarRecord>& bars, int iGroup, bool bSum)
{
    std::vector<BarRecord> out;
    int iIn = 0;
    for (const BarRecord& bar : bars) {
        if (iIn > 0 && iIn < iGroup && DateTimeDate(bar.m_tTime) == DateTimeDate(out.back().m_tTime)) {
            BarRecord& group = out.back();
            group.m_tTime = bar.m_tTime;
            group.m_uClose = bar.m_uClose;
            group.m_uHigh = std::max(group.m_uHigh, bar.m_uHigh);
            group.m_uLow = std::min(group.m_uLow, bar.m_uLow);
            group.m_fVolume += bar.m_fVolume;
            group.m_fAmount = bSum ? group.m_fAmount + bar.m_fAmount : bar.m_fAmount;
            group.m_uSettle = bar.m_uSettle;
            iIn++;
        } else {
            out.push_back(bar);
            iIn = 1;
        }
    }
    return out;
}

// Prices and volumes varying bar by bar.
void VaryBars(std::vector<BarRecord>* pBars)
{
    std::vector<BarRecord>& bars = *pBars;
    for (size_t i = 0; i < bars.size(); i++) {
        bars[i].m_uHigh += DWORD(i * 7919 % 13);
        bars[i].m_uLow -= DWORD(i * 104729 % 11);
        bars[i].m_fVolume = float(1 + i % 17) * 0.37f;
        bars[i].m_fAmount = float(3 + i % 5) * 1.1f;
    }
}

class PeriodBarsTest : public StoreTree {
protected:
    void SetUp() override
    {
        StoreTree::SetUp();
        m_pMarket = AddMarketWithRows(0, StockMarketInfo(), { MakeNameRow(0, 1, "600000", "岚湾银行", 100, 2) });
        m_iSavedRecords = TUtilData::TechRecords;
    }

    void TearDown() override
    {
        if (m_pOutput)
            EMemFree(m_pOutput);
        TUtilData::TechRecords = m_iSavedRecords;
        StoreTree::TearDown();
    }

    // Reads the bars of a cycle and returns their count (-1 when the read failed).
    int Read(int iCycle, int iN, int iWanted, DWORD uCookie = 0)
    {
        int iCount = -1;
        int iComplete = -1;
        bool bOk = ReadHistory(&m_pOutput, 0, "600000", &iCount, iCycle, iN, iWanted, 1, uCookie, &iComplete);
        return bOk ? iCount : -1;
    }

    TMarketData* m_pMarket = nullptr;
    BarRecord* m_pOutput = nullptr;
    int m_iSavedRecords = 0;
};

} // namespace

TEST(AggregateBarsTest, CopiesThePeriodsThatAreBaseFiles)
{
    std::vector<BarRecord> bars = MinuteBars({ PackDateTime(2024, 3, 4) }, 10);
    const int copied[][2] = { { CYC_TICK, 0 }, { CYC_1MIN, 0 }, { CYC_5MIN, 0 }, { CYC_60MIN, 0 }, { CYC_DAY, 0 },
                              { CYC_NDAY, 1 }, { CYC_NMIN, 1 }, { CYC_NMIN, 5 }, { CYC_NMIN, 60 } };
    for (const auto& c : copied) {
        Aggregated out = Aggregate(c[0], c[1], bars);
        ASSERT_EQ(out.bars.size(), bars.size()) << c[0];
        EXPECT_EQ(std::memcmp(out.bars.data(), bars.data(), sizeof(BarRecord) * bars.size()), 0) << c[0];
        EXPECT_EQ(out.iComplete, 1);
    }
    Aggregated none = Aggregate(CYC_WEEK, 0, {});
    EXPECT_TRUE(none.bars.empty());
    EXPECT_EQ(none.iComplete, 1);
}

TEST(AggregateBarsTest, CombinedBarsTakeTheRulesOfEachField)
{
    std::vector<BarRecord> bars = { Bar(PackDateTime(2024, 3, 4, 9, 35), 100, 10, 1000),
                                    Bar(PackDateTime(2024, 3, 4, 9, 40), 130, 20, 3000),
                                    Bar(PackDateTime(2024, 3, 4, 9, 45), 90, 30, 2000) };
    for (int iKind : { 1, 2, 6, 7 }) {
        Aggregated out = Aggregate(CYC_15MIN, 1, bars, iKind);
        ASSERT_EQ(out.bars.size(), 1U);
        const BarRecord& bar = out.bars[0];
        EXPECT_EQ(bar.m_tTime, PackDateTime(2024, 3, 4, 9, 45));
        EXPECT_EQ(bar.m_uOpen, 100U);
        EXPECT_EQ(bar.m_uClose, 91U);
        EXPECT_EQ(bar.m_uHigh, 135U);
        EXPECT_EQ(bar.m_uLow, 85U);
        EXPECT_EQ(bar.m_fVolume, 60.0f);
        EXPECT_EQ(bar.m_uSettle, 92U);
        // Money is summed; open interest is the last bar's.
        EXPECT_EQ(bar.m_fAmount, iKind == 1 || iKind == 6 ? 6000.0f : 2000.0f) << iKind;
    }
}

TEST(AggregateBarsTest, MinuteGroupsStayWithinADay)
{
    std::vector<BarRecord> days = MinuteBars({ PackDateTime(2024, 3, 4), PackDateTime(2024, 3, 5) }, 8);
    // 3-minute bars over 8 bars a day: 3 + 3 + 2 each day.
    Aggregated three = Aggregate(CYC_3MIN, 0, days);
    ASSERT_EQ(three.bars.size(), 6U);
    EXPECT_EQ(three.bars[2].m_tTime, PackDateTime(2024, 3, 4, 9, 38));
    EXPECT_EQ(three.bars[2].m_fVolume, 2.0f);
    EXPECT_EQ(three.bars[3].m_uOpen, 1008U);
    const int groups[][3] = { // cycle, N, bars out over 2 days of 8
        { CYC_15MIN, 0, 6 }, { CYC_30MIN, 0, 4 }, { CYC_120MIN, 0, 8 }, { CYC_240MIN, 0, 4 },
        { CYC_NMIN, 7, 4 }, { CYC_NMIN, 10, 8 }, { CYC_NMIN, 15, 6 }, { CYC_NMIN, 120, 8 }, { CYC_NMIN, 180, 6 },
    };
    for (const auto& g : groups)
        EXPECT_EQ(Aggregate(g[0], g[1], days).bars.size(), static_cast<size_t>(g[2])) << g[0] << " " << g[1];

    // A whole day of 1-minute bars in sevens: 240 = 34 x 7 + 2, the lunch break included.
    std::vector<BarRecord> full = MinuteBars({ PackDateTime(2024, 3, 4) });
    Aggregated sevens = Aggregate(CYC_NMIN, 7, full);
    ASSERT_EQ(sevens.bars.size(), 35U);
    EXPECT_EQ(sevens.bars[17].m_tTime, PackDateTime(2024, 3, 4, 13, 6)); // 09:30 + 126 trading minutes
    EXPECT_EQ(sevens.bars[34].m_fVolume, 2.0f);
}

TEST(AggregateBarsTest, SameDayGroupsEqualThoseJoinedBarByBar)
{
    // Days of every length around the group sizes, a day that comes back after another, a
    // bar of another day in the middle of a group, prices on both sides of 2^31 and
    // volumes whose sums depend on their order.
    const int aiDayLengths[] = { 241, 7, 6, 1, 13, 14, 2, 3, 11, 22, 5, 240, 4, 9 };
    std::vector<BarRecord> bars;
    PackedDateTime tDay = PackDateTime(2024, 1, 2);
    uint32_t uSeed = 11;
    for (int iLength : aiDayLengths) {
        for (int i = 0; i < iLength; i++) {
            uSeed = uSeed * 1103515245u + 12345u;
            BarRecord bar = Bar(tDay | PackDateTime(0, 0, 0, 9, static_cast<unsigned>(i % 60)), 1000 + (uSeed >> 20));
            if (uSeed % 5 == 0) {
                bar.m_uHigh = 0x80000000u + (uSeed >> 8);
                bar.m_uLow = uSeed % 3;
            }
            const float afVolumes[] = { 1e8f, 1.0f, -1e8f, 0.1f, 3.0f, -0.0f, 7e-3f };
            bar.m_fVolume = afVolumes[(uSeed >> 12) % 7];
            bar.m_fAmount = afVolumes[(uSeed >> 16) % 7] * 3.0f;
            bars.push_back(bar);
        }
        tDay = NextDay(tDay);
    }
    bars.insert(bars.begin() + 300, bars[20]);             // the first day again, after the second
    bars[400].m_tTime = PackDateTime(2023, 6, 1, 9, 30);    // another day inside a group
    bars[401].m_tTime = bars[399].m_tTime | 0x7FF;          // the same day, the largest time bits

    const struct {
        int iCycle, iN, iGroup;
    } cycles[] = { { CYC_3MIN, 0, 3 },  { CYC_15MIN, 0, 3 },  { CYC_30MIN, 0, 6 }, { CYC_120MIN, 0, 2 },
                   { CYC_240MIN, 0, 4 }, { CYC_NMIN, 7, 7 }, { CYC_NMIN, 11, 11 }, { CYC_NMIN, 40, 8 } };
    for (int iKind : { 1, 2 }) {
        for (const auto& c : cycles) {
            SCOPED_TRACE(std::to_string(iKind) + " " + std::to_string(c.iCycle) + " " + std::to_string(c.iN));
            std::vector<BarRecord> expected = JoinedBarByBar(bars, c.iGroup, iKind == 1);
            // Apart, in place, and with the last group cut at every length.
            Aggregated apart = Aggregate(c.iCycle, c.iN, bars, iKind);
            std::vector<BarRecord> inPlace = bars;
            int iCount = -1, iComplete = -1;
            AggregateBars(c.iCycle, c.iN, inPlace.data(), int(inPlace.size()), inPlace.data(), &iCount, iKind, &iComplete);
            ASSERT_EQ(apart.bars.size(), expected.size());
            ASSERT_EQ(iCount, int(expected.size()));
            for (size_t i = 0; i < expected.size(); i++) {
                ASSERT_EQ(memcmp(&apart.bars[i], &expected[i], sizeof(BarRecord)), 0) << i;
                ASSERT_EQ(memcmp(&inPlace[i], &expected[i], sizeof(BarRecord)), 0) << i;
            }
            for (size_t iCut = bars.size() - 12; iCut < bars.size(); iCut++) {
                std::vector<BarRecord> head(bars.begin(), bars.begin() + std::ptrdiff_t(iCut));
                std::vector<BarRecord> cut = JoinedBarByBar(head, c.iGroup, iKind == 1);
                Aggregated out = Aggregate(c.iCycle, c.iN, head, iKind);
                ASSERT_EQ(out.bars.size(), cut.size()) << iCut;
                EXPECT_EQ(memcmp(out.bars.data(), cut.data(), sizeof(BarRecord) * cut.size()), 0) << iCut;
            }
        }
    }
    // Today's bars go the same way.
    std::vector<BarRecord> minutes = AggregateMinutes(CYC_NMIN, 7, bars, 2);
    std::vector<BarRecord> expected = JoinedBarByBar(bars, 7, false);
    ASSERT_EQ(minutes.size(), expected.size());
    EXPECT_EQ(memcmp(minutes.data(), expected.data(), sizeof(BarRecord) * expected.size()), 0);
}

TEST(AggregateBarsTest, CalendarGroupsFollowWeeksMonthsAndQuarters)
{
    // 30 December 2025 is a Tuesday; 2 January 2026 a Friday of the same week.
    std::vector<BarRecord> bars = DayBars(PackDateTime(2025, 12, 26), 12); // Fri 26 Dec .. Tue 6 Jan
    Aggregated weeks = Aggregate(CYC_WEEK, 0, bars);
    ASSERT_EQ(weeks.bars.size(), 3U); // 26-27 Dec, 28 Dec-3 Jan, 4-6 Jan
    EXPECT_EQ(weeks.bars[1].m_tTime, PackDateTime(2026, 1, 3));
    EXPECT_EQ(weeks.bars[1].m_uOpen, 102U);
    EXPECT_EQ(weeks.bars[1].m_fVolume, 7.0f);

    Aggregated months = Aggregate(CYC_MONTH, 0, bars);
    ASSERT_EQ(months.bars.size(), 2U);
    EXPECT_EQ(months.bars[0].m_tTime, PackDateTime(2025, 12, 31));

    std::vector<BarRecord> year = DayBars(PackDateTime(2024, 1, 1), 366);
    EXPECT_EQ(Aggregate(CYC_QUARTER, 0, year).bars.size(), 4U);
    EXPECT_EQ(Aggregate(CYC_MONTH, 0, year).bars.size(), 12U);
    Aggregated leap = Aggregate(CYC_MONTH, 0, DayBars(PackDateTime(2024, 2, 28), 3));
    ASSERT_EQ(leap.bars.size(), 2U);
    EXPECT_EQ(leap.bars[0].m_tTime, PackDateTime(2024, 2, 29));
}

TEST(AggregateBarsTest, WeeksAgreeWithTheCalendarOfTheBaseLibrary)
{
    // Days over several years, some skipped, with a few values that are no dates among them.
    std::vector<BarRecord> bars;
    PackedDateTime t = PackDateTime(1999, 12, 20, 15, 0);
    uint32_t uSeed = 7;
    for (int i = 0; i < 1500; i++) {
        uSeed = uSeed * 1103515245u + 12345u;
        int iSkip = static_cast<int>(uSeed >> 28) % 4;
        for (int k = 0; k <= iSkip; k++)
            t = NextDay(t);
        BarRecord bar = Bar(t, 100);
        if (i % 97 == 0)
            bar.m_tTime = PackDateTime(2001, 13, 40 + i % 3); // no date
        if (i % 89 == 0)
            bar.m_tTime = PackDateTime(2003, 2, 29);
        bars.push_back(bar);
    }
    std::vector<BarRecord> expected = GroupsBy(bars, IsSameWeek);
    ExpectSameGroups(Aggregate(CYC_WEEK, 0, bars).bars, expected);
    EXPECT_GT(expected.size(), 400U);
}

TEST(AggregateBarsTest, WeeksAgreeWithTheCalendarAcrossMonthsAndOddDates)
{
    const std::vector<PackedDateTime> cases[] = {
        // Into a new month inside a week (Thu 29 Feb, Fri 1 Mar 2024) and at a week's start
        // (Sat 30 Nov, Sun 1 Dec 2024).
        { PackDateTime(2024, 2, 28), PackDateTime(2024, 2, 29), PackDateTime(2024, 3, 1), PackDateTime(2024, 3, 2),
          PackDateTime(2024, 11, 29), PackDateTime(2024, 11, 30), PackDateTime(2024, 12, 1) },
        // Days that no month has, between days of one week.
        { PackDateTime(2024, 4, 30), PackDateTime(2024, 4, 31), PackDateTime(2024, 5, 1), PackDateTime(2024, 5, 0),
          PackDateTime(2024, 5, 2), PackDateTime(2023, 2, 29), PackDateTime(2023, 3, 1), PackDateTime(2024, 0, 3) },
        // Back in time, and out of a month and back into it within one week (Sun 28 Jan to
        // Sat 3 Feb 2024).
        { PackDateTime(2024, 6, 10), PackDateTime(2024, 6, 3), PackDateTime(2024, 6, 5), PackDateTime(2024, 1, 31),
          PackDateTime(2024, 2, 1), PackDateTime(2024, 1, 30), PackDateTime(2024, 2, 3), PackDateTime(2024, 1, 28) },
        // Several bars of one day, then the next days.
        { PackDateTime(2024, 3, 8, 10, 0), PackDateTime(2024, 3, 8, 15, 0), PackDateTime(2024, 3, 9, 9, 0),
          PackDateTime(2024, 3, 10, 9, 0), PackDateTime(2024, 3, 10, 14, 0) },
        // Around 1 January 1970 and far back.
        { PackDateTime(1969, 12, 27), PackDateTime(1969, 12, 28), PackDateTime(1969, 12, 31), PackDateTime(1970, 1, 1),
          PackDateTime(1970, 1, 3), PackDateTime(1970, 1, 4), PackDateTime(1600, 2, 29), PackDateTime(1600, 3, 1),
          PackDateTime(1, 1, 1), PackDateTime(1, 1, 6), PackDateTime(1, 1, 7) },
    };
    for (size_t c = 0; c < std::size(cases); c++) {
        std::vector<BarRecord> bars;
        for (size_t i = 0; i < cases[c].size(); i++)
            bars.push_back(Bar(cases[c][i], 100 + static_cast<DWORD>(i), static_cast<float>(1 << i)));
        SCOPED_TRACE(c);
        ExpectSameGroups(Aggregate(CYC_WEEK, 0, bars).bars, GroupsBy(bars, IsSameWeek));
    }
}

// Month and quarter groups against the base library's tests, over days of many years and
// values that are no dates (months 0 and 13 to 15), in order and out of it.
TEST(AggregateBarsTest, MonthsAndQuartersAgreeWithTheCalendarOfTheBaseLibrary)
{
    // First, neighbours that a key mixing the year and the quarter could join: a fifth
    // quarter (months 13 to 15) before the next year's first, the fourth before month 0.
    std::vector<BarRecord> bars;
    for (PackedDateTime tOdd : { PackDateTime(2001, 14, 2), PackDateTime(2002, 2, 2), PackDateTime(2002, 12, 2),
                                 PackDateTime(2003, 0, 2), PackDateTime(2003, 1, 2), PackDateTime(2003, 15, 2) })
        bars.push_back(Bar(tOdd, 90, 3));
    PackedDateTime t = PackDateTime(1998, 11, 20, 15, 0);
    uint32_t uSeed = 11;
    for (int i = 0; i < 3000; i++) {
        uSeed = uSeed * 1103515245u + 12345u;
        for (int k = 0; k <= static_cast<int>(uSeed >> 28) % 4; k++)
            t = NextDay(t);
        BarRecord bar = Bar(t, 100 + static_cast<DWORD>(i), static_cast<float>(1 + i % 7));
        if (i % 41 == 0)
            bar.m_tTime = PackDateTime(2001 + i % 3, static_cast<unsigned>(i / 41 % 4 == 0 ? 0 : 12 + i / 41 % 4), 5);
        if (i % 53 == 0)
            bar.m_tTime = PackDateTime(1999 + i % 9, 1 + static_cast<unsigned>(i) % 12, 9); // back and forth
        bars.push_back(bar);
    }
    const struct {
        int iCycle;
        bool (*pfnSame)(PackedDateTime, PackedDateTime);
    } cases[] = { { CYC_MONTH, IsSameMonth }, { CYC_QUARTER, IsSameQuarter } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iCycle);
        std::vector<BarRecord> expected = GroupsBy(bars, c.pfnSame);
        ExpectSameGroups(Aggregate(c.iCycle, 0, bars).bars, expected);
        EXPECT_GT(expected.size(), 100U);
    }
}

TEST(AggregateBarsTest, NDayBarsCountBarsAndTellWhetherTheLastIsWhole)
{
    Aggregated twelve = Aggregate(CYC_NDAY, 5, DayBars(PackDateTime(2024, 3, 1), 12));
    ASSERT_EQ(twelve.bars.size(), 3U);
    EXPECT_EQ(twelve.bars[2].m_fVolume, 2.0f);
    EXPECT_EQ(twelve.iComplete, 0);
    Aggregated ten = Aggregate(CYC_NDAY, 5, DayBars(PackDateTime(2024, 3, 1), 10));
    EXPECT_EQ(ten.bars.size(), 2U);
    EXPECT_EQ(ten.iComplete, 1);
    // N of 0 is taken as 1.
    EXPECT_EQ(Aggregate(CYC_NDAY, 0, DayBars(PackDateTime(2024, 3, 1), 4)).bars.size(), 4U);
}

TEST(AggregateBarsTest, TodaysMinuteBarsInEveryMinuteCycle)
{
    std::vector<BarRecord> day = MinuteBars({ PackDateTime(2024, 3, 4) });
    const int sizes[][3] = { // cycle, N, bars
        { CYC_1MIN, 0, 240 }, { CYC_3MIN, 0, 80 }, { CYC_NMIN, 1, 240 }, { CYC_NMIN, 7, 35 }, { CYC_5MIN, 0, 48 },
        { CYC_15MIN, 0, 16 }, { CYC_30MIN, 0, 8 }, { CYC_60MIN, 0, 4 }, { CYC_120MIN, 0, 2 }, { CYC_240MIN, 0, 1 },
        { CYC_DAY, 0, 0 }, { CYC_NMIN, 0, 240 },
    };
    for (const auto& s : sizes)
        EXPECT_EQ(AggregateMinutes(s[0], s[1], day).size(), static_cast<size_t>(s[2])) << s[0] << " " << s[1];
    std::vector<BarRecord> hours = AggregateMinutes(CYC_60MIN, 0, day);
    EXPECT_EQ(hours[1].m_tTime, PackDateTime(2024, 3, 4, 11, 30));
    EXPECT_EQ(hours[2].m_tTime, PackDateTime(2024, 3, 4, 14, 0));
    EXPECT_EQ(hours[2].m_uOpen, 1120U);
    EXPECT_EQ(hours[2].m_fAmount, 600.0f);
    // Groups start again each day.
    std::vector<BarRecord> two = MinuteBars({ PackDateTime(2024, 3, 4), PackDateTime(2024, 3, 5) }, 100);
    std::vector<BarRecord> thirties = AggregateMinutes(CYC_30MIN, 0, two);
    ASSERT_EQ(thirties.size(), 8U);
    EXPECT_EQ(thirties[4].m_uOpen, 1100U);
}

TEST_F(PeriodBarsTest, EachCycleReadsItsBaseFile)
{
    const MarketInfo& info = m_pMarket->m_sInfo;
    // Every base file gets bars whose volume names the file.
    std::vector<BarRecord> minutes = MinuteBars({ PackDateTime(2024, 3, 4), PackDateTime(2024, 3, 5) });
    for (BarRecord& bar : minutes)
        bar.m_fVolume = 1;
    std::vector<BarRecord> fives(96);
    for (size_t i = 0; i < fives.size(); i++)
        fives[i] = Bar(PackDateTime(2024, 3, 4 + static_cast<unsigned>(i / 48), 9, 35), 500, 5);
    std::vector<BarRecord> hours(8);
    for (size_t i = 0; i < hours.size(); i++)
        hours[i] = Bar(PackDateTime(2024, 3, 4 + static_cast<unsigned>(i / 4), 10, 30), 600, 60);
    ASSERT_TRUE(WriteBarFile(info, "600000", BAR_FILE_1MIN, minutes));
    ASSERT_TRUE(WriteBarFile(info, "600000", BAR_FILE_5MIN, fives));
    ASSERT_TRUE(WriteBarFile(info, "600000", BAR_FILE_60MIN, hours));
    ASSERT_TRUE(WriteBarFile(info, "600000", BAR_FILE_DAY, DayBars(PackDateTime(2024, 1, 1), 40)));

    struct ReadCase {
        int iCycle;
        int iN;
        int iBars;
        float fVolume; // of the first bar
    };
    const ReadCase cases[] = {
        { CYC_1MIN, 0, 480, 1 }, { CYC_3MIN, 0, 160, 3 }, { CYC_NMIN, 7, 70, 7 }, { CYC_NMIN, 10, 48, 10 },
        { CYC_5MIN, 0, 96, 5 }, { CYC_15MIN, 0, 32, 15 }, { CYC_30MIN, 0, 16, 30 }, { CYC_NMIN, 120, 4, 120 },
        { CYC_60MIN, 0, 8, 60 }, { CYC_120MIN, 0, 4, 120 }, { CYC_240MIN, 0, 2, 240 }, { CYC_DAY, 0, 40, 1 },
        { CYC_NDAY, 3, 14, 3 }, { CYC_WEEK, 0, 6, 6 }, { CYC_MONTH, 0, 2, 31 }, { CYC_QUARTER, 0, 1, 40 },
    };
    for (const ReadCase& c : cases) {
        ASSERT_EQ(Read(c.iCycle, c.iN, 10000), c.iBars) << c.iCycle << " " << c.iN;
        EXPECT_EQ(m_pOutput[0].m_fVolume, c.fVolume) << c.iCycle << " " << c.iN;
    }
    EXPECT_EQ(Read(CYC_TICK, 0, 10000), -1);
    EXPECT_EQ(Read(99, 0, 10000), -1);
}

TEST_F(PeriodBarsTest, TheNewestBarsAreReadLeavingRoomForToday)
{
    ASSERT_TRUE(WriteBarFile(m_pMarket->m_sInfo, "600000", BAR_FILE_DAY, DayBars(PackDateTime(2023, 1, 1), 400)));
    // Wanted w keeps w - (240 + 16) of the file's bars, the newest.
    EXPECT_EQ(Read(CYC_DAY, 0, 300), 300 - 1 - 256);
    EXPECT_EQ(m_pOutput[42].m_uOpen, 100U + 399);
    EXPECT_EQ(Read(CYC_DAY, 0, 257), 0);
    EXPECT_EQ(Read(CYC_DAY, 0, 10), 0);
    EXPECT_EQ(Read(CYC_DAY, 0, 100000), 400);

    BarRecord* pBuffer = nullptr;
    int iCount = -1;
    ASSERT_TRUE(m_pMarket->ReadBarFile(&pBuffer, "600000", &iCount, BAR_FILE_DAY, 0));
    EXPECT_EQ(iCount, 400); // wanted 0: the whole file
    EXPECT_GE(EMemSize(pBuffer), (400 + 256) * sizeof(BarRecord));
    EMemFree(pBuffer);
    pBuffer = nullptr;
    ASSERT_TRUE(m_pMarket->ReadBarFile(&pBuffer, "600001", &iCount, BAR_FILE_DAY, 0));
    EXPECT_EQ(iCount, 0); // no file: room for today only
    EXPECT_GE(EMemSize(pBuffer), 256 * sizeof(BarRecord));
    EMemFree(pBuffer);
    EXPECT_FALSE(m_pMarket->ReadBarFile(&pBuffer, "600000", &iCount, 3, 0));
}

TEST_F(PeriodBarsTest, BarsCombinedWhereTheyWereReadEqualThoseCombinedApart)
{
    // Days of 241 minutes (no whole number of groups).
    std::vector<PackedDateTime> days;
    for (PackedDateTime t = PackDateTime(2024, 1, 2); days.size() < 9; t = NextDay(t))
        days.push_back(t);
    std::vector<BarRecord> bars = MinuteBars(days, 241);
    VaryBars(&bars);
    ASSERT_TRUE(WriteBarFile(m_pMarket->m_sInfo, "600000", BAR_FILE_1MIN, bars));
    TUtilData::TechRecords = 5000;
    const struct {
        int iCycle, iN;
    } cycles[] = {{CYC_1MIN, 0}, {CYC_3MIN, 0}, {CYC_NMIN, 7}, {CYC_NMIN, 2}};
    for (int iKind : {1, 2}) {
        m_pMarket->m_sInfo.m_byKind = BYTE(iKind);
        for (const auto& c : cycles) {
            SCOPED_TRACE(std::to_string(iKind) + " " + std::to_string(c.iCycle) + " " + std::to_string(c.iN));
            Aggregated apart = Aggregate(c.iCycle, c.iN, bars, iKind);
            ASSERT_EQ(Read(c.iCycle, c.iN, 5000), int(apart.bars.size()));
            for (size_t i = 0; i < apart.bars.size(); i++)
                ASSERT_EQ(memcmp(&m_pOutput[i], &apart.bars[i], sizeof(BarRecord)), 0) << i;
        }
    }
}

TEST_F(PeriodBarsTest, YearsReadInPiecesEqualThoseCombinedApart)
{
    // More than two pieces of the read (16384 bars each) in days of uneven length, so that
    // groups straddle each piece's end; the newest bars taken whole and from inside a day.
    const int aiDayLengths[] = { 241, 240, 7, 239, 1, 238 };
    std::vector<BarRecord> bars;
    PackedDateTime tDay = PackDateTime(2023, 1, 2);
    for (int d = 0; bars.size() < 35000; d++, tDay = NextDay(tDay)) {
        std::vector<BarRecord> day = MinuteBars({ tDay }, aiDayLengths[d % 6]);
        bars.insert(bars.end(), day.begin(), day.end());
    }
    VaryBars(&bars);
    ASSERT_TRUE(WriteBarFile(m_pMarket->m_sInfo, "600000", BAR_FILE_1MIN, bars));
    const int L = m_pMarket->m_wLongestDay;
    TUtilData::TechRecords = 40000;
    // 13 minutes: groups of no unrolled size; 20001: groups longer than a piece, read whole.
    const struct {
        int iCycle, iN;
    } cycles[] = { { CYC_3MIN, 0 }, { CYC_NMIN, 7 }, { CYC_NMIN, 2 }, { CYC_NMIN, 13 }, { CYC_NMIN, 20001 } };
    for (int iKind : { 1, 2 }) {
        m_pMarket->m_sInfo.m_byKind = BYTE(iKind);
        for (int iNewest : { int(bars.size()), int(bars.size()) - 16500 }) {
            std::vector<BarRecord> newest(bars.end() - iNewest, bars.end());
            for (const auto& c : cycles) {
                SCOPED_TRACE(std::to_string(iKind) + " " + std::to_string(iNewest) + " " + std::to_string(c.iN));
                Aggregated apart = Aggregate(c.iCycle, c.iN, newest, iKind);
                ASSERT_EQ(Read(c.iCycle, c.iN, iNewest + 2 * L + 16), int(apart.bars.size()));
                for (size_t i = 0; i < apart.bars.size(); i++)
                    ASSERT_EQ(memcmp(&m_pOutput[i], &apart.bars[i], sizeof(BarRecord)), 0) << i;
            }
        }
    }
}

TEST_F(PeriodBarsTest, BaseFilesAreFoundWhateverTheCaseOfTheirNames)
{
    // The store opens a base file as it spells it; a file and folder spelt otherwise on disk
    // are found all the same.
    ASSERT_TRUE(WriteBarFile(m_pMarket->m_sInfo, "600000", BAR_FILE_1MIN, MinuteBars({ PackDateTime(2024, 3, 4) })));
    char szPath[MAX_PATH_LEN];
    ASSERT_TRUE(StockFilePath(szPath, m_pMarket->m_sInfo, "min1", "600000", ".m1"));
    const std::filesystem::path file = NativePath(szPath);
    const std::filesystem::path folder = file.parent_path();
    std::filesystem::rename(file, folder / "600000.M1");
    std::filesystem::rename(folder, folder.parent_path() / "Min1");
    EXPECT_EQ(Read(CYC_1MIN, 0, 10000), 240);
    EXPECT_EQ(Read(CYC_3MIN, 0, 10000), 80);
    EXPECT_EQ(Read(CYC_NMIN, 7, 10000), 35);
}

TEST_F(PeriodBarsTest, ReadsNeverWritePastTheBuffers)
{
    ASSERT_TRUE(WriteBarFile(m_pMarket->m_sInfo, "600000", BAR_FILE_DAY, DayBars(PackDateTime(2020, 1, 1), 2000)));
    // A buffer handed in takes only what fits, the newest bars.
    BarRecord* pSmall = static_cast<BarRecord*>(EMemAlloc(sizeof(BarRecord) * 50));
    int iCount = 0;
    ASSERT_TRUE(m_pMarket->ReadBarFile(&pSmall, "600000", &iCount, BAR_FILE_DAY, 0));
    EXPECT_EQ(iCount, 50);
    EXPECT_EQ(pSmall[49].m_uOpen, 100U + 1999);
    EMemFree(pSmall);

    // A record limit below the file and a wanted count above it: the read stops at the work
    // buffer, and an output buffer too small for the bars is replaced.
    TUtilData::TechRecords = 500;
    int iFits = static_cast<int>(EMemSize(TUtilData::GetWorkBuffer()) / sizeof(BarRecord));
    ASSERT_GE(iFits, 500);
    m_pOutput = static_cast<BarRecord*>(EMemAlloc(sizeof(BarRecord) * 10));
    int iBars = Read(CYC_DAY, 0, 100000);
    EXPECT_EQ(iBars, std::min(iFits, 2000));
    EXPECT_GE(EMemSize(m_pOutput), sizeof(BarRecord) * static_cast<size_t>(iBars));
    EXPECT_EQ(m_pOutput[iBars - 1].m_uOpen, 100U + 1999);
    // The limit grows at run time: so does the work buffer.
    TUtilData::TechRecords = 1500;
    EXPECT_GE(Read(CYC_DAY, 0, 100000), 1500);
}

TEST_F(PeriodBarsTest, ACookieAsksForMoreHistory)
{
    g_pHistoryClient = new CRecordingClient(&m_log);
    EXPECT_TRUE(Read(CYC_NMIN, 10, 1000, 5) == 0); // no file yet: zero bars, and the request
    EXPECT_EQ(Read(CYC_WEEK, 0, 1000, 0), 0);
    EXPECT_EQ(Read(CYC_TICK, 0, 1000, 6), -1);
    EXPECT_EQ(m_log, std::vector<std::string>({ "history 0 0 30101 5", "history 0 0 1 6" }));

    m_log.clear();
    int iCount, iComplete;
    EXPECT_FALSE(ReadHistory(&m_pOutput, 0, "", &iCount, CYC_DAY, 0, 100, 0, 5, &iComplete));
    EXPECT_FALSE(ReadHistory(&m_pOutput, 1, "600000", &iCount, CYC_DAY, 0, 100, 0, 5, &iComplete));
    EXPECT_FALSE(ReadHistory(nullptr, 0, "600000", &iCount, CYC_DAY, 0, 100, 0, 5, &iComplete));
    // An unknown code is not asked for.
    EXPECT_TRUE(ReadHistory(&m_pOutput, 0, "999999", &iCount, CYC_DAY, 0, 100, 0, 5, &iComplete));
    EXPECT_EQ(iCount, 0);
    EXPECT_TRUE(m_log.empty());
}
