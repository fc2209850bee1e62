// The flat edit: the stock one with the flat frame.
#pragma once

#include "controls/FlatControl.h"
#include "platform/forms/StdCtrls.h"

class TXPEdit : public TFlatFrame<TEdit> {
public:
    using TFlatFrame<TEdit>::TFlatFrame;
};
