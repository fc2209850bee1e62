// The market set: the process-wide table of markets built from the market configuration,
// its owner TDataIO, and the readers by instrument reference that load an instrument's
// cache files and, with a request cookie, ask the history client for fresher data.
#pragma once

#include "dio/MarketData.h"
#include "platform/core/PlatTypes.h"

#include <cstddef>

// Progress of a build, sent to the window given to TDataIO.
enum : UINT {
    UM_LOGIN_ERROR = WM_USER + 1701,
    UM_LOGIN_SYNC_MARKET = WM_USER + 1702, // wParam market count, lParam market being loaded
    UM_LOGIN_DONE = WM_USER + 1703,
};

extern TMarketData* g_apMarkets[MAX_MARKETS];
extern int g_nMarketCount;
extern int g_nDataError;
extern int g_bDataInit;
extern MarketInfo g_aMarketInfo[MAX_MARKETS];

class TDataIO {
public:
    // Builds the market set, reporting to hWnd (may be null); g_nDataError is -1 when the
    // build failed.
    explicit TDataIO(HWND hWnd);
    // Deletes every market; each saves its snapshot file.
    ~TDataIO();
    TDataIO(const TDataIO&) = delete;
    TDataIO& operator=(const TDataIO&) = delete;
};

bool BuildMarkets(bool bRebuild, HWND hWnd);
// Frees every market and empties its slot.
void DeleteMarkets();
// Reads "..\cfg\mkinfo.cfg" into g_aMarketInfo and sets g_nMarketCount; false when the
// file cannot be opened.
bool ReadMarketConfig();
// A record of the configuration that the market set can use: codes that make safe folder
// and file names, at most 15 classes, 1 to 4 trading periods each opening before it closes
// within the day, and an hour offset within the day.
bool IsUsableMarketInfo(const MarketInfo& info);
void* MallocNonZero(size_t uSize);

int CountTicks(STKPTR stock);
// The buffers are guarded-heap blocks: a block too small for the file is freed and a new one
// allocated.
bool ReadTicks(TickRecord** ppBuffer, STKPTR stock, int* pCount, DWORD uCookie);
// The recent ticks asked of the service: its newest PART_TICKS_ASKED, or the whole day when it
// has fewer.
enum : int { PART_TICKS_ASKED = 30 };
bool ReadPartTicks(TickRecord** ppBuffer, STKPTR stock, int* pCount, DWORD uCookie);
bool ReadTodayTrend(TrendRecord** ppBuffer, STKPTR stock, int* pCount, TrendFileHeader* pHeader, DWORD uCookie);
// pBuffer holds the class's trading minutes + 1 points.
bool LoadTrend(STKPTR stock, PackedDateTime tDate, TrendDayPoint* pBuffer, int* pCount, DWORD uCookie);
bool MergeTrendDay(STKPTR stock, PackedDateTime tDate);
bool ReadDayBar(WORD wMarket, const char* szCode, PackedDateTime tDate, BarRecord* pPair);
