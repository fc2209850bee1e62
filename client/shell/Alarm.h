// The alarm object and the conditional-order records as the main window uses them. The
// alarms themselves (their files, checks, windows and sound) are not built here: the lists
// stay empty, Save and Load write and read nothing, and the triggered-orders dialog is an
// empty, hidden window.
#pragma once

#include "dio/StockRef.h"
#include "include/EArray.h"
#include "platform/forms/Forms.h"

#include <cstdint>

struct AlarmData {
    STKPTR m_stock;
    uint32_t m_uTriggered; // 0: not fired
    BYTE m_abTriggerTime[16];
};

struct DealData {
    uint16_t m_wType; // 1 price, 2 spread, 3 ratio
    STKPTR m_stock1;
    STKPTR m_stock2;
    uint16_t m_wState; // 0 waiting
};

class TAlarm {
public:
    TAlarm();
    ~TAlarm();
    TAlarm(const TAlarm&) = delete;
    TAlarm& operator=(const TAlarm&) = delete;

    void Save() {}
    void Load() {}
    void CheckAlarms(STKPTR, const RealDataRecord*) {}
    void OnTimer() {}

    EArray<AlarmData> m_Alarms;
    EArray<DealData> m_Deals;
};

extern TAlarm* g_pAlarm;

class TSmartDealTriggeredDlg : public TForm {
public:
    explicit TSmartDealTriggeredDlg(TComponent* AOwner);
};

extern TSmartDealTriggeredDlg* g_pSmartDealTriggeredDlg;
