// "下单程序": up to four trading programs of "..\CFG\TRADING.INI" [CONSIGN], each a name
// (Name%d) and an executable (Exe%d). A slot is in use when both are set; the list shows the
// names of those in use, in slot order. Every write rebuilds the main window's trading menu.
// "交易设置" (TDealOption) edits one slot's name and program.
#pragma once

#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

#include <string>

class TTerminal;

class TDealOption : public TForm {
public:
    explicit TDealOption(TComponent* AOwner);
    void Button1Click(TObject* Sender); // "浏览"
    void Button2Click(TObject* Sender); // "确定": refuses an empty name or program

    TEdit* Edit2; // "交易名称:"
    TEdit* Edit1; // "下单程序:"
    TButton* Button1;
    TButton* Button2;
    TButton* Button3; // "取消"
};

class TEditConsignDlg : public TForm {
public:
    TEditConsignDlg(TComponent* AOwner, TTerminal& terminal);
    // Reads the four slots and lists those in use; "新建" only while a slot is free.
    void FillList();
    // The slot of a list row (the row-th slot in use), -1 for none.
    int SlotOfRow(int iRow) const;
    void Button1Click(TObject* Sender); // "新建"
    void Button2Click(TObject* Sender); // "修改"
    void Button4Click(TObject* Sender); // "删除"

    TListBox* ListBox1;
    TButton* Button1;
    TButton* Button2;
    TButton* Button3; // "确定"
    TButton* Button4;
    std::string m_asNames[4];
    std::string m_asExes[4];
    // The entry dialog while it is open (null otherwise).
    TDealOption* m_pEntry = nullptr;

private:
    void EditSlot(int iSlot, const std::string& sName, const std::string& sExe);
    TTerminal& m_Terminal;
};

// The full form of a program path in the system's notation ("/..."), as the trading menu
// starts it; empty when none shorter than 1024 characters can be formed.
std::string FullProgramPath(const std::string& sPath);

// Opens the settings modally over the terminal's main window.
void ShowTradingSettings(TTerminal& terminal);
// The settings ShowTradingSettings has open, null otherwise.
TEditConsignDlg* OpenTradingSettings();
