// Text-like answers over real TCP from the loopback server (news, notes, F10, rankings,
// server messages, the password change), their recovery from dropped connections, and the
// dispatcher's handling of bad or late answers.
#include "AnswerFixture.h"

#include "dio/BlockGroup.h"
#include "dio/RequestEncoder.h"
#include "dio/RequestQueue.h"
#include "include/EArray.h"
#include "include/EMEMOP.h"
#include "platform/core/GbkCodec.h"

#include <fcntl.h>
#include <limits>
#include <set>
#include <unistd.h>

namespace {

constexpr int SH = DEMO_MARKET_SH;
constexpr int SHARE = 1;

class TextAnswerTest : public AnswerTest {
protected:
    // A guarded-heap member list of the first n shares, for the queue to take.
    static STKMS* ShareList(int n)
    {
        auto* pList = static_cast<STKMS*>(EMemAlloc(sizeof(STKMS) * size_t(n)));
        for (int i = 0; i < n; i++)
            pList[i] = STKMS {SH, WORD(SHARE + i)};
        return pList;
    }
    NewsIndexRecord NewsRecord(uint32_t uId)
    {
        NewsIndexRecord r {};
        r.m_uFlags = (1 + uId % 4) << 1;
        r.m_uId = uId;
        return r;
    }
    std::string NewsFile(uint32_t uId)
    {
        char sz[32];
        std::snprintf(sz, sizeof sz, "data/info/%08u.txt", uId);
        return ClientFile(sz);
    }
    std::string F10Row(int iIndex, int iRow)
    {
        std::string sIndex = ClientStockFile("base", std::to_string(iIndex) + ".idx");
        return size_t(iRow + 1) * 256 <= sIndex.size() ? sIndex.substr(size_t(iRow) * 256, 256) : std::string();
    }
    // The section of an index row, asked for at its offset.
    void AskSection(int iIndex, int iRow)
    {
        std::string sRow = F10Row(iIndex, iRow);
        ASSERT_EQ(sRow.size(), 256u);
        Client().RequestF10Text(SH, SHARE, iIndex, sRow.c_str() + 75, GetWireU32(sRow.data() + 155),
                                GetWireU32(sRow.data() + 159), 3);
    }
    std::string TempFolder() const { return m_client.Native("tmp"); }
    std::vector<MSG> SortAnswers(const CFakeView& view)
    {
        std::vector<MSG> found;
        for (const MSG& m : view.m_aMessages) {
            if (m.message == UM_SORT_ANSWER)
                found.push_back(m);
        }
        return found;
    }
};

class TextDropTest : public TextAnswerTest {};
class TextInputTest : public TextAnswerTest {};

TEST_F(TextAnswerTest, NewsHeadlinesPageSilentlyUntilTheServersClosingAnswer)
{
    Serve();
    g_NewsIndex.m_bListPending = 1;
    Ask([&] { Client().RequestNewsList(0, 0); });
    EXPECT_EQ(g_NewsIndex.GetCount(), uint32_t(DEMO_NEWS_COUNT));
    EXPECT_EQ(g_NewsIndex.m_bListPending, 0);
    // Three pages and the closing error answer; only the end of the paging is announced.
    EXPECT_EQ(Infos(15).size(), 1u);
    EXPECT_EQ(Infos(15)[0].wParam, WPARAM(0xF0000));
    std::vector<RECEIVEDFRAME> received = m_pServer->GetReceived();
    EXPECT_EQ(std::count_if(received.begin(), received.end(), [](const RECEIVEDFRAME& f) { return f.byType == 15; }), 4);
    NewsIndexRecord latest;
    ASSERT_EQ(g_NewsIndex.GetLatest(0, &latest, 1), 1u);
    EXPECT_EQ(latest.m_uId, uint32_t(DEMO_NEWS_COUNT));
    EXPECT_EQ(NewsType(latest), 1 + latest.m_uId % 4);
    EXPECT_EQ(std::string(latest.m_szTitle), Utf8ToGbk("演示新闻60：市场动态"));
}

TEST_F(TextAnswerTest, ANewsTextKeepsOnlyThePartsAfterTheFirst)
{
    Serve();
    Ask([&] { Client().RequestNewsText(NewsRecord(7)); });
    EXPECT_EQ(NewsFile(7), CDataAnswers::NewsText(7));
    ASSERT_EQ(Infos(15).size(), 1u);
    EXPECT_EQ(LOWORD(Infos(15)[0].wParam), 2);
    EXPECT_EQ(Infos(15)[0].lParam, 7);
}

TEST_F(TextAnswerTest, NotesListsAndNoteTextsAreStoredAndTheWaitingNotesViewShowsTheNote)
{
    Serve();
    Ask([&] { Client().RequestNoteList(1); });
    std::string sList = ClientFile("data/notes/notes1.ls2");
    ASSERT_EQ(sList.size(), size_t(DEMO_NOTES_PER_LIST) * NOTE_RECORD_SIZE);
    std::string sRecord = sList.substr(3 * NOTE_RECORD_SIZE, NOTE_RECORD_SIZE);
    std::string sName = CDataAnswers::NoteName(1, 3);
    EXPECT_EQ(GetWireU16(sRecord.data() + 2), 4);
    EXPECT_EQ(GetWireU16(sRecord.data() + 6), 1);
    EXPECT_EQ(std::string(sRecord.data() + 8), Utf8ToGbk("公告1-4：交易提示"));
    EXPECT_EQ(std::string(sRecord.data() + NOTE_NAME_AT), sName);
    // 09:27 over 4 March 2024 (hhmm in bits 20..31, yymmdd below), the two top bits cleared.
    EXPECT_EQ(GetWireU32(sRecord.data() + 104), 927u << 20 | 240304u);
    ASSERT_EQ(Infos(16).size(), 1u);
    EXPECT_EQ(Infos(16)[0].lParam, 1);
    Client().RequestNoteList(1); // current today
    EXPECT_EQ(g_nReqCount, 0);

    // Of the notes views, those whose text pane is visible and that wait for this note show it.
    CFakeView waiting(VIEW_ZQNOTE, 1), hidden(VIEW_ZQNOTE, 2), other(VIEW_ZQNOTE, 3), board(VIEW_REPORT, 4);
    for (CFakeView* p : {&waiting, &hidden, &other, &board}) {
        memcpy(p->m_abNote, sRecord.data(), NOTE_RECORD_SIZE);
        p->m_bHasNote = true;
        p->m_bTextVisible = true;
    }
    hidden.m_bTextVisible = false;
    memcpy(other.m_abNote + NOTE_NAME_AT, "N1_00.TXT", 10);
    g_apPageViews = {&waiting, &hidden, &other, &board};
    Ask([&] { Client().RequestNoteText(1, sName.c_str(), 4); });
    EXPECT_EQ(ClientFile("data/notes/" + sName), CDataAnswers::NoteText(sName));
    ASSERT_EQ(waiting.m_aShown.size(), 1u);
    EXPECT_EQ(waiting.m_aShown[0], sRecord);
    EXPECT_TRUE(hidden.m_aShown.empty());
    EXPECT_TRUE(other.m_aShown.empty());
    EXPECT_TRUE(board.m_aShown.empty());
}

TEST_F(TextAnswerTest, F10IndexesAndSectionsAreStoredAndIndexThreeIsExtended)
{
    Serve();
    bool bAsked = false;
    Ask([&] { bAsked = Client().RequestF10Index(SH, SHARE, 1, 3); });
    EXPECT_TRUE(bAsked);
    EXPECT_EQ(ClientStockFile("base", "1.idx").size(), 6 * 256u);
    ASSERT_EQ(Infos(40).size(), 1u);
    EXPECT_EQ(LOWORD(Infos(40)[0].wParam), 1);
    EXPECT_EQ(DWORD(Infos(40)[0].lParam), StockParam(SH, SHARE));
    EXPECT_FALSE(Client().RequestF10Index(SH, SHARE, 1, 3)); // current

    // A section goes to its offset in the text file; the bytes before it stay zero.
    std::string sRow = F10Row(1, 2);
    DWORD uOffset = GetWireU32(sRow.data() + 155), uLength = GetWireU32(sRow.data() + 159);
    Ask([&] { AskSection(1, 2); });
    std::string sText = ClientStockFile("base", "1.txt");
    ASSERT_EQ(sText.size(), size_t(uOffset + uLength));
    EXPECT_EQ(sText.substr(0, uOffset), std::string(uOffset, '\0'));
    EXPECT_EQ(sText.substr(uOffset, 10), Utf8ToGbk("股东研究\r\n"));
    ASSERT_EQ(Infos(41).size(), 1u);
    EXPECT_EQ(LOWORD(Infos(41)[0].wParam), 1);

    // Index 3 asks for the rows beyond those held and extends the file with them.
    Ask([&] { Client().RequestF10Index(SH, SHARE, 3, 3); });
    std::string sWhole = ClientStockFile("base", "3.idx");
    ASSERT_EQ(sWhole.size(), 5 * 256u);
    std::string sPath = "..\\" + StockRelative(SH, SHARE, "base", "3.idx");
    int64_t iWritten = 0;
    ASSERT_TRUE(GetFileWriteTime(sPath.c_str(), &iWritten));
    PutFile(m_client.Native(StockRelative(SH, SHARE, "base", "3.idx")), sWhole.substr(0, 2 * 256));
    SetFileWriteTime(sPath.c_str(), iWritten);
    Ask([&] { Client().RequestF10Index(SH, SHARE, 3, 3); });
    EXPECT_EQ(GetWireU32(m_pServer->GetReceived().back().sBody.data() + 10), 2u);
    EXPECT_EQ(ClientStockFile("base", "3.idx"), sWhole);
}

TEST_F(TextAnswerTest, RankingsReachTheViewThatAskedOrTheLiveSnapshots)
{
    Serve();
    CFakeView asking(VIEW_REPORT, 77), another(VIEW_REPORT, 78);
    g_apPageViews = {&asking, &another};
    Ask([&] { Client().RequestSortData(5, 11, 3, ShareList(3), 77, 0); });
    ProcessMessages();
    std::vector<MSG> answers = SortAnswers(asking);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].lParam, 5);
    EXPECT_EQ(TakeFile(TempFolder() + "/" + std::to_string(answers[0].wParam) + ".tmp").size(), 3 * 11u);
    EXPECT_FALSE(IsFile(TempFolder() + "/sortdata.tmp"));
    EXPECT_TRUE(SortAnswers(another).empty());

    // The fast change, the change over the last five trading minutes of the day's trend, goes
    // into the live snapshots of the members, and the board repaints.
    std::string sReal = DemoFile("data/SH/real.sha");
    Ask([&] { Client().RequestSortData(6, 21, 3, ShareList(3), 77, 1); });
    for (int i = 0; i < 3; i++) {
        RealDataRecord real;
        memcpy(&real, sReal.data() + (SHARE + i) * sizeof real, sizeof real);
        const std::string sTrend = DemoStockFile("tick", ".trd", SHARE + i);
        const size_t nPoints = (sTrend.size() - sizeof(TrendFileHeader)) / sizeof(TrendRecord);
        ASSERT_GT(nPoints, 6u);
        TrendRecord before;
        memcpy(&before, sTrend.data() + sizeof(TrendFileHeader) + (nPoints - 6) * sizeof before, sizeof before);
        float fLast = float(real.m_uLast ? real.m_uLast : real.m_uPrevClose);
        float fBase = float(before.m_uPrice);
        EXPECT_FLOAT_EQ(Market(SH).m_pRealData[SHARE + i].m_fQuickChange, (fLast - fBase) * 100.0f / fBase) << i;
    }
    EXPECT_EQ(asking.m_nRepaints, 1);
    EXPECT_EQ(another.m_nRepaints, 0);
    EXPECT_FALSE(IsFile(TempFolder() + "/sortdata.tmp"));

    // A ranking for a view that has gone leaves its file behind and tells nobody.
    Ask([&] { Client().RequestSortData(7, 11, 3, ShareList(3), 99, 0); });
    ProcessMessages();
    EXPECT_EQ(SortAnswers(asking).size(), 1u);
    std::string sLeft = ListFolder(TempFolder());
    EXPECT_EQ(std::count(sLeft.begin(), sLeft.end(), ' '), 1) << sLeft; // two ranking files
    EXPECT_EQ(sLeft.find("sortdata"), std::string::npos);
}

// Rankings, news texts and note texts are stored under the name of their request. The first
// request's answer is lost: it expires, and may still come. The view's next request, whose
// answer could not be told from it, is held back (the same ranking: merged into it); once an
// answer of a request sent later shows the first one's lost, the requests after it reach
// their receivers.
TEST_F(TextAnswerTest, ALostAnswerHoldsItsKindUntilALaterAnswerShowsItLost)
{
    Serve();
    CFakeView board(VIEW_REPORT, 8);
    g_apPageViews = {&board};
    auto ranking = [&](int i) {
        ProcessMessages();
        for (const MSG& m : SortAnswers(board)) {
            if (m.lParam == 40 + i)
                return TakeFile(TempFolder() + "/" + std::to_string(m.wParam) + ".tmp");
        }
        return std::string();
    };
    Ask([&] { Client().RequestSortData(39, 11, 2, ShareList(2), 8, 0); });
    const std::string sRanking = ranking(-1);
    ASSERT_EQ(sRanking.size(), 2 * 11u);
    auto note = [&](int i) { return ClientFile("data/notes/" + CDataAnswers::NoteName(0, i)); };
    const struct {
        const char* szName;
        BYTE byType; // the request's wire type
        std::function<void(int)> fnAsk; // the i-th request
        std::function<std::string(int)> fnStored; // what it brought, empty for nothing
        std::function<std::string(int)> fnServed; // what the server gives for it
    } cases[] = {
        {"ranking", 101, [&](int i) { Client().RequestSortData(DWORD(40 + i), 11, 2, ShareList(2), 8, 0); }, ranking,
         [&](int) { return sRanking; }},
        {"news text", 15, [&](int i) { Client().RequestNewsText(NewsRecord(uint32_t(20 + i))); },
         [&](int i) { return NewsFile(uint32_t(20 + i)); }, [&](int i) { return CDataAnswers::NewsText(uint32_t(20 + i)); }},
        {"note text", 16, [&](int i) { Client().RequestNoteText(0, CDataAnswers::NoteName(0, i).c_str(), i + 1); }, note,
         [&](int i) { return CDataAnswers::NoteText(CDataAnswers::NoteName(0, i)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        ServeAgain(FirstAnswerLost(c.byType));
        c.fnAsk(0);
        ASSERT_EQ(g_uReqSend - g_uReqHead, 1u);
        g_aRequestRing[g_uReqHead % REQUEST_RING_SIZE].m_uTick -= REQUEST_EXPIRY_MS;
        ExpireRequests();
        ASSERT_EQ(g_nReqCount, 0);

        c.fnAsk(1);
        EXPECT_EQ(g_nReqCount, 0) << "asked while the lost one's answer may come";
        Client().RequestBrokerQueue(SH, SHARE); // its answer shows the first one's lost
        ASSERT_TRUE(WaitAnswered()) << "no answer came";
        EXPECT_EQ(m_pServer->GetFaultsSent(), 1u);
        // Another text, held back meanwhile, went out then; the same ranking asked again was
        // merged into the lost one.
        EXPECT_EQ(c.fnStored(1), c.byType == 101 ? "" : c.fnServed(1));
        EXPECT_EQ(g_nUnresolved, 0);

        for (int i = 2; i < 5; i++) {
            SCOPED_TRACE(i);
            Ask([&] { c.fnAsk(i); });
            const std::string sStored = c.fnStored(i);
            EXPECT_FALSE(sStored.empty());
            EXPECT_EQ(sStored, c.fnServed(i));
        }
    }
}

// Two rankings in flight and the first one's answer lost: the answer that comes is the
// second's, which shows it by the sort code it echoes or by the members it names. It reaches
// the view that asked for it and no other, the fast changes of no one's members take another
// column's values, and the first request, whose answer can no longer come, waits no more: the
// next ranking reaches its view.
TEST_F(TextAnswerTest, WithTwoRankingsInFlightALostAnswerGivesNoViewTheOthersRanking)
{
    Serve();
    ASSERT_GE(Market(SH).m_uStockCount, uint32_t(SHARE + 6));
    const TBlockGroup blocks; // the market blocks are the first, each at its market's index
    struct ASK {
        DWORD uColumn;
        int iMarket;
        int iFirst; // three instruments from this row on, or (-1) the market's block
        int bFastChange;
    };
    const struct {
        const char* szName;
        ASK lost, answered;
    } cases[] = {
        {"another column", {11, SH, SHARE, 0}, {7, SH, SHARE + 3, 0}},
        {"the same column, other members", {11, SH, SHARE, 0}, {11, SH, SHARE + 3, 0}},
        {"the relative strength, other members", {14, SH, SHARE, 0}, {14, SH, SHARE + 3, 0}},
        {"two markets' blocks, the same column", {11, SH, -1, 0}, {11, DEMO_MARKET_SZ, -1, 0}},
        {"a sort, then a fast-change refresh", {11, SH, SHARE, 0}, {21, SH, SHARE + 3, 1}},
        {"a fast-change refresh, then a sort", {21, SH, SHARE, 1}, {11, SH, SHARE + 3, 0}},
    };
    auto ask = [&](DWORD uSerial, const ASK& a, DWORD uCookie) {
        if (a.iFirst < 0) {
            Client().RequestSortData(uSerial, a.uColumn, DWORD(a.iMarket), nullptr, uCookie, a.bFastChange);
            return;
        }
        auto* pList = static_cast<STKMS*>(EMemAlloc(sizeof(STKMS) * 3));
        for (int i = 0; i < 3; i++)
            pList[i] = STKMS {BYTE(a.iMarket), WORD(a.iFirst + i)};
        Client().RequestSortData(uSerial, a.uColumn, 3, pList, uCookie, a.bFastChange);
    };
    auto run = [&](const auto& c) {
        ServeAgain(FirstAnswerLost(101));
        CFakeView lost(VIEW_REPORT, 7), answered(VIEW_REPORT, 8);
        g_apPageViews = {&lost, &answered};
        for (int r = SHARE; r < SHARE + 6; r++)
            Market(SH).m_pRealData[r].m_fQuickChange = 123.0f;
        ask(1, c.lost, 7);
        ask(2, c.answered, 8);
        ASSERT_EQ(g_uReqSend - g_uReqHead, 2u);
        ASSERT_TRUE(PumpMessagesUntil([] { return g_uReqSend - g_uReqHead < 2; })) << "no answer came";
        ProcessMessages();
        EXPECT_EQ(m_pServer->GetFaultsSent(), 1u);

        EXPECT_TRUE(SortAnswers(lost).empty());
        EXPECT_EQ(lost.m_nRepaints, 0);
        for (int r = SHARE; r < SHARE + 6; r++) {
            const bool bRefreshed = c.answered.bFastChange && r >= c.answered.iFirst;
            EXPECT_EQ(Market(SH).m_pRealData[r].m_fQuickChange != 123.0f, bRefreshed) << r;
        }
        if (c.answered.bFastChange) {
            EXPECT_EQ(answered.m_nRepaints, 1);
        } else {
            const std::vector<MSG> got = SortAnswers(answered);
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].lParam, 2);
            // The records of what it asked about, after the relative strength's leading one.
            const std::string sFile = TakeFile(TempFolder() + "/" + std::to_string(got[0].wParam) + ".tmp");
            const size_t nRecord = c.answered.uColumn == 7 ? 8 : 11;
            const size_t nLead = c.answered.uColumn == 14 ? 1 : 0;
            const size_t nAsked = c.answered.iFirst < 0 ? Market(c.answered.iMarket).m_uStockCount : 3;
            ASSERT_EQ(sFile.size(), (nLead + nAsked) * nRecord);
            const int iFirst = std::max(c.answered.iFirst, 0);
            for (size_t i = 0; i < nAsked; i++) {
                const char* p = sFile.data() + (nLead + i) * nRecord;
                EXPECT_EQ(BYTE(p[0]), BYTE(c.answered.iMarket)) << i;
                EXPECT_EQ(GetWireU16(p + 1), WORD(iFirst + int(i))) << i;
            }
        }
        EXPECT_EQ(g_nReqCount, 0) << "a request still waits";

        Ask([&] { ask(3, c.lost, 7); });
        EXPECT_EQ(SortAnswers(lost).size() + size_t(lost.m_nRepaints), 1u);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        run(c);
        g_apPageViews.clear();
    }
}

// The volume ratio ranking gives the day's volume and the base the reference values give
// (the previous day's volume), so that the ranking and the views show one ratio.
TEST_F(TextAnswerTest, TheVolumeRatioRankingTakesTheReferenceValuesVolumeBase)
{
    Serve();
    auto* pSnapshots = new EArray<STKMS>(4);
    for (WORD w = 0; w < 3; w++)
        pSnapshots->Add(STKMS {SH, WORD(SHARE + w)});
    Ask([&] { Client().RequestSnapshot(pSnapshots); });
    CFakeView asking(VIEW_REPORT, 77);
    g_apPageViews = {&asking};
    Ask([&] { Client().RequestSortData(8, 13, 3, ShareList(3), 77, 0); });
    ProcessMessages();
    std::vector<MSG> answers = SortAnswers(asking);
    ASSERT_EQ(answers.size(), 1u);
    std::string sRanking = TakeFile(TempFolder() + "/" + std::to_string(answers[0].wParam) + ".tmp");
    ASSERT_EQ(sRanking.size(), 3 * 11u);
    std::string sReal = DemoFile("data/SH/real.sha");
    std::set<float> ratios;
    for (int i = 0; i < 3; i++) {
        const char* p = sRanking.data() + i * 11;
        WORD wRow = GetWireU16(p + 1);
        ASSERT_GE(wRow, SHARE);
        ASSERT_LT(wRow, SHARE + 3);
        RealDataRecord real;
        memcpy(&real, sReal.data() + wRow * sizeof real, sizeof real);
        ASSERT_GT(real.m_fVolume, 0.0f);
        std::string sDays = DemoFile(std::string("data/SH/day/") + Market(SH).m_pNameTable[wRow].m_szCode + ".day");
        ASSERT_GE(sDays.size(), 2 * sizeof(BarRecord));
        BarRecord yesterday;
        memcpy(&yesterday, sDays.data() + sDays.size() - sizeof yesterday, sizeof yesterday);
        float a, b;
        memcpy(&a, p + 3, 4);
        memcpy(&b, p + 7, 4);
        EXPECT_EQ(a, real.m_fVolume) << wRow;
        EXPECT_EQ(b, yesterday.m_fVolume) << wRow;
        const float fBase = Market(SH).m_pSnapshots[wRow].m_fVolumeBase; // a packed row
        EXPECT_EQ(b, fBase) << wRow;
        ratios.insert(a / b);
    }
    EXPECT_EQ(ratios.size(), 3u);
}

TEST_F(TextAnswerTest, ServerMessagesReplaceTheirFilesAndThePasswordChangeIsConfirmed)
{
    Serve();
    PutFile(m_client.Native("bin/SYSMSG.TXT"), "old messages that are longer than nothing");
    Ask([&] { Client().RequestSysMsg(); });
    EXPECT_EQ(ClientFile("bin/SYSMSG.TXT"), CDataAnswers::SystemMessages());
    ASSERT_EQ(Infos(203).size(), 1u);
    Ask([&] { Client().RequestRtMsg(3); });
    EXPECT_EQ(ClientFile("bin/RTMSG.TXT"), CDataAnswers::RealTimeMessages(3));
    ASSERT_EQ(Infos(204).size(), 1u);
    EXPECT_EQ(Infos(204)[0].lParam, 3);

    Ask([&] { Client().RequestChangePassword("n3w"); });
    EXPECT_EQ(CountNotices(UM_SERVER_TEXT), 1);
    EXPECT_STREQ(Client().m_szText, GBK("用户密码修改成功，下次登录时请使用新密码。  "));
    EXPECT_EQ(m_pServer->GetPassword("demo"), "n3w");
}

TEST_F(TextDropTest, EveryMultiPartTextAnswerRecoversFromADrop)
{
    Serve();
    CFakeView view(VIEW_REPORT, 77);
    g_apPageViews = {&view};
    std::string sName = CDataAnswers::NoteName(2, 1);
    DROPCASE cases[] = {
        {"news headlines", 15, nullptr, [&] { Client().RequestNewsList(0, 0); },
         [&] {
             EXPECT_GT(g_NewsIndex.GetCount(), 0u);
             EXPECT_LT(g_NewsIndex.GetCount(), uint32_t(DEMO_NEWS_PAGE));
         },
         [&] { EXPECT_EQ(g_NewsIndex.GetCount(), uint32_t(DEMO_NEWS_COUNT)); }},
        {"news text", 15, nullptr, [&] { Client().RequestNewsText(NewsRecord(9)); },
         [&] { EXPECT_FALSE(IsFile(m_client.Native("data/info/00000009.txt"))); },
         [&] { EXPECT_EQ(NewsFile(9), CDataAnswers::NewsText(9)); }},
        {"notes list", 16, nullptr, [&] { Client().RequestNoteList(2); },
         [&] { EXPECT_FALSE(IsFile(m_client.Native("data/notes/notes2.ls2"))); },
         [&] { EXPECT_EQ(ClientFile("data/notes/notes2.ls2").size(), size_t(DEMO_NOTES_PER_LIST) * NOTE_RECORD_SIZE); }},
        {"note text", 16, nullptr, [&] { Client().RequestNoteText(2, sName.c_str(), 2); },
         [&] { EXPECT_FALSE(IsFile(m_client.Native("data/notes/" + sName))); },
         [&] { EXPECT_EQ(ClientFile("data/notes/" + sName), CDataAnswers::NoteText(sName)); }},
        {"F10 index", 40, nullptr, [&] { Client().RequestF10Index(SH, SHARE, 2, 3); },
         [&] { EXPECT_FALSE(IsFile(m_client.Native(StockRelative(SH, SHARE, "base", "2.idx")))); },
         [&] { EXPECT_EQ(ClientStockFile("base", "2.idx").size(), 4 * 256u); }},
        {"F10 section", 41, [&] { Ask([&] { Client().RequestF10Index(SH, SHARE, 1, 3); }); }, [&] { AskSection(1, 0); },
         [&] { EXPECT_LT(ClientStockFile("base", "1.txt").size(), size_t(GetWireU32(F10Row(1, 0).data() + 159))); },
         [&] {
             std::string sRow = F10Row(1, 0);
             EXPECT_EQ(ClientStockFile("base", "1.txt").size(), size_t(GetWireU32(sRow.data() + 159)));
             EXPECT_EQ(ClientStockFile("base", "1.txt").substr(0, 8), Utf8ToGbk("公司概况"));
         }},
        {"ranking", 101, nullptr, [&] { Client().RequestSortData(5, 11, 6, ShareList(6), 77, 0); },
         [&] {
             ProcessMessages();
             EXPECT_TRUE(SortAnswers(view).empty());
             EXPECT_EQ(ListFolder(TempFolder()), "");
         },
         [&] {
             ProcessMessages();
             EXPECT_EQ(SortAnswers(view).size(), 1u);
         }},
        {"system messages", 203, [&] { PutFile(m_client.Native("bin/SYSMSG.TXT"), "old"); }, [&] { Client().RequestSysMsg(); },
         [&] { EXPECT_EQ(ClientFile("bin/SYSMSG.TXT"), "old"); },
         [&] { EXPECT_EQ(ClientFile("bin/SYSMSG.TXT"), CDataAnswers::SystemMessages()); }},
        {"real-time messages", 204, [&] { PutFile(m_client.Native("bin/RTMSG.TXT"), "old"); },
         [&] { Client().RequestRtMsg(3); }, [&] { EXPECT_EQ(ClientFile("bin/RTMSG.TXT"), "old"); },
         [&] { EXPECT_EQ(ClientFile("bin/RTMSG.TXT"), CDataAnswers::RealTimeMessages(3)); }},
    };
    for (const DROPCASE& c : cases)
        RunDropCase(c);
}

} // namespace

namespace {

TEST_F(TextInputTest, ErrorTextsFromCode20AreShownAndCutToTheirBuffer)
{
    ServeOffline();
    struct CASE {
        BYTE byCode;
        std::string sText;
        bool bShown;
    } cases[] = {
        {19, std::string("quiet\0", 6), false},
        {20, std::string("shown\0", 6), true},
        {200, std::string(400, 'x'), true}, // not terminated within the body
    };
    for (const CASE& c : cases) {
        m_notices.clear();
        Client().m_szText[0] = 0;
        Dispatch(ANSWER_ERROR, std::string("\0\0", 2) + char(c.byCode) + c.sText);
        ProcessMessages();
        EXPECT_EQ(CountNotices(UM_SERVER_TEXT), c.bShown ? 1 : 0) << int(c.byCode);
        std::string sExpected = c.bShown ? c.sText.substr(0, std::min<size_t>(strnlen(c.sText.c_str(), c.sText.size()), 255)) : "";
        EXPECT_EQ(std::string(Client().m_szText), sExpected) << int(c.byCode);
    }
    Dispatch(ANSWER_ERROR, std::string("\0\0", 2)); // no code at all
    ProcessMessages();
    EXPECT_EQ(CountNotices(UM_SERVER_TEXT), 1);
}

TEST_F(TextInputTest, AnF10SectionOffsetIsCappedAndANegativeOneCountsAsZero)
{
    ServeOffline();
    std::string sRelative = StockRelative(SH, SHARE, "base", "1.txt");
    auto section = [&](int32_t iOffset, const std::string& sText, WORD wCount = 1, WORD wIndex = 0) {
        std::string sBody(98, '\0');
        sBody[0] = char(SH);
        memcpy(sBody.data() + 1, Code(SH, SHARE).c_str(), Code(SH, SHARE).size());
        sBody[9] = 1;
        PutWireU32(sBody.data() + 90, DWORD(iOffset));
        Dispatch(41, sBody + sText, wCount, wIndex);
    };
    section(0x7FFFFF00, "far away");
    section(int32_t(F10_TEXT_LIMIT) - 4, "past the limit");
    EXPECT_FALSE(IsFile(m_client.Native(sRelative)));

    // 5000 into a file of 3000 bytes: the 2000 bytes between are zero; two parts follow on.
    PutFile(m_client.Native(sRelative), std::string(3000, 'a'));
    section(5000, "first ", 2, 0);
    section(5000, "second", 2, 1);
    EXPECT_EQ(ClientFile(sRelative), std::string(3000, 'a') + std::string(2000, '\0') + "first second");
    section(-5, "start");
    EXPECT_EQ(ClientFile(sRelative).substr(0, 7), "startaa");
    ProcessMessages();
    EXPECT_EQ(Infos(41).size(), 2u);
}

TEST_F(TextInputTest, TheSearchForAFreeRankingFileNameEnds)
{
    ServeOffline();
    CFakeView view(VIEW_REPORT, 5);
    g_apPageViews = {&view};
    std::string sFolder = TempFolder() + "/";
    // Every name the search tries, made with plain calls: 32768 files through streams take
    // seconds under the sanitizers.
    for (int n = 0; n < 32768; n++) {
        int fd = ::open((sFolder + std::to_string(n) + ".tmp").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << n;
        ::close(fd);
    }
    // A record of the member asked about.
    auto record = [](char c) {
        std::string r(11, c);
        r[0] = char(SH);
        PutWireU16(r.data() + 1, WORD(SHARE));
        return r;
    };
    Client().RequestSortData(1, 11, 1, ShareList(1), 5, 0);
    Dispatch(101, std::string(1, '\x0f') + record('r'));
    ProcessMessages();
    EXPECT_TRUE(SortAnswers(view).empty());
    EXPECT_EQ(TakeFile(sFolder + "sortdata.tmp"), record('r'));

    // With one name free the answer takes it.
    DeleteFile((g_szTempPath + std::string("12345.tmp")).c_str());
    Client().RequestSortData(2, 11, 1, ShareList(1), 5, 0);
    Dispatch(101, std::string(1, '\x0f') + record('s'));
    ProcessMessages();
    ASSERT_EQ(SortAnswers(view).size(), 1u);
    EXPECT_EQ(SortAnswers(view)[0].wParam, WPARAM(12345));
    EXPECT_EQ(SortAnswers(view)[0].lParam, 2);
    EXPECT_EQ(TakeFile(sFolder + "12345.tmp"), record('s'));
    EXPECT_FALSE(IsFile(sFolder + "sortdata.tmp"));
}

TEST_F(TextInputTest, AFastChangeIsZeroWhenTheBaseTruncatesToZero)
{
    ServeOffline();
    CFakeView board(VIEW_REPORT, 5);
    g_apPageViews = {&board};
    const float NaN = std::numeric_limits<float>::quiet_NaN();
    struct CASE {
        float fCurrent, fBase, fChange;
    } cases[] = {
        {2.0f, 0.5f, 0.0f}, {2.0f, -0.5f, 0.0f}, {2.0f, 0.99f, 0.0f}, {2.0f, 0.0f, 0.0f},
        {1.5f, 1.0f, 50.0f}, {-3.0f, -2.0f, 50.0f}, {2e9f, 4e9f, -50.0f}, {2.0f, NaN, 0.0f}, {NaN, 2.0f, 0.0f},
    };
    for (const CASE& c : cases) {
        std::string r(11, '\0');
        r[0] = char(SH);
        PutWireU16(r.data() + 1, WORD(SHARE));
        memcpy(r.data() + 3, &c.fCurrent, 4);
        memcpy(r.data() + 7, &c.fBase, 4);
        Market(SH).m_pRealData[SHARE].m_fQuickChange = 123.0f;
        Client().RequestSortData(1, 21, 1, ShareList(1), 5, 1);
        Dispatch(101, std::string(1, char(SortCodeOfColumn(21))) + r);
        EXPECT_FLOAT_EQ(Market(SH).m_pRealData[SHARE].m_fQuickChange, c.fChange) << c.fCurrent << " " << c.fBase;
    }
    EXPECT_EQ(board.m_nRepaints, int(std::size(cases)));
}

TEST_F(TextInputTest, AHeadlinePageThatAddsNothingEndsThePaging)
{
    ServeOffline();
    auto page = [&](std::vector<uint32_t> ids) {
        std::string sBody(2, '\0');
        for (uint32_t uId : ids) {
            std::string r(90, '\0');
            r[1] = 1;
            PutWireU32(r.data() + 2, uId);
            sBody += r;
        }
        Dispatch(15, sBody);
    };
    g_NewsIndex.m_bListPending = 1;
    Client().RequestNewsList(0, 0);
    page({1, 2, 3});
    // The page brought news: the next page is asked for from the newest id on.
    ASSERT_EQ(g_nReqCount, 1);
    EXPECT_EQ(g_aRequestRing[g_uReqHead % REQUEST_RING_SIZE].m_uValueA, 4u);
    EXPECT_EQ(g_NewsIndex.m_bListPending, 1);
    page({2, 3}); // nothing new
    EXPECT_EQ(g_nReqCount, 0);
    EXPECT_EQ(g_NewsIndex.m_bListPending, 0);
    ProcessMessages();
    ASSERT_EQ(Infos(15).size(), 1u);
    EXPECT_EQ(Infos(15)[0].wParam, WPARAM(0xF0000));

    // Outside the start-up fetch an empty page ends it too, and is announced as a page.
    Client().RequestNewsList(0, 0);
    page({});
    EXPECT_EQ(g_nReqCount, 0);
    ProcessMessages();
    EXPECT_EQ(Infos(15).size(), 2u);
}

// A news text, note text or ranking expires; the view asks for another (a ranking: the same
// again). Their answers could not be told apart: the second text is held back while the first
// is unresolved, the same ranking is merged into it. The late answer is stored under the
// first's name (a ranking reaches the board under the repeat's serial); then the second text
// goes out and gets its own, and a ranking that comes for no request is stored nowhere.
TEST_F(TextInputTest, ALateAnswerIsNotStoredUnderTheNameOfTheNextRequest)
{
    ServeOffline();
    CFakeView view(VIEW_REPORT, 8);
    g_apPageViews = {&view};
    struct CASE {
        const char* szName;
        std::function<void(int)> fnAsk; // the first or second request
        BYTE byType;
        std::string sHead;
        std::function<std::string(int)> fnStored; // what the first's or second's name holds
    } cases[] = {
        {"news text", [&](int i) { Client().RequestNewsText(NewsRecord(20 + i)); }, 15, std::string("\2\1", 2),
         [&](int i) { return NewsFile(20 + i); }},
        {"note text", [&](int i) { Client().RequestNoteText(0, CDataAnswers::NoteName(0, i).c_str(), i); }, 16,
         std::string("\1\0", 2), [&](int i) { return ClientFile("data/notes/" + CDataAnswers::NoteName(0, i)); }},
        {"ranking", [&](int i) { Client().RequestSortData(DWORD(30 + i), 11, 1, ShareList(1), 8, 0); }, 101,
         std::string("\x0f", 1), [&](int i) {
             ProcessMessages();
             for (const MSG& m : SortAnswers(view)) {
                 if (m.lParam == 30 + i)
                     return TakeFile(TempFolder() + "/" + std::to_string(m.wParam) + ".tmp");
             }
             return std::string();
         }},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szName);
        ResetRequestQueue();
        c.fnAsk(0);
        g_aRequestRing[g_uReqHead % REQUEST_RING_SIZE].m_uTick -= REQUEST_EXPIRY_MS;
        c.fnAsk(1); // the first expires: its answer may still come
        EXPECT_EQ(g_nReqCount, 0) << "sent while the first's answer may come";
        Dispatch(c.byType, c.sHead, 2, 0);
        Dispatch(c.byType, c.sHead + std::string(11, 'L'), 2, 1);
        const bool bRanking = c.byType == 101;
        const std::string sFirst = c.fnStored(bRanking ? 1 : 0);
        ASSERT_GE(sFirst.size(), 11u);
        EXPECT_EQ(sFirst.substr(sFirst.size() - 11), std::string(11, 'L'));
        if (!bRanking) {
            // The second, held back while the first's answer could come, goes out now.
            EXPECT_EQ(c.fnStored(1), "");
            EXPECT_EQ(g_nReqCount, 1);
        } else {
            // The same ranking asked again was merged into the first: an answer that comes
            // after it is for no request.
            ProcessMessages();
            const size_t nSorts = SortAnswers(view).size();
            Dispatch(c.byType, c.sHead, 2, 0);
            Dispatch(c.byType, c.sHead + std::string(11, 'X'), 2, 1);
            ProcessMessages();
            EXPECT_EQ(SortAnswers(view).size(), nSorts);
            EXPECT_EQ(g_nReqCount, 0);
            c.fnAsk(2);
            EXPECT_EQ(g_nReqCount, 1);
        }
        Dispatch(c.byType, c.sHead, 2, 0);
        Dispatch(c.byType, c.sHead + std::string(11, 'R'), 2, 1);
        EXPECT_EQ(g_nReqCount, 0);
        const std::string sSecond = c.fnStored(bRanking ? 2 : 1);
        ASSERT_GE(sSecond.size(), 11u);
        EXPECT_EQ(sSecond.substr(sSecond.size() - 11), std::string(11, 'R'));
    }
    ProcessMessages();
    EXPECT_EQ(SortAnswers(view).size(), 2u);
}

// A board asks again for the ranking it asked for before, which expired: the repeat is merged
// into the expired one, which takes the repeat's serial, and the late answer serves it. The
// answer that follows finds no ranking awaited and is dropped, completing nothing else.
TEST_F(TextInputTest, ALateRankingOfTheSameAskServesTheOneInFlight)
{
    ServeOffline();
    CFakeView view(VIEW_REPORT, 8);
    g_apPageViews = {&view};
    const std::string sCode(1, char(SortCodeOfColumn(11)));
    auto record = [](char c) {
        std::string s(11, c);
        s[0] = char(SH);
        s[1] = char(SHARE & 0xFF);
        s[2] = char(SHARE >> 8);
        return s;
    };
    Client().RequestSortData(30, 11, 1, ShareList(1), 8, 0);
    g_aRequestRing[g_uReqHead % REQUEST_RING_SIZE].m_uTick -= REQUEST_EXPIRY_MS;
    Client().RequestSortData(31, 11, 1, ShareList(1), 8, 0); // the first expires
    EXPECT_EQ(g_nReqCount, 0) << "asked while the first's answer may come";
    Dispatch(101, sCode + record('L'));
    EXPECT_EQ(g_nReqCount, 0);
    Client().RequestNewsText(NewsRecord(20));
    Dispatch(101, sCode + record('R'));
    EXPECT_EQ(g_nReqCount, 1) << "the news text is still awaited";
    ProcessMessages();
    const std::vector<MSG> answers = SortAnswers(view);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].lParam, 31);
    EXPECT_EQ(TakeFile(TempFolder() + "/" + std::to_string(answers[0].wParam) + ".tmp"), record('L'));
}

// A server slower than the expiry: every ranking expires before its answer comes. Each late
// answer, a sort of its own column, comes while a ranking of another column is in flight. It
// is not laid out as that one's: the view gets each ranking under its own ask's serial.
TEST_F(TextInputTest, ASlowServersRankingOfAnotherSortIsNotTakenForTheOneInFlight)
{
    ServeOffline();
    CFakeView view(VIEW_REPORT, 8);
    g_apPageViews = {&view};
    auto answer = [](DWORD uColumn, char c, size_t nRecord) {
        std::string s(1, char(SortCodeOfColumn(uColumn)));
        std::string r(nRecord, c);
        r[0] = char(SH);
        PutWireU16(r.data() + 1, WORD(SHARE));
        return s + r;
    };
    auto expire = [] {
        g_aRequestRing[g_uReqHead % REQUEST_RING_SIZE].m_uTick -= REQUEST_EXPIRY_MS;
        ExpireRequests();
        ASSERT_EQ(g_nReqCount, 0);
    };
    Client().RequestSortData(30, 11, 1, ShareList(1), 8, 0);
    expire();
    Client().RequestSortData(31, 7, 1, ShareList(1), 8, 0);
    Dispatch(101, answer(11, 'A', 11)); // the first's, late
    expire();
    Client().RequestSortData(32, 4, 1, ShareList(1), 8, 0);
    Dispatch(101, answer(7, 'B', 8)); // the second's, late
    ProcessMessages();
    EXPECT_EQ(g_nReqCount, 1) << "the third is not awaited";

    Dispatch(101, answer(4, 'C', 8)); // the third's own
    ProcessMessages();
    EXPECT_EQ(g_nReqCount, 0);
    const std::vector<MSG> answers = SortAnswers(view);
    ASSERT_EQ(answers.size(), 3u);
    const char acData[] = {'A', 'B', 'C'};
    const DWORD auColumn[] = {11, 7, 4};
    const size_t anRecord[] = {11, 8, 8};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(answers[i].lParam, LPARAM(30 + i)) << "another sort laid out as the one asked";
        EXPECT_EQ(TakeFile(TempFolder() + "/" + std::to_string(answers[i].wParam) + ".tmp"),
                  answer(auColumn[i], acData[i], anRecord[i]).substr(1));
    }
}

} // namespace
