// The loopback quote server program: serves a data folder on 127.0.0.1 until it is stopped.
#include "include/systoolh.h"
#include "tools/quoteserver/QuoteServer.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Written in the signal handler and read by main's wait loop: sig_atomic_t makes the write
// indivisible, volatile makes the loop read it afresh.
volatile std::sig_atomic_t g_bStop = 0;

// Only sets the flag, because little else may be done inside a signal handler; the actual shutdown
// runs in main once its wait loop ends.
void OnSignal(int)
{
    g_bStop = 1;
}

// Returns 2 so that callers can write "return Usage()"; a failed start gives 1 instead, which lets
// scripts tell the two apart.
int Usage()
{
    std::fprintf(stderr,
                 "usage: quoteserver --data DIR [--port N] [--seed N] [--compress on|off] [--version BUILD]\n"
                 "                   [--user NAME --password TEXT] [--fault NAME:TYPE[:COUNT]] [--push TYPE]\n"
                 "                   [--feed-round MS] [--feed-minute MS] [--feed-start HH:MM] [--feed-day YYYY-MM-DD]\n"
                 "                   [--feed-compress plain|lzw|zlib] [--feed-news N] [--feed-advice N]\n"
                 "                   [--feed-messages N] [--feed-slow on|off] [--feed-every-day on|off]\n"
                 "faults: bad-magic long-body index-past-count count-zero bad-lzw unknown-type\n"
                 "        drop-mid-answer split-header full-body no-answer trickle zero-echo refused\n"
                 "        (TYPE: the request's wire type; COUNT: only the first COUNT answers of that type)\n"
                 "--push TYPE: an F10 text and advice go out before each answer to TYPE\n"
                 "feed: rounds of quote changes every --feed-round ms, a simulated minute every\n"
                 "      --feed-minute ms from --feed-start (UTC), news, advice and message notices\n"
                 "      every so many rounds (0: none), frames marked slow with --feed-slow on; no trades\n"
                 "      on Saturdays and Sundays unless --feed-every-day on; without --feed-start the\n"
                 "      wall clock, or the opening before a trading day's opening; --feed-day: the\n"
                 "      markets' date (without it the UTC date with the feed's minute)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QUOTESERVEROPTIONS options;
    // Set before the arguments are read, so --feed-every-day can still override the first; no
    // option changes bWallClock.
    options.live.bEveryDay = false;
    options.live.bWallClock = true;
    for (int i = 1; i < argc; i++) {
        std::string sArg = argv[i];
        // Every option takes a value, so the arguments are read in pairs; a name in last place,
        // even a known one, ends in the usage text.
        if (i + 1 >= argc)
            return Usage();
        std::string sValue = argv[++i];
        if (sArg == "--data") {
            options.sDataRoot = sValue;
        } else if (sArg == "--port") {
            options.uPort = uint16_t(std::atoi(sValue.c_str()));
        } else if (sArg == "--seed") {
            options.uSeed = uint32_t(std::strtoul(sValue.c_str(), nullptr, 10));
        } else if (sArg == "--compress") {
            // Any value but "off" turns compression on, while --feed-slow and --feed-every-day
            // below take any value but "on" as off.
            options.bCompress = sValue != "off";
        } else if (sArg == "--version") {
            options.iVersionBuild = std::atoi(sValue.c_str());
        } else if (sArg == "--user") {
            options.sUser = sValue;
        } else if (sArg == "--password") {
            options.sPassword = sValue;
        } else if (sArg == "--fault") {
            size_t at = sValue.find(':');
            // For "bad-lzw:5:2" the first colon is at 7, so the name is "bad-lzw"; atoi then reads
            // "5:2" from 8 and stops at the next colon, giving type 5.
            if (at == std::string::npos || !ParseQuoteFault(sValue.substr(0, at), &options.fault))
                return Usage();
            options.byFaultType = uint8_t(std::atoi(sValue.c_str() + at + 1));
            // The second colon, at 9 in that example, leads to the count 2; without one,
            // uFaultCount keeps its default.
            size_t count = sValue.find(':', at + 1);
            if (count != std::string::npos)
                options.uFaultCount = uint32_t(std::strtoul(sValue.c_str() + count + 1, nullptr, 10));
        } else if (sArg == "--push") {
            options.byPushBefore = uint8_t(std::atoi(sValue.c_str()));
        } else if (sArg == "--feed-round") {
            // At least 1 ms: atoi gives 0 for text that is no number, and that or a negative value
            // becomes 1.
            options.live.iRoundMs = std::max(1, std::atoi(sValue.c_str()));
        } else if (sArg == "--feed-minute") {
            options.live.iMinuteMs = std::max(1, std::atoi(sValue.c_str()));
        } else if (sArg == "--feed-start") {
            int iHour = 0, iMinute = 0;
            // Both numbers must be read and be in range: "09:30" passes and becomes 9 * 60 + 30 =
            // 570 minutes after midnight, while "24:00" is refused.
            if (std::sscanf(sValue.c_str(), "%d:%d", &iHour, &iMinute) != 2 || iHour < 0 || iHour > 23 || iMinute < 0
                || iMinute > 59)
                return Usage();
            options.live.iStartMinute = iHour * 60 + iMinute;
        } else if (sArg == "--feed-day") {
            unsigned uYear = 0, uMonth = 0, uDay = 0;
            char c;
            // The trailing %c catches leftover text: "2024-03-15" fills exactly three fields,
            // "2024-03-15x" fills four and is refused, and a shortened "2024-03" fills only two.
            if (std::sscanf(sValue.c_str(), "%4u-%2u-%2u%c", &uYear, &uMonth, &uDay, &c) != 3 || uYear < 1990
                || uMonth < 1 || uMonth > 12 || uDay < 1 || uDay > 31)
                return Usage();
            options.live.tDay = PackDateTime(uYear, uMonth, uDay);
        } else if (sArg == "--feed-compress") {
            if (!ParseLiveCompression(sValue, &options.live.compression))
                return Usage();
        } else if (sArg == "--feed-news") {
            // Unlike the two intervals above, 0 is allowed here and means none; negative values
            // are raised to it.
            options.live.iNewsRounds = std::max(0, std::atoi(sValue.c_str()));
        } else if (sArg == "--feed-advice") {
            options.live.iAdviceRounds = std::max(0, std::atoi(sValue.c_str()));
        } else if (sArg == "--feed-messages") {
            options.live.iMessageRounds = std::max(0, std::atoi(sValue.c_str()));
        } else if (sArg == "--feed-slow") {
            options.live.bSlowMarker = sValue == "on";
        } else if (sArg == "--feed-every-day") {
            options.live.bEveryDay = sValue == "on";
        } else {
            return Usage();
        }
    }
    // Checked after the loop so the options can come in any order; an empty --data value counts as
    // missing.
    if (options.sDataRoot.empty())
        return Usage();
    CQuoteServer server(options);
    if (!server.Start()) {
        std::fprintf(stderr, "quoteserver: cannot listen on port %u\n", options.uPort);
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("listening on 127.0.0.1:%u\n", server.GetPort());
    // Output to a pipe or file is normally held in a buffer, so without the flush a program
    // waiting for this line might not see it while main sleeps below.
    std::fflush(stdout);
    // pause returns once a signal handler has run; the loop then tests the flag again, so only
    // SIGINT or SIGTERM leads on to Stop.
    while (!g_bStop)
        pause();
    server.Stop();
    return 0;
}
