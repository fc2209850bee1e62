#include "client/shell/Terminal.h"

#include "client/shell/Alarm.h"
#include "client/shell/MultiView.h"
#include "dio/DataAgent.h"
#include "dio/DataIO.h"
#include "dio/LiveQuote.h"
#include "dio/MarketData.h"
#include "include/EToolTip.h"
#include "platform/core/Profile.h"

#include <cstring>

namespace {

TTerminal* g_pTerminal = nullptr;

struct StoredFlag {
    const char* szKey;
    bool TerminalSettings::*pField;
    int iDefault;
};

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
    WritePrivateProfileString("Parameter", f->szKey, this->*f->pField ? "1" : "0", szFile);
    return true;
}

TTerminal::TTerminal()
{
    g_pTerminal = this;
    Subscribe(NOTICE_QUOTE, [this](WPARAM, LPARAM lParam) { OnQuote(lParam); });
}

int TTerminal::Subscribe(int iKind, NoticeHandler fnHandler)
{
    const int iId = m_nNextSubscription++;
    m_aSubscriptions.push_back(Subscription {iId, iKind, std::move(fnHandler)});
    return iId;
}

void TTerminal::Unsubscribe(int iId)
{
    std::erase_if(m_aSubscriptions, [iId](const Subscription& s) { return s.iId == iId; });
}

void TTerminal::Publish(int iKind, WPARAM wParam, LPARAM lParam) const
{
    // A handler may subscribe or leave meanwhile: walk a copy.
    const std::vector<Subscription> aSubscriptions = m_aSubscriptions;
    for (const Subscription& s : aSubscriptions)
        if (s.iKind == iKind && s.fnHandler)
            s.fnHandler(wParam, lParam);
}

void TTerminal::OnQuote(LPARAM lParam) const
{
    if (!lParam)
        return;
    const _mqapp_pkg_ notice = *reinterpret_cast<const _mqapp_pkg_*>(lParam);
    const STKPTR s = notice.m_stock;
    if (TMultiViewMain* pPage = m_pMain ? m_pMain->Page() : nullptr) {
        // A pane may close itself while it is told: walk a copy.
        const std::vector<TMultiViewChild*> panes = pPage->m_Panes;
        for (TMultiViewChild* pPane : panes)
            if (pPane->m_bShown && pPane->m_Attr.m_nType != VIEW_NONE)
                pPane->Notify(VN_QUOTE, s, 0, reinterpret_cast<void*>(uintptr_t(notice.m_uFlags)));
    }
    if (s.m_byMarket >= MAX_MARKETS || !g_apMarkets[s.m_byMarket] || s.m_wRow >= g_apMarkets[s.m_byMarket]->m_uStockCount)
        return;
    const RealDataRecord* pReal = &g_apMarkets[s.m_byMarket]->m_pRealData[s.m_wRow];
    if (Settings.bAlarmsOn && g_pAlarm)
        g_pAlarm->CheckAlarms(s, pReal);
    CDataAgent::PutRealData(s, pReal, notice.m_uFlags);
}

TTerminal::~TTerminal()
{
    FreeToolTip();
    if (g_pTerminal == this)
        g_pTerminal = nullptr;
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

void TTerminal::FreeToolTip()
{
    delete m_pToolTip;
    m_pToolTip = nullptr;
}

TMainWindow* MainWindow()
{
    return g_pTerminal ? g_pTerminal->Main() : nullptr;
}
