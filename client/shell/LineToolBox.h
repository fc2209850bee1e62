// The drawing-tool palette as the main window knows it: which tool codes are down. The charts
// register the real palette at start; without one the main window keeps this least palette,
// an empty form that only remembers the states.
#pragma once

#include "platform/forms/Forms.h"

// Drawing-tool codes (Tag of the tool items): 1-29; 28 is the calendar line, 19 deletes all.
enum : int {
    LINE_TOOL_FIRST = 1,
    LINE_TOOL_DELETE = 18,
    LINE_TOOL_DELETE_ALL = 19,
    LINE_TOOL_CALENDAR = 28,
    LINE_TOOL_LAST = 29,
};

class TLineToolPalette : public TForm {
public:
    explicit TLineToolPalette(TComponent* AOwner);

    // Whether a tool code's button is down; false outside 1-29.
    virtual bool ButtonDown(int iTool) const;
    // The tools are one group (one down raises the others); the calendar line stands alone.
    virtual void SetButtonDown(int iTool, bool bDown);
    // Raises the button of the main window's current tool.
    void ReleaseToolButton();
    // The main window's menu changed the current tool to iTool.
    virtual void ToolChosen(int /*iTool*/) {}
    // Places the palette over the main window when first made.
    virtual void PlaceOver(TForm* pFrame);

private:
    bool m_abDown[LINE_TOOL_LAST + 1] = {};
};

// Makes the palette the main window shows: the registered one, else the least one.
TLineToolPalette* MakeLineToolPalette(TComponent* pOwner);
