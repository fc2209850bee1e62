#include "client/shell/ViewServices.h"

TSmartKB* g_pSmartKB = nullptr;
TInfoLinkDlg* g_pInfoLinkDlg = nullptr;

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
