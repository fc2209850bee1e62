// Dialogs of the settings menu that edit the keys: the order in which the period-cycle key
// (F8) steps through the chart periods, the hot key of every command, and the help box with
// the built-in keys. The dialogs edit copies of the tables and change the tables only when
// the user's choice is accepted and saved.
#pragma once

#include "controls/XPButton.h"
#include "controls/XPCheckListBox.h"
#include "controls/XPMemo.h"
#include "controls/XPStringGrid.h"
#include "controls/XPTabControl.h"
#include "dio/HotKey.h"
#include "dio/UtilData.h"
#include "platform/forms/Forms.h"

#include <functional>

// Tests run the modal dialogs of the shell here instead of ShowModal: the function gets the
// built dialog and returns its modal result. Empty: ShowModal.
extern std::function<int(TForm& Dialog)> g_fnRunShellDialog;
int RunShellDialog(TForm& Dialog);

// "周期循环次序": the periods in the order of the cycle, ticked when the cycle stops there.
class TCycleOrder : public TForm {
public:
    explicit TCycleOrder(TComponent* AOwner);

    void XPButton1Click(); // up
    void XPButton2Click(); // down
    // Takes the list into the period order and saves it; false (the dialog stays open) when
    // fewer than two periods are ticked.
    bool XPButton3Click();

    TLabel* Label1;
    TXPCheckListBox* XPCheckListBox1;
    TXPButton* XPButton1;
    TXPButton* XPButton2;
    TXPButton* XPButton3;
    TXPButton* XPButton4;

private:
    // Exchanges two items with their ticks and selection.
};

// The caption of a cycle code (0-14), null for another code.
const char* CyclePeriodCaption(int iCode);

// "设置快捷键": command names and their key texts in a grid, with a help tab.
class TSetHotkeyDlg : public TForm {
public:
    explicit TSetHotkeyDlg(TComponent* AOwner);

    void XPTabControl1Change();
    // Checks every cell against the key grammar (asking to take the cleaned text where it
    // differs) and saves the table; false (the dialog stays open) when the user chose to edit
    // a cell or the table could not be saved.
    bool XPButton1Click();

    TXPTabControl* XPTabControl1;
    TXPStringGrid* XPStringGrid1;
    TXPMemo* XPMemo1;
    TXPButton* XPButton1;
    TXPButton* XPButton2;

private:
    HotKeyEntry m_aTable[HOTKEY_SLOTS]; // the copy being edited
};

// "快捷键说明": the built-in keys; "自定义快捷键" runs the customising command given.
class Thotkeydlg : public TForm {
public:
    Thotkeydlg(TComponent* AOwner, std::function<void()> fnCustomise);
    ~Thotkeydlg() override;

    void Button1Click();
    void XPButton1Click();

    TXPMemo* XPMemo1;
    TXPButton* Button1;
    TXPButton* XPButton1;

private:
    std::function<void()> m_fnCustomise;
};

// The text of the help box: "系统默认快捷键", then one line per command with a built-in key,
// in the order of the hot-key grid (GBK).
std::string DefaultHotkeyHelpText();

// Entry points of the menu commands. "周期设置": true when a new order was saved.
bool ShowCycleOrder(TComponent* pOwner);
// "热键定义": true when new keys were saved.
bool ShowSetHotkeyDlg(TComponent* pOwner);
// "快捷键": shows the help box, or closes the one open. fnCustomise runs for its
// "自定义快捷键" (empty: ShowSetHotkeyDlg). Returns the box shown, null when it closed one.
Thotkeydlg* ToggleHotkeyHelp(TComponent* pOwner, std::function<void()> fnCustomise = {});
// The help box open, or null.
Thotkeydlg* HotkeyHelpBox();
