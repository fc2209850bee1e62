// The settings the formula engine reads, held here until the settings store provides them.
#include "mqindex/MqIndexData.h"

COLORREF ColorScheme[64];
char g_szUserPath[260];
