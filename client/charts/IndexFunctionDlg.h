// "指标函数": the built-in functions of the formula language and its other elements (drawing
// statements, style words, the reference-line statement, operators, comment braces and
// cross-instrument quotes) by category, with the usage text of the chosen entry.
#pragma once

#include "mqindex/mqindexhelper.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

// A language element that is not a built-in: its name, category and usage text (UTF-8).
struct FORMULA_ELEMENT {
    const char* szName;
    BYTE byCategory;
    const char* szUsage;
};
constexpr int kFormulaElementCount = 38;
extern const FORMULA_ELEMENT g_FormulaElementTable[kFormulaElementCount];
// Row i of the element table in the built-ins' layout (usage text GBK; no evaluator).
FunctionProperty FormulaElementRow(int i);

// The captions of the categories 0-9.
extern const char* const g_szFunctionCategories[10];

class TIndexFunctionDlg : public TForm {
public:
    explicit TIndexFunctionDlg(TComponent* AOwner);

    // Lists the entries of a category (0 all) unless it is the one shown.
    void FillFunctionList(int nCategory);
    // Shows the chosen entry unless it is the one shown.
    void ShowFunction();

    TLabel* Label1;
    TListBox* ListBox1;
    TLabel* Label2;
    TListBox* ListBox2;
    TMemo* Memo1;
    TButton* Button1;
    TButton* Button2;

    // The chosen entry's row, all zero when none is chosen.
    FunctionProperty m_SelectedFunction;

private:
    int m_nShownCategory = -1;
    int m_nShownEntry = -1;
};
