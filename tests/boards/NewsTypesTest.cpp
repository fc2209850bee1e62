/*
 * Checks how news types are read from CFG/NewsType.INI, filtered, turned into tabs and edited in
 * the selection dialog. Tests write an INI body, run the loader, filter or dialog code on it, then
 * compare the resulting records or the Filter value written back. Loaded types live in the global
 * g_NewsTypes, so the fixture empties it around each test. The filter is four signed 32-bit words
 * in which type n has bit (n - 1) % 32 of word (n - 1) / 32.
 */
#include "client/boards/NewsTypes.h"

#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"
#include "support/ProgramFolder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class NewsTypesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(EnterProgramFolder(m_tree));
        g_NewsTypes.clear();
    }
    void TearDown() override { g_NewsTypes.clear(); }

    void Put(const std::string& sBody) { PutFile(m_tree.Native("CFG/NewsType.INI"), "[NEWSTYPE]\r\n" + sBody); }
    std::string Filter() const
    {
        // The empty default makes a missing Filter key read back as an empty string.
        char sz[256] = {};
        GetPrivateProfileString("NEWSTYPE", "Filter", "", sz, sizeof sz, g_szNewsTypeFile);
        return sz;
    }

    CTempFolder m_tree;
};

TEST_F(NewsTypesTest, CommaFieldsCountTheComma)
{
    std::string s;
    // The count includes the comma, so a caller can step by it to the next field: "name," gives 4
    // + 1 = 5. Zero means no text is left, which tells it apart from an empty field, which gives
    // 1.
    EXPECT_EQ(TakeCommaField("name,kw", &s), 5u);
    EXPECT_EQ(s, "name");
    EXPECT_EQ(TakeCommaField("kw", &s), 2u);
    EXPECT_EQ(s, "kw");
    EXPECT_EQ(TakeCommaField(",x", &s), 1u);
    EXPECT_EQ(s, "");
    EXPECT_EQ(TakeCommaField("", &s), 0u);
}

TEST_F(NewsTypesTest, BranchesEndAtAnEmptyFieldOrAnInvalidBranch)
{
    // 7 is binary 111, choosing types 1, 2 and 3. ID1_BRANCH3 has no keyword and so is invalid,
    // which also keeps the valid ID1_BRANCH4 from being read.
    Put("Filter=7,0,0,0\r\n"
        "ID1=Stocks\r\nID1_BRANCH1=Banks,kw1,,kw2\r\nID1_BRANCH2=Oil,crude,gas,\r\nID1_BRANCH3=NoKeywords\r\n"
        "ID1_BRANCH4=Late,never\r\n"
        "ID2=Bonds\r\nID2_BRANCH1=,kw\r\nID2_BRANCH2=Rates,r\r\n"
        "ID3=\r\n");
    LoadNewsTypes();
    ASSERT_EQ(g_NewsTypes.size(), 2u); // type 3 has no name
    const cls_msg_search* p1 = FindNewsType(1);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(p1->m_sName, "Stocks");
    ASSERT_EQ(p1->m_aBranches.size(), 2u);
    // The loader pads the branch name with a blank on both sides.
    EXPECT_EQ(p1->m_aBranches[0].m_sName, " Banks ");
    // The empty field after kw1 ends the keywords, so kw2 is dropped.
    EXPECT_EQ(p1->m_aBranches[0].m_aKeywords, (std::vector<std::string> {"kw1"}));
    EXPECT_EQ(p1->m_aBranches[1].m_aKeywords, (std::vector<std::string> {"crude", "gas"}));
    // A branch without a name ends the list at once.
    ASSERT_NE(FindNewsType(2), nullptr);
    EXPECT_TRUE(FindNewsType(2)->m_aBranches.empty());
    EXPECT_EQ(FindNewsType(3), nullptr);
}

TEST_F(NewsTypesTest, FilterWordsAndTheirTypes)
{
    struct Case {
        const char* szFilter;
        std::vector<int> aShown; // of 1, 2, 32, 33, 64, 128
    } aCases[] = {
        {"-2147483648,0,0,0", {32}},
        {"1,1,0,-2147483648", {1, 33, 128}},
        {"3,x,1,1", {1, 2}},                    // stops at the word that is not a number
        {"0,-2147483648", {64}},                 // missing words count as 0
        {"99999999999,1,0,0", {}},               // beyond 32 bits: nothing after it is read
        {"", {}},
    };
    for (const Case& c : aCases) {
        Put(std::string("Filter=") + c.szFilter + "\r\n");
        // Left uninitialised: ReadNewsTypeFilter has to set all four words, including those the
        // text lacks.
        int32_t aMask[4];
        ReadNewsTypeFilter(aMask);
        std::vector<int> aShown;
        for (int t : {1, 2, 32, 33, 64, 128})
            if (NewsTypeInMask(aMask, t))
                aShown.push_back(t);
        EXPECT_EQ(aShown, c.aShown) << c.szFilter;
    }
    // Even with every bit set, types outside 1 to 128 are refused.
    int32_t aAll[4] = {-1, -1, -1, -1};
    EXPECT_FALSE(NewsTypeInMask(aAll, 0));
    EXPECT_FALSE(NewsTypeInMask(aAll, 129));

    // Type 32 is bit 31 of the first word, the sign bit, hence the negative number.
    ASSERT_TRUE(WriteNewsTypeFilter({32}));
    EXPECT_EQ(Filter(), "-2147483648,0,0,0");
    // 0 and 200 are out of range and leave no bit behind.
    ASSERT_TRUE(WriteNewsTypeFilter({1, 64, 128, 0, 200}));
    EXPECT_EQ(Filter(), "1,-2147483648,0,-2147483648");
}

TEST_F(NewsTypesTest, EveryTypeChosenGivesAllTabsAndType128HasNoRecord)
{
    std::string s = "Filter=-1,-1,-1,-1\r\n";
    for (int n = 1; n <= 128; n++)
        s += "ID" + std::to_string(n) + "=T" + std::to_string(n) + "\r\nID" + std::to_string(n) + "_BRANCH1=b,k\r\n";
    Put(s);
    // Tab 0 stands for all types, so here tab n holds type n, up to 128.
    const std::vector<NewsTypeTab> aTabs = BuildNewsTypeTabs();
    ASSERT_EQ(aTabs.size(), size_t(NEWS_TYPE_TABS));
    EXPECT_EQ(GbkToUtf8(aTabs[0].m_sTitle), "所有类型");
    EXPECT_EQ(aTabs[0].m_iType, 0);
    EXPECT_EQ(aTabs[128].m_sTitle, "T128");
    EXPECT_EQ(aTabs[128].m_iType, 128);
    LoadNewsTypes();
    EXPECT_EQ(g_NewsTypes.size(), 127u);
    EXPECT_EQ(FindNewsType(128), nullptr);
    ASSERT_NE(FindNewsType(127), nullptr);
    EXPECT_EQ(FindNewsType(127)->m_aBranches.size(), 1u);
}

TEST_F(NewsTypesTest, DialogMovesTypesAndWritesOnlyWhenChanged)
{
    // 5 sets bits 0 and 2, choosing types 1 and 3. Type 7 has no name and appears in neither list.
    Put("Filter=5,0,0,0\r\nID1=A\r\nID2=B\r\nID3=C\r\nID4=D\r\nID7=\r\n");
    {
        TSelNewsTypes dlg(nullptr);
        EXPECT_EQ(dlg.m_aChosen, (std::vector<int> {1, 3}));
        EXPECT_EQ(dlg.m_aAvailable, (std::vector<int> {2, 4}));
        EXPECT_FALSE(dlg.Apply()); // nothing moved, nothing written
        EXPECT_EQ(Filter(), "5,0,0,0");
    }
    TSelNewsTypes dlg(nullptr);
    dlg.ListBox2->SetItemIndex(1); // D
    dlg.Button1Click(nullptr);
    EXPECT_EQ(dlg.m_aChosen, (std::vector<int> {1, 3, 4}));
    EXPECT_EQ(dlg.ListBox1->Items()->Get(2), "D");
    EXPECT_EQ(dlg.ListBox2->ItemIndex(), 0); // the previous row
    dlg.ListBox1->SetItemIndex(0); // A
    dlg.ListBox1DblClick(nullptr);
    EXPECT_EQ(dlg.m_aChosen, (std::vector<int> {3, 4}));
    // A type moved back goes to the end of the list, not to its numeric place.
    EXPECT_EQ(dlg.m_aAvailable, (std::vector<int> {2, 1}));
    EXPECT_EQ(dlg.ListBox1->ItemIndex(), 0);
    ASSERT_TRUE(dlg.Apply());
    // Types 3 and 4 give 4 + 8 = 12.
    EXPECT_EQ(Filter(), "12,0,0,0");
    // Moving from an empty list does nothing.
    dlg.ListBox1->SetItemIndex(0);
    dlg.Button2Click(nullptr);
    dlg.ListBox1->SetItemIndex(0);
    dlg.Button2Click(nullptr);
    // Cleared after the list is emptied, so only the next click could set it again.
    dlg.m_bChanged = false;
    dlg.Button2Click(nullptr);
    EXPECT_FALSE(dlg.m_bChanged);
    EXPECT_TRUE(dlg.m_aChosen.empty());
}

} // namespace
