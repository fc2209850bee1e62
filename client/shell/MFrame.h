// The main window: start-up and shut-down, the login around the login dialog, the message
// hub that turns the clients' notices into calls on the agents, the status bar and the
// panes, the real-time subscription, the housekeeping timer with the reconnection, and the
// status bar's panels.
#pragma once

#include "client/shell/MultiView.h"
#include "client/shell/OrderDesk.h"
#include "client/shell/QuickDeal.h"
#include "controls/OwnerDrawPanel.h"
#include "dio/UserRights.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Grids.h"
#include "platform/forms/Menus.h"

#include <cstdint>

class EMenuBar;
class EToolTip;
class TLineToolBox;
class TBlockGroup;
class TDataIO;
struct BlockRecord;
struct NewsIndexRecord;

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

// Login dialog outcomes.
enum : int {
    LOGIN_RESULT_CONNECTED = 1,
    LOGIN_RESULT_EXIT = 2,
    LOGIN_RESULT_OFFLINE = 3,
};

// Set while a modal dialog is up: the key filter passes no keys.
extern BYTE g_bModalDialog;

extern uint32_t g_nTimerTicks;
extern int g_nSortTime;
extern int g_nPageTime;
extern int g_nRefreshTime;
extern uint32_t g_nLastSortTick;
extern uint32_t g_nLastPageTick;
extern uint32_t g_nLastRefreshTick;
extern int g_nNameTableDelay;
extern int g_PrevServerMinutes;
extern BYTE g_bMinTrackReduced;
extern HWND g_hTradeWindow;

struct NewsTickerItem {
    NewsTickerItem* m_pNext;
    int32_t m_nWidth;
    char m_szText[1]; // the title and its terminator
};

class TMFrame : public TForm {
public:
    explicit TMFrame(TComponent* AOwner);
    ~TMFrame() override;

    void WndProc(TMessage& Message) override;

    // Start-up and shut-down (MFrame.cpp).
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void FormClose(TObject* Sender, TCloseAction& Action);
    int RunLoginDialog(BYTE bReconnect);
    // The login worker's part: the market set (not on a reconnection); false when it could
    // not be built.
    bool BuildDataLayer(HWND hDlg, bool bReconnect);
    // The GUI thread's part after the worker: reports a failed build, else makes the
    // real-time client and turns the request client's notifications on.
    void StartDataLayer(bool bReconnect, bool bBuilt);
    void LoadTimerPeriods();
    // The two index instruments of the status bar, looked up in the name tables.
    void FindIndexRows();
    // Hands an order to the broker's trading program through the registered desk, which
    // says why when it does not; without a desk every order is refused.
    ORDER_RESULT PlaceOrder(STKPTR stock, int iDirection, int iOffset, int iLots, double fPrice, int bConfirm);

    // Message hub (MFrameHub.cpp).
    void OnFrameNotify(WPARAM wParam, LPARAM lParam);
    void BroadcastToViews(int iCode, STKPTR stock, int iParam, void* pData);
    void OnInfoArrived(WPARAM wParam, LPARAM lParam);
    void ReinitialiseMarkets();
    void OnClientClosed(WPARAM wParam, LPARAM lParam);
    void OnNewsFlash(const NewsIndexRecord& record);
    void OnQuickOrder(WPARAM wSlot, LPARAM lLots);
    void OnServerTime(int iMinutes);
    void OnStyleChanged(LPARAM lKind);

    // Subscription (MFrameSubscribe.cpp).
    void UpdateSubscription(BYTE bIncremental);
    int HasMarketRight(int iMarket, int iClass) const { return m_UserRights.HasMarketRight(iMarket, iClass); }

    // Housekeeping (MFrameTimer.cpp).
    void Timer1Timer(TObject* Sender);
    void Reconnect();
    void C1Click(TObject* Sender);
    void AdvanceIndicator(int bCongested);
    void CheckNewTradingDay();
    void AfterConnected();
    // A view for the record: the linked panes show it, else it replaces the active pane's view.
    void OpenViewFor(const VIEW_ATTR_12* pAttr);
    void OnLinkInstrument(LPARAM lSource);
    void OnBlockDeleted(WORD uBlockId);
    void RefreshNewsViews();

    // Status bar (MFrameStatusBar.cpp).
    void Panel2Draw(TObject* Sender, HDC hDC, RECT& rc);
    void Panel1Draw(TObject* Sender, HDC hDC, RECT& rc);
    void Panel3Draw(TObject* Sender, HDC hDC, RECT& rc);
    void Panel5Draw(TObject* Sender, HDC hDC, RECT& rc);
    void Panel6Draw(TObject* Sender, HDC hDC, RECT& rc);
    void Timer2Timer(TObject* Sender);
    void FreeTicker();

    // Quote strip (MFrameQuoteStrip.cpp). Q1 and ToolButton21 come with the menus built at
    // start; JoinQuoteStrip gives them their handlers.
    void CreateQuoteStrip();
    void JoinQuoteStrip();
    void LoadQuoteStripSettings();
    void SaveQuoteStripSettings();
    void LayoutQuoteStrip();
    void ResizeQuoteStrip(int iFit);
    void UpdateQuoteStripRow(STKPTR stock);
    void DrawGrid1DrawCell(TObject* Sender, int ACol, int ARow, const RECT& Rect, TGridDrawState State);
    void DrawGrid1MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void DrawGrid1Click(TObject* Sender);
    void DrawGrid1DblClick(TObject* Sender);
    void Splitter1Moved(TObject* Sender);
    void PopupMenu3Popup(TObject* Sender);
    void N34Click(TObject* Sender);  // choose the block
    void N110Click(TObject* Sender); // 1, 2 or 3 columns by Tag
    void N41Click(TObject* Sender);  // close
    void Q1Click(TObject* Sender);
    void ToolButton21Click(TObject* Sender);
    bool QuoteStripShown() const;
    // The block's members a card shows: at most the cells of the grid.
    int QuoteStripCards() const;
    // The strip's block changed: new size, subscription and picture.
    void QuoteStripBlockChanged();

    // Skinned menu bar (MenuBar.cpp draws it; the frame hosts it in Panel9).
    void CreateMenuBarWindow();
    void Panel9Resize(TObject* Sender);

    // Chart tool commands (MFrameChartTools.cpp). The items and the tool button come with the
    // menus built at start; until then the stand-ins below make them.
    void CreateStandInChartItems();
    void JoinChartTools();
    void LineBtnClick(TObject* Sender);
    void LineClick(TObject* Sender);
    void Line28Click(TObject* Sender);
    void MenuItem128Click(TObject* Sender);
    void N81Click(TObject* Sender);
    void MenuItem117Click(TObject* Sender);
    void RefreshIndex(TObject* Sender);
    TMenuItem* LineItem(int iTool) const; // the drawing-tool item of a tool code, or null

    // Help and account commands of the menus (ChangeDiag.cpp, SysMsgDlg.cpp, AboutBox.cpp).
    void N73Click(TObject* Sender); // password change
    void N52Click(TObject* Sender); // system messages
    void N63Click(TObject* Sender); // the notice
    void N72Click(TObject* Sender); // about
    void MenuItem170Click(TObject* Sender); // user information

    // Components.
    TTimer* Timer1;
    TTimer* Timer2;
    TPanel* Panel9; // host of the menu bar
    TPanel* Panel4; // host of the quick-order bar
    TPanel* StatusBar;
    TOwnerDrawPanel* Panel2; // index bar
    TOwnerDrawPanel* Panel1; // news ticker
    TOwnerDrawPanel* Panel3; // page label
    TOwnerDrawPanel* Panel5; // connection indicator
    TOwnerDrawPanel* Panel6; // clock
    TPanel* ClientArea; // holds the page
    TMenuItem* O1; // alarms on
    TMenuItem* T1; // tick chart first
    TMenuItem* MenuItem94; // trend chart first
    TMenuItem* N51; // board grid lines
    TMenuItem* MenuItem100; // tool bar shown
    TMenuItem* MenuItem103; // status bar shown
    TMenuItem* N17; // pages saved by themselves
    TMenuItem* MenuItem95; // full screen
    TMainMenu* MainMenu1;  // drawn by the skinned menu bar

    // Quote strip.
    TDrawGrid* DrawGrid1;
    TSplitter* Splitter1;
    TPopupMenu* PopupMenu3;
    TMenuItem* N34;  // "选择商品(&B)"
    TMenuItem* N110; // "1列(&1)"
    TMenuItem* N210; // "2列(&2)"
    TMenuItem* N310; // "3列(&3)"
    TMenuItem* N41;  // "关闭(&C)"
    TMenuItem* Q1;   // "报价排(&Q)": strip shown
    TToolButton* ToolButton21 = nullptr; // "报价排", when the tool bar has it

    // Chart tools: the drawing-tool menu, its tool button, the indicator manager and the
    // items of "分析" that follow the active K-line chart.
    TMenuItem* MenuItem128; // "画线工具", the tool items below it
    TMenuItem* LineItems[30]; // Line1 .. Line29 at their tool codes; [0] unused
    TMenuItem* N81;    // "指标管理"
    TMenuItem* MenuItem117; // "分析"
    TMenuItem* N39;    // "除权状态(&W)"
    TMenuItem* N40;    // no adjustment
    TMenuItem* N42;    // forward adjustment
    TMenuItem* N43;    // backward adjustment
    TMenuItem* D1;     // "叠加坐标(&D)"
    TMenuItem* R1;     // overlays on the relative axis
    TMenuItem* R2;     // overlays on the absolute axis
    TMenuItem* P1;     // "百分比坐标(&P)"
    TMenuItem* I1;     // "选择指标(&I)"
    TToolButton* LineBtn;

    // Members.
    BYTE m_bCycleQuotes = 0;
    BYTE m_bExiting = 0;
    BYTE m_bLoggedIn = 0; // the start-up passed the login
    char m_szTitleLetters[5][2] = {};
    uint32_t m_nShIndexRow;
    uint32_t m_uShPrevClose;
    uint32_t m_uShLastPrice;
    float m_fShAmount;
    uint32_t m_nSzIndexRow;
    uint32_t m_uSzPrevClose;
    uint32_t m_uSzLastPrice;
    float m_fSzAmount;
    int32_t m_nReconnectCount;
    COLORREF m_crSkinBackground;
    COLORREF m_crSkinHotBackground;
    COLORREF m_crSkinBorder;
    COLORREF m_crSkinCtrlBorder;
    NewsTickerItem* m_pTickerHead;
    int32_t m_nTickerOffset;
    char m_szPageLabel[32] = {};
    int32_t m_nQuoteBlockId = -1;
    BlockRecord* m_pQuoteBlock = nullptr;
    TDataIO* m_pDataIO = nullptr;
    EQuickDeal m_QuickDeal;
    TMultiViewMain* m_pPage = nullptr;
    EToolTip* m_pToolTip;
    HWND m_hMessengerWnd;
    int32_t m_nLineTool;
    UserRights m_UserRights;
    int32_t m_nServerMinutes;
    TBlockGroup* m_pGroupTable = nullptr;
    EMenuBar* m_pMenuBar = nullptr;
    TLineToolBox* m_pLineToolBox = nullptr;

    // Orders refused by PlaceOrder, for the log and the tests.
    int m_nOrdersRefused = 0;
};

extern TMFrame* MFrame;

// Logs the request client in for the login dialog (GUI thread): 0 logged in, else the
// client's code (1 to 4) or 3 for a failure of its own; reports to hDlg.
int ConnectQuoteClient(TMFrame* pFrame, HWND hDlg, bool bSkipVersion, bool bDownload, bool bCachedInfo);
