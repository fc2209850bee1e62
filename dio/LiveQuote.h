// The live quote application: 128-byte items of the real-time feed applied to the market
// tables. A quote item overwrites the instrument's live snapshot, keeps its recent prices,
// and is reported through a slot of the quote-change ring and a UM_FRAME_NOTIFY sent to the
// notice window; other items carry the server's clock, news headlines, advice records and the
// signal that real-time messages wait.
#pragma once

#include "dio/StockRef.h"
#include "include/DataStruct.h"

class TMarketData;

#pragma pack(push, 1)
// One item of a quote frame, as the wire has it. A news notice reuses it: byte 0 the market
// count + 1, byte 1 the news type, bytes 2-5 the id, 6-9 the time, a title from byte 10. An
// advice notice carries a 108-byte advice record at byte 6.
struct RealDataItem {
    WORD m_wMarket; // byte 0 also tells the notice kind
    WORD m_wRow; // a quote's row below 10000, an advice notice's row + 10000, a server time's minute
    BYTE m_abHead[32]; // RealDataRecord bytes 0-31
    BYTE m_abLevels[80]; // RealDataRecord bytes 40-119
    char m_szCode[8]; // empty with market 0: a server-time item
    DWORD m_uSettle;
};
#pragma pack(pop)
static_assert(sizeof(RealDataItem) == 128);

enum : int {
    RT_ITEM_LEN = 128,
    RT_ADVICE_ROW = 10000,
    RT_NEWS_TITLE_AT = 10,
    RT_ADVICE_AT = 6,
    ADVICE_RECORD_LEN = 108,
};

// Change flags of a quote notice.
enum : DWORD {
    QC_LAST = 0x0001,
    QC_CURVOL = 0x0002,
    QC_BID1 = 0x0008,
    QC_ASK1 = 0x0010,
    QC_BIDVOL1 = 0x0020,
    QC_ASKVOL1 = 0x0040,
    QC_VOLUME = 0x0080,
    QC_TRADE = 0x0100,
    QC_AT_ASK = 0x0200,
    QC_AT_BID = 0x0400,
    QC_PRECLOSE = 0x0800,
    QC_BIDS = 0x1000,
    QC_ASKS = 0x2000,
    QC_BIDVOLS = 0x4000,
    QC_ASKVOLS = 0x8000,
};

// One slot of the quote-change ring.
struct _mqapp_pkg_ {
    WORD m_wReserved1;
    WORD m_wReserved2;
    STKPTR m_stock;
    DWORD m_auReserved[9];
    DWORD m_uFlags;
};
static_assert(sizeof(_mqapp_pkg_) == 48);

enum : int { QUOTE_RING_SIZE = 2048 };

// Notices to the notice window.
enum : UINT {
    UM_FRAME_NOTIFY = WM_USER + 1002,
    UM_NEWS_FLASH = WM_USER + 1523, // sent; lParam a NewsIndexRecord, valid inside the call
};
enum : WPARAM {
    NOTIFY_SERVER_TIME = 2, // posted; lParam the server's minute of the (UTC) day
    // Posted after the first server time after the computer's clock when it judges the day
    // files stamped by that clock otherwise, or moved a class's trading day.
    NOTIFY_CLOCK_SET = 3,
    NOTIFY_QUOTE_CHANGED = 0x10005, // sent; lParam the ring slot
};
// UM_INFO_ARRIVED of an advice notice (answer type 33); lParam the packed STKPTR.
constexpr WPARAM INFO_ADVICE = WPARAM(33) << 16;

// The ring: a slot is rewritten 2048 quote items later, so a receiver of the sent notice
// reads (or copies) it inside the call.
extern _mqapp_pkg_ g_aQuoteNotices[QUOTE_RING_SIZE];
extern int g_nPkgIndex; // the next slot written
// Tick count of the last server-time item that moved the clock (never 0 once set), and
// whether the clock has passed 23:00 since the date last rolled.
extern DWORD g_dwServerTimeTick;
extern int g_bLateEvening;

// A server-time item: the server's (UTC) minute of the day.
void ApplyServerTime(int iMinute);
// The market's clock to the second: its "today" and, in *pSecond, the seconds since the
// server's clock last moved (a minute more once a whole minute passed without a server-time
// item; 0 while the clock is the computer's).
PackedDateTime MarketClock(const TMarketData* pMarket, unsigned* pSecond);
// Sets every class's current trading-minute index from the market's current minute.
void UpdateClassMinutes(TMarketData* pMarket);
