// The flat spin button: a stock up-down painted as a light blue face with a flat outline
// open to the left, two dark chevrons, and a hot or pressed half under the pointer. A
// horizontal one paints nothing of its own.
#pragma once

#include "platform/forms/ComCtrls.h"

class TXPUpDown : public TUpDown {
public:
    using TUpDown::TUpDown;
    void WndProc(TMessage& Message) override;

private:
    // 1 or 2 in the upper or lower half, 0 between them (an odd size's middle line).
    int HalfAt(int x, int y) const;
    void OnMouseMove(WPARAM wKeys, int x, int y);
    void OnLButtonDown(int x, int y);
    void OnLButtonUp(int x, int y);
    void OnMouseLeave();
    void OnPaint(HDC hdc);

    bool m_bMouseIn = false; // leave tracking is armed
    // 0 none, 1 upper half pressed, 2 lower half pressed, 3 upper half hot, 4 lower half hot
    int m_nArrowState = 0;
};
