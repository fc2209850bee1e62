#include "tools/quoteserver/LiveFeed.h"

#include "dio/DayStep.h"
#include "dio/MarketData.h"
#include "dio/RealDataClnt.h"
#include "include/QuoteFrame.h"
#include "include/systoolh.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "tools/quoteserver/DataAnswers.h"
#include "tools/quoteserver/LzwEncoder.h"
#include "tools/quoteserver/ServerSupport.h"

#include <poll.h>
#include <sys/socket.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>

namespace {

typedef std::chrono::steady_clock CLOCK;

const char* const g_aCompressionNames[] = {"plain", "lzw", "zlib"};

constexpr int ITEMS_PER_FRAME = int(FRAME_MAX_BODY) / int(RT_ITEM_LEN);
constexpr int MINUTES_PER_DAY = 24 * 60;
constexpr int POLL_LIMIT_MS = 50;
constexpr size_t MAX_PENDING_INPUT = 64 * 1024;

const char* const g_aAdviceTexts[] = {"短线关注，逢低吸纳", "高位震荡，注意风险", "趋势向上，持股待涨"};

struct FEEDMARKET {
    MarketInfo info;
    std::vector<NameTableRow> rows;
    std::vector<RealDataRecord> reals; // the simulated state, from the tree's snapshot
};

struct WATCHED {
    int iMarket;
    int iRow;
};

bool ReadTreeFile(const std::string& sRoot, const std::string& sRelative, std::string* pBytes)
{
    return ReadWholeFile((ProgramPath(sRoot) + "\\" + sRelative).c_str(), pBytes);
}

std::string FixedText(const char* p, size_t nMax)
{
    return std::string(p, strnlen(p, nMax));
}

template <class T>
std::vector<T> Records(const std::string& sBytes)
{
    std::vector<T> records(sBytes.size() / sizeof(T));
    if (!records.empty())
        memcpy(records.data(), sBytes.data(), records.size() * sizeof(T));
    return records;
}

bool InPeriod(const MarketClassInfo& cls, int iMinute)
{
    for (int s = 0; s < cls.m_byPeriodCount && s < MAX_PERIODS; s++) {
        if (iMinute >= cls.m_awOpen[s] && iMinute < cls.m_awClose[s])
            return true;
    }
    return false;
}

int DayMinute(int64_t iMinute)
{
    return int(((iMinute % MINUTES_PER_DAY) + MINUTES_PER_DAY) % MINUTES_PER_DAY);
}

class CLiveFeed {
public:
    CLiveFeed(int iFd, const std::string& sRoot, uint32_t uSeed, const LIVEFEEDOPTIONS& options,
              const std::atomic<bool>& bStop, CLiveFeedLog* pLog,
              const std::function<void(uint8_t, const std::string&)>& fnRecord)
        : m_iFd(iFd), m_sRoot(sRoot), m_rng(uSeed), m_opt(options), m_bStop(bStop), m_pLog(pLog),
          m_fnRecord(fnRecord)
    {
    }

    void Run();

private:
    void LoadTree();
    int StartMinute() const;
    int ServerMinute() const;
    int MarketMinute(const FEEDMARKET& market) const;
    PackedDateTime MarketTime(const FEEDMARKET& market) const;
    // The market's calendar date as the terminal takes it.
    PackedDateTime CalendarDay(const FEEDMARKET& market) const;
    // Whether the market trades today: its session is the day itself. On a day without
    // trading the session is the last trading day before, served closed.
    bool TradesToday(const FEEDMARKET& market) const;
    // The market's time as a news record carries it: yymmdd in the low 20 bits, hhmm above.
    uint32_t NewsStamp(const FEEDMARKET& market) const;
    bool ReadInput(); // false when the client went or sent what no client sends
    bool OnFrame(uint8_t byType, const std::string& sBody);
    bool Subscribe(const std::string& sBody);
    bool Round();
    bool Simulate(int iMarket, int iRow, bool bTradesToday);
    RealDataItem QuoteItem(int iMarket, int iRow) const;
    RealDataItem NewsItem();
    RealDataItem AdviceItem(const WATCHED& w);
    RealDataItem NoticeItem(int iKind) const;
    bool SendItems(const std::vector<RealDataItem>& items);
    bool SendFrame(const std::string& sBody);

    int m_iFd;
    std::string m_sRoot;
    std::mt19937 m_rng;
    const LIVEFEEDOPTIONS& m_opt;
    const std::atomic<bool>& m_bStop;
    CLiveFeedLog* m_pLog;
    std::function<void(uint8_t, const std::string&)> m_fnRecord;
    std::vector<FEEDMARKET> m_aMarkets;
    std::vector<WATCHED> m_aWatched;
    std::string m_sInput;
    CLOCK::time_point m_tStart;
    int m_iStartMinute = 0;
    int m_nRounds = 0;
    uint32_t m_uNewsId = 0; // of the last headline flashed
    size_t m_nAdviceNext = 0;
    CLzwEncoder m_lzw;
};

void CLiveFeed::LoadTree()
{
    std::string sConfig;
    ReadTreeFile(m_sRoot, "cfg\\mkinfo.cfg", &sConfig);
    for (const MarketInfo& info : Records<MarketInfo>(sConfig)) {
        if (m_aMarkets.size() >= size_t(MAX_MARKETS))
            break;
        FEEDMARKET market {info, {}, {}};
        std::string sFolder = "data\\" + FixedText(info.m_szCode, sizeof info.m_szCode) + "\\";
        std::string sExt = FixedText(info.m_szExt, sizeof info.m_szExt);
        std::string sBytes;
        ReadTreeFile(m_sRoot, sFolder + "nametbl." + sExt, &sBytes);
        market.rows = Records<NameTableRow>(sBytes);
        sBytes.clear();
        ReadTreeFile(m_sRoot, sFolder + "real." + sExt, &sBytes);
        market.reals = Records<RealDataRecord>(sBytes);
        market.reals.resize(market.rows.size(), RealDataRecord {});
        m_aMarkets.push_back(market);
    }
}

int CLiveFeed::StartMinute() const
{
    if (m_opt.iStartMinute >= 0)
        return DayMinute(m_opt.iStartMinute);
    const int64_t tNow = int64_t(std::time(nullptr));
    const int iUtc = int(tNow / 60 % MINUTES_PER_DAY);
    if (m_aMarkets.empty() || m_aMarkets[0].info.m_wClassCount == 0)
        return iUtc;
    const MarketInfo& info = m_aMarkets[0].info;
    if (m_opt.bWallClock)
        return FeedStartMinute(tNow, info);
    const MarketClassInfo& cls = info.m_aClasses[0];
    if (InPeriod(cls, DayMinute(iUtc + info.m_sHourOffset * 60)))
        return iUtc;
    return DayMinute(cls.m_awOpen[0] - info.m_sHourOffset * 60);
}

int CLiveFeed::ServerMinute() const
{
    int64_t iMs = std::chrono::duration_cast<std::chrono::milliseconds>(CLOCK::now() - m_tStart).count();
    return DayMinute(m_iStartMinute + iMs / std::max(1, m_opt.iMinuteMs));
}

int CLiveFeed::MarketMinute(const FEEDMARKET& market) const
{
    return DayMinute(ServerMinute() + market.info.m_sHourOffset * 60);
}

PackedDateTime CLiveFeed::MarketTime(const FEEDMARKET& market) const
{
    std::time_t now = std::time(nullptr) + market.info.m_sHourOffset * 3600;
    std::tm day {};
    gmtime_r(&now, &day);
    int iMinute = MarketMinute(market);
    return PackDateTime(unsigned(day.tm_year + 1900), unsigned(day.tm_mon + 1), unsigned(day.tm_mday),
                        unsigned(iMinute / 60), unsigned(iMinute % 60));
}

PackedDateTime CLiveFeed::CalendarDay(const FEEDMARKET& market) const
{
    if (m_opt.tDay)
        return DateTimeDate(m_opt.tDay);
    // The terminal keeps the UTC date, takes the server's minute and moves it by the offset.
    const int64_t iMinute = int64_t(ServerMinute()) + market.info.m_sHourOffset * 60;
    const int64_t iDays = int64_t(std::time(nullptr)) / 86400 + (iMinute < 0 ? -1 : iMinute / MINUTES_PER_DAY);
    std::time_t day = std::time_t(iDays * 86400);
    std::tm utc {};
    gmtime_r(&day, &utc);
    return PackDateTime(unsigned(utc.tm_year + 1900), unsigned(utc.tm_mon + 1), unsigned(utc.tm_mday));
}

uint32_t CLiveFeed::NewsStamp(const FEEDMARKET& market) const
{
    const PackedDateTime t = MarketTime(market);
    const unsigned uDate = DateTimeYear(t) % 100 * 10000 + DateTimeMonth(t) * 100 + DateTimeDay(t);
    return (DateTimeHour(t) * 100 + DateTimeMinute(t)) << 20 | uDate;
}

void CLiveFeed::Run()
{
    LoadTree();
    m_tStart = CLOCK::now();
    m_iStartMinute = StartMinute();
    m_uNewsId = DEMO_NEWS_COUNT;
    int iLastMinute = ServerMinute();
    if (!SendItems({NoticeItem(-1)}))
        return;
    CLOCK::time_point tNextRound = m_tStart + std::chrono::milliseconds(m_opt.iRoundMs);
    while (!m_bStop) {
        auto iWait = std::chrono::duration_cast<std::chrono::milliseconds>(tNextRound - CLOCK::now()).count();
        pollfd pfd = {m_iFd, POLLIN, 0};
        int r = poll(&pfd, 1, int(std::clamp<int64_t>(iWait, 0, POLL_LIMIT_MS)));
        if (r > 0 && !ReadInput())
            return;
        int iMinute = ServerMinute();
        if (iMinute != iLastMinute) {
            iLastMinute = iMinute;
            if (!SendItems({NoticeItem(-1)}))
                return;
        }
        if (CLOCK::now() >= tNextRound) {
            if (!Round())
                return;
            tNextRound = std::max(tNextRound + std::chrono::milliseconds(m_opt.iRoundMs), CLOCK::now());
        }
    }
}

bool CLiveFeed::ReadInput()
{
    char abBuf[4096];
    ssize_t n = recv(m_iFd, abBuf, sizeof abBuf, MSG_DONTWAIT);
    if (n <= 0)
        return false;
    m_sInput.append(abBuf, size_t(n));
    while (m_sInput.size() >= size_t(FRAME_HEADER_LEN)) {
        FrameHeader head;
        memcpy(&head, m_sInput.data(), FRAME_HEADER_LEN);
        if (!IsFrameHeaderValid(head) || head.m_bCompressed)
            return false;
        if (m_sInput.size() < size_t(FRAME_HEADER_LEN) + head.m_wLength)
            break;
        std::string sBody = m_sInput.substr(FRAME_HEADER_LEN, head.m_wLength);
        m_sInput.erase(0, FRAME_HEADER_LEN + head.m_wLength);
        if (!OnFrame(head.m_byType, sBody))
            return false;
    }
    return m_sInput.size() <= MAX_PENDING_INPUT;
}

bool CLiveFeed::OnFrame(uint8_t byType, const std::string& sBody)
{
    m_fnRecord(byType, sBody);
    if (byType == RT_FRAME_SUBSCRIBE)
        return Subscribe(sBody);
    return true; // heartbeats and anything else need no answer
}

// The list replaces the one before; its new instruments are sent whole at once.
bool CLiveFeed::Subscribe(const std::string& sBody)
{
    if (sBody.size() != size_t(RT_SUBSCRIBE_BODY_LEN))
        return false;
    int nCount = std::min<int>(GetWireU16(sBody.data() + 768), RT_MAX_SUBSCRIBED);
    std::vector<WATCHED> aList;
    std::vector<RealDataItem> aFresh;
    for (int i = 0; i < nCount; i++) {
        STKMS entry;
        memcpy(&entry, sBody.data() + i * sizeof(STKMS), sizeof entry);
        WATCHED w {entry.m_byMarket, entry.m_wRow};
        if (size_t(w.iMarket) >= m_aMarkets.size() || size_t(w.iRow) >= m_aMarkets[w.iMarket].rows.size())
            continue;
        auto same = [&](const WATCHED& o) { return o.iMarket == w.iMarket && o.iRow == w.iRow; };
        if (std::any_of(aList.begin(), aList.end(), same))
            continue;
        if (std::none_of(m_aWatched.begin(), m_aWatched.end(), same))
            aFresh.push_back(QuoteItem(w.iMarket, w.iRow));
        aList.push_back(w);
    }
    m_aWatched = aList;
    m_pLog->AddSubscription();
    return aFresh.empty() || SendItems(aFresh);
}

bool CLiveFeed::TradesToday(const FEEDMARKET& market) const
{
    // A closed day serves the last session as it closed: nothing trades.
    return m_opt.bEveryDay || IsTradingDay(CalendarDay(market));
}

// One round: the watched instruments whose class trades now change; notices when due.
bool CLiveFeed::Round()
{
    m_nRounds++;
    // The day is the same for every instrument of a market within the round.
    std::vector<bool> aTrades;
    for (const FEEDMARKET& market : m_aMarkets)
        aTrades.push_back(TradesToday(market));
    std::vector<RealDataItem> items;
    for (const WATCHED& w : m_aWatched) {
        if (Simulate(w.iMarket, w.iRow, aTrades[size_t(w.iMarket)]))
            items.push_back(QuoteItem(w.iMarket, w.iRow));
    }
    // Each of the demo's headlines is flashed once, after those the pages list.
    if (m_opt.iNewsRounds > 0 && m_nRounds % m_opt.iNewsRounds == 0 && m_uNewsId < DEMO_NEWS_COUNT + DEMO_NEWS_FLASHES)
        items.push_back(NewsItem());
    if (m_opt.iAdviceRounds > 0 && m_nRounds % m_opt.iAdviceRounds == 0 && !m_aWatched.empty())
        items.push_back(AdviceItem(m_aWatched[m_nAdviceNext++ % m_aWatched.size()]));
    if (m_opt.iMessageRounds > 0 && m_nRounds % m_opt.iMessageRounds == 0)
        items.push_back(NoticeItem(2));
    return items.empty() || SendItems(items);
}

// A trade now and then (price a few ticks from the last, within 10 % of the previous close,
// volume and amount or open interest growing), and a fresh order book; false when the
// instrument's class does not trade now or the day has no session. Volumes are whole hands
// in base units, as the tree stores them.
bool CLiveFeed::Simulate(int iMarket, int iRow, bool bTradesToday)
{
    FEEDMARKET& market = m_aMarkets[size_t(iMarket)];
    const NameTableRow& row = market.rows[size_t(iRow)];
    int iClass = std::min<int>(row.m_byClass, MAX_CLASSES - 1);
    const MarketClassInfo& cls = market.info.m_aClasses[iClass];
    if (!bTradesToday || !InPeriod(cls, MarketMinute(market)))
        return false;
    bool bOrderBook = cls.m_bNoOrderBook == 0;
    bool bTrade = !bOrderBook || m_rng() % 10 < 7;
    RealDataRecord& real = market.reals[size_t(iRow)];
    DWORD uDivisor = row.m_uPriceDivisor ? row.m_uPriceDivisor : 1;
    DWORD uUnit = row.m_uVolumeUnit ? row.m_uVolumeUnit : 1;
    DWORD uReference = real.m_uPrevClose ? real.m_uPrevClose : real.m_uLast ? real.m_uLast : 10 * uDivisor;
    DWORD uTick = std::max<DWORD>(1, uReference / 2000);
    int64_t iLow = int64_t(uReference) - uReference / 10, iHigh = int64_t(uReference) + uReference / 10;
    DWORD uLast = real.m_uLast ? real.m_uLast : uReference;
    if (bTrade) {
        int64_t iSteps = int64_t(m_rng() % 5) - 2;
        uLast = DWORD(std::clamp<int64_t>(int64_t(uLast) + iSteps * uTick, std::max<int64_t>(iLow, uTick), iHigh));
        float fVolume = float(1 + m_rng() % 50) * float(uUnit);
        if (real.m_uOpen == 0) {
            real.m_uOpen = uLast;
            real.m_uHigh = uLast;
            real.m_uLow = uLast;
        }
        DWORD uHigh = real.m_uHigh, uLow = real.m_uLow;
        real.m_uHigh = std::max(uHigh, uLast);
        real.m_uLow = std::min(uLow, uLast);
        real.m_uLast = uLast;
        real.m_fVolume = real.m_fVolume + fVolume;
        real.m_fLastVolume = fVolume;
        if (IsAmountKind(market.info.m_byKind))
            real.m_fAmount = real.m_fAmount + fVolume * float(uLast) / float(uDivisor);
        else
            real.m_fAmount = std::max(0.0f, real.m_fAmount + float(int(m_rng() % 21) - 10) * float(uUnit));
    }
    if (bOrderBook) {
        for (int i = 0; i < 5; i++) {
            real.m_aBid[i] = PriceLevel {uLast > DWORD(i) * uTick ? uLast - DWORD(i) * uTick : 0,
                                         float(1 + m_rng() % 500) * float(uUnit)};
            real.m_aAsk[i] = PriceLevel {uLast + DWORD(i + 1) * uTick, float(1 + m_rng() % 500) * float(uUnit)};
        }
    }
    return true;
}

RealDataItem CLiveFeed::QuoteItem(int iMarket, int iRow) const
{
    const FEEDMARKET& market = m_aMarkets[size_t(iMarket)];
    const RealDataRecord& real = market.reals[size_t(iRow)];
    RealDataItem item;
    memset(&item, 0, sizeof item);
    item.m_wMarket = WORD(iMarket);
    item.m_wRow = WORD(iRow);
    memcpy(item.m_abHead, &real, sizeof item.m_abHead);
    memcpy(item.m_abLevels, reinterpret_cast<const BYTE*>(&real) + 40, sizeof item.m_abLevels);
    const NameTableRow& row = market.rows[size_t(iRow)];
    memcpy(item.m_szCode, row.m_szCode, strnlen(row.m_szCode, sizeof row.m_szCode));
    item.m_uSettle = real.m_uSettle;
    return item;
}

RealDataItem CLiveFeed::NewsItem()
{
    RealDataItem item = NoticeItem(1);
    BYTE* p = reinterpret_cast<BYTE*>(&item);
    const uint32_t uId = ++m_uNewsId;
    p[1] = BYTE(CDataAnswers::NewsTypeOf(uId));
    PutWireU32(p + 2, uId);
    PutWireU32(p + 6, m_aMarkets.empty() ? 0 : NewsStamp(m_aMarkets[0]));
    const std::string sTitle = Utf8ToGbk(CDataAnswers::NewsTitle(uId));
    memcpy(p + RT_NEWS_TITLE_AT, sTitle.data(), std::min(sTitle.size(), size_t(RT_ITEM_LEN - RT_NEWS_TITLE_AT - 1)));
    return item;
}

RealDataItem CLiveFeed::AdviceItem(const WATCHED& w)
{
    RealDataItem item;
    memset(&item, 0, sizeof item);
    BYTE* p = reinterpret_cast<BYTE*>(&item);
    item.m_wMarket = WORD(w.iMarket);
    item.m_wRow = WORD(RT_ADVICE_ROW + w.iRow);
    PutWireU32(p + RT_ADVICE_AT, MarketTime(m_aMarkets[size_t(w.iMarket)]));
    const char* szText = GBK(g_aAdviceTexts[m_rng() % (sizeof g_aAdviceTexts / sizeof g_aAdviceTexts[0])]);
    memcpy(p + RT_ADVICE_AT + 4, szText, std::min(strlen(szText), size_t(ADVICE_RECORD_LEN - 5)));
    // The instrument's code: an item of market 0 without one would be a server time.
    const NameTableRow& row = m_aMarkets[size_t(w.iMarket)].rows[size_t(w.iRow)];
    memcpy(item.m_szCode, row.m_szCode, strnlen(row.m_szCode, sizeof row.m_szCode));
    return item;
}

// A server-time item (-1), or the notice of byte 0 = market count + iKind.
RealDataItem CLiveFeed::NoticeItem(int iKind) const
{
    RealDataItem item;
    memset(&item, 0, sizeof item);
    if (iKind < 0)
        item.m_wRow = WORD(ServerMinute());
    else
        item.m_wMarket = WORD(m_aMarkets.size() + size_t(iKind));
    return item;
}

bool CLiveFeed::SendItems(const std::vector<RealDataItem>& items)
{
    for (size_t at = 0; at < items.size(); at += ITEMS_PER_FRAME) {
        size_t n = std::min(items.size() - at, size_t(ITEMS_PER_FRAME));
        std::string sBody(reinterpret_cast<const char*>(items.data() + at), n * sizeof(RealDataItem));
        if (!SendFrame(sBody))
            return false;
        for (size_t i = 0; i < n; i++)
            m_pLog->AddItem(items[at + i]);
    }
    return true;
}

bool CLiveFeed::SendFrame(const std::string& sBody)
{
    std::string sPacked;
    if (m_opt.compression == LIVE_LZW) {
        sPacked = m_lzw.Compress(sBody.data(), sBody.size());
    } else if (m_opt.compression == LIVE_ZLIB) {
        uLongf nPacked = compressBound(uLong(sBody.size()));
        sPacked.resize(nPacked);
        if (compress2(reinterpret_cast<Bytef*>(sPacked.data()), &nPacked, reinterpret_cast<const Bytef*>(sBody.data()),
                      uLong(sBody.size()), Z_DEFAULT_COMPRESSION)
            != Z_OK)
            return false;
        sPacked.resize(nPacked);
    }
    bool bPacked = !sPacked.empty() && sPacked.size() < sBody.size();
    const std::string& sOut = bPacked ? sPacked : sBody;
    FrameHeader head = MakeFrameHeader(RT_FRAME_QUOTES, WORD(sOut.size()), 1, 0, bPacked ? 1 : 0);
    if (m_opt.bSlowMarker)
        head.m_byMagic = FRAME_MAGIC_SLOW;
    const std::string sFrame = std::string(reinterpret_cast<const char*>(&head), FRAME_HEADER_LEN) + sOut;
    return SendAll(m_iFd, sFrame.data(), sFrame.size());
}

} // namespace

int FeedStartMinute(int64_t tNow, const MarketInfo& info)
{
    const int iUtc = int(tNow / 60 % MINUTES_PER_DAY);
    if (info.m_wClassCount == 0)
        return iUtc;
    const MarketClassInfo& cls = info.m_aClasses[0];
    const int iLocal = iUtc + info.m_sHourOffset * 60;
    // The terminal keeps the UTC date: a local time on another date is not replayed.
    std::time_t day = std::time_t(tNow / 86400 * 86400);
    std::tm utc {};
    gmtime_r(&day, &utc);
    const PackedDateTime tDay = PackDateTime(unsigned(utc.tm_year + 1900), unsigned(utc.tm_mon + 1), unsigned(utc.tm_mday));
    if (iLocal >= 0 && iLocal < cls.m_awOpen[0] && IsTradingDay(tDay))
        return DayMinute(cls.m_awOpen[0] - info.m_sHourOffset * 60);
    return iUtc;
}

const char* LiveCompressionName(LIVECOMPRESSION compression)
{
    return g_aCompressionNames[compression];
}

bool ParseLiveCompression(const std::string& sName, LIVECOMPRESSION* pCompression)
{
    int i = FindName(g_aCompressionNames, std::size(g_aCompressionNames), sName);
    if (i >= 0)
        *pCompression = LIVECOMPRESSION(i);
    return i >= 0;
}

void CLiveFeedLog::AddItem(const RealDataItem& item)
{
    std::lock_guard<std::mutex> lock(m_cs);
    m_aItems.push_back(item);
}

void CLiveFeedLog::AddSubscription()
{
    std::lock_guard<std::mutex> lock(m_cs);
    m_nSubscriptions++;
}

std::vector<RealDataItem> CLiveFeedLog::GetItems()
{
    std::lock_guard<std::mutex> lock(m_cs);
    return m_aItems;
}

int CLiveFeedLog::GetSubscriptionCount()
{
    std::lock_guard<std::mutex> lock(m_cs);
    return m_nSubscriptions;
}

void ServeLiveFeed(int iFd, const std::string& sDataRoot, uint32_t uSeed, const LIVEFEEDOPTIONS& options,
                   const std::atomic<bool>& bStop, CLiveFeedLog* pLog,
                   const std::function<void(uint8_t byType, const std::string& sBody)>& fnRecord)
{
    CLiveFeed(iFd, sDataRoot, uSeed, options, bStop, pLog, fnRecord).Run();
}
