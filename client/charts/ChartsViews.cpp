/*
 * Ties two view kinds to the functions that make their forms.
 */
#include "client/charts/ChartsViews.h"

#include "client/charts/RendForm.h"
#include "client/charts/TechForm.h"
#include "client/shell/Views.h"

void RegisterChartsViews()
{
    SetViewMaker(VIEW_REND, MakeRendForm);
    SetViewMaker(VIEW_TECH, MakeTechForm);
}
