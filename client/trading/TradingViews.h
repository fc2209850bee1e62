// The alarm object and the order desk behind the main window.
#pragma once

#include "dio/StockRef.h"

class CConsignDesk;
class CDealPlacer;
class TAlarm;
class TAlarmStore;
class TComponent;
class TTerminal;

// The main window's alarm object: the alarm store that places the conditional orders through
// the terminal's main window.
TAlarm* MakeTradingAlarm(TTerminal& terminal);
// "下单精灵": the conditional-order form on the instrument of the main window's active pane.
void ShowPaneDealForm(TTerminal& terminal);

// The desk that hands orders over, and the placing of the alarm object made last (null
// before it exists).
CConsignDesk& TradingDesk();
CDealPlacer* TradingPlacer();

// The instrument picker the boards install, modal over pOwner (plain mode, the block row 3);
// the keyboard wizard may choose for it. False without a picker or when cancelled.
bool PickInstrument(TComponent* pOwner, STKPTR* pStock);
