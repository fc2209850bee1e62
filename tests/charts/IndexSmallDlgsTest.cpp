// The parameter, reference-line, text-prompt and function-list dialogs, driven through
// their controls.
#include "FormulaTestUtil.h"

#include "client/charts/IndexFunctionDlg.h"
#include "client/charts/IndexParamDlg.h"
#include "client/charts/IndexRefLineDlg.h"
#include "client/shell/InputTextDlg.h"
#include "platform/win/MsgBox.h"
#include "support/FormInput.h"
#include "support/MsgBoxRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace ftest;

namespace {

// A definition with three parameters, each ranging from 1 to 100 with defaults 9, 3 and 3. The
// third name is much wider than the others and so decides where the first column of boxes starts.
// The caller owns the result.
std::unique_ptr<CMqIndex> ThreeParams()
{
    std::unique_ptr<CMqIndex> p(MakeIndex("KDJ", "X:MA(C,N)+M1;", 0,
                                          {Param("N", 9, 1, 100), Param("M1", 3, 1, 100), Param("长周期参数", 3, 1, 100)},
                                          "用法：K上穿D买入"));
    return p;
}

TEST(IndexParamDlg, ThreeParametersLayOutInTwoColumnsBelowTheWidestLabel)
{
    auto pIndex = ThreeParams();
    // The current value is set apart from the default of 3, so the "7.5" expected below proves
    // that the boxes show values and not defaults.
    pIndex->m_aParams[1].m_dValue = 7.5;
    // The last argument selects the period named in the caption: 8 gives 日线 here, and 1 gives 1分
    // in the next test.
    TIndexParamDlg dlg(nullptr, pIndex.get(), 8);
    EXPECT_EQ(GbkToUtf8(dlg.Caption()), "KDJ 指标参数（日线）");
    EXPECT_EQ(GbkToUtf8(dlg.Labels[2]->Caption()), "长周期参数:");
    EXPECT_EQ(dlg.Edits[1]->Text(), "7.5");
    // First row: parameters 1 and 2; the third alone at the left of the second row.
    EXPECT_EQ(dlg.Edits[0]->Top(), dlg.Edits[1]->Top());
    // Less one pixel, so the second box may start exactly where the first one ends but may not
    // overlap it.
    EXPECT_GT(dlg.Edits[1]->Left(), dlg.Edits[0]->Left() + dlg.Edits[0]->Width() - 1);
    EXPECT_EQ(dlg.Edits[2]->Left(), dlg.Edits[0]->Left());
    EXPECT_GT(dlg.Edits[2]->Top(), dlg.Edits[0]->Top());
    // The first column starts 3 pixels after the widest label, right edges kept.
    const int nWidest = std::max({dlg.Labels[0]->Width(), dlg.Labels[1]->Width(), dlg.Labels[2]->Width()});
    EXPECT_EQ(dlg.Edits[0]->Left(), dlg.Labels[0]->Left() + nWidest + 3);
    // A dialog without parameters serves as the reference for the unshifted layout. The boxes may
    // move their left edge to make room for labels, but the right edges must match this one's.
    TIndexParamDlg plain(nullptr, MakeIndex("X", "C;"), 8);
    EXPECT_EQ(dlg.Edits[0]->Left() + dlg.Edits[0]->Width(), plain.Edits[0]->Left() + plain.Edits[0]->Width());
    EXPECT_EQ(dlg.Edits[1]->Left() + dlg.Edits[1]->Width(), plain.Edits[1]->Left() + plain.Edits[1]->Width());
    // The controls below the boxes hang on one another: the check box on the last used row, the
    // memo on the check box, the button on the memo. A further row of parameters moves them all
    // down.
    EXPECT_EQ(dlg.CheckBox1->Top(), dlg.Edits[2]->Top() + dlg.Edits[2]->Height() + 11);
    EXPECT_EQ(dlg.Memo1->Top(), dlg.CheckBox1->Top() + 27);
    EXPECT_EQ(dlg.Button1->Top(), dlg.Memo1->Top() + dlg.Memo1->Height() + 8);
    EXPECT_EQ(GbkToUtf8(dlg.Memo1->Text()), "用法：K上穿D买入");
    // The dialog has 16 pairs of label and box; the 13 that this definition does not use must be
    // hidden.
    for (int i = 3; i < 16; i++)
        EXPECT_FALSE(dlg.Edits[i]->Visible() || dlg.Labels[i]->Visible()) << i;
    EXPECT_TRUE(SaveShot(dlg, "param-three"));
    // The definition was passed as a plain pointer and belongs to the test. The dialog outlives it
    // by a moment, so its destructor must not touch m_pIndex.
    delete plain.m_pIndex;
}

TEST(IndexParamDlg, WithoutParametersOnlyTheNoteAndACentredOk)
{
    std::unique_ptr<CMqIndex> pIndex(MakeIndex("VOL", "VOLUME:VOL,VOLSTICK;"));
    TIndexParamDlg dlg(nullptr, pIndex.get(), 1);
    EXPECT_EQ(GbkToUtf8(dlg.Caption()), "VOL 指标参数（1分）");
    // The first label is reused for the note, while its box stays hidden.
    EXPECT_EQ(GbkToUtf8(dlg.Labels[0]->Caption()), "此指标无需设置参数。");
    EXPECT_FALSE(dlg.CheckBox1->Visible() || dlg.Memo1->Visible() || dlg.Button2->Visible() || dlg.Button3->Visible());
    EXPECT_TRUE(dlg.Button1->Visible());
    // One pixel of tolerance covers the rounding when the remaining width is odd.
    EXPECT_NEAR(dlg.Button1->Left() + dlg.Button1->Width() / 2.0, dlg.Width() / 2.0, 1.0);
    EXPECT_EQ(dlg.Button1->Top(), dlg.Labels[0]->Top() + dlg.Labels[0]->Height() + 8);
    EXPECT_FALSE(dlg.Edits[0]->Visible());
    EXPECT_TRUE(SaveShot(dlg, "param-none"));
    EXPECT_EQ(PressDialogButton(dlg, dlg.Button1), mrOk);
}

TEST(IndexParamDlg, RangeCheckAsksAndCorrects)
{
    struct CASE {
        const char* szTyped;
        int iAnswer;          // to the range question; 0: none expected
        const char* szBox;    // the box afterwards
        bool bClosed;
        const char* szMessage; // expected box text, if any
    };
    // Answering no corrects and closes: 0 becomes the minimum 1, 500 the maximum 100, and text
    // that is no plain number also becomes 100. Answering yes leaves text and dialog as they are
    // for another try. The bounds themselves pass, and so do spaces around a number, which stay in
    // the box. An empty box gets its own message and is not corrected.
    const CASE kCases[] = {
        {"0", IDNO, "1", true, "参数 1 超出了允许的取值范围，是否进行修改？如果点击“否”程序将自动修正。"},
        {"500", IDNO, "100", true, "参数 1 超出了允许的取值范围，是否进行修改？如果点击“否”程序将自动修正。"},
        {"0", IDYES, "0", false, "参数 1 超出了允许的取值范围，是否进行修改？如果点击“否”程序将自动修正。"},
        {"1", 0, "1", true, nullptr},
        {"100", 0, "100", true, nullptr},
        {"nan", IDNO, "100", true, "参数 1 超出了允许的取值范围，是否进行修改？如果点击“否”程序将自动修正。"},
        // Only a whole number is one: "12abc" is not 12, "1e1" not 10.
        {"12abc", IDNO, "100", true, "参数 1 超出了允许的取值范围，是否进行修改？如果点击“否”程序将自动修正。"},
        {"1e1", IDYES, "1e1", false, "参数 1 超出了允许的取值范围，是否进行修改？如果点击“否”程序将自动修正。"},
        {" 12.5 ", 0, " 12.5 ", true, nullptr},
        {"", IDOK, "", false, "参数值不能留空。  "},
    };
    for (const CASE& c : kCases) {
        SCOPED_TRACE(c.szTyped);
        // A new definition for each case, because closing with OK can change the values it holds.
        auto pIndex = ThreeParams();
        TIndexParamDlg dlg(nullptr, pIndex.get(), 8);
        dlg.Show();
        // The box opens with the default 9, so it is emptied before typing; otherwise the keys
        // would mix with that text.
        dlg.Edits[0]->SetText("");
        TypeText(dlg.Edits[0], QString::fromUtf8(c.szTyped));
        CMsgBoxRecorder rec(c.iAnswer ? c.iAnswer : IDOK);
        const int iResult = PressDialogButton(dlg, dlg.Button1);
        EXPECT_EQ(iResult == mrOk, c.bClosed);
        EXPECT_EQ(dlg.Edits[0]->Text(), c.szBox);
        // The number of boxes is checked even where none is expected, so a needless question fails
        // the case.
        ASSERT_EQ(rec.m_aCalls.size(), c.szMessage ? 1u : 0u);
        if (c.szMessage) {
            EXPECT_EQ(rec.m_aCalls[0].sText, c.szMessage);
        }
        // A correction in the first box must leave its neighbours alone.
        EXPECT_EQ(dlg.Edits[1]->Text(), "3");
    }
}

TEST(IndexParamDlg, RestoreDefaultsFillsEveryUsedBox)
{
    auto pIndex = ThreeParams();
    // The value 20 differs from the default 9, and the box of the third parameter is overwritten
    // by hand. Both ways of leaving the defaults must be undone by Button3, while the unused
    // fourth box stays empty.
    pIndex->m_aParams[0].m_dValue = 20;
    TIndexParamDlg dlg(nullptr, pIndex.get(), 8);
    EXPECT_EQ(dlg.Edits[0]->Text(), "20");
    dlg.Edits[2]->SetText("44");
    PressDialogButton(dlg, dlg.Button3);
    EXPECT_EQ(dlg.Edits[0]->Text(), "9");
    EXPECT_EQ(dlg.Edits[2]->Text(), "3");
    EXPECT_EQ(dlg.Edits[3]->Text(), "");
}

// Values that the usual short text would write with an exponent: a box left as shown passes
// the range check and reads back the value; one corrected to such a bound reads as the bound.
TEST(IndexParamDlg, VerySmallAndVeryLargeValuesReadBackAsShown)
{
    // The range check refuses "1e1", so text such as "1e-05" would not pass either. The boxes must
    // show these values in plain digits, with enough of them to give back the very same double.
    const double kValues[] = {0.00001, -2.5e-7, 1.5e-20, 1e20, 1.23456789012345e17};
    for (double dValue : kValues) {
        SCOPED_TRACE(dValue);
        std::unique_ptr<CMqIndex> pIndex(MakeIndex("X", "A:C*P;", 0, {Param("P", dValue, -1e30, 1e30)}));
        pIndex->m_aParams[0].m_dValue = dValue;
        TIndexParamDlg dlg(nullptr, pIndex.get(), 8);
        dlg.Show();
        // If the question did appear, answering no would replace the value by a bound. The empty
        // recorder therefore shows that the untouched text was accepted as it stood.
        CMsgBoxRecorder rec(IDNO);
        EXPECT_EQ(PressDialogButton(dlg, dlg.Button1), mrOk);
        EXPECT_TRUE(rec.m_aCalls.empty()) << dlg.Edits[0]->Text();
        double d = 0;
        EXPECT_TRUE(dlg.Value(0, &d)) << dlg.Edits[0]->Text();
        EXPECT_EQ(d, dValue);
    }
    std::unique_ptr<CMqIndex> pIndex(MakeIndex("X", "A:C*P;", 0, {Param("P", 1, 0.00001, 1e20)}));
    // The first text lies above the maximum and becomes 1e20, the second lies below the minimum
    // and becomes 0.00001. The corrected text must itself be readable, so it is parsed again
    // through Value().
    for (const char* szTyped : {"300000000000000000000", "0.000001"}) {
        SCOPED_TRACE(szTyped);
        TIndexParamDlg dlg(nullptr, pIndex.get(), 8);
        dlg.Show();
        dlg.Edits[0]->SetText(szTyped);
        CMsgBoxRecorder rec(IDNO);
        EXPECT_EQ(PressDialogButton(dlg, dlg.Button1), mrOk);
        EXPECT_EQ(rec.m_aCalls.size(), 1u);
        double d = 0;
        EXPECT_TRUE(dlg.Value(0, &d)) << dlg.Edits[0]->Text();
        EXPECT_EQ(d, szTyped[0] == '3' ? 1e20 : 0.00001);
    }
}

TEST(RefLineNumber, ScansTheFirstNumberOfACell)
{
    struct CASE {
        const char* szCell;
        bool bFound;
        double dValue;
        int nDecimals;
    };
    // Leading text is skipped and the scan stops at the first character that no longer fits.
    // "abc-12.50xyz" gives -12.5 with 2 decimals, as the trailing zero counts, and "1.2.3" gives
    // 1.2. A sign alone already counts as found, with value 0, which is why "+-5" yields 0 and not
    // -5.
    const CASE kCases[] = {
        {"abc-12.50xyz", true, -12.5, 2}, {"1.2.3", true, 1.2, 1}, {"+-5", true, 0, 0},
        {"abc", false, 0, 0},             {"", false, 0, 0},       {"  .5", true, 0.5, 1},
        {"-", true, 0, 0},                {"值=30", true, 30, 0},  {"80%", true, 80, 0},
    };
    for (const CASE& c : kCases) {
        // Starting values that no case expects reveal a scan that reports success without setting
        // its results.
        double d = -999;
        int n = -1;
        EXPECT_EQ(ScanRefLineNumber(Utf8ToGbk(c.szCell), &d, &n), c.bFound) << c.szCell;
        if (c.bFound) {
            EXPECT_EQ(d, c.dValue) << c.szCell;
            EXPECT_EQ(n, c.nDecimals) << c.szCell;
        }
    }
}

TEST(IndexRefLineDlg, ShowsTheLinesAndReplacesThemWithoutDuplicates)
{
    // The reference lines come from the REFLINE part of the formula, so compiling it is what fills
    // the dialog.
    std::unique_ptr<CMqIndex> pIndex(MakeIndex("CCI", "X:C;REFLINE:-100,0,100.5;"));
    ASSERT_EQ(pIndex->GetRefLineCount(), 3u);
    TIndexRefLineDlg dlg(nullptr, pIndex.get());
    EXPECT_EQ(GbkToUtf8(dlg.StringGrid1->Cells(1, 0)), " 值");
    EXPECT_EQ(dlg.StringGrid2->Cells(0, 8), "  16");
    EXPECT_EQ(dlg.StringGrid1->Cells(1, 1), "-100");
    EXPECT_EQ(dlg.StringGrid1->Cells(1, 3), "100.5");
    EXPECT_EQ(dlg.StringGrid1->Cells(1, 4), "");
    EXPECT_TRUE(SaveShot(dlg, "reflines"));

    // The cells are read down the first grid and then down the second, skipping empty ones and
    // those without a number. Of 20 and 20.0 the first is kept, with its 0 decimals. "1.2.3" and
    // "1.2" together yield a single line, 1.2. That leaves -12.5, 20 and 1.2.
    dlg.StringGrid1->SetCells(1, 1, "-12.50");
    dlg.StringGrid1->SetCells(1, 2, "");
    dlg.StringGrid1->SetCells(1, 3, "20");
    dlg.StringGrid1->SetCells(1, 8, "letters only");
    dlg.StringGrid2->SetCells(1, 1, "20.0");  // equal to row 3: kept once
    dlg.StringGrid2->SetCells(1, 7, "1.2.3"); // no number: left out
    dlg.StringGrid2->SetCells(1, 8, "1.2");
    EXPECT_EQ(PressDialogButton(dlg, dlg.Button1), mrOk);
    ASSERT_EQ(pIndex->GetRefLineCount(), 3u);
    EXPECT_EQ(pIndex->GetRefLine(0)->m_dValue, -12.5);
    EXPECT_EQ(pIndex->GetRefLine(0)->m_nDecimals, 2);
    EXPECT_EQ(pIndex->GetRefLine(1)->m_dValue, 20);
    EXPECT_EQ(pIndex->GetRefLine(1)->m_nDecimals, 0);
    EXPECT_EQ(pIndex->GetRefLine(2)->m_dValue, 1.2);
    EXPECT_EQ(pIndex->GetRefLine(2)->m_nDecimals, 1);
}

// Lines whose usual short text has an exponent keep their values through an OK left as shown.
TEST(IndexRefLineDlg, VerySmallAndVeryLargeLinesKeepTheirValues)
{
    std::unique_ptr<CMqIndex> pIndex(MakeIndex("X", "A:C;"));
    const double kValues[] = {0.00001, -2.5e-7, 1e20, 50};
    // The lines are added with 0 decimals although some have fractions. OK reads the grid again
    // and takes the decimals from the text shown, so 0.00001 ends up with 5.
    for (double d : kValues)
        pIndex->AddRefLine(d, 0);
    TIndexRefLineDlg dlg(nullptr, pIndex.get());
    EXPECT_EQ(PressDialogButton(dlg, dlg.Button1), mrOk);
    ASSERT_EQ(pIndex->GetRefLineCount(), 4u);
    // Line i stands in grid row i + 1, below the heading.
    for (UINT i = 0; i < 4; i++)
        EXPECT_EQ(pIndex->GetRefLine(i)->m_dValue, kValues[i]) << dlg.StringGrid1->Cells(1, int(i) + 1);
    EXPECT_EQ(pIndex->GetRefLine(0)->m_nDecimals, 5);
}

TEST(InputTextDlg, PrepareSetsTextsModeLimitAndTheCheckBox)
{
    TInputTextDlg dlg(nullptr);
    EXPECT_EQ(GbkToUtf8(dlg.Label1->Caption()), "请输入:");
    // The third text belongs to the check box, and null hides it. The last two arguments are the
    // mode and the length limit.
    dlg.Prepare(GBK("新建指标分组"), GBK("请输入指标分组名称:"), nullptr, 0, 0);
    dlg.Show();
    EXPECT_FALSE(dlg.CheckBox1->Visible());
    EXPECT_EQ(GbkToUtf8(dlg.Caption()), "新建指标分组");
    const QString sLong(80, QChar('x'));
    TypeText(dlg.Edit1, sLong);
    EXPECT_EQ(dlg.Edit1->Text().size(), 80u) << "a limit of 0 is none";
    EXPECT_TRUE(SaveShot(dlg, "input-text"));

    // The same dialog is prepared again while it is showing, so what the first call set, such as
    // the hidden check box and the missing limit, must be replaced. Of the eight letters typed,
    // the limit of 5 keeps "abcde".
    dlg.Prepare(GBK("输入密码"), GBK("请输入指标 MA 的密码:"), GBK("所有加密指标均使用此密码"), 1, 5);
    EXPECT_EQ(dlg.Edit1->Text(), "") << "prepare empties the box";
    TypeText(dlg.Edit1, "abcdefgh");
    EXPECT_EQ(dlg.Edit1->Text(), "abcde");
    EXPECT_EQ(dlg.Edit1->PasswordChar(), '*');
    EXPECT_TRUE(dlg.CheckBox1->Visible());
    EXPECT_TRUE(dlg.CheckBox1->Checked());
    // The check box starts out ticked, so it is cleared first; only then can the next Prepare show
    // that it leaves the state alone. The limit of -3 must be stored as 0, which means no limit.
    dlg.CheckBox1->SetChecked(false);
    dlg.Prepare(GBK("输入密码"), GBK("再输入:"), GBK("同上"), 1, -3);
    EXPECT_FALSE(dlg.CheckBox1->Checked()) << "the check box keeps its state";
    EXPECT_EQ(dlg.Edit1->MaxLength(), 0);
    EXPECT_TRUE(SaveShot(dlg, "input-password"));
}

class FunctionListTest : public ::testing::Test {
protected:
    // Cuts each row of the second list at its first space to get the bare name. A row without a
    // space is kept whole, since find() then returns npos.
    static std::vector<std::string> Entries(TIndexFunctionDlg& dlg)
    {
        std::vector<std::string> names;
        for (int i = 0; i < dlg.ListBox2->Count(); i++) {
            const std::string s = dlg.ListBox2->Items()->Get(i);
            names.push_back(s.substr(0, s.find(' ')));
        }
        return names;
    }
    // Clicks the middle of the row with the mouse, so the selection goes through the control's own
    // handling and the second list is filled as it is for a user.
    static void ClickCategory(TIndexFunctionDlg& dlg, int i)
    {
        const RECT rc = dlg.ListBox1->ItemRect(i);
        ClickAt(dlg.ListBox1, QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
    }
};

TEST_F(FunctionListTest, TenCategoriesListTheirRows)
{
    TIndexFunctionDlg dlg(nullptr);
    dlg.Show();
    ASSERT_EQ(dlg.ListBox1->Count(), 10);
    EXPECT_EQ(GbkToUtf8(dlg.ListBox1->Items()->Get(9)), "运算符");
    const int nAll = dlg.ListBox2->Count();
    // The list joins the functions of CMqIndexHelper with the rows of g_FormulaElementTable. The
    // table's 38 rows are the 23 drawing elements and 15 operators checked further down.
    EXPECT_EQ(nAll, 83 + 38);
    EXPECT_TRUE(dlg.m_SelectedFunction.szName[0]) << "the first entry is shown";
    EXPECT_TRUE(SaveShot(dlg, "function-list-all"));

    int nBuiltInDrawing = 0;
    // Counted from the function table itself, so the expected row counts follow that table.
    // byCategory is used as an index and must stay below 10.
    std::vector<int> anBuiltIns(10, 0);
    for (UINT i = 0; i < CMqIndexHelper::GetFunctionCount(); i++) {
        FunctionProperty row {};
        ASSERT_TRUE(CMqIndexHelper::GetFunctionAt(i, &row));
        anBuiltIns[row.byCategory]++;
        nBuiltInDrawing += row.byCategory == 4;
    }
    int nSum = 0;
    // Category 0 lists everything, so the sum runs over 1 to 9. If it equals the full list, no row
    // is missing from the categories or shown in two of them.
    for (int c = 1; c <= 9; c++) {
        ClickCategory(dlg, c);
        ASSERT_EQ(dlg.ListBox1->ItemIndex(), c);
        int nElements = 0;
        for (const FORMULA_ELEMENT& e : g_FormulaElementTable)
            nElements += e.byCategory == c;
        EXPECT_EQ(dlg.ListBox2->Count(), anBuiltIns[c] + nElements) << c;
        nSum += dlg.ListBox2->Count();
    }
    EXPECT_EQ(nSum, nAll) << "every row lies in one category";

    ClickCategory(dlg, 9);
    const std::vector<std::string> ops = Entries(dlg);
    EXPECT_EQ(std::set<std::string>(ops.begin(), ops.end()),
              (std::set<std::string> {"()", "+", "-", "*", "/", "<", ">", "<=", ">=", "=", "<>", "AND", "OR", "{}", "\"\""}));
    // The set above ignores order and repeats, so the size is needed to rule out an operator
    // listed twice.
    EXPECT_EQ(ops.size(), 15u);
    EXPECT_EQ(anBuiltIns[9], 0);
    ClickCategory(dlg, 4);
    EXPECT_EQ(dlg.ListBox2->Count(), nBuiltInDrawing + 23);
    EXPECT_TRUE(SaveShot(dlg, "function-list-drawing"));
}

TEST_F(FunctionListTest, ChoosingAnEntryShowsItsUsageAndRow)
{
    TIndexFunctionDlg dlg(nullptr);
    dlg.Show();
    const std::vector<std::string> names = Entries(dlg);
    // Positions in names match the rows of ListBox2 only as long as the category is not changed
    // after Entries() was called. An unknown name gives an index equal to the row count and fails
    // the first check. An ASSERT leaves just this lambda, not the test.
    auto choose = [&](const char* szName) {
        const int i = static_cast<int>(std::find(names.begin(), names.end(), szName) - names.begin());
        ASSERT_LT(i, dlg.ListBox2->Count()) << szName;
        // The row is scrolled into view first, as the click needs a rectangle inside the visible
        // part of the list.
        dlg.ListBox2->SetTopIndex(i);
        const RECT rcShown = dlg.ListBox2->ItemRect(i);
        ClickAt(dlg.ListBox2, QPoint(20, (rcShown.top + rcShown.bottom) / 2));
        ASSERT_EQ(dlg.ListBox2->ItemIndex(), i);
    };
    choose("MA");
    EXPECT_STREQ(dlg.m_SelectedFunction.szName, "MA");
    EXPECT_EQ(dlg.m_SelectedFunction.uParamCountMax, 2u);
    FunctionProperty ma {};
    ASSERT_TRUE(CMqIndexHelper::GetFunctionProperty("MA", &ma));
    std::string sUsage = ma.szUsage;
    // The memo holds CR LF where the usage text has LF alone. After the insertion p points at the
    // new CR, so stepping by 2 passes the LF too; a smaller step would find the same LF again
    // without end.
    for (size_t p = 0; (p = sUsage.find('\n', p)) != std::string::npos; p += 2)
        sUsage.insert(p, "\r");
    EXPECT_EQ(dlg.Memo1->Text(), sUsage);
    choose("\"\"");
    EXPECT_STREQ(dlg.m_SelectedFunction.szName, "\"\"");
    EXPECT_NE(GbkToUtf8(dlg.Memo1->Text()).find("SZ399001$VOL"), std::string::npos);
    EXPECT_TRUE(SaveShot(dlg, "function-list-quote"));
    EXPECT_EQ(PressDialogButton(dlg, dlg.Button1), mrOk);
}

TEST(FormulaElements, UsageTextsFitTheirRows)
{
    for (int i = 0; i < kFormulaElementCount; i++) {
        // The length is measured after conversion to GBK, because that is the form the row stores.
        // Fewer than 256 bytes leaves room for the closing zero, and the comparison below shows
        // that nothing was cut off.
        const std::string sGbk = Utf8ToGbk(g_FormulaElementTable[i].szUsage);
        EXPECT_LT(sGbk.size(), 256u) << g_FormulaElementTable[i].szName;
        EXPECT_EQ(std::string(FormulaElementRow(i).szUsage), sGbk);
    }
}

} // namespace

namespace {

TEST(IndexRefLineDlg, EnterAndEscapeInAGridActOnTheDialog)
{
    // Both keys run on the same input: one line from the formula and one new value in the second
    // grid. Enter must store both, giving 2 lines, and Escape must drop the new one, leaving 1.
    for (const auto& [iKey, iResult] : {std::pair {int(Qt::Key_Return), int(mrOk)}, std::pair {int(Qt::Key_Escape), int(mrCancel)}}) {
        std::unique_ptr<CMqIndex> pIndex(MakeIndex("CCI", "X:C;REFLINE:50;"));
        TIndexRefLineDlg dlg(nullptr, pIndex.get());
        dlg.Show();
        dlg.StringGrid2->SetCells(1, 3, "-7.25");
        // The key has to arrive at the grid, which could use it for its own editing, and still
        // reach the dialog.
        dlg.StringGrid2->SetFocus();
        PressKey(dlg.StringGrid2, iKey, iKey == Qt::Key_Return ? QString("\r") : QString(QChar(27)));
        // Pending messages are handled before the result is read, in case the key takes effect
        // through a posted message.
        ProcessMessages();
        EXPECT_EQ(dlg.ModalResult(), iResult) << iKey;
        EXPECT_EQ(pIndex->GetRefLineCount(), iResult == mrOk ? 2u : 1u);
    }
}

} // namespace
