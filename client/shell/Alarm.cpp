#include "client/shell/Alarm.h"

TAlarm* g_pAlarm = nullptr;
TSmartDealTriggeredDlg* g_pSmartDealTriggeredDlg = nullptr;

namespace {
AlarmMaker g_fnAlarmMaker = nullptr;
}

TAlarm::TAlarm()
    : m_aAlarms(100)
    , m_aDeals(200)
{
}

TAlarm::~TAlarm() = default;

AlarmMaker SetAlarmMaker(AlarmMaker fnMaker)
{
    AlarmMaker old = g_fnAlarmMaker;
    g_fnAlarmMaker = fnMaker;
    return old;
}

TAlarm* CreateAlarm()
{
    return g_fnAlarmMaker ? g_fnAlarmMaker() : new TAlarm;
}

TSmartDealTriggeredDlg::TSmartDealTriggeredDlg(TComponent* AOwner)
    : TForm(AOwner)
{
    SetVisible(false);
}
