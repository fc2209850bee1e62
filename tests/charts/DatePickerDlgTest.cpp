// The date box.
#include "client/charts/DatePickerDlg.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatTime.h"
#include "support/FormInput.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace {

TEST(DatePickerDlgTest, TheBoxOpensOnTodayAndLaysOutAroundTheCalendar)
{
    TDatePickerDlg dlg(nullptr);
    SYSTEMTIME stToday{};
    GetLocalTime(&stToday);
    // Read before the box is shown, so the date must already be set by construction.
    const SYSTEMTIME st = dlg.MonthCalendar1->Date();
    EXPECT_EQ(st.wYear, stToday.wYear);
    EXPECT_EQ(st.wMonth, stToday.wMonth);
    EXPECT_EQ(st.wDay, stToday.wDay);

    // The calendar fills the top; the buttons sit side by side below it, inside the box.
    EXPECT_EQ(dlg.MonthCalendar1->Left(), 0);
    EXPECT_EQ(dlg.MonthCalendar1->Top(), 0);
    EXPECT_EQ(dlg.MonthCalendar1->Width(), 267);
    EXPECT_EQ(dlg.MonthCalendar1->Height(), 154);
    EXPECT_EQ(dlg.ClientWidth(), 267);
    // The calendar ends at 154, which leaves a gap of 7 pixels above the buttons.
    EXPECT_EQ(dlg.Button1->Top(), 161);
    EXPECT_EQ(dlg.Button2->Top(), 161);
    EXPECT_LE(dlg.Button1->Top() + dlg.Button1->Height(), dlg.ClientHeight());
    EXPECT_LT(dlg.Button1->Left() + dlg.Button1->Width(), dlg.Button2->Left());
    EXPECT_LE(dlg.Button2->Left() + dlg.Button2->Width(), dlg.ClientWidth());
    EXPECT_EQ(dlg.Caption(), GBK("选择日期"));

    // OK answers 1 with the date picked.
    SYSTEMTIME stPick{};
    // 29 February exists in 2020 because it is a leap year, so SetDate has to accept it.
    stPick.wYear = 2020;
    stPick.wMonth = 2;
    stPick.wDay = 29;
    ASSERT_TRUE(dlg.MonthCalendar1->SetDate(stPick));
    // ShowModal blocks in its own event loop, so the click is queued first and runs once that loop
    // starts; queued afterwards, it would never be reached.
    QTimer::singleShot(0, [&] { ClickAt(dlg.Button1, QPoint(10, 10)); });
    EXPECT_EQ(dlg.ShowModal(), 1);
    EXPECT_EQ(dlg.MonthCalendar1->Date().wDay, 29);
    // The same dialog object is shown a second time, so the result of the first run must not carry
    // over into this one.
    QTimer::singleShot(0, [&] { ClickAt(dlg.Button2, QPoint(10, 10)); });
    EXPECT_EQ(dlg.ShowModal(), 2);
}

} // namespace
