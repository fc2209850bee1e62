/*
 * Enters the boards, dialogs and pickers of this part in the registry that callers go through.
 * View makers are stored under their view kind, and the other services as functions. The callbacks
 * for moved names and new colours look up the open dialogs through global pointers when they run,
 * and skip a dialog whose pointer is null.
 */
#include "client/boards/Register.h"

#include "client/boards/BlockDlg.h"
#include "client/boards/BoardColumns.h"
#include "client/boards/F10View.h"
#include "client/boards/InfoLinkDlg.h"
#include "client/boards/NewsTypes.h"
#include "client/boards/NewsView.h"
#include "client/boards/NotesView.h"
#include "client/boards/RankView.h"
#include "client/boards/Report.h"
#include "client/boards/SelStockDlg.h"
#include "client/boards/SmartKB.h"
#include "client/shell/Registry.h"
#include "dio/NameTableMove.h"

void RegisterBoards(PartRegistry& parts)
{
    // The news types are loaded before any maker is entered, so they are in place when a view is
    // made through the registry.
    LoadNewsTypes();
    parts.m_ViewMakers[VIEW_REPORT] = &MakeBoard;
    parts.m_ViewMakers[VIEW_INTESORT] = &MakeRankView;
    parts.m_ViewMakers[VIEW_MSG] = &MakeNewsView;
    parts.m_ViewMakers[VIEW_TEXT] = &MakeF10View;
    parts.m_ViewMakers[VIEW_ZQNOTE] = &MakeNotesView;
    parts.m_pfnMakeSmartKB = [](TComponent* AOwner) -> TSmartKB* { return new TSmartKBForm(AOwner); };
    parts.m_pfnMakeEdtBlk = [](TComponent* AOwner, TTerminal& terminal, int iLowKind, int iHighKind,
                               int iMode) -> TEdtBlk* {
        return new TBlockChooser(AOwner, terminal, iLowKind, iHighKind, iMode);
    };
    parts.m_pfnPickStock = &RunStockPicker;
    // Reads the pointer at each call, so the answer follows the dialog's opening and closing after
    // registration.
    parts.m_pfnPickerOpen = [] { return g_pSelStockDlg != nullptr; };
    parts.m_pfnPickerTakeStock = &PickerTakeStock;
    parts.m_pfnPickerRefillBlocks = &PickerRefillBlocks;
    parts.m_pfnWriteColumnTables = &SaveColumnTables;
    parts.m_pfnInfoItemsArrived = &InfoItemsArrived;
    parts.m_pfnShowInfoItems = &ShowInfoItems;
    parts.m_pfnNamesMoved = [](const CNameTableMove& move) {
        // The dialog asks for and reads its instrument's items by row: the instrument's now, or
        // none once it left the tables.
        if (g_pInfoLinkDlg)
            g_pInfoLinkDlg->m_Stock = move.Followed(g_pInfoLinkDlg->m_Stock);
        // The open member editor writes its members over the block when accepted.
        if (g_pModiBk)
            g_pModiBk->FollowNameTableMove(move);
    };
    // Recolours the dialog in place when it is open; otherwise there is nothing to do.
    parts.m_pfnColorInfoItems = [] {
        if (g_pInfoLinkDlg)
            g_pInfoLinkDlg->ApplyColors();
    };
}
