/*
 * Tests the helpers behind the quote views: column values, row sorts, stepping through a block,
 * colours, cell drawing and adding an instrument to a user block. The value tests write raw market
 * records and read them back by column id, so prices go in as integers and come out divided. The
 * sort tests compare rows and keys with a plain sort or with a cocktail sort written out in the
 * test, because the order of ties matters too. The drawing tests compare pixels of a small bitmap.
 * The last two tests run a modal dialog, so its answer is queued before the call that opens it.
 */
#include "ShellFixture.h"

#include "client/shell/EdtBlk.h"
#include "client/shell/ViewServices.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/BlockGroup.h"
#include "platform/core/PlatFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace {

// The class byte stays 0 here. Market and row are enough for the lookups in these tests, even for
// rows of class 1.
DWORD Packed(int iMarket, int iRow)
{
    return PackStkPtr(STKPTR(BYTE(iMarket), 0, WORD(iRow)));
}

} // namespace

TEST_F(ShellTest, QuoteFieldValuesByColumnId)
{
    BuildCachedMarkets();
    // Prices are stored as integers, so 1000 with divisor 100 is read back as 10.0. Volumes and
    // amounts are not divided.
    RealDataRecord& r = Real(0, 7); // divisor 100
    std::memset(&r, 0, sizeof r);
    r.m_uPrevClose = 1000;
    r.m_uOpen = 1010;
    r.m_uHigh = 1100;
    r.m_uLow = 990;
    r.m_fVolume = 5000;
    r.m_fAmount = 1.5e6f;
    r.m_fQuickChange = 1.25f;
    r.m_fLastVolume = 300;
    r.m_aBid[0] = {995, 100};
    r.m_aBid[1] = {994, 100};
    r.m_aAsk[0] = {1001, 50};

    struct CASE {
        int iId;
        bool bOk;
        double dValue;
    };
    // No trade yet: the last price is the previous close, no change values.
    const CASE noTrade[] = {{2, true, 10.0},  {3, true, 10.1}, {4, true, 11.0},  {5, true, 9.9},
                            {6, true, 10.0},  {7, true, 5000}, {8, true, 1.5e6}, {10, false, 0},
                            {11, false, 0},   {12, true, 11},  {21, true, 1.25}, {24, true, 300},
                            {25, true, 9.95}, {26, true, 10.01}, {27, false, 0}, {28, true, 100},
                            {29, true, 50},   {20, true, (200.0 - 50) * 100 / 250}, {34, false, 0},
                            {0, false, 0},    {1, false, 0},   {9, false, 0},    {22, false, 0},
                            {23, false, 0},   {32, false, 0},  {33, false, 0},   {39, false, 0}};
    // Derived values: id 12 is the range against the previous close, (1100 - 990) * 100 / 1000 =
    // 11. Id 20 weighs the bid volumes against the ask volumes, (200 - 50) * 100 / 250 = 60. Id 2
    // gives 10.0 although m_uLast is still 0.
    for (const CASE& c : noTrade) {
        // The output is compared only when a value is promised; what a failed call leaves in d is
        // not checked by this loop.
        double d = -7;
        EXPECT_EQ(GetQuoteFieldValue(Packed(0, 7), c.iId, &d), c.bOk) << "id " << c.iId;
        if (c.bOk) {
            EXPECT_NEAR(d, c.dValue, 1e-6) << "id " << c.iId;
        }
    }

    // With a last price, id 10 is the difference, 10.50 - 10.00 = 0.5, and id 11 the same
    // difference in percent of the previous close, 5.0.
    r.m_uLast = 1050;
    double d = 0;
    ASSERT_TRUE(GetQuoteFieldValue(Packed(0, 7), 10, &d));
    EXPECT_NEAR(d, 0.5, 1e-9);
    ASSERT_TRUE(GetQuoteFieldValue(Packed(0, 7), 11, &d));
    EXPECT_NEAR(d, 5.0, 1e-9);
    // Against row 0 of the market, which has no previous close: 0.
    Real(0, 0).m_uPrevClose = 0;
    ASSERT_TRUE(GetQuoteFieldValue(Packed(0, 7), 14, &d));
    EXPECT_EQ(d, 0.0);
    Real(0, 0).m_uPrevClose = 2000;
    Real(0, 0).m_uLast = 2020;
    // Row 0 went from 2000 to 2020, which is 1 percent, so the row's own 5 percent leaves 4 for id
    // 14.
    ASSERT_TRUE(GetQuoteFieldValue(Packed(0, 7), 14, &d));
    EXPECT_NEAR(d, 5.0 - 1.0, 1e-9);

    // Recent prices: id 34 the newest.
    g_apMarkets[0]->m_pRecentPrices[7].m_auPrice[0] = 1049;
    // Element 4 is read through id 38 as element 0 is through id 34, and both are divided by 100
    // like the other prices.
    g_apMarkets[0]->m_pRecentPrices[7].m_auPrice[4] = 1001;
    ASSERT_TRUE(GetQuoteFieldValue(Packed(0, 7), 34, &d));
    EXPECT_NEAR(d, 10.49, 1e-9);
    ASSERT_TRUE(GetQuoteFieldValue(Packed(0, 7), 38, &d));
    EXPECT_NEAR(d, 10.01, 1e-9);

    // No previous close: id 11 gives 0.0 and no value.
    r.m_uPrevClose = 0;
    // Starts from 9 so that the 0.0 expected below proves the call wrote to d even though it
    // returned false.
    d = 9;
    EXPECT_FALSE(GetQuoteFieldValue(Packed(0, 7), 11, &d));
    EXPECT_EQ(d, 0.0);

    // A market that is not loaded, a row beyond the table.
    EXPECT_FALSE(GetQuoteFieldValue(Packed(40, 7), 2, &d));
    EXPECT_FALSE(GetQuoteFieldValue(Packed(0, 60000), 2, &d));
}

TEST_F(ShellTest, VolumeRatioAndSnapshotFields)
{
    BuildCachedMarkets();
    RealDataRecord& r = Real(0, 7);
    r.m_fVolume = 600;
    SnapshotRow& s = g_apMarkets[0]->m_pSnapshots[7];
    const MarketClassInfo* pClass = g_apMarkets[0]->GetClassInfo(1);
    ASSERT_NE(pClass, nullptr);
    double d = 0;
    // A base of zero, a very small one and a very large one all give the neutral ratio 1.0 and
    // still count as a value, so the column is not left blank.
    for (float fBase : {0.0f, 0.01f, 1e8f}) {
        s.m_fVolumeBase = fBase;
        ASSERT_TRUE(GetQuoteFieldValue(Packed(0, 7), 13, &d));
        EXPECT_EQ(d, 1.0) << fBase;
    }
    s.m_fVolumeBase = 2.0f;
    ASSERT_TRUE(GetQuoteFieldValue(Packed(0, 7), 13, &d));
    // The volume is scaled to a full trading day and set against the base: 600 / 2.0 = 300, times
    // the trading minutes, divided by the minutes so far. The index starts at 0, so adding 1 keeps
    // the divisor from being zero in the first minute.
    EXPECT_NEAR(d, double(pClass->m_wTradingMinutes) * 600 / 2.0 / (pClass->m_wMinuteIndex + 1), 1e-6);
    // The futures market (kind 2) has no volume ratio but an open-interest change.
    EXPECT_FALSE(GetQuoteFieldValue(Packed(2, 3), 13, &d));
    EXPECT_FALSE(GetQuoteFieldValue(Packed(0, 7), 30, &d));
    // In this market the change is taken from m_fAmount and m_fVolumeBase: 1200 - 1000 = 200.
    Real(2, 3).m_fAmount = 1200;
    g_apMarkets[2]->m_pSnapshots[3].m_fVolumeBase = 1000;
    ASSERT_TRUE(GetQuoteFieldValue(Packed(2, 3), 30, &d));
    EXPECT_EQ(d, 0.0); // snapshot not filled
    // Until this flag is set the base does not count, and the change is reported as 0 with
    // success, not as a missing value.
    g_apMarkets[2]->m_pSnapshots[3].m_bFilled = 1;
    ASSERT_TRUE(GetQuoteFieldValue(Packed(2, 3), 30, &d));
    EXPECT_EQ(d, 200.0);

    // Long side: 16 and 17 have values, 18 and 19 none; the short side the other way.
    s.m_bySide = 0;
    s.m_uLongProfit = 1200;
    s.m_uShortCover = 900;
    EXPECT_TRUE(GetQuoteFieldValue(Packed(0, 7), 16, &d));
    EXPECT_NEAR(d, 12.0, 1e-9);
    EXPECT_FALSE(GetQuoteFieldValue(Packed(0, 7), 18, &d));
    // Both prices stay in the record, so it is the side alone that decides which ids have a value.
    s.m_bySide = 1;
    EXPECT_FALSE(GetQuoteFieldValue(Packed(0, 7), 16, &d));
    EXPECT_TRUE(GetQuoteFieldValue(Packed(0, 7), 18, &d));
    EXPECT_NEAR(d, 9.0, 1e-9);
}

TEST(ViewSorts, CocktailSortsKeepEqualKeysInOrder)
{
    std::vector<BOARD_ROW> rows;
    // The rows are numbered by input position. The two 3s are rows 1 and 3 and the two 5s rows 0
    // and 6, so a stable ascending sort must give 4, 1, 3, 0, 6, 5, 2.
    const WORD aw[] = {5, 3, 9, 3, 1, 7, 5};
    for (size_t i = 0; i < std::size(aw); i++) {
        BOARD_ROW r {};
        r.m_wRow = WORD(i);
        r.m_wOrder = aw[i];
        rows.push_back(r);
    }
    SortRowsByOrder(rows.data(), int(rows.size()), true);
    std::vector<int> got;
    for (const BOARD_ROW& r : rows)
        got.push_back(r.m_wRow);
    EXPECT_EQ(got, (std::vector<int> {4, 1, 3, 0, 6, 5, 2}));
    // Starts from the ascending result and checks the keys only, not which of two equal rows comes
    // first.
    SortRowsByOrder(rows.data(), int(rows.size()), false);
    got.clear();
    for (const BOARD_ROW& r : rows)
        got.push_back(r.m_wOrder);
    EXPECT_EQ(got, (std::vector<int> {9, 7, 5, 5, 3, 3, 1}));

    // Keys sorted with their rows, both sorts, both directions, against a plain sort.
    for (bool bShell : {false, true})
        for (bool bDesc : {false, true}) {
            std::vector<double> keys = {3.5, -1, 8, 8, 0, 2.25, 11, -4, 6, 1};
            std::vector<BOARD_ROW> r(keys.size());
            // Each row is tagged with a number made from its key, 3.5 giving 114 and -4 giving 84.
            // The keys are multiples of a quarter, so the tag is exact, and after the sort it
            // shows whether each row moved along with its key.
            for (size_t i = 0; i < r.size(); i++)
                r[i].m_wOrder = WORD(keys[i] * 4 + 100);
            (bShell ? ShellSortRowsByKey : SortRowsByKey)(r.data(), keys.data(), int(keys.size()), bDesc);
            std::vector<double> want = {3.5, -1, 8, 8, 0, 2.25, 11, -4, 6, 1};
            std::sort(want.begin(), want.end());
            if (bDesc)
                std::reverse(want.begin(), want.end());
            EXPECT_EQ(keys, want) << bShell << bDesc;
            for (size_t i = 0; i < r.size(); i++)
                EXPECT_EQ(r[i].m_wOrder, WORD(keys[i] * 4 + 100));
        }
}

// The rows of equal keys come out as a plain cocktail sort leaves them, after the gap passes
// too, with many ties and with NaN keys among them.
TEST(ViewSorts, KeySortsLeaveTiesWhereACocktailSortLeavesThem)
{
    // The reference sort runs forward and backward by turns and narrows the range to the place of
    // the last swap. Its order of equal and NaN keys is what the real sorts must reproduce.
    auto cocktail = [](std::vector<BOARD_ROW>& rows, std::vector<double>& keys, bool bDesc) {
        int lo = 0, hi = int(keys.size()) - 1;
        // The two directions treat NaN differently. Ascending asks for "not greater or equal",
        // which is true beside a NaN, so that pair is swapped; descending asks for "greater",
        // which is false, so it stays. Writing both tests in the same form would change the
        // expected order.
        auto outOfOrder = [&](int i) { return bDesc ? keys[size_t(i) + 1] > keys[size_t(i)] : !(keys[size_t(i) + 1] >= keys[size_t(i)]); };
        auto swapAt = [&](int i) {
            std::swap(keys[size_t(i)], keys[size_t(i) + 1]);
            std::swap(rows[size_t(i)], rows[size_t(i) + 1]);
        };
        while (lo < hi) {
            // Without a swap, last stays at lo and the loop ends. Otherwise hi drops to the last
            // swap, which is below the old hi, so the range shrinks on every turn and the sort
            // ends even with NaN keys, whose pairs never come into order.
            int last = lo;
            for (int i = lo; i < hi; i++)
                if (outOfOrder(i)) {
                    swapAt(i);
                    last = i;
                }
            hi = last;
            if (lo >= hi)
                break;
            last = hi;
            for (int i = hi - 1; i >= lo; i--)
                if (outOfOrder(i)) {
                    swapAt(i);
                    // After swapping i and i + 1, the part up to i is settled, so the next forward
                    // pass starts at i + 1.
                    last = i + 1;
                }
            lo = last;
        }
    };
    // A fixed seed gives the same keys in every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int n : {2, 3, 17, 300, 2000})
        for (int iValues : {3, 50})
            for (bool bNan : {false, true})
                for (bool bDesc : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << n << " rows, " << iValues << " values" << (bNan ? ", NaN" : "")
                                                      << (bDesc ? ", descending" : ""));
                    std::vector<double> keys(static_cast<size_t>(n));
                    std::vector<BOARD_ROW> rows(keys.size());
                    for (size_t i = 0; i < keys.size(); i++) {
                        // The remainder is cast to int before the subtraction, which would wrap in
                        // unsigned arithmetic. With 3 values the keys are -0.25, 0 and 0.25, so
                        // long inputs are full of ties; with 50 they run from -6.25 to 6.
                        keys[i] = double(int(random() % unsigned(iValues)) - iValues / 2) / 4;
                        if (bNan && random() % 10 == 0)
                            keys[i] = std::nan("");
                        // The input position identifies the row later. Keys could not show which
                        // of two ties came first, and NaN keys do not even equal themselves.
                        rows[i].m_wRow = WORD(i);
                    }
                    std::vector<double> wantKeys = keys;
                    std::vector<BOARD_ROW> wantRows = rows;
                    cocktail(wantRows, wantKeys, bDesc);
                    std::vector<double> gotKeys = keys;
                    std::vector<BOARD_ROW> gotRows = rows;
                    SortRowsByKey(gotRows.data(), gotKeys.data(), n, bDesc);
                    for (size_t i = 0; i < keys.size(); i++)
                        ASSERT_EQ(gotRows[i].m_wRow, wantRows[i].m_wRow) << "at " << i;
                    // After the gap passes the order of ties is theirs.
                    std::vector<double> shellKeys = keys;
                    std::vector<BOARD_ROW> shellRows = rows;
                    // One exchange pass per gap, for 17 rows with gaps 8, 4, 2 and 1. An element
                    // is compared with its predecessor once and not moved further back, so this is
                    // no full insertion sort and the cocktail sort must finish the work. The
                    // comparison is strict both ways, so ties and NaN keys are not swapped here.
                    for (int gap = n / 2; gap > 0; gap /= 2)
                        for (int start = 0; start < gap; start++)
                            for (int i = start + gap; i < n; i += gap)
                                if (bDesc ? shellKeys[size_t(i)] > shellKeys[size_t(i - gap)]
                                          : shellKeys[size_t(i)] < shellKeys[size_t(i - gap)]) {
                                    std::swap(shellKeys[size_t(i)], shellKeys[size_t(i - gap)]);
                                    std::swap(shellRows[size_t(i)], shellRows[size_t(i - gap)]);
                                }
                    cocktail(shellRows, shellKeys, bDesc);
                    gotKeys = keys;
                    gotRows = rows;
                    ShellSortRowsByKey(gotRows.data(), gotKeys.data(), n, bDesc);
                    for (size_t i = 0; i < keys.size(); i++)
                        ASSERT_EQ(gotRows[i].m_wRow, shellRows[i].m_wRow) << "at " << i;
                }
}

TEST(ViewSorts, TopStocksPutTheBestNFirst)
{
    // The best three keys are 9, 8 and 7 at positions 1, 5 and 3, and the instruments must move
    // with them. The order of the remaining three is not checked.
    std::vector<double> keys = {4, 9, 1, 7, 3, 8};
    std::vector<STKPTR> list;
    for (int i = 0; i < 6; i++)
        list.push_back(STKPTR(0, 0, WORD(i)));
    SortTopStocksByKey(list.data(), keys.data(), 6, 3, true);
    EXPECT_EQ(keys[0], 9);
    EXPECT_EQ(keys[1], 8);
    EXPECT_EQ(keys[2], 7);
    EXPECT_EQ(list[0].m_wRow, 1);
    EXPECT_EQ(list[1].m_wRow, 5);
    EXPECT_EQ(list[2].m_wRow, 3);
    std::vector<double> before = keys;
    // Asking for the best 0 must leave the keys as they are.
    SortTopStocksByKey(list.data(), keys.data(), 6, 0, true);
    EXPECT_EQ(keys, before);
}

TEST_F(ShellTest, NameSortOrdersByMarketClassCodeAndPutsMissingRowsLast)
{
    BuildCachedMarkets();
    auto row = [](int m, int r) {
        BOARD_ROW b {};
        b.m_byMarket = BYTE(m);
        b.m_wRow = WORD(r);
        return b;
    };
    std::vector<BOARD_ROW> rows = {row(1, 4), row(0, 9), row(0, 0), row(1, 2), row(0, 3)};
    SortRowsByName(rows.data(), int(rows.size()), true);
    std::vector<std::pair<int, int>> got;
    for (const BOARD_ROW& b : rows)
        got.push_back({b.m_byMarket, b.m_wRow});
    // Row 0 is class 0 (index), the others class 1.
    EXPECT_EQ(got, (std::vector<std::pair<int, int>> {{0, 0}, {0, 3}, {0, 9}, {1, 2}, {1, 4}}));

    // Rows 900 and 901 of market 0 have no name row: they go last in their order, in both
    // directions, and the others are still sorted.
    for (bool bAscending : {true, false}) {
        // Row 901 stands before 900 on purpose: sorting the missing rows by number, or reversing
        // them for the descending case, would change their order.
        std::vector<BOARD_ROW> broken = {row(0, 5), row(0, 901), row(0, 4), row(0, 900), row(0, 1)};
        SortRowsByName(broken.data(), int(broken.size()), bAscending);
        std::vector<int> order;
        for (const BOARD_ROW& b : broken)
            order.push_back(b.m_wRow);
        EXPECT_EQ(order, bAscending ? (std::vector<int> {1, 4, 5, 901, 900}) : (std::vector<int> {5, 4, 1, 901, 900}));
    }
}

TEST_F(ShellTest, SteppingThroughABlockWraps)
{
    BuildCachedMarkets();
    TBlockGroup blocks;
    BlockRecord* pBlock = NewBlock();
    ASSERT_NE(pBlock, nullptr);
    pBlock->m_bUsed = 1;
    pBlock->m_uKind = BLOCK_USER;
    const WORD awRows[] = {3, 8, 5};
    for (WORD w : awRows) {
        STKPTR s(0, 0, w);
        // The right side is evaluated before the left since C++17, so each item stores the count
        // before the increment: orders 0, 1 and 2.
        pBlock->m_pItems[pBlock->m_uCount++] = {s.m_byMarket, s.m_byClass, s.m_wRow, pBlock->m_uCount, 0, 0};
    }
    const WORD id = pBlock->m_uId;
    struct CASE {
        WORD wFrom;
        WORD wNext;
        WORD wPrev;
    };
    // The block order is 3, 8, 5, not the numeric one. Next from 5 wraps to 3 and previous from 3
    // wraps to 5. Row 9 is not in the block and comes back unchanged.
    for (CASE c : {CASE {3, 8, 5}, CASE {8, 5, 3}, CASE {5, 3, 8}, CASE {9, 9, 9}}) {
        EXPECT_EQ(NextStockInBlock(id, STKPTR(0, 0, c.wFrom)).m_wRow, c.wNext) << c.wFrom;
        EXPECT_EQ(PrevStockInBlock(id, STKPTR(0, 0, c.wFrom)).m_wRow, c.wPrev) << c.wFrom;
    }
    // With an unknown block id, and below with an empty block, the instrument passed in is
    // returned, so a caller can use the result without a check.
    EXPECT_EQ(NextStockInBlock(WORD(id + 100), STKPTR(0, 0, 3)).m_wRow, 3);
    pBlock->m_uCount = 0;
    EXPECT_EQ(NextStockInBlock(id, STKPTR(0, 0, 3)).m_wRow, 3);
}

TEST_F(ShellTest, UpDownColourAgainstTheReference)
{
    ColorScheme[18] = 0x111111;
    ColorScheme[19] = 0x222222;
    ColorScheme[20] = 0x333333;
    // A value of 0 gets the unchanged colour against both references, above or below it, as a
    // price equal to its reference does. Above the reference the colour is entry 20, below it
    // entry 18.
    EXPECT_EQ(UpDownColor(0, 1234), 0x222222u);
    EXPECT_EQ(UpDownColor(0, -5), 0x222222u);
    EXPECT_EQ(UpDownColor(50, 50), 0x222222u);
    EXPECT_EQ(UpDownColor(51, 50), 0x333333u);
    EXPECT_EQ(UpDownColor(49, 50), 0x111111u);
}

namespace {

// A white 120 x 40 bitmap; Render draws into it and returns its pixels.
struct CCellBitmap {
    CCellBitmap()
    {
        HDC hScreen = CreateCompatibleDC(nullptr);
        m_hdc = CreateCompatibleDC(hScreen);
        DeleteDC(hScreen);
        m_hBitmap = CreateCompatibleBitmap(m_hdc, 120, 40);
        SelectObject(m_hdc, m_hBitmap);
        // With a transparent background the text leaves only its own strokes, so no filled box
        // behind it enters the comparison.
        SetBkMode(m_hdc, TRANSPARENT);
        Clear();
    }
    ~CCellBitmap()
    {
        // The DC goes first, because GDI does not delete a bitmap that is still selected into a
        // DC.
        DeleteDC(m_hdc);
        DeleteObject(m_hBitmap);
    }
    void Clear()
    {
        RECT rc {0, 0, 120, 40};
        HBRUSH h = CreateSolidBrush(0xFFFFFF);
        FillRect(m_hdc, &rc, h);
        DeleteObject(h);
    }
    // Pixels come row by row, so index i lies at x = i % 120. The cell pair test relies on this
    // order.
    std::vector<COLORREF> Pixels()
    {
        std::vector<COLORREF> v;
        for (int y = 0; y < 40; y++)
            for (int x = 0; x < 120; x++)
                v.push_back(GetPixel(m_hdc, x, y));
        return v;
    }
    HDC m_hdc;
    HBITMAP m_hBitmap;
};

} // namespace

TEST(ViewCells, CellTextFitsWithSixPixelsToSpare)
{
    CCellBitmap bmp;
    const char* szText = "12.34";
    SIZE sz {};
    GetTextExtentPoint32(bmp.m_hdc, szText, 5, &sz);
    ASSERT_GT(sz.cx, 0);
    // Draws the expected text at a known position on the same bitmap, with the same font, so no
    // glyph shapes or sizes are fixed in the test.
    auto drawnAs = [&](int x, int y, const char* s) {
        bmp.Clear();
        TextOut(bmp.m_hdc, x, y, s, int(std::strlen(s)));
        return bmp.Pixels();
    };
    struct CASE {
        int iWidth;
        int iHorz;
        int iVert;
        int x; // -1: "***"
        int y;
    };
    // The text height plus 3 pixels above and below is the least height that fits. At this height
    // centred, top and bottom text all start 3 pixels down, so the vertical modes give the same y
    // in the cases below.
    const int h = sz.cy + 6;
    const CASE cases[] = {
        {sz.cx + 6, 1, 1, 10 + 3, 4 + 3},
        {sz.cx + 6, 0, 0, 10 + 3, 4 + 3},
        {sz.cx + 20, 0, 0, 10 + 10, 4 + 3},
        {sz.cx + 21, 0, 2, 10 + 10, 4 + h - sz.cy - 3},
        {sz.cx + 20, 2, 1, 10 + 17, 4 + 3},
        {sz.cx + 5, 1, 1, -1, 0},
    };
    // Horizontal mode 0 centres: 20 spare pixels give an offset of 10, and 21 still give 10, as
    // the half is rounded down. Mode 1 starts 3 pixels from the left and mode 2 ends 3 pixels from
    // the right, so 20 spare give 17. One pixel less than the text plus 6 turns it into "***", 2
    // pixels in from the left and top.
    for (const CASE& c : cases) {
        RECT rc {10, 4, 10 + c.iWidth, 4 + h};
        bmp.Clear();
        DrawCellText(bmp.m_hdc, rc, szText, c.iHorz, c.iVert);
        // Read before drawnAs is called, which clears and reuses this bitmap.
        std::vector<COLORREF> got = bmp.Pixels();
        std::vector<COLORREF> want = c.x < 0 ? drawnAs(12, 6, "***") : drawnAs(c.x, c.y, szText);
        EXPECT_TRUE(got == want) << "width " << c.iWidth << " h " << c.iHorz << " v " << c.iVert;
    }
    // Too low by a pixel: "***".
    RECT rc {10, 4, 10 + sz.cx + 6, 4 + h - 1};
    bmp.Clear();
    DrawCellText(bmp.m_hdc, rc, szText, 1, 1);
    EXPECT_TRUE(bmp.Pixels() == drawnAs(12, 6, "***"));
}

TEST(ViewCells, CellPairDrawsBothTextsAndTheSeparatorInTheirColours)
{
    CCellBitmap bmp;
    COLORREF saved = ColorScheme[46];
    // The separator takes its colour from this global entry, so the test sets one that neither
    // text uses and puts the old one back at the end.
    ColorScheme[46] = 0x0000FF;
    RECT rc {0, 0, 120, 40};
    DrawCellPair(bmp.m_hdc, rc, 0xFF0000, 0x00FF00, "12", "34", 1, 1);
    std::vector<COLORREF> px = bmp.Pixels();
    int nA = 0, nB = 0, nSep = 0;
    // Both start outside the 120 pixel width, so the first matching pixel replaces them. The first
    // text must end left of where the second begins.
    int xMaxA = -1, xMinB = 1000;
    for (int i = 0; i < int(px.size()); i++) {
        int x = i % 120;
        if (px[size_t(i)] == 0xFF0000) {
            nA++;
            xMaxA = std::max(xMaxA, x);
        } else if (px[size_t(i)] == 0x00FF00) {
            nB++;
            xMinB = std::min(xMinB, x);
        } else if (px[size_t(i)] == 0x0000FF)
            nSep++;
    }
    EXPECT_GT(nA, 0);
    EXPECT_GT(nB, 0);
    EXPECT_GT(nSep, 0);
    EXPECT_LT(xMaxA, xMinB);
    // Too narrow: "***" in the current colour only.
    bmp.Clear();
    // The "***" takes the DC's current text colour. Black cannot be mistaken for either text
    // colour, so both counts must be 0.
    SetTextColor(bmp.m_hdc, 0);
    RECT narrow {0, 0, 20, 40};
    DrawCellPair(bmp.m_hdc, narrow, 0xFF0000, 0x00FF00, "12", "34", 1, 1);
    std::vector<COLORREF> after = bmp.Pixels();
    EXPECT_EQ(std::count(after.begin(), after.end(), COLORREF(0xFF0000)), 0);
    EXPECT_EQ(std::count(after.begin(), after.end(), COLORREF(0x00FF00)), 0);
    ColorScheme[46] = saved;
}

// A block the instrument joined but whose file cannot be written: the user is told once, with
// the file's full path; the block keeps the instrument for this run.
TEST_F(ShellTest, AddingToAUserBlockThatCannotBeSavedIsTold)
{
    BuildCachedMarkets();
    TMFrame& frame = Frame();
    // Written before the block group is constructed, as the lookup below expects to find "Mine"
    // from this file.
    PutFile(NativePath((std::string(g_szUserPath) + "blocks.ini").c_str()), "[FileInfo]\r\nVersion=1\r\n[Mine]\r\n");
    TBlockGroup blocks;
    const BlockRecord* pBlock = FindBlockByName("Mine");
    ASSERT_NE(pBlock, nullptr);
    const std::string sFile = FindUserBlockGroup()->m_szFile;
    // A folder in the file's place: nothing can read it or write over it, whoever runs.
    std::filesystem::remove(NativePath(sFile.c_str()));
    // The inner folder keeps the one at the file's path from being empty, so a plain delete cannot
    // clear the way for a new file.
    std::filesystem::create_directories(NativePath(sFile.c_str()) + "/keep");
    CMsgBoxRecorder boxes;
    const WORD uId = pBlock->m_uId;
    // Queued before the call below, which does not return until the dialog is closed; the lambda
    // runs while the dialog is open and presses its button.
    Soon([uId] {
        ASSERT_NE(g_pEdtBlk, nullptr);
        g_pEdtBlk->ListBox1->SetItemIndex(g_pEdtBlk->RowOfBlock(uId));
        g_pEdtBlk->Button1Click(nullptr);
    });
    AddStockToUserBlock(&frame, *m_pTerminal, STKPTR(0, 0, 9));
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText,
              "用户板块无法保存：" + GbkToUtf8(ShownPath(sFile.c_str())) + "\n请检查用户目录是否可写、磁盘是否已满。  ");
    EXPECT_EQ(boxes.m_aCalls[0].sCaption, "错误");
    // The failed save does not undo the addition in memory.
    ASSERT_EQ(pBlock->m_uCount, 1);
    EXPECT_EQ(pBlock->m_pItems[0].m_uRow, 9);
}

TEST_F(ShellTest, AddingToAUserBlockTellsTheViewsEvenWhenNothingIsAdded)
{
    BuildCachedMarkets();
    TMFrame& frame = Frame();
    TMFrameAccess::m_pPage(frame) = new TMultiViewMain(TMFrameAccess::ClientArea(frame), *m_pTerminal, PAGE_OPEN_NEW, nullptr);
    // This pane keeps the notices sent to the page's views, which is how the test sees whether
    // they were told.
    auto* pBoard = new CRecordingPane(TMFrameAccess::m_pPage(frame), VIEW_REPORT, STKPTR(0, 0, 1));
    TBlockGroup blocks;
    BlockRecord* pBlock = NewBlock();
    ASSERT_NE(pBlock, nullptr);
    pBlock->m_bUsed = 1;
    pBlock->m_uKind = BLOCK_USER;
    std::snprintf(pBlock->m_szName, sizeof pBlock->m_szName, "%s", "Mine");
    pBlock->m_pItems[pBlock->m_uCount++] = {0, 1, 5, 0, 0, 0};
    const WORD uIndex = pBlock->m_uId;

    struct CASE {
        WORD wRow;
        bool bConfirm;
        int nFill;       // members before, 0: as they are
        int nCountAfter; // -1: unchanged
        bool bNotice;
    };
    // The cases share one block and must run in this order. The first appends row 9, which the
    // second then finds already there. A confirmed choice sends a notice even when nothing is
    // added; a cancelled one sends none.
    const CASE cases[] = {
        {9, true, 0, 2, true},        // appended
        {9, true, 0, -1, true},       // held already
        {5, false, 0, -1, false},     // cancelled
        {11, true, 7168, -1, true},   // full
    };
    for (const CASE& c : cases) {
        if (c.nFill) {
            // The filler rows run from 100 to 499, so row 11 is not among them and is turned away
            // because the block is full, not as a duplicate.
            for (int i = pBlock->m_uCount; i < c.nFill; i++)
                pBlock->m_pItems[i] = {0, 1, WORD(100 + i % 400), WORD(i), 0, 0};
            pBlock->m_uCount = WORD(c.nFill);
        }
        const int nBefore = pBlock->m_uCount;
        pBoard->m_aNotices.clear();
        g_bModalDialog = 0;
        BYTE bSeen = 0;
        // Captures by reference, which holds because the lambda runs inside the call below. If it
        // did not run, bSeen would stay 0 and the check after the call would fail.
        Soon([&] {
            ASSERT_NE(g_pEdtBlk, nullptr);
            bSeen = g_bModalDialog;
            EXPECT_FALSE(g_pEdtBlk->Button3->Visible());
            EXPECT_EQ(g_pEdtBlk->Caption(), GBK("选择板块"));
            const int iRow = g_pEdtBlk->RowOfBlock(uIndex);
            ASSERT_GE(iRow, 0);
            g_pEdtBlk->ListBox1->SetItemIndex(iRow);
            if (c.bConfirm)
                g_pEdtBlk->Button1Click(nullptr);
            else
                g_pEdtBlk->SetModalResult(mrCancel);
        });
        AddStockToUserBlock(&frame, *m_pTerminal, STKPTR(0, 0, c.wRow));
        EXPECT_EQ(bSeen, 1);
        EXPECT_EQ(g_bModalDialog, 0);
        EXPECT_EQ(g_pEdtBlk, nullptr);
        EXPECT_EQ(int(pBlock->m_uCount), c.nCountAfter < 0 ? nBefore : c.nCountAfter) << c.wRow;
        // A new member goes to the end, and its order is the count before it was added, here 1.
        if (c.nCountAfter > 0) {
            const BlockItem& it = pBlock->m_pItems[c.nCountAfter - 1];
            EXPECT_EQ(it.m_uRow, c.wRow);
            EXPECT_EQ(int(it.m_uOrder), nBefore);
        }
        // An assertion, not an expectation, so that the first notice is read only when there is
        // one.
        ASSERT_EQ(pBoard->m_aNotices.size(), c.bNotice ? 1u : 0u) << c.wRow;
        if (c.bNotice) {
            EXPECT_EQ(pBoard->m_aNotices[0].iCode, VN_BLOCK);
            EXPECT_EQ(pBoard->m_aNotices[0].iParam, int(uIndex));
            EXPECT_EQ(pBoard->m_aNotices[0].iRow, c.wRow);
        }
    }
}
