// The data agents over arbitrary cache files and an arbitrary live quote: whatever the day's
// ticks, the trend and the bar files hold, the series keep clean numbers (no damaged price,
// no infinite, NaN or negative volume or amount), within their buffers, bars in time order;
// and every agent goes when its windows close.
#include "StoreFuzz.h"

#include "dio/DataAgent.h"
#include "platform/msg/MsgCore.h"

#include <cmath>
#include <vector>

namespace {

LRESULT ChartProc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

bool IsClean(float f)
{
    return std::isfinite(f) && f >= 0;
}

void CheckAgent(int iAgent)
{
    const CDataAgent* pAgent = CDataAgent::FromIndex(iAgent);
    fuzz::Check(pAgent->m_uCount == 0 || pAgent->m_uCount * pAgent->m_uItemSize <= EMemSize(pAgent->m_pItems));
    switch (pAgent->m_uType) {
    case DA_TICK:
    case DA_PARTTICK: {
        const TickRecord* pTicks;
        UINT uCount;
        pAgent->GetItems(&pTicks, &uCount);
        for (UINT i = 0; i < uCount; i++)
            fuzz::Check(pTicks[i].m_uPrice <= 0x7FFFFFFFu && IsClean(pTicks[i].m_fVolume) && IsClean(pTicks[i].m_fAmount));
        break;
    }
    case DA_TREND: {
        const TrendRecord* pPoints;
        UINT uCount;
        pAgent->GetItems(&pPoints, &uCount);
        for (UINT i = 0; i < uCount; i++) {
            const TrendRecord& point = pPoints[i];
            fuzz::Check(point.m_uPrice <= 0x7FFFFFFFu && point.m_uHigh <= 0x7FFFFFFFu && point.m_uLow <= 0x7FFFFFFFu);
            fuzz::Check(IsClean(point.m_fVolume) && IsClean(point.m_fAmount) && IsClean(point.m_fPriceVolume));
        }
        break;
    }
    default: {
        const BarRecord* pBars;
        UINT uCount;
        pAgent->GetItems(&pBars, &uCount);
        for (UINT i = 0; i < uCount; i++) {
            const BarRecord& bar = pBars[i];
            fuzz::Check(i == 0 || bar.m_tTime > pBars[i - 1].m_tTime);
            fuzz::Check(bar.m_uClose <= 0x7FFFFFFFu && bar.m_uOpen <= 0x7FFFFFFFu && bar.m_uHigh <= 0x7FFFFFFFu
                        && bar.m_uLow <= 0x7FFFFFFFu);
            fuzz::Check(IsClean(bar.m_fVolume) && IsClean(bar.m_fAmount));
        }
        fuzz::Check(pAgent->m_uHistoryCount <= uCount);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 + sizeof(RealDataRecord) + 4)
        return 0;
    fuzz::CInTree inTree;
    static HWND s_hChart = AllocWindowHandle(ChartProc, nullptr);
    // Markets 0-3 of the kinds whose rules differ: money, open interest, price moves, and
    // money with classes without order book.
    static TMarketData* s_apMarkets[4] = {};
    if (!s_apMarkets[0]) {
        const BYTE abKinds[] = { 1, 2, 3, 6 };
        for (int k = 0; k < 4; k++) {
            MarketInfo info = fuzz::StockInfo(4);
            info.m_byKind = abKinds[k];
            info.m_aClasses[0].m_bNoOrderBook = 1;
            s_apMarkets[k] = fuzz::PutMarket(k, info, 2);
        }
    }
    const int iMarket = data[0] % 4;
    TMarketData* pMarket = s_apMarkets[iMarket];
    fuzz::FollowClock(pMarket);

    // The quote, then the rest shared out between the ticks, the trend and the bars.
    RealDataRecord real;
    DWORD uFlags;
    std::memcpy(&real, data + 3, sizeof(real));
    std::memcpy(&uFlags, data + 3 + sizeof(real), 4);
    const uint8_t* pRest = data + 3 + sizeof(real) + 4;
    size_t nRest = size - (3 + sizeof(real) + 4);
    size_t nTicks = nRest * data[1] / 256;
    size_t nTrend = (nRest - nTicks) * data[2] / 256;
    size_t nBars = nRest - nTicks - nTrend;
    fuzz::PutFile("data/SH/tick/600001.tik", pRest, nTicks);
    fuzz::PutFile("data/SH/tick/600001.nnt", pRest, nTicks);
    fuzz::PutFile("data/SH/tick/600001.trd", pRest + nTicks, nTrend);
    for (const char* szFile : { "data/SH/day/600001.day", "data/SH/min1/600001.m1", "data/SH/min/600001.min" })
        fuzz::PutFile(szFile, pRest + nTicks + nTrend, nBars);
    pMarket->m_pRealData[1] = real;
    pMarket->m_pNameTable[1].m_byClass = data[0] & 4 ? 0 : 1;

    STKPTR stock(static_cast<BYTE>(iMarket), 0, 1);
    const struct {
        UINT uType, uN;
    } keys[] = { { DA_TICK, 0 }, { DA_PARTTICK, 0 }, { DA_TREND, 0 },  { DA_MINUTE, 1 }, { DA_MINUTE, 15 },
                 { DA_DAY, 1 },  { DA_DAY, 3 },      { DA_WEEK, 1 },   { DA_MONTH, 1 } };
    std::vector<int> agents;
    for (const auto& key : keys)
        agents.push_back(CDataAgent::Open(stock, key.uType, key.uN, s_hChart, DA_USER_WINDOW));
    for (int i : agents)
        CheckAgent(i);
    CDataAgent::PutRealData(stock, &pMarket->m_pRealData[1], uFlags);
    for (int i : agents)
        CheckAgent(i);
    for (int i : agents)
        CDataAgent::Close(i, s_hChart, DA_USER_WINDOW);
    for (int i = 0; i < CDataAgent::m_sDataAgents.GetSize(); i++)
        fuzz::Check(!CDataAgent::FromIndex(i)->IsInUse());
    return 0;
}
