// The loopback server's real-time feed: after a real-time login it streams the quote changes
// of the subscribed instruments in the server's trading session (volume rising with every
// trade), a server-time item at the start and each simulated minute, news flashes, advice
// and "messages waiting" notices, in frames that go out plain, LZW- or zlib-compressed. Its
// timing is set by the options, so a test can run a session's minutes in milliseconds.
#pragma once

#include "dio/LiveQuote.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

enum LIVECOMPRESSION {
    LIVE_PLAIN,
    LIVE_LZW,
    LIVE_ZLIB,
};

struct LIVEFEEDOPTIONS {
    int iRoundMs = 1000; // between two rounds of quote changes
    int iMinuteMs = 60000; // real length of one simulated minute
    // Server (UTC) minute of the day at which the simulated clock starts; -1: the wall clock
    // when the first class of market 0 trades then, else that class's opening, so that
    // quotes flow whatever the hour (tests); with bWallClock as FeedStartMinute says (the
    // served program: a session over is served at its own time).
    int iStartMinute = -1;
    bool bWallClock = false;
    // The computer's clock the session reads, in milliseconds since 1970 (UTC); empty: the
    // system's. Tests set an hour and second of their own.
    std::function<int64_t()> fnClockMs;
    // The markets' calendar date; 0: the date the terminal takes, the UTC date with the
    // server's minute moved by the market's hour offset.
    PackedDateTime tDay = 0;
    // Trades on Saturdays and Sundays too. The terminal has no session on those days and files
    // their quotes at the day's last minute, so the served program leaves this off: then a
    // Saturday or Sunday serves the last trading day's session as it closed (the tree's
    // snapshot, trend and ticks of that day) and nothing trades. Tests that only want quotes
    // flowing whatever the day keep it on.
    bool bEveryDay = true;
    int iNewsRounds = 10; // a news flash every so many rounds; 0: none
    int iAdviceRounds = 15; // an advice record for a subscribed instrument; 0: none
    int iMessageRounds = 0; // a "messages waiting" notice; 0: none
    LIVECOMPRESSION compression = LIVE_LZW;
    bool bSlowMarker = false; // frames go out marked '#'
    // Stepped rounds: when set, a round goes out only when this count of rounds to go is above
    // zero (and takes one from it), whatever the time; the round's timing is then unused.
    std::atomic<int>* pRoundsToGo = nullptr;
};

// The feed's clock at tNow (UTC minute of the day) for a tree whose first market is described
// by info: the wall clock, so that a session over (or a day without one) is served as it
// closed, at its own time; before the opening of a trading day whose date the UTC date has
// reached, the session is played from the first class's opening (earlier hours of that day
// are its eve by UTC, and the terminal keeps the UTC date).
int FeedStartMinute(int64_t tNow, const MarketInfo& info);

// The option's name on the command line ("plain", "lzw", "zlib") and back.
const char* LiveCompressionName(LIVECOMPRESSION compression);
bool ParseLiveCompression(const std::string& sName, LIVECOMPRESSION* pCompression);

// What the feeds sent and were sent, over all connections, for the tests.
class CLiveFeedLog {
public:
    void AddItem(const RealDataItem& item);
    void AddSubscription();
    std::vector<RealDataItem> GetItems(); // every item in the order sent
    int GetSubscriptionCount();

private:
    std::mutex m_cs;
    std::vector<RealDataItem> m_aItems;
    int m_nSubscriptions = 0;
};

class CDemoSession;

// Serves a real-time connection from its login on, until the client goes or bStop is set:
// the quotes of the session's instruments the client watches, as they change. Every frame
// the client sends goes to fnRecord. While *pMuted is set nothing goes out.
void ServeLiveFeed(int iFd, CDemoSession& session, uint32_t uSeed, const LIVEFEEDOPTIONS& options,
                   const std::atomic<bool>& bStop, CLiveFeedLog* pLog,
                   const std::function<void(uint8_t byType, const std::string& sBody)>& fnRecord,
                   const std::atomic<bool>* pMuted = nullptr);
