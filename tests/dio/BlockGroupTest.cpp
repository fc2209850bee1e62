#include "dio/BlockGroup.h"

#include "dio/NameTableMove.h"
#include "dio/StockRef.h"

#include "include/EMEMOP.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"
#include "StoreFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

MarketInfo FuturesMarketInfo()
{
    return MakeMarketInfo(2, "上期所", "SHFE", "SHF", 8, 100,
                          {MakeClassInfo("铜", {{540, 690}, {810, 900}}, 480),
                           MakeClassInfo("铝", {{540, 690}, {810, 900}}, 480)});
}

// Market 0: a stock market with an index and two shares; market 1: futures.
class BlockGroupTest : public StoreTree {
protected:
    void SetUp() override
    {
        StoreTree::SetUp();
        AddMarketWithRows(0, StockMarketInfo(),
                          {MakeNameRow(0, 0, "000001", "上证指数", 1000, 2), MakeNameRow(0, 1, "600000", "岚湾银行", 1000, 2),
                           MakeNameRow(0, 1, "600036", "泓川银行", 1000, 2)});
        AddMarketWithRows(1, FuturesMarketInfo(),
                          {MakeNameRow(1, 0, "cu2409", "沪铜2409", 1, 0), MakeNameRow(1, 1, "al2409", "沪铝2409", 1, 0),
                           MakeNameRow(1, 0, "cu2410", "沪铜2410", 1, 0)});
    }

    std::string UserFile() const { return std::string(g_szUserPath) + "blocks.ini"; }
    void PutUserFile(const std::string& sUtf8) { PutFile(Native("user/blocks.ini"), Utf8ToGbk(sUtf8)); }
    void PutPresetFile(const std::string& sUtf8) { PutFile(Native("cfg/blocks.ini"), Utf8ToGbk(sUtf8)); }

    static std::string Value(const std::string& sFile, const char* szSection, const char* szKey)
    {
        char sz[256];
        GetPrivateProfileString(GBK(szSection), szKey, "(none)", sz, sizeof sz, sFile.c_str());
        return sz;
    }
    // "market:row" of each item.
    static std::vector<std::string> Items(const BlockRecord* pBlock)
    {
        std::vector<std::string> items;
        for (int i = 0; pBlock && i < pBlock->m_uCount; i++) {
            const BlockItem& item = pBlock->m_pItems[i];
            EXPECT_EQ(item.m_uOrder, i);
            items.push_back(std::to_string(item.m_uMarket) + ":" + std::to_string(item.m_uRow));
        }
        return items;
    }
    static BlockRecord* Named(const char* szUtf8) { return FindBlockByName(GBK(szUtf8)); }
};

} // namespace

TEST_F(BlockGroupTest, MarketGroupHasABlockPerMarketAndPerClass)
{
    PutUserFile("[FileInfo]\r\nVersion=1\r\n\r\n[我的板块]\r\n");
    ASSERT_TRUE(CreateFolderPath("..\\cfg"));
    TBlockGroup blocks;
    ASSERT_EQ(g_nBlockGroups, 3);
    const BlockGroupRecord& market = g_BlockGroups[0];
    EXPECT_EQ(std::string(market.m_szName), GBK("分类股板块"));
    EXPECT_EQ(market.m_uKind, BLOCK_GROUP_MARKET);
    ASSERT_EQ(market.m_uBlockCount, 6);

    struct {
        const char* szName;
        BYTE uKind;
        WORD uMarket, uSubIndex;
        std::vector<std::string> items;
    } expected[] = {
        {"上海", BLOCK_MARKET, 0, 0, {"0:0", "0:1", "0:2"}},
        {"上期所", BLOCK_MARKET, 1, 1, {"1:0", "1:1", "1:2"}},
        {"指数", BLOCK_CLASS, 0, 0, {"0:0"}},
        {"A股", BLOCK_CLASS, 0, 1, {"0:1", "0:2"}},
        {"铜", BLOCK_CLASS, 1, 2, {"1:0", "1:2"}},
        {"铝", BLOCK_CLASS, 1, 3, {"1:1"}},
    };
    for (int i = 0; i < 6; i++) {
        SCOPED_TRACE(i);
        const BlockRecord* pBlock = FindBlockById(market.m_auBlockIds[i]);
        ASSERT_NE(pBlock, nullptr);
        EXPECT_EQ(std::string(pBlock->m_szName), GBK(expected[i].szName));
        EXPECT_EQ(pBlock->m_uKind, expected[i].uKind);
        EXPECT_EQ(pBlock->m_uMarket, expected[i].uMarket);
        EXPECT_EQ(pBlock->m_uSubIndex, expected[i].uSubIndex);
        EXPECT_EQ(Items(pBlock), expected[i].items);
        EXPECT_EQ(FindMarketBlock(expected[i].uKind, expected[i].uSubIndex), pBlock);
    }
    EXPECT_EQ(g_Blocks[1].m_pItems[2].m_uClass, 0) << "items carry the class of their row";

    // The user file of one empty block: one user block of that name and no items.
    const BlockGroupRecord* pUser = FindUserBlockGroup();
    ASSERT_NE(pUser, nullptr);
    EXPECT_EQ(pUser, &g_BlockGroups[2]);
    ASSERT_EQ(pUser->m_uBlockCount, 1);
    const BlockRecord* pMine = FindBlockById(pUser->m_auBlockIds[0]);
    EXPECT_EQ(pMine, Named("我的板块"));
    EXPECT_EQ(pMine->m_uKind, BLOCK_USER);
    EXPECT_EQ(pMine->m_uCount, 0);
    EXPECT_EQ(g_BlockGroups[1].m_uBlockCount, 0) << "no preset file";
    EXPECT_EQ(Value("..\\cfg\\blocks.ini", "FileInfo", "Version"), "1") << "a missing file is created";
}

TEST_F(BlockGroupTest, VersionedFileItemsAndWhatASaveKeeps)
{
    PutUserFile("[FileInfo]\r\nVersion=1\r\n"
                "[自选]\r\n"
                "I1=SH 600036\r\n"
                "i2=shfe CU2409\r\n"      // any case
                "I3=SH 999999\r\n"        // not in its loaded market's table: kept
                "I4=DCE m2409\r\n"        // a market that is not loaded: kept
                "I5=SHFE al2409\r\n"
                "I7=SH 600000\r\n"        // after a gap: not read
                "[空]\r\n"
                "I1=\r\n"
                "I2=SH 600000\r\n"        // after an empty value: not read
                "[一个很长很长的板块名称]\r\n"
                "I1=SH 000001\r\n");
    TBlockGroup blocks;
    const BlockRecord* pMine = Named("自选");
    ASSERT_NE(pMine, nullptr);
    EXPECT_EQ(Items(pMine), (std::vector<std::string> {"0:2", "1:0", "1:1"}));
    EXPECT_EQ(pMine->m_uSubIndex, 0);
    EXPECT_EQ(Items(Named("空")).size(), 0u);
    // Fifteen bytes at most, no half character.
    const BlockRecord* pLong = Named("一个很长很长的");
    ASSERT_NE(pLong, nullptr);
    EXPECT_EQ(pLong->m_uSubIndex, 2);
    EXPECT_EQ(Items(pLong), (std::vector<std::string> {"0:0"}));

    ASSERT_TRUE(SaveUserBlocks());
    std::string sFile = UserFile();
    EXPECT_EQ(Value(sFile, "自选", "I1"), "SH 600036");
    EXPECT_EQ(Value(sFile, "自选", "I2"), "SHFE cu2409");
    EXPECT_EQ(Value(sFile, "自选", "I3"), "SHFE al2409");
    EXPECT_EQ(Value(sFile, "自选", "I4"), "SH 999999");
    EXPECT_EQ(Value(sFile, "自选", "I5"), "DCE m2409");
    EXPECT_EQ(Value(sFile, "自选", "I6"), "(none)");
    EXPECT_EQ(Value(sFile, "空", "I1"), "(none)");
    EXPECT_EQ(Value(sFile, "一个很长很长的", "I1"), "SH 000001");
    EXPECT_EQ(Value(sFile, "FileInfo", "Version"), "1");
}

TEST_F(BlockGroupTest, InstrumentsThatLeftTheNameTableAreDroppedAndKeysRenumbered)
{
    PutUserFile("[FileInfo]\r\nVersion=1\r\n[自选]\r\nI1=SH 600000\r\nI2=SH 600036\r\nI3=SH 000001\r\n");
    TBlockGroup blocks;
    ASSERT_EQ(Items(Named("自选")).size(), 3u);
    // The name table shrinks: 600036 was its last row.
    ASSERT_TRUE(WriteNameTable(g_apMarkets[0]->m_sInfo, {MakeNameRow(0, 0, "000001", "上证指数", 1000, 2),
                                                         MakeNameRow(0, 1, "600000", "岚湾银行", 1000, 2)}));
    g_apMarkets[0]->LoadNameTable();
    ASSERT_TRUE(SaveUserBlocks());
    EXPECT_EQ(Value(UserFile(), "自选", "I1"), "SH 600000");
    EXPECT_EQ(Value(UserFile(), "自选", "I2"), "SH 000001");
    EXPECT_EQ(Value(UserFile(), "自选", "I3"), "(none)");
}

TEST_F(BlockGroupTest, OldFormIsRewrittenInTheVersionedForm)
{
    PutPresetFile("[行业]\r\nSH 600000\r\n01  cu2410\r\n00  600036 trailing\r\n05  xx\r\nDCE m2409\r\n");
    PutUserFile("[FileInfo]\r\nVersion=1\r\n");
    TBlockGroup blocks;
    const BlockRecord* pBlock = Named("行业");
    ASSERT_NE(pBlock, nullptr);
    EXPECT_EQ(pBlock->m_uKind, BLOCK_PRESET);
    EXPECT_EQ(Items(pBlock), (std::vector<std::string> {"0:1", "1:2", "0:2"}));
    std::string sPreset = "..\\cfg\\blocks.ini";
    EXPECT_EQ(Value(sPreset, "FileInfo", "Version"), "1");
    EXPECT_EQ(Value(sPreset, "行业", "I1"), "SH 600000");
    EXPECT_EQ(Value(sPreset, "行业", "I2"), "SHFE cu2410");
    EXPECT_EQ(Value(sPreset, "行业", "I3"), "SH 600036");
    EXPECT_EQ(Value(sPreset, "行业", "I4"), "DCE m2409");
    EXPECT_EQ(Value(sPreset, "行业", "I5"), "(none)");
    // Read again, it is the same block.
    RebuildBlocks();
    EXPECT_EQ(Items(Named("行业")), (std::vector<std::string> {"0:1", "1:2", "0:2"}));
}

TEST_F(BlockGroupTest, AFileOfWhichNothingWasReadIsNeverRewritten)
{
    // The version entry is lost: read in the old form, no line makes sense.
    const std::string sLost = "[FileInfo]\r\n[我的板块]\r\nI1=SH 600000\r\nI2=SHFE cu2409\r\n";
    PutUserFile(sLost);
    TBlockGroup blocks;
    EXPECT_EQ(TakeFile(Native("user/blocks.ini")), Utf8ToGbk(sLost));
    BlockRecord* pMine = Named("我的板块");
    ASSERT_NE(pMine, nullptr);
    // An edit cannot overwrite it either.
    pMine->m_pItems[0] = BlockItem {0, 1, 1, 0, 0, 0};
    pMine->m_uCount = 1;
    EXPECT_FALSE(SaveUserBlocks());
    EXPECT_EQ(TakeFile(Native("user/blocks.ini")), Utf8ToGbk(sLost));
}

TEST_F(BlockGroupTest, BlockSlots)
{
    PutUserFile("[FileInfo]\r\nVersion=1\r\n");
    TBlockGroup blocks;
    int nBuilt = g_nBlocks;
    EXPECT_EQ(nBuilt, 6);
    std::vector<BlockRecord*> made;
    while (BlockRecord* p = NewBlock())
        made.push_back(p);
    EXPECT_EQ(made.size(), size_t(MAX_BLOCKS - nBuilt)) << "the 513th block is refused";
    EXPECT_EQ(g_nBlocks, MAX_BLOCKS);
    EXPECT_EQ(std::string(made[0]->m_szName), GBK("板块06"));
    EXPECT_EQ(made[0]->m_uKind, BLOCK_USER);

    // A freed slot is handed out again under its id.
    made[3]->m_bUsed = 0;
    made[3]->m_uCount = 5;
    EXPECT_EQ(FindBlockById(made[3]->m_uId), nullptr);
    BlockRecord* pAgain = NewBlock();
    ASSERT_EQ(pAgain, made[3]);
    EXPECT_EQ(pAgain->m_uId, 9);
    EXPECT_EQ(pAgain->m_uCount, 0);
    EXPECT_EQ(std::string(pAgain->m_szName), GBK("板块09"));
    EXPECT_EQ(NewBlock(), nullptr);

    // A rebuild keeps the item arrays of the slots for their next use.
    BlockItem* pItems = g_Blocks[7].m_pItems;
    RebuildBlocks();
    EXPECT_EQ(g_nBlocks, 6);
    BlockRecord* pNext = NewBlock();
    ASSERT_EQ(pNext, &g_Blocks[6]);
    pNext = NewBlock();
    EXPECT_EQ(pNext->m_pItems, pItems);
}

TEST_F(BlockGroupTest, LookupsAndLimits)
{
    std::string sFile = "[FileInfo]\r\nVersion=1\r\n[abc]\r\n";
    for (int i = 1; i <= MAX_BLOCK_ITEMS + 2; i++)
        sFile += "I" + std::to_string(i) + "=SH 600000\r\n";
    PutUserFile(sFile);
    TBlockGroup blocks;
    const BlockRecord* pBig = FindBlockByName("abc");
    ASSERT_NE(pBig, nullptr);
    EXPECT_EQ(pBig->m_uCount, MAX_BLOCK_ITEMS) << "reading stops at 7168 items";
    EXPECT_EQ(FindBlockByName(""), nullptr);
    EXPECT_EQ(FindBlockByName(nullptr), nullptr);
    EXPECT_EQ(FindBlockByName("ABC"), nullptr) << "names compare exactly";
    EXPECT_EQ(FindBlockById(MAX_BLOCKS - 1), nullptr);
    EXPECT_EQ(FindMarketBlock(BLOCK_USER, 0), pBig);

    // A fresh slot whose item array cannot be allocated is not made.
    EMemFailNextAllocations(1);
    EXPECT_EQ(NewBlock(), nullptr);
    EXPECT_NE(NewBlock(), nullptr);
}

// An instrument leaves its market's table while the program runs and a later table lists it
// again: a block that held it holds it again, once, and its file names it once, whether rows
// moved in the later table or not, and whether the user added it again or not.
TEST_F(BlockGroupTest, AnInstrumentThatComesBackToTheTableIsInItsBlockOnce)
{
    const NameTableRow index = MakeNameRow(0, 0, "000001", "上证指数", 1000, 2);
    const NameTableRow bank = MakeNameRow(0, 1, "600000", "岚湾银行", 1000, 2);
    const NameTableRow back = MakeNameRow(0, 1, "600036", "泓川银行", 1000, 2);
    const struct {
        const char* szWhat;
        std::vector<NameTableRow> rows; // the later table
        bool bMoved;     // rows moved in it
        bool bAddAgain;  // the user adds the instrument to the block again
    } cases[] = {
        {"listed first, the others moved", {back, index, bank}, true, false},
        {"listed first, then added by the user too", {back, index, bank}, true, true},
        {"appended, nothing else moved", {index, bank, back}, false, false},
        {"appended, nothing else moved, added by the user", {index, bank, back}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhat);
        PutUserFile("[FileInfo]\r\nVersion=1\r\n[自选]\r\nI1=SH 600036\r\nI2=SH 600000\r\nI3=SH 000001\r\n");
        ASSERT_TRUE(WriteNameTable(g_apMarkets[0]->m_sInfo, {index, bank, back}));
        g_apMarkets[0]->LoadNameTable();
        TBlockGroup blocks;
        // The table as it is now, replaced by another: the blocks follow, rows moved or not.
        auto replace = [](const std::vector<NameTableRow>& rows) {
            CNameTableMove move(*g_apMarkets[0]);
            EXPECT_TRUE(WriteNameTable(g_apMarkets[0]->m_sInfo, rows));
            g_apMarkets[0]->LoadNameTable();
            move.Complete(*g_apMarkets[0]);
            FollowBlocks(move);
            return move.Moved();
        };
        ASSERT_TRUE(replace({index, bank})) << "600036 left";
        EXPECT_EQ(Items(Named("自选")), (std::vector<std::string> {"0:1", "0:0"}));
        ASSERT_EQ(replace(c.rows), c.bMoved);
        const WORD wBack = WORD(FindRowByCode("600036", g_apMarkets[0]) - g_apMarkets[0]->m_pNameTable);
        if (c.bAddAgain)
            AppendStockToBlock(Named("自选"), STKPTR(0, 1, wBack));
        const std::vector<std::string> items = Items(Named("自选"));
        EXPECT_EQ(std::count(items.begin(), items.end(), "0:" + std::to_string(wBack)), 1);
        EXPECT_EQ(items.size(), 3u);
        EXPECT_EQ(Items(FindMarketBlock(BLOCK_MARKET, 0)).size(), c.rows.size());

        ASSERT_TRUE(SaveUserBlocks());
        std::vector<std::string> saved;
        for (const char* szKey : {"I1", "I2", "I3", "I4"})
            saved.push_back(Value(UserFile(), "自选", szKey));
        EXPECT_EQ(saved, (std::vector<std::string> {"SH 600000", "SH 000001", "SH 600036", "(none)"}));
    }
}

// Items of instruments the loaded tables do not list (not yet listed, or listed again later)
// stay in the file across saves, in either form of the file, and are items of the block once a
// table lists them.
TEST_F(BlockGroupTest, ItemsTheLoadedTablesLackSurviveSavesAndComeBack)
{
    const struct {
        const char* szWhat;
        const char* szFile;
    } cases[] = {
        {"versioned", "[FileInfo]\r\nVersion=1\r\n[自选]\r\nI1=SH 600000\r\nI2=SH 699999\r\nI3=SHFE cu2499\r\n"
                      "I4=SH 000001\r\n"},
        {"old form, by market code", "[自选]\r\nSH 600000\r\nSH 699999\r\nSHFE cu2499\r\nSH 000001\r\n"},
        {"old form, by market index", "[自选]\r\nSH 600000\r\n00  699999\r\n01=SH 600000\r\n01  cu2499\r\n"
                                      "SH 000001\r\n"},
    };
    const std::vector<NameTableRow> sh = {MakeNameRow(0, 0, "000001", "上证指数", 1000, 2),
                                          MakeNameRow(0, 1, "600000", "岚湾银行", 1000, 2),
                                          MakeNameRow(0, 1, "600036", "泓川银行", 1000, 2)};
    const std::vector<NameTableRow> shfe = {MakeNameRow(1, 0, "cu2409", "沪铜2409", 1, 0),
                                            MakeNameRow(1, 1, "al2409", "沪铝2409", 1, 0),
                                            MakeNameRow(1, 0, "cu2410", "沪铜2410", 1, 0)};
    auto saved = [this] {
        std::vector<std::string> v;
        for (const char* szKey : {"I1", "I2", "I3", "I4", "I5", "I6"})
            v.push_back(Value(UserFile(), "自选", szKey));
        return v;
    };
    // A market's table replaced by one with a listing in front: the blocks follow.
    auto list = [](int iMarket, std::vector<NameTableRow> rows, const NameTableRow& listing) {
        rows.insert(rows.begin(), listing);
        CNameTableMove move(*g_apMarkets[iMarket]);
        EXPECT_TRUE(WriteNameTable(g_apMarkets[iMarket]->m_sInfo, rows));
        g_apMarkets[iMarket]->LoadNameTable();
        move.Complete(*g_apMarkets[iMarket]);
        FollowBlocks(move);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhat);
        for (int m = 0; m < 2; m++) {
            ASSERT_TRUE(WriteNameTable(g_apMarkets[m]->m_sInfo, m == 0 ? sh : shfe));
            g_apMarkets[m]->LoadNameTable();
        }
        PutUserFile(c.szFile);
        TBlockGroup blocks;
        BlockRecord* pMine = Named("自选");
        ASSERT_NE(pMine, nullptr);
        EXPECT_EQ(Items(pMine), (std::vector<std::string> {"0:1", "0:0"}));

        // One edit, saved; and saved again.
        ASSERT_TRUE(AppendStockToBlock(pMine, STKPTR(0, 1, 2)));
        const std::vector<std::string> want = {"SH 600000", "SH 000001", "SH 600036", "SH 699999", "SHFE cu2499",
                                               "(none)"};
        for (int nRound = 0; nRound < 2; nRound++) {
            ASSERT_TRUE(SaveUserBlocks());
            EXPECT_EQ(saved(), want) << "round " << nRound;
        }

        // Later tables list them: items of the block, named once by the file.
        list(0, sh, MakeNameRow(0, 1, "699999", "新股", 1000, 2));
        list(1, shfe, MakeNameRow(1, 0, "cu2499", "沪铜2499", 1, 0));
        EXPECT_EQ(Items(pMine), (std::vector<std::string> {"0:2", "0:1", "0:3", "0:0", "1:0"}));
        ASSERT_TRUE(SaveUserBlocks());
        EXPECT_EQ(saved(), want);
    }
}

// The 512 block slots are shared by every group, so the sections of a file loaded after they
// ran out get none. A save of each group (and the rewrite of a file read in the old form)
// still writes every section with its items, in the file's order; read and saved again, the
// file is the same once more.
TEST_F(BlockGroupTest, SectionsPastTheSlotsSurviveASave)
{
    struct SECTION {
        std::string sName;
        std::vector<std::string> aItems; // "<market code> <code>"
    };
    // Sections of a file: some empty, some with an instrument of a market not loaded.
    auto makeSections = [](const char* szPrefix, int n) {
        std::vector<SECTION> sections;
        for (int k = 0; k < n; k++) {
            SECTION s {GBK(szPrefix) + std::to_string(k), {}};
            if (k % 4 != 0)
                s.aItems = {"SH 600000", "SHFE cu2409"};
            if (k % 3 == 0)
                s.aItems.push_back("DCE m2409");
            sections.push_back(s);
        }
        return sections;
    };
    // The file as the profile writer writes those sections.
    auto versioned = [](const std::string& sPath, const std::vector<SECTION>& sections) {
        CProfileBatch batch(sPath.c_str());
        batch.Clear();
        EXPECT_TRUE(WritePrivateProfileString(BLOCK_FILE_INFO, "Version", "1", sPath.c_str()));
        for (const SECTION& s : sections) {
            std::string sLines;
            for (size_t i = 0; i < s.aItems.size(); i++)
                sLines += "I" + std::to_string(i + 1) + "=" + s.aItems[i] + '\0';
            sLines += '\0';
            EXPECT_TRUE(WritePrivateProfileSection(s.sName.c_str(), sLines.c_str(), sPath.c_str()));
        }
        EXPECT_TRUE(batch.Commit());
        return TakeFile(NativePath(sPath.c_str()));
    };
    // The old form of the same sections: SHFE by its index, "01  <code>".
    auto oldForm = [](const std::vector<SECTION>& sections) {
        std::string s;
        for (const SECTION& section : sections) {
            s += "[" + section.sName + "]\r\n";
            for (const std::string& sItem : section.aItems)
                s += (sItem.rfind("SHFE ", 0) == 0 ? "01  " + sItem.substr(5) : sItem) + "\r\n";
        }
        return s;
    };
    const std::string sPreset = "..\\cfg\\blocks.ini";
    const struct {
        const char* szWhat;
        int nPreset, nUser;
        bool bOldPreset;
    } cases[] = {
        {"the user file passes the slots", 300, 300, false},
        {"the preset file passes them, the user file gets none", 600, 20, false},
        {"an old-form preset file passes them", 600, 20, true},
    };
    ASSERT_TRUE(CreateFolderPath("..\\cfg"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhat);
        const std::vector<SECTION> preset = makeSections("预设", c.nPreset), user = makeSections("自选", c.nUser);
        const std::string sPresetBytes = versioned(sPreset, preset), sUserBytes = versioned(UserFile(), user);
        if (c.bOldPreset)
            PutFile(Native("cfg/blocks.ini"), oldForm(preset));
        TBlockGroup blocks;
        ASSERT_EQ(g_nBlocks, MAX_BLOCKS);
        ASSERT_LT(g_BlockGroups[1].m_uBlockCount + g_BlockGroups[2].m_uBlockCount, c.nPreset + c.nUser);
        for (int nRound = 0; nRound < 2; nRound++) {
            ASSERT_TRUE(SaveBlockFile(&g_BlockGroups[1]));
            ASSERT_TRUE(SaveUserBlocks());
            EXPECT_TRUE(TakeFile(Native("cfg/blocks.ini")) == sPresetBytes) << "round " << nRound;
            EXPECT_TRUE(TakeFile(Native("user/blocks.ini")) == sUserBytes) << "round " << nRound;
            RebuildBlocks();
        }
    }
}

// A damaged user file: one of which nothing could be read stays as it is; one read only in
// part is set aside whole, what was read takes its place, and the user is told. A whole file,
// comments and blank lines included, is neither.
TEST_F(BlockGroupTest, AUserFileReadOnlyInPartIsSetAsideAndTold)
{
    const std::string sHead = "[FileInfo]\r\nVersion=1\r\n";
    const struct {
        const char* szWhat;
        std::string sFile;
        const char* szAfter; // what the user file holds after the load: "same", "aside", or "read"
        std::vector<std::string> aMine; // the items of 自选 as read
    } cases[] = {
        {"every header broken: no section at all", "[F\rleInfoz\r\nVers\"#n=1\r\n\r([\x9a自选E]\r\nI1\xfbSH 600036\r\n",
         "same", {}},
        {"a header broken: its items run into the block before",
         sHead + "[自选]\r\nI1=SH 600036\r\n[期货\r\nI1=SHFE cu2409\r\n", "aside", {"0:2"}},
        {"a line before the first section", "垃圾\r\n" + sHead + "[自选]\r\nI1=SH 600036\r\n", "aside", {"0:2"}},
        {"a key broken: the items after it", sHead + "[自选]\r\nI1=SH 600036\r\nI\x92=SH 600000\r\nI3=SHFE cu2409\r\n",
         "aside", {"0:2"}},
        {"an item broken", sHead + "[自选]\r\nI1=SH 600036\r\nI2=\x01\r\n", "aside", {"0:2"}},
        {"a section repeated", sHead + "[自选]\r\nI1=SH 600036\r\n[自选]\r\nI1=SHFE cu2409\r\n", "aside", {"0:2"}},
        {"a version line broken", "[FileInfo]\r\nVersion=1\r\nVer\x01=1\r\n[自选]\r\nI1=SH 600036\r\n", "aside", {"0:2"}},
        {"an old-form file with a line unread", "[自选]\r\nSH 600036\r\n??\r\n", "aside", {"0:2"}},
        {"whole: the new user's file", sHead + "\r\n[我的板块]\r\n", "read", {}},
        {"whole: comments, blank lines, items kept by their codes",
         "; mine\r\n" + sHead + "\r\n[自选]\r\nI1=SH 600036\r\n  \r\n;I2=SH 600000\r\nI2=DCE m2409\r\n", "read", {"0:2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhat);
        for (const auto& e : std::filesystem::directory_iterator(Native("user")))
            if (e.path().filename().string().rfind("blocks.ini", 0) == 0)
                std::filesystem::remove(e.path());
        const std::string sBytes = Utf8ToGbk(c.sFile);
        PutFile(Native("user/blocks.ini"), sBytes);
        (void)TakeBlockFileNotice();
        TBlockGroup blocks;
        const std::string sAfter = TakeFile(Native("user/blocks.ini"));
        const std::string sNotice = GbkToUtf8(TakeBlockFileNotice());
        const bool bAside = std::filesystem::exists(Native("user/blocks.ini.damaged"));
        if (std::string(c.szAfter) == "same") {
            EXPECT_EQ(sAfter, sBytes);
            EXPECT_FALSE(bAside);
            // A save cannot overwrite it either.
            EXPECT_FALSE(SaveUserBlocks());
            EXPECT_EQ(TakeFile(Native("user/blocks.ini")), sBytes);
            continue;
        }
        EXPECT_EQ(Items(Named("自选")), c.aMine);
        if (std::string(c.szAfter) == "read") {
            EXPECT_FALSE(bAside);
            EXPECT_EQ(sNotice, "");
            ASSERT_TRUE(SaveUserBlocks());
            continue;
        }
        ASSERT_TRUE(bAside);
        EXPECT_TRUE(TakeFile(Native("user/blocks.ini.damaged")) == sBytes) << "the damaged file, whole";
        EXPECT_NE(sNotice.find(Native("user/blocks.ini.damaged")), std::string::npos) << sNotice;
        // What was read is in its place, and reads as the program holds it.
        EXPECT_EQ(Value(UserFile(), "FileInfo", "Version"), "1");
        EXPECT_EQ(Value(UserFile(), "自选", "I1"), "SH 600036");
        EXPECT_EQ(Value(UserFile(), "自选", "I2"), "(none)");
        RebuildBlocks();
        EXPECT_EQ(Items(Named("自选")), c.aMine);
        EXPECT_EQ(TakeBlockFileNotice(), "") << "the file written in its place reads whole";
    }
}
