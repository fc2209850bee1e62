/*
 * Keeps which drawing-tool buttons are down for the main window and makes the palette that holds
 * them. The factory prefers a registered palette; the one here is an empty form whose state array
 * is indexed by tool code, so codes outside the range are dropped before they reach it.
 */
#include "client/shell/ChartPanes.h"

#include "client/shell/MFrame.h"
#include "client/shell/Registry.h"

namespace {

bool IsTool(int iTool)
{
    return iTool >= LINE_TOOL_FIRST && iTool <= LINE_TOOL_LAST;
}

} // namespace

TLineToolPalette* MakeLineToolPalette(TComponent* pOwner, TTerminal& terminal)
{
    return Parts().m_pfnMakeLineToolPalette ? Parts().m_pfnMakeLineToolPalette(pOwner, terminal)
                                            : new TLineToolPalette(pOwner);
}

TLineToolPalette::TLineToolPalette(TComponent* AOwner)
    : TForm(AOwner)
{
}

bool TLineToolPalette::ButtonDown(int iTool) const
{
    return IsTool(iTool) && m_abDown[iTool];
}

void TLineToolPalette::SetButtonDown(int iTool, bool bDown)
{
    if (!IsTool(iTool))
        return;
    // Pressing tool 5 first raises 1-27 and 29; tool 28 neither raises the others nor is raised by
    // them.
    if (bDown && iTool != LINE_TOOL_CALENDAR)
        for (int i = LINE_TOOL_FIRST; i <= LINE_TOOL_LAST; i++)
            if (i != LINE_TOOL_CALENDAR)
                m_abDown[i] = false;
    m_abDown[iTool] = bDown;
}

void TLineToolPalette::ReleaseToolButton()
{
    if (MFrame)
        SetButtonDown(MFrame->LineTool(), false);
}

void TLineToolPalette::PlaceOver(TForm* pFrame)
{
    // The corner the charts' palette takes, as a borderless child.
    if (Parent() != pFrame) {
        SetBorderStyle(bsNone);
        SetParent(pFrame);
    }
    SetBounds(pFrame->ClientWidth() - 204, 52, 83, 264);
}
