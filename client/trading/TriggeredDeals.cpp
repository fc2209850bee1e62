/*
 * Lists triggered conditions in a grid and places, resumes or deletes the selected one.
 * ShowTriggered fills the grid and m_aRowIds in step, and SelectedId turns the current grid row
 * back into a condition identity. The user's actions look that identity up again, act through the
 * placer, then refill the grid. Refills also come from the posted UM_DEALS_TRIGGERED message and
 * from a one-second timer that first checks whether anything differs.
 */
#include "client/trading/TriggeredDeals.h"

#include "client/shell/Terminal.h"
#include "client/trading/AlarmStore.h"
#include "client/trading/DealForm.h"
#include "client/trading/DealPlacer.h"
#include "client/trading/DealRows.h"
#include "client/trading/TradingViews.h"
#include "dio/NormalClnt.h"
#include "platform/core/GbkCodec.h"
#include "platform/win/MsgBox.h"

#include <algorithm>

// Starts with the header and one body row, because a grid with a fixed row needs a body row below
// it; the lists keep that blank row when they have nothing to show.
TStringGrid* MakeDealGrid(TForm* pForm, int iRowHeight)
{
    auto* g = new TStringGrid(pForm);
    g->SetParent(pForm);
    g->SetColCount(6);
    g->SetFixedCols(0);
    g->SetRowCount(2);
    g->SetFixedRows(1);
    g->SetDefaultRowHeight(iRowHeight);
    static const char* const kHeaders[6] = {"", "触发", "条件", "下单价格", "下单手数", "分批"};
    static const int kWidths[6] = {20, 28, 150, 84, 236, 28};
    for (int c = 0; c < 6; c++) {
        g->SetCells(c, 0, GBK(kHeaders[c]));
        g->SetColWidths(c, kWidths[c]);
    }
    return g;
}

namespace {

TXPButton* AddButton(TForm* pForm, int x, int y, const char* szCaption)
{
    auto* p = new TXPButton(pForm);
    p->SetParent(pForm);
    p->SetBounds(x, y, 75, 25);
    p->SetCaption(GBK(szCaption));
    return p;
}

} // namespace

// The grid has to exist before the closing ShowTriggered call, which writes into it. Null pStore
// and pPlacer are kept as null here and resolved by Store() and Placer().
TTriggeredDeals::TTriggeredDeals(TComponent* AOwner, TAlarmStore* pStore, CDealPlacer* pPlacer)
    : TSmartDealTriggeredDlg(AOwner)
    , m_pStore(pStore)
    , m_pPlacer(pPlacer)
{
    SetBorderStyle(bsDialog);
    SetCaption(GBK("下单精灵"));
    SetFormStyle(fsStayOnTop);
    SetPosition(poDesktopCenter);
    SetClientWidth(602);
    SetClientHeight(352);
    Font()->SetName("Tahoma");
    Font()->SetHeight(-11);
    Label1 = new TLabel(this);
    Label1->SetParent(this);
    Label1->SetBounds(8, 8, 586, 16);
    Label1->SetCaption(GBK("下列条件已触发，用鼠标左键双击其中的条目（或点击\"下单\"按钮）即可完成下单。"));
    StringGrid1 = MakeDealGrid(this, 20);
    StringGrid1->SetBounds(8, 28, 586, 280);
    StringGrid1->SetOptions(StringGrid1->Options() | goRowSelect | goRangeSelect | goColSizing | goColMoving);
    StringGrid1->OnDblClick = [this](TObject* s) { StringGrid1DblClick(s); };
    Label41 = new TLabel(this);
    Label41->SetParent(this);
    Label41->SetBounds(8, 324, 260, 16);
    Label41->Font()->SetColor(clRed);
    Label41->SetCaption(GBK("提示: 下单程序必须预先启动。"));
    Button1 = AddButton(this, 356, 318, "下单");
    Button1->SetDefault(true);
    Button2 = AddButton(this, 437, 318, "删除");
    Button3 = AddButton(this, 518, 318, "关闭");
    Button3->SetCancel(true);
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    Button2->OnClick = [this](TObject* s) { Button2Click(s); };
    Button3->OnClick = [this](TObject* s) { Button3Click(s); };
    // Closing only hides the form, so its handle remains a target for later trigger messages.
    OnClose = [](TObject*, TCloseAction& Action) { Action = caHide; };
    Timer1 = new TTimer(this);
    Timer1->SetInterval(1000);
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
    Timer1->SetEnabled(true);
    ShowTriggered();
}

// The cast gives null when g_pAlarm is null or is not a TAlarmStore, so callers test the result
// before using it.
TAlarmStore* TTriggeredDeals::Store() const
{
    return m_pStore ? m_pStore : dynamic_cast<TAlarmStore*>(g_pAlarm);
}

CDealPlacer* TTriggeredDeals::Placer() const
{
    return m_pPlacer ? m_pPlacer : TradingPlacer();
}

void TTriggeredDeals::WndProc(TMessage& Message)
{
    if (Message.Msg == UM_DEALS_TRIGGERED) {
        ShowTriggered();
        // The user may be typing elsewhere: an Enter meant there must not place a row.
        ShowInactive();
        // The conditional-order form lists the same conditions and may be open at the same time,
        // so its list is refreshed too.
        if (g_pDealForm)
            g_pDealForm->ShowList(0);
        Message.Result = 0;
        return;
    }
    TSmartDealTriggeredDlg::WndProc(Message);
}

namespace {

// The rows as the window shows them: a batching row says so in its kind column, and a
// paused one that "下单" sends its batches again.
std::vector<DEAL_LIST_ROW> ShownRows(TAlarmStore* pStore)
{
    std::vector<DEAL_LIST_ROW> rows;
    if (pStore)
        rows = TriggeredDealRows(*pStore);
    for (DEAL_LIST_ROW& r : rows)
        if (r.bBatching)
            r.asCells[1] = GBK(r.bPaused ? "暂停" : "分批");
    return rows;
}

} // namespace

// Rebuilds every row from the store while keeping the selection on the same condition. The
// selected identity is read first, because clearing m_aRowIds would lose it.
void TTriggeredDeals::ShowTriggered()
{
    const uint32_t uSelected = SelectedId();
    const std::vector<DEAL_LIST_ROW> rows = ShownRows(Store());
    m_aRowIds.clear();
    // Three conditions give four grid rows; none gives two, the header and a blank row. Row 1 is
    // cleared first so that an empty list leaves no old text there.
    StringGrid1->SetRowCount(1 + std::max<int>(1, int(rows.size())));
    for (int c = 0; c < 6; c++)
        StringGrid1->SetCells(c, 1, "");
    int iSelect = 1;
    for (size_t r = 0; r < rows.size(); r++) {
        for (int c = 0; c < 6; c++)
            StringGrid1->SetCells(c, int(r) + 1, rows[r].asCells[size_t(c)]);
        // m_aRowIds[r] belongs to grid row r + 1, the header being row 0.
        m_aRowIds.push_back(rows[r].uId);
        if (rows[r].uId == uSelected)
            iSelect = int(r) + 1;
    }
    // Identity 0 marks the blank row, and Timer1Timer recognises an empty list by it.
    if (rows.empty())
        m_aRowIds.push_back(0);
    // When the selected condition has gone, iSelect is still 1 and the first row is taken.
    StringGrid1->SetRow(iSelect);
    StringGrid1->SetLeftCol(0);
}

// Returns 0 for no selection: the header, a row beyond m_aRowIds, or a row whose first cell is
// blank.
uint32_t TTriggeredDeals::SelectedId() const
{
    const int iRow = StringGrid1->Row();
    if (StringGrid1->RowCount() < 2 || iRow < 1 || size_t(iRow) > m_aRowIds.size())
        return 0;
    if (StringGrid1->Cells(0, iRow).empty())
        return 0;
    return m_aRowIds[size_t(iRow) - 1];
}

// Looks the identity up again, since the store may have changed after the grid was filled; a
// condition no longer found only causes a refill. A batching condition is resumed, any other goes
// to Place, whose result decides the warning.
void TTriggeredDeals::StringGrid1DblClick(TObject*)
{
    const uint32_t uId = SelectedId();
    TAlarmStore* pStore = Store();
    CDealPlacer* pPlacer = Placer();
    if (!uId || !pStore || !pPlacer)
        return;
    const int i = pStore->FindDeal(uId);
    const char* szWhy = nullptr;
    if (i >= 0 && pStore->m_aDeals.GetAt(i).nState == DS_BATCHING) {
        // A false result alone is not reported; the warning appears only if the condition is still
        // marked paused.
        if (!pPlacer->Resume(uId) && (DealMarks(pStore->m_aDeals.GetAt(i)) & DEAL_PAUSED))
            szWhy = "条件单无法保存，分批下单仍暂停。  ";
    } else if (i >= 0) {
        switch (pPlacer->Place(uId)) {
        case PLACE_BUSY:
            szWhy = "正在向交易程序下单，请等这笔委托完成后再试。  ";
            break;
        case PLACE_WRONG_STATE:
            szWhy = "该条件单正在下单或已不在触发状态，未下单。  ";
            break;
        case PLACE_NOT_SAVED:
            szWhy = "条件单列表无法保存，为避免重复下单，未下单。  ";
            break;
        default:
            break;
        }
    }
    // Refilled before the message box blocks, so the list behind it already shows the outcome.
    ShowTriggered();
    if (szWhy)
        MessageBox(Handle(), GBK(szWhy), GBK("提示"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

void TTriggeredDeals::Button1Click(TObject* Sender)
{
    StringGrid1DblClick(Sender);
}

void TTriggeredDeals::Button2Click(TObject*)
{
    const uint32_t uId = SelectedId();
    if (uId) {
        // Deletion goes through the placer when there is one. Without it the condition is removed
        // from the store directly, and a resubscription is posted only if something was removed.
        if (CDealPlacer* pPlacer = Placer())
            pPlacer->Delete(uId);
        else if (TAlarmStore* pStore = Store(); pStore && pStore->RemoveDeal(uId))
            PostResubscribe();
    }
    ShowTriggered();
}

void TTriggeredDeals::Button3Click(TObject*)
{
    Hide();
}

// Compares before refilling because ShowTriggered scrolls back to the first column, which would
// disturb the user every second.
void TTriggeredDeals::Timer1Timer(TObject*)
{
    if (!Visible())
        return;
    // Batches go out on the main window's tick; the rows follow them.
    const std::vector<DEAL_LIST_ROW> rows = ShownRows(Store());
    // An empty list matches only the single 0 identity; otherwise the counts must agree before
    // identities and cells are compared.
    bool bSame = rows.empty() ? m_aRowIds.size() == 1 && m_aRowIds[0] == 0 : rows.size() == m_aRowIds.size();
    for (size_t r = 0; bSame && r < rows.size(); r++) {
        bSame = rows[r].uId == m_aRowIds[r];
        for (int c = 0; bSame && c < 6; c++)
            bSame = rows[r].asCells[size_t(c)] == StringGrid1->Cells(c, int(r) + 1);
    }
    if (!bSame)
        ShowTriggered();
}

TSmartDealTriggeredDlg* MakeTriggeredDeals(TComponent* AOwner)
{
    return new TTriggeredDeals(AOwner);
}

// Refills before showing because the timer skips a hidden window, whose rows may be old. Does
// nothing if the global window is null or of another class.
void ShowTriggeredDeals()
{
    if (auto* p = dynamic_cast<TTriggeredDeals*>(g_pSmartDealTriggeredDlg)) {
        p->ShowTriggered();
        p->Show();
    }
}
