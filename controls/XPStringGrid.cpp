#include "controls/XPStringGrid.h"

#include "controls/XPDraw.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

const COLORREF kGridLine = 0xC0C0C0;

// A row or a column in view: its index, where it starts and whether it is fixed.
struct LANE {
    int iIndex;
    int iStart;
    bool bFixed;
};

// The fixed lanes from 0 and the scrolled ones from iFirst while they start inside the
// extent; a scrolled lane takes one pixel more, for its grid line. *piEnd is the extent used.
template <class SizeOf>
std::vector<LANE> Lanes(int nFixed, int iFirst, int nCount, int iExtent, SizeOf fnSize, int* piEnd)
{
    std::vector<LANE> aLanes;
    int iPos = 0;
    for (int i = 0; i < nFixed && iPos < iExtent; i++) {
        aLanes.push_back(LANE{i, iPos, true});
        iPos += fnSize(i);
    }
    for (int i = iFirst; i < nCount && iPos < iExtent; i++) {
        aLanes.push_back(LANE{i, iPos, false});
        iPos += fnSize(i) + 1;
    }
    *piEnd = iPos;
    return aLanes;
}

// Where a lane's grid line lies: after a fixed lane at its end, after a scrolled one a
// pixel further.
int LineAfter(const LANE& lane, int iSize)
{
    return lane.iStart + iSize + (lane.bFixed ? 0 : 1);
}

} // namespace

void TXPStringGrid::WndProc(TMessage& Message)
{
    if (!OwnPaintMessage(Handle(), Message, [this](HDC hdc) { OnPaint(hdc); }))
        TFlatFrame<TStringGrid>::WndProc(Message);
}

void TXPStringGrid::OnPaint(HDC hdc)
{
    const RECT rcClient = ClientRect();
    const int W = rcClient.right;
    const int H = rcClient.bottom;
    FillSolid(hdc, rcClient, ColorToRGB(Color()));

    const int nFixedRows = std::min(FixedRows(), RowCount());
    const int nFixedCols = std::min(FixedCols(), ColCount());
    auto RowSize = [this](int i) { return RowHeights(i); };
    auto ColSize = [this](int i) { return ColWidths(i); };
    int eX = 0;
    int eY = 0;
    const std::vector<LANE> aRows = Lanes(nFixedRows, TopRow(), RowCount(), H, RowSize, &eY);
    const std::vector<LANE> aCols = Lanes(nFixedCols, LeftCol(), ColCount(), W, ColSize, &eX);

    // The fixed rows and columns, whole, in FixedColor.
    const COLORREF crFixed = ColorToRGB(FixedColor());
    int cyFixed = 0;
    for (int i = 0; i < nFixedRows; i++)
        cyFixed += RowHeights(i);
    int cxFixed = 0;
    for (int i = 0; i < nFixedCols; i++)
        cxFixed += ColWidths(i);
    if (nFixedRows > 0)
        FillSolid(hdc, RECT{0, 0, eX, cyFixed}, crFixed);
    if (nFixedCols > 0)
        FillSolid(hdc, RECT{0, 0, cxFixed, eY}, crFixed);

    for (const LANE& row : aRows) {
        const int y = LineAfter(row, RowHeights(row.iIndex));
        ::DrawLines(hdc, kGridLine, {{0, y}, {eX + 1, y}});
    }
    for (const LANE& col : aCols) {
        const int x = LineAfter(col, ColWidths(col.iIndex));
        ::DrawLines(hdc, kGridLine, {{x, 0}, {x, eY}});
    }

    // The font of the grid stands for one made from it.
    HFONT hOldFont = SelectObject(hdc, Font()->Handle());
    const int iOldMode = SetBkMode(hdc, TRANSPARENT);
    const COLORREF crText = ColorToRGB(Font()->Color());
    const COLORREF crOldText = SetTextColor(hdc, crText);
    const COLORREF crHighlight = ColorToRGB(clHighlight);
    const bool bRowSelect = Options() & goRowSelect;
    for (const LANE& row : aRows) {
        const int y = row.iStart;
        const int h = RowHeights(row.iIndex);
        for (const LANE& col : aCols) {
            const int x = col.iStart;
            const int w = ColWidths(col.iIndex);
            // The current cell, or every scrolled cell of the current row with goRowSelect.
            const bool bHighlight = !row.bFixed && !col.bFixed && row.iIndex == Row() &&
                                    (bRowSelect || col.iIndex == Col());
            if (bHighlight)
                FillSolid(hdc, RECT{x + 1, y + 1, x + 1 + w, y + 1 + h}, crHighlight);
            const std::string sText = Cells(col.iIndex, row.iIndex);
            if (sText.empty())
                continue;
            SetTextColor(hdc, bHighlight ? COLORREF(0xFFFFFF) : crText);
            RECT rcText{x + 3, y, x + w - 3, y + h};
            DrawText(hdc, sText.data(), static_cast<int>(sText.size()), &rcText, DT_SINGLELINE | DT_VCENTER);
        }
    }
    SetTextColor(hdc, crOldText);
    SetBkMode(hdc, iOldMode);
    SelectObject(hdc, hOldFont);
}
