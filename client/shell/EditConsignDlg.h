// "下单程序": the trading programs of "..\CFG\TRADING.INI" [CONSIGN], four slots of a name
// (Name%d) and a program (Exe%d). A slot is in use when both are set; the list shows the
// names of those in use, in slot order. Deleting a slot writes it empty and rebuilds the
// main window's trading menu. New and changed entries go through the entry dialog, which
// comes with the trading settings; until then "新建" and "修改" do nothing.
#pragma once

#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

#include <string>

class TEditConsignDlg : public TForm {
public:
    explicit TEditConsignDlg(TComponent* AOwner);
    // Reads the four slots and lists those in use; "新建" only while a slot is free.
    void FillList();
    // The slot of a list row (the row-th slot in use), -1 for none.
    int SlotOfRow(int iRow) const;
    void Button4Click(TObject* Sender); // "删除"

    TListBox* ListBox1;
    TButton* Button1; // "新建"
    TButton* Button2; // "修改"
    TButton* Button3; // "确定"
    TButton* Button4; // "删除"
    std::string m_asNames[4];
    std::string m_asExes[4];
};
