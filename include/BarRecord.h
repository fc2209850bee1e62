// One bar of a period series (the item of period agents and bar files): 32 bytes,
// little-endian. Prices are integers scaled by the instrument's price divisor.
#pragma once

#include "platform/PlatTypes.h"

// Minute bits 0-5, hour 6-10, day 11-15, month 16-19, year 20-31; the unsigned order of the
// whole value is the chronological order.
typedef UINT PackedDateTime;

struct BarRecord {
    PackedDateTime uTime; // end time of the bar
    UINT uClose;
    UINT uOpen;
    UINT uHigh;
    UINT uLow;
    float fVolume;
    float fAmount; // amount, or open interest on futures markets
    UINT uSettle; // settlement price
};
static_assert(sizeof(BarRecord) == 32);
