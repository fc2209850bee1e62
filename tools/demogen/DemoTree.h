// The demo installation tree: market configuration and time zones in "..\cfg", and in
// "..\data" a Shanghai and a Shenzhen stock market (an index and a few hundred shares with
// GBK names), a futures market with contracts of three exchanges, and as market 3 (the one
// the terminal takes trade codes for) futures that can be ordered: each contract has the
// code the trading programs know it by. Each instrument has a
// year of day bars, 60-minute, 5-minute and 1-minute bars of recent days, past days' minute
// trends, and, on a trading day, today's trend and ticks up to "now"; every market has its
// snapshot file. Prices follow a random walk within each day's sessions and price limits.
// Every record holds volumes (and open interest) in the instrument's base units, shares for
// stocks: the volume unit of its name row (100) turns them into hands where they are shown.
// The same seed and "now" give the same bytes.
// A tree without every demo market, or without a trade code for each instrument of
// market 3, is out of date.
#pragma once

#include "include/systoolh.h"

#include <cstdint>
#include <string>

struct DemoOptions {
    uint64_t uSeed = 1;
    // Market time (Beijing) of "now"; 0 takes the clock.
    PackedDateTime tNow = 0;
    int nShStocks = 240;
    int nSzStocks = 120;
    int nContractMonths = 4; // per futures product, in both futures markets
    // Trading days before today covered by each kind of file.
    int nDayBars = 250;
    int nHourDays = 60;
    int nFiveMinuteDays = 20;
    int nMinuteDays = 5;
    int nTrendDays = 5;
};

// A few instruments and a month of days: for tests.
DemoOptions SmallDemoOptions(uint64_t uSeed, PackedDateTime tNow);

// Writes the tree; the current directory must be the program folder. False (with the
// reason) when a file could not be written.
bool GenerateDemoTree(const DemoOptions& options, std::string* pError);

// The day whose session the tree shows at tNow (market time): a trading day once the UTC
// date has reached it, as the terminal keeps the UTC date and the feed plays a session only
// on it; otherwise (a day without trading, or a trading day's hours that are still its eve
// by UTC) the last trading day before, its session closed.
PackedDateTime DemoSessionDay(PackedDateTime tNow);

// Whether the tree in the current program folder's root serves the market day of tNow
// (market time; 0 takes the clock): the day bars of its first instrument reach the last
// trading day before that day, and its ticks are of the session DemoSessionDay shows, there
// once a minute of that session has passed, whole once it is over, and written no later
// than tNow while it runs (a server's day carries on from the tree's, never back); and this
// generator's version wrote it. False, with the reason, for a tree that is older, ahead or
// missing.
bool IsDemoTreeCurrent(PackedDateTime tNow, std::string* pReason);

// The demo's market clock when the market is to move at any hour: the trading day mapped
// onto the computer's clock. While the stock markets trade by the computer's clock on its UTC
// date (the date the terminal keeps), the clock is the computer's (bMapped false). At any
// other hour the market's clock starts at iStartMinute (market time) of the session day,
// the UTC date when that is a trading day, else the last trading day before it, and runs
// from there at the computer's pace.
struct DemoClock {
    bool bMapped = false;
    PackedDateTime tNow = 0; // market time: the tree's "now" and the feed's start
    PackedDateTime tDay = 0; // the session's day
    int iFeedStart = 0; // the feed's start, UTC minute of the day
};

// The session's start a mapped clock takes by default: the first minute of the afternoon
// in which every class trades, the stocks' and the commodity futures' (those reopen at
// 13:30), after a whole morning.
constexpr int DEMO_MAPPED_START = 13 * 60 + 30;

// The clock at tUtc (seconds since 1970); iStartMinute must lie in a stock session
// (IsDemoSessionMinute).
DemoClock DemoMarketClock(int64_t tUtc, int iStartMinute = DEMO_MAPPED_START);

// Whether the stock markets trade in the minute of day iMinute (market time).
bool IsDemoSessionMinute(int iMinute);

// The generator's version of what a tree holds, kept in "..\cfg\demogen.ver": a tree of
// another version is out of date.
constexpr int DEMO_TREE_VERSION = 5;

// The demo markets' hours ahead of UTC (Beijing).
constexpr int DEMO_HOUR_OFFSET = 8;

// Indexes of the demo markets.
enum : int {
    DEMO_MARKET_SH = 0,
    DEMO_MARKET_SZ = 1,
    DEMO_MARKET_FUTURES = 2,
    DEMO_MARKET_TRADED = 3, // futures with trade codes
    DEMO_MARKET_COUNT = 4,
};
