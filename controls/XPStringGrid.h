// The flat string grid: a stock string grid with the flat frame and a paint of its own,
// light grey grid lines, fixed cells in FixedColor, the texts in the grid's font and the
// current cell (or the current row with goRowSelect) highlighted. The grid's owner-draw
// cell event is never raised.
#pragma once

#include "controls/FlatControl.h"
#include "platform/forms/Grids.h"

class TXPStringGrid : public TFlatFrame<TStringGrid> {
public:
    using TFlatFrame<TStringGrid>::TFlatFrame;
    void WndProc(TMessage& Message) override;

private:
    void OnPaint(HDC hdc);
};
