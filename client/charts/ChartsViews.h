// The chart views the charts folder builds, registered with the shell's view factory.
#pragma once

void RegisterChartsViews();
