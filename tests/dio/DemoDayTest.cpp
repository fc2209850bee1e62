// The demo day over real TCP: the loopback server serves the demo tree's day, written at
// 10:00, with its clock standing at 14:00 of that day. The day from the opening up to now
// comes in the ticks and trend, the rankings rank the quotes as they stand, and the
// reference values carry the previous day's volume and open interest.
#include "AnswerFixture.h"

#include "include/EMEMOP.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int SH = DEMO_MARKET_SH;
constexpr int QH = DEMO_MARKET_FUTURES;
constexpr int SHARE = 1;

template <class T>
std::vector<T> RecordsOf(const std::string& sBytes, size_t nSkip = 0)
{
    std::vector<T> records(sBytes.size() > nSkip ? (sBytes.size() - nSkip) / sizeof(T) : 0);
    if (!records.empty())
        std::memcpy(records.data(), sBytes.data() + nSkip, records.size() * sizeof(T));
    return records;
}

class DemoDayTest : public AnswerTest {
protected:
    // The server's clock at 14:00 in the markets on the tree's day, standing still for the
    // test (an hour of real time a minute).
    void ServeAtTwo()
    {
        QUOTESERVEROPTIONS options;
        options.live.tDay = DateTimeDate(DemoNow());
        options.live.bEveryDay = false;
        options.live.iStartMinute = 6 * 60;
        options.live.iMinuteMs = 3600 * 1000;
        Serve(options);
    }

    // The trading minutes of an instrument's class from its opening up to 14:00.
    std::vector<int> MinutesToTwo(int iMarket, int iRow)
    {
        const MarketClassInfo& cls = Market(iMarket).m_sInfo.m_aClasses[Market(iMarket).m_pNameTable[iRow].m_byClass];
        std::vector<int> minutes;
        for (int s = 0; s < cls.m_byPeriodCount; s++) {
            for (int m = cls.m_awOpen[s]; m < cls.m_awClose[s] && m < 14 * 60; m++)
                minutes.push_back(m);
        }
        return minutes;
    }

    static STKMS* MemberList(const std::vector<STKMS>& members)
    {
        auto* pList = static_cast<STKMS*>(EMemAlloc(sizeof(STKMS) * members.size()));
        std::copy(members.begin(), members.end(), pList);
        return pList;
    }

    // A ranking for a fake board: its records (market, row, values a and b).
    struct RANKED {
        BYTE byMarket;
        WORD wRow;
        float a, b;
    };
    std::vector<RANKED> Rank(DWORD uColumn, const std::vector<STKMS>& members)
    {
        CFakeView board(VIEW_REPORT, 77);
        g_apPageViews = {&board};
        Ask([&] { Client().RequestSortData(++m_uSerial, uColumn, DWORD(members.size()), MemberList(members), 77, 0); });
        ProcessMessages();
        g_apPageViews.clear();
        std::vector<RANKED> ranked;
        for (const MSG& m : board.m_aMessages) {
            if (m.message != UM_SORT_ANSWER)
                continue;
            const std::string s = ClientFile("tmp/" + std::to_string(LOWORD(m.wParam)) + ".tmp");
            for (size_t at = 0; at + 11 <= s.size(); at += 11) {
                RANKED r {BYTE(s[at]), GetWireU16(s.data() + at + 1), 0, 0};
                std::memcpy(&r.a, s.data() + at + 3, 4);
                std::memcpy(&r.b, s.data() + at + 7, 4);
                ranked.push_back(r);
            }
        }
        return ranked;
    }

    // The day bar of the trading day before the tree's.
    BarRecord PreviousDayBar(int iMarket, int iRow)
    {
        const std::vector<BarRecord> bars = RecordsOf<BarRecord>(DemoStockFile("day", ".day", iRow, iMarket));
        BarRecord previous {};
        for (const BarRecord& b : bars) {
            if (DateTimeDate(b.m_tTime) < DateTimeDate(DemoNow()))
                previous = b;
        }
        return previous;
    }

    DWORD m_uSerial = 0;
};

// Started in the afternoon on a tree written at 10:00: every trading minute from the opening
// up to 14:00 has its point and its trades, the minutes after the tree's as busy as those
// before (no flat stretch, no minute that takes the whole gap), and the last tick is the
// quote as it stands.
TEST_F(DemoDayTest, TheDayIsServedFromTheOpeningUpToNow)
{
    ServeAtTwo();
    const struct {
        const char* szWhat;
        int iMarket;
        int iRow;
        DWORD uStep; // of its prices
    } cases[] = {{"a share", SH, SHARE, 1}, {"the index", SH, 0, 1}, {"copper", QH, 0, 10}, {"stock index futures", QH, 6, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhat);
        const std::vector<int> minutes = MinutesToTwo(c.iMarket, c.iRow);
        Ask([&] { Client().RequestTodayTrend(c.iMarket, c.iRow, 1); });
        const std::string sTrend = ClientStockFile("tick", ".trd", c.iRow, c.iMarket);
        const std::vector<TrendRecord> points = RecordsOf<TrendRecord>(sTrend, sizeof(TrendFileHeader));
        // The opening point and one per minute gone by.
        ASSERT_EQ(points.size(), minutes.size() + 1);
        std::vector<float> perMinute;
        for (size_t i = 1; i < points.size(); i++) {
            EXPECT_GT(points[i].m_fVolume, points[i - 1].m_fVolume) << "minute " << minutes[i - 1];
            perMinute.push_back(points[i].m_fVolume - points[i - 1].m_fVolume);
        }
        std::vector<float> sorted = perMinute;
        std::sort(sorted.begin(), sorted.end());
        const float fMedian = sorted[sorted.size() / 2];
        EXPECT_LT(sorted.back(), 8 * fMedian) << "the largest minute against the median";

        Ask([&] { Client().RequestTicks(c.iMarket, c.iRow, 1); });
        const std::vector<TickRecord> ticks = RecordsOf<TickRecord>(ClientStockFile("tick", ".tik", c.iRow, c.iMarket));
        ASSERT_FALSE(ticks.empty());
        for (const TickRecord& t : ticks)
            EXPECT_EQ(t.m_uPrice % c.uStep, 0u);
        for (int m : minutes) {
            EXPECT_TRUE(std::any_of(ticks.begin(), ticks.end(),
                                    [&](const TickRecord& t) { return int(DateTimeHour(t.m_tTime) * 60 + DateTimeMinute(t.m_tTime)) == m; }))
                << "no trade at minute " << m;
        }
        EXPECT_EQ(DateTimeDate(ticks.back().m_tTime), DateTimeDate(DemoNow()));
        // The trend, the ticks and the quote of the same moment agree.
        EXPECT_EQ(ticks.back().m_fVolume, points.back().m_fVolume);
        EXPECT_EQ(ticks.back().m_uPrice, points.back().m_uPrice);
        EXPECT_EQ(Market(c.iMarket).m_pRealData[c.iRow].m_fVolume, ticks.back().m_fVolume);
        EXPECT_EQ(Market(c.iMarket).m_pRealData[c.iRow].m_uLast, ticks.back().m_uPrice);
    }
}

// A ranking is made from the quotes as they stand at 14:00, not from the tree's snapshot of
// 10:00; the volume ratio's base is the one the reference values give, so that boards and
// charts show one ratio, and it differs from row to row.
TEST_F(DemoDayTest, RankingsRankTheQuotesAsTheyStand)
{
    ServeAtTwo();
    const std::vector<STKMS> members = {{SH, 1}, {SH, 2}, {SH, 3}, {SH, 4}};
    const std::vector<RANKED> changes = Rank(10, members);
    ASSERT_EQ(changes.size(), members.size());
    const std::vector<RealDataRecord> treeReals = RecordsOf<RealDataRecord>(DemoFile("data/SH/real.sha"));
    size_t nMovedSinceTheTree = 0;
    for (const RANKED& r : changes) {
        SCOPED_TRACE(r.wRow);
        Ask([&] { Client().RequestTicks(SH, r.wRow, 1); });
        const std::vector<TickRecord> ticks = RecordsOf<TickRecord>(ClientStockFile("tick", ".tik", r.wRow, SH));
        ASSERT_FALSE(ticks.empty());
        EXPECT_EQ(r.a, float(ticks.back().m_uPrice)) << "the last price now";
        EXPECT_EQ(r.b, float(treeReals.at(r.wRow).m_uPrevClose));
        nMovedSinceTheTree += r.a != float(treeReals.at(r.wRow).m_uLast);
    }
    EXPECT_GT(nMovedSinceTheTree, 0u);

    auto* pList = new EArray<STKMS>(8);
    for (const STKMS& s : members)
        pList->Add(s);
    Ask([&] { Client().RequestSnapshot(pList); });
    const std::vector<RANKED> ratios = Rank(13, members);
    ASSERT_EQ(ratios.size(), members.size());
    std::vector<double> keys;
    for (const RANKED& r : ratios) {
        SCOPED_TRACE(r.wRow);
        EXPECT_EQ(r.a, Market(SH).m_pRealData[r.wRow].m_fVolume) << "the day's volume now";
        const float fBase = Market(SH).m_pSnapshots[r.wRow].m_fVolumeBase; // a packed row
        EXPECT_EQ(r.b, fBase);
        EXPECT_EQ(r.b, PreviousDayBar(SH, r.wRow).m_fVolume) << "the previous day's volume";
        keys.push_back(double(r.a) / double(r.b));
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_LT(keys.front() * 1.01, keys.back()) << "one ratio for all rows";
}

// The reference values of a futures contract carry the previous day's open interest, so that
// the open-interest change is today's change, a small part of the open interest.
TEST_F(DemoDayTest, FuturesReferenceValuesCarryThePreviousOpenInterest)
{
    ServeAtTwo();
    auto* pList = new EArray<STKMS>(8);
    for (WORD w = 0; w < 7; w++)
        pList->Add(STKMS {QH, w});
    Ask([&] { Client().RequestSnapshot(pList); });
    for (int iRow = 0; iRow < 7; iRow++) {
        SCOPED_TRACE(Code(QH, iRow));
        const SnapshotRow& snap = Market(QH).m_pSnapshots[iRow];
        const float fBase = snap.m_fVolumeBase;
        ASSERT_EQ(snap.m_bFilled, 1);
        const BarRecord previous = PreviousDayBar(QH, iRow);
        EXPECT_EQ(fBase, previous.m_fAmount) << "the previous day's closing open interest";
        TrendFileHeader header {};
        std::memcpy(&header, DemoStockFile("tick", ".trd", iRow, QH).data(), sizeof header);
        EXPECT_EQ(fBase, header.m_fPrevAmount) << "as the day's trend has it";
        // The open interest now, as the last tick of the day has it.
        Ask([&] { Client().RequestTicks(QH, iRow, 1); });
        const std::vector<TickRecord> ticks = RecordsOf<TickRecord>(ClientStockFile("tick", ".tik", iRow, QH));
        ASSERT_FALSE(ticks.empty());
        const float fInterest = ticks.back().m_fAmount;
        EXPECT_LT(std::fabs(fInterest - fBase), 0.2f * fInterest);
    }
}

} // namespace
