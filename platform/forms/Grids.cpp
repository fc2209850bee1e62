/*
 * Implements a scrolling grid of cells with fixed header rows and columns, an in-place editor, and
 * a version that stores strings. Column and row sizes sit in two lists, and the axis helpers turn
 * them, with the fixed counts and the first scrolled cell, into positions for painting, hit tests
 * and scrolling. Keys, mouse and wheel end in MoveCurrent or MoveTopLeft, which keep the current
 * cell, the scroll bars and the editor in step. Edited text goes through SetEditText to the cell
 * that is current at that moment, so the editor must be closed before the current cell changes.
 */
#include "platform/forms/Grids.h"

#include "platform/forms/ControlWidget.h"
#include "platform/forms/StdCtrls.h"

#include <QApplication>
#include <QScrollBar>

#include <algorithm>
#include <cstdlib>

namespace {

// The in-place editor: an edit control on the grid, so its keys take every control's path
// (the application filter first). Keys the grid takes (fnKey true) go no further, nor does
// the Return or Escape character after them.
class TInplaceEdit : public TEdit {
public:
    // fnKey returns true for a key the grid has dealt with. The editor starts hidden and is no tab
    // stop, so it gets the focus through ShowEditor and not by tabbing between controls.
    TInplaceEdit(TCustomGrid* pGrid, std::function<bool(UINT)> fnKey)
        : TEdit(pGrid)
        , m_fnKey(std::move(fnKey))
    {
        Hide();
        SetBorderStyle(bsNone);
        SetTabStop(false);
    }

    void WndProc(TMessage& Message) override
    {
        // The grid sees the key before the edit control does, so Up or Down can leave the cell
        // while Left and Right still move the caret.
        if (Message.Msg == WM_KEYDOWN && m_fnKey(static_cast<UINT>(Message.WParam))) {
            Message.Result = 0;
            return;
        }
        // The character message follows its key message separately, so it has to be swallowed here
        // as well, or the edit control would still receive it.
        if (Message.Msg == WM_CHAR && (Message.WParam == '\r' || Message.WParam == 0x1B || Message.WParam == '\t')) {
            Message.Result = 0;
            return;
        }
        TEdit::WndProc(Message);
    }

private:
    std::function<bool(UINT)> m_fnKey;
};

const int kSizingSlack = 2; // pixels either side of a column edge that start sizing

} // namespace

TCustomGrid::TCustomGrid(TComponent* AOwner)
    : TCustomControl(AOwner)
{
    m_bBorder = true;
    m_bOpaque = true;
    m_bClickEvents = true;
    m_pVertBar = new QScrollBar(Qt::Vertical, Widget());
    m_pHorzBar = new QScrollBar(Qt::Horizontal, Widget());
    m_pVertBar->hide();
    m_pHorzBar->hide();
    for (QScrollBar* pBar : {m_pVertBar, m_pHorzBar}) {
        pBar->setFocusPolicy(Qt::NoFocus);
        // A bar's value counts from the first cell that is not fixed: with one fixed row, value 4
        // means top row 5. Values set by UpdateScrollBars are ignored, or they would come back
        // here as scrolling. Without goThumbTracking a dragged slider is ignored too, until it is
        // released.
        QObject::connect(pBar, &QScrollBar::valueChanged, [this, pBar](int iValue) {
            if (m_bUpdatingBars || (pBar->isSliderDown() && !(m_uOptions & goThumbTracking)))
                return;
            if (pBar == m_pVertBar)
                MoveTopLeft(m_iLeftCol, m_iFixedRows + iValue);
            else
                MoveTopLeft(m_iFixedCols + iValue, m_iTopRow);
        });
        // Applies the final position of a drag whose steps were passed over above. With
        // goThumbTracking the grid is already there and MoveTopLeft finds nothing to do.
        QObject::connect(pBar, &QScrollBar::sliderReleased, [this, pBar] {
            if (pBar == m_pVertBar)
                MoveTopLeft(m_iLeftCol, m_iFixedRows + pBar->value());
            else
                MoveTopLeft(m_iFixedCols + pBar->value(), m_iTopRow);
        });
    }
    // The lists are also the row and column counts: SetColCount and SetRowCount just resize them.
    m_aColWidths.assign(5, m_iDefaultColWidth);
    m_aRowHeights.assign(5, m_iDefaultRowHeight);
    SetTabStop(true);
    SetColor(clWindow);
    SetBounds(Left(), Top(), 320, 120);
}

TCustomGrid::~TCustomGrid()
{
    // The editor's callbacks use this grid, so it is deleted while the grid's members still exist.
    // It is null if no cell was ever edited.
    delete m_pEditor;
}

RECT TCustomGrid::ClientRect() const
{
    RECT rc{0, 0, Width(), Height()};
    // isHidden is asked rather than isVisible, because a bar that was switched on counts as not
    // visible while its parent is not yet shown. The width comes from the size hint, since the
    // bar's own geometry is worked out from this rectangle.
    if (m_pVertBar && !m_pVertBar->isHidden())
        rc.right = std::max<LONG>(rc.right - m_pVertBar->sizeHint().width(), 0);
    if (m_pHorzBar && !m_pHorzBar->isHidden())
        rc.bottom = std::max<LONG>(rc.bottom - m_pHorzBar->sizeHint().height(), 0);
    return rc;
}

// ---------------------------------------------------------------------------------------
// Layout

TCustomGrid::AXIS TCustomGrid::CalcAxis(const std::vector<int>& aSizes, int iFixed, int iFirst, int iExtent) const
{
    const int lw = m_iGridLineWidth;
    const int n = static_cast<int>(aSizes.size());
    // The last visible cell starts as iFirst, so a first cell larger than the view still counts as
    // shown.
    AXIS axis{0, iFirst, 0};
    for (int i = 0; i < std::min(iFixed, n); i++)
        axis.iFixedBoundary += aSizes[static_cast<size_t>(i)] + lw;
    int iBoundary = axis.iFixedBoundary;
    axis.iGridBoundary = iBoundary;
    for (int i = iFirst; i < n; i++) {
        iBoundary += aSizes[static_cast<size_t>(i)] + lw;
        // The line after a cell may fall outside the view: a cell that ends exactly at the extent
        // is still whole.
        if (iBoundary > iExtent + lw) {
            axis.iGridBoundary = iExtent;
            return axis;
        }
        axis.iLastFullVisible = i;
        axis.iGridBoundary = iBoundary;
    }
    return axis;
}

// The smallest first cell that still shows cell iStart wholly.
int TCustomGrid::CalcMaxCell(const std::vector<int>& aSizes, int iFixed, int iStart, int iExtent) const
{
    const int lw = m_iGridLineWidth;
    int iFixedBoundary = 0;
    for (int i = 0; i < std::min<int>(iFixed, static_cast<int>(aSizes.size())); i++)
        iFixedBoundary += aSizes[static_cast<size_t>(i)] + lw;
    int iResult = iStart;
    int iLine = iExtent + lw;
    // Goes back from iStart while the cells fit beside the fixed part. With 20 cells of 20, a line
    // of 1, one fixed cell and an extent of 100, the space left is 80, 59 and 38 for cells 19, 18
    // and 17. Cell 16 would leave 17, less than the fixed 21, so the result is 17. If iStart
    // itself does not fit, it is returned as it is.
    for (int i = iStart; i >= iFixed; i--) {
        iLine -= aSizes[static_cast<size_t>(i)] + lw;
        if (iLine < iFixedBoundary)
            break;
        iResult = i;
    }
    return iResult;
}

// The top row at which the last row is just wholly in view, and so the end of the scroll bar's
// range. It is never below the fixed count, which the clamps in KeyDown rely on.
int TCustomGrid::MaxTopRow() const
{
    if (RowCount() <= m_iFixedRows)
        return m_iFixedRows;
    return std::max(CalcMaxCell(m_aRowHeights, m_iFixedRows, RowCount() - 1, ClientHeight()), m_iFixedRows);
}

int TCustomGrid::MaxLeftCol() const
{
    if (ColCount() <= m_iFixedCols)
        return m_iFixedCols;
    return std::max(CalcMaxCell(m_aColWidths, m_iFixedCols, ColCount() - 1, ClientWidth()), m_iFixedCols);
}

// Counts whole scrolled rows and leaves out the fixed ones and a cut-off last row.
int TCustomGrid::VisibleRowCount() const
{
    if (RowCount() <= m_iTopRow)
        return 0;
    return CalcAxis(m_aRowHeights, m_iFixedRows, m_iTopRow, ClientHeight()).iLastFullVisible - m_iTopRow + 1;
}

int TCustomGrid::VisibleColCount() const
{
    if (ColCount() <= m_iLeftCol)
        return 0;
    return CalcAxis(m_aColWidths, m_iFixedCols, m_iLeftCol, ClientWidth()).iLastFullVisible - m_iLeftCol + 1;
}

// Gives where a cell begins, or -1 if the index is out of range, the cell is scrolled away before
// iFirst, or it starts past the extent. With cells of 20, a line of 1, one fixed cell and iFirst
// 5, cell 6 starts at 21 + 21 = 42 and cell 3 gives -1. A cell that is partly in view still has a
// start.
int TCustomGrid::CellStart(const std::vector<int>& aSizes, int iFixed, int iFirst, int iCell, int iExtent) const
{
    const int lw = m_iGridLineWidth;
    const int n = static_cast<int>(aSizes.size());
    if (iCell < 0 || iCell >= n || (iCell >= iFixed && iCell < iFirst))
        return -1;
    int iPos = 0;
    for (int i = 0; i < std::min(iFixed, iCell); i++)
        iPos += aSizes[static_cast<size_t>(i)] + lw;
    if (iCell >= iFixed) {
        iPos = 0;
        for (int i = 0; i < std::min(iFixed, n); i++)
            iPos += aSizes[static_cast<size_t>(i)] + lw;
        for (int i = iFirst; i < iCell; i++) {
            iPos += aSizes[static_cast<size_t>(i)] + lw;
            if (iPos >= iExtent)
                return -1;
        }
    }
    return iPos < iExtent ? iPos : -1;
}

// The inverse of CellStart. The line after a cell belongs to that cell: with cells of 20, a line
// of 1 and one fixed cell, position 20 is cell 0 and position 21 is cell iFirst. Space past the
// last cell gives -1.
int TCustomGrid::CellAt(const std::vector<int>& aSizes, int iFixed, int iFirst, int iPos, int iExtent) const
{
    const int lw = m_iGridLineWidth;
    const int n = static_cast<int>(aSizes.size());
    if (iPos < 0 || iPos >= iExtent)
        return -1;
    int x = 0;
    for (int i = 0; i < std::min(iFixed, n); i++) {
        x += aSizes[static_cast<size_t>(i)] + lw;
        if (iPos < x)
            return i;
    }
    for (int i = iFirst; i < n && x < iExtent; i++) {
        x += aSizes[static_cast<size_t>(i)] + lw;
        if (iPos < x)
            return i;
    }
    return -1;
}

RECT TCustomGrid::CellRect(int ACol, int ARow) const
{
    const RECT rcClient = ClientRect();
    const int x = CellStart(m_aColWidths, m_iFixedCols, m_iLeftCol, ACol, rcClient.right);
    const int y = CellStart(m_aRowHeights, m_iFixedRows, m_iTopRow, ARow, rcClient.bottom);
    if (x < 0 || y < 0)
        return RECT{0, 0, 0, 0};
    // The grid lines are not included, and a cell cut off by the edge keeps its full size. An
    // empty rectangle tells callers that the cell is out of view.
    return RECT{x, y, x + m_aColWidths[static_cast<size_t>(ACol)], y + m_aRowHeights[static_cast<size_t>(ARow)]};
}

void TCustomGrid::MouseToCell(int X, int Y, int& ACol, int& ARow) const
{
    const RECT rcClient = ClientRect();
    ACol = CellAt(m_aColWidths, m_iFixedCols, m_iLeftCol, X, rcClient.right);
    ARow = CellAt(m_aRowHeights, m_iFixedRows, m_iTopRow, Y, rcClient.bottom);
    // Both indexes are valid or both are -1, so callers can test either one.
    if (ACol < 0 || ARow < 0)
        ACol = ARow = -1;
}

void TCustomGrid::InvalidateCell(int ACol, int ARow)
{
    RECT rc = CellRect(ACol, ARow);
    // Cells out of view or without width need no repaint. The lines after the cell are added
    // below, since CellRect leaves them out.
    if (rc.right <= rc.left)
        return;
    rc.right += m_iGridLineWidth;
    rc.bottom += m_iGridLineWidth;
    InvalidateRect(Handle(), &rc, FALSE);
}

void TCustomGrid::InvalidateRow(int ARow)
{
    const RECT rcClient = ClientRect();
    const int y = CellStart(m_aRowHeights, m_iFixedRows, m_iTopRow, ARow, rcClient.bottom);
    if (y < 0)
        return;
    const RECT rc{0, y, rcClient.right, y + m_aRowHeights[static_cast<size_t>(ARow)] + m_iGridLineWidth};
    InvalidateRect(Handle(), &rc, FALSE);
}

void TCustomGrid::InvalidateCol(int ACol)
{
    const RECT rcClient = ClientRect();
    const int x = CellStart(m_aColWidths, m_iFixedCols, m_iLeftCol, ACol, rcClient.right);
    if (x < 0)
        return;
    const RECT rc{x, 0, x + m_aColWidths[static_cast<size_t>(ACol)] + m_iGridLineWidth, rcClient.bottom};
    InvalidateRect(Handle(), &rc, FALSE);
}

// Sizes, counts or the client area changed: everything is in a new place.
void TCustomGrid::LayoutChanged()
{
    // The upper limit is never below the fixed count, as std::clamp requires; in an empty grid the
    // positions rest on the fixed count. The positions are settled before the bars, which read
    // them, and the bars before the editor, whose cell depends on the client area. A top left that
    // moves here does not call TopLeftChanged.
    m_iTopRow = std::clamp(m_iTopRow, m_iFixedRows, std::max(m_iFixedRows, RowCount() - 1));
    m_iLeftCol = std::clamp(m_iLeftCol, m_iFixedCols, std::max(m_iFixedCols, ColCount() - 1));
    m_iRow = std::clamp(m_iRow, m_iFixedRows, std::max(m_iFixedRows, RowCount() - 1));
    m_iCol = std::clamp(m_iCol, m_iFixedCols, std::max(m_iFixedCols, ColCount() - 1));
    UpdateScrollBars();
    PlaceEditor();
    Invalidate();
}

void TCustomGrid::SetColCount(int Value)
{
    Value = std::max(Value, 0);
    m_aColWidths.resize(static_cast<size_t>(Value), m_iDefaultColWidth);
    // At least one column stays unfixed while there are columns: going down to 1 column with 1
    // fixed sets the fixed count to 0. It is not raised again when columns are added.
    m_iFixedCols = std::min(m_iFixedCols, std::max(Value - 1, 0));
    LayoutChanged();
}

void TCustomGrid::SetRowCount(int Value)
{
    Value = std::max(Value, 0);
    m_aRowHeights.resize(static_cast<size_t>(Value), m_iDefaultRowHeight);
    m_iFixedRows = std::min(m_iFixedRows, std::max(Value - 1, 0));
    LayoutChanged();
}

void TCustomGrid::SetFixedCols(int Value)
{
    m_iFixedCols = std::clamp(Value, 0, std::max(ColCount() - 1, 0));
    m_iLeftCol = std::max(m_iLeftCol, m_iFixedCols);
    LayoutChanged();
}

void TCustomGrid::SetFixedRows(int Value)
{
    m_iFixedRows = std::clamp(Value, 0, std::max(RowCount() - 1, 0));
    m_iTopRow = std::max(m_iTopRow, m_iFixedRows);
    LayoutChanged();
}

void TCustomGrid::SetDefaultColWidth(int Value)
{
    m_iDefaultColWidth = std::max(Value, 0);
    // Sets the existing columns too, so widths given one by one through SetColWidths are lost.
    std::fill(m_aColWidths.begin(), m_aColWidths.end(), m_iDefaultColWidth);
    LayoutChanged();
}

void TCustomGrid::SetDefaultRowHeight(int Value)
{
    m_iDefaultRowHeight = std::max(Value, 0);
    std::fill(m_aRowHeights.begin(), m_aRowHeights.end(), m_iDefaultRowHeight);
    LayoutChanged();
}

int TCustomGrid::ColWidths(int Index) const
{
    return Index >= 0 && Index < ColCount() ? m_aColWidths[static_cast<size_t>(Index)] : m_iDefaultColWidth;
}

void TCustomGrid::SetColWidths(int Index, int Value)
{
    if (Index < 0 || Index >= ColCount())
        return;
    // Negative widths become 0. This matters while sizing, where the pointer can go left of the
    // column's start.
    m_aColWidths[static_cast<size_t>(Index)] = std::max(Value, 0);
    LayoutChanged();
}

int TCustomGrid::RowHeights(int Index) const
{
    return Index >= 0 && Index < RowCount() ? m_aRowHeights[static_cast<size_t>(Index)] : m_iDefaultRowHeight;
}

void TCustomGrid::SetRowHeights(int Index, int Value)
{
    if (Index < 0 || Index >= RowCount())
        return;
    m_aRowHeights[static_cast<size_t>(Index)] = std::max(Value, 0);
    LayoutChanged();
}

void TCustomGrid::SetGridLineWidth(int Value)
{
    m_iGridLineWidth = std::max(Value, 0);
    LayoutChanged();
}

void TCustomGrid::SetOptions(TGridOptions Value)
{
    m_uOptions = Value;
    // Text in an open editor is stored before editing is switched off.
    if (!(Value & goEditing))
        HideEditor(true);
    Invalidate();
}

void TCustomGrid::SetScrollBars(TScrollStyle Value)
{
    m_eScrollBars = Value;
    LayoutChanged();
}

void TCustomGrid::SetDefaultDrawing(bool Value)
{
    m_bDefaultDrawing = Value;
    Invalidate();
}

void TCustomGrid::SetFixedColor(TColor Value)
{
    m_crFixedColor = Value;
    Invalidate();
}

void TCustomGrid::SetBorderStyle(TBorderStyle Value)
{
    m_bBorder = Value != bsNone;
    Invalidate();
}

void TCustomGrid::Resize()
{
    // The bars are updated first because they decide the client area in which the editor's cell is
    // found.
    UpdateScrollBars();
    PlaceEditor();
    TCustomControl::Resize();
}

// A bar shows while its axis has cells out of view; showing one narrows the client area,
// so the layout is worked out twice.
void TCustomGrid::UpdateScrollBars()
{
    // Showing a bar or setting its value can lead back here, so the flag stops a second run as
    // well as the valueChanged handler.
    if (m_bUpdatingBars || !m_pVertBar)
        return;
    m_bUpdatingBars = true;
    const bool bHorzAllowed = m_eScrollBars == ssHorizontal || m_eScrollBars == ssBoth;
    const bool bVertAllowed = m_eScrollBars == ssVertical || m_eScrollBars == ssBoth;
    // In the first pass the horizontal bar may appear and take height from the rows. The second
    // pass then finds that the last row no longer fits and shows the vertical bar too.
    for (int iPass = 0; iPass < 2; iPass++) {
        m_pVertBar->setVisible(bVertAllowed && MaxTopRow() > m_iFixedRows);
        m_pHorzBar->setVisible(bHorzAllowed && MaxLeftCol() > m_iFixedCols);
    }
    const RECT rc = ClientRect();
    m_pVertBar->setGeometry(rc.right, 0, Width() - rc.right, rc.bottom);
    m_pHorzBar->setGeometry(0, rc.bottom, rc.right, Height() - rc.bottom);
    // The range goes in before the value, because a scroll bar holds its value to its range. A top
    // row set beyond MaxTopRow leaves the bar at its end while the grid stays where it was put.
    m_pVertBar->setRange(0, MaxTopRow() - m_iFixedRows);
    m_pVertBar->setPageStep(std::max(VisibleRowCount(), 1));
    m_pVertBar->setValue(m_iTopRow - m_iFixedRows);
    m_pHorzBar->setRange(0, MaxLeftCol() - m_iFixedCols);
    m_pHorzBar->setPageStep(std::max(VisibleColCount(), 1));
    m_pHorzBar->setValue(m_iLeftCol - m_iFixedCols);
    m_bUpdatingBars = false;
}

// ---------------------------------------------------------------------------------------
// Moving around

void TCustomGrid::SetTopRow(int Value)
{
    MoveTopLeft(m_iLeftCol, Value);
}

void TCustomGrid::SetLeftCol(int Value)
{
    MoveTopLeft(Value, m_iTopRow);
}

// The way scrolling is done: bars, keys and the properties come through here. The limit is the
// last cell, not MaxTopRow, so a caller may scroll until just the last row is left. TopLeftChanged
// is called last, with bars and editor in place, and not at all if nothing moved.
void TCustomGrid::MoveTopLeft(int ALeft, int ATop)
{
    ALeft = std::clamp(ALeft, m_iFixedCols, std::max(m_iFixedCols, ColCount() - 1));
    ATop = std::clamp(ATop, m_iFixedRows, std::max(m_iFixedRows, RowCount() - 1));
    if (ALeft == m_iLeftCol && ATop == m_iTopRow)
        return;
    m_iLeftCol = ALeft;
    m_iTopRow = ATop;
    UpdateScrollBars();
    PlaceEditor();
    Invalidate();
    TopLeftChanged();
}

// Scrolls as little as needed. A cell before the first scrolled one becomes the first, and a cell
// after the last whole one becomes the last: with three whole rows from top row 1, asking for row
// 4 gives top row 2. Fixed cells stay in view and cause no scrolling.
void TCustomGrid::ClampInView(int ACol, int ARow)
{
    int iLeft = m_iLeftCol;
    int iTop = m_iTopRow;
    const RECT rc = ClientRect();
    if (ARow >= m_iFixedRows) {
        if (ARow < m_iTopRow)
            iTop = ARow;
        else if (ARow > CalcAxis(m_aRowHeights, m_iFixedRows, m_iTopRow, rc.bottom).iLastFullVisible)
            iTop = std::max(CalcMaxCell(m_aRowHeights, m_iFixedRows, ARow, rc.bottom), m_iFixedRows);
    }
    if (ACol >= m_iFixedCols) {
        if (ACol < m_iLeftCol)
            iLeft = ACol;
        else if (ACol > CalcAxis(m_aColWidths, m_iFixedCols, m_iLeftCol, rc.right).iLastFullVisible)
            iLeft = std::max(CalcMaxCell(m_aColWidths, m_iFixedCols, ACol, rc.right), m_iFixedCols);
    }
    MoveTopLeft(iLeft, iTop);
}

void TCustomGrid::MoveCurrent(int ACol, int ARow)
{
    if (ColCount() <= m_iFixedCols || RowCount() <= m_iFixedRows)
        return;
    ACol = std::clamp(ACol, m_iFixedCols, ColCount() - 1);
    ARow = std::clamp(ARow, m_iFixedRows, RowCount() - 1);
    // The handler may refuse the move, so it is asked before anything changes.
    if (!SelectCell(ACol, ARow))
        return;
    // Must come before the current cell changes: HideEditor stores the text in the cell at m_iCol,
    // m_iRow, which is still the one that was edited. The old cell is marked for repaint here for
    // the same reason, and the new one after scrolling, when its place is known.
    HideEditor(true);
    const bool bRowSelect = m_uOptions & goRowSelect;
    if (bRowSelect)
        InvalidateRow(m_iRow);
    else
        InvalidateCell(m_iCol, m_iRow);
    m_iCol = ACol;
    m_iRow = ARow;
    ClampInView(ACol, ARow);
    if (bRowSelect)
        InvalidateRow(m_iRow);
    else
        InvalidateCell(m_iCol, m_iRow);
    // Closing the editor has returned the focus to the grid if the editor had it, so the test also
    // holds when the move came from a key in the editor.
    if ((m_uOptions & goEditing) && (m_uOptions & goAlwaysShowEditor) && Focused())
        ShowEditor();
}

bool TCustomGrid::SelectCell(int ACol, int ARow)
{
    // A move is allowed unless the handler clears the flag.
    bool bCanSelect = true;
    if (OnSelectCell)
        OnSelectCell(this, ACol, ARow, bCanSelect);
    return bCanSelect;
}

void TCustomGrid::TopLeftChanged()
{
    if (OnTopLeftChanged)
        OnTopLeftChanged(this);
}

void TCustomGrid::ColumnMoved(int FromIndex, int ToIndex)
{
    if (OnColumnMoved)
        OnColumnMoved(this, FromIndex, ToIndex);
}

void TCustomGrid::RowMoved(int FromIndex, int ToIndex)
{
    if (OnRowMoved)
        OnRowMoved(this, FromIndex, ToIndex);
}

void TCustomGrid::MoveColumn(int FromIndex, int ToIndex)
{
    if (FromIndex == ToIndex || FromIndex < 0 || ToIndex < 0 || FromIndex >= ColCount() || ToIndex >= ColCount())
        return;
    const int iWidth = m_aColWidths[static_cast<size_t>(FromIndex)];
    m_aColWidths.erase(m_aColWidths.begin() + FromIndex);
    m_aColWidths.insert(m_aColWidths.begin() + ToIndex, iWidth);
    // The current cell stays with its column. Moving column 1 to 3 takes current column 2 to 1,
    // and moving 3 to 1 takes it to 3; a current column outside that span keeps its index.
    if (m_iCol == FromIndex)
        m_iCol = ToIndex;
    else if (FromIndex < m_iCol && ToIndex >= m_iCol)
        m_iCol--;
    else if (FromIndex > m_iCol && ToIndex <= m_iCol)
        m_iCol++;
    // The contents move before the layout is renewed, so the repaint finds texts and widths in the
    // same order.
    ColumnMoved(FromIndex, ToIndex);
    LayoutChanged();
}

void TCustomGrid::KeyDown(WORD& Key, TShiftState Shift)
{
    TCustomControl::KeyDown(Key, Shift);
    // The base goes first; a key it has set to zero is finished with. A grid without unfixed cells
    // has nowhere to move.
    if (!Key || ColCount() <= m_iFixedCols || RowCount() <= m_iFixedRows)
        return;
    const bool bRowSelect = m_uOptions & goRowSelect;
    const bool bCtrl = Shift & ssCtrl;
    // One row less than the view, so that a row of the old page stays in sight: three whole rows
    // make a page step of 2.
    const int iPageRows = std::max(VisibleRowCount() - 1, 1);
    int iRow = m_iRow;
    int iCol = m_iCol;
    int iTop = m_iTopRow;
    int iLeft = m_iLeftCol;
    switch (Key) {
    case VK_UP:
        iRow--;
        break;
    case VK_DOWN:
        iRow++;
        break;
    // With whole rows selected the current column has no visible meaning, so Left and Right scroll
    // sideways instead.
    case VK_LEFT:
        (bRowSelect ? iLeft : iCol)--;
        break;
    case VK_RIGHT:
        (bRowSelect ? iLeft : iCol)++;
        break;
    // The top row and the current row move by the same amount, so the current row keeps its place
    // on the screen unless one of them meets its limit.
    case VK_PRIOR:
        iTop -= iPageRows;
        iRow -= iPageRows;
        break;
    case VK_NEXT:
        iTop += iPageRows;
        iRow += iPageRows;
        break;
    case VK_HOME:
        if (bCtrl)
            iRow = m_iFixedRows;
        else if (bRowSelect)
            iLeft = m_iFixedCols;
        else
            iCol = m_iFixedCols;
        break;
    case VK_END:
        if (bCtrl)
            iRow = RowCount() - 1;
        else if (bRowSelect)
            iLeft = MaxLeftCol();
        else
            iCol = ColCount() - 1;
        break;
    case VK_F1 + 1: // F2
        SetEditorMode(true);
        return;
    case VK_TAB:
        if (!(m_uOptions & goTabs) || (Shift & (ssCtrl | ssAlt)) || !TabCell(Shift & ssShift, iCol, iRow))
            return; // the focus moves on
        // A zero key tells the caller that Tab was used here.
        Key = 0;
        break;
    default:
        return;
    }
    // Scrolls first, then moves the current cell, which scrolls further if it is still out of
    // view. Keys keep the top row within MaxTopRow, so paging down ends with the last row at the
    // bottom. MoveCurrent is skipped when the cell is unchanged, so OnSelectCell is not asked for
    // nothing.
    MoveTopLeft(std::clamp(iLeft, m_iFixedCols, MaxLeftCol()), std::clamp(iTop, m_iFixedRows, MaxTopRow()));
    iRow = std::clamp(iRow, m_iFixedRows, RowCount() - 1);
    iCol = std::clamp(iCol, m_iFixedCols, ColCount() - 1);
    if (iRow != m_iRow || iCol != m_iCol)
        MoveCurrent(iCol, iRow);
}

void TCustomGrid::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_MOUSEWHEEL: {
        // Each notch moves the current row by one.
        const int iNotches = static_cast<short>(HIWORD(Message.WParam)) / 120;
        if (iNotches != 0 && RowCount() > m_iFixedRows)
            SetRow(std::clamp(m_iRow - iNotches, m_iFixedRows, RowCount() - 1));
        return;
    }
    case WM_CHAR:
        TCustomControl::WndProc(Message);
        // Typing starts editing the current cell with the character typed.
        if ((m_uOptions & goEditing) && !m_bEditing && static_cast<BYTE>(Message.WParam) >= 0x20) {
            ShowEditor();
            // ShowEditor loads the cell's text first, and the typed character then replaces it. It
            // may also have refused, for instance with goRowSelect, so the state is checked again.
            if (m_pEditor && m_bEditing)
                m_pEditor->SetText(std::string(1, static_cast<char>(Message.WParam)));
        }
        return;
    case WM_SETFOCUS:
        TCustomControl::WndProc(Message);
        // HideEditor returns the focus to the grid while m_bEditorLeaving is set; without that
        // test the editor would reopen at once on the cell being left.
        if ((m_uOptions & goEditing) && (m_uOptions & goAlwaysShowEditor) && !m_bEditorLeaving)
            ShowEditor();
        return;
    case WM_LBUTTONDBLCLK:
        TCustomControl::WndProc(Message);
        if (m_uOptions & goEditing)
            ShowEditor();
        return;
    default:
        TCustomControl::WndProc(Message);
        return;
    }
}

int TCustomGrid::SizingColumnAt(int X, int Y) const
{
    if (!(m_uOptions & goColSizing))
        return -1;
    const RECT rc = ClientRect();
    const AXIS vert = CalcAxis(m_aRowHeights, m_iFixedRows, m_iTopRow, rc.bottom);
    // Columns are sized from the fixed rows alone, so a grid without fixed rows offers no sizing.
    if (Y < 0 || Y >= vert.iFixedBoundary)
        return -1;
    int x = 0;
    // Tests the right edge of the next column and moves x past it, so it must be called once per
    // column, from left to right. A first column 64 wide is hit from 62 to 66. Where two edges are
    // close together, the left one wins.
    auto Edge = [&](int i) {
        x += m_aColWidths[static_cast<size_t>(i)];
        const bool bHit = X >= x - kSizingSlack && X <= x + kSizingSlack;
        x += m_iGridLineWidth;
        return bHit;
    };
    for (int i = 0; i < std::min(m_iFixedCols, ColCount()); i++)
        if (Edge(i))
            return i;
    for (int i = m_iLeftCol; i < ColCount() && x < rc.right; i++)
        if (Edge(i))
            return i;
    return -1;
}

void TCustomGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft) {
        if (CanFocus() && !Focused())
            SetFocus();
        int iCol = -1;
        int iRow = -1;
        MouseToCell(X, Y, iCol, iRow);
        // Sizing is tried before moving, so a press near an edge in the header takes hold of the
        // edge and not of the column.
        const int iSizing = SizingColumnAt(X, Y);
        m_ptPress = POINT{X, Y};
        m_bDragged = false;
        if (iSizing >= 0) {
            m_eState = gsColSizing;
            m_iSizingCol = iSizing;
            // Just past the last column's edge the pointer may be over no cell, and row 0 stands
            // in. It is a fixed row whenever sizing is possible, so the column's left side can be
            // found.
            m_iSizingStart = CellRect(iSizing, iRow >= 0 ? iRow : 0).left;
        } else if (iRow >= 0 && iRow < m_iFixedRows && iCol >= m_iFixedCols && (m_uOptions & goColMoving)) {
            m_eState = gsColMoving;
            m_iSizingCol = iCol;
            m_iMoveTarget = iCol;
        } else if (iCol >= m_iFixedCols && iRow >= m_iFixedRows) {
            // Noted before MoveCurrent makes the clicked cell current; afterwards a first click
            // could not be told from a second one, which opens the editor.
            const bool bAgain = iCol == m_iCol && iRow == m_iRow;
            MoveCurrent(iCol, iRow);
            m_eState = gsSelecting;
            if (bAgain && (m_uOptions & goEditing))
                ShowEditor();
        }
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomGrid::MouseMove(TShiftState Shift, int X, int Y)
{
    int iCol = -1;
    int iRow = -1;
    // A header press sizes and moves nothing until the pointer has gone the drag distance:
    // the hand's shake in a click (the first of a double-click) leaves the columns as they are.
    if ((m_eState == gsColSizing || m_eState == gsColMoving) && !m_bDragged)
        m_bDragged = std::abs(X - m_ptPress.x) + std::abs(Y - m_ptPress.y) >= QApplication::startDragDistance();
    switch (m_eState) {
    case gsColSizing:
        // The width runs from the column's left side to the pointer: a start of 65 and a pointer
        // at 150 give 85. It is applied at once, so the grid follows the pointer.
        if (m_bDragged)
            SetColWidths(m_iSizingCol, X - m_iSizingStart);
        break;
    case gsColMoving:
        MouseToCell(X, Y, iCol, iRow);
        // Over the fixed columns or outside the cells the last good target is kept.
        if (m_bDragged && iCol >= m_iFixedCols)
            m_iMoveTarget = iCol;
        break;
    case gsSelecting:
        MouseToCell(X, Y, iCol, iRow);
        // The button is checked as well as the state, so a release that never arrived does not
        // leave the grid selecting.
        if ((Shift & ssLeft) && iCol >= m_iFixedCols && iRow >= m_iFixedRows && (iCol != m_iCol || iRow != m_iRow))
            MoveCurrent(iCol, iRow);
        break;
    case gsNormal:
        if (Widget())
            Widget()->setCursor(SizingColumnAt(X, Y) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
        break;
    }
    TCustomControl::MouseMove(Shift, X, Y);
}

void TCustomGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    if (Button == mbLeft) {
        // The state is reset before the column moves, so handlers called from MoveColumn find the
        // grid at rest. A press without a drag leaves the target equal to the start and moves
        // nothing. Sizing needs no step here, having been applied while dragging.
        const TGridState eState = std::exchange(m_eState, gsNormal);
        if (eState == gsColMoving && m_iMoveTarget != m_iSizingCol)
            MoveColumn(m_iSizingCol, m_iMoveTarget);
        m_iSizingCol = -1;
    }
    TCustomControl::MouseUp(Button, Shift, X, Y);
}

// ---------------------------------------------------------------------------------------
// Painting

void TCustomGrid::Paint()
{
    TCanvas* pCanvas = Canvas();
    const RECT rcClient = ClientRect();
    RECT rcClip = pCanvas->ClipRect();
    // An empty clip rectangle means no part was named, so the whole client area is painted.
    if (rcClip.right <= rcClip.left || rcClip.bottom <= rcClip.top)
        rcClip = rcClient;
    const int lw = m_iGridLineWidth;
    const AXIS horz = CalcAxis(m_aColWidths, m_iFixedCols, m_iLeftCol, rcClient.right);
    const AXIS vert = CalcAxis(m_aRowHeights, m_iFixedRows, m_iTopRow, rcClient.bottom);
    const bool bFocused = Focused();
    const bool bRowSelect = m_uOptions & goRowSelect;

    // The rows and the columns in view (index, start): the fixed ones, then the scrolled ones.
    std::vector<std::pair<int, int>> aCols;
    std::vector<std::pair<int, int>> aRows;
    // Lists cells as long as they start inside the view, so one cut off by the edge is included,
    // unlike in CalcAxis, which counts whole cells.
    auto Collect = [lw](const std::vector<int>& aSizes, int iFixed, int iFirst, int iExtent,
                        std::vector<std::pair<int, int>>& aOut) {
        const int n = static_cast<int>(aSizes.size());
        int iPos = 0;
        for (int i = 0; i < std::min(iFixed, n) && iPos < iExtent; i++) {
            aOut.emplace_back(i, iPos);
            iPos += aSizes[static_cast<size_t>(i)] + lw;
        }
        for (int i = std::max(iFirst, iFixed); i < n && iPos < iExtent; i++) {
            aOut.emplace_back(i, iPos);
            iPos += aSizes[static_cast<size_t>(i)] + lw;
        }
    };
    Collect(m_aColWidths, m_iFixedCols, m_iLeftCol, rcClient.right, aCols);
    Collect(m_aRowHeights, m_iFixedRows, m_iTopRow, rcClient.bottom, aRows);

    // Grid lines first, in the gaps after each cell.
    if (lw > 0) {
        for (const auto& [iRow, y] : aRows) {
            const int h = m_aRowHeights[static_cast<size_t>(iRow)];
            for (const auto& [iCol, x] : aCols) {
                const int w = m_aColWidths[static_cast<size_t>(iCol)];
                // A line belongs to the cell before it, so the line after the last fixed column is
                // drawn as a fixed one. Both directions run on into the corner, which leaves no
                // gap where they cross.
                const bool bFixed = iRow < m_iFixedRows || iCol < m_iFixedCols;
                const TColor crLine = bFixed ? clBlack : clSilver;
                pCanvas->Brush()->Style = bsSolid;
                pCanvas->Brush()->Color = crLine;
                if (m_uOptions & (bFixed ? goFixedVertLine : goVertLine))
                    pCanvas->FillRect(RECT{x + w, y, x + w + lw, y + h + lw});
                if (m_uOptions & (bFixed ? goFixedHorzLine : goHorzLine))
                    pCanvas->FillRect(RECT{x, y + h, x + w + lw, y + h + lw});
            }
        }
    }
    for (const auto& [iRow, y] : aRows) {
        const int h = m_aRowHeights[static_cast<size_t>(iRow)];
        // Cells that do not touch the clip rectangle are skipped, along with their OnDrawCell
        // calls.
        if (y >= rcClip.bottom || y + h <= rcClip.top)
            continue;
        for (const auto& [iCol, x] : aCols) {
            const int w = m_aColWidths[static_cast<size_t>(iCol)];
            if (x >= rcClip.right || x + w <= rcClip.left)
                continue;
            const RECT rc{x, y, x + w, y + h};
            TGridDrawState state = 0;
            if (iRow < m_iFixedRows || iCol < m_iFixedCols) {
                state = gdFixed;
                if (m_bDefaultDrawing) {
                    // Font and brush are set again for each cell, because DrawCell or its handler
                    // may have changed them for the one before.
                    pCanvas->Font()->Assign(*Font());
                    pCanvas->Brush()->Style = bsSolid;
                    pCanvas->Brush()->Color = m_crFixedColor;
                    pCanvas->FillRect(rc);
                }
            } else {
                // gdFocused marks the current cell while the grid has the focus. gdSelected marks
                // it with or without the focus, and with goRowSelect it marks the rest of the row
                // too.
                if (bFocused && iRow == m_iRow && iCol == m_iCol)
                    state |= gdFocused;
                if (iRow == m_iRow && (bRowSelect || iCol == m_iCol))
                    state |= gdSelected;
                if (m_bEditing && (state & gdFocused))
                    continue; // the editor covers it
                if (m_bDefaultDrawing) {
                    pCanvas->Font()->Assign(*Font());
                    pCanvas->Brush()->Style = bsSolid;
                    // The focused cell keeps the plain colour unless goDrawFocusSelected or
                    // goRowSelect is set; without the focus the current cell is highlighted.
                    const bool bHighlight =
                        (state & gdSelected) && (!(state & gdFocused) || (m_uOptions & (goDrawFocusSelected | goRowSelect)));
                    pCanvas->Brush()->Color = bHighlight ? clHighlight : Color();
                    if (bHighlight)
                        pCanvas->Font()->SetColor(clHighlightText);
                    pCanvas->FillRect(rc);
                }
            }
            DrawCell(iCol, iRow, rc, state);
        }
    }
    // Beyond the last column and row: the grid's colour.
    pCanvas->Brush()->Style = bsSolid;
    pCanvas->Brush()->Color = Color();
    // The right strip takes the full height, and the one below stops where the columns end, so the
    // corner is not filled twice. A boundary equal to the client edge leaves nothing to fill.
    if (horz.iGridBoundary < rcClient.right)
        pCanvas->FillRect(RECT{horz.iGridBoundary, 0, rcClient.right, rcClient.bottom});
    if (vert.iGridBoundary < rcClient.bottom)
        pCanvas->FillRect(RECT{0, vert.iGridBoundary, std::min<LONG>(horz.iGridBoundary, rcClient.right), rcClient.bottom});
}

void TCustomGrid::DrawCell(int ACol, int ARow, const RECT& ARect, TGridDrawState AState)
{
    if (OnDrawCell)
        OnDrawCell(this, ACol, ARow, ARect, AState);
}

// ---------------------------------------------------------------------------------------
// The in-place editor

std::string TCustomGrid::GetEditText(int, int)
{
    return std::string();
}

void TCustomGrid::SetEditText(int ACol, int ARow, const std::string& Value)
{
    if (OnSetEditText)
        OnSetEditText(this, ACol, ARow, Value);
}

bool TCustomGrid::EditorMode() const
{
    return m_bEditing;
}

void TCustomGrid::SetEditorMode(bool Value)
{
    if (Value)
        ShowEditor();
    else
        HideEditor(true);
}

void TCustomGrid::ShowEditor()
{
    if (!(m_uOptions & goEditing) || (m_uOptions & goRowSelect) || ColCount() <= m_iFixedCols ||
        RowCount() <= m_iFixedRows)
        return;
    // Made on first use and kept for later cells. Changes are passed on as they happen, with the
    // cell looked up at that moment rather than when the editor was made.
    if (!m_pEditor) {
        m_pEditor = new TInplaceEdit(this, [this](UINT uVk) { return EditorKey(uVk); });
        m_pEditor->OnChange = [this](TObject*) {
            if (m_bEditing)
                SetEditText(m_iCol, m_iRow, m_pEditor->Text());
        };
    }
    if (!m_bEditing) {
        // The text is loaded while m_bEditing is still false, so OnChange does not report it as an
        // edit. If the editor is already open its text is kept, and it is just placed and focused.
        m_pEditor->SetText(GetEditText(m_iCol, m_iRow));
        m_bEditing = true;
    }
    PlaceEditor();
    m_pEditor->SetFocus();
}

void TCustomGrid::HideEditor(bool bCommit)
{
    if (!m_bEditing)
        return;
    // Cleared first, so a call that comes back here from a handler or from the focus change does
    // nothing.
    m_bEditing = false;
    // Without bCommit just this last store is left out; changes already passed on by OnChange stay
    // in the cell.
    if (bCommit)
        SetEditText(m_iCol, m_iRow, m_pEditor->Text());
    // Read before hiding, because a hidden control loses the focus.
    const bool bHadFocus = m_pEditor->Focused();
    // The focus coming back from the editor does not show it again on the cell it leaves.
    m_bEditorLeaving = true;
    m_pEditor->Hide();
    if (bHadFocus && Widget())
        Widget()->setFocus();
    m_bEditorLeaving = false;
    InvalidateCell(m_iCol, m_iRow);
}

void TCustomGrid::PlaceEditor()
{
    if (!m_pEditor || !m_bEditing)
        return;
    const RECT rc = CellRect(m_iCol, m_iRow);
    // When its cell is scrolled out of view the editor is hidden, but m_bEditing stays set, so it
    // returns with its text once the cell is back.
    if (rc.right <= rc.left) {
        m_pEditor->Hide();
        return;
    }
    m_pEditor->SetBounds(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    m_pEditor->Show();
}

// Moving keys in the editor move the current cell; Return and Escape are the form's.
bool TCustomGrid::EditorKey(UINT uVk)
{
    switch (uVk) {
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: {
        // The text is stored, then the grid handles the key as if it had been pressed there. If
        // that did not reopen the editor, as with Up on the first row where nothing moves,
        // goAlwaysShowEditor has it shown again.
        HideEditor(true);
        Perform(WM_KEYDOWN, uVk, 0);
        if ((m_uOptions & goAlwaysShowEditor) && !m_bEditing)
            ShowEditor();
        return true;
    }
    case VK_RETURN:
    case VK_ESCAPE:
        // Return stores the text. Escape does so just with goAlwaysShowEditor, and otherwise
        // closes without the final store.
        HideEditor(uVk == VK_RETURN || (m_uOptions & goAlwaysShowEditor));
        TopParent(this)->Perform(CM_DIALOGKEY, uVk, 0);
        return true;
    case VK_TAB: {
        const TShiftState Shift = KeyboardShiftState();
        // False hands the key back to the edit control's own handling.
        if (!(m_uOptions & goTabs) || (Shift & (ssCtrl | ssAlt)))
            return false;
        const bool bBack = Shift & ssShift;
        int iCol = m_iCol;
        int iRow = m_iRow;
        if (TabCell(bBack, iCol, iRow)) {
            // Taken over as it stands; the next cell is edited as typing starts it.
            MoveCurrent(iCol, iRow);
            return true;
        }
        // There is no further cell in this direction, so the focus goes on from the grid, not from
        // the editor inside it.
        HideEditor(true);
        if (auto* pTop = dynamic_cast<TWinControl*>(TopParent(this)))
            pTop->SelectNext(this, !bBack, true);
        return true;
    }
    default:
        return false;
    }
}

// Steps one cell on or back, wrapping at the ends of a row. With four columns, one of them fixed,
// column 3 of row 2 is followed by column 1 of row 3, and column 1 of row 2 is preceded by column
// 3 of row 1. It returns false past the first or last row, and iCol and iRow are then not to be
// used.
bool TCustomGrid::TabCell(bool bBack, int& iCol, int& iRow) const
{
    iCol = m_iCol;
    iRow = m_iRow;
    if (bBack) {
        if (--iCol < m_iFixedCols) {
            iCol = ColCount() - 1;
            iRow--;
        }
    } else if (++iCol >= ColCount()) {
        iCol = m_iFixedCols;
        iRow++;
    }
    return iRow >= m_iFixedRows && iRow < RowCount() && iCol >= m_iFixedCols;
}

// ---------------------------------------------------------------------------------------

TDrawGrid::TDrawGrid(TComponent* AOwner)
    : TCustomGrid(AOwner)
{
}

TStringGrid::TStringGrid(TComponent* AOwner)
    : TDrawGrid(AOwner)
{
}

std::string TStringGrid::Cells(int ACol, int ARow) const
{
    // Storage grows only as cells are set, so a row or column without an entry reads as empty
    // text.
    if (ARow < 0 || ACol < 0 || ARow >= static_cast<int>(m_aCells.size()))
        return std::string();
    const auto& aRow = m_aCells[static_cast<size_t>(ARow)];
    return ACol < static_cast<int>(aRow.size()) ? aRow[static_cast<size_t>(ACol)] : std::string();
}

void TStringGrid::SetCells(int ACol, int ARow, std::string_view Value)
{
    // Cells outside the present counts are ignored. Inside them the row list and the row itself
    // are lengthened just far enough, so rows may differ in length.
    if (ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount())
        return;
    if (ARow >= static_cast<int>(m_aCells.size()))
        m_aCells.resize(static_cast<size_t>(ARow) + 1);
    auto& aRow = m_aCells[static_cast<size_t>(ARow)];
    if (ACol >= static_cast<int>(aRow.size()))
        aRow.resize(static_cast<size_t>(ACol) + 1);
    aRow[static_cast<size_t>(ACol)].assign(Value);
    InvalidateCell(ACol, ARow);
}

void TStringGrid::DrawCell(int ACol, int ARow, const RECT& ARect, TGridDrawState AState)
{
    // Paint has already set font and brush for this cell, so the text takes the highlight colours
    // where they apply. The handler comes after and can draw over the text.
    if (DefaultDrawing()) {
        const std::string sText = Cells(ACol, ARow);
        if (!sText.empty())
            Canvas()->TextRect(ARect, ARect.left + 2, ARect.top + 2, sText);
    }
    TDrawGrid::DrawCell(ACol, ARow, ARect, AState);
}

void TStringGrid::ColumnMoved(int FromIndex, int ToIndex)
{
    for (auto& aRow : m_aCells) {
        // A short row is first lengthened to hold both indexes, or the erase and insert could fall
        // outside it. Moving 0 to 2 turns a, b, c, d into b, c, a, d, the same order MoveColumn
        // gives the widths.
        const size_t n = static_cast<size_t>(std::max(FromIndex, ToIndex)) + 1;
        if (aRow.size() < n)
            aRow.resize(n);
        std::string s = std::move(aRow[static_cast<size_t>(FromIndex)]);
        aRow.erase(aRow.begin() + FromIndex);
        aRow.insert(aRow.begin() + ToIndex, std::move(s));
    }
    TDrawGrid::ColumnMoved(FromIndex, ToIndex);
}

void TStringGrid::RowMoved(int FromIndex, int ToIndex)
{
    // Rows may not be stored yet, so the list is lengthened to hold both indexes before one is
    // taken out and put back.
    const size_t n = static_cast<size_t>(std::max(FromIndex, ToIndex)) + 1;
    if (m_aCells.size() < n)
        m_aCells.resize(n);
    auto aRow = std::move(m_aCells[static_cast<size_t>(FromIndex)]);
    m_aCells.erase(m_aCells.begin() + FromIndex);
    m_aCells.insert(m_aCells.begin() + ToIndex, std::move(aRow));
    TDrawGrid::RowMoved(FromIndex, ToIndex);
}

std::string TStringGrid::GetEditText(int ACol, int ARow)
{
    return Cells(ACol, ARow);
}

void TStringGrid::SetEditText(int ACol, int ARow, const std::string& Value)
{
    // Stored before the event is called, so a handler that reads Cells finds the new text.
    SetCells(ACol, ARow, Value);
    TDrawGrid::SetEditText(ACol, ARow, Value);
}
