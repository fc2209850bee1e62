// The demo day over real TCP: the loopback server serves the demo tree's day, written at
// 10:00, with its clock standing at 14:00 of that day. The day from the opening up to now
// comes in the ticks and trend, the rankings rank the quotes as they stand, and the
// reference values carry the previous day's volume and open interest.
#include "AnswerFixture.h"

#include "dio/DayStep.h"
#include "include/EMEMOP.h"
#include "include/systoolh.h"
#include "support/DemoFolder.h"
#include "support/ScopeExit.h"
#include "tools/quoteserver/DemoSession.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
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

    // The members' snapshots asked for and answered.
    void AskSnapshots(const std::vector<STKMS>& members)
    {
        auto* pList = new EArray<STKMS>(16);
        for (const STKMS& s : members)
            pList->Add(s);
        Ask([&] { Client().RequestSnapshot(pList); });
    }

    // The first n rows of a market.
    static std::vector<STKMS> FirstRows(int iMarket, int n)
    {
        std::vector<STKMS> rows;
        for (int i = 0; i < n; i++)
            rows.push_back(STKMS {BYTE(iMarket), WORD(i)});
        return rows;
    }

    static STKMS* MemberList(const std::vector<STKMS>& members)
    {
        auto* pList = static_cast<STKMS*>(EMemAlloc(sizeof(STKMS) * members.size()));
        std::copy(members.begin(), members.end(), pList);
        return pList;
    }

    // A ranking as a board gets it: the answer file's records of the column's size.
    struct RECORD {
        BYTE byMarket;
        WORD wRow;
        float a, b, c;
    };
    std::vector<RECORD> RankRecords(DWORD uColumn, const std::vector<STKMS>& members)
    {
        const size_t nRecord = uColumn == 12 ? 15 : (uColumn == 10 || uColumn == 11 || uColumn == 13 || uColumn == 14
                                                      || uColumn == 20 || uColumn == 21) ? 11 : 8;
        CFakeView board(VIEW_REPORT, 77);
        g_apPageViews = {&board};
        Ask([&] { Client().RequestSortData(++m_uSerial, uColumn, DWORD(members.size()), MemberList(members), 77, 0); });
        ProcessMessages();
        g_apPageViews.clear();
        std::vector<RECORD> records;
        for (const MSG& m : board.m_aMessages) {
            if (m.message != UM_SORT_ANSWER)
                continue;
            const std::string s = ClientFile("tmp/" + std::to_string(LOWORD(m.wParam)) + ".tmp");
            for (size_t at = 0; at + nRecord <= s.size(); at += nRecord) {
                RECORD r {BYTE(s[at]), GetWireU16(s.data() + at + 1), 0, 0, 0};
                std::memcpy(&r.a, s.data() + at + 3, 4);
                if (nRecord >= 11)
                    std::memcpy(&r.b, s.data() + at + 7, 4);
                if (nRecord >= 15)
                    std::memcpy(&r.c, s.data() + at + 11, 4);
                records.push_back(r);
            }
        }
        return records;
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
    const std::vector<RECORD> changes = RankRecords(10, members);
    ASSERT_EQ(changes.size(), members.size());
    const std::vector<RealDataRecord> treeReals = RecordsOf<RealDataRecord>(DemoFile("data/SH/real.sha"));
    size_t nMovedSinceTheTree = 0;
    for (const RECORD& r : changes) {
        SCOPED_TRACE(r.wRow);
        Ask([&] { Client().RequestTicks(SH, r.wRow, 1); });
        const std::vector<TickRecord> ticks = RecordsOf<TickRecord>(ClientStockFile("tick", ".tik", r.wRow, SH));
        ASSERT_FALSE(ticks.empty());
        EXPECT_EQ(r.a, float(ticks.back().m_uPrice)) << "the last price now";
        EXPECT_EQ(r.b, float(treeReals.at(r.wRow).m_uPrevClose));
        nMovedSinceTheTree += r.a != float(treeReals.at(r.wRow).m_uLast);
    }
    EXPECT_GT(nMovedSinceTheTree, 0u);

    AskSnapshots(members);
    const std::vector<RECORD> ratios = RankRecords(13, members);
    ASSERT_EQ(ratios.size(), members.size());
    std::vector<double> keys;
    for (const RECORD& r : ratios) {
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

// A share's money is its trades' volumes at their prices, however far the server's day has gone
// past the tree's, so that the average price lies within the day's range.
TEST_F(DemoDayTest, AShareTradesMoneyIsItsVolumeAtItsPrice)
{
    ServeAtTwo();
    const int nRows = int(Market(SH).m_uStockCount);
    ASSERT_GT(nRows, 1);
    // Row 0 is the index: its money is not its level times its volume.
    for (int iRow = 1; iRow < nRows; iRow++) {
        SCOPED_TRACE(iRow);
        Ask([&] { Client().RequestTicks(SH, iRow, 1); });
        const std::vector<TickRecord> ticks = RecordsOf<TickRecord>(ClientStockFile("tick", ".tik", iRow, SH));
        ASSERT_FALSE(ticks.empty());
        const double dDivisor = Market(SH).m_pNameTable[iRow].m_uPriceDivisor;
        double dMoney = 0, dVolume = 0;
        for (const TickRecord& t : ticks) {
            dMoney += (double(t.m_fVolume) - dVolume) * t.m_uPrice / dDivisor;
            dVolume = t.m_fVolume;
        }
        EXPECT_NEAR(ticks.back().m_fAmount / dMoney, 1.0, 1e-4);
        const RealDataRecord& real = Market(SH).m_pRealData[iRow];
        ASSERT_GT(real.m_fVolume, 0);
        const double dAverage = double(real.m_fAmount) / real.m_fVolume * dDivisor;
        EXPECT_GE(dAverage, real.m_uLow * 0.9999);
        EXPECT_LE(dAverage, real.m_uHigh * 1.0001);
    }
}

// Every column a board has ranked, asked over TCP as a board asks: the records of the answer
// carry, for each member, what makes the column's value as the server's day has it at that
// moment (the fields read plainly here; the board's own order is the boards' tests'). The values come from a
// second session on the same tree at the same clock (the same trades), the reference values
// and the trend from the server's own answers; the fast change is the change over the last
// five trading minutes. A board divides every single value by the price divisor, so volumes
// and amounts come as they are and the key is the value over the divisor.
TEST_F(DemoDayTest, EveryRankedColumnsRecordsCarryTheMembersValues)
{
    QUOTESERVEROPTIONS options;
    options.live.tDay = DateTimeDate(DemoNow());
    options.live.bEveryDay = false;
    options.live.iStartMinute = 6 * 60;
    options.live.iMinuteMs = 24 * 3600 * 1000; // the clock stands at 14:00
    Serve(options);
    CDemoSession twin(s_pDemo->Native(), options.uSeed, options.live);

    // Shares and the index, futures of divisors 1, 100 and 10.
    const std::vector<STKMS> members = {{SH, 1}, {SH, 2}, {SH, 3}, {SH, 0}, {SH, 4}, {QH, 0}, {QH, 2}, {QH, 5}, {QH, 6}};
    AskSnapshots(members);

    struct MEMBER {
        RealDataRecord real;
        SnapshotRow snap;
        double d; // price divisor
        DWORD uFiveMinutesAgo;
    };
    std::vector<MEMBER> quotes;
    for (const STKMS& s : members) {
        SCOPED_TRACE(Code(s.m_byMarket, s.m_wRow));
        MEMBER q {};
        ASSERT_TRUE(twin.Quote(s.m_byMarket, s.m_wRow, &q.real));
        q.snap = Market(s.m_byMarket).m_pSnapshots[s.m_wRow];
        ASSERT_EQ(q.snap.m_bFilled, 1);
        q.d = double(Market(s.m_byMarket).m_pNameTable[s.m_wRow].m_uPriceDivisor);
        Ask([&] { Client().RequestTodayTrend(s.m_byMarket, s.m_wRow, 1); });
        const std::vector<TrendRecord> points
            = RecordsOf<TrendRecord>(ClientStockFile("tick", ".trd", s.m_wRow, s.m_byMarket), sizeof(TrendFileHeader));
        ASSERT_GT(points.size(), 6u);
        ASSERT_EQ(points.back().m_uPrice, q.real.m_uLast) << "the second session trades as the server's";
        q.uFiveMinutesAgo = points[points.size() - 6].m_uPrice;
        quotes.push_back(q);
    }
    auto change = [](double dNow, double dBefore) { return (dNow - dBefore) * 100 / dBefore; };
    const RealDataRecord& index = quotes[3].real; // the Shanghai index

    // The column's value for a member, as its key: none is 0.
    auto value = [&](int iColumn, const MEMBER& q) -> double {
        const RealDataRecord& r = q.real;
        const SnapshotRow& s = q.snap;
        double dBids = 0, dAsks = 0;
        for (int i = 0; i < 5; i++) {
            dBids += r.m_aBid[i].m_fVolume;
            dAsks += r.m_aAsk[i].m_fVolume;
        }
        switch (iColumn) {
        case 2: return r.m_uPrevClose / q.d;
        case 3: return r.m_uOpen / q.d;
        case 4: return r.m_uHigh / q.d;
        case 5: return r.m_uLow / q.d;
        case 6: return r.m_uLast / q.d;
        case 7: return r.m_fVolume / q.d;
        case 8: return r.m_fAmount / q.d;
        case 10: return (double(r.m_uLast) - r.m_uPrevClose) / q.d;
        case 11: return change(r.m_uLast, r.m_uPrevClose);
        case 12: return (double(r.m_uHigh) - r.m_uLow) * 100 / r.m_uPrevClose;
        case 14: return change(r.m_uLast, r.m_uPrevClose);
        case 15: return s.m_uBalance / q.d;
        case 16: return s.m_bySide == 0 ? s.m_uLongProfit / q.d : 0;
        case 17: return s.m_bySide == 0 ? s.m_uLongStop / q.d : 0;
        case 18: return s.m_bySide != 0 ? s.m_uShortCover / q.d : 0;
        case 19: return s.m_bySide != 0 ? s.m_uShortStop / q.d : 0;
        case 20: return dBids + dAsks > 0 ? (dBids - dAsks) * 100 / (dBids + dAsks) : 0;
        case 21: return change(r.m_uLast, q.uFiveMinutesAgo);
        case 24: return r.m_fLastVolume / q.d;
        case 25: return r.m_aBid[0].m_uPrice / q.d;
        case 26: return r.m_aAsk[0].m_uPrice / q.d;
        case 27: return r.m_uSettle / q.d;
        case 28: return r.m_aBid[0].m_fVolume / q.d;
        case 29: return r.m_aAsk[0].m_fVolume / q.d;
        default: return 0; // turnover, price/earnings
        }
    };
    // The column's value a record's fields make (a plain reading of them; the board's own key
    // and its order are checked by the board's tests).
    auto key = [](int iColumn, const RECORD& r, double d) -> double {
        switch (iColumn) {
        case 10: return (double(r.a) - r.b) / d;
        case 11: case 14: case 21: return r.b >= 1 ? (double(r.a) - r.b) * 100 / r.b : 0;
        case 12: return (double(r.a) - r.b) * 100 / r.c;
        case 20: return r.a + r.b > 0 ? (double(r.a) - r.b) * 100 / (double(r.a) + r.b) : 0;
        default: return r.a / d;
        }
    };

    size_t nFastMoved = 0;
    for (int iColumn = 2; iColumn <= 29; iColumn++) {
        if (iColumn == 9)
            continue;
        SCOPED_TRACE("column " + std::to_string(iColumn));
        std::vector<RECORD> records = RankRecords(DWORD(iColumn), members);
        if (iColumn == 14) {
            // One record ahead for the index of the first member's market.
            ASSERT_FALSE(records.empty());
            EXPECT_EQ(records.front().byMarket, SH);
            EXPECT_EQ(records.front().wRow, 0);
            EXPECT_EQ(records.front().a, float(index.m_uLast));
            records.erase(records.begin());
        }
        ASSERT_EQ(records.size(), members.size());
        for (size_t i = 0; i < members.size(); i++) {
            SCOPED_TRACE(Code(members[i].m_byMarket, members[i].m_wRow));
            const RECORD& r = records[i];
            ASSERT_EQ(r.byMarket, BYTE(members[i].m_byMarket));
            ASSERT_EQ(r.wRow, WORD(members[i].m_wRow));
            if (iColumn == 13) {
                EXPECT_EQ(r.a, quotes[i].real.m_fVolume);
                const float fBase = quotes[i].snap.m_fVolumeBase; // a packed row
                EXPECT_EQ(r.b, fBase) << "the base the reference values give";
                continue;
            }
            const double dWant = value(iColumn, quotes[i]);
            EXPECT_NEAR(key(iColumn, r, quotes[i].d), dWant, 1e-5 * std::max(1.0, std::fabs(dWant)));
            if (iColumn == 21)
                nFastMoved += quotes[i].uFiveMinutesAgo != quotes[i].real.m_uOpen;
        }
    }
    EXPECT_GT(nFastMoved, 0u) << "five minutes ago is not the opening";
}

// The reference values of a futures contract carry the previous day's open interest, so that
// the open-interest change is today's change, a small part of the open interest.
TEST_F(DemoDayTest, FuturesReferenceValuesCarryThePreviousOpenInterest)
{
    ServeAtTwo();
    AskSnapshots(FirstRows(QH, 7));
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

// A tree written before the opening, served from the opening on: the futures' open interest
// starts from the previous day's. At every trade up to 09:46 it stays near that,
// and its change against the reference values is a small part of it, as the last tick has it.
TEST_F(DemoDayTest, FuturesOpenInterestStartsFromThePreviousDays)
{
    const PackedDateTime tEarly = PackDateTime(2024, 3, 6, 8, 30);
    CTempFolder early;
    ASSERT_EQ(GenerateDemoIn(early, SmallDemoOptions(5, tEarly)), "");

    QUOTESERVEROPTIONS options;
    options.sDataRoot = early.Native();
    options.live.tDay = DateTimeDate(tEarly);
    options.live.bEveryDay = false;
    options.live.iStartMinute = 9 * 60 + 46 - 8 * 60; // 09:46 in the markets
    options.live.iMinuteMs = 24 * 3600 * 1000;
    Serve(options);
    AskSnapshots(FirstRows(QH, 7));
    for (int iRow = 0; iRow < 7; iRow++) {
        SCOPED_TRACE(Code(QH, iRow));
        BarRecord previous {};
        for (const BarRecord& b : RecordsOf<BarRecord>(TakeFile(early.Native(StockRelative(QH, iRow, "day", ".day")))))
            previous = b;
        ASSERT_LT(DateTimeDate(previous.m_tTime), DateTimeDate(tEarly));
        const float fPrevious = previous.m_fAmount;
        ASSERT_GT(fPrevious, 0.0f);
        const float fBase = Market(QH).m_pSnapshots[iRow].m_fVolumeBase;
        EXPECT_EQ(fBase, fPrevious) << "the reference values' previous open interest";

        Ask([&] { Client().RequestTicks(QH, iRow, 1); });
        const std::vector<TickRecord> ticks = RecordsOf<TickRecord>(ClientStockFile("tick", ".tik", iRow, QH));
        ASSERT_GT(ticks.size(), 100u) << "a quarter of an hour of trades at least";
        for (const TickRecord& t : ticks)
            ASSERT_LT(std::fabs(t.m_fAmount - fPrevious), 0.1f * fPrevious) << "at " << DateTimeHour(t.m_tTime) << ":"
                                                                              << DateTimeMinute(t.m_tTime);
        // The open-interest change a board shows: the day's, not the whole interest.
        const float fChange = ticks.back().m_fAmount - fBase;
        EXPECT_LT(std::fabs(fChange), 0.1f * fPrevious);
        EXPECT_EQ(Market(QH).m_pRealData[iRow].m_fVolume, ticks.back().m_fVolume);
    }
}

// The demo's market clock around a Wednesday and a weekend (UTC times; the markets are eight
// hours ahead): inside the stock sessions it is the computer's; at any other hour it is the
// session of the day the terminal keeps (the UTC date, or the trading day before it) from
// 13:30, which the server starts at 05:30 UTC.
TEST_F(DemoDayTest, TheMarketClockMapsASessionOntoAnyOtherHour)
{
    const PackedDateTime tWednesday = PackDateTime(2024, 3, 6), tFriday = PackDateTime(2024, 3, 8);
    const struct {
        const char* szWhen;
        int iDay, iHour, iMinute; // UTC, March 2024
        bool bMapped;
        PackedDateTime tDay;
    } cases[] = {
        {"Wednesday 10:00 in the markets", 6, 2, 0, false, tWednesday},
        {"Wednesday 14:59", 6, 6, 59, false, tWednesday},
        {"Wednesday 08:30, before the opening", 6, 0, 30, true, tWednesday},
        {"Wednesday's lunch break", 6, 4, 0, true, tWednesday},
        {"Wednesday at the close", 6, 7, 0, true, tWednesday},
        {"Wednesday evening", 6, 12, 0, true, tWednesday},
        {"Thursday 02:00 in the markets, still Wednesday by UTC", 6, 18, 0, true, tWednesday},
        {"Saturday", 9, 4, 0, true, tFriday},
        {"Monday 04:00 in the markets, Sunday by UTC", 10, 20, 0, true, tFriday},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhen);
        const PackedDateTime tUtc = PackDateTime(2024, 3, unsigned(c.iDay), unsigned(c.iHour), unsigned(c.iMinute));
        const DemoClock clock = DemoMarketClock(MarketTimeToUtc(tUtc, 0));
        EXPECT_EQ(clock.bMapped, c.bMapped);
        EXPECT_EQ(clock.tDay, c.tDay);
        if (c.bMapped) {
            EXPECT_EQ(clock.tNow, PackDateTime(2024, 3, DateTimeDay(c.tDay), 13, 30));
            EXPECT_EQ(clock.iFeedStart, 5 * 60 + 30);
        } else {
            EXPECT_EQ(clock.tNow, PackDateTime(2024, 3, unsigned(c.iDay), unsigned(c.iHour + 8), unsigned(c.iMinute)));
            EXPECT_EQ(clock.iFeedStart, c.iHour * 60 + c.iMinute);
        }
    }
    EXPECT_EQ(DemoMarketClock(int64_t(1709784000), 10 * 60).tNow, PackDateTime(2024, 3, 7, 10, 0)) << "from 10:00";
}

// The demo as run.sh starts it outside trading hours, on a Wednesday evening and on a
// Saturday: the tree of the real calendar (the day as it closed) is not current for the
// mapped clock; the one written for it is, and the server program started on that clock
// trades from its first minutes: the index's ticks grow and its price moves, and a contract
// of every futures class trades too.
TEST_F(DemoDayTest, OutsideTradingHoursTheServerOnTheMappedClockTrades)
{
    const struct {
        const char* szWhen;
        int iDay, iHour; // UTC, March 2024
    } cases[] = {{"Wednesday evening", 6, 12}, {"Saturday", 9, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhen);
        PackedDateTime tCalendar = PackDateTime(2024, 3, unsigned(c.iDay), unsigned(c.iHour));
        ShiftHours(&tCalendar, 8); // in the markets
        const DemoClock clock = DemoMarketClock(MarketTimeToUtc(tCalendar, 8));
        ASSERT_TRUE(clock.bMapped);

        CTempFolder tree;
        const std::string sOld = GetCurrentDirectory();
        const CScopeExit back([&] { SetCurrentDirectory(sOld.c_str()); });
        ASSERT_TRUE(EnterProgramFolder(tree));
        std::string sError;
        ASSERT_TRUE(GenerateDemoTree(SmallDemoOptions(5, tCalendar), &sError)) << sError;
        EXPECT_TRUE(IsDemoTreeCurrent(tCalendar, &sError)) << sError;
        EXPECT_FALSE(IsDemoTreeCurrent(clock.tNow, &sError)) << "the day as it closed is ahead of the mapped clock";
        std::filesystem::remove_all(tree.Native("data"));
        ASSERT_TRUE(GenerateDemoTree(SmallDemoOptions(5, clock.tNow), &sError)) << sError;
        EXPECT_TRUE(IsDemoTreeCurrent(clock.tNow, &sError)) << sError;
        ASSERT_TRUE(SetCurrentDirectory(sOld.c_str()));

        // The program as run.sh starts it, its minutes made short.
        char szStart[16], szDay[16];
        std::snprintf(szStart, sizeof szStart, "%02d:%02d", clock.iFeedStart / 60, clock.iFeedStart % 60);
        std::snprintf(szDay, sizeof szDay, "%04u-%02u-%02u", DateTimeYear(clock.tDay), DateTimeMonth(clock.tDay),
                      DateTimeDay(clock.tDay));
        CQuoteServerProcess program;
        ASSERT_TRUE(program.Start(QUOTESERVER_PROGRAM, {"--data", tree.Native(), "--feed-start", szStart, "--feed-day", szDay,
                                                        "--feed-minute", "200"}));
        TUtilData::m_sCurrentTime = PackDateTime(2024, 3, unsigned(c.iDay), unsigned(c.iHour));
        WriteClientSettingsFor(program.GetPort(), 1);
        ASSERT_EQ(Client().ConnectAndLoginHistory(nullptr, false), LOGIN_OK) << Client().m_szText;
        ASSERT_EQ(Client().DownloadConfigFiles(), 0);
        g_pHistoryClient = &Client();
        ASSERT_TRUE(BuildMarkets(true, nullptr));
        ASSERT_TRUE(Client().EnableAsync());
        g_pNormalClnt = &Client();

        // The index, and the first contract of each class of both futures markets.
        std::vector<STKMS> watched = {{BYTE(SH), 0}};
        for (int iMarket : {QH, int(DEMO_MARKET_TRADED)}) {
            const TMarketData& market = Market(iMarket);
            for (int iClass = 0; iClass < market.m_sInfo.m_wClassCount; iClass++) {
                for (int iRow = 0; iRow < int(market.m_uStockCount); iRow++) {
                    if (market.m_pNameTable[iRow].m_byClass == iClass) {
                        watched.push_back(STKMS {BYTE(iMarket), WORD(iRow)});
                        break;
                    }
                }
            }
        }
        ASSERT_EQ(watched.size(), 7u);
        auto ticksOf = [&](const STKMS& s) {
            std::filesystem::remove(m_client.Native(StockRelative(s.m_byMarket, s.m_wRow, "tick", ".tik")));
            Ask([&] { Client().RequestTicks(s.m_byMarket, s.m_wRow, 1); });
            return RecordsOf<TickRecord>(ClientStockFile("tick", ".tik", s.m_wRow, s.m_byMarket));
        };
        std::vector<std::vector<TickRecord>> before;
        for (const STKMS& s : watched) {
            before.push_back(ticksOf(s));
            ASSERT_FALSE(before.back().empty());
            EXPECT_EQ(DateTimeDate(before.back().back().m_tTime), clock.tDay);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        for (size_t i = 0; i < watched.size(); i++) {
            SCOPED_TRACE(std::to_string(watched[i].m_byMarket) + ":" + std::to_string(watched[i].m_wRow));
            const std::vector<TickRecord> after = ticksOf(watched[i]);
            const TickRecord& last = before[i].back();
            ASSERT_GT(after.size(), before[i].size()) << "no trade in the clock's first minutes";
            EXPECT_GT(after.back().m_fVolume, last.m_fVolume);
            EXPECT_GE(DateTimeHour(after.back().m_tTime), 13u) << "from the afternoon's opening on";
            if (i == 0) {
                EXPECT_GT(after.size(), before[i].size() + 8) << "a simulated minute's trades at least";
                EXPECT_TRUE(std::any_of(after.begin() + std::ptrdiff_t(before[i].size()), after.end(),
                                        [&](const TickRecord& t) { return t.m_uPrice != last.m_uPrice; }))
                    << "the price moves";
            }
        }

        g_pNormalClnt = nullptr;
        g_pHistoryClient = nullptr;
        m_pClient.reset();
        DeleteMarkets();
        g_nMarketCount = 0;
        ResetRequestQueue();
        ProcessMessages(); // the connection's closing notice
        m_notices.clear();
    }
}

} // namespace

// The server's clock moved on by command, as a walk brings a new day: the markets' date turns
// at their own midnight, and stays turned however far the clock goes on.
TEST_F(DemoDayTest, TheClockMovedOnByCommandTurnsTheMarketsDate)
{
    ServeAtTwo();
    static const struct {
        int nMinutes; // moved on by
        int iServerMinute; // UTC
        int iMarketMinute; // in the market, 8 hours ahead
        int nDays; // after the tree's day
    } kSteps[] = {
        {0, 6 * 60, 14 * 60, 0},
        {9 * 60 + 59, 15 * 60 + 59, 23 * 60 + 59, 0},
        {1, 16 * 60, 0, 1},
        {7 * 60 + 30, 23 * 60 + 30, 7 * 60 + 30, 1},
        {40, 10, 8 * 60 + 10, 1},
        {3 * 24 * 60 + 85, 95, 9 * 60 + 35, 4},
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.nMinutes);
        m_pServer->AdvanceClock(s.nMinutes);
        EXPECT_EQ(m_pServer->ServerMinute(), s.iServerMinute);
        PackedDateTime tDay = DateTimeDate(DemoNow());
        for (int d = 0; d < s.nDays; d++)
            tDay = NextDay(tDay);
        const PackedDateTime t = m_pServer->MarketTime(SH);
        EXPECT_EQ(DateTimeDate(t), tDay);
        EXPECT_EQ(int(DateTimeHour(t) * 60 + DateTimeMinute(t)), s.iMarketMinute);
    }
}
