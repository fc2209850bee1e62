// "下单精灵", the triggered-conditions window: the conditions whose condition has been met,
// and those still sending batches with the lots they have left. "下单" (or a double click)
// places the selected one, "删除" removes it without an order (a batching one stops), and
// "关闭" only hides the window. Rows hold condition identities: a row whose condition has
// gone or changed state is refreshed, never acted on.
#pragma once

#include "client/shell/Alarm.h"
#include "controls/XPButton.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Grids.h"
#include "platform/forms/StdCtrls.h"

#include <cstdint>
#include <vector>

class CDealPlacer;
class TAlarmStore;

// The grid the condition lists share: six columns, the header row and its widths.
TStringGrid* MakeDealGrid(TForm* pForm, int iRowHeight);

class TTriggeredDeals : public TSmartDealTriggeredDlg {
public:
    // Null store or placer: g_pAlarm's and the trading folder's, looked up at each use.
    explicit TTriggeredDeals(TComponent* AOwner, TAlarmStore* pStore = nullptr, CDealPlacer* pPlacer = nullptr);
    void WndProc(TMessage& Message) override;

    void ShowTriggered();
    void StringGrid1DblClick(TObject* Sender); // place the selected row
    void Button1Click(TObject* Sender);        // "下单"
    void Button2Click(TObject* Sender);        // "删除"
    void Button3Click(TObject* Sender);        // "关闭"
    void Timer1Timer(TObject* Sender);         // remaining lots of batching rows

    // Posted to the window when a condition triggers: list, show, and refresh the form's list.
    enum : UINT { UM_DEALS_TRIGGERED = WM_USER + 1701 };

    TLabel* Label1;
    TLabel* Label41;
    TStringGrid* StringGrid1;
    TXPButton* Button1;
    TXPButton* Button2;
    TXPButton* Button3;
    TTimer* Timer1;
    std::vector<uint32_t> m_aRowIds; // the condition of each body row; 0 for the empty row

private:
    TAlarmStore* Store() const;
    CDealPlacer* Placer() const;
    uint32_t SelectedId() const;

    TAlarmStore* m_pStore;
    CDealPlacer* m_pPlacer;
};

// The window as the main window makes it at start-up, and the one shown on a trigger.
TSmartDealTriggeredDlg* MakeTriggeredDeals(TComponent* AOwner);
void ShowTriggeredDeals();
