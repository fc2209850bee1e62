// The quote board: a grid with one row per member of a block and one column per quote
// field, block tabs under it and scroll bars of its own. Quotes repaint and flash the cells
// that changed; rows sort locally (sequence, name, code) or by the quote server's ranking;
// Enter opens a chart of the selected row, a drag carries the row's instrument away.
#pragma once

#include "client/boards/BoardColumns.h"
#include "client/shell/ViewServices.h"
#include "client/shell/Views.h"
#include "controls/MsgDrawGrid.h"
#include "dio/UtilData.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct BlockRecord;
class QImage;
class TQuoteOptionDlg;

constexpr int BOARD_MAX_ROWS = 7168;
constexpr int BOARD_MAX_TABS = 64;
constexpr int BOARD_FLASH_TICKS = 16;    // 1.6 s of the 100-ms timer
constexpr int BOARD_TICK_WRAP = 65000;   // the flash counter runs 0..64999
constexpr COLORREF BOARD_BROWSE_TAB = 0x808000; // a tab browsed with Left/Right

// Change flags of a quote notice, one bit per flashing column.
enum : DWORD {
    BCF_LAST = 0x01,        // id 6
    BCF_LAST_VOLUME = 0x02, // id 24
    BCF_BID = 0x08,         // id 25
    BCF_ASK = 0x10,         // id 26
    BCF_BID_VOLUME = 0x20,  // id 28
    BCF_ASK_VOLUME = 0x40,  // id 29
    BCF_VOLUME = 0x80,      // id 7
};

// The change bit of a column id, 0 for a column that never flashes.
DWORD FlashBitOfColumn(int iId);

// A cell as the board draws it: its text and ColorScheme entry, and for the two pair
// columns the second text and colour.
struct BOARDCELL {
    std::string sText;
    int iColor = CLR_EQUAL;
    bool bPair = false;
    std::string sTextB;
    int iColorB = CLR_EQUAL;
    bool bFill = false; // flashing by filling the cell
};

// The text and colour of column id for the instrument (grid row r numbers id 0).
void FormatBoardCell(STKPTR stock, int iId, int iGridRow, BOARDCELL* pCell);
// Turns a cell into its flashing look by the row's change flags: a fill for the last price
// and last volume (and bid/ask prices and volumes when bInvert), else brighter text.
void FlashBoardCell(int iId, DWORD uFlags, bool bInvert, BOARDCELL* pCell);
// "%.<d>f" of the value with d the instrument's decimals kept within 0..6.
std::string FormatPrice(double dValue, int iDecimals);
// Amounts: 万亿, 亿, 万 scaling (GBK), else "%.2f".
std::string FormatAmount(double dValue);

// The row's flash stamp and change flags live in the board row's own bytes.
inline WORD RowFlashStamp(const BOARD_ROW& r)
{
    return WORD(r.m_abOwn[0] | r.m_abOwn[1] << 8);
}
inline DWORD RowChangeFlags(const BOARD_ROW& r)
{
    return DWORD(r.m_abOwn[2]) | DWORD(r.m_abOwn[3]) << 8 | DWORD(r.m_abOwn[4]) << 16 | DWORD(r.m_abOwn[5]) << 24;
}
inline void SetRowFlash(BOARD_ROW& r, WORD uStamp, DWORD uFlags)
{
    r.m_abOwn[0] = BYTE(uStamp);
    r.m_abOwn[1] = BYTE(uStamp >> 8);
    for (int i = 0; i < 4; i++)
        r.m_abOwn[2 + i] = BYTE(uFlags >> (8 * i));
}

// Whether stamp s is still flashing at tick t, counted modulo the wrap.
bool FlashStillOn(WORD uTick, WORD uStamp);

// The codes of hidden rows of a block: "%sHideCode.ini" [Hide], the block's name as key.
std::vector<std::string> ReadHiddenCodes(const char* szBlockName);

// The top row that keeps grid row r in view by the one-third rule (v visible rows, n data
// rows).
int OneThirdTopRow(int r, int v, int n);

// The window procedure installed on the boards' vertical scroll bars.
LRESULT ScrollBarHookProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
// How many bars it is installed on.
int HookedScrollBars();

class TReport : public TChildView, public CBoardPane {
public:
    TReport(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData, EArray<VIEW_ATTR_12>* pHistory,
            SPLITNODE* pNode);
    ~TReport() override;

    // The view interface.
    int Notify(int iCode, STKPTR stock, int iParam, void* pData) override;
    void InitAfterShow() override;
    void ApplyColors() override;
    COLORREF CmdBoxBackColor() const override;
    void CollectStocks(EArray<STKMS>* pList) override;
    void WndProc(TMessage& Message) override;
    void RepaintFastChangeColumn() override;

    // What the main window asks.
    void CollectSnapshotStocks(EArray<STKMS>* pList) override;
    void RemoveBlockTab(WORD uBlockId) override;
    void RenewSort() override;
    void N3Click(TObject* Sender) override;
    bool ShowBlockTab(WORD uBlockId) override;
    void StepList(std::vector<STKPTR>* pStocks, int* pPos) const override;
    HWND WheelWindow() const override;
    void AddSelectedToBlock(WORD uBlockId) override;
    void RepaintGrid() override;
    void SetGridLines(bool bOn) override;
    void N1Click(TObject* Sender) override;
    void N10Click(TObject* Sender) override;
    void PrintView() override;
    void UpdateHotkeyCaptions() override;

    // The board's menu and what its items do (ReportMenu.cpp).
    void PopupMenu1Popup(TObject* Sender);
    void ShowInPane(UINT uMsg);          // 变换画面: tick, trend, K-line or news in this pane
    void N12Click(TObject* Sender);      // 板块设置
    void AddToUserBlock(TObject* Sender); // an item of 加入自选, its tag the block id
    void N8Click(TObject* Sender);       // 加入预警
    void N9Click(TObject* Sender);       // 删除 (user blocks)
    void H1Click(TObject* Sender);       // 隐藏 (system blocks)
    void W1Click(TObject* Sender);       // 取消隐藏
    void NSyncClick(TObject* Sender);    // 联动
    void N11Click(TObject* Sender);      // 打印
    void O1Click(TObject* Sender);       // 属性
    // A dropped instrument (the hand-off's number, the screen point): inserted into or moved
    // within a user block at the row under the point. 0 handled, -1 refused.
    int DropStockOnBoard(UINT uNumber, int x, int y);

    // Tabs and block loading.
    void TabsChange(TObject* Sender, int iNewTab, bool& bAllowChange);
    // Adds the block as a tab (or selects its tab); false when 64 tabs refused it.
    bool AddBlockTab(WORD uBlockId);
    void ReloadCurrentTab();

    // Columns.
    void SetupColumns();
    void DrawGrid1ColumnMoved(TObject* Sender, int iFrom, int iTo);

    // Drawing and flashing.
    void DrawGrid1DrawCell(TObject* Sender, int iCol, int iRow, const RECT& rc, TGridDrawState State);
    void DrawHeaderCell(HDC hdc, const RECT& rc, int iCol);
    void RedrawRow(int iRow, bool bOnlyVisible);
    bool IsFlashing(int iRow);
    bool IsChangedCell(int iId, int iRow);
    void Timer1Timer(TObject* Sender);

    // Sorting.
    void RequestSort();
    void LoadSortAnswer(const char* szPath);
    void DrawGrid1DblClick(TObject* Sender);

    // Keys, mouse, scrolling.
    void DrawGrid1KeyDown(TObject* Sender, WORD& wKey, TShiftState Shift);
    void DrawGrid1KeyDown2(TObject* Sender, DWORD dwKey, bool& bHandled);
    void DrawGrid1KeyUp2(TObject* Sender, DWORD dwKey, bool& bHandled);
    void DrawGrid1LButtonDown(TObject* Sender, int x, int y, bool& bHandled);
    void DrawGrid1LButtonUp(TObject* Sender, int x, int y, bool& bHandled);
    void DrawGrid1RButtonDown(TObject* Sender, int x, int y, bool& bHandled);
    void DrawGrid1MouseMove(TObject* Sender, TShiftState Shift, int x, int y);
    void DrawGrid1TopLeftChanged(TObject* Sender);
    void ScrollBar1Scroll(TObject* Sender, TScrollCode Code, int& iPos);
    void ScrollBar2Scroll(TObject* Sender, TScrollCode Code, int& iPos);
    // bPullBack: first bring the view back over empty space after the last row or column (rows
    // went, the pane grew); not when the grid only reports its own scrolling.
    void UpdateVScrollBar(bool bPullBack = true);
    void UpdateHScrollBar(bool bPullBack = true);

    // Data rows in view from the top row.
    int VisibleRows() const;
    const BlockRecord* CurrentBlock() const { return m_pCurBlock; }
    int RowCount() const { return m_nRows; }
    const BOARD_ROW& RowAt(int i) const { return m_aRows[size_t(i)]; }
    int BrowsedTab() const { return m_nBrowseTab; }

    TMsgDrawGrid* DrawGrid1;
    TPanel* ToolPanel;
    TTabSet* Tabs;
    TPanel* Panel1;
    TScrollBar* ScrollBar1;
    TPanel* Panel2;
    TPanel* Panel3;
    TScrollBar* ScrollBar2;
    TTimer* Timer1;
    TPopupMenu* PopupMenu1 = nullptr;
    TMenuItem *P1 = nullptr, *T1 = nullptr, *M1 = nullptr, *KK1 = nullptr, *N6 = nullptr, *N1 = nullptr, *N3 = nullptr,
              *N12 = nullptr, *A1 = nullptr, *N8 = nullptr, *N9 = nullptr, *H1 = nullptr, *W1 = nullptr, *N10 = nullptr,
              *NSync = nullptr, *N11 = nullptr, *O1 = nullptr;

    int32_t m_nTabs = 0;
    uint16_t m_aTabBlocks[BOARD_MAX_TABS] = {};
    int32_t m_nCurTab = 0;
    BlockRecord* m_pCurBlock = nullptr;
    int32_t m_nRows = 0;
    std::unique_ptr<BOARD_ROW[]> m_aRows;
    std::unique_ptr<double[]> m_aKeys;
    uint16_t m_uFlashTick = 0;
    uint16_t m_uLastFlash = 0; // the tick the newest flash began at
    BYTE m_bDescending = 1;
    BYTE m_bResetPos = 0;
    int32_t m_nSortSerial = 0;
    BYTE m_bGridLines = 0;
    uint32_t m_bInvertFlash = 0;
    HFONT m_hNameFont = nullptr;
    HFONT m_hCellFont = nullptr;
    HFONT m_hHeaderFont = nullptr;
    bool m_bDropTarget = false;
    int m_nBrowseTab = -1; // the strip's highlighted tab while browsing, -1 none
    int m_iGridTag = 0;    // 1 a press on a data row, 0 on the header, -1 outside

protected:
    // The scroll bars follow the pane's size.
    void Resize() override;

private:
    void BuildPopupMenu();
    // Members renumbered, rows taken again, blocks saved and every view told; the instrument's
    // row is selected, or grid row iSelect when it left the block.
    void BlockMembersChanged(STKPTR stock, int iSelect);
    void ShowBarPanel(TPanel* pPanel, bool bShow);
    void BuildFonts();
    void CopyBlockRows();
    void DropHiddenRows(bool bWithKeys);
    int FindRowOf(STKPTR stock); // grid row, 0 when none
    void SelectRowQuietly(int iRow, bool bKeys);
    void PlaceOnInstrument(bool bKeepStoredTop, bool bResetPos);
    void TakeSelectedInstrument();
    void PostResubscribe();
    bool IsVisibleBoard() const;
    bool HasRight(const BOARD_ROW& r) const;
    void CollectRows(EArray<STKMS>* pList, bool bSnapshots);
    void PageByProduct(bool bDown);
    void PageKeepOffset(bool bDown);
    void EnterRow();
    void SetBrowseTab(int iTab);
    void OnSortAnswer(WPARAM wParam, LPARAM lParam);
    void OnDropInstrument(TMessage& Message);
    double KeyOf(int iId, int i, const BYTE* pRecord, int nRecordSize, double dFirstChange, bool bFirstOk) const;
    int ColumnIndexOf(int iId) const;

    // The first row of each instrument, rebuilt on use after the rows changed.
    int RowIndexOf(BYTE byMarket, WORD wRow);
    void RowsChanged() { m_bRowIndexStale = true; }

    bool m_bQuietTabs = false;
    std::unordered_map<uint32_t, int> m_RowIndex;
    bool m_bRowIndexStale = true;
};

// Printing a board: the picture in black and white (the cell backgrounds, and for a turned
// picture the button face, white), turned clockwise when bTurned.
QImage BoardPrintImage(const QImage& picture, bool bTurned);

// The board as the view of VIEW_REPORT.
TMultiViewChild* MakeBoard(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                           EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
