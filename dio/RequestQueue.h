// The request ring of the history client: at most two requests in flight, answers complete
// the oldest, unanswered requests expire after 20 s, repeats merge away, and a requester's
// newer request replaces its older unsent one. Completed records stay until overwritten so
// that some kinds are not asked again at once.
//
// Which request an answer belongs to, one rule for every kind:
// (a) A request that expires leaves the two in flight but stays unresolved, apart from the
//     answered records, until an answer is placed with it or an answer of a request sent
//     after it arrives (answers come in order: its own is then lost). Answered records are
//     never owners.
// (b) An answer belongs to the first request in send order, the unresolved ones and then
//     those in flight, whose answer type and every echo the answer carries (instrument, bar
//     kind, index, day, sub-code, a ranking's sort code and first member; never the u32 at
//     offset 10) match; the ones before it lost theirs. An error answer echoes nothing: it
//     matches any, so it is the first one's (the oldest unresolved, else the oldest in flight),
//     and shows none lost.
// (c) Only answers placed with a request of its key write a day file (ticks, trend, F10 index
//     rows), the first unresolved one first: while that one is unresolved the file still holds
//     what it found (or less, deleted since), so a repeat asks from that request's start.
// (d) A news text, note text or ranking is not sent while one its answer could not be told
//     from is in flight or unresolved: the same item asked again by its requester is merged
//     into that one (a ranking hands over its serial), another waits until that one is
//     answered or shown lost. Those waiting count against the ring's size, and none is dropped.
// (e) A day answer's parts are written at the owner's start, then behind the answer's own
//     previous part, over the same records or on at the end: a day file only grows. A file
//     that no longer reaches there (deleted since) takes nothing more; the day is asked again.
// An answer stored where or under the name its request says, that no request can own, changes
// nothing. Every answer counts as heard from the server.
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
constexpr int REQUEST_MAX_UNRESOLVED = 16; // expired requests whose answers may still come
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
    // Set by the ring when the record is sent: the send order, 0 while unsent.
    DWORD m_uSendNo;
    // REQ_RANKING: the first instrument asked about (the list's first, or the block's first
    // member), which the answer's first record names; m_bFirstKnown 0 when there is none.
    STKMS m_FirstStock;
    BYTE m_bFirstKnown;
    // REQ_RANKING: a checksum of the members asked about (0 for a block), which tells two asks
    // of one view apart where their answers cannot.
    DWORD m_uListSum;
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
// The unresolved requests, in send order (rule (a) above).
extern RequestRecord g_aUnresolved[REQUEST_MAX_UNRESOLVED];
extern int g_nUnresolved;

// Refused (silently, its list released) when the ring's size is taken by the requests in
// flight, queued and waiting under rule (d).
void EnqueueRequest(const RequestRecord& r);
void PumpRequests();
// Drops the requests in flight that went unanswered for REQUEST_EXPIRY_MS, then sends the
// queued ones that may go out in their place. EnqueueRequest runs it, and so does the
// housekeeping timer's look at the connection, so that requests expire with nothing new asked.
void ExpireRequests();
// Places an answer (rule (b)) at its first part: the requests before its owner leave the
// flight or the unresolved as lost. Returns the owner, null when the answer has none (then
// nothing of it is stored); an answer of a type no request asks for (21, 33) proves nothing.
// Valid until the queue changes; AnswerOwner finds it again until the answer completes.
const RequestRecord* PlaceAnswer(BYTE byType, const BYTE* pBody, DWORD nLen);
const RequestRecord* AnswerOwner();
// Finishes the placed answer's owner (placing the answer by its type when it was not placed)
// and copies it to *pDone when given (kind REQ_DEAD when nothing was finished); the next
// request in flight, whose answer begins only then, counts its time to live from now. An
// error answer tells the main window of a news list's end or a trend day without data. 1 when
// it answered the newer news headlines of all types (the caller asks for the next page).
int CompleteRequest(const FrameHeader& head, RequestRecord* pDone = nullptr);
// The last part of an answer arrived, a late one too: the server is alive, and the count of
// requests expired in a row starts again.
void NoteAnswerArrived();
// A part of an answer of this type arrived: its owner, when in flight (without a placed
// answer the oldest in flight of its kind), counts its time to live from now, so that a long
// answer on a slow line does not expire it on the way.
void KeepAnswerOwnerAlive(BYTE byType);
void ResetRequestQueue();
void ReleaseRequestList(RequestRecord& r);
// The requests answered so far count as answered long ago: none keeps its repeat from going
// out (what their answers wrote may be gone).
void ForgetRecentAnswers();

// The answer type that completes a request kind; 0 for a kind that is not queued.
BYTE ExpectedAnswerType(BYTE byKind);
// Whether some request kind is answered by this type (the error answer and the server's own
// pushes are not).
bool IsAnswerOfRequest(BYTE byType);

bool IsTickRequestPending(const char* szCode, WORD wMarket);
bool IsTodayTrendRequestPending(const char* szCode, WORD wMarket);
bool IsMinuteTickRequestPending(const char* szCode, WORD wMarket);
bool IsHistoryRequestPending(const char* szCode, WORD wMarket, DWORD uBarKind);
// The first ranking in flight: its cookie and serial; returns its flag (m_wTarget), -1 when none.
int FindSortRequest(DWORD* puCookie, DWORD* puSerial);
int FindNewsTextRequest();
bool FindNoteTextRequest(char* szName);

// The pair a trend-day error answer hands to the notice window.
struct TRENDDAYNOTICE {
    STKPTR stock;
    PackedDateTime tDay;
};
