// The alarm list and the triggered-alarm windows the main window's alarm commands open when
// the trading folder registers none of its own: each is made once, kept in its process-wide
// pointer, and lists the alarms of g_pAlarm when refreshed. Closing hides them.
#pragma once

#include "dio/StockRef.h"
#include "platform/forms/Forms.h"

#include <initializer_list>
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
