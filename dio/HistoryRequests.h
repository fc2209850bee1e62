// What the market store asks of the history client. The client (TNormalClnt) implements it;
// g_pHistoryClient is that client while one exists and null offline.
#pragma once

#include "include/systoolh.h"

class CHistoryRequests {
public:
    virtual ~CHistoryRequests() = default;

    // Downloads and loads a market's name table: the rows received, or -1 on a network error.
    virtual int DownloadNameTables(int iMarket) = 0;
    // Queue a request; the answer is written to the cache and announced later.
    virtual void RequestTicks(int iMarket, int iRow, DWORD uCookie) = 0;
    virtual void RequestMinuteTicks(int iMarket, int iRow, int iStart, DWORD uCookie) = 0;
    virtual void RequestTodayTrend(int iMarket, int iRow, DWORD uCookie) = 0;
    virtual void RequestTrendDay(int iMarket, int iRow, PackedDateTime tDate, DWORD uCookie) = 0;
    virtual void RequestHistory(int iMarket, int iRow, int iCycle, int iN, int iOlder, DWORD uCookie) = 0;
};

extern CHistoryRequests* g_pHistoryClient;
