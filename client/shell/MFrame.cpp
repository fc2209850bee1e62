/*
 * Builds the main window and carries it from start-up through login, first show and resizing to
 * shut-down. The constructor makes the controls and joins the terminal's notices; FormCreate then
 * loads the lists, runs the login and, only if that passes, connects the live client and restores
 * the user's settings. FormShow opens the page, FormCloseQuery decides whether the window may go,
 * and FormClose saves and tears down in a fixed order. The connection clients are globals shared
 * with the rest of the program, so they are replaced and removed through the small helpers here.
 * m_bExiting marks a start that failed or was given up: it suppresses the page and the exit
 * question. Orders from the window pass through PlaceOrder to the registered desk.
 */
#include "client/shell/MFrame.h"

#include "client/shell/Alarm.h"
#include "client/shell/ChangeDiag.h"
#include "client/shell/ChartPanes.h"
#include "client/shell/ClientRight.h"
#include "client/shell/MenuBar.h"
#include "client/shell/MultiView.h"
#include "client/shell/PageFile.h"
#include "client/shell/PageList.h"
#include "client/shell/QuoteStrip.h"
#include "client/shell/Registry.h"
#include "client/shell/SysMsgDlg.h"
#include "client/shell/ViewServices.h"
#include "dio/BlockGroup.h"
#include "dio/DataIO.h"
#include "dio/NewsIndex.h"
#include "dio/NormalClnt.h"
#include "dio/RealDataClnt.h"
#include "dio/ServerSettings.h"
#include "dio/StockRef.h"
#include "dio/UtilData.h"
#include "include/EToolTip.h"
#include "mqindex/MqIndexAgentLink.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"
#include "platform/forms/Desktop.h"
#include "platform/win/Display.h"
#include "platform/win/MsgBox.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

TMFrame* MFrame = nullptr;
// The private temporary folder made at start-up.
static std::string s_sPrivateTemp;

namespace {

CMqIndexAgentLink g_AgentLink;

std::string UserSettingIni()
{
    return std::string(g_szUserPath) + "SETTING.INI";
}

// The request client of the connection, known to the market store as its history client.
void SetRequestClient(TNormalClnt* pClient)
{
    // Both globals name the same client and change together; setting one alone would leave the
    // other pointing at a deleted object.
    g_pNormalClnt = pClient;
    g_pHistoryClient = pClient;
}

void DeleteRequestClient()
{
    // The globals are emptied before the delete, so that code running during the client's
    // destruction finds no client rather than a half-destroyed one.
    TNormalClnt* pClient = g_pNormalClnt;
    SetRequestClient(nullptr);
    delete pClient;
}

void DeleteRealTimeClient()
{
    // Same order as for the request client: the global goes first, then the object.
    TRealDataClnt* pClient = g_pRealDataClnt;
    g_pRealDataClnt = nullptr;
    delete pClient;
}

// The least size of the restored window (WM_GETMINMAXINFO once restored).
constexpr int64_t MIN_RESTORED_WIDTH = 250, MIN_RESTORED_HEIGHT = 275;

// The part of a saved placement that lies on the screens; false when none of it does, or too
// little to hold the restored window, which would grow off the screens.
bool FitToScreens(int* px, int* py, int* pw, int* ph)
{
    // The virtual screen can start at negative coordinates when a monitor stands left of or above
    // the main one. The sums are done in 64 bits because the saved numbers come from a file and
    // could overflow an int. With one 1920-wide screen, a saved x of 1500 and width of 800 is cut
    // to 420 and kept; an x of 1800 and width of 400 leaves 120, below 250, and is refused. On
    // refusal the caller's values stay untouched.
    const int64_t xScreen = GetSystemMetrics(SM_XVIRTUALSCREEN), yScreen = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int64_t xLeft = std::max<int64_t>(*px, xScreen), yTop = std::max<int64_t>(*py, yScreen);
    const int64_t xRight = std::min<int64_t>(int64_t(*px) + *pw, xScreen + GetSystemMetrics(SM_CXVIRTUALSCREEN));
    const int64_t yBottom = std::min<int64_t>(int64_t(*py) + *ph, yScreen + GetSystemMetrics(SM_CYVIRTUALSCREEN));
    if (xRight - xLeft < MIN_RESTORED_WIDTH || yBottom - yTop < MIN_RESTORED_HEIGHT)
        return false;
    *px = int(xLeft);
    *py = int(yTop);
    *pw = int(xRight - xLeft);
    *ph = int(yBottom - yTop);
    return true;
}

} // namespace

TMFrame::TMFrame(TComponent* AOwner, TTerminal& terminal)
    : TForm(AOwner)
    , m_Terminal(terminal)
    , m_QuickDeal(UM_QUICK_ORDER, nullptr, 38, 13)
    , m_pToolTip(terminal.m_pToolTip)
    , m_UserRights(terminal.Rights)
{
    MFrame = this;
    m_Terminal.SetMain(this);
    // The handlers capture this window, so the returned ids are kept and the destructor
    // unsubscribes each one; a notice after that would otherwise call into a deleted window.
    m_aSubscriptions = {
        m_Terminal.Subscribe(NOTICE_QUOTE, [this](WPARAM, LPARAM lParam) { OnQuote(lParam); }),
        m_Terminal.Subscribe(NOTICE_ANSWER, [this](WPARAM wParam, LPARAM lParam) { OnInfoArrived(wParam, lParam); }),
        m_Terminal.Subscribe(NOTICE_CONNECTION, [this](WPARAM wParam, LPARAM lParam) { OnClientClosed(wParam, lParam); }),
        m_Terminal.Subscribe(NOTICE_SERVER_TIME, [this](WPARAM, LPARAM lParam) { OnServerTime(int(lParam)); }),
        m_Terminal.Subscribe(NOTICE_CLOCK_SET, [this](WPARAM, LPARAM) { OnClockSet(); }),
        m_Terminal.Subscribe(NOTICE_SERVER_TEXT, [this](WPARAM, LPARAM) { OnServerText(); }),
        m_Terminal.Subscribe(NOTICE_NEWS_FLASH,
                             [this](WPARAM, LPARAM lParam) { OnNewsFlash(*reinterpret_cast<const NewsIndexRecord*>(lParam)); }),
    };
    // The destructor clears this global only if it still holds this window's handle.
    g_hMainFrame = Handle();
    SetBorderStyle(bsNone);
    SetCaption("Telvaro");
    SetColor(clBtnShadow);
    Font()->SetName(GBK("宋体"));
    Font()->SetHeight(-12);
    SetBounds(0, 0, 1024, 700);

    Timer1 = new TTimer(this);
    // Stays off until FormCreate has passed the login, so no tick meets a window without its data.
    Timer1->SetEnabled(false);
    Timer1->SetInterval(1000);
    Timer1->OnTimer = [this](TObject* Sender) { Timer1Timer(Sender); };
    // The ticker's timer runs while the ticker holds titles.
    Timer2 = new TTimer(this);
    Timer2->SetEnabled(false);
    Timer2->SetInterval(30);
    Timer2->OnTimer = [this](TObject* Sender) { Timer2Timer(Sender); };

    Panel9 = new TPanel(this);
    Panel9->SetAlign(alTop);
    Panel9->SetHeight(25);
    Panel9->SetBevelOuter(bvNone);
    Panel9->OnResize = [this](TObject* Sender) { Panel9Resize(Sender); };
    CreateToolBar();
    Panel4 = new TPanel(this);
    Panel4->SetAlign(alTop);
    Panel4->SetHeight(21);
    Panel4->SetBevelOuter(bvNone);
    Panel4->SetVisible(false);
    Panel4->OnResize = [this](TObject* Sender) { Panel4Resize(Sender); };
    ImageList2 = MakeQuickDealPictures(this);
    m_QuickDeal.m_pImages = ImageList2;

    StatusBar = new TPanel(this);
    StatusBar->SetAlign(alBottom);
    StatusBar->SetHeight(15);
    StatusBar->SetBevelOuter(bvNone);
    StatusBar->Font()->SetName("Arial");
    StatusBar->Font()->SetHeight(-13);
    StatusBar->Font()->SetColor(clBlue);
    // Makes one owner-drawn field of the status bar. The drawing method is passed as a member
    // pointer and bound to this window, so the fields share one maker and differ only in side,
    // width and painter.
    auto makePanel = [this](TAlign eAlign, int iWidth, void (TMFrame::*pfnDraw)(TObject*, HDC, RECT&)) {
        auto* pPanel = new TOwnerDrawPanel(StatusBar);
        pPanel->SetBounds(0, 0, iWidth, 15);
        pPanel->SetAlign(eAlign);
        pPanel->OnDraw = [this, pfnDraw](TObject* Sender, HDC hDC, RECT& rc) { (this->*pfnDraw)(Sender, hDC, rc); };
        return pPanel;
    };
    Panel2 = makePanel(alLeft, 369, &TMFrame::Panel2Draw);
    Panel6 = makePanel(alRight, 36, &TMFrame::Panel6Draw);
    Panel5 = makePanel(alRight, 73, &TMFrame::Panel5Draw);
    Panel5->SetHint(GBK("未联机"));
    Panel5->SetShowHint(true);
    Panel3 = makePanel(alRight, 82, &TMFrame::Panel3Draw);
    Panel1 = makePanel(alClient, 100, &TMFrame::Panel1Draw);
    Panel2->OnDblClick = [this](TObject* Sender) { Panel2DblClick(Sender); };
    Panel1->OnDblClick = [this](TObject* Sender) { Panel1DblClick(Sender); };

    ClientArea = new TPanel(this);
    ClientArea->SetAlign(alClient);
    ClientArea->SetBevelOuter(bvNone);
    ClientArea->SetColor(clBtnShadow);

    auto makeItem = [this](const char* szCaption) {
        auto* pItem = new TMenuItem(this);
        pItem->SetCaption(GBK(szCaption));
        return pItem;
    };
    O1 = makeItem("预警开关(&O)");
    T1 = makeItem("闪电图优先(&T)");
    MenuItem94 = makeItem("走势图优先(&M)");
    N51 = makeItem("报价网格(&G)");
    MenuItem100 = makeItem("工具栏(&T)");
    MenuItem103 = makeItem("状态栏(&S)");
    N17 = makeItem("自动保存页面(&A)");
    MenuItem95 = makeItem("全屏显示(&F)");
    CreateMenus();
    m_pMenuBar = new EMenuBar(MainMenu1);
    CreateQuoteStrip();
    JoinQuoteStrip();
    JoinChartTools();
    MirrorSettings();

    m_nServerMinutes = 0;
    // 0xFFFFFFFF means that the index has no row; FindIndexRows uses the same mark.
    m_nShIndexRow = m_nSzIndexRow = 0xFFFFFFFF;
    m_uShPrevClose = m_uShLastPrice = m_uSzPrevClose = m_uSzLastPrice = 0;
    m_fShAmount = m_fSzAmount = 0;
    m_bExiting = 0;
    m_pTickerHead = nullptr;
    m_nTickerOffset = 0;
    m_nLineTool = -1;
    m_hMessengerWnd = nullptr;
    // The account starts blank; RunLoginDialog copies the name and password in once the dialog has
    // closed.
    std::memset(&m_UserRights, 0, sizeof m_UserRights);
    m_nReconnectCount = -1;

    const char* szSkin = ".\\skin\\default\\skin.ini";
    // The path is relative to the current folder. Where the file or a key is lacking, the number
    // given here is the colour used.
    m_crSkinBackground = COLORREF(GetPrivateProfileInt("Color", "Background", 0xFFFFFF, szSkin));
    m_crSkinHotBackground = COLORREF(GetPrivateProfileInt("Color", "HotBackground", 13041111, szSkin));
    m_crSkinBorder = COLORREF(GetPrivateProfileInt("Color", "Border", 12566463, szSkin));
    m_crSkinCtrlBorder = COLORREF(GetPrivateProfileInt("Color", "CtrlBorder", 0, szSkin));

    RefreshHotkeyCaptions();

    // The form's own events are hooked last, so that sizing and showing during construction cannot
    // reach handlers that need controls not made yet.
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnShow = [this](TObject* Sender) { FormShow(Sender); };
    OnCloseQuery = [this](TObject* Sender, bool& CanClose) { FormCloseQuery(Sender, CanClose); };
    OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
    OnResize = [this](TObject* Sender) { FormResize(Sender); };
}

void TMFrame::PlaceLineToolBox()
{
    // The constructor sizes the window before the palette exists, so the pointer is tested on each
    // call.
    if (m_pLineToolBox)
        m_pLineToolBox->PlaceOver(this);
}

void TMFrame::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    // The base call must come first: the palette is placed from the frame's client width, which
    // has to be the new one.
    TForm::SetBounds(ALeft, ATop, AWidth, AHeight);
    PlaceLineToolBox();
}

void TMFrame::FormResize(TObject*)
{
    PlaceLineToolBox();
    if (DrawGrid1 && DrawGrid1->Visible()) {
        // Columns are only taken away here, never added. With a width of 1000 and columns of 100,
        // nine columns need 900 of the 850 left, so 8 remain. The lower limits of 1 prevent a
        // division by zero and a strip without columns.
        const int iColWidth = std::max(1, DrawGrid1->DefaultColWidth());
        if (iColWidth * DrawGrid1->ColCount() > Width() - 150)
            DrawGrid1->SetColCount(std::max(1, (Width() - 150) / iColWidth));
        ResizeQuoteStrip(1);
        UpdateSubscription(1);
        DrawGrid1->Invalidate();
    }
    if (ToolBar1)
        ToolBar1->Invalidate();
}

TMFrame::~TMFrame()
{
    // The alarm windows live as long as the main window.
    if (Parts().m_pfnDestroyWindows)
        Parts().m_pfnDestroyWindows(m_Terminal);
    delete g_pPlainAlarmWin;
    g_pPlainAlarmWin = nullptr;
    delete g_pPlainAlarmList;
    g_pPlainAlarmList = nullptr;
    // A window that never went through its close still owns the ticker's items.
    FreeTicker();
    // The filter outlives the shut-down but not the window.
    if (Application && m_bLoggedIn) {
        // Both handlers capture this window. They were hooked only after a passed login, so only
        // then are they this window's to remove.
        Application->OnMessage = nullptr;
        Application->OnHint = nullptr;
    }
    m_QuickDeal.DestroyWindow();
    delete m_pMenuBar;
    m_pMenuBar = nullptr;
    ReleaseQuoteStripFonts();
    m_Terminal.FreeToolTip();
    for (int iId : m_aSubscriptions)
        m_Terminal.Unsubscribe(iId);
    // Each global is cleared only while it still names this window, so a successor that has
    // already registered itself keeps its place.
    if (m_Terminal.Main() == this)
        m_Terminal.SetMain(nullptr);
    if (MFrame == this)
        MFrame = nullptr;
    if (g_hMainFrame == Handle())
        g_hMainFrame = nullptr;
    // The path is emptied along with the folder, so that nothing goes on to name files in a folder
    // that no longer exists.
    if (!s_sPrivateTemp.empty()) {
        RemoveFolderTree(s_sPrivateTemp.c_str());
        s_sPrivateTemp.clear();
        g_szTempPath[0] = 0;
    }
}

// Runs the start in order: lists and the temporary folder, the login, then everything that needs
// an account or market data. A failed login returns early with the closing message already posted,
// and the later parts are never made.
void TMFrame::FormCreate(TObject*)
{
    g_pMqIndexDataLink = &g_AgentLink;
    g_IndexManager.LoadIndexFiles();
    LoadPageList();
    g_NewsIndex.Load();

    // Ranking answers pass through files there: a folder of this user's own, never the shared
    // one, gone when the window goes.
    if (!s_sPrivateTemp.empty())
        RemoveFolderTree(s_sPrivateTemp.c_str());
    s_sPrivateTemp = MakePrivateTempFolder("telvaro-");
    // A path this long leaves little room for file names under the 260 characters of MAX_PATH. The
    // folder is removed again and the temporary path stays empty.
    if (s_sPrivateTemp.size() > 240) {
        RemoveFolderTree(s_sPrivateTemp.c_str());
        s_sPrivateTemp.clear();
    }
    std::snprintf(g_szTempPath, sizeof g_szTempPath, "%s", s_sPrivateTemp.c_str());

    char szTitle1[8] = {};
    // The size of 6 admits five characters and the terminator. The buffer starts zeroed, so a
    // shorter title such as "AB" gives "A", "B" and three empty letters.
    GetPrivateProfileString("AppTitle", "Title1", "", szTitle1, 6, "..\\cfg\\Setting.ini");
    for (int i = 0; i < 5; i++) {
        m_szTitleLetters[i][0] = szTitle1[i];
        m_szTitleLetters[i][1] = 0;
    }
    m_bCycleQuotes = 0;

    // A starting value for the time before the user's own settings are loaded, further down.
    // MirrorSettings follows each change so that what mirrors the settings does not lag behind.
    m_Terminal.Settings.bTrendFirst = true;
    MirrorSettings();
    SetWindowState(wsMaximized);
    LoadTimerPeriods();
    if (!g_pSmartKB)
        g_pSmartKB = MakeSmartKB(this);
    m_pPage = nullptr;

    // On failure m_bLoggedIn stays 0, which later keeps FormClose from writing over the user's
    // saved settings with values that were never loaded.
    if (!RunLoginDialog(0))
        return;
    m_bLoggedIn = 1;
    if (Application) {
        Application->OnMessage = [this](MSG& Msg, bool& Handled) { FilterAppMessage(Msg, Handled); };
        Application->OnHint = [this](TObject* Sender) { ShowHintTip(Sender); };
    }
    m_pGroupTable = new TBlockGroup;
    BuildTradingMenu();
    BuildBlockMenu();
    ShowChartTools(false, 0);
    ShowChartTools(false, 2);
    ShowChartTools(false, 3);
    BuildPageMenu(-1);
    Timer1->SetEnabled(true);

    // There is no live client when browsing offline, so this whole step is skipped. A result of 1
    // is success; then the old quotes of every class in each loaded market are cleared, so that
    // what is shown next comes from the new connection.
    if (g_pRealDataClnt) {
        if (g_pRealDataClnt->ConnectAndLogin() == 1) {
            m_nReconnectCount = 12;
            m_dwConnectedAt = GetTickCount();
            for (int m = 0; m < g_nMarketCount; m++) {
                TMarketData* pMarket = g_apMarkets[m];
                for (int c = 0; pMarket && c < pMarket->m_sInfo.m_wClassCount; c++) {
                    pMarket->ClearRealData(c);
                    pMarket->ClearSnapshotRows(c);
                }
            }
        } else {
            MessageBox(Handle(), GBK("连接服务器失败，无法取得即时数据。  "), GBK("网络错误"),
                       MB_OK | MB_ICONERROR | MB_TOPMOST);
            // Without this the global would keep a client that never connected, and tests for a
            // live client would pass.
            DeleteRealTimeClient();
        }
    }

    BuildColorMenu();
    BuildZoneMenu();

    // f points into this string, which therefore has to live, unchanged, until the last use of f
    // at the end of the method.
    std::string sSettings = UserSettingIni();
    const char* f = sSettings.c_str();
    m_Terminal.Settings.Load(f);
    MirrorSettings();
    StatusBar->SetVisible(m_Terminal.Settings.bStatusBar);
    ToolBar1->SetVisible(m_Terminal.Settings.bToolBar);
    BuildWebMenu();

    LoadQuoteStripSettings();
    char szCaption[512] = {};
    GetPrivateProfileString("PARAMETER", "Caption", "", szCaption, sizeof szCaption, "..\\CFG\\SETTING.INI");
    if (szCaption[0])
        m_pMenuBar->SetCaption(szCaption);
    CreateMenuBarWindow();
    m_QuickDeal.Create(0, WS_CHILD | WS_VISIBLE, 0, 0, Panel4->ClientWidth(), Panel4->ClientHeight(), Panel4->Handle());
    // The saved state is put on the button first, then its click handler is run by hand to carry
    // it out, just as after a real click.
    ToolButton17->SetDown(GetPrivateProfileInt("Parameter", "Directbysell", 0, f) != 0);
    ToolButton17Click(nullptr);

    if (!g_pAlarm)
        g_pAlarm = CreateAlarm(m_Terminal);
    FindIndexRows();
    if (g_pNormalClnt) {
        // Marked as pending before the request leaves, so that the answer cannot come in ahead of
        // the mark.
        g_NewsIndex.m_bListPending = 1;
        g_pNormalClnt->RequestNewsList(0, 0);
    }
    g_pSmartDealTriggeredDlg = Parts().m_pfnMakeTriggeredDeals ? Parts().m_pfnMakeTriggeredDeals(this)
                                                               : new TSmartDealTriggeredDlg(this);

    char szUserWeb[512] = {};
    GetPrivateProfileString("UserInfo", "UserWeb", "", szUserWeb, sizeof szUserWeb, "..\\cfg\\usersetting.ini");
    if (szUserWeb[0])
        OpenUrl(szUserWeb);

    char szPos[64] = {};
    GetPrivateProfileString("Parameter", "WndPos", "", szPos, sizeof szPos, f);
    // The text is state, left, top, width and height, as FormClose writes it: state 1 is full
    // screen, 2 maximised, 0 neither. "0,100,50,1200,800" restores the window to that rectangle if
    // the screens hold it, while a text starting with 1 or 2 keeps it maximised.
    int iState = 0, x = 0, y = 0, w = 0, h = 0;
    // A placement off every screen, or with only a sliver on one, keeps the window maximised,
    // as none does.
    if (szPos[0] && szPos[0] != '1' && szPos[0] != '2'
        && std::sscanf(szPos, "%d,%d,%d,%d,%d", &iState, &x, &y, &w, &h) == 5 && w > 0 && h > 0
        && FitToScreens(&x, &y, &w, &h)) {
        // Sent, not posted, so it goes straight to the window and past the application's message
        // filter. The filter is what adds the sizing border for a queued restore, so the border is
        // added by hand on the next line. The bounds come last because they are meant for the
        // restored window.
        SendMessage(Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
        SetWindowLong(Handle(), GWL_STYLE, GetWindowLong(Handle(), GWL_STYLE) | WS_THICKFRAME);
        SetBounds(x, y, w, h);
    }
}

void TMFrame::LoadTimerPeriods()
{
    const char* f = "..\\CFG\\SETTING.INI";
    g_nSortTime = GetPrivateProfileInt("Parameter", "SortTime", 30, f);
    g_nPageTime = GetPrivateProfileInt("Parameter", "PageTime", 15, f);
    g_nRefreshTime = GetPrivateProfileInt("Parameter", "RefreshTime", 30, f);
}

void TMFrame::FindIndexRows()
{
    // Each entry points at the members it fills, so both indexes go through one loop and a further
    // one needs only a line here.
    struct INDEXROW {
        const char* szCode;
        WORD wMarket;
        uint32_t* pRow;
        uint32_t* pPrevClose;
        uint32_t* pLast;
        float* pAmount;
    } aRows[] = {
        {"000001", 0, &m_nShIndexRow, &m_uShPrevClose, &m_uShLastPrice, &m_fShAmount},
        {"399001", 1, &m_nSzIndexRow, &m_uSzPrevClose, &m_uSzLastPrice, &m_fSzAmount},
    };
    for (INDEXROW& r : aRows) {
        // A code the table lacks leaves no row: the bar must not show what sits at the old one.
        *r.pRow = 0xFFFFFFFF;
        *r.pPrevClose = *r.pLast = 0;
        *r.pAmount = 0.0f;
        // A local copy, because the lookup takes the market by pointer and may change it; that is
        // why it is checked again before it indexes the market array.
        WORD wMarket = r.wMarket;
        const NameTableRow* pRow = FindNameRowByCode(r.szCode, &wMarket, false);
        if (!pRow || wMarket >= MAX_MARKETS || !g_apMarkets[wMarket])
            continue;
        TMarketData* pMarket = g_apMarkets[wMarket];
        // The row number is the distance from the start of the market's name table. Held unsigned,
        // a pointer before the table becomes a huge number and fails the bound test together with
        // one past the end.
        uint32_t uRow = uint32_t(pRow - pMarket->m_pNameTable);
        if (uRow >= pMarket->m_uStockCount)
            continue;
        *r.pRow = uRow;
        // Takes over the current figures at once, so that the bar need not wait for the next
        // quote.
        const RealDataRecord& real = pMarket->m_pRealData[uRow];
        *r.pPrevClose = real.m_uPrevClose;
        *r.pLast = real.m_uLast;
        *r.pAmount = real.m_fAmount;
    }
    Panel2->Invalidate();
}

// Returns 1 to go on and 0 to stop. At the first login 0 comes with m_bExiting set and a close
// posted; on a reconnection it can simply mean that the user cancelled, and the window stays.
int TMFrame::RunLoginDialog(BYTE bReconnect)
{
    // Declared outside the block so that the dialog and the modal flag are gone before the message
    // boxes below appear.
    int iResult;
    {
        TClientRight dialog(this, bReconnect != 0);
        if (bReconnect) {
            dialog.Button3->SetEnabled(false);
            dialog.Button2->SetCaption(GBK("取      消"));
        }
        CModalFlag guard(1);
        iResult = dialog.ShowModal();
        // The account as the dialog last saw it: typed for the connect or read from the user's
        // copy, which holds no password the user chose not to save.
        std::memcpy(m_UserRights.m_szUserName, dialog.m_szUserName, sizeof m_UserRights.m_szUserName);
        // The length copied is that of the destination, so the dialog's buffers must be at least
        // as large as those of the account.
        std::memcpy(m_UserRights.m_szPassword, dialog.m_szPassword, sizeof m_UserRights.m_szPassword);
    }

    if (iResult == LOGIN_RESULT_EXIT) {
        // The close is posted rather than sent: FormCreate is still running further up the stack
        // and has to return first. m_bExiting then lets FormCloseQuery pass without asking.
        if (!bReconnect) {
            m_bExiting = 1;
            PostMessage(Handle(), WM_CLOSE, 0, 0);
        }
        return 0;
    }
    // Offline browsing still needs the stored data, so the data layer is built here, without a
    // dialog to report to. One that already exists is kept.
    if (iResult == LOGIN_RESULT_OFFLINE) {
        MessageBox(Handle(), GBK("脱机浏览时不会显示即时数据。  "), GBK("警告"), MB_OK | MB_ICONWARNING | MB_TOPMOST);
        if (!m_pDataIO)
            m_pDataIO = new TDataIO(nullptr);
        if (g_nDataError != 0) {
            MessageBox(Handle(), GBK("初始化数据失败。  "), GBK("提示"), MB_OK | MB_ICONERROR | MB_TOPMOST);
            m_bExiting = 1;
            PostMessage(Handle(), WM_CLOSE, 0, 0);
            return 0;
        }
    }
    // The data layer could not start after the dialog: the window is closing.
    return m_bExiting ? 0 : 1;
}

// Opens the request connection for the login dialog: log in, check the version, have the dialog
// update its markets, fetch the configuration files. Returns 0 on success, the client's own code
// when the login fails and 3 for lack of memory or a connection lost later. After any failure no
// request client is left, so callers may test g_pNormalClnt.
int ConnectQuoteClient(TMFrame* pFrame, HWND hDlg, bool bSkipVersion, bool bDownload, bool bCachedInfo)
{
    const UINT uBox = MB_OK | MB_ICONERROR | MB_TOPMOST;
    DeleteRequestClient();
    auto* pClient = new (std::nothrow) TNormalClnt;
    if (!pClient) {
        MessageBox(pFrame->Handle(), GBK("内存不足，无法连接服务器。  "), GBK("错误"), uBox);
        return 3;
    }
    pClient->m_pRights = &pFrame->m_UserRights;
    // Registered before the login, so that each failure below can remove it through
    // DeleteRequestClient and both globals stay in step.
    SetRequestClient(pClient);
    int r = pClient->ConnectAndLoginHistory(hDlg, bCachedInfo);
    if (r != 0) {
        SendMessage(hDlg, UM_LOGIN_ERROR, 0, r);
        // Codes 1 and 2 get no box here; the dialog has just received the code in lParam. For
        // other codes the client's text is shown, if it has one. This must precede the delete, as
        // the text belongs to the client.
        if (r != 1 && r != 2 && pClient->m_szText[0])
            MessageBox(pFrame->Handle(), pClient->m_szText, GBK("错误"), uBox);
        DeleteRequestClient();
        return r;
    }
    if (!bSkipVersion && pClient->CheckVersion(hDlg) != 0) {
        DeleteRequestClient();
        SendMessage(hDlg, UM_LOGIN_ERROR, 0, 0);
        MessageBox(pFrame->Handle(), GBK("网络故障，与服务器的连接已断开。  "), GBK("登录提示"), uBox);
        return 3;
    }
    SendMessage(hDlg, UM_LOGIN_UPDATE_MARKETS, 0, 0);
    if (bDownload && pClient->DownloadConfigFiles() != 0) {
        DeleteRequestClient();
        SendMessage(hDlg, UM_LOGIN_ERROR, 0, 0);
        MessageBox(pFrame->Handle(), GBK("网络故障，与服务器的连接已断开。  "), GBK("登录提示"), uBox);
        return 3;
    }
    return 0;
}

// Only a first login builds the data; a reconnection goes on with what is loaded. Success is read
// from g_nDataError, since a constructor has no result to return.
bool TMFrame::BuildDataLayer(HWND hDlg, bool bReconnect)
{
    if (bReconnect)
        return true;
    m_pDataIO = new TDataIO(hDlg);
    return g_nDataError == 0;
}

void TMFrame::StartDataLayer(bool bReconnect, bool bBuilt)
{
    // Setting m_bExiting here is what makes RunLoginDialog return 0 even though the dialog itself
    // ended well.
    if (!bReconnect && (!bBuilt || !g_pNormalClnt)) {
        MessageBox(Handle(), GBK("初始化数据失败。  "), GBK("提示"), MB_OK | MB_ICONERROR | MB_TOPMOST);
        m_bExiting = 1;
        PostMessage(Handle(), WM_CLOSE, 0, 0);
        return;
    }
    DeleteRealTimeClient();
    // The live client is only created here, not connected; at the start FormCreate connects it
    // after the login has returned. When memory runs out the global is left null, and the program
    // goes on without live quotes.
    auto* pLive = new (std::nothrow) TRealDataClnt;
    if (!pLive)
        MessageBox(Handle(), GBK("内存不足，无法取得即时数据。  "), GBK("提示"), MB_OK | MB_ICONERROR | MB_TOPMOST);
    else
        pLive->m_pRights = &m_UserRights;
    g_pRealDataClnt = pLive;
    // Losing the request connection at this point drops that client alone; the live client just
    // made is kept.
    if (g_pNormalClnt && !g_pNormalClnt->EnableAsync()) {
        DeleteRequestClient();
        MessageBox(Handle(), GBK("网络故障，与服务器的连接已断开。  "), GBK("网络错误"), MB_OK | MB_ICONERROR | MB_TOPMOST);
    }
}

void TMFrame::FormShow(TObject*)
{
    // The form can be shown more than once, but the page is opened only the first time, and not at
    // all when the window is about to close.
    if (m_bExiting || m_pPage)
        return;
    m_pPage = new TMultiViewMain(ClientArea, m_Terminal, PAGE_OPEN_LAST, nullptr);
    FollowActivePane();
    // The menus built at the start marked the page the last-page file names, which may not
    // have been readable: they mark the page shown.
    BuildPageMenu(ShownPageNumber());
    // Posted, so that what follows the first show runs after the showing itself has finished.
    PostMessage(Handle(), UM_FRAME_SHOWN, 0, 0);
}

void TMFrame::FormCloseQuery(TObject*, bool& CanClose)
{
    if (m_bExiting) {
        CanClose = true;
        return;
    }
    // The user is leaving: no reconnection, silent or asked for, comes under or over the
    // question or the naming of the page.
    const CCountdownHold hold(m_nReconnectCount);
    // No hot key under the questions: the quit key would close the window and free the page
    // that a Yes goes on to save.
    const CModalFlag modal(1);
    // Without a page (closed before the first show) only the exit question.
    const std::string sPath = m_pPage ? m_pPage->m_strPath : std::string();
    if (m_pPage && (sPath.empty() || sPath == "Default" || GbkStrICmp(sPath.c_str(), "..\\Cfg\\Default.ppg") == 0)) {
        // Cancel is the default button. No leaves without saving, Yes goes on to name the page,
        // and Cancel or closing the box keeps the window open.
        int iAnswer = MessageBox(Handle(), GBK("对默认页面所作的修改不会被保存，是否另存当前页面？  "), GBK("确认"),
                                 MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3 | MB_TOPMOST);
        if (iAnswer == IDNO) {
            CanClose = true;
        } else if (iAnswer == IDYES) {
            CanClose = false;
            // A page with a pane that has no content yet cannot be saved, so the first one found
            // ends the attempt with CanClose already false.
            for (auto it = m_pPage->m_Panes.rbegin(); it != m_pPage->m_Panes.rend(); ++it) {
                if ((*it)->m_Attr.m_nType == VIEW_NONE) {
                    MessageBox(Handle(), GBK("请先指定空白窗口的内容。  "), GBK("提示"),
                               MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
                    return;
                }
            }
            // The user has chosen to leave: the window closes when the page was written or
            // the naming was cancelled; a named page that could not be written (the user was
            // told) keeps it open, so that the page is not lost with it.
            bool bRefused = false;
            m_pPage->SavePage(PAGE_SAVE_AS, &bRefused);
            CanClose = !bRefused;
        } else {
            CanClose = false;
        }
        return;
    }
    CanClose = MessageBox(Handle(), GBK("退出金融投资分析系统？  "), GBK("确认"),
                          MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TOPMOST) == IDYES;
}

// Shuts down in order: first whatever could start new work, then the user's files, then the
// windows and pages, and the data they draw on last. The message box in the middle runs messages,
// so timers and connections must already be stopped by then.
void TMFrame::FormClose(TObject*, TCloseAction&)
{
    // A password change under way ends within its client's time limits.
    WaitForPasswordChange();
    // ShowHintTip makes a new tip whenever there is none, so it is unhooked before the tip is
    // freed below.
    if (Application)
        Application->OnHint = nullptr;
    delete g_pSysMsgDlg;
    delete g_pQQMsgDlg;
    FreeTicker();
    // The reconnect count and the timer are stopped before the clients are deleted, so that no
    // tick can work with them or bring them back.
    m_nReconnectCount = -1;
    Timer1->SetEnabled(false);
    DeleteRequestClient();
    DeleteRealTimeClient();
    EndSessionAccount();
    delete g_pSmartKB;
    g_pSmartKB = nullptr;

    // Files that could not be written, told once at the end.
    std::vector<std::string> aUnsaved;
    // A start that never passed the login leaves the user's saved choices alone.
    if (m_bLoggedIn) {
        std::string sSettings = UserSettingIni();
        const char* f = sSettings.c_str();
        CProfileBatch batch(f);
        // In this line and those below the write stands before "&& bOk", so one failure does not
        // skip the later writes; bOk only remembers that something failed.
        bool bOk = m_Terminal.Settings.Write("TickFirst", f);
        bOk = m_Terminal.Settings.Write("TrendFirst", f) && bOk;
        bOk = WritePrivateProfileString("Parameter", "Directbysell", Panel4->Visible() ? "1" : "0", f) && bOk;
        bOk = WritePrivateProfileString("Parameter", "LastTheme", std::to_string(g_nLastTheme).c_str(), f) && bOk;
        char szPos[80];
        int iState = m_Terminal.Settings.bFullScreen ? 1 : WindowState() == wsMaximized ? 2 : 0;
        std::snprintf(szPos, sizeof szPos, "%d,%d,%d,%d,%d", iState, Left(), Top(), Width(), Height());
        bOk = WritePrivateProfileString("Parameter", "WndPos", szPos, f) && bOk;
        bOk = SaveQuoteStripSettings() && bOk;
        bOk = WriteColumnTables() && bOk;
        // Commit stands first in the test, so it runs even when a single write has failed, and the
        // values that were accepted still get their chance to reach the file.
        if (!batch.Commit() || !bOk)
            aUnsaved.push_back(sSettings);
    }
    // The alarms and conditions before the message, so that their files are named in it.
    if (g_pAlarm) {
        for (const std::string& sFile : g_pAlarm->SaveAtQuit())
            aUnsaved.push_back(sFile);
    }
    // A page without a path has nothing to be reopened from, so the last-page file then keeps its
    // earlier entry.
    if (m_pPage && !m_pPage->m_strPath.empty() && !WriteLastPage(m_pPage->m_strPath.c_str()))
        aUnsaved.push_back(LastPagePath());
    // Told while the window and what it shows still stand (the box runs messages).
    if (!aUnsaved.empty()) {
        std::string sText = Utf8ToGbk("以下文件无法写入，本次的设置没有保存：\n");
        for (const std::string& sFile : aUnsaved)
            sText += "\n    " + ShownPath(sFile.c_str());
        sText += Utf8ToGbk("\n\n请检查磁盘空间和文件夹的写入权限。  ");
        MessageBox(Handle(), sText.c_str(), GBK("错误"), MB_OK | MB_ICONERROR | MB_TOPMOST);
    }

    delete g_pSmartDealTriggeredDlg;
    g_pSmartDealTriggeredDlg = nullptr;
    delete g_pAlarm;
    g_pAlarm = nullptr;
    if (m_pPage) {
        // Closed, not just deleted: its close saves it when "自动保存页面" is ticked.
        SendMessage(m_pPage->Handle(), WM_CLOSE, 0, 0);
        delete m_pPage;
        m_pPage = nullptr;
    }
    m_Terminal.FreeToolTip();
    // The data outlives the page, whose closing above may still save and draw from it.
    delete m_pDataIO;
    m_pDataIO = nullptr;
    delete m_pGroupTable;
    m_pGroupTable = nullptr;
    m_QuickDeal.DestroyWindow();
}

// Hands the ticket to the registered order desk and returns its answer. With no desk the order is
// refused and the user told, so a caller gets a result either way. Whatever is not handed over is
// counted in m_nOrdersRefused, including refusals by the desk itself.
ORDER_RESULT TMFrame::PlaceOrder(STKPTR stock, int iDirection, int iOffset, int iLots, double fPrice, int bConfirm)
{
    const OrderDesk& fnDesk = Parts().m_fnOrderDesk;
    ORDER_RESULT result;
    if (fnDesk) {
        result = fnDesk(Handle(), ORDER_TICKET {stock, iDirection, iOffset, iLots, fPrice, bConfirm != 0});
    } else {
        result = ORDER_RESULT {ORDER_REFUSED, GBK("没有连接交易程序，未下单。  ")};
        MessageBox(Handle(), result.sReason.c_str(), GBK("提示"), MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
    }
    if (!result.HandedOver())
        m_nOrdersRefused++;
    return result;
}

void TMFrame::CreateMenuBarWindow()
{
    // The bar's window is made once; a second call changes nothing.
    if (m_pMenuBar->m_hWnd)
        return;
    m_pMenuBar->Create(0, WS_CHILD | WS_VISIBLE, 0, 0, Panel9->ClientWidth(), Panel9->ClientHeight(), Panel9->Handle());
    m_pMenuBar->Relayout();
    // The layout is run by hand with the current size, so that the bar is arranged without waiting
    // for a size message.
    m_pMenuBar->OnSize(m_pMenuBar->m_iWidth, m_pMenuBar->m_iHeight);
}

void TMFrame::Panel9Resize(TObject*)
{
    // The panel is already resized while the constructor runs, before the bar or its window
    // exists, hence both tests. The bar stays at the panel's corner and only follows its size.
    if (m_pMenuBar && m_pMenuBar->m_hWnd)
        SetWindowPos(m_pMenuBar->m_hWnd, nullptr, 0, 0, Panel9->ClientWidth(), Panel9->ClientHeight(),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}
