// The alarm list and the triggered-alarm windows as the main window's alarm commands reach
// them, until the alarm windows come whole: each is made once, kept in its process-wide
// pointer, and lists the alarms of g_pAlarm when refreshed. Closing hides them.
#pragma once

#include "dio/StockRef.h"
#include "platform/forms/Forms.h"

#include <initializer_list>
#include <string>
#include <vector>

class TStringGrid;

// The grid that fills an alarm window: one header row with these titles (UTF-8), one data row.
TStringGrid* MakeAlarmGrid(TForm* pForm, std::initializer_list<const char*> headers);

// Empties the grid's body and makes room for n rows (one empty row when there are none).
void ClearAlarmRows(TStringGrid* g, int n);
// The alarm list's body from g_pAlarm: one row per alarm, in list order: code, name, the five
// limits (prices with the instrument's decimals, the others whole; empty when not set) and
// the state, " " untriggered, "  " triggered.
void FillAlarmList(TStringGrid* g);

// "预警设置": the alarm list above.
class TPlainAlarmList : public TForm {
public:
    explicit TPlainAlarmList(TComponent* AOwner);
    void RefreshList();
    TStringGrid* BaseGrid;
};
extern TPlainAlarmList* g_pPlainAlarmList;

// "预警系统": one row per triggered alarm, the last alarm first: the instrument's name; time,
// price and reason are the full window's.
class TPlainAlarmWin : public TForm {
public:
    TPlainAlarmWin();
    void RefreshList();
    TStringGrid* AlarmGrid;
    std::vector<STKPTR> m_aRows; // the instrument of each body row
};
extern TPlainAlarmWin* g_pPlainAlarmWin;

// Windows the trading folder brings, registered at start; when set, the main window's
// commands open them instead of the lists above. Each opener is told the main window.
class TMFrame;
struct AlarmData;
class TSmartDealTriggeredDlg;
typedef void (*TradingWindowOpener)(TMFrame* pFrame);
// The alarm editor over pOwner on a copy of the alarm, sCaption (GBK) naming its instrument;
// true on OK with the edited alarm written back to *pAlarm.
typedef bool (*AlarmEditorRunner)(TComponent* pOwner, AlarmData* pAlarm, const std::string& sCaption);
struct TRADING_WINDOWS {
    TradingWindowOpener pfnSettings = nullptr;  // "交易设置": the trading programs
    TradingWindowOpener pfnAlarmList = nullptr; // "预警设置": create once, show, refresh
    TradingWindowOpener pfnTriggered = nullptr; // "预警列表": refresh or create, show
    TradingWindowOpener pfnAlarmShow = nullptr; // an alarm fired: the triggered list shown
    TradingWindowOpener pfnDestroy = nullptr;   // the main window ends
    AlarmEditorRunner pfnEditAlarm = nullptr;   // a board's "加入预警": the alarm editor
    TradingWindowOpener pfnDealForm = nullptr;  // "下单精灵": the conditional-order form
    // The triggered-conditions window the main window makes at start-up.
    TSmartDealTriggeredDlg* (*pfnMakeTriggeredDeals)(TMFrame* pFrame) = nullptr;
};
void SetTradingWindows(const TRADING_WINDOWS& windows);
const TRADING_WINDOWS& TradingWindows();
