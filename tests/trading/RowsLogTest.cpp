// The condition rows and the placed-orders log.
#include "TradingFixture.h"

#include "client/trading/DealRows.h"

using namespace trading_test;

namespace {

// The cells come in GBK while this source's literals are UTF-8, so each cell is converted before
// comparing; a failure then also prints readable text.
std::vector<std::string> Utf8(const std::array<std::string, 5>& a)
{
    std::vector<std::string> v;
    for (const std::string& s : a)
        v.push_back(GbkToUtf8(s));
    return v;
}

class RowsLogTest : public TradingTest {
protected:
    // Joined without a separator, so m_sUser has to end with one. The log functions take this
    // path, while the tests look at the same file through UserFile.
    std::string LogPath() const { return m_sUser + "Dealed.dat"; }
};

} // namespace

// Each case is a copy of an earlier condition with a few fields changed, so a differing cell
// points at the field that caused it.
TEST_F(RowsLogTest, RowTextsOfEveryKind)
{
    const STKPTR sh = STKPTR(SH, 0, 0), pf = STKPTR(SH, 0, 2), cu = STKPTR(SHFE, 0, 0);
    DealData price = PriceDeal(sh, 0, 12, 10.5f, 1, 1);
    // Batching splits 12 lots by 5 into 5, 5 and 2, so the last cell reads 3.
    price.nBatch = 1;
    price.uBatchLots = 5;
    price.nPriceMode = 2;
    price.fPrice = 10.25f;
    // Source 7 and comparison 9 have no text: the brackets stay empty and the sign is missing, but
    // the row is still built. Price mode 0 shows 最新价 and ignores the 10.25 still in fPrice.
    DealData unbatched = price;
    unbatched.nBatch = 0;
    unbatched.nPriceSource = 7;
    unbatched.nCompare = 9;
    unbatched.nPriceMode = 0;
    unbatched.nDirection1 = 1;
    unbatched.nOffset1 = 2;
    // Batching with a batch size of zero must not divide by it; the row counts one batch.
    DealData damaged = price;
    damaged.uBatchLots = 0;
    // Decimals 2 (浦发银行) and 0 (齐鲁石化): the spread prints 2.
    DealData spread = SpreadDeal(sh, pf, 1, 2, -1.5f, 0);
    // In mode 1 fPrice is an offset printed after ±, where mode 2 above prints it as the price
    // itself.
    spread.nPriceMode = 1;
    spread.fPrice = 0.5f;
    spread.nOffset2 = 1;
    // A leg of no lots drops out of the order text together with its comma; the condition text
    // still names both instruments.
    DealData oneLeg = spread;
    oneLeg.uLots1 = 0;
    oneLeg.nPriceMode = 0;
    // A ratio has no texts of its own: it gets 未知 and blank cells, with the batch count still 1.
    DealData ratio = spread;
    ratio.nType = DT_RATIO;
    struct CASE {
        DealData d;
        const NameTableRow* p2;
        std::vector<std::string> expected;
    } aCases[] = {
        {price, nullptr, {"价格", "浦发银行(买入价)<=10.50", "10.25", "浦发银行买开仓12", "3"}},
        {unbatched, nullptr, {"价格", "浦发银行()10.50", "最新价", "浦发银行卖平今12", "1"}},
        {damaged, nullptr, {"价格", "浦发银行(买入价)<=10.50", "10.25", "浦发银行买开仓12", "1"}},
        {spread, GetNameRow(pf), {"价差", "浦发银行-齐鲁石化>=-1.50", "买卖价±0.50", "浦发银行买开仓1,齐鲁石化卖平仓2", "1"}},
        {oneLeg, GetNameRow(pf), {"价差", "浦发银行-齐鲁石化>=-1.50", "最新价", "齐鲁石化卖平仓2", "1"}},
        {ratio, GetNameRow(pf), {"未知", "", "", "", "1"}},
    };
    for (const CASE& c : aCases)
        EXPECT_EQ(Utf8(DealRowTexts(c.d, GetNameRow(c.d.stk1), c.p2)), c.expected) << c.expected[1];
    // One decimal for 沪铜.
    DealData copper = PriceDeal(cu, 0, 1, 3500.1f);
    EXPECT_EQ(Utf8(DealRowTexts(copper, GetNameRow(cu), nullptr))[1], "沪铜(最新价)>=3500.1");
}

TEST_F(RowsLogTest, LogGrowsByOneRecordPerPlacingAndReadsBackInOrder)
{
    EXPECT_TRUE(DealLogRows(LogPath()).empty()); // no file
    // A header alone is a valid log without records. The length is given because the literal holds
    // NULs, at the first of which a plain C string would end.
    PutFile(UserFile("Dealed.dat"), std::string("\x02\0\0\0", 4));
    EXPECT_TRUE(DealLogRows(LogPath()).empty());
    for (int i = 1; i <= 5; i++) {
        // Lots equal to i mark each record, so the order text can prove the reading order below.
        // The third is a spread, to have one record with second codes.
        DealData d = i == 3 ? SpreadDeal(STKPTR(SHFE, 0, 0), STKPTR(SHFE, 0, 1), i, 0, 1.0f)
                            : PriceDeal(STKPTR(SH, 0, 0), 0, i, float(i));
        ASSERT_TRUE(AppendDealLog(LogPath(), d));
    }
    std::string s = TakeFile(UserFile("Dealed.dat"));
    // A 4-byte header and five records of 104 bytes: 4 + 5 * 104 = 524.
    ASSERT_EQ(s.size(), 524u);
    // A price record has no second codes; a spread has them.
    EXPECT_EQ(std::string(s.data() + 4 + 72), "SH");
    EXPECT_EQ(std::string(s.data() + 4 + 81), "600000");
    EXPECT_EQ(s[4 + 88], 0);
    // The third record starts at 4 + 2 * 104 = 212; its second code lies 97 bytes further on.
    EXPECT_EQ(std::string(s.data() + 4 + 2 * 104 + 97), "32AU06");
    auto rows = DealLogRows(LogPath());
    ASSERT_EQ(rows.size(), 5u);
    for (size_t i = 0; i < 5; i++) {
        // Cell 0 is the number counted from 1, which moves the order text from index 3 in
        // DealRowTexts to index 4 here.
        EXPECT_EQ(rows[i][0], std::to_string(i + 1));
        EXPECT_NE(GbkToUtf8(rows[i][4]).find(std::to_string(i + 1)), std::string::npos) << GbkToUtf8(rows[i][4]);
    }
    // An instrument gone from the tables is not listed but stays in the file.
    g_apMarkets[SHFE]->m_pNameTable[1].m_szCode[0] = 'X';
    // The record lost from the list is the spread, whose second leg had the changed code. Listing
    // finds instruments by code and leaves the file's size alone.
    EXPECT_EQ(DealLogRows(LogPath()).size(), 4u);
    EXPECT_EQ(TakeFile(UserFile("Dealed.dat")).size(), 524u);
}

TEST_F(RowsLogTest, APartialTailIsCutAndABadHeaderMovedAside)
{
    ASSERT_TRUE(AppendDealLog(LogPath(), PriceDeal(STKPTR(SH, 0, 0), 0, 1, 1)));
    std::string s = TakeFile(UserFile("Dealed.dat"));
    // The 11 stray bytes make the file 119 long. The append has to cut back to 108 first, or the
    // new record would start off the 104-byte grid and be misread.
    PutFile(UserFile("Dealed.dat"), s + "torn record");
    ASSERT_TRUE(AppendDealLog(LogPath(), PriceDeal(STKPTR(SH, 0, 0), 0, 2, 2)));
    EXPECT_EQ(TakeFile(UserFile("Dealed.dat")).size(), 4u + 2u * 104u);
    EXPECT_EQ(DealLogRows(LogPath()).size(), 2u);
    // A foreign header: nothing listed, the bytes kept aside, never deleted.
    PutFile(UserFile("Dealed.dat"), std::string("\x07\0\0\0history", 11));
    // Listing alone already moves the bad file aside; no append is needed for that.
    EXPECT_TRUE(DealLogRows(LogPath()).empty());
    EXPECT_FALSE(IsFile(UserFile("Dealed.dat")));
    EXPECT_EQ(TakeFile(UserFile("Dealed.dat.bad")), std::string("\x07\0\0\0history", 11));
    // Appending to a bad file starts a new one and keeps the old aside as well, beside the
    // first one kept aside.
    PutFile(UserFile("Dealed.dat"), "xy");
    ASSERT_TRUE(AppendDealLog(LogPath(), PriceDeal(STKPTR(SH, 0, 0), 0, 3, 3)));
    // One header and one record, 4 + 104: nothing of the two old bytes is left in front.
    EXPECT_EQ(TakeFile(UserFile("Dealed.dat")).size(), 108u);
    EXPECT_EQ(TakeFile(UserFile("Dealed.dat.bad")), std::string("\x07\0\0\0history", 11));
    EXPECT_EQ(TakeFile(UserFile("Dealed.dat.bad2")), "xy");
    EXPECT_TRUE(ClearDealLog(LogPath()));
    EXPECT_FALSE(IsFile(UserFile("Dealed.dat")));
}

// A bad file that cannot be moved aside (every name taken) is left whole: no header is
// written over its start and the append fails.
TEST_F(RowsLogTest, ABadLogThatCannotBeMovedAsideIsNeverWrittenOver)
{
    // Takes .bad and then .bad2 to .bad999, the names tried for keeping a file aside.
    PutFile(UserFile("Dealed.dat.bad"), "old");
    for (int i = 2; i < 1000; i++)
        PutFile(UserFile(("Dealed.dat.bad" + std::to_string(i)).c_str()), "old");
    // 30 bytes are the 4 of the header, 25 of text and the literal's closing NUL.
    const std::string sBad("\x07\0\0\0history of another writer", 30);
    PutFile(UserFile("Dealed.dat"), sBad);
    EXPECT_FALSE(AppendDealLog(LogPath(), PriceDeal(STKPTR(SH, 0, 0), 0, 1, 1)));
    EXPECT_EQ(TakeFile(UserFile("Dealed.dat")), sBad);
    // Listing meets the same bad header and also fails to move it, so it too must leave the bytes
    // as they are.
    EXPECT_TRUE(DealLogRows(LogPath()).empty());
    EXPECT_EQ(TakeFile(UserFile("Dealed.dat")), sBad);
    EXPECT_EQ(TakeFile(UserFile("Dealed.dat.bad")), "old");
}

TEST_F(RowsLogTest, TheTriggeredListShowsBatchingConditionsWithTheirLotsLeft)
{
    TAlarmStore store(m_sUser.c_str(), nullptr);
    store.AddDeal(PriceDeal(STKPTR(SH, 0, 0), 0, 5, 1)); // waiting: not listed
    DealData t = PriceDeal(STKPTR(SH, 0, 1), 1, 2, 1);
    t.nState = DS_TRIGGERED;
    uint32_t uTriggered = store.AddDeal(t);
    DealData b = PriceDeal(STKPTR(SH, 0, 0), 0, 7, 1);
    b.nState = DS_BATCHING;
    b.nBatch = 1;
    b.uBatchLots = 3;
    uint32_t uBatching = store.AddDeal(b);
    // Index 2 is the batching condition: the store's list counts the waiting one as well.
    SetDealMarks(store.m_aDeals.GetAt(2), DEAL_PAUSED);
    auto rows = TriggeredDealRows(store);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].uId, uTriggered);
    // The number is 2 although this is the first row, because the unlisted waiting condition keeps
    // number 1.
    EXPECT_EQ(rows[0].asCells[0], "2");
    EXPECT_FALSE(rows[0].bBatching);
    EXPECT_EQ(rows[1].uId, uBatching);
    EXPECT_EQ(rows[1].asCells[0], "3");
    EXPECT_EQ(GbkToUtf8(rows[1].asCells[4]), "浦发银行买开仓7");
    EXPECT_EQ(rows[1].asCells[5], "3");
    EXPECT_TRUE(rows[1].bBatching);
    EXPECT_TRUE(rows[1].bPaused);
}
