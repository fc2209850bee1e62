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

RequestRecord g_aUnresolved[REQUEST_MAX_UNRESOLVED];
int g_nUnresolved;

namespace {

DWORD g_uSendNo; // the last send order given
// The answer under way: placed at its first part, its owner's send order (0 for none).
BYTE g_bAnswerPlaced;
DWORD g_uAnswerOwner;

RequestRecord& At(DWORD uPos)
{
    return g_aRequestRing[uPos % REQUEST_RING_SIZE];
}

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

bool IsNamedKind(const RequestRecord& r)
{
    return (r.m_byKind == REQ_NEWS && r.m_uSub == 2) || r.m_byKind == REQ_NOTE_TEXT || r.m_byKind == REQ_RANKING;
}

// Whether r's answer could not be told from o's by its type and echo: news texts and note
// texts echo nothing of their item, a ranking its sort code and first member.
bool Indistinguishable(const RequestRecord& r, const RequestRecord& o)
{
    if (!IsNamedKind(r) || o.m_byKind != r.m_byKind)
        return false;
    switch (r.m_byKind) {
    case REQ_NEWS: return o.m_uSub == r.m_uSub;
    case REQ_NOTE_TEXT: return true;
    default:
        if (SortCodeOfColumn(o.m_uSub) != SortCodeOfColumn(r.m_uSub))
            return false;
        return !(r.m_bFirstKnown && o.m_bFirstKnown)
            || (r.m_FirstStock.m_byMarket == o.m_FirstStock.m_byMarket && r.m_FirstStock.m_wRow == o.m_FirstStock.m_wRow);
    }
}

// The first request in flight or unresolved that r's answer could not be told from; null when
// none.
RequestRecord* OutstandingLike(const RequestRecord& r)
{
    for (int i = 0; i < g_nUnresolved; i++) {
        if (Indistinguishable(r, g_aUnresolved[i]))
            return &g_aUnresolved[i];
    }
    for (DWORD u = g_uReqHead; u != g_uReqSend; u++) {
        if (At(u).m_byKind != REQ_DEAD && Indistinguishable(r, At(u)))
            return &At(u);
    }
    return nullptr;
}

// Rule (d): the same news text, note text or ranking asked again by its requester while it is
// in flight or unresolved is merged into it; a ranking hands its serial to it, whose answer
// then reaches the view under it. (The view lays a ranking out on its own rows: only the same
// ask may take another's answer.)
bool MergeIntoOutstanding(const RequestRecord& r)
{
    RequestRecord* pOther = IsNamedKind(r) ? OutstandingLike(r) : nullptr;
    if (!pOther || !SameRequester(r, *pOther))
        return false;
    switch (r.m_byKind) {
    case REQ_NEWS: return r.m_uValueA == pOther->m_uValueA;
    case REQ_NOTE_TEXT: return strncmp(r.m_szExtra, pOther->m_szExtra, 16) == 0;
    default:
        if (r.m_uSub != pOther->m_uSub || r.m_wTarget != pOther->m_wTarget || r.m_uValueA != pOther->m_uValueA
            || r.m_uListSum != pOther->m_uListSum)
            return false;
        pOther->m_uValueC = r.m_uValueC;
        return true;
    }
}

// Named requests held back while one they could not be told from is in flight or unresolved,
// oldest first; they go out when it is answered or shown lost. A request is let in only while
// those in the ring and these leave room (EnqueueRequest), so each one held back has its place.
RequestRecord g_aParked[REQUEST_RING_SIZE];
int g_nParked;

void QueueRequest(const RequestRecord& rIn);

void Park(RequestRecord& r)
{
    g_aParked[g_nParked++] = r;
    r.m_pList = nullptr;
    r.m_byKind = REQ_DEAD;
}

// Queues again the parked requests that nothing outstanding holds back any longer, while the
// ring has room for them.
void Unpark()
{
    for (int i = 0; i < g_nParked && g_nReqCount < REQUEST_RING_SIZE;) {
        if (OutstandingLike(g_aParked[i])) {
            i++;
            continue;
        }
        RequestRecord r = g_aParked[i];
        memmove(g_aParked + i, g_aParked + i + 1, sizeof(RequestRecord) * size_t(g_nParked - i - 1));
        g_nParked--;
        QueueRequest(r);
        i = 0; // it may hold back others now
    }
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
    if (MergeIntoOutstanding(r))
        return MERGE_DROP;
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

bool IsAnswerOfRequest(BYTE byType)
{
    for (const KINDINFO& k : g_aKinds) {
        if (k.byAnswer == byType)
            return true;
    }
    return false;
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
    g_nUnresolved = 0;
    for (int i = 0; i < g_nParked; i++)
        ReleaseRequestList(g_aParked[i]);
    g_nParked = 0;
    g_bAnswerPlaced = 0;
    g_uAnswerOwner = 0;
}

void ForgetRecentAnswers()
{
    const DWORD uLongAgo = GetTickCount() - REQUEST_REPEAT_MS;
    for (DWORD u = g_uReqOldest; u != g_uReqHead; u++)
        At(u).m_uTick = uLongAgo;
}

namespace {

void RemoveUnresolved(int i)
{
    memmove(g_aUnresolved + i, g_aUnresolved + i + 1, sizeof(RequestRecord) * size_t(g_nUnresolved - i - 1));
    g_nUnresolved--;
}

// Moves the expired requests at the head to the unresolved, and passes the dead records among
// them, which were never sent and count as no request unanswered; true when a request expired.
// Their slots keep no record: they were not answered.
bool DropExpired()
{
    DropDeadHead();
    DWORD uNow = GetTickCount();
    bool bDropped = false;
    while (g_uReqHead != g_uReqSend && uNow - At(g_uReqHead).m_uTick >= REQUEST_EXPIRY_MS) {
        RequestRecord& r = At(g_uReqHead);
        if (r.m_byKind != REQ_DEAD) {
            if (g_nUnresolved == REQUEST_MAX_UNRESOLVED)
                RemoveUnresolved(0);
            g_aUnresolved[g_nUnresolved++] = r;
            r.m_byKind = REQ_DEAD;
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
    DropExpired();
    if (g_nReqCount + g_nParked >= REQUEST_RING_SIZE) {
        RequestRecord r = rIn;
        ReleaseRequestList(r);
        return;
    }
    QueueRequest(rIn);
}

namespace {

void QueueRequest(const RequestRecord& rIn)
{
    RequestRecord r = rIn;
    r.m_uSendNo = 0;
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

} // namespace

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
        if (IsNamedKind(r) && OutstandingLike(r)) {
            Park(r);
            r.m_uTick = GetTickCount();
            g_uReqSend++;
            continue;
        }
        r.m_uTick = GetTickCount();
        r.m_uSendNo = ++g_uSendNo;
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
    DropDeadHead();
}

namespace {

// Where an answer's body repeats its request: the market byte, the code field and, for some
// kinds, what else tells two requests of one instrument apart.
enum ECHODETAIL : BYTE { ECHO_NONE, ECHO_BAR_KIND, ECHO_INDEX, ECHO_SECTION, ECHO_DAY };
struct ANSWERECHO {
    BYTE byType;
    BYTE byMarketAt;
    BYTE byCodeAt;
    ECHODETAIL detail;
};
const ANSWERECHO g_aEchoes[] = {
    {10, 1, 2, ECHO_NONE}, {11, 0, 1, ECHO_NONE}, {12, 1, 2, ECHO_BAR_KIND}, {18, 0, 5, ECHO_NONE},
    {20, 1, 2, ECHO_NONE}, {31, 1, 2, ECHO_DAY}, {40, 0, 1, ECHO_INDEX}, {41, 0, 1, ECHO_SECTION},
    {102, 0, 1, ECHO_NONE},
};
constexpr DWORD ECHO_CODE_LEN = 8;
constexpr DWORD ECHO_INDEX_AT = 9;
constexpr DWORD ECHO_DAY_AT = 10;
constexpr DWORD RANKING_LEAD_RECORD = 11;

// Whether an instrument's echo (a body too short for it carries none) names r's.
bool EchoFits(const RequestRecord& r, const ANSWERECHO& e, const BYTE* pBody, DWORD nLen)
{
    if (nLen < DWORD(e.byCodeAt) + ECHO_CODE_LEN)
        return true;
    char szCode[ECHO_CODE_LEN + 1];
    memcpy(szCode, pBody + e.byCodeAt, ECHO_CODE_LEN);
    szCode[ECHO_CODE_LEN] = 0;
    // An echo that names no instrument of the market tables carries nothing to store, and
    // tells nothing.
    if (!FindRowByCodeAt(szCode, pBody[e.byMarketAt]))
        return true;
    if (pBody[e.byMarketAt] != r.m_wTarget || GbkStrICmp(szCode, r.m_szCode) != 0)
        return false;
    switch (e.detail) {
    case ECHO_BAR_KIND: return pBody[0] == BYTE(r.m_uSub);
    case ECHO_INDEX: return nLen <= ECHO_INDEX_AT || pBody[ECHO_INDEX_AT] == BYTE(r.m_uValueA);
    case ECHO_SECTION: return nLen <= ECHO_INDEX_AT || pBody[ECHO_INDEX_AT] == BYTE(r.m_uSub);
    case ECHO_DAY:
        return nLen < ECHO_DAY_AT + 4 || DateTimeDate(GetWireU32(pBody + ECHO_DAY_AT)) == DateTimeDate(r.m_uValueA);
    case ECHO_NONE: break;
    }
    return true;
}

// A ranking answer shows its sort code and, with a record, its first member (the relative
// strength leads with a record of the market's first instrument).
bool RankingFits(const RequestRecord& r, const BYTE* pBody, DWORD nLen)
{
    if (nLen == 0)
        return true;
    const int iCode = pBody[0];
    if (SortCodeOfColumn(r.m_uSub) != iCode)
        return false;
    const DWORD nAt = 1 + (iCode == SortCodeOfColumn(14) ? RANKING_LEAD_RECORD : 0);
    if (!r.m_bFirstKnown || nLen < nAt + 3)
        return true;
    return r.m_FirstStock.m_byMarket == pBody[nAt] && r.m_FirstStock.m_wRow == GetWireU16(pBody + nAt + 1);
}

// Whether the answer can be r's: its type, and every echo it carries (none without a body).
bool AnswerFits(const RequestRecord& r, BYTE byType, const BYTE* pBody, DWORD nLen)
{
    if (r.m_byKind == REQ_DEAD)
        return false;
    if (byType == ANSWER_ERROR)
        return true;
    if (ExpectedAnswerType(r.m_byKind) != byType)
        return false;
    if (!pBody || nLen == 0)
        return true;
    for (const ANSWERECHO& e : g_aEchoes) {
        if (e.byType == byType)
            return EchoFits(r, e, pBody, nLen);
    }
    switch (byType) {
    case 6: return pBody[0] == r.m_wTarget;
    case 15: return pBody[0] == BYTE(r.m_uSub);
    case 16:
        if (pBody[0] != (r.m_byKind == REQ_NOTE_TEXT ? 1 : 0))
            return false;
        return r.m_byKind == REQ_NOTE_TEXT || nLen < 2 || pBody[1] == BYTE(r.m_wTarget);
    case 101: return RankingFits(r, pBody, nLen);
    default: return true;
    }
}

// A request whose answer is proved lost: the news headlines of the start-up fetch end with it.
void LoseRequest(const RequestRecord& r)
{
    if (IsNewsList(r) && g_NewsIndex.m_bListPending) {
        g_NewsIndex.m_bListPending = 0;
        PostMessage(g_hNoticeWindow, UM_INFO_ARRIVED, 0xF0000, 0);
    }
}

// The request of that send order: among the unresolved (*piUnresolved its index) or in
// flight (*piUnresolved -1); null when gone.
RequestRecord* FindSent(DWORD uSendNo, int* piUnresolved)
{
    *piUnresolved = -1;
    if (uSendNo == 0)
        return nullptr;
    for (int i = 0; i < g_nUnresolved; i++) {
        if (g_aUnresolved[i].m_uSendNo == uSendNo) {
            *piUnresolved = i;
            return &g_aUnresolved[i];
        }
    }
    for (DWORD u = g_uReqHead; u != g_uReqSend; u++) {
        if (At(u).m_byKind != REQ_DEAD && At(u).m_uSendNo == uSendNo)
            return &At(u);
    }
    return nullptr;
}

} // namespace

const RequestRecord* PlaceAnswer(BYTE byType, const BYTE* pBody, DWORD nLen)
{
    g_bAnswerPlaced = 1;
    g_uAnswerOwner = 0;
    if (byType != ANSWER_ERROR && !IsAnswerOfRequest(byType))
        return nullptr;
    DropDeadHead();
    int iOwner = -1;
    // An error answer echoes nothing: it matches every request, so it is the first one's and
    // shows none lost. (Were it a later one's, the first's answer is lost and never comes, and
    // the later one waits until an answer of a request sent after it shows it lost.)
    for (int i = 0; i < g_nUnresolved && iOwner < 0; i++) {
        if (AnswerFits(g_aUnresolved[i], byType, pBody, nLen))
            iOwner = i;
    }
    DWORD uOwner = g_uReqSend;
    for (DWORD u = g_uReqHead; iOwner < 0 && u != g_uReqSend && uOwner == g_uReqSend; u++) {
        if (AnswerFits(At(u), byType, pBody, nLen))
            uOwner = u;
    }
    if (iOwner < 0 && uOwner == g_uReqSend)
        return nullptr;
    // Answers come in order: the requests sent before the owner lost theirs.
    const int nLost = iOwner < 0 ? g_nUnresolved : iOwner;
    for (int i = 0; i < nLost; i++)
        LoseRequest(g_aUnresolved[i]);
    memmove(g_aUnresolved, g_aUnresolved + nLost, sizeof(RequestRecord) * size_t(g_nUnresolved - nLost));
    g_nUnresolved -= nLost;
    for (DWORD u = g_uReqHead; iOwner < 0 && u != uOwner; u++) {
        if (At(u).m_byKind != REQ_DEAD) {
            LoseRequest(At(u));
            At(u).m_byKind = REQ_DEAD;
        }
    }
    DropDeadHead();
    const RequestRecord* pOwner = iOwner < 0 ? &At(g_uReqHead) : &g_aUnresolved[0];
    g_uAnswerOwner = pOwner->m_uSendNo;
    return pOwner;
}

const RequestRecord* AnswerOwner()
{
    int iUnresolved;
    return g_bAnswerPlaced ? FindSent(g_uAnswerOwner, &iUnresolved) : nullptr;
}

int CompleteRequest(const FrameHeader& head, RequestRecord* pDone)
{
    if (pDone)
        pDone->m_byKind = REQ_DEAD;
    if (!g_bAnswerPlaced)
        (void)PlaceAnswer(head.m_byType, nullptr, 0);
    int iUnresolved;
    RequestRecord* pOwner = FindSent(g_uAnswerOwner, &iUnresolved);
    g_bAnswerPlaced = 0;
    g_uAnswerOwner = 0;
    DropDeadHead();
    if (!pOwner) {
        PumpRequests();
        Unpark(); // the answer may have shown requests lost
        return 0;
    }
    RequestRecord r = *pOwner;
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
        // Whatever ran meanwhile may have moved the owner.
        pOwner = FindSent(r.m_uSendNo, &iUnresolved);
        if (!pOwner) {
            PumpRequests();
            return 0;
        }
    }
    r.m_uTick = GetTickCount();
    if (t == 15 && IsNewsList(r) && r.m_wTarget == 0 && r.m_uValueB == 0)
        iResult = 1;
    if (pDone)
        *pDone = r;
    g_nReqExpiredInRow = 0;
    if (iUnresolved >= 0) {
        RemoveUnresolved(iUnresolved);
    } else {
        // The owner of an answer in flight is the oldest there (those before it were lost).
        pOwner->m_uTick = r.m_uTick;
        g_uReqHead++;
        g_nReqCount--;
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
    Unpark();
    return iResult;
}

void NoteAnswerArrived()
{
    g_nReqExpiredInRow = 0;
}

void KeepAnswerOwnerAlive(BYTE byType)
{
    int iUnresolved;
    RequestRecord* pOwner = g_bAnswerPlaced ? FindSent(g_uAnswerOwner, &iUnresolved) : nullptr;
    if (!g_bAnswerPlaced) {
        DropDeadHead();
        if (g_uReqHead != g_uReqSend && ExpectedAnswerType(At(g_uReqHead).m_byKind) == byType)
            pOwner = &At(g_uReqHead);
    }
    if (pOwner)
        pOwner->m_uTick = GetTickCount();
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

int FindSortRequest(DWORD* puCookie, DWORD* puSerial)
{
    for (DWORD u = g_uReqHead; u != g_uReqSend; u++) {
        const RequestRecord& r = At(u);
        if (r.m_byKind == REQ_RANKING) {
            *puCookie = r.m_uCookie;
            *puSerial = r.m_uValueC;
            return r.m_wTarget;
        }
    }
    return -1;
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
