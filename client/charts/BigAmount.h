// The big-order threshold box ("大单提取"): the threshold in an edit with a spin button
// (0 to 32767) and OK. The chart view fills it, shows it modally and reads it back.
#pragma once

#include "controls/XPButton.h"
#include "controls/XPEdit.h"
#include "controls/XPUpDown.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

class TBigAmount : public TForm {
public:
    explicit TBigAmount(TComponent* AOwner);

    // Edit1 and UpDown1 show the threshold (kept within UpDown1's range).
    void SetAmount(int nAmount);
    // The whole number in Edit1 within UpDown1's range; false when it holds none.
    bool Amount(int* pnAmount) const;
    // OK: closes with result 1 on a threshold, else says what it takes and stays.
    void Button1Click();

    TLabel* Label1;
    TXPEdit* Edit1;
    TXPUpDown* UpDown1;
    TXPButton* Button1; // OK, result 1
};
