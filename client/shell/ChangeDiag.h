// The password change: a small dialog that takes the current password and the new one
// twice, and the change itself, either as a request on the live connection (a data server
// configured directly) or on a connection of its own made by a worker thread (through the
// balancer). The account library of other platforms is not used here.
#pragma once

#include "controls/XPButton.h"
#include "controls/XPEdit.h"
#include "platform/forms/Forms.h"

class TChangeDiag : public TForm {
public:
    explicit TChangeDiag(TComponent* AOwner);
    ~TChangeDiag() override;

    void FormShow();
    // Checks the fields; a failure says why and keeps the dialog open.
    void Button1Click();

    TXPEdit* Edit1; // user name
    TXPEdit* Edit2; // current password
    TXPEdit* Edit3; // new password
    TXPEdit* Edit4; // new password again
    TXPButton* Button1;
    TXPButton* Button2;

    char m_szUserName[32] = {};
    char m_szPassword[32] = {};
};

// The dialog while it is open.
extern TChangeDiag* g_pChangeDiag;

// Starts the change on a connection of its own: a worker thread with a client of its own
// sends it and shows the outcome. A change still running is waited for first.
void StartPasswordChange(const char* szNewPassword);
// Waits, handling messages, until a running change has ended (bounded by the client's time
// limits). The shut-down calls it.
void WaitForPasswordChange();
// Whether a change thread is running.
bool PasswordChangeRunning();
