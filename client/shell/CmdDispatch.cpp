// The command dispatcher: the 82 command codes of the hot-key table acting on the page's
// panes, the period and block commands it shares with the tool bar, and the hot-key captions.
#include "client/shell/MFrame.h"

#include "client/shell/EdtBlk.h"
#include "client/shell/ViewServices.h"
#include "client/shell/Views.h"
#include "dio/BlockGroup.h"
#include "dio/DataIO.h"
#include "dio/HotKey.h"
#include "dio/MarketData.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/Grids.h"
#include "platform/win/MsgBox.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Types whose m_List is taken as a stepping list. The reference counting in ReuseOrReplace and the
// borrowing in TakeSteppingList both rest on this test, so a type added here takes part in both.
bool KeepsList(int iType)
{
    return iType == VIEW_REND || iType == VIEW_TECH || iType == VIEW_TEXT;
}

bool IsChart(int iType)
{
    return iType == VIEW_REND || iType == VIEW_TECH;
}

// VN_SHOW as a view command gives it.
struct SHOW_NOTICE {
    // The record is pointed to, not held: it is a local of the caller and has to outlive the
    // ReuseOrReplace call. pRecord may be null when the stock and the block say enough.
    STKPTR stock;
    int iBlock;
    VIEW_ATTR_12* pRecord; // may carry a shared instrument list
};

// Whether a reused pane hears VN_SHOW before or after it is made active.
enum class Order { NoticeFirst, ActivationFirst };

// Another pane that is zoomed gives way to the one just made active.
void FollowZoom(TMultiViewMain* pPage, TMultiViewChild* v)
{
    // Nothing is posted when no pane is zoomed or when v itself is the zoomed one.
    if (pPage->m_pZoomed && pPage->m_pZoomed != v)
        PostMessage(pPage->Handle(), UM_PANE_ZOOM, 0, reinterpret_cast<LPARAM>(v));
}

// A pane of the type is reused (any pane, or a linked one only) and told, else the active
// pane's view is replaced by one made from the record. pbReused tells which happened.
TMultiViewChild* ReuseOrReplace(TMultiViewMain* pPage, int16_t nType, bool bAny, const VIEW_ATTR_12* pAttr,
                                const SHOW_NOTICE* pNotice, Order order, bool* pbReused = nullptr)
{
    if (pbReused)
        *pbReused = false;
    // On reuse pAttr is not read; what the pane learns comes from the notice. On replacement it is
    // the other way round: the new view is made from pAttr and no notice is sent.
    if (TMultiViewChild* v = pPage->FindView(nType, bAny)) {
        auto tell = [&] {
            if (!pNotice)
                return;
            const VIEW_ATTR_12* r = pNotice->pRecord;
            // The view keeps a reference of its own to a list it takes.
            if (r && KeepsList(r->m_nType) && KeepsList(nType) && r->m_List.m_uListHandle)
                AddRefStockList(r->m_List.m_uListHandle);
            v->Notify(VN_SHOW, pNotice->stock, pNotice->iBlock, pNotice->pRecord);
        };
        if (order == Order::NoticeFirst) {
            tell();
            v->MakeActive();
        } else {
            v->MakeActive();
            tell();
        }
        FollowZoom(pPage, v);
        if (pbReused)
            *pbReused = true;
        return v;
    }
    // Null comes back when there is no active pane, or none with a node to put a view in, so
    // callers must be ready for a null result.
    TMultiViewChild* a = pPage->ActivePane();
    if (!a || !a->m_pNode)
        return nullptr;
    return pPage->ReplaceView(a->m_pNode, pAttr, true);
}

// A trend pane follows "闪电图优先": a reused one either way, a new one only back to minutes.
void AgreeTrendMode(bool bTickFirst, TMultiViewChild* v, bool bReused)
{
    auto* pTrend = dynamic_cast<CTrendPane*>(v);
    if (!pTrend)
        return;
    // N16Click flips between minutes and ticks, so it is called only when the mode has to change.
    // A reused pane on minutes with bTickFirst set is flipped to ticks; a new pane on minutes is
    // left alone. A null v has already failed the cast above.
    if (bReused ? bTickFirst != v->IsTickMode() : !bTickFirst && v->IsTickMode())
        pTrend->N16Click(nullptr);
}

// The active pane's stepping list into the record. A board's rows make a new list, returned
// so that the caller drops its own reference once the views took theirs; 0 otherwise.
uint32_t TakeSteppingList(TMultiViewChild* a, VIEW_ATTR_12* r)
{
    // Cleared first, because the record may be a copy from a pane's history that still names a
    // list of its own. A pane with nothing to step through thus leaves handle 0 and position 0.
    r->m_List.m_uListHandle = 0;
    r->m_List.m_nListPos = 0;
    if (KeepsList(a->m_Attr.m_nType)) {
        // Borrowed from the pane without a new reference, hence the 0 returned: the caller has
        // nothing to drop.
        r->m_List.m_uListHandle = a->m_Attr.m_List.m_uListHandle;
        r->m_List.m_nListPos = a->m_Attr.m_List.m_nListPos;
        return 0;
    }
    auto* pBoard = dynamic_cast<CBoardPane*>(a);
    if (!pBoard)
        return 0;
    std::vector<STKPTR> rows;
    int iPos = 0;
    pBoard->StepList(&rows, &iPos);
    const uint32_t h = NewStockList(rows);
    r->m_List.m_uListHandle = h;
    // A position means nothing without a list, so it falls back to 0 when no list was made.
    r->m_List.m_nListPos = h ? iPos : 0;
    return h;
}

// Running class numbers of A shares, B shares and bonds of the two exchanges.
int ClassBlock(int i)
{
    const int c0 = g_apMarkets[0] ? int(g_apMarkets[0]->m_sInfo.m_wClassCount) : 0;
    static const int kClass[6] = {1, 2, 5, 1, 2, 5};
    // Block ids count the markets first, then the classes of market 0, then those of market 1.
    // With 2 markets and 7 classes in market 0, i = 1 gives 2 + 2 = 4 and i = 4 gives 2 + 2 + 7 =
    // 11.
    return g_nMarketCount + kClass[i] + (i >= 3 ? c0 : 0);
}

// The first used user block, or "我的板块" made in the user group; -1 when there is none.
int UserBlockId(TMFrame& frame)
{
    for (int i = 0; i < g_nBlocks && i < MAX_BLOCKS; i++)
        if (g_Blocks[i].m_bUsed && g_Blocks[i].m_uKind == BLOCK_USER)
            return g_Blocks[i].m_uId;
    // Room is checked in the block table and in the group before NewBlock is called, so no block
    // is made that the group could not take.
    BlockGroupRecord* g = g_nBlocks < MAX_BLOCKS ? FindUserBlockGroup() : nullptr;
    BlockRecord* b = g && g->m_uBlockCount < MAX_BLOCKS ? NewBlock() : nullptr;
    if (!b)
        return -1;
    std::snprintf(b->m_szName, sizeof b->m_szName, "%s", GBK("我的板块"));
    b->m_uKind = BLOCK_USER;
    b->m_uCount = 0;
    b->m_uGroup = g->m_uIndex;
    // The count before the increment is both the sub-index and the place in the group: in a group
    // of 3 blocks the new one gets sub-index 3, its id goes to m_auBlockIds[3] and the count
    // becomes 4.
    b->m_uSubIndex = g->m_uBlockCount;
    g->m_auBlockIds[g->m_uBlockCount++] = b->m_uId;
    // A failed save is told to the user, but the block stays in memory and its id is still
    // returned.
    SaveUserBlocksOrTell(frame.Handle());
    frame.BuildUserBlockMenu();
    return b->m_uId;
}

} // namespace

// Codes 1 to 31 and 77 to 80 are worked out by range, the rest by the switch. False means the
// command did not apply to the present page or pane. True means it was taken up, which includes
// cases where nothing changes, such as a cancelled dialog.
bool TMFrame::RunCommand(int8_t nCommand)
{
    const int n = nCommand;
    // The code arrives signed, so zero and negative values are refused here, before it is used to
    // index the tables below.
    if (n < 1 || n > HOTKEY_COMMANDS)
        return false;
    TMultiViewMain* pPage = m_pPage;
    TMultiViewChild* a = pPage ? pPage->ActivePane() : nullptr;
    const int t = a ? int(a->m_Attr.m_nType) : int(VIEW_NONE);
    auto* pTech = t == VIEW_TECH ? dynamic_cast<CTechPane*>(a) : nullptr;
    auto* pBoard = t == VIEW_REPORT ? dynamic_cast<CBoardPane*>(a) : nullptr;

    // Cycle codes of commands 2-15.
    static const BYTE kPeriods[14] = {CYC_1MIN, CYC_3MIN, CYC_5MIN, CYC_15MIN, CYC_30MIN, CYC_60MIN, CYC_120MIN,
                                      CYC_240MIN, CYC_DAY, CYC_WEEK, CYC_MONTH, CYC_QUARTER, CYC_NMIN, CYC_NDAY};
    if (n == 1 || n <= 15) {
        // Command 1 is the tick chart; the others index the table from 2, so command 10 reads
        // kPeriods[8], CYC_DAY.
        ShowPeriod(n == 1 ? BYTE(CYC_TICK) : kPeriods[n - 2]);
        return a != nullptr;
    }
    // Commands 16 to 21 become classes 0 to 5: command 19 gives ClassBlock(3), the first class of
    // the second market.
    if (n <= 21)
        return ShowBlockInBoard(ClassBlock(n - 16)) != nullptr;
    if (n <= 27) {
        TMultiViewChild* b = ShowBlockInBoard(ClassBlock(n - 22));
        // The same six blocks as 16 to 21, then sorted. The sort is posted, so it is handled after
        // ShowBlockInBoard has put the block's tab in front.
        if (b)
            PostMessage(b->Handle(), UM_BOARD_SORT, 11, 0);
        return b != nullptr;
    }
    // The reports of both charts; the indicator pages of the K-line only.
    if (n <= 31 || (n >= 77 && n <= 80)) {
        // Codes 28 to 31 accept either chart, 77 to 80 need VIEW_TECH. With another pane active
        // pChart is null and the command is refused.
        auto* pChart = (n <= 31 ? IsChart(t) : t == VIEW_TECH) ? dynamic_cast<CChartPane*>(a) : nullptr;
        if (pChart)
            pChart->RunChartCommand(n);
        return pChart != nullptr;
    }
    // The codes listed go straight to the main window's own handlers and need no page. Every other
    // case below may use pPage without testing it, so a new case that works without a page must be
    // added to this list.
    if (!pPage && n != 48 && n != 58 && n != 59 && n != 61 && n != 75 && n != 76 && n != 81)
        return false;

    switch (n) {
    case 32:
    case 33:
    case 34:
    case 35: {
        // 32 and 33 mean market 0, 34 and 35 market 1. A row of 0xFFFFFFFF stands for an index
        // that was not found, and nothing is shown for it.
        const BYTE m = n <= 33 ? 0 : 1;
        const uint32_t uRow = m == 0 ? m_nShIndexRow : m_nSzIndexRow;
        if (uRow == 0xFFFFFFFF)
            return false;
        ShowLinkedChart(VIEW_REND, STKPTR(m, 0, WORD(uRow)));
        return true;
    }
    case 36:
    case 37: {
        if (!a)
            return false;
        // Trend and K-line lead to each other, so pressing the key again goes back. Text and board
        // panes lead to the trend; other types refuse.
        int16_t target;
        if (t == VIEW_TECH || t == VIEW_TEXT || t == VIEW_REPORT)
            target = VIEW_REND;
        else if (t == VIEW_REND)
            target = VIEW_TECH;
        else
            return false;
        VIEW_ATTR_12 r;
        bool bFound = false;
        // Searched from the end of the history, so the last record of the target type wins and the
        // view returns with the settings it had then. Without one the defaults are used.
        for (int i = a->m_pHistory ? a->m_pHistory->GetSize() - 1 : -1; i >= 0 && !bFound; i--)
            if (a->m_pHistory->GetAt(i).m_nType == target) {
                r = a->m_pHistory->GetAt(i);
                bFound = true;
            }
        if (!bFound)
            InitDefaultViewAttr(target, &r);
        // The settings come from the history, but the instrument, block and stepping list must be
        // those on screen now.
        r.m_Stock = a->m_Attr.m_Stock;
        r.m_uBlockId = a->m_Attr.m_uBlockId;
        const uint32_t hOwn = TakeSteppingList(a, &r);
        SHOW_NOTICE notice {r.m_Stock.Get(), int(r.m_uBlockId), &r};
        bool bReused = false;
        TMultiViewChild* v = ReuseOrReplace(pPage, target, false, &r, &notice, Order::NoticeFirst, &bReused);
        // Dropped only after ReuseOrReplace, since until then the reference held here may be the
        // only one on a list made from a board's rows.
        ReleaseStockList(hOwn);
        if (target == VIEW_REND)
            AgreeTrendMode(m_Terminal.Settings.bTickFirst, v, bReused);
        return true;
    }
    case 38:
    case 39:
        ShowBlockInBoard(UserBlockId(*this));
        return true;
    case 40:
    case 41:
        // The box may be absent or have no window yet; the command then does not apply. Otherwise
        // it acts as a mouse press on the box.
        if (!a || !a->m_pCmdBox || !a->m_pCmdBox->m_hWnd)
            return false;
        PostMessage(a->m_pCmdBox->m_hWnd, WM_LBUTTONDOWN, 0, 0);
        return true;
    case 42:
    case 43:
    case 74: {
        if (!IsChart(t))
            return false;
        // With no period marked there is nothing to step to, so the user is told and led to
        // Y1Click instead.
        bool bAny = false;
        for (BYTE b : g_abCycleShown)
            bAny |= b != 0;
        if (!bAny) {
            MessageBox(Handle(), GBK("请先设定周期循环次序。  "), GBK("提示"), MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
            Y1Click(Y1);
            return true;
        }
        // Positions whose code is no cycle code never take part.
        auto shown = [](int i) { return g_abCycleShown[i] && g_abCycleOrder[i] < CYC_COUNT; };
        int iNext = -1;
        // A trend pane on minutes has no code in the cycle, so both directions start at the first
        // position that takes part.
        if (t == VIEW_REND && !a->IsTickMode()) {
            for (int i = 0; i < CYC_COUNT && iNext < 0; i++)
                if (shown(i))
                    iNext = i;
        } else {
            const int iCurrent = t == VIEW_REND ? int(CYC_TICK) : int(a->m_Attr.m_byPeriod);
            int i = CYC_COUNT;
            for (int k = 0; k < CYC_COUNT; k++)
                if (g_abCycleOrder[k] == iCurrent) {
                    i = k;
                    break;
                }
            for (int step = 0; step < CYC_COUNT && iNext < 0; step++) {
                // Adding CYC_COUNT - 1 steps back without going negative: from position 0 command
                // 74 reaches CYC_COUNT - 1, while 42 and 43 reach 1. The loop makes at most
                // CYC_COUNT steps and its last one lands on the current position again, so a
                // single marked period is simply applied once more.
                i = n == 74 ? (i + CYC_COUNT - 1) % CYC_COUNT : (i + 1) % CYC_COUNT;
                if (shown(i))
                    iNext = i;
            }
        }
        // iNext is still -1 when the marked positions all hold codes out of range; the chart is
        // then left as it is.
        if (iNext >= 0)
            ShowPeriod(g_abCycleOrder[iNext]);
        return true;
    }
    case 44:
    case 45: {
        if (!a)
            return false;
        if (t != VIEW_MSG) {
            if (TMultiViewChild* v = pPage->FindView(VIEW_MSG, true)) {
                v->MakeActive();
                FollowZoom(pPage, v);
            } else if (a->m_pNode) {
                VIEW_ATTR_12 r;
                InitDefaultViewAttr(VIEW_MSG, &r);
                r.m_uBlockId = a->m_Attr.m_uBlockId;
                pPage->ReplaceView(a->m_pNode, &r, true);
            }
        }
        // Looked up afresh because the news view may have been active already, brought forward or
        // just made. If none could be made the cast gives null and the click is left out.
        if (auto* pNews = dynamic_cast<TMsgForm*>(pPage->FindView(VIEW_MSG, true)))
            pNews->N8Click(nullptr);
        return true;
    }
    case 46:
    case 47: {
        if (!IsChart(t) && t != VIEW_REPORT && t != VIEW_INTESORT)
            return false;
        VIEW_ATTR_12 r;
        InitDefaultViewAttr(VIEW_TEXT, &r);
        STKPTR stock = a->Stock();
        uint32_t hOwn = 0;
        // A ranking pane has no stepping list to hand over, so the record keeps its default one
        // and the stock is the selected row's. Without a selection the command is refused.
        if (t == VIEW_INTESORT) {
            auto* pRank = dynamic_cast<TInteSort*>(a);
            if (!pRank || !pRank->SelectedStock(&stock))
                return false;
        } else {
            hOwn = TakeSteppingList(a, &r);
        }
        r.m_Stock.Set(stock);
        SHOW_NOTICE notice {stock, int(r.m_uBlockId), &r};
        ReuseOrReplace(pPage, VIEW_TEXT, false, &r, &notice, Order::NoticeFirst);
        ReleaseStockList(hOwn);
        return true;
    }
    case 48:
        MenuItem142Click(nullptr);
        return true;
    case 49:
        if (!a)
            return false;
        a->Notify(VN_INFO_MINE, STKPTR(0, 0, 0), 0, nullptr);
        return true;
    case 50:
    case 51: {
        VIEW_ATTR_12 r;
        InitDefaultViewAttr(VIEW_ZQNOTE, &r);
        // 50 asks for block 0 and 51 for block 2. A reused pane learns this from the notice's
        // iBlock, a new one from the record, so both are set.
        r.m_uBlockId = n == 50 ? 0 : 2;
        SHOW_NOTICE notice {r.m_Stock.Get(), int(r.m_uBlockId), nullptr};
        ReuseOrReplace(pPage, VIEW_ZQNOTE, true, &r, &notice, Order::ActivationFirst);
        return true;
    }
    case 52:
    case 53:
    case 54:
    case 55:
    case 56:
    case 57: {
        VIEW_ATTR_12 r;
        InitDefaultViewAttr(VIEW_INTESORT, &r);
        // 52 to 57 become classes 0 to 5. A new ranking pane opens with this block as its one tab;
        // a reused one gets the block through the notice.
        const int iBlock = ClassBlock(n - 52);
        r.m_uTabs = 1;
        r.m_auTabIds[0] = uint16_t(iBlock);
        SHOW_NOTICE notice {r.m_Stock.Get(), iBlock, nullptr};
        ReuseOrReplace(pPage, VIEW_INTESORT, false, &r, &notice, Order::ActivationFirst);
        return true;
    }
    case 58:
        N55Click(N55);
        return true;
    case 59:
        MenuItem95Click(MenuItem95);
        return true;
    case 60:
        if (!a)
            return false;
        // Posted, so the pane is closed after this command has returned and not while it is still
        // running.
        PostMessage(pPage->Handle(), UM_PANE_CLOSE, 0, reinterpret_cast<LPARAM>(a));
        return true;
    case 61:
    case 75:
        ToolButton23Click(ToolButton23);
        return true;
    case 62:
        // The data-refresh button and its menu item share one handler.
        N22Click(ToolButton9);
        return true;
    case 63:
        if (!pBoard)
            return false;
        pBoard->N1Click(nullptr);
        return true;
    case 64:
        if (!pBoard)
            return false;
        pBoard->N3Click(nullptr);
        return true;
    case 65: {
        auto* pChart = IsChart(t) ? dynamic_cast<CChartPane*>(a) : nullptr;
        if (!pBoard && !pChart)
            return false;
        std::unique_ptr<TEdtBlk> pDlg(MakeEdtBlk(this, m_Terminal, BLOCK_USER, BLOCK_USER, 0));
        TEdtBlk& dialog = *pDlg;
        dialog.SetCaption(GBK("加入自选板块"));
        {
            // The flag is held just while the dialog is open; the braces end it before the block
            // is changed.
            CModalFlag modal(1);
            dialog.ShowModal();
        }
        // The page can change while the dialog runs its own message loop. pBoard and pChart point
        // to the same pane as a, so neither may be used until LivePane has confirmed it.
        if (!dialog.m_bConfirmed || !pPage->LivePane(reinterpret_cast<LPARAM>(a)))
            return true;
        // The dialog returns an index into g_Blocks, while the panes want the block's id. The
        // modulo keeps the index inside the table.
        const WORD uBlock = g_Blocks[dialog.m_uChosen % MAX_BLOCKS].m_uId;
        if (pBoard)
            pBoard->AddSelectedToBlock(uBlock);
        else
            pChart->AddToBlock(uBlock);
        return true;
    }
    case 66:
        if (!IsChart(t))
            return false;
        ToolButton22Click(ToolButton22);
        return true;
    case 67:
    case 68:
    case 69:
    case 70:
    case 71:
    case 72:
    case 73: {
        if (!pTech)
            return false;
        // 70 and 71 switch their adjustment on, or off when it is on.
        const int iAdjust = pTech->AdjustMode();
        // Indexed by n - 67 and built on each call, because entries 3 and 4 depend on the present
        // mode. With forward adjustment on, 70 gives TC_ADJUST_NONE, while 71 switches straight to
        // backward.
        const TECH_COMMAND aCommands[7] = {
            TC_OVERLAY, TC_SPREAD, TC_LINE_TOOLS,
            iAdjust == CTechPane::ADJUST_FORWARD ? TC_ADJUST_NONE : TC_ADJUST_FORWARD,
            iAdjust == CTechPane::ADJUST_BACKWARD ? TC_ADJUST_NONE : TC_ADJUST_BACKWARD,
            TC_INDEX_MANAGER, TC_REVERSE_AXIS};
        pTech->RunTechCommand(aCommands[n - 67]);
        return true;
    }
    case 76:
        MenuItem109Click(MenuItem109);
        return true;
    case 81:
        S1Click(S1);
        return true;
    case 82: {
        if (!a)
            return false;
        if (t == VIEW_REND) {
            // Already on the trend pane: just the tick mode is left, and a pane on minutes stays
            // as it is.
            if (a->IsTickMode())
                if (auto* pTrend = dynamic_cast<CTrendPane*>(a))
                    pTrend->N16Click(nullptr);
            return true;
        }
        EArray<VIEW_ATTR_12>* h = a->m_pHistory;
        // The last trend record in the history loses its flags before the message is posted, so
        // they are already zero when UM_PANE_SHOW_TREND is handled.
        for (int i = h ? h->GetSize() - 1 : -1; i >= 0; i--)
            if (h->GetAt(i).m_nType == VIEW_REND) {
                h->GetAt(i).m_uFlags = 0;
                break;
            }
        PostMessage(pPage->Handle(), UM_PANE_SHOW_TREND, 0, reinterpret_cast<LPARAM>(a));
        return true;
    }
    default:
        return false;
    }
}

void TMFrame::ToolButton22Click(TObject*)
{
    // Looks up the active pane itself and does nothing unless it is a chart, because as a button
    // handler it can be called without RunCommand's checks.
    TMultiViewChild* a = m_pPage ? m_pPage->ActivePane() : nullptr;
    if (auto* pChart = a && IsChart(a->m_Attr.m_nType) ? dynamic_cast<CChartPane*>(a) : nullptr)
        pChart->N5Click(nullptr);
}

void TMFrame::ShowLinkedChart(int16_t nType, STKPTR stock)
{
    if (!m_pPage)
        return;
    VIEW_ATTR_12 r;
    InitDefaultViewAttr(nType, &r);
    r.m_Stock.Set(stock);
    // The market number serves as the block id, so an index of market 1 is shown with block 1.
    r.m_uBlockId = stock.m_byMarket;
    m_pPage->ShowInLinkedViews(&r, m_pPage->HasZoomedPane());
    bool bReused = false;
    // No notice is passed: a reused pane is merely made active here, and the stock is given out by
    // ShowInLinkedViews before it.
    TMultiViewChild* v = ReuseOrReplace(m_pPage, nType, false, &r, nullptr, Order::ActivationFirst, &bReused);
    if (nType == VIEW_REND)
        AgreeTrendMode(m_Terminal.Settings.bTickFirst, v, bReused);
}

void TMFrame::ShowPeriod(BYTE byCycle)
{
    TMultiViewChild* a = m_pPage ? m_pPage->ActivePane() : nullptr;
    if (!a)
        return;
    const int t = a->m_Attr.m_nType;
    // Ticks belong to the trend pane, not to the K-line. A trend pane is flipped only when it is
    // not on ticks yet, since N16Click would otherwise turn them off; other panes leave the change
    // to the page.
    if (byCycle == CYC_TICK) {
        if (t == VIEW_REND) {
            if (!a->IsTickMode())
                if (auto* pTrend = dynamic_cast<CTrendPane*>(a))
                    pTrend->N16Click(nullptr);
        } else {
            PostMessage(m_pPage->Handle(), UM_PANE_SHOW_TICK, 0, reinterpret_cast<LPARAM>(a));
        }
        return;
    }
    if (byCycle >= CYC_COUNT)
        return;
    // A K-line pane changes its period in place; from here down another kind of pane is active and
    // a K-line has to be found or made.
    if (t == VIEW_TECH) {
        if (auto* pTech = dynamic_cast<CTechPane*>(a))
            pTech->SetPeriod(byCycle);
        return;
    }
    VIEW_ATTR_12 r;
    InitDefaultViewAttr(VIEW_TECH, &r);
    r.m_Stock = a->m_Attr.m_Stock;
    r.m_uBlockId = a->m_Attr.m_uBlockId;
    // These two are left out of the record and set through SetPeriod at the end, once the pane
    // exists. Any other period travels in the record: CYC_WEEK reaches a reused pane with the
    // notice and a new one through ReplaceView.
    if (byCycle != CYC_NMIN && byCycle != CYC_NDAY)
        r.m_byPeriod = byCycle;
    // Panes of other types have no list to step through, so the K-line gets none from them.
    const uint32_t hOwn = t == VIEW_REND || t == VIEW_TEXT || t == VIEW_REPORT ? TakeSteppingList(a, &r) : 0;
    if (t != VIEW_REND && t != VIEW_TEXT && t != VIEW_REPORT)
        r.m_List.m_uListHandle = 0;
    SHOW_NOTICE notice {r.m_Stock.Get(), int(r.m_uBlockId), &r};
    TMultiViewChild* v = ReuseOrReplace(m_pPage, VIEW_TECH, false, &r, &notice, Order::NoticeFirst);
    ReleaseStockList(hOwn);
    if (byCycle == CYC_NMIN || byCycle == CYC_NDAY)
        if (auto* pTech = dynamic_cast<CTechPane*>(v))
            pTech->SetPeriod(byCycle);
}

TMultiViewChild* TMFrame::ShowBlockInBoard(int iBlockId)
{
    if (!m_pPage)
        return nullptr;
    TMultiViewChild* a = m_pPage->ActivePane();
    // The active board is preferred, then any board of the page, which is brought forward. Only
    // without either is the active pane replaced.
    TMultiViewChild* b = a && a->m_Attr.m_nType == VIEW_REPORT ? a : nullptr;
    if (!b) {
        b = m_pPage->FindView(VIEW_REPORT, true);
        if (b) {
            b->MakeActive();
            FollowZoom(m_pPage, b);
        }
    }
    // The range is tested before the cast, as -1 from UserBlockId would become 65535 as a WORD. An
    // unknown or unused block still brings up the board, but its tab is not changed.
    const BlockRecord* pBlock = iBlockId >= 0 && iBlockId < MAX_BLOCKS ? FindBlockById(WORD(iBlockId)) : nullptr;
    if (pBlock && !pBlock->m_bUsed)
        pBlock = nullptr;
    if (!b) {
        if (!a || !a->m_pNode)
            return nullptr;
        VIEW_ATTR_12 r;
        InitDefaultViewAttr(VIEW_REPORT, &r);
        if (pBlock) {
            bool bHeld = false;
            for (uint32_t i = 0; i < r.m_uTabs && i < VA_MAX_TABS; i++)
                bHeld |= r.m_auTabIds[i] == pBlock->m_uId;
            if (!bHeld) {
                // A full row of tabs gives up its last one: with 16 tabs the count drops to 15,
                // the block goes into m_auTabIds[15] and the count is 16 again.
                if (r.m_uTabs >= 16)
                    r.m_uTabs--;
                r.m_auTabIds[r.m_uTabs++] = pBlock->m_uId;
            }
            r.m_uBlockId = pBlock->m_uId;
        }
        b = m_pPage->ReplaceView(a->m_pNode, &r, true);
        // A board picks a tab of its instrument when it is made: the block's tab is selected.
        if (auto* pNew = dynamic_cast<CBoardPane*>(b); pNew && pBlock)
            pNew->ShowBlockTab(pBlock->m_uId);
        return b;
    }
    if (pBlock)
        if (auto* pBoard = dynamic_cast<CBoardPane*>(b))
            pBoard->ShowBlockTab(pBlock->m_uId);
    return b;
}

namespace {

// A row fills one of the two member pointers and leaves the other null. Being pointers to members,
// they let one static table serve the window and are resolved through this.
struct CAPTION_ROW {
    TMenuItem* TMFrame::*pItem;     // the caption of a menu item,
    TToolButton* TMFrame::*pButton; // or the hint of a tool button
    const char* szFormat; // UTF-8, "%s" the key
    int iCommand;
};

} // namespace

void TMFrame::RefreshHotkeyCaptions()
{
    // A command may have several rows, as 59 has for two menu items and 44 for an item and a
    // button; each must be listed to show a changed key.
    static const CAPTION_ROW kCaptions[] = {
        {&TMFrame::MenuItem95, nullptr, "全屏显示      %s", 59},
        {&TMFrame::N4, nullptr, "全屏显示      %s", 59},
        {&TMFrame::MenuItem109, nullptr, "退出系统      %s", 76},
        {&TMFrame::N57, nullptr, "关闭窗口      %s", 60},
        {&TMFrame::N65, nullptr, "商品叠加      %s", 67},
        {&TMFrame::A1, nullptr, "套利分析      %s", 68},
        {&TMFrame::CtrlR1, nullptr, "启用          %s", 73},
        {&TMFrame::MenuItem119, nullptr, "日线      %s", 10},
        {&TMFrame::MenuItem120, nullptr, "周线      %s", 11},
        {&TMFrame::MenuItem121, nullptr, "月线      %s", 12},
        {&TMFrame::N23, nullptr, "季线      %s", 13},
        {&TMFrame::N27, nullptr, "任意天    %s", 15},
        {&TMFrame::N28, nullptr, "1分钟     %s", 2},
        {&TMFrame::N31, nullptr, "3分钟     %s", 3},
        {&TMFrame::MenuItem122, nullptr, "5分钟     %s", 4},
        {&TMFrame::MenuItem123, nullptr, "15分钟    %s", 5},
        {&TMFrame::MenuItem124, nullptr, "30分钟    %s", 6},
        {&TMFrame::MenuItem125, nullptr, "60分钟    %s", 7},
        {&TMFrame::N1201, nullptr, "120分钟   %s", 8},
        {&TMFrame::N241, nullptr, "240分钟   %s", 9},
        {&TMFrame::N29, nullptr, "任意分    %s", 14},
        {&TMFrame::N42, nullptr, "前复权      %s", 70},
        {&TMFrame::N43, nullptr, "后复权      %s", 71},
        {&TMFrame::MenuItem128, nullptr, "画线工具      %s", 69},
        {&TMFrame::N81, nullptr, "指标管理      %s", 72},
        {&TMFrame::N26, nullptr, "即时新闻      %s", 44},
        {&TMFrame::F101, nullptr, "背景资料      %s", 46},
        {&TMFrame::N161, nullptr, "信息地雷      %s", 49},
        {&TMFrame::N44, nullptr, "上证信息      %s", 50},
        {&TMFrame::N45, nullptr, "深证信息      %s", 51},
        {&TMFrame::N55, nullptr, "循环报价      %s", 58},
        {&TMFrame::N22, nullptr, "数据刷新      %s", 62},
        {&TMFrame::S1, nullptr, "预警设置    %s", 81},
        {nullptr, &TMFrame::ToolButton5, "新闻 %s", 44},
        {nullptr, &TMFrame::ToolButton14, "背景资料 %s", 46},
        {nullptr, &TMFrame::ToolButton9, "数据刷新 %s", 62},
        {nullptr, &TMFrame::ToolButton23, "页面循环 %s", 61},
        {nullptr, &TMFrame::ToolButton22, "信息窗口 %s", 66},
        {nullptr, &TMFrame::LineBtn, "画线工具 %s", 69},
        {nullptr, &TMFrame::ToolButton17, "交易 %s", 48},
        {nullptr, &TMFrame::ToolButton19, "预警设置 %s", 81},
    };
    for (const CAPTION_ROW& row : kCaptions) {
        char szKey[64];
        // Command codes start at 1 and the table at 0, hence the - 1.
        FormatHotkeyCaption(&HotKeyTable[row.iCommand - 1], szKey, sizeof szKey);
        const std::string sFormat = GBK(row.szFormat);
        // The search runs on GBK bytes, where "%" cannot be the second byte of a character, so it
        // finds the real place holder. Every format must contain "%s", because the result is cut
        // at that point without a test.
        const size_t at = sFormat.find("%s");
        const std::string sText = sFormat.substr(0, at) + szKey + sFormat.substr(at + 2);
        if (row.pItem) {
            if (TMenuItem* pItem = this->*row.pItem)
                pItem->SetCaption(sText);
        } else if (TToolButton* pButton = this->*row.pButton) {
            pButton->SetHint(sText);
        }
    }
    if (!m_pPage)
        return;
    // A copy is walked, and each pane is checked before its call, so the loop holds even if a
    // pane's update changes the page's own list.
    std::vector<TMultiViewChild*> panes = m_pPage->m_Panes;
    for (auto it = panes.rbegin(); it != panes.rend(); ++it)
        if (m_pPage->LivePane(reinterpret_cast<LPARAM>(*it)))
            (*it)->UpdateHotkeyCaptions();
}
