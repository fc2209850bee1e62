// The formula editor: parameter checks, the test compile with its selected error span,
// insertions at the caret, the OK checks and the working copy it fills.
#include "FormulaTestUtil.h"

#include "client/charts/IndexEditorDlg.h"
#include "client/charts/IndexFunctionDlg.h"
#include "platform/core/Profile.h"
#include "platform/forms/Desktop.h"
#include "platform/win/MsgBox.h"
#include "support/FormInput.h"
#include "support/MsgBoxRecorder.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ftest;

namespace {

class EditorTest : public TreeFixture {
protected:
    // The grid's parameter rows: {row, name, min, max, default} (UTF-8).
    struct ROW {
        int iRow;
        const char* szName;
        const char* szMin;
        const char* szMax;
        const char* szDefault;
    };
    static void FillGrid(TIndexEditorDlg& dlg, std::initializer_list<ROW> rows)
    {
        for (const ROW& r : rows) {
            dlg.StringGrid1->SetCells(1, r.iRow, Utf8ToGbk(r.szName));
            dlg.StringGrid1->SetCells(2, r.iRow, r.szMin);
            dlg.StringGrid1->SetCells(3, r.iRow, r.szMax);
            dlg.StringGrid1->SetCells(4, r.iRow, r.szDefault);
        }
    }
    static std::string Result(TIndexEditorDlg& dlg) { return GbkToUtf8(dlg.StaticText1->Caption()); }

    // Inserts the function list's entry of that name at the formula box's caret.
    static void InsertFunction(TIndexEditorDlg& dlg, const char* szName)
    {
        g_fnRunFormulaDialog = [szName](TForm& form) {
            auto* pList = dynamic_cast<TIndexFunctionDlg*>(&form);
            EXPECT_NE(pList, nullptr);
            if (!pList)
                return int(mrCancel);
            if (!CMqIndexHelper::GetFunctionProperty(szName, &pList->m_SelectedFunction)) {
                for (int i = 0; i < kFormulaElementCount; i++)
                    if (std::string(g_FormulaElementTable[i].szName) == szName)
                        pList->m_SelectedFunction = FormulaElementRow(i);
            }
            EXPECT_TRUE(pList->m_SelectedFunction.szName[0]) << szName;
            return int(mrOk);
        };
        PressDialogButton(dlg, dlg.Button4);
        g_fnRunFormulaDialog = nullptr;
    }
};

TEST_F(EditorTest, CompileErrorSelectsItsSpanInCharacters)
{
    TIndexEditorDlg dlg(nullptr);
    dlg.Show();
    // Chinese characters and line breaks before the fault: bytes and characters differ.
    dlg.RichEdit1->SetText(Utf8ToGbk("{短线}\r\n快线:=MA(CLOSE,5);\r\n慢线:快线+XYZ*2;"));
    CMsgBoxRecorder rec;
    EXPECT_FALSE(dlg.TestIndex());
    EXPECT_EQ(dlg.RichEdit1->SelText(), "XYZ");
    CMqIndex probe;
    EXPECT_FALSE(probe.CompileFormula(Utf8ToGbk("{短线}\r\n快线:=MA(CLOSE,5);\r\n慢线:快线+XYZ*2;").c_str(), MQ_MODE_EDITING));
    EXPECT_EQ(dlg.StaticText1->Caption(), probe.GetCompileErrorText());
    EXPECT_FALSE(Result(dlg).empty());
    EXPECT_TRUE(SaveShot(dlg, "editor-error"));

    // A fault inside a Chinese name on the third line: the selection covers its characters.
    dlg.RichEdit1->SetText(Utf8ToGbk("A:C;\r\n\r\n中文名:REF(A,1)+未知量;"));
    EXPECT_FALSE(dlg.TestIndex());
    EXPECT_EQ(GbkToUtf8(dlg.RichEdit1->SelText()), "未知量");

    dlg.RichEdit1->SetText(Utf8ToGbk("中:C;\r\nB:中*2;"));
    EXPECT_TRUE(dlg.TestIndex());
    EXPECT_EQ(Result(dlg), "测试通过。");
    EXPECT_EQ(dlg.RichEdit1->SelLength(), 0);
    EXPECT_TRUE(rec.m_aCalls.empty());
}

// A definition whose bounds the usual short text writes with an exponent tests and closes
// with its parameters as loaded.
TEST_F(EditorTest, LoadedParametersOfVerySmallOrLargeBoundsPassTheTest)
{
    std::unique_ptr<CMqIndex> pDef(MakeIndex("TINY", "A:C*P+Q;", 0,
                                             {Param("P", 0.5, 0.00001, 1e20), Param("Q", -1e-7, -2.5e-7, 0)}));
    TIndexEditorDlg dlg(nullptr);
    dlg.LoadIndex(pDef.get());
    CMsgBoxRecorder rec;
    EXPECT_TRUE(dlg.TestIndex()) << Result(dlg);
    ASSERT_EQ(dlg.m_Index.GetParamCount(), 2u);
    for (UINT i = 0; i < 2; i++) {
        EXPECT_EQ(dlg.m_Index.GetParam(i)->m_dMin, pDef->GetParam(i)->m_dMin) << i;
        EXPECT_EQ(dlg.m_Index.GetParam(i)->m_dMax, pDef->GetParam(i)->m_dMax) << i;
        EXPECT_EQ(dlg.m_Index.GetParam(i)->m_dDefault, pDef->GetParam(i)->m_dDefault) << i;
    }
    EXPECT_TRUE(rec.m_aCalls.empty());
}

TEST_F(EditorTest, EmptyFormulaIsNotCompiled)
{
    TIndexEditorDlg dlg(nullptr);
    EXPECT_FALSE(dlg.TestIndex());
    EXPECT_EQ(Result(dlg), "指标公式不能为空。");
}

TEST_F(EditorTest, ParameterChecks)
{
    struct CASE {
        std::vector<ROW> rows;
        const char* szResult; // the result line
    };
    const CASE kCases[] = {
        {{{2, "N", "1", "100", "5"}, {5, "M_2", "0", "10", "10"}}, "测试通过。"},
        {{{1, "2N", "1", "10", "5"}}, "参数 1 名称错误。参数名称只能由字母、汉字、数字和下划线组成，并且首字符不能为数字。  "},
        {{{1, "N", "1", "10", "5"}, {3, "A B", "1", "10", "5"}},
         "参数 3 名称错误。参数名称只能由字母、汉字、数字和下划线组成，并且首字符不能为数字。  "},
        {{{1, "_N9", "1", "10", "5"}, {2, "周期", "1", "10", "1"}, {3, "长周期2", "1", "10", "10"}}, "测试通过。"},
        {{{1, "Fast", "1", "10", "5"}, {4, "FAST", "1", "10", "5"}}, "参数 4 名称与已有参数重复，请使用其它名称。  "},
        {{{1, "周期", "1", "10", "5"}, {2, "周期", "1", "10", "5"}}, "参数 2 名称与已有参数重复，请使用其它名称。  "},
        {{{1, "N", "10", "1", ""}}, "错误。参数 1 的最小值必须小于等于最大值。  "},
        {{{1, "N", "1", "10", "0"}}, "错误。参数 1 的缺省值必须介于最小值与最大值之间。  "},
        {{{1, "N", "1", "10", "11"}}, "错误。参数 1 的缺省值必须介于最小值与最大值之间。  "},
        {{{1, "N", "", "10", "0"}}, "测试通过。"}, // an empty cell reads as 0
        {{{1, "N", "abc", "10", "0"}}, "错误。参数 1 的最小值不是有效的数值。  "},
        {{{1, "N", "1", "10abc", "5"}}, "错误。参数 1 的最大值不是有效的数值。  "},
        {{{2, "N", "1", "10", "1e1"}}, "错误。参数 2 的缺省值不是有效的数值。  "},
        {{{1, "N", "-1.5", "+10", " 0.25 "}}, "测试通过。"},
    };
    for (const CASE& c : kCases) {
        SCOPED_TRACE(c.szResult);
        TIndexEditorDlg dlg(nullptr);
        FillGrid(dlg, {});
        for (const ROW& r : c.rows)
            FillGrid(dlg, {r});
        dlg.RichEdit1->SetText("X:C;");
        const bool bPassed = dlg.TestIndex();
        EXPECT_EQ(Result(dlg), c.szResult);
        EXPECT_EQ(bPassed, std::string(c.szResult) == "测试通过。");
    }
}

TEST_F(EditorTest, PassedParametersCloseUpInRowOrder)
{
    TIndexEditorDlg dlg(nullptr);
    FillGrid(dlg, {{2, "N", "1", "100", "5"}, {5, "周期", "0", "10", "10"}, {4, "", "1", "2", "3"}});
    dlg.RichEdit1->SetText(Utf8ToGbk("X:MA(C,N)+周期;"));
    ASSERT_TRUE(dlg.TestIndex());
    EXPECT_EQ(dlg.StringGrid1->Cells(1, 1), "N");
    EXPECT_EQ(GbkToUtf8(dlg.StringGrid1->Cells(1, 2)), "周期");
    EXPECT_EQ(dlg.StringGrid1->Cells(4, 2), "10");
    for (int r = 3; r <= 5; r++)
        EXPECT_EQ(dlg.StringGrid1->Cells(1, r) + dlg.StringGrid1->Cells(2, r), "") << r;
    ASSERT_EQ(dlg.m_Index.GetParamCount(), 2u);
    EXPECT_EQ(dlg.m_Index.GetParam(1)->m_dExtra, 1);
    EXPECT_EQ(dlg.m_Index.GetParam(1)->m_dValue, 10);
}

// Keys as the keyboard gives them: to the widget that has the focus.
void KeyToFocus(int iQtKey, const QString& sText, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget* pFocus = QApplication::focusWidget();
    ASSERT_NE(pFocus, nullptr);
    QKeyEvent press(QEvent::KeyPress, iQtKey, modifiers, sText);
    QApplication::sendEvent(pFocus, &press);
    QKeyEvent release(QEvent::KeyRelease, iQtKey, modifiers, sText);
    QApplication::sendEvent(pFocus, &release);
}

void TypeToFocus(const char* szText)
{
    for (const char* p = szText; *p; p++)
        KeyToFocus(*p >= 'A' && *p <= 'Z' ? Qt::Key_A + (*p - 'A') : *p, QString(QChar(*p)));
}

// Values typed into the parameter grid with Tab between them reach their cells, the next
// row after a row's last cell; Shift+Tab steps back. The focus leaves the grid only past its
// last cell or before its first, so the name and description are never typed over.
TEST_F(EditorTest, TabStepsThroughTheParameterCells)
{
    TIndexEditorDlg dlg(nullptr);
    dlg.Show();
    ProcessMessages();
    dlg.Edit1->SetText("MYMA");
    dlg.Edit2->SetText(Utf8ToGbk("均线"));
    TStringGrid* pGrid = dlg.StringGrid1;
    const RECT rc = pGrid->CellRect(1, 1);
    ClickAt(pGrid, QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
    ProcessMessages();
    ASSERT_EQ(pGrid->Col(), 1);
    ASSERT_EQ(pGrid->Row(), 1);
    for (const char* szValue : {"N", "1", "100", "5", "M", "2"}) {
        TypeToFocus(szValue);
        KeyToFocus(Qt::Key_Tab, "\t");
        ProcessMessages();
    }
    const std::vector<std::vector<std::string>> expected = {{"N", "1", "100", "5"}, {"M", "2", "", ""}};
    for (int r = 1; r <= 2; r++)
        for (int c = 1; c <= 4; c++)
            EXPECT_EQ(pGrid->Cells(c, r), expected[size_t(r - 1)][size_t(c - 1)]) << c << "," << r;
    EXPECT_EQ(pGrid->Col(), 3);
    EXPECT_EQ(pGrid->Row(), 2);
    EXPECT_EQ(dlg.Edit1->Text(), "MYMA");
    EXPECT_EQ(GbkToUtf8(dlg.Edit2->Text()), "均线");

    // Back over the row's start to the last cell of the row above, and a value typed over it.
    for (int i = 0; i < 3; i++)
        KeyToFocus(Qt::Key_Backtab, QString(), Qt::ShiftModifier);
    EXPECT_EQ(pGrid->Col(), 4);
    EXPECT_EQ(pGrid->Row(), 1);
    TypeToFocus("7");
    KeyToFocus(Qt::Key_Backtab, QString(), Qt::ShiftModifier);
    EXPECT_EQ(pGrid->Cells(4, 1), "7");
    EXPECT_EQ(pGrid->Col(), 3);
    EXPECT_TRUE(pGrid->Focused());

    // Past the last cell the focus moves on; before the first it moves back; typing in the
    // cell first or not.
    struct EDGE {
        int iCol, iRow;
        bool bBack;
        const char* szTyped;
    } aEdges[] = {{4, 16, false, ""}, {4, 16, false, "9"}, {1, 1, true, ""}, {1, 1, true, "X"}};
    for (const EDGE& e : aEdges) {
        SCOPED_TRACE(std::to_string(e.iCol) + "," + std::to_string(e.iRow) + " " + e.szTyped);
        pGrid->SetFocus();
        pGrid->SetCol(e.iCol);
        pGrid->SetRow(e.iRow);
        TypeToFocus(e.szTyped);
        if (e.bBack)
            KeyToFocus(Qt::Key_Backtab, QString(), Qt::ShiftModifier);
        else
            KeyToFocus(Qt::Key_Tab, "\t");
        ProcessMessages();
        EXPECT_EQ(pGrid->Col(), e.iCol);
        EXPECT_EQ(pGrid->Row(), e.iRow);
        EXPECT_FALSE(pGrid->Focused());
        EXPECT_FALSE(pGrid->EditorMode());
        QWidget* pFocus = QApplication::focusWidget();
        EXPECT_TRUE(pFocus && !pGrid->Widget()->isAncestorOf(pFocus));
        if (e.szTyped[0]) {
            EXPECT_EQ(pGrid->Cells(e.iCol, e.iRow), e.szTyped);
        }
    }
    EXPECT_EQ(dlg.Edit1->Text(), "MYMA");
    EXPECT_EQ(GbkToUtf8(dlg.Edit2->Text()), "均线");
}

TEST_F(EditorTest, InsertionsPlaceTheCaret)
{
    struct CASE {
        const char* szName;
        const char* szText; // the box afterwards, '|' marks the caret
    };
    const CASE kCases[] = {
        {"DRAWTEXT", "A:;DRAWTEXT(|,,'')"},
        {"DRAWBMP", "A:;DRAWBMP(|,,'')"},
        {"FILLRGN", "A:;FILLRGN(|,,)"},
        {"DRAWBKBMP", "A:;DRAWBKBMP(|,'')"},
        {"POLYLINE", "A:;POLYLINE(|,)"},
        {"DRAWKLINE", "A:;DRAWKLINE(|,,,)"},
        {"STICKLINE", "A:;STICKLINE(|,,,,)"},
        {"LINETHICK", "A:;,LINETHICK|"},
        {"COLOR", "A:;,COLOR|"},
        {"<>", "A:;<>|"},
        {"()", "A:;(|)"},
        {"{}", "A:;{|}"},
        {"\"\"", "A:;\"|$\""},
        {"AND", "A:; AND |"},
        {"REFLINE", "A:;REFLINE:|;"},
        {"MA", "A:;MA(|,)"},
        {"MAX", "A:;MAX(|,)"},
        {"CLOSE", "A:;CLOSE|"},
        {"IF", "A:;IF(|,,)"},
        {"ABS", "A:;ABS(|)"},
        {"SAR_MIRQ", "A:;SAR_MIRQ(|,,)"},
    };
    for (const CASE& c : kCases) {
        TIndexEditorDlg dlg(nullptr);
        dlg.Show();
        dlg.RichEdit1->SetText("A:;");
        dlg.RichEdit1->SetSelStart(3);
        InsertFunction(dlg, c.szName);
        std::string sBox = dlg.RichEdit1->Text();
        sBox.insert(static_cast<size_t>(dlg.RichEdit1->SelStart()), "|");
        EXPECT_EQ(sBox, c.szText) << c.szName;
    }
}

TEST_F(EditorTest, InsertionReplacesTheSelectionInsideText)
{
    TIndexEditorDlg dlg(nullptr);
    dlg.Show();
    dlg.RichEdit1->SetText(Utf8ToGbk("中:OLD;\r\nB:1;"));
    dlg.RichEdit1->SetSelStart(2);
    dlg.RichEdit1->SetSelLength(3);
    InsertFunction(dlg, "MA");
    EXPECT_EQ(GbkToUtf8(dlg.RichEdit1->Text()), "中:MA(,);\r\nB:1;");
    EXPECT_EQ(dlg.RichEdit1->SelStart(), 5);
    // Undo takes the insertion back as one step.
    ASSERT_TRUE(dlg.RichEdit1->CanUndo());
    dlg.RichEdit1->Undo();
    EXPECT_EQ(GbkToUtf8(dlg.RichEdit1->Text()), "中:OLD;\r\nB:1;");
}

TEST_F(EditorTest, ColourWordInBlueGreenRedOrder)
{
    TIndexEditorDlg dlg(nullptr);
    dlg.Show();
    dlg.RichEdit1->SetText("A:C");
    dlg.RichEdit1->SetSelStart(3);
    bool bCancel = false;
    auto prev = SetColorDialogRunner([&](TColorDialog& d) {
        d.Color = 0x00EFCDAB; // red AB, green CD, blue EF
        return !bCancel;
    });
    PressDialogButton(dlg, dlg.Button5);
    EXPECT_EQ(dlg.RichEdit1->Text(), "A:C,COLOREFCDAB");
    EXPECT_EQ(dlg.RichEdit1->SelStart(), 15);
    bCancel = true;
    PressDialogButton(dlg, dlg.Button5);
    EXPECT_EQ(dlg.RichEdit1->Text(), "A:C,COLOREFCDAB");
    // On the notes tab nothing is inserted.
    bCancel = false;
    dlg.TabControl1->SetTabIndex(1);
    dlg.TabControl1Change();
    EXPECT_FALSE(dlg.RichEdit1->Visible());
    EXPECT_TRUE(dlg.Memo1->Visible());
    PressDialogButton(dlg, dlg.Button5);
    EXPECT_EQ(dlg.RichEdit1->Text(), "A:C,COLOREFCDAB");
    SetColorDialogRunner(prev);
}

TEST_F(EditorTest, NewDefinitionNameChecksAndTheFilledCopy)
{
    AddGroup("趋势")->AddIndex(MakeIndex("MACD", "DIF:EMA(C,12)-EMA(C,26);"));
    TIndexEditorDlg dlg(nullptr);
    dlg.Show();
    dlg.RichEdit1->SetText("X:C;");
    {
        CMsgBoxRecorder rec;
        EXPECT_NE(PressDialogButton(dlg, dlg.Button1), mrOk);
        ASSERT_EQ(rec.m_aCalls.size(), 1u);
        EXPECT_EQ(rec.m_aCalls[0].sText, "请指定指标的名称。  ");
        TypeText(dlg.Edit1, "macd");
        EXPECT_NE(PressDialogButton(dlg, dlg.Button1), mrOk);
        ASSERT_EQ(rec.m_aCalls.size(), 2u);
        EXPECT_EQ(rec.m_aCalls[1].sText, "指标名称已被占用，请使用其它名称。  ");
    }
    dlg.Edit1->SetText("");
    TypeText(dlg.Edit1, QString::fromUtf8("我的指标"));
    TypeText(dlg.Edit2, QString::fromUtf8("描述文字"));
    PressDialogButton(dlg, dlg.CheckBox1);
    EXPECT_TRUE(dlg.Edit3->Enabled());
    TypeText(dlg.Edit3, "pw");
    PressDialogButton(dlg, dlg.RadioButton2);
    EXPECT_TRUE(dlg.CheckBox2->Visible());
    PressDialogButton(dlg, dlg.CheckBox2);
    FillGrid(dlg, {{1, "N", "1", "50", "5"}});
    dlg.RichEdit1->SetText("X:MA(C,N),COLORSTICK;");
    dlg.Memo1->SetText(Utf8ToGbk("说明"));
    EXPECT_TRUE(SaveShot(dlg, "editor-new"));
    ASSERT_EQ(PressDialogButton(dlg, dlg.Button1), mrOk);
    const CMqIndex& w = dlg.m_Index;
    EXPECT_EQ(GbkToUtf8(w.GetName()), "我的指标");
    EXPECT_EQ(GbkToUtf8(w.GetDescription()), "描述文字");
    EXPECT_STREQ(w.GetPassword(), "pw");
    EXPECT_EQ(w.GetFlags() & ~UINT(MIF_FULL_RECALC), UINT(1 | MIF_PASSWORD | MIF_RELATIVE));
    EXPECT_STREQ(w.GetFormula(), "X:MA(C,N),COLORSTICK;");
    EXPECT_EQ(GbkToUtf8(w.GetNotes()), "说明");
    EXPECT_EQ(w.GetParamCount(), 1u);
}

TEST_F(EditorTest, ModifyingKeepsNameAndLoadedBits)
{
    std::unique_ptr<CMqIndex> pDef(MakeIndex("SYS", "X:C;", MIF_SYSTEM | 1 | MIF_RELATIVE | MIF_PASSWORD,
                                             {Param("N", 5, 1, 10)}, "旧说明"));
    pDef->SetPassword("abc");
    pDef->SetDescription("old");
    AddGroup("G")->AddIndex(MakeIndex("OTHER", "C;"));
    TIndexEditorDlg dlg(nullptr);
    dlg.LoadIndex(pDef.get());
    dlg.Show();
    EXPECT_FALSE(dlg.Edit1->Enabled());
    EXPECT_TRUE(dlg.RadioButton2->Checked());
    EXPECT_TRUE(dlg.CheckBox2->Checked());
    EXPECT_TRUE(dlg.CheckBox1->Checked());
    EXPECT_EQ(dlg.Edit3->Text(), "abc");
    EXPECT_EQ(dlg.StringGrid1->Cells(3, 1), "10");
    EXPECT_EQ(GbkToUtf8(dlg.Memo1->Text()), "旧说明");
    // A failed test first, then the mode changed to the sub-chart and the notes emptied.
    dlg.RichEdit1->SetText("X:NOPE;");
    EXPECT_FALSE(dlg.TestIndex());
    PressDialogButton(dlg, dlg.RadioButton1);
    EXPECT_FALSE(dlg.CheckBox2->Visible());
    dlg.RichEdit1->SetText("X:C*2;");
    dlg.Memo1->SetText("");
    ASSERT_EQ(PressDialogButton(dlg, dlg.Button1), mrOk);
    EXPECT_STREQ(dlg.m_Index.GetName(), "SYS");
    EXPECT_EQ(dlg.m_Index.GetFlags(), UINT(MIF_SYSTEM | MIF_RELATIVE | MIF_PASSWORD));
    EXPECT_STREQ(dlg.m_Index.GetNotes(), "");
}

TEST_F(EditorTest, PopupMenuFollowsTheBox)
{
    TIndexEditorDlg dlg(nullptr);
    dlg.Show();
    QGuiApplication::clipboard()->clear();
    dlg.PopupMenu1Popup();
    EXPECT_FALSE(dlg.N4->Enabled() || dlg.N1->Enabled() || dlg.N3->Enabled() || dlg.N6->Enabled() ||
                 dlg.N5->Enabled() || dlg.N8->Enabled());
    dlg.RichEdit1->SetFocus();
    TypeText(dlg.RichEdit1, "A:C;");
    dlg.PopupMenu1Popup();
    EXPECT_TRUE(dlg.N4->Enabled());
    EXPECT_TRUE(dlg.N8->Enabled());
    EXPECT_FALSE(dlg.N1->Enabled());
    dlg.N8->Click();
    dlg.PopupMenu1Popup();
    EXPECT_FALSE(dlg.N8->Enabled()) << "all selected already";
    EXPECT_TRUE(dlg.N1->Enabled() && dlg.N3->Enabled() && dlg.N6->Enabled());
    dlg.N1->Click();
    EXPECT_EQ(dlg.RichEdit1->Text(), "");
    dlg.PopupMenu1Popup();
    EXPECT_TRUE(dlg.N5->Enabled());
    dlg.N5->Click();
    dlg.N5->Click();
    EXPECT_EQ(dlg.RichEdit1->Text(), "A:C;A:C;");
    dlg.RichEdit1->SetSelStart(4);
    dlg.RichEdit1->SetSelLength(4);
    dlg.N6->Click();
    EXPECT_EQ(dlg.RichEdit1->Text(), "A:C;");
    dlg.N4->Click();
    EXPECT_EQ(dlg.RichEdit1->Text(), "A:C;A:C;");
}

TEST_F(EditorTest, HelpOpensTheSetAddress)
{
    std::vector<std::string> urls;
    bool bResult = true;
    auto prev = SetUrlLauncher([&](const std::string& s) {
        urls.push_back(s);
        return bResult;
    });
    TIndexEditorDlg dlg(nullptr);
    PressDialogButton(dlg, dlg.Button6);
    EXPECT_TRUE(WritePrivateProfileString("Parameter", "FormulaHelpUrl", "http://help.example/f.html",
                                          (std::string(g_szUserPath) + "SETTING.INI").c_str()));
    bResult = false;
    CMsgBoxRecorder rec;
    PressDialogButton(dlg, dlg.Button6);
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0].rfind("https://", 0), 0u);
    EXPECT_EQ(urls[1], "http://help.example/f.html");
    ASSERT_EQ(rec.m_aCalls.size(), 1u);
    EXPECT_EQ(rec.m_aCalls[0].sText, "无法启动浏览器。  ");
    // Other schemes never reach the desktop.
    EXPECT_TRUE(WritePrivateProfileString("Parameter", "FormulaHelpUrl", "file:///etc/passwd",
                                          (std::string(g_szUserPath) + "SETTING.INI").c_str()));
    bResult = true;
    PressDialogButton(dlg, dlg.Button6);
    EXPECT_EQ(urls.size(), 2u);
    EXPECT_EQ(rec.m_aCalls.size(), 2u);
    SetUrlLauncher(prev);
}

} // namespace
