// Bars of every period from the four cached base files (1-minute, 5-minute, 60-minute and
// day bars): the choice of the base file, how many of its newest bars are read, and how
// base bars combine into bars of the period.
#pragma once

#include "include/DataStruct.h"

// Reads the bars of a period into *ppOutput (a guarded-heap block, allocated or grown as
// needed) and sets *pCount; with a cookie, also asks the history client for more. False
// when no base file was read. *pComplete is 0 when the last N-day bar is short of N days.
bool ReadHistory(BarRecord** ppOutput, WORD wMarket, const char* szCode, int* pCount, int iCycle, int iN,
                 int iWanted, int iOlder, DWORD uCookie, int* pComplete);

// Combines base bars into bars of a cycle. The output holds at least iCount bars; it may be
// the base bars themselves.
void AggregateBars(int iCycle, int iN, const BarRecord* pBars, int iCount, BarRecord* pOutput, int* pOutCount,
                   int iKind, int* pComplete);
// Combines the 1-minute bars of today into bars of a minute cycle (1-7, 13 or 14).
void AggregateMinuteBars(int iCycle, int iN, const BarRecord* pBars, int iCount, BarRecord* pOutput,
                         int* pOutCount, int iKind);
