/*
 * Groups the day's ticks into volume per price and, for futures, into eight kinds of trade.
 * SetTicks takes a private copy, ReadDistributionInputs gathers the instrument's figures into a
 * plain structure, and Build works from these two alone. The copy matters because Build overwrites
 * its running open interest with changes, and a flag records which form the ticks are in.
 */
#include "client/charts/DistributePrice.h"

#include "client/charts/TrendDay.h"
#include "include/EMEMOP.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

CDistributePrice::~CDistributePrice()
{
    if (m_pTicks)
        EMemFree(m_pTicks);
}

bool CDistributePrice::SetTicks(const TickRecord* pTicks, int iCount)
{
    // A null list or negative count is treated as an empty day; a buffer is still kept or
    // allocated.
    if (!pTicks || iCount < 0)
        iCount = 0;
    const size_t uNeeded = sizeof(TickRecord) * static_cast<size_t>(iCount);
    // A buffer that is too small is freed before the new one is allocated, as its contents are
    // replaced anyway.
    if (m_pTicks && EMemSize(m_pTicks) < uNeeded) {
        EMemFree(m_pTicks);
        m_pTicks = nullptr;
    }
    if (!m_pTicks) {
        // Leaves about a third spare, so a growing day does not allocate on every call: 1000 ticks
        // get room for 1330.
        size_t uTicks = std::max<size_t>(static_cast<size_t>(iCount) * 133 / 100, 120);
        m_pTicks = static_cast<TickRecord*>(EMemAlloc(sizeof(TickRecord) * uTicks));
        if (!m_pTicks) {
            m_iCount = 0;
            ShowChartMemoryError();
            return false;
        }
    }
    if (iCount > 0)
        std::memcpy(m_pTicks, pTicks, uNeeded);
    m_iCount = iCount;
    // The fresh copy holds running figures again, so the next conversion must not be skipped.
    m_bChanges = false;
    return true;
}

DistributionInputs ReadDistributionInputs(const VIEW_ATTR_12* pAttr)
{
    DistributionInputs in;
    in.iKind = ChartMarketKind(pAttr);
    if (const RealDataRecord* pReal = ChartRealData(pAttr))
        in.uPrevClose = pReal->m_uPrevClose;
    if (const NameTableRow* pRow = ChartNameRow(pAttr)) {
        in.bNameRow = true;
        in.uPriceDivisor = pRow->m_uPriceDivisor;
        in.uVolumeUnit = pRow->m_uVolumeUnit;
        in.byDecimals = pRow->m_byDecimals;
    }
    if (const SnapshotRow* pSnap = ChartSnapshot(pAttr)) {
        const float fBase = pSnap->m_fVolumeBase; // a packed record: read by value
        // Carries the float's bit pattern, not its rounded value; Build casts it back the same
        // way.
        in.uInterestBase = std::bit_cast<uint32_t>(fBase);
    }
    return in;
}

void CDistributePrice::CalcOpenInterestChanges(float fPrevious)
{
    // The flag keeps a repeated Build from taking differences of differences.
    if (!m_pTicks || m_iCount <= 0 || m_bChanges)
        return;
    // Runs backwards because each step needs its predecessor's running value still unchanged. With
    // a previous figure of 90, the values 100, 130, 125 become 10, 30, -5.
    for (int i = m_iCount - 1; i >= 1; i--)
        m_pTicks[i].m_fAmount -= m_pTicks[i - 1].m_fAmount;
    // A previous figure of 0 counts as unknown, and the first change is then 0 instead of the
    // whole open interest.
    m_pTicks[0].m_fAmount = fPrevious != 0 ? m_pTicks[0].m_fAmount - fPrevious : 0.0f;
    m_bChanges = true;
}

// A volume from the feed in whole units: 0 when it is no finite number, never beyond 1e18.
static int64_t WholeUnits(double v)
{
    // Converting a NaN or an out-of-range double to an integer is undefined in C++, hence this
    // test and the clamp.
    if (!std::isfinite(v))
        return 0;
    return static_cast<int64_t>(std::clamp(v, -1e18, 1e18));
}

// Adds a tick to the row of its price, making the row if needed, and returns the volume for the
// caller's total.
float CDistributePrice::AddTick(const TickRecord& tick, DWORD uPrevClose)
{
    const uint64_t uVolume = uint64_t(WholeUnits(tick.m_fVolume));
    // Rows run from the highest price down. Trades move by small steps, so the search starts
    // at the row of the previous tick and walks towards the price; i ends on the last row
    // above the price (-1 when there is none).
    const int n = static_cast<int>(m_aRows.size());
    int i = n == 0 ? -1 : std::clamp(m_iLastRow, 0, n - 1);
    if (i >= 0 && m_aRows[i].uPrice <= tick.m_uPrice) {
        while (i > 0 && m_aRows[i - 1].uPrice <= tick.m_uPrice)
            i--;
        if (m_aRows[i].uPrice == tick.m_uPrice) {
            (tick.m_bySide == 0 ? m_aRows[i].uBuy : m_aRows[i].uOther) += uVolume;
            m_iLastRow = i;
            return tick.m_fVolume;
        }
        // Row i is still below the new price, so the step back reaches the last row above it.
        i--;
    } else if (i >= 0) {
        while (i + 1 < n && m_aRows[i + 1].uPrice > tick.m_uPrice)
            i++;
        if (i + 1 < n && m_aRows[i + 1].uPrice == tick.m_uPrice) {
            (tick.m_bySide == 0 ? m_aRows[i + 1].uBuy : m_aRows[i + 1].uOther) += uVolume;
            m_iLastRow = i + 1;
            return tick.m_fVolume;
        }
    }
    m_iLastRow = i + 1;
    PriceBar row {};
    row.uPrice = tick.m_uPrice;
    (tick.m_bySide == 0 ? row.uBuy : row.uOther) = uVolume;
    row.byClass = uPrevClose < tick.m_uPrice ? 1 : uPrevClose == tick.m_uPrice ? 2 : 3;
    // Keeps the descending order: with rows 105 and 103, a price of 104 has i at 0 and goes in at
    // index 1; 106 has i at -1 and goes to the front.
    m_aRows.insert(m_aRows.begin() + (i + 1), row);
    return tick.m_fVolume;
}

int CDistributePrice::CalcMaxRowVolume(uint64_t* pLargest) const
{
    uint64_t u = 0;
    for (const PriceBar& row : m_aRows)
        u = std::max(u, row.uOther + row.uBuy);
    *pLargest = u;
    return static_cast<int>(m_aRows.size());
}

void CDistributePrice::Build(const DistributionInputs& in)
{
    if (!m_pTicks)
        return;
    // Without a name row the decimals and divisor keep their earlier values.
    if (in.bNameRow) {
        m_uDecimals = in.byDecimals;
        m_fDivisor = static_cast<float>(in.uPriceDivisor ? in.uPriceDivisor : 1);
    }
    const DWORD uPrevClose = in.uPrevClose;
    // Rows, search position and totals start afresh, so Build can be repeated on the same ticks.
    m_aRows.clear();
    m_iLastRow = 0;
    m_iTotal = 0;
    std::fill(std::begin(m_auClass), std::end(m_auClass), 0);
    std::fill(std::begin(m_auCounter), std::end(m_auCounter), 0);
    const double dUnit = in.uVolumeUnit ? in.uVolumeUnit : 1.0;

    // Only futures show the classification (stocks carry cumulative volume, not open
    // interest, in the field it reads), so only they pay for it.
    const bool bClassify = in.iKind == 2;
    if (bClassify)
        CalcOpenInterestChanges(std::bit_cast<float>(in.uInterestBase));
    // Amounts of zero or less are left out, since a negative double has no place in an unsigned
    // total.
    auto add = [](uint64_t& uTotal, double dValue) {
        if (dValue > 0)
            uTotal += static_cast<uint64_t>(dValue);
    };
    for (int i = 0; i < m_iCount; i++) {
        const TickRecord& tick = m_pTicks[i];
        m_iTotal += static_cast<int64_t>(AddTick(tick, uPrevClose));
        if (!bClassify)
            continue;
        const double v = tick.m_fVolume;
        const double d = tick.m_fAmount;
        // The kinds are decided in whole units, while the totals below add the volume as it came.
        const int64_t V = WholeUnits(v / dUnit);
        const int64_t D = WholeUnits(d / dUnit);
        const bool bBuy = tick.m_bySide == 0;
        if (D == 0) {
            add(m_auClass[bBuy ? DP_LONG_TURNOVER : DP_SHORT_TURNOVER], v);
        } else if (D == V) {
            add(m_auClass[DP_DOUBLE_OPEN], v);
        } else if (D == -V) {
            add(m_auClass[DP_DOUBLE_CLOSE], v);
        } else if (D > 0) {
            const int k = bBuy ? DP_LONG_OPEN : DP_SHORT_OPEN;
            add(m_auClass[k], v);
            // The counter part is the volume not matched by the change in interest: 10 traded with
            // a change of 4 leaves 6. For closings the change is negative, so it is added instead.
            if (std::fabs(v) >= std::fabs(d))
                add(m_auCounter[k - DP_LONG_OPEN], v - d);
        } else {
            // Falling interest on a buy means shorts were closed; on a sale, longs.
            const int k = bBuy ? DP_SHORT_CLOSE : DP_LONG_CLOSE;
            add(m_auClass[k], v);
            if (std::fabs(v) >= std::fabs(d))
                add(m_auCounter[k - DP_LONG_OPEN], v + d);
        }
    }
    // Has to follow the loop, as the largest row is known only when all ticks are in.
    CalcMaxRowVolume(&m_uLargest);
}
