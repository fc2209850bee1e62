// The alarm list and the triggered-alarm windows as the main window's alarm commands reach
// them, until the alarm windows come whole: each is made once, kept in its process-wide
// pointer, and lists the alarms of g_pAlarm when refreshed. Closing hides them.
#pragma once

#include "dio/StockRef.h"
#include "platform/forms/Forms.h"

#include <vector>

class TStringGrid;

// "预警设置": one row per alarm, in list order: code, name, the five limits (empty when not
// set) and the state, " " untriggered, "  " triggered.
class TAlartfm : public TForm {
public:
    explicit TAlartfm(TComponent* AOwner);
    void RefreshList();
    TStringGrid* BaseGrid;
};
extern TAlartfm* g_pAlartfm;

// "预警系统": one row per triggered alarm, the last alarm first: the instrument's name; time,
// price and reason are the full window's.
class TAlarmWin : public TForm {
public:
    TAlarmWin();
    void RefreshList();
    TStringGrid* AlarmGrid;
    std::vector<STKPTR> m_aRows; // the instrument of each body row
};
extern TAlarmWin* g_pAlarmWin;
