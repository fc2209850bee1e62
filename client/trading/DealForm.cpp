/*
 * A modal dialog for entering conditional orders and for managing those that wait in the alarm
 * store. Its price, spread and ratio pages are read by AddPrice, AddSpread and AddRatio into a
 * DealData, which Button3Click adds to the store; the area below shows a help text, the waiting
 * conditions or the log of placed ones. To change a condition, Button6Click holds it in the store
 * and copies it into the inputs, and m_uHeldId remembers which one it is. Changing pages, editing
 * another condition or closing the form first settles the held one through AskKeepHeld. Button
 * captions double as the record of which lower view is open.
 */
#include "client/trading/DealForm.h"

#include "client/shell/Terminal.h"
#include "client/shell/MultiView.h"
#include "client/trading/AlarmStore.h"
#include "client/trading/DealRows.h"
#include "client/trading/TradingViews.h"
#include "client/trading/TriggeredDeals.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/NormalClnt.h"
#include "include/DataStruct.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/TypedNumber.h"
#include "platform/win/MsgBox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// The one form opened by ShowDealForm, or null when none is open.
TDealForm* g_pDealForm = nullptr;

namespace {

// Reads a fixed-size name field that need not end in a zero: the length stops at the first zero or
// at n.
std::string Field(const char* p, size_t n)
{
    return std::string(p, strnlen(p, n));
}

// The largest price, spread or adjustment the form takes.
constexpr double kNumberMax = 1e12;
// The significant digits a stored 32-bit threshold keeps.
constexpr int kFloatDigits = 7;

// An empty string counts as blank too. The readers below take blank input as 0.
bool IsBlank(const std::string& s)
{
    return s.find_first_not_of(" \t") == std::string::npos;
}

// A stored number back into an edit, at the decimals it is typed and compared in.
std::string NumberText(double f, int iDecimals)
{
    char sz[64];
    std::snprintf(sz, sizeof sz, "%.*f", iDecimals, f);
    return sz;
}

// Creates a control with the owner that manages its lifetime and the parent it is drawn in.
// Coordinates are relative to the parent, so controls in a group box start again near 0.
template <class T>
T* Place(TWinControl* pParent, TComponent* pOwner, int x, int y, int w, int h)
{
    auto* p = new T(pOwner);
    p->SetParent(pParent);
    p->SetBounds(x, y, w, h);
    return p;
}

TLabel* AddLabel(TWinControl* pParent, TComponent* pOwner, int x, int y, const char* sz)
{
    auto* p = Place<TLabel>(pParent, pOwner, x, y, 96, 16);
    p->SetCaption(GBK(sz));
    return p;
}

// The style allows only the listed items. The index of the chosen item is what gets stored in a
// condition, so the order of the items is part of the data: 买入 is 0 and 卖出 is 1, and 开仓, 平仓, 平今
// are 0, 1 and 2. Reordering them would change the meaning of stored conditions.
TXPComboBox* List(TWinControl* pParent, TComponent* pOwner, int x, int y, int w, std::initializer_list<const char*> items)
{
    auto* p = Place<TXPComboBox>(pParent, pOwner, x, y, w, 21);
    p->SetStyle(csDropDownList);
    for (const char* sz : items)
        p->Items()->Add(GBK(sz));
    p->SetItemIndex(0);
    return p;
}

// The range set here is also the one ReadWhole enforces on typed text. The edit is associated
// before the position is set, so that it shows the starting 0.
TXPUpDown* Spin(TWinControl* pParent, TComponent* pOwner, TXPEdit* pEdit, int iMax)
{
    auto* p = new TXPUpDown(pOwner);
    p->SetParent(pParent);
    p->SetMin(0);
    p->SetMax(iMax);
    p->SetAssociate(pEdit);
    p->SetPosition(0);
    return p;
}

TXPButton* AddButton(TWinControl* pParent, TComponent* pOwner, int x, int y, int w, const char* sz)
{
    auto* p = Place<TXPButton>(pParent, pOwner, x, y, w, 23);
    p->SetCaption(GBK(sz));
    return p;
}

// Ticked and disabled, so the user cannot change it. The code still reads it when adding and sets
// it from the stored value when a condition is edited.
TXPCheckBox* Confirm(TWinControl* pParent, TComponent* pOwner, int x, int y)
{
    auto* p = Place<TXPCheckBox>(pParent, pOwner, x, y, 260, 18);
    p->SetCaption(GBK("触发委托时需在交易软件中确认"));
    p->SetChecked(true);
    p->SetEnabled(false);
    return p;
}

} // namespace

TDealForm::TDealForm(TComponent* AOwner, STKPTR paneStock, TAlarmStore* pStore)
    : TForm(AOwner)
    , m_pStore(pStore)
    , m_PaneStock(paneStock)
{
    SetBorderStyle(bsSingle);
    SetBorderIcons(biSystemMenu);
    SetCaption(GBK("下单精灵"));
    SetPosition(poDesktopCenter);
    SetClientWidth(602);
    SetClientHeight(505);
    Font()->SetName(GBK("宋体"));
    Font()->SetHeight(-12);

    PageControl1 = Place<TXPPageControl>(this, this, 8, 8, 586, 273);
    static const char* const kPages[5] = {"闪电手", "价格触发", "价差触发", "价比触发", "免责条款"};
    for (int i = 0; i < 5; i++) {
        // The position of a page matters: handlers test for 1, 2 and 3, and Button6Click uses a
        // condition's nType as the page index.
        TabSheet[i] = new TTabSheet(this);
        TabSheet[i]->SetPageControl(PageControl1);
        TabSheet[i]->SetCaption(GBK(kPages[i]));
    }
    // The two pages are hidden but not left out, so the pages after them keep their indexes.
    TabSheet[0]->SetTabVisible(false);
    TabSheet[3]->SetTabVisible(false);

    // Price page.
    TTabSheet* p = TabSheet[1];
    AddLabel(p, this, 12, 10, "品种");
    AddLabel(p, this, 200, 10, "买卖");
    AddLabel(p, this, 300, 10, "开平");
    AddLabel(p, this, 400, 10, "手数");
    Edit12 = Place<TXPEdit>(p, this, 12, 28, 150, 21);
    // Read-only because the text is just a display name. The instrument itself is kept in the slot
    // that SetSlot fills, and typed text would not change it.
    Edit12->SetReadOnly(true);
    SpeedButton5 = AddButton(p, this, 164, 27, 26, "...");
    ComboBox2 = List(p, this, 200, 28, 90, {"买入", "卖出"});
    ComboBox3 = List(p, this, 300, 28, 90, {"开仓", "平仓", "平今"});
    Edit13 = Place<TXPEdit>(p, this, 400, 28, 64, 21);
    UpDown7 = Spin(p, this, Edit13, 1000);
    CheckBox2 = Confirm(p, this, 12, 56);
    auto* g1 = Place<TGroupBox>(p, this, 12, 80, 556, 76);
    g1->SetCaption(GBK("价格条件设置"));
    AddLabel(g1, this, 10, 22, "当行情");
    ComboBox4 = List(g1, this, 60, 20, 80, {"最新价", "买入价", "卖出价"});
    ComboBox5 = List(g1, this, 146, 20, 80, {"大于等于", "小于等于"});
    Edit14 = Place<TXPEdit>(g1, this, 232, 20, 90, 21);
    AddLabel(g1, this, 328, 22, "时");
    AddLabel(g1, this, 10, 48, "以");
    ComboBox6 = List(g1, this, 60, 46, 80, {"最新价", "买卖价", "指定价"});
    // Used only with the third price mode, 指定价; ComboBox6Change shows and hides it.
    Edit15 = Place<TXPEdit>(g1, this, 146, 46, 90, 21);
    AddLabel(g1, this, 242, 48, "触发委托");
    auto* g2 = Place<TGroupBox>(p, this, 12, 162, 556, 52);
    g2->SetCaption(GBK("辅助委托分批设置"));
    CheckBox3 = Place<TXPCheckBox>(g2, this, 10, 22, 90, 18);
    CheckBox3->SetCaption(GBK("分批发送"));
    AddLabel(g2, this, 110, 24, "每批手数");
    Edit16 = Place<TXPEdit>(g2, this, 170, 20, 60, 21);
    UpDown10 = Spin(g2, this, Edit16, 1000);
    AddLabel(g2, this, 260, 24, "批次时间间隔");
    Edit17 = Place<TXPEdit>(g2, this, 346, 20, 60, 21);
    // The upper limit still fits a signed 16-bit number. The lower limit for batches is not set
    // here but checked in AddPrice.
    UpDown11 = Spin(g2, this, Edit17, 32767);
    AddLabel(g2, this, 436, 24, "秒");

    // Spread page.
    p = TabSheet[2];
    AddLabel(p, this, 12, 10, "品种1");
    AddLabel(p, this, 200, 10, "买卖");
    AddLabel(p, this, 300, 10, "开平");
    AddLabel(p, this, 400, 10, "手数");
    Edit10 = Place<TXPEdit>(p, this, 12, 28, 150, 21);
    Edit10->SetReadOnly(true);
    SpeedButton3 = AddButton(p, this, 164, 27, 26, "...");
    ComboBox8 = List(p, this, 200, 28, 90, {"买入", "卖出"});
    ComboBox9 = List(p, this, 300, 28, 90, {"开仓", "平仓", "平今"});
    Edit18 = Place<TXPEdit>(p, this, 400, 28, 64, 21);
    UpDown12 = Spin(p, this, Edit18, 1000);
    AddLabel(p, this, 12, 56, "品种2");
    Edit11 = Place<TXPEdit>(p, this, 12, 74, 150, 21);
    Edit11->SetReadOnly(true);
    SpeedButton4 = AddButton(p, this, 164, 73, 26, "...");
    ComboBox11 = List(p, this, 200, 74, 90, {"买入", "卖出"});
    ComboBox12 = List(p, this, 300, 74, 90, {"开仓", "平仓", "平今"});
    Edit19 = Place<TXPEdit>(p, this, 400, 74, 64, 21);
    UpDown13 = Spin(p, this, Edit19, 1000);
    CheckBox4 = Confirm(p, this, 12, 102);
    auto* g3 = Place<TGroupBox>(p, this, 12, 126, 556, 76);
    g3->SetCaption(GBK("价差条件设置"));
    AddLabel(g3, this, 10, 22, "当两个品种最新价差");
    ComboBox13 = List(g3, this, 130, 20, 80, {"大于等于", "小于等于"});
    Edit20 = Place<TXPEdit>(g3, this, 216, 20, 90, 21);
    AddLabel(g3, this, 312, 22, "时");
    AddLabel(g3, this, 10, 48, "以");
    // Pairs have no fixed order price. The second mode, 买卖价, is the one that enables the
    // adjustment in Edit21.
    ComboBox14 = List(g3, this, 30, 46, 80, {"最新价", "买卖价"});
    AddLabel(g3, this, 116, 48, "调整");
    Edit21 = Place<TXPEdit>(g3, this, 150, 46, 70, 21);
    AddLabel(g3, this, 226, 48, "元发出委托");

    // Ratio page.
    p = TabSheet[3];
    Edit8 = Place<TXPEdit>(p, this, 12, 28, 150, 21);
    Edit8->SetReadOnly(true);
    SpeedButton1 = AddButton(p, this, 164, 27, 26, "...");
    ComboBox16 = List(p, this, 200, 28, 90, {"买入", "卖出"});
    ComboBox17 = List(p, this, 300, 28, 90, {"开仓", "平仓", "平今"});
    Edit22 = Place<TXPEdit>(p, this, 400, 28, 64, 21);
    UpDown16 = Spin(p, this, Edit22, 1000);
    Edit9 = Place<TXPEdit>(p, this, 12, 74, 150, 21);
    Edit9->SetReadOnly(true);
    SpeedButton2 = AddButton(p, this, 164, 73, 26, "...");
    ComboBox19 = List(p, this, 200, 74, 90, {"买入", "卖出"});
    ComboBox20 = List(p, this, 300, 74, 90, {"开仓", "平仓", "平今"});
    Edit23 = Place<TXPEdit>(p, this, 400, 74, 64, 21);
    UpDown17 = Spin(p, this, Edit23, 1000);
    CheckBox5 = Confirm(p, this, 12, 102);
    auto* g4 = Place<TGroupBox>(p, this, 12, 126, 556, 76);
    g4->SetCaption(GBK("价比条件设置"));
    AddLabel(g4, this, 10, 22, "当两个和约行情最新价比");
    ComboBox21 = List(g4, this, 150, 20, 80, {"大于等于", "小于等于"});
    Edit7 = Place<TXPEdit>(g4, this, 236, 20, 90, 21);
    AddLabel(g4, this, 10, 48, "以");
    ComboBox22 = List(g4, this, 30, 46, 80, {"最新价", "买卖价"});
    AddLabel(g4, this, 116, 48, "调整");
    Edit24 = Place<TXPEdit>(g4, this, 150, 46, 70, 21);
    AddLabel(g4, this, 226, 48, "个价位发出委托");

    // Disclaimer page.
    memo1 = Place<TXPMemo>(TabSheet[4], this, 4, 4, 570, 236);
    memo1->SetReadOnly(true);
    memo1->SetScrollBars(ssVertical);
    // A missing disclaimer leaves the page empty.
    memo1->Lines()->LoadFromFile("..\\cfg\\txt\\mztk.txt");

    // Below the pages.
    Button1 = AddButton(this, this, 8, 288, 96, "使用说明>>");
    Button2 = AddButton(this, this, 108, 288, 96, "触发列表>>");
    Button14 = AddButton(this, this, 208, 288, 104, "已下单列表>>");
    Button3 = AddButton(this, this, 436, 288, 76, "确定");
    // Enter presses this button, and Escape presses the one below, whose modal result ends the
    // dialog.
    Button3->SetDefault(true);
    Button4 = AddButton(this, this, 518, 288, 76, "关闭");
    Button4->SetCancel(true);
    Button4->SetModalResult(mrCancel);
    Label41 = Place<TLabel>(this, this, 8, 318, 300, 16);
    Label41->Font()->SetColor(clRed);
    Label41->SetCaption(GBK("提示: 下单程序必须预先启动。"));
    StringGrid1 = MakeDealGrid(this, 19);
    StringGrid1->SetBounds(8, 340, 586, 128);
    StringGrid1->SetOptions(StringGrid1->Options() | goRowSelect | goColSizing | goColMoving);
    StringGrid1->SetVisible(false);
    // The help text takes the same rectangle as the grid, so at most one of the two may be visible
    // at a time.
    Memo2 = Place<TXPMemo>(this, this, 8, 340, 586, 128);
    Memo2->SetReadOnly(true);
    Memo2->SetScrollBars(ssVertical);
    Memo2->SetVisible(false);
    Button5 = AddButton(this, this, 8, 474, 76, "删除");
    Button6 = AddButton(this, this, 88, 474, 76, "修改");
    Button13 = AddButton(this, this, 494, 474, 100, "已触发队列");
    Button5->SetVisible(false);
    Button6->SetVisible(false);
    Button13->SetVisible(false);

    // Handlers are connected after all controls exist, because they reach across the form;
    // CheckBox3Click alone touches four other controls.
    PageControl1->OnChange = [this](TObject* s) { PageControl1Change(s); };
    SpeedButton5->OnClick = [this](TObject* s) { StockBtn1Click(s); };
    SpeedButton3->OnClick = [this](TObject* s) { StockBtn1Click(s); };
    SpeedButton1->OnClick = [this](TObject* s) { StockBtn1Click(s); };
    SpeedButton4->OnClick = [this](TObject* s) { StockBtn2Click(s); };
    SpeedButton2->OnClick = [this](TObject* s) { StockBtn2Click(s); };
    ComboBox6->OnChange = [this](TObject* s) { ComboBox6Change(s); };
    ComboBox14->OnChange = [this](TObject* s) { ComboBox14Change(s); };
    ComboBox22->OnChange = [this](TObject* s) { ComboBox22Change(s); };
    CheckBox3->OnClick = [this](TObject* s) { CheckBox3Click(s); };
    Button1->OnClick = [this](TObject* s) { Button1Click(s); };
    Button2->OnClick = [this](TObject* s) { Button2Click(s); };
    Button14->OnClick = [this](TObject* s) { Button14Click(s); };
    Button3->OnClick = [this](TObject* s) { Button3Click(s); };
    Button5->OnClick = [this](TObject* s) { Button5Click(s); };
    Button6->OnClick = [this](TObject* s) { Button6Click(s); };
    Button13->OnClick = [this](TObject* s) { Button13Click(s); };
    OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

    PageControl1->SetActivePageIndex(1);
    // The pages end 7 units above the button row: 288 - 8 - 7 = 273.
    PageControl1->SetHeight(Button3->Top() - PageControl1->Top() - 7);
    SetHeight(ClosedHeight());
    // Called directly so that the starting page gets its defaults whether or not selecting it from
    // code raises the event.
    PageControl1Change(PageControl1);
}

TDealForm::~TDealForm()
{
    // The pointer may belong to another form, so it is cleared only when it points here.
    if (g_pDealForm == this)
        g_pDealForm = nullptr;
}

TAlarmStore* TDealForm::Store() const
{
    // A store given to the constructor wins over the global one. The cast gives null when the
    // global object is absent or of another type, so callers test the result.
    return m_pStore ? m_pStore : dynamic_cast<TAlarmStore*>(g_pAlarm);
}

void TDealForm::Warn(const std::string& sText)
{
    // Lets Button3Click tell a rejection that was explained to the user from one that was silent.
    m_bSaid = true;
    MessageBox(Handle(), Utf8ToGbk(sText).c_str(), GBK("提示"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
}

int TDealForm::ClosedHeight() const
{
    // With the lower area closed this is 288 + 23 + 40 = 351.
    return Button3->Top() + Button3->Height() + 40;
}

int TDealForm::OpenHeight() const
{
    // With it open, the bottom row of buttons sets the height: 474 + 23 + 40 = 537.
    return Button5->Top() + Button5->Height() + 40;
}

// ---- Instruments ---------------------------------------------------------------------

TXPEdit* TDealForm::SlotEdit(int iSlot) const
{
    // Slot 0 belongs to the price page, 2 and 3 to the spread page, 4 and 5 to the ratio page.
    // Slot 1 has no edit, and callers must cope with the null it gives.
    switch (iSlot) {
    case 0:
        return Edit12;
    case 2:
        return Edit10;
    case 3:
        return Edit11;
    case 4:
        return Edit8;
    case 5:
        return Edit9;
    default:
        return nullptr;
    }
}

// Does nothing for a slot without an edit or an instrument without a name row, so whatever was
// chosen before stays.
void TDealForm::SetSlot(int iSlot, STKPTR stock)
{
    TXPEdit* pEdit = SlotEdit(iSlot);
    const NameTableRow* pRow = GetNameRow(stock);
    if (!pEdit || !pRow)
        return;
    PICKED& s = m_aSlots[iSlot];
    // The slot is emptied before the codes are looked up. If that fails, bSet stays false and
    // SlotStock reports no instrument.
    s = PICKED();
    if (!StockCodes(stock, s.szMarket, s.szCode))
        return;
    s.bSet = true;
    s.stock = stock;
    pEdit->SetText(Field(pRow->m_szName, sizeof pRow->m_szName));
}

// Looks the instrument up again from its stored market and code texts and does not reuse the
// STKPTR kept beside them, so a condition gets the reference that is valid when it is added. False
// also covers codes that no longer resolve.
bool TDealForm::SlotStock(int iSlot, STKPTR* pStock) const
{
    if (iSlot < 0 || iSlot >= 6 || !m_aSlots[iSlot].bSet || !SlotEdit(iSlot) || SlotEdit(iSlot)->Text().empty())
        return false;
    const PICKED& s = m_aSlots[iSlot];
    return ResolveCodes(s.szMarket, sizeof s.szMarket, s.szCode, sizeof s.szCode, pStock);
}

// A cancelled choice leaves the slot and its text as they were.
void TDealForm::PickInto(int iSlot)
{
    STKPTR stock(0, 0, 0);
    if (PickInstrument(this, &stock))
        SetSlot(iSlot, stock);
}

// The first-instrument buttons of all three pages share this handler, so the active page decides
// which slot is filled.
void TDealForm::StockBtn1Click(TObject*)
{
    const int iPage = PageControl1->ActivePageIndex();
    if (iPage == 1)
        PickInto(0);
    else if (iPage == 2)
        PickInto(2);
    else if (iPage == 3)
        PickInto(4);
}

void TDealForm::StockBtn2Click(TObject*)
{
    const int iPage = PageControl1->ActivePageIndex();
    if (iPage == 2)
        PickInto(3);
    else if (iPage == 3)
        PickInto(5);
}

// ---- Pages ---------------------------------------------------------------------------

bool TDealForm::AskKeepHeld(bool bRefresh)
{
    // Settles the condition being edited and returns true only when it went back to the waiting
    // ones. With nothing held it returns at once, so callers need not test first.
    if (!Holding())
        return false;
    bool bBack = false;
    bool bGone = false;
    const bool bKeep = MessageBox(Handle(), GBK("正在修改智能下单参数，是否保存？  "), GBK("确认"),
                                  MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) == IDYES;
    // It stayed in the list, held out of the quote check: back at the end of the list, or gone.
    if (TAlarmStore* pStore = Store()) {
        // Yes releases the hold and the condition waits again with its old values; what was typed
        // is not stored. No removes it, and if the removal fails it is released, so that it does
        // not stay held with no form to finish it.
        if (bKeep)
            bBack = pStore->HoldDeal(m_uHeldId, false);
        else if (pStore->RemoveDeal(m_uHeldId))
            bGone = true;
        else
            bBack = pStore->HoldDeal(m_uHeldId, false);
    }
    // Dropped whatever the outcome, even without a store, so the same question is not asked twice.
    DropHeld();
    // Callers that refill the list themselves, or are closing the form, pass false for bRefresh.
    if (bBack && bRefresh)
        ShowList(0);
    // Both a return and a removal change the stored conditions, so either one asks for a new
    // subscription.
    if (bBack || bGone)
        PostResubscribe();
    return bBack;
}

void TDealForm::PageControl1Change(TObject*)
{
    // Must come before ResetPage, which clears the inputs of the condition being edited.
    AskKeepHeld(true);
    const int iPage = PageControl1->ActivePageIndex();
    if (iPage >= 1 && iPage <= 3)
        ResetPage();
}

// Returns the active page to its defaults, leaving the other pages alone. The slots are emptied
// along with the edits, since an instrument is taken from the slot and not from the text.
void TDealForm::ResetPage()
{
    const int iPage = PageControl1->ActivePageIndex();
    auto reset = [](TXPComboBox* c) { c->SetItemIndex(0); };
    if (iPage == 1) {
        m_aSlots[0] = PICKED();
        Edit12->SetText("");
        for (TXPComboBox* c : {ComboBox2, ComboBox3, ComboBox4, ComboBox5, ComboBox6})
            reset(c);
        UpDown7->SetPosition(0);
        CheckBox2->SetChecked(true);
        Edit14->SetText("0");
        Edit15->SetText("0");
        // The order price mode has just gone back to 0, which needs no price of its own.
        Edit15->SetVisible(false);
        CheckBox3->SetChecked(false);
        // Called directly to clear the batch numbers and disable their inputs, without relying on
        // the event from SetChecked.
        CheckBox3Click(CheckBox3);
    } else if (iPage == 2) {
        m_aSlots[2] = PICKED();
        m_aSlots[3] = PICKED();
        Edit10->SetText("");
        Edit11->SetText("");
        for (TXPComboBox* c : {ComboBox8, ComboBox9, ComboBox11, ComboBox12, ComboBox13, ComboBox14})
            reset(c);
        UpDown12->SetPosition(0);
        UpDown13->SetPosition(0);
        CheckBox4->SetChecked(true);
        Edit20->SetText("0");
        Edit21->SetText("0");
        // Price mode 0 takes no adjustment, so the edit matches the state ComboBox14Change would
        // give it.
        Edit21->SetEnabled(false);
    } else if (iPage == 3) {
        m_aSlots[4] = PICKED();
        m_aSlots[5] = PICKED();
        Edit8->SetText("");
        Edit9->SetText("");
        for (TXPComboBox* c : {ComboBox16, ComboBox17, ComboBox19, ComboBox20, ComboBox21, ComboBox22})
            reset(c);
        UpDown16->SetPosition(0);
        UpDown17->SetPosition(0);
        CheckBox5->SetChecked(true);
        Edit7->SetText("0.0");
        Edit24->SetText("0");
        Edit24->SetEnabled(false);
    }
}

void TDealForm::ComboBox6Change(TObject*)
{
    // Index 2 is the fixed price. For the other modes the edit is set to 0 before it is hidden, so
    // no old price is left behind in it.
    const bool bFixed = ComboBox6->ItemIndex() == 2;
    if (!bFixed)
        Edit15->SetText("0");
    Edit15->SetVisible(bFixed);
}

void TDealForm::ComboBox14Change(TObject*)
{
    // Only index 1, 买卖价, takes an adjustment. ReadPairInputs later relies on this: it skips the
    // edit when it is disabled.
    const bool bOn = ComboBox14->ItemIndex() == 1;
    if (!bOn)
        Edit21->SetText("0");
    Edit21->SetEnabled(bOn);
}

void TDealForm::ComboBox22Change(TObject*)
{
    const bool bOn = ComboBox22->ItemIndex() == 1;
    if (!bOn)
        Edit24->SetText("0");
    Edit24->SetEnabled(bOn);
}

void TDealForm::CheckBox3Click(TObject*)
{
    const bool bOn = CheckBox3->Checked();
    // Turning batches off sets both numbers to 0, so numbers that should survive have to be filled
    // in after this call, as Button6Click does.
    if (!bOn) {
        UpDown10->SetPosition(0);
        UpDown11->SetPosition(0);
    }
    for (TControl* c : std::initializer_list<TControl*> {UpDown10, Edit16, UpDown11, Edit17})
        c->SetEnabled(bOn);
}

// ---- Adding --------------------------------------------------------------------------

bool TDealForm::ReadWhole(TXPUpDown* pUpDown, const char* szField, int* pValue)
{
    // Reads the text of the associated edit and not the position of the spin control, so whatever
    // was typed is checked. With a range of 0 to 1000, "12" gives 12, blank gives 0, and "1001" is
    // refused with a message that names the range.
    TWinControl* pEdit = pUpDown->Associate();
    const std::string s = pEdit ? pEdit->Text() : std::string();
    int64_t v = 0;
    if (IsBlank(s) || ReadWholeNumber(s, pUpDown->Min(), pUpDown->Max(), &v)) {
        *pValue = int(v);
        return true;
    }
    const std::string sText = std::string(szField) + "应为" + std::to_string(pUpDown->Min()) + "到" +
                              std::to_string(pUpDown->Max()) + "之间的整数。  ";
    Warn(sText);
    // The focus goes to the faulty field, but a hidden control cannot take it.
    if (pEdit && pEdit->Visible())
        pEdit->SetFocus();
    return false;
}

bool TDealForm::ReadPrice(TXPEdit* pEdit, const char* szField, int iDecimals, bool bSigned, float* pValue)
{
    // Accepts a number with at most iDecimals decimals, negative only when bSigned is set. A
    // number in range can still be refused because the condition keeps it as a 32-bit float, where
    // 16777217, for instance, turns into 16777216. *pValue is written only on success.
    const std::string s = pEdit->Text();
    if (IsBlank(s)) {
        *pValue = 0;
        return true;
    }
    double f = 0;
    std::string sText;
    if (!ReadDecimal(s, iDecimals, bSigned ? -kNumberMax : 0, kNumberMax, &f)) {
        sText = std::string(szField) + (bSigned ? "应为数字" : "应为不小于0的数字") +
                (iDecimals > 0 ? "，最多" + std::to_string(iDecimals) + "位小数。  " : "，不带小数。  ");
    } else if (!LimitHolds(f, iDecimals)) {
        // The stored float would stand for another tick.
        sText = std::string(szField) + NumberText(f, iDecimals) + "无法按" + std::to_string(iDecimals) +
                "位小数精确保存，请输入其他数值。  ";
    } else {
        *pValue = float(f);
        return true;
    }
    Warn(sText);
    if (pEdit->Visible())
        pEdit->SetFocus();
    return false;
}

bool TDealForm::ReadRatio(TXPEdit* pEdit, const char* szField, float* pValue)
{
    // A ratio has no tick to set its decimals, so the limit is on significant digits: seven,
    // whether they stand before or after the point.
    const std::string s = pEdit->Text();
    double f = 0;
    if (IsBlank(s) || ReadGroupedDecimal(s, kFloatDigits, 0, kNumberMax, &f)) {
        *pValue = float(f);
        return true;
    }
    Warn(std::string(szField) + "应为不小于0的数字，最多" + std::to_string(kFloatDigits) + "位有效数字。  ");
    if (pEdit->Visible())
        pEdit->SetFocus();
    return false;
}

// Fills pDeal from the price page and returns true when it may be added. All inputs are read into
// locals first, so a field that does not parse leaves the record untouched. The later checks run
// on the filled record, which the caller must ignore when the result is false.
bool TDealForm::AddPrice(DealData* pDeal)
{
    STKPTR s;
    if (!SlotStock(0, &s)) {
        Warn("请指定商品。  ");
        return false;
    }
    // Inputs that are not shown or not enabled hold 0.
    const bool bBatch = CheckBox3->Checked();
    const int iDecimals = LimitDecimals(GetNameRow(s));
    int iLots = 0, iBatchLots = 0, iSeconds = 0;
    float fTrigger = 0, fPrice = 0;
    // Evaluation stops at the first field that fails, so the user sees one message at a time. The
    // fixed price is read only in mode 2 and the batch fields only when batches are on; otherwise
    // their locals stay 0.
    if (!ReadWhole(UpDown7, "手数", &iLots) || !ReadPrice(Edit14, "触发价格", iDecimals, false, &fTrigger) ||
        (ComboBox6->ItemIndex() == 2 && !ReadPrice(Edit15, "委托价格", iDecimals, false, &fPrice)) ||
        (bBatch && (!ReadWhole(UpDown10, "每批手数", &iBatchLots) || !ReadWhole(UpDown11, "批次时间间隔", &iSeconds))))
        return false;
    if (bBatch && iSeconds < BATCH_MIN_SECONDS) {
        Warn("分批发送时时间间隔必须大于等于5秒，以留出时间确认交易。  ");
        return false;
    }
    DealData& d = *pDeal;
    d.nType = DT_PRICE;
    d.stk1 = s;
    // The index of each list is stored unchanged, which is why Button6Click can set the lists
    // straight from the record.
    d.nDirection1 = int16_t(ComboBox2->ItemIndex());
    d.nOffset1 = int16_t(ComboBox3->ItemIndex());
    // The spin ranges, at most 1000 lots and 32767 seconds, keep these casts within 16 bits.
    d.uLots1 = uint16_t(iLots);
    d.nConfirm = CheckBox2->Checked() ? 1 : 0;
    d.nPriceSource = int16_t(ComboBox4->ItemIndex());
    d.nCompare = int16_t(ComboBox5->ItemIndex());
    d.fTrigger = fTrigger;
    d.nPriceMode = int16_t(ComboBox6->ItemIndex());
    d.fPrice = fPrice;
    d.nBatch = bBatch ? 1 : 0;
    d.uBatchLots = uint16_t(iBatchLots);
    d.uBatchSeconds = uint16_t(iSeconds);
    // No message is given for zero lots or a zero trigger. Button3Click notices the silence and
    // opens the waiting list if it is closed.
    if (d.uLots1 == 0 || !(d.fTrigger > 0))
        return false;
    if (d.nPriceMode == 2 && !(d.fPrice > 0)) {
        Warn("请指定委托价格。  ");
        if (Edit15->Visible())
            Edit15->SetFocus();
        return false;
    }
    // The interval has already passed its minimum above, so in practice this catches a batch size
    // of 0.
    if (d.nBatch == 1 && (d.uBatchLots == 0 || d.uBatchSeconds == 0)) {
        Warn("分批发送的条件设置有误。  ");
        return false;
    }
    return true;
}

// Shared by the spread and ratio pages, whose inputs differ only in how the trigger is read. The
// outputs must be set by the caller beforehand, because a disabled adjustment is not read and
// *pfAdjust then keeps its old value.
bool TDealForm::ReadPairInputs(STKPTR s1, STKPTR s2, const PAIR_INPUTS& in, int* piLots1, int* piLots2, float* pfTrigger,
                               float* pfAdjust)
{
    const NameTableRow* p1 = GetNameRow(s1);
    const NameTableRow* p2 = GetNameRow(s2);
    // The adjustment goes onto either leg's price: no finer than the coarser leg.
    const int iAdjustDecimals = std::min(LimitDecimals(p1), LimitDecimals(p2));
    return ReadWhole(in.pLots1, "品种1手数", piLots1) && ReadWhole(in.pLots2, "品种2手数", piLots2) &&
           (in.bRatio ? ReadRatio(in.pTrigger, in.szTrigger, pfTrigger)
                      : ReadPrice(in.pTrigger, in.szTrigger, SpreadDecimals(p1, p2), true, pfTrigger)) &&
           (!in.pAdjust->Enabled() || ReadPrice(in.pAdjust, "价格调整", iAdjustDecimals, true, pfAdjust));
}

bool TDealForm::AddSpread(DealData* pDeal)
{
    STKPTR s1, s2;
    if (!SlotStock(2, &s1) || !SlotStock(3, &s2)) {
        Warn("请指定商品。  ");
        return false;
    }
    // A spread of an instrument against itself would be 0 at any price.
    if (s1 == s2) {
        Warn("品种1和品种2不能相同。  ");
        return false;
    }
    int iLots1 = 0, iLots2 = 0;
    float fTrigger = 0, fAdjust = 0;
    if (!ReadPairInputs(s1, s2, {UpDown12, UpDown13, Edit20, "价差", false, Edit21}, &iLots1, &iLots2, &fTrigger, &fAdjust))
        return false;
    DealData& d = *pDeal;
    d.nType = DT_SPREAD;
    d.stk1 = s1;
    d.nDirection1 = int16_t(ComboBox8->ItemIndex());
    d.nOffset1 = int16_t(ComboBox9->ItemIndex());
    d.uLots1 = uint16_t(iLots1);
    d.stk2 = s2;
    d.nDirection2 = int16_t(ComboBox11->ItemIndex());
    d.nOffset2 = int16_t(ComboBox12->ItemIndex());
    d.uLots2 = uint16_t(iLots2);
    d.nConfirm = CheckBox4->Checked() ? 1 : 0;
    d.nCompare = int16_t(ComboBox13->ItemIndex());
    d.fTrigger = fTrigger;
    d.nPriceMode = int16_t(ComboBox14->ItemIndex());
    // For pairs this field carries the adjustment, while for a price condition it is the fixed
    // order price.
    d.fPrice = fAdjust;
    // One leg may have 0 lots, but not both.
    if (d.uLots1 == 0 && d.uLots2 == 0) {
        Warn("请指定手数。  ");
        return false;
    }
    return d.fTrigger >= 0;
}

bool TDealForm::AddRatio(DealData* pDeal)
{
    STKPTR s1, s2;
    if (!SlotStock(4, &s1) || !SlotStock(5, &s2)) {
        Warn("请指定商品。  ");
        return false;
    }
    int iLots1 = 0, iLots2 = 0;
    float fTrigger = 0, fAdjust = 0;
    if (!ReadPairInputs(s1, s2, {UpDown16, UpDown17, Edit7, "价比", true, Edit24}, &iLots1, &iLots2, &fTrigger, &fAdjust))
        return false;
    DealData& d = *pDeal;
    d.nType = DT_RATIO;
    d.stk1 = s1;
    d.nDirection1 = int16_t(ComboBox16->ItemIndex());
    d.nOffset1 = int16_t(ComboBox17->ItemIndex());
    d.uLots1 = uint16_t(iLots1);
    d.stk2 = s2;
    d.nDirection2 = int16_t(ComboBox19->ItemIndex());
    d.nOffset2 = int16_t(ComboBox20->ItemIndex());
    d.uLots2 = uint16_t(iLots2);
    d.nConfirm = CheckBox5->Checked() ? 1 : 0;
    d.nCompare = int16_t(ComboBox21->ItemIndex());
    d.fTrigger = fTrigger;
    d.nPriceMode = int16_t(ComboBox22->ItemIndex());
    d.fPrice = fAdjust;
    // As on the price page, missing lots or a trigger of 0 give false without a message.
    return (d.uLots1 != 0 || d.uLots2 != 0) && d.fTrigger > 0;
}

void TDealForm::Button3Click(TObject*)
{
    TAlarmStore* pStore = Store();
    if (!pStore)
        return;
    // A held condition is out of the count; its replacement takes its place.
    if (!pStore->HasDealRoom(m_uHeldId)) {
        // The store can be full in two ways. If the listed conditions have not reached the form's
        // limit, the room is taken by those in the file whose instruments are not available now,
        // and the message says so.
        Warn(pStore->ListedDeals() >= DEAL_FORM_MAX ? "条件触发交易数目已满，不能再添加新的项目。  "
                                                    : "条件单文件中暂不可用品种的条件单已达到上限，不能再添加新的项目。  ");
        return;
    }
    DealData d;
    // A page fills only the fields it uses, so the rest, such as the second leg of a price
    // condition, must start at 0.
    std::memset(static_cast<void*>(&d), 0, sizeof d);
    const int iPage = PageControl1->ActivePageIndex();
    // Cleared before the page is read, so that the flag tells about this attempt alone.
    m_bSaid = false;
    // Stays false on the disclaimer page, which has nothing to add.
    bool bValid = false;
    if (iPage == 1)
        bValid = AddPrice(&d);
    else if (iPage == 2)
        bValid = AddSpread(&d);
    else if (iPage == 3)
        bValid = AddRatio(&d);
    const bool bSaid = m_bSaid;
    // If the store refuses the condition, the handler returns with the inputs and the held
    // condition unchanged, so the user can try again. On success the hold is dropped before the
    // list is refilled and the page is reset for the next entry.
    if (bValid) {
        // The held one leaves for good only once its replacement is in the list.
        if (!pStore->AddDeal(d, m_uHeldId))
            return;
        DropHeld();
        ShowList(0);
        PostResubscribe();
        ResetPage();
    }
    // Opens the waiting list after a successful add, and also after an attempt that ended without
    // a message. Nothing happens if it is open already.
    if (!bSaid && Button2->Caption() == GBK("触发列表>>"))
        Button2Click(Button2);
}

// ---- The lower area ------------------------------------------------------------------

void TDealForm::CloseLowerArea()
{
    // Hides everything below the page buttons but leaves the captions alone; each caller sets its
    // own back to ">>".
    SetHeight(ClosedHeight());
    Memo2->SetVisible(false);
    StringGrid1->SetVisible(false);
    Button5->SetVisible(false);
    Button6->SetVisible(false);
    Button13->SetVisible(false);
}

void TDealForm::Button1Click(TObject*)
{
    // A caption ending in "<<" means that this view is open, so a second click closes it.
    if (Button1->Caption() == GBK("使用说明<<")) {
        Button1->SetCaption(GBK("使用说明>>"));
        CloseLowerArea();
        return;
    }
    Button1->SetCaption(GBK("使用说明<<"));
    // The three views share one area, so opening one turns the captions of the others back to
    // closed.
    Button2->SetCaption(GBK("触发列表>>"));
    Button14->SetCaption(GBK("已下单列表>>"));
    SetHeight(OpenHeight());
    Memo2->SetVisible(true);
    // Cleared first because the disclaimer page has no help file, and the text of another page
    // would otherwise remain.
    Memo2->Lines()->Clear();
    StringGrid1->SetVisible(false);
    Button5->SetVisible(false);
    Button6->SetVisible(false);
    Button13->SetVisible(false);
    // Indexed by page number. Entry 0 only fills the place of the hidden first page, and the range
    // test below keeps it from being used.
    static const char* const kHelp[4] = {nullptr, "..\\cfg\\txt\\jgcf.txt", "..\\cfg\\txt\\jccf.txt",
                                         "..\\cfg\\txt\\jbcf.txt"};
    const int iPage = PageControl1->ActivePageIndex();
    if (iPage >= 1 && iPage <= 3)
        Memo2->Lines()->LoadFromFile(kHelp[iPage]);
}

// Opens the grid for the log or for the waiting conditions. Captions are set before ShowList runs,
// since that tests the log button's caption and would skip the waiting list while it still reads
// open.
void TDealForm::OpenListView(bool bLog)
{
    Button2->SetCaption(GBK(bLog ? "触发列表>>" : "触发列表<<"));
    Button14->SetCaption(GBK(bLog ? "已下单列表<<" : "已下单列表>>"));
    Button1->SetCaption(GBK("使用说明>>"));
    SetHeight(OpenHeight());
    StringGrid1->SetVisible(true);
    Memo2->SetVisible(false);
    // One button does both jobs, and Button5Click reads this caption to know which of them is
    // meant.
    Button5->SetCaption(GBK(bLog ? "清空" : "删除"));
    Button5->SetVisible(true);
    // Logged orders can be neither edited nor viewed as triggered ones, so both buttons belong to
    // the waiting list.
    Button6->SetVisible(!bLog);
    Button13->SetVisible(!bLog);
    ShowList(bLog ? 1 : 0);
}

void TDealForm::Button2Click(TObject*)
{
    if (Button2->Caption() == GBK("触发列表<<")) {
        Button2->SetCaption(GBK("触发列表>>"));
        CloseLowerArea();
        return;
    }
    OpenListView(false);
}

void TDealForm::Button14Click(TObject*)
{
    if (Button14->Caption() == GBK("已下单列表<<")) {
        Button14->SetCaption(GBK("已下单列表>>"));
        CloseLowerArea();
        return;
    }
    OpenListView(true);
}

void TDealForm::ShowList(int iWhich)
{
    // A trigger or a condition put back refreshes the waiting list; the log, when it is the
    // open view, stays under its caption.
    if (iWhich == 0 && Button14->Caption() == GBK("已下单列表<<"))
        return;
    // Rows and m_aRowIds are filled in step: entry r of the ids belongs to grid row r + 1, because
    // row 0 is the heading.
    std::vector<std::array<std::string, 6>> rows;
    m_aRowIds.clear();
    TAlarmStore* pStore = Store();
    if (iWhich == 0 && pStore) {
        for (int i = 0; i < pStore->m_aDeals.GetSize(); i++) {
            const DealData& d = pStore->m_aDeals.GetAt(i);
            if (d.nState != DS_WAITING || (DealMarks(d) & DEAL_HELD))
                continue;
            const std::array<std::string, 5> a =
                DealRowTexts(d, GetNameRow(d.stk1), d.nType == DT_PRICE ? nullptr : GetNameRow(d.stk2));
            // The number shown is the position in the store, not in the grid. If the second of
            // three conditions is held, the list shows 1 and 3.
            rows.push_back({std::to_string(i + 1), a[0], a[1], a[2], a[3], a[4]});
            m_aRowIds.push_back(DealId(d));
        }
    } else if (iWhich == 1 && pStore) {
        rows = DealLogRows(pStore->DealLogPath());
        // Log lines are not conditions, so each gets the id 0, which stands for none.
        m_aRowIds.assign(rows.size(), 0);
    }
    m_iListShown = iWhich;
    // One body row is kept even when there is nothing to show. It is cleared below, and the empty
    // first cell tells SelectedWaiting that it is not an entry.
    StringGrid1->SetRowCount(1 + std::max<int>(1, int(rows.size())));
    for (int c = 0; c < 6; c++)
        StringGrid1->SetCells(c, 1, "");
    for (size_t r = 0; r < rows.size(); r++)
        for (int c = 0; c < 6; c++)
            StringGrid1->SetCells(c, int(r) + 1, rows[r][size_t(c)]);
    if (rows.empty())
        m_aRowIds.push_back(0);
    StringGrid1->SetLeftCol(0);
}

// Returns the id of the selected waiting condition, or 0 when the log is shown, the row is blank,
// or the condition is no longer waiting. In the last case the list is refilled as well.
uint32_t TDealForm::SelectedWaiting()
{
    const int iRow = StringGrid1->Row();
    if (m_iListShown != 0 || StringGrid1->RowCount() < 2 || iRow < 1 || size_t(iRow) > m_aRowIds.size() ||
        StringGrid1->Cells(0, iRow).empty())
        return 0;
    const uint32_t uId = m_aRowIds[size_t(iRow) - 1];
    TAlarmStore* pStore = Store();
    // The store is searched by id because positions shift when conditions are added or removed,
    // and the grid may be older than the store.
    const int i = pStore ? pStore->FindDeal(uId) : -1;
    if (i < 0 || pStore->m_aDeals.GetAt(i).nState != DS_WAITING) {
        // Triggered, placed or removed since the list was filled.
        ShowList(0);
        return 0;
    }
    return uId;
}

void TDealForm::Button5Click(TObject*)
{
    TAlarmStore* pStore = Store();
    if (!pStore)
        return;
    // The caption shows which list is open: clearing empties the whole log without asking, while
    // deleting concerns a single condition and asks first.
    if (Button5->Caption() == GBK("清空")) {
        ClearDealLog(pStore->DealLogPath());
        ShowList(1);
        return;
    }
    const uint32_t uId = SelectedWaiting();
    if (!uId)
        return;
    if (MessageBox(Handle(), GBK("删除选中的指令？  "), GBK("提示"), MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES)
        return;
    // The list may have moved while the question was open: only the condition it named goes.
    const int i = pStore->FindDeal(uId);
    if (i >= 0 && pStore->m_aDeals.GetAt(i).nState == DS_WAITING && pStore->RemoveDeal(uId))
        PostResubscribe();
    ShowList(0);
}

void TDealForm::Button6Click(TObject*)
{
    TAlarmStore* pStore = Store();
    if (!pStore || !SelectedWaiting())
        return;
    // The id is noted before AskKeepHeld, whose question and changes to the store can make row
    // numbers and positions out of date.
    const uint32_t uId = m_aRowIds[size_t(StringGrid1->Row()) - 1];
    const bool bBack = AskKeepHeld(false);
    // Looked up once more, since the condition may have triggered while the question was on the
    // screen.
    const int i = pStore->FindDeal(uId);
    if (i < 0 || pStore->m_aDeals.GetAt(i).nState != DS_WAITING) {
        ShowList(0);
        if (bBack)
            PostResubscribe();
        return;
    }
    // A copy and not a reference, because HoldDeal below works on the same array.
    const DealData d = pStore->m_aDeals.GetAt(i);
    // Held in the list file, out of the quote check: an abnormal end does not lose it.
    if (!pStore->HoldDeal(uId, true))
        return;
    if ((d.nType == DT_PRICE || d.nType == DT_SPREAD || d.nType == DT_RATIO) &&
        PageControl1->ActivePageIndex() != d.nType) {
        PageControl1->SetActivePageIndex(d.nType);
        // Clears the new page before it is filled. m_uHeldId is not set until the end, so this
        // call does not ask about the condition that is only now being loaded.
        PageControl1Change(PageControl1);
    }
    if (d.nType == DT_PRICE) {
        SetSlot(0, d.stk1);
        ComboBox2->SetItemIndex(d.nDirection1);
        ComboBox3->SetItemIndex(d.nOffset1);
        ComboBox4->SetItemIndex(d.nPriceSource);
        ComboBox5->SetItemIndex(d.nCompare);
        ComboBox6->SetItemIndex(d.nPriceMode);
        UpDown7->SetPosition(d.uLots1);
        CheckBox3->SetChecked(d.nBatch != 0);
        // Has to run between the tick and the two positions below: it enables the inputs, and with
        // the box unticked it sets both numbers to 0.
        CheckBox3Click(CheckBox3);
        UpDown10->SetPosition(d.uBatchLots);
        UpDown11->SetPosition(d.uBatchSeconds);
        CheckBox2->SetChecked(d.nConfirm != 0);
        const int iDecimals = LimitDecimals(GetNameRow(d.stk1));
        // Shown with the decimals ReadPrice will accept, so an unchanged value passes when it is
        // read back.
        Edit14->SetText(NumberText(d.fTrigger, iDecimals));
        const bool bFixed = d.nPriceMode == 2;
        Edit15->SetText(bFixed ? NumberText(d.fPrice, iDecimals) : "0");
        // The list was set from code, so visibility is set here by the rule ComboBox6Change
        // follows.
        Edit15->SetVisible(bFixed);
    } else if (d.nType == DT_SPREAD) {
        SetSlot(2, d.stk1);
        SetSlot(3, d.stk2);
        ComboBox8->SetItemIndex(d.nDirection1);
        ComboBox9->SetItemIndex(d.nOffset1);
        ComboBox11->SetItemIndex(d.nDirection2);
        ComboBox12->SetItemIndex(d.nOffset2);
        ComboBox13->SetItemIndex(d.nCompare);
        ComboBox14->SetItemIndex(d.nPriceMode);
        UpDown12->SetPosition(d.uLots1);
        UpDown13->SetPosition(d.uLots2);
        CheckBox4->SetChecked(d.nConfirm != 0);
        const NameTableRow* p1 = GetNameRow(d.stk1);
        const NameTableRow* p2 = GetNameRow(d.stk2);
        Edit20->SetText(NumberText(d.fTrigger, SpreadDecimals(p1, p2)));
        const bool bAdjust = d.nPriceMode == 1;
        // The same decimals that ReadPairInputs allows, those of the coarser leg.
        Edit21->SetText(bAdjust ? NumberText(d.fPrice, std::min(LimitDecimals(p1), LimitDecimals(p2))) : "0");
        Edit21->SetEnabled(bAdjust);
    }
    // From here on the form owns the hold: Button3Click replaces this condition, and AskKeepHeld
    // releases or removes it. The list is refilled afterwards, so the held entry disappears from
    // it.
    m_uHeldId = uId;
    ShowList(0);
    PostResubscribe();
}

void TDealForm::Button13Click(TObject*)
{
    // The other view opens first; the modal result then closes this dialog as its close button
    // would.
    ShowTriggeredDeals();
    SetModalResult(mrCancel);
}

void TDealForm::FormClose(TObject*, TCloseAction&)
{
    // The last chance to settle a held condition before the form goes. The list needs no refresh,
    // as it is about to disappear.
    AskKeepHeld(false);
}

// Runs the dialog and returns when it is closed. A call made while one is already open does
// nothing, so two forms never edit the store together.
void ShowDealForm(TTerminal& terminal, STKPTR paneStock)
{
    if (g_pDealForm)
        return;
    auto* pForm = new TDealForm(terminal.WindowForm(), paneStock);
    g_pDealForm = pForm;
    {
        // The inner block ends the flag's life as soon as the dialog closes, before the form is
        // deleted.
        const CModalFlag modal(1);
        pForm->ShowModal();
    }
    delete pForm;
    g_pDealForm = nullptr;
}
