// What a dialog's OK acts on, and which pane is active: the walker's checks of the dialogs it
// answers and of the pane and page commands, whatever ran under them.
#include "Walker.h"

#include "client/charts/DrawView.h"
#include "client/charts/TechForm.h"
#include "client/shell/ChartPanes.h"
#include "client/shell/EdtBlk.h"
#include "client/shell/MFrame.h"
#include "client/shell/MultiView.h"
#include "client/shell/PaneMessages.h"
#include "client/shell/ViewServices.h"
#include "client/shell/Views.h"
#include "client/shell/testing/MFrameAccess.h"
#include "client/trading/AlarmForms.h"
#include "client/trading/DealForm.h"
#include "dio/BlockGroup.h"
#include "dio/StockRef.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/msg/MsgCore.h"
#include "support/FormInput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The user blocks by name, each with the codes of its members.
std::map<std::string, std::set<std::string>> UserBlocks()
{
    std::map<std::string, std::set<std::string>> m;
    for (int i = 0; i < std::min(g_nBlocks, int(MAX_BLOCKS)); i++) {
        const BlockRecord& b = g_Blocks[i];
        if (!b.m_bUsed || b.m_uKind < 3)
            continue;
        std::set<std::string>& codes = m[GbkToUtf8(std::string(b.m_szName, strnlen(b.m_szName, sizeof b.m_szName)))];
        for (int k = 0; b.m_pItems && k < b.m_uCount; k++) {
            const BlockItem& it = b.m_pItems[k];
            const std::string s = CodeOfRow(STKPTR(BYTE(it.m_uMarket), BYTE(it.m_uClass), WORD(it.m_uRow)));
            if (!s.empty())
                codes.insert(s);
        }
    }
    return m;
}

std::string LimitText(float f)
{
    return f != f ? std::string("-") : std::to_string(f);
}

// Each alarm as its code and limits.
std::multiset<std::string> Alarms()
{
    std::multiset<std::string> m;
    if (!g_pAlarm)
        return m;
    for (int i = 0; i < g_pAlarm->m_aAlarms.GetSize(); i++) {
        const AlarmData& a = g_pAlarm->m_aAlarms.GetAt(i);
        m.insert(CodeOfRow(a.stkStock) + " " + LimitText(a.fPriceHigh) + " " + LimitText(a.fPriceLow) + " " +
                 LimitText(a.fTradeVolume) + " " + LimitText(a.fVolume) + " " + LimitText(a.fAmount));
    }
    return m;
}

std::string NameOfStock(STKPTR s)
{
    const NameTableRow* pRow = GetNameRow(s);
    return pRow ? GbkToUtf8(std::string(pRow->m_szName, strnlen(pRow->m_szName, sizeof pRow->m_szName))) : std::string();
}

// Each condition as its type, the names of its instruments and its order.
std::multiset<std::string> Deals()
{
    std::multiset<std::string> m;
    if (!g_pAlarm)
        return m;
    for (int i = 0; i < g_pAlarm->m_aDeals.GetSize(); i++) {
        const DealData& d = g_pAlarm->m_aDeals.GetAt(i);
        m.insert(std::to_string(d.nType) + "|" + NameOfStock(d.stk1) + "|" + (d.nType == DT_PRICE ? std::string() : NameOfStock(d.stk2)) +
                 "|" + std::to_string(d.uLots1) + " " + std::to_string(d.fTrigger));
    }
    return m;
}

const char* PaneMessageName(UINT u)
{
    switch (u) {
    case UM_PANE_ZOOM: return "zoom";
    case UM_PANE_RESTORE: return "restore";
    case UM_PANE_SPLIT_H: return "split below";
    case UM_PANE_SPLIT_V: return "split right";
    case UM_PANE_CLOSE: return "close";
    case UM_PANE_BACK: return "back";
    case UM_PANE_SHIFT_LEFT:
    case UM_PANE_SHIFT_RIGHT: return "shift";
    default: return "view change";
    }
}

std::string PaneName(const TMultiViewMain* pPage, const TMultiViewChild* p)
{
    if (!p)
        return "none";
    const auto it = std::find(pPage->m_Panes.begin(), pPage->m_Panes.end(), p);
    return it == pPage->m_Panes.end() ? std::string("a pane not of the page")
                                      : "pane " + std::to_string(it - pPage->m_Panes.begin());
}


} // namespace

struct CWalker::DLGWATCH {
    TMessageEvent fnSavedOnMessage;
    // The page as the last step left it.
    bool bSeen = false;
    TMultiViewMain* pPage = nullptr;
    SPLITNODE* pRoot = nullptr;
    SPLITNODE* pActiveNode = nullptr;
    size_t uLogAt = 0; // the first log line of the step being checked
    // The page as the last pane message of the step left it.
    int nPaneMessages = 0;
    TMultiViewMain* pPageAfterMessage = nullptr;
    SPLITNODE* pRootAfterMessage = nullptr;

    // A dialog's answer, with what it showed then.
    struct ANSWER {
        enum { BLOCK, ALARM, DEAL, WIZARD } eKind;
        uintptr_t hForm = 0;
        size_t uLogAt = 0;   // the answer's log line
        size_t uBoxesAt = 0; // boxes shown before it
        std::string sCaption;
        std::string sBlock;  // the block picked, by its name
        std::string sCode;   // the instrument shown
        std::string sOpenCode; // the instrument shown when it opened
        int iMarket = 0;
        bool bLimitTyped = false;
        std::map<std::string, std::set<std::string>> blocks;
        std::multiset<std::string> alarms;
        std::string sDealNames; // the type and the names the condition's page shows
        std::multiset<std::string> deals;
    };
    std::vector<ANSWER> aAnswers;
    std::map<uintptr_t, unsigned> showings; // modal showings of each form so far
    std::map<uintptr_t, std::string> openCodes; // by form: the instrument shown when it last opened
};

namespace {

// The instrument of the active board's row or chart.
bool ActiveInstrument(TMFrame& frame, STKPTR* pStock)
{
    TMultiViewMain* pPage = TMFrameAccess::m_pPage(frame);
    TMultiViewChild* pPane = pPage ? pPage->ActivePane() : nullptr;
    if (auto* pBoard = dynamic_cast<CBoardPane*>(pPane)) {
        std::vector<STKPTR> aStocks;
        int iPos = -1;
        pBoard->StepList(&aStocks, &iPos);
        if (iPos < 0 || size_t(iPos) >= aStocks.size())
            return false;
        *pStock = aStocks[size_t(iPos)];
        return true;
    }
    if (auto* pChart = dynamic_cast<TDrawView*>(pPane)) {
        *pStock = pChart->Stock();
        return true;
    }
    return false;
}

} // namespace

// The keyboard wizard is one form shown modally again and again: the answers of one showing
// end with it.
unsigned CWalker::Showing(uintptr_t hForm, bool bNew)
{
    if (!m_pDlgWatch)
        return 0;
    unsigned& u = m_pDlgWatch->showings[hForm];
    if (bNew) {
        STKPTR s(0, 0, 0);
        m_pDlgWatch->openCodes[hForm] = ActiveInstrument(m_frame, &s) ? CodeOfRow(s) : std::string();
    }
    return bNew ? ++u : u;
}

void CWalker::WatchPanes()
{
    m_pDlgWatch = std::unique_ptr<DLGWATCH, void (*)(DLGWATCH*)>(new DLGWATCH, [](DLGWATCH* p) {
        if (Application)
            Application->OnMessage = std::move(p->fnSavedOnMessage);
        delete p;
    });
    TMultiViewMain* pPage = TMFrameAccess::m_pPage(m_frame);
    DLGWATCH& w = *m_pDlgWatch;
    w.bSeen = true;
    w.pPage = pPage;
    w.pRoot = pPage ? pPage->m_pRoot : nullptr;
    w.pActiveNode = pPage && pPage->ActivePane() ? pPage->ActivePane()->m_pNode : nullptr;
    if (!Application)
        return;
    // Every pane message the page gets is carried out here, between a look before and one after.
    m_pDlgWatch->fnSavedOnMessage = Application->OnMessage;
    Application->OnMessage = [this](MSG& msg, bool& bHandled) {
        if (m_pDlgWatch->fnSavedOnMessage)
            m_pDlgWatch->fnSavedOnMessage(msg, bHandled);
        if (!bHandled)
            bHandled = OnPaneMessage(msg);
    };
}

bool CWalker::OnPaneMessage(MSG& msg)
{
    TMultiViewMain* pPage = TMFrameAccess::m_pPage(m_frame);
    if (!pPage || msg.hwnd != pPage->Handle() || !IsPaneCommand(msg.message))
        return false;
    DLGWATCH& w = *m_pDlgWatch;
    TMultiViewChild* pPane = pPage->LivePane(msg.lParam);
    const std::vector<TMultiViewChild*> aPanes = pPage->m_Panes;
    TMultiViewChild* pActive = pPage->ActivePane();
    TMultiViewChild* pZoomed = pPage->m_pZoomed;
    SPLITNODE* pNode = pPane ? pPane->m_pNode : nullptr;
    const UINT u = msg.message;
    const std::string sPane = PaneName(pPage, pPane), sActive = PaneName(pPage, pActive);
    const size_t nBoxes = m_aBoxes.size();
    SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    if (TMFrameAccess::m_pPage(m_frame) != pPage || m_bFound)
        return true;
    w.nPaneMessages++;
    w.pPageAfterMessage = pPage;
    w.pRootAfterMessage = pPage->m_pRoot;
    // The pane each command leaves active: the one zoomed, the one split, the first of the
    // page's list (the second when the first closed) after the active one closed, the new view
    // in the active pane's place; otherwise the active pane stays.
    TMultiViewChild* pWanted = pActive;
    const bool bLive = pPane && std::count(pPage->m_Panes.begin(), pPage->m_Panes.end(), pPane);
    if (pPane) {
        switch (u) {
        case UM_PANE_ZOOM:
            if (pPane != pZoomed)
                pWanted = pPane;
            break;
        case UM_PANE_SPLIT_H:
        case UM_PANE_SPLIT_V:
            if (pPage->m_Panes.size() > aPanes.size())
                pWanted = pPane;
            break;
        case UM_PANE_CLOSE:
            if (!bLive && pActive == pPane)
                pWanted = aPanes[0] != pPane ? aPanes[0] : aPanes.size() > 1 ? aPanes[1] : nullptr;
            break;
        case UM_PANE_RESTORE:
        case UM_PANE_SHIFT_LEFT:
        case UM_PANE_SHIFT_RIGHT:
            break;
        default:
            // A view changed: the node keeps its place, with the new view in it.
            if (pActive == pPane && !bLive && pNode && pNode->m_pPane)
                pWanted = pNode->m_pPane;
            break;
        }
    }
    // A box the command showed (a split refused) ran timers and notices under it: a news view
    // whose list was filled again there took the active pane, as a refill does.
    TMultiViewChild* pNow = pPage->ActivePane();
    if (pNow != pWanted && m_aBoxes.size() > nBoxes && pNow && pNow->GetViewType() == VIEW_MSG) {
        Log("  (the news view " + PaneName(pPage, pNow) + " became active under the box)");
        return true;
    }
    if (pPage->ActivePane() != pWanted)
        Fail(std::string("after the pane message ") + PaneMessageName(u) + " on " + sPane + " (" + sActive +
             " active before) the active pane is " + PaneName(pPage, pPage->ActivePane()) + ", not " +
             PaneName(pPage, pWanted));
    return true;
}

void CWalker::DialogCommand()
{
    TMultiViewMain* pPage = TMFrameAccess::m_pPage(m_frame);
    TMultiViewChild* pPane = pPage ? pPage->ActivePane() : nullptr;
    const int iWhich = Pick(8);
    if (iWhich >= 3) {
        FigureDialog(iWhich - 3);
    } else if (iWhich == 0) {
        if (!pPane) {
            Log("add to a user block: no active pane");
            return;
        }
        // The hot key, pressed where the keys go: the focused control of the main window.
        QWidget* pFocus = QApplication::focusWidget();
        QWidget* pTo = pFocus && pFocus->window() == m_frame.Widget()->window() ? pFocus : pPane->Widget();
        Log("key Ctrl+Z to the active pane");
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QString());
        QApplication::sendEvent(pTo, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Z, Qt::ControlModifier, QString());
        QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : m_frame.Widget(), &release);
    } else if (iWhich == 1) {
        // The alarm item of the active pane's menu.
        std::vector<TComponent*> aTodo;
        if (pPane)
            aTodo.push_back(pPane);
        TMenuItem* pItem = nullptr;
        while (!aTodo.empty() && !pItem) {
            TComponent* c = aTodo.back();
            aTodo.pop_back();
            for (int k = 0; k < c->ComponentCount() && !pItem; k++) {
                TComponent* p = c->Components(k);
                if (auto* pMenu = dynamic_cast<TPopupMenu*>(p)) {
                    if (pMenu->OnPopup)
                        pMenu->OnPopup(pMenu);
                    pItem = MenuLeaf(pMenu->Items(), "加入预警");
                } else {
                    aTodo.push_back(p);
                }
            }
        }
        if (!pItem) {
            Log("add an alarm: the active pane has no alarm item");
            return;
        }
        Log("context menu on the active pane: " + GbkToUtf8(pItem->Caption()));
        pItem->Click();
    } else {
        TMenuItem* pItem = MenuLeaf(TMFrameAccess::MainMenu1(m_frame)->Items(), "下单精灵");
        if (!pItem) {
            Log("the conditional-order form: no menu item");
            return;
        }
        Log("menu " + GbkToUtf8(pItem->Caption()));
        pItem->Click();
    }
}

void CWalker::NoteDialogAnswer(TForm& form)
{
    if (!m_pDlgWatch)
        return;
    DLGWATCH& w = *m_pDlgWatch;
    const uintptr_t hForm = reinterpret_cast<uintptr_t>(form.Handle());
    // Answered again: the answer before did not close it.
    std::erase_if(w.aAnswers, [&](const DLGWATCH::ANSWER& a) { return a.hForm == hForm; });
    DLGWATCH::ANSWER a;
    a.hForm = hForm;
    a.uLogAt = m_aLog.size();
    a.uBoxesAt = m_aBoxes.size();
    a.sCaption = GbkToUtf8(form.Caption());
    if (auto* pWizard = dynamic_cast<TSmartKB*>(&form)) {
        // The code the step types goes into the wizard's box, as a user goes on typing it.
        const std::string sPrefix = "#" + std::to_string(m_iStep) + " ";
        size_t i = m_aLog.size();
        while (i > 0 && m_aLog[i - 1].rfind(sPrefix, 0) == 0)
            i--;
        const std::string sStep = i < m_aLog.size() ? LineText(m_aLog[i]) : std::string();
        static const char kTypes[] = "types \"";
        const size_t uEnd = sStep.find("\" and Enter to the active pane");
        if (sStep.rfind(kTypes, 0) == 0 && uEnd != std::string::npos) {
            const std::string sCode = sStep.substr(sizeof kTypes - 1, uEnd - (sizeof kTypes - 1));
            if (pWizard->Edit1->Text() != sCode) {
                Log("  types \"" + sCode + "\" into the keyboard wizard");
                pWizard->Edit1->SetText(sCode);
                ProcessMessages();
            }
        }
        if (!IsWindow(reinterpret_cast<HWND>(hForm)) || !form.Modal())
            return;
        a.eKind = DLGWATCH::ANSWER::WIZARD;
        a.uLogAt = m_aLog.size();
        a.uBoxesAt = m_aBoxes.size();
        a.sCode = GbkToUtf8(pWizard->Edit1->Text());
    } else if (auto* pBlocks = dynamic_cast<TEdtBlk*>(&form); pBlocks && form.Caption() == GBK("加入自选板块")) {
        // The block by the name its row shows; the instrument of the active board's row or chart.
        a.eKind = DLGWATCH::ANSWER::BLOCK;
        const int i = pBlocks->ListBox1->ItemIndex();
        if (i >= 0 && i < pBlocks->ListBox1->Count())
            a.sBlock = GbkToUtf8(pBlocks->ListBox1->Items()->Get(i));
        STKPTR s(0, 0, 0);
        if (ActiveInstrument(m_frame, &s)) {
            a.sCode = CodeOfRow(s);
            a.iMarket = s.m_byMarket;
        }
        a.sOpenCode = w.openCodes[hForm];
        a.blocks = UserBlocks();
    } else if (auto* pAlarm = dynamic_cast<TModifyAlert*>(&form)) {
        // The instrument its label names, "name(code)".
        a.eKind = DLGWATCH::ANSWER::ALARM;
        const std::string s = pAlarm->Label5->Caption();
        const size_t i = s.rfind('('), j = s.rfind(')');
        if (i != std::string::npos && j != std::string::npos && j > i)
            a.sCode = s.substr(i + 1, j - i - 1);
        a.iMarket = pAlarm->m_Alarm.stkStock.m_byMarket;
        for (TXPPriceEdit* p : pAlarm->Edit)
            a.bLimitTyped = a.bLimitTyped || p->Text().find_first_not_of(' ') != std::string::npos;
        a.alarms = Alarms();
    } else if (auto* pDeal = dynamic_cast<TDealForm*>(&form)) {
        // The price page names one instrument, the spread page two.
        a.eKind = DLGWATCH::ANSWER::DEAL;
        const int iPage = pDeal->PageControl1->ActivePageIndex();
        if (iPage == DT_PRICE)
            a.sDealNames = std::to_string(DT_PRICE) + "|" + GbkToUtf8(pDeal->Edit12->Text()) + "|";
        else if (iPage == DT_SPREAD)
            a.sDealNames = std::to_string(DT_SPREAD) + "|" + GbkToUtf8(pDeal->Edit10->Text()) + "|" +
                           GbkToUtf8(pDeal->Edit11->Text()) + "|";
        else
            return;
        a.deals = Deals();
    } else {
        NoteFigureAnswer(form);
        return;
    }
    w.aAnswers.push_back(std::move(a));
}

// After the step: what each dialog's OK acted on is what the dialog showed.
void CWalker::CheckDialogAnswers()
{
    DLGWATCH& w = *m_pDlgWatch;
    std::vector<DLGWATCH::ANSWER> aAnswers = std::move(w.aAnswers);
    w.aAnswers.clear();
    for (const DLGWATCH::ANSWER& a : aAnswers) {
        const std::string sAnswer = a.uLogAt < m_aLog.size() ? LineText(m_aLog[a.uLogAt]) : std::string();
        const bool bBoxAfter = m_aBoxes.size() > a.uBoxesAt;
        if (a.eKind == DLGWATCH::ANSWER::WIZARD) {
            // An instrument code confirmed in the wizard is shown in a pane of the page.
            TMultiViewMain* pPage = TMFrameAccess::m_pPage(m_frame);
            WORD wMarket = 0;
            if (sAnswer.rfind("Enter in ", 0) != 0 || bBoxAfter || !pPage || a.sCode.size() != 6 ||
                !FindNameRowByCode(a.sCode.c_str(), &wMarket, true))
                continue;
            if (std::none_of(pPage->m_Panes.begin(), pPage->m_Panes.end(),
                             [&](const TMultiViewChild* p) { return CodeOfRow(p->Stock()) == a.sCode; }))
                Fail("Enter in " + a.sCaption + " on the code " + a.sCode + " left no pane showing " + a.sCode);
            continue;
        }
        if (sAnswer.rfind("OK in ", 0) != 0)
            continue;
        const bool bListed = StillListed(a.sCode, a.iMarket);
        if (a.eKind == DLGWATCH::ANSWER::BLOCK) {
            // Only the block picked gains, and only the instrument shown.
            const auto now = UserBlocks();
            for (const auto& [sName, codes] : now) {
                const auto it = a.blocks.find(sName);
                for (const std::string& sCode : codes) {
                    if (it != a.blocks.end() && it->second.count(sCode))
                        continue;
                    // The view may have lost its row under the dialog (a board refilled): the
                    // instrument it showed when the dialog opened is what the user asked for.
                    if (sName != a.sBlock || (sCode != a.sCode && (!a.sCode.empty() || sCode != a.sOpenCode)))
                        Fail("OK in " + a.sCaption + " with block \"" + a.sBlock + "\" picked and " +
                             (a.sCode.empty() ? std::string("no instrument") : a.sCode) + " shown added " + sCode +
                             " to block \"" + sName + "\"");
                }
            }
            const auto it = now.find(a.sBlock);
            if (!a.sBlock.empty() && bListed && !bBoxAfter && (it == now.end() || !it->second.count(a.sCode)))
                Fail("OK in " + a.sCaption + " with block \"" + a.sBlock + "\" picked and " + a.sCode +
                     " shown: the block does not hold " + a.sCode);
        } else if (a.eKind == DLGWATCH::ANSWER::DEAL) {
            // A new condition is on the instruments its page named.
            const auto now = Deals();
            std::multiset<std::string> added;
            std::set_difference(now.begin(), now.end(), a.deals.begin(), a.deals.end(), std::inserter(added, added.end()));
            for (const std::string& s : added)
                if (s.rfind(a.sDealNames, 0) != 0)
                    Fail("OK in " + a.sCaption + " with the page showing " + a.sDealNames + " stored the condition " + s);
        } else {
            // New alarms are on the instrument the label named.
            const auto now = Alarms();
            std::multiset<std::string> added;
            std::set_difference(now.begin(), now.end(), a.alarms.begin(), a.alarms.end(), std::inserter(added, added.end()));
            for (const std::string& s : added)
                if (s.substr(0, s.find(' ')) != a.sCode)
                    Fail("OK in " + a.sCaption + " on " + a.sCode + " stored the alarm " + s);
            const bool bOnCode = std::any_of(now.begin(), now.end(),
                                             [&](const std::string& s) { return s.substr(0, s.find(' ')) == a.sCode; });
            if (bListed && a.bLimitTyped && !bBoxAfter && !bOnCode)
                Fail("OK in " + a.sCaption + " on " + a.sCode + " left no alarm on " + a.sCode);
        }
    }
}

void CWalker::CheckActivePane()
{
    DLGWATCH& w = *m_pDlgWatch;
    TMultiViewMain* pPage = TMFrameAccess::m_pPage(m_frame);
    if (!pPage || !w.bSeen || w.uLogAt >= m_aLog.size())
        return;
    // The step's first line: a line the last step logged after its checks may come before it.
    const std::string sPrefix = "#" + std::to_string(m_iStep) + " ";
    size_t uFirst = w.uLogAt;
    while (uFirst < m_aLog.size() && m_aLog[uFirst].rfind(sPrefix, 0) != 0)
        uFirst++;
    if (uFirst >= m_aLog.size())
        return;
    TMultiViewChild* pActive = pPage->ActivePane();
    const std::string sStep = LineText(m_aLog[uFirst]);
    const bool bNewPage = pPage != w.pPage || pPage->m_pRoot != w.pRoot;
    // A page opened, new or the start page, and no pane message after it: its first pane, or a
    // news view, which makes itself active when first shown.
    std::string sWanted;
    if (bNewPage && !(w.nPaneMessages > 0 && w.pPageAfterMessage == pPage && w.pRootAfterMessage == pPage->m_pRoot) &&
        !pPage->m_Panes.empty() && !ActiveAfterOpenHolds(*pPage, &sWanted))
        Fail("after the page was opened (" + sStep + ") the active pane is " + PaneName(pPage, pActive) + ", not " + sWanted);
    // The server's, the clock's and the disk's steps leave the page and its active pane, but
    // for a news view refilled by a headline list.
    static const char* const kAlone[] = {"feed ",          "clock +",        "name table of market", "new day:",
                                         "headline list",  "server holds",   "server releases",      "server loses",
                                         "the line drops", "the user folder", "user file "};
    const bool bAlone = std::any_of(std::begin(kAlone), std::end(kAlone),
                                    [&](const char* sz) { return sStep.rfind(sz, 0) == 0; });
    // A news view refilled by a headline list makes itself the active pane.
    const bool bNewsTook = pActive && pActive->m_Attr.m_nType == VIEW_MSG;
    if (bAlone && (bNewPage || ((pActive ? pActive->m_pNode : nullptr) != w.pActiveNode && !bNewsTook)))
        Fail("after \"" + sStep + "\" " +
             (bNewPage ? std::string("the page was replaced") : "the active pane is " + PaneName(pPage, pActive) + " in another place"));
}

// The tools of the active view's kind beyond those CheckPanes looks at: the period buttons and
// the one down for a K-line chart's period, the line-tool item and its palette.
void CWalker::CheckActiveTools()
{
    TMultiViewMain* pPage = TMFrameAccess::m_pPage(m_frame);
    if (!pPage)
        return;
    const TMultiViewChild* pActive = pPage->ActivePane();
    const int t = pActive ? pActive->m_Attr.m_nType : int(VIEW_NONE);
    const bool bTech = t == VIEW_TECH;
    const auto* pTech = bTech ? dynamic_cast<const TTechForm*>(pActive) : nullptr;
    for (TToolButton* p : TMFrameAccess::Cycle(m_frame)) {
        if (!p)
            continue;
        if (p->Visible() != bTech)
            Fail(std::string("the period button ") + std::to_string(p->Tag) + (bTech ? " is hidden" : " shows") +
                 " while the active pane is of type " + std::to_string(t));
        else if (pTech && p->Down() != (p->Tag == pTech->Cycle()))
            Fail("the period button " + std::to_string(p->Tag) + (p->Down() ? " is down" : " is up") +
                 " while the active K-line chart shows period " + std::to_string(pTech->Cycle()));
    }
    if (TMFrameAccess::MenuItem128(m_frame)->Visible() != bTech)
        Fail(std::string("the line-tool menu item ") + (bTech ? "is hidden" : "shows") + " while the active pane is of type " +
             std::to_string(t));
    if (TLineToolPalette* pBox = TMFrameAccess::m_pLineToolBox(m_frame))
        if (pBox->Visible() != (bTech && TMFrameAccess::LineBtn(m_frame)->Down()))
            Fail(std::string("the line-tool palette ") + (pBox->Visible() ? "shows" : "is hidden") +
                 " while the active pane is of type " + std::to_string(t) + " and the line-tool button is " +
                 (TMFrameAccess::LineBtn(m_frame)->Down() ? "down" : "up"));
}

void CWalker::CheckDialogsAndPanes()
{
    if (!m_pDlgWatch)
        return;
    CheckDialogAnswers();
    CheckFigureAnswers();
    CheckActivePane();
    CheckActiveTools();
    // The page as this step leaves it, for the next.
    DLGWATCH& w = *m_pDlgWatch;
    TMultiViewMain* pPage = TMFrameAccess::m_pPage(m_frame);
    w.bSeen = true;
    w.pPage = pPage;
    w.pRoot = pPage ? pPage->m_pRoot : nullptr;
    w.pActiveNode = pPage && pPage->ActivePane() ? pPage->ActivePane()->m_pNode : nullptr;
    w.uLogAt = m_aLog.size();
    w.nPaneMessages = 0;
}
