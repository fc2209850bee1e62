// The flat price edit: typed characters are kept to a decimal number (digits, one point,
// backspace). Pasted text is not filtered.
#pragma once

#include "controls/FlatControl.h"
#include "platform/forms/StdCtrls.h"

class TXPPriceEdit : public TFlatFrame<TEdit> {
public:
    using TFlatFrame<TEdit>::TFlatFrame;
    void WndProc(TMessage& Message) override;
};
