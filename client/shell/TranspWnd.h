// The overlay laid over the page while a split line is dragged. A window here cannot show
// through itself, so the overlay starts from a picture of what lies beneath it, taken as it
// is shown; lines drawn on its canvas with a white pen in XOR mode appear over the panes and
// go again when drawn a second time at the same place. It takes no mouse input: the page
// holds the capture during the drag.
#pragma once

#include "platform/forms/Forms.h"

class TTranspWnd : public TForm {
public:
    // A child of the main window, hidden.
    explicit TTranspWnd(TForm* pOwner);

    void WndProc(TMessage& Message) override;
    // Showing takes the picture beneath and puts the overlay above its siblings.
    void SetVisible(bool Value) override;
    void FormClose(TObject* Sender, TCloseAction& Action);
};

// Made by the first page window with the main window as owner; kept for the process.
extern TTranspWnd* g_pTranspWnd;
