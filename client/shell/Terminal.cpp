#include "client/shell/Terminal.h"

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

TTerminal* Terminal()
{
    return g_pTerminal;
}

TMainWindow* MainWindow()
{
    return g_pTerminal ? g_pTerminal->Main() : nullptr;
}

TForm* MainWindowForm()
{
    TMainWindow* pMain = MainWindow();
    return pMain ? pMain->WindowForm() : nullptr;
}
