/*
 * Splits a grid cell into deciding and painting. FormatDistributionCell turns the built
 * distribution into text, colour entries and bar lengths without touching a device context;
 * DrawDistributionRow supplies the room for the bars, then measures the text and paints. The
 * distribution must be built first, since the rows, the largest row and the totals are read as
 * they stand.
 */
#include "client/charts/DistributeGrid.h"

#include "client/charts/DetailReport.h"

#include "client/shell/ViewServices.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"

#include <cstdio>
#include <cstring>

namespace {

// Indexed by the same number as the class totals, so the order here must follow the DP_ constants.
const char* const kClassLabels[DP_CLASS_COUNT] = { "多换", "空换", "双开", "双平", "多开", "空开", "空平", "多平" };

// A total of zero or less shows 0.00% instead of dividing; 25 of 200 gives 12.50%.
std::string Share(double dPart, int64_t iTotal)
{
    char sz[32];
    std::snprintf(sz, sizeof sz, "%.02f%%", iTotal > 0 ? dPart * 100.0 / static_cast<double>(iTotal) : 0.0);
    return sz;
}

// Scales in double, so large volumes do not overflow when multiplied, and drops the fraction: 30
// of 120 in a room of 200 is 50 pixels. A cell too narrow for bars passes a negative room and gets
// 0.
int BarWidth(uint64_t uPart, uint64_t uWhole, int iRoom)
{
    if (uWhole == 0 || iRoom <= 0)
        return 0;
    return static_cast<int>(static_cast<double>(uPart) / static_cast<double>(uWhole) * iRoom);
}

// Creates a font on every call; the caller deletes it.
HFONT RowFont()
{
    return CreateSchemeFont(15, FW_NORMAL);
}

void Fill(HDC hdc, int l, int t, int r, int b, int iColor)
{
    // Empty or inverted rectangles paint nothing, so callers can pass bars of zero length
    // unchecked.
    if (r <= l || b <= t)
        return;
    RECT rc { l, t, r, b };
    HBRUSH hBrush = CreateSolidBrush(ColorScheme[iColor]);
    FillRect(hdc, &rc, hBrush);
    DeleteObject(hBrush);
}

void Text(HDC hdc, int x, int y, const std::string& s, int iColor)
{
    SetTextColor(hdc, ColorScheme[iColor]);
    TextOut(hdc, x, y, s.c_str(), static_cast<int>(s.size()));
}

int TextWidth(HDC hdc, const std::string& s)
{
    SIZE size {};
    GetTextExtentPoint32(hdc, s.c_str(), static_cast<int>(s.size()), &size);
    return size.cx;
}

} // namespace

bool FormatDistributionTitle(const VIEW_ATTR_12* pAttr, unsigned uPercent, std::string* pText)
{
    return FormatStripTitle(pAttr, uPercent, "价量分布", pText);
}

bool DistributionInHundreds(const VIEW_ATTR_12* pAttr)
{
    const int iKind = ChartMarketKind(pAttr);
    return iKind == 1 || iKind == 4 || iKind == 6 || IsIndexClass(pAttr);
}

DistributionCell FormatDistributionCell(const CDistributePrice& dist, int iColumn, int iRow, bool bFutures,
                                        bool bHundreds, int iBarWidth)
{
    DistributionCell cell;
    const std::vector<PriceBar>& rows = dist.GetRows();
    const int R = static_cast<int>(rows.size());
    if (iRow == 0) {
        static const char* const kHeader[3] = { "成交价", "成交量--占比", "竞买率" };
        if (iColumn >= 0 && iColumn < 3)
            cell.sText = GBK(kHeader[iColumn]);
        cell.iColor = CLR_HEADER_TEXT;
        return cell;
    }
    char sz[64];
    if (iRow <= R) {
        const PriceBar& row = rows[static_cast<size_t>(iRow - 1)];
        const uint64_t uVolume = row.uOther + row.uBuy;
        switch (iColumn) {
        case 0: {
            char szFormat[16];
            std::snprintf(szFormat, sizeof szFormat, "%%6.%uf", static_cast<unsigned>(dist.m_uDecimals));
            std::snprintf(sz, sizeof sz, szFormat, row.uPrice / static_cast<double>(dist.m_fDivisor));
            cell.sText = sz;
            // The row's class was set from the previous close when the row was made: 1 above, 2
            // equal, otherwise below.
            cell.iColor = row.byClass == 1 ? CLR_ABOVE : row.byClass == 2 ? CLR_EQUAL : CLR_BELOW;
            break;
        }
        case 1:
            // The division is a whole-number one, so 1250 shows as 12. The highlight below
            // compares the undivided volume, and rows that tie for the largest are all
            // highlighted.
            std::snprintf(sz, sizeof sz, "%llu", static_cast<unsigned long long>(bHundreds ? uVolume / 100 : uVolume));
            cell.sText = sz;
            cell.iColor = uVolume == dist.GetLargestRow() ? CLR_FLASH_ABOVE : CLR_VOLUME_TEXT;
            // Both bars are scaled to the largest row, so together they fit the room: with a
            // largest row of 200 and a room of 100, 60 other and 40 bought give 30 and 20 pixels.
            cell.iBarA = BarWidth(row.uOther, dist.GetLargestRow(), iBarWidth);
            cell.iBarB = BarWidth(row.uBuy, dist.GetLargestRow(), iBarWidth);
            cell.iColorA = CLR_BELOW;
            cell.sShare = Share(static_cast<double>(uVolume), dist.GetTotalVolume());
            break;
        case 2:
            std::snprintf(sz, sizeof sz, "%.2f%%", uVolume ? row.uBuy * 100.0 / static_cast<double>(uVolume) : 0.0);
            cell.sText = sz;
            cell.iColor = CLR_PANEL_CAPTION;
            break;
        }
        return cell;
    }
    // With 5 price rows, row 6 gives 0 and stays blank, row 7 gives 1 and row 14 gives 8.
    const int k = iRow - R - 1; // 1..8 on the classification rows
    if (!bFutures || k < 1 || k > DP_CLASS_COUNT)
        return cell;
    const int iClass = k - 1;
    if (iColumn == 0) {
        cell.sText = GBK(kClassLabels[iClass]);
        cell.iColor = CLR_VOLUME_TEXT;
        cell.bCentred = true;
    } else if (iColumn == 1) {
        const uint64_t uTotal = dist.GetClassTotal(iClass);
        // The total is signed; a negative one becomes 0 so the cast cannot turn it into a huge
        // scale.
        const uint64_t uDay = dist.GetTotalVolume() > 0 ? static_cast<uint64_t>(dist.GetTotalVolume()) : 0;
        std::snprintf(sz, sizeof sz, "%llu", static_cast<unsigned long long>(uTotal));
        cell.sText = sz;
        cell.iColor = CLR_VOLUME_TEXT;
        cell.iBarA = BarWidth(uTotal, uDay, iBarWidth);
        // These compare the 1-based k, not iClass: 2, 6 and 8 are the short turnover, short
        // opening and long closing rows.
        cell.iColorA = (k == 2 || k == 6 || k == 8) ? CLR_BELOW : CLR_ABOVE;
        // The first four classes have no counter part. The strip uses the same scale as the
        // total's bar, over which it is painted.
        if (iClass >= DP_LONG_OPEN)
            cell.iCounter = BarWidth(dist.GetCounterPart(iClass), uDay, iBarWidth);
        cell.sShare = Share(static_cast<double>(uTotal), dist.GetTotalVolume());
    }
    return cell;
}

void DrawDistributionRow(HDC hdc, const RECT& rc, const CDistributePrice& dist, int iColumn, int iRow, bool bFutures,
                         bool bHundreds)
{
    const int w = rc.right - rc.left;
    const int h = rc.bottom - rc.top;
    // The 120 pixels held back leave space for the number and the share beside the bars.
    const DistributionCell cell = FormatDistributionCell(dist, iColumn, iRow, bFutures, bHundreds, w - 120);
    HFONT hFont = RowFont();
    HFONT hOldFont = SelectObject(hdc, hFont);
    SetBkMode(hdc, TRANSPARENT);
    Fill(hdc, rc.left, rc.top, rc.right, rc.bottom, CLR_BACKGROUND);
    const int iDigit = TextWidth(hdc, "8");
    const int R = static_cast<int>(dist.GetRows().size());

    if (iRow == 0) {
        Text(hdc, rc.left + 2, rc.top + 5, cell.sText, cell.iColor);
        // A legend in the colour that marks the largest row's volume.
        if (iColumn == 1)
            Text(hdc, rc.right - 120 + 10 * iDigit, rc.top + 5, GBK("最活跃"), CLR_FLASH_ABOVE);
    } else if (iColumn != 1 || cell.sText.empty()) {
        int x = rc.left + 2;
        if (cell.bCentred)
            x = rc.left + (w - TextWidth(hdc, cell.sText)) / 2;
        Text(hdc, x, rc.top + 5, cell.sText, cell.iColor);
    } else {
        // Column 1 goes through a bitmap of the cell's size, copied in at once.
        HDC hMem = CreateCompatibleDC(hdc);
        HBITMAP hBitmap = CreateCompatibleBitmap(hdc, w, h);
        HBITMAP hOldBitmap = SelectObject(hMem, hBitmap);
        HFONT hOldMemFont = SelectObject(hMem, hFont);
        SetBkMode(hMem, TRANSPARENT);
        Fill(hMem, 0, 0, w, h, CLR_BACKGROUND);
        const int iField = 10 * iDigit;
        // Right-aligns the number in a field ten digits wide. With digits of 8 pixels the field is
        // 80, so a text 32 wide starts at 50 and ends at 82; the bars start at 84.
        Text(hMem, 2 + iField - TextWidth(hMem, cell.sText), 5, cell.sText, cell.iColor);
        int x = 2 + iField + 2;
        if (iRow <= R) {
            Fill(hMem, x, 5, x + cell.iBarA, h - 5, cell.iColorA);
            x += cell.iBarA + 2;
            Fill(hMem, x, 5, x + cell.iBarB, h - 5, CLR_ABOVE);
            x += cell.iBarB;
        } else {
            Fill(hMem, x, 5, x + cell.iBarA, h - 5, cell.iColorA);
            if (cell.iCounter > 0) {
                // Clears the strip's full width, then paints it 2 pixels shorter, which leaves a
                // gap before the rest of the bar: a strip of 20 shows 18 coloured pixels.
                Fill(hMem, x, 5, x + cell.iCounter, h - 5, CLR_BACKGROUND);
                Fill(hMem, x, 5, x + cell.iCounter - 2, h - 5, CLR_VOLUME_TEXT);
            }
            x += cell.iBarA;
        }
        Text(hMem, x + 5, 5, cell.sShare, CLR_VOLUME_TEXT);
        BitBlt(hdc, rc.left, rc.top, w, h, hMem, 0, 0, SRCCOPY);
        // GDI objects must be out of a device context before they are deleted, so the old ones go
        // back first. The font is shared with hdc and is deleted last.
        SelectObject(hMem, hOldMemFont);
        SelectObject(hMem, hOldBitmap);
        DeleteObject(hBitmap);
        DeleteDC(hMem);
    }
    SelectObject(hdc, hOldFont);
    DeleteObject(hFont);
}
