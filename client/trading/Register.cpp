/*
 * Fills the shell's registry with the trading entry points, so the shell can reach the forms and
 * the order desk through PartRegistry. Lambdas stand where a call needs another argument list or
 * an extra step.
 */
#include "client/trading/Register.h"

#include "client/shell/Registry.h"
#include "client/trading/AlarmForms.h"
#include "client/trading/Consign.h"
#include "client/trading/DealForm.h"
#include "client/trading/TradingSettings.h"
#include "client/trading/TradingViews.h"
#include "client/trading/TriggeredDeals.h"

void RegisterTrading(PartRegistry& parts)
{
    parts.m_pfnMakeAlarm = &MakeTradingAlarm;
    // TradingDesk() is called for each order, not at registration.
    parts.m_fnOrderDesk = [](HWND hOwner, const ORDER_TICKET& t) { return TradingDesk().Place(hOwner, t); };
    parts.m_pfnTradingSettings = &ShowTradingSettings;
    parts.m_pfnAlarmList = &ShowAlarmList;
    parts.m_pfnTriggered = &ShowTriggeredAlarms;
    parts.m_pfnAlarmShow = [](TTerminal& terminal) {
        ShowTriggeredAlarms(terminal);
        if (g_pAlartfm)
            g_pAlartfm->RefreshList();
    };
    parts.m_pfnDestroyWindows = [](TTerminal&) { DestroyAlarmWindows(); };
    parts.m_pfnZoneChanged = [](TTerminal&) {
        if (g_pAlarmWin)
            g_pAlarmWin->RefreshList();
    };
    // The form pointers are tested at each call, because the shell may report a change while no
    // such window exists.
    parts.m_pfnAlarmsChanged = [](TTerminal&) {
        RefreshAlarmWindows();
        if (g_pDealForm)
            g_pDealForm->ShowList(0);
    };
    parts.m_pfnDealForm = &ShowPaneDealForm;
    parts.m_pfnEditAlarm = &RunAlarmEditor;
    parts.m_pfnMakeTriggeredDeals = &MakeTriggeredDeals;
}
