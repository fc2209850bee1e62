#include "client/trading/DealPlacer.h"

#include "client/trading/DealRows.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "include/systoolh.h"
#include "platform/msg/MsgCore.h"

#include <vector>

CDealPlacer::CDealPlacer(TAlarmStore* pStore, PlaceFn fnPlace, std::function<DWORD()> fnTick,
                         std::function<bool()> fnBusy)
    : m_pStore(pStore)
    , m_fnPlace(std::move(fnPlace))
    , m_fnTick(fnTick ? std::move(fnTick) : std::function<DWORD()>([] { return GetTickCount(); }))
    , m_fnBusy(std::move(fnBusy))
{
}

DealData* CDealPlacer::Find(uint32_t uId)
{
    int i = m_pStore->FindDeal(uId);
    return i < 0 ? nullptr : &m_pStore->m_aDeals.GetAt(i);
}

double CDealPlacer::LegPrice(const DealData& d, STKPTR stock, int iDirection)
{
    if (d.nPriceMode == 2 && d.nType == DT_PRICE)
        return double(d.fPrice);
    const NameTableRow* pRow = GetNameRow(stock);
    if (!pRow || pRow->m_uPriceDivisor == 0 || stock.m_byMarket >= MAX_MARKETS || !g_apMarkets[stock.m_byMarket])
        return 0;
    const RealDataRecord& r = g_apMarkets[stock.m_byMarket]->m_pRealData[stock.m_wRow];
    double fDivisor = pRow->m_uPriceDivisor;
    if (d.nPriceMode == 0)
        return r.m_uLast / fDivisor;
    if (d.nPriceMode == 1) {
        DWORD uQuote = iDirection == 0 ? r.m_aAsk[0].m_uPrice : r.m_aBid[0].m_uPrice;
        if (uQuote == 0)
            return 0;
        double f = uQuote / fDivisor;
        if (d.nType == DT_SPREAD)
            f += iDirection == 0 ? double(d.fPrice) : -double(d.fPrice);
        return f;
    }
    return 0;
}

ORDER_RESULT CDealPlacer::HandOff(uint32_t uId, STKPTR stock, int iDirection, int iOffset, int iLots, double fPrice,
                                  bool bConfirm)
{
    m_bBusy = true;
    m_pStore->BeginHandOff(uId);
    ORDER_RESULT r = m_fnPlace(ORDER_TICKET {stock, iDirection, iOffset, iLots, fPrice, bConfirm});
    m_pStore->EndHandOff(uId);
    m_bBusy = false;
    return r;
}

PLACE_RESULT CDealPlacer::Place(uint32_t uId)
{
    DealData* p = Find(uId);
    if (!p)
        return PLACE_NOT_FOUND;
    if (p->nState != DS_TRIGGERED || (DealMarks(*p) & DEAL_IN_HANDOFF))
        return PLACE_WRONG_STATE;
    if (IsBusy())
        return PLACE_BUSY;
    const DealData original = *p;
    const bool bConfirm = original.nConfirm != 0;

    if (original.nType == DT_PRICE) {
        bool bBatches = original.nBatch == 1 && original.uBatchLots >= 1 && original.uBatchLots < original.uLots1;
        int iLots = bBatches ? original.uBatchLots : original.uLots1;
        double fPrice = LegPrice(original, original.stk1, original.nDirection1);
        // The consumption goes to the file before the order goes out.
        if (bBatches) {
            p->uLots1 = uint16_t(original.uLots1 - original.uBatchLots);
            p->nState = DS_BATCHING;
            SetDealLastBatch(*p, m_fnTick());
        }
        SetDealMarks(*p, DealMarks(*p) | DEAL_IN_HANDOFF);
        m_pStore->SaveDeals();
        ORDER_RESULT r = HandOff(uId, original.stk1, original.nDirection1, original.nOffset1, iLots, fPrice, bConfirm);
        p = Find(uId);
        if (r.HandedOver()) {
            if (p) {
                if (bBatches)
                    SetDealMarks(*p, DealMarks(*p) & ~DEAL_IN_HANDOFF);
                else
                    m_pStore->m_aDeals.RemoveAt(m_pStore->FindDeal(uId), 1);
            }
            m_pStore->SaveDeals();
            AppendDealLog(m_pStore->DealLogPath(), original);
            return PLACE_HANDED_OVER;
        }
        if (p) {
            // Back as it was: a refused order consumes nothing.
            STKPTR s1 = p->stk1, s2 = p->stk2;
            *p = original;
            p->stk1 = s1;
            p->stk2 = s2;
            m_pStore->SaveDeals();
        }
        return PLACE_NOT_HANDED;
    }

    if (original.nType == DT_SPREAD) {
        bool bLogged = false;
        for (int iLeg = 0; iLeg < 2; iLeg++) {
            p = Find(uId);
            if (!p)
                break;
            int iLots = iLeg == 0 ? p->uLots1 : p->uLots2;
            if (iLots == 0)
                continue;
            STKPTR s = iLeg == 0 ? p->stk1 : p->stk2;
            int iDirection = iLeg == 0 ? p->nDirection1 : p->nDirection2;
            int iOffset = iLeg == 0 ? p->nOffset1 : p->nOffset2;
            double fPrice = LegPrice(*p, s, iDirection);
            SetDealMarks(*p, DealMarks(*p) | DEAL_IN_HANDOFF);
            m_pStore->SaveDeals();
            ORDER_RESULT r = HandOff(uId, s, iDirection, iOffset, iLots, fPrice, bConfirm);
            p = Find(uId);
            if (p)
                SetDealMarks(*p, DealMarks(*p) & ~DEAL_IN_HANDOFF);
            if (!r.HandedOver()) {
                m_pStore->SaveDeals();
                // A leg already handed over stays placed and logged; the refused one waits.
                return bLogged ? PLACE_PARTLY_HANDED : PLACE_NOT_HANDED;
            }
            if (p) {
                (iLeg == 0 ? p->uLots1 : p->uLots2) = 0;
                if (p->uLots1 == 0 && p->uLots2 == 0)
                    m_pStore->m_aDeals.RemoveAt(m_pStore->FindDeal(uId), 1);
            }
            m_pStore->SaveDeals();
            if (!bLogged)
                AppendDealLog(m_pStore->DealLogPath(), original);
            bLogged = true;
        }
        p = Find(uId);
        if (p && p->uLots1 == 0 && p->uLots2 == 0)
            m_pStore->RemoveDeal(uId);
        return bLogged ? PLACE_HANDED_OVER : PLACE_NOT_HANDED;
    }

    m_pStore->RemoveDeal(uId);
    return PLACE_REMOVED;
}

bool CDealPlacer::Delete(uint32_t uId)
{
    DealData* p = Find(uId);
    if (!p || (p->nState != DS_TRIGGERED && p->nState != DS_BATCHING) || (DealMarks(*p) & DEAL_IN_HANDOFF))
        return false;
    return m_pStore->RemoveDeal(uId);
}

bool CDealPlacer::Resume(uint32_t uId)
{
    DealData* p = Find(uId);
    if (!p || p->nState != DS_BATCHING || !(DealMarks(*p) & DEAL_PAUSED))
        return false;
    SetDealMarks(*p, DealMarks(*p) & ~DEAL_PAUSED);
    SetDealLastBatch(*p, m_fnTick());
    m_pStore->SaveDeals();
    return true;
}

void CDealPlacer::OnTimer()
{
    // A hand-off's message box runs this timer inside it: no second hand-off.
    if (IsBusy())
        return;
    const DWORD uNow = m_fnTick();
    std::vector<uint32_t> due;
    for (int i = 0; i < m_pStore->m_aDeals.GetSize(); i++) {
        const DealData& d = m_pStore->m_aDeals.GetAt(i);
        if (d.nState != DS_BATCHING || d.nType != DT_PRICE || d.nBatch != 1 || d.uBatchLots < 1 || d.uLots1 < 1 ||
            (DealMarks(d) & (DEAL_PAUSED | DEAL_IN_HANDOFF)))
            continue;
        if (IsTimeElapsed(DealLastBatch(d), uNow, DWORD(d.uBatchSeconds) * 1000))
            due.push_back(DealId(d));
    }
    for (uint32_t uId : due) {
        DealData* p = Find(uId);
        if (!p || p->nState != DS_BATCHING || (DealMarks(*p) & (DEAL_PAUSED | DEAL_IN_HANDOFF)))
            continue;
        const DealData before = *p;
        int iBatch = p->uBatchLots < p->uLots1 ? p->uBatchLots : p->uLots1;
        p->uLots1 = uint16_t(p->uLots1 - iBatch);
        SetDealLastBatch(*p, uNow);
        SetDealMarks(*p, DealMarks(*p) | DEAL_IN_HANDOFF);
        m_pStore->SaveDeals();
        double fPrice = LegPrice(before, before.stk1, before.nDirection1);
        ORDER_RESULT r = HandOff(uId, before.stk1, before.nDirection1, before.nOffset1, iBatch, fPrice, before.nConfirm != 0);
        p = Find(uId);
        if (!p)
            continue;
        SetDealMarks(*p, DealMarks(*p) & ~DEAL_IN_HANDOFF);
        if (r.HandedOver()) {
            if (p->uLots1 == 0)
                m_pStore->m_aDeals.RemoveAt(m_pStore->FindDeal(uId), 1);
        } else {
            // Paused with its lots; the desk said why, once.
            p->uLots1 = before.uLots1;
            SetDealLastBatch(*p, DealLastBatch(before));
            SetDealMarks(*p, DealMarks(*p) | DEAL_PAUSED);
        }
        m_pStore->SaveDeals();
    }
}
