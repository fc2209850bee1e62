#include "dio/LiveQuote.h"

#include "StoreFixture.h"

#include "dio/DayStep.h"
#include "dio/NewsIndex.h"
#include "dio/NormalClnt.h"
#include "dio/RealDataClnt.h"
#include "dio/RequestQueue.h"
#include "dio/UserRights.h"
#include "platform/core/GbkCodec.h"
#include "platform/msg/MsgCore.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// What reached the main window: sent inside the apply call, or posted and dispatched later.
struct NOTICE {
    UINT uMsg;
    WPARAM wParam;
    LPARAM lParam;
    bool bSent;
    _mqapp_pkg_ slot; // a quote notice's slot as it was during the call
    RealDataRecord real; // the instrument's record as the notice's receiver saw it
    NewsIndexRecord news;
};

RealDataItem ItemOf(const char* szCode, const RealDataRecord& real, WORD wRow = 0, WORD wMarket = 0)
{
    RealDataItem item;
    std::memset(&item, 0, sizeof item);
    item.m_wMarket = wMarket;
    item.m_wRow = wRow;
    std::memcpy(item.m_abHead, &real, 32);
    std::memcpy(item.m_abLevels, reinterpret_cast<const BYTE*>(&real) + 40, 80);
    std::memcpy(item.m_szCode, szCode, strnlen(szCode, sizeof item.m_szCode));
    item.m_uSettle = real.m_uSettle;
    return item;
}

RealDataRecord Quote(DWORD uPrevClose, DWORD uLast, float fVolume, DWORD uBid1 = 0, DWORD uAsk1 = 0)
{
    RealDataRecord real;
    std::memset(&real, 0, sizeof real);
    real.m_uPrevClose = uPrevClose;
    real.m_uOpen = uPrevClose;
    real.m_uHigh = uLast;
    real.m_uLow = uLast;
    real.m_uLast = uLast;
    real.m_fVolume = fVolume;
    real.m_aBid[0] = PriceLevel {uBid1, 10};
    real.m_aAsk[0] = PriceLevel {uAsk1, 10};
    return real;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

RealDataItem ServerTime(int iMinute)
{
    RealDataItem item;
    std::memset(&item, 0, sizeof item);
    item.m_wRow = WORD(iMinute);
    return item;
}

class LiveQuoteTest : public StoreTree {
protected:
    void SetUp() override
    {
        StoreTree::SetUp();
        std::vector<NameTableRow> rows = {
            MakeNameRow(0, 0, "000001", "上证指数", 100, 2),
            MakeNameRow(0, 1, "600000", "岚湾银行", 100, 2),
            MakeNameRow(0, 1, "600004", "青岚机场", 100, 2),
        };
        m_pMarket = AddMarketWithRows(0, StockMarketInfo(), rows);
        ASSERT_EQ(m_pMarket->m_uStockCount, 3u);
        m_hSavedNotices = g_hNoticeWindow;
        m_hMain = AllocWindowHandle(&LiveQuoteTest::MainProc, this);
        g_hNoticeWindow = m_hMain;
        g_nPkgIndex = 0;
        g_dwServerTimeTick = 0;
        g_bLateEvening = 0;
        TUtilData::m_bComputerClock = false;
        for (_mqapp_pkg_& slot : g_aQuoteNotices)
            slot.m_uFlags = 0;
        m_client.m_Head = MakeFrameHeader(RT_FRAME_QUOTES, 0);
        m_client.m_pRights = &m_rights;
        std::memset(m_rights.m_abFeatures, 0xFF, sizeof m_rights.m_abFeatures);
        ResetRequestQueue();
        g_NewsIndex.Load();
    }

    void TearDown() override
    {
        ProcessMessages();
        TUtilData::m_bComputerClock = false;
        g_NewsIndex.m_bListPending = 0;
        g_NewsIndex.m_bChanged = 0;
        ResetRequestQueue();
        g_hNoticeWindow = m_hSavedNotices;
        FreeWindowHandle(m_hMain);
        StoreTree::TearDown();
    }

    // Applies the items as one frame body, then lets the posted notices arrive.
    int Apply(const std::vector<RealDataItem>& items, int nExtra = 0)
    {
        std::string sBody(reinterpret_cast<const char*>(items.data()), items.size() * sizeof(RealDataItem));
        sBody.append(size_t(nExtra), '\x01');
        m_bApplying = true;
        int r = m_client.ApplyRealtimeRecords(reinterpret_cast<const BYTE*>(sBody.data()), int(sBody.size()));
        m_bApplying = false;
        ProcessMessages();
        return r;
    }

    std::vector<NOTICE> Notices(UINT uMsg, WPARAM wParam) const
    {
        std::vector<NOTICE> out;
        for (const NOTICE& n : m_notices) {
            if (n.uMsg == uMsg && n.wParam == wParam)
                out.push_back(n);
        }
        return out;
    }
    std::vector<NOTICE> QuoteNotices() const { return Notices(UM_FRAME_NOTIFY, NOTIFY_QUOTE_CHANGED); }

    RealDataRecord Record(int iRow) const
    {
        RealDataRecord real;
        std::memcpy(&real, &m_pMarket->m_pRealData[iRow], sizeof real);
        return real;
    }

    TMarketData* m_pMarket = nullptr;
    TRealDataClnt m_client;
    UserRights m_rights {};
    std::vector<NOTICE> m_notices;
    bool m_bApplying = false;

private:
    static LRESULT MainProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        auto* pThis = static_cast<LiveQuoteTest*>(GetWindowObject(hWnd));
        NOTICE n;
        std::memset(static_cast<void*>(&n), 0, sizeof n);
        n.uMsg = uMsg;
        n.wParam = wParam;
        n.lParam = lParam;
        n.bSent = pThis->m_bApplying;
        if (uMsg == UM_FRAME_NOTIFY && wParam == NOTIFY_QUOTE_CHANGED) {
            const auto* pSlot = reinterpret_cast<const _mqapp_pkg_*>(lParam);
            std::memcpy(static_cast<void*>(&n.slot), pSlot, sizeof n.slot);
            std::memcpy(&n.real, &pThis->m_pMarket->m_pRealData[pSlot->m_stock.m_wRow], sizeof n.real);
        }
        if (uMsg == UM_NEWS_FLASH)
            std::memcpy(&n.news, reinterpret_cast<const NewsIndexRecord*>(lParam), sizeof n.news);
        pThis->m_notices.push_back(n);
        return 0;
    }

    HWND m_hMain = nullptr;
    HWND m_hSavedNotices = nullptr;
};

} // namespace

TEST_F(LiveQuoteTest, ItemBytesLandInTheRecordAndTheNoticeIsSentWithTheRecordInPlace)
{
    // The wire layout, written byte by byte: market, row, record bytes 0-31, 40-119, code,
    // settlement.
    BYTE abItem[RT_ITEM_LEN] = {};
    PutWireU16(abItem + 2, 1); // the row of another instrument: the code decides
    for (int i = 0; i < 32; i++)
        abItem[4 + i] = BYTE(i + 1);
    for (int i = 0; i < 80; i++)
        abItem[36 + i] = BYTE(0x40 + i);
    std::memcpy(abItem + 116, "600004", 7);
    PutWireU32(abItem + 124, 0xA1B2C3D4);
    m_pMarket->m_pRealData[2].m_fQuickChange = 2.5f;

    RealDataItem item;
    std::memcpy(&item, abItem, sizeof item);
    ASSERT_EQ(Apply({item}), RT_ITEM_LEN);
    const BYTE* pReal = reinterpret_cast<const BYTE*>(&m_pMarket->m_pRealData[2]);
    EXPECT_EQ(std::memcmp(pReal, abItem + 4, 32), 0);
    EXPECT_EQ(std::memcmp(pReal + 40, abItem + 36, 80), 0);
    EXPECT_EQ(GetWireU32(pReal + 120), 0xA1B2C3D4u);
    EXPECT_EQ(m_pMarket->m_pRealData[2].m_fQuickChange, 2.5f); // not carried by the feed

    std::vector<NOTICE> quotes = QuoteNotices();
    ASSERT_EQ(quotes.size(), 1u);
    EXPECT_TRUE(quotes[0].bSent);
    EXPECT_EQ(quotes[0].lParam, reinterpret_cast<LPARAM>(&g_aQuoteNotices[0]));
    EXPECT_EQ(quotes[0].slot.m_stock.m_byMarket, 0);
    EXPECT_EQ(quotes[0].slot.m_stock.m_byClass, 1);
    EXPECT_EQ(quotes[0].slot.m_stock.m_wRow, 2);
    EXPECT_EQ(quotes[0].slot.m_wReserved1 | quotes[0].slot.m_wReserved2, 0);
    EXPECT_EQ(std::memcmp(&quotes[0].real, pReal, sizeof quotes[0].real), 0);
    EXPECT_EQ(g_nPkgIndex, 1);
}

TEST_F(LiveQuoteTest, ChangeFlagsAndTradesByCase)
{
    struct CASE {
        const char* szName;
        int iKind;
        const char* szCode; // "000001": the index class without an order book
        RealDataRecord old;
        RealDataRecord now;
        DWORD uFlags;
    };
    RealDataRecord zero;
    std::memset(&zero, 0, sizeof zero);
    RealDataRecord first = Quote(1000, 1010, 500, 1005, 1015);
    first.m_aBid[1] = PriceLevel {1004, 5};
    RealDataRecord sameButVolumes = first;
    sameButVolumes.m_fLastVolume = 3;
    RealDataRecord fractions = Quote(1000, 1010, 100.4f);
    fractions.m_aBid[0].m_fVolume = 7.2f;
    RealDataRecord fractionsNow = Quote(1000, 1010, 100.9f);
    fractionsNow.m_aBid[0].m_fVolume = 7.9f;
    RealDataRecord deepOld = Quote(1000, 1000, 10, 990, 1010);
    deepOld.m_aBid[3] = PriceLevel {960, 4};
    deepOld.m_aAsk[4] = PriceLevel {1050, 9};
    RealDataRecord deepNow = deepOld;
    deepNow.m_aBid[3].m_fVolume = 5;
    deepNow.m_aAsk[4].m_uPrice = 1060;
    RealDataRecord nanVolume = Quote(1000, 1000, NAN, 990, 1010);
    const CASE cases[] = {
        {"first quote of an empty record", 1, "600000", zero, first,
         QC_LAST | QC_PRECLOSE | QC_BID1 | QC_ASK1 | QC_BIDS | QC_TRADE},
        {"trade at the previous ask", 1, "600000", Quote(1000, 990, 10, 990, 1000), Quote(1000, 1000, 20, 990, 1000),
         QC_LAST | QC_VOLUME | QC_TRADE | QC_AT_ASK},
        {"trade at the previous bid", 1, "600000", Quote(1000, 1000, 10, 1000, 1010), Quote(1000, 990, 20, 1000, 1010),
         QC_LAST | QC_VOLUME | QC_TRADE | QC_AT_BID},
        {"the index has no book to compare", 1, "000001", zero, first, QC_LAST | QC_PRECLOSE | QC_TRADE},
        {"price move without volume, kind 1", 1, "600000", Quote(1000, 1000, 10), Quote(1000, 1001, 10), QC_LAST},
        {"price move without volume, kind 3", 3, "600000", Quote(1000, 1000, 10), Quote(1000, 1001, 10),
         QC_LAST | QC_TRADE},
        {"price move without volume, kind 6, book class", 6, "600000", Quote(1000, 1000, 10), Quote(1000, 1001, 10),
         QC_LAST},
        {"price move without volume, kind 6, no book", 6, "000001", Quote(1000, 1000, 10), Quote(1000, 1001, 10),
         QC_LAST | QC_TRADE},
        // A trade is a volume that grew as a float; the volume flags compare whole numbers.
        {"volumes compared whole", 1, "600000", fractions, fractionsNow, QC_TRADE},
        {"a volume that was 0 sets no flag", 1, "600000", first, sameButVolumes, 0},
        {"levels 2-5", 1, "600000", deepOld, deepNow, QC_BIDVOLS | QC_ASKS},
        {"a volume that is not a number", 1, "600000", Quote(1000, 1000, 10, 990, 1010), nanVolume, QC_VOLUME},
    };
    for (const CASE& c : cases) {
        m_pMarket->m_sInfo.m_byKind = BYTE(c.iKind);
        int iRow = m_pMarket->FindCode(c.szCode);
        std::memcpy(&m_pMarket->m_pRealData[iRow], &c.old, sizeof c.old);
        m_notices.clear();
        Apply({ItemOf(c.szCode, c.now)});
        std::vector<NOTICE> quotes = QuoteNotices();
        ASSERT_EQ(quotes.size(), 1u) << c.szName;
        EXPECT_EQ(quotes[0].slot.m_uFlags, c.uFlags) << c.szName << std::hex << " got " << quotes[0].slot.m_uFlags;
        EXPECT_EQ(quotes[0].slot.m_stock.m_wRow, iRow) << c.szName;
    }
}

// The book's volumes flag a change of their whole values when the old one is not 0: NaN counts
// as 0, values past the 64-bit range as its bounds, fractions are cut toward 0. Each pair is
// tried on every level of both sides.
TEST_F(LiveQuoteTest, BookVolumesCompareTheirWholeValuesOnEveryLevel)
{
    struct CASE {
        float fOld, fNew;
        bool bFlag;
    };
    const float fInf = std::numeric_limits<float>::infinity();
    const CASE cases[] = {
        {7, 8, true},
        {7.2f, 7.9f, false},
        {0.5f, 9, false},         // whole 0 before
        {-0.7f, 3, false},
        {-3.5f, -3.2f, false},
        {-3.5f, -4.0f, true},
        {1, 0.5f, true},
        {NAN, 5, false},          // NaN before counts as 0
        {5, NAN, true},
        {3.0e9f, 3.0e9f + 256, true}, // past 32 bits
        {16777216.0f, 16777218.0f, true},
        {1.0e19f, 2.0e19f, false}, // both at the upper bound
        {1.0e19f, fInf, false},
        {8.0e18f, 1.0e19f, true},
        {-1.0e19f, -fInf, false},
        {-1.0e19f, -8.0e18f, true},
        {12345678.0f, 12345678.0f, false},
    };
    const int iRow = m_pMarket->FindCode("600000");
    for (const CASE& c : cases) {
        for (int iLevel = 0; iLevel < 5; iLevel++) {
            for (bool bAsk : {false, true}) {
                RealDataRecord old = Quote(1000, 1000, 10, 990, 1010);
                RealDataRecord now = old;
                (bAsk ? old.m_aAsk : old.m_aBid)[iLevel].m_fVolume = c.fOld;
                (bAsk ? now.m_aAsk : now.m_aBid)[iLevel].m_fVolume = c.fNew;
                std::memcpy(&m_pMarket->m_pRealData[iRow], &old, sizeof old);
                m_notices.clear();
                Apply({ItemOf("600000", now)});
                std::vector<NOTICE> quotes = QuoteNotices();
                ASSERT_EQ(quotes.size(), 1u);
                const DWORD uFlag = iLevel == 0 ? (bAsk ? QC_ASKVOL1 : QC_BIDVOL1) : (bAsk ? QC_ASKVOLS : QC_BIDVOLS);
                EXPECT_EQ(quotes[0].slot.m_uFlags, c.bFlag ? uFlag : 0u)
                    << c.fOld << " -> " << c.fNew << ", level " << iLevel << (bAsk ? " ask" : " bid");
            }
        }
    }
}

TEST_F(LiveQuoteTest, TradesShiftTheRecentPricesAndAQuietChangeDoesNot)
{
    Apply({ItemOf("600000", Quote(1000, 1000, 10, 0, 0))});
    Apply({ItemOf("600000", Quote(1000, 1002, 20, 1001, 1003))});
    Apply({ItemOf("600000", Quote(1000, 1004, 30, 1003, 1005))});
    RealDataRecord quiet = Quote(1000, 1004, 30, 1002, 1006);
    Apply({ItemOf("600000", quiet)});
    const RecentPricesRow& recent = m_pMarket->m_pRecentPrices[1];
    // Newest first: the values in force before each of the three trades; a missing bid or
    // ask takes the price.
    const DWORD auPrice[5] = {1002, 1000, 0, 0, 0};
    const DWORD auBid[5] = {1001, 1000, 0, 0, 0};
    const DWORD auAsk[5] = {1003, 1000, 0, 0, 0};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(recent.m_auPrice[i], auPrice[i]) << i;
        EXPECT_EQ(recent.m_auBid[i], auBid[i]) << i;
        EXPECT_EQ(recent.m_auAsk[i], auAsk[i]) << i;
    }
    // Every quote of a known instrument is announced, also one without a flag.
    Apply({ItemOf("600000", quiet)});
    std::vector<NOTICE> quotes = QuoteNotices();
    ASSERT_EQ(quotes.size(), 5u);
    EXPECT_EQ(quotes[4].slot.m_uFlags, 0u);
}

TEST_F(LiveQuoteTest, BodiesAreWholeItemsOfQuoteFramesOnly)
{
    RealDataItem a = ItemOf("600000", Quote(1000, 1001, 1));
    RealDataItem b = ItemOf("600004", Quote(2000, 2002, 1));
    // 300 bytes: two items and 44 bytes that are ignored.
    EXPECT_EQ(Apply({a, b}, 44), 300);
    EXPECT_EQ(QuoteNotices().size(), 2u);
    EXPECT_EQ(Record(2).m_uLast, 2002u);

    // Another frame type changes nothing.
    m_notices.clear();
    m_client.m_Head.m_byType = ANSWER_HEARTBEAT;
    EXPECT_EQ(Apply({ItemOf("600000", Quote(1000, 1500, 2))}), 0);
    EXPECT_EQ(Record(1).m_uLast, 1001u);
    EXPECT_TRUE(m_notices.empty());
}

TEST_F(LiveQuoteTest, UnknownInstrumentsAndMarketsAreSkipped)
{
    RealDataItem unknown = ItemOf("699999", Quote(1000, 1001, 1));
    RealDataItem otherMarket = ItemOf("600000", Quote(1000, 1001, 1), 1, 1); // no such market
    RealDataItem noTerminator = ItemOf("600000", Quote(1000, 1001, 1));
    std::memcpy(noTerminator.m_szCode, "60000012", 8);
    RealDataItem emptyCode = ItemOf("", Quote(1000, 1001, 1), 0, 0);
    emptyCode.m_wMarket = 0;
    emptyCode.m_szCode[0] = 0;
    emptyCode.m_wRow = 5000; // a server-time item's minute past the day
    Apply({unknown, otherMarket, noTerminator, emptyCode});
    EXPECT_TRUE(QuoteNotices().empty());
    EXPECT_EQ(g_nPkgIndex, 0);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(Record(i).m_uLast, 0u) << i;
    // The code is found without regard to case.
    m_pMarket->m_pNameTable[2].m_szCode[0] = 'x';
    Apply({ItemOf("X00004", Quote(1000, 1003, 1), 2), ItemOf("x00004", Quote(1000, 1004, 2), 999)});
    EXPECT_EQ(Record(2).m_uLast, 1004u);
    EXPECT_EQ(QuoteNotices().size(), 2u);
}

// A code held twice in a name table: the item's row tells the two apart when it carries the
// code; otherwise the first row with the code takes the quote.
TEST_F(LiveQuoteTest, ACodeHeldTwiceTakesTheRowTheItemNames)
{
    std::vector<NameTableRow> rows = {
        MakeNameRow(1, 0, "880001", "岚湾指数", 100, 2),
        MakeNameRow(1, 0, "880001", "岚湾指数", 100, 2),
        MakeNameRow(1, 1, "880002", "青岚指数", 100, 2),
    };
    TMarketData* pMarket = AddMarketWithRows(1, StockMarketInfo(), rows);
    ASSERT_EQ(pMarket->m_uStockCount, 3u);
    Apply({ItemOf("880001", Quote(1000, 1011, 1), 1, 1), ItemOf("880001", Quote(1000, 1022, 1), 2, 1)});
    EXPECT_EQ(pMarket->m_pRealData[1].m_uLast, 1011u);
    EXPECT_EQ(pMarket->m_pRealData[0].m_uLast, 1022u);
    EXPECT_EQ(pMarket->m_pRealData[2].m_uLast, 0u);
}

TEST_F(LiveQuoteTest, TheRingWrapsAfter2048Quotes)
{
    std::vector<RealDataItem> items;
    for (int i = 0; i < QUOTE_RING_SIZE + 1; i++)
        items.push_back(ItemOf(i % 2 ? "600000" : "600004", Quote(1000, DWORD(1000 + i), float(i + 1))));
    // Frames of at most 64 items, as the wire carries them.
    for (size_t at = 0; at < items.size(); at += 64)
        Apply(std::vector<RealDataItem>(items.begin() + long(at), items.begin() + long(std::min(at + 64, items.size()))));
    std::vector<NOTICE> quotes = QuoteNotices();
    ASSERT_EQ(quotes.size(), size_t(QUOTE_RING_SIZE + 1));
    EXPECT_EQ(quotes[0].lParam, reinterpret_cast<LPARAM>(&g_aQuoteNotices[0]));
    EXPECT_EQ(quotes[QUOTE_RING_SIZE - 1].lParam, reinterpret_cast<LPARAM>(&g_aQuoteNotices[QUOTE_RING_SIZE - 1]));
    EXPECT_EQ(quotes[QUOTE_RING_SIZE].lParam, reinterpret_cast<LPARAM>(&g_aQuoteNotices[0]));
    EXPECT_EQ(quotes[QUOTE_RING_SIZE].slot.m_stock.m_wRow, 2); // item 2048 is of 600004
    EXPECT_EQ(quotes[QUOTE_RING_SIZE - 1].slot.m_stock.m_wRow, 1);
    EXPECT_EQ(g_nPkgIndex, 1);
}

TEST_F(LiveQuoteTest, TheChangeTimeFollowsTheMarketsClock)
{
    // Before any server time: the market's "today" (10:00), seconds 0; bits above the hour kept.
    m_pMarket->m_pRealData[1].m_uChangeTime = 0xFFFE0000u | 0x1FFFF;
    Apply({ItemOf("600000", Quote(1000, 1001, 1))});
    EXPECT_EQ(Record(1).m_uChangeTime, 0xFFFE0000u | 10u << 12);

    // An unchanged item leaves the time alone.
    m_pMarket->m_pRealData[1].m_uChangeTime = 123;
    Apply({ItemOf("600000", Quote(1000, 1001, 1))});
    EXPECT_EQ(Record(1).m_uChangeTime, 123u);

    // After a server time: 02:59 UTC is 10:59 here; 61 s later the stamp reads 11:00:01.
    Apply({ServerTime(2 * 60 + 59)});
    g_dwServerTimeTick = GetTickCount() - 61500;
    Apply({ItemOf("600000", Quote(1000, 1002, 2))});
    EXPECT_EQ(Record(1).m_uChangeTime & 0x1FFFF, 11u << 12 | 0u << 6 | 1u);
}

TEST_F(LiveQuoteTest, ServerTimeMovesTheClockAndEveryMarketsDay)
{
    MarketInfo west = StockMarketInfo();
    std::snprintf(west.m_szCode, sizeof west.m_szCode, "NY");
    west.m_sHourOffset = -8;
    TMarketData* pWest = AddMarket(1, west);
    TUtilData::m_sCurrentTime = PackDateTime(2024, 3, 6, 2, 0);

    Apply({ServerTime(3 * 60 + 10)});
    EXPECT_EQ(TUtilData::m_sCurrentTime, PackDateTime(2024, 3, 6, 3, 10));
    EXPECT_EQ(m_pMarket->m_sToday, PackDateTime(2024, 3, 6, 11, 10));
    EXPECT_EQ(m_pMarket->m_wCurrentMinute, 11 * 60 + 10);
    EXPECT_EQ(+m_pMarket->m_sInfo.m_aClasses[1].m_wMinuteIndex, 100); // 09:30 + 100 minutes
    EXPECT_EQ(pWest->m_sToday, PackDateTime(2024, 3, 5, 19, 10));
    EXPECT_NE(g_dwServerTimeTick, 0u);
    std::vector<NOTICE> times = Notices(UM_FRAME_NOTIFY, NOTIFY_SERVER_TIME);
    ASSERT_EQ(times.size(), 1u);
    EXPECT_FALSE(times[0].bSent);
    EXPECT_EQ(times[0].lParam, 190);

    // The same minute again is no news; a minute past the day is no time.
    Apply({ServerTime(190), ServerTime(1440), ServerTime(65535)});
    EXPECT_EQ(Notices(UM_FRAME_NOTIFY, NOTIFY_SERVER_TIME).size(), 1u);
    EXPECT_EQ(TUtilData::m_sCurrentTime, PackDateTime(2024, 3, 6, 3, 10));

    // Past 23:00 and then after midnight the date rolls once.
    Apply({ServerTime(1381), ServerTime(1439), ServerTime(5), ServerTime(30)});
    EXPECT_EQ(TUtilData::m_sCurrentTime, PackDateTime(2024, 3, 7, 0, 30));
    EXPECT_EQ(m_pMarket->m_sToday, PackDateTime(2024, 3, 7, 8, 30));
    EXPECT_EQ(g_bLateEvening, 0);
    // Midnight without the evening before keeps the date.
    Apply({ServerTime(10)});
    EXPECT_EQ(TUtilData::m_sCurrentTime, PackDateTime(2024, 3, 7, 0, 10));
}

// The first server time after the computer's clock dates the classes' days by the server's
// clock, and is told as a clock set when a file stamped by the computer's clock would be judged
// otherwise now (another day, or the other side of a class's day start) or a class's day moved;
// not when the clocks differ by a minute within the session, nor later, nor for a server's time.
TEST_F(LiveQuoteTest, TheServerTimeThatJudgesTheComputersStampsOtherwiseIsTold)
{
    const struct {
        bool bComputerClock;
        PackedDateTime tBefore; // UTC; the market's hours are 8 ahead
        std::vector<int> minutes; // server minutes applied one after the other
        size_t nToldSet;
    } cases[] = {
        {true, PackDateTime(2024, 3, 6, 23, 50), {5 * 60, 5 * 60 + 1}, 1}, // 07:50 of the next day
        {true, PackDateTime(2024, 3, 6, 5, 0), {5 * 60, 5 * 60 + 1}, 0}, // the same minute
        {false, PackDateTime(2024, 3, 6, 23, 50), {5 * 60}, 0}, // a server's time before
        {true, PackDateTime(2024, 3, 6, 23, 50), {1440, 5 * 60}, 1}, // no time, then the first
        {true, PackDateTime(2024, 3, 6, 2, 59), {3 * 60}, 0}, // a minute apart in the session
        {true, PackDateTime(2024, 3, 6, 0, 30), {3 * 60}, 1}, // before the opening, then in it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << DateTimeHour(c.tBefore) << ":" << DateTimeMinute(c.tBefore));
        m_notices.clear();
        g_dwServerTimeTick = c.bComputerClock ? 0 : GetTickCount() | 1;
        TUtilData::m_sCurrentTime = c.tBefore;
        TUtilData::m_bComputerClock = c.bComputerClock;
        // The market as the computer's clock set it up.
        m_pMarket->m_sToday = c.tBefore;
        ShiftHours(&m_pMarket->m_sToday, 8);
        m_pMarket->SetClassDaysFromToday();
        for (int iMinute : c.minutes)
            Apply({ServerTime(iMinute)});
        EXPECT_EQ(Notices(UM_FRAME_NOTIFY, NOTIFY_CLOCK_SET).size(), c.nToldSet);
        EXPECT_FALSE(TUtilData::m_bComputerClock);
        const int iLast = c.minutes.back();
        EXPECT_EQ(TUtilData::m_sCurrentTime, PackDateTime(2024, 3, 6, unsigned(iLast / 60), unsigned(iLast % 60)));
        if (c.bComputerClock) {
            EXPECT_EQ(DateTimeDate(m_pMarket->m_asClassDate[1]), DateTimeDate(m_pMarket->m_sToday));
        }
    }
}

TEST_F(LiveQuoteTest, NewsFlashesGoIntoTheIndexAndToTheMainWindowWithTheRight)
{
    auto news = [](int iType, DWORD uId, const std::string& sTitle) {
        RealDataItem item;
        std::memset(&item, 0, sizeof item);
        BYTE* p = reinterpret_cast<BYTE*>(&item);
        p[0] = BYTE(g_nMarketCount + 1);
        p[1] = BYTE(iType);
        PutWireU32(p + 2, uId);
        PutWireU32(p + 6, PackDateTime(2024, 3, 6, 10, 5));
        std::memcpy(p + RT_NEWS_TITLE_AT, sTitle.data(), std::min<size_t>(sTitle.size(), RT_ITEM_LEN - RT_NEWS_TITLE_AT));
        return item;
    };
    // A title of 40 Chinese characters, one byte more than the field holds: the cut keeps
    // whole characters.
    std::string sLong;
    for (int i = 0; i < 40; i++)
        sLong += GBK("涨");
    std::string sFull(RT_ITEM_LEN - RT_NEWS_TITLE_AT, 'x'); // no terminator in the item
    std::memset(m_rights.m_abFeatures, 0, sizeof m_rights.m_abFeatures);
    m_rights.m_abFeatures[0] = 0x40; // feature 2 only
    Apply({news(2, 501, GBK("央行降准")), news(3, 502, sLong), news(2, 503, sFull)});

    ASSERT_EQ(g_NewsIndex.GetCount(), 3u);
    const NewsIndexRecord* pRecords = g_NewsIndex.GetRecords();
    EXPECT_EQ(pRecords[0].m_uId, 501u);
    EXPECT_EQ(pRecords[0].m_uFlags, 2u << 1);
    EXPECT_EQ(pRecords[0].m_sTime, PackDateTime(2024, 3, 6, 10, 5));
    EXPECT_EQ(std::string(pRecords[0].m_szTitle), GBK("央行降准"));
    EXPECT_EQ(std::string(pRecords[1].m_szTitle), sLong.substr(0, 78));
    EXPECT_EQ(std::string(pRecords[2].m_szTitle), std::string(79, 'x'));
    EXPECT_EQ(g_NewsIndex.m_bChanged, 1);

    std::vector<NOTICE> flashes = Notices(UM_NEWS_FLASH, 0);
    ASSERT_EQ(flashes.size(), 2u); // type 3 is not the user's
    EXPECT_TRUE(flashes[0].bSent);
    EXPECT_EQ(flashes[0].news.m_uId, 501u);
    EXPECT_EQ(flashes[1].news.m_uId, 503u);

    // While the list is being downloaded a flash is dropped.
    g_NewsIndex.m_bListPending = 1;
    Apply({news(2, 600, "later")});
    EXPECT_EQ(g_NewsIndex.GetCount(), 3u);
    EXPECT_EQ(Notices(UM_NEWS_FLASH, 0).size(), 2u);
}

TEST_F(LiveQuoteTest, AdviceIsMergedIntoTheInstrumentsFileAndAnnounced)
{
    auto advice = [](WORD wRow, DWORD uTime, char cMark) {
        RealDataItem item;
        std::memset(&item, 0, sizeof item);
        BYTE* p = reinterpret_cast<BYTE*>(&item);
        item.m_wRow = WORD(RT_ADVICE_ROW + wRow);
        PutWireU32(p + RT_ADVICE_AT, uTime);
        std::memset(p + RT_ADVICE_AT + 4, cMark, ADVICE_RECORD_LEN - 4);
        // A code: without one an item of market 0 is a server time.
        std::memcpy(item.m_szCode, "ADV", 4);
        return item;
    };
    Apply({advice(1, 100, 'a'), advice(1, 200, 'b'), advice(9, 300, 'c')});
    std::string sFile;
    ASSERT_TRUE(ReadWholeFile("..\\data\\SH\\advice\\600000.adv", &sFile));
    ASSERT_EQ(sFile.size(), size_t(2 * ADVICE_RECORD_LEN));
    EXPECT_EQ(GetWireU32(sFile.data()), 100u);
    EXPECT_EQ(sFile[4], 'a');
    EXPECT_EQ(GetWireU32(sFile.data() + ADVICE_RECORD_LEN), 200u);
    std::vector<NOTICE> infos = Notices(UM_INFO_ARRIVED, INFO_ADVICE);
    ASSERT_EQ(infos.size(), 2u); // the unknown row 9 is skipped
    EXPECT_FALSE(infos[0].bSent);
    EXPECT_EQ(DWORD(infos[0].lParam), PackStkPtr(STKPTR(0, 1, 1)));
    EXPECT_EQ(Lower(ListFolder(Native("data/SH/advice"))), "600000.adv");

    // A code that is no file name writes nothing.
    std::memcpy(m_pMarket->m_pNameTable[2].m_szCode, "..", 3);
    Apply({advice(2, 400, 'd')});
    EXPECT_EQ(Lower(ListFolder(Native("data/SH/advice"))), "600000.adv");
    EXPECT_EQ(Notices(UM_INFO_ARRIVED, INFO_ADVICE).size(), 2u);
}

TEST_F(LiveQuoteTest, WaitingMessagesAreAskedForThroughTheRequestClient)
{
    RealDataItem waiting;
    std::memset(&waiting, 0, sizeof waiting);
    reinterpret_cast<BYTE*>(&waiting)[0] = BYTE(g_nMarketCount + 2);
    RealDataItem other = waiting;
    reinterpret_cast<BYTE*>(&other)[0] = BYTE(g_nMarketCount + 3);

    Apply({waiting}); // no request client: nothing
    EXPECT_EQ(g_uReqWrite, 0u);

    TNormalClnt requests;
    g_pNormalClnt = &requests;
    Apply({other, waiting});
    g_pNormalClnt = nullptr;
    ASSERT_EQ(g_uReqWrite, 1u);
    EXPECT_EQ(g_aRequestRing[0].m_byKind, REQ_RT_MSG);
    EXPECT_EQ(g_aRequestRing[0].m_uValueA, 0xFFFFFFFFu);
    EXPECT_TRUE(QuoteNotices().empty());
}
