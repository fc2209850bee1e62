/*
 * Turns what reaches the main window into calls on the page's panes, the quote strip, the status
 * panels, the alarms and the order entry. WndProc takes window messages and hands the larger ones
 * to the On... methods, which often walk a copy of m_pPage->m_Panes because a handler may close or
 * replace a pane. Instruments are known by market and table row, so after a name table changes
 * FollowNameTableMove translates the stored rows before the panes show them again.
 * ReinitialiseMarkets goes further: it saves the alarms and the strip's block name, rebuilds the
 * blocks, then finds the strip's block by that name. Both finish by renewing the subscription, so
 * that what is asked for matches what is shown.
 */
#include "client/shell/Alarm.h"
#include "client/shell/MFrame.h"
#include "client/shell/PaneMessages.h"
#include "client/shell/Registry.h"
#include "client/shell/SysMsgDlg.h"
#include "client/shell/ViewServices.h"
#include "client/shell/Views.h"
#include "dio/BlockGroup.h"
#include "dio/DataAgent.h"
#include "dio/DataIO.h"
#include "dio/FileKeep.h"
#include "dio/LiveQuote.h"
#include "dio/NameTableMove.h"
#include "dio/NewsIndex.h"
#include "dio/NormalClnt.h"
#include "dio/RealDataClnt.h"
#include "dio/RequestQueue.h"
#include "dio/TimeZone.h"
#include "dio/UtilData.h"
#include "include/systoolh.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"
#include "platform/win/MsgBox.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <utility>

uint32_t g_nTimerTicks = 0;
// The minutes given to the previous OnServerTime call. The starting 0 reads there as hour 8, so
// the first call cannot pass for a change of day.
int g_PrevServerMinutes = 0;
// Becomes 1 at the first SC_RESTORE handled by WndProc; from then on the window may shrink to 250
// x 275 instead of 640 x 480.
BYTE g_bMinTrackReduced = 0;
// Kept by UM_TRADE_WINDOW_SET and UM_TRADE_WINDOW_CLEAR; null while no such window is registered.
HWND g_hTradeWindow = nullptr;

// A case that returns has dealt with its message completely. One that breaks goes on to
// TForm::WndProc and the SC_RESTORE test at the end, so the choice between the two matters when a
// case is added.
void TMFrame::WndProc(TMessage& Message)
{
    const WPARAM w = Message.WParam;
    const LPARAM l = Message.LParam;
    switch (Message.Msg) {
    case WM_GETMINMAXINFO: {
        // The base fills the structure first; run after the next lines it could overwrite the
        // minimum size set there.
        TForm::WndProc(Message);
        auto* pInfo = reinterpret_cast<MINMAXINFO*>(l);
        pInfo->ptMinTrackSize = g_bMinTrackReduced ? POINT {250, 275} : POINT {640, 480};
        Message.Result = 0;
        return;
    }
    case WM_ACTIVATE:
        // The active pane learns of it too.
        if (TMultiViewChild* pActive = m_pPage ? m_pPage->ActivePane() : nullptr)
            PostMessage(pActive->Handle(), w ? CM_ACTIVATE : CM_DEACTIVATE, 0, 0);
        TForm::WndProc(Message);
        // Set after the base call, which may have stored a result of its own.
        Message.Result = 1;
        return;
    case WM_NCMOUSEMOVE:
        // The pane learns that the mouse moved over the frame's border, but not where: both
        // parameters are sent as zero.
        if (TMultiViewChild* pActive = m_pPage ? m_pPage->ActivePane() : nullptr)
            PostMessage(pActive->Handle(), WM_NCMOUSEMOVE, 0, 0);
        return;
    case UM_FRAME_NOTIFY:
        OnFrameNotify(w, l);
        return;
    case UM_FRAME_SHOWN:
        if (g_pNormalClnt)
            g_pNormalClnt->RequestSysMsg();
        return;
    case UM_ALARM_SHOW:
        if (Parts().m_pfnAlarmShow)
            Parts().m_pfnAlarmShow(m_Terminal);
        return;
    case UM_RESUBSCRIBE:
        UpdateSubscription(1);
        return;
    case UM_STYLE_CHANGED:
        OnStyleChanged(l);
        return;
    case UM_INDEX_SELECT:
    case UM_INDEX_CHANGED:
        if (m_pPage) {
            // SendMessage runs the pane's handler before it returns, so the loop walks a copy that
            // a change of m_Panes cannot disturb.
            std::vector<TMultiViewChild*> panes = m_pPage->m_Panes;
            for (TMultiViewChild* pPane : panes)
                if (pPane->m_Attr.m_nType == VIEW_TECH)
                    SendMessage(pPane->Handle(), Message.Msg, w, l);
        }
        return;
    case UM_KLINE_PROPS_CHANGED:
        // A program-wide K-line property changed: every K-line pane rebuilds, the sender too.
        if (m_pPage) {
            std::vector<TMultiViewChild*> panes = m_pPage->m_Panes;
            for (TMultiViewChild* pPane : panes)
                if (pPane->m_Attr.m_nType == VIEW_TECH)
                    if (auto* pTech = dynamic_cast<CTechPane*>(pPane))
                        pTech->RebuildChart();
        }
        return;
    case UM_QUICK_ORDER:
        // Unlike the notices around it, this message still goes to the base window procedure once
        // the order has been dealt with.
        OnQuickOrder(w, l);
        break;
    case UM_LINK_INSTRUMENT:
        OnLinkInstrument(l);
        return;
    case UM_BLOCK_DELETED:
        OnBlockDeleted(WORD(w & 0xFFFF));
        return;
    case UM_TRADE_WINDOW_SET:
        g_hTradeWindow = reinterpret_cast<HWND>(w);
        break;
    case UM_TRADE_WINDOW_CLEAR:
        g_hTradeWindow = nullptr;
        break;
    default:
        break;
    }
    TForm::WndProc(Message);
    // The system uses the low four bits of this parameter itself, so they are masked off: 0xF122
    // still counts as SC_RESTORE, 0xF120. The flag is set after the base has handled the restore,
    // so size limits asked for during that call still follow the old value.
    if (Message.Msg == WM_SYSCOMMAND && (w & 0xFFF0) == SC_RESTORE)
        g_bMinTrackReduced = 1;
}

// Tells the panes that are shown and have a view. The quote strip is dealt with before the page is
// tested, since it is not one of the page's panes and must hear of its block even without a page.
// For VN_BLOCK, iParam is the block's id.
void TMFrame::BroadcastToViews(int iCode, STKPTR stock, int iParam, void* pData)
{
    if (iCode == VN_BLOCK && QuoteStripShown() && m_nQuoteBlockId == iParam)
        QuoteStripBlockChanged();
    if (!m_pPage)
        return;
    // A pane may close itself while it is told: walk a copy.
    std::vector<TMultiViewChild*> panes = m_pPage->m_Panes;
    for (TMultiViewChild* pPane : panes) {
        if (pPane->m_bShown && pPane->m_Attr.m_nType != VIEW_NONE)
            pPane->Notify(iCode, stock, iParam, pData);
    }
}

// Handles two notices and ignores other values of wParam. For NOTIFY_OPEN_VIEW, lParam is a heap
// record that this method takes over and deletes, so the poster must not touch it afterwards.
void TMFrame::OnFrameNotify(WPARAM wParam, LPARAM lParam)
{
    STKPTR local(0, 0, 0);
    if (wParam == NOTIFY_SETTINGS_RELOADED) {
        // Comes before the refreshes, so that the panes can work with the limits it loads.
        TUtilData::LoadMaxDataRecords();
        if (m_pPage)
            for (TMultiViewChild* pPane : m_pPage->m_Panes)
                pPane->Refresh();
        BroadcastToViews(VN_TIMER, local, 2, nullptr);
        return;
    }
    if (wParam == NOTIFY_OPEN_VIEW) {
        // The poster hands over a record of its own making and the list reference it holds.
        // A view that keeps the list takes a reference of its own.
        std::unique_ptr<VIEW_ATTR_12> pAttr(reinterpret_cast<VIEW_ATTR_12*>(lParam));
        // The result is ignored on purpose of ownership: the record and its list reference are
        // given up below whether or not a view was opened. The release has to follow this call, or
        // the list could be gone before a new view has taken its own reference.
        OpenViewFor(pAttr.get());
        if (pAttr && (pAttr->m_nType == VIEW_REND || pAttr->m_nType == VIEW_TECH || pAttr->m_nType == VIEW_TEXT))
            ReleaseStockList(pAttr->m_List.m_uListHandle);
    }
}

// Takes one instrument's new quote. If it is one of the two index rows found by FindIndexRows, the
// frame's copies of its figures are renewed too; the strip then gets the quote in either case.
void TMFrame::OnQuote(LPARAM lParam)
{
    const STKPTR s = reinterpret_cast<const _mqapp_pkg_*>(lParam)->m_stock;
    // The agents' windows may have changed the market set meanwhile: look again.
    if (s.m_byMarket >= MAX_MARKETS || !g_apMarkets[s.m_byMarket] || s.m_wRow >= g_apMarkets[s.m_byMarket]->m_uStockCount)
        return;
    // The test above checks the market number, then the table pointer, then the row, each making
    // the next one possible; only then is it valid to index here.
    const RealDataRecord* pReal = &g_apMarkets[s.m_byMarket]->m_pRealData[s.m_wRow];
    if (s.m_byMarket == 0 && s.m_wRow == m_nShIndexRow) {
        m_uShPrevClose = pReal->m_uPrevClose;
        m_uShLastPrice = pReal->m_uLast;
        m_fShAmount = pReal->m_fAmount;
        // The bar is fitted to the new figures before Panel2 is marked for painting, so the paint
        // uses the new layout.
        FitIndexBar();
        Panel2->Invalidate();
    } else if (s.m_byMarket == 1 && s.m_wRow == m_nSzIndexRow) {
        m_uSzPrevClose = pReal->m_uPrevClose;
        m_uSzLastPrice = pReal->m_uLast;
        m_fSzAmount = pReal->m_fAmount;
        FitIndexBar();
        Panel2->Invalidate();
    }
    // Runs for the index rows as well, since an index can itself be an item of the strip's block.
    if (QuoteStripShown())
        UpdateQuoteStripRow(s);
}

// lKind 0 and 1 reload the whole theme. Of the other values, 3 sets the zoom level of the K-line
// panes and the rest make those panes apply their colours again.
void TMFrame::OnStyleChanged(LPARAM lKind)
{
    // Zoom levels and chart colours concern the K-line panes alone.
    if (lKind != 0 && lKind != 1) {
        if (m_pPage) {
            // Read once for the whole loop, with 16 when the key is absent. The 0 chosen for other
            // kinds is not used, because SetZoomLevel is called for kind 3 alone.
            const int iZoom = lKind == 3 ? int(GetPrivateProfileInt("Parameter", "ZoomLevel", 16,
                                                                    (std::string(g_szUserPath) + "SETTING.INI").c_str()))
                                         : 0;
            std::vector<TMultiViewChild*> panes = m_pPage->m_Panes;
            for (TMultiViewChild* pPane : panes) {
                if (pPane->m_Attr.m_nType != VIEW_TECH)
                    continue;
                if (lKind != 3)
                    pPane->ApplyColors();
                else if (auto* pTech = dynamic_cast<CTechPane*>(pPane))
                    pTech->SetZoomLevel(iZoom);
            }
        }
        return;
    }
    // Colours and fonts are loaded first: BuildViewFonts and the panes' ApplyColors below would
    // otherwise work from the previous ones.
    TUtilData::LoadColors(g_nLastTheme);
    TUtilData::LoadFonts(g_nLastTheme);
    BuildViewFonts();
    if (m_pPage) {
        std::vector<TMultiViewChild*> panes = m_pPage->m_Panes;
        for (TMultiViewChild* pPane : panes)
            pPane->ApplyColors();
    }
    if (Parts().m_pfnColorInfoItems)
        Parts().m_pfnColorInfoItems();
    Panel3->Invalidate();
    Panel1->Invalidate();
    if (m_pPage)
        m_pPage->Invalidate();
    // The grid holds a colour of its own, so it has to be handed the new value before it is
    // painted again.
    DrawGrid1->SetColor(TColor(ColorScheme[CLR_GRID_ODD_ROW]));
    LayoutQuoteStrip();
    ResizeQuoteStrip(1);
    UpdateSubscription(1);
    DrawGrid1->Invalidate();
}

// Records the server's minutes, has Panel6 repainted and, when the day changes, clears the state
// of the alarms.
void TMFrame::OnServerTime(int iMinutes)
{
    m_nServerMinutes = iMinutes;
    Panel6->Invalidate();
    // The hour is shifted by 8 before the day change is judged, so the day ends at minute 960.
    // With 959 before and 960 now, 15 + 8 gives 23 and (16 + 8) % 24 gives 0, and the alarms are
    // reset. A jump that skips one of these two hours resets nothing.
    if ((g_PrevServerMinutes / 60 + 8) % 24 == 23 && (iMinutes / 60 + 8) % 24 == 0 && g_pAlarm) {
        for (int i = g_pAlarm->m_aAlarms.GetSize() - 1; i >= 0; i--) {
            // A reference, so the flags and the trigger time are cleared in the stored alarm and
            // not in a copy.
            AlarmData& a = g_pAlarm->m_aAlarms.GetAt(i);
            a.uFlags = 0;
            std::memset(&a.tmTrigger, 0, sizeof a.tmTrigger);
        }
        UpdateSubscription(1);
    }
    // Stored last, because the test above needs the value of the previous call.
    g_PrevServerMinutes = iMinutes;
}

// Until the server's clock came the day files were stamped, and judged, by the computer's: by
// the server's, those of another day or from before the day's start go, and the agents ask
// again for what they lack, however recently it was answered. The classes' days are the
// server's already.
void TMFrame::OnClockSet()
{
    // Has to precede the reload, whose requests could otherwise be held back by the answers
    // remembered from before.
    ForgetRecentAnswers();
    CDataAgent::ReloadMarket(255, 255);
}

// The high word of wParam is the type and the low word its detail. What lParam holds depends on
// the type: a packed instrument, a number or a pointer to a record.
void TMFrame::OnInfoArrived(WPARAM wParam, LPARAM lParam)
{
    const UINT uType = UINT(wParam >> 16);
    const UINT uDetail = UINT(wParam & 0xFFFF);
    DWORD uPacked = DWORD(lParam);
    // Decoded for each message before its type is looked at. Where lParam is a number or a
    // pointer, s has no meaning and the case must read lParam itself, as type 31 does.
    STKPTR s(reinterpret_cast<const BYTE*>(&uPacked));
    switch (uType) {
    case 6:
        // Stored rows are moved first. For market 1 a full rebuild follows, which saves the alarms
        // and so needs their rows to be right by then.
        FollowNameTableMove(int(lParam));
        if (lParam == 1)
            ReinitialiseMarkets();
        break;
    case 10:
        CDataAgent::OnHistoryData(s, DA_TREND, 0, uDetail);
        break;
    case 11:
        CDataAgent::OnHistoryData(s, DA_PARTTICK, 0, uDetail);
        break;
    case 12: {
        // The detail packs a kind in the low byte and a percentage in the high one: 0x3204 is kind
        // 4 at 50 percent, which goes to DA_MINUTE with parameter 5.
        UINT uKind = uDetail & 0xFF, uPercent = uDetail >> 8;
        // The result for kinds other than 1, 4 and 7. Kind 1 changes the agent but keeps the
        // parameter 1.
        UINT uAgent = DA_DAY, uParam = 1;
        if (uKind == 1)
            uAgent = DA_MINUTE;
        else if (uKind == 4)
            uAgent = DA_MINUTE, uParam = 5;
        else if (uKind == 7)
            uAgent = DA_MINUTE, uParam = 60;
        CDataAgent::OnHistoryData(s, uAgent, uParam, uPercent);
        break;
    }
    case 20:
        CDataAgent::OnHistoryData(s, DA_TICK, 0, uDetail);
        break;
    case 18:
    case 33:
        // Ex-rights weights and advice of an instrument: every K-line pane is told.
        if (m_pPage) {
            std::vector<TMultiViewChild*> panes = m_pPage->m_Panes;
            for (TMultiViewChild* pPane : panes)
                if (pPane->m_Attr.m_nType == VIEW_TECH)
                    pPane->Notify(uType == 18 ? VN_WEIGHT_DATA : VN_ADVICE_DATA, s, 0, nullptr);
        }
        break;
    case 21:
        // A whole F10 text of an instrument.
        for (TMultiViewChild* pPane : PanesShowing(VIEW_TEXT, s))
            if (auto* pText = dynamic_cast<TTextForm*>(pPane))
                pText->ShowSection(true);
        break;
    case 40: {
        // The information index of a kind: F10 sections (1), the K-line marks (2), the
        // intraday marks (any other kind); then the information dialog of that kind.
        const int16_t nTarget = uDetail == 1 ? VIEW_TEXT : uDetail == 2 ? VIEW_TECH : VIEW_REND;
        for (TMultiViewChild* pPane : PanesShowing(nTarget, s))
            pPane->Notify(VN_INFO_DATA, s, 0, nullptr);
        // Kind 1 concerns the text panes alone, so the dialog's hook is left out; for other kinds
        // it gets the low byte of the detail.
        if (uDetail != 1 && Parts().m_pfnInfoItemsArrived)
            Parts().m_pfnInfoItemsArrived(uType, uDetail & 0xFF, s);
        break;
    }
    case 41:
        // The text of an information item: an F10 section, or the dialog's item.
        if (uDetail == 1) {
            // The parameter 1 tells the pane that a text has come; type 40 sends the same code
            // with 0 for an index.
            for (TMultiViewChild* pPane : PanesShowing(VIEW_TEXT, s))
                pPane->Notify(VN_INFO_DATA, s, 1, nullptr);
        } else if (Parts().m_pfnInfoItemsArrived) {
            Parts().m_pfnInfoItemsArrived(uType, uDetail & 0xFF, s);
        }
        break;
    case 102:
        // A broker queue: the charts of the instrument repaint their lists.
        for (int16_t nType : {VIEW_REND, VIEW_TECH})
            for (TMultiViewChild* pPane : PanesShowing(nType, s))
                if (auto* pChart = dynamic_cast<CChartPane*>(pPane))
                    pChart->RepaintDetailList();
        break;
    case 16:
        // Notes: a list arrived, lParam its number.
        if (uDetail == 0 && m_pPage) {
            std::vector<TMultiViewChild*> panes = m_pPage->m_Panes;
            for (TMultiViewChild* pPane : panes)
                if (auto* pNotes = dynamic_cast<TZQNote*>(pPane))
                    pNotes->OnNoteListArrived(int(lParam));
        }
        break;
    case 15:
        // News: a headline list arrived (one the quiet connection asked for changes the rows
        // only), or the text of the item lParam.
        if (uDetail == NEWS_NOTICE_LIST)
            RefreshNewsViews();
        else if (uDetail == NEWS_NOTICE_ROWS && m_pPage) {
            std::vector<TMultiViewChild*> panes = m_pPage->m_Panes;
            for (TMultiViewChild* pPane : panes)
                if (auto* pNews = dynamic_cast<TMsgForm*>(pPane))
                    pNews->RefreshNewsRows();
        } else if (uDetail == NEWS_NOTICE_TEXT && m_pPage) {
            std::vector<TMultiViewChild*> panes = m_pPage->m_Panes;
            for (TMultiViewChild* pPane : panes)
                if (auto* pNews = dynamic_cast<TMsgForm*>(pPane))
                    pNews->OnArticleArrived(uint32_t(lParam));
        }
        break;
    case 31:
        // A past day's trend arrived: every trend pane loads it if it waits for it.
        if (m_pPage && lParam) {
            // Copied before a pane is told, so the loop does not depend on the poster's record
            // while the handlers run. LivePane then skips panes that an earlier handler closed.
            const TRENDDAYNOTICE notice = *reinterpret_cast<const TRENDDAYNOTICE*>(lParam);
            std::vector<TMultiViewChild*> panes = m_pPage->m_Panes;
            for (TMultiViewChild* pPane : panes)
                if (m_pPage->LivePane(reinterpret_cast<LPARAM>(pPane)) && pPane->m_Attr.m_nType == VIEW_REND)
                    pPane->Notify(VN_TREND_DAY, notice.stock, int(notice.tDay), nullptr);
        }
        break;
    case 9:
        RepaintBoards();
        if (m_pPage) {
            std::vector<TMultiViewChild*> panes = m_pPage->m_Panes;
            // This type names no instrument, so a pane is told of the one it shows itself.
            for (TMultiViewChild* pPane : panes)
                if (pPane->m_Attr.m_nType == VIEW_REND || pPane->m_Attr.m_nType == VIEW_TECH)
                    pPane->Notify(VN_SNAPSHOT, pPane->Stock(), 0, nullptr);
        }
        break;
    case 203:
        N52Click(nullptr);
        break;
    case 204:
        DismissMessageWindow(g_pQQMsgDlg);
        // The previous window was dismissed first, since the global holds one pointer. The
        // allocation gives null instead of throwing, in which case nothing is shown.
        g_pQQMsgDlg = new (std::nothrow) TQQMsgDlg(this);
        if (g_pQQMsgDlg) {
            g_pQQMsgDlg->SetMode(int(lParam));
            g_pQQMsgDlg->Show();
            g_pQQMsgDlg->BringToFront();
        }
        break;
    default:
        break;
    }
}

// Walks m_Panes itself and not a copy, so RepaintGrid must not open or close panes.
void TMFrame::RepaintBoards()
{
    if (!m_pPage)
        return;
    for (TMultiViewChild* pPane : m_pPage->m_Panes)
        if (auto* pBoard = pPane->m_Attr.m_nType == VIEW_REPORT ? dynamic_cast<CBoardPane*>(pPane) : nullptr)
            pBoard->RepaintGrid();
}

// Gives the panes of one view type that show exactly this instrument, and an empty vector without
// a page. The result is separate from m_Panes, so a caller may notify panes while it walks it.
std::vector<TMultiViewChild*> TMFrame::PanesShowing(int16_t nType, STKPTR stock) const
{
    std::vector<TMultiViewChild*> panes;
    if (m_pPage)
        for (TMultiViewChild* pPane : m_pPage->m_Panes)
            if (pPane->m_Attr.m_nType == nType && pPane->Stock() == stock)
                panes.push_back(pPane);
    return panes;
}

// Has the alarm lists that exist now filled again; called once the alarms' rows have been moved or
// the alarms loaded anew.
void TMFrame::ListAlarmsAgain()
{
    if (g_pPlainAlarmWin)
        g_pPlainAlarmWin->RefreshList();
    if (g_pPlainAlarmList)
        g_pPlainAlarmList->RefreshList();
    if (Parts().m_pfnAlarmsChanged)
        Parts().m_pfnAlarmsChanged(m_Terminal);
}

// Applies a change of one market's name table to whatever stores a row of it: blocks, alarms, pane
// histories, overlays and the instruments shown. The order counts, because lists are filled again
// only after the data behind them has been moved.
void TMFrame::FollowNameTableMove(int iMarket)
{
    // Owned by this method. The panes receive its address through Notify and must not keep it,
    // since it is freed on return.
    const std::unique_ptr<CNameTableMove> pMove = TakeNameTableMove(iMarket);
    if (!pMove)
        return;
    const CNameTableMove& move = *pMove;
    // The blocks take what a table lists anew (the market's, instruments kept by their codes)
    // whether rows moved or not; an open picker lists them as they are now.
    FollowBlocks(move);
    if (Parts().m_pfnPickerRefillBlocks)
        Parts().m_pfnPickerRefillBlocks();
    if (!move.Moved())
        return;
    if (g_pAlarm)
        g_pAlarm->FollowNameTableMove(move);
    ListAlarmsAgain();
    ::FollowNameTableMove(move);
    if (Parts().m_pfnNamesMoved)
        Parts().m_pfnNamesMoved(move);
    if (m_pPage) {
        // While this is set OnLinkInstrument does nothing; otherwise a linked pane shown again
        // below could pull the other linked panes to its instrument. The former value is put back
        // at the end, so a nested run does not clear the flag too early.
        const bool bWasFollowing = std::exchange(m_bFollowingNames, true);
        std::vector<TMultiViewChild*> panes = m_pPage->m_Panes;
        for (TMultiViewChild* pPane : panes) {
            // A pane told earlier in the loop may have closed this one, whose pointer is still in
            // the copy.
            if (!m_pPage->LivePane(reinterpret_cast<LPARAM>(pPane)))
                continue;
            // The way back goes to the instruments shown before.
            if (EArray<VIEW_ATTR_12>* pHistory = pPane->m_pHistory)
                for (int i = 0; i < pHistory->GetSize(); i++) {
                    STKREC& rec = pHistory->GetAt(i).m_Stock;
                    if (rec.m_byMarket == iMarket)
                        rec.Set(move.Followed(rec.Get()));
                }
            // The overlays a K-line chart made in this pane takes again when it is made again;
            // one whose instrument left goes.
            if (MVCDATA_12* pData = pPane->m_pViewData) {
                STKREC* pStored = pData->m_aOverlayStocks;
                // Counts the overlays kept and is the place of the next one. It never passes i, so
                // the list is packed in place: of A, B and C with B gone, A stays at 0, C moves to
                // 1 and the end mark goes to 2.
                int n = 0;
                for (int i = 0; i < VD_MAX_OVERLAYS && !pStored[i].IsEnd(); i++) {
                    STKPTR s = pStored[i].Get();
                    if (move.Follow(&s))
                        pStored[n++].Set(s);
                }
                // A full array has no room for an end mark; readers stop at VD_MAX_OVERLAYS
                // instead, as the loop above does.
                if (n < VD_MAX_OVERLAYS)
                    pStored[n].SetEnd();
            }
            // STK_NO_ROW makes this a notice about the market rather than an instrument. The cast
            // merely fits the type of the parameter: the panes that follow get the same move, so a
            // receiver must leave it unchanged.
            pPane->Notify(VN_NAMES_MOVED, STKPTR(BYTE(iMarket), 0, STK_NO_ROW), iMarket,
                          const_cast<CNameTableMove*>(&move));
            const int t = pPane->m_Attr.m_nType;
            // A board lists its block's items again, each at its instrument's row now.
            if (t == VIEW_REPORT && m_pPage->LivePane(reinterpret_cast<LPARAM>(pPane)))
                pPane->Notify(VN_BLOCK, STKPTR(0, 0, 0), int(pPane->m_Attr.m_uBlockId), nullptr);
            const STKPTR shown = pPane->Stock();
            if ((t != VIEW_REND && t != VIEW_TECH && t != VIEW_TEXT) || shown.m_byMarket != iMarket)
                continue;
            // An instrument that left the table is shown as none rather than as what sits at its row.
            const STKPTR now = move.Followed(shown);
            // An instrument still at its row needs no second showing, and a pane closed by the
            // notices above must not be used.
            if (now == shown || !m_pPage->LivePane(reinterpret_cast<LPARAM>(pPane)))
                continue;
            // Shown again at its row, keeping the list it steps through (its items followed).
            VIEW_ATTR_12 attr = pPane->m_Attr;
            attr.m_Stock.Set(now);
            // The copied record names the pane's own list, so a reference is added before the pane
            // is given a record to replace its present one.
            if (RecordCarriesList(&attr))
                AddRefStockList(attr.m_List.m_uListHandle);
            pPane->Notify(VN_SHOW, now, int(attr.m_uBlockId), &attr);
        }
        m_bFollowingNames = bWasFollowing;
    }
    // OnQuote compares rows with the ones found here; left as they were, it could take another
    // instrument's quote for an index.
    FindIndexRows();
    // The strip's block kept its slot; its items moved in place: the strip lays them out,
    // asks for them and paints again, as for a changed block.
    if (QuoteStripShown())
        QuoteStripBlockChanged();
    else
        UpdateSubscription(1);
}

// Starts the markets over while the window stays open. Alarms and the strip's block cannot be
// carried across by pointer, so they are saved first and looked up again after the blocks are
// rebuilt.
void TMFrame::ReinitialiseMarkets()
{
    const std::string sSettings = std::string(g_szUserPath) + "SETTING.INI";
    // Asked once, so that saving the name and restoring it below follow the same branch.
    const bool bStrip = QuoteStripShown();
    // The strip's block is known by name across the rebuild, shown or not.
    const std::string sQuoteBlock =
        m_pQuoteBlock ? std::string(m_pQuoteBlock->m_szName, strnlen(m_pQuoteBlock->m_szName, sizeof m_pQuoteBlock->m_szName))
                      : std::string();
    // The strip finds its block again by this name once the blocks are rebuilt.
    if (bStrip && !WritePrivateProfileString("Parameter", "QuoteBlock", sQuoteBlock.c_str(), sSettings.c_str()))
        TellSaveFailed(Handle(), "设置", sSettings.c_str());
    // The counterpart of Load near the end: the alarms pass through their stored form while the
    // tables are cleared and rebuilt.
    if (g_pAlarm)
        g_pAlarm->Save();
    // Markets 0 and 1 alone are cleared; a market without a table is skipped by the loop's own
    // condition.
    for (int m = 0; m < 2; m++) {
        TMarketData* pMarket = g_apMarkets[m];
        for (int c = 0; pMarket && c < pMarket->m_sInfo.m_wClassCount; c++) {
            pMarket->ClearRealData(c);
            pMarket->ClearSnapshotRows(c);
        }
    }
    // From here until FindBlockByName below, m_pQuoteBlock may point at a record that has changed
    // and must not be read.
    RebuildBlocks();
    if (Parts().m_pfnPickerRefillBlocks)
        Parts().m_pfnPickerRefillBlocks();
    FindIndexRows();
    CDataAgent::ReloadMarket(255, 255);
    if (m_pPage) {
        std::vector<TMultiViewChild*> panes = m_pPage->m_Panes;
        for (TMultiViewChild* pPane : panes) {
            if (!m_pPage->LivePane(reinterpret_cast<LPARAM>(pPane)))
                continue;
            const int t = pPane->m_Attr.m_nType;
            // Boards are told in whichever market their block lies, while charts reload only for
            // market 1, the one whose notice leads here.
            if (t == VIEW_REPORT)
                pPane->Notify(VN_BLOCK, STKPTR(0, 0, 0), int(pPane->m_Attr.m_uBlockId), nullptr);
            else if ((t == VIEW_REND || t == VIEW_TECH) && pPane->Stock().m_byMarket == 1)
                if (auto* pChart = dynamic_cast<CChartPane*>(pPane))
                    pChart->ReloadData();
        }
    }
    // The blocks were rebuilt: the strip finds its block again by name.
    char szBlock[64] = {};
    // A shown strip reads back the name written above. A hidden one wrote nothing, so its name
    // comes from memory, cut to 63 bytes if longer.
    if (bStrip)
        GetPrivateProfileString("Parameter", "QuoteBlock", "", szBlock, sizeof szBlock, sSettings.c_str());
    else
        std::snprintf(szBlock, sizeof szBlock, "%s", sQuoteBlock.c_str());
    m_pQuoteBlock = FindBlockByName(szBlock);
    // With no block of that name the id is -1, the value OnBlockDeleted also leaves behind.
    m_nQuoteBlockId = m_pQuoteBlock ? m_pQuoteBlock->m_uId : -1;
    if (bStrip) {
        ResizeQuoteStrip(1);
        DrawGrid1->Invalidate();
    }
    if (g_pAlarm)
        g_pAlarm->Load();
    ListAlarmsAgain();
    UpdateSubscription(0);
}

// Offers the record to the linked views first and replaces the active pane if none of them took
// it. True means that a replacement was tried, even if it made no view; false also covers the case
// where a linked view took the record. The record stays the caller's.
bool TMFrame::OpenViewFor(const VIEW_ATTR_12* pAttr)
{
    if (!m_pPage || !pAttr)
        return false;
    if (m_pPage->ShowInLinkedViews(pAttr, m_pPage->HasZoomedPane()))
        return false;
    TMultiViewChild* pActive = m_pPage->ActivePane();
    if (!pActive || !pActive->m_pNode)
        return false;
    TMultiViewChild* v = m_pPage->ReplaceView(pActive->m_pNode, pAttr, true);
    // A new trend pane whose mode differs from bTickFirst gets the handler of its own menu item,
    // as if it had been clicked; one that already agrees is left alone.
    if (v && pAttr->m_nType == VIEW_REND && m_Terminal.Settings.bTickFirst != v->IsTickMode())
        if (auto* pTrend = dynamic_cast<CTrendPane*>(v))
            pTrend->N16Click(nullptr);
    return true;
}

// Passes the instrument of one linked pane on to the other linked trend and K-line panes. lSource
// is a pane's address sent through a message, so LivePane has to confirm it before it is used.
void TMFrame::OnLinkInstrument(LPARAM lSource)
{
    TMultiViewChild* pSource = m_pPage ? m_pPage->LivePane(lSource) : nullptr;
    if (!pSource || !pSource->m_bLinked || m_bFollowingNames)
        return;
    std::vector<TMultiViewChild*> panes = m_pPage->m_Panes;
    for (TMultiViewChild* pPane : panes) {
        const int t = pPane->m_Attr.m_nType;
        // The source is left out, as it already shows the instrument.
        if (pPane != pSource && pPane->m_bLinked && (t == VIEW_REND || t == VIEW_TECH))
            pPane->Notify(VN_SHOW, pSource->Stock(), int(pSource->m_Attr.m_uBlockId), nullptr);
    }
}

// Removes a deleted block from the strip and from the tabs of the boards.
void TMFrame::OnBlockDeleted(WORD uBlockId)
{
    // A hidden strip forgets the block too: it would show it through a stale pointer later.
    if (m_nQuoteBlockId == uBlockId) {
        // Id and pointer are both cleared before the strip is told, so it finds no block instead
        // of the deleted one.
        m_nQuoteBlockId = -1;
        m_pQuoteBlock = nullptr;
        if (QuoteStripShown())
            QuoteStripBlockChanged();
    }
    if (!m_pPage)
        return;
    std::vector<TMultiViewChild*> panes = m_pPage->m_Panes;
    for (TMultiViewChild* pPane : panes)
        if (auto* pBoard = dynamic_cast<CBoardPane*>(pPane))
            pBoard->RemoveBlockTab(uBlockId);
}

// With wParam 1 the user is asked whether to connect again. Otherwise lParam picks the client to
// delete, 0 or 1, and it goes only if its socket is still invalid: one that has connected since
// the notice was sent is kept.
void TMFrame::OnClientClosed(WPARAM wParam, LPARAM lParam)
{
    if (wParam == 1) {
        if (MessageBox(Handle(), GBK("网络故障，与服务器的连接已断开。是否重新连接？  "), GBK("错误"),
                       MB_YESNO | MB_ICONERROR | MB_TOPMOST) == IDYES)
            C1Click(nullptr);
        return;
    }
    if (lParam == 0 && g_pNormalClnt && g_pNormalClnt->m_hSocket == INVALID_SOCKET) {
        TNormalClnt* pClient = g_pNormalClnt;
        // The globals are cleared before the delete, so code reached from the destructor finds
        // null. g_pHistoryClient goes with this client and must not outlive it.
        g_pNormalClnt = nullptr;
        g_pHistoryClient = nullptr;
        delete pClient;
    } else if (lParam == 1 && g_pRealDataClnt && g_pRealDataClnt->m_hSocket == INVALID_SOCKET) {
        TRealDataClnt* pClient = g_pRealDataClnt;
        g_pRealDataClnt = nullptr;
        delete pClient;
    }
}

void TMFrame::OnServerText()
{
    if (g_pNormalClnt)
        MessageBox(Handle(), g_pNormalClnt->m_szText, GBK("提示"), MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
}

// Puts a headline at the end of the ticker and at the top of the matching news lists. The ticker
// comes first and works without a page.
void TMFrame::OnNewsFlash(const NewsIndexRecord& record)
{
    // The title may fill its field without a closing zero, so this bounded length is used wherever
    // the text is measured, copied or printed.
    size_t nTitle = strnlen(record.m_szTitle, sizeof record.m_szTitle);
    HDC hdc = CreateCompatibleDC(nullptr);
    HFONT hFont = CreateFont(15, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ hOld = SelectObject(hdc, hFont);
    SIZE size {0, 0};
    GetTextExtentPoint32(hdc, record.m_szTitle, int(nTitle), &size);
    // A font must not be deleted while a device context has it selected, so the old one goes back
    // in first.
    SelectObject(hdc, hOld);
    DeleteObject(hFont);
    DeleteDC(hdc);

    // Zeroed memory leaves m_pNext null, which marks the end of the list. Coming from calloc, the
    // item has to be released with free and not with delete.
    auto* pItem = static_cast<NewsTickerItem*>(std::calloc(1, sizeof(NewsTickerItem) + nTitle));
    if (!pItem)
        return;
    pItem->m_nWidth = size.cx;
    std::memcpy(pItem->m_szText, record.m_szTitle, nTitle);
    // Walks the links themselves rather than the items, so an empty list needs no special case:
    // the new item is stored through whichever link was null.
    NewsTickerItem** ppTail = &m_pTickerHead;
    while (*ppTail)
        ppTail = &(*ppTail)->m_pNext;
    *ppTail = pItem;
    // Still at the head means that the list was empty, so the ticker's timer has to be started.
    if (ppTail == &m_pTickerHead)
        Timer2->SetEnabled(true);

    if (!m_pPage)
        return;
    // The record's time: the date as a decimal number ending in month and day in the low 20
    // bits, hour x 100 + minute in the high 12. It holds no year: the current one is taken.
    uint32_t t = 0;
    std::memcpy(&t, &record.m_sTime, sizeof t);
    // For example 1435 in the high bits and 241105 in the low ones give hour 14, minute 35, month
    // 11 and day 5.
    const unsigned uHour = ((t >> 20) & 0xFFF) / 100, uMinute = ((t >> 20) & 0xFFF) % 100;
    const unsigned uDay = (t & 0xFFFFF) % 100, uMonth = ((t & 0xFFFFF) % 10000) / 100;
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    PackedDateTime tFlash = PackDateTime(unsigned(local.tm_year + 1900), uMonth, uDay, uHour, uMinute);
    // The conversion can change the day as well as the hour, so the line below is built from
    // tFlash and not from the numbers taken apart above.
    g_TimeZoneTable.ConvertTime(0, 0, &tFlash);
    char szLine[128];
    std::snprintf(szLine, sizeof szLine, "  %2u/%02u %2u:%02u %.*s", DateTimeMonth(tFlash), DateTimeDay(tFlash),
                  DateTimeHour(tFlash), DateTimeMinute(tFlash), int(nTitle), record.m_szTitle);
    // A pane of type 0 takes flashes of each type, others those of their own. Inserting at 0 keeps
    // the latest on top, and the record's id is stored in the object slot as a number, not as a
    // pointer to something owned.
    std::vector<TMultiViewChild*> panes = m_pPage->m_Panes;
    for (TMultiViewChild* pPane : panes)
        if (auto* pNews = dynamic_cast<TMsgForm*>(pPane))
            if (pNews->m_uNewsType == 0 || pNews->m_uNewsType == NewsType(record))
                pNews->NewsList->Items()->InsertObject(0, szLine, reinterpret_cast<void*>(uintptr_t(record.m_uId)));
}

// Places an order for the active pane's instrument at its first ask or bid price. wSlot picks one
// of six combinations and is unsigned, so a single comparison bounds it. A missing pane,
// instrument or price ends in refuse and no order is sent.
void TMFrame::OnQuickOrder(WPARAM wSlot, LPARAM lLots)
{
    if (wSlot > 5)
        return;
    auto refuse = [this](const char* szWhy) {
        m_nOrdersRefused++;
        MessageBox(Handle(), GBK(szWhy), GBK("提示"), MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
    };
    TMultiViewChild* pPane = m_pPage ? m_pPage->ActivePane() : nullptr;
    if (!pPane) {
        refuse("没有选中的窗口，未下单。  ");
        return;
    }
    STKPTR s = pPane->Stock();
    const NameTableRow* pRow = GetNameRow(s);
    if (!pRow) {
        refuse("当前窗口没有选定品种，未下单。  ");
        return;
    }
    // Read only after the name row was found, since the same market and row index the quote table
    // here.
    const RealDataRecord& real = g_apMarkets[s.m_byMarket]->m_pRealData[s.m_wRow];
    // A row gives direction, offset and price side. Direction 0 goes with the ask and 1 with the
    // bid: slot 3 is direction 1 with offset 2, priced at the first bid.
    static const struct {
        int iDirection;
        int iOffset;
        bool bAsk;
    } aSlots[6] = {{0, 0, true}, {1, 0, false}, {0, 2, true}, {1, 2, false}, {0, 1, true}, {1, 1, false}};
    const auto& slot = aSlots[wSlot];
    // Quotes are whole numbers scaled by the instrument's divisor: 35120 with divisor 10 is
    // 3512.0. A divisor of 0 gives 0.0, which the next test refuses.
    const double fPrice = pRow->m_uPriceDivisor == 0
        ? 0.0
        : double(slot.bAsk ? real.m_aAsk[0].m_uPrice : real.m_aBid[0].m_uPrice) / pRow->m_uPriceDivisor;
    // Never an order at no price.
    if (!(fPrice > 0) || !std::isfinite(fPrice)) {
        // The condition is written as not greater than zero so that it also catches a price that
        // is not a number, which a test for less than or equal would let through.
        refuse(slot.bAsk ? "没有卖一价，未下单。  " : "没有买一价，未下单。  ");
        return;
    }
    PlaceOrder(s, slot.iDirection, slot.iOffset, int(lLots), fPrice, 1);
}
