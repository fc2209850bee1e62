// The flat page control, and the paint it shares with the flat tab control: a white body
// with a thin grey border and a soft shadow on the right and bottom, white tabs with rounded
// corners, an orange top on the tab under the pointer and on the current tab, which is
// raised and joined to the body. The pointer is read when painting; moving it repaints
// nothing.
#pragma once

#include "platform/forms/ComCtrls.h"

// A stock tab control (page or tab control) that paints itself completely.
template <class TBase>
class TXPTabs : public TBase {
public:
    explicit TXPTabs(TComponent* AOwner);
    void WndProc(TMessage& Message) override;

protected:
    void OnPaint(HDC hdc);
};

extern template class TXPTabs<TPageControl>;
extern template class TXPTabs<TTabControl>;

class TXPPageControl : public TXPTabs<TPageControl> {
public:
    using TXPTabs<TPageControl>::TXPTabs;
};
