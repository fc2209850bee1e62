// The date and time picker: an edit field that holds one value, its date or its time shown
// and stepped by the keyboard or the arrows. Dates run from year 1601 to 9999; the time
// kind shows hours and minutes. GUI thread only.
#pragma once

#include "platform/forms/Controls.h"

class QDateTimeEdit;

enum TDateTimeKind { dtkDate, dtkTime };

class TDateTimePicker : public TWinControl {
public:
    explicit TDateTimePicker(TComponent* AOwner);
    ~TDateTimePicker() override;

    TDateTimeKind Kind() const { return m_eKind; }
    void SetKind(TDateTimeKind Value);
    // The whole value; wDayOfWeek counts from Sunday = 0, milliseconds are 0.
    SYSTEMTIME DateTime() const;
    // False, and the value stays, for a date or time that does not exist.
    bool SetDateTime(const SYSTEMTIME& Value);

    // The user changed the value (setting it raises nothing).
    TNotifyEvent OnChange;

private:
    void Show();

    QDateTimeEdit* m_pEdit;
    SYSTEMTIME m_Value {}; // the part the kind does not show is kept here
    TDateTimeKind m_eKind = dtkDate;
    bool m_bSetting = false;
};
