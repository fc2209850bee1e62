// The drawing-tool palette: 29 tool buttons in three columns floating over the main window.
// A button down is the main window's current tool, which the K-line view reads on every
// press; the palette never takes the focus from the chart.
#pragma once

#include "client/shell/ChartPanes.h"
#include "platform/forms/ExtCtrls.h"

#include <QImage>

#include <functional>

class TMultiViewChild;
class TTerminal;

class TLineToolBox : public TLineToolPalette {
public:
    TLineToolBox(TComponent* AOwner, TTerminal& terminal);

    // A tool button clicked: its tool becomes the current one, or none when it went up.
    // Deleting all (19) over a K-line view asks first.
    void BClick(TObject* Sender);
    // The astro-cycle button: the active K-line view shows its table while it is down.
    void B28Click(TObject* Sender);
    // Hidden, not freed: the tool's button and the main window's button go up.
    void FormClose(TObject* Sender, TCloseAction& Action);
    // Activated all the same (by a window system that ignores the refusal), it hands the
    // activation back to the main window.
    void WndProc(TMessage& Message) override;
    // The button of a tool code, null outside 1-29.
    TSpeedButton* ToolButton(int iTool) const;
    bool ButtonDown(int iTool) const override;
    void SetButtonDown(int iTool, bool bDown) override;
    // A tool chosen from the main window's menu: the notices hear of it.
    void ToolChosen(int iTool) override;
    // A floating tool window, taking no focus, at the main window's client area's upper
    // right; the main window calls it again when it moves or changes size.
    void PlaceOver(TForm* pFrame) override;

    // The button picture drawn for a tool code (16 x 16, the lower-left pixel transparent).
    static QImage ToolGlyph(int iTool);

private:
    TTerminal& m_Terminal;
    TSpeedButton* m_apButtons[LINE_TOOL_LAST + 1] = {};
};

// The main window's current tool code, -1 for none (or while the context has no main window).
int CurrentLineTool(const TTerminal& terminal);
// Makes a tool current (-1 or any code that is no tool: none) and shows it on the palette;
// the notices follow a change.
void SetCurrentLineTool(TTerminal& terminal, int iTool);

// Told the new tool code whenever the current tool changes through the palette, the main
// window's tool menu or SetCurrentLineTool. Returns an id for RemoveLineToolNotice.
typedef std::function<void(int iTool)> LineToolNotice;
int AddLineToolNotice(LineToolNotice fnNotice);
void RemoveLineToolNotice(int iId);

// The active pane when it is a K-line view, else null.
TMultiViewChild* ActiveKLineView(const TTerminal& terminal);

