// The terminal's context: a non-visual object made at start before the main window. It holds
// the typed settings the menu items only mirror, the user's rights, the shared tool tip, and
// the main window's services behind TMainWindow. Boards, charts and trading reach the shell
// through this header and the few others the include check names, never the main window.
#pragma once

#include "client/shell/Registry.h"
#include "dio/StockRef.h"
#include "dio/UserRights.h"
#include "platform/msg/MsgCore.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

class EToolTip;
class TLineToolPalette;
class TMultiViewMain;
class TForm;
class TObject;

// Notices of the main window (dio/ holds those its clients send).
enum : UINT {
    UM_INDEX_SELECT = WM_USER + 1101,
    UM_INDEX_CHANGED = WM_USER + 1102,
    UM_STYLE_CHANGED = WM_USER + 1104,
    UM_FRAME_SHOWN = WM_USER + 1502,
    UM_ALARM_SHOW = WM_USER + 1506,
    UM_MESSENGER_SHOW = WM_USER + 1507,
    UM_LINK_INSTRUMENT = WM_USER + 1526,
    UM_MESSENGER = WM_USER + 1540,
    UM_QUICK_ORDER = WM_USER + 1541,
    UM_RESUBSCRIBE = WM_USER + 1602,
    UM_BLOCK_DELETED = WM_USER + 1603,
    UM_KLINE_PROPS_CHANGED = WM_USER + 1604,
    UM_TRADE_WINDOW_SET = WM_USER + 3001,
    UM_TRADE_WINDOW_CLEAR = WM_USER + 3002,
};
enum : WPARAM {
    NOTIFY_OPEN_VIEW = 0,
    NOTIFY_SETTINGS_RELOADED = 4099,
};

// Kinds of the data core's notices the context hands to its subscribers.
enum TerminalNotice : int {
    NOTICE_QUOTE = 0, // a live quote applied: lParam the change record (const _mqapp_pkg_*)
    NOTICE_ANSWER, // an answer of the request client: wParam type << 16 | detail, lParam its datum
    // A client's connection closed: wParam 0, lParam 0 the request, 1 the real-time client;
    // wParam 1: the reconnection gave up.
    NOTICE_CONNECTION,
    NOTICE_SERVER_TIME, // the server's clock moved: lParam its minute of the (UTC) day
    NOTICE_CLOCK_SET, // the server's clock replaced the computer's, which it did not match
    NOTICE_SERVER_TEXT, // the request client holds a text of the server to show
    NOTICE_NEWS_FLASH, // a news headline: lParam the NewsIndexRecord, valid inside the call
    NOTICE_KINDS,
};
typedef std::function<void(WPARAM wParam, LPARAM lParam)> NoticeHandler;

// Set while a modal dialog is up: the key filter passes no keys.
extern BYTE g_bModalDialog;
// Set while a board's or chart's bar is dragged or a paging key is held: scrolling then asks
// for no new subscription.
extern BYTE g_bScrollDragging;

// Options the user switches from the menus. A field's stored key (user SETTING.INI,
// [Parameter]) is named beside it; fields without one live for the session. The values are
// those of a window before its start-up reads the file.
struct TerminalSettings {
    bool bAlarmsOn = true; // "预警开关"
    bool bTickFirst = false; // TickFirst: the tick chart before the trend chart
    bool bTrendFirst = false; // TrendFirst: the trend chart before the K-line chart
    bool bGridLines = false; // ReportGridding: boards draw their grid
    bool bToolBar = false; // ToolBar
    bool bStatusBar = false; // StatusBar
    bool bAutoSavePage = false; // AutoSavePage: a page is saved when it closes or is replaced
    bool bQuoteStrip = false; // QuoteBoard
    bool bFullScreen = false;
    bool bLinked = false; // "联动": every pane follows the linked instrument
    int iAxisMode = -1; // the K-line axis last chosen: 0 values, 1 percent, 2 logarithmic

    // The stored fields from the file, each with its default when absent.
    void Load(const char* szFile);
    // One stored field ("TickFirst", ...); false for a name without a key.
    bool Read(const char* szKey, const char* szFile);
    // One stored field ("TickFirst", ...) written as 1 or 0; false for a name without a key or
    // when the file could not be written.
    [[nodiscard]] bool Write(const char* szKey, const char* szFile) const;
};

// What the main window does for the views; it registers itself with the context.
class TMainWindow {
public:
    // The window: owner of message boxes, target of the notices views post.
    virtual HWND Window() const = 0;
    virtual bool WindowShown() const = 0;
    virtual RECT WindowBounds() const = 0; // left, top, right, bottom on the screen
    virtual POINT ToWindowClient(POINT ptScreen) const = 0;
    virtual TMultiViewMain* Page() const = 0;
    // The owner of the forms the views open.
    virtual TForm* WindowForm() = 0;
    // The menu items and buttons set again from the settings.
    virtual void MirrorSettings() = 0;
    // The period items and buttons show the cycle of the active K-line chart.
    virtual void MirrorPeriod(int iCycle) = 0;

    virtual void BroadcastToViews(int iCode, STKPTR stock, int iParam, void* pData) = 0;
    virtual ORDER_RESULT PlaceOrder(STKPTR stock, int iDirection, int iOffset, int iLots, double fPrice,
                                    int bConfirm) = 0;
    virtual void BuildUserBlockMenu() = 0;
    virtual void BuildTradingMenu() = 0;
    virtual void ShowLinkedChart(int16_t nType, STKPTR stock) = 0;
    virtual void S1Click(TObject* Sender) = 0; // the alarm settings
    virtual void MenuItem144Click(TObject* Sender) = 0; // the block editor

    // The drawing tools: the chosen tool (-1 none), the palette, the tool button.
    virtual int LineTool() const = 0;
    virtual void SetLineTool(int iTool) = 0;
    virtual TLineToolPalette* LineToolBox() const = 0;
    virtual void SetLineButtonDown(bool bDown) = 0;
    // The tool button pressed as by a click (the chart's "画线工具" item).
    virtual void ToggleLineButton() = 0;

protected:
    ~TMainWindow() = default;
};

class TTerminal {
public:
    TTerminal();
    ~TTerminal();
    TTerminal(const TTerminal&) = delete;
    TTerminal& operator=(const TTerminal&) = delete;

    TerminalSettings Settings;
    UserRights Rights {};

    // The main window mirrors the settings again after a view changed them.
    void SettingsChanged();
    // A view left the linked instrument: "联动" is off.
    void Unlink();

    // The main window while there is one, else null.
    TMainWindow* Main() const { return m_pMain; }
    // The owner of the forms the views open: the main window's form, or null.
    TForm* WindowForm() const { return m_pMain ? m_pMain->WindowForm() : nullptr; }
    void SetMain(TMainWindow* pMain) { m_pMain = pMain; }

    int HasMarketRight(int iMarket, int iClass) const { return Rights.HasMarketRight(iMarket, iClass); }
    int HasFeatureRight(int iFeature) const { return Rights.HasFeatureRight(iFeature); }

    // The notice hub: a subscriber hears the notices of its kind, in the order of the
    // subscriptions; the id takes a subscription back. The context itself hears a quote first
    // for the views of the main window's page, the alarms and the data agents. A handler may
    // subscribe and unsubscribe: a subscription made during a publish hears the notices
    // published after it, one taken back is not called again, not even by the publish under way.
    int Subscribe(int iKind, NoticeHandler fnHandler);
    void Unsubscribe(int iId);
    void Publish(int iKind, WPARAM wParam, LPARAM lParam);
    // The window dio's clients address their notices to (g_hNoticeWindow while this context
    // runs); it publishes them by kind.
    HWND NoticeWindow() const { return m_hNotices; }

    // The one tool tip, in the main window: made on first use (null without the window or
    // when it cannot be made), shown at a point of the screen.
    EToolTip* ToolTip();
    // Shows the text at a point of the screen; false without a tip.
    bool ShowTip(POINT ptScreen, const char* szText);
    void HideTip();
    // The tip goes with the window it lives in.
    void FreeToolTip();
    EToolTip* m_pToolTip = nullptr;

private:
    static LRESULT NoticeProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    void OnQuote(LPARAM lParam);

    TMainWindow* m_pMain = nullptr;
    HWND m_hNotices = nullptr;
    HWND m_hNoticesBefore = nullptr; // dio's notice window before this context, back when it goes
    struct Subscription {
        int iId; // 0 once taken back
        int iKind;
        NoticeHandler fnHandler;
    };
    // Appending moves no element: a handler that subscribes keeps running where it is.
    // Subscriptions taken back during a publish go once no publish is under way.
    std::deque<Subscription> m_aSubscriptions;
    int m_nNextSubscription = 1;
    int m_nPublishing = 0;
    bool m_bLeft = false;
    unsigned m_uQuoteRound = 0; // quotes told to the page's panes
};
