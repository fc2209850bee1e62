// The day's volume by price: one row per price traded (highest first) with the volume of
// buyer-initiated trades and of the others, and for futures (market kind 2) the day's trades
// classed by their effect on open interest. Rebuilt from a copy of the tick agent's items; sums are
// 64-bit so a heavy day cannot wrap them.
#pragma once

#include "client/charts/ChartStock.h"
#include "include/DataStruct.h"

#include <cstdint>
#include <vector>

class TDrawGrid;

struct PriceBar {
    DWORD uPrice;
    uint64_t uOther; // side not 0
    uint64_t uBuy;   // side 0
    BYTE byClass;    // 1 above the previous close, 2 equal, 3 below
};

// The futures classification, in the order the grid shows it.
enum : int {
    DP_LONG_TURNOVER,  // 多换
    DP_SHORT_TURNOVER, // 空换
    DP_DOUBLE_OPEN,    // 双开
    DP_DOUBLE_CLOSE,   // 双平
    DP_LONG_OPEN,      // 多开
    DP_SHORT_OPEN,     // 空开
    DP_SHORT_CLOSE,    // 空平
    DP_LONG_CLOSE,     // 多平
    DP_CLASS_COUNT,
};

// What a build reads besides the ticks: the same ticks with equal inputs give the same rows.
struct DistributionInputs {
    int iKind = 0;              // market kind; 2 classifies the trades by open interest
    DWORD uPrevClose = 0;       // row classes
    DWORD uPriceDivisor = 0;    // 0 without a name row
    DWORD uVolumeUnit = 0;
    BYTE byDecimals = 0;
    bool bNameRow = false;
    uint32_t uInterestBase = 0; // bits of the snapshot's previous open interest (f32)
    bool operator==(const DistributionInputs&) const = default;
};
DistributionInputs ReadDistributionInputs(const VIEW_ATTR_12* pAttr);

class CDistributePrice {
public:
    explicit CDistributePrice(TDrawGrid* pGrid = nullptr) : m_pGrid(pGrid) {}
    ~CDistributePrice();
    CDistributePrice(const CDistributePrice&) = delete;
    CDistributePrice& operator=(const CDistributePrice&) = delete;

    // Copies the ticks. False after the memory box (the old copy and rows stay).
    bool SetTicks(const TickRecord* pTicks, int iCount);
    void Build(const VIEW_ATTR_12* pAttr) { Build(ReadDistributionInputs(pAttr)); }
    void Build(const DistributionInputs& in);
    // Adds the tick's volume to its row (made when the price is new); the tick's volume.
    float AddTick(const TickRecord& tick, DWORD uPrevClose);
    // The largest row volume into *pLargest; the row count.
    int CalcMaxRowVolume(uint64_t* pLargest) const;
    // The copy's cumulative field becomes each tick's change (once per copy).
    void CalcOpenInterestChanges(float fPrevious);

    const std::vector<PriceBar>& GetRows() const { return m_aRows; }
    uint64_t GetLargestRow() const { return m_uLargest; }
    int64_t GetTotalVolume() const { return m_iTotal; }
    uint64_t GetClassTotal(int i) const { return m_auClass[i]; }
    // The counter-part of DP_LONG_OPEN .. DP_LONG_CLOSE.
    uint64_t GetCounterPart(int i) const { return m_auCounter[i - DP_LONG_OPEN]; }
    int GetTickCount() const { return m_iCount; }
    TDrawGrid* GetGrid() const { return m_pGrid; }

    DWORD m_uDecimals = 0;
    float m_fDivisor = 1;

private:
    TDrawGrid* m_pGrid;
    std::vector<PriceBar> m_aRows;
    int m_iLastRow = 0; // where the previous tick's row was
    uint64_t m_uLargest = 0;
    int64_t m_iTotal = 0;
    uint64_t m_auClass[DP_CLASS_COUNT] {};
    uint64_t m_auCounter[4] {};
    TickRecord* m_pTicks = nullptr; // guarded heap
    int m_iCount = 0;
    bool m_bChanges = false; // the copy already holds changes
};
