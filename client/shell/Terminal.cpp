/*
 * Turns messages that arrive on a window of its own into notices tagged by kind and hands them to
 * subscribers in the order they subscribed. The constructor subscribes OnQuote before anyone else
 * can, so a quote reaches the page's panes, then the alarms and the data agents, before later
 * subscribers hear it. Nested publishes share one counter that delays removals until the outermost
 * ends. The stored settings go through one table, and the tool tip is made when first needed.
 */
#include "client/shell/Terminal.h"

#include "client/shell/Alarm.h"
#include "client/shell/MultiView.h"
#include "dio/DataAgent.h"
#include "dio/DataIO.h"
#include "dio/LiveQuote.h"
#include "dio/MarketData.h"
#include "dio/NormalClnt.h"
#include "include/EToolTip.h"
#include "platform/core/Profile.h"

#include <cstring>

namespace {

struct StoredFlag {
    const char* szKey;
    bool TerminalSettings::*pField;
    int iDefault;
};

// Load, Read and Write all work from these rows, so a new stored option needs just its field and a
// row here. iDefault counts once the file is read: with no TickFirst key the field goes from its
// initial false to true.
constexpr StoredFlag STORED_FLAGS[] = {
    {"TickFirst", &TerminalSettings::bTickFirst, 1},
    {"TrendFirst", &TerminalSettings::bTrendFirst, 1},
    {"ReportGridding", &TerminalSettings::bGridLines, 0},
    {"ToolBar", &TerminalSettings::bToolBar, 1},
    {"StatusBar", &TerminalSettings::bStatusBar, 1},
    {"AutoSavePage", &TerminalSettings::bAutoSavePage, 1},
    {"QuoteBoard", &TerminalSettings::bQuoteStrip, 0},
};

const StoredFlag* FindFlag(const char* szKey)
{
    for (const StoredFlag& f : STORED_FLAGS)
        if (std::strcmp(f.szKey, szKey) == 0)
            return &f;
    return nullptr;
}

} // namespace

BYTE g_bModalDialog = 0;
BYTE g_bScrollDragging = 0;

void TerminalSettings::Load(const char* szFile)
{
    for (const StoredFlag& f : STORED_FLAGS)
        Read(f.szKey, szFile);
}

bool TerminalSettings::Read(const char* szKey, const char* szFile)
{
    const StoredFlag* f = FindFlag(szKey);
    if (!f)
        return false;
    this->*f->pField = GetPrivateProfileInt("Parameter", f->szKey, f->iDefault, szFile) != 0;
    return true;
}

bool TerminalSettings::Write(const char* szKey, const char* szFile) const
{
    const StoredFlag* f = FindFlag(szKey);
    if (!f)
        return false;
    return WritePrivateProfileString("Parameter", f->szKey, this->*f->pField ? "1" : "0", szFile);
}

TTerminal::TTerminal()
    : m_hNotices(AllocWindowHandle(&TTerminal::NoticeProc, this))
    , m_hNoticesBefore(g_hNoticeWindow)
{
    g_hNoticeWindow = m_hNotices;
    Subscribe(NOTICE_QUOTE, [this](WPARAM, LPARAM lParam) { OnQuote(lParam); });
}

TTerminal::~TTerminal()
{
    FreeToolTip();
    // Put back only while this context's window is still the current one, so a window set by
    // someone else meanwhile is kept.
    if (g_hNoticeWindow == m_hNotices)
        g_hNoticeWindow = m_hNoticesBefore;
    FreeWindowHandle(m_hNotices);
}

LRESULT TTerminal::NoticeProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    auto* pTerminal = static_cast<TTerminal*>(GetWindowObject(hWnd));
    if (!pTerminal)
        return 0;
    switch (uMsg) {
    case UM_FRAME_NOTIFY:
        if (wParam == NOTIFY_QUOTE_CHANGED && lParam) {
            // The ring's slot may be written again while the subscribers work: they read a copy.
            const _mqapp_pkg_ notice = *reinterpret_cast<const _mqapp_pkg_*>(lParam);
            pTerminal->Publish(NOTICE_QUOTE, 0, reinterpret_cast<LPARAM>(&notice));
        } else if (wParam == NOTIFY_SERVER_TIME) {
            pTerminal->Publish(NOTICE_SERVER_TIME, 0, lParam);
        } else if (wParam == NOTIFY_CLOCK_SET) {
            pTerminal->Publish(NOTICE_CLOCK_SET, 0, 0);
        }
        break;
    case UM_INFO_ARRIVED:
        pTerminal->Publish(NOTICE_ANSWER, wParam, lParam);
        break;
    case UM_CLIENT_CLOSED:
        pTerminal->Publish(NOTICE_CONNECTION, wParam, lParam);
        break;
    case UM_SERVER_TEXT:
        pTerminal->Publish(NOTICE_SERVER_TEXT, wParam, lParam);
        break;
    case UM_NEWS_FLASH:
        if (lParam)
            pTerminal->Publish(NOTICE_NEWS_FLASH, wParam, lParam);
        break;
    default:
        break;
    }
    return 0;
}

int TTerminal::Subscribe(int iKind, NoticeHandler fnHandler)
{
    const int iId = m_nNextSubscription++;
    m_aSubscriptions.push_back(Subscription {iId, iKind, std::move(fnHandler)});
    return iId;
}

void TTerminal::Unsubscribe(int iId)
{
    // A counter of 0 means no handler is running, so the entry and its function object can be
    // destroyed at once.
    if (m_nPublishing == 0) {
        std::erase_if(m_aSubscriptions, [iId](const Subscription& s) { return s.iId == iId; });
        return;
    }
    // A handler may be running: it stays in place, unheard, until the publishes end.
    for (Subscription& s : m_aSubscriptions)
        if (s.iId == iId) {
            s.iId = 0;
            m_bLeft = true;
        }
}

void TTerminal::Publish(int iKind, WPARAM wParam, LPARAM lParam)
{
    // By index and up to the subscriptions of now: a handler's subscriptions append.
    const size_t n = m_aSubscriptions.size();
    m_nPublishing++;
    for (size_t i = 0; i < n; i++) {
        const Subscription& s = m_aSubscriptions[i];
        // If the first of three handlers takes back the second, that entry has id 0 by now and is
        // passed over, while the third is still called.
        if (s.iKind == iKind && s.iId != 0 && s.fnHandler)
            s.fnHandler(wParam, lParam);
    }
    // Only the outermost publish sweeps. A nested one leaves the counter at 1 or more, because
    // erasing there would shift the entries the outer loop still indexes up to its n.
    if (--m_nPublishing == 0 && m_bLeft) {
        m_bLeft = false;
        std::erase_if(m_aSubscriptions, [](const Subscription& s) { return s.iId == 0; });
    }
}

void TTerminal::OnQuote(LPARAM lParam)
{
    if (!lParam)
        return;
    const auto& notice = *reinterpret_cast<const _mqapp_pkg_*>(lParam);
    const STKPTR s = notice.m_stock; // a copy: a nested loop in a pane may reuse the notice
    if (TMultiViewMain* pPage = m_pMain ? m_pMain->Page() : nullptr) {
        // A told pane may close panes or open new ones: the walk marks the panes it told and,
        // when the list moved under it, looks again from the start for those not yet told.
        const unsigned uRound = ++m_uQuoteRound;
        for (size_t i = 0; i < pPage->m_Panes.size();) {
            TMultiViewChild* pPane = pPage->m_Panes[i];
            if (pPane->m_uQuoteRound == uRound) {
                i++;
                continue;
            }
            pPane->m_uQuoteRound = uRound;
            if (pPane->m_bShown && pPane->m_Attr.m_nType != VIEW_NONE)
                pPane->Notify(VN_QUOTE, s, 0, reinterpret_cast<void*>(uintptr_t(notice.m_uFlags)));
            // The handler may have switched pages or closed the main window, so m_Panes is read
            // again only if the same page is still current.
            if (!m_pMain || m_pMain->Page() != pPage)
                break;
            // Compares the pointer without following it, as the pane may be gone. With panes A, B,
            // C, if B closes A, C now stands at index 1: the walk restarts at 0, skips B, which
            // was marked before its call, and reaches C.
            i = i < pPage->m_Panes.size() && pPage->m_Panes[i] == pPane ? i + 1 : 0;
        }
    }
    // The row is checked before it indexes m_pRealData: with a count of 100, rows 0 to 99 pass.
    // The panes have been told by now, so a failure here holds back just the alarms and the data
    // agents.
    if (s.m_byMarket >= MAX_MARKETS || !g_apMarkets[s.m_byMarket] || s.m_wRow >= g_apMarkets[s.m_byMarket]->m_uStockCount)
        return;
    const RealDataRecord* pReal = &g_apMarkets[s.m_byMarket]->m_pRealData[s.m_wRow];
    if (Settings.bAlarmsOn && g_pAlarm)
        g_pAlarm->CheckAlarms(s, pReal);
    CDataAgent::PutRealData(s, pReal, notice.m_uFlags);
}

void TTerminal::SettingsChanged()
{
    if (m_pMain)
        m_pMain->MirrorSettings();
}

void TTerminal::Unlink()
{
    Settings.bLinked = false;
    SettingsChanged();
}

EToolTip* TTerminal::ToolTip()
{
    if (!m_pToolTip && m_pMain) {
        m_pToolTip = new EToolTip(m_pMain->Window());
        // A tip whose window could not be made is dropped again, so the next call makes a new
        // attempt.
        if (!m_pToolTip->m_hWnd)
            FreeToolTip();
    }
    return m_pToolTip;
}

bool TTerminal::ShowTip(POINT ptScreen, const char* szText)
{
    EToolTip* pTip = ToolTip();
    if (!pTip)
        return false;
    pTip->Show(m_pMain->ToWindowClient(ptScreen), szText);
    return true;
}

void TTerminal::HideTip()
{
    if (m_pToolTip)
        m_pToolTip->Hide();
}

// Call this before SetMain clears the main window, because ShowTip uses m_pMain whenever a tip
// exists.
void TTerminal::FreeToolTip()
{
    delete m_pToolTip;
    m_pToolTip = nullptr;
}
