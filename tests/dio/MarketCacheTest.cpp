#include "dio/MarketCache.h"

#include "StoreFixture.h"

#include <gtest/gtest.h>

namespace {

std::string Bytes(const void* p, size_t n)
{
    return std::string(static_cast<const char*>(p), n);
}

// A multi-day trend file: P, then per day the date and P points whose prices tell the
// day and the minute apart.
std::string TrnFile(DWORD uPoints, const std::vector<PackedDateTime>& days)
{
    std::string file = Bytes(&uPoints, 4);
    for (PackedDateTime tDay : days) {
        file += Bytes(&tDay, 4);
        for (DWORD i = 0; i < uPoints; i++) {
            TrendDayPoint point = { DateTimeDay(tDay) * 1000 + i, 1.0f, 50.0f };
            file += Bytes(&point, sizeof(point));
        }
    }
    return file;
}

std::vector<TrendDayPoint> DayPoints(int iCount, DWORD uBase)
{
    std::vector<TrendDayPoint> points;
    for (int i = 0; i < iCount; i++)
        points.push_back({ uBase + static_cast<DWORD>(i), static_cast<float>(i + 1), 100.0f + static_cast<float>(i) });
    return points;
}

class MarketCacheTest : public StoreTree {
protected:
    void SetUp() override
    {
        StoreTree::SetUp();
        m_pMarket = AddMarketWithRows(0, StockMarketInfo(m_iKind),
                                      { MakeNameRow(0, 0, "000001", "指数", 100, 2), MakeNameRow(0, 1, "600000", "股", 100, 2) });
    }

    std::string TrnPath() const { return Native("data/SH/trend/600000.trn"); }

    int m_iKind = 1;
    TMarketData* m_pMarket = nullptr;
    const PackedDateTime m_tDay1 = PackDateTime(2024, 3, 1);
    const PackedDateTime m_tDay2 = PackDateTime(2024, 3, 4);
    const PackedDateTime m_tDay3 = PackDateTime(2024, 3, 5);
};

class FuturesCacheTest : public MarketCacheTest {
public:
    FuturesCacheTest() { m_iKind = 2; }
};

} // namespace

TEST(MarketCacheSearchTest, FindTimeIndexIsALowerBound)
{
    std::vector<BarRecord> bars(5);
    const PackedDateTime times[] = { 10, 20, 20, 30, 40 };
    for (int i = 0; i < 5; i++)
        bars[i].m_tTime = times[i];
    const int cases[][2] = { { 5, 0 }, { 10, 0 }, { 15, 1 }, { 20, 1 }, { 25, 3 }, { 40, 4 }, { 41, 5 } };
    for (const auto& c : cases)
        EXPECT_EQ(FindTimeIndex(bars.data(), 5, sizeof(BarRecord), c[0]), c[1]) << c[0];
    EXPECT_EQ(FindTimeIndex(bars.data(), 0, sizeof(BarRecord), 20), 0);
    // Unsigned order: a year with the top bit set sorts last.
    bars[4].m_tTime = 0x80000000u;
    EXPECT_EQ(FindTimeIndex(bars.data(), 5, sizeof(BarRecord), 0x7FFFFFFFu), 4);

    bars[4].m_tTime = 40;
    const int exact[][2] = { { 5, -1 }, { 10, 0 }, { 15, -1 }, { 30, 3 }, { 40, 4 }, { 41, -1 } };
    for (const auto& c : exact)
        EXPECT_EQ(FindBarByTime(bars.data(), 5, c[0]), c[1]) << c[0];
    EXPECT_EQ(FindBarByTime(bars.data(), 0, 10), -1);
}

TEST(MarketCacheSearchTest, ExactSearchesOverBarsAndTimes)
{
    std::vector<BarRecord> bars(5);
    const PackedDateTime times[] = { 100, 200, 300, 400, 500 };
    for (int i = 0; i < 5; i++)
        bars[i].m_tTime = times[i];
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(FindBarByTime(bars.data(), 5, times[i]), i);
        EXPECT_EQ(FindTimeInList(times, 5, times[i]), i);
    }
    for (PackedDateTime t : { 0U, 99U, 150U, 250U, 499U, 501U, 0xFFFFFFFFU }) {
        EXPECT_EQ(FindBarByTime(bars.data(), 5, t), -1) << t;
        EXPECT_EQ(FindTimeInList(times, 5, t), -1) << t;
    }
    EXPECT_EQ(FindTimeInList(times, 0, 100), -1);
    // One bar: its own time at 0, any other time not found.
    EXPECT_EQ(FindBarByTime(bars.data(), 1, 100), 0);
    EXPECT_EQ(FindBarByTime(bars.data(), 1, 200), -1);
    EXPECT_EQ(FindTimeInList(times, 2, 200), 1);
}

TEST(MarketCacheSearchTest, ValidDateTimes)
{
    EXPECT_TRUE(IsValidDateTime(PackDateTime(2024, 2, 29, 23, 59)));
    EXPECT_FALSE(IsValidDateTime(PackDateTime(2023, 2, 29)));
    EXPECT_TRUE(IsValidDateTime(PackDateTime(2000, 2, 29)));
    EXPECT_FALSE(IsValidDateTime(PackDateTime(1900, 2, 29)));
    EXPECT_TRUE(IsValidDateTime(PackDateTime(2023, 12, 31)));
    EXPECT_FALSE(IsValidDateTime(PackDateTime(2023, 4, 31)));
    EXPECT_FALSE(IsValidDateTime(PackDateTime(2023, 0, 1)));
    EXPECT_FALSE(IsValidDateTime(PackDateTime(2023, 13, 1)));
    EXPECT_FALSE(IsValidDateTime(PackDateTime(2023, 1, 0)));
    EXPECT_FALSE(IsValidDateTime(PackDateTime(2023, 1, 1, 24, 0)));
    EXPECT_FALSE(IsValidDateTime(PackDateTime(2023, 1, 1, 0, 60)));
    EXPECT_FALSE(IsValidDateTime(0xFFFFFFFFu));
}

TEST_F(MarketCacheTest, StaleTickFilesAreDeletedBeforeTheyAreRead)
{
    // The market's today is Wednesday 6 March 2024, 10:00, the class's day in force.
    std::vector<TickRecord> ticks(3);
    struct StaleCase {
        PackedDateTime tWritten;
        bool bKept;
    };
    const StaleCase cases[] = {
        { PackDateTime(2024, 3, 5, 14, 0), false }, // yesterday
        { PackDateTime(2024, 3, 6, 8, 50), false }, // today, before the day start 09:00
        { PackDateTime(2024, 3, 6, 9, 10), true },
        { PackDateTime(2024, 3, 7, 9, 10), false }, // a clock ahead of the market
    };
    for (const StaleCase& c : cases) {
        ASSERT_TRUE(WriteTickFile(m_pMarket->m_sInfo, "600000", ticks, c.tWritten));
        EXPECT_EQ(m_pMarket->TickFileCount(1), c.bKept ? 3 : 0) << std::hex << c.tWritten;
        EXPECT_EQ(IsFile(Native("data/SH/tick/600000.tik")), c.bKept);
    }

    // On a Saturday a file of the morning stays.
    TUtilData::m_sCurrentTime = PackDateTime(2024, 3, 9, 2, 0);
    TMarketData* pMarket = AddMarketWithRows(0, StockMarketInfo(), { MakeNameRow(0, 1, "600000", "股", 100, 2) });
    ASSERT_TRUE(WritePartTickFile(pMarket->m_sInfo, "600000", ticks, PackDateTime(2024, 3, 9, 8, 50)));
    EXPECT_EQ(pMarket->PartTickFileCount(0), 3);
}

TEST_F(MarketCacheTest, DayFilesAreReadUpToTheCountAsked)
{
    PackedDateTime tNow = PackDateTime(2024, 3, 6, 9, 40);
    std::vector<TickRecord> ticks(5);
    for (int i = 0; i < 5; i++) {
        ticks[i].m_tTime = PackDateTime(2024, 3, 6, 9, 30 + i);
        ticks[i].m_uPrice = 1000 + i;
    }
    ASSERT_TRUE(WriteTickFile(m_pMarket->m_sInfo, "600000", ticks, tNow));
    TickRecord buffer[6];
    std::memset(buffer, 0xEE, sizeof(buffer));
    int iCount = 3;
    EXPECT_TRUE(m_pMarket->ReadTickFile(buffer, 1, &iCount));
    EXPECT_EQ(iCount, 3);
    EXPECT_EQ(buffer[2].m_uPrice, 1002U);
    EXPECT_EQ(buffer[3].m_uPrice, 0xEEEEEEEEU);
    iCount = 6;
    EXPECT_TRUE(m_pMarket->ReadTickFile(buffer, 1, &iCount));
    EXPECT_EQ(iCount, 5);
    iCount = 6;
    EXPECT_FALSE(m_pMarket->ReadPartTickFile(buffer, 1, &iCount));
    EXPECT_EQ(iCount, 0);
    iCount = 2;
    EXPECT_FALSE(m_pMarket->ReadTickFile(buffer, 2, &iCount)); // no such row
    EXPECT_EQ(m_pMarket->TickFileCount(-1), 0);

    // A ".trd" of 16 bytes holds no point; one of 72 bytes holds two.
    TrendFileHeader header = { 10, 20, 1234, 5 };
    ASSERT_TRUE(WriteTodayTrendFile(m_pMarket->m_sInfo, "600000", header, {}, tNow));
    EXPECT_EQ(m_pMarket->TodayTrendCount(1), 0);
    std::vector<TrendRecord> points(2);
    points[1].m_uPrice = 1239;
    ASSERT_TRUE(WriteTodayTrendFile(m_pMarket->m_sInfo, "600000", header, points, tNow));
    EXPECT_EQ(TakeFile(Native("data/SH/tick/600000.trd")).size(), 72U);
    EXPECT_EQ(m_pMarket->TodayTrendCount(1), 2);
    TrendRecord trend[4];
    TrendFileHeader read = {};
    iCount = 4;
    EXPECT_TRUE(m_pMarket->ReadTodayTrendFile(trend, 1, &iCount, &read));
    EXPECT_EQ(iCount, 2);
    EXPECT_EQ(trend[1].m_uPrice, 1239U);
    EXPECT_EQ(read.m_uPrevClose, 1234U);
    EXPECT_EQ(read.m_fBidVolume, 20.0f);

    // A file shorter than its header has no points and a zero header.
    PutFile(Native("data/SH/tick/600000.trd"), "abc");
    SetFileWriteTime("..\\data\\SH\\tick\\600000.trd", MarketTimeToUtc(tNow, 8));
    iCount = 4;
    EXPECT_TRUE(m_pMarket->ReadTodayTrendFile(trend, 1, &iCount, &read));
    EXPECT_EQ(iCount, 0);
    EXPECT_EQ(read.m_uPrevClose, 0U);
}

TEST_F(MarketCacheTest, TrendDaysAreFoundByBinarySearch)
{
    // The class has 240 trading minutes: 241 points a day.
    const PackedDateTime days[] = { PackDateTime(2024, 2, 1), PackDateTime(2024, 2, 2), PackDateTime(2024, 2, 5),
                                    PackDateTime(2024, 2, 6), PackDateTime(2024, 2, 7) };
    std::string file = TrnFile(241, std::vector<PackedDateTime>(std::begin(days), std::end(days)));
    PutFile(TrnPath(), file);
    std::vector<TrendDayPoint> buffer(241);
    for (PackedDateTime tDay : days) {
        int iCount = 0;
        ASSERT_TRUE(m_pMarket->ReadTrendDay(1, tDay | PackDateTime(0, 0, 0, 14, 30), buffer.data(), &iCount));
        EXPECT_EQ(iCount, 241);
        EXPECT_EQ(buffer[0].m_uPrice, DateTimeDay(tDay) * 1000);
        EXPECT_EQ(buffer[240].m_uPrice, DateTimeDay(tDay) * 1000 + 240);
    }
    // Dates before, between and after the blocks are not there; the file stays whole.
    for (PackedDateTime tMissing : { PackDateTime(2024, 1, 31), PackDateTime(2024, 2, 3), PackDateTime(2024, 2, 8) }) {
        int iCount = 0;
        EXPECT_FALSE(m_pMarket->ReadTrendDay(1, tMissing, buffer.data(), &iCount));
    }
    EXPECT_EQ(TakeFile(TrnPath()), file);
    int iCount = 0;
    EXPECT_FALSE(m_pMarket->ReadTrendDay(1, days[0], nullptr, &iCount));
    EXPECT_FALSE(m_pMarket->ReadTrendDay(0, days[0], buffer.data(), &iCount)); // no file for the index
}

TEST_F(MarketCacheTest, DamagedTrendFilesAreCutAtTheirFirstBadBlock)
{
    std::vector<PackedDateTime> days = { m_tDay1, m_tDay2, m_tDay3, PackDateTime(2024, 3, 6), PackDateTime(2024, 3, 7) };
    std::string file = TrnFile(241, days);
    const size_t nStride = 4 + 12 * 241;
    std::vector<TrendDayPoint> buffer(241);
    int iCount = 0;
    struct DamageCase {
        const char* szWhat;
        std::string file;
        PackedDateTime tAsked;
        size_t nCutAt;
    };
    std::string badMiddle = file;
    PackedDateTime tBad = PackDateTime(2024, 2, 30);
    std::memcpy(&badMiddle[4 + 2 * nStride], &tBad, 4);
    std::string badFirst = file;
    std::memcpy(&badFirst[4], &tBad, 4);
    std::string badLast = file;
    std::memcpy(&badLast[4 + 4 * nStride], &tBad, 4);
    const DamageCase cases[] = {
        { "another point count", TrnFile(240, days), m_tDay1, 0 },
        { "short header", "ab", m_tDay1, 0 },
        { "bad first date", badFirst, m_tDay2, 4 },
        { "bad last date", badLast, m_tDay2, 4 + 4 * nStride },
        { "bad probed date", badMiddle, PackDateTime(2024, 3, 6), 4 + 2 * nStride },
        // A partial block at the end is no block: not found, nothing cut.
        { "partial last block", file.substr(0, file.size() - 7), PackDateTime(2024, 3, 7), file.size() - 7 },
    };
    for (const DamageCase& c : cases) {
        PutFile(TrnPath(), c.file);
        EXPECT_FALSE(m_pMarket->ReadTrendDay(1, c.tAsked, buffer.data(), &iCount)) << c.szWhat;
        EXPECT_EQ(TakeFile(TrnPath()).size(), c.nCutAt) << c.szWhat;
    }
    // What is left before the cut is read as before.
    PutFile(TrnPath(), badMiddle);
    EXPECT_TRUE(m_pMarket->ReadTrendDay(1, m_tDay1, buffer.data(), &iCount));
    EXPECT_FALSE(m_pMarket->ReadTrendDay(1, PackDateTime(2024, 3, 6), buffer.data(), &iCount));
    EXPECT_TRUE(m_pMarket->ReadTrendDay(1, m_tDay2, buffer.data(), &iCount));
}

TEST_F(MarketCacheTest, MergedDaysKeepTheFileInDateOrder)
{
    const MarketInfo& info = m_pMarket->m_sInfo;
    std::vector<TrendDayPoint> buffer(241);
    int iCount = 0;
    // Appended, inserted in front, inserted between, replaced.
    const PackedDateTime order[] = { m_tDay2, m_tDay3, m_tDay1, PackDateTime(2024, 3, 2), m_tDay3 };
    const size_t blocks[] = { 1, 2, 3, 4, 4 };
    for (int i = 0; i < 5; i++) {
        ASSERT_TRUE(WriteTrendDayFile(info, "600000", order[i], DayPoints(241, 10000 * (i + 1))));
        ASSERT_TRUE(m_pMarket->MergeTrendDayFile(1, order[i]));
        EXPECT_EQ(TakeFile(TrnPath()).size(), 4 + blocks[i] * (4 + 12 * 241)) << i;
    }
    std::string file = TakeFile(TrnPath());
    PackedDateTime tPrev = 0;
    for (int i = 0; i < 4; i++) {
        PackedDateTime t;
        std::memcpy(&t, &file[4 + i * (4 + 12 * 241)], 4);
        EXPECT_GT(t, tPrev);
        tPrev = t;
    }
    ASSERT_TRUE(m_pMarket->ReadTrendDay(1, m_tDay3, buffer.data(), &iCount));
    EXPECT_EQ(buffer[0].m_uPrice, 50000U); // the last merge replaced the day
    ASSERT_TRUE(m_pMarket->ReadTrendDay(1, m_tDay1, buffer.data(), &iCount));
    EXPECT_EQ(buffer[7].m_uPrice, 30007U);
    EXPECT_FALSE(m_pMarket->MergeTrendDayFile(1, PackDateTime(2024, 3, 8))); // no day file
}

TEST_F(MarketCacheTest, MergeFillsMissingAndZeroPointsFromThePointBefore)
{
    std::vector<TrendDayPoint> points = DayPoints(120, 500);
    points[10].m_uPrice = 0;
    ASSERT_TRUE(WriteTrendDayFile(m_pMarket->m_sInfo, "600000", m_tDay1, points));
    // A file written for another point count is replaced by the one day.
    PutFile(TrnPath(), TrnFile(100, { m_tDay2 }));
    ASSERT_TRUE(m_pMarket->MergeTrendDayFile(1, m_tDay1));
    std::vector<TrendDayPoint> buffer(241);
    int iCount = 0;
    ASSERT_TRUE(m_pMarket->ReadTrendDay(1, m_tDay1, buffer.data(), &iCount));
    EXPECT_EQ(TakeFile(TrnPath()).size(), 4 + 4 + 12 * 241U);
    EXPECT_EQ(buffer[10].m_uPrice, 509U);
    EXPECT_EQ(buffer[10].m_fVolume, 0.0f);
    EXPECT_EQ(buffer[10].m_fAmount, 0.0f); // money: no amount in a minute without trades
    EXPECT_EQ(buffer[11].m_uPrice, 511U);
    for (int i = 120; i < 241; i++) {
        EXPECT_EQ(buffer[i].m_uPrice, 619U) << i;
        EXPECT_EQ(buffer[i].m_fVolume, 0.0f) << i;
        EXPECT_EQ(buffer[i].m_fAmount, 0.0f) << i;
    }
}

TEST_F(FuturesCacheTest, FuturesPointsKeepTheOpenInterest)
{
    std::vector<TrendDayPoint> points = DayPoints(50, 500);
    for (int i = 0; i < 3; i++)
        points[i].m_fVolume = 0;
    ASSERT_TRUE(WriteTrendDayFile(m_pMarket->m_sInfo, "600000", m_tDay1, points));
    ASSERT_TRUE(m_pMarket->MergeTrendDayFile(1, m_tDay1));
    std::vector<TrendDayPoint> buffer(241);
    int iCount = 0;
    ASSERT_TRUE(m_pMarket->ReadTrendDay(1, m_tDay1, buffer.data(), &iCount));
    // The points before the first trade take its open interest; missing ones keep the last.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(buffer[i].m_fAmount, 103.0f) << i;
    EXPECT_EQ(buffer[3].m_fAmount, 103.0f);
    EXPECT_EQ(buffer[200].m_fAmount, 149.0f);
    EXPECT_EQ(buffer[200].m_uPrice, 549U);

    TrendDayPoint none[3] = { { 1, 0, 5 }, { 1, 0, 6 }, { 1, 0, 7 } };
    FillLeadingOpenInterest(m_pMarket, none, 3);
    EXPECT_EQ(none[0].m_fAmount, 5.0f);
}

TEST_F(MarketCacheTest, DayBarAtADateWithTheBarBefore)
{
    std::vector<BarRecord> bars(3);
    for (int i = 0; i < 3; i++) {
        std::memset(&bars[i], 0, sizeof(BarRecord));
        bars[i].m_tTime = PackDateTime(2024, 3, 4 + i);
        bars[i].m_uOpen = 100 + i;
        bars[i].m_uClose = 200 + i;
    }
    ASSERT_TRUE(WriteBarFile(m_pMarket->m_sInfo, "600000", BAR_FILE_DAY, bars));
    BarRecord pair[2];
    std::memset(pair, 0, sizeof(pair));
    ASSERT_TRUE(m_pMarket->ReadDayBarAt("600000", PackDateTime(2024, 3, 5), pair));
    EXPECT_EQ(pair[1].m_uClose, 201U);
    EXPECT_EQ(pair[0].m_uClose, 200U);
    EXPECT_EQ(pair[0].m_tTime, PackDateTime(2024, 3, 4));

    std::memset(pair, 0, sizeof(pair));
    ASSERT_TRUE(m_pMarket->ReadDayBarAt("600000", PackDateTime(2024, 3, 4), pair));
    EXPECT_EQ(pair[1].m_uOpen, 100U);
    EXPECT_EQ(pair[0].m_uClose, 100U); // the first bar's open stands for the close before it
    EXPECT_EQ(pair[0].m_tTime, 0U);

    EXPECT_FALSE(m_pMarket->ReadDayBarAt("600000", PackDateTime(2024, 3, 7), pair));
    EXPECT_FALSE(m_pMarket->ReadDayBarAt("600001", PackDateTime(2024, 3, 5), pair));
    EXPECT_FALSE(m_pMarket->ReadDayBarAt("..", PackDateTime(2024, 3, 5), pair));
    // A file shorter than one bar has none.
    PutFile(Native("data/SH/day/600000.day"), std::string(31, '\1'));
    EXPECT_FALSE(m_pMarket->ReadDayBarAt("600000", PackDateTime(2024, 3, 5), pair));
}
