// The seven view kinds as far as the page and the main window reach them. The board and
// the charts have least views, made when no maker is registered: each paints its kind and
// instrument and offers the calls the shell makes of it (TLeastChart is the base of the two
// least charts). The ranking, news, F10 and notes views are the bases the boards build on.
#pragma once

#include "client/shell/ChartPanes.h"
#include "client/shell/MultiView.h"
#include "platform/forms/StdCtrls.h"

#include <cstdint>
#include <string>
#include <vector>

class TDrawGrid;
class TMenuItem;

// Posted to a board: sort by the column wParam (lParam 0) and ask the server for the ranking.
enum : UINT {
    UM_BOARD_SORT = WM_USER + 1508,
};

// Appends the instrument to the block (no duplicates, at most 7168 items), saves the user
// blocks (a failed save told over hOwner) and tells the views; false when nothing was added.
bool AddStockToBlock(HWND hOwner, WORD uBlockId, STKPTR stock);

// The view of a type code with the five view arguments: the registered maker's, else the
// least view of the type; VIEW_NONE and unknown codes give an empty pane.
TMultiViewChild* CreateView(TMultiViewMain* pPage, int iType, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                            EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);


// A view's attributes at its making: the record given, or the defaults of its type.
void InitViewAttr(TMultiViewChild* pView, int16_t nType, const VIEW_ATTR_12* pAttr);
// VN_SHOW of a view: it takes the instrument and the picked block, lets its shared list go
// and keeps the one the record carries (the caller took the view's reference); only
// list-keeping kinds keep a list.
void TakeShownRecord(TMultiViewChild* pView, STKPTR stock, int iParam, const VIEW_ATTR_12* pFrom);
// Gives back the shared list a list-keeping view holds.
void ReleaseViewList(TMultiViewChild* pView);

// What every least view shares: the attributes copied (defaults of its type when none), the
// kind's caption and the instrument painted.
class TLeastView : public TChildView {
public:
    TLeastView(int16_t nType, const char* szKind, TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr,
               MVCDATA_12* pViewData, EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
    ~TLeastView() override;

    // VN_SHOW takes the instrument, the picked block and a shared list the record carries.
    int Notify(int iCode, STKPTR stock, int iParam, void* pData) override;
    // The shown instrument.
    void CollectStocks(EArray<STKMS>* pList) override;

    // Calls counted for the callers' sake.
    int m_nShows = 0;
    int m_nInits = 0;
    void InitAfterShow() override { m_nInits++; }

protected:
    void Paint() override;
    const char* m_szKind;
};

// The least chart: Notify answers 1; its data reloads.
class TLeastChart : public TLeastView, public CChartPane {
public:
    using TLeastView::TLeastView;
    int Notify(int iCode, STKPTR stock, int iParam, void* pData) override;
    void ReloadData() override { m_nReloads++; }
    // Drops the chart's cached data and reloads.
    void RefreshData() override { m_nRefreshes++; ReloadData(); }
    void RunChartCommand(int iCode) override;
    void AddToBlock(WORD uBlockId) override { AddStockToBlock(Handle(), uBlockId, Stock()); }
    void N5Click(TObject*) override { m_bInfoWindow ^= 1; Invalidate(); }
    bool BrowseMode() const override { return m_bBrowseMode != 0; }
    void RepaintDetailList() override {}
    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift) override;
    int m_nReloads = 0;
    int m_nRefreshes = 0;
    int m_nIndexPage = 0;     // indicator page, up negative
    BYTE m_bBrowseMode = 0;   // the detail list does not follow the newest entry
    BYTE m_bInfoWindow = 0;
    std::vector<std::pair<WORD, TShiftState>> m_aKeys;
};

// What the main window asks of a quote board pane, whichever class builds it.
class CBoardPane {
public:
    virtual ~CBoardPane() = default;
    // Its instruments whose snapshot has not arrived, when no pane is zoomed or it is.
    virtual void CollectSnapshotStocks(EArray<STKMS>* pList) = 0;
    virtual void RemoveBlockTab(WORD uBlockId) = 0;
    // After a (re)connection: asks again for the server's ranking under a new serial.
    virtual void RenewSort() = 0;
    // Add a block tab, close the current tab.
    virtual void N1Click(TObject* Sender) { (void)Sender; }
    virtual void N3Click(TObject* Sender) { (void)Sender; }
    // The column editor on the table of the current block.
    virtual void N10Click(TObject* Sender) { (void)Sender; }
    // The block's tab selected, or added (the last of 64 giving way) and selected; false for
    // an id that names no block.
    virtual bool ShowBlockTab(WORD uBlockId) = 0;
    // The instruments of the rows in row order and the current row's position among them.
    virtual void StepList(std::vector<STKPTR>* pStocks, int* pPos) const = 0;
    // The window that takes the wheel's keys.
    virtual HWND WheelWindow() const = 0;
    // Appends the current row's instrument to a block.
    virtual void AddSelectedToBlock(WORD uBlockId) = 0;
    // Paints the rows again (the grid is a window of its own: invalidating the pane misses it).
    virtual void RepaintGrid() = 0;
    // Takes the "报价网格" setting as its own and repaints.
    virtual void SetGridLines(bool bOn) = 0;
};

// The least board: the first tab's block, rows of a fixed height.
class TLeastBoard : public TLeastView, public CBoardPane {
public:
    TLeastBoard(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
    // The instruments of the rows of its current block that it shows (at most 256 in the
    // list, no duplicates).
    void CollectStocks(EArray<STKMS>* pList) override;
    int VisibleRows() const;
    static constexpr int BOARD_ROW_HEIGHT = 20; // the header row is one of them
    void CollectSnapshotStocks(EArray<STKMS>* pList) override;
    void RemoveBlockTab(WORD uBlockId) override;
    void RenewSort() override { m_nPendingSorts++; RequestSort(1); }
    // Asks again for the sort by its sort column; the caller counted the pending answer.
    void RequestSort(int iFlag) { (void)iFlag; m_nSortRequests++; }
    int m_nPendingSorts = 0;
    int m_nSortRequests = 0;

    // Tabs: one per attribute tab id; the selected tab's block is the picked block.
    int TabCount() const { return int(m_Attr.m_uTabs); }
    int TabIndex() const { return m_nTabIndex; }
    void SetTabIndex(int iTab);
    // The tab of the block: selected when there is one, else appended (the last of 64
    // replaced) with the block's name, "市场" cut off, and selected. False for an id that
    // names no block.
    bool ShowBlockTab(WORD uBlockId) override;
    void StepList(std::vector<STKPTR>* pStocks, int* pPos) const override;
    HWND WheelWindow() const override;
    const std::string& TabCaption(int iTab) const { return m_asTabCaptions.at(size_t(iTab)); }

    // Rows of the selected block, in row order; the grid's current row is 1-based.
    int RowCount() const;
    STKPTR RowStock(int iRow) const;

    void N1Click(TObject* Sender) override; // "添加板块": a block of any kind as a tab
    void N3Click(TObject* Sender) override; // "关闭板块": the selected tab goes, never the last one
    void N10Click(TObject* Sender) override; // "编辑栏目(&E)": the column editor
    void AddSelectedToBlock(WORD uBlockId) override;
    // It paints its rows on the pane and draws no lines.
    void RepaintGrid() override { Invalidate(); }
    void SetGridLines(bool) override { RepaintGrid(); }
    void WndProc(TMessage& Message) override;

    TDrawGrid* DrawGrid1;
    TMenuItem* N1;
    TMenuItem* N3;
    int m_nColumnEdits = 0;

private:
    void LoadRows();
    int m_nTabIndex = 0;
    std::vector<std::string> m_asTabCaptions;
};

class TLeastTrend : public TLeastChart, public CTrendPane {
public:
    TLeastTrend(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
    // Toggles between the minute trend and the ticks (attribute flags bit 3).
    void N16Click(TObject* Sender) override;
    void ShowDate(uint32_t uDate) override { m_uShownDate = uDate; Invalidate(); }
    uint32_t m_uShownDate = 0;
};

class TLeastTech : public TLeastChart, public CTechPane {
public:
    TLeastTech(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
               EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
    void SetPeriod(int iCycle) override;
    void SetIndex(const char* szName, int iMode) override;
    void SetZoomLevel(int iLevel) override { m_nZoomLevel = iLevel; }
    int m_nZoomLevel = -1;
    void RunTechCommand(TECH_COMMAND eCommand) override;
    void DeleteAllLines() override { m_nLinesDeleted++; Invalidate(); }
    // No figures here: only deleting them changes the table.
    uint32_t LineGeneration() const override { return static_cast<uint32_t>(m_nLinesDeleted); }
    int AdjustMode() const override { return m_nAdjust; }
    int OverlayCount() const override { return m_nOverlays; }
    bool RelativeAxis() const override { return m_bRelativeAxis; }
    bool AxisReversed() const override { return m_bAxisReversed; }
    bool SubPanesReversed() const override { return m_bSubReversed; }
    void RebuildChart() override { m_nRebuilds++; Invalidate(); }
    void CheckPeriodItems() override { m_nPeriodChecks++; }
    void SetCalendarLine(bool bOn) override { m_bCalendarLine = bOn; Invalidate(); }
    void SetLineToolChecked(bool bOn) override { m_bLineToolChecked = bOn; }

    // State the main window's menus read and write.
    int m_nAdjust = ADJUST_NONE;
    int m_nOverlays = 0;         // overlaid instruments
    bool m_bRelativeAxis = true; // the overlays' axis
    bool m_bCalendarLine = false;
    bool m_bLineToolChecked = false; // its own drawing-tool item
    bool m_bSubReversed = false;
    bool m_bAxisReversed = false; // its own, as each K-line chart has
    int m_nRebuilds = 0;
    int m_nPeriodChecks = 0;
    int m_nLinesDeleted = 0;
    // The chart's own menu items. The dialogs behind them come with the chart; here they keep
    // their check marks and note the item they were given.
    TMenuItem* N25; // "不除权"
    TMenuItem* N27; // "前复权"
    TMenuItem* N28; // "后复权"
    TMenuItem* N29; // "商品叠加"
    TMenuItem* N20; // "套利分析"
    TMenuItem* NLine;
    TMenuItem* N30;
    TMenuItem* N37; // "坐标反转"
    std::vector<TObject*> m_aForwarded;
};

// The ranking, news, F10 and notes views: what the shell asks of them. The boards derive
// their views from these; made without a maker, a pane of the kind shows nothing and asks
// for no instrument.
class TInteSort : public TChildView {
public:
    TInteSort(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
              EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
    // The selected item's instrument; false when the selection lies outside the list.
    bool SelectedStock(STKPTR* pStock) const;
    std::vector<STKPTR> m_aItems; // the current list
    int m_nSelected = -1;
};

class TMsgForm : public TChildView {
public:
    TMsgForm(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
             EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
    // Rebuilds the headline list of the current news type.
    virtual void RefreshNewsList() { m_nRefreshes++; Invalidate(); }
    // Makes the rows shown again from the news index, and nothing else.
    virtual void RefreshNewsRows() { m_nRowRefreshes++; Invalidate(); }
    // The text of a news item arrived.
    virtual void OnArticleArrived(uint32_t /*uId*/) {}
    // Leaves an open article: the headline list is shown and focused.
    virtual void N8Click(TObject* Sender);
    BYTE m_bArticleOpen = 0;
    int m_nRefreshes = 0;
    int m_nRowRefreshes = 0;
    uint32_t m_uNewsType = 0; // selected news type, 0 all
    TListBox* NewsList;       // headlines; each line's object is the news id
};

class TTextForm : public TChildView {
public:
    TTextForm(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
              EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
    ~TTextForm() override;
    // VN_SHOW takes the instrument, the picked block and the list the record carries.
    int Notify(int iCode, STKPTR stock, int iParam, void* pData) override;
    // Shows the current section again, asking for it when missing.
    virtual void ShowSection(bool /*bRequest*/) {}
};

class TZQNote : public TChildView {
public:
    TZQNote(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
            EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
    // A notes list arrived.
    virtual void OnNoteListArrived(int /*iList*/) {}
};
