// The conditional-order form driven as the user drives it: its checks and messages, the
// condition it adds, the held condition of "修改", the waiting list and the lower area.
#include "TradingFixture.h"

#include "client/shell/Registry.h"
#include "client/shell/Terminal.h"
#include "client/shell/ViewServices.h"
#include "client/trading/DealForm.h"
#include "client/trading/DealRows.h"
#include "client/trading/TriggeredDeals.h"
#include "dio/NormalClnt.h"
#include "platform/msg/MsgCore.h"
#include "support/FormInput.h"
#include "support/MsgBoxRecorder.h"
#include "support/TempFolder.h"

#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>

using namespace trading_test;

namespace {

STKPTR g_pick(0, 0, 0);
bool g_bPickOk = true;
int g_nPicks = 0;

bool FakePicker(TComponent*, int iMode, int iRow, StockPick* pResult)
{
    g_nPicks++;
    EXPECT_EQ(iMode, 0);
    EXPECT_EQ(iRow, 3);
    pResult->m_Stock = g_pick;
    return g_bPickOk;
}

class DealFormTest : public TradingTest {
protected:
    void SetUp() override
    {
        TradingTest::SetUp();
        m_pStore = std::make_unique<TAlarmStore>(m_sUser.c_str(), nullptr);
        m_pStore->m_fnNotify = nullptr;
        m_fnOldPicker = Parts().m_pfnPickStock;
        Parts().m_pfnPickStock = &FakePicker;
        g_bPickOk = true;
        g_nPicks = 0;
        m_pForm = std::make_unique<TDealForm>(nullptr, STKPTR(0, 0, 1), m_pStore.get());
    }
    void TearDown() override
    {
        m_pForm.reset();
        m_pStore.reset();
        Parts().m_pfnPickStock = m_fnOldPicker;
        TradingTest::TearDown();
    }

    void Pick(TXPButton* pButton, STKPTR s)
    {
        g_pick = s;
        pButton->OnClick(pButton);
    }
    // A price condition filled in on the form.
    void FillPrice(int iLots, const char* szTrigger)
    {
        Pick(m_pForm->SpeedButton5, STKPTR(SHFE, 0, 0));
        m_pForm->UpDown7->SetPosition(iLots);
        m_pForm->Edit14->SetText(szTrigger);
    }
    void Choose(TXPComboBox* pBox, int i)
    {
        pBox->SetItemIndex(i);
        if (pBox->OnChange)
            pBox->OnChange(pBox);
    }
    void GoToPage(int iPage)
    {
        m_pForm->PageControl1->SetActivePageIndex(iPage);
        m_pForm->PageControl1Change(m_pForm->PageControl1);
    }
    // The body rows' key cells of the waiting list.
    std::vector<std::string> Keys() const
    {
        std::vector<std::string> keys;
        for (int r = 1; r < m_pForm->StringGrid1->RowCount(); r++)
            keys.push_back(m_pForm->StringGrid1->Cells(0, r));
        return keys;
    }
    uint32_t Waiting(DealData d)
    {
        d.nState = DS_WAITING;
        return m_pStore->AddDeal(d);
    }

    std::unique_ptr<TAlarmStore> m_pStore;
    std::unique_ptr<TDealForm> m_pForm;
    bool (*m_fnOldPicker)(TComponent*, int, int, StockPick*) = nullptr;
};

} // namespace

TEST_F(DealFormTest, OpensEmptyOnThePricePageWithTheLowerAreaClosed)
{
    TDealForm& f = *m_pForm;
    EXPECT_EQ(f.PageControl1->ActivePageIndex(), 1);
    EXPECT_FALSE(f.TabSheet[0]->TabVisible());
    EXPECT_FALSE(f.TabSheet[3]->TabVisible());
    EXPECT_EQ(f.Edit12->Text(), "");
    for (TXPComboBox* c : {f.ComboBox2, f.ComboBox3, f.ComboBox4, f.ComboBox5, f.ComboBox6})
        EXPECT_EQ(c->ItemIndex(), 0);
    EXPECT_EQ(f.Edit13->Text(), "0");
    EXPECT_EQ(f.Edit14->Text(), "0");
    EXPECT_FALSE(f.Edit15->Visible());
    EXPECT_FALSE(f.Edit16->Enabled());
    EXPECT_FALSE(f.Edit17->Enabled());
    EXPECT_TRUE(f.CheckBox2->Checked());
    EXPECT_FALSE(f.CheckBox2->Enabled());
    EXPECT_EQ(f.Height(), 351);
    EXPECT_FALSE(f.Holding());
}

// Each toggle opens its own view, closing whichever was open, and closes it again.
TEST_F(DealFormTest, TheLowerAreaOpensOneViewAtATime)
{
    TDealForm& f = *m_pForm;
    f.Button2Click(nullptr);
    EXPECT_EQ(f.Height(), 537);
    EXPECT_TRUE(f.StringGrid1->Visible());
    EXPECT_TRUE(f.Button6->Visible());
    EXPECT_TRUE(f.Button13->Visible());
    EXPECT_EQ(GbkToUtf8(f.Button5->Caption()), "删除");
    EXPECT_EQ(GbkToUtf8(f.Button2->Caption()), "触发列表<<");

    f.Button14Click(nullptr);
    EXPECT_EQ(f.Height(), 537);
    EXPECT_EQ(GbkToUtf8(f.Button5->Caption()), "清空");
    EXPECT_FALSE(f.Button6->Visible());
    EXPECT_EQ(GbkToUtf8(f.Button2->Caption()), "触发列表>>");
    EXPECT_EQ(GbkToUtf8(f.Button14->Caption()), "已下单列表<<");

    // The help of the price page from its file; the disclaimer page has none.
    std::filesystem::create_directories(m_tree.Native("cfg/txt"));
    {
        FILE* fp = std::fopen(m_tree.Native("cfg/txt/jgcf.txt").c_str(), "w");
        ASSERT_NE(fp, nullptr);
        std::fputs("price help\nsecond line\n", fp);
        std::fclose(fp);
    }
    f.Button1Click(nullptr);
    EXPECT_TRUE(f.Memo2->Visible());
    EXPECT_FALSE(f.StringGrid1->Visible());
    ASSERT_EQ(f.Memo2->Lines()->Count(), 2);
    EXPECT_EQ(f.Memo2->Lines()->Get(0), "price help");
    EXPECT_EQ(GbkToUtf8(f.Button14->Caption()), "已下单列表>>");
    f.Button1Click(nullptr);
    EXPECT_EQ(f.Height(), 351);
    EXPECT_FALSE(f.Memo2->Visible());
    f.PageControl1->SetActivePageIndex(4);
    f.Button1Click(nullptr);
    EXPECT_EQ(f.Memo2->Lines()->Count(), 0);
}

namespace {
struct PRICE_CASE {
    const char* szName;
    bool bInstrument;
    int iLots;
    const char* szTrigger;
    int iPriceMode;
    const char* szPrice;
    bool bBatch;
    int iBatchLots;
    int iInterval;
    const char* szMessage; // "" for none
    bool bAdded;
};
} // namespace

TEST_F(DealFormTest, PricePageChecksInOrderAndRefusesSomeSilently)
{
    static const PRICE_CASE kCases[] = {
        {"no instrument", false, 3, "10", 0, "0", false, 0, 0, "请指定商品。  ", false},
        {"interval 4 before the lots", true, 0, "10", 0, "0", true, 1, 4,
         "分批发送时时间间隔必须大于等于5秒，以留出时间确认交易。  ", false},
        {"lots 0", true, 0, "10", 0, "0", false, 0, 0, "", false},
        {"threshold 0", true, 3, "0", 0, "0", false, 0, 0, "", false},
        {"threshold not a number", true, 3, "abc", 0, "0", false, 0, 0, "触发价格应为不小于0的数字，最多2位小数。  ", false},
        {"threshold with an exponent", true, 3, "1e300", 0, "0", false, 0, 0, "触发价格应为不小于0的数字，最多2位小数。  ",
         false},
        {"threshold empty", true, 3, "", 0, "0", false, 0, 0, "", false},
        {"fixed price 0", true, 3, "10", 2, "0", false, 0, 0, "请指定委托价格。  ", false},
        {"batch lots 0", true, 3, "10", 0, "0", true, 0, 5, "分批发送的条件设置有误。  ", false},
        {"last price", true, 3, "10", 0, "0", false, 0, 0, "", true},
        {"fixed price", true, 3, "10.5", 2, "11.25", false, 0, 0, "", true},
        {"batches", true, 10, "3400", 1, "0", true, 3, 5, "", true},
    };
    for (const PRICE_CASE& c : kCases) {
        SCOPED_TRACE(c.szName);
        m_pForm->ResetPage();
        m_pStore->m_aDeals.SetSize(0);
        if (c.bInstrument)
            Pick(m_pForm->SpeedButton5, STKPTR(SHFE, 0, 1));
        m_pForm->UpDown7->SetPosition(c.iLots);
        m_pForm->Edit14->SetText(c.szTrigger);
        Choose(m_pForm->ComboBox6, c.iPriceMode);
        m_pForm->Edit15->SetText(c.szPrice);
        m_pForm->CheckBox3->SetChecked(c.bBatch);
        m_pForm->UpDown10->SetPosition(c.iBatchLots);
        m_pForm->UpDown11->SetPosition(c.iInterval);
        CMsgBoxRecorder boxes;
        m_pForm->Button3Click(nullptr);
        if (*c.szMessage) {
            ASSERT_EQ(boxes.m_aCalls.size(), 1u);
            EXPECT_EQ(boxes.m_aCalls[0].sText, c.szMessage);
            EXPECT_EQ(boxes.m_aCalls[0].sCaption, "提示");
            EXPECT_EQ(boxes.m_aCalls[0].uType, UINT(MB_OK | MB_ICONWARNING | MB_TOPMOST));
        } else {
            EXPECT_TRUE(boxes.m_aCalls.empty());
            // A silent path opens the condition list.
            EXPECT_EQ(GbkToUtf8(m_pForm->Button2->Caption()), "触发列表<<");
        }
        EXPECT_EQ(m_pStore->m_aDeals.GetSize(), c.bAdded ? 1 : 0);
        if (c.bAdded) {
            EXPECT_EQ(m_pForm->Edit12->Text(), "") << "the page is reset after an add";
        }
        if (m_pForm->Button2->Caption() == GBK("触发列表<<"))
            m_pForm->Button2Click(nullptr);
    }
}

TEST_F(DealFormTest, AnAddedPriceConditionHoldsWhatTheFormShowed)
{
    TDealForm& f = *m_pForm;
    Pick(f.SpeedButton5, STKPTR(SHFE, 0, 1));
    Choose(f.ComboBox2, 1);
    Choose(f.ComboBox3, 2);
    f.UpDown7->SetPosition(10);
    Choose(f.ComboBox4, 2);
    Choose(f.ComboBox5, 1);
    f.Edit14->SetText("3400.5");
    Choose(f.ComboBox6, 2);
    EXPECT_TRUE(f.Edit15->Visible());
    f.Edit15->SetText("3399.75");
    f.CheckBox3->SetChecked(true); // enables the batch inputs through its click event
    EXPECT_TRUE(f.Edit16->Enabled());
    f.UpDown10->SetPosition(3);
    f.UpDown11->SetPosition(6);
    f.Button3Click(nullptr);
    ASSERT_EQ(m_pStore->m_aDeals.GetSize(), 1);
    const DealData& d = m_pStore->m_aDeals.GetAt(0);
    EXPECT_EQ(d.nType, DT_PRICE);
    EXPECT_TRUE(d.stk1 == STKPTR(SHFE, 0, 1));
    EXPECT_EQ(d.nDirection1, 1);
    EXPECT_EQ(d.nOffset1, 2);
    EXPECT_EQ(d.uLots1, 10);
    EXPECT_EQ(d.nConfirm, 1);
    EXPECT_EQ(d.nPriceSource, 2);
    EXPECT_EQ(d.nCompare, 1);
    EXPECT_FLOAT_EQ(d.fTrigger, 3400.5f);
    EXPECT_EQ(d.nPriceMode, 2);
    EXPECT_FLOAT_EQ(d.fPrice, 3399.75f);
    EXPECT_EQ(d.nBatch, 1);
    EXPECT_EQ(d.uBatchLots, 3);
    EXPECT_EQ(d.uBatchSeconds, 6);
    EXPECT_EQ(d.nState, DS_WAITING);
    EXPECT_EQ(d.uLots2, 0);
    EXPECT_EQ(d.nDirection2, 0);
    // The list shows it under its position + 1.
    EXPECT_EQ(Keys(), std::vector<std::string>({"1"}));
    // Unticking takes the batch inputs back to 0 and disables them.
    f.CheckBox3->SetChecked(true);
    f.UpDown10->SetPosition(4);
    f.CheckBox3->SetChecked(false);
    EXPECT_EQ(f.Edit16->Text(), "0");
    EXPECT_FALSE(f.Edit17->Enabled());
    Choose(f.ComboBox6, 2);
    f.Edit15->SetText("5");
    Choose(f.ComboBox6, 0);
    EXPECT_FALSE(f.Edit15->Visible());
    EXPECT_EQ(f.Edit15->Text(), "0");
}

// Up and Down in a lot box step its up-down once each, as its buttons do, within its range;
// the condition takes the lots the box then shows.
TEST_F(DealFormTest, UpAndDownInALotBoxStepItOnce)
{
    TDealForm& f = *m_pForm;
    f.Show();
    GoToPage(2);
    for (TXPUpDown* p : {f.UpDown12, f.UpDown13}) {
        TWinControl* pEdit = p->Associate();
        ASSERT_NE(pEdit, nullptr);
        p->SetPosition(999);
        pEdit->SetFocus();
        PressKey(pEdit, Qt::Key_Up);
        EXPECT_EQ(pEdit->Text(), "1,000");
        PressKey(pEdit, Qt::Key_Up);
        EXPECT_EQ(pEdit->Text(), "1,000");
        PressKey(pEdit, Qt::Key_Down);
        PressKey(pEdit, Qt::Key_Down);
        EXPECT_EQ(pEdit->Text(), "998");
    }
    GoToPage(1);
    FillPrice(999, "3400");
    f.Edit13->SetFocus();
    PressKey(f.Edit13, Qt::Key_Down);
    PressKey(f.Edit13, Qt::Key_Down);
    EXPECT_EQ(f.Edit13->Text(), "997");
    CMsgBoxRecorder boxes;
    f.Button3Click(nullptr);
    EXPECT_TRUE(boxes.m_aCalls.empty());
    ASSERT_EQ(m_pStore->m_aDeals.GetSize(), 1);
    EXPECT_EQ(m_pStore->m_aDeals.GetAt(0).uLots1, 997);
}

namespace {
struct SPREAD_CASE {
    const char* szName;
    WORD wRow1, wRow2; // 99: not picked
    int iLots1, iLots2;
    const char* szTrigger;
    const char* szMessage;
    bool bAdded;
};
} // namespace

TEST_F(DealFormTest, SpreadPageChecks)
{
    static const SPREAD_CASE kCases[] = {
        {"second missing", 0, 99, 1, 1, "5", "请指定商品。  ", false},
        {"one instrument twice", 1, 1, 1, 1, "5", "品种1和品种2不能相同。  ", false},
        {"no lots", 0, 1, 0, 0, "5", "请指定手数。  ", false},
        {"threshold 0", 0, 1, 2, 0, "0", "", true},
        {"threshold -1", 0, 1, 2, 0, "-1", "", false},
    };
    GoToPage(2);
    for (const SPREAD_CASE& c : kCases) {
        SCOPED_TRACE(c.szName);
        m_pForm->ResetPage();
        m_pStore->m_aDeals.SetSize(0);
        if (c.wRow1 != 99)
            Pick(m_pForm->SpeedButton3, STKPTR(SHFE, 0, c.wRow1));
        if (c.wRow2 != 99)
            Pick(m_pForm->SpeedButton4, STKPTR(SHFE, 0, c.wRow2));
        m_pForm->UpDown12->SetPosition(c.iLots1);
        m_pForm->UpDown13->SetPosition(c.iLots2);
        m_pForm->Edit20->SetText(c.szTrigger);
        CMsgBoxRecorder boxes;
        m_pForm->Button3Click(nullptr);
        EXPECT_EQ(boxes.Texts(), BoxTexts(c.szMessage));
        ASSERT_EQ(m_pStore->m_aDeals.GetSize(), c.bAdded ? 1 : 0);
        if (c.bAdded) {
            const DealData& d = m_pStore->m_aDeals.GetAt(0);
            EXPECT_EQ(d.nType, DT_SPREAD);
            EXPECT_TRUE(d.stk2 == STKPTR(SHFE, 0, c.wRow2));
            EXPECT_EQ(d.uLots1, c.iLots1);
        }
    }
}

// Numbers typed on the price page are taken as typed or refused with a message naming the
// field: nothing trails a number, no exponent, no sign, nothing beyond the up-down's range or
// the instrument's decimals; the up-down's own "1,000" and "32,767" are taken.
TEST_F(DealFormTest, PricePageNumbersAreTakenAsTypedOrRefusedAloud)
{
    TDealForm& f = *m_pForm;
    enum { LOTS, BATCH_LOTS, INTERVAL, TRIGGER, PRICE };
    TXPEdit* const apEdits[] = {f.Edit13, f.Edit16, f.Edit17, f.Edit14, f.Edit15};
    const char* const kLots = "手数应为0到1000之间的整数。  ";
    const char* const kTrigger = "触发价格应为不小于0的数字，最多2位小数。  ";
    const char* const kPrice = "委托价格应为不小于0的数字，最多2位小数。  ";
    const struct {
        int iField;
        const char* szText;
        const char* szMessage; // "": taken
        double fTaken;
    } kCases[] = {
        {LOTS, "1,000", "", 1000},
        {LOTS, " 12 ", "", 12},
        {LOTS, "1500", kLots, 0},
        {LOTS, "65536", kLots, 0},
        {LOTS, "3,550", kLots, 0},
        {LOTS, "3550abc", kLots, 0},
        {LOTS, "1e3", kLots, 0},
        {LOTS, "-1", kLots, 0},
        {LOTS, "7.123", kLots, 0},
        {BATCH_LOTS, "1,000", "", 1000},
        {BATCH_LOTS, "1500", "每批手数应为0到1000之间的整数。  ", 0},
        {INTERVAL, "32,767", "", 32767},
        {INTERVAL, "65536", "批次时间间隔应为0到32767之间的整数。  ", 0},
        {TRIGGER, "3550", "", 3550},
        {TRIGGER, "7.12", "", 7.12},
        {TRIGGER, "3,550", kTrigger, 0},
        {TRIGGER, "3550abc", kTrigger, 0},
        {TRIGGER, "1e3", kTrigger, 0},
        {TRIGGER, "-1", kTrigger, 0},
        {TRIGGER, "7.123", kTrigger, 0},
        {PRICE, "3550.5", "", 3550.5},
        {PRICE, "3,550", kPrice, 0},
        {PRICE, "7.123", kPrice, 0},
        {PRICE, "-1", kPrice, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.szText);
        m_pForm->ResetPage();
        m_pStore->m_aDeals.SetSize(0);
        // A whole condition at a fixed price in batches (a two-decimal instrument), then the
        // one field as typed.
        Pick(f.SpeedButton5, STKPTR(SHFE, 0, 1));
        f.UpDown7->SetPosition(10);
        f.Edit14->SetText("3500");
        Choose(f.ComboBox6, 2);
        f.Edit15->SetText("3501");
        f.CheckBox3->SetChecked(true);
        f.UpDown10->SetPosition(3);
        f.UpDown11->SetPosition(5);
        apEdits[c.iField]->SetText(c.szText);
        CMsgBoxRecorder boxes;
        f.Button3Click(nullptr);
        if (*c.szMessage) {
            ASSERT_EQ(boxes.m_aCalls.size(), 1u);
            EXPECT_EQ(boxes.m_aCalls[0].sText, c.szMessage);
            EXPECT_EQ(boxes.m_aCalls[0].sCaption, "提示");
            EXPECT_EQ(m_pStore->m_aDeals.GetSize(), 0);
            continue;
        }
        EXPECT_TRUE(boxes.m_aCalls.empty());
        ASSERT_EQ(m_pStore->m_aDeals.GetSize(), 1);
        const DealData& d = m_pStore->m_aDeals.GetAt(0);
        const double afValues[] = {double(d.uLots1), double(d.uBatchLots), double(d.uBatchSeconds), double(d.fTrigger),
                                   double(d.fPrice)};
        EXPECT_EQ(afValues[c.iField], c.iField >= TRIGGER ? double(float(c.fTaken)) : c.fTaken);
    }
}

// A price the stored float cannot hold to the tick (its step passes a tick above 131072 at
// two decimals and above 16384 at three) is refused; one it holds is taken.
TEST_F(DealFormTest, PricesTheFloatCannotHoldToTheTickAreRefused)
{
    TDealForm& f = *m_pForm;
    const struct {
        WORD wRow; // SHFE: 1 two decimals, 5 three
        bool bFixedPrice;
        const char* szText;
        const char* szMessage; // "": taken
    } kCases[] = {
        {1, false, "300000", ""},
        {1, false, "300000.01", "触发价格300000.01无法按2位小数精确保存，请输入其他数值。  "},
        {1, false, "131072.02", ""},
        {1, false, "131072.01", "触发价格131072.01无法按2位小数精确保存，请输入其他数值。  "},
        {1, true, "299999.99", "委托价格299999.99无法按2位小数精确保存，请输入其他数值。  "},
        {5, false, "40000", ""},
        {5, false, "40000.004", ""},
        {5, false, "40000.001", "触发价格40000.001无法按3位小数精确保存，请输入其他数值。  "},
        {5, false, "16383.999", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.szText);
        m_pForm->ResetPage();
        m_pStore->m_aDeals.SetSize(0);
        Pick(f.SpeedButton5, STKPTR(SHFE, 0, c.wRow));
        f.UpDown7->SetPosition(1);
        f.Edit14->SetText(c.bFixedPrice ? "1" : c.szText);
        if (c.bFixedPrice) {
            Choose(f.ComboBox6, 2);
            f.Edit15->SetText(c.szText);
        }
        CMsgBoxRecorder boxes;
        f.Button3Click(nullptr);
        if (*c.szMessage) {
            ASSERT_EQ(boxes.m_aCalls.size(), 1u);
            EXPECT_EQ(boxes.m_aCalls[0].sText, c.szMessage);
            EXPECT_EQ(m_pStore->m_aDeals.GetSize(), 0);
        } else {
            EXPECT_TRUE(boxes.m_aCalls.empty());
            ASSERT_EQ(m_pStore->m_aDeals.GetSize(), 1);
            EXPECT_EQ(m_pStore->m_aDeals.GetAt(0).fTrigger, float(std::atof(c.szText)));
        }
    }
}

// The spread and ratio pages read their numbers the same way: the threshold at the finer
// leg's decimals (a spread may be below zero, a ratio not), the adjustment at the coarser's.
TEST_F(DealFormTest, SpreadAndRatioNumbersAreTakenAsTypedOrRefusedAloud)
{
    TDealForm& f = *m_pForm;
    const struct {
        int iPage;
        int iField; // 0 first lots, 1 threshold, 2 adjustment
        const char* szText;
        const char* szMessage; // "": taken
        bool bAdded;
    } kCases[] = {
        {2, 0, "1,000", "", true},
        {2, 0, "1500", "品种1手数应为0到1000之间的整数。  ", false},
        {2, 1, "-3289.61", "", false}, // a spread below zero, refused silently as before
        {2, 1, "12.34", "", true},
        {2, 1, "7.123", "价差应为数字，最多2位小数。  ", false},
        {2, 1, "1e3", "价差应为数字，最多2位小数。  ", false},
        {2, 2, "-0.5", "", true},
        {2, 2, "0.05", "价格调整应为数字，最多1位小数。  ", false},
        {3, 1, "1.25", "", true},
        {3, 1, "-1", "价比应为不小于0的数字，最多7位有效数字。  ", false},
        {3, 2, "0.5abc", "价格调整应为数字，最多1位小数。  ", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.szText);
        GoToPage(c.iPage);
        m_pStore->m_aDeals.SetSize(0);
        const bool bSpread = c.iPage == 2;
        Pick(bSpread ? f.SpeedButton3 : f.SpeedButton1, STKPTR(SHFE, 0, 0)); // one decimal
        Pick(bSpread ? f.SpeedButton4 : f.SpeedButton2, STKPTR(SHFE, 0, 1)); // two
        (bSpread ? f.UpDown12 : f.UpDown16)->SetPosition(2);
        (bSpread ? f.Edit20 : f.Edit7)->SetText("5");
        Choose(bSpread ? f.ComboBox14 : f.ComboBox22, 1);
        TXPEdit* const apEdits[] = {bSpread ? f.Edit18 : f.Edit22, bSpread ? f.Edit20 : f.Edit7,
                                    bSpread ? f.Edit21 : f.Edit24};
        apEdits[c.iField]->SetText(c.szText);
        CMsgBoxRecorder boxes;
        f.Button3Click(nullptr);
        EXPECT_EQ(boxes.Texts(), BoxTexts(c.szMessage));
        EXPECT_EQ(m_pStore->m_aDeals.GetSize(), c.bAdded ? 1 : 0);
    }
}

// A ratio of two prices has no tick: "修改" on a stored ratio condition takes a threshold as
// typed, whatever the legs' decimals, up to the digits the stored float keeps; empty and 0
// add nothing and say nothing.
TEST_F(DealFormTest, ARatioThresholdIsTakenAsTypedWhateverTheLegsDecimals)
{
    const struct {
        const char* szLegs;
        STKPTR s1, s2;
    } kLegs[] = {
        {"0 decimals", STKPTR(SH, 0, 2), STKPTR(SH, 0, 2)},
        {"1 decimal", STKPTR(SHFE, 0, 0), STKPTR(SHFE, 0, 4)},
        {"2 decimals", STKPTR(SHFE, 0, 1), STKPTR(SHFE, 0, 2)},
    };
    const char* const kRefused = "价比应为不小于0的数字，最多7位有效数字。  ";
    const struct {
        const char* szText;
        const char* szMessage; // "": none
        double fStored;        // 0: nothing added
    } kCases[] = {
        {"1.25", "", 1.25},
        {"0.875", "", 0.875},
        {"12.5", "", 12.5},
        {"1,234.5", "", 1234.5},
        {"-1", kRefused, 0},
        {"abc", kRefused, 0},
        {"1.2345678", kRefused, 0},
        {"", "", 0},
        {"0", "", 0},
    };
    for (const auto& legs : kLegs) {
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(legs.szLegs) + " \"" + c.szText + "\"");
            m_pForm.reset();
            m_pStore->m_aDeals.SetSize(0);
            ASSERT_TRUE(m_pStore->SaveDeals());
            m_pForm = std::make_unique<TDealForm>(nullptr, STKPTR(0, 0, 1), m_pStore.get());
            TDealForm& f = *m_pForm;
            DealData stored = SpreadDeal(legs.s1, legs.s2, 1, 1, 2.0f);
            stored.nType = DT_RATIO;
            const uint32_t uStored = Waiting(stored);
            ASSERT_NE(uStored, 0u);
            f.Button2Click(nullptr);
            f.StringGrid1->SetRow(1);
            f.Button6Click(nullptr);
            ASSERT_EQ(f.PageControl1->ActivePageIndex(), 3);
            ASSERT_TRUE(f.Holding());
            Pick(f.SpeedButton1, legs.s1);
            Pick(f.SpeedButton2, legs.s2);
            f.UpDown16->SetPosition(2);
            f.Edit7->SetText(c.szText);
            CMsgBoxRecorder boxes;
            f.Button3Click(nullptr);
            EXPECT_EQ(boxes.Texts(), BoxTexts(c.szMessage));
            ASSERT_EQ(m_pStore->m_aDeals.GetSize(), 1);
            const DealData& d = m_pStore->m_aDeals.GetAt(0);
            if (c.fStored > 0) {
                EXPECT_FALSE(f.Holding());
                EXPECT_NE(DealId(d), uStored);
                EXPECT_EQ(d.nType, DT_RATIO);
                EXPECT_EQ(d.uLots1, 2);
                EXPECT_EQ(d.fTrigger, float(c.fStored));
            } else {
                EXPECT_TRUE(f.Holding());
                EXPECT_EQ(DealId(d), uStored);
            }
        }
    }
}

// With 100 conditions every page says the list is full; the picker is not asked.
TEST_F(DealFormTest, AFullListRefusesOnEveryPage)
{
    for (int i = 0; i < DEAL_FORM_MAX; i++)
        ASSERT_NE(Waiting(PriceDeal(STKPTR(SHFE, 0, 0), 0, 1, 10)), 0u);
    for (int iPage : {1, 2}) {
        GoToPage(iPage);
        CMsgBoxRecorder boxes;
        m_pForm->Button3Click(nullptr);
        ASSERT_EQ(boxes.m_aCalls.size(), 1u) << iPage;
        EXPECT_EQ(boxes.m_aCalls[0].sText, "条件触发交易数目已满，不能再添加新的项目。  ");
    }
    EXPECT_EQ(m_pStore->m_aDeals.GetSize(), DEAL_FORM_MAX);
}

// "修改" takes the condition out and fills the page; the held one survives a refused "确定"
// and goes back on Yes even when the list filled up meanwhile; No loses it.
TEST_F(DealFormTest, TheHeldConditionStaysUntilItsReplacementIsIn)
{
    DealData d = PriceDeal(STKPTR(SHFE, 0, 2), 1, 7, 3300.1f);
    d.nPriceMode = 2;
    d.fPrice = 3299.9f;
    const uint32_t uId = Waiting(d);
    TDealForm& f = *m_pForm;
    f.Button2Click(nullptr);
    f.StringGrid1->SetRow(1);
    f.Button6Click(nullptr);
    ASSERT_TRUE(f.Holding());
    // Out of the form's list, kept in the store marked held.
    EXPECT_EQ(Keys(), std::vector<std::string>({""}));
    ASSERT_EQ(m_pStore->m_aDeals.GetSize(), 1);
    EXPECT_NE(DealMarks(m_pStore->m_aDeals.GetAt(0)) & DEAL_HELD, 0);
    EXPECT_EQ(GbkToUtf8(f.Edit12->Text()), "甲乙");
    EXPECT_EQ(f.Edit13->Text(), "7");
    EXPECT_EQ(f.ComboBox2->ItemIndex(), 1);
    EXPECT_EQ(f.Edit14->Text(), "3300.10"); // at the instrument's decimals, as it can be confirmed again
    EXPECT_TRUE(f.Edit15->Visible());

    // Refused for the empty instrument: still held.
    f.Edit12->SetText("");
    {
        CMsgBoxRecorder boxes;
        f.Button3Click(nullptr);
        ASSERT_EQ(boxes.m_aCalls.size(), 1u);
        EXPECT_EQ(boxes.m_aCalls[0].sText, "请指定商品。  ");
    }
    EXPECT_TRUE(f.Holding());

    // The list fills up while it is held; Yes on the page change puts it back all the same.
    for (int i = 0; i < DEAL_FORM_MAX; i++)
        Waiting(PriceDeal(STKPTR(SHFE, 0, 0), 0, 1, 10));
    {
        CMsgBoxRecorder boxes(IDYES);
        GoToPage(2);
        ASSERT_EQ(boxes.m_aCalls.size(), 1u);
        EXPECT_EQ(boxes.m_aCalls[0].sText, "正在修改智能下单参数，是否保存？  ");
        EXPECT_EQ(boxes.m_aCalls[0].sCaption, "确认");
    }
    EXPECT_FALSE(f.Holding());
    ASSERT_EQ(m_pStore->m_aDeals.GetSize(), DEAL_FORM_MAX + 1);
    const DealData& back = m_pStore->m_aDeals.GetAt(DEAL_FORM_MAX);
    EXPECT_EQ(DealId(back), uId);
    EXPECT_EQ(DealMarks(back) & DEAL_HELD, 0);
    EXPECT_EQ(back.uLots1, 7);
    EXPECT_FLOAT_EQ(back.fPrice, 3299.9f);

    // No loses it.
    m_pStore->m_aDeals.SetSize(0);
    Waiting(d);
    GoToPage(1);
    f.Button2Click(nullptr);
    if (f.StringGrid1->Visible() == false)
        f.Button2Click(nullptr);
    f.StringGrid1->SetRow(1);
    f.Button6Click(nullptr);
    ASSERT_TRUE(f.Holding());
    {
        CMsgBoxRecorder boxes(IDNO);
        GoToPage(2);
        EXPECT_EQ(boxes.m_aCalls.size(), 1u);
    }
    EXPECT_EQ(m_pStore->m_aDeals.GetSize(), 0);
    EXPECT_FALSE(f.Holding());
}

// The held condition stays in the list file while the form holds it: a program ending then
// finds it waiting at the next start. Held, no quote triggers it; its replacement takes its
// place in the file in one save.
TEST_F(DealFormTest, TheHeldConditionSurvivesAnAbnormalEndAndIsNotTested)
{
    const STKPTR cu(SHFE, 0, 0);
    const uint32_t uId = Waiting(PriceDeal(cu, 0, 5, 3400.0f));
    TDealForm& f = *m_pForm;
    f.Button2Click(nullptr);
    f.StringGrid1->SetRow(1);
    f.Button6Click(nullptr);
    ASSERT_TRUE(f.Holding());

    Quote(cu, 3500.0);
    m_pStore->CheckAlarms(cu, Real(cu));
    EXPECT_EQ(m_pStore->m_aDeals.GetAt(m_pStore->FindDeal(uId)).nState, DS_WAITING);
    const std::string sFile = TakeFile(UserFile("DEALLIST.SET"));
    {
        // What the next start reads, were the program to end now.
        TAlarmStore next(m_sUser.c_str(), nullptr);
        ASSERT_EQ(next.m_aDeals.GetSize(), 1);
        EXPECT_EQ(DealId(next.m_aDeals.GetAt(0)), uId);
        EXPECT_EQ(next.m_aDeals.GetAt(0).uLots1, 5);
        EXPECT_EQ(DealMarks(next.m_aDeals.GetAt(0)) & DEAL_HELD, 0) << "waiting again";
        next.CheckAlarms(cu, Real(cu));
        EXPECT_EQ(next.m_aDeals.GetAt(0).nState, DS_TRIGGERED);
    }
    PutFile(UserFile("DEALLIST.SET"), sFile); // as this run left it
    // A re-initialisation of the markets (save, load) keeps it held.
    m_pStore->Save();
    m_pStore->Load();
    ASSERT_EQ(m_pStore->m_aDeals.GetSize(), 1);
    EXPECT_NE(DealMarks(m_pStore->m_aDeals.GetAt(0)) & DEAL_HELD, 0);

    f.UpDown7->SetPosition(6);
    f.Button3Click(nullptr);
    EXPECT_FALSE(f.Holding());
    TAlarmStore next(m_sUser.c_str(), nullptr);
    ASSERT_EQ(next.m_aDeals.GetSize(), 1);
    EXPECT_NE(DealId(next.m_aDeals.GetAt(0)), uId);
    EXPECT_EQ(next.m_aDeals.GetAt(0).uLots1, 6);
}

TEST_F(DealFormTest, ModifyingASpreadSwitchesPageAndAReplacementEndsTheHold)
{
    DealData d = SpreadDeal(STKPTR(SHFE, 0, 0), STKPTR(SHFE, 0, 1), 2, 3, 12.5f);
    d.nPriceMode = 1;
    d.fPrice = 0.5f;
    Waiting(d);
    TDealForm& f = *m_pForm;
    f.Button2Click(nullptr);
    f.StringGrid1->SetRow(1);
    f.Button6Click(nullptr);
    EXPECT_EQ(f.PageControl1->ActivePageIndex(), 2);
    EXPECT_EQ(GbkToUtf8(f.Edit10->Text()), "沪铜");
    EXPECT_EQ(GbkToUtf8(f.Edit11->Text()), "沪金");
    EXPECT_EQ(f.Edit19->Text(), "3");
    EXPECT_EQ(f.ComboBox11->ItemIndex(), 1);
    EXPECT_TRUE(f.Edit21->Enabled());
    EXPECT_EQ(f.Edit21->Text(), "0.5");
    f.UpDown13->SetPosition(4);
    f.Button3Click(nullptr);
    EXPECT_FALSE(f.Holding());
    ASSERT_EQ(m_pStore->m_aDeals.GetSize(), 1);
    EXPECT_EQ(m_pStore->m_aDeals.GetAt(0).uLots2, 4);
    // Closing with nothing held asks nothing.
    CMsgBoxRecorder boxes;
    TCloseAction a = caHide;
    f.FormClose(nullptr, a);
    EXPECT_TRUE(boxes.m_aCalls.empty());
}

// Rows name conditions: a row whose condition triggered since the list was filled is only
// refreshed, and "删除" removes the condition its question named even when the list moved.
// The held condition put back or let go changes the watched instruments: the subscription is
// asked for again, once.
TEST_F(DealFormTest, AHeldConditionPutBackOrLetGoAsksForTheSubscription)
{
    static int s_nResubscribes;
    const HWND hMain = AllocWindowHandle(
        [](HWND, UINT uMsg, WPARAM, LPARAM) -> LRESULT {
            s_nResubscribes += uMsg == UM_RESUBSCRIBE;
            return 0;
        },
        nullptr);
    const HWND hOld = std::exchange(g_hMainFrame, hMain);
    const struct {
        int iAnswer;
        int nLeft; // conditions in the list afterwards
    } kCases[] = {{IDYES, 1}, {IDNO, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.iAnswer);
        m_pStore->m_aDeals.SetSize(0);
        Waiting(PriceDeal(STKPTR(SHFE, 0, 0), 0, 1, 10));
        TDealForm& f = *m_pForm;
        f.Button2Click(nullptr);
        f.StringGrid1->SetRow(1);
        f.Button6Click(nullptr);
        ASSERT_TRUE(f.Holding());
        ProcessMessages();
        s_nResubscribes = 0;
        CMsgBoxRecorder boxes(c.iAnswer);
        TCloseAction a = caHide;
        f.FormClose(nullptr, a);
        ProcessMessages();
        EXPECT_EQ(boxes.m_aCalls.size(), 1u);
        EXPECT_FALSE(f.Holding());
        EXPECT_EQ(m_pStore->m_aDeals.GetSize(), c.nLeft);
        EXPECT_EQ(s_nResubscribes, 1);
        f.Button2Click(nullptr); // the lower area closes again
    }
    g_hMainFrame = hOld;
    FreeWindowHandle(hMain);
}

TEST_F(DealFormTest, DeleteAndModifyActOnlyOnTheConditionTheRowNamed)
{
    const uint32_t a = Waiting(PriceDeal(STKPTR(SHFE, 0, 0), 0, 1, 10));
    const uint32_t b = Waiting(PriceDeal(STKPTR(SHFE, 0, 1), 0, 2, 20));
    TDealForm& f = *m_pForm;
    f.Button2Click(nullptr);
    ASSERT_EQ(Keys(), std::vector<std::string>({"1", "2"}));

    // a triggers under the form: its row does nothing, the list is refilled.
    m_pStore->m_aDeals.GetAt(m_pStore->FindDeal(a)).nState = DS_TRIGGERED;
    f.StringGrid1->SetRow(1);
    {
        CMsgBoxRecorder boxes(IDYES);
        f.Button5Click(nullptr);
        EXPECT_TRUE(boxes.m_aCalls.empty());
    }
    EXPECT_EQ(m_pStore->m_aDeals.GetSize(), 2);
    EXPECT_EQ(Keys(), std::vector<std::string>({"2"}));
    // Likewise "修改" on b once b triggered.
    m_pStore->m_aDeals.GetAt(m_pStore->FindDeal(b)).nState = DS_TRIGGERED;
    f.StringGrid1->SetRow(1);
    f.Button6Click(nullptr);
    EXPECT_FALSE(f.Holding());
    EXPECT_EQ(m_pStore->m_aDeals.GetSize(), 2);
    EXPECT_EQ(Keys(), std::vector<std::string>({""}));
    m_pStore->m_aDeals.GetAt(m_pStore->FindDeal(b)).nState = DS_WAITING;

    // While the question is open, a goes: "删除" still removes b and nothing else.
    const uint32_t c = Waiting(PriceDeal(STKPTR(SHFE, 0, 2), 0, 3, 30));
    f.ShowList(0);
    f.StringGrid1->SetRow(1); // b
    CMsgBoxRecorder boxes(IDYES);
    SetMessageBoxRecorder([&](HWND, const std::string& sText, const std::string&, UINT) {
        EXPECT_EQ(sText, "删除选中的指令？  ");
        m_pStore->RemoveDeal(a);
        return IDYES;
    });
    f.Button5Click(nullptr);
    EXPECT_LT(m_pStore->FindDeal(b), 0);
    EXPECT_GE(m_pStore->FindDeal(c), 0);
    EXPECT_EQ(m_pStore->m_aDeals.GetSize(), 1);
}

TEST_F(DealFormTest, ClearingTheLogDeletesItAndLeavesOneEmptyRow)
{
    DealData d = PriceDeal(STKPTR(SHFE, 0, 0), 0, 1, 10);
    ASSERT_TRUE(AppendDealLog(m_pStore->DealLogPath(), d));
    ASSERT_TRUE(AppendDealLog(m_pStore->DealLogPath(), d));
    TDealForm& f = *m_pForm;
    f.Button14Click(nullptr);
    EXPECT_EQ(Keys(), std::vector<std::string>({"1", "2"}));
    CMsgBoxRecorder boxes;
    f.Button5Click(nullptr);
    EXPECT_TRUE(boxes.m_aCalls.empty());
    EXPECT_FALSE(FileExists(m_pStore->DealLogPath().c_str()));
    EXPECT_EQ(Keys(), std::vector<std::string>({""}));
}

// A market re-initialisation that moves the rows of a picked instrument: the condition names
// the instrument that was picked, not the row it had.
TEST_F(DealFormTest, APickedInstrumentIsFoundAgainAfterTheMarketsAreRebuilt)
{
    TDealForm& f = *m_pForm;
    Pick(f.SpeedButton5, STKPTR(SHFE, 0, 1)); // 32AU06
    f.UpDown7->SetPosition(1);
    f.Edit14->SetText("10");
    const ROW kMoved[] = {kFutures[3], kFutures[1], kFutures[0]};
    const ROW kSwapped[] = {kFutures[1], kFutures[0], kFutures[2]};
    AddMarket(SHFE, "SHFE", kSwapped, 3);
    f.Button3Click(nullptr);
    ASSERT_EQ(m_pStore->m_aDeals.GetSize(), 1);
    EXPECT_TRUE(m_pStore->m_aDeals.GetAt(0).stk1 == STKPTR(SHFE, 0, 0));
    // Gone from the market: the instrument counts as not chosen.
    Pick(f.SpeedButton5, STKPTR(SHFE, 0, 2)); // 33AB12
    f.UpDown7->SetPosition(1);
    f.Edit14->SetText("10");
    AddMarket(SHFE, "SHFE", kMoved, 3);
    CMsgBoxRecorder boxes;
    f.Button3Click(nullptr);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "请指定商品。  ");
}

TEST_F(DealFormTest, Screenshot)
{
    Waiting(PriceDeal(STKPTR(SHFE, 0, 0), 0, 5, 3400));
    Waiting(SpreadDeal(STKPTR(SHFE, 0, 0), STKPTR(SHFE, 0, 1), 2, 2, 12));
    m_pForm->Button2Click(nullptr);
    Pick(m_pForm->SpeedButton5, STKPTR(SHFE, 0, 1));
    m_pForm->Show();
    const std::string sDir = ShotFolder();
    QImage image = m_pForm->Widget()->grab().toImage();
    EXPECT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(QString::fromStdString(sDir + "/deal-form.png")));
}

// "已触发队列" lists the triggered conditions in their window, shows it and closes the form.
TEST_F(DealFormTest, TheTriggeredQueueShowsItsWindowAndClosesTheForm)
{
    TTriggeredDeals window(nullptr, m_pStore.get(), nullptr);
    TSmartDealTriggeredDlg* pSaved = g_pSmartDealTriggeredDlg;
    g_pSmartDealTriggeredDlg = &window;
    DealData d = PriceDeal(STKPTR(SHFE, 0, 0), 0, 5, 3400);
    d.nState = DS_TRIGGERED;
    m_pStore->AddDeal(d);
    m_pForm->Button2Click(nullptr);
    m_pForm->Button13Click(nullptr);
    g_pSmartDealTriggeredDlg = pSaved;
    EXPECT_TRUE(window.Visible());
    EXPECT_EQ(window.StringGrid1->Cells(0, 1), "1");
    EXPECT_EQ(m_pForm->ModalResult(), mrCancel);
}

// A condition triggering while the form is open refreshes its waiting list, and leaves the
// placed-orders log alone when that is what the grid shows.
TEST_F(DealFormTest, ATriggerRefreshesTheWaitingListButNotAShownLog)
{
    const STKPTR cu(SHFE, 0, 0), au(SHFE, 0, 1);
    Waiting(PriceDeal(cu, 0, 1, 3400));
    Waiting(PriceDeal(au, 0, 1, 500));
    DealData placed = PriceDeal(au, 0, 3, 480);
    ASSERT_TRUE(AppendDealLog(m_pStore->DealLogPath(), placed));
    ASSERT_TRUE(AppendDealLog(m_pStore->DealLogPath(), placed));
    TTriggeredDeals window(nullptr, m_pStore.get(), nullptr);
    TDealForm* pSaved = g_pDealForm;
    g_pDealForm = m_pForm.get();
    TDealForm& f = *m_pForm;
    auto trigger = [&](STKPTR s, double fLast) {
        Quote(s, fLast, fLast, fLast);
        m_pStore->CheckAlarms(s, Real(s));
        SendMessage(window.Handle(), TTriggeredDeals::UM_DEALS_TRIGGERED, 0, 0);
    };

    f.Button14Click(nullptr);
    ASSERT_EQ(Keys(), std::vector<std::string>({"1", "2"}));
    trigger(cu, 3400.0);
    EXPECT_EQ(Keys(), std::vector<std::string>({"1", "2"})) << "the log stays shown under its own caption";
    EXPECT_EQ(GbkToUtf8(f.StringGrid1->Cells(4, 1)), "沪金买开仓3");
    EXPECT_EQ(GbkToUtf8(f.Button5->Caption()), "清空");
    // Nor does a held condition put back on a page change.
    f.Button2Click(nullptr);
    f.StringGrid1->SetRow(1);
    CMsgBoxRecorder boxes(IDYES);
    f.Button6Click(nullptr);
    ASSERT_TRUE(f.Holding());
    f.Button14Click(nullptr);
    GoToPage(2);
    EXPECT_FALSE(f.Holding());
    EXPECT_EQ(Keys(), std::vector<std::string>({"1", "2"}));

    f.Button2Click(nullptr);
    EXPECT_EQ(Keys(), std::vector<std::string>({"2"}));
    trigger(au, 500.0);
    EXPECT_EQ(Keys(), std::vector<std::string>({""})) << "the waiting list follows the trigger";

    // "确定" over the open log adds and opens the waiting list, as from any other view.
    f.Button14Click(nullptr);
    GoToPage(1);
    FillPrice(2, "3500");
    f.Button3Click(nullptr);
    EXPECT_EQ(GbkToUtf8(f.Button14->Caption()), "已下单列表>>");
    EXPECT_EQ(GbkToUtf8(f.Button5->Caption()), "删除");
    EXPECT_EQ(Keys(), std::vector<std::string>({"3"}));
    g_pDealForm = pSaved;
}
