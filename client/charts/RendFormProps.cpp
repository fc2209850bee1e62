// The intraday chart's properties: the options dialog cut down to one chart view.
#include "client/charts/RendForm.h"

#include "client/charts/ChartStock.h"
#include "client/shell/QuoteOptionDlg.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPCheckListBox.h"
#include "controls/XPListBox.h"
#include "platform/forms/StdCtrls.h"

#include <cstring>
#include <vector>

namespace {

uint32_t WithBit(uint32_t u, uint32_t uBit, bool bOn)
{
    return bOn ? u | uBit : u & ~uBit;
}

bool KnownItem(int iId)
{
    for (int i : kDetailItemIds)
        if (i == iId)
            return true;
    return false;
}

} // namespace

void TRendForm::PreparePropertyDialog(TQuoteOptionDlg& dlg)
{
    dlg.m_Stock = Stock();
    dlg.XPListBox1->SetVisible(false);
    dlg.Panel1->SetVisible(true);
    dlg.Panel2->SetVisible(false);
    dlg.Panel1->SetLeft(dlg.XPListBox1->Left());
    dlg.XPButton1->SetLeft(dlg.Panel1->Left() + 286);
    dlg.XPButton2->SetLeft(dlg.Panel1->Left() + 365);
    dlg.SetWidth(dlg.Panel1->Left() + dlg.Panel1->Width() + 10);
    dlg.GroupBox1->SetVisible(false);
    dlg.XPCheckBox100->SetVisible(true);

    dlg.XPCheckBox2->SetChecked(Panel1 && Panel1->Visible());
    dlg.XPCheckBox3->SetChecked(InfoLeft());
    dlg.XPCheckBox7->SetChecked((m_Attr.m_uProperty & RP_DETAIL_BOTTOM_UP) != 0);
    dlg.XPCheckBox10->SetChecked(!(m_Attr.m_uProperty & RP_ENTER_CURSOR));
    dlg.XPCheckBox5->SetChecked(!(m_Attr.m_uProperty & RP_NOT_CENTRED));
    dlg.XPCheckBox11->SetChecked(!(m_Attr.m_uProperty & RP_NO_TICK_AVERAGE));

    std::vector<int> shown;
    for (int i = 0; i < VA_DETAIL_USED && m_Attr.m_abDetailItems[i]; i++)
        if (KnownItem(m_Attr.m_abDetailItems[i]))
            shown.push_back(m_Attr.m_abDetailItems[i]);
    dlg.FillDetailItems(shown.data(), int(shown.size()));

    const int iKind = ChartMarketKind(&m_Attr);
    if (IndexClass() && (iKind == 1 || iKind == 6)) {
        dlg.XPCheckListBox1->SetEnabled(false);
        dlg.XPButton3->SetEnabled(false);
        dlg.XPButton4->SetEnabled(false);
    }
}

void TRendForm::ApplyPropertyDialog(const TQuoteOptionDlg& dlg)
{
    // Side, then visibility.
    const bool bLeftBefore = InfoLeft();
    const bool bLeft = dlg.XPCheckBox3->Checked();
    if (Panel1)
        Panel1->SetAlign(bLeft ? alLeft : alRight);
    m_Attr.m_uProperty = WithBit(m_Attr.m_uProperty, RP_INFO_LEFT, bLeft);
    const bool bVisible = Panel1 && Panel1->Visible();
    if (bVisible != dlg.XPCheckBox2->Checked()) {
        N5Click(nullptr);
    } else if (bLeft != bLeftBefore) {
        m_rcChart = {};
        FormResize(this);
    }

    // Trend centring and the tick chart's average line.
    bool bRender = false;
    const bool bNotCentred = !dlg.XPCheckBox5->Checked();
    if (bNotCentred != ((m_Attr.m_uProperty & RP_NOT_CENTRED) != 0)) {
        m_Attr.m_uProperty = WithBit(m_Attr.m_uProperty, RP_NOT_CENTRED, bNotCentred);
        bRender = true;
    }
    const bool bNoAverage = !dlg.XPCheckBox11->Checked();
    if (bNoAverage != ((m_Attr.m_uProperty & RP_NO_TICK_AVERAGE) != 0)) {
        m_Attr.m_uProperty = WithBit(m_Attr.m_uProperty, RP_NO_TICK_AVERAGE, bNoAverage);
        m_Tick.m_bAverage = bNoAverage ? 0 : 1;
        bRender = true;
    }
    if (bRender)
        RenderIntradayChart(false);

    // The information window's items.
    BYTE abItems[VA_DETAIL_ITEMS] = {};
    int n = 0;
    for (int i = 0; i < dlg.XPCheckListBox1->Count() && n < VA_DETAIL_USED; i++)
        if (dlg.XPCheckListBox1->Checked(i))
            abItems[n++] = BYTE(reinterpret_cast<intptr_t>(dlg.XPCheckListBox1->Items()->GetObject(i)));
    if (std::memcmp(abItems, m_Attr.m_abDetailItems, VA_DETAIL_USED) != 0) {
        std::memcpy(m_Attr.m_abDetailItems, abItems, VA_DETAIL_USED);
        PaintInfoWindow();
    }

    // The detail list's direction.
    const bool bUp = dlg.XPCheckBox7->Checked();
    if (bUp != ((m_Attr.m_uProperty & RP_DETAIL_BOTTOM_UP) != 0)) {
        m_Attr.m_uProperty = WithBit(m_Attr.m_uProperty, RP_DETAIL_BOTTOM_UP, bUp);
        m_bBrowsing = false;
        FillDetailList();
        PaintInfoWindow();
    }
    m_Attr.m_uProperty = WithBit(m_Attr.m_uProperty, RP_ENTER_CURSOR, !dlg.XPCheckBox10->Checked());
}


