// Shared instrument lists: the list a board hands to the chart or F10 view it opens, which
// steps through it. Records carry a list as a 32-bit handle (attribute offset 216); every
// holder keeps a reference, and the list goes with the last one.
//
// Handing a record on: whoever gives a view a record that carries a list (the view's
// construction, or VN_SHOW) first adds one reference for that view. The view owns it from
// then on: it keeps it as its list, or releases it at once when it keeps no list or the
// notice changes nothing (the instrument already shown). The giver releases only the
// references it holds for itself.
#pragma once

#include "dio/StockRef.h"

#include <cstdint>
#include <vector>

// A new list with one reference; 0 for an empty list.
uint32_t NewStockList(const std::vector<STKPTR>& items);
void AddRefStockList(uint32_t uHandle); // nothing for 0 or an unknown handle
void ReleaseStockList(uint32_t uHandle);
// The items, or null for 0 or an unknown handle.
const std::vector<STKPTR>* StockListItems(uint32_t uHandle);
int StockListRefs(uint32_t uHandle);

struct VIEW_ATTR_12;
// The record is of a view kind that keeps a list (trend, K-line, F10) and names one.
bool RecordCarriesList(const VIEW_ATTR_12* pAttr);
