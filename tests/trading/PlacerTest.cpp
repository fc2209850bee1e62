// Placing triggered conditions and sending batches: what goes out, when, and what is left
// behind when an order does not go out or the program dies in the middle.
#include "TradingFixture.h"

#include "client/trading/Consign.h"
#include "client/trading/DealPlacer.h"
#include "client/trading/DealRows.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace trading_test;

namespace {

struct SENT {
    ORDER_TICKET ticket;
    DWORD uAt;
};

class PlacerTest : public TradingTest {
protected:
    void SetUp() override
    {
        TradingTest::SetUp();
        // The lambda reads m_uNow at each call, so one change of the field moves the time for the
        // store and for the placer, which gets the same clock below.
        m_pStore = std::make_unique<TAlarmStore>(m_sUser.c_str(), nullptr, [this] { return m_uNow; });
        m_pStore->m_fnNotify = nullptr;
        m_pPlacer = std::make_unique<CDealPlacer>(
            m_pStore.get(), [this](const ORDER_TICKET& t) { return Desk(t); }, [this] { return m_uNow; });
    }

    // Records the ticket before deciding the result, so refused orders count in m_aSent too. The
    // hook runs before m_bRefuse is read, which lets it choose the outcome of the very call it
    // runs in.
    ORDER_RESULT Desk(const ORDER_TICKET& t)
    {
        m_aSent.push_back({t, m_uNow});
        if (m_fnInside)
            m_fnInside();
        return m_bRefuse ? ORDER_RESULT {ORDER_FAILED, "no"} : ORDER_RESULT {ORDER_HANDED_OVER, {}};
    }

    // Puts the condition into the store already triggered, so a test needs no quote that crosses
    // its price. The argument is a copy, and the caller's record keeps its own state and lots.
    uint32_t Triggered(DealData d)
    {
        d.nState = DS_TRIGGERED;
        return m_pStore->AddDeal(d);
    }

    // Looks the row up by id at each call and gives null once the condition has left the list. The
    // pointer goes straight into the array, so call this again after anything that may add, remove
    // or reload rows.
    const DealData* Get(uint32_t uId) const
    {
        int i = m_pStore->FindDeal(uId);
        return i < 0 ? nullptr : &m_pStore->m_aDeals.GetAt(i);
    }

    std::vector<LOGGED_DEAL> Log() const { return ReadDealLog(m_pStore->DealLogPath()); }

    // 4096 ticks short of the wrap: four steps of 1000 stay below it and the fifth lands on 904.
    DWORD m_uNow = 0xFFFFF000; // the tick count wraps during the batches
    bool m_bRefuse = false;
    // Runs in the middle of a hand-off, while the placer is still waiting for the desk's answer.
    std::function<void()> m_fnInside;
    std::vector<SENT> m_aSent;
    // The placer holds a plain pointer to the store. Members are destroyed in reverse order, so
    // declaring the store first makes it outlive the placer.
    std::unique_ptr<TAlarmStore> m_pStore;
    std::unique_ptr<CDealPlacer> m_pPlacer;
};

} // namespace

TEST_F(PlacerTest, TenLotsInThreesGoAsThreeThreeThreeOneAtLeastTheIntervalApart)
{
    const STKPTR s = STKPTR(SHFE, 0, 0);
    Quote(s, 3500, 3499, 3501);
    // A buy of 10 lots. The 3400 is the condition's own price and plays no part in what the order
    // costs.
    DealData d = PriceDeal(s, 0, 10, 3400);
    d.nBatch = 1;
    d.uBatchLots = 3;
    d.uBatchSeconds = 5;
    // Price mode 1 takes the other side of the quote: the ask for a buy, the bid for a sell.
    d.nPriceMode = 1;
    uint32_t uId = Triggered(d);
    ASSERT_EQ(m_pPlacer->Place(uId), PLACE_HANDED_OVER);
    ASSERT_EQ(m_aSent.size(), 1u);
    EXPECT_EQ(m_aSent[0].ticket.iLots, 3);
    EXPECT_EQ(m_aSent[0].ticket.fPrice, 3501); // the ask, for a buy
    EXPECT_EQ(Get(uId)->nState, DS_BATCHING);
    // The first batch leaves inside Place itself, so 10 - 3 = 7 lots remain for the timer.
    EXPECT_EQ(Get(uId)->uLots1, 7);
    // Later batches at the quote of their moment.
    for (int i = 0; i < 30 && Get(uId); i++) {
        // One poll a second. The loop ends when the row is gone, and the cap of 30 only stops a
        // test whose batches never finish.
        m_uNow += 1000;
        // The ask rises at each poll, so a batch that reused the first batch's 3501 would be
        // caught below.
        Quote(s, 3500, 3499, 3502 + i);
        m_pPlacer->OnTimer();
    }
    // The last batch takes the row out of the list; no finished condition with 0 lots stays
    // behind.
    EXPECT_EQ(Get(uId), nullptr);
    ASSERT_EQ(m_aSent.size(), 4u);
    EXPECT_EQ(m_aSent[1].ticket.iLots, 3);
    EXPECT_EQ(m_aSent[2].ticket.iLots, 3);
    EXPECT_EQ(m_aSent[3].ticket.iLots, 1);
    for (size_t i = 1; i < 4; i++) {
        // Unsigned subtraction keeps the gap right across the wrap: 904 - 0xFFFFF000 is 5000 in 32
        // bits.
        EXPECT_GE(DWORD(m_aSent[i].uAt - m_aSent[i - 1].uAt), 5000u);
        // The upper bound leaves room for one more poll, since a batch can only go out when the
        // timer looks.
        EXPECT_LE(DWORD(m_aSent[i].uAt - m_aSent[i - 1].uAt), 6000u);
        EXPECT_GT(m_aSent[i].ticket.fPrice, 3501);
    }
    // One record: the condition before its first batch.
    auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].record.deal.uLots1, 10);
    EXPECT_EQ(log[0].record.deal.nState, DS_TRIGGERED);
    // Nothing after the last batch.
    m_uNow += 10000;
    m_pPlacer->OnTimer();
    EXPECT_EQ(m_aSent.size(), 4u);
}

// Batches wait the form's 5 seconds whatever interval the record holds, and the record keeps
// its own; no lots per batch is one order of all the lots.
TEST_F(PlacerTest, BatchesKeepTheFormsFloorsOverTheRecordsSettings)
{
    const STKPTR s = STKPTR(SHFE, 0, 0);
    Quote(s, 3500, 3499, 3501);
    // All three are below 5 seconds. With 4 the record's own interval would already be over at the
    // fourth poll, so that round shows most sharply which interval counts.
    for (uint16_t uSeconds : {0, 1, 4}) {
        SCOPED_TRACE(uSeconds);
        m_aSent.clear();
        DealData d = PriceDeal(s, 0, 4, 3400);
        d.nBatch = 1;
        d.uBatchLots = 2;
        d.uBatchSeconds = uSeconds;
        const uint32_t uId = Triggered(d);
        ASSERT_EQ(m_pPlacer->Place(uId), PLACE_HANDED_OVER);
        ASSERT_NE(Get(uId), nullptr);
        EXPECT_EQ(Get(uId)->uBatchSeconds, uSeconds);
        // These polls reach 4000 ticks after the first batch, and the one after the loop reaches
        // exactly 5000, which is already enough.
        for (int i = 0; i < 4; i++) {
            m_uNow += 1000;
            m_pPlacer->OnTimer();
        }
        EXPECT_EQ(m_aSent.size(), 1u) << "a batch before 5 seconds";
        m_uNow += 1000;
        m_pPlacer->OnTimer();
        ASSERT_EQ(m_aSent.size(), 2u);
        EXPECT_EQ(m_aSent[1].ticket.iLots, 2);
        // Two batches of 2 use up the 4 lots, so the row is gone before the next round starts.
        EXPECT_EQ(Get(uId), nullptr);
    }
    m_aSent.clear();
    DealData d = PriceDeal(s, 0, 4, 3400);
    d.nBatch = 1;
    // Taken literally, batches of 0 lots would never use up the 4 lots.
    d.uBatchLots = 0;
    d.uBatchSeconds = 1;
    const uint32_t uId = Triggered(d);
    ASSERT_EQ(m_pPlacer->Place(uId), PLACE_HANDED_OVER);
    ASSERT_EQ(m_aSent.size(), 1u);
    EXPECT_EQ(m_aSent[0].ticket.iLots, 4);
    EXPECT_EQ(Get(uId), nullptr);
}

TEST_F(PlacerTest, OrdersThatDoNotGoOutConsumeNothing)
{
    const STKPTR s = STKPTR(SHFE, 0, 0);
    Quote(s, 3500, 3499, 3501);
    DealData one = PriceDeal(s, 1, 4, 3400);
    // Price mode 2 sends the record's own fPrice: the ticket says 3550 although the bid is 3499.
    one.nPriceMode = 2;
    one.fPrice = 3550;
    uint32_t uOne = Triggered(one);
    DealData batched = PriceDeal(s, 0, 10, 3400);
    batched.nBatch = 1;
    batched.uBatchLots = 4;
    uint32_t uBatched = Triggered(batched);
    m_bRefuse = true;
    EXPECT_EQ(m_pPlacer->Place(uOne), PLACE_NOT_HANDED);
    // The refused attempt is in m_aSent as well, so its ticket can be checked.
    EXPECT_EQ(m_aSent.back().ticket.fPrice, 3550);
    EXPECT_EQ(m_pPlacer->Place(uBatched), PLACE_NOT_HANDED);
    for (uint32_t u : {uOne, uBatched}) {
        ASSERT_NE(Get(u), nullptr);
        EXPECT_EQ(Get(u)->nState, DS_TRIGGERED);
        // The hand-off mark set before the desk was called must come off again after a refusal.
        // Left on, it would make the next start report an order that never went out.
        EXPECT_EQ(DealMarks(*Get(u)), 0);
    }
    EXPECT_EQ(Get(uBatched)->uLots1, 10);
    // The log holds only placings that sent something.
    EXPECT_TRUE(Log().empty());
    // As the file says.
    TAlarmStore reread(m_sUser.c_str(), nullptr);
    // A second store on the same folder shows what was written to disk, not just what the first
    // one holds in memory. Row 1 is the batched condition, added second.
    ASSERT_EQ(reread.m_aDeals.GetSize(), 2);
    EXPECT_EQ(reread.m_aDeals.GetAt(1).uLots1, 10);
    EXPECT_EQ(reread.m_aDeals.GetAt(1).nState, DS_TRIGGERED);

    // A batch that fails pauses its condition with its lots; no storm of retries.
    m_bRefuse = false;
    ASSERT_EQ(m_pPlacer->Place(uBatched), PLACE_HANDED_OVER);
    m_bRefuse = true;
    // Counted after the first batch went out, which left 10 - 4 = 6 lots.
    size_t nSent = m_aSent.size();
    // Twenty seconds are four intervals, so a condition that was not paused would try about four
    // times.
    for (int i = 0; i < 20; i++) {
        m_uNow += 1000;
        m_pPlacer->OnTimer();
    }
    EXPECT_EQ(m_aSent.size(), nSent + 1);
    // The failed batch took no lots: still 6, not 2.
    EXPECT_EQ(Get(uBatched)->uLots1, 6);
    EXPECT_TRUE(DealMarks(*Get(uBatched)) & DEAL_PAUSED);
    m_bRefuse = false;
    EXPECT_TRUE(m_pPlacer->Resume(uBatched));
    // Resume sends nothing itself. The next batch goes out from the timer once the interval has
    // passed, and 6 - 4 leaves 2.
    m_uNow += 5000;
    m_pPlacer->OnTimer();
    EXPECT_EQ(m_aSent.size(), nSent + 2);
    EXPECT_EQ(Get(uBatched)->uLots1, 2);
}

TEST_F(PlacerTest, ConditionsAreReachedByIdentityAndStateOnly)
{
    const STKPTR a = STKPTR(SHFE, 0, 0), b = STKPTR(SHFE, 0, 1);
    Quote(a, 3500);
    Quote(b, 210.5);
    // Never triggered, so Place must turn it down although its id is valid.
    uint32_t uWaiting = m_pStore->AddDeal(PriceDeal(a, 0, 1, 1));
    uint32_t uTarget = Triggered(PriceDeal(b, 1, 2, 1));
    EXPECT_EQ(m_pPlacer->Place(uWaiting), PLACE_WRONG_STATE);
    EXPECT_EQ(m_pPlacer->Place(12345), PLACE_NOT_FOUND);
    // The list changes under the window: a split inserts, a row goes away.
    DealData other = PriceDeal(a, 0, 9, 1);
    other.nState = DS_TRIGGERED;
    m_pStore->m_aDeals.Add(other);
    // The rows were waiting, target, other. The swap makes them other, target, waiting, and the
    // removal leaves other and target. The neighbour is triggered too but has 9 lots of another
    // instrument, so a wrong pick would show in the ticket.
    DealData* p = m_pStore->m_aDeals.GetData();
    std::swap(p[0], p[2]);
    m_pStore->RemoveItem(2, 1); // the waiting one, now last
    ASSERT_EQ(m_pPlacer->Place(uTarget), PLACE_HANDED_OVER);
    ASSERT_EQ(m_aSent.size(), 1u);
    EXPECT_EQ(m_aSent[0].ticket.stock, b);
    EXPECT_EQ(m_aSent[0].ticket.iLots, 2);
    EXPECT_EQ(m_aSent[0].ticket.iDirection, 1);
    EXPECT_EQ(m_aSent[0].ticket.fPrice, 210.5);
    EXPECT_EQ(Get(uTarget), nullptr);
    // What remains is the 9-lot row, untouched by placing its neighbour.
    EXPECT_EQ(m_pStore->m_aDeals.GetSize(), 1);
    // Placed once: a second placing finds nothing.
    EXPECT_EQ(m_pPlacer->Place(uTarget), PLACE_NOT_FOUND);
    EXPECT_EQ(m_aSent.size(), 1u);
    // Deleting a triggered one sends and logs nothing.
    uint32_t uGone = Triggered(PriceDeal(a, 0, 1, 1));
    EXPECT_TRUE(m_pPlacer->Delete(uGone));
    EXPECT_EQ(m_aSent.size(), 1u);
    auto log = Log();
    // Still the one record of the target's placing; the deletion added none.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].stk1, b);
}

TEST_F(PlacerTest, AMarketReinitialisationDuringAHandOffKeepsTheCondition)
{
    const STKPTR s = STKPTR(SHFE, 0, 0);
    Quote(s, 3500);
    DealData d = PriceDeal(s, 0, 9, 1);
    d.nBatch = 1;
    d.uBatchLots = 3;
    uint32_t uBatched = Triggered(d);
    uint32_t uOne = Triggered(PriceDeal(s, 1, 1, 1));
    // Save and load around the re-initialisation, inside the hand-off.
    m_fnInside = [&] {
        // The list is written with the hand-off mark on the row and read back while the placer is
        // still inside its desk call. The placer therefore has to find the row again by id
        // afterwards instead of keeping a pointer or an index.
        m_pStore->Save();
        m_pStore->Load();
    };
    ASSERT_EQ(m_pPlacer->Place(uBatched), PLACE_HANDED_OVER);
    ASSERT_EQ(m_pPlacer->Place(uOne), PLACE_HANDED_OVER);
    // A marked row that is loaded while its hand-off is still running is not taken for an order
    // left over from a dead program.
    EXPECT_TRUE(m_pStore->TakeUnknownOrders().empty());
    EXPECT_EQ(Get(uOne), nullptr);
    ASSERT_NE(Get(uBatched), nullptr);
    EXPECT_EQ(Get(uBatched)->uLots1, 6);
    // The mark that went through the file is cleared as well once the desk has answered.
    EXPECT_EQ(DealMarks(*Get(uBatched)), 0);
    m_fnInside = nullptr;
    m_uNow += 5000;
    m_pPlacer->OnTimer();
    // Two placings and one later batch. A mark or pause left over from the reload would have held
    // the batch back.
    EXPECT_EQ(m_aSent.size(), 3u);
}

TEST_F(PlacerTest, SpreadLegsGoSeparatelyAndAFailedLegStays)
{
    const STKPTR a = STKPTR(SHFE, 0, 0), b = STKPTR(SHFE, 0, 1);
    Quote(a, 3500, 3499, 3501);
    Quote(b, 210.5, 210.4, 210.6);
    // Buys 2 lots of a and sells 3 lots of b; each leg becomes an order of its own.
    DealData d = SpreadDeal(a, b, 2, 3, 0);
    d.nPriceMode = 1;
    // In price mode 1 fPrice is an adjustment against the trader: added to the ask for a buy,
    // taken off the bid for a sell. 0.5 is exact in binary, so 3501.5 can be compared exactly,
    // while 210.4 - 0.5 needs a tolerance.
    d.fPrice = 0.5f;
    uint32_t uId = Triggered(d);
    int iCalls = 0;
    // Sets the refusal for the second call only: the first leg goes out, the second does not.
    m_fnInside = [&] { m_bRefuse = ++iCalls == 2; };
    EXPECT_EQ(m_pPlacer->Place(uId), PLACE_PARTLY_HANDED);
    ASSERT_EQ(m_aSent.size(), 2u);
    EXPECT_EQ(m_aSent[0].ticket.fPrice, 3501.5); // ask + adjustment for the buy
    EXPECT_NEAR(m_aSent[1].ticket.fPrice, 209.9, 1e-9); // bid - adjustment for the sell
    ASSERT_NE(Get(uId), nullptr);
    // Zero lots mark the leg as done. The next placing sees 0 and 3 and sends only the second leg,
    // so the first is not bought twice.
    EXPECT_EQ(Get(uId)->uLots1, 0);
    EXPECT_EQ(Get(uId)->uLots2, 3);
    EXPECT_EQ(Get(uId)->nState, DS_TRIGGERED);
    m_fnInside = nullptr;
    m_bRefuse = false;
    EXPECT_EQ(m_pPlacer->Place(uId), PLACE_HANDED_OVER);
    EXPECT_EQ(m_aSent.size(), 3u);
    // The third order is the leg that had failed.
    EXPECT_EQ(m_aSent[2].ticket.stock, b);
    EXPECT_EQ(Get(uId), nullptr);
    // Each placing that sent something, holding only the lots it sent.
    const std::vector<LOGGED_DEAL> log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].record.deal.uLots1, 2);
    EXPECT_EQ(log[0].record.deal.uLots2, 0);
    EXPECT_EQ(log[1].record.deal.uLots1, 0);
    EXPECT_EQ(log[1].record.deal.uLots2, 3);
    // Both legs going out in one placing make one record with both.
    const uint32_t uBoth = Triggered(d);
    // The record d still holds 2 and 3 lots, since the earlier placing worked on the store's copy.
    EXPECT_EQ(m_pPlacer->Place(uBoth), PLACE_HANDED_OVER);
    ASSERT_EQ(Log().size(), 3u);
    EXPECT_EQ(Log()[2].record.deal.uLots1, 2);
    EXPECT_EQ(Log()[2].record.deal.uLots2, 3);
}

// With the list unwritable no order goes out: the mark that keeps a crash from sending it
// twice would not be on disk. The condition stays as it was; batches pause.
TEST_F(PlacerTest, NoOrderGoesOutUnlessItsHandOffMarkIsOnDisk)
{
    const STKPTR a = STKPTR(SHFE, 0, 0), b = STKPTR(SHFE, 0, 1);
    Quote(a, 3500, 3499, 3501);
    Quote(b, 210.5, 210.4, 210.6);
    const uint32_t uPrice = Triggered(PriceDeal(a, 0, 4, 1));
    const uint32_t uSpread = Triggered(SpreadDeal(a, b, 2, 3, 0));
    DealData batched = PriceDeal(a, 0, 9, 1);
    batched.nBatch = 1;
    batched.uBatchLots = 3;
    const uint32_t uBatched = Triggered(batched);
    // The first batch leaves while the list can still be written, so 6 lots are waiting for the
    // timer when the file is blocked.
    ASSERT_EQ(m_pPlacer->Place(uBatched), PLACE_HANDED_OVER);
    ASSERT_EQ(m_aSent.size(), 1u);
    BlockUserFile("DEALLIST.SET");

    EXPECT_EQ(m_pPlacer->Place(uPrice), PLACE_NOT_SAVED);
    EXPECT_EQ(m_pPlacer->Place(uSpread), PLACE_NOT_SAVED);
    // Twelve intervals pass at once, so the batch is certainly due and only the failed save can
    // hold it back.
    m_uNow += 60000;
    m_pPlacer->OnTimer();
    EXPECT_EQ(m_aSent.size(), 1u);
    ASSERT_NE(Get(uPrice), nullptr);
    EXPECT_EQ(Get(uPrice)->nState, DS_TRIGGERED);
    EXPECT_EQ(Get(uPrice)->uLots1, 4);
    EXPECT_EQ(DealMarks(*Get(uPrice)), 0);
    ASSERT_NE(Get(uSpread), nullptr);
    EXPECT_EQ(Get(uSpread)->uLots1, 2);
    EXPECT_EQ(Get(uSpread)->uLots2, 3);
    EXPECT_EQ(DealMarks(*Get(uSpread)), 0);
    ASSERT_NE(Get(uBatched), nullptr);
    EXPECT_EQ(Get(uBatched)->uLots1, 6);
    // Compared as a whole, not by bit: the pause is the only mark, and no hand-off mark stays in
    // memory after the save failed.
    EXPECT_EQ(DealMarks(*Get(uBatched)), DEAL_PAUSED);
    // Resume fails too while the list cannot be written, and the condition stays paused.
    EXPECT_FALSE(m_pPlacer->Resume(uBatched));
    // Only the first batch is on record. The log itself was not blocked, so the failed placings
    // could have written to it but did not.
    EXPECT_EQ(Log().size(), 1u);

    // Writable again, everything goes.
    UnblockUserFile("DEALLIST.SET");
    EXPECT_EQ(m_pPlacer->Place(uPrice), PLACE_HANDED_OVER);
    EXPECT_EQ(m_pPlacer->Place(uSpread), PLACE_HANDED_OVER);
    EXPECT_TRUE(m_pPlacer->Resume(uBatched));
    m_uNow += 5000;
    m_pPlacer->OnTimer();
    // The first batch, the single order, two spread legs and the resumed batch make five, with
    // that batch last.
    ASSERT_EQ(m_aSent.size(), 5u);
    EXPECT_EQ(m_aSent[4].ticket.iLots, 3);
}

TEST_F(PlacerTest, NothingNestsInsideAHandOff)
{
    const STKPTR s = STKPTR(SHFE, 0, 0);
    Quote(s, 3500);
    DealData d = PriceDeal(s, 0, 9, 1);
    d.nBatch = 1;
    d.uBatchLots = 3;
    uint32_t uBatched = Triggered(d);
    uint32_t uOther = Triggered(PriceDeal(s, 1, 1, 1));
    ASSERT_EQ(m_pPlacer->Place(uBatched), PLACE_HANDED_OVER);
    // A message box inside the next hand-off: its modal loop keeps dispatching the batch
    // timer and the user's placing, long after the interval.
    int iDepth = 0, iMaxDepth = 0;
    // Results of the placings tried from inside the running hand-off.
    std::vector<PLACE_RESULT> inner;
    m_fnInside = [&] {
        // Counts desk calls that are open at the same time. It would reach 2 if a timer tick or an
        // inner placing got through to the desk.
        iMaxDepth = std::max(iMaxDepth, ++iDepth);
        QEventLoop loop;
        QTimer timer;
        int nTicks = 0;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // Ten seconds a tick, so a further batch would be due at each one and only the running
            // hand-off stops it.
            m_uNow += 10000;
            m_pPlacer->OnTimer();
            inner.push_back(m_pPlacer->Place(uOther));
            // Three ticks are enough. Without the quit the loop, and with it the hand-off, would
            // never end.
            if (++nTicks == 3)
                loop.quit();
        });
        timer.start(1);
        loop.exec();
        iDepth--;
    };
    m_uNow += 5000;
    m_pPlacer->OnTimer();
    EXPECT_EQ(iMaxDepth, 1);
    // The inner placings are turned down at once; they are neither queued nor carried out later.
    EXPECT_EQ(inner, std::vector<PLACE_RESULT>(3, PLACE_BUSY));
    EXPECT_EQ(m_aSent.size(), 2u);
    // 9 lots less the first batch and the one with the message box. The ticks inside took nothing
    // more.
    EXPECT_EQ(Get(uBatched)->uLots1, 3);
    ASSERT_NE(Get(uOther), nullptr);
    m_fnInside = nullptr;
    // Once the desk call has returned, the same condition can be placed as usual.
    EXPECT_EQ(m_pPlacer->Place(uOther), PLACE_HANDED_OVER);
}

TEST_F(PlacerTest, AnOrderWhoseProgramDiedInTheHandOffIsReportedOnceAndNeverSentAgain)
{
    // The dying run and this one share the user folder.
    std::string sUser = GetTempPath() + "placer-crash\\";
    CreateFolderPath(sUser.c_str());
    const STKPTR s = STKPTR(SHFE, 0, 0);
    Quote(s, 3500);
    // The statement runs in a child process. What it changes in memory is lost to this test, so
    // only the files in the shared folder carry over.
    EXPECT_EXIT(
        {
            DeleteFile((sUser + "DEALLIST.SET").c_str());
            TAlarmStore store(sUser.c_str(), nullptr);
            uint32_t uOne = store.AddDeal([&] {
                DealData d = PriceDeal(s, 0, 2, 1);
                d.nState = DS_TRIGGERED;
                return d;
            }());
            DealData b = PriceDeal(s, 0, 9, 1);
            b.nState = DS_TRIGGERED;
            b.nBatch = 1;
            b.uBatchLots = 3;
            uint32_t uBatched = store.AddDeal(b);
            bool bFirst = true;
            CDealPlacer placer(&store, [&](const ORDER_TICKET&) {
                // The first call is the batch, which succeeds. The second is the single order, and
                // the process ends inside it.
                if (bFirst) {
                    bFirst = false;
                    return ORDER_RESULT {ORDER_HANDED_OVER, {}};
                }
                // Ends the process without running destructors, as a crash would, so nothing can
                // tidy the list on the way out. The exit code tells this end apart from any other.
                _exit(3); // gone while the order was with the trading program
            });
            placer.Place(uBatched);
            placer.Place(uOne);
        },
        ::testing::ExitedWithCode(3), "");
    {
        TAlarmStore store(sUser.c_str(), nullptr);
        // The single order is gone; the batching one, whose batch went out, goes on.
        ASSERT_EQ(store.m_aDeals.GetSize(), 1);
        // The batch was finished and saved before the second hand-off began, so the file says 9 -
        // 3 = 6 lots and the row has no hand-off mark.
        const DealData& left = store.m_aDeals.GetAt(0);
        EXPECT_EQ(left.nState, DS_BATCHING);
        EXPECT_EQ(left.uLots1, 6);
        EXPECT_EQ(DealMarks(left) & DEAL_IN_HANDOFF, 0);
        store.ReportUnknownOrders(nullptr);
        ASSERT_EQ(m_boxes.size(), 1u);
        // The box names the lost order: a buy to open of 2 lots.
        EXPECT_NE(m_boxes[0].find("沪铜买开仓2手"), std::string::npos) << m_boxes[0];
        CDealPlacer placer(&store, [this](const ORDER_TICKET& t) { return Desk(t); }, [this] { return m_uNow; });
        // A minute is many intervals, yet one poll sends a single batch of 3 and does not catch up
        // on the others.
        m_uNow += 60000;
        placer.OnTimer();
        ASSERT_EQ(m_aSent.size(), 1u);
        EXPECT_EQ(m_aSent[0].ticket.iLots, 3);
    }
    TAlarmStore again(sUser.c_str(), nullptr);
    again.ReportUnknownOrders(nullptr);
    // Having been reported once, the order is gone from the file as well, so a further start shows
    // no second box.
    EXPECT_EQ(m_boxes.size(), 1u);
}

// A spread row dying in its hand-off: the report names the leg that was with the trading
// program (the row's lots tell which), and a second leg that had not gone out yet.
TEST_F(PlacerTest, ASpreadRowThatDiedInTheHandOffNamesItsLeg)
{
    std::string sUser = GetTempPath() + "placer-spread-crash\\";
    CreateFolderPath(sUser.c_str());
    const STKPTR a = STKPTR(SHFE, 0, 0), b = STKPTR(SHFE, 0, 1);
    Quote(a, 3500);
    Quote(b, 210.5);
    struct CASE {
        // Dying in leg 1 leaves lots 2 and 3 in the file, so leg 1 is the lost one and leg 2 has
        // not gone out. Dying in leg 2 leaves 0 and 3, so only leg 2 is named.
        int iDieAtLeg; // the hand-off the program dies in, 1 or 2
        std::vector<std::string> inBox, notInBox;
    } aCases[] = {
        {1, {"沪铜买开仓2手", "尚未发出", "沪金卖开仓3手"}, {}},
        {2, {"沪金卖开仓3手"}, {"沪铜", "尚未发出"}},
    };
    for (const CASE& c : aCases) {
        EXPECT_EXIT(
            {
                DeleteFile((sUser + "DEALLIST.SET").c_str());
                TAlarmStore store(sUser.c_str(), nullptr);
                DealData d = SpreadDeal(a, b, 2, 3, 0);
                d.nState = DS_TRIGGERED; // both legs in one row, as a full list leaves them
                const uint32_t uId = store.AddDeal(d);
                int iLeg = 0;
                CDealPlacer placer(&store, [&](const ORDER_TICKET&) {
                    // Earlier legs are accepted first, so the row on disk already shows them as
                    // sent when the process ends.
                    if (++iLeg == c.iDieAtLeg)
                        _exit(3);
                    return ORDER_RESULT {ORDER_HANDED_OVER, {}};
                });
                placer.Place(uId);
            },
            ::testing::ExitedWithCode(3), "");
        // Drops the previous case's box, so the count below is this case's alone.
        m_boxes.clear();
        TAlarmStore store(sUser.c_str(), nullptr);
        EXPECT_EQ(store.m_aDeals.GetSize(), 0) << "never sent again";
        store.ReportUnknownOrders(nullptr);
        // No return from the loop: a death test's child runs this test up to its own case.
        EXPECT_EQ(m_boxes.size(), 1u);
        if (m_boxes.empty())
            continue;
        for (const std::string& s : c.inBox)
            EXPECT_NE(m_boxes[0].find(s), std::string::npos) << "leg " << c.iDieAtLeg << ": " << m_boxes[0];
        for (const std::string& s : c.notInBox)
            EXPECT_EQ(m_boxes[0].find(s), std::string::npos) << "leg " << c.iDieAtLeg << ": " << m_boxes[0];
    }
}

TEST_F(PlacerTest, ATriggeredConditionReachesTheTradingProgramExactlyOnce)
{
    std::filesystem::create_directories(m_tree.Native("cfg"));
    std::filesystem::create_directories(m_tree.Native("trader"));
    std::string sExe = m_tree.Native("trader/Trader");
    // The copy runs from the test's own folder, where its orders.log is then looked for.
    std::filesystem::copy_file(FAKE_TRADER, sExe);
    PutFile(m_tree.Native("trader/Trader.ini"), "[Config]\r\n");
    PutFile(m_tree.Native("cfg/TRADING.INI"), "[CONSIGN]\r\nExe0=" + ProgramPath(sExe) + "\r\nCompany=3\r\n");
    CConsignDesk desk;
    // The last argument lets the placer ask whether the desk is busy, besides knowing about its
    // own hand-offs.
    CDealPlacer placer(m_pStore.get(), [&](const ORDER_TICKET& t) { return desk.Place(nullptr, t); },
                       [this] { return m_uNow; }, [&] { return desk.IsBusy(); });
    const STKPTR s = STKPTR(SHFE, 0, 0);
    uint32_t uId = m_pStore->AddDeal(PriceDeal(s, 1, 2, 3500.1f, 0));
    // Quotes alone send nothing.
    for (double f : {3500.0, 3500.1, 3600.0}) {
        Quote(s, f);
        m_pStore->CheckAlarms(s, Real(s));
        // The timer is for batches. It must not place a condition that has just been triggered;
        // only Place does that.
        m_uNow += 1000;
        placer.OnTimer();
    }
    EXPECT_EQ(Get(uId)->nState, DS_TRIGGERED);
    // Gives a program started by mistake time to write its log before the file is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(IsFile(m_tree.Native("trader/orders.log")));
    ASSERT_EQ(placer.Place(uId), PLACE_HANDED_OVER);
    EXPECT_EQ(placer.Place(uId), PLACE_NOT_FOUND);
    // A further quote and timer tick after the placing, since either could send the order again.
    m_pStore->CheckAlarms(s, Real(s));
    placer.OnTimer();
    std::string sLog;
    // The program runs as a process of its own, so its log is polled for up to 5 seconds.
    for (int i = 0; i < 500 && sLog.empty(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        sLog = TakeFile(m_tree.Native("trader/orders.log"));
    }
    // The loop stops at the first bytes. The extra wait and second read let the rest arrive, and a
    // second order too if there were one.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sLog = TakeFile(m_tree.Native("trader/orders.log"));
    std::istringstream in(sLog);
    std::string sArgc, sLine, sCwd;
    // One start writes three lines: argument count, order line and working folder. A fourth line
    // would mean a second start.
    ASSERT_TRUE(std::getline(in, sArgc) && std::getline(in, sLine) && std::getline(in, sCwd));
    // The order carries the latest quote of 3600, not the 3500.1 of the condition, together with
    // its 2 lots.
    EXPECT_EQ(sLine, "|1001|\xD0\xD0\xC7\xE9\xD6\xD5\xB6\xCB|cu0612||1|0|0|3600|2|0|0|4025|4026|");
    EXPECT_FALSE(std::getline(in, sArgc)) << "a second order";
    EXPECT_TRUE(m_boxes.empty());
}
