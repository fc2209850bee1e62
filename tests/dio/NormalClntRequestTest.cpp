// The request operations: what each asks for after looking at the cache file the answer would
// refresh. Offline: the records stay in the ring, where the tests read them.
#include "StoreFixture.h"

#include "dio/DayStep.h"
#include "dio/NewsIndex.h"
#include "dio/NormalClnt.h"
#include "dio/RequestQueue.h"
#include "dio/UserRights.h"
#include "include/EArray.h"
#include "include/EMEMOP.h"

#include <cstring>
#include <functional>

namespace {

// Market time of the tests: Wednesday 6 March 2024, 10:00 (02:00 UTC), the day starting 09:00.
PackedDateTime At(unsigned uDay, unsigned uHour, unsigned uMinute = 0)
{
    return PackDateTime(2024, 3, uDay, uHour, uMinute);
}

// A bar with only its time and close filled in. The zeroed rest is enough here, because the tests
// judge bars by their times and their number.
BarRecord Bar(PackedDateTime t)
{
    BarRecord b {};
    b.m_tTime = t;
    b.m_uClose = 100;
    return b;
}

// Gives each test an empty request ring, full rights and market 0 with two rows at 6 March 10:00.
// A test puts cache files in place, calls the client, then reads the ring to see what was asked
// and the files to see what was cut or deleted.
class RequestOpsTest : public StoreTree {
protected:
    void SetUp() override
    {
        StoreTree::SetUp();
        // The ring is global, so it is emptied on both sides of a test. A leftover request would
        // be counted by Queued and could also hold back a repeat of the same request.
        ResetRequestQueue();
        // Sets every right bit, so the rights check passes unless a test clears the table itself.
        memset(m_rights.m_abMarkets, 0xFF, sizeof m_rights.m_abMarkets);
        m_client.m_pRights = &m_rights;
        Build(At(6, 10));
    }
    void TearDown() override
    {
        ResetRequestQueue();
        StoreTree::TearDown();
    }

    // The market as it stands at a market time (its day and minute are taken when it is made).
    void Build(PackedDateTime tNow)
    {
        // The clock is kept in UTC, so the market time is stored and then moved back eight hours:
        // 10:00 becomes 02:00. Both steps must come before the market info is made, or it would
        // take its day from the previous clock.
        TUtilData::m_sCurrentTime = tNow;
        ShiftHours(&TUtilData::m_sCurrentTime, -8);
        m_info = StockMarketInfo();
        // Row 1, the share 600000, is the instrument the tests ask about; row 0 is an index.
        AddMarketWithRows(0, m_info, {MakeNameRow(0, 0, "000001", "上证指数", 100, 2), MakeNameRow(0, 1, "600000", "岚湾银行", 100, 2)});
    }

    // The requests queued since the last reset, oldest first.
    std::vector<RequestRecord> Queued() const
    {
        std::vector<RequestRecord> records;
        // The counters run on without wrapping at the ring's size; only the slot index is reduced.
        // The loop therefore ends on equality with the write counter.
        for (DWORD u = g_uReqHead; u != g_uReqWrite; u++)
            records.push_back(g_aRequestRing[u % REQUEST_RING_SIZE]);
        return records;
    }
    // For calls that must queue exactly one request. It empties the ring as well, so the next call
    // starts from nothing. The size check does not stop the test, so an empty ring yields a zeroed
    // record instead of reading past the end of the vector.
    RequestRecord Only()
    {
        std::vector<RequestRecord> records = Queued();
        EXPECT_EQ(records.size(), 1u);
        ResetRequestQueue();
        return records.empty() ? RequestRecord {} : records[0];
    }

    // The backslash form that the file time functions are given here. It must name the same file
    // as the data/SH path PutStockFile writes, or the time would be set on something else.
    std::string Path(const char* szFolder, const char* szFile) const
    {
        return std::string("..\\data\\SH\\") + szFolder + "\\" + szFile;
    }
    // A file of the instrument last written at a market time.
    void PutStockFile(const char* szFolder, const char* szFile, const std::string& sBytes, PackedDateTime tWritten)
    {
        PutFile(Native(std::string("data/SH/") + szFolder + "/" + szFile), sBytes);
        // The time is set after the bytes, since writing them stamps the file with the real clock.
        // Staleness is judged from this time.
        ASSERT_TRUE(SetFileWriteTime(Path(szFolder, szFile).c_str(), MarketTimeToUtc(tWritten, 8)));
    }
    void PutBars(const char* szFolder, const char* szFile, const std::vector<BarRecord>& bars, PackedDateTime tWritten)
    {
        PutStockFile(szFolder, szFile, std::string(reinterpret_cast<const char*>(bars.data()), bars.size() * sizeof(BarRecord)),
                     tWritten);
    }
    std::vector<BarRecord> ReadBars(const char* szFolder, const char* szFile) const
    {
        std::string s = TakeFile(Native(std::string("data/SH/") + szFolder + "/" + szFile));
        // The division ignores a tail shorter than one record.
        std::vector<BarRecord> bars(s.size() / sizeof(BarRecord));
        if (!bars.empty())
            memcpy(bars.data(), s.data(), bars.size() * sizeof(BarRecord));
        return bars;
    }

    MarketInfo m_info;
    UserRights m_rights {};
    TNormalClnt m_client;
};

// The fifth argument, 0, asks for newer bars and the last one comes back as the record's cookie.
// For a cycle of N minutes the kind depends on N: 10 is served from the same kind as CYC_30MIN,
// 120 from that of CYC_60MIN, and 7 from that of CYC_3MIN.
TEST_F(RequestOpsTest, HistoryAsksForTheBarKindOfItsCycle)
{
    struct CASE {
        int iCycle, iN;
        BYTE byKind;
        DWORD uBarKind;
    } cases[] = {
        {CYC_TICK, 0, REQ_BARS_INTRADAY, 1}, {CYC_3MIN, 0, REQ_BARS_INTRADAY, 1}, {CYC_NMIN, 7, REQ_BARS_INTRADAY, 1},
        {CYC_NMIN, 10, REQ_BARS_INTRADAY, 4}, {CYC_NMIN, 120, REQ_BARS_INTRADAY, 7}, {CYC_30MIN, 0, REQ_BARS_INTRADAY, 4},
        {CYC_60MIN, 0, REQ_BARS_INTRADAY, 7}, {CYC_240MIN, 0, REQ_BARS_INTRADAY, 7}, {CYC_DAY, 0, REQ_BARS_DAY, 8},
        {CYC_QUARTER, 0, REQ_BARS_DAY, 8}, {CYC_NDAY, 3, REQ_BARS_DAY, 8},
    };
    for (const CASE& c : cases) {
        m_client.RequestHistory(0, 1, c.iCycle, c.iN, 0, 9);
        RequestRecord r = Only();
        EXPECT_EQ(r.m_byKind, c.byKind) << c.iCycle << " " << c.iN;
        EXPECT_EQ(r.m_uSub, c.uBarKind) << c.iCycle << " " << c.iN;
        EXPECT_STREQ(r.m_szCode, "600000");
        // The OR is zero only when both limits are zero.
        EXPECT_EQ(r.m_uValueA | r.m_uValueB, 0u); // no file: everything
        EXPECT_EQ(r.m_uCookie, 9u);
    }
    // Without the right to the market and class nothing is asked.
    memset(m_rights.m_abMarkets, 0, sizeof m_rights.m_abMarkets);
    m_client.RequestHistory(0, 1, CYC_DAY, 0, 0, 9);
    m_client.RequestTicks(0, 1, 9);
    m_client.RequestWeights(0, 1, 9);
    // This operation also reports through its result whether it asked; for the three before it the
    // ring is the only evidence.
    EXPECT_FALSE(m_client.RequestF10Index(0, 1, 1, 9));
    EXPECT_TRUE(Queued().empty());
}

TEST_F(RequestOpsTest, AStaleBarFileLosesItsLastDayAndIsAskedFromThatDay)
{
    // Five-minute bars of the 4th and of the 5th up to 14:00, written on the 5th at 14:05.
    std::vector<BarRecord> bars;
    // The 4th gets 66 bars (09:35 to 15:00) and the 5th gets 54 (09:35 to 14:00). Cutting the last
    // day leaves the 66.
    for (unsigned d : {4u, 5u}) {
        for (unsigned m = 9 * 60 + 35; m <= (d == 4 ? 15u * 60 : 14u * 60); m += 5)
            bars.push_back(Bar(At(d, m / 60, m % 60)));
    }
    PutBars("min", "600000.min", bars, At(5, 14, 5));
    m_client.RequestHistory(0, 1, CYC_5MIN, 0, 0, 1);
    RequestRecord r = Only();
    // The start is the day after the last bar kept: the 4th is kept, so midnight of the 5th.
    EXPECT_EQ(r.m_uValueA, At(5, 0));
    EXPECT_EQ(r.m_uValueB, 0u);
    std::vector<BarRecord> kept = ReadBars("min", "600000.min");
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back().m_tTime, At(4, 15));
    // Its time becomes the last second before today's trading day: still stale, and cut.
    int64_t iWritten = 0;
    ASSERT_TRUE(GetFileWriteTime(Path("min", "600000.min").c_str(), &iWritten));
    // That is 23:59:59 on the 5th in the market. A current time would make the shortened file look
    // fresh and stop the next request.
    EXPECT_EQ(iWritten, MarketTimeToUtc(At(6, 0), 8) - 1);
    // Asked again the same day, its answer never having come: nothing more is cut.
    m_client.RequestHistory(0, 1, CYC_5MIN, 0, 0, 1);
    EXPECT_EQ(Only().m_uValueA, At(5, 0));
    // Were the file's last day cut at each request, the bars of the 4th would now be gone too.
    EXPECT_EQ(ReadBars("min", "600000.min").size(), kept.size());

    // Day bars lose their last five; a file whose last day holds 1441 bars is emptied.
    std::vector<BarRecord> days = {Bar(PackDateTime(2024, 2, 1)), Bar(PackDateTime(2024, 2, 2)), Bar(PackDateTime(2024, 2, 5)),
                                   Bar(PackDateTime(2024, 2, 6)), Bar(PackDateTime(2024, 2, 7)), Bar(PackDateTime(2024, 2, 8)),
                                   Bar(PackDateTime(2024, 3, 5))};
    PutBars("day", "600000.day", days, At(5, 16));
    m_client.RequestHistory(0, 1, CYC_DAY, 0, 0, 1);
    // Seven bars less five leave 1 and 2 February, so the start is the 3rd, a Saturday without a
    // bar: it is counted from the last bar kept, not taken from the first one cut.
    EXPECT_EQ(Only().m_uValueA, PackDateTime(2024, 2, 3));
    EXPECT_EQ(ReadBars("day", "600000.day").size(), 2u);

    std::vector<BarRecord> minutes; // the last 1441 bars all of one day
    // A day has 1440 minutes, so the index is capped at 1439 and the last two bars share 23:59.
    // That keeps the 1441st bar on the same day.
    for (unsigned i = 0; i < 1441; i++)
        minutes.push_back(Bar(At(5, std::min(i, 1439u) / 60, std::min(i, 1439u) % 60)));
    PutBars("min1", "600000.m1", minutes, At(5, 23, 59));
    m_client.RequestHistory(0, 1, CYC_1MIN, 0, 0, 1);
    RequestRecord all = Only();
    // With nothing kept the request is the same as for a missing file.
    EXPECT_EQ(all.m_uValueA | all.m_uValueB, 0u);
    EXPECT_TRUE(ReadBars("min1", "600000.m1").empty());
}

TEST_F(RequestOpsTest, TheNewerDirectionAsksOncePerDayAndTheOlderStopsAtAFullFile)
{
    // Written today already (the last answer's completion stamped it): nothing.
    PutBars("day", "600000.day", {Bar(PackDateTime(2024, 3, 4))}, At(6, 9, 50));
    // 09:50 is after the day's 09:00 start, so the file counts as today's.
    m_client.RequestHistory(0, 1, CYC_DAY, 0, 0, 1);
    EXPECT_TRUE(Queued().empty());

    // Older bars: up to the time just before the first bar.
    struct CASE {
        const char* szFolder;
        const char* szFile;
        int iCycle;
        // Minute files step back one minute, borrowing where needed: 10:00 gives 09:59, and
        // midnight on 1 March gives 23:59 on 29 February, 2024 being a leap year. Day files, which
        // the weekly cycle uses too, step back a whole day and drop the time.
        PackedDateTime tFirst, tAsked;
    } cases[] = {
        {"min", "600000.min", CYC_5MIN, At(4, 9, 35), At(4, 9, 34)},
        {"min", "600000.min", CYC_5MIN, At(4, 10, 0), At(4, 9, 59)},
        {"min1", "600000.m1", CYC_1MIN, At(1, 0, 0), PackDateTime(2024, 2, 29, 23, 59)},
        {"day", "600000.day", CYC_WEEK, PackDateTime(2024, 3, 1, 15, 0), PackDateTime(2024, 2, 29)},
    };
    for (const CASE& c : cases) {
        // The fresh time does not hold back a request for older bars. The second bar shows that
        // the limit comes from the first.
        PutBars(c.szFolder, c.szFile, {Bar(c.tFirst), Bar(At(5, 11))}, At(6, 9, 50));
        m_client.RequestHistory(0, 1, c.iCycle, 0, 1, 1);
        RequestRecord r = Only();
        // No lower limit; the second value alone bounds the request.
        EXPECT_EQ(r.m_uValueA, 0u) << c.szFolder;
        EXPECT_EQ(r.m_uValueB, c.tAsked) << c.szFolder;
    }
    std::vector<BarRecord> full;
    // Fills the file to exactly the record limit with valid, rising dates, 25 days a month and 300
    // a year. Index 325 gives year 2001, month 2, day 1.
    for (int i = 0; i < TUtilData::TechRecords; i++)
        full.push_back(Bar(PackDateTime(2000 + unsigned(i) / 300, 1 + unsigned(i) % 300 / 25, 1 + unsigned(i) % 25)));
    PutBars("day", "600000.day", full, At(6, 9, 50));
    m_client.RequestHistory(0, 1, CYC_DAY, 0, 1, 1);
    EXPECT_TRUE(Queued().empty());
}

TEST_F(RequestOpsTest, TicksAndTrendOfTodayAreExtendedAndOthersFetchedAgain)
{
    std::vector<TickRecord> ticks(3);
    for (int i = 0; i < 3; i++) {
        ticks[size_t(i)].m_tTime = At(6, 9, 30 + unsigned(i));
        ticks[size_t(i)].m_uPrice = 1000 + DWORD(i);
        ticks[size_t(i)].m_fVolume = float(100 * (i + 1));
    }
    std::string sTicks(reinterpret_cast<const char*>(ticks.data()), ticks.size() * sizeof(TickRecord));
    // A trend file is a 16-byte head followed by rows, so this one holds two.
    std::string sTrend = std::string(16, '\0') + std::string(2 * sizeof(TrendRecord), '\0');
    struct CASE {
        PackedDateTime tWritten;
        bool bKept; // the file stays and is extended
        // What the requests must report as already held; zero once the file has been dropped.
        DWORD uTicks, uRows;
    } cases[] = {
        {At(6, 9, 10), true, 3, 2},
        {At(6, 8, 50), false, 0, 0}, // before the class's day began
        {At(5, 15, 0), false, 0, 0}, // yesterday
    };
    for (const CASE& c : cases) {
        PutStockFile("tick", "600000.tik", sTicks, c.tWritten);
        PutStockFile("tick", "600000.trd", sTrend, c.tWritten);
        // Cleared for each case, so that a price found afterwards was put there by this case and
        // is not the 1002 left by the first.
        memset(&g_apMarkets[0]->m_pRealData[1], 0, sizeof(RealDataRecord));
        m_client.RequestTicks(0, 1, 1);
        m_client.RequestTodayTrend(0, 1, 1);
        // Read without emptying the ring, because the repeat below is refused on account of the
        // request still in it.
        std::vector<RequestRecord> records = Queued();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].m_byKind, REQ_TICKS);
        EXPECT_EQ(records[0].m_uValueA, c.uTicks);
        EXPECT_EQ(records[1].m_byKind, REQ_TODAY_TREND);
        EXPECT_EQ(records[1].m_uValueA, c.uRows);
        EXPECT_EQ(IsFile(Native("data/SH/tick/600000.tik")), c.bKept);
        // A kept file also restores the quote: 1002 is the price of its third and last tick. A
        // dropped file leaves the quote at zero.
        EXPECT_EQ(g_apMarkets[0]->m_pRealData[1].m_uLast, c.bKept ? 1002u : 0u);
        // Asked a moment ago: not again.
        m_client.RequestTicks(0, 1, 2);
        // The different cookie does not make it a new request.
        EXPECT_EQ(Queued().size(), 2u);
        ResetRequestQueue();
    }
    // On a Saturday a file of the day is kept and nothing is asked.
    Build(PackDateTime(2024, 3, 9, 10, 0));
    PutStockFile("tick", "600000.tik", sTicks, PackDateTime(2024, 3, 9, 9, 30));
    // The file was written after 09:00 on that same day, so it is current; the weekend alone stops
    // the request.
    m_client.RequestTicks(0, 1, 1);
    EXPECT_TRUE(Queued().empty());
    EXPECT_TRUE(IsFile(Native("data/SH/tick/600000.tik")));
}

TEST_F(RequestOpsTest, WeightsWrittenYesterdayAreCurrentUntilTodaysDayStarts)
{
    struct CASE {
        PackedDateTime tNow, tWritten;
        bool bAsked;
    } cases[] = {
        {At(6, 8, 30), At(5, 10), false}, // today's day has not started: yesterday's is current
        {At(6, 10), At(5, 10), true},
        {At(6, 10), At(6, 8, 30), true}, // written before the day start: counts for the day before
        {At(6, 10), At(6, 9, 30), false},
        {At(11, 8, 30), At(8, 10), false}, // Monday before the start: Friday's file
    };
    for (const CASE& c : cases) {
        // The market is made again for each case, because it keeps the day it was made with.
        Build(c.tNow);
        PutStockFile("weight", "600000.wgt", "weights", c.tWritten);
        m_client.RequestWeights(0, 1, 4);
        // The file's time and the present are each reduced to a trading day and compared. On
        // Monday the 11th at 08:30 the day is still Friday the 8th, so Friday's file is current; a
        // file of the 6th at 08:30 belongs to the 5th and is stale by 10:00.
        EXPECT_EQ(Queued().size(), c.bAsked ? 1u : 0u) << c.tNow << " " << c.tWritten;
        // A stale file is deleted when the request is made, so asked and still there exclude each
        // other.
        EXPECT_EQ(IsFile(Native("data/SH/weight/600000.wgt")), !c.bAsked);
        ResetRequestQueue();
    }
    // A notes list goes by the day of its market (list 1: market 0).
    PutFile(Native("data/notes/notes1.ls2"), "list");
    SetFileWriteTime("..\\data\\notes\\notes1.ls2", MarketTimeToUtc(At(11, 9, 30), 8));
    Build(At(11, 10));
    m_client.RequestNoteList(1);
    EXPECT_TRUE(Queued().empty());
    // List 3 has no file here, so it is asked for, with its number as the target.
    m_client.RequestNoteList(3);
    EXPECT_EQ(Only().m_wTarget, 3);
}

TEST_F(RequestOpsTest, F10IndexesOlderThanTheLoginOrOfAnotherDayAreFetchedAgain)
{
    // The fields are year, month, weekday, day, hour and minute, in UTC: 01:30 is 09:30 in the
    // market. The weekday is left at 0.
    m_client.m_stLogin = SYSTEMTIME {2024, 3, 0, 6, 1, 30, 0, 0}; // 09:30 in the market
    // Three index rows of 256 bytes. The file name is the code followed by the index number:
    // 600000 and 1 give 6000001.
    auto put = [&](const char* szFile, PackedDateTime tWritten) { PutStockFile("base", szFile, std::string(3 * 256, 'i'), tWritten); };
    put("6000001.idx", At(6, 9, 0));
    put("6000001.txt", At(6, 9, 0));
    EXPECT_TRUE(m_client.RequestF10Index(0, 1, 1, 6));
    // Written at 09:00, before the login, the index is dropped, and the text that goes with it is
    // dropped too.
    EXPECT_FALSE(IsFile(Native("data/SH/base/6000001.idx")));
    EXPECT_FALSE(IsFile(Native("data/SH/base/6000001.txt")));
    RequestRecord r = Only();
    EXPECT_EQ(r.m_byKind, REQ_F10_INDEX);
    EXPECT_EQ(r.m_uValueA, 1u);
    EXPECT_EQ(r.m_uValueB, 0u);

    put("6000001.idx", At(6, 9, 45));
    // Written after the login, index 1 is current and nothing is asked. Index 3 is asked for even
    // so, to be extended, and index 4 to be replaced as a whole.
    EXPECT_FALSE(m_client.RequestF10Index(0, 1, 1, 6));
    put("6000003.idx", At(6, 9, 45));
    EXPECT_TRUE(m_client.RequestF10Index(0, 1, 3, 6));
    EXPECT_EQ(Only().m_uValueB, 3u); // the rows held
    put("6000004.idx", At(6, 9, 45));
    EXPECT_TRUE(m_client.RequestF10Index(0, 1, 4, 6));
    EXPECT_EQ(Only().m_uValueB, 0u); // everything, to replace the file
}

TEST_F(RequestOpsTest, NewsHeadlinesAreAskedNewerOrOlderThanTheIndexHolds)
{
    // The index is global, so it is read afresh from this test's tree, which holds no news.
    g_NewsIndex.Load();
    m_client.RequestNewsList(1, 0); // an empty index: older turns into newer
    RequestRecord r = Only();
    EXPECT_EQ(r.m_uValueA, 0u);
    EXPECT_EQ(r.m_uValueB, 0u);
    for (uint32_t uId : {5u, 6u, 9u}) {
        NewsIndexRecord record {};
        // The news class sits above the lowest flag bit, hence the shift; this is class 2, the one
        // asked for below.
        record.m_uFlags = 2 << 1;
        record.m_uId = uId;
        g_NewsIndex.Add(record, true);
    }
    m_client.RequestNewsList(1, 2);
    r = Only();
    // The oldest id held is 5, so older headlines start at 4, and the second value of 1 marks the
    // direction. In the newer direction the start is one past the newest: 9 gives 10.
    EXPECT_EQ(r.m_uValueA, 4u);
    EXPECT_EQ(r.m_uValueB, 1u);
    EXPECT_EQ(r.m_wTarget, 2);
    m_client.RequestNewsList(0, 0);
    EXPECT_EQ(Only().m_uValueA, 10u);
    NewsIndexRecord first {};
    // Added last but still found as the oldest. Stepping back from an unsigned 0 would wrap to the
    // largest id, so the request has to be left out.
    first.m_uId = 0;
    g_NewsIndex.Add(first, true);
    m_client.RequestNewsList(1, 0); // id 0 is the oldest there is
    EXPECT_TRUE(Queued().empty());
    // Drops the added records from the global index, and the next line clears its changed mark, so
    // neither reaches a later test.
    g_NewsIndex.Load();
    g_NewsIndex.m_bChanged = 0;
}

TEST_F(RequestOpsTest, TheOtherOperationsFillTheirRecords)
{
    NewsIndexRecord news {};
    news.m_uFlags = 3 << 1 | 1;
    news.m_uId = 77;
    // This list and the member array below are each handed over by one case and not released here,
    // so those cases can run only once.
    auto* pSnapshots = new EArray<STKMS>(2);
    pSnapshots->Add(STKMS {0, 1});
    auto* pMembers = static_cast<STKMS*>(EMemAlloc(2 * sizeof(STKMS)));
    pMembers[0] = pMembers[1] = STKMS {0, 1};
    // Each row pairs a call with the record it must leave. The calls capture the locals above by
    // reference and run later, in the loop, while those locals are still alive.
    struct CASE {
        std::function<void()> fnAsk;
        BYTE byKind;
        DWORD uSub;
        WORD wTarget;
        // A code longer than the field is cut, not refused: the 14 characters of the password come
        // out as the first 11.
        const char* szCode;
        // For a day's trend the time is dropped: 15:00 on the 4th is sent as the 4th at midnight.
        // For a ranking this is the number of members, 2.
        DWORD uA, uB;
        // Cut in the same way: the 18-character note name keeps its first 15.
        const char* szExtra;
    } cases[] = {
        {[&] { m_client.RequestMinuteTicks(0, 1, 30, 5); }, REQ_MINUTE_TICKS, 0, 0, "600000", 30, 0, ""},
        {[&] { m_client.RequestTrendDay(0, 1, At(4, 15, 0), 5); }, REQ_TREND_DAY, 0, 0, "600000", At(4, 0), 0, ""},
        {[&] { m_client.RequestNoteText(2, "N2_01.TXTxxxxxxxxx", 7); }, REQ_NOTE_TEXT, 7, 2, "", 0, 0, "N2_01.TXTxxxxxx"},
        {[&] { m_client.RequestNewsText(news); }, REQ_NEWS, 2, 3, "", 77, 0, ""},
        {[&] { m_client.RequestF10Text(0, 1, 1, "F10/600000/1/2", 500, 60, 5); }, REQ_F10_TEXT, 1, 0, "600000", 500, 60, "F10/600000/1/2"},
        {[&] { m_client.RequestBrokerQueue(0, 1); }, REQ_BROKER_QUEUE, 0, 0, "600000", 0, 0, ""},
        {[&] { m_client.RequestSortData(12, 11, 2, pMembers, 5, 1); }, REQ_RANKING, 11, 1, "", 2, 0, ""},
        {[&] { m_client.RequestSysMsg(); }, REQ_SYS_MSG, 0, 0, "", 0, 0, ""},
        {[&] { m_client.RequestRtMsg(3); }, REQ_RT_MSG, 0, 0, "", 3, 0, ""},
        {[&] { m_client.RequestSnapshot(pSnapshots); }, REQ_SNAPSHOTS, 0, 0, "", 0, 0, ""},
        {[&] { m_client.RequestChangePassword("a-new-password"); }, REQ_PASSWORD, 0, 0, "a-new-passw", 0, 0, ""},
        {[&] { m_client.RequestNameTable(0); }, REQ_NAME_TABLE, 0, 0, "", 0, 0, ""},
    };
    for (const CASE& c : cases) {
        // Emptied first, so that the single record read back belongs to this case.
        ResetRequestQueue();
        c.fnAsk();
        std::vector<RequestRecord> records = Queued();
        ASSERT_EQ(records.size(), 1u);
        const RequestRecord& r = records[0];
        // Adds the request kind to a failure message, since the checks below are the same for each
        // row.
        SCOPED_TRACE(int(c.byKind));
        EXPECT_EQ(r.m_byKind, c.byKind);
        EXPECT_EQ(r.m_uSub, c.uSub);
        EXPECT_EQ(r.m_wTarget, c.wTarget);
        EXPECT_STREQ(r.m_szCode, c.szCode);
        EXPECT_EQ(r.m_uValueA, c.uA);
        EXPECT_EQ(r.m_uValueB, c.uB);
        EXPECT_STREQ(r.m_szExtra, c.szExtra);
    }
    ResetRequestQueue();
}

} // namespace
