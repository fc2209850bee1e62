// Pages of several panes: made with the split commands, saved under a name through the page
// manager, opened again through the page menus, the page label's menu, the page cycle (its key
// and its tool button), the start page and the keyboard wizard. After a page came from its file
// the page holds the file's panes, in the file's order, with the first of them active.
#include "Walker.h"

#include "client/shell/EdtBlk.h"
#include "client/shell/MFrame.h"
#include "client/shell/MultiView.h"
#include "client/shell/PageFile.h"
#include "client/shell/PageList.h"
#include "client/shell/Views.h"
#include "client/shell/testing/MFrameAccess.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Menus.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/PlainWnd.h"
#include "support/FormInput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <typeinfo>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

struct CWalker::PAGEWALK {
    QObject timerOwner;
    // The page as the last step left it.
    TMultiViewMain* pPage = nullptr;
    SPLITNODE* pRoot = nullptr;
    size_t uLogAt = 0;
    std::string sNameToGive; // the page manager the step opens saves under this name
    int nSaves = 0;
    // Pages opened from their files, and those of several panes.
    int nOpened = 0;
    int nOpenedMulti = 0;
    std::vector<std::string> aMultiRoutes;
    // The add-to-block hot key pressed to a pane, and the dialog it opened.
    int nCtrlZ = 0;
    int nCtrlZDialogs = 0;
    int nCtrlZMissed = 0; // on a board or a chart, the focus not in an edit, and no dialog
    bool bCtrlZDialog = false;
    // What the key met, as the last step left it: the active view's type, the focused control.
    int iActiveType = -1;
    std::string sFocus;
    // The page as the last step left it, as a save in place would write it.
    std::string sPagePath;
    PageTree pageTree;
    bool bPageTree = false;
};

TMenuItem* CWalker::MenuLeaf(TMenuItem* pItem, const char* szUtf8)
{
    for (int i = 0; i < pItem->Count(); i++) {
        TMenuItem* p = pItem->Items(i);
        if (p->IsLine() || !p->Visible() || !p->Enabled())
            continue;
        if (p->Count() == 0 && GbkToUtf8(p->Caption()).find(szUtf8) != std::string::npos)
            return p;
        if (p->Count() > 0)
            if (TMenuItem* q = MenuLeaf(p, szUtf8))
                return q;
    }
    return nullptr;
}

namespace {

TToolButton* ToolButtonOf(TMFrame& frame, const char* szUtf8)
{
    TToolBar* pBar = TMFrameAccess::ToolBar1(frame);
    for (int i = 0; i < pBar->ButtonCount(); i++) {
        TToolButton* p = pBar->Buttons(i);
        if (p->Visible() && p->Enabled() && p->OnClick && GbkToUtf8(p->Hint()).find(szUtf8) != std::string::npos)
            return p;
    }
    return nullptr;
}

// The leaves of a page's split tree, first child before second: the order of its file.
void Leaves(const SPLITNODE* p, std::vector<const SPLITNODE*>* pOut)
{
    if (!p)
        return;
    if (p->m_pPane) {
        pOut->push_back(p);
        return;
    }
    Leaves(p->m_pFirst, pOut);
    Leaves(p->m_pSecond, pOut);
}

void FileLeaves(const PageTree& tree, int i, std::vector<int>* pTypes)
{
    if (i < 0 || size_t(i) >= tree.m_Nodes.size())
        return;
    const PageNode& n = tree.m_Nodes[size_t(i)];
    if (n.m_bLeaf) {
        pTypes->push_back(n.m_Attr.m_nType);
        return;
    }
    FileLeaves(tree, n.m_iFirst, pTypes);
    FileLeaves(tree, n.m_iSecond, pTypes);
}

std::string TypesText(const std::vector<int>& a)
{
    std::string s;
    for (int t : a) {
        char sz[16];
        std::snprintf(sz, sizeof sz, "%s%04x", s.empty() ? "" : " ", unsigned(t));
        s += sz;
    }
    return s;
}

} // namespace

bool CWalker::ActiveAfterOpenHolds(const TMultiViewMain& page, std::string* psWanted)
{
    std::vector<const SPLITNODE*> aLeaves;
    Leaves(page.m_pRoot ? page.m_pRoot->m_pFirst : nullptr, &aLeaves);
    if (aLeaves.empty())
        return true;
    std::string sNews;
    bool bNewsActive = false;
    for (size_t i = 0; i < aLeaves.size(); i++)
        if (aLeaves[i]->m_pPane->GetViewType() == VIEW_MSG) {
            sNews += (sNews.empty() ? "" : " or ") + std::to_string(i);
            bNewsActive = bNewsActive || aLeaves[i]->m_pPane == page.ActivePane();
        }
    *psWanted = sNews.empty() ? std::string("its first pane") : "its news view " + sNews;
    return sNews.empty() ? page.ActivePane() == aLeaves[0]->m_pPane : bNewsActive;
}

bool CWalker::PageReopenedInStep() const
{
    const TMultiViewMain* pPage = TMFrameAccess::m_pPage(m_frame);
    return m_pPageWalk && pPage && (pPage != m_pPageWalk->pPage || pPage->m_pRoot != m_pPageWalk->pRoot);
}

void CWalker::PagesStart()
{
    m_pPageWalk = new PAGEWALK;
    TMultiViewMain* pPage = TMFrameAccess::m_pPage(m_frame);
    m_pPageWalk->pPage = pPage;
    m_pPageWalk->pRoot = pPage ? pPage->m_pRoot : nullptr;
}

void CWalker::PagesEnd()
{
    if (!m_pPageWalk)
        return;
    const PAGEWALK& w = *m_pPageWalk;
    std::string sRoutes;
    for (const std::string& s : w.aMultiRoutes)
        sRoutes += (sRoutes.empty() ? "" : "; ") + s;
    std::printf("WALK pages seed=%u: saved=%d opened=%d opened-multi=%d ctrl-z=%d ctrl-z-dialogs=%d ctrl-z-missed=%d%s%s\n",
                m_uSeed, w.nSaves, w.nOpened, w.nOpenedMulti, w.nCtrlZ, w.nCtrlZDialogs, w.nCtrlZMissed, sRoutes.empty() ? "" : " routes: ",
                sRoutes.c_str());
    std::fflush(stdout);
    delete m_pPageWalk;
    m_pPageWalk = nullptr;
}

void CWalker::PageStep()
{
    TMultiViewMain* pPage = TMFrameAccess::m_pPage(m_frame);
    if (!pPage || pPage->m_Panes.empty()) {
        Log("(no page)");
        return;
    }
    if (Chance(35)) {
        MakeAndSavePage();
        return;
    }
    const int iHow = Pick(6);
    if (iHow == 0 || iHow == 1) {
        // A saved page from the page menu or from the page label's menu, the default page at times.
        TMenuItem* pMenu = iHow == 0 ? TMFrameAccess::N8(m_frame) : TMFrameAccess::PopupMenu2(m_frame)->Items();
        std::vector<TMenuItem*> aItems;
        for (int i = 0; i < pMenu->Count(); i++) {
            TMenuItem* p = pMenu->Items(i);
            if (!p->IsLine() && p->Visible() && p->Enabled() && p->OnClick && (p->Tag > 0 || Chance(20)))
                aItems.push_back(p);
        }
        if (aItems.empty()) {
            Log(std::string(iHow == 0 ? "page menu" : "page label menu") + ": no saved page");
            return;
        }
        TMenuItem* p = aItems[size_t(Pick(int(aItems.size())))];
        Log(std::string(iHow == 0 ? "menu 页面 > 导入页面 > " : "page label menu > ") + GbkToUtf8(p->Caption()));
        p->Click();
    } else if (iHow == 2) {
        // The page cycle's hot key, as a user presses it on the active pane.
        const bool bBack = Chance(30);
        TMultiViewChild* pPane = pPage->ActivePane() ? pPage->ActivePane() : pPage->m_Panes[0];
        Log(std::string("key ") + (bBack ? "Shift+Ctrl+S" : "Ctrl+S") + " to the active pane");
        pPane->SetFocus();
        ProcessMessages();
        QWidget* pTo = QApplication::focusWidget() ? QApplication::focusWidget() : pPane->Widget();
        const Qt::KeyboardModifiers mods = bBack ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_S, mods, QString());
        QApplication::sendEvent(pTo, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_S, mods, QString());
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : m_frame.Widget(), &release);
    } else if (iHow == 3 || iHow == 4) {
        const char* szHint = iHow == 3 ? "页面循环" : "起始页";
        TToolButton* p = ToolButtonOf(m_frame, szHint);
        if (!p) {
            Log(std::string("tool button ") + szHint + ": none");
            return;
        }
        Log("tool button " + std::to_string(p->Index()) + " \"" + GbkToUtf8(p->Hint()) + "\"");
        p->Click();
    } else {
        // The keyboard wizard: "." and the page's number, Enter.
        const int n = Pick(g_nPages + 1);
        const std::string sCode = "." + std::to_string(n);
        TMultiViewChild* pPane = pPage->ActivePane() ? pPage->ActivePane() : pPage->m_Panes[0];
        Log("types \"" + sCode + "\" and Enter to the active pane");
        for (char c : sCode) {
            QWidget* pFocus = QApplication::focusWidget();
            QKeyEvent press(QEvent::KeyPress, c == '.' ? Qt::Key_Period : Qt::Key_0 + (c - '0'), Qt::NoModifier, QString(QChar(c)));
            QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(QChar(c)));
            QWidget* pTo = pFocus && pFocus->window() != m_frame.Widget()->window() ? pFocus : pPane->Widget();
            QApplication::sendEvent(pTo, &press);
            QApplication::sendEvent(pTo, &release);
            ProcessMessages();
        }
    }
}

// Splits the active pane once or twice, gives each empty pane a view from its own menu, and
// saves the page: over its file, or under a new name.
void CWalker::MakeAndSavePage()
{
    TMultiViewMain* pPage = TMFrameAccess::m_pPage(m_frame);
    const int nSplits = pPage->m_Panes.size() >= 4 ? 0 : 1 + Pick(2);
    for (int k = 0; k < nSplits && !m_bFound; k++) {
        const char* szItem = Chance(50) ? "横切" : "竖切";
        TMenuItem* p = MenuLeaf(TMFrameAccess::MainMenu1(m_frame)->Items(), szItem);
        if (!p)
            break;
        Log(std::string("menu 页面 > ") + szItem);
        p->Click();
        ProcessMessages();
    }
    pPage = TMFrameAccess::m_pPage(m_frame);
    for (size_t i = 0; pPage && i < pPage->m_Panes.size() && !m_bFound; i++) {
        TMultiViewChild* pPane = pPage->m_Panes[i];
        if (pPane->GetViewType() != VIEW_NONE || !pPane->MVCPM1)
            continue;
        static const char* const kViews[] = {"报价画面", "闪电图", "分时图", "K线图", "背景资料", "新闻画面"};
        const char* szView = kViews[Pick(int(std::size(kViews)))];
        TMenuItem* p = MenuLeaf(pPane->MVCPM1->Items(), szView);
        if (!p)
            continue;
        Log("context menu on pane " + std::to_string(i) + ": 变换画面 > " + szView);
        p->Click();
        ProcessMessages();
        pPage = TMFrameAccess::m_pPage(m_frame);
    }
    if (m_bFound || !pPage)
        return;
    // The new views take their data, as a user sees them filled before saving.
    Settle();
    pPage = TMFrameAccess::m_pPage(m_frame);
    if (!pPage)
        return;
    const bool bOwnFile = !pPage->m_strPath.empty() && !IsDefaultPagePath(pPage->m_strPath.c_str());
    const bool bOver = bOwnFile && Chance(40);
    TMenuItem* p = MenuLeaf(TMFrameAccess::MainMenu1(m_frame)->Items(), bOver ? "保存页面" : "另存页面");
    if (!p)
        return;
    if (!bOver)
        m_pPageWalk->sNameToGive = "w" + std::to_string(m_uSeed % 10000) + "p" + std::to_string(m_iStep);
    Log(std::string("menu 页面 > ") + GbkToUtf8(p->Caption()));
    const std::string sBefore = pPage->m_strPath;
    p->Click();
    ProcessMessages();
    m_pPageWalk->sNameToGive.clear();
    TMultiViewMain* pNow = TMFrameAccess::m_pPage(m_frame);
    if (pNow && pNow->m_strPath != sBefore)
        Log("  the page is now " + GbkToUtf8(pNow->m_strPath));
}

// The page manager a save opened names the page; the add-to-block dialog is noted when the
// hot key opened it. False: the dialog is walked as any other.
bool CWalker::PagesOnModalForm(TForm& form)
{
    if (!m_pPageWalk)
        return false;
    PAGEWALK& w = *m_pPageWalk;
    if (dynamic_cast<TEdtBlk*>(&form) && form.Caption() == GBK("加入自选板块") && w.uLogAt < m_aLog.size()) {
        const std::string sPrefix = "#" + std::to_string(m_iStep) + " ";
        for (size_t i = w.uLogAt; i < m_aLog.size(); i++)
            if (m_aLog[i].rfind(sPrefix, 0) == 0) {
                if (LineText(m_aLog[i]).rfind("key Ctrl+Z", 0) == 0)
                    w.bCtrlZDialog = true;
                break;
            }
        return false;
    }
    auto* pMngr = dynamic_cast<TPageMngr*>(&form);
    if (!pMngr || w.sNameToGive.empty() || !pMngr->Edit1->Enabled())
        return false;
    const std::string sName = std::exchange(w.sNameToGive, std::string());
    const uintptr_t hForm = reinterpret_cast<uintptr_t>(form.Handle());
    Log("dialog " + GbkToUtf8(form.Caption()) + " opens");
    const unsigned uShowing = Showing(hForm, true);
    QTimer::singleShot(0, &w.timerOwner, [this, pMngr, hForm, uShowing, sName] {
        if (!IsWindow(reinterpret_cast<HWND>(hForm)) || !pMngr->Modal())
            return;
        m_iModalDepth++;
        StepsUnderModal("page manager", pMngr);
        if (IsWindow(reinterpret_cast<HWND>(hForm)) && pMngr->Modal()) {
            Log("  types \"" + sName + "\" into the page name, OK");
            PressKey(pMngr->Edit1, Qt::Key_A, "", Qt::ControlModifier);
            PressKey(pMngr->Edit1, Qt::Key_Delete);
            TypeText(pMngr->Edit1, QString::fromStdString(sName));
            ClickAt(pMngr->Button1, QPoint(pMngr->Button1->Width() / 2, pMngr->Button1->Height() / 2));
            ProcessMessages();
        }
        m_iModalDepth--;
        // Still open (a box refused the name): walked on as any dialog.
        if (IsWindow(reinterpret_cast<HWND>(hForm)) && pMngr->Modal())
            WalkDialog(pMngr, hForm, 1, uShowing);
    });
    return true;
}

// After each step: a page that came from its file holds the file's panes, first one active.
void CWalker::CheckPageOpened()
{
    if (!m_pPageWalk)
        return;
    PAGEWALK& w = *m_pPageWalk;
    TMultiViewMain* pPage = TMFrameAccess::m_pPage(m_frame);
    const std::string sPrefix = "#" + std::to_string(m_iStep) + " ";
    size_t uFirst = w.uLogAt;
    while (uFirst < m_aLog.size() && m_aLog[uFirst].rfind(sPrefix, 0) != 0)
        uFirst++;
    const std::string sStep = uFirst < m_aLog.size() ? LineText(m_aLog[uFirst]) : std::string();
    bool bSaved = false;
    for (size_t i = uFirst; i < m_aLog.size(); i++)
        bSaved = bSaved || LineText(m_aLog[i]).rfind("the page is now", 0) == 0;
    if (sStep.rfind("key Ctrl+Z", 0) == 0) {
        w.nCtrlZ++;
        if (w.bCtrlZDialog) {
            w.nCtrlZDialogs++;
        } else {
            const bool bView = w.iActiveType == VIEW_REPORT || w.iActiveType == VIEW_REND || w.iActiveType == VIEW_TECH;
            const bool bEdit = w.sFocus.find("Edit") != std::string::npos || w.sFocus.find("Combo") != std::string::npos;
            if (bView && !bEdit)
                w.nCtrlZMissed++;
            Log("  (no add-to-block dialog: the active view of type " + std::to_string(w.iActiveType) + ", the focus in " +
                w.sFocus + ")");
        }
    }
    w.bCtrlZDialog = false;
    {
        const TMultiViewChild* pActive = pPage ? pPage->ActivePane() : nullptr;
        w.iActiveType = pActive ? pActive->GetViewType() : -1;
        const QWidget* pFocus = QApplication::focusWidget();
        const TControl* pControl = pFocus ? FindControl(GetFocus()) : nullptr;
        w.sFocus = pControl ? typeid(*pControl).name() : pFocus ? pFocus->metaObject()->className() : "nothing";
    }
    if (bSaved)
        w.nSaves++;
    const bool bOpened = pPage && (pPage != w.pPage || pPage->m_pRoot != w.pRoot);
    // The page left before the one opened wrote its file as it stood: compared as the checks of
    // the saves compare the page shown with its file.
    const std::string sFile = pPage ? fs::path(NativePath(pPage->m_strPath.c_str())).filename().string() : std::string();
    bool bFileWritten = false;
    for (size_t i = uFirst; i < m_aLog.size() && !sFile.empty(); i++)
        bFileWritten = bFileWritten || LineText(m_aLog[i]) == "(" + sFile + " written)";
    if (bOpened && !m_bFound && bFileWritten && w.bPageTree && w.sPagePath == pPage->m_strPath) {
        PageTree file, before = w.pageTree, beforeRead;
        std::string sBefore, sWritten;
        if (ReadPageFile(pPage->m_strPath.c_str(), &file) == PAGE_READ_OK) {
            std::memcpy(before.m_szName, file.m_szName, sizeof before.m_szName);
            if (BuildPageFile(before, &sBefore) &&
                ParsePageFile(reinterpret_cast<const uint8_t*>(sBefore.data()), sBefore.size(), &beforeRead) &&
                BuildPageFile(beforeRead, &sBefore) && BuildPageFile(file, &sWritten) && sBefore != sWritten) {
                size_t at = 0;
                while (at < sBefore.size() && at < sWritten.size() && sBefore[at] == sWritten[at])
                    at++;
                Fail("after \"" + sStep + "\" the page file " + sFile + " (" + std::to_string(sWritten.size()) +
                     " bytes) differs from the page it was saved from (" + std::to_string(sBefore.size()) +
                     " bytes) from byte " + std::to_string(at));
            }
        }
    }
    // Built as a save builds it, the panes' view data left as they were.
    w.bPageTree = false;
    if (pPage && !pPage->m_strPath.empty()) {
        std::vector<std::pair<TMultiViewChild*, MVCDATA_12>> aData;
        for (TMultiViewChild* p : pPage->m_Panes)
            if (p->m_pViewData)
                aData.emplace_back(p, *p->m_pViewData);
        w.bPageTree = pPage->BuildPageTree(&w.pageTree, "");
        for (auto& [p, d] : aData)
            *p->m_pViewData = d;
    }
    w.sPagePath = pPage ? pPage->m_strPath : std::string();
    w.pPage = pPage;
    w.pRoot = pPage ? pPage->m_pRoot : nullptr;
    w.uLogAt = m_aLog.size();
    if (!bOpened || m_bFound || pPage->m_strPath.empty() || pPage->m_strPath == "Default" ||
        IsDefaultPagePath(pPage->m_strPath.c_str()))
        return;
    PageTree tree;
    if (ReadPageFile(pPage->m_strPath.c_str(), &tree) != PAGE_READ_OK)
        return;
    std::vector<int> aFile;
    FileLeaves(tree, 0, &aFile);
    std::vector<const SPLITNODE*> aLeaves;
    Leaves(pPage->m_pRoot ? pPage->m_pRoot->m_pFirst : nullptr, &aLeaves);
    std::vector<int> aShown;
    for (const SPLITNODE* p : aLeaves)
        aShown.push_back(p->m_pPane->GetViewType());
    w.nOpened++;
    if (aFile.size() >= 2) {
        w.nOpenedMulti++;
        w.aMultiRoutes.push_back(std::to_string(aFile.size()) + " panes by \"" + sStep + "\"");
    }
    Log("  the page opened from " + GbkToUtf8(pPage->m_strPath) + ": " + std::to_string(aShown.size()) + " panes");
    if (aShown != aFile) {
        Fail("after \"" + sStep + "\" the page from " + GbkToUtf8(pPage->m_strPath) + " shows the panes " +
             TypesText(aShown) + ", its file holds " + TypesText(aFile));
        return;
    }
    if (pPage->m_Panes.size() != aLeaves.size())
        Fail("after \"" + sStep + "\" the page from " + GbkToUtf8(pPage->m_strPath) + " lists " +
             std::to_string(pPage->m_Panes.size()) + " panes, its tree holds " + std::to_string(aLeaves.size()));
    else if (std::string sWanted; !ActiveAfterOpenHolds(*pPage, &sWanted)) {
        std::string sActive = "no pane of its own";
        for (size_t i = 0; i < aLeaves.size(); i++)
            if (aLeaves[i]->m_pPane == pPage->ActivePane())
                sActive = "its pane " + std::to_string(i);
        Fail("after \"" + sStep + "\" the page of " + std::to_string(aLeaves.size()) + " panes (" + TypesText(aShown) +
             ") from " + GbkToUtf8(pPage->m_strPath) + " has " + sActive + " active, not " + sWanted);
    }
}
