/*
 * Plays one client's real-time feed on a socket until the client goes, sends a bad frame, a send
 * fails or the stop flag is set. The loop in Run reads the client's frames, sends the server
 * minute when it changes and plays rounds. A subscription replaces the watched list; each round
 * lets the shared session trade, then sends the watched quotes whose change count differs from the
 * one last sent, with news, advice and notices when due. Output passes through SendItems, which
 * cuts it into frames, and SendFrame, which packs them.
 */
#include "tools/quoteserver/LiveFeed.h"

#include "dio/DayStep.h"
#include "dio/RealDataClnt.h"
#include "include/QuoteFrame.h"
#include "include/systoolh.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "tools/quoteserver/DataAnswers.h"
#include "tools/quoteserver/DemoSession.h"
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

// Indexed by LIVECOMPRESSION, so the names must stay in the order of that enum's values.
const char* const g_aCompressionNames[] = {"plain", "lzw", "zlib"};

// The division rounds down, so a frame holds whole items only and its body stays within
// FRAME_MAX_BODY.
constexpr int ITEMS_PER_FRAME = int(FRAME_MAX_BODY) / int(RT_ITEM_LEN);
constexpr int MINUTES_PER_DAY = 24 * 60;
// The longest wait in poll, and so about how long an idle feed takes to notice the stop flag or a
// new minute.
constexpr int POLL_LIMIT_MS = 50;
constexpr size_t MAX_PENDING_INPUT = 64 * 1024;

const char* const g_aAdviceTexts[] = {"短线关注，逢低吸纳", "高位震荡，注意风险", "趋势向上，持股待涨"};

struct WATCHED {
    int iMarket;
    int iRow;
    uint32_t uSent; // the instrument's change count when its quote last went out
};

// Brings a minute count into 0 to 1439. Adding a day is for negative counts, whose remainder is
// negative in C++: -30 becomes 1410.
int DayMinute(int64_t iMinute)
{
    return int(((iMinute % MINUTES_PER_DAY) + MINUTES_PER_DAY) % MINUTES_PER_DAY);
}

// One connection's state. The session, options, stop flag, log and mute flag are only referred to
// and must outlive Run; the watched list, input buffer and counters belong to this connection
// alone.
class CLiveFeed {
public:
    CLiveFeed(int iFd, CDemoSession& session, uint32_t uSeed, const LIVEFEEDOPTIONS& options,
              const std::atomic<bool>& bStop, CLiveFeedLog* pLog,
              const std::function<void(uint8_t, const std::string&)>& fnRecord, const std::atomic<bool>* pMuted)
        : m_iFd(iFd), m_session(session), m_rng(uSeed), m_opt(options), m_bStop(bStop), m_pLog(pLog),
          m_fnRecord(fnRecord), m_pMuted(pMuted)
    {
    }

    void Run();

private:
    int ServerMinute() const { return m_session.ServerMinute(); }
    // The market's time as a news record carries it: yymmdd in the low 20 bits, hhmm above.
    uint32_t NewsStamp(int iMarket) const;
    bool ReadInput(); // false when the client went or sent what no client sends
    bool OnFrame(uint8_t byType, const std::string& sBody);
    bool Subscribe(const std::string& sBody);
    bool Round();
    // The instrument's quote as it stands, and its change count.
    RealDataItem QuoteItem(int iMarket, int iRow, uint32_t* puChanges) const;
    RealDataItem NewsItem();
    RealDataItem AdviceItem(const WATCHED& w);
    RealDataItem NoticeItem(int iKind) const;
    bool SendItems(const std::vector<RealDataItem>& items);
    bool SendFrame(const std::string& sBody);

    int m_iFd;
    CDemoSession& m_session;
    std::mt19937 m_rng;
    const LIVEFEEDOPTIONS& m_opt;
    const std::atomic<bool>& m_bStop;
    CLiveFeedLog* m_pLog;
    std::function<void(uint8_t, const std::string&)> m_fnRecord;
    const std::atomic<bool>* m_pMuted;
    std::vector<WATCHED> m_aWatched;
    std::string m_sInput;
    int m_nRounds = 0;
    uint32_t m_uNewsId = 0; // of the last headline flashed
    // Taken modulo the current list's size, so it stays usable when a new subscription shortens
    // the list.
    size_t m_nAdviceNext = 0;
    CLzwEncoder m_lzw;
};

uint32_t CLiveFeed::NewsStamp(int iMarket) const
{
    const PackedDateTime t = m_session.MarketTime(iMarket);
    // The date is at most 991231, below 2^20 (1048576), so it never runs into the time above it:
    // 09:31 on 5 March 2024 gives 240305 with 931 above.
    const unsigned uDate = DateTimeYear(t) % 100 * 10000 + DateTimeMonth(t) * 100 + DateTimeDay(t);
    return (DateTimeHour(t) * 100 + DateTimeMinute(t)) << 20 | uDate;
}

void CLiveFeed::Run()
{
    // NewsItem raises the id before using it, so the first flash is one past the listed headlines.
    m_uNewsId = DEMO_NEWS_COUNT;
    int iLastMinute = ServerMinute();
    if (!SendItems({NoticeItem(-1)}))
        return;
    CLOCK::time_point tNextRound = CLOCK::now() + std::chrono::milliseconds(m_opt.iRoundMs);
    while (!m_bStop) {
        auto iWait = std::chrono::duration_cast<std::chrono::milliseconds>(tNextRound - CLOCK::now()).count();
        pollfd pfd = {m_iFd, POLLIN, 0};
        // A round already due gives a negative wait, which must become 0: poll takes a negative
        // timeout as waiting without end.
        int r = poll(&pfd, 1, int(std::clamp<int64_t>(iWait, 0, POLL_LIMIT_MS)));
        // A hang-up also makes poll return above zero; the read then gets nothing and ends the
        // feed.
        if (r > 0 && !ReadInput())
            return;
        int iMinute = ServerMinute();
        if (iMinute != iLastMinute) {
            iLastMinute = iMinute;
            if (!SendItems({NoticeItem(-1)}))
                return;
        }
        if (m_opt.pRoundsToGo) {
            int n = m_opt.pRoundsToGo->load();
            // Several feeds may draw on this count. A failed exchange reloads n, so n is above
            // zero afterwards only if this feed took a round: with 1 to go and two feeds, one
            // plays and the other sees 0.
            while (n > 0 && !m_opt.pRoundsToGo->compare_exchange_weak(n, n - 1)) {
            }
            if (n > 0 && !Round())
                return;
            tNextRound = CLOCK::now() + std::chrono::milliseconds(POLL_LIMIT_MS);
        } else if (CLOCK::now() >= tNextRound) {
            if (!Round())
                return;
            // Keeps the pace without making up every lost round. At 1000 ms, a round due at 5000
            // and done at 5200 is followed by one at 6000; if done at 7500, the next runs at once
            // and the pace counts on from 7500.
            tNextRound = std::max(tNextRound + std::chrono::milliseconds(m_opt.iRoundMs), CLOCK::now());
        }
    }
}

// Takes up to 4096 bytes a call and hands on each whole frame; a frame that has only partly
// arrived waits in m_sInput for the next call.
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
    // Recorded before it is handled, so a subscription refused for its length is on record too.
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
    // The leading entries the client counts as new get their quotes whole, watched before or
    // not: a list sent whole follows a client that cleared its quotes.
    const int nNew = GetWireU16(sBody.data() + 770);
    const std::vector<SESSIONMARKET>& markets = m_session.Markets();
    std::vector<WATCHED> aList;
    std::vector<RealDataItem> aFresh;
    for (int i = 0; i < nCount; i++) {
        STKMS entry;
        memcpy(&entry, sBody.data() + i * sizeof(STKMS), sizeof entry);
        WATCHED w {entry.m_byMarket, entry.m_wRow, 0};
        // QuoteItem and AdviceItem index the rows without a check, so entries outside the tables
        // must not get into the list.
        if (size_t(w.iMarket) >= markets.size() || size_t(w.iRow) >= markets[size_t(w.iMarket)].rows.size())
            continue;
        auto same = [&](const WATCHED& o) { return o.iMarket == w.iMarket && o.iRow == w.iRow; };
        if (std::any_of(aList.begin(), aList.end(), same))
            continue;
        auto before = std::find_if(m_aWatched.begin(), m_aWatched.end(), same);
        // QuoteItem stores the change count its quote was taken at, so the next round repeats the
        // quote only after a further change. An instrument kept from the old list carries its
        // count over, and a change not yet sent still goes out.
        if (i < nNew || before == m_aWatched.end())
            aFresh.push_back(QuoteItem(w.iMarket, w.iRow, &w.uSent));
        else
            w.uSent = before->uSent;
        aList.push_back(w);
    }
    m_aWatched = aList;
    m_pLog->AddSubscription();
    return aFresh.empty() || SendItems(aFresh);
}

// One round: the watched instruments that changed since their last quote went out; notices
// when due.
bool CLiveFeed::Round()
{
    // Raised before the tests below, so with iNewsRounds at 10 the first flash comes in round 10.
    m_nRounds++;
    std::vector<STKMS> watched;
    for (const WATCHED& w : m_aWatched)
        watched.push_back(STKMS {BYTE(w.iMarket), WORD(w.iRow)});
    m_session.Round(watched);
    std::vector<RealDataItem> items;
    for (WATCHED& w : m_aWatched) {
        uint32_t uChanges = 0;
        RealDataItem item = QuoteItem(w.iMarket, w.iRow, &uChanges);
        // The session is shared, so changes brought about by other feeds show up here too; several
        // changes between two rounds go out as one quote.
        if (uChanges != w.uSent) {
            items.push_back(item);
            w.uSent = uChanges;
        }
    }
    // Each of the demo's headlines is flashed once, after those the pages list.
    if (m_opt.iNewsRounds > 0 && m_nRounds % m_opt.iNewsRounds == 0 && m_uNewsId < DEMO_NEWS_COUNT + DEMO_NEWS_FLASHES)
        items.push_back(NewsItem());
    // The watched instruments take turns: with three, entries 0, 1, 2, then 0 again. The test for
    // an empty list also guards the modulo.
    if (m_opt.iAdviceRounds > 0 && m_nRounds % m_opt.iAdviceRounds == 0 && !m_aWatched.empty())
        items.push_back(AdviceItem(m_aWatched[m_nAdviceNext++ % m_aWatched.size()]));
    if (m_opt.iMessageRounds > 0 && m_nRounds % m_opt.iMessageRounds == 0)
        items.push_back(NoticeItem(2));
    return items.empty() || SendItems(items);
}

RealDataItem CLiveFeed::QuoteItem(int iMarket, int iRow, uint32_t* puChanges) const
{
    RealDataRecord real {};
    m_session.Quote(iMarket, iRow, &real, puChanges);
    RealDataItem item;
    // The item's raw bytes go out, so whatever is not filled in below must be zero.
    memset(&item, 0, sizeof item);
    item.m_wMarket = WORD(iMarket);
    item.m_wRow = WORD(iRow);
    memcpy(item.m_abHead, &real, sizeof item.m_abHead);
    // The offset 40 is tied to the layout of RealDataRecord and has to change with it.
    memcpy(item.m_abLevels, reinterpret_cast<const BYTE*>(&real) + 40, sizeof item.m_abLevels);
    const NameTableRow& row = m_session.Markets()[size_t(iMarket)].rows[size_t(iRow)];
    memcpy(item.m_szCode, row.m_szCode, strnlen(row.m_szCode, sizeof row.m_szCode));
    item.m_uSettle = real.m_uSettle;
    return item;
}

RealDataItem CLiveFeed::NewsItem()
{
    RealDataItem item = NoticeItem(1);
    BYTE* p = reinterpret_cast<BYTE*>(&item);
    const uint32_t uId = ++m_uNewsId;
    // Byte 0 keeps the marker NoticeItem set; the type, the id (bytes 2 to 5), the stamp (6 to 9)
    // and the title are written over the rest.
    p[1] = BYTE(CDataAnswers::NewsTypeOf(uId));
    PutWireU32(p + 2, uId);
    PutWireU32(p + 6, m_session.Markets().empty() ? 0 : NewsStamp(0));
    const std::string sTitle = Utf8ToGbk(CDataAnswers::NewsTitle(uId));
    // One byte less than the room, so a title that is cut still ends in a zero.
    memcpy(p + RT_NEWS_TITLE_AT, sTitle.data(), std::min(sTitle.size(), size_t(RT_ITEM_LEN - RT_NEWS_TITLE_AT - 1)));
    return item;
}

RealDataItem CLiveFeed::AdviceItem(const WATCHED& w)
{
    RealDataItem item;
    memset(&item, 0, sizeof item);
    BYTE* p = reinterpret_cast<BYTE*>(&item);
    item.m_wMarket = WORD(w.iMarket);
    // The added RT_ADVICE_ROW tells advice from a quote of the same row.
    item.m_wRow = WORD(RT_ADVICE_ROW + w.iRow);
    PutWireU32(p + RT_ADVICE_AT, m_session.MarketTime(w.iMarket));
    const char* szText = GBK(g_aAdviceTexts[m_rng() % (sizeof g_aAdviceTexts / sizeof g_aAdviceTexts[0])]);
    // Four bytes of time come before the text and one zero must stay after it, hence the 5.
    memcpy(p + RT_ADVICE_AT + 4, szText, std::min(strlen(szText), size_t(ADVICE_RECORD_LEN - 5)));
    // The instrument's code: an item of market 0 without one would be a server time.
    const NameTableRow& row = m_session.Markets()[size_t(w.iMarket)].rows[size_t(w.iRow)];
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
        item.m_wMarket = WORD(m_session.Markets().size() + size_t(iKind));
    return item;
}

bool CLiveFeed::SendItems(const std::vector<RealDataItem>& items)
{
    // Muted items are dropped, not kept for later, and stay out of the log.
    if (m_pMuted && *m_pMuted)
        return true;
    for (size_t at = 0; at < items.size(); at += ITEMS_PER_FRAME) {
        size_t n = std::min(items.size() - at, size_t(ITEMS_PER_FRAME));
        std::string sBody(reinterpret_cast<const char*>(items.data() + at), n * sizeof(RealDataItem));
        if (!SendFrame(sBody))
            return false;
        // Logged only once the frame is out, so a failure midway leaves just the earlier frames'
        // items in the log.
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
        // nPacked goes in as the room available and comes back as the length used, to which the
        // buffer is then cut.
        uLongf nPacked = compressBound(uLong(sBody.size()));
        sPacked.resize(nPacked);
        if (compress2(reinterpret_cast<Bytef*>(sPacked.data()), &nPacked, reinterpret_cast<const Bytef*>(sBody.data()),
                      uLong(sBody.size()), Z_DEFAULT_COMPRESSION)
            != Z_OK)
            return false;
        sPacked.resize(nPacked);
    }
    // Decided frame by frame: a body that does not shrink goes out plain with its flag at 0, even
    // with compression on.
    bool bPacked = !sPacked.empty() && sPacked.size() < sBody.size();
    const std::string& sOut = bPacked ? sPacked : sBody;
    FrameHeader head = MakeFrameHeader(RT_FRAME_QUOTES, WORD(sOut.size()), 1, 0, bPacked ? 1 : 0);
    if (m_opt.bSlowMarker)
        head.m_byMagic = FRAME_MAGIC_SLOW;
    const std::string sFrame = std::string(reinterpret_cast<const char*>(&head), FRAME_HEADER_LEN) + sOut;
    return SendAll(m_iFd, sFrame.data(), sFrame.size());
}

} // namespace

// With an offset of 8 hours and an opening at 570 (09:30), 00:30 UTC is local 510, before the
// opening, so on a trading day the result is 570 - 480 = 90. At 20:00 UTC the local count is 1680,
// past the opening, and the clock's own 1200 is returned.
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

// The index of the name found is the enum's value; for an unknown name *pCompression is left as it
// was.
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

// Returns a copy made under the lock, so the caller can go through it while feeds add more.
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

// Blocks the caller for as long as the feed runs.
void ServeLiveFeed(int iFd, CDemoSession& session, uint32_t uSeed, const LIVEFEEDOPTIONS& options,
                   const std::atomic<bool>& bStop, CLiveFeedLog* pLog,
                   const std::function<void(uint8_t byType, const std::string& sBody)>& fnRecord,
                   const std::atomic<bool>* pMuted)
{
    CLiveFeed(iFd, session, uSeed, options, bStop, pLog, fnRecord, pMuted).Run();
}
