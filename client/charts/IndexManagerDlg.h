// "指标管理": the groups and definitions of the indicator manager, changed in place (groups
// created and deleted, definitions created, modified, deleted, imported and exported). Its
// openers hold the manager's lock for the dialog's whole life; a dialog destroyed after a
// change starts one background save, which writes once the opener has left the lock.
#pragma once

#include "platform/forms/ComCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"

#include <string>
#include <vector>

class CMqIndex;
class CMqIndexGroup;
class TInputTextDlg;
class TTerminal;

// Whether a modification changes what charts compute from the definition: the formula (any
// case), the parameters, the chart mode, or the relative bit of an overlay.
bool ChangesComputation(const CMqIndex* pOld, const CMqIndex* pNew);
// pTarget takes pSource's definition and keeps its place in its group's list.
void TakeDefinition(CMqIndex* pTarget, const CMqIndex* pSource);
// Edits the manager's definition named szName, for "修改公式" of a chart and "修改" of the
// manager: the chart's own indicators are refused, a system one is confirmed, a protected one
// needs its password, and the editor runs loaded with it, all under the manager's lock. On OK
// the definition takes the edit; when that changes what charts compute, every K-line pane is
// told to re-initialise it. bSaveNow writes the indicator files at once, else the caller has
// them saved later. True when the definition took an edit.
bool EditDefinition(TForm* pOwner, TTerminal& terminal, const char* szName, bool bSaveNow);

class TIndexManagerDlg : public TForm {
public:
    TIndexManagerDlg(TComponent* AOwner, TTerminal& terminal);
    ~TIndexManagerDlg() override;

    void FillLists();
    void TabControl1Change(bool bByUser);
    void ShowNotes();
    void C1Click(); // new group
    void D1Click(); // delete group
    void Button3Click(); // new definition
    void Button4Click(); // modify
    void Button5Click(); // delete
    bool DeleteIndex(CMqIndex* pIndex);
    void I1Click(); // import
    void O1Click(); // export

    TTabControl* TabControl1;
    TTreeView* TreeView1;
    TListBox* ListBox1;
    TListBox* ListBox2;
    TMemo* Memo1;
    TButton* Button3;
    TButton* Button4;
    TButton* Button5;
    TButton* Button8;
    TButton* Button9;
    TMainMenu* MainMenu1;
    TMenuItem* G1;
    TMenuItem* C1;
    TMenuItem* D1;
    TMenuItem* P1;
    TMenuItem* I1;
    TMenuItem* O1;

    bool m_bModified = false;

private:
    TListBox* ShownList() const;
    CMqIndexGroup* GroupOf(const CMqIndex* pIndex) const;
    // The group "其它", created (with its node) when missing.
    CMqIndexGroup* OtherGroup();
    TTreeNode* GroupNode(const CMqIndexGroup* pGroup) const;
    void RemoveEntries(const CMqIndex* pIndex);
    int Message(const std::string& sUtf8, const char* szCaption, UINT uType);
    // The export: the definitions chosen, in group order, with their groups.
    bool ChooseExportPath(std::string* pPath);
    bool ExportPasswordOk(const CMqIndex* pIndex, TInputTextDlg& prompt, char* szRemembered);
    TTerminal& m_Terminal;
};
