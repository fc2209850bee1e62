// telvaro-demogen: writes the demo installation tree (cfg and data) into a folder.
//   telvaro-demogen [--seed N] [--now YYYY-MM-DDTHH:MM] [--small] <tree folder>
//   telvaro-demogen --check [--now YYYY-MM-DDTHH:MM] <tree folder>
//   telvaro-demogen --market-clock [--start HH:MM]
// The program folder "<tree folder>/bin" is created and made current, as the terminal's.
// --check writes nothing: exit status 0 when the tree serves the current market day, 1 (with
// the reason) when it is older, ahead or missing.
// --market-clock prints the market clock that trades now: "calendar" while the stock markets
// trade by the computer's clock, else "<now> <feed start> <day>" (YYYY-MM-DDTHH:MM in market
// time, HH:MM UTC, YYYY-MM-DD): the session of the day mapped onto the clock from --start
// (market time, a minute of a stock session; 13:30 without it).
#include "dio/UtilData.h"
#include "platform/core/PlatFile.h"
#include "tools/demogen/DemoTree.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: telvaro-demogen [--seed N] [--now YYYY-MM-DDTHH:MM] [--small] <tree folder>\n"
                         "       telvaro-demogen --check [--now YYYY-MM-DDTHH:MM] <tree folder>\n"
                         "       telvaro-demogen --market-clock [--start HH:MM]\n");
    return 2;
}

// The market clock that trades now, on one line.
int PrintMarketClock(int argc, char** argv)
{
    int iStart = DEMO_MAPPED_START;
    if (argc == 4 && std::strcmp(argv[2], "--start") == 0) {
        unsigned h, m;
        char c;
        if (std::sscanf(argv[3], "%2u:%2u%c", &h, &m, &c) != 2 || h > 23 || m > 59 || !IsDemoSessionMinute(int(h * 60 + m))) {
            std::fprintf(stderr, "--start %s: not a minute of a stock session (09:30-11:29, 13:00-14:59)\n", argv[3]);
            return Usage();
        }
        iStart = int(h * 60 + m);
    } else if (argc != 2) {
        return Usage();
    }
    const DemoClock clock = DemoMarketClock(static_cast<int64_t>(std::time(nullptr)), iStart);
    if (!clock.bMapped) {
        std::printf("calendar\n");
        return 0;
    }
    std::printf("%04u-%02u-%02uT%02u:%02u %02d:%02d %04u-%02u-%02u\n", DateTimeYear(clock.tNow), DateTimeMonth(clock.tNow),
                DateTimeDay(clock.tNow), DateTimeHour(clock.tNow), DateTimeMinute(clock.tNow), clock.iFeedStart / 60,
                clock.iFeedStart % 60, DateTimeYear(clock.tDay), DateTimeMonth(clock.tDay), DateTimeDay(clock.tDay));
    return 0;
}

// "YYYY-MM-DDTHH:MM" in market time.
bool ParseNow(const char* szText, PackedDateTime* pNow)
{
    unsigned y, mo, d, h, mi;
    char c;
    if (std::sscanf(szText, "%4u-%2u-%2u%c%2u:%2u", &y, &mo, &d, &c, &h, &mi) != 6 || mo < 1 || mo > 12 || d < 1
        || d > 31 || h > 23 || mi > 59)
        return false;
    *pNow = PackDateTime(y, mo, d, h, mi);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--market-clock") == 0)
        return PrintMarketClock(argc, argv);
    uint64_t uSeed = 1;
    PackedDateTime tNow = 0;
    bool bSmall = false;
    bool bCheck = false;
    const char* szTree = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc)
            uSeed = std::strtoull(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--now") == 0 && i + 1 < argc) {
            if (!ParseNow(argv[++i], &tNow))
                return Usage();
        } else if (std::strcmp(argv[i], "--small") == 0)
            bSmall = true;
        else if (std::strcmp(argv[i], "--check") == 0)
            bCheck = true;
        else if (argv[i][0] != '-' && !szTree)
            szTree = argv[i];
        else
            return Usage();
    }
    if (!szTree)
        return Usage();

    std::string bin = ProgramPath(szTree) + "\\bin";
    if (bCheck) {
        std::string reason = "no tree";
        if (FolderExists(bin.c_str()) && SetCurrentDirectory(bin.c_str()) && IsDemoTreeCurrent(tNow, &reason))
            return 0;
        std::printf("The demo tree %s is out of date: %s.\n", szTree, reason.c_str());
        return 1;
    }
    if (!CreateFolderPath(bin.c_str()) || !SetCurrentDirectory(bin.c_str())) {
        std::fprintf(stderr, "telvaro-demogen: cannot use the folder %s\n", szTree);
        return 1;
    }
    TUtilData::UpdateCurrentTime();
    DemoOptions options = bSmall ? SmallDemoOptions(uSeed, tNow) : DemoOptions();
    options.uSeed = uSeed;
    options.tNow = tNow;
    std::string error;
    if (!GenerateDemoTree(options, &error)) {
        std::fprintf(stderr, "telvaro-demogen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
