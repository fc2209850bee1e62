// The flat tab control: the page control's paint, and the tab last pressed with the left
// button.
#pragma once

#include "controls/XPPageControl.h"

class TXPTabControl : public TXPTabs<TTabControl> {
public:
    using TXPTabs<TTabControl>::TXPTabs;
    void WndProc(TMessage& Message) override;

    // The tab last pressed with the left button; -1 before the first press on a tab.
    int TabClicking() const { return m_nTabClicking - 1; }

private:
    int m_nTabClicking = 0; // that tab's index + 1
};
