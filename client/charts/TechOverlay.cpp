// Other instruments on the main chart: overlays with their own copy of the main indicator,
// or the spread/ratio view against a second instrument.
#include "client/charts/TechForm.h"

#include "client/charts/ChartAgent.h"
#include "client/shell/Terminal.h"
#include "dio/MarketCache.h"
#include "dio/NameTableMove.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/Menus.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

const char* const kSpreadName = "套利分析";

} // namespace

COverlappedStock::COverlappedStock()
    : stock(255, 255, STK_NO_ROW)
{
}

COverlappedStock::~COverlappedStock()
{
    delete index;
    // The records after this one, without recursion.
    COverlappedStock* p = next;
    next = nullptr;
    while (p) {
        COverlappedStock* pNext = p->next;
        p->next = nullptr;
        delete p;
        p = pNext;
    }
}

void TTechForm::CloseOverlayAgents(COverlappedStock* pFrom)
{
    std::vector<COverlappedStock*> records;
    for (COverlappedStock* p = pFrom; p; p = p->next)
        records.push_back(p);
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if ((*it)->agent != -1)
            CDataAgent::Close((*it)->agent, Handle(), DA_USER_WINDOW);
        (*it)->agent = -1;
    }
}

PackedDateTime TTechForm::LeftEdgeTime() const
{
    return m_nTimes > 0 && m_pTimes ? m_pTimes[std::min(FirstVisibleBar(), m_nTimes - 1)] : 0;
}

void TTechForm::ScrollToLeftEdge(PackedDateTime tFirst)
{
    m_nFirstBar = -1;
    if (m_nTimes == 0 || !m_pTimes || tFirst == 0)
        return;
    const int iFound = FindTimeInList(m_pTimes, static_cast<int>(m_nTimes), tFirst);
    if (iFound >= 0 && static_cast<uint32_t>(iFound) < FirstVisibleBar())
        m_nFirstBar = iFound;
}

void TTechForm::PrepareKeepingScroll()
{
    const PackedDateTime tFirst = LeftEdgeTime();
    PrepareBars(false, true, 0);
    ScrollToLeftEdge(tFirst);
}

void TTechForm::RestoreMainHead(bool bRecompute)
{
    CMqIndex* pHead = m_apPanes[0];
    if (!pHead)
        return;
    CMqIndex* pRest = pHead->m_pNextIndex;
    pHead->m_pNextIndex = nullptr;
    if (!m_Attr.m_aszAreaNames[0][0])
        std::strcpy(m_Attr.m_aszAreaNames[0], "K");
    const bool bNewHead = GbkStrICmp(pHead->m_szName, m_Attr.m_aszAreaNames[0]) != 0;
    if (bNewHead)
        LeavePaneIndex(0);
    if (g_IndexManager.InitIndex(m_Attr.m_aszAreaNames[0], pHead)) {
        pHead->LoadParamValues(Cycle());
        pHead->m_pNextIndex = pRest;
        if (bRecompute)
            ComputeMain(pHead, CALC_HEAD, true, false);
    } else {
        pHead->m_pNextIndex = pRest;
    }
    AssignPaneColors(0);
    if (bNewHead)
        EnterPaneIndex(0);
}

void TTechForm::AddOverlay(STKPTR stock, bool bRelative, bool bRecompute)
{
    BYTE byType = 0;
    int iParam = 0;
    CycleType(&byType, &iParam);
    COverlappedStock* pRecord = nullptr;
    if (!SpreadMode()) {
        for (COverlappedStock* p = m_pOverlays; p; p = p->next)
            if (p->stock == stock)
                return;
        pRecord = new (std::nothrow) COverlappedStock;
        if (!pRecord)
            return;
    } else {
        pRecord = m_pOverlays;
        m_pOverlays = nullptr;
        pRecord->mode = 1;
        pRecord->dMin = pRecord->dMax = 0;
        CloseOverlayAgents(pRecord);
        RestoreMainHead(bRecompute);
    }
    pRecord->index = new (std::nothrow) CMqIndex;
    if (!pRecord->index) {
        delete pRecord;
        return;
    }
    pRecord->stock = stock;
    pRecord->agent = CDataAgent::Open(stock, byType, static_cast<UINT>(iParam), Handle(), DA_USER_WINDOW);
    pRecord->mode = bRelative ? 1 : 0;
    if (m_Attr.m_aszAreaNames[0][0] && g_IndexManager.InitIndex(m_Attr.m_aszAreaNames[0], pRecord->index)) {
        pRecord->index->LoadParamValues(Cycle());
        pRecord->index->m_uRefLineCount = 0;
        if (CMqIndex* pHead = m_apPanes[0])
            for (UINT i = 0; i < pHead->GetParamCount() && i < pRecord->index->GetParamCount(); i++)
                pRecord->index->SetParam(i, *pHead->GetParam(i));
    }
    COverlappedStock** ppEnd = &m_pOverlays;
    while (*ppEnd)
        ppEnd = &(*ppEnd)->next;
    *ppEnd = pRecord;
    for (COverlappedStock* p = m_pOverlays; p; p = p->next)
        p->mode = pRecord->mode;
    if (bRecompute) {
        PrepareKeepingScroll();
        const int nPanes = PaneCount();
        for (int i = 0; i < nPanes; i++)
            if (IsNamed(m_apPanes[i]))
                ComputeMain(m_apPanes[i], i == 0 ? CALC_HEAD : CALC_SUB, true, false);
        for (COverlappedStock* p = m_pOverlays; p; p = p->next)
            if (IsNamed(p->index))
                ComputeOverlay(p, true, false);
    }
    for (CMqIndex* pHead : m_apPanes)
        for (CMqIndex* p = pHead; p; p = p->m_pNextIndex)
            p->m_bSelected = 0;
    for (COverlappedStock* p = m_pOverlays; p; p = p->next)
        if (p->index)
            p->index->m_bSelected = 0;
    AssignOverlayColors();
    if (bRecompute) {
        ChartChanged();
        PostResubscribe(m_Terminal);
    }
}

void TTechForm::SetSpread(STKPTR stock, int iPriceField, int iDisplayType, bool bRecompute)
{
    CMqIndex* pHead = m_apPanes[0];
    if (!pHead)
        return;
    BYTE byType = 0;
    int iParam = 0;
    CycleType(&byType, &iParam);
    if (m_pOverlays) {
        CloseOverlayAgents(m_pOverlays);
        delete m_pOverlays->next; // the records after the head, with their copies
        m_pOverlays->next = nullptr;
        delete m_pOverlays->index;
        m_pOverlays->index = nullptr;
    } else {
        m_pOverlays = new (std::nothrow) COverlappedStock;
        if (!m_pOverlays)
            return;
    }
    COverlappedStock* pLeg = m_pOverlays;
    pLeg->stock = stock;
    pLeg->agent = CDataAgent::Open(stock, byType, static_cast<UINT>(iParam), Handle(), DA_USER_WINDOW);
    pLeg->priceField = iPriceField >= 0 && iPriceField <= 3 ? iPriceField : 3;
    pLeg->mode = static_cast<uint8_t>(iDisplayType >= 0 && iDisplayType <= 2 ? iDisplayType : 0);
    if (bRecompute)
        PrepareKeepingScroll();
    for (CMqIndex* pPane : m_apPanes)
        for (CMqIndex* p = pPane; p; p = p->m_pNextIndex)
            p->m_bSelected = 0;
    // The stand-in head has figures of its own.
    const bool bNewHead = GbkStrICmp(pHead->m_szName, GBK(kSpreadName)) != 0;
    if (bNewHead)
        LeavePaneIndex(0);
    CMqIndex* pRest = pHead->m_pNextIndex;
    pHead->m_pNextIndex = nullptr;
    pHead->Clear();
    pHead->SetName(GBK(kSpreadName));
    pHead->SetFlags(MIF_SYSTEM | 2);
    pHead->CompileFormula(pLeg->mode == 2 ? "0;0;" : "0;", MQ_MODE_LOADING);
    pHead->m_pNextIndex = pRest;
    AssignPaneColors(0);
    if (bNewHead)
        EnterPaneIndex(0);
    if (bRecompute)
        ComputeSpread();
    // The view's menu and the main window's show the value axis.
    m_nAxisMode = 0;
    if (V1)
        V1->SetChecked(true);
    m_Terminal.Settings.iAxisMode = 0;
    m_Terminal.SettingsChanged();
    if (bRecompute) {
        const int nPanes = PaneCount();
        for (int i = 1; i < nPanes; i++)
            if (IsNamed(m_apPanes[i]))
                ComputeMain(m_apPanes[i], CALC_SUB, true, false);
        ChartChanged();
        PostResubscribe(m_Terminal);
    }
}

void TTechForm::ComputeSpread()
{
    CMqIndex* pHead = m_apPanes[0];
    if (!pHead || !SpreadMode())
        return;
    const COverlappedStock* pLeg = m_pOverlays;
    const BarRecord* pLegBars = nullptr;
    const uint32_t uLeg = AgentItems<BarRecord>(pLeg->agent, &pLegBars);
    const NameTableRow* pLegRow = GetNameRow(pLeg->stock);
    Compute(pHead, CALC_SPREAD, pLegRow, pLegBars, uLeg, false, false);
    CMqIndexVariable* pLine1 = pHead->m_pFirstVariable;
    CMqIndexVariable* pLine2 = pLine1 ? pLine1->m_pNext : nullptr;
    if (!pLine1 || uLeg == 0 || !pLine1->ReserveResults(uLeg) || (pLine2 && !pLine2->ReserveResults(uLeg)))
        return;
    const NameTableRow* pMainRow = MainNameRow();
    SpreadRanges ranges;
    std::vector<double> line2(pLine2 ? uLeg : 0);
    ComputeSpreadSeries(m_aBars, m_nBars, pMainRow ? pMainRow->m_uPriceDivisor : 1.0, pLegBars, uLeg,
                        pLegRow ? pLegRow->m_uPriceDivisor : 1.0, pLeg->priceField, pLeg->mode,
                        pLine1->m_pdResults, pLine2 ? line2.data() : nullptr, &ranges);
    for (uint32_t i = 0; pLine2 && i < uLeg; i++)
        pLine2->SetValue(i, line2[i]);
    m_dSpreadMin = ranges.dSpreadMin;
    m_dSpreadMax = ranges.dSpreadMax;
    m_dRatioMin = ranges.dRatioMin;
    m_dRatioMax = ranges.dRatioMax;
}

void TTechForm::DeleteOverlay(COverlappedStock** pp)
{
    COverlappedStock* p = *pp;
    *pp = p->next;
    p->next = nullptr;
    CloseOverlayAgents(p);
    delete p;
    AssignOverlayColors();
    RebuildAxisKeepingLeft();
    if (!m_pOverlays)
        ComputeMainChain();
}

void TTechForm::ComputeMainChain()
{
    // Left alone while overlays hid them: shown again, they take the bars shown now.
    if (m_apPanes[0])
        for (CMqIndex* p = m_apPanes[0]->m_pNextIndex; p; p = p->m_pNextIndex)
            if (IsNamed(p))
                ComputeMain(p, CALC_CHAIN, false, false);
}

void TTechForm::FollowNameTableMove(const CNameTableMove& move)
{
    bool bGone = false;
    if (SpreadMode()) {
        if (!move.Follow(&m_pOverlays->stock)) {
            RemoveOverlays();
            bGone = true;
        }
    } else {
        // Their agents followed already: only the references move.
        for (COverlappedStock** pp = &m_pOverlays; *pp;) {
            COverlappedStock* p = *pp;
            if (move.Follow(&p->stock)) {
                pp = &p->next;
                continue;
            }
            DeleteOverlay(pp);
            bGone = true;
        }
    }
    if (bGone) {
        ChartChanged();
        PostResubscribe(m_Terminal);
    }
}

void TTechForm::RemoveOverlays()
{
    if (m_pOverlays) {
        CloseOverlayAgents(m_pOverlays);
        delete m_pOverlays;
        m_pOverlays = nullptr;
    }
    CMqIndex* pHead = m_apPanes[0];
    if (!pHead)
        return;
    CMqIndex* pRest = pHead->m_pNextIndex;
    pHead->m_pNextIndex = nullptr;
    if (!m_Attr.m_aszAreaNames[0][0])
        std::strcpy(m_Attr.m_aszAreaNames[0], "K");
    const bool bNewHead = GbkStrICmp(pHead->m_szName, m_Attr.m_aszAreaNames[0]) != 0;
    if (bNewHead)
        LeavePaneIndex(0);
    if (g_IndexManager.InitIndex(m_Attr.m_aszAreaNames[0], pHead)) {
        pHead->LoadParamValues(Cycle());
        pHead->m_pNextIndex = pRest;
        ComputeMain(pHead, CALC_HEAD, true, false);
    } else {
        while (pRest) {
            CMqIndex* pNext = pRest->m_pNextIndex;
            pRest->m_pNextIndex = nullptr;
            delete pRest;
            pRest = pNext;
        }
    }
    AssignPaneColors(0);
    if (bNewHead)
        EnterPaneIndex(0);
}

int TTechForm::OverlayCount() const
{
    if (SpreadMode())
        return 0;
    int n = 0;
    for (const COverlappedStock* p = m_pOverlays; p; p = p->next)
        n++;
    return n;
}

bool TTechForm::RelativeAxis() const { return !m_pOverlays || SpreadMode() || m_pOverlays->mode != 0; }
