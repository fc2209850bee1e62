// Helpers of the cache-file readers: searches by time over time-stamped records, the
// validity of a packed date-time, and the open interest before a day's first trade.
#pragma once

#include "include/DataStruct.h"

#include <cstddef>

class TMarketData;

// Month 1-12, day within the month (29 February in leap years), hour 0-23, minute 0-59.
bool IsValidDateTime(PackedDateTime t);

// Lower bound by time over iCount records of nStride bytes whose first four bytes are a
// PackedDateTime: the first record not before tKey, or iCount when all are before it.
int FindTimeIndex(const void* pRecords, int iCount, size_t nStride, PackedDateTime tKey);

// Exact searches over ascending times: the index of the element whose time equals tKey, or
// -1 when none has it (also for a count of 0 or a key outside the times).
int FindBarByTime(const BarRecord* pBars, int iCount, PackedDateTime tKey);
int FindTimeInList(const PackedDateTime* pTimes, int iCount, PackedDateTime tKey);

// Market kind 2: the points before the first traded one take its open interest.
void FillLeadingOpenInterest(const TMarketData* pMarket, TrendDayPoint* pPoints, int iCount);
