// The trade-detail report: one grid row per trade of the day, read in place from the tick
// agent each time a cell is painted. Row 0 is the header; row r shows tick r - 1. Four
// columns, seven on futures markets (contracts opened and closed, nature of the trade).
#pragma once

#include "client/shell/ViewAttr.h"
#include "include/DataStruct.h"
#include "platform/gdi/Gdi.h"

#include <string>

constexpr int DETAIL_COLUMNS = 7;

struct DetailCell {
    std::string sText; // GBK; empty for a blank cell
    int iColor = 0;      // ColorScheme entry of the text
    int iBackground = 0; // ColorScheme entry of the background
    int iAlign = 2;      // DrawCellText mode: 0 centred, 2 right
};

// 7 on futures markets (kind 2), else 4.
int DetailColumnCount(const VIEW_ATTR_12* pAttr);
const char* DetailColumnTitle(int iColumn); // UTF-8

// One cell from ticks in place (count of them). bCurrent: the grid's current row.
DetailCell FormatDetailCell(const VIEW_ATTR_12* pAttr, const TickRecord* pTicks, int iCount, int iColumn, int iRow,
                            bool bCurrent);
// The same from the view's tick agent; a bad handle reads no ticks.
DetailCell FormatDetailCellFromAgent(const VIEW_ATTR_12* pAttr, int iTickAgent, int iColumn, int iRow, bool bCurrent);
// The report's title strip text (GBK): " 成交明细－name(code)" at 100 percent, else the
// share of the tick history received. False (text untouched) without a name row.
bool FormatDetailTitle(const VIEW_ATTR_12* pAttr, unsigned uPercent, std::string* pText);
// The same for another sub-view's name (UTF-8, e.g. "价量分布").
bool FormatStripTitle(const VIEW_ATTR_12* pAttr, unsigned uPercent, const char* szWhat, std::string* pText);
// Fills the cell (widened a pixel to the right) and draws its text, vertically centred.
void PaintDetailCell(HDC hdc, const RECT& rc, const DetailCell& cell);
