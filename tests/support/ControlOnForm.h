// Controls on a form, for tests that drive them with mouse messages.
#pragma once

#include "platform/forms/Forms.h"

// Posts a mouse message at (x, y) to the control and runs the messages.
inline void PostMouse(TControl* pControl, UINT uMsg, WPARAM wKeys, int x, int y)
{
    PostMessage(pControl->Handle(), uMsg, wKeys, MAKELPARAM(x, y));
    ProcessMessages();
}

// A control at (10, 10, W, H) on a shown form in the button face colour, with a second
// control (10, 40, 90, 17) below it holding the focus.
template <class T, class TOther>
struct ControlOnForm {
    explicit ControlOnForm(int W = 90, int H = 17)
    {
        form.SetColor(clBtnFace);
        pControl = new T(&form);
        pControl->SetBounds(10, 10, W, H);
        pOther = new TOther(&form);
        pOther->SetBounds(10, 40, 90, 17);
        form.Show();
        pOther->SetFocus();
    }
    void Post(UINT uMsg, WPARAM wKeys, int x, int y) { PostMouse(pControl, uMsg, wKeys, x, y); }

    TForm form{nullptr};
    T* pControl;
    TOther* pOther;
};
