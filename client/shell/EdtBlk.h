// The block dialog as far as the views need it until the block dialogs arrive: it lists the
// blocks whose kind lies in a range and lets the user pick one (mode 0). New, edit and delete
// of user blocks are not offered here; their buttons exist for the callers to hide.
#pragma once

#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

#include <vector>

class TTerminal;

class TEdtBlk : public TForm {
public:
    TEdtBlk(TComponent* AOwner, int iLowKind, int iHighKind, int iMode);
    ~TEdtBlk() override;
    // The row of a block in the list, -1 when it is not listed.
    int RowOfBlock(WORD uIndex) const;

    TListBox* ListBox1;
    TButton* Button1; // OK
    TButton* Button2; // Cancel
    TButton* Button3; // "新建"
    TButton* Button4; // "修改"

    BYTE m_bConfirmed = 0; // not 0 when the user confirmed a block
    WORD m_uChosen = 0;    // its index in g_Blocks

    void Button1Click(TObject* Sender);

protected:
    std::vector<WORD> m_aBlocks; // g_Blocks index of each list row
};

// Creates the block dialog the boards register (with new, edit and delete of user blocks,
// told the terminal's main window), else this one.
TEdtBlk* MakeEdtBlk(TComponent* AOwner, TTerminal& terminal, int iLowKind, int iHighKind, int iMode);

// The block dialog while one exists.
extern TEdtBlk* g_pEdtBlk;

// Saves the user's blocks. When their file was not written (also when it is one kept as it
// is because it could not be read), the user is told with its path, with the hot keys held
// off, and the result is false.
bool SaveUserBlocksOrTell(HWND hOwner);
