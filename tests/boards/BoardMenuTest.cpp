// The quote board's menu on a board over the cached markets: which items it offers for which
// block, their captions from the hot keys, and what each item does to the board, its block,
// the hidden codes, the alarms and its properties.
#include "boards/BoardFixture.h"

#include "client/boards/AdjTitle.h"
#include "client/boards/BlockDlg.h"
#include "client/shell/Alarm.h"
#include "client/shell/EdtBlk.h"
#include "client/shell/PaneMessages.h"
#include "client/shell/QuoteOptionDlg.h"
#include "client/shell/Registry.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/HotKey.h"
#include "support/FormInput.h"
#include "support/MsgBoxRecorder.h"
#include "support/TempFolder.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <tuple>

namespace {

std::vector<std::pair<int, int>> Members(const BlockRecord* p)
{
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < p->m_uCount; i++)
        v.emplace_back(p->m_pItems[i].m_uMarket, p->m_pItems[i].m_uRow);
    return v;
}

// The newest dialog of the kind the board owns: the one its menu item has open.
template <class T>
T* OpenDialog(TComponent* pOwner)
{
    for (int i = pOwner->ComponentCount() - 1; i >= 0; i--)
        if (auto* p = dynamic_cast<T*>(pOwner->Components(i)))
            return p;
    return nullptr;
}

bool OrdersAreIndexes(const BlockRecord* p)
{
    for (int i = 0; i < p->m_uCount; i++)
        if (p->m_pItems[i].m_uOrder != i)
            return false;
    return true;
}

} // namespace

class BoardMenuTest : public BoardTest {
protected:
    void TearDown() override
    {
        std::memcpy(HotKeyTable, m_aSavedKeys, sizeof HotKeyTable);
        Parts() = m_savedParts;
        BoardTest::TearDown();
    }

    // A board on the user block "mine" (rows 4, 9 and 2 of market 0), saved with the user block
    // "other" (row 3 of market 1).
    TReport* OpenBesideAnotherBlock(BlockRecord** ppMine, BlockRecord** ppOther)
    {
        TReport* pBoard = OpenOnUserBlock(ppMine, {{0, 4}, {0, 9}, {0, 2}});
        *ppOther = SavedUserBlock("other", {{1, 3}});
        const bool bSaved = SaveUserBlocks();
        EXPECT_TRUE(pBoard && *ppOther && bSaved);
        return pBoard && *ppOther && bSaved ? pBoard : nullptr;
    }

    // A user block that is saved with the user's blocks (a member of the user group).
    BlockRecord* SavedUserBlock(const char* szName, const std::vector<std::pair<int, int>>& members)
    {
        BlockRecord* b = UserBlock(szName, members);
        BlockGroupRecord* g = FindUserBlockGroup();
        EXPECT_TRUE(g && b);
        if (!g || !b)
            return nullptr;
        b->m_uGroup = g->m_uIndex;
        b->m_uSubIndex = g->m_uBlockCount;
        g->m_auBlockIds[g->m_uBlockCount++] = b->m_uId;
        return b;
    }

    static void Popup(TReport* p) { p->PopupMenu1->OnPopup(p->PopupMenu1); }

    // A board showing a user block of the members, its first row selected.
    TReport* OpenOnUserBlock(BlockRecord** ppBlock, const std::vector<std::pair<int, int>>& members)
    {
        *ppBlock = SavedUserBlock("mine", members);
        TReport* pBoard = OpenBoard();
        if (pBoard && *ppBlock) {
            EXPECT_TRUE(pBoard->AddBlockTab((*ppBlock)->m_uId));
        }
        return pBoard;
    }

    std::string HiddenList(const char* szBlock) const
    {
        char sz[4200] = {};
        GetPrivateProfileString("Hide", szBlock, "", sz, sizeof sz, (std::string(g_szUserPath) + "HideCode.ini").c_str());
        return sz;
    }

    HotKeyEntry m_aSavedKeys[HOTKEY_SLOTS] = {};
    PartRegistry m_savedParts;

    void SetUp() override
    {
        BoardTest::SetUp();
        std::memcpy(m_aSavedKeys, HotKeyTable, sizeof HotKeyTable);
        m_savedParts = Parts();
    }
};

TEST_F(BoardMenuTest, ItemsOfferedFollowTheBlockKindAndTheUserBlocks)
{
    BlockRecord* pA = UserBlock("alpha", {{0, 3}});
    BlockRecord* pB = UserBlock("beta", {});
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    struct Case {
        int iBlock; // -1 the first user block
        bool bDelete, bHide;
    };
    for (const Case& c : {Case {0, false, true}, Case {-1, true, false}, Case {2, false, true}}) {
        const WORD id = c.iBlock < 0 ? pA->m_uId : WORD(c.iBlock);
        ASSERT_TRUE(pBoard->AddBlockTab(id));
        Popup(pBoard);
        EXPECT_EQ(pBoard->N9->Visible(), c.bDelete) << id;
        EXPECT_EQ(pBoard->H1->Visible(), c.bHide) << id;
        EXPECT_EQ(pBoard->W1->Visible(), c.bHide) << id;
    }
    // 加入自选 lists the user blocks in slot order, tagged with their ids, afresh each time.
    Popup(pBoard);
    Popup(pBoard);
    ASSERT_EQ(pBoard->A1->Count(), 2);
    EXPECT_EQ(pBoard->A1->Items(0)->Caption(), "alpha");
    EXPECT_EQ(pBoard->A1->Items(0)->Tag, pA->m_uId);
    EXPECT_EQ(pBoard->A1->Items(1)->Tag, pB->m_uId);
    // Closing a tab needs a second one.
    EXPECT_TRUE(pBoard->N3->Enabled());
    while (pBoard->m_nTabs > 1)
        pBoard->N3Click(nullptr);
    Popup(pBoard);
    EXPECT_FALSE(pBoard->N3->Enabled());
}

TEST_F(BoardMenuTest, CaptionsFollowTheHotKeys)
{
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    struct Case {
        uint32_t uKeys;
        const char* szChars;
        const char* szCaption; // of 添加板块 (command 63)
    };
    for (const Case& c : {Case {HK_CTRL, "M", "添加板块      CTRL+M"}, Case {HK_CTRL | HK_ALT | HK_ENTER, "", "添加板块      CTRL+ALT"},
                          Case {HK_ENTER, "", "添加板块      ENTER"}, Case {HK_ENTER, "63", "添加板块      63"},
                          Case {HK_SHIFT | 0x2000000, "", "添加板块      SHIFT+F9"}}) {
        HotKeyEntry& e = HotKeyTable[62];
        e.m_uKeys = c.uKeys;
        std::snprintf(e.m_szChars, sizeof e.m_szChars, "%s", c.szChars);
        pBoard->UpdateHotkeyCaptions();
        EXPECT_EQ(GbkToUtf8(pBoard->N1->Caption()), c.szCaption);
    }
    // 加入预警 keeps its own caption without a key, takes the key's when there is one.
    HotKeyTable[80].m_uKeys = 0;
    HotKeyTable[80].m_szChars[0] = 0;
    pBoard->UpdateHotkeyCaptions();
    EXPECT_EQ(GbkToUtf8(pBoard->N8->Caption()), "加入预警(&A)");
    HotKeyTable[80].m_uKeys = HK_ALT;
    std::snprintf(HotKeyTable[80].m_szChars, sizeof HotKeyTable[80].m_szChars, "A");
    pBoard->UpdateHotkeyCaptions();
    EXPECT_EQ(GbkToUtf8(pBoard->N8->Caption()), "加入预警      ALT+A");
}

TEST_F(BoardMenuTest, ViewItemsTurnThePaneIntoTheChartOrTheNewsOfTheSelectedRow)
{
    struct Case {
        TMenuItem* TReport::*pItem;
        int iType;
    };
    for (const Case& c : {Case {&TReport::T1, VIEW_REND}, Case {&TReport::M1, VIEW_REND}, Case {&TReport::KK1, VIEW_TECH},
                          Case {&TReport::N6, VIEW_MSG}}) {
        TReport* pBoard = OpenBoard();
        ASSERT_NE(pBoard, nullptr);
        Key(pBoard, VK_DOWN);
        Key(pBoard, VK_DOWN);
        const STKPTR chosen = pBoard->Stock();
        EXPECT_EQ(chosen.m_wRow, pBoard->RowAt(2).m_wRow);
        (pBoard->*c.pItem)->Click();
        ProcessMessages();
        TMultiViewChild* pPane = m_pPage->m_Panes.at(0);
        EXPECT_EQ(pPane->m_Attr.m_nType, c.iType);
        EXPECT_TRUE(pPane->Stock() == chosen);
        ClosePage();
    }
}

TEST_F(BoardMenuTest, AddingToAUserBlockAppendsOnceSavesAndLeavesFullAndSystemBlocksAlone)
{
    BlockRecord* pMine = SavedUserBlock("mine", {{0, 8}});
    BlockRecord* pFull = SavedUserBlock("full", {});
    for (int i = 0; i < MAX_BLOCK_ITEMS; i++)
        pFull->m_pItems[i] = {1, 1, WORD(i % 20), WORD(i), 0, 0};
    pFull->m_uCount = MAX_BLOCK_ITEMS;
    ASSERT_TRUE(SaveUserBlocks());
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    Key(pBoard, VK_DOWN); // row 1 of market 0
    Popup(pBoard);
    ASSERT_EQ(pBoard->A1->Count(), 2);
    pBoard->A1->Items(0)->Click();
    pBoard->A1->Items(0)->Click();
    EXPECT_EQ(Members(pMine), (std::vector<std::pair<int, int>> {{0, 8}, {0, 1}}));
    EXPECT_TRUE(OrdersAreIndexes(pMine));
    pBoard->A1->Items(1)->Click();
    EXPECT_EQ(pFull->m_uCount, MAX_BLOCK_ITEMS);
    // Market 2's block is a system block: it never takes a member.
    const int nBefore = g_Blocks[2].m_uCount;
    pBoard->AddSelectedToBlock(2);
    EXPECT_EQ(g_Blocks[2].m_uCount, nBefore);
    // The saved blocks hold the new member.
    m_pBlocks.reset();
    m_pBlocks = std::make_unique<TBlockGroup>();
    const BlockRecord* pRead = FindBlockByName("mine");
    ASSERT_NE(pRead, nullptr);
    EXPECT_EQ(Members(pRead), (std::vector<std::pair<int, int>> {{0, 8}, {0, 1}}));
}

// A save of the user's blocks that fails is told once for each action, with the file's full
// path: from the board's menu (add, delete) and from the block chooser (new, edit, delete). A
// file kept as it is, because nothing in it could be read, is told as such.
TEST_F(BoardMenuTest, AFailedSaveOfTheUserBlocksIsToldOnceForEachAction)
{
    BlockRecord *pMine = nullptr, *pOther = nullptr;
    TReport* pBoard = OpenBesideAnotherBlock(&pMine, &pOther);
    ASSERT_NE(pBoard, nullptr);
    const std::string sFile = FindUserBlockGroup()->m_szFile;
    const std::string sNative = NativePath(sFile.c_str());
    auto told = [&](const char* szWhy) {
        return szWhy + GbkToUtf8(ShownPath(sFile.c_str())) + "\n请检查用户目录是否可写、磁盘是否已满。  ";
    };
    // A folder in the file's place: nothing can read it or write over it, whoever runs.
    std::filesystem::remove(sNative);
    std::filesystem::create_directories(sNative + "/keep");

    std::unique_ptr<TEdtBlk> owner(MakeEdtBlk(nullptr, *m_pTerminal, BLOCK_USER, BLOCK_USER, 1));
    auto* pChooser = dynamic_cast<TBlockChooser*>(owner.get());
    ASSERT_NE(pChooser, nullptr);
    auto edit = [&](const char* szName) {
        Soon([szName] {
            ASSERT_NE(g_pModiBk, nullptr);
            BlockItem item {};
            item.m_uRow = 11;
            g_pModiBk->AddMember(item);
            if (szName)
                g_pModiBk->Edit1->SetText(szName);
            PressDialogButton(*g_pModiBk, g_pModiBk->Button5);
        });
    };
    auto choose = [&](const BlockRecord* p) { pChooser->ListBox1->SetItemIndex(pChooser->RowOfBlock(p->m_uId)); };
    const struct {
        const char* szAction;
        std::function<void()> fnRun;
        size_t nAsked; // questions before the failure
    } aCases[] = {
        {"board: add", [&] {
             Popup(pBoard);
             for (int i = 0; i < pBoard->A1->Count(); i++)
                 if (pBoard->A1->Items(i)->Tag == pOther->m_uId)
                     pBoard->A1->Items(i)->Click();
         }, 0},
        {"board: delete", [&] { pBoard->N9Click(nullptr); }, 0},
        {"chooser: new", [&] { edit("fresh"); pChooser->Button3Click(nullptr); }, 0},
        {"chooser: edit", [&] { choose(pOther); edit(nullptr); pChooser->Button4Click(nullptr); }, 0},
        {"chooser: delete", [&] { choose(pOther); pChooser->Button5Click(nullptr); }, 1},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.szAction);
        CMsgBoxRecorder boxes(IDYES);
        c.fnRun();
        ASSERT_EQ(boxes.m_aCalls.size(), c.nAsked + 1);
        EXPECT_EQ(boxes.m_aCalls.back().sText, told("用户板块无法保存："));
        EXPECT_EQ(boxes.m_aCalls.back().sCaption, "错误");
    }
    EXPECT_EQ(pMine->m_uCount, 2) << "the board's change stays in memory";

    // Nothing in it could be read: the file is left as it is, and the user is told why.
    std::filesystem::remove_all(sNative);
    const std::string sUnread = "[FileInfo]\r\n[mine]\r\nI1=SH 600000\r\n";
    PutFile(sNative, sUnread);
    ClosePage();
    RebuildBlocks();
    CMsgBoxRecorder boxes;
    edit("again");
    pChooser->Button3Click(nullptr);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, told("用户板块文件无法识别，为免覆盖其中的板块，没有保存："));
    EXPECT_EQ(TakeFile(sNative), sUnread);
}

// The board's boxes that tell of a failed save run with the modal flag up, as its other
// boxes do: a hot key pressed meanwhile must not replace (and free) the board, which goes on
// with its rows once the box is closed.
TEST_F(BoardMenuTest, ASaveFailureBoxHoldsTheHotKeysOff)
{
    BlockRecord *pMine = nullptr, *pOther = nullptr;
    TReport* pBoard = OpenBesideAnotherBlock(&pMine, &pOther);
    ASSERT_NE(pBoard, nullptr);
    // Folders in the files' places: nothing can write over them, whoever runs.
    const std::string sBlocks = NativePath(FindUserBlockGroup()->m_szFile);
    const std::string sHidden = NativePath((std::string(g_szUserPath) + "HideCode.ini").c_str());
    for (const std::string& s : {sBlocks, sHidden}) {
        std::filesystem::remove(s);
        std::filesystem::create_directories(s + "/keep");
    }
    std::vector<bool> aModal;
    MessageBoxRecorder fnBoxes = SetMessageBoxRecorder([&](HWND, const std::string&, const std::string&, UINT) {
        aModal.push_back(g_bModalDialog != 0);
        return IDOK;
    });
    const struct {
        const char* szAction;
        std::function<void()> fnRun;
    } aCases[] = {
        {"delete", [&] { pBoard->N9Click(nullptr); }},
        {"add to a user block", [&] { pBoard->AddSelectedToBlock(pOther->m_uId); }},
        {"hide", [&] { pBoard->AddBlockTab(0); pBoard->H1Click(nullptr); }},
        {"show the hidden", [&] { pBoard->W1Click(nullptr); }},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.szAction);
        aModal.clear();
        c.fnRun();
        EXPECT_EQ(aModal, std::vector<bool> {true});
        EXPECT_EQ(g_bModalDialog, 0);
    }
    SetMessageBoxRecorder(fnBoxes);
}

TEST_F(BoardMenuTest, DeleteRemovesTheSelectedRowsInstrumentWhereverTheSortPutIt)
{
    struct Case {
        int iSortColumn;
        bool bDescending;
        int iGridRow;
        bool bByKey;
    };
    for (const Case& c : {Case {0, false, 2, false}, Case {0, true, 1, true}, Case {9, true, 4, false}}) {
        BlockRecord* pBlock = nullptr;
        TReport* pBoard = OpenOnUserBlock(&pBlock, {{0, 4}, {0, 9}, {0, 2}, {1, 7}});
        ASSERT_NE(pBoard, nullptr);
        pBoard->m_bDescending = BYTE(c.bDescending);
        pBoard->m_Attr.m_nSortColumn = c.iSortColumn;
        pBoard->RequestSort();
        pBoard->DrawGrid1->SetRow(c.iGridRow);
        const BOARD_ROW victim = pBoard->RowAt(c.iGridRow - 1);
        std::vector<std::pair<int, int>> expected = Members(pBlock);
        expected.erase(std::find(expected.begin(), expected.end(), std::pair<int, int>(victim.m_byMarket, victim.m_wRow)));
        if (c.bByKey)
            Key(pBoard, VK_DELETE);
        else
            pBoard->N9Click(nullptr);
        EXPECT_EQ(Members(pBlock), expected) << c.iSortColumn;
        EXPECT_TRUE(OrdersAreIndexes(pBlock));
        EXPECT_EQ(pBoard->RowCount(), 3);
        // The row that took its place is selected, or the last one.
        EXPECT_EQ(pBoard->DrawGrid1->Row(), std::min(c.iGridRow, 3));
        ClosePage();
    }
}

TEST_F(BoardMenuTest, DeleteDoesNothingOnAMarketBlock)
{
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    const int n = g_Blocks[0].m_uCount;
    Key(pBoard, VK_DOWN);
    pBoard->N9Click(nullptr);
    Key(pBoard, VK_DELETE);
    EXPECT_EQ(g_Blocks[0].m_uCount, n);
    EXPECT_EQ(pBoard->RowCount(), n);
}

TEST_F(BoardMenuTest, DeleteTellsTheOtherBoardsOfTheBlock)
{
    BlockRecord* pBlock = nullptr;
    TReport* pBoard = OpenOnUserBlock(&pBlock, {{0, 4}, {0, 9}, {0, 2}});
    ASSERT_NE(pBoard, nullptr);
    // A second board in the page on the same block.
    PostMessage(m_pPage->Handle(), UM_PANE_SPLIT_V, 0, reinterpret_cast<LPARAM>(pBoard));
    ProcessMessages();
    ASSERT_EQ(m_pPage->m_Panes.size(), 2u);
    PostMessage(m_pPage->Handle(), UM_PANE_SHOW_BOARD, 0, reinterpret_cast<LPARAM>(m_pPage->m_Panes.at(1)));
    ProcessMessages();
    ProcessMessages();
    auto* pOther = dynamic_cast<TReport*>(m_pPage->m_Panes.at(1));
    ASSERT_NE(pOther, nullptr);
    ASSERT_TRUE(pOther->AddBlockTab(pBlock->m_uId));
    ASSERT_EQ(pOther->RowCount(), 3);
    TMultiViewMain* pSaved = TMFrameAccess::m_pPage(Frame());
    TMFrameAccess::m_pPage(Frame()) = m_pPage;
    pBoard->DrawGrid1->SetRow(2);
    const BOARD_ROW victim = pBoard->RowAt(1);
    pBoard->N9Click(nullptr);
    TMFrameAccess::m_pPage(Frame()) = pSaved;
    EXPECT_EQ(pBlock->m_uCount, 2);
    EXPECT_EQ(pBoard->RowCount(), 2);
    EXPECT_EQ(pOther->RowCount(), 2);
    // The board's instrument is the one now on the selected row, not the deleted one.
    ASSERT_EQ(pBoard->DrawGrid1->Row(), 2);
    const BOARD_ROW now = pBoard->RowAt(1);
    EXPECT_TRUE(pBoard->Stock() == STKPTR(now.m_byMarket, now.m_byClass, now.m_wRow));
    EXPECT_FALSE(pBoard->Stock() == STKPTR(victim.m_byMarket, victim.m_byClass, victim.m_wRow));
}

TEST_F(BoardMenuTest, HidingListsACodeOnceAndShowingAllBringsTheRowsBack)
{
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    const std::string block(g_Blocks[0].m_szName);
    const int n = pBoard->RowCount();
    pBoard->DrawGrid1->SetRow(3);
    pBoard->H1Click(nullptr); // row 2: "000002"
    EXPECT_EQ(HiddenList(block.c_str()), "000002");
    EXPECT_EQ(pBoard->RowCount(), n - 1);
    EXPECT_EQ(pBoard->RowAt(2).m_wRow, 3);
    EXPECT_EQ(pBoard->DrawGrid1->Row(), 3);
    pBoard->H1Click(nullptr); // now row 3
    EXPECT_EQ(HiddenList(block.c_str()), "000002,000003");
    // A code listed already (the list written by hand, the board not reloaded) is not listed
    // twice; the row still leaves the board.
    EXPECT_TRUE(WritePrivateProfileString("Hide", block.c_str(), "000004,000002,000003",
                                          (std::string(g_szUserPath) + "HideCode.ini").c_str()));
    pBoard->H1Click(nullptr);
    EXPECT_EQ(HiddenList(block.c_str()), "000004,000002,000003");
    EXPECT_EQ(pBoard->RowCount(), n - 3);
    // The whole list comes back; the block was never changed.
    EXPECT_EQ(g_Blocks[0].m_uCount, n);
    pBoard->W1Click(nullptr);
    EXPECT_EQ(HiddenList(block.c_str()), "");
    EXPECT_EQ(pBoard->RowCount(), n);
}

TEST_F(BoardMenuTest, AHiddenListNeverGrowsPastItsLimit)
{
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    const std::string block(g_Blocks[0].m_szName);
    // 4090 characters: ",000002" (7 more) would pass 4095.
    const std::string full(4090, 'X');
    EXPECT_TRUE(WritePrivateProfileString("Hide", block.c_str(), full.c_str(), (std::string(g_szUserPath) + "HideCode.ini").c_str()));
    const int n = pBoard->RowCount();
    pBoard->DrawGrid1->SetRow(3);
    pBoard->H1Click(nullptr);
    EXPECT_EQ(HiddenList(block.c_str()), full);
    EXPECT_EQ(pBoard->RowCount(), n - 1);
}

TEST_F(BoardMenuTest, LinkageTogglesThePaneAndClearsTheMainWindowsOption)
{
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    TMFrameAccess::m_Terminal(Frame()).Settings.bLinked = true;
    Frame().MirrorSettings();
    pBoard->m_bLinked = 0;
    pBoard->NSyncClick(nullptr);
    EXPECT_EQ(pBoard->m_bLinked, 1);
    EXPECT_TRUE(TMFrameAccess::N11(Frame())->Checked());
    Popup(pBoard);
    EXPECT_TRUE(pBoard->NSync->Checked());
    pBoard->NSyncClick(nullptr);
    EXPECT_EQ(pBoard->m_bLinked, 0);
    EXPECT_FALSE(TMFrameAccess::N11(Frame())->Checked());
}

TEST_F(BoardMenuTest, PropertiesSetTheWheelFlagsOnOkOnly)
{
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    struct Case {
        uint32_t uBefore;
        int iShown;  // the choice the dialog opens with
        int iChoice; // -1 cancel
        uint32_t uAfter;
    };
    for (const Case& c : {Case {0x1, 0, 1, 0x81}, Case {0x80, 1, 2, 0x100}, Case {0x180, 2, 0, 0}, Case {0x100, 2, -1, 0x100},
                          Case {0x80 | 0x4, 1, 0, 0x4}}) {
        pBoard->m_Attr.m_uProperty = c.uBefore;
        int iShown = -9;
        bool bNarrow = false;
        bool bModal = false;
        Soon([&] {
            bModal = g_bModalDialog != 0; // no hot key may replace the board meanwhile
            TQuoteOptionDlg* d = OpenDialog<TQuoteOptionDlg>(pBoard);
            ASSERT_NE(d, nullptr);
            iShown = d->XPComboBox2->ItemIndex();
            bNarrow = !d->Panel1->Visible() && d->Panel2->Visible() && !d->XPListBox1->Visible();
            if (c.iChoice >= 0) {
                d->XPComboBox2->SetItemIndex(c.iChoice);
                PressDialogButton(*d, d->XPButton1);
            } else {
                PressDialogButton(*d, d->XPButton2);
            }
        });
        pBoard->O1Click(nullptr);
        EXPECT_EQ(iShown, c.iShown) << c.uBefore;
        EXPECT_TRUE(bNarrow);
        EXPECT_TRUE(bModal);
        EXPECT_EQ(g_bModalDialog, 0);
        EXPECT_EQ(pBoard->m_Attr.m_uProperty, c.uAfter) << c.uBefore;
    }
}

TEST_F(BoardMenuTest, AlarmItemRunsTheEditorAndAddsTheEditedAlarm)
{
    static std::vector<std::string> s_captions;
    static bool s_bAccept = true;
    s_captions.clear();
    bool (*pfnEditor)(TComponent*, AlarmData*, const std::string&) = [](TComponent*, AlarmData* p,
                                                                          const std::string& sCaption) {
        s_captions.push_back(GbkToUtf8(sCaption));
        // Every limit comes unset; the editor sets one.
        EXPECT_TRUE(std::isnan(p->fPriceHigh) && std::isnan(p->fPriceLow) && std::isnan(p->fTradeVolume) &&
                    std::isnan(p->fVolume) && std::isnan(p->fAmount));
        p->fPriceHigh = 12.5f;
        return s_bAccept;
    };
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    Key(pBoard, VK_DOWN);
    const STKPTR chosen = pBoard->Stock();

    // Without the alarm object the item does nothing.
    Parts().m_pfnEditAlarm = pfnEditor;
    pBoard->N8Click(nullptr);
    EXPECT_TRUE(s_captions.empty());

    g_pAlarm = new TAlarm();
    ProcessMessages();
    m_notices.clear();
    s_bAccept = false;
    pBoard->N8Click(nullptr);
    EXPECT_EQ(g_pAlarm->m_aAlarms.GetSize(), 0);
    s_bAccept = true;
    pBoard->N8Click(nullptr);
    ProcessMessages();
    ASSERT_EQ(g_pAlarm->m_aAlarms.GetSize(), 1);
    const AlarmData& a = g_pAlarm->m_aAlarms.GetAt(0);
    EXPECT_TRUE(a.stkStock == chosen);
    EXPECT_EQ(a.fPriceHigh, 12.5f);
    EXPECT_TRUE(std::isnan(a.fPriceLow));
    ASSERT_EQ(s_captions.size(), 2u);
    EXPECT_EQ(s_captions[1], "岚湾银行(000001)");
    EXPECT_EQ(std::count_if(m_notices.begin(), m_notices.end(), [](const MSG& m) { return m.message == UM_RESUBSCRIBE; }), 1);

    // A full list takes no more and asks for no new subscription.
    for (int i = 1; i < 100; i++)
        g_pAlarm->AddAlarm(&g_pAlarm->m_aAlarms.GetAt(0));
    m_notices.clear();
    pBoard->N8Click(nullptr);
    ProcessMessages();
    EXPECT_EQ(g_pAlarm->m_aAlarms.GetSize(), 100);
    EXPECT_EQ(std::count_if(m_notices.begin(), m_notices.end(), [](const MSG& m) { return m.message == UM_RESUBSCRIBE; }), 0);

    // The item is offered while the editor is there.
    Popup(pBoard);
    EXPECT_TRUE(pBoard->N8->Enabled());
    Parts().m_pfnEditAlarm = nullptr;
    Popup(pBoard);
    EXPECT_FALSE(pBoard->N8->Enabled());
}

TEST_F(BoardMenuTest, AddBlockAndBlockSettingsRunTheirDialogs)
{
    BlockRecord* pMine = UserBlock("mine", {{0, 4}});
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    Soon([pMine] {
        ASSERT_NE(g_pEdtBlk, nullptr);
        const int r = g_pEdtBlk->RowOfBlock(pMine->m_uId);
        ASSERT_GE(r, 0);
        g_pEdtBlk->ListBox1->SetItemIndex(r);
        PressDialogButton(*g_pEdtBlk, g_pEdtBlk->Button1);
    });
    pBoard->N1->Click();
    EXPECT_EQ(pBoard->m_nTabs, 2);
    EXPECT_EQ(pBoard->CurrentBlock(), pMine);
    EXPECT_EQ(g_bModalDialog, 0);
    // 板块设置 is the main window's block dialog over the user blocks.
    bool bShown = false;
    Soon([&bShown] {
        bShown = g_pEdtBlk && g_pEdtBlk->RowOfBlock(0) < 0;
        if (g_pEdtBlk)
            PressDialogButton(*g_pEdtBlk, g_pEdtBlk->Button2);
    });
    pBoard->N12->Click();
    EXPECT_TRUE(bShown);
}

TEST_F(BoardMenuTest, ColumnEditorFromTheMenuAppliesOnOkOnly)
{
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    const uint32_t nBefore = pBoard->m_Attr.m_uColumns;
    ASSERT_GT(nBefore, 2u);
    const BYTE second = pBoard->m_Attr.m_abColumns[1];
    for (bool bOk : {false, true}) {
        int iTable = -1;
        Soon([&] {
            TAdjTitle* pEditor = OpenDialog<TAdjTitle>(pBoard);
            ASSERT_NE(pEditor, nullptr);
            iTable = pEditor->PageControl1->ActivePageIndex();
            for (int i = 0; i < pEditor->ListBox1->Count(); i++)
                pEditor->ListBox1->SetSelected(i, i == 0);
            pEditor->Button4Click(nullptr);
            PressDialogButton(*pEditor, bOk ? pEditor->Button5 : pEditor->Button2);
        });
        pBoard->N10->Click();
        EXPECT_EQ(iTable, ColumnTableOf(pBoard->CurrentBlock()));
        EXPECT_EQ(pBoard->m_Attr.m_uColumns, bOk ? nBefore - 1 : nBefore);
        EXPECT_EQ(pBoard->m_Attr.m_abColumns[0], bOk ? second : 0);
    }
    // The main window's item 报价栏目 reaches the active board's editor (it says nothing of
    // a missing command).
    CMsgBoxRecorder boxes;
    bool bOpened = false;
    Soon([&bOpened, pBoard] {
        TAdjTitle* pEditor = OpenDialog<TAdjTitle>(pBoard);
        bOpened = pEditor != nullptr;
        if (pEditor)
            PressDialogButton(*pEditor, pEditor->Button2);
    });
    pBoard->MakeActive();
    TMultiViewMain* pSaved = TMFrameAccess::m_pPage(Frame());
    TMFrameAccess::m_pPage(Frame()) = m_pPage;
    TMFrameAccess::MenuItem145(Frame())->Click();
    TMFrameAccess::m_pPage(Frame()) = pSaved;
    EXPECT_TRUE(bOpened);
    EXPECT_TRUE(boxes.m_aCalls.empty());
}
