// Axis scale and hit-test helpers shared by the indicator painter, the K-line chart and the
// drawing tools. They keep no state. (The searches by time they go with, FindBarByTime and
// FindTimeInList, are the market store's: dio/MarketCache.h.)
#pragma once

#include "platform/core/PlatTypes.h"

// The grid step for an axis spanning dValue (callers pass at least 0.00009999) and the
// decimals that step needs. A smaller span counts as 0.00009999; one that is not finite gives
// the step 1 with 0 decimals.
void ComputeGridStep(double dValue, double* pdGridSize, int* piDecimal);

// 0 for (nearly) zero; 1 to 5 decimals for a value with a fraction; minus the number of
// trailing decimal zeros (down to -8) for a whole number.
int CountDisplayDecimals(double value);

// True when pt lies within 3 pixels of the segment from a to b.
bool IsPointNearSegment(POINT pt, POINT a, POINT b);
