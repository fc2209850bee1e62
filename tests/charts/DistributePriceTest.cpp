/*
 * Checks how CDistributePrice turns a day's ticks into volume per price and, for futures, volume
 * per trade class. SetTicks copies the ticks and Build then aggregates that copy for an
 * instrument, so a build can be repeated without handing the ticks over again. The tests cover
 * ordering, wide sums, classification by change in open interest, and what survives a failed copy.
 */
#include "ChartFixture.h"

#include "client/charts/DistributePrice.h"
#include "include/EMEMOP.h"

#include <map>
#include <random>

namespace {

class DistributePriceTest : public ChartTree {
protected:
    static TickRecord Tick(DWORD uPrice, float fVolume, BYTE bySide, float fCumulative = 0)
    {
        TickRecord t {};
        t.m_uPrice = uPrice;
        t.m_fVolume = fVolume;
        t.m_bySide = bySide;
        t.m_fAmount = fCumulative;
        return t;
    }

    void Build(CDistributePrice& dist, const std::vector<TickRecord>& ticks, const VIEW_ATTR_12& attr)
    {
        // ASSERT returns from this helper alone, so after a failed copy Build is skipped but the
        // calling test goes on with its checks.
        ASSERT_TRUE(dist.SetTicks(ticks.data(), static_cast<int>(ticks.size())));
        dist.Build(&attr);
    }

    VIEW_ATTR_12 m_share = Attr(0, ROW_SHARE);
    VIEW_ATTR_12 m_futures = Attr(1, 0);
};

TEST_F(DistributePriceTest, RowsByPriceWithClassAgainstThePreviousClose)
{
    Real(0, ROW_SHARE).m_uPrevClose = 1002;
    CDistributePrice dist;
    // The two trades at 1000 are not neighbours but must share a row: 5 bought plus 7 other make
    // 12, the largest. Rows come highest price first, and the class is 1 above, 2 at and 3 below
    // the previous close of 1002.
    Build(dist, { Tick(1000, 5, 0), Tick(1005, 3, 1), Tick(1000, 7, 1), Tick(1002, 4, 2) }, m_share);
    const std::vector<PriceBar>& rows = dist.GetRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].uPrice, 1005u);
    EXPECT_EQ(rows[0].byClass, 1);
    EXPECT_EQ(rows[1].uPrice, 1002u);
    EXPECT_EQ(rows[1].byClass, 2);
    EXPECT_EQ(rows[1].uOther, 4u) << "a side that is neither counts as other";
    EXPECT_EQ(rows[2].uPrice, 1000u);
    EXPECT_EQ(rows[2].byClass, 3);
    EXPECT_EQ(rows[2].uBuy, 5u);
    EXPECT_EQ(rows[2].uOther, 7u);
    EXPECT_EQ(dist.GetTotalVolume(), 19);
    EXPECT_EQ(dist.GetLargestRow(), 12u);
    uint64_t uLargest = 0;
    EXPECT_EQ(dist.CalcMaxRowVolume(&uLargest), 3);
    EXPECT_EQ(uLargest, 12u);
}

TEST_F(DistributePriceTest, RowsMatchAPlainAggregationInAnyOrder)
{
    // A fixed seed keeps the ticks the same on each run, so a failure can be reproduced.
    std::mt19937 rng(11);
    std::vector<TickRecord> ticks;
    // Sorted in descending order so that walking the map lines up with the rows; the pair holds
    // other volume first, then bought volume.
    std::map<DWORD, std::pair<uint64_t, uint64_t>, std::greater<>> want;
    for (int i = 0; i < 3000; i++) {
        DWORD uPrice = 950 + rng() % 100;
        float fVolume = static_cast<float>(1 + rng() % 500);
        BYTE bySide = static_cast<BYTE>(rng() % 3);
        ticks.push_back(Tick(uPrice, fVolume, bySide));
        (bySide == 0 ? want[uPrice].second : want[uPrice].first) += static_cast<uint64_t>(fVolume);
    }
    CDistributePrice dist;
    Build(dist, ticks, m_share);
    // Must stop the test on a mismatch, because the loop below indexes the rows by the map's
    // length.
    ASSERT_EQ(dist.GetRows().size(), want.size());
    size_t i = 0;
    for (const auto& [uPrice, volumes] : want) {
        const PriceBar& row = dist.GetRows()[i++];
        EXPECT_EQ(row.uPrice, uPrice);
        EXPECT_EQ(row.uOther, volumes.first) << uPrice;
        EXPECT_EQ(row.uBuy, volumes.second) << uPrice;
    }
}

TEST_F(DistributePriceTest, HeavyDaysDoNotWrapTheSums)
{
    // Five times 1,000,000,000 exceeds the 32-bit limit of 4,294,967,296; a 32-bit sum would wrap
    // to 705,032,704. The float holds 1.0e9 exactly, so the totals can be compared for equality.
    std::vector<TickRecord> ticks(5, Tick(1000, 1.0e9f, 0));
    CDistributePrice dist;
    Build(dist, ticks, m_share);
    EXPECT_EQ(dist.GetTotalVolume(), 5000000000LL);
    EXPECT_EQ(dist.GetRows()[0].uBuy, 5000000000ULL);
    EXPECT_EQ(dist.GetLargestRow(), 5000000000ULL);
}

TEST_F(DistributePriceTest, FuturesTradesClassedByOpenInterest)
{
    m_pFutures->m_pSnapshots[0].m_fVolumeBase = 1000; // yesterday's open interest
    struct Case {
        BYTE bySide;
        float fVolume, fChange;
        int iClass;
        float fCounter; // -1: none
    };
    // A change of zero is turnover and a change as large as the volume is double open or double
    // close. In between, the side and the sign pick the class, and the counter-part is volume less
    // the size of the change: 10 - 4 = 6. For a change of 30 it would be negative and is held at
    // 0.
    const Case cases[] = {
        { 0, 10, 0, DP_LONG_TURNOVER, -1 },
        { 1, 10, 0, DP_SHORT_TURNOVER, -1 },
        { 0, 10, 10, DP_DOUBLE_OPEN, -1 },
        { 1, 10, -10, DP_DOUBLE_CLOSE, -1 },
        { 0, 10, 4, DP_LONG_OPEN, 6 },
        { 1, 10, 4, DP_SHORT_OPEN, 6 },
        { 0, 10, -4, DP_SHORT_CLOSE, 6 },
        { 1, 10, -4, DP_LONG_CLOSE, 6 },
        { 0, 10, 30, DP_LONG_OPEN, 0 }, // more opened than traded: no counter-part
    };
    for (const Case& c : cases) {
        // One tick after a neutral first tick that matches yesterday's open interest.
        std::vector<TickRecord> ticks = { Tick(5000, 2, 0, 1000), Tick(5001, c.fVolume, c.bySide, 1000 + c.fChange) };
        CDistributePrice dist;
        Build(dist, ticks, m_futures);
        SCOPED_TRACE(testing::Message() << "side " << int(c.bySide) << " change " << c.fChange);
        for (int k = 0; k < DP_CLASS_COUNT; k++) {
            // The neutral first tick adds its 2 to long turnover in each case, so the first case
            // expects 10 + 2 = 12 there.
            uint64_t uWant = (k == c.iClass ? 10 : 0) + (k == DP_LONG_TURNOVER ? 2 : 0);
            EXPECT_EQ(dist.GetClassTotal(k), uWant) << "class " << k;
        }
        // Relies on the enum order: the classes with a counter-part start at DP_LONG_OPEN.
        if (c.iClass >= DP_LONG_OPEN) {
            EXPECT_EQ(dist.GetCounterPart(c.iClass), static_cast<uint64_t>(std::max(c.fCounter, 0.0f)));
        }
    }
}

TEST_F(DistributePriceTest, FirstTickMeasuredAgainstYesterdaysOpenInterest)
{
    std::vector<TickRecord> ticks = { Tick(5000, 6, 0, 1006) };
    m_pFutures->m_pSnapshots[0].m_fVolumeBase = 1000;
    CDistributePrice opened;
    Build(opened, ticks, m_futures);
    EXPECT_EQ(opened.GetClassTotal(DP_DOUBLE_OPEN), 6u);

    // Zero means unknown here. Taken literally, it would make the first change 1006 and class the
    // trade as an opening.
    m_pFutures->m_pSnapshots[0].m_fVolumeBase = 0;
    CDistributePrice unknown;
    Build(unknown, ticks, m_futures);
    EXPECT_EQ(unknown.GetClassTotal(DP_LONG_TURNOVER), 6u) << "no previous open interest: no change";

    // A second build from the same copy classes the trades the same way.
    m_pFutures->m_pSnapshots[0].m_fVolumeBase = 1000;
    // The changes are +6 and 1002 - 1006 = -4, each as large as its trade. Had the first build
    // overwritten the copied running values with differences, or kept its totals, the second would
    // give other figures.
    std::vector<TickRecord> day = { Tick(5000, 6, 0, 1006), Tick(5001, 4, 1, 1002) };
    CDistributePrice twice;
    Build(twice, day, m_futures);
    twice.Build(&m_futures);
    EXPECT_EQ(twice.GetClassTotal(DP_DOUBLE_OPEN), 6u);
    EXPECT_EQ(twice.GetClassTotal(DP_DOUBLE_CLOSE), 4u);
    EXPECT_EQ(twice.GetTotalVolume(), 10);
}

TEST_F(DistributePriceTest, CopyGrowsByAThirdAndKeepsOldRowsWhenMemoryFails)
{
    CDistributePrice dist;
    std::vector<TickRecord> ticks(90, Tick(1000, 1, 0));
    Build(dist, ticks, m_share);
    EXPECT_EQ(dist.GetTickCount(), 90);
    std::vector<TickRecord> more(300, Tick(1001, 1, 1));
    // 300 ticks don't fit the space taken for 90, so SetTicks has to allocate and meets the forced
    // failure.
    EMemFailNextAllocations(1);
    EXPECT_FALSE(dist.SetTicks(more.data(), 300));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "错误: 内存不足，图形无法显示。");
    ASSERT_EQ(dist.GetRows().size(), 1u);
    EXPECT_EQ(dist.GetRows()[0].uPrice, 1000u) << "the rows of the last build stay";
    // The build that follows a failed copy of another instrument leaves the rows and their format.
    dist.Build(&m_futures);
    ASSERT_EQ(dist.GetRows().size(), 1u);
    // The share has 2 decimals and divisor 100, the future 0 and 1, so a format taken from the
    // wrong instrument would show. Old prices printed in the new format would be misread.
    EXPECT_EQ(dist.m_uDecimals, 2u);
    EXPECT_EQ(dist.m_fDivisor, 100.0f);

    // Building before any copy and building from a copy of zero ticks are separate paths, and both
    // must end with no rows.
    CDistributePrice empty;
    empty.Build(&m_share);
    EXPECT_TRUE(empty.GetRows().empty());
    ASSERT_TRUE(empty.SetTicks(nullptr, 0));
    empty.Build(&m_share);
    EXPECT_TRUE(empty.GetRows().empty());
    EXPECT_EQ(empty.GetTotalVolume(), 0);
}

} // namespace
