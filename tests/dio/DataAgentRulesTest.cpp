// The rules of the series on small hand-made caches: what a load repairs (zero prices,
// dips of cumulative values, damaged numbers), which live quotes append, the cases of the
// trend update, the diagnostic file, and the bookkeeping of today's bar on the history.
#include "AgentFixture.h"

#include "dio/CachePath.h"
#include "include/EMEMOP.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>

namespace {

// Bits that a test joins into the flags of Quote. In the cases below a quote without TRADE appends
// no tick, and TRADE with neither side bit counts as a trade at neither price, half its volume
// going to each side.
enum : DWORD { TRADE = 0x100, AT_ASK = 0x200, AT_BID = 0x400 };

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

// The fixture's clock: Wednesday 6 March 2024, 10:00 in the market.
const PackedDateTime s_tNow = PackDateTime(2024, 3, 6, 10, 0);

// Volume and amount are the day's running totals, as the tick files hold them; the agent turns the
// volumes into each trade's own on load. Side 0 is a trade at the ask, 1 at the bid and 2 at
// neither. Every tick gets the same time, so the order in the vector is what tells them apart.
TickRecord Tick(DWORD uPrice, float fVolume, float fAmount, BYTE bySide)
{
    TickRecord tick {};
    tick.m_tTime = s_tNow;
    tick.m_uPrice = uPrice;
    tick.m_fVolume = fVolume;
    tick.m_fAmount = fAmount;
    tick.m_bySide = bySide;
    return tick;
}

// Volume, amount and fSum are running totals of the day up to this point, fSum being the sum of
// price x volume; the four prices belong to the minute alone.
TrendRecord Point(DWORD uPrice, DWORD uOpen, DWORD uHigh, DWORD uLow, float fVolume, float fAmount, float fSum)
{
    TrendRecord point {};
    point.m_uPrice = uPrice;
    point.m_uOpen = uOpen;
    point.m_uHigh = uHigh;
    point.m_uLow = uLow;
    point.m_fVolume = fVolume;
    point.m_fAmount = fAmount;
    point.m_fPriceVolume = fSum;
    return point;
}

// The open, high and low are derived from the close, so a close of 1005 gives 1000, 1015 and 995.
// The prices are unsigned, so uClose must be at least 10 or the low wraps round.
BarRecord DayBar(PackedDateTime tDate, DWORD uClose, float fVolume, float fAmount = 0)
{
    BarRecord bar {};
    bar.m_tTime = tDate;
    bar.m_uOpen = uClose - 5;
    bar.m_uHigh = uClose + 10;
    bar.m_uLow = uClose - 10;
    bar.m_uClose = uClose;
    bar.m_fVolume = fVolume;
    bar.m_fAmount = fAmount;
    return bar;
}

// Points 0..n-1 of a quiet rising day: price 1000 + i, volume 100 (i + 1), the sum of
// price x volume, the money amount the sum over 100.
std::vector<TrendRecord> RisingPoints(int n)
{
    std::vector<TrendRecord> points;
    float fSum = 0;
    for (int i = 0; i < n; i++) {
        DWORD uPrice = 1000 + static_cast<DWORD>(i);
        // Each point adds 100 units at its own price, so the sums run 100000, 200100, 300300 and
        // so on. They are whole numbers below 2^24 even for 61 points (6283000), which a float
        // holds exactly, so the tests can compare them with EXPECT_EQ.
        fSum += 100.0f * static_cast<float>(uPrice);
        points.push_back(Point(uPrice, uPrice, uPrice, uPrice, 100.0f * static_cast<float>(i + 1), fSum / 100, fSum));
    }
    return points;
}

// 32 rising points, of which point 3 on averages about 2.6 times the opening point.
std::vector<TrendRecord> FarAveragePoints()
{
    std::vector<TrendRecord> points = RisingPoints(32);
    // Point 3 has volume 400, so its sum becomes 1040000 and its average 2600, against 1000 at the
    // opening point.
    points[3].m_fPriceVolume = points[3].m_fVolume * 2600;
    // The later points are lifted by point 3's new sum, so the running sum still never falls.
    // Point 4 becomes 1040000 + 501000 = 1541000, and point 31 averages about 1340.
    for (size_t i = 4; i < points.size(); i++)
        points[i].m_fPriceVolume = points[3].m_fPriceVolume + points[i].m_fPriceVolume;
    return points;
}

// The helpers work on m_pMarket, so Market() has to run, or the pointer be set by hand, before any
// of them. The tests write the files and fill the snapshot before Open where the load is to see
// them; a later change of a file or of the snapshot needs Reload or Quote to reach the agent.
class AgentRulesTest : public AgentTree {
protected:
    // Market 0 of a kind: row 0 the share "600000" (class 1), row 1 the index "000001"
    // (class 0, no order book).
    TMarketData* Market(int iKind, DWORD uUnit = 1)
    {
        // A test may call Market() again with agents still open, as the trend repair test does.
        // They are closed before market 0 is set up anew, so none is carried over from the old
        // market.
        CloseAllAgents();
        m_pMarket = AddMarketWithRows(0, StockMarketInfo(iKind), { MakeNameRow(0, 1, "600000", "岚湾银行", 100, 2, uUnit),
                                                                   MakeNameRow(0, 0, "000001", "上证指数", 100, 2, uUnit) });
        return m_pMarket;
    }

    RealDataRecord& Real(int iRow = 0) { return m_pMarket->m_pRealData[iRow]; }

    // Writes the snapshot fields without telling the agents, unlike Quote. It sets the state that
    // the next load finds.
    void SetReal(DWORD uPrevClose, DWORD uOpen, DWORD uHigh, DWORD uLow, DWORD uLast, float fVolume, float fAmount,
                 float fLastVolume = 0, int iRow = 0)
    {
        RealDataRecord& real = Real(iRow);
        real.m_uPrevClose = uPrevClose;
        real.m_uOpen = uOpen;
        real.m_uHigh = uHigh;
        real.m_uLow = uLow;
        real.m_uLast = uLast;
        real.m_fVolume = fVolume;
        real.m_fAmount = fAmount;
        real.m_fLastVolume = fLastVolume;
    }

    // Changes the snapshot in place and passes it to the agents. fVolume and fAmount are the day's
    // totals, fLastVolume the size of this one trade; open, high, low and previous close stay as
    // SetReal left them.
    void Quote(DWORD uLast, float fVolume, float fAmount, float fLastVolume, DWORD uFlags, int iRow = 0)
    {
        RealDataRecord& real = Real(iRow);
        real.m_uLast = uLast;
        real.m_fVolume = fVolume;
        real.m_fAmount = fAmount;
        real.m_fLastVolume = fLastVolume;
        CDataAgent::PutRealData(Stock(0, iRow), &real, uFlags);
    }

    // Writes the same ticks to the full file and to the recent one, so a DA_TICK and a DA_PARTTICK
    // agent can be compared on equal input. A failed ASSERT leaves just this helper; the calling
    // test goes on.
    void WriteTicks(const std::vector<TickRecord>& ticks, const char* szCode = "600000")
    {
        ASSERT_TRUE(WriteTickFile(m_pMarket->m_sInfo, szCode, ticks, s_tNow));
        ASSERT_TRUE(WritePartTickFile(m_pMarket->m_sInfo, szCode, ticks, s_tNow));
    }

    // The header carries what the points cannot: the ask and bid volumes the agent starts from,
    // the previous close, and the amount before the first point, which the open interest test
    // reads back from point 0.
    void WriteTrend(const std::vector<TrendRecord>& points, DWORD uPrevClose = 990, float fPrevAmount = 0, float fAsk = 300,
                    float fBid = 200)
    {
        TrendFileHeader header { fAsk, fBid, uPrevClose, fPrevAmount };
        ASSERT_TRUE(WriteTodayTrendFile(m_pMarket->m_sInfo, "600000", header, points, s_tNow));
    }

    // All agents of a test share one window, created at the first call. Close passes the same
    // handle and type, so the two calls match.
    int Open(UINT uType, UINT uN = 0, int iRow = 0)
    {
        if (!m_hChart)
            m_hChart = NewWindow();
        return CDataAgent::Open(Stock(0, iRow), uType, uN, m_hChart, DA_USER_WINDOW);
    }

    void Close(int iAgent) { CDataAgent::Close(iAgent, m_hChart, DA_USER_WINDOW); }

    // Returns a copy, so items taken before a quote or a reload stay as they were and can be
    // compared with those taken after it.
    template <class T>
    std::vector<T> Items(int iAgent)
    {
        const T* pItems;
        UINT uCount;
        CDataAgent::FromIndex(iAgent)->GetItems(&pItems, &uCount);
        return std::vector<T>(pItems, pItems + uCount);
    }

    TMarketData* m_pMarket = nullptr;
    HWND m_hChart = 0;
};

// This and the next two pull one field out of the ticks, so that a whole series is compared at
// once and a failure prints all its values.
std::vector<DWORD> Prices(const std::vector<TickRecord>& ticks)
{
    std::vector<DWORD> prices;
    for (const TickRecord& tick : ticks)
        prices.push_back(tick.m_uPrice);
    return prices;
}

std::vector<float> Volumes(const std::vector<TickRecord>& ticks)
{
    std::vector<float> volumes;
    for (const TickRecord& tick : ticks)
        volumes.push_back(tick.m_fVolume);
    return volumes;
}

std::vector<float> Amounts(const std::vector<TickRecord>& ticks)
{
    std::vector<float> amounts;
    for (const TickRecord& tick : ticks)
        amounts.push_back(tick.m_fAmount);
    return amounts;
}

} // namespace

TEST_F(AgentRulesTest, ATickFileIsRepairedOnLoad)
{
    Market(1);
    SetReal(990, 1000, 1050, 980, 1010, 1300, 9000);
    WriteTicks({ Tick(0, 1000, 5000, 0),            // no price: the previous close
                 Tick(1100, 900, 4000, 1),          // volume and money dip: the previous
                 Tick(0x80000005, NaN, NaN, 2),     // damaged: the previous price, volume, amount
                 Tick(970, 1200, 7000, 2),
                 Tick(0, -5, 8000, 0),
                 Tick(1005, 1300, Inf, 1) });
    int iTicks = Open(DA_TICK);
    std::vector<TickRecord> ticks = Items<TickRecord>(iTicks);
    // A missing first price comes from the snapshot's previous close, a later one from the tick
    // before it. The damaged third price repeats 1100 and the missing fifth one repeats 970.
    EXPECT_EQ(Prices(ticks), (std::vector<DWORD> { 990, 1100, 1100, 970, 970, 1005 }));
    // The repaired totals are 1000, 1000, 1000, 1200, 1200, 1300; the volumes are the steps
    // between them. A repaired tick therefore counts as a trade of zero and adds nothing to the
    // side volumes.
    EXPECT_EQ(Volumes(ticks), (std::vector<float> { 1000, 0, 0, 200, 0, 100 })) << "each trade's own volume";
    // Amounts stay running totals, unlike the volumes: the dip to 4000 and the NaN both hold 5000,
    // and the infinite last one holds 8000.
    EXPECT_EQ(Amounts(ticks), (std::vector<float> { 5000, 5000, 5000, 7000, 8000, 8000 }));
    // At the ask: the first trade; at the bid: 100; neither: 200, half to each side.
    const CDataAgent* pAgent = CDataAgent::FromIndex(iTicks);
    EXPECT_EQ(pAgent->m_fAskVolume, 1100.0f);
    EXPECT_EQ(pAgent->m_fBidVolume, 200.0f);
    EXPECT_EQ(pAgent->m_fPriceVolume, 0.0f) << "a money market keeps no sums";
    // The snapshot's extremes take the traded prices in.
    EXPECT_EQ(+Real().m_uHigh, 1100U);
    EXPECT_EQ(+Real().m_uLow, 970U);

    // Without a previous close the first price is the price divisor.
    Real().m_uPrevClose = 0;
    // The changed snapshot does not reach the loaded ticks by itself; Reload runs the file through
    // the repair again, now with no previous close to use.
    CDataAgent::FromIndex(iTicks)->Reload();
    EXPECT_EQ(Items<TickRecord>(iTicks)[0].m_uPrice, 100U);
    int iPart = Open(DA_PARTTICK);
    EXPECT_EQ(Items<TickRecord>(iPart)[0].m_uPrice, 100U);
    EXPECT_EQ(Volumes(Items<TickRecord>(iPart)), Volumes(ticks)) << "recent ticks are repaired alike";
    EXPECT_EQ(CDataAgent::FromIndex(iPart)->m_fAskVolume, 0.0f);
    Close(iPart);
    Close(iTicks);

    // Open interest may fall; the agent keeps price x volume sums.
    Market(2);
    SetReal(990, 1000, 1050, 980, 1010, 30, 480);
    WriteTicks({ Tick(1000, 10, 500, 0), Tick(1010, 30, 480, 1) });
    iTicks = Open(DA_TICK);
    // In this kind the amount is open interest, so the fall from 500 to 480 is kept and not lifted
    // as a dip.
    EXPECT_EQ(Amounts(Items<TickRecord>(iTicks)), (std::vector<float> { 500, 480 }));
    // The second trade's own volume is 30 - 10 = 20, which gives 10000 + 20200 = 30200.
    EXPECT_EQ(CDataAgent::FromIndex(iTicks)->m_fPriceVolume, 1000.0f * 10 + 1010.0f * 20);
    EXPECT_EQ(CDataAgent::FromIndex(iTicks)->m_fVolumeSum, 30.0f);
    Close(iTicks);
}

// A tick agent's new buffer is not zero-filled before the file is read into it: the ticks are
// the file's, and the room past them, where live ticks go, is zero as before.
TEST_F(AgentRulesTest, ANewTickBufferHoldsTheFilesTicksAndZeroPastThem)
{
    Market(1);
    SetReal(990, 1000, 1050, 980, 1010, 1300, 9000);
    std::vector<TickRecord> file;
    for (DWORD i = 0; i < 700; i++)
        file.push_back(Tick(1000 + i % 7, 10.0f * float(i + 1), 50.0f * float(i + 1), BYTE(i % 3)));
    WriteTicks(file);
    std::vector<TickRecord> expected;
    // The same file is loaded twice, with fresh memory filled first with zeros and then with 0x41.
    // A byte that nobody writes looks right in the first pass and shows up in the second.
    for (int iFill : { 0, 0x41 }) {
        EMemFillUnfilledBlocks(iFill);
        int iTicks = Open(DA_TICK);
        // The fill is switched back before the first ASSERT, since a failing ASSERT leaves the
        // test and would carry the setting into later ones.
        EMemFillUnfilledBlocks(-1);
        ASSERT_GE(iTicks, 0);
        const CDataAgent* pAgent = CDataAgent::FromIndex(iTicks);
        std::vector<TickRecord> ticks = Items<TickRecord>(iTicks);
        ASSERT_EQ(ticks.size(), file.size()) << "fill " << iFill;
        // The first pass supplies the expected ticks, so its comparison is with itself; the second
        // pass is the one that proves the ticks do not depend on the fill.
        if (expected.empty())
            expected = ticks;
        EXPECT_EQ(std::memcmp(ticks.data(), expected.data(), sizeof(TickRecord) * ticks.size()), 0) << "fill " << iFill;
        // The capacity comes from the size of the memory block, not from the agent's count, so the
        // room past the last tick can be checked up to the last whole record.
        const size_t uCapacity = EMemSize(pAgent->m_pItems) / sizeof(TickRecord);
        ASSERT_GT(uCapacity, ticks.size());
        const BYTE* pRoom = static_cast<const BYTE*>(pAgent->m_pItems) + sizeof(TickRecord) * ticks.size();
        const size_t nRoom = sizeof(TickRecord) * (uCapacity - ticks.size());
        // Every byte of the room has to be zero, so the count of zero bytes must equal its size.
        EXPECT_EQ(std::count(pRoom, pRoom + nRoom, BYTE(0)), static_cast<std::ptrdiff_t>(nRoom)) << "fill " << iFill;
        Close(iTicks);
    }
}

TEST_F(AgentRulesTest, LiveTicksTheFileLacksComeBackOnReload)
{
    Market(1);
    SetReal(990, 1000, 1050, 980, 1000, 0, 0);
    int iTicks = Open(DA_TICK);
    ASSERT_EQ(Items<TickRecord>(iTicks).size(), 0U);
    std::vector<TickRecord> file;
    float fV = 0;
    for (int i = 1; i <= 20; i++) {
        // Trade i has volume i, so the totals are 1, 3, 6 and so on, reaching 120 after 15 trades
        // and 210 after 20.
        fV += static_cast<float>(i);
        Quote(1000 + static_cast<DWORD>(i), fV, fV * 10, static_cast<float>(i), TRADE | AT_ASK);
        if (i <= 15)
            file.push_back(Tick(1000 + static_cast<DWORD>(i), fV, fV * 10, 0));
    }
    ASSERT_EQ(Items<TickRecord>(iTicks).size(), 20U);
    // m_uParam counts the live ticks at the end of the series, those that did not come from the
    // file; with no file yet, that is all 20.
    EXPECT_EQ(CDataAgent::FromIndex(iTicks)->m_uParam, 20U);

    // The file now holds the first 15 trades; the last five fill up to the day's volume.
    WriteTicks(file);
    // The file ends at volume 120 and the snapshot stands at 210. The gap of 90 is exactly 16 + 17
    // + 18 + 19 + 20, so five live ticks are put back and none of the first 15 is doubled.
    CDataAgent::FromIndex(iTicks)->Reload();
    std::vector<TickRecord> ticks = Items<TickRecord>(iTicks);
    ASSERT_EQ(ticks.size(), 20U);
    EXPECT_EQ(CDataAgent::FromIndex(iTicks)->m_uParam, 5U);
    for (size_t i = 0; i < ticks.size(); i++) {
        EXPECT_EQ(ticks[i].m_uPrice, 1001 + i);
        EXPECT_EQ(ticks[i].m_fVolume, static_cast<float>(i + 1));
    }
    EXPECT_EQ(CDataAgent::FromIndex(iTicks)->m_fAskVolume, 210.0f);
    Close(iTicks);
}

TEST_F(AgentRulesTest, WhichLiveQuotesAppendATick)
{
    // Each quote meets two ticks with total volume 150, amount 520 and last price 1000. Normally
    // the tick's volume is the growth: 170 - 150 = 20. Where a price change counts as a trade the
    // total stands still, so the last volume, 10, is used. In kind 2 the amount is open interest:
    // a move of 540 - 520 = 20 beyond a trade of 10 gives a tick of 20 and a request for fresh
    // ticks, while a move of 5 gives the plain 10.
    const struct {
        const char* szCase;
        int iKind;
        int iRow;
        DWORD uLast;
        float fVolume, fAmount, fLastVolume;
        DWORD uFlags;
        bool bAppends;
        BYTE bySide;
        float fTickVolume, fAsk, fBid; // of the appended tick, the growth of the side volumes
        const char* szRequest;
    } cases[] = {
        { "no trade", 1, 0, 1001, 160, 600, 10, AT_ASK, false, 0, 0, 0, 0, nullptr },
        { "the volume did not grow", 1, 0, 1001, 150, 600, 10, TRADE | AT_ASK, false, 0, 0, 0, 0, nullptr },
        { "a price change trades in kind 3", 3, 0, 1001, 150, 600, 10, TRADE, true, 2, 10, 5, 5, nullptr },
        { "and in kind 6 without order book", 6, 1, 1001, 150, 600, 10, TRADE | AT_BID, true, 1, 10, 0, 10, nullptr },
        { "but not with one", 6, 0, 1001, 150, 600, 10, TRADE | AT_BID, false, 0, 0, 0, 0, nullptr },
        { "neither side", 1, 0, 1001, 170, 600, 20, TRADE, true, 2, 20, 10, 10, nullptr },
        { "at the bid", 1, 0, 999, 170, 600, 20, TRADE | AT_BID, true, 1, 20, 0, 20, nullptr },
        { "a damaged volume", 1, 0, 1001, NaN, 600, 20, TRADE | AT_ASK, false, 0, 0, 0, 0, nullptr },
        { "no price", 1, 0, 0, 170, 600, 20, TRADE | AT_ASK, false, 0, 0, 0, 0, nullptr },
        { "open interest moved more than the trade", 2, 0, 1001, 160, 540, 10, TRADE | AT_ASK, true, 0, 20, 20, 0,
          "ticks 0 0 0 " },
        { "open interest within the trade", 2, 0, 1001, 160, 525, 10, TRADE | AT_ASK, true, 0, 10, 10, 0, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szCase);
        Market(c.iKind);
        // The client is replaced in each case, so the one before is deleted first. Market() has
        // already closed the agents, so none is open while the client changes.
        delete g_pHistoryClient;
        m_log.clear();
        g_pHistoryClient = new CRecordingClient(&m_log);
        const char* szCode = c.iRow == 0 ? "600000" : "000001";
        WriteTicks({ Tick(1000, 100, 500, 0), Tick(1000, 150, 520, 1) }, szCode);
        SetReal(990, 1000, 1050, 980, 1000, 150, 520, 50, c.iRow);
        int iTicks = Open(DA_TICK, 0, c.iRow);
        int iPart = Open(DA_PARTTICK, 0, c.iRow);
        const CDataAgent* pAgent = CDataAgent::FromIndex(iTicks);
        float fAsk = pAgent->m_fAskVolume;
        float fBid = pAgent->m_fBidVolume;
        // Opening the agents asks for data too; clearing the log leaves in it just what the quote
        // causes.
        m_log.clear();
        Quote(c.uLast, c.fVolume, c.fAmount, c.fLastVolume, c.uFlags, c.iRow);
        // The full and the recent tick agent must treat the quote alike, in the decision to append
        // and in the tick itself.
        for (int i : { iTicks, iPart }) {
            std::vector<TickRecord> ticks = Items<TickRecord>(i);
            ASSERT_EQ(ticks.size(), c.bAppends ? 3U : 2U);
            if (!c.bAppends)
                continue;
            EXPECT_EQ(ticks[2].m_tTime, s_tNow);
            EXPECT_EQ(ticks[2].m_uPrice, c.uLast);
            EXPECT_EQ(ticks[2].m_fVolume, c.fTickVolume);
            EXPECT_EQ(ticks[2].m_fAmount, c.fAmount);
            EXPECT_EQ(ticks[2].m_bySide, c.bySide);
        }
        // The file's two ticks have already put 100 on the ask and 50 on the bid, so the test
        // looks at the growth.
        EXPECT_EQ(pAgent->m_fAskVolume - fAsk, c.fAsk);
        EXPECT_EQ(pAgent->m_fBidVolume - fBid, c.fBid);
        EXPECT_EQ(CDataAgent::FromIndex(iPart)->m_fAskVolume, 0.0f) << "recent ticks keep no side volumes";
        if (c.szRequest) {
            // Each of the two agents sends its own request, ending in its own cookie, and the full
            // tick agent comes first.
            EXPECT_EQ(m_log, (std::vector<std::string> { std::string(c.szRequest) + std::to_string(pAgent->m_uCookie),
                                                         "minute-ticks 0 0 30 " + std::to_string(CDataAgent::FromIndex(iPart)->m_uCookie) }));
        } else {
            EXPECT_TRUE(m_log.empty());
        }
        Close(iTicks);
        Close(iPart);
    }
}

// A nearly full agent makes room by reloading. The file lacks the live trades, so they have to
// survive through the same gap filling that the earlier reload test checks.
TEST_F(AgentRulesTest, ATickAgentNearlyFullReloadsItselfAndKeepsItsLiveTicks)
{
    Market(1);
    g_pHistoryClient = new CRecordingClient(&m_log);
    std::vector<TickRecord> file;
    for (int i = 1; i <= 10; i++)
        file.push_back(Tick(1000, static_cast<float>(i * 10), 0, 0));
    WriteTicks(file);
    SetReal(990, 1000, 1050, 980, 1000, 100, 0);
    int iTicks = Open(DA_TICK);
    // With 10 ticks from the file, 12726 quotes bring the count to 12736, which is 64 short of
    // 12800; by then the agent has to have reloaded once.
    const int iUntilReload = 12800 - 64 - 10;
    // The running total starts at the file's last volume, 100, so each quote grows it by exactly
    // one trade of size 1.
    float fV = 100;
    for (int i = 0; i < iUntilReload; i++) {
        fV += 1;
        Quote(1000, fV, 0, 1, TRADE | AT_ASK);
    }
    EXPECT_EQ(m_log.size(), 2U) << "the load at the open and the reload";
    EXPECT_EQ(CDataAgent::FromIndex(iTicks)->m_uCount, 12800U - 64);
    // The reload finds 100 in the file against 12826 in the snapshot, so the whole gap of 12726
    // comes back as live ticks.
    EXPECT_EQ(CDataAgent::FromIndex(iTicks)->m_uParam, static_cast<DWORD>(iUntilReload));
    // Room is made for the live ticks: the next quote appends without another reload.
    Quote(1000, fV + 1, 0, 1, TRADE | AT_ASK);
    EXPECT_EQ(m_log.size(), 2U);
    EXPECT_EQ(CDataAgent::FromIndex(iTicks)->m_uCount, 12800U - 63);
    Close(iTicks);
}

TEST_F(AgentRulesTest, ATrendFileIsRepairedAndCutAtTheCurrentMinute)
{
    Market(1);
    SetReal(990, 1000, 1012, 1003, 1010, 5000, 0);
    std::vector<TrendRecord> points = {
        Point(0, 0, 0, 0, 0, 0, 0),                            // no price: the open, point 1 traded
        Point(1005, 0, 1010, 0, 100, 100500, 100500),          // no open, no low
        Point(0, 0, 0, 0, 0, 0, 0),                            // no price: the point before
        Point(1008, 1006, 1012, 1001, 90, 99000, NaN),         // dips and a damaged sum
        Point(1010, 1008, 1015, 1004, 300, 302500, 302500),
    };
    // The file runs on to 40 points, past the current minute, so the cut at 32 is the agent's work
    // and not the end of the file.
    while (points.size() < 40)
        points.push_back(Point(1010, 1010, 1010, 1010, 300, 302500, 302500));
    WriteTrend(points);
    int iTrend = Open(DA_TREND);
    std::vector<TrendRecord> got = Items<TrendRecord>(iTrend);
    ASSERT_EQ(got.size(), 32U) << "at 10:00 the points up to the 31st trading minute";
    // Point 1 takes its missing open from the price before it, 1000, and its low then follows that
    // open. Point 2 is flat at 1005 and holds the totals of point 1. Point 3 keeps its own prices,
    // but its volume of 90, amount of 99000 and NaN sum are held at 100, 100500 and 100500.
    const struct {
        DWORD uPrice, uOpen, uHigh, uLow;
        float fVolume, fAmount, fSum;
    } expected[] = {
        { 1000, 1000, 1000, 1000, 0, 0, 0 },
        { 1005, 1000, 1010, 1000, 100, 100500, 100500 },
        { 1005, 1005, 1005, 1005, 100, 100500, 100500 },
        { 1008, 1006, 1012, 1001, 100, 100500, 100500 },
        { 1010, 1008, 1015, 1004, 300, 302500, 302500 },
    };
    for (size_t i = 0; i < std::size(expected); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].m_uPrice, expected[i].uPrice);
        EXPECT_EQ(got[i].m_uOpen, expected[i].uOpen);
        EXPECT_EQ(got[i].m_uHigh, expected[i].uHigh);
        EXPECT_EQ(got[i].m_uLow, expected[i].uLow);
        EXPECT_EQ(got[i].m_fVolume, expected[i].fVolume);
        EXPECT_EQ(got[i].m_fAmount, expected[i].fAmount);
        EXPECT_EQ(got[i].m_fPriceVolume, expected[i].fSum);
    }
    const CDataAgent* pAgent = CDataAgent::FromIndex(iTrend);
    EXPECT_EQ(pAgent->m_fAskVolume, 300.0f);
    EXPECT_EQ(pAgent->m_fBidVolume, 200.0f);
    EXPECT_EQ(+Real().m_uHigh, 1015U);
    // The low is 1001, from point 3, although points 0 and 1 now show 1000: a low that the repair
    // filled in does not move the snapshot's extremes.
    EXPECT_EQ(+Real().m_uLow, 1001U);

    // When the first minute did not trade, a missing opening point takes the previous
    // close of the file's header; open interest before the first point comes from it too.
    Market(2);
    SetReal(990, 1000, 1012, 1003, 1010, 5000, 0);
    // Without volume in point 1 the first minute counts as not traded, so the opening price is no
    // longer taken from the snapshot's open of 1000. The header's 995 differs from the snapshot's
    // 990 to show which previous close is used.
    points[1].m_fVolume = 0;
    WriteTrend(points, 995, 4321);
    iTrend = Open(DA_TREND);
    got = Items<TrendRecord>(iTrend);
    EXPECT_EQ(got[0].m_uPrice, 995U);
    EXPECT_EQ(got[0].m_fAmount, 4321.0f);
    EXPECT_EQ(got[2].m_fAmount, 100500.0f) << "open interest is not made to grow";
    // Point 3 keeps its lower 99000, which kind 1 raised above; point 2 still takes 100500 from
    // the point before, having no data of its own.
    EXPECT_EQ(got[3].m_fAmount, 99000.0f);
    EXPECT_EQ(CDataAgent::FromIndex(iTrend)->m_fPriceVolume, 302500.0f) << "the sums of the last point";
    EXPECT_EQ(CDataAgent::FromIndex(iTrend)->m_fVolumeSum, 300.0f);
    Close(iTrend);
}

TEST_F(AgentRulesTest, TheTrendFollowsQuotesMinuteByMinute)
{
    Market(1);
    std::vector<TrendRecord> points = RisingPoints(32);
    WriteTrend(points);
    SetReal(990, 1000, 1040, 990, 1031, 3200, points.back().m_fAmount);
    int iTrend = Open(DA_TREND);
    ASSERT_EQ(Items<TrendRecord>(iTrend).size(), 32U);
    float fSum31 = points[31].m_fPriceVolume;

    // The same minute: point 31 takes the quote.
    Quote(1035, 3300, 40000, 100, TRADE | AT_ASK);
    std::vector<TrendRecord> got = Items<TrendRecord>(iTrend);
    ASSERT_EQ(got.size(), 32U);
    EXPECT_EQ(got[31].m_uPrice, 1035U);
    EXPECT_EQ(got[31].m_uHigh, 1035U);
    EXPECT_EQ(got[31].m_uLow, 1031U);
    EXPECT_EQ(got[31].m_fVolume, 3300.0f);
    EXPECT_EQ(got[31].m_fAmount, 40000.0f);
    EXPECT_EQ(got[31].m_fPriceVolume, fSum31 + 100.0f * 1035);

    // Three minutes later: points 32 and 33 repeat point 31, point 34 opens.
    SetClock(PackDateTime(2024, 3, 6, 10, 3));
    Quote(1040, 3500, 41000, 200, TRADE | AT_BID);
    got = Items<TrendRecord>(iTrend);
    ASSERT_EQ(got.size(), 35U);
    for (int i : { 32, 33 }) {
        EXPECT_EQ(got[i].m_uPrice, 1035U);
        EXPECT_EQ(got[i].m_uOpen, 1035U);
        EXPECT_EQ(got[i].m_uHigh, 1035U);
        EXPECT_EQ(got[i].m_fVolume, 3300.0f);
        EXPECT_EQ(got[i].m_fAmount, 40000.0f) << "a quiet minute keeps the day's amount";
        EXPECT_EQ(got[i].m_fPriceVolume, got[31].m_fPriceVolume);
    }
    EXPECT_EQ(got[34].m_uOpen, 1040U);
    EXPECT_EQ(got[34].m_uLow, 1040U);
    EXPECT_EQ(got[34].m_fVolume, 3500.0f);
    EXPECT_EQ(got[34].m_fPriceVolume, got[33].m_fPriceVolume + 200.0f * 1040);
    const CDataAgent* pAgent = CDataAgent::FromIndex(iTrend);
    // The ask is the header's 300 plus the trade of 100; the bid is the header's 200 plus the
    // trade of 200.
    EXPECT_EQ(pAgent->m_fAskVolume, 400.0f);
    EXPECT_EQ(pAgent->m_fBidVolume, 400.0f);

    // Damaged quotes change nothing.
    Quote(1041, NaN, 41000, 10, TRADE | AT_ASK);
    Quote(0, 3600, 41000, 10, TRADE | AT_ASK);
    EXPECT_EQ(Items<TrendRecord>(iTrend).size(), 35U);
    EXPECT_EQ(Items<TrendRecord>(iTrend)[34].m_fVolume, 3500.0f);
    Close(iTrend);
}

TEST_F(AgentRulesTest, AVolumeBelowTheMinuteBeforeMovesThatMinuteBack)
{
    // Kind 3 takes a price change as a trade, so a lower day's volume reaches the trend.
    Market(3);
    std::vector<TrendRecord> points = RisingPoints(32);
    WriteTrend(points);
    SetReal(990, 1000, 1040, 990, 1031, 3200, 0);
    int iTrend = Open(DA_TREND);
    // Between point 29 (3000) and point 30 (3100): point 30 falls back to point 29.
    Quote(1020, 3050, 0, 10, TRADE);
    std::vector<TrendRecord> got = Items<TrendRecord>(iTrend);
    EXPECT_EQ(got[30].m_fVolume, 3000.0f);
    // The sum falls back together with the volume. If it kept the old value, the average price of
    // point 30 would be that of 3100 units spread over 3000.
    EXPECT_EQ(got[30].m_fPriceVolume, points[29].m_fPriceVolume);
    EXPECT_EQ(got[31].m_fVolume, 3050.0f);
    // The current point is rebuilt on the moved one: 3050 - 3000 = 50 units at 1020 on top of
    // point 29's sum.
    EXPECT_EQ(got[31].m_fPriceVolume, 50.0f * 1020 + points[29].m_fPriceVolume);
    // Below point 29 too: nothing moves.
    Quote(1021, 2000, 0, 10, TRADE);
    got = Items<TrendRecord>(iTrend);
    EXPECT_EQ(got[31].m_fVolume, 3050.0f);
    // The refused volume leaves the totals alone, but the price still follows the quote.
    EXPECT_EQ(got[31].m_uPrice, 1021U);
    Close(iTrend);

    // At the first trading minute, a volume below the opening point's: point 1 takes it.
    TUtilData::m_sCurrentTime = PackDateTime(2024, 3, 6, 1, 30);
    Market(3);
    WriteTrend({ Point(1000, 1000, 1000, 1000, 100, 0, 100000), Point(1002, 1002, 1002, 1002, 150, 0, 150100) });
    SetReal(990, 1000, 1002, 1000, 1002, 150, 0);
    iTrend = Open(DA_TREND);
    Quote(1003, 80, 0, 5, TRADE);
    got = Items<TrendRecord>(iTrend);
    ASSERT_EQ(got.size(), 2U);
    // The quote's 80 is below the opening point's 100. There is no earlier point to fall back to,
    // so point 1 stands level with point 0, in volume and in sum.
    EXPECT_EQ(got[1].m_fVolume, 100.0f);
    EXPECT_EQ(got[1].m_fPriceVolume, 100000.0f);
    Close(iTrend);
}

TEST_F(AgentRulesTest, OpenInterestJumpingPastTheTradeAsksForTheTrend)
{
    Market(2);
    g_pHistoryClient = new CRecordingClient(&m_log);
    std::vector<TrendRecord> points = RisingPoints(32);
    for (TrendRecord& point : points)
        point.m_fAmount = 500;
    WriteTrend(points);
    SetReal(990, 1000, 1040, 990, 1031, 3200, 500);
    int iTrend = Open(DA_TREND);
    m_log.clear();
    // Open interest moves by 5 in a trade of 10, which one trade can explain, so nothing is asked
    // for.
    Quote(1032, 3210, 505, 10, TRADE);
    EXPECT_TRUE(m_log.empty());
    // From 505 to 530 is 25, more than the trade of 10. Trades must have been missed, so the trend
    // is requested again under this agent's cookie.
    Quote(1033, 3220, 530, 10, TRADE);
    EXPECT_EQ(m_log, (std::vector<std::string> { "trend 0 0 0 " + std::to_string(CDataAgent::FromIndex(iTrend)->m_uCookie) }));
    Close(iTrend);
}

TEST_F(AgentRulesTest, AnAveragePriceFarFromTheFirstWritesTheDiagnostic)
{
    Market(1);
    std::vector<TrendRecord> points = FarAveragePoints();
    WriteTrend(points);
    SetReal(990, 1000, 1040, 990, 1031, 3200, 0);
    int iTrend = Open(DA_TREND);
    EXPECT_FALSE(FileExists("trenddata.txt")) << "written by live updates only";
    Quote(1035, 3300, 0, 100, TRADE | AT_ASK);
    std::string text;
    ASSERT_TRUE(ReadWholeFile("trenddata.txt", &text));
    std::string expected;
    // The expected text is built from the agent's points after the quote, so the file must already
    // hold the updated last point. It has one line for each point and no heading.
    for (const TrendRecord& point : Items<TrendRecord>(iTrend)) {
        char szLine[128];
        std::snprintf(szLine, sizeof(szLine), "%.0f, %.0f", static_cast<double>(point.m_fVolume),
                      static_cast<double>(point.m_fPriceVolume));
        std::string line(szLine);
        // The plain line, such as "200, 200100", is cut at the comma to put the labels in front of
        // both numbers; the + 2 skips the comma and the blank. The labels are in GBK and the lines
        // end in CR LF.
        expected += Utf8ToGbk("量: ") + line.substr(0, line.find(',')) + Utf8ToGbk(", 总价: ") + line.substr(line.find(',') + 2)
            + "\r\n";
    }
    EXPECT_EQ(text, expected);
    Close(iTrend);
}

TEST_F(AgentRulesTest, AQuoteForAMinuteBeforeTheLastPointChangesNoPointButIsStillChecked)
{
    Market(1);
    std::vector<TrendRecord> points = FarAveragePoints();
    WriteTrend(points);
    SetReal(990, 1000, 1040, 990, 1031, 3200, 0);
    int iTrend = Open(DA_TREND);
    std::vector<TrendRecord> before = Items<TrendRecord>(iTrend);
    const CDataAgent* pAgent = CDataAgent::FromIndex(iTrend);
    float fAsk = pAgent->m_fAskVolume, fSum = pAgent->m_fPriceVolume;
    // The clock goes back two minutes: the agent holds points past the current one.
    SetClock(PackDateTime(2024, 3, 6, 9, 58));
    Quote(1035, 3300, 0, 100, TRADE | AT_ASK);
    std::vector<TrendRecord> after = Items<TrendRecord>(iTrend);
    ASSERT_EQ(after.size(), before.size());
    // The comparison is byte for byte, so a change to any field of any point would show.
    EXPECT_EQ(memcmp(after.data(), before.data(), before.size() * sizeof(TrendRecord)), 0);
    EXPECT_EQ(pAgent->m_fAskVolume, fAsk) << "the sums are not touched";
    EXPECT_EQ(pAgent->m_fPriceVolume, fSum);
    EXPECT_TRUE(FileExists("trenddata.txt")) << "the averages are checked all the same";
    Close(iTrend);
}

TEST_F(AgentRulesTest, TodaysMinuteBarsFromTheTrend)
{
    Market(1);
    // At 10:00 the current trading-minute index is 30: 31 bars, the last one flat.
    std::vector<TrendRecord> points = RisingPoints(31);
    points[1].m_uHigh = 1009;
    points[1].m_uLow = 998;
    BarRecord bars[DA_MINUTE_BARS];
    ASSERT_EQ(TrendToMinuteBars(m_pMarket, 1, points.data(), 31, bars), 31);
    // A bar carries the time its minute ends, so 9:30 to 9:31 is 9:31. The first bar takes its
    // open from point 0 and its close, high and low from point 1.
    EXPECT_EQ(bars[0].m_tTime, PackDateTime(2024, 3, 6, 9, 31));
    EXPECT_EQ(bars[0].m_uOpen, 1000U);
    EXPECT_EQ(bars[0].m_uClose, 1001U);
    EXPECT_EQ(bars[0].m_uHigh, 1009U);
    EXPECT_EQ(bars[0].m_uLow, 998U);
    EXPECT_EQ(bars[0].m_fVolume, 200.0f) << "the opening and the first minute";
    EXPECT_EQ(bars[1].m_tTime, PackDateTime(2024, 3, 6, 9, 32));
    EXPECT_EQ(bars[1].m_uClose, 1002U);
    // The running totals become the minute's own: volume 300 - 200 = 100, and amount 3003 - 2001 =
    // 1002.
    EXPECT_EQ(bars[1].m_fVolume, 100.0f);
    EXPECT_EQ(bars[1].m_fAmount, 1002.0f) << "the minute's money";
    EXPECT_EQ(bars[29].m_uClose, 1030U);
    EXPECT_EQ(bars[30].m_tTime, PackDateTime(2024, 3, 6, 10, 1));
    // The minute without a point is flat at the last close, with no volume or amount.
    EXPECT_EQ(bars[30].m_uOpen, 1030U);
    EXPECT_EQ(bars[30].m_uHigh, 1030U);
    EXPECT_EQ(bars[30].m_fVolume, 0.0f);
    EXPECT_EQ(bars[30].m_fAmount, 0.0f);
}

TEST_F(AgentRulesTest, TodaysDayBasedBarJoinsOrFollowsTheHistory)
{
    // The week of Monday 26 February; then Monday and Tuesday of this week.
    const std::vector<BarRecord> lastWeek = { DayBar(PackDateTime(2024, 2, 26), 1000, 100000), DayBar(PackDateTime(2024, 2, 27), 1001, 200000),
                                              DayBar(PackDateTime(2024, 2, 28), 1002, 300000), DayBar(PackDateTime(2024, 2, 29), 1003, 400000),
                                              DayBar(PackDateTime(2024, 3, 1), 1004, 500000) };
    std::vector<BarRecord> thisWeek = lastWeek;
    thisWeek.push_back(DayBar(PackDateTime(2024, 3, 4), 1005, 600000));
    thisWeek.push_back(DayBar(PackDateTime(2024, 3, 5), 1006, 700000));
    for (int iKind : { 1, 2 }) {
        for (bool bMonTue : { false, true }) {
            SCOPED_TRACE(std::string("kind ") + std::to_string(iKind) + (bMonTue ? ", Monday and Tuesday held" : ""));
            // With a unit of 100 the volumes are divided on both sides: the snapshot's 320000
            // becomes 3200 and Monday's 600000 in the file becomes 6000, so the sums below add
            // like to like.
            Market(iKind, 100);
            const std::vector<BarRecord>& days = bMonTue ? thisWeek : lastWeek;
            ASSERT_TRUE(WriteBarFile(m_pMarket->m_sInfo, "600000", BAR_FILE_DAY, days));
            WriteTrend(RisingPoints(32));
            SetReal(990, 1000, 1040, 980, 1031, 320000, 77000);
            // In kind 2 the amount is scaled by the unit too, 77000 to 770; in kind 1 it is taken
            // as it is.
            const float fAmount = iKind == 2 ? 770.0f : 77000.0f;
            int iWeek = Open(DA_WEEK);
            std::vector<BarRecord> bars = Items<BarRecord>(iWeek);
            BarRecord last = bars.back();
            EXPECT_EQ(last.m_tTime, PackDateTime(2024, 3, 6));
            EXPECT_EQ(last.m_uClose, 1031U);
            EXPECT_EQ(last.m_uHigh, 1040U);
            EXPECT_EQ(last.m_uLow, 980U);
            if (bMonTue) {
                ASSERT_EQ(bars.size(), 2U) << "this week's bar updated in place";
                EXPECT_EQ(last.m_uOpen, 1000U) << "Monday's open";
                EXPECT_EQ(last.m_fVolume, 3200.0f + 6000 + 7000);
                // The day bars carry no amount, so the week's total is today's alone in both
                // kinds.
                EXPECT_EQ(last.m_fAmount, iKind == 2 ? fAmount : fAmount + 0);
            } else {
                ASSERT_EQ(bars.size(), 2U) << "a bar for this week";
                EXPECT_EQ(last.m_uOpen, 1000U) << "today's open";
                EXPECT_EQ(last.m_fVolume, 3200.0f);
                EXPECT_EQ(last.m_fAmount, fAmount);
            }
            // The day agent always appends today; the month agent joins March.
            int iDay = Open(DA_DAY, 1);
            EXPECT_EQ(Items<BarRecord>(iDay).size(), days.size() + 1);
            int iMonth = Open(DA_MONTH, 1);
            // One bar for February and one for March; 1 March is in the file either way, so today
            // never opens the month.
            EXPECT_EQ(Items<BarRecord>(iMonth).size(), 2U);
            EXPECT_EQ(Items<BarRecord>(iMonth).back().m_fVolume,
                      3200.0f + 5000 + (bMonTue ? 6000 + 7000 : 0)) << "1 March and this week";
            int iQuarter = Open(DA_QUARTER, 1);
            // February and March fall into the same quarter, so today joins the single bar.
            EXPECT_EQ(Items<BarRecord>(iQuarter).size(), 1U);
            for (int i : { iWeek, iDay, iMonth, iQuarter })
                Close(i);
        }
    }

    // Seven days in N-day bars of 4: the last bar holds 3 days and takes today in; bars of 7
    // are complete and today starts a new one.
    Market(1, 1);
    ASSERT_TRUE(WriteBarFile(m_pMarket->m_sInfo, "600000", BAR_FILE_DAY, thisWeek));
    WriteTrend(RisingPoints(32));
    SetReal(990, 1000, 1040, 980, 1031, 3200, 77000);
    // The seven days split into 26 to 29 February and a last bar of 1, 4 and 5 March. Today is its
    // fourth day and completes it, and the bar takes today's date.
    int iFour = Open(DA_DAY, 4);
    std::vector<BarRecord> four = Items<BarRecord>(iFour);
    ASSERT_EQ(four.size(), 2U);
    EXPECT_EQ(four[1].m_tTime, PackDateTime(2024, 3, 6));
    EXPECT_EQ(four[1].m_fVolume, 3200.0f + 500000 + 600000 + 700000);
    EXPECT_EQ(four[1].m_fAmount, 77000.0f);
    int iSeven = Open(DA_DAY, 7);
    ASSERT_EQ(Items<BarRecord>(iSeven).size(), 2U);
    EXPECT_EQ(Items<BarRecord>(iSeven)[1].m_fVolume, 3200.0f);
    Close(iFour);
    Close(iSeven);
}

TEST_F(AgentRulesTest, BarsOutOfOrderAreDroppedAndTheHistoryFollows)
{
    Market(1);
    // The file's last bar goes back in time: it is dropped, and the bar before it becomes
    // the last history bar.
    ASSERT_TRUE(WriteBarFile(m_pMarket->m_sInfo, "600000", BAR_FILE_DAY,
                             { DayBar(PackDateTime(2024, 2, 28), 1000, 100), DayBar(PackDateTime(2024, 2, 29), 1001, 200),
                               DayBar(PackDateTime(2024, 2, 29, 15, 0), 1002, 250), DayBar(PackDateTime(2024, 3, 1), 1003, 300),
                               DayBar(PackDateTime(2024, 2, 27), 999, 50) }));
    WriteTrend(RisingPoints(32));
    SetReal(990, 1000, 1040, 980, 1031, 3200, 77000);
    int iDay = Open(DA_DAY, 1);
    std::vector<BarRecord> bars = Items<BarRecord>(iDay);
    std::vector<PackedDateTime> times;
    for (const BarRecord& bar : bars)
        times.push_back(bar.m_tTime);
    EXPECT_EQ(times, (std::vector<PackedDateTime> { PackDateTime(2024, 2, 28), PackDateTime(2024, 2, 29), PackDateTime(2024, 3, 1),
                                                    PackDateTime(2024, 3, 6) }));
    // The second bar of 29 February has a later time of day but the same date, and that is enough
    // to drop it; its close would have been 1002.
    EXPECT_EQ(bars[1].m_uClose, 1001U) << "the first bar of the date stays";
    const CDataAgent* pAgent = CDataAgent::FromIndex(iDay);
    // Today's bar is not counted as history, so the count is 3 while the series has 4 bars.
    EXPECT_EQ(pAgent->m_uHistoryCount, 3U);
    EXPECT_EQ(pAgent->m_fLastHistoryVolume, 300.0f) << "the bar before the dropped one";
    // Rebuilding on the next quote keeps the same history.
    Quote(1032, 3300, 78000, 100, TRADE);
    EXPECT_EQ(Items<BarRecord>(iDay).size(), 4U);
    EXPECT_EQ(Items<BarRecord>(iDay)[3].m_fVolume, 3300.0f);
    Close(iDay);
}

TEST_F(AgentRulesTest, TheEndOfTheLastMinuteOfTheDayIsMidnight)
{
    // A class trading the last hour of the day: its last bar ends at 24:00.
    MarketInfo info = MakeMarketInfo(1, "夜盘", "NT", "nt", 8, 10, { MakeClassInfo("夜盘", { { 1380, 1440 } }, 1200) });
    TUtilData::m_sCurrentTime = PackDateTime(2024, 3, 6, 15, 59); // 23:59 in the market
    CloseAllAgents();
    m_pMarket = AddMarketWithRows(0, info, { MakeNameRow(0, 0, "N1", "夜一", 1, 0) });
    TrendFileHeader header { 0, 0, 990, 0 };
    // One opening point and sixty minutes, 23:00 to 24:00, make 61 points and so 60 bars.
    std::vector<TrendRecord> points = RisingPoints(61);
    ASSERT_TRUE(WriteTodayTrendFile(info, "N1", header, points, PackDateTime(2024, 3, 6, 23, 59)));
    SetReal(990, 1000, 1100, 990, 1060, 6100, 0);
    int iMinute = Open(DA_MINUTE, 1);
    std::vector<BarRecord> bars = Items<BarRecord>(iMinute);
    ASSERT_EQ(bars.size(), 60U);
    EXPECT_EQ(bars[58].m_tTime, PackDateTime(2024, 3, 6, 23, 59));
    // Bar k ends k + 1 minutes after 23:00, so the last ends at minute 1440. That is no valid time
    // of 6 March and has to carry over to 0:00 of the next day.
    EXPECT_EQ(bars[59].m_tTime, PackDateTime(2024, 3, 7, 0, 0));
    Close(iMinute);
}

TEST_F(AgentRulesTest, DamagedNumbersNeverReachABarSeries)
{
    Market(1);
    BarRecord bad = DayBar(PackDateTime(2024, 3, 4), 1005, NaN, Inf);
    // A price far out of range, to go with the NaN volume and infinite amount of the same bar.
    bad.m_uHigh = 0xFFFFFF00u;
    ASSERT_TRUE(WriteBarFile(m_pMarket->m_sInfo, "600000", BAR_FILE_DAY,
                             { DayBar(PackDateTime(2024, 3, 1), 1004, 500, -3), bad }));
    WriteTrend(RisingPoints(32));
    // The volume of the snapshot is damaged while its prices are good, which is enough for today
    // to get no bar.
    SetReal(990, 1000, 1040, 980, 1031, NaN, 77000);
    int iDay = Open(DA_DAY, 1);
    std::vector<BarRecord> bars = Items<BarRecord>(iDay);
    ASSERT_EQ(bars.size(), 2U) << "no bar for today from a damaged snapshot";
    EXPECT_EQ(bars[0].m_fAmount, 0.0f);
    EXPECT_EQ(bars[1].m_fVolume, 0.0f);
    EXPECT_EQ(bars[1].m_fAmount, 0.0f);
    // A damaged number in a bar becomes zero; it does not take the value before it, as ticks and
    // trend points do. The bar itself stays in the series.
    EXPECT_EQ(bars[1].m_uHigh, 0U);
    for (const BarRecord& bar : bars) {
        EXPECT_TRUE(std::isfinite(bar.m_fVolume) && bar.m_fVolume >= 0);
        EXPECT_TRUE(std::isfinite(bar.m_fAmount) && bar.m_fAmount >= 0);
    }
    Close(iDay);
}
