// The K-line (candlestick) chart: one instrument in one period, one to six panes each showing
// an indicator chain, overlays of other instruments or a spread/ratio view on the main pane,
// ex-rights both ways, information marks, drawn lines, zoom levels and a 24-bit back buffer.
//
// The work is split by file: TechForm.cpp (construction, layout, scroll position, lifetime),
// TechData.cpp (agents, bar copy, ex-rights, time axis, weights, agent notices), TechIndex.cpp
// (indicator chains and their computation), TechOverlay.cpp (overlays, spread/ratio),
// TechCommands.cpp (view-interface overrides, shell commands, drawn-line table), TechMouse.cpp
// and TechKeys.cpp (mouse and keys), TechMenus.cpp (menus, periods, refresh) and
// TechPaint*.cpp (layout geometry, painting, presenting, quote line, numbers panel). The
// window-free pieces (zoom table, ex-rights, time axis, spread series) are in TechModel.h.
#pragma once

#include "client/charts/DrawView.h"
#include "client/charts/LineRecordFile.h"
#include "client/charts/TechGeometry.h"
#include "client/charts/TechModel.h"
#include "include/DataStruct.h"
#include "include/EDibBitmap.h"
#include "include/systoolh.h"
#include "mqindex/mqindexpaint.h"
#include "platform/win/Cursor.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CMqIndex;
class TLine;
class TLabel;
class TDrawGrid;
class TMenuItem;
class TPopupMenu;
class TPanel;
class TQuoteOptionDlg;

// Fixed sizes of the chart.
constexpr int kMaxStoredOverlays = 8;  // overlays a page keeps
constexpr int kMaxChainedOnMain = 8;   // main-chart indicators a page keeps
constexpr int kMaxDrawnLines = 128;
constexpr int kMaxInfoMarks = 128;
constexpr size_t kInfoMarkSize = 256;

// Strips of the chart, in pixels (g_nBarShift, the pane title strip, comes with the painter).
constexpr int g_nTitleHeight = 18;     // the caption line above pane 0
constexpr int g_nTimeAxisHeight = 16;  // the time-axis strip below the last pane
constexpr int kPlotBottomGap = 3;      // a pane's plot ends this far above its bottom
constexpr int kMinPaneHeight = 32;     // a dragged divider leaves each pane this high
constexpr int kRubberMinBars = 4;      // a rubber band must span more bars to zoom

// Process-wide chart switches beside the painter's g_nKLineMode and g_bAntiAlias.
extern BYTE g_bMaOnK;      // a new "K" main chart gets "MA" chained
extern BYTE g_bReverseSub; // reversal reaches the sub-panes too

// Shared by the K-line chart's files: the user's settings file, an indicator with a name,
// freeing a chain, asking the main window for a new subscription.
std::string SettingsPath();
bool IsNamed(const CMqIndex* p);
void DeleteChain(CMqIndex* p);
void PostResubscribe(const TTerminal& terminal);

class CNameTableMove;

// One overlaid instrument, or the second leg of a spread/ratio view.
struct COverlappedStock {
    COverlappedStock();
    // Deletes the indicator copy and the records after this one.
    ~COverlappedStock();
    COverlappedStock(const COverlappedStock&) = delete;
    COverlappedStock& operator=(const COverlappedStock&) = delete;

    STKPTR stock;
    CMqIndex* index = nullptr; // the overlay's copy of the main indicator; null for a spread leg
    uint8_t mode = 1;          // overlay: 1 relative axis, 0 absolute; spread: 0 ratio, 1 spread, 2 both
    double dMin = 0;
    double dMax = 0;
    int32_t legend[4] {};      // the name's rectangle in the main pane's title strip
    int32_t priceField = 0;    // spread: 0 open, 1 high, 2 low, 3 close
    int32_t agent = -1;
    COverlappedStock* next = nullptr;
};

// Counters of the computations the chart asks for, per view (tests and benchmarks read them).
struct TechCalcCounters {
    uint32_t uHeadCalcs = 0;     // pane 0's head over the main bars
    uint32_t uChainCalcs = 0;    // members chained after pane 0's head
    uint32_t uOverlayCalcs = 0;  // overlay copies
    uint32_t uSubPaneCalcs = 0;  // sub-pane heads and their chains
    uint32_t uFullCalcs = 0;     // calls that were not incremental
    uint32_t uSpreadCalcs = 0;
    uint32_t uPaints = 0;        // PaintChart
    uint32_t uPresents = 0;      // Present
    uint32_t uFormPaints = 0;    // FormPaint, the window's paint handler
    uint32_t uComposes = 0;      // Compose: the window drawn
    uint32_t uTicks = 0;         // chart ticks that computed something
    uint32_t uAxisBuilds = 0;    // BuildTimeAxis
    uint32_t uNumbersUpdates = 0; // UpdateNumbersPanel with the panel showing
};

// A text of the quote line in the caption strip, where it starts.
struct TechQuoteRun {
    int x = 0;
    std::string sText;
    COLORREF cr = 0;
};

// A label of the cross-hair: where it goes and what it reads.
struct TechCrossLabel {
    RECT rc {};
    std::string sText;
};

// Posted to the chart by a focus loss while a PgUp/PgDn step waits for its key-up: the
// instrument stepped to is loaded.
enum : UINT { UM_TECH_STEP_RELOAD = WM_USER + 1547 };

// Longest count N of the any-minutes and any-days periods.
constexpr long long kMaxCycleCount = 0x7FFF;

// The last data refresh of any chart: the instrument and when (GetTickCount).
struct TechRefreshRecord {
    BYTE m_byMarket = 255;
    BYTE m_byClass = 255;
    WORD m_wRow = 0xFFFF;
    DWORD m_uTick = 0;
};
extern TechRefreshRecord g_TechLastRefresh;

// The bitmap a figure is drawn on to learn the parts it covers: as large as the chart, made
// by the presentation and kept from one to the next.
struct TechScratch {
    TechScratch() = default;
    ~TechScratch() { Free(); }
    TechScratch(const TechScratch&) = delete;
    TechScratch& operator=(const TechScratch&) = delete;
    // The bitmap deleted (its picture kept for the next one of its size).
    void Free()
    {
        if (hBitmap)
            DeleteObject(hBitmap);
        hBitmap = nullptr;
        cx = cy = 0;
    }
    HBITMAP hBitmap = nullptr;
    int cx = 0;
    int cy = 0;
};

class TTechForm : public TDrawView, public CTechPane {
public:
    TTechForm(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
              EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
    ~TTechForm() override;

    // ---- lifetime and layout (TechForm.cpp)
    void FormCreate(TObject* Sender);
    void FormResize(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action) override;
    // The information window on or off; the chart takes the width it gives up or takes.
    void N5Click(TObject* Sender) override;
    uint32_t FirstVisibleBar() const;
    uint32_t VisibleBarCount() const;
    int PaneCount() const;
    // Plot width: the chart less the value axis (none with property bit 5).
    int PlotWidth() const;
    int AxisWidth() const; // 0 with property bit 5
    // Reads the chart switches from the user's settings (the first view of the process only).
    static void ReadChartSwitches(bool bWithReverseSub);
    static int ReadZoomLevel();

    // ---- bars, ex-rights, time axis (TechData.cpp)
    void OpenAgents(int iMode, bool bWithOverlays);
    bool PrepareBars(bool bReloadLines, bool bResetScroll, int iRequestMode);
    bool BuildTimeAxis();
    bool LoadWeights();
    bool HasWeightInRange(PackedDateTime tFrom, PackedDateTime tTo) const;
    void OnAgentData(WPARAM wNotice, int32_t hAgent);
    // The shown instrument's bars were prepared again after a notice (bAppend: bars appended
    // or the newest changed): its indicators computed, the chart marked for one repaint.
    void ShownBarsChanged(bool bAppend);
    // The cycle code and its count N of the view.
    int Cycle() const;
    int CycleCount() const;
    // The agent type and parameter of the view's cycle.
    void CycleType(BYTE* pbyType, int* piParam) const;
    const NameTableRow* MainNameRow() const;
    // Loads the instrument's drawn lines (those on the indicators the panes show) and its
    // reference lines.
    void LoadDrawnLines();
    // Stored figures into the table, each on pane iPane, or (iPane < 0) on the pane showing its
    // indicator; those without room or memory are kept aside and written back by the next save.
    void TakeLineRecords(const std::vector<LKEEPER>& records, int iPane);
    void LoadRefLines();
    void SaveDrawnLines();
    // The drawn-line file of the user's figures.
    static std::string LineFilePath();
    // The market and instrument codes the figure files key the view's instrument by; false
    // without a known instrument.
    bool FigureKey(std::string* psMarket, std::string* psCode) const;
    // Figure i as the drawn-line file keeps it; none for a figure on no named pane or of no
    // known instrument.
    std::optional<LKEEPER> LineRecordAt(uint32_t i) const;
    // The figure that holds what the record says, -1 when none does.
    int FindLineRecord(const std::optional<LKEEPER>& rec) const;
    long long MenuLineEntry() const;
    void LoadInfoMarks(bool bRequest);

    // ---- indicators (TechIndex.cpp)
    void BuildPanes(); // the construction's pane chains from the stored names
    void RecalcIndicators(STKPTR* pChanged, bool bIncremental);
    // The incremental passes appended bars left for later (pane 0's chained members, the
    // sub-panes); true when one was computed.
    bool ComputePendingIncrements();
    void ChartTick();
    void OnIndexSelect(const char* szName);
    void OnIndexChanged(TTechForm* pSender, int iCycle);
    void RefreshIndex(TObject* Sender);
    void AssignPaneColors(int iPane);
    void AssignOverlayColors();
    // Computes one member (the chain after it too with bChain) over bars, counting the call
    // under its kind.
    enum CalcKind { CALC_HEAD, CALC_CHAIN, CALC_OVERLAY, CALC_SUB, CALC_SPREAD };
    void Compute(CMqIndex* pIndex, CalcKind eKind, const NameTableRow* pRow, const BarRecord* pBars,
                 uint32_t uCount, bool bChain, bool bIncremental);
    void ComputeMain(CMqIndex* pIndex, CalcKind eKind, bool bChain, bool bIncremental);
    void ComputeOverlay(COverlappedStock* pOverlay, bool bChain, bool bIncremental);
    // Pane rectangles from the chart rectangle and the ratios.
    void LayoutPanes();
    // Figures belong to the indicator they were drawn on. Before pane iPane's indicator changes
    // or the pane goes, its figures are stored and leave it (for another pane that shows the
    // same indicator, if any); after a pane got its indicator, it gets the figures stored for it.
    void LeavePaneIndex(int iPane);
    void EnterPaneIndex(int iPane);
    // The first pane other than iExcept (-1: any) whose indicator has the name, without regard
    // to case; -1 for none.
    int PaneShowing(const char* szName, int iExcept = -1) const;

    // ---- overlays and spread/ratio (TechOverlay.cpp)
    void AddOverlay(STKPTR stock, bool bRelative, bool bRecompute);
    void SetSpread(STKPTR stock, int iPriceField, int iDisplayType, bool bRecompute);
    void ComputeSpread();
    void RemoveOverlays();
    // A market's name table was replaced: the overlays and the spread's leg follow their
    // instruments; one whose instrument left the table goes.
    void FollowNameTableMove(const CNameTableMove& move);
    void CloseOverlayAgents(COverlappedStock* pFrom);
    // The overlay *pp (not the spread's leg) unlinked, its agents closed and deleted; the
    // others' colours and the axis follow. *pp is the next one after.
    void DeleteOverlay(COverlappedStock** pp);
    // Computes pane 0's chained members in full over the main bars (after the overlays went).
    void ComputeMainChain();
    bool SpreadMode() const { return m_pOverlays && !m_pOverlays->index; }
    // Restores pane 0's own indicator in place of a synthetic head (AddOverlay step 2).
    void RestoreMainHead(bool bRecompute);
    // Prepares bars again, keeping the first visible bar's time when it can.
    void PrepareKeepingScroll();
    // The first visible slot's time (0 without slots), and the scroll back to it after the time
    // axis changed: when it is gone or at the automatic position, the chart follows the newest bars.
    PackedDateTime LeftEdgeTime() const;
    void ScrollToLeftEdge(PackedDateTime tFirst);

    // ---- view interface and commands (TechCommands.cpp)
    int Notify(int iCode, STKPTR stock, int iParam, void* pData) override;
    void InitAfterShow() override;
    void ApplyColors() override;
    void UpdateHotkeyCaptions() override;
    void CollectStocks(EArray<STKMS>* pList) override;
    void PopupAt(int x, int y) override;
    void ReloadData() override;
    void RefreshData() override;
    void RunChartCommand(int iCode) override;
    void WndProc(TMessage& Message) override;
    void SetZoomLevel(int iLevel) override;
    void RebuildChart() override;
    void N30Click(TObject* Sender);
    void N36Click(TObject* Sender);
    void N37Click(TObject* Sender);
    void N39Click(TObject* Sender);
    void N25Click(TObject* Sender); // the three ex-rights radio items
    void N7Click(TObject* Sender);  // layout items: pane count from the item's Tag
    // Frees the figures on the pane; a figure being placed or carried elsewhere keeps going.
    void DeleteLinesOfPane(int iPane);
    void RefreshLineContexts();
    // The geometry of the figure's pane (its m_Context.m_nPane) into the figure, and a placed
    // figure's screen points worked out from it.
    void SetLineContext(TLine* pLine) const;
    // Whether the view is still its page's live pane and p still a member of one of its
    // chains under the name it had (a switch re-makes an indicator in place), after a modal
    // loop that began with the view as lSelf on pPage.
    bool StillShows(TMultiViewMain* pPage, LPARAM lSelf, const CMqIndex* p, const std::string& sName) const;
    void ShowInstrument(STKPTR stock, int iBlock, const VIEW_ATTR_12* pFrom);
    // Loads and shows the instrument m_Attr names (also after PgUp/PgDn on key up).
    void ReloadInstrument();

    // ---- indicator dialogs, the data list, closing (TechDialogs.cpp)
    // The indicator the parameter and formula commands work on; null after telling the user
    // why there is none (bFormula picks the formula command's texts).
    CMqIndex* SelectedIndex(bool bFormula);
    void N3Click(TObject* Sender); // parameters of the selected indicator (N3, P2)
    void R3Click(TObject* Sender); // reference lines of the main chart's indicator
    void F1Click(TObject* Sender); // formula of the selected indicator
    void ShowDataList();
    // Stores the main indicator's reference lines for the instrument.
    void SaveRefLines();

    // ---- menus, periods, refresh (TechMenus.cpp)
    void BuildChartMenus();
    void PopupMenu1Popup(TObject* Sender);
    void EraseIdxClick(TObject* Sender);
    void NLineClick(TObject* Sender);
    void N29Click(TObject* Sender); // overlay through the picker
    void N20Click(TObject* Sender); // spread or ratio through the picker
    void R1Click(TObject* Sender);  // overlay axis by the item's Tag
    void V1Click(TObject* Sender);  // main axis kind by the item's Tag
    void N12Click(TObject* Sender); // period by the item's Tag
    void CheckPeriodItems() override;
    void PrevSubIndex();
    void NextSubIndex();

    // ---- properties (TechProps.cpp)
    void PreparePropertyDialog(TQuoteOptionDlg& dlg) override;
    void ApplyPropertyDialog(const TQuoteOptionDlg& dlg) override;

    // CTechPane
    void SetPeriod(int iCycle) override;
    void SetIndex(const char* szName, int iMode) override;
    void RunTechCommand(TECH_COMMAND eCommand) override;
    void DeleteAllLines() override;
    uint32_t LineGeneration() const override { return m_uLineGeneration; }
    int AdjustMode() const override { return m_nAdjustMode; }
    int OverlayCount() const override;
    bool RelativeAxis() const override;
    bool AxisReversed() const override;
    bool SubPanesReversed() const override;
    void SetCalendarLine(bool bOn) override;
    void SetLineToolChecked(bool bOn) override;
    void StoreViewData(MVCDATA_12* pData) const override;
    // CChartPane
    void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift) override;
    void FormKeyUp(TObject* Sender, WORD& Key, TShiftState Shift);
    void FormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void FormMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void FormMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

    // ---- mouse (TechMouse.cpp) and keys (TechKeys.cpp)
    void DoubleClickAt(POINT pt);
    void RatiosFromPaneHeights();
    // Ends a divider, time-axis or rubber-band drag whose release did not come (focus loss).
    void EndDrags();
    int AxisLeft() const;  // a_l: the axis width when the axis stands left
    int AxisRight() const; // a_r: the axis width when it stands right
    uint32_t AutoFirstBar() const;
    bool DataListShown() const;
    bool InTimeAxisStrip(int X, int Y) const;
    int PaneAt(int X, int Y) const;      // -1 outside every pane
    bool RightOfAxis(int iPane, int X) const;
    int DividerAt(int iPane, int X, int Y) const; // the pane below the divider at the point, 0 none
    int SlotUnderX(int X) const;         // F left of the plot; may be past the last slot
    // After a change of state: the layout follows at once, the chart is drawn by the next
    // paint handler.
    void ChartChanged();
    // The same layout drawn again by the next paint handler (selection marks, smoothing).
    // Figures and the cross-hair need neither: they are drawn over the back buffer.
    void CurvesChanged();
    // The cross-hair's line strips and the pointer's labels, as shown and as the state now
    // places them, to be painted again; call before and after changing what they show.
    void InvalidateCross();
    // The figures changed over the same back buffer: the next paint handler draws them.
    void FiguresChanged();
    // The parts of the window the figure covers as the paint handler draws it now, to be
    // painted again; call before and after changing it.
    void InvalidateFigure(TLine* pLine);
    // The divider's line row and the rubber band's outline as the state places them, to be
    // painted again; call before and after changing them.
    void InvalidateDividerLine();
    void InvalidateRubberBand();
    void InvalidateStrip(const RECT& rc);
    void CrossOff();
    bool ClearSelections();
    bool SelectByTitle(int iPane, int X, int Y);
    bool SelectByCurve(int iPane, int X, int Y);
    void HideTip();
    POINT ClampToDrag(int X, int Y) const;
    void AxisDragTo(int X);
    void EndDividerDrag(int Y);
    // The dragged divider's limits from the panes as they stand, the pointer confined to them.
    void LimitDividerDrag();
    // After the panes were laid out anew under a divider drag (a resize, the pane zoom ended,
    // a pane count change): the drag keeps to the new panes, or ends when its divider went.
    void FollowDividerDrag();
    // Keys.
    bool Idle() const;
    void MoveCrossToSlot(int iSlot, TShiftState Shift);
    POINT CrossTarget(int iSlot) const;
    void CrossKey(bool bRight, TShiftState Shift);
    void PageKey(bool bRight, bool bCtrl);
    void StepInstrument(bool bNext);
    void EscapeKey();
    void EnterKey();
    void DeleteKey();
    bool DeleteSubPane(int iPane);
    // Drops the overlays' times from the time axis, keeping the left edge where it can.
    void RebuildAxisKeepingLeft();

    // ---- drawn lines on the chart (TechLines.cpp)
    // A left press in pane iPane off the dividers and the time-axis strip; true when the drawing
    // tools took it (no selection follows).
    bool LinePress(int iPane, POINT pt);
    // Pointer movement while a line is placed or carried (m_nLineState != 0).
    void LineMove(POINT pt);
    // The hover mode the lines give at pt (1 a tool chosen, 2/3/6 over a line, 5 delete tool), 0 none;
    // the lines' highlight follows.
    int LineHoverMode(POINT pt);
    // Removes the line under m_ptHover when the mouse mode is 3 or 6; true when one went.
    bool DeleteLineAtHover();
    // A right click on a line offers DelPopMenu for it; elsewhere the chart's own menu.
    void FormContextPopup(TObject* Sender, POINT MousePos, bool& Handled) override;
    void DelLineClick(TObject* Sender);
    void A1Click(TObject* Sender);
    void N35Click(TObject* Sender);
    // Stores the figures of the view's instrument and period; with bAllIndicators every stored
    // figure of them goes first, else only those on the indicators the panes show.
    void SaveDrawnLines(bool bAllIndicators);
    // Frees entry i and moves the later entries down; the line in progress keeps its place.
    void RemoveLineEntry(uint32_t i);
    // Frees every figure and the records kept beyond the table; none is in progress after.
    void FreeLines();
    // Takes the cross-hair and the numbers panel off before a figure is placed or picked up.
    void CrossOffForLine();
    // Shows the figure files' notices once the current handler has returned.
    void ReportFigureFileNotices();

    // ---- painting (TechPaint*.cpp)
    void PaintChart();
    // Composes the window at once, outside the paint handler (tests and benchmarks).
    void Present();
    void FormPaint(TObject* Sender);
    void DrawCrossLines(HDC hdc);
    // Draws the pointer's labels into hdc; bErase instead has their places painted again.
    void DrawCrossLabels(bool bErase, HDC hdc = nullptr);
    // The value and time labels at the pointer (an empty rectangle: not shown).
    void LayCrossLabels(TechCrossLabel aLabels[2]) const;
    // Drawn over the composed picture by the paint handler alone.
    void DrawRubberBand(HDC hdc);
    void DrawDividerLine(HDC hdc);
    void DrawAstroDates(HDC hdc);
    void DrawLoadProgress(HDC hdc);
    RECT AstroTableRect() const;
    RECT LoadProgressRect() const; // the strip the progress bar and its text may cover
    void SetLoadPercent(int iPercent);
    // The layout's title strips, as they stand, into hdc.
    void DrawPaneTitles(HDC hdc);
    // After the cursor bar moved: the titles laid out for its values, their strips invalidated.
    void UpdatePaneTitles();
    void DrawQuoteLine(HDC hdc);
    // The quote line's texts (hdc: its font), between the title and the chart's buttons; none
    // while loading or with the information window shown.
    std::vector<TechQuoteRun> LayQuoteLine(HDC hdc) const;
    int QuoteLineRight() const; // where the chart's buttons leave the caption strip
    void UpdateNumbersPanel();
    // Slot geometry (TechLayout.cpp).
    int SlotCentreX(int iSlot) const;
    int SlotAtX(int x) const;          // -1 off the plot columns or past the last slot
    int SlotAtPoint(POINT pt) const;   // also -1 in the caption and time axis strips
    RECT PanePlotRect(int iPane) const;
    RECT PaneBackRect(int iPane) const; // the plot down to the pane's bottom edge
    RECT PaneAxisRect(int iPane) const;
    bool PaneReversed(int iPane) const;
    // Pane 0's range into the layout (and the overlays' ranges) with the margins.
    void MainPaneRange(const BarRecord* pBars, uint32_t uBars);
    // The layout from the chart's state: called wherever the data, zoom, scroll, size, panes
    // or axis change, never by the painting, which only reads it.
    void BuildLayout();
    // The time axis labels of the visible slots into the layout (hdc: the label font).
    void LayTimeTicks(HDC hdc);
    // The title strips for the cursor bar (the last slot without one) into the layout, with
    // the indicators' and overlays' title rectangles the mouse selects by.
    void LayTitles();
    void LayChainTitle(HDC hdc, TechTitleStrip* pStrip, CMqIndex* pHead, int iBar);
    void LayOverlayTitle(HDC hdc, TechTitleStrip* pStrip);
    void LaySpreadTitle(HDC hdc, TechTitleStrip* pStrip);
    double PercentBase(const BarRecord* pBars, uint32_t uBars) const;
    // The chart and pane rectangles, back buffer and numbers panel from the client area.
    void LayoutChart();

    // Painting steps (TechPaint.cpp).
    std::string PeriodText() const;
    std::string TitleText() const;
    int AxisLineX() const;
    RECT CrossPlot() const; // the plot columns between the caption and the time axis strips
    bool InCrossPlot(POINT pt) const;
    int CrossColumnTop() const; // where the cross-hair's column starts
    void PaintFrame(HDC hdc);
    void PaintMarks();
    void PaintTimeLabels(HDC hdc);
    void PaintPaneBackgrounds();
    void PaintPanes();
    bool SmoothAllowed() const;
    const BarRecord* PaneBars(int iPane, uint32_t* puCount) const;
    // The back buffer with the transient layers into rcUpdate of hdcTarget (within the chart).
    void Compose(HDC hdcTarget, const RECT& rcUpdate);
    void DrawLines(HDC hdc);
    // The dates slots uFrom..uTo cover: from the time after slot uFrom - 1 to slot uTo.
    void SlotSpan(uint32_t uFrom, uint32_t uTo, PackedDateTime* ptFrom, PackedDateTime* ptTo) const;

    // Data list (TechQuoteLine.cpp).
    void DrawGrid1DrawCell(TObject* Sender, int ACol, int ARow, const RECT& Rect, unsigned State);
    void LayoutNumbersPanel();
    // Hooks the data list's and the layout items' handlers, lays the numbers panel out.
    void ConnectNumberViews();

    // Information marks and tool tips (TechMarks.cpp).
    int FindInfoMark(uint32_t uFrom, uint32_t uTo) const;
    // Opens the information-items dialog on the instrument's item (-1: the list alone), or
    // switches the open one to it, and gives it the focus.
    void ShowInfoItems(int iItem);
    bool InfoMarkTip(char* szText, size_t uSize, uint32_t uFrom, uint32_t uTo) const;
    bool WeightTip(char* szText, size_t uSize, PackedDateTime tFrom, PackedDateTime tTo) const;
    // The tip text for a point resting on the chart; false when nothing there has one.
    bool HoverTipText(POINT pt, char* szText, size_t uSize) const;
    void OnMouseHover(POINT pt);
    void OnMouseLeave();

    // ---- the view's state
    HCURSOR m_hCursors[8] {};
    int32_t m_nCursor = 0;
    int32_t m_nSelPane = 0;
    CMqIndex* m_apPanes[kMaxPanes] {};
    int32_t m_hAgent = -1;
    BarRecord* m_aBars = nullptr;     // room for TUtilData::TechRecords bars, allocated once
    uint32_t m_nBars = 0;
    int32_t m_nCursorBar = -1;
    BYTE* m_pMarks = nullptr;         // kInfoMarkSize-byte records, kMaxInfoMarks of them
    uint32_t m_nMarks = 0;
    TechWeight* m_pWeights = nullptr; // sorted by date on load
    uint32_t m_nWeights = 0;
    COverlappedStock* m_pOverlays = nullptr;
    uint32_t* m_pTimes = nullptr;     // ascending, unique bar times of main bars and overlays
    uint32_t m_nTimes = 0;
    RECT m_rcChart {};
    RECT m_rcPanes[kMaxPanes] {};
    double m_dRatios[kMaxPanes] {};
    int32_t m_nAxisWidth = 0;
    int32_t m_nZoomLevel = kDefaultZoomLevel;
    int32_t m_nFirstBar = -1;
    int32_t m_nDragDivider = 0;
    uint8_t m_bAxisDrag = 0;
    uint8_t m_bRubber = 0;
    int32_t m_rcRubber[4] {};
    uint8_t m_bCross = 0;
    RECT m_rcHoverSave[2] {}; // the labels' rectangles as last invalidated
    uint8_t m_bTracking = 0;
    uint8_t m_bHoverArmed = 0;
    uint8_t m_bPendingIncr = 0;
    uint8_t m_bPendingFull = 0;
    // PgUp/PgDn named another instrument whose bars wait for the key-up's reload.
    uint8_t m_bStepPending = 0;
    POINT m_ptCross {-1, -1};
    POINT m_ptHover {-1, -1};
    POINT m_ptTip {-1, -1};
    RECT m_rcDragClip {}; // the confinement of a divider drag or a rubber band, client coordinates
    TLine* m_apLines[kMaxDrawnLines] {};
    uint32_t m_nLines = 0;
    int32_t m_nCurLine = 0;
    int32_t m_nLineTool = -1;
    int32_t m_nLineState = 0;
    // Counts the changes of the figure table: a dialog that began with an index or a figure
    // of the table uses it afterwards only when the count did not move.
    uint32_t m_uLineGeneration = 0;
    // The count when the line menu last popped up, and the figure it was opened on: when the
    // table changed in the menu's loop, its items find that figure again by what it holds.
    uint32_t m_uMenuLineGeneration = 0;
    std::optional<LKEEPER> m_MenuLine;
    // The pointer is confined since a press that set an anchor or put a figure down; freed
    // on the release, the next move or focus loss.
    uint8_t m_bLineClip = 0;
    // A press left a figure in placement or in hand: where, so that a release after a drag
    // sets the next anchor or puts the figure down there.
    uint8_t m_bLinePressed = 0;
    POINT m_ptLinePress {-1, -1};
    // The view's stored figures beyond the table's 128: written back unchanged on save.
    std::vector<LKEEPER> m_aLineOverflow;
    uint8_t m_bAstroDates = 0;
    EDibBitmap m_Dib;
    int32_t m_nLoadPercent = 100;
    double m_dSpreadMin = 0;
    double m_dSpreadMax = 0;
    double m_dRatioMin = 0;
    double m_dRatioMax = 0;

    // Bookkeeping of this implementation.
    TechLayout m_Layout {};
    uint8_t m_bChartStale = 0;  // the back buffer waits for the paint handler
    uint8_t m_bTitlesStale = 0; // its title strips do
    uint8_t m_bQuoteLineStale = 0; // its quote line does
    TimeAxis m_Axis;            // owns m_pTimes; m_pTimes and m_nTimes mirror it
    uint32_t m_uBarCapacity = 0;    // bars m_aBars holds
    uint32_t m_uWeightCapacity = 0; // records m_pWeights holds
    TechCalcCounters m_Counters;
    TechScratch m_Scratch;
    TechBarCopy m_BarCopy; // m_aBars as last copied from the main agent

    // Components: the numbers panel and its value labels, the data list, the menus.
    TPanel* Panel2 = nullptr;
    TLabel* m_apValueLabels[10] {}; // Label11 ... Label20 of the panel, in display order
    TLabel* m_apNameLabels[9] {};   // Label2 ... Label10: the captions of all but the time
    TDrawGrid* DrawGrid1 = nullptr;
    TPopupMenu* PopupMenu2 = nullptr; // the selected indicator's menu
    TMenuItem* N7 = nullptr;   // "一图组合(&1)" ... "六图组合(&6)", Tags 1-6
    TMenuItem* N8 = nullptr;
    TMenuItem* N9 = nullptr;
    TMenuItem* N10 = nullptr;
    TMenuItem* N18 = nullptr;
    TMenuItem* N19 = nullptr;
    TMenuItem* N25 = nullptr;  // "不除权(&R)"
    // The ex-rights mode (ADJUST_NONE, FORWARD, BACKWARD) and the main axis (0 values, 1
    // percent, 2 logarithmic); N25/N27/N28 and V1/P1/L1 mirror them.
    int m_nAdjustMode = ADJUST_NONE;
    int m_nAxisMode = 0;
    // The view's axes upside down (off when the view is made); N37 mirrors it.
    uint8_t m_bAxisReversed = 0;
    TMenuItem* N27 = nullptr;  // forward
    TMenuItem* N28 = nullptr;  // backward
    TMenuItem* V1 = nullptr;   // "数值坐标(&V)"
    TMenuItem* P1 = nullptr;   // "百分比坐标(&P)"
    TMenuItem* L1 = nullptr;   // "对数坐标(&L)"
    TMenuItem* N36 = nullptr;  // "坐标反转(&E)"
    TMenuItem* N37 = nullptr;  // "启用": mirrors m_bAxisReversed
    TMenuItem* N39 = nullptr;  // "反转副图(&S)"
    TMenuItem* N29 = nullptr;  // "商品叠加"
    TMenuItem* N20 = nullptr;  // "套利分析"
    TMenuItem* NLine = nullptr;
    TMenuItem* N30 = nullptr;  // "指标管理"
    TMenuItem* N12 = nullptr;  // periods
    TMenuItem* N13 = nullptr;
    TMenuItem* N14 = nullptr;
    TMenuItem* N17 = nullptr;
    TMenuItem* N21 = nullptr;
    TMenuItem* N16 = nullptr;
    TMenuItem* N31 = nullptr;
    TMenuItem* N51 = nullptr;
    TMenuItem* N151 = nullptr;
    TMenuItem* N301 = nullptr;
    TMenuItem* N601 = nullptr;
    TMenuItem* N1201 = nullptr;
    TMenuItem* N2401 = nullptr;
    TMenuItem* N22 = nullptr;
    TMenuItem* N1 = nullptr;       // "变换周期(&C)"
    TMenuItem* NWeight = nullptr;  // "除权状态(&W)"
    TMenuItem* C1 = nullptr;       // "主图坐标(&C)"
    TMenuItem* D1 = nullptr;       // "叠加坐标(&D)"
    TMenuItem* R1 = nullptr;       // relative, Tag 0
    TMenuItem* R2 = nullptr;       // absolute, Tag 1
    TMenuItem* EraseIdx = nullptr; // "删除指标(&D)"
    TMenuItem* R3 = nullptr;       // "参考线(&R)"
    TMenuItem* D2 = nullptr;       // the indicator menu's items
    TMenuItem* P2 = nullptr;
    TMenuItem* F1 = nullptr;
    TPopupMenu* DelPopMenu = nullptr; // a drawn line's menu, made on first use
    TMenuItem* DelLine = nullptr;     // "删除画线(&E)", Tag: the line's index
    TMenuItem* A1 = nullptr;          // "全部删除(&A)"
    TMenuItem* N35 = nullptr;         // "画线属性(&P)"

private:
    void BuildComponents();
    void LoadCursors();
    void FreeState();
};

// The default indicator of a pane by its index: K, VOL, MACD, AMOUNT, RSI, DMA.
const char* DefaultPaneName(int iPane);

// The chart's maker for the shell's view factory.
TMultiViewChild* MakeTechForm(TMultiViewMain* pPage, const VIEW_ATTR_12* pAttr, MVCDATA_12* pViewData,
                              EArray<VIEW_ATTR_12>* pHistory, SPLITNODE* pNode);
