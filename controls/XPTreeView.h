// The flat tree view: the stock one with the flat frame.
#pragma once

#include "controls/FlatControl.h"
#include "platform/forms/ComCtrls.h"

class TXPTreeView : public TFlatFrame<TTreeView> {
public:
    using TFlatFrame<TTreeView>::TFlatFrame;
};
