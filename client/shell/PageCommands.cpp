// The main window's page commands: the page menus (under "页面" and at the page label), opening
// a page from them, from the keyboard wizard or by cycling, the start page, a new page, save,
// save as and the page manager. "%sLASTPAGE.DAT" follows the page shown.
#include "client/shell/MFrame.h"
#include "dio/FileKeep.h"

#include "client/shell/PageFile.h"
#include "client/shell/PageList.h"
#include "dio/UtilData.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/win/MsgBox.h"
#include "platform/win/VirtualKey.h"

#include <cstring>

int g_nChosenPage = 0;

namespace {

constexpr size_t PAGE_LABEL_NAME_BYTES = 28;

bool IsReadable(const char* szPath)
{
    const int fd = PlatOpen(szPath, PF_READ);
    if (fd < 0)
        return false;
    PlatClose(fd);
    return true;
}

bool HasEmptyPane(const TMultiViewMain* pPage)
{
    for (const TMultiViewChild* pPane : pPage->m_Panes)
        if (pPane->GetViewType() == VIEW_NONE)
            return true;
    return false;
}

void SayEmptyPane(HWND hOwner)
{
    MessageBox(hOwner, GBK("请先指定空白窗口的内容。  "), GBK("提示"), MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
}

} // namespace

void TMFrame::BuildPageMenu(int iPage)
{
    for (TMenuItem* pItem : m_aOldPageItems)
        delete pItem;
    m_aOldPageItems.clear();
    for (TMenuItem* pMenu : {N8, PopupMenu2->Items()})
        while (pMenu->Count() > 0) {
            TMenuItem* pItem = pMenu->Items(pMenu->Count() - 1);
            pMenu->Remove(pItem);
            m_aOldPageItems.push_back(pItem);
        }
    if (iPage == -1) {
        const std::string sLast = ReadLastPage();
        if (sLast.size() > 10) {
            const int iEntry = FindPageEntry(sLast.c_str());
            iPage = iEntry >= 0 ? iEntry + 1 : -2;
        }
    }
    auto setLabel = [this](std::string_view sNameGbk) {
        std::string s = GBK("▲");
        s.append(sNameGbk.substr(0, GbkCutLength(sNameGbk, PAGE_LABEL_NAME_BYTES)));
        std::snprintf(m_szPageLabel, sizeof m_szPageLabel, "%s", s.c_str());
        Panel3->Repaint();
    };
    auto add = [this](TMenuItem* pMenu, std::string_view sCaptionGbk, int iTag, bool bChecked) {
        auto* pItem = new TMenuItem(this);
        pItem->SetCaption(sCaptionGbk);
        pItem->Tag = iTag;
        pItem->SetChecked(bChecked);
        if (sCaptionGbk != "-")
            pItem->OnClick = [this](TObject* Sender) { OpenPageClick(Sender); };
        pMenu->Add(pItem);
    };
    const bool bDefault = iPage == 0 || iPage == -1;
    for (TMenuItem* pMenu : {N8, PopupMenu2->Items()}) {
        add(pMenu, GBK("默认页面(&D)"), 0, bDefault);
        add(pMenu, "-", 0, false);
    }
    if (bDefault)
        setLabel(GBK(" 默认页面"));
    for (int i = 0; i < g_nPages && g_pPages; i++) {
        const CPageData& page = g_pPages[i];
        if (!page.m_szPath[0])
            continue;
        const std::string_view sName(page.m_szName, strnlen(page.m_szName, sizeof page.m_szName));
        for (TMenuItem* pMenu : {N8, PopupMenu2->Items()})
            add(pMenu, MenuCaption(sName), i + 1, i + 1 == iPage);
        if (i + 1 == iPage)
            setLabel(sName);
    }
}

void TMFrame::Panel3Click(TObject*)
{
    const POINT pt = Panel3->ClientToScreen(POINT {Panel3->Width() + 1, -1});
    PopupMenu2->Popup(pt.x, pt.y);
}

bool TMFrame::AskSaveUnnamedPage()
{
    if (!m_pPage || !m_pPage->m_strPath.empty())
        return true;
    // No hot key under the question and what follows it: the quit key would free the page.
    const CModalFlag modal(1);
    if (MessageBox(Handle(), GBK("是否保存当前页面？  "), GBK("确认"), MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES)
        return true;
    if (HasEmptyPane(m_pPage)) {
        SayEmptyPane(Handle());
        return false;
    }
    // A page the user named but that could not be written (the user was told) stays, so that
    // it is not lost with the command; a naming the user cancelled lets the command go on.
    bool bRefused = false;
    return m_pPage->SavePage(PAGE_SAVE, &bRefused) || !bRefused;
}

void TMFrame::ReplacePage(int iOpenMode)
{
    TMultiViewMain* pOld = m_pPage;
    // The new page may read the old one's file at once: the old page is saved before it is
    // built, not at its close. A write that failed was told by the save; the page is
    // replaced all the same, as it is when it closes.
    if (pOld && m_Terminal.Settings.bAutoSavePage)
        static_cast<void>(pOld->SavePage(PAGE_SAVE_AUTO));
    m_pPage = new TMultiViewMain(ClientArea, m_Terminal, iOpenMode, nullptr);
    if (pOld) {
        // Saved above: its close writes (and reports) nothing again.
        pOld->m_strPath.clear();
        SendMessage(pOld->Handle(), WM_CLOSE, 0, 0);
        delete pOld;
    }
    FollowActivePane();
}

void TMFrame::ToolButton4Click(TObject*)
{
    if (!AskSaveUnnamedPage())
        return;
    ReplacePage(PAGE_OPEN_LAST);
    // The page shown: the last-page file may name one that could not be read.
    BuildPageMenu(ShownPageNumber());
}

void TMFrame::N10Click(TObject*)
{
    if (!AskSaveUnnamedPage())
        return;
    ReplacePage(PAGE_OPEN_NEW);
    BuildPageMenu(-2);
}

void TMFrame::N12Click(TObject*)
{
    if (!m_pPage)
        return;
    if (HasEmptyPane(m_pPage)) {
        SayEmptyPane(Handle());
        return;
    }
    // The default page is never written over.
    const bool bDefault = m_pPage->m_strPath == "Default" || IsDefaultPagePath(m_pPage->m_strPath.c_str());
    m_pPage->SavePage(bDefault ? PAGE_SAVE_AS : PAGE_SAVE);
}

void TMFrame::N19Click(TObject*)
{
    if (!m_pPage)
        return;
    if (HasEmptyPane(m_pPage)) {
        SayEmptyPane(Handle());
        return;
    }
    m_pPage->SavePage(PAGE_SAVE_AS);
}

void TMFrame::N53Click(TObject*)
{
    if (ManagePages(this, m_pPage ? m_pPage->m_strPath.c_str() : ""))
        BuildPageMenu(ShownPageNumber());
}

int TMFrame::ShownPageNumber() const
{
    // The page shown, which the last-page file need not name (a new page, a page saved over
    // another one).
    if (!m_pPage)
        return -1;
    const char* szPath = m_pPage->m_strPath.c_str();
    if (IsDefaultPagePath(szPath))
        return 0;
    const int iEntry = szPath[0] ? FindPageEntry(szPath) : -1;
    return iEntry >= 0 ? iEntry + 1 : -2;
}

void TMFrame::OpenPageClick(TObject* Sender)
{
    int n = Sender ? static_cast<TMenuItem*>(Sender)->Tag : g_nChosenPage;
    // A number the list no longer has is a page gone from it.
    bool bKnown = n == 0 || (n >= 1 && n <= g_nPages && g_pPages);
    // Saving the unnamed page may reload the list: the chosen page is found again by its path.
    const std::string sChosen = bKnown && n > 0 ? g_pPages[n - 1].m_szPath : "";
    if (bKnown && !AskSaveUnnamedPage())
        return;
    if (bKnown && n > 0) {
        const int i = g_pPages ? FindPageEntry(sChosen.c_str()) : -1;
        n = i + 1;
        bKnown = i >= 0;
    }
    if (!bKnown || (n > 0 && !IsReadable(g_pPages[n - 1].m_szPath))) {
        // Both menus are rebuilt from the list as it is on disk now.
        LoadPageList();
        BuildPageMenu(ShownPageNumber());
        MessageBox(Handle(), GBK("指定的页面不存在。  "), GBK("提示"), MB_OK | MB_ICONERROR | MB_TOPMOST);
        return;
    }
    if (!m_pPage)
        return;
    if (n == 0) {
        m_pPage->OpenPage(nullptr, PAGE_OPEN_DEFAULT);
        BuildPageMenu(0);
        if (!WriteLastPage("Default"))
            TellSaveFailed(Handle(), "上次打开的页面", LastPagePath().c_str());
        return;
    }
    const std::string sPath = g_pPages[n - 1].m_szPath;
    m_pPage->OpenPage(sPath.c_str(), PAGE_OPEN_LAST);
    BuildPageMenu(n);
    if (!WriteLastPage(sPath.c_str()))
        TellSaveFailed(Handle(), "上次打开的页面", LastPagePath().c_str());
}

void TMFrame::ToolButton23Click(TObject*)
{
    CyclePage(GetKeyState(VK_SHIFT) < 0);
}

void TMFrame::CyclePage(bool bBack)
{
    if (g_nPages <= 0 || !g_pPages || !m_pPage)
        return;
    const int i = m_pPage->m_strPath.empty() ? -1 : FindPageEntry(m_pPage->m_strPath.c_str());
    if (!bBack)
        g_nChosenPage = (i < 0 || i == g_nPages - 1) ? 1 : i + 2;
    else
        g_nChosenPage = i < 1 ? g_nPages : i;
    ToolBar1->Repaint();
    OpenPageClick(nullptr);
}
