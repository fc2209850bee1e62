// "参数设置": how charts and quote panes look and behave by default: the indicators and
// period of new K-line charts, candle width and style, axes, the intraday centre line, the
// information window's items, what Enter and the mouse wheel do. OK checks every section
// before it writes any, then writes the user's SETTING.INI and defui.ini and tells the main
// window to restyle the charts.
#pragma once

#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPCheckListBox.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "dio/StockRef.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

#include <string>

class TQuoteOptionDlg : public TForm {
public:
    // hNotify: the window told of style changes (the main window); may be null.
    TQuoteOptionDlg(TComponent* AOwner, HWND hNotify);

    void XPListBox1Click();
    void XPButton3Click(); // up
    void XPButton4Click(); // down
    void XPButton5Click(); // initial values
    void XPButton6Click(); // colours and fonts
    // Checks the indicator lists, then writes every section shown; false (the dialog stays
    // open, nothing written) after a message.
    bool XPButton1Click();

    // The controls from the saved settings (what the main window's command shows).
    void LoadSettings();
    // The information window's items: ids in order, ticked ones shown (the rest unticked).
    void FillDetailItems(const int* pnShown, int nShown);

    TXPListBox* XPListBox1;
    TPanel* Panel1;
    TPanel* Panel2;
    TGroupBox* GroupBox1;
    TLabel* Label2; // over XPEdit1
    TXPEdit* XPEdit1;
    TLabel* Label3; // over XPEdit2
    TXPEdit* XPEdit2;
    TLabel* Label4; // over XPComboBox1
    TLabel* Label6; // over XPComboBox3
    TXPComboBox* XPComboBox1;
    TXPComboBox* XPComboBox3;
    TXPCheckBox* XPCheckBox1;
    TXPCheckBox* XPCheckBox6;
    TXPCheckBox* XPCheckBox4;
    TXPCheckBox* XPCheckBox8;
    TXPCheckBox* XPCheckBox9;
    TGroupBox* GroupBox2;
    TXPCheckBox* XPCheckBox5;
    TXPCheckBox* XPCheckBox11;
    TGroupBox* GroupBox3;
    TXPCheckBox* XPCheckBox2;
    TXPCheckBox* XPCheckBox3;
    TXPCheckBox* XPCheckBox7;
    TXPCheckBox* XPCheckBox10;
    TLabel* Label1; // over XPCheckListBox1
    TXPCheckListBox* XPCheckListBox1;
    TXPButton* XPButton3;
    TXPButton* XPButton4;
    TXPCheckBox* XPCheckBox100;
    TXPComboBox* XPComboBox2;
    TXPButton* XPButton1;
    TXPButton* XPButton2;
    TXPButton* XPButton5;
    TXPButton* XPButton6;

    STKPTR m_Stock;

private:
    // The caption of an information item for m_Stock; null for an unknown id.
    const char* ItemCaption(int iId) const;
    // An error box; false for the caller to return.
    bool Refuse(const std::string& sTextGbk);

    HWND m_hNotify;
};

// The ids of the information window's items, in the table's order, and the default shown
// ones in their order.
extern const int kDetailItemIds[26];
extern const int kDefaultDetailItems[24];

// "参数设置" of the main window, for new windows: the controls from the saved settings.
// True when the user pressed OK and the settings were written.
bool ShowQuoteOptionDlg(TComponent* pOwner, HWND hNotify);
