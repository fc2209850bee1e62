// The charts at start: what this folder gives the shell.
#pragma once

struct PartRegistry;

// The trend and K-line views, the drawing-tool palette, the indicator manager and the text
// prompt; a placed text label asks for its text through the label dialog.
void RegisterCharts(PartRegistry& parts);
