// What the main window uses of the boards, the keyboard wizard and the message windows,
// as far as the start-up and the hub need it: the wizard form (created and freed only), the
// boards' column tables (nothing to write while no board exists), the information-items
// dialog (none).
#pragma once

#include "platform/forms/Forms.h"

class TSmartKB : public TForm {
public:
    explicit TSmartKB(TComponent* AOwner);
};
extern TSmartKB* g_pSmartKB;

// Writes the boards' column tables through the writer the boards install; nothing without one.
void WriteColumnTables();
extern void (*g_pfnWriteColumnTables)();

class TInfoLinkDlg;
extern TInfoLinkDlg* g_pInfoLinkDlg;
