// The application's message filter: hot keys to commands, typed characters to the keyboard
// wizard, queued system commands, hover and the mouse wheel over charts and boards; and the
// hint tip.
#include "client/shell/MFrame.h"

#include "client/shell/Registry.h"
#include "client/shell/ViewServices.h"
#include "client/shell/Views.h"
#include "dio/HotKey.h"
#include "dio/UtilData.h"
#include "include/EToolTip.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Grids.h"
#include "platform/forms/StdCtrls.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/PlainWnd.h"
#include "platform/win/VirtualKey.h"

#include <algorithm>
#include <string>

namespace {

UINT HeldModifiers()
{
    UINT u = 0;
    if (GetKeyState(VK_CONTROL) < 0)
        u |= HK_CTRL;
    if (GetKeyState(VK_SHIFT) < 0)
        u |= HK_SHIFT;
    if (GetKeyState(VK_MENU) < 0)
        u |= HK_ALT;
    return u;
}

WORD MatchKey(WPARAM wKey, bool bAlt)
{
    // Keypad digits reach us only with NumLock on; with it off they come as navigation keys.
    return TUtilData::MatchHotKey(UINT(wKey), HeldModifiers() | (bAlt ? UINT(HK_ALT) : 0u), true);
}

// An edit control has the focus: it answers for its lines.
bool EditHasFocus()
{
    const HWND h = GetFocus();
    return h && SendMessage(h, EM_GETLINECOUNT, 0, 0) >= 1;
}

// Hot keys run no command under a dialog. The instrument picker runs with the modal flag down
// so that the keyboard wizard can pick into it; a command behind it could still free the
// view that opened it.
bool HotKeysHeld()
{
    return g_bModalDialog || (Parts().m_pfnPickerOpen && Parts().m_pfnPickerOpen());
}

} // namespace

void TMFrame::FilterAppMessage(MSG& Msg, bool& Handled)
{
    switch (Msg.message) {
    // A hot key whose command does nothing for the active pane goes on to the pane, which may
    // have a use of its own for the key (Home and End in an intraday chart); a key that types
    // does not, or its character would reach the pane or open the keyboard wizard.
    case WM_SYSKEYDOWN:
        if (!HotKeysHeld())
            if (const WORD n = MatchKey(Msg.wParam, true))
                Handled = RunCommand(int8_t(n)) || !TypedText(Msg).empty();
        return;
    case WM_KEYDOWN: {
        if (HotKeysHeld())
            return;
        // Function keys act even in an edit control.
        const bool bFunction = Msg.wParam >= VK_F1 && Msg.wParam <= VK_F12;
        if (bFunction)
            if (const WORD n = MatchKey(Msg.wParam, false))
                if (RunCommand(int8_t(n)))
                    Msg.wParam = 0;
        if (Msg.wParam == 0)
            Handled = true;
        if (!Handled && EditHasFocus())
            return;
        if (Handled && g_pSmartKB && g_pSmartKB->Visible())
            SendMessage(g_pSmartKB->Handle(), WM_CLOSE, 0, 0);
        if (!Handled && !bFunction)
            if (const WORD n = MatchKey(Msg.wParam, false))
                if (RunCommand(int8_t(n)) || !TypedText(Msg).empty()) {
                    Msg.wParam = 0;
                    Handled = true;
                }
        return;
    }
    case WM_CHAR:
        if (g_bModalDialog || EditHasFocus())
            return;
        if (Msg.wParam >= 1 && Msg.wParam <= 26 && GetKeyState(VK_CONTROL) < 0)
            return;
        if (Msg.wParam == '\r' || Msg.wParam == 0x1B) {
            Handled = true;
            return;
        }
        if (Msg.wParam == ' ' || !g_pSmartKB || g_pSmartKB->Visible())
            return;
        Handled = OpenKeyboardWizard(Msg);
        return;
    case WM_SYSCOMMAND: {
        const WPARAM uCmd = Msg.wParam & 0xFFF0;
        if ((uCmd == SC_MINIMIZE || uCmd == SC_RESTORE || uCmd == SC_MAXIMIZE) && m_Terminal.Settings.bFullScreen)
            MenuItem95Click(MenuItem95);
        if (uCmd == SC_RESTORE && IsWindowVisible(Handle()))
            SetWindowLong(Handle(), GWL_STYLE, GetWindowLong(Handle(), GWL_STYLE) | WS_THICKFRAME);
        else if (uCmd == SC_MAXIMIZE)
            SetWindowLong(Handle(), GWL_STYLE, GetWindowLong(Handle(), GWL_STYLE) & ~LONG(WS_THICKFRAME));
        // The queued command dropped is 0xF140, the screen saver's: a queued close (the menu
        // bar's close button) goes through.
        Handled = uCmd == SC_SCREENSAVE;
        return;
    }
    case WM_MOUSEMOVE:
        if (m_pPage) {
            // The other panes drop their hover state.
            for (auto it = m_pPage->m_Panes.rbegin(); it != m_pPage->m_Panes.rend(); ++it)
                if ((*it)->Handle() != Msg.hwnd)
                    PostMessage((*it)->Handle(), WM_NCMOUSEMOVE, 0, 0);
        }
        return;
    case WM_MOUSEWHEEL: {
        TMultiViewChild* a = m_pPage ? m_pPage->ActivePane() : nullptr;
        if (!a || GetActiveWindow() != Handle())
            return;
        const short nDelta = static_cast<short>(HIWORD(Msg.wParam));
        const int t = a->m_Attr.m_nType;
        HWND hTarget = nullptr;
        WPARAM wKey = 0;
        if (t == VIEW_REND || t == VIEW_TECH) {
            auto* pChart = dynamic_cast<CChartPane*>(a);
            if ((pChart && pChart->BrowseMode()) || (a->m_Attr.m_uFlags & (VAF_DETAIL_SHOWN | VAF_DISTRIBUTION_SHOWN)))
                return;
            hTarget = a->Handle();
            wKey = nDelta > 0 ? VK_PRIOR : VK_NEXT;
        } else if (auto* pBoard = t == VIEW_REPORT ? dynamic_cast<CBoardPane*>(a) : nullptr) {
            hTarget = pBoard->WheelWindow();
            if (a->m_Attr.m_uProperty & (VP_WHEEL_PAGE | VP_WHEEL_STOCK))
                wKey = nDelta > 0 ? VK_PRIOR : VK_NEXT;
            else
                wKey = nDelta > 0 ? VK_UP : VK_DOWN;
        } else {
            return;
        }
        PostMessage(hTarget, WM_KEYDOWN, wKey, 0);
        PostMessage(hTarget, WM_KEYUP, wKey, 0);
        Handled = true;
        return;
    }
    default:
        return;
    }
}

bool TMFrame::OpenKeyboardWizard(const MSG& Msg)
{
    TSmartKB* w = g_pSmartKB;
    w->SetLeft(Left() + Width() - w->Width() - 3);
    w->SetTop(Top() + Height() - w->Height() - 19);
    w->Edit1->SetText("");
    PostMessage(w->Edit1->Handle(), WM_CHAR, Msg.wParam, Msg.lParam);
    _op_rlt_& r = w->m_Result;
    r.m_bChosen = 0;
    TMultiViewChild* a = m_pPage ? m_pPage->ActivePane() : nullptr;
    r.m_Attr.m_nType = a ? a->m_Attr.m_nType : int16_t(VIEW_NONE);
    {
        CModalFlag modal(1);
        w->ShowModal();
    }
    if (!r.m_bChosen)
        return true;
    // The wizard's loop may have closed the pane.
    a = m_pPage ? m_pPage->ActivePane() : nullptr;
    if (r.m_uKind == 1) {
        const STKPTR s = r.m_Attr.m_Stock.Get();
        // An open instrument picker takes the choice and closes with it.
        if (Parts().m_pfnPickerTakeStock && Parts().m_pfnPickerTakeStock(s))
            return true;
        const int t = r.m_Attr.m_nType;
        if (a && (t == VIEW_REND || t == VIEW_TECH || t == VIEW_TEXT || t == VIEW_ZQNOTE)) {
            a->m_Attr.m_uBlockId = s.m_byMarket;
            a->Notify(VN_SHOW, s, s.m_byMarket, nullptr);
            if (t == VIEW_REND || t == VIEW_TECH)
                SendMessage(Handle(), UM_LINK_INSTRUMENT, 0, reinterpret_cast<LPARAM>(a));
            return false;
        }
        ShowLinkedChart(m_Terminal.Settings.bTrendFirst ? VIEW_REND : VIEW_TECH, s);
        return true;
    }
    // Behind an open picker only an instrument is taken.
    if (Parts().m_pfnPickerOpen && Parts().m_pfnPickerOpen())
        return true;
    if (r.m_uKind == 2) {
        if (auto* pTech = a && a->m_Attr.m_nType == VIEW_TECH ? dynamic_cast<CTechPane*>(a) : nullptr)
            pTech->SetIndex(r.m_Attr.m_aszAreaNames[0], 1);
        return true;
    }
    if (r.m_uAction == 2) {
        g_nChosenPage = r.m_nPage;
        OpenPageClick(nullptr);
    }
    else if (r.m_uAction == 3 && r.m_nIndex >= 0 && r.m_nIndex < HOTKEY_SLOTS)
        RunCommand(int8_t(HotKeyTable[r.m_nIndex].m_uCommand & 0xFF));
    return true;
}

void TMFrame::ShowHintTip(TObject*)
{
    if (!m_pToolTip) {
        m_pToolTip = new EToolTip(Handle());
        if (!m_pToolTip->m_hWnd) {
            delete m_pToolTip;
            m_pToolTip = nullptr;
            return;
        }
    }
    POINT pt {};
    GetCursorPos(&pt);
    pt.y += 21;
    const std::string sHint = Application ? Application->Hint() : std::string();
    const std::string sText = sHint.substr(0, GbkCutLength(sHint, 63));
    const SIZE size = m_pToolTip->MeasureText(sText.c_str());
    if (pt.y + size.cy > Top() + Height())
        pt.y = std::max<LONG>(0, pt.y - size.cy - 32);
    if (Left() + Width() < pt.x + size.cx)
        pt.x = std::max<LONG>(0, Left() + Width() - size.cx);
    m_pToolTip->Show(ScreenToClient(pt), sText.c_str());
}
