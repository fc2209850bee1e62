/*
 * Carries out a condition in stages that leave a trace on disk: the stored record is changed and
 * marked, saved, and then HandOff calls the order function. Afterwards the condition is looked up
 * again by its id and settled by the result. Place starts this for a triggered condition, and
 * OnTimer repeats it for each later batch. The list can change while an order is out, so the id is
 * carried across HandOff and not a pointer. m_bBusy, raised inside HandOff, keeps a second placing
 * or timer run from starting meanwhile.
 */
#include "client/trading/DealPlacer.h"

#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "include/systoolh.h"
#include "platform/msg/MsgCore.h"

#include <algorithm>
#include <vector>

CDealPlacer::CDealPlacer(TAlarmStore* pStore, PlaceFn fnPlace, std::function<DWORD()> fnTick,
                         std::function<bool()> fnBusy)
    : m_pStore(pStore)
    , m_fnPlace(std::move(fnPlace))
    , m_fnTick(fnTick ? std::move(fnTick) : std::function<DWORD()>([] { return GetTickCount(); }))
    , m_fnBusy(std::move(fnBusy))
{
}

// Points at the element inside the list, so look it up again after a hand-off or removal; null
// when the id is gone.
DealData* CDealPlacer::Find(uint32_t uId)
{
    int i = m_pStore->FindDeal(uId);
    return i < 0 ? nullptr : &m_pStore->m_aDeals.GetAt(i);
}

// Direction 0 takes the best ask, any other the best bid. With divisor 10, an ask of 35120 gives
// 3512; a spread with fPrice 2 then buys at 3514, and sells at 2 below the bid.
double CDealPlacer::LegPrice(const DealData& d, STKPTR stock, int iDirection)
{
    // A fixed price needs no quote, so it returns before the instrument is looked up.
    if (d.nPriceMode == 2 && d.nType == DT_PRICE)
        return double(d.fPrice);
    const NameTableRow* pRow = GetNameRow(stock);
    // These tests guard the division and the market index below; the market number must be checked
    // before it is used on g_apMarkets.
    if (!pRow || pRow->m_uPriceDivisor == 0 || stock.m_byMarket >= MAX_MARKETS || !g_apMarkets[stock.m_byMarket])
        return 0;
    const RealDataRecord& r = g_apMarkets[stock.m_byMarket]->m_pRealData[stock.m_wRow];
    double fDivisor = pRow->m_uPriceDivisor;
    if (d.nPriceMode == 0)
        return r.m_uLast / fDivisor;
    if (d.nPriceMode == 1) {
        DWORD uQuote = iDirection == 0 ? r.m_aAsk[0].m_uPrice : r.m_aBid[0].m_uPrice;
        // Must come before the spread offset: an empty bid would otherwise turn into a negative
        // price of -fPrice.
        if (uQuote == 0)
            return 0;
        double f = uQuote / fDivisor;
        if (d.nType == DT_SPREAD)
            f += iDirection == 0 ? double(d.fPrice) : -double(d.fPrice);
        return f;
    }
    return 0;
}

// Neither marks nor saves the condition: callers must do that first, and must clear the mark or
// remove the condition afterwards.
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

// Back as it was before the placing, in its instruments as they are now.
void CDealPlacer::Restore(uint32_t uId, const DealData& original)
{
    DealData* p = Find(uId);
    if (!p)
        return;
    // Read before the copy overwrites the whole record, which also puts back the lots, the state
    // and the marks.
    const STKPTR s1 = p->stk1, s2 = p->stk2;
    *p = original;
    p->stk1 = s1;
    p->stk2 = s2;
    m_pStore->SaveDeals();
}

PLACE_RESULT CDealPlacer::Place(uint32_t uId)
{
    // Comparing the list before and after covers each way PlaceListed can drop a condition, so
    // those paths need no post of their own. An id that was never listed posts nothing.
    const bool bListed = Find(uId) != nullptr;
    const PLACE_RESULT r = PlaceListed(uId);
    if (bListed && !Find(uId))
        PostResubscribe();
    return r;
}

PLACE_RESULT CDealPlacer::PlaceListed(uint32_t uId)
{
    DealData* p = Find(uId);
    if (!p)
        return PLACE_NOT_FOUND;
    if (p->nState != DS_TRIGGERED || (DealMarks(*p) & DEAL_IN_HANDOFF))
        return PLACE_WRONG_STATE;
    if (IsBusy())
        return PLACE_BUSY;
    // A full copy, because the record is changed before the order goes out and p may be stale
    // after it. Price, order, log and rollback all work from this copy.
    const DealData original = *p;
    const bool bConfirm = original.nConfirm != 0;

    if (original.nType == DT_PRICE) {
        // With 10 lots in batches of 3, this order takes 3, the record keeps 7 and goes to
        // DS_BATCHING. A batch size of 0, or one not below the total, means a single order for
        // everything.
        bool bBatches = original.nBatch == 1 && original.uBatchLots >= 1 && original.uBatchLots < original.uLots1;
        int iLots = bBatches ? original.uBatchLots : original.uLots1;
        double fPrice = LegPrice(original, original.stk1, original.nDirection1);
        // The consumption goes to the file before the order goes out; without it no order.
        if (bBatches) {
            p->uLots1 = uint16_t(original.uLots1 - original.uBatchLots);
            p->nState = DS_BATCHING;
            SetDealLastBatch(*p, m_fnTick());
        }
        // Without batches the lots are still unchanged here, so this mark is the one sign on disk
        // that the order may already be out.
        SetDealMarks(*p, DealMarks(*p) | DEAL_IN_HANDOFF);
        if (!m_pStore->SaveDeals()) {
            Restore(uId, original);
            return PLACE_NOT_SAVED;
        }
        ORDER_RESULT r = HandOff(uId, original.stk1, original.nDirection1, original.nOffset1, iLots, fPrice, bConfirm);
        p = Find(uId);
        if (r.HandedOver()) {
            if (p) {
                // The batch's lots and state were settled before the order, so just the mark has
                // to go; a single order removes the condition.
                if (bBatches)
                    SetDealMarks(*p, DealMarks(*p) & ~DEAL_IN_HANDOFF);
                else
                    m_pStore->m_aDeals.RemoveAt(m_pStore->FindDeal(uId), 1);
            }
            m_pStore->SaveDeals();
            // Batches: the placing stands for all its lots.
            m_pStore->LogPlaced(original);
            return PLACE_HANDED_OVER;
        }
        // A refused order consumes nothing.
        Restore(uId, original);
        return PLACE_NOT_HANDED;
    }

    if (original.nType == DT_SPREAD) {
        // Lots that went out in this call, per leg; they decide both the log record and the
        // result.
        uint16_t auHanded[2] = {0, 0};
        PLACE_RESULT stop = PLACE_HANDED_OVER;
        // The first leg that fails ends the loop, so the second is not tried after a refused
        // first.
        for (int iLeg = 0; iLeg < 2 && stop == PLACE_HANDED_OVER; iLeg++) {
            // Each leg reads the record afresh, since the hand-off of the first may have changed
            // or removed it.
            p = Find(uId);
            if (!p)
                break;
            const uint16_t uLots = iLeg == 0 ? p->uLots1 : p->uLots2;
            // This lets a half-placed spread be finished. With legs of 2 and 3 lots and the second
            // refused, the record keeps 0 and 3, and the next placing sends just the 3.
            if (uLots == 0)
                continue;
            STKPTR s = iLeg == 0 ? p->stk1 : p->stk2;
            int iDirection = iLeg == 0 ? p->nDirection1 : p->nDirection2;
            int iOffset = iLeg == 0 ? p->nOffset1 : p->nOffset2;
            double fPrice = LegPrice(*p, s, iDirection);
            SetDealMarks(*p, DealMarks(*p) | DEAL_IN_HANDOFF);
            if (!m_pStore->SaveDeals()) {
                // The lots are untouched at this point, so clearing the mark is enough to undo the
                // step.
                SetDealMarks(*p, DealMarks(*p) & ~DEAL_IN_HANDOFF);
                stop = PLACE_NOT_SAVED;
                break;
            }
            ORDER_RESULT r = HandOff(uId, s, iDirection, iOffset, uLots, fPrice, bConfirm);
            p = Find(uId);
            if (p)
                SetDealMarks(*p, DealMarks(*p) & ~DEAL_IN_HANDOFF);
            if (!r.HandedOver()) {
                // A leg already handed over stays placed; the refused one waits.
                m_pStore->SaveDeals();
                stop = PLACE_NOT_HANDED;
                break;
            }
            auHanded[iLeg] = uLots;
            if (p) {
                (iLeg == 0 ? p->uLots1 : p->uLots2) = 0;
                if (p->uLots1 == 0 && p->uLots2 == 0)
                    m_pStore->m_aDeals.RemoveAt(m_pStore->FindDeal(uId), 1);
            }
            m_pStore->SaveDeals();
        }
        // One record for the placing, holding the lots that went out in it.
        const bool bAny = auHanded[0] || auHanded[1];
        if (bAny) {
            DealData logged = original;
            logged.uLots1 = auHanded[0];
            logged.uLots2 = auHanded[1];
            m_pStore->LogPlaced(logged);
        }
        // Catches a spread that had no lots in either leg from the start; the loop has already
        // removed one it emptied itself.
        p = Find(uId);
        if (p && p->uLots1 == 0 && p->uLots2 == 0)
            m_pStore->RemoveDeal(uId);
        if (stop == PLACE_HANDED_OVER)
            return bAny ? PLACE_HANDED_OVER : PLACE_NOT_HANDED;
        // A second leg stopped by a failed save also counts as partly handed, because the first is
        // already out.
        return bAny ? PLACE_PARTLY_HANDED : stop;
    }

    m_pStore->RemoveDeal(uId);
    return PLACE_REMOVED;
}

// A condition in hand-off is refused, since its order may be going out at this moment.
bool CDealPlacer::Delete(uint32_t uId)
{
    DealData* p = Find(uId);
    if (!p || (p->nState != DS_TRIGGERED && p->nState != DS_BATCHING) || (DealMarks(*p) & DEAL_IN_HANDOFF))
        return false;
    if (!m_pStore->RemoveDeal(uId))
        return false;
    PostResubscribe();
    return true;
}

bool CDealPlacer::Resume(uint32_t uId)
{
    DealData* p = Find(uId);
    if (!p || p->nState != DS_BATCHING || !(DealMarks(*p) & DEAL_PAUSED))
        return false;
    const DealData before = *p;
    SetDealMarks(*p, DealMarks(*p) & ~DEAL_PAUSED);
    // Without a new tick, an interval that ran out during the pause would make the next timer run
    // send a batch at once.
    SetDealLastBatch(*p, m_fnTick());
    if (m_pStore->SaveDeals())
        return true;
    *p = before;
    return false;
}

void CDealPlacer::OnTimer()
{
    // A hand-off's message box runs this timer inside it: no second hand-off.
    if (IsBusy())
        return;
    const DWORD uNow = m_fnTick();
    // Ids are gathered first because a hand-off below may remove elements and shift the indexes of
    // this loop.
    std::vector<uint32_t> due;
    for (int i = 0; i < m_pStore->m_aDeals.GetSize(); i++) {
        const DealData& d = m_pStore->m_aDeals.GetAt(i);
        if (d.nState != DS_BATCHING || d.nType != DT_PRICE || d.nBatch != 1 || d.uBatchLots < 1 || d.uLots1 < 1 ||
            (DealMarks(d) & (DEAL_PAUSED | DEAL_IN_HANDOFF)))
            continue;
        // At least the form's 5 seconds, whatever the record says: time to confirm each batch.
        const DWORD uSeconds = std::max<DWORD>(d.uBatchSeconds, BATCH_MIN_SECONDS);
        if (IsTimeElapsed(DealLastBatch(d), uNow, uSeconds * 1000))
            due.push_back(DealId(d));
    }
    bool bLeft = false;
    for (uint32_t uId : due) {
        // An earlier hand-off in this same run may have removed, paused or finished the condition,
        // so it is checked again.
        DealData* p = Find(uId);
        if (!p || p->nState != DS_BATCHING || (DealMarks(*p) & (DEAL_PAUSED | DEAL_IN_HANDOFF)))
            continue;
        const DealData before = *p;
        // The last batch takes what is left: 7 lots in batches of 3 go out as 3, 3 and 1.
        int iBatch = p->uBatchLots < p->uLots1 ? p->uBatchLots : p->uLots1;
        p->uLots1 = uint16_t(p->uLots1 - iBatch);
        // Uses the tick from the start of the run, so time spent in the hand-off counts toward the
        // next interval.
        SetDealLastBatch(*p, uNow);
        SetDealMarks(*p, DealMarks(*p) | DEAL_IN_HANDOFF);
        if (!m_pStore->SaveDeals()) {
            // No batch without its mark on disk: paused with its lots until resumed.
            *p = before;
            SetDealMarks(*p, DealMarks(before) | DEAL_PAUSED);
            continue;
        }
        double fPrice = LegPrice(before, before.stk1, before.nDirection1);
        ORDER_RESULT r = HandOff(uId, before.stk1, before.nDirection1, before.nOffset1, iBatch, fPrice, before.nConfirm != 0);
        p = Find(uId);
        if (!p)
            continue;
        SetDealMarks(*p, DealMarks(*p) & ~DEAL_IN_HANDOFF);
        // Nothing is logged here, because PlaceListed logged the full lots with the first batch.
        if (r.HandedOver()) {
            if (p->uLots1 == 0) {
                m_pStore->m_aDeals.RemoveAt(m_pStore->FindDeal(uId), 1);
                bLeft = true;
            }
        } else {
            // Paused with its lots; the desk said why, once.
            p->uLots1 = before.uLots1;
            SetDealLastBatch(*p, DealLastBatch(before));
            SetDealMarks(*p, DealMarks(*p) | DEAL_PAUSED);
        }
        m_pStore->SaveDeals();
    }
    if (bLeft)
        PostResubscribe();
}
