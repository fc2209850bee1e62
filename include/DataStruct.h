// Records of the market data: the rows of the market tables and the records of the cache
// files and of the market configuration. Every record is little-endian and packed exactly
// as it is stored; prices are integers over the instrument's price divisor. (The cycle
// codes of bar series are with the settings, dio/UtilData.h.)
#pragma once

#include "include/systoolh.h"
#include "platform/core/PlatTypes.h"

#include <limits>

constexpr int MAX_MARKETS = 48;
constexpr int MAX_CLASSES = 15; // instrument classes of a market
constexpr int MAX_PERIODS = 4; // trading periods of a class
constexpr int BROKER_QUEUE_LEN = 40;

#pragma pack(push, 1)

// Packed three-byte instrument reference of request bodies and subscription lists.
struct STKMS {
    BYTE m_byMarket;
    WORD m_wRow;
};

// One row of a market's name table, and the record of the name-table file.
struct NameTableRow {
    BYTE m_byMarket;
    BYTE m_byClass;
    char m_szCode[7];
    char m_szName[9]; // GBK
    DWORD m_uPriceDivisor;
    DWORD m_uVolumeUnit; // 0 counts as 1
    BYTE m_byDecimals;
    BYTE m_byReserved1;
    WORD m_wRow;
    BYTE m_abReserved2[2];
};

// The divisor of a row's price integers; 0 (a damaged table) counts as 1.
inline DWORD PriceDivisorOf(const NameTableRow& row)
{
    return row.m_uPriceDivisor ? row.m_uPriceDivisor : 1;
}

// The code handed to trading programs; not always terminated within its seven bytes.
struct TradeCodeRow {
    char m_szCode[7];
};

// One instrument class of a market: its trading periods of the day.
struct MarketClassInfo {
    BYTE m_bNoOrderBook;
    char m_szName[9]; // GBK
    BYTE m_byPeriodCount; // 1..4
    WORD m_awOpen[MAX_PERIODS]; // minute of day
    WORD m_awClose[MAX_PERIODS]; // minute of day, exclusive
    BYTE m_abReserved1[65];
    WORD m_wMinuteIndex; // recomputed in memory
    WORD m_wTradingMinutes; // recomputed in memory
    BYTE m_abReserved2[2];
    WORD m_wDayStart; // a new trading day is in force two minutes after it
    BYTE m_abReserved3[2];
};

// One market of the market configuration file.
struct MarketInfo {
    BYTE m_byReserved1;
    BYTE m_byKind;
    char m_szName[15]; // GBK
    char m_szCode[9]; // names the market's data folder
    char m_szExt[11]; // extension of the name-table and snapshot files
    int16_t m_sHourOffset; // market time minus server time, in hours
    WORD m_wCapacity;
    WORD m_wClassCount;
    MarketClassInfo m_aClasses[MAX_CLASSES];
    BYTE m_abReserved2[17];
};

struct PriceLevel {
    DWORD m_uPrice;
    float m_fVolume;
};

// The live snapshot of one instrument, and the record of the snapshot file.
struct RealDataRecord {
    DWORD m_uPrevClose; // previous settlement for futures
    DWORD m_uOpen;
    DWORD m_uHigh;
    DWORD m_uLow;
    DWORD m_uLast; // 0: no trade yet
    float m_fVolume; // cumulative
    float m_fAmount; // cumulative amount, or open interest (by market kind)
    float m_fLastVolume;
    float m_fQuickChange; // percent; QUICK_CHANGE_UNFILLED until a refresh fills it
    DWORD m_uChangeTime; // local: second bits 0-5, minute 6-11, hour 12-16
    PriceLevel m_aBid[5];
    PriceLevel m_aAsk[5];
    DWORD m_uSettle;
};

// The fast change of a record cleared and not filled since: no number, which no refresh
// stores, so that boards show nothing rather than a change of 0.
constexpr float QUICK_CHANGE_UNFILLED = std::numeric_limits<float>::quiet_NaN();
inline bool QuickChangeFilled(const RealDataRecord& r)
{
    return r.m_fQuickChange == r.m_fQuickChange;
}

// The last five prices and first bid and ask prices, newest first.
struct RecentPricesRow {
    DWORD m_auPrice[5];
    DWORD m_auBid[5];
    DWORD m_auAsk[5];
};

// Reference values of an instrument from the quote-snapshot answer.
struct SnapshotRow {
    BYTE m_bFilled;
    BYTE m_bySide; // 0 long, else short
    DWORD m_uBalance;
    DWORD m_uLongStop;
    DWORD m_uLongProfit;
    DWORD m_uShortStop;
    DWORD m_uShortCover;
    float m_fVolumeBase; // base of the volume ratio; previous open interest in kinds 2 and 7
};

struct BrokerQueueEntry {
    BYTE m_byFlag; // 0: a broker number; else a price level marker
    WORD m_wValue;
};

struct BrokerQueueRow {
    WORD m_wBidCount;
    WORD m_wAskCount;
    BrokerQueueEntry m_aBid[BROKER_QUEUE_LEN];
    BrokerQueueEntry m_aAsk[BROKER_QUEUE_LEN];
};

// One trade of the day (".tik", ".nnt").
struct TickRecord {
    PackedDateTime m_tTime;
    DWORD m_uPrice;
    float m_fVolume; // cumulative in files
    float m_fAmount; // cumulative amount, or open interest
    BYTE m_bySide; // 0 at the ask, 1 at the bid
    BYTE m_abReserved[3];
};

// Header of the day's trend file (".trd").
struct TrendFileHeader {
    float m_fAskVolume;
    float m_fBidVolume;
    DWORD m_uPrevClose;
    float m_fPrevAmount; // the amount field before the first point
};

// One minute of the day's trend; point 0 is the opening point.
struct TrendRecord {
    DWORD m_uPrice;
    float m_fVolume; // cumulative
    float m_fAmount; // cumulative amount, or open interest
    float m_fPriceVolume; // cumulative price x volume
    DWORD m_uOpen;
    DWORD m_uHigh;
    DWORD m_uLow;
};

// One minute of a past day's trend (".trn" blocks and downloaded days).
struct TrendDayPoint {
    DWORD m_uPrice;
    float m_fVolume; // of the minute
    float m_fAmount; // of the minute, or open interest
};

// One bar of the bar files, stamped with its end time.
struct BarRecord {
    PackedDateTime m_tTime;
    DWORD m_uClose;
    DWORD m_uOpen;
    DWORD m_uHigh;
    DWORD m_uLow;
    float m_fVolume;
    float m_fAmount; // amount, or open interest
    DWORD m_uSettle;
};

#pragma pack(pop)

static_assert(sizeof(STKMS) == 3);
static_assert(sizeof(NameTableRow) == 32);
static_assert(sizeof(TradeCodeRow) == 7);
static_assert(sizeof(MarketClassInfo) == 102);
static_assert(sizeof(MarketInfo) == 1590);
static_assert(sizeof(RealDataRecord) == 124);
static_assert(sizeof(RecentPricesRow) == 60);
static_assert(sizeof(SnapshotRow) == 26);
static_assert(sizeof(BrokerQueueRow) == 244);
static_assert(sizeof(TickRecord) == 20);
static_assert(sizeof(TrendFileHeader) == 16);
static_assert(sizeof(TrendRecord) == 28);
static_assert(sizeof(TrendDayPoint) == 12);
static_assert(sizeof(BarRecord) == 32);
