// The chart's indicator dialogs (parameters, reference lines, formula), the data list the
// main window's detail command shows, and the close of the view.
#include "client/charts/TechForm.h"

#include "client/charts/FormulaDialogs.h"
#include "client/charts/IndexEditorDlg.h"
#include "client/charts/IndexManagerDlg.h"
#include "client/charts/IndexParamDlg.h"
#include "client/charts/IndexRefLineDlg.h"
#include "client/charts/InputTextDlg.h"
#include "client/charts/RefLineFile.h"
#include "client/shell/MFrame.h"
#include "client/shell/MVCmdBox.h"
#include "dio/DataIO.h"
#include "dio/MarketData.h"
#include "dio/UtilData.h"
#include "include/EToolTip.h"
#include "include/systoolh.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Grids.h"
#include "platform/forms/StdCtrls.h"
#include "platform/win/MsgBox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// How long the formula command waits for a background save to leave the manager's lock.
constexpr DWORD kManagerLockWaitMs = 2000;

bool EnterManagerLock()
{
    const DWORD uStart = GetTickCount();
    for (;;) {
        if (g_IndexManager.m_Lock.TryEnter())
            return true;
        if (IsTimeElapsed(uStart, GetTickCount(), kManagerLockWaitMs))
            return false;
        Sleep(5);
    }
}

int Tell(HWND hOwner, const std::string& sTextUtf8, const char* szCaptionUtf8, UINT uType)
{
    return FormulaMessage(hOwner, sTextUtf8, szCaptionUtf8, uType);
}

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
            Tell(Handle(), bFormula ? "套利分析的公式不可修改。  " : "套利分析无需设置参数。  ", "提示",
                 MB_ICONINFORMATION);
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
    Tell(Handle(), bFormula ? "请先选中要修改的指标。  " : "请先选中要修改参数的指标。  ", "提示", MB_ICONINFORMATION);
    return nullptr;
}

void TTechForm::N3Click(TObject* /*Sender*/)
{
    CMqIndex* s = SelectedIndex(false);
    if (!s)
        return;
    CModalFlag modal(1);
    TIndexParamDlg dlg(this, s, Cycle());
    if (RunFormulaDialog(dlg) != mrOk)
        return;
    bool bChanged = false;
    const UINT uCount = std::min<UINT>(s->GetParamCount(), 16);
    for (UINT i = 0; i < uCount; i++) {
        CMqIndexParam* pParam = s->GetParam(i);
        if (!pParam || !dlg.Edits[i])
            continue;
        const double d = std::atof(dlg.Edits[i]->Text().c_str());
        if (d == pParam->m_dValue || !(d >= pParam->m_dMin && d <= pParam->m_dMax))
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
    PaintChart();
    Present(true);
    if (MFrame)
        PostMessage(MFrame->Handle(), UM_INDEX_CHANGED, reinterpret_cast<WPARAM>(this), bAllCycles ? 0 : Cycle());
}

void TTechForm::R3Click(TObject* /*Sender*/)
{
    CMqIndex* pMain = m_apPanes[0];
    if (!pMain)
        return;
    CModalFlag modal(1);
    TIndexRefLineDlg dlg(this, pMain);
    if (RunFormulaDialog(dlg) != mrOk)
        return;
    PaintChart();
    Present(true);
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
    // A failure is told to the user by the file layer.
    ::SaveRefLines(RefLinePath().c_str(), record);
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
    // A damaged file is kept aside and told by the file layer.
    ::LoadRefLines(RefLinePath().c_str(), sMarket, sCode, &record, &bFound);
    if (!bFound)
        return;
    const int n = RefLineCount(record);
    for (int i = 0; i < n; i++)
        pMain->AddRefLine(record.m_adValues[i], record.m_abDecimals[i]);
}

void TTechForm::F1Click(TObject* /*Sender*/)
{
    CMqIndex* s = SelectedIndex(true);
    if (!s)
        return;
    char szName[17] {};
    std::memcpy(szName, s->m_szName, strnlen(s->m_szName, 16));
    for (const char* szFixed : {"K", "TWR", "BAR", "OX"}) {
        if (GbkStrICmp(szName, szFixed) == 0) {
            char sz[96];
            std::snprintf(sz, sizeof sz, "指标 %s 不可修改。  ", GbkToUtf8(szName).c_str());
            Tell(Handle(), sz, "提示", MB_ICONWARNING);
            return;
        }
    }
    // Without the lock the dialogs would race the background save of the indicator files.
    if (!EnterManagerLock()) {
        Tell(Handle(), "指标文件正在保存，暂时不能修改公式，请稍后再试。  ", "提示", MB_ICONINFORMATION);
        return;
    }
    struct LockHeld {
        ~LockHeld() { g_IndexManager.m_Lock.Leave(); }
    } held;
    CMqIndex* d = g_IndexManager.FindIndex(szName);
    if (!d)
        return;
    if (d->IsSystem()
        && Tell(Handle(), "确定要修改系统指标吗？指标修改后不可恢复，并且修改的内容有可能在软件更新时被覆盖。  ", "确认",
                MB_YESNO | MB_ICONQUESTION)
               != IDYES)
        return;
    CModalFlag modal(1);
    if (d->GetFlags() & MIF_PASSWORD) {
        TInputTextDlg prompt(this);
        for (;;) {
            prompt.Prepare(GBK("输入密码"), GBK("请输入指标公式的密码:"), nullptr, 1, 31);
            if (RunFormulaDialog(prompt) != mrOk)
                return;
            if (GbkStrICmp(prompt.Edit1->Text().c_str(), d->GetPassword()) == 0)
                break;
        }
    }
    TIndexEditorDlg editor(this);
    editor.LoadIndex(d);
    if (RunFormulaDialog(editor) != mrOk)
        return;
    const bool bChanged = ChangesComputation(d, &editor.m_Index);
    TakeDefinition(d, &editor.m_Index);
    // The save thread waits for the lock, which this command leaves on return. Without a
    // thread the files are written here (the lock is ours; a failure is reported there).
    if (!g_IndexManager.SaveInBackground())
        g_IndexManager.SaveIndexFiles(g_IndexManager.GetFirstGroup());
    if (bChanged && MFrame)
        PostMessage(MFrame->Handle(), UM_INDEX_SELECT, reinterpret_cast<WPARAM>(KeptNameBuffer(d->GetName())), 0);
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
    if (MFrame && MFrame->m_pToolTip)
        MFrame->m_pToolTip->Hide();
    TDrawView::FormClose(Sender, Action);
    // Overlays with their agents and copies, the period agent, the chains, the buffers and
    // the drawn lines.
    FreeState();
    m_Dib.Free();
    m_Scratch.Free();
    // The page deletes the pane once it is idle: the action the base set stays.
}
