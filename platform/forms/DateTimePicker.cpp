/*
 * Keeps a complete SYSTEMTIME next to a Qt edit that shows just its date or its time. SetDateTime
 * checks a value, stores it and lets Show push the visible half into the edit. A change in the
 * edit comes back through DateTime, which merges the edited half into the stored value before
 * OnChange runs. m_bSetting is up while the code itself writes to the edit, so those writes are
 * not taken for the user's.
 */
#include "platform/forms/DateTimePicker.h"

#include "platform/forms/ControlWidget.h"
#include "platform/core/PlatTime.h"

#include <QDateTimeEdit>

TDateTimePicker::TDateTimePicker(TComponent* AOwner)
    : TWinControl(AOwner)
{
    auto* pEdit = new TControlWidget<QDateTimeEdit>(this);
    m_pEdit = pEdit;
    AttachWidget(pEdit, pEdit);
    pEdit->setMinimumDate(QDate(1601, 1, 1));
    pEdit->setMaximumDate(QDate(9999, 12, 31));
    // Clock values without a zone, so no day or hour is skipped for daylight saving.
    pEdit->setTimeSpec(Qt::UTC);
    pEdit->setMinimumTime(QTime(0, 0));
    pEdit->setMaximumTime(QTime(23, 59, 59));
    pEdit->setCalendarPopup(true);
    SYSTEMTIME st {};
    GetLocalTime(&st);
    // The start value is cut to the whole minute: 14:37:52 becomes 14:37:00.
    st.wSecond = 0;
    st.wMilliseconds = 0;
    SetDateTime(st);
    QObject::connect(pEdit, &QDateTimeEdit::dateTimeChanged, [this] {
        // Without this test, Show and SetKind would raise OnChange and write a half-updated edit
        // back into m_Value.
        if (m_bSetting)
            return;
        // DateTime reads the hidden half from m_Value: with 5 March 14:30 stored, picking 6 March
        // gives 6 March 14:30.
        m_Value = DateTime();
        if (OnChange)
            OnChange(this);
    });
    SetKind(dtkDate);
    SetTabStop(true);
    SetBounds(Left(), Top(), 186, 21);
}

TDateTimePicker::~TDateTimePicker()
{
    // The handler captured this, so it must be cut off before the members go; the edit could still
    // signal during the base class's teardown.
    QObject::disconnect(m_pEdit, nullptr, nullptr, nullptr);
}

void TDateTimePicker::SetKind(TDateTimeKind Value)
{
    m_eKind = Value;
    // Changing the format or the range can move the edit's date and signal a change. m_Value stays
    // as it was, and Show refills the edit from it at the end.
    m_bSetting = true;
    m_pEdit->setDisplayFormat(Value == dtkDate ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("HH:mm"));
    // A format without date fields pins the edit's date range to its current date.
    if (Value == dtkDate)
        m_pEdit->setDateRange(QDate(1601, 1, 1), QDate(9999, 12, 31));
    m_pEdit->setCalendarPopup(Value == dtkDate);
    m_bSetting = false;
    Show();
}

void TDateTimePicker::Show()
{
    m_bSetting = true;
    if (m_eKind == dtkDate)
        m_pEdit->setDate(QDate(m_Value.wYear, m_Value.wMonth, m_Value.wDay));
    else
        m_pEdit->setTime(QTime(m_Value.wHour, m_Value.wMinute, m_Value.wSecond));
    m_bSetting = false;
}

SYSTEMTIME TDateTimePicker::DateTime() const
{
    SYSTEMTIME st = m_Value;
    if (m_eKind == dtkDate) {
        const QDate date = m_pEdit->date();
        st.wYear = static_cast<WORD>(date.year());
        st.wMonth = static_cast<WORD>(date.month());
        st.wDay = static_cast<WORD>(date.day());
    } else {
        const QTime time = m_pEdit->time();
        st.wHour = static_cast<WORD>(time.hour());
        st.wMinute = static_cast<WORD>(time.minute());
        st.wSecond = static_cast<WORD>(time.second());
    }
    // Qt counts Monday = 1 to Sunday = 7; the remainder turns Sunday's 7 into 0 and leaves the
    // other days alone.
    st.wDayOfWeek = static_cast<WORD>(QDate(st.wYear, st.wMonth, st.wDay).dayOfWeek() % 7);
    st.wMilliseconds = 0;
    return st;
}

bool TDateTimePicker::SetDateTime(const SYSTEMTIME& Value)
{
    const QDate date(Value.wYear, Value.wMonth, Value.wDay);
    const QTime time(Value.wHour, Value.wMinute, Value.wSecond);
    // Checked before anything is stored, so 30 February or hour 24 leaves the old value in place.
    // The year limits match the edit's own date range.
    if (!date.isValid() || !time.isValid() || Value.wYear < 1601 || Value.wYear > 9999)
        return false;
    m_Value = Value;
    m_Value.wMilliseconds = 0;
    Show();
    return true;
}
