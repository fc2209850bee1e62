#include "dio/RequestQueue.h"

#include "dio/DataIO.h"
#include "dio/NewsIndex.h"
#include "dio/NormalClnt.h"
#include "dio/RequestEncoder.h"
#include "include/EArray.h"
#include "include/EMEMOP.h"
#include "include/systoolh.h"
#include "platform/core/GbkCodec.h"
#include "platform/msg/MsgCore.h"

#include <algorithm>
#include <cstring>

RequestRecord g_aRequestRing[REQUEST_RING_SIZE];
DWORD g_uReqOldest;
DWORD g_uReqHead;
DWORD g_uReqSend;
DWORD g_uReqWrite;
int g_nReqCount;
int g_nReqExpiredInRow;

namespace {

// Answers stored under a name that the dispatcher takes from the request in flight (news
// texts by id, note texts by file name, rankings by requester). An expired request of these
// kinds may still be answered, and its late answer must not take the name of the next one.
enum NAMEDANSWER { NAMED_NONE, NAMED_NEWS_TEXT, NAMED_NOTE_TEXT, NAMED_RANKING };

NAMEDANSWER NamedAnswerOfRequest(const RequestRecord& r)
{
    if (r.m_byKind == REQ_NEWS && r.m_uSub == 2)
        return NAMED_NEWS_TEXT;
    if (r.m_byKind == REQ_NOTE_TEXT)
        return NAMED_NOTE_TEXT;
    return r.m_byKind == REQ_RANKING ? NAMED_RANKING : NAMED_NONE;
}

// Expired requests of those kinds, oldest first, with when they were sent. An entry older
// than twice the expiry is taken as never answered. A ranking keeps what its answer would
// show of it: its column and first instrument.
struct LATEANSWER {
    NAMEDANSWER kind;
    DWORD uSent;
    DWORD uColumn;
    BYTE bFirstKnown;
    STKMS first;
};
LATEANSWER g_aLate[REQUEST_MAX_LATE];
int g_nLate;
// When the newest ranking to expire was sent, awaited or not; 0 in g_bRankingExpired when none
// expired within twice the expiry.
DWORD g_uRankingExpiredSent;
BYTE g_bRankingExpired;

void PopLate()
{
    if (g_nLate > 0)
        memmove(g_aLate, g_aLate + 1, sizeof(LATEANSWER) * size_t(--g_nLate));
}

void PushLate(const RequestRecord& r)
{
    NAMEDANSWER kind = NamedAnswerOfRequest(r);
    if (kind == NAMED_NONE)
        return;
    if (g_nLate == REQUEST_MAX_LATE)
        PopLate();
    g_aLate[g_nLate++] = LATEANSWER {kind, r.m_uTick, r.m_uSub, r.m_bFirstKnown, r.m_FirstStock};
}

RequestRecord& At(DWORD uPos)
{
    return g_aRequestRing[uPos % REQUEST_RING_SIZE];
}

// How much of a ranking request (its column and first instrument) an answer's echo shows:
// 2 its sort code, 1 its first instrument.
int RankingFit(DWORD uColumn, bool bFirstKnown, const STKMS& first, const RANKINGECHO& echo)
{
    const bool bCode = echo.iCode >= 0 && SortCodeOfColumn(uColumn) == echo.iCode;
    const bool bFirst = echo.bFirst && bFirstKnown && first.m_byMarket == echo.first.m_byMarket
        && first.m_wRow == echo.first.m_wRow;
    return (bCode ? 2 : 0) + (bFirst ? 1 : 0);
}

int RankingFit(const RequestRecord& r, const RANKINGECHO& echo)
{
    return RankingFit(r.m_uSub, r.m_bFirstKnown, r.m_FirstStock, echo);
}

constexpr int RANKING_FIT_WHOLE = 3;

struct KINDINFO {
    BYTE byKind;
    BYTE byAnswer; // the wire type, which the answer repeats
};
const KINDINFO g_aKinds[] = {
    {REQ_NAME_TABLE, 6}, {REQ_BARS_INTRADAY, 12}, {REQ_BARS_DAY, 12}, {REQ_NEWS, 15}, {REQ_TODAY_TREND, 10},
    {REQ_MINUTE_TICKS, 11}, {REQ_WEIGHTS, 18}, {REQ_TICKS, 20}, {REQ_BROKER_QUEUE, 102}, {REQ_SYS_MSG, 203},
    {REQ_RT_MSG, 204}, {REQ_RANKING, 101}, {REQ_NOTES_LIST, 16}, {REQ_NOTE_TEXT, 16}, {REQ_SNAPSHOTS, 9},
    {REQ_PASSWORD, 30}, {REQ_TREND_DAY, 31}, {REQ_F10_INDEX, 40}, {REQ_F10_TEXT, 41},
};

// What a new request does against an existing record of its kind.
enum MERGE { MERGE_NONE, MERGE_DROP, MERGE_REPLACE };

bool SameCode(const RequestRecord& a, const RequestRecord& b)
{
    return a.m_wTarget == b.m_wTarget && strncmp(a.m_szCode, b.m_szCode, sizeof a.m_szCode) == 0;
}

// The kinds that merge, and their keys.
bool IsKeyedKind(BYTE byKind)
{
    switch (byKind) {
    case REQ_BARS_INTRADAY: case REQ_BARS_DAY: case REQ_TREND_DAY: case REQ_TICKS: case REQ_TODAY_TREND:
    case REQ_BROKER_QUEUE: case REQ_MINUTE_TICKS: case REQ_WEIGHTS: case REQ_F10_INDEX: case REQ_F10_TEXT:
        return true;
    default:
        return false;
    }
}

bool SameFamily(BYTE a, BYTE b)
{
    bool bBarsA = a == REQ_BARS_INTRADAY || a == REQ_BARS_DAY;
    bool bBarsB = b == REQ_BARS_INTRADAY || b == REQ_BARS_DAY;
    return bBarsA ? bBarsB : a == b;
}

bool SameKey(const RequestRecord& r, const RequestRecord& o)
{
    if (!SameFamily(r.m_byKind, o.m_byKind))
        return false;
    switch (r.m_byKind) {
    case REQ_BARS_INTRADAY:
    case REQ_BARS_DAY:
        return r.m_uSub == o.m_uSub && SameCode(r, o);
    case REQ_TREND_DAY:
    case REQ_F10_INDEX:
        return SameCode(r, o) && r.m_uValueA == o.m_uValueA;
    case REQ_F10_TEXT:
        return SameCode(r, o) && r.m_uSub == o.m_uSub && r.m_uValueA == o.m_uValueA && r.m_uValueB == o.m_uValueB
            && strncmp(r.m_szExtra, o.m_szExtra, sizeof r.m_szExtra) == 0;
    default:
        return SameCode(r, o);
    }
}

// Requests without a cookie (the broker queues) count as one requester's: a view that moves
// on to another instrument before the last request went out keeps only the newest.
bool SameRequester(const RequestRecord& r, const RequestRecord& o)
{
    return r.m_uCookie == o.m_uCookie;
}

bool IsNewsList(const RequestRecord& r)
{
    return r.m_byKind == REQ_NEWS && r.m_uSub == 0;
}

bool ListHas(const EArray<STKMS>* pList, const STKMS& s)
{
    for (int i = 0; i < pList->GetSize(); i++) {
        const STKMS& o = pList->GetData()[i];
        if (o.m_byMarket == s.m_byMarket && o.m_wRow == s.m_wRow)
            return true;
    }
    return false;
}

// Removes the entries for which fnDrop is true; the order of the others is kept.
template <class F>
void FilterList(EArray<STKMS>* pList, F fnDrop)
{
    int nKept = 0;
    STKMS* p = pList->GetData();
    for (int i = 0; i < pList->GetSize(); i++) {
        if (!fnDrop(p[i]))
            p[nKept++] = p[i];
    }
    pList->SetSize(nKept);
}

bool IsSnapshotFilled(const STKMS& s)
{
    if (s.m_byMarket >= g_nMarketCount || s.m_byMarket >= MAX_MARKETS || !g_apMarkets[s.m_byMarket])
        return false;
    const TMarketData* pMarket = g_apMarkets[s.m_byMarket];
    return s.m_wRow < pMarket->m_uStockCount && pMarket->m_pSnapshots[s.m_wRow].m_bFilled != 0;
}

// Decides whether r is appended (MERGE_NONE), dropped, or written over an unsent record.
MERGE MergeRequest(const RequestRecord& r, DWORD* puAt)
{
    if (r.m_byKind == REQ_SNAPSHOTS) {
        auto* pList = static_cast<EArray<STKMS>*>(r.m_pList);
        for (DWORD u = g_uReqSend; pList && u != g_uReqWrite; u++) {
            const RequestRecord& o = At(u);
            if (o.m_byKind == REQ_SNAPSHOTS && o.m_pList) {
                auto* pOther = static_cast<const EArray<STKMS>*>(o.m_pList);
                FilterList(pList, [&](const STKMS& s) { return ListHas(pOther, s); });
            }
        }
        return MERGE_NONE;
    }
    if (r.m_byKind == REQ_RANKING) {
        for (DWORD u = g_uReqWrite; u != g_uReqSend; u--) {
            if (At(u - 1).m_byKind == REQ_RANKING && SameRequester(r, At(u - 1))) {
                *puAt = u - 1;
                return MERGE_REPLACE;
            }
        }
        return MERGE_NONE;
    }
    if (IsNewsList(r)) {
        for (DWORD u = g_uReqWrite; u != g_uReqSend; u--) {
            if (IsNewsList(At(u - 1))) {
                *puAt = u - 1;
                return MERGE_REPLACE;
            }
        }
        for (DWORD u = g_uReqHead; u != g_uReqSend; u++) {
            if (IsNewsList(At(u)))
                return MERGE_DROP;
        }
        return MERGE_NONE;
    }
    if (!IsKeyedKind(r.m_byKind))
        return MERGE_NONE;

    for (DWORD u = g_uReqWrite; u != g_uReqSend; u--) {
        const RequestRecord& o = At(u - 1);
        if (!SameFamily(r.m_byKind, o.m_byKind))
            continue;
        if (SameKey(r, o))
            return MERGE_DROP;
        if (SameRequester(r, o)) {
            *puAt = u - 1;
            return MERGE_REPLACE;
        }
    }
    for (DWORD u = g_uReqHead; u != g_uReqSend; u++) {
        if (SameKey(r, At(u)))
            return MERGE_DROP;
    }
    bool bRecent = r.m_byKind == REQ_TICKS || r.m_byKind == REQ_TODAY_TREND || r.m_byKind == REQ_BROKER_QUEUE;
    if (bRecent || r.m_byKind == REQ_WEIGHTS) {
        DWORD uNow = GetTickCount();
        for (DWORD u = g_uReqOldest; u != g_uReqHead; u++) {
            const RequestRecord& o = At(u);
            if (SameKey(r, o) && (!bRecent || uNow - o.m_uTick < REQUEST_REPEAT_MS))
                return MERGE_DROP;
        }
    }
    return MERGE_NONE;
}

void DropDeadHead()
{
    while (g_uReqHead != g_uReqSend && At(g_uReqHead).m_byKind == REQ_DEAD) {
        g_uReqHead++;
        g_nReqCount--;
    }
}

bool IsQueuedKind(BYTE byKind)
{
    return ExpectedAnswerType(byKind) != 0;
}

// In flight or queued, or (bRecent) completed less than a second ago.
bool IsPending(BYTE byKind, const char* szCode, WORD wMarket, bool bRecent, const DWORD* puSub = nullptr)
{
    DWORD uNow = GetTickCount();
    for (DWORD u = bRecent ? g_uReqOldest : g_uReqHead; u != g_uReqWrite; u++) {
        const RequestRecord& o = At(u);
        if (!SameFamily(byKind, o.m_byKind) || o.m_wTarget != wMarket || strncmp(o.m_szCode, szCode, sizeof o.m_szCode) != 0)
            continue;
        if (puSub && o.m_uSub != *puSub)
            continue;
        if (u - g_uReqHead < g_uReqWrite - g_uReqHead || uNow - o.m_uTick < REQUEST_REPEAT_MS)
            return true;
    }
    return false;
}

} // namespace

BYTE ExpectedAnswerType(BYTE byKind)
{
    for (const KINDINFO& k : g_aKinds) {
        if (k.byKind == byKind)
            return k.byAnswer;
    }
    return 0;
}

void ReleaseRequestList(RequestRecord& r)
{
    if (!r.m_pList)
        return;
    if (r.m_byKind == REQ_SNAPSHOTS)
        delete static_cast<EArray<STKMS>*>(r.m_pList);
    else if (r.m_byKind == REQ_RANKING)
        EMemFree(r.m_pList);
    r.m_pList = nullptr;
}

void ResetRequestQueue()
{
    // Lists of requests that never went out are released here rather than lost.
    for (DWORD u = g_uReqSend; u != g_uReqWrite; u++)
        ReleaseRequestList(At(u));
    g_uReqOldest = g_uReqHead = g_uReqSend = g_uReqWrite = 0;
    g_nReqCount = 0;
    g_nReqExpiredInRow = 0;
    g_nLate = 0;
    g_bRankingExpired = 0;
}

void ForgetRecentAnswers()
{
    const DWORD uLongAgo = GetTickCount() - REQUEST_REPEAT_MS;
    for (DWORD u = g_uReqOldest; u != g_uReqHead; u++)
        At(u).m_uTick = uLongAgo;
}

namespace {

// Drops the expired requests at the head, and the dead records among them, which were never
// sent and count as no request unanswered; true when a request expired.
bool DropExpired()
{
    DropDeadHead();
    DWORD uNow = GetTickCount();
    bool bDropped = false;
    while (g_uReqHead != g_uReqSend && uNow - At(g_uReqHead).m_uTick >= REQUEST_EXPIRY_MS) {
        if (At(g_uReqHead).m_byKind != REQ_DEAD) {
            if (!At(g_uReqHead).m_bAnswerTaken)
                PushLate(At(g_uReqHead));
            if (At(g_uReqHead).m_byKind == REQ_RANKING) {
                g_uRankingExpiredSent = At(g_uReqHead).m_uTick;
                g_bRankingExpired = 1;
            }
            g_nReqExpiredInRow++;
            bDropped = true;
        }
        g_uReqHead++;
        g_nReqCount--;
        DropDeadHead();
    }
    return bDropped;
}

} // namespace

void ExpireRequests()
{
    if (DropExpired())
        PumpRequests();
}

void EnqueueRequest(const RequestRecord& rIn)
{
    RequestRecord r = rIn;
    r.m_bAnswerTaken = 0;
    if (!IsQueuedKind(r.m_byKind)) {
        ReleaseRequestList(r);
        return;
    }
    DropExpired();
    if (g_nReqCount >= REQUEST_RING_SIZE) {
        ReleaseRequestList(r);
        return;
    }
    DWORD uAt = 0;
    switch (MergeRequest(r, &uAt)) {
    case MERGE_DROP:
        ReleaseRequestList(r);
        break;
    case MERGE_REPLACE:
        ReleaseRequestList(At(uAt));
        At(uAt) = r;
        break;
    case MERGE_NONE:
        if (g_uReqWrite - g_uReqOldest == REQUEST_RING_SIZE)
            g_uReqOldest++; // the oldest completed record is overwritten
        At(g_uReqWrite++) = r;
        g_nReqCount++;
        break;
    }
    PumpRequests();
}

void PumpRequests()
{
    // Dead records at the head hold no slot: nothing answers them.
    DropDeadHead();
    DWORD uInFlight = g_uReqSend - g_uReqHead;
    if (uInFlight >= REQUEST_MAX_IN_FLIGHT)
        return;
    int n = REQUEST_MAX_IN_FLIGHT - int(uInFlight);
    while (g_uReqSend != g_uReqWrite && n > 0) {
        RequestRecord& r = At(g_uReqSend);
        if (r.m_byKind == REQ_SNAPSHOTS) {
            auto* pList = static_cast<EArray<STKMS>*>(r.m_pList);
            if (pList)
                FilterList(pList, IsSnapshotFilled);
            if (!pList || pList->GetSize() == 0) {
                ReleaseRequestList(r);
                r.m_byKind = REQ_DEAD;
                r.m_uTick = GetTickCount();
                g_uReqSend++;
                continue;
            }
        }
        r.m_uTick = GetTickCount();
        g_uReqSend++;
        // Sending may close the connection, and whatever runs then may touch the ring: the
        // record has left the queue before that.
        RequestRecord sent = r;
        r.m_pList = nullptr;
        if (g_pNormalClnt && g_pNormalClnt->SendRequest(sent) < 0)
            g_pNormalClnt->OnClose();
        ReleaseRequestList(sent);
        n--;
    }
}

int CompleteRequest(const FrameHeader& head, RequestRecord* pDone)
{
    if (pDone)
        pDone->m_byKind = REQ_DEAD;
    DropDeadHead();
    if (g_uReqHead == g_uReqSend) {
        PumpRequests();
        return 0;
    }
    RequestRecord& r = At(g_uReqHead);
    BYTE byExpected = ExpectedAnswerType(r.m_byKind);
    BYTE t = head.m_byType;
    int iResult = 0;
    if (t == ANSWER_ERROR && IsNewsList(r) && g_NewsIndex.m_bListPending) {
        g_NewsIndex.m_bListPending = 0;
        PostMessage(g_hNoticeWindow, UM_INFO_ARRIVED, 0xF0000, 0);
    }
    if (t == ANSWER_ERROR && r.m_byKind == REQ_TREND_DAY) {
        WORD wMarket = r.m_wTarget;
        const NameTableRow* pRow = FindNameRowByCode(r.m_szCode, &wMarket, false);
        TRENDDAYNOTICE notice { STKPTR(BYTE(r.m_wTarget), 0, pRow ? pRow->m_wRow : STK_NO_ROW), r.m_uValueA };
        SendMessage(g_hNoticeWindow, UM_INFO_ARRIVED, WPARAM(31) << 16, LPARAM(&notice));
    }
    if (t == ANSWER_ERROR || t == byExpected) {
        r.m_uTick = GetTickCount();
        if (t == 15 && IsNewsList(r) && r.m_wTarget == 0 && r.m_uValueB == 0)
            iResult = 1;
        if (pDone)
            *pDone = r;
        g_uReqHead++;
        g_nReqCount--;
        g_nReqExpiredInRow = 0;
        // The next answer can only begin now: the next live request in flight (dead records
        // are answered by nothing) counts from here.
        for (DWORD u = g_uReqHead; u != g_uReqSend; u++) {
            if (At(u).m_byKind != REQ_DEAD) {
                At(u).m_uTick = r.m_uTick;
                break;
            }
        }
    }
    PumpRequests();
    return iResult;
}

namespace {

// Where an answer's body repeats its request: the market byte, the code field and, for some
// kinds, what else tells two requests of one instrument apart.
enum ECHODETAIL : BYTE { ECHO_NONE, ECHO_BAR_KIND, ECHO_INDEX, ECHO_SECTION_INDEX, ECHO_DAY };
struct ANSWERECHO {
    BYTE byType;
    BYTE byMarketAt;
    BYTE byCodeAt;
    ECHODETAIL detail;
};
const ANSWERECHO g_aEchoes[] = {
    {10, 1, 2, ECHO_NONE}, {11, 0, 1, ECHO_NONE}, {12, 1, 2, ECHO_BAR_KIND}, {18, 0, 5, ECHO_NONE},
    {20, 1, 2, ECHO_NONE}, {31, 1, 2, ECHO_DAY}, {40, 0, 1, ECHO_INDEX}, {41, 0, 1, ECHO_SECTION_INDEX},
    {102, 0, 1, ECHO_NONE},
};
constexpr DWORD ECHO_CODE_LEN = 8;
constexpr DWORD ECHO_INDEX_AT = 9;
constexpr DWORD ECHO_DAY_AT = 10;

void EchoedCode(const ANSWERECHO& e, const BYTE* pBody, char* szCode)
{
    memcpy(szCode, pBody + e.byCodeAt, ECHO_CODE_LEN);
    szCode[ECHO_CODE_LEN] = 0;
}

// The echo of an answer of this type when its body is long enough to hold it and names an
// instrument of the market tables, else null: such an answer is matched by its kind alone.
const ANSWERECHO* FindEcho(BYTE byType, const BYTE* pBody, DWORD nLen)
{
    for (const ANSWERECHO& e : g_aEchoes) {
        if (e.byType != byType)
            continue;
        DWORD nNeed = e.byCodeAt + ECHO_CODE_LEN;
        if (e.detail == ECHO_INDEX || e.detail == ECHO_SECTION_INDEX)
            nNeed = std::max(nNeed, ECHO_INDEX_AT + 1);
        else if (e.detail == ECHO_DAY)
            nNeed = std::max(nNeed, ECHO_DAY_AT + 4);
        if (!pBody || nLen < nNeed)
            return nullptr;
        char szCode[ECHO_CODE_LEN + 1];
        EchoedCode(e, pBody, szCode);
        return FindRowByCodeAt(szCode, pBody[e.byMarketAt]) ? &e : nullptr;
    }
    return nullptr;
}

// Whether the answer (with an echo) is r's, or (no echo) of r's kind.
bool IsAnswerOf(const RequestRecord& r, BYTE byType, const ANSWERECHO* pEcho, const BYTE* pBody)
{
    if (r.m_byKind == REQ_DEAD || ExpectedAnswerType(r.m_byKind) != byType)
        return false;
    if (!pEcho)
        return true;
    char szCode[ECHO_CODE_LEN + 1];
    EchoedCode(*pEcho, pBody, szCode);
    if (pBody[pEcho->byMarketAt] != r.m_wTarget || GbkStrICmp(szCode, r.m_szCode) != 0)
        return false;
    switch (pEcho->detail) {
    case ECHO_BAR_KIND: return pBody[0] == BYTE(r.m_uSub);
    case ECHO_INDEX: return pBody[ECHO_INDEX_AT] == BYTE(r.m_uValueA);
    case ECHO_SECTION_INDEX: return pBody[ECHO_INDEX_AT] == BYTE(r.m_uSub);
    case ECHO_DAY: return DateTimeDate(GetWireU32(pBody + ECHO_DAY_AT)) == DateTimeDate(r.m_uValueA);
    case ECHO_NONE: break;
    }
    return true;
}

// The oldest request in flight, dead records passed over; null when none.
const RequestRecord* OldestInFlight()
{
    DropDeadHead();
    return g_uReqHead == g_uReqSend ? nullptr : &At(g_uReqHead);
}

} // namespace

const RequestRecord* FindAnswerOwner(BYTE byType, const BYTE* pBody, DWORD nLen, bool* pbInFlight)
{
    if (pbInFlight)
        *pbInFlight = false;
    const ANSWERECHO* pEcho = FindEcho(byType, pBody, nLen);
    const RequestRecord* pHead = OldestInFlight();
    if (pHead && IsAnswerOf(*pHead, byType, pEcho, pBody)) {
        if (pbInFlight)
            *pbInFlight = true;
        return pHead;
    }
    // Answers come in request order: one that is not the oldest's belongs to a request that
    // expired, the newest of its instrument among those that left the flight.
    for (DWORD u = g_uReqHead; pEcho && u != g_uReqOldest; u--) {
        if (IsAnswerOf(At(u - 1), byType, pEcho, pBody))
            return &At(u - 1);
    }
    return nullptr;
}

void NoteAnswerArrived()
{
    g_nReqExpiredInRow = 0;
}

void KeepAnswerOwnerAlive(BYTE byType)
{
    const RequestRecord* pHead = OldestInFlight();
    if (pHead && ExpectedAnswerType(pHead->m_byKind) == byType)
        At(g_uReqHead).m_uTick = GetTickCount();
}

bool IsLateAnswer(BYTE byType, const BYTE* pBody, DWORD nLen)
{
    if (nLen == 0)
        return false;
    // Another instrument's answer than the one awaited of its kind.
    const RequestRecord* pHead = OldestInFlight();
    const ANSWERECHO* pEcho = FindEcho(byType, pBody, nLen);
    if (pEcho && pHead && ExpectedAnswerType(pHead->m_byKind) == byType && !IsAnswerOf(*pHead, byType, pEcho, pBody))
        return true;
    const BYTE byFirst = pBody[0];
    NAMEDANSWER kind = byType == 15 && byFirst == 2 ? NAMED_NEWS_TEXT
        : byType == 16 && byFirst == 1              ? NAMED_NOTE_TEXT
        : byType == 101                             ? NAMED_RANKING
                                                    : NAMED_NONE;
    DWORD uNow = GetTickCount();
    while (g_nLate > 0 && uNow - g_aLate[0].uSent >= 2 * REQUEST_EXPIRY_MS)
        PopLate();
    for (int i = 0; kind != NAMED_NONE && i < g_nLate; i++) {
        if (g_aLate[i].kind == kind) {
            if (kind == NAMED_RANKING) {
                // A ranking shows its sort code and first instrument: an answer that shows a
                // ranking in flight better than the expired one is that one's. One that shows
                // both whole asked the same: it serves the one in flight, whichever it came for.
                const RANKINGECHO echo = RankingEchoOf(pBody, nLen);
                const int iLate = RankingFit(g_aLate[i].uColumn, g_aLate[i].bFirstKnown, g_aLate[i].first, echo);
                int iInFlight = -1;
                for (DWORD u = g_uReqHead; u != g_uReqSend; u++)
                    if (At(u).m_byKind == REQ_RANKING)
                        iInFlight = std::max(iInFlight, RankingFit(At(u), echo));
                if (iInFlight > iLate)
                    return false;
                if (iInFlight == RANKING_FIT_WHOLE) {
                    memmove(g_aLate + i, g_aLate + i + 1, sizeof(LATEANSWER) * size_t(g_nLate - i - 1));
                    g_nLate--;
                    return false;
                }
            }
            memmove(g_aLate + i, g_aLate + i + 1, sizeof(LATEANSWER) * size_t(g_nLate - i - 1));
            g_nLate--;
            // The answer may have been the oldest's of the kind in flight, whose own was lost:
            // were it awaited in its turn, it would take the next one's, and so on.
            for (DWORD u = g_uReqHead; u != g_uReqSend; u++) {
                if (At(u).m_byKind != REQ_DEAD && NamedAnswerOfRequest(At(u)) == kind) {
                    At(u).m_bAnswerTaken = 1;
                    break;
                }
            }
            return true;
        }
    }
    // A ranking of a sort that no ranking in flight asked for, while one expired, is that one's
    // also when it was not awaited: it is not taken for another's.
    if (g_bRankingExpired && uNow - g_uRankingExpiredSent >= 2 * REQUEST_EXPIRY_MS)
        g_bRankingExpired = 0;
    if (kind == NAMED_RANKING && g_bRankingExpired) {
        const RANKINGECHO echo = RankingEchoOf(pBody, nLen);
        bool bInFlight = false, bSort = false;
        for (DWORD u = g_uReqHead; u != g_uReqSend; u++) {
            if (At(u).m_byKind == REQ_RANKING) {
                bInFlight = true;
                bSort = bSort || RankingFit(At(u), echo) >= 2;
            }
        }
        return bInFlight && !bSort;
    }
    return false;
}

bool IsTickRequestPending(const char* szCode, WORD wMarket)
{
    return IsPending(REQ_TICKS, szCode, wMarket, true);
}

bool IsTodayTrendRequestPending(const char* szCode, WORD wMarket)
{
    return IsPending(REQ_TODAY_TREND, szCode, wMarket, true);
}

bool IsMinuteTickRequestPending(const char* szCode, WORD wMarket)
{
    return IsPending(REQ_MINUTE_TICKS, szCode, wMarket, false);
}

bool IsHistoryRequestPending(const char* szCode, WORD wMarket, DWORD uBarKind)
{
    return IsPending(REQ_BARS_INTRADAY, szCode, wMarket, false, &uBarKind);
}

namespace {

constexpr DWORD RANKING_LEAD_RECORD = 11;

} // namespace

RANKINGECHO RankingEchoOf(const BYTE* pBody, DWORD nLen)
{
    RANKINGECHO echo;
    if (!pBody || nLen == 0)
        return echo;
    echo.iCode = pBody[0];
    // The relative strength leads with a record of the market's first instrument.
    const DWORD nAt = 1 + (echo.iCode == SortCodeOfColumn(14) ? RANKING_LEAD_RECORD : 0);
    if (nLen >= nAt + 3) {
        echo.bFirst = true;
        echo.first = STKMS {pBody[nAt], GetWireU16(pBody + nAt + 1)};
    }
    return echo;
}

int FindSortRequest(const RANKINGECHO& echo, DWORD* puCookie, DWORD* puSerial)
{
    DWORD uAt = g_uReqSend;
    int iBest = -1;
    for (DWORD u = g_uReqHead; u != g_uReqSend; u++) {
        const RequestRecord& r = At(u);
        if (r.m_byKind != REQ_RANKING)
            continue;
        const int iFit = RankingFit(r, echo);
        if (iFit > iBest) {
            iBest = iFit;
            uAt = u;
        }
    }
    if (uAt == g_uReqSend)
        return -1;
    for (DWORD u = g_uReqHead; u != uAt; u++) {
        if (At(u).m_byKind == REQ_RANKING)
            At(u).m_byKind = REQ_DEAD;
    }
    const RequestRecord& r = At(uAt);
    *puCookie = r.m_uCookie;
    *puSerial = r.m_uValueC;
    return r.m_wTarget;
}

int FindNewsTextRequest()
{
    for (DWORD u = g_uReqHead; u != g_uReqSend; u++) {
        const RequestRecord& r = At(u);
        if (r.m_byKind == REQ_NEWS && r.m_uSub == 2)
            return int(r.m_uValueA);
    }
    return -1;
}

bool FindNoteTextRequest(char* szName)
{
    for (DWORD u = g_uReqHead; u != g_uReqSend; u++) {
        const RequestRecord& r = At(u);
        if (r.m_byKind == REQ_NOTE_TEXT) {
            memcpy(szName, r.m_szExtra, 16);
            return true;
        }
    }
    return false;
}
