// What the main window uses of the boards, the keyboard wizard and the message windows,
// as far as the start-up and the hub need it: the wizard form (created and freed only), the
// boards' column tables (nothing to write while no board exists), the information-items
// dialog (none).
#pragma once

#include "client/shell/ViewAttr.h"
#include "dio/StockRef.h"
#include "platform/forms/Forms.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

class TEdit;

// A text field of a fixed-size record, up to its first NUL (it need not hold one).
inline std::string_view FieldText(const char* p, size_t nSize)
{
    size_t i = 0;
    while (i < nSize && p[i])
        i++;
    return {p, i};
}

// What the keyboard wizard's user chose.
struct _op_rlt_ {
    BYTE m_bChosen;      // 0 when the user left with Esc
    uint16_t m_uAction;  // 1 show, 2 open a page, 3 run a command
    uint16_t m_uKind;    // 0 command, 1 instrument, 2 indicator, 3 page
    int32_t m_nIndex;    // a command's hot-key slot, a page's number
    VIEW_ATTR_12 m_Attr; // type preset by the caller; the instrument, or the indicator as area name 0
    int32_t m_nPage;     // a chosen page (1-based, 0 the default page), for OpenPageClick
};

// The keyboard wizard: the user types a code, a typed hot key ("6" for "6+ENTER") or an
// indicator name into Edit1 and confirms with Enter; Esc leaves without a choice. This one
// takes the first exact match: a typed hot key, then an instrument code in market order, then
// an indicator, then a page name.
class TSmartKB : public TForm {
public:
    explicit TSmartKB(TComponent* AOwner);
    // Fills m_Result from Edit1's text and closes with mrOk when something matches.
    void Choose();

    TEdit* Edit1;
    _op_rlt_ m_Result;
};
extern TSmartKB* g_pSmartKB;

// Creates the keyboard wizard the boards install (the full list of commands, indicators,
// pages and instruments), else this one. The caller owns it.
extern TSmartKB* (*g_pfnMakeSmartKB)(TComponent* AOwner);
TSmartKB* MakeSmartKB(TComponent* AOwner);

// Writes the boards' column tables through the writer the boards install; nothing without one.
void WriteColumnTables();
extern void (*g_pfnWriteColumnTables)();

class TInfoLinkDlg;
extern TInfoLinkDlg* g_pInfoLinkDlg;
// Index (40) and text (41) answers of information items, for the dialog: type, item kind,
// instrument. Set by the folder that builds the dialog.
extern void (*g_pfnInfoItemsArrived)(unsigned uType, unsigned uKind, STKPTR stock);
// Shows the dialog with the items of a kind from an entry on (a chart's marks); set by the
// same folder.
extern void (*g_pfnShowInfoItems)(int iKind, int iEntry, STKPTR stock);

// What the instrument picker returns: the instrument, the axis of an overlay, the comparison
// of a spread (0 difference, 1 ratio, 2 both) and its price item (0 open, 1 high, 2 low, 3 close).
struct StockPick {
    STKPTR m_Stock;
    bool m_bRelative;
    int m_nCompare;
    int m_nPriceItem;
};
class TComponent;
// Opens the picker the boards install (mode 0 plain, 1 overlay, 2 spread/ratio; iRow the block
// row to select); true with the choice filled when the user confirmed. Null without boards.
extern bool (*g_pfnPickStock)(TComponent* pOwner, int iMode, int iRow, StockPick* pResult);
// Hands the wizard's instrument to an open picker, which closes with it; false when none is open.
extern bool (*g_pfnPickerTakeStock)(STKPTR stock);
// Lists the blocks of an open picker again (after the blocks were rebuilt).
extern void (*g_pfnPickerRefillBlocks)();
