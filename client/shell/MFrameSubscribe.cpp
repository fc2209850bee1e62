/*
 * Gathers the stocks the client currently needs quotes for and passes them to two clients: a live
 * subscription list S to g_pRealDataClnt and a one-off snapshot list P to g_pNormalClnt. S is
 * filled source by source, from alarms and deals through panes and agents to the two indices and
 * the quote strip, so when slots run out the earlier sources win. An incremental update compares S
 * with the list the real-time client already holds and moves the new stocks to the front before
 * sending.
 */
#include "client/shell/Alarm.h"
#include "client/shell/MFrame.h"

#include "client/shell/Views.h"
#include "dio/DataAgent.h"
#include "dio/BlockGroup.h"
#include "dio/DataIO.h"
#include "dio/NormalClnt.h"
#include "dio/RealDataClnt.h"

#include <memory>

namespace {

const int SUBSCRIBE_MAX = RT_MAX_SUBSCRIBED;

// Two entries are equal when market and row match; no other field is compared.
bool Holds(const EArray<STKMS>& list, const STKMS& item)
{
    for (int i = list.GetSize() - 1; i >= 0; i--) {
        const STKMS& x = list.GetAt(i);
        if (x.m_byMarket == item.m_byMarket && x.m_wRow == item.m_wRow)
            return true;
    }
    return false;
}

void AddUnique(EArray<STKMS>& list, const STKMS& item)
{
    if (!Holds(list, item))
        list.Add(item);
}

} // namespace

void TMFrame::UpdateSubscription(BYTE bIncremental)
{
    if (!g_pNormalClnt || !g_pRealDataClnt || !m_pPage)
        return;
    auto pS = std::make_unique<EArray<STKMS>>(384);
    auto pP = std::make_unique<EArray<STKMS>>(384);
    EArray<STKMS>& S = *pS;
    EArray<STKMS>& P = *pP;
    // A stock without a name row counts as having no right, so rows the table lacks are passed
    // over as well.
    auto hasRight = [this](const STKPTR& s) {
        const NameTableRow* pRow = GetNameRow(s);
        return pRow && HasMarketRight(s.m_byMarket, pRow->m_byClass);
    };
    auto item = [](const STKPTR& s) { return STKMS {s.m_byMarket, s.m_wRow}; };

    if (g_pAlarm) {
        for (int i = 0; i < g_pAlarm->m_aAlarms.GetSize() && S.GetSize() < SUBSCRIBE_MAX; i++) {
            const AlarmData& a = g_pAlarm->m_aAlarms.GetAt(i);
            if (a.uFlags == 0 && hasRight(a.stkStock))
                AddUnique(S, item(a.stkStock));
        }
        // Triggered and batching conditions too, until they are consumed or removed: their
        // orders are priced from the quote of the moment.
        for (int i = 0; i < g_pAlarm->m_aDeals.GetSize(); i++) {
            const DealData& d = g_pAlarm->m_aDeals.GetAt(i);
            bool bPair = d.nType == DT_SPREAD || d.nType == DT_RATIO;
            if (!hasRight(d.stk1) || (bPair && !hasRight(d.stk2)))
                continue;
            if (S.GetSize() < SUBSCRIBE_MAX)
                AddUnique(S, item(d.stk1));
            if (bPair && S.GetSize() < SUBSCRIBE_MAX)
                AddUnique(S, item(d.stk2));
        }
    }

    // Panes are walked from the last to the first, so the later ones get the remaining slots
    // first.
    for (auto it = m_pPage->m_Panes.rbegin(); it != m_pPage->m_Panes.rend(); ++it) {
        TMultiViewChild* pPane = *it;
        // No limit is tested for this call, so S can pass SUBSCRIBE_MAX here; the cut after the
        // last source brings it back.
        pPane->CollectStocks(&S);
        int16_t nType = pPane->m_Attr.m_nType;
        if (P.GetSize() < SUBSCRIBE_MAX && nType == VIEW_REPORT) {
            if (auto* pBoard = dynamic_cast<CBoardPane*>(pPane))
                pBoard->CollectSnapshotStocks(&P);
        } else if (P.GetSize() < SUBSCRIBE_MAX && (nType == VIEW_REND || nType == VIEW_TECH)) {
            STKPTR s = pPane->Stock();
            const NameTableRow* pRow = GetNameRow(s);
            // The row test comes first because the snapshot lookup indexes by the same market and
            // row.
            if (pRow && !g_apMarkets[s.m_byMarket]->m_pSnapshots[s.m_wRow].m_bFilled && hasRight(s))
                AddUnique(P, item(s));
        }
    }

    // Free slots of the agent table are passed over.
    for (int i = 0; i < CDataAgent::m_sDataAgents.GetSize() && S.GetSize() < SUBSCRIBE_MAX; i++) {
        const CDataAgent& agent = CDataAgent::m_sDataAgents.GetAt(i);
        if (agent.IsInUse() && hasRight(agent.m_stock))
            AddUnique(S, item(agent.m_stock));
    }

    // 0xFFFFFFFF marks an index without a row and must be tested before the cast, which would turn
    // it into row 65535.
    if (m_nShIndexRow != 0xFFFFFFFF && S.GetSize() < SUBSCRIBE_MAX)
        S.Add(STKMS {0, WORD(m_nShIndexRow)});
    if (m_nSzIndexRow != 0xFFFFFFFF && S.GetSize() < SUBSCRIBE_MAX)
        S.Add(STKMS {1, WORD(m_nSzIndexRow)});

    if (QuoteStripShown() && m_pQuoteBlock) {
        const int nCards = QuoteStripCards();
        for (int i = 0; i < nCards && S.GetSize() < SUBSCRIBE_MAX; i++) {
            const BlockItem& member = m_pQuoteBlock->m_pItems[i];
            const STKPTR s(member.m_uMarket, 0, member.m_uRow);
            if (hasRight(s))
                AddUnique(S, item(s));
        }
    }

    if (S.GetSize() > SUBSCRIBE_MAX)
        S.SetSize(SUBSCRIBE_MAX);

    const EArray<STKMS>* pPrevious = g_pRealDataClnt->m_pSubscription;
    int nNew = S.GetSize();
    // New stocks go first, then those already held: with A, B held and B, C, A wanted, the list
    // becomes C, B, A and nNew is 1.
    if (bIncremental && pPrevious) {
        auto pOrdered = std::make_unique<EArray<STKMS>>(384);
        for (int i = 0; i < S.GetSize(); i++)
            if (!Holds(*pPrevious, S.GetAt(i)))
                pOrdered->Add(S.GetAt(i));
        nNew = pOrdered->GetSize();
        for (int i = 0; i < S.GetSize(); i++)
            if (Holds(*pPrevious, S.GetAt(i)))
                pOrdered->Add(S.GetAt(i));
        // This frees the list S refers to, so S must not be used below.
        pS = std::move(pOrdered);
    }
    // An incremental update that only drops stocks sends nothing; a full one, or the first, is
    // sent even when empty.
    if (nNew > 0 || !(bIncremental && pPrevious)) {
        // The client takes the list when it was sent; a refused list stays ours and is freed.
        if (g_pRealDataClnt->Subscribe(pS.get(), nNew, 1) == 0)
            pS.release();
    }

    if (P.GetSize() > 0) {
        if (P.GetSize() > SUBSCRIBE_MAX)
            P.SetSize(SUBSCRIBE_MAX);
        // Unlike the subscription, this list is given up without looking at a result.
        g_pNormalClnt->RequestSnapshot(pP.release());
    }
}
