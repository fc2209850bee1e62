#include "QuoteFixture.h"

#include "dio/NewsIndex.h"
#include "include/EArray.h"
#include "include/EMEMOP.h"

namespace {

RequestRecord Req(BYTE byKind, const char* szCode = "600000", DWORD uCookie = 0, DWORD uSub = 0, WORD wMarket = 0)
{
    RequestRecord r {};
    r.m_byKind = byKind;
    r.m_uSub = uSub;
    r.m_wTarget = wMarket;
    std::snprintf(r.m_szCode, sizeof r.m_szCode, "%s", szCode);
    r.m_uCookie = uCookie;
    return r;
}

FrameHeader Answer(BYTE byType)
{
    return MakeFrameHeader(byType, 1);
}

// What is queued and unsent, as codes in queue order.
std::vector<std::string> Unsent()
{
    std::vector<std::string> codes;
    for (DWORD u = g_uReqSend; u != g_uReqWrite; u++)
        codes.push_back(g_aRequestRing[u % REQUEST_RING_SIZE].m_szCode);
    return codes;
}

// No client: requests go "in flight" without a connection, which is what the ring alone does.
using RequestQueueTest = QuoteTest;

TEST_F(RequestQueueTest, AtMostTwoInFlightAndAnswersCompleteTheOldest)
{
    DWORD uView = 0;
    for (const char* szCode : {"A", "B", "C", "D"})
        EnqueueRequest(Req(REQ_TICKS, szCode, ++uView));
    EXPECT_EQ(g_uReqSend - g_uReqHead, 2u);
    EXPECT_EQ(g_nReqCount, 4);
    EXPECT_EQ(CompleteRequest(Answer(12)), 0); // another type completes nothing
    EXPECT_EQ(g_uReqHead, 0u);
    EXPECT_EQ(CompleteRequest(Answer(20)), 0);
    EXPECT_EQ(g_uReqHead, 1u);
    EXPECT_EQ(g_uReqSend, 3u); // the next one went out
    CompleteRequest(Answer(ANSWER_ERROR)); // an error answer completes too
    EXPECT_EQ(g_uReqHead, 2u);
    EXPECT_EQ(g_nReqCount, 2);
    // Kinds that are not queued are ignored.
    EnqueueRequest(Req(REQ_LOGIN));
    EnqueueRequest(Req(REQ_TRADE_CODES));
    EXPECT_EQ(g_nReqCount, 2);
}

TEST_F(RequestQueueTest, RepeatsMergeAwayAndARequesterReplacesItsUnsentRequest)
{
    // Two in flight, so that the rest waits.
    EnqueueRequest(Req(REQ_BARS_DAY, "X1", 1, 8));
    EnqueueRequest(Req(REQ_BARS_DAY, "X2", 2, 8));
    // Two windows ask for the same day bars: one request.
    EnqueueRequest(Req(REQ_BARS_DAY, "A", 3, 8));
    EnqueueRequest(Req(REQ_BARS_INTRADAY, "A", 4, 8));
    EXPECT_EQ(Unsent(), std::vector<std::string>({"A"}));
    // Same key in flight: dropped.
    EnqueueRequest(Req(REQ_BARS_DAY, "X1", 9, 8));
    EXPECT_EQ(Unsent(), std::vector<std::string>({"A"}));
    // Another bar kind is another key.
    EnqueueRequest(Req(REQ_BARS_DAY, "A", 5, 1));
    // Window 3 moves on to B before A went out: B takes A's place.
    EnqueueRequest(Req(REQ_BARS_DAY, "B", 3, 8));
    EXPECT_EQ(Unsent(), std::vector<std::string>({"B", "A"}));
    // Requests of different requesters stay apart.
    EnqueueRequest(Req(REQ_TICKS, "C", 6));
    EnqueueRequest(Req(REQ_TICKS, "D", 7));
    EXPECT_EQ(Unsent(), std::vector<std::string>({"B", "A", "C", "D"}));
    EXPECT_TRUE(IsHistoryRequestPending("A", 0, 1));
    EXPECT_TRUE(IsHistoryRequestPending("X1", 0, 8));
    EXPECT_FALSE(IsHistoryRequestPending("A", 0, 4));
    EXPECT_FALSE(IsHistoryRequestPending("A", 1, 1));
}

TEST_F(RequestQueueTest, RequestsWithoutACookieAreOneRequesters)
{
    // Broker queues carry no cookie: a view switching instruments fast keeps only the
    // latest unsent request, in the place of the first.
    EnqueueRequest(Req(REQ_BARS_DAY, "X1", 1, 8));
    EnqueueRequest(Req(REQ_BARS_DAY, "X2", 2, 8));
    for (const char* szCode : {"A", "B", "C"})
        EnqueueRequest(Req(REQ_BROKER_QUEUE, szCode));
    EnqueueRequest(Req(REQ_TICKS, "T", 3));
    EnqueueRequest(Req(REQ_BROKER_QUEUE, "D"));
    EXPECT_EQ(Unsent(), std::vector<std::string>({"D", "T"}));
    // Only within a family: a ticks request of no requester stays beside them.
    EnqueueRequest(Req(REQ_TICKS, "U", 0));
    EXPECT_EQ(Unsent(), std::vector<std::string>({"D", "T", "U"}));
    // Once sent, the request is no longer replaced.
    CompleteRequest(Answer(12));
    CompleteRequest(Answer(12));
    EnqueueRequest(Req(REQ_BROKER_QUEUE, "E"));
    EXPECT_EQ(Unsent(), std::vector<std::string>({"U", "E"}));
}

TEST_F(RequestQueueTest, BrokerQueueIsNotAskedAgainWithinASecondOfItsAnswer)
{
    EnqueueRequest(Req(REQ_BROKER_QUEUE, "A"));
    EnqueueRequest(Req(REQ_BROKER_QUEUE, "A"));
    EXPECT_EQ(g_nReqCount, 1);
    CompleteRequest(Answer(102));
    EnqueueRequest(Req(REQ_BROKER_QUEUE, "A"));
    EXPECT_EQ(g_nReqCount, 0);
    EXPECT_TRUE(IsTickRequestPending("A", 0) == false);
    // A second later it goes out again.
    g_aRequestRing[0].m_uTick -= REQUEST_REPEAT_MS;
    EnqueueRequest(Req(REQ_BROKER_QUEUE, "A"));
    EXPECT_EQ(g_nReqCount, 1);

    // Ticks: pending while in flight and for a second after the answer.
    EnqueueRequest(Req(REQ_TICKS, "T"));
    EXPECT_TRUE(IsTickRequestPending("T", 0));
    CompleteRequest(Answer(102));
    CompleteRequest(Answer(20));
    EXPECT_TRUE(IsTickRequestPending("T", 0));
    g_aRequestRing[2].m_uTick -= REQUEST_REPEAT_MS;
    EXPECT_FALSE(IsTickRequestPending("T", 0));
    // Weights are never asked again while their answered record is in the ring.
    EnqueueRequest(Req(REQ_WEIGHTS, "W"));
    CompleteRequest(Answer(18));
    g_aRequestRing[3].m_uTick -= 100000;
    EnqueueRequest(Req(REQ_WEIGHTS, "W"));
    EXPECT_EQ(g_nReqCount, 0);
}

TEST_F(RequestQueueTest, ForgottenAnswersLetTheirRepeatsGoOutAtOnce)
{
    EnqueueRequest(Req(REQ_TODAY_TREND, "T", 1));
    EnqueueRequest(Req(REQ_TICKS, "K", 2));
    EnqueueRequest(Req(REQ_BROKER_QUEUE, "B", 3));
    EnqueueRequest(Req(REQ_TODAY_TREND, "Q", 4)); // still queued
    CompleteRequest(Answer(10));
    CompleteRequest(Answer(20));
    EXPECT_TRUE(IsTodayTrendRequestPending("T", 0));
    EXPECT_TRUE(IsTickRequestPending("K", 0));

    ForgetRecentAnswers();
    EXPECT_FALSE(IsTodayTrendRequestPending("T", 0));
    EXPECT_FALSE(IsTickRequestPending("K", 0));
    // What is in flight or queued is still pending, and its repeat merges away.
    EXPECT_TRUE(IsTodayTrendRequestPending("Q", 0));
    const int nBefore = g_nReqCount;
    EnqueueRequest(Req(REQ_BROKER_QUEUE, "B", 5));
    EXPECT_EQ(g_nReqCount, nBefore);
    for (const char* szCode : {"T", "K"}) {
        EnqueueRequest(Req(szCode[0] == 'T' ? REQ_TODAY_TREND : REQ_TICKS, szCode, 6));
        EXPECT_EQ(Unsent().back(), szCode);
    }
    EXPECT_EQ(g_nReqCount, nBefore + 2);
}

TEST_F(RequestQueueTest, UnansweredRequestsExpireAtTheNextEnqueue)
{
    EnqueueRequest(Req(REQ_TICKS, "A", 1));
    EnqueueRequest(Req(REQ_TICKS, "B", 2));
    EnqueueRequest(Req(REQ_TICKS, "C", 3));
    g_aRequestRing[0].m_uTick -= REQUEST_EXPIRY_MS;
    g_aRequestRing[1].m_uTick -= REQUEST_EXPIRY_MS - 5000; // still 5 s to live, however slow the machine
    EXPECT_EQ(g_uReqHead, 0u); // nothing happens until the next request
    EnqueueRequest(Req(REQ_TICKS, "D", 4));
    EXPECT_EQ(g_uReqHead, 1u);
    EXPECT_EQ(g_uReqSend, 3u);
    EXPECT_EQ(g_nReqCount, 3);
}

TEST_F(RequestQueueTest, APartOfItsOwnAnswerKeepsARequestFromExpiring)
{
    const struct {
        BYTE byPartType;
        bool bExpires;
    } cases[] = {
        {20, false}, // a part of the ticks answer on its way
        {12, true},  // a part of another kind's answer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.byPartType));
        ResetRequestQueue();
        EnqueueRequest(Req(REQ_TICKS, "A", 1));
        g_aRequestRing[g_uReqHead % REQUEST_RING_SIZE].m_uTick -= REQUEST_EXPIRY_MS;
        KeepAnswerOwnerAlive(c.byPartType);
        ExpireRequests();
        EXPECT_EQ(g_nReqCount, c.bExpires ? 0 : 1);
        EXPECT_EQ(g_nReqExpiredInRow, c.bExpires ? 1 : 0);
    }
}

TEST_F(RequestQueueTest, TheNextRequestInFlightCountsItsTimeFromTheAnswerBeforeIt)
{
    // Two in flight, both sent before the bound; the first one's long answer, kept alive part
    // by part, completes after it. The second one's answer can only begin then: it must not
    // expire at the next look, also with a dead record (a snapshot request left with nothing
    // to ask, which went out with B) between the two.
    for (bool bDeadBetween : {false, true}) {
        SCOPED_TRACE(bDeadBetween);
        ResetRequestQueue();
        EnqueueRequest(Req(REQ_TICKS, "X", 1));
        EnqueueRequest(Req(REQ_TICKS, "Y", 2));
        EnqueueRequest(Req(REQ_TICKS, "A", 3));
        if (bDeadBetween) {
            RequestRecord snap = Req(REQ_SNAPSHOTS, "", 4);
            snap.m_pList = new EArray<STKMS>(4); // empty: released by the ring
            EnqueueRequest(snap);
        }
        EnqueueRequest(Req(REQ_TICKS, "B", 5));
        CompleteRequest(Answer(20));
        CompleteRequest(Answer(20));
        ASSERT_EQ(g_uReqSend - g_uReqHead, bDeadBetween ? 3u : 2u);
        for (DWORD u = g_uReqHead; u != g_uReqSend; u++)
            g_aRequestRing[u % REQUEST_RING_SIZE].m_uTick -= REQUEST_EXPIRY_MS;
        KeepAnswerOwnerAlive(20);
        ExpireRequests();
        ASSERT_EQ(g_nReqCount, bDeadBetween ? 3 : 2);
        RequestRecord done {};
        CompleteRequest(Answer(20), &done);
        EXPECT_STREQ(done.m_szCode, "A");
        ExpireRequests();
        EXPECT_EQ(g_nReqCount, 1);
        EXPECT_EQ(g_nReqExpiredInRow, 0);
        const RequestRecord* pNext = PlaceAnswer(20, nullptr, 0);
        EXPECT_STREQ(pNext ? pNext->m_szCode : "", "B");
    }
}

TEST_F(RequestQueueTest, AFullRingRefusesAndReleasesTheList)
{
    for (int i = 0; i < REQUEST_RING_SIZE; i++)
        EnqueueRequest(Req(REQ_NOTES_LIST, std::to_string(i).c_str()));
    EXPECT_EQ(g_nReqCount, REQUEST_RING_SIZE);
    auto* pList = new EArray<STKMS>(4);
    pList->Add(STKMS {0, 1});
    RequestRecord snap = Req(REQ_SNAPSHOTS);
    snap.m_pList = pList; // released by the ring (the leak checker would see it otherwise)
    EnqueueRequest(snap);
    RequestRecord rank = Req(REQ_RANKING, "", 7, 2);
    rank.m_pList = EMemAlloc(3);
    rank.m_uValueA = 1;
    EnqueueRequest(rank);
    EXPECT_EQ(g_nReqCount, REQUEST_RING_SIZE);
    EXPECT_EQ(g_uReqWrite, DWORD(REQUEST_RING_SIZE));
    // Completing makes room; the completed record is the one overwritten.
    CompleteRequest(Answer(16));
    EnqueueRequest(Req(REQ_NOTES_LIST, "new"));
    EXPECT_EQ(g_nReqCount, REQUEST_RING_SIZE);
    EXPECT_EQ(g_uReqOldest, 1u);
    EXPECT_STREQ(g_aRequestRing[0].m_szCode, "new");
}

TEST_F(RequestQueueTest, SnapshotRequestsDropInstrumentsAlreadyAskedForOrFilled)
{
    TMarketData* pMarket = new TMarketData(0, m_markets[0]);
    g_apMarkets[0] = pMarket;
    g_nMarketCount = 1;
    pMarket->m_uStockCount = 10;
    EnqueueRequest(Req(REQ_TICKS, "A"));
    EnqueueRequest(Req(REQ_TICKS, "B"));
    auto list = [](std::initializer_list<WORD> rows) {
        auto* p = new EArray<STKMS>(8);
        for (WORD w : rows)
            p->Add(STKMS {0, w});
        return p;
    };
    RequestRecord first = Req(REQ_SNAPSHOTS);
    first.m_pList = list({1, 2, 3});
    EnqueueRequest(first);
    RequestRecord second = Req(REQ_SNAPSHOTS);
    second.m_pList = list({2, 3, 4});
    EnqueueRequest(second);
    auto* pSecond = static_cast<EArray<STKMS>*>(g_aRequestRing[3].m_pList);
    ASSERT_EQ(pSecond->GetSize(), 1);
    WORD wRow = pSecond->GetData()[0].m_wRow; // a packed field: read it by value
    EXPECT_EQ(wRow, 4);
    // By the time they go out, rows 1-4 have snapshots except row 2.
    for (WORD w : {1, 3, 4})
        pMarket->m_pSnapshots[w].m_bFilled = 1;
    CompleteRequest(Answer(20));
    CompleteRequest(Answer(20));
    EXPECT_EQ(g_uReqSend, 4u); // the second one was not sent at all
    EXPECT_EQ(g_aRequestRing[3].m_byKind, REQ_DEAD);
    CompleteRequest(Answer(9));
    // The dead record, at the head now, holds no slot: it leaves the ring's count at once.
    EXPECT_EQ(g_uReqHead, 4u);
    EXPECT_EQ(g_nReqCount, 0);
    EnqueueRequest(Req(REQ_TICKS, "Z"));
    EXPECT_EQ(g_uReqSend, 5u);
    EXPECT_EQ(g_nReqCount, 1);
}

TEST_F(RequestQueueTest, ErrorAnswersTellTheMainWindowWhatHadNoData)
{
    TMarketData* pMarket = new TMarketData(0, m_markets[0]);
    g_apMarkets[0] = pMarket;
    g_nMarketCount = 1;
    NameTableRow row = MakeNameRow(0, 1, "600000", "岚湾银行", 100, 2);
    pMarket->m_pNameTable[0] = row;
    pMarket->m_uStockCount = 1;
    RequestRecord day = Req(REQ_TREND_DAY, "600000");
    day.m_uValueA = PackDateTime(2024, 3, 5);
    EnqueueRequest(day);
    CompleteRequest(Answer(ANSWER_ERROR));
    ASSERT_EQ(CountNotices(UM_INFO_ARRIVED), 1);
    EXPECT_EQ(m_notices[0].wParam, WPARAM(31) << 16);
    EXPECT_EQ(g_nReqCount, 0);

    // The news list: an error answer ends a pending listing; its own answer asks for more.
    g_NewsIndex.m_bListPending = 1;
    EnqueueRequest(Req(REQ_NEWS, "", 0, 0));
    EXPECT_EQ(CompleteRequest(Answer(ANSWER_ERROR)), 0);
    EXPECT_EQ(g_NewsIndex.m_bListPending, 0);
    EXPECT_TRUE(PumpMessagesUntil([&] { return CountNotices(UM_INFO_ARRIVED) == 2; }));
    EXPECT_EQ(m_notices[1].wParam, WPARAM(0xF0000));
    EnqueueRequest(Req(REQ_NEWS, "", 0, 0));
    EXPECT_EQ(CompleteRequest(Answer(15)), 1);
    RequestRecord older = Req(REQ_NEWS, "", 0, 0);
    older.m_uValueB = 1;
    EnqueueRequest(older);
    EXPECT_EQ(CompleteRequest(Answer(15)), 0);
}

TEST_F(RequestQueueTest, LookupsFindTheRequestsInFlight)
{
    RequestRecord rank = Req(REQ_RANKING, "", 77, 2);
    rank.m_uValueC = 5;
    rank.m_wTarget = 1;
    EnqueueRequest(rank);
    RequestRecord text = Req(REQ_NEWS, "", 0, 2);
    text.m_uValueA = 1234;
    EnqueueRequest(text);
    RequestRecord note = Req(REQ_NOTE_TEXT);
    std::snprintf(note.m_szExtra, sizeof note.m_szExtra, "note0001.txt");
    EnqueueRequest(note);
    DWORD uCookie = 0, uSerial = 0;
    EXPECT_EQ(FindSortRequest(&uCookie, &uSerial), 1);
    EXPECT_EQ(uCookie, 77u);
    EXPECT_EQ(uSerial, 5u);
    EXPECT_EQ(FindNewsTextRequest(), 1234);
    char szName[16];
    EXPECT_FALSE(FindNoteTextRequest(szName)); // still queued
    CompleteRequest(Answer(101));
    EXPECT_TRUE(FindNoteTextRequest(szName));
    EXPECT_STREQ(szName, "note0001.txt");
    EXPECT_EQ(FindSortRequest(&uCookie, &uSerial), -1);
}

} // namespace
