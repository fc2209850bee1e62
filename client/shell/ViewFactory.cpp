/*
 * Swaps the view inside a pane of the multi-view window for one of another kind, and finds or
 * notifies the panes that show a given kind. ChangeViewKind and GoBack work out the attributes of
 * the wanted view and pass them to ReplaceView, which creates it in the same node, hands over pane
 * order, active and zoomed state, and detaches the old one. The pane's history passes from the old
 * view to the new one, newest entry last. Stock lists are reference counted: ReplaceView takes a
 * reference for the new view, while it stores history entries with handle 0.
 */
#include "client/shell/MultiView.h"

#include "client/shell/MFrame.h"
#include "client/shell/ViewServices.h"
#include "client/shell/Views.h"
#include "dio/NormalClnt.h"

#include <algorithm>

namespace {

bool KeepsList(int iType)
{
    return iType == VIEW_REND || iType == VIEW_TECH || iType == VIEW_TEXT;
}

// The same kind of view: the type, and for the trend view the tick mode.
bool SameKind(const VIEW_ATTR_12& a, const VIEW_ATTR_12& b)
{
    if (a.m_nType != b.m_nType)
        return false;
    // The exclusive-or leaves the tick bit set only where the two flags differ, so a tick view and
    // a plain trend view are two kinds and can both stand in the history.
    return a.m_nType != VIEW_REND || ((a.m_uFlags ^ b.m_uFlags) & VAF_TICK_MODE) == 0;
}

} // namespace

TMultiViewChild* TMultiViewMain::ReplaceView(SPLITNODE* pNode, const VIEW_ATTR_12* pAttr, bool bSync)
{
    TMultiViewChild* p = pNode ? pNode->m_pPane : nullptr;
    if (!p)
        return nullptr;
    if (bSync)
        SyncViewData(p);
    if (KeepsList(pAttr->m_nType) && pAttr->m_List.m_uListHandle)
        AddRefStockList(pAttr->m_List.m_uListHandle);

    const int t = pAttr->m_nType;
    const bool bKnown = t == VIEW_REND || t == VIEW_TECH || t == VIEW_INTESORT || t == VIEW_REPORT ||
                        t == VIEW_MSG || t == VIEW_TEXT || t == VIEW_ZQNOTE;
    // The old view's data and history pointers are passed on to the new one. An unknown type gets
    // a report view without attributes; no list reference was taken for it above, since the
    // list-keeping types are all among the known ones.
    TMultiViewChild* w = bKnown ? CreateView(this, t, pAttr, p->m_pViewData, p->m_pHistory, pNode)
                                : CreateView(this, VIEW_REPORT, nullptr, p->m_pViewData, p->m_pHistory, pNode);
    w->m_bLinked = p->m_bLinked;
    w->m_nRequestTag = p->m_nRequestTag;
    pNode->m_pPane = w;
    // The new view takes the old one's place in the pane order.
    auto itNew = std::find(m_Panes.begin(), m_Panes.end(), w);
    auto itOld = std::find(m_Panes.begin(), m_Panes.end(), p);
    if (itNew != m_Panes.end() && itOld != m_Panes.end()) {
        // Erasing w can invalidate itOld, so p is searched for again. Panes A, p, C, w become A,
        // p, C and then A, w, C.
        m_Panes.erase(itNew);
        *std::find(m_Panes.begin(), m_Panes.end(), p) = w;
    }
    auto itViewNew = std::find(g_apPageViews.begin(), g_apPageViews.end(), static_cast<CPageView*>(w));
    auto itViewOld = std::find(g_apPageViews.begin(), g_apPageViews.end(), static_cast<CPageView*>(p));
    if (itViewNew != g_apPageViews.end() && itViewOld != g_apPageViews.end()) {
        g_apPageViews.erase(itViewNew);
        *std::find(g_apPageViews.begin(), g_apPageViews.end(), static_cast<CPageView*>(p)) = w;
    }

    if (p->m_bActive) {
        p->m_bActive = 0;
        m_pActive = nullptr;
        w->MakeActive();
    }
    if (p->m_bZoomed) {
        p->m_bZoomed = 0;
        w->m_bZoomed = 1;
        m_pZoomed = w;
        if (w->m_pCmdBox)
            w->m_pCmdBox->ReplaceGlyph(CMD_GLYPH_ZOOM, CMD_GLYPH_RESTORE);
        LayoutPage();
    } else {
        LayoutNode(pNode, true, true);
    }

    // The pane's history: no second entry of the leaving kind, at most 20 entries.
    EArray<VIEW_ATTR_12>* h = p->m_pHistory;
    for (int i = h->GetSize() - 1; i >= 0; i--)
        if (SameKind(h->GetAt(i), p->m_Attr)) {
            h->RemoveAt(i, 1);
            break;
        }
    // A full history of 20 loses its 5 oldest entries at once, so it holds 16 after the Add below.
    if (h->GetSize() >= 20)
        h->RemoveAt(0, 5);
    VIEW_ATTR_12 old = p->m_Attr;
    // The leaving view keeps its own reference to a shared list; the history holds none.
    if (KeepsList(old.m_nType))
        old.m_List.m_uListHandle = 0;
    h->Add(old);

    // The new view was given these two pointers, so p must let go of them before it is detached.
    p->m_pHistory = nullptr;
    p->m_pViewData = nullptr;
    DetachPane(p);
    if (MFrame)
        SetActiveWindow(MFrame->Handle());
    return w;
}

// Reopens the newest history entry, or the default report view when there is none. The result is v
// itself when nothing was replaced.
TMultiViewChild* TMultiViewMain::GoBack(TMultiViewChild* v)
{
    EArray<VIEW_ATTR_12>* h = v->m_pHistory;
    VIEW_ATTR_12 r(ZeroRecord {});
    int k;
    if (h && h->GetSize() > 0) {
        r = h->GetAt(h->GetSize() - 1);
        if (r.m_nType == VIEW_REPORT && r.m_Stock.m_byMarket == v->m_Attr.m_Stock.m_byMarket)
            r.m_Stock = v->m_Attr.m_Stock;
        if (KeepsList(r.m_nType)) {
            if (KeepsList(v->m_Attr.m_nType)) {
                // History entries carry no list handle, so the list now on show and the position
                // in it are carried over.
                r.m_List.m_uListHandle = v->m_Attr.m_List.m_uListHandle;
                r.m_List.m_nListPos = v->m_Attr.m_List.m_nListPos;
                // ReplaceView takes the reference the new view holds.
            } else {
                r.m_List.m_uListHandle = 0;
            }
        }
        k = 2;
    } else {
        if (v->m_Attr.m_nType == VIEW_REPORT)
            return v;
        InitDefaultViewAttr(VIEW_REPORT, &r);
        r.m_Stock = v->m_Attr.m_Stock;
        k = 1;
    }
    TMultiViewChild* w = ReplaceView(v->m_pNode, &r, true);
    if (!w)
        return v;
    EArray<VIEW_ATTR_12>* wh = w->m_pHistory;
    // ReplaceView has just appended the view being left. With history A, r it is now A, r, v, and
    // dropping two leaves A, so going back does not add entries; without a history entry to reopen
    // only v is dropped.
    const int nDrop = std::min(k, wh->GetSize());
    wh->RemoveAt(wh->GetSize() - nDrop, nDrop);
    return w;
}

void TMultiViewMain::ChangeViewKind(UINT uMsg, WPARAM wParam, TMultiViewChild* v)
{
    int16_t target;
    switch (uMsg) {
    case UM_PANE_SHOW_BOARD: target = VIEW_REPORT; break;
    case UM_PANE_SHOW_F10: target = VIEW_TEXT; break;
    case UM_PANE_SHOW_NEWS: target = VIEW_MSG; break;
    case UM_PANE_SHOW_KLINE: target = VIEW_TECH; break;
    default: target = VIEW_REND; break;
    }
    if (v->m_Attr.m_nType == target) {
        if (target == VIEW_REND) {
            // N16Click is called only when the tick mode differs from the wanted one, so a
            // repeated message does not change it.
            const bool bWantTick = uMsg == UM_PANE_SHOW_TICK;
            auto* pTrend = dynamic_cast<CTrendPane*>(v);
            if (pTrend && v->IsTickMode() != bWantTick)
                pTrend->N16Click(nullptr);
            if (pTrend && uMsg == UM_PANE_SHOW_TREND && wParam)
                pTrend->ShowDate(uint32_t(wParam));
        }
        return;
    }
    VIEW_ATTR_12 a(ZeroRecord {});
    bool bFound = false;
    EArray<VIEW_ATTR_12>* h = v->m_pHistory;
    // The newest entry of the type wins, whatever its tick mode. A null history starts the index
    // at -1 and skips the loop.
    for (int i = h ? h->GetSize() - 1 : -1; i >= 0 && !bFound; i--)
        if (h->GetAt(i).m_nType == target) {
            a = h->GetAt(i);
            bFound = true;
        }
    if (!bFound)
        InitDefaultViewAttr(target, &a);
    if (v->m_Attr.m_nType != VIEW_NONE) {
        a.m_Stock = v->m_Attr.m_Stock;
        a.m_uBlockId = v->m_Attr.m_uBlockId;
    }
    TMultiViewChild* w = ReplaceView(v->m_pNode, &a, true);
    if (!w)
        return;
    // The history was matched by type alone, so the trend view may have come up in the other mode.
    // The message is then posted for w; wParam is 0 because a date is applied directly below.
    if ((uMsg == UM_PANE_SHOW_TREND && w->IsTickMode()) || (uMsg == UM_PANE_SHOW_TICK && !w->IsTickMode()))
        PostMessage(Handle(), uMsg, 0, reinterpret_cast<LPARAM>(w));
    if (uMsg == UM_PANE_SHOW_TREND && wParam)
        if (auto* pTrend = dynamic_cast<CTrendPane*>(w))
            pTrend->ShowDate(uint32_t(wParam));
}

// The active pane is preferred, then the first match in pane order. Without bAny only linked panes
// count.
TMultiViewChild* TMultiViewMain::FindView(int16_t nType, bool bAny) const
{
    if (m_pActive && m_pActive->m_Attr.m_nType == nType && (bAny || m_pActive->m_bLinked))
        return m_pActive;
    for (TMultiViewChild* p : m_Panes)
        if (p->m_Attr.m_nType == nType && (bAny || p->m_bLinked))
            return p;
    return nullptr;
}

int TMultiViewMain::ShowInLinkedViews(const VIEW_ATTR_12* pAttr, bool bZoom)
{
    int iResult = 0;
    bool bZoomPosted = false;
    // The loop runs over a copy, so its iterators survive changes to m_Panes made while Notify
    // runs.
    std::vector<TMultiViewChild*> panes = m_Panes;
    for (TMultiViewChild* p : panes) {
        const int t = p->m_Attr.m_nType;
        if (!KeepsList(t) || !p->m_bLinked || !LivePane(reinterpret_cast<LPARAM>(p)))
            continue;
        if (pAttr->m_List.m_uListHandle && KeepsList(pAttr->m_nType))
            AddRefStockList(pAttr->m_List.m_uListHandle);
        p->Notify(VN_SHOW, pAttr->m_Stock.Get(), int(pAttr->m_uBlockId), const_cast<VIEW_ATTR_12*>(pAttr));
        // Only the first notified pane that is not already zoomed gets the zoom message, which is
        // handled after this loop has ended.
        if (bZoom && !bZoomPosted && p != m_pZoomed) {
            PostMessage(Handle(), UM_PANE_ZOOM, 0, reinterpret_cast<LPARAM>(p));
            bZoomPosted = true;
        }
        // The last notified pane decides the result: trend then text gives 0, text then trend
        // gives 1. It stays 0 when no pane was notified.
        iResult = t == VIEW_TEXT ? 0 : 1;
    }
    return iResult;
}
