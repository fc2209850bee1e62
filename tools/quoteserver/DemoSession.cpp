/*
 * Keeps one simulated trading day for the instruments of a served tree and answers queries about
 * its quotes, ticks, trend and base volume. The first call loads the tree under the mutex, derives
 * the price step, limits and typical volume of an instrument, and sets the clock that turns
 * elapsed real time into server minutes. When the tree's day is the clock's day, minutes are
 * planned from a seed and their trades released as the clock passes them; otherwise a feed round
 * makes a random trade or order book change for the watched instruments. Both ways end in
 * ApplyTrade, which keeps quote, ticks, trend and order book in step. Methods ending in Locked and
 * the private helpers expect the mutex held and the tree loaded.
 */
#include "tools/quoteserver/DemoSession.h"

#include "dio/DayStep.h"
#include "dio/MarketData.h"
#include "platform/core/PlatFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <numeric>

namespace {

// Elapsed time is taken from a steady clock, so setting the computer's time while the server runs
// does not make trading minutes jump or run back.
typedef std::chrono::steady_clock CLOCK;

constexpr int MINUTES_PER_DAY = 24 * 60;
// Trades of an instrument in each trading minute of a day that follows the clock.
constexpr int TRADES_PER_MINUTE = 8;
// A day's typical move, as a share of the price; prices stay within this of the reference.
constexpr double DAY_SIGMA = 0.012;
constexpr double PRICE_LIMIT = 0.09;
// Bars looked at for the price step.
constexpr size_t STEP_BARS = 120;

// Wraps into 0..1439 also from below: -60 gives 1380, where a plain remainder would stay negative.
// Hour offsets west of UTC need this.
int DayMinute(int64_t iMinute)
{
    return int(((iMinute % MINUTES_PER_DAY) + MINUTES_PER_DAY) % MINUTES_PER_DAY);
}

// The date nDays after tDay.
PackedDateTime DaysLater(PackedDateTime tDay, int64_t nDays)
{
    if (nDays == 0)
        return tDay;
    std::tm day {};
    day.tm_year = int(DateTimeYear(tDay)) - 1900;
    day.tm_mon = int(DateTimeMonth(tDay)) - 1;
    day.tm_mday = int(DateTimeDay(tDay));
    // The sum is done in UTC, where a day is 86400 seconds, so no change to summer time can shift
    // the resulting date.
    const std::time_t t = timegm(&day) + std::time_t(nDays * 86400);
    std::tm utc {};
    gmtime_r(&t, &utc);
    return PackDateTime(unsigned(utc.tm_year + 1900), unsigned(utc.tm_mon + 1), unsigned(utc.tm_mday));
}

// A fixed field may be filled to its last byte without a terminator, so the length is bounded by
// the field's size.
std::string FixedText(const char* p, size_t nMax)
{
    return std::string(p, strnlen(p, nMax));
}

// Copies the whole records behind the first nSkip bytes. A cut-off record at the end is dropped:
// 100 bytes of 32-byte records give three. Copying also spares the caller any concern about the
// alignment of the string's bytes.
template <class T>
std::vector<T> Records(const std::string& sBytes, size_t nSkip = 0)
{
    if (sBytes.size() <= nSkip)
        return {};
    std::vector<T> records((sBytes.size() - nSkip) / sizeof(T));
    if (!records.empty())
        memcpy(records.data(), sBytes.data() + nSkip, records.size() * sizeof(T));
    return records;
}

// The opening minute belongs to the period and the closing minute does not, the same rule
// TradingMinutes uses to build the grid.
bool InPeriod(const MarketClassInfo& cls, int iMinute)
{
    for (int s = 0; s < cls.m_byPeriodCount && s < MAX_PERIODS; s++) {
        if (iMinute >= cls.m_awOpen[s] && iMinute < cls.m_awClose[s])
            return true;
    }
    return false;
}

// The minute of day of every trading minute of a class, in order.
std::vector<int> TradingMinutes(const MarketClassInfo& cls)
{
    std::vector<int> grid;
    for (int s = 0; s < cls.m_byPeriodCount && s < MAX_PERIODS; s++) {
        for (int m = cls.m_awOpen[s]; m < cls.m_awClose[s] && m < MINUTES_PER_DAY; m++)
            grid.push_back(m);
    }
    return grid;
}

// How busy a trading minute is against the day's average: more at the opening and the close.
double MinuteWeight(int iIndex, int nMinutes)
{
    // u runs from about -1 at the opening to 1 at the close. The mean of u * u is a third, so
    // dividing by 1.5 makes the weights average about 1. Of 240 minutes the first weighs about
    // 1.66 and the middle one 0.67.
    const double u = (iIndex + 0.5) / std::max(1, nMinutes) * 2 - 1;
    return (1 + 1.5 * u * u) / 1.5;
}

DWORD Gcd(DWORD a, DWORD b)
{
    // A zero leaves the other value as it is, so a running divisor can start at 0 and prices of
    // zero do not disturb it.
    return b ? std::gcd(a, b) : a;
}

// The money of a base unit at a price of one in the day's trades so far; 0 when they have none.
double TradesMoneyScale(const std::vector<TickRecord>& ticks, DWORD uDivisor)
{
    // Tick volumes and amounts are running totals, so a trade's own volume is the difference to
    // the tick before. Totals of 100 and 300 at prices 10 and 11 give 100 * 10 + 200 * 11 = 3200;
    // a last amount of 320000 then means a scale of 100.
    double fAtPrices = 0, fVolume = 0;
    for (const TickRecord& t : ticks) {
        fAtPrices += (double(t.m_fVolume) - fVolume) * t.m_uPrice / uDivisor;
        fVolume = t.m_fVolume;
    }
    return fAtPrices > 0 && !ticks.empty() && ticks.back().m_fAmount > 0 ? ticks.back().m_fAmount / fAtPrices : 0;
}

} // namespace

// One trade as planned: where in its minute it falls and what it does.
struct CDemoSession::TRADE {
    int iMinute; // index of its trading minute; -1: the opening auction
    double fOffset; // within the minute, 0..1
    double fMove; // the price move, in price steps
    bool bRevert; // pulled back towards the reference price as it strays
    double fHands; // volume in hands
    double fInterest; // open-interest change in base units
    uint32_t uBook; // seed of the order book after it
    bool bTrade = true; // false: the order book alone changes
};

// The whole state of one instrument. The grid, step and limits are fixed by loading; the quote,
// ticks, header and points grow together in ApplyTrade and have to stay consistent with one
// another.
struct CDemoSession::INSTRUMENT {
    // Minutes of the day in trading order. Indexes into this grid, not clock minutes, are what
    // TRADE::iMinute and iMinute below hold.
    std::vector<int> grid;
    DWORD uStep = 1;
    DWORD uReference = 0; // previous close or settlement; 0: the instrument does not trade
    DWORD uLowest = 1, uHighest = 0xFFFFFFFFu;
    double fStepSigma = 1; // a trade's typical move, in price steps
    double fDayHands = 1000; // a day's typical volume
    double fMoneyScale = 1; // money of a base unit at a price of one, in money markets
    // Base units in one hand. Planned volumes are in hands, stored volumes in base units.
    double fUnit = 1;
    DWORD uDivisor = 1;
    // The previous day's volume, or its open interest in markets of kind 2 and 7; VolumeBase hands
    // it out.
    float fBase = 0;
    bool bOrderBook = true;
    RealDataRecord real {};
    std::vector<TickRecord> ticks;
    TrendFileHeader header {};
    std::vector<TrendRecord> points;
    // Counts the calls of ApplyTrade, also those that change the order book alone, so a caller of
    // Quote can tell whether anything moved.
    uint32_t uChanges = 0;
    int iMinute = 0; // the first trading minute whose trades are not all in
    std::vector<TRADE> plan; // of that minute
    // How many trades of the plan have been applied. It is reset together with the plan, or trades
    // of the next minute would be skipped.
    size_t nReleased = 0;
    // Day bars of the tree, the last two.
    std::vector<BarRecord> lastBars;
};

// Reads nothing from the disk; the first call that needs the tree loads it.
CDemoSession::CDemoSession(const std::string& sRoot, uint32_t uSeed, const LIVEFEEDOPTIONS& options)
    : m_sRoot(sRoot), m_uSeed(uSeed), m_opt(options), m_rng(uSeed)
{
}

// Defined here, behind the full definition of INSTRUMENT, because the owning pointers need the
// complete type to delete it.
CDemoSession::~CDemoSession() = default;

// The reference outlives the lock. That works because the list is filled once by Load and not
// changed afterwards.
const std::vector<SESSIONMARKET>& CDemoSession::Markets()
{
    std::lock_guard<std::mutex> lock(m_cs);
    Load();
    return m_aMarkets;
}

void CDemoSession::Load()
{
    if (m_bLoaded)
        return;
    // Set before the reading starts, so a tree that lacks files is not read again on later calls;
    // its markets or instruments just stay empty.
    m_bLoaded = true;
    const std::string sRoot = ProgramPath(m_sRoot) + "\\";
    std::string sConfig;
    ReadWholeFile((sRoot + "cfg\\mkinfo.cfg").c_str(), &sConfig);
    for (const MarketInfo& info : Records<MarketInfo>(sConfig)) {
        if (m_aMarkets.size() >= size_t(MAX_MARKETS))
            break;
        SESSIONMARKET market {info, {}};
        std::string sBytes;
        ReadWholeFile((sRoot + "data\\" + FixedText(info.m_szCode, sizeof info.m_szCode) + "\\nametbl."
                       + FixedText(info.m_szExt, sizeof info.m_szExt))
                          .c_str(),
                      &sBytes);
        market.rows = Records<NameTableRow>(sBytes);
        // Row indexes are kept within 0..65535; further rows are dropped.
        if (market.rows.size() > 0x10000)
            market.rows.resize(0x10000);
        m_aMarkets.push_back(market);
    }
    // Instruments are stored under the same market and row indexes as the name tables, which lets
    // one pair of indexes address both.
    m_aInstruments.resize(m_aMarkets.size());
    for (size_t m = 0; m < m_aMarkets.size(); m++) {
        std::string sReal;
        const MarketInfo& info = m_aMarkets[m].info;
        ReadWholeFile((sRoot + "data\\" + FixedText(info.m_szCode, sizeof info.m_szCode) + "\\real."
                       + FixedText(info.m_szExt, sizeof info.m_szExt))
                          .c_str(),
                      &sReal);
        std::vector<RealDataRecord> reals = Records<RealDataRecord>(sReal);
        for (size_t r = 0; r < m_aMarkets[m].rows.size(); r++) {
            auto pInst = std::make_unique<INSTRUMENT>();
            // Quotes are matched to names by position alone. A row behind the end of the quote
            // file keeps a zeroed record. The quote has to be in place before LoadInstrument,
            // which takes the reference price from it.
            if (r < reals.size())
                pInst->real = reals[r];
            LoadInstrument(int(m), int(r), pInst.get());
            m_aInstruments[m].push_back(std::move(pInst));
        }
    }

    // The day of the tree: that of its ticks, else the trading day after its last day bar.
    for (size_t m = 0; m < m_aInstruments.size() && !m_tDay; m++) {
        // The first instrument with ticks, in market and row order, decides the day for the whole
        // tree.
        for (const auto& pInst : m_aInstruments[m]) {
            if (!pInst->ticks.empty()) {
                m_tDay = DateTimeDate(pInst->ticks.front().m_tTime);
                break;
            }
        }
    }
    for (size_t m = 0; m < m_aInstruments.size() && !m_tDay; m++) {
        for (const auto& pInst : m_aInstruments[m]) {
            if (!pInst->lastBars.empty()) {
                m_tDay = TradingDayAfter(DateTimeDate(pInst->lastBars.back().m_tTime));
                break;
            }
        }
    }

    // The clock is set only after the markets are loaded, as StartMinute looks at the first
    // market's hours and offset.
    const int64_t iNowMs = ClockMs();
    m_tStart = CLOCK::now();
    m_iStartMinute = StartMinute(iNowMs / 1000);
    // On the computer's own minute at the real pace the clock counts from that minute's
    // start, so that its minutes turn with the computer's.
    if (m_opt.iStartMinute < 0 && m_opt.iMinuteMs == 60 * 1000 && m_iStartMinute == DayMinute(iNowMs / 60000))
        m_tStart -= std::chrono::milliseconds(iNowMs % 60000);
    // Decided once, by the first market, and only after the start minute is known, since the
    // calendar day is computed from it. True means planned trades for the whole tree; false leaves
    // the instruments still except for Round's random trades.
    m_bFollowsClock = m_tDay != 0 && !m_aMarkets.empty() && TradesTodayLocked(0) && CalendarDayLocked(0) == m_tDay;

    // What depends on the day: the previous day's volume and open interest.
    for (size_t m = 0; m < m_aInstruments.size(); m++) {
        const int iKind = m_aMarkets[m].info.m_byKind;
        for (size_t r = 0; r < m_aInstruments[m].size(); r++) {
            INSTRUMENT& inst = *m_aInstruments[m][r];
            const BarRecord* pPrev = nullptr;
            // Finds the newest day bar before the tree's day. The last bar may be that of the day
            // itself, which is why two are kept.
            for (auto it = inst.lastBars.rbegin(); it != inst.lastBars.rend() && !pPrev; ++it) {
                if (!m_tDay || DateTimeDate(it->m_tTime) < m_tDay)
                    pPrev = &*it;
            }
            if (pPrev && pPrev->m_fVolume > 0) {
                inst.fDayHands = std::max(1.0, double(pPrev->m_fVolume) / inst.fUnit);
                // Amount per base unit divided by the price: an amount of 10000 for 1000 units at
                // a close of 10 gives a scale of 1.
                if (IsAmountKind(iKind) && pPrev->m_uClose)
                    inst.fMoneyScale
                        = double(pPrev->m_fAmount) / double(pPrev->m_fVolume) / (double(pPrev->m_uClose) / inst.uDivisor);
            }
            // The day's own trades tell the money of a volume at a price exactly; the previous
            // day's bar only at its close, which is not its average.
            if (IsAmountKind(iKind)) {
                if (const double fScale = TradesMoneyScale(inst.ticks, inst.uDivisor); fScale > 0)
                    inst.fMoneyScale = fScale;
            }
            // In these kinds the amount field carries open interest, so the base is the previous
            // day's open interest: from the trend header, else the previous bar, else the quote.
            if (iKind == 2 || iKind == 7) {
                if (inst.header.m_fPrevAmount > 0)
                    inst.fBase = inst.header.m_fPrevAmount;
                else if (pPrev)
                    inst.fBase = pPrev->m_fAmount;
                else
                    inst.fBase = inst.real.m_fAmount;
                // Open interest before the first trade is the previous day's.
                if (inst.ticks.empty() && inst.real.m_uLast == 0 && inst.real.m_fAmount == 0)
                    inst.real.m_fAmount = inst.fBase;
            } else {
                // Without a previous volume the base is 1000 hands plus the row number, so it
                // stays above zero and differs between rows.
                inst.fBase = pPrev && pPrev->m_fVolume > 0 ? pPrev->m_fVolume : float((1000 + r) * inst.fUnit);
            }
            // Independent moves add up with the square root of their number, so the day's move is
            // divided by the root of the trade count. At a reference of 10000 with step 1 and 240
            // minutes that is 120 / sqrt(1920), about 2.7 steps. The floor of 0.5 keeps low-priced
            // instruments moving after rounding to whole steps.
            inst.fStepSigma = std::max(
                0.5, DAY_SIGMA * inst.uReference / inst.uStep / std::sqrt(double(std::max<size_t>(1, inst.grid.size()) * TRADES_PER_MINUTE)));
            // The day carries on behind the tree's minutes, at the pace they set.
            inst.iMinute = inst.points.empty() ? 0 : int(inst.points.size()) - 1;
            // Point 0 is the opening, so n points cover n - 1 minutes and iMinute is the next one
            // to fill.
            if (inst.iMinute > 0 && inst.real.m_fVolume > 0 && !inst.grid.empty()) {
                const int nMinutes = int(inst.grid.size());
                double fDone = 0, fAll = 0;
                for (int j = 0; j < nMinutes; j++) {
                    fAll += MinuteWeight(j, nMinutes);
                    fDone += j < inst.iMinute ? MinuteWeight(j, nMinutes) : 0;
                }
                // Scales the volume so far up to a full day by the weight of the minutes done:
                // 5000 hands after half the weight mean 10000 for the day. fDone is above zero
                // because at least one minute is done. The clamp keeps a thin or wild start within
                // 0.3 to 3 times the previous day.
                const double fPace = double(inst.real.m_fVolume) / inst.fUnit * fAll / fDone;
                inst.fDayHands = std::clamp(fPace, 0.3 * inst.fDayHands, 3.0 * inst.fDayHands);
            }
        }
    }
}

// Expects pInst->real to be filled. Missing or short files are no error: the instrument then has
// no ticks, points or bars and falls back to a step of 1.
void CDemoSession::LoadInstrument(int iMarket, int iRow, INSTRUMENT* pInst)
{
    const MarketInfo& info = m_aMarkets[size_t(iMarket)].info;
    const NameTableRow& row = m_aMarkets[size_t(iMarket)].rows[size_t(iRow)];
    INSTRUMENT& inst = *pInst;
    // A class number beyond the table uses the table's last class instead of reading past its end.
    const MarketClassInfo& cls = info.m_aClasses[std::min<int>(row.m_byClass, MAX_CLASSES - 1)];
    inst.grid = TradingMinutes(cls);
    inst.bOrderBook = cls.m_bNoOrderBook == 0;
    // Divisor and unit are divided by later, so a zero in the name table becomes 1.
    inst.uDivisor = row.m_uPriceDivisor ? row.m_uPriceDivisor : 1;
    inst.fUnit = row.m_uVolumeUnit ? row.m_uVolumeUnit : 1;

    const std::string sCode = FixedText(row.m_szCode, sizeof row.m_szCode);
    const std::string sFolder = ProgramPath(m_sRoot) + "\\data\\" + FixedText(info.m_szCode, sizeof info.m_szCode) + "\\";
    std::string sBytes;
    if (!sCode.empty() && ReadWholeFile((sFolder + "tick\\" + sCode + ".tik").c_str(), &sBytes))
        inst.ticks = Records<TickRecord>(sBytes);
    sBytes.clear();
    if (!sCode.empty() && ReadWholeFile((sFolder + "tick\\" + sCode + ".trd").c_str(), &sBytes)
        && sBytes.size() >= sizeof(TrendFileHeader)) {
        memcpy(&inst.header, sBytes.data(), sizeof inst.header);
        inst.points = Records<TrendRecord>(sBytes, sizeof(TrendFileHeader));
    }
    sBytes.clear();
    std::vector<BarRecord> bars;
    if (!sCode.empty() && ReadWholeFile((sFolder + "day\\" + sCode + ".day").c_str(), &sBytes))
        bars = Records<BarRecord>(sBytes);

    // The price step: the largest that divides the prices the instrument has traded at.
    DWORD uStep = 0;
    // Only the latest bars count, so prices from long ago do not narrow the step. Prices of 1005,
    // 1010 and 1025 give a step of 5.
    for (size_t i = bars.size() > STEP_BARS ? bars.size() - STEP_BARS : 0; i < bars.size(); i++)
        uStep = Gcd(Gcd(Gcd(Gcd(uStep, bars[i].m_uOpen), bars[i].m_uHigh), bars[i].m_uLow), bars[i].m_uClose);
    for (const TickRecord& t : inst.ticks)
        uStep = Gcd(uStep, t.m_uPrice);
    inst.uStep = uStep ? uStep : 1;
    inst.lastBars.assign(bars.size() > 2 ? bars.end() - 2 : bars.begin(), bars.end());

    const RealDataRecord& real = inst.real;
    inst.uReference = real.m_uPrevClose ? real.m_uPrevClose : real.m_uLast;
    // Without any reference price the limits are laid around a price of 10, while inst.uReference
    // stays 0 and marks the instrument as not trading. Round sets the same price when it brings
    // such an instrument to life.
    const DWORD uReference = inst.uReference ? inst.uReference : 10 * inst.uDivisor;
    const DWORD uSpan = DWORD(uReference * PRICE_LIMIT);
    // The limits are rounded inwards to whole steps. A reference of 1003 with step 5 has a span of
    // 90, so the lower limit goes from 913 up to 915 and the upper from 1093 down to 1090. The
    // lower limit is at least one step, so it is not zero.
    inst.uLowest = std::max(inst.uStep, (uReference - std::min(uReference, uSpan) + inst.uStep - 1) / inst.uStep * inst.uStep);
    inst.uHighest = std::max(inst.uLowest, (uReference + uSpan) / inst.uStep * inst.uStep);
}

// Wall time in milliseconds since 1970. The option's function replaces it, which lets a caller fix
// the date and the starting minute.
int64_t CDemoSession::ClockMs() const
{
    if (m_opt.fnClockMs)
        return m_opt.fnClockMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Gives a UTC minute of the day. A start minute set in the options wins; without markets the
// current minute is used.
int CDemoSession::StartMinute(int64_t tNow) const
{
    if (m_opt.iStartMinute >= 0)
        return DayMinute(m_opt.iStartMinute);
    const int iUtc = int(tNow / 60 % MINUTES_PER_DAY);
    if (m_aMarkets.empty() || m_aMarkets[0].info.m_wClassCount == 0)
        return iUtc;
    const MarketInfo& info = m_aMarkets[0].info;
    if (m_opt.bWallClock)
        return FeedStartMinute(tNow, info);
    const MarketClassInfo& cls = info.m_aClasses[0];
    // Period times are in the market's local time, so the offset is added before the comparison.
    if (InPeriod(cls, DayMinute(iUtc + info.m_sHourOffset * 60)))
        return iUtc;
    // Outside trading hours the clock starts at the first opening, taken back to UTC: 09:30 at
    // offset 8 is 570 - 480 = 90, or 01:30.
    return DayMinute(cls.m_awOpen[0] - info.m_sHourOffset * 60);
}

int CDemoSession::ServerMinute()
{
    std::lock_guard<std::mutex> lock(m_cs);
    Load();
    return ServerMinuteLocked();
}

void CDemoSession::AdvanceClock(int nMinutes)
{
    // Loading comes first so that m_bFollowsClock is decided on the starting day and not on the
    // day the advance leads to.
    std::lock_guard<std::mutex> lock(m_cs);
    Load();
    m_iAdvancedMinutes += nMinutes;
}

// The midnights the advances of the clock crossed, on a clock iOffset minutes ahead of it.
int64_t CDemoSession::DaysAdvancedLocked(int iOffset) const
{
    const int64_t iMs = std::chrono::duration_cast<std::chrono::milliseconds>(CLOCK::now() - m_tStart).count();
    const int64_t iFrom = m_iStartMinute + iOffset + iMs / std::max(1, m_opt.iMinuteMs);
    // Integer division rounds towards zero, so negative minutes are shifted first: minute -1
    // belongs to day -1, not day 0.
    auto floorDays = [](int64_t iMinute) { return (iMinute - (iMinute < 0 ? MINUTES_PER_DAY - 1 : 0)) / MINUTES_PER_DAY; };
    // Only midnights between the clock without and with the advances count. From minute 1400 an
    // advance of 100 crosses one. Midnights that pass in real time are already in the wall clock's
    // date and would be counted twice.
    return floorDays(iFrom + m_iAdvancedMinutes) - floorDays(iFrom);
}

int CDemoSession::ServerMinuteLocked()
{
    const int64_t iMs = std::chrono::duration_cast<std::chrono::milliseconds>(CLOCK::now() - m_tStart).count();
    // A server minute lasts iMinuteMs of real time: at 1000 ms, 30 seconds after a start at minute
    // 90 it is minute 120. The lower bound of 1 prevents a division by zero.
    return DayMinute(m_iStartMinute + m_iAdvancedMinutes + iMs / std::max(1, m_opt.iMinuteMs));
}

int CDemoSession::MarketMinute(int iMarket)
{
    return DayMinute(ServerMinuteLocked() + m_aMarkets[size_t(iMarket)].info.m_sHourOffset * 60);
}

PackedDateTime CDemoSession::MarketTime(int iMarket)
{
    std::lock_guard<std::mutex> lock(m_cs);
    Load();
    // A negative index becomes a huge one in the cast, so this one test refuses both ends.
    if (size_t(iMarket) >= m_aMarkets.size())
        return 0;
    const int iMinute = MarketMinute(iMarket);
    const int iOffset = m_aMarkets[size_t(iMarket)].info.m_sHourOffset * 60;
    // With a fixed date the wall clock is left out; only midnights crossed by advances move the
    // date on.
    if (m_opt.tDay)
        return DaysLater(DateTimeDate(m_opt.tDay), DaysAdvancedLocked(iOffset))
               | PackDateTime(0, 0, 0, unsigned(iMinute / 60), unsigned(iMinute % 60));
    // The offset is added to the seconds before they are split, so the date is the market's local
    // one. The time of day comes from the server's minute instead, which may run at another pace.
    std::time_t now = std::time_t(ClockMs() / 1000 + DaysAdvancedLocked(iOffset) * 86400) + iOffset * 60;
    std::tm day {};
    gmtime_r(&now, &day);
    return PackDateTime(unsigned(day.tm_year + 1900), unsigned(day.tm_mon + 1), unsigned(day.tm_mday),
                        unsigned(iMinute / 60), unsigned(iMinute % 60));
}

PackedDateTime CDemoSession::CalendarDayLocked(int iMarket)
{
    if (m_opt.tDay)
        return DaysLater(DateTimeDate(m_opt.tDay), DaysAdvancedLocked());
    // The terminal keeps the UTC date, takes the server's minute and moves it by the offset.
    const int64_t iMinute = int64_t(ServerMinuteLocked()) + m_aMarkets[size_t(iMarket)].info.m_sHourOffset * 60;
    // The minute is not wrapped here because its overflow carries the date: minute 1000 at offset
    // 8 is 1480, the next day, and minute 200 at offset -5 is -100, the day before.
    const int64_t iDays = ClockMs() / 1000 / 86400 + DaysAdvancedLocked() + (iMinute < 0 ? -1 : iMinute / MINUTES_PER_DAY);
    std::time_t day = std::time_t(iDays * 86400);
    std::tm utc {};
    gmtime_r(&day, &utc);
    return PackDateTime(unsigned(utc.tm_year + 1900), unsigned(utc.tm_mon + 1), unsigned(utc.tm_mday));
}

bool CDemoSession::TradesTodayLocked(int iMarket)
{
    return m_opt.bEveryDay || IsTradingDay(CalendarDayLocked(iMarket));
}

// Null for indexes out of range. The instruments are owned by pointers and not removed after
// loading, so the result stays valid while the session lives.
CDemoSession::INSTRUMENT* CDemoSession::Find(int iMarket, int iRow)
{
    if (iMarket < 0 || size_t(iMarket) >= m_aInstruments.size() || iRow < 0
        || size_t(iRow) >= m_aInstruments[size_t(iMarket)].size())
        return nullptr;
    return m_aInstruments[size_t(iMarket)][size_t(iRow)].get();
}

// The part of the clock's minute gone by.
double CDemoSession::MinuteFraction() const
{
    // The remainder of the division ServerMinuteLocked does, so the fraction returns to 0 when the
    // minute turns. It is below 1.
    const int64_t iMs = std::chrono::duration_cast<std::chrono::milliseconds>(CLOCK::now() - m_tStart).count();
    const int iMinuteMs = std::max(1, m_opt.iMinuteMs);
    return double(iMs % iMinuteMs) / iMinuteMs;
}

void CDemoSession::AdvanceOne(int iMarket, int iRow)
{
    INSTRUMENT* pInst = Find(iMarket, iRow);
    if (m_bFollowsClock && pInst && TradesTodayLocked(iMarket))
        AdvanceInstrument(iMarket, iRow, *pInst, MarketMinute(iMarket), MinuteFraction());
}

// Brings one instrument up to the clock before it is read, so an answer does not depend on when
// Round last ran.
const CDemoSession::INSTRUMENT* CDemoSession::CurrentLocked(int iMarket, int iRow)
{
    Load();
    AdvanceOne(iMarket, iRow);
    return Find(iMarket, iRow);
}

void CDemoSession::Advance()
{
    if (!m_bFollowsClock)
        return;
    const double fFraction = MinuteFraction();
    for (size_t m = 0; m < m_aInstruments.size(); m++) {
        if (!TradesTodayLocked(int(m)))
            continue;
        const int iMinute = MarketMinute(int(m));
        for (size_t r = 0; r < m_aInstruments[m].size(); r++)
            AdvanceInstrument(int(m), int(r), *m_aInstruments[m][r], iMinute, fFraction);
    }
}

// The trades of every trading minute up to the clock's are in, and those of the clock's
// minute up to its fraction gone by.
void CDemoSession::AdvanceInstrument(int iMarket, int iRow, INSTRUMENT& inst, int iMinute, double fFraction)
{
    // Without a reference there is no price to step from.
    if (!inst.uReference)
        return;
    while (size_t(inst.iMinute) < inst.grid.size()) {
        const int iAt = inst.grid[size_t(inst.iMinute)];
        // The grid is walked in order, so the first minute ahead of the clock ends the work.
        if (iAt > iMinute)
            break;
        // A minute is planned once and its plan kept while the clock stands in it. PlanMinute adds
        // at least one trade, so an empty plan means a new minute.
        if (inst.plan.empty())
            PlanMinute(iMarket, iRow, inst, inst.iMinute);
        size_t n = inst.plan.size();
        // Offsets rise through the plan, so the number of trades that are due is also the length
        // of the part to release.
        if (iAt == iMinute)
            n = size_t(std::count_if(inst.plan.begin(), inst.plan.end(), [&](const TRADE& t) { return t.fOffset <= fFraction; }));
        while (inst.nReleased < n)
            ApplyTrade(iMarket, inst, inst.plan[inst.nReleased++]);
        // The current minute stays open with its plan and nReleased, and the next call goes on
        // from there.
        if (iAt == iMinute)
            break;
        inst.iMinute++;
        inst.plan.clear();
        inst.nReleased = 0;
    }
}

// A trading minute's trades: the same for the instrument, the minute and the day on every
// run of the server.
void CDemoSession::PlanMinute(int iMarket, int iRow, INSTRUMENT& inst, int iIndex)
{
    // The generator is local and seeded by the minute's own identity, so plans do not depend on
    // the order in which instruments are asked for. The order of the draws below is part of the
    // result: one more or one less changes the trades that follow.
    std::seed_seq seed {m_uSeed, uint32_t(iMarket), uint32_t(iRow), uint32_t(iIndex), uint32_t(m_tDay)};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    const int nMinutes = int(std::max<size_t>(1, inst.grid.size()));
    const double fWeight = MinuteWeight(iIndex, nMinutes);
    // Between -19.2% and +20.8% of the trade's volume, so open interest leans slightly towards
    // growth.
    auto interest = [&](double fHands) { return std::floor(fHands * inst.fUnit * (uniform(rng) - 0.48) * 0.4); };
    // The opening auction is added only when the instrument has not traded yet; a tree that
    // already holds trades keeps its own opening.
    if (iIndex == 0 && inst.real.m_uLast == 0 && inst.ticks.empty()) {
        // Between 1% and 3% of a day's volume, and at least one hand. The minutes share the other
        // 98%.
        const double fHands = std::floor(inst.fDayHands * 0.02 * (0.5 + uniform(rng))) + 1;
        const double fMove = 0.25 * DAY_SIGMA * inst.uReference / inst.uStep * normal(rng);
        inst.plan.push_back(TRADE {-1, 0.0, fMove, false, fHands, interest(fHands), uint32_t(rng())});
    }
    for (int k = 0; k < TRADES_PER_MINUTE; k++) {
        // Trade k falls within its own eighth of the minute, which keeps the offsets rising as
        // AdvanceInstrument needs. With k = 3 and a draw of 0.5 the offset is 3.5 / 8 = 0.4375,
        // second 26.
        TRADE t {iIndex, (k + 0.05 + 0.9 * uniform(rng)) / TRADES_PER_MINUTE, normal(rng) * inst.fStepSigma, true, 0, 0, 0};
        // The trade's share of the day times a factor that averages 1. For 19200 hands, 240
        // minutes and weight 1 the share is 9.8, which gives 4 to 14 hands.
        t.fHands = std::max(1.0, std::floor(inst.fDayHands * 0.98 * fWeight / (nMinutes * TRADES_PER_MINUTE)
                                            * (0.5 + uniform(rng))));
        t.fInterest = interest(t.fHands);
        t.uBook = uint32_t(rng());
        inst.plan.push_back(t);
    }
}

// A round of a feed on a tree of another day: the instrument trades now and then (a few
// steps from its last price, whole hands up to fifty), or its order book changes.
void CDemoSession::FeedTrade(int iMarket, INSTRUMENT& inst, int iMinute)
{
    const auto at = std::find(inst.grid.begin(), inst.grid.end(), iMinute);
    if (at == inst.grid.end())
        return;
    TRADE t {int(at - inst.grid.begin()), 0.0, 0.0, false, 0, 0, 0};
    // An instrument without an order book trades in each round it gets here, as a change of the
    // book alone would show nothing. Others trade in about seven rounds of ten. These draws come
    // from the session's shared generator, so they depend on the order of the calls.
    t.bTrade = !inst.bOrderBook || m_rng() % 10 < 7;
    if (t.bTrade) {
        t.fMove = double(int64_t(m_rng() % 5) - 2);
        t.fHands = double(1 + m_rng() % 50);
        t.fInterest = double(int(m_rng() % 21) - 10) * inst.fUnit;
    }
    t.uBook = uint32_t(m_rng());
    ApplyTrade(iMarket, inst, t);
}

// A price a number of steps from the last one, within the limits; a price already beyond
// them moves only back towards them.
DWORD CDemoSession::StepPrice(const INSTRUMENT& inst, double fMove) const
{
    const int64_t iLast = int64_t(inst.real.m_uLast ? inst.real.m_uLast : inst.uReference);
    const int64_t iPrice = iLast + int64_t(std::llround(fMove)) * int64_t(inst.uStep);
    // The range is widened to take in the last price. With limits 915 and 1090 and a last price of
    // 1100, a rise stays at 1100 while a fall of 10 gives 1090. The sum is signed and 64 bits
    // wide, so a fall below zero is caught and does not wrap.
    return DWORD(std::clamp<int64_t>(iPrice, std::min<int64_t>(inst.uLowest, iLast), std::max<int64_t>(inst.uHighest, iLast)));
}

// Applies one trade to the quote, ticks, header and trend, then renews the order book. The trade's
// minute must be an index into the grid, or -1 for the auction, which is stamped with the first
// trading minute.
void CDemoSession::ApplyTrade(int iMarket, INSTRUMENT& inst, const TRADE& trade)
{
    RealDataRecord& real = inst.real;
    const bool bMoney = IsAmountKind(m_aMarkets[size_t(iMarket)].info.m_byKind);
    const int iMinuteOfDay = inst.grid.empty() ? 0 : inst.grid[size_t(std::max(trade.iMinute, 0))];
    const int iSecond = std::clamp(int(trade.fOffset * 60), 0, 59);
    inst.uChanges++;
    // Hour, minute and second in one number with six bits each for minute and second: 09:30:15 is
    // 9 * 4096 + 30 * 64 + 15 = 38799.
    real.m_uChangeTime = DWORD(iMinuteOfDay / 60) << 12 | DWORD(iMinuteOfDay % 60) << 6 | DWORD(iSecond);
    DWORD uPrice = real.m_uLast ? real.m_uLast : inst.uReference;
    if (trade.bTrade) {
        const DWORD uBefore = uPrice;
        double fMove = trade.fMove;
        if (trade.bRevert && inst.uReference) {
            // Away from the reference price the moves lean back towards it.
            const double fAway = (double(uBefore) - double(inst.uReference)) / double(inst.uReference);
            // The pull grows up to 4% away from the reference and is then 0.3 of a typical move.
            // At 2% above it takes 0.15 of a typical move off.
            fMove -= std::clamp(fAway / 0.04, -1.0, 1.0) * 0.3 * inst.fStepSigma;
        }
        // The auction's price is measured from the reference, later ones from the last price.
        uPrice = trade.iMinute < 0
            ? DWORD(std::clamp<int64_t>(int64_t(inst.uReference) + std::llround(fMove) * int64_t(inst.uStep), inst.uLowest,
                                        inst.uHighest))
            : StepPrice(inst, fMove);
        const float fVolume = float(trade.fHands * inst.fUnit);
        // The totals before this trade are kept for the opening point, which may have to be made
        // further down.
        const float fVolumeBefore = real.m_fVolume, fAmountBefore = real.m_fAmount;
        if (real.m_uOpen == 0)
            real.m_uOpen = real.m_uHigh = real.m_uLow = uPrice;
        const DWORD uHigh = real.m_uHigh, uLow = real.m_uLow;
        real.m_uHigh = std::max(uHigh, uPrice);
        // A low of 0 means not set yet; taken as a price it would stay the minimum for the whole
        // day.
        real.m_uLow = uLow ? std::min(uLow, uPrice) : uPrice;
        real.m_uLast = uPrice;
        real.m_fVolume = real.m_fVolume + fVolume;
        real.m_fLastVolume = fVolume;
        // In money markets the amount adds up turnover: 500 units at 1250 with divisor 100 and
        // scale 1 add 6250. In the others it is open interest, which moves both ways and is held
        // at zero or above.
        if (bMoney)
            real.m_fAmount = real.m_fAmount + float(double(fVolume) * uPrice / inst.uDivisor * inst.fMoneyScale);
        else
            real.m_fAmount = std::max(0.0f, real.m_fAmount + float(trade.fInterest));

        TickRecord tick {};
        const PackedDateTime tDay = m_tDay ? m_tDay : CalendarDayLocked(iMarket);
        // Ticks carry the minute only; the second is found in the quote's change time.
        tick.m_tTime = tDay | PackDateTime(0, 0, 0, unsigned(iMinuteOfDay / 60), unsigned(iMinuteOfDay % 60));
        tick.m_uPrice = uPrice;
        tick.m_fVolume = real.m_fVolume;
        tick.m_fAmount = real.m_fAmount;
        // An equal or higher price than the tick before counts as side 0, a lower one as side 1.
        // It has to be worked out before the new tick is added, or the trade would be compared
        // with itself.
        tick.m_bySide = uPrice >= (inst.ticks.empty() ? inst.uReference : inst.ticks.back().m_uPrice) ? 0 : 1;
        inst.ticks.push_back(tick);
        if (tick.m_bySide == 0)
            inst.header.m_fAskVolume = inst.header.m_fAskVolume + fVolume;
        else
            inst.header.m_fBidVolume = inst.header.m_fBidVolume + fVolume;

        // The trend point of the trade's minute; point 0 is the opening.
        if (inst.points.empty() && inst.header.m_uPrevClose == 0) {
            // An instrument without a trend header from the tree gets its reference values with
            // the first trade.
            inst.header.m_uPrevClose = inst.uReference;
            inst.header.m_fPrevAmount = bMoney ? 0 : inst.fBase;
        }
        size_t nPoint = trade.iMinute < 0 ? 0 : size_t(trade.iMinute) + 1;
        // A trade for a minute the trend has already passed goes into the last point, so finished
        // points are not rewritten.
        if (!inst.points.empty())
            nPoint = std::max(nPoint, inst.points.size() - 1);
        if (inst.points.empty()) {
            TrendRecord open {uPrice, fVolumeBefore, fAmountBefore, 0, uPrice, uPrice, uPrice};
            inst.points.push_back(open);
        }
        // Minutes without trades get flat points at the last price with the totals carried on.
        // With three points and a trade in minute 4, points 3 and 4 are filled flat and point 5
        // opens at the trade's price. One point per minute is what PriceBefore counts on.
        while (inst.points.size() <= nPoint) {
            TrendRecord quiet = inst.points.back();
            quiet.m_uOpen = quiet.m_uHigh = quiet.m_uLow = quiet.m_uPrice;
            if (inst.points.size() == nPoint)
                quiet.m_uOpen = quiet.m_uHigh = quiet.m_uLow = uPrice;
            inst.points.push_back(quiet);
        }
        // Taken only after the points have been added, since growing the vector would leave the
        // reference dangling.
        TrendRecord& point = inst.points[nPoint];
        const DWORD uPointHigh = point.m_uHigh, uPointLow = point.m_uLow;
        point.m_uPrice = uPrice;
        point.m_uHigh = std::max(uPointHigh, uPrice);
        point.m_uLow = uPointLow ? std::min(uPointLow, uPrice) : uPrice;
        point.m_fVolume = real.m_fVolume;
        point.m_fAmount = real.m_fAmount;
        // A running sum over the day, carried from point to point by the copy above; the price
        // goes in undivided.
        point.m_fPriceVolume = point.m_fPriceVolume + float(double(uPrice) * fVolume);
    }
    if (inst.bOrderBook) {
        // The book has its own generator, seeded by the trade, so a planned trade gives the same
        // five levels on each run.
        std::mt19937 book(trade.uBook);
        for (int i = 0; i < 5; i++) {
            const DWORD uDown = DWORD(i) * inst.uStep;
            // Bids start at the last price and asks one step above it: at 1000 with step 5, bids
            // run from 1000 down to 980 and asks from 1005 up to 1025. A bid level that would fall
            // to zero or below gets price 0.
            real.m_aBid[i] = PriceLevel {uPrice > uDown ? uPrice - uDown : 0, float(1 + book() % 500) * float(inst.fUnit)};
            real.m_aAsk[i] = PriceLevel {uPrice + DWORD(i + 1) * inst.uStep, float(1 + book() % 500) * float(inst.fUnit)};
        }
    }
}

// One beat of the feed. When the session follows the clock the watched list is ignored and the
// whole tree moves on.
void CDemoSession::Round(const std::vector<STKMS>& watched)
{
    std::lock_guard<std::mutex> lock(m_cs);
    Load();
    if (m_bFollowsClock) {
        Advance();
        return;
    }
    for (const STKMS& s : watched) {
        INSTRUMENT* pInst = Find(s.m_byMarket, s.m_wRow);
        // Tested before the market and row are used as indexes below, which rely on Find having
        // accepted them.
        if (!pInst || !TradesTodayLocked(s.m_byMarket))
            continue;
        const MarketInfo& info = m_aMarkets[s.m_byMarket].info;
        const NameTableRow& row = m_aMarkets[s.m_byMarket].rows[s.m_wRow];
        const int iMinute = MarketMinute(s.m_byMarket);
        // The instrument's own class decides whether it is trading, as classes of one market can
        // have different hours.
        if (!InPeriod(info.m_aClasses[std::min<int>(row.m_byClass, MAX_CLASSES - 1)], iMinute))
            continue;
        if (!pInst->uReference) // nothing known of it: it trades about 10
            pInst->uReference = 10 * pInst->uDivisor;
        FeedTrade(s.m_byMarket, *pInst, iMinute);
    }
}

// False for an unknown instrument, with the outputs left untouched. The record is copied under the
// lock, so the caller holds one consistent state.
bool CDemoSession::Quote(int iMarket, int iRow, RealDataRecord* pReal, uint32_t* puChanges)
{
    std::lock_guard<std::mutex> lock(m_cs);
    const INSTRUMENT* pInst = CurrentLocked(iMarket, iRow);
    if (!pInst)
        return false;
    *pReal = pInst->real;
    // The change count is optional; null skips it.
    if (puChanges)
        *puChanges = pInst->uChanges;
    return true;
}

bool CDemoSession::Ticks(int iMarket, int iRow, std::vector<TickRecord>* pTicks)
{
    std::lock_guard<std::mutex> lock(m_cs);
    const INSTRUMENT* pInst = CurrentLocked(iMarket, iRow);
    if (!pInst)
        return false;
    *pTicks = pInst->ticks;
    return true;
}

// Header and points are copied under one lock, so no trade can fall between them.
bool CDemoSession::Trend(int iMarket, int iRow, TrendFileHeader* pHeader, std::vector<TrendRecord>* pPoints)
{
    std::lock_guard<std::mutex> lock(m_cs);
    const INSTRUMENT* pInst = CurrentLocked(iMarket, iRow);
    if (!pInst)
        return false;
    *pHeader = pInst->header;
    *pPoints = pInst->points;
    return true;
}

bool CDemoSession::VolumeBase(int iMarket, int iRow, float* pBase)
{
    std::lock_guard<std::mutex> lock(m_cs);
    // The base is fixed once the tree is loaded, so the instrument need not be advanced here.
    Load();
    const INSTRUMENT* pInst = Find(iMarket, iRow);
    if (!pInst)
        return false;
    *pBase = pInst->fBase;
    return true;
}

bool CDemoSession::PriceBefore(int iMarket, int iRow, int nMinutes, DWORD* puPrice)
{
    std::lock_guard<std::mutex> lock(m_cs);
    const INSTRUMENT* pInst = CurrentLocked(iMarket, iRow);
    if (!pInst)
        return false;
    const std::vector<TrendRecord>& points = pInst->points;
    // Before the first point there is no history, so the last price is given, or the previous
    // close when there is none.
    if (points.empty())
        *puPrice = pInst->real.m_uLast ? pInst->real.m_uLast : pInst->real.m_uPrevClose;
    else
        *puPrice = points[points.size() - 1 - std::min(points.size() - 1, size_t(std::max(0, nMinutes)))].m_uPrice;
    // The points count trading minutes, so breaks between periods do not use up nMinutes. With 100
    // points and 5 minutes the price is that of point 94. Too large a number gives the first
    // point, a negative one the last.
    return true;
}
