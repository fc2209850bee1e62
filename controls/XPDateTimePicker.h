// The flat date field: a framed control holding a borderless edit that takes digits,
// backspace and date separators, each separator typed as "-". It holds no date value.
#pragma once

#include "controls/FlatControl.h"
#include "platform/forms/StdCtrls.h"

class TXPDateTimePicker : public TFlatFrame<TCustomControl> {
public:
    explicit TXPDateTimePicker(TComponent* AOwner);
    void WndProc(TMessage& Message) override;

private:
    TEdit* m_pEdit = nullptr; // made with the window, owned by the control
};
