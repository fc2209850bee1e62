// Data agents: shared live data series of one instrument (the day's ticks, the recent
// ticks, today's minute trend, or the bars of one period), opened by chart windows and by
// other agents, shared by reference count, fed by live quotes and history answers, and
// telling their windows of every change with a sent UM_AGENT_DATA.
//
// Agents live in one process-wide array and are named by their index in it. The array
// moves when it grows, and a window's handler may open or close agents while it is being
// told of a change: hold indexes, never agent pointers, across anything that notifies.
#pragma once

#include "dio/StockRef.h"
#include "include/DataStruct.h"
#include "include/EArray.h"
#include "platform/core/PlatAssert.h"
#include "platform/core/PlatTypes.h"

#include <cstdint>

class CNameTableMove;
class TMarketData;

// Agent types.
enum : UINT {
    DA_TICK = 1,     // all ticks of the day, TickRecord
    DA_PARTTICK = 2, // the most recent ticks, TickRecord
    DA_TREND = 3,    // the minute trend of the day, TrendRecord
    DA_SECOND = 5,   // period types 5-11, BarRecord; seconds and years build nothing
    DA_MINUTE = 6,   // N-minute bars
    DA_DAY = 7,      // N-day bars
    DA_WEEK = 8,
    DA_MONTH = 9,
    DA_QUARTER = 10,
    DA_YEAR = 11,
};

// Users of an agent: a window that is sent UM_AGENT_DATA, or the index of a period agent
// built on this (trend) agent.
enum : UINT {
    DA_USER_WINDOW = 0,
    DA_USER_AGENT = 1,
};

// UM_AGENT_DATA: wParam DA_NOTIFY_APPEND (items appended or updated live), 1..99 (percent
// of a history answer received), DA_NOTIFY_RELOAD (the series was rebuilt); lParam the
// agent's index.
enum : UINT { UM_AGENT_DATA = WM_USER + 1535 };
enum : WPARAM {
    DA_NOTIFY_APPEND = 0,
    DA_NOTIFY_RELOAD = 100,
};

enum : int {
    DA_MAX_WINDOWS = 64,
    DA_MAX_DEPENDENTS = 32,
    DA_MINUTE_BARS = 1444, // today's 1-minute bars of a period agent
    DA_TREND_POINTS = 1441,
};
constexpr DWORD DA_NO_AGENT = 0xFFFFFFFF;

// Request cookie of the next agent created: unique per agent, never 0 (a load with cookie
// 0 reads the cache only).
extern DWORD g_uAgentCookie;

class CDataAgent {
public:
    // The agent of (instrument, type, N) in use with room for one more user of that kind,
    // else a new one loaded from the cache (asking the history client for fresher data).
    // pUser is a window handle (DA_USER_WINDOW) or an agent index (DA_USER_AGENT). -1 when
    // the array cannot grow.
    static int Open(STKPTR stock, UINT uType, UINT uParam, void* pUser, UINT uUserType);
    // Removes the first registration of the user; the last one destroys the agent.
    static void Close(int iIndex, void* pUser, UINT uUserType);
    static CDataAgent* FromIndex(int iIndex)
    {
        E_ASSERT(iIndex >= 0 && iIndex < m_sDataAgents.GetSize(), "dio/DataAgent");
        return m_sDataAgents.GetData() + iIndex;
    }
    int GetIndex() const { return static_cast<int>(this - m_sDataAgents.GetData()); }
    bool IsInUse() const { return m_uRefWindows != 0 || m_uRefAgents != 0; }

    // The items in time order (TickRecord, TrendRecord or BarRecord by type); valid until
    // the agent appends or reloads. Count 0 while there is no data.
    template <class T>
    void GetItems(const T** ppItems, UINT* puCount) const
    {
        E_ASSERT(m_uCount == 0 || m_uItemSize == sizeof(T), "dio/DataAgent");
        *ppItems = static_cast<const T*>(m_pItems);
        *puCount = m_pItems ? m_uCount : 0;
    }

    // The agent type and N of a chart's cycle code and N.
    static void CycleToType(int iCycle, int iN, UINT* puType, UINT* puParam);

    // A live quote of the instrument changed (flags of the quote notice: 0x100 a trade,
    // 0x200 at the ask, 0x400 at the bid). pReal is the instrument's record in its market.
    static void PutRealData(const STKPTR& stock, const RealDataRecord* pReal, DWORD uFlags);
    // Part of a history answer of (type, N) arrived: wParam its percent; at 100 the agents
    // concerned rebuild from the cache.
    static void OnHistoryData(STKPTR stock, UINT uType, UINT uParam, WPARAM wParam);
    // Reload with requests every agent in use of an instrument, or of a market and class
    // (255 for either means any).
    static void ReloadStock(STKPTR stock);
    static void ReloadMarket(int iMarket, int iClass);
    // A market's name table was replaced: every agent of the market follows its instrument to
    // its new row; one whose instrument left gets no row and is fed nothing more.
    static void FollowNameTableMove(const CNameTableMove& move);

    // Rebuilds the series from the cache with requests and tells the windows. This agent
    // may be gone when it returns.
    void Reload();
    // Period agents: asks the history client for older bars while the series is short.
    void RequestHistory();

    STKPTR m_stock;
    BYTE m_uType;
    DWORD m_uParam; // N of period agents; tick agents: items appended live since the last load
    void* m_pItems; // guarded heap
    BarRecord* m_pMinuteBars; // period agents: today's 1-minute bars
    DWORD m_uItemSize;
    DWORD m_uCount;
    float m_fAskVolume; // tick and trend agents: volume traded at the ask
    float m_fBidVolume;
    float m_fPriceVolume; // sum of price x volume (markets whose amount is not money)
    float m_fVolumeSum;
    DWORD m_uHistoryCount; // period agents: bars from the bar files
    DWORD m_uLastComplete; // period agents: the last N-day history bar holds N days
    float m_fLastHistoryVolume;
    float m_fLastHistoryAmount;
    DWORD m_uCookie;
    DWORD m_uTrendAgent; // period agents: the DA_TREND agent they build on
    HWND m_ahWindows[DA_MAX_WINDOWS];
    DWORD m_uRefWindows;
    DWORD m_auAgents[DA_MAX_DEPENDENTS]; // period agents built on this one
    DWORD m_uRefAgents;
    float m_fDayVolume; // tick agents: the day's cumulative volume at the newest tick
    // Tick agents: item 0 is a trade with its own volume. Not so when the recent ticks start
    // after the day's first trade: item 0 then holds the day's volume up to it, only the base
    // of item 1's.
    bool m_bFirstIsTrade;

    static EArray<CDataAgent> m_sDataAgents;

private:
    // Notifications go by index: every send may move or free the agent.
    static void OnRealData(int iIndex, const RealDataRecord& real, DWORD uFlags);
    static void OnTrendChanged(int iIndex, int iSource, WPARAM wParam);
    static void OnHistoryNotice(int iIndex, WPARAM wParam);
    static void ReloadAt(int iIndex);
    // Sends UM_AGENT_DATA to the windows, then tells the dependent agents; a user that
    // closes meanwhile is not told any more.
    static void Notify(int iIndex, WPARAM wParam);
    void Destroy();

    // The series (DataAgentSeries.cpp). uCookie 0 reads the cache only.
    // bAllTicks: the day's ticks (DA_TICK), else the recent ticks (DA_PARTTICK).
    void LoadTicks(bool bAllTicks, DWORD uCookie);
    void LoadTrendPoints(DWORD uCookie);
    void AppendTick(const RealDataRecord& real, DWORD uFlags, bool bAllTicks);
    void UpdateTrend(const RealDataRecord& real, DWORD uFlags);
    // The end of every live trend update: the averages check, and a reload when nearly full.
    void FinishTrendUpdate(const TrendRecord* pPoints, DWORD uCapacity);
    void BuildBars(bool bReadFiles, int iOlder);
    DWORD Capacity() const;
};

// Today's 1-minute bars of a class from the trend points (point 0, the opening, and point
// 1 make bar 0), flat up to the current minute, each stamped with the end of its minute.
// pBars holds the class's trading minutes; returns the bar count.
int TrendToMinuteBars(const TMarketData* pMarket, int iClass, const TrendRecord* pPoints, int iCount,
                      BarRecord* pBars);
