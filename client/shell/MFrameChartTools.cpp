/*
 * Connects the chart menu items, the period buttons and the drawing-tool button to the active
 * K-line pane. JoinChartTools attaches the handlers, which look the pane up again through
 * ActiveChart when they run and mostly do nothing without one. LineBtnClick creates and shows the
 * palette, so the drawing items press LineBtn and go through it before they touch m_pLineToolBox.
 * The chosen tool is shared through m_nLineTool, where -1 means none. The indicator submenu is
 * rebuilt from g_IndexManager whenever its parent menu opens, and a click reads the indicator's
 * name back out of the caption.
 */
#include "client/shell/MFrame.h"

#include "client/shell/ChartPanes.h"
#include "client/shell/Registry.h"
#include "client/shell/Views.h"
#include "dio/DataIO.h"
#include "include/systoolh.h"
#include "mqindex/mqindex.h"
#include "platform/core/GbkCodec.h"
#include "platform/win/MsgBox.h"

#include <cstring>
#include <string>

namespace {

// Width of an indicator item's name column, and the most of its description shown.
const size_t INDEX_NAME_WIDTH = 16;
const size_t INDEX_DESCRIPTION_MAX = 111;

// Null without a page, without an active pane or when the pane is of another type, so callers need
// only this one test.
CTechPane* ActiveChart(TMultiViewMain* pPage)
{
    TMultiViewChild* pPane = pPage ? pPage->ActivePane() : nullptr;
    return pPane && pPane->m_Attr.m_nType == VIEW_TECH ? dynamic_cast<CTechPane*>(pPane) : nullptr;
}

// The static_cast is unchecked, so the sender must be a component or null; a component that is not
// a menu item gives null.
TMenuItem* SenderItem(TObject* Sender)
{
    return dynamic_cast<TMenuItem*>(static_cast<TComponent*>(Sender));
}

} // namespace

// Runs after the menus are made: the named items are used without a null test, and only empty
// LineItems slots are skipped.
void TMFrame::JoinChartTools()
{
    auto join = [this](TMenuItem* p, void (TMFrame::*pfnClick)(TObject*)) {
        p->OnClick = [this, pfnClick](TObject* Sender) { (this->*pfnClick)(Sender); };
    };
    join(MenuItem117, &TMFrame::MenuItem117Click);
    join(MenuItem128, &TMFrame::MenuItem128Click);
    join(G1, &TMFrame::G1Click);
    join(N81, &TMFrame::N81Click);
    for (int iTool = LINE_TOOL_FIRST; iTool <= LINE_TOOL_LAST; iTool++)
        if (LineItems[iTool])
            join(LineItems[iTool], iTool == LINE_TOOL_CALENDAR ? &TMFrame::Line28Click : &TMFrame::LineClick);
    // The chart's adjustment and axis items are one choice each.
    for (TMenuItem* p : {N40, N42, N43}) {
        p->SetRadioItem(true);
        p->SetGroupIndex(1);
    }
    // A group of their own, so that checking R1 or R2 does not clear the choice among N40, N42 and
    // N43.
    for (TMenuItem* p : {R1, R2}) {
        p->SetRadioItem(true);
        p->SetGroupIndex(2);
    }
    LineBtn->OnClick = [this](TObject* Sender) { LineBtnClick(Sender); };
}

TMenuItem* TMFrame::LineItem(int iTool) const
{
    return iTool >= LINE_TOOL_FIRST && iTool <= LINE_TOOL_LAST ? LineItems[iTool] : nullptr;
}

// Acts on the state LineBtn already has, so code that calls it directly sets the button first. The
// palette is made on first use, and only when a chart is active.
void TMFrame::LineBtnClick(TObject*)
{
    CTechPane* pChart = ActiveChart(m_pPage);
    if (!pChart)
        return;
    if (!m_pLineToolBox) {
        m_pLineToolBox = MakeLineToolPalette(this, m_Terminal);
        m_pLineToolBox->PlaceOver(this);
    }
    if (LineBtn->Down()) {
        m_pLineToolBox->Show();
        m_pLineToolBox->BringToFront();
    } else {
        m_pLineToolBox->Hide();
        m_pLineToolBox->ReleaseToolButton();
    }
    pChart->SetLineToolChecked(LineBtn->Down());
}

// Moves the button only; the palette and the chart's mark stay as they are, unlike in
// ToggleLineButton.
void TMFrame::SetLineButtonDown(bool bDown)
{
    LineBtn->SetDown(bDown);
}

void TMFrame::ToggleLineButton()
{
    LineBtn->SetDown(!LineBtn->Down());
    LineBtnClick(LineBtn);
}

void TMFrame::MirrorPeriod(int iCycle)
{
    if (MenuItem118)
        for (int i = 0; i < MenuItem118->Count(); i++) {
            TMenuItem* p = MenuItem118->Items(i);
            // Separators and items tagged outside 1 to 14 keep their marks. With iCycle 5 the item
            // tagged 5 is checked and the other period items are cleared.
            if (!p->IsLine() && p->Tag >= 1 && p->Tag <= 14)
                p->SetChecked(p->Tag == iCycle);
        }
    for (TToolButton* p : Cycle)
        if (p)
            p->SetDown(p->Tag == iCycle);
}

void TMFrame::LineClick(TObject* Sender)
{
    TMenuItem* pItem = SenderItem(Sender);
    if (!pItem || !ActiveChart(m_pPage))
        return;
    LineBtn->SetDown(true);
    LineBtnClick(LineBtn);
    // The palette hears of the tool the item leaves chosen.
    struct TOLD {
        // The destructor reports on both ways out below, and only a changed tool: with iOld 3 and
        // an item tagged 7 the palette gets ToolChosen(7).
        TMFrame* pFrame;
        int iOld;
        ~TOLD()
        {
            if (pFrame->m_pLineToolBox && pFrame->m_nLineTool != iOld)
                pFrame->m_pLineToolBox->ToolChosen(pFrame->m_nLineTool);
        }
    } told {this, m_nLineTool};
    if (m_nLineTool >= 0)
        m_pLineToolBox->ReleaseToolButton();
    if (m_nLineTool == pItem->Tag)
        m_nLineTool = -1;
    if (pItem->Tag == LINE_TOOL_DELETE_ALL) {
        // After the question pAsked may no longer exist, so it is compared with the active chart
        // before its generation is read.
        CTechPane* pAsked = ActiveChart(m_pPage);
        const uint32_t uGeneration = pAsked ? pAsked->LineGeneration() : 0;
        if (MessageBox(Handle(), GBK("删除所有的自画线吗？  "), GBK("确认"), MB_YESNO | MB_ICONQUESTION | MB_TOPMOST)
            == IDYES) {
            // The answer's modal loop may have changed the active pane or paged the chart to
            // another instrument (quote cycling): the answer is only for the figures it was
            // asked over.
            if (pAsked && ActiveChart(m_pPage) == pAsked && pAsked->LineGeneration() == uGeneration)
                pAsked->DeleteAllLines();
        }
        // Deleting is a command and not a tool, so it leaves before its tag could be stored in
        // m_nLineTool.
        return;
    }
    m_nLineTool = pItem->Tag;
    m_pLineToolBox->SetButtonDown(pItem->Tag, true);
}

// The calendar line is a switch kept apart from m_nLineTool: the item's check mark holds the
// state, and the palette button and the chart are set from it.
void TMFrame::Line28Click(TObject*)
{
    if (!ActiveChart(m_pPage))
        return;
    LineBtn->SetDown(true);
    LineBtnClick(LineBtn);
    TMenuItem* pLine28 = LineItems[LINE_TOOL_CALENDAR];
    pLine28->SetChecked(!pLine28->Checked());
    m_pLineToolBox->SetButtonDown(LINE_TOOL_CALENDAR, pLine28->Checked());
    CTechPane* pChart = ActiveChart(m_pPage);
    pChart->SetCalendarLine(pLine28->Checked());
}

void TMFrame::G1Click(TObject*)
{
    const CTechPane* pChart = ActiveChart(m_pPage);
    CtrlR1->SetChecked(pChart && pChart->AxisReversed());
    S2->SetChecked(pChart && pChart->SubPanesReversed());
}

// Copies the palette's pressed buttons to the menu as it opens; until the palette exists the marks
// stay untouched.
void TMFrame::MenuItem128Click(TObject*)
{
    if (!ActiveChart(m_pPage) || !m_pLineToolBox)
        return;
    for (int iTool = LINE_TOOL_FIRST; iTool <= LINE_TOOL_LAST; iTool++)
        if (TMenuItem* p = LineItem(iTool))
            p->SetChecked(m_pLineToolBox->ButtonDown(iTool));
}

void TMFrame::N81Click(TObject*)
{
    // Under the manager's lock and the modal flag, whatever the active pane.
    OpenIndexManager(this, m_Terminal);
}

void TMFrame::MenuItem117Click(TObject*)
{
    // Hidden first, so that it stays hidden when no chart is active.
    N39->SetVisible(false);
    if (CTechPane* pChart = ActiveChart(m_pPage)) {
        const STKPTR s = m_pPage->ActivePane()->Stock();
        N39->SetVisible(s.m_byMarket < MAX_MARKETS && g_apMarkets[s.m_byMarket]
                        && g_apMarkets[s.m_byMarket]->m_sInfo.m_byKind == 1);
        (pChart->AdjustMode() == CTechPane::ADJUST_FORWARD    ? N42
         : pChart->AdjustMode() == CTechPane::ADJUST_BACKWARD ? N43
                                                           : N40)
            ->SetChecked(true);
        const bool bOverlays = pChart->OverlayCount() > 0;
        D1->SetVisible(bOverlays);
        P1->SetVisible(!bOverlays);
        if (bOverlays)
            (pChart->RelativeAxis() ? R1 : R2)->SetChecked(true);
    }

    // Emptied on each opening, otherwise every group would be listed again below the earlier ones.
    I1->Clear();
    for (CMqIndexGroup* pGroup = g_IndexManager.GetFirstGroup(); pGroup; pGroup = pGroup->GetNext()) {
        auto* pSub = new TMenuItem(this);
        pSub->SetCaption(std::string(pGroup->m_szName, strnlen(pGroup->m_szName, sizeof pGroup->m_szName)));
        I1->Add(pSub);
        for (CMqIndex* pIndex = pGroup->GetFirstIndex(); pIndex; pIndex = pIndex->GetNext()) {
            // At most 15 bytes of name in a 16-byte column leave at least one space before the
            // description. A 4-byte name gets 12 spaces, and the description starts at byte 16.
            const std::string_view name(pIndex->GetName(), strnlen(pIndex->GetName(), INDEX_NAME_WIDTH - 1));
            const std::string_view description(pIndex->GetDescription());
            std::string sCaption(name);
            sCaption.resize(INDEX_NAME_WIDTH, ' ');
            sCaption.append(description.substr(0, GbkCutLength(description, INDEX_DESCRIPTION_MAX)));
            auto* p = new TMenuItem(this);
            p->SetCaption(sCaption);
            p->OnClick = [this](TObject* Sender) { RefreshIndex(Sender); };
            pSub->Add(p);
        }
    }
}

void TMFrame::RefreshIndex(TObject* Sender)
{
    TMenuItem* pItem = SenderItem(Sender);
    CTechPane* pChart = ActiveChart(m_pPage);
    if (!pItem || !pChart)
        return;
    const std::string& sCaption = pItem->Caption();
    char szName[INDEX_NAME_WIDTH] = {};
    // Takes the first 15 bytes of the name column, so the zeroed last byte ends the string;
    // trimming then removes the padding. This must match the caption layout made in
    // MenuItem117Click.
    std::memcpy(szName, sCaption.data(), GbkCutLength(sCaption, INDEX_NAME_WIDTH - 1));
    TrimString(szName);
    pChart->SetIndex(szName, 1);
}
