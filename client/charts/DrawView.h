// The chart view base of the intraday chart (TRendForm) and the K-line chart (TTechForm):
// the information window with its quote page and trade-detail list or broker queue, the
// chart's own command strip, the instrument drop, the context menu and printing, the three
// data agents and the shared instrument list. It draws no chart itself.
#pragma once

#include "client/shell/ChartPanes.h"
#include "client/shell/MultiView.h"
#include "include/DataStruct.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Grids.h"
#include "platform/forms/Menus.h"

#include <cstdint>

class TMVCmdBox;
class TPrintDialog;

// Posted by the list's resize: scroll the trade-detail list to its newest entry.
enum : UINT { UM_DETAIL_SCROLL = WM_USER + 1540 };

class TDrawView : public TChildView, public CChartPane {
public:
    // The chart views always pass an attribute record.
    TDrawView(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
              EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
    ~TDrawView() override;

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
    virtual void RefreshData() {}
    void RunChartCommand(int iCode) override { (void)iCode; }

    // CChartPane
    void AddToBlock(WORD uBlockId) override;
    void N5Click(TObject* Sender) override;
    bool BrowseMode() const override { return m_bBrowsing; }

    void WndProc(TMessage& Message) override;
    void FormResize(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void Panel1Click(TObject* Sender);
    void Panel1Resize(TObject* Sender);

    // The information window's quote page.
    void MsgPagePaint(TObject* Sender);
    void PaintInfoWindow();
    // The trade-detail list and the broker queue.
    void FillDetailList();
    void ScrollDetailToNewest();
    void StepDetailRow(int iStep);
    void RequestBrokerQueue();
    // The context menu.
    void PopupMenu1Popup(TObject* Sender);
    void KeckfmClick(TObject* Sender);

    // Trend agent records to the per-minute form of the trend model.
    static int ConvertTrendRecords(BYTE byMarket, const TrendRecord* pSource, int iCount, TrendRecord* pDest);

    // Components.
    TPanel* WatchPage = nullptr;    // the intraday chart's cursor panel
    TPanel* Panel1 = nullptr;       // the information window
    TPaintBox* MsgPage = nullptr;   // its quote page
    TStringGrid* StringGrid1 = nullptr; // trade details or broker queue
    TPopupMenu* PopupMenu1 = nullptr;
    TPrintDialog* PrintDialog1 = nullptr;
    TMenuItem* N5 = nullptr;         // "信息窗口"
    TMenuItem* showbroker = nullptr; // "显示经纪队列(&B)"

    RECT m_rcDraw {};               // the chart rectangle, the cross-hair's bounds
    int32_t* m_pnBigRows = nullptr; // tick indexes passing the big-order filter
    uint32_t m_nBigRowsCap = 0;
    bool m_bShowBroker = false;
    bool m_bSnapshotKnown = false;
    TMVCmdBox* m_pChartCmdBox = nullptr; // the chart's own strip (the pane's is m_pCmdBox)
    bool m_bDropTarget = false;          // registered as a drop target
    int32_t m_nTickAgent = -1;
    int32_t m_nPartTickAgent = -1;
    int32_t m_nTrendAgent = -1;
    uint32_t m_uPrintFlags = 0; // 3 while repainting for the printer, then 2
    uint32_t m_uSharedStocks = 0; // the shared instrument list (client/shell/StockList.h), one reference held
    int32_t m_nSharedPos = 0;
    bool m_bKeepShared = false;
    bool m_bBrowsing = false;
    int32_t m_anIndexRows[64] {};
    int32_t m_nBigOrder = 0; // lots, 0 = no filter, at most 32767
    POINT m_ptCross {};
    int32_t m_nInfoHeight = 0;
};
