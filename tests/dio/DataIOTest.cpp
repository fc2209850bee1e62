/*
 * Tests how the market set is built from files and torn down, and how ticks, trends and day bars
 * are read through it. A test first writes the configuration and name tables, then constructs
 * TDataIO, which leaves its results in globals such as g_apMarkets, g_nMarketCount and
 * g_nDataError. The readers then address an instrument by an STKPTR of market, block and row into
 * those tables. Progress goes to a window whose procedure turns each message into a line of
 * g_messages, so a whole sequence is compared at once. Because the results are global, a test that
 * builds twice deletes the first set before building the second.
 */
#include "dio/DataIO.h"

#include "StoreFixture.h"

#include "include/EMEMOP.h"
#include "platform/msg/MsgCore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

// SetUp empties this before each test; a test that builds a second set clears it again, so that
// only the new build's messages are compared.
std::vector<std::string> g_messages;

LRESULT RecordProc(HWND, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // A recorded line is this word, then wParam and lParam: "sync 2 1" is UM_LOGIN_SYNC_MARKET
    // with the market count 2 and the market number 1. An unexpected message shows up as "?" and
    // makes the comparison fail.
    const char* szName = uMsg == UM_LOGIN_SYNC_MARKET ? "sync" : uMsg == UM_LOGIN_DONE ? "done" : uMsg == UM_LOGIN_ERROR ? "error" : "?";
    g_messages.push_back(std::string(szName) + " " + std::to_string(wParam) + " " + std::to_string(lParam));
    return 0;
}

MarketInfo FuturesInfo()
{
    // Periods are given in minutes of the day, so 540 to 615 is 09:00 to 10:15. The first class
    // trades 75 + 60 + 90 = 225 minutes and the second 120 + 120 = 240; tests below depend on both
    // sums.
    return MakeMarketInfo(2, "期货", "QH", "QH", 8, 20,
                          { MakeClassInfo("金属", { { 540, 615 }, { 630, 690 }, { 810, 900 } }, 510),
                            MakeClassInfo("股指", { { 570, 690 }, { 780, 900 } }, 540) });
}

class DataIOTest : public StoreTree {
protected:
    void SetUp() override
    {
        StoreTree::SetUp();
        g_messages.clear();
        m_hWnd = AllocWindowHandle(RecordProc, nullptr);
    }

    void TearDown() override
    {
        // Frees the set a test leaves standing. A test that deletes its set itself must null the
        // pointer, or the set would be deleted twice. The window goes second because the set was
        // given its handle.
        delete m_pDataIO;
        FreeWindowHandle(m_hWnd);
        StoreTree::TearDown();
    }

    // The stock market and the futures market with their name tables.
    void WriteTwoMarkets()
    {
        // The order in this list gives the market numbers: stocks are 0, futures 1. A failed
        // ASSERT here leaves only this helper, not the test that called it.
        ASSERT_TRUE(WriteMarketConfig({ StockMarketInfo(), FuturesInfo() }));
        ASSERT_TRUE(WriteNameTable(StockMarketInfo(), { MakeNameRow(0, 0, "000001", "上证指数", 100, 2),
                                                        MakeNameRow(0, 1, "600000", "岚湾银行", 100, 2) }));
        ASSERT_TRUE(WriteNameTable(FuturesInfo(), { MakeNameRow(1, 0, "cu2608", "沪铜2608", 1, 0),
                                                    MakeNameRow(1, 1, "IF2606", "股指2606", 10, 1) }));
    }

    HWND m_hWnd = nullptr;
    TDataIO* m_pDataIO = nullptr;
};

} // namespace

TEST_F(DataIOTest, BuildsTheMarketsAndReportsEachToTheWindow)
{
    WriteTwoMarkets();
    m_pDataIO = new TDataIO(m_hWnd);
    EXPECT_EQ(g_nDataError, 0);
    EXPECT_EQ(g_bDataInit, 0);
    ASSERT_EQ(g_nMarketCount, 2);
    EXPECT_EQ(g_messages, std::vector<std::string>({ "sync 2 0", "sync 2 1", "done 0 0" }));
    ASSERT_NE(g_apMarkets[1], nullptr);
    EXPECT_EQ(g_apMarkets[1]->m_uStockCount, 2U);
    // The longest class decides: 240 minutes from the second class, not the 225 of the first.
    EXPECT_EQ(g_apMarkets[1]->m_wLongestDay, 240);
    // The unary plus passes a copy of the value, since EXPECT_EQ would otherwise bind a reference
    // directly to the member.
    EXPECT_EQ(+GetNameRow(STKPTR(1, 0, 1))->m_uPriceDivisor, 10U);
    // The code is stored as "QH", so the lookup ignores case.
    EXPECT_EQ(FindMarket("qh"), g_apMarkets[1]);

    // Deleting the set saves every market's snapshots.
    g_apMarkets[0]->m_pRealData[1].m_uLast = 1234;
    delete m_pDataIO;
    m_pDataIO = nullptr;
    EXPECT_EQ(g_apMarkets[0], nullptr);
    // The snapshot file is bare records without a header, one for each row of the name table.
    EXPECT_EQ(TakeFile(Native("data/SH/real.SH")).size(), 2 * sizeof(RealDataRecord));
    EXPECT_EQ(TakeFile(Native("data/QH/real.QH")).size(), 2 * sizeof(RealDataRecord));

    // The set is built from a worker thread too, talking to the window through sent messages.
    g_messages.clear();
    std::thread worker([this] { m_pDataIO = new TDataIO(m_hWnd); });
    // A message sent from another thread waits until the window's own thread handles it. This
    // thread must therefore keep processing messages; joining first would leave both threads
    // waiting for each other.
    while (g_messages.size() < 3)
        ProcessMessages();
    worker.join();
    EXPECT_EQ(g_messages, std::vector<std::string>({ "sync 2 0", "sync 2 1", "done 0 0" }));
    // The price set before the first set was deleted comes back, so the new set has loaded the
    // snapshots saved at that point.
    EXPECT_EQ(g_apMarkets[0]->m_pRealData[1].m_uLast, 1234U);
}

TEST_F(DataIOTest, TheConfigurationCountsWholeRecordsUpToFortyEight)
{
    WriteTwoMarkets();
    std::string config = TakeFile(Native("cfg/mkinfo.cfg"));
    // Two records of 1590 bytes each, with no file header. The 20 bytes appended next are less
    // than a record and must not count as a third market.
    ASSERT_EQ(config.size(), 3180U);
    PutFile(Native("cfg/mkinfo.cfg"), config + std::string(20, 'x'));
    EXPECT_TRUE(ReadMarketConfig());
    EXPECT_EQ(g_nMarketCount, 2);

    std::string many;
    for (int i = 0; i < 50; i++)
        many += config.substr(0, sizeof(MarketInfo));
    PutFile(Native("cfg/mkinfo.cfg"), many);
    EXPECT_TRUE(ReadMarketConfig());
    // Fifty whole records are in the file, but the count stops at 48 and the read still succeeds.
    EXPECT_EQ(g_nMarketCount, 48);

    DeleteFile("..\\cfg\\mkinfo.cfg");
    EXPECT_FALSE(ReadMarketConfig());
    m_pDataIO = new TDataIO(m_hWnd);
    // Without a configuration the build fails silently: the error is set, but no message reaches
    // the window and no box is shown, unlike a market that fails to load.
    EXPECT_EQ(g_nDataError, -1);
    EXPECT_EQ(g_bDataInit, 1);
    EXPECT_TRUE(g_messages.empty());
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(DataIOTest, ConfigurationValuesThatIndexTablesOrNameFilesAreChecked)
{
    struct ConfigCase {
        const char* szWhat;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*pfnDamage)(MarketInfo*);
    };
    const ConfigCase cases[] = {
        { "no class", [](MarketInfo* p) { p->m_wClassCount = 0; } },
        { "sixteen classes", [](MarketInfo* p) { p->m_wClassCount = 16; } },
        { "no period", [](MarketInfo* p) { p->m_aClasses[1].m_byPeriodCount = 0; } },
        { "five periods", [](MarketInfo* p) { p->m_aClasses[0].m_byPeriodCount = 5; } },
        { "closes before it opens", [](MarketInfo* p) { p->m_aClasses[1].m_awClose[1] = 700; } },
        { "closes after midnight", [](MarketInfo* p) { p->m_aClasses[1].m_awClose[1] = 1441; } },
        { "periods overlap", [](MarketInfo* p) { p->m_aClasses[1].m_awOpen[1] = 680; } },
        { "hour offset beyond a day", [](MarketInfo* p) { p->m_sHourOffset = 24; } },
        { "code with a separator", [](MarketInfo* p) { std::strcpy(p->m_szCode, "S\\H"); } },
        { "code going up", [](MarketInfo* p) { std::strcpy(p->m_szCode, ".."); } },
        { "empty code", [](MarketInfo* p) { p->m_szCode[0] = 0; } },
        { "unterminated code", [](MarketInfo* p) { std::memset(p->m_szCode, 'A', sizeof(p->m_szCode)); } },
        { "extension with a slash", [](MarketInfo* p) { std::strcpy(p->m_szExt, "a/b"); } },
        { "extension with a control byte", [](MarketInfo* p) { std::strcpy(p->m_szExt, "a\tb"); } },
    };
    MarketInfo good = StockMarketInfo();
    EXPECT_TRUE(IsUsableMarketInfo(good));
    EXPECT_TRUE(IsUsableMarketInfo(FuturesInfo()));
    // Each case damages one field of a fresh copy of a record accepted above, so a refusal can
    // only come from that field.
    for (const ConfigCase& c : cases) {
        MarketInfo info = good;
        c.pfnDamage(&info);
        EXPECT_FALSE(IsUsableMarketInfo(info)) << c.szWhat;
    }

    // A market that cannot be used is left out; the others load.
    WriteTwoMarkets();
    MarketInfo bad = StockMarketInfo();
    bad.m_aClasses[1].m_byPeriodCount = 9;
    ASSERT_TRUE(WriteMarketConfig({ bad, FuturesInfo() }));
    m_pDataIO = new TDataIO(m_hWnd);
    EXPECT_EQ(g_nDataError, 0);
    // The unusable market keeps its number with a null entry, so futures stay market 1 and
    // existing STKPTR values still fit. Code walking g_apMarkets has to expect null entries below
    // the count.
    EXPECT_EQ(g_nMarketCount, 2);
    EXPECT_EQ(g_apMarkets[0], nullptr);
    ASSERT_NE(g_apMarkets[1], nullptr);
    EXPECT_EQ(GetNameRow(STKPTR(0, 0, 0)), nullptr);
    // The market left out is still reported, so the window sees one sync for each configured
    // market.
    EXPECT_EQ(g_messages, std::vector<std::string>({ "sync 2 0", "sync 2 1", "done 0 0" }));
}

TEST_F(DataIOTest, AMarketThatCannotLoadStopsTheBuild)
{
    WriteTwoMarkets();
    DeleteFile("..\\data\\QH\\nametbl.QH");
    m_pDataIO = new TDataIO(m_hWnd);
    EXPECT_EQ(g_nDataError, -1);
    // The sync for market 1 is sent before its tables are loaded, so it appears even though the
    // load then fails. The error message takes the place of "done".
    EXPECT_EQ(g_messages, std::vector<std::string>({ "sync 2 0", "sync 2 1", "error 0 0" }));
    ASSERT_EQ(m_boxes.size(), 1U);
    EXPECT_EQ(m_boxes[0], "错误: 市场信息不存在，不能脱机浏览。请连接服务器查看。");
    delete m_pDataIO;
    m_pDataIO = nullptr;

    // Tables that cannot be allocated: the market is not kept and the build stops.
    WriteTwoMarkets();
    g_messages.clear();
    m_boxes.clear();
    // Makes just the next allocation fail, which hits the first market; the call with 0 afterwards
    // switches the failing off again for the rest of the test.
    EMemFailNextAllocations(1);
    m_pDataIO = new TDataIO(m_hWnd);
    EMemFailNextAllocations(0);
    EXPECT_EQ(g_nDataError, -1);
    EXPECT_EQ(g_apMarkets[0], nullptr);
    // No sync comes before the error here, so a market's allocation precedes its report.
    EXPECT_EQ(g_messages, std::vector<std::string>({ "error 0 0" }));
    EXPECT_EQ(m_boxes, std::vector<std::string>({ "错误: 内存不足，初始化失败。" }));
}

TEST_F(DataIOTest, ReadersAskTheHistoryClientOnlyWithACookie)
{
    WriteTwoMarkets();
    // With a null window the set is built without reporting to anyone.
    m_pDataIO = new TDataIO(nullptr);
    g_pHistoryClient = new CRecordingClient(&m_log);
    const STKPTR stock(0, 0, 1);

    TickRecord* pTicks = nullptr;
    // Starts at -1 so that the 0 expected below proves the reader wrote the count.
    int iCount = -1;
    // The last argument is the cookie. With 0 the reader only looks at the local file; a missing
    // tick file still counts as success with no records.
    EXPECT_TRUE(ReadTicks(&pTicks, stock, &iCount, 0));
    EXPECT_EQ(iCount, 0);
    EXPECT_TRUE(m_log.empty());
    EXPECT_TRUE(ReadTicks(&pTicks, stock, &iCount, 7));
    EXPECT_EQ(iCount, 0);
    EXPECT_EQ(pTicks, nullptr);
    EXPECT_TRUE(ReadPartTicks(&pTicks, stock, &iCount, 8));
    TrendRecord* pTrend = nullptr;
    TrendFileHeader header;
    // Filled with ones so that a previous close of 0 shows the header was cleared although there
    // is no trend file.
    std::memset(&header, 0xFF, sizeof(header));
    EXPECT_TRUE(ReadTodayTrend(&pTrend, stock, &iCount, &header, 9));
    EXPECT_EQ(header.m_uPrevClose, 0U);
    std::vector<TrendDayPoint> points(241);
    // Unlike the tick readers, LoadTrend returns false when the day has no file, yet with a cookie
    // it still sends the request.
    EXPECT_FALSE(LoadTrend(stock, PackDateTime(2024, 3, 5), points.data(), &iCount, 10));
    EXPECT_FALSE(LoadTrend(stock, PackDateTime(2024, 3, 5), points.data(), &iCount, 0));
    // Exactly four requests: the two calls with cookie 0 left no trace, and each line ends with
    // the cookie of its call.
    EXPECT_EQ(m_log, std::vector<std::string>({ "ticks 0 1 0 7", "minute-ticks 0 1 30 8", "trend 0 1 0 9",
                                              "trend-day 0 1 " + std::to_string(PackDateTime(2024, 3, 5)) + " 10" }));

    // An instrument without a name row reads nothing and asks for nothing.
    m_log.clear();
    // Market 0 has rows 0 and 1 only, and market 5 does not exist. The cookie 7 would allow a
    // request, so the empty log shows the instrument is checked first.
    EXPECT_FALSE(ReadTicks(&pTicks, STKPTR(0, 0, 2), &iCount, 7));
    EXPECT_FALSE(ReadTicks(&pTicks, STKPTR(5, 0, 0), &iCount, 7));
    EXPECT_FALSE(ReadTicks(nullptr, stock, &iCount, 7));
    EXPECT_FALSE(LoadTrend(STKPTR(0, 0, 9), PackDateTime(2024, 3, 5), points.data(), &iCount, 7));
    EXPECT_EQ(CountTicks(STKPTR(0, 0, 2)), 0);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(DataIOTest, ReadBuffersGrowToTheFile)
{
    WriteTwoMarkets();
    m_pDataIO = new TDataIO(nullptr);
    const STKPTR stock(0, 0, 1);
    std::vector<TickRecord> ticks(40);
    for (int i = 0; i < 40; i++)
        ticks[i].m_uPrice = 5000 + i;
    ASSERT_TRUE(WriteTickFile(StockMarketInfo(), "600000", ticks, PackDateTime(2024, 3, 6, 9, 45)));
    EXPECT_EQ(CountTicks(stock), 40);

    // Room for 4 records against 40 in the file. The reader may replace the buffer, so it takes
    // the pointer's address and the block must come from EMemAlloc.
    TickRecord* pTicks = static_cast<TickRecord*>(EMemAlloc(sizeof(TickRecord) * 4));
    int iCount = 0;
    EXPECT_TRUE(ReadTicks(&pTicks, stock, &iCount, 0));
    ASSERT_EQ(iCount, 40);
    EXPECT_GE(EMemSize(pTicks), 40 * sizeof(TickRecord));
    EXPECT_EQ(pTicks[39].m_uPrice, 5039U);
    // A buffer big enough is kept.
    TickRecord* pKept = pTicks;
    ticks.resize(10);
    ASSERT_TRUE(WriteTickFile(StockMarketInfo(), "600000", ticks, PackDateTime(2024, 3, 6, 9, 45)));
    EXPECT_TRUE(ReadTicks(&pTicks, stock, &iCount, 0));
    EXPECT_EQ(iCount, 10);
    // Ten records fit the block grown for 40, so the pointer must not change. The caller owns the
    // buffer and frees it after the last read.
    EXPECT_EQ(pTicks, pKept);
    EMemFree(pTicks);

    // The trend of the day with its header.
    std::vector<TrendRecord> points(3);
    points[2].m_uPrice = 777;
    // The third header value, 995, is the one expected back as the previous close.
    ASSERT_TRUE(WriteTodayTrendFile(StockMarketInfo(), "600000", { 1, 2, 995, 4 }, points, PackDateTime(2024, 3, 6, 9, 45)));
    TrendRecord* pTrend = nullptr;
    TrendFileHeader header;
    EXPECT_TRUE(ReadTodayTrend(&pTrend, stock, &iCount, &header, 0));
    EXPECT_EQ(iCount, 3);
    EXPECT_EQ(pTrend[2].m_uPrice, 777U);
    EXPECT_EQ(header.m_uPrevClose, 995U);
    EMemFree(pTrend);
}

TEST_F(DataIOTest, TrendDaysAndDayBarsByReference)
{
    WriteTwoMarkets();
    m_pDataIO = new TDataIO(nullptr);
    // Market 1, class 0: 225 trading minutes, 226 points a day.
    const STKPTR stock(1, 0, 0);
    // One point more than the 225 trading minutes, so the last index checked below is 225.
    std::vector<TrendDayPoint> points(226, TrendDayPoint { 69000, 3, 1000 });
    ASSERT_TRUE(WriteTrendDayFile(FuturesInfo(), "cu2608", PackDateTime(2024, 3, 5), points));
    EXPECT_TRUE(MergeTrendDay(stock, PackDateTime(2024, 3, 5)));
    EXPECT_FALSE(MergeTrendDay(STKPTR(1, 0, 5), PackDateTime(2024, 3, 5)));
    std::vector<TrendDayPoint> buffer(226);
    int iCount = 0;
    EXPECT_TRUE(LoadTrend(stock, PackDateTime(2024, 3, 5), buffer.data(), &iCount, 3));
    EXPECT_EQ(iCount, 226);
    EXPECT_EQ(buffer[225].m_uPrice, 69000U);

    std::vector<BarRecord> bars(2);
    std::memset(bars.data(), 0, sizeof(BarRecord) * 2);
    bars[0].m_tTime = PackDateTime(2024, 3, 4);
    bars[1].m_tTime = PackDateTime(2024, 3, 5);
    bars[1].m_uClose = 69010;
    ASSERT_TRUE(WriteBarFile(FuturesInfo(), "cu2608", BAR_FILE_DAY, bars));
    BarRecord pair[2];
    // The bar of the day asked for lands in the second element, so the caller must provide room
    // for two.
    EXPECT_TRUE(ReadDayBar(1, "cu2608", PackDateTime(2024, 3, 5), pair));
    EXPECT_EQ(pair[1].m_uClose, 69010U);
    EXPECT_FALSE(ReadDayBar(2, "cu2608", PackDateTime(2024, 3, 5), pair));
    EXPECT_FALSE(ReadDayBar(1, "", PackDateTime(2024, 3, 5), pair));
    EXPECT_FALSE(ReadDayBar(1, "cu2608", PackDateTime(2024, 3, 5), nullptr));
    // The C standard lets malloc(0) return null; this wrapper must not, and its block is released
    // with std::free.
    void* pOne = MallocNonZero(0);
    EXPECT_NE(pOne, nullptr);
    std::free(pOne);
}
