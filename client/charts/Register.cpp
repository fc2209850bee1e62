/*
 * Fills the shell's table of makers and openers with this folder's functions, so the shell can
 * build charts and dialogs through pointers.
 */
#include "client/charts/Register.h"

#include "client/charts/FormulaDialogs.h"
#include "client/charts/LineDialogs.h"
#include "client/charts/LineTool.h"
#include "client/charts/LineToolBox.h"
#include "client/charts/RendForm.h"
#include "client/charts/TechForm.h"
#include "client/shell/Registry.h"

void RegisterCharts(PartRegistry& parts)
{
    parts.m_ViewMakers[VIEW_REND] = &MakeRendForm;
    parts.m_ViewMakers[VIEW_TECH] = &MakeTechForm;
    // A lambda serves here because the table needs a function returning the palette base type.
    parts.m_pfnMakeLineToolPalette = [](TComponent* pOwner, TTerminal& terminal) -> TLineToolPalette* {
        return new TLineToolBox(pOwner, terminal);
    };
    parts.m_pfnOpenIndexManager = &OpenManagerDialog;
    parts.m_pfnAskText = &AskTextWithDialog;
    SetTextLabelAsker(&AskTextLabel);
}
