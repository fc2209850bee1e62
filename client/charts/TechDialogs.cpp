// The chart's indicator dialogs (parameters, reference lines, formula), the data list the
// main window's detail command shows, and the close of the view.
#include "client/charts/TechForm.h"

#include "client/charts/FormulaDialogs.h"
#include "client/charts/IndexManagerDlg.h"
#include "client/charts/IndexParamDlg.h"
#include "client/charts/IndexRefLineDlg.h"
#include "client/charts/RefLineFile.h"
#include "client/shell/Terminal.h"
#include "client/shell/MVCmdBox.h"
#include "client/shell/ViewServices.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/UtilData.h"
#include "include/EToolTip.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Grids.h"
#include "platform/forms/StdCtrls.h"
#include "platform/win/MsgBox.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

// The first selected member of a chain from p on.
CMqIndex* FirstSelected(CMqIndex* p)
{
    for (; p; p = p->m_pNextIndex)
        if (p->m_bSelected)
            return p;
    return nullptr;
}

} // namespace

CMqIndex* TTechForm::SelectedIndex(bool bFormula)
{
    CMqIndex* pHead = m_apPanes[0];
    if (pHead && pHead->m_bSelected) {
        if (SpreadMode()) {
            MessageBox(Handle(), bFormula ? GBK("套利分析的公式不可修改。  ") : GBK("套利分析无需设置参数。  "),
                       GBK("提示"), MB_ICONINFORMATION | MB_TOPMOST);
            return nullptr;
        }
        return pHead;
    }
    // The overlays compute copies of the main indicator: its parameters and formula are theirs.
    for (COverlappedStock* p = m_pOverlays; p; p = p->next)
        if (p->index && p->index->m_bSelected && pHead)
            return pHead;
    if (!m_pOverlays && pHead)
        if (CMqIndex* p = FirstSelected(pHead->m_pNextIndex))
            return p;
    for (int i = 1; i < PaneCount() && i < kMaxPanes; i++)
        if (CMqIndex* p = FirstSelected(m_apPanes[i]))
            return p;
    MessageBox(Handle(), bFormula ? GBK("请先选中要修改的指标。  ") : GBK("请先选中要修改参数的指标。  "), GBK("提示"),
               MB_ICONINFORMATION | MB_TOPMOST);
    return nullptr;
}

void TTechForm::N3Click(TObject* /*Sender*/)
{
    CMqIndex* s = SelectedIndex(false);
    if (!s)
        return;
    TMultiViewMain* const pPage = m_pPage;
    const LPARAM lSelf = PaneParam();
    const std::string sName(FieldText(s->m_szName, sizeof s->m_szName));
    CModalFlag modal(1);
    TIndexParamDlg dlg(this, s, Cycle());
    if (RunFormulaDialog(dlg) != mrOk || !StillShows(pPage, lSelf, s, sName))
        return;
    bool bChanged = false;
    const UINT uCount = std::min<UINT>(s->GetParamCount(), 16);
    for (UINT i = 0; i < uCount; i++) {
        CMqIndexParam* pParam = s->GetParam(i);
        if (!pParam || !dlg.Edits[i])
            continue;
        double d = 0;
        if (!dlg.Value(int(i), &d) || d == pParam->m_dValue || !(d >= pParam->m_dMin && d <= pParam->m_dMax))
            continue;
        CMqIndexParam changed = *pParam;
        changed.m_dValue = d;
        s->SetParam(i, changed);
        bChanged = true;
    }
    const bool bAllCycles = dlg.CheckBox1 && dlg.CheckBox1->Checked();
    if (!bChanged && !bAllCycles)
        return;
    s->SaveParamValues(bAllCycles ? 0 : Cycle());
    if (s == m_apPanes[0] && m_pOverlays) {
        for (COverlappedStock* p = m_pOverlays; p; p = p->next) {
            if (!p->index)
                continue;
            for (UINT i = 0; i < s->GetParamCount() && i < p->index->GetParamCount(); i++)
                p->index->SetParam(i, *s->GetParam(i));
            ComputeOverlay(p, false, false);
        }
    }
    CalcKind eKind = CALC_SUB;
    if (s == m_apPanes[0])
        eKind = CALC_HEAD;
    else
        for (CMqIndex* p = m_apPanes[0]; p; p = p->m_pNextIndex)
            if (p == s)
                eKind = CALC_CHAIN;
    ComputeMain(s, eKind, false, false);
    ChartChanged();
    if (m_Terminal.Main())
        PostMessage(m_Terminal.Main()->Window(), UM_INDEX_CHANGED, reinterpret_cast<WPARAM>(this), bAllCycles ? 0 : Cycle());
}

void TTechForm::R3Click(TObject* /*Sender*/)
{
    CMqIndex* pMain = m_apPanes[0];
    if (!pMain)
        return;
    TMultiViewMain* const pPage = m_pPage;
    const LPARAM lSelf = PaneParam();
    const std::string sName(FieldText(pMain->m_szName, sizeof pMain->m_szName));
    // The instrument by the codes its lines are stored under: new name tables may move its row
    // meanwhile, and it is still the one shown.
    std::string sMarket, sCode;
    const bool bKeyed = FigureKey(&sMarket, &sCode);
    CModalFlag modal(1);
    TIndexRefLineDlg dlg(this, pMain);
    if (RunFormulaDialog(dlg) != mrOk || !StillShows(pPage, lSelf, pMain, sName) || pMain != m_apPanes[0])
        return;
    std::string sMarketNow, sCodeNow;
    if (FigureKey(&sMarketNow, &sCodeNow) != bKeyed || sMarketNow != sMarket || sCodeNow != sCode) {
        // Another instrument came meanwhile (the quote cycling): the lines were for the one
        // before, and the one shown keeps its own.
        LoadRefLines();
        ChartChanged();
        return;
    }
    ChartChanged();
    SaveRefLines();
}

namespace {

std::string RefLinePath() { return std::string(g_szUserPath) + "RefLine.dat"; }

} // namespace

void TTechForm::SaveRefLines()
{
    CMqIndex* pMain = m_apPanes[0];
    std::string sMarket, sCode;
    if (!pMain || !FigureKey(&sMarket, &sCode))
        return;
    double adValues[kMaxRefLines];
    uint8_t abDecimals[kMaxRefLines];
    int n = 0;
    for (UINT i = 0; i < pMain->GetRefLineCount() && n < kMaxRefLines; i++) {
        const CMqIndexRefLine* pLine = pMain->GetRefLine(i);
        if (!pLine)
            continue;
        adValues[n] = pLine->m_dValue;
        abDecimals[n] = static_cast<uint8_t>(std::clamp(pLine->m_nDecimals, 0, 255));
        n++;
    }
    const REFLINE_RECORD record = MakeRefLineRecord(sMarket, sCode, adValues, abDecimals, n);
    ::SaveRefLines(RefLinePath().c_str(), record);
    ReportFigureFileNotices();
}

void TTechForm::LoadRefLines()
{
    CMqIndex* pMain = m_apPanes[0];
    if (!pMain)
        return;
    pMain->m_uRefLineCount = 0;
    std::string sMarket, sCode;
    if (!FigureKey(&sMarket, &sCode))
        return;
    REFLINE_RECORD record;
    bool bFound = false;
    // A damaged file is kept aside; the user is told after the handler.
    ::LoadRefLines(RefLinePath().c_str(), sMarket, sCode, &record, &bFound);
    ReportFigureFileNotices();
    if (!bFound)
        return;
    const int n = RefLineCount(record);
    for (int i = 0; i < n; i++)
        pMain->AddRefLine(record.m_adValues[i], record.m_abDecimals[i]);
}

void TTechForm::F1Click(TObject* /*Sender*/)
{
    if (CMqIndex* s = SelectedIndex(true))
        EditDefinition(this, m_Terminal, s->m_szName, true);
}

void TTechForm::ShowDataList()
{
    if (!DrawGrid1)
        return;
    if (Panel2 && Panel2->Visible()) {
        CrossOff();
        m_nCursorBar = -1;
        Panel2->Hide();
    }
    m_Attr.m_uFlags |= VAF_DETAIL_SHOWN;
    if (DrawGrid1->RowCount() < static_cast<int>(m_nBars) + 1)
        DrawGrid1->SetRowCount(static_cast<int>(m_nBars) + 1);
    DrawGrid1->Show();
    if (m_nBars > 0)
        DrawGrid1->SetRow(static_cast<int>(m_nBars));
    DrawGrid1->Invalidate();
    if (DrawGrid1->CanFocus())
        DrawGrid1->SetFocus();
    if (m_pCmdBox)
        ShowWindow(m_pCmdBox->m_hWnd, SW_HIDE);
}

void TTechForm::FormClose(TObject* Sender, TCloseAction& Action)
{
    m_Terminal.HideTip();
    TDrawView::FormClose(Sender, Action);
    // Overlays with their agents and copies, the period agent, the chains, the buffers and
    // the drawn lines.
    FreeState();
    m_Dib.Free();
    m_Scratch.Free();
    // The page deletes the pane once it is idle: the action the base set stays.
}
