// One bar of a period series (the item of period agents and bar files): 32 bytes,
// little-endian. Prices are integers scaled by the instrument's price divisor.
#pragma once

#include "include/systoolh.h"
#include "platform/PlatTypes.h"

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
