#include "ShellFixture.h"

#include "client/shell/StockList.h"
#include "client/shell/ViewServices.h"
#include "client/shell/Views.h"
#include "dio/BlockGroup.h"
#include "dio/HotKey.h"
#include "include/EToolTip.h"
#include "platform/forms/Grids.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/win/PlainWnd.h"
#include "platform/win/VirtualKey.h"
#include "support/FormInput.h"
#include "support/MsgBoxRecorder.h"

#include <gtest/gtest.h>

#include <QCursor>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

namespace {

const STKPTR kShown(0, 0, 7); // the instrument every pane starts with

} // namespace

// The main window, shown, with a one-pane page over the cached markets, the blocks and the
// built-in hot keys; the frame's filter is the application's.
class CommandTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        BuildCachedMarkets();
        TUtilData::LoadHotKeys();
        std::memcpy(m_abSavedOrder, g_abCycleOrder, sizeof m_abSavedOrder);
        std::memcpy(m_abSavedShown, g_abCycleShown, sizeof m_abSavedShown);
        TMFrame& frame = Frame();
        frame.m_pGroupTable = new TBlockGroup;
        frame.SetBounds(0, 0, 800, 600);
        // Shown without the start-up and its login.
        frame.OnCreate = nullptr;
        frame.OnShow = nullptr;
        frame.Show();
        frame.m_pPage = new TMultiViewMain(frame.ClientArea, PAGE_OPEN_NEW, nullptr);
        ProcessMessages();
        Application->Initialize();
        Application->OnMessage = [&frame](MSG& Msg, bool& Handled) { frame.FilterAppMessage(Msg, Handled); };
        if (!g_pSmartKB)
            g_pSmartKB = new TSmartKB(&frame);
    }

    void TearDown() override
    {
        Application->OnMessage = nullptr;
        Application->OnHint = nullptr;
        std::memcpy(g_abCycleOrder, m_abSavedOrder, sizeof m_abSavedOrder);
        std::memcpy(g_abCycleShown, m_abSavedShown, sizeof m_abSavedShown);
        g_bModalDialog = 0;
        ShellTest::TearDown();
    }

    TMultiViewMain* Page() { return Frame().m_pPage; }
    TMultiViewChild* Active() { return Page()->ActivePane(); }

    // The active pane's view becomes one of the kind, showing kShown: a board shows market
    // 0's block with the tabs of markets 0 and 1 and kShown's row current; a K-line chart the
    // day period.
    TMultiViewChild* ShowKind(int16_t nType, bool bTick = false)
    {
        VIEW_ATTR_12 r;
        InitDefaultViewAttr(nType, &r);
        r.m_Stock.Set(kShown);
        r.m_uBlockId = 0;
        if (nType == VIEW_REPORT) {
            r.m_uTabs = 2;
            r.m_auTabIds[0] = 0;
            r.m_auTabIds[1] = 1;
        }
        if (nType == VIEW_TECH)
            r.m_byPeriod = CYC_DAY;
        if (bTick)
            r.m_uFlags |= VAF_TICK_MODE;
        TMultiViewChild* v = Page()->ReplaceView(Active()->m_pNode, &r, true);
        if (auto* pBoard = dynamic_cast<TReport*>(v))
            pBoard->DrawGrid1->SetRow(kShown.m_wRow + 1);
        ProcessMessages();
        return v;
    }

    // Every period but the tick chart takes part, in code order.
    static void CycleInCodeOrder()
    {
        for (int i = 0; i < CYC_COUNT; i++) {
            g_abCycleOrder[i] = BYTE(i);
            g_abCycleShown[i] = i != CYC_TICK;
        }
    }

    void Run(int n)
    {
        Frame().RunCommand(int8_t(n));
        // A pane message may post a second one.
        ProcessMessages();
        ProcessMessages();
    }

    BYTE m_abSavedOrder[CYC_COUNT];
    BYTE m_abSavedShown[CYC_COUNT];
};

// Every code from a pane of a given kind: the kind, instrument and stepping list after it,
// and what else the code is to change.
TEST_F(CommandTest, EveryCodeActsOnTheActivePane)
{
    CycleInCodeOrder();
    const int nMarketRows = int(g_apMarkets[0]->m_uStockCount);
    enum List { NO_LIST, BOARD_LIST, ANY_LIST };
    struct CASE {
        int iCode;
        int16_t nBefore;
        bool bTickBefore;
        int16_t nAfter;
        int iTickAfter; // -1: either
        STKPTR stockAfter;
        List list;
        std::function<void(TMFrame&, TMultiViewChild*)> fnCheck;
    };
    const STKPTR shIndex(0, 0, SH_INDEX_ROW), szIndex(1, 0, SZ_INDEX_ROW);
    auto period = [](BYTE by) {
        return [by](TMFrame&, TMultiViewChild* v) { EXPECT_EQ(v->m_Attr.m_byPeriod, by); };
    };
    auto pending = [](const char* sz) {
        return [sz](TMFrame& t, TMultiViewChild*) { EXPECT_EQ(t.m_aPendingCalls.empty() ? std::string() : t.m_aPendingCalls.back(), sz); };
    };
    // The class block as the selected tab: a third one on the board shown before, one
    // appended to the defaults of a new board.
    auto blockTab = [](int iClass, bool bSorted) {
        return [iClass, bSorted](TMFrame&, TMultiViewChild* v) {
            auto* b = dynamic_cast<TReport*>(v);
            ASSERT_NE(b, nullptr);
            const int id = g_nMarketCount + iClass;
            ASSERT_TRUE(FindBlockById(WORD(id)) && FindBlockById(WORD(id))->m_bUsed);
            EXPECT_EQ(int(b->m_Attr.m_uBlockId), id);
            EXPECT_EQ(b->m_Attr.m_auTabIds[b->TabIndex()], id);
            if (b->m_Attr.m_auTabIds[0] == 0 && b->m_Attr.m_auTabIds[1] == 1)
                EXPECT_EQ(b->TabCount(), 3);
            EXPECT_EQ(b->m_Attr.m_nSortColumn, bSorted ? 11 : v->m_Attr.m_nSortColumn);
            if (bSorted)
                EXPECT_EQ(b->m_nPendingSorts, 1);
        };
    };
    auto flag = [](uint32_t uFlag) {
        return [uFlag](TMFrame&, TMultiViewChild* v) { EXPECT_EQ(v->m_Attr.m_uFlags & uFlag, uFlag); };
    };
    auto indexPage = [](int i) {
        return [i](TMFrame&, TMultiViewChild* v) { EXPECT_EQ(dynamic_cast<TDrawView*>(v)->m_nIndexPage, i); };
    };
    auto forwarded = [](TMenuItem* TTechForm::*pItem) {
        return [pItem](TMFrame&, TMultiViewChild* v) {
            auto* k = dynamic_cast<TTechForm*>(v);
            ASSERT_EQ(k->m_aForwarded.size(), 1u);
            EXPECT_EQ(k->m_aForwarded[0], k->*pItem);
        };
    };
    const int c0 = g_apMarkets[0]->m_sInfo.m_wClassCount;
    const CASE cases[] = {
        {1, VIEW_REPORT, false, VIEW_REND, 1, kShown, NO_LIST, nullptr},
        {1, VIEW_REND, false, VIEW_REND, 1, kShown, NO_LIST, nullptr},
        {2, VIEW_REPORT, false, VIEW_TECH, -1, kShown, BOARD_LIST, period(CYC_1MIN)},
        {3, VIEW_REND, false, VIEW_TECH, -1, kShown, NO_LIST, period(CYC_3MIN)},
        {4, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST, period(CYC_5MIN)},
        {8, VIEW_REPORT, false, VIEW_TECH, -1, kShown, BOARD_LIST, period(CYC_120MIN)},
        {10, VIEW_REPORT, false, VIEW_TECH, -1, kShown, BOARD_LIST, period(CYC_DAY)},
        {13, VIEW_TEXT, false, VIEW_TECH, -1, kShown, NO_LIST, period(CYC_QUARTER)},
        {14, VIEW_REPORT, false, VIEW_TECH, -1, kShown, BOARD_LIST, period(CYC_NMIN)},
        {15, VIEW_REPORT, false, VIEW_TECH, -1, kShown, BOARD_LIST, period(CYC_NDAY)},
        {5, VIEW_MSG, false, VIEW_TECH, -1, kShown, NO_LIST, period(CYC_15MIN)},
        {16, VIEW_REPORT, false, VIEW_REPORT, -1, kShown, NO_LIST, blockTab(1, false)},
        {19, VIEW_REND, false, VIEW_REPORT, -1, STKPTR(0, 0, 0), NO_LIST, blockTab(c0 + 1, false)},
        {23, VIEW_REPORT, false, VIEW_REPORT, -1, kShown, NO_LIST, blockTab(2, true)},
        // Market 1 has no class 5: no tab, the board still sorts.
        {27, VIEW_REPORT, false, VIEW_REPORT, -1, kShown, NO_LIST,
         [c0](TMFrame&, TMultiViewChild* v) {
             const BlockRecord* p = FindBlockById(WORD(g_nMarketCount + c0 + 5));
             ASSERT_TRUE(!p || !p->m_bUsed);
             EXPECT_EQ(dynamic_cast<TReport*>(v)->TabCount(), 2);
             EXPECT_EQ(v->m_Attr.m_uBlockId, 0u);
             EXPECT_EQ(v->m_Attr.m_nSortColumn, 11);
         }},
        {28, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST, flag(VAF_DETAIL_SHOWN)},
        {31, VIEW_REND, false, VIEW_REND, 0, kShown, NO_LIST, flag(VAF_DISTRIBUTION_SHOWN)},
        {30, VIEW_REPORT, false, VIEW_REPORT, -1, kShown, NO_LIST, nullptr},
        {77, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST, indexPage(-1)},
        {80, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST, indexPage(1)},
        {32, VIEW_REPORT, false, VIEW_REND, 0, shIndex, NO_LIST, nullptr},
        {35, VIEW_TECH, false, VIEW_REND, 0, szIndex, NO_LIST, nullptr},
        {36, VIEW_REPORT, false, VIEW_REND, 0, kShown, BOARD_LIST, nullptr},
        {37, VIEW_REND, false, VIEW_TECH, -1, kShown, NO_LIST, nullptr},
        {36, VIEW_TEXT, false, VIEW_REND, 0, kShown, NO_LIST, nullptr},
        {36, VIEW_MSG, false, VIEW_MSG, -1, kShown, NO_LIST, nullptr},
        {42, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST, period(CYC_WEEK)},
        {74, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST, period(CYC_60MIN)},
        {43, VIEW_REND, false, VIEW_TECH, -1, kShown, NO_LIST, period(CYC_1MIN)},
        {74, VIEW_REND, true, VIEW_TECH, -1, kShown, NO_LIST, period(CYC_240MIN)},
        {42, VIEW_REPORT, false, VIEW_REPORT, -1, kShown, NO_LIST, nullptr},
        {44, VIEW_REPORT, false, VIEW_MSG, -1, STKPTR(0, 0, 0), NO_LIST, nullptr},
        {46, VIEW_REPORT, false, VIEW_TEXT, -1, kShown, BOARD_LIST, nullptr},
        {47, VIEW_TECH, false, VIEW_TEXT, -1, kShown, NO_LIST, nullptr},
        {46, VIEW_MSG, false, VIEW_MSG, -1, kShown, NO_LIST, nullptr},
        {48, VIEW_REPORT, false, VIEW_REPORT, -1, kShown, NO_LIST, pending("MenuItem142Click")},
        {49, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST, nullptr},
        {50, VIEW_REPORT, false, VIEW_ZQNOTE, -1, STKPTR(0, 0, 0), NO_LIST,
         [](TMFrame&, TMultiViewChild* v) { EXPECT_EQ(v->m_Attr.m_uBlockId, 0u); }},
        {51, VIEW_REND, false, VIEW_ZQNOTE, -1, STKPTR(0, 0, 0), NO_LIST,
         [](TMFrame&, TMultiViewChild* v) { EXPECT_EQ(v->m_Attr.m_uBlockId, 2u); }},
        {52, VIEW_REPORT, false, VIEW_INTESORT, -1, STKPTR(0, 0, 0), NO_LIST,
         [](TMFrame&, TMultiViewChild* v) {
             EXPECT_EQ(v->m_Attr.m_uTabs, 1u);
             EXPECT_EQ(v->m_Attr.m_auTabIds[0], g_nMarketCount + 1);
         }},
        {57, VIEW_REPORT, false, VIEW_INTESORT, -1, STKPTR(0, 0, 0), NO_LIST,
         [c0](TMFrame&, TMultiViewChild* v) { EXPECT_EQ(v->m_Attr.m_auTabIds[0], g_nMarketCount + c0 + 5); }},
        {58, VIEW_REPORT, false, VIEW_REPORT, -1, kShown, NO_LIST, pending("N55Click")},
        {59, VIEW_REPORT, false, VIEW_REPORT, -1, kShown, NO_LIST,
         [](TMFrame& t, TMultiViewChild*) { EXPECT_TRUE(t.MenuItem95->Checked()); }},
        {61, VIEW_REPORT, false, VIEW_REPORT, -1, kShown, NO_LIST, pending("ToolButton23Click")},
        {75, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST, pending("ToolButton23Click")},
        {62, VIEW_REND, false, VIEW_REND, 0, kShown, NO_LIST, pending("ToolButton9Click")},
        {64, VIEW_REPORT, false, VIEW_REPORT, -1, kShown, NO_LIST,
         [](TMFrame&, TMultiViewChild* v) { EXPECT_EQ(dynamic_cast<TReport*>(v)->TabCount(), 1); }},
        {64, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST, nullptr},
        {66, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST, pending("ToolButton22Click")},
        {66, VIEW_REPORT, false, VIEW_REPORT, -1, kShown, NO_LIST,
         [](TMFrame& t, TMultiViewChild*) { EXPECT_TRUE(t.m_aPendingCalls.empty()); }},
        {67, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST, forwarded(&TTechForm::N29)},
        {68, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST, forwarded(&TTechForm::N20)},
        {69, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST, forwarded(&TTechForm::NLine)},
        {72, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST, forwarded(&TTechForm::N30)},
        {70, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST,
         [](TMFrame&, TMultiViewChild* v) { EXPECT_TRUE(dynamic_cast<TTechForm*>(v)->N27->Checked()); }},
        {71, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST,
         [](TMFrame&, TMultiViewChild* v) { EXPECT_TRUE(dynamic_cast<TTechForm*>(v)->N28->Checked()); }},
        {73, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST,
         [](TMFrame&, TMultiViewChild* v) { EXPECT_TRUE(dynamic_cast<TTechForm*>(v)->N37->Checked()); }},
        {76, VIEW_REPORT, false, VIEW_REPORT, -1, kShown, NO_LIST, pending("MenuItem109Click")},
        {81, VIEW_REPORT, false, VIEW_REPORT, -1, kShown, NO_LIST, pending("S1Click")},
        {82, VIEW_REND, true, VIEW_REND, 0, kShown, NO_LIST, nullptr},
        {82, VIEW_REND, false, VIEW_REND, 0, kShown, NO_LIST, nullptr},
        {82, VIEW_TECH, false, VIEW_REND, 0, kShown, NO_LIST, nullptr},
        {0, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST, nullptr},
        {83, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST, nullptr},
        {-56, VIEW_REND, false, VIEW_REND, 0, kShown, NO_LIST, nullptr}, // 200 as a signed byte
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.iCode) + " from kind " + std::to_string(c.nBefore));
        Frame().m_aPendingCalls.clear();
        Frame().MenuItem95->SetChecked(false);
        ShowKind(c.nBefore, c.bTickBefore);
        Run(c.iCode);
        TMultiViewChild* v = Active();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->m_Attr.m_nType, c.nAfter);
        if (c.iTickAfter >= 0)
            EXPECT_EQ(v->IsTickMode(), c.iTickAfter == 1);
        EXPECT_EQ(v->Stock(), c.stockAfter);
        const bool bKeeps = c.nAfter == VIEW_REND || c.nAfter == VIEW_TECH || c.nAfter == VIEW_TEXT;
        const uint32_t h = bKeeps ? v->m_Attr.m_List.m_uListHandle : 0;
        if (c.list == BOARD_LIST) {
            ASSERT_NE(StockListItems(h), nullptr);
            EXPECT_EQ(int(StockListItems(h)->size()), nMarketRows);
            EXPECT_EQ(StockListItems(h)->at(7), kShown);
            EXPECT_EQ(v->m_Attr.m_List.m_nListPos, 7);
            EXPECT_EQ(StockListRefs(h), 1) << "the view holds the only reference";
        } else if (c.list == NO_LIST) {
            EXPECT_EQ(h, 0u);
        }
        if (c.fnCheck)
            c.fnCheck(Frame(), v);
    }
}
