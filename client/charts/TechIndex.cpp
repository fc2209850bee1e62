// The indicator chains of the panes: building them, computing them over the bars, the
// deferred work of the chart tick and the notices of changed definitions or parameters.
#include "client/charts/TechForm.h"

#include "client/charts/ChartAgent.h"
#include "client/charts/LineRecord.h"
#include "client/shell/Terminal.h"
#include "dio/FileKeep.h"
#include "dio/UtilData.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"
#include "platform/forms/Menus.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Initialises a copy from the definition of a name; false for an empty or unknown name.
bool InitByName(CMqIndex* p, const char* szName)
{
    // The tests run left to right, so a null or empty name never reaches the index manager.
    return szName && szName[0] && g_IndexManager.InitIndex(szName, p);
}

} // namespace

// Takes ownership of the whole chain and accepts null. The caller's own pointer is left dangling,
// so it must be overwritten or dropped afterwards.
void DeleteChain(CMqIndex* p)
{
    while (p) {
        CMqIndex* pNext = p->m_pNextIndex;
        // Each member is unlinked before it is deleted, so its destructor sees no successor and
        // this loop alone frees the rest.
        p->m_pNextIndex = nullptr;
        delete p;
        p = pNext;
    }
}

// The message is posted, not sent, so the caller finishes its own changes before the main window
// handles it. Without a main window nothing happens.
void PostResubscribe(const TTerminal& terminal)
{
    if (terminal.Main())
        PostMessage(terminal.Main()->Window(), UM_RESUBSCRIBE, 0, 0);
}

// Writes new heads into the pane slots without freeing what they held, so earlier chains must be
// released first. It only sets up definitions, parameters and colours; the values are computed
// elsewhere.
void TTechForm::BuildPanes()
{
    const int nPanes = PaneCount();
    // Market byte 255 in the first overlay entry stands for no overlay. Missing view data counts
    // as none too, which is why the pointer is tested again before the chained names are read.
    const bool bNoOverlay = !m_pViewData || m_pViewData->m_aOverlayStocks[0].m_byMarket == 255;
    for (int i = 0; i < nPanes; i++) {
        auto* p = new (std::nothrow) CMqIndex;
        m_apPanes[i] = p;
        // A failed allocation leaves null in the slot; the other methods test for that before
        // using a head.
        if (!p)
            continue;
        char* szName = m_Attr.m_aszAreaNames[i];
        bool bOk = InitByName(p, szName);
        if (!bOk) {
            // The fallback is written back into the attributes, so the stored name matches the
            // indicator the pane really holds.
            std::strncpy(szName, i == 0 ? "K" : "VOL", 16);
            bOk = InitByName(p, szName);
        }
        if (bOk)
            p->LoadParamValues(Cycle());
        if (i == 0) {
            p->m_uRefLineCount = 0;
            if (bNoOverlay && m_pViewData) {
                CMqIndex* pLast = p;
                for (int k = 0; k < kMaxChainedOnMain; k++) {
                    char szChained[16];
                    // The stored name may fill all 16 bytes with no terminator, so it is copied
                    // and closed by hand.
                    std::memcpy(szChained, m_pViewData->m_aszOverlayNames[k], 16);
                    szChained[15] = '\0';
                    // An empty name ends the list, while an unknown one further down is only
                    // skipped.
                    if (!szChained[0])
                        break;
                    auto* pMember = new (std::nothrow) CMqIndex;
                    if (!pMember)
                        break;
                    if (!InitByName(pMember, szChained)) {
                        delete pMember;
                        continue;
                    }
                    pMember->LoadParamValues(Cycle());
                    // A member is linked only once its definition is loaded, so the chain built
                    // here has no nameless entries and keeps the stored order.
                    pLast->m_pNextIndex = pMember;
                    pLast = pMember;
                }
            }
        }
        AssignPaneColors(i);
    }
}

void TTechForm::AssignPaneColors(int iPane)
{
    // The colour number runs on through the chain: it starts at 3, and if the head returns 5 the
    // next member starts at 5. A changed head or a new member therefore calls for the whole pane
    // to be numbered again.
    int n = 3;
    for (CMqIndex* p = m_apPanes[iPane]; p; p = p->m_pNextIndex)
        n = p->AssignDefaultColors(n);
}

// Gives all variables of one overlay the same colour, so each stock reads as one unit.
void TTechForm::AssignOverlayColors()
{
    int k = 0;
    for (COverlappedStock* p = m_pOverlays; p; p = p->next, k++) {
        if (!p->index)
            continue;
        for (CMqIndexVariable* pVar = p->index->m_pFirstVariable; pVar; pVar = pVar->m_pNext) {
            pVar->SetColorGiven(true);
            // Overlays 0 to 6 take scheme entries 4 to 10 and the eighth wraps back to 4. Overlays
            // without an index still advance k, so the colour depends on the position in the list.
            pVar->SetSchemeColor(&ColorScheme[4 + k % 7]);
        }
    }
}

// ComputeMain and ComputeOverlay both end here, which keeps the counters in one place. A full
// calculation counts twice: once under its kind and once in uFullCalcs. A null index is neither
// computed nor counted.
void TTechForm::Compute(CMqIndex* pIndex, CalcKind eKind, const NameTableRow* pRow, const BarRecord* pBars,
                        uint32_t uCount, bool bChain, bool bIncremental)
{
    if (!pIndex)
        return;
    switch (eKind) {
    case CALC_HEAD: m_Counters.uHeadCalcs++; break;
    case CALC_CHAIN: m_Counters.uChainCalcs++; break;
    case CALC_OVERLAY: m_Counters.uOverlayCalcs++; break;
    case CALC_SUB: m_Counters.uSubPaneCalcs++; break;
    case CALC_SPREAD: m_Counters.uSpreadCalcs++; break;
    }
    if (!bIncremental)
        m_Counters.uFullCalcs++;
    BYTE byType = 0;
    int iParam = 0;
    CycleType(&byType, &iParam);
    pIndex->CalculateIndex(Handle(), byType, iParam, pRow, pBars, uCount, bChain, bIncremental);
}

void TTechForm::ComputeMain(CMqIndex* pIndex, CalcKind eKind, bool bChain, bool bIncremental)
{
    // Without a bar array the count is forced to 0, so a stale m_nBars is never passed along with
    // a null pointer.
    Compute(pIndex, eKind, MainNameRow(), m_aBars, m_aBars ? m_nBars : 0, bChain, bIncremental);
}

// An overlay runs over its own stock's bars, taken from its agent, and with its own name row, not
// over the chart's m_aBars.
void TTechForm::ComputeOverlay(COverlappedStock* pOverlay, bool bChain, bool bIncremental)
{
    const BarRecord* pBars = nullptr;
    const uint32_t n = AgentItems<BarRecord>(pOverlay->agent, &pBars);
    Compute(pOverlay->index, CALC_OVERLAY, GetNameRow(pOverlay->stock), pBars, n, bChain, bIncremental);
}

// Null pChanged means everything is recomputed; otherwise only what depends on that stock is. An
// incremental pass updates just the main head and the overlays here, and leaves chained members
// and sub-panes to ComputePendingIncrements.
void TTechForm::RecalcIndicators(STKPTR* pChanged, bool bIncremental)
{
    const STKPTR shown = Stock();
    const bool bAll = !pChanged;
    const bool bShown = bAll || *pChanged == shown;
    if (SpreadMode()) {
        // When bShown is false pChanged cannot be null, so it may be dereferenced. The spread
        // depends on two stocks, the shown one and the first overlay, and spread mode must
        // guarantee that this overlay exists.
        if (bShown || *pChanged == m_pOverlays->stock)
            ComputeSpread();
    } else {
        CMqIndex* pHead = m_apPanes[0];
        if (bShown) {
            if (IsNamed(pHead))
                ComputeMain(pHead, CALC_HEAD, false, bIncremental);
            // Chained members are computed only while there are no overlays. The loop visits each
            // one itself, so the chain flag stays false.
            if (pHead && !m_pOverlays && !bIncremental)
                for (CMqIndex* p = pHead->m_pNextIndex; p; p = p->m_pNextIndex)
                    if (IsNamed(p))
                        ComputeMain(p, CALC_CHAIN, false, false);
        } else {
            // Another stock changed, so only indicators that refer to it can have different
            // values.
            if (IsNamed(pHead) && pHead->ReferencesStock(*pChanged, false))
                ComputeMain(pHead, CALC_HEAD, false, bIncremental);
            if (pHead && !m_pOverlays && !bIncremental)
                for (CMqIndex* p = pHead->m_pNextIndex; p; p = p->m_pNextIndex)
                    if (IsNamed(p) && p->ReferencesStock(*pChanged, false))
                        ComputeMain(p, CALC_CHAIN, false, false);
        }
        // When the changed stock is the shown one, the overlays are skipped. bAll is tested first
        // because pChanged is null in that case.
        if (bAll || !(*pChanged == shown))
            for (COverlappedStock* p = m_pOverlays; p; p = p->next)
                if ((bAll || p->stock == *pChanged) && IsNamed(p->index))
                    ComputeOverlay(p, false, bIncremental);
    }
    if (bIncremental)
        return;
    const int nPanes = PaneCount();
    for (int i = 1; i < nPanes; i++) {
        CMqIndex* pHead = m_apPanes[i];
        if (!pHead)
            continue;
        // For another stock each member is checked and computed by itself; for the shown stock one
        // call on the head with the chain flag set replaces the loop.
        if (!bShown) {
            if (IsNamed(pHead) && pHead->ReferencesStock(*pChanged, false))
                ComputeMain(pHead, CALC_SUB, false, false);
            for (CMqIndex* p = pHead->m_pNextIndex; p; p = p->m_pNextIndex)
                if (IsNamed(p) && p->ReferencesStock(*pChanged, false))
                    ComputeMain(p, CALC_SUB, false, false);
        } else if (IsNamed(pHead)) {
            ComputeMain(pHead, CALC_SUB, true, false);
        }
    }
}

// Does the incremental work RecalcIndicators leaves out: chained members and sub-panes, but not
// the main head, which was updated at once. The result tells ChartTick whether the chart must be
// refreshed.
bool TTechForm::ComputePendingIncrements()
{
    if (!m_bPendingIncr)
        return false;
    // The flag is lowered before the work, so a request raised during the calculations waits for
    // the next tick instead of being lost.
    m_bPendingIncr = 0;
    bool bComputed = false;
    if (!m_pOverlays && m_apPanes[0])
        for (CMqIndex* p = m_apPanes[0]->m_pNextIndex; p; p = p->m_pNextIndex)
            if (IsNamed(p)) {
                ComputeMain(p, CALC_CHAIN, false, true);
                bComputed = true;
            }
    for (int i = 1; i < PaneCount(); i++)
        if (IsNamed(m_apPanes[i])) {
            ComputeMain(m_apPanes[i], CALC_SUB, true, true);
            bComputed = true;
        }
    return bComputed;
}

// Runs the deferred increments first, then the full calculations still needed, and announces the
// change at most once per tick however many indicators were computed.
void TTechForm::ChartTick()
{
    bool bComputed = ComputePendingIncrements();
    const int nPanes = PaneCount();
    if (m_bPendingFull) {
        m_bPendingFull = 0;
        // In spread mode the main pane is left out here, but the sub-panes below are still
        // checked.
        if (!SpreadMode()) {
            CMqIndex* pHead = m_apPanes[0];
            if (pHead && pHead->NeedsFullCalc()) {
                ComputeMain(pHead, CALC_HEAD, false, false);
                bComputed = true;
            }
            // Overlays and chained members exclude each other: while overlays exist, the chained
            // members are not calculated.
            if (m_pOverlays) {
                for (COverlappedStock* p = m_pOverlays; p; p = p->next)
                    if (p->index && p->index->NeedsFullCalc()) {
                        ComputeOverlay(p, false, false);
                        bComputed = true;
                    }
            } else if (pHead) {
                for (CMqIndex* p = pHead->m_pNextIndex; p; p = p->m_pNextIndex)
                    if (p->NeedsFullCalc()) {
                        ComputeMain(p, CALC_CHAIN, false, false);
                        bComputed = true;
                    }
            }
        }
        for (int i = 1; i < nPanes; i++)
            for (CMqIndex* p = m_apPanes[i]; p; p = p->m_pNextIndex)
                if (p->NeedsFullCalc()) {
                    ComputeMain(p, CALC_SUB, false, false);
                    bComputed = true;
                }
    }
    if (bComputed) {
        m_Counters.uTicks++;
        ChartChanged();
    }
}

// Reloads the copies of a changed definition. In each pane the first match is rebuilt in place, so
// the pointers to it stay valid.
void TTechForm::OnIndexSelect(const char* szName)
{
    if (!szName || !szName[0])
        return;
    bool bMatched = false;
    const int nPanes = PaneCount();
    for (int i = 0; i < nPanes; i++) {
        CMqIndex* pStart = m_apPanes[i];
        // In spread mode the main head is not reloaded, so the search starts behind it.
        if (i == 0 && SpreadMode() && pStart)
            pStart = pStart->m_pNextIndex;
        for (CMqIndex* p = pStart; p; p = p->m_pNextIndex) {
            if (GbkStrICmp(p->m_szName, szName) != 0)
                continue;
            bMatched = true;
            CMqIndex* pRest = p->m_pNextIndex;
            // The rest of the chain is cut off while the definition is reloaded and put back on
            // success, before the calculation, which runs with the chain flag set.
            p->m_pNextIndex = nullptr;
            if (g_IndexManager.InitIndex(szName, p)) {
                p->LoadParamValues(Cycle());
                p->m_pNextIndex = pRest;
                ComputeMain(p, i == 0 ? (p == m_apPanes[0] ? CALC_HEAD : CALC_CHAIN) : CALC_SUB, true, false);
            } else {
                // An object whose definition is gone stays allocated because the pane or its
                // predecessor still points to it. Its empty name makes IsNamed false, and the
                // members behind it are freed.
                p->m_szName[0] = '\0';
                DeleteChain(pRest);
            }
            break;
        }
        if (!(i == 0 && SpreadMode()))
            AssignPaneColors(i);
    }
    // Overlays carry copies of the main pane's indicator, so they are reloaded only when that very
    // name changed.
    if (!SpreadMode() && GbkStrICmp(m_Attr.m_aszAreaNames[0], szName) == 0) {
        for (COverlappedStock* p = m_pOverlays; p; p = p->next) {
            if (!p->index || !g_IndexManager.InitIndex(szName, p->index))
                continue;
            p->index->LoadParamValues(Cycle());
            ComputeOverlay(p, true, false);
            bMatched = true;
        }
        AssignOverlayColors();
    }
    if (bMatched) {
        ChartChanged();
    }
}

void TTechForm::OnIndexChanged(TTechForm* /*pSender*/, int iCycle)
{
    // Cycle 0 stands for every period; any other value matters only to a chart showing that
    // period.
    if (SpreadMode() || (iCycle != 0 && iCycle != Cycle()))
        return;
    const int nPanes = PaneCount();
    for (int i = 0; i < nPanes; i++) {
        if (!m_apPanes[i])
            continue;
        m_apPanes[i]->LoadParamValues(Cycle());
        ComputeMain(m_apPanes[i], i == 0 ? CALC_HEAD : CALC_SUB, true, false);
    }
    for (COverlappedStock* p = m_pOverlays; p; p = p->next) {
        if (!p->index)
            continue;
        p->index->LoadParamValues(Cycle());
        ComputeOverlay(p, true, false);
    }
    ChartChanged();
}

void TTechForm::RefreshIndex(TObject* Sender)
{
    auto* pItem = dynamic_cast<TMenuItem*>(Sender);
    if (!pItem)
        return;
    char szName[16];
    CopyAnsiString(pItem->Caption(), szName, sizeof szName);
    TrimString(szName);
    SetIndex(szName, 1);
}

// The definition's mode picks the place: 1 joins the main chain, 2 replaces the main head, 0 goes
// to a sub-pane. With iCompute 0 nothing is calculated or announced, so the caller must do both.
// An unknown name returns early; every other path ends with a resubscribe request.
void TTechForm::SetIndex(const char* szName, int iCompute)
{
    const bool bCompute = iCompute != 0;
    CMqIndex* pDefinition = szName && szName[0] ? g_IndexManager.FindIndex(szName) : nullptr;
    if (!pDefinition)
        return;
    const int iCycle = Cycle();
    switch (pDefinition->GetIndexMode()) {
    case 1: { // chained on the main chart
        CMqIndex* pHead = m_apPanes[0];
        if (!pHead)
            break;
        // The walk finds the tail to append to and looks for the name at the same time; an
        // indicator already chained is not added twice.
        CMqIndex* pLast = pHead;
        bool bThere = false;
        for (CMqIndex* p = pHead->m_pNextIndex; p; p = p->m_pNextIndex) {
            if (GbkStrICmp(p->m_szName, szName) == 0)
                bThere = true;
            pLast = p;
        }
        if (bThere)
            break;
        // Adding MA to K is remembered in the settings, and the branch for mode 2 reads the flag
        // to bring MA back with K. Testing the flag first avoids writing the file again.
        if (GbkStrICmp(szName, "MA") == 0 && GbkStrICmp(pHead->m_szName, "K") == 0 && !g_bMaOnK) {
            g_bMaOnK = 1;
            if (!WritePrivateProfileString("PARAMETER", "MaOnK", "1", SettingsPath().c_str()))
                TellSaveFailed(Handle(), "设置", SettingsPath().c_str());
        }
        auto* p = new (std::nothrow) CMqIndex;
        if (!p)
            break;
        pLast->m_pNextIndex = p;
        if (g_IndexManager.InitIndex(szName, p)) {
            p->LoadParamValues(iCycle);
            if (bCompute)
                ComputeMain(p, CALC_CHAIN, false, false);
            AssignPaneColors(0);
            if (bCompute) {
                ChartChanged();
            }
        }
        break;
    }
    case 2: { // the main chart's own indicator
        if (SpreadMode() || GbkStrICmp(szName, m_Attr.m_aszAreaNames[0]) == 0)
            break;
        CopyAnsiString(szName, m_Attr.m_aszAreaNames[0], 16);
        CMqIndex* pHead = m_apPanes[0];
        if (!pHead)
            break;
        // Must come before the definition is replaced, since it uses the head's old name to save
        // or move the figures. EnterPaneIndex follows afterwards because it reads the new name.
        LeavePaneIndex(0);
        CMqIndex* pRest = pHead->m_pNextIndex;
        pHead->m_pNextIndex = nullptr;
        if (g_IndexManager.InitIndex(szName, pHead)) {
            pHead->LoadParamValues(iCycle);
            if (bCompute)
                ComputeMain(pHead, CALC_HEAD, false, false);
        }
        // The chained members were only set aside, so they survive a change of the main indicator.
        // They must be back before the colours are numbered.
        pHead->m_pNextIndex = pRest;
        AssignPaneColors(0);
        EnterPaneIndex(0);
        if (g_bMaOnK && GbkStrICmp(szName, "K") == 0)
            SetIndex("MA", iCompute);
        for (COverlappedStock* p = m_pOverlays; p; p = p->next) {
            if (!p->index || !g_IndexManager.InitIndex(szName, p->index))
                continue;
            p->index->LoadParamValues(iCycle);
            if (bCompute)
                ComputeOverlay(p, true, false);
        }
        AssignOverlayColors();
        if (bCompute) {
            ChartChanged();
        }
        break;
    }
    case 0: { // a sub-pane indicator
        // With a sub-pane selected its indicator is replaced. With none selected a second pane is
        // opened, but only if the main pane stands alone.
        if (m_nSelPane > 0) {
            CMqIndex* pHead = m_apPanes[m_nSelPane];
            if (!pHead || GbkStrICmp(pHead->m_szName, szName) == 0)
                break;
            LeavePaneIndex(m_nSelPane);
            CopyAnsiString(szName, m_Attr.m_aszAreaNames[m_nSelPane], 16);
            if (g_IndexManager.InitIndex(szName, pHead)) {
                pHead->LoadParamValues(iCycle);
                if (bCompute)
                    ComputeMain(pHead, CALC_SUB, true, false);
                AssignPaneColors(m_nSelPane);
            }
            EnterPaneIndex(m_nSelPane);
        } else if (PaneCount() == 1) {
            auto* p = new (std::nothrow) CMqIndex;
            if (!p)
                break;
            // The slot may still hold an old chain, which is freed before it is overwritten. The
            // new object is allocated first, so a failure leaves everything as it was.
            DeleteChain(m_apPanes[1]);
            m_apPanes[1] = p;
            CopyAnsiString(szName, m_Attr.m_aszAreaNames[1], 16);
            if (g_IndexManager.InitIndex(szName, p)) {
                p->LoadParamValues(iCycle);
                if (bCompute)
                    ComputeMain(p, CALC_SUB, true, false);
                AssignPaneColors(1);
            }
            // The pane must be counted before EnterPaneIndex(1), which turns away any index not
            // below PaneCount().
            m_Attr.m_uAreas = 2;
            m_nSelPane = 1;
            m_dRatios[0] = 0.6;
            m_dRatios[1] = 0.4;
            LayoutPanes();
            EnterPaneIndex(1);
        }
        if (bCompute) {
            ChartChanged();
        }
        break;
    }
    default:
        break;
    }
    PostResubscribe(m_Terminal);
}

bool IsNamed(const CMqIndex* p)
{
    return p && p->m_szName[0] != '\0';
}

// ---- the figures of a pane's indicator

int TTechForm::PaneShowing(const char* szName, int iExcept) const
{
    // Only the heads are compared, not the chained members, and the lowest matching pane wins; -1
    // means no other pane shows the name.
    const int nPanes = std::min(PaneCount(), kMaxPanes);
    for (int i = 0; i < nPanes; i++)
        if (i != iExcept && IsNamed(m_apPanes[i]) && GbkStrICmp(m_apPanes[i]->m_szName, szName) == 0)
            return i;
    return -1;
}

// Call it while the pane still carries its old indicator. Figures in the pane are either handed to
// another pane with the same indicator or saved and then removed.
void TTechForm::LeavePaneIndex(int iPane)
{
    if (iPane < 0 || iPane >= kMaxPanes)
        return;
    // The figure in hand on this pane: an unfinished one is dropped, a carried one put down.
    if (m_nLineState != 0 && m_nCurLine >= 0 && static_cast<uint32_t>(m_nCurLine) < m_nLines
        && m_nCurLine < kMaxDrawnLines && m_apLines[m_nCurLine]
        && m_apLines[m_nCurLine]->m_Context.m_nPane == iPane) {
        if (m_nLineState == 1) {
            RemoveLineEntry(static_cast<uint32_t>(m_nCurLine));
        } else {
            m_apLines[m_nCurLine]->m_nState = LINE_PLACED;
            m_apLines[m_nCurLine]->Recalc();
            m_nLineState = 0;
            // An index equal to m_nLines points past the last figure and so means that none is in
            // hand.
            m_nCurLine = static_cast<int32_t>(m_nLines);
        }
    }
    bool bAny = false;
    for (uint32_t i = 0; i < m_nLines && i < kMaxDrawnLines && !bAny; i++)
        bAny = m_apLines[i] && m_apLines[i]->m_Context.m_nPane == iPane;
    // With no figures in the pane there is nothing to move, and the figure file is not touched.
    if (!bAny)
        return;
    // Another pane shows the same indicator: the figures go there, where a reload puts them.
    const int iOther = IsNamed(m_apPanes[iPane]) ? PaneShowing(m_apPanes[iPane]->m_szName, iPane) : -1;
    if (iOther >= 0) {
        for (uint32_t i = 0; i < m_nLines && i < kMaxDrawnLines; i++)
            if (m_apLines[i] && m_apLines[i]->m_Context.m_nPane == iPane)
                m_apLines[i]->m_Context.m_nPane = iOther;
        RefreshLineContexts();
        return;
    }
    // Saving has to precede the deletion, or the changes made since the last save would be lost
    // with the figures.
    SaveDrawnLines();
    DeleteLinesOfPane(iPane);
}

// The counterpart of LeavePaneIndex: call it once the new definition is in place, and it loads the
// figures kept under that name for the shown stock and period.
void TTechForm::EnterPaneIndex(int iPane)
{
    if (iPane < 0 || iPane >= std::min(PaneCount(), kMaxPanes) || !IsNamed(m_apPanes[iPane]))
        return;
    const char* szName = m_apPanes[iPane]->m_szName;
    // Another pane showing the indicator holds its figures already.
    if (PaneShowing(szName, iPane) >= 0)
        return;
    LINE_OWNER owner;
    if (!FigureKey(&owner.sMarket, &owner.sCode))
        return;
    owner.nPeriod = Cycle();
    // The length is bounded by the field size, since the name may fill it without a terminator.
    owner.asIndexNames.emplace_back(szName, strnlen(szName, sizeof m_apPanes[iPane]->m_szName));
    // The file holds this indicator's figures; copies kept aside from an earlier load would
    // be written twice.
    std::erase_if(m_aLineOverflow, [szName](const LKEEPER& rec) { return GbkStrICmp(rec.m_szIndex, szName) == 0; });
    std::vector<LKEEPER> records;
    LoadLineRecords(LineFilePath().c_str(), owner, &records);
    TakeLineRecords(records, iPane);
    // Loading may have changed m_nLines, so the mark for no current figure is set anew. A figure
    // in hand keeps its index.
    if (m_nLineState == 0)
        m_nCurLine = static_cast<int32_t>(m_nLines);
    RefreshLineContexts();
    ReportFigureFileNotices();
}
