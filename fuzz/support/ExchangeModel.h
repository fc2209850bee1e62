// A model of the exchange between the history client and a quote server that answers in
// request order: each answer on time, late past the expiry, lost, in parts, cut off by a
// disconnection, or an error; the u32 at offset 10 echoing the request or 0; advice and F10
// texts pushed unasked. The server holds a growing day of ticks, trend and F10 index rows for
// a few instruments, rankings of several columns and member lists, news and note texts. Views
// ask, ask again, refresh (deleting their day file) and close. The real client queues the
// requests and its dispatcher writes the real cache files; after every step the model checks
// that no day file holds a record the server does not hold at that position (so no record
// twice and no zero record), and that no view was handed another request's answer. Settle()
// then stops the faults and has every view ask once more: every day file equals the server's.
#pragma once

#include "dio/CachePath.h"
#include "dio/MarketData.h"
#include "dio/NewsIndex.h"
#include "dio/NormalClnt.h"
#include "dio/PageViews.h"
#include "dio/RequestEncoder.h"
#include "dio/RequestQueue.h"
#include "fuzz/support/AnswerParts.h"
#include "include/EMEMOP.h"
#include "platform/core/PlatFile.h"
#include "platform/msg/MsgCore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace exchange {

enum DAYKIND { DAY_TICKS, DAY_TREND, DAY_F10, DAY_KINDS };
constexpr int INSTRUMENTS = 3;
constexpr int BOARDS = 2;
constexpr size_t TREND_HEADER = 16;
// News texts of ids FIRST_NEWS on; most asks are of the first three.
constexpr uint32_t FIRST_NEWS = 5;
constexpr uint32_t NEWS_ITEMS = 12;

// A quote board of the page window: the rankings posted to it.
class CModelBoard : public CPageView {
public:
    explicit CModelBoard(DWORD uTag) : m_uTag(uTag) { m_hWnd = AllocWindowHandle(&CModelBoard::Proc, this); }
    ~CModelBoard() override { FreeWindowHandle(m_hWnd); }
    CModelBoard(const CModelBoard&) = delete;
    CModelBoard& operator=(const CModelBoard&) = delete;
    int GetViewType() const override { return VIEW_REPORT; }
    DWORD GetRequestTag() const override { return m_uTag; }
    HWND GetHandle() const override { return m_hWnd; }

    DWORD m_uTag;
    HWND m_hWnd;
    std::vector<std::pair<WPARAM, LPARAM>> m_aSorts; // (file number, serial), not yet looked at

private:
    static LRESULT Proc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        if (uMsg == UM_SORT_ANSWER)
            static_cast<CModelBoard*>(GetWindowObject(hWnd))->m_aSorts.push_back({wParam, lParam});
        return 0;
    }
};

class CExchangeModel {
public:
    // The client (offline: requests go in flight unsent), the market and the rows of its
    // name table the views show; fnPick(n) gives a choice below n.
    CExchangeModel(TNormalClnt& client, int iMarket, const int (&aiRows)[INSTRUMENTS], std::function<unsigned(unsigned)> fnPick)
        : m_client(client), m_iMarket(iMarket), m_fnPick(std::move(fnPick))
    {
        for (int i = 0; i < INSTRUMENTS; i++)
            m_aiRows[i] = aiRows[i];
        for (int b = 0; b < BOARDS; b++)
            m_apBoards[b] = std::make_unique<CModelBoard>(DWORD(101 + b));
        m_savedViews = g_apPageViews;
        g_apPageViews.clear();
        for (auto& p : m_apBoards)
            g_apPageViews.push_back(p.get());
        ResetRequestQueue();
        for (int k = 0; k < DAY_KINDS; k++) {
            for (int i = 0; i < INSTRUMENTS; i++) {
                DeleteFile(DayPath(k, i).c_str());
                Grow(k, i, 1 + int(Pick(4)));
            }
        }
        for (uint32_t uId = FIRST_NEWS; uId < FIRST_NEWS + NEWS_ITEMS; uId++)
            DeleteFile(NewsPath(uId).c_str());
        for (int n = 1; n <= 2; n++)
            DeleteFile(NotePath(NoteName(n)).c_str());
    }
    ~CExchangeModel()
    {
        ResetRequestQueue();
        g_apPageViews = m_savedViews;
    }

    // One step of a view, of the server or of time; false when the picks ran out.
    bool Step()
    {
        const unsigned uWhat = Pick(100);
        if (m_bPicksOut)
            return false;
        if (uWhat < 28) {
            AskDay(int(Pick(DAY_KINDS)), int(Pick(INSTRUMENTS)));
        } else if (uWhat < 33) {
            const int k = int(Pick(DAY_KINDS)), i = int(Pick(INSTRUMENTS));
            Log("refresh " + DayName(k, i));
            DeleteFile(DayPath(k, i).c_str());
            AskDay(k, i);
        } else if (uWhat < 41) {
            AskRanking(int(Pick(BOARDS)), Pick(2) ? 11 : 7, int(Pick(4)));
        } else if (uWhat < 44) {
            AskNews(FIRST_NEWS + Pick(3));
        } else if (uWhat < 45) {
            // A reader runs through the texts: many wait behind the one in flight.
            for (unsigned n = 6 + Pick(10); n > 0; n--) {
                if (Pick(2))
                    AskNews(FIRST_NEWS + Pick(NEWS_ITEMS));
                else
                    AskNote(1 + int(Pick(2)));
            }
        } else if (uWhat < 49) {
            AskNote(1 + int(Pick(2)));
        } else if (uWhat < 52) {
            ToggleBoard(int(Pick(BOARDS)));
        } else if (uWhat < 60) {
            const int k = int(Pick(DAY_KINDS)), i = int(Pick(INSTRUMENTS));
            Grow(k, i, 1 + int(Pick(3)));
        } else if (uWhat < 64) {
            Log("time passes");
            for (DWORD u = g_uReqHead; u != g_uReqSend; u++)
                g_aRequestRing[u % REQUEST_RING_SIZE].m_uTick -= REQUEST_EXPIRY_MS;
            ExpireRequests();
        } else {
            Answer(true);
        }
        Observe();
        m_nSteps++;
        return !m_bPicksOut;
    }

    // The faults stop: what is on its way is answered on time, then every view asks once more
    // until nothing is left to ask.
    void Settle()
    {
        Log("settle");
        auto drain = [&] {
            for (int n = 0; n < 1000 && !m_queue.empty(); n++) {
                Answer(false);
                Observe();
            }
        };
        for (int nRound = 0; nRound < 3; nRound++) {
            drain();
            // What the server lost expires.
            for (DWORD u = g_uReqHead; u != g_uReqSend; u++)
                g_aRequestRing[u % REQUEST_RING_SIZE].m_uTick -= REQUEST_EXPIRY_MS;
            ExpireRequests();
            Observe();
            drain();
            ForgetRecentAnswers();
            for (int k = 0; k < DAY_KINDS; k++) {
                for (int i = 0; i < INSTRUMENTS; i++)
                    AskDay(k, i);
            }
            Observe();
            drain();
        }
    }

    // What is wrong now, empty when nothing. bSettled: also every day file must be whole.
    std::string Check(bool bSettled = false)
    {
        ProcessMessages();
        std::string sWrong;
        for (int k = 0; k < DAY_KINDS; k++) {
            for (int i = 0; i < INSTRUMENTS; i++)
                sWrong += CheckDay(k, i, bSettled);
        }
        for (int b = 0; b < BOARDS; b++)
            sWrong += CheckBoard(b);
        for (const auto& [item, iStep] : m_awaited) {
            if (!bSettled)
                break;
            sWrong += std::string(item.first == REQ_NEWS ? "news " : "note ") + std::to_string(item.second)
                + " asked at step " + std::to_string(iStep) + " never went out\n";
        }
        if (!sWrong.empty())
            sWrong += RingState();
        for (uint32_t uId = FIRST_NEWS; uId < FIRST_NEWS + NEWS_ITEMS; uId++) {
            std::string s;
            if (ReadWholeFile(NewsPath(uId).c_str(), &s) && !s.empty() && s != NewsText(uId))
                sWrong += "news " + std::to_string(uId) + " holds another text\n";
        }
        for (int n = 1; n <= 2; n++) {
            std::string s;
            if (ReadWholeFile(NotePath(NoteName(n)).c_str(), &s) && !s.empty() && s != NoteText(n))
                sWrong += "note " + std::to_string(n) + " holds another text\n";
        }
        return sWrong;
    }

    // The queue as the client holds it, for a finding's report.
    static std::string RingState()
    {
        std::string s = "ring: head " + std::to_string(g_uReqHead) + " send " + std::to_string(g_uReqSend) + " write "
            + std::to_string(g_uReqWrite) + " count " + std::to_string(g_nReqCount) + ";";
        for (DWORD u = g_uReqHead; u != g_uReqWrite; u++) {
            const RequestRecord& r = g_aRequestRing[u % REQUEST_RING_SIZE];
            s += " " + std::to_string(r.m_byKind) + "#" + std::to_string(r.m_uSendNo) + ":" + r.m_szCode;
        }
        s += "; unresolved";
        for (int i = 0; i < g_nUnresolved; i++)
            s += " " + std::to_string(g_aUnresolved[i].m_byKind) + "#" + std::to_string(g_aUnresolved[i].m_uSendNo) + ":"
                + g_aUnresolved[i].m_szCode;
        return s + "\n";
    }

    const std::string& Steps() const { return m_sLog; }
    int StepCount() const { return m_nSteps; }

private:
    struct SENT {
        RequestRecord r;
    };
    struct RANKASK {
        DWORD uColumn;
        std::vector<STKMS> members;
    };

    unsigned Pick(unsigned n)
    {
        if (m_bPicksOut)
            return 0;
        unsigned u = m_fnPick(n);
        if (u == ~0u) {
            m_bPicksOut = true;
            return 0;
        }
        return u % n;
    }
    void Log(const std::string& s) { m_sLog += std::to_string(m_nSteps) + ": " + s + "\n"; }

    TMarketData& Market() { return *g_apMarkets[m_iMarket]; }
    std::string Code(int i) { return Market().m_pNameTable[m_aiRows[i]].m_szCode; }
    std::string DayName(int k, int i)
    {
        static const char* const s_aszKinds[] = {"ticks", "trend", "f10"};
        return std::string(s_aszKinds[k]) + "/" + std::to_string(i);
    }
    std::string DayPath(int k, int i)
    {
        static const char* const s_aszFolder[] = {"tick", "tick", "base"};
        static const char* const s_aszSuffix[] = {".tik", ".trd", "3.idx"};
        char szPath[MAX_PATH_LEN] = {};
        StockFilePath(szPath, Market().m_sInfo, s_aszFolder[k], Code(i).c_str(), s_aszSuffix[k]);
        return szPath;
    }
    static size_t RecordSize(int k) { return k == DAY_TICKS ? sizeof(TickRecord) : k == DAY_TREND ? sizeof(TrendRecord) : 256; }
    static size_t HeaderSize(int k) { return k == DAY_TREND ? TREND_HEADER : 0; }
    std::string Header(int i) { return std::string(TREND_HEADER, char('H' + i)); }
    // Record p of a day: never zero, never equal to another.
    std::string Record(int k, int i, size_t p)
    {
        std::string r(RecordSize(k), char('a' + (p + size_t(i) * 7) % 26));
        PutWireU32(r.data(), DWORD(100000 * (k + 1) + 1000 * i + p + 1));
        return r;
    }
    void Grow(int k, int i, int n)
    {
        Log("server " + DayName(k, i) + " +" + std::to_string(n));
        m_anDay[k][i] += size_t(n);
    }
    static std::string NoteName(int n) { return "N0_0" + std::to_string(n) + ".TXT"; }
    static std::string NewsText(uint32_t uId) { return "news " + std::to_string(uId) + std::string(uId * 3, char('0' + uId)); }
    static std::string NoteText(int n) { return "note " + std::to_string(n) + std::string(size_t(n) * 5, char('A' + n)); }
    std::string NewsPath(uint32_t uId)
    {
        char sz[MAX_PATH_LEN];
        std::snprintf(sz, sizeof sz, "%sdata\\info\\%08u.txt", g_szRoot, uId);
        return sz;
    }
    std::string NotePath(const std::string& sName) { return std::string(g_szRoot) + "data\\notes\\" + sName; }

    void AskDay(int k, int i)
    {
        Log("ask " + DayName(k, i));
        // One view (requester) per day file.
        const int iRow = m_aiRows[i];
        const DWORD uCookie = DWORD(200 + 10 * k + i);
        if (k == DAY_TICKS)
            m_client.RequestTicks(m_iMarket, iRow, uCookie);
        else if (k == DAY_TREND)
            m_client.RequestTodayTrend(m_iMarket, iRow, uCookie);
        else
            (void)m_client.RequestF10Index(m_iMarket, iRow, 3, uCookie);
    }
    void AskRanking(int b, DWORD uColumn, int iList)
    {
        // Member lists: two start with the same instrument, so only the rest tells them apart.
        static const int s_aaList[4][2] = {{0, 1}, {0, 2}, {1, 2}, {2, 0}};
        RANKASK ask {uColumn, {}};
        for (int j : s_aaList[iList])
            ask.members.push_back(STKMS {BYTE(m_iMarket), WORD(m_aiRows[j])});
        const DWORD uSerial = ++m_uSerial;
        m_asks[{m_apBoards[b]->m_uTag, uSerial}] = ask;
        Log("board " + std::to_string(b) + " asks column " + std::to_string(uColumn) + " list " + std::to_string(iList)
            + " serial " + std::to_string(uSerial));
        auto* pList = static_cast<STKMS*>(EMemAlloc(sizeof(STKMS) * ask.members.size()));
        for (size_t j = 0; j < ask.members.size(); j++)
            pList[j] = ask.members[j];
        m_client.RequestSortData(uSerial, uColumn, DWORD(ask.members.size()), pList, m_apBoards[b]->m_uTag, 0);
    }
    void AskNews(uint32_t uId)
    {
        Log("news " + std::to_string(uId));
        AwaitSend(REQ_NEWS, uId);
        NewsIndexRecord r {};
        r.m_uFlags = 2;
        r.m_uId = uId;
        m_client.RequestNewsText(r);
    }
    void AskNote(int n)
    {
        Log("note " + std::to_string(n));
        AwaitSend(REQ_NOTE_TEXT, DWORD(n));
        m_client.RequestNoteText(0, NoteName(n).c_str(), n);
    }
    // A news or note text: its number.
    static DWORD TextItem(const RequestRecord& r)
    {
        return r.m_byKind == REQ_NEWS ? r.m_uValueA : DWORD(r.m_szExtra[4] - '0');
    }
    static bool IsText(const RequestRecord& r)
    {
        return (r.m_byKind == REQ_NEWS && r.m_uSub == 2) || r.m_byKind == REQ_NOTE_TEXT;
    }
    // A text asked for while no request of it is in flight or unresolved (one that is may take
    // the ask in) must go out: held back behind another, it is never dropped.
    void AwaitSend(BYTE byKind, DWORD uItem)
    {
        auto same = [&](const RequestRecord& r) { return r.m_byKind == byKind && IsText(r) && TextItem(r) == uItem; };
        for (DWORD u = g_uReqHead; u != g_uReqSend; u++) {
            if (same(g_aRequestRing[u % REQUEST_RING_SIZE]))
                return;
        }
        for (int j = 0; j < g_nUnresolved; j++) {
            if (same(g_aUnresolved[j]))
                return;
        }
        m_awaited.emplace(std::make_pair(byKind, uItem), m_nSteps);
    }
    void ToggleBoard(int b)
    {
        CPageView* p = m_apBoards[b].get();
        auto it = std::find(g_apPageViews.begin(), g_apPageViews.end(), p);
        Log(std::string(it == g_apPageViews.end() ? "open" : "close") + " board " + std::to_string(b));
        if (it == g_apPageViews.end())
            g_apPageViews.push_back(p);
        else
            g_apPageViews.erase(it);
    }

    // The requests that went out since the last look, in send order, to the server's queue.
    void Observe()
    {
        std::vector<RequestRecord> sent;
        for (DWORD u = g_uReqHead; u != g_uReqSend; u++) {
            const RequestRecord& r = g_aRequestRing[u % REQUEST_RING_SIZE];
            if (r.m_byKind != REQ_DEAD && r.m_uSendNo > m_uSeen)
                sent.push_back(r);
        }
        for (int j = 0; j < g_nUnresolved; j++) {
            if (g_aUnresolved[j].m_uSendNo > m_uSeen)
                sent.push_back(g_aUnresolved[j]);
        }
        std::sort(sent.begin(), sent.end(), [](const RequestRecord& a, const RequestRecord& b) { return a.m_uSendNo < b.m_uSendNo; });
        for (const RequestRecord& r : sent) {
            m_queue.push_back(SENT {r});
            m_uSeen = r.m_uSendNo;
            if (IsText(r))
                m_awaited.erase({r.m_byKind, TextItem(r)});
            const int i = InstrumentOf(r);
            const int k = r.m_byKind == REQ_TICKS ? DAY_TICKS : r.m_byKind == REQ_TODAY_TREND ? DAY_TREND
                : r.m_byKind == REQ_F10_INDEX                                                 ? DAY_F10
                                                                                              : -1;
            if (i >= 0 && k >= 0)
                m_anAsked[k][i] = true;
        }
    }

    int InstrumentOf(const RequestRecord& r)
    {
        for (int i = 0; i < INSTRUMENTS; i++) {
            if (r.m_wTarget == m_iMarket && Code(i) == r.m_szCode)
                return i;
        }
        return -1;
    }

    // The parts of the answer to r (each with its own head), the u32 at offset 10 as the
    // request's value or 0.
    std::vector<std::string> AnswerParts(const RequestRecord& r, bool bZeroEcho, int nParts, BYTE* pbyType)
    {
        std::string sHead, sFirst, sData;
        size_t nRecord = 1;
        const int i = InstrumentOf(r);
        auto echo = [&](size_t nMarketAt, size_t nCodeAt, DWORD uValue) {
            std::string s(14, '\0');
            s[nMarketAt] = char(m_iMarket);
            std::string sCode = Code(i);
            sCode.resize(8, '\0');
            memcpy(s.data() + nCodeAt, sCode.data(), 8);
            PutWireU32(s.data() + 10, bZeroEcho ? 0 : uValue);
            return s;
        };
        auto records = [&](int k, size_t nFrom) {
            std::string s;
            for (size_t p = nFrom; p < m_anDay[k][i]; p++)
                s += Record(k, i, p);
            return s;
        };
        switch (r.m_byKind) {
        case REQ_TICKS:
            *pbyType = 20;
            sHead = echo(1, 2, r.m_uValueA);
            nRecord = sizeof(TickRecord);
            sData = records(DAY_TICKS, r.m_uValueA);
            break;
        case REQ_TODAY_TREND:
            *pbyType = 10;
            sHead = echo(1, 2, r.m_uValueA);
            sHead[0] = 1;
            sFirst = Header(i);
            nRecord = sizeof(TrendRecord);
            sData = records(DAY_TREND, r.m_uValueA > 0 ? r.m_uValueA - 1 : 0);
            break;
        case REQ_F10_INDEX:
            *pbyType = 40;
            sHead = echo(0, 1, r.m_uValueB);
            sHead[9] = char(r.m_uValueA);
            nRecord = 256;
            sData = records(DAY_F10, r.m_uValueB);
            break;
        case REQ_NEWS:
            *pbyType = 15;
            sHead = std::string("\2\1", 2);
            sData = NewsText(r.m_uValueA);
            // The first part only opens the file.
            nParts = std::max(nParts, 2);
            break;
        case REQ_NOTE_TEXT: {
            *pbyType = 16;
            sHead = std::string("\1\0", 2);
            const int n = r.m_szExtra[4] - '0';
            sData = NoteText(n);
            break;
        }
        case REQ_RANKING: {
            *pbyType = 101;
            auto it = m_asks.find({r.m_uCookie, r.m_uValueC});
            sHead = std::string(1, char(SortCodeOfColumn(r.m_uSub)));
            if (it != m_asks.end())
                sData = RankingData(it->second);
            nRecord = r.m_uSub == 7 ? 8 : 11;
            break;
        }
        default:
            *pbyType = 0;
            return {};
        }
        std::vector<std::string> parts;
        const size_t nRecords = sData.size() / nRecord;
        size_t nAt = 0;
        for (int p = 0; p < nParts; p++) {
            size_t nTake = p + 1 == nParts ? sData.size() - nAt : nRecords / size_t(nParts) * nRecord;
            if (r.m_byKind == REQ_NEWS)
                nTake = p == 0 ? 0 : p + 1 == nParts ? sData.size() - nAt : (sData.size() - nAt) / 2;
            std::string sPart = sHead + (p == 0 ? sFirst : "") + sData.substr(nAt, nTake);
            nAt += nTake;
            parts.push_back(sPart);
        }
        return parts;
    }
    std::string RankingData(const RANKASK& ask)
    {
        std::string s;
        for (const STKMS& m : ask.members) {
            std::string rec(ask.uColumn == 7 ? 8 : 11, char(ask.uColumn));
            rec[0] = char(m.m_byMarket);
            PutWireU16(rec.data() + 1, m.m_wRow);
            s += rec;
        }
        return s;
    }

    void Dispatch(BYTE byType, const std::string& sBody, WORD wCount, WORD wIndex)
    {
        if (fuzz::DispatchAnswerPart(m_client, byType, sBody, wCount, wIndex) != 0)
            m_sLog += "dispatcher refused an answer\n";
    }

    // The server answers the oldest request it holds; with faults, in any of its ways.
    void Answer(bool bFaults)
    {
        if (bFaults && Pick(10) == 0) {
            // Advice and an F10 text, unasked.
            const int i = int(Pick(INSTRUMENTS));
            std::string sCode = Code(i);
            sCode.resize(8, '\0');
            std::string sAdvice = std::string(1, char(m_iMarket)) + sCode + std::string(108, '\0');
            PutWireU32(sAdvice.data() + 9, PackDateTime(2024, 3, 6, 9, 30));
            Log("push advice and F10 text of " + std::to_string(i));
            Dispatch(33, sAdvice, 1, 0);
            std::string sText = std::string(1, char(m_iMarket)) + std::string(4, '\0') + sCode + "F10";
            Dispatch(21, sText, 1, 0);
        }
        if (m_queue.empty())
            return;
        const RequestRecord r = m_queue.front().r;
        m_queue.pop_front();
        enum { ON_TIME, LATE, LOST, PARTS, CUT, REFUSED } fate = ON_TIME;
        if (bFaults) {
            const unsigned u = Pick(12);
            fate = u < 4 ? ON_TIME : u < 6 ? LATE : u < 8 ? LOST : u < 10 ? PARTS : u < 11 ? CUT : REFUSED;
        }
        const bool bZeroEcho = bFaults && Pick(2);
        int nParts = fate == PARTS ? 2 + int(Pick(2)) : fate == CUT ? 2 : 1;
        BYTE byType = 0;
        std::vector<std::string> parts = AnswerParts(r, bZeroEcho, nParts, &byType);
        static const char* const s_aszFates[] = {"on time", "late", "lost", "in parts", "cut", "refused"};
        Log(std::string("server answers #") + std::to_string(r.m_uSendNo) + " kind " + std::to_string(r.m_byKind) + " "
            + s_aszFates[fate] + (bZeroEcho ? " (zero echo)" : ""));
        if (fate == LOST || parts.empty())
            return;
        if (fate == LATE) {
            for (DWORD u = g_uReqHead; u != g_uReqSend; u++) {
                RequestRecord& o = g_aRequestRing[u % REQUEST_RING_SIZE];
                if (o.m_uSendNo <= r.m_uSendNo)
                    o.m_uTick -= REQUEST_EXPIRY_MS;
            }
            ExpireRequests();
        }
        if (fate == REFUSED) {
            Dispatch(ANSWER_ERROR, std::string("\0\0\5no data", 10), 1, 0);
            return;
        }
        if (fate == CUT) {
            Dispatch(byType, parts[0], WORD(parts.size()), 0);
            // The connection drops; the login of the next one starts the queue afresh, and
            // the server forgets what it was asked.
            Log("disconnected");
            ResetRequestQueue();
            m_queue.clear();
            m_awaited.clear();
            return;
        }
        for (size_t p = 0; p < parts.size(); p++)
            Dispatch(byType, parts[p], WORD(parts.size()), WORD(p));
    }

    std::string CheckDay(int k, int i, bool bSettled)
    {
        std::string s;
        const bool bFile = ReadWholeFile(DayPath(k, i).c_str(), &s);
        const size_t nHeader = HeaderSize(k), nRecord = RecordSize(k);
        std::string sWrong;
        if (!bFile || s.empty()) {
            if (bSettled && m_anAsked[k][i])
                sWrong = DayName(k, i) + ": no file after the views asked again\n";
            return sWrong;
        }
        if (s.size() < nHeader || (s.size() - nHeader) % nRecord != 0)
            return DayName(k, i) + ": " + std::to_string(s.size()) + " bytes, not whole records\n";
        if (nHeader && s.compare(0, nHeader, Header(i)) != 0)
            sWrong += DayName(k, i) + ": another header\n";
        const size_t n = (s.size() - nHeader) / nRecord;
        for (size_t p = 0; p < n; p++) {
            if (p >= m_anDay[k][i] || s.compare(nHeader + p * nRecord, nRecord, Record(k, i, p)) != 0) {
                sWrong += DayName(k, i) + ": record " + std::to_string(p) + " of " + std::to_string(n)
                    + " is not the server's (the server holds " + std::to_string(m_anDay[k][i]) + ")\n";
                break;
            }
        }
        if (bSettled && n != m_anDay[k][i])
            sWrong += DayName(k, i) + ": " + std::to_string(n) + " records after settling, the server holds "
                + std::to_string(m_anDay[k][i]) + "\n";
        return sWrong;
    }
    std::string CheckBoard(int b)
    {
        std::string sWrong;
        CModelBoard& board = *m_apBoards[b];
        for (const auto& [wParam, lParam] : board.m_aSorts) {
            char szPath[sizeof g_szTempPath + 16];
            std::snprintf(szPath, sizeof szPath, "%s%d.tmp", g_szTempPath, int(wParam));
            std::string s;
            (void)ReadWholeFile(szPath, &s);
            DeleteFile(szPath); // the board took it
            auto it = m_asks.find({board.m_uTag, DWORD(lParam)});
            if (it == m_asks.end())
                sWrong += "board " + std::to_string(b) + " got a ranking under a serial it never asked with\n";
            else if (s != RankingData(it->second))
                sWrong += "board " + std::to_string(b) + " got another ask's ranking under serial "
                    + std::to_string(lParam) + "\n";
        }
        board.m_aSorts.clear();
        return sWrong;
    }

    TNormalClnt& m_client;
    int m_iMarket;
    int m_aiRows[INSTRUMENTS];
    std::function<unsigned(unsigned)> m_fnPick;
    bool m_bPicksOut = false;
    std::unique_ptr<CModelBoard> m_apBoards[BOARDS];
    std::vector<CPageView*> m_savedViews;
    size_t m_anDay[DAY_KINDS][INSTRUMENTS] = {};
    bool m_anAsked[DAY_KINDS][INSTRUMENTS] = {};
    std::deque<SENT> m_queue;
    DWORD m_uSeen = 0;
    DWORD m_uSerial = 0;
    std::map<std::pair<DWORD, DWORD>, RANKASK> m_asks;
    std::map<std::pair<BYTE, DWORD>, int> m_awaited; // texts asked that must still go out: the step
    std::string m_sLog;
    int m_nSteps = 0;
};

} // namespace exchange
