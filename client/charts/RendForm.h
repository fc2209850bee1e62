// The intraday chart of one instrument: the minute trend of one to ten days, the tick chart
// of today, the trade-detail report and the price-volume distribution, on the chart view
// base (information window, detail list, context menu, printing). The models compute every
// coordinate; the view chooses pens, fonts, colours and texts, and keeps a back buffer.
// Setters, notices and input change the state, lay the chart out and invalidate; the paint
// handler draws the picture into the back buffer whole, XOR-draws the cursor cross and the
// divider drag line over it and shows it with the axis tags.
#pragma once

#include "client/charts/DistributePrice.h"
#include "client/charts/DrawView.h"
#include "client/charts/MultiTrend.h"
#include "client/charts/TickChart.h"
#include "dio/UtilData.h"
#include "platform/gdi/Gdi.h"

#include <cstdint>
#include <string>
#include <vector>

class TLabel;
class TQuoteOptionDlg;

// Display word bits (the attribute record's flags).
enum : uint32_t {
    RF_DETAIL = 0x2,
    RF_DISTRIBUTION = 0x4,
    RF_TICK = 0x8,
    RF_TICK_AFTER_SHOW = 0x10,
};

// Posted to the view by the first agent notice of a batch: one render follows them all.
enum : UINT { UM_REND_NOTICES = WM_USER + 1546 };


class TRendForm : public TDrawView, public CTrendPane {
public:
    TRendForm(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData, EArray<VIEW_ATTR_12>* pHistory,
              SPLITNODE* pNode);
    ~TRendForm() override;

    // The view interface.
    int Notify(int iCode, STKPTR stock, int iParam, void* pData) override;
    void InitAfterShow() override;
    void ApplyColors() override;
    void CollectStocks(EArray<STKMS>* pList) override;
    void ReloadData() override;
    void RefreshData() override;
    void RunChartCommand(int iCode) override;

    // CTrendPane
    void N16Click(TObject* Sender) override;
    void ShowDate(uint32_t uDate) override;
    // CChartPane
    void N5Click(TObject* Sender) override;
    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift) override;

    void WndProc(TMessage& Message) override;

    // Data.
    void SubscribeViewData(int iMode); // 0 open, 1 reload
    void OnAgentData(WPARAM wParam, LPARAM lParam);
    // The render the notices since the last one asked for (nothing when none is due).
    void RenderNotices();

    // Layout and painting.
    void FormResize(TObject* Sender);
    void FormPaint(TObject* Sender);
    // What is due into the back buffer: the new picture with the cross, or the progress bar.
    void PaintPicture();
    void RenderIntradayChart(bool bRecompute);
    void LayoutTrend();
    void PaintTrend();
    void PaintTick();
    void DrawQuoteLine(int x, HDC hdc);
    void DrawProgress(HDC hdc);
    void SetProgress(unsigned uPercent);
    void DrawCursorCross(int x, int y, const char* szValue, const char* szTime, int iRight, int iAxisTop);
    void DrawAxisTags(int x, int y, const char* szValue, const char* szTime, int iRight, int iAxisTop);
    void EraseCursorCross();
    void XorCross(int x, int y);
    void XorDividerLine(int y);

    // Commands and menus.
    void N7Click(TObject* Sender);
    void PopupMenu1Popup(TObject* Sender);
    void HistoryRecall(TObject* Sender);
    void HistoryRecallDays(int iTag);
    void PreparePropertyDialog(TQuoteOptionDlg& dlg) override;
    void ApplyPropertyDialog(const TQuoteOptionDlg& dlg) override;

    // Keys and mouse.
    void FormKeyUp(TObject* Sender, WORD& Key, TShiftState Shift);
    void FormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void FormMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void FormMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void FormDblClick(TObject* Sender);
    // Presses into the report and the distribution: the pane becomes active, the right
    // button shows the chart's menu at the press.
    void DrawGrid1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void DrawGrid2MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void TrackTrendCursor(int x, int y, const TrendPoint* pPoint, BYTE byHistory);
    void TrackTickCursor(int x, int y, const TickRecord* pTick, bool bFromKeyboard);
    void FillCursorPanel(int x, const TrendPoint* pPoint, const TickRecord* pTick, int iLayout, BYTE byHistory);
    void CursorToFirst();
    void CursorToLast();
    void PageTicksLeft();
    void PageTicksRight();
    void HalfPageTicksLeft();
    void HalfPageTicksRight();

    // History days.
    int LoadHistoryDay(_TickData* pDay, DWORD uRequestId);
    void RunDayChain();
    void OnTrendDay(PackedDateTime tDate);
    void TrendUp();
    void TrendDown();

    // State read by the shell and the tests.
    uint32_t DisplayWord() const { return m_Attr.m_uFlags; }
    bool InTrend() const { return m_Attr.m_uFlags == 0; }
    bool InTickChart() const
    {
        return (m_Attr.m_uFlags & RF_TICK) && !(m_Attr.m_uFlags & (RF_DETAIL | RF_DISTRIBUTION));
    }
    bool GridShown() const { return (m_Attr.m_uFlags & (RF_DETAIL | RF_DISTRIBUTION)) != 0; }
    HDC BackDC() const { return m_hBackDC; }
    const RECT& ChartRect() const { return m_rcChart; }
    unsigned Progress() const { return m_uProgress; }
    int CursorIndex() const { return m_iCursorIndex; }
    int Areas() const { return m_nAreas; }

    // Components of the form.
    TPanel* Panel2 = nullptr; // detail report
    TPanel* Panel5 = nullptr;
    TDrawGrid* DrawGrid1 = nullptr;
    TPanel* Panel3 = nullptr; // distribution
    TPanel* Panel4 = nullptr;
    TDrawGrid* DrawGrid2 = nullptr;
    TLabel* m_apLabels[17] {};
    TMenuItem* H1 = nullptr;
    TMenuItem* m_apHistoryItems[11] {}; // C1, N21 .. N101, D1

    // Models.
    CMultiTrend m_Trend;
    _Tick m_Tick;
    CDistributePrice* m_pDistribute = nullptr;

    RECT m_rcChart {};
    int m_bDragLine = 0;
    BYTE m_bCursorMode = 0;
    BYTE m_bTracking = 0;
    POINT m_ptLastMouse { -1, -1 };
    HBITMAP m_hBackBuffer = nullptr;
    HDC m_hBackDC = nullptr;
    HGDIOBJ m_hOldBitmap = nullptr;
    unsigned m_uProgress = 100;
    HBITMAP m_hValueTag = nullptr;
    HBITMAP m_hTimeTag = nullptr;
    POINT m_ptCross {};
    int m_iCrossDrawn = 0; // the cursor's cross stands at m_ptCross
    bool m_bTagShown = false;
    // Where the paint handler last XOR-drew the cross into the back buffer.
    bool m_bCrossPainted = false;
    POINT m_ptCrossPainted {};
    int m_iDragLinePainted = 0; // the row of the divider's drag line there, 0 for none
    RECT m_rcValueTag {}; // where the tags stand in the window (empty: none)
    RECT m_rcTimeTag {};
    std::string m_sValueTag; // and what they read
    std::string m_sTimeTag;
    int m_iDragY = 0;
    int m_iDragX1 = 0;
    int m_iDragX2 = 0;
    POINT m_ptIgnoreMove { -1, -1 }; // the point the view put the pointer on itself
    int m_iCursorIndex = 0;
    int m_nAreas = 2;
    int m_nRenders = 0; // renders into the back buffer, for the tests and benchmarks
    // What the paint handler is to draw into the back buffer: a new picture (1 the trend,
    // 2 the tick chart), or the progress bar over the last one.
    BYTE m_byPictureDue = 0;
    bool m_bProgressDue = false;
    int m_nDistributionBuilds = 0; // likewise, the distribution's rebuilds
    HFONT m_hTagFont = nullptr;
    FontSpec m_TagFontSpec {};
    std::vector<POINT> m_aPolyline; // reused by every line drawn
    // What the distribution was last built from; a rebuild follows only a change.
    struct DistributionSource {
        int iAgent = -1;
        const void* pItems = nullptr;
        int nItems = -1;
        unsigned uNotices = 0;
        BYTE byMarket = 0;
        WORD wRow = 0;
        bool bBuilt = false;
        DistributionInputs inputs; // the previous close, the name row, the snapshot's open interest
        bool operator==(const DistributionSource&) const = default;
    };

    bool m_bNoticesPending = false; // UM_REND_NOTICES posted, its render not done yet
    bool m_bInfoPending = false;    // the trend agent's notice asks for the information window
    bool m_bStepPending = false;    // PgUp/PgDn went down here, its key-up has not come
    unsigned m_uTickNotices = 0;    // the tick agent's notices so far
    DistributionSource m_DistributionSource;

private:
    void BuildComponents();
    void LayoutChartRect();
    void MeasureMargins(int* pLeft, int* pRight, int* pTime) const;
    void RecreateBackBuffer();
    void FreeBackBuffer();
    int InfoWidth() const;
    bool InfoLeft() const;
    bool IndexClass() const;
    void OpenTickAgent();
    // Points the tick model at the tick agent's items as they are now.
    void PointTickModel();
    void ShowGrids(bool bDetail, bool bDistribution);
    void RenderDetail();
    void RenderDistribution();
    void CloseGrid();
    void SetCursorMode(bool bOn);
    void HideCursor();
    void StepInstrument(bool bNext);
    // A PgUp/PgDn step ends: on its key-up, or on a focus loss that took the key-up elsewhere.
    void EndInstrumentStep();
    void TrendCursorKey(bool bRight);
    void TickCursorKey(bool bRight);
    void TickScale(bool bUp);
    void MovePointer(int x, int y);
    POINT MousePoint() const;
    SIZE TagSize(const char* szText);
    void PrepareTag(HBITMAP* phTag, const char* szText);
    void DrawPriceLabels(HDC hdc, const TrendLine* pLines, int n, bool bLeft, bool bRight, int iLeftGap, int iRightGap,
                         DWORD uDecimals, DWORD uDivisor, unsigned uUnit);
    void DrawVolumeLabels(HDC hdc, const TrendLine* pLines, int n, bool bLeft, bool bRight, int iLeftGap);
    void DrawPoints(HDC hdc, const TrendPoint* pPoints, int n, int iColor, bool bLonger);
    void DrawVolumeBars(HDC hdc, const TrendPoint* pBars, int n, int yBase);
    void PlaceTags(int x, int y, const char* szValue, const char* szTime, int iRight, int iAxisTop);
    void InvalidateCursor();
    void DrawTitle(HDC hdc, const TrendAnchor* pAnchors, const char* szTitle, const char* szCaption, bool bVolume,
                   int iQuoteX);
    void BlitTags(HDC hdc);
    void MoveDividerLine(int y);
    std::string ValueText(int y, bool bTick, bool bFromKeyboard) const;
    DWORD RequestId() const { return DWORD(m_nRequestTag); }
    void StepDayBack(_TickData* pDay);
    void FeedToday(_TickData* pDay);
    PackedDateTime TradingToday() const { return TodaysTradingDate(&m_Attr); }
};

// The intraday chart's maker for the shell's view factory.
TMultiViewChild* MakeRendForm(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                              EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
