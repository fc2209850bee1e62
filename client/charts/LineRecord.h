// A drawn figure and its record in the drawn-line file, one into the other.
#pragma once

#include "client/charts/LineRecordFile.h"
#include "client/charts/LineTool.h"

#include <string>

// The record of a placed figure on the indicator szIndex of the owner's instrument and period.
LKEEPER RecordFromLine(const TLine& line, const char* szIndex, const LINE_OWNER& owner);

// A placed figure from a sound record, with the pane's geometry; a text label's hit box is
// measured on hdc with its own font. Null for a record of no figure.
TLine* LineFromRecord(const LKEEPER& rec, const CLineContext& ctx, HDC hdc);
