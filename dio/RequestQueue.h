// The request ring of the history client: at most two requests in flight, answers complete
// the oldest, unanswered requests expire after 20 s, repeats merge away, and a requester's
// newer request replaces its older unsent one. Completed records stay until overwritten so
// that some kinds are not asked again at once and the dispatcher can look a request up.
#pragma once

#include "dio/StockRef.h"
#include "include/DataStruct.h"
#include "include/QuoteFrame.h"

// Request kinds.
enum : BYTE {
    REQ_DEAD = 0,
    REQ_NAME_TABLE = 3,
    REQ_BARS_INTRADAY = 6,
    REQ_BARS_DAY = 7,
    REQ_NEWS = 9,
    REQ_TODAY_TREND = 10,
    REQ_MINUTE_TICKS = 11,
    REQ_WEIGHTS = 13,
    REQ_TICKS = 14,
    REQ_BROKER_QUEUE = 16,
    REQ_LOGIN = 17,
    REQ_VERSION = 21,
    REQ_SYS_MSG = 22,
    REQ_RT_MSG = 23,
    REQ_RANKING = 25,
    REQ_NOTES_LIST = 26,
    REQ_NOTE_TEXT = 27,
    REQ_SNAPSHOTS = 28,
    REQ_PASSWORD = 29,
    REQ_MARKET_CONFIG = 30,
    REQ_TIME_ZONES = 31,
    REQ_TREND_DAY = 33,
    REQ_TRADE_CODES = 34,
    REQ_F10_INDEX = 35,
    REQ_F10_TEXT = 36,
};

constexpr int REQUEST_RING_SIZE = 256;
constexpr DWORD REQUEST_EXPIRY_MS = 20000;
constexpr DWORD REQUEST_REPEAT_MS = 1000;
constexpr int REQUEST_MAX_IN_FLIGHT = 2;
constexpr int REQUEST_MAX_LIST = 256;
constexpr int REQUEST_MAX_LATE = 16; // expired requests whose answers are still awaited
// This many requests expiring one after the other, none answered in between, mean a
// connection that no longer answers. At most two are in flight, so it takes two rounds of
// unanswered requests, 40 s at least.
constexpr int REQUEST_EXPIRED_IN_ROW_LIMIT = 3;

struct RequestRecord {
    BYTE m_byKind; // REQ_DEAD marks a dead record
    DWORD m_uSub; // bar kind, news sub-request, ranking column, F10 index, note number...
    WORD m_wReserved;
    WORD m_wTarget; // market; news type; notes list; ranking: 1 = a board's fast-change column
    char m_szCode[12]; // instrument code; the new password for REQ_PASSWORD
    DWORD m_uValueA;
    DWORD m_uValueB;
    DWORD m_uValueC; // ranking: the requester's serial number
    char m_szExtra[80]; // note file name, F10 section name
    DWORD m_uCookie; // requester identity, 0 for none
    DWORD m_uTick; // when last sent or completed
    // Owned by the ring from the moment the record is queued: REQ_SNAPSHOTS an EArray<STKMS>*,
    // REQ_RANKING a guarded-heap array of m_uValueA STKMS entries (null: rank market block
    // m_uValueA). Released exactly once: when sent, merged away or refused.
    void* m_pList;
    // Kept by the ring: an answer that came while it was in flight was taken for an expired
    // request's late one, so when it expires in its turn, no late answer is awaited for it.
    BYTE m_bAnswerTaken;
    // REQ_RANKING: the first instrument asked about (the list's first, or the block's first
    // member), which the answer's first record names; m_bFirstKnown 0 when there is none.
    STKMS m_FirstStock;
    BYTE m_bFirstKnown;
};

// What a ranking answer shows of its request: the sort code its first byte echoes (-1 for
// none) and, when its first part holds one, the instrument of its first record.
struct RANKINGECHO {
    int iCode = -1;
    bool bFirst = false;
    STKMS first {};
};

// Ring positions are running counts; a record's slot is its position modulo the ring size.
// g_uReqOldest <= g_uReqHead <= g_uReqSend <= g_uReqWrite: [oldest, head) completed,
// [head, send) in flight oldest first, [send, write) queued.
extern RequestRecord g_aRequestRing[REQUEST_RING_SIZE];
extern DWORD g_uReqOldest;
extern DWORD g_uReqHead;
extern DWORD g_uReqSend;
extern DWORD g_uReqWrite;
extern int g_nReqCount; // in flight and queued
// Requests expired since the last answer came (reset by a login).
extern int g_nReqExpiredInRow;

void EnqueueRequest(const RequestRecord& r);
void PumpRequests();
// Drops the requests in flight that went unanswered for REQUEST_EXPIRY_MS, then sends the
// queued ones that may go out in their place. EnqueueRequest runs it, and so does the
// housekeeping timer's look at the connection, so that requests expire with nothing new asked.
void ExpireRequests();
// Finishes the oldest request in flight when the answer's type is its wire type or the error
// answer, and copies it to *pDone when given (kind REQ_DEAD when nothing was finished); the
// next request in flight, whose answer begins only then, counts its time to live from now. 1
// when it answered the newer news headlines of all types (the caller asks for the next
// page), else 0.
int CompleteRequest(const FrameHeader& head, RequestRecord* pDone = nullptr);
// The last part of an answer arrived, a late one too: the server is alive, and the count of
// requests expired in a row starts again.
void NoteAnswerArrived();
// A part of an answer of this type arrived: the oldest request in flight, when the answer is
// its kind's, counts its time to live from now, so that a long answer on a slow line does not
// expire it on the way.
void KeepAnswerOwnerAlive(BYTE byType);
// The request an answer of this type answers. An answer that names its instrument (ticks,
// trend, bars, weights, F10, broker queues) is its instrument's, and its bar kind's, F10
// index's or day's where the request has one; others belong to the oldest request of their
// kind. The oldest request in flight when it is that one (*pbInFlight true); else the request
// of the instrument that expired before this answer came, while the ring still holds it
// (*pbInFlight false); null when there is none. A body too short to name an instrument, or
// naming none of the market tables, is taken as naming none. Valid until the queue changes.
const RequestRecord* FindAnswerOwner(BYTE byType, const BYTE* pBody = nullptr, DWORD nLen = 0,
                                     bool* pbInFlight = nullptr);

// An expired request may still be answered; its answer comes before those of the requests sent
// after it and must not be taken for theirs. IsLateAnswer, at an answer's first part, tells
// whether it is such a late answer: one that names another instrument than the oldest request
// in flight of its kind, or a news text, note text or ranking while such a request expired
// (that request is then forgotten, and the oldest of the kind in flight, whose answer this may
// have been, is not awaited when it expires), or a ranking of a sort that no ranking in flight
// asked for while a ranking expired. A late answer completes nothing.
bool IsLateAnswer(BYTE byType, const BYTE* pBody, DWORD nLen);
void ResetRequestQueue();
void ReleaseRequestList(RequestRecord& r);
// The requests answered so far count as answered long ago: none keeps its repeat from going
// out (what their answers wrote may be gone).
void ForgetRecentAnswers();

// The answer type that completes a request kind; 0 for a kind that is not queued.
BYTE ExpectedAnswerType(BYTE byKind);

bool IsTickRequestPending(const char* szCode, WORD wMarket);
bool IsTodayTrendRequestPending(const char* szCode, WORD wMarket);
bool IsMinuteTickRequestPending(const char* szCode, WORD wMarket);
bool IsHistoryRequestPending(const char* szCode, WORD wMarket, DWORD uBarKind);
// The ranking in flight a ranking answer is for: its cookie and serial; returns its flag
// (m_wTarget), -1 when no ranking is in flight. The first one in flight, unless the echo shows
// a later one to be it (that one's sort code, or that one's first instrument, where the
// first's differs). Answers come in request order, so the rankings sent before that one lost
// theirs: they leave the flight.
int FindSortRequest(const RANKINGECHO& echo, DWORD* puCookie, DWORD* puSerial);
// The echo of a ranking answer's first part.
RANKINGECHO RankingEchoOf(const BYTE* pBody, DWORD nLen);
int FindNewsTextRequest();
bool FindNoteTextRequest(char* szName);

// The pair a trend-day error answer hands to the notice window.
struct TRENDDAYNOTICE {
    STKPTR stock;
    PackedDateTime tDay;
};
