// What the main window, the dispatcher and the page ask of a chart pane, whichever class
// builds it: the intraday chart implements CChartPane and CTrendPane, the K-line chart
// CChartPane and CTechPane. The shell reaches them by dynamic_cast from the pane. Also the
// drawing-tool palette the main window shows over the charts.
#pragma once

#include "platform/forms/Controls.h"
#include "platform/forms/Forms.h"

#include <cstdint>

class TTerminal;
struct MVCDATA_12;

// Attribute flags of a chart's detail windows.
enum : uint32_t {
    VAF_DETAIL_SHOWN = 0x2,       // the detail report
    VAF_DISTRIBUTION_SHOWN = 0x4, // the price-volume distribution
};

class CChartPane {
public:
    virtual ~CChartPane() = default;
    // Drops what the chart holds of its data and asks for it again.
    virtual void ReloadData() = 0;
    // "数据刷新": deletes the chart's cache files first, then reloads.
    virtual void RefreshData() = 0;
    // Commands 28-31 (detail report, distribution) and 77-80 (indicator pages).
    virtual void RunChartCommand(int iCode) = 0;
    // Appends the shown instrument to a block.
    virtual void AddToBlock(WORD uBlockId) = 0;
    // Shows or hides the information window.
    virtual void N5Click(TObject* Sender) = 0;
    // The detail list does not follow the newest entry (the wheel then scrolls it).
    virtual bool BrowseMode() const = 0;
    // Repaints the trade-detail list or broker queue of the information window.
    virtual void RepaintDetailList() = 0;
    // The chart's key handling, as if the key reached the view.
    virtual void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift) = 0;
    // Writes what the chart holds beyond its attribute record (information window, K-line
    // shares, overlays and indicator values) into its stored view data before a save.
    virtual void StoreViewData(MVCDATA_12* /*pData*/) const {}
};

class CTrendPane {
public:
    virtual ~CTrendPane() = default;
    // Toggles between the minute trend and the ticks.
    virtual void N16Click(TObject* Sender) = 0;
    // Shows the trend of a past day (yyyymmdd).
    virtual void ShowDate(uint32_t uDate) = 0;
};

// The K-line chart's own menu commands the main window and the dispatcher forward.
enum TECH_COMMAND : int {
    TC_OVERLAY,          // "商品叠加"
    TC_SPREAD,           // "套利分析"
    TC_LINE_TOOLS,       // "画线工具"
    TC_INDEX_MANAGER,    // "指标管理"
    TC_REVERSE_AXIS,     // "坐标反转"
    TC_ADJUST_NONE,      // "不除权"
    TC_ADJUST_FORWARD,   // "前复权"
    TC_ADJUST_BACKWARD,  // "后复权"
    TC_AXIS_RELATIVE,    // "相对坐标" of the overlays
    TC_AXIS_ABSOLUTE,    // "绝对坐标"
    TC_AXIS_VALUES,      // "数值坐标" of the main chart
    TC_AXIS_PERCENT,     // "百分比坐标"
    TC_AXIS_LOG,         // "对数坐标"
    TC_REVERSE_SUB,      // "反转副图"
    TC_INDEX_PARAMS,     // "指标参数" of the selected indicator
    TC_REF_LINES,        // "参考线" of the main chart's indicator
};

class CTechPane {
public:
    virtual ~CTechPane() = default;
    enum { ADJUST_NONE, ADJUST_FORWARD, ADJUST_BACKWARD };
    virtual void SetPeriod(int iCycle) = 0;
    virtual void SetIndex(const char* szName, int iMode) = 0;
    // Applies a zoom level of the settings (the chart refuses what it does not know).
    virtual void SetZoomLevel(int iLevel) = 0;
    virtual void RunTechCommand(TECH_COMMAND eCommand) = 0;
    // Deletes the chart's drawn lines.
    virtual void DeleteAllLines() = 0;
    // Moves whenever the drawn-line table changes (another instrument or period loaded, a
    // figure added or deleted): an answer about the figures shown holds while it stays.
    virtual uint32_t LineGeneration() const = 0;
    // State the main window's menus show.
    virtual int AdjustMode() const = 0;
    virtual int OverlayCount() const = 0;
    virtual bool RelativeAxis() const = 0;
    // The axis reversal is on; the reversal reaches the sub-panes too (a setting of all charts).
    virtual bool AxisReversed() const = 0;
    virtual bool SubPanesReversed() const = 0;
    // Applies changed K-line properties and repaints.
    virtual void RebuildChart() = 0;
    // Checks the chart's period in its own and the main window's period items and buttons.
    virtual void CheckPeriodItems() = 0;
    // The main window's drawing-tool switches.
    virtual void SetCalendarLine(bool bOn) = 0;
    virtual void SetLineToolChecked(bool bOn) = 0;
};

// The drawing-tool palette as the main window knows it: which tool codes are down. The charts
// register the real palette at start; without one the main window keeps this least palette,
// an empty form that only remembers the states.
// Drawing-tool codes (Tag of the tool items): 1-29; 28 is the calendar line, 19 deletes all.
enum : int {
    LINE_TOOL_FIRST = 1,
    LINE_TOOL_DELETE = 18,
    LINE_TOOL_DELETE_ALL = 19,
    LINE_TOOL_CALENDAR = 28,
    LINE_TOOL_LAST = 29,
};

class TLineToolPalette : public TForm {
public:
    explicit TLineToolPalette(TComponent* AOwner);

    // Whether a tool code's button is down; false outside 1-29.
    virtual bool ButtonDown(int iTool) const;
    // The tools are one group (one down raises the others); the calendar line stands alone.
    virtual void SetButtonDown(int iTool, bool bDown);
    // Raises the button of the main window's current tool.
    void ReleaseToolButton();
    // The main window's menu changed the current tool to iTool.
    virtual void ToolChosen(int /*iTool*/) {}
    // Places the palette over the main window when first made.
    virtual void PlaceOver(TForm* pFrame);

private:
    bool m_abDown[LINE_TOOL_LAST + 1] = {};
};

// Makes the palette the main window shows: the registered one, else the least one.
TLineToolPalette* MakeLineToolPalette(TComponent* pOwner, TTerminal& terminal);
