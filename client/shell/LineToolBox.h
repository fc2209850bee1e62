// The drawing-tool palette as far as the main window's chart tool commands reach it, until the
// chart dialogs bring it whole: one button per drawing-tool code and a calendar-line button.
#pragma once

#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"

// Drawing-tool codes (Tag of the tool items): 1-29; 28 is the calendar line, 19 deletes all.
enum : int {
    LINE_TOOL_FIRST = 1,
    LINE_TOOL_DELETE = 18,
    LINE_TOOL_DELETE_ALL = 19,
    LINE_TOOL_CALENDAR = 28,
    LINE_TOOL_LAST = 29,
};

class TLineToolBox : public TForm {
public:
    explicit TLineToolBox(TComponent* AOwner);

    // The button of a tool code, null outside 1-29.
    TSpeedButton* ToolButton(int iTool) const;
    bool ButtonDown(int iTool) const;
    void SetButtonDown(int iTool, bool bDown);
    // Raises the button of the main window's current tool.
    void ReleaseToolButton();

private:
    TSpeedButton* m_apButtons[LINE_TOOL_LAST + 1] = {};
};
