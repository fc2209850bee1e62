// The flat drop-down list: a stock combo box with the flat frame and a light drop button
// with a dark chevron, hot under the pointer and darker while the left button is down.
#pragma once

#include "platform/forms/StdCtrls.h"

class TXPComboBox : public TComboBox {
public:
    using TComboBox::TComboBox;
    void WndProc(TMessage& Message) override;

protected:
    void CreateParams(TCreateParams& Params) override;

private:
    void OnMouseMove(WPARAM wKeys);
    void OnLButtonUp(int x, int y);
    void OnMouseLeave();
    void OnPaint(HDC hdc);

    bool m_bMouseIn = false;  // leave tracking is armed
    int m_nButtonState = 0;   // 0 normal, 1 pressed, 2 hot
};
