// The instrument of a chart view's attribute record: its market, class, name row and live
// snapshot, each null (or a neutral value) when the market is not loaded or the row is
// outside its table.
#pragma once

#include "client/shell/ViewAttr.h"
#include "dio/MarketData.h"

TMarketData* ChartMarket(const VIEW_ATTR_12* pAttr);
const NameTableRow* ChartNameRow(const VIEW_ATTR_12* pAttr);
const RealDataRecord* ChartRealData(const VIEW_ATTR_12* pAttr);
const SnapshotRow* ChartSnapshot(const VIEW_ATTR_12* pAttr);
const MarketClassInfo* ChartClassInfo(const VIEW_ATTR_12* pAttr);
int ChartClass(const VIEW_ATTR_12* pAttr); // -1 without a name row
int ChartMarketKind(const VIEW_ATTR_12* pAttr); // 0 without a market
// True for an index class (the class has no order book).
bool IsIndexClass(const VIEW_ATTR_12* pAttr);
// The class's trend points plus one (241 for a 240-minute day); 0 without a class.
unsigned ChartPointSlots(const VIEW_ATTR_12* pAttr);

// 10 to the power (digits of the price divisor - decimals - 1), at least 1: the smallest
// price step the charts draw. A divisor of 1000 with 2 decimals gives 10.
unsigned CalcPriceUnit(const VIEW_ATTR_12* pAttr);
