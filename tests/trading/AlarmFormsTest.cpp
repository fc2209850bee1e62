// The alarm windows driven as the user drives them: the list, the editor and the triggered
// alarms, on the alarm object of the main window.
#include "shell/ShellFixture.h"

#include "client/shell/Alarm.h"
#include "client/shell/Registry.h"
#include "client/shell/ViewServices.h"
#include "client/shell/testing/MFrameAccess.h"
#include "client/trading/AlarmForms.h"
#include "client/trading/AlarmSound.h"
#include "client/trading/AlarmStore.h"
#include "client/trading/Register.h"
#include "client/trading/TradingViews.h"
#include "dio/MarketData.h"
#include "dio/NameTableMove.h"
#include "platform/core/PlatSound.h"
#include "platform/core/PlatTime.h"
#include "platform/forms/Dialogs.h"
#include "support/FormInput.h"
#include "support/ModalAnswer.h"
#include "support/MsgBoxRecorder.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

void SaveShot(TControl* pControl, const char* szName)
{
    const std::string sDir = ShotFolder();
    pControl->Widget()->grab().save(QString::fromStdString(sDir + "/" + szName));
}

class AlarmFormsTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        BuildCachedMarkets();
        m_saved = Parts();
        RegisterTrading(Parts());
        delete g_pAlarm;
        g_pAlarm = new TAlarm;
        s_pThis = this;
        Parts().m_pfnPickStock = &FakePicker;
    }
    // The instrument picker the boards install: mode 0 with the block row 3, over its owner.
    static bool FakePicker(TComponent* pOwner, int iMode, int iRow, StockPick* pResult)
    {
        s_pThis->m_nPicks++;
        s_pThis->m_pPickOwner = pOwner;
        EXPECT_EQ(iMode, 0);
        EXPECT_EQ(iRow, 3);
        pResult->m_Stock = s_pThis->m_pick;
        return s_pThis->m_bPick;
    }
    void TearDown() override
    {
        DestroyAlarmWindows();
        s_pThis = nullptr;
        delete g_pAlarm;
        g_pAlarm = nullptr;
        Parts() = m_saved;
        ShellTest::TearDown();
    }

    static AlarmData Alarm(WORD wRow, float fHigh, uint32_t uFlags = 0)
    {
        AlarmData a {};
        a.stkStock = STKPTR(0, 0, wRow);
        a.fPriceHigh = fHigh;
        a.fPriceLow = a.fTradeVolume = a.fVolume = a.fAmount = NAN;
        a.uFlags = uFlags;
        return a;
    }
    // Answers the editor the next command opens with fn, from inside its modal loop.
    void AnswerEditor(TAlartfm& list, std::function<void(TModifyAlert&)> fn)
    {
        Soon([&list, fn] {
            ASSERT_NE(g_pModifyAlert, nullptr) << "no editor open";
            EXPECT_EQ(g_pModifyAlert->Owner(), static_cast<TComponent*>(&list));
            fn(*g_pModifyAlert);
        });
    }
    static void Confirm(TModifyAlert& e) { PressDialogButton(e, e.Button1); }

    // Market 0's table replaced in memory, and the move told to the alarm object and the alarm
    // windows as the main window tells them: a listing in front of every row, or the instrument
    // of row iGone gone.
    static void MoveMarketZero(int iGone = -1)
    {
        TMarketData& m = *g_apMarkets[0];
        CNameTableMove moved(m);
        std::vector<NameTableRow> rows(m.m_pNameTable, m.m_pNameTable + m.m_uStockCount);
        if (iGone >= 0)
            rows.erase(rows.begin() + iGone);
        else
            rows.insert(rows.begin(), MakeNameRow(0, 1, "099999", "新股", 100, 2));
        for (size_t i = 0; i < rows.size(); i++)
            rows[i].m_wRow = WORD(i);
        std::memcpy(m.m_pNameTable, rows.data(), rows.size() * sizeof(NameTableRow));
        m.m_uStockCount = DWORD(rows.size());
        m.m_uNameLoads++;
        moved.Complete(m);
        g_pAlarm->FollowNameTableMove(moved);
        Parts().m_pfnAlarmsChanged(*s_pThis->m_pTerminal);
    }

    // Market 0's rows as they stand: put back by Restore() and at the end of the scope.
    class CMarketZeroRows {
    public:
        CMarketZeroRows()
            : m_rows(g_apMarkets[0]->m_pNameTable, g_apMarkets[0]->m_pNameTable + g_apMarkets[0]->m_uStockCount)
        {
        }
        CMarketZeroRows(const CMarketZeroRows&) = delete;
        CMarketZeroRows& operator=(const CMarketZeroRows&) = delete;
        ~CMarketZeroRows() { Restore(); }
        void Restore() const
        {
            std::memcpy(g_apMarkets[0]->m_pNameTable, m_rows.data(), m_rows.size() * sizeof(NameTableRow));
            g_apMarkets[0]->m_uStockCount = DWORD(m_rows.size());
        }

    private:
        std::vector<NameTableRow> m_rows;
    };

    PartRegistry m_saved;
    static inline AlarmFormsTest* s_pThis = nullptr;
    STKPTR m_pick {0, 0, 3};
    bool m_bPick = true;
    int m_nPicks = 0;
    TComponent* m_pPickOwner = nullptr;
};

// With 100 alarms "添加" refuses before the picker; below that, the picked instrument is
// edited and added untriggered.
TEST_F(AlarmFormsTest, AddStopsAtTheCapBeforeThePicker)
{
    TAlartfm list(nullptr, *m_pTerminal);
    for (int i = 0; i < 100; i++)
        g_pAlarm->m_aAlarms.Add(Alarm(WORD(i % 5), 10.0f));
    {
        CMsgBoxRecorder boxes;
        list.BAddClick(nullptr);
        ASSERT_EQ(boxes.m_aCalls.size(), 1u);
        EXPECT_EQ(boxes.m_aCalls[0].sText, "报警项目个数已达到上限，无法添加。  ");
        EXPECT_EQ(boxes.m_aCalls[0].sCaption, "错误");
        EXPECT_EQ(m_nPicks, 0);
    }
    g_pAlarm->m_aAlarms.RemoveAll();
    m_bPick = false;
    list.BAddClick(nullptr);
    EXPECT_EQ(m_nPicks, 1);
    EXPECT_EQ(m_pPickOwner, static_cast<TComponent*>(&list));
    EXPECT_EQ(g_pAlarm->m_aAlarms.GetSize(), 0);

    m_bPick = true;
    std::string sCaption;
    AnswerEditor(list, [&](TModifyAlert& e) {
        sCaption = e.Label5->Caption();
        for (int i = 0; i < 5; i++) {
            EXPECT_FALSE(e.CheckBox[i]->Checked());
            EXPECT_FALSE(e.Edit[i]->Enabled());
        }
        e.CheckBox[3]->SetChecked(true);
        EXPECT_TRUE(e.Edit[3]->Enabled()) << "ticking the box enables its edit";
        e.Edit[3]->SetText(" 5000 ");
        Confirm(e);
    });
    list.BAddClick(nullptr);
    ASSERT_EQ(g_pAlarm->m_aAlarms.GetSize(), 1);
    const AlarmData& a = g_pAlarm->m_aAlarms.GetAt(0);
    EXPECT_EQ(a.stkStock, STKPTR(0, 0, 3));
    EXPECT_EQ(a.fVolume, 5000.0f);
    EXPECT_TRUE(std::isnan(a.fPriceHigh));
    EXPECT_EQ(a.uFlags, 0u);
    const NameTableRow* pRow = GetNameRow(STKPTR(0, 0, 3));
    ASSERT_NE(pRow, nullptr);
    EXPECT_EQ(list.BaseGrid->Cells(0, 1), std::string(pRow->m_szCode));
    EXPECT_EQ(list.BaseGrid->Cells(5, 1), "5000");
    EXPECT_EQ(list.BaseGrid->Cells(2, 1), "");
    EXPECT_EQ(list.BaseGrid->Cells(7, 1), " ");
    EXPECT_NE(sCaption.find(pRow->m_szCode), std::string::npos);
}

// The editor: no condition keeps it open with its message; a missing sound answered yes keeps
// it open, answered no saves the alarm with the default sound; unticking empties an edit.
TEST_F(AlarmFormsTest, EditorChecksConditionsAndSound)
{
    AlarmData a = Alarm(3, 12.5f);
    a.fAmount = 7.0f;
    TModifyAlert e(nullptr, &a);
    EXPECT_TRUE(e.CheckBox[0]->Checked());
    EXPECT_TRUE(e.Edit[0]->Enabled());
    const NameTableRow* pRow = GetNameRow(a.stkStock);
    ASSERT_NE(pRow, nullptr);
    char szPrice[32];
    std::snprintf(szPrice, sizeof szPrice, "%.*f", std::min(int(pRow->m_byDecimals), 6), 12.5);
    EXPECT_EQ(e.Edit[0]->Text(), szPrice);
    EXPECT_EQ(e.Edit[4]->Text(), "7");
    EXPECT_FALSE(e.Edit[1]->Enabled());
    e.Show();

    e.CheckBox[0]->SetChecked(false);
    e.CheckBox[4]->SetChecked(false);
    EXPECT_EQ(e.Edit[0]->Text(), "");
    EXPECT_FALSE(e.Edit[0]->Enabled());
    CMsgBoxRecorder boxes;
    boxes.QueueAnswer(IDOK);
    boxes.QueueAnswer(IDYES);
    boxes.QueueAnswer(IDNO);
    e.Button1Click(nullptr);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "必须设定至少一项报警条件。  ");
    EXPECT_EQ(e.ModalResult(), mrNone);

    e.CheckBox[1]->SetChecked(true);
    e.Edit[1]->SetText("9.5");
    e.XPEdit1->SetText("missing.wav");
    e.Button1Click(nullptr);
    ASSERT_EQ(boxes.m_aCalls.size(), 2u);
    // Named by its full path: a name alone is looked for in the current folder.
    EXPECT_EQ(boxes.m_aCalls[1].sText, "指定的报警声音“" + (std::filesystem::current_path() / "missing.wav").string()
                                           + "”不存在或路径太深，是否重新指定？  ");
    EXPECT_EQ(e.ModalResult(), mrNone);
    e.Button1Click(nullptr);
    EXPECT_EQ(boxes.m_aCalls.size(), 3u);
    EXPECT_EQ(e.ModalResult(), mrOk);
    EXPECT_STREQ(e.m_Alarm.szSound, "");
    EXPECT_EQ(e.m_Alarm.fPriceLow, 9.5f);
    EXPECT_TRUE(std::isnan(e.m_Alarm.fPriceHigh));
    EXPECT_TRUE(std::isnan(e.m_Alarm.fAmount));
}

// A limit too large for the stored float is refused when typed (it would be stored as
// infinite and dropped at the next start); the largest that fits is taken.
TEST_F(AlarmFormsTest, ALimitTooLargeForTheRecordIsRefusedWhenTyped)
{
    AlarmData a = Alarm(3, 1.0f);
    TModifyAlert e(nullptr, &a);
    e.CheckBox[4]->SetChecked(true);
    e.Edit[4]->SetText("1" + std::string(39, '0'));
    CMsgBoxRecorder boxes;
    e.Button1Click(nullptr);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "输入的数值太大，请重新输入。  ");
    EXPECT_EQ(e.ModalResult(), mrNone);
    e.Edit[4]->SetText("3" + std::string(38, '0'));
    e.Button1Click(nullptr);
    EXPECT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(e.ModalResult(), mrOk);
    EXPECT_EQ(e.m_Alarm.fAmount, 3e38f);
}

// The editor's limits are taken as typed or refused with a message naming the box: prices
// at the instrument's decimals and held by the stored float to the tick, volumes whole.
TEST_F(AlarmFormsTest, EditorLimitsAreTakenAsTypedOrRefusedAloud)
{
    NameTableRow& row = g_apMarkets[0]->m_pNameTable[3];
    row.m_uPriceDivisor = 100;
    row.m_byDecimals = 2;
    const char* const kHigh = "价格上限应为不小于0的数字，最多2位小数。  ";
    const struct {
        int iBox;
        const char* szText;
        const char* szMessage; // "": taken
        float fTaken;
    } kCases[] = {
        {0, "3550", "", 3550.0f},
        {0, "7.12", "", 7.12f},
        {0, "abc", kHigh, 0},
        {0, "3,550", kHigh, 0},
        {0, "3550abc", kHigh, 0},
        {0, "1e3", kHigh, 0},
        {0, "-1", kHigh, 0},
        {0, "7.123", kHigh, 0},
        {1, "300000.01", "价格下限300000.01无法按2位小数精确保存，请输入其他数值。  ", 0},
        {1, "300000", "", 300000.0f},
        {2, "1,000", "现手上限应为不小于0的整数。  ", 0},
        {3, "1.5", "成交量上限应为不小于0的整数。  ", 0},
        {4, "2000", "", 2000.0f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.szText);
        AlarmData a = Alarm(3, NAN);
        TModifyAlert e(nullptr, &a);
        e.CheckBox[c.iBox]->SetChecked(true);
        e.Edit[c.iBox]->SetText(c.szText);
        CMsgBoxRecorder boxes;
        e.Button1Click(nullptr);
        if (*c.szMessage) {
            ASSERT_EQ(boxes.m_aCalls.size(), 1u);
            EXPECT_EQ(boxes.m_aCalls[0].sText, c.szMessage);
            EXPECT_EQ(boxes.m_aCalls[0].sCaption, "错误");
            EXPECT_EQ(e.ModalResult(), mrNone);
            continue;
        }
        EXPECT_TRUE(boxes.m_aCalls.empty());
        EXPECT_EQ(e.ModalResult(), mrOk);
        const float afLimits[] = {e.m_Alarm.fPriceHigh, e.m_Alarm.fPriceLow, e.m_Alarm.fTradeVolume, e.m_Alarm.fVolume,
                                  e.m_Alarm.fAmount};
        EXPECT_EQ(afLimits[c.iBox], c.fTaken);
    }
}

// The play button: the default sound when empty, a message for a missing file, the named
// file otherwise, always asynchronously; "浏览..." fills the sound edit.
TEST_F(AlarmFormsTest, PlayButtonPlaysTheChosenSound)
{
    AlarmData a = Alarm(3, 1.0f);
    TModifyAlert e(nullptr, &a);
    std::vector<SOUND_CALL> calls;
    auto old = SetSoundRecorder([&](const SOUND_CALL& c) {
        calls.push_back(c);
        return TRUE;
    });
    CMsgBoxRecorder boxes;
    e.XPButton2Click(nullptr);
    e.XPEdit1->SetText("nothing.wav");
    e.XPButton2Click(nullptr);
    EXPECT_TRUE(WritePrivateProfileString("X", "Y", "Z", "ding.wav"));
    auto oldOpen = SetOpenDialogRunner([](TOpenDialog& d) {
        EXPECT_EQ(GbkToUtf8(d.Title), "选择预警声音");
        EXPECT_EQ(d.FileName, "nothing.wav");
        d.FileName = "ding.wav";
        return true;
    });
    e.XPButton1Click(nullptr);
    SetOpenDialogRunner(oldOpen);
    EXPECT_EQ(e.XPEdit1->Text(), "ding.wav");
    e.XPButton2Click(nullptr);
    SetSoundRecorder(old);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].sPath, ".\\Alarm.wav");
    EXPECT_EQ(calls[1].sPath, "ding.wav");
    EXPECT_TRUE(calls[1].uFlags & SND_ASYNC);
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "指定的报警声音不存在。  ");

    // The play mark: black inside the triangle, the button's face outside it.
    e.Show();
    const QImage img = e.XPButton2->Widget()->grab().toImage();
    EXPECT_EQ(img.pixelColor(8, 11), QColor(0, 0, 0));
    EXPECT_NE(img.pixelColor(18, 11), QColor(0, 0, 0));
    EXPECT_NE(img.pixelColor(8, 4), QColor(0, 0, 0));
    SaveShot(&e, "alarm-editor.png");
}

// A folder is no sound: the play button and "确定" treat it as a missing file, as the quote
// check and the next start do.
TEST_F(AlarmFormsTest, AFolderTypedAsTheSoundIsNoSound)
{
    std::filesystem::create_directories("sounds");
    AlarmData a = Alarm(3, 1.0f);
    TModifyAlert e(nullptr, &a);
    e.XPEdit1->SetText("sounds");
    std::vector<SOUND_CALL> calls;
    auto old = SetSoundRecorder([&](const SOUND_CALL& c) {
        calls.push_back(c);
        return TRUE;
    });
    CMsgBoxRecorder boxes;
    boxes.QueueAnswer(IDOK);
    boxes.QueueAnswer(IDNO);
    e.XPButton2Click(nullptr);
    e.Button1Click(nullptr);
    SetSoundRecorder(old);
    EXPECT_TRUE(calls.empty());
    ASSERT_EQ(boxes.m_aCalls.size(), 2u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "指定的报警声音不存在。  ");
    EXPECT_NE(boxes.m_aCalls[1].sText.find("不存在或路径太深"), std::string::npos);
    EXPECT_EQ(e.ModalResult(), mrOk);
    EXPECT_STREQ(e.m_Alarm.szSound, "") << "the default sound";
}

// "修改" keeps the alarm in its row while the editor runs: a cancel leaves it as it was, trigger
// state included; OK puts the edit in its place, untriggered, and selects it.
TEST_F(AlarmFormsTest, ModifyReplacesTheAlarmInItsRow)
{
    g_pAlarm->m_aAlarms.Add(Alarm(3, 10.0f, AF_PRICE_HIGH));
    g_pAlarm->m_aAlarms.Add(Alarm(4, 20.0f));
    TAlartfm list(nullptr, *m_pTerminal);
    list.BaseGrid->SetRow(1);
    int nListed = -1;
    AnswerEditor(list, [&](TModifyAlert& e) {
        nListed = g_pAlarm->m_aAlarms.GetSize();
        PressDialogButton(e, e.Button2);
    });
    list.BModifyClick(nullptr);
    EXPECT_EQ(nListed, 2) << "the alarm left the list while edited";
    ASSERT_EQ(g_pAlarm->m_aAlarms.GetSize(), 2);
    EXPECT_EQ(g_pAlarm->m_aAlarms.GetAt(0).stkStock, STKPTR(0, 0, 3));
    EXPECT_EQ(g_pAlarm->m_aAlarms.GetAt(0).uFlags, uint32_t(AF_PRICE_HIGH));
    EXPECT_EQ(g_pAlarm->m_aAlarms.GetAt(1).stkStock, STKPTR(0, 0, 4));
    EXPECT_EQ(list.BaseGrid->Row(), 1);
    EXPECT_EQ(list.BaseGrid->Cells(7, 1), "  ");

    list.BaseGrid->SetRow(2);
    AnswerEditor(list, [](TModifyAlert& e) {
        e.Edit[0]->SetText("11");
        Confirm(e);
    });
    g_pAlarm->m_aAlarms.GetAt(1).uFlags = AF_PRICE_HIGH;
    list.BModifyClick(nullptr);
    ASSERT_EQ(g_pAlarm->m_aAlarms.GetSize(), 2);
    EXPECT_EQ(g_pAlarm->m_aAlarms.GetAt(1).stkStock, STKPTR(0, 0, 4));
    EXPECT_EQ(g_pAlarm->m_aAlarms.GetAt(1).uFlags, 0u);
    EXPECT_EQ(g_pAlarm->m_aAlarms.GetAt(1).fPriceHigh, 11.0f);
    EXPECT_EQ(g_pAlarm->m_aAlarms.GetAt(0).uFlags, uint32_t(AF_PRICE_HIGH));
    EXPECT_EQ(list.BaseGrid->Row(), 2);
    EXPECT_EQ(list.BaseGrid->Cells(7, 2), " ");
}

// The list reloaded while the editor runs: OK replaces the alarm where it now is, and adds
// the edit when the alarm is gone.
TEST_F(AlarmFormsTest, ModifyFindsTheAlarmAfterAReload)
{
    struct CASE {
        const char* pszName;
        std::function<void()> fnReload;
        std::vector<WORD> want; // rows of the instruments afterwards
        int iSelected;
    };
    const CASE aCases[] = {
        {"moved down", [] {
             AlarmData a = Alarm(5, 1.0f);
             g_pAlarm->m_aAlarms.RemoveAll();
             g_pAlarm->m_aAlarms.Add(a);
             g_pAlarm->m_aAlarms.Add(Alarm(3, 10.0f));
             g_pAlarm->m_aAlarms.Add(Alarm(4, 20.0f));
         },
         {5, 3, 4}, 3},
        {"gone", [] { g_pAlarm->RemoveItem(1, 0); }, {3, 4}, 2},
    };
    for (const CASE& c : aCases) {
        SCOPED_TRACE(c.pszName);
        g_pAlarm->m_aAlarms.RemoveAll();
        g_pAlarm->m_aAlarms.Add(Alarm(3, 10.0f));
        g_pAlarm->m_aAlarms.Add(Alarm(4, 20.0f));
        TAlartfm list(nullptr, *m_pTerminal);
        list.BaseGrid->SetRow(2);
        AnswerEditor(list, [&c](TModifyAlert& e) {
            c.fnReload();
            e.Edit[0]->SetText("21");
            Confirm(e);
        });
        list.BModifyClick(nullptr);
        std::vector<WORD> got;
        for (int i = 0; i < g_pAlarm->m_aAlarms.GetSize(); i++)
            got.push_back(g_pAlarm->m_aAlarms.GetAt(i).stkStock.m_wRow);
        EXPECT_EQ(got, c.want);
        ASSERT_EQ(list.BaseGrid->Row(), c.iSelected);
        EXPECT_EQ(g_pAlarm->m_aAlarms.GetAt(c.iSelected - 1).fPriceHigh, 21.0f);
        // The others keep their own limits.
        for (int i = 0; i < g_pAlarm->m_aAlarms.GetSize(); i++) {
            if (i != c.iSelected - 1) {
                EXPECT_NE(g_pAlarm->m_aAlarms.GetAt(i).fPriceHigh, 21.0f) << i;
            }
        }
    }
}

// "修改" while the list moves under the editor (alarms firing, a reload): on every way out
// the grid shows the list as it now is, the edited alarm selected where it landed; a change
// asks the main window once for the quotes of the listed instruments, a cancel or a refused
// edit not at all.
TEST_F(AlarmFormsTest, ModifyRefreshesTheListAndResubscribes)
{
    struct CASE {
        const char* pszName;
        bool bOk;
        std::function<void()> fnMeanwhile; // runs while the editor is open
        std::vector<WORD> want;            // instrument rows listed afterwards
        int iEdited;                       // grid row of the edited alarm; 0 none
        int nResubscribes;
        bool bCapBox;
    };
    const CASE aCases[] = {
        {"cancel while another alarm fires", false, [] { g_pAlarm->m_aAlarms.GetAt(0).uFlags = AF_PRICE_HIGH; },
         {3, 4}, 0, 0, false},
        {"OK, the alarm keeps its row", true, [] {}, {3, 4}, 2, 1, false},
        {"OK, a reload moved the alarm", true,
         [] {
             const AlarmData a0 = g_pAlarm->m_aAlarms.GetAt(0), a1 = g_pAlarm->m_aAlarms.GetAt(1);
             g_pAlarm->m_aAlarms.RemoveAll();
             g_pAlarm->m_aAlarms.Add(Alarm(5, 1.0f, AF_PRICE_HIGH));
             g_pAlarm->m_aAlarms.Add(a0);
             g_pAlarm->m_aAlarms.Add(a1);
         },
         {5, 3, 4}, 3, 1, false},
        {"OK, the alarm went and comes back", true, [] { g_pAlarm->m_aAlarms.RemoveAt(1, 1); }, {3, 4}, 2, 1, false},
        {"OK, the alarm went and the list is full", true,
         [] {
             g_pAlarm->m_aAlarms.RemoveAll();
             for (int i = 0; i < 100; i++)
                 g_pAlarm->m_aAlarms.Add(Alarm(5, 1.0f));
         },
         std::vector<WORD>(100, 5), 0, 0, true},
    };
    const HWND hFrame = g_hMainFrame;
    g_hMainFrame = m_hMain; // the posted requests are recorded
    for (const CASE& c : aCases) {
        SCOPED_TRACE(c.pszName);
        g_pAlarm->m_aAlarms.RemoveAll();
        g_pAlarm->m_aAlarms.Add(Alarm(3, 10.0f));
        g_pAlarm->m_aAlarms.Add(Alarm(4, 20.0f, AF_PRICE_HIGH));
        TAlartfm list(nullptr, *m_pTerminal);
        list.BaseGrid->SetRow(2);
        ProcessMessages();
        m_notices.clear();
        CModalAnswer answers;
        answers.QueueFor<TModifyAlert>([&c](TModifyAlert& e) {
            c.fnMeanwhile();
            if (!c.bOk)
                return int(mrCancel);
            e.Edit[0]->SetText("21");
            e.Button1Click(nullptr);
            return int(mrNone);
        });
        CMsgBoxRecorder boxes;
        list.BModifyClick(nullptr);
        ProcessMessages();
        ASSERT_EQ(answers.m_aShown.size(), 1u);
        EXPECT_TRUE(answers.m_aShown[0].bAnswered);
        EXPECT_EQ(CountNotices(UM_RESUBSCRIBE), c.nResubscribes);
        ASSERT_EQ(boxes.m_aCalls.size(), c.bCapBox ? 1u : 0u);
        if (c.bCapBox) {
            EXPECT_EQ(boxes.m_aCalls[0].sText, "报警项目个数已达到上限，无法添加。  ");
        }

        // The grid is the list.
        ASSERT_EQ(g_pAlarm->m_aAlarms.GetSize(), int(c.want.size()));
        ASSERT_EQ(list.BaseGrid->RowCount(), int(c.want.size()) + 1);
        for (int i = 0; i < int(c.want.size()); i++) {
            const AlarmData& a = g_pAlarm->m_aAlarms.GetAt(i);
            EXPECT_EQ(a.stkStock.m_wRow, c.want[size_t(i)]) << i;
            const NameTableRow* pRow = GetNameRow(a.stkStock);
            ASSERT_NE(pRow, nullptr);
            EXPECT_EQ(list.BaseGrid->Cells(0, i + 1), std::string(pRow->m_szCode)) << i;
            EXPECT_EQ(std::stod(list.BaseGrid->Cells(2, i + 1)), double(a.fPriceHigh)) << i;
            EXPECT_EQ(list.BaseGrid->Cells(7, i + 1), a.uFlags ? "  " : " ") << i;
        }
        if (c.iEdited > 0) {
            EXPECT_EQ(list.BaseGrid->Row(), c.iEdited);
            EXPECT_EQ(std::stod(list.BaseGrid->Cells(2, c.iEdited)), 21.0);
            EXPECT_EQ(list.BaseGrid->Cells(7, c.iEdited), " ") << "an edited alarm starts untriggered";
        }
        for (int i = 0; i < g_pAlarm->m_aAlarms.GetSize(); i++)
            if (i + 1 != c.iEdited) {
                EXPECT_NE(g_pAlarm->m_aAlarms.GetAt(i).fPriceHigh, 21.0f) << i;
            }
    }
    g_hMainFrame = hFrame;
}

// "删除" removes the alarm it named, and nothing when the list changed under the question;
// "清空列表" asks once and empties the list.
TEST_F(AlarmFormsTest, DeleteRemovesOnlyTheNamedAlarm)
{
    for (WORD w : {3, 4, 5})
        g_pAlarm->m_aAlarms.Add(Alarm(w, 10.0f));
    TAlartfm list(nullptr, *m_pTerminal);
    list.BaseGrid->SetRow(2);
    std::vector<std::string> asked;
    auto old = SetMessageBoxRecorder([&](HWND, const std::string& s, const std::string&, UINT) {
        asked.push_back(s);
        if (asked.size() == 1)
            g_pAlarm->RemoveItem(0, 0); // the quote check's world moves on meanwhile
        return IDYES;
    });
    list.BEraiseClick(nullptr);
    const NameTableRow* p4 = GetNameRow(STKPTR(0, 0, 4));
    ASSERT_NE(p4, nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "删除 " + GbkToUtf8(std::string(p4->m_szName)) + " ？  ");
    ASSERT_EQ(g_pAlarm->m_aAlarms.GetSize(), 2) << "the row now holds another alarm";
    EXPECT_EQ(g_pAlarm->m_aAlarms.GetAt(1).stkStock, STKPTR(0, 0, 5));

    list.BaseGrid->SetRow(1);
    list.BEraiseClick(nullptr);
    ASSERT_EQ(g_pAlarm->m_aAlarms.GetSize(), 1);
    EXPECT_EQ(g_pAlarm->m_aAlarms.GetAt(0).stkStock, STKPTR(0, 0, 5));

    list.BRemoveAllClick(nullptr);
    SetMessageBoxRecorder(old);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2], "删除全部项目？  ");
    EXPECT_EQ(g_pAlarm->m_aAlarms.GetSize(), 0);
    EXPECT_EQ(list.BaseGrid->RowCount(), 2);
}

// The alarm the question named is deleted even when it triggered while the question was open:
// its trigger state is no other alarm.
TEST_F(AlarmFormsTest, DeleteTakesTheNamedAlarmThatTriggeredMeanwhile)
{
    for (WORD w : {3, 4, 5})
        g_pAlarm->m_aAlarms.Add(Alarm(w, 10.0f));
    TAlartfm list(nullptr, *m_pTerminal);
    list.BaseGrid->SetRow(2);
    auto old = SetMessageBoxRecorder([&](HWND, const std::string&, const std::string&, UINT) {
        // What the quote check does to alarm 4 while the box is up.
        AlarmData& a = g_pAlarm->m_aAlarms.GetAt(1);
        a.uFlags = AF_PRICE_HIGH;
        GetLocalTime(&a.tmTrigger);
        return IDYES;
    });
    list.BEraiseClick(nullptr);
    SetMessageBoxRecorder(old);
    ASSERT_EQ(g_pAlarm->m_aAlarms.GetSize(), 2);
    EXPECT_EQ(g_pAlarm->m_aAlarms.GetAt(0).stkStock, STKPTR(0, 0, 3));
    EXPECT_EQ(g_pAlarm->m_aAlarms.GetAt(1).stkStock, STKPTR(0, 0, 5));
}

// New name tables while the question is up (a new trading day) move the alarms' instruments
// to other rows: Yes deletes the alarm of the instrument named, at its new row; when that
// instrument left the tables its alarm went with it, and the alarm of the instrument that now
// has its old row stays.
TEST_F(AlarmFormsTest, DeleteFollowsTheNamedInstrumentWhenTheRowsMove)
{
    struct CASE {
        const char* szName;
        int iGone;                      // MoveMarketZero's argument
        std::vector<std::string> want;  // the codes of the alarms left
    } cases[] = {
        {"a listing in front", -1, {"000003", "000005"}},
        {"the named one left", 4, {"000003", "000005"}},
    };
    const CMarketZeroRows original;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szName);
        original.Restore();
        g_pAlarm->m_aAlarms.RemoveAll();
        for (WORD w : {3, 4, 5})
            g_pAlarm->m_aAlarms.Add(Alarm(w, 10.0f));
        TAlartfm list(nullptr, *m_pTerminal);
        list.BaseGrid->SetRow(2);
        auto old = SetMessageBoxRecorder([&](HWND, const std::string&, const std::string&, UINT) {
            MoveMarketZero(c.iGone);
            return IDYES;
        });
        list.BEraiseClick(nullptr);
        SetMessageBoxRecorder(old);
        std::vector<std::string> got;
        for (int i = 0; i < g_pAlarm->m_aAlarms.GetSize(); i++) {
            const NameTableRow* pRow = GetNameRow(g_pAlarm->m_aAlarms.GetAt(i).stkStock);
            got.push_back(pRow ? std::string(pRow->m_szCode) : "?");
        }
        EXPECT_EQ(got, c.want);
    }
}

// The triggered window lists fired alarms newest first with time, price and reason; both
// price limits at once read as the upper one; with none, one empty row that "查看走势" ignores.
TEST_F(AlarmFormsTest, TriggeredWindowShowsReasons)
{
    TAlarmWin win(*m_pTerminal);
    EXPECT_EQ(win.AlarmGrid->RowCount(), 2);
    win.Show();
    win.AlarmGrid->SetRow(1);
    win.XPButton1Click(nullptr);
    EXPECT_TRUE(win.Visible()) << "nothing to show on an empty row";

    struct CASE {
        WORD wRow;
        uint32_t uFlags;
        const char* szReason;
    };
    const CASE cases[] = {
        {3, AF_PRICE_LOW | AF_PRICE_HIGH, "超过价格上限"},
        {4, AF_PRICE_LOW | AF_VOLUME, "低于价格下限"},
        {5, AF_TRADE_VOLUME | AF_AMOUNT, "高出单笔上限"},
        {6, AF_VOLUME, "成交量上限"},
        {7, AF_AMOUNT, "金额/持仓上限"},
    };
    g_pAlarm->m_aAlarms.Add(Alarm(2, 1.0f)); // untriggered: not listed
    for (const CASE& c : cases) {
        AlarmData a = Alarm(c.wRow, 1.0f, c.uFlags);
        a.tmTrigger = SYSTEMTIME {2026, 12, 6, 11, 9, 35, 59, 0};
        g_pAlarm->m_aAlarms.Add(a);
    }
    const NameTableRow* p3 = GetNameRow(STKPTR(0, 0, 3));
    ASSERT_NE(p3, nullptr);
    Real(0, 3).m_uLast = 1234 * p3->m_uPriceDivisor / 100;
    win.RefreshList();
    ASSERT_EQ(win.m_aRows.GetSize(), 5);
    for (int i = 0; i < 5; i++) {
        const CASE& c = cases[4 - i];
        SCOPED_TRACE(c.szReason);
        EXPECT_EQ(win.m_aRows.GetAt(i), STKPTR(0, 0, c.wRow));
        EXPECT_EQ(GbkToUtf8(win.AlarmGrid->Cells(3, i + 1)), c.szReason);
        EXPECT_EQ(win.AlarmGrid->Cells(1, i + 1), "2026-12-11 09:35");
    }
    char szPrice[32];
    std::snprintf(szPrice, sizeof szPrice, "%.*f", int(p3->m_byDecimals),
                  double(Real(0, 3).m_uLast) / p3->m_uPriceDivisor);
    EXPECT_EQ(win.AlarmGrid->Cells(2, 5), szPrice);
    EXPECT_EQ(win.AlarmGrid->Cells(0, 5), std::string(p3->m_szName));
    SaveShot(&win, "alarm-triggered.png");

    TAlartfm list(nullptr, *m_pTerminal);
    list.Show();
    SaveShot(&list, "alarm-list.png");
    // The state marks differ between a fired and a waiting alarm.
    const QImage img = list.BaseGrid->Widget()->grab().toImage();
    const RECT r1 = list.BaseGrid->CellRect(7, 1), r2 = list.BaseGrid->CellRect(7, 2);
    ASSERT_GT(r2.bottom, r2.top);
    EXPECT_NE(img.pixelColor(r1.left + 10, r1.top + 5), img.pixelColor(r2.left + 10, r2.top + 5));
}

// An open triggered window shows its times in the zone chosen at once, not when reopened.
TEST_F(AlarmFormsTest, AnOpenTriggeredWindowTakesTheZoneChosen)
{
    Frame();
    TwoZones(-8);
    AlarmData a = Alarm(3, 1.0f, AF_PRICE_HIGH);
    a.tmTrigger = SYSTEMTIME {2026, 12, 6, 11, 9, 35, 59, 0};
    g_pAlarm->m_aAlarms.Add(a);
    ShowTriggeredAlarms(*m_pTerminal);
    ASSERT_EQ(g_pAlarmWin->AlarmGrid->Cells(1, 1), "2026-12-11 09:35");
    ChooseZone(1);
    EXPECT_EQ(g_pAlarmWin->AlarmGrid->Cells(1, 1), "2026-12-11 01:35");
    ChooseZone(0);
    EXPECT_EQ(g_pAlarmWin->AlarmGrid->Cells(1, 1), "2026-12-11 09:35");
}

// A sound output whose play lasts until cancelled.
class CHeldOut : public CSoundOut {
public:
    bool PlayBlocking(const std::string&) override
    {
        std::unique_lock<std::mutex> lock(m_m);
        m_cv.wait(lock, [this] { return m_bCancel; });
        m_bCancel = false;
        return true;
    }
    bool Tone(DWORD, DWORD) override { return PlayBlocking(""); }
    void Cancel() override
    {
        std::lock_guard<std::mutex> lock(m_m);
        m_bCancel = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_m;
    std::condition_variable m_cv;
    bool m_bCancel = false;
};

// "中止声音" drops every queued sound of the alarm object.
TEST_F(AlarmFormsTest, StopSoundEmptiesTheQueues)
{
    delete g_pAlarm;
    auto* pStore = new TAlarmStore(nullptr, std::make_unique<CHeldOut>(), [] { return DWORD(0); });
    g_pAlarm = pStore;
    ASSERT_NE(pStore->Sound(), nullptr);
    ASSERT_TRUE(pStore->Sound()->Queue("a.wav"));
    ASSERT_TRUE(pStore->Sound()->Queue("b.wav"));
    EXPECT_GT(pStore->Sound()->Pending(), 0);
    TAlarmWin win(*m_pTerminal);
    win.XPButton4Click(nullptr);
    EXPECT_EQ(pStore->Sound()->Pending(), 0);
}

// The main window's commands open the registered windows, once each, and an alarm firing
// brings up the triggered list.
TEST_F(AlarmFormsTest, MainWindowOpensTheWindows)
{
    TMFrame& f = Frame();
    TMFrameAccess::m_Terminal(f).Settings.bAlarmsOn = true;
    f.MirrorSettings();
    TMFrameAccess::S1(f)->Click();
    ASSERT_NE(g_pAlartfm, nullptr);
    EXPECT_TRUE(g_pAlartfm->Visible());
    EXPECT_EQ(g_pPlainAlarmList, nullptr);
    TAlartfm* pFirst = g_pAlartfm;
    TMFrameAccess::S1(f)->Click();
    EXPECT_EQ(g_pAlartfm, pFirst);
    g_pAlarm->m_aAlarms.Add(Alarm(3, 1.0f, AF_PRICE_HIGH));
    SendMessage(f.Handle(), UM_ALARM_SHOW, 0, 0);
    ASSERT_NE(g_pAlarmWin, nullptr);
    EXPECT_TRUE(g_pAlarmWin->Visible());
    EXPECT_EQ(g_pAlarmWin->m_aRows.GetSize(), 1);
    EXPECT_EQ(g_pAlartfm->BaseGrid->Cells(7, 1), "  ");
    g_pAlarmWin->XPButton2Click(nullptr);
    EXPECT_FALSE(g_pAlarmWin->Visible());
}

// A trigger shows in the visible alarm windows at once, the pop-up switch on or off; with the
// windows hidden only the switch opens them.
TEST_F(AlarmFormsTest, ATriggerRefreshesTheVisibleWindowsWhateverThePopUpSwitch)
{
    Frame();
    CTempFolder tmp;
    delete g_pAlarm;
    auto* pStore = new TAlarmStore(tmp.Program().c_str(), nullptr, [] { return DWORD(0); });
    g_pAlarm = pStore;
    pStore->m_bPopup = 0;
    const STKPTR s(0, 0, 3);
    RealDataRecord& real = g_apMarkets[0]->m_pRealData[3];
    real.m_uLast = 100000;
    auto fire = [&] {
        AlarmData a = Alarm(3, 0.5f);
        ASSERT_GE(pStore->AddAlarm(&a), 0);
        pStore->CheckAlarms(s, &real);
    };
    ShowTriggeredAlarms(*m_pTerminal);
    ShowAlarmList(*m_pTerminal);
    ASSERT_TRUE(g_pAlarmWin->Visible() && g_pAlartfm->Visible());
    fire();
    EXPECT_EQ(g_pAlarmWin->m_aRows.GetSize(), 1);
    EXPECT_EQ(g_pAlartfm->BaseGrid->Cells(7, 1), "  ");

    g_pAlarmWin->Hide();
    g_pAlartfm->Hide();
    fire();
    ProcessMessages();
    EXPECT_FALSE(g_pAlarmWin->Visible()) << "the pop-up switch is off";
    pStore->m_bPopup = 1;
    fire();
    ProcessMessages();
    EXPECT_TRUE(g_pAlarmWin->Visible());
    EXPECT_EQ(g_pAlarmWin->m_aRows.GetSize(), 3);
    delete pStore; // while its folder is there
    g_pAlarm = nullptr;
}

// What the list changes reaches the user's alarm file at once: a cancelled "修改" writes
// nothing, a confirmed one writes the file once; "清空列表" empties the file.
TEST_F(AlarmFormsTest, ListChangesAreSaved)
{
    delete g_pAlarm;
    g_pAlarm = new TAlarmStore(nullptr, nullptr, [] { return DWORD(0); });
    AlarmData a = Alarm(3, 10.0f);
    g_pAlarm->AddAlarm(&a);
    g_pAlarm->AddAlarm(&a);
    g_pAlarm->m_aAlarms.GetAt(0).uFlags = AF_PRICE_HIGH;
    TAlartfm list(nullptr, *m_pTerminal);
    list.BaseGrid->SetRow(1);
    AnswerEditor(list, [](TModifyAlert& e) {
        e.Edit[0]->SetText("12");
        Confirm(e);
    });
    list.BModifyClick(nullptr);
    {
        TAlarmStore reread(nullptr, nullptr, [] { return DWORD(0); });
        ASSERT_EQ(reread.m_aAlarms.GetSize(), 2);
        EXPECT_EQ(reread.m_aAlarms.GetAt(0).fPriceHigh, 12.0f);
    }
    CMsgBoxRecorder yes(IDYES);
    list.BRemoveAllClick(nullptr);
    TAlarmStore reread(nullptr, nullptr, [] { return DWORD(0); });
    EXPECT_EQ(reread.m_aAlarms.GetSize(), 0);
}

// Saves counted where the alarm file cannot be written (a folder of its name): an attempt is
// reported once and leaves the list as the file holds it.
TEST_F(AlarmFormsTest, ModifySavesOnceAndCancelNotAtAll)
{
    CTempFolder tmp;
    delete g_pAlarm;
    auto* pStore = new TAlarmStore(tmp.Program().c_str(), nullptr, [] { return DWORD(0); });
    g_pAlarm = pStore;
    pStore->m_aAlarms.Add(Alarm(3, 10.0f));
    pStore->m_aAlarms.Add(Alarm(4, 20.0f));
    ASSERT_TRUE(std::filesystem::create_directory(tmp.Native("ALARM.SET")));
    int nSaves = 0;
    pStore->m_fnSaveFailed = [&nSaves](const std::string& s) { nSaves += s.find("ALARM.SET") != std::string::npos; };
    TAlartfm list(nullptr, *m_pTerminal);
    for (bool bOk : {false, true}) {
        SCOPED_TRACE(bOk ? "OK" : "cancel");
        nSaves = 0;
        list.BaseGrid->SetRow(2);
        AnswerEditor(list, [bOk](TModifyAlert& e) {
            e.Edit[0]->SetText("22");
            if (bOk)
                Confirm(e);
            else
                PressDialogButton(e, e.Button2);
        });
        list.BModifyClick(nullptr);
        EXPECT_EQ(nSaves, bOk ? 1 : 0);
        // Not kept either way: the file did not take the change.
        EXPECT_EQ(pStore->m_aAlarms.GetAt(1).fPriceHigh, 20.0f);
    }
    std::filesystem::remove(tmp.Native("ALARM.SET"));
    pStore->m_fnSaveFailed = nullptr;
    delete pStore; // while its folder is there
    g_pAlarm = nullptr;
}

// The menu's "工具栏(&T)" hides and shows the tool bar, whose buttons show their captions;
// Escape in the grid hides the window.
TEST_F(AlarmFormsTest, MenuAndKeysOfTheList)
{
    TAlartfm list(nullptr, *m_pTerminal);
    list.Show();
    ASSERT_NE(list.Menu(), nullptr);
    EXPECT_TRUE(list.N8->Checked());
    const QImage bar = list.ToolBar1->Widget()->grab().toImage();
    const QRect rcAdd(0, 0, list.ToolBar1->ButtonWidth(), bar.height());
    int nDark = 0;
    for (int y = rcAdd.top(); y <= rcAdd.bottom(); y++)
        for (int x = rcAdd.left() + 2; x < rcAdd.right() - 2; x++)
            nDark += bar.pixelColor(x, y).lightness() < 80;
    EXPECT_GT(nDark, 10) << "the caption 添加 is drawn";
    list.N8->Click();
    EXPECT_FALSE(list.N8->Checked());
    EXPECT_FALSE(list.ToolBar1->Visible());
    list.N8->Click();
    EXPECT_TRUE(list.ToolBar1->Visible());
    PressKey(list.BaseGrid, Qt::Key_Escape);
    EXPECT_FALSE(list.Visible());
}

} // namespace

// A board's "加入预警" reaches the editor through the trading windows: OK gives the edited
// alarm back, Cancel leaves it as it was.
TEST_F(AlarmFormsTest, ViewsRunTheEditorThroughTheTradingWindows)
{
    const auto pfnEdit = Parts().m_pfnEditAlarm;
    ASSERT_NE(pfnEdit, nullptr);
    for (bool bOk : {true, false}) {
        AlarmData a = Alarm(2, NAN);
        std::string sLabel;
        BYTE bModal = 0;
        Soon([&] {
            ASSERT_NE(g_pModifyAlert, nullptr);
            sLabel = g_pModifyAlert->Label5->Caption();
            bModal = g_bModalDialog;
            g_pModifyAlert->CheckBox[3]->SetChecked(true);
            g_pModifyAlert->Edit[3]->SetText("5000");
            PressDialogButton(*g_pModifyAlert, bOk ? g_pModifyAlert->Button1 : g_pModifyAlert->Button2);
        });
        EXPECT_EQ(pfnEdit(nullptr, &a, GBK("澜江石化(000002)")), bOk);
        EXPECT_EQ(sLabel, GBK("澜江石化(000002)"));
        EXPECT_EQ(bModal, 1);
        EXPECT_EQ(g_bModalDialog, 0);
        EXPECT_EQ(g_pModifyAlert, nullptr);
        if (bOk) {
            EXPECT_EQ(a.fVolume, 5000.0f);
        } else {
            EXPECT_TRUE(std::isnan(a.fVolume));
        }
        EXPECT_EQ(a.stkStock, STKPTR(0, 0, 2));
    }
}

// "加入预警" from a view: a full list refuses with the list's own message before the editor
// opens; one place below the cap the editor runs and the alarm is taken.
TEST_F(AlarmFormsTest, ViewsAddStopsAtTheCapBeforeTheEditor)
{
    struct CASE {
        int nBefore;
        bool bEditor; // the editor opens
        int nAfter;
    } cases[] = {{100, false, 100}, {99, true, 100}, {0, true, 1}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.nBefore);
        g_pAlarm->m_aAlarms.RemoveAll();
        for (int i = 0; i < c.nBefore; i++)
            g_pAlarm->m_aAlarms.Add(Alarm(WORD(i % 5), 10.0f));
        std::string sLabel;
        bool bOpened = false;
        // An editor that opens is answered (cancelled where none should open).
        Soon([&] {
            if (!g_pModifyAlert)
                return;
            bOpened = true;
            sLabel = g_pModifyAlert->Label5->Caption();
            g_pModifyAlert->CheckBox[0]->SetChecked(true);
            g_pModifyAlert->Edit[0]->SetText("12");
            PressDialogButton(*g_pModifyAlert, c.bEditor ? g_pModifyAlert->Button1 : g_pModifyAlert->Button2);
        });
        CMsgBoxRecorder boxes;
        EXPECT_EQ(AddAlarmThroughEditor(nullptr, STKPTR(0, 0, 2)), c.bEditor);
        ProcessMessages(); // the answer's timer is spent either way
        EXPECT_EQ(bOpened, c.bEditor);
        EXPECT_EQ(g_pAlarm->m_aAlarms.GetSize(), c.nAfter);
        if (c.bEditor) {
            EXPECT_TRUE(boxes.m_aCalls.empty());
            EXPECT_EQ(sLabel, AlarmEditorCaption(STKPTR(0, 0, 2)));
            EXPECT_FALSE(sLabel.empty());
            EXPECT_EQ(g_pAlarm->m_aAlarms.GetAt(c.nAfter - 1).stkStock, STKPTR(0, 0, 2));
        } else {
            ASSERT_EQ(boxes.m_aCalls.size(), 1u);
            EXPECT_EQ(boxes.m_aCalls[0].sText, "报警项目个数已达到上限，无法添加。  ");
            EXPECT_EQ(boxes.m_aCalls[0].sCaption, "错误");
        }
    }
}

// New name tables of market 0 while the editor runs (the main window tells the alarm object
// as it does at a new trading day): a listing in front moves every row by one, or the
// instrument leaves. The edit goes to the instrument it was opened on, never to its old row.
TEST_F(AlarmFormsTest, TheEditorKeepsItsInstrumentWhenTheRowsMove)
{
    auto move = [](bool bLeave) { MoveMarketZero(bLeave ? 4 : -1); };
    struct CASE {
        const char* szName;
        bool bLeave;
        std::function<bool(TAlartfm&)> run; // the command that opens the editor
        std::vector<std::string> want; // the alarms afterwards: "code high"
    } cases[] = {
        {"modify", false, [](TAlartfm& l) { l.BaseGrid->SetRow(1); l.BModifyClick(nullptr); return true; },
         {"000004 21"}},
        {"modify, the instrument gone", true,
         [](TAlartfm& l) { l.BaseGrid->SetRow(1); l.BModifyClick(nullptr); return true; }, {}},
        {"add from the list", false, [](TAlartfm& l) { l.BAddClick(nullptr); return true; },
         {"000004 10", "000003 21"}},
        {"add from a view", false, [](TAlartfm&) { return AddAlarmThroughEditor(nullptr, STKPTR(0, 0, 3)); },
         {"000004 10", "000003 21"}},
        {"add from a view, the instrument gone", true,
         [](TAlartfm&) { return AddAlarmThroughEditor(nullptr, STKPTR(0, 0, 4)); }, {}},
    };
    const CMarketZeroRows original;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szName);
        original.Restore();
        g_pAlarm->m_aAlarms.RemoveAll();
        g_pAlarm->m_aAlarms.Add(Alarm(4, 10.0f));
        TAlartfm list(nullptr, *m_pTerminal);
        Soon([&] {
            ASSERT_NE(g_pModifyAlert, nullptr);
            move(c.bLeave);
            g_pModifyAlert->CheckBox[0]->SetChecked(true);
            g_pModifyAlert->Edit[0]->SetText("21");
            Confirm(*g_pModifyAlert);
        });
        {
            CMsgBoxRecorder boxes;
            c.run(list);
            ProcessMessages();
            // The edit that has no instrument left to go to is not dropped without a word.
            ASSERT_EQ(boxes.m_aCalls.size(), c.bLeave ? 1u : 0u);
            if (c.bLeave) {
                EXPECT_EQ(boxes.m_aCalls[0].sText, "该品种已不在行情列表中，预警未保存。  ");
                EXPECT_EQ(boxes.m_aCalls[0].sCaption, "提示");
            }
        }
        std::vector<std::string> got;
        for (int i = 0; i < g_pAlarm->m_aAlarms.GetSize(); i++) {
            const AlarmData& a = g_pAlarm->m_aAlarms.GetAt(i);
            const NameTableRow* pRow = GetNameRow(a.stkStock);
            got.push_back((pRow ? std::string(pRow->m_szCode) : "?") + " " + std::to_string(int(a.fPriceHigh)));
        }
        EXPECT_EQ(got, c.want);
    }
}

// The triggered-alarm window shown when the rows move lists again: "查看走势" opens the
// alarm's instrument, not its old row.
TEST_F(AlarmFormsTest, TheShownTriggeredWindowFollowsTheRows)
{
    delete g_pAlarm;
    auto* pStore = new TAlarmStore(nullptr, nullptr);
    g_pAlarm = pStore;
    AlarmData a = Alarm(4, 10.0f);
    ASSERT_EQ(pStore->AddAlarm(&a), 0);
    pStore->m_aAlarms.GetAt(0).uFlags = AF_PRICE_HIGH;
    ShowTriggeredAlarms(*m_pTerminal);
    ASSERT_NE(g_pAlarmWin, nullptr);
    ASSERT_EQ(g_pAlarmWin->m_aRows.GetSize(), 1);
    EXPECT_EQ(g_pAlarmWin->m_aRows.GetAt(0), STKPTR(0, 0, 4));
    MoveMarketZero();
    ASSERT_EQ(g_pAlarmWin->m_aRows.GetSize(), 1);
    EXPECT_EQ(g_pAlarmWin->m_aRows.GetAt(0), STKPTR(0, 0, 5));
    EXPECT_STREQ(GetNameRow(g_pAlarmWin->m_aRows.GetAt(0))->m_szCode, "000004");
    // Gone from the tables: no row to open.
    MoveMarketZero(5);
    EXPECT_EQ(g_pAlarmWin->m_aRows.GetSize(), 0);
}

// 报警时间 is the market's clock, the one every other view shows, not the computer's.
TEST_F(AlarmFormsTest, TheTriggerTimeIsTheMarketClock)
{
    CTempFolder tmp;
    delete g_pAlarm;
    auto* pStore = new TAlarmStore(tmp.Program().c_str(), nullptr, [] { return DWORD(0); });
    g_pAlarm = pStore;
    pStore->m_fnNotify = nullptr;
    // A market day no computer's clock shows now.
    g_apMarkets[0]->m_sToday = PackDateTime(2031, 3, 4, 10, 30);
    AlarmData a = Alarm(3, 0.5f);
    ASSERT_GE(pStore->AddAlarm(&a), 0);
    Real(0, 3).m_uLast = 100000;
    pStore->CheckAlarms(STKPTR(0, 0, 3), &Real(0, 3));
    TAlarmWin win(*m_pTerminal);
    ASSERT_EQ(win.m_aRows.GetSize(), 1);
    EXPECT_EQ(win.AlarmGrid->Cells(1, 1), "2031-03-04 10:30");
    delete pStore; // while its folder is there
    g_pAlarm = nullptr;
}

// The alarm windows open over the main window, wherever it is, and inside the screen.
TEST_F(AlarmFormsTest, AlarmWindowsOpenOverTheMainWindowInsideTheScreen)
{
    const QRect rcWork = QGuiApplication::primaryScreen()->availableGeometry();
    const QPoint ptWork = rcWork.center();
    struct CASE {
        const char* szName;
        QRect rcMain;
        bool bCentred; // room to centre on it
    };
    const CASE cases[] = {
        {"main window in the middle", QRect(ptWork.x() - 350, ptWork.y() - 250, 700, 500), true},
        {"main window off the top left", QRect(rcWork.left() - 300, rcWork.top() - 250, 500, 400), false},
        {"main window off the bottom right", QRect(rcWork.right() - 150, rcWork.bottom() - 100, 500, 400), false},
    };
    TMFrame& f = Frame();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.szName);
        DestroyAlarmWindows();
        f.SetBounds(c.rcMain.left(), c.rcMain.top(), c.rcMain.width(), c.rcMain.height());
        const QRect rcMain(f.Left(), f.Top(), f.Width(), f.Height());
        ShowAlarmList(*m_pTerminal);
        ShowTriggeredAlarms(*m_pTerminal);
        for (TForm* pForm : {static_cast<TForm*>(g_pAlartfm), static_cast<TForm*>(g_pAlarmWin)}) {
            ASSERT_NE(pForm, nullptr);
            ASSERT_TRUE(pForm->Visible());
            const QRect rc(pForm->Left(), pForm->Top(), pForm->Width(), pForm->Height());
            EXPECT_TRUE(rcWork.contains(rc)) << rc.x() << "," << rc.y() << " " << rc.width() << "x" << rc.height();
            if (c.bCentred) {
                EXPECT_LE(std::abs(rc.center().x() - rcMain.center().x()), 1);
                EXPECT_LE(std::abs(rc.center().y() - rcMain.center().y()), 1);
            }
        }
    }
}

// A sound the system cannot play (no sound device) is told once, at the alarm object's tick,
// however many fail.
TEST_F(AlarmFormsTest, ASoundThatCannotPlayIsToldOnce)
{
    const std::string sOldDevice = GetSoundDevice();
    SoundRecorder fnOld = SetSoundRecorder({});
    SetSoundDevice("telvaro-no-such-device");
    std::unique_ptr<TAlarm> pAlarm(CreateAlarm(*m_pTerminal));
    auto* pStore = dynamic_cast<TAlarmStore*>(pAlarm.get());
    ASSERT_NE(pStore, nullptr);
    ASSERT_NE(pStore->Sound(), nullptr);
    pStore->m_fnNotify = nullptr;
    AlarmData a = Alarm(3, 0.5f);
    ASSERT_GE(pStore->AddAlarm(&a), 0);
    Real(0, 3).m_uLast = 100000;
    CMsgBoxRecorder boxes;
    pStore->CheckAlarms(STKPTR(0, 0, 3), &Real(0, 3));
    // The tone and the default sound, three times each: the first that fails is told.
    for (int i = 0; i < 1000 && boxes.m_aCalls.empty(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pAlarm->OnTimer();
    }
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_NE(boxes.m_aCalls[0].sText.find("预警声音无法播放"), std::string::npos) << boxes.m_aCalls[0].sText;
    EXPECT_EQ(boxes.m_aCalls[0].sCaption, "提示");
    for (int i = 0; i < 1000 && pStore->Sound()->Pending() > 3; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pAlarm->OnTimer();
    }
    EXPECT_LE(pStore->Sound()->Pending(), 3);
    pAlarm->OnTimer();
    EXPECT_EQ(boxes.m_aCalls.size(), 1u) << "told once";
    pAlarm.reset();
    SetSoundDevice(sOldDevice);
    SetSoundRecorder(fnOld);
}
