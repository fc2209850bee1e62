// The tool tip: a plain child window that shows one or more lines of text ("\r\n"
// separated) in a small yellow box at a point of its parent.
#pragma once

#include "include/EWnd.h"

class EToolTip : public EWnd {
public:
    explicit EToolTip(HWND hParent);
    ~EToolTip() override;

    // pt is in the parent's client coordinates; an empty or null text hides the tip. A
    // parent other than the current one takes the tip.
    void Show(POINT pt, const char* szText, HWND hParent = nullptr);
    void Hide();
    // The box size for the text; stores the text (at most 1023 bytes) and its line data.
    SIZE MeasureText(const char* szText);

    LRESULT WndProc(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

    HFONT m_hFont;
    int m_bMultiLine;
    int m_iLineHeight;
    char m_szText[1024];

private:
    void Paint();
};
