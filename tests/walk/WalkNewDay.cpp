// The walker's new trading day, as the server brings it: the server's clock runs on over
// midnight (over a weekend to Monday) to the next day's session, its feed telling the
// terminal each minute it passes; then the terminal's clock runs on until its timer has seen
// the day, and now and then on until it asked for the day's name tables and had them. Some
// days a name table changed with them.
#include "Walker.h"

#include "dio/RealDataClnt.h"
#include "client/shell/MFrame.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/NormalClnt.h"
#include "include/systoolh.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/msg/MsgCore.h"
#include "tools/quoteserver/QuoteServer.h"

#include <ctime>
#include <string>

namespace {

constexpr int MINUTES_A_DAY = 24 * 60;

// Days since 1970 of the date.
int64_t DayNumber(PackedDateTime t)
{
    std::tm day {};
    day.tm_year = int(DateTimeYear(t)) - 1900;
    day.tm_mon = int(DateTimeMonth(t)) - 1;
    day.tm_mday = int(DateTimeDay(t));
    return int64_t(timegm(&day)) / 86400;
}

std::string DateText(PackedDateTime t)
{
    return std::to_string(DateTimeYear(t)) + "-" + std::to_string(DateTimeMonth(t)) + "-" + std::to_string(DateTimeDay(t));
}

} // namespace

// The server's clock on to the UTC minute, one feed round to tell it.
void CWalker::ServerClockTo(int iMinute)
{
    m_server.AdvanceClock(((iMinute - m_server.ServerMinute()) % MINUTES_A_DAY + MINUTES_A_DAY) % MINUTES_A_DAY);
    m_server.AllowFeedRounds(1);
    Settle();
    // The round moved the quotes: an order handed over from here on is priced from them.
    CheckOrders(false);
}

void CWalker::NewDayTables()
{
    const int iSession = m_server.ServerMinute();
    const bool bLine = g_pRealDataClnt != nullptr;
    const int64_t iServerDay = DayNumber(m_server.MarketTime(0));
    const int64_t iDay = g_nMarketCount > 0 && g_apMarkets[0] ? DayNumber(g_apMarkets[0]->m_sToday) : 0;
    // The late evening, then just after midnight: another day, for the terminal too.
    int nNights = 0;
    do {
        ServerClockTo(23 * 60 + 30);
        ServerClockTo(10);
        nNights++;
    } while (nNights < 7 && (GetWeekDay(m_server.MarketTime(0)) == 0 || GetWeekDay(m_server.MarketTime(0)) == 6));
    const bool bTables = Chance(50);
    const bool bAsked = Chance(50);
    const unsigned uSeconds = bAsked ? 64 + 301 : 64 + unsigned(Pick(64));
    // Not "new day" first: the clock runs, and a pane may change its instrument by a timer (the
    // cycling of pages); the panes' codes are checked around the tables' arrival below.
    Log("the server's clock runs over " + std::to_string(nNights) + " midnight(s) to " + DateText(m_server.MarketTime(0)) +
        "; the terminal's clock runs " + std::to_string(uSeconds) + " s" + (bAsked ? ", past the delay of the name tables" : ""));
    if (bTables) {
        m_bTablesForTheDay = true;
        NameTableChange();
        m_bTablesForTheDay = false;
    }
    ServerClockTo(iSession);
    // The feed told the terminal every minute: its markets passed as many midnights.
    const int64_t nDays = DayNumber(m_server.MarketTime(0)) - iServerDay;
    if (bLine && g_pRealDataClnt && g_nMarketCount > 0 && g_apMarkets[0] && DayNumber(g_apMarkets[0]->m_sToday) != iDay + nDays)
        Fail("the server's clock passed " + std::to_string(nDays) + " midnight(s), the terminal's day is " +
             DateText(g_apMarkets[0]->m_sToday));
    for (unsigned u = 0; u < uSeconds && !m_bFound; u++) {
        // The timer's count of the delay tells when the terminal asks, not the server's thread.
        const bool bDelayRunning = g_nNameTableDelay != 0 && g_pNormalClnt;
        SnapshotCodes();
        TTimer::StepTimers(1000);
        ProcessMessages();
        // Answers of the day's requests move quotes between the seconds.
        CheckOrders(false);
        if (bDelayRunning && g_nNameTableDelay == 0) {
            Log("  the terminal asks for the day's name tables");
            Settle();
            // Cycling pages in the same second show other instruments of their own.
            if (!TMFrameAccess::m_bCycleQuotes(m_frame))
                CheckCodesKept(true);
        } else if (u % 16 == 15) {
            Settle();
        }
    }
    Settle();
}
