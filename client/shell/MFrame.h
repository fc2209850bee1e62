// The main window: start-up and shut-down, the login around the login dialog, the notices
// it takes from the context's hub and the views' messages, the status bar and the panes, the
// real-time subscription, the housekeeping timer with the reconnection, and the status bar's
// panels.
#pragma once

#include "client/shell/MultiView.h"
#include "client/shell/QuickDeal.h"
#include "client/shell/Registry.h"
#include "client/shell/Terminal.h"
#include "controls/OwnerDrawPanel.h"
#include "dio/UserRights.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Grids.h"
#include "platform/forms/Menus.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class EMenuBar;
class EToolTip;
class TLineToolPalette;
class Thotkeydlg;
class TBlockGroup;
class TDataIO;
struct BlockRecord;
struct NewsIndexRecord;
struct IndexBarSide;


// Login dialog outcomes.
enum : int {
    LOGIN_RESULT_CONNECTED = 1,
    LOGIN_RESULT_EXIT = 2,
    LOGIN_RESULT_OFFLINE = 3,
};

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

// The ticker's titles as drawn, once on the bar and once on its right edge's border colour;
// each tick copies the visible window of them. Drawn again when the titles in reach, the
// panel's size or the colours change.
struct TickerStrip {
    TickerStrip() = default;
    TickerStrip(const TickerStrip&) = delete;
    TickerStrip& operator=(const TickerStrip&) = delete;
    ~TickerStrip() { Free(); }
    void Free(); // its contexts and bitmaps
    HDC ahDC[2] = {};         // the bar, the right edge
    HGDIOBJ ahOldBitmap[2] = {};
    int w = 0, h = 0, cx = 0; // the panel's size; the strip's width
    COLORREF crBack = 0, crBorder = 0, crText = 0;
    std::vector<std::string> titles; // drawn from x = w on, 30 pixels apart
    std::vector<int32_t> widths;
};

class TMFrame : public TForm, public TMainWindow {
public:
    TMFrame(TComponent* AOwner, TTerminal& terminal);
    ~TMFrame() override;

    // TMainWindow
    HWND Window() const override { return Handle(); }
    bool WindowShown() const override { return Visible(); }
    RECT WindowBounds() const override { return RECT {Left(), Top(), Left() + Width(), Top() + Height()}; }
    POINT ToWindowClient(POINT ptScreen) const override { return ScreenToClient(ptScreen); }
    TMultiViewMain* Page() const override { return m_pPage; }
    TForm* WindowForm() override { return this; }
    void MirrorSettings() override;
    void MirrorPeriod(int iCycle) override;
    int LineTool() const override { return m_nLineTool; }
    void SetLineTool(int iTool) override { m_nLineTool = iTool; }
    TLineToolPalette* LineToolBox() const override { return m_pLineToolBox; }
    void SetLineButtonDown(bool bDown) override;
    void ToggleLineButton() override;

    void WndProc(TMessage& Message) override;

    // Start-up and shut-down (MFrame.cpp).
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    // The drawing-tool palette kept in its place, the quote strip narrowed to the window, the
    // tool bar repainted.
    void FormResize(TObject* Sender);
    // A move keeps the palette in its place over the window as a resize does.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    void PlaceLineToolBox();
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
    ORDER_RESULT PlaceOrder(STKPTR stock, int iDirection, int iOffset, int iLots, double fPrice, int bConfirm) override;

    // Message hub (MFrameHub.cpp). The views' notices to the window (UM_FRAME_NOTIFY opens a
    // view or reloads the settings).
    void OnFrameNotify(WPARAM wParam, LPARAM lParam);
    // The context's notices the window subscribes to, after the context's own. A quote: the
    // index bar and the quote strip. Also the answers (OnInfoArrived), the connection notices
    // (OnClientClosed), the server's clock (OnServerTime, OnClockSet), its texts (OnServerText)
    // and the news flashes (OnNewsFlash).
    void OnQuote(LPARAM lParam);
    void BroadcastToViews(int iCode, STKPTR stock, int iParam, void* pData) override;
    void OnInfoArrived(WPARAM wParam, LPARAM lParam);
    // The page's panes of the view type that show the instrument, first to last.
    std::vector<TMultiViewChild*> PanesShowing(int16_t nType, STKPTR stock) const;
    // Every board of the page paints its rows again.
    void RepaintBoards();
    void ReinitialiseMarkets();
    // A market's name table was replaced: whatever holds its rows follows its instruments.
    void FollowNameTableMove(int iMarket);
    // The alarms and conditions changed behind their windows (rows moved, a reload): the open
    // ones list them as they now are.
    void ListAlarmsAgain();
    void OnClientClosed(WPARAM wParam, LPARAM lParam);
    void OnServerText();
    void OnNewsFlash(const NewsIndexRecord& record);
    void OnQuickOrder(WPARAM wSlot, LPARAM lLots);
    void OnServerTime(int iMinutes);
    void OnClockSet();
    void OnStyleChanged(LPARAM lKind);

    // Subscription (MFrameSubscribe.cpp).
    void UpdateSubscription(BYTE bIncremental);
    int HasMarketRight(int iMarket, int iClass) const { return m_Terminal.HasMarketRight(iMarket, iClass); }

    // Housekeeping (MFrameTimer.cpp).
    void Timer1Timer(TObject* Sender);
    void Reconnect();
    void C1Click(TObject* Sender);
    void AdvanceIndicator(int bCongested);
    void CheckNewTradingDay();
    void AfterConnected();
    // A view for the record: the linked panes show it, else it replaces the active pane's view.
    // False when no view took the record (its list reference stays with the caller).
    bool OpenViewFor(const VIEW_ATTR_12* pAttr);
    void OnLinkInstrument(LPARAM lSource);
    void OnBlockDeleted(WORD uBlockId);
    void RefreshNewsViews();

    // Status bar (MFrameStatusBar.cpp).
    void Panel2Draw(TObject* Sender, HDC hDC, RECT& rc);
    void Panel1Draw(TObject* Sender, HDC hDC, RECT& rc);
    void Panel2DblClick(TObject* Sender);
    // The index bar's texts and where they go; the bar widened when they need more room.
    void IndexBarTexts(IndexBarSide aSides[2]) const;
    int PlaceIndexBar(HDC hdc, int aaLeft[2][5]) const;
    void FitIndexBar();
    void Panel1DblClick(TObject* Sender);
    // The ticker item at x along the panel (each gap split half to each side), or null.
    NewsTickerItem* TickerItemAt(int x) const;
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
    // False when a setting could not be written.
    [[nodiscard]] bool SaveQuoteStripSettings();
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
    // menus (CreateMenus); JoinChartTools gives them their handlers.
    void JoinChartTools();
    void LineBtnClick(TObject* Sender);
    void LineClick(TObject* Sender);
    void Line28Click(TObject* Sender);
    void MenuItem128Click(TObject* Sender);
    // "坐标反转(&E)" opening: its items checked from the active K-line chart.
    void G1Click(TObject* Sender);
    void N81Click(TObject* Sender);
    void MenuItem117Click(TObject* Sender);
    void RefreshIndex(TObject* Sender);
    TMenuItem* LineItem(int iTool) const; // the drawing-tool item of a tool code, or null
    // Key filter and hint tip (KeyFilter.cpp): installed by the start-up once logged in.
    void FilterAppMessage(MSG& Msg, bool& Handled);
    void ShowHintTip(TObject* Sender);
    // Opens the keyboard wizard with the typed character and carries out the choice; false
    // when the character is to be passed on.
    bool OpenKeyboardWizard(const MSG& Msg);

    // Command dispatcher (CmdDispatch.cpp). Codes 1-82; anything else does nothing. False when
    // the command does nothing here: the page or the active pane is not of its kind.
    bool RunCommand(int8_t nCommand);
    // The active instrument as a tick chart (0) or a chart of a cycle code.
    void ShowPeriod(BYTE byCycle);
    // The board that shows the block (-1: none) as a tab, made in the active pane if need be.
    TMultiViewChild* ShowBlockInBoard(int iBlockId);
    // The instrument in the linked charts, and as a chart of the type in a linked pane or in
    // place of the active pane's view.
    void ShowLinkedChart(int16_t nType, STKPTR stock) override;
    // Menu captions and tool-button hints with the keys of the hot-key table, then the panes'.
    void RefreshHotkeyCaptions();

    // Toggles the information window of the active trend or K-line view.
    void ToolButton22Click(TObject* Sender);

    // Menus and tool bar (MFrameMenus.cpp): the fixed items, and the items made from the
    // market set, the blocks and the settings files once the start-up has them.
    void CreateMenus();
    void CreateToolBar();
    void BuildBlockMenu();
    void BuildColorMenu();
    void BuildZoneMenu();
    void BuildWebMenu();
    void BuildTradingMenu() override;
    void BuildUserBlockMenu() override;
    void NClick(TObject* Sender);
    void ToolBar1AdvancedCustomDraw(TToolBar* Sender, const RECT& ARect, TCustomDrawStage Stage, bool& DefaultDraw);
    void ToolBar1AdvancedCustomDrawButton(TToolBar* Sender, TToolButton* Button, TCustomDrawState State,
                                          TCustomDrawStage Stage, bool& DefaultDraw);

    // Main-window commands (MFrameCommands.cpp).
    void N1Click(TObject* Sender);
    void MenuItem143Click(TObject* Sender);
    void ToolButton1Click(TObject* Sender);
    void ToolButton2Click(TObject* Sender);
    void ToolButton3Click(TObject* Sender);
    void ToolButton6Click(TObject* Sender);
    void ToolButton7Click(TObject* Sender);
    void ToolButton15Click(TObject* Sender);
    void ToolButton17Click(TObject* Sender);
    void Panel4Resize(TObject* Sender);
    void MenuItem94Click(TObject* Sender);
    void T1Click(TObject* Sender);
    void N51Click(TObject* Sender);
    void MenuItem95Click(TObject* Sender);
    void MenuItem100Click(TObject* Sender);
    void MenuItem103Click(TObject* Sender);
    void N24Click(TObject* Sender);
    void N54Click(TObject* Sender);
    void N11Click(TObject* Sender);
    void N71Click(TObject* Sender);
    void MenuItem90Click(TObject* Sender);
    void MenuItem109Click(TObject* Sender);
    void N17Click(TObject* Sender);
    void N16Click(TObject* Sender);
    void N15Click(TObject* Sender);
    void TICK1Click(TObject* Sender);
    void N161Click(TObject* Sender);
    void N44Click(TObject* Sender);
    void N45Click(TObject* Sender);
    void N50Click(TObject* Sender);
    void MenuItem142Click(TObject* Sender);
    void N30Click(TObject* Sender);
    void SmartDealClick(TObject* Sender); // the conditional-order form
    void MenuItem144Click(TObject* Sender) override;
    void MenuItem145Click(TObject* Sender); // the active board's column editor
    void Y1Click(TObject* Sender);
    void N35Click(TObject* Sender);
    void N67Click(TObject* Sender);
    void N300Click(TObject* Sender);
    void O1Click(TObject* Sender);
    void S1Click(TObject* Sender) override;
    void L1Click(TObject* Sender);
    void N22Click(TObject* Sender);
    void N55Click(TObject* Sender);
    void N21Click(TObject* Sender);
    void MenuItem167Click(TObject* Sender);
    void N66Click(TObject* Sender);
    void N47Click(TObject* Sender);
    void F1Click(TObject* Sender);
    void ColorClick(TObject* Sender);
    void ReferZoneClick(TObject* Sender);
    void WebClick(TObject* Sender);
    void PeriodItemClick(TObject* Sender);
    // Shows or hides a group of tools: 0 the drawing tools and "分析", 2 the period buttons,
    // 3 "板块".
    void ShowChartTools(bool bVisible, int iGroup);
    // The tools follow the type of the view that became active.
    void FollowActiveView(int iViewType);
    // The tools follow the active view of the page held, once the window holds a new page:
    // its panes were made active before it was the window's page.
    void FollowActivePane();
    // Options for new windows (OptionsCommand.cpp).
    void O2Click(TObject* Sender);
    // Applies the theme of a colour item to everything that shows colours.
    void ApplyTheme(int iTheme);
    // Shows the active pane's instrument as a chart of the type (VIEW_TECH or VIEW_REND),
    // stepping through the list the pane came from or the board's rows.
    void ShowChartFromActive(int16_t nType);
    // The found or new view of the type for the active instrument (menu form: no stepping
    // list); null when there is no active pane.
    TMultiViewChild* ShowChartMenu(int16_t nType);
    // Starts trading program 0-3 ("..\CFG\TRADING.INI" [CONSIGN]); false when it was not
    // configured (nothing said), true when it was started or its failure said.
    bool StartTradingProgram(int iProgram);

    // Page commands and page menus (PageCommands.cpp).
    void BuildPageMenu(int iPage);
    // The number BuildPageMenu marks the page shown with: its list number, 0 for the default
    // page, -2 for a page not listed (a new one), -1 without a page.
    int ShownPageNumber() const;
    // The page list at the page label, beside its right edge.
    void Panel3Click(TObject* Sender);
    void OpenPageClick(TObject* Sender);
    void ToolButton4Click(TObject* Sender);
    void N10Click(TObject* Sender);
    void N12Click(TObject* Sender);
    void N19Click(TObject* Sender);
    void N53Click(TObject* Sender);
    void ToolButton23Click(TObject* Sender);
    // Next page, or the previous one with bBack (the tool button reads Shift).
    void CyclePage(bool bBack);
    // The save question for an unnamed page; false when the command stops.
    bool AskSaveUnnamedPage();
    // Swaps in a new page window opened in the mode.
    void ReplacePage(int iOpenMode);

    // Help and account commands of the menus (ChangeDiag.cpp, SysMsgDlg.cpp, AboutBox.cpp).
    void N73Click(TObject* Sender); // password change
    void N52Click(TObject* Sender); // system messages
    void N63Click(TObject* Sender); // the notice
    void N72Click(TObject* Sender); // about
    void MenuItem170Click(TObject* Sender); // user information

    // Tests and tools reach the components and members through client/shell/testing/MFrameAccess.h.
    friend struct TMFrameAccess;
    // The login's connection, run for the login dialog.
    friend int ConnectQuoteClient(TMFrame* pFrame, HWND hDlg, bool bSkipVersion, bool bDownload, bool bCachedInfo);

private:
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

    // Quote strip.
    TDrawGrid* DrawGrid1;
    TSplitter* Splitter1;
    TPopupMenu* PopupMenu3;
    TMenuItem* N34;  // "选择商品(&B)"
    TMenuItem* N110; // "1列(&1)"
    TMenuItem* N210; // "2列(&2)"
    TMenuItem* N310; // "3列(&3)"
    TMenuItem* N41;  // "关闭(&C)"

    // Menus and tool bar. Items of the menus built at start hang under N2, N8, N25, N33,
    // N49 and MenuItem142. The skinned menu bar draws MainMenu1.
    TMainMenu* MainMenu1;
    TPopupMenu* PopupMenu1; // tool bar and status bar
    TPopupMenu* PopupMenu2; // pages, at the page label
    TImageList* ImageList1;
    TImageList* ImageList2; // the order buttons of the quick-order strip
    TToolBar* ToolBar1;
    TToolButton *ToolButton1, *ToolButton2, *ToolButton3, *ToolButton4, *ToolButton5, *ToolButton14,
        *ToolButton9, *ToolButton6, *ToolButton7, *ToolButton15, *ToolButton23, *ToolButton22, *ToolButton12,
        *LineBtn, *ToolButton19, *ToolButton13, *ToolButton18, *ToolButton17, *ToolButton21, *ToolButton11,
        *ToolButton8;
    TToolButton* Cycle[14]; // Cycle1 .. Cycle14
    // 系统
    TMenuItem *N1, *C1, *Q1, *N24, *N54, *N11, *N71, *MenuItem90, *MenuItem109, *N4, *N5, *N6;
    // 页面
    TMenuItem *N9, *N10, *N12, *N19, *N53, *N58, *N59, *N57, *N8;
    // 板块, 图表
    TMenuItem *N2, *N13, *N14, *TICK1, *N15, *N16;
    // 分析
    TMenuItem *MenuItem117, *N65, *D1, *R1, *R2, *A1, *V1, *P1, *L2, *G1, *CtrlR1, *S2, *MenuItem127, *R3,
        *MenuItem118, *N39, *N40, *N42, *N43, *MenuItem128, *N81, *I1;
    TMenuItem *MenuItem119, *MenuItem120, *MenuItem121, *N23, *N27, *N28, *N31, *MenuItem122, *MenuItem123,
        *MenuItem124, *MenuItem125, *N1201, *N241, *N29;
    TMenuItem* LineItems[30]; // Line1 .. Line29 at their tool codes; [0] unused
    // 新闻, web, 手机行情, 交易
    TMenuItem *N18, *N26, *F101, *N161, *N44, *N45, *N52, *N25, *N50, *MenuItem142;
    // 工具
    TMenuItem *MenuItem143, *O2, *MenuItem144, *MenuItem145, *Y1, *N35, *N49, *N33, *N67, *N300, *N30, *S1, *L1,
        *N22, *N73, *N55, *N21;
    // 帮助
    TMenuItem *MenuItem166, *MenuItem167, *N66, *N47, *N63, *MenuItem170, *N64, *F1, *N72;

    // Members.
    TTerminal& m_Terminal;
    std::vector<int> m_aSubscriptions; // to the context's notices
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
    // Holds the countdown while a dialog of the user's is open: no silent attempt connects
    // under it and no question to reconnect comes over it; it goes on from where it was.
    class CCountdownHold {
    public:
        explicit CCountdownHold(int32_t& nCount) : m_nCount(nCount), m_nSaved(nCount) { nCount = -1; }
        ~CCountdownHold() { m_nCount = m_nSaved; }
        CCountdownHold(const CCountdownHold&) = delete;
        CCountdownHold& operator=(const CCountdownHold&) = delete;

    private:
        int32_t& m_nCount;
        int32_t m_nSaved;
    };
    // When the clients last logged in. A connection that then stays up a while earns the
    // silent attempts back; one that soon fails again spends them until the user is asked.
    DWORD m_dwConnectedAt = 0;
    COLORREF m_crSkinBackground;
    COLORREF m_crSkinHotBackground;
    COLORREF m_crSkinBorder;
    COLORREF m_crSkinCtrlBorder;
    NewsTickerItem* m_pTickerHead;
    int32_t m_nTickerOffset;
    TickerStrip m_TickerStrip;
    char m_szPageLabel[32] = {};
    int32_t m_nQuoteBlockId = -1;
    BlockRecord* m_pQuoteBlock = nullptr;
    TDataIO* m_pDataIO = nullptr;
    EQuickDeal m_QuickDeal;
    TMultiViewMain* m_pPage = nullptr;
    // Page items taken out of the page menus, freed at the next rebuild: the click of one of
    // them may be what rebuilds the menus.
    std::vector<TMenuItem*> m_aOldPageItems;
    EToolTip*& m_pToolTip; // the context's
    HWND m_hMessengerWnd;
    int32_t m_nLineTool;
    UserRights& m_UserRights; // the context's
    int32_t m_nServerMinutes;
    TBlockGroup* m_pGroupTable = nullptr;
    EMenuBar* m_pMenuBar = nullptr;
    TLineToolPalette* m_pLineToolBox = nullptr;
    // While the panes follow a new name table each shows its own instrument again: a pane's link
    // would hand the others an instrument already at its new row, to be moved once more.
    bool m_bFollowingNames = false;

    // Orders refused by PlaceOrder, for the log and the tests.
    int m_nOrdersRefused = 0;
};

extern TMFrame* MFrame;

// The main window's state before full screen.
extern int g_nSavedWindowState;
extern RECT g_rcSavedBounds; // left, top, width, height
extern LONG g_nSavedStyle;

// The page the keyboard wizard chose, opened by OpenPageClick without a menu item.
extern int g_nChosenPage;

// Menu captions from files and tables are cut to this many bytes, at a character.
constexpr size_t MENU_CAPTION_BYTES = 127;
std::string MenuCaption(std::string_view sGbk);

// Logs the request client in for the login dialog (GUI thread): 0 logged in, else the
// client's code (1 to 4) or 3 for a failure of its own; reports to hDlg.
int ConnectQuoteClient(TMFrame* pFrame, HWND hDlg, bool bSkipVersion, bool bDownload, bool bCachedInfo);
