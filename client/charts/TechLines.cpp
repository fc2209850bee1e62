// Drawn lines on the K-line chart: placeholder until the chart's drawing input lands.
#include "TechForm.h"

bool TTechForm::LinePress(int, POINT) { return false; }
void TTechForm::LineMove(POINT) {}
int TTechForm::LineHoverMode(POINT) { return 0; }
bool TTechForm::DeleteLineAtHover() { return false; }
void TTechForm::FormContextPopup(TObject*, POINT, bool&) {}
void TTechForm::DelLineClick(TObject*) {}
void TTechForm::A1Click(TObject*) {}
void TTechForm::N35Click(TObject*) {}
