// Values the user changes in the dialogs of the settings files, changed before the dialog is
// answered: the default view options (check boxes, the drop-down lists, the information
// items ticked and moved, valid indicator lists), the news types shown (types moved between
// the two lists). The saves' checks read the files back; this counts how often each was
// written and read back.
#include "Walker.h"

#include "client/boards/NewsTypes.h"
#include "client/shell/Alarm.h"
#include "client/shell/MFrame.h"
#include "client/shell/QuoteOptionDlg.h"
#include "client/shell/testing/MFrameAccess.h"
#include "client/trading/AlarmForms.h"
#include "client/trading/AlarmStore.h"
#include "client/trading/DealForm.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "include/EAutoLock.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Grids.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/msg/MsgCore.h"
#include "platform/win/MsgBox.h"
#include "support/FormInput.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <random>
#include <tuple>
#include <string>
#include <vector>

struct CWalker::REACH {
    // A generator of its own, from the seed and the step: the walk's draws stay those of the
    // walks without these changes.
    std::mt19937 rng;
    int iStepSeeded = -1;
    int nSeeded = 0;
    int nDefuiWritten = 0, nDefuiChecked = 0;
    int nNewsTypesWritten = 0, nNewsTypesChecked = 0;
    int nOptionsChanged = 0, nNewsTypesChanged = 0; // dialogs whose values the walk changed
    int nAlarmsDeleted = 0, nDealsDeleted = 0;      // rows deleted from the lists, checked
};

namespace {

// Shown: the control and every parent up to its form.
bool Shown(const TControl* p)
{
    for (; p; p = p->Parent())
        if (!p->Visible())
            return false;
    return true;
}

bool Usable(const TControl* p)
{
    return Shown(p) && p->Enabled();
}

std::string Caption(const TControl* p)
{
    return GbkToUtf8(p->Caption());
}

QPoint Middle(const TControl* p)
{
    return QPoint(p->Width() / 2, p->Height() / 2);
}

QPoint ItemMiddle(const TListBox* p, int i)
{
    const RECT rc = p->ItemRect(i);
    return QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

// The indicators of one mode (0 sub-chart, 1 overlay, 2 main chart), by name.
std::vector<std::string> IndicatorsOfMode(unsigned uMode)
{
    std::vector<std::string> a;
    EAutoLock lock(g_IndexManager.m_Lock);
    for (int i = 0; const CMqIndex* p = g_IndexManager.GetIndexAt(i); i++)
        if (p->GetIndexMode() == uMode && p->GetName()[0])
            a.emplace_back(p->GetName());
    return a;
}

// An alarm as the list shows it: its code and limits.
struct ALARMLINE {
    std::string sCode;
    int iMarket = 0;
    std::string sLimits;
    bool operator<(const ALARMLINE& o) const
    {
        return std::tie(sCode, iMarket, sLimits) < std::tie(o.sCode, o.iMarket, o.sLimits);
    }
    std::string Text() const { return sCode + " " + sLimits; }
};

std::multiset<ALARMLINE> AlarmsHeld()
{
    std::multiset<ALARMLINE> m;
    for (int i = 0; g_pAlarm && i < g_pAlarm->m_aAlarms.GetSize(); i++) {
        const AlarmData& a = g_pAlarm->m_aAlarms.GetAt(i);
        std::string sLimits;
        for (float f : {a.fPriceHigh, a.fPriceLow, a.fTradeVolume, a.fVolume, a.fAmount})
            sLimits += (std::isnan(f) ? std::string("-") : std::to_string(f)) + " ";
        m.insert({CodeOfRow(a.stkStock), a.stkStock.m_byMarket, sLimits});
    }
    return m;
}

} // namespace

void CWalker::ReachStart()
{
    if (m_pReach)
        return;
    m_pReach = std::unique_ptr<REACH, void (*)(REACH*)>(new REACH, [](REACH* p) { delete p; });
}

int CWalker::ReachPick(int n)
{
    ReachStart();
    REACH& r = *m_pReach;
    if (r.iStepSeeded != m_iStep) {
        r.iStepSeeded = m_iStep;
        r.nSeeded = 0;
    }
    // Seeded at the step's first use: the draws depend on the seed, the step and the uses
    // before in the step only.
    if (r.nSeeded++ == 0)
        r.rng.seed(m_uSeed * 2654435761u + uint32_t(m_iStep) * 40503u + 17u);
    return n > 0 ? int(r.rng() % uint32_t(n)) : 0;
}

void CWalker::ReachChange(TForm& form)
{
    if (m_bFound)
        return;
    if (auto* pOptions = dynamic_cast<TQuoteOptionDlg*>(&form))
        ReachOptions(*pOptions);
    else if (auto* pTypes = dynamic_cast<TSelNewsTypes*>(&form))
        ReachNewsTypes(*pTypes);
    else if (auto* pDeals = dynamic_cast<TDealForm*>(&form))
        ReachDealDelete(*pDeals);
}

void CWalker::ReachOptions(TQuoteOptionDlg& dlg)
{
    // Most showings are changed; some are answered as they came.
    if (ReachPick(100) < 25)
        return;
    const HWND hForm = dlg.Handle();
    const std::string sIn = " in " + GbkToUtf8(dlg.Caption());
    const int nChanges = 1 + ReachPick(4);
    bool bChanged = false;
    for (int k = 0; k < nChanges && IsWindow(hForm) && dlg.Modal(); k++) {
        const int iKind = ReachPick(7);
        if (iKind <= 1) {
            // A check box ticked or cleared with the mouse.
            std::vector<TXPCheckBox*> a;
            for (TXPCheckBox* p : {dlg.XPCheckBox1, dlg.XPCheckBox6, dlg.XPCheckBox4, dlg.XPCheckBox8, dlg.XPCheckBox9,
                                   dlg.XPCheckBox5, dlg.XPCheckBox11, dlg.XPCheckBox2, dlg.XPCheckBox3, dlg.XPCheckBox7,
                                   dlg.XPCheckBox10, dlg.XPCheckBox100})
                if (Usable(p))
                    a.push_back(p);
            if (a.empty())
                continue;
            TXPCheckBox* p = a[size_t(ReachPick(int(a.size())))];
            const bool bWas = p->Checked();
            Log("  " + std::string(bWas ? "clears" : "ticks") + " \"" + Caption(p) + "\"" + sIn);
            ClickAt(p, QPoint(6, p->Height() / 2));
            if (p->Checked() == bWas)
                Log("    (the box did not change)");
            bChanged = bChanged || p->Checked() != bWas;
        } else if (iKind == 2) {
            // Another item of a drop-down list, with the arrow keys.
            std::vector<TXPComboBox*> a;
            for (TXPComboBox* p : {dlg.XPComboBox1, dlg.XPComboBox2, dlg.XPComboBox3})
                if (Usable(p) && p->Items()->Count() > 1)
                    a.push_back(p);
            if (a.empty())
                continue;
            TXPComboBox* p = a[size_t(ReachPick(int(a.size())))];
            const int iWas = p->ItemIndex();
            const bool bDown = iWas <= 0 || (iWas < p->Items()->Count() - 1 && ReachPick(2) == 0);
            const int nKeys = 1 + ReachPick(3);
            const std::string sName = p == dlg.XPComboBox1 ? "the default period" : p == dlg.XPComboBox2 ? "the wheel" : "the candle width";
            Log("  key " + std::string(bDown ? "Down" : "Up") + " x" + std::to_string(nKeys) + " to " + sName + sIn);
            p->SetFocus();
            for (int i = 0; i < nKeys; i++)
                PressKey(p, bDown ? Qt::Key_Down : Qt::Key_Up);
            ProcessMessages();
            if (p->ItemIndex() == iWas)
                Log("    (the list kept its item)");
            bChanged = bChanged || p->ItemIndex() != iWas;
        } else if (iKind <= 4) {
            // An information item ticked or cleared: picked with the mouse, then Space.
            TXPCheckListBox* p = dlg.XPCheckListBox1;
            if (!Usable(p) || p->Count() == 0)
                continue;
            const int i = ReachPick(p->Count());
            const bool bWas = p->Checked(i);
            Log("  " + std::string(bWas ? "clears" : "ticks") + " the information item \"" +
                GbkToUtf8(p->Items()->Get(i)) + "\"" + sIn);
            p->SetTopIndex(i);
            ProcessMessages();
            ClickAt(p, ItemMiddle(p, i));
            if (p->ItemIndex() != i)
                p->SetItemIndex(i); // out of sight: the keys bring it
            PressKey(p, Qt::Key_Space, " ");
            ProcessMessages();
            if (p->Checked(i) == bWas)
                Log("    (the item did not change)");
            bChanged = bChanged || p->Checked(i) != bWas;
        } else if (iKind == 5) {
            // An information item moved up or down its list.
            TXPCheckListBox* p = dlg.XPCheckListBox1;
            TXPButton* pButton = ReachPick(2) == 0 ? dlg.XPButton3 : dlg.XPButton4;
            if (!Usable(p) || !Usable(pButton) || p->Count() < 2)
                continue;
            const int i = ReachPick(p->Count());
            std::vector<std::string> aBefore;
            for (int j = 0; j < p->Count(); j++)
                aBefore.push_back(p->Items()->Get(j));
            Log("  the information item \"" + GbkToUtf8(aBefore[size_t(i)]) + "\" picked and \"" + Caption(pButton) + "\"" + sIn);
            for (int j = 0; j < p->Count(); j++)
                p->SetSelected(j, false);
            p->SetTopIndex(i);
            ProcessMessages();
            ClickAt(p, ItemMiddle(p, i));
            if (!p->Selected(i))
                p->SetSelected(i, true);
            ClickAt(pButton, Middle(pButton));
            ProcessMessages();
            bool bMoved = false;
            for (int j = 0; j < p->Count() && !bMoved; j++)
                bMoved = size_t(j) >= aBefore.size() || aBefore[size_t(j)] != p->Items()->Get(j);
            bChanged = bChanged || bMoved;
        } else {
            // A valid indicator list typed over the main or the sub-chart's.
            const bool bMain = ReachPick(2) == 0;
            TXPEdit* p = bMain ? dlg.XPEdit1 : dlg.XPEdit2;
            if (!Usable(p))
                continue;
            std::string sList;
            if (bMain) {
                const std::vector<std::string> aMain = IndicatorsOfMode(2), aOver = IndicatorsOfMode(1);
                if (aMain.empty())
                    continue;
                sList = aMain[size_t(ReachPick(int(aMain.size())))];
                for (int n = ReachPick(3); n > 0 && !aOver.empty(); n--)
                    sList += "," + aOver[size_t(ReachPick(int(aOver.size())))];
            } else {
                const std::vector<std::string> aSub = IndicatorsOfMode(0);
                for (int n = 1 + ReachPick(3); n > 0 && !aSub.empty(); n--)
                    sList += (sList.empty() ? "" : ",") + aSub[size_t(ReachPick(int(aSub.size())))];
            }
            const std::string sWas = p->Text();
            Log("  types \"" + GbkToUtf8(sList) + "\" into the " + (bMain ? "main" : "sub") + "-chart indicators" + sIn);
            p->SetFocus();
            PressKey(p, Qt::Key_A, "", Qt::ControlModifier);
            PressKey(p, Qt::Key_Delete);
            TypeText(p, QString::fromUtf8(GbkToUtf8(sList).c_str()));
            ProcessMessages();
            bChanged = bChanged || p->Text() != sWas;
        }
    }
    if (bChanged)
        m_pReach->nOptionsChanged++;
}

void CWalker::ReachNewsTypes(TSelNewsTypes& dlg)
{
    if (ReachPick(100) < 25)
        return;
    const HWND hForm = dlg.Handle();
    const std::string sIn = " in " + GbkToUtf8(dlg.Caption());
    const int nMoves = 1 + ReachPick(3);
    bool bChanged = false;
    for (int k = 0; k < nMoves && IsWindow(hForm) && dlg.Modal(); k++) {
        // Shown (ticked) types taken out, or others added, by their button or a double-click.
        const bool bAdd = dlg.ListBox1->Count() == 0 || (dlg.ListBox2->Count() > 0 && ReachPick(2) == 0);
        TListBox* pFrom = bAdd ? dlg.ListBox2 : dlg.ListBox1;
        if (pFrom->Count() == 0)
            continue;
        const int i = ReachPick(pFrom->Count());
        const std::string sType = GbkToUtf8(pFrom->Items()->Get(i));
        const bool bDouble = ReachPick(3) == 0;
        TButton* pButton = bAdd ? dlg.Button1 : dlg.Button2;
        Log("  " + std::string(bAdd ? "adds" : "takes out") + " the type \"" + sType + "\"" +
            (bDouble ? " with a double-click" : " with \"" + Caption(pButton) + "\"") + sIn);
        const int nFrom = pFrom->Count();
        pFrom->SetTopIndex(i);
        ProcessMessages();
        ClickAt(pFrom, ItemMiddle(pFrom, i));
        if (pFrom->ItemIndex() != i)
            pFrom->SetItemIndex(i);
        if (bDouble)
            MouseDoubleClick(pFrom, ItemMiddle(pFrom, i));
        else
            ClickAt(pButton, Middle(pButton));
        ProcessMessages();
        if (IsWindow(hForm) && pFrom->Count() == nFrom)
            Log("    (the type did not move)");
        bChanged = bChanged || (IsWindow(hForm) && pFrom->Count() != nFrom);
    }
    if (bChanged)
        m_pReach->nNewsTypesChanged++;
}

// After the saves' check of the step: the files it found written, and whether it read them
// back against what the program holds (the options as their dialog showed them when answered).
// Then, when the step was the user opening the alarm list, a row of it may be deleted (the
// walk's draws stay those of the walks without it: they are taken at the step's end).
void CWalker::ReachAfterStep()
{
    ReachStart();
    REACH& r = *m_pReach;
    const std::string sStep = "#" + std::to_string(m_iStep);
    std::string sFirst;
    for (size_t i = m_aLog.size(); i-- > 0;) {
        const std::string& s = m_aLog[i];
        if (s.rfind(sStep, 0) != 0 || s.size() <= sStep.size() || s[sStep.size()] != ' ')
            break;
        const std::string sText = LineText(s);
        if (s[sStep.size() + 1] != ' ')
            sFirst = sText;
        if (sText == "(defui.ini written)") {
            r.nDefuiWritten++;
            r.nDefuiChecked += !m_bFound && !m_aOptionsAnswered.empty();
        } else if (sText == "(NewsType.INI written)") {
            r.nNewsTypesWritten++;
            r.nNewsTypesChecked += !m_bFound;
        }
    }
    const bool bListOpened = (sFirst.rfind("tool button", 0) == 0 || sFirst.rfind("menu", 0) == 0) &&
                             sFirst.find("预警设置") != std::string::npos;
    if (bListOpened && !m_bFound && g_pAlartfm && g_pAlartfm->Visible() && ReachPick(100) < 70) {
        ReachListDelete();
        Settle();
    }
}

std::string CWalker::ReachCounts() const
{
    if (!m_pReach)
        return "options changed=0 defui.ini written=0 checked=0 news types changed=0 NewsType.INI written=0 checked=0 "
               "alarms deleted=0 conditions deleted=0";
    const REACH& r = *m_pReach;
    return "options changed=" + std::to_string(r.nOptionsChanged) + " defui.ini written=" + std::to_string(r.nDefuiWritten) +
           " checked=" + std::to_string(r.nDefuiChecked) + " news types changed=" + std::to_string(r.nNewsTypesChanged) +
           " NewsType.INI written=" + std::to_string(r.nNewsTypesWritten) + " checked=" + std::to_string(r.nNewsTypesChecked) +
           " alarms deleted=" + std::to_string(r.nAlarmsDeleted) + " conditions deleted=" + std::to_string(r.nDealsDeleted);
}

// A row of the alarm list picked and deleted, the question answered after steps of the
// server and the clock under it. The alarm the row named (by code and name) is the one
// deleted, and only after a yes; every other alarm stays (the saves' check reads the file
// back against what the program holds).
void CWalker::ReachListDelete()
{
    if (!g_pAlarm) {
        Log("alarm list: no alarms kept");
        return;
    }
    // Fewer than two alarms: some on listed instruments, as the user set them before, with
    // the list closed (an open list is not refreshed by alarms added behind it).
    if (g_pAlarm->m_aAlarms.GetSize() < 2 && m_nDiskFaultSteps == 0 && g_nMarketCount > 0) {
        if (g_pAlartfm && g_pAlartfm->Visible()) {
            Log("the alarm list closed");
            g_pAlartfm->Close();
            ProcessMessages();
        }
        for (int n = 2 + Pick(2); n > 0; n--) {
            const int m = Pick(g_nMarketCount);
            if (!g_apMarkets[m] || g_apMarkets[m]->m_uStockCount == 0)
                continue;
            AlarmData a {};
            a.stkStock = STKPTR(BYTE(m), 0, WORD(Pick(int(g_apMarkets[m]->m_uStockCount))));
            a.fPriceHigh = float(1 + Pick(100000));
            a.fPriceLow = std::nanf("");
            a.fTradeVolume = Chance(50) ? float(1 + Pick(1000)) : std::nanf("");
            a.fVolume = a.fAmount = std::nanf("");
            Log("an alarm on " + CodeOfRow(a.stkStock) + " above " + std::to_string(int(a.fPriceHigh)) + " set beforehand");
            g_pAlarm->AddAlarm(&a);
        }
        Settle();
    }
    const bool bWasShown = g_pAlartfm && g_pAlartfm->Visible();
    if (!bWasShown) {
        TMenuItem* pItem = MenuLeaf(TMFrameAccess::MainMenu1(m_frame)->Items(), "预警设置");
        Log("menu " + (pItem ? GbkToUtf8(pItem->Caption()) : std::string("预警设置: not there")));
        if (!pItem)
            return;
        pItem->Click();
        ProcessMessages();
    }
    TAlartfm* pList = g_pAlartfm;
    if (!pList || !pList->Visible()) {
        Log("  the alarm list did not show");
        return;
    }
    TStringGrid* pGrid = pList->BaseGrid;
    const int nAlarms = g_pAlarm->m_aAlarms.GetSize();
    if (nAlarms == 0 || pGrid->RowCount() < 2) {
        Log("  the alarm list is empty");
        return;
    }
    const int iRow = 1 + Pick(std::min(nAlarms, pGrid->RowCount() - 1));
    pGrid->SetTopRow(std::max(1, std::min(iRow, pGrid->RowCount() - 1)));
    ProcessMessages();
    const RECT rc = pGrid->CellRect(1, iRow);
    if (rc.right > rc.left)
        ClickAt(pGrid, QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
    if (pGrid->Row() != iRow)
        pGrid->SetRow(iRow); // out of sight: the arrow keys bring it
    const std::string sCode = pGrid->Cells(0, iRow), sName = GbkToUtf8(pGrid->Cells(1, iRow));
    const std::multiset<ALARMLINE> before = AlarmsHeld();
    Log("  row " + std::to_string(iRow) + " (" + sCode + " " + sName + ") of the alarm list picked and \"删除\"");
    // The question, and its answer.
    std::string sAsked;
    int iAnswer = 0;
    const size_t nBoxes = m_aBoxes.size();
    MessageBoxRecorder fnSaved = SetMessageBoxRecorder(
        [this, &sAsked, &iAnswer](HWND, const std::string& sText, const std::string& sCaption, UINT uType) {
            const int r = OnBox(sText, sCaption, uType);
            if (sAsked.empty() && sText.rfind("删除 ", 0) == 0) {
                sAsked = sText;
                iAnswer = r;
                Log("  answered " + std::string(r == IDYES ? "yes" : "no"));
            }
            return r;
        });
    pList->BEraise->Click();
    Settle();
    SetMessageBoxRecorder(std::move(fnSaved));
    if (!g_pAlarm)
        return;
    // The question names the row's instrument.
    if (sAsked.empty()) {
        Log("  no question was asked");
    } else if (sAsked.find(sName) == std::string::npos) {
        Fail("\"删除\" on the alarm list's row of " + sCode + " " + sName + " asked \"" + sAsked + "\"");
        return;
    }
    const std::multiset<ALARMLINE> now = AlarmsHeld();
    std::vector<ALARMLINE> aGone;
    std::set_difference(before.begin(), before.end(), now.begin(), now.end(), std::back_inserter(aGone));
    std::vector<ALARMLINE> aNew;
    std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::back_inserter(aNew));
    // An instrument that left the tables under the question takes its alarms along.
    std::erase_if(aGone, [](const ALARMLINE& a) { return !StillListed(a.sCode, a.iMarket); });
    int nNamedGone = 0;
    for (const ALARMLINE& a : aGone) {
        if (a.sCode != sCode || iAnswer != IDYES) {
            Fail("\"删除\" on the alarm list's row of " + sCode + " " + sName + ", answered " +
                 (iAnswer == IDYES ? "yes" : "no") + ", took the alarm " + a.Text() + " away");
            return;
        }
        nNamedGone++;
    }
    if (nNamedGone > 1 || !aNew.empty()) {
        Fail("\"删除\" on the alarm list's row of " + sCode + " " + sName + " took " + std::to_string(nNamedGone) +
             " alarm(s) away and " + std::to_string(aNew.size()) + " came");
        return;
    }
    // A yes deletes it, unless it left the tables or the file could not take it (the user told).
    const bool bOtherBox = m_aBoxes.size() > nBoxes + 1;
    const auto itNamed = std::find_if(before.begin(), before.end(), [&](const ALARMLINE& a) { return a.sCode == sCode; });
    m_pReach->nAlarmsDeleted += nNamedGone;
    if (iAnswer == IDYES && nNamedGone == 0 && itNamed != before.end() && StillListed(sCode, itNamed->iMarket) &&
        !bOtherBox && m_nDiskFaultSteps == 0)
        Fail("\"删除\" on the alarm list's row of " + sCode + " " + sName + " answered yes left its alarm");
    if (!bWasShown && pList == g_pAlartfm && pList->Visible()) {
        Log("  the alarm list closed");
        pList->Close();
    }
}

namespace {

// The waiting conditions by id, each with its instruments' codes (those listed still).
std::map<uint32_t, std::pair<std::string, std::string>> WaitingDeals()
{
    std::map<uint32_t, std::pair<std::string, std::string>> m;
    auto* pStore = dynamic_cast<TAlarmStore*>(g_pAlarm);
    for (int i = 0; pStore && i < pStore->m_aDeals.GetSize(); i++) {
        const DealData& d = pStore->m_aDeals.GetAt(i);
        if (d.nState == DS_WAITING)
            m[DealId(d)] = {CodeOfRow(d.stk1) + (d.nType == DT_PRICE ? "" : "/" + CodeOfRow(d.stk2)),
                            std::to_string(d.stk1.m_byMarket) + "/" + std::to_string(d.stk2.m_byMarket)};
    }
    return m;
}

bool DealStillListed(const std::pair<std::string, std::string>& deal)
{
    const size_t i = deal.first.find('/'), j = deal.second.find('/');
    const int iMarket1 = std::atoi(deal.second.c_str()), iMarket2 = std::atoi(deal.second.c_str() + j + 1);
    return StillListed(deal.first.substr(0, i), iMarket1) &&
           (i == std::string::npos || StillListed(deal.first.substr(i + 1), iMarket2));
}

} // namespace

// In the conditional-order form: a row of its waiting list picked and deleted, the question
// answered after steps under it. Only the condition of the row picked goes, and only after a yes.
// Taken when TELVARO_WALK_DEALS is set (the long runs set it) or the walk is told so: the
// fixed seeds' walks stay those they were.
void CWalker::ReachDealDelete(TDealForm& form)
{
    const char* szDeals = std::getenv("TELVARO_WALK_DEALS");
    const bool bOn = m_iDealDeletes >= 0 ? m_iDealDeletes > 0 : szDeals && *szDeals && *szDeals != '0';
    if (!bOn || ReachPick(100) >= 40 || WaitingDeals().empty())
        return;
    const HWND hForm = form.Handle();
    const std::string sIn = " in " + GbkToUtf8(form.Caption());
    if (form.Button2->Caption() != GBK("触发列表<<")) {
        Log("  \"" + GbkToUtf8(form.Button2->Caption()) + "\"" + sIn);
        ClickAt(form.Button2, Middle(form.Button2));
        ProcessMessages();
    }
    if (!IsWindow(hForm) || form.m_aRowIds.empty() || form.m_aRowIds[0] == 0) {
        Log("    (the waiting list did not show)");
        return;
    }
    TStringGrid* pGrid = form.StringGrid1;
    const int iRow = 1 + ReachPick(int(std::min<size_t>(form.m_aRowIds.size(), size_t(pGrid->RowCount() - 1))));
    pGrid->SetTopRow(iRow);
    ProcessMessages();
    const RECT rc = pGrid->CellRect(1, iRow);
    if (rc.right > rc.left)
        ClickAt(pGrid, QPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
    if (pGrid->Row() != iRow)
        pGrid->SetRow(iRow);
    const uint32_t uId = form.m_aRowIds[size_t(iRow) - 1];
    const auto before = WaitingDeals();
    const auto itPicked = before.find(uId);
    const std::string sRow = GbkToUtf8(pGrid->Cells(1, iRow) + " " + pGrid->Cells(2, iRow));
    Log("  row " + std::to_string(iRow) + " (" + sRow + ") of the waiting list picked and \"" + GbkToUtf8(form.Button5->Caption()) +
        "\"" + sIn);
    if (itPicked == before.end()) {
        Log("    (the row names no waiting condition)");
        return;
    }
    int iAnswer = 0;
    bool bAsked = false;
    const size_t nBoxes = m_aBoxes.size();
    MessageBoxRecorder fnSaved = SetMessageBoxRecorder(
        [this, &bAsked, &iAnswer](HWND, const std::string& sText, const std::string& sCaption, UINT uType) {
            const int r = OnBox(sText, sCaption, uType);
            if (!bAsked && sText.rfind("删除选中的指令", 0) == 0) {
                bAsked = true;
                iAnswer = r;
                Log("  answered " + std::string(r == IDYES ? "yes" : "no"));
            }
            return r;
        });
    ClickAt(form.Button5, Middle(form.Button5));
    ProcessMessages();
    SetMessageBoxRecorder(std::move(fnSaved));
    if (!bAsked) {
        Log("    (no question was asked)");
        return;
    }
    auto* pStore = dynamic_cast<TAlarmStore*>(g_pAlarm);
    for (const auto& [uGone, deal] : before) {
        // Kept (triggered under the question, say), or gone with an instrument that left the tables.
        if ((pStore && pStore->FindDeal(uGone) >= 0) || !DealStillListed(deal))
            continue;
        if (uGone != uId || iAnswer != IDYES) {
            Fail("\"删除\" on the waiting list's row of " + itPicked->second.first + ", answered " + (iAnswer == IDYES ? "yes" : "no") +
                 ", took the condition on " + deal.first + " away");
            return;
        }
    }
    m_pReach->nDealsDeleted += pStore && pStore->FindDeal(uId) < 0;
    const bool bStillWaiting = pStore && pStore->FindDeal(uId) >= 0 &&
                               pStore->m_aDeals.GetAt(pStore->FindDeal(uId)).nState == DS_WAITING;
    if (iAnswer == IDYES && bStillWaiting && DealStillListed(itPicked->second) && m_aBoxes.size() == nBoxes + 1 &&
        m_nDiskFaultSteps == 0)
        Fail("\"删除\" on the waiting list's row of " + itPicked->second.first + " answered yes left the condition waiting");
}
