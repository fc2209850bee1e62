// "指标编辑器": one indicator definition written or changed on the dialog's own working copy:
// name, password, description, chart mode, up to 16 parameters, the formula and the usage
// notes. The test checks the parameters and compiles the formula, showing the result in a
// red line and selecting the faulty part. The caller copies m_Index into a definition
// after OK.
#pragma once

#include "mqindex/mqindex.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Grids.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"

#include <string>

// The text typed for a function chosen from the list: '#' stands for one step of the caret
// to the left. szName is the entry's name, uParamCountMax its largest argument count.
std::string FunctionInsertText(const char* szName, UINT uParamCountMax);

// The online help page of the formula language: the setting FormulaHelpUrl of section
// Parameter in the user's SETTING.INI, else the maker's page.
std::string FormulaHelpUrl();

class TIndexEditorDlg : public TForm {
public:
    explicit TIndexEditorDlg(TComponent* AOwner);

    // Prepares the editor for an existing definition: its name cannot be changed.
    void LoadIndex(const CMqIndex* pDefinition);
    void FillParamGrid();
    // The parameter checks and the test compile; true when both passed.
    bool TestIndex();
    // The OK checks and the filling of the working copy; closes with OK when all passed.
    void Button1Click();
    void Button4Click(); // insert a function
    void Button5Click(); // insert a colour
    void Button6Click(); // help
    void TabControl1Change();
    void RadioButton1Click();
    void PopupMenu1Popup();

    TEdit* Edit1;
    TCheckBox* CheckBox1;
    TEdit* Edit3;
    TEdit* Edit2;
    TRadioButton* RadioButton1;
    TRadioButton* RadioButton2;
    TRadioButton* RadioButton3;
    TCheckBox* CheckBox2;
    TLabel* StaticText1;
    TStringGrid* StringGrid1;
    TTabControl* TabControl1;
    TRichEdit* RichEdit1;
    TMemo* Memo1;
    TButton* Button3;
    TButton* Button4;
    TButton* Button5;
    TButton* Button6;
    TButton* Button1;
    TButton* Button2;
    TPopupMenu* PopupMenu1;
    TMenuItem* N4; // undo
    TMenuItem* N1; // cut
    TMenuItem* N3; // copy
    TMenuItem* N5; // paste
    TMenuItem* N6; // delete
    TMenuItem* N8; // select all
    TColorDialog* ColorDialog1;

    CMqIndex m_Index;

private:
    void ApplyPasswordBox();
    void SetResult(const std::string& sUtf8);
    // Types a text at the formula box's caret: '#' moves the caret one character left.
    void TypeIntoFormula(const std::string& sText);

    UINT m_uLoadedFlags = 0;
};
