#include "ShellFixture.h"

#include "client/shell/Alarm.h"
#include "platform/core/Profile.h"
#include "platform/forms/Grids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

// The alarm list shows every alarm with its state; the triggered window only the fired
// ones, the last first; both show one empty row when there is nothing.
TEST_F(ShellTest, AlarmWindowsListTheAlarms)
{
    BuildCachedMarkets();
    if (!g_pAlarm)
        g_pAlarm = new TAlarm;
    TPlainAlarmList list(nullptr);
    TPlainAlarmWin fired;
    EXPECT_EQ(list.BaseGrid->RowCount(), 2);
    EXPECT_EQ(list.BaseGrid->Cells(0, 1), "");
    EXPECT_EQ(fired.AlarmGrid->RowCount(), 2);
    EXPECT_TRUE(fired.m_aRows.empty());

    for (WORD wRow : {3, 4, 5}) {
        AlarmData a {};
        a.stkStock = STKPTR(0, 0, wRow);
        a.fPriceHigh = wRow == 3 ? 12.5f : NAN;
        a.fPriceLow = a.fTradeVolume = a.fAmount = NAN;
        a.fVolume = 3000.0f;
        g_pAlarm->m_aAlarms.Add(a);
        g_pAlarm->m_aAlarms.GetAt(g_pAlarm->m_aAlarms.GetSize() - 1).uFlags = wRow == 4 ? 0u : uint32_t(AF_PRICE_HIGH);
    }
    list.RefreshList();
    fired.RefreshList();
    const NameTableRow* p3 = GetNameRow(STKPTR(0, 0, 3));
    ASSERT_NE(p3, nullptr);
    EXPECT_EQ(list.BaseGrid->RowCount(), 4);
    EXPECT_EQ(list.BaseGrid->Cells(0, 1), std::string(p3->m_szCode, strnlen(p3->m_szCode, sizeof p3->m_szCode)));
    EXPECT_EQ(list.BaseGrid->Cells(7, 1), "  ");
    char szHigh[16];
    std::snprintf(szHigh, sizeof szHigh, "%.*f", std::min<int>(p3->m_byDecimals, 6), 12.5);
    EXPECT_EQ(list.BaseGrid->Cells(2, 1), szHigh);
    EXPECT_EQ(list.BaseGrid->Cells(3, 1), "") << "not set";
    EXPECT_EQ(list.BaseGrid->Cells(5, 1), "3000");
    EXPECT_EQ(list.BaseGrid->Cells(7, 2), " ");
    EXPECT_EQ(fired.m_aRows, (std::vector<STKPTR> {STKPTR(0, 0, 5), STKPTR(0, 0, 3)}));
    EXPECT_EQ(fired.AlarmGrid->RowCount(), 3);
    g_pAlarm->m_aAlarms.RemoveAll();
}

