// The chart view base: what both chart views share. So far its conversion of the trend
// agent's records to the per-minute form the trend model keeps.
#pragma once

#include "include/DataStruct.h"

class TDrawView {
public:
    // Copies price, volume, amount (or open interest) and cumulative turnover of count
    // records, zeroing the rest, then turns the cumulative volume (and, in markets whose
    // amount is money, the amount) into per-minute differences. Returns the count, 0 when
    // count < 1 (nothing written).
    static int ConvertTrendRecords(BYTE byMarket, const TrendRecord* pSource, int iCount, TrendRecord* pDest);
};
