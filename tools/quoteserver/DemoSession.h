// The trading day the loopback server plays, one for all its connections: each instrument's
// live record and the day's ticks and trend minutes, taken from the served tree and carried
// on by simulated trades at the instrument's own price step.
//
// When the tree holds the day the clock plays (the demo as run.sh serves it), the day follows
// the clock: every instrument trades a few times in each trading minute, the same trades
// whenever the server runs, so the day from the opening up to now is there at any hour and
// at every connection. A tree of another day (the tests' fixed trees) is carried on by the
// feeds instead: each round the instruments they watch may trade.
#pragma once

#include "include/DataStruct.h"
#include "include/systoolh.h"
#include "tools/quoteserver/LiveFeed.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

struct SESSIONMARKET {
    MarketInfo info;
    std::vector<NameTableRow> rows;
};

class CDemoSession {
public:
    CDemoSession(const std::string& sRoot, uint32_t uSeed, const LIVEFEEDOPTIONS& options);
    ~CDemoSession();
    CDemoSession(const CDemoSession&) = delete;
    CDemoSession& operator=(const CDemoSession&) = delete;

    // The served markets. The tree is read, and the clock starts, at the first call of any
    // operation.
    const std::vector<SESSIONMARKET>& Markets();

    // The server's clock: UTC minute of the day.
    int ServerMinute();
    // The clock moves on by nMinutes at once, its date with it (a later day's minutes).
    void AdvanceClock(int nMinutes);
    // A market's time: the feed's day, or the calendar day as the terminal takes it, with the
    // clock's minute.
    PackedDateTime MarketTime(int iMarket);

    // One round of a feed: the day is brought up to the clock; for a tree of another day the
    // watched instruments whose class trades now may trade (or refresh their order book).
    void Round(const std::vector<STKMS>& watched);

    // An instrument's current record and the number of its changes so far; false outside
    // the tables. The day is brought up to the clock first.
    bool Quote(int iMarket, int iRow, RealDataRecord* pReal, uint32_t* puChanges = nullptr);
    // The day's ticks (cumulative volumes) and trend (file header and points).
    bool Ticks(int iMarket, int iRow, std::vector<TickRecord>* pTicks);
    bool Trend(int iMarket, int iRow, TrendFileHeader* pHeader, std::vector<TrendRecord>* pPoints);
    // The base of the volume ratio: the previous day's volume; in markets of kinds 2 and 7
    // the previous day's open interest. In base units, as the records hold volumes.
    bool VolumeBase(int iMarket, int iRow, float* pBase);
    // The last price as it stood nMinutes trading minutes ago: at the end of the trading
    // minute that many before the latest one traded, the opening price in the day's first
    // minutes, the current price (or previous close) before a trade. The day is brought up
    // to the clock first.
    bool PriceBefore(int iMarket, int iRow, int nMinutes, DWORD* puPrice);

private:
    struct INSTRUMENT;
    struct TRADE;

    void Load(); // under the lock
    void LoadInstrument(int iMarket, int iRow, INSTRUMENT* pInst);
    // The computer's clock, in milliseconds since 1970 (UTC).
    int64_t ClockMs() const;
    // The clock's first minute with the computer's time at tNow (seconds since 1970).
    int StartMinute(int64_t tNow) const;
    int ServerMinuteLocked();
    int64_t DaysAdvancedLocked(int iOffset = 0) const;
    int MarketMinute(int iMarket);
    PackedDateTime CalendarDayLocked(int iMarket);
    bool TradesTodayLocked(int iMarket);
    INSTRUMENT* Find(int iMarket, int iRow);
    void Advance(); // under the lock
    // One instrument's trades only (each instrument's trades are its own): under the lock.
    void AdvanceOne(int iMarket, int iRow);
    // The instrument with the day loaded and its trades brought up to the clock, under the
    // lock; null outside the tables.
    const INSTRUMENT* CurrentLocked(int iMarket, int iRow);
    double MinuteFraction() const;
    void AdvanceInstrument(int iMarket, int iRow, INSTRUMENT& inst, int iMinute, double fFraction);
    void PlanMinute(int iMarket, int iRow, INSTRUMENT& inst, int iIndex);
    void FeedTrade(int iMarket, INSTRUMENT& inst, int iMinute);
    void ApplyTrade(int iMarket, INSTRUMENT& inst, const TRADE& trade);
    DWORD StepPrice(const INSTRUMENT& inst, double fMove) const;

    std::string m_sRoot;
    uint32_t m_uSeed;
    const LIVEFEEDOPTIONS& m_opt;
    std::mutex m_cs;
    bool m_bLoaded = false;
    bool m_bFollowsClock = false;
    PackedDateTime m_tDay = 0; // of the day's data
    std::chrono::steady_clock::time_point m_tStart;
    int m_iStartMinute = 0;
    int64_t m_iAdvancedMinutes = 0; // by AdvanceClock
    std::mt19937 m_rng;
    std::vector<SESSIONMARKET> m_aMarkets;
    std::vector<std::vector<std::unique_ptr<INSTRUMENT>>> m_aInstruments;
};
