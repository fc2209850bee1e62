// The trading folder at start: the alarm object and the order desk behind the main window.
#pragma once

class CConsignDesk;
class CDealPlacer;
class TAlarmStore;

// Registers the alarm object's maker and the order desk with the shell.
void RegisterTradingViews();

// The desk that hands orders over, and the placing of the alarm object made last (null
// before it exists).
CConsignDesk& TradingDesk();
CDealPlacer* TradingPlacer();
