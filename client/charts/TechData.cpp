// Bars of the shown instrument: the agents, the working copy, ex-rights, the time axis, the
// weights and the agents' notices.
#include "client/charts/TechForm.h"

#include "client/charts/ChartAgent.h"
#include "dio/CachePath.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "platform/core/GbkCodec.h"
#include "dio/NormalClnt.h"
#include "dio/UtilData.h"
#include "include/EMEMOP.h"
#include "platform/forms/Grids.h"
#include "platform/forms/Menus.h"
#include "platform/win/MsgBox.h"

#include <cstring>

namespace {

// The bars of an agent in place; 0 when the handle names none.
uint32_t AgentBars(int32_t hAgent, const BarRecord** ppBars)
{
    return AgentItems<BarRecord>(hAgent, ppBars);
}

bool IsDayCycle(int iCycle) { return iCycle >= CYC_DAY && iCycle <= CYC_NDAY; }

} // namespace

int TTechForm::Cycle() const
{
    const int iCycle = m_Attr.m_byPeriod;
    return iCycle >= 1 && iCycle <= 14 ? iCycle : CYC_DAY;
}

int TTechForm::CycleCount() const { return m_Attr.m_nTopRow > 0 ? m_Attr.m_nTopRow : 1; }

void TTechForm::CycleType(BYTE* pbyType, int* piParam) const
{
    UINT uType = 0, uParam = 0;
    CDataAgent::CycleToType(Cycle(), CycleCount(), &uType, &uParam);
    *pbyType = static_cast<BYTE>(uType);
    *piParam = static_cast<int>(uParam);
}

const NameTableRow* TTechForm::MainNameRow() const { return GetNameRow(Stock()); }

void TTechForm::OpenAgents(int iMode, bool bWithOverlays)
{
    // Agents opened or loaded anew: the progress an agent told of before is no download of
    // theirs, and would hide the quote line until a complete notice came.
    SetLoadPercent(100);
    BYTE byType = 0;
    int iParam = 0;
    CycleType(&byType, &iParam);
    void* pUser = Handle();
    const STKPTR stock = Stock();
    if (iMode == 0) {
        // The trend and part-tick agents are opened again before the old ones close: for the
        // same instrument they are the same agents, which keep the points and ticks that came
        // live instead of going back to the cache until their answers come. So is the tick
        // agent while a big-order threshold is set or the list is browsed: both list the
        // whole day's trades.
        const int32_t hOldTrend = m_nTrendAgent;
        const int32_t hOldPartTick = m_nPartTickAgent;
        const int32_t hOldTick = m_nTickAgent;
        m_nTrendAgent = CDataAgent::Open(stock, DA_TREND, 0, pUser, DA_USER_WINDOW);
        m_nPartTickAgent = CDataAgent::Open(stock, DA_PARTTICK, 0, pUser, DA_USER_WINDOW);
        const bool bWholeDay = m_nBigOrder >= 1 || m_bBrowsing;
        m_nTickAgent = bWholeDay ? CDataAgent::Open(stock, DA_TICK, 0, pUser, DA_USER_WINDOW) : -1;
        if (m_hAgent != -1)
            CDataAgent::Close(m_hAgent, pUser, DA_USER_WINDOW);
        m_hAgent = -1;
        if (hOldTrend != -1)
            CDataAgent::Close(hOldTrend, pUser, DA_USER_WINDOW);
        if (hOldPartTick != -1)
            CDataAgent::Close(hOldPartTick, pUser, DA_USER_WINDOW);
        if (hOldTick != -1)
            CDataAgent::Close(hOldTick, pUser, DA_USER_WINDOW);
        m_hAgent = CDataAgent::Open(stock, byType, static_cast<UINT>(iParam), pUser, DA_USER_WINDOW);
        if (StringGrid1) {
            StringGrid1->Invalidate();
            FillDetailList();
            StringGrid1->Update();
        }
        if (bWithOverlays) {
            for (COverlappedStock* p = m_pOverlays; p; p = p->next) {
                if (p->agent != -1)
                    CDataAgent::Close(p->agent, pUser, DA_USER_WINDOW);
                p->agent = CDataAgent::Open(p->stock, byType, static_cast<UINT>(iParam), pUser, DA_USER_WINDOW);
            }
        }
    } else {
        for (int32_t h : {m_nPartTickAgent, m_nTickAgent})
            if (CDataAgent* p = AgentOf(h))
                p->Reload();
        if (CDataAgent* p = AgentOf(m_hAgent != -1 ? m_hAgent : m_nTrendAgent))
            p->Reload();
        if (bWithOverlays)
            for (COverlappedStock* p = m_pOverlays; p; p = p->next)
                if (CDataAgent* pAgent = AgentOf(p->agent))
                    pAgent->Reload();
    }
    RequestBrokerQueue();
}

bool TTechForm::PrepareBars(bool bReloadLines, bool bResetScroll, int iRequestMode)
{
    m_nBars = 0;
    if (!m_aBars) {
        m_aBars = static_cast<BarRecord*>(EMemAlloc(sizeof(BarRecord) * static_cast<size_t>(TUtilData::TechRecords)));
        if (!m_aBars) {
            m_nCursorBar = -1;
            m_nFirstBar = -1;
            ReportLater(GBK("内存不足，无法显示指标。  "), GBK("错误"));
            return false;
        }
        m_uBarCapacity = static_cast<uint32_t>(TUtilData::TechRecords);
    }
    const BarRecord* pSource = nullptr;
    uint32_t uSource = AgentBars(m_hAgent, &pSource);
    if (uSource > m_uBarCapacity) // the setting grew since the copy was made: keep the newest
    {
        pSource += uSource - m_uBarCapacity;
        uSource = m_uBarCapacity;
    }
    // Copied and adjusted in one step; with ex-rights on, an append rewrites and adjusts from
    // the first bar that changed.
    static_assert(ADJUST_NONE == 0 && ADJUST_FORWARD == 1 && ADJUST_BACKWARD == 2,
                  "the bar copy takes the menu's adjust mode as its own");
    m_BarCopy.Refresh(pSource, uSource, m_aBars, m_nAdjustMode, m_pWeights, m_nWeights);
    m_nBars = uSource;
    if (iRequestMode == 1)
        if (CDataAgent* p = AgentOf(m_hAgent))
            p->RequestHistory();

    // Older history of the other series: asked when the main series starts earlier.
    auto askOlder = [&](int32_t hAgent) {
        CDataAgent* pAgent = AgentOf(hAgent);
        if (!pAgent)
            return;
        if (iRequestMode == 1) {
            pAgent->RequestHistory();
            return;
        }
        if (iRequestMode != 0 || m_nBars == 0)
            return;
        const BarRecord* pBars = nullptr;
        if (AgentBars(hAgent, &pBars) == 0)
            return;
        PackedDateTime tFirst = pBars[0].m_tTime;
        if (IsDayCycle(Cycle()))
            tFirst = DateTimeDate(tFirst);
        if (m_aBars[0].m_tTime < tFirst)
            pAgent->RequestHistory();
    };
    if (SpreadMode()) {
        BuildTimeAxis();
        askOlder(m_pOverlays->agent);
    } else {
        for (COverlappedStock* p = m_pOverlays; p; p = p->next)
            askOlder(p->agent);
        BuildTimeAxis();
    }
    if (bResetScroll) {
        m_nFirstBar = -1;
        m_nCursorBar = -1;
    } else {
        if (m_nFirstBar != -1 && static_cast<uint32_t>(m_nFirstBar) >= m_nTimes)
            m_nFirstBar = -1;
        if (m_nCursorBar != -1 && static_cast<uint32_t>(m_nCursorBar) >= m_nTimes)
            m_nCursorBar = -1;
    }
    if (bReloadLines) {
        LoadDrawnLines();
        LoadRefLines();
    }
    return true;
}

bool TTechForm::BuildTimeAxis()
{
    m_Counters.uAxisBuilds++;
    uint32_t uCapacity = std::max<uint32_t>(m_nBars, static_cast<uint32_t>(TUtilData::TechRecords));
    if (!SpreadMode())
        for (COverlappedStock* p = m_pOverlays; p; p = p->next) {
            const BarRecord* pBars = nullptr;
            uCapacity = std::max(uCapacity, AgentBars(p->agent, &pBars));
        }
    bool bOk = m_Axis.Reserve(uCapacity) && m_Axis.SetFromBars(m_aBars, m_aBars ? m_nBars : 0);
    if (bOk && !SpreadMode()) {
        for (COverlappedStock* p = m_pOverlays; p && bOk; p = p->next) {
            const BarRecord* pBars = nullptr;
            const uint32_t n = AgentBars(p->agent, &pBars);
            bOk = m_Axis.MergeBars(pBars, n);
        }
    }
    if (!bOk) {
        m_Axis.Free();
        m_pTimes = nullptr;
        m_nTimes = 0;
        ReportLater(GBK("内存不足，无法显示指标。  "), GBK("错误"));
        return false;
    }
    m_pTimes = m_Axis.m_pTimes;
    m_nTimes = m_Axis.m_uCount;
    return true;
}

bool TTechForm::LoadWeights()
{
    m_nWeights = 0;
    const STKPTR stock = Stock();
    const TMarketData* pMarket = stock.m_byMarket < MAX_MARKETS ? g_apMarkets[stock.m_byMarket] : nullptr;
    const NameTableRow* pRow = GetNameRow(stock);
    if (!pMarket || !pRow || pMarket->m_sInfo.m_byKind != 1)
        return false;
    if (g_pNormalClnt)
        g_pNormalClnt->RequestWeights(stock.m_byMarket, stock.m_wRow, static_cast<DWORD>(m_nRequestTag));
    char szPath[MAX_PATH_LEN];
    if (!StockFilePath(szPath, pMarket->m_sInfo, "weight", pRow->m_szCode, ".wgt"))
        return true;
    const int hFile = FileOpen(szPath, "rb");
    if (hFile == -1)
        return true;
    const uint32_t n = FileLength(hFile) / kWeightRecordSize;
    if (n > 0) {
        if (!m_pWeights || m_uWeightCapacity < n) {
            if (m_pWeights)
                EMemFree(m_pWeights);
            m_uWeightCapacity = 0;
            m_pWeights = static_cast<TechWeight*>(EMemAlloc(size_t(n) * kWeightRecordSize + 1116));
            if (m_pWeights)
                m_uWeightCapacity = n;
        }
        if (m_pWeights)
            m_nWeights = FileRead(hFile, m_pWeights, kWeightRecordSize, n) / kWeightRecordSize;
        SortWeights(m_pWeights, m_nWeights);
    }
    FileClose(hFile);
    return true;
}

void TTechForm::ShownBarsChanged(bool bAppend)
{
    STKPTR stock = Stock();
    RecalcIndicators(&stock, bAppend);
    // Every pane's incremental pass at once, so that the one repaint shows them all at the
    // new bar; what needs a full pass still waits for the tick.
    if (bAppend)
        ComputePendingIncrements();
    ChartChanged();
    UpdateNumbersPanel();
}

bool TTechForm::HasWeightInRange(PackedDateTime tFrom, PackedDateTime tTo) const
{
    return WeightInRange(m_pWeights, m_nWeights, tFrom, tTo);
}

void TTechForm::OnAgentData(WPARAM wNotice, int32_t hAgent)
{
    if (wNotice != DA_NOTIFY_APPEND && wNotice != DA_NOTIFY_RELOAD) {
        SetLoadPercent(static_cast<int>(wNotice));
        return;
    }
    m_nLoadPercent = 100;
    const bool bAppend = wNotice == DA_NOTIFY_APPEND;
    if (hAgent == m_nTickAgent || (hAgent == m_nPartTickAgent && m_nTickAgent == -1)) {
        if (StringGrid1) {
            StringGrid1->Invalidate();
            FillDetailList();
            StringGrid1->Update();
        }
        m_bQuoteLineStale = 1;
        InvalidateStrip(LoadProgressRect());
        return;
    }
    if (hAgent == m_nPartTickAgent)
        return;
    if (hAgent == m_nTrendAgent) {
        MsgPagePaint(nullptr);
        return;
    }
    if (hAgent == -1)
        return;
    if (bAppend) {
        m_bPendingIncr = 1;
        m_bPendingFull = 1;
    }
    PrepareBars(false, false, 2);
    if (hAgent == m_hAgent) {
        ShownBarsChanged(bAppend);
        return;
    }
    // An overlay, the spread leg, or an agent an indicator opened for another instrument.
    const CDataAgent* pAgent = AgentOf(hAgent);
    if (!pAgent)
        return;
    STKPTR stock = pAgent->m_stock;
    RecalcIndicators(&stock, bAppend);
    ChartChanged();
}

