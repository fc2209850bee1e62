// "下单精灵", the conditional-order form: a price condition on one instrument or a spread
// condition on two (the ratio page's tab is hidden), added to the condition list of the alarm
// object. Below the pages it opens the help text, the waiting conditions (with "删除" and
// "修改") or the placed-orders log.
//
// "修改" takes a condition out of the list and holds it until its replacement is in the list
// or the user answers the keep-question; a held condition goes back whatever the list holds.
// Instruments are kept with their codes as well and found again at each use, so a market
// re-initialisation under the open form moves nothing.
#pragma once

#include "client/shell/Alarm.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPMemo.h"
#include "controls/XPPageControl.h"
#include "controls/XPUpDown.h"
#include "dio/StockRef.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Grids.h"
#include "platform/forms/StdCtrls.h"

#include <cstdint>
#include <string>
#include <vector>

class TAlarmStore;
class TTerminal;

class TDealForm : public TForm {
public:
    // Null store: g_pAlarm's, looked up at each use.
    TDealForm(TComponent* AOwner, STKPTR paneStock, TAlarmStore* pStore = nullptr);
    ~TDealForm() override;

    void PageControl1Change(TObject* Sender);
    void ResetPage();
    void Button3Click(TObject* Sender);  // "确定"
    void Button1Click(TObject* Sender);  // help
    void Button2Click(TObject* Sender);  // waiting conditions
    void Button14Click(TObject* Sender); // placed orders
    void ShowList(int iWhich);           // 0 waiting conditions, 1 placed-orders log
    void Button5Click(TObject* Sender);  // "删除" / "清空"
    void Button6Click(TObject* Sender);  // "修改"
    void Button13Click(TObject* Sender); // "已触发队列"
    void StockBtn1Click(TObject* Sender);
    void StockBtn2Click(TObject* Sender);
    void ComboBox6Change(TObject* Sender);
    void ComboBox14Change(TObject* Sender);
    void ComboBox22Change(TObject* Sender);
    void CheckBox3Click(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);

    // The instrument of a slot (0 price page, 2 and 3 spread, 4 and 5 ratio) found again by
    // its codes; false while the slot is empty or no longer resolves.
    bool SlotStock(int iSlot, STKPTR* pStock) const;
    // Fills a slot and its edit, as the picker does.
    void SetSlot(int iSlot, STKPTR stock);
    // A condition taken by "修改": it stays in the list, marked held, until settled.
    bool Holding() const { return m_uHeldId != 0; }

    TXPPageControl* PageControl1;
    TTabSheet* TabSheet[5];
    // Price page.
    TXPEdit* Edit12;
    TXPButton* SpeedButton5;
    TXPComboBox *ComboBox2, *ComboBox3, *ComboBox4, *ComboBox5, *ComboBox6;
    TXPEdit *Edit13, *Edit14, *Edit15, *Edit16, *Edit17;
    TXPUpDown *UpDown7, *UpDown10, *UpDown11;
    TXPCheckBox *CheckBox2, *CheckBox3;
    // Spread page.
    TXPEdit *Edit10, *Edit11;
    TXPButton *SpeedButton3, *SpeedButton4;
    TXPComboBox *ComboBox8, *ComboBox9, *ComboBox11, *ComboBox12, *ComboBox13, *ComboBox14;
    TXPEdit *Edit18, *Edit19, *Edit20, *Edit21;
    TXPUpDown *UpDown12, *UpDown13;
    TXPCheckBox* CheckBox4;
    // Ratio page.
    TXPEdit *Edit8, *Edit9;
    TXPButton *SpeedButton1, *SpeedButton2;
    TXPComboBox *ComboBox16, *ComboBox17, *ComboBox19, *ComboBox20, *ComboBox21, *ComboBox22;
    TXPEdit *Edit22, *Edit23, *Edit7, *Edit24;
    TXPUpDown *UpDown16, *UpDown17;
    TXPCheckBox* CheckBox5;
    // Disclaimer page.
    TXPMemo* memo1;
    // Below the pages.
    TXPButton *Button1, *Button2, *Button14, *Button3, *Button4, *Button5, *Button6, *Button13;
    TLabel* Label41;
    TStringGrid* StringGrid1;
    TXPMemo* Memo2;
    // The condition of each body row of the waiting list (0: none, or the log's rows).
    std::vector<uint32_t> m_aRowIds;

private:
    struct PICKED {
        bool bSet = false;
        STKPTR stock = STKPTR(0, 0, 0);
        char szMarket[9] = {};
        char szCode[7] = {};
    };

    TAlarmStore* Store() const;
    // The keep-question; true when the held condition went back into the list.
    bool AskKeepHeld(bool bRefresh);
    void DropHeld() { m_uHeldId = 0; }
    void Warn(const std::string& sText); // UTF-8
    int OpenHeight() const;
    int ClosedHeight() const;
    void OpenListView(bool bLog);
    void CloseLowerArea();
    // The number typed into an up-down's edit or a price edit; false, after a message naming
    // the field, when it is none of the field's kind or its float would not hold it to the
    // tick. An empty field reads as 0.
    bool ReadWhole(TXPUpDown* pUpDown, const char* szField, int* pValue);
    bool ReadPrice(TXPEdit* pEdit, const char* szField, int iDecimals, bool bSigned, float* pValue);
    // A ratio of two prices has no tick: any decimal not below 0 with no more significant
    // digits than the stored float keeps.
    bool ReadRatio(TXPEdit* pEdit, const char* szField, float* pValue);
    // The numbers of the spread and ratio pages: both legs' lots, the threshold (a spread at
    // the finer leg's decimals, or a ratio) and, while it is enabled, the adjustment.
    struct PAIR_INPUTS {
        TXPUpDown* pLots1;
        TXPUpDown* pLots2;
        TXPEdit* pTrigger;
        const char* szTrigger;
        bool bRatio;
        TXPEdit* pAdjust;
    };
    bool ReadPairInputs(STKPTR s1, STKPTR s2, const PAIR_INPUTS& in, int* piLots1, int* piLots2, float* pfTrigger,
                        float* pfAdjust);
    bool AddPrice(DealData* pDeal);
    bool AddSpread(DealData* pDeal);
    bool AddRatio(DealData* pDeal);
    uint32_t SelectedWaiting(); // the selected waiting condition, refreshing a stale row
    void PickInto(int iSlot);
    TXPEdit* SlotEdit(int iSlot) const;

    TAlarmStore* m_pStore;
    PICKED m_aSlots[6];
    uint32_t m_uHeldId = 0; // the held condition, kept in the list with its hold mark
    STKPTR m_PaneStock;
    int m_iListShown = -1; // what the grid holds: 0 waiting, 1 log
    bool m_bSaid = false;  // a message was shown by the last "确定"
};

extern TDealForm* g_pDealForm;

// The main window's conditional-order command: the form, modal over the terminal's main
// window, on the active pane's instrument.
void ShowDealForm(TTerminal& terminal, STKPTR paneStock);
