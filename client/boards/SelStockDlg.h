// The instrument picker: blocks on the left, the chosen block's members on the right. Plain,
// overlay (axis choice) and spread/ratio (comparison and price item) layouts. While one is
// open it is held in g_pSelStockDlg and the keyboard wizard's instrument choice closes it.
#pragma once

#include "dio/BlockGroup.h"
#include "dio/NameTableMove.h"
#include "dio/StockRef.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

#include <optional>

enum : int {
    PICK_PLAIN = 0,
    PICK_OVERLAY = 1,
    PICK_SPREAD = 2,
};

class TSelStockDlg : public TForm {
public:
    // iMode 1 overlay, 2 spread/ratio, anything else plain; iRow the block row to select.
    TSelStockDlg(TComponent* AOwner, int iMode, int iRow);
    ~TSelStockDlg() override;

    void FillBlockList(int iRow);
    // The blocks listed again as they are now (rebuilt, or their items moved with their
    // instruments): the chosen block stays chosen by its name, the chosen member by its codes,
    // where they are still there.
    void RefillBlocks();
    void ListBox2Click(TObject* Sender);
    void ListBox1Click(TObject* Sender);
    void Button1Click(TObject* Sender);
    // The wizard's choice: becomes the selection and closes the dialog with OK.
    void TakeStock(STKPTR stock);

    TListBox* ListBox2; // blocks
    TListBox* ListBox1; // members of the chosen block
    TPanel* Panel3;     // axis
    TPanel* Panel2;     // price item
    TPanel* Panel1;     // comparison
    TRadioButton* RadioButton1;   // absolute axis
    TRadioButton* RadioButton2;   // relative axis
    TRadioButton* RadioButton8;   // open
    TRadioButton* RadioButton9;   // high
    TRadioButton* RadioButton10;  // low
    TRadioButton* RadioButton7;   // close
    TRadioButton* RadioButton3;   // D1 - D2
    TRadioButton* RadioButton4;   // D1 / D2
    TRadioButton* XPRadioButton1; // both
    TLabel* Label1;
    TButton* Button1; // OK
    TButton* Button2; // Cancel

    int m_nMode;
    const BlockRecord* m_apBlocks[MAX_BLOCKS] = {};
    int m_nBlockRows = 0;
    STKPTR m_SelStock;
    bool m_bHasStock = false; // OK stays disabled until an instrument is chosen
    std::optional<CHeldStock> m_HeldStock; // the chosen instrument by its codes

private:
    TPanel* MakePanel(int iTop, const char* szTitle);
    TRadioButton* MakeRadio(TPanel* pPanel, int iLeft, int iWidth, const char* szCaption, bool bChecked);
};

extern TSelStockDlg* g_pSelStockDlg;

struct StockPick;
// The picker modal over pOwner (iMode and iRow as TSelStockDlg's); true with the choice filled
// when the user confirmed an instrument.
bool RunStockPicker(TComponent* pOwner, int iMode, int iRow, StockPick* pResult);
// Hands the wizard's instrument to the open picker, which closes with it; false when none is open.
bool PickerTakeStock(STKPTR stock);
// The open picker lists the blocks again.
void PickerRefillBlocks();
