/*
 * Checks the defaults a new view gets from the index list, the system block names and the user's
 * defui.ini. The fixture fills the global index manager, and its helpers write the INI keys. A
 * setting must be written before the call or constructor that reads it. InitDefaultViewAttr fills
 * a record for one view type and returns 1, or 0 for the unknown type tried here, while the
 * default constructors already take the detail items and property from defui.ini.
 */
#include "PageFixture.h"

#include "client/shell/ViewAttr.h"
#include "mqindex/mqindex.h"
#include "platform/core/Profile.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class ViewAttrTest : public PageTreeTest {
protected:
    // The base page tree is set up first and torn down last. Clearing the global index manager on
    // both sides keeps indexes from leaking between tests.
    void SetUp() override
    {
        PageTreeTest::SetUp();
        g_IndexManager.Clear();
        auto* pGroup = new CMqIndexGroup();
        pGroup->SetName("test");
        // The K-line test depends on these flags: MA with 2 is taken as main graph, OVL with 1 is
        // not, neither is accepted as a sub graph, and those with 0 are.
        const struct {
            const char* szName;
            UINT uMode;
        } indexes[] = {{"MA", 2}, {"OVL", 1}, {"VOL", 0}, {"MACD", 0}, {"KDJ", 0}, {"RSI", 0}, {"WR", 0}, {"OBV", 0}};
        for (const auto& i : indexes) {
            auto* pIndex = new CMqIndex();
            pIndex->SetName(i.szName);
            pIndex->SetFlags(i.uMode);
            pGroup->AddIndex(pIndex);
        }
        g_IndexManager.AddGroup(pGroup);
    }
    void TearDown() override
    {
        g_IndexManager.Clear();
        PageTreeTest::TearDown();
    }

    static void SysBlocks(const char* szUtf8)
    {
        EXPECT_TRUE(WritePrivateProfileString("PARAMETER", "SysBlocks", GBK(szUtf8), "..\\CFG\\SETTING.INI"));
    }
    static void Ui(const char* szKey, const char* szValue)
    {
        EXPECT_TRUE(WritePrivateProfileString("UI", szKey, szValue, (std::string(g_szUserPath) + "defui.ini").c_str()));
    }
};

} // namespace

// The "SysBlocks" walk: names that are no block join the next name; blocks without
// members are passed over for the instrument but still give board tabs.
TEST_F(ViewAttrTest, DefaultInstrumentAndBoardTabsFromTheSystemBlocks)
{
    BlockRecord* pJoined = AddBlock("ABCD 12345678", {3});
    BlockRecord* pAlone = AddBlock("12345678", {1});
    struct Case {
        const char* szBlocks;
        WORD wRow;                     // the instrument found
        uint32_t uBlockId;
        std::vector<uint16_t> tabs;    // of a board
    };
    // In the first case "ABCD" is no block, so it joins "12345678" and finds pJoined, although
    // "12345678" alone also names a block. In the second the first block has no members, so the
    // instrument comes from the second, yet both give tabs. In the last nothing matches, which
    // leaves row 0, block 0 and a single tab with id 0.
    const Case cases[] = {
        {"ABCD 12345678", 3, pJoined->m_uId, {pJoined->m_uId}},
        {"银行 自选股", 1, m_pMine->m_uId, {m_pBanks->m_uId, m_pMine->m_uId}},
        {"12345678 银行", 1, pAlone->m_uId, {pAlone->m_uId, m_pBanks->m_uId}},
        {"甲 乙 丙丁戊己庚辛壬癸子丑", 0, 0, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szBlocks);
        SysBlocks(c.szBlocks);
        VIEW_ATTR_12 a(ZeroRecord {});
        ASSERT_EQ(InitDefaultViewAttr(VIEW_REND, &a), 1);
        EXPECT_EQ(a.m_Stock.m_wRow, c.wRow);
        EXPECT_EQ(a.m_uBlockId, c.uBlockId);
        ASSERT_EQ(InitDefaultViewAttr(VIEW_REPORT, &a), 1);
        ASSERT_EQ(a.m_uTabs, c.tabs.size());
        for (size_t i = 0; i < c.tabs.size(); ++i)
            EXPECT_EQ(a.m_auTabIds[i], c.tabs[i]);
        EXPECT_EQ(a.m_nTopRow, -1);
        EXPECT_EQ(a.m_uColumns, 16u);
        EXPECT_EQ(a.m_abColumns[3], 24);
        EXPECT_EQ(a.m_abColumns[15], 11);
    }
    VIEW_ATTR_12 a(ZeroRecord {});
    ASSERT_EQ(InitDefaultViewAttr(VIEW_INTESORT, &a), 1);
    EXPECT_EQ(a.m_uTabs, 1u);
    EXPECT_EQ(a.m_auTabIds[0], 11);
    // An unknown type returns 0, but the type is still stored in the record.
    EXPECT_EQ(InitDefaultViewAttr(0x3000, &a), 0);
    EXPECT_EQ(a.m_nType, 0x3000);
}

TEST_F(ViewAttrTest, KLineAreasFromTheMainAndSubGraphs)
{
    struct Case {
        const char* szMain;
        const char* szSub;
        std::vector<std::string> want;
    };
    // The first area is the main graph, or "K" when the setting gives no usable one. At most five
    // sub graphs follow, so OBV, the sixth, is dropped. Spaces around a name are ignored, and
    // empty, unknown or unsuitable names are skipped without leaving a gap.
    const Case cases[] = {
        {"MA,VOL", "VOL,MACD,KDJ,RSI,WR,OBV", {"MA", "VOL", "MACD", "KDJ", "RSI", "WR"}},
        {"OVL", " VOL , OVL,, NONE,MA,MACD", {"K", "VOL", "MACD"}},
        {"", "", {"K"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.szMain);
        Ui("MainGraph", c.szMain);
        Ui("SubGraph", c.szSub);
        Ui("DefCycle", "5");
        VIEW_ATTR_12 a(ZeroRecord {});
        ASSERT_EQ(InitDefaultViewAttr(VIEW_TECH, &a), 1);
        ASSERT_EQ(a.m_uAreas, c.want.size());
        for (size_t i = 0; i < c.want.size(); ++i)
            EXPECT_STREQ(a.m_aszAreaNames[i], c.want[i].c_str());
        EXPECT_EQ(a.m_byPeriod, 5);
        EXPECT_EQ(a.m_nTopRow, 1);
    }
}

TEST_F(ViewAttrTest, RecordDefaultsAndDetailItems)
{
    Ui("DetailItem", "5,6,300");
    Ui("Property", "12");
    VIEW_ATTR_12 a;
    EXPECT_EQ(a.m_abDetailItems[0], 5);
    // Items are stored as bytes, so 300 is kept as 44. Entries past the end of the list are 0.
    EXPECT_EQ(a.m_abDetailItems[2], 300 & 0xFF);
    EXPECT_EQ(a.m_abDetailItems[3], 0);
    EXPECT_EQ(a.m_uProperty, 12u);
    EXPECT_EQ(a.m_nType, 0);

    MVCDATA_12 d;
    EXPECT_TRUE(d.m_aOverlayStocks[0].IsEnd());
    EXPECT_EQ(d.m_aOverlayStocks[0].m_wRow, 0xFFFF);
    // Eight 0xFF bytes form a NaN as a double, which never equals itself, so the unset marks are
    // compared by their bytes.
    const BYTE ff[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (int i = 0; i < VA_MAX_AREAS; ++i) {
        EXPECT_EQ(std::memcmp(&d.m_aRefLines[i][0].m_dValue, ff, 8), 0);
        EXPECT_EQ(d.m_aRefLines[i][0].m_nDecimals, 0);
        EXPECT_EQ(std::memcmp(&d.m_adAreaParams[i][0], ff, 8), 0);
        EXPECT_EQ(d.m_adAreaParams[i][1], 0.0);
    }
    for (int i = 0; i < VD_MAX_OVERLAYS; ++i)
        EXPECT_EQ(std::memcmp(&d.m_adOverlayParams[i][0], ff, 8), 0);
    EXPECT_EQ(d.m_abDetailItems[1], 6);
    EXPECT_EQ(d.m_uProperty, 12u);

    // Without defui.ini: the built-in list.
    DeleteFile((std::string(g_szUserPath) + "defui.ini").c_str());
    // Constructed after the file is deleted, since the constructor takes the items. The built-in
    // list has 24 ids, and the two zeros check that it ends there.
    VIEW_ATTR_12 b;
    const BYTE want[] = {31, 30, 29, 28, 27, 17, 18, 19, 20, 21, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 0};
    EXPECT_EQ(std::memcmp(b.m_abDetailItems, want, sizeof want), 0);
    EXPECT_EQ(b.m_uProperty, 0u);
}
