// The chart view base of the intraday chart (TRendForm) and the K-line chart (TTechForm):
// the information window with its quote page and trade-detail list or broker queue, the
// chart's own command strip, the instrument drop, the context menu and printing, the three
// data agents and the shared instrument list. It draws no chart itself.
#pragma once

#include "client/shell/ChartPanes.h"
#include "client/shell/MultiView.h"
#include "client/shell/ViewServices.h"
#include "include/DataStruct.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Grids.h"
#include "platform/forms/Menus.h"
#include "platform/win/MsgBox.h"

#include <QImage>

#include <cstddef>

#include <cstdint>
#include <string>
#include <vector>

class TMVCmdBox;
class TQuoteOptionDlg;
class TPrintDialog;
class TDbfTable;
class TMarketData;
struct BlockRecord;
struct TickRecord;

// Posted by the list's resize: scroll the trade-detail list to its newest entry.
enum : UINT { UM_DETAIL_SCROLL = WM_USER + 1103 };
// Posted by ReportLater: the message box it asked for.
enum : UINT { UM_CHART_REPORT = WM_USER + 1545 };

// Width of the information window from d, the width of "0" in view font 2, and c, the width
// of "芝" in view font 1; the same d and c size the list's columns.
int InfoWindowWidth(int d, int c);
// Where the chart's strip of nChartButtons goes: left of the visible information window when
// it stands at the right, else just left of the pane's own strip of nPaneButtons.
// The label of a detail item's single field (index = id - 1, 0..15) in a market of the kind;
// null outside the table.
const char* DetailItemLabel(int iIndex, BYTE byMarketKind);
// The view's detail items as the page and the dialog use them: the known ids up to the first
// 0, each once, in order, within the 26 slots used (the rest of those slots 0).
void CleanDetailItems(BYTE* pItems);
// Separator groups of the detail items: 3 single fields, 4 outer and inner volume, 2 bids,
// 1 asks, 0 anything else.
int DetailItemGroup(int iId);
// The nature of a futures trade from its open-interest change and volume in lots, both
// truncated, and its side (GBK).
const char* TradeNature(int iInterestChange, int iVolume, int iSide);
// Printing a chart: the window's pixels in black and white (turned clockwise: window pixel
// (x, y) to (h - 1 - y, x)). Background, button face and the grid rows' colours print white,
// everything else black.
QImage PrintPicture(const QImage& view, bool bTurned);

// The size of a text in the DC's font, or in hFont when given (the DC keeps its font).
SIZE TextExtent(HDC hdc, const char* sz, HFONT hFont = nullptr);

// The broker table of "..\cfg\Brokerlist.dbf", loaded on the first switch to the broker
// queue and kept for the process; null until then.
extern TDbfTable* g_BrokerTable;

POINT ChartStripPosition(const RECT& rcClient, bool bInfoRight, int iInfoLeft, int nChartButtons, int nPaneButtons);

class TDrawView : public TChildView, public CChartPane {
public:
    // The chart views always pass an attribute record.
    TDrawView(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
              EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
    ~TDrawView() override;
    TDrawView(const TDrawView&) = delete;
    TDrawView& operator=(const TDrawView&) = delete;

    // The view interface.
    int Notify(int iCode, STKPTR stock, int iParam, void* pData) override;
    void PrintView() override;
    void InitAfterShow() override;
    void ApplyColors() override;
    void UpdateHotkeyCaptions() override;

    // Operations the chart views implement.
    virtual void PopupAt(int x, int y);
    void ReloadData() override {}
    virtual void DrawCrossHair(int iIgnored, int x, int y, bool bNoPrevious);
    virtual void InfoWindowToggled() {}
    void RefreshData() override {}
    void RunChartCommand(int iCode) override { (void)iCode; }

    // CChartPane
    void AddToBlock(WORD uBlockId) override;
    void N5Click(TObject* Sender) override;
    bool BrowseMode() const override { return m_bBrowsing; }
    void RepaintDetailList() override;
    void StoreViewData(MVCDATA_12* pData) const override;

    void WndProc(TMessage& Message) override;
    // "属性": the options dialog cut down to the chart's settings. It runs under the modal flag,
    // owned by no pane, and is applied only while this pane is still in its page.
    void NPropertyClick(TObject* Sender);
    virtual void PreparePropertyDialog(TQuoteOptionDlg& dlg) { (void)dlg; }
    virtual void ApplyPropertyDialog(const TQuoteOptionDlg& dlg) { (void)dlg; }
    // What both charts show the same way: the dialog reduced to its chart page with the
    // defaults box, the view's instrument, the information window (shown, side, items, list
    // direction) and Enter; the item list is locked for the index rows of a stock market.
    void PrepareChartOptions(TQuoteOptionDlg& dlg);
    // The information window's side, then whether it is shown; true when only the side
    // changed, for the chart to be laid out again.
    bool ApplyInfoWindowPlace(const TQuoteOptionDlg& dlg);
    // Its items, then the list's direction, then Enter.
    void ApplyInfoWindowContent(const TQuoteOptionDlg& dlg);
    // A failure told to the user once the current handler has returned: a message box inside
    // an agent's notice or an answer's handling would let further notices run under it. One
    // report waits at a time; a different text reported while it waits joins it.
    void ReportLater(const char* szTextGbk, const char* szCaptionGbk, UINT uIcon = MB_ICONERROR);
    std::string m_sPendingReport;
    std::string m_sPendingCaption;
    UINT m_uPendingIcon = 0;
    void FormResize(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action) override;
    void Panel1Click(TObject* Sender);
    void Panel1Resize(TObject* Sender);

    // The information window's quote page.
    void MsgPagePaint(TObject* Sender);
    void PaintInfoWindow();
    // The text of a quote field (0-35) of the shown instrument and its colour-table index.
    void FormatQuoteField(char* szText, size_t nSize, int* pColor, int iField) const;
    void MsgPageMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void MsgPageMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    // The trade-detail list and the broker queue.
    void FillDetailList(bool bForce = false);
    void ScrollDetailToNewest();
    // The view's instrument made stock. Another instrument's list is not browsed: browsing
    // ends before its agents open, which would otherwise fetch its whole day's ticks.
    void SetViewStock(STKPTR stock);
    void StepDetailRow(int iStep);
    // Asks for the broker queue while the list shows it.
    void RequestBrokerQueue();
    // UM_DETAIL_SCROLL: the list follows its newest trade unless the user browses it.
    void AutoScrollDetail();
    void StringGrid1DrawCell(TObject* Sender, int ACol, int ARow, const RECT& Rect, TGridDrawState State);
    void StringGrid1DblClick(TObject* Sender);
    void StringGrid1SelectCell(TObject* Sender, int ACol, int ARow, bool& CanSelect);
    void StringGrid1TopLeftChanged(TObject* Sender);
    void StringGrid1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void StringGrid1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void dadantiquClick(TObject* Sender);
    void showbrokerClick(TObject* Sender);
    // The broker name of a queue entry (column 0 bids, 1 asks; rows from 1); empty for a
    // level marker, an empty entry or no table.
    void GetBrokerName(int iSide, int iRow, char* szName, size_t nSize) const;
    // The trades the list reads: the tick agent's when it is open, else the part-tick agent's.
    // The list shows them from *puFirst on: 1 when the agent's first tick is no trade of its
    // own but the day's volume before the recent ones, else 0.
    UINT DetailTicks(const TickRecord** ppTicks, UINT* puFirst = nullptr) const;
    // The trade of a data row (filtered through the big-order index); -1 for none.
    int DetailTickIndex(int iDataRow) const;
    int DetailRowCount() const { return m_nDetailRows; }
    // The open-interest change of trade i of the trades the list reads: against the trade
    // before it, the first against the snapshot's previous open interest (0 without one).
    double DetailInterestChange(int iTick);
    // The context menu.
    void PopupMenu1Popup(TObject* Sender);
    virtual void FormContextPopup(TObject* Sender, POINT MousePos, bool& Handled);
    // A press into one of the view's grids makes the view active; the right button shows the
    // view's own menu (PopupMenu1, whatever PopupAt shows) where it was pressed.
    void GridMouseDown(TControl* pGrid, TMouseButton Button, int X, int Y);
    // A grid's context-menu request: the menu of the press that asked for it is already
    // shown; any other request (the menu key) shows it.
    void GridContextPopup(TControl* pGrid, POINT MousePos, bool& Handled);
    void KeckfmClick(TObject* Sender);
    void BackClick(TObject* Sender);
    void N2Click(TObject* Sender);
    void A2Click(TObject* Sender);
    void NSyncClick(TObject* Sender);
    void AddToUserBlock(TMenuItem* pItem);

    // Trend agent records to the per-minute form of the trend model.
    static int ConvertTrendRecords(BYTE byMarket, const TrendRecord* pSource, int iCount, TrendRecord* pDest);

    // The widths d and c of the view fonts (see InfoWindowWidth).
    void MeasureViewFonts(int* pDigit, int* pWide) const;
    // Places the chart's strip (the pane's strip stays where the pane puts it).
    void PlaceChartStrip();
    // The dropped instrument of the hand-off entry, shown through Notify(VN_SHOW); false when
    // the entry, its market or its code is not there.
    bool ShowDroppedInstrument(UINT uNumber);
    // The shared instrument list the view steps through (null for none).
    const std::vector<STKPTR>* SharedStocks() const;
    void ReleaseSharedStocks();
    // Holds the list of a record handed to the view (the caller took the view's reference)
    // in place of the one held; the record keeps naming it.
    void TakeSharedStocks(uint32_t uHandle, int32_t nPos);
    // Closes the three agents: trend, part-tick, tick.
    void CloseAgents();

    // Components.
    TPanel* WatchPage = nullptr;    // the intraday chart's cursor panel
    TPanel* Panel1 = nullptr;       // the information window
    TPaintBox* MsgPage = nullptr;   // its quote page
    TStringGrid* StringGrid1 = nullptr; // trade details or broker queue
    TPopupMenu* PopupMenu1 = nullptr;
    TPrintDialog* PrintDialog1 = nullptr;
    TMenuItem* N5 = nullptr;         // "信息窗口"
    TMenuItem* showbroker = nullptr; // "显示经纪队列(&B)"
    TMenuItem* Back = nullptr;
    TMenuItem* Changeform = nullptr;
    TMenuItem* Repfm = nullptr;
    TMenuItem* Tickfm = nullptr;
    TMenuItem* Minfm = nullptr;
    TMenuItem* Keckfm = nullptr;
    TMenuItem* Newsfm = nullptr;
    TMenuItem* Detailfm = nullptr;
    TMenuItem* Barfm = nullptr;
    TMenuItem* N2 = nullptr;
    TMenuItem* AddBk = nullptr;
    TMenuItem* A2 = nullptr;
    TMenuItem* Nanaly = nullptr;
    TMenuItem* N3 = nullptr;
    TMenuItem* N6 = nullptr;
    TMenuItem* N7 = nullptr;
    TMenuItem* N8 = nullptr;
    TMenuItem* N9 = nullptr;
    TMenuItem* N10 = nullptr;
    TMenuItem* dadantiqu = nullptr;
    TMenuItem* NSync = nullptr;
    TMenuItem* prt = nullptr;
    TMenuItem* NProperty = nullptr;

    RECT m_rcDraw {};               // the chart rectangle, the cross-hair's bounds
    std::vector<int32_t> m_aBigRows; // tick indexes passing the big-order filter
    bool m_bBigRowsUsable = false;   // false when the index could not be had: the filter lists nothing
    bool m_bShowBroker = false;
    bool m_bSnapshotKnown = false;
    TMVCmdBox* m_pChartCmdBox = nullptr; // the chart's own strip (the pane's is m_pCmdBox)
    bool m_bDropTarget = false;          // registered as a drop target
    int32_t m_nTickAgent = -1;
    int32_t m_nPartTickAgent = -1;
    int32_t m_nTrendAgent = -1;
    uint32_t m_uPrintFlags = 0; // 3 while repainting for the printer, then 2
    uint32_t m_uSharedStocks = 0; // the shared instrument list (client/shell/ViewServices.h), one reference held
    int32_t m_nSharedPos = 0;
    bool m_bKeepShared = false;
    bool m_bBrowsing = false;
    int32_t m_anIndexRows[64] {};
    int32_t m_nBigOrder = 0; // lots, 0 = no filter, at most 32767
    POINT m_ptCross {};
    int32_t m_nInfoHeight = 0;

protected:
    TMenuItem* AddMenuItem(TMenuItem* pParent, const char* szCaption, TNotifyEvent fnClick);
    void BuildPopupMenu();
    // The list's whole-row scrolling: newest at the top (bottom-up) or at the bottom.
    void ScrollDetail();
    void DrawListCell(HDC hdc, const RECT& rc, const char* szText, int iAlign) const;

    int m_nDetailRows = 0;  // data rows at the last refill
    int m_nIndexCount = 0;  // entries of m_anIndexRows
    int m_nDetailMode = 0;  // what the list showed at the last refill (DETAIL_*)
    bool m_bApplyingColors = false;
    // The view fonts' measures, taken by ApplyColors: d and c (see InfoWindowWidth) and the
    // list's row height.
    int m_nFontDigit = 0;
    int m_nFontWide = 0;
    int m_nListRowHeight = 6;
    bool m_bClosed = false; // FormClose ran: the shared list and the agents are let go

private:
    bool m_bGridMenuShown = false; // a right press into a grid showed the menu
    // Lets go what the view holds outside itself: the drop target, the shared list, the
    // agents, the big-order index and the chart's strip. Safe to run twice.
    void LetGo();
    // Asks for the shown instrument's broker queue when its market has one.
    void AskBrokerQueue();

    // The broker name last looked up for the tip (the table searched once per id).
    struct BrokerTip {
        const TDbfTable* pTable = nullptr;
        WORD wId = 0;
        std::string sName;
    };
    mutable BrokerTip m_BrokerTip;

    // The trade of a data row among n trades shown from uFirst on; the open-interest change
    // of trade i of these.
    int TickIndexOf(int iDataRow, UINT n, UINT uFirst) const;
    double InterestChangeOf(const TickRecord* pTicks, UINT n, int iTick);
    // The list's background brush, made again when the colour changes.
    HBRUSH ListBackBrush();
    HBRUSH m_hListBack = nullptr;
    COLORREF m_crListBack = 0;
    // What m_anIndexRows were found in: the market, its name-table loads and row count.
    struct IndexRowsKey {
        const TMarketData* pMarket = nullptr;
        DWORD uLoads = 0;
        DWORD uRows = 0;
        bool operator==(const IndexRowsKey&) const = default;
    };
    IndexRowsKey m_IndexRowsKey;
};
