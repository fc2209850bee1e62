// A one-line text dialog: a prompt, an edit and two buttons. The quote-cycling command asks
// for its period with it.
#pragma once

#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

class TXPButton;
class TXPEdit;

class TInputTextDlg : public TForm {
public:
    TInputTextDlg(TComponent* AOwner, const char* szCaptionGbk, const char* szPromptGbk, int iMaxLength);

    TLabel* Label1;
    TXPEdit* Edit1;
    TXPButton* Button1; // result 1
    TXPButton* Button2; // result 2
};
