// The column editor on the process's column tables and the user's SETTING.INI: names,
// adding, removing and moving columns, widths and fixed columns, OK and Cancel; and pictures
// of the editor and the board's menu for a person to look at.
#include "boards/BoardFixture.h"

#include "client/boards/AdjTitle.h"
#include "platform/win/MsgBox.h"
#include "support/FormInput.h"

#include <QDir>
#include <QMenu>
#include <QWidget>

#include <cstring>
#include <vector>

namespace {

// Taken before the tests enter their temporary trees.
const QString g_sShotFolder = QDir::currentPath() + "/board-dialogs";

// Only the first count entries belong to the table; whatever lies behind them is left out of the
// comparison.
std::vector<int> Ids(const ColumnTableCopy& t)
{
    return std::vector<int>(t.ids, t.ids + t.count);
}

std::vector<int> Widths(const ColumnTableCopy& t)
{
    return std::vector<int>(t.widths, t.widths + t.count);
}

// Converted to UTF-8, so that the texts compare with the literals in this source.
std::vector<std::string> ListTexts(TListBox* p)
{
    std::vector<std::string> v;
    for (int i = 0; i < p->Count(); i++)
        v.push_back(GbkToUtf8(p->Items()->Get(i)));
    return v;
}

std::vector<int> Selection(TListBox* p)
{
    std::vector<int> v;
    for (int i = 0; i < p->Count(); i++)
        if (p->Selected(i))
            v.push_back(i);
    return v;
}

// Sets exactly these rows and makes the last one given the current item, so the order of rows
// matters only for its last element. An empty list clears the selection and does not set the
// current item.
void Select(TListBox* p, const std::vector<int>& rows)
{
    for (int i = 0; i < p->Count(); i++)
        p->SetSelected(i, std::find(rows.begin(), rows.end(), i) != rows.end());
    if (!rows.empty())
        p->SetItemIndex(rows.back());
}

} // namespace

// Gives each test freshly read column tables, which it may then overwrite through g_pColumnTables.
// The dialog works on copies of its own, so SetTable and WriteName have to come before its
// construction, or ReadTables has to be called again for the tables.
class AdjTitleTest : public BoardTest {
protected:
    void SetUp() override
    {
        BoardTest::SetUp();
        ReadColumnTables(nullptr);
        // Fatal, because the tests write through this pointer without a check; after a fatal
        // failure here the test body is not run.
        ASSERT_NE(g_pColumnTables, nullptr);
    }

    // Table t holds these columns, each as wide as its place in the list plus one.
    static void SetTable(int t, const std::vector<int>& ids, int nFixed = 0)
    {
        BoardColumnTables& g = *g_pColumnTables;
        g.m_anCount[t] = int(ids.size());
        g.m_anFixed[t] = nFixed;
        for (size_t i = 0; i < ids.size(); i++) {
            g.m_anIds[t][i] = ids[i];
            // Within a table the widths all differ, so a test can tell whether a width moved or
            // vanished together with its column.
            g.m_anWidths[t][i] = int(i) + 1;
        }
    }

    // The sections count from 1: the name of table 0 is stored under TableDef1.
    void WriteName(int t, const char* szUtf8)
    {
        EXPECT_TRUE(WritePrivateProfileString(("TableDef" + std::to_string(t + 1)).c_str(), "Name", GBK(szUtf8),
                                              UserSetting().c_str()));
    }
};

TEST_F(AdjTitleTest, TabsAreCaptionedWithTheNamesCutToEightBytes)
{
    struct Case {
        int iTable;
        const char* szStored; // null: no Name key
        const char* szShown;
    };
    // A Chinese character takes two bytes in GBK, so four of them fill the eight bytes. "abc一二"
    // stops at seven: the third character would need bytes eight and nine, and half a character
    // must not be kept.
    const Case cases[] = {{0, nullptr, "未命名"}, {1, "期货", "期货"}, {2, "一二三四五", "一二三四"},
                          {3, "abcdefghij", "abcdefgh"}, {4, "abc一二三", "abc一二"}};
    for (const Case& c : cases)
        if (c.szStored)
            WriteName(c.iTable, c.szStored);
    TAdjTitle dialog(nullptr);
    for (const Case& c : cases) {
        EXPECT_EQ(GbkToUtf8(dialog.TabSheets[c.iTable]->Caption()), c.szShown) << c.iTable;
        EXPECT_EQ(GbkToUtf8(dialog.m_aTables[c.iTable].name), c.szShown);
    }
    dialog.SelectTable(2);
    EXPECT_EQ(GbkToUtf8(dialog.Edit4->Text()), "一二三四");
}

TEST_F(AdjTitleTest, AddingAppendsTheChosenAvailableColumnsEightWideUpToSixtyFour)
{
    SetTable(0, {0, 9, 1, 6});
    TAdjTitle dialog(nullptr);
    dialog.SelectTable(0);
    // The available list runs in id order, the chosen columns missing.
    ASSERT_EQ(dialog.ListBox2->Count(), BOARD_COLUMN_IDS - 4);
    EXPECT_EQ(GbkToUtf8(dialog.ListBox2->Items()->Get(0)), "昨收/昨结算");
    // The free ids run 2, 3, 4, 5, 7, so row 4 is id 7. The rows are given in reverse to show that
    // columns are added in list order, 2 before 7, and not in the order of choosing.
    Select(dialog.ListBox2, {4, 0}); // ids 7 and 2
    dialog.Button3Click(nullptr);
    EXPECT_EQ(Ids(*dialog.m_pTable), (std::vector<int> {0, 9, 1, 6, 2, 7}));
    EXPECT_EQ(Widths(*dialog.m_pTable), (std::vector<int> {1, 2, 3, 4, 8, 8}));
    EXPECT_EQ(ListTexts(dialog.ListBox1).back(), "成交量");
    // Of the two added columns only the last, in row 5, ends up chosen.
    EXPECT_EQ(Selection(dialog.ListBox1), std::vector<int> {5});
    EXPECT_EQ(dialog.m_nAvail, BOARD_COLUMN_IDS - 6);
    EXPECT_EQ(dialog.ListBox2->Count(), dialog.m_nAvail);

    // A table of 63 columns takes one more, then beeps and stops.
    std::vector<int> many(63, 0);
    // The ids repeat, so the 63 places use up only ids 0 to 29. Columns remain available and the
    // first of them is id 30.
    for (int i = 0; i < 63; i++)
        many[size_t(i)] = i % 30;
    SetTable(1, many);
    // The dialog was built before table 1 was changed, so its copies have to be read anew.
    dialog.ReadTables();
    dialog.SelectTable(1);
    const int nBeeps = MessageBeepCount();
    const int nAvail = dialog.m_nAvail;
    // Three columns are chosen but one place is free: the first goes in as the 64th, and the rest
    // cause a single beep, not one each.
    Select(dialog.ListBox2, {0, 1, 2});
    dialog.Button3Click(nullptr);
    EXPECT_EQ(dialog.m_pTable->count, 64);
    EXPECT_EQ(dialog.m_pTable->ids[63], 30);
    EXPECT_EQ(MessageBeepCount(), nBeeps + 1);
    EXPECT_EQ(dialog.m_nAvail, nAvail - 1);
}

TEST_F(AdjTitleTest, RemovedColumnsGoToTheEndOfTheAvailableListAndTheLastColumnStays)
{
    SetTable(0, {0, 9, 1, 3, 6});
    TAdjTitle dialog(nullptr);
    dialog.SelectTable(0);
    Select(dialog.ListBox1, {3, 1});
    dialog.Button4Click(nullptr);
    // Rows 1 and 3 held ids 9 and 3. The columns that stay keep their own widths 1, 3 and 5
    // instead of taking those of their new places.
    EXPECT_EQ(Ids(*dialog.m_pTable), (std::vector<int> {0, 1, 6}));
    EXPECT_EQ(Widths(*dialog.m_pTable), (std::vector<int> {1, 3, 5}));
    // The first place behind the shortened list is marked as empty.
    EXPECT_EQ(dialog.m_pTable->ids[3], -1);
    // Removed from the top: 代码 then 开盘, after the ids in order.
    const std::vector<std::string> avail = ListTexts(dialog.ListBox2);
    // Fatal, since the next line indexes two from the end.
    ASSERT_GE(avail.size(), 2u);
    EXPECT_EQ(avail[avail.size() - 2], "代码");
    EXPECT_EQ(avail.back(), "开盘");
    EXPECT_EQ(dialog.m_aAvailIds[dialog.m_nAvail - 1], 3);
    // Shown again, the list is in id order.
    dialog.SelectTable(0);
    // Ids 0, 1 and 6 are in the table, so 2 and 3 are the lowest free ones; id 3 has moved from
    // the end of the list back to its place.
    EXPECT_EQ(dialog.m_aAvailIds[0], 2);
    EXPECT_EQ(dialog.m_aAvailIds[1], 3);
    // Removing everything leaves the last column, with a beep.
    const int nBeeps = MessageBeepCount();
    Select(dialog.ListBox1, {0, 1, 2});
    dialog.Button4Click(nullptr);
    // Columns are removed from the top, so the one that survives is the bottom one, id 6.
    EXPECT_EQ(Ids(*dialog.m_pTable), std::vector<int> {6});
    EXPECT_EQ(dialog.ListBox1->Count(), 1);
    EXPECT_EQ(MessageBeepCount(), nBeeps + 1);
}

TEST_F(AdjTitleTest, UpAndDownMoveRunsOfChosenColumnsByOnePlace)
{
    // A chosen row moves by changing places with the unchosen neighbour beside it, and a run that
    // touches the edge stays where it is. Moving rows 0, 2 and 4 up leaves row 0 alone, swaps 12
    // with 11 and 14 with 13, and ends with rows 0, 1 and 3 chosen.
    struct Case {
        bool bUp;
        std::vector<int> selected;
        std::vector<int> ids;
        std::vector<int> selectedAfter;
    };
    // Columns 10, 11, 12, 13, 14, widths 1..5.
    for (const Case& c : {Case {true, {1, 2}, {11, 12, 10, 13, 14}, {0, 1}}, Case {true, {0, 1}, {10, 11, 12, 13, 14}, {0, 1}},
                          Case {true, {0, 2, 4}, {10, 12, 11, 14, 13}, {0, 1, 3}},
                          Case {false, {3, 4}, {10, 11, 12, 13, 14}, {3, 4}}, Case {false, {1, 2}, {10, 13, 11, 12, 14}, {2, 3}},
                          Case {false, {0, 3}, {11, 10, 12, 14, 13}, {1, 4}}}) {
        SetTable(0, {10, 11, 12, 13, 14});
        TAdjTitle dialog(nullptr);
        dialog.SelectTable(0);
        Select(dialog.ListBox1, c.selected);
        if (c.bUp)
            dialog.Button7Click(nullptr);
        else
            dialog.Button8Click(nullptr);
        EXPECT_EQ(Ids(*dialog.m_pTable), c.ids);
        // Widths travel with their columns, and the list with the table.
        for (int i = 0; i < 5; i++) {
            // Ids 10 to 14 began with widths 1 to 5, so wherever a column lands its width must
            // still be its id less 9.
            EXPECT_EQ(dialog.m_pTable->widths[i], c.ids[size_t(i)] - 9);
            EXPECT_EQ(dialog.ListBox1->Items()->Get(i), ColumnListTitle(c.ids[size_t(i)]));
        }
        EXPECT_EQ(Selection(dialog.ListBox1), c.selectedAfter);
    }
}

TEST_F(AdjTitleTest, WidthsAndFixedColumnsTakeWhatIsTyped)
{
    SetTable(0, {0, 9, 1, 6});
    TAdjTitle dialog(nullptr);
    dialog.SelectTable(0);
    Select(dialog.ListBox1, {2});
    // Called directly to bring the chosen column's width into Edit1; row 2 is 3 wide.
    dialog.ListBox1Click(nullptr);
    EXPECT_EQ(dialog.Edit1->Text(), "3");
    struct Case {
        const char* szTyped;
        int iWidth;
    };
    // A text that is no whole width, a sign or trailing letters included, is the default.
    for (const Case& c : {Case {"0", 0}, Case {"25", 25}, Case {"x", 9}, Case {"", 9}, Case {"-2", 9}, Case {"3x", 9},
                          Case {"+4", 9}, Case {"12", 12}}) {
        // Setting the text is enough to change the dialog's table, with no key press or OK. The
        // fallback of 9 differs from the 8 that newly added columns get, and a typed 0 is accepted
        // although the arrows stop at 1.
        dialog.Edit1->SetText(c.szTyped);
        EXPECT_EQ(dialog.m_pTable->widths[2], c.iWidth) << c.szTyped;
    }
    EXPECT_EQ(Widths(*dialog.m_pTable), (std::vector<int> {1, 2, 12, 4}));
    // Here iWidth holds the expected number of fixed columns. Text that is no plain number gives
    // 0, and "1e0" shows that an exponent is not read as one.
    for (const Case& c : {Case {"3", 3}, Case {"x", 0}, Case {"-2", 0}, Case {"1e0", 0}, Case {"2", 2}}) {
        dialog.Edit2->SetText(c.szTyped);
        EXPECT_EQ(dialog.m_pTable->fixed, c.iWidth) << c.szTyped;
    }
    // The up-down arrows keep to 1..20.
    EXPECT_EQ(dialog.UpDown1->Min(), 1);
    EXPECT_EQ(dialog.UpDown1->Max(), 20);
    EXPECT_EQ(dialog.UpDown2->Max(), 5);
}

// The width box follows the chosen column through the list and its arrows: Up and Down
// step the chosen column's width within 1..20; once the chosen column is removed no column
// is chosen, and the arrows change no other column's width.
TEST_F(AdjTitleTest, WidthArrowsStepOnlyTheChosenColumn)
{
    SetTable(0, {10, 11, 12, 13});
    TAdjTitle dialog(nullptr);
    // Shown first, because the test goes on with real clicks and key presses instead of calling
    // the handlers.
    dialog.Show();
    dialog.SelectTable(0);
    // The centre of a row, so that a click cannot fall on the border to its neighbour.
    auto Middle = [](TListBox* p, int i) {
        const RECT r = p->ItemRect(i);
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    ClickAt(dialog.ListBox1, Middle(dialog.ListBox1, 1));
    ASSERT_EQ(dialog.ListBox1->ItemIndex(), 1);
    EXPECT_EQ(dialog.Edit1->Text(), "2");
    dialog.Edit1->SetFocus();
    PressKey(dialog.Edit1, Qt::Key_Up);
    PressKey(dialog.Edit1, Qt::Key_Up);
    EXPECT_EQ(Widths(*dialog.m_pTable), (std::vector<int> {1, 4, 3, 4}));
    // One press more than the three needed from 4 down to 1 would already leave the range; five
    // make sure that the width stays at the limit.
    for (int i = 0; i < 5; i++)
        PressKey(dialog.Edit1, Qt::Key_Down);
    EXPECT_EQ(dialog.Edit1->Text(), "1");
    EXPECT_EQ(Widths(*dialog.m_pTable), (std::vector<int> {1, 1, 3, 4}));

    ClickAt(dialog.ListBox1, Middle(dialog.ListBox1, 2));
    EXPECT_EQ(dialog.Edit1->Text(), "3");
    // Takes out row 2, id 12, together with its width of 3.
    PressDialogButton(dialog, dialog.Button4);
    ASSERT_EQ(Ids(*dialog.m_pTable), (std::vector<int> {10, 11, 13}));
    EXPECT_EQ(dialog.ListBox1->ItemIndex(), -1);
    dialog.Edit1->SetFocus();
    // One Down and two Ups do not cancel out, so a width stepped by mistake would show in the
    // comparison below.
    PressKey(dialog.Edit1, Qt::Key_Down);
    PressKey(dialog.Edit1, Qt::Key_Up);
    PressKey(dialog.Edit1, Qt::Key_Up);
    EXPECT_EQ(Widths(*dialog.m_pTable), (std::vector<int> {1, 1, 4}));
}

TEST_F(AdjTitleTest, OkWritesNamesAndTablesWhichSurviveTheFile)
{
    SetTable(3, {0, 9, 1});
    TAdjTitle dialog(nullptr);
    dialog.SelectTable(3);
    dialog.Edit4->SetText(GBK("自选"));
    dialog.Edit2->SetText("5"); // more fixed columns than the table keeps
    // With 0, 1 and 9 in the table, the first available column is id 2.
    Select(dialog.ListBox2, {0});
    dialog.Button3Click(nullptr); // id 2, 8 wide
    // The column just added is the chosen one, so this width goes to id 2 and replaces its 8.
    dialog.Edit1->SetText("14");
    EXPECT_EQ(PressDialogButton(dialog, dialog.Button5), mrOk);
    EXPECT_EQ(ReadColumnTableName(3), GBK("自选"));
    EXPECT_EQ(g_pColumnTables->m_anCount[3], 4);
    // Five were typed, but of the four columns only three are stored as fixed.
    EXPECT_EQ(g_pColumnTables->m_anFixed[3], 3);
    // Through the file at shut-down and back.
    EXPECT_TRUE(SaveColumnTables());
    // Freed before reading again, so the values checked below come from the file and not from
    // memory.
    FreeColumnTables();
    ReadColumnTables(nullptr);
    ASSERT_NE(g_pColumnTables, nullptr);
    const BoardColumnTables& g = *g_pColumnTables;
    EXPECT_EQ(g.m_anCount[3], 4);
    EXPECT_EQ(g.m_anFixed[3], 3);
    EXPECT_EQ(std::vector<int>(g.m_anIds[3], g.m_anIds[3] + 4), (std::vector<int> {0, 9, 1, 2}));
    EXPECT_EQ(std::vector<int>(g.m_anWidths[3], g.m_anWidths[3] + 4), (std::vector<int> {1, 2, 3, 14}));
    TAdjTitle again(nullptr);
    EXPECT_EQ(again.TabSheets[3]->Caption(), GBK("自选"));
}

TEST_F(AdjTitleTest, CancelAfterEditsInSeveralTabsChangesNothing)
{
    WriteName(1, "期货");
    BoardColumnTables before;
    // A byte copy of the whole structure lets one memcmp notice a change in any table, including
    // those the test does not edit.
    std::memcpy(&before, g_pColumnTables, sizeof before);
    TAdjTitle dialog(nullptr);
    // Several tabs, because switching away from an edited one must not write its changes to the
    // shared tables either.
    for (int t : {0, 1, 6}) {
        dialog.SelectTable(t);
        dialog.Edit4->SetText(GBK("改名"));
        Select(dialog.ListBox1, {0});
        dialog.Button4Click(nullptr);
        Select(dialog.ListBox2, {0, 1});
        dialog.Button3Click(nullptr);
        dialog.Edit2->SetText("2");
    }
    // Proves that the edits did take hold inside the dialog; otherwise the unchanged tables below
    // would say nothing about Cancel.
    EXPECT_EQ(GbkToUtf8(dialog.TabSheets[6]->Caption()), "改名");
    EXPECT_EQ(PressDialogButton(dialog, dialog.Button2), mrCancel);
    EXPECT_EQ(std::memcmp(&before, g_pColumnTables, sizeof before), 0);
    // Table 0 never had a stored name, so the default shows that Cancel wrote none.
    EXPECT_EQ(GbkToUtf8(ReadColumnTableName(0)), "未命名");
    EXPECT_EQ(GbkToUtf8(ReadColumnTableName(1)), "期货");
}

TEST_F(AdjTitleTest, TheNameKeepsItsLastTextAndTakesEightBytesAtMost)
{
    WriteName(0, "行情");
    TAdjTitle dialog(nullptr);
    dialog.SelectTable(0);
    // An emptied box does not empty the name: both the table copy and the tab keep the last text.
    dialog.Edit4->SetText("");
    EXPECT_EQ(GbkToUtf8(dialog.m_aTables[0].name), "行情");
    EXPECT_EQ(GbkToUtf8(dialog.TabSheets[0]->Caption()), "行情");
    dialog.Show();
    dialog.Edit4->SetFocus();
    // Typed key by key into the box, which is empty at this point, so that its own limit is
    // tested: of ten letters the first eight are taken.
    TypeText(dialog.Edit4, QString::fromUtf8("abcdefghij"));
    EXPECT_EQ(dialog.Edit4->Text(), "abcdefgh");
    EXPECT_EQ(std::string(dialog.m_aTables[0].name), "abcdefgh");
    EXPECT_EQ(dialog.TabSheets[0]->Caption(), "abcdefgh");
}

// Pictures of the column editor and the board's menu, saved under "board-dialogs" in the
// folder the tests started in.
TEST_F(AdjTitleTest, PicturesOfTheEditorAndTheBoardMenu)
{
    const QString folder = g_sShotFolder;
    QDir().mkpath(folder);
    TReport* pBoard = OpenBoard();
    ASSERT_NE(pBoard, nullptr);
    WriteName(0, "期货");
    WriteName(6, "自选");
    TAdjTitle dialog(pBoard);
    dialog.SelectTable(6);
    dialog.Show();
    // Lets waiting messages be handled before the picture is taken.
    ProcessMessages();
    const QImage editor = dialog.Widget()->grab().toImage();
    EXPECT_EQ(editor.width(), 494);
    EXPECT_TRUE(editor.save(folder + "/column-editor.png"));
    dialog.Hide();

    UserBlock(GBK("自选股"), {{0, 1}});
    // Runs the menu's popup handler without opening the menu on the screen.
    pBoard->PopupMenu1->OnPopup(pBoard->PopupMenu1);
    for (auto [pItem, szName] : {std::pair {pBoard->PopupMenu1->Items(), "board-menu.png"},
                                 std::pair {pBoard->P1, "board-menu-views.png"},
                                 std::pair {pBoard->A1, "board-menu-blocks.png"}}) {
        QMenu* pMenu = pItem->SubMenu();
        ASSERT_NE(pMenu, nullptr);
        // The menu is not opened, so it is given its size here before the picture is taken.
        pMenu->adjustSize();
        const QImage image = pMenu->grab().toImage();
        EXPECT_GT(image.height(), 20);
        EXPECT_TRUE(image.save(folder + "/" + szName));
    }
}
