// The flat memo: the stock one with the flat frame.
#pragma once

#include "controls/FlatControl.h"
#include "platform/forms/StdCtrls.h"

class TXPMemo : public TFlatFrame<TMemo> {
public:
    using TFlatFrame<TMemo>::TFlatFrame;
};
