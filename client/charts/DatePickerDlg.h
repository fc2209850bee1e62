// The date box ("选择日期"): a month calendar over OK and Cancel, sized around the calendar
// and opening on today's date. The opener reads MonthCalendar1's date after result 1.
#pragma once

#include "controls/XPButton.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Forms.h"

class TDatePickerDlg : public TForm {
public:
    explicit TDatePickerDlg(TComponent* AOwner);

    TMonthCalendar* MonthCalendar1;
    TXPButton* Button1; // OK, result 1
    TXPButton* Button2; // Cancel, result 2
};
