#include "client/shell/Alarm.h"

TAlarm* g_pAlarm = nullptr;
TSmartDealTriggeredDlg* g_pSmartDealTriggeredDlg = nullptr;

TAlarm::TAlarm()
    : m_Alarms(16)
    , m_Deals(16)
{
}

TAlarm::~TAlarm() = default;

TSmartDealTriggeredDlg::TSmartDealTriggeredDlg(TComponent* AOwner)
    : TForm(AOwner)
{
    SetVisible(false);
}
