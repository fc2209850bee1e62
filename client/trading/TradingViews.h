// The trading folder at start: the alarm object and the order desk behind the main window.
#pragma once

#include "dio/StockRef.h"

class CConsignDesk;
class CDealPlacer;
class TAlarmStore;
class TComponent;

// Registers the alarm object's maker and the order desk with the shell.
void RegisterTradingViews();

// The desk that hands orders over, and the placing of the alarm object made last (null
// before it exists).
CConsignDesk& TradingDesk();
CDealPlacer* TradingPlacer();

// The instrument picker the boards install, modal over pOwner (plain mode, the block row 3);
// the keyboard wizard may choose for it. False without a picker or when cancelled.
bool PickInstrument(TComponent* pOwner, STKPTR* pStock);
