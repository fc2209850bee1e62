// A one-line text or password prompt with an optional check box, for the indicator manager, the
// K-line chart and the quote-cycling command. Prepared anew before each showing; the check box
// keeps its state between showings. The dialog checks nothing.
#pragma once

#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

class TInputTextDlg : public TForm {
public:
    explicit TInputTextDlg(TComponent* AOwner);

    // Texts GBK. szCheck null hides the check box; mode 1 shows the text as '*' (other modes
    // leave the box as it is); a maximum length of 0 or below means no limit (in bytes).
    // Empties the text box.
    void Prepare(const char* szCaption, const char* szPrompt, const char* szCheck, int iMode, int iMaxLength);

    TLabel* Label1;
    TEdit* Edit1;
    TCheckBox* CheckBox1;
    TButton* Button1;
    TButton* Button2;

private:
    void FormShow();
};
