// The loopback quote server: the server side of the quote service for tests and for running
// the terminal on this machine. It listens on 127.0.0.1; every connection may take every role
// (gateway tunnel, balancer, data server, real-time feed, password change), chosen by what
// the client sends first. Answers go out in request order, one answer's parts back to back.
// It serves the installation tree of a data folder (cfg\ and data\ as the demo generator
// writes them).
#pragma once

#include "tools/quoteserver/DataAnswers.h"
#include "tools/quoteserver/LiveFeed.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Faults the server can put into the answers of one request type.
enum QUOTEFAULT {
    QFAULT_NONE,
    QFAULT_BAD_MAGIC, // first header's magic is not '@'
    QFAULT_LONG_BODY, // body length 8193
    QFAULT_INDEX_PAST_COUNT, // index = count
    QFAULT_COUNT_ZERO, // count 0, index 0
    QFAULT_BAD_LZW, // a compressed body whose codes are out of range
    QFAULT_UNKNOWN_TYPE, // answer type 250
    QFAULT_DROP_MID_ANSWER, // the first of at least two parts, then the connection closes
    QFAULT_SPLIT_HEADER, // every frame goes out in pieces, the header split in two
    QFAULT_FULL_BODY, // the body filled to exactly 8192 bytes, uncompressed
    QFAULT_NO_ANSWER, // no answer at all; the connection stays
    QFAULT_TRICKLE, // the first frame's header, then its body a byte a second
    QFAULT_ZERO_ECHO, // the u32 at offset 10 of a tick, trend, bar or F10 index answer's echo sent as 0
    QFAULT_REFUSED, // an error answer in place of the answer
};

// The fault's name on the command line ("bad-magic"...), and back; QFAULT_NONE for "none".
const char* QuoteFaultName(QUOTEFAULT fault);
bool ParseQuoteFault(const std::string& sName, QUOTEFAULT* pFault);

struct QUOTESERVEROPTIONS {
    uint16_t uPort = 0; // 0: an ephemeral port
    uint32_t uSeed = 1;
    std::string sDataRoot; // POSIX path of the tree that holds cfg/ and data/
    bool bCompress = true;
    int32_t iVersionBuild = 0; // the build the version answer gives
    std::string sUser = "demo";
    std::string sPassword = "demo";
    QUOTEFAULT fault = QFAULT_NONE;
    uint8_t byFaultType = 0; // the request wire type whose answers carry the fault
    uint32_t uFaultCount = 0; // how many of them carry it; 0: every one
    // Before answering a request of this wire type that names an instrument, the server
    // pushes the instrument's F10 text (answer 21) and advice (answer 33) unasked; 0: never.
    uint8_t byPushBefore = 0;
    LIVEFEEDOPTIONS live; // the real-time connections' feed
    bool bSteppedFeed = false; // feed rounds only on AllowFeedRounds
};

class CDemoSession;

// A request frame as the server received it.
struct RECEIVEDFRAME {
    uint8_t byType;
    std::string sBody;
};

class CQuoteServer {
public:
    explicit CQuoteServer(const QUOTESERVEROPTIONS& options);
    ~CQuoteServer(); // stops
    CQuoteServer(const CQuoteServer&) = delete;
    CQuoteServer& operator=(const CQuoteServer&) = delete;

    // Listens on 127.0.0.1 and starts serving; false when the port cannot be had.
    bool Start();
    void Stop();
    uint16_t GetPort() const { return m_uPort; }

    // What came in so far (heartbeats included), in order of arrival over all connections.
    std::vector<RECEIVEDFRAME> GetReceived();
    int GetConnectionCount() const { return m_nConnections; }
    // Answers that carried the fault so far (withheld ones included), over all connections.
    uint32_t GetFaultsSent() const { return m_uFaultsSent; }
    CLiveFeedLog& GetLiveFeedLog() { return m_liveLog; }
    std::string GetPassword(const std::string& sUser);
    // The server information a balancer login answers with (128 bytes).
    std::string MakeServerInfo();
    // While set, nothing goes out on any connection, as behind a line that drops every frame
    // the server sends; what comes in is still read and recorded. What it held back is lost.
    void SetMuted(bool bMuted) { m_bMuted = bMuted; }
    // The headline lists offer news ids 1..n from now on (DEMO_NEWS_COUNT at most, and at first).
    void SetListedNews(uint32_t n) { m_uListedNews = n; }

    // Step mode, for a test that decides when things happen. While answers are held, every
    // request after a login waits before it is answered (a connection answers in order, so the
    // requests behind it wait too); released, the held ones are answered; lost, they never are.
    void HoldAnswers();
    void ReleaseAnswers();
    void LoseAnswers();
    bool Holding();
    int HeldCount();
    // Feed rounds on command (options bSteppedFeed): n more rounds go out on the real-time
    // connection.
    void AllowFeedRounds(int n) { m_nRoundsToGo += n; }
    int FeedRoundsToGo() const { return m_nRoundsToGo; }
    // Every connection closed from the server's side, as a line that drops.
    void DropConnections();
    // The server's clock moves on by nMinutes at once (a later day's after midnight); the
    // feeds send the new time before their next round. Its UTC minute of the day, and a
    // market's date and minute as the feeds stamp them.
    void AdvanceClock(int nMinutes);
    int ServerMinute();
    PackedDateTime MarketTime(int iMarket);

private:
    class CConnection;
    friend class CConnection;

    void AcceptLoop();
    // Whether the next answer of the fault's type carries it; counts it when so.
    bool TakeFault();
    void Record(uint8_t byType, const std::string& sBody);
    bool CheckAccount(const char* pUser, const char* pPassword);
    // Waits while answers are held; false when the held answer was lost.
    bool WaitWhileHeld();

    QUOTESERVEROPTIONS m_options;
    int m_iListenFd = -1;
    int m_aiWake[2] = {-1, -1};
    uint16_t m_uPort = 0;
    std::atomic<bool> m_bStopping {false};
    std::atomic<int> m_nConnections {0};
    std::atomic<uint32_t> m_uFaultsSent {0};
    std::atomic<bool> m_bMuted {false};
    std::atomic<uint32_t> m_uListedNews {DEMO_NEWS_COUNT};
    std::atomic<int> m_nRoundsToGo {0};
    std::mutex m_csHold;
    std::condition_variable m_cvHold;
    bool m_bHolding = false;
    int m_nHeld = 0;
    uint64_t m_uHoldEpoch = 0;          // a release or loss ends an epoch
    std::map<uint64_t, bool> m_mapLost; // per ended epoch: whether its held answers were lost
    std::thread m_acceptThread;
    std::mutex m_cs;
    std::vector<std::thread> m_aThreads;
    std::vector<int> m_aFds;
    std::vector<RECEIVEDFRAME> m_aReceived;
    std::map<std::string, std::string> m_mapAccounts;
    CLiveFeedLog m_liveLog;
    // The trading day every connection sees.
    std::unique_ptr<CDemoSession> m_pSession;
};

// The server as a separate process (the program built beside the library).
class CQuoteServerProcess {
public:
    CQuoteServerProcess() = default;
    ~CQuoteServerProcess(); // stops it
    CQuoteServerProcess(const CQuoteServerProcess&) = delete;
    CQuoteServerProcess& operator=(const CQuoteServerProcess&) = delete;

    // Starts the program with its options and waits until it reports its port.
    bool Start(const std::string& sProgram, const std::vector<std::string>& args, int iTimeoutMs = 10000);
    void Stop();
    uint16_t GetPort() const { return m_uPort; }

private:
    int m_iPid = -1;
    int m_iOutFd = -1;
    uint16_t m_uPort = 0;
};
