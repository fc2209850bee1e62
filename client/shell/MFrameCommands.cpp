// What the main window's menu items and tool buttons do: toggles written to the settings at
// once, charts opened from the active pane, full screen, trading programs, quote cycling,
// colour schemes and time zones, the settings dialogs, and the outside programs and
// addresses.
#include "client/shell/MFrame.h"

#include "client/shell/AboutBox.h"
#include "client/shell/Alarm.h"
#include "client/shell/CaptureDlg.h"
#include "client/shell/ChartPanes.h"
#include "client/shell/EdtBlk.h"
#include "client/shell/InputTextDlg.h"
#include "client/shell/KeyDialogs.h"
#include "client/shell/MVCmdBox.h"
#include "client/shell/MenuBar.h"
#include "client/shell/PaneMessages.h"
#include "client/shell/Registry.h"
#include "client/shell/ViewAttr.h"
#include "client/shell/ViewServices.h"
#include "client/shell/Views.h"
#include "controls/XPButton.h"
#include "controls/XPEdit.h"
#include "dio/BlockGroup.h"
#include "dio/FileKeep.h"
#include "dio/HotKey.h"
#include "dio/NormalClnt.h"
#include "dio/RealDataClnt.h"
#include "dio/TimeZone.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/Profile.h"
#include "platform/core/TypedNumber.h"
#include "platform/forms/Desktop.h"
#include "platform/win/MsgBox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// The commands on the main window mostly start from the page's active pane and do nothing when
// there is no page or pane. A settings toggle flips the value in m_Terminal.Settings, calls
// MirrorSettings to bring the check marks in line, then applies the change and in some cases saves
// it with WriteFlag. Chart and note commands reuse a view the page already has, telling it what to
// show through VN_SHOW, or else put a new view in the active pane's place. Outside programs and
// addresses are started at once, and a failure to start is reported in a message box. These three
// globals hold the window's state from before full screen.
int g_nSavedWindowState = 0;
// MenuItem95Click fills this with left, top, width and height, so the right and bottom fields hold
// a size and not coordinates.
RECT g_rcSavedBounds = {0, 0, 0, 0};
LONG g_nSavedStyle = 0;

namespace {

constexpr UINT BOX_ERROR = MB_OK | MB_ICONERROR | MB_TOPMOST;

// The file name is appended with no separator, so g_szUserPath has to end in one for the file to
// lie inside that directory.
std::string UserSettings()
{
    return std::string(g_szUserPath) + "SETTING.INI";
}

// Stores the flag as "1" or "0" in the Parameter section of the user's file. A failed write is
// reported, but the caller's setting keeps its new value for this session.
void WriteFlag(HWND hOwner, const char* szKey, bool bOn)
{
    const std::string sFile = UserSettings();
    if (!WritePrivateProfileString("Parameter", szKey, bOn ? "1" : "0", sFile.c_str()))
        TellSaveFailed(hOwner, "设置", sFile.c_str());
}

void Say(HWND hOwner, const char* szTextUtf8, const char* szCaptionUtf8, UINT uType)
{
    MessageBox(hOwner, GBK(szTextUtf8), GBK(szCaptionUtf8), uType);
}

// Runs a shell dialog modally with the modal flag up.
int RunModal(TForm& dialog)
{
    // Stays up until RunShellDialog has returned and drops by itself on leaving the function.
    const CModalFlag modal(1);
    return RunShellDialog(dialog);
}

// View kinds whose stock list handle ShowChartFromActive passes on as it is. A board is not among
// them; its rows are gathered into a new list instead.
bool KeepsList(int iType)
{
    return iType == VIEW_REND || iType == VIEW_TECH || iType == VIEW_TEXT;
}

// The pane's view when it is a trend view in the other mode than wanted, toggled.
void SetTickMode(TMultiViewChild* pView, bool bTick)
{
    // A null view, another kind of view or a failed cast all end in null, so callers may pass the
    // result of ShowChartMenu unchecked.
    auto* pTrend = pView && pView->GetViewType() == VIEW_REND ? dynamic_cast<CTrendPane*>(pView) : nullptr;
    // N16Click flips the mode, so calling it on a view already in the wanted mode would switch it
    // away.
    if (pTrend && pView->IsTickMode() != bTick)
        pTrend->N16Click(nullptr);
}

} // namespace

// ---- Menu openings -------------------------------------------------------------------

void TMFrame::N1Click(TObject*)
{
    // Disconnecting is offered only while both the quote and the real-time clients exist; with
    // either one missing the item offers to connect.
    C1->SetCaption(GBK(g_pNormalClnt && g_pRealDataClnt ? "断开连接(&D)" : "连接主站(&C)"));
    char szKey[64] = {};
    // Without a command assigned to this table entry szKey stays empty and the caption shows no
    // key.
    if (HotKeyTable[39].m_uCommand)
        FormatHotkeyCaption(&HotKeyTable[39], szKey, sizeof szKey);
    // The trailing spaces set the caption apart from the key text appended to it.
    std::string s = GBK(m_pPage && m_pPage->HasZoomedPane() ? "窗口还原      " : "窗口放大      ");
    N54->SetCaption(MenuCaption(s + szKey));
}

void TMFrame::MenuItem143Click(TObject*)
{
    // Runs as the menu opens, so the item's visibility reflects the pane that is active at that
    // moment.
    TMultiViewChild* pPane = m_pPage ? m_pPage->ActivePane() : nullptr;
    MenuItem145->SetVisible(pPane && pPane->GetViewType() == VIEW_REPORT);
}

void TMFrame::ShowChartTools(bool bVisible, int iGroup)
{
    // Group 0 is the line tools, 2 the Cycle buttons and 3 the N2 menu. Any other number returns
    // before the menu bar is touched.
    switch (iGroup) {
    case 0:
        LineBtn->SetVisible(bVisible);
        MenuItem117->SetVisible(bVisible);
        break;
    case 2:
        // These are tool buttons and not menu items, which is why this group skips the menu bar
        // layout below.
        for (TToolButton* pButton : Cycle)
            pButton->SetVisible(bVisible);
        break;
    case 3:
        N2->SetVisible(bVisible);
        break;
    default:
        return;
    }
    // The menu bar lays its items out again without the hidden ones.
    if (iGroup != 2 && m_pMenuBar && m_pMenuBar->m_hWnd) {
        // The layout comes before the repaint, so the bar is drawn with the items in their new
        // places.
        m_pMenuBar->Relayout();
        m_pMenuBar->Refresh();
    }
}

void TMFrame::FollowActiveView(int iViewType)
{
    // Each visibility is worked out afresh from the view kind alone, so moving from a K-line chart
    // to a board hides the chart tools and shows N2 in the same pass.
    ToolButton22->SetVisible(iViewType == VIEW_REND || iViewType == VIEW_TECH);
    ShowChartTools(iViewType == VIEW_TECH, 0);
    ShowChartTools(iViewType == VIEW_TECH, 2);
    ShowChartTools(iViewType == VIEW_REPORT, 3);
    MenuItem128->SetVisible(iViewType == VIEW_TECH);
    // The drawing-tool palette stands only over a K-line chart, and there only while its
    // button is down.
    if (m_pLineToolBox) {
        if (iViewType == VIEW_TECH && LineBtn->Down())
            m_pLineToolBox->Show();
        else
            m_pLineToolBox->Hide();
    }
    // The view kind comes from the caller, so the active pane's own type is checked as well before
    // it is treated as a K-line pane.
    TMultiViewChild* pPane = m_pPage ? m_pPage->ActivePane() : nullptr;
    if (iViewType == VIEW_TECH && pPane && pPane->m_Attr.m_nType == VIEW_TECH)
        if (auto* pTech = dynamic_cast<CTechPane*>(pPane))
            pTech->CheckPeriodItems();
}

void TMFrame::FollowActivePane()
{
    // With no active pane VIEW_NONE is passed, which hides the chart tools and the palette.
    const TMultiViewChild* pPane = m_pPage ? m_pPage->ActivePane() : nullptr;
    FollowActiveView(pPane ? pPane->m_Attr.m_nType : int(VIEW_NONE));
}

// ---- Tool buttons --------------------------------------------------------------------

void TMFrame::ToolButton1Click(TObject*)
{
    TMultiViewChild* pPane = m_pPage ? m_pPage->ActivePane() : nullptr;
    if (!pPane)
        return;
    // The key goes to the control with the focus inside the pane, or to the pane itself when none
    // has it, as if Escape had been typed there.
    TWinControl* pFocus = pPane->ActiveControl();
    PostMessage(pFocus ? pFocus->Handle() : pPane->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
}

void TMFrame::ToolButton2Click(TObject*)
{
    ShowChartFromActive(VIEW_REND);
}

void TMFrame::ToolButton3Click(TObject*)
{
    ShowChartFromActive(VIEW_TECH);
}

void TMFrame::ShowChartFromActive(int16_t nType)
{
    // Carries the active pane's stock, block and stock list over to the chart, so that the chart
    // can step through the same stocks as the pane it came from.
    TMultiViewChild* pPane = m_pPage ? m_pPage->ActivePane() : nullptr;
    if (!pPane)
        return;
    const int t = pPane->GetViewType();
    const int16_t nOther = nType == VIEW_TECH ? VIEW_REND : VIEW_TECH;
    // For VIEW_TECH the accepted sources are VIEW_REND, VIEW_REPORT and VIEW_TEXT. A pane already
    // of the wanted kind is left alone, as are all other kinds.
    if (t == nType || (t != nOther && t != VIEW_REPORT && t != VIEW_TEXT))
        return;
    VIEW_ATTR_12 attr;
    InitDefaultViewAttr(nType, &attr);
    attr.m_Stock = pPane->m_Attr.m_Stock;
    const uint32_t uSourceBlock = pPane->m_Attr.m_uBlockId;
    attr.m_uBlockId = uSourceBlock;

    uint32_t uMadeList = 0; // the list built here, whose first reference is ours
    if (KeepsList(t)) {
        // A handle that no longer leads to a list is replaced by 0 and not passed on.
        attr.m_List.m_uListHandle = StockListItems(pPane->m_Attr.m_List.m_uListHandle)
                                        ? pPane->m_Attr.m_List.m_uListHandle
                                        : 0;
        attr.m_List.m_nListPos = pPane->m_Attr.m_List.m_nListPos;
    } else if (const auto* pBoard = dynamic_cast<const CBoardPane*>(pPane)) {
        // The board's rows in row order, at its selected row.
        std::vector<STKPTR> rows;
        int iPos = 0;
        // Fills the rows and the position together, so iPos is an index into this same vector.
        pBoard->StepList(&rows, &iPos);
        uMadeList = NewStockList(rows);
        attr.m_List.m_uListHandle = uMadeList;
        // If no list could be made the position goes back to 0, as it would index nothing.
        attr.m_List.m_nListPos = uMadeList ? iPos : 0;
    }

    TMultiViewChild* pView = m_pPage->FindView(nType, false);
    if (pView) {
        // The list built above loses its first reference at the end of this method, so the view
        // being handed the handle needs a reference of its own.
        AddRefStockList(attr.m_List.m_uListHandle);
        pView->Notify(VN_SHOW, attr.m_Stock.Get(), int(uSourceBlock), &attr);
        // Another pane is zoomed, so the page is asked to zoom the chart just shown. The message
        // is posted and is handled only after this method has returned.
        if (m_pPage->HasZoomedPane() && m_pPage->m_pZoomed != pView)
            PostMessage(m_pPage->Handle(), UM_PANE_ZOOM, 0, reinterpret_cast<LPARAM>(pView));
    } else {
        // The new view takes over the active pane's node. Nothing below uses pPane, which has been
        // replaced by then.
        pView = m_pPage->ReplaceView(pPane->m_pNode, &attr, true);
    }
    // Drops only the reference made here. For a list borrowed from a pane uMadeList is still 0, so
    // that pane's own reference is not given away.
    ReleaseStockList(uMadeList);
    // Applies the user's preferred mode to the reused or new trend view; SetTickMode does nothing
    // if it already fits.
    if (nType == VIEW_REND)
        SetTickMode(pView, m_Terminal.Settings.bTickFirst);
}

TMultiViewChild* TMFrame::ShowChartMenu(int16_t nType)
{
    // Unlike ShowChartFromActive this accepts any kind of active pane and carries no stock list.
    // It returns the view now showing the chart, so that N15Click and TICK1Click can set its mode,
    // or null without an active pane.
    TMultiViewChild* pPane = m_pPage ? m_pPage->ActivePane() : nullptr;
    if (!pPane)
        return nullptr;
    // A pane already of this kind is returned and not skipped, since the caller may still have to
    // change its mode.
    if (pPane->GetViewType() == nType)
        return pPane;
    VIEW_ATTR_12 attr;
    InitDefaultViewAttr(nType, &attr);
    attr.m_Stock = pPane->m_Attr.m_Stock;
    attr.m_uBlockId = pPane->m_Attr.m_uBlockId;
    TMultiViewChild* pView = m_pPage->FindView(nType, false);
    if (!pView)
        return m_pPage->ReplaceView(pPane->m_pNode, &attr, true);
    pView->Notify(VN_SHOW, attr.m_Stock.Get(), int(attr.m_uBlockId), nullptr);
    if (m_pPage->HasZoomedPane() && m_pPage->m_pZoomed != pView)
        PostMessage(m_pPage->Handle(), UM_PANE_ZOOM, 0, reinterpret_cast<LPARAM>(pView));
    return pView;
}

void TMFrame::N16Click(TObject*)
{
    ShowChartMenu(VIEW_TECH);
}

void TMFrame::N15Click(TObject*)
{
    // Shares one path with TICK1Click; the two differ only in the mode asked for, false here and
    // true there.
    SetTickMode(ShowChartMenu(VIEW_REND), false);
}

void TMFrame::TICK1Click(TObject*)
{
    SetTickMode(ShowChartMenu(VIEW_REND), true);
}

void TMFrame::ToolButton6Click(TObject*)
{
    TMultiViewChild* pPane = m_pPage ? m_pPage->ActivePane() : nullptr;
    if (!pPane)
        return;
    // A trend view is driven by an Up key and every other view by a zoom step of 1.
    // ToolButton7Click mirrors this with Down and -1.
    if (pPane->GetViewType() == VIEW_REND)
        PostMessage(pPane->Handle(), WM_KEYDOWN, VK_UP, 0);
    else
        pPane->Notify(VN_ZOOM, STKPTR(0, 0, 0), 1, nullptr);
}

void TMFrame::ToolButton7Click(TObject*)
{
    TMultiViewChild* pPane = m_pPage ? m_pPage->ActivePane() : nullptr;
    if (!pPane)
        return;
    if (pPane->GetViewType() == VIEW_REND)
        PostMessage(pPane->Handle(), WM_KEYDOWN, VK_DOWN, 0);
    else
        pPane->Notify(VN_ZOOM, STKPTR(0, 0, 0), -1, nullptr);
}

void TMFrame::ToolButton15Click(TObject*)
{
    const int n = N33->Count();
    if (n < 2)
        return;
    // Steps to the next theme number and wraps past the last item's tag, which must therefore be
    // the highest. With a last tag of 3, theme 1 leads to 2, while theme 3 gives 4, which exceeds
    // 3, and so leads to 0.
    const int iNext = g_nLastTheme + 1 > N33->Items(n - 1)->Tag ? 0 : g_nLastTheme + 1;
    // Items are matched by tag and not by position. If none carries the number, the theme stays as
    // it is.
    for (int i = 0; i < n; i++)
        if (N33->Items(i)->Tag == iNext) {
            N33->Items(i)->SetChecked(true);
            ApplyTheme(iNext);
            return;
        }
}

void TMFrame::ToolButton17Click(TObject*)
{
    // The button's own state decides, so a caller such as MenuItem142Click must flip the button
    // before calling this.
    const bool bOn = ToolButton17->Down();
    // The last item of this menu is taken to be the panel's check item, so items added to the menu
    // have to go before it.
    if (MenuItem142->Count() > 0)
        MenuItem142->Items(MenuItem142->Count() - 1)->SetChecked(bOn);
    Panel4->SetVisible(bOn);
    // Fits the quick deal window to the panel at once instead of waiting for a resize.
    Panel4Resize(nullptr);
}

void TMFrame::Panel4Resize(TObject*)
{
    if (m_QuickDeal.m_hWnd)
        MoveWindow(m_QuickDeal.m_hWnd, 0, 0, Panel4->ClientWidth(), Panel4->ClientHeight(), TRUE);
}

// ---- System menu ---------------------------------------------------------------------

void TMFrame::MirrorSettings()
{
    // Copies settings to check marks only and changes no setting, so a handler must alter the
    // setting before calling this. Several settings appear in two menus, and both marks are set
    // here to keep them equal.
    const TerminalSettings& s = m_Terminal.Settings;
    O1->SetChecked(s.bAlarmsOn);
    T1->SetChecked(s.bTickFirst);
    MenuItem94->SetChecked(s.bTrendFirst);
    N51->SetChecked(s.bGridLines);
    MenuItem100->SetChecked(s.bToolBar);
    N5->SetChecked(s.bToolBar);
    MenuItem103->SetChecked(s.bStatusBar);
    N6->SetChecked(s.bStatusBar);
    N17->SetChecked(s.bAutoSavePage);
    Q1->SetChecked(s.bQuoteStrip);
    MenuItem95->SetChecked(s.bFullScreen);
    N4->SetChecked(s.bFullScreen);
    N11->SetChecked(s.bLinked);
    // A negative mode leaves the three axis marks as they are. Otherwise exactly the matching one
    // is checked: mode 1 checks P1 and clears V1 and L2, and a mode above 2 clears all three.
    if (s.iAxisMode >= 0) {
        TMenuItem* const apAxis[] = {V1, P1, L2};
        for (int i = 0; i < 3; i++)
            apAxis[i]->SetChecked(i == s.iAxisMode);
    }
}

void TMFrame::MenuItem94Click(TObject*)
{
    m_Terminal.Settings.bTrendFirst = !m_Terminal.Settings.bTrendFirst;
    MirrorSettings();
}

void TMFrame::T1Click(TObject*)
{
    // Read by ShowChartFromActive when it next opens a trend view; trend views already open keep
    // their mode.
    m_Terminal.Settings.bTickFirst = !m_Terminal.Settings.bTickFirst;
    MirrorSettings();
}

void TMFrame::N51Click(TObject*)
{
    m_Terminal.Settings.bGridLines = !m_Terminal.Settings.bGridLines;
    MirrorSettings();
    WriteFlag(Handle(), "ReportGridding", m_Terminal.Settings.bGridLines);
    if (!m_pPage)
        return;
    // Boards already open on the page are told directly, as they would not otherwise learn of the
    // change from this handler.
    for (TMultiViewChild* pPane : m_pPage->m_Panes)
        if (auto* pBoard = pPane->GetViewType() == VIEW_REPORT ? dynamic_cast<CBoardPane*>(pPane) : nullptr)
            pBoard->SetGridLines(m_Terminal.Settings.bGridLines);
}

void TMFrame::MenuItem95Click(TObject*)
{
    const bool bOn = !m_Terminal.Settings.bFullScreen;
    m_Terminal.Settings.bFullScreen = bOn;
    MirrorSettings();
    ToolButton8->SetDown(bOn);
    // The state is recorded on the way in only. Recording it on the way out would overwrite the
    // normal bounds and style with the full screen ones.
    if (bOn) {
        g_nSavedWindowState = int(WindowState());
        g_rcSavedBounds = {Left(), Top(), Width(), Height()};
        g_nSavedStyle = GetWindowLong(Handle(), GWL_STYLE);
    }
    // The form keeps its bounds, state and sizing frame for the way back.
    SetFullScreen(bOn);
}

void TMFrame::MenuItem100Click(TObject*)
{
    const bool bOn = !m_Terminal.Settings.bToolBar;
    m_Terminal.Settings.bToolBar = bOn;
    MirrorSettings();
    ToolBar1->SetVisible(bOn);
    // Docks the bar at the top again each time it is shown.
    if (bOn)
        ToolBar1->SetAlign(alTop);
    WriteFlag(Handle(), "ToolBar", bOn);
}

void TMFrame::MenuItem103Click(TObject*)
{
    const bool bOn = !m_Terminal.Settings.bStatusBar;
    m_Terminal.Settings.bStatusBar = bOn;
    MirrorSettings();
    StatusBar->SetVisible(bOn);
    if (bOn)
        StatusBar->SetAlign(alBottom);
    WriteFlag(Handle(), "StatusBar", bOn);
}

void TMFrame::N24Click(TObject*)
{
    if (!StartProgram(".\\update.exe", {"-runbymirq"}))
        Say(Handle(), "无法启动更新程序，升级失败。  ", "提示", BOX_ERROR);
}

void TMFrame::N54Click(TObject*)
{
    TMultiViewChild* pPane = m_pPage ? m_pPage->ActivePane() : nullptr;
    // Acts as a left press at the top left corner of the pane's command box, leaving it to that
    // box to zoom or restore. A pane without such a box ignores the command.
    if (pPane && pPane->m_pCmdBox)
        PostMessage(pPane->m_pCmdBox->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
}

void TMFrame::N11Click(TObject*)
{
    m_Terminal.Settings.bLinked = !m_Terminal.Settings.bLinked;
    MirrorSettings();
    // The setting is pushed into each pane of the current page, because every pane holds its own
    // copy of the flag.
    if (m_pPage)
        for (TMultiViewChild* pPane : m_pPage->m_Panes)
            pPane->m_bLinked = m_Terminal.Settings.bLinked ? 1 : 0;
}

void TMFrame::N71Click(TObject*)
{
    ShowCaptureDlg(this);
}

void TMFrame::MenuItem90Click(TObject*)
{
    if (TMultiViewChild* pPane = m_pPage ? m_pPage->ActivePane() : nullptr)
        pPane->PrintView();
}

void TMFrame::MenuItem145Click(TObject*)
{
    TMultiViewChild* pPane = m_pPage ? m_pPage->ActivePane() : nullptr;
    if (auto* pBoard = pPane && pPane->GetViewType() == VIEW_REPORT ? dynamic_cast<CBoardPane*>(pPane) : nullptr)
        pBoard->N10Click(nullptr);
}

void TMFrame::MenuItem109Click(TObject*)
{
    Close();
}

void TMFrame::N17Click(TObject*)
{
    m_Terminal.Settings.bAutoSavePage = !m_Terminal.Settings.bAutoSavePage;
    MirrorSettings();
    WriteFlag(Handle(), "AutoSavePage", m_Terminal.Settings.bAutoSavePage);
}

void TMFrame::PeriodItemClick(TObject* Sender)
{
    TMultiViewChild* pPane = m_pPage ? m_pPage->ActivePane() : nullptr;
    // The period is the clicked item's tag. The sender is cast unchecked, so only menu items may
    // be wired to this handler.
    if (auto* pTech = pPane && pPane->GetViewType() == VIEW_TECH ? dynamic_cast<CTechPane*>(pPane) : nullptr)
        pTech->SetPeriod(static_cast<TMenuItem*>(Sender)->Tag);
}

// ---- News ----------------------------------------------------------------------------

void TMFrame::N161Click(TObject*)
{
    if (TMultiViewChild* pPane = m_pPage ? m_pPage->ActivePane() : nullptr)
        pPane->Notify(VN_INFO_MINE, STKPTR(0, 0, 0), 0, nullptr);
}

namespace {

void ShowNotes(TMultiViewMain* pPage, int iList)
{
    TMultiViewChild* pPane = pPage ? pPage->ActivePane() : nullptr;
    if (!pPane)
        return;
    VIEW_ATTR_12 attr;
    InitDefaultViewAttr(VIEW_ZQNOTE, &attr);
    attr.m_Stock = pPane->m_Attr.m_Stock;
    // For a notes view the block field carries the number of the list to show: 0 from N44Click and
    // 2 from N45Click. An existing view gets the same number through VN_SHOW instead.
    attr.m_uBlockId = uint32_t(iList);
    TMultiViewChild* pNotes = pPage->FindView(VIEW_ZQNOTE, true);
    if (!pNotes) {
        pPage->ReplaceView(pPane->m_pNode, &attr, true);
        return;
    }
    pNotes->MakeActive();
    pNotes->Notify(VN_SHOW, attr.m_Stock.Get(), iList, nullptr);
    if (pPage->HasZoomedPane() && pPage->m_pZoomed != pNotes)
        PostMessage(pPage->Handle(), UM_PANE_ZOOM, 0, reinterpret_cast<LPARAM>(pNotes));
}

} // namespace

void TMFrame::N44Click(TObject*)
{
    ShowNotes(m_pPage, 0);
}

void TMFrame::N45Click(TObject*)
{
    ShowNotes(m_pPage, 2);
}

void TMFrame::N50Click(TObject*)
{
    char szWap[512] = {};
    GetPrivateProfileString("Web", "Wap", "", szWap, sizeof szWap, "..\\cfg\\setting.ini");
    // With no address configured the command does nothing and shows no message.
    if (szWap[0] && !OpenUrl(szWap))
        Say(Handle(), "无法启动浏览器。  ", "错误", BOX_ERROR);
}

void TMFrame::WebClick(TObject* Sender)
{
    char szKey[16], szText[512] = {};
    // Tags count from 0 and the keys from 1, so the item with tag 0 reads Web1.
    std::snprintf(szKey, sizeof szKey, "Web%d", static_cast<TMenuItem*>(Sender)->Tag + 1);
    GetPrivateProfileString("WEB", szKey, "", szText, sizeof szText, "..\\CFG\\SETTING.INI");
    // The entry is a text, a colon and then the address. Splitting at the first colon keeps any
    // colons inside the address itself; an entry without a colon is ignored.
    const char* pColon = std::strchr(szText, ':');
    if (!pColon)
        return;
    if (!OpenUrl(pColon + 1))
        Say(Handle(), "无法启动浏览器。  ", "错误", BOX_ERROR);
}

// ---- Trading -------------------------------------------------------------------------

bool TMFrame::StartTradingProgram(int iProgram)
{
    // iProgram counts from 0 and picks the ExeN and NameN pair. The method returns true on every
    // path, even after an error box, so the result does not tell whether the program started.
    const char* f = "..\\CFG\\TRADING.INI";
    char szKey[16], szExe[1024] = {}, szName[260] = {};
    std::snprintf(szKey, sizeof szKey, "Exe%d", iProgram);
    GetPrivateProfileString("CONSIGN", szKey, "", szExe, sizeof szExe, f);
    std::snprintf(szKey, sizeof szKey, "Name%d", iProgram);
    GetPrivateProfileString("CONSIGN", szKey, "", szName, sizeof szName, f);
    char szText[512];
    if (!szExe[0]) {
        std::snprintf(szText, sizeof szText, GBK("无法运行下单程序 %s ，程序路径为空。  "), szName);
    } else {
        std::string sFull = NativePath(szExe);
        // The full path serves only the length test below; StartProgram is given the path as
        // configured. A full path of 1023 characters still passes and one of 1024 is refused.
        if (!sFull.empty() && sFull[0] != '/')
            sFull = GetCurrentDirectory() + "/" + sFull;
        if (sFull.empty() || sFull.size() >= 1024)
            std::snprintf(szText, sizeof szText, GBK("无法运行下单程序 %s ，安装路径太深。  "), szName);
        else if (StartProgram(szExe))
            return true;
        else
            std::snprintf(szText, sizeof szText, GBK("无法运行下单程序 %s 。  "), szName);
    }
    MessageBox(Handle(), szText, GBK("错误"), BOX_ERROR);
    return true;
}

void TMFrame::MenuItem142Click(TObject* Sender)
{
    const auto* pItem = static_cast<TMenuItem*>(Sender);
    // An item of the menu is dispatched by its tag and ends here. The menu itself or a null sender
    // goes on to the search for a configured program.
    if (pItem && pItem != MenuItem142) {
        switch (pItem->Tag) {
        case 100:
            N30Click(Sender);
            return;
        case 101:
            SmartDealClick(Sender);
            return;
        case 102:
            // A click on the menu item does not move the button, so it is flipped first;
            // ToolButton17Click then reads the new state.
            ToolButton17->SetDown(!ToolButton17->Down());
            ToolButton17Click(Sender);
            return;
        default:
            // Tags 1 to 4 stand for programs 0 to 3, so tag 3 starts the program under Exe2.
            if (pItem->Tag >= 1 && pItem->Tag <= 4)
                StartTradingProgram(pItem->Tag - 1);
            return;
        }
    }
    // The menu itself, when it has no items: the first configured program.
    if (MenuItem142->Count() > 0 && pItem == MenuItem142)
        return;
    const char* f = "..\\CFG\\TRADING.INI";
    for (int i = 0; i < 4; i++) {
        char szKey[16], szExe[1024] = {}, szName[260] = {};
        std::snprintf(szKey, sizeof szKey, "Exe%d", i);
        GetPrivateProfileString("CONSIGN", szKey, "", szExe, sizeof szExe, f);
        std::snprintf(szKey, sizeof szKey, "Name%d", i);
        GetPrivateProfileString("CONSIGN", szKey, "", szName, sizeof szName, f);
        // An entry counts only with both a path and a name. The first such one wins, and
        // StartTradingProgram reads it again by its index.
        if (szExe[0] && szName[0]) {
            StartTradingProgram(i);
            return;
        }
    }
    // No program is configured, so the trading settings are opened instead.
    N30Click(Sender);
}

void TMFrame::SmartDealClick(TObject*)
{
    // Without a registered deal form the command does nothing, whereas N30Click shows a message in
    // the same case.
    if (Parts().m_pfnDealForm)
        Parts().m_pfnDealForm(m_Terminal);
}

void TMFrame::N30Click(TObject*)
{
    if (Parts().m_pfnTradingSettings) {
        Parts().m_pfnTradingSettings(m_Terminal);
        return;
    }
    Say(Handle(), "交易设置将随交易程序的接口一同提供。  ", "提示", MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
}

// ---- Tools ---------------------------------------------------------------------------

void TMFrame::MenuItem144Click(TObject*)
{
    std::unique_ptr<TEdtBlk> dialog(MakeEdtBlk(this, m_Terminal, 3, 255, 1));
    RunModal(*dialog);
    // The dialog is destroyed before the menu is rebuilt rather than at the end of the scope. The
    // rebuild happens however the dialog was closed.
    dialog.reset();
    BuildUserBlockMenu();
}

void TMFrame::Y1Click(TObject*)
{
    const CModalFlag modal(1);
    ShowCycleOrder(this);
}

void TMFrame::N35Click(TObject*)
{
    // This dialog does not go through RunModal, so the modal flag is raised here by hand, as in
    // Y1Click.
    const CModalFlag modal(1);
    if (ShowSetHotkeyDlg(this))
        RefreshHotkeyCaptions();
}

void TMFrame::N67Click(TObject*)
{
    char szHwnd[32], szMsg[32], szTheme[32];
    // The tool receives this window's handle, a message number and the current theme as text, for
    // example THEME:2. The handle is widened to 64 bits so that none of it is cut off.
    std::snprintf(szHwnd, sizeof szHwnd, "HWND:%lld", static_cast<long long>(reinterpret_cast<intptr_t>(Handle())));
    std::snprintf(szMsg, sizeof szMsg, "MSG:%u", unsigned(UM_STYLE_CHANGED));
    std::snprintf(szTheme, sizeof szTheme, "THEME:%d", g_nLastTheme);
    if (!StartProgram(".\\usertool.exe", {szHwnd, szMsg, szTheme}))
        Say(Handle(), "启动配置程序失败。  ", "错误", BOX_ERROR);
}

void TMFrame::N300Click(TObject*)
{
    if (!OpenLocalPath(g_szUserPath))
        Say(Handle(), "无法打开用户配置文件所在的目录。  ", "错误", BOX_ERROR);
}

void TMFrame::O1Click(TObject*)
{
    m_Terminal.Settings.bAlarmsOn = !m_Terminal.Settings.bAlarmsOn;
    MirrorSettings();
}

namespace {

// The alarm commands first offer to switch alarms on.
void OfferAlarms(TMFrame* pFrame, TerminalSettings& settings)
{
    // Only offers: callers open their alarm window whatever the answer is.
    if (settings.bAlarmsOn)
        return;
    // No hot key under the question: the quit key would close the window on which the
    // command then opens its alarm window.
    const CModalFlag modal(1);
    if (MessageBox(pFrame->Handle(), GBK("预警功能已禁用。要启用吗?  "), GBK("确认"),
                   MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) == IDYES) {
        // The reference is to the frame's own settings, so MirrorSettings already sees the new
        // value.
        settings.bAlarmsOn = true;
        pFrame->MirrorSettings();
    }
}

} // namespace

void TMFrame::S1Click(TObject*)
{
    OfferAlarms(this, m_Terminal.Settings);
    // A registered alarm list takes the place of the plain one.
    if (Parts().m_pfnAlarmList) {
        Parts().m_pfnAlarmList(m_Terminal);
        return;
    }
    // The plain window is created once and kept in the global, so later calls show the same window
    // again with its list refreshed.
    if (!g_pPlainAlarmList)
        g_pPlainAlarmList = new TPlainAlarmList(this);
    g_pPlainAlarmList->Show();
    g_pPlainAlarmList->RefreshList();
}

void TMFrame::L1Click(TObject*)
{
    OfferAlarms(this, m_Terminal.Settings);
    if (Parts().m_pfnTriggered) {
        Parts().m_pfnTriggered(m_Terminal);
        return;
    }
    // Only a window that already exists is refreshed; a newly created one is just shown.
    if (g_pPlainAlarmWin)
        g_pPlainAlarmWin->RefreshList();
    else
        g_pPlainAlarmWin = new TPlainAlarmWin;
    g_pPlainAlarmWin->Show();
}

void TMFrame::N22Click(TObject*)
{
    TMultiViewChild* pPane = m_pPage ? m_pPage->ActivePane() : nullptr;
    if (pPane && (pPane->GetViewType() == VIEW_REND || pPane->GetViewType() == VIEW_TECH))
        if (auto* pChart = dynamic_cast<CChartPane*>(pPane))
            pChart->RefreshData();
}

void TMFrame::N55Click(TObject*)
{
    TInputTextDlg dialog(this);
    dialog.Prepare(GBK("循环报价时间设定"), GBK("请输入秒数:"), nullptr, 0, 10);
    char szSeconds[16];
    std::snprintf(szSeconds, sizeof szSeconds, "%d", g_nPageTime);
    dialog.Edit1->SetText(szSeconds);
    const int w = dialog.ClientWidth();
    dialog.Button1->SetLeft(w / 2 - dialog.Button1->Width() - 2);
    dialog.Button1->SetCaption(GBK("开始循环"));
    dialog.Button2->SetLeft(w / 2 + 2);
    dialog.Button2->SetCaption(GBK("停止循环"));
    // Escape must not press this button, which here means stopping the cycle and not cancelling
    // the dialog.
    dialog.Button2->SetCancel(false);
    // Any way of closing the dialog other than the start button leaves this false and so ends the
    // cycling.
    bool bOn = false;
    if (RunModal(dialog) == 1) {
        const std::string sText = dialog.Edit1->Text();
        int64_t n = 0;
        // Empty text is allowed and keeps the saved period. The text "90" sets 90 seconds, "0" is
        // accepted too but turns cycling off below, and "86401" is refused.
        if (!sText.empty() && !ReadWholeNumber(sText, 0, 86400, &n)) {
            // Refused: the period and the cycling stay as they were.
            Say(Handle(), "循环报价时间应为0到86400之间的整数秒数。  ", "错误", BOX_ERROR);
            return;
        }
        if (!sText.empty()) {
            g_nPageTime = int(n);
            const char* szFile = "..\\CFG\\SETTING.INI";
            if (!WritePrivateProfileString("Parameter", "PageTime", std::to_string(g_nPageTime).c_str(), szFile))
                TellSaveFailed(Handle(), "设置", szFile);
        }
        // A period below one second turns cycling off.
        bOn = g_nPageTime >= 1;
    }
    m_bCycleQuotes = bOn ? 1 : 0;
    N55->SetChecked(bOn);
}

void TMFrame::N21Click(TObject*)
{
    if (!StartProgram("profcal.exe"))
        Say(Handle(), "无法启动计算器。   ", "错误", BOX_ERROR);
}

void TMFrame::ColorClick(TObject* Sender)
{
    auto* pItem = static_cast<TMenuItem*>(Sender);
    pItem->SetChecked(true);
    // Choosing the current theme again only sets the mark and spares a full restyle.
    if (pItem->Tag != g_nLastTheme)
        ApplyTheme(pItem->Tag);
}

void TMFrame::ApplyTheme(int iTheme)
{
    // The number must be stored first, since OnStyleChanged is not given it as an argument.
    g_nLastTheme = iTheme;
    OnStyleChanged(0);
}

void TMFrame::ReferZoneClick(TObject* Sender)
{
    auto* pItem = static_cast<TMenuItem*>(Sender);
    // A failed save is only reported; the mark and the repaints below still follow.
    if (!g_TimeZoneTable.Select(pItem->Tag))
        TellSaveFailed(Handle(), "时区设置", UserSettings().c_str());
    pItem->SetChecked(true);
    // Every time shown follows at once: the clock, the strip's cards, the triggered alarms.
    Panel6->Invalidate();
    if (QuoteStripShown())
        DrawGrid1->Invalidate();
    // Called before the page is checked, so the registered part hears of the change even when no
    // page is open.
    if (Parts().m_pfnZoneChanged)
        Parts().m_pfnZoneChanged(m_Terminal);
    if (!m_pPage)
        return;
    // Works on a copy, so that a change to the page's pane list during InitAfterShow cannot upset
    // the loop.
    std::vector<TMultiViewChild*> panes = m_pPage->m_Panes;
    for (TMultiViewChild* pPane : panes) {
        const int t = pPane->GetViewType();
        if (t == VIEW_REND || t == VIEW_TECH)
            pPane->InitAfterShow();
    }
    RepaintBoards();
    // The news and notes lists wrote their times into their rows.
    BroadcastToViews(VN_ZONE_CHANGED, STKPTR(0, 0, 0), 0, nullptr);
}

// ---- Help ----------------------------------------------------------------------------

void TMFrame::MenuItem167Click(TObject*)
{
    char szHelp[256] = {};
    GetPrivateProfileString("AppTitle", "Help", "", szHelp, sizeof szHelp, "..\\cfg\\setting.ini");
    // An empty entry is reported as a missing help file. An entry starting with "http", which
    // includes "https", opens as a web address and anything else as a local path.
    if (!szHelp[0])
        Say(Handle(), "找不到帮助文件!", "提示", BOX_ERROR);
    else if (!(std::strncmp(szHelp, "http", 4) == 0 ? OpenUrl(szHelp) : OpenLocalPath(szHelp)))
        Say(Handle(), "无法打开帮助。  ", "错误", BOX_ERROR);
}

void TMFrame::N66Click(TObject*)
{
    // The query holds Chinese text, so the address is converted to GBK like the other texts here.
    if (!OpenUrl(GBK("https://www.telvaro.example/faqlist.asp?col=常见问题&col2=因特网平台")))
        Say(Handle(), "无法启动浏览器。  ", "错误", BOX_ERROR);
}

void TMFrame::N47Click(TObject*)
{
    // The callback keeps a bare pointer to this window, so it must not be run once the window is
    // gone.
    ToggleHotkeyHelp(this, [this] { N35Click(nullptr); });
}

void TMFrame::F1Click(TObject*)
{
    // Only web addresses go to the desktop; a mail address is refused and said so.
    if (!OpenUrl("mailto:support@telvaro.example"))
        Say(Handle(), "无法启动邮件编辑程序。  ", "错误", BOX_ERROR);
}
