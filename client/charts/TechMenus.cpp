// The chart's context menus and their handlers, the period and indicator paging, the data
// refresh and the subscription the chart contributes.
#include "client/charts/TechForm.h"

#include "client/charts/FormulaDialogs.h"
#include "client/shell/InputTextDlg.h"
#include "client/shell/Terminal.h"
#include "dio/CachePath.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/UserRights.h"
#include "dio/UtilData.h"
#include "client/shell/ViewServices.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/core/PlatFile.h"
#include "platform/core/TypedNumber.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Grids.h"
#include "platform/forms/Menus.h"
#include "platform/win/VirtualKey.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

// The instrument and time of the last RefreshData. It is global, so a refresh in one chart also
// holds back the same instrument in another.
TechRefreshRecord g_TechLastRefresh;

namespace {

TMenuItem* NewItem(TComponent* pOwner, const char* szCaption, int iTag = 0)
{
    auto* p = new TMenuItem(pOwner);
    p->SetCaption(GBK(szCaption));
    p->Tag = iTag;
    return p;
}

// Compares at most 16 bytes and ignores case, matching the 16 bytes that the paging methods copy
// from m_szName.
bool SameName(const char* a, const char* b) { return strncasecmp(a, b, 16) == 0; }

// The cache file of a period: folder and suffix by the cycle code and its count.
void PeriodFile(int iCycle, int nCount, const char** pszFolder, const char** pszSuffix)
{
    // Grades the count by the coarsest file it divides into: 120 gives 3 (hour), 15 gives 2 (five
    // minutes), 7 gives 1 (one minute).
    const int e = nCount % 60 == 0 ? 3 : nCount % 5 == 0 ? 2 : 1;
    // For a free minute count the grade decides: 7 minutes use min1, 15 fall through to min, 120
    // use hour. The comparison with CYC_NMIN relies on the numeric order of the cycle codes.
    if (iCycle < CYC_NMIN || (iCycle == CYC_NMIN && e == 1)) {
        *pszFolder = "min1";
        *pszSuffix = ".m1";
    } else if (iCycle >= CYC_DAY && iCycle <= CYC_NDAY) {
        *pszFolder = "day";
        *pszSuffix = ".day";
    } else if (iCycle == CYC_60MIN || iCycle == CYC_120MIN || iCycle == CYC_240MIN || (iCycle == CYC_NMIN && e == 3)) {
        *pszFolder = "hour";
        *pszSuffix = ".hr";
    } else {
        *pszFolder = "min";
        *pszSuffix = ".min";
    }
}

// Does nothing when the instrument has no name row, the market is unknown or no path can be built.
void DeleteStockFile(STKPTR stock, const char* szFolder, const char* szSuffix)
{
    const NameTableRow* pRow = GetNameRow(stock);
    const TMarketData* pMarket = stock.m_byMarket < MAX_MARKETS ? g_apMarkets[stock.m_byMarket] : nullptr;
    char szPath[MAX_PATH_LEN];
    if (pRow && pMarket && StockFilePath(szPath, pMarket->m_sInfo, szFolder, pRow->m_szCode, szSuffix))
        DeleteFile(szPath); // a missing file is no error
}

} // namespace

// Creates the chart's own items and works them into the inherited popup menus. Handlers and
// captions are set before the check for the inherited menu, so they are in place even if that menu
// is missing and the method returns early.
void TTechForm::BuildChartMenus()
{
    EraseIdx = NewItem(this, "删除指标(&D)");
    EraseIdx->OnClick = [this](TObject* Sender) { EraseIdxClick(Sender); };
    EraseIdx->SetVisible(false);
    R3 = NewItem(this, "参考线(&R)");
    D1 = NewItem(this, "叠加坐标(&D)");
    // The tag tells R1Click which of the two was chosen, as both share that handler.
    R1 = NewItem(this, "相对坐标(&R)", 0);
    R2 = NewItem(this, "绝对坐标(&A)", 1);
    for (TMenuItem* p : {R1, R2}) {
        p->SetRadioItem(true);
        p->SetGroupIndex(5);
        p->OnClick = [this](TObject* Sender) { R1Click(Sender); };
        D1->Add(p);
    }
    R1->SetChecked(true);
    N29->SetCaption(GBK("商品叠加      Ctrl+O"));
    N29->OnClick = [this](TObject* Sender) { N29Click(Sender); };
    N20->SetCaption(GBK("套利分析      Ctrl+A"));
    N20->OnClick = [this](TObject* Sender) { N20Click(Sender); };
    NLine->SetCaption(GBK("画线工具      Alt+F12"));
    NLine->OnClick = [this](TObject* Sender) { NLineClick(Sender); };
    N30->SetCaption(GBK("指标管理      Ctrl+F"));
    N37->SetCaption(GBK("启用          Ctrl+R"));
    N37->SetChecked(AxisReversed());
    N27->SetCaption(GBK("前复权      Ctrl+V"));
    N28->SetCaption(GBK("后复权      Ctrl+B"));
    N25->Tag = 0;
    N27->Tag = 1;
    N28->Tag = 2;
    // V1Click stores these tags as the axis mode and uses them to index its own list of the three
    // items, so tag and order there must agree.
    V1->Tag = 0;
    P1->Tag = 1;
    L1->Tag = 2;
    for (TMenuItem* p : {V1, P1, L1})
        p->OnClick = [this](TObject* Sender) { V1Click(Sender); };
    // One handler serves the whole list and passes the item's Tag to SetPeriod, so each tag must
    // hold the item's cycle code.
    for (TMenuItem* p : {N12, N13, N14, N17, N21, N16, N31, N51, N151, N301, N601, N1201, N2401, N22})
        p->OnClick = [this](TObject* Sender) { N12Click(Sender); };
    N39->SetChecked(g_bReverseSub != 0);
    if (!PopupMenu1 || !Nanaly || !N6)
        return;

    // The own items go in before the technical-analysis submenu, the periods, ex-rights and
    // the six layouts after it.
    TMenuItem* pRoot = PopupMenu1->Items();
    // Each insertion pushes Nanaly one place down while iAt moves along, so the items keep their
    // listed order. With Nanaly at 2 they take places 2 to 5 and Nanaly ends at 6.
    int iAt = pRoot->IndexOf(Nanaly);
    for (TMenuItem* p : {N29, D1, N20, NLine})
        pRoot->Insert(iAt++, p);
    C1 = NewItem(this, "主图坐标(&C)");
    for (TMenuItem* p : {V1, P1, L1})
        C1->Add(p);
    if (N3) {
        // The inherited parameter item serves the selected indicator.
        Nanaly->Remove(N3);
        N3->SetCaption(GBK("指标参数(&P)"));
        N3->SetEnabled(true);
        N3->OnClick = [this](TObject* Sender) { N3Click(Sender); };
    }
    R3->OnClick = [this](TObject* Sender) { R3Click(Sender); };
    Nanaly->Add(C1);
    Nanaly->Add(N36);
    Nanaly->Add(NewItem(this, "-"));
    Nanaly->Add(EraseIdx);
    if (N3)
        Nanaly->Add(N3);
    Nanaly->Add(R3);
    Nanaly->Add(NewItem(this, "-"));
    Nanaly->Add(N30);
    // Has to stay the last separator of this submenu: PopupMenu1Popup deletes everything behind
    // the last one at each opening, and a fixed item added after it would go too.
    Nanaly->Add(NewItem(this, "-")); // the indicator groups follow this line

    // The position is looked up again because the items inserted in front have moved Nanaly.
    iAt = pRoot->IndexOf(Nanaly) + 1;
    pRoot->Insert(iAt++, NewItem(this, "-"));
    N1 = NewItem(this, "变换周期(&C)");
    for (TMenuItem* p : {N12, N13, N14, N17, N21, N16, N31, N51, N151, N301, N601, N1201, N2401, N22})
        N1->Add(p);
    pRoot->Insert(iAt++, N1);
    NWeight = NewItem(this, "除权状态(&W)");
    for (TMenuItem* p : {N25, N27, N28})
        NWeight->Add(p);
    pRoot->Insert(iAt++, NWeight);
    // The layouts of one to six panes replace the inherited four.
    while (N6->Count() > 0) {
        TMenuItem* p = N6->Items(0);
        N6->Remove(p);
        p->SetVisible(false);
    }
    for (TMenuItem* p : {N7, N8, N9, N10, N18, N19})
        N6->Add(p);
    if (Keckfm)
        Keckfm->SetVisible(false);
    if (Barfm)
        Barfm->SetVisible(false);
    if (prt)
        prt->SetVisible(true);
    if (NProperty)
        NProperty->OnClick = [this](TObject* Sender) { NPropertyClick(Sender); };
    // Takes over the popup event; PopupMenu1Popup calls the TDrawView handler at its end, so the
    // inherited part still runs.
    PopupMenu1->OnPopup = [this](TObject* Sender) { PopupMenu1Popup(Sender); };

    // The second menu reuses the handlers of the first for deleting an indicator and editing its
    // parameters.
    if (PopupMenu2) {
        TMenuItem* pRoot2 = PopupMenu2->Items();
        D2 = NewItem(this, "删除指标(&D)");
        D2->OnClick = [this](TObject* Sender) { EraseIdxClick(Sender); };
        P2 = NewItem(this, "指标参数(&P)");
        P2->OnClick = [this](TObject* Sender) { N3Click(Sender); };
        F1 = NewItem(this, "修改公式(&F)");
        F1->OnClick = [this](TObject* Sender) { F1Click(Sender); };
        pRoot2->Add(D2);
        pRoot2->Add(NewItem(this, "-"));
        pRoot2->Add(P2);
        pRoot2->Add(F1);
    }
}

// Brings the menu in line with the chart at each opening: visibility, check marks, and the
// indicator groups, which are built anew.
void TTechForm::PopupMenu1Popup(TObject* Sender)
{
    // While the grid is visible the analysis and layout submenus are hidden and the period marks
    // are left as they are.
    const bool bList = DrawGrid1 && DrawGrid1->Visible();
    N37->SetChecked(AxisReversed());
    Nanaly->SetVisible(!bList);
    N6->SetVisible(!bList);
    if (!bList) {
        TMenuItem* const apItems[] = {N16, N31, N22, N51, N151, N301, N601, N12, N13, N14, N17, N21, N1201, N2401};
        for (TMenuItem* p : apItems)
            p->SetChecked(p->Tag == Cycle());
    }

    // Delete is offered for the first selected indicator, never for pane 0's own.
    EraseIdx->SetVisible(false);
    bool bFound = false;
    // Walks the panes in order and stops at the first selected indicator. If that is the head of
    // pane 0 the item stays hidden, even when another indicator further on is selected too.
    for (int i = 0; i < PaneCount() && !bFound; i++)
        for (CMqIndex* p = m_apPanes[i]; p && !bFound; p = p->m_pNextIndex)
            if (p->m_bSelected) {
                bFound = true;
                EraseIdx->SetVisible(!(i == 0 && p == m_apPanes[0]));
            }

    const bool bOverlays = m_pOverlays && m_pOverlays->index;
    D1->SetVisible(bOverlays);
    if (bOverlays) {
        // Mode 1 is relative and 0 absolute. Reading the head of the list is enough because
        // R1Click gives every overlay the same mode.
        R1->SetChecked(m_pOverlays->mode == 1);
        R2->SetChecked(m_pOverlays->mode == 0);
    }
    P1->SetVisible(!SpreadMode());

    // The indicator groups: whatever follows the last line goes, then one submenu per group.
    for (int i = Nanaly->Count() - 1; i >= 0 && !Nanaly->Items(i)->IsLine(); i--)
        Nanaly->Delete(i);
    // Built from the manager at each opening, so indicators added or renamed since the last one
    // show up.
    for (CMqIndexGroup* pGroup = g_IndexManager.GetFirstGroup(); pGroup; pGroup = pGroup->GetNext()) {
        auto* pSub = new TMenuItem(this);
        pSub->SetCaption(pGroup->GetName());
        for (CMqIndex* pIndex = pGroup->GetFirstIndex(); pIndex; pIndex = pIndex->GetNext()) {
            // Room for 16 bytes of name, 111 of description and the terminating zero. The name is
            // padded, so "MACD" is followed by 12 blanks and the description starts at the 17th
            // byte.
            char szCaption[16 + 111 + 1];
            std::snprintf(szCaption, sizeof szCaption, "%-16.16s%.111s", pIndex->GetName(), pIndex->GetDescription());
            auto* pItem = new TMenuItem(this);
            pItem->SetCaption(szCaption);
            pItem->OnClick = [this](TObject* s) { RefreshIndex(s); };
            pSub->Add(pItem);
        }
        Nanaly->Add(pSub);
    }
    TDrawView::PopupMenu1Popup(Sender);
}

// Posts a press of the Delete key to the chart's own window, so the menu takes the same path as
// the keyboard. Being posted, it is handled after this handler has returned.
void TTechForm::EraseIdxClick(TObject* /*Sender*/)
{
    PostMessage(Handle(), WM_KEYDOWN, VK_DELETE, 0);
    PostMessage(Handle(), WM_KEYUP, VK_DELETE, 0);
}

void TTechForm::NLineClick(TObject* /*Sender*/)
{
    if (TMainWindow* pMain = m_Terminal.Main())
        pMain->ToggleLineButton();
}

// Lets the user pick an instrument and lays it over the chart. A cancelled pick, or one without a
// name row, changes nothing.
void TTechForm::N29Click(TObject* /*Sender*/)
{
    StockPick pick {};
    // The pane may have been closed while the picker was open.
    if (!PickStock(this, 1, Stock().m_byMarket, &pick) || m_bClosed)
        return;
    if (!GetNameRow(pick.m_Stock))
        return;
    AddOverlay(pick.m_Stock, pick.m_bRelative, true); // posts the new subscription itself
}

// Works like N29Click, but hands the picked instrument to SetSpread for comparison with the shown
// one.
void TTechForm::N20Click(TObject* /*Sender*/)
{
    StockPick pick {};
    // The pane may have been closed while the picker was open.
    if (!PickStock(this, 2, Stock().m_byMarket, &pick) || m_bClosed)
        return;
    if (!GetNameRow(pick.m_Stock))
        return;
    // The picker's comparison (0 difference, 1 ratio, 2 both) as the chart's display type
    // (1 spread, 0 ratio, 2 both); its price items are the chart's fields.
    const int iType = pick.m_nCompare == 0 ? 1 : pick.m_nCompare == 2 ? 2 : 0;
    // Keeps the field within 0 to 3; a price item of 5 would become 3.
    const int iField = std::clamp(pick.m_nPriceItem, 0, 3);
    SetSpread(pick.m_Stock, iField, iType, true); // posts the new subscription itself
}

// Switches the overlays between relative and absolute coordinates.
void TTechForm::R1Click(TObject* Sender)
{
    auto* pItem = dynamic_cast<TMenuItem*>(Sender);
    if (!pItem || !m_pOverlays)
        return;
    // Tag 1 turns a relative list absolute, Tag 0 an absolute list relative.
    const uint8_t wanted = pItem->Tag == 1 ? 1 : 0;
    // wanted is the mode the list must have for the click to change anything. For R2 (Tag 1) a
    // relative list has mode 1, passes and becomes 0; a second click finds 0 and returns.
    if (m_pOverlays->mode != wanted)
        return;
    const uint8_t mode = wanted ? 0 : 1;
    // The whole list is switched together, since PopupMenu1Popup judges the mode by its head
    // alone.
    for (COverlappedStock* p = m_pOverlays; p; p = p->next)
        p->mode = mode;
    ChartChanged();
}

// Makes the chosen axis mode the terminal's setting as well as this chart's own. Tags outside 0 to
// 2 are refused because the tag also picks the item to check.
void TTechForm::V1Click(TObject* Sender)
{
    auto* pItem = dynamic_cast<TMenuItem*>(Sender);
    if (!pItem || pItem->Tag < 0 || pItem->Tag > 2)
        return;
    const int t = pItem->Tag;
    m_Terminal.Settings.iAxisMode = t;
    m_Terminal.SettingsChanged();
    m_nAxisMode = t;
    TMenuItem* const apOwn[] = {V1, P1, L1};
    for (int i = 0; i < 3; i++)
        apOwn[i]->SetChecked(i == t);
    ChartChanged();
}

void TTechForm::N25Click(TObject* Sender)
{
    auto* pItem = dynamic_cast<TMenuItem*>(Sender);
    if (!pItem)
        return;
    // The item itself decides, not its Tag; anything other than N27 or N28 means no adjustment.
    const int iNew = pItem == N27 ? ADJUST_FORWARD : pItem == N28 ? ADJUST_BACKWARD : ADJUST_NONE;
    // Done before the test for an unchanged mode, so choosing the current mode again still leaves
    // the right item checked.
    for (TMenuItem* p : {N25, N27, N28})
        p->SetChecked(p == pItem);
    if (iNew == m_nAdjustMode)
        return;
    m_nAdjustMode = iNew;
    // The bars come first because the indicators are recalculated from them, and the redraw and
    // the numbers panel follow once both are up to date.
    PrepareBars(false, false, 2);
    RecalcIndicators(nullptr, false);
    ChartChanged();
    UpdateNumbersPanel();
}

// Adds the shown instrument and then the overlays to the caller's list, which may already hold
// entries from elsewhere.
void TTechForm::CollectStocks(EArray<STKMS>* pList)
{
    auto add = [pList, &terminal = m_Terminal](STKPTR s) {
        // The limit counts the whole list, not just what this chart adds. The shown instrument
        // goes in first, so overlays are the first to be dropped.
        if (pList->GetSize() >= 256)
            return;
        const NameTableRow* pRow = GetNameRow(s);
        if (!pRow)
            return;
        // Instruments the user has no right to are left out of the list.
        if (!terminal.HasMarketRight(s.m_byMarket, pRow->m_byClass))
            return;
        // The same market and row are entered once, also when an entry was in the list before this
        // call.
        for (int i = pList->GetSize() - 1; i >= 0; i--)
            if (pList->GetAt(i).m_byMarket == s.m_byMarket && pList->GetAt(i).m_wRow == s.m_wRow)
                return;
        pList->Add(STKMS {s.m_byMarket, s.m_wRow});
    };
    add(Stock());
    for (const COverlappedStock* p = m_pOverlays; p; p = p->next)
        add(p->stock);
}

void TTechForm::N12Click(TObject* Sender)
{
    if (auto* pItem = dynamic_cast<TMenuItem*>(Sender))
        SetPeriod(pItem->Tag);
}

// Checks the item of the current period and has the main window mirror it. A cycle code outside 1
// to 14 leaves both as they are.
void TTechForm::CheckPeriodItems()
{
    const int c = Cycle();
    if (c < 1 || c > 14)
        return;
    TMenuItem* const apItems[] = {N16, N31, N22, N51, N151, N301, N601, N12, N13, N14, N17, N21, N1201, N2401};
    for (TMenuItem* p : apItems)
        p->SetChecked(p->Tag == c);
    if (TMainWindow* pMain = m_Terminal.Main())
        pMain->MirrorPeriod(c);
}

// Changes the chart's period and reloads everything that depends on it. The two free periods first
// ask for their count in a dialog.
void TTechForm::SetPeriod(int iCycle)
{
    if (iCycle < 1 || iCycle > 14)
        return;
    // Choosing the current period again is ignored, except for the two free periods, where the
    // user may want another count.
    if (iCycle == Cycle() && iCycle != CYC_NMIN && iCycle != CYC_NDAY)
        return;
    if (iCycle == CYC_NMIN || iCycle == CYC_NDAY) {
        auto* pDlg = new TInputTextDlg(this);
        const bool bMinutes = iCycle == CYC_NMIN;
        pDlg->Prepare(GBK(bMinutes ? "任意分钟技术分析" : "任意天技术分析"), GBK(bMinutes ? "请输入分钟数:" : "请输入天数:"),
                      nullptr, 0, 10);
        // The dialog runs a loop: the page may close the pane meanwhile.
        TMultiViewMain* const pPage = m_pPage;
        // Page and pane key are kept in locals because the members must not be read after the
        // dialog if the pane has gone.
        const LPARAM lSelf = PaneParam();
        int iResult;
        {
            // The block limits the modal flag to the time the dialog runs.
            CModalFlag modal(1);
            iResult = RunFormulaDialog(*pDlg);
        }
        // A whole count in range, else nothing changes.
        int64_t n = 0;
        // Accepts a whole number from 1 to kMaxCycleCount and only after OK, so 0, an empty field
        // or a cancel leaves the period unchanged.
        const bool bCount = iResult == mrOk && ReadWholeNumber(pDlg->Edit1->Text(), 1, kMaxCycleCount, &n);
        delete pDlg;
        // Asks the page whether the pane still lives under the key; if not, the method leaves
        // without touching a member. Without a page the test is skipped.
        if (pPage && pPage->LivePane(lSelf) != this)
            return;
        if (!bCount) {
            // Puts the check marks back on the period still in force.
            CheckPeriodItems();
            return;
        }
        // The count of a free period is kept in m_nTopRow, next to the period code, and both are
        // set before the data is reloaded.
        m_Attr.m_nTopRow = static_cast<int32_t>(n);
    }
    m_Attr.m_byPeriod = static_cast<BYTE>(iCycle);
    // Indicator parameters are loaded per period, so those of the panes and of the overlays must
    // be switched before RecalcIndicators runs.
    for (CMqIndex* pHead : m_apPanes)
        for (CMqIndex* p = pHead; p; p = p->m_pNextIndex)
            p->LoadParamValues(iCycle);
    for (COverlappedStock* p = m_pOverlays; p; p = p->next)
        for (CMqIndex* q = p->index; q; q = q->m_pNextIndex)
            q->LoadParamValues(iCycle);
    // The order matters: the data sources are opened for the new period, the bars are built, and
    // the indicators are then worked out from the bars.
    OpenAgents(0, true);
    PrepareBars(true, true, 0);
    RecalcIndicators(nullptr, false);
    CheckPeriodItems();
    ChartChanged();
}

namespace {

// Sub-chart indicators of the manager in its order.
std::vector<const char*> SubChartNames()
{
    // The pointers are the indicators' own names, not copies, so the list is meant for use at once
    // and not for keeping. Modes 1 and 2 are left out.
    std::vector<const char*> names;
    for (CMqIndexGroup* pGroup = g_IndexManager.GetFirstGroup(); pGroup; pGroup = pGroup->GetNext())
        for (CMqIndex* p = pGroup->GetFirstIndex(); p; p = p->GetNext())
            if (p->GetIndexMode() != 1 && p->GetIndexMode() != 2)
                names.push_back(p->GetName());
    return names;
}

} // namespace

// Puts the preceding sub-chart indicator into the selected pane. Pane 0, the main chart, is
// excluded. With A, B, C in the list, B leads to A and A wraps round to C.
void TTechForm::PrevSubIndex()
{
    if (PaneCount() < 2 || m_nSelPane < 1 || m_nSelPane >= kMaxPanes || !m_apPanes[m_nSelPane])
        return;
    // The extra zeroed byte ends the string even when the name fills all 16 bytes.
    char szCurrent[17] {};
    std::memcpy(szCurrent, m_apPanes[m_nSelPane]->m_szName, 16);
    const std::vector<const char*> names = SubChartNames();
    const char* pChosen = nullptr;
    const auto it = std::find_if(names.begin(), names.end(), [&](const char* s) { return SameName(s, szCurrent); });
    // The search returns the first match, so the entry before it is sure to have another name.
    if (it != names.end() && it != names.begin()) {
        pChosen = *(it - 1);
    } else {
        // Reached from the first entry or when the current name is not in the list; takes the last
        // entry with a different name.
        for (auto r = names.rbegin(); r != names.rend() && !pChosen; ++r)
            if (!SameName(*r, szCurrent))
                pChosen = *r;
    }
    // Null when the list offers no other name; the pane then keeps its indicator.
    if (pChosen)
        SetIndex(pChosen, 1);
}

// The forward counterpart of PrevSubIndex: with A, B, C in the list, C wraps round to A. Unlike
// there, a current name missing from the list changes nothing.
void TTechForm::NextSubIndex()
{
    if (PaneCount() < 2 || m_nSelPane < 1 || m_nSelPane >= kMaxPanes || !m_apPanes[m_nSelPane])
        return;
    char szCurrent[17] {};
    std::memcpy(szCurrent, m_apPanes[m_nSelPane]->m_szName, 16);
    const std::vector<const char*> names = SubChartNames();
    const auto it = std::find_if(names.begin(), names.end(), [&](const char* s) { return SameName(s, szCurrent); });
    if (it == names.end())
        return;
    const char* pChosen = nullptr;
    // Steps over further entries with the same name, so that a duplicate does not stop the paging.
    for (auto j = it + 1; j != names.end() && !pChosen; ++j)
        if (!SameName(*j, szCurrent))
            pChosen = *j;
    for (auto j = names.begin(); j != names.end() && !pChosen; ++j)
        if (!SameName(*j, szCurrent))
            pChosen = *j;
    if (pChosen)
        SetIndex(pChosen, 1);
}

// Throws away the cached files of the shown instrument and its overlays and loads the chart's data
// again.
void TTechForm::RefreshData()
{
    const STKPTR shown = Stock();
    const DWORD uNow = GetTickCount();
    // The same instrument is refreshed at most once in two seconds; a different one goes through
    // at once.
    if (g_TechLastRefresh.m_byMarket == shown.m_byMarket && g_TechLastRefresh.m_wRow == shown.m_wRow
        && !IsTimeElapsed(g_TechLastRefresh.m_uTick, uNow, 2000))
        return;
    // Noted before the connection is tested, so an attempt without a connection also starts the
    // two seconds.
    g_TechLastRefresh.m_byMarket = shown.m_byMarket;
    g_TechLastRefresh.m_byClass = shown.m_byClass;
    g_TechLastRefresh.m_wRow = shown.m_wRow;
    g_TechLastRefresh.m_uTick = uNow;
    // Without a connection the cached files are kept, as nothing could replace them once deleted.
    if (!(ConnectionState() & 1) || !GetNameRow(shown))
        return;

    const char* szFolder = nullptr;
    const char* szSuffix = nullptr;
    PeriodFile(Cycle(), CycleCount(), &szFolder, &szSuffix);
    DeleteStockFile(shown, szFolder, szSuffix);
    DeleteStockFile(shown, "tick", ".trd");
    DeleteStockFile(shown, "tick", ".nnt");
    // 120 and 240 minutes are named separately because the comparison with CYC_DAY does not cover
    // them. For overlays this decides whether the tick files go too; for the shown instrument they
    // are deleted in any period.
    const bool bIntraday = Cycle() < CYC_DAY || Cycle() == CYC_120MIN || Cycle() == CYC_240MIN;
    for (const COverlappedStock* p = m_pOverlays; p; p = p->next) {
        DeleteStockFile(p->stock, szFolder, szSuffix);
        if (bIntraday) {
            DeleteStockFile(p->stock, "tick", ".trd");
            DeleteStockFile(p->stock, "tick", ".nnt");
        }
    }
    // Comes after the deletions, so that reopening does not find the old files; bars and
    // indicators then follow in the same order as in SetPeriod.
    OpenAgents(0, true);
    PrepareBars(false, true, 2);
    RecalcIndicators(nullptr, false);
    ChartChanged();
}
