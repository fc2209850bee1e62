// The chart views' context menu: its items, their hot-key captions and the commands that are
// the same for the intraday and the K-line chart.
#include "client/charts/DrawView.h"

#include "client/charts/ChartStock.h"
#include "client/shell/Alarm.h"
#include "client/shell/EdtBlk.h"
#include "client/shell/Terminal.h"
#include "client/shell/PaneMessages.h"
#include "client/shell/ViewServices.h"
#include "dio/BlockGroup.h"
#include "dio/HotKey.h"
#include "dio/NormalClnt.h"
#include "dio/MarketData.h"
#include "dio/DataIO.h"
#include "platform/core/GbkCodec.h"

#include <cstdio>
#include <utility>

// A null fnClick leaves the item without a handler, which suits separators and items that only
// open a submenu.
TMenuItem* TDrawView::AddMenuItem(TMenuItem* pParent, const char* szCaption, TNotifyEvent fnClick)
{
    auto* p = new TMenuItem(this);
    p->SetCaption(GBK(szCaption));
    if (fnClick)
        p->OnClick = std::move(fnClick);
    pParent->Add(p);
    return p;
}

// Must run before PopupAt, PopupMenu1Popup and UpdateHotkeyCaptions, which use the item pointers
// stored here without checking them. The keys written into the captions are starting values that
// UpdateHotkeyCaptions replaces.
void TDrawView::BuildPopupMenu()
{
    PopupMenu1 = new TPopupMenu(this);
    // With automatic popup off, the context handlers decide when and where the menu opens, through
    // PopupAt.
    PopupMenu1->SetAutoPopup(false);
    PopupMenu1->OnPopup = [this](TObject* Sender) { PopupMenu1Popup(Sender); };
    TMenuItem* pRoot = PopupMenu1->Items();
    // Builds a click handler for a command that the page window carries out. PageWindow and
    // PaneParam are evaluated at the click, not while the menu is built, so the handler follows
    // later changes; without a page the click does nothing. Posting lets the menu handler return
    // before the page acts on the message.
    auto post = [this](UINT uMsg, WPARAM wParam = 0) {
        return [this, uMsg, wParam](TObject*) {
            if (HWND hPage = PageWindow())
                PostMessage(hPage, uMsg, wParam, PaneParam());
        };
    };
    Back = AddMenuItem(pRoot, "后退          ESC", [this](TObject* Sender) { BackClick(Sender); });
    Changeform = AddMenuItem(pRoot, "变换画面(&G)", nullptr);
    Repfm = AddMenuItem(Changeform, "报价画面(&P)", post(UM_PANE_SHOW_BOARD));
    Tickfm = AddMenuItem(Changeform, "闪电图        0", post(UM_PANE_SHOW_TICK));
    Minfm = AddMenuItem(Changeform, "分时图(&M)", post(UM_PANE_SHOW_TREND, 0));
    Minfm->Tag = 1;
    Keckfm = AddMenuItem(Changeform, "K线图         F5", [this](TObject* Sender) { KeckfmClick(Sender); });
    Newsfm = AddMenuItem(Changeform, "新闻资讯      F9", post(UM_PANE_SHOW_NEWS));
    AddMenuItem(pRoot, "-", nullptr);
    Detailfm = AddMenuItem(pRoot, "成交报表      F1", [this](TObject*) { RunChartCommand(28); });
    Barfm = AddMenuItem(pRoot, "价量分布      F2", [this](TObject*) { RunChartCommand(30); });
    N2 = AddMenuItem(pRoot, "变更商品(&T)", [this](TObject* Sender) { N2Click(Sender); });
    // No click handler of its own: PopupMenu1Popup fills it with one child per block, and the
    // children do the work.
    AddBk = AddMenuItem(pRoot, "加入自选      Ctrl+Z", nullptr);
    A2 = AddMenuItem(pRoot, "加入预警(&A)", [this](TObject* Sender) { A2Click(Sender); });
    AddMenuItem(pRoot, "-", nullptr);
    Nanaly = AddMenuItem(pRoot, "技术分析(&R)", nullptr);
    N3 = AddMenuItem(Nanaly, "变更参数(&P)", nullptr);
    N3->SetEnabled(false);
    N6 = AddMenuItem(pRoot, "视图组合(&N)", nullptr);
    const char* const aszViews[] = {"一图组合(&1)", "二图组合(&2)", "三图组合(&3)", "四图组合(&4)"};
    TMenuItem** appViews[] = {&N7, &N8, &N9, &N10};
    for (int i = 0; i < 4; i++) {
        TMenuItem* p = AddMenuItem(N6, aszViews[i], nullptr);
        p->SetRadioItem(true);
        p->SetGroupIndex(1);
        *appViews[i] = p;
    }
    // The four items share a radio group, so one is marked at a time; the three-chart layout is
    // the initial mark.
    N9->SetChecked(true);
    AddMenuItem(pRoot, "-", nullptr);
    N5 = AddMenuItem(pRoot, "信息窗口      Ctrl+L", [this](TObject* Sender) { N5Click(Sender); });
    dadantiqu = AddMenuItem(pRoot, "大单提取(&F)", [this](TObject* Sender) { dadantiquClick(Sender); });
    showbroker = AddMenuItem(pRoot, "显示经纪队列(&B)", [this](TObject* Sender) { showbrokerClick(Sender); });
    AddMenuItem(pRoot, "-", nullptr);
    NSync = AddMenuItem(pRoot, "联动(&S)", [this](TObject* Sender) { NSyncClick(Sender); });
    prt = AddMenuItem(pRoot, "打印(&P)", [this](TObject*) { PrintView(); });
    prt->SetVisible(false);
    NProperty = AddMenuItem(pRoot, "属性(&O)", nullptr);
    OnContextPopup = [this](TObject* Sender, POINT MousePos, bool& Handled) {
        FormContextPopup(Sender, MousePos, Handled);
    };
}

void TDrawView::PopupAt(int x, int y)
{
    PopupMenu1->Popup(x, y);
}

void TDrawView::FormContextPopup(TObject*, POINT MousePos, bool& Handled)
{
    Handled = true;
    // MousePos is relative to the view, while the popup menu takes screen coordinates.
    const POINT pt = ClientToScreen(MousePos);
    PopupAt(pt.x, pt.y);
}

// The grids show the view's own menu, not the one a chart shows over its own area (the K-line
// chart's indicator menu while a curve is selected).
void TDrawView::GridMouseDown(TControl* pGrid, TMouseButton Button, int X, int Y)
{
    MakeActive();
    // Cleared on every press, so that a flag left by a right press that no context request
    // followed cannot swallow a later request.
    m_bGridMenuShown = false;
    if (Button == mbRight) {
        const POINT pt = pGrid->ClientToScreen(POINT {X, Y});
        m_bGridMenuShown = true;
        // The qualified name bypasses any override of PopupAt, which is what keeps a chart's own
        // menu away from the grids.
        TDrawView::PopupAt(pt.x, pt.y);
    }
}

void TDrawView::GridContextPopup(TControl* pGrid, POINT MousePos, bool& Handled)
{
    // Handled here in any case: passed on, the request would show the view's menu as well.
    Handled = true;
    // A right press has already shown the menu in GridMouseDown, so the request that follows it is
    // dropped and the flag used up. A request without such a press, for example from the keyboard,
    // finds the flag false and opens the menu below.
    if (std::exchange(m_bGridMenuShown, false))
        return;
    const POINT pt = pGrid->ClientToScreen(MousePos);
    TDrawView::PopupAt(pt.x, pt.y);
}

// Runs each time the menu is about to open, so marks, visibility and the block list follow the
// current stock and settings.
void TDrawView::PopupMenu1Popup(TObject*)
{
    NSync->SetChecked(m_bLinked != 0);
    Minfm->SetVisible(true);
    Tickfm->SetVisible(!IsIndexClass(&m_Attr));
    // The block list is rebuilt from g_Blocks at each opening; without the clearing, the entries
    // would pile up.
    AddBk->Clear();
    for (int i = 0; i < g_nBlocks && i < MAX_BLOCKS; i++) {
        const BlockRecord& b = g_Blocks[i];
        // Unused slots and blocks of a kind below 3 are not offered as targets.
        if (!b.m_bUsed || b.m_uKind < 3)
            continue;
        // The name field may fill all its bytes without a terminator, so the copy has one byte
        // more and the precision stops the read at the field's end.
        char szName[sizeof b.m_szName + 1];
        std::snprintf(szName, sizeof szName, "%.*s", int(sizeof b.m_szName), b.m_szName);
        auto* p = new TMenuItem(this);
        p->SetCaption(szName);
        // The item carries the block's id, not its index in g_Blocks; AddToUserBlock reads it back
        // and AddToBlock looks the block up again.
        p->Tag = b.m_uId;
        p->OnClick = [this, p](TObject*) { AddToUserBlock(p); };
        AddBk->Add(p);
    }
    showbroker->SetVisible(ChartMarketKind(&m_Attr) == 6);
}

void TDrawView::KeckfmClick(TObject*)
{
    if (HWND hPage = PageWindow())
        PostMessage(hPage, UM_PANE_SHOW_KLINE, 0, PaneParam());
}

void TDrawView::BackClick(TObject*)
{
    TWinControl* pActive = ActiveControl();
    // Going back is sent as an Escape key press to the focused control, or to the view when none
    // has the focus, so the menu and the key share one path.
    PostMessage(pActive ? pActive->Handle() : Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
}

void TDrawView::N2Click(TObject*)
{
    StockPick pick {};
    // The pane may have been closed while the picker was open.
    if (!PickStock(this, 0, Stock().m_byMarket, &pick) || m_bClosed)
        return;
    Notify(VN_SHOW, pick.m_Stock, pick.m_Stock.m_byMarket, nullptr);
}

void TDrawView::AddToUserBlock(TMenuItem* pItem)
{
    AddToBlock(WORD(pItem->Tag));
}

void TDrawView::AddToBlock(WORD uBlockId)
{
    const STKPTR stock = Stock();
    // The stock must have a name row before it is appended, and the blocks are saved only when the
    // append succeeded. The broadcast below does not depend on either result.
    if (GetNameRow(stock) && AppendStockToBlock(FindBlockById(uBlockId), stock))
        SaveUserBlocksOrTell(Handle());
    if (TMainWindow* pMain = m_Terminal.Main())
        pMain->BroadcastToViews(VN_BLOCK, stock, uBlockId, nullptr);
}

void TDrawView::A2Click(TObject*)
{
    if (AddAlarmThroughEditor(this, Stock()) && g_hMainFrame)
        PostMessage(g_hMainFrame, UM_RESUBSCRIBE, 0, 0);
}

void TDrawView::NSyncClick(TObject*)
{
    m_bLinked = m_bLinked ? 0 : 1;
    // Only switching the link off needs a call to the terminal; switching it on just sets the
    // flag.
    if (!m_bLinked)
        m_Terminal.Unlink();
}

void TDrawView::UpdateHotkeyCaptions()
{
    struct CAPTION {
        TMenuItem* TDrawView::*pItem;
        const char* szFormat;
        int iCommand;
    };
    static const CAPTION s_aCaptions[] = {
        {&TDrawView::Tickfm, "闪电图        %s", 1},   {&TDrawView::Keckfm, "K线图         %s", 36},
        {&TDrawView::Newsfm, "新闻资讯      %s", 44},  {&TDrawView::Detailfm, "成交报表      %s", 28},
        {&TDrawView::Barfm, "价量分布      %s", 30},   {&TDrawView::AddBk, "加入自选      %s", 65},
        {&TDrawView::A2, "加入预警      %s", 81},      {&TDrawView::N5, "信息窗口      %s", 66},
    };
    for (const CAPTION& c : s_aCaptions) {
        char szKey[64];
        // Command numbers start at 1 and the table at 0: command 28 reads HotKeyTable[27].
        FormatHotkeyCaption(&HotKeyTable[c.iCommand - 1], szKey, sizeof szKey);
        TMenuItem* pItem = this->*c.pItem;
        // Without a key, the alarm item gets its menu letter back in place of an empty key column.
        // The other items keep their padded caption with nothing after it.
        if (c.iCommand == 81 && !szKey[0]) {
            pItem->SetCaption(GBK("加入预警(&A)"));
            continue;
        }
        char szCaption[128];
        std::snprintf(szCaption, sizeof szCaption, GBK(c.szFormat), szKey);
        pItem->SetCaption(szCaption);
    }
    TChildView::UpdateHotkeyCaptions();
}
