// The menus the main window makes from the market set, the block tables and the settings
// files, and the block item's command.
#include "FrameFixture.h"

#include "dio/BlockGroup.h"
#include "platform/core/Profile.h"
#include "client/shell/testing/MFrameAccess.h"

#include <gtest/gtest.h>

#include <array>

using namespace pagefix;

namespace {

class MenuTablesTest : public FrameTreeTest {
protected:
    void SetUp() override
    {
        FrameTreeTest::SetUp();
        std::memcpy(m_aSavedBlocks.data(), g_Blocks, sizeof g_Blocks);
        m_nSavedBlocks = g_nBlocks;
        m_savedGroup0 = g_BlockGroups[0];
        m_nSavedGroups = g_nBlockGroups;
    }
    void TearDown() override
    {
        std::memcpy(g_Blocks, m_aSavedBlocks.data(), sizeof g_Blocks);
        g_nBlocks = m_nSavedBlocks;
        g_BlockGroups[0] = m_savedGroup0;
        g_nBlockGroups = m_nSavedGroups;
        FrameTreeTest::TearDown();
    }

    // Block slots: the first nMarketBuilt belong to the market-built group.
    static void SetBlocks(int nMarketBuilt, const std::vector<std::tuple<const char*, BYTE, bool>>& blocks)
    {
        std::memset(static_cast<void*>(g_Blocks), 0, sizeof g_Blocks);
        g_nBlockGroups = 1;
        g_BlockGroups[0].m_uBlockCount = uint16_t(nMarketBuilt);
        g_nBlocks = 0;
        for (const auto& [szName, uKind, bUsed] : blocks) {
            BlockRecord& b = g_Blocks[g_nBlocks];
            std::snprintf(b.m_szName, sizeof b.m_szName, "%s", GBK(szName));
            b.m_uId = uint16_t(g_nBlocks);
            b.m_uKind = uKind;
            b.m_bUsed = bUsed ? 1 : 0;
            g_nBlocks++;
        }
    }

    // Markets with the given names and class counts at 0, 1, ...
    void SetMarkets(const std::vector<std::pair<const char*, int>>& markets)
    {
        static const char* const aszClasses[] = {"指数", "A股", "B股", "基金", "债券"};
        for (size_t m = 0; m < markets.size(); m++) {
            MarketInfo info = MakeMarketInfo(1, markets[m].first, "M", "M", 8, 10, {});
            info.m_wClassCount = uint16_t(markets[m].second);
            for (int k = 0; k < markets[m].second; k++) {
                info.m_aClasses[k] = MakeClassInfo(aszClasses[k], {{570, 690}}, 540);
            }
            AddMarket(int(m), info);
        }
    }

    std::array<BlockRecord, MAX_BLOCKS> m_aSavedBlocks;
    int m_nSavedBlocks = 0;
    BlockGroupRecord m_savedGroup0;
    int m_nSavedGroups = 0;
};

} // namespace

TEST_F(MenuTablesTest, BlockMenuCarriesMarketClassAndBlockIds)
{
    SetMarkets({{"上海市场", 4}, {"深圳", 3}, {"大连商品", 5}});
    SetBlocks(2, {{"上海", 0, true}, {"深圳", 0, true}, {"沪深300", 2, true}, {"我的自选", 3, true},
                  {"已删除", 2, false}, {"科技", 3, true}});
    TMFrame& f = Frame();
    f.BuildBlockMenu();

    // "市场" is cut from a name ending in it; the others stay whole. A separator follows the
    // third market, another comes before the block sub-menus.
    EXPECT_EQ(Captions(TMFrameAccess::N2(f)),
              (std::vector<std::string> {"上海", "深圳", "大连商品", "-", "-", "系统板块", "自选板块"}));
    const std::vector<std::vector<int>> expected = {{0, 3, 4, 5, 6}, {1, 7, 8, 9}, {2, 10, 11, 12, 13, 14}};
    for (int m = 0; m < 3; m++) {
        SCOPED_TRACE(m);
        EXPECT_EQ(Captions(TMFrameAccess::N2(f)->Items(m))[0], "所有品种");
        EXPECT_TRUE(TMFrameAccess::N2(f)->Items(m)->Items(1)->IsLine());
        EXPECT_EQ(Tags(TMFrameAccess::N2(f)->Items(m)), expected[size_t(m)]);
    }
    // Only used blocks beyond the market-built slots, by kind.
    EXPECT_EQ(Tags(TMFrameAccess::N2(f)->Items(5)), (std::vector<int> {2}));
    EXPECT_EQ(Tags(TMFrameAccess::N2(f)->Items(6)), (std::vector<int> {3, 5}));
    EXPECT_EQ(Captions(TMFrameAccess::N2(f)->Items(6)), (std::vector<std::string> {"我的自选", "科技"}));

    // The last user blocks gone: the sub-menu goes; one back: it comes back at the end.
    g_Blocks[3].m_bUsed = 0;
    g_Blocks[5].m_bUsed = 0;
    f.BuildUserBlockMenu();
    EXPECT_EQ(GbkToUtf8(TMFrameAccess::N2(f)->Items(TMFrameAccess::N2(f)->Count() - 1)->Caption()), "系统板块");
    g_Blocks[5].m_bUsed = 1;
    f.BuildUserBlockMenu();
    EXPECT_EQ(TMFrameAccess::N2(f)->Count(), 7);
    EXPECT_EQ(Tags(TMFrameAccess::N2(f)->Items(6)), (std::vector<int> {5}));
}

TEST_F(MenuTablesTest, SeparatorsFollowTheThirdAndSeventhMarketAndEmptySubmenusGo)
{
    struct CASE {
        int nMarkets;
        int nSeparators; // the last one stands before the block sub-menus
    } cases[] = {{2, 1}, {3, 2}, {8, 3}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.nMarkets);
        m_pFrame.reset();
        for (TMarketData*& p : g_apMarkets) {
            delete p;
            p = nullptr;
        }
        g_nMarketCount = 0;
        SetMarkets(std::vector<std::pair<const char*, int>>(size_t(c.nMarkets), {"市场", 1}));
        SetBlocks(1, {{"上海", 0, true}});
        TMFrame& f = Frame();
        f.BuildBlockMenu();
        int nLines = 0;
        for (int i = 0; i < TMFrameAccess::N2(f)->Count(); i++)
            nLines += TMFrameAccess::N2(f)->Items(i)->IsLine();
        EXPECT_EQ(nLines, c.nSeparators);
        // No preset and no user block: neither sub-menu.
        EXPECT_EQ(TMFrameAccess::N2(f)->Count(), c.nMarkets + c.nSeparators);
        EXPECT_TRUE(TMFrameAccess::N2(f)->Items(TMFrameAccess::N2(f)->Count() - 1)->IsLine());
    }
}

TEST_F(MenuTablesTest, TradingMenuListsConfiguredProgramsThenItsSettings)
{
    TMFrame& f = Frame();
    f.BuildTradingMenu();
    EXPECT_EQ(Captions(TMFrameAccess::MenuItem142(f)),
              (std::vector<std::string> {"交易设置(&S)", "-", "下单精灵", "闪电手"}));
    EXPECT_EQ(Tags(TMFrameAccess::MenuItem142(f)), (std::vector<int> {100, 101, 102}));

    const char* t = "..\\CFG\\TRADING.INI";
    EXPECT_TRUE(WritePrivateProfileString("CONSIGN", "Name0", GBK("甲证券"), t));
    EXPECT_TRUE(WritePrivateProfileString("CONSIGN", "Name2", GBK("丙证券"), t));
    f.BuildTradingMenu();
    f.BuildTradingMenu(); // a rebuild replaces the items
    EXPECT_EQ(Captions(TMFrameAccess::MenuItem142(f)),
              (std::vector<std::string> {"甲证券", "丙证券", "-", "交易设置(&S)", "-", "下单精灵", "闪电手"}));
    EXPECT_EQ(Tags(TMFrameAccess::MenuItem142(f)), (std::vector<int> {1, 3, 100, 101, 102}));
}

TEST_F(MenuTablesTest, WebItemsNeedAColonAndOnlyWebAddressesOpen)
{
    TMFrame& f = Frame();
    const char* s = "..\\CFG\\SETTING.INI";
    EXPECT_TRUE(WritePrivateProfileString("WEB", "Web1", GBK("行情资讯:http://quotes.example/a"), s));
    EXPECT_TRUE(WritePrivateProfileString("WEB", "Web2", GBK("没有冒号"), s));
    EXPECT_TRUE(WritePrivateProfileString("WEB", "Web3", GBK("本地文件:file:///etc/passwd"), s));
    EXPECT_TRUE(WritePrivateProfileString("WEB", "Web5", GBK("不到这里:http://late.example"), s));
    f.BuildWebMenu();
    EXPECT_EQ(GbkToUtf8(TMFrameAccess::N25(f)->Caption()), "网站");
    EXPECT_EQ(Captions(TMFrameAccess::N25(f)), (std::vector<std::string> {"行情资讯", "本地文件"}));
    EXPECT_EQ(Tags(TMFrameAccess::N25(f)), (std::vector<int> {0, 2}));
    EXPECT_FALSE(TMFrameAccess::N50(f)->Visible()); // no mobile address

    TMFrameAccess::N25(f)->Items(0)->Click();
    EXPECT_EQ(m_urls, (std::vector<std::string> {"http://quotes.example/a"}));
    TMFrameAccess::N25(f)->Items(1)->Click();
    EXPECT_EQ(m_urls.size(), 1u);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "错误: 无法启动浏览器。  ");

    // A named menu and a mobile address.
    m_pFrame.reset();
    EXPECT_TRUE(WritePrivateProfileString("WEB", "MenuName", GBK("链接"), s));
    EXPECT_TRUE(WritePrivateProfileString("Web", "Wap", "https://m.example", "..\\cfg\\setting.ini"));
    Frame().BuildWebMenu();
    EXPECT_EQ(GbkToUtf8(TMFrameAccess::N25(Frame())->Caption()), "链接");
    EXPECT_TRUE(TMFrameAccess::N50(Frame())->Visible());
    TMFrameAccess::N50(Frame())->Click();
    EXPECT_EQ(m_urls.back(), "https://m.example");
}

TEST_F(MenuTablesTest, ColourSchemesStopAtTheFirstGapAndZonesAreRadioItems)
{
    const std::string u = UserSettingsFile();
    EXPECT_TRUE(WritePrivateProfileString("Color0", "Name", GBK("经典"), u.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("Color1", "Name", GBK("白底"), u.c_str()));
    EXPECT_TRUE(WritePrivateProfileString("Color3", "Name", GBK("不显示"), u.c_str()));
    g_nLastTheme = 1;
    g_TimeZoneTable.m_nZoneCount = 3;
    const char* aszZones[] = {"各市场时间", "北京时间", "纽约时间"};
    for (int i = 0; i < 3; i++)
        std::snprintf(g_TimeZoneTable.m_aZones[i].m_szName, 32, "%s", GBK(aszZones[i]));
    g_TimeZoneTable.m_nSelected = 2;

    TMFrame& f = Frame();
    f.BuildColorMenu();
    f.BuildZoneMenu();
    EXPECT_EQ(Captions(TMFrameAccess::N33(f)), (std::vector<std::string> {"经典", "白底"}));
    EXPECT_EQ(Tags(TMFrameAccess::N33(f)), (std::vector<int> {0, 1}));
    EXPECT_FALSE(TMFrameAccess::N33(f)->Items(0)->Checked());
    EXPECT_TRUE(TMFrameAccess::N33(f)->Items(1)->Checked() && TMFrameAccess::N33(f)->Items(1)->RadioItem());

    EXPECT_EQ(Captions(TMFrameAccess::N49(f)), (std::vector<std::string> {"各市场时间", "北京时间", "纽约时间"}));
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(TMFrameAccess::N49(f)->Items(i)->GroupIndex(), 2);
        EXPECT_TRUE(TMFrameAccess::N49(f)->Items(i)->RadioItem());
        EXPECT_EQ(TMFrameAccess::N49(f)->Items(i)->Checked(), i == 2);
    }

    // Choosing a zone selects it, moves the mark and reloads the charts.
    TMultiViewMain* pPage = OpenPage();
    auto* pChart = static_cast<TLeastView*>(ShowInActive(VIEW_TECH, STKPTR(0, 1, 1)));
    const int nInits = pChart->m_nInits;
    TMFrameAccess::N49(f)->Items(0)->Click();
    EXPECT_EQ(g_TimeZoneTable.m_nSelected, 0);
    EXPECT_TRUE(TMFrameAccess::N49(f)->Items(0)->Checked());
    EXPECT_FALSE(TMFrameAccess::N49(f)->Items(2)->Checked());
    EXPECT_EQ(pChart->m_nInits, nInits + 1);
    (void)pPage;
}

// Captions from files and tables are cut to 127 bytes, never inside a double-byte character.
TEST_F(MenuTablesTest, CaptionsAreCutAtACharacterWithin127Bytes)
{
    std::string sHan;
    for (int i = 0; i < 70; i++)
        sHan += GBK("股");
    const std::string sAscii(127, 'x');
    struct CASE {
        std::string sIn;
        size_t nOut;
    } cases[] = {
        {sHan, 126},              // the 64th character would end at byte 128
        {"a" + sHan, 127},        // ends exactly at 127
        {sAscii + GBK("股"), 127}, // the character after the limit goes whole
        {"abc", 3},
        {std::string("ab") + char(0xB9), 3}, // a lone lead byte at the end is a character
    };
    for (const CASE& c : cases) {
        const std::string s = MenuCaption(c.sIn);
        EXPECT_EQ(s.size(), c.nOut);
        EXPECT_EQ(s, c.sIn.substr(0, c.nOut));
    }

    // Through a menu built from a file: the caption decodes whole.
    EXPECT_TRUE(WritePrivateProfileString("CONSIGN", "Name0", sHan.c_str(), "..\\CFG\\TRADING.INI"));
    Frame().BuildTradingMenu();
    const std::string sCaption = TMFrameAccess::MenuItem142(Frame())->Items(0)->Caption();
    EXPECT_EQ(sCaption.size(), 126u);
    EXPECT_EQ(GbkToUtf8(sCaption).find('?'), std::string::npos);
}

TEST_F(MenuTablesTest, BlockItemAddsOrSelectsABoardTabOrMakesTheActivePaneABoard)
{
    TMFrame& f = Frame();
    TMultiViewMain* pPage = OpenPage();
    TMenuItem item(nullptr);

    // No board: the empty pane becomes one showing the block alone.
    item.Tag = m_pBanks->m_uId;
    f.NClick(&item);
    TMultiViewChild* pBoard = pPage->ActivePane();
    ASSERT_EQ(pBoard->GetViewType(), VIEW_REPORT);
    EXPECT_EQ(pBoard->m_Attr.m_uTabs, 1u);
    EXPECT_EQ(pBoard->m_Attr.m_auTabIds[0], m_pBanks->m_uId);
    EXPECT_EQ(pBoard->m_pViewData->m_uTabs, 1u);
    EXPECT_EQ(pBoard->m_pViewData->m_auTabIds[0], m_pBanks->m_uId);

    // A board: a new block becomes a tab; a block it has is selected.
    item.Tag = m_pMine->m_uId;
    f.NClick(&item);
    EXPECT_EQ(pPage->ActivePane(), pBoard);
    EXPECT_EQ(pBoard->m_Attr.m_uTabs, 2u);
    EXPECT_EQ(pBoard->m_Attr.m_auTabIds[1], m_pMine->m_uId);
    EXPECT_EQ(pBoard->m_Attr.m_uBlockId, m_pMine->m_uId);
    item.Tag = m_pBanks->m_uId;
    f.NClick(&item);
    EXPECT_EQ(pBoard->m_Attr.m_uTabs, 2u);
    EXPECT_EQ(pBoard->m_Attr.m_uBlockId, m_pBanks->m_uId);

    // 64 tabs: a 65th is refused with the message and nothing changes.
    pBoard->m_Attr.m_uTabs = VA_MAX_TABS;
    for (uint32_t i = 2; i < VA_MAX_TABS; i++)
        pBoard->m_Attr.m_auTabIds[i] = uint16_t(200 + i);
    item.Tag = 9;
    f.NClick(&item);
    EXPECT_EQ(pBoard->m_Attr.m_uTabs, uint32_t(VA_MAX_TABS));
    EXPECT_EQ(pBoard->m_Attr.m_uBlockId, m_pBanks->m_uId);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "提示: 最多只能同时显示 64 个板块。要添加板块，请先移除一些不使用的板块。  ");
}
