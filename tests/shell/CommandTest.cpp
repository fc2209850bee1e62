#include "ShellFixture.h"

#include "client/boards/BoardColumns.h"
#include "client/boards/F10View.h"
#include "client/boards/Register.h"
#include "client/boards/Report.h"
#include "client/boards/SelStockDlg.h"
#include "client/charts/Register.h"
#include "client/charts/TechForm.h"
#include "dio/DefaultHotKeys.h"
#include "client/shell/EdtBlk.h"
#include "client/shell/InputTextDlg.h"
#include "client/shell/PageList.h"
#include "client/shell/QuickDeal.h"
#include "client/shell/Registry.h"
#include "client/shell/ViewServices.h"
#include "client/shell/Views.h"
#include "client/shell/testing/MFrameAccess.h"
#include "dio/BlockGroup.h"
#include "dio/HotKey.h"
#include "include/EToolTip.h"
#include "platform/core/PlatFile.h"
#include "platform/forms/Grids.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/win/PlainWnd.h"
#include "platform/win/VirtualKey.h"
#include "platform/win/WndWidget.h"
#include "support/FormInput.h"
#include "support/ModalAnswer.h"
#include "support/MsgBoxRecorder.h"
#include "support/TempFolder.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <QCursor>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

namespace {

// Cancels the keyboard wizard whenever it shows, and notes that it did.
class CWizardWatch {
public:
    CWizardWatch()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (g_pSmartKB && g_pSmartKB->Visible()) {
                m_bShown = true;
                g_pSmartKB->SetModalResult(mrCancel);
            }
        });
        m_timer.start(0);
    }
    void Stop() { m_timer.stop(); }

    bool m_bShown = false;

private:
    QTimer m_timer;
};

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
        TMFrameAccess::m_pGroupTable(frame) = new TBlockGroup;
        frame.SetBounds(0, 0, 800, 600);
        // Shown without the start-up and its login.
        frame.OnCreate = nullptr;
        frame.OnShow = nullptr;
        frame.Show();
        TMFrameAccess::m_pPage(frame) = new TMultiViewMain(TMFrameAccess::ClientArea(frame), *m_pTerminal, PAGE_OPEN_NEW, nullptr);
        ProcessMessages();
        Application->Initialize();
        Application->OnMessage = [&frame](MSG& Msg, bool& Handled) { frame.FilterAppMessage(Msg, Handled); };
        if (!g_pSmartKB)
            g_pSmartKB = new TSmartKB(&frame);
    }

    void TearDown() override
    {
        if (m_bRealViews) {
            CloseFrame();
            FreeColumnTables();
        }
        Application->OnMessage = nullptr;
        Application->OnHint = nullptr;
        std::memcpy(g_abCycleOrder, m_abSavedOrder, sizeof m_abSavedOrder);
        std::memcpy(g_abCycleShown, m_abSavedShown, sizeof m_abSavedShown);
        g_bModalDialog = 0;
        ShellTest::TearDown();
    }

    TMultiViewMain* Page() { return TMFrameAccess::m_pPage(Frame()); }
    TMultiViewChild* Active() { return Page()->ActivePane(); }

    // From here on the panes are the views the terminal registers.
    void UseRealViews()
    {
        m_bRealViews = true;
        std::memset(TMFrameAccess::m_UserRights(Frame()).m_abMarkets, 0xFF,
                    sizeof TMFrameAccess::m_UserRights(Frame()).m_abMarkets);
        FreeColumnTables();
        RegisterBoards(Parts());
        RegisterCharts(Parts());
    }

    // The board's tab count and selected tab, whichever board it is.
    static int BoardTabs(TMultiViewChild* v)
    {
        if (auto* b = dynamic_cast<TLeastBoard*>(v))
            return b->TabCount();
        auto* r = dynamic_cast<TReport*>(v);
        return r ? r->m_nTabs : -1;
    }
    static int BoardTab(TMultiViewChild* v)
    {
        if (auto* b = dynamic_cast<TLeastBoard*>(v))
            return b->TabIndex();
        auto* r = dynamic_cast<TReport*>(v);
        return r ? r->Tabs->TabIndex() : -1;
    }

    static STKPTR ToStock(const BOARD_ROW& r) { return STKPTR(r.m_byMarket, r.m_byClass, r.m_wRow); }

    void RunEveryCode();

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
        // The real board takes its tabs from the pane's record of the board before: that
        // record gets r's tabs and is not synced from the view replaced.
        const bool bBoardRecord = m_bRealViews && nType == VIEW_REPORT;
        if (MVCDATA_12* d = bBoardRecord ? Active()->m_pViewData : nullptr) {
            d->m_uTabs = r.m_uTabs;
            d->m_uBlockId = r.m_uBlockId;
            std::memcpy(d->m_auTabIds, r.m_auTabIds, sizeof d->m_auTabIds);
        }
        if (nType == VIEW_TECH)
            r.m_byPeriod = CYC_DAY;
        if (bTick)
            r.m_uFlags |= VAF_TICK_MODE;
        TMultiViewChild* v = Page()->ReplaceView(Active()->m_pNode, &r, !bBoardRecord);
        // A real trend takes tick mode once it is shown.
        if (m_bRealViews && v)
            PumpMessagesUntil([&] { return v->m_bShown && (!bTick || v->IsTickMode()); }, 3000);
        if (auto* pBoard = dynamic_cast<TLeastBoard*>(v))
            pBoard->DrawGrid1->SetRow(kShown.m_wRow + 1);
        else if (auto* pReport = dynamic_cast<TReport*>(v))
            pReport->DrawGrid1->SetRow(kShown.m_wRow + 1);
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

    // The wizard over the active pane as a typed digit opens it: the instrument's code typed
    // into it and taken with Enter.
    void ChooseInWizard(STKPTR s)
    {
        const NameTableRow* pRow = GetNameRow(s);
        ASSERT_NE(pRow, nullptr);
        const std::string sCode(pRow->m_szCode, strnlen(pRow->m_szCode, sizeof pRow->m_szCode));
        ASSERT_FALSE(sCode.empty());
        Soon([sCode] {
            for (int i = 0; i < 3; i++)
                ProcessMessages();
            TSmartKB* w = g_pSmartKB;
            w->Edit1->SetText(sCode);
            PressKey(w->Edit1, Qt::Key_Return);
            if (w->Visible() && w->ModalResult() == 0)
                w->SetModalResult(mrCancel);
        });
        MSG msg {};
        msg.message = WM_CHAR;
        msg.wParam = WPARAM(BYTE(sCode[0]));
        Frame().OpenKeyboardWizard(msg);
        ProcessMessages();
        ProcessMessages();
    }

    // The modal dialog a handler opens, closed as soon as it is up; *pbSeen tells that one was.
    void CloseModalSoon(bool* pbSeen, int nTries = 50)
    {
        Soon([this, pbSeen, nTries] {
            QWidget* w = QApplication::activeModalWidget();
            HWND h = nullptr;
            for (QWidget* c : w ? w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly) : QList<QWidget*>())
                if (!h)
                    h = FindWindowHandle(c);
            if (!h && nTries > 0) {
                CloseModalSoon(pbSeen, nTries - 1);
                return;
            }
            *pbSeen = h && g_bModalDialog == 1;
            if (h)
                SendMessage(h, WM_CLOSE, 0, 0);
        });
    }

    BYTE m_abSavedOrder[CYC_COUNT];
    BYTE m_abSavedShown[CYC_COUNT];
    bool m_bRealViews = false;
};

// Every code from a pane of a given kind: the kind, instrument and stepping list after it,
// and what else the code is to change.
TEST_F(CommandTest, EveryCodeActsOnTheActivePane)
{
    RunEveryCode();
}

// The same on the board, text views and charts the terminal registers; what only the least
// views record is left to the charts' own tests.
TEST_F(CommandTest, EveryCodeActsOnTheRealActivePane)
{
    UseRealViews();
    RunEveryCode();
}

void CommandTest::RunEveryCode()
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
    // The class block as the selected tab: a third one on the board shown before, one
    // appended to the defaults of a new board.
    auto blockTab = [](int iClass, bool bSorted) {
        return [iClass, bSorted](TMFrame&, TMultiViewChild* b) {
            ASSERT_GE(BoardTab(b), 0);
            const int id = g_nMarketCount + iClass;
            ASSERT_TRUE(FindBlockById(WORD(id)) && FindBlockById(WORD(id))->m_bUsed);
            EXPECT_EQ(int(b->m_Attr.m_uBlockId), id);
            EXPECT_EQ(b->m_Attr.m_auTabIds[BoardTab(b)], id);
            if (b->m_Attr.m_auTabIds[0] == 0 && b->m_Attr.m_auTabIds[1] == 1) {
                EXPECT_EQ(BoardTabs(b), 3);
            }
            EXPECT_EQ(b->m_Attr.m_nSortColumn, bSorted ? 11 : b->m_Attr.m_nSortColumn);
            if (bSorted)
                if (auto* pLeast = dynamic_cast<TLeastBoard*>(b)) {
                    EXPECT_EQ(pLeast->m_nPendingSorts, 1);
                }
        };
    };
    auto flag = [](uint32_t uFlag) {
        return [uFlag](TMFrame&, TMultiViewChild* v) { EXPECT_EQ(v->m_Attr.m_uFlags & uFlag, uFlag); };
    };
    auto indexPage = [](int i) {
        return [i](TMFrame&, TMultiViewChild* v) { EXPECT_EQ(dynamic_cast<TLeastChart*>(v)->m_nIndexPage, i); };
    };
    auto forwarded = [](TMenuItem* TLeastTech::*pItem) {
        return [pItem](TMFrame&, TMultiViewChild* v) {
            auto* k = dynamic_cast<TLeastTech*>(v);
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
             EXPECT_EQ(BoardTabs(v), 2);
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
        {59, VIEW_REPORT, false, VIEW_REPORT, -1, kShown, NO_LIST,
         [](TMFrame& t, TMultiViewChild*) { EXPECT_TRUE(TMFrameAccess::MenuItem95(t)->Checked()); }},
        {62, VIEW_REND, false, VIEW_REND, 0, kShown, NO_LIST,
         [](TMFrame&, TMultiViewChild* v) { EXPECT_EQ(dynamic_cast<TLeastChart*>(v)->m_nRefreshes, 1); }},
        {64, VIEW_REPORT, false, VIEW_REPORT, -1, kShown, NO_LIST,
         [](TMFrame&, TMultiViewChild* v) { EXPECT_EQ(BoardTabs(v), 1); }},
        {64, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST, nullptr},
        {66, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST,
         [](TMFrame&, TMultiViewChild* v) { EXPECT_EQ(dynamic_cast<TLeastChart*>(v)->m_bInfoWindow, 1); }},
        {66, VIEW_REPORT, false, VIEW_REPORT, -1, kShown, NO_LIST, nullptr},
        {67, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST, forwarded(&TLeastTech::N29)},
        {68, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST, forwarded(&TLeastTech::N20)},
        {69, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST, forwarded(&TLeastTech::NLine)},
        {72, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST, forwarded(&TLeastTech::N30)},
        {70, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST,
         [](TMFrame&, TMultiViewChild* v) { EXPECT_TRUE(dynamic_cast<TLeastTech*>(v)->N27->Checked()); }},
        {71, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST,
         [](TMFrame&, TMultiViewChild* v) { EXPECT_TRUE(dynamic_cast<TLeastTech*>(v)->N28->Checked()); }},
        {73, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST,
         [](TMFrame&, TMultiViewChild* v) { EXPECT_TRUE(dynamic_cast<TLeastTech*>(v)->N37->Checked()); }},
        {82, VIEW_REND, true, VIEW_REND, 0, kShown, NO_LIST, nullptr},
        {82, VIEW_REND, false, VIEW_REND, 0, kShown, NO_LIST, nullptr},
        {82, VIEW_TECH, false, VIEW_REND, 0, kShown, NO_LIST, nullptr},
        {0, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST, nullptr},
        {83, VIEW_TECH, false, VIEW_TECH, -1, kShown, NO_LIST, nullptr},
        {-56, VIEW_REND, false, VIEW_REND, 0, kShown, NO_LIST, nullptr}, // 200 as a signed byte
    };
    // Checks that read what only the least views record.
    const int aiLeastChecks[] = {62, 66, 67, 68, 69, 70, 71, 72, 73, 77, 80};
    const std::pair<int, TMenuItem* TTechForm::*> aRealItems[] = {
        {70, &TTechForm::N27}, {71, &TTechForm::N28}, {73, &TTechForm::N37}};
    for (const CASE& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.iCode) + " from kind " + std::to_string(c.nBefore));
        if (TMFrameAccess::MenuItem95(Frame())->Checked())
            Frame().MenuItem95Click(TMFrameAccess::MenuItem95(Frame()));
        ShowKind(c.nBefore, c.bTickBefore);
        // The K-line asks for the length of an n-minute or n-day period.
        CModalAnswer answer;
        const bool bAsks = m_bRealViews && (c.iCode == 14 || c.iCode == 15);
        if (bAsks)
            answer.QueueFor<TInputTextDlg>([](TInputTextDlg& dlg) {
                dlg.Edit1->SetText("30");
                return int(mrOk);
            });
        Run(c.iCode);
        if (bAsks) {
            EXPECT_EQ(answer.Pending(), 0u);
            EXPECT_EQ(Active()->m_Attr.m_nTopRow, 30);
        }
        TMultiViewChild* v = Active();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->m_Attr.m_nType, c.nAfter);
        if (c.iTickAfter >= 0) {
            EXPECT_EQ(v->IsTickMode(), c.iTickAfter == 1);
        }
        STKPTR stockAfter = c.stockAfter;
        // A real board keeps the selected row's instrument: the first row when the block it
        // shows now does not hold the one before.
        if (auto* pReport = m_bRealViews ? dynamic_cast<TReport*>(v) : nullptr) {
            bool bHeld = false;
            for (int i = 0; i < pReport->RowCount() && !bHeld; i++)
                bHeld = ToStock(pReport->RowAt(i)) == stockAfter;
            if (!bHeld && pReport->RowCount() > 0)
                stockAfter = ToStock(pReport->RowAt(0));
        }
        EXPECT_EQ(v->Stock(), stockAfter);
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
        const bool bLeastCheck =
            std::find(std::begin(aiLeastChecks), std::end(aiLeastChecks), c.iCode) != std::end(aiLeastChecks);
        if (c.fnCheck && !(m_bRealViews && bLeastCheck))
            c.fnCheck(Frame(), v);
        // The real K-line ticks the adjustment and reversal items the command chose.
        if (auto* k = m_bRealViews ? dynamic_cast<TTechForm*>(v) : nullptr)
            for (const auto& [iCode, pItem] : aRealItems)
                if (iCode == c.iCode) {
                    EXPECT_TRUE((k->*pItem)->Checked());
                }
    }
}

// Codes above 14 in the cycle order are skipped; with no period shown the user is told and
// the period-order dialog opens.
TEST_F(CommandTest, PeriodCycleSkipsUnknownCodesAndAsksForAnOrder)
{
    CycleInCodeOrder();
    g_abCycleOrder[9] = 200; // CYC_WEEK's place holds no cycle code
    ShowKind(VIEW_TECH);
    Run(42);
    EXPECT_EQ(Active()->m_Attr.m_byPeriod, CYC_MONTH);

    std::memset(g_abCycleShown, 0, sizeof g_abCycleShown);
    CMsgBoxRecorder boxes(IDOK);
    bool bOrderDialog = false;
    CloseModalSoon(&bOrderDialog);
    Run(42);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "请先设定周期循环次序。  ");
    EXPECT_TRUE(bOrderDialog);
    EXPECT_EQ(Active()->m_Attr.m_byPeriod, CYC_MONTH);
}

// Without a user block, "我的板块" is made, saved and shown as the board's new tab.
TEST_F(CommandTest, UserBlockIsMadeWhenThereIsNone)
{
    for (int i = 0; i < g_nBlocks; i++)
        ASSERT_FALSE(g_Blocks[i].m_bUsed && g_Blocks[i].m_uKind == BLOCK_USER);
    ShowKind(VIEW_REPORT);
    Run(38);
    auto* b = dynamic_cast<TLeastBoard*>(Active());
    ASSERT_NE(b, nullptr);
    const BlockRecord* p = FindBlockById(WORD(b->m_Attr.m_uBlockId));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_uKind, BLOCK_USER);
    EXPECT_STREQ(p->m_szName, GBK("我的板块"));
    EXPECT_EQ(b->TabCaption(b->TabIndex()), GBK("我的板块"));
    // The second time the block is found, not made again.
    const int nBlocks = g_nBlocks;
    Run(39);
    EXPECT_EQ(g_nBlocks, nBlocks);
}

// The first user block made when there is none (both commands), its file unwritable: told
// once, with the file's full path; the block is shown all the same.
TEST_F(CommandTest, AUserBlockThatCannotBeSavedIsTold)
{
    const std::string sFile = FindUserBlockGroup()->m_szFile;
    const std::string sNative = NativePath(sFile.c_str());
    for (int nCommand : {38, 39}) {
        SCOPED_TRACE(nCommand);
        // Without a user block again: the blocks read from a fresh file.
        std::filesystem::remove_all(sNative);
        RebuildBlocks();
        // A folder in the file's place: nothing can read it or write over it, whoever runs.
        std::filesystem::remove(sNative);
        std::filesystem::create_directories(sNative + "/keep");
        ShowKind(VIEW_REPORT);
        CMsgBoxRecorder boxes;
        Run(nCommand);
        ASSERT_EQ(boxes.m_aCalls.size(), 1u);
        EXPECT_EQ(boxes.m_aCalls[0].sText,
                  "用户板块无法保存：" + GbkToUtf8(ShownPath(sFile.c_str())) + "\n请检查用户目录是否可写、磁盘是否已满。  ");
        auto* b = dynamic_cast<TLeastBoard*>(Active());
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->TabCaption(b->TabIndex()), GBK("我的板块"));
    }
}

// A 65th block replaces the last tab; "市场" leaves the caption.
TEST_F(CommandTest, BoardTabsStopAtSixtyFour)
{
    auto* b = dynamic_cast<TLeastBoard*>(ShowKind(VIEW_REPORT));
    for (int i = 2; i < VA_MAX_TABS; i++)
        b->m_Attr.m_auTabIds[i] = 1;
    b->m_Attr.m_uTabs = VA_MAX_TABS;
    BlockRecord* pBlock = FindBlockById(WORD(g_nMarketCount + 1));
    ASSERT_NE(pBlock, nullptr);
    std::snprintf(pBlock->m_szName, sizeof pBlock->m_szName, "%s", GBK("上证A股市场"));
    Frame().ShowBlockInBoard(pBlock->m_uId);
    EXPECT_EQ(b->TabCount(), VA_MAX_TABS);
    EXPECT_EQ(b->TabIndex(), VA_MAX_TABS - 1);
    EXPECT_EQ(b->m_Attr.m_auTabIds[VA_MAX_TABS - 1], pBlock->m_uId);
    EXPECT_EQ(b->TabCaption(VA_MAX_TABS - 1), GBK("上证A股"));
}

// Keys through the filter as the window system delivers them.
TEST_F(CommandTest, TypedCharacterOpensTheWizardAtTheLowerRight)
{
    auto* b = ShowKind(VIEW_REPORT);
    bool bSeen = false;
    Soon([&] {
        for (int i = 0; i < 3; i++)
            ProcessMessages();
        TSmartKB* w = g_pSmartKB;
        bSeen = true;
        EXPECT_TRUE(w->Visible());
        EXPECT_EQ(g_bModalDialog, 1);
        EXPECT_EQ(w->Edit1->Text(), "6");
        EXPECT_EQ(w->Left(), Frame().Left() + Frame().Width() - w->Width() - 3);
        EXPECT_EQ(w->Top(), Frame().Top() + Frame().Height() - w->Height() - 19);
        PressKey(w->Edit1, Qt::Key_Return);
        if (w->Visible() && w->ModalResult() == 0)
            w->SetModalResult(mrCancel); // no choice: the test fails above, but ends
    });
    PressKey(b, Qt::Key_6, "6");
    ProcessMessages();
    ProcessMessages();
    EXPECT_TRUE(bSeen);
    EXPECT_EQ(g_bModalDialog, 0);
    // "6+ENTER" is the day chart's typed key.
    ASSERT_EQ(Active()->m_Attr.m_nType, VIEW_TECH);
    EXPECT_EQ(Active()->m_Attr.m_byPeriod, CYC_DAY);
    EXPECT_EQ(Active()->Stock(), kShown);
}

TEST_F(CommandTest, FilterSwallowsEnterAndEscAndPassesSpaceAndControlCharacters)
{
    auto* b = ShowKind(VIEW_REPORT);
    auto filtered = [&](WPARAM wChar) {
        MSG msg {b->Handle(), WM_CHAR, wChar, 0, 0, {}};
        bool bHandled = false;
        Frame().FilterAppMessage(msg, bHandled);
        return bHandled;
    };
    EXPECT_TRUE(filtered('\r'));
    EXPECT_TRUE(filtered(0x1B));
    EXPECT_FALSE(filtered(' '));
    EXPECT_FALSE(g_pSmartKB->Visible());
    // Ctrl+C as a character: the Ctrl key is down. A wizard opened by mistake is left.
    Soon([] {
        if (g_pSmartKB && g_pSmartKB->Visible())
            g_pSmartKB->SetModalResult(mrCancel);
    });
    QKeyEvent ctrlC(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "\x03");
    KeyMessageOf(&ctrlC, true);
    EXPECT_LT(GetKeyState(VK_CONTROL), 0);
    EXPECT_FALSE(filtered(3));
    QKeyEvent ctrlUp(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    KeyMessageOf(&ctrlUp, false);
    EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
    // While a modal dialog runs nothing is touched.
    g_bModalDialog = 1;
    EXPECT_FALSE(filtered('\r'));
    g_bModalDialog = 0;
}

// F9 reaches its command from an edit control; "-" typed into the edit stays there.
TEST_F(CommandTest, FunctionKeysWorkInEditsOtherKeysGoToTheEdit)
{
    ShowKind(VIEW_REPORT);
    auto* pEdit = new TEdit(&Frame());
    pEdit->SetParent(&Frame());
    pEdit->SetBounds(10, 10, 100, 20);
    pEdit->SetFocus();
    ProcessMessages();
    bool bCyclingAsked = false;
    auto closeCyclingDialog = [&] { CloseModalSoon(&bCyclingAsked); };
    PressKey(pEdit, Qt::Key_Minus, "-");
    ProcessMessages();
    EXPECT_EQ(pEdit->Text(), "-");
    EXPECT_FALSE(bCyclingAsked) << "quote cycling was not asked for";
    PressKey(pEdit, Qt::Key_F9);
    ProcessMessages();
    EXPECT_EQ(Active()->m_Attr.m_nType, VIEW_MSG);
    // Away from the edit "-" is the quote cycling key.
    TMFrameAccess::m_bCycleQuotes(Frame()) = 1;
    closeCyclingDialog();
    PressKey(Active(), Qt::Key_Minus, "-");
    EXPECT_TRUE(bCyclingAsked);
    EXPECT_EQ(TMFrameAccess::m_bCycleQuotes(Frame()), 0) << "the dialog closed without starting";
    // With Alt the key comes as a system key: ALT+F4 is the exit, which asks first.
    CMsgBoxRecorder boxes(IDCANCEL);
    PressKey(Active(), Qt::Key_F4, QString(), Qt::AltModifier);
    ProcessMessages();
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "对默认页面所作的修改不会被保存，是否另存当前页面？  ");
    delete pEdit;
}

// A hot key whose command does nothing over the pane: a key that types stays swallowed, so
// that neither its key nor its character reaches the pane or opens the keyboard wizard ("/"
// pages a K-line's indicator, Ctrl+M and Ctrl+C act on boards), with Alt too; a key that
// types nothing goes on to the pane (Home and End move a board's row or an intraday chart's
// cursor).
TEST_F(CommandTest, HotKeysThatDoNothingOverAPaneTypeNothingThere)
{
    UseRealViews();
    CWizardWatch wizard;
    const struct {
        const char* szWhat;
        int16_t nType;
        int iQtKey;
        const char* szText;
        Qt::KeyboardModifiers mods;
        UINT uVk;
        bool bReaches;
    } cases[] = {
        {"/ over a board", VIEW_REPORT, Qt::Key_Slash, "/", Qt::NoModifier, VK_OEM_2, false},
        {"keypad * over a board", VIEW_REPORT, Qt::Key_Asterisk, "*", Qt::KeypadModifier, VK_MULTIPLY, false},
        {"/ over an intraday chart", VIEW_REND, Qt::Key_Slash, "/", Qt::NoModifier, VK_OEM_2, false},
        {"Ctrl+M over an intraday chart", VIEW_REND, Qt::Key_M, "\r", Qt::ControlModifier, 'M', false},
        {"Ctrl+C over an intraday chart", VIEW_REND, Qt::Key_C, "\x03", Qt::ControlModifier, 'C', false},
        {"Home over a board", VIEW_REPORT, Qt::Key_Home, "", Qt::NoModifier, VK_HOME, true},
        {"End over an intraday chart", VIEW_REND, Qt::Key_End, "", Qt::NoModifier, VK_END, true},
        {"Alt+X over a board", VIEW_REPORT, Qt::Key_X, "x", Qt::AltModifier, 'X', false},
        {"Alt+F12 over a board", VIEW_REPORT, Qt::Key_F12, "", Qt::AltModifier, VK_F12, true},
    };
    // 商品叠加 (K-line charts only) on Alt+X.
    char szAltX[] = "ALT+X";
    ParseHotkeyText(&HotKeyTable[66], szAltX);
    ASSERT_EQ(HotKeyTable[66].m_uCommand, 67u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhat);
        TMultiViewChild* v = ShowKind(c.nType);
        ASSERT_NE(v, nullptr);
        v->MakeActive();
        ProcessMessages();
        QWidget* pFocus = QApplication::focusWidget();
        const HWND hFocus = GetFocus();
        ASSERT_TRUE(pFocus && hFocus && (pFocus == v->Widget() || v->Widget()->isAncestorOf(pFocus)));
        wizard.m_bShown = false;
        std::vector<MSG> seen;
        {
            CWindowMessages messages(hFocus);
            QKeyEvent press(QEvent::KeyPress, c.iQtKey, c.mods, QString::fromLatin1(c.szText));
            QApplication::sendEvent(pFocus, &press);
            QKeyEvent release(QEvent::KeyRelease, c.iQtKey, c.mods, QString::fromLatin1(c.szText));
            QApplication::sendEvent(pFocus, &release);
            ProcessMessages();
            ProcessMessages();
            seen = messages.m_aSeen;
        }
        QKeyEvent noMods(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
        QApplication::sendEvent(pFocus, &noMods);
        bool bKeyDown = false, bChar = false;
        for (const MSG& m : seen) {
            bKeyDown |= (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) && m.wParam == c.uVk;
            bChar |= m.message == WM_CHAR || m.message == WM_SYSCHAR;
        }
        EXPECT_EQ(bKeyDown, c.bReaches);
        EXPECT_FALSE(bChar);
        EXPECT_FALSE(wizard.m_bShown);
        EXPECT_EQ(Active(), v);
    }
    wizard.Stop();
    TUtilData::LoadHotKeys();
}

// The wheel over a board moves its grid by rows, or by pages with its page flags; over a
// chart it pages unless a detail window is shown.
TEST_F(CommandTest, WheelBecomesKeysByViewAndFlags)
{
    SetActiveWindow(Frame().Handle());
    ProcessMessages();
    if (GetActiveWindow() != Frame().Handle())
        GTEST_SKIP() << "the window system activates no window here";
    auto wheel = [&](short nDelta) {
        MSG msg {Active()->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(nDelta)), 0, 0, {}};
        bool bHandled = false;
        Frame().FilterAppMessage(msg, bHandled);
        return bHandled;
    };
    auto* b = dynamic_cast<TLeastBoard*>(ShowKind(VIEW_REPORT));
    const int iRow = b->DrawGrid1->Row();
    EXPECT_TRUE(wheel(120));
    ProcessMessages();
    EXPECT_EQ(b->DrawGrid1->Row(), iRow - 1) << "VK_UP moved the grid one row";
    b->m_Attr.m_uProperty |= 0x100;
    EXPECT_TRUE(wheel(-120));
    ProcessMessages();
    EXPECT_GT(b->DrawGrid1->Row(), iRow) << "VK_NEXT paged down";

    // Keys posted to the chart pane reach its window procedure.
    std::vector<WPARAM> aKeys;
    SetMessageFilter([&](MSG& m) {
        if (m.message == WM_KEYDOWN)
            aKeys.push_back(m.wParam);
        return false;
    });
    ShowKind(VIEW_TECH);
    EXPECT_TRUE(wheel(120));
    ProcessMessages();
    EXPECT_EQ(aKeys, std::vector<WPARAM> {VK_PRIOR});
    Active()->m_Attr.m_uFlags |= VAF_DETAIL_SHOWN;
    EXPECT_FALSE(wheel(-120));
    Active()->m_Attr.m_uFlags &= ~uint32_t(VAF_DETAIL_SHOWN);
    dynamic_cast<TLeastChart*>(Active())->m_bBrowseMode = 1;
    EXPECT_FALSE(wheel(-120)) << "the detail list is browsed";
    ShowKind(VIEW_MSG);
    EXPECT_FALSE(wheel(-120));
    Application->Initialize();
}

// A queued screen-saver start is dropped, a queued close is not; a restore while full screen
// first leaves full screen.
TEST_F(CommandTest, QueuedSystemCommands)
{
    auto sys = [&](WPARAM w) {
        MSG msg {Frame().Handle(), WM_SYSCOMMAND, w, 0, 0, {}};
        bool bHandled = false;
        Frame().FilterAppMessage(msg, bHandled);
        return bHandled;
    };
    EXPECT_TRUE(sys(SC_SCREENSAVE));
    EXPECT_FALSE(sys(SC_CLOSE));
    EXPECT_FALSE(sys(SC_MAXIMIZE));
    EXPECT_EQ(GetWindowLong(Frame().Handle(), GWL_STYLE) & WS_THICKFRAME, 0);
    TMFrameAccess::m_Terminal(Frame()).Settings.bFullScreen = true;
    Frame().MirrorSettings();
    EXPECT_FALSE(sys(SC_RESTORE));
    EXPECT_FALSE(TMFrameAccess::MenuItem95(Frame())->Checked()) << "full screen was left";
    EXPECT_NE(GetWindowLong(Frame().Handle(), GWL_STYLE) & WS_THICKFRAME, 0);
}

// The hint: its first 63 bytes, never half a double-byte character; below the pointer, or
// above it near the window's bottom edge.
TEST_F(CommandTest, HintTipIsCutAndKeptInsideTheWindow)
{
    // 62 bytes and a double-byte character: the tip shows the 62.
    const std::string sWide = std::string(62, 'a') + GBK("行情");

    TMFrame& frame = Frame();
    QCursor::setPos(100, 100);
    Application->SetHint(sWide);
    frame.ShowHintTip(Application);
    ASSERT_NE(TMFrameAccess::m_pToolTip(frame), nullptr);
    EXPECT_EQ(std::string(TMFrameAccess::m_pToolTip(frame)->m_szText), std::string(62, 'a'));
    Application->SetHint(std::string(100, 'x'));
    frame.ShowHintTip(Application);
    EXPECT_EQ(std::string(TMFrameAccess::m_pToolTip(frame)->m_szText), std::string(63, 'x'));
    RECT rc {};
    GetWindowRect(TMFrameAccess::m_pToolTip(frame)->m_hWnd, &rc);
    EXPECT_EQ(rc.top, 121);
    const int h = rc.bottom - rc.top;
    QCursor::setPos(100, frame.Top() + frame.Height() - 10);
    frame.ShowHintTip(Application);
    GetWindowRect(TMFrameAccess::m_pToolTip(frame)->m_hWnd, &rc);
    EXPECT_EQ(rc.top, frame.Top() + frame.Height() - 10 + 21 - h - 32);
    // Near the right edge the tip ends at the window's right edge.
    QCursor::setPos(frame.Left() + frame.Width() - 5, 100);
    frame.ShowHintTip(Application);
    GetWindowRect(TMFrameAccess::m_pToolTip(frame)->m_hWnd, &rc);
    EXPECT_EQ(rc.right, frame.Left() + frame.Width());
    Application->SetHint("");
}

// "加入自选" puts the board's current row, or the chart's instrument, into the chosen user
// block once.
TEST_F(CommandTest, AddToUserBlockTakesTheBoardRowOrTheChartInstrument)
{
    ShowKind(VIEW_REPORT);
    Run(38); // makes "我的板块"
    const WORD uBlock = WORD(Active()->m_Attr.m_uBlockId);
    auto choose = [&] {
        Soon([uBlock] {
            ASSERT_NE(g_pEdtBlk, nullptr);
            EXPECT_EQ(g_pEdtBlk->Caption(), GBK("加入自选板块"));
            EXPECT_EQ(g_bModalDialog, 1);
            g_pEdtBlk->ListBox1->SetItemIndex(g_pEdtBlk->RowOfBlock(uBlock));
            g_pEdtBlk->Button1Click(nullptr);
        });
    };
    ShowKind(VIEW_REPORT);
    choose();
    Run(65);
    const BlockRecord* p = FindBlockById(uBlock);
    ASSERT_EQ(p->m_uCount, 1);
    EXPECT_EQ(p->m_pItems[0].m_uRow, kShown.m_wRow);
    choose();
    Run(65);
    EXPECT_EQ(p->m_uCount, 1) << "no duplicate";

    auto* k = ShowKind(VIEW_TECH);
    k->m_Attr.m_Stock.Set(STKPTR(0, 0, 9));
    choose();
    Run(65);
    ASSERT_EQ(p->m_uCount, 2);
    EXPECT_EQ(p->m_pItems[1].m_uRow, 9);
    EXPECT_EQ(g_bModalDialog, 0);
}

// "加入自选" into a block whose file cannot be written, from the board and from the chart:
// told once each time, with the file's full path; the block keeps the instrument for this run.
TEST_F(CommandTest, AddingToAUserBlockThatCannotBeSavedIsTold)
{
    ShowKind(VIEW_REPORT);
    Run(38); // makes "我的板块"
    const WORD uBlock = WORD(Active()->m_Attr.m_uBlockId);
    const std::string sFile = FindUserBlockGroup()->m_szFile;
    // A folder in the file's place: nothing can read it or write over it, whoever runs.
    std::filesystem::remove(NativePath(sFile.c_str()));
    std::filesystem::create_directories(NativePath(sFile.c_str()) + "/keep");
    const struct {
        int16_t nKind;
        STKPTR stock;
    } aCases[] = {
        {VIEW_REPORT, kShown},
        {VIEW_TECH, STKPTR(0, 0, 9)},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.nKind);
        ShowKind(c.nKind)->m_Attr.m_Stock.Set(c.stock);
        Soon([uBlock] {
            ASSERT_NE(g_pEdtBlk, nullptr);
            g_pEdtBlk->ListBox1->SetItemIndex(g_pEdtBlk->RowOfBlock(uBlock));
            g_pEdtBlk->Button1Click(nullptr);
        });
        CMsgBoxRecorder boxes;
        Run(65);
        ASSERT_EQ(boxes.m_aCalls.size(), 1u);
        EXPECT_EQ(boxes.m_aCalls[0].sText,
                  "用户板块无法保存：" + GbkToUtf8(ShownPath(sFile.c_str())) + "\n请检查用户目录是否可写、磁盘是否已满。  ");
        EXPECT_EQ(boxes.m_aCalls[0].sCaption, "错误");
        const BlockRecord* p = FindBlockById(uBlock);
        ASSERT_NE(p, nullptr);
        ASSERT_GT(p->m_uCount, 0);
        EXPECT_EQ(p->m_pItems[p->m_uCount - 1].m_uRow, c.stock.m_wRow);
    }
    EXPECT_EQ(FindBlockById(uBlock)->m_uCount, 2);
}

// F5 on a trend chart with a linked K-line pane makes that pane active and leaves the trend;
// a pane that is not linked is not reused.
TEST_F(CommandTest, GraphSwitchReusesALinkedPane)
{
    TMultiViewChild* pTrend = ShowKind(VIEW_REND);
    VIEW_ATTR_12 r;
    InitDefaultViewAttr(VIEW_TECH, &r);
    TMultiViewChild* pKLine = Page()->AddPane(pTrend->m_pNode, &r, 0.5f, 2);
    ASSERT_NE(pKLine, nullptr);
    ProcessMessages();
    pTrend->MakeActive();
    pTrend->m_bLinked = 1;
    pKLine->m_bLinked = 1;
    PressKey(pTrend, Qt::Key_F5);
    ProcessMessages();
    EXPECT_EQ(Active(), pKLine);
    EXPECT_EQ(pKLine->Stock(), kShown);
    ASSERT_EQ(Page()->m_Panes.size(), 2u);
    EXPECT_EQ(Page()->m_Panes[0]->m_Attr.m_nType, VIEW_REND);

    // Not linked: the active pane's view is replaced.
    pKLine->m_bLinked = 0;
    Page()->m_Panes[0]->MakeActive();
    Run(36);
    EXPECT_EQ(Active()->m_Attr.m_nType, VIEW_TECH);
    EXPECT_NE(Active(), pKLine);
}

// Menu captions and tool-button hints carry the keys of the table, "+ENTER" dropped.
TEST_F(CommandTest, HotkeyCaptionsFollowTheTable)
{
    TMFrame& frame = Frame();
    HotKeyTable[61].m_uKeys = HK_CTRL | HK_SHIFT; // 数据刷新 on CTRL+SHIFT+R
    std::strcpy(HotKeyTable[61].m_szChars, "R");
    frame.RefreshHotkeyCaptions();
    EXPECT_EQ(TMFrameAccess::MenuItem95(frame)->Caption(), GBK("全屏显示      CTRL+P"));
    EXPECT_EQ(TMFrameAccess::MenuItem119(frame)->Caption(), GBK("日线      6"));
    EXPECT_EQ(TMFrameAccess::MenuItem109(frame)->Caption(), GBK("退出系统      ALT+F4"));
    EXPECT_EQ(TMFrameAccess::N22(frame)->Caption(), GBK("数据刷新      CTRL+SHIFT+R"));
    EXPECT_EQ(TMFrameAccess::ToolButton5(frame)->Hint(), GBK("新闻 F9"));
    EXPECT_EQ(TMFrameAccess::ToolButton9(frame)->Hint(), GBK("数据刷新 CTRL+SHIFT+R"));
    TUtilData::LoadHotKeys();
}

// Moving over one pane makes the others drop their hover state.
TEST_F(CommandTest, MouseMoveTellsTheOtherPanes)
{
    TMultiViewChild* a = ShowKind(VIEW_REPORT);
    VIEW_ATTR_12 r;
    InitDefaultViewAttr(VIEW_TECH, &r);
    TMultiViewChild* b = Page()->AddPane(a->m_pNode, &r, 0.5f, 1);
    ASSERT_NE(b, nullptr);
    ProcessMessages();
    std::vector<HWND> aTold;
    SetMessageFilter([&](MSG& m) {
        if (m.message == WM_NCMOUSEMOVE)
            aTold.push_back(m.hwnd);
        return false;
    });
    MSG msg {a->Handle(), WM_MOUSEMOVE, 0, 0, 0, {}};
    bool bHandled = false;
    Frame().FilterAppMessage(msg, bHandled);
    EXPECT_FALSE(bHandled);
    ProcessMessages();
    EXPECT_EQ(aTold, std::vector<HWND> {b->Handle()});
    Application->Initialize();
}

// The wizard's instrument: shown in the active chart, which tells its linked charts; over a
// board it opens in a chart of the preferred kind. Esc changes nothing.
TEST_F(CommandTest, WizardInstrumentGoesToTheChartOrOpensOne)
{
    const NameTableRow* pRow = GetNameRow(STKPTR(0, 0, 9));
    ASSERT_NE(pRow, nullptr);
    const std::string sCode(pRow->m_szCode, strnlen(pRow->m_szCode, sizeof pRow->m_szCode));
    auto type = [&](TMultiViewChild* pPane, const std::string& sText, int iQtKey) {
        Soon([sText, iQtKey] {
            for (int i = 0; i < 3; i++)
                ProcessMessages();
            TSmartKB* w = g_pSmartKB;
            w->Edit1->SetText(sText);
            PressKey(w->Edit1, iQtKey);
            if (w->Visible() && w->ModalResult() == 0)
                w->SetModalResult(mrCancel);
        });
        PressKey(pPane, Qt::Key_0 + (sText[0] - '0'), QString(QChar(sText[0])));
        ProcessMessages();
        ProcessMessages();
    };
    TMultiViewChild* k = ShowKind(VIEW_TECH);
    type(k, sCode, Qt::Key_Return);
    EXPECT_EQ(Active(), k) << "the chart itself shows it";
    EXPECT_EQ(k->Stock(), STKPTR(0, 0, 9));

    TMultiViewChild* b = ShowKind(VIEW_REPORT);
    type(b, sCode, Qt::Key_Escape);
    EXPECT_EQ(Active(), b);

    TMFrameAccess::m_Terminal(Frame()).Settings.bTrendFirst = true;
    Frame().MirrorSettings();
    type(b, sCode, Qt::Key_Return);
    EXPECT_EQ(Active()->m_Attr.m_nType, VIEW_REND);
    EXPECT_EQ(Active()->Stock(), STKPTR(0, 0, 9));
    EXPECT_EQ(Active()->m_Attr.m_uBlockId, 0u);
}

// "窗口缩放" clicks the first cell of the active pane's command strip: zoom, then restore.
TEST_F(CommandTest, WindowZoomClicksTheCommandStrip)
{
    TMultiViewChild* a = ShowKind(VIEW_TECH);
    VIEW_ATTR_12 r;
    InitDefaultViewAttr(VIEW_REPORT, &r);
    ASSERT_NE(Page()->AddPane(a->m_pNode, &r, 0.5f, 2), nullptr);
    ProcessMessages();
    a->MakeActive();
    ASSERT_NE(a->m_pCmdBox, nullptr);
    Run(40);
    EXPECT_EQ(Page()->m_pZoomed, a);
    Run(41);
    EXPECT_EQ(Page()->m_pZoomed, nullptr);
}

// "添加板块" on a board: the block chosen in the block dialog becomes a selected tab.
TEST_F(CommandTest, AddBlockTabFromTheBlockDialog)
{
    auto* b = dynamic_cast<TLeastBoard*>(ShowKind(VIEW_REPORT));
    const BlockRecord* pMarket2 = FindBlockById(2);
    ASSERT_TRUE(pMarket2 && pMarket2->m_bUsed);
    Soon([] {
        ASSERT_NE(g_pEdtBlk, nullptr);
        EXPECT_EQ(g_bModalDialog, 1);
        g_pEdtBlk->ListBox1->SetItemIndex(g_pEdtBlk->RowOfBlock(2));
        g_pEdtBlk->Button1Click(nullptr);
    });
    Run(63);
    EXPECT_EQ(b->TabCount(), 3);
    EXPECT_EQ(b->m_Attr.m_uBlockId, 2u);
    EXPECT_EQ(b->TabIndex(), 2);
    EXPECT_EQ(g_bModalDialog, 0);
    // "关闭板块" closes the selected tab, but never the last one.
    Run(64);
    Run(64);
    Run(64);
    EXPECT_EQ(b->TabCount(), 1);
    EXPECT_EQ(b->RowCount(), int(FindBlockById(WORD(b->m_Attr.m_uBlockId))->m_uCount));
}

// A user block file read only in part when the blocks are built again is set aside, and the
// main window's next tick tells the user where, once.
TEST_F(CommandTest, AUserBlockFileSetAsideIsToldAtTheNextTick)
{
    const std::string sFile = NativePath((std::string(g_szUserPath) + "blocks.ini").c_str());
    const std::string sBytes = "[FileInfo]\r\nVersion=1\r\n[A]\r\nI1=SH 600000\r\n[B\r\nI1=SH 000001\r\n";
    PutFile(sFile, sBytes);
    RebuildBlocks();
    CMsgBoxRecorder boxes;
    Frame().Timer1Timer(nullptr);
    Frame().Timer1Timer(nullptr);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_NE(boxes.m_aCalls[0].sText.find(sFile + ".damaged"), std::string::npos) << boxes.m_aCalls[0].sText;
    EXPECT_EQ(TakeFile(sFile + ".damaged"), sBytes);
    EXPECT_NE(FindBlockByName("A"), nullptr);
}

// Quote cycling pages the views every PageTime seconds; a page time below one is off.
TEST_F(CommandTest, QuoteCyclingNeedsAPageTimeOfAtLeastOneSecond)
{
    auto* pPane = new CRecordingPane(Page(), VIEW_REPORT, kShown);
    ProcessMessages();
    const int nSavedPageTime = g_nPageTime;
    const uint32_t uSavedTicks = g_nTimerTicks;
    TMFrameAccess::m_bCycleQuotes(Frame()) = 1;
    auto pages = [&](int iPageTime) {
        g_nPageTime = iPageTime;
        g_nTimerTicks = 100;
        g_nLastPageTick = 100;
        pPane->m_aNotices.clear();
        for (int i = 0; i < 6; i++)
            Frame().Timer1Timer(nullptr);
        return std::count_if(pPane->m_aNotices.begin(), pPane->m_aNotices.end(),
                             [](const CRecordingPane::NOTICE& n) { return n.iCode == VN_TIMER && n.iParam == 0; });
    };
    EXPECT_EQ(pages(2), 3);
    EXPECT_EQ(pages(0), 0);
    EXPECT_EQ(pages(-5), 0);
    TMFrameAccess::m_bCycleQuotes(Frame()) = 0;
    g_nPageTime = nSavedPageTime;
    g_nTimerTicks = uSavedTicks;
}

// A page name typed into the wizard opens that page.
TEST_F(CommandTest, WizardPageNameOpensThePage)
{
    LoadPageList();
    ASSERT_NE(g_pPages, nullptr);
    const int nSaved = g_nPages;
    const CPageData saved = g_pPages[0];
    std::snprintf(g_pPages[0].m_szName, sizeof g_pPages[0].m_szName, "%s", "Pm");
    g_nPages = 1;
    TMultiViewChild* b = ShowKind(VIEW_REPORT);
    Soon([] {
        for (int i = 0; i < 3; i++)
            ProcessMessages();
        g_pSmartKB->Edit1->SetText("pM");
        PressKey(g_pSmartKB->Edit1, Qt::Key_Return);
        if (g_pSmartKB->Visible() && g_pSmartKB->ModalResult() == 0)
            g_pSmartKB->SetModalResult(mrCancel);
    });
    // The page's file is gone: the list is read again and the user told.
    CMsgBoxRecorder boxes(IDNO);
    PressKey(b, Qt::Key_P, "p");
    ProcessMessages();
    EXPECT_EQ(g_pSmartKB->m_Result.m_nPage, 1);
    EXPECT_EQ(g_nChosenPage, 1);
    ASSERT_FALSE(boxes.m_aCalls.empty());
    EXPECT_EQ(boxes.m_aCalls.back().sText, "指定的页面不存在。  ");
    if (g_pPages)
        g_pPages[0] = saved;
    g_nPages = nSaved;
}

// A pane found elsewhere while another one is zoomed takes over the zoom.
TEST_F(CommandTest, ReusedPaneTakesOverTheZoom)
{
    TMultiViewChild* a = ShowKind(VIEW_TECH);
    VIEW_ATTR_12 r;
    InitDefaultViewAttr(VIEW_REPORT, &r);
    TMultiViewChild* b = Page()->AddPane(a->m_pNode, &r, 0.5f, 2);
    ASSERT_NE(b, nullptr);
    ProcessMessages();
    a->MakeActive();
    Page()->ZoomPane(a, 1);
    ProcessMessages();
    ASSERT_EQ(Page()->m_pZoomed, a);
    Run(16);
    EXPECT_EQ(Active(), b);
    EXPECT_EQ(Page()->m_pZoomed, b);
}

// The tool buttons and menu items of the dispatcher's commands and of the chart's own.
TEST_F(CommandTest, ButtonsAndMenuItemsRunTheirCommands)
{
    TMFrame& frame = Frame();
    ShowKind(VIEW_REPORT);
    TMFrameAccess::ToolButton14(frame)->Click();
    ProcessMessages();
    EXPECT_EQ(Active()->m_Attr.m_nType, VIEW_TEXT);
    TMFrameAccess::N26(frame)->Click();
    ProcessMessages();
    EXPECT_EQ(Active()->m_Attr.m_nType, VIEW_MSG);

    auto* k = dynamic_cast<TLeastTech*>(ShowKind(VIEW_TECH));
    ASSERT_NE(k, nullptr);
    TMFrameAccess::N65(frame)->Click();
    TMFrameAccess::N42(frame)->Click();
    EXPECT_EQ(k->m_aForwarded, (std::vector<TObject*> {k->N29, k->N27}));
    EXPECT_TRUE(k->N27->Checked());
    TMFrameAccess::ToolButton22(frame)->Click();
    EXPECT_EQ(k->m_bInfoWindow, 1);
    // "报价画面" over a board does nothing; elsewhere it shows the user's block.
    TMFrameAccess::N14(frame)->Click();
    ProcessMessages();
    EXPECT_EQ(Active()->m_Attr.m_nType, VIEW_REPORT);
}

// Digits typed into a lot box of the quick-order strip stay there: the box answers as an
// edit control, so the filter opens no wizard over it.
TEST_F(CommandTest, DigitsTypedIntoAQuickOrderLotBoxStayThere)
{
    UseRealViews();
    ShowKind(VIEW_REPORT);
    TMFrame& frame = Frame();
    TPanel* pPanel = TMFrameAccess::Panel4(frame);
    pPanel->SetVisible(true);
    EQuickDeal& strip = TMFrameAccess::m_QuickDeal(frame);
    ASSERT_TRUE(strip.Create(0, WS_CHILD | WS_VISIBLE, 0, 0, pPanel->ClientWidth(), pPanel->ClientHeight(),
                             pPanel->Handle()));
    ProcessMessages();
    const HWND hLots = strip.m_hEdits[2];
    SendMessage(hLots, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessage(hLots, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    ASSERT_EQ(GetFocus(), hLots);
    QWidget* pBox = QApplication::focusWidget();
    ASSERT_EQ(pBox, GetWindowWidget(hLots));
    // A wizard opened over the box is noted and cancelled, so that the test ends.
    CWizardWatch wizard;
    for (const char* sz : {"2", "5"}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (sz[0] - '0'), Qt::NoModifier, sz);
        QApplication::sendEvent(pBox, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_0 + (sz[0] - '0'), Qt::NoModifier, sz);
        QApplication::sendEvent(pBox, &release);
        ProcessMessages();
    }
    wizard.Stop();
    EXPECT_FALSE(wizard.m_bShown);
    EXPECT_EQ(GetWindowText(hLots), "25");
    EXPECT_EQ(GetFocus(), hLots);
}

// F10 opened from a board takes Esc and the 后退 button without a click first: its text
// has the keys, and the button's Esc goes there.
TEST_F(CommandTest, EscAndBackLeaveTheF10TextWithoutAClick)
{
    UseRealViews();
    for (const bool bButton : {true, false}) {
        ShowKind(VIEW_REPORT);
        Run(46);
        TMultiViewChild* pText = Active();
        ASSERT_EQ(pText->m_Attr.m_nType, VIEW_TEXT);
        ASSERT_TRUE(PumpMessagesUntil([&] { return pText->m_bShown != 0; }, 3000));
        ProcessMessages();
        if (bButton) {
            Frame().ToolButton1Click(nullptr);
        } else {
            QWidget* pFocus = QApplication::focusWidget();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, "\x1b");
            QApplication::sendEvent(pFocus ? pFocus : Frame().Widget(), &press);
        }
        ProcessMessages();
        ProcessMessages();
        EXPECT_EQ(Active()->m_Attr.m_nType, VIEW_REPORT) << (bButton ? "后退" : "Esc");
    }
}

// The wizard's instrument over a view that a board opened with its rows: the view lets the
// board's list go and steps from the instrument shown. The stand-in chart and F10 view here,
// the real F10 view below.
TEST_F(CommandTest, WizardInstrumentOverAViewFromABoardLetsTheBoardsListGo)
{
    struct Case {
        const char* szHow;
        std::function<void()> fnOpen;
        int16_t nType;
    } aCases[] = {
        {"trend", [this] { Frame().ToolButton2Click(nullptr); }, VIEW_REND},
        {"K-line", [this] { Frame().ToolButton3Click(nullptr); }, VIEW_TECH},
        {"F10", [this] { Run(46); }, VIEW_TEXT},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.szHow);
        ShowKind(VIEW_REPORT);
        c.fnOpen();
        TMultiViewChild* v = Active();
        ASSERT_EQ(v->m_Attr.m_nType, c.nType);
        const uint32_t h = v->m_Attr.m_List.m_uListHandle;
        ASSERT_NE(StockListItems(h), nullptr);
        ASSERT_EQ(StockListRefs(h), 1); // the view's own
        ChooseInWizard(STKPTR(0, 0, 9));
        ASSERT_EQ(Active(), v);
        EXPECT_EQ(v->Stock(), STKPTR(0, 0, 9));
        EXPECT_EQ(v->m_Attr.m_List.m_uListHandle, 0u);
        EXPECT_EQ(StockListRefs(h), 0);
    }
}

TEST_F(CommandTest, WizardInstrumentOverAnF10ViewFromABoardStepsFromIt)
{
    UseRealViews();
    ShowKind(VIEW_REPORT);
    Run(46);
    auto* p = dynamic_cast<boards::TTextForm*>(Active());
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(PumpMessagesUntil([&] { return p->m_bShown != 0; }, 3000));
    const uint32_t h = p->m_Attr.m_List.m_uListHandle;
    ASSERT_NE(StockListItems(h), nullptr);
    EXPECT_EQ(p->Neighbour(true), STKPTR(0, 0, 8)); // the board's next row
    ChooseInWizard(STKPTR(0, 0, 12));
    ASSERT_EQ(Active(), p);
    EXPECT_EQ(p->Stock(), STKPTR(0, 0, 12));
    EXPECT_EQ(StockListRefs(h), 0);
    // The boxes and Page Down step through market 0's block from the instrument shown.
    p->SetBounds(0, 0, 900, 400);
    const F10Header head = F10HeaderOf(900);
    auto click = [&](const RECT& rc) {
        SendMessage(p->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rc.left + 5, rc.top + 5));
        ProcessMessages();
    };
    click(head.rcNext);
    EXPECT_EQ(p->Stock(), STKPTR(0, 0, 13));
    SendMessage(p->Handle(), WM_KEYDOWN, VK_NEXT, 0);
    EXPECT_EQ(p->Stock(), STKPTR(0, 0, 14));
    click(head.rcPrev);
    click(head.rcPrev);
    EXPECT_EQ(p->Stock(), STKPTR(0, 0, 12));
}

// Alt+F4 typed in a quote board, a K-line or an intraday chart quits: the page and the view
// the key came from are freed while the key is still being handled, and the handling ends
// on what is left without touching them.
class KeyQuitTest : public CommandTest, public testing::WithParamInterface<int16_t> {};

TEST_P(KeyQuitTest, AltF4FromAViewQuitsWithoutTouchingWhatTheQuitFreed)
{
    UseRealViews();
    TMultiViewChild* v = ShowKind(GetParam());
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->m_Attr.m_nType, GetParam());
    v->MakeActive();
    auto* pReport = dynamic_cast<TReport*>(v);
    if (pReport)
        pReport->DrawGrid1->SetFocus();
    else
        v->SetFocus();
    ProcessMessages();
    QWidget* pFocus = QApplication::focusWidget();
    ASSERT_TRUE(pFocus && v->Widget()->isAncestorOf(pFocus)) << "the key comes from inside the view";
    if (pReport) {
        ASSERT_EQ(pFocus, pReport->DrawGrid1->Widget());
    }
    CMsgBoxRecorder boxes(IDNO); // the default page is not saved
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F4, Qt::AltModifier);
    QApplication::sendEvent(pFocus, &press);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(TMFrameAccess::m_pPage(Frame()), nullptr) << "the page went with the quit";
    EXPECT_FALSE(Frame().Visible());
    ProcessMessages();
    ProcessMessages();
}

INSTANTIATE_TEST_SUITE_P(Views, KeyQuitTest, testing::Values(int16_t(VIEW_REPORT), int16_t(VIEW_TECH), int16_t(VIEW_REND)),
                         [](const testing::TestParamInfo<int16_t>& info) {
                             return info.param == VIEW_REPORT ? "Board" : info.param == VIEW_TECH ? "KLine" : "Intraday";
                         });

// The instrument picker keeps the hot keys' flag down so that a code typed under it picks
// into it. A hot key's command behind it would still replace, close or free the chart that
// opened it while its loop runs: the hot keys run nothing under it, and of the keyboard
// wizard's choices only an instrument goes through, to the picker.
TEST_F(CommandTest, UnderTheInstrumentPickerOnlyATypedCodeActs)
{
    const CDefaultHotKeys keys;
    UseRealViews();
    struct CASE {
        const char* szWhat;
        UINT uMsg;
        WPARAM wKey;
        int iWizardAction; // 0: a hot key; 2 a page, 3 a command chosen in the wizard
    } cases[] = {
        {"quit key Alt+F4", WM_SYSKEYDOWN, VK_F1 + 3, 0},
        {"switch the chart F5", WM_KEYDOWN, VK_F1 + 4, 0},
        {"basic data F10", WM_KEYDOWN, VK_F1 + 9, 0},
        {"the wizard's page", 0, 0, 2},
        {"the wizard's command to close the pane", 0, 0, 3},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szWhat);
        TMultiViewChild* v = ShowKind(VIEW_TECH);
        auto* pChart = dynamic_cast<TDrawView*>(v);
        ASSERT_NE(pChart, nullptr);
        const HWND hChart = v->Handle();
        TMultiViewMain* pPage = Page();
        CMsgBoxRecorder boxes(IDNO);
        CModalAnswer answers;
        bool bHeldOff = false;
        answers.QueueFor<TSelStockDlg>([&](TSelStockDlg& picker) {
            if (c.iWizardAction == 0) {
                MSG msg {picker.Handle(), c.uMsg, c.wKey, c.uMsg == WM_SYSKEYDOWN ? LPARAM(1) << 29 : 0, 0, {}};
                bool bHandled = false;
                Frame().FilterAppMessage(msg, bHandled);
            } else {
                // A page or the command closing the pane chosen in the wizard, which a typed character
                // opened over the picker.
                answers.QueueFor<TSmartKB>([&](TSmartKB& wizard) {
                    _op_rlt_& r = wizard.m_Result;
                    r.m_bChosen = 1;
                    r.m_uKind = c.iWizardAction == 2 ? 3 : 0;
                    r.m_uAction = uint16_t(c.iWizardAction);
                    r.m_nPage = 1;
                    r.m_nIndex = 0;
                    while (r.m_nIndex < HOTKEY_SLOTS - 1 && HotKeyTable[r.m_nIndex].m_uCommand != 61)
                        r.m_nIndex++;
                    return int(mrOk);
                });
                MSG msg {picker.Handle(), WM_CHAR, '6', 0, 0, {}};
                bool bHandled = false;
                Frame().FilterAppMessage(msg, bHandled);
            }
            ProcessMessages();
            bHeldOff = Frame().Visible() && Page() == pPage && IsWindow(hChart) && Active() == v &&
                       Active()->m_Attr.m_nType == VIEW_TECH && !Page()->HasZoomedPane();
            return int(mrCancel);
        });
        pChart->N2Click(nullptr);
        ProcessMessages();
        EXPECT_EQ(answers.m_aShown.size(), c.iWizardAction ? 2u : 1u) << "the picker, and the wizard over it";
        EXPECT_EQ(answers.Pending(), 0u);
        EXPECT_TRUE(bHeldOff) << "the command ran behind the picker";
        EXPECT_TRUE(Frame().Visible() && Page() == pPage && IsWindow(hChart)) << "the command ran after the picker";
        for (const auto& b : boxes.m_aCalls)
            ADD_FAILURE() << b.sText;
        if (!Frame().Visible() || !Page())
            break;
    }
}
