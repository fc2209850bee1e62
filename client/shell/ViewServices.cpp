#include "client/shell/ViewServices.h"

TSmartKB* g_pSmartKB = nullptr;
TInfoLinkDlg* g_pInfoLinkDlg = nullptr;
void (*g_pfnInfoItemsArrived)(unsigned uType, unsigned uKind, STKPTR stock) = nullptr;

TSmartKB::TSmartKB(TComponent* AOwner)
    : TForm(AOwner)
{
    SetVisible(false);
}

void (*g_pfnWriteColumnTables)() = nullptr;

void WriteColumnTables()
{
    if (g_pfnWriteColumnTables)
        g_pfnWriteColumnTables();
}
