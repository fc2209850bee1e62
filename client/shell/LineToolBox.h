// The drawing-tool palette as the main window knows it: one button per drawing-tool code.
// The charts register the real palette at start (SetLineToolPaletteMaker); without one the
// main window shows this plain palette of captioned buttons.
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

class TLineToolPalette : public TForm {
public:
    // The plain palette: captioned buttons in code order.
    explicit TLineToolPalette(TComponent* AOwner);

    // The button of a tool code, null outside 1-29.
    TSpeedButton* ToolButton(int iTool) const;
    bool ButtonDown(int iTool) const;
    void SetButtonDown(int iTool, bool bDown);
    // Raises the button of the main window's current tool.
    virtual void ReleaseToolButton();
    // The main window's menu changed the current tool to iTool.
    virtual void ToolChosen(int /*iTool*/) {}
    // Places the palette over the main window when first made.
    virtual void PlaceOver(TForm* pFrame);

protected:
    // A palette that builds its own buttons and fills m_apButtons.
    struct BARE {};
    TLineToolPalette(TComponent* AOwner, BARE);

    TSpeedButton* m_apButtons[LINE_TOOL_LAST + 1] = {};
};

// Makes the palette the main window shows; null restores the plain one.
typedef TLineToolPalette* (*TLineToolPaletteMaker)(TComponent* pOwner);
void SetLineToolPaletteMaker(TLineToolPaletteMaker pMaker);
TLineToolPalette* MakeLineToolPalette(TComponent* pOwner);
