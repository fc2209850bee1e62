/*
 * Tests the dialog that orders and ticks the chart periods, the dialog that edits the hot keys,
 * and the hot key help box. The fixture points the user path at a scratch folder and sets known
 * tables, so a test can compare three things after a dialog closes: the controls, the tables in
 * memory and the saved INI files. Dialogs are either built directly and driven through their
 * controls, or opened by their Show function with g_fnRunShellDialog standing in for the user.
 * Message boxes are caught by a recorder that supplies the answer and keeps the text. The tables
 * are globals of the process, so the fixture must save them before a test and restore them after
 * it.
 */
#include "client/shell/KeyDialogs.h"

#include "DialogShot.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"
#include "support/FormInput.h"
#include "support/MsgBoxRecorder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Shows the form when hidden and saves its picture; true when saved.
bool ShownShot(TForm& form, const char* szName)
{
    if (!form.Visible())
        form.Show();
    // A null picture means the shot failed, so callers can wrap the call in EXPECT_TRUE.
    return !SaveDialogShot(&form, (std::string(szName) + ".png").c_str()).isNull();
}

// The user folder in a scratch folder; the period order and the hot keys of the process
// are put back afterwards.
class KeyDialogsTest : public ::testing::Test {
protected:
    // The globals are copied before anything is changed. The user path is switched before
    // LoadHotKeys, so the hot keys are loaded with the scratch folder in force.
    void SetUp() override
    {
        std::memcpy(m_szSavedPath, g_szUserPath, sizeof m_szSavedPath);
        std::memcpy(m_abSavedOrder, g_abCycleOrder, sizeof m_abSavedOrder);
        std::memcpy(m_abSavedShown, g_abCycleShown, sizeof m_abSavedShown);
        std::memcpy(m_aSavedKeys, HotKeyTable, sizeof m_aSavedKeys);
        std::snprintf(g_szUserPath, sizeof g_szUserPath, "%s", m_tmp.Program().c_str());
        TUtilData::LoadHotKeys();
        // The starting point the tests count from: position i holds period code i and is ticked.
        for (int i = 0; i < CYC_COUNT; i++) {
            g_abCycleOrder[i] = BYTE(i);
            g_abCycleShown[i] = 1;
        }
    }
    // Runs even after a failed ASSERT, so it must cope with a test that stopped halfway.
    void TearDown() override
    {
        // The hooks set by the tests capture locals by reference, which are gone by now; a later
        // call through a hook left behind would use dead variables.
        g_fnRunShellDialog = nullptr;
        // A help box is still open here only if its test ended before closing it.
        if (HotkeyHelpBox())
            delete HotkeyHelpBox();
        std::memcpy(g_szUserPath, m_szSavedPath, sizeof m_szSavedPath);
        std::memcpy(g_abCycleOrder, m_abSavedOrder, sizeof m_abSavedOrder);
        std::memcpy(g_abCycleShown, m_abSavedShown, sizeof m_abSavedShown);
        std::memcpy(HotKeyTable, m_aSavedKeys, sizeof m_aSavedKeys);
    }

    std::string UserFile(const char* szName) const { return m_tmp.Program(szName); }
    std::string SavedCycleOrder() const
    {
        char sz[512] = {};
        GetPrivateProfileString("Parameter", "CycleOrder", "<none>", sz, sizeof sz, UserFile("SETTING.INI").c_str());
        return sz;
    }
    std::string SavedKey(int iCommand) const
    {
        char szKey[16], sz[256] = {};
        std::snprintf(szKey, sizeof szKey, "h%d", iCommand);
        GetPrivateProfileString("HotKey", szKey, "<none>", sz, sizeof sz, UserFile("HotKey.ini").c_str());
        return sz;
    }
    // One string for each row: its text in UTF-8, to match the literals in the tests, then "+"
    // when ticked or "-" when not. One comparison thus checks order and ticks together.
    static std::vector<std::string> ListItems(TCycleOrder& d)
    {
        std::vector<std::string> items;
        for (int i = 0; i < d.XPCheckListBox1->Count(); i++)
            items.push_back(GbkToUtf8(d.XPCheckListBox1->Items()->Get(i)) + (d.XPCheckListBox1->Checked(i) ? "+" : "-"));
        return items;
    }

    CTempFolder m_tmp;
    // The copies have the size of the globals they hold, because SetUp and TearDown copy by the
    // size of these members.
    char m_szSavedPath[sizeof g_szUserPath];
    BYTE m_abSavedOrder[CYC_COUNT];
    BYTE m_abSavedShown[CYC_COUNT];
    HotKeyEntry m_aSavedKeys[HOTKEY_SLOTS];
};

// Commands count from 1 and slots from 0, so command 5 is slot 4; 0 must not be passed. The
// reference is into the live table and shows later changes, so a test that needs the old state has
// to copy the entry.
const HotKeyEntry& Entry(int iCommand)
{
    return HotKeyTable[iCommand - 1];
}

} // namespace

TEST_F(KeyDialogsTest, PeriodListFollowsTheOrderAndSkipsUnknownCodes)
{
    // Code 20 is no known period and code 14 is left out, so fourteen of the fifteen positions can
    // be listed.
    const BYTE abOrder[CYC_COUNT] = {8, 0, 20, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13};
    std::memcpy(g_abCycleOrder, abOrder, sizeof abOrder);
    // The ticks go by position, not by code: position 1 holds code 0, so the second row is
    // unticked while code 1, further down, stays ticked.
    g_abCycleShown[1] = 0;
    TCycleOrder dialog(nullptr);
    const std::vector<std::string> items = ListItems(dialog);
    ASSERT_EQ(items.size(), 14u);
    EXPECT_EQ(items[0], "日线+");
    EXPECT_EQ(items[1], "闪电图-");
    EXPECT_EQ(items[2], "1分钟+"); // the position of code 20 is gone
    EXPECT_EQ(items[13], "120分钟+");
    EXPECT_TRUE(ShownShot(dialog, "CycleOrder"));

    // Saved, the lost position holds no period: code 14 (never listed) is not in the cycle.
    EXPECT_EQ(PressDialogButton(dialog, dialog.XPButton3), mrOk);
    // Saving closes the gap: code 1 stood at position 3, behind the unknown code, and now stands
    // at position 2. The codes after it move up by one as well.
    EXPECT_EQ(g_abCycleOrder[0], 8);
    EXPECT_EQ(g_abCycleOrder[2], 1);
    EXPECT_EQ(g_abCycleOrder[13], 13);
    // A value of CYC_COUNT or more marks a position without a period.
    EXPECT_GE(g_abCycleOrder[14], CYC_COUNT);
    EXPECT_EQ(g_abCycleShown[1], 0);
    // Fourteen periods in the file, the first two as listed.
    const std::string sSaved = SavedCycleOrder();
    // Thirteen commas separate fourteen entries, with none after the last.
    EXPECT_EQ(std::count(sSaved.begin(), sSaved.end(), ','), 13) << sSaved;
    // A rfind from position 0 that returns 0 means "starts with". The first character of each
    // entry is its tick: 1 for the first row, 0 for the unticked second, 1 for the third.
    EXPECT_EQ(sSaved.rfind("1D,0T,11,", 0), 0u) << sSaved;
}

TEST_F(KeyDialogsTest, MovingSelectedPeriodsStepsOverTheUnselected)
{
    // A selected row changes places with an unselected neighbour only. For the block of two down,
    // row 1 has to move first: A B C becomes A C B, then C A B. Starting with row 0 would find the
    // selected row 1 in its way.
    struct {
        const char* szWhat;
        std::vector<int> aSelected;
        bool bUp;
        std::vector<std::string> aFirstFour;
    } cases[] = {
        {"one up", {2}, true, {"闪电图+", "3分钟+", "1分钟+", "任意分+"}},
        {"top one stays, the next cannot pass it", {0, 1}, true, {"闪电图+", "1分钟+", "3分钟+", "任意分+"}},
        {"two apart up", {1, 3}, true, {"1分钟+", "闪电图+", "任意分+", "3分钟+"}},
        {"one down", {0}, false, {"1分钟+", "闪电图+", "3分钟+", "任意分+"}},
        {"block of two down", {0, 1}, false, {"3分钟+", "闪电图+", "1分钟+", "任意分+"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szWhat);
        g_abCycleShown[0] = 1;
        // OK is never pressed here, so the tables stay as they were and each case starts from the
        // same list.
        TCycleOrder dialog(nullptr);
        for (int i : c.aSelected)
            dialog.XPCheckListBox1->SetSelected(i, true);
        c.bUp ? dialog.XPButton1Click() : dialog.XPButton2Click();
        std::vector<std::string> items = ListItems(dialog);
        // The moves touch only the first four rows, so the rest is cut off before comparing.
        items.resize(4);
        EXPECT_EQ(items, c.aFirstFour);
        // The moved items stay selected.
        EXPECT_EQ(dialog.XPCheckListBox1->SelCount(), int(c.aSelected.size()));
    }
    // Ticks travel with their items.
    g_abCycleShown[0] = 0;
    // The unticked first row is moved down one; its missing tick must arrive at row 1 and not stay
    // behind at row 0.
    TCycleOrder dialog(nullptr);
    dialog.XPCheckListBox1->SetSelected(0, true);
    dialog.XPButton2Click();
    EXPECT_EQ(ListItems(dialog)[1], "闪电图-");
    EXPECT_EQ(ListItems(dialog)[0], "1分钟+");
}

TEST_F(KeyDialogsTest, FewerThanTwoTickedIsRefusedAndChangesNothing)
{
    CMsgBoxRecorder boxes(IDOK);
    // The hook receives the form that ShowCycleOrder made and plays the user; its return value
    // serves as the modal result. The cast relies on the form being a TCycleOrder.
    g_fnRunShellDialog = [&](TForm& form) {
        auto& d = static_cast<TCycleOrder&>(form);
        // A row is moved before the refusal, so the checks below also prove that a changed order
        // is dropped on cancel, not just the ticks.
        d.XPCheckListBox1->SetSelected(3, true);
        d.XPButton1Click();
        for (int i = 0; i < d.XPCheckListBox1->Count(); i++)
            d.XPCheckListBox1->SetChecked(i, i == 0);
        // OK is refused: a warning, the dialog stays.
        EXPECT_EQ(PressDialogButton(d, d.XPButton3), mrNone);
        EXPECT_EQ(boxes.m_aCalls.size(), 1u);
        // The user gives up.
        return PressDialogButton(d, d.XPButton4);
    };
    EXPECT_FALSE(ShowCycleOrder(nullptr));
    // Still one box: cancelling adds no message to the warning already given.
    ASSERT_EQ(boxes.m_aCalls.size(), 1u);
    EXPECT_EQ(boxes.m_aCalls[0].sText, "请至少勾选 2 种周期，以实现周期的循环。  ");
    EXPECT_EQ(boxes.m_aCalls[0].sCaption, "错误");
    EXPECT_EQ(boxes.m_aCalls[0].uType, UINT(MB_OK | MB_ICONWARNING | MB_TOPMOST));
    // Position and code are equal again only if neither the move nor the ticks reached the tables.
    for (int i = 0; i < CYC_COUNT; i++) {
        EXPECT_EQ(g_abCycleOrder[i], i);
        EXPECT_EQ(g_abCycleShown[i], 1);
    }
    EXPECT_EQ(SavedCycleOrder(), "<none>");

    // Two ticked are enough; the new order is in memory and in the file.
    g_fnRunShellDialog = [&](TForm& form) {
        auto& d = static_cast<TCycleOrder&>(form);
        // The selection follows the item, so eight clicks carry the same period from row 8 to row
        // 0. The order then begins 8, 0, 1.
        d.XPCheckListBox1->SetSelected(8, true);
        for (int i = 0; i < 8; i++)
            d.XPButton1Click();
        for (int i = 0; i < d.XPCheckListBox1->Count(); i++)
            d.XPCheckListBox1->SetChecked(i, i < 2);
        return PressDialogButton(d, d.XPButton3);
    };
    EXPECT_TRUE(ShowCycleOrder(nullptr));
    EXPECT_EQ(g_abCycleOrder[0], 8);
    EXPECT_EQ(g_abCycleOrder[1], 0);
    // Ticks by position again: rows 0 and 1 are ticked, row 2 is the first without.
    EXPECT_EQ(g_abCycleShown[1], 1);
    EXPECT_EQ(g_abCycleShown[2], 0);
    const std::string sSaved = SavedCycleOrder();
    EXPECT_NE(sSaved, "<none>");
    TUtilData::LoadCycleOrder();
    EXPECT_EQ(g_abCycleOrder[0], 8);
    EXPECT_EQ(g_abCycleShown[2], 0);
}

// A save that fails is told with the file's full path; the dialog stays open and the table in
// use is the one before, which the file still holds.
TEST_F(KeyDialogsTest, AFailedSaveIsToldAndTheTableBeforeStaysInUse)
{
    // Copies of the tables in use, compared byte by byte after both failed saves.
    BYTE abOrder[CYC_COUNT], abShown[CYC_COUNT];
    std::memcpy(abOrder, g_abCycleOrder, sizeof abOrder);
    std::memcpy(abShown, g_abCycleShown, sizeof abShown);
    HotKeyEntry aKeys[HOTKEY_SLOTS];
    std::memcpy(aKeys, HotKeyTable, sizeof aKeys);
    const struct {
        const char* szFile;
        const char* szWhat;
        std::function<int()> fnOk; // edits the dialog and presses OK: the modal result
    } aCases[] = {
        {"SETTING.INI", "周期循环次序", [] {
             // The order and one tick both change, so either table would show a wrong update. More
             // than two ticks remain, so the only message can be the one about the save.
             TCycleOrder d(nullptr);
             d.XPCheckListBox1->SetSelected(5, true);
             d.XPButton1Click();
             d.XPCheckListBox1->SetChecked(0, false);
             return PressDialogButton(d, d.XPButton3);
         }},
        {"HotKey.ini", "快捷键", [] {
             // The key text is already in its clean form, so no question about the format comes
             // before the save.
             TSetHotkeyDlg d(nullptr);
             d.XPStringGrid1->SetCells(1, Entry(5).m_uRow, "CTRL+SHIFT+Q");
             return PressDialogButton(d, d.XPButton1);
         }},
    };
    for (const auto& c : aCases) {
        SCOPED_TRACE(c.szFile);
        // A folder in the file's place: nothing can read it or write over it, whoever runs.
        std::filesystem::create_directories(m_tmp.Native(c.szFile) + "/keep");
        CMsgBoxRecorder boxes;
        // mrNone means that OK did not close the dialog.
        EXPECT_EQ(c.fnOk(), mrNone);
        ASSERT_EQ(boxes.m_aCalls.size(), 1u);
        EXPECT_EQ(boxes.m_aCalls[0].sText, std::string(c.szWhat) + "无法保存：" + GbkToUtf8(ShownPath(UserFile(c.szFile).c_str())) +
                                               "\n请检查用户目录是否可写、磁盘是否已满。  ");
        EXPECT_EQ(boxes.m_aCalls[0].sCaption, "错误");
    }
    EXPECT_EQ(std::memcmp(g_abCycleOrder, abOrder, sizeof abOrder), 0);
    EXPECT_EQ(std::memcmp(g_abCycleShown, abShown, sizeof abShown), 0);
    EXPECT_EQ(std::memcmp(HotKeyTable, aKeys, sizeof aKeys), 0);
}

TEST_F(KeyDialogsTest, HotKeyGridShowsNamesAndKeysByRow)
{
    TSetHotkeyDlg dialog(nullptr);
    EXPECT_EQ(dialog.XPStringGrid1->RowCount(), HOTKEY_COMMANDS);
    // A command's row comes from its m_uRow, not from its number, so the cells are looked up
    // through the entry.
    for (int c : {1, 2, 82}) {
        const HotKeyEntry& e = Entry(c);
        char sz[64];
        FormatHotkeyText(&e, sz, sizeof sz);
        EXPECT_EQ(dialog.XPStringGrid1->Cells(0, e.m_uRow), e.m_szName);
        EXPECT_EQ(dialog.XPStringGrid1->Cells(1, e.m_uRow), sz);
    }
    // A fixed name as an anchor: the loop above compares the grid only with the table it is filled
    // from.
    EXPECT_EQ(GbkToUtf8(dialog.XPStringGrid1->Cells(0, Entry(1).m_uRow)), "闪电图");
    EXPECT_TRUE(ShownShot(dialog, "SetHotkeyDlg"));
    // The change handler is called directly after the index is set; it swaps the grid for the help
    // text, and back again below.
    dialog.XPTabControl1->SetTabIndex(1);
    dialog.XPTabControl1Change();
    EXPECT_TRUE(dialog.XPMemo1->Visible());
    EXPECT_FALSE(dialog.XPStringGrid1->Visible());
    EXPECT_NE(GbkToUtf8(dialog.XPMemo1->Lines()->Text()).find("81+ENTER"), std::string::npos);
    EXPECT_TRUE(ShownShot(dialog, "SetHotkeyDlgHelp"));
    dialog.XPTabControl1->SetTabIndex(0);
    dialog.XPTabControl1Change();
    EXPECT_TRUE(dialog.XPStringGrid1->Visible());
}

TEST_F(KeyDialogsTest, KeyTextsAreCleanedOnlyWithConsent)
{
    const int iCommand = 5;
    // Only a text that differs by more than case is put to the user. "ctrl + a" has blanks to
    // remove and is asked about, while "ctrl+a" is merely put in capitals.
    struct {
        const char* szCell;
        int iAnswer;           // to the question, when asked
        bool bAsked;
        bool bSaved;
        const char* szKey;     // the cleaned text; in the table and the file afterwards (when saved)
    } cases[] = {
        {"ctrl + a", IDYES, true, true, "CTRL+A"},
        {"ctrl+a", IDYES, false, true, "CTRL+A"},  // differs only in case: passes silently
        {"CTRL+A", IDYES, false, true, "CTRL+A"},
        {"", IDYES, false, true, ""},               // no key
        {"shift+f12", IDYES, false, true, "SHIFT+F12"},
        {"81 + enter", IDYES, true, true, "81+ENTER"},
        {"ctrl + a", IDNO, true, false, "CTRL+A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szCell);
        TUtilData::LoadHotKeys();
        // A copy, since Entry returns a reference into the table that OK may change.
        const HotKeyEntry before = Entry(iCommand);
        // The file of the case before is removed, so a file found afterwards was written by this
        // case.
        DeleteFile(UserFile("HotKey.ini").c_str());
        CMsgBoxRecorder boxes(c.iAnswer);
        TSetHotkeyDlg dialog(nullptr);
        const int iRow = Entry(iCommand).m_uRow;
        dialog.XPStringGrid1->SetCells(1, iRow, c.szCell);
        const int iResult = PressDialogButton(dialog, dialog.XPButton1);
        ASSERT_EQ(boxes.m_aCalls.size(), c.bAsked ? 1u : 0u);
        if (c.bAsked) {
            const std::string sName = GbkToUtf8(Entry(iCommand).m_szName);
            // The question quotes the cell exactly as typed and the cleaned text it proposes.
            EXPECT_EQ(boxes.m_aCalls[0].sText, "“" + sName + "”的快捷键“" + c.szCell +
                                                   "”格式不正确。点击“是”将其设置为“" + c.szKey +
                                                   "”，点击“否”手工修改。");
            EXPECT_EQ(boxes.m_aCalls[0].uType, UINT(MB_YESNO | MB_ICONQUESTION | MB_TOPMOST));
        }
        if (c.bSaved) {
            EXPECT_EQ(iResult, mrOk);
            char sz[64];
            FormatHotkeyText(&Entry(iCommand), sz, sizeof sz);
            EXPECT_STREQ(sz, c.szKey);
            EXPECT_EQ(SavedKey(iCommand), c.szKey);
            // Compared without regard to case, so a cell that still shows "ctrl+a" passes although
            // the saved key is "CTRL+A".
            EXPECT_EQ(GbkStrICmp(dialog.XPStringGrid1->Cells(1, iRow).c_str(), c.szKey), 0);
        } else {
            // "No": the dialog stays, the cell and the table as they were.
            EXPECT_EQ(iResult, mrNone);
            EXPECT_EQ(dialog.XPStringGrid1->Cells(1, iRow), c.szCell);
            EXPECT_EQ(std::memcmp(&Entry(iCommand), &before, sizeof before), 0);
            EXPECT_FALSE(FileExists(UserFile("HotKey.ini").c_str()));
        }
    }
}

TEST_F(KeyDialogsTest, CancelledHotKeyDialogLeavesTheTable)
{
    CMsgBoxRecorder boxes(IDYES);
    HotKeyEntry aBefore[HOTKEY_SLOTS];
    std::memcpy(aBefore, HotKeyTable, sizeof aBefore);
    g_fnRunShellDialog = [&](TForm& form) {
        auto& d = static_cast<TSetHotkeyDlg&>(form);
        // The first answer cleans one cell; "No" to the second keeps the dialog open.
        boxes.QueueAnswer(IDYES);
        boxes.QueueAnswer(IDNO);
        // Both texts contain blanks, so each raises its own question, command 1 first.
        d.XPStringGrid1->SetCells(1, Entry(1).m_uRow, "alt + x");
        d.XPStringGrid1->SetCells(1, Entry(2).m_uRow, "ctrl +b");
        EXPECT_EQ(PressDialogButton(d, d.XPButton1), mrNone);
        // The text accepted with the first answer stays in the cell although OK as a whole was
        // refused. The table is untouched even so, as the comparison after the cancel shows.
        EXPECT_EQ(d.XPStringGrid1->Cells(1, Entry(1).m_uRow), "ALT+X");
        return PressDialogButton(d, d.XPButton2);
    };
    EXPECT_FALSE(ShowSetHotkeyDlg(nullptr));
    EXPECT_EQ(boxes.m_aCalls.size(), 2u);
    EXPECT_EQ(std::memcmp(HotKeyTable, aBefore, sizeof aBefore), 0);
    EXPECT_FALSE(FileExists(UserFile("HotKey.ini").c_str()));
}

// The grid's editor stays on the current cell: Down from the editor and clicks on other cells
// take it there with that cell's text, so what is typed lands in the cell under it and every
// other key stays as it was, in the grid and in the saved table.
TEST_F(KeyDialogsTest, HotKeyGridEditsOnlyTheCellUnderTheEditor)
{
    TSetHotkeyDlg dialog(nullptr);
    TXPStringGrid* g = dialog.XPStringGrid1;
    // Finds a row by its shown name, so the test does not depend on row numbers; -1 when no row
    // has it.
    auto RowOf = [&](const char* szName) {
        for (int r = 0; r < g->RowCount(); r++)
            if (GbkToUtf8(g->Cells(0, r)) == szName)
                return r;
        return -1;
    };
    const int iNews = RowOf("新闻资讯");
    const int iFull = RowOf("全屏");
    ASSERT_GE(iNews, 0);
    // The rows must lie well apart: the Down after typing has to land on a row that is neither of
    // the two edited ones.
    ASSERT_GT(iFull, iNews + 5);
    // The expected key column. Only the two retyped rows are changed in it later, so comparing
    // every row reveals a text that landed in the wrong cell.
    std::vector<std::string> aKeys;
    for (int r = 0; r < g->RowCount(); r++)
        aKeys.push_back(g->Cells(1, r));

    dialog.Show();
    // Messages are run after showing and again after focusing, so that both have taken effect
    // before the editor is looked up and keys are sent.
    ProcessMessages();
    g->SetFocus();
    ProcessMessages();
    QLineEdit* pEditor = g->Widget()->findChild<QLineEdit*>();
    ASSERT_NE(pEditor, nullptr);
    // Keys go where the window system sends them: to the widget with the focus.
    auto Key = [](int iKey, const QString& sText = QString()) {
        // Looked up anew for each key, because a key may move the focus. The release goes to the
        // widget that got the press.
        QWidget* pFocus = QApplication::focusWidget();
        ASSERT_NE(pFocus, nullptr);
        QKeyEvent press(QEvent::KeyPress, iKey, Qt::NoModifier, sText);
        QApplication::sendEvent(pFocus, &press);
        QKeyEvent release(QEvent::KeyRelease, iKey, Qt::NoModifier, sText);
        QApplication::sendEvent(pFocus, &release);
    };
    // Sixteen backspaces from the end empty any text of up to sixteen characters; further ones do
    // nothing. The new text is then typed as characters, so "F11" is an F and two ones, not the
    // function key.
    auto Retype = [&](const char* szKey) {
        Key(Qt::Key_End);
        for (int i = 0; i < 16; i++)
            Key(Qt::Key_Backspace);
        for (const char* p = szKey; *p; p++)
            Key(*p >= 'A' && *p <= 'Z' ? Qt::Key_A + (*p - 'A') : *p, QString(QChar(*p)));
    };
    // Clicks the middle of the key cell. The row must be scrolled into view first, or there is
    // nothing to click.
    auto ClickKey = [&](int iRow) {
        const RECT rc = g->CellRect(1, iRow);
        ClickAt(g, QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
    };
    // The editor, shown over the cell of the row with that cell's text.
    auto EditorOn = [&](int iRow) {
        EXPECT_EQ(g->Row(), iRow);
        ASSERT_TRUE(pEditor->isVisible());
        EXPECT_EQ(pEditor->text().toStdString(), g->Cells(1, iRow));
        // Asks the grid which cell lies under the middle of the editor. This catches an editor
        // that has the right text but is drawn over another row. The -1 values cannot match if no
        // cell is found.
        const QPoint pt = pEditor->mapTo(ClientWidget(g), pEditor->rect().center());
        int iCol = -1;
        int iAt = -1;
        g->MouseToCell(pt.x(), pt.y(), iCol, iAt);
        EXPECT_EQ(std::make_pair(iCol, iAt), std::make_pair(1, iRow));
    };

    EditorOn(0);
    for (int i = 0; i < 5; i++)
        Key(Qt::Key_Down);
    {
        SCOPED_TRACE("Down five times");
        EditorOn(5);
    }
    // Scrolls so that the upper of the two rows is at the top, to have both within reach of the
    // clicks.
    g->SetTopRow(iNews);
    ClickKey(iFull);
    {
        SCOPED_TRACE("click on 全屏");
        EditorOn(iFull);
    }
    Retype("CTRL+K");
    // Clicking away must store what was typed in the row being left, not in the row clicked.
    ClickKey(iNews);
    {
        SCOPED_TRACE("click on 新闻资讯");
        EditorOn(iNews);
    }
    Retype("F11");
    Key(Qt::Key_Down);
    {
        SCOPED_TRACE("Down after typing");
        EditorOn(iNews + 1);
    }
    aKeys[static_cast<size_t>(iFull)] = "CTRL+K";
    aKeys[static_cast<size_t>(iNews)] = "F11";
    for (int r = 0; r < g->RowCount(); r++)
        EXPECT_EQ(g->Cells(1, r), aKeys[static_cast<size_t>(r)]) << "row " << r;

    // With "No" as the answer, an unexpected question about a key would keep the dialog open and
    // fail the mrOk check.
    CMsgBoxRecorder boxes(IDNO);
    EXPECT_EQ(PressDialogButton(dialog, dialog.XPButton1), mrOk);
    EXPECT_TRUE(boxes.m_aCalls.empty());
    // The used part of the table ends at the first entry with command 0.
    for (int i = 0; i < HOTKEY_SLOTS && HotKeyTable[i].m_uCommand != 0; i++) {
        const HotKeyEntry& e = HotKeyTable[i];
        // Entries whose row lies outside the grid have no cell to compare with.
        if (e.m_uRow >= aKeys.size())
            continue;
        char sz[64];
        FormatHotkeyText(&e, sz, sizeof sz);
        EXPECT_EQ(sz, aKeys[e.m_uRow]) << GbkToUtf8(e.m_szName);
    }
}

TEST_F(KeyDialogsTest, HelpBoxTogglesAndLeadsToTheHotKeyCommand)
{
    // Captured by reference in the box's callback, so it must outlive the first box, which is
    // closed below.
    int nCustomised = 0;
    Thotkeydlg* pBox = ToggleHotkeyHelp(nullptr, [&] { nCustomised++; });
    ASSERT_NE(pBox, nullptr);
    EXPECT_EQ(HotkeyHelpBox(), pBox);
    EXPECT_TRUE(pBox->Visible());
    EXPECT_EQ(pBox->FormStyle(), fsStayOnTop);
    const std::string sText = GbkToUtf8(pBox->XPMemo1->Lines()->Text());
    EXPECT_EQ(sText.rfind("系统默认快捷键\r\n", 0), 0u) << sText;
    EXPECT_NE(sText.find("闪电图"), std::string::npos);
    EXPECT_NE(sText.find("0+ENTER"), std::string::npos);
    EXPECT_TRUE(ShownShot(*pBox, "HotkeyHelp"));

    PressDialogButton(*pBox, pBox->XPButton1);
    // The button runs the callback given at opening, once, without closing the box.
    EXPECT_EQ(nCustomised, 1);
    EXPECT_EQ(HotkeyHelpBox(), pBox); // stays open

    // Chosen again, the command closes the box.
    EXPECT_EQ(ToggleHotkeyHelp(nullptr), nullptr);
    EXPECT_EQ(HotkeyHelpBox(), nullptr);
    ProcessMessages();
    // "确定" closes a new one too.
    pBox = ToggleHotkeyHelp(nullptr, [] {});
    ASSERT_NE(pBox, nullptr);
    PressDialogButton(*pBox, pBox->Button1);
    EXPECT_EQ(HotkeyHelpBox(), nullptr);
    // Messages still waiting from the closed box are run inside the test.
    ProcessMessages();
}
