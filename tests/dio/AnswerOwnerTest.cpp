// Which request an answer belongs to when answers come late or never: the real client and
// dispatcher, the real cache files, the answers handed over in the order a server (or a line
// that holds some back) sends them.
#include "AnswerFixture.h"

#include "dio/RequestEncoder.h"
#include "dio/RequestQueue.h"
#include "include/EMEMOP.h"

namespace {

constexpr int SH = DEMO_MARKET_SH;
constexpr int SHARE = 1;

class AnswerOwnerTest : public AnswerTest {
protected:
    // Distinct records of a day: record i starts with 1000 + i, the rest its letter.
    static std::string Records(size_t nRecord, int iFrom, int iTo)
    {
        std::string s;
        for (int i = iFrom; i < iTo; i++) {
            std::string r(nRecord, char('a' + i % 26));
            PutWireU32(r.data(), DWORD(1000 + i));
            s += r;
        }
        return s;
    }
    // The echo of an instrument answer: market and 8-byte code at their offsets, nLength bytes
    // in all, the u32 at offset 10 0 (what a server may send there).
    std::string Echo(size_t nMarketAt, size_t nCodeAt, size_t nLength, int iRow)
    {
        std::string s(nLength, '\0');
        s[nMarketAt] = char(SH);
        std::string sCode = Code(SH, iRow);
        sCode.resize(8, '\0');
        memcpy(s.data() + nCodeAt, sCode.data(), 8);
        return s;
    }
    RequestRecord& Head() { return g_aRequestRing[g_uReqHead % REQUEST_RING_SIZE]; }
    void ExpireHead()
    {
        Head().m_uTick -= REQUEST_EXPIRY_MS;
        ExpireRequests();
    }
    // The answers of a second ago count as long ago.
    void ASecondPasses() { ForgetRecentAnswers(); }

    // A day file kind: its file, echo and what its answer brings from a request's start.
    struct DAYKIND {
        const char* szName;
        BYTE byType;
        const char *szFolder, *szSuffix;
        size_t nHeader, nRecord;
        int iAgain; // records of the file the answer brings again
        DWORD RequestRecord::*pStart;
        std::function<void(int iRow)> fnAsk;
    };
    std::vector<DAYKIND> DayKinds()
    {
        return {
            {"ticks", 20, "tick", ".tik", 0, sizeof(TickRecord), 0, &RequestRecord::m_uValueA,
             [&](int iRow) { Client().RequestTicks(SH, iRow, 7); }},
            {"today's trend", 10, "tick", ".trd", sizeof(TrendFileHeader), sizeof(TrendRecord), 1,
             &RequestRecord::m_uValueA, [&](int iRow) { Client().RequestTodayTrend(SH, iRow, 7); }},
            {"F10 index rows", 40, "base", "3.idx", 0, 256, 0, &RequestRecord::m_uValueB,
             [&](int iRow) { Client().RequestF10Index(SH, iRow, 3, 7); }},
        };
    }
    std::string DayEcho(const DAYKIND& k, int iRow)
    {
        std::string s = k.byType == 40 ? Echo(0, 1, 14, iRow) : Echo(1, 2, 14, iRow);
        if (k.byType == 40)
            s[9] = 3;
        else if (k.byType == 10)
            s[0] = 1;
        return s;
    }
    // The answer part for a request that started at iFrom, bringing the day up to iTo; the
    // first part of an answer carries the trend's header.
    void DayAnswer(const DAYKIND& k, int iRow, int iFrom, int iTo, WORD wCount = 1, WORD wIndex = 0)
    {
        const int iAt = wIndex == 0 ? std::max(iFrom - k.iAgain, 0) : iFrom;
        Dispatch(k.byType, DayEcho(k, iRow) + (wIndex == 0 ? std::string(k.nHeader, 'H') : "")
                     + Records(k.nRecord, iAt, iTo), wCount, wIndex);
    }
    std::string DayRelative(const DAYKIND& k, int iRow) { return StockRelative(SH, iRow, k.szFolder, k.szSuffix); }
    void PutDay(const DAYKIND& k, int iRow, int n)
    {
        PutFile(m_client.Native(DayRelative(k, iRow)), std::string(k.nHeader, 'H') + Records(k.nRecord, 0, n));
        ASSERT_TRUE(StampCacheFile(("..\\" + DayRelative(k, iRow)).c_str()));
    }
    std::string Day(const DAYKIND& k, int n) { return std::string(k.nHeader, 'H') + Records(k.nRecord, 0, n); }
};

// A chart's day file was answered from 3 records to 10. A board's broker-queue request goes
// out and its answer is lost; the chart asks again from 10. That answer, coming while the
// broker queue is still in flight before it, goes on from the chart's own request: the file
// grows to 12 and is not cut back to the start of the earlier, answered request.
TEST_F(AnswerOwnerTest, AnAnswerBehindALostOneGoesOnFromItsOwnRequest)
{
    ServeOffline();
    for (const DAYKIND& k : DayKinds()) {
        SCOPED_TRACE(k.szName);
        ResetRequestQueue();
        PutDay(k, SHARE, 3);
        k.fnAsk(SHARE);
        ASSERT_EQ(Head().*k.pStart, 3u);
        DayAnswer(k, SHARE, 3, 10);
        ASSERT_TRUE(ClientFile(DayRelative(k, SHARE)) == Day(k, 10));
        ASSERT_EQ(g_nReqCount, 0);

        Client().RequestBrokerQueue(SH, 2); // its answer never comes
        ASecondPasses();
        k.fnAsk(SHARE);
        ASSERT_EQ(g_nReqCount, 2);
        DayAnswer(k, SHARE, 10, 12);
        const std::string sStored = ClientFile(DayRelative(k, SHARE));
        EXPECT_EQ((sStored.size() - k.nHeader) / k.nRecord, 12u);
        EXPECT_TRUE(sStored == Day(k, 12));
        EXPECT_EQ(g_nReqCount, 0) << "the broker queue's answer is still awaited, or the chart's";
    }
}

// The day's request expires and is asked again; the first one's answer comes late, then the
// repeat's own (the same records), then, the day over, an answer without records. Each
// record stands once, and the next request asks from the day's end.
TEST_F(AnswerOwnerTest, ARepeatsOwnAnswerAfterTheLateOneLeavesEachRecordOnce)
{
    ServeOffline();
    for (const DAYKIND& k : DayKinds()) {
        SCOPED_TRACE(k.szName);
        ResetRequestQueue();
        PutDay(k, SHARE, 3);
        k.fnAsk(SHARE);
        ExpireHead();
        ASSERT_EQ(g_nReqCount, 0);
        k.fnAsk(SHARE);
        ASSERT_EQ(g_nReqCount, 1);
        DayAnswer(k, SHARE, 3, 10); // the first's, late
        ASecondPasses();
        k.fnAsk(SHARE); // while the repeat's own is on its way
        DayAnswer(k, SHARE, 3, 10); // the repeat's own
        DayAnswer(k, SHARE, 10, 10); // an answer without records
        EXPECT_TRUE(ClientFile(DayRelative(k, SHARE)) == Day(k, 10));
        ASecondPasses();
        ExpireRequests();
        ResetRequestQueue();
        k.fnAsk(SHARE);
        ASSERT_EQ(g_nReqCount, 1);
        EXPECT_EQ(Head().*k.pStart, 10u);
    }
}

// The file is deleted (a chart's refresh) between two parts of an answer: the second part does
// not go to the old position in the new file; the rest is dropped and the day asked whole.
TEST_F(AnswerOwnerTest, AFileDeletedBetweenTwoPartsTakesNoPartAtItsOldPosition)
{
    ServeOffline();
    for (const DAYKIND& k : DayKinds()) {
        SCOPED_TRACE(k.szName);
        ResetRequestQueue();
        PutDay(k, SHARE, 3);
        k.fnAsk(SHARE);
        DayAnswer(k, SHARE, 3, 6, 2, 0);
        ASSERT_TRUE(ClientFile(DayRelative(k, SHARE)) == Day(k, 6));
        ASSERT_TRUE(DeleteFile(("..\\" + DayRelative(k, SHARE)).c_str()));
        DayAnswer(k, SHARE, 6, 9, 2, 1);
        EXPECT_FALSE(FileExists(("..\\" + DayRelative(k, SHARE)).c_str())) << "a part written at its old position";
        ASSERT_EQ(g_nReqCount, 1) << "the day was not asked again";
        EXPECT_EQ(Head().*k.pStart, 0u);
        DayAnswer(k, SHARE, 0, 9);
        EXPECT_TRUE(ClientFile(DayRelative(k, SHARE)) == Day(k, 9));
    }
}

// Board 1's ranking expires and the board asks again; board 2 asks for the same column of
// other members. The late answer serves board 1's repeat; what comes next for board 1's
// members is laid out on no board; board 2 gets its own.
TEST_F(AnswerOwnerTest, ARankingLeftFromAnExpiredRequestIsLaidOutOnNoOtherBoard)
{
    ServeOffline();
    CFakeView board1(VIEW_REPORT, 1), board2(VIEW_REPORT, 2);
    g_apPageViews = {&board1, &board2};
    auto list = [](int iRow) {
        auto* p = static_cast<STKMS*>(EMemAlloc(sizeof(STKMS)));
        p[0] = STKMS {SH, WORD(iRow)};
        return p;
    };
    auto answer = [](int iRow, char c) {
        std::string r(11, c);
        r[0] = char(SH);
        PutWireU16(r.data() + 1, WORD(iRow));
        return std::string(1, char(SortCodeOfColumn(11))) + r;
    };
    auto got = [&](CFakeView& view) {
        ProcessMessages();
        std::vector<std::string> files;
        for (const MSG& m : view.m_aMessages) {
            if (m.message == UM_SORT_ANSWER)
                files.push_back(std::to_string(m.lParam) + ":"
                                + TakeFile(m_client.Native("tmp") + "/" + std::to_string(m.wParam) + ".tmp"));
        }
        return files;
    };
    Client().RequestSortData(10, 11, 1, list(SHARE), 1, 0);
    ExpireHead();
    Client().RequestSortData(11, 11, 1, list(SHARE), 1, 0);
    Client().RequestSortData(20, 11, 1, list(SHARE + 3), 2, 0);
    Dispatch(101, answer(SHARE, 'L')); // board 1's first, late
    Dispatch(101, answer(SHARE, 'R')); // what a second ask of board 1 would bring
    Dispatch(101, answer(SHARE + 3, 'B'));
    EXPECT_EQ(got(board1), std::vector<std::string>({"11:" + answer(SHARE, 'L').substr(1)}));
    EXPECT_EQ(got(board2), std::vector<std::string>({"20:" + answer(SHARE + 3, 'B').substr(1)}));
    EXPECT_EQ(g_nReqCount, 0);
}

// News 60's text is lost past its expiry; 58 is opened meanwhile, then 60 again. No text is
// stored under another item's id: 58's cache file never holds 60's text, also when 58 is
// opened again later and its own text comes.
TEST_F(AnswerOwnerTest, ALateNewsTextIsStoredUnderItsOwnItemOnly)
{
    Serve();
    auto news = [](uint32_t uId) {
        NewsIndexRecord r {};
        r.m_uFlags = 2;
        r.m_uId = uId;
        return r;
    };
    auto file = [&](uint32_t uId) {
        char sz[32];
        std::snprintf(sz, sizeof sz, "data/info/%08u.txt", uId);
        return ClientFile(sz);
    };
    ServeAgain(FirstAnswerLost(15));
    Client().RequestNewsText(news(60)); // its answer never comes
    ASSERT_EQ(g_nReqCount, 1);
    ExpireHead();
    Client().RequestNewsText(news(58));
    Client().RequestNewsText(news(60));
    Client().RequestBrokerQueue(SH, SHARE); // an answer that shows 60's lost
    ASSERT_TRUE(WaitAnswered());
    EXPECT_EQ(m_pServer->GetFaultsSent(), 1u);
    const std::string s58 = CDataAnswers::NewsText(58), s60 = CDataAnswers::NewsText(60);
    ASSERT_NE(s58, s60);
    EXPECT_TRUE(file(58).empty() || file(58) == s58);
    EXPECT_TRUE(file(60).empty() || file(60) == s60);

    ForgetRecentAnswers();
    Ask([&] { Client().RequestNewsText(news(58)); });
    Ask([&] { Client().RequestNewsText(news(60)); });
    EXPECT_EQ(file(58), s58);
    EXPECT_EQ(file(60), s60);
}

// A news or note text is lost while many more are asked: each waits behind the one before it
// that its answer could not be told from, and once the lost one is shown lost every one goes
// out in turn and is stored under its own name.
TEST_F(AnswerOwnerTest, EveryTextHeldBackBehindALostOneIsAskedInTheEnd)
{
    constexpr int TEXTS = 12;
    auto newsText = [&](int i) {
        NewsIndexRecord r {};
        r.m_uFlags = 2;
        r.m_uId = uint32_t(20 + i);
        Client().RequestNewsText(r);
    };
    auto newsFile = [&](int i) {
        char sz[32];
        std::snprintf(sz, sizeof sz, "data/info/%08u.txt", unsigned(20 + i));
        return ClientFile(sz);
    };
    // Notes of lists 0 and 1.
    auto noteName = [](int i) { return CDataAnswers::NoteName(i / DEMO_NOTES_PER_LIST, i % DEMO_NOTES_PER_LIST); };
    auto noteText = [&](int i) {
        Client().RequestNoteText(i / DEMO_NOTES_PER_LIST, noteName(i).c_str(), i % DEMO_NOTES_PER_LIST);
    };
    const struct {
        const char* szKind;
        BYTE byType;
        std::function<void(int)> fnAsk;
        std::function<std::string(int)> fnStored, fnServed;
    } kinds[] = {
        {"news texts", 15, newsText, newsFile, [](int i) { return CDataAnswers::NewsText(uint32_t(20 + i)); }},
        {"note texts", 16, noteText, [&](int i) { return ClientFile("data/notes/" + noteName(i)); },
         [&](int i) { return CDataAnswers::NoteText(noteName(i)); }},
    };
    static_assert(TEXTS < 2 * DEMO_NOTES_PER_LIST);
    Serve();
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.szKind);
        ServeAgain(FirstAnswerLost(k.byType));
        k.fnAsk(0); // its answer never comes
        ASSERT_EQ(g_nReqCount, 1);
        for (int i = 1; i < TEXTS; i++)
            k.fnAsk(i);
        ExpireHead();
        Client().RequestBrokerQueue(SH, SHARE); // an answer that shows the first lost
        ASSERT_TRUE(WaitAnswered());
        EXPECT_EQ(m_pServer->GetFaultsSent(), 1u);
        EXPECT_TRUE(k.fnStored(0).empty());
        for (int i = 1; i < TEXTS; i++)
            EXPECT_TRUE(k.fnStored(i) == k.fnServed(i)) << "text " << i << " of " << TEXTS;
    }
}

} // namespace
