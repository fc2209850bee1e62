// The flat check list: the stock one with the flat frame.
#pragma once

#include "controls/FlatControl.h"
#include "platform/forms/StdCtrls.h"

class TXPCheckListBox : public TFlatFrame<TCheckListBox> {
public:
    using TFlatFrame<TCheckListBox>::TFlatFrame;
};
