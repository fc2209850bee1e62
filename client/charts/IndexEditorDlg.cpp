/*
 * Runs the form in which one indicator definition is edited on the working copy m_Index. LoadIndex
 * copies an existing definition in and fills the controls; without it the form stands ready for a
 * new one. TestIndex rebuilds the parameters of m_Index from the grid and compiles the formula box
 * into it, and Button1Click requires that to pass before it stores the name, texts, flags and
 * notes and closes with mrOk. m_uLoadedFlags keeps the flags as loaded, because compiling changes
 * those of the copy. Functions and colours picked in other dialogs reach the formula box through
 * TypeIntoFormula.
 */
#include "client/charts/IndexEditorDlg.h"

#include "client/charts/FormulaDialogs.h"
#include "client/charts/IndexFunctionDlg.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/Profile.h"
#include "platform/forms/Desktop.h"
#include "platform/win/MsgBox.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const kDefaultHelpUrl = "https://www.telvaro.com/help/formula.html";

bool NameIs(const char* szName, std::initializer_list<const char*> names)
{
    for (const char* sz : names)
        if (GbkStrICmp(szName, sz) == 0)
            return true;
    return false;
}

// A number cell, an empty one 0; false when the cell holds no number.
bool CellNumber(const std::string& s, double* pdValue)
{
    *pdValue = 0;
    return s.find_first_not_of(" \t") == std::string::npos || ReadNumberText(s, pdValue);
}

// Letters, '_' and GBK characters anywhere, digits except first.
bool IsParamName(const std::string& s)
{
    // An empty name would pass, so TestIndex skips rows without one before it asks.
    for (size_t i = 0; i < s.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')
            continue;
        if (c >= '0' && c <= '9') {
            if (i == 0)
                return false;
            continue;
        }
        // A double-byte character is taken as a pair: its second byte may equal an ASCII sign such
        // as '[' (0x5B), which would be refused if looked at alone. A first byte at the end of the
        // text has no partner and is refused.
        if (c >= 0x81 && i + 1 < s.size()) {
            const unsigned char t = static_cast<unsigned char>(s[i + 1]);
            if (t >= 0x40 && t <= 0xFE && t != 0x7F) {
                i++;
                continue;
            }
        }
        return false;
    }
    return true;
}

} // namespace

// Takes the pattern of the first rule that lists the name, else one chosen by the argument count,
// and puts the name in place of %s. The number of '#' brings the caret to the first argument:
// DRAWTEXT gives "DRAWTEXT(,,'')#####", and five steps back from the end stand just after the
// opening bracket.
std::string FunctionInsertText(const char* szName, UINT uParamCountMax)
{
    struct RULE {
        std::initializer_list<const char*> names;
        const char* szPattern;
    };
    static const RULE kRules[] = {
        {{"DRAWBMP", "DRAWTEXT"}, "%s(,,'')#####"},
        {{"DRAWICON", "FILLRGN"}, "%s(,,)###"},
        {{"DRAWBKBMP"}, "%s(,'')####"},
        {{"PARTLINE", "POLYLINE"}, "%s(,)##"},
        {{"DRAWGBK", "DRAWNUMBER", "DRAWKLINE"}, "%s(,,,)####"},
        {{"STICKLINE"}, "%s(,,,,)#####"},
        {{"ALIGN", "VALIGN", "LINETHICK", "CIRCLEDOT", "COLORSTICK", "CROSSDOT", "POINTDOT", "STICK", "VOLSTICK",
          "PRECIS", "COLOR"},
         ",%s"},
        {{"+", "-", "*", "/", "<", ">", "<=", ">=", "=", "<>"}, "%s"},
        {{"()", "{}"}, "%s#"},
        {{"\"\""}, "\"$\"##"},
        {{"AND", "OR"}, " %s "},
        {{"REFLINE"}, "%s:;#"},
        {{"MAX", "MIN"}, "%s(,)##"},
    };
    const char* szPattern = nullptr;
    for (const RULE& rule : kRules) {
        if (NameIs(szName, rule.names)) {
            szPattern = rule.szPattern;
            break;
        }
    }
    // Counts of 1 and of 4 or more share the last pattern, a pair of brackets with the caret
    // between them.
    if (!szPattern)
        szPattern = uParamCountMax == 2 ? "%s(,)##" : uParamCountMax == 0 ? "%s" : uParamCountMax == 3 ? "%s(,,)###" : "%s()#";
    std::string sText;
    for (const char* p = szPattern; *p; p++) {
        if (p[0] == '%' && p[1] == 's') {
            sText += szName;
            p++;
        } else {
            sText += *p;
        }
    }
    return sText;
}

std::string FormulaHelpUrl()
{
    char sz[512] = {};
    const std::string sFile = std::string(g_szUserPath) + "SETTING.INI";
    GetPrivateProfileString("Parameter", "FormulaHelpUrl", kDefaultHelpUrl, sz, sizeof sz, sFile.c_str());
    return sz;
}

TIndexEditorDlg::TIndexEditorDlg(TComponent* AOwner)
    : TForm(AOwner)
{
    SetCaption(GBK("指标编辑器"));
    SetBorderStyle(bsSizeable);
    SetBorderIcons(biSystemMenu | biMaximize);
    SetPosition(poScreenCenter);
    SetClientWidth(640);
    SetClientHeight(520);

    auto label = [this](int x, int y, const char* szUtf8) {
        TLabel* p = new TLabel(this);
        p->SetBounds(x, y + 3, 40, 14);
        p->SetCaption(GBK(szUtf8));
        return p;
    };
    label(8, 8, "名称:");
    Edit1 = new TEdit(this);
    Edit1->SetBounds(48, 8, 120, 21);
    Edit1->SetMaxLength(15);
    CheckBox1 = new TCheckBox(this);
    CheckBox1->SetBounds(180, 10, 56, 17);
    CheckBox1->SetCaption(GBK("密码:"));
    CheckBox1->OnClick = [this](TObject*) { ApplyPasswordBox(); };
    Edit3 = new TEdit(this);
    Edit3->SetBounds(238, 8, 120, 21);
    Edit3->SetMaxLength(31);
    Edit3->SetPasswordChar('*');
    label(8, 36, "描述:");
    Edit2 = new TEdit(this);
    Edit2->SetBounds(48, 36, 310, 21);
    Edit2->SetMaxLength(511);
    RadioButton1 = new TRadioButton(this);
    RadioButton1->SetBounds(8, 66, 60, 17);
    RadioButton1->SetCaption(GBK("副图"));
    RadioButton1->Tag = 0;
    RadioButton2 = new TRadioButton(this);
    RadioButton2->SetBounds(72, 66, 80, 17);
    RadioButton2->SetCaption(GBK("主图叠加"));
    RadioButton2->Tag = 1;
    RadioButton3 = new TRadioButton(this);
    RadioButton3->SetBounds(156, 66, 60, 17);
    RadioButton3->SetCaption(GBK("主图"));
    RadioButton3->Tag = 2;
    CheckBox2 = new TCheckBox(this);
    CheckBox2->SetBounds(220, 66, 130, 17);
    CheckBox2->SetCaption(GBK("以相对坐标叠加"));
    for (TRadioButton* p : {RadioButton1, RadioButton2, RadioButton3})
        p->OnClick = [this](TObject*) { RadioButton1Click(); };

    StringGrid1 = new TStringGrid(this);
    StringGrid1->SetBounds(368, 8, 264, 17 * 19 + 4);
    StringGrid1->SetColCount(5);
    StringGrid1->SetRowCount(17);
    StringGrid1->SetDefaultRowHeight(18);
    StringGrid1->SetScrollBars(ssNone);
    StringGrid1->SetOptions(StringGrid1->Options() | goEditing | goTabs);
    StringGrid1->SetColWidths(0, 35);
    for (int c = 1; c < 5; c++)
        StringGrid1->SetColWidths(c, 48);
    const char* const kHeads[5] = {" 参数", " 名称", " 最小值", " 最大值", " 缺省值"};
    for (int c = 0; c < 5; c++)
        StringGrid1->SetCells(c, 0, GBK(kHeads[c]));
    for (int r = 1; r <= 16; r++) {
        char sz[8];
        std::snprintf(sz, sizeof sz, "%4d", r);
        StringGrid1->SetCells(0, r, sz);
    }

    StaticText1 = new TLabel(this);
    StaticText1->SetAutoSize(false);
    StaticText1->SetBounds(8, 96, 350, 14);
    StaticText1->Font()->SetColor(clRed);
    Button3 = new TButton(this);
    Button3->SetBounds(8, 120, 84, 24);
    Button3->SetCaption(GBK("测试(&T)"));
    Button3->OnClick = [this](TObject*) { TestIndex(); };
    Button4 = new TButton(this);
    Button4->SetBounds(96, 120, 84, 24);
    Button4->SetCaption(GBK("插入函数(&F)"));
    Button4->OnClick = [this](TObject*) { Button4Click(); };
    Button5 = new TButton(this);
    Button5->SetBounds(184, 120, 84, 24);
    Button5->SetCaption(GBK("插入颜色(&C)"));
    Button5->OnClick = [this](TObject*) { Button5Click(); };
    Button6 = new TButton(this);
    Button6->SetBounds(272, 120, 84, 24);
    Button6->SetCaption(GBK("帮助(&H)"));
    Button6->OnClick = [this](TObject*) { Button6Click(); };

    TabControl1 = new TTabControl(this);
    TabControl1->SetBounds(8, 340, 624, 24);
    TabControl1->Tabs()->Add(GBK("指标公式"));
    TabControl1->Tabs()->Add(GBK("用法说明"));
    TabControl1->OnChange = [this](TObject*) { TabControl1Change(); };
    RichEdit1 = new TRichEdit(this);
    RichEdit1->SetBounds(8, 364, 624, 116);
    RichEdit1->SetScrollBars(ssVertical);
    // Keeps the faulty part that TestIndex selects visible while another control has the focus.
    RichEdit1->SetHideSelection(false);
    RichEdit1->UseFixedPitchFont();
    Memo1 = new TMemo(this);
    Memo1->SetBounds(8, 364, 624, 116);
    Memo1->SetScrollBars(ssVertical);

    PopupMenu1 = new TPopupMenu(this);
    auto item = [this](const char* szUtf8, std::function<void()> fn) {
        TMenuItem* p = new TMenuItem(this);
        p->SetCaption(GBK(szUtf8));
        // The separators pass no function, and an empty std::function throws when called, so they
        // get no handler.
        if (fn)
            p->OnClick = [fn](TObject*) { fn(); };
        PopupMenu1->Items()->Add(p);
        return p;
    };
    N4 = item("撤销(&U)", [this] { RichEdit1->Undo(); });
    item("-", nullptr);
    N1 = item("剪切(&T)", [this] { RichEdit1->CutToClipboard(); });
    N3 = item("复制(&C)", [this] { RichEdit1->CopyToClipboard(); });
    N5 = item("粘贴(&P)", [this] { RichEdit1->PasteFromClipboard(); });
    N6 = item("删除(&D)", [this] { RichEdit1->ClearSelection(); });
    item("-", nullptr);
    N8 = item("全选(&A)", [this] { RichEdit1->SelectAll(); });
    PopupMenu1->OnPopup = [this](TObject*) { PopupMenu1Popup(); };
    RichEdit1->SetPopupMenu(PopupMenu1);
    ColorDialog1 = new TColorDialog(this);

    Button1 = new TButton(this);
    Button1->SetBounds(476, 488, 75, 24);
    Button1->SetCaption(GBK("确定"));
    Button1->SetDefault(true);
    // Has no modal result of its own, unlike Cancel: Button1Click sets it after the checks, so a
    // failed check leaves the form open.
    Button1->OnClick = [this](TObject*) { Button1Click(); };
    Button2 = new TButton(this);
    Button2->SetBounds(557, 488, 75, 24);
    Button2->SetCaption(GBK("取消"));
    Button2->SetCancel(true);
    Button2->SetModalResult(mrCancel);

    RadioButton1->SetChecked(true);
    CheckBox2->Hide();
    ApplyPasswordBox();
    TabControl1->SetTabIndex(0);
    TabControl1Change();
    OnResize = [this](TObject*) { RichEdit1->Invalidate(); };
    DoCreate();
}

// Greys the password box while its check box is off. The text stays in the box, but Button1Click
// then stores an empty password.
void TIndexEditorDlg::ApplyPasswordBox()
{
    Edit3->SetEnabled(CheckBox1->Checked());
    Edit3->SetColor(CheckBox1->Checked() ? clWindow : clBtnFace);
}

void TIndexEditorDlg::SetResult(const std::string& sUtf8)
{
    StaticText1->SetCaption(Utf8ToGbk(sUtf8));
}

void TIndexEditorDlg::LoadIndex(const CMqIndex* pDefinition)
{
    m_Index.CopyDefinition(pDefinition);
    m_uLoadedFlags = m_Index.GetFlags();
    Edit1->SetText(m_Index.GetName());
    // The disabled box also tells Button1Click that the definition exists already, which turns off
    // the checks for an empty or taken name.
    Edit1->SetEnabled(false);
    Edit1->SetColor(clBtnFace);
    Edit3->SetText(m_Index.GetPassword());
    Edit2->SetText(m_Index.GetDescription());
    CheckBox1->SetChecked((m_uLoadedFlags & MIF_PASSWORD) != 0);
    ApplyPasswordBox();
    switch (m_uLoadedFlags & MIF_MODE_MASK) {
    case 0:
        RadioButton1->SetChecked(true);
        CheckBox2->Hide();
        break;
    case 2:
        RadioButton3->SetChecked(true);
        CheckBox2->Hide();
        break;
    default:
        RadioButton2->SetChecked(true);
        CheckBox2->Show();
        // Ticked after the radio button, because RadioButton1Click clears this box if it runs
        // while RadioButton2 is off.
        CheckBox2->SetChecked((m_uLoadedFlags & MIF_RELATIVE) != 0);
        break;
    }
    FillParamGrid();
    RichEdit1->SetText(m_Index.GetFormula());
    Memo1->SetText(m_Index.GetNotes());
}

// Writes the 16 rows from m_Index, blanking those beyond its parameters. After a passed check this
// closes gaps: names typed in rows 1 and 3 come back in rows 1 and 2.
void TIndexEditorDlg::FillParamGrid()
{
    for (UINT r = 1; r <= 16; r++) {
        const CMqIndexParam* pParam = m_Index.GetParam(r - 1);
        const int iRow = static_cast<int>(r);
        StringGrid1->SetCells(1, iRow, pParam ? pParam->m_szName : "");
        StringGrid1->SetCells(2, iRow, pParam ? NumberText(pParam->m_dMin) : "");
        StringGrid1->SetCells(3, iRow, pParam ? NumberText(pParam->m_dMax) : "");
        StringGrid1->SetCells(4, iRow, pParam ? NumberText(pParam->m_dDefault) : "");
    }
}

// Checks the rows in order and stops at the first fault, so m_Index then holds just the parameters
// accepted before it. The formula is compiled after the parameters are in, so that it can refer to
// them.
bool TIndexEditorDlg::TestIndex()
{
    StringGrid1->SetEditorMode(false);
    // Dropping the old parameters makes the duplicate test below compare with the rows above it,
    // not with the previous run.
    m_Index.m_uParamCount = 0;
    for (int r = 1; r <= 16; r++) {
        const std::string sName = GbkPrefix(StringGrid1->Cells(1, r), 31);
        // A row without a name is no parameter; numbers left in it vanish when FillParamGrid
        // rewrites the grid.
        if (sName.empty())
            continue;
        char sz[256];
        if (!IsParamName(sName)) {
            std::snprintf(sz, sizeof sz, "参数 %d 名称错误。参数名称只能由字母、汉字、数字和下划线组成，并且首字符不能为数字。  ", r);
            SetResult(sz);
            return false;
        }
        if (m_Index.GetDefinedParamPosition(sName.c_str()) >= 0) {
            std::snprintf(sz, sizeof sz, "参数 %d 名称与已有参数重复，请使用其它名称。  ", r);
            SetResult(sz);
            return false;
        }
        CMqIndexParam param {};
        std::memcpy(param.m_szName, sName.data(), sName.size());
        static const char* const kColumns[3] = {"最小值", "最大值", "缺省值"};
        // Runs parallel to kColumns and to grid columns 2 to 4: c = 1 reads column 3 into m_dMax
        // and names the maximum in the message.
        double* const apValues[3] = {&param.m_dMin, &param.m_dMax, &param.m_dDefault};
        for (int c = 0; c < 3; c++) {
            if (!CellNumber(StringGrid1->Cells(2 + c, r), apValues[c])) {
                std::snprintf(sz, sizeof sz, "错误。参数 %d 的%s不是有效的数值。  ", r, kColumns[c]);
                SetResult(sz);
                return false;
            }
        }
        param.m_dExtra = 1;
        param.m_dValue = param.m_dDefault;
        if (param.m_dMin > param.m_dMax) {
            std::snprintf(sz, sizeof sz, "错误。参数 %d 的最小值必须小于等于最大值。  ", r);
            SetResult(sz);
            return false;
        }
        // Empty cells count as 0 here: minimum 1, maximum 100 and an empty default fail, while a
        // row with nothing but a name passes as 0, 0, 0.
        if (param.m_dDefault < param.m_dMin || param.m_dDefault > param.m_dMax) {
            std::snprintf(sz, sizeof sz, "错误。参数 %d 的缺省值必须介于最小值与最大值之间。  ", r);
            SetResult(sz);
            return false;
        }
        m_Index.AddParam(param);
    }
    FillParamGrid();
    // Drops the selection an earlier error left, so a passing test ends with none.
    RichEdit1->SetSelStart(0);
    RichEdit1->SetSelLength(0);

    if (RichEdit1->Text().empty()) {
        SetResult("指标公式不能为空。");
        RichEdit1->SetFocus();
        return false;
    }
    SetResult("");
    if (m_Index.CompileFormulaFromWindow(RichEdit1->Handle(), MQ_MODE_EDITING)) {
        SetResult("测试通过。");
        RichEdit1->SetFocus();
        return true;
    }
    char szError[64] = {};
    UINT uPos = 0;
    UINT uLength = 0;
    m_Index.GetCompileError(szError, &uPos, &uLength);
    StaticText1->SetCaption(szError);
    // The error's span counts bytes of the text as the box gives it; the box counts characters.
    const std::string sText = RichEdit1->Text();
    // In "A;", a line break and "BB", an error at byte 4 of length 2 starts at character 3, since
    // the break counts one, and ends at character 5. Both ends are converted because a double-byte
    // character inside the span is two bytes but one character.
    const int iStart = GbkBoxChars(sText, uPos);
    const int iEnd = GbkBoxChars(sText, size_t(uPos) + uLength);
    RichEdit1->SetFocus();
    RichEdit1->SetSelStart(iStart);
    RichEdit1->SetSelLength(iEnd - iStart);
    return false;
}

// The working copy is filled after the name checks and TestIndex have passed, and mrOk is set
// last, so the caller sees OK with a complete m_Index. A failed step returns with the form still
// open.
void TIndexEditorDlg::Button1Click()
{
    const std::string sName = Edit1->Text();
    if (Edit1->Enabled()) {
        const char* szMessage = nullptr;
        // The name is looked up cut to 15 bytes, as it is stored below; the full text of a longer
        // one could miss the definition it would collide with.
        if (sName.empty())
            szMessage = "请指定指标的名称。  ";
        else if (g_IndexManager.FindIndex(GbkPrefix(sName, 15).c_str()))
            szMessage = "指标名称已被占用，请使用其它名称。  ";
        if (szMessage) {
            FormulaMessage(Handle(), szMessage, "错误", MB_OK | MB_ICONWARNING);
            Edit1->SetFocus();
            return;
        }
    }
    if (!TestIndex())
        return;
    m_Index.SetName(GbkPrefix(sName, 15).c_str());
    m_Index.SetDescription(GbkPrefix(Edit2->Text(), 511).c_str());
    m_Index.SetPassword(CheckBox1->Checked() ? GbkPrefix(Edit3->Text(), 31).c_str() : "");
    const UINT uMode = RadioButton2->Checked() ? 1 : RadioButton3->Checked() ? 2 : 0;
    // The compile decides the full-recalculation bit; the other bits not set here are the
    // loaded ones (a failed test before clears the copy's flags, not the definition's).
    UINT uFlags = (m_uLoadedFlags & ~UINT(MIF_MODE_MASK | MIF_PASSWORD | MIF_FULL_RECALC)) |
                  (m_Index.GetFlags() & MIF_FULL_RECALC) | uMode;
    if (CheckBox1->Checked())
        uFlags |= MIF_PASSWORD;
    // The relative bit follows its check box in mode 1; in the other modes the loaded bit passes
    // through.
    if (uMode == 1)
        uFlags = CheckBox2->Checked() ? (uFlags | MIF_RELATIVE) : (uFlags & ~UINT(MIF_RELATIVE));
    m_Index.SetFlags(uFlags);
    // Empty notes are made by ending the existing text at its first byte; a null m_pszNotes has no
    // text to end.
    if (Memo1->Text().empty()) {
        if (m_Index.m_pszNotes)
            m_Index.m_pszNotes[0] = 0;
    } else {
        m_Index.SetNotesFromWindow(Memo1->Handle());
    }
    SetModalResult(mrOk);
}

// MAX(,)## typed into an empty box puts in MAX(,), leaves the caret at 6 and moves it back to 4,
// between the bracket and the comma.
void TIndexEditorDlg::TypeIntoFormula(const std::string& sText)
{
    RichEdit1->SetFocus();
    std::string sTyped;
    int nLeft = 0;
    for (char c : sText) {
        if (c == '#')
            nLeft++;
        else
            sTyped += c;
    }
    RichEdit1->SetSelText(sTyped);
    // The markers close the text, so each one steps back over one typed (ASCII) character.
    RichEdit1->SetSelStart(RichEdit1->SelStart() - nLeft);
}

void TIndexEditorDlg::Button4Click()
{
    TIndexFunctionDlg dialog(this);
    if (RunFormulaDialog(dialog) != mrOk || !dialog.m_SelectedFunction.szName[0])
        return;
    TypeIntoFormula(FunctionInsertText(dialog.m_SelectedFunction.szName, dialog.m_SelectedFunction.uParamCountMax));
}

void TIndexEditorDlg::Button5Click()
{
    if (!RichEdit1->Visible())
        return;
    if (!ColorDialog1->Execute()) {
        RichEdit1->SetFocus();
        return;
    }
    // The colour value holds red in its lowest byte, and the text keeps that order from the top:
    // pure red, 0x0000FF, becomes ,COLOR0000FF. The text takes 13 of the 16 bytes with its
    // terminator.
    const unsigned c = ColorDialog1->Color;
    char sz[16];
    std::snprintf(sz, sizeof sz, ",COLOR%02X%02X%02X", (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    TypeIntoFormula(sz);
}

void TIndexEditorDlg::Button6Click()
{
    if (!OpenUrl(FormulaHelpUrl()))
        FormulaMessage(Handle(), "无法启动浏览器。  ", "错误", MB_OK | MB_ICONERROR);
}

void TIndexEditorDlg::TabControl1Change()
{
    const bool bFormula = TabControl1->TabIndex() == 0;
    RichEdit1->SetVisible(bFormula);
    Memo1->SetVisible(!bFormula);
}

void TIndexEditorDlg::RadioButton1Click()
{
    if (RadioButton2->Checked()) {
        CheckBox2->Show();
    } else {
        // Unticked as well as hidden, so that a return to the overlay mode starts without the
        // tick.
        CheckBox2->SetChecked(false);
        CheckBox2->Hide();
    }
}

void TIndexEditorDlg::PopupMenu1Popup()
{
    const bool bSelection = RichEdit1->SelLength() > 0;
    // Counted in characters because SelLength is: a double-byte character and a line break are 4
    // bytes but 2 characters, and against 4 the select-all item would stay enabled with everything
    // selected.
    const int nLength = GbkBoxChars(RichEdit1->Text(), std::string::npos);
    N4->SetEnabled(RichEdit1->CanUndo());
    N1->SetEnabled(bSelection);
    N3->SetEnabled(bSelection);
    N6->SetEnabled(bSelection);
    N5->SetEnabled(ClipboardHasText());
    N8->SetEnabled(nLength > 0 && RichEdit1->SelLength() < nLength);
}
