#include "BoardFixture.h"

#include "client/boards/SelStockDlg.h"
#include "client/shell/MFrame.h"
#include "client/shell/Registry.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "support/FormInput.h"
#include "TextViewShot.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

class SelStockDlgTest : public BoardTest {
protected:
    void TearDown() override
    {
        Application->OnMessage = nullptr;
        g_bModalDialog = 0;
        BoardTest::TearDown();
    }

    // A user block at a position in its group, holding the given members.
    BlockRecord* UserBlock(const char* szName, WORD uPos, const std::vector<STKPTR>& aMembers)
    {
        BlockRecord* b = NewBlock();
        EXPECT_NE(b, nullptr);
        if (!b)
            return nullptr;
        std::snprintf(b->m_szName, sizeof b->m_szName, "%s", szName);
        b->m_uSubIndex = uPos;
        b->m_uCount = WORD(aMembers.size());
        for (size_t i = 0; i < aMembers.size(); i++) {
            b->m_pItems[i] = BlockItem {};
            b->m_pItems[i].m_uMarket = aMembers[i].m_byMarket;
            b->m_pItems[i].m_uRow = aMembers[i].m_wRow;
            b->m_pItems[i].m_uOrder = WORD(i);
        }
        return b;
    }

    static std::string Row(TListBox* p, int i) { return p->Items()->Get(i); }
    static int RowOf(TSelStockDlg& d, const BlockRecord* b)
    {
        for (int i = 0; i < d.m_nBlockRows; i++)
            if (d.m_apBlocks[i] == b)
                return i;
        return -1;
    }
    static QPoint Middle(TListBox* p, int i)
    {
        const RECT r = p->ItemRect(i);
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
};

// The three layouts: which option panels show, where the hint and buttons sit, how tall the form is.
TEST_F(SelStockDlgTest, LayoutsShowTheirPanelsAndShrinkTheForm)
{
    struct Case {
        int iMode;
        bool bAxis, bItem, bCompare;
        int iItemTop, iCompareTop, iLabelTop;
        const char* szShot;
    } aCases[] = {
        {PICK_PLAIN, false, false, false, 282, 304, 8 + 243 + 14, "picker-plain.png"},
        {7, false, false, false, 282, 304, 8 + 243 + 14, nullptr}, // unknown modes are plain
        {PICK_OVERLAY, true, false, false, 282, 304, 260 + 16 + 14, "picker-overlay.png"},
        {PICK_SPREAD, false, true, true, 260, 281, 281 + 16 + 16, "picker-spread.png"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.iMode);
        TSelStockDlg d(nullptr, c.iMode, 0);
        d.Show();
        ProcessMessages();
        EXPECT_EQ(d.Panel3->Visible(), c.bAxis);
        EXPECT_EQ(d.Panel2->Visible(), c.bItem);
        EXPECT_EQ(d.Panel1->Visible(), c.bCompare);
        EXPECT_EQ(d.Panel2->Top(), c.iItemTop);
        EXPECT_EQ(d.Panel1->Top(), c.iCompareTop);
        EXPECT_EQ(d.Label1->Top(), c.iLabelTop);
        EXPECT_EQ(d.Button1->Top(), c.iLabelTop - 4);
        EXPECT_EQ(d.Button2->Top(), c.iLabelTop - 4);
        EXPECT_EQ(d.Height(), d.Button1->Top() + d.Button1->Height() + 40);
        EXPECT_EQ(d.Caption(), GBK("选择商品"));
        // The options start as the form has them at every opening.
        EXPECT_TRUE(d.RadioButton2->Checked());
        EXPECT_TRUE(d.RadioButton7->Checked());
        EXPECT_TRUE(d.RadioButton3->Checked());
        if (c.szShot)
            SaveTextViewShot(&d, c.szShot);
    }
}

// Market blocks by market, then preset and user blocks each by position; no class blocks.
TEST_F(SelStockDlgTest, BlockListOrderAndInitialRow)
{
    BlockRecord* pSecond = UserBlock("second", 1, {STKPTR(0, 0, 3)});
    BlockRecord* pFirst = UserBlock("first", 0, {STKPTR(1, 0, 2)});
    ASSERT_TRUE(pSecond && pFirst);
    TSelStockDlg d(nullptr, PICK_PLAIN, 1);
    ASSERT_GE(g_nMarketCount, 2);
    for (int i = 0; i < g_nMarketCount; i++) {
        const BlockRecord* m = FindMarketBlock(BLOCK_MARKET, WORD(i));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(d.m_apBlocks[i], m);
        EXPECT_EQ(Row(d.ListBox2, i), std::string(m->m_szName));
    }
    int iLastKind = BLOCK_MARKET;
    for (int i = 0; i < d.m_nBlockRows; i++) {
        EXPECT_NE(d.m_apBlocks[i]->m_uKind, BLOCK_CLASS);
        EXPECT_GE(d.m_apBlocks[i]->m_uKind, iLastKind);
        iLastKind = d.m_apBlocks[i]->m_uKind;
    }
    EXPECT_EQ(RowOf(d, pSecond), RowOf(d, pFirst) + 1);
    EXPECT_EQ(d.m_nBlockRows, d.ListBox2->Count());
    // The initial row is selected and its first member taken.
    EXPECT_EQ(d.ListBox2->ItemIndex(), 1);
    EXPECT_EQ(d.m_SelStock, STKPTR(1, 0, g_Blocks[d.m_apBlocks[1]->m_uId].m_pItems[0].m_uRow));
    // Rows outside the list select row 0.
    for (int iRow : {-1, d.m_nBlockRows, 9999}) {
        TSelStockDlg e(nullptr, PICK_PLAIN, iRow);
        EXPECT_EQ(e.ListBox2->ItemIndex(), 0) << iRow;
    }
}

// Another block resets the selection to its first member; a click on a member takes it; an
// empty block keeps the last instrument; OK stays off until there is one.
TEST_F(SelStockDlgTest, ChoosingBlocksAndMembers)
{
    BlockRecord* pEmpty = UserBlock("empty", 0, {});
    BlockRecord* pTwo = UserBlock("two", 1, {STKPTR(2, 0, 4), STKPTR(0, 0, 7)});
    // A member whose instrument left the name table still takes its row.
    BlockRecord* pGone = UserBlock("gone", 2, {STKPTR(1, 0, 60000), STKPTR(1, 0, 5)});
    ASSERT_TRUE(pEmpty && pTwo && pGone);
    TSelStockDlg probe(nullptr, PICK_PLAIN, 0);
    const int iEmpty = RowOf(probe, pEmpty), iTwo = RowOf(probe, pTwo), iGone = RowOf(probe, pGone);
    ASSERT_GE(iEmpty, 0);

    // Opened on the empty block: nothing chosen, OK disabled and refusing.
    TSelStockDlg d(nullptr, PICK_PLAIN, iEmpty);
    d.Show();
    ProcessMessages();
    EXPECT_EQ(d.ListBox1->Count(), 0);
    EXPECT_FALSE(d.m_bHasStock);
    EXPECT_FALSE(d.Button1->Enabled());
    d.Button1Click(nullptr);
    EXPECT_EQ(d.ModalResult(), 0);

    ClickAt(d.ListBox2, Middle(d.ListBox2, iTwo));
    ProcessMessages();
    ASSERT_EQ(d.ListBox1->Count(), 2);
    EXPECT_EQ(Row(d.ListBox1, 1), std::string(GetNameRow(STKPTR(0, 0, 7))->m_szName));
    EXPECT_EQ(d.ListBox1->ItemIndex(), 0);
    EXPECT_EQ(d.m_SelStock, STKPTR(2, 0, 4));
    EXPECT_TRUE(d.Button1->Enabled());
    ClickAt(d.ListBox1, Middle(d.ListBox1, 1));
    ProcessMessages();
    EXPECT_EQ(d.m_SelStock, STKPTR(0, 0, 7));

    // Back to the empty block: the last instrument stays.
    ClickAt(d.ListBox2, Middle(d.ListBox2, iEmpty));
    ProcessMessages();
    EXPECT_EQ(d.ListBox1->Count(), 0);
    EXPECT_EQ(d.m_SelStock, STKPTR(0, 0, 7));
    EXPECT_TRUE(d.Button1->Enabled());

    ClickAt(d.ListBox2, Middle(d.ListBox2, iGone));
    ProcessMessages();
    ASSERT_EQ(d.ListBox1->Count(), 2);
    EXPECT_EQ(Row(d.ListBox1, 0), "?");
    EXPECT_EQ(Row(d.ListBox1, 1), std::string(GetNameRow(STKPTR(1, 0, 5))->m_szName));
    // The missing instrument is never chosen; its neighbour row is its own member.
    EXPECT_EQ(d.m_SelStock, STKPTR(0, 0, 7));
    ClickAt(d.ListBox1, Middle(d.ListBox1, 1));
    ProcessMessages();
    EXPECT_EQ(d.m_SelStock, STKPTR(1, 0, 5));
    SaveTextViewShot(&d, "picker-block.png");
    // A double click on a member confirms.
    MouseDoubleClick(d.ListBox1, Middle(d.ListBox1, 1));
    ProcessMessages();
    EXPECT_EQ(d.ModalResult(), mrOk);
}

// The shell opens the picker through its hook and reads the options back.
TEST_F(SelStockDlgTest, ShellHookReturnsChoiceAndOptions)
{
    ASSERT_NE(Parts().m_pfnPickStock, nullptr);
    BlockRecord* b = UserBlock("pick", 0, {STKPTR(0, 0, 2), STKPTR(1, 0, 3)});
    ASSERT_NE(b, nullptr);
    Soon([&] {
        ASSERT_NE(g_pSelStockDlg, nullptr);
        TSelStockDlg& d = *g_pSelStockDlg;
        const int iRow = RowOf(d, b);
        ClickAt(d.ListBox2, Middle(d.ListBox2, iRow));
        ClickAt(d.ListBox1, Middle(d.ListBox1, 1));
        d.RadioButton4->SetChecked(true);
        d.RadioButton9->SetChecked(true);
        PressDialogButton(d, d.Button1);
    });
    StockPick pick {};
    EXPECT_TRUE(Parts().m_pfnPickStock(nullptr, PICK_SPREAD, 0, &pick));
    EXPECT_EQ(g_pSelStockDlg, nullptr);
    EXPECT_EQ(pick.m_Stock, STKPTR(1, 0, 3));
    EXPECT_EQ(pick.m_nCompare, 1);
    EXPECT_EQ(pick.m_nPriceItem, 1);
    EXPECT_TRUE(pick.m_bRelative);

    Soon([] {
        if (g_pSelStockDlg)
            PressDialogButton(*g_pSelStockDlg, g_pSelStockDlg->Button2);
    });
    EXPECT_FALSE(Parts().m_pfnPickStock(nullptr, PICK_OVERLAY, 0, &pick));
    EXPECT_EQ(g_pSelStockDlg, nullptr);
    // Nothing open: the wizard's choice is not taken.
    ASSERT_NE(Parts().m_pfnPickerTakeStock, nullptr);
    EXPECT_FALSE(Parts().m_pfnPickerTakeStock(STKPTR(0, 0, 1)));
}

// A code typed over the picker opens the wizard; its instrument closes the picker with OK.
TEST_F(SelStockDlgTest, WizardChoiceClosesThePicker)
{
    TMFrame& frame = Frame();
    frame.SetBounds(0, 0, 800, 600);
    frame.OnCreate = nullptr;
    frame.OnShow = nullptr;
    frame.Show();
    ProcessMessages();
    Application->Initialize();
    Application->OnMessage = [&frame](MSG& Msg, bool& Handled) { frame.FilterAppMessage(Msg, Handled); };
    if (!g_pSmartKB)
        g_pSmartKB = MakeSmartKB(&frame);
    const STKPTR target(1, 0, 7);
    const std::string sCode = GetNameRow(target)->m_szCode;
    bool bWizardSeen = false;
    Soon([&] {
        ASSERT_NE(g_pSelStockDlg, nullptr);
        EXPECT_EQ(g_bModalDialog, 0); // the picker leaves typed keys to the filter
        Soon([&] {
            for (int i = 0; i < 3; i++)
                ProcessMessages();
            bWizardSeen = g_pSmartKB->Visible();
            g_pSmartKB->Edit1->SetText(sCode);
            PressKey(g_pSmartKB->Edit1, Qt::Key_Return);
            if (g_pSmartKB->Visible() && g_pSmartKB->ModalResult() == 0)
                g_pSmartKB->SetModalResult(mrCancel);
        });
        PressKey(g_pSelStockDlg->ListBox1, std::toupper(static_cast<unsigned char>(sCode[0])), QString(QChar(sCode[0])));
        ProcessMessages();
        // A picker still open here failed the test; it is left so the test ends.
        if (g_pSelStockDlg && g_pSelStockDlg->ModalResult() == 0)
            g_pSelStockDlg->SetModalResult(mrCancel);
    });
    StockPick pick {};
    const bool bOk = Parts().m_pfnPickStock(&frame, PICK_PLAIN, 0, &pick);
    EXPECT_TRUE(bWizardSeen);
    EXPECT_TRUE(bOk);
    EXPECT_EQ(pick.m_Stock, target);
}

} // namespace
