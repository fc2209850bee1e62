// The grid of the form library, one for draw grids and string grids: rows and columns of
// their own widths and heights, fixed rows and columns at the top and left, the scrolled
// part from TopRow and LeftCol, the current cell (Row, Col), keyboard, wheel, mouse and
// scroll-bar navigation (with goTabs, Tab and Shift+Tab step through the cells and leave the
// grid only past its last or first), column sizing and moving, and cells painted one by one through
// DrawCell / OnDrawCell on the grid's Canvas. Painting and layout cost follow the cells in
// view, not the rows in the grid. GUI thread only.
#pragma once

#include "platform/forms/Controls.h"

#include <string>
#include <vector>

class TEdit;
class QScrollBar;

typedef unsigned TGridOptions;
enum : TGridOptions {
    goFixedVertLine = 0x0001,
    goFixedHorzLine = 0x0002,
    goVertLine = 0x0004,
    goHorzLine = 0x0008,
    goRangeSelect = 0x0010,
    goDrawFocusSelected = 0x0020,
    goRowSizing = 0x0040,
    goColSizing = 0x0080,
    goRowMoving = 0x0100,
    goColMoving = 0x0200,
    goEditing = 0x0400,
    goTabs = 0x0800,
    goRowSelect = 0x1000,
    goAlwaysShowEditor = 0x2000,
    goThumbTracking = 0x4000,
};

typedef unsigned TGridDrawState;
enum : TGridDrawState {
    gdSelected = 0x01,
    gdFocused = 0x02,
    gdFixed = 0x04,
};

typedef std::function<void(TObject* Sender, int ACol, int ARow, const RECT& Rect, TGridDrawState State)>
    TDrawCellEvent;
typedef std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)> TSelectCellEvent;
typedef std::function<void(TObject* Sender, int FromIndex, int ToIndex)> TMovedEvent;
typedef std::function<void(TObject* Sender, int ACol, int ARow, const std::string& Value)> TSetEditEvent;

class TCustomGrid : public TCustomControl {
public:
    explicit TCustomGrid(TComponent* AOwner);
    ~TCustomGrid() override;
    void WndProc(TMessage& Message) override;
    RECT ClientRect() const override;

    int ColCount() const { return static_cast<int>(m_aColWidths.size()); }
    void SetColCount(int Value);
    int RowCount() const { return static_cast<int>(m_aRowHeights.size()); }
    void SetRowCount(int Value);
    int FixedCols() const { return m_iFixedCols; }
    void SetFixedCols(int Value);
    int FixedRows() const { return m_iFixedRows; }
    void SetFixedRows(int Value);
    // Setting a default size gives every column (row) that size.
    int DefaultColWidth() const { return m_iDefaultColWidth; }
    void SetDefaultColWidth(int Value);
    int DefaultRowHeight() const { return m_iDefaultRowHeight; }
    void SetDefaultRowHeight(int Value);
    int ColWidths(int Index) const;
    void SetColWidths(int Index, int Value);
    int RowHeights(int Index) const;
    void SetRowHeights(int Index, int Value);
    int GridLineWidth() const { return m_iGridLineWidth; }
    void SetGridLineWidth(int Value);

    // The first scrolled row and column in view.
    int TopRow() const { return m_iTopRow; }
    void SetTopRow(int Value);
    int LeftCol() const { return m_iLeftCol; }
    void SetLeftCol(int Value);
    // The current cell; setting it scrolls it into view.
    int Row() const { return m_iRow; }
    void SetRow(int Value) { MoveCurrent(m_iCol, Value); }
    int Col() const { return m_iCol; }
    void SetCol(int Value) { MoveCurrent(Value, m_iRow); }
    // Scrolled rows (columns) wholly in view from TopRow (LeftCol); at least 1 while any exist.
    int VisibleRowCount() const;
    int VisibleColCount() const;

    TGridOptions Options() const { return m_uOptions; }
    void SetOptions(TGridOptions Value);
    TScrollStyle ScrollBars() const { return m_eScrollBars; }
    void SetScrollBars(TScrollStyle Value);
    // Cells are filled (and fixed cells framed) before OnDrawCell; off, the handler does all.
    bool DefaultDrawing() const { return m_bDefaultDrawing; }
    void SetDefaultDrawing(bool Value);
    TColor FixedColor() const { return m_crFixedColor; }
    void SetFixedColor(TColor Value);
    TBorderStyle BorderStyle() const { return m_bBorder ? bsSingle : bsNone; }
    void SetBorderStyle(TBorderStyle Value);

    // The cell under a client point (-1, -1 when none).
    void MouseToCell(int X, int Y, int& ACol, int& ARow) const;
    // A cell's rectangle without its grid lines; empty when the cell is not in view.
    RECT CellRect(int ACol, int ARow) const;
    void InvalidateCell(int ACol, int ARow);
    void InvalidateRow(int ARow);
    void InvalidateCol(int ACol);
    bool EditorMode() const;
    void SetEditorMode(bool Value);

    TDrawCellEvent OnDrawCell;
    TSelectCellEvent OnSelectCell;
    TNotifyEvent OnTopLeftChanged;
    TMovedEvent OnColumnMoved;
    TMovedEvent OnRowMoved;
    TSetEditEvent OnSetEditText;

protected:
    void Paint() override;
    virtual void DrawCell(int ACol, int ARow, const RECT& ARect, TGridDrawState AState);
    virtual bool SelectCell(int ACol, int ARow);
    virtual void TopLeftChanged();
    virtual void ColumnMoved(int FromIndex, int ToIndex);
    virtual void RowMoved(int FromIndex, int ToIndex);
    // The in-place editor's text of a cell, and the text it hands back.
    virtual std::string GetEditText(int ACol, int ARow);
    virtual void SetEditText(int ACol, int ARow, const std::string& Value);

    void KeyDown(WORD& Key, TShiftState Shift) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void Resize() override;

private:
    // The layout of one axis in view, from the sizes and the client extent.
    struct AXIS {
        int iFixedBoundary;    // end of the fixed cells
        int iLastFullVisible;  // last cell wholly in view
        int iGridBoundary;     // end of the cells in view, at most the extent
    };
    enum TGridState { gsNormal, gsSelecting, gsColSizing, gsColMoving };

    AXIS CalcAxis(const std::vector<int>& aSizes, int iFixed, int iFirst, int iExtent) const;
    int CalcMaxCell(const std::vector<int>& aSizes, int iFixed, int iStart, int iExtent) const;
    int MaxTopRow() const;
    int MaxLeftCol() const;
    // Start of a cell on its axis, -1 when it is not in view.
    int CellStart(const std::vector<int>& aSizes, int iFixed, int iFirst, int iCell, int iExtent) const;
    int CellAt(const std::vector<int>& aSizes, int iFixed, int iFirst, int iPos, int iExtent) const;
    void MoveCurrent(int ACol, int ARow);
    void ClampInView(int ACol, int ARow);
    void MoveTopLeft(int ALeft, int ATop);
    void UpdateScrollBars();
    void LayoutChanged();
    void MoveColumn(int FromIndex, int ToIndex);
    int SizingColumnAt(int X, int Y) const;
    void DrawLines(int iRowFirst, int iRowEnd, int iColFirst, int iColEnd);
    void ShowEditor();
    void HideEditor(bool bCommit);
    void PlaceEditor();
    bool EditorKey(UINT uVk);
    // With goTabs, the cell Tab (Shift+Tab: bBack) moves to in reading order; false past the
    // last (first) cell, where the focus leaves the grid.
    bool TabCell(bool bBack, int& iCol, int& iRow) const;

    std::vector<int> m_aColWidths;
    std::vector<int> m_aRowHeights;
    int m_iFixedCols = 1;
    int m_iFixedRows = 1;
    int m_iDefaultColWidth = 64;
    int m_iDefaultRowHeight = 24;
    int m_iGridLineWidth = 1;
    int m_iTopRow = 1;
    int m_iLeftCol = 1;
    int m_iRow = 1;
    int m_iCol = 1;
    TGridOptions m_uOptions = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
    TScrollStyle m_eScrollBars = ssBoth;
    bool m_bDefaultDrawing = true;
    TColor m_crFixedColor = clBtnFace;
    QScrollBar* m_pHorzBar;
    QScrollBar* m_pVertBar;
    bool m_bUpdatingBars = false;
    TGridState m_eState = gsNormal;
    int m_iSizingCol = -1;   // column being sized or moved
    int m_iSizingStart = 0;  // its left edge while sizing
    int m_iMoveTarget = -1;  // where a moved column would go
    POINT m_ptPress{0, 0};   // where the sizing or moving press went down
    bool m_bDragged = false; // the pointer has gone the drag distance from it
    TEdit* m_pEditor = nullptr; // the in-place editor, an edit control on the grid
    bool m_bEditing = false;
    bool m_bEditorLeaving = false; // the editor is hiding and hands the focus back to the grid
};

class TDrawGrid : public TCustomGrid {
public:
    explicit TDrawGrid(TComponent* AOwner);
};

// A grid that holds a GBK text per cell and draws it (from 2, 2 in the cell).
class TStringGrid : public TDrawGrid {
public:
    explicit TStringGrid(TComponent* AOwner);

    std::string Cells(int ACol, int ARow) const;
    void SetCells(int ACol, int ARow, std::string_view Value);

protected:
    void DrawCell(int ACol, int ARow, const RECT& ARect, TGridDrawState AState) override;
    void ColumnMoved(int FromIndex, int ToIndex) override;
    void RowMoved(int FromIndex, int ToIndex) override;
    std::string GetEditText(int ACol, int ARow) override;
    void SetEditText(int ACol, int ARow, const std::string& Value) override;

private:
    std::vector<std::vector<std::string>> m_aCells; // by row, then column; grown on demand
};
