#include "ShellFixture.h"

#include "client/shell/AlarmWindows.h"
#include "client/shell/EditConsignDlg.h"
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
    TAlartfm list(nullptr);
    TAlarmWin fired;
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

// Slots in use have a name and a program; deleting the second of three leaves slots 0 and 2
// and rebuilds the trading menu; with four in use "新建" is off.
TEST_F(ShellTest, TradingProgramListFollowsTheSlots)
{
    CreateFolderPath("..\\CFG");
    const char* f = "..\\CFG\\TRADING.INI";
    const char* aNames[] = {"A", "B", "C", "D"};
    for (int i = 0; i < 4; i++) {
        WritePrivateProfileString("CONSIGN", ("Name" + std::to_string(i)).c_str(), aNames[i], f);
        WritePrivateProfileString("CONSIGN", ("Exe" + std::to_string(i)).c_str(), i == 3 ? "" : "/bin/true", f);
    }
    TMFrame& frame = Frame();
    {
        TEditConsignDlg dlg(&frame);
        EXPECT_EQ(dlg.ListBox1->Items()->Count(), 3) << "slot 3 has no program";
        EXPECT_TRUE(dlg.Button1->Enabled());
        dlg.ListBox1->SetItemIndex(1);
        CMsgBoxRecorder boxes(IDYES);
        dlg.Button4Click(nullptr);
        ASSERT_EQ(boxes.m_aCalls.size(), 1u);
        EXPECT_EQ(boxes.m_aCalls[0].sText, "删除下单程序 B ？  ");
        EXPECT_EQ(dlg.ListBox1->Items()->Count(), 2);
        EXPECT_EQ(dlg.SlotOfRow(1), 2);
        // The menu lists every named slot, then a line and "交易设置(&S)".
        EXPECT_EQ(frame.MenuItem142->Count(), 5);
    }
    char sz[64] = {};
    GetPrivateProfileString("CONSIGN", "Name1", "x", sz, sizeof sz, f);
    EXPECT_STREQ(sz, "");
    WritePrivateProfileString("CONSIGN", "Name1", "B", f);
    WritePrivateProfileString("CONSIGN", "Exe1", "/bin/true", f);
    WritePrivateProfileString("CONSIGN", "Exe3", "/bin/true", f);
    TEditConsignDlg full(&frame);
    EXPECT_EQ(full.ListBox1->Items()->Count(), 4);
    EXPECT_FALSE(full.Button1->Enabled());
}
