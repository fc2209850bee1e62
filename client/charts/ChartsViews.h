// The chart views of this folder, registered with the shell's view factory.
#pragma once

void RegisterChartsViews();
