/*
 * Connects the text and ranking views to the shell: it loads the news types, sets one maker for
 * each of four view kinds, and points two global hooks at the info item functions.
 */
#include "client/boards/TextViews.h"

#include "client/boards/F10View.h"
#include "client/boards/InfoLinkDlg.h"
#include "client/boards/NewsTypes.h"
#include "client/boards/NewsView.h"
#include "client/boards/NotesView.h"
#include "client/boards/RankView.h"
#include "client/shell/ViewServices.h"
#include "client/shell/Views.h"

void RegisterTextViews()
{
    LoadNewsTypes();
    SetViewMaker(VIEW_MSG, MakeNewsView);
    SetViewMaker(VIEW_ZQNOTE, MakeNotesView);
    SetViewMaker(VIEW_TEXT, MakeF10View);
    SetViewMaker(VIEW_INTESORT, MakeRankView);
    g_pfnInfoItemsArrived = InfoItemsArrived;
    g_pfnShowInfoItems = ShowInfoItems;
}
