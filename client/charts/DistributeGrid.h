// Painting one cell of the price-volume distribution grid: the header, one row per price
// (price, volume with its bars and share, buyer-initiated rate) and, on futures markets, an
// empty row and the eight classification rows.
#pragma once

#include "client/charts/DistributePrice.h"
#include "platform/gdi/Gdi.h"

#include <string>

// What a cell shows, apart from where it is painted.
struct DistributionCell {
    std::string sText;  // GBK; the volume or total in column 1
    int iColor = 0;     // ColorScheme entry of sText
    std::string sShare; // column 1: "12.34%"
    int iBarA = 0;      // column 1: other volume, or the classification total
    int iBarB = 0;      // column 1: buy volume (price rows)
    int iColorA = 0;
    int iCounter = 0;   // column 1, classification rows 5-8: the counter-part strip
    bool bCentred = false;
};

// The title strip text (GBK): " 价量分布－name(code)" at 100 percent, else the share of the
// data received. False (text untouched) without a name row.
bool FormatDistributionTitle(const VIEW_ATTR_12* pAttr, unsigned uPercent, std::string* pText);
// Volumes shown in hundreds: stock, fund and index classes (market kinds 1, 4 and 6 and
// classes without an order book).
bool DistributionInHundreds(const VIEW_ATTR_12* pAttr);
// iBarWidth: the room for bars, the cell width less 120.
DistributionCell FormatDistributionCell(const CDistributePrice& dist, int iColumn, int iRow, bool bFutures,
                                        bool bHundreds, int iBarWidth);
// Paints the cell with font entry 15 on background colour 0.
void DrawDistributionRow(HDC hdc, const RECT& rc, const CDistributePrice& dist, int iColumn, int iRow,
                         bool bFutures, bool bHundreds);
