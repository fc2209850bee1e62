/*
 * Feeds hand-built page files to the page reader and checks what comes out, then sends the result
 * through the writer and reads it again. PageBytes lays out the bytes for a chosen format version,
 * Put stores them, and ReadPageFile or ParsePageFile turns them into a PageTree whose nodes refer
 * to each other by index. Expected values differ by version because older records lack some fields
 * or store them elsewhere. The leaves are filled so that competing sources, such as a tab id and a
 * tab name, give different answers and show which one was used. Damaged variants of one good file
 * cover refusal.
 */
#include "PageFixture.h"

#include "client/shell/PageFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace pagefix;

namespace {

class PageFileTest : public PageTreeTest {
protected:
    // The base class has to run first, since it sets up the tree these files go into. The ini
    // values 1,2,3 and 4 differ from the 5, 6, 7 and 9 of the K-line leaf, so a test can tell
    // which source filled a record.
    void SetUp() override
    {
        PageTreeTest::SetUp();
        // Records of versions before 12 take these from the user's defui.ini.
        ASSERT_TRUE(Put((std::string(g_szUserPath) + "defui.ini").c_str(), "[UI]\r\nDetailItem=1,2,3\r\nProperty=4\r\n"));
    }

    // Three panes: a board above, a K-line chart and a trend chart side by side below.
    static std::vector<Node> ThreePanes()
    {
        // Node 0 holds nodes 1 and 2, and node 2 holds nodes 3 and 4. Siblings lie along one
        // direction and their ratios add up to 1 (0.6 + 0.4 and 0.5 + 0.5). The damaged files
        // further down break these rules one at a time, so keep this base sound.
        return {
            {-1, 1, 2, SIDE_LEFT, 1.0f},
            {0, -1, -1, SIDE_TOP, 0.6f},
            {-1, 3, 4, SIDE_BOTTOM, 0.4f},
            {1, -1, -1, SIDE_LEFT, 0.5f},
            {2, -1, -1, SIDE_RIGHT, 0.5f},
        };
    }
    std::vector<pagefix::Leaf> ThreeLeaves() const
    {
        pagefix::Leaf board;
        board.nType = VIEW_REPORT;
        board.uColumns = 3;
        board.columns = {0, 1, 6};
        board.nSortColumn = 2;
        board.uSortDir = 1;
        board.uTabs = 3;
        // The first id has a bit set above the low 16, which a version 05 file keeps in its 32-bit
        // slot and the reader has to drop.
        board.tabIds = {0x10000u + m_pMine->m_uId, m_pBanks->m_uId, m_pMine->m_uId};
        // The names give another order than the ids and include one that no block has. Ids yield
        // mine, banks, mine; names yield mine, banks. The result therefore shows which list the
        // reader followed.
        board.tabNames = {GBK("自选股"), GBK("没有这个"), GBK("银行")};
        board.uBlockId = 5;
        board.nFontStep = 2;
        board.nTopRow = 5;

        pagefix::Leaf kline;
        kline.nType = VIEW_TECH;
        // Row 1 is 600000 while the text below names 600519, which is row 3. The two disagree on
        // purpose.
        kline.wRow = 1;
        kline.stockText = "SH 600519";
        kline.uAreas = 3;
        kline.areaNames = {"K", "VOL", "MACD"};
        kline.byPeriod = 8;
        kline.nFontStep = 1;
        kline.nTopRow = 1;
        kline.uTabs = 2;
        // A chart has no block tabs, so these ids are there to be discarded by the reader although
        // the count of 2 is kept.
        kline.tabIds = {3, 4};
        kline.uListHandle = 0xDEADBEEF;
        kline.detailItems = {5, 6, 7};
        kline.uProperty = 9;
        kline.overlayNames = {"MA"};
        // Row 2 is 600036, the same instrument as the text, so the expected overlay is the same
        // whether a version stores the text or not.
        kline.overlayStocks = {{0, 2}};
        kline.overlayTexts = {"SH 600036"};
        kline.byLinked = 1;
        kline.byInfoWindow = 1;
        kline.fShare0 = 0.5f;
        kline.dRefLine0 = 20.0;
        kline.dParam0 = 5.0;

        pagefix::Leaf trend;
        trend.nType = VIEW_REND;
        trend.wRow = 9; // no such row
        trend.uFlags = VAF_TICK_MODE;
        trend.uAreas = 2;
        return {board, kline, trend};
    }

    static std::string Name(const char* sz) { return std::string(sz); }
};

// There is no 6 here: its magic is used below as one that the reader must refuse.
const int kVersions[] = {5, 7, 8, 9, 10, 11, 12};

} // namespace

TEST_F(PageFileTest, EveryVersionLoadsAndSurvivesSavingAsTheCurrentOne)
{
    // Each version gets its own file name, so one round cannot read what an earlier one left
    // behind.
    for (int v : kVersions) {
        SCOPED_TRACE("version " + std::to_string(v));
        const std::string path = "..\\cfg\\v" + std::to_string(v) + ".ppg";
        ASSERT_TRUE(Put(path.c_str(), PageBytes(v, GBK("三个窗口"), ThreePanes(), ThreeLeaves())));
        PageTree tree;
        ASSERT_EQ(ReadPageFile(path.c_str(), &tree), PAGE_READ_OK);
        EXPECT_EQ(Name(tree.m_szName), GBK("三个窗口"));

        // The tree as written.
        ASSERT_EQ(tree.m_Nodes.size(), 5u);
        EXPECT_EQ(tree.PaneCount(), 3);
        const PageNode& top = tree.m_Nodes[0];
        EXPECT_FALSE(top.m_bLeaf);
        EXPECT_EQ(top.m_fRatio, 1.0f);
        const PageNode& upper = tree.m_Nodes[top.m_iFirst];
        const PageNode& lower = tree.m_Nodes[top.m_iSecond];
        EXPECT_TRUE(upper.m_bLeaf);
        EXPECT_EQ(upper.m_nSide, SIDE_TOP);
        EXPECT_EQ(upper.m_fRatio, 0.6f);
        EXPECT_EQ(lower.m_nSide, SIDE_BOTTOM);
        EXPECT_EQ(tree.m_Nodes[lower.m_iFirst].m_nSide, SIDE_LEFT);
        EXPECT_EQ(tree.m_Nodes[lower.m_iSecond].m_nSide, SIDE_RIGHT);

        // The board: tabs by name from version 07 on; top row and font step by version.
        const VIEW_ATTR_12& b = upper.m_Attr;
        EXPECT_EQ(b.m_nType, VIEW_REPORT);
        EXPECT_EQ(b.m_uColumns, 3u);
        EXPECT_EQ(b.m_abColumns[2], 6);
        EXPECT_EQ(b.m_nSortColumn, 2);
        EXPECT_EQ(b.m_uBlockId, 5u);
        // Version 05 stores ids only, so all three tabs stay, the repeated one included.
        if (v == 5) {
            ASSERT_EQ(b.m_uTabs, 3u);
            EXPECT_EQ(b.m_auTabIds[0], m_pMine->m_uId); // the low 16 bits
            EXPECT_EQ(b.m_auTabIds[1], m_pBanks->m_uId);
            EXPECT_EQ(b.m_auTabIds[2], m_pMine->m_uId);
        } else {
            // The unknown name is dropped and the next one moves up: three stored names become two
            // tabs, and the slot left over is zero.
            ASSERT_EQ(b.m_uTabs, 2u);
            EXPECT_EQ(b.m_auTabIds[0], m_pMine->m_uId);
            EXPECT_EQ(b.m_auTabIds[1], m_pBanks->m_uId);
            EXPECT_EQ(b.m_auTabIds[2], 0);
        }
        // The view data carries its own copy of the tab list, which has to agree with the
        // attributes after tabs were dropped.
        EXPECT_EQ(upper.m_Data.m_uTabs, b.m_uTabs);
        EXPECT_EQ(std::memcmp(upper.m_Data.m_auTabIds, b.m_auTabIds, sizeof b.m_auTabIds), 0);
        // AttrRecord writes a font step from version 08 on, so 05 and 07 show the default of 1.
        // The top row is stored in 08 as well, but the 5 in that file is not taken: a board gets
        // -1 up to 08 and the stored 5 from 09 on.
        EXPECT_EQ(b.m_nFontStep, v <= 7 ? 1 : 2);
        EXPECT_EQ(b.m_nTopRow, v <= 8 ? -1 : 5);

        // The K-line chart: the instrument text wins from version 10 on.
        const PageNode& kNode = tree.m_Nodes[lower.m_iFirst];
        const VIEW_ATTR_12& k = kNode.m_Attr;
        EXPECT_EQ(k.m_nType, VIEW_TECH);
        // Text "SH 600519" leads to row 3. Before version 10 there is no text in the record and
        // the stored row 1 counts.
        EXPECT_EQ(k.m_Stock.m_wRow, v >= 10 ? 3 : 1);
        // AttrRecord writes no class, so the 1 has to come from the name row that was found.
        EXPECT_EQ(k.m_Stock.m_byClass, 1);
        EXPECT_EQ(k.m_uAreas, 3u);
        EXPECT_EQ(Name(k.m_aszAreaNames[2]), "MACD");
        EXPECT_EQ(k.m_byPeriod, 8);
        // Unlike the board, a chart has top row 1 in each version, also in 05 and 07 where the
        // fixture stores none.
        EXPECT_EQ(k.m_nTopRow, 1);
        EXPECT_EQ(k.m_uTabs, 2u);
        EXPECT_EQ(k.m_auTabIds[0], 0) << "chart kinds keep no tab ids or list";
        EXPECT_EQ(k.m_List.m_uListHandle, 0u);
        // Only version 12 records hold these two settings. For the others they come from the
        // defui.ini of SetUp, where the list ends after three items, hence the 0 in the fourth
        // place.
        if (v == 12) {
            EXPECT_EQ(k.m_abDetailItems[2], 7);
            EXPECT_EQ(k.m_uProperty, 9u);
        } else {
            EXPECT_EQ(k.m_abDetailItems[2], 3);
            EXPECT_EQ(k.m_abDetailItems[3], 0);
            EXPECT_EQ(k.m_uProperty, 4u);
        }
        const MVCDATA_12& kd = kNode.m_Data;
        EXPECT_EQ(Name(kd.m_aszOverlayNames[0]), "MA");
        EXPECT_EQ(kd.m_aOverlayStocks[0].m_wRow, 2);
        // One overlay was given, so the end marker sits right behind it.
        EXPECT_TRUE(kd.m_aOverlayStocks[1].IsEnd());
        EXPECT_EQ(Name(kd.m_aszOverlayTexts[0]), "SH 600036");
        EXPECT_EQ(Name(kd.m_aszOverlayTexts[1]), "");
        EXPECT_EQ(kd.m_byLinked, 1);
        EXPECT_EQ(kd.m_byInfoWindow, 1);
        // A version 05 record has no room for height shares and reads as 0.
        EXPECT_EQ(kd.m_afHeightShares[0], v >= 7 ? 0.5f : 0.0f);
        EXPECT_EQ(kd.m_aRefLines[0][0].m_dValue, 20.0);
        EXPECT_EQ(kd.m_adAreaParams[0][0], 5.0);

        // The trend chart: an instrument without a name row becomes (0, 0, 0).
        const VIEW_ATTR_12& t = tree.m_Nodes[lower.m_iSecond].m_Attr;
        EXPECT_EQ(t.m_nType, VIEW_REND);
        EXPECT_EQ(t.m_Stock.m_byMarket, 0);
        EXPECT_EQ(t.m_Stock.m_byClass, 0);
        EXPECT_EQ(t.m_Stock.m_wRow, 0);
        EXPECT_EQ(t.m_uFlags, VAF_TICK_MODE);

        // Saved as the current version and read back: the same tree and records.
        const std::string again = "..\\cfg\\again" + std::to_string(v) + ".ppg";
        ASSERT_TRUE(WritePageFile(again.c_str(), tree));
        const std::string bytes = Get(again.c_str());
        ASSERT_GE(bytes.size(), 76u);
        EXPECT_EQ(bytes.substr(0, 8), "mqpage12");
        uint32_t uLength;
        // The length field at offset 72 counts the body without the 76-byte header: 5 nodes of 20
        // bytes and 3 leaves of 1432 + 4128 make 16780, so the file has 16856 bytes.
        std::memcpy(&uLength, bytes.data() + 72, 4);
        EXPECT_EQ(uLength + 76, bytes.size());
        EXPECT_EQ(uLength, 5 * 20 + 3 * (1432 + 4128));
        PageTree back;
        ASSERT_EQ(ReadPageFile(again.c_str(), &back), PAGE_READ_OK);
        EXPECT_EQ(Name(back.m_szName), Name(tree.m_szName));
        ASSERT_EQ(back.m_Nodes.size(), tree.m_Nodes.size());
        for (size_t i = 0; i < tree.m_Nodes.size(); ++i) {
            const PageNode& a = tree.m_Nodes[i];
            const PageNode& c = back.m_Nodes[i];
            EXPECT_EQ(c.m_nSide, a.m_nSide);
            EXPECT_EQ(c.m_fRatio, a.m_fRatio);
            EXPECT_EQ(c.m_bLeaf, a.m_bLeaf);
            EXPECT_EQ(c.m_iFirst, a.m_iFirst);
            EXPECT_EQ(c.m_iSecond, a.m_iSecond);
            // The comparison covers the whole record, padding too, so a field added to the
            // structure is checked without a new line here. It also means that the reader must
            // leave no byte undefined.
            EXPECT_EQ(std::memcmp(&c.m_Attr, &a.m_Attr, sizeof a.m_Attr), 0) << "attributes of node " << i;
            EXPECT_EQ(std::memcmp(&c.m_Data, &a.m_Data, sizeof a.m_Data), 0) << "view data of node " << i;
        }
    }
}

TEST_F(PageFileTest, WrittenRecordsCarryTabNamesAndInstrumentTextNotTheListHandle)
{
    const std::string file = PageBytes(12, "p", ThreePanes(), ThreeLeaves());
    PageTree tree;
    ASSERT_TRUE(ParsePageFile(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &tree));
    // A handle set in memory never reaches the file.
    PageNode& k = tree.m_Nodes[tree.m_Nodes[tree.m_Nodes[0].m_iSecond].m_iFirst];
    // Both list fields are given values after parsing, so zeros in the output can only come from
    // the writer clearing them.
    k.m_Attr.m_List.m_nListPos = 4;
    k.m_Attr.m_List.m_uListHandle = 77;
    std::string bytes;
    ASSERT_TRUE(BuildPageFile(tree, &bytes));
    // Depth first: top node, board leaf, inner node, K-line leaf.
    const size_t board = 76 + 20 + 20, kline = 76 + 20 + 20 + 1432 + 4128 + 20 + 20;
    EXPECT_EQ(Name(bytes.substr(board + 376, 16).c_str()), GBK("自选股"));
    // The parser dropped the unknown second name, so the bank block is now in slot 1 and no longer
    // in slot 2 of the input.
    EXPECT_EQ(Name(bytes.substr(board + 376 + 16, 16).c_str()), GBK("银行"));
    EXPECT_EQ(Name(bytes.substr(kline + 1400, 32).c_str()), "SH 600519");
    // Eight bytes from 212 cover the list position and the handle together.
    EXPECT_EQ(bytes.substr(kline + 212, 8), std::string(8, '\0'));
    // Stepping back 20 bytes reaches the leaf's node record, where the flag is at offset 8, low
    // byte first.
    EXPECT_EQ(bytes.substr(kline - 20 + 8, 4), std::string("\1\0\0\0", 4)) << "leaf flag";
}

// Counts beyond their slots are clamped and fixed texts without a terminator are cut.
TEST_F(PageFileTest, CountsAreClampedAndTextsTerminated)
{
    struct Case {
        int v;
        int16_t nType;
        uint32_t uTabs;
        uint32_t uWantTabs;
    };
    // The limit is the number of tab slots a version has: 16 up to version 10, 64 from 11 on. The
    // count 0xFFFFFFFF would be -1 in a signed comparison and slip under the limit, so the clamp
    // has to work on unsigned values.
    const Case cases[] = {
        {5, VIEW_INTESORT, 40, 16},
        {8, VIEW_REPORT, 40, 1}, // names read from 16 slots, none a block: one tab of block 0
        {11, VIEW_INTESORT, 1000, 64},
        {12, VIEW_INTESORT, 0xFFFFFFFF, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.v));
        pagefix::Leaf l;
        l.nType = c.nType;
        l.uTabs = c.uTabs;
        l.uColumns = 200;
        l.uAreas = 9;
        // Sixteen letters fill a 16-byte slot completely and leave no terminator in the file. The
        // reader keeps 15 and ends the text itself; the shorter "B" next to it must come through
        // whole.
        l.areaNames = {std::string(16, 'A'), "B"};
        l.tabNames = std::vector<std::string>(16, std::string(16, 'x'));
        l.stockText = std::string(32, '9');
        l.overlayNames = {std::string(16, 'O')};
        l.overlayTexts = {std::string(32, 'T')};
        // The page name fills its 64-byte field in the same way and is cut to 63 characters.
        const std::string file = PageBytes(c.v, std::string(64, 'N'), {{0, -1, -1, SIDE_LEFT, 1.0f}}, {l});
        PageTree tree;
        ASSERT_TRUE(ParsePageFile(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &tree));
        ASSERT_EQ(tree.m_Nodes.size(), 1u);
        EXPECT_EQ(Name(tree.m_szName), std::string(63, 'N'));
        const VIEW_ATTR_12& a = tree.m_Nodes[0].m_Attr;
        EXPECT_EQ(a.m_uTabs, c.uWantTabs);
        EXPECT_EQ(a.m_uColumns, 64u);
        EXPECT_EQ(a.m_uAreas, 6u);
        EXPECT_EQ(Name(a.m_aszAreaNames[0]), std::string(15, 'A'));
        EXPECT_EQ(Name(a.m_aszAreaNames[1]), "B");
        const MVCDATA_12& d = tree.m_Nodes[0].m_Data;
        EXPECT_EQ(Name(d.m_aszOverlayNames[0]), std::string(15, 'O'));
        // Only an upper bound is checked because versions 05 and 08 store no overlay texts and
        // give an empty string, while 11 and 12 have to cut the 32 letters.
        EXPECT_LT(std::strlen(d.m_aszOverlayTexts[0]), 32u);
    }
}

// 3.124's version edge cases.
TEST_F(PageFileTest, OldBoardTabsAndTopRowsAndVanishedInstruments)
{
    auto readOne = [](int v, const pagefix::Leaf& l) {
        const std::string file = PageBytes(v, "p", {{0, -1, -1, SIDE_LEFT, 1.0f}}, {l});
        PageTree tree;
        EXPECT_TRUE(ParsePageFile(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &tree));
        // An empty tree yields a zeroed record, so a failed parse shows up as failed expectations
        // and not as an access to a node that isn't there.
        return tree.m_Nodes.empty() ? VIEW_ATTR_12(ZeroRecord {}) : tree.m_Nodes[0].m_Attr;
    };
    pagefix::Leaf board;
    board.uTabs = 3;
    board.nTopRow = 7;
    board.tabNames = {GBK("银行"), GBK("不在了"), GBK("自选股")};
    VIEW_ATTR_12 a = readOne(8, board);
    ASSERT_EQ(a.m_uTabs, 2u);
    EXPECT_EQ(a.m_auTabIds[0], m_pBanks->m_uId);
    EXPECT_EQ(a.m_auTabIds[1], m_pMine->m_uId);
    EXPECT_EQ(a.m_nTopRow, -1);
    EXPECT_EQ(readOne(9, board).m_nTopRow, 7);
    // The stored count is still 3, but no slot names a block now. The board falls back to a single
    // tab with id 0 and does not end up without tabs.
    board.tabNames = {GBK("不在了")};
    a = readOne(8, board);
    EXPECT_EQ(a.m_uTabs, 1u);
    EXPECT_EQ(a.m_auTabIds[0], 0);

    // A pane that shows an instrument whose text names none now shows none, never what sits
    // at the stored row; the text is listed for the user. A board keeps its stored row.
    struct STOCKCASE {
        int v;
        int16_t nType;
        // Rows 0 to 3 exist. Row 2 is a real instrument that must not be shown in place of a lost
        // one, and 40 is beyond the table, so a right answer for it can only come from the text.
        WORD wRow;
        const char* szText;
        WORD wWant;
        bool bLost;
    } aStockCases[] = {
        {10, VIEW_TECH, 2, "SH 688888", STK_NO_ROW, true},
        {12, VIEW_TECH, 40, "SH 688888", STK_NO_ROW, true},
        {11, VIEW_REND, 2, "XX 600519", STK_NO_ROW, true},
        {12, VIEW_TEXT, 1, "SH 688888", STK_NO_ROW, true},
        {12, VIEW_REPORT, 2, "SH 688888", 2, false},
        {12, VIEW_TECH, 40, "SH 600519", 3, false},
        {12, VIEW_TECH, STK_NO_ROW, "", STK_NO_ROW, false}, // saved showing none
        {12, VIEW_TECH, 40, "", 0, false},                   // no row, no text: (0, 0, 0)
        {9, VIEW_TECH, 2, "", 2, false},
    };
    for (const STOCKCASE& c : aStockCases) {
        SCOPED_TRACE(std::to_string(c.v) + " " + std::to_string(c.nType) + " " + c.szText);
        pagefix::Leaf chart;
        chart.nType = c.nType;
        chart.wRow = c.wRow;
        chart.stockText = c.szText;
        const std::string file = PageBytes(c.v, "p", {{0, -1, -1, SIDE_LEFT, 1.0f}}, {chart});
        PageTree tree;
        ASSERT_TRUE(ParsePageFile(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &tree));
        EXPECT_EQ(tree.m_Nodes[0].m_Attr.m_Stock.m_byMarket, 0);
        EXPECT_EQ(tree.m_Nodes[0].m_Attr.m_Stock.m_wRow, c.wWant);
        // The list must hold exactly the one text or nothing. An empty text is not a loss, even
        // where the row is unknown.
        EXPECT_EQ(tree.m_aLostStocks, c.bLost ? std::vector<std::string> {c.szText} : std::vector<std::string> {});
    }
}

// Each damaged file is refused whole and left where it was, byte for byte.
TEST_F(PageFileTest, DamagedFilesAreRefusedAndStayOnDisk)
{
    const std::vector<pagefix::Leaf> leaves = ThreeLeaves();
    const std::string good = PageBytes(12, "p", ThreePanes(), leaves);
    auto withNodes = [&](std::vector<Node> nodes) { return PageBytes(12, "p", nodes, leaves); };
    // Works on a copy, so each case carries a single change against the good file.
    auto patched = [&](size_t at, uint32_t v) {
        std::string s = good;
        Put32(&s, at, v);
        return s;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Node> sides = ThreePanes();
    sides[4].nSide = SIDE_BOTTOM; // children of two directions
    std::vector<Node> oneChild = ThreePanes();
    // PageBytes skips a child index of -1 and leaves its offset 0, so the file holds one real
    // child and one zero offset.
    oneChild[2].iSecond = -1;
    std::vector<Node> zeroSide = ThreePanes();
    zeroSide[3].nSide = 0;
    std::vector<Node> fiveSide = ThreePanes();
    fiveSide[4].nSide = 5;
    std::vector<Node> nanRatio = ThreePanes();
    nanRatio[3].fRatio = nan;
    // The pair still adds up to 1, so a check of the sum alone would let it pass; each ratio has
    // to be tested as well.
    std::vector<Node> oneRatio = ThreePanes();
    oneRatio[1].fRatio = 1.0f;
    oneRatio[2].fRatio = 0.0f;
    std::vector<Node> sum = ThreePanes();
    // 0.7 + 0.5 is 1.2, with both values in range by themselves.
    sum[3].fRatio = 0.7f;
    std::vector<Node> negative = ThreePanes();
    // -0.6 + 1.6 is 1 again, which leaves the sign and the range as the only grounds for refusal.
    negative[1].fRatio = -0.6f;
    negative[2].fRatio = 1.6f;
    std::vector<Node> bigTop = ThreePanes();
    bigTop[0].fRatio = 1.5f;
    // A complete header with no node behind it. The length field 0 matches the file size, so the
    // header check by itself finds nothing wrong.
    std::string tooShort(76, '\0');
    std::memcpy(&tooShort[0], "mqpage12", 8);
    std::string longer = good + '\0';
    std::string v06 = good;
    std::memcpy(&v06[0], "mqpage06", 8);
    // The lower inner node's record sits after the top node and the board leaf.
    const size_t inner = 76 + 20 + 1432 + 4128 + 20;
    std::string cut = good.substr(0, good.size() - 100);
    // The length is corrected after the cut, so the missing 100 bytes must be noticed while the
    // last leaf is read and not by comparing sizes.
    Put32(&cut, 72, uint32_t(cut.size() - 76));

    // A chain of inner nodes deeper than any page, and more panes than any page (a
    // balanced tree of 512 leaves).
    std::vector<Node> deep, wide;
    std::vector<pagefix::Leaf> one = {pagefix::Leaf {}};
    // Each level from 0 to 59 adds an inner node and a leaf above the rest, and level 60 ends the
    // chain with a leaf. The nodes are reached by index since push_back may move them, and the
    // result goes through b so that no element address is held across the recursion.
    std::function<int(int, int32_t, float)> chain = [&](int depth, int32_t side, float ratio) {
        const int n = int(deep.size());
        deep.push_back({depth == 60 ? 0 : -1, -1, -1, side, ratio});
        if (depth < 60) {
            deep[n].iFirst = int(deep.size());
            deep.push_back({0, -1, -1, SIDE_TOP, 0.5f});
            const int b = chain(depth + 1, SIDE_BOTTOM, 0.5f);
            deep[n].iSecond = b;
        }
        return n;
    };
    chain(0, SIDE_LEFT, 1.0f);
    // Nine halvings give 2^9 = 512 leaves and 511 inner nodes, all with valid sides and ratios.
    // All leaves share one record, and the file is built as version 05, whose leaves take 4020
    // bytes against 5560 in version 12.
    std::function<int(int, int32_t)> halves = [&](int depth, int32_t side) {
        const int n = int(wide.size());
        wide.push_back({depth == 9 ? 0 : -1, -1, -1, side, n == 0 ? 1.0f : 0.5f});
        if (depth < 9) {
            const int a = halves(depth + 1, SIDE_LEFT);
            const int b = halves(depth + 1, SIDE_RIGHT);
            wide[n].iFirst = a;
            wide[n].iSecond = b;
        }
        return n;
    };
    halves(0, SIDE_LEFT);

    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"76 bytes, length 0", tooShort},
        {"one byte more than the length says", longer},
        {"magic of no version", v06},
        {"a child offset beyond the body", patched(inner, 0x7FFFFFF0)},
        {"a child offset back to its parent", patched(inner + 4, uint32_t(inner - 76))},
        {"a child offset to the top node", patched(inner, 0)},
        {"a leaf cut short", cut},
        {"children of two directions", withNodes(sides)},
        {"an inner node with one child", withNodes(oneChild)},
        {"side 0", withNodes(zeroSide)},
        {"side 5", withNodes(fiveSide)},
        {"ratio NaN", withNodes(nanRatio)},
        {"ratio 1 and 0 below the top", withNodes(oneRatio)},
        {"ratios not adding up to 1", withNodes(sum)},
        {"negative ratio", withNodes(negative)},
        {"top ratio above 1", withNodes(bigTop)},
        {"deeper than any page", PageBytes(12, "p", deep, one)},
        {"more panes than any page", PageBytes(5, "p", wide, one)},
    };
    ASSERT_TRUE(Put("..\\cfg\\good.ppg", good));
    PageTree tree;
    // After this read the tree is filled, so the first refusal below also proves that a failed
    // read empties the tree it was given.
    ASSERT_EQ(ReadPageFile("..\\cfg\\good.ppg", &tree), PAGE_READ_OK) << "the base of the damaged files is sound";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Put("..\\cfg\\bad.ppg", c.bytes));
        EXPECT_EQ(ReadPageFile("..\\cfg\\bad.ppg", &tree), PAGE_READ_INVALID);
        EXPECT_TRUE(tree.m_Nodes.empty());
        EXPECT_EQ(Get("..\\cfg\\bad.ppg"), c.bytes) << "still on disk";
    }
    // A file that isn't there has a result of its own, apart from a damaged one.
    EXPECT_EQ(ReadPageFile("..\\cfg\\none.ppg", &tree), PAGE_READ_MISSING);
}

TEST_F(PageFileTest, LastPageAndDefaultPagePaths)
{
    // Nothing has been written yet, and that gives an empty path and no error.
    EXPECT_EQ(ReadLastPage(), "");
    ASSERT_TRUE(WriteLastPage("C:\\user\\mqpage3.ppg"));
    // The path is stored in a fixed field of 260 bytes whatever its length.
    EXPECT_EQ(Get(LastPagePath().c_str()).size(), 260u);
    EXPECT_EQ(ReadLastPage(), "C:\\user\\mqpage3.ppg");
    // The bare word and the path both count, in any mix of case and with either slash. A numbered
    // page in the same folder does not.
    EXPECT_TRUE(IsDefaultPagePath("DEFAULT"));
    EXPECT_TRUE(IsDefaultPagePath("..\\Cfg\\default.PPG"));
    EXPECT_TRUE(IsDefaultPagePath("../CFG/Default.ppg"));
    EXPECT_FALSE(IsDefaultPagePath("..\\cfg\\mqpage0.ppg"));
}
