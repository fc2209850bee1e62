// One market: its configuration record, its current day and the per-instrument tables
// (name table, trade codes, live snapshots, recent prices, reference values, broker
// queues), the trading-period arithmetic, and the readers of its cache files.
#pragma once

#include "dio/StockRef.h"
#include "include/DataStruct.h"

#include <cstddef>

enum : DWORD { MARKET_ERROR_MEMORY = 3001 };

// Kinds whose amount field is money (summed) rather than open interest (kept as the last).
inline bool IsAmountKind(int iKind)
{
    return iKind == 1 || iKind == 6;
}

// Base bar files.
enum : int {
    BAR_FILE_1MIN = 1,
    BAR_FILE_5MIN = 4,
    BAR_FILE_60MIN = 7,
    BAR_FILE_DAY = 8,
};

// What one trading day of one instrument can fill. A day has at most 1440 minutes, a trend
// point each and one more for the opening; the fastest feed sends two quotes a second, so at
// most 1440 x 60 x 2 ticks (3.3 MB), more than twice what the longest session served (a night
// and a day session of futures, 555 minutes) can bring. The day files, the answers that write
// them and the agents that read them hold no more.
enum : DWORD {
    DAY_TICK_LIMIT = 1440 * 60 * 2,
    DAY_TREND_LIMIT = 1441,
};

// Live records as a clearing leaves them: zero, with no fast change filled yet.
void ClearRealRecords(RealDataRecord* pRecords, DWORD uCount);

class TMarketData {
public:
    // A market index of 48 or more gives 0; the caller checks m_uError.
    TMarketData(int iMarket, MarketInfo info);
    // Writes the snapshot file, then frees the tables.
    ~TMarketData();
    TMarketData(const TMarketData&) = delete;
    TMarketData& operator=(const TMarketData&) = delete;

    // Name table (from the cache, or from the server when a history client exists) and
    // snapshot file; false when the name table cannot be had.
    bool Load(int iFlag);
    bool SyncNameTable();
    void LoadNameTable();

    // Clears the live snapshots and recent prices of a class and rewrites the snapshot file;
    // 0 when the file cannot be written.
    int ClearRealData(int iClass);
    void ClearSnapshotRows(int iClass);
    void ClearAllSnapshotRows();
    void ResetClass(int iClass);

    WORD TradingMinutes(int iClass) const;
    WORD MinuteIndex(int iMinute, int iClass) const;
    WORD MinuteOfDay(int iIndex, int iClass) const;
    // MinuteOfDay of the indexes 0 .. n - 1 into pMinutes, the class looked up once.
    void MinutesOfDay(int iClass, WORD* pMinutes, int n) const;
    bool IsDayStarted(int iClass) const;
    bool IsDayStartedAt(int iClass, int iMinute) const;
    // Every class's trading day in force as today's clock has it: today once its day started,
    // else the day before. True when one of them changed.
    bool SetClassDaysFromToday();
    // Today is a weekday and the class's trading day in force is today: its day has started.
    bool IsTradingToday(int iClass) const;
    // The trend points of the class's day in force so far: up to the current minute's once
    // today's day has started, else the whole of the last day's (its quotes are still shown).
    WORD TrendPointsSoFar(int iClass) const;
    // The volume ratio of a volume against its base (the average volume of a whole day):
    // trading minutes x volume / base / trend points so far; 1.0 for a base not above 0.01 or
    // of 1e8 or more.
    double VolumeRatio(int iClass, double dVolume, double dBase) const;

    // Lookups in this market's name table.
    int GetClass(int iRow) const;
    int FindCode(const char* szCode) const;
    STKPTR NextStock(STKPTR stock) const;
    STKPTR PrevStock(STKPTR stock) const;

    // Cache files of an instrument. Stale tick and trend files of the day are deleted before
    // they are counted or read; no more than a day can hold (DAY_TICK_LIMIT ticks,
    // DAY_TREND_LIMIT trend points) is counted or read of them.
    void PurgeStaleTickFile(int iRow);
    void PurgeStalePartTickFile(int iRow);
    void PurgeStaleTrendFile(int iRow);
    int TickFileCount(int iRow);
    int PartTickFileCount(int iRow);
    int TodayTrendCount(int iRow);
    // Read at most *pCount records and set *pCount to the number read.
    bool ReadTickFile(TickRecord* pBuffer, int iRow, int* pCount);
    bool ReadPartTickFile(TickRecord* pBuffer, int iRow, int* pCount);
    bool ReadTodayTrendFile(TrendRecord* pBuffer, int iRow, int* pCount, TrendFileHeader* pHeader);
    // One past day of the multi-day trend file; the buffer holds the class's trading
    // minutes + 1 points.
    bool ReadTrendDay(int iRow, PackedDateTime tDate, TrendDayPoint* pBuffer, int* pCount);
    [[nodiscard]] bool MergeTrendDayFile(int iRow, PackedDateTime tDate);
    // The day bar of a date (pPair[1]) and the one before it (pPair[0]).
    bool ReadDayBarAt(const char* szCode, PackedDateTime tDate, BarRecord* pPair);
    // The newest bars of a base file into *ppBuffer (allocated from the guarded heap when
    // null, with room for a day of bars beyond them).
    bool ReadBarFile(BarRecord** ppBuffer, const char* szCode, int* pCount, int iBaseFile, int iWanted);

    const MarketClassInfo* GetClassInfo(int iClass) const;

    BYTE m_byMarket;
    DWORD m_uCapacity;
    MarketInfo m_sInfo;
    DWORD m_uError;
    DWORD m_uStockCount;
    DWORD m_uNameLoads = 0; // name-table loads so far: what views cache of the table holds until it changes
    PackedDateTime m_sToday;
    PackedDateTime m_asClassDate[MAX_CLASSES];
    WORD m_wCurrentMinute;
    WORD m_wLongestDay;
    NameTableRow* m_pNameTable;
    TradeCodeRow* m_pTradeCodes; // market 3 only
    RealDataRecord* m_pRealData;
    RecentPricesRow* m_pRecentPrices;
    SnapshotRow* m_pSnapshots;
    BrokerQueueRow* m_pBrokerQueues;

private:
    // One of the day's files in the tick folder: its suffix, header and record sizes, and the
    // most records a day holds.
    struct DayFile {
        const char* szSuffix;
        size_t nHeader;
        size_t nRecord;
        DWORD uLimit;
    };
    static const DayFile kTickFile, kPartTickFile, kTrendFile;
    // Counts (pCount null) or reads at most *pCount records of one of the day's files after its
    // stale check; the records in the file or read, -1 when it did not open.
    int ReadDayFile(const DayFile& file, int iRow, void* pHeader, void* pBuffer, int* pCount);
    // "..\data\<market>\<folder>\<code of the row><suffix>"; false for a row outside the table.
    bool StockPath(char* szPath, const char* szFolder, int iRow, const char* szSuffix) const;
    void PurgeStaleFile(int iRow, const char* szSuffix);
    void WriteRealDataFile(DWORD uRecords) const;
};
