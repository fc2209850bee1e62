#include "BoardFixture.h"

#include "client/boards/BlockDlg.h"
#include "client/shell/MFrame.h"
#include "client/shell/Registry.h"
#include "dio/DataIO.h"
#include "support/FormInput.h"
#include "support/MsgBoxRecorder.h"
#include "TextViewShot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

class BlockDlgTest : public BoardTest {
protected:
    // In the open block editor: the name typed and 确定; a name refused leaves the editor,
    // cancelled. Whether it was taken.
    static bool ConfirmName(const char* szName)
    {
        g_pModiBk->Edit1->SetText(szName);
        PressDialogButton(*g_pModiBk, g_pModiBk->Button5);
        const bool bAccepted = g_pModiBk->m_bAccepted;
        if (!bAccepted)
            PressDialogButton(*g_pModiBk, g_pModiBk->Button6);
        return bAccepted;
    }

    BlockRecord* UserBlock(const char* szName, const std::vector<WORD>& aRows)
    {
        BlockGroupRecord* g = FindUserBlockGroup();
        BlockRecord* b = NewBlock();
        EXPECT_TRUE(g && b);
        if (!g || !b)
            return nullptr;
        std::snprintf(b->m_szName, sizeof b->m_szName, "%s", szName);
        b->m_uGroup = g->m_uIndex;
        b->m_uSubIndex = g->m_uBlockCount;
        g->m_auBlockIds[g->m_uBlockCount++] = b->m_uId;
        b->m_uCount = WORD(aRows.size());
        for (size_t i = 0; i < aRows.size(); i++) {
            b->m_pItems[i] = BlockItem {};
            b->m_pItems[i].m_uRow = aRows[i];
            b->m_pItems[i].m_uOrder = WORD(i);
        }
        return b;
    }
    static BlockItem Item(BYTE uMarket, WORD uRow)
    {
        BlockItem it {};
        it.m_uMarket = uMarket;
        it.m_uRow = uRow;
        return it;
    }
    static std::vector<WORD> Rows(const TModiBk& e)
    {
        std::vector<WORD> a;
        for (int i = 0; i < e.m_nMembers; i++)
            a.push_back(e.m_pMembers[i].m_uRow);
        return a;
    }
};

// One instrument is a member once, whether from the list or the search box; Enter adds the
// only match and clears the box; names that left the name table still take their row.
TEST_F(BlockDlgTest, AddingTwiceAndEnterInTheSearchBox)
{
    TModiBk e(nullptr);
    e.LoadBlock(-1);
    e.Show();
    ProcessMessages();
    EXPECT_EQ(e.Edit1->Text(), GBK("新板块"));
    const int nAll = e.m_nCandidates;
    ASSERT_GT(nAll, 10);
    EXPECT_TRUE(e.AddMember(Item(0, 4)));
    EXPECT_FALSE(e.AddMember(Item(0, 4)));
    EXPECT_FALSE(e.AddMember(Item(0, 60000)));
    const std::string sCode = GetNameRow(STKPTR(0, 0, 9))->m_szCode;
    for (int i = 0; i < 2; i++) {
        e.Edit2->SetText(sCode);
        ProcessMessages();
        ASSERT_EQ(e.m_nCandidates, 1) << sCode;
        PressKey(e.Edit2, Qt::Key_Return);
        ProcessMessages();
        EXPECT_EQ(e.Edit2->Text(), "");
        EXPECT_EQ(e.m_nCandidates, nAll);
    }
    EXPECT_EQ(Rows(e), (std::vector<WORD> {4, 9}));
    EXPECT_EQ(e.ListBox1->Count(), 2);
    // A prefix matching nothing leaves the list empty.
    e.Edit2->SetText("zzz");
    ProcessMessages();
    EXPECT_EQ(e.ListBox2->Count(), 0);
    SaveTextViewShot(&e, "block-editor.png");

    BlockRecord* b = UserBlock("kept", {3, 60000, 5});
    ASSERT_NE(b, nullptr);
    TModiBk f(nullptr);
    f.LoadBlock(b->m_uId);
    ASSERT_EQ(f.m_nMembers, 3);
    ASSERT_EQ(f.ListBox1->Count(), 3);
    EXPECT_EQ(f.ListBox1->Items()->Get(1), "?");
    // Removing the row of 5 removes member 5, not another.
    f.ListBox1->SetSelected(2, true);
    f.RemoveSelected(nullptr);
    EXPECT_EQ(Rows(f), (std::vector<WORD> {3, 60000}));
}

// Runs of selected members move by one place; a run at the edge stays.
TEST_F(BlockDlgTest, MoveUpAndDownRuns)
{
    struct Case {
        bool bUp;
        std::vector<int> aSelected;
        std::vector<WORD> aOrder;
    } aCases[] = {
        {true, {2, 3}, {1, 3, 4, 2, 5}},
        {true, {0, 1, 3}, {1, 2, 4, 3, 5}},
        {true, {0, 1, 2, 3, 4}, {1, 2, 3, 4, 5}},
        {false, {1, 2}, {1, 4, 2, 3, 5}},
        {false, {1, 3, 4}, {1, 3, 2, 4, 5}},
    };
    for (const Case& c : aCases) {
        TModiBk e(nullptr);
        e.LoadBlock(-1);
        for (WORD r = 1; r <= 5; r++)
            e.AddMember(Item(0, r));
        for (int i : c.aSelected)
            e.ListBox1->SetSelected(i, true);
        c.bUp ? e.MoveUp(nullptr) : e.MoveDown(nullptr);
        EXPECT_EQ(Rows(e), c.aOrder);
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(e.ListBox1->Items()->Get(i), std::string(GetNameRow(STKPTR(0, 0, c.aOrder[size_t(i)]))->m_szName));
        // The selection moved with the members.
        for (int i = 0; i < 5; i++) {
            const WORD r = c.aOrder[size_t(i)];
            const bool bWas = std::find(c.aSelected.begin(), c.aSelected.end(), r - 1) != c.aSelected.end();
            EXPECT_EQ(e.ListBox1->Selected(i), bWas) << i;
        }
    }
}

// OK: an empty list, a name taken by another block (any case), bad characters are refused;
// the block's own name is kept; orders run from 0.
TEST_F(BlockDlgTest, AcceptingNames)
{
    BlockRecord* pOther = UserBlock("Tech", {1});
    BlockRecord* pMine = UserBlock("mine", {2, 3});
    ASSERT_TRUE(pOther && pMine);
    CMsgBoxRecorder boxes;
    struct Case {
        std::string sName;
        bool bEmpty;
        const char* szMessage;
    } aCases[] = {
        {"x", true, "请先选择商品。  "},
        {"tECH", false, "板块“tECH”已存在，请使用其它的板块名称。  "},
        {"a=b", false, "板块名称不能含有“=”、“[”或“]”。  "},
        {"[a]", false, "板块名称不能含有“=”、“[”或“]”。  "},
        {"mine", false, nullptr},
        {"MINE2", false, nullptr},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.sName);
        TModiBk e(nullptr);
        e.LoadBlock(pMine->m_uId);
        if (c.bEmpty)
            e.RemoveAll(nullptr);
        else
            e.AddMember(Item(1, 2));
        e.Edit1->SetText(c.sName);
        boxes.m_aCalls.clear();
        e.Button5Click(nullptr);
        if (c.szMessage) {
            ASSERT_EQ(boxes.m_aCalls.size(), 1u);
            EXPECT_EQ(boxes.m_aCalls[0].sText, c.szMessage);
            EXPECT_FALSE(e.m_bAccepted);
            EXPECT_EQ(e.Edit1->Text(), c.sName);
        } else {
            EXPECT_TRUE(boxes.m_aCalls.empty());
            EXPECT_TRUE(e.m_bAccepted);
            EXPECT_EQ(BlockNameOf(e.m_Block), c.sName);
            ASSERT_EQ(e.m_nMembers, 3);
            for (int i = 0; i < 3; i++)
                EXPECT_EQ(e.m_pMembers[i].m_uOrder, i);
        }
    }
}

// The chooser's modes, deleting the only block, and a new block through the editor.
TEST_F(BlockDlgTest, ChooserModesDeleteAndNew)
{
    ASSERT_NE(Parts().m_pfnMakeEdtBlk, nullptr);
    {
        std::unique_ptr<TEdtBlk> d(MakeEdtBlk(nullptr, *m_pTerminal, BLOCK_MARKET, BLOCK_USER, 0));
        EXPECT_FALSE(d->Button3->Visible());
        EXPECT_EQ(d->Caption(), GBK("选择板块"));
        EXPECT_GT(d->ListBox1->Count(), 1);
    }
    BlockRecord* b = UserBlock("only", {1, 2});
    ASSERT_NE(b, nullptr);
    const WORD uId = b->m_uId;
    auto* d = dynamic_cast<TBlockChooser*>(MakeEdtBlk(nullptr, *m_pTerminal, BLOCK_MARKET, BLOCK_USER, 1));
    ASSERT_NE(d, nullptr);
    std::unique_ptr<TEdtBlk> owner(d);
    EXPECT_EQ(d->Caption(), GBK("编辑板块"));
    ASSERT_EQ(d->ListBox1->Count(), 1); // user blocks only
    d->Show();
    ProcessMessages();
    SaveTextViewShot(d, "block-chooser.png");
    {
        CMsgBoxRecorder boxes(IDYES);
        d->Button5Click(nullptr);
        ASSERT_EQ(boxes.m_aCalls.size(), 1u);
        EXPECT_EQ(boxes.m_aCalls[0].sText, "确实要删除选中的板块吗？  ");
    }
    EXPECT_EQ(d->ListBox1->Count(), 0);
    EXPECT_EQ(d->ListBox1->ItemIndex(), -1);
    EXPECT_FALSE(g_Blocks[uId].m_bUsed);
    BlockGroupRecord* g = FindUserBlockGroup();
    for (int k = 0; k < g->m_uBlockCount; k++)
        EXPECT_NE(g->m_auBlockIds[k], uId);
    d->OkClick(nullptr);
    EXPECT_EQ(d->m_bConfirmed, 0);
    EXPECT_EQ(d->ModalResult(), mrOk);
    d->SetModalResult(0);

    // New: the editor opens, takes two members and a name; the block joins the user group.
    const int nGroup = g->m_uBlockCount;
    Soon([] {
        ASSERT_NE(g_pModiBk, nullptr);
        g_pModiBk->AddMember(Item(0, 6));
        g_pModiBk->AddMember(Item(1, 1));
        g_pModiBk->Edit1->SetText("fresh");
        PressDialogButton(*g_pModiBk, g_pModiBk->Button5);
    });
    d->Button3Click(nullptr);
    ASSERT_EQ(d->ListBox1->Count(), 1);
    EXPECT_EQ(d->ListBox1->Items()->Get(0), "fresh");
    EXPECT_EQ(d->ListBox1->ItemIndex(), 0);
    const BlockRecord* pNew = FindBlockByName("fresh");
    ASSERT_NE(pNew, nullptr);
    EXPECT_EQ(pNew->m_uKind, BLOCK_USER);
    ASSERT_EQ(pNew->m_uCount, 2);
    EXPECT_EQ(pNew->m_pItems[1].m_uMarket, 1);
    EXPECT_EQ(pNew->m_pItems[1].m_uOrder, 1);
    ASSERT_EQ(g->m_uBlockCount, nGroup + 1);
    EXPECT_EQ(g->m_auBlockIds[nGroup], pNew->m_uId);
    EXPECT_EQ(pNew->m_uSubIndex, nGroup);
    // A double click in mode 1 edits: Cancel in the editor changes nothing.
    Soon([] {
        ASSERT_NE(g_pModiBk, nullptr);
        g_pModiBk->RemoveAll(nullptr);
        PressDialogButton(*g_pModiBk, g_pModiBk->Button6);
    });
    d->ListBox1DblClick(nullptr);
    EXPECT_EQ(pNew->m_uCount, 2);
    EXPECT_EQ(d->ModalResult(), 0);
}

// Names the blocks file cannot keep apart are refused at the editor's OK: the file's own
// section, another block's name in another case or with blanks around it, a blank name. What
// is accepted is saved trimmed; after a reload every block holds its members.
TEST_F(BlockDlgTest, NamesTheBlocksFileCannotKeepApartAreRefused)
{
    BlockRecord* pMine = UserBlock("Mine", {1, 2});
    BlockRecord* pOther = UserBlock("Other", {3});
    ASSERT_TRUE(pMine && pOther);
    ASSERT_TRUE(SaveUserBlocks());
    auto userBlocks = [] {
        int n = 0;
        for (int i = 0; i < g_nBlocks; i++)
            n += g_Blocks[i].m_bUsed && g_Blocks[i].m_uKind == BLOCK_USER;
        return n;
    };
    const int nUser = userBlocks();
    auto* d = dynamic_cast<TBlockChooser*>(MakeEdtBlk(nullptr, *m_pTerminal, BLOCK_USER, BLOCK_USER, 1));
    ASSERT_NE(d, nullptr);
    std::unique_ptr<TEdtBlk> owner(d);
    const int nListed = d->ListBox1->Count();
    struct Case {
        const char* szName;
        const char* szMessage; // null: accepted
    } aCases[] = {
        {"FileInfo", "“FileInfo”是板块文件保留的名称，请使用其它的板块名称。  "},
        {" fileINFO ", "“fileINFO”是板块文件保留的名称，请使用其它的板块名称。  "},
        {"Mine ", "板块“Mine”已存在，请使用其它的板块名称。  "},
        {" MINE", "板块“MINE”已存在，请使用其它的板块名称。  "},
        {"   ", "板块名称不能为空。  "},
        {"", "板块名称不能为空。  "},
        {";Mine", "板块名称不能以“;”开头。  "},
        {" Fresh ", nullptr},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szName);
        CMsgBoxRecorder boxes;
        bool bAccepted = false;
        Soon([&] {
            ASSERT_NE(g_pModiBk, nullptr);
            g_pModiBk->AddMember(Item(0, 7));
            g_pModiBk->AddMember(Item(1, 2));
            bAccepted = ConfirmName(c.szName);
        });
        d->Button3Click(nullptr);
        EXPECT_EQ(bAccepted, c.szMessage == nullptr);
        EXPECT_EQ(boxes.Texts(), BoxTexts(c.szMessage));
        if (c.szMessage) {
            EXPECT_EQ(d->ListBox1->Count(), nListed);
        } else {
            EXPECT_EQ(d->ListBox1->Items()->Get(d->ListBox1->Count() - 1), "Fresh");
        }
    }

    RebuildBlocks();
    const struct {
        const char* szName;
        std::vector<std::string> aItems;
    } aKept[] = {
        {"Mine", {"0:1", "0:2"}},
        {"Other", {"0:3"}},
        {"Fresh", {"0:7", "1:2"}},
    };
    EXPECT_EQ(userBlocks(), nUser + 1);
    for (const auto& k : aKept) {
        SCOPED_TRACE(k.szName);
        const BlockRecord* b = FindBlockByName(k.szName);
        ASSERT_NE(b, nullptr);
        std::vector<std::string> aItems;
        for (int i = 0; i < b->m_uCount; i++)
            aItems.push_back(std::to_string(b->m_pItems[i].m_uMarket) + ":" + std::to_string(b->m_pItems[i].m_uRow));
        EXPECT_EQ(aItems, k.aItems);
    }
}

// The user file holds more sections than the block slots left: the last ones get no block, and
// every save of the editor writes them back as they were, until the user names a block like
// one of them: that block replaces the section, once, and deleting it brings the section back
// no more.
TEST_F(BlockDlgTest, SectionsWithoutASlotStayUntilABlockTakesTheirName)
{
    const std::string sFile = std::string(g_szUserPath) + "blocks.ini";
    const int nSlotted = MAX_BLOCKS - g_nBlocks + int(FindUserBlockGroup()->m_uBlockCount);
    std::string sText = "[FileInfo]\r\nVersion=1\r\n";
    for (int i = 0; i < nSlotted; i++)
        sText += "[B" + std::to_string(i) + "]\r\nI1=SH 000002\r\n";
    sText += "[K0]\r\nI1=SH 000003\r\n[K1]\r\nI1=SH 000004\r\nI2=SZ 100001\r\n[K2]\r\nI1=SZ 100002\r\n";
    PutFile(NativePath(sFile.c_str()), sText);
    RebuildBlocks();
    ASSERT_EQ(g_nBlocks, MAX_BLOCKS);
    ASSERT_NE(FindBlockByName(("B" + std::to_string(nSlotted - 1)).c_str()), nullptr);
    ASSERT_EQ(FindBlockByName("K0"), nullptr);

    // The file's sections of the name and the value of one key of the first.
    auto sections = [&](const char* szName) {
        const std::string sBytes = TakeFile(NativePath(sFile.c_str()));
        int n = 0;
        for (size_t at = 0; (at = sBytes.find(std::string("[") + szName + "]", at)) != std::string::npos; at++)
            n++;
        return n;
    };
    auto value = [&](const char* szName, const char* szKey) {
        char sz[64];
        GetPrivateProfileString(szName, szKey, "(none)", sz, sizeof sz, sFile.c_str());
        return std::string(sz);
    };
    auto* d = dynamic_cast<TBlockChooser*>(MakeEdtBlk(nullptr, *m_pTerminal, BLOCK_USER, BLOCK_USER, 1));
    ASSERT_NE(d, nullptr);
    std::unique_ptr<TEdtBlk> owner(d);
    auto select = [&](const char* szName) {
        for (int i = 0; i < d->ListBox1->Count(); i++)
            if (d->ListBox1->Items()->Get(i) == szName) {
                d->ListBox1->SetItemIndex(i);
                return true;
            }
        return false;
    };
    auto remove = [&](const char* szName) {
        ASSERT_TRUE(select(szName)) << szName;
        CMsgBoxRecorder boxes(IDYES);
        d->Button5Click(nullptr);
        EXPECT_EQ(boxes.m_aCalls.size(), 1u);
    };
    auto edit = [&](const char* szName, WORD wRow) {
        Soon([=] {
            ASSERT_NE(g_pModiBk, nullptr);
            g_pModiBk->AddMember(Item(0, wRow));
            g_pModiBk->Edit1->SetText(szName);
            PressDialogButton(*g_pModiBk, g_pModiBk->Button5);
        });
    };

    // A deleted block frees a slot; the sections without one are written again as they were.
    remove("B0");
    EXPECT_EQ(sections("B0"), 0);
    EXPECT_EQ(value("K0", "I1"), "SH 000003");
    EXPECT_EQ(value("K1", "I2"), "SZ 100001");
    EXPECT_EQ(value("K2", "I1"), "SZ 100002");

    // A new block named as a section without a slot: the block is written, once.
    edit("K1", 7);
    d->Button3Click(nullptr);
    ASSERT_NE(FindBlockByName("K1"), nullptr);
    EXPECT_EQ(sections("K1"), 1);
    EXPECT_EQ(value("K1", "I1"), "SH 000007");
    EXPECT_EQ(value("K1", "I2"), "(none)");
    // Deleted, it takes the section with it.
    remove("K1");
    EXPECT_EQ(sections("K1"), 0);

    // A block renamed like one: the same.
    ASSERT_TRUE(select("B1"));
    edit("K2", 8);
    d->Button4Click(nullptr);
    EXPECT_EQ(sections("B1"), 0);
    EXPECT_EQ(sections("K2"), 1);
    EXPECT_EQ(value("K2", "I1"), "SH 000002");
    EXPECT_EQ(value("K2", "I2"), "SH 000008");
    EXPECT_EQ(value("K0", "I1"), "SH 000003");

    // Read again, every section has its block.
    RebuildBlocks();
    EXPECT_EQ(FindBlockByName("K1"), nullptr);
    for (const char* szName : {"K0", "K2", "B2"})
        EXPECT_NE(FindBlockByName(szName), nullptr) << szName;
    EXPECT_EQ(sections("K0"), 1);
}

// A block the blocks file holds under a name the editor would refuse today (an older version
// stored it) keeps its name through "修改" and takes new members; a changed name is checked,
// and a kept name is still held apart from the other blocks.
TEST_F(BlockDlgTest, ABlockKeepsTheNameAnOlderVersionGaveIt)
{
    ASSERT_NE(UserBlock(";old", {1, 2}), nullptr);
    ASSERT_TRUE(SaveUserBlocks());
    RebuildBlocks();
    ASSERT_NE(FindBlockByName(";old"), nullptr) << "the blocks file should hold the block";
    auto* d = dynamic_cast<TBlockChooser*>(MakeEdtBlk(nullptr, *m_pTerminal, BLOCK_USER, BLOCK_USER, 1));
    ASSERT_NE(d, nullptr);
    std::unique_ptr<TEdtBlk> owner(d);
    auto rowOf = [&](const std::string& sName) {
        for (int i = 0; i < d->ListBox1->Count(); i++)
            if (d->ListBox1->Items()->Get(i) == sName)
                return i;
        return -1;
    };
    struct Case {
        const char* szName; // typed over the block's name
        const char* szMessage; // null: accepted
    } aCases[] = {
        {";older", "板块名称不能以“;”开头。  "},
        {";old", nullptr},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szName);
        d->ListBox1->SetItemIndex(rowOf(";old"));
        ASSERT_GE(d->ListBox1->ItemIndex(), 0);
        CMsgBoxRecorder boxes;
        bool bAccepted = false;
        Soon([&] {
            ASSERT_NE(g_pModiBk, nullptr);
            EXPECT_EQ(g_pModiBk->Edit1->Text(), ";old");
            g_pModiBk->AddMember(Item(1, 2));
            bAccepted = ConfirmName(c.szName);
        });
        d->Button4Click(nullptr);
        EXPECT_EQ(bAccepted, c.szMessage == nullptr);
        EXPECT_EQ(boxes.Texts(), BoxTexts(c.szMessage));
    }
    RebuildBlocks();
    const BlockRecord* b = FindBlockByName(";old");
    ASSERT_NE(b, nullptr);
    std::vector<std::string> aItems;
    for (int i = 0; i < b->m_uCount; i++)
        aItems.push_back(std::to_string(b->m_pItems[i].m_uMarket) + ":" + std::to_string(b->m_pItems[i].m_uRow));
    EXPECT_EQ(aItems, (std::vector<std::string>{"0:1", "0:2", "1:2"}));

    // Two blocks whose names the file would not keep apart: the kept name is refused.
    BlockRecord* pUpper = UserBlock("Pair", {3});
    ASSERT_TRUE(pUpper && UserBlock("PAIR", {4}));
    TModiBk e(nullptr);
    e.LoadBlock(pUpper->m_uId);
    e.AddMember(Item(1, 2));
    CMsgBoxRecorder boxes;
    e.Button5Click(nullptr);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "板块“Pair”已存在，请使用其它的板块名称。  ");
    EXPECT_FALSE(e.m_bAccepted);
}

} // namespace
