// The flat rich edit: the stock one with the flat frame.
#pragma once

#include "controls/FlatControl.h"
#include "platform/forms/ComCtrls.h"

class TXPRichEdit : public TFlatFrame<TRichEdit> {
public:
    using TFlatFrame<TRichEdit>::TFlatFrame;
};
