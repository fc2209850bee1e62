/*
 * Lets the user pick one instrument in a modal form, with blocks in the left list and the chosen
 * block's members in the right one. RunStockPicker builds the form, keeps it in a global pointer
 * while it runs, and copies the result out before deleting it. Through that pointer
 * PickerTakeStock and PickerRefillBlocks reach the open form from outside. A click on a block
 * refills the member list and goes straight on to select a member, so the lists, the held
 * instrument and the OK button change in one chain. List rows serve as indexes into the blocks and
 * their items, so both sides have to stay aligned.
 */
#include "client/boards/SelStockDlg.h"

#include "client/shell/ViewServices.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "platform/core/GbkCodec.h"

#include <algorithm>
#include <cstring>

// Non-null while a picker is open; RunStockPicker sets and clears it, and the destructor clears it
// as well.
TSelStockDlg* g_pSelStockDlg = nullptr;

namespace {

std::string BlockName(const BlockRecord& b)
{
    // One byte longer than the name and zeroed, so a name that fills its array still ends.
    char sz[sizeof b.m_szName + 1] = {};
    std::memcpy(sz, b.m_szName, sizeof b.m_szName);
    return sz;
}

} // namespace

TPanel* TSelStockDlg::MakePanel(int iTop, const char* szTitle)
{
    // Each choice gets a panel of its own because radio buttons under one parent exclude each
    // other; on a common parent the three groups would act as one.
    auto* p = new TPanel(this);
    p->SetParent(this);
    p->SetBevelOuter(bvNone);
    p->SetBounds(8, iTop, 446, 16);
    auto* l = new TLabel(this);
    l->SetParent(p);
    l->SetBounds(0, 0, 60, 16);
    l->SetCaption(GBK(szTitle));
    return p;
}

TRadioButton* TSelStockDlg::MakeRadio(TPanel* pPanel, int iLeft, int iWidth, const char* szCaption, bool bChecked)
{
    auto* r = new TRadioButton(this);
    r->SetParent(pPanel);
    r->SetBounds(iLeft, 0, iWidth, 16);
    r->SetCaption(GBK(szCaption));
    r->SetChecked(bChecked);
    return r;
}

TSelStockDlg::TSelStockDlg(TComponent* AOwner, int iMode, int iRow)
    : TForm(AOwner)
    , m_nMode(iMode == PICK_OVERLAY || iMode == PICK_SPREAD ? iMode : PICK_PLAIN)
    , m_SelStock(0, 0, 0)
{
    SetBorderStyle(bsDialog);
    SetCaption(GBK("选择商品"));
    SetPosition(poOwnerFormCenter);
    SetClientWidth(462);
    SetClientHeight(360);
    ListBox2 = new TListBox(this);
    ListBox2->SetParent(this);
    ListBox2->SetBounds(8, 8, 113, 243);
    ListBox2->OnClick = [this](TObject* s) { ListBox2Click(s); };
    ListBox1 = new TListBox(this);
    ListBox1->SetParent(this);
    ListBox1->SetBounds(127, 8, 327, 243);
    ListBox1->SetColumns(4);
    ListBox1->SetItemHeight(18);
    ListBox1->OnClick = [this](TObject* s) { ListBox1Click(s); };
    // The click handler runs first, so the member under the pointer is the held instrument before
    // the form is confirmed.
    ListBox1->OnDblClick = [this](TObject* s) {
        ListBox1Click(s);
        Button1Click(s);
    };

    Panel3 = MakePanel(260, "坐标:");
    RadioButton1 = MakeRadio(Panel3, 64, 90, "绝对坐标", false);
    RadioButton2 = MakeRadio(Panel3, 160, 90, "相对坐标", true);
    Panel2 = MakePanel(282, "数据项:");
    RadioButton8 = MakeRadio(Panel2, 64, 70, "开盘价", false);
    RadioButton9 = MakeRadio(Panel2, 140, 70, "最高价", false);
    RadioButton10 = MakeRadio(Panel2, 216, 70, "最低价", false);
    RadioButton7 = MakeRadio(Panel2, 292, 70, "收盘价", true);
    Panel1 = MakePanel(304, "类型:");
    RadioButton3 = MakeRadio(Panel1, 64, 120, "差价（D1 - D2）", true);
    RadioButton4 = MakeRadio(Panel1, 190, 120, "比价（D1 / D2）", false);
    XPRadioButton1 = MakeRadio(Panel1, 316, 100, "差价及比价", false);

    Label1 = new TLabel(this);
    Label1->SetParent(this);
    Label1->SetCaption(GBK("提示: 可以使用智能键盘"));
    Button1 = new TButton(this);
    Button1->SetParent(this);
    Button1->SetCaption(GBK("确定"));
    Button1->SetDefault(true);
    // OK has a handler instead of a fixed modal result, so that it can refuse to close while no
    // instrument is held.
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    Button2 = new TButton(this);
    Button2->SetParent(this);
    Button2->SetCaption(GBK("取消"));
    Button2->SetCancel(true);
    Button2->SetModalResult(mrCancel);

    // pRef is the lowest control still visible in this mode; the hint and the buttons are placed
    // below it.
    TControl* pRef = ListBox2;
    int iGap = 14;
    if (m_nMode == PICK_OVERLAY) {
        Panel1->Hide();
        Panel2->Hide();
        pRef = Panel3;
    } else if (m_nMode == PICK_SPREAD) {
        Panel3->Hide();
        // Panel2 moves up into the place of the hidden Panel3, and Panel1 follows it, so Panel2
        // has to be placed first: 260, then 260 + 16 + 5 = 281.
        Panel2->SetTop(Panel3->Top());
        Panel1->SetTop(Panel2->Top() + Panel2->Height() + 5);
        pRef = Panel1;
        iGap = 16;
    } else {
        Panel1->Hide();
        Panel2->Hide();
        Panel3->Hide();
    }
    const int iLabelTop = pRef->Top() + pRef->Height() + iGap;
    Label1->SetBounds(8, iLabelTop, 200, 16);
    Button1->SetBounds(294, iLabelTop - 4, 75, 25);
    Button2->SetBounds(379, iLabelTop - 4, 75, 25);
    SetClientHeight(Button1->Top() + Button1->Height() + 40 - (Height() - ClientHeight()));
    // Filling the lists ends in ListBox1Click, which enables or disables Button1, so the button
    // has to exist by now.
    FillBlockList(iRow);
    DoCreate();
}

TSelStockDlg::~TSelStockDlg()
{
    // Clears the pointer only if it is this form's, so destroying another instance leaves the open
    // one reachable.
    if (g_pSelStockDlg == this)
        g_pSelStockDlg = nullptr;
}

void TSelStockDlg::FillBlockList(int iRow)
{
    // The old choice is dropped before the blocks are listed again; RefillBlocks therefore saves
    // what it wants to restore beforehand.
    m_SelStock = STKPTR(0, 0, 0);
    m_bHasStock = false;
    m_HeldStock.reset();
    std::memset(m_apBlocks, 0, sizeof m_apBlocks);
    m_nBlockRows = 0;
    ListBox2->Clear();
    const int nBlocks = std::min<int>(g_nBlocks, MAX_BLOCKS);
    // Adds the first used block with this kind and position, or nothing if there is none. Calling
    // it with rising positions gives the order of the list, whatever the order in g_Blocks.
    auto add = [&](BYTE uKind, int iPos) {
        for (int j = 0; j < nBlocks; j++) {
            const BlockRecord& b = g_Blocks[j];
            if (b.m_bUsed && b.m_uKind == uKind && b.m_uSubIndex == iPos && m_nBlockRows < MAX_BLOCKS) {
                // Name and pointer are added together, so row j of the list stays the block in
                // m_apBlocks[j].
                ListBox2->Items()->Add(BlockName(b));
                m_apBlocks[m_nBlockRows++] = &b;
                return;
            }
        }
    };
    for (int i = 0; i < g_nMarketCount; i++)
        add(BLOCK_MARKET, i);
    for (int i = 0; i < nBlocks; i++)
        add(BLOCK_PRESET, i);
    for (int i = 0; i < nBlocks; i++)
        add(BLOCK_USER, i);
    if (iRow < 0 || iRow >= m_nBlockRows)
        iRow = 0;
    if (m_nBlockRows > 0)
        ListBox2->SetItemIndex(iRow);
    // Called directly so that the members are filled in even if setting the index raises no click.
    // With no blocks it still empties the right list and updates the button.
    ListBox2Click(ListBox2);
}

void TSelStockDlg::RefillBlocks()
{
    // The rows and the blocks behind them may be another's now: the names as listed.
    const int iBlock = ListBox2->ItemIndex();
    const std::string sBlock = iBlock >= 0 && iBlock < ListBox2->Count() ? ListBox2->Items()->Get(iBlock) : std::string();
    // A copy, because FillBlockList resets m_HeldStock.
    const std::optional<CHeldStock> held = m_bHasStock ? m_HeldStock : std::nullopt;
    FillBlockList(0);
    // Goes back to the block by its name, since its row may have changed. If names repeat, the
    // first one wins; if the name is gone, the first block stays selected.
    for (int j = 0; j < m_nBlockRows && !sBlock.empty(); j++)
        if (ListBox2->Items()->Get(j) == sBlock) {
            if (j != ListBox2->ItemIndex()) {
                ListBox2->SetItemIndex(j);
                ListBox2Click(ListBox2);
            }
            break;
        }
    STKPTR stock;
    const int i = ListBox2->ItemIndex();
    const BlockRecord* b = i >= 0 && i < m_nBlockRows ? m_apBlocks[i] : nullptr;
    // The held instrument is looked up anew, as its row in the name table may have moved. If it
    // cannot be found, the selection made by the filling stands.
    if (!held || !held->Find(&stock) || !b || !b->m_pItems)
        return;
    // The smallest of the three counts keeps k valid for the block's items and for the list at
    // once.
    const int n = std::min<int>({b->m_uCount, MAX_BLOCK_ITEMS, ListBox1->Count()});
    for (int k = 0; k < n; k++)
        if (b->m_pItems[k].m_uMarket == stock.m_byMarket && b->m_pItems[k].m_uRow == stock.m_wRow) {
            ListBox1->SetItemIndex(k);
            ListBox1Click(ListBox1);
            return;
        }
}

void TSelStockDlg::ListBox2Click(TObject*)
{
    ListBox1->Clear();
    const int i = ListBox2->ItemIndex();
    const BlockRecord* b = i >= 0 && i < m_nBlockRows ? m_apBlocks[i] : nullptr;
    if (b && b->m_pItems) {
        // Every member takes a row, one that left its market's name table as "?", so rows
        // and members stay aligned.
        const int n = std::min<int>(b->m_uCount, MAX_BLOCK_ITEMS);
        for (int k = 0; k < n; k++) {
            const BlockItem& it = b->m_pItems[k];
            const NameTableRow* r = GetNameRow(STKPTR(it.m_uMarket, 0, it.m_uRow));
            ListBox1->Items()->Add(r ? std::string(r->m_szName, strnlen(r->m_szName, sizeof r->m_szName)) : "?");
        }
    }
    if (ListBox1->Count() > 0)
        ListBox1->SetItemIndex(0);
    // Runs for an empty list too, so that the OK button is brought up to date in that case as
    // well.
    ListBox1Click(ListBox1);
}

void TSelStockDlg::ListBox1Click(TObject*)
{
    const int i = ListBox2->ItemIndex();
    const int k = ListBox1->ItemIndex();
    const BlockRecord* b = i >= 0 && i < m_nBlockRows ? m_apBlocks[i] : nullptr;
    // The row is checked against the block's own count, not just the list's, before it is used as
    // an index into the items.
    if (b && b->m_pItems && k >= 0 && k < b->m_uCount && k < MAX_BLOCK_ITEMS) {
        const BlockItem& it = b->m_pItems[k];
        const STKPTR s(it.m_uMarket, 0, it.m_uRow);
        if (GetNameRow(s)) {
            m_SelStock = s;
            m_HeldStock.emplace(s);
            m_bHasStock = true;
        }
    }
    Button1->SetEnabled(m_bHasStock);
}

void TSelStockDlg::Button1Click(TObject*)
{
    // Without an instrument the form stays open.
    if (m_bHasStock)
        SetModalResult(mrOk);
}

void TSelStockDlg::TakeStock(STKPTR stock)
{
    // Takes an instrument from outside the lists and confirms it at once, closing the form as OK
    // does. One without a name row is ignored and the form stays open.
    if (!GetNameRow(stock))
        return;
    m_SelStock = stock;
    m_HeldStock.emplace(stock);
    m_bHasStock = true;
    Button1->SetEnabled(true);
    Button1Click(this);
}

bool RunStockPicker(TComponent* pOwner, int iMode, int iRow, StockPick* pResult)
{
    auto* pDlg = new TSelStockDlg(pOwner, iMode, iRow);
    g_pSelStockDlg = pDlg;
    // The pointer is already set here, because the outside calls arrive while ShowModal runs.
    const bool bOk = pDlg->ShowModal() == mrOk && pDlg->m_bHasStock;
    // On cancel the caller's result is left untouched; a null pResult asks just for the yes or no.
    if (bOk && pResult) {
        pResult->m_Stock = pDlg->m_SelStock;
        pResult->m_bRelative = pDlg->RadioButton2->Checked();
        // 0 is the difference, 1 the ratio, 2 both. The price item below counts open, high, low,
        // close from 0 to 3, with close when none of the first three is checked.
        pResult->m_nCompare = pDlg->RadioButton3->Checked() ? 0 : pDlg->RadioButton4->Checked() ? 1 : 2;
        pResult->m_nPriceItem = pDlg->RadioButton8->Checked()    ? 0
                                : pDlg->RadioButton9->Checked()  ? 1
                                : pDlg->RadioButton10->Checked() ? 2
                                                                 : 3;
    }
    delete pDlg;
    g_pSelStockDlg = nullptr;
    return bOk;
}

bool PickerTakeStock(STKPTR stock)
{
    if (!g_pSelStockDlg)
        return false;
    // True tells the caller that a picker was open and was given the instrument, not that it
    // accepted it.
    g_pSelStockDlg->TakeStock(stock);
    return true;
}

void PickerRefillBlocks()
{
    // Does nothing when no picker is open, so it can be called whenever the blocks change.
    if (g_pSelStockDlg)
        g_pSelStockDlg->RefillBlocks();
}
